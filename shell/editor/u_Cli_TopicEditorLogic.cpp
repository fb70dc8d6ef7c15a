// The rules of the topic editor frame.
#include "shell/editor/u_Cli_TopicEditorLogic.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "core/Fxn.Cli.Services.Localization.h"

namespace fxn {

TFxnTopicEditorLogic::TFxnTopicEditorLogic(IFxnTopicEditorStore& aStore) : FStore(aStore) {}

void TFxnTopicEditorLogic::ContentChanged() {
    FContentModified = true;
    FStore.SetProjectModified();
}

bool TFxnTopicEditorLogic::StoreContent(bool doForce, const std::function<QByteArray()>& aContent) {
    // A forced store sets the flag instead of going round it. If the next line then refuses for
    // want of a topic or project, the content stays marked and is stored at the next chance.
    if (doForce) FContentModified = true;
    if (!FContentModified || FCurrentTopicId.isEmpty() || !FStore.ProjectOpen()) return false;
    // aContent is called only here, so the document is not turned into bytes when there is nothing
    // to store.
    FStore.SetTopicContent(FCurrentTopicId, aContent());
    // Cleared only after the store has returned. If SetTopicContent throws, the content still
    // counts as modified.
    FContentModified = false;
    return true;
}

void TFxnTopicEditorLogic::ChangeTopic(const QString& aTopicId,
                                       const std::function<QByteArray()>& aContent) {
    // Must run while FCurrentTopicId still names the old topic; after the assignment the old
    // content would be written into the new topic. If the store throws, the old topic stays
    // current.
    StoreContent(false, aContent);
    FCurrentTopicId = aTopicId;
}

QByteArray TFxnTopicEditorLogic::LoadContent() const {
    // Tested first so that the store is never asked for an empty id or without a project; the
    // readers below keep the same rule.
    if (!HoldsTopic()) return {};
    return FStore.TopicContent(FCurrentTopicId);
}

int TFxnTopicEditorLogic::PageOfKind(int aKind) {
    // The pages stand in the order of the kinds.
    switch (FxnTopicKindOf(aKind)) {
        case TFxnTopicKind::Empty:
        case TFxnTopicKind::Url:
        case TFxnTopicKind::File:
            // The kind's number serves directly as the page number, so kind 2 shows page 2. A new
            // kind needs a case here, or it gets the normal page.
            return aKind;
        default:
            return FxnTopicKindValue(TFxnTopicKind::Normal);
    }
}

bool TFxnTopicEditorLogic::HoldsTopic() const {
    return !FCurrentTopicId.isEmpty() && FStore.ProjectOpen();
}

std::optional<TFxnTopicEditorShown> TFxnTopicEditorLogic::Show() const {
    // No value is not the same as a default TFxnTopicEditorShown, whose zeros would read as a
    // normal page with default header and footer.
    if (!HoldsTopic()) return std::nullopt;
    TFxnTopicEditorShown shown;
    shown.Page = PageOfKind(FStore.TopicKind(FCurrentTopicId));
    shown.HeaderKind = FStore.TopicHeaderKind(FCurrentTopicId);
    shown.FooterKind = FStore.TopicFooterKind(FCurrentTopicId);
    shown.Url = FStore.TopicUrl(FCurrentTopicId);
    shown.FilePath = FStore.TopicFile(FCurrentTopicId);
    return shown;
}

QString TFxnTopicEditorLogic::TopicUrl() const {
    return HoldsTopic() ? FStore.TopicUrl(FCurrentTopicId) : QString();
}

QString TFxnTopicEditorLogic::TopicFilePath() const {
    return HoldsTopic() ? FStore.TopicFile(FCurrentTopicId) : QString();
}

void TFxnTopicEditorLogic::CommitUrl(const QString& aUrl) {
    if (!HoldsTopic()) return;
    // An unchanged value causes no write. The comparison is case-sensitive, so a change from
    // "a.htm" to "A.htm" is written.
    if (FStore.TopicUrl(FCurrentTopicId) != aUrl) FStore.SetTopicUrl(FCurrentTopicId, aUrl);
}

void TFxnTopicEditorLogic::CommitFilePath(const QString& aPath) {
    if (!HoldsTopic()) return;
    if (FStore.TopicFile(FCurrentTopicId) != aPath) FStore.SetTopicFile(FCurrentTopicId, aPath);
}

bool TFxnTopicEditorLogic::ConvertTo(TFxnTopicKind aKind, const std::function<void()>& aBefore) {
    if (!HoldsTopic()) return false;
    // Runs while the topic still has its old kind, so what is being typed is committed before the
    // page changes. An empty function is allowed.
    if (aBefore) aBefore();
    FStore.SetTopicKind(FCurrentTopicId, FxnTopicKindValue(aKind));
    return true;
}

QList<QPair<QString, QString>> TFxnTopicEditorLogic::Breadcrumb() const {
    QList<QPair<QString, QString>> parts;
    if (!HoldsTopic()) return parts;
    const QString root = FStore.ProjectTopic();
    QString id = FCurrentTopicId;
    // Up to the root, bounded by the number of topics against a broken chain.
    for (int guard = 0; !id.isEmpty() && guard < 10000; ++guard) {
        // Prepending turns the climb into top-down order: from b under a under root, the list
        // grows from b to a, b and then root, a, b.
        parts.prepend({id, FStore.TopicCaption(id)});
        // Tested after the topic was added, so the root itself is part of the path. An empty
        // parent also ends the loop.
        if (id.compare(root, Qt::CaseInsensitive) == 0) break;
        id = FStore.TopicParent(id);
    }
    return parts;
}

QString TFxnTopicEditorLogic::LinkedTopic(TFxnHyperlinkKind aKind, const QString& aParam1,
                                          const QString& aParam2) const {
    if (!FStore.ProjectOpen()) return {};
    switch (aKind) {
        case TFxnHyperlinkKind::hlkTopic:
            // A topic at level 0 is no target for a topic link; otherwise the id is returned just
            // as the link spells it.
            return FStore.TopicLevel(aParam1) > 0 ? aParam1 : QString();
        case TFxnHyperlinkKind::hlkNavigation:
            // The order, the parent lookup and the default topic are passed in, so
            // NavigationTarget needs neither the store nor an instance.
            return NavigationTarget(
                FStore.TopicOrder(),
                [this](const QString& anId) { return FStore.TopicParent(anId); }, FCurrentTopicId,
                FStore.DefaultTopic(), aParam1, aParam2);
        default:
            return {};
    }
}

QString TFxnTopicEditorLogic::NavigationTarget(
    const std::vector<TFxnTopicsInfo>& anOrder,
    const std::function<QString(const QString&)>& aParentOf, const QString& aCurrent,
    const QString& aDefault, const QString& aWhere, const QString& aParam2) {
    const QString where = aWhere.trimmed().toLower();
    // Answered before the test for an empty order, because it needs no list of topics.
    if (where == QLatin1String("default")) return aDefault.isEmpty() ? aCurrent : aDefault;
    if (anOrder.empty()) return {};
    // Unlike "next" and "previous", "first" and "last" ignore both visibility and the "sibling"
    // parameter, so they can lead to a hidden topic.
    if (where == QLatin1String("first")) return anOrder.front().Id;
    if (where == QLatin1String("last")) return anOrder.back().Id;
    if (where == QLatin1String("parent")) return aParentOf(aCurrent);
    const bool next = where == QLatin1String("next");
    if (!next && where != QLatin1String("previous")) return {};
    int at = -1;
    for (int i = 0; i < int(anOrder.size()) && at < 0; ++i)
        if (anOrder[size_t(i)].Id.compare(aCurrent, Qt::CaseInsensitive) == 0) at = i;
    // A current topic that is not in the order, an empty id included, has no neighbours.
    if (at < 0) return {};
    const bool sibling =
        aParam2.trimmed().compare(QLatin1String("sibling"), Qt::CaseInsensitive) == 0;
    const QString parent = sibling ? aParentOf(aCurrent) : QString();
    // Walks away from the current topic until one qualifies. In the order P, P1, P1a, P2, where
    // P1a lies under P1, "next" from P1 gives P1a, but with "sibling" P1a is passed over and P2 is
    // returned. Running off either end gives an empty id.
    for (int i = at + (next ? 1 : -1); i >= 0 && i < int(anOrder.size()); i += next ? 1 : -1) {
        const TFxnTopicsInfo& t = anOrder[size_t(i)];
        if (t.Visibility != 0) continue;
        if (sibling && aParentOf(t.Id).compare(parent, Qt::CaseInsensitive) != 0) continue;
        return t.Id;
    }
    return {};
}

QString TFxnTopicEditorLogic::HeaderKindCaption(int aKind) {
    switch (aKind) {
        case 1:
            return FxnTr("Header displays a custom title.");
        case 2:
            return FxnTr("Header is hidden.");
        default:
            return FxnTr("Header displays the topic's title.");
    }
}

QString TFxnTopicEditorLogic::FooterKindCaption(int aKind) {
    switch (aKind) {
        case 1:
            return FxnTr("Footer displays a custom title.");
        case 2:
            return FxnTr("Footer is hidden.");
        default:
            return FxnTr("Footer displays the project's copyright.");
    }
}

TFxnFileLinkAction TFxnTopicEditorLogic::FileLinkAction(const QString& aTarget,
                                                        const QString& aProjectFolder,
                                                        QString& aPath) {
    // Cleared at once, so every return of Nothing leaves the path empty.
    aPath.clear();
    QString local = aTarget.trimmed();
    if (local.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        const QUrl url(local);
        // Only this machine's files: a host names another machine's share.
        const bool otherHost = !url.host().isEmpty() && url.host() != QLatin1String("localhost");
        if (!url.isValid() || !url.isLocalFile() || otherHost) return TFxnFileLinkAction::Nothing;
        local = url.toLocalFile();
    }
    if (local.isEmpty()) return TFxnFileLinkAction::Nothing;
    if (QDir::isRelativePath(local)) {
        // Without a project folder a relative path has no base; it would otherwise be looked up
        // from the program's working directory.
        if (aProjectFolder.isEmpty()) return TFxnFileLinkAction::Nothing;
        local = QDir(aProjectFolder).absoluteFilePath(local);
    }
    // Cleaning folds the dots: "../a.pdf" from the folder /p/docs becomes /p/a.pdf.
    const QFileInfo info(QDir::cleanPath(local));
    // A desktop entry is recognised by its suffix because it can describe a program to start
    // without being executable itself.
    const bool safe = info.exists() && info.isFile() && !info.isExecutable() &&
                      info.suffix().compare(QLatin1String("desktop"), Qt::CaseInsensitive) != 0;
    if (safe) {
        aPath = info.canonicalFilePath();
        return TFxnFileLinkAction::Open;
    }
    // Shown, never run: the nearest folder that exists.
    QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    // Climbs one level at a time: for /p/x/y/a.pdf with only /p existing it tries /p/x/y, then
    // /p/x, and stops at /p. The parent of a root is the root itself, which ends the climb when no
    // folder is found.
    while (!QFileInfo(folder).isDir()) {
        const QString up = QFileInfo(folder).path();
        if (up == folder) return TFxnFileLinkAction::Nothing;
        folder = up;
    }
    aPath = folder;
    return TFxnFileLinkAction::ShowFolder;
}

}  // namespace fxn
