// Registration of the tree panels.
#include "shell/tree/u_Cli_TreePanels.h"

#include <QAction>
#include <QDockWidget>
#include <QMenu>

#include <functional>
#include <memory>

#include "core/Fxn.Cli.MainWindow.h"
#include "platform/ui/Actions.h"
#include "shell/tree/fr_Cli_Keywords.h"
#include "shell/library/fr_Cli_Library.h"
#include "shell/tree/fr_Cli_Toc.h"
#include "shell/main/m_Cli_General.h"
#include "shell/tree/m_Cli_TreeCommands.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.LibraryItemsEx.h"
#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.TreePanelStores.h"
#include "shell/main/u_Cli_ImageLists.h"
#include "shell/main/u_Cli_Panels.h"
#include "data/Fxn.Data.Domain.h"

namespace fxn {

// Climbs from the frame through its parents to the dock widget around it and opens the menu kept
// in that dock's "contextMenu" property. A frame outside a dock, or a dock without such a menu,
// shows nothing.
void FxnShowPanelContextMenu(QWidget* aFrame, const QPoint& aGlobalPos) {
    QWidget* dock = aFrame;
    while (dock && !qobject_cast<QDockWidget*>(dock)) dock = dock->parentWidget();
    // A missing property yields a null object, which the cast passes on as null, so one test below
    // covers both cases.
    auto* menu =
        dock ? qobject_cast<QMenu*>(dock->property("contextMenu").value<QObject*>()) : nullptr;
    if (!menu) return;
    // The actions are brought up to date first, because popup shows the menu and returns at once.
    if (TmodGeneral* general = TmodGeneral::Instance()) general->UpdateActions();
    menu->popup(aGlobalPos);
}

namespace {
IFxnCliTocHost* gHost = nullptr;

// The one place the tree panels take the running connection: their stores are made over it.
TmodDataConnection* runningConnection() {
    return TmodDataConnection::Instance();
}

bool projectIsOpen() {
    TmodDataConnection* connection = runningConnection();
    return connection && connection->Projects().GetProjectIsOpen();
}

// Without a running connection the panel is left as it is; BindTreePanelTables can bind it later.
void bindToc(TfrCliToc& aPanel) {
    if (TmodDataConnection* connection = runningConnection())
        aPanel.BindTable(FxnTocStore(*connection));
}

void bindKeywords(TfrCliKeywords& aPanel) {
    if (TmodDataConnection* connection = runningConnection())
        aPanel.BindTable(FxnKeywordsStore(*connection));
}

// The main window as the panels' host: its current topic, which a focused node changes.
class TMainWindowTocHost : public IFxnCliTocHost {
public:
    explicit TMainWindowTocHost(IFxnCliMainWindow& aMain) : FMain(aMain) {}
    // Compares addresses: the question is whether this is the very same window object.
    bool IsHostOf(const IFxnCliMainWindow& aMain) const { return &FMain == &aMain; }
    QString GetCurrentIdTopic() const override { return FMain.CurrentIdTopic(); }
    bool GetTocChangeLocked() const override { return FMain.TocChangeLocked(); }
    void TocFocusedNodeChanged(const QString& /*aPreviousId*/, const QString& aCurrentId) override {
        // While the window has changes locked, moving the focus in the tree leaves its current
        // topic alone.
        if (FMain.TocChangeLocked()) return;
        FMain.SetCurrentIdTopic(aCurrentId);
    }

private:
    IFxnCliMainWindow& FMain;
};

// What the panels hold: the host set at each call, so panels made before the main window joined
// follow it once it has.
class TCurrentTocHost : public IFxnCliTocHost {
public:
    // Looks up the host on each call and keeps no pointer to it, so a replaced or destroyed window
    // host leaves nothing stale in the panels. FxnTocHost never returns this object, so forwarding
    // cannot loop.
    QString GetCurrentIdTopic() const override { return FxnTocHost().GetCurrentIdTopic(); }
    bool GetTocChangeLocked() const override { return FxnTocHost().GetTocChangeLocked(); }
    void TocFocusedNodeChanged(const QString& aPreviousId, const QString& aCurrentId) override {
        FxnTocHost().TocFocusedNodeChanged(aPreviousId, aCurrentId);
    }
};

// One static object serves both kinds of panel, which receive it by reference.
IFxnCliTocHost& currentTocHost() {
    static TCurrentTocHost host;
    return host;
}
}  // namespace

IFxnCliTocHost& FxnTocHost() {
    if (gHost) return *gHost;
    static auto* standIn = new TFxnCliTocState(&projectIsOpen);  // lives as long as the program
    return *standIn;
}

void SetFxnTocHost(IFxnCliTocHost* aHost) {
    gHost = aHost;
}

// Connects action names to the tree commands. The handlers capture the commands object by
// reference, and the extended view handler captures aGeneral too, so both must outlive any call of
// these handlers.
void RegisterTreeCommandActions(TmodGeneral& aGeneral) {
    TFxnCliTreeCommands& c = FxnTreeCommands();
    // Registering again, as happens when another window joins, starts with an empty history.
    c.ClearHistory();
    using Add = TFxnCliTreeCommands::TocAdd;
    const std::pair<const char*, std::function<void()>> handlers[] = {
        {"actnTocAdd", [&c] { c.actnTocAddExecute(Add::Add); }},
        {"actnTocAddChild", [&c] { c.actnTocAddExecute(Add::AddChild); }},
        {"actnTocAddBefore", [&c] { c.actnTocAddExecute(Add::AddBefore); }},
        {"actnTocAddAfter", [&c] { c.actnTocAddExecute(Add::AddAfter); }},
        {"actnTocDelete", [&c] { c.actnTocDeleteExecute(); }},
        {"actnTocRename", [&c] { c.actnTocRenameExecute(); }},
        {"actnMoveUp", [&c] { c.actnMoveUpExecute(); }},
        {"actnMoveDown", [&c] { c.actnMoveDownExecute(); }},
        {"actnMoveLeft", [&c] { c.actnMoveLeftExecute(); }},
        {"actnMoveRight", [&c] { c.actnMoveRightExecute(); }},
        {"actnTocSetDefaultIcon", [&c] { c.actnTocSetDefaultIconExecute(); }},
        {"actnTopicNormal", [&c] { c.SetSelectedTopicsKind(TFxnTopicKind::Normal); }},
        {"actnTopicEmpty", [&c] { c.SetSelectedTopicsKind(TFxnTopicKind::Empty); }},
        {"actnTopicLinkUrl", [&c] { c.SetSelectedTopicsKind(TFxnTopicKind::Url); }},
        {"actnTopicLinkFile", [&c] { c.SetSelectedTopicsKind(TFxnTopicKind::File); }},
        {"actnTopicHeaderDefault", [&c] { c.SetSelectedTopicsHeaderKind(0); }},
        {"actnTopicHeaderCustom", [&c] { c.SetSelectedTopicsHeaderKind(1); }},
        {"actnTopicHeaderHidden", [&c] { c.SetSelectedTopicsHeaderKind(2); }},
        {"actnTopicFooterDefault", [&c] { c.SetSelectedTopicsFooterKind(0); }},
        {"actnTopicFooterCustom", [&c] { c.SetSelectedTopicsFooterKind(1); }},
        {"actnTopicFooterHidden", [&c] { c.SetSelectedTopicsFooterKind(2); }},
        {"actnTopicVisible", [&c] { c.SetSelectedTopicsVisibility(0); }},
        {"actnTopicHiddenInToc", [&c] { c.SetSelectedTopicsVisibility(1); }},
        {"actnTopicHidden", [&c] { c.SetSelectedTopicsVisibility(2); }},
        {"actnTopicIncludedInBuildAll", [&c] { c.actnTopicIncludedInBuildAllExecute(); }},
        {"actnProjectOptions", [&c] { c.actnProjectOptionsExecute(); }},
        {"actnHistoryPrevious", [&c] { c.actnHistoryPreviousExecute(); }},
        {"actnHistoryNext", [&c] { c.actnHistoryNextExecute(); }},
        {"actnKeywordAdd", [&c] { c.actnKeywordAddExecute(false); }},
        {"actnKeywordAddChild", [&c] { c.actnKeywordAddExecute(true); }},
        {"actnKeywordDelete", [&c] { c.actnKeywordDeleteExecute(); }},
        {"actnKeywordMoveLeft", [&c] { c.actnKeywordMoveLeftExecute(); }},
        {"actnKeywordMoveRight", [&c] { c.actnKeywordMoveRightExecute(); }},
        {"actnKeywordRename", [&c] { c.actnKeywordRenameExecute(); }},
        {"actnKeywordAssociation", [&c] { c.actnKeywordAssociationExecute(); }},
        {"actnKeywordAssociatedTopics", [&c] { c.actnKeywordAssociatedTopicsExecute(); }},
        {"actnTopicAddToKeywords", [&c] { c.actnTopicAddToKeywordsExecute(); }},
    };
    // The handlers are attached by name, so an entry takes effect only if its text matches the
    // name of the action exactly.
    for (const auto& [name, handler] : handlers)
        aGeneral.SetActionHandler(QLatin1String(name), handler);
    // The check mark shows the view the tree is in.
    aGeneral.SetActionHandler(QStringLiteral("actnTocExtendedView"), [&c, &aGeneral] {
        // The mark is set from the state the command reports, not from what a click did to the
        // action. The action is looked up at each run and may be absent.
        const bool extended = c.actnTocExtendedViewExecute();
        if (QAction* a = aGeneral.Actions().action(QStringLiteral("actnTocExtendedView")))
            a->setChecked(extended);
    });
}

// Owns the host of the joined window, at most one at a time. Joining and leaving both go through
// this slot, while gHost only points into it.
std::unique_ptr<TMainWindowTocHost>& mainWindowHost() {
    static std::unique_ptr<TMainWindowTocHost> host;
    return host;
}

void JoinTreePanelsToMainWindow(IFxnCliMainWindow& aMain) {
    std::unique_ptr<TMainWindowTocHost>& host = mainWindowHost();
    // The assignment below destroys the previous host, so gHost must let go of it first.
    if (host && gHost == host.get()) SetFxnTocHost(nullptr);
    host = std::make_unique<TMainWindowTocHost>(aMain);
    SetFxnTocHost(host.get());
    // Without a TmodGeneral instance the window still becomes the host, but no actions are
    // connected; RegisterTreeCommandActions then has to be called separately.
    if (TmodGeneral* general = TmodGeneral::Instance()) RegisterTreeCommandActions(*general);
    // The window's request to focus the first topic reaches the topic panel.
    aMain.OnFocusFirstTopicRequested(aMain.Window(), [](bool doExpandAll) {
        // The panel is looked up when the request arrives, so it may be created after the window
        // joined; without one the request does nothing.
        if (TfrCliToc* toc = FxnTreeCommands().TocPanel()) toc->FocusFirstTopic(doExpandAll);
    });
    // A function is stored, not the list, so the large images are fetched only when someone asks
    // for them.
    FxnLargeImageListSource() = [] {
        return &shell::FxnImageList(shell::TFxnImageListKind::Large);
    };
}

void LeaveTreePanels(const IFxnCliMainWindow& aMain) {
    std::unique_ptr<TMainWindowTocHost>& host = mainWindowHost();
    // Only the window that joined last can leave. If A joins and then B, a later call for A
    // changes nothing and B stays the host.
    if (!host || !host->IsHostOf(aMain)) return;
    // Cleared before the reset, or gHost would point to a destroyed object. A host that someone
    // else has set in the meantime stays in place.
    if (gHost == host.get()) SetFxnTocHost(nullptr);
    host.reset();
}

// Binds the panels that exist now to the running connection. A panel created later is bound by its
// factory in RegisterTreePanels, so the two may happen in either order.
void BindTreePanelTables() {
    if (TfrCliToc* toc = FxnTreeCommands().TocPanel()) bindToc(*toc);
    if (TfrCliKeywords* keywords = FxnTreeCommands().KeywordsPanel()) bindKeywords(*keywords);
}

void RegisterTreePanels() {
    shell::RegisterShellPanel(QStringLiteral("toc"), [](QWidget* parent) -> QWidget* {
        auto* panel = new TfrCliToc(parent, FxnTreeCommands(), currentTocHost());
        bindToc(*panel);
        return panel;
    });
    shell::RegisterShellPanel(QStringLiteral("keywords"), [](QWidget* parent) -> QWidget* {
        auto* panel = new TfrCliKeywords(parent, FxnTreeCommands(), currentTocHost());
        // Binds at creation, like the topic panel; with no connection yet, the panel starts
        // unbound.
        bindKeywords(*panel);
        return panel;
    });
    RegisterLibraryPanel();
}

}  // namespace fxn
