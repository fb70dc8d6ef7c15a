// The commands that change the table of contents and the keyword index: add topics with the
// project's default topic properties, delete, rename and move them, set their kind, header,
// footer, visibility, icon and build inclusion, walk the history of visited topics, and add,
// delete, move, rename and link keywords. They act on the selection of the topic and keyword
// panels and write through the data-access classes; the trees show the tables' result.
//
// Choices made here:
// - The commands reach the two panels the panels register (SetTocPanel, SetKeywordsPanel); a
//   command whose panel is missing does nothing, as a command does without the main window.
// - The history stacks start empty with each command module (RegisterTreeCommandActions clears
//   them); they are not cleared when another project opens.
// - Before a tree's data changes under it, the command sends the cancel-editing message of that
//   tree to every form and ends the tree's own caption editing.
// - A command started from a tree's key runs inside RunGuarded: an error is logged and shown, as
//   no exception leaves an event handler.
#pragma once

#include <QString>
#include <QStringList>

#include <exception>
#include <functional>

#include "platform/container/Container.h"
#include "data/Fxn.Data.Domain.h"

namespace fxn {

// The service registered for T in the global container, or nullptr (a container not built yet,
// or a test that registers less).
template <class T>
T* FxnResolveIfRegistered() {
    return container::ServiceLocator::tryResolve<T>();
}

class TfrCliToc;
class TfrCliKeywords;
class IFxnCliTocHost;
class IFxnCliServiceEvents;
class IFxnCliServiceUserNotification;
class IFxnServiceDebugLogging;

class TFxnCliTreeCommands {
public:
    TFxnCliTreeCommands();

    void SetTocPanel(TfrCliToc* aPanel) { FToc = aPanel; }
    TfrCliToc* TocPanel() const { return FToc; }
    void SetKeywordsPanel(TfrCliKeywords* aPanel) { FKeywords = aPanel; }
    TfrCliKeywords* KeywordsPanel() const { return FKeywords; }

    // Topics.
    enum class TocAdd { Add, AddChild, AddBefore, AddAfter };
    // Creates a topic; with a selected topic it is placed by the kind, given the project's
    // default topic properties and made current. The title editor of the focused node opens.
    void actnTocAddExecute(TocAdd aKind);
    // Asks, then deletes the selected topics with their children (Yes only).
    void actnTocDeleteExecute();
    void actnTocRenameExecute();
    void actnMoveUpExecute();
    void actnMoveDownExecute();
    void actnMoveLeftExecute();
    void actnMoveRightExecute();
    void actnTocSetDefaultIconExecute();
    // Toggles the topic tree's extended mode; answers whether it is now extended.
    bool actnTocExtendedViewExecute();
    void SetSelectedTopicsKind(TFxnTopicKind aKind);
    void SetSelectedTopicsHeaderKind(int aKind);  // 0 default, 1 custom, 2 hidden
    void SetSelectedTopicsFooterKind(int aKind);
    void SetSelectedTopicsVisibility(int aVisibility);  // 0 visible, 1 hidden in the toc, 2 hidden
    void actnTopicIncludedInBuildAllExecute();
    void actnProjectOptionsExecute();

    // History of visited topics.
    void actnHistoryPreviousExecute();
    void actnHistoryNextExecute();
    bool CanHistoryPrevious() const { return !FHistoryPrevious.isEmpty(); }
    bool CanHistoryNext() const { return !FHistoryNext.isEmpty(); }
    const QStringList& HistoryPrevious() const { return FHistoryPrevious; }
    const QStringList& HistoryNext() const { return FHistoryNext; }
    // Both stacks empty, as the command module starts them.
    void ClearHistory();
    // Before the topic tree focuses another node: a history command's own move is let through;
    // otherwise the next stack empties and the host's current topic goes on the previous stack.
    void TocCanFocusNode(const IFxnCliTocHost& aHost);

    // Keywords.
    // Adds a keyword named by the text selected in the topic editor, else "New keyword", and
    // starts editing its caption.
    void actnKeywordAddExecute(bool doAddAsChild);
    // Creates a keyword linked to the current topic; with a current keyword it goes under it
    // (as a child) and takes the trimmed caption ("New keyword" when empty). Answers its id.
    QString AddKeyword(const QString& aCaption, bool doAddAsChild);
    void actnKeywordDeleteExecute();
    void actnKeywordMoveLeftExecute();
    void actnKeywordMoveRightExecute();
    void actnKeywordRenameExecute();
    // Links the current topic with the selected keywords, or unlinks it when it is linked with the
    // focused keyword; the marks are refreshed.
    void actnKeywordAssociationExecute();
    // The association dialog for the current keyword; after OK the marks are refreshed.
    void actnKeywordAssociatedTopicsExecute();
    // With the topic editor's control focused: the selected text (else the word at the caret,
    // which becomes the selection), trimmed, is the caption of a keyword (found at the top
    // level, or made there) linked to the current topic. Answers the keyword's id, empty when
    // nothing was taken.
    QString actnTopicAddToKeywordsExecute();

    // Runs a command from an event handler: answers what it answers, false after an error, which
    // is logged under the title and shown.
    bool RunGuarded(const std::function<bool()>& aCommand, const QString& aTitle = {});
    void ReportError(const std::exception& anError, const QString& aTitle);

private:
    QString currentTopic() const;
    // The trimmed text selected in the topic editor while it is the current frame, else empty.
    QString selectedEditorText() const;
    void cancelTocEditing();
    void cancelKeywordsEditing();
    void forSelectedTopics(bool doLockControls, const std::function<void(const QString&)>& anOp);
    void applyDefaultTopicProperties(const QString& aTopicId);
    void historyStep(QStringList& aFrom, QStringList& aTo);

    TfrCliToc* FToc = nullptr;
    TfrCliKeywords* FKeywords = nullptr;
    IFxnCliServiceEvents* FSvcEvents = nullptr;
    IFxnCliServiceUserNotification* FSvcNotification = nullptr;
    IFxnServiceDebugLogging* FSvcDebugLogging = nullptr;
    QStringList FHistoryPrevious;  // the top is the last entry
    QStringList FHistoryNext;
    bool FIsHistoryAction = false;
};

// The program's one instance.
TFxnCliTreeCommands& FxnTreeCommands();

}  // namespace fxn
