// Joins the pop-up content editor and the auto-completion window to the program: the facade's
// snippet editing (TFxnUI::EditSnippetHook), the lists both windows read over the open project,
// the live-spelling checker of the pop-up editor, and the topic editor's completion request
// (TfrmTopicEditor::AutoCompletionHook) with the callback that inserts the chosen row.
#pragma once

#include <functional>
#include <memory>

#include "editor/u_Fxn_AutoCompletionLogic.h"
#include "editor/u_Fxn_EditorItemLists.h"

class QWidget;

namespace fxn {

class TmodDataConnection;
class TmodGeneral;
class TRVEditControl;

// The project's topics (in the order of the table of contents, the project topic left out) and
// library items over a data connection.
class TFxnConnectionItemLists : public IFxnEditorItemLists {
public:
    explicit TFxnConnectionItemLists(TmodDataConnection& aConnection) : FConnection(aConnection) {}
    std::vector<TFxnEditorListRow> Topics() override;
    std::vector<TFxnEditorListRow> LibraryItems(const std::vector<int>& aKinds) override;

private:
    TmodDataConnection& FConnection;
};

// What the completion callback does with the chosen row in an editing control: without a
// selection the word at the caret (delimited by spaces only) is selected; then a topic link, a
// library item or a hyperlink replaces it, followed by a space. One undo step; an item that
// places nothing (a folder) changes nothing.
void FxnApplyAutoCompletion(TRVEditControl& aControl, const TwinAutoCompletionAction& anAction);

// The connection getter answers the open project's data connection (none: no project).
void JoinEditorPopupCommands(TmodGeneral& aGeneral,
                             std::function<TmodDataConnection*()> aConnection);

}  // namespace fxn
