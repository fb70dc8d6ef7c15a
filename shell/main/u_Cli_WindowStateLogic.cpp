// What the main window keeps between runs: placement and each project's view.
#include "shell/main/u_Cli_WindowStateLogic.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include "platform/settings/RegistryStore.h"

namespace fxn {

namespace {

// Computes window placements and keeps a capped list of project views, the latest first, through
// static methods without state. Read builds the list from the settings key, ViewOf picks a
// project's entry, Remember moves a changed view to the front, and Write stores the result.
// ProjectKey supplies the key by which views are matched. The tree lines pass through splitLines
// and joinLines, which must agree on this separator.
const QString kSeparator = QStringLiteral(";");

QStringList splitLines(const QString& aText) {
    QStringList lines;
    for (const QString& line : aText.split(kSeparator, Qt::SkipEmptyParts))
        if (!line.trimmed().isEmpty()) lines << line.trimmed();
    return lines;
}

// A line that holds the separator is dropped whole, because splitLines would bring "a;b" back as
// the two lines "a" and "b".
QString joinLines(const QStringList& aLines) {
    QStringList kept;
    for (const QString& line : aLines)
        if (!line.contains(kSeparator) && !line.trimmed().isEmpty()) kept << line.trimmed();
    return kept.join(kSeparator);
}

}  // namespace

// Takes nine tenths of the area, raised to the designed size and then capped by the screen. 1920
// by 1080 gives 1728 by 972; a width of 1100 gives 990, raised to 1024; a width of 800 gives 720,
// raised to 1024 and cut to 800.
QRect TFxnWindowStateLogic::FirstPlacement(const QRect& aPrimaryAvailable) {
    if (aPrimaryAvailable.isEmpty()) return QRect(0, 0, 1024, 700);
    // The designed 1024 by 700 at least, which the ribbon's groups need, as the screen allows.
    const QSize size(
        std::min(std::max(aPrimaryAvailable.width() * 9 / 10, 1024), aPrimaryAvailable.width()),
        std::min(std::max(aPrimaryAvailable.height() * 9 / 10, 700), aPrimaryAvailable.height()));
    QRect r(QPoint(0, 0), size);
    r.moveCenter(aPrimaryAvailable.center());
    return r;
}

QRect TFxnWindowStateLogic::PlacementOnScreens(const QRect& aStored, const QList<QRect>& aScreens,
                                               const QRect& aPrimary) {
    QRect home = aPrimary;
    bool shown = false;
    int best = 0;
    for (const QRect& s : aScreens) {
        const QRect common = s.intersected(aStored);
        // The screen with the largest common area wins, the earlier one on a tie. Both sides must
        // exceed 100 pixels, so a long strip 80 pixels high does not count as shown.
        if (common.width() > 100 && common.height() > 100 &&
            common.width() * common.height() > best) {
            best = common.width() * common.height();
            home = s;
            shown = true;
        }
    }
    QRect r = aStored;
    if (r.width() <= 0 || r.height() <= 0) return FirstPlacement(aPrimary);
    if (!shown) {
        r.setWidth(std::min(r.width(), home.width()));
        r.setHeight(std::min(r.height(), home.height()));
        r.moveCenter(home.center());
        return r;
    }
    // The title bar stays reachable: the window's top inside the screen it is on.
    if (r.top() < home.top()) r.moveTop(home.top());
    if (r.top() > home.bottom() - 100) r.moveTop(home.bottom() - 100);
    return r;
}

QString TFxnWindowStateLogic::ProjectKey(const QString& aProjectName, bool aRemote) {
    const QString name = aProjectName.trimmed();
    if (name.isEmpty()) return {};
    // The prefix keeps a server's "Manual.fxn" apart from a local file, whose key is an absolute
    // path.
    if (aRemote) return QStringLiteral("server:") + name;
    return QDir::cleanPath(QFileInfo(name).absoluteFilePath());
}

TFxnProjectView TFxnWindowStateLogic::ViewOf(const QList<TFxnProjectView>& aViews,
                                             const QString& aProject) {
    for (const TFxnProjectView& v : aViews)
        if (!aProject.isEmpty() && v.Project == aProject) return v;
    TFxnProjectView none;
    none.Project = aProject;
    return none;
}

QList<TFxnProjectView> TFxnWindowStateLogic::Remember(QList<TFxnProjectView> aViews,
                                                      const TFxnProjectView& aView) {
    if (aView.Project.isEmpty()) return aViews;
    // Removing before prepending keeps one view per project: with 30 kept, a known project leaves
    // 30, while a new one makes 31 and the last drops off.
    aViews.removeIf([&](const TFxnProjectView& v) { return v.Project == aView.Project; });
    aViews.prepend(aView);
    while (aViews.size() > kKeptProjects) aViews.removeLast();
    return aViews;
}

QString TFxnWindowStateLogic::TopicToSelect(const QString& aKept, const QString& aFirstTopic,
                                            const std::function<bool(const QString&)>& anExists) {
    // Without an anExists callback the kept topic cannot be confirmed, so the first topic is
    // taken.
    if (!aKept.isEmpty() && anExists && anExists(aKept)) return aKept;
    return aFirstTopic;
}

bool TFxnWindowStateLogic::ExpandWholeTree(const QStringList& aKeptLines,
                                           const QStringList& aProjectLines) {
    return aKeptLines.isEmpty() && aProjectLines.isEmpty();
}

QList<TFxnProjectView> TFxnWindowStateLogic::Read(const settings::RegistryKey* aKey) {
    QList<TFxnProjectView> views;
    if (!aKey) return views;
    for (const auto& sub : aKey->subKeys()) {
        TFxnProjectView v;
        v.Project = sub->readString(QStringLiteral("Project")).trimmed();
        if (v.Project.isEmpty()) continue;
        v.Topic = sub->readString(QStringLiteral("Topic")).trimmed();
        v.Toc = splitLines(sub->readString(QStringLiteral("Toc")));
        v.Keywords = splitLines(sub->readString(QStringLiteral("Keywords")));
        v.Library = splitLines(sub->readString(QStringLiteral("Library")));
        // When two subkeys name the same project, the first one read is kept.
        if (std::none_of(views.begin(), views.end(),
                         [&](const TFxnProjectView& o) { return o.Project == v.Project; }))
            views << v;
        if (views.size() == kKeptProjects) break;
    }
    return views;
}

void TFxnWindowStateLogic::Write(settings::RegistryKey& aKey,
                                 const QList<TFxnProjectView>& aViews) {
    // Read goes through the subkeys it finds, so remains of a longer earlier list could come back
    // if the key were not emptied first.
    aKey.clear();
    for (qsizetype i = 0; i < aViews.size() && i < kKeptProjects; ++i) {
        settings::RegistryKey& sub = aKey.createSubKey(QString::number(i));
        sub.writeString(QStringLiteral("Project"), aViews[i].Project);
        sub.writeString(QStringLiteral("Topic"), aViews[i].Topic);
        sub.writeString(QStringLiteral("Toc"), joinLines(aViews[i].Toc));
        sub.writeString(QStringLiteral("Keywords"), joinLines(aViews[i].Keywords));
        sub.writeString(QStringLiteral("Library"), joinLines(aViews[i].Library));
    }
}

}  // namespace fxn
