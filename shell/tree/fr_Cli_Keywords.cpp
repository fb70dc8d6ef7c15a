// The keyword panel.
#include "shell/tree/fr_Cli_Keywords.h"
#include "shell/main/w_Cli_Debug.h"

#include <QDockWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "core/Fxn.Cli.FormBroadcast.h"
#include "core/Fxn.Cli.MainWindow.h"
#include "core/Fxn.Cli.Options.Global.h"
#include "core/Fxn.Cli.Options.Settings.h"
#include "core/Fxn.Cli.Services.DevExpress.TreeList.h"
#include "core/Fxn.Cli.Services.Localization.h"
#include "platform/container/Container.h"
#include "shell/tree/fr_Cli_Toc.h"
#include "shell/tree/u_Cli_KeywordsLogic.h"
#include "shell/tree/m_Cli_TreeCommands.h"
#include "shell/tree/u_Cli_TreePanels.h"
#include "shell/main/u_Cli_ImageLists.h"

namespace fxn {

// Wires the tree's handlers before any table is bound, so they have to cope with an empty FLogic.
// A table comes later through BindTable.
TfrCliKeywords::TfrCliKeywords(QWidget* aParent, TFxnCliTreeCommands& aCommands,
                               IFxnCliTocHost& aHost)
    : QWidget(aParent), FCommands(aCommands), FHost(aHost) {
    setObjectName(QStringLiteral("pnlKeywords"));
    setWindowTitle(tr("Keywords"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FTree = new ui::TreeList(this);
    FTree->setObjectName(QStringLiteral("tvKeywords"));
    // The debug window shows the tree once it has the focus.
    FxnInspectOnFocus(FTree);
    FTree->View()->setAccessibleName(FxnTr("Keywords"));
    layout->addWidget(FTree);
    setFocusProxy(FTree);
    // Either service may be missing and is then null, which is why the code tests FSvcEvents and
    // FSvcDebugLogging before calling them.
    FSvcEvents = FxnResolveIfRegistered<IFxnCliServiceEvents>();
    FSvcDebugLogging = FxnResolveIfRegistered<IFxnServiceDebugLogging>();

    // The column is ignored, since the tree has the caption as its only column.
    FTree->SetEditHandler(
        [this](const QString& id, int, const QString& text) { tvKeywordsEdited(id, text); });
    // The children of the empty id are the top-level nodes, and these refuse renaming. The ids are
    // compared without regard to case.
    FTree->SetCanEditHandler([this](const QString& id, int) {
        return !FTree->ChildIds(QString()).contains(id, Qt::CaseInsensitive);
    });
    FTree->SetMoveHandler([this](const QString& attach, ui::TreeAttachMode mode,
                                 const QStringList& ids) { tvKeywordsMoveTo(attach, mode, ids); });
    FTree->SetKeyHandler([this](QKeyEvent* e) { return tvKeywordsKeyDown(e); });
    // These keys go with the key handler above, which turns them into commands. Space is claimed
    // here but not in the contents panel, as it toggles the link of a keyword.
    FTree->SetClaimedKeys({QKeySequence(Qt::ControlModifier | Qt::Key_Left),
                           QKeySequence(Qt::ControlModifier | Qt::Key_Right),
                           QKeySequence(Qt::ControlModifier | Qt::Key_Insert),
                           QKeySequence(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Insert),
                           QKeySequence(Qt::ControlModifier | Qt::Key_Delete),
                           QKeySequence(Qt::Key_Insert), QKeySequence(Qt::Key_Delete),
                           QKeySequence(Qt::Key_Space)});
    FTree->SetFocusHandler([this](const QString&, const QString& id) {
        // Kept in the panel as well as in the logic: the focus can be reported while no logic
        // exists, and BindTable hands the id on later.
        FCurrentIdKeyword = id;
        if (FLogic) FLogic->SetCurrentIdKeyword(id);
        // The keyword commands follow the keyword.
        if (IFxnCliMainWindow* main = FxnMainWindow())
            main->SetCurrentIdKeyword(TFxnKeywordsLogic::KeywordForMainWindow(
                id, FTree->ChildIds(QString()).contains(id, Qt::CaseInsensitive)));
        // Comes after the logic has the new id, because the association check is about the focused
        // keyword.
        UpdateKeywordsAssociation();
    });
    connect(FTree, &ui::TreeList::ContextMenuRequested, this,
            [this](const QPoint& aPos, const QString&) { FxnShowPanelContextMenu(this, aPos); });
    FTree->SetImages(shell::FxnImageListIcons(shell::TFxnImageListKind::Keywords),
                     [this](const ui::TreeListNodeInfo& node) { return nodeImage(node); });
    // An item view gets its mouse and resize events on the viewport, so a filter on the view
    // itself would miss the clicks on the images.
    FTree->View()->viewport()->installEventFilter(this);

    if (auto* global = FxnResolveIfRegistered<IFxnCliOptionsGlobal>())
        if (auto* settings = FxnResolveIfRegistered<IFxnCliOptionsSettings>())
            TFxnTreeListConventions(*global, *settings, FSvcDebugLogging)
                .SetupCommonProperties_TreeList(FTree);
    FTree->SetExtendedMode(false);

    if (FSvcEvents) {
        FControlNeededProc =
            FSvcEvents->OnUIControlNeeded().Add([this](TUIControlType type, QObject*& control) {
                // Answers only when no earlier handler has supplied a control, so an answer
                // already given is not overwritten.
                if (type == TUIControlType::uiTreeKeywords && !control) control = this;
            });
        // The ids sent with the event are not used: UpdateKeywordsAssociation asks FHost for the
        // current topic.
        FTopicChangedProc = FSvcEvents->OnUICurrentTopicChanged().Add(
            [this](const QString&, const QString&) { UpdateKeywordsAssociation(); });
    }
    // Registered last, when the tree and its handlers are complete, because the commands can reach
    // the panel from here on.
    FCommands.SetKeywordsPanel(this);
}

TfrCliKeywords::~TfrCliKeywords() {
    // The handlers captured this panel, so they have to go before it does; an event sent later
    // would otherwise call into a destroyed object.
    if (FSvcEvents) {
        FSvcEvents->OnUIControlNeeded().Remove(FControlNeededProc);
        FSvcEvents->OnUICurrentTopicChanged().Remove(FTopicChangedProc);
    }
    // Another panel may have registered itself since, and its registration must stay.
    if (FCommands.KeywordsPanel() == this) FCommands.SetKeywordsPanel(nullptr);
}

int TfrCliKeywords::nodeImage(const ui::TreeListNodeInfo& aNode) const {
    // Without a logic no link is known, so only top-level nodes and the other nodes are told
    // apart.
    if (!FLogic) return aNode.IsTopLevel ? shell::kKeywordIconRoot : shell::kKeywordIconKeyword;
    switch (FLogic->ImageOf(aNode.Id, aNode.IsTopLevel)) {
        case TFxnKeywordImage::Root:
            return shell::kKeywordIconRoot;
        case TFxnKeywordImage::Linked:
            return shell::kKeywordIconLinked;
        case TFxnKeywordImage::Keyword:
            break;
    }
    return shell::kKeywordIconKeyword;
}

void TfrCliKeywords::UnbindTable() {
    // The order matters: the table belongs to the store, so the tree lets go of it first. The
    // logic was built on the store and goes next, the store last. The tree's configuration is
    // passed back unchanged.
    FTree->SetTable(nullptr, FTree->Config());
    FLogic.reset();
    FStore.reset();
}

void TfrCliKeywords::BindTable(std::unique_ptr<IFxnKeywordsStore> aStore) {
    // A bound panel keeps its store, and the one passed in is destroyed on return. To change
    // stores, call UnbindTable first.
    if (!aStore || FTree->Table()) return;
    FStore = std::move(aStore);
    FLogic = std::make_unique<TFxnKeywordsLogic>(*FStore);
    // Hands over a keyword that got the focus before this logic existed; otherwise the association
    // check would start without it.
    FLogic->SetCurrentIdKeyword(FCurrentIdKeyword);
    ui::TreeListConfig config;
    config.KeyField = QStringLiteral("idkeywords");
    config.ParentField = QStringLiteral("idparent");
    config.RootValue = QString::fromLatin1(kFxnRootsParentId);
    config.Columns = {{QStringLiteral("caption"), tr("Caption"), true}};
    config.TopNodeText = FxnTr("Project keywords");
    config.MultiSelect = true;
    // The tree gets its rows last, when the logic is ready to answer nodeImage and the edit and
    // move handlers. The table is lent, and FStore must keep it alive while the tree is bound.
    FTree->SetTable(&FStore->KeywordsTable(), config);
}

QStringList TfrCliKeywords::GetSelectedKeywordIds() const {
    return FTree->SelectedIds();
}

// The loop runs over a list of ids taken beforehand, so an operation that deletes or moves
// keywords does not disturb it. An empty function does nothing.
void TfrCliKeywords::ForEachKeywordSelectedDo(const TFxnSelectedExecMethod& anOperation) {
    if (!anOperation) return;
    for (const QString& id : GetSelectedKeywordIds()) anOperation(id);
}

// Works out the links first, then redraws the images, then reports. An unbound panel still redraws
// but reports nothing.
void TfrCliKeywords::UpdateKeywordsAssociation() {
    const bool changed = FLogic && FLogic->UpdateAssociation(FHost.GetCurrentIdTopic());
    FTree->RefreshLayout();
    // FLogic needs no test of its own here, since changed can be true only when it exists.
    if (changed && FAssociationCheckHandler) FAssociationCheckHandler(FLogic->AssociationChecked());
}

bool TfrCliKeywords::IsKeywordLinked(const QString& aKeywordId) const {
    return FLogic && FLogic->IsLinked(aKeywordId);
}

bool TfrCliKeywords::GetKeywordAssociationChecked() const {
    return FLogic && FLogic->AssociationChecked();
}

// Replaces the earlier handler and does not call the new one with the present state; a caller that
// needs it asks GetKeywordAssociationChecked.
void TfrCliKeywords::SetAssociationCheckHandler(std::function<void(bool)> aHandler) {
    FAssociationCheckHandler = std::move(aHandler);
}

void TfrCliKeywords::ToggleLink(const QString& aKeywordId) {
    if (!FLogic) return;
    // The topic is read once before the guarded call, so the link is made with the topic that was
    // current at the click.
    const QString topic = FHost.GetCurrentIdTopic();
    FCommands.RunGuarded([&] { return FLogic->ToggleLink(topic, aKeywordId); },
                         QStringLiteral("TwinMain.tvKeywordsClick"));
    // Runs whatever RunGuarded returned, so the images and the check mark show what the logic
    // holds now and not what the click intended.
    UpdateKeywordsAssociation();
}

// The dock may be closed and the panel hidden, and a hidden widget cannot take the focus. Both are
// therefore shown before the focus is set and column 0, the caption, opens for editing.
void TfrCliKeywords::StartCaptionEditing() {
    if (auto* dock = qobject_cast<QDockWidget*>(parentWidget())) dock->show();
    show();
    FTree->RefreshLayout();
    if (isVisible() && FTree->isEnabled()) FTree->setFocus();
    FTree->StartEditing(0);
}

void TfrCliKeywords::tvKeywordsEdited(const QString& anId, const QString& aText) {
    if (!FLogic) return;
    // A failed store is only logged, without a message to the user, and the exception does not
    // travel on into the tree that called the handler.
    try {
        FLogic->StoreCaption(anId, aText);
    } catch (const std::exception& e) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(e, QStringLiteral("TwinMain.tvKeywordsEdited"));
    }
}

void TfrCliKeywords::tvKeywordsMoveTo(const QString& anAttachId, ui::TreeAttachMode aMode,
                                      const QStringList& aDraggedIds) {
    if (aDraggedIds.isEmpty()) return;
    // Editing is cancelled before any keyword changes its place: the message reaches the other
    // forms, the direct call this tree. This happens even when the panel is unbound and nothing
    // will move.
    SendMessageToAllForms(CM_CancelKeywordsEditing, 0, 0);
    FTree->CancelEditing();
    if (!FLogic) return;
    FCommands.RunGuarded(
        [&] {
            // The cast relies on both enums giving the same numbers to the same modes; a change to
            // one needs the same change in the other.
            FLogic->MoveKeywords(anAttachId, static_cast<TFxnKeywordsAttachMode>(aMode),
                                 aDraggedIds);
            return true;
        },
        QStringLiteral("TwinMain.tvKeywordsMoveTo"));
}

bool TfrCliKeywords::tvKeywordsKeyDown(QKeyEvent* anEvent) {
    using C = TFxnKeywordsKeyCommand;
    const C command = TFxnKeywordsLogic::CommandForKey(anEvent->key(), anEvent->modifiers());
    // False tells the tree that the key was not used here. This also means that None never reaches
    // the switch below, where it is listed only for completeness.
    if (command == C::None) return false;
    // The commands run under the guard, and its result tells the tree whether the key was handled.
    return FCommands.RunGuarded([&] {
        switch (command) {
            case C::ToggleAssociation:
                FCommands.actnKeywordAssociationExecute();
                break;
            case C::Add:
                FCommands.actnKeywordAddExecute(false);
                break;
            case C::AddChild:
                FCommands.actnKeywordAddExecute(true);
                break;
            case C::Delete:
                FCommands.actnKeywordDeleteExecute();
                break;
            case C::MoveLeft:
                FCommands.actnKeywordMoveLeftExecute();
                break;
            case C::MoveRight:
                FCommands.actnKeywordMoveRightExecute();
                break;
            case C::None:
                break;
        }
        return true;
    });
}

// Reacts to resizing and to clicks on the images but swallows neither: the base class answers at
// the end, so the tree still selects and focuses the clicked node.
bool TfrCliKeywords::eventFilter(QObject* aWatched, QEvent* anEvent) {
    // Long captions widen the column (the tree scrolls sideways); short ones fill the width.
    if (aWatched == FTree->View()->viewport() && anEvent->type() == QEvent::Resize)
        FTree->FitColumnsToContent();
    if (aWatched == FTree->View()->viewport() && anEvent->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(anEvent);
        const QPoint pos = me->position().toPoint();
        // A click below the last node gives an invalid index and toggles nothing.
        const QModelIndex index = FTree->View()->indexAt(pos);
        if (index.isValid() && me->button() == Qt::LeftButton) {
            const QRect cell = FTree->View()->visualRect(index);
            // A view without an icon size of its own reports an invalid one, and 16 pixels are
            // used instead.
            const int icon =
                FTree->View()->iconSize().isValid() ? FTree->View()->iconSize().width() : 16;
            // The hit area starts at the left edge of the cell and is six pixels wider than the
            // icon. With the cell at 40 and icons of 16 pixels, x from 40 to 61 toggles the link
            // and 62 does not.
            if (pos.x() >= cell.left() && pos.x() < cell.left() + icon + 6)
                ToggleLink(index.data(ui::TreeListIdRole).toString());
        }
    }
    return QWidget::eventFilter(aWatched, anEvent);
}

bool TfrCliKeywords::IsInplaceEditing() {
    return FTree->IsEditing();
}

void TfrCliKeywords::CancelInplaceEdit() {
    FTree->CancelEditing();
}

// The selection is handed out as ids and not as model indexes, so the caller can hold it while the
// rows change.
QStringList TfrCliKeywords::SaveSelection() {
    return FTree->SelectedIds();
}

void TfrCliKeywords::RestoreSelection(const QStringList& aSelection) {
    FTree->RestoreSelection(aSelection);
}

}  // namespace fxn
