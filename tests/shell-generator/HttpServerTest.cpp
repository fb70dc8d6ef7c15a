// The local web server windows over the real preview server: the address and root of a path and
// a port as a table, a file served from the log's link and refused after the first close, a
// taken port answered by the firewall message, the menu's opening and the warning's check box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QEventLoop>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include "TestFiles.h"
#include "core/Fxn.Cli.Options.Settings.h"
#include "core/Fxn.Cli.Services.UserNotification.h"
#include "generators/u_Cli_HttpServerLogic.h"
#include "platform/container/Container.h"
#include "shell/generation/w_Cli_Generator.h"
#include "shell/generation/w_Cli_HttpServer.h"

// gtest finds this printer by argument-dependent lookup, so it has to sit in the namespace of
// QString itself. The two macros open and close that namespace when Qt is built with one and
// expand to nothing otherwise.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

using namespace fxn;

namespace {

// The body of a GET of the address, or the error's text.
QByteArray get(const QString& anAddress) {
    // The nested loop blocks the caller but keeps this thread's events running until the reply has
    // finished, so a test can ask for a page in the middle of a modal callback. Every error,
    // whatever its kind, comes back as the one text "refused".
    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(anAddress)));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray body =
        reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray("refused");
    reply->deleteLater();
    return body;
}

int freePort() {
    // Port 0 lets the system choose a port. The probe closes when it goes out of scope, so the
    // number can be listened on again by the window under test.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Runs f on the window once it is the active modal one.
void whenModal(std::function<void(QWidget*)> f) {
    // Call this before the statement that opens the window, since that statement blocks until the
    // window closes. The timer lives on the heap because it outlasts this function. It is stopped
    // before f runs: f may start an event loop of its own, as get() does, and a running timer
    // would then call f a second time.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, f] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            f(w);
        }
    });
    timer->start();
}

IFxnCliOptionsSettings& settings() {
    return container::ServiceLocator::global().resolve<IFxnCliOptionsSettings>();
}

TEST(HttpServer, TheAddressAndRootOfAPathAndAPort) {
    struct Case {
        QString path, port;
        TFxnHttpServerTarget expected;
    };
    // The folder part of the path becomes the root and the file name goes into the address,
    // percent-encoded: "a b#1.html" gives "a%20b%231.html", so that # does not start a fragment
    // nor ? a query. A path ending in a slash has no file name and gives the bare address.
    // "eighty" and the empty text are no port numbers, so both take the default 8080 passed as the
    // third argument.
    const Case cases[] = {
        {"/srv/site/index.html", "8081", {"/srv/site/", 8081, "http://localhost:8081/index.html"}},
        {"/srv/site/", "8082", {"/srv/site/", 8082, "http://localhost:8082/"}},
        {"/srv/site/index.html",
         "eighty",
         {"/srv/site/", 8080, "http://localhost:8080/index.html"}},
        {"/srv/a b#1.html", "", {"/srv/", 8080, "http://localhost:8080/a%20b%231.html"}},
        {"/srv/what?.html", "9000", {"/srv/", 9000, "http://localhost:9000/what%3F.html"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(FxnHttpServerTarget(c.path, c.port, 8080), c.expected);
    }
}

class HttpServerWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Messages are recorded and answered with OK at once, so that no real message box holds up
        // the test.
        TFxnCliServiceUserNotification::ShowDialog = [this](const auto& info) {
            shown << info.Msg;
            return mrOk;
        };
        // The global seam is copied before its OpenUrl is replaced, and TearDown puts the copy
        // back. Links are kept in their encoded form, which lets them be compared with the
        // window's address as text.
        seam = FxnGeneratorLinkSeam();
        FxnGeneratorLinkSeam().OpenUrl = [this](const QUrl& aUrl) {
            opened << QString::fromLatin1(aUrl.toEncoded());
            return true;
        };
    }
    void TearDown() override {
        FxnGeneratorLinkSeam() = seam;
        TFxnCliServiceUserNotification::ShowDialog = nullptr;
    }
    QTemporaryDir dir;
    // Built from dir, so dir must stay declared above it: members are initialised in the order of
    // their declaration.
    QString root = dir.path() + u'/';
    TFxnGeneratorLinkSeam seam;
    QStringList shown, opened;
};

TEST_F(HttpServerWindow, FromTheLogItServesAtOnceAndTheFirstCloseStopsIt) {
    test::writeFile(root + "a b#1.html", "<p>served</p>");
    const int port = freePort();
    QByteArray during;
    QString address;
    TwinHttpServer window;
    // The page is fetched inside the callback because the server has to answer while the window is
    // open. After the reject the same address must be refused.
    whenModal([&](QWidget*) {
        address = window.Address();
        QDir().mkpath("screenshots");
        window.grab().save("screenshots/http-running.png");
        during = get(address);
        window.reject();
    });
    window.LaunchServer(root + "a b#1.html", port, true);
    EXPECT_EQ(address, QStringLiteral("http://localhost:%1/a%20b%231.html").arg(port));
    EXPECT_EQ(during, "<p>served</p>");
    EXPECT_EQ(opened, QStringList{address});
    EXPECT_FALSE(window.IsServing());
    EXPECT_EQ(get(address), "refused");
    EXPECT_EQ(settings().GetRecentHttpServerPaths().front().path, root + "a b#1.html");
}

TEST_F(HttpServerWindow, ATakenPortGivesTheFirewallMessageAndTheOptionsPage) {
    QTcpServer taken;
    // Listening on every interface keeps the window from getting the port on any of them.
    ASSERT_TRUE(taken.listen(QHostAddress::Any, 0));
    TwinHttpServer window;
    // Starts as true so that the false expected below can come from nowhere but the callback.
    bool serving = true;
    whenModal([&](QWidget*) {
        serving = window.IsServing();
        window.reject();
    });
    window.LaunchServer(root, taken.serverPort(), false);
    EXPECT_FALSE(serving);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith("An error occurred while starting the local web-server."))
        << shown[0].toStdString();
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(HttpServerWindow, TheMenuShowsTheRecentPathAndDefaultPortAndTheWarningStoresItsChoice) {
    // The settings are filled before the launch, as the window's two edits are expected to show
    // them on opening.
    settings().AddRecentHttpServerPaths(root + "recent/");
    settings().SetHttpServerPortDefault(8123);
    TwinHttpServer window;
    QString path, port;
    bool serving = true;
    whenModal([&](QWidget* w) {
        path = w->findChild<QLineEdit*>("edFileOrDirectory")->text();
        port = w->findChild<QLineEdit*>("edPort")->text();
        serving = window.IsServing();
        QDir().mkpath("screenshots");
        w->grab().save("screenshots/http-server.png");
        window.reject();
    });
    window.LaunchServer();
    EXPECT_EQ(path, root + "recent/");
    EXPECT_EQ(port, "8123");
    EXPECT_FALSE(serving);
    // The settings object is shared through the global locator, so the values are put back for the
    // tests that follow.
    settings().SetHttpServerPortDefault(8080);

    settings().SetShowAgainHttpServerWarning(true);
    TwinHttpServerWarning warning;
    whenModal([&](QWidget* w) {
        w->grab().save("screenshots/http-warning.png");
        // The box is cleared and the warning then rejected: the choice must be stored even when
        // the user decides not to serve.
        warning.ShowAgain()->setChecked(false);
        warning.reject();
    });
    EXPECT_NE(warning.exec(), TwinHttpServerWarning::mrServe);
    EXPECT_FALSE(settings().GetShowAgainHttpServerWarning());
    settings().SetShowAgainHttpServerWarning(true);
}

}  // namespace
