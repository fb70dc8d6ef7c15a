// The rules of what the main window keeps between runs, without widgets: where it stands (the
// very first start, a stored placement brought back onto the screens there are now) and what it
// shows of each project (the selected topic and the trees' expansion), kept per user so that a
// project opens as the author left it without the project file changing.
//
// Choices made here:
// - The very first start takes 90 % of the primary screen's free area (at least the designed
//   1024 by 700 where the screen has room for it), centred.
// - A stored placement that shows less than 100 by 100 pixels on every screen (a file from
//   another machine, a screen taken away) goes to the primary screen's centre, no larger than
//   its free area; one that shows keeps its size (the desktop fits it to its screen) with its
//   top edge, the title bar, on that screen.
// - A project is known by its file's absolute, clean path (its name on a server); the 30 projects
//   last left are kept, the one left last first. Tree lines are the main window's
//   ("topnode=<n>", "<id>=0"), stored joined by ";", which neither holds.
// - Opening a project selects the topic kept for it when it still exists, else its first topic;
//   the trees are expanded whole when nothing was kept for the project, by the user or in the
//   project file (its first opening).
#pragma once

#include <QDateTime>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>

namespace fxn {

namespace settings {
class RegistryKey;
}

struct TFxnProjectView {
    QString Project;  // the project's key (ProjectKey)
    QString Topic;    // the id of the selected topic
    QStringList Toc;  // the trees' lines
    QStringList Keywords;
    QStringList Library;
    bool operator==(const TFxnProjectView&) const = default;
};

class TFxnWindowStateLogic {
public:
    static constexpr int kKeptProjects = 30;

    static QRect FirstPlacement(const QRect& aPrimaryAvailable);
    // aStored brought onto the screens (their free areas; aPrimary among them or not).
    static QRect PlacementOnScreens(const QRect& aStored, const QList<QRect>& aScreens,
                                    const QRect& aPrimary);

    // The key a project is kept under: the clean absolute path of a file of this computer, the
    // trimmed name of a server's project; empty for none.
    static QString ProjectKey(const QString& aProjectName, bool aRemote);
    // The view of aProject in aViews (an empty view of that project when none).
    static TFxnProjectView ViewOf(const QList<TFxnProjectView>& aViews, const QString& aProject);
    // aViews with aView first (in place of the project's older one), cut to kKeptProjects.
    static QList<TFxnProjectView> Remember(QList<TFxnProjectView> aViews,
                                           const TFxnProjectView& aView);

    static QString TopicToSelect(const QString& aKept, const QString& aFirstTopic,
                                 const std::function<bool(const QString&)>& anExists);
    static bool ExpandWholeTree(const QStringList& aKeptLines, const QStringList& aProjectLines);

    // The list in the settings key (its subkeys "0", "1", ...) and back; what cannot be read is
    // left out.
    static QList<TFxnProjectView> Read(const settings::RegistryKey* aKey);
    static void Write(settings::RegistryKey& aKey, const QList<TFxnProjectView>& aViews);
};

}  // namespace fxn
