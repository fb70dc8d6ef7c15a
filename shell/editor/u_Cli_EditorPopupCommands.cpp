// The pop-up editor and the auto-completion window joined to the program.
#include "shell/editor/u_Cli_EditorPopupCommands.h"

#include <QApplication>
#include <QPointer>
#include <algorithm>

#include "core/Fxn.Cli.Dictionaries.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.LibraryItems.h"
#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.Topics.h"
#include "data/client/Fxn.Data.UI.h"
#include "editor/u_Fxn_Editor.h"
#include "platform/spelling/SpellChecker.h"
#include "richtext/RVEdit.h"
#include "richtext/view/RVEditControl.h"
#include "shell/editor/fr_Cli_TopicEditor.h"
#include "shell/main/m_Cli_General.h"
#include "shell/editor/w_Cli_AutoCompletion.h"
#include "shell/editor/w_Cli_EditorPopup.h"

namespace fxn {

// Reads topics and library items from a data connection and plugs them, with the spelling checker
// and snippet editing, into static hooks of the pop-up editor, the completion window and the topic
// editor. JoinEditorPopupCommands stores a connection getter, and the hooks ask it again at each
// call, so a change of project needs no new joining. A completion request passes a callback to the
// window; the chosen row comes back through it to FxnApplyAutoCompletion, which edits the text in
// one undo step.
std::vector<TFxnEditorListRow> TFxnConnectionItemLists::Topics() {
    std::vector<TFxnEditorListRow> rows;
    for (const TFxnTopicsInfo& t : FConnection.Topics().GetTopicList(false))
        rows.push_back({t.Id, t.Caption});
    return rows;
}

std::vector<TFxnEditorListRow> TFxnConnectionItemLists::LibraryItems(
    const std::vector<int>& aKinds) {
    std::vector<TFxnEditorListRow> rows;
    for (const TFxnLibraryItemsInfo& item : FConnection.LibraryItems().GetItemList(aKinds))
        rows.push_back({item.Id, item.Caption});
    // The sort ignores case, so "apple" comes before "Banana"; being stable, it leaves captions
    // that differ only in case in the order the connection gave them.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        return a.Caption.compare(b.Caption, Qt::CaseInsensitive) < 0;
    });
    return rows;
}

namespace {

// The word around the caret, delimited by spaces only, selected within its text item.
void selectWordAtCaret(TRVEditor& anEditor) {
    TCustomRVData& d = anEditor.EditedData();
    if (d.ItemCount() == 0) return;
    const TRVEditPosition caret = anEditor.Caret();
    if (caret.ItemNo < 0 || caret.ItemNo >= d.ItemCount()) return;
    const TCustomRVItemInfo* item = d.GetItem(caret.ItemNo);
    if (item->StyleNo < 0) return;
    const QString& text = item->ItemText;
    // The offset is clamped before it indexes the text. In "see foo bar" with the caret at 5, from
    // walks back to 4 and to walks on to 7, which selects "foo".
    int from = std::clamp(caret.Offset, 0, int(text.size())), to = from;
    while (from > 0 && text[from - 1] != u' ') --from;
    while (to < text.size() && text[to] != u' ') ++to;
    // With a space or the text's end on both sides of the caret the range is empty; no selection
    // is made and the insertion happens at the caret.
    if (from < to) anEditor.SetSelection({caret.ItemNo, from}, {caret.ItemNo, to});
}

// One lists object is kept for the connection it was built on. currentLists replaces it when the
// getter answers another connection, which destroys the old object, so its callers should not hold
// on to the pointer.
std::unique_ptr<TFxnConnectionItemLists> FLists;
TmodDataConnection* FListsConnection = nullptr;
std::function<TmodDataConnection*()> FConnectionGetter;

IFxnEditorItemLists* currentLists() {
    TmodDataConnection* connection = FConnectionGetter ? FConnectionGetter() : nullptr;
    if (!connection || !connection->Projects().GetProjectIsOpen()) return nullptr;
    if (connection != FListsConnection) {
        FLists = std::make_unique<TFxnConnectionItemLists>(*connection);
        FListsConnection = connection;
    }
    return FLists.get();
}

}  // namespace

void FxnApplyAutoCompletion(TRVEditControl& aControl, const TwinAutoCompletionAction& anAction) {
    TRVEditor* editor = aControl.Editor();
    if (!editor || aControl.ReadOnly()) return;
    {
        // The step has its own block, so it is closed before CommandDone reports the finished
        // edit.
        TRVEditor::UndoStep step(*editor, TRVUndoKind::Insert);
        if (!editor->SelectionExists()) selectWordAtCaret(*editor);
        TFxnEditor& facade = TFxnEditor::Instance();
        // The space after the link or item takes the style of the word it replaces.
        const TCustomRVItemInfo* word = facade.GetCurrentItem(editor);
        // The style is read before the switch because the insertion replaces the word. Without a
        // current text item it falls back to style 0.
        const int wordStyle = word && word->StyleNo >= 0 ? word->StyleNo : 0;
        switch (anAction.Mode) {
            case TwinAutoCompletionMode::amInsertTopicLink:
                facade.InsertHyperLinkToTopicId(editor, anAction.ItemText, anAction.ItemId);
                break;
            case TwinAutoCompletionMode::amInsertLibraryItem:
                // An item that places nothing (a folder) leaves the typed word as it was, still
                // selected: placing replaces the selection first.
                facade.InsertLibraryItem(editor, anAction.ItemId, false);
                if (editor->SelectionExists()) {
                    // This return closes the step as unchanged and skips both the trailing space
                    // and CommandDone.
                    step.SetChanged(false);
                    QApplication::beep();
                    return;
                }
                break;
            case TwinAutoCompletionMode::amInsertHyperlink:
                facade.InsertHyperLinkToUrl(editor, anAction.ItemText, anAction.ItemText);
                break;
        }
        // The style is set for this one space and put back to -1 afterwards, so that it does not
        // carry over to later insertions.
        editor->CurrentTextStyle = wordStyle;
        editor->InsertText(QStringLiteral(" "));
        editor->CurrentTextStyle = -1;
    }
    aControl.CommandDone();
}

void JoinEditorPopupCommands(TmodGeneral& aGeneral,
                             std::function<TmodDataConnection*()> aConnection) {
    // The hooks below capture nothing and read this variable when they run, so it has to outlive
    // them.
    FConnectionGetter = std::move(aConnection);
    Q_UNUSED(aGeneral);
    TFxnUI::EditSnippetHook = [](QByteArray& aContent, int aSelStart, int aSelLength) {
        TmodGeneral* general = TmodGeneral::Instance();
        TwinEditorPopup popup(general ? general->MainWindow() : nullptr);
        return popup.EditStream(aContent, true, aSelStart, aSelLength) == QDialog::Accepted;
    };
    TwinEditorPopup::ItemListsSource = [] { return currentLists(); };
    TwinEditorPopup::SpellCheckerSource = []() -> spelling::SpellChecker* {
        TmodDataConnection* connection = FConnectionGetter ? FConnectionGetter() : nullptr;
        IFxnDictionaries* dictionaries = connection ? connection->Dictionaries() : nullptr;
        return dictionaries ? &dictionaries->_SpellChecker() : nullptr;
    };
    TwinAutoCompletion::ItemListsSource = [] { return currentLists(); };
    TfrmTopicEditor::AutoCompletionHook = [](TfrmTopicEditor& aFrame, const QString& aWord) {
        TRVEditControl* control = aFrame.Editor();
        if (!control) return;
        TmodGeneral* general = TmodGeneral::Instance();
        QWidget* owner = general && general->MainWindow() ? general->MainWindow() : aFrame.window();
        // The choice may come after the control is gone. The guarded pointer is then null and the
        // callback does nothing.
        QPointer<TRVEditControl> target(control);
        TwinAutoCompletion::Instance(owner)->ShowAutoCompleteFor(
            control, aWord,
            [target](TwinAutoCompletion*, const TwinAutoCompletionAction& anAction) {
                if (target) FxnApplyAutoCompletion(*target, anAction);
            });
    };
}

}  // namespace fxn
