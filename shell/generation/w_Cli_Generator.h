// The generation window: the project's builds in a list beside the selected build's settings,
// and the generation log with its progress and summary links. It binds the build settings logic
// (TFxnBuildSettingsLogic) and the build driver (TFxnGenerationDriver) to widgets; every edit is
// written at once by the logic.
//
// Choices made here:
// - One window for the program's life: FxnCreateGenerationWindow makes it once the data
//   connection exists, FxnFreeGenerationWindow frees it before the connection goes; the commands
//   reach it through FxnGenerationWindow().
// - A run is synchronous: each log line lays the log out, keeps its end in sight and processes
//   pending events, so the window paints and hears a stop. While a run goes, "Close", Esc and the
//   close button ask it to stop and the window stays.
// - The quick generation runs on the first turn of the event loop after the window shows.
// - What the log's links do outside the program (open a file, folder or address, start a
//   program, put text on the clipboard) goes through FxnGeneratorLinkSeam(), which tests
//   replace.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>
#include <QStringList>
#include <QUrl>

#include "core/Fxn.Cli.Forms.h"
#include "generators/u_Cli_BuildSettingsLogic.h"
#include "generators/u_Cli_GenerationDriver.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;

namespace fxn {

class TmodDataConnection;
class TRVEditControl;
class TRVEditor;
namespace dataset {
class TDAMemTable;
}
namespace ui {
class ActionRegistry;
class PropertyGrid;
class TreeList;
}  // namespace ui

// The three ways out of the program a log link takes.
struct TFxnGeneratorLinkSeam {
    std::function<bool(const QUrl& aUrl)> OpenUrl;
    std::function<bool(const QString& aProgram, const QStringList& anArguments)> StartProgram;
    std::function<void(const QString& aText)> CopyText;
};
TFxnGeneratorLinkSeam& FxnGeneratorLinkSeam();

// The small-image index of each log icon (TFxnLogIcon order).
int FxnLogIconImageIndex(TFxnLogIcon anIcon);

// Where Qt Assistant is: beside the configured Qt help compiler, in Qt's binaries folder, then on
// the PATH; empty when none.
QString FxnFindQtAssistant(const QString& aQtHelpCompilerPath);

class TwinGenerator : public TFxnForm {
    Q_OBJECT

public:
    explicit TwinGenerator(TmodDataConnection& aConnection, QWidget* aParent = nullptr);
    ~TwinGenerator() override;

    TFxnGenerationDriver& Driver() { return *FDriver; }
    TFxnBuildSettingsLogic& Logic() { return *FLogic; }
    TmodDataConnection& Connection() { return FConnection; }

    // One generation of the class's kind: prepared through the driver, the window shown modally
    // in log mode, run once shown; the result.
    bool RunQuickBuild(const TFxnGeneratorBase::TFxnGeneratorClass& aGeneratorClass,
                       const QString& aTemplatePath);
    bool LogMode() const;
    void SetLogMode(bool aValue);
    bool CustomizeSettings() const { return FCustomizeSettings; }
    void SetCustomizeSettings(bool aValue);

    // "Generate" (the batch run) or "Back" (to the build list).
    void btnGenerateClick();
    // The action of a clicked log link's tag.
    void rvOutputJump(const QString& aTag);

    // Serving an HTML build's output; unset: the local web server window serves it at once.
    std::function<void(const QString& aFile)> OnServe;
    // Asked before an HTML build's file opens while the web server warning is on (true serves);
    // unset: the warning dialog asks.
    std::function<bool(const QString& aFile)> OnAskServe;

    // The parts tests and the scenario reach.
    ui::TreeList* BuildList() const { return tvBuilds; }
    TRVEditControl* LogView() const { return rvOutput; }
    QTabWidget* SettingsPages() const { return pcSettings; }
    QLineEdit* OutputEdit() const { return edOutput; }
    QLabel* OutputMark() const { return lblOutputMark; }
    QPushButton* GenerateButton() const { return btnGenerate; }
    QPushButton* CloseButton() const { return btnClose; }
    QProgressBar* Progress() const { return pbGeneration; }
    ui::ActionRegistry& Commands() { return *FActions; }
    // Runs a list command by its logic name (as the toolbar and the pop-up menu do).
    void RunCommand(const QString& aName);
    // Ticks or unticks the build's check box (a click or Space on it).
    void ToggleBuild(const QString& aBuildId);

protected:
    void onShow() override;
    void closeQuery(bool& canClose) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* aWatched, QEvent* anEvent) override;

private:
    void buildGenerationPage(QWidget* aPage);
    void buildOutputPage(QWidget* aPage);
    void buildCommands();
    QWidget* buildConditionalPage();
    QWidget* buildOverridesPage();
    void updateOverrides();
    void storeOverrides();
    void customizeDateTime();
    QWidget* buildSettingsTablePage(const std::vector<TFxnSettingRow>& aRows, bool aPdf);
    void bindDriver();

    void fillBuildList();
    void updateBuildSettings();
    void updateTemplateSettings();
    void updateConditional();
    void updateVariables();
    void updateTablePages();
    void updateCustomizeLink();
    void validateOutput();
    void chooseOutputFile();
    void showTemplateMenu();
    void showPage(bool anOutput);
    void refreshLog();
    void runGuarded(const std::function<void()>& aWork);
    void openFile(const QString& aPath);
    void serve(const QString& aFile);
    void notifyError(const QString& aText);

    TmodDataConnection& FConnection;
    std::unique_ptr<TFxnBuildSettingsLogic> FLogic;
    std::unique_ptr<TFxnGenerationDriver> FDriver;
    std::unique_ptr<TRVEditor> FLogEditor;
    std::unique_ptr<dataset::TDAMemTable> FBuildTable;
    ui::ActionRegistry* FActions = nullptr;
    bool FCustomizeSettings = false;
    bool FFilling = false;
    TFxnTemplateVariableInfoArray FVariables;
    // The values stored for a choice row's entries, by variable id.
    std::map<QString, QStringList> FChoiceValues;
    // The controls of the CHM and PDF pages by meta key.
    struct SettingControl {
        const TFxnSettingRow* Row = nullptr;
        QWidget* Widget = nullptr;
    };
    std::vector<SettingControl> FSettingControls;

    QStackedWidget* pcGeneration = nullptr;
    QWidget* tabGeneration = nullptr;
    QWidget* tabOutput = nullptr;
    QSplitter* splBuilds = nullptr;
    QToolBar* tbBuilds = nullptr;
    ui::TreeList* tvBuilds = nullptr;
    QMenu* mnuBuilds = nullptr;
    QLabel* lblNoBuild = nullptr;
    QWidget* pnlOutput = nullptr;
    QLineEdit* edOutput = nullptr;
    QLabel* lblOutputMark = nullptr;
    QTimer* tmrOutput = nullptr;
    QWidget* pnlTemplate = nullptr;
    QPushButton* btnTemplate = nullptr;
    QPushButton* btnEditTemplate = nullptr;
    QPushButton* lnkCustomize = nullptr;
    QTabWidget* pcSettings = nullptr;
    QWidget* tabTemplateSettings = nullptr;
    QWidget* tabConditional = nullptr;
    QWidget* tabVariables = nullptr;
    QWidget* tabOverrides = nullptr;
    std::vector<QLineEdit*> FOverrideEdits;  // title, author, version, copyright, summary
    QPlainTextEdit* edOverrideComment = nullptr;
    QComboBox* cbOverrideTopic = nullptr;
    QComboBox* cbOverrideLanguage = nullptr;
    QComboBox* cbOverrideCharset = nullptr;
    QWidget* tabChm = nullptr;
    QWidget* tabPdf = nullptr;
    ui::PropertyGrid* grdSettings = nullptr;
    QLabel* lblSettingDescription = nullptr;
    ui::PropertyGrid* grdVariables = nullptr;
    QListWidget* lstTags = nullptr;
    QListWidget* lstStatuses = nullptr;
    QComboBox* cbPrinting = nullptr;
    QComboBox* cbCopying = nullptr;
    TRVEditControl* rvOutput = nullptr;
    QProgressBar* pbGeneration = nullptr;
    QPushButton* btnGenerate = nullptr;
    QPushButton* btnClose = nullptr;
    qint64 FLastPaint = 0;  // the log's last paint during a run
};

// The process-wide window (null before FxnCreateGenerationWindow and after
// FxnFreeGenerationWindow).
TwinGenerator* FxnGenerationWindow();
void FxnCreateGenerationWindow(TmodDataConnection& aConnection, QWidget* aParent);
void FxnFreeGenerationWindow();

}  // namespace fxn
