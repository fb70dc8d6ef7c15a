// The template editor "Edit template": the template selector (kind icons, "(Standard)" for the
// program's own templates) with the commands New (one per kind), "Rename template", "Delete
// template", "Duplicate" and "Open location"; for HTML-based templates the sections "General
// settings", "Variables", "Script files" (edited in the script editor's template-script mode)
// and "Hooks script"; "Save" and "Close". Standard templates are read-only. Every rule is
// TFxnTemplateEditorLogic's (templates/u_Cli_TemplateEditorLogic); its size and place are kept
// under its name "winEditTemplate".
#pragma once

#include <memory>

#include "core/Fxn.Cli.Forms.h"
#include "templates/u_Cli_TemplateEditorLogic.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QToolBar;
class QTreeWidget;

namespace fxn {

namespace codeedit {
class CodeEditor;
}

class TwinEditTemplate : public TFxnForm, public IFxnTemplateEditorPrompts {
    Q_OBJECT

public:
    // The catalogue's roots are the settings' unless given (tests).
    explicit TwinEditTemplate(QWidget* aParent = nullptr, class IFxnTemplateRoots* aRoots = nullptr);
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
    QListWidget* lbScripts = nullptr;
    QPushButton* btnNewScript = nullptr;
    QPushButton* btnEditScript = nullptr;
    QPushButton* btnDeleteScript = nullptr;
    codeedit::CodeEditor* synHooks = nullptr;
    QPushButton* btnHelpIdHook = nullptr;
    QLabel* lblReport = nullptr;
    QLabel* lblStandard = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnClose = nullptr;

protected:
    void closeQuery(bool& canClose) override;
    void onShow() override;
    void done(int result) override;

private:
    void FillTemplateList(const TFxnTemplateInfo& aSelect);
    void OnTemplateChosen(int anIndex);
    void ShowCurrent();
    void FillScripts();
    void EditScript(bool isNew);
    bool Prompt(const QString& aPrompt, QString& aValue);
    void Duplicate();
    void Rename();
    void Delete();
    void CreateOfKind(const QString& aKind);

    std::unique_ptr<class TFxnTemplates> FOwnCatalogue;
    std::unique_ptr<TFxnTemplateEditorLogic> FLogic;
    QString FInitialTemplateName, FInitialTemplateKind;
    int FShownIndex = -1;
    bool FRefreshingUI = false;
    bool FSaving = false;
};

}  // namespace fxn
