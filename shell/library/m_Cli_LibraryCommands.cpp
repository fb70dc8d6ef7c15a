// The library commands and the insertion submenus.
#include "shell/library/m_Cli_LibraryCommands.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QMenu>
#include <QPointer>

#include <algorithm>
#include <memory>

#include "core/Fxn.Cli.FormBroadcast.h"
#include "core/Fxn.Cli.Forms.h"
#include "core/Fxn.Cli.MainWindow.h"
#include "core/Fxn.Cli.Services.Events.h"
#include "core/Fxn.Cli.Services.Localization.h"
#include "core/Fxn.Cli.Services.UserNotification.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.LibraryItems.h"
#include "editor/u_Fxn_Editor.h"
#include "editor/u_Fxn_RVItems.h"
#include "platform/container/Container.h"
#include "platform/container/Exception.h"
#include "platform/ui/Actions.h"
#include "richtext/view/RVEditControl.h"
#include "richtext/view/actions/RVAControlPanel.h"
#include "shell/library/fr_Cli_Library.h"
#include "shell/editor/fr_Cli_TopicEditor.h"
#include "shell/main/m_Cli_General.h"
#include "shell/library/w_Cli_Hint.h"
#include "shell/library/w_Cli_LibraryImport.h"
#include "shell/library/w_Cli_LibraryItem.h"
#include "shell/tree/m_Cli_TreeCommands.h"

namespace fxn {

namespace {

// The dialog belongs to the main window it was made for; it goes with it.
QPointer<TwinLibraryItem>& dialogSlot() {
    // QPointer turns null by itself when the main window deletes its child dialog, so the slot
    // can't dangle. It is handed out by reference because FxnLibraryItemDialog both tests and
    // replaces it.
    static QPointer<TwinLibraryItem> dialog;
    return dialog;
}

// Null both when there is no panel and when the panel is not bound, so one test covers "no project
// to work on". It is asked again for each command, as the panel may be bound or unbound in
// between.
TmodDataConnection* libraryConnection() {
    TfrCliLibrary* panel = FxnLibraryPanel();
    return panel ? panel->Connection() : nullptr;
}

// The focused item, not the selection. An empty id stands for no panel as well as for nothing
// focused.
QString currentItem() {
    TfrCliLibrary* panel = FxnLibraryPanel();
    return panel ? panel->GetCurrentIdLibraryItem() : QString();
}

// Answers -1 when no notification service is registered. A question must therefore be compared
// with the wanted button, as actnLibraryDeleteExecute does with mrYes: no service then counts as
// no consent.
int notify(const QString& aMessage, TMsgDlgType aType, TMsgDlgButtons aButtons) {
    auto* svc = FxnResolveIfRegistered<IFxnCliServiceUserNotification>();
    return svc ? svc->NotifyUser(aMessage, aType, aButtons, -1) : -1;
}

// The control's document changed from outside its keys: laid out again and reported.
void editorChanged(TRVEditControl* aControl) {
    // Layout comes before the signal, so that whoever listens to Changed finds the document
    // already formatted.
    aControl->Format();
    emit aControl->Changed();
}

}  // namespace

// Handed out by reference so that JoinLibraryToMainWindow can assign it. Until then the
// std::function is empty, and calling it would throw std::bad_function_call, so callers test it
// first.
TFxnLibraryImportRunner& FxnLibraryImportRunner() {
    static TFxnLibraryImportRunner runner;
    return runner;
}

// The static object outlives the action handlers, which keep a reference to it.
TFxnLibraryCommands& FxnLibraryCommands() {
    static TFxnLibraryCommands commands;
    return commands;
}

// Makes, replaces or reuses the dialog, then gives it the panel's present connection on each call,
// since the panel may have been bound after the dialog was made. Don't store the returned
// reference: a later call can delete this dialog when the main window has changed.
TwinLibraryItem& FxnLibraryItemDialog() {
    QPointer<TwinLibraryItem>& dialog = dialogSlot();
    TmodGeneral* general = TmodGeneral::Instance();
    QWidget* main = general ? general->MainWindow() : nullptr;
    // A dialog made before the main window existed has a null parent and is replaced once there is
    // one. The delete clears the QPointer, which makes the next line create the new dialog.
    if (dialog && dialog->parentWidget() != main) delete dialog.data();
    if (!dialog) dialog = new TwinLibraryItem(main);
    if (TmodDataConnection* connection = libraryConnection()) dialog->SetConnection(*connection);
    return *dialog;
}

// The vector is static and constant, so its elements never move. JoinLibraryToMainWindow relies on
// this, as its menu handlers keep references to them.
const std::vector<TFxnLibraryInsertMenu>& FxnLibraryInsertMenus() {
    static const std::vector<TFxnLibraryInsertMenu> menus = {
        {"actnInsertPicture", {kFxnLibKindPicture}, 1},
        {"actnPictureChange", {kFxnLibKindPicture}, 1},
        {"actnInsertMovie", {kFxnLibKindMovie}, 1},
        {"actnInsertDocument", {kFxnLibKindDocument}, 2},
        {"actnInsertVariable", {kFxnLibKindSystemVariable, kFxnLibKindVariable}, 1},
        {"actnInsertHtmlCode", {kFxnLibKindHtmlCode}, 1},
        {"actnInsertSnippet", {kFxnLibKindSnippet}, 1},
        {"actnInsertImageMap", {kFxnLibKindImageMap}, 1},
        {"actnInsertBarcode", {kFxnLibKindBarcode}, 1},
        {"actnInsertCounter", {kFxnLibKindCounter}, 1},
    };
    return menus;
}

void FillLibraryInsertMenu(QMenu& aMenu, const TFxnLibraryInsertMenu& aSpec) {
    // The loop works on a copy of the action list, so removing actions doesn't shift the indexes.
    // With FixedItems 2 and a menu of two fixed items, a separator and three entries, indexes 2 to
    // 5 go and 0 and 1 stay.
    const QList<QAction*> actions = aMenu.actions();
    for (qsizetype i = aSpec.FixedItems; i < actions.size(); ++i) {
        aMenu.removeAction(actions[i]);
        // An action owned by another object is taken out of the menu but must not be deleted here,
        // as its owner still holds it.
        if (actions[i]->parent() == &aMenu) delete actions[i];
    }
    TFxnLibraryItemsInfoArray items;
    if (TmodDataConnection* connection = libraryConnection()) {
        // The lock covers the query alone and is released before the menu is filled.
        TFxnDataControlsLock lock;
        items = connection->LibraryItems().GetItemList(aSpec.Kinds);
    }
    // The separator lands just after the fixed items, so the next refill removes it along with the
    // entries.
    aMenu.addSeparator();
    if (items.empty()) {
        QAction* none = aMenu.addAction(FxnTr("(no item in the library)"));
        none->setEnabled(false);
        return;
    }
    for (const TFxnLibraryItemsInfo& item : items) {
        QAction* entry = aMenu.addAction(item.Caption);
        entry->setData(item.Id);
        // The lambda needs its own copy of the id, because the items array ends with this function
        // while the menu entry lives on. With the entry as context object, the connection goes
        // when a refill deletes the entry.
        const QString id = item.Id;
        QObject::connect(entry, &QAction::triggered, entry,
                         [id] { FxnLibraryCommands().InsertFromMenu(id); });
    }
}

// Registers handlers that look up the panel, connection and editor when they run, so this may be
// called before the panel is bound. The kind is captured by value, because the tables below are
// local to this function.
void JoinLibraryCommands(TmodGeneral& aGeneral) {
    TFxnLibraryCommands& c = FxnLibraryCommands();
    const std::pair<const char*, int> addCommands[] = {
        {"actnLibraryAddFolder", kFxnLibKindFolder},
        {"actnLibraryAddBarcode", kFxnLibKindBarcode},
        {"actnLibraryAddCounter", kFxnLibKindCounter},
        {"actnLibraryAddDocument", kFxnLibKindDocument},
        {"actnLibraryAddHtmlCode", kFxnLibKindHtmlCode},
        {"actnLibraryAddImage", kFxnLibKindPicture},
        {"actnLibraryAddImageMap", kFxnLibKindImageMap},
        {"actnLibraryAddMovie", kFxnLibKindMovie},
        {"actnLibraryAddVariable", kFxnLibKindVariable},
        {"actnLibraryAddSnippet", kFxnLibKindSnippet},
    };
    for (const auto& [name, kind] : addCommands)
        aGeneral.SetActionHandler(QLatin1String(name),
                                  [&c, kind] { c.actnLibraryAddExecute(kind); });
    // Each kind here must also be in the kKinds list of InsertOtherLibraryItem, which throws for
    // others. The variable command creates an ordinary variable, although its submenu lists system
    // variables too.
    const std::pair<const char*, int> insertOther[] = {
        {"actnInsertPictureOther", kFxnLibKindPicture},
        {"actnInsertMovieOther", kFxnLibKindMovie},
        {"actnInsertDocumentOther", kFxnLibKindDocument},
        {"actnInsertVariableOther", kFxnLibKindVariable},
        {"actnInsertHtmlCodeOther", kFxnLibKindHtmlCode},
        {"actnInsertSnippetOther", kFxnLibKindSnippet},
        {"actnInsertImageMapOther", kFxnLibKindImageMap},
        {"actnInsertBarcodeOther", kFxnLibKindBarcode},
        {"actnInsertCounterOther", kFxnLibKindCounter},
    };
    for (const auto& [name, kind] : insertOther)
        aGeneral.SetActionHandler(QLatin1String(name),
                                  [&c, kind] { c.InsertOtherLibraryItem(kind); });
    const std::pair<const char*, void (TFxnLibraryCommands::*)()> others[] = {
        {"actnLibraryDelete", &TFxnLibraryCommands::actnLibraryDeleteExecute},
        {"actnLibraryEdit", &TFxnLibraryCommands::actnLibraryEditExecute},
        {"actnLibraryRename", &TFxnLibraryCommands::actnLibraryRenameExecute},
        {"actnLibraryInsert", &TFxnLibraryCommands::actnLibraryInsertExecute},
        {"actnLibraryInsertContentInTopic",
         &TFxnLibraryCommands::actnLibraryInsertContentInTopicExecute},
        {"actnLibraryImport", &TFxnLibraryCommands::actnLibraryImportExecute},
    };
    for (const auto& [name, method] : others)
        aGeneral.SetActionHandler(QLatin1String(name), [&c, method] { (c.*method)(); });
}

// The order matters: the panel is bound first, because the item dialog and the import take their
// connection from it. Without a running connection the panel stays unbound and the hooks below do
// nothing when called.
void JoinLibraryToMainWindow(IFxnCliMainWindow& aMain) {
    // The one place the library takes the running connection; its units use the panel's.
    if (TfrCliLibrary* panel = FxnLibraryPanel())
        if (TmodDataConnection* connection = TmodDataConnection::Instance())
            panel->BindTable(*connection);
    // The preview and the item dialog are made with the main forms.
    if (!FxnLibraryPreview()) new TwinHint(aMain.Window());
    // Called for its effect: it creates the dialog under the current main window and passes it the
    // connection bound above.
    FxnLibraryItemDialog();
    // A new import dialog serves each import, over the library panel's project.
    FxnLibraryImportRunner() = [](const QStringList& aFiles, const QString& aParent) {
        // Read at each run rather than captured, so the import follows the panel if it is bound to
        // another connection later.
        TmodDataConnection* connection = libraryConnection();
        if (!connection) return;
        TmodGeneral* general = TmodGeneral::Instance();
        TwinLibraryImport dialog(*connection, general ? general->MainWindow() : nullptr);
        // An empty list means no files were proposed, so aParent is not used and the dialog asks
        // for files itself.
        aFiles.isEmpty() ? dialog.ShowImport() : dialog.ShowImportForFiles(aFiles, aParent);
    };
    // The topic editor opens its library pictures and placeholders in the item dialog and
    // imports the files dropped on it.
    TfrmTopicEditor::EditLibraryItemHook = [](const TFxnEditLibraryItemRequest& aRequest) {
        if (!libraryConnection()) return;
        const TwinLibraryItemEditOptions options{aRequest.CounterCaption, aRequest.CounterId,
                                                 aRequest.IsEditingRVItemInstance};
        TwinLibraryItem& dialog = FxnLibraryItemDialog();
        if (dialog.EditLibraryItem(aRequest.LibraryItemId, options) != QDialog::Accepted) return;
        // Caption and id of a counter are written to the instance placed in the document. The cast
        // gives null for other item types and for a null instance, and both are skipped.
        if (auto* counter = dynamic_cast<TFxnRVItemLibCounter*>(aRequest.EditedRVItemInstance)) {
            counter->SetCaption(dialog.Logic().Values().CounterCaption);
            counter->SetIdCustom(dialog.Logic().Values().CounterId);
        }
        if (TRVEditControl* control = TFxnLibraryCommands::DefaultEditorControl()) {
            // The document can still show the item as it was before the dialog, so the default
            // editor is told to update it by id, then laid out and reported as changed.
            TFxnEditor::Instance().UpdateLibraryItem(control->Editor(), aRequest.LibraryItemId);
            editorChanged(control);
        }
    };
    // Answers 0 when no project is bound, 1 when the dialog was accepted and 2 when it ended
    // otherwise. The id list is left untouched for 0, but is set for both 1 and 2.
    TfrmTopicEditor::ImportFilesToLibraryHook = [](const QStringList& aFiles,
                                                   QStringList& anImportedIds) {
        TmodDataConnection* connection = libraryConnection();
        if (!connection) return 0;
        TmodGeneral* general = TmodGeneral::Instance();
        TwinLibraryImport dialog(*connection, general ? general->MainWindow() : nullptr);
        const int result = dialog.ShowImportForFiles(aFiles, QString());
        anImportedIds = dialog.LastImportedIds();
        return result == QDialog::Accepted ? 1 : 2;
    };
    for (const TFxnLibraryInsertMenu& spec : FxnLibraryInsertMenus()) {
        QMenu* menu = aMain.RibbonMenu(QLatin1String(spec.Action));
        // An action without a drop-down in the ribbon is skipped, so the table may name more
        // actions than the ribbon shows.
        if (!menu) continue;
        // Filling at each opening makes items added, renamed or deleted since the last time show
        // correctly. The captured spec refers to the static table and so stays valid.
        QObject::connect(menu, &QMenu::aboutToShow, menu,
                         [menu, &spec] { FillLibraryInsertMenu(*menu, spec); });
    }
}

// Taking the files also clears them in the panel, so a second message for the same drop finds an
// empty list and does nothing.
void FxnImportDroppedLibraryFiles() {
    TfrCliLibrary* panel = FxnLibraryPanel();
    if (!panel) return;
    QString parent;
    const QStringList files = panel->TakeDroppedFiles(parent);
    if (files.isEmpty()) return;
    if (const TFxnLibraryImportRunner& run = FxnLibraryImportRunner()) run(files, parent);
}

// ---- the commands ----------------------------------------------------------------------------

TRVEditControl* TFxnLibraryCommands::TopicEditorControl() {
    // Prefers the action panel's default control, provided it lies inside the current frame, as a
    // frame may hold several editing controls. Otherwise the first one found in the frame is used.
    // A read-only control, or one without an editor, gives null, so callers need a single test
    // before changing the document.
    IFxnCliMainWindow* main = FxnMainWindow();
    QWidget* frame = main ? static_cast<QWidget*>(main->CurrentFrame()) : nullptr;
    if (!frame) return nullptr;
    TRVEditControl* control = nullptr;
    if (TmodGeneral* general = TmodGeneral::Instance())
        if (TRVEditControl* d = general->RVAControlPanel().DefaultControl();
            d && frame->isAncestorOf(d))
            control = d;
    if (!control) control = frame->findChild<TRVEditControl*>();
    if (!control || control->ReadOnly() || !control->Editor()) return nullptr;
    return control;
}

// Unlike TopicEditorControl, this accepts a default control outside the current frame. The topic
// editor is the fallback when there is no default at all; a default that is read-only gives null,
// so text never lands in an editor the author wasn't in.
TRVEditControl* TFxnLibraryCommands::DefaultEditorControl() {
    TmodGeneral* general = TmodGeneral::Instance();
    TRVEditControl* control = general ? general->RVAControlPanel().DefaultControl() : nullptr;
    if (!control) return TopicEditorControl();
    return control->Editor() && !control->ReadOnly() ? control : nullptr;
}

void TFxnLibraryCommands::actnLibraryAddExecute(int aKind) {
    // Nothing is placed in a document here, so the dialog's result is not needed, unlike in
    // InsertOtherLibraryItem.
    if (!libraryConnection()) return;
    FxnLibraryItemDialog().Insert(aKind, currentItem(), false);
}

void TFxnLibraryCommands::actnLibraryDeleteExecute() {
    TfrCliLibrary* panel = FxnLibraryPanel();
    TmodDataConnection* connection = libraryConnection();
    if (!panel || !connection) return;
    // Ends an open caption edit before the question appears, so that no editor stands on an item
    // about to be deleted.
    SendMessageToAllForms(CM_CancelLibraryEditing, 0, 0);
    if (notify(FxnTr("Are you sure you want to delete the selected library items ? This action "
                     "can't be undone."),
               TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) != mrYes)
        return;
    // One refusal doesn't stop the rest: the loop goes on and a single warning follows at the end,
    // however many items failed.
    bool allDeleted = true;
    // The ids are collected into a list before the first deletion, so changes to the tree during
    // the loop don't affect which items are handled.
    for (const QString& id : panel->GetSelectedLibraryItemsIds())
        if (!connection->LibraryItems().DeleteItem(id)) allDeleted = false;
    if (!allDeleted)
        notify(FxnTr("Some library items couldn't be deleted. Some items such as the system "
                     "variables are read-only."),
               TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
}

void TFxnLibraryCommands::actnLibraryEditExecute() {
    // The id is copied before the cancel message goes out, so the dialog opens for the item that
    // was focused when the command started.
    const QString id = currentItem();
    if (id.isEmpty() || !libraryConnection()) return;
    SendMessageToAllForms(CM_CancelLibraryEditing, 0, 0);
    FxnLibraryItemDialog().EditLibraryItem(id);
}

void TFxnLibraryCommands::actnLibraryRenameExecute() {
    TfrCliLibrary* panel = FxnLibraryPanel();
    if (!panel || panel->GetSelectedLibraryItemsIds().isEmpty()) return;
    if (IFxnCliMainWindow* main = FxnMainWindow())
        if (QDockWidget* dock = main->Panel(QStringLiteral("library"))) {
            // The dock may be hidden or lie behind another tab. It is brought to the front before
            // the caption editor opens, because an edit is cancelled when the focus leaves the
            // tree.
            dock->show();
            dock->raise();
        }
    panel->StartCaptionEditing();
}

// Needs an open topic as well as an editable control; otherwise nothing is touched. The selection
// is saved before the cancel message and serves both as the list to insert and as the state to
// restore.
void TFxnLibraryCommands::actnLibraryInsertExecute() {
    TfrCliLibrary* panel = FxnLibraryPanel();
    IFxnCliMainWindow* main = FxnMainWindow();
    TRVEditControl* control = TopicEditorControl();
    if (!panel || !main || main->CurrentIdTopic().isEmpty() || !control) return;
    const QStringList selection = panel->GetSelectedLibraryItemsIds();
    SendMessageToAllForms(CM_CancelLibraryEditing, 0, 0);
    // The destructor does the closing work, so painting is switched on again and the selection
    // restored even if an insertion throws. Updates are enabled before the layout, so that its
    // result can be painted.
    struct Restore {
        TfrCliLibrary* Panel;
        TRVEditControl* Control;
        QStringList Selection;
        ~Restore() {
            Control->setUpdatesEnabled(true);
            editorChanged(Control);
            Panel->RestoreSelection(Selection);
        }
    } restore{panel, control, selection};
    // Painting stays off during the loop, so several items appear in one repaint instead of one by
    // one.
    control->setUpdatesEnabled(false);
    for (const QString& id : selection)
        TFxnEditor::Instance().InsertLibraryItem(control->Editor(), id, false);
}

void TFxnLibraryCommands::actnLibraryInsertContentInTopicExecute() {
    TfrCliLibrary* panel = FxnLibraryPanel();
    TRVEditControl* control = TopicEditorControl();
    if (!panel || !control) return;
    bool allInserted = true;
    // An item that can't give its content is skipped and the others are still inserted. The layout
    // below runs in either case, and the warning waits until the document is up to date.
    for (const QString& id : panel->GetSelectedLibraryItemsIds())
        if (!TFxnEditor::Instance().InsertLibraryItemContent(control->Editor(), id))
            allInserted = false;
    editorChanged(control);
    if (!allInserted)
        notify(FxnTr("Some library items couldn't be inserted. They might not support it, or "
                     "their source is not available."),
               TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
}

void TFxnLibraryCommands::actnLibraryImportExecute() {
    // The empty list makes the dialog ask for the files. Before the main window has joined, the
    // runner is empty and the command does nothing.
    if (const TFxnLibraryImportRunner& run = FxnLibraryImportRunner()) run({}, QString());
}

void TFxnLibraryCommands::InsertOtherLibraryItem(int aKind) {
    TRVEditControl* control = DefaultEditorControl();
    if (!control) return;
    static const int kKinds[] = {kFxnLibKindPicture,  kFxnLibKindMovie,    kFxnLibKindDocument,
                                 kFxnLibKindVariable, kFxnLibKindHtmlCode, kFxnLibKindSnippet,
                                 kFxnLibKindImageMap, kFxnLibKindBarcode,  kFxnLibKindCounter};
    // Checked before the dialog opens, so a wrongly registered kind, such as a folder, fails
    // before an item is created.
    if (std::find(std::begin(kKinds), std::end(kKinds), aKind) == std::end(kKinds))
        throw Exception(
            QStringLiteral("INTERNAL ERROR: Unknown library item kind \"%1\".").arg(aKind));
    // The dialog runs its own event loop, during which the editing control can be destroyed. The
    // guarded pointer then turns null and the test after the dialog leaves at once.
    QPointer<TRVEditControl> target(control);
    TwinLibraryItem& dialog = FxnLibraryItemDialog();
    const int result = dialog.Insert(aKind, currentItem(), true);
    if (!target) return;
    if (result == QDialog::Accepted) {
        TCustomRVItemInfo* item = TFxnEditor::Instance().InsertLibraryItem(
            target->Editor(), dialog.LibraryItemId(), true);
        // The insertion may give null or another item type, which the cast turns into null. For a
        // counter, the caption and id typed in the dialog are copied to the placed instance.
        if (auto* counter = dynamic_cast<TFxnRVItemLibCounter*>(item);
            counter && aKind == kFxnLibKindCounter) {
            counter->SetCaption(dialog.Logic().Values().CounterCaption);
            counter->SetIdCustom(dialog.Logic().Values().CounterId);
        }
        editorChanged(target);
    }
    // Done after a cancelled dialog too, so the author can go on typing. The window is activated
    // first, since a widget gets the keyboard only in the active window.
    target->window()->activateWindow();
    target->setFocus(Qt::OtherFocusReason);
}

void TFxnLibraryCommands::InsertFromMenu(const QString& anItemId) {
    TRVEditControl* control = DefaultEditorControl();
    if (!control || anItemId.isEmpty()) return;
    {
        // The inner block ends the lock before the layout and the Changed signal, so listeners
        // don't run under it.
        TFxnDataControlsLock lock;
        TFxnEditor::Instance().InsertLibraryItem(control->Editor(), anItemId, true);
    }
    editorChanged(control);
    control->setFocus(Qt::OtherFocusReason);
}

}  // namespace fxn
