// The main window and the shell's start-up and shutdown stages.
#include "shell/main/w_Cli_Main.h"

#include "shell/main/u_Cli_WelcomeLogic.h"
#include "shell/main/u_Cli_WindowStateLogic.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QDesktopServices>
#include <QDir>
#include <QUrl>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QSysInfo>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <cmath>

#include "core/Fxn.Cli.FormBroadcast.h"
#include "core/Fxn.Cli.Options.Global.h"
#include "core/Fxn.Cli.Options.Settings.h"
#include "core/Fxn.Cli.Services.DevExpress.h"
#include "core/Fxn.Cli.Services.Events.h"
#include "core/Fxn.Cli.Services.Localization.h"
#include "core/Fxn.Cli.Services.Strings.h"
#include "core/Fxn.Cli.Services.UserNotification.h"
#include "core/base/Fxn.Services.DebugLogging.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.Topics.h"
#include "data/client/Fxn.Data.TopicsEx.h"
#include "data/client/Fxn.Data.UI.h"
#include "data/client/Fxn.Data.Meta.h"
#include "platform/container/Container.h"
#include "platform/settings/RegistryStore.h"
#include "platform/ui/Actions.h"
#include "platform/ui/Docking.h"
#include "platform/ui/CompletionList.h"
#include "platform/ui/Ribbon.h"
#include "platform/ui/TreeList.h"
#include "shell/main/Fxn.Cli.Forms.WaitStatus.h"
#include "shell/main/fr_Cli_Base.h"
#include "shell/options/fr_Cli_ProjectOptions.h"
#include "shell/editor/fr_Cli_TopicEditor.h"
#include "shell/main/fr_Cli_Welcome.h"
#include "richtext/view/RVEditControl.h"
#include "richtext/view/actions/RVAControlPanel.h"
#include "shell/tree/fr_Cli_Keywords.h"
#include "shell/library/fr_Cli_Library.h"
#include "shell/library/m_Cli_LibraryCommands.h"
#include "shell/tree/fr_Cli_Toc.h"
#include "shell/main/m_Cli_General.h"
#include "shell/tree/m_Cli_TreeCommands.h"
#include "shell/find/u_Cli_FindResults.h"
#include "shell/main/u_Cli_Help.h"
#include "shell/main/u_Cli_ScreenScale.h"
#include "shell/main/u_Cli_ImageLists.h"
#include "shell/main/u_Cli_Panels.h"
#include "core/Fxn.Cli.Dictionaries.h"
#include "shell/editor/u_Cli_EditorCommands.h"
#include "shell/editor/u_Cli_RibbonEditing.h"
#include "shell/tree/u_Cli_RibbonTopicMenus.h"
#include "shell/tree/u_Cli_TreePanels.h"
#include "data/Fxn.Data.Domain.h"
#include "shell/find/w_Cli_FindAndReplace.h"
#include "shell/analyzer/w_Cli_Analyzer.h"
#include "shell/main/w_Cli_NewProject.h"
#include "shell/generation/w_Cli_Generator.h"
#include "shell/main/u_Cli_RibbonMenus.h"

namespace fxn {
namespace {

// Builds the main window and drives it from start-up to close. The constructor makes the docked
// panels and the status bar; FinishLoading later runs _DoFinishLoading, which adds the ribbon,
// command handlers and event subscriptions once the command module exists. A change of topic goes
// from SetCurrentIdTopic through a posted message to ProcessCurrentTopic, which picks the central
// frame and refreshes the ribbon's topic boxes. Layout, placement and each project's view are kept
// per user in the settings store. StartUnloading must run before the data connection goes;
// gMainWindow is null while no window exists.
TwinMain* gMainWindow = nullptr;

const QString kSettingsKey = QString::fromLatin1(kFxnSettingsKey);
const QString kBarsKey = kSettingsKey + QStringLiteral("\\Bars");
const QString kDockingKey = kSettingsKey + QStringLiteral("\\Docking");
const QString kFormsKey = kSettingsKey + QStringLiteral("\\Forms");

// The ids of the built-in variables whose cached values follow the project's fields.
const char* const kProjectTitleVariable = kFxnProjectTitleVariableId;
const char* const kProjectFieldVariables[] = {
    kFxnProjectAuthorVariableId, kFxnProjectCommentVariableId, kFxnProjectCopyrightVariableId,
    kFxnProjectSummaryVariableId, kFxnProjectVersionVariableId};

// The table is a static inside a function, so it is built on first use. A RegisterShellFrame call
// made during static initialization of another source therefore still finds a valid table.
QHash<QString, TFxnFrameFactory>& frameFactories() {
    static QHash<QString, TFxnFrameFactory> factories;
    return factories;
}

// A frame whose role has not landed: its caption only.
class TfrmEmpty : public TfrmBase {
public:
    TfrmEmpty(const QString& aCaption, QWidget* aParent) : TfrmBase(aParent), caption_(aCaption) {}
    QString GetCaption() override { return caption_; }

private:
    QString caption_;
};

void openAddress(const QString& anAddress) {
    QDesktopServices::openUrl(QUrl(anAddress));
}

// Runs f and turns a std::exception into a log entry plus an error box, then returns normally, so
// the caller goes on with whatever f had done so far. The name only labels the log entry, and a
// null log skips the logging but not the message.
template <class F>
void guarded(IFxnServiceDebugLogging* log, const char* name, F&& f) {
    // No exception crosses the event loop: it is logged and shown.
    try {
        f();
    } catch (const std::exception& e) {
        if (log) log->LogException(e, QString::fromLatin1(name));
        container::ServiceLocator::global().resolve<IFxnCliServiceUserNotification>().NotifyUser(
            QString::fromUtf8(e.what()), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, -1);
    }
}

}  // namespace

// Second start-up stage. The frames are made first, hidden, so that later FrameForRole calls find
// them in the cache. The command module then finishes before the window, whose own stage builds
// the ribbon from that module's actions. On a command-line run no frame or find window is made.
void FinishLoading() {
    auto& options = container::ServiceLocator::global().resolve<IFxnCliOptionsGlobal>();
    // A run of the command line makes no form.
    if (!options.GetIsRunningFromCommandLine() && gMainWindow) {
        // The secondary forms: the frames of the editor panel, created hidden.
        for (const char* role : {"welcome", "projectoptions", "topiceditor"})
            gMainWindow->FrameForRole(QLatin1String(role));
        // The find window lives as long as the main window.
        new TwinFindAndReplace(gMainWindow, &TmodDataConnection::Instance);
    }
    if (TmodGeneral* general = TmodGeneral::Instance()) general->_DoFinishLoading();
    if (gMainWindow) gMainWindow->_DoFinishLoading();
    // The generation window, made once for the program's life.
    if (gMainWindow && TmodDataConnection::Instance())
        FxnCreateGenerationWindow(*TmodDataConnection::Instance(), gMainWindow);
}

// Releases what still looks at the data connection, so it must run while that connection is alive.
// Each panel is optional and is skipped when it was not made. A KeepProjectView call after this
// point finds no filled contents tree and leaves the stored view alone.
void StartUnloading() {
    FxnFreeGenerationWindow();
    SetLiveSpellHost(nullptr);
    // The tree panels let the data connection's tables go before the connection goes.
    TFxnCliTreeCommands& commands = FxnTreeCommands();
    if (TfrCliToc* toc = commands.TocPanel()) toc->UnbindTable();
    if (TfrCliKeywords* keywords = commands.KeywordsPanel()) keywords->UnbindTable();
    if (TfrCliLibrary* library = FxnLibraryPanel()) library->UnbindTable();
    // The analyzer window holds reporters over the project: it goes before the connection.
    FxnFreeAnalyzerWindow();
}

// A second registration for a role replaces the first. The factory must be registered before the
// role is first asked for, because FrameForRole keeps the frame it made; for "welcome" a factory
// is not consulted at all.
void RegisterShellFrame(const QString& aRole, TFxnFrameFactory aFactory) {
    frameFactories().insert(aRole, std::move(aFactory));
}

// First start-up stage. It may use the services resolved here but not the command module, so the
// ribbon waits for _DoFinishLoading. BuildStatusBar has to come before SetZoomLevel, which moves
// the slider made there.
TwinMain::TwinMain() {
    setObjectName(QStringLiteral("winMain"));
    setWindowTitle(QStringLiteral("Folionix"));
    auto& locator = container::ServiceLocator::global();
    FOptionsGlobal = &locator.resolve<IFxnCliOptionsGlobal>();
    FOptionsSettings = &locator.resolve<IFxnCliOptionsSettings>();
    FSvcDevExpress = &locator.resolve<IFxnCliServiceDevExpress>();
    FSvcEvents = &locator.resolve<IFxnCliServiceEvents>();
    FSvcDebugLogging = &locator.resolve<IFxnServiceDebugLogging>();
    gMainWindow = this;
    SetFxnMainWindow(this);
    // A file dialog's completion list never takes the click meant for the dialog.
    ui::AdoptFileDialogCompletionLists();
    resize(1024, 700);
    dockManager = new ui::DockManager(this);
    BuildDocking();
    BuildStatusBar();
    // Taken after BuildDocking has applied the designed arrangement and before a stored one is
    // read, so RestoreDockingLayout has something complete to fall back on.
    FDesignedLayout = dockManager->saveLayout();
    // When a reset was asked for, the stored zoom, docking and placement are not read: the window
    // keeps its 1024 by 700 size and the slider stays at 100.
    if (FOptionsGlobal->GetResetSettings()) {
        DesignedLayout();
    } else {
        // The ribbon and its toolbars need the command module: they are built in the second
        // stage; the layout that needs no command is restored now.
        SetZoomLevel(FOptionsSettings->GetZoomLevel());
        RestoreDockingLayout();
        RestorePlacement();
        dockManager->capPanelSizes(0.7);
    }
    // A floating panel's keys reach the window's commands.
    dockManager->setKeyHandler([](QKeyEvent* e) {
        TmodGeneral* general = TmodGeneral::Instance();
        return general && general->Actions().triggerShortcut(QKeySequence(e->keyCombination()));
    });
}

// Everything that could call back into the window is detached first: the event handlers capture
// this, and the command module holds a pointer to it. The shared pointers are cleared only if they
// still name this window, so a successor that has already registered itself is left in place.
TwinMain::~TwinMain() {
    LeaveTreePanels(*this);
    UnsubscribeEvents();
    if (FImportWaitStatus && &FxnImportWaitStatus() == FImportWaitStatus.get())
        FxnSetImportWaitStatus(nullptr);
    if (gMainWindow == this) gMainWindow = nullptr;
    if (FxnMainWindow() == this) SetFxnMainWindow(nullptr);
    SetFxnFindResults(nullptr);
    if (TmodGeneral* general = TmodGeneral::Instance()) {
        general->SetMainWindow(nullptr);
        general->OnFillCommandSnapshot = nullptr;
    }
}

// ---- Building --------------------------------------------------------------------------------

void TwinMain::BuildDocking() {
    ui::CentralPanel* main = dockManager->centralPanel();
    main->setCaption(FxnTr("Topic Editor"));
    // A panel creator may answer null when nothing is registered for a role. The empty widget put
    // in its place gives the dock something to hold, so the panel pointers are valid and the
    // layout code can treat the five panels alike.
    auto panel = [this](const char* name, const QString& caption, QWidget* content,
                        Qt::DockWidgetArea area, bool canFloat) {
        if (!content) {
            content = new QWidget;
            content->setObjectName(QStringLiteral("emptyPanel"));
        }
        return dockManager->addPanel(QLatin1String(name), caption, content, area, canFloat);
    };
    pnlToc = panel("pnlToc", FxnTr("Table of contents"),
                   shell::CreateShellPanel(QStringLiteral("toc"), nullptr), Qt::LeftDockWidgetArea,
                   true);
    pnlLibrary = panel("pnlLibrary", FxnTr("Library"),
                       shell::CreateShellPanel(QStringLiteral("library"), nullptr),
                       Qt::RightDockWidgetArea, true);
    pnlKeywords = panel("pnlKeywords", FxnTr("Keywords"),
                        shell::CreateShellPanel(QStringLiteral("keywords"), nullptr),
                        Qt::RightDockWidgetArea, true);
    dockManager->splitBelow(QStringLiteral("pnlLibrary"), QStringLiteral("pnlKeywords"));
    auto* results = new QWidget;
    auto* layout = new QVBoxLayout(results);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar(results);
    bar->setObjectName(QStringLiteral("barSearchResults"));
    bar->setWindowTitle(FxnTr("Search results"));
    layout->addWidget(bar);
    // The matches of the last find run; a double click locates one in its topic.
    auto* resultsModel = new TFxnFindResultsModel(results);
    // Publishes the model so that the find code and FillCommandSnapshot can reach it without the
    // window. It belongs to the results widget, so the destructor withdraws the pointer.
    SetFxnFindResults(resultsModel);
    lbFindResults = new QListView(results);
    lbFindResults->setObjectName(QStringLiteral("lbFindResults"));
    lbFindResults->setAccessibleName(FxnTr("Find results"));
    lbFindResults->setUniformItemSizes(true);
    lbFindResults->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lbFindResults->setModel(resultsModel);
    // setModel gives the view a new selection model, so this connection has to come after it. The
    // row kept in the model is what FillCommandSnapshot later reports as the selected find result;
    // with no current index the row is -1.
    connect(lbFindResults->selectionModel(), &QItemSelectionModel::currentChanged, resultsModel,
            [resultsModel](const QModelIndex& i) { resultsModel->SetCurrentRow(i.row()); });
    connect(resultsModel, &QAbstractItemModel::modelReset, lbFindResults,
            [this] { lbFindResults->scrollToTop(); });
    connect(lbFindResults, &QListView::doubleClicked, this, [] {
        if (TmodGeneral* general = TmodGeneral::Instance())
            if (QAction* locate = general->Actions().action(QStringLiteral("actnSearchLocate"))) {
                // The enabled state may be older than the click that selected this row, so the
                // actions are refreshed before the state is tested.
                general->UpdateActions();
                if (locate->isEnabled()) locate->trigger();
            }
    });
    layout->addWidget(lbFindResults);
    pnlFindResults =
        panel("pnlFindResults", FxnTr("Find results"), results, Qt::BottomDockWidgetArea, false);
    pnlTopicProperties = panel("pnlTopicProperties", FxnTr("Topic properties"),
                               shell::CreateShellPanel(QStringLiteral("topicproperties"), nullptr),
                               Qt::RightDockWidgetArea, true);
    DesignedLayout();
}

// The designed arrangement: contents docked and shown, library and keywords in one auto-hidden
// container, find results and topic properties auto-hidden.
void TwinMain::DesignedLayout() {
    // Showing comes first and auto-hide second, so a panel that was closed returns to its designed
    // state too. The calls sit inside one update block, so the intermediate arrangements are not
    // laid out one by one. It also serves as the reset path in the constructor.
    dockManager->beginUpdate();
    for (const QString& name : dockManager->panelNames()) dockManager->showPanel(name);
    dockManager->setAutoHide(QStringLiteral("pnlToc"), false);
    for (const char* name : {"pnlLibrary", "pnlKeywords", "pnlFindResults", "pnlTopicProperties"})
        dockManager->setAutoHide(QLatin1String(name), true);
    dockManager->endUpdate();
    resizeDocks({pnlToc}, {260}, Qt::Horizontal);
}

// Needs the command module, which _DoFinishLoading has checked. The two lambdas keep a reference
// to its action registry, so the registry has to outlive the ribbon's use of them. FRibbonControls
// is filled here, and the code that looks up boxes, galleries or menus by name must run later.
void TwinMain::BuildRibbon() {
    TmodGeneral* general = TmodGeneral::Instance();
    barRibbon = new ui::Ribbon(this);
    setMenuWidget(barRibbon);
    barRibbon->setApplicationButtonText(FxnTr("File"));
    ui::ActionRegistry& actions = general->Actions();
    barRibbon->setActionLookup([&actions](const QString& n) { return actions.action(n); });
    // The search also finds the commands the ribbon does not place.
    barRibbon->setCommandSource([&actions] { return actions.actions(); });
    FxnBuildRibbon(*barRibbon, actions, FRibbonControls);
    // The editing controls act on the rich-text actions' default editor.
    new TFxnRibbonEditing(*barRibbon, FRibbonControls, general->RVActions(), this);
    barRibbon->setQuickAccessItems(
        FxnRibbonItemActions(FxnRibbonSurface(QStringLiteral("quickaccess"))));
    BuildBackstage();
    // BuildDocking could only make this toolbar empty, as no actions existed yet; its buttons are
    // added now.
    if (auto* bar = pnlFindResults->findChild<QToolBar*>(QStringLiteral("barSearchResults")))
        FxnBuildToolBar(*bar, FxnRibbonSurface(QStringLiteral("findresults")), actions);
    // The menu is found later through the dock's "contextMenu" property. Its object name drops the
    // five characters of "menu.": "menu.toc" gives "mnutoc".
    for (const auto& [panel, surface] :
         {std::pair{pnlToc, "menu.toc"}, std::pair{pnlKeywords, "menu.keywords"},
          std::pair{pnlLibrary, "menu.library"}}) {
        auto* menu = new QMenu(this);
        menu->setObjectName(QStringLiteral("mnu") + QString::fromLatin1(surface).mid(5));
        FxnBuildMenu(*menu, FxnRibbonSurface(QLatin1String(surface)), actions, FRibbonControls);
        panel->setProperty("contextMenu", QVariant::fromValue<QObject*>(menu));
    }
    // Every shortcut works in the window and in its floating panels.
    actions.attachTo(this);
    // The font boxes follow the placeholder command that is enabled only with a project.
    if (QAction* dummy = actions.action(QStringLiteral("rvActionDummyEnabled"))) {
        // The boxes are looked up at each call and skipped when absent, so a ribbon without one of
        // them still works. The call after the connect sets the first state, as no change signal
        // has been sent for it.
        auto follow = [this, dummy] {
            for (const char* box : {"Font name", "Font size"})
                if (QLineEdit* e = FRibbonControls.TextBoxes.value(QLatin1String(box)))
                    e->setEnabled(dummy->isEnabled());
            if (ui::Gallery* g =
                    FRibbonControls.Galleries.value(QStringLiteral("barGroupGalleryStyles")))
                g->setEnabled(dummy->isEnabled());
        };
        connect(dummy, &QAction::changed, this, follow);
        follow();
    }
}

// The order of the calls is the order on screen: commands, the recent page, the help page, then
// the commands listed for after the pages. The recent page must stay the first one added, since
// _DoFinishLoading opens page 0.
void TwinMain::BuildBackstage() {
    TmodGeneral* general = TmodGeneral::Instance();
    ui::Backstage* back = barRibbon->backstage();
    back->setObjectName(QStringLiteral("barBackstageView"));
    for (const QString& name : FxnRibbonItemActions(FxnRibbonSurface(QStringLiteral("backstage"))))
        if (QAction* a = general->Actions().action(name)) back->addCommand(a);
    auto* recent = new QWidget;
    auto* recentLayout = new QHBoxLayout(recent);
    backViewRecentProjects = new QListWidget(recent);
    backViewRecentProjects->setObjectName(QStringLiteral("backViewRecentProjects"));
    backViewRecentProjects->setAccessibleName(FxnTr("Recent projects"));
    backViewRecentPlaces = new QListWidget(recent);
    backViewRecentPlaces->setObjectName(QStringLiteral("backViewRecentPlaces"));
    backViewRecentPlaces->setAccessibleName(FxnTr("Recent places"));
    recentLayout->addWidget(backViewRecentProjects, 1);
    recentLayout->addWidget(backViewRecentPlaces, 1);
    back->addPage(FxnTr("Recent projects"), recent);
    // The Help page: support, tools and follow galleries on the left, the About area beside.
    auto* help = new QWidget;
    auto* helpLayout = new QHBoxLayout(help);
    auto* links = new QVBoxLayout;
    // Each item of a gallery runs a command of the command set.
    struct TLink {
        int Image;
        QString Text;
        const char* Command;
    };
    // Builds one titled gallery. An item's tag is its position in the list, and the click handler
    // uses the tag to find the command: in the Support gallery tag 2 runs "actnContactUs", while
    // tags 0 and 1 both run "actnHelpContents".
    auto gallery = [&](const char* name, const QString& caption, std::vector<TLink> items) {
        auto* title = new QLabel(caption, help);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        links->addWidget(title);
        auto* g = new ui::Gallery(1, help);
        g->setObjectName(QLatin1String(name));
        g->setCaption(caption);
        int tag = 0;
        for (const TLink& item : items)
            g->addItem(shell::FxnImageListIcon(shell::TFxnImageListKind::Large, item.Image),
                       item.Text, tag++);
        // The items are captured by copy because the handler outlives this call and its parameter.
        // The range test protects the index, and a disabled action is not triggered.
        connect(g, &ui::Gallery::itemClicked, this, [general, items](int aTag) {
            if (aTag < 0 || aTag >= int(items.size())) return;
            if (QAction* a =
                    general->Actions().action(QLatin1String(items[std::size_t(aTag)].Command)))
                if (a->isEnabled()) a->trigger();
        });
        links->addWidget(g);
        return g;
    };
    backViewSupport = gallery("backViewSupport", FxnTr("Support"),
                              {{229, FxnTr("Help contents"), "actnHelpContents"},
                               {229, FxnTr("Getting started"), "actnHelpContents"},
                               {28, FxnTr("Contact us"), "actnContactUs"}});
    backViewTools = gallery("backViewTools", FxnTr("Tools"),
                            {{208, FxnTr("Options"), "actnOptions"},
                             {201, FxnTr("Check for updates"), "actnCheckForUpdates"}});
    backViewFollow = gallery("backViewFollow", FxnTr("Follow"),
                             {{28, FxnTr("Folionix on the web"), "actnHomePage"}});
    links->addStretch(1);
    helpLayout->addLayout(links, 1);
    auto* about = new QVBoxLayout;
    auto* imgLogo = new QToolButton(help);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    imgLogo->setAccessibleName(QStringLiteral("Folionix"));
    imgLogo->setToolTip(TFxnSiteAddresses::HomePage());
    imgLogo->setAutoRaise(true);
    imgLogo->setIcon(QIcon(QStringLiteral(":/fxn/icons/folionix.svg")));
    imgLogo->setIconSize(QSize(96, 96));
    about->addWidget(imgLogo, 0, Qt::AlignLeft);
    auto* product = new QLabel(QStringLiteral("Folionix"), help);
    QFont large = product->font();
    large.setPointSizeF(large.pointSizeF() * 1.6);
    large.setBold(true);
    product->setFont(large);
    about->addWidget(product);
    for (const QString& line : {FxnTr("Help authoring for documentation projects."),
                                FxnTr("Built with Qt, SQLite, Hunspell and other free software."),
                                FxnTr("Copyright (C) Korvex Software. All rights reserved.")}) {
        auto* l = new QLabel(line, help);
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
        about->addWidget(l);
    }
    lblVersion = new QLabel(help);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblVersion->setTextFormat(Qt::PlainText);
    lblVersion->setTextInteractionFlags(Qt::TextSelectableByMouse);
    about->addWidget(lblVersion);
    about->addStretch(1);
    helpLayout->addLayout(about, 1);
    back->addPage(FxnTr("Help"), help);
    connect(imgLogo, &QToolButton::clicked, this, [general] {
        if (QAction* a = general->Actions().action(QStringLiteral("actnHomePage"))) a->trigger();
    });
    for (const QString& name :
         FxnRibbonItemActions(FxnRibbonSurface(QStringLiteral("backstage.after"))))
        if (QAction* a = general->Actions().action(name)) back->addCommand(a);
    // The lists are refilled each time the backstage is about to show, so they follow projects
    // opened since the last time without listening for changes.
    connect(back, &ui::Backstage::aboutToShow, this, [this] { FillBackstage(); });
    connect(backViewRecentProjects, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) {
                // The path comes from the item's user data, because the visible text is made for
                // reading. The backstage closes only when the project did open; after a failure or
                // a cancel the user is still at the list.
                guarded(FSvcDebugLogging, "TwinMain.backViewRecentProjectsItemClick", [&] {
                    if (TmodGeneral::Instance()->OpenProject(item->data(Qt::UserRole).toString(),
                                                             false, false))
                        barRibbon->hideBackstage();
                });
            });
    connect(backViewRecentPlaces, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        guarded(FSvcDebugLogging, "TwinMain.backViewRecentPlacesItemClick", [&] {
            TmodGeneral* general = TmodGeneral::Instance();
            // A place is a folder, not a project: it only sets where the open dialog starts, and
            // OpenProject without a path then lets the user choose.
            general->OpenDialog().setDirectory(item->data(Qt::UserRole).toString());
            if (general->OpenProject()) barRibbon->hideBackstage();
        });
    });
}

// Answers false without trying to open anything when the manual is not beside the program;
// otherwise the answer is whether the system accepted the request.
bool TwinMain::OpenHelpFile() {
    const QString file = QDir(QCoreApplication::applicationDirPath())
                             .filePath(QStringLiteral("Folionix User Manual.chm"));
    return QFileInfo(file).isFile() && QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

void TwinMain::FillBackstage() {
    // The program's version, then the system and the Qt it runs on.
    lblVersion->setText(FxnTr("Version") + QLatin1Char(' ') + ProgramVersionText +
                        QLatin1Char('\n') + QSysInfo::prettyProductName() +
                        QStringLiteral(", Qt ") + QString::fromLatin1(qVersion()));
    // Shows at most the first ten entries, so the list is expected with the most important first.
    // The name is displayed, and the path is kept in the tooltip and in the user data that the
    // activation handler reads.
    auto fill = [](QListWidget* w, const TFxnRecentList& list) {
        w->clear();
        for (std::size_t i = 0; i < list.size() && i < 10; ++i) {
            auto* item = new QListWidgetItem(list[i].name, w);
            item->setToolTip(list[i].path);
            item->setData(Qt::UserRole, list[i].path);
        }
    };
    // The projects as the welcome page shows them: the folder and when each was last opened.
    backViewRecentProjects->clear();
    // The file test, the current time and the home folder are passed in, so the logic itself
    // touches neither disk nor clock.
    for (const TFxnWelcomeEntry& e : TFxnWelcomeLogic::Entries(
             FOptionsSettings->GetRecentProjects(), 10,
             [](const QString& path) { return QFileInfo(path).isFile(); },
             QDateTime::currentDateTime(), QDir::homePath())) {
        auto* item = new QListWidgetItem(e.Text(), backViewRecentProjects);
        item->setToolTip(QDir::toNativeSeparators(e.Path));
        item->setData(Qt::UserRole, e.Path);
    }
    fill(backViewRecentPlaces, FOptionsSettings->GetRecentPlaces());
}

void TwinMain::BuildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("barStatus"));
    barLblZoomLevel = new QLabel(FxnZoomLabelText(100), bar);
    barLblZoomLevel->setObjectName(QStringLiteral("barLblZoomLevel"));
    trackZoomLevel = new QSlider(Qt::Horizontal, bar);
    trackZoomLevel->setObjectName(QStringLiteral("trackZoomLevel"));
    trackZoomLevel->setAccessibleName(FxnTr("Zoom"));
    trackZoomLevel->setRange(10, 500);
    trackZoomLevel->setValue(100);
    trackZoomLevel->setFixedWidth(140);
    // The slider is the single place where the zoom lives: the label, the stored setting and the
    // event all follow from its change. Connecting after setValue(100) keeps the building of the
    // bar from overwriting the user's stored level with 100.
    connect(trackZoomLevel, &QSlider::valueChanged, this, [this](int v) {
        barLblZoomLevel->setText(FxnZoomLabelText(v));
        // The topic editor zooms with it.
        if (FOptionsSettings) FOptionsSettings->SetZoomLevel(v);
        if (FSvcEvents) FSvcEvents->OnZoomLevelChanged().Invoke(v);
    });
    bar->addPermanentWidget(barLblZoomLevel);
    bar->addPermanentWidget(trackZoomLevel);
}

// ---- Second stage ----------------------------------------------------------------------------

void TwinMain::_DoFinishLoading() {
    // Second stage of the window, run once the command module exists; without that module the
    // window stays as the constructor left it. Handlers are set first, then the ribbon is built,
    // and only then are the ribbon's boxes bound, since BindTopicTools and the menu joins look
    // them up in FRibbonControls.
    TmodGeneral* general = TmodGeneral::Instance();
    if (!general) return;
    general->SetMainWindow(this);
    general->OnFillCommandSnapshot = [this](TFxnCommandSnapshot& s) { FillCommandSnapshot(s); };
    general->OnProjectOpened = [this] { RestoreProjectView(); };
    general->OnProjectCreated = [this] { FocusFirstTopic(true); };
    // Undo and redo act on the topic editor when it is the current frame.
    for (const bool redo : {false, true})
        general->SetActionHandler(
            redo ? QStringLiteral("rvActionRedo") : QStringLiteral("rvActionUndo"), [redo] {
                // The window is looked up when the command runs instead of being captured, so the
                // handler does nothing once gMainWindow is null. It also does nothing when another
                // frame than the topic editor is current.
                TwinMain* main = gMainWindow;
                if (auto* editor =
                        main ? qobject_cast<TfrmTopicEditor*>(main->CurrentFrame()) : nullptr)
                    redo ? editor->Redo() : editor->Undo();
            });
    // The commands behind the settings' named shortcuts.
    const std::pair<const char*, std::function<void()>> windowCommands[] = {
        {"actnFocusPanelToc", [this] { FocusPanel(pnlToc); }},
        {"actnFocusPanelEditor",
         [this] {
             if (FCurrentFrame) FCurrentFrame->FocusContent();
         }},
        {"actnFocusPanelLibrary", [this] { FocusPanel(pnlLibrary); }},
        {"actnFocusPanelKeywords", [this] { FocusPanel(pnlKeywords); }},
        {"actnFocusPanelFindResults", [this] { FocusPanel(pnlFindResults); }},
        {"actnFocusPanelTopicProperties", [this] { FocusPanel(pnlTopicProperties); }},
        {"actnZoomPlus", [this] { SetZoomLevel(std::min(ZoomLevel() + 10, 500)); }},
        {"actnZoomMinus", [this] { SetZoomLevel(std::max(ZoomLevel() - 10, 10)); }},
        {"actnZoomReset", [this] { SetZoomLevel(100); }},
        {"actnCommandSearch",
         [this] {
             // The handlers are registered before BuildRibbon has run, so the ribbon can still be
             // null here.
             if (!barRibbon) return;
             barRibbon->searchBox()->setFocus(Qt::ShortcutFocusReason);
             barRibbon->searchBox()->selectAll();
         }},
        {"actnDebugWindow", [this] { FSvcEvents->OnDebugWindowNeeded().Invoke(); }},
        // The Help page's links: the manual, the maker's pages.
        {"actnHelpContents", [] { OpenHelpFile(); }},
        {"actnContactUs", [] { openAddress(TFxnSiteAddresses::Contact()); }},
        {"actnCheckForUpdates",
         [] { openAddress(TFxnSiteAddresses::Download(ProgramVersionText)); }},
        {"actnHomePage", [] { openAddress(TFxnSiteAddresses::HomePage()); }},
    };
    // The handlers are copied into the command module, so the local table may go when this method
    // returns.
    for (const auto& [name, handler] : windowCommands)
        general->SetActionHandler(QLatin1String(name), handler);
    // F1 opens the manual at the page of the window it is pressed in.
    JoinHelpCommands(*general);
    // The three output values are written whatever the user pressed, so the caller has to look at
    // the returned dialog result before it uses them.
    general->RunNewProjectDialog = [this](QString& title, int& language, QStringList& lines) {
        TwinNewProject dialog(this);
        const int result = dialog.exec();
        title = dialog.ProjectTitle();
        language = dialog.ProjectLanguageId();
        lines = dialog.TableOfContents();
        return result;
    };
    // The panels made with the window bind their trees now that the data connection exists.
    BindTreePanelTables();
    BuildRibbon();
    JoinLibraryToMainWindow(*this);
    BindTopicTools();
    JoinRibbonTopicMenus(*this, this);
    auto* statusTools = new QToolBar(statusBar());
    statusTools->setObjectName(QStringLiteral("barTopicStats"));
    FxnBuildToolBar(*statusTools, FxnRibbonSurface(QStringLiteral("status.stats")),
                    general->Actions(), &FRibbonControls);
    FxnBuildToolBar(*statusTools, FxnRibbonSurface(QStringLiteral("status.spell")),
                    general->Actions(), &FRibbonControls);
    // Ordinary widgets stand on the left of the status bar; the zoom label and slider were added
    // as permanent widgets and keep the right side.
    statusBar()->insertWidget(0, statusTools);
    JoinRibbonMenus(*this);
    // The quick access toolbar starts with its built-in buttons; the user's stored set is laid
    // over them unless a reset was asked for. A failure here is reported and start-up goes on.
    if (!FOptionsGlobal->GetResetSettings()) {
        guarded(FSvcDebugLogging, "TwinMain.FormCreate.LoadFromRegistry_BarItems", [&] {
            FSvcDevExpress->LoadFromRegistry_BarItems(barRibbon->quickAccessToolbar(), kBarsKey);
        });
    }
    barRibbon->hideAllContexts();
    barRibbon->setCurrentTab(barRibbon->tab(QStringLiteral("Home")));
    barRibbon->backstage()->setCurrentPage(0);
    // The remote server buttons show the connection's state from the start.
    {
        TmodDataConnection* connection = TmodDataConnection::Instance();
        const bool remote = connection && connection->ChannelTCP().Active();
        // Called directly instead of being posted, so the buttons are right before the window
        // handles its next event. The value 1 stands for a connected server, 0 for a local
        // project.
        HandleBroadcast(TFxnBroadcastEvent(CM_ServerConnectionChanged, remote ? 1 : 0, 0));
    }
    FImportWaitStatus = std::make_unique<TFxnImportWaitStatusWindow>(
        container::ServiceLocator::global().resolve<IFxnCliFormWaitStatus>(), this);
    FxnSetImportWaitStatus(FImportWaitStatus.get());
    // Subscribing comes after the ribbon and the import window are built, so an event handler does
    // not meet a half-built window.
    SubscribeEvents();
    FxnWatchScreenScale(*this, [this] { FSvcEvents->OnMainFormDpiChanged().Invoke(this); });
    general->Actions().watchApplicationEvents();
    SetCurrentFrame(FrameForRole(QStringLiteral("welcome")));
    general->UpdateActions();
    // A project named at start is opened last, when the frames, commands and events it relies on
    // are in place. A path that is empty or is not a file leaves the welcome frame showing.
    const QString path = FOptionsGlobal->GetProjectPath();
    if (!path.isEmpty() && QFileInfo(path).isFile()) {
        QCoreApplication::processEvents();
        if (general->OpenProject(path, false, false)) {
            // Lets the messages posted while opening, such as CM_CurrentTopicChanged, run before
            // another topic is chosen below.
            QCoreApplication::processEvents();
            TmodDataConnection* connection = TmodDataConnection::Instance();
            const QString helpId = FOptionsGlobal->GetOpenHelpId();
            bool ok = false;
            // Text that is not a number becomes a large negative value, and negative contexts are
            // not looked up: "12" searches for context 12, while an empty text searches for
            // nothing. A help id takes precedence, and if it is not found the context is not
            // tried. An unknown id or context leaves the current topic as it is.
            int helpContext = FOptionsGlobal->GetOpenHelpCtx().trimmed().toInt(&ok);
            if (!ok) helpContext = -2147483647;
            if (!helpId.isEmpty()) {
                const QString id = connection->TopicsEx().FindTopicWithHelpId(helpId);
                if (!id.isEmpty()) SetCurrentIdTopic(id);
            } else if (helpContext >= 0) {
                const QString id = connection->TopicsEx().FindTopicWithHelpContext(helpContext);
                if (!id.isEmpty()) SetCurrentIdTopic(id);
            }
        }
    }
}

void TwinMain::SubscribeEvents() {
    IFxnCliServiceEvents* ev = FSvcEvents;
    // Subscribes a handler and stores the matching removal in FUnsubscribe, keeping what Add
    // returned, since Remove needs exactly that. The event is captured by reference, so the event
    // service has to outlive the window's UnsubscribeEvents call.
    auto add = [this](auto& event, auto handler) {
        auto proc = event.Add(handler);
        FUnsubscribe.push_back([&event, proc] { event.Remove(proc); });
    };
    add(ev->OnCurrentFrameNeeded(), [this](QObject*& frame) { frame = FCurrentFrame; });
    add(ev->OnProjectNameChanged(), [this] { ApplyProjectName(); });
    // Must happen before the close: afterwards neither the project's key nor its filled trees are
    // there to be read.
    add(ev->OnBeforeProjectClose(), [this] { KeepProjectView(); });
    // The id is cleared directly, not through SetCurrentIdTopic, so no change signal is sent and
    // no topic message is posted for a project that is gone. UpdateTopicTools then empties the
    // boxes.
    add(ev->OnAfterProjectClose(), [this] {
        FCurrentIdTopic.clear();
        UpdateTopicTools();
        SetCurrentFrame(FrameForRole(QStringLiteral("welcome")));
    });
    add(ev->OnAfterProjectNew(), [this] {
        FocusFirstTopic(true);
        if (TfrCliLibrary* library = FxnLibraryPanel()) library->tvLibrary()->ExpandAll();
    });
    // The keys here must match those written on OnBeforeProjectSave. The id column 0 matters only
    // for trees without the tree list's own id role. A tree that is missing is skipped.
    add(ev->OnAfterProjectOpen(), [this] {
        if (QTreeView* tree = TreeOf(pnlToc))
            LoadTreeViewsStatus(tree, 0, QStringLiteral("StatusToc"));
        if (QTreeView* tree = TreeOf(pnlKeywords))
            LoadTreeViewsStatus(tree, 0, QStringLiteral("StatusKw"));
        if (QTreeView* tree = TreeOf(pnlLibrary))
            LoadTreeViewsStatus(tree, 0, QStringLiteral("StatusLib"));
    });
    add(ev->OnBeforeProjectSave(), [this] {
        // The topic being edited reaches the project before it is written.
        SaveCurrentFrameToDB();
        if (QTreeView* tree = TreeOf(pnlToc))
            SaveTreeViewsStatus(tree, 0, QStringLiteral("StatusToc"));
        if (QTreeView* tree = TreeOf(pnlKeywords))
            SaveTreeViewsStatus(tree, 0, QStringLiteral("StatusKw"));
        if (QTreeView* tree = TreeOf(pnlLibrary))
            SaveTreeViewsStatus(tree, 0, QStringLiteral("StatusLib"));
    });
    // A change made elsewhere (properties panel, script, undo) reaches the topic tools;
    // the tools' own edits are already shown.
    auto followText = [this](const QString& anId, const QString&, const QString&) {
        if (!FUpdatingTopicTools && anId.compare(FCurrentIdTopic, Qt::CaseInsensitive) == 0)
            UpdateTopicTools();
    };
    add(ev->OnTopicDescriptionChanged(), followText);
    add(ev->OnTopicHelpIdChanged(), followText);
    add(ev->OnTopicHelpContextChanged(), [this](const QString& anId, int, int) {
        if (!FUpdatingTopicTools && anId.compare(FCurrentIdTopic, Qt::CaseInsensitive) == 0)
            UpdateTopicTools();
    });
    add(ev->OnProjectModificationChanged(), [] {
        if (TmodGeneral* general = TmodGeneral::Instance()) general->Actions().scheduleUpdate();
    });
    // The answer goes into the reference parameter. For a type not listed, or when the command
    // module is missing, the parameter keeps what the sender put there.
    add(ev->OnUIControlNeeded(), [this](TUIControlType type, QObject*& control) {
        switch (type) {
            case TUIControlType::uiMainForm:
                control = this;
                break;
            case TUIControlType::uiMainBarManager:
                control = barRibbon;
                break;
            case TUIControlType::uiMainActionList:
                if (TmodGeneral* general = TmodGeneral::Instance()) control = &general->Actions();
                break;
            // The trees answer with their panels, which the facade uses as IFxnUITree.
            case TUIControlType::uiTreeToc:
                control = TreePanelOf(pnlToc);
                break;
            case TUIControlType::uiTreeKeywords:
                control = TreePanelOf(pnlKeywords);
                break;
            case TUIControlType::uiTreeLibrary:
                control = TreePanelOf(pnlLibrary);
                break;
            default:
                break;
        }
    });
}

// Each stored function removes one handler. Clearing the list afterwards makes a second call
// harmless.
void TwinMain::UnsubscribeEvents() {
    for (auto& remove : FUnsubscribe) remove();
    FUnsubscribe.clear();
}

// Only the file name is shown, without its folder: "/docs/guide" gives the title "guide -
// Folionix". With no project the name is empty and the title is the program's name alone. The
// ribbon check matters because an event could come before the ribbon is there.
void TwinMain::ApplyProjectName() {
    const QString name =
        QFileInfo(TmodDataConnection::Instance()->Projects().GetProjectName()).fileName().trimmed();
    if (barRibbon) barRibbon->setDocumentName(name);
    setWindowTitle(name.isEmpty() ? QStringLiteral("Folionix")
                                  : name + QStringLiteral(" - Folionix"));
}

// ---- Frames ----------------------------------------------------------------------------------

TfrmBase* TwinMain::FrameForRole(const QString& aRole) {
    // Frames are made on first demand and kept in FFrames, so one role has one frame and its state
    // survives a switch to another. The search order is the cache, the welcome frame, a registered
    // factory, then the built-in classes. If none of these gives a frame, TfrmEmpty takes the
    // place, so the result is not null. New frames start hidden; SetCurrentFrame shows them.
    if (TfrmBase* frame = FFrames.value(aRole)) return frame;
    QWidget* host = dockManager->centralPanel()->contentArea();
    TfrmBase* frame = nullptr;
    if (aRole == QLatin1String("welcome")) {
        FWelcome = new TfrmWelcome(host);
        frame = FWelcome;
    } else if (TFxnFrameFactory factory = frameFactories().value(aRole)) {
        frame = factory(host);
    } else if (aRole == QLatin1String("topiceditor")) {
        frame = new TfrmTopicEditor(host);
    } else if (aRole == QLatin1String("projectoptions")) {
        frame = new TfrmProjectOptions(host);
    }
    if (!frame)
        frame = new TfrmEmpty(aRole == QLatin1String("projectoptions") ? FxnTr("Project options")
                                                                       : FxnTr("Topic Editor"),
                              host);
    frame->setVisible(false);
    FFrames.insert(aRole, frame);
    return frame;
}

// Only hides the frame: it remains FCurrentFrame and stays in the cache. SetCurrentFrame relies on
// that when it finds the same frame hidden.
void TwinMain::CloseCurrentFrame() {
    if (FCurrentFrame) FCurrentFrame->setVisible(false);
}

void TwinMain::SaveCurrentFrameToDB() {
    if (FCurrentFrame) FCurrentFrame->SaveContentToDb(false);
}

// Switches the central panel to a frame. Asked for the frame that is already current, it refreshes
// the content if the frame is showing, or shows it again if it was hidden. For another frame the
// old one is hidden before the new one is set up, and the panel's caption and image follow. A null
// frame leaves the panel without a current one.
void TwinMain::SetCurrentFrame(TfrmBase* aFrame) {
    if (barRibbon) barRibbon->hideAllContexts();
    if (aFrame && aFrame == FCurrentFrame) {
        // isHidden tells whether the frame itself was hidden; isVisible would also be false while
        // the main window is not yet shown, and the content would then not be refreshed.
        if (!aFrame->isHidden())
            aFrame->UpdateContent();
        else
            aFrame->setVisible(true);
    } else {
        CloseCurrentFrame();
        FCurrentFrame = aFrame;
        if (aFrame) {
            aFrame->SetupAndShowFrame(dockManager->centralPanel()->contentArea(), Qt::AlignLeft,
                                      kFxnClNone);
            dockManager->centralPanel()->setCaption(aFrame->Caption());
            dockManager->centralPanel()->setImage(QIcon(), aFrame->ImageIndex());
        }
    }
    // Zoom applies to the topic editor alone. The frame is looked up in FFrames and not through
    // FrameForRole, so that asking does not create it; the null check keeps a missing editor from
    // matching a missing current frame.
    const bool editor =
        FCurrentFrame && FFrames.value(QStringLiteral("topiceditor")) == FCurrentFrame;
    trackZoomLevel->setEnabled(editor);
    barLblZoomLevel->setEnabled(trackZoomLevel->isEnabled());
}

// ---- Current topic ---------------------------------------------------------------------------

void TwinMain::SetCurrentIdTopic(const QString& anId) {
    // Ids are compared without regard to case, so "AB" after "ab" is no change. An empty id is let
    // through even when the current one is empty, so a request to clear still sends the signal and
    // the message.
    if (anId.compare(FCurrentIdTopic, Qt::CaseInsensitive) == 0 && !anId.isEmpty()) return;
    FPreviousIdTopic = FCurrentIdTopic;
    FCurrentIdTopic = anId;
    // Listeners connected directly run here, before the frame changes; by now both id fields
    // already hold their new values.
    emit CurrentIdTopicChanged(anId, FPreviousIdTopic);
    // The rest runs once the sender's handler returned.
    QCoreApplication::postEvent(this, new TFxnBroadcastEvent(CM_CurrentTopicChanged, 0, 0));
    if (TmodGeneral* general = TmodGeneral::Instance()) general->Actions().scheduleUpdate();
}

void TwinMain::SetCurrentIdKeyword(const QString& anId) {
    FCurrentIdKeyword = anId;
    if (TmodGeneral* general = TmodGeneral::Instance()) general->Actions().scheduleUpdate();
}

// Runs from the posted message, so the state may have moved on since SetCurrentIdTopic: the
// connection, the open project and the id are tested again. If two changes were posted close
// together, both messages work on the latest id. The project's own topic opens the project
// options, any other topic the editor.
void TwinMain::ProcessCurrentTopic() {
    TmodDataConnection* connection = TmodDataConnection::Instance();
    if (!connection || !connection->Projects().GetProjectIsOpen()) return;
    if (FCurrentIdTopic.isEmpty()) return;
    const bool root =
        FCurrentIdTopic.compare(connection->Topics().GetProjectTopic(), Qt::CaseInsensitive) == 0;
    SetCurrentFrame(
        FrameForRole(root ? QStringLiteral("projectoptions") : QStringLiteral("topiceditor")));
    UpdateTopicTools();
    FSvcEvents->OnUICurrentTopicChanged().Invoke(FPreviousIdTopic, FCurrentIdTopic);
}

namespace {
// A box of a topic tools menu by its caption ("<menu action>.<caption>").
template <class Box>
Box* topicBox(const QHash<QString, Box*>& aBoxes, const char* aMenu, const char* aCaption) {
    return aBoxes.value(QLatin1String(aMenu) + QLatin1Char('.') + QLatin1String(aCaption));
}
}  // namespace

void TwinMain::BindTopicTools() {
    // Gives the topics table only when a user's edit may be stored. It is null while
    // UpdateTopicTools fills the boxes, without a current topic and without an open project, and
    // the handlers below then store nothing.
    auto topic = [this]() -> TFxnTopics* {
        TmodDataConnection* connection = TmodDataConnection::Instance();
        if (FUpdatingTopicTools || FCurrentIdTopic.isEmpty() || !connection ||
            !connection->Projects().GetProjectIsOpen())
            return nullptr;
        return &connection->Topics();
    };
    const auto& boxes = FRibbonControls.TextBoxes;
    if (QLineEdit* e = topicBox(boxes, "actnTopicProperties", "Description"))
        connect(e, &QLineEdit::textEdited, this, [this, topic](const QString& text) {
            if (TFxnTopics* t = topic()) t->SetTopicDescription(FCurrentIdTopic, text);
        });
    if (QLineEdit* e = topicBox(boxes, "actnTopicProperties", "Help Id"))
        connect(e, &QLineEdit::editingFinished, this, [this, topic, e] {
            // The data layer makes the id unique: the box shows what it stored.
            if (TFxnTopics* t = topic()) e->setText(t->SetTopicHelpId(FCurrentIdTopic, e->text()));
        });
    if (QSpinBox* e = topicBox(FRibbonControls.SpinBoxes, "actnTopicProperties", "Help Context"))
        connect(e, &QSpinBox::valueChanged, this, [this, topic](int value) {
            if (TFxnTopics* t = topic()) t->SetTopicHelpContext(FCurrentIdTopic, value);
        });
    // One handler serves both boxes; the captured flag chooses between the header's and the
    // footer's setter. The text returned by the setter is put back in the box.
    for (const bool header : {true, false})
        if (QLineEdit* e = topicBox(
                boxes, header ? "actnTopicHeaderOptions" : "actnTopicFooterOptions", "Custom text"))
            connect(e, &QLineEdit::editingFinished, this, [this, topic, e, header] {
                TFxnTopics* t = topic();
                if (!t) return;
                TFxnDataControlsLock lock;
                e->setText(header ? t->SetTopicHeaderText(FCurrentIdTopic, e->text())
                                  : t->SetTopicFooterText(FCurrentIdTopic, e->text()));
            });
}

// Loads the ribbon's topic boxes and check marks from the current topic. With no project or no
// topic the id is empty, no table is read, and the texts become empty and the numbers 0, which
// clears what the last topic left behind.
void TwinMain::UpdateTopicTools() {
    TmodDataConnection* connection = TmodDataConnection::Instance();
    const bool open = connection && connection->Projects().GetProjectIsOpen();
    const QString id = open ? FCurrentIdTopic : QString();
    int kind = 0, header = 0, footer = 0, context = 0, visibility = 0;
    QString description, helpId, headerText, footerText;
    if (!id.isEmpty()) {
        TFxnTopics& t = connection->Topics();
        // A value not stored counts as 0.
        kind = std::max(0, t.GetTopicKind(id));
        header = std::max(0, t.GetTopicHeaderKind(id));
        footer = std::max(0, t.GetTopicFooterKind(id));
        context = std::max(0, t.GetTopicHelpContext(id));
        visibility = std::max(0, t.GetTopicVisibility(id));
        description = t.GetTopicDescription(id);
        helpId = t.GetTopicHelpId(id);
        headerText = t.GetTopicHeaderText(id);
        footerText = t.GetTopicFooterText(id);
    }
    // Raised around the filling so that the change signals of the boxes are not taken for the
    // user's edits. It must be lowered again before the method ends, or later edits would no
    // longer be stored.
    FUpdatingTopicTools = true;
    const auto& boxes = FRibbonControls.TextBoxes;
    auto show = [](QLineEdit* e, const QString& text, bool enabled = true) {
        if (!e) return;
        // An equal text is not set again, because setText would move the cursor of a box the user
        // is typing in.
        if (e->text() != text) e->setText(text);
        e->setEnabled(enabled);
    };
    show(topicBox(boxes, "actnTopicProperties", "Description"), description);
    show(topicBox(boxes, "actnTopicProperties", "Help Id"), helpId);
    // The custom text can be edited only with kind 1, the position of the "Custom" command in the
    // lists checked below.
    show(topicBox(boxes, "actnTopicHeaderOptions", "Custom text"), headerText, header == 1);
    show(topicBox(boxes, "actnTopicFooterOptions", "Custom text"), footerText, footer == 1);
    if (QSpinBox* e = topicBox(FRibbonControls.SpinBoxes, "actnTopicProperties", "Help Context"))
        e->setValue(context);
    if (TmodGeneral* general = TmodGeneral::Instance()) {
        // Checks the command whose position equals the stored value and unchecks the others: kind
        // 2 checks "actnTopicLinkUrl". A command that does not exist still uses up its position,
        // so those after it keep their meaning. A value beyond the list leaves them all unchecked.
        auto check = [general](std::initializer_list<const char*> names, int value) {
            int i = 0;
            for (const char* name : names)
                if (QAction* a = general->Actions().action(QLatin1String(name))) {
                    a->setCheckable(true);
                    a->setChecked(i++ == value);
                } else {
                    ++i;
                }
        };
        check({"actnTopicNormal", "actnTopicEmpty", "actnTopicLinkUrl", "actnTopicLinkFile"}, kind);
        check({"actnTopicHeaderDefault", "actnTopicHeaderCustom", "actnTopicHeaderHidden"}, header);
        check({"actnTopicFooterDefault", "actnTopicFooterCustom", "actnTopicFooterHidden"}, footer);
        check({"actnTopicVisible", "actnTopicHiddenInToc", "actnTopicHidden"}, visibility);
    }
    FUpdatingTopicTools = false;
    UpdateTopicStats();
}

void TwinMain::UpdateTopicStats() {
    TmodDataConnection* connection = TmodDataConnection::Instance();
    TmodGeneral* general = TmodGeneral::Instance();
    QAction* stats =
        general ? general->Actions().action(QStringLiteral("actnTopicStats")) : nullptr;
    if (!stats) return;
    int count = 0;
    if (connection && connection->Projects().GetProjectIsOpen()) {
        // The project itself is stored as a topic and is not counted: five stored topics show as
        // 4, and a project with only its own topic shows 0.
        const int n = connection->Topics().GetTopicCount();
        count = n >= 2 ? n - 1 : 0;
    }
    // The node's place in the tree: the project is 0, so the first topic is 1.
    int index = 0;
    if (TfrCliToc* toc = FxnTreeCommands().TocPanel(); toc && !FCurrentIdTopic.isEmpty())
        index = int(toc->tvToc()->AllIds().indexOf(FCurrentIdTopic));
    // With the third topic of seven current the text is "Topic : 3 of 7". The project's node
    // (index 0) and an id the tree does not hold (index -1) show just the total, "Topics : 7".
    stats->setText(index > 0 ? FxnTr("Topic : %1 of %2").arg(index).arg(count)
                             : FxnTr("Topics : %1").arg(count));
}

void TwinMain::FocusFirstTopic(bool doExpandAll) {
    // The signal goes out first, so a tree connected directly can choose the topic during the
    // call. Only if the id is still empty afterwards does the window choose one itself.
    emit FocusFirstTopicRequested(doExpandAll);
    // Without a tree that answered, the first top-level node (the project's topic) is current.
    TmodDataConnection* connection = TmodDataConnection::Instance();
    if (FCurrentIdTopic.isEmpty() && connection && connection->Projects().GetProjectIsOpen())
        SetCurrentIdTopic(connection->Topics().GetProjectTopic());
    if (pnlToc && !pnlToc->isHidden())
        if (QTreeView* tree = TreeOf(pnlToc); tree && tree->isVisible() && tree->isEnabled())
            tree->setFocus();
}

// The connection ends when aContext is destroyed, so a handler that uses that object is not called
// after it is gone.
QMetaObject::Connection TwinMain::OnCurrentTopicChanged(
    QObject* aContext, std::function<void(const QString&, const QString&)> aHandler) {
    return connect(this, &TwinMain::CurrentIdTopicChanged, aContext, std::move(aHandler));
}

QMetaObject::Connection TwinMain::OnFocusFirstTopicRequested(QObject* aContext,
                                                             std::function<void(bool)> aHandler) {
    return connect(this, &TwinMain::FocusFirstTopicRequested, aContext, std::move(aHandler));
}

QDockWidget* TwinMain::Panel(const QString& aRole) const {
    const std::pair<const char*, QDockWidget*> panels[] = {{"toc", pnlToc},
                                                           {"library", pnlLibrary},
                                                           {"keywords", pnlKeywords},
                                                           {"findresults", pnlFindResults},
                                                           {"topicproperties", pnlTopicProperties}};
    for (const auto& [role, panel] : panels)
        if (aRole == QLatin1String(role)) return panel;
    return nullptr;
}

// The three kinds of control are searched in turn by the same name; a name found in none of them
// gives null, so callers have to test the result.
QWidget* TwinMain::RibbonControl(const QString& aName) const {
    if (QWidget* w = FRibbonControls.TextBoxes.value(aName)) return w;
    if (QWidget* w = FRibbonControls.SpinBoxes.value(aName)) return w;
    return FRibbonControls.Galleries.value(aName);
}

QMenu* TwinMain::RibbonMenu(const QString& anActionName) const {
    return FRibbonControls.Menus.value(anActionName);
}

QStatusBar* TwinMain::StatusBar() const {
    return statusBar();
}

void TwinMain::BeginBusy() {
    // Busy periods can nest, and only the outermost one changes the window: after two BeginBusy
    // calls and one EndBusy the window is still disabled. An EndBusy without a matching begin is
    // ignored, so the count cannot go below zero.
    if (FBusy++ == 0) setEnabled(false);
}

void TwinMain::EndBusy() {
    if (FBusy > 0 && --FBusy == 0) setEnabled(true);
}

// Collects the facts from which the commands' enabled states are worked out. ProjectOpen is read
// here, not written, so the caller has to set it beforehand; the topic and library parts depend on
// it. A topic id left without an open project therefore does not count as current.
void TwinMain::FillCommandSnapshot(TFxnCommandSnapshot& s) const {
    s.MainWindow = true;
    s.TocTree = pnlToc != nullptr;
    s.KeywordTree = pnlKeywords != nullptr;
    s.LibraryTree = pnlLibrary != nullptr;
    TmodDataConnection* connection = TmodDataConnection::Instance();
    if (s.ProjectOpen && connection && !FCurrentIdTopic.isEmpty()) {
        s.TopicCurrent = true;
        s.TopicTopLevel = FCurrentIdTopic.compare(connection->Topics().GetProjectTopic(),
                                                  Qt::CaseInsensitive) == 0;
        s.TopicsSelected = 1;
    }
    s.KeywordCurrent = !FCurrentIdKeyword.isEmpty();
    if (const TfrCliLibrary* library = FxnLibraryPanel(); library && s.ProjectOpen) {
        s.LibraryId = library->GetCurrentIdLibraryItem();
        s.LibraryCurrent = !s.LibraryId.isEmpty();
        s.LibraryKind = library->GetCurrentLibraryItemKind();
        s.LibraryTreeFocused = library->isAncestorOf(QApplication::focusWidget());
    }
    const TFxnCliTreeCommands& commands = FxnTreeCommands();
    s.HistoryPrevious = commands.CanHistoryPrevious();
    s.HistoryNext = commands.CanHistoryNext();
    // A current topic counts as one selected even when the tree reports no selection, so commands
    // on the selected topics are still available.
    if (s.TopicCurrent && commands.TocPanel())
        s.TopicsSelected = std::max(1, int(commands.TocPanel()->GetSelectedTocTopicIds().size()));
    // The topic editor's control with the focus is the target of the editing commands; it stays
    // the target while a box of the ribbon has the focus (a picture's width being typed).
    QWidget* focused = QApplication::focusWidget();
    auto* editor = qobject_cast<TRVEditControl*>(focused);
    // Typing in a ribbon box takes the focus away from the text. The control panel's default
    // control then stands in as the target, but only for focus inside a box listed in
    // FRibbonControls.
    if (!editor && focused && TmodGeneral::Instance() && FxnRibbonBoxOf(FRibbonControls, focused))
        editor = TmodGeneral::Instance()->RVAControlPanel().DefaultControl();
    if (editor) {
        // An editor outside the current frame is not a target, so undo and redo, which act on the
        // current frame, are not offered for it.
        s.RichEditTarget = FCurrentFrame && FCurrentFrame->isAncestorOf(editor);
        s.RichEditShowsSpecialChars = editor->ShowSpecialCharacters();
        const bool editable = s.RichEditTarget && !editor->ReadOnly() && editor->Editor();
        s.CanUndo = editable && editor->Editor()->CanUndo();
        s.CanRedo = editable && editor->Editor()->CanRedo();
    }
    const TFxnClipboardEnabling clipboard = FxnClipboardEnabling(
        FxnClipboardFocusOf(QApplication::focusWidget()), FxnClipboardFormats());
    s.CanCopy = clipboard.CanCopy;
    s.CanPaste = clipboard.CanPaste;
    TFxnFindResultsModel* results = FxnFindResults();
    // Without a results model the snapshot says no lines and row -1, the same as an empty list
    // with nothing selected.
    s.FindResultLines = results ? results->rowCount() : 0;
    s.FindResultSelected = results ? results->CurrentRow() : -1;
}

// ---- Panels while the welcome frame shows ------------------------------------------------------

void TwinMain::ShowHidePanels(bool aRestore) {
    struct P {
        const char* Name;
        bool TUiPanelStatus::*AutoHide;
        bool TUiPanelStatus::*Visible;
    };
    // Pairs each panel's name with the two fields that keep its state, as pointers to members, so
    // saving and restoring go through one table and cannot get out of step.
    static const P kPanels[] = {
        {"pnlFindResults", &TUiPanelStatus::PanelFindResulsAutoHide,
         &TUiPanelStatus::PanelFindResulsVisible},
        {"pnlLibrary", &TUiPanelStatus::PanelLibraryAutoHide, &TUiPanelStatus::PanelLibraryVisible},
        {"pnlKeywords", &TUiPanelStatus::PanelKeywordsAutoHide,
         &TUiPanelStatus::PanelKeywordsVisible},
        {"pnlToc", &TUiPanelStatus::PanelTocAutoHide, &TUiPanelStatus::PanelTocVisible},
        {"pnlTopicProperties", &TUiPanelStatus::PanelTopicPropertiesAutoHide,
         &TUiPanelStatus::PanelTopicPropertiesVisible},
    };
    dockManager->beginUpdate();
    if (aRestore) {
        // Auto-hide is put back before visibility, so each panel is shown or hidden in the mode it
        // had.
        for (const P& p : kPanels) {
            const QString name = QLatin1String(p.Name);
            dockManager->setAutoHide(name, FSavedPanelStatus.*p.AutoHide);
            FSavedPanelStatus.*p.Visible ? dockManager->showPanel(name)
                                         : dockManager->hidePanel(name);
        }
        // These four come back even if they were closed before: one that is neither auto-hidden
        // nor visible is shown. The find results panel is left out, so it stays closed if it was
        // closed.
        for (const char* name : {"pnlToc", "pnlLibrary", "pnlKeywords", "pnlTopicProperties"})
            if (!dockManager->isAutoHide(QLatin1String(name)) &&
                !dockManager->isPanelVisible(QLatin1String(name)))
                dockManager->showPanel(QLatin1String(name));
    } else {
        // All states are read before the first panel is changed. Hide and restore calls have to
        // alternate, since a second hide would store the already hidden state over the real one.
        for (const P& p : kPanels) {
            FSavedPanelStatus.*p.AutoHide = dockManager->isAutoHide(QLatin1String(p.Name));
            FSavedPanelStatus.*p.Visible = dockManager->isPanelVisible(QLatin1String(p.Name));
        }
        for (const char* name :
             {"pnlFindResults", "pnlTopicProperties", "pnlKeywords", "pnlLibrary", "pnlToc"}) {
            // Auto-hide is switched off first, because an auto-hidden panel would otherwise keep
            // its tab at the window's edge.
            dockManager->setAutoHide(QLatin1String(name), false);
            dockManager->hidePanel(QLatin1String(name));
        }
    }
    dockManager->endUpdate();
}

// ---- Messages --------------------------------------------------------------------------------

bool TwinMain::event(QEvent* e) {
    // The type test is what makes the cast valid. A broadcast is reported as handled whatever
    // HandleBroadcast answers, so an unknown message goes no further, and an exception in a
    // handler stops at guarded.
    if (e->type() == TFxnBroadcastEvent::EventType()) {
        const auto* b = static_cast<TFxnBroadcastEvent*>(e);
        guarded(FSvcDebugLogging, "TwinMain.WndProc", [&] { HandleBroadcast(*b); });
        return true;
    }
    if (e->type() == QEvent::ContextMenu) return QMainWindow::event(e);
    return QMainWindow::event(e);
}

// Answers true for each message it knows, even when there was nothing to do, and false for others.
// It is also called directly during start-up, so it must not rely on being inside the event loop.
bool TwinMain::HandleBroadcast(const TFxnBroadcastEvent& aMessage) {
    switch (aMessage.Msg) {
        case CM_CurrentTopicChanged:
            ProcessCurrentTopic();
            return true;
        case CM_UpdateTopicTools:
            UpdateTopicTools();
            return true;
        case CM_ShowHidePanels:
            // A WParam of 1 restores the panels; any other value stores their state and hides
            // them.
            ShowHidePanels(aMessage.WParam == 1);
            return true;
        case CM_OpenProjectWithMigration:
            if (const QString path = aMessage.Payload.toString(); !path.isEmpty())
                OpenProjectWithMigration(path);
            return true;
        // Swaps the connect and disconnect buttons and hides the commands for new, open and save
        // as while a server is connected. A command without a button on the backstage is skipped.
        case CM_ServerConnectionChanged: {
            TmodGeneral* general = TmodGeneral::Instance();
            if (!general || !barRibbon) return true;
            ui::Backstage* back = barRibbon->backstage();
            auto button = [&](const char* name) {
                return back->commandButton(general->Actions().action(QLatin1String(name)));
            };
            const bool connected = aMessage.WParam != 0;
            if (QToolButton* b = button("actnServerConnect")) b->setVisible(!connected);
            if (QToolButton* b = button("actnServerDisconnect")) b->setVisible(connected);
            for (const char* name : {"actnNewProject", "actnOpen", "actnSaveAs"})
                if (QToolButton* b = button(name)) b->setVisible(!connected);
            return true;
        }
        case CM_ProjectTitleChanged:
            // Only the variable's id is sent: whoever holds a cached value for it drops that value
            // and reads the new title when it next needs it.
            FSvcEvents->OnLibraryItemCacheInvalidationNeeded().Invoke(
                QStringList{QLatin1String(kProjectTitleVariable)});
            return true;
        case CM_SaveDockingLayout:
            SaveDockingLayout();
            return true;
        case CM_CancelTocEditing:
            CancelTreeEditing(pnlToc);
            return true;
        case CM_CancelKeywordsEditing:
            CancelTreeEditing(pnlKeywords);
            return true;
        case CM_CancelLibraryEditing:
            CancelTreeEditing(pnlLibrary);
            return true;
        case CM_LibraryFilesDropped:
            FxnImportDroppedLibraryFiles();
            return true;
        case CM_SaveQuickAccessBar:
            if (barRibbon)
                FSvcDevExpress->SaveToRegistry_BarItems(barRibbon->quickAccessToolbar(), kBarsKey);
            return true;
        case CM_ProjectFieldsChanged: {
            QStringList ids;
            for (const char* id : kProjectFieldVariables) ids << QLatin1String(id);
            FSvcEvents->OnLibraryItemCacheInvalidationNeeded().Invoke(ids);
            return true;
        }
        default:
            return false;
    }
}

// Opens an old project behind a wait window with the main window disabled. The events processed
// before OpenProject let the message be painted, as the opening then blocks the event loop.
void TwinMain::OpenProjectWithMigration(const QString& aFileName) {
    auto& wait = container::ServiceLocator::global().resolve<IFxnCliFormWaitStatus>();
    wait.SetPopupParent(this);
    wait.Show();
    BeginBusy();
    // The clean-up sits in a destructor so that it also runs when OpenProject throws; otherwise
    // the window would stay disabled behind the wait window. It undoes exactly the steps above:
    // the busy count, the wait window and its parent.
    struct Restore {
        TwinMain* w;
        IFxnCliFormWaitStatus& wait;
        ~Restore() {
            w->EndBusy();
            wait.ForceClose();
            // The window is the program's, not this window's child.
            wait.SetPopupParent(nullptr);
        }
    } restore{this, wait};
    wait.ShowMessage(FxnTr("Migrating project"),
                     FxnTr("Folionix is currently migrating a project. This can take some time."));
    QCoreApplication::processEvents();
    TmodGeneral::Instance()->OpenProject(aFileName, true, true);
}

// Prefers the panel itself if it offers the tree interface, and otherwise gives the plain tree
// view inside it. A null panel gives null in both steps.
QObject* TwinMain::TreePanelOf(QDockWidget* aPanel) const {
    QWidget* content = aPanel ? aPanel->widget() : nullptr;
    if (dynamic_cast<IFxnUITree*>(content)) return content;
    return TreeOf(aPanel);
}

// The panel's content may be the tree or only contain it; in the second case the first tree view
// found among its descendants is taken. Callers test for null, since an empty panel has no tree.
QTreeView* TwinMain::TreeOf(QDockWidget* aPanel) const {
    if (!aPanel || !aPanel->widget()) return nullptr;
    if (auto* tree = qobject_cast<QTreeView*>(aPanel->widget())) return tree;
    return aPanel->widget()->findChild<QTreeView*>();
}

void TwinMain::CancelTreeEditing(QDockWidget* aPanel) {
    // A panel that offers it cancels its own edit; a plain tree closes its editor.
    QWidget* content = aPanel ? aPanel->widget() : nullptr;
    if (!content) return;
    // The panel's method is looked up by name, so the window needs no knowledge of the panel's
    // class. It has to be a slot or be marked invokable to be found.
    if (content->metaObject()->indexOfMethod("CancelEditing()") >= 0) {
        QMetaObject::invokeMethod(content, "CancelEditing");
        return;
    }
    // A plain tree's open editor is a child that has the focus: Escape cancels it.
    QTreeView* tree = TreeOf(aPanel);
    QWidget* focused = QApplication::focusWidget();
    // Escape goes only to a child of the tree, that is, to an open editor. When the tree itself
    // has the focus no edit is open, and the key is not sent.
    if (tree && focused && focused != tree && tree->isAncestorOf(focused)) {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(focused, &escape);
    }
}

// ---- Keys ------------------------------------------------------------------------------------

void TwinMain::FocusPanel(QDockWidget* aPanel) {
    if (!aPanel) return;
    const QString name = aPanel->objectName();
    // An auto-hidden panel has only a tab until it is popped out, so it takes another path and the
    // focus code below is not reached.
    if (dockManager->isAutoHide(name)) {
        dockManager->showPanel(name);
        dockManager->popOut(name);
        return;
    }
    dockManager->showPanel(name);
    aPanel->raise();
    // The focus goes to the first that fits: a usable tree, the list of find results, a frame's
    // own choice, then the content widget. activateWindow is needed because the panel may float in
    // a window of its own.
    if (QTreeView* tree = TreeOf(aPanel); tree && tree->isVisible() && tree->isEnabled()) {
        tree->activateWindow();
        tree->setFocus();
    } else if (aPanel == pnlFindResults && lbFindResults->isVisible()) {
        lbFindResults->setFocus();
    } else if (auto* frame = dynamic_cast<IFxnFrame*>(aPanel->widget())) {
        frame->FocusContent();
    } else if (aPanel->widget()) {
        aPanel->widget()->setFocus();
    }
}

const QStringList& TwinMain::TreeKeys() {
    static const QStringList keys = {
        "Ctrl+Left", "Ctrl+Up", "Ctrl+Right", "Ctrl+Down", "Ctrl+Ins", "Ctrl+Shift+Ins",
        "Ctrl+Del",  "F2",      "+",          "*",         "-",        "/",
        "Ctrl+F",    "Space",   "Return",     "Esc"};
    return keys;
}

// Lists the shortcuts as text, one per line with the parts scope, command and key, so the F2 key
// of the trees appears as "tree|tree|F2". The commands' part is empty until the command module
// exists.
QStringList TwinMain::KeyBindings() {
    QStringList out;
    if (TmodGeneral* general = TmodGeneral::Instance())
        for (QAction* a : general->Actions().actions())
            for (const QKeySequence& k : a->shortcuts())
                out << QStringLiteral("window|%1|%2").arg(a->objectName(), k.toString());
    for (const QString& k : TreeKeys())
        out << QStringLiteral("tree|tree|%1").arg(QKeySequence(k).toString());
    return out;
}

// ---- Zoom ------------------------------------------------------------------------------------

int TwinMain::ZoomLevel() const {
    return trackZoomLevel->value();
}
// Goes through the slider, which limits the value to 10 to 500 and passes a change on to the
// label, the setting and the event. A stored 700 becomes 500 and is stored again as that; setting
// the present value does nothing.
void TwinMain::SetZoomLevel(int aValue) {
    trackZoomLevel->setValue(aValue);
}

// ---- Layout kept per user ----------------------------------------------------------------------

void TwinMain::RestoreDockingLayout() {
    // Reads the Base64 text that SaveDockingLayout wrote. A missing key, like an unusable text,
    // leaves restored false.
    dockManager->beginUpdate();
    const settings::RegistryKey root = settings::RegistryStore::currentUser().read();
    const settings::RegistryKey* key = root.openKey(kDockingKey);
    bool restored = false;
    if (key)
        restored = dockManager->restoreLayout(
            QByteArray::fromBase64(key->readString(QStringLiteral("Layout")).toLatin1()));
    // A layout that could not be read or lacks a panel gives way to the designed one.
    if (!restored) dockManager->restoreLayout(FDesignedLayout);
    // Whatever the stored layout says, a start shows these four panels and hides the find results,
    // which belong to a search that is over.
    for (const char* name : {"pnlToc", "pnlLibrary", "pnlKeywords", "pnlTopicProperties"})
        dockManager->showPanel(QLatin1String(name));
    dockManager->hidePanel(QStringLiteral("pnlFindResults"));
    dockManager->endUpdate();
}

// The layout is binary, and Base64 makes it plain text that a string value can hold. The key and
// value names must match RestoreDockingLayout.
void TwinMain::SaveDockingLayout() {
    const QString layout = QString::fromLatin1(dockManager->saveLayout().toBase64());
    settings::RegistryStore::currentUser().edit([&](settings::RegistryKey& root) {
        root.createKey(kDockingKey).writeString(QStringLiteral("Layout"), layout);
    });
}

int TwinMain::CurrentDpi() const {
    return int(std::lround(96 * devicePixelRatioF()));
}

// Converts a size from one resolution to another and rounds to whole pixels: 1536 by 1152 stored
// at 144 becomes 1024 by 768 at 96. A stored resolution of 0 or less counts as 96, which also
// keeps the division from failing.
QSize TwinMain::ScaledSize(const QSize& aStored, int aStoredDpi, int aCurrentDpi) {
    if (aStoredDpi <= 0) aStoredDpi = 96;
    return QSize(int(std::lround(double(aStored.width()) * aCurrentDpi / aStoredDpi)),
                 int(std::lround(double(aStored.height()) * aCurrentDpi / aStoredDpi)));
}

QRect TwinMain::KeepOnScreen(const QRect& aWindow, const QList<QRect>& aScreens,
                             const QRect& aPrimary) {
    // The window stays where it is if more than 100 pixels of it, both across and down, lie on one
    // screen; exactly 100 is not enough. Parts on two screens are not added together.
    for (const QRect& s : aScreens) {
        const QRect common = s.intersected(aWindow);
        if (common.width() > 100 && common.height() > 100) return aWindow;
    }
    // Only the position changes, not the size: an 800 by 600 window on a 1920 by 1080 primary
    // screen at 0,0 goes to 560,240. A window larger than the screen gets a start left of it or
    // above it.
    QRect centred = aWindow;
    centred.moveTopLeft(QPoint(aPrimary.left() + (aPrimary.width() - aWindow.width()) / 2,
                               aPrimary.top() + (aPrimary.height() - aWindow.height()) / 2));
    return centred;
}

// Reads what SavePlacement wrote. HasSize tells a first start from a stored placement and depends
// only on the width being there; other missing values get defaults, with 96 for the resolution.
TFxnMainFormPlacement TwinMain::ReadPlacement() {
    TFxnMainFormPlacement p;
    const settings::RegistryKey root = settings::RegistryStore::currentUser().read();
    const settings::RegistryKey* key = root.openKey(kFormsKey);
    if (!key) return p;
    p.Monitor = key->readInteger(QStringLiteral("MainFrmMonitor"), 0);
    p.HasSize = key->valueExists(QStringLiteral("MainFrmWidth"));
    p.Dpi = key->readInteger(QStringLiteral("MainFrmDpi"), 96);
    p.Width = key->readInteger(QStringLiteral("MainFrmWidth"), 0);
    p.Height = key->readInteger(QStringLiteral("MainFrmHeight"), 0);
    p.Left = key->readInteger(QStringLiteral("MainFrmLeft"), 0);
    p.Top = key->readInteger(QStringLiteral("MainFrmTop"), 0);
    p.State = key->readInteger(QStringLiteral("MainFrmState"), 0);
    return p;
}

void TwinMain::RestorePlacement() {
    const TFxnMainFormPlacement p = ReadPlacement();
    const QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* primary = QGuiApplication::primaryScreen();
    const QRect primaryRect = primary ? primary->availableGeometry() : QRect(0, 0, 1024, 768);
    QList<QRect> rects;
    // The available areas leave out task bars and docks, so a window placed by them is not
    // covered.
    for (QScreen* s : screens) rects << s->availableGeometry();
    if (!p.HasSize) {
        // The very first start.
        setGeometry(TFxnWindowStateLogic::FirstPlacement(primaryRect));
        return;
    }
    // Stored at 96 dots per inch in device-independent pixels; no height is added. A file from
    // another machine or a screen taken away never puts the window off every screen.
    const QSize size = ScaledSize(QSize(p.Width, p.Height), p.Dpi, 96);
    setGeometry(TFxnWindowStateLogic::PlacementOnScreens(
        QRect(QPoint(p.Left, p.Top), size.isEmpty() ? geometry().size() : size), rects,
        primaryRect));
    // The normal geometry is set before this, so leaving the maximized state returns to the stored
    // size. State 1, minimized, is not restored: the window opens in its normal state.
    if (p.State == 2) setWindowState(Qt::WindowMaximized);
}

void TwinMain::SavePlacement() {
    // For a maximized or minimized window the normal geometry is stored, not the present one, so
    // that the size to return to is not lost.
    const QRect normal = normalGeometry().isValid() ? normalGeometry() : geometry();
    // A screen that is not in the list gives -1, which is stored as 0.
    const int monitor = std::max<int>(0, int(QGuiApplication::screens().indexOf(screen())));
    const int state = isMinimized() ? 1 : isMaximized() ? 2 : 0;
    settings::RegistryStore::currentUser().edit([&](settings::RegistryKey& root) {
        settings::RegistryKey& key = root.createKey(kFormsKey);
        key.writeInteger(QStringLiteral("MainFrmMonitor"), monitor);
        key.writeInteger(QStringLiteral("MainFrmDpi"), 96);
        key.writeInteger(QStringLiteral("MainFrmWidth"), normal.width());
        key.writeInteger(QStringLiteral("MainFrmHeight"), normal.height());
        key.writeInteger(QStringLiteral("MainFrmLeft"), normal.left());
        key.writeInteger(QStringLiteral("MainFrmTop"), normal.top());
        key.writeInteger(QStringLiteral("MainFrmState"), state);
    });
}

void TwinMain::closeEvent(QCloseEvent* e) {
    bool allowed = true;
    guarded(FSvcDebugLogging, "TwinMain.FormCloseQuery", [&] {
        TmodGeneral* general = TmodGeneral::Instance();
        allowed = !general || general->CanCloseCurrentProject();
    });
    // Refusing the event keeps the window and the project open, and nothing of the layout has been
    // written by then.
    if (!allowed) {
        e->ignore();
        return;
    }
    // If the user has just asked to reset forms, docks and toolbars, nothing is saved, or the old
    // arrangement would come straight back at the next start.
    if (!FOptionsSettings->GetResetStatus().Contains(
            TFxnCliOptionsResetStatus::rsFormsDocksToolbars)) {
        guarded(FSvcDebugLogging, "TwinMain.FormCloseQuery.SaveLayout", [&] {
            // Sent as messages, so other forms that keep a layout can save theirs too; this window
            // answers them in HandleBroadcast. It all happens before the close is accepted, while
            // panels and trees are still filled.
            SendMessageToAllForms(CM_SaveDockingLayout, 0, 0);
            SendMessageToAllForms(CM_SaveQuickAccessBar, 0, 0);
            SavePlacement();
            KeepProjectView();
        });
    }
    e->accept();
}

// ---- Tree expansion kept per project ---------------------------------------------------------

namespace {

// A node's id: the tree list's own id, else the text of the id column.
QString nodeId(const QModelIndex& anIndex, int anIdColumnIndex) {
    if (qobject_cast<const ui::TreeListModel*>(anIndex.model()))
        return anIndex.data(ui::TreeListIdRole).toString();
    return anIndex.sibling(anIndex.row(), anIdColumnIndex).data().toString();
}

// Every index of the tree in absolute (display) order.
void walk(QAbstractItemModel* m, const QModelIndex& parent, QList<QModelIndex>& out) {
    // Lists a node before its children and covers collapsed branches too, so a position in the
    // list does not depend on what is expanded. TreeStatusLines and ApplyTreeStatus both rely on
    // this order for "topnode".
    const int rows = m->rowCount(parent);
    for (int r = 0; r < rows; ++r) {
        const QModelIndex i = m->index(r, 0, parent);
        out << i;
        walk(m, i, out);
    }
}

}  // namespace

// Describes the tree as lines: "topnode=3" for the row at the top of the view, then "id=0" for
// each node that is not expanded. Leaves are never expanded and so appear as well. Expanded nodes
// are not listed, which is why ApplyTreeStatus expands an id it does not find.
QStringList TwinMain::TreeStatusLines(QTreeView* aTreeView, int anIdColumnIndex) {
    QStringList lines;
    QAbstractItemModel* m = aTreeView ? aTreeView->model() : nullptr;
    if (!m) return lines;
    QList<QModelIndex> all;
    walk(m, QModelIndex(), all);
    const QModelIndex top = aTreeView->indexAt(QPoint(1, 1));
    if (top.isValid()) {
        // The list holds column 0 only, so the index under the point is moved to that column;
        // another column would not be found.
        const QModelIndex top0 = top.sibling(top.row(), 0);
        lines << QStringLiteral("topnode=%1").arg(all.indexOf(top0));
    }
    for (const QModelIndex& i : all)
        if (!aTreeView->isExpanded(i)) lines << nodeId(i, anIdColumnIndex) + QStringLiteral("=0");
    return lines;
}

void TwinMain::ApplyTreeStatus(QTreeView* aTreeView, int anIdColumnIndex,
                               const QStringList& aLines) {
    QAbstractItemModel* m = aTreeView ? aTreeView->model() : nullptr;
    if (!m) return;
    // The first line of each name counts (names without regard to case).
    QHash<QString, QString> values;
    // A line "topnode=3" gives the name "topnode" and the value "3"; a line without "=" gives an
    // empty value, which counts as expanded below. Names are put in lower case here and again at
    // the lookup.
    for (const QString& line : aLines) {
        const int eq = line.indexOf(QLatin1Char('='));
        const QString name = (eq < 0 ? line : line.left(eq)).toLower();
        if (!values.contains(name)) values.insert(name, eq < 0 ? QString() : line.mid(eq + 1));
    }
    QList<QModelIndex> all;
    walk(m, QModelIndex(), all);
    // Painting is off while the nodes change, so a large tree does not redraw at each step.
    // Everything is collapsed first and then opened unless its stored value is "0", so a node
    // added since the lines were written appears expanded.
    aTreeView->setUpdatesEnabled(false);
    if (!all.isEmpty()) aTreeView->collapseAll();
    for (const QModelIndex& i : all) {
        const QString id = nodeId(i, anIdColumnIndex).toLower();
        if (values.value(id) != QLatin1String("0")) aTreeView->expand(i);
    }
    aTreeView->setUpdatesEnabled(true);
    // Position 0 needs no scrolling, and a missing or unreadable number also comes out as 0. The
    // upper bound covers a tree that has become shorter.
    const int top = values.value(QStringLiteral("topnode")).toInt();
    if (top > 0 && top < all.size())
        aTreeView->scrollTo(all[top], QAbstractItemView::PositionAtTop);
}

void TwinMain::LoadTreeViewsStatus(QTreeView* aTreeView, int anIdColumnIndex,
                                   const QString& aMetaKey) {
    TmodDataConnection* connection = TmodDataConnection::Instance();
    if (!connection || !aTreeView) return;
    const TFxnStringList stored = connection->ProjectsMeta().GetItemMetaListValue(
        connection->Projects().GetProjectId(), aMetaKey);
    // With nothing stored the tree is left as it is. Passing an empty list on would expand every
    // node.
    if (stored.Items.isEmpty()) return;
    ApplyTreeStatus(aTreeView, anIdColumnIndex, stored.Items);
}

// Writes the state into the project's own data, so it travels with the file, unlike the per-user
// view of KeepProjectView. It is called before a save so that the save includes it.
void TwinMain::SaveTreeViewsStatus(QTreeView* aTreeView, int anIdColumnIndex,
                                   const QString& aMetaKey) {
    TmodDataConnection* connection = TmodDataConnection::Instance();
    if (!connection || !aTreeView) return;
    TFxnStringList list(TreeStatusLines(aTreeView, anIdColumnIndex));
    connection->ProjectsMeta().SetItemMetaListValue(connection->Projects().GetProjectId(), aMetaKey,
                                                    &list);
}

// ---- The project's view kept per user --------------------------------------------------------

namespace {

// Built from kFormsKey, which has to stand earlier in the same source so that it is initialized
// first.
const QString kProjectViewsKey = kFormsKey + QStringLiteral("\\Projects");

// The data connection with the open project's key (empty when none is open).
std::pair<TmodDataConnection*, QString> openProject() {
    // The connection is returned even without an open project, and may be null; callers test the
    // key, which is filled only when the connection exists. Whether the connection is remote is
    // part of the key.
    TmodDataConnection* connection = TmodDataConnection::Instance();
    if (!connection || !connection->Projects().GetProjectIsOpen()) return {connection, {}};
    return {connection, TFxnWindowStateLogic::ProjectKey(connection->Projects().GetProjectName(),
                                                         connection->ChannelTCP().Active())};
}

}  // namespace

void TwinMain::KeepProjectView() {
    TFxnProjectView view;
    view.Project = openProject().second;
    if (view.Project.isEmpty()) return;
    // Trees already let go (the program ending) have nothing to tell: what was kept stays.
    QTreeView* toc = TreeOf(pnlToc);
    if (!toc || !toc->model() || toc->model()->rowCount() == 0) return;
    view.Topic = FCurrentIdTopic;
    // The contents tree has been found filled above; the other two are optional, and a missing one
    // leaves its lines empty, which RestoreProjectView reads as nothing to apply.
    view.Toc = TreeStatusLines(toc, 0);
    if (QTreeView* tree = TreeOf(pnlKeywords)) view.Keywords = TreeStatusLines(tree, 0);
    if (QTreeView* tree = TreeOf(pnlLibrary)) view.Library = TreeStatusLines(tree, 0);
    settings::RegistryStore::currentUser().edit([&](settings::RegistryKey& root) {
        settings::RegistryKey& key = root.createKey(kProjectViewsKey);
        // The stored views are read, merged with this one and written back inside one edit, so the
        // views of other projects are kept.
        TFxnWindowStateLogic::Write(
            key, TFxnWindowStateLogic::Remember(TFxnWindowStateLogic::Read(&key), view));
    });
}

void TwinMain::RestoreProjectView() {
    const auto [connection, project] = openProject();
    if (project.isEmpty()) return;
    const settings::RegistryKey root = settings::RegistryStore::currentUser().read();
    const TFxnProjectView view = TFxnWindowStateLogic::ViewOf(
        TFxnWindowStateLogic::Read(root.openKey(kProjectViewsKey)), project);
    // The project file's own lines were applied as it opened; the user's, newer, win.
    const QStringList stored = connection->ProjectsMeta()
                                   .GetItemMetaListValue(connection->Projects().GetProjectId(),
                                                         QStringLiteral("StatusToc"))
                                   .Items;
    const std::pair<QDockWidget*, const QStringList*> trees[] = {
        {pnlToc, &view.Toc}, {pnlKeywords, &view.Keywords}, {pnlLibrary, &view.Library}};
    // A tree without kept lines is skipped, so it keeps the state that came from the project file.
    for (const auto& [panel, lines] : trees)
        if (QTreeView* tree = TreeOf(panel); tree && !lines->isEmpty())
            ApplyTreeStatus(tree, 0, *lines);
    TfrCliToc* toc = FxnTreeCommands().TocPanel();
    if (!toc) return;
    ui::TreeList* tree = toc->tvToc();
    const bool whole = TFxnWindowStateLogic::ExpandWholeTree(view.Toc, stored);
    if (whole) tree->ExpandAll();
    // A hidden window does not ask for the focus, as during a start where the project opens before
    // the window shows.
    if (isVisible() && tree->isEnabled()) tree->setFocus();
    // The kept topic, else the first one (the tree's own choice).
    const QStringList ids = tree->AllIds();
    const QString topic = TFxnWindowStateLogic::TopicToSelect(
        view.Topic, QString(),
        [&ids](const QString& id) { return ids.contains(id, Qt::CaseInsensitive); });
    // FocusNode can fail even for a known id, so both an empty choice and a failed move fall back
    // to the panel's first topic.
    if (topic.isEmpty() || !tree->FocusNode(topic)) toc->FocusFirstTopic(false);
}

// The object is the child made in BuildRibbon, found by its type among the direct children; before
// the ribbon exists the call does nothing.
void TwinMain::UpdatePictureInfo_WidthAndHeight() {
    if (auto* editing = findChild<TFxnRibbonEditing*>(QString(), Qt::FindDirectChildrenOnly))
        editing->UpdatePictureInfo_WidthAndHeight();
}

}  // namespace fxn
