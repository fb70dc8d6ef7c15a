// The topic editor's lock panel: the texts and steps of Lock over a stand-in store, then in the
// window against the server program on loopback, with a topic locked by another session; a project
// of this machine shown in the same frame afterwards is editable.
#include <QFileInfo>
#include <QTest>

#include "../ServerProgram.h"
#include "../server-program/TcpClient.h"
#include "data/client/Fxn.Data.Topics.h"
#include "richtext/view/RVEditControl.h"
#include "shell-main/MainFixture.h"
#include "shell/editor/fr_Cli_TopicEditor.h"
#include "shell/editor/u_Cli_TopicLock.h"

using namespace fxn;
using namespace shelltest;

namespace {

// Plain and forced requests are refused independently, which lets a case play a lock that gives
// way only to force. The calls are logged in order, so a test can tell that a forced request came
// after a plain one.
struct Store : IFxnTopicLockStore {
    QString holder;
    bool refuse = false, refuseForced = false;
    QStringList calls;
    bool LockTopic(const QString&, bool doForce) override {
        calls << (doForce ? "force" : "lock");
        // With refuse true and refuseForced false, the "lock" call fails and a following "force"
        // succeeds. A refusal returns before the holder changes, so the question can still name
        // "bob".
        if (doForce ? refuseForced : refuse) return false;
        holder = "me";
        return true;
    }
    QString LockHolder(const QString&) override { return holder; }
};

}  // namespace

TEST(TopicLock, LockAsksBeforeItTakesAnotherSessionsLock) {
    EXPECT_EQ(TFxnTopicLockLogic::InfoText(""), "This topic is read-only.");
    EXPECT_EQ(TFxnTopicLockLogic::InfoText("bob"),
              "This topic is read-only. It is currently locked by \"bob\".");
    struct Case {
        const char* name;
        bool refuse, refuseForced;
        // In the "free" case the first request succeeds, so no question appears and this value is
        // never read.
        int answer;  // to the question, when asked
        bool locked;
        QStringList calls;
        QStringList shown;  // the kinds of the messages: ? question, i information, ! error
    } cases[] = {
        {"free", false, false, mrYes, true, {"lock"}, {"i"}},
        {"held, forced", true, false, mrYes, true, {"lock", "force"}, {"?", "i"}},
        {"held, not forced", true, false, mrNo, false, {"lock"}, {"?", "!"}},
        {"held, the force refused", true, true, mrYes, false, {"lock", "force"}, {"?", "!"}},
    };
    for (const Case& c : cases) {
        Store store;
        store.holder = "bob";
        store.refuse = c.refuse;
        store.refuseForced = c.refuseForced;
        QStringList shown;
        QString question;
        // The callback takes the place of the message box: it records the kind of each message and
        // hands back the case's answer. For "held, not forced" it sees the question, returns mrNo,
        // then sees the error, giving "?", "!" and a single "lock" call.
        const bool locked = TFxnTopicLockLogic::Lock(
            store, "T1", [&](const QString& aText, TMsgDlgType aType, TMsgDlgButtons aButtons) {
                // A message offering a Yes button counts as the question; the others are told
                // apart by their type and answered with OK.
                if (aButtons.Contains(TMsgDlgBtn::mbYes)) {
                    shown << "?";
                    question = aText;
                    return c.answer;
                }
                shown << (aType == TMsgDlgType::mtError ? "!" : "i");
                return mrOk;
            });
        EXPECT_EQ(locked, c.locked) << c.name;
        EXPECT_EQ(store.calls, c.calls) << c.name;
        EXPECT_EQ(shown, c.shown) << c.name;
        // Only a refused first request leads to the question; otherwise the text stays empty.
        if (c.refuse)
            EXPECT_TRUE(question.startsWith("This resource is already locked by \"bob\"."))
                << c.name;
    }
    Store store;
    // An empty topic id fails before the store is asked, even though the callback would agree to
    // everything.
    EXPECT_FALSE(TFxnTopicLockLogic::Lock(store, "", [](auto&&...) { return mrYes; }));
    EXPECT_TRUE(store.calls.isEmpty());
}

namespace {

constexpr char kPassword[] = "s3cret";

// Adds a user to the server's configuration.
bool AddUser(const ServerProgram& aServer, const QString& aUser) {
    QProcess add;
    add.start(ServerProgram::Program(),
              {"--config", aServer.config, "--set-user", aUser, "--iterations", "1000"});
    // The password goes in through standard input, not the command line; closing the channel tells
    // the program that no more input follows.
    add.write(QByteArray(kPassword) + "\n");
    add.closeWriteChannel();
    // False if the program does not start, runs longer than 30 seconds or exits with a code other
    // than 0.
    return add.waitForFinished(30000) && add.exitCode() == 0;
}

// The window signs in as "alice" while a test's own TcpClient signs in as "bob", so one server
// sees two sessions of different users.
class RemoteTopic : public MainWindow {
protected:
    // The connection is closed before the base class takes the window down. It also runs after a
    // skipped or failed test, hence the check for an active channel. An open project is first
    // marked unmodified so that no changes are pending, and an exception from disconnecting is
    // swallowed so that the base TearDown still runs.
    void TearDown() override {
        if (connection->ChannelTCP().Active()) {
            if (projects().GetProjectIsOpen()) projects().SetProjectModified(false);
            try {
                connection->DisconnectFromServer();
            } catch (const std::exception&) {
            }
        }
        MainWindow::TearDown();
    }
    TfrmTopicEditor* frame() { return qobject_cast<TfrmTopicEditor*>(window->CurrentFrame()); }
    // As a member it outlives TearDown, so the server object still exists while the window
    // disconnects.
    ServerProgram server{"alice", kPassword};
};

}  // namespace

TEST_F(RemoteTopic, ATopicLockedElsewhereNamesItsUserAndLockForcesIt) {
    // Without the server program in the build there is nothing to connect to, so the test is
    // skipped instead of failing.
    if (!QFileInfo(ServerProgram::Program()).isExecutable()) GTEST_SKIP() << "no fxn7svr";
    ASSERT_TRUE(AddUser(server, "bob"));
    ASSERT_TRUE(server.Start());
    // Another user's session makes the project; it locks the topic the window makes.
    TcpClient other(server.port);
    ASSERT_TRUE(other.Login("bob", kPassword));
    ASSERT_FALSE(other.New("shared.fxn").isEmpty());
    connection->ConnectToServer(server.address, QString::number(server.port), "alice", kPassword);
    ASSERT_TRUE(general->OpenProject("shared.fxn", true, true));
    const QString topic = connection->Topics().CreateTopic();
    connection->Topics().SetTopicCaption(topic, "Shared");
    const remoting::Value kind = remoting::Value::Enum(QStringLiteral("FxnResourceType"), 1);
    // The lock is taken over the other connection before the window shows the topic, so the frame
    // meets it already held by "bob".
    ASSERT_TRUE(other
                    .Fxn5("LockResource", {kind, remoting::Value::WideString(topic),
                                           remoting::Value::Boolean(false)})
                    .result.toBool());

    window->SetCurrentIdTopic(topic);
    settle();
    ASSERT_NE(frame(), nullptr);
    ASSERT_TRUE(frame()->LockPanel()->isVisible());
    // Both levels are checked: the frame's own state and the edit control that would take the
    // typing.
    EXPECT_TRUE(frame()->IsReadOnly());
    EXPECT_TRUE(frame()->Editor()->ReadOnly());
    EXPECT_EQ(frame()->LockPanel()->InfoText(),
              "This topic is read-only. It is currently locked by \"bob\".");

    // Lock asks; No keeps the topic read-only, Yes forces the lock and enables editing.
    answers = {mrNo, mrOk};
    // Emptied before each attempt, so that the count of two and the indexes below refer to that
    // attempt alone: the question first, then the outcome.
    shown.clear();
    frame()->LockTopic();
    EXPECT_TRUE(frame()->IsReadOnly());
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(shown[0].Msg.startsWith("This resource is already locked by \"bob\"."));
    EXPECT_EQ(shown[1].Msg, TFxnTopicLockLogic::kNotLocked);
    // The same topic is tried again, now with Yes to the question; the second reply closes the
    // message that reports the lock.
    answers = {mrYes, mrOk};
    shown.clear();
    frame()->LockTopic();
    EXPECT_FALSE(frame()->IsReadOnly());
    EXPECT_FALSE(frame()->Editor()->ReadOnly());
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].Msg, TFxnTopicLockLogic::kNowLocked);
}

TEST_F(RemoteTopic, AProjectOfThisMachineAfterAServersIsEditable) {
    if (!QFileInfo(ServerProgram::Program()).isExecutable()) GTEST_SKIP() << "no fxn7svr";
    ASSERT_TRUE(AddUser(server, "bob"));
    ASSERT_TRUE(server.Start());
    TcpClient other(server.port);
    ASSERT_TRUE(other.Login("bob", kPassword));
    ASSERT_FALSE(other.New("shared.fxn").isEmpty());
    connection->ConnectToServer(server.address, QString::number(server.port), "alice", kPassword);
    ASSERT_TRUE(general->OpenProject("shared.fxn", true, true));
    const QString shared = connection->Topics().CreateTopic();
    window->SetCurrentIdTopic(shared);
    settle();
    ASSERT_NE(frame(), nullptr);
    // Nobody has locked this topic, yet it opens read-only. This is the state that must not carry
    // over to the local project below.
    EXPECT_TRUE(frame()->IsReadOnly());

    // The same frame shows the topics of a project of this machine: no lock, nothing read-only.
    connection->DisconnectFromServer();
    settle();
    const QStringList lines{"Alpha"};
    ASSERT_TRUE(general->NewProject("Local", 1033, &lines, path("local.fxn"), false));
    settle();
    // The new project made its topic from the line "Alpha", so its id has to be read from the
    // topic list; the list is checked before front() is used.
    const TFxnTopicsInfoArray topics = connection->Topics().GetTopicList(false);
    ASSERT_FALSE(topics.empty());
    window->SetCurrentIdTopic(topics.front().Id);
    settle();
    // The frame is fetched again, since the project and the current topic have both changed since
    // the last check.
    ASSERT_NE(frame(), nullptr);
    EXPECT_FALSE(frame()->LockPanel()->isVisible());
    EXPECT_FALSE(frame()->IsReadOnly());
    EXPECT_FALSE(frame()->Editor()->ReadOnly());
}
