// The library panel.
#include "shell/main/w_Cli_Debug.h"
#include "shell/library/fr_Cli_Library.h"

#include <QAction>
#include <QCoreApplication>
#include <QDockWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMenu>
#include <QGuiApplication>
#include <QVBoxLayout>

#include "core/Fxn.Cli.FormBroadcast.h"
#include "core/Fxn.Cli.Options.Global.h"
#include "core/Fxn.Cli.Options.Settings.h"
#include "core/Fxn.Cli.Services.DevExpress.TreeList.h"
#include "core/Fxn.Cli.Services.Localization.h"
#include "core/Fxn.Cli.Services.UserNotification.h"
#include "core/base/Fxn.Services.DebugLogging.h"
#include "data/Fxn.Data.Domain.h"
#include "platform/container/Container.h"
#include "platform/ui/Actions.h"
#include "shell/main/m_Cli_General.h"
#include "core/Fxn.Cli.Services.HintManager.h"
#include "shell/library/u_Cli_LibraryPanelLogic.h"
#include "shell/library/w_Cli_Hint.h"
#include "shell/main/u_Cli_ImageLists.h"
#include "shell/main/u_Cli_Panels.h"
#include "shell/tree/m_Cli_TreeCommands.h"
#include "shell/tree/u_Cli_TreePanels.h"

namespace fxn {

namespace {
// The panel built last, not owned here. The constructor sets it and that panel's destructor clears
// it.
TfrCliLibrary* gPanel = nullptr;
const QString kTable = QStringLiteral("libraryitems");
}  // namespace

// Null before a panel is built and after it is destroyed, so callers have to check.
TfrCliLibrary* FxnLibraryPanel() {
    return gPanel;
}

// Stores a way to build the panel under the name "library"; the panel itself is made when the
// shell calls the function, with the given parent as its Qt owner.
void RegisterLibraryPanel() {
    shell::RegisterShellPanel(QStringLiteral("library"), [](QWidget* parent) -> QWidget* {
        return new TfrCliLibrary(parent);
    });
}

// The tree gets its handlers here, but its table arrives later through BindTable. Until then
// FLogic is null, so the handlers that need it check for it first.
TfrCliLibrary::TfrCliLibrary(QWidget* aParent) : QWidget(aParent) {
    setObjectName(QStringLiteral("frLibrary"));
    setWindowTitle(FxnTr("Library"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FTree = new ui::TreeList(this);
    FTree->setObjectName(QStringLiteral("tvLibrary"));
    FTree->View()->setAccessibleName(FxnTr("Library"));
    layout->addWidget(FTree);
    // Focus given to the panel goes to the tree, so callers need not know about the inner widget.
    setFocusProxy(FTree);
    FxnInspectOnFocus(FTree);
    // The three services are optional: each pointer may be null and is tested before use.
    FSvcEvents = FxnResolveIfRegistered<IFxnCliServiceEvents>();
    FSvcDebugLogging = FxnResolveIfRegistered<IFxnServiceDebugLogging>();
    FSvcUserNotification = FxnResolveIfRegistered<IFxnCliServiceUserNotification>();

    FTree->SetCanEditHandler(
        [this](const QString& id, int) { return FLogic && FLogic->CanEdit(id, IsRootItem(id)); });
    // The validator works with the edit handler below: it notes the old caption, which
    // tvLibraryEdited then passes on when it stores the new one.
    FTree->SetEditValidator(
        [this](const QString& id, int, QString& text) { return tvLibraryValidate(id, text); });
    FTree->SetEditHandler(
        [this](const QString& id, int, const QString& text) { tvLibraryEdited(id, text); });
    FTree->SetCancelEditOnFocusLeave(true);
    FTree->SetMoveHandler([this](const QString& attach, ui::TreeAttachMode mode,
                                 const QStringList& ids) { tvLibraryMoveTo(attach, mode, ids); });
    FTree->SetKeyHandler([this](QKeyEvent* e) { return tvLibraryKeyDown(e); });
    // Copy and Paste run the program's commands also where the panel is a window of its own
    // (an auto-hidden panel), instead of the view's copy of a caption.
    FTree->SetClaimedKeys({QKeySequence(Qt::ControlModifier | Qt::Key_Return),
                           QKeySequence(Qt::ControlModifier | Qt::Key_Enter),
                           QKeySequence(Qt::ControlModifier | Qt::Key_Delete),
                           QKeySequence(Qt::ControlModifier | Qt::Key_C),
                           QKeySequence(Qt::ControlModifier | Qt::Key_V)});
    FTree->SetFileDropHandler(
        [this](const QStringList& paths, const QString& id) { tvLibraryDrop(paths, id); });
    // Keeps the focused item's id, from which GetCurrentLibraryItemKind works out the kind.
    FTree->SetFocusHandler(
        [this](const QString&, const QString& id) { FCurrentIdLibraryItem = id; });
    // The picture depends on the row's kind and source and on whether the node is at the top. A
    // node without usable values passes -1 for them.
    FTree->SetImages(shell::FxnImageListIcons(shell::TFxnImageListKind::Library),
                     [this](const ui::TreeListNodeInfo& node) {
                         return shell::FxnLibraryImageIndex(FieldOf(node, "kind", -1),
                                                            FieldOf(node, "source", -1),
                                                            node.IsTopLevel);
                     });
    // A double click goes through the same action as the menu, so it does nothing while that
    // action is disabled.
    connect(FTree, &ui::TreeList::NodeDoubleClicked, this,
            [this](const QString&) { RunCommand(QStringLiteral("actnLibraryEdit")); });
    connect(FTree, &ui::TreeList::ContextMenuRequested, this,
            [this](const QPoint& pos, const QString&) { ShowContextMenu(pos); });
    // An item view receives its mouse events on the viewport, so the filter has to sit there and
    // not on the tree.
    FTree->View()->viewport()->installEventFilter(this);
    // Without tracking, move events would arrive only while a button is held, and hovering would
    // show no preview.
    FTree->View()->viewport()->setMouseTracking(true);
    // Starting a drag or leaving the program hides the preview.
    connect(FTree, &ui::TreeList::DragStarted, this, [this] { HidePreview(); });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        if (s != Qt::ApplicationActive) HidePreview();
    });

    // The shared tree conventions need both option services; if either is missing they are
    // skipped.
    if (auto* global = FxnResolveIfRegistered<IFxnCliOptionsGlobal>())
        if (auto* settings = FxnResolveIfRegistered<IFxnCliOptionsSettings>())
            TFxnTreeListConventions(*global, *settings, FSvcDebugLogging)
                .SetupCommonProperties_TreeList(FTree);
    // Comes after the shared conventions, so this setting has the last word.
    FTree->SetExtendedMode(false);

    // Answers a request for the library tree with this panel, unless another listener has already
    // supplied a control. The returned token is kept for the destructor.
    if (FSvcEvents)
        FControlNeededProc =
            FSvcEvents->OnUIControlNeeded().Add([this](TUIControlType type, QObject*& control) {
                if (type == TUIControlType::uiTreeLibrary && !control) control = this;
            });
    gPanel = this;
}

TfrCliLibrary::~TfrCliLibrary() {
    // The listener captures this panel, so it has to be removed before the panel is gone.
    if (FSvcEvents) FSvcEvents->OnUIControlNeeded().Remove(FControlNeededProc);
    // If a newer panel has taken the place in the meantime, its pointer is left alone.
    if (gPanel == this) gPanel = nullptr;
}

// Binds once: while the tree has a table, further calls are ignored, even for another connection.
// To switch projects, call UnbindTable first. The connection is kept as a plain pointer and has to
// outlive the binding.
void TfrCliLibrary::BindTable(TmodDataConnection& aConnection) {
    if (FTree->Table()) return;
    FConnection = &aConnection;
    FStore = FxnLibraryPanelStore(aConnection);
    // The logic is built on the store's object, so the store has to exist first and go last.
    FLogic = std::make_unique<TFxnLibraryPanelLogic>(*FStore);
    ui::TreeListConfig config;
    // The tree is built from flat rows: each row names its parent by id, and rows whose parent is
    // the root value form the top level.
    config.KeyField = QStringLiteral("idlibraryitems");
    config.ParentField = QStringLiteral("idparent");
    config.RootValue = QString::fromLatin1(kFxnRootsParentId);
    config.Columns = {{QStringLiteral("caption"), FxnTr("Caption"), true}};
    config.TopNodeText = FxnTr("Library items");
    config.MultiSelect = true;
    FTree->SetTable(&FStore->LibraryItemsTable(), config);
}

// Undoes BindTable from the outside in: the tree lets go of the table before the store that
// provides it is released, and the logic goes before the store it works on. The tree's
// configuration is handed back unchanged, and the null table lets BindTable work again.
void TfrCliLibrary::UnbindTable() {
    FTree->SetTable(nullptr, FTree->Config());
    FLogic.reset();
    FStore.reset();
    FConnection = nullptr;
}

// Reads a column of the node's row as a number. The default is returned when no table is bound,
// the node has no row, the column does not exist or the value is not a number: a kind of "3" gives
// 3, while "abc" gives the default.
int TfrCliLibrary::FieldOf(const ui::TreeListNodeInfo& aNode, const char* aField,
                           int aDefault) const {
    const dataset::TDAMemTable* table = FTree->Table();
    if (!table || !aNode.Row) return aDefault;
    const int index = table->FieldIndex(QLatin1String(aField));
    if (index < 0) return aDefault;
    bool ok = false;
    const int value = aNode.Row->Current[std::size_t(index)].toInt(&ok);
    return ok ? value : aDefault;
}

// An item counts as a root if it has the fixed root id or is among the children listed for the
// empty id. Ids are compared without regard to case, so "AB12" and "ab12" are the same item.
bool TfrCliLibrary::IsRootItem(const QString& anId) const {
    return anId.compare(QLatin1String(kFxnRootLibraryItemId), Qt::CaseInsensitive) == 0 ||
           FTree->ChildIds(QString()).contains(anId, Qt::CaseInsensitive);
}

// Answers -1 while no table is bound.
int TfrCliLibrary::GetCurrentLibraryItemKind() const {
    return FLogic ? FLogic->KindOf(FCurrentIdLibraryItem, IsRootItem(FCurrentIdLibraryItem)) : -1;
}

QStringList TfrCliLibrary::GetSelectedLibraryItemsIds() const {
    return FTree->SelectedIds();
}

// The operation returns true to stop, so returning false moves on to the next item. The ids are
// collected before the loop, so an operation may change the selection or delete items without
// disturbing the walk.
void TfrCliLibrary::ForEachLibraryItemSelectedDo(const TFxnSelectedExecMethod& anOperation) {
    if (!anOperation) return;
    for (const QString& id : GetSelectedLibraryItemsIds())
        if (anOperation(id)) break;
}

void TfrCliLibrary::StartCaptionEditing() {
    // A panel inside a hidden dock stays invisible even after its own show(), so the dock is
    // opened first.
    if (auto* dock = qobject_cast<QDockWidget*>(parentWidget())) dock->show();
    show();
    // Checked again because an ancestor may still be hidden, and focus is given only to a visible,
    // enabled tree.
    if (isVisible() && FTree->isEnabled()) FTree->setFocus();
    FTree->StartEditing(0);
}

// Hands the dropped files over once: both fields are emptied, so a second call gets an empty list
// and an empty id.
QStringList TfrCliLibrary::TakeDroppedFiles(QString& oDroppedItemId) {
    oDroppedItemId = FDroppedItemId;
    FDroppedItemId.clear();
    QStringList files;
    files.swap(FDroppedFileList);
    return files;
}

bool TfrCliLibrary::tvLibraryValidate(const QString& anId, QString& aText) {
    // Taken while the tree still shows the old caption, because tvLibraryEdited needs it once the
    // edit is accepted.
    FPreviousTvLibraryValue = FTree->CellText(anId, 0);
    if (!FLogic) return true;
    const QString warning = FLogic->ValidateCaption(anId, aText);
    if (warning.isEmpty()) return true;
    // Without the notification service the caption is still refused, just without a message.
    if (FSvcUserNotification)
        FSvcUserNotification->NotifyUser(warning, TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK}, -1);
    return false;
}

// The old caption comes from the validator, or from the cell if the validator left none. It is
// cleared at once so that the next edit cannot pick up a caption belonging to this one.
void TfrCliLibrary::tvLibraryEdited(const QString& anId, const QString& aText) {
    const QString previous =
        FPreviousTvLibraryValue.isEmpty() ? FTree->CellText(anId, 0) : FPreviousTvLibraryValue;
    FPreviousTvLibraryValue.clear();
    if (!FLogic) return;
    try {
        FLogic->StoreCaption(anId, aText, previous);
    } catch (const std::exception& e) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(e, QStringLiteral("TwinMain.tvLibraryEdited"));
        // Logging does not swallow the error; the caller still learns that the caption was not
        // stored.
        throw;
    }
}

void TfrCliLibrary::tvLibraryMoveTo(const QString& anAttachId, ui::TreeAttachMode aMode,
                                    const QStringList& aDraggedIds) {
    if (aDraggedIds.isEmpty() || !FLogic) return;
    // Open caption editors in all forms and in this tree are closed before the rows move, so no
    // editor stays open on a row that changes its place.
    SendMessageToAllForms(CM_CancelLibraryEditing, 0, 0);
    FTree->CancelEditing();
    // The attach mode is converted by number, so the two enums have to keep the same values in the
    // same order.
    FLogic->MoveItems(anAttachId, static_cast<TFxnLibraryItemAttachMode>(aMode), aDraggedIds);
}

// True means that the action was really triggered. An unknown name, a disabled action or a missing
// general module gives false.
bool TfrCliLibrary::RunCommand(const QString& aName) {
    TmodGeneral* general = TmodGeneral::Instance();
    if (!general) return false;
    // Refreshes the enabled states first, as the check below would otherwise go by an older
    // selection.
    general->UpdateActions();
    QAction* action = general->Actions().action(aName);
    if (!action || !action->isEnabled()) return false;
    action->trigger();
    return true;
}

// Reports the key as handled only when a command ran, so a key whose command is disabled is left
// to the tree. The editing state is passed along because a key can mean something else inside the
// caption editor.
bool TfrCliLibrary::tvLibraryKeyDown(QKeyEvent* anEvent) {
    const QString command = TFxnLibraryPanelLogic::CommandForKey(
        anEvent->key(), anEvent->modifiers(), FTree->IsEditing());
    return !command.isEmpty() && RunCommand(command);
}

// Sets the paths and the target item aside for TakeDroppedFiles and posts a message. Another drop
// before they are fetched replaces them.
void TfrCliLibrary::tvLibraryDrop(const QStringList& aPaths, const QString& aNodeId) {
    FDroppedFileList = aPaths;
    FDroppedItemId = aNodeId;
    // The import runs once the drag has ended.
    QWidget* main = window();
    // The main window receives the message if there is one; otherwise it goes to the window that
    // holds the panel.
    if (TmodGeneral* general = TmodGeneral::Instance(); general && general->MainWindow())
        main = general->MainWindow();
    // Qt's event queue takes ownership of the posted event, so it is not deleted here.
    QCoreApplication::postEvent(main, new TFxnBroadcastEvent(CM_LibraryFilesDropped, 0, 0));
}

void TfrCliLibrary::ShowContextMenu(const QPoint& aGlobalPos) {
    FxnShowPanelContextMenu(parentWidget(), aGlobalPos);
}

void TfrCliLibrary::HidePreview() {
    // Forgets the hovered item. Without this, returning to the same item would count as no change
    // and bring up no preview.
    FCurrentHoverNodeLibrary.clear();
    if (auto* hints = FxnResolveIfRegistered<IFxnCliServiceHintManager>()) hints->Hide();
}

void TfrCliLibrary::tvLibraryMouseMove(const QPoint& aPos) {
    auto* hints = FxnResolveIfRegistered<IFxnCliServiceHintManager>();
    if (!hints || !hints->HintWindow()) return;
    // A preview would cover the caption editor or the drop target, so it is hidden meanwhile.
    if (FTree->IsEditing() || FTree->View()->Dragging()) {
        hints->Hide();
        return;
    }
    const QString id = FTree->IdAt(aPos);
    // The mouse sends many moves within one row; the preview is worked out again only when the
    // item under it changes.
    if (id == FCurrentHoverNodeLibrary) return;
    FCurrentHoverNodeLibrary = id;
    const TFxnLibraryItemsCacheInfo* info =
        FLogic ? FLogic->PreviewOf(id, IsRootItem(id)) : nullptr;
    // Items without preview data hide the preview of the item before. The same happens while no
    // table is bound, so the code below can rely on FLogic and FConnection being set.
    if (!info) {
        hints->Hide();
        return;
    }
    QWidget* viewport = FTree->View()->viewport();
    // The row's rectangle is relative to the viewport and the hint needs screen positions: with
    // the viewport at (100, 200), a row at (0, 40) lies at (100, 240).
    const QRect node = FTree->View()->visualRect(FTree->IndexOf(id));
    const QRect nodeOnScreen(viewport->mapToGlobal(node.topLeft()), node.size());
    const QRect treeOnScreen(viewport->mapToGlobal(QPoint(0, 0)), viewport->size());
    // The preview gets the connection before it is shown, so it works with the project bound now.
    if (TwinHint* hint = FxnLibraryPreview()) hint->SetConnection(FConnection);
    hints->ShowLibrayItemPreview(info->Id, info->Kind, info->Source, info->Caption,
                                 info->HintDescription, treeOnScreen, nodeOnScreen);
}

// Watches the viewport's events without consuming them: each one is passed to the base class, so
// scrolling, selection and dragging in the tree go on as usual.
bool TfrCliLibrary::eventFilter(QObject* aWatched, QEvent* anEvent) {
    // A new width means that the columns have to be fitted again.
    if (aWatched == FTree->View()->viewport() && anEvent->type() == QEvent::Resize)
        FTree->FitColumnsToContent();
    if (aWatched == FTree->View()->viewport() && anEvent->type() == QEvent::MouseMove)
        tvLibraryMouseMove(static_cast<QMouseEvent*>(anEvent)->position().toPoint());
    if (aWatched == FTree->View()->viewport() && anEvent->type() == QEvent::Leave) HidePreview();
    return QWidget::eventFilter(aWatched, anEvent);
}

void TfrCliLibrary::CancelEditing() {
    FTree->CancelEditing();
}

bool TfrCliLibrary::IsInplaceEditing() {
    return FTree->IsEditing();
}

void TfrCliLibrary::CancelInplaceEdit() {
    FTree->CancelEditing();
}

// The selection is saved as item ids and not as row positions, so RestoreSelection can find the
// items after the rows have been reordered.
QStringList TfrCliLibrary::SaveSelection() {
    return FTree->SelectedIds();
}

void TfrCliLibrary::RestoreSelection(const QStringList& aSelection) {
    FTree->RestoreSelection(aSelection);
}

}  // namespace fxn
