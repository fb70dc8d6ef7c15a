// The script editor "Script authoring and execution": the code editor `synEditor` above the
// message list `lbDebug` (a splitter between them), the bar (the script name field, "New script",
// "Load script" with its drop-down of scripts, "Save script", "Build script" (Shift+F9), "Run
// script" (F9), "Find / Replace", "Help") and "Save" and "Close" below. Every rule is
// TFxnScriptEditorLogic's (templates/u_Cli_ScriptEditorLogic); the window has a script host of
// its own with an empty generation context. Opened modeless from the Tools tab (a top-level
// window with its own taskbar entry), modal to load and run one script (ShowAndRunScript), or
// modal on one script of a template (EditTemplateScript). Its size and place are kept under
// its name "winScriptEditor".
#pragma once

#include <deque>
#include <memory>

#include <QAbstractListModel>

#include "core/Fxn.Cli.Forms.h"
#include "templates/u_Cli_ScriptEditorLogic.h"

class QAction;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QPushButton;
class QSplitter;
class QToolBar;
class QToolButton;

namespace fxn {

namespace codeedit {
class CodeEditor;
}
class IFxnCliServiceScripter;
class TFxnGeneratorInfo;

// The message list's lines: appending costs constant time; past kMaxLines the oldest go and a
// first line counts them.
class TFxnScriptLinesModel : public QAbstractListModel {
public:
    static constexpr int kMaxLines = 100000;
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void Append(const QString& aLine);
    void Clear();
    qint64 Dropped() const { return FDropped; }
    // Every line as shown, the count line first when lines were dropped.
    QStringList Lines() const;

private:
    std::deque<QString> FLines;
    qint64 FDropped = 0;
};

class TwinScriptEditor : public TFxnForm, public IFxnScriptEditorView {
    Q_OBJECT

public:
    explicit TwinScriptEditor(QWidget* aParent = nullptr);
    ~TwinScriptEditor() override;

    // Loads the file when shown and runs it, modal; closes by itself after a successful run
    // when the setting "AutoClose" is on.
    int ShowAndRunScript(const QString& aScriptPath);
    // Template-script mode, modal; on OK the name field's value and the text come back.
    int EditTemplateScript(QString& aScriptName, QString& aScriptContent,
                           TFxnScriptEditorLogic::TCheckUniqueName aCheckUniqueName);

    TFxnScriptEditorLogic& Logic() { return *FLogic; }
    TFxnScriptLinesModel& Lines() { return FLines; }

    // Answers the check question and the file choices in place of the user (tests).
    std::function<TFxnScriptAnswer(const QString&)> OnAsk;
    std::function<QString(bool, const TFxnScriptFileDialog&)> OnChooseFile;

    codeedit::CodeEditor* synEditor = nullptr;
    QListView* lbDebug = nullptr;
    QSplitter* splitter = nullptr;
    QToolBar* barScript = nullptr;
    QLabel* lblScriptName = nullptr;
    QLineEdit* edScriptName = nullptr;
    QAction* actnScriptNew = nullptr;
    QAction* actnScriptLoad = nullptr;
    QAction* actnScriptSave = nullptr;
    QAction* actnScriptBuild = nullptr;
    QAction* actnScriptRun = nullptr;
    QAction* actnFindReplace = nullptr;
    QAction* actnScriptHelp = nullptr;
    QAction* actnEditCut = nullptr;
    QAction* actnEditCopy = nullptr;
    QAction* actnEditPaste = nullptr;
    QAction* actnEditSelectAll = nullptr;
    QMenu* mnuOpenScripts = nullptr;
    QMenu* mnuPopup = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnClose = nullptr;

protected:
    void closeQuery(bool& canClose) override;
    void onShow() override;
    void done(int result) override;

public:
    // IFxnScriptEditorView
    QString Text() const override;
    void SetText(const QString& aText) override;
    bool Modified() const override;
    void SetModified(bool isModified) override;
    void SetCaret(int aLine, int aColumn) override;
    void ClearLines() override;
    void AddLine(const QString& aLine) override;
    TFxnScriptAnswer Ask(const QString& aQuestion) override;
    void ShowError(const QString& aMessage) override;
    QString ChooseFile(bool isSave, const TFxnScriptFileDialog& aDialog) override;

private:
    void SetupMode();
    void FillScriptsMenu();
    void ValidateNameField();

    std::shared_ptr<IFxnCliServiceScripter> FScripter;
    std::unique_ptr<TFxnGeneratorInfo> FDummyGeneratorInfo;
    TFxnGeneratorInfo* FDummyGeneratorInfoVar = nullptr;
    std::unique_ptr<TFxnScriptEditorLogic> FLogic;
    TFxnScriptLinesModel FLines;
    QString FScriptPathToLoadAndRunWhenShown;
    bool FTemplateEditMode = false;
    bool FCheckDone = false;    // the close's check ran and let it go on
    bool FCloseWithOk = false;  // the check's "Yes" closes with OK
    QAction* FNameLabelAction = nullptr;
    QAction* FNameFieldAction = nullptr;
};

// Fills a menu with the scripts of the two folders (separators captioned "System scripts" and
// "User scripts"); a click hands the script's path to aOpen.
void FxnFillScriptsMenu(QMenu* aMenu, std::function<void(const QString&)> aOpen);

}  // namespace fxn
