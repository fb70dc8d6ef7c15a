// The application data module: every command of the program as an action (a table of rows,
// TFxnActionRow: name, caption, hint, category, keys, image, radio group, enabling rule; the
// handler joins by name), the project lifecycle commands with their dialogs and messages, the
// shared file and colour dialogs, and the project-event reactions. Headless runs use its project
// open (with the unsaved-changes guard and the messages of a failed open).
#pragma once

#include <QDateTime>
#include <QHash>
#include <QIcon>
#include <QKeySequence>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/base/Fxn.Services.h"

class QAction;
class QColorDialog;
class QFileDialog;
class QWidget;

namespace fxn {

namespace ui {
class ActionRegistry;
}

// The enabling rules of the commands, as named by their update handlers.
enum class TFxnUpdateRule : std::uint8_t {
    None,  // keeps the state it was made with
    ProjectIsOpen,
    ProjectIsOpenAndTopicSelected,
    TocDelete,
    ProjectIsOpenAndTopicOrProjectSelected,
    TocRename,
    ProjectIsOpenAndKeywordSelected,
    ProjectIsOpenAndTopicAndKeywordSelected,
    ProjectIsOpenAndLibraryItemSelectedNotSystem,
    ProjectIsOpenAndTopicAndLibraryItemSelected,
    RichViewEditIsFocused,
    ShowSpecialChars,
    Save,
    SaveAs,
    HistoryPrevious,
    HistoryNext,
    Copy,
    Paste,
    SearchClearResults,
    SearchLocate,
    ServerIsConnected,
    ServerIsDisconnected,
    Undo,
    Redo
};

// What an action runs: its own handler (registered by the unit that builds the command; until
// then the action stays disabled), a drop-down's empty handler (it only opens a menu or
// gallery), or nothing at all.
enum class TFxnActionKind : std::uint8_t { Command, DropDown, NoHandler };

// One command: a row of the command set. A row names only what differs from the defaults
// (designated initializers, in the order of the fields):
//   {.Name = "actnSave", .Caption = "Save", .Update = R::Save, .Standard = QKeySequence::Save,
//    .Image = 202}
// Its handler joins by name (TmodGeneral::SetActionHandler); where it stands on the ribbon, in
// menus and toolbars is the layout's business (u_Cli_RibbonLayout), which names it and nothing
// else.
struct TFxnActionRow {
    const char* Name;
    const char* Caption = "";
    // The screen tip's text and the status bar's (the caption when empty).
    const char* Hint = nullptr;
    TFxnUpdateRule Update = TFxnUpdateRule::None;
    TFxnActionKind Kind = TFxnActionKind::Command;
    // The key, one of two ways. A shortcut id names a key of the settings that the user may
    // change (IFxnCliOptionsSettings::GetShortCutFor: the user's key, else the settings'
    // default); the row then gives no key of its own.
    const char* ShortcutId = nullptr;
    // Or the default keys: the platform's standard binding (less the keys another command or a
    // tree claims) and keys of the command's own, ";"-separated ("Ctrl+Y;Ctrl+Shift+Z").
    QKeySequence::StandardKey Standard = QKeySequence::UnknownKey;
    const char* Keys = nullptr;
    // Its small and large image (u_Cli_ImageLists); 0 is the neutral icon.
    int Image = 0;
    // Actions of one group (not 0) check one member at a time.
    int RadioGroup = 0;
    bool AutoCheck = false;
    bool Checked = false;
    // The state without a rule, once the handler has landed.
    bool Enabled = true;
    // Set from the section of the table the row stands in; a row added alone names it.
    const char* Category = "";
};

// The window state the enabling rules read, gathered at once (no widget is asked by a rule).
struct TFxnCommandSnapshot {
    bool ProjectOpen = false;
    bool ProjectModified = false;
    bool MainWindow = false;
    bool TocTree = false;
    bool KeywordTree = false;
    bool LibraryTree = false;
    bool TopicCurrent = false;
    bool TopicTopLevel = false;
    int TopicsSelected = 0;
    bool KeywordCurrent = false;
    bool KeywordTopLevel = false;
    bool LibraryCurrent = false;
    QString LibraryId;
    int LibraryKind = -1;
    // The library tree holds the focus (the clipboard commands act on its current item).
    bool LibraryTreeFocused = false;
    bool RichEditTarget = false;
    bool RichEditShowsSpecialChars = false;
    bool HistoryPrevious = false;
    bool HistoryNext = false;
    bool CanCopy = false;
    bool CanPaste = false;
    // The focused rich-text editor has a step to take back or to make again.
    bool CanUndo = false;
    bool CanRedo = false;
    int FindResultLines = 0;
    int FindResultSelected = -1;
    // -1: no data connection or channel (the rule leaves the state alone), else 0 or 1.
    int TcpChannelActive = -1;
};

// Whether a rule enables its action; current is the state the action has now (rules that
// leave it alone answer it). bChecked is set by the rules that also decide the check mark.
bool FxnUpdateRuleEnables(TFxnUpdateRule aRule, const TFxnCommandSnapshot& aState, bool aCurrent,
                          bool* aChecked = nullptr);

class IFxnServiceDebugLogging;
class IFxnCliServiceEvents;
class IFxnCliServiceUserNotification;
class TFxnProjects;
class TmodDataConnection;
class TRVAControlPanel;
class TRVActions;
class TRVStyle;

class TmodGeneral {
public:
    // One instance per process, created by the application run before the data connection.
    TmodGeneral();
    ~TmodGeneral();
    TmodGeneral(const TmodGeneral&) = delete;
    TmodGeneral& operator=(const TmodGeneral&) = delete;

    // The running instance; null before it is created and after it is freed.
    static TmodGeneral* Instance();

    // Opens a file; true when the project is open afterwards. isAlreadyClosed skips the
    // unsaved-changes guard; doApplyMigrations lets the server migrate an older project file.
    // A refusal is told to the user and answers false; a project that needs a migration is
    // reopened with it by the main window (CM_OpenProjectWithMigration) when the user agrees.
    bool OpenProject(const QString& aFileName, bool isAlreadyClosed, bool doApplyMigrations);
    // The interactive open: the guard, then the open dialog.
    bool OpenProject();
    // Creates a project (title, language, initial topic lines, file name, marked as saved).
    bool NewProject(const QString& aProjectTitle, int aProjectLanguageId,
                    const QStringList* anInitialTopicList, const QString& aProjectFileName,
                    bool doMarkAsSaved);

    // The unsaved-changes guard: true when the current project may be closed.
    bool CanCloseCurrentProject();
    bool SaveCurrentProject();
    bool SaveCurrentProjectAs();

    // The command handlers of the project lifecycle.
    void actnNewProjectExecute();
    void actnOpenExecute();
    void actnCloseExecute();
    void actnBackupProjectExecute();
    void actnVacuumProjectExecute();
    void actnExitExecute();
    // The remote server: the guard, the open project closed, then the connection dialog;
    // disconnecting saves and closes the project (a failed save stops it with the project
    // still open) and returns to the in-process library.
    void actnServerConnectExecute();
    void actnServerDisconnectExecute();

    // Every action of the program (the rows of kActions), its handlers and rules.
    ui::ActionRegistry& Actions() { return *FActions; }
    static const std::vector<TFxnActionRow>& ActionTable();
    // Registers one more command from its row (tests and late units; the program's own commands
    // are rows of the table): caption, hint, category, keys, image, group and rule as for the
    // table's rows. A name already present is replaced in place.
    QAction* AddAction(const TFxnActionRow& aRow);
    // Registers a command's handler: the action follows its rule from now on. A name without a
    // row of the command set gets no action; it is kept in UnknownActionNames.
    void SetActionHandler(const QString& aName, std::function<void()> aHandler);
    // The names given a handler (or offered by the rich-text action set) that no row of the
    // command set has, in the order they came: a misspelt name, a dead button.
    const QStringList& UnknownActionNames() const { return FUnknownActionNames; }
    // Reads every command's keys again (a named shortcut's key is the settings'); run when the
    // settings change.
    void ApplyShortcuts();
    // Re-evaluates every rule now.
    void UpdateActions();
    // The state the rules read: the project's part here, the window's part from the hook.
    TFxnCommandSnapshot CommandSnapshot() const;
    std::function<void(TFxnCommandSnapshot&)> OnFillCommandSnapshot;

    // The shared file dialogs (never the desktop's own, so tests can drive them) and the colour
    // dialog whose custom colours the settings keep.
    QFileDialog& OpenDialog();
    QFileDialog& SaveDialog();
    QColorDialog& ColorDialog();
    void ColorDialogClose();
    // The main window, once it exists (owner of dialogs and target of CM_OpenProjectWithMigration).
    void SetMainWindow(QWidget* aWindow) { FMainWindow = aWindow; }
    QWidget* MainWindow() const { return FMainWindow; }

    // Run after a successful open (the main window focuses its first topic) and after a new
    // project is filled (it focuses the first topic, expanded).
    std::function<void()> OnProjectOpened;
    std::function<void()> OnProjectCreated;
    // The project file filter ("caption|patterns" entries) and its Qt form: the caption less its
    // bracketed part, the patterns in brackets, "*.*" as "*".
    static QString ProjectFileFilter();
    static QStringList QtFileFilters(const QString& aFilter);

    // The proposed backup name: file name without folder and extension, "-backup-", the time.
    static QString BackupFileName(const QString& aProjectName, const QDateTime& aNow);
    // The file Save As proposes: a saved project's own file (folder and name), a project never
    // saved its title made a file name ("Untitled" without one) in aFolder, with ".fxn".
    static QString ProposedSaveAsFile(const QString& aProjectName, bool aNeverSaved,
                                      const QString& aTitle, const QString& aFolder);
    // The clock of the backup name (tests fix it).
    static std::function<QDateTime()> Clock;
    // Shows the new project dialog; answers its result (QDialog codes, 5 for the empty project)
    // and fills title, language and lines. Tests may replace it.
    std::function<int(QString&, int&, QStringList&)> RunNewProjectDialog;

    // The apostrophe rule of spell checking: apostrophes separate words while a French
    // dictionary is active, else one between letters belongs to the word.
    void UpdateActiveDictionarySettings();

    // The second start-up stage, once the main forms exist: the main style template set is reset
    // to the default set without announcing it.
    void _DoFinishLoading();

    // The main style template set of the open project, lent to every topic editor
    // (OnMainRVStyleTemplateNeeded answers it).
    TRVStyle& RVStyleTemplates() { return *FRVStyleTemplates; }

    // The rich-text actions' panel (its default editor: the editing control last focused) and
    // the action set whose Execute and State the rich-text commands take.
    TRVAControlPanel& RVAControlPanel() { return *FRVAControlPanel; }
    TRVActions& RVActions() { return *FRVActions; }

private:
    // The reactions to project events, one row each, subscribed by the constructor in the
    // table's order; a reaction's error is logged under the row's name and passed on. A new
    // reaction to one of these events is a new row.
    struct ProjectEventRow {
        TFxnEvent<>& (IFxnCliServiceEvents::*Event)();
        void (TmodGeneral::*Reaction)();
        const char* LogName;
    };
    static const ProjectEventRow kProjectEvents[];
    // Every library item and the status list are stale after an open or a new project.
    void DoInvalidateProjectCaches();
    void DoLoadStyleTemplates();
    void DoSaveStyleTemplates();
    void DoResetStyleTemplates();
    void DoOnAfterProjectOpen();
    void DoOnActiveDictionariesChange();

    void NotifyError(const QString& aMessage, int aHelpCtx = -1);
    void NotifySaveError(const std::exception& e);
    int Ask(const QString& aMessage, int aHelpCtx = -1);
    void BuildActions();
    void AddActionFromRow(const TFxnActionRow& aRow);
    // The open and save dialogs' starting folder: the projects folder the first time.
    QString InitialFolder();
    // Runs a file dialog with the project filter; an empty result when cancelled. The
    // dialog's own settings are put back afterwards.
    QString RunProjectFileDialog(QFileDialog& aDialog, const QString& aFolder,
                                 const QString& aFileName);

    IFxnServiceDebugLogging* FSvcDebugLogging = nullptr;
    IFxnCliServiceUserNotification* FSvcUserNotification = nullptr;
    IFxnCliServiceEvents* FSvcEvents = nullptr;
    // Each subscription with the event it was added to, so the destructor removes it without
    // looking the event up again.
    std::vector<std::pair<TFxnEvent<>*, TFxnEventProc<>>> FProjectEventHandlers;
    // The check marks of the header, footer and visibility choices follow the topic's values.
    std::vector<std::pair<TFxnEvent<QString, int, int>*, TFxnEventProc<QString, int, int>>>
        FTopicValueHandlers;
    TFxnEventProc<void*&> FStyleTemplateNeededHandler;
    TFxnEventProc<> FSettingsChangedHandler;
    std::unique_ptr<TRVStyle> FRVStyleTemplates;
    std::unique_ptr<ui::ActionRegistry> FActions;
    QStringList FUnknownActionNames;
    // The state the rules of the running refresh read, taken once as it begins.
    std::optional<TFxnCommandSnapshot> FRefreshSnapshot;
    std::unique_ptr<TRVAControlPanel> FRVAControlPanel;
    std::unique_ptr<TRVActions> FRVActions;
    // Every registered row (the table's and those added), for the keys.
    std::vector<TFxnActionRow> FRows;
    QHash<int, QIcon> FIcons;
    std::unique_ptr<QFileDialog> FOpenDialog;
    std::unique_ptr<QFileDialog> FSaveDialog;
    std::unique_ptr<QColorDialog> FColorDialog;
    QWidget* FMainWindow = nullptr;
    bool FFirstOpenSaveInSession = true;
};

}  // namespace fxn
