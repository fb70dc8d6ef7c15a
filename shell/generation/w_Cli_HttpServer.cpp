// The local web server windows.
#include "shell/generation/w_Cli_HttpServer.h"

#include <QCheckBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/Fxn.Cli.Options.Settings.h"
#include "core/Fxn.Cli.Services.HttpServer.h"
#include "core/Fxn.Cli.Services.Localization.h"
#include "core/Fxn.Cli.Services.UserNotification.h"
#include "core/base/Fxn.Services.DebugLogging.h"
#include "generators/u_Cli_HttpServerLogic.h"
#include "platform/container/Container.h"
#include "platform/ui/DialogHeader.h"
#include "shell/main/u_Cli_ImageLists.h"
#include "shell/generation/w_Cli_Generator.h"

namespace fxn {

namespace {

using uitext::T;

// Looks the settings up again at each call instead of keeping a reference. Both window
// constructors use it without checking the registration first, so the settings have to be
// registered before either window is built.
IFxnCliOptionsSettings& optionsSettings() {
    return container::ServiceLocator::global().resolve<IFxnCliOptionsSettings>();
}

// A flat push button drawn like a hyperlink, which keeps the clicked signal and keyboard access of
// a button. The accessible name is copied from the text once, so code that changes the text later
// has to set the name again, as actnLaunchExecute does for the address.
QPushButton* linkButton(const QString& aText, QWidget* aParent) {
    auto* b = new QPushButton(aText, aParent);
    b->setFlat(true);
    b->setStyleSheet(QStringLiteral("text-align: left; color: palette(link)"));
    b->setAccessibleName(aText);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

}  // namespace

TwinHttpServerWarning::TwinHttpServerWarning(QWidget* aParent) : TFxnForm(aParent) {
    setObjectName(QStringLiteral("winHttpServerWarning"));
    setWindowTitle(T("Use built-in web-server ?"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(new ui::DialogHeader(
        this, T("Consider using Folionix's built-in web-server"),
        T("Most web-browsers will not correctly show local HTML documentation files."),
        shell::FxnImageListIcon(shell::TFxnImageListKind::Large, 190)));
    auto* body = new QVBoxLayout;
    body->setContentsMargins(12, 8, 12, 12);
    auto* text = new QLabel(
        T("Most web browsers will not correctly show the generated HTML documentation when "
          "opened from a local path: some scripts might be blocked, which will break the whole "
          "documentation. This won't happen when the HTML documentation is uploaded and served "
          "from a web-server. Folionix includes a build-in web-server to allow the testing of "
          "the generated HTML documentation. We recommend that you use Folionix's built-in "
          "web-server to test your documentation instead of opening the local HTML files "
          "directly."),
        this);
    text->setWordWrap(true);
    body->addWidget(text);
    auto* link = linkButton(T("Launch Folionix's built-in web-server instead…"), this);
    link->setObjectName(QStringLiteral("lytLinkLaunchServer"));
    body->addWidget(link);
    auto* footer = new QHBoxLayout;
    cbShowAgain = new QCheckBox(T("Show again next time ?"), this);
    cbShowAgain->setObjectName(QStringLiteral("cbShowAgain"));
    cbShowAgain->setChecked(optionsSettings().GetShowAgainHttpServerWarning());
    auto* btnClose = new QPushButton(T("Open file"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setAccessibleName(btnClose->text());
    footer->addWidget(cbShowAgain);
    footer->addStretch(1);
    footer->addWidget(btnClose);
    body->addLayout(footer);
    root->addLayout(body);
    // The result 6 differs from QDialog's Rejected (0) and Accepted (1), so the caller of exec()
    // can tell that the link was chosen.
    connect(link, &QPushButton::clicked, this, [this] { done(mrServe); });
    // Opening the file is reported as a plain rejection, so a caller has to treat any result other
    // than mrServe as "do not serve".
    connect(btnClose, &QPushButton::clicked, this, [this] { reject(); });
    resize(520, 300);
}

// Stores the check box as it stands, whichever button led here, and lets the close go ahead.
void TwinHttpServerWarning::closeQuery(bool& canClose) {
    optionsSettings().SetShowAgainHttpServerWarning(cbShowAgain->isChecked());
    canClose = true;
}

TwinHttpServer::TwinHttpServer(QWidget* aParent) : TFxnForm(aParent) {
    setObjectName(QStringLiteral("winHttpServer"));
    setWindowTitle(T("Built-in Web Server"));
    auto& locator = container::ServiceLocator::global();
    std::shared_ptr<IFxnCliServiceHttpServer> server;
    // A server that cannot be created does not keep the window from opening. The exception is
    // logged if possible and the logic then receives an empty pointer, so FLogic itself is set in
    // either case and the other methods use it without a null check.
    try {
        server = locator.create<IFxnCliServiceHttpServer>();
    } catch (const std::exception& e) {
        if (locator.isRegistered<IFxnServiceDebugLogging>())
            locator.resolve<IFxnServiceDebugLogging>().LogException(
                e, QStringLiteral("TwinHttpServer.FormCreate HTTP Server initialization failed"));
    }
    // The server is moved into the logic, so the window keeps no pointer of its own and starts,
    // stops and queries it through FLogic.
    FLogic = std::make_unique<TFxnHttpServerLogic>(optionsSettings(), std::move(server));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(new ui::DialogHeader(
        this, T("Folionix's built-in Web Server"),
        T("Use Folionix's built-in Web Server to serve local files and directories."),
        shell::FxnImageListIcon(shell::TFxnImageListKind::Large, 237)));
    pcServer = new QStackedWidget(this);
    pcServer->setObjectName(QStringLiteral("pcServer"));
    auto* tabOptions = new QWidget(pcServer);
    auto* options = new QFormLayout(tabOptions);
    edFileOrDirectory = new QLineEdit(tabOptions);
    edFileOrDirectory->setObjectName(QStringLiteral("edFileOrDirectory"));
    edFileOrDirectory->setAccessibleName(T("File or Directory :"));
    // The port shown here lasts until one of the LaunchServer overloads overwrites it, which both
    // do before the window is shown.
    edPort = new QLineEdit(QStringLiteral("8080"), tabOptions);
    edPort->setObjectName(QStringLiteral("edPort"));
    edPort->setAccessibleName(T("Port to listen to :"));
    cbLaunchWebBrowser = new QCheckBox(T("Launch web-browser"), tabOptions);
    cbLaunchWebBrowser->setObjectName(QStringLiteral("cbLaunchWebBrowser"));
    cbLaunchWebBrowser->setChecked(true);
    options->addRow(T("File or Directory :"), edFileOrDirectory);
    options->addRow(T("Port to listen to :"), edPort);
    options->addRow(cbLaunchWebBrowser);
    auto* tabRunning = new QWidget(pcServer);
    auto* running = new QFormLayout(tabRunning);
    // Starts without text or accessible name; a successful launch fills in both.
    edAddress = linkButton(QString(), tabRunning);
    edAddress->setObjectName(QStringLiteral("edAddress"));
    edRoot = new QLabel(tabRunning);
    edRoot->setObjectName(QStringLiteral("edRoot"));
    running->addRow(T("Web Server listening at:"), edAddress);
    running->addRow(T("Root directory:"), edRoot);
    // The order of these two calls fixes the page numbers: options is 0 and running is 1.
    // showRunning and closeQuery use those numbers directly, so a new page belongs after them.
    pcServer->addWidget(tabOptions);
    pcServer->addWidget(tabRunning);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(12, 8, 12, 12);
    body->addWidget(pcServer);
    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    btnLaunch = new QPushButton(T("Launch..."), this);
    btnLaunch->setObjectName(QStringLiteral("btnLaunch"));
    btnCancel = new QPushButton(T("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    footer->addWidget(btnLaunch);
    footer->addWidget(btnCancel);
    body->addLayout(footer);
    root->addLayout(body);
    connect(btnLaunch, &QPushButton::clicked, this, [this] { actnLaunchExecute(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
    // The address is read at the moment of the click, so the link follows the latest launch.
    connect(edAddress, &QPushButton::clicked, this,
            [this] { FxnGeneratorLinkSeam().OpenUrl(QUrl(edAddress->text())); });
    // Has to come after the pages and both buttons exist, because showRunning touches all of them.
    showRunning(false);
    resize(520, 260);
    setMinimumSize(size());
}

// Defined here and not in the header, where TFxnHttpServerLogic is only declared: unique_ptr needs
// the complete type to delete it.
TwinHttpServer::~TwinHttpServer() = default;

// Fills the fields and leaves the start to the user. With the flag cleared, onShow brings up the
// options page. The browser check box is not reset and keeps its last state.
int TwinHttpServer::LaunchServer() {
    edFileOrDirectory->setText(FLogic->RecentPath());
    edPort->setText(QString::number(FLogic->DefaultPort()));
    FLaunchAtShow = false;
    return exec();
}

// A port of -1 becomes the logic's default port, while 9000 is shown as "9000"; other values are
// passed on unchecked. The flag has to be set before exec(), because onShow reads it while exec()
// is running.
int TwinHttpServer::LaunchServer(const QString& aFileOrDirectory, int aPort,
                                 bool doLaunchWebBrowser) {
    edFileOrDirectory->setText(aFileOrDirectory);
    edPort->setText(QString::number(aPort == -1 ? FLogic->DefaultPort() : aPort));
    cbLaunchWebBrowser->setChecked(doLaunchWebBrowser);
    FLaunchAtShow = true;
    return exec();
}

// The flag is left set after the launch, since closeQuery still needs it to let the first close
// through.
void TwinHttpServer::onShow() {
    if (FLaunchAtShow)
        actnLaunchExecute();
    else
        showRunning(false);
}

void TwinHttpServer::actnLaunchExecute() {
    // A second request while serving changes nothing: the running server, its address and the page
    // stay as they are.
    if (FLogic->IsActive()) return;
    try {
        // Both fields go in as typed, the port still as text. A failure comes back as an
        // exception, so the lines below run after a successful launch.
        const TFxnHttpServerTarget t = FLogic->Launch(edFileOrDirectory->text(), edPort->text());
        // Opened after Launch has returned, so the address is known and the server has been
        // started. An exception from here also lands in the catch below, which stops the server
        // again.
        if (cbLaunchWebBrowser->isChecked()) FxnGeneratorLinkSeam().OpenUrl(QUrl(t.Address));
        edAddress->setText(t.Address);
        edAddress->setAccessibleName(t.Address);
        // For display: on Windows, C:/docs/html is shown as C:\docs\html.
        edRoot->setText(QDir::toNativeSeparators(t.Root));
        showRunning(true);
    } catch (const std::exception& e) {
        // Returns to the options page before the message appears, with the typed path and port
        // still in place for another try.
        showRunning(false);
        auto& locator = container::ServiceLocator::global();
        if (locator.isRegistered<IFxnServiceDebugLogging>())
            locator.resolve<IFxnServiceDebugLogging>().LogException(
                e, QStringLiteral("TwinHttpServer.actnLaunchExecute(\"%1\", %2)")
                       .arg(edFileOrDirectory->text(), edPort->text()));
        locator.resolve<IFxnCliServiceUserNotification>().NotifyUser(
            TFxnHttpServerLogic::LaunchErrorText(QString::fromUtf8(e.what())), TMsgDlgType::mtError,
            {TMsgDlgBtn::mbOK}, -1);
        // Ends a launch that got part of the way, for example when the server had started but a
        // later step in the try block threw.
        FLogic->Stop();
    }
}

bool TwinHttpServer::IsServing() const {
    return FLogic->IsActive();
}

// The text is not cleared when the server stops, so a non-empty address does not prove that
// anything is being served; ask IsServing for that. Before the first successful launch it is
// empty.
QString TwinHttpServer::Address() const {
    return edAddress->text();
}

// Switches the page and the buttons but neither starts nor stops the server; the callers do that.
// The cancel button runs reject() under both captions, and closeQuery decides what a close means.
void TwinHttpServer::showRunning(bool aRunning) {
    pcServer->setCurrentIndex(aRunning ? 1 : 0);
    btnCancel->setText(aRunning ? T("Stop Server") : T("Cancel"));
    btnCancel->setAccessibleName(btnCancel->text());
    btnLaunch->setVisible(!aRunning);
    btnLaunch->setAccessibleName(btnLaunch->text());
}

// Opened from the menu and then launched, the window is on page 1: the first close returns it to
// page 0 and is refused, the second one closes it. Opened to serve at once, the flag is still set,
// so the first close goes through.
void TwinHttpServer::closeQuery(bool& canClose) {
    if (FLaunchAtShow) {
        FLaunchAtShow = false;
        canClose = true;
    } else if (pcServer->currentIndex() == 1) {
        // The first close only stops serving.
        showRunning(false);
        canClose = false;
    } else {
        canClose = true;
    }
    // Reached from all three branches, so a window that closes does not leave its server running.
    // It is also called when no server was started.
    FLogic->Stop();
}

}  // namespace fxn
