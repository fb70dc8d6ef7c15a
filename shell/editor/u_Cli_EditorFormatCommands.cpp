// The editor's formatting commands.
#include "shell/editor/u_Cli_EditorFormatCommands.h"

#include <QBuffer>
#include <functional>

#include "core/Fxn.Cli.Options.Settings.h"
#include "editor/u_Fxn_Editor.h"
#include "platform/container/Container.h"
#include "richtext/RVEdit.h"
#include "richtext/view/RVEditControl.h"
#include "richtext/view/actions/RVAControlPanel.h"
#include "shell/editor/u_Cli_EditorContentCommands.h"
#include "shell/main/m_Cli_General.h"

namespace fxn {

namespace {

// The alignment commands in the facade's order: rows top, middle, bottom; in each row the
// columns left, center, right.
const char* const kCellAlignments[] = {
    "actnTableAlignTopLeft",    "actnTableAlignTopCenter",    "actnTableAlignTopRight",
    "actnTableAlignCenterLeft", "actnTableAlignCenter",       "actnTableAlignCenterRight",
    "actnTableAlignBottomLeft", "actnTableAlignBottomCenter", "actnTableAlignBottomRight",
};

QByteArray contentOf(TRVEditor& anEditor) {
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    TFxnEditor::Instance().GetContentAsStream(&anEditor.Document(), &buffer);
    return buffer.data();
}

// Runs an edit of the default editor as one undo step and lays the editor out. The facade
// edits the items directly in places, so the content tells whether anything changed: an edit
// that changes nothing leaves no step and does not mark the topic.
void editDefault(TmodGeneral& aGeneral, TRVUndoKind aKind,
                 const std::function<void(TRVEditor*)>& anEdit) {
    TRVEditControl* control = aGeneral.RVAControlPanel().DefaultControl();
    if (!control || !control->Editor() || control->ReadOnly()) return;
    TRVEditor& editor = *control->Editor();
    const QByteArray before = contentOf(editor);
    editor.EndTypingRun();
    bool changed = false;
    {
        TRVEditor::UndoStep step(editor, aKind);
        anEdit(&editor);
        changed = contentOf(editor) != before;
        step.SetChanged(changed);
    }
    if (changed) control->CommandDone();
}

}  // namespace

void JoinEditorFormatCommands(TmodGeneral& aGeneral) {
    TmodGeneral* general = &aGeneral;
    for (int value = 0; value < int(std::size(kCellAlignments)); ++value)
        aGeneral.SetActionHandler(QLatin1String(kCellAlignments[value]), [general, value] {
            editDefault(*general, TRVUndoKind::Paragraph, [value](TRVEditor* anEditor) {
                TFxnEditor::Instance().SetCurrentCellsAlignment(anEditor, value);
            });
        });
    aGeneral.SetActionHandler(QStringLiteral("actnInsertRemovePageBreak"), [general] {
        editDefault(*general, TRVUndoKind::Paragraph,
                    [](TRVEditor* anEditor) { TFxnEditor::Instance().TogglePageBreak(anEditor); });
    });
    aGeneral.SetActionHandler(QStringLiteral("actnConvertParagraphToLineBreaks"), [general] {
        editDefault(*general, TRVUndoKind::Paragraph, [](TRVEditor* anEditor) {
            TFxnEditor::Instance().ConvertParagraphBreaksToLineBreaks(anEditor, true);
        });
    });
    // The marks follow the editor the command acts on; the setting keeps the choice for the
    // editors made next.
    aGeneral.SetActionHandler(QStringLiteral("actnShowSpecialChars"), [general] {
        TRVEditControl* control = general->RVAControlPanel().DefaultControl();
        if (!control) return;
        const bool on = !control->ShowSpecialCharacters();
        container::Container& locator = container::ServiceLocator::global();
        if (locator.isRegistered<IFxnCliOptionsSettings>())
            locator.resolve<IFxnCliOptionsSettings>().SetShowSpecialChars(on);
        control->SetShowSpecialCharacters(on);
    });
}

}  // namespace fxn
