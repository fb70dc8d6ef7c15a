// The "Find and Replace..." window: one instance for the program's life, a tool window of the
// main window, bound to TFxnFindAndReplaceLogic (u_Cli_FindAndReplace).
#pragma once

#include <functional>
#include <memory>

#include "core/Fxn.Cli.Forms.h"
#include "shell/find/u_Cli_FindAndReplace.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTreeWidget;
class QVBoxLayout;

namespace fxn {

class TFxnFindConnectionProject;
class TFxnUI;
class TmodDataConnection;

class TwinFindAndReplace : public TFxnForm, private IFxnFindHost {
    Q_OBJECT

public:
    // The data connection is asked at every use (none while no project is open).
    TwinFindAndReplace(QWidget* aParent, std::function<TmodDataConnection*()> aConnection);
    ~TwinFindAndReplace() override;

    TFxnFindAndReplaceLogic& Logic() { return *FLogic; }
    // Shows the window (not modally) and brings it to the front.
    void ShowWindow();
    // Selects a result's topic and, in its editor, the result's text.
    void Locate(const TFxnFindResult& aResult);

    QTabWidget* pcFind = nullptr;
    QPlainTextEdit* edFindText = nullptr;
    QPlainTextEdit* edFindRegEx = nullptr;
    QTreeWidget* tvFindLibraryItems = nullptr;
    QTabWidget* pcReplace = nullptr;
    QPlainTextEdit* edReplace = nullptr;
    QTreeWidget* tvReplaceLibraryItems = nullptr;
    QCheckBox* cbMatchCase = nullptr;
    QCheckBox* cbMatchWord = nullptr;
    QCheckBox* cbSearchForward = nullptr;
    QRadioButton* rbCurrentDocument = nullptr;
    QRadioButton* rbEntireProject = nullptr;
    QPushButton* btnFindNext = nullptr;
    QPushButton* btnFindAll = nullptr;
    QPushButton* btnReplace = nullptr;
    QPushButton* btnReplaceAll = nullptr;
    QPushButton* btnClose = nullptr;
    QProgressBar* pbProgress = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void reject() override;

private:
    // IFxnFindHost
    TRVEditor* LiveEditor() override;
    void LiveEditorChanged() override;
    void LiveEditorSelected() override;
    void SaveContentToDb() override;
    void ReloadTopicContent() override;
    void ShowProgress(int aMax) override;
    void SetProgress(int aPosition) override;
    void HideProgress() override;
    void ProcessEvents() override;
    void NotifyError(const QString& aMessage) override;
    void NotifyInformation(const QString& aMessage) override;
    void ShowResults(TFxnFindResultList aResults) override;
    void UpdateActions() override;
    void CloseWindow() override;

    // The window's controls into the logic's input, before every command.
    void readInput();
    void run(void (TFxnFindAndReplaceLogic::*aCommand)());
    void fillLibraryTrees();
    void pageChanged();
    // The window's parts, in the order Tab visits them.
    void buildTexts(QVBoxLayout* aBody);
    void buildOptions(QVBoxLayout* aBody);
    void buildButtons(QVBoxLayout* aBody);

    std::unique_ptr<TFxnFindConnectionProject> FProject;
    std::unique_ptr<TFxnFindAndReplaceLogic> FLogic;
    std::unique_ptr<TFxnUI> FUI;
};

// The window of the running program (none outside a graphical run).
TwinFindAndReplace* FxnFindAndReplaceWindow();

}  // namespace fxn
