// The template editor "Edit template": the template selector (kind icons, "(Standard)" for the
// program's own templates) with the commands New (one per kind), "Rename template", "Delete
// template", "Duplicate" and "Open location"; for HTML-based templates the sections "General
// settings", "Variables", "Script files" (edited in the script editor's template-script mode)
// and "Hooks script", with "Assets" (a tree edited in place and by drag and drop, its files
// edited by outside applications) and "HTML tags"; for report templates "Page settings", "Cover
// page", "Headers / Footers", "Table of contents" and "Topic titles" (level previews opening the
// text layout dialog); "Save" and "Close". Standard templates are read-only. Every rule is
// TFxnTemplateEditorLogic's (templates/u_Cli_TemplateEditorLogic); its size and place are kept
// under its name "winEditTemplate".
#pragma once

#include <memory>
#include <vector>

#include "core/Fxn.Cli.Forms.h"
#include "templates/u_Cli_TemplateDialogsLogic.h"
#include "templates/u_Cli_TemplateEditorLogic.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QAction;
class QPushButton;
class QStackedWidget;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class QCheckBox;
class QDoubleSpinBox;
class QGroupBox;
class QRadioButton;

namespace fxn {

namespace codeedit {
class CodeEditor;
}

struct TFxnAssetNode;
class TFxnTemplateAssetsLogic;
class TRVDocument;
class TRVEditControl;
class TRVEditor;
class TRVStyle;

class TwinEditTemplate : public TFxnForm, public IFxnTemplateEditorPrompts {
    Q_OBJECT

public:
    // The catalogue's roots are the settings' unless given (tests).
    explicit TwinEditTemplate(QWidget* aParent = nullptr,
                              class IFxnTemplateRoots* aRoots = nullptr);
    ~TwinEditTemplate() override;

    // Shows the window modally on that template (name and kind compared exactly), else on the
    // first one.
    int EditTemplates(const QString& anInitialTemplateName, const QString& anInitialTemplateKind);

    TFxnTemplateEditorLogic& Logic() { return *FLogic; }

    // Answers in place of the user (tests): questions, confirmations and the name prompts.
    std::function<TFxnTemplateAnswer(const QString&)> OnAsk;
    std::function<bool(const QString& aPrompt, QString& aValue)> OnPrompt;

    // IFxnTemplateEditorPrompts
    TFxnTemplateAnswer AskYesNoCancel(const QString& aQuestion) override;
    bool Confirm(const QString& aQuestion) override;
    void ShowError(const QString& aMessage) override;
    void ShowInfo(const QString& aMessage) override;
    void ShowWarning(const QString& aMessage) override;

    QComboBox* cbTemplates = nullptr;
    QToolBar* barTemplates = nullptr;
    QAction* actnNew = nullptr;
    QAction* actnRename = nullptr;
    QAction* actnDelete = nullptr;
    QAction* actnDuplicate = nullptr;
    QAction* actnOpenLocation = nullptr;
    QListWidget* lbSections = nullptr;
    QStackedWidget* pages = nullptr;
    QLineEdit* edFileExtension = nullptr;
    QComboBox* cbInherits = nullptr;
    QLineEdit* edLinkTopics = nullptr;
    QLineEdit* edLinkAnchors = nullptr;
    QTreeWidget* tvVariables = nullptr;
    QPushButton* btnNewVariable = nullptr;
    QPushButton* btnEditVariable = nullptr;
    QPushButton* btnDeleteVariable = nullptr;
    QListWidget* lbScripts = nullptr;
    QPushButton* btnNewScript = nullptr;
    QPushButton* btnEditScript = nullptr;
    QPushButton* btnDeleteScript = nullptr;
    codeedit::CodeEditor* synHooks = nullptr;
    QPushButton* btnEditHook = nullptr;
    QAction* actnHelpIdHook = nullptr;
    QLabel* lblReport = nullptr;
    QLabel* lblStandard = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnClose = nullptr;

    // ---- Assets, HTML tags, script rename, the report pages ----
    TFxnTemplateAssetsLogic& Assets() { return *FAssets; }
    // Stand-ins of the tests: the file "Import" takes, the name "Duplicate" asks (name, kind; an
    // empty name cancels), and the outside edit of a working copy (true: "Finish Editing").
    std::function<QString()> OnChooseImportFile;
    std::function<bool(QString& aName, QString& aKind)> OnDuplicate;
    std::function<bool(const QString& aWorkingCopy, bool aChoose)> OnEditExternal;
    // The rich-text editor of cover, header and footer contents ("Edit..."): true after OK. The
    // "Edit..." buttons stay disabled until one is set.
    std::function<bool(QByteArray& aContent)> OnEditStream;
    // A level of the two previews edited as a click on it does (tests answer the dialog).
    std::function<bool(TFxnReportTemplateFontInfo& aLevel, TTextLayoutMode aMode)> OnEditLevel;
    void EditLevel(TTextLayoutMode aMode, int aLevel);
    // Shows the section of that caption ("Assets", "Topic titles", ...); false when not listed.
    bool ShowSection(const QString& aCaption);
    void RebuildLevelPreviews();
    // The asset node of a tree item and the item of a node.
    TFxnAssetNode* AssetNode(QTreeWidgetItem* anItem) const;
    QTreeWidgetItem* AssetItem(const TFxnAssetNode* aNode) const;
    void ImportAsset();
    void EditAsset(bool aChoose);
    void FillAssets(const TFxnAssetNode* aSelect = nullptr);

    QTreeWidget* tvAssets = nullptr;
    QPushButton *btnImportAsset = nullptr, *btnNewAssetFile = nullptr, *btnNewAssetFolder = nullptr,
                *btnRenameAsset = nullptr, *btnDeleteAsset = nullptr, *btnEditAsset = nullptr,
                *btnEditAssetWith = nullptr;
    QTreeWidget* tvHtmlTags = nullptr;
    QPushButton *btnNewHtmlTag = nullptr, *btnEditHtmlTag = nullptr, *btnDeleteHtmlTag = nullptr;
    QAction* actnNewMovieTag = nullptr;
    QPushButton* btnRenameScript = nullptr;
    QComboBox* cbPaperSize = nullptr;
    QDoubleSpinBox *edCustomWidth = nullptr, *edCustomHeight = nullptr;
    QGroupBox* grpCustom = nullptr;
    QRadioButton *rbPortrait = nullptr, *rbLandscape = nullptr;
    QDoubleSpinBox *edMarginTop = nullptr, *edMarginBottom = nullptr, *edMarginLeft = nullptr,
                   *edMarginRight = nullptr, *edHeaderFromTop = nullptr,
                   *edFooterFromBottom = nullptr;
    QPushButton* btnEditCover = nullptr;
    QPushButton* btnClearCover = nullptr;
    // Headers then footers: default, first page, even pages.
    QPushButton* btnEditHeaderFooter[2][3] = {};
    QPushButton* btnClearHeaderFooter[2][3] = {};
    QCheckBox* chkSpecific[2][2] = {};  // [headers/footers][first page/even pages]
    TRVEditControl* rvTocLevels = nullptr;
    TRVEditControl* rvTitleLevels = nullptr;

protected:
    void resizeEvent(QResizeEvent* anEvent) override;
    void closeQuery(bool& canClose) override;
    void onShow() override;
    void done(int result) override;

private:
    void FillTemplateList(const TFxnTemplateInfo& aSelect);
    void OnTemplateChosen(int anIndex);
    void ShowCurrent();
    void FillScripts();
    void FillVariables();
    void EditScript(bool isNew);
    bool Prompt(const QString& aPrompt, QString& aValue);
    void Duplicate();
    void Rename();
    void Delete();
    void CreateOfKind(const QString& aKind);

    // ---- Assets, HTML tags, script rename, the report pages ----
    QWidget* BuildAssetsPage();
    QWidget* BuildHtmlTagsPage();
    QWidget* BuildReportPage(int aSection);
    void BuildReportPages();
    void DetachLevelPreviews();
    void FillSections(bool aReport, bool aHtmlOnly);
    void FillHtmlTags();
    void ShowReport();
    void EnableExtraControls(bool aStandard);
    void OnAssetRenamed(QTreeWidgetItem* anItem);
    void DropAssets(const std::vector<TFxnAssetNode*>& aNodes, QTreeWidgetItem* aTarget);
    void EditHtmlTag(bool isNew);
    void EditContent(QByteArray& aContent);

    std::unique_ptr<TFxnTemplateAssetsLogic> FAssets;
    QWidget *FGeneralPage = nullptr, *FVariablesPage = nullptr, *FScriptsPage = nullptr,
            *FAssetsPage = nullptr, *FHtmlTagsPage = nullptr, *FHooksPage = nullptr;
    QWidget* FReportPages[5] = {};
    std::unique_ptr<TRVStyle> FLevelStyles[2];
    std::unique_ptr<TRVDocument> FLevelDocs[2];
    std::unique_ptr<TRVEditor> FLevelEditors[2];
    bool FFillingAssets = false;

    std::unique_ptr<class TFxnTemplates> FOwnCatalogue;
    std::unique_ptr<TFxnTemplateEditorLogic> FLogic;
    QString FInitialTemplateName, FInitialTemplateKind;
    int FShownIndex = -1;
    bool FRefreshingUI = false;
    bool FSaving = false;
};

}  // namespace fxn
