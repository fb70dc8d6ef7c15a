// The generation window: the build list and settings, the log, the progress and the links.
#include "shell/generation/w_Cli_Generator.h"
#include "shell/main/u_Cli_FileDialogs.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStyleOption>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/Fxn.Cli.MainWindow.h"
#include "core/Fxn.Cli.Options.Global.h"
#include "core/Fxn.Cli.Options.Settings.h"
#include "core/Fxn.Cli.Services.Localization.h"
#include "core/Fxn.Cli.Services.Logging.h"
#include "core/Fxn.Cli.Services.UserNotification.h"
#include "core/base/Fxn.Services.DebugLogging.h"
#include "core/base/Fxn.Services.Files.h"
#include "data/client/Fxn.Data.Builds.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.BuildsMeta.h"
#include "data/client/Fxn.Data.ProjectsMetaEx.h"
#include "data/client/Fxn.Data.Status.h"
#include "data/client/Fxn.Data.Tags.h"
#include "data/client/Fxn.Data.Topics.h"
#include "platform/container/Container.h"
#include "platform/dataset/DataStreamer.h"
#include "platform/dataset/MemTable.h"
#include "platform/ui/Actions.h"
#include "platform/ui/DialogHeader.h"
#include "platform/ui/PropertyGrid.h"
#include "platform/ui/TreeList.h"
#include "richtext/RVEdit.h"
#include "richtext/view/RVEditControl.h"
#include "shell/main/fr_Cli_Base.h"
#include "shell/main/m_Cli_General.h"
#include "shell/main/u_Cli_ImageLists.h"
#include "shell/tree/u_Cli_StatusListLogic.h"
#include "shell/editor/w_Cli_DateTimeFormat.h"
#include "shell/templates/w_Cli_EditTemplate.h"
#include "shell/tree/w_Cli_ManageBuildTags.h"
#include "shell/generation/w_Cli_HttpServer.h"
#include "shell/tree/w_Cli_Status.h"
#include "templates/u_Cli_Templates.h"

namespace fxn {

namespace {

using shell::FxnImageListIcon;
using shell::TFxnImageListKind;

using uitext::T;

// Every build row carries this value as its parent and the tree is given the same value as its
// root, so the builds appear as one flat level. The two uses must stay equal.
const char kRootValue[] = "ROOT";
constexpr int kHeaderImage = 210;

// Sole owner of the one generation window. FxnCreateGenerationWindow fills it,
// FxnFreeGenerationWindow empties it, and FxnGenerationWindow hands out a plain pointer that is
// null before the first and after the second.
std::unique_ptr<TwinGenerator>& instance() {
    static std::unique_ptr<TwinGenerator> window;
    return window;
}

template <class S>
S& service() {
    // The result is a reference, so this is for services the window can't work without. Optional
    // services are looked up with tryResolve instead and tested for null.
    return container::ServiceLocator::global().resolve<S>();
}

dataset::TableDef buildTableDef() {
    using dataset::FieldType;
    // The order of the fields matters beyond this function. fillBuildList writes its rows by
    // position, and the tree's image callbacks read position 4 (enabled) and position 5 (kind), so
    // a field inserted before those shifts both.
    dataset::TableDef t;
    t.name = QStringLiteral("builds");
    t.fields = {{"id", FieldType::WideString, 64, true, true},
                {"parent", FieldType::WideString, 8, false, false},
                {"order", FieldType::Integer, 0, false, false},
                {"name", FieldType::WideString, 1024, false, false},
                {"enabled", FieldType::Integer, 0, false, false},
                {"kind", FieldType::WideString, 32, false, false}};
    return t;
}

// The texts of the index settings of the PDF page, by meta key.
const std::vector<std::pair<const char*, std::vector<const char*>>>& indexChoices() {
    // The position of a text is the stored value: the combo box saves its index as a number and
    // updateTablePages reads it back with toInt. "Normal" as a compression level is therefore
    // stored as "2". Reordering or inserting texts changes the meaning of values already saved.
    static const std::vector<std::pair<const char*, std::vector<const char*>>> choices{
        {"PdfPageLayout",
         {"Single page - Display one page at a time",
          "One Column - Display the pages in one column",
          "Two Columns Left - Display the pages in two columns, with oddnumbered pages on the "
          "left",
          "Two Columns Right - Display the pages in two columns, with oddnumbered pages on the "
          "right"}},
        {"PdfPageMode",
         {"None - Neither document outline not thumbnail images visible",
          "Outlines - Document outline visible", "Thumbs - Thumbnail images visible",
          "Full Screen - Fullscreen mode, with no menu bar, window controls, or any other window "
          "visible"}},
        {"PdfCompressionLevel", {"None", "Fastest", "Normal", "Maximum"}},
        {"PdfEncryptionLevel", {"40 Bit", "128 Bit"}},
        {"PdfFontEmbed", {"None (Smallest)", "Subset", "Full (Largest)"}},
    };
    return choices;
}

// Returns a pointer into the static table above, valid for the rest of the run, or null for a key
// that has no texts. With null the combo box is left without entries.
const std::vector<const char*>* choicesOf(const char* aKey) {
    for (const auto& [key, texts] : indexChoices())
        if (qstrcmp(key, aKey) == 0) return &texts;
    return nullptr;
}

// The PDF flags shown as the two pair choices rather than check boxes of their own.
bool isPairFlag(const char* aKey) {
    // buildSettingsTablePage skips these keys when it makes the single controls. Their values are
    // read and written through the Printing and Copying indexes of the settings logic instead, so
    // a key missing here would be editable in two places.
    static const char* const pairs[] = {"PdfPermPrint", "PdfPermHighResPrint",
                                        "PdfPermAccessibility", "PdfPermCopy"};
    for (const char* k : pairs)
        if (qstrcmp(k, aKey) == 0) return true;
    return false;
}

// The status icon: a circle of the status colour in a ring of it darkened or lightened.
QIcon statusIcon(TColor aColor) {
    const QColor c = FxnColorToQColor(aColor);
    // The ring has to stand out from the fill. A lightness of 200 is above 128 and gives a darker
    // ring, a lightness of 60 gives a lighter one.
    const QColor ring = c.lightness() > 128 ? c.darker(150) : c.lighter(150);
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ring, 2));
    p.setBrush(c);
    // The pen is 2 wide and straddles the outline, so the ring covers 1 to 15 in each direction
    // and fits the 16 by 16 pixmap without being cut.
    p.drawEllipse(QRectF(2, 2, 12, 12));
    return QIcon(pixmap);
}

}  // namespace

TFxnGeneratorLinkSeam& FxnGeneratorLinkSeam() {
    // The link actions of the log reach the desktop through these three functions. The caller gets
    // a reference to the one static object, so replacing a function in it changes what every later
    // link does. The initialisers are matched to the members by position.
    static TFxnGeneratorLinkSeam seam{
        [](const QUrl& aUrl) { return QDesktopServices::openUrl(aUrl); },
        [](const QString& aProgram, const QStringList& anArguments) {
            return QProcess::startDetached(aProgram, anArguments);
        },
        [](const QString& aText) { QGuiApplication::clipboard()->setText(aText); },
    };
    return seam;
}

int FxnLogIconImageIndex(TFxnLogIcon anIcon) {
    // In TFxnLogIcon order: the kinds, the neutral kind, then the line types and the links.
    static const int indexes[] = {267, 268, 269, 270, 271, 272, 273, 274, 275,
                                  29,  276, 277, 278, 279, 280, 215, 8,   237};
    // Stops the build when an icon is added up to liWebServer without an image number. It checks
    // the count only: two numbers in the wrong order still compile and show the wrong pictures.
    // With 18 entries the last valid index is 17.
    static_assert(std::size(indexes) == liWebServer + 1);
    return indexes[anIcon];
}

QString FxnFindQtAssistant(const QString& aQtHelpCompilerPath) {
    // The folders are tried in order: first the one that holds the configured Qt Help compiler, so
    // that Assistant comes from the same Qt where possible, then the binaries folder of the Qt in
    // use. An empty compiler path adds no folder.
    QStringList folders;
    if (!aQtHelpCompilerPath.isEmpty()) folders << QFileInfo(aQtHelpCompilerPath).absolutePath();
    folders << QLibraryInfo::path(QLibraryInfo::BinariesPath);
    for (const QString& folder : folders) {
        const QFileInfo assistant(QDir(folder).filePath(QStringLiteral("assistant")));
        if (assistant.isFile() && assistant.isExecutable()) return assistant.absoluteFilePath();
    }
    // The search path is the last resort. The result is empty when nothing is found there either,
    // and callers must test for that.
    return QStandardPaths::findExecutable(QStringLiteral("assistant"));
}

TwinGenerator* FxnGenerationWindow() {
    return instance().get();
}

void FxnCreateGenerationWindow(TmodDataConnection& aConnection, QWidget* aParent) {
    // A second call changes nothing, even with another connection or parent. The existing window
    // has to be freed first.
    if (instance()) return;
    // The window can be deleted in two ways, by the owning pointer or by its Qt parent. In the
    // second case the pointer must give up its window without deleting it, or it would be deleted
    // twice; that is the job of the destroyed handler. When the pointer deletes the window itself,
    // it is already null by then and the release does nothing.
    instance() = std::make_unique<TwinGenerator>(aConnection, aParent);
    // A parent that goes first takes the window with it.
    QObject::connect(instance().get(), &QObject::destroyed, [] { (void)instance().release(); });
}

void FxnFreeGenerationWindow() {
    instance().reset();
}

// ---- Construction ------------------------------------------------------------------------------

TwinGenerator::TwinGenerator(TmodDataConnection& aConnection, QWidget* aParent)
    : TFxnForm(aParent), FConnection(aConnection) {
    // The constructor builds in order of dependence: the settings logic, the driver with its log,
    // the table and the action registry first, then the pages that refer to them, and the driver's
    // callbacks last.
    setObjectName(QStringLiteral("winGenerator"));
    setWindowTitle(T("Generate documentation"));
    // The file service is optional here, so the logic may be given a null pointer for it.
    FLogic = std::make_unique<TFxnBuildSettingsLogic>(
        aConnection, container::ServiceLocator::tryResolve<IFxnServiceFiles>());
    // The logic asks its questions through this callback and so stays free of windows. Any answer
    // other than Yes counts as a refusal.
    FLogic->OnConfirm = [this](const QString& aQuestion) {
        return service<IFxnCliServiceUserNotification>().NotifyUser(
                   aQuestion, TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo},
                   -1) == mrYes;
    };
    // A relative output that climbs out of the project's folder is built there only when the
    // author says so, here in the window (the command line refuses it).
    TFxnGeneratorBase::DefaultEnvironment().ConfirmOutputOutside = [](const QString& aGiven,
                                                                      const QString& aResolved) {
        // The callback is stored in the default environment, which is shared beyond this window.
        // It captures nothing of the window, and the destructor takes it out again.
        return service<IFxnCliServiceUserNotification>().NotifyUser(
                   FxnFormat(FxnTr("The output \"%s\" leads out of the project's folder, to "
                                   "\"%s\". Build there?"),
                             {aGiven, aResolved}),
                   TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, -1) == mrYes;
    };
    FDriver = std::make_unique<TFxnGenerationDriver>();
    // The editor works on the log that the driver owns, so the driver must be created before it.
    FLogEditor = std::make_unique<TRVEditor>(FDriver->Log());
    FBuildTable = std::make_unique<dataset::TDAMemTable>(buildTableDef());
    FActions = new ui::ActionRegistry(this);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(
        new ui::DialogHeader(this, T("Batch documentation generation"),
                             T("Specify the documentation formats to generate and their settings."),
                             FxnImageListIcon(TFxnImageListKind::Large, kHeaderImage)));

    pcGeneration = new QStackedWidget(this);
    pcGeneration->setObjectName(QStringLiteral("pcGeneration"));
    tabGeneration = new QWidget(pcGeneration);
    tabGeneration->setObjectName(QStringLiteral("tabGeneration"));
    tabOutput = new QWidget(pcGeneration);
    tabOutput->setObjectName(QStringLiteral("tabOutput"));
    pcGeneration->addWidget(tabGeneration);
    pcGeneration->addWidget(tabOutput);
    root->addWidget(pcGeneration, 1);
    // The actions come before the generation page, because its menus and toolbar look them up by
    // name in the registry.
    buildCommands();
    buildGenerationPage(tabGeneration);
    buildOutputPage(tabOutput);

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(10, 8, 10, 10);
    footer->addStretch(1);
    btnGenerate = new QPushButton(T("Generate"), this);
    btnGenerate->setObjectName(QStringLiteral("btnGenerate"));
    btnGenerate->setDefault(true);
    btnClose = new QPushButton(T("Cancel"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    footer->addWidget(btnGenerate);
    footer->addWidget(btnClose);
    root->addLayout(footer);
    connect(btnGenerate, &QPushButton::clicked, this, [this] { btnGenerateClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { reject(); });
    // Footer captions follow the page.
    connect(pcGeneration, &QStackedWidget::currentChanged, this, [this](int aPage) {
        // Page 1 is tabOutput because it was added second. The button that generates on the
        // settings page leads back from the log page; btnGenerateClick makes the same distinction
        // by asking for the current page.
        const bool output = aPage == 1;
        btnGenerate->setText(output ? T("Back") : T("Generate"));
        btnClose->setText(output ? T("Close") : T("Cancel"));
        btnGenerate->setAccessibleName(btnGenerate->text());
        btnClose->setAccessibleName(btnClose->text());
    });
    // Set by hand once, since currentChanged does not fire for the page that is already current.
    btnGenerate->setAccessibleName(btnGenerate->text());
    btnClose->setAccessibleName(btnClose->text());
    // The callbacks touch the progress bar, the log control and the footer button, so they are
    // bound only after all of these exist.
    bindDriver();
    resize(900, 620);
    KeepFormSize();
}

TwinGenerator::~TwinGenerator() {
    // The default environment outlives the window. Without this line a later build could still put
    // its question through a window that is gone.
    TFxnGeneratorBase::DefaultEnvironment().ConfirmOutputOutside = nullptr;
    // The tree lets its table go before the table goes.
    if (tvBuilds) tvBuilds->SetTable(nullptr, {});
}

void TwinGenerator::buildCommands() {
    // One action is made per command of the settings logic. The menus, the toolbar and RunCommand
    // all use the command's name as the key.
    for (const TFxnBuildCommand& c : TFxnBuildSettingsLogic::Commands()) {
        const QString name = QString::fromLatin1(c.Name);
        ui::ActionSpec spec;
        spec.name = name;
        spec.category = QStringLiteral("Build Management");
        spec.caption = T(c.Caption);
        static const std::pair<const char*, int> images[] = {{"Rename", 221},
                                                             {"Delete", 220},
                                                             {"Duplicate", 215},
                                                             {"MoveUp", 222},
                                                             {"MoveDown", 223}};
        for (const auto& [n, image] : images)
            if (name == QLatin1String(n)) spec.imageIndex = image;
        // Both functions keep their own copy of the name because they outlive the loop. Whether a
        // command is enabled is decided by the logic whenever the registry updates, so code that
        // changes the list or the focus has to call updateAll.
        QAction* a = FActions->add(
            spec, [this, name] { RunCommand(name); },
            [this, name](ui::ActionState& s) { s.enabled = FLogic->IsCommandEnabled(name); });
        if (spec.imageIndex >= 0)
            a->setIcon(FxnImageListIcon(TFxnImageListKind::Small, spec.imageIndex));
        // A command with a kind adds a build of that kind and shows the icon that stands for the
        // kind in the build list and the log. The other commands have an empty kind.
        if (*c.Kind)
            a->setIcon(
                FxnImageListIcon(TFxnImageListKind::Small,
                                 FxnLogIconImageIndex(FxnLogIconOfKind(QLatin1String(c.Kind)))));
    }
}

void TwinGenerator::buildGenerationPage(QWidget* aPage) {
    auto* layout = new QVBoxLayout(aPage);
    layout->setContentsMargins(10, 8, 10, 0);
    splBuilds = new QSplitter(Qt::Horizontal, aPage);
    splBuilds->setObjectName(QStringLiteral("splBuilds"));
    // Neither side can be dragged shut. onShow applies the same minimum of 180 to the saved
    // position.
    splBuilds->setChildrenCollapsible(false);
    layout->addWidget(splBuilds, 1);

    // The build list with its toolbar and pop-up menu.
    auto* left = new QWidget(splBuilds);
    left->setMinimumWidth(180);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    tbBuilds = new QToolBar(T("Build Management"), left);
    tbBuilds->setObjectName(QStringLiteral("tbBuilds"));
    tbBuilds->setAccessibleName(T("Build Management"));
    tbBuilds->setIconSize(QSize(16, 16));
    mnuBuilds = new QMenu(this);
    mnuBuilds->setObjectName(QStringLiteral("mnuBuilds"));
    auto* mnuAdd = new QMenu(T("Add"), this);
    mnuAdd->setObjectName(QStringLiteral("mnuAdd"));
    auto* mnuCheck = new QMenu(T("Check"), this);
    mnuCheck->setObjectName(QStringLiteral("mnuCheck"));
    // Commands are sorted into the two menus by their properties, not by a list. A kind puts a
    // command under Add; a name starting with "Enable", or "Invert" or "OnlySelected", puts it
    // under Check. Anything else is in neither menu and must be named in the toolbar loop below to
    // be reachable from here.
    for (const TFxnBuildCommand& c : TFxnBuildSettingsLogic::Commands()) {
        QAction* a = FActions->action(QString::fromLatin1(c.Name));
        const QString name = QString::fromLatin1(c.Name);
        if (*c.Kind)
            mnuAdd->addAction(a);
        else if (name.startsWith(u"Enable") || name == u"Invert" || name == u"OnlySelected")
            mnuCheck->addAction(a);
    }
    const auto dropDown = [this](QMenu* aMenu, int anImage) {
        auto* b = new QToolButton(tbBuilds);
        b->setText(aMenu->title());
        b->setAccessibleName(aMenu->title());
        // A click shows the menu without waiting in it (the button holds no menu of its own),
        // so assistive technology that pressed the button gets its answer while the menu is
        // open.
        connect(b, &QToolButton::clicked, aMenu,
                [b, aMenu] { aMenu->popup(b->mapToGlobal(QPoint(0, b->height()))); });
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setIcon(FxnImageListIcon(TFxnImageListKind::Small, anImage));
        tbBuilds->addWidget(b);
    };
    dropDown(mnuAdd, 218);
    mnuBuilds->addMenu(mnuAdd);
    // The order here is the order on the toolbar and in the pop-up menu. The separator after
    // "Duplicate" sets the commands on a build apart from the two that move it.
    for (const char* name : {"Rename", "Delete", "Duplicate", "MoveUp", "MoveDown"}) {
        QAction* a = FActions->action(QLatin1String(name));
        tbBuilds->addAction(a);
        mnuBuilds->addAction(a);
        if (QWidget* w = tbBuilds->widgetForAction(a)) w->setAccessibleName(a->text());
        if (qstrcmp(name, "Duplicate") == 0) {
            tbBuilds->addSeparator();
            mnuBuilds->addSeparator();
        }
    }
    tbBuilds->addSeparator();
    dropDown(mnuCheck, 217);
    mnuBuilds->addSeparator();
    mnuBuilds->addMenu(mnuCheck);
    // The enabled states are worked out afresh just before the menu opens, so it can't show the
    // state of an earlier focus.
    connect(mnuBuilds, &QMenu::aboutToShow, FActions, &ui::ActionRegistry::updateAll);
    connect(mnuAdd, &QMenu::aboutToShow, FActions, &ui::ActionRegistry::updateAll);
    leftLayout->addWidget(tbBuilds);
    // The toolbar's button for what does not fit.
    if (auto* more = tbBuilds->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
        more->setAccessibleName(T("More commands"));

    tvBuilds = new ui::TreeList(left);
    tvBuilds->setObjectName(QStringLiteral("tvBuilds"));
    tvBuilds->setAccessibleName(T("Builds"));
    tvBuilds->View()->setAccessibleName(T("Builds"));
    tvBuilds->View()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tvBuilds->View(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& aPoint) {
                mnuBuilds->popup(tvBuilds->View()->viewport()->mapToGlobal(aPoint));
            });
    // The names must match the fields of buildTableDef. The order field, not the order of loading,
    // decides how the builds are sorted.
    ui::TreeListConfig config;
    config.KeyField = QStringLiteral("id");
    config.ParentField = QStringLiteral("parent");
    config.OrderField = QStringLiteral("order");
    config.RootValue = QLatin1String(kRootValue);
    config.Columns = {{QStringLiteral("name"), T("Build name"), true}};
    tvBuilds->SetTable(FBuildTable.get(), config);
    tvBuilds->SetExtendedMode(false);
    tvBuilds->View()->setRootIsDecorated(false);
    tvBuilds->View()->setIconSize(QSize(16, 16));
    std::vector<QIcon> kinds;
    // The images are loaded in TFxnLogIcon order, so the value returned by FxnLogIconOfKind serves
    // directly as the index into the list. A node without a row gets -1, meaning no picture.
    for (int i = 0; i <= liOtherKind; ++i)
        kinds.push_back(
            FxnImageListIcon(TFxnImageListKind::Small, FxnLogIconImageIndex(TFxnLogIcon(i))));
    tvBuilds->SetImages(std::move(kinds), [](const ui::TreeListNodeInfo& aNode) {
        return aNode.Row ? int(FxnLogIconOfKind(aNode.Row->Current[5].toString())) : -1;
    });
    std::vector<QIcon> checks;
    // The unticked box is drawn first and the ticked one second, to match the 0 and 1 returned by
    // the state callback below.
    for (const bool on : {false, true}) {
        QPixmap box(16, 16);
        box.fill(Qt::transparent);
        QStyleOptionButton option;
        option.rect = QRect(0, 0, 16, 16);
        option.state = QStyle::State_Enabled | (on ? QStyle::State_On : QStyle::State_Off);
        QPainter painter(&box);
        // The box is painted by the current style, so it looks like the other check boxes of the
        // window.
        style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter, this);
        checks.emplace_back(box);
    }
    tvBuilds->SetStateImages(std::move(checks), [](const ui::TreeListNodeInfo& aNode) {
        return aNode.Row && aNode.Row->Current[4].toInt() ? 1 : 0;
    });
    tvBuilds->SetCanEditHandler([](const QString&, int aColumn) { return aColumn == 0; });
    // The new name goes to the logic first and the list is then reloaded from there, so the tree
    // shows what was stored rather than what was typed. The settings are refreshed only when the
    // renamed build is the one being shown.
    tvBuilds->SetEditHandler([this](const QString& anId, int, const QString& aText) {
        runGuarded([&] {
            FLogic->RenameBuild(anId, aText);
            fillBuildList();
            if (anId == FLogic->CurrentBuild()) updateBuildSettings();
        });
    });
    tvBuilds->SetFocusHandler([this](const QString&, const QString& anId) {
        // Loading the table can move the focus by itself. Such moves are ignored; fillBuildList
        // settles the current build once the rows are in.
        if (FFilling) return;
        runGuarded([&] {
            // The settings pages are costly to rebuild, so this is done only when the logic
            // reports a new current build. The commands are updated in any case, as they depend on
            // the focus.
            if (FLogic->SetCurrentBuild(anId)) updateBuildSettings();
            FActions->updateAll();
        });
    });
    tvBuilds->SetKeyHandler([this](QKeyEvent* anEvent) {
        // Only a bare Space toggles a build. It counts as handled even when no build has the
        // focus, so the tree does nothing else with it.
        if (anEvent->key() != Qt::Key_Space || anEvent->modifiers() != Qt::NoModifier) return false;
        const QString id = tvBuilds->FocusedId();
        if (!id.isEmpty()) ToggleBuild(id);
        return true;
    });
    tvBuilds->SetClaimedKeys({QKeySequence(Qt::Key_Space)});
    // The mouse presses and resizes of the list arrive at the viewport, not at the view, so
    // eventFilter has to be installed there.
    tvBuilds->View()->viewport()->installEventFilter(this);
    leftLayout->addWidget(tvBuilds, 1);

    // The selected build's settings.
    auto* right = new QWidget(splBuilds);
    right->setMinimumWidth(260);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(8, 0, 0, 0);
    lblNoBuild = new QLabel(T("Select a build to customize its settings."), right);
    lblNoBuild->setObjectName(QStringLiteral("lblNoBuild"));
    lblNoBuild->setAlignment(Qt::AlignCenter);
    rightLayout->addWidget(lblNoBuild);

    pnlOutput = new QWidget(right);
    auto* outputRow = new QGridLayout(pnlOutput);
    outputRow->setContentsMargins(0, 0, 0, 0);
    auto* lblOutput = new QLabel(T("Output :"), pnlOutput);
    edOutput = new QLineEdit(pnlOutput);
    edOutput->setObjectName(QStringLiteral("edOutput"));
    edOutput->setAccessibleName(lblOutput->text());
    lblOutput->setBuddy(edOutput);
    auto* btnBrowse = new QToolButton(pnlOutput);
    btnBrowse->setObjectName(QStringLiteral("btnOutputBrowse"));
    btnBrowse->setText(QStringLiteral("..."));
    btnBrowse->setToolTip(T("Choose the output file"));
    btnBrowse->setAccessibleName(T("Choose the output file"));
    lblOutputMark = new QLabel(pnlOutput);
    lblOutputMark->setObjectName(QStringLiteral("lblOutputMark"));
    lblOutputMark->setWordWrap(true);
    lblOutputMark->setStyleSheet(QStringLiteral("color: #b7791f"));
    lblOutputMark->hide();
    outputRow->addWidget(lblOutput, 0, 0);
    outputRow->addWidget(edOutput, 0, 1);
    outputRow->addWidget(btnBrowse, 0, 2);
    outputRow->addWidget(lblOutputMark, 1, 1, 1, 2);
    rightLayout->addWidget(pnlOutput);
    tmrOutput = new QTimer(this);
    // Each keystroke restarts the timer, so the path is checked one second after the last one
    // instead of at every character. Only textEdited starts it: text set by the program does not.
    tmrOutput->setSingleShot(true);
    tmrOutput->setInterval(1000);
    connect(tmrOutput, &QTimer::timeout, this, [this] { validateOutput(); });
    connect(edOutput, &QLineEdit::textEdited, tmrOutput, qOverload<>(&QTimer::start));
    connect(edOutput, &QLineEdit::editingFinished, this, [this] {
        // Leaving the field without typing must not store anything. The modified flag tells typing
        // apart from text that updateBuildSettings put there, since setText clears it. After a
        // commit the flag is cleared by hand so that the next editingFinished does not store the
        // same text again.
        if (FFilling || !edOutput->isModified()) return;
        runGuarded([&] {
            FLogic->CommitOutput(edOutput->text());
            edOutput->setModified(false);
            validateOutput();
        });
    });
    connect(btnBrowse, &QToolButton::clicked, this,
            [this] { runGuarded([&] { chooseOutputFile(); }); });

    pnlTemplate = new QWidget(right);
    auto* templateRow = new QHBoxLayout(pnlTemplate);
    templateRow->setContentsMargins(0, 0, 0, 0);
    auto* lblTemplate = new QLabel(T("Template :"), pnlTemplate);
    btnTemplate = new QPushButton(pnlTemplate);
    btnTemplate->setObjectName(QStringLiteral("btnTemplate"));
    btnTemplate->setFlat(true);
    btnTemplate->setStyleSheet(QStringLiteral("text-align: left; color: palette(link)"));
    btnTemplate->setAccessibleDescription(lblTemplate->text());
    btnTemplate->setAccessibleName(lblTemplate->text());
    connect(btnTemplate, &QPushButton::clicked, this,
            [this] { runGuarded([&] { showTemplateMenu(); }); });
    btnEditTemplate = new QPushButton(T("Edit"), pnlTemplate);
    btnEditTemplate->setObjectName(QStringLiteral("btnEditTemplate"));
    btnEditTemplate->setAccessibleName(btnEditTemplate->text());
    connect(btnEditTemplate, &QPushButton::clicked, this, [this] {
        runGuarded([&] {
            // The template is taken before the editor opens and tells it where to start.
            // Everything shown here is reloaded afterwards, whether or not something was changed.
            const TFxnTemplateInfo current = FLogic->CurrentTemplate();
            TwinEditTemplate editor(this);
            editor.EditTemplates(current.name, current.kind);
            // The editor may have changed the template's variables or the catalogue.
            if (TFxnTemplates* templates = TFxnTemplates::Global()) templates->UpdateTemplateList();
            updateBuildSettings();
        });
    });
    templateRow->addWidget(lblTemplate);
    templateRow->addWidget(btnTemplate, 1);
    templateRow->addWidget(btnEditTemplate);
    rightLayout->addWidget(pnlTemplate);

    lnkCustomize = new QPushButton(T("Customize"), right);
    lnkCustomize->setObjectName(QStringLiteral("lnkCustomize"));
    lnkCustomize->setFlat(true);
    lnkCustomize->setStyleSheet(QStringLiteral("text-align: left; color: palette(link)"));
    lnkCustomize->setAccessibleName(lnkCustomize->text());
    connect(lnkCustomize, &QPushButton::clicked, this,
            [this] { SetCustomizeSettings(!FCustomizeSettings); });
    rightLayout->addWidget(lnkCustomize);

    pcSettings = new QTabWidget(right);
    pcSettings->setObjectName(QStringLiteral("pcSettings"));
    // Template settings: one grid row per variable of the build's template.
    tabTemplateSettings = new QWidget(pcSettings);
    auto* templateLayout = new QVBoxLayout(tabTemplateSettings);
    grdSettings = new ui::PropertyGrid(tabTemplateSettings);
    grdSettings->setObjectName(QStringLiteral("grdSettings"));
    grdSettings->setAccessibleName(T("Template settings"));
    grdSettings->SetCaptionWidth(220);
    lblSettingDescription = new QLabel(tabTemplateSettings);
    lblSettingDescription->setObjectName(QStringLiteral("lblSettingDescription"));
    lblSettingDescription->setWordWrap(true);
    templateLayout->addWidget(grdSettings, 1);
    templateLayout->addWidget(lblSettingDescription);
    connect(grdSettings, &ui::PropertyGrid::CurrentRowChanged, this, [this](const QString& aName) {
        // The description is looked up by id in FVariables, which updateBuildSettings keeps in
        // step with the grid. A row without a match, or no current row, leaves the label empty.
        for (const TFxnTemplateVariableInfo& v : FVariables)
            if (v.id == aName) {
                lblSettingDescription->setText(
                    TFxnBuildSettingsLogic::DescriptionFor(v, QLocale().name()));
                return;
            }
        lblSettingDescription->clear();
    });
    connect(grdSettings, &ui::PropertyGrid::ValueChanged, this,
            [this](const QString& aName, const QVariant& aValue) {
                if (FFilling) return;
                runGuarded([&] {
                    for (const TFxnTemplateVariableInfo& v : FVariables) {
                        if (v.id != aName) continue;
                        // The row tells which kind of editor the value came from, and with it how
                        // the value is turned into the stored text. updateTemplateSettings does
                        // the reverse, so a change to one conversion needs the same change in the
                        // other.
                        const ui::PropertyRow* row = grdSettings->Row(aName);
                        QString text = aValue.toString();
                        // Check values are stored as the words "True" and "False", and the
                        // comparison on reading is exact. A colour is stored by name, such as
                        // "#ff0000".
                        if (row && row->Kind == ui::PropertyKind::Check)
                            text =
                                aValue.toBool() ? QStringLiteral("True") : QStringLiteral("False");
                        else if (row && row->Kind == ui::PropertyKind::Color)
                            text = aValue.value<QColor>().name();
                        else if (row && row->Kind == ui::PropertyKind::Choice)
                            text = FChoiceValues[aName].value(row->Choices.indexOf(text));
                        // For a choice, the grid delivers the caption. Its position among the
                        // row's choices picks the value from FChoiceValues, which was filled in
                        // the same order. An unknown caption has position -1 and is stored as
                        // empty text.
                        FLogic->StoreTemplateSetting(v, text);
                    }
                });
            });
    pcSettings->addTab(tabTemplateSettings, T("Template settings"));

    tabConditional = buildConditionalPage();
    pcSettings->addTab(tabConditional, T("Conditional generation"));

    tabOverrides = buildOverridesPage();
    pcSettings->addTab(tabOverrides, T("Options overrides"));

    tabVariables = new QWidget(pcSettings);
    auto* variablesLayout = new QVBoxLayout(tabVariables);
    variablesLayout->addWidget(
        new QLabel(T("Variables can be overridden for this build only. Specify their new value."),
                   tabVariables));
    grdVariables = new ui::PropertyGrid(tabVariables);
    grdVariables->setObjectName(QStringLiteral("grdVariables"));
    grdVariables->setAccessibleName(T("Variables overrides"));
    grdVariables->SetCaptionWidth(200);
    variablesLayout->addWidget(grdVariables, 1);
    connect(grdVariables, &ui::PropertyGrid::ValueChanged, this,
            [this](const QString& aName, const QVariant& aValue) {
                // The grid row is named after the variable, so the name can be passed straight on
                // as the key of the override.
                if (!FFilling)
                    runGuarded([&] { FLogic->SetVariableOverride(aName, aValue.toString()); });
            });
    pcSettings->addTab(tabVariables, T("Variables overrides"));

    // The page keeps pointers into the rows, and its reset buttons keep a reference to the whole
    // vector. Both row lists must therefore stay alive and unchanged for as long as the window
    // exists.
    tabChm = buildSettingsTablePage(TFxnBuildSettingsLogic::ChmRows(), false);
    pcSettings->addTab(tabChm, T("CHM settings"));
    tabPdf = buildSettingsTablePage(TFxnBuildSettingsLogic::PdfRows(), true);
    pcSettings->addTab(tabPdf, T("PDF settings"));
    rightLayout->addWidget(pcSettings, 1);
    rightLayout->addStretch(0);
    splBuilds->setStretchFactor(1, 1);
    splBuilds->setSizes({240, 620});
}

QWidget* TwinGenerator::buildConditionalPage() {
    auto* page = new QWidget(pcSettings);
    auto* layout = new QHBoxLayout(page);
    // Builds one captioned list with a button below it. The list is returned through the reference
    // so that it ends up in the member, and the button as the result so that the caller can
    // connect it.
    const auto group = [&](const char* aCaption, const char* aButton, QListWidget*& aList,
                           const char* aName) -> QPushButton* {
        auto* box = new QGroupBox(T(aCaption), page);
        auto* v = new QVBoxLayout(box);
        aList = new QListWidget(box);
        aList->setObjectName(QLatin1String(aName));
        aList->setAccessibleName(T(aCaption));
        v->addWidget(aList, 1);
        auto* button = new QPushButton(T(aButton), box);
        button->setAccessibleName(button->text());
        v->addWidget(button);
        layout->addWidget(box);
        return button;
    };
    QPushButton* tags = group("Included tags", "Manage tags", lstTags, "lstTags");
    tags->setObjectName(QStringLiteral("btnManageTags"));
    connect(tags, &QPushButton::clicked, this, [this] {
        runGuarded([&] {
            // The store is a local that the dialog works on, so it is declared first and goes
            // last.
            TFxnProjectBuildTagStore store(FConnection.Tags());
            TwinManageBuildTags dialog(store, this);
            if (dialog.Execute()) updateConditional();
        });
    });
    QPushButton* statuses =
        group("Included statuses", "Manage statuses", lstStatuses, "lstStatuses");
    connect(statuses, &QPushButton::clicked, this, [this] {
        runGuarded([&] {
            TFxnStatusListProjectStore store(FConnection.Status());
            TwinStatus dialog(store, this);
            dialog.exec();
            updateConditional();
        });
    });
    const auto store = [this](QListWidget* aList, bool aTags) {
        // itemChanged also fires when the program sets a check mark or a text, so nothing is
        // stored while FFilling is set.
        if (FFilling) return;
        runGuarded([&] {
            // The whole list is collected on every change, not just the item that was ticked,
            // because the logic takes the complete set. The id travels in the item's UserRole data
            // and the enabled flag is read back from the item.
            std::vector<TFxnCheckEntry> entries;
            for (int i = 0; i < aList->count(); ++i) {
                QListWidgetItem* item = aList->item(i);
                entries.push_back({item->data(Qt::UserRole).toString(), item->text(),
                                   item->checkState() == Qt::Checked,
                                   bool(item->flags() & Qt::ItemIsEnabled)});
            }
            aTags ? FLogic->StoreTags(entries) : FLogic->StoreStatuses(entries);
        });
    };
    connect(lstTags, &QListWidget::itemChanged, this, [this, store] { store(lstTags, true); });
    connect(lstStatuses, &QListWidget::itemChanged, this,
            [this, store] { store(lstStatuses, false); });
    return page;
}

QWidget* TwinGenerator::buildOverridesPage() {
    auto* page = new QWidget(pcSettings);
    auto* layout = new QVBoxLayout(page);
    auto* intro = new QLabel(
        T("Project options can be overridden for this build only. Specify their new values:"),
        page);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    const QString hint = T("<use default value>");
    for (const char* caption :
         {"Project title :", "Author :", "Version :", "Copyright :", "Summary :"}) {
        auto* edit = new QLineEdit(page);
        // An empty field stands for no override, and the hint says so in place of the missing
        // text.
        edit->setPlaceholderText(hint);
        edit->setAccessibleName(T(caption));
        form->addRow(T(caption), edit);
        connect(edit, &QLineEdit::editingFinished, this, [this, edit] {
            // The modified flag keeps a mere visit to the field from storing anything. Storing
            // writes all the overrides together, not only this field.
            if (!FFilling && edit->isModified()) runGuarded([&] { storeOverrides(); });
            edit->setModified(false);
        });
        FOverrideEdits.push_back(edit);
    }
    edOverrideComment = new QPlainTextEdit(page);
    edOverrideComment->setPlaceholderText(hint);
    edOverrideComment->setMaximumHeight(70);
    edOverrideComment->setAccessibleName(T("Comment :"));
    // A multi-line edit has no editingFinished signal. eventFilter stores the comment when the
    // edit loses the focus.
    edOverrideComment->installEventFilter(this);
    form->addRow(T("Comment :"), edOverrideComment);
    const auto combo = [&](const char* aCaption, QComboBox*& aBox) {
        aBox = new QComboBox(page);
        aBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        aBox->setMinimumContentsLength(16);
        aBox->setAccessibleName(T(aCaption));
        form->addRow(T(aCaption), aBox);
        // The signal also fires when updateOverrides clears and refills the box, and storing at
        // that moment would save a half-filled page. FFilling holds it back.
        connect(aBox, &QComboBox::currentIndexChanged, this, [this] {
            if (!FFilling) runGuarded([&] { storeOverrides(); });
        });
    };
    combo("Default topic :", cbOverrideTopic);
    combo("Project language :", cbOverrideLanguage);
    combo("Project charset :", cbOverrideCharset);
    auto* buttons = new QHBoxLayout;
    auto* customize = new QPushButton(T("Customize..."), page);
    customize->setAccessibleName(T("Date / Time format :") + QStringLiteral(" ") +
                                 customize->text());
    auto* reset = new QPushButton(T("Reset"), page);
    reset->setAccessibleName(reset->text());
    buttons->addWidget(new QLabel(T("Date / Time format :"), page));
    buttons->addWidget(customize);
    buttons->addStretch(1);
    buttons->addWidget(reset);
    layout->addLayout(buttons);
    layout->addStretch(1);
    connect(customize, &QPushButton::clicked, this,
            [this] { runGuarded([&] { customizeDateTime(); }); });
    connect(reset, &QPushButton::clicked, this, [this] {
        runGuarded([&] {
            // The logic drops the overrides first and the page is then read again, which brings
            // the default entries and the hints back.
            FLogic->ResetOverrides();
            updateOverrides();
        });
    });
    return page;
}

void TwinGenerator::updateOverrides() {
    // The earlier value is kept and put back at the end. Called from updateBuildSettings the flag
    // stays set for the steps that follow; called from the Reset button it returns to false.
    const bool wasFilling = std::exchange(FFilling, true);
    const TFxnProjectSettings o = FLogic->OptionsOverrides();
    // Must list the texts in the order in which buildOverridesPage created the edits.
    const QString texts[] = {o.Title, o.Author, o.Version, o.Copyright, o.Summary};
    for (size_t i = 0; i < FOverrideEdits.size(); ++i) {
        FOverrideEdits[i]->setText(texts[i]);
        FOverrideEdits[i]->setModified(false);
    }
    edOverrideComment->setPlainText(o.Comment);
    edOverrideComment->document()->setModified(false);
    const QString useDefault = T("<use default value>");
    cbOverrideTopic->clear();
    // The first entry of each box stands for the project's own value: empty data for the topic, -1
    // for language and charset. storeOverrides sends that data back as it is.
    cbOverrideTopic->addItem(useDefault, QString());
    if (!FLogic->CurrentBuild().isEmpty()) {
        std::vector<TFxnTopicsInfo> topics;
        for (const TFxnTopicsInfo& t : FConnection.Topics().GetTopicList(false))
            topics.push_back(t);
        // Topics are listed by caption without regard to case. The stable sort keeps topics with
        // equal captions in the order they were delivered.
        std::stable_sort(topics.begin(), topics.end(), [](const auto& a, const auto& b) {
            return a.Caption.compare(b.Caption, Qt::CaseInsensitive) < 0;
        });
        for (const TFxnTopicsInfo& t : topics) cbOverrideTopic->addItem(t.Caption, t.Id);
    }
    // findData gives -1 for a value that is not in the list, for example a topic that has been
    // deleted. The maximum turns that into 0, so the box falls back to the default entry instead
    // of showing nothing.
    cbOverrideTopic->setCurrentIndex(std::max(0, cbOverrideTopic->findData(o.DefaultTopic)));
    cbOverrideLanguage->clear();
    cbOverrideLanguage->addItem(useDefault, -1);
    // Without a localization service the box offers only the default entry.
    if (auto* localization = container::ServiceLocator::tryResolve<IFxnCliServiceLocalization>())
        for (const TFxnLanguageListItem& l : localization->GetLanguageList())
            cbOverrideLanguage->addItem(l.name, int(l.lcid));
    cbOverrideLanguage->setCurrentIndex(std::max(0, cbOverrideLanguage->findData(o.Language)));
    cbOverrideCharset->clear();
    cbOverrideCharset->addItem(useDefault, -1);
    for (const auto& [name, number] : TFxnBuildSettingsLogic::Charsets())
        cbOverrideCharset->addItem(T(name), number);
    cbOverrideCharset->setCurrentIndex(std::max(0, cbOverrideCharset->findData(o.Charset)));
    FFilling = wasFilling;
}

void TwinGenerator::storeOverrides() {
    // All nine options are read from the page each time, so the page must be completely filled
    // before this is called. The event handlers ensure that by testing FFilling first.
    TFxnProjectSettings o;
    o.Title = FOverrideEdits[0]->text();
    o.Author = FOverrideEdits[1]->text();
    o.Version = FOverrideEdits[2]->text();
    o.Copyright = FOverrideEdits[3]->text();
    o.Summary = FOverrideEdits[4]->text();
    o.Comment = edOverrideComment->toPlainText();
    // The combo boxes are read by their data and not by their text, so translated captions never
    // reach the store.
    o.DefaultTopic = cbOverrideTopic->currentData().toString();
    o.Language = cbOverrideLanguage->currentData().toInt();
    o.Charset = cbOverrideCharset->currentData().toInt();
    FLogic->StoreOptionsOverrides(o);
}

void TwinGenerator::customizeDateTime() {
    // The formats are stored per build, so there is nothing to edit without one.
    if (FLogic->CurrentBuild().isEmpty()) return;
    try {
        // The dialog shows its samples in the project's language and offers the formats of that
        // locale, not those of the user interface.
        const auto lcid = static_cast<std::uint32_t>(FConnection.Projects().GetProjectLanguage());
        const QLocale locale(service<IFxnCliServiceLocalization>().GetLanguageCode(lcid, false));
        TwinDateTimeFormat dialog(this, locale, FConnection.ProjectsMetaEx().LocaleFormats(lcid));
        TFxnProjectDateTimeFormat formats =
            FConnection.BuildsMetaEx().GetProjectDateTimeFormatOverrides(FLogic->CurrentBuild(),
                                                                         false);
        // The dialog edits the local copy. It is written back only when the dialog reports
        // success, so cancelling leaves the stored formats alone.
        if (dialog.EditDateTimeFormat(formats, true))
            FConnection.BuildsMetaEx().SetProjectDateTimeOverrides(FLogic->CurrentBuild(), formats);
    } catch (const std::exception& e) {
        if (auto* log = container::ServiceLocator::tryResolve<IFxnServiceDebugLogging>())
            log->LogException(
                e, QStringLiteral(
                       "TwinGenerator.lytProjectOptionsDateTimeFormatCustomizeCaptionClick"));
        // The error is only logged here, and only if a logging service exists. It is passed on so
        // that runGuarded in the click handler can show it to the user.
        throw;
    }
}

QWidget* TwinGenerator::buildSettingsTablePage(const std::vector<TFxnSettingRow>& aRows,
                                               bool aPdf) {
    auto* scroll = new QScrollArea(pcSettings);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget(scroll);
    auto* layout = new QVBoxLayout(page);
    scroll->setWidget(page);
    // A new box starts whenever the group differs from that of the row before. Rows of one group
    // must therefore stand together in the list; split up, they would get two boxes with the same
    // title.
    QString currentGroup;
    QFormLayout* form = nullptr;
    // Takes the row by pointer because the handlers that use it run long after the loop. FFilling
    // keeps values that the program loads from being written back.
    const auto store = [this](const TFxnSettingRow* aRow, const QString& aValue) {
        if (!FFilling) runGuarded([&] { FLogic->StoreSetting(*aRow, aValue); });
    };
    for (const TFxnSettingRow& row : aRows) {
        if (currentGroup != QLatin1String(row.Group)) {
            currentGroup = QLatin1String(row.Group);
            auto* box = new QGroupBox(T(row.Group), page);
            box->setAccessibleName(box->title());
            auto* v = new QVBoxLayout(box);
            const QString group = currentGroup;
            // Every CHM group has a reset button, of the PDF groups the viewer settings.
            if (!aPdf || group == QLatin1String("Viewer settings")) {
                auto* reset = new QPushButton(T("Reset"), box);
                reset->setAccessibleName(T("Reset") + QStringLiteral(" ") + box->title());
                reset->setToolTip(reset->accessibleName());
                auto* top = new QHBoxLayout;
                top->addStretch(1);
                top->addWidget(reset);
                v->addLayout(top);
                connect(reset, &QPushButton::clicked, this, [this, &aRows, group] {
                    // Only the rows of this group are reset, but both settings pages are then
                    // reloaded. The group name is captured by copy because currentGroup moves on
                    // with the loop.
                    runGuarded([&] {
                        FLogic->ResetGroup(aRows, group);
                        updateTablePages();
                    });
                });
            }
            form = new QFormLayout;
            v->addLayout(form);
            layout->addWidget(box);
            if (aPdf && group == QLatin1String("Security")) {
                // "Printing:" and "Copying:" store pairs of flags.
                const auto pair = [&](const char* aCaption, QComboBox*& aBox,
                                      std::initializer_list<const char*> aTexts, bool aPrinting) {
                    aBox = new QComboBox(box);
                    aBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
                    aBox->setMinimumContentsLength(16);
                    aBox->setObjectName(aPrinting ? QStringLiteral("cbPrinting")
                                                  : QStringLiteral("cbCopying"));
                    for (const char* t : aTexts) aBox->addItem(T(t));
                    aBox->setAccessibleName(T(aCaption));
                    form->addRow(T(aCaption), aBox);
                    connect(aBox, &QComboBox::currentIndexChanged, this, [this, aPrinting](int i) {
                        if (FFilling) return;
                        runGuarded([&] {
                            aPrinting ? FLogic->SetPrintingIndex(i) : FLogic->SetCopyingIndex(i);
                        });
                    });
                };
                pair("Printing:", cbPrinting,
                     {"Not Allowed", "Low Resolution (150 dpi)", "High Resolution"}, true);
                pair("Copying:", cbCopying,
                     {"Disabled",
                      "Enable text access for screen read devices for the visually impaired",
                      "Enable copying of text, images, and other content"},
                     false);
            }
        }
        // These flags are already covered by the two pair boxes. The test comes after the group
        // has been opened, so a pair flag can still be the first row of "Security".
        if (aPdf && isPairFlag(row.Key)) continue;
        // Each case has to set this, as the lines after the switch use it without a test. A new
        // setting kind needs a case of its own.
        QWidget* control = nullptr;
        const TFxnSettingRow* r = &row;
        switch (row.Kind) {
            case TFxnSettingKind::Bool: {
                auto* check = new QCheckBox(T(row.Control), page);
                connect(check, &QCheckBox::toggled, this, [=](bool on) {
                    store(r, on ? QStringLiteral("True") : QStringLiteral("False"));
                });
                form->addRow(check);
                control = check;
                break;
            }
            case TFxnSettingKind::Text: {
                auto* edit = new QLineEdit(page);
                // Keys ending in "Pwd" hold passwords, so their text is masked while typing.
                if (QByteArray(row.Key).endsWith("Pwd")) edit->setEchoMode(QLineEdit::Password);
                connect(edit, &QLineEdit::editingFinished, this, [=] {
                    if (edit->isModified()) store(r, edit->text());
                    edit->setModified(false);
                });
                form->addRow(T(row.Control), edit);
                control = edit;
                break;
            }
            case TFxnSettingKind::Index: {
                auto* box = new QComboBox(page);
                box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
                box->setMinimumContentsLength(16);
                if (const auto* texts = choicesOf(row.Key))
                    for (const char* t : *texts) box->addItem(T(t));
                // Connected after the entries were added: the first addItem makes index 0 current,
                // and that must not be stored as a choice.
                connect(box, &QComboBox::currentIndexChanged, this,
                        [=](int i) { store(r, QString::number(i)); });
                form->addRow(T(row.Control), box);
                control = box;
                break;
            }
            case TFxnSettingKind::List: {
                auto* memo = new QPlainTextEdit(page);
                memo->setMaximumHeight(90);
                // Like the comment of the overrides, the memo is stored by eventFilter when it
                // loses the focus. The filter finds the setting through FSettingControls, so the
                // entry added after the switch is needed for saving as well as for loading.
                memo->installEventFilter(this);
                memo->setProperty("fxnSettingKey", QByteArray(row.Key));
                form->addRow(T(row.Control), memo);
                control = memo;
                break;
            }
        }
        control->setObjectName(QLatin1String(row.Key));
        control->setAccessibleName(T(row.Control));
        // updateTablePages walks this list to load the values. The two pair boxes are not in it
        // and are set there separately.
        FSettingControls.push_back({r, control});
    }
    layout->addStretch(1);
    return scroll;
}

void TwinGenerator::buildOutputPage(QWidget* aPage) {
    auto* layout = new QVBoxLayout(aPage);
    layout->setContentsMargins(10, 8, 10, 0);
    rvOutput = new TRVEditControl(aPage);
    rvOutput->setObjectName(QStringLiteral("rvOutput"));
    rvOutput->setAccessibleName(T("Generation log"));
    rvOutput->SetReadOnly(true);
    rvOutput->SetEditor(FLogEditor.get());
    connect(rvOutput, &TRVEditControl::Jump, this, [this](TCustomRVData* aData, int anItemNo) {
        // The tag is copied here because the log may have been cleared or extended by the time the
        // delayed action runs, and the item would then be gone.
        const QString tag = aData->GetItem(anItemNo)->Tag;
        // The action runs after the click, out of the control's event handler.
        QTimer::singleShot(0, this, [this, tag] { runGuarded([&] { rvOutputJump(tag); }); });
    });
    layout->addWidget(rvOutput, 1);
    pbGeneration = new QProgressBar(aPage);
    pbGeneration->setObjectName(QStringLiteral("pbGeneration"));
    pbGeneration->setAccessibleName(T("Generation progress"));
    pbGeneration->setFormat(T("%v of %m"));
    pbGeneration->hide();
    layout->addWidget(pbGeneration);
    // The log's icons from the small image list.
    std::vector<QImage> icons;
    // One image per TFxnLogIcon value, in the order of the enumeration, because the log refers to
    // its icons by that number. The pixmaps are asked for at 32 by 32.
    for (int i = 0; i <= liWebServer; ++i)
        icons.push_back(
            FxnImageListIcon(TFxnImageListKind::Small, FxnLogIconImageIndex(TFxnLogIcon(i)))
                .pixmap(32, 32)
                .toImage());
    RVSetImageList(kFxnLogImageListTag, std::move(icons));
}

void TwinGenerator::bindDriver() {
    FDriver->OnRefresh = [this] { refreshLog(); };
    FDriver->OnProgress = [this](int aPosition, int aMaximum) {
        // The maximum is never allowed to be 0: a QProgressBar whose minimum and maximum are both
        // 0 shows a busy animation instead of a position. The maximum is set before the value,
        // since a value outside the range is ignored.
        pbGeneration->setMaximum(std::max(aMaximum, 1));
        pbGeneration->setValue(aPosition);
        if (aMaximum == 0) pbGeneration->setMaximum(0 + 1);
    };
    FDriver->OnRunState = [this](bool aRunning, bool) {
        // Every way out of a run ends its state: "Back" enabled, the progress bar hidden.
        rvOutput->setVerticalScrollBarPolicy(aRunning ? Qt::ScrollBarAlwaysOff
                                                      : Qt::ScrollBarAsNeeded);
        rvOutput->setHorizontalScrollBarPolicy(aRunning ? Qt::ScrollBarAlwaysOff
                                                        : Qt::ScrollBarAsNeeded);
        // This also ends the disabling done in btnGenerateClick. The last refresh below brings the
        // end of the log onto the screen, which a skipped repaint during the run may have left
        // out.
        btnGenerate->setEnabled(!aRunning);
        pbGeneration->setVisible(aRunning);
        if (!aRunning) refreshLog();
    };
}

// ---- The build list
// ------------------------------------------------------------------------------

void TwinGenerator::fillBuildList() {
    // Remembered before the rows are replaced, because loading can move the tree's focus.
    const QString focused = FLogic->CurrentBuild();
    const TFxnBuildInfoArray list = FLogic->BuildList();
    dataset::TDATableData data;
    data.Schema = buildTableDef();
    for (const TFxnBuildInfo& b : list)
        data.Rows.push_back(
            {b.Id, QLatin1String(kRootValue), b.Order, b.Name, b.Enabled ? 1 : 0, b.Kind});
    // The focus handler must stay quiet while the rows are exchanged, or it would switch the
    // current build to whatever row the tree happens to pick in between.
    FFilling = true;
    FBuildTable->LoadData(data);
    FFilling = false;
    const int row = FLogic->TakeRowToSelect();
    // A command may leave behind the row it wants selected, and that has precedence over the
    // earlier focus. With three builds, row 2 selects the last one; row 3 or -1 is out of range
    // and the earlier build is kept.
    QString target = row >= 0 && row < int(list.size()) ? list[size_t(row)].Id : focused;
    // A build that can't be focused, for example because it was deleted, counts as no target. The
    // old selection is then removed rather than left on some other row.
    if (!target.isEmpty() && !tvBuilds->FocusNode(target)) target.clear();
    if (target.isEmpty() && !focused.isEmpty()) tvBuilds->View()->clearSelection();
    // The tree has the last word: the logic takes over the build that really has the focus, and
    // the settings are rebuilt only if that is a change.
    if (FLogic->SetCurrentBuild(tvBuilds->FocusedId())) updateBuildSettings();
    FActions->updateAll();
}

void TwinGenerator::RunCommand(const QString& aName) {
    runGuarded([&] {
        // Renaming happens in the list itself. This only opens the editor; the new name arrives
        // later through the tree's edit handler, so there is nothing to reload yet.
        if (aName == u"Rename") {
            tvBuilds->View()->setFocus();
            tvBuilds->StartEditing(0);
            return;
        }
        // False means that the command changed nothing, for example after a refused question, so
        // list, focus and settings stay as they are.
        if (!FLogic->RunCommand(aName)) return;
        fillBuildList();
        // After a deletion the settings are refreshed in any case, since fillBuildList does so
        // only when the logic reports a change of the current build.
        if (aName == u"Delete") updateBuildSettings();
        if (TFxnBuildSettingsLogic::FindCommand(aName) &&
            *TFxnBuildSettingsLogic::FindCommand(aName)->Kind)
            tvBuilds->View()->setFocus();
    });
}

void TwinGenerator::ToggleBuild(const QString& aBuildId) {
    runGuarded([&] {
        bool enabled = false;
        // The present state is read from the logic, not from the picture in the tree. An id that
        // is not in the list counts as disabled.
        for (const TFxnBuildInfo& b : FLogic->BuildList())
            if (b.Id == aBuildId) enabled = b.Enabled;
        FLogic->SetBuildEnabled(aBuildId, !enabled);
        // The reload redraws the check box from the stored state.
        fillBuildList();
    });
}

bool TwinGenerator::eventFilter(QObject* aWatched, QEvent* anEvent) {
    if (tvBuilds && aWatched == tvBuilds->View()->viewport()) {
        if (anEvent->type() == QEvent::MouseButtonPress) {
            // A click on the check box in front of the kind icon ticks or unticks the build.
            auto* e = static_cast<QMouseEvent*>(anEvent);
            // The view's own hit test finds the row, so clicks below the last build give an
            // invalid index and are left to the tree.
            const QModelIndex index = tvBuilds->View()->indexAt(e->position().toPoint());
            if (index.isValid() && e->button() == Qt::LeftButton) {
                const QRect cell = tvBuilds->View()->visualRect(index);
                // The first 20 pixels of the cell belong to the 16 pixel check box. In a cell that
                // starts at 0, a click at 12 toggles the build and a click at 25 selects it in the
                // usual way.
                if (e->position().x() < cell.left() + 20) {
                    const QString id = index.data(ui::TreeListIdRole).toString();
                    tvBuilds->FocusNode(id);
                    ToggleBuild(id);
                    // Consumes the press. Otherwise the tree would handle the same click a second
                    // time after its rows had been reloaded.
                    return true;
                }
            }
        } else if (anEvent->type() == QEvent::Resize) {
            // The event is not consumed, so the view still does its own resizing.
            tvBuilds->FitColumnsToContent();
        }
    }
    if (anEvent->type() == QEvent::FocusOut && aWatched == edOverrideComment && !FFilling &&
        edOverrideComment->document()->isModified()) {
        // Only a comment that the user changed is stored. Clearing the flag afterwards keeps the
        // next loss of focus from storing it again.
        runGuarded([&] { storeOverrides(); });
        edOverrideComment->document()->setModified(false);
    }
    if (anEvent->type() == QEvent::FocusOut)
        if (auto* memo = qobject_cast<QPlainTextEdit*>(aWatched))
            for (const SettingControl& c : FSettingControls)
                if (c.Widget == memo && !FFilling && memo->document()->isModified()) {
                    runGuarded([&] { FLogic->StoreSetting(*c.Row, memo->toPlainText()); });
                    memo->document()->setModified(false);
                }
    // Everything not handled above goes on to the base class, including the FocusOut events that
    // were only used as a signal to store.
    return TFxnForm::eventFilter(aWatched, anEvent);
}

// ---- The settings ----------------------------------------------------------------------------

void TwinGenerator::updateBuildSettings() {
    // Hiding tabs can make another tab current, so the user's page is noted first and restored
    // below if it is still visible.
    const int page = pcSettings->currentIndex();
    FFilling = true;
    // Ends the filling on every way out, exceptions included; a flag left set would silently stop
    // all saving. It sets false rather than the earlier value, so this method must not be called
    // while an outer fill still needs the flag.
    struct EndFilling {
        bool& f;
        ~EndFilling() { f = false; }
    } end{FFilling};
    const bool haveBuild = !FLogic->CurrentBuild().isEmpty();
    lblNoBuild->setVisible(!haveBuild);
    pnlOutput->setVisible(haveBuild);
    pnlTemplate->setVisible(haveBuild);
    if (haveBuild) {
        edOutput->setText(FLogic->OutputShown());
        edOutput->setModified(false);
        btnTemplate->setText(FLogic->TemplateShown());
        btnTemplate->setAccessibleName(T("Template :") + QStringLiteral(" ") + btnTemplate->text());
        btnEditTemplate->setVisible(FConnection.Builds().GetBuildKind(FLogic->CurrentBuild()) !=
                                    u"code");
    }
    // Has to be set before the pages are refreshed, since the template grid is built from it and
    // its size helps decide which tabs are shown.
    FVariables = haveBuild ? FLogic->CurrentTemplate().variables : TFxnTemplateVariableInfoArray();
    updateTemplateSettings();
    updateConditional();
    updateVariables();
    updateOverrides();
    updateTablePages();
    using P = TFxnBuildSettingsPage;
    const int variables = int(FVariables.size());
    pcSettings->setTabVisible(pcSettings->indexOf(tabTemplateSettings),
                              FLogic->IsPageVisible(P::TemplateSettings, variables));
    pcSettings->setTabVisible(pcSettings->indexOf(tabConditional),
                              FLogic->IsPageVisible(P::ConditionalGeneration, variables));
    pcSettings->setTabVisible(pcSettings->indexOf(tabOverrides),
                              FLogic->IsPageVisible(P::OptionsOverrides, variables));
    pcSettings->setTabVisible(pcSettings->indexOf(tabVariables),
                              FLogic->IsPageVisible(P::VariablesOverrides, variables));
    pcSettings->setTabVisible(pcSettings->indexOf(tabChm),
                              FLogic->IsPageVisible(P::ChmSettings, variables));
    pcSettings->setTabVisible(pcSettings->indexOf(tabPdf),
                              FLogic->IsPageVisible(P::PdfSettings, variables));
    if (page >= 0 && pcSettings->isTabVisible(page)) pcSettings->setCurrentIndex(page);
    // Comes after the tab visibility is settled, because the link and the tab control are hidden
    // when no tab is left.
    updateCustomizeLink();
    validateOutput();
}

void TwinGenerator::updateTemplateSettings() {
    grdSettings->BeginUpdate();
    grdSettings->Clear();
    FChoiceValues.clear();
    const std::vector<TFxnTemplateSettingRow> rows =
        FLogic->TemplateSettingRows(FVariables, QLocale().name());
    for (const TFxnTemplateSettingRow& r : rows) {
        ui::PropertyRow row;
        row.Name = r.Id;
        row.Caption = r.Caption;
        switch (r.Editor) {
            case TFxnTemplateEditor::Text:
                row.Kind = ui::PropertyKind::Text;
                row.Value = r.Value;
                break;
            case TFxnTemplateEditor::Memo:
                row.Kind = ui::PropertyKind::Memo;
                row.Value = r.Value;
                break;
            case TFxnTemplateEditor::Spin:
                row.Kind = ui::PropertyKind::Integer;
                // The spin editor accepts the range of a 32 bit integer except its lowest value.
                row.Minimum = -2147483647.0;
                row.Maximum = 2147483647.0;
                row.Value = r.Value.toInt();
                break;
            case TFxnTemplateEditor::Check:
                row.Kind = ui::PropertyKind::Check;
                row.Value = r.Value == u"True";
                break;
            case TFxnTemplateEditor::Color:
                row.Kind = ui::PropertyKind::Color;
                row.Value = QColor(r.Value);
                break;
            case TFxnTemplateEditor::List: {
                row.Kind = ui::PropertyKind::Choice;
                // Two entries of one caption stay apart: the later ones carry a number.
                QStringList values;
                for (const TFxnChoice& c : r.Choices) {
                    QString caption = c.Caption;
                    // Captions must be unique because the grid reports a choice by its caption.
                    // Three entries named "Blue" become "Blue", "Blue (2)" and "Blue (3)".
                    for (int n = 2; row.Choices.contains(caption); ++n)
                        caption = QStringLiteral("%1 (%2)").arg(c.Caption).arg(n);
                    row.Choices << caption;
                    values << c.Value;
                }
                const int at = values.indexOf(r.Value);
                // A stored value that is no longer offered shows as empty instead of as a wrong
                // choice.
                row.Value = at >= 0 ? row.Choices[at] : QString();
                FChoiceValues[r.Id] = values;
                break;
            }
            case TFxnTemplateEditor::None:
                // Goes on to the next setting, so a variable without an editor gets no row.
                continue;
        }
        grdSettings->AddRow(row);
    }
    grdSettings->EndUpdate();
}

void TwinGenerator::updateConditional() {
    const auto fill = [](QListWidget* aList, const std::vector<TFxnCheckEntry>& anEntries,
                         const std::function<QIcon(const TFxnCheckEntry&)>& anIcon) {
        aList->clear();
        for (const TFxnCheckEntry& e : anEntries) {
            auto* item = new QListWidgetItem(e.Caption, aList);
            item->setData(Qt::UserRole, e.Id);
            Qt::ItemFlags flags = Qt::ItemIsUserCheckable | Qt::ItemIsSelectable;
            // A disabled entry stays visible with its check mark, but the user can't change it.
            if (e.Enabled) flags |= Qt::ItemIsEnabled;
            item->setFlags(flags);
            item->setCheckState(e.Checked ? Qt::Checked : Qt::Unchecked);
            if (anIcon) item->setIcon(anIcon(e));
        }
    };
    fill(lstTags, FLogic->TagEntries(), {});
    std::map<QString, TColor> colors;
    // The status entries carry no colour, so it is looked up by id. An id missing from the map
    // gets a value-initialised colour.
    for (const TFxnStatusInfo& s : FConnection.Status().GetStatusList()) colors[s.Id] = s.Color;
    fill(lstStatuses, FLogic->StatusEntries(),
         [&](const TFxnCheckEntry& e) { return statusIcon(colors[e.Id]); });
}

void TwinGenerator::updateVariables() {
    grdVariables->BeginUpdate();
    grdVariables->Clear();
    if (!FLogic->CurrentBuild().isEmpty())
        for (const TFxnChoice& v : FLogic->Variables()) {
            ui::PropertyRow row;
            // The name is the key under which the override is stored and the caption is only for
            // display, so the two must not be swapped.
            row.Name = v.Value;
            row.Caption = v.Caption;
            row.Value = FLogic->VariableOverride(v.Value);
            row.Hint = T("<use default value>");
            grdVariables->AddRow(row);
        }
    grdVariables->EndUpdate();
}

void TwinGenerator::updateTablePages() {
    const bool wasFilling = std::exchange(FFilling, true);
    for (const SettingControl& c : FSettingControls) {
        // The type of the control decides how the stored text is shown. "True" ticks a check box
        // and any other text clears it; for a combo box, text that is not a number selects entry
        // 0.
        const QString value = FLogic->SettingValue(*c.Row);
        if (auto* check = qobject_cast<QCheckBox*>(c.Widget))
            check->setChecked(value == u"True");
        else if (auto* edit = qobject_cast<QLineEdit*>(c.Widget))
            edit->setText(value);
        else if (auto* box = qobject_cast<QComboBox*>(c.Widget))
            box->setCurrentIndex(value.toInt());
        else if (auto* memo = qobject_cast<QPlainTextEdit*>(c.Widget)) {
            memo->setPlainText(value);
            memo->document()->setModified(false);
        }
    }
    cbPrinting->setCurrentIndex(FLogic->PrintingIndex());
    cbCopying->setCurrentIndex(FLogic->CopyingIndex());
    FFilling = wasFilling;
}

void TwinGenerator::updateCustomizeLink() {
    bool anyVisible = false;
    for (int i = 0; i < pcSettings->count(); ++i)
        anyVisible = anyVisible || pcSettings->isTabVisible(i);
    lnkCustomize->setVisible(anyVisible);
    lnkCustomize->setText(FCustomizeSettings ? T("Hide customization") : T("Customize"));
    lnkCustomize->setAccessibleName(lnkCustomize->text());
    pcSettings->setVisible(anyVisible && FCustomizeSettings);
    // The current tab may just have been hidden for this kind of build, so the first visible one
    // takes its place.
    if (anyVisible && FCustomizeSettings && !pcSettings->isTabVisible(pcSettings->currentIndex()))
        for (int i = 0; i < pcSettings->count(); ++i)
            if (pcSettings->isTabVisible(i)) {
                pcSettings->setCurrentIndex(i);
                break;
            }
}

void TwinGenerator::SetCustomizeSettings(bool aValue) {
    FCustomizeSettings = aValue;
    updateCustomizeLink();
}

void TwinGenerator::validateOutput() {
    // Checks the text in the field, so a path that is still being typed and not yet stored is
    // judged too.
    const TFxnOutputMark mark = FLogic->CurrentBuild().isEmpty()
                                    ? TFxnOutputMark::None
                                    : FLogic->ValidateOutput(edOutput->text());
    const QString text = TFxnBuildSettingsLogic::OutputMarkText(mark);
    lblOutputMark->setText(FxnTr(text.toUtf8().constData()));
    lblOutputMark->setVisible(!text.isEmpty());
    edOutput->setToolTip(lblOutputMark->text());
}

void TwinGenerator::chooseOutputFile() {
    TmodGeneral* general = TmodGeneral::Instance();
    if (!general || FLogic->CurrentBuild().isEmpty()) return;
    const TFxnTemplateInfo info = FLogic->CurrentTemplate();
    const QFileInfo current(edOutput->text());
    QStringList ours;
    // For the category "PDF" and the extension "pdf" the first filter reads "PDF file  (*.pdf)". A
    // template without an extension offers only the filter for all files.
    if (!info.extension.isEmpty())
        ours << QStringLiteral("%1 file  (*.%2)").arg(info.category, info.extension);
    ours << T("All Files  (*.*)");
    const QString file = FxnAskFileName(general->SaveDialog(), ours, info.extension,
                                        current.absolutePath(), current.fileName());
    if (file.isEmpty()) return;
    edOutput->setText(QDir::toNativeSeparators(file));
    // setText raises neither textEdited nor editingFinished, so the chosen path has to be stored
    // and checked here.
    FLogic->CommitOutput(edOutput->text());
    validateOutput();
}

void TwinGenerator::showTemplateMenu() {
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("mnuTemplates"));
    const QString current = btnTemplate->text();
    for (const TFxnTemplateInfo& t : FLogic->TemplatesOfKind()) {
        QAction* a = menu.addAction(t.name);
        a->setCheckable(true);
        a->setChecked(t.name.compare(current, Qt::CaseInsensitive) == 0);
    }
    QAction* chosen = menu.exec(btnTemplate->mapToGlobal(QPoint(0, btnTemplate->height())));
    // Closing the menu without a choice leaves the template as it is.
    if (!chosen) return;
    FLogic->SetTemplate(chosen->text());
    updateBuildSettings();
}

// ---- Showing, closing, the modes
// -------------------------------------------------------------------

void TwinGenerator::onShow() {
    // The generation sees the latest edits of the current frame.
    if (IFxnCliMainWindow* main = FxnMainWindow())
        if (auto* frame = dynamic_cast<IFxnCliImplementsFramesSupport*>(main->CurrentFrame()))
            frame->SaveContentToDb(false);
    // Each showing starts without a current build, so the list and the settings are filled afresh.
    FLogic->SetCurrentBuild(QString());
    FCustomizeSettings = false;
    auto& settings = service<IFxnCliOptionsSettings>();
    if (!service<IFxnCliOptionsGlobal>().GetResetSettings()) {
        FCustomizeSettings = !settings.GetHideGenerationCustomization();
        const int width = settings.GetBuildSplitterPos();
        const int total = splBuilds->width();
        const int minimum = 180;
        // The saved position is used only if both sides keep 180. With a total of 860, a width of
        // 240 gives 240 and 620; 100 and 700 are both ignored and the present sizes stay.
        if (width >= minimum && total - width >= minimum)
            splBuilds->setSizes({width, total - width});
    }
    if (TFxnTemplates* templates = TFxnTemplates::Global()) templates->UpdateTemplateList();
    fillBuildList();
    updateBuildSettings();
    showPage(FDriver->LogMode());
    // The log of an earlier run is emptied before anything new is written, and the control then
    // lays out the empty log.
    FDriver->ClearLog();
    rvOutput->Format();
}

void TwinGenerator::showEvent(QShowEvent* event) {
    TFxnForm::showEvent(event);
    // The quick generation runs on the first turn of the event loop after showing.
    if (FDriver->LogMode())
        QTimer::singleShot(0, this, [this] { runGuarded([&] { FDriver->RunPrepared(); }); });
}

void TwinGenerator::closeQuery(bool& canClose) {
    if (FDriver->IsRunning()) {
        // A close asks the run to stop; the window stays with its log.
        FDriver->RequestStop();
        // The events handled in refreshLog let a close arrive in the middle of a run. Closing has
        // to be refused then, because the run still writes to this window. The user closes again
        // once it has stopped.
        canClose = false;
        return;
    }
    auto& settings = service<IFxnCliOptionsSettings>();
    settings.SetHideGenerationCustomization(!FCustomizeSettings);
    settings.SetBuildSplitterPos(splBuilds->sizes().value(0));
    canClose = true;
}

bool TwinGenerator::LogMode() const {
    return FDriver->LogMode();
}

void TwinGenerator::SetLogMode(bool aValue) {
    FDriver->SetLogMode(aValue);
    // In log mode the window shows a single prepared run, so there is no settings page to go back
    // to.
    btnGenerate->setVisible(!aValue);
    showPage(aValue);
}

void TwinGenerator::showPage(bool anOutput) {
    pcGeneration->setCurrentWidget(anOutput ? tabOutput : tabGeneration);
}

bool TwinGenerator::RunQuickBuild(const TFxnGeneratorBase::TFxnGeneratorClass& aGeneratorClass,
                                  const QString& aTemplatePath) {
    struct End {
        TFxnGenerationDriver& d;
        ~End() { d.EndQuickBuild(); }
    };
    // A refused preparation returns before End exists, so EndQuickBuild is called only for builds
    // that were prepared.
    if (!FDriver->PrepareQuickBuild(aGeneratorClass, aTemplatePath)) return false;
    End end{*FDriver};
    // Shown in log mode, the window runs what was prepared on its first turn after showing; a
    // window closed before that leaves nothing behind either.
    SetLogMode(true);
    exec();
    // The result is read before End runs, as the return value is worked out before local objects
    // are destroyed.
    return FDriver->LastGenerationResult();
}

// ---- The run -----------------------------------------------------------------------------------

void TwinGenerator::btnGenerateClick() {
    // A click can still be delivered while a run is processing events, and a second run must not
    // start inside the first.
    if (FDriver->IsRunning()) return;
    FDriver->ClearLog();
    rvOutput->Format();
    if (pcGeneration->currentWidget() == tabOutput) {
        showPage(false);
        btnGenerate->setEnabled(true);
        return;
    }
    // An output path still being typed is used.
    if (edOutput->isModified() && !FLogic->CurrentBuild().isEmpty()) {
        FLogic->CommitOutput(edOutput->text());
        edOutput->setModified(false);
    }
    showPage(true);
    // Enabled again by the driver's run state callback when the run is over.
    btnGenerate->setEnabled(false);
    pbGeneration->setValue(0);
    pbGeneration->show();
    runGuarded([&] { FDriver->GenerateAll(); });
}

void TwinGenerator::refreshLog() {
    // Only the log's new tail is laid out, so a line costs itself, not the log. During a run the
    // log is painted (scrolled to its last line) at most once a frame; the events are processed
    // on every line.
    const bool running = FDriver->IsRunning();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // During a run, a refresh 12 ms after the last paint is skipped and one after 20 ms is
    // painted. Outside a run every refresh paints.
    const bool paint = !running || now - FLastPaint >= 20;
    QWidget* viewport = rvOutput->viewport();
    if (!paint && viewport->updatesEnabled()) viewport->setUpdatesEnabled(false);
    // The layout is done even when painting is skipped, so no lines are missing at the next paint.
    // Painting itself is held back by switching off the viewport's updates.
    rvOutput->FormatTail(FDriver->ChangedFrom());
    if (paint) {
        FLastPaint = now;
        if (!viewport->updatesEnabled()) viewport->setUpdatesEnabled(true);
        if (running) rvOutput->ScrollToEnd();
    }
    // Keeps the window responsive during a run. Clicks and close requests are handled inside this
    // call, so callers must expect the window's state to have changed when it returns.
    QCoreApplication::processEvents();
}

void TwinGenerator::runGuarded(const std::function<void()>& aWork) {
    try {
        // Event handlers wrap their work in this, because an exception must not escape into Qt's
        // event loop. Only types derived from std::exception are caught and shown.
        aWork();
    } catch (const std::exception& e) {
        ui::Dialog::reportError(e);
    }
}

// ---- The links ---------------------------------------------------------------------------------

void TwinGenerator::notifyError(const QString& aText) {
    service<IFxnCliServiceUserNotification>().NotifyUser(aText, TMsgDlgType::mtError,
                                                         {TMsgDlgBtn::mbOK}, -1);
}

void TwinGenerator::openFile(const QString& aPath) {
    // fromLocalFile escapes characters such as "#" and "%", which would otherwise be read as parts
    // of a URL.
    FxnGeneratorLinkSeam().OpenUrl(QUrl::fromLocalFile(aPath));
}

void TwinGenerator::serve(const QString& aFile) {
    // When the callback is set it replaces the server window completely.
    if (OnServe) {
        OnServe(aFile);
        return;
    }
    TwinHttpServer server(this);
    server.LaunchServer(aFile, -1, true);
}

void TwinGenerator::rvOutputJump(const QString& aTag) {
    const TFxnLogAction a = FxnParseLogLink(aTag);
    using K = TFxnLogActionKind;
    switch (a.Kind) {
        case K::DownloadChmCompiler:
            FxnGeneratorLinkSeam().OpenUrl(QUrl(QLatin1String(kFxnChmCompilerInstallUrl)));
            break;
        case K::ScrollToCheckpoint: {
            const int item = FDriver->CheckpointItemNo(a.Checkpoint);
            // A negative number means that the checkpoint is not in the log, and the view stays
            // where it is.
            if (item >= 0) rvOutput->ScrollItemToTop(&FDriver->Log(), item);
            break;
        }
        case K::CopyPath:
            FxnGeneratorLinkSeam().CopyText(a.Argument);
            break;
        case K::OpenFolder:
            openFile(a.Argument);
            break;
        case K::ShowQtHelp: {
            const QString assistant =
                FxnFindQtAssistant(service<IFxnCliOptionsSettings>().GetQtCompilerUserPath());
            if (assistant.isEmpty())
                notifyError(
                    T("Qt Assistant (assistant) can't be found on this system. Install "
                      "the package assistant-qt6 or make sure that the Qt Help generator "
                      "path is correctly set up in the options dialog."));
            else
                FxnGeneratorLinkSeam().StartProgram(
                    assistant, {QStringLiteral("-collectionFile"), a.Argument});
            break;
        }
        case K::Serve:
            serve(a.Argument);
            break;
        case K::OpenHtml:
            // The question is asked only while the warning is switched on; otherwise the file is
            // opened directly. OnAskServe, when set, answers in place of the dialog. Any answer
            // other than serving also opens the file directly.
            if (service<IFxnCliOptionsSettings>().GetShowAgainHttpServerWarning() &&
                (OnAskServe ? OnAskServe(a.Argument)
                            : TwinHttpServerWarning(this).exec() == TwinHttpServerWarning::mrServe))
                serve(a.Argument);
            else
                openFile(a.Argument);
            break;
        case K::OpenFile:
            openFile(a.Argument);
            break;
        case K::MissingFile:
            notifyError(a.Argument);
            break;
    }
}

}  // namespace fxn
