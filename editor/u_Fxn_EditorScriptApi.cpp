// The editor family of the script API over the editor facade and the editor helper.
#include "editor/u_Fxn_EditorScriptApi.h"

#include <QBuffer>

#include "editor/u_Fxn_Editor.h"
#include "editor/u_Fxn_EditorHelper.h"
#include "richtext/view/RVEditControl.h"
#include "richtext/view/RVReportHelper.h"

namespace fxn {

namespace {
TFxnEditor& facade() {
    return TFxnEditor::Instance();
}

// Native carries no type, so the kind must be checked before the cast; a reference of another kind
// gives null instead of a wrongly typed pointer.
TRVReportHelper* reportHelperOf(const TFxnApiObjectRef& r) {
    return r && r.Kind == TFxnApiObjects::koTemporaryReportHelper
               ? static_cast<TRVReportHelper*>(r.Native)
               : nullptr;
}

// Only a temporary editor is the script's to destroy.
TRVEditor* temporaryEditorOf(const TFxnApiObjectRef& r) {
    // Stricter than EditorOf, which also gives the editor of a window's control. Using that one
    // for destruction would let a script delete an editor its control still shows.
    return r && r.Kind == TFxnApiObjects::koTemporaryEditor ? static_cast<TRVEditor*>(r.Native)
                                                            : nullptr;
}

// Writes the whole document into memory. ViewedEdit compares two such results, so each viewed edit
// costs two full writes, which counts in a script that makes many small edits to a large topic.
QByteArray contentOf(TRVEditor& anEditor) {
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    facade().GetContentAsStream(&anEditor.Document(), &buffer);
    return buffer.data();
}

// An editing call on an editor a control shows: one undo step, kept only when the document
// changed; then the view lays the document out and reports the change (the topic counts as
// modified). Temporary editors have no view and are left as they are.
class ViewedEdit {
public:
    // Must be created before the facade call and live until after it, since the destructor does
    // the second half of the work. The call has to take its editor from Editor(), not from
    // EditorOf, or the read-only rule below is bypassed.
    explicit ViewedEdit(TRVEditor* anEditor)
        : editor_(anEditor), view_(anEditor ? TFxnEditorHelper::ViewOf(anEditor) : nullptr) {
        // Without a view the editor is kept, so the edit still goes ahead, with no undo step and
        // no comparison.
        if (!view_) return;
        // A control that shows its document read-only takes no edits.
        if (view_->IsReadOnly()) {
            // Clearing both makes Editor() give null to the call and turns the destructor into a
            // no-op, so no step is closed that was never opened.
            editor_ = nullptr;
            view_ = nullptr;
            return;
        }
        // Taken before the step begins, as the reference for the comparison at the end. The typing
        // run is ended first so that the script's change gets a step apart from the author's
        // typing.
        before_ = contentOf(*editor_);
        editor_->EndTypingRun();
        editor_->BeginUndoStep(TRVUndoKind::Other);
    }
    // Runs after the return value of the calling method has been worked out, so methods that
    // return the facade's result directly are still covered.
    ~ViewedEdit() {
        if (!view_) return;
        // The facade edits the document directly in places, so the content tells whether the
        // call changed anything (an empty step is forgotten).
        const bool changed = contentOf(*editor_) != before_;
        // The step is closed before the view is told, so whatever reacts to the change finds the
        // undo history complete. An edit that leaves the bytes equal gives no step and does not
        // mark the topic as modified.
        editor_->EndUndoStep(changed);
        if (changed) view_->DocumentChanged();
    }
    ViewedEdit(const ViewedEdit&) = delete;
    ViewedEdit& operator=(const ViewedEdit&) = delete;
    // Null for a reference without an editor and for a read-only view; callers that need a
    // reference must test it first.
    TRVEditor* Editor() const { return editor_; }

private:
    TRVEditor* editor_;
    // Null also serves as the mark that no undo step is open.
    IFxnEditorView* view_;
    QByteArray before_;
};
}  // namespace

// Gives an editor for two kinds only: temporary editors and controls bound to one. Viewers and
// report helpers hold a document but no editor, so they give null here and can be read only
// through DocumentOf.
TRVEditor* TFxnEditorScriptApi::EditorOf(const TFxnApiObjectRef& anEditor) {
    if (!anEditor) return nullptr;
    if (anEditor.Kind == TFxnApiObjects::koTemporaryEditor)
        return static_cast<TRVEditor*>(anEditor.Native);
    // A control of the window bound to a rich-text editor (the topic editor's) gives its editor.
    if (anEditor.Kind == TFxnApiObjects::koControl)
        if (auto* control = qobject_cast<TRVEditControl*>(static_cast<QObject*>(anEditor.Native)))
            return control->Editor();
    return nullptr;
}

// Accepts two more kinds than EditorOf, which is why the reading methods use it: a script can take
// the text or HTML of a viewer or a report helper as well.
TRVDocument* TFxnEditorScriptApi::DocumentOf(const TFxnApiObjectRef& anEditor) {
    if (!anEditor) return nullptr;
    switch (anEditor.Kind) {
        case TFxnApiObjects::koTemporaryEditor:
            return &static_cast<TRVEditor*>(anEditor.Native)->Document();
        case TFxnApiObjects::koTemporaryViewer:
            return static_cast<TRVDocument*>(anEditor.Native);
        case TFxnApiObjects::koTemporaryReportHelper:
            return &static_cast<TRVReportHelper*>(anEditor.Native)->RichView();
        case TFxnApiObjects::koControl:
            // The control may be of another class, or have no editor bound yet; both cases give
            // null.
            if (auto* control =
                    qobject_cast<TRVEditControl*>(static_cast<QObject*>(anEditor.Native)))
                return control->Editor() ? &control->Editor()->Document() : nullptr;
            return nullptr;
        default:
            return nullptr;
    }
}

// Both macros rely on the parameter being called anEditor, and each use resolves the reference
// again. They are undefined after the last method that needs them.
#define ED EditorOf(anEditor)
#define DOC DocumentOf(anEditor)

// The pattern of the editing methods: the guard resolves the editor and opens the step, the facade
// does the work, and leaving the scope closes the step. The facade gets null when the guard has no
// editor to give.
void TFxnEditorScriptApi::ApplyStyleToSelection(const TFxnApiObjectRef& anEditor, int aStyleId) {
    ViewedEdit edit(ED);
    facade().ApplyStyleToSelection(edit.Editor(), aStyleId);
}
void TFxnEditorScriptApi::Clear(const TFxnApiObjectRef& anEditor) {
    ViewedEdit edit(ED);
    facade().Clear(edit.Editor());
}
void TFxnEditorScriptApi::ConvertParagraphBreaksToLineBreaks(const TFxnApiObjectRef& anEditor,
                                                             bool doProcessSelectionOnly) {
    ViewedEdit edit(ED);
    facade().ConvertParagraphBreaksToLineBreaks(edit.Editor(), doProcessSelectionOnly);
}
// Whether the document changes depends on the flag and the selection, so the guard's comparison
// decides if an undo step remains.
void TFxnEditorScriptApi::ConvertSelectionToSnippet(const TFxnApiObjectRef& anEditor,
                                                    bool doReplaceSelection) {
    ViewedEdit edit(ED);
    facade().ConvertSelectionToSnippet(edit.Editor(), doReplaceSelection);
}

// The kind in the result is what later calls check before casting, so it must match the object
// created. The last field, an owner, stays null because the object stands by itself; the script
// ends its life with DestroyTemporaryEditor.
TFxnApiObjectResult TFxnEditorScriptApi::CreateTemporaryEditor() {
    return {facade().CreateTemporaryEditor(), TFxnApiObjects::koTemporaryEditor, nullptr};
}
TFxnApiObjectResult TFxnEditorScriptApi::CreateTemporaryReportHelper() {
    return {facade().CreateTemporaryReportHelper(), TFxnApiObjects::koTemporaryReportHelper,
            nullptr};
}
TFxnApiObjectResult TFxnEditorScriptApi::CreateTemporaryViewer() {
    return {facade().CreateTemporaryViewer(), TFxnApiObjects::koTemporaryViewer, nullptr};
}
// A control's editor, a null reference or another kind is silently ignored.
void TFxnEditorScriptApi::DestroyTemporaryEditor(const TFxnApiObjectRef& anEditor) {
    if (TRVEditor* ed = temporaryEditorOf(anEditor)) facade().DestroyTemporaryEditor(ed);
}
void TFxnEditorScriptApi::DestroyTemporaryReportHelper(const TFxnApiObjectRef& anEditor) {
    if (TRVReportHelper* rh = reportHelperOf(anEditor)) facade().DestroyTemporaryReportHelper(rh);
}
// Checks the kind itself, since DocumentOf would also accept documents that belong to editors,
// controls and report helpers.
void TFxnEditorScriptApi::DestroyTemporaryViewer(const TFxnApiObjectRef& anEditor) {
    if (anEditor && anEditor.Kind == TFxnApiObjects::koTemporaryViewer)
        facade().DestroyTemporaryViewer(static_cast<TRVDocument*>(anEditor.Native));
}

QStringList TFxnEditorScriptApi::GetAnchorList(const TFxnApiObjectRef& anEditor) {
    return facade().GetAnchorList(DOC);
}
// Gives two results: the HTML as the return value and the style sheet through aCssContent.
QString TFxnEditorScriptApi::GetContentAsHtml(const TFxnApiObjectRef& anEditor,
                                              QString& aCssContent) {
    return facade().GetContentAsHtml(DOC, aCssContent);
}
QString TFxnEditorScriptApi::GetContentAsMarkdown(const TFxnApiObjectRef& anEditor) {
    return facade().GetContentAsMarkdown(DOC);
}
void TFxnEditorScriptApi::GetContentAsStream(const TFxnApiObjectRef& anEditor, QIODevice* aStream) {
    if (!aStream) return;
    // A QBuffer goes straight to the facade, which takes that type. Any other device gets the
    // content through a buffer in memory, so the facade never sees it.
    if (auto* buffer = qobject_cast<QBuffer*>(aStream)) {
        facade().GetContentAsStream(DOC, buffer);
        return;
    }
    // Another kind of stream: the content is written to it at its position.
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    facade().GetContentAsStream(DOC, &buffer);
    aStream->write(buffer.data());
}
QString TFxnEditorScriptApi::GetContentAsText(const TFxnApiObjectRef& anEditor) {
    return facade().GetContentAsText(DOC);
}
// Needs the editor and not just the document, because "current" depends on the caret; a viewer
// therefore gives no editor here.
QString TFxnEditorScriptApi::GetCurrentAnchorName(const TFxnApiObjectRef& anEditor) {
    return facade().GetCurrentAnchorName(ED);
}
TFxnApiObjectResult TFxnEditorScriptApi::GetCurrentItem(const TFxnApiObjectRef& anEditor) {
    // Resolved once and kept, because the same editor is both asked for the item and named as its
    // owner in the result.
    TRVEditor* ed = ED;
    TCustomRVItemInfo* item = facade().GetCurrentItem(ed);
    if (!item) return {nullptr, TFxnApiObjects::koNone, nullptr};
    // The item lives as long as its editor.
    return {item, TFxnApiObjects::koDocumentItem, ed};
}

QString TFxnEditorScriptApi::GetCurrentPictureAltText(const TFxnApiObjectRef& anEditor) {
    return facade().GetCurrentPictureAltText(ED);
}
int TFxnEditorScriptApi::GetCurrentPictureBackColor(const TFxnApiObjectRef& anEditor) {
    return facade().GetCurrentPictureBackColor(ED);
}
int TFxnEditorScriptApi::GetCurrentPictureHeight(const TFxnApiObjectRef& anEditor,
                                                 bool doConstrainProportions) {
    return facade().GetCurrentPictureHeight(ED, doConstrainProportions);
}
int TFxnEditorScriptApi::GetCurrentPictureMarginLeftRight(const TFxnApiObjectRef& anEditor) {
    return facade().GetCurrentPictureMarginLeftRight(ED);
}
int TFxnEditorScriptApi::GetCurrentPictureMarginTopBottom(const TFxnApiObjectRef& anEditor) {
    return facade().GetCurrentPictureMarginTopBottom(ED);
}
int TFxnEditorScriptApi::GetCurrentPicturePadding(const TFxnApiObjectRef& anEditor) {
    return facade().GetCurrentPicturePadding(ED);
}
// The alignment leaves as a plain number for the script; SetCurrentPictureVAlign takes the same
// numbers back.
int TFxnEditorScriptApi::GetCurrentPictureVAlign(const TFxnApiObjectRef& anEditor) {
    return int(facade().GetCurrentPictureVAlign(ED));
}
int TFxnEditorScriptApi::GetCurrentPictureWidth(const TFxnApiObjectRef& anEditor,
                                                bool doConstrainProportions) {
    return facade().GetCurrentPictureWidth(ED, doConstrainProportions);
}
// Only reads, so it works on the document and needs no guard, even for a control shown read-only.
QStringList TFxnEditorScriptApi::GetUsedLibraryItems(const TFxnApiObjectRef& anEditor) {
    return facade().GetUsedLibraryItems(DOC);
}

void TFxnEditorScriptApi::InsertAnchorBeforeCurrentItem(const TFxnApiObjectRef& anEditor,
                                                        const QString& aName) {
    ViewedEdit edit(ED);
    facade().InsertAnchorBeforeCurrentItem(edit.Editor(), aName);
}
void TFxnEditorScriptApi::InsertCondition(const TFxnApiObjectRef& anEditor,
                                          const QString& anOperation, const QString& aCondition) {
    ViewedEdit edit(ED);
    facade().InsertCondition(edit.Editor(), anOperation, aCondition);
}
void TFxnEditorScriptApi::InsertContentFromHTML(const TFxnApiObjectRef& anEditor,
                                                const QString& aHtmlContent) {
    ViewedEdit edit(ED);
    facade().InsertContentFromHTML(edit.Editor(), aHtmlContent);
}
// The result is the facade's own and says nothing about the undo step, which depends on the
// content comparison alone.
bool TFxnEditorScriptApi::InsertFile(const TFxnApiObjectRef& anEditor, const QString& aFile) {
    ViewedEdit edit(ED);
    return facade().InsertFile(edit.Editor(), aFile);
}
bool TFxnEditorScriptApi::InsertFileFromLibraryItem(const TFxnApiObjectRef& anEditor,
                                                    const QString& aLibraryItem,
                                                    bool doImportNewImagesToLibrary) {
    // The guard spans the insertion and the import of new images, so one undo takes back both.
    ViewedEdit edit(ED);
    return facade().InsertFileFromLibraryItem(edit.Editor(), aLibraryItem,
                                              doImportNewImagesToLibrary);
}
void TFxnEditorScriptApi::InsertHyperLinkToTopicId(const TFxnApiObjectRef& anEditor,
                                                   const QString& aText,
                                                   const QString& aLinkedTopicId) {
    ViewedEdit edit(ED);
    facade().InsertHyperLinkToTopicId(edit.Editor(), aText, aLinkedTopicId);
}
void TFxnEditorScriptApi::InsertHyperLinkToUrl(const TFxnApiObjectRef& anEditor,
                                               const QString& aText, const QString& anUrl) {
    ViewedEdit edit(ED);
    facade().InsertHyperLinkToUrl(edit.Editor(), aText, anUrl);
}
void TFxnEditorScriptApi::InsertLibraryItem(const TFxnApiObjectRef& anEditor,
                                            const QString& aLibraryItem, bool OnlyReplaceContent) {
    ViewedEdit edit(ED);
    facade().InsertLibraryItem(edit.Editor(), aLibraryItem, OnlyReplaceContent);
}
bool TFxnEditorScriptApi::InsertLibraryItemContent(const TFxnApiObjectRef& anEditor,
                                                   const QString& aLibraryItem) {
    ViewedEdit edit(ED);
    return facade().InsertLibraryItemContent(edit.Editor(), aLibraryItem);
}
void TFxnEditorScriptApi::InsertPageBreakBeforeCurrentItem(const TFxnApiObjectRef& anEditor) {
    ViewedEdit edit(ED);
    facade().InsertPageBreakBeforeCurrentItem(edit.Editor());
}
// The stream is passed on as it comes, without the null test that GetContentAsStream makes.
bool TFxnEditorScriptApi::InsertStream(const TFxnApiObjectRef& anEditor, QIODevice* aStream) {
    ViewedEdit edit(ED);
    return facade().InsertStream(edit.Editor(), aStream);
}
void TFxnEditorScriptApi::InsertTopicContent(const TFxnApiObjectRef& anEditor,
                                             const QString& aTopicId) {
    ViewedEdit edit(ED);
    facade().InsertTopicContent(edit.Editor(), aTopicId);
}
bool TFxnEditorScriptApi::IsEmpty(const TFxnApiObjectRef& anEditor) {
    return facade().IsEmpty(DOC);
}
void TFxnEditorScriptApi::MoveCaret(const TFxnApiObjectRef& anEditor, int aDirection) {
    // The number comes from a script, so it is checked before it becomes an enum value; both ends
    // of the range are allowed. Moving the caret changes no content, so there is no guard and the
    // topic does not become modified.
    if (aDirection < int(rvcmUp) || aDirection > int(rvcmNextParaBeginning)) return;
    facade().MoveCaret(ED, TRVCaretMove(aDirection));
}
void TFxnEditorScriptApi::MoveCaretTo(const TFxnApiObjectRef& anEditor, int X, int Y) {
    facade().MoveCaretTo(ED, X, Y);
}
void TFxnEditorScriptApi::MoveCarretToEnd(const TFxnApiObjectRef& anEditor) {
    facade().MoveCarretToEnd(ED);
}
// Changes the document it is given, so on a control's editor the result lands in the open topic as
// one undo step; a temporary editor has no such step to go back to.
void TFxnEditorScriptApi::ProcessConditionalsForCurrentBuild(const TFxnApiObjectRef& anEditor) {
    ViewedEdit edit(ED);
    facade().ProcessConditionalsForCurrentBuild(edit.Editor());
}
void TFxnEditorScriptApi::RemoveCurrentAnchor(const TFxnApiObjectRef& anEditor) {
    ViewedEdit edit(ED);
    facade().RemoveCurrentAnchor(edit.Editor());
}
bool TFxnEditorScriptApi::ReplaceLibraryItems(const TFxnApiObjectRef& anEditor) {
    ViewedEdit edit(ED);
    return facade().ReplaceLibraryItems(edit.Editor());
}
void TFxnEditorScriptApi::SetAsTopicContent(const TFxnApiObjectRef& anEditor,
                                            const QString& aTopicId) {
    // The editor is only the source here and the topic is what gets written, so no guard is used.
    // A viewer gives no editor and thus cannot serve as the source.
    facade().SetAsTopicContent(ED, aTopicId);
}
// The replacement counts as one step. Setting content that comes out byte for byte the same leaves
// neither an undo step nor a modified topic.
bool TFxnEditorScriptApi::SetContent(const TFxnApiObjectRef& anEditor, QIODevice* aContentStream) {
    ViewedEdit edit(ED);
    return facade().SetContent(edit.Editor(), aContentStream);
}
void TFxnEditorScriptApi::SetCurrentCellsAlignment(const TFxnApiObjectRef& anEditor,
                                                   int anHVAlignment) {
    ViewedEdit edit(ED);
    facade().SetCurrentCellsAlignment(edit.Editor(), anHVAlignment);
}
void TFxnEditorScriptApi::SetCurrentPictureAltText(const TFxnApiObjectRef& anEditor,
                                                   const QString& anAltText) {
    ViewedEdit edit(ED);
    facade().SetCurrentPictureAltText(edit.Editor(), anAltText);
}
void TFxnEditorScriptApi::SetCurrentPictureBackColor(const TFxnApiObjectRef& anEditor, int aColor) {
    ViewedEdit edit(ED);
    facade().SetCurrentPictureBackColor(edit.Editor(), aColor);
}
// If the new height leaves the document's bytes as they were, for example because it is the
// present one, no undo step is kept.
void TFxnEditorScriptApi::SetCurrentPictureHeight(const TFxnApiObjectRef& anEditor, int aNewHeight,
                                                  bool doConstrainProportions) {
    ViewedEdit edit(ED);
    facade().SetCurrentPictureHeight(edit.Editor(), aNewHeight, doConstrainProportions);
}
void TFxnEditorScriptApi::SetCurrentPictureMarginLeftRight(const TFxnApiObjectRef& anEditor,
                                                           int aNewMargin) {
    ViewedEdit edit(ED);
    facade().SetCurrentPictureMarginLeftRight(edit.Editor(), aNewMargin);
}
void TFxnEditorScriptApi::SetCurrentPictureMarginTopBottom(const TFxnApiObjectRef& anEditor,
                                                           int aNewMargin) {
    ViewedEdit edit(ED);
    facade().SetCurrentPictureMarginTopBottom(edit.Editor(), aNewMargin);
}
void TFxnEditorScriptApi::SetCurrentPicturePadding(const TFxnApiObjectRef& anEditor,
                                                   int aNewSpacing) {
    ViewedEdit edit(ED);
    facade().SetCurrentPicturePadding(edit.Editor(), aNewSpacing);
}
void TFxnEditorScriptApi::SetCurrentPictureVAlign(const TFxnApiObjectRef& anEditor,
                                                  int aNewVAlign) {
    // Only the alignments the document knows.
    if (aNewVAlign < int(rvvaBaseline) || aNewVAlign > int(rvvaRight)) return;
    // Created after the range check, so a refused number costs no writing of the document and
    // leaves the typing run alone.
    ViewedEdit edit(ED);
    facade().SetCurrentPictureVAlign(edit.Editor(), TRVVAlign(aNewVAlign));
}
void TFxnEditorScriptApi::SetCurrentPictureWidth(const TFxnApiObjectRef& anEditor, int aNewWidth,
                                                 bool doConstrainProportions) {
    ViewedEdit edit(ED);
    facade().SetCurrentPictureWidth(edit.Editor(), aNewWidth, doConstrainProportions);
}
void TFxnEditorScriptApi::SyntaxHighlightSelection(const TFxnApiObjectRef& anEditor,
                                                   const QString& aLanguageCode) {
    ViewedEdit edit(ED);
    facade().SyntaxHighlightSelection(edit.Editor(), aLanguageCode);
}
// The comparison covers one call at a time: toggling twice gives two undo steps, although the
// document ends as it began.
void TFxnEditorScriptApi::TogglePageBreak(const TFxnApiObjectRef& anEditor) {
    ViewedEdit edit(ED);
    facade().TogglePageBreak(edit.Editor());
}
void TFxnEditorScriptApi::UpdateLibraryItem(const TFxnApiObjectRef& anEditor,
                                            const QString& anItemId) {
    ViewedEdit edit(ED);
    facade().UpdateLibraryItem(edit.Editor(), anItemId);
}

// The helper's members.

void TFxnEditorScriptApi::CleanContent(const TFxnApiObjectRef& anEditor) {
    ViewedEdit edit(ED);
    // The helper takes a reference, so the null of a read-only view or of a reference without an
    // editor has to be caught here.
    if (TRVEditor* editor = edit.Editor()) TFxnEditorHelper::CleanContent(*editor);
}
void TFxnEditorScriptApi::GetCurrentStyleTemplateInfo(const TFxnApiObjectRef& anEditor,
                                                      int& aStyleTemplateId,
                                                      QString& aStyleTemplateName) {
    // Set before the editor is looked up, so a script reads -1 and an empty name, not leftovers
    // from an earlier call, when there is no editor.
    aStyleTemplateId = -1;
    aStyleTemplateName.clear();
    if (TRVEditor* ed = ED)
        TFxnEditorHelper::GetCurrentStyleTemplateInfo(*ed, aStyleTemplateId, aStyleTemplateName);
}
// This and the other hyperlink helpers work on strings alone, so they need no editor and touch no
// document.
QString TFxnEditorScriptApi::GetHyperlinkDetailedTextFromString(const QString& aString) {
    return TFxnEditorHelper::GetHyperlinkDetailedTextFromString(aString);
}
TFxnHyperlinkInfo TFxnEditorScriptApi::GetHyperlinkInfoFromString(const QString& aString) {
    return TFxnEditorHelper::GetHyperlinkInfoFromString(aString);
}
void TFxnEditorScriptApi::GetHyperlinkTargetExtraFromString(const QString& aString, QString& Target,
                                                            QString& Extras) {
    TFxnEditorHelper::GetHyperlinkTargetExtraFromString(aString, Target, Extras);
}
void TFxnEditorScriptApi::ImportImagesToLibrary(const TFxnApiObjectRef& anEditor) {
    ViewedEdit edit(ED);
    // The helper works on a document, so a viewer or report helper is processed too; it has no
    // editor, and the guard then does nothing.
    if (TRVDocument* doc = DOC) TFxnEditorHelper::ImportImagesToLibrary(*doc);
}
void TFxnEditorScriptApi::ReplaceAnchorsToLowercase(const TFxnApiObjectRef& anEditor) {
    ViewedEdit edit(ED);
    if (TRVDocument* doc = DOC) TFxnEditorHelper::ReplaceAnchorsToLowercase(*doc);
}
// Temporary editors have no view, so this scrolls only an editor a control shows.
void TFxnEditorScriptApi::ScrollToSelection(const TFxnApiObjectRef& anEditor) {
    if (TRVEditor* ed = ED) TFxnEditorHelper::ScrollToSelection(*ed);
}
QString TFxnEditorScriptApi::SetHyperlinkInfoToString(const TFxnHyperlinkInfo& anHyperLinkInfo) {
    return TFxnEditorHelper::SetHyperlinkInfoToString(anHyperLinkInfo);
}
// Runs outside an undo step and reports no change to the view.
void TFxnEditorScriptApi::SetupEditorProperties(const TFxnApiObjectRef& anEditor) {
    if (TRVDocument* doc = DOC) TFxnEditorHelper::SetupEditorProperties(*doc);
}

#undef ED
#undef DOC

void FxnRegisterEditorScriptApi() {
    // One object serves both the editor and the editor helper entries, as the class holds the
    // methods of both. Being static, it outlives the pointers stored here, and a repeated call
    // stores the same address again.
    static TFxnEditorScriptApi api;
    TFxnScriptApiObjects::Editor() = &api;
    TFxnScriptApiObjects::EditorHelper() = &api;
}

}  // namespace fxn
