// The script editor window.
#include "shell/templates/w_Cli_ScriptEditor.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTextBlock>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <tuple>

#include "core/Fxn.Cli.Options.Settings.h"
#include "core/Fxn.Cli.Services.Components.SynEdit.h"
#include "core/Fxn.Cli.Services.Localization.h"
#include "core/Fxn.Cli.Services.Logging.h"
#include "core/Fxn.Cli.Services.UserNotification.h"
#include "core/base/Fxn.Services.Settings.h"
#include "platform/codeedit/CodeEditor.h"
#include "platform/container/Container.h"
#include "platform/syntax/Syntax.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Actions.h"
#include "platform/ui/DialogHeader.h"
#include "shell/templates/Fxn.Cli.Forms.Components.SynEdit.FindReplace.h"
#include "shell/main/m_Cli_General.h"
#include "shell/main/u_Cli_FileDialogs.h"
#include "shell/main/u_Cli_ImageLists.h"
#include "templates/Fxn.Cli.Scripter.DWS.Reg.FxnApi.h"
#include "templates/Fxn.Cli.Services.Scripter.DWS.h"
#include "templates/u_Cli_GeneratorInfo.h"

namespace fxn {

namespace {

using uitext::T;

// Gives the container itself rather than one service, because NewHost has to ask whether it is
// built and what is registered before it creates anything.
container::Container& Services() {
    return container::ServiceLocator::global();
}

// Takes the script host from the container when that is built and knows the interface. Otherwise
// it makes the DWS host directly, so the window gets a host even where no container was set up.
std::shared_ptr<IFxnCliServiceScripter> NewHost() {
    auto& c = Services();
    if (c.isBuilt() && c.isRegistered<IFxnCliServiceScripter>())
        return c.create<IFxnCliServiceScripter>();
    return std::make_shared<TFxnCliServiceScripter_DWS>();
}

// Returns an empty string when the options service is not registered, so callers must cope with an
// empty folder. The path is asked for anew on each call, which lets a changed setting show up the
// next time the scripts menu is filled.
QString ScriptsFolder(bool isSystem) {
    auto* options = container::ServiceLocator::tryResolve<IFxnCliOptionsSettings>();
    if (!options) return QString();
    return isSystem ? options->GetScriptsSystemPath() : options->GetScriptsUserPath();
}

// Drops the message silently when no notification service is registered; the caller gets no sign
// of it.
void Notify(const QString& aMessage, TMsgDlgType aType) {
    if (auto* n = container::ServiceLocator::tryResolve<IFxnCliServiceUserNotification>())
        n->NotifyUser(aMessage, aType, {TMsgDlgBtn::mbOK}, -1);
}

// Runs a shared file dialog set up as asked; its settings come back afterwards.
QString RunBorrowedDialog(QFileDialog& aDialog, QWidget* aParent,
                          const TFxnScriptFileDialog& aSettings) {
    TFxnFileDialogUse use;
    use.Filters = TmodGeneral::QtFileFilters(aSettings.Filter);
    // FilterIndex counts from 1 and SelectedFilter from 0, so the first filter, 1, becomes 0.
    use.SelectedFilter = aSettings.FilterIndex - 1;
    use.Suffix = aSettings.DefaultExt;
    use.Folder = aSettings.InitialDir;
    use.Parent = aParent;
    return FxnAskFileName(aDialog, use);
}

}  // namespace

// ---- The message list ------------------------------------------------------------------------

int TFxnScriptLinesModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is a row, and rows have no children.
    if (parent.isValid()) return 0;
    // Once lines have been dropped, one extra row at the top tells how many. With 3 lines held and
    // 2 dropped there are 4 rows.
    return int(FLines.size()) + (FDropped > 0 ? 1 : 0);
}

// Row 0 is the count of dropped lines once there are any, and the held lines then start at row 1.
// Append and rowCount rely on the same layout, so the three must be changed together.
QVariant TFxnScriptLinesModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
    int row = index.row();
    if (FDropped > 0) {
        // The count line has no entry in FLines, so the rows below it are shifted: row 1 reads
        // FLines[0]. An index outside the held lines gives an empty value.
        if (row == 0) return FxnFormat(T("(%d earlier lines dropped)"), {FDropped});
        --row;
    }
    if (row < 0 || row >= int(FLines.size())) return {};
    return FLines[size_t(row)];
}

// Adds a line at the bottom and, once kMaxLines are held, drops the oldest one first. That bounds
// the memory a script can use by printing in a loop.
void TFxnScriptLinesModel::Append(const QString& aLine) {
    // The first overflow adds the count row, removes the oldest line and appends the new one, so
    // the view goes from kMaxLines rows to kMaxLines + 1. Later overflows remove one row and add
    // one, and the total stays there.
    if (int(FLines.size()) >= kMaxLines) {
        const bool first = FDropped == 0;
        if (first) {
            // The count line takes the first row.
            beginInsertRows(QModelIndex(), 0, 0);
            endInsertRows();
        }
        // The oldest line sits at row 1 here, since row 0 is the count line by now, also on the
        // first overflow.
        beginRemoveRows(QModelIndex(), 1, 1);
        FLines.pop_front();
        ++FDropped;
        endRemoveRows();
        // The count row stays in place while its number changes, so the view has to be told to
        // repaint it.
        const QModelIndex top = index(0);
        emit dataChanged(top, top);
    }
    // Taken after any drop, so that the number includes the count row and the new line is
    // announced at the very end.
    const int row = rowCount();
    beginInsertRows(QModelIndex(), row, row);
    FLines.push_back(aLine);
    endInsertRows();
}

// The dropped count goes back to 0 with the lines, which also removes the count row. A model reset
// covers both changes in one step.
void TFxnScriptLinesModel::Clear() {
    beginResetModel();
    FLines.clear();
    FDropped = 0;
    endResetModel();
}

// Reads through data, so the result matches what the list shows, including the count line when
// there is one.
QStringList TFxnScriptLinesModel::Lines() const {
    QStringList lines;
    for (int i = 0; i < rowCount(); ++i) lines << data(index(i), Qt::DisplayRole).toString();
    return lines;
}

// ---- The window ------------------------------------------------------------------------------

TwinScriptEditor::TwinScriptEditor(QWidget* aParent) : TFxnForm(aParent) {
    // The constructor builds the widgets first, then the script host and the logic, then the
    // connections. The logic works on this window through its view methods, which use synEditor,
    // lbDebug and FLines, so these must exist before it is started.
    setObjectName(QStringLiteral("winScriptEditor"));
    setWindowTitle(T(TFxnScriptEditorLogic::kCaption));
    // A window of its own, with its own taskbar entry.
    setWindowFlags(Qt::Window);
    setAccessibleName(windowTitle());

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(
        new ui::DialogHeader(this, T(TFxnScriptEditorLogic::kCaption), QString(),
                             shell::FxnImageListIcon(shell::TFxnImageListKind::Large, 183)));

    // Makes an action owned by the window, with its caption and hint passed through T. A null hint
    // leaves the tooltip to Qt, which derives it from the caption.
    const auto action = [this](const char* name, const char* caption, const char* hint,
                               const QIcon& icon) {
        auto* a = new QAction(icon, T(caption), this);
        a->setObjectName(QLatin1String(name));
        if (hint) a->setToolTip(T(hint));
        return a;
    };
    const auto small = [](int index) {
        return shell::FxnImageListIcon(shell::TFxnImageListKind::Small, index);
    };
    actnScriptNew = action("actnScriptNew", "New script", "New script",
                           style()->standardIcon(QStyle::SP_FileIcon));
    actnScriptLoad = action("actnScriptLoad", "Load script", "Load script", small(201));
    actnScriptSave = action("actnScriptSave", "Save script", "Save script", small(202));
    actnScriptBuild = action("actnScriptBuild", "Build script", "Build script", small(210));
    actnScriptBuild->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F9));
    actnScriptRun = action("actnScriptRun", "Run script", "Run script",
                           style()->standardIcon(QStyle::SP_MediaPlay));
    actnScriptRun->setShortcut(QKeySequence(Qt::Key_F9));
    actnFindReplace = action("actnFindReplace", "Find / Replace", nullptr, small(144));
    actnScriptHelp = action("actnScriptHelp", "Help", "Help on script syntax",
                            style()->standardIcon(QStyle::SP_DialogHelpButton));
    actnEditCut = action("actnEditCut", "Cu&t",
                         "Cut|Cuts the selection and puts it on the Clipboard", QIcon());
    actnEditCopy = action("actnEditCopy", "&Copy",
                          "Copy|Copies the selection and puts it on the Clipboard", QIcon());
    actnEditPaste = action("actnEditPaste", "&Paste", "Paste|Inserts Clipboard contents", QIcon());
    actnEditSelectAll = action("actnEditSelectAll", "Select &All",
                               "Select All|Selects the entire document", QIcon());
    actnEditCut->setShortcut(QKeySequence::Cut);
    actnEditCopy->setShortcut(QKeySequence::Copy);
    actnEditPaste->setShortcut(QKeySequence::Paste);
    actnEditSelectAll->setShortcut(QKeySequence::SelectAll);
    // Shift+F9 and F9 should work wherever the focus is in this window. An action's shortcut is
    // only live through a widget that holds the action, hence adding both to the window itself.
    for (QAction* a : {actnScriptBuild, actnScriptRun}) a->setShortcutContext(Qt::WindowShortcut);
    addActions({actnScriptBuild, actnScriptRun});

    barScript = new QToolBar(T("Script"), this);
    barScript->setObjectName(QStringLiteral("barScript"));
    barScript->setAccessibleName(T("Script"));
    barScript->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    lblScriptName = new QLabel(T("Script name :"), this);
    edScriptName = new QLineEdit(this);
    edScriptName->setObjectName(QStringLiteral("edScriptName"));
    edScriptName->setAccessibleName(T("Script name :"));
    edScriptName->setMinimumWidth(200);
    lblScriptName->setBuddy(edScriptName);
    // The actions returned by addWidget are kept because a toolbar shows and hides an embedded
    // widget through its action, not through the widget's own visibility. SetupMode uses them for
    // this.
    FNameLabelAction = barScript->addWidget(lblScriptName);
    FNameFieldAction = barScript->addWidget(edScriptName);
    barScript->addAction(actnScriptNew);
    barScript->addAction(actnScriptLoad);
    mnuOpenScripts = new QMenu(T("Load script"), this);
    mnuOpenScripts->setObjectName(QStringLiteral("mnuOpenScripts"));
    actnScriptLoad->setMenu(mnuOpenScripts);
    // Splits the button: a click triggers Load, and the arrow beside it opens the scripts menu.
    if (auto* b = qobject_cast<QToolButton*>(barScript->widgetForAction(actnScriptLoad)))
        b->setPopupMode(QToolButton::MenuButtonPopup);
    // Refilled each time it opens, so the menu follows changes in the script folders while the
    // window is up.
    connect(mnuOpenScripts, &QMenu::aboutToShow, this, [this] { FillScriptsMenu(); });
    barScript->addAction(actnScriptSave);
    barScript->addSeparator();
    barScript->addAction(actnScriptBuild);
    barScript->addAction(actnScriptRun);
    barScript->addSeparator();
    barScript->addAction(actnFindReplace);
    barScript->addSeparator();
    barScript->addAction(actnScriptHelp);
    // Separators and the name widgets have actions without text and are skipped, which keeps the
    // accessible name set on edScriptName above. The ampersand is removed because it only marks a
    // mnemonic.
    for (QAction* a : barScript->actions())
        if (QWidget* w = barScript->widgetForAction(a); w && !a->text().isEmpty())
            w->setAccessibleName(a->text().remove(QLatin1Char('&')));
    root->addWidget(barScript);

    splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("splitter"));
    synEditor = new codeedit::CodeEditor(splitter);
    synEditor->setObjectName(QStringLiteral("synEditor"));
    synEditor->setAccessibleName(T("Script"));
    synEditor->SetOptions(codeedit::eoAutoIndent | codeedit::eoDragDropEditing |
                          codeedit::eoEnhanceEndKey | codeedit::eoGroupUndo |
                          codeedit::eoScrollPastEol | codeedit::eoShowScrollHint |
                          codeedit::eoSmartTabDelete);
    // Tab belongs to the text here and does not move the focus to the next control.
    synEditor->setTabChangesFocus(false);
    lbDebug = new QListView(splitter);
    lbDebug->setObjectName(QStringLiteral("lbDebug"));
    lbDebug->setAccessibleName(T("Messages"));
    lbDebug->setModel(&FLines);
    // Lets the view measure one row and reuse the size for the others, which matters with a long
    // list of messages.
    lbDebug->setUniformItemSizes(true);
    lbDebug->setEditTriggers(QAbstractItemView::NoEditTriggers);
    splitter->addWidget(synEditor);
    splitter->addWidget(lbDebug);
    // The indexes follow the order of the two addWidget calls: the editor takes three parts of any
    // extra height and the messages one.
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(6, 6, 6, 6);
    body->addWidget(splitter, 1);

    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    std::tie(btnSave, btnClose) = ui::addOkCancelButtons(this, footer, T("Save"), T("Close"));
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnClose->setObjectName(QStringLiteral("btnClose"));
    body->addLayout(footer);
    root->addLayout(body, 1);

    // The editor's pop-up menu.
    mnuPopup = new QMenu(this);
    mnuPopup->setObjectName(QStringLiteral("mnuPopup"));
    mnuPopup->addActions({actnEditCut, actnEditCopy, actnEditPaste, actnEditSelectAll});
    mnuPopup->addSeparator();
    mnuPopup->addAction(actnFindReplace);
    synEditor->setContextMenuPolicy(Qt::CustomContextMenu);
    // The click position is in viewport coordinates, so it is the viewport, not the editor's
    // frame, that maps it to the screen.
    connect(synEditor, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { mnuPopup->popup(synEditor->viewport()->mapToGlobal(p)); });
    connect(actnEditCut, &QAction::triggered, synEditor, &QPlainTextEdit::cut);
    connect(actnEditCopy, &QAction::triggered, synEditor, &QPlainTextEdit::copy);
    connect(actnEditPaste, &QAction::triggered, synEditor, &QPlainTextEdit::paste);
    connect(actnEditSelectAll, &QAction::triggered, synEditor, &QPlainTextEdit::selectAll);

    // A host of its own with an empty generation context.
    FScripter = NewHost();
    FScripter->SetUseHtmlFilter(false);
    FScripter->RegisterAll();
    FDummyGeneratorInfo = std::make_unique<TFxnGeneratorInfo>();
    // The host is given the address of this pointer variable, not of the object. Both must
    // therefore stay alive while the host can use them, and the destructor takes the address back.
    FDummyGeneratorInfoVar = FDummyGeneratorInfo.get();
    FScripter->SetVariableAddress_GeneratorInfo(&FDummyGeneratorInfoVar);
    FLogic = std::make_unique<TFxnScriptEditorLogic>(*this, *FScripter, ScriptsFolder(false));
    // Text printed by a running script goes to the logic, which reaches the message list through
    // the view methods ClearLines and AddLine.
    FScripter->OnPrint().Add([this](const QString& aText) { FLogic->Printed(aText); });
    if (auto* synEdit = container::ServiceLocator::tryResolve<IFxnCliServiceSynEdit>())
        synEdit->SetupSynEdit(synEditor);

    connect(actnScriptNew, &QAction::triggered, this, [this] { FLogic->New(); });
    connect(actnScriptLoad, &QAction::triggered, this, [this] { FLogic->Load(); });
    connect(actnScriptSave, &QAction::triggered, this, [this] { FLogic->Save(); });
    connect(actnScriptBuild, &QAction::triggered, this, [this] { FLogic->Build(); });
    connect(actnScriptRun, &QAction::triggered, this, [this] {
        // A second guard beside the disabled action in SetupMode: a template script is not run
        // from this window, only built.
        if (!FTemplateEditMode) FLogic->Run();
    });
    // Triggers the application's own help action, and does nothing if the general module or that
    // action is absent.
    connect(actnScriptHelp, &QAction::triggered, this, [] {
        if (auto* general = TmodGeneral::Instance())
            if (QAction* help = general->Actions().action(QStringLiteral("actnHelp")))
                help->trigger();
    });
    connect(edScriptName, &QLineEdit::returnPressed, this, [this] { ValidateNameField(); });
    // Typing removes the error mark at once; the name is judged again when Enter is pressed.
    // textEdited fires for user input only, not for setText.
    connect(edScriptName, &QLineEdit::textEdited, this, [this] {
        edScriptName->setToolTip(QString());
        edScriptName->setStyleSheet(QString());
    });
    connect(actnFindReplace, &QAction::triggered, this, [this] {
        if (auto* dialog = container::ServiceLocator::tryResolve<IFxnCliFormSynEditFindReplace>()) {
            dialog->SetPopupParent(this);
            dialog->ShowFindReplaceDialog(synEditor);
        }
    });

    resize(820, 600);
    setMinimumSize(480, 360);
    KeepFormSize();
    // Leaves the window in script mode, the state it also returns to after EditTemplateScript.
    FLogic->StartScriptMode();
}

// The host is held by a shared pointer and may outlive the window, so the address of the window's
// member is withdrawn before that member goes.
TwinScriptEditor::~TwinScriptEditor() {
    if (FScripter) FScripter->SetVariableAddress_GeneratorInfo(nullptr);
}

// Fits the controls to FTemplateEditMode. Script mode offers New, Load, Save and Run; template
// mode offers the name field and the Save button instead. It runs on every show, so the flag must
// be set before exec.
void TwinScriptEditor::SetupMode() {
    const bool script = !FTemplateEditMode;
    for (QAction* a : {actnScriptNew, actnScriptLoad, actnScriptSave, actnScriptRun}) {
        // Disabling also keeps F9 from firing in template mode. Build is not in this list and
        // works in both modes.
        a->setEnabled(script);
        a->setVisible(script);
    }
    FNameLabelAction->setVisible(!script);
    FNameFieldAction->setVisible(!script);
    btnSave->setVisible(!script);
    btnSave->setDefault(!script);
    synEditor->SetHighlighter(script ? syntax::NewScriptHighlighter()
                                     : syntax::NewTemplatePageHighlighter());
}

// Sets up the mode, then starts the script that ShowAndRunScript left behind, if there is one.
void TwinScriptEditor::onShow() {
    SetupMode();
    synEditor->setFocus();
    if (FScriptPathToLoadAndRunWhenShown.isEmpty()) return;
    const QString path = FScriptPathToLoadAndRunWhenShown;
    // Cleared before the run, so that showing the window again does not run the same script a
    // second time.
    FScriptPathToLoadAndRunWhenShown.clear();
    // The run starts once the window is on screen.
    QTimer::singleShot(0, this, [this, path] {
        // If loading or running fails, the window stays open whatever the AutoClose setting says,
        // and the messages can be read.
        if (!FLogic->LoadAndRun(path)) return;
        auto* settings = container::ServiceLocator::tryResolve<IFxnServiceSettings>();
        auto* synEdit = container::ServiceLocator::tryResolve<IFxnCliServiceSynEdit>();
        // The stored setting wins, then the default from the editor service, and without either
        // service the window stays open.
        const bool autoCloseDefault =
            synEdit ? synEdit->GetDefaultSettingValue(QStringLiteral("AutoClose")).toBool() : false;
        const bool autoClose = settings ? settings->GetSettingValueAsBool(
                                              QLatin1String(kFxnScriptEditorSection),
                                              QStringLiteral("AutoClose"), autoCloseDefault)
                                        : autoCloseDefault;
        // Closes from a later pass of the event loop, after this callback has returned.
        if (autoClose) QTimer::singleShot(0, this, [this] { close(); });
    });
}

// Only stores the path; the run itself is started by onShow inside exec. The call returns when the
// window is closed.
int TwinScriptEditor::ShowAndRunScript(const QString& aScriptPath) {
    FScriptPathToLoadAndRunWhenShown = aScriptPath;
    return exec();
}

// Edits a template's script modally. The name and content are written back only when the dialog
// ends as Accepted, so after any other result the caller's strings are unchanged.
int TwinScriptEditor::EditTemplateScript(QString& aScriptName, QString& aScriptContent,
                                         TFxnScriptEditorLogic::TCheckUniqueName aCheckUniqueName) {
    // Must come before exec, because onShow reads it to choose the controls, and must last until
    // exec returns, because done reads it for the check.
    FTemplateEditMode = true;
    edScriptName->setText(aScriptName);
    FLogic->StartTemplateScript(aScriptName, aScriptContent, std::move(aCheckUniqueName));
    const int result = exec();
    if (result == QDialog::Accepted) {
        // The name comes back without surrounding blanks: " Totals " is returned as "Totals".
        aScriptName = edScriptName->text().trimmed();
        aScriptContent = Text();
    }
    FTemplateEditMode = false;
    FLogic->LeaveTemplateMode();
    return result;
}

// Closing runs the check once, through done (buttons, Esc) or the close box (closeQuery first).
void TwinScriptEditor::done(int result) {
    if (!FCheckDone) {
        // Counts as OK only for an accepted template edit. In script mode the check is told false
        // whatever the result code is.
        const TFxnScriptCheck check =
            FLogic->Check(result == QDialog::Accepted && FTemplateEditMode, edScriptName->text());
        // Returning without calling the base class keeps the dialog open.
        if (check == TFxnScriptCheck::Stop) return;
        FCheckDone = true;
        FCloseWithOk = check == TFxnScriptCheck::GoWithOk;
    }
    // The check can turn a cancel into an OK. With GoWithOk, Esc in template mode still ends as
    // Accepted, and EditTemplateScript then writes the text back.
    if (FCloseWithOk) result = QDialog::Accepted;
    TFxnForm::done(result);
    // Reset for the next showing, since the same window can be run again; a flag left set would
    // skip the check then.
    FCheckDone = false;
    FCloseWithOk = false;
}

// The close box asks here before done is reached. The outcome is kept in FCheckDone and
// FCloseWithOk, so done applies it and does not ask the user again.
void TwinScriptEditor::closeQuery(bool& canClose) {
    if (FCheckDone) return;
    // Closing by the box is not an OK, hence false; the answer may still make it one through
    // GoWithOk.
    const TFxnScriptCheck check = FLogic->Check(false, edScriptName->text());
    if (check == TFxnScriptCheck::Stop) {
        canClose = false;
        return;
    }
    FCheckDone = true;
    FCloseWithOk = check == TFxnScriptCheck::GoWithOk;
}

// An empty error text means the name is accepted, and it clears both the tooltip and the red
// border. Otherwise the tooltip carries the reason.
void TwinScriptEditor::ValidateNameField() {
    const QString error = FLogic->NameError(edScriptName->text());
    edScriptName->setToolTip(error);
    edScriptName->setStyleSheet(error.isEmpty() ? QString()
                                                : QStringLiteral("QLineEdit { border: 1px solid "
                                                                 "#d9534f; }"));
}

void TwinScriptEditor::FillScriptsMenu() {
    // A script picked here goes to the logic's OpenScript with its path, without a file dialog.
    FxnFillScriptsMenu(mnuOpenScripts, [this](const QString& aPath) { FLogic->OpenScript(aPath); });
}

// Rebuilds the menu from the system and user script folders and calls aOpen with the path of the
// chosen entry. A null menu is ignored. Separator entries become captioned sections that cannot be
// chosen.
void FxnFillScriptsMenu(QMenu* aMenu, std::function<void(const QString&)> aOpen) {
    if (!aMenu) return;
    // Removes the entries of the previous filling, which would otherwise be listed twice.
    aMenu->clear();
    const QIcon icon = shell::FxnImageListIcon(shell::TFxnImageListKind::Small, 135);
    for (const TFxnScriptMenuEntry& e : FxnListScripts(ScriptsFolder(true), ScriptsFolder(false))) {
        if (e.IsSeparator) {
            aMenu->addSection(e.Caption);
            continue;
        }
        QAction* a = aMenu->addAction(icon, e.Caption);
        a->setData(e.Path);
        // The handler keeps its own copies of the path and of aOpen, because the list entry and
        // the parameter are gone by the time the user clicks.
        const QString path = e.Path;
        QObject::connect(a, &QAction::triggered, aMenu, [aOpen, path] { aOpen(path); });
    }
}

// ---- IFxnScriptEditorView --------------------------------------------------------------------

QString TwinScriptEditor::Text() const {
    return synEditor->toPlainText();
}

void TwinScriptEditor::SetText(const QString& aText) {
    // Replacing the text this way also empties the undo history, so undo cannot bring back the
    // previous script.
    synEditor->setPlainText(aText);
}

bool TwinScriptEditor::Modified() const {
    return synEditor->document()->isModified();
}

void TwinScriptEditor::SetModified(bool isModified) {
    synEditor->document()->setModified(isModified);
}

// Line and column count from 1, and values out of range are pulled to the nearest valid place.
// Below 1 they act as 1, and a line past the end becomes the last line.
void TwinScriptEditor::SetCaret(int aLine, int aColumn) {
    QTextBlock block = synEditor->document()->findBlockByNumber(std::max(0, aLine - 1));
    if (!block.isValid()) block = synEditor->document()->lastBlock();
    QTextCursor c(block);
    // A block's length includes its line end, so length - 1 is the position after the last
    // character. For "abc" the length is 4, and column 9 gives min(8, 3) = 3, the end of that
    // line, not a place in the next one.
    c.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor,
                   std::min(std::max(0, aColumn - 1), block.length() - 1));
    synEditor->setTextCursor(c);
}

void TwinScriptEditor::ClearLines() {
    FLines.Clear();
}

void TwinScriptEditor::AddLine(const QString& aLine) {
    FLines.Append(aLine);
    // Making the new row current scrolls the list to it, so the latest message stays in view
    // during a run.
    lbDebug->setCurrentIndex(FLines.index(FLines.rowCount() - 1));
}

// OnAsk, when set, answers in place of the message box. Without a notification service the answer
// is Cancel, as is any reply other than Yes or No, so a missing reply is never taken as consent.
TFxnScriptAnswer TwinScriptEditor::Ask(const QString& aQuestion) {
    if (OnAsk) return OnAsk(aQuestion);
    auto* n = container::ServiceLocator::tryResolve<IFxnCliServiceUserNotification>();
    if (!n) return TFxnScriptAnswer::Cancel;
    const int answer =
        n->NotifyUser(aQuestion, TMsgDlgType::mtInformation,
                      {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel}, -1);
    if (answer == mrYes) return TFxnScriptAnswer::Yes;
    if (answer == mrNo) return TFxnScriptAnswer::No;
    return TFxnScriptAnswer::Cancel;
}

void TwinScriptEditor::ShowError(const QString& aMessage) {
    Notify(aMessage, TMsgDlgType::mtError);
}

// OnChooseFile, when set, replaces the dialog. Otherwise the open or save dialog of the general
// module is borrowed, and without that module the result is an empty name.
QString TwinScriptEditor::ChooseFile(bool isSave, const TFxnScriptFileDialog& aDialog) {
    if (OnChooseFile) return OnChooseFile(isSave, aDialog);
    TmodGeneral* general = TmodGeneral::Instance();
    if (!general) return QString();
    return RunBorrowedDialog(isSave ? general->SaveDialog() : general->OpenDialog(), this, aDialog);
}

}  // namespace fxn
