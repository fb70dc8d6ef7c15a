// The importer base: one outside file turned into topics (and keywords) of the open project, run
// inside a fixed frame (data controls frozen, live spelling paused, progress shown in the wait
// status window, errors reported to the user); and what the help-format importers share: the
// wait status they drive, an ordered tree of entries, the private work folder, paths confined to
// a root, the comma form of the links they write and the placement of created topics.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <vector>
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

class QTemporaryDir;

namespace fxn {

class IFxnCliServiceUserNotification;
class TRVDocument;
class TRVEditor;

// The wait status window as importers drive it. The shell installs its window through
// FxnSetImportWaitStatus; without one a headless stand-in keeps the state.
class IFxnImportWaitStatus {
public:
    virtual ~IFxnImportWaitStatus() = default;
    // Allows closing and closes (hides) the window.
    virtual void ForceClose() = 0;
    // The status line (empty: "Please wait...") and the progress (marquee when a value is
    // negative or the maximum is below the position).
    virtual void SetLog(const QString& aText, int aPos, int aMax) = 0;
    // Title and message; shows the window when hidden.
    virtual void ShowMessage(const QString& aTitle, const QString& aMessage) = 0;
};

// Keeps what the window would show and draws nothing.
class TFxnImportWaitStatusHeadless : public IFxnImportWaitStatus {
public:
    void ForceClose() override;
    void SetLog(const QString& aText, int aPos, int aMax) override;
    void ShowMessage(const QString& aTitle, const QString& aMessage) override;

    QString Title, Message, Status = QStringLiteral("Please wait...");
    int Position = 0, Maximum = 0;
    bool Marquee = false, Visible = false, CloseAllowed = true;
    QStringList History;  // every status line set, in order
};

// The wait status the importers use: the installed one, else the headless stand-in.
IFxnImportWaitStatus& FxnImportWaitStatus();
// Installs a window (not owned); nullptr goes back to the headless stand-in.
void FxnSetImportWaitStatus(IFxnImportWaitStatus* aWaitStatus);
TFxnImportWaitStatusHeadless& FxnImportWaitStatusHeadless();

// An ordered tree of entries, built in document order; parents come before their children in
// the walk. Depth is capped so that no outside file can make the tree deeper than kMaxDepth.
template <class T>
class TFxnImportTree {
public:
    static constexpr int kMaxDepth = 64;
    struct Node {
        T Item;
        Node* Parent = nullptr;
        Node* FirstChild = nullptr;
        Node* LastChild = nullptr;
        Node* Next = nullptr;
        int Depth = 0;
    };
    // A new entry as the last child of aParent (top level for none); at the depth cap it becomes
    // the parent's next sibling instead.
    Node* AddChild(Node* aParent) {
        if (aParent && aParent->Depth + 1 >= kMaxDepth) return InsertAfter(aParent);
        Node* n = make(aParent);
        Node*& last = aParent ? aParent->LastChild : FLast;
        Node*& first = aParent ? aParent->FirstChild : FFirst;
        if (last)
            last->Next = n;
        else
            first = n;
        last = n;
        return n;
    }
    // A new entry right after aNode among its siblings (the last top-level one for none).
    Node* InsertAfter(Node* aNode) {
        if (!aNode) return AddChild(nullptr);
        Node* n = make(aNode->Parent);
        n->Next = aNode->Next;
        aNode->Next = n;
        Node*& last = aNode->Parent ? aNode->Parent->LastChild : FLast;
        if (last == aNode) last = n;
        return n;
    }
    void Clear() {
        FNodes.clear();
        FFirst = FLast = nullptr;
    }
    int Count() const { return int(FNodes.size()); }
    // Every entry, depth first, parents before children.
    std::vector<Node*> Walk() const {
        std::vector<Node*> out;
        out.reserve(FNodes.size());
        std::vector<Node*> stack;
        for (Node* n = FFirst; n;) {
            out.push_back(n);
            if (n->FirstChild) {
                stack.push_back(n->Next);
                n = n->FirstChild;
                continue;
            }
            n = n->Next;
            while (!n && !stack.empty()) {
                n = stack.back();
                stack.pop_back();
            }
        }
        return out;
    }
    Node* First() const { return FFirst; }

private:
    Node* make(Node* aParent) {
        FNodes.emplace_back();
        Node* n = &FNodes.back();
        n->Parent = aParent;
        n->Depth = aParent ? aParent->Depth + 1 : 0;
        return n;
    }
    std::deque<Node> FNodes;
    Node* FFirst = nullptr;
    Node* FLast = nullptr;
};

class TFxnImportPages;

class TFxnImporterBase {
public:
    explicit TFxnImporterBase(const QString& aFileName);
    virtual ~TFxnImporterBase();
    TFxnImporterBase(const TFxnImporterBase&) = delete;
    TFxnImporterBase& operator=(const TFxnImporterBase&) = delete;

    // Runs the body inside the frame; true when it succeeded. The frame is restored also when
    // the body raises, and the exception goes on.
    bool Import();

    bool Active() const { return FActive; }
    const QString& FileName() const { return FFileName; }
    // The folder to extract or decompile into; empty: a fresh private folder of this importer,
    // removed when the importer is freed.
    const QString& OutputPath() const { return FOutputPath; }
    void SetOutputPath(const QString& aPath) { FOutputPath = aPath; }
    std::function<void(TFxnImporterBase*)> OnComplete;

    // The comma form of a link ("topiclink" or "urltopic" and two fields); a field holding a
    // comma or a double quote is quoted, inner quotes doubled.
    static QString LinkTag(const QString& aKind, const QString& aParam1, const QString& aParam2);
    // The path of aRelative below aRoot, links resolved, or empty when it would leave the root
    // or does not exist.
    static QString ResolveInside(const QString& aRoot, const QString& aRelative);
    // The first file of the folder (byte order of names) whose name matches one of the
    // ";"-separated wildcard patterns without regard to case; empty when none.
    static QString FindFirstFileNoCase(const QString& aFolder, const QString& aPatterns);
    // Every such file, in byte order of names.
    static QStringList FindFilesNoCase(const QString& aFolder, const QString& aPatterns);
    // The text of a page's title element (empty when none in its first 256 KiB).
    static QString PageTitle(const QString& aPage);
    // A whole file read when it is at most aMaxBytes long; false otherwise.
    static bool ReadFileCapped(const QString& aPath, qint64 aMaxBytes, QByteArray& aBytes);
    // Text in UTF-8 when valid, else Windows-1252.
    static QString DecodeUtf8OrCp1252(const QByteArray& aBytes);
    // The native stream of the items from (aFirst, anOffsetFirst) to (aLast, anOffsetLast) of
    // the editor's document; an empty document's for none (aLast before aFirst).
    static QByteArray SaveItemRange(TRVEditor& anEditor, int aFirst, int anOffsetFirst, int aLast,
                                    int anOffsetLast);

protected:
    virtual bool DoImport() { return true; }
    virtual void LogStatus(const QString& aText, int aPos, int aMax);
    void DoComplete();
    void ShowError(const QString& aMessage);

    // The folder to work in (with a trailing "/"): OutputPath created with its parents, or the
    // private folder; empty when it cannot be made.
    QString WorkFolder();
    // Places aNewTopic after the previous topic by levels (a lower level climbs to the parent,
    // the same level follows it, a deeper one becomes its last child).
    static void PlaceTopic(const QString& aNewTopic, int aLevel, const QString& aPreviousTopic,
                           int aPreviousLevel);
    static void PlaceKeyword(const QString& aNewKeyword, int aLevel,
                             const QString& aPreviousKeyword, int aPreviousLevel);
    // A temporary editor of the editor facade with a read-hyperlink handler of the importer;
    // destroyed with the guard.
    class TempEditor {
    public:
        explicit TempEditor(std::function<void(const QString&, const QString&, QString&)> aLinks);
        ~TempEditor();
        TRVEditor* operator->() const { return FEditor; }
        TRVEditor* get() const { return FEditor; }

    private:
        TRVEditor* FEditor;
    };

    // A warning line of the import: kept in Warnings and sent to the log.
    void LogWarning(const QString& aText);
    // Stores the split pages (TFxnImportPages::Store), then logs the split's warnings and one
    // line for each kind of link that led nowhere: aDeadLinks named no page to be found.
    void StorePages(TFxnImportPages& aPages, const QStringList& aSplitWarnings, int aDeadLinks);
    // The line counting the links that named a page nowhere to be found (none for 0).
    void LogDeadLinks(int aDeadLinks);

    IFxnImportWaitStatus* FSvcFormWaitStatus = nullptr;
    IFxnCliServiceUserNotification* FSvcUserNotification = nullptr;

public:
    // The warning lines of the last run, in order.
    QStringList Warnings;

private:
    bool FActive = false;
    QString FFileName;
    QString FOutputPath;
    std::unique_ptr<QTemporaryDir> FPrivateFolder;
};

// The pages of a help-format import shared among the contents entries that name them. Each page
// is read once and split at its entries' anchors (the paragraph or table holding each), in page
// order: a topic runs from its anchor to the next one's, the first from the page top, so no word
// is lost. Links read from the pages name a page by one of its topics and an anchor; once every
// page is split, Store retargets them to the topic holding the anchor and stores the contents.
// The shares keep the items of their page (moved, not copied) until Store writes each once: the
// editors the pages were read into must live until then, for their styles.
class TFxnImportPages {
public:
    TFxnImportPages();
    ~TFxnImportPages();
    TFxnImportPages(const TFxnImportPages&) = delete;
    TFxnImportPages& operator=(const TFxnImportPages&) = delete;

    // A contents entry's topic on a page (its file path); anAnchor empty for the page top.
    // Entries are added in tree order.
    void AddEntry(const QString& aPage, const QString& anAnchor, const QString& aTopicId);
    // The pages, in the order of their first entry.
    const QStringList& Pages() const { return FPages; }
    // The first entry's topic of a page, empty for a page without entries.
    QString FirstTopic(const QString& aPage) const;
    // Splits the page loaded in the editor among its entries; the shares take the page's items
    // (the editor's document is left empty) and are kept for Store. A missing anchor, or a page
    // and anchor already taken, gives an empty topic and a warning.
    void SplitPage(const QString& aPage, TRVEditor& anEditor, QStringList& aWarnings);
    // The topic that holds anAnchor on the page that aPageTopic belongs to (its top for an
    // empty anchor); empty when that page was not split here or defines no such anchor.
    // Anchors keep their letter case ("Final" and "final" are two); one the page defines in
    // another case only is found as that one (help viewers match fragments so).
    QString TopicOfAnchor(const QString& aPageTopic, const QString& anAnchor) const;
    // The anchor's name as the page defines it (anAnchor itself, or the one it matches in
    // another letter case); empty when the page defines none such.
    QString AnchorOnPage(const QString& aPageTopic, const QString& anAnchor) const;
    // Whether aPageTopic is a topic of a page split here.
    bool IsPageTopic(const QString& aPageTopic) const { return FTopicPage.contains(aPageTopic); }
    // Retargets the topic links of the kept shares (a fragment no page defines is dropped,
    // counted in aDroppedFragments), then stores each as its topic's content.
    void Store(int& aDroppedFragments);

private:
    struct Entry {
        QString Anchor, TopicId;
    };
    struct Page {
        std::vector<Entry> Entries;
        QHash<QString, QString> AnchorTopics;   // every anchor of the page -> its topic
        QHash<QString, QString> AnchorsNoCase;  // lower-case anchor -> the first so named
        QString TopTopic;                       // the topic starting at the page top
    };
    QStringList FPages;
    QHash<QString, Page> FPageData;
    QHash<QString, QString> FTopicPage;  // topic id -> its page
    // Topic id and its items (none for an empty topic), in page order.
    std::vector<std::pair<QString, std::unique_ptr<TRVDocument>>> FShares;
};

// Confines the picture files the readers take to a folder (an unpacked package) for a scope.
class TFxnPictureRootScope {
public:
    explicit TFxnPictureRootScope(const QString& aFolder);
    ~TFxnPictureRootScope();
    TFxnPictureRootScope(const TFxnPictureRootScope&) = delete;
    TFxnPictureRootScope& operator=(const TFxnPictureRootScope&) = delete;

private:
    QString FPrevious;
};

// The class of an importer for the dialog's table.
using TFxnImporterClass = std::function<std::unique_ptr<TFxnImporterBase>(const QString&)>;

// Control characters of a title become blanks; a blank one is "Untitled".
QString FxnImportCaption(const QString& aTitle);

}  // namespace fxn
