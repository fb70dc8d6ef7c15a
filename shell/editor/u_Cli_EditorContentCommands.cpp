// The editor's content commands.
#include "shell/editor/u_Cli_EditorContentCommands.h"

#include <QBuffer>
#include <QFileDialog>

#include "core/Fxn.Cli.MainWindow.h"
#include "core/Fxn.Cli.Services.Localization.h"
#include "core/Fxn.Cli.Services.UserNotification.h"
#include "data/Fxn.Data.Domain.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.Styles.h"
#include "data/client/Fxn.Data.Topics.h"
#include "editor/u_Fxn_Editor.h"
#include "editor/u_Fxn_EditorHelper.h"
#include "editor/u_Fxn_RVItems.h"
#include "platform/container/Container.h"
#include "richtext/RVEdit.h"
#include "richtext/RVItemWalk.h"
#include "richtext/view/RVEditControl.h"
#include "richtext/view/actions/RVAControlPanel.h"
#include "richtext/view/actions/RVActions.h"
#include "shell/editor/w_Cli_Hyperlink.h"
#include "shell/main/fr_Cli_Base.h"
#include "shell/main/m_Cli_General.h"
#include "shell/main/u_Cli_FileDialogs.h"

namespace fxn {

namespace {

// The default editor when it may be edited.
TRVEditControl* writableDefault(TmodGeneral& aGeneral) {
    // A result that is not null has an editor and accepts changes, so callers test the pointer
    // once and then use Editor() freely.
    TRVEditControl* control = aGeneral.RVAControlPanel().DefaultControl();
    return control && control->Editor() && !control->ReadOnly() ? control : nullptr;
}

// Hands back the service's answer, which convertToSnippet compares with mrYes and mrNo.
int ask(const QString& aText, TMsgDlgType aType, TMsgDlgButtons aButtons) {
    return container::ServiceLocator::global().resolve<IFxnCliServiceUserNotification>().NotifyUser(
        aText, aType, aButtons, -1);
}

bool isLink(TCustomRVItemInfo& anItem, const TRVStyle* aStyle) {
    // A style number from 0 up is an index into the text styles, and the style's Jump flag
    // decides. A negative one has no text style, so the item's own property is asked. With 5
    // styles, number 7 is out of range and counts as no link, as does any text item without a
    // style set.
    if (anItem.StyleNo >= 0)
        return aStyle && anItem.StyleNo < int(aStyle->TextStyles.size()) &&
               aStyle->TextStyles[size_t(anItem.StyleNo)].Jump;
    return anItem.GetBoolValueEx(rvbpJump, aStyle);
}

bool linkable(const TCustomRVItemInfo* anItem) {
    // A null item gives false, since dynamic_cast passes null through; FxnLinkableItemAtCaret and
    // FxnApplyHyperlinkToItem share this test.
    return dynamic_cast<const TFxnRVItemBarCode*>(anItem) ||
           dynamic_cast<const TFxnRVItemImageMap*>(anItem);
}

// The read-only content of a temporary editor holding the file: the native stream, with the
// links fixed for the topic; empty when the file could not be read.
QByteArray readDocument(const QString& aFile, const QString& aTopicId,
                        TmodDataConnection* connection) {
    TFxnEditor& facade = TFxnEditor::Instance();
    // Without a connection the file is still read, and just the switching of topics is left out.
    TFxnTopics* topics = connection ? &connection->Topics() : nullptr;
    // The file's own links are read as links of the root topic, then moved into the topic.
    const QString current = topics ? topics->GetCurrentTopic() : QString();
    TRVEditor* temp = facade.CreateTemporaryEditor();
    QByteArray bytes;
    try {
        // The switch must come before InsertFile, which reads the links under the current topic.
        // FxnFixAnchorsToSingleTopic then recognises the root's id in them and puts in aTopicId.
        if (topics) topics->SetCurrentTopic(topics->GetProjectTopic());
        if (facade.InsertFile(temp, aFile)) {
            // The links are fixed before the content is streamed, because the bytes are all that
            // survives the temporary editor.
            FxnFixAnchorsToSingleTopic(temp->Document(), aTopicId);
            QBuffer stream;
            stream.open(QIODevice::ReadWrite);
            facade.GetContentAsStream(&temp->Document(), &stream);
            bytes = stream.data();
        }
    } catch (...) {
        // A failure must not leave the temporary editor behind or the project standing on the root
        // topic. Both are put right before the exception goes on to the caller.
        facade.DestroyTemporaryEditor(temp);
        if (topics && !current.isEmpty()) topics->SetCurrentTopic(current);
        throw;
    }
    facade.DestroyTemporaryEditor(temp);
    // An empty id means there was no current topic to go back to, so the root topic stays current.
    if (topics && !current.isEmpty()) topics->SetCurrentTopic(current);
    return bytes;
}

void insertDocumentInTopic(TmodGeneral& aGeneral, TmodDataConnection* aConnection) {
    TRVEditControl* control = writableDefault(aGeneral);
    if (!control) return;
    const QString file =
        FxnAskFileName(aGeneral.OpenDialog(), TmodGeneral::QtFileFilters(FxnInsertDocumentFilter()),
                       QString(), QString());
    if (file.isEmpty()) return;
    IFxnCliMainWindow* main = FxnMainWindow();
    // The file is read completely before the topic is touched, so an unreadable one leads to the
    // warning and leaves the document and its undo list as they were.
    const QByteArray content =
        readDocument(file, main ? main->CurrentIdTopic() : QString(), aConnection);
    if (content.isEmpty()) {
        ask(FxnTr("Some imported files are not recognized by Folionix or already open by other "
                  "programs. They couldn't be added to the topic."),
            TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
        return;
    }
    TRVEditor& editor = *control->Editor();
    // Ends the run of typing before the step opens, so that the insertion is a step of its own.
    editor.EndTypingRun();
    {
        // The inner block closes the undo step before CommandDone runs. SetChanged takes the
        // result of the insertion, so a failed one is not reported as a change.
        TRVEditor::UndoStep step(editor, TRVUndoKind::Insert);
        QBuffer stream;
        stream.setData(content);
        stream.open(QIODevice::ReadOnly);
        step.SetChanged(TFxnEditor::Instance().InsertStream(&editor, &stream));
    }
    control->CommandDone();
    // Comes after the insertion is complete, so that the project receives the topic with the new
    // content in it.
    FxnSaveCurrentFrameToProject();
    control->setFocus(Qt::OtherFocusReason);
}

void convertToSnippet(TmodGeneral& aGeneral) {
    TRVEditControl* control = writableDefault(aGeneral);
    // Without a selection there is nothing to convert: no question.
    if (!control || !control->Editor()->SelectionExists()) return;
    const int answer = ask(FxnTr("This will convert the selected content to a snippet. Replace "
                                 "the content with the snippet after the conversion ?"),
                           TMsgDlgType::mtConfirmation,
                           {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel});
    // Cancel, or an answer that is neither Yes nor No, leaves both the library and the topic
    // alone.
    if (answer != mrYes && answer != mrNo) return;
    TRVEditor& editor = *control->Editor();
    if (answer == mrNo) {
        // With No the content stays in the topic, so there is no undo step and no CommandDone.
        TFxnEditor::Instance().ConvertSelectionToSnippet(&editor, false);
        return;
    }
    editor.EndTypingRun();
    {
        TRVEditor::UndoStep step(editor, TRVUndoKind::Insert);
        // An empty result means that no snippet was made, and the step is then reported as
        // unchanged.
        step.SetChanged(!TFxnEditor::Instance().ConvertSelectionToSnippet(&editor, true).isEmpty());
    }
    control->CommandDone();
}

// The project's style templates edited in place in the dialog; an accepted edit is announced
// (every open document takes the set again) and marks the project, which stores the set when
// it is saved.
void updateStyles(TmodGeneral& aGeneral, TmodDataConnection* connection) {
    // The dialog is a function set from outside and may be empty. It is tested before the call,
    // since calling an empty std::function throws.
    const auto& run = aGeneral.RVActions().Dialogs.StyleTemplates;
    if (!connection || !connection->Projects().GetProjectIsOpen() || !run) return;
    // A false result ends the command before the project is marked or the documents are told.
    if (!run(aGeneral.RVStyleTemplates().Templates())) return;
    connection->Projects().SetProjectModified(true);
    connection->Styles()._NotifyStyleTemplatesChange();
}

}  // namespace

void FxnSaveCurrentFrameToProject() {
    IFxnCliMainWindow* main = FxnMainWindow();
    // The cast answers null both without a current frame and for a frame that lacks this
    // interface; in either case nothing is saved.
    if (auto* frame =
            main ? dynamic_cast<IFxnCliImplementsFramesSupport*>(main->CurrentFrame()) : nullptr)
        frame->SaveContentToDb(false);
}

QString FxnInsertDocumentFilter() {
    return QStringLiteral(
        "All documents|*.doc;*.docx;*.htm;*.html;*.md;*.rtf;*.txt|"
        "HTML file  (*.html;*.htm)|*.html;*.htm|Markdown file  (*.md)|*.md|"
        "Text file  (*.txt)|*.txt|Word document  (*.doc;*.docx;*.rtf)|*.doc;*.docx;*.rtf|"
        "All Files  (*.*)|*.*");
}

// With aTopicId "T9", a topic link whose Param1 is empty or the root's id gets "T9", while one to
// "T5" stays. The callback answers true on every path, so a skipped item does not stop the walk.
int FxnFixAnchorsToSingleTopic(TCustomRVData& aData, const QString& aTopicId) {
    int changed = 0;
    IterateRVItems_Backward(aData, [&](TCustomRVData& d, int anItemNo) {
        TCustomRVItemInfo* item = d.GetItem(anItemNo);
        if (item->Tag.isEmpty() || !isLink(*item, d.GetRVStyle())) return true;
        TFxnHyperlinkInfo info = TFxnEditorHelper::GetHyperlinkInfoFromString(item->Tag);
        if (info.Kind != TFxnHyperlinkKind::hlkTopic) return true;
        if (!info.Param1.isEmpty() &&
            info.Param1.compare(QLatin1String(kFxnRootTopicId), Qt::CaseInsensitive) != 0)
            return true;
        info.Param1 = aTopicId;
        // The tag is rebuilt from the whole parsed record with only Param1 replaced, which is how
        // the anchor survives.
        item->Tag = TFxnEditorHelper::SetHyperlinkInfoToString(info);
        ++changed;
        return true;
    });
    return changed;
}

int FxnShowLibraryItemCaption(TCustomRVData& aData, const QString& anItemId,
                              const QString& aCaption) {
    // An empty id is refused here because it would otherwise match placeholders whose own id is
    // empty.
    if (anItemId.isEmpty()) return 0;
    int changed = 0;
    IterateRVItems_Forward(aData, [&](TCustomRVData& d, int anItemNo) {
        auto* item = dynamic_cast<TFxnRVItemFromLib*>(d.GetItem(anItemNo));
        if (!item || item->LibItemId().compare(anItemId, Qt::CaseInsensitive) != 0) return true;
        const QString before = item->Text;
        // A counter's label is the item's caption, then its own caption when it has one.
        auto* counter = dynamic_cast<TFxnRVItemLibCounter*>(item);
        // With aCaption "Figure", a counter captioned "Engine" shows "Figure: Engine", and one
        // whose caption is empty or just blanks shows "Figure". Trimming serves the test only: the
        // counter's caption is appended as it stands.
        item->Text = counter && !counter->Caption().trimmed().isEmpty()
                         ? aCaption + QStringLiteral(": ") + counter->Caption()
                         : aCaption;
        // Compares with the text from before, so giving the same caption a second time answers 0.
        if (item->Text != before) ++changed;
        return true;
    });
    return changed;
}

// Writes the tag and nothing more. The undo step and CommandDone are left to the caller, as in
// FxnEditHyperlinkOfItemAtCaret.
bool FxnApplyHyperlinkToItem(TCustomRVItemInfo& anItem, const QString& aTarget) {
    if (!linkable(&anItem)) return false;
    anItem.Tag = aTarget;
    return true;
}

TCustomRVItemInfo* FxnLinkableItemAtCaret(TRVEditor& anEditor) {
    TCustomRVData& d = anEditor.EditedData();
    int itemNo = anEditor.Caret().ItemNo;
    if (anEditor.SelectionExists()) {
        const auto [s, e] = anEditor.SelectionBounds();
        // The item alone: from its start to its end, or to the start of the next item.
        const bool whole = s.ItemNo == e.ItemNo && s.Offset == 0 && e.Offset == 1;
        // For item 4 the accepted selections are (4,0) to (4,1) and (4,0) to (5,0). A selection
        // from (4,0) to (5,1) also takes in part of item 5 and is refused.
        const bool toNext = e.ItemNo == s.ItemNo + 1 && s.Offset == 0 && e.Offset == 0;
        if (!whole && !toNext) return nullptr;
        itemNo = s.ItemNo;
    }
    // Guards GetItem against a caret that stands on no item, as can be the case in an empty
    // document.
    if (itemNo < 0 || itemNo >= d.ItemCount()) return nullptr;
    TCustomRVItemInfo* item = d.GetItem(itemNo);
    return linkable(item) ? item : nullptr;
}

bool FxnEditHyperlinkOfItemAtCaret(TmodGeneral& aGeneral) {
    TRVEditControl* control = writableDefault(aGeneral);
    TCustomRVItemInfo* item = control ? FxnLinkableItemAtCaret(*control->Editor()) : nullptr;
    if (!item) return false;
    TRVEditor& editor = *control->Editor();
    QString text, target = item->Tag;
    TwinHyperlink dialog(control->window());
    // A cancelled dialog still answers true. With false, insertHyperlink would go on and open its
    // own dialog for the same item.
    if (!dialog.Process(false, item->Tag.isEmpty(), text, target)) return true;
    target = target.trimmed();
    // Compared after trimming, so an unchanged target, or one with just blanks added around it,
    // makes no undo step.
    if (target == item->Tag) return true;
    {
        TRVEditor::UndoStep step(editor, TRVUndoKind::Other);
        FxnApplyHyperlinkToItem(*item, target);
    }
    control->CommandDone();
    control->setFocus(Qt::OtherFocusReason);
    return true;
}

// The getter is kept and called when a command runs, not now, so the commands see the project that
// is open at that moment. The module is held by pointer and must outlive the handlers.
void JoinEditorContentCommands(TmodGeneral& aGeneral,
                               std::function<TmodDataConnection*()> aConnection) {
    TmodGeneral* general = &aGeneral;
    aGeneral.SetActionHandler(QStringLiteral("actnInsertDocumentInTopic"), [general, aConnection] {
        insertDocumentInTopic(*general, aConnection());
    });
    aGeneral.SetActionHandler(QStringLiteral("actnTopicConvertToSnippet"),
                              [general] { convertToSnippet(*general); });
    aGeneral.SetActionHandler(QStringLiteral("actnUpdateStyles"),
                              [general, aConnection] { updateStyles(*general, aConnection()); });
}

}  // namespace fxn
