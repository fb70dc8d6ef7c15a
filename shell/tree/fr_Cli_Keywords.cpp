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
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Keywords.h"
#include "data/client/Fxn.Data.Topics.h"
#include "data/client/Fxn.Data.TopicsKeywords.h"
#include "platform/container/Container.h"
#include "shell/tree/fr_Cli_Toc.h"
#include "shell/tree/m_Cli_TreeCommands.h"
#include "shell/tree/u_Cli_TreePanels.h"
#include "shell/main/u_Cli_ImageLists.h"

namespace fxn {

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
    FSvcEvents = FxnResolveIfRegistered<IFxnCliServiceEvents>();
    FSvcDebugLogging = FxnResolveIfRegistered<IFxnServiceDebugLogging>();

    FTree->SetEditHandler(
        [this](const QString& id, int, const QString& text) { tvKeywordsEdited(id, text); });
    FTree->SetCanEditHandler([this](const QString& id, int) {
        return !FTree->ChildIds(QString()).contains(id, Qt::CaseInsensitive);
    });
    FTree->SetMoveHandler([this](const QString& attach, ui::TreeAttachMode mode,
                                 const QStringList& ids) { tvKeywordsMoveTo(attach, mode, ids); });
    FTree->SetKeyHandler([this](QKeyEvent* e) { return tvKeywordsKeyDown(e); });
    FTree->SetClaimedKeys({QKeySequence(Qt::ControlModifier | Qt::Key_Left),
                           QKeySequence(Qt::ControlModifier | Qt::Key_Right),
                           QKeySequence(Qt::ControlModifier | Qt::Key_Insert),
                           QKeySequence(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Insert),
                           QKeySequence(Qt::ControlModifier | Qt::Key_Delete),
                           QKeySequence(Qt::Key_Insert), QKeySequence(Qt::Key_Delete),
                           QKeySequence(Qt::Key_Space)});
    FTree->SetFocusHandler([this](const QString&, const QString& id) {
        FCurrentIdKeyword = id;
        // The keyword commands follow the keyword; the root row is none.
        if (IFxnCliMainWindow* main = FxnMainWindow())
            main->SetCurrentIdKeyword(
                FTree->ChildIds(QString()).contains(id, Qt::CaseInsensitive) ? QString() : id);
        UpdateKeywordsAssociation();
    });
    connect(FTree, &ui::TreeList::ContextMenuRequested, this,
            [this](const QPoint& aPos, const QString&) { FxnShowPanelContextMenu(this, aPos); });
    FTree->SetImages(shell::FxnImageListIcons(shell::TFxnImageListKind::Keywords),
                     [this](const ui::TreeListNodeInfo& node) {
                         if (node.IsTopLevel) return shell::kKeywordIconRoot;
                         return FCurrentKeywordsAssociated.contains(node.Id)
                                    ? shell::kKeywordIconLinked
                                    : shell::kKeywordIconKeyword;
                     });
    FTree->View()->viewport()->installEventFilter(this);

    if (auto* global = FxnResolveIfRegistered<IFxnCliOptionsGlobal>())
        if (auto* settings = FxnResolveIfRegistered<IFxnCliOptionsSettings>())
            TFxnTreeListConventions(*global, *settings, FSvcDebugLogging)
                .SetupCommonProperties_TreeList(FTree);
    BindTable();
    FTree->SetExtendedMode(false);

    if (FSvcEvents) {
        FControlNeededProc =
            FSvcEvents->OnUIControlNeeded().Add([this](TUIControlType type, QObject*& control) {
                if (type == TUIControlType::uiTreeKeywords && !control) control = this;
            });
        FTopicChangedProc = FSvcEvents->OnUICurrentTopicChanged().Add(
            [this](const QString&, const QString&) { UpdateKeywordsAssociation(); });
    }
    FCommands.SetKeywordsPanel(this);
}

TfrCliKeywords::~TfrCliKeywords() {
    if (FSvcEvents) {
        FSvcEvents->OnUIControlNeeded().Remove(FControlNeededProc);
        FSvcEvents->OnUICurrentTopicChanged().Remove(FTopicChangedProc);
    }
    if (FCommands.KeywordsPanel() == this) FCommands.SetKeywordsPanel(nullptr);
}

void TfrCliKeywords::UnbindTable() {
    FTree->SetTable(nullptr, FTree->Config());
}

void TfrCliKeywords::BindTable() {
    TmodDataConnection* connection = TmodDataConnection::Instance();
    if (!connection || FTree->Table()) return;
    ui::TreeListConfig config;
    config.KeyField = QStringLiteral("idkeywords");
    config.ParentField = QStringLiteral("idparent");
    config.RootValue = QString::fromLatin1(kFxnRootsParentId);
    config.Columns = {{QStringLiteral("caption"), tr("Caption"), true}};
    config.TopNodeText = FxnTr("Project keywords");
    config.MultiSelect = true;
    FTree->SetTable(&connection->DoGetTable_UI(QStringLiteral("keywords")), config);
}

QStringList TfrCliKeywords::GetSelectedKeywordIds() const {
    return FTree->SelectedIds();
}

void TfrCliKeywords::ForEachKeywordSelectedDo(const TFxnSelectedExecMethod& anOperation) {
    if (!anOperation) return;
    for (const QString& id : GetSelectedKeywordIds()) anOperation(id);
}

void TfrCliKeywords::UpdateKeywordsAssociation() {
    FCurrentKeywordsAssociated.clear();
    TmodDataConnection* connection = TmodDataConnection::Instance();
    const QString topic = FHost.GetCurrentIdTopic();
    bool checked = false;
    if (connection && !topic.isEmpty()) {
        for (const QString& id : connection->TopicsKeywords().GetKeywordsAssociatedWithTopic(topic))
            FCurrentKeywordsAssociated.insert(id);
        checked =
            !FCurrentIdKeyword.isEmpty() &&
            connection->TopicsKeywords().AreTopicAndKeywordAssociated(topic, FCurrentIdKeyword);
    }
    FTree->RefreshLayout();
    if (checked != FAssociationChecked) {
        FAssociationChecked = checked;
        if (FAssociationCheckHandler) FAssociationCheckHandler(checked);
    }
}

bool TfrCliKeywords::IsKeywordLinked(const QString& aKeywordId) const {
    return FCurrentKeywordsAssociated.contains(aKeywordId);
}

void TfrCliKeywords::SetAssociationCheckHandler(std::function<void(bool)> aHandler) {
    FAssociationCheckHandler = std::move(aHandler);
}

void TfrCliKeywords::ToggleLink(const QString& aKeywordId) {
    TmodDataConnection* connection = TmodDataConnection::Instance();
    const QString topic = FHost.GetCurrentIdTopic();
    if (!connection || topic.isEmpty() || aKeywordId.isEmpty()) return;
    FCommands.RunGuarded(
        [&] {
            TFxnTopicsKeywords& links = connection->TopicsKeywords();
            if (links.AreTopicAndKeywordAssociated(topic, aKeywordId))
                links.DissociateTopicFromKeyword(topic, aKeywordId);
            else
                links.AssociateTopicWithKeyword(topic, aKeywordId);
            return true;
        },
        QStringLiteral("TwinMain.tvKeywordsClick"));
    UpdateKeywordsAssociation();
}

void TfrCliKeywords::StartCaptionEditing() {
    if (auto* dock = qobject_cast<QDockWidget*>(parentWidget())) dock->show();
    show();
    FTree->RefreshLayout();
    if (isVisible() && FTree->isEnabled()) FTree->setFocus();
    FTree->StartEditing(0);
}

void TfrCliKeywords::tvKeywordsEdited(const QString& anId, const QString& aText) {
    TmodDataConnection* connection = TmodDataConnection::Instance();
    if (!connection) return;
    try {
        connection->Keywords().SetKeywordCaption(anId, aText);
    } catch (const std::exception& e) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(e, QStringLiteral("TwinMain.tvKeywordsEdited"));
    }
}

void TfrCliKeywords::tvKeywordsMoveTo(const QString& anAttachId, ui::TreeAttachMode aMode,
                                      const QStringList& aDraggedIds) {
    if (aDraggedIds.isEmpty()) return;
    SendMessageToAllForms(CM_CancelKeywordsEditing, 0, 0);
    FTree->CancelEditing();
    TmodDataConnection* connection = TmodDataConnection::Instance();
    if (!connection) return;
    dataset::TDAMemTable& table = connection->DoGetTable_UI(QStringLiteral("keywords"));
    table.DisableControls();
    FCommands.RunGuarded(
        [&] {
            if (!anAttachId.isEmpty())
                for (const QString& id : aDraggedIds)
                    connection->Keywords().MoveKeyword(id, anAttachId,
                                                       static_cast<TFxnKeywordsAttachMode>(aMode));
            return true;
        },
        QStringLiteral("TwinMain.tvKeywordsMoveTo"));
    table.EnableControls();
}

bool TfrCliKeywords::tvKeywordsKeyDown(QKeyEvent* anEvent) {
    const Qt::KeyboardModifiers mods = anEvent->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::NoModifier && anEvent->key() == Qt::Key_Space) {
        return FCommands.RunGuarded([&] {
            FCommands.actnKeywordAssociationExecute();
            return true;
        });
    }
    // Insert adds a keyword, Delete deletes the focused one, as with Ctrl.
    if (mods == Qt::NoModifier &&
        (anEvent->key() == Qt::Key_Insert || anEvent->key() == Qt::Key_Delete))
        return FCommands.RunGuarded([&] {
            if (anEvent->key() == Qt::Key_Insert)
                FCommands.actnKeywordAddExecute(false);
            else
                FCommands.actnKeywordDeleteExecute();
            return true;
        });
    if (mods != Qt::ControlModifier && mods != (Qt::ControlModifier | Qt::ShiftModifier))
        return false;
    const bool shift = mods & Qt::ShiftModifier;
    return FCommands.RunGuarded([&] {
        switch (anEvent->key()) {
            case Qt::Key_Left:
                if (shift) return false;
                FCommands.actnKeywordMoveLeftExecute();
                return true;
            case Qt::Key_Right:
                if (shift) return false;
                FCommands.actnKeywordMoveRightExecute();
                return true;
            case Qt::Key_Insert:
                FCommands.actnKeywordAddExecute(shift);
                return true;
            case Qt::Key_Delete:
                if (shift) return false;
                FCommands.actnKeywordDeleteExecute();
                return true;
            default:
                return false;
        }
    });
}

bool TfrCliKeywords::eventFilter(QObject* aWatched, QEvent* anEvent) {
    // Long captions widen the column (the tree scrolls sideways); short ones fill the width.
    if (aWatched == FTree->View()->viewport() && anEvent->type() == QEvent::Resize)
        FTree->FitColumnsToContent();
    if (aWatched == FTree->View()->viewport() && anEvent->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(anEvent);
        const QPoint pos = me->position().toPoint();
        const QModelIndex index = FTree->View()->indexAt(pos);
        if (index.isValid() && me->button() == Qt::LeftButton) {
            const QRect cell = FTree->View()->visualRect(index);
            const int icon =
                FTree->View()->iconSize().isValid() ? FTree->View()->iconSize().width() : 16;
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

QStringList TfrCliKeywords::SaveSelection() {
    return FTree->SelectedIds();
}

void TfrCliKeywords::RestoreSelection(const QStringList& aSelection) {
    FTree->RestoreSelection(aSelection);
}

}  // namespace fxn
