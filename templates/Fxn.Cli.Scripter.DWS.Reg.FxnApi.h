// The families of the script unit "FxnApi": one registrar per family, in registration order, and
// the seams through which the layers above templates/ give the API their objects (the editor
// facade and helper, the search index builder, the main window). Without a registered object
// the editor members give neutral results (nothing called; False, 0, empty text or nil).
#pragma once

#include <functional>
#include <memory>

#include "core/Fxn.Types.Uri.h"
#include "templates/Fxn.Cli.Scripter.DWS.Reg.Exposer.h"

class QWidget;

namespace fxn {

// The native delegate of the ForEachSelected...Do members: called with an id, true stops.
using TFxnScriptSelectedExec = std::function<bool(const QString& aSelectedId)>;

// The editor facade as the script API calls it. Documents arrive as checked handles; the
// temporary documents it makes are handed out as TFxnApiObjectResult of the temporary kinds, and
// the API only passes documents of the matching kind to the destroy members.
class IFxnScriptEditor {
public:
    virtual ~IFxnScriptEditor() = default;
    virtual void ApplyStyleToSelection(const TFxnApiObjectRef& anEditor, int aStyleId) = 0;
    virtual void Clear(const TFxnApiObjectRef& anEditor) = 0;
    virtual void ConvertParagraphBreaksToLineBreaks(const TFxnApiObjectRef& anEditor,
                                                    bool doProcessSelectionOnly) = 0;
    virtual void ConvertSelectionToSnippet(const TFxnApiObjectRef& anEditor,
                                           bool doReplaceSelection) = 0;
    virtual TFxnApiObjectResult CreateTemporaryEditor() = 0;
    virtual TFxnApiObjectResult CreateTemporaryReportHelper() = 0;
    virtual TFxnApiObjectResult CreateTemporaryViewer() = 0;
    virtual void DestroyTemporaryEditor(const TFxnApiObjectRef& anEditor) = 0;
    virtual void DestroyTemporaryReportHelper(const TFxnApiObjectRef& anEditor) = 0;
    virtual void DestroyTemporaryViewer(const TFxnApiObjectRef& anEditor) = 0;
    virtual QStringList GetAnchorList(const TFxnApiObjectRef& anEditor) = 0;
    virtual QString GetContentAsHtml(const TFxnApiObjectRef& anEditor, QString& aCssContent) = 0;
    virtual QString GetContentAsMarkdown(const TFxnApiObjectRef& anEditor) = 0;
    virtual void GetContentAsStream(const TFxnApiObjectRef& anEditor, QIODevice* aStream) = 0;
    virtual QString GetContentAsText(const TFxnApiObjectRef& anEditor) = 0;
    virtual QString GetCurrentAnchorName(const TFxnApiObjectRef& anEditor) = 0;
    virtual TFxnApiObjectResult GetCurrentItem(const TFxnApiObjectRef& anEditor) = 0;
    virtual QString GetCurrentPictureAltText(const TFxnApiObjectRef& anEditor) = 0;
    virtual int GetCurrentPictureBackColor(const TFxnApiObjectRef& anEditor) = 0;
    virtual int GetCurrentPictureHeight(const TFxnApiObjectRef& anEditor,
                                        bool doConstrainProportions) = 0;
    virtual int GetCurrentPictureMarginLeftRight(const TFxnApiObjectRef& anEditor) = 0;
    virtual int GetCurrentPictureMarginTopBottom(const TFxnApiObjectRef& anEditor) = 0;
    virtual int GetCurrentPicturePadding(const TFxnApiObjectRef& anEditor) = 0;
    virtual int GetCurrentPictureVAlign(const TFxnApiObjectRef& anEditor) = 0;
    virtual int GetCurrentPictureWidth(const TFxnApiObjectRef& anEditor,
                                       bool doConstrainProportions) = 0;
    virtual QStringList GetUsedLibraryItems(const TFxnApiObjectRef& anEditor) = 0;
    virtual void InsertAnchorBeforeCurrentItem(const TFxnApiObjectRef& anEditor,
                                               const QString& aName) = 0;
    virtual void InsertCondition(const TFxnApiObjectRef& anEditor, const QString& anOperation,
                                 const QString& aCondition) = 0;
    virtual void InsertContentFromHTML(const TFxnApiObjectRef& anEditor,
                                       const QString& aHtmlContent) = 0;
    virtual bool InsertFile(const TFxnApiObjectRef& anEditor, const QString& aFile) = 0;
    virtual bool InsertFileFromLibraryItem(const TFxnApiObjectRef& anEditor,
                                           const QString& aLibraryItem,
                                           bool doImportNewImagesToLibrary) = 0;
    virtual void InsertHyperLinkToTopicId(const TFxnApiObjectRef& anEditor, const QString& aText,
                                          const QString& aLinkedTopicId) = 0;
    virtual void InsertHyperLinkToUrl(const TFxnApiObjectRef& anEditor, const QString& aText,
                                      const QString& anUrl) = 0;
    virtual void InsertLibraryItem(const TFxnApiObjectRef& anEditor, const QString& aLibraryItem,
                                   bool OnlyReplaceContent) = 0;
    virtual bool InsertLibraryItemContent(const TFxnApiObjectRef& anEditor,
                                          const QString& aLibraryItem) = 0;
    virtual void InsertPageBreakBeforeCurrentItem(const TFxnApiObjectRef& anEditor) = 0;
    virtual bool InsertStream(const TFxnApiObjectRef& anEditor, QIODevice* aStream) = 0;
    virtual void InsertTopicContent(const TFxnApiObjectRef& anEditor, const QString& aTopicId) = 0;
    virtual bool IsEmpty(const TFxnApiObjectRef& anEditor) = 0;
    virtual void MoveCaret(const TFxnApiObjectRef& anEditor, int aDirection) = 0;
    virtual void MoveCaretTo(const TFxnApiObjectRef& anEditor, int X, int Y) = 0;
    virtual void MoveCarretToEnd(const TFxnApiObjectRef& anEditor) = 0;
    virtual void ProcessConditionalsForCurrentBuild(const TFxnApiObjectRef& anEditor) = 0;
    virtual void RemoveCurrentAnchor(const TFxnApiObjectRef& anEditor) = 0;
    virtual bool ReplaceLibraryItems(const TFxnApiObjectRef& anEditor) = 0;
    virtual void SetAsTopicContent(const TFxnApiObjectRef& anEditor, const QString& aTopicId) = 0;
    virtual bool SetContent(const TFxnApiObjectRef& anEditor, QIODevice* aContentStream) = 0;
    virtual void SetCurrentCellsAlignment(const TFxnApiObjectRef& anEditor, int anHVAlignment) = 0;
    virtual void SetCurrentPictureAltText(const TFxnApiObjectRef& anEditor,
                                          const QString& anAltText) = 0;
    virtual void SetCurrentPictureBackColor(const TFxnApiObjectRef& anEditor, int aColor) = 0;
    virtual void SetCurrentPictureHeight(const TFxnApiObjectRef& anEditor, int aNewHeight,
                                         bool doConstrainProportions) = 0;
    virtual void SetCurrentPictureMarginLeftRight(const TFxnApiObjectRef& anEditor,
                                                  int aNewMargin) = 0;
    virtual void SetCurrentPictureMarginTopBottom(const TFxnApiObjectRef& anEditor,
                                                  int aNewMargin) = 0;
    virtual void SetCurrentPicturePadding(const TFxnApiObjectRef& anEditor, int aNewSpacing) = 0;
    virtual void SetCurrentPictureVAlign(const TFxnApiObjectRef& anEditor, int aNewVAlign) = 0;
    virtual void SetCurrentPictureWidth(const TFxnApiObjectRef& anEditor, int aNewWidth,
                                        bool doConstrainProportions) = 0;
    virtual void SyntaxHighlightSelection(const TFxnApiObjectRef& anEditor,
                                          const QString& aLanguageCode) = 0;
    virtual void TogglePageBreak(const TFxnApiObjectRef& anEditor) = 0;
    virtual void UpdateLibraryItem(const TFxnApiObjectRef& anEditor, const QString& anItemId) = 0;
};

class IFxnScriptEditorHelper {
public:
    virtual ~IFxnScriptEditorHelper() = default;
    virtual void CleanContent(const TFxnApiObjectRef& anEditor) = 0;
    virtual void GetCurrentStyleTemplateInfo(const TFxnApiObjectRef& anEditor,
                                             int& aStyleTemplateId,
                                             QString& aStyleTemplateName) = 0;
    virtual QString GetHyperlinkDetailedTextFromString(const QString& aString) = 0;
    virtual TFxnHyperlinkInfo GetHyperlinkInfoFromString(const QString& aString) = 0;
    virtual void GetHyperlinkTargetExtraFromString(const QString& aString, QString& Target,
                                                   QString& Extras) = 0;
    virtual void ImportImagesToLibrary(const TFxnApiObjectRef& anEditor) = 0;
    virtual void ReplaceAnchorsToLowercase(const TFxnApiObjectRef& anEditor) = 0;
    virtual void ScrollToSelection(const TFxnApiObjectRef& anEditor) = 0;
    virtual QString SetHyperlinkInfoToString(const TFxnHyperlinkInfo& anHyperLinkInfo) = 0;
    virtual void SetupEditorProperties(const TFxnApiObjectRef& anEditor) = 0;
};

// The search index builder (the generators hold the process-wide one).
class IFxnJsSearchEngine {
public:
    virtual ~IFxnJsSearchEngine() = default;
    virtual void AddSearchData(const QString& aSearchData, const QString& aAssociatedTopicId,
                               int nMinWordLength) = 0;
    virtual void ClearSearchData() = 0;
    virtual QString GetJsData() = 0;
};

// The main window as the debug family drives it (the shell registers it).
class IFxnScriptMainWindow {
public:
    virtual ~IFxnScriptMainWindow() = default;
    virtual void SetCaption(const QString& aCaption) = 0;
    virtual void SetSize(int aWidth, int aHeight) = 0;
    // Posts the program's window message to every open window.
    virtual void BroadcastMessage(int aMessage) = 0;
};

// The objects the layers above register for the API's globals (none: neutral results). Not
// owned.
struct TFxnScriptApiObjects {
    static IFxnScriptEditor*& Editor();
    static IFxnScriptEditorHelper*& EditorHelper();
    static IFxnJsSearchEngine*& JsSearchEngine();
    static IFxnScriptMainWindow*& MainWindow();
};

// The program's main window as the debug family reaches it: its title, its size and the
// program's window messages posted to every form and frame. The shell registers its window while
// it lives (none: the members act on nothing); a destroyed window is never reached.
void FxnRegisterScriptMainWindow(QWidget* aMainWindow);

// Raises "This operation is not allowed while a build is running." while a generator runs.
void FxnApiRefuseDuringBuild();

class TDwsReg_FxnBase : public TDwsReg_ObjectExposer {
protected:
    void Register() override;
};
class TDwsReg_FxnProjects : public TDwsReg_ObjectExposer {
protected:
    void Register() override;
};
class TDwsReg_FxnTemplates : public TDwsReg_ObjectExposer {
protected:
    void Register() override;
};
class TDwsReg_FxnBuilds : public TDwsReg_ObjectExposer {
protected:
    void Register() override;
};
class TFxnScriptDebug;
class TDwsReg_FxnDebug : public TDwsReg_ObjectExposer {
public:
    TDwsReg_FxnDebug();
    ~TDwsReg_FxnDebug() override;

protected:
    void Register() override;

private:
    std::unique_ptr<TFxnScriptDebug> FSvcDebug;
};
class TDwsReg_FxnDictionaries : public TDwsReg_ObjectExposer {
protected:
    void Register() override;
};
class TDwsReg_FxnEditor : public TDwsReg_ObjectExposer {
protected:
    void Register() override;
};
class TDwsReg_FxnJsSearchEngine : public TDwsReg_ObjectExposer {
protected:
    void Register() override;
};
class TDwsReg_FxnGeneratorInfo : public TDwsReg_ObjectExposer {
protected:
    void Register() override;
};
class TDwsReg_FxnKeywords : public TDwsReg_ObjectExposer {
protected:
    void Register() override;
};
class TDwsReg_FxnLibraryItems : public TDwsReg_ObjectExposer {
protected:
    void Register() override;
};
class TDwsReg_FxnStatus : public TDwsReg_ObjectExposer {
protected:
    void Register() override;
};
class TDwsReg_FxnTags : public TDwsReg_ObjectExposer {
protected:
    void Register() override;
};
class TDwsReg_FxnTopics : public TDwsReg_ObjectExposer {
protected:
    void Register() override;
};
class TDwsReg_FxnUI : public TDwsReg_ObjectExposer {
protected:
    void Register() override;
};
class IFxnCliServiceApiUtils;
// The utilities family over the script API's utility service (not owned).
class TDwsReg_FxnUtils : public TDwsReg_ObjectExposer {
public:
    explicit TDwsReg_FxnUtils(IFxnCliServiceApiUtils& anApiUtils) : FSvcApiUtils(anApiUtils) {}

protected:
    void Register() override;

private:
    IFxnCliServiceApiUtils& FSvcApiUtils;
};

// The 37 globals of "FxnApi", in declaration order.
const QStringList& FxnApiGlobalNames();
// The native side of a global now: the data-access objects of the open connection (the
// user-interface facade and the dictionary manager among them), the objects the layers above
// registered, the generation context given; an empty binding for FxnDebug, FxnUtils and whatever
// is missing.
TFxnApiBinding FxnApiGlobalBinding(const QString& aGlobal, TFxnGeneratorInfo* aGeneratorInfo);
// Frees an object of the API families that a script dropped undestroyed; false for other classes.
bool FxnApiReleaseObject(const QString& aClassName, void* aNative);

}  // namespace fxn
