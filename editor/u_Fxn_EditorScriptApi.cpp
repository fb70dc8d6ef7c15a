// The editor family of the script API over the editor facade and the editor helper.
#include "editor/u_Fxn_EditorScriptApi.h"

#include <QBuffer>

#include "editor/u_Fxn_Editor.h"
#include "editor/u_Fxn_EditorHelper.h"
#include "richtext/view/RVReportHelper.h"

namespace fxn {

namespace {
TFxnEditor& facade() {
    return TFxnEditor::Instance();
}

TRVReportHelper* reportHelperOf(const TFxnApiObjectRef& r) {
    return r && r.Kind == TFxnApiObjects::koTemporaryReportHelper
               ? static_cast<TRVReportHelper*>(r.Native)
               : nullptr;
}
}  // namespace

TRVEditor* TFxnEditorScriptApi::EditorOf(const TFxnApiObjectRef& anEditor) {
    return anEditor && anEditor.Kind == TFxnApiObjects::koTemporaryEditor
               ? static_cast<TRVEditor*>(anEditor.Native)
               : nullptr;
}

TRVDocument* TFxnEditorScriptApi::DocumentOf(const TFxnApiObjectRef& anEditor) {
    if (!anEditor) return nullptr;
    switch (anEditor.Kind) {
        case TFxnApiObjects::koTemporaryEditor:
            return &static_cast<TRVEditor*>(anEditor.Native)->Document();
        case TFxnApiObjects::koTemporaryViewer:
            return static_cast<TRVDocument*>(anEditor.Native);
        case TFxnApiObjects::koTemporaryReportHelper:
            return &static_cast<TRVReportHelper*>(anEditor.Native)->RichView();
        default:
            return nullptr;
    }
}

#define ED EditorOf(anEditor)
#define DOC DocumentOf(anEditor)

void TFxnEditorScriptApi::ApplyStyleToSelection(const TFxnApiObjectRef& anEditor, int aStyleId) {
    facade().ApplyStyleToSelection(ED, aStyleId);
}
void TFxnEditorScriptApi::Clear(const TFxnApiObjectRef& anEditor) {
    facade().Clear(ED);
}
void TFxnEditorScriptApi::ConvertParagraphBreaksToLineBreaks(const TFxnApiObjectRef& anEditor,
                                                             bool doProcessSelectionOnly) {
    facade().ConvertParagraphBreaksToLineBreaks(ED, doProcessSelectionOnly);
}
void TFxnEditorScriptApi::ConvertSelectionToSnippet(const TFxnApiObjectRef& anEditor,
                                                    bool doReplaceSelection) {
    facade().ConvertSelectionToSnippet(ED, doReplaceSelection);
}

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
void TFxnEditorScriptApi::DestroyTemporaryEditor(const TFxnApiObjectRef& anEditor) {
    if (TRVEditor* ed = ED) facade().DestroyTemporaryEditor(ed);
}
void TFxnEditorScriptApi::DestroyTemporaryReportHelper(const TFxnApiObjectRef& anEditor) {
    if (TRVReportHelper* rh = reportHelperOf(anEditor)) facade().DestroyTemporaryReportHelper(rh);
}
void TFxnEditorScriptApi::DestroyTemporaryViewer(const TFxnApiObjectRef& anEditor) {
    if (anEditor && anEditor.Kind == TFxnApiObjects::koTemporaryViewer)
        facade().DestroyTemporaryViewer(static_cast<TRVDocument*>(anEditor.Native));
}

QStringList TFxnEditorScriptApi::GetAnchorList(const TFxnApiObjectRef& anEditor) {
    return facade().GetAnchorList(DOC);
}
QString TFxnEditorScriptApi::GetContentAsHtml(const TFxnApiObjectRef& anEditor,
                                              QString& aCssContent) {
    return facade().GetContentAsHtml(DOC, aCssContent);
}
QString TFxnEditorScriptApi::GetContentAsMarkdown(const TFxnApiObjectRef& anEditor) {
    return facade().GetContentAsMarkdown(DOC);
}
void TFxnEditorScriptApi::GetContentAsStream(const TFxnApiObjectRef& anEditor, QIODevice* aStream) {
    if (!aStream) return;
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
QString TFxnEditorScriptApi::GetCurrentAnchorName(const TFxnApiObjectRef& anEditor) {
    return facade().GetCurrentAnchorName(ED);
}
TFxnApiObjectResult TFxnEditorScriptApi::GetCurrentItem(const TFxnApiObjectRef& anEditor) {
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
int TFxnEditorScriptApi::GetCurrentPictureVAlign(const TFxnApiObjectRef& anEditor) {
    return int(facade().GetCurrentPictureVAlign(ED));
}
int TFxnEditorScriptApi::GetCurrentPictureWidth(const TFxnApiObjectRef& anEditor,
                                                bool doConstrainProportions) {
    return facade().GetCurrentPictureWidth(ED, doConstrainProportions);
}
QStringList TFxnEditorScriptApi::GetUsedLibraryItems(const TFxnApiObjectRef& anEditor) {
    return facade().GetUsedLibraryItems(DOC);
}

void TFxnEditorScriptApi::InsertAnchorBeforeCurrentItem(const TFxnApiObjectRef& anEditor,
                                                        const QString& aName) {
    facade().InsertAnchorBeforeCurrentItem(ED, aName);
}
void TFxnEditorScriptApi::InsertCondition(const TFxnApiObjectRef& anEditor,
                                          const QString& anOperation, const QString& aCondition) {
    facade().InsertCondition(ED, anOperation, aCondition);
}
void TFxnEditorScriptApi::InsertContentFromHTML(const TFxnApiObjectRef& anEditor,
                                                const QString& aHtmlContent) {
    facade().InsertContentFromHTML(ED, aHtmlContent);
}
bool TFxnEditorScriptApi::InsertFile(const TFxnApiObjectRef& anEditor, const QString& aFile) {
    return facade().InsertFile(ED, aFile);
}
bool TFxnEditorScriptApi::InsertFileFromLibraryItem(const TFxnApiObjectRef& anEditor,
                                                    const QString& aLibraryItem,
                                                    bool doImportNewImagesToLibrary) {
    return facade().InsertFileFromLibraryItem(ED, aLibraryItem, doImportNewImagesToLibrary);
}
void TFxnEditorScriptApi::InsertHyperLinkToTopicId(const TFxnApiObjectRef& anEditor,
                                                   const QString& aText,
                                                   const QString& aLinkedTopicId) {
    facade().InsertHyperLinkToTopicId(ED, aText, aLinkedTopicId);
}
void TFxnEditorScriptApi::InsertHyperLinkToUrl(const TFxnApiObjectRef& anEditor,
                                               const QString& aText, const QString& anUrl) {
    facade().InsertHyperLinkToUrl(ED, aText, anUrl);
}
void TFxnEditorScriptApi::InsertLibraryItem(const TFxnApiObjectRef& anEditor,
                                            const QString& aLibraryItem, bool OnlyReplaceContent) {
    facade().InsertLibraryItem(ED, aLibraryItem, OnlyReplaceContent);
}
bool TFxnEditorScriptApi::InsertLibraryItemContent(const TFxnApiObjectRef& anEditor,
                                                   const QString& aLibraryItem) {
    return facade().InsertLibraryItemContent(ED, aLibraryItem);
}
void TFxnEditorScriptApi::InsertPageBreakBeforeCurrentItem(const TFxnApiObjectRef& anEditor) {
    facade().InsertPageBreakBeforeCurrentItem(ED);
}
bool TFxnEditorScriptApi::InsertStream(const TFxnApiObjectRef& anEditor, QIODevice* aStream) {
    return facade().InsertStream(ED, aStream);
}
void TFxnEditorScriptApi::InsertTopicContent(const TFxnApiObjectRef& anEditor,
                                             const QString& aTopicId) {
    facade().InsertTopicContent(ED, aTopicId);
}
bool TFxnEditorScriptApi::IsEmpty(const TFxnApiObjectRef& anEditor) {
    return facade().IsEmpty(DOC);
}
void TFxnEditorScriptApi::MoveCaret(const TFxnApiObjectRef& anEditor, int aDirection) {
    if (aDirection < int(rvcmUp) || aDirection > int(rvcmNextParaBeginning)) return;
    facade().MoveCaret(ED, TRVCaretMove(aDirection));
}
void TFxnEditorScriptApi::MoveCaretTo(const TFxnApiObjectRef& anEditor, int X, int Y) {
    facade().MoveCaretTo(ED, X, Y);
}
void TFxnEditorScriptApi::MoveCarretToEnd(const TFxnApiObjectRef& anEditor) {
    facade().MoveCarretToEnd(ED);
}
void TFxnEditorScriptApi::ProcessConditionalsForCurrentBuild(const TFxnApiObjectRef& anEditor) {
    facade().ProcessConditionalsForCurrentBuild(ED);
}
void TFxnEditorScriptApi::RemoveCurrentAnchor(const TFxnApiObjectRef& anEditor) {
    facade().RemoveCurrentAnchor(ED);
}
bool TFxnEditorScriptApi::ReplaceLibraryItems(const TFxnApiObjectRef& anEditor) {
    return facade().ReplaceLibraryItems(ED);
}
void TFxnEditorScriptApi::SetAsTopicContent(const TFxnApiObjectRef& anEditor,
                                            const QString& aTopicId) {
    facade().SetAsTopicContent(ED, aTopicId);
}
bool TFxnEditorScriptApi::SetContent(const TFxnApiObjectRef& anEditor, QIODevice* aContentStream) {
    return facade().SetContent(ED, aContentStream);
}
void TFxnEditorScriptApi::SetCurrentCellsAlignment(const TFxnApiObjectRef& anEditor,
                                                   int anHVAlignment) {
    facade().SetCurrentCellsAlignment(ED, anHVAlignment);
}
void TFxnEditorScriptApi::SetCurrentPictureAltText(const TFxnApiObjectRef& anEditor,
                                                   const QString& anAltText) {
    facade().SetCurrentPictureAltText(ED, anAltText);
}
void TFxnEditorScriptApi::SetCurrentPictureBackColor(const TFxnApiObjectRef& anEditor, int aColor) {
    facade().SetCurrentPictureBackColor(ED, aColor);
}
void TFxnEditorScriptApi::SetCurrentPictureHeight(const TFxnApiObjectRef& anEditor, int aNewHeight,
                                                  bool doConstrainProportions) {
    facade().SetCurrentPictureHeight(ED, aNewHeight, doConstrainProportions);
}
void TFxnEditorScriptApi::SetCurrentPictureMarginLeftRight(const TFxnApiObjectRef& anEditor,
                                                           int aNewMargin) {
    facade().SetCurrentPictureMarginLeftRight(ED, aNewMargin);
}
void TFxnEditorScriptApi::SetCurrentPictureMarginTopBottom(const TFxnApiObjectRef& anEditor,
                                                           int aNewMargin) {
    facade().SetCurrentPictureMarginTopBottom(ED, aNewMargin);
}
void TFxnEditorScriptApi::SetCurrentPicturePadding(const TFxnApiObjectRef& anEditor,
                                                   int aNewSpacing) {
    facade().SetCurrentPicturePadding(ED, aNewSpacing);
}
void TFxnEditorScriptApi::SetCurrentPictureVAlign(const TFxnApiObjectRef& anEditor,
                                                  int aNewVAlign) {
    // Only the alignments the document knows.
    if (aNewVAlign < int(rvvaBaseline) || aNewVAlign > int(rvvaRight)) return;
    facade().SetCurrentPictureVAlign(ED, TRVVAlign(aNewVAlign));
}
void TFxnEditorScriptApi::SetCurrentPictureWidth(const TFxnApiObjectRef& anEditor, int aNewWidth,
                                                 bool doConstrainProportions) {
    facade().SetCurrentPictureWidth(ED, aNewWidth, doConstrainProportions);
}
void TFxnEditorScriptApi::SyntaxHighlightSelection(const TFxnApiObjectRef& anEditor,
                                                   const QString& aLanguageCode) {
    facade().SyntaxHighlightSelection(ED, aLanguageCode);
}
void TFxnEditorScriptApi::TogglePageBreak(const TFxnApiObjectRef& anEditor) {
    facade().TogglePageBreak(ED);
}
void TFxnEditorScriptApi::UpdateLibraryItem(const TFxnApiObjectRef& anEditor,
                                            const QString& anItemId) {
    facade().UpdateLibraryItem(ED, anItemId);
}

// The helper's members.

void TFxnEditorScriptApi::CleanContent(const TFxnApiObjectRef& anEditor) {
    if (TRVEditor* editor = ED) TFxnEditorHelper::CleanContent(*editor);
}
void TFxnEditorScriptApi::GetCurrentStyleTemplateInfo(const TFxnApiObjectRef& anEditor,
                                                      int& aStyleTemplateId,
                                                      QString& aStyleTemplateName) {
    aStyleTemplateId = -1;
    aStyleTemplateName.clear();
    if (TRVEditor* ed = ED)
        TFxnEditorHelper::GetCurrentStyleTemplateInfo(*ed, aStyleTemplateId, aStyleTemplateName);
}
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
    if (TRVDocument* doc = DOC) TFxnEditorHelper::ImportImagesToLibrary(*doc);
}
void TFxnEditorScriptApi::ReplaceAnchorsToLowercase(const TFxnApiObjectRef& anEditor) {
    if (TRVDocument* doc = DOC) TFxnEditorHelper::ReplaceAnchorsToLowercase(*doc);
}
// Temporary editors have no view, so this scrolls only an editor a control shows.
void TFxnEditorScriptApi::ScrollToSelection(const TFxnApiObjectRef& anEditor) {
    if (TRVEditor* ed = ED) TFxnEditorHelper::ScrollToSelection(*ed);
}
QString TFxnEditorScriptApi::SetHyperlinkInfoToString(const TFxnHyperlinkInfo& anHyperLinkInfo) {
    return TFxnEditorHelper::SetHyperlinkInfoToString(anHyperLinkInfo);
}
void TFxnEditorScriptApi::SetupEditorProperties(const TFxnApiObjectRef& anEditor) {
    if (TRVDocument* doc = DOC) TFxnEditorHelper::SetupEditorProperties(*doc);
}

#undef ED
#undef DOC

void FxnRegisterEditorScriptApi() {
    static TFxnEditorScriptApi api;
    TFxnScriptApiObjects::Editor() = &api;
    TFxnScriptApiObjects::EditorHelper() = &api;
}

}  // namespace fxn
