// The editor and clipboard commands.
#include "shell/editor/u_Cli_EditorCommands.h"

#include <algorithm>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "core/Fxn.Cli.Services.Clipboard.h"
#include "core/Fxn.Cli.Services.Localization.h"
#include "core/Fxn.Cli.Services.UserNotification.h"
#include "data/Fxn.Data.Domain.h"
#include "data/client/Fxn.Data.Connection.h"
#include "editor/u_Fxn_Editor.h"
#include "editor/u_Fxn_RVItems.h"
#include "platform/container/Container.h"
#include "platform/ui/TreeList.h"
#include "richtext/view/RVEditControl.h"
#include "richtext/view/actions/RVAControlPanel.h"
#include "richtext/view/actions/RVActions.h"
#include "shell/library/fr_Cli_Library.h"
#include "shell/tree/fr_Cli_Toc.h"
#include "shell/main/m_Cli_General.h"
#include "shell/tree/m_Cli_TreeCommands.h"
#include "shell/tree/w_Cli_Condition.h"
#include "shell/editor/w_Cli_Hyperlink.h"
#include "shell/editor/u_Cli_EditorContentCommands.h"
#include "shell/editor/u_Cli_EditorFormatCommands.h"
#include "richtext/view/actions/RVADialogValues.h"

namespace fxn {

namespace {

using TKind = TFxnClipboardFocus::TKind;

// Looks for the exact type "text/plain": a clipboard that offers nothing but "text/html" does not
// enable Paste in a text box.
bool hasText(const QStringList& aFormats) {
    return aFormats.contains(QStringLiteral("text/plain"));
}

// Null when nothing has the focus or another kind of widget has it, since qobject_cast passes null
// through. Callers test the result before they use it.
TRVEditControl* focusedEditor() {
    return qobject_cast<TRVEditControl*>(QApplication::focusWidget());
}

// The plain text boxes a standard edit message reaches.
QLineEdit* lineEditOf(QWidget* w) {
    if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit;
    // An editable combo box can hold the focus on behalf of its inner line edit, so the edit is
    // fetched from it. A combo box that is not editable answers null here, and the callers then
    // treat it as no text box.
    if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->lineEdit();
    return nullptr;
}

// True for the tree itself and for a child widget inside it. The panel and its tree may be absent,
// so both are tested before the comparison.
bool libraryHasFocus(QWidget* w) {
    TfrCliLibrary* library = FxnLibraryPanel();
    return w && library && library->tvLibrary() &&
           (library->tvLibrary() == w || library->tvLibrary()->isAncestorOf(w));
}

// A true answer also means that TocPanel() and its tvToc() exist; the callers rely on this and
// dereference both without testing them again.
bool tocHasFocus(QWidget* w) {
    TfrCliToc* toc = FxnTreeCommands().TocPanel();
    return w && toc && toc->tvToc() && (toc->tvToc() == w || toc->tvToc()->isAncestorOf(w));
}

// The program's hyperlink dialog over the link at the caret (or a new one for the selection).
void insertHyperlink(TmodGeneral& aGeneral) {
    // A barcode or an image map is linked as a whole.
    if (FxnEditHyperlinkOfItemAtCaret(aGeneral)) return;
    TRVEditControl* control = aGeneral.RVAControlPanel().DefaultControl();
    // A missing or read-only editor ends the command before a dialog opens.
    if (!control || !control->Editor() || control->ReadOnly()) return;
    TRVEditFormat format(*control->Editor());
    TRVAHyperlinkValues link = TRVAHyperlinkValues::From(format);
    TwinHyperlink dialog(control->window());
    if (!dialog.Process(true, !link.Editing, link.Text, link.Target)) return;
    // An empty target gives a new link nothing to point at, so the command stops. For an existing
    // link the empty target goes on to Apply, as a change to that link.
    if (link.Target.isEmpty() && !link.Editing) return;
    link.Apply(format);
    control->CommandDone();
    control->setFocus(Qt::OtherFocusReason);
}

}  // namespace

// Replaces the hook that was set before. The lambda keeps a bare pointer to the module, so the
// module must outlive its RVActions hook.
void SetHyperlinkUseStandardAction(TmodGeneral& aGeneral, bool aStandard) {
    TmodGeneral* general = &aGeneral;
    aGeneral.RVActions().OnHyperlinkForm =
        aStandard ? std::function<void()>() : [general] { insertHyperlink(*general); };
}

// Both flags start false and a case sets just what it allows. The known kinds return from their
// own case; Other falls out of the switch to the rule at the end.
TFxnClipboardEnabling FxnClipboardEnabling(const TFxnClipboardFocus& aFocus,
                                           const QStringList& aClipboardFormats) {
    TFxnClipboardEnabling out;
    switch (aFocus.Kind) {
        case TKind::TextBox:
            out.CanCopy = aFocus.HasSelection;
            // ReadOnly blocks Paste but leaves copying alone: a read-only box with selected text
            // and "text/plain" on the clipboard gives CanCopy true and CanPaste false.
            out.CanPaste = !aFocus.ReadOnly && hasText(aClipboardFormats);
            return out;
        case TKind::TopicTree:
            // The root topic cannot be copied, so a selection with the root focused still gives
            // CanCopy false.
            out.CanCopy = aFocus.HasSelection && !aFocus.RootTopic;
            out.CanPaste = aClipboardFormats.contains(FxnClipbdTopicFormat()) ||
                           aClipboardFormats.contains(FxnClipbdPipeFormat());
            return out;
        case TKind::RichEditor:
            out.CanCopy = aFocus.HasSelection;
            // One matching type is enough. The list comes from the editor class, so a paste type
            // added there enables the command with no change here.
            out.CanPaste =
                !aFocus.ReadOnly &&
                std::any_of(TRVEditControl::PasteMimeTypes().cbegin(),
                            TRVEditControl::PasteMimeTypes().cend(),
                            [&](const QString& type) { return aClipboardFormats.contains(type); });
            return out;
        case TKind::LibraryTree:
            // Copy offers the current item to other instances; Paste receives one announced.
            out.CanCopy = aFocus.HasSelection && !aFocus.RootTopic;
            // Topic data alone does not enable Paste here, unlike in the topic tree: the library
            // looks for the pipe format and nothing else.
            out.CanPaste = aClipboardFormats.contains(FxnClipbdPipeFormat());
            return out;
        case TKind::Other:
            break;
    }
    // With no known control focused the pipe format still enables Paste, because paste() hands
    // that format to the clipboard service without needing a tree. Plain text alone leaves both
    // flags false.
    out.CanPaste = aClipboardFormats.contains(FxnClipbdPipeFormat());
    return out;
}

// Fills the record that FxnClipboardEnabling decides on. A widget that matches none of the tests
// keeps the defaults: Other, nothing selected, not the root, not read-only.
TFxnClipboardFocus FxnClipboardFocusOf(QWidget* aFocus) {
    TFxnClipboardFocus f;
    if (!aFocus) return f;
    if (auto* editor = qobject_cast<TRVEditControl*>(aFocus)) {
        f.Kind = TKind::RichEditor;
        f.HasSelection = editor->Editor() && editor->Editor()->SelectionExists();
        // A control without an editor has nothing to paste into, so it counts as read-only, and
        // the line before reports no selection for it.
        f.ReadOnly = editor->ReadOnly() || !editor->Editor();
    } else if (QLineEdit* edit = lineEditOf(aFocus)) {
        f.Kind = TKind::TextBox;
        f.HasSelection = edit->hasSelectedText();
        f.ReadOnly = edit->isReadOnly();
    } else if (auto* text = qobject_cast<QPlainTextEdit*>(aFocus)) {
        f.Kind = TKind::TextBox;
        f.HasSelection = text->textCursor().hasSelection();
        f.ReadOnly = text->isReadOnly();
    } else if (auto* rich = qobject_cast<QTextEdit*>(aFocus)) {
        f.Kind = TKind::TextBox;
        f.HasSelection = rich->textCursor().hasSelection();
        f.ReadOnly = rich->isReadOnly();
    } else if (libraryHasFocus(aFocus)) {
        f.Kind = TKind::LibraryTree;
        // An empty id means that no library item is current, which is reported as no selection.
        const QString current = FxnLibraryPanel()->GetCurrentIdLibraryItem();
        f.HasSelection = !current.isEmpty();
        f.RootTopic =
            current.compare(QLatin1String(kFxnRootLibraryItemId), Qt::CaseInsensitive) == 0;
    } else if (tocHasFocus(aFocus)) {
        f.Kind = TKind::TopicTree;
        TfrCliToc* toc = FxnTreeCommands().TocPanel();
        const QStringList selected = toc->GetSelectedTocTopicIds();
        f.HasSelection = !selected.isEmpty();
        // This looks at the focused node alone, while HasSelection looks at the whole selection.
        // With three topics selected and the root focused, RootTopic is true and copying is
        // disabled.
        f.RootTopic = toc->tvToc()->FocusedId().compare(QLatin1String(kFxnRootTopicId),
                                                        Qt::CaseInsensitive) == 0;
    }
    return f;
}

// Read again only when the clipboard changes: on X every read asks the owner of the clipboard
// through the server (a round trip) and lists the picture formats Qt can read, and each
// command-state refresh needs the formats.
QStringList FxnClipboardFormats() {
    // These three live as long as the program and are shared by all callers: the last list read,
    // the connection that watches the clipboard, and whether the list is still current.
    static QStringList formats;
    static QMetaObject::Connection watch;
    static bool known = false;
    QClipboard* clipboard = QApplication::clipboard();
    // A default-constructed connection tests as false, so the first call makes the connection and
    // later calls skip it. It is made here because the clipboard can be used only once the
    // application object exists.
    if (!watch) {
        // The signal merely marks the list as stale. Five changes in a row therefore cost one
        // read, at the next call, and not five.
        watch = QObject::connect(clipboard, &QClipboard::dataChanged, [] { known = false; });
        known = false;
    }
    if (!known) {
        const QMimeData* mime = clipboard->mimeData();
        // The clipboard may give no data object. The empty list is then kept like any other, until
        // the next change.
        formats = mime ? mime->formats() : QStringList();
        known = true;
    }
    return formats;
}

namespace {

// The focused widget picks the target, and a focus that matches no branch makes the command do
// nothing.
void copyOrCut(bool aCut) {
    QWidget* focus = QApplication::focusWidget();
    if (auto* editor = focusedEditor()) {
        aCut ? editor->Cut() : editor->Copy();
    } else if (libraryHasFocus(focus)) {
        const TFxnClipboardFocus f = FxnClipboardFocusOf(focus);
        // Library items can be copied but not cut, so Cut ends here without effect, as does Copy
        // on the root or with no current item.
        if (!aCut && f.HasSelection && !f.RootTopic)
            container::ServiceLocator::global().resolve<IFxnCliServiceClipboard>().CopyLibraryItem(
                FxnLibraryPanel()->GetCurrentIdLibraryItem());
    } else if (tocHasFocus(focus)) {
        auto& clipboard = container::ServiceLocator::global().resolve<IFxnCliServiceClipboard>();
        // The tree's controls rest while the topics are read; a copy takes the open topic's
        // latest edits with it.
        // The topic is the tree's own: the data access's current row may stand elsewhere.
        const QString topic = FxnTreeCommands().TocPanel()->tvToc()->FocusedId();
        // The lock is held to the end of this branch, so it covers both the save and the clipboard
        // call. The save has to come before CopyTopic, which would otherwise miss edits not yet
        // written back.
        TFxnDataControlsLock lock;
        if (!aCut) FxnSaveCurrentFrameToProject();
        aCut ? clipboard.CutTopic(topic) : clipboard.CopyTopic(topic);
    } else if (QLineEdit* edit = lineEditOf(focus)) {
        aCut ? edit->cut() : edit->copy();
    } else if (auto* text = qobject_cast<QPlainTextEdit*>(focus)) {
        aCut ? text->cut() : text->copy();
    } else if (auto* rich = qobject_cast<QTextEdit*>(focus)) {
        aCut ? rich->cut() : rich->copy();
    }
}

void paste() {
    QWidget* focus = QApplication::focusWidget();
    if (auto* editor = focusedEditor()) {
        // A focused rich editor does its own paste and is handled before the formats are looked
        // at, so topic or pipe data never goes to the service from there.
        editor->Paste();
        return;
    }
    const QStringList formats = FxnClipboardFormats();
    // These formats go to the clipboard service whatever else has the focus; the text boxes below
    // get their turn only when neither format is present. Without the tree's focus the service
    // receives an empty parent.
    if (formats.contains(FxnClipbdTopicFormat()) || formats.contains(FxnClipbdPipeFormat())) {
        // Under the tree's focused topic when the tree has the focus.
        const QString parent =
            tocHasFocus(focus) ? FxnTreeCommands().TocPanel()->tvToc()->FocusedId() : QString();
        container::ServiceLocator::global().resolve<IFxnCliServiceClipboard>().Paste(parent);
    } else if (QLineEdit* edit = lineEditOf(focus)) {
        edit->paste();
    } else if (auto* text = qobject_cast<QPlainTextEdit*>(focus)) {
        text->paste();
    } else if (auto* rich = qobject_cast<QTextEdit*>(focus)) {
        rich->paste();
    }
}

void insertCondition(TmodGeneral& aGeneral) {
    TRVEditControl* control = aGeneral.RVAControlPanel().DefaultControl();
    if (!control || !control->Editor() || control->ReadOnly()) return;
    TRVEditor& editor = *control->Editor();
    // A table cell being edited is refused before a dialog is created, so the user fills in
    // nothing in vain.
    if (editor.EditedCell()) {
        container::ServiceLocator::global().resolve<IFxnCliServiceUserNotification>().NotifyUser(
            FxnTr("Inserting a condition within a table is not yet supported."),
            TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, -1);
        return;
    }
    TwinCondition dialog(control->window());
    // The cast gives null when the current item is no condition marker. That decides between
    // editing the existing marker and inserting a new condition.
    auto* marker =
        dynamic_cast<TFxnRVItemConditional*>(TFxnEditor::Instance().GetCurrentItem(&editor));
    if (marker) {
        TRVEditor::UndoStep step(editor, TRVUndoKind::Other);
        // The dialog changes the marker itself, so it runs inside the undo step. A result other
        // than 1 reports the step as unchanged.
        step.SetChanged(dialog.EditCondition(marker) == 1);
    } else {
        QString operation, condition;
        if (dialog.InsertOperation(operation, condition) != 1) return;
        // Opened after the dialog was accepted, so a cancelled insertion leaves no undo step
        // behind.
        TRVEditor::UndoStep step(editor, TRVUndoKind::Insert);
        TFxnEditor::Instance().InsertCondition(&editor, operation, condition);
    }
    control->CommandDone();
    control->setFocus(Qt::OtherFocusReason);
}

}  // namespace

// The handlers keep a pointer to the module, not a copy, so it must stay alive as long as they can
// run.
void JoinEditorCommands(TmodGeneral& aGeneral) {
    aGeneral.SetActionHandler(QStringLiteral("actnCopy"), [] { copyOrCut(false); });
    aGeneral.SetActionHandler(QStringLiteral("actnCut"), [] { copyOrCut(true); });
    aGeneral.SetActionHandler(QStringLiteral("actnPaste"), [] { paste(); });
    // Paste as text and paste special need the focus in a rich editor; with the focus elsewhere
    // they do nothing.
    aGeneral.SetActionHandler(QStringLiteral("actnPasteAsText"), [] {
        if (TRVEditControl* editor = focusedEditor()) editor->PasteAsText();
    });
    TmodGeneral* general = &aGeneral;
    aGeneral.SetActionHandler(QStringLiteral("actnPasteSpecial"), [general] {
        if (focusedEditor()) general->RVActions().PasteSpecial();
    });
    aGeneral.SetActionHandler(QStringLiteral("actnInsertCondition"),
                              [general] { insertCondition(*general); });
    SetHyperlinkUseStandardAction(aGeneral, false);
    JoinEditorFormatCommands(aGeneral);
}

}  // namespace fxn
