// The remote server dialogs: their rules as tables over a recording session (new project names,
// loopback addresses, what the connected state enables, a failed connection logged without the
// password), the name dialog, and the dialog in the running program against the server program
// fxn7svr on loopback: connect and list once, make "  Guide  " as "Guide.fxn", open it, disconnect
// with its topic saved, Delete refused while a second session holds the project open, a wrong
// password through the login dialog, each typed password tried once, and no password in any file.
#include <QAccessible>
#include <QCheckBox>
#include <QDirIterator>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTcpServer>
#include <QToolButton>
#include <deque>
#include <functional>

#include "../ServerProgram.h"
#include "../TestFiles.h"
#include "../server-program/TcpClient.h"
#include "../shell-import/Windows.h"
#include "../shell-main/MainFixture.h"
#include "data/client/Fxn.Data.LoginPrompt.h"
#include "platform/ui/Ribbon.h"
#include "shell/main/w_Cli_Login.h"
#include "shell/main/w_Cli_ServerConnection.h"

using namespace fxn;
using namespace shelltest;
using namespace fxn::test;

namespace {

// The server account's password, and also the text looked for in log lines and in files on disk,
// so it has to be a string that nothing else would write by chance.
const char kPassword[] = "s3cret-Pa55";

// A session that records what it was asked and answers from fields.
struct RecordingSession : IFxnServerSession {
    // Set by a successful Connect and cleared by Cancel. CloseProject leaves it alone: closing a
    // project does not end the connection.
    bool connected = false;
    // Looked at after whileConnecting has run, so a callback sees a connected session even in an
    // attempt that then fails.
    bool failConnect = false;
    // A refusal is the return value false, not an exception, and leaves the project list as it
    // was.
    bool refuseDelete = false;
    QStringList projects{"A.fxn", "B.fxn"};
    // The calls are kept in order as one line of text each, so a test can ask for the last one or
    // for one that must be missing. Error texts go to their own list, which keeps them apart from
    // the requests.
    QStringList calls, logged;
    // Runs inside Connect, connected but not yet listed (a login dialog's event loop).
    std::function<void()> whileConnecting;
    bool Connected() override { return connected; }
    // The password parameter has no name and is not recorded, so the recorded calls cannot show
    // it.
    QStringList Connect(const QString& aHost, const QString& aPort, const QString& aUser,
                        const QString&) override {
        calls << QStringLiteral("connect %1 %2 %3").arg(aHost, aPort, aUser);
        if (whileConnecting) {
            // The session counts as connected just while the callback runs. Taking the flag back
            // afterwards leaves a failing attempt disconnected, while a successful one sets it
            // again below.
            connected = true;
            whileConnecting();
            connected = false;
        }
        // A failed connection is reported by exception. The logic under test has to turn it into a
        // logged line and a false result.
        if (failConnect) throw std::runtime_error("refused");
        connected = true;
        return projects;
    }
    QStringList ListProjects() override {
        calls << "list";
        return projects;
    }
    bool DeleteProject(const QString& aFile) override {
        calls << "delete " + aFile;
        if (refuseDelete) return false;
        // A name that is not in the list removes nothing and still counts as deleted.
        projects.removeAll(aFile);
        return true;
    }
    void Cancel() override {
        calls << "cancel";
        connected = false;
    }
    bool OpenProject(const QString& aFile) override {
        calls << "open " + aFile;
        return true;
    }
    bool NewProject(const QString& aTitle, const QString& aFile) override {
        calls << QStringLiteral("new %1|%2").arg(aTitle, aFile);
        projects << aFile;
        return true;
    }
    void CloseProject() override { calls << "close"; }
    void LogError(const QString& aText) override { logged << aText; }
};

}  // namespace

// The expected rule: blanks around the name are cut, then ".fxn" is added unless it is there
// already, so "  Guide  " becomes "Guide.fxn" and "Guide.fxn" stays. An empty result means the
// name is refused, as for blank names, "." and "..", path separators, wildcards, quotes and
// control characters such as tab and 0x7F.
TEST(ServerConnectionLogic, NewProjectNamesBecomeFileNames) {
    struct Case {
        QString name, file;
    } cases[] = {
        {"  Guide  ", "Guide.fxn"},
        {"Guide.fxn", "Guide.fxn"},
        {"Team guide", "Team guide.fxn"},
        {"", ""},
        {"   ", ""},
        {".", ""},
        {"..", ""},
        {"a/b", ""},
        {"a\\b", ""},
        {"a:b", ""},
        {"a*", ""},
        {"a?", ""},
        {"a\"b", ""},
        {"<a>", ""},
        {"a|b", ""},
        {"a\tb", ""},
        {QString("a") + QChar(0x7F), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TFxnServerConnectionLogic::NewProjectFileName(c.name), c.file)
            << c.name.toStdString();
}

// One session outlives two logic objects, so what the second one shows can only have come through
// Remember and Remembered. Neither of these has a parameter for a password.
TEST(ServerConnectionLogic, AConnectionMadeKeepsItsAddressPortAndUserButNeverThePassword) {
    struct KeepingSession : RecordingSession {
        QStringList kept;
        bool Remembered(QString& aHost, QString& aPort, QString& aUser) override {
            // Returning false without touching the references means nothing is kept, and the logic
            // then shows its own defaults.
            if (kept.isEmpty()) return false;
            aHost = kept[0];
            aPort = kept[1];
            aUser = kept[2];
            return true;
        }
        void Remember(const QString& aHost, const QString& aPort, const QString& aUser) override {
            // The order must match the indexes read in Remembered: address, port, user.
            kept = {aHost, aPort, aUser};
        }
    } session;
    {
        // Nothing kept: the defaults.
        TFxnServerConnectionLogic logic(session);
        EXPECT_EQ(logic.Address, "127.0.0.1");
        EXPECT_EQ(logic.Port, "8095");
        EXPECT_EQ(logic.UserName, "");
        // The blanks around the address must be gone in what is kept: the list compared below
        // holds "docs.example.org".
        logic.Address = " docs.example.org ";
        logic.Port = "9000";
        logic.UserName = "alice";
        logic.Password = kPassword;
        // A failed connection keeps nothing.
        session.failConnect = true;
        // The failing attempt comes first, while nothing is kept yet. After a success, an address
        // kept by mistake could not be told from the right one.
        EXPECT_FALSE(logic.Connect());
        EXPECT_TRUE(session.kept.isEmpty());
        session.failConnect = false;
        ASSERT_TRUE(logic.Connect());
        EXPECT_EQ(session.kept, QStringList({"docs.example.org", "9000", "alice"}));
    }
    TFxnServerConnectionLogic again(session);
    EXPECT_EQ(again.Address, "docs.example.org");
    EXPECT_EQ(again.Port, "9000");
    EXPECT_EQ(again.UserName, "alice");
    // The password was set on the first logic object and must not reach the second, so the user
    // types it again.
    EXPECT_EQ(again.Password, "");
}

TEST(ServerConnectionLogic, OnlyAddressesOfThisMachineGoWithoutTheWarning) {
    struct Case {
        const char* address;
        bool loopback;
    } cases[] = {{"127.0.0.1", true},     {"127.9.8.7", true},
                 {"::1", true},           {"localhost", true},
                 {"LocalHost", true},     {" 127.0.0.1 ", true},
                 {"192.168.0.10", false}, {"128.0.0.1", false},
                 {"example.org", false},  {"", false},
                 {"::2", false},          {"10.0.0.1", false}};
    for (const Case& c : cases)
        EXPECT_EQ(TFxnServerConnectionLogic::IsLoopbackAddress(c.address), c.loopback) << c.address;
}

// One logic object goes through a whole visit, and the steps build on each other: the project made
// by New is in the list when Delete is tried, and the deletions use up the queued answers in
// order.
TEST(ServerConnectionLogic, TheConnectedStateDrivesTheList) {
    RecordingSession session;
    TFxnServerConnectionLogic logic(session);
    logic.UserName = "alice";
    logic.Password = kPassword;
    EXPECT_TRUE(logic.ConnectEnabled());
    EXPECT_FALSE(logic.ProjectsEnabled());

    // A failed connection: logged with address, port and user, never the password.
    session.failConnect = true;
    EXPECT_FALSE(logic.Connect());
    ASSERT_EQ(session.logged.size(), 1);
    // Address and port were not set in this test, so the logged pair shows the defaults.
    EXPECT_TRUE(session.logged[0].contains("127.0.0.1:8095"));
    EXPECT_TRUE(session.logged[0].contains("alice"));
    EXPECT_FALSE(session.logged[0].contains(kPassword));
    EXPECT_TRUE(logic.ConnectEnabled());

    session.failConnect = false;
    int changes = 0;
    logic.OnListChanged = [&] { ++changes; };
    ASSERT_TRUE(logic.Connect());
    EXPECT_EQ(logic.Projects(), QStringList({"A.fxn", "B.fxn"}));
    // The connection message lists again: the list is replaced, never doubled.
    logic.ConnectionChanged(true);
    EXPECT_EQ(logic.Projects(), QStringList({"A.fxn", "B.fxn"}));
    // Listing again leaves no project checked, so Open stays off until a row is chosen.
    EXPECT_FALSE(logic.OpenEnabled());
    // Rows are counted from 0, so row 1 of A.fxn and B.fxn is B.fxn, the file that the session is
    // then asked to open.
    logic.Check(1);
    EXPECT_TRUE(logic.OpenEnabled());
    EXPECT_TRUE(logic.Open());
    EXPECT_EQ(session.calls.last(), "open B.fxn");

    // New: an unchecked "Open project" makes it, closes it and lists it.
    logic.OnRequestNewProjectName = [](QString& aName, bool& doOpen) {
        aName = "  Guide  ";
        doOpen = false;
        return true;
    };
    // False does not mean a failure here: the project was made on the server, but it was closed
    // again, so there is none to go on with.
    EXPECT_FALSE(logic.New());
    // The title and the file name are two values: from "  Guide  " come the title "Guide" and the
    // file "Guide.fxn".
    EXPECT_TRUE(session.calls.contains("new Guide|Guide.fxn"));
    EXPECT_TRUE(session.calls.contains("close"));
    EXPECT_TRUE(logic.Projects().contains("Guide.fxn"));

    // Delete asks first; a refusal is told.
    QStringList told;
    logic.OnTell = [&](const QString& aText, bool) { told << aText; };
    // Three deletions take one answer each: no, so the session is not asked; yes, and A.fxn goes;
    // yes, but the session refuses. Taking the front of an empty queue is undefined, so a question
    // more than these needs an answer more.
    std::deque<bool> answers{false, true, true};
    logic.OnAsk = [&](const QString&) {
        const bool a = answers.front();
        answers.pop_front();
        return a;
    };
    // The row is looked up by name because New has changed the list since it was first read.
    logic.Check(int(logic.Projects().indexOf("A.fxn")));
    logic.Delete();
    EXPECT_FALSE(session.calls.contains("delete A.fxn"));
    logic.Check(int(logic.Projects().indexOf("A.fxn")));
    logic.Delete();
    EXPECT_FALSE(logic.Projects().contains("A.fxn"));
    session.refuseDelete = true;
    logic.Check(0);
    logic.Delete();
    // Counted over the three deletions: neither the answer no nor the successful deletion tells
    // the user anything, just the refusal does.
    EXPECT_EQ(told.size(), 1);

    logic.ConnectionChanged(false);
    // The session still holds project names, so the empty list shows that the logic drops its own
    // copy when the connection ends.
    EXPECT_TRUE(logic.Projects().isEmpty());
    logic.Cancel();
    EXPECT_EQ(session.calls.last(), "cancel");
}

TEST(ServerConnectionLogic, TheConnectionMessageDuringConnectListsNothing) {
    // The message posted when the channel connects can be delivered while Connect still waits
    // for the login; listing then would ask for the login once more.
    for (bool fail : {false, true}) {
        SCOPED_TRACE(fail);
        RecordingSession session;
        TFxnServerConnectionLogic logic(session);
        session.failConnect = fail;
        // The message comes while the session already reports itself connected, so asking
        // Connected() would not be enough to hold back the listing. The logic has to know that its
        // own Connect is still running.
        session.whileConnecting = [&] { logic.ConnectionChanged(true); };
        EXPECT_EQ(logic.Connect(), !fail);
        EXPECT_FALSE(session.calls.contains("list")) << session.calls.join(", ").toStdString();
        // After a success the names come from the return value of Connect, since ListProjects was
        // not called. After a failure the list stays empty.
        EXPECT_EQ(logic.Projects(), fail ? QStringList() : session.projects);
        // Afterwards the message lists again.
        session.connected = true;
        // Run after the failed attempt too: it shows that the holding back ends with Connect even
        // when the session threw an exception.
        logic.ConnectionChanged(true);
        EXPECT_TRUE(session.calls.contains("list"));
    }
}

// Adds a server program and the login dialog to the main window fixture. The server is just set up
// here; a test that talks to it calls Start itself, so the tests without a server also run where
// the program is missing.
class ServerDialogs : public MainWindow {
protected:
    void SetUp() override {
        MainWindow::SetUp();
        RegisterLoginDialog();
    }
    void TearDown() override {
        // A test that stops at a failed ASSERT can leave the connection up. It is closed here,
        // while the window and its services still exist.
        if (connection->ChannelTCP().Active()) {
            // Changes left by a test are given up by clearing the flag, so the disconnect finds
            // nothing unsaved.
            if (projects().GetProjectIsOpen()) projects().SetProjectModified(false);
            // An exception that got out here would skip the base TearDown, so an error of the
            // disconnect is dropped.
            try {
                connection->DisconnectFromServer();
            } catch (const std::exception&) {
            }
        }
        MainWindow::TearDown();
    }
    // The user is the account the server below was set up with. The password is a parameter
    // because some tests type a wrong one.
    void fill(TwinServerConnection& d, const QString& aPassword) {
        d.edServerAddress->setText(server.address);
        d.edServerPort->setText(QString::number(server.port));
        d.edUsername->setText("alice");
        d.edPassword->setText(aPassword);
    }
    // The backstage buttons shown, of these commands.
    QStringList backstageShows(const QStringList& aNames) {
        QStringList out;
        for (const QString& name : aNames) {
            QToolButton* b =
                window->barRibbon->backstage()->commandButton(general->Actions().action(name));
            // isHidden looks at the button's own state. isVisible would also be false whenever the
            // backstage around it is closed. A command without a button there counts as not shown.
            if (b && !b->isHidden()) out << name;
        }
        return out;
    }
    // backstageShows keeps this order in its result, so the lists it is compared with must be
    // written in the same order.
    const QStringList backstage{"actnServerConnect", "actnServerDisconnect", "actnNewProject",
                                "actnOpen", "actnSaveAs"};
    QStringList listed(TwinServerConnection& d) {
        QStringList out;
        for (int i = 0; i < d.lstProjects->count(); ++i) out << d.lstProjects->item(i)->text();
        return out;
    }
    ServerProgram server{"alice", kPassword};
};

// Needs no server: it checks the dialogs before any connection, including what a screen reader can
// get from the password field.
TEST_F(ServerDialogs, TheDialogShowsItsStateAndItsWarning) {
    TwinServerConnection d(window.get());
    d.show();
    settle();
    EXPECT_EQ(d.edServerPort->text(), "8095");
    EXPECT_EQ(d.edPassword->echoMode(), QLineEdit::Password);
    // The hints ask an on-screen keyboard or input method not to store the typed text and not to
    // offer words from it.
    EXPECT_TRUE(d.edPassword->inputMethodHints() & Qt::ImhSensitiveData);
    EXPECT_TRUE(d.edPassword->inputMethodHints() & Qt::ImhNoPredictiveText);
    d.edPassword->setText(kPassword);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(d.edPassword);
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(a->text(QAccessible::Value).contains(kPassword));
    struct Case {
        const char* address;
        bool warned;
    } cases[] = {{"192.168.0.10", true}, {"::1", false}, {"127.0.0.1", false}};
    for (const Case& c : cases) {
        d.edServerAddress->setText(c.address);
        // Changing the address text is enough to show or hide the warning; nothing is connected.
        // The warned address comes first, so the two loopback ones also prove that the warning
        // goes away again.
        EXPECT_EQ(!d.lblUnencrypted->isHidden(), c.warned) << c.address;
        if (c.warned) saveScreenshot(&d, "server-warning");
    }
    EXPECT_TRUE(d.btnConnect->isEnabled());
    EXPECT_FALSE(d.actnProjectsOpen->isEnabled());
    EXPECT_FALSE(d.lstProjects->isEnabled());
    EXPECT_EQ(unnamedControls(&d), QStringList());
    saveScreenshot(&d, "server-connection");
    d.reject();

    TwinServerNewProject n(window.get());
    n.show();
    settle();
    EXPECT_EQ(n.edNewProjectName->text(), "New project");
    EXPECT_TRUE(n.cbOpenProject->isChecked());
    EXPECT_EQ(unnamedControls(&n), QStringList());
    saveScreenshot(&n, "server-new-project");
    // Both names give an empty file name under the rule tested above, one because it is blank, the
    // other because of the slash. The dialog must stay open, with one message for each.
    for (const char* refused : {"   ", "a/b"}) {
        shown.clear();
        n.edNewProjectName->setText(refused);
        n.btnCreateProject->click();
        EXPECT_TRUE(n.isVisible()) << refused;
        ASSERT_EQ(shown.size(), 1u) << refused;
        EXPECT_EQ(shown[0].Msg,
                  "The specified file name is invalid. Please make sure you specify "
                  "a valid file name.");
    }
    n.edNewProjectName->setText("  Team  ");
    n.btnCreateProject->click();
    EXPECT_FALSE(n.isVisible());
    // The trimmed name is put back into the field, still without the extension.
    EXPECT_EQ(n.edNewProjectName->text(), "Team");
}

TEST_F(ServerDialogs, AProjectOnTheServerIsMadeOpenedAndSavedOnDisconnect) {
    if (!QFileInfo(ServerProgram::Program()).isExecutable()) GTEST_SKIP() << "no fxn7svr";
    ASSERT_TRUE(server.Start());
    {
        // The dialog lives in its own block, so it is gone before the state of the main window is
        // checked.
        TwinServerConnection d(window.get());
        d.show();
        settle();
        fill(d, kPassword);
        d.btnConnect->click();
        settle();  // the connection message arrives
        ASSERT_TRUE(connection->ChannelTCP().Active()) << shown.size();
        EXPECT_FALSE(d.btnConnect->isEnabled());
        EXPECT_EQ(listed(d), QStringList());
        // Answers in place of the name dialog, which would otherwise wait for a user. It has to be
        // set before the action is triggered.
        d.Logic().OnRequestNewProjectName = [](QString& aName, bool& doOpen) {
            aName = "  Guide  ";
            doOpen = false;
            return true;
        };
        d.actnProjectsNew->trigger();
        settle();
        EXPECT_EQ(listed(d), QStringList{"Guide.fxn"});
        // The unchecked "Open project" leaves the new project on the server but closed, so opening
        // it below is a step of its own.
        EXPECT_FALSE(projects().GetProjectIsOpen());
        d.lstProjects->setCurrentRow(0);
        ASSERT_TRUE(d.actnProjectsOpen->isEnabled());
        d.actnProjectsOpen->trigger();
        settle();
        EXPECT_FALSE(d.isVisible());
    }
    ASSERT_TRUE(projects().GetProjectIsOpen());
    EXPECT_TRUE(enabled("actnServerDisconnect"));
    EXPECT_FALSE(enabled("actnServerConnect"));
    // With a project of the server open, the other four of the five commands must be hidden, not
    // just disabled.
    EXPECT_EQ(backstageShows(backstage), QStringList{"actnServerDisconnect"});
    // The topic is not saved by hand. It can be found after the next connection only if the
    // disconnect saved it.
    const QString topic = connection->Topics().CreateTopic();
    connection->Topics().SetTopicCaption(topic, "Remote topic");
    action("actnServerDisconnect")->trigger();
    settle();
    EXPECT_FALSE(connection->ChannelTCP().Active());
    EXPECT_FALSE(connection->ServicesOnTCP());
    EXPECT_FALSE(projects().GetProjectIsOpen());
    EXPECT_EQ(backstageShows(backstage),
              QStringList({"actnServerConnect", "actnNewProject", "actnOpen", "actnSaveAs"}));

    // The next connection finds the topic.
    TwinServerConnection again(window.get());
    again.show();
    settle();
    fill(again, kPassword);
    again.btnConnect->click();
    settle();
    // An ASSERT, because row 0 is chosen next and has to be this project.
    ASSERT_EQ(listed(again), QStringList{"Guide.fxn"});
    again.lstProjects->setCurrentRow(0);
    again.actnProjectsOpen->trigger();
    settle();
    ASSERT_TRUE(projects().GetProjectIsOpen());
    QStringList captions;
    for (const auto& t : connection->Topics().GetTopicList(false)) captions << t.Caption;
    EXPECT_TRUE(captions.contains("Remote topic"));

    // Nothing the program wrote holds the password.
    for (QDirIterator it(QDir::homePath(), QDir::Files | QDir::Hidden,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        // By now the password was typed into two connections and a project was saved, so settings,
        // logs and other files have had their chance to hold it. Hidden files are included in the
        // walk.
        const QString f = it.next();
        EXPECT_FALSE(readFile(f).contains(kPassword)) << f.toStdString();
    }
}

TEST_F(ServerDialogs, AWrongPasswordAsksAgainAndCancelGoesBackToTheLibrary) {
    if (!QFileInfo(ServerProgram::Program()).isExecutable()) GTEST_SKIP() << "no fxn7svr";
    ASSERT_TRUE(server.Start());
    TwinServerConnection d(window.get());
    d.show();
    settle();
    fill(d, "wrong");
    // Every login dialog that comes up is cancelled.
    int prompts = 0;
    bool errorShown = false;
    // The click on Connect does not return while a login dialog is open. The timer keeps running
    // inside that dialog's event loop and can answer it from there.
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* login = qobject_cast<TwinLogin*>(QApplication::activeModalWidget());
        if (!login) return;
        if (++prompts == 1) saveScreenshot(login, "server-login-error");
        // Set as soon as one prompt shows its error label: the dialog tells the user that the
        // first password was refused.
        errorShown = errorShown || !login->lblErrors->isHidden();
        login->reject();
    });
    answer.start();
    d.btnConnect->click();
    // The timer still runs here, so a second prompt raised by a late message would be counted as
    // well.
    settle();
    answer.stop();
    // Once: the connection message that arrives meanwhile does not ask again.
    EXPECT_EQ(prompts, 1);
    EXPECT_TRUE(errorShown);
    EXPECT_FALSE(connection->ChannelTCP().Active());
    EXPECT_TRUE(d.btnConnect->isEnabled());
    d.btnCancel->click();
    settle();
    EXPECT_FALSE(connection->ServicesOnTCP());

    // A port that is not a number connects to 8095 (nobody may listen there for the test).
    QTcpServer probe;
    // Listening for a moment tells whether the port is free. It is closed again at once, so the
    // attempt below finds nobody there.
    if (!probe.listen(QHostAddress::LocalHost, 8095)) GTEST_SKIP() << "port 8095 is taken";
    probe.close();
    std::unique_ptr<IFxnServerSession> session = FxnServerSession();
    TFxnServerConnectionLogic logic(*session);
    logic.Address = "127.0.0.1";
    logic.Port = "http";
    logic.UserName = "alice";
    logic.Password = "wrong";
    shown.clear();
    // The result does not matter, since nothing answers on the port. What counts is which port the
    // channel was given for the text "http".
    logic.Connect();
    EXPECT_EQ(connection->ChannelTCP().port, 8095);
}

// The server's throttle counts every checked login: each typed password reaches it once, neither
// the one typed in the dialog nor those typed in the login dialog is sent a second time.
TEST_F(ServerDialogs, EachTypedPasswordIsTriedOnce) {
    if (!QFileInfo(ServerProgram::Program()).isExecutable()) GTEST_SKIP() << "no fxn7svr";
    struct Case {
        const char* Name;
        QStringList Retyped;  // the passwords typed into the login dialogs, then Cancel
        // Counts the first password "wrong" plus the wrong ones typed later: 1 for a Cancel at
        // once, 2 with "wrong again", and 1 when the right one follows.
        int Refused;
        bool Connected;
    };
    const Case cases[] = {
        {"a wrong password, then Cancel", {}, 1, false},
        {"two wrong passwords", {"wrong again"}, 2, false},
        {"a wrong password, then the right one", {kPassword}, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A server of its own for each case starts with an empty error output and an untouched
        // throttle, so the counts of one case do not run into the next.
        ServerProgram own{"alice", kPassword};
        ASSERT_TRUE(own.Start());
        TwinServerConnection d(window.get());
        d.show();
        settle();
        d.edServerAddress->setText(own.address);
        d.edServerPort->setText(QString::number(own.port));
        d.edUsername->setText("alice");
        d.edPassword->setText("wrong");
        QStringList typed = c.Retyped;
        QTimer answer;
        answer.setInterval(10);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* login = qobject_cast<TwinLogin*>(QApplication::activeModalWidget());
            if (!login) return;
            // With no password left to type, the login is cancelled. In the case with the right
            // password this branch must not be reached, as the connection is made by then.
            if (typed.isEmpty()) {
                login->reject();
                return;
            }
            login->edPassword->setText(typed.takeFirst());
            login->accept();
        });
        answer.start();
        d.btnConnect->click();
        settle();
        answer.stop();
        // An entry left over would mean that fewer login dialogs came than the case expects.
        EXPECT_TRUE(typed.isEmpty());
        EXPECT_EQ(connection->ChannelTCP().Active(), c.Connected);
        if (connection->ChannelTCP().Active()) connection->DisconnectFromServer();
        d.btnCancel->click();
        settle();
        // The server is stopped before its output is counted, so that no line is still on its way.
        own.Stop();
        EXPECT_EQ(own.ErrorOutput().count(QStringLiteral("Login refused for user")), c.Refused);
    }
}

TEST_F(ServerDialogs, DeleteIsRefusedWhileASecondSessionHoldsTheProjectOpen) {
    if (!QFileInfo(ServerProgram::Program()).isExecutable()) GTEST_SKIP() << "no fxn7svr";
    ASSERT_TRUE(server.Start());
    TwinServerConnection d(window.get());
    d.show();
    settle();
    fill(d, kPassword);
    d.btnConnect->click();
    settle();
    ASSERT_TRUE(connection->ChannelTCP().Active());
    d.Logic().OnRequestNewProjectName = [](QString& aName, bool& doOpen) {
        aName = "Guide";
        doOpen = false;
        return true;
    };
    d.actnProjectsNew->trigger();
    settle();
    ASSERT_EQ(listed(d), QStringList{"Guide.fxn"});
    // The test looks into the server's own folder, so that a deletion is judged by the file and
    // not just by what the dialog lists.
    const QString file = QDir(server.projects).filePath("Guide.fxn");
    ASSERT_TRUE(QFileInfo::exists(file));

    // Another author's session opens the project.
    TcpClient other(server.port);
    // The same account logs in a second time, so the refusal depends on the session and not on who
    // the user is.
    ASSERT_TRUE(other.Login("alice", kPassword));
    ASSERT_FALSE(other.Open("Guide.fxn").isEmpty());

    // Delete, confirmed: the server refuses, the dialog says why and lists the project still.
    d.lstProjects->setCurrentRow(0);
    ASSERT_TRUE(d.actnProjectsDelete->isEnabled());
    shown.clear();
    answers = {mrYes};
    d.actnProjectsDelete->trigger();
    settle();
    // The first message is the question that mrYes answers and the last one is the refusal. An
    // ASSERT, since both are read next.
    ASSERT_GE(shown.size(), 2u);
    EXPECT_TRUE(shown[0].Msg.contains("Guide.fxn")) << shown[0].Msg.toStdString();
    EXPECT_TRUE(shown.back().Msg.contains("open in another session"))
        << shown.back().Msg.toStdString();
    EXPECT_EQ(listed(d), QStringList{"Guide.fxn"});
    EXPECT_TRUE(QFileInfo::exists(file));
    // A refused deletion is an answer of the server, not a broken connection.
    EXPECT_TRUE(connection->ChannelTCP().Active());

    // Once the other session has closed it, the same Delete goes through.
    other.Fxn5("CloseProject");
    d.lstProjects->setCurrentRow(0);
    shown.clear();
    answers = {mrYes};
    d.actnProjectsDelete->trigger();
    settle();
    // Just the question: a deletion that worked is not announced.
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(listed(d), QStringList());
    EXPECT_FALSE(QFileInfo::exists(file));
}

// Three rounds on one local project, each stopping later than the one before: at the first
// question, at the question about changes, and at the connection dialog. No server is needed, as
// that dialog is rejected.
TEST_F(ServerDialogs, ConnectAsksBeforeClosingTheOpenProjectThenAboutItsChanges) {
    const QString file = savedProject("local.fxn");
    ASSERT_TRUE(general->OpenProject(file, true, false));
    // Unmodified, the project is not closed without a word: No keeps it open.
    shown.clear();
    answers = {mrNo};
    action("actnServerConnect")->trigger();
    settle();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Msg,
              "Connecting to a server closes the open project \"local.fxn\". Continue ?");
    EXPECT_TRUE(projects().GetProjectIsOpen());
    connection->Topics().SetTopicCaption(connection->Topics().CreateTopic(), "Not saved");
    ASSERT_TRUE(projects().GetProjectModified());
    // Yes, then Cancel to saving: nothing happens, the project stays open.
    shown.clear();
    // The answers are used in the order of the questions: yes to closing the project, then Cancel
    // when asked about saving.
    answers = {mrYes, mrCancel};
    action("actnServerConnect")->trigger();
    settle();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(shown[1].Msg.contains("modified")) << shown[1].Msg.toStdString();
    EXPECT_TRUE(projects().GetProjectIsOpen());
    // Yes, then No: the project closes unsaved, then the connection dialog comes.
    shown.clear();
    answers = {mrYes, mrNo};
    bool dialogShown = false;
    // Must be set up before the action is triggered, because the trigger does not return until the
    // dialog is closed.
    whenModal([&](QWidget* w) {
        dialogShown = dynamic_cast<TwinServerConnection*>(w) != nullptr;
        if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
    });
    action("actnServerConnect")->trigger();
    settle();
    EXPECT_EQ(shown.size(), 2u);
    // The project stays closed although the connection dialog was then rejected: closing comes
    // first and is not undone.
    EXPECT_FALSE(projects().GetProjectIsOpen());
    EXPECT_TRUE(dialogShown);
}
