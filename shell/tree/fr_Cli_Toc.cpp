// The table of contents panel.
#include "shell/tree/fr_Cli_Toc.h"
#include "shell/main/w_Cli_Debug.h"

#include <QDockWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QSvgRenderer>
#include <QTimer>
#include <QVBoxLayout>

#include "core/Fxn.Cli.FormBroadcast.h"
#include "core/Fxn.Cli.Options.Global.h"
#include "core/Fxn.Cli.Options.Settings.h"
#include "core/Fxn.Cli.Services.DevExpress.TreeList.h"
#include "core/Fxn.Cli.Services.Localization.h"
#include "core/Fxn.Cli.Services.UserNotification.h"
#include "platform/container/Container.h"
#include "shell/tree/m_Cli_TreeCommands.h"
#include "shell/tree/u_Cli_TocLogic.h"
#include "shell/tree/u_Cli_TreePanels.h"
#include "shell/main/u_Cli_ImageLists.h"
#include "data/Fxn.Data.Domain.h"

namespace fxn {

namespace {

// Reads a field as text without failing: a missing row, a negative index, an index past the row's
// end and a null value all give an empty string. Callers can thus pass the result of FieldIndex on
// without a test.
QString fieldText(const dataset::TDAMemRow* row, int field) {
    if (!row || field < 0 || std::size_t(field) >= row->Current.size()) return {};
    const QVariant& v = row->Current[std::size_t(field)];
    return v.isNull() ? QString() : v.toString();
}

}  // namespace

// ---- the stand-in host ----------------------------------------------------------------------

TFxnCliTocState::TFxnCliTocState(std::function<bool()> aProjectIsOpen)
    : FProjectIsOpen(std::move(aProjectIsOpen)) {
    FSvcEvents = FxnResolveIfRegistered<IFxnCliServiceEvents>();
}

// Records the new topic and announces it later. The previous topic comes from the state's own
// record and not from aPreviousId, so the pair stays consistent when changes were skipped under
// the lock.
void TFxnCliTocState::TocFocusedNodeChanged(const QString& aPreviousId, const QString& aCurrentId) {
    // While the lock is set, focus changes leave both ids alone: with A current, moving to B under
    // the lock and then to C without it gives A as previous and C as current.
    if (FTocChangeLocked) return;
    FPreviousIdTopic = FCurrentIdTopic;
    FCurrentIdTopic = aCurrentId;
    // Focusing the same topic again announces nothing. A real change waits for the event loop, so
    // the listeners run after the tree has finished moving its focus. With this as context, the
    // call is dropped if the object is gone by then.
    if (FCurrentIdTopic != FPreviousIdTopic)
        QTimer::singleShot(0, this, [this] { processCurrentTopic(); });
}

void TFxnCliTocState::processCurrentTopic() {
    // A missing callback counts as no open project. The question is asked when the delayed call
    // runs, since the project may have been closed in between.
    if (!FProjectIsOpen || !FProjectIsOpen()) return;
    // Counts the changes handled with an open project, even when there is no event service to
    // tell.
    ++FProcessed;
    if (!FSvcEvents) return;
    // Listeners hear of the new topic first; only then is the cached title variable declared
    // stale, as its value depends on the current topic.
    FSvcEvents->OnUICurrentTopicChanged().Invoke(FPreviousIdTopic, FCurrentIdTopic);
    FSvcEvents->OnLibraryItemCacheInvalidationNeeded().Invoke(
        QStringList{QString::fromLatin1(kFxnTopicTitleVariableId)});
}

// ---- the panel ------------------------------------------------------------------------------

TfrCliToc::TfrCliToc(QWidget* aParent, TFxnCliTreeCommands& aCommands, IFxnCliTocHost& aHost)
    : QWidget(aParent), FCommands(aCommands), FHost(aHost) {
    setObjectName(QStringLiteral("pnlToc"));
    setWindowTitle(tr("Table of contents"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FTree = new ui::TreeList(this);
    FTree->setObjectName(QStringLiteral("tvToc"));
    // The debug window shows the tree once it has the focus.
    FxnInspectOnFocus(FTree);
    FTree->View()->setAccessibleName(FxnTr("Table of contents"));
    layout->addWidget(FTree);
    setFocusProxy(FTree);

    // Both services are optional. Without the event service the panel still works, but it is not
    // offered as a control and hears nothing of status or project changes.
    FSvcEvents = FxnResolveIfRegistered<IFxnCliServiceEvents>();
    FSvcDebugLogging = FxnResolveIfRegistered<IFxnServiceDebugLogging>();

    // The column is passed on because three columns can be edited here: title, help ID and help
    // context.
    FTree->SetEditHandler([this](const QString& id, int column, const QString& text) {
        tvTocEdited(id, column, text);
    });
    FTree->SetCanEditHandler(&TFxnTocLogic::CanEdit);
    FTree->SetMoveHandler([this](const QString& attach, ui::TreeAttachMode mode,
                                 const QStringList& ids) { tvTocMoveTo(attach, mode, ids); });
    FTree->SetKeyHandler([this](QKeyEvent* e) { return tvTocKeyDown(e); });
    // Unlike the keywords, topics keep an order of their own, so Ctrl+Up and Ctrl+Down are claimed
    // too.
    FTree->SetClaimedKeys({QKeySequence(Qt::ControlModifier | Qt::Key_Left),
                           QKeySequence(Qt::ControlModifier | Qt::Key_Up),
                           QKeySequence(Qt::ControlModifier | Qt::Key_Right),
                           QKeySequence(Qt::ControlModifier | Qt::Key_Down),
                           QKeySequence(Qt::ControlModifier | Qt::Key_Insert),
                           QKeySequence(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Insert),
                           QKeySequence(Qt::ControlModifier | Qt::Key_Delete),
                           QKeySequence(Qt::Key_Insert), QKeySequence(Qt::Key_Delete)});
    connect(FTree, &ui::TreeList::ContextMenuRequested, this,
            [this](const QPoint& aPos, const QString&) { FxnShowPanelContextMenu(this, aPos); });
    FTree->SetCanFocusHandler([this](const QString&) { FCommands.TocCanFocusNode(FHost); });
    // The panel keeps no current topic of its own; the host does. Others, such as the keyword
    // panel, learn of the change through the host's side.
    FTree->SetFocusHandler([this](const QString& previous, const QString& id) {
        FHost.TocFocusedNodeChanged(previous, id);
    });
    if (auto* global = FxnResolveIfRegistered<IFxnCliOptionsGlobal>())
        if (auto* settings = FxnResolveIfRegistered<IFxnCliOptionsSettings>())
            TFxnTreeListConventions(*global, *settings, FSvcDebugLogging)
                .SetupCommonProperties_TreeList(FTree);

    SetTocTreeViewExtendedMode(false);

    if (FSvcEvents) {
        FControlNeededProc =
            FSvcEvents->OnUIControlNeeded().Add([this](TUIControlType type, QObject*& control) {
                // Leaves a control that an earlier handler has already supplied.
                if (type == TUIControlType::uiTreeToc && !control) control = this;
            });
        // The icons are copies made from the store's images, so they have to be built again when
        // the status list changes.
        FStatusCacheProc =
            FSvcEvents->OnStatusListCacheUpdated().Add([this] { refreshStateImages(); });
        FAfterNewProc = FSvcEvents->OnAfterProjectNew().Add([this] { FocusFirstTopic(true); });
    }
    // The panel makes itself known only once it is fully set up.
    FCommands.SetTocPanel(this);
}

TfrCliToc::~TfrCliToc() {
    // Each handler holds a pointer to this panel and must be removed before the panel is gone.
    if (FSvcEvents) {
        FSvcEvents->OnUIControlNeeded().Remove(FControlNeededProc);
        FSvcEvents->OnStatusListCacheUpdated().Remove(FStatusCacheProc);
        FSvcEvents->OnAfterProjectNew().Remove(FAfterNewProc);
    }
    // Clears the registration only if it is still this panel's, so a panel registered later is not
    // lost.
    if (FCommands.TocPanel() == this) FCommands.SetTocPanel(nullptr);
}

void TfrCliToc::UnbindTable() {
    // Released in reverse order of use: the tree drops the table, then the logic goes, and last
    // the store that owns the table. Another order would leave the tree or the logic with a
    // dangling reference.
    FTree->SetTable(nullptr, FTree->Config());
    FLogic.reset();
    FStore.reset();
}

void TfrCliToc::BindTable(std::unique_ptr<IFxnTocStore> aStore) {
    // Does nothing for a null store or when a table is already bound. Unbind first to bind another
    // store.
    if (!aStore || FTree->Table()) return;
    FStore = std::move(aStore);
    FLogic = std::make_unique<TFxnTocLogic>(*FStore);
    dataset::TDAMemTable& table = FStore->TopicsTable();
    ui::TreeListConfig config;
    config.KeyField = QStringLiteral("idtopics");
    config.ParentField = QStringLiteral("idparent");
    // Siblings are sorted by this field, which is what makes moving a topic up or down visible.
    config.OrderField = QStringLiteral("order");
    config.RootValue = QString::fromLatin1(kFxnRootsParentId);
    config.Columns = {{QStringLiteral("caption"), tr("Title"), true},
                      {QStringLiteral("helpid"), tr("Help ID"), true},
                      {QStringLiteral("helpcontext"), tr("Help Context"), true}};
    config.TopNodeCaptionOnly = true;
    FTree->SetTable(&table, config);
    // The field's position is looked up once and captured by value, so drawing a node needs no
    // search by name. It holds as long as the table's fields do, and a new bind looks it up again.
    const int icon = table.FieldIndex(QStringLiteral("iconindex"));
    FTree->SetImages(shell::FxnImageListIcons(shell::TFxnImageListKind::Topics),
                     [icon](const ui::TreeListNodeInfo& node) {
                         bool ok = false;
                         // Empty text and text that is no number leave ok false and give -1, while
                         // "0" gives the valid index 0. Without ok the two could not be told
                         // apart, since toInt returns 0 on failure.
                         const int index = fieldText(node.Row, icon).toInt(&ok);
                         return TFxnTocLogic::NodeImageIndex(node.IsTopLevel, node.HasChildren,
                                                             node.Expanded, ok ? index : -1);
                     });
    // Has to follow SetTable, because refreshStateImages returns at once while the tree has no
    // table.
    refreshStateImages();
    const int visibility = table.FieldIndex(QStringLiteral("visibility"));
    FTree->SetStyleHook(
        [visibility](const ui::TreeListNodeInfo& node, int, QStyleOptionViewItem& option) {
            // Top-level nodes and nodes without a row keep the normal look.
            if (node.IsTopLevel || !node.Row) return;
            const TFxnTocLook look = TFxnTocLogic::LookOf(fieldText(node.Row, visibility));
            if (look == TFxnTocLook::Normal) return;
            // Every look other than Normal is italic, and NotGenerated is struck out as well.
            option.font.setItalic(true);
            option.font.setStrikeOut(look == TFxnTocLook::NotGenerated);
            // A selected node keeps its highlight colours, on which grey text would be hard to
            // read.
            if (!(option.state & QStyle::State_Selected)) {
                option.palette.setColor(QPalette::Text, QColor(128, 128, 128));
                option.palette.setColor(QPalette::WindowText, QColor(128, 128, 128));
            }
        });
}

// Runs at every bind and after each update of the status list. That update can come while no
// project is bound, hence the test for store and table.
void TfrCliToc::refreshStateImages() {
    dataset::TDAMemTable* table = FTree->Table();
    if (!FStore || !table) return;
    std::vector<QIcon> icons;
    for (const QImage& image : FStore->StatusImages())
        icons.emplace_back(QPixmap::fromImage(image));
    const int status = table->FieldIndex(QStringLiteral("idstatus"));
    // Icons and ids are taken from the store together and the ids are captured by value, so both
    // stay from the same state of the list until the next refresh.
    FTree->SetStateImages(
        std::move(icons), [ids = FStore->StatusIds(), status](const ui::TreeListNodeInfo& node) {
            return TFxnTocLogic::StateImageIndex(ids, fieldText(node.Row, status));
        });
}

void TfrCliToc::SetTocTreeViewExtendedMode(bool aValue) {
    // Repeating the present mode does not touch the tree.
    if (aValue == FExtended) return;
    FExtended = aValue;
    FTree->SetExtendedMode(aValue);
}

// Goes to the first child of the first top-level node, or to that node itself when it has no
// children. An empty tree gets no focused node.
void TfrCliToc::FocusFirstTopic(bool doExpandAll) {
    QWidget* view = FTree->View();
    // Painting is held back so that expanding and focusing show up as one step. Each path has to
    // reach the line that turns it on again, so do not return in between.
    view->setUpdatesEnabled(false);
    if (isVisible() && FTree->isEnabled()) FTree->setFocus();
    if (doExpandAll) FTree->ExpandAll();
    const QStringList top = FTree->ChildIds(QString());
    if (!top.isEmpty()) {
        const QStringList first = FTree->ChildIds(top.first());
        FTree->FocusNode(first.isEmpty() ? top.first() : first.first());
    }
    view->setUpdatesEnabled(true);
}

void TfrCliToc::StartCaptionEditing() {
    // When the panel sits in a closed dock, the dock has to be shown too, or the panel stays
    // hidden, the focus is not set and the editor would open out of sight.
    if (auto* dock = qobject_cast<QDockWidget*>(parentWidget())) dock->show();
    show();
    if (isVisible() && FTree->isEnabled()) FTree->setFocus();
    FTree->StartEditing(0);
}

QStringList TfrCliToc::GetSelectedTocTopicIds() const {
    return FTree->SelectedIds();
}

// Works on a list of ids taken beforehand, so the operation may change the tree. With a logic, the
// loop and the locking are left to it; without one a plain loop runs and doLockControls has no
// effect.
void TfrCliToc::ForEachTopicSelectedDo(bool doLockControls,
                                       const TFxnSelectedExecMethod& anOperation) {
    if (!anOperation) return;
    const QStringList ids = GetSelectedTocTopicIds();
    const auto run = [&anOperation](const QString& id) { anOperation(id); };
    if (FLogic)
        FLogic->ForEachTopic(ids, doLockControls, run);
    else
        for (const QString& id : ids) run(id);
}

void TfrCliToc::tvTocEdited(const QString& anId, int aColumn, const QString& aText) {
    if (!FLogic) return;
    // A failed edit goes to the log only, and the exception ends here instead of passing through
    // the tree.
    try {
        FLogic->StoreEdit(anId, aColumn, aText);
    } catch (const std::exception& e) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(e, QStringLiteral("TwinMain.tvTocEdited"));
    }
}

void TfrCliToc::tvTocMoveTo(const QString& anAttachId, ui::TreeAttachMode aMode,
                            const QStringList& aDraggedIds) {
    if (aDraggedIds.isEmpty()) return;
    // Open editors are cancelled in the other forms and in this tree before topics change their
    // place. An empty drag has already returned, so it disturbs no editing.
    SendMessageToAllForms(CM_CancelTocEditing, 0, 0);
    FTree->CancelEditing();
    if (!FLogic) return;
    try {
        // The cast needs both enums to keep the same values for the same modes.
        FLogic->MoveTopics(anAttachId, static_cast<TFxnTopicsAttachMode>(aMode), aDraggedIds);
    } catch (const std::exception& e) {
        // Unlike a failed edit, a failed move is handed to the commands' error report and not just
        // logged.
        FCommands.ReportError(e, QStringLiteral("TwinMain.tvTocMoveTo"));
    }
}

bool TfrCliToc::tvTocKeyDown(QKeyEvent* anEvent) {
    using C = TFxnTocKeyCommand;
    const C command = TFxnTocLogic::CommandForKey(anEvent->key(), anEvent->modifiers());
    // A key without a command is given back to the tree, which may then use it itself, for example
    // to move the focus.
    if (command == C::None) return false;
    // The panel only picks the command; the work is done by FCommands, under its guard, whose
    // result is the answer to the tree.
    return FCommands.RunGuarded([&] {
        using Add = TFxnCliTreeCommands::TocAdd;
        switch (command) {
            case C::Add:
                FCommands.actnTocAddExecute(Add::Add);
                break;
            case C::AddChild:
                FCommands.actnTocAddExecute(Add::AddChild);
                break;
            case C::Delete:
                FCommands.actnTocDeleteExecute();
                break;
            case C::MoveLeft:
                FCommands.actnMoveLeftExecute();
                break;
            case C::MoveUp:
                FCommands.actnMoveUpExecute();
                break;
            case C::MoveRight:
                FCommands.actnMoveRightExecute();
                break;
            case C::MoveDown:
                FCommands.actnMoveDownExecute();
                break;
            case C::None:
                break;
        }
        return true;
    });
}

bool TfrCliToc::IsInplaceEditing() {
    return FTree->IsEditing();
}

void TfrCliToc::CancelInplaceEdit() {
    FTree->CancelEditing();
}

// Ids outlast a rebuild of the rows, which model indexes would not, so the list can be given to
// RestoreSelection afterwards.
QStringList TfrCliToc::SaveSelection() {
    return FTree->SelectedIds();
}

void TfrCliToc::RestoreSelection(const QStringList& aSelection) {
    FTree->RestoreSelection(aSelection);
}

}  // namespace fxn
