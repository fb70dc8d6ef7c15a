// The rules of the "Find and Replace..." window without its widgets: what to find (text, a
// regular expression or a library item), what to put in place of it, the scope (the topic in the
// editor or every topic), the single steps on the live editor that move from topic to topic, the
// bulk runs over stored copies that list every match, and the lengthy-search state behind the
// Close/Abort button. It reaches the project through IFxnFindProject and the window, editor and
// main window through IFxnFindHost.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "data/Fxn.Data.Domain.h"
#include "richtext/RVSearch.h"
#include "shell/find/u_Cli_FindResults.h"

namespace fxn {

class TCustomRVItemInfo;

enum class TFxnFindPage { Text, RegularExpression, LibraryItem };
enum class TFxnReplacePage { Text, LibraryItem };

// What the window's controls hold when a command runs.
struct TFxnFindInput {
    TFxnFindPage FindPage = TFxnFindPage::Text;
    QString FindText;
    QString FindRegEx;
    QString FindLibraryItem;  // the id of the node selected in the find tree, empty for none
    TFxnReplacePage ReplacePage = TFxnReplacePage::Text;
    QString ReplaceText;
    QString ReplaceLibraryItem;
    bool MatchCase = false;
    bool MatchWord = false;
    bool SearchForward = true;
    bool EntireProject = false;
};

// The search options of a step.
struct TFxnFindOptions {
    bool MatchCase = false;
    bool WholeWord = false;
    bool Down = true;
};

// The project as find and replace needs it.
class IFxnFindProject {
public:
    virtual ~IFxnFindProject() = default;
    virtual QString CurrentTopic() = 0;
    // Makes a topic current (the main window shows it in the editor).
    virtual void SetCurrentTopic(const QString& aTopicId) = 0;
    virtual int TopicKind(const QString& aTopicId) = 0;
    virtual QString TopicCaption(const QString& aTopicId) = 0;
    // Every topic in tree order, the project (root) topic left out.
    struct Topic {
        QString Id;
        QString Caption;
        int Kind = 0;
    };
    virtual std::vector<Topic> Topics() = 0;
    virtual QString NextTopic(const QString& aTopicId) = 0;
    virtual QString PreviousTopic(const QString& aTopicId) = 0;
    virtual QString ProjectTopic() = 0;
    // Freezes and thaws the data-aware controls of every table group (calls nest).
    virtual void FreezeControls(bool aFreeze) = 0;
    // After topics' stored contents were changed: the project has changes to save.
    virtual void MarkModified() = 0;
};

// The window and what it sees of the main window and the topic editor.
class IFxnFindHost {
public:
    virtual ~IFxnFindHost() = default;
    // The editing layer of the topic editor shown now, none without one.
    virtual TRVEditor* LiveEditor() = 0;
    // After a replacement in the live editor (lays it out, marks the topic changed).
    virtual void LiveEditorChanged() = 0;
    // After a match was selected in the live editor (lays it out, shows it, focuses it).
    virtual void LiveEditorSelected() = 0;
    // The current frame's SaveContentToDb(false) and ReloadTopicContent(false), when it has them.
    virtual void SaveContentToDb() = 0;
    virtual void ReloadTopicContent() = 0;
    // The progress bar of a project-wide run.
    virtual void ShowProgress(int aMax) = 0;
    virtual void SetProgress(int aPosition) = 0;
    virtual void HideProgress() = 0;
    // Lets pending window events run.
    virtual void ProcessEvents() = 0;
    virtual void NotifyError(const QString& aMessage) = 0;
    virtual void NotifyInformation(const QString& aMessage) = 0;
    // The results panel: fills it and makes it visible.
    virtual void ShowResults(TFxnFindResultList aResults) = 0;
    // The enabled state and captions of the window's actions follow the lengthy-search count.
    virtual void UpdateActions() = 0;
    virtual void CloseWindow() = 0;
};

// Inserts the library item at the caret of an editor in place of its selection (the editor
// facade's InsertLibraryItem in the program).
using TFxnInsertLibraryItem = std::function<void(TRVEditor&, const QString&)>;
// The stored content of a topic into an empty editor, and an editor's document stored as the
// topic's content.
struct TFxnFindTopicContent {
    std::function<TRVEditor*()> CreateEditor;
    std::function<void(TRVEditor*)> DestroyEditor;
    std::function<void(TRVEditor&, const QString&)> Load;
    std::function<void(TRVEditor&, const QString&)> Store;
    TFxnInsertLibraryItem InsertLibraryItem;
};
// The editor facade's operations.
TFxnFindTopicContent FxnEditorFindTopicContent();

// Whether an item is a use of a library item: a placeholder of that id, or a picture named by it
// (ids compared without regard to case).
bool FxnIsLibraryItemUse(const TCustomRVItemInfo& anItem, const QString& aLibraryItemId);

class TFxnFindAndReplaceLogic {
public:
    // The parent of the project topic: never a topic to search.
    static constexpr const char* kRootParentId = kFxnRootsParentId;

    TFxnFindAndReplaceLogic(IFxnFindProject& aProject, IFxnFindHost& aHost,
                            TFxnFindTopicContent aContent);
    ~TFxnFindAndReplaceLogic();

    TFxnFindInput& Input() { return FInput; }
    TFxnFindOptions GetSearchOptions() const;
    // The refusal of a search (empty: it may start), and the same shown as an error.
    QString SearchInputError();
    bool CheckSearchInput();

    // The window's five commands.
    void FindNext();
    void Replace();
    void FindAll();
    void ReplaceAll();
    // Closes when idle, else aborts the running search.
    void CloseOrAbort();

    // Every match of one topic (or of every topic, with progress and Abort), replacing each when
    // asked; results are appended, also those found before an error (which passes on).
    void SearchTopic(const QString& aTopicId, bool aReplace, TFxnFindResultList& aResults);
    void SearchProject(bool aReplace, TFxnFindResultList& aResults);
    bool FindNextInCurrentTopic(const TFxnFindOptions& anOptions, bool aReplace);
    bool FindNextInProject(const TFxnFindOptions& anOptions, bool aReplace);

    int LengthySearchCount() const { return FLengthySearchCount; }
    bool IsSearching() const { return FLengthySearchCount > 0; }
    void BeginLengthySearch();
    void EndLengthySearch();
    void AbortLengthySearch();

    // The window's "Search forward" is enabled only on the text page.
    bool SearchForwardEnabled() const { return FInput.FindPage == TFxnFindPage::Text; }

private:
    struct Query;
    // The query of the find page (compiled once per run; an invalid pattern throws).
    std::unique_ptr<Query> makeQuery() const;
    // The replacement of the replace page (a pattern's groups put back into its text); none
    // when the library page has no item.
    std::unique_ptr<TRVReplacement> makeReplacement(const Query& aQuery) const;
    bool findInEditor(TRVEditor& anEditor, const Query& aQuery, bool aDown);
    bool findNextInCurrentTopic(const Query& aQuery, const TFxnFindOptions& anOptions,
                                bool aReplace);
    void searchTopic(const IFxnFindProject::Topic& aTopic, bool aReplace, const Query& aQuery,
                     const TRVReplacement* aReplacement, TRVEditor& anEditor,
                     TFxnFindResultList& aResults);
    void bulk(bool aReplace);
    void step(bool aReplace);
    // Runs pending events at most every 100 ms; false once the run is aborted.
    bool tick();

    IFxnFindProject& FProject;
    IFxnFindHost& FHost;
    TFxnFindTopicContent FContent;
    TFxnFindInput FInput;
    int FLengthySearchCount = 0;
    bool FAborted = false;
    // The bulk run changed the topic in the editor there, as one step to take back.
    bool FChangedLive = false;
    QElapsedTimer FTick;
};

}  // namespace fxn
