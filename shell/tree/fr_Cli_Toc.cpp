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
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.StatusCache.h"
#include "data/client/Fxn.Data.Topics.h"
#include "platform/container/Container.h"
#include "shell/tree/m_Cli_TreeCommands.h"
#include "shell/tree/u_Cli_TreePanels.h"
#include "shell/main/u_Cli_ImageLists.h"
#include "data/Fxn.Data.Domain.h"

namespace fxn {

namespace {

QString fieldText(const dataset::TDAMemRow* row, int field) {
    if (!row || field < 0 || std::size_t(field) >= row->Current.size()) return {};
    const QVariant& v = row->Current[std::size_t(field)];
    return v.isNull() ? QString() : v.toString();
}

}  // namespace

// ---- the stand-in host ----------------------------------------------------------------------

TFxnCliTocState::TFxnCliTocState() {
    FSvcEvents = FxnResolveIfRegistered<IFxnCliServiceEvents>();
}

void TFxnCliTocState::TocFocusedNodeChanged(const QString& aPreviousId, const QString& aCurrentId) {
    if (FTocChangeLocked) return;
    FPreviousIdTopic = FCurrentIdTopic;
    FCurrentIdTopic = aCurrentId;
    if (FCurrentIdTopic != FPreviousIdTopic)
        QTimer::singleShot(0, this, [this] { processCurrentTopic(); });
}

void TFxnCliTocState::processCurrentTopic() {
    TmodDataConnection* connection = TmodDataConnection::Instance();
    if (!connection || !connection->Projects().GetProjectIsOpen()) return;
    ++FProcessed;
    if (!FSvcEvents) return;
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

    FSvcEvents = FxnResolveIfRegistered<IFxnCliServiceEvents>();
    FSvcDebugLogging = FxnResolveIfRegistered<IFxnServiceDebugLogging>();

    FTree->SetEditHandler([this](const QString& id, int column, const QString& text) {
        tvTocEdited(id, column, text);
    });
    FTree->SetCanEditHandler([this](const QString& id, int column) {
        return column == 0 || id.compare(QLatin1String(kFxnRootTopicId), Qt::CaseInsensitive) != 0;
    });
    FTree->SetMoveHandler([this](const QString& attach, ui::TreeAttachMode mode,
                                 const QStringList& ids) { tvTocMoveTo(attach, mode, ids); });
    FTree->SetKeyHandler([this](QKeyEvent* e) { return tvTocKeyDown(e); });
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
    FTree->SetFocusHandler([this](const QString& previous, const QString& id) {
        FHost.TocFocusedNodeChanged(previous, id);
    });
    if (auto* global = FxnResolveIfRegistered<IFxnCliOptionsGlobal>())
        if (auto* settings = FxnResolveIfRegistered<IFxnCliOptionsSettings>())
            TFxnTreeListConventions(*global, *settings, FSvcDebugLogging)
                .SetupCommonProperties_TreeList(FTree);

    BindTable();
    SetTocTreeViewExtendedMode(false);

    if (FSvcEvents) {
        FControlNeededProc =
            FSvcEvents->OnUIControlNeeded().Add([this](TUIControlType type, QObject*& control) {
                if (type == TUIControlType::uiTreeToc && !control) control = this;
            });
        FStatusCacheProc =
            FSvcEvents->OnStatusListCacheUpdated().Add([this] { refreshStateImages(); });
        FAfterNewProc = FSvcEvents->OnAfterProjectNew().Add([this] { FocusFirstTopic(true); });
    }
    FCommands.SetTocPanel(this);
}

TfrCliToc::~TfrCliToc() {
    if (FSvcEvents) {
        FSvcEvents->OnUIControlNeeded().Remove(FControlNeededProc);
        FSvcEvents->OnStatusListCacheUpdated().Remove(FStatusCacheProc);
        FSvcEvents->OnAfterProjectNew().Remove(FAfterNewProc);
    }
    if (FCommands.TocPanel() == this) FCommands.SetTocPanel(nullptr);
}

int TfrCliToc::NodeImageIndex(const ui::TreeListNodeInfo& aNode, int anIconIndex) {
    if (aNode.IsTopLevel) return shell::kTopicIconProject;
    if (anIconIndex != -1) return anIconIndex;
    if (!aNode.HasChildren) return shell::kTopicIconPage;
    return aNode.Expanded ? shell::kTopicIconOpen : shell::kTopicIconClosed;
}

void TfrCliToc::UnbindTable() {
    FTree->SetTable(nullptr, FTree->Config());
}

void TfrCliToc::BindTable() {
    TmodDataConnection* connection = TmodDataConnection::Instance();
    if (!connection || FTree->Table()) return;
    dataset::TDAMemTable& table = connection->DoGetTable_UI(QStringLiteral("topics"));
    ui::TreeListConfig config;
    config.KeyField = QStringLiteral("idtopics");
    config.ParentField = QStringLiteral("idparent");
    config.OrderField = QStringLiteral("order");
    config.RootValue = QString::fromLatin1(kFxnRootsParentId);
    config.Columns = {{QStringLiteral("caption"), tr("Title"), true},
                      {QStringLiteral("helpid"), tr("Help ID"), true},
                      {QStringLiteral("helpcontext"), tr("Help Context"), true}};
    config.TopNodeCaptionOnly = true;
    FTree->SetTable(&table, config);
    const int icon = table.FieldIndex(QStringLiteral("iconindex"));
    FTree->SetImages(shell::FxnImageListIcons(shell::TFxnImageListKind::Topics),
                     [icon](const ui::TreeListNodeInfo& node) {
                         bool ok = false;
                         int index = fieldText(node.Row, icon).toInt(&ok);
                         return NodeImageIndex(node, ok ? index : -1);
                     });
    refreshStateImages();
    // Hidden topics are drawn italic, those not generated also struck out, grey unless selected.
    const int visibility = table.FieldIndex(QStringLiteral("visibility"));
    FTree->SetStyleHook(
        [visibility](const ui::TreeListNodeInfo& node, int, QStyleOptionViewItem& option) {
            if (node.IsTopLevel || !node.Row) return;
            const QString v = fieldText(node.Row, visibility);
            if (v != QLatin1String("1") && v != QLatin1String("2")) return;
            option.font.setItalic(true);
            option.font.setStrikeOut(v == QLatin1String("2"));
            if (!(option.state & QStyle::State_Selected)) {
                option.palette.setColor(QPalette::Text, QColor(128, 128, 128));
                option.palette.setColor(QPalette::WindowText, QColor(128, 128, 128));
            }
        });
}

void TfrCliToc::refreshStateImages() {
    TmodDataConnection* connection = TmodDataConnection::Instance();
    dataset::TDAMemTable* table = FTree->Table();
    if (!connection || !table) return;
    const TFxnStatusCache& cache = connection->StatusCache();
    std::vector<QIcon> icons;
    QStringList ids;
    for (int i = 0; i < cache.ImgListStatus().Count(); ++i)
        icons.emplace_back(QPixmap::fromImage(cache.ImgListStatus().Image(i, QSize(16, 16))));
    for (const TFxnStatusInfo& s : cache.StatusList()) ids << s.Id;
    const int status = table->FieldIndex(QStringLiteral("idstatus"));
    FTree->SetStateImages(std::move(icons), [ids, status](const ui::TreeListNodeInfo& node) {
        const QString id = fieldText(node.Row, status);
        if (id.isEmpty() ||
            id.compare(QLatin1String(kFxnDefaultStatusId), Qt::CaseInsensitive) == 0)
            return -1;
        for (qsizetype i = 0; i < ids.size(); ++i)
            if (ids[i].compare(id, Qt::CaseInsensitive) == 0) return int(i);
        return -1;
    });
}

void TfrCliToc::SetTocTreeViewExtendedMode(bool aValue) {
    if (aValue == FExtended) return;
    FExtended = aValue;
    FTree->SetExtendedMode(aValue);
}

void TfrCliToc::FocusFirstTopic(bool doExpandAll) {
    QWidget* view = FTree->View();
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
    if (auto* dock = qobject_cast<QDockWidget*>(parentWidget())) dock->show();
    show();
    if (isVisible() && FTree->isEnabled()) FTree->setFocus();
    FTree->StartEditing(0);
}

QStringList TfrCliToc::GetSelectedTocTopicIds() const {
    return FTree->SelectedIds();
}

void TfrCliToc::ForEachTopicSelectedDo(bool doLockControls,
                                       const TFxnSelectedExecMethod& anOperation) {
    if (!anOperation) return;
    const QStringList ids = GetSelectedTocTopicIds();
    TmodDataConnection* connection = TmodDataConnection::Instance();
    const bool lock = doLockControls && connection;
    if (lock) connection->BeginUpdateDataControls(data::dcgAll);
    try {
        for (const QString& id : ids) anOperation(id);
    } catch (...) {
        if (lock) connection->EndUpdateDataControls(data::dcgAll);
        throw;
    }
    if (lock) connection->EndUpdateDataControls(data::dcgAll);
}

void TfrCliToc::tvTocEdited(const QString& anId, int aColumn, const QString& aText) {
    TmodDataConnection* connection = TmodDataConnection::Instance();
    if (!connection) return;
    try {
        TFxnTopics& topics = connection->Topics();
        if (aColumn == 0) {
            topics.SetTopicCaption(anId, aText);
            if (FSvcEvents)
                FSvcEvents->OnLibraryItemCacheInvalidationNeeded().Invoke(
                    QStringList{QString::fromLatin1(kFxnTopicTitleVariableId)});
        } else if (aColumn == 1) {
            topics.SetTopicHelpId(anId, aText);
        } else if (aColumn == 2) {
            bool ok = false;
            const int context = aText.trimmed().toInt(&ok);
            topics.SetTopicHelpContext(anId, ok ? context : 0);
        }
    } catch (const std::exception& e) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(e, QStringLiteral("TwinMain.tvTocEdited"));
    }
}

void TfrCliToc::tvTocMoveTo(const QString& anAttachId, ui::TreeAttachMode aMode,
                            const QStringList& aDraggedIds) {
    if (aDraggedIds.isEmpty()) return;
    SendMessageToAllForms(CM_CancelTocEditing, 0, 0);
    FTree->CancelEditing();
    TmodDataConnection* connection = TmodDataConnection::Instance();
    if (!connection) return;
    dataset::TDAMemTable& table = connection->DoGetTable_UI(QStringLiteral("topics"));
    table.DisableControls();
    try {
        if (!anAttachId.isEmpty())
            connection->Topics().MoveTopic(aDraggedIds.first(), anAttachId,
                                           static_cast<TFxnTopicsAttachMode>(aMode));
    } catch (const std::exception& e) {
        table.EnableControls();
        FCommands.ReportError(e, QStringLiteral("TwinMain.tvTocMoveTo"));
        return;
    }
    table.EnableControls();
}

bool TfrCliToc::tvTocKeyDown(QKeyEvent* anEvent) {
    const Qt::KeyboardModifiers mods = anEvent->modifiers() & ~Qt::KeypadModifier;
    // Insert adds a topic after the focused one, Delete deletes it, as with Ctrl.
    if (mods == Qt::NoModifier &&
        (anEvent->key() == Qt::Key_Insert || anEvent->key() == Qt::Key_Delete))
        return FCommands.RunGuarded([&] {
            if (anEvent->key() == Qt::Key_Insert)
                FCommands.actnTocAddExecute(TFxnCliTreeCommands::TocAdd::Add);
            else
                FCommands.actnTocDeleteExecute();
            return true;
        });
    if (!(mods & Qt::ControlModifier)) return false;
    const bool shift = mods & Qt::ShiftModifier;
    if (mods & ~(Qt::ControlModifier | Qt::ShiftModifier)) return false;
    return FCommands.RunGuarded([&] {
        switch (anEvent->key()) {
            case Qt::Key_Left:
                if (shift) return false;
                FCommands.actnMoveLeftExecute();
                return true;
            case Qt::Key_Up:
                if (shift) return false;
                FCommands.actnMoveUpExecute();
                return true;
            case Qt::Key_Right:
                if (shift) return false;
                FCommands.actnMoveRightExecute();
                return true;
            case Qt::Key_Down:
                if (shift) return false;
                FCommands.actnMoveDownExecute();
                return true;
            case Qt::Key_Insert:
                FCommands.actnTocAddExecute(shift ? TFxnCliTreeCommands::TocAdd::AddChild
                                                  : TFxnCliTreeCommands::TocAdd::Add);
                return true;
            case Qt::Key_Delete:
                if (shift) return false;
                FCommands.actnTocDeleteExecute();
                return true;
            default:
                return false;
        }
    });
}

bool TfrCliToc::IsInplaceEditing() {
    return FTree->IsEditing();
}

void TfrCliToc::CancelInplaceEdit() {
    FTree->CancelEditing();
}

QStringList TfrCliToc::SaveSelection() {
    return FTree->SelectedIds();
}

void TfrCliToc::RestoreSelection(const QStringList& aSelection) {
    FTree->RestoreSelection(aSelection);
}

}  // namespace fxn
