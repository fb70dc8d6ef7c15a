// The server program over TCP: its configuration, logins, sessions that belong to their
// connection, shared projects, paths confined to the projects folder, and malformed input.
#include <gtest/gtest.h>
#include <QProcess>
#include <QThread>
#include <QElapsedTimer>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <atomic>
#include <thread>

#include "ServerProgram.h"
#include "TcpClient.h"
#include "data/FxnServer_Intf.h"
#include "platform/remoting/tcp/TcpFrame.h"

using namespace fxn;
using remoting::EROSessionNotFoundException;
using remoting::EROUnregisteredServerException;
using remoting::Value;

namespace {

const Value kTopicKind = Value::Enum(QStringLiteral("FxnResourceType"), 1);

QByteArray ReadAllOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString lockFile(const QString& project) {
    return project.left(project.lastIndexOf('.')) + ".lck";
}

class ServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(server.addExit, 0);
        ASSERT_TRUE(server.Start()) << server.ErrorOutput().toStdString();
    }
    QString inProjects(const QString& name) const { return server.projects + "/" + name; }
    // Adds a user to the configuration (the server reads it when it starts).
    void addUser(const QString& name, const QString& password, int iterations) {
        QProcess add;
        add.start(ServerProgram::Program(), {"--config", server.config, "--set-user", name,
                                             "--iterations", QString::number(iterations)});
        add.write((password + "\n").toUtf8());
        add.closeWriteChannel();
        ASSERT_TRUE(add.waitForFinished(30000));
        ASSERT_EQ(add.exitCode(), 0);
    }
    ServerProgram server;
};

// A socket connected to the server from a loopback address of the test's choosing.
int connectFrom(int port, const char* source = "127.0.0.1") {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &from.sin_addr);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from), 0) << source;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    return fd;
}

// A login request sent on a raw socket, without waiting for its answer.
int sendLogin(int port, const QString& user, const QString& password,
              const char* source = "127.0.0.1") {
    remoting::RemoteMessage m;
    m.kind = remoting::RemoteMessageKind::Request;
    m.clientId = QUuid::createUuid();
    m.library = FxnServerLibrary().name;
    m.service = QString::fromLatin1(contract::kServiceLogin);
    m.operation = "Login";
    m.values = {{"aUserID", Value::Utf8String(user)}, {"aPassword", Value::Utf8String(password)}};
    const QByteArray frame = remoting::EncodeTcpFrame(remoting::EncodeMessage(m));
    const int fd = connectFrom(port, source);
    EXPECT_EQ(::send(fd, frame.constData(), frame.size(), MSG_NOSIGNAL), frame.size());
    return fd;
}

// Whether an answer has come on `fd` already (without waiting).
bool answerWaiting(int fd) {
    char b;
    return ::recv(fd, &b, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

// The result of the login answer on `fd` (waits up to a minute).
bool loginAnswer(int fd) {
    timeval tv{60, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    remoting::TcpFrameReader reader;
    QByteArray m;
    char buf[4096];
    while (!reader.Next(m)) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            ADD_FAILURE() << "no answer";
            return false;
        }
        reader.Feed(buf, n);
    }
    const remoting::RemoteMessage answer = remoting::DecodeMessage(m);
    EXPECT_EQ(answer.kind, remoting::RemoteMessageKind::Response);
    return !answer.values.empty() && answer.values.front().value.toBool();
}

}  // namespace

TEST(ServerConfig, HoldsNoPlainPasswordAndIsPrivate) {
    ServerProgram server("bob", "Plain-Text-Secret-42");
    ASSERT_EQ(server.addExit, 0);
    QFile f(server.config);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_FALSE(text.contains("Plain-Text-Secret-42"));
    EXPECT_TRUE(text.contains("\"bob\""));
    EXPECT_TRUE(text.contains("\"iterations\""));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(server.config).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A password is never taken from the command line.
    QProcess p;
    p.start(ServerProgram::Program(),
            {"--config", server.config, "--set-user", "eve", "--password", "x"});
    p.closeWriteChannel();
    p.waitForFinished(10000);
    EXPECT_EQ(p.exitCode(), 2);
}

TEST_F(ServerTest, LoginsAreCheckedAgainstTheConfiguredUsers) {
    struct Case {
        const char* user;
        const char* password;
        bool accepted;
    };
    const Case cases[] = {
        {"alice", "s3cret", true}, {"alice", "wrong", false},    {"alice", "", false},
        {"", "", false},           {"mallory", "s3cret", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + "/" + c.password);
        TcpClient client(server.port);
        EXPECT_EQ(client.Login(c.user, c.password), c.accepted);
        // Without a session the project service refuses.
        if (!c.accepted)
            EXPECT_THROW(client.Fxn5("GetDbVersion"), EROSessionNotFoundException);
        else
            EXPECT_NO_THROW(client.Fxn5("GetDbVersion"));
    }
}

TEST_F(ServerTest, ASessionBelongsToItsConnection) {
    TcpClient first(server.port);
    ASSERT_TRUE(first.Login());
    // The same client id on another connection finds no session and cannot take it over.
    TcpClient thief(server.port, first.id());
    EXPECT_THROW(thief.Fxn5("GetDbVersion"), EROSessionNotFoundException);
    EXPECT_FALSE(thief.Login());
    EXPECT_NO_THROW(first.Fxn5("GetDbVersion"));
}

TEST_F(ServerTest, SharedProjectsKeepTheirLockUntilTheLastSessionAndDroppedClientsLoseTheirs) {
    const QString file = inProjects("shared.fxn");
    auto first = std::make_unique<TcpClient>(server.port);
    ASSERT_TRUE(first->Login());
    const QString id = first->New("shared.fxn");
    ASSERT_FALSE(id.isEmpty());
    TcpClient second(server.port);
    ASSERT_TRUE(second.Login("alice"));
    EXPECT_EQ(second.Open("shared.fxn"), id);
    EXPECT_TRUE(QFile::exists(lockFile(file)));

    // A topic locked by the first client is reported locked by its user to the second.
    const Value topic = Value::WideString("923BBCA384CB4BD1B935C8C7AA8AB7CC");
    EXPECT_TRUE(
        first->Fxn5("LockResource", {kTopicKind, topic, Value::Boolean(false)}).result.toBool());
    remoting::CallResult locked = second.Fxn5("IsResourceLocked", {kTopicKind, topic});
    EXPECT_TRUE(locked.result.toBool());
    EXPECT_EQ(locked.Out("isLockedBy").toString(), "alice");

    // Moving or deleting a file that another session has open is refused.
    EXPECT_THROW(second.Fxn5("MoveProject", {Value::WideString("moved.fxn")}),
                 EROUnregisteredServerException);
    EXPECT_THROW(second.Fxn5("DeleteProject", {Value::WideString("shared.fxn")}),
                 EROUnregisteredServerException);
    EXPECT_TRUE(QFile::exists(file));

    // The first client's connection drops without a logout: its lock goes, the project stays
    // open for the second, and so does the lock file.
    first.reset();
    bool released = false;
    for (int i = 0; i < 100 && !released; ++i) {
        released = !second.Fxn5("IsResourceLocked", {kTopicKind, topic}).result.toBool();
        if (!released) usleep(20000);
    }
    EXPECT_TRUE(released);
    EXPECT_TRUE(QFile::exists(lockFile(file)));
    EXPECT_NO_THROW(second.Fxn5("SetTopicContent", {topic, Value::Binary("still open")}));
    EXPECT_EQ(second.Fxn5("GetTopicContent", {topic}).result.toBinary(), "still open");
    second.Fxn5("CloseProject");
    EXPECT_FALSE(QFile::exists(lockFile(file)));
}

TEST_F(ServerTest, PathsOutsideTheProjectsFolderAreRefusedForEveryOperation) {
    TcpClient client(server.port);
    ASSERT_TRUE(client.Login());
    ASSERT_FALSE(client.New("inside.fxn").isEmpty());
    const QString outsideDir = server.dir.filePath("outside");
    QDir().mkpath(outsideDir);
    QFile::copy(inProjects("inside.fxn"), outsideDir + "/victim.fxn");
    ASSERT_TRUE(QFile::link(outsideDir + "/victim.fxn", inProjects("link.fxn")));
    ASSERT_TRUE(QFile::link(outsideDir, inProjects("linkdir")));

    const QStringList badPaths = {"../x.fxn", outsideDir + "/victim.fxn", "link.fxn",
                                  "linkdir/new.fxn", "/etc/passwd"};
    struct Op {
        const char* service;
        const char* name;
        std::function<std::vector<Value>(const QString&)> args;
    };
    const Op ops[] = {
        {contract::kServiceFxn5, "OpenProject",
         [](const QString& p) {
             return std::vector<Value>{Value::WideString(p), Value::Boolean(false)};
         }},
        {contract::kServiceFxn5, "NewProject",
         [](const QString& p) { return std::vector<Value>{Value::WideString(p)}; }},
        {contract::kServiceFxn5, "CopyProject",
         [](const QString& p) {
             return std::vector<Value>{Value::WideString(p), Value::Boolean(false)};
         }},
        {contract::kServiceFxn5, "MoveProject",
         [](const QString& p) { return std::vector<Value>{Value::WideString(p)}; }},
        {contract::kServiceFxn5, "DeleteProject",
         [](const QString& p) { return std::vector<Value>{Value::WideString(p)}; }},
        {contract::kServiceFxn5, "BackupProject",
         [](const QString& p) { return std::vector<Value>{Value::WideString(p)}; }},
        {contract::kServiceFxn5, "MigrateDirectory",
         [](const QString& p) { return std::vector<Value>{Value::WideString(p)}; }},
        {contract::kServiceProjects, "GetTableOfContentsAsIndentedString",
         [](const QString& p) { return std::vector<Value>{Value::WideString(p)}; }},
    };
    for (const Op& op : ops) {
        for (const QString& bad : badPaths) {
            SCOPED_TRACE(std::string(op.name) + " " + bad.toStdString());
            // Each operation starts from the open project inside.
            client.Open("inside.fxn");
            try {
                client.Call(op.service, op.name, op.args(bad));
                ADD_FAILURE() << "accepted";
            } catch (const remoting::EROException& e) {
                EXPECT_TRUE(e.Message().contains("outside the projects folder") ||
                            e.Message().contains("doesn't exist"))
                    << e.Message().toStdString();
            }
        }
    }
    EXPECT_TRUE(QFile::exists(outsideDir + "/victim.fxn"));
    EXPECT_FALSE(QFile::exists(outsideDir + "/new.fxn"));
    EXPECT_FALSE(QFileInfo::exists(server.dir.filePath("x.fxn")));

    // Inside, relative names work; an empty new-project name makes a file in the folder.
    client.Open("inside.fxn");
    EXPECT_TRUE(client.Fxn5("BackupProject", {Value::WideString("backup.fxn")}).result.toBool());
    EXPECT_TRUE(QFile::exists(inProjects("backup.fxn")));
    const QString fresh = client.New("");
    EXPECT_FALSE(fresh.isEmpty());
    client.Fxn5("CloseProject");
    // Only project files are deleted.
    QFile other(inProjects("notes.txt"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    EXPECT_THROW(client.Fxn5("DeleteProject", {Value::WideString("notes.txt")}),
                 EROUnregisteredServerException);
    EXPECT_TRUE(other.exists());
    EXPECT_TRUE(client.Fxn5("DeleteProject", {Value::WideString("backup.fxn")}).result.toBool());
    EXPECT_FALSE(QFile::exists(inProjects("backup.fxn")));
}

TEST_F(ServerTest, ListProjectsNamesTheProjectFilesOfTheFolder) {
    TcpClient client(server.port);
    ASSERT_TRUE(client.Login());
    client.New("b.fxn");
    client.New("a.fxn");
    client.Fxn5("CloseProject");
    QFile junk(inProjects("readme.txt"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.close();
    Value list = client.Call(contract::kServiceProjects, "ListProjects").result;
    QStringList names;
    for (const Value& item : list.items()) {
        names << item.member("FileName").toString();
        EXPECT_GT(item.member("FileSize").toInt64(), 0);
    }
    EXPECT_EQ(names, (QStringList{"a.fxn", "b.fxn"}));
}

TEST_F(ServerTest, MalformedInputClosesOnlyItsConnection) {
    TcpClient good(server.port);
    ASSERT_TRUE(good.Login());
    auto le32 = [](std::uint32_t n) {
        char b[4];
        qToLittleEndian(n, b);
        return QByteArray(b, 4);
    };
    struct Case {
        const char* name;
        QByteArray bytes;
        bool answered;  // an exception message comes back and the connection stays
    };
    const Case cases[] = {
        {"oversized length", le32(0xFFFFFF00u) + "x", false},
        {"compressed message inflating past the maximum",
         remoting::EncodeTcpFrame(QByteArray(200 * 1024 * 1024, 'a')), false},
        {"random bytes in a frame", le32(8) + QByteArray::fromHex("0102030405060708"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(server.port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ::send(fd, c.bytes.constData(), c.bytes.size(), MSG_NOSIGNAL);
        timeval tv{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        remoting::TcpFrameReader reader;
        char buf[4096];
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (c.answered) {
            ASSERT_GT(n, 0);
            reader.Feed(buf, n);
            QByteArray m;
            ASSERT_TRUE(reader.Next(m));
            EXPECT_EQ(remoting::DecodeMessage(m).kind, remoting::RemoteMessageKind::Exception);
        } else {
            EXPECT_LE(n, 0);
        }
        ::close(fd);
        EXPECT_NO_THROW(good.Fxn5("GetDbVersion"));
    }
}

TEST(ServerLogs, NoLogHoldsThePassword) {
    const QString password = "Very-Secret-Pass-77";
    ServerProgram server("carol", password);
    ASSERT_EQ(server.addExit, 0);
    // The server's diagnostic log switched on, in a home of its own.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString home = server.dir.filePath("home");
    env.insert("HOME", home);
    env.insert("XDG_DOCUMENTS_DIR", home + "/Documents");
    QDir().mkpath(home + "/Documents/Folionix/Log");
    QFile cfg(home + "/Documents/Folionix/Log/ConfigServer.sic");
    ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
    cfg.write("enabled = true\nlevel = debug\noutput = file\nfile = server.log\n");
    cfg.close();
    ASSERT_TRUE(server.Start(env));
    {
        TcpClient wrong(server.port);
        EXPECT_FALSE(wrong.Login("carol", password + "x"));
        TcpClient right(server.port);
        EXPECT_TRUE(right.Login("carol", password));
        right.Call(contract::kServiceLogin, "LoginEx",
                   {Value::Utf8String("UserID=carol;Password=" + password)});
    }
    usleep(200000);
    EXPECT_EQ(server.Stop(), 0);
    const QString console = server.ErrorOutput();
    EXPECT_TRUE(console.contains("Login of user \"carol\"")) << console.toStdString();
    EXPECT_TRUE(console.contains("Login refused for user \"carol\""));
    EXPECT_FALSE(console.contains(password));
    int logs = 0;
    QDirIterator it(home, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (!f.fileName().endsWith(".log")) continue;
        ++logs;
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_FALSE(f.readAll().contains(password.toUtf8())) << f.fileName().toStdString();
    }
    EXPECT_GT(logs, 0);
}

TEST(ServerStart, ListensOnLoopbackAndStopsCleanlyOnSigterm) {
    ServerProgram server;
    ASSERT_TRUE(server.Start());
    EXPECT_EQ(server.address, "127.0.0.1");
    {
        TcpClient c(server.port);
        ASSERT_TRUE(c.Login());
        c.New("open.fxn");
    }
    TcpClient held(server.port);
    ASSERT_TRUE(held.Login());
    held.New("held.fxn");
    EXPECT_EQ(server.Stop(), 0);
    // Every session ended: the lock files are gone.
    EXPECT_FALSE(QFile::exists(server.projects + "/held.lck"));
    EXPECT_TRUE(server.ErrorOutput().contains("Stopped"));
}

TEST_F(ServerTest, FailedLoginsWaitLongerEachTimeWhileOtherUsersGetIn) {
    {
        QProcess add;
        add.start(ServerProgram::Program(),
                  {"--config", server.config, "--set-user", "bob", "--iterations", "1000"});
        add.write("b0b\n");
        add.closeWriteChannel();
        ASSERT_TRUE(add.waitForFinished(30000));
    }
    server.Stop();
    ASSERT_TRUE(server.Start());
    TcpClient guesser(server.port);
    // Five wrong passwords are checked; the sixth starts a wait of a second, during which even
    // the right password is refused unchecked.
    for (int i = 0; i < 6; ++i) EXPECT_FALSE(guesser.Login("alice", "guess"));
    EXPECT_FALSE(guesser.Login("alice", "s3cret"));
    QElapsedTimer clock;
    clock.start();
    TcpClient other(server.port);
    EXPECT_TRUE(other.Login("bob", "b0b"));
    EXPECT_LT(clock.elapsed(), 900);  // well under the guesser's wait of a second
    // After the wait the next check runs again; another wrong one doubles the wait.
    QThread::msleep(1100);
    EXPECT_FALSE(guesser.Login("alice", "guess"));
    QThread::msleep(1100);
    EXPECT_FALSE(guesser.Login("alice", "s3cret"));
    QThread::msleep(1100);
    EXPECT_TRUE(guesser.Login("alice", "s3cret"));
    // The burst is logged once, without the password.
    EXPECT_EQ(server.Stop(), 0);
    const QString log = server.ErrorOutput();
    EXPECT_EQ(log.count("its next logins wait"), 1) << log.toStdString();
    EXPECT_FALSE(log.contains("guess"));
}

TEST_F(ServerTest, CopyAndMoveNeverOverwriteAProject) {
    TcpClient client(server.port);
    ASSERT_TRUE(client.Login());
    for (const char* name : {"B.fxn", "C.fxn"}) {
        ASSERT_FALSE(client.New(name).isEmpty());
        client.Fxn5("CloseProject");
    }
    const QByteArray b = ReadAllOf(inProjects("B.fxn")), c = ReadAllOf(inProjects("C.fxn"));
    ASSERT_FALSE(client.New("A.fxn").isEmpty());
    for (const char* op : {"CopyProject", "MoveProject"}) {
        SCOPED_TRACE(op);
        const QString target = QString::fromLatin1(op) == "CopyProject" ? "B.fxn" : "C.fxn";
        std::vector<Value> args{Value::WideString(target)};
        if (QString::fromLatin1(op) == "CopyProject") args.push_back(Value::Boolean(false));
        try {
            client.Fxn5(op, args);
            ADD_FAILURE() << "the existing target was replaced";
        } catch (const std::exception& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains("The specified file already exists"))
                << e.what();
        }
    }
    EXPECT_EQ(ReadAllOf(inProjects("B.fxn")), b);
    EXPECT_EQ(ReadAllOf(inProjects("C.fxn")), c);
    EXPECT_TRUE(QFile::exists(inProjects("A.fxn")));
    // Content of a topic the project does not hold is refused.
    EXPECT_ANY_THROW(client.Fxn5("SetTopicContent",
                                 {Value::WideString("NOSUCHTOPIC"), Value::Binary("orphan")}));
}

TEST_F(ServerTest, PasswordChecksRunBesideTheServingOfOthersAndTheThrottleStillCountsThem) {
    // Mallory's hash takes seconds to check; bob's is cheap.
    addUser("mallory", "m4llory", 1500000);
    addUser("bob", "b0b", 1000);
    server.Stop();
    ASSERT_TRUE(server.Start());
    const Value topic = Value::WideString("923BBCA384CB4BD1B935C8C7AA8AB7CC");
    {
        TcpClient author(server.port);
        ASSERT_TRUE(author.Login());
        ASSERT_FALSE(author.New("read.fxn").isEmpty());
        author.Fxn5("SetTopicContent", {topic, Value::Binary("served meanwhile")});
    }
    // While a wrong password of mallory is being checked, another user logs in and reads a
    // topic; the check's answer comes after, and the wrong password is refused.
    const int slow = sendLogin(server.port, "mallory", "guess");
    {
        TcpClient reader(server.port);
        ASSERT_TRUE(reader.Login());
        EXPECT_FALSE(reader.Open("read.fxn").isEmpty());
        EXPECT_EQ(reader.Fxn5("GetTopicContent", {topic}).result.toBinary(), "served meanwhile");
        EXPECT_FALSE(answerWaiting(slow)) << "the password check held the others up";
    }
    EXPECT_FALSE(loginAnswer(slow));
    ::close(slow);
    // A client that leaves before its answer is counted by the throttle all the same: after
    // six such wrong passwords of bob (each logged before the next is sent) the next waits a
    // second, after a seventh two, and the right password meanwhile is refused.
    QString log;
    server.process.setReadChannel(QProcess::StandardError);
    auto logged = [&](const QString& text, int count) {
        QElapsedTimer clock;
        clock.start();
        while (log.count(text) < count && clock.elapsed() < 30000) {
            server.process.waitForReadyRead(1000);
            log += server.ErrorOutput();
        }
        return log.count(text) >= count;
    };
    for (int i = 1; i <= 7; ++i) {
        if (i == 7) QThread::msleep(1100);
        ::close(sendLogin(server.port, "bob", "guess"));
        ASSERT_TRUE(logged("Login refused for user \"bob\"", i)) << log.toStdString();
    }
    {
        TcpClient late(server.port);
        EXPECT_FALSE(late.Login("bob", "b0b"));
    }
    // 100 wrong passwords from four clients at once: each is refused, and the throttle lets
    // only a few of them be checked (the first five, those under way when the waits began).
    std::vector<std::thread> guessers;
    std::atomic<int> accepted{0};
    for (int g = 0; g < 4; ++g)
        guessers.emplace_back([&] {
            TcpClient guesser(server.port);
            for (int i = 0; i < 25; ++i) accepted += guesser.Login("alice", "guess") ? 1 : 0;
        });
    for (std::thread& t : guessers) t.join();
    EXPECT_EQ(accepted, 0);
    EXPECT_EQ(server.Stop(), 0);
    log += server.ErrorOutput();
    const int checked = log.count("Login refused for user \"alice\"");
    EXPECT_GE(checked, 5);
    EXPECT_LT(checked, 20) << log.toStdString();
    EXPECT_EQ(log.count("Login refused for user \"bob\""), 7);
    EXPECT_EQ(log.count("its next logins wait"), 2);
    EXPECT_FALSE(log.contains("guess"));
}

TEST_F(ServerTest, ACrowdBehindOneAddressConnectsAndLogsInAtOnce) {
    struct Case {
        const char* what;
        int clients;
        bool connectFirst;  // every client connected before any logs in
    };
    const Case cases[] = {{"64 clients", 64, true}, {"50 simultaneous logins", 50, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::unique_ptr<TcpClient>> clients;
        if (c.connectFirst)
            for (int i = 0; i < c.clients; ++i)
                clients.push_back(std::make_unique<TcpClient>(server.port));
        std::atomic<int> ready{0}, in{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < c.clients; ++i)
            threads.emplace_back([&, i] {
                std::unique_ptr<TcpClient> own;
                TcpClient* client = c.connectFirst ? clients[i].get() : nullptr;
                ++ready;
                while (ready < c.clients) std::this_thread::yield();
                if (!client) client = (own = std::make_unique<TcpClient>(server.port)).get();
                try {
                    if (client->Login()) ++in;
                } catch (const std::exception&) {
                }
            });
        for (std::thread& t : threads) t.join();
        EXPECT_EQ(in, c.clients);
    }
}

TEST_F(ServerTest, GuessesFromOtherAddressesNeverLockAUserOutOfTheirOwn) {
    // Wrong passwords for alice from four other addresses, past the point where each waits.
    for (const char* source : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"})
        for (int i = 0; i < 8; ++i) {
            const int fd = sendLogin(server.port, "alice", "guess", source);
            EXPECT_FALSE(loginAnswer(fd));
            ::close(fd);
        }
    // Alice from her own address gets in at once; a guessing address is refused unchecked.
    const int own = sendLogin(server.port, "alice", "s3cret", "127.0.0.1");
    EXPECT_TRUE(loginAnswer(own));
    ::close(own);
    const int guesser = sendLogin(server.port, "alice", "s3cret", "127.0.0.2");
    EXPECT_FALSE(loginAnswer(guesser));
    ::close(guesser);
}

TEST_F(ServerTest, ConnectionsThatNeverLogInAreLoggedOncePerSourceAndCounted) {
    for (int i = 0; i < 200; ++i) ::close(connectFrom(server.port));
    {
        TcpClient member(server.port);
        ASSERT_TRUE(member.Login());
    }
    EXPECT_EQ(server.Stop(), 0);
    const QString log = server.ErrorOutput();
    static const QRegularExpression line("Connection \\d+ from 127\\.0\\.0\\.1:\\d+");
    // The first guest line of the source, the member's connection when it is not counted, and
    // the member's end; the rest are summed up.
    EXPECT_LE(log.count(line), 3) << log.toStdString();
    static const QRegularExpression sum(
        "(\\d+) more lines about connections from 127\\.0\\.0\\.1 without a login");
    const QRegularExpressionMatch m = sum.match(log);
    ASSERT_TRUE(m.hasMatch()) << log.toStdString();
    EXPECT_GE(m.captured(1).toInt(), 200);
}
