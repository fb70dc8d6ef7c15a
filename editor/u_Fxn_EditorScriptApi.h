// The editor family of the script API over the editor facade and the editor helper. Temporary
// editors, viewers and report helpers go out under their temporary kinds; a member that edits
// takes only an editor, one that reads takes any of the three; any other handle gets the
// facade's neutral result.
#pragma once

#include "templates/Fxn.Cli.Scripter.DWS.Reg.FxnApi.h"

namespace fxn {

// Gives scripts one object through which rich-text content can be created, read, edited and
// released by handle, with no document pointer in the script-facing members. Nearly every member
// takes the handle as its first argument, and the two static lookups at the end of the class turn
// such a handle into the editor or document behind it. The class declares no data members, so the
// target of a call comes in with its arguments. A temporary object starts with one of the Create
// members, is passed to the reading or editing members, and ends with the Destroy member of the
// same kind. The family must be registered with the script API by the free function at the end.
class TRVDocument;
// A forward declaration is enough because this header only names pointers to the type. Code that
// dereferences the result of EditorOf or DocumentOf must include the full definition itself.
class TRVEditor;

// Both interfaces are implemented by the same class, so an instance can serve either one. Each
// interface member here is marked override, so changing a signature in this class alone stops the
// build; the interface has to change with it.
class TFxnEditorScriptApi : public IFxnScriptEditor, public IFxnScriptEditorHelper {
public:
    // IFxnScriptEditor
    void ApplyStyleToSelection(const TFxnApiObjectRef& anEditor, int aStyleId) override;
    void Clear(const TFxnApiObjectRef& anEditor) override;
    void ConvertParagraphBreaksToLineBreaks(const TFxnApiObjectRef& anEditor,
                                            bool doProcessSelectionOnly) override;
    void ConvertSelectionToSnippet(const TFxnApiObjectRef& anEditor,
                                   bool doReplaceSelection) override;
    // The three Create members return a TFxnApiObjectResult, while the members that use the object
    // take a TFxnApiObjectRef. The script keeps the handle and hands it back to the matching
    // Destroy member when the work is done.
    TFxnApiObjectResult CreateTemporaryEditor() override;
    TFxnApiObjectResult CreateTemporaryReportHelper() override;
    TFxnApiObjectResult CreateTemporaryViewer() override;
    // All handles share one C++ type and the parameter is called anEditor in all three Destroy
    // members, so the compiler accepts a viewer's handle here. The kind can only be told apart at
    // run time.
    void DestroyTemporaryEditor(const TFxnApiObjectRef& anEditor) override;
    void DestroyTemporaryReportHelper(const TFxnApiObjectRef& anEditor) override;
    void DestroyTemporaryViewer(const TFxnApiObjectRef& anEditor) override;
    QStringList GetAnchorList(const TFxnApiObjectRef& anEditor) override;
    // Yields two results: the HTML is returned and the style sheet goes out through aCssContent,
    // so the caller must pass a variable even when it only wants the HTML.
    QString GetContentAsHtml(const TFxnApiObjectRef& anEditor, QString& aCssContent) override;
    QString GetContentAsMarkdown(const TFxnApiObjectRef& anEditor) override;
    // The content goes to a device the caller supplies. Nothing is returned, so the signature
    // gives the caller no sign of how much was written.
    void GetContentAsStream(const TFxnApiObjectRef& anEditor, QIODevice* aStream) override;
    QString GetContentAsText(const TFxnApiObjectRef& anEditor) override;
    QString GetCurrentAnchorName(const TFxnApiObjectRef& anEditor) override;
    // Returns an object result rather than text or a number, unlike the getters around it that
    // describe the current position.
    TFxnApiObjectResult GetCurrentItem(const TFxnApiObjectRef& anEditor) override;
    QString GetCurrentPictureAltText(const TFxnApiObjectRef& anEditor) override;
    // The colour is a plain int here and in SetCurrentPictureBackColor, so a value read from one
    // picture can be passed on to another unconverted. An int has no separate slot for an error: a
    // refused handle also yields a number, the facade's neutral one.
    int GetCurrentPictureBackColor(const TFxnApiObjectRef& anEditor) override;
    int GetCurrentPictureHeight(const TFxnApiObjectRef& anEditor,
                                bool doConstrainProportions) override;
    int GetCurrentPictureMarginLeftRight(const TFxnApiObjectRef& anEditor) override;
    int GetCurrentPictureMarginTopBottom(const TFxnApiObjectRef& anEditor) override;
    int GetCurrentPicturePadding(const TFxnApiObjectRef& anEditor) override;
    int GetCurrentPictureVAlign(const TFxnApiObjectRef& anEditor) override;
    int GetCurrentPictureWidth(const TFxnApiObjectRef& anEditor,
                               bool doConstrainProportions) override;
    QStringList GetUsedLibraryItems(const TFxnApiObjectRef& anEditor) override;
    void InsertAnchorBeforeCurrentItem(const TFxnApiObjectRef& anEditor,
                                       const QString& aName) override;
    void InsertCondition(const TFxnApiObjectRef& anEditor, const QString& anOperation,
                         const QString& aCondition) override;
    void InsertContentFromHTML(const TFxnApiObjectRef& anEditor,
                               const QString& aHtmlContent) override;
    // The result is the script's only direct sign of the outcome. Insert members declared void,
    // such as InsertContentFromHTML, give none, so a script that must know has to read the content
    // back.
    bool InsertFile(const TFxnApiObjectRef& anEditor, const QString& aFile) override;
    bool InsertFileFromLibraryItem(const TFxnApiObjectRef& anEditor, const QString& aLibraryItem,
                                   bool doImportNewImagesToLibrary) override;
    void InsertHyperLinkToTopicId(const TFxnApiObjectRef& anEditor, const QString& aText,
                                  const QString& aLinkedTopicId) override;
    void InsertHyperLinkToUrl(const TFxnApiObjectRef& anEditor, const QString& aText,
                              const QString& anUrl) override;
    void InsertLibraryItem(const TFxnApiObjectRef& anEditor, const QString& aLibraryItem,
                           bool OnlyReplaceContent) override;
    bool InsertLibraryItemContent(const TFxnApiObjectRef& anEditor,
                                  const QString& aLibraryItem) override;
    void InsertPageBreakBeforeCurrentItem(const TFxnApiObjectRef& anEditor) override;
    // Takes an open device rather than a path. The pointer is raw and the signature passes no
    // ownership, so the caller should keep the device alive for the whole call.
    bool InsertStream(const TFxnApiObjectRef& anEditor, QIODevice* aStream) override;
    void InsertTopicContent(const TFxnApiObjectRef& anEditor, const QString& aTopicId) override;
    // A bool leaves no room for a third answer: a handle that is not accepted also reads as true
    // or false. A script that depends on the answer should make sure of its handle first.
    bool IsEmpty(const TFxnApiObjectRef& anEditor) override;
    void MoveCaret(const TFxnApiObjectRef& anEditor, int aDirection) override;
    void MoveCaretTo(const TFxnApiObjectRef& anEditor, int X, int Y) override;
    // The spelling of this name is the interface's. Since override ties the two together, it can't
    // be changed here alone, and scripts that call it by name would be affected as well.
    void MoveCarretToEnd(const TFxnApiObjectRef& anEditor) override;
    void ProcessConditionalsForCurrentBuild(const TFxnApiObjectRef& anEditor) override;
    void RemoveCurrentAnchor(const TFxnApiObjectRef& anEditor) override;
    bool ReplaceLibraryItems(const TFxnApiObjectRef& anEditor) override;
    void SetAsTopicContent(const TFxnApiObjectRef& anEditor, const QString& aTopicId) override;
    bool SetContent(const TFxnApiObjectRef& anEditor, QIODevice* aContentStream) override;
    void SetCurrentCellsAlignment(const TFxnApiObjectRef& anEditor, int anHVAlignment) override;
    void SetCurrentPictureAltText(const TFxnApiObjectRef& anEditor,
                                  const QString& anAltText) override;
    void SetCurrentPictureBackColor(const TFxnApiObjectRef& anEditor, int aColor) override;
    void SetCurrentPictureHeight(const TFxnApiObjectRef& anEditor, int aNewHeight,
                                 bool doConstrainProportions) override;
    void SetCurrentPictureMarginLeftRight(const TFxnApiObjectRef& anEditor,
                                          int aNewMargin) override;
    void SetCurrentPictureMarginTopBottom(const TFxnApiObjectRef& anEditor,
                                          int aNewMargin) override;
    void SetCurrentPicturePadding(const TFxnApiObjectRef& anEditor, int aNewSpacing) override;
    void SetCurrentPictureVAlign(const TFxnApiObjectRef& anEditor, int aNewVAlign) override;
    void SetCurrentPictureWidth(const TFxnApiObjectRef& anEditor, int aNewWidth,
                                bool doConstrainProportions) override;
    void SyntaxHighlightSelection(const TFxnApiObjectRef& anEditor,
                                  const QString& aLanguageCode) override;
    void TogglePageBreak(const TFxnApiObjectRef& anEditor) override;
    void UpdateLibraryItem(const TFxnApiObjectRef& anEditor, const QString& anItemId) override;

    // IFxnScriptEditorHelper
    void CleanContent(const TFxnApiObjectRef& anEditor) override;
    // Returns the id and the name together through two reference parameters, so both describe the
    // same moment and the caller needs no second call between which the caret could move.
    void GetCurrentStyleTemplateInfo(const TFxnApiObjectRef& anEditor, int& aStyleTemplateId,
                                     QString& aStyleTemplateName) override;
    // This member and the three other hyperlink string members take no editor handle. They work on
    // the link's information string alone, so they need no open document.
    QString GetHyperlinkDetailedTextFromString(const QString& aString) override;
    TFxnHyperlinkInfo GetHyperlinkInfoFromString(const QString& aString) override;
    void GetHyperlinkTargetExtraFromString(const QString& aString, QString& Target,
                                           QString& Extras) override;
    void ImportImagesToLibrary(const TFxnApiObjectRef& anEditor) override;
    void ReplaceAnchorsToLowercase(const TFxnApiObjectRef& anEditor) override;
    void ScrollToSelection(const TFxnApiObjectRef& anEditor) override;
    // The counterpart of GetHyperlinkInfoFromString: one packs kind and parameters into a string,
    // the other unpacks them. The hyperlink dialog makes the same round trip through the
    // TFxnEditorHelper functions of these names, so a change of format has to cover both
    // directions.
    QString SetHyperlinkInfoToString(const TFxnHyperlinkInfo& anHyperLinkInfo) override;
    void SetupEditorProperties(const TFxnApiObjectRef& anEditor) override;

    // The editor behind a handle: a temporary editor's, or that of a control of the window
    // bound to a rich-text editor (the topic editor's); none for anything else. Edits of an
    // editor a control shows are one undo step each and reach the control's view.
    static TRVEditor* EditorOf(const TFxnApiObjectRef& anEditor);
    // The document behind a handle (temporary editors, viewers, report helpers and editing
    // controls), or none.
    static TRVDocument* DocumentOf(const TFxnApiObjectRef& anEditor);
};

// Registers the process-wide editor family with the script API.
void FxnRegisterEditorScriptApi();

}  // namespace fxn
