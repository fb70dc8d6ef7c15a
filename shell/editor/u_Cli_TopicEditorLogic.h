// The rules of the topic editor frame without its widgets: which topic it holds and whether its
// content changed since it was loaded, when that content is stored back, what a topic shows (its
// kind's page, the header and footer kinds, the URL and file path), which writes the page's
// edits and links make, the breadcrumb, and where a topic or navigation link leads.
//
// Choices made here:
// - The content is stored back only when it changed (or a save forces it), and at every way
//   out of the topic: another topic becoming current, the project saved, the frame hidden.
// - Without an open project nothing is read or written and the topic is forgotten on the way
//   out all the same.
// - Errors of the store reach the caller; the frame logs them.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include "core/Fxn.Types.Uri.h"
#include "data/Fxn.Data.Domain.h"
#include "data/client/Fxn.Data.TopicEditorStore.h"

namespace fxn {

// What the frame shows of a topic.
struct TFxnTopicEditorShown {
    int Page = 0;  // the page of the kind: 0 normal, 1 empty, 2 URL, 3 file
    int HeaderKind = 0;
    int FooterKind = 0;
    QString Url;
    QString FilePath;
};

// What Ctrl+click does with a file link.
enum class TFxnFileLinkAction { Open, ShowFolder, Nothing };

class TFxnTopicEditorLogic {
public:
    // The store is not owned and must outlive the logic.
    explicit TFxnTopicEditorLogic(IFxnTopicEditorStore& aStore);
    IFxnTopicEditorStore& Store() const { return FStore; }

    QString CurrentTopicId() const { return FCurrentTopicId; }
    bool ContentModified() const { return FContentModified; }
    // The project is being opened, saved or closed.
    bool ProjectBusy() const { return FStore.ProjectBusy(); }

    // The frame is shown: nothing is pending from before.
    void Shown() { FContentModified = false; }
    // The content was edited: it is to be stored, and the project is modified.
    void ContentChanged();
    // The content changed without an edit of the author (new style templates): it is to be
    // stored, the project's modified state stays.
    void MarkContentModified() { FContentModified = true; }

    // Stores the content (aContent gives its bytes) when it changed or doForce is set, with a
    // project open and a topic held; true when it was stored.
    bool StoreContent(bool doForce, const std::function<QByteArray()>& aContent);
    // Another topic becomes current (empty: none): the old one's content is stored first.
    void ChangeTopic(const QString& aTopicId, const std::function<QByteArray()>& aContent);
    // The frame hides: the content is stored and the topic let go.
    void Leave(const std::function<QByteArray()>& aContent) { ChangeTopic({}, aContent); }
    // The content the held topic holds (empty: none, or no topic).
    QByteArray LoadContent() const;

    // A topic of a server's project is read-only until this session locks it; one of this
    // machine's is never.
    bool ReadOnlyUntilLocked() const { return FStore.ServerMode(); }

    // The page of a kind: an unknown kind shows the normal page.
    static int PageOfKind(int aKind);
    // A topic is held and its project open: what the topic shows can be read.
    bool HoldsTopic() const;
    // What the held topic shows (none without one: the frame keeps what it shows).
    std::optional<TFxnTopicEditorShown> Show() const;
    // The URL and file path as the topic holds them, for a page shown on a kind change.
    QString TopicUrl() const;
    QString TopicFilePath() const;
    // The URL and file path typed in, written when they differ from the topic's.
    void CommitUrl(const QString& aUrl);
    void CommitFilePath(const QString& aPath);
    // Converts the held topic to a kind; aBefore runs first (the values being typed are
    // committed). False without a project or a topic.
    bool ConvertTo(TFxnTopicKind aKind, const std::function<void()>& aBefore);

    // The topic's place, from the top-level topic down to the topic: id and caption of each
    // (empty without a topic). A broken chain of parents ends after as many steps as a
    // project could have topics.
    QList<QPair<QString, QString>> Breadcrumb() const;

    // The topic a topic or navigation link leads to from the held topic (empty: nowhere). A
    // topic link leads to a topic of the tree below the top-level one.
    QString LinkedTopic(TFxnHyperlinkKind aKind, const QString& aParam1,
                        const QString& aParam2) const;
    // The topic a navigation link leads to from the current topic: "default" (the default topic,
    // else the current one), "first", "last", "parent", "previous" and "next" in the order of the
    // topics (siblings only when aParam2 is "sibling"; topics hidden from the table of contents
    // skipped). Empty when it leads nowhere.
    static QString NavigationTarget(const std::vector<TFxnTopicsInfo>& anOrder,
                                    const std::function<QString(const QString&)>& aParentOf,
                                    const QString& aCurrent, const QString& aDefault,
                                    const QString& aWhere, const QString& aParam2);

    // What Ctrl+click does with a file link (a path relative to the project's folder, an
    // absolute one or a "file:" address): an existing regular file that is neither executable
    // nor a desktop entry opens; anything else is shown in its folder, never started. The
    // answer names the file or folder to hand to the desktop (empty: nothing to show).
    static TFxnFileLinkAction FileLinkAction(const QString& aTarget, const QString& aProjectFolder,
                                             QString& aPath);

    // The texts of the header and footer links for their kinds (an unknown kind reads as the
    // default one).
    static QString HeaderKindCaption(int aKind);
    static QString FooterKindCaption(int aKind);

private:
    IFxnTopicEditorStore& FStore;
    QString FCurrentTopicId;
    bool FContentModified = false;
};

}  // namespace fxn
