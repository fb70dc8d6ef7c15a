// Both ends of the TCP channel over loopback: an in-test server on a free port answers requests
// (echoing them, or refusing for want of a session), and the client's events, retries and
// socket errors are watched. Malformed input closes only the connection that sent it.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <QCoreApplication>
#include <QFile>
#include <QElapsedTimer>
#include <QtEndian>

#include "platform/remoting/Message.h"
#include "platform/remoting/tcp/TcpClientChannel.h"
#include "platform/remoting/tcp/TcpServer.h"

using namespace fxn::remoting;

namespace {

// A server thread: answers every message with `handler` (the echo by default).
class TestServer {
public:
    explicit TestServer(TcpServerOptions o = {}, TcpServer::Handler handler = nullptr,
                        std::function<bool(const RequestChannel&)> isLoggedIn = nullptr) {
        o.port = 0;
        if (!handler) handler = [](const QByteArray& m, const RequestChannel&) { return m; };
        server = std::make_unique<TcpServer>(
            o, [this, handler](const QByteArray& m, const RequestChannel& c) {
                ++requests;
                return handler(m, c);
            });
        server->IsLoggedIn = std::move(isLoggedIn);
        server->OnClosed = [this](const RequestChannel&, const QString& reason) {
            std::lock_guard lock(mutex);
            closed << reason;
        };
        server->Listen();
        thread = std::thread([this] { server->Run(); });
    }
    ~TestServer() { StopNow(); }
    void StopNow() {
        if (!thread.joinable()) return;
        server->Stop();
        thread.join();
    }
    QStringList Closed() {
        std::lock_guard lock(mutex);
        return closed;
    }
    bool WaitClosed(int count, int ms = 5000) {
        QElapsedTimer t;
        t.start();
        while (Closed().size() < count && t.elapsed() < ms) usleep(10000);
        return Closed().size() >= count;
    }
    int Port() const { return server->Port(); }

    std::unique_ptr<TcpServer> server;
    std::thread thread;
    std::atomic<int> requests{0};
    std::mutex mutex;
    QStringList closed;
};

// A raw socket to the server, for bytes no client would send.
int rawConnect(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    return fd;
}

// Whether the server closed `fd` within 5 s (reads and drops what it sent first).
bool closedByPeer(int fd) {
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char b[4096];
    for (;;) {
        ssize_t n = ::recv(fd, b, sizeof b, 0);
        if (n == 0 || (n < 0 && errno == ECONNRESET)) return true;
        if (n < 0) return false;
    }
}

QByteArray le32(std::uint32_t n) {
    char b[4];
    qToLittleEndian(n, b);
    return QByteArray(b, 4);
}

struct Events {
    int connected = 0, disconnected = 0, loginNeeded = 0;
    QStringList errors;
    int lastErrno = 0;
    void attach(TcpClientChannel& c) {
        c.OnConnected = [this] { ++connected; };
        c.OnDisconnected = [this] { ++disconnected; };
        c.OnException = [this](const std::exception& e, bool& retry) {
            errors << QString::fromUtf8(e.what());
            if (auto* s = dynamic_cast<const ETcpChannelError*>(&e)) lastErrno = s->Errno();
            retry = false;
        };
    }
};

}  // namespace

TEST(TcpChannel, RequestsTravelBothWaysAndTheEventsFollowTheConnection) {
    TestServer server;
    TcpClientChannel c;
    Events ev;
    ev.attach(c);
    c.port = server.Port();
    c.Activate();
    EXPECT_TRUE(c.Active());
    EXPECT_EQ(ev.connected, 1);
    EXPECT_EQ(c.Dispatch("hello"), "hello");
    const QByteArray big(3 << 20, 'q');  // compressed both ways
    EXPECT_EQ(c.Dispatch(big), big);
    c.Deactivate();
    EXPECT_FALSE(c.Active());
    EXPECT_EQ(ev.disconnected, 1);
    EXPECT_TRUE(ev.errors.isEmpty());
    // No automatic reconnection: a request on the inactive channel fails.
    try {
        c.Dispatch("x");
        ADD_FAILURE();
    } catch (const ETcpChannelError& e) {
        EXPECT_EQ(e.Errno(), ENOTCONN);
    }
    EXPECT_FALSE(c.Active());
}

TEST(TcpChannel, SocketErrorsCarryTheirOperatingSystemError) {
    // Nothing listening: refused.
    int freePort;
    {
        TestServer gone;
        freePort = gone.Port();
    }
    TcpClientChannel c;
    Events ev;
    ev.attach(c);
    c.port = freePort;
    EXPECT_THROW(c.Activate(), ETcpChannelError);
    EXPECT_EQ(ev.lastErrno, ECONNREFUSED);
    EXPECT_FALSE(c.Active());
    EXPECT_EQ(ev.connected, 0);

    // A server that closes the connection while answering: reset; one that never answers: the
    // request timeout.
    struct Case {
        const char* name;
        TcpServer::Handler handler;
        std::vector<int> expected;  // a refused send may come back as either
    };
    std::atomic<bool> release{false};
    const Case cases[] = {
        {"closed during the request",
         [](const QByteArray&, const RequestChannel&) -> QByteArray {
             return QByteArray();  // answered below by closing
         },
         {ECONNRESET, EPIPE}},
        {"no answer in time",
         [&release](const QByteArray&, const RequestChannel&) {
             while (!release) usleep(10000);
             return QByteArray("late");
         },
         {ETIMEDOUT}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TcpServerOptions o;
        o.maxMessageBytes = 1 << 16;
        TestServer server(o, k.handler);
        TcpClientChannel client;
        Events e;
        e.attach(client);
        client.port = server.Port();
        client.requestTimeoutMs = 300;
        client.Activate();
        if (k.expected.front() == ECONNRESET) {
            // A request longer than the server allows makes it close the connection.
            EXPECT_THROW(client.Dispatch(QByteArray(1 << 17, 'x')), ETcpChannelError);
        } else {
            EXPECT_THROW(client.Dispatch("wait"), ETcpChannelError);
            release = true;
        }
        EXPECT_NE(std::find(k.expected.begin(), k.expected.end(), e.lastErrno), k.expected.end())
            << e.lastErrno;
        EXPECT_FALSE(client.Active());
        EXPECT_EQ(e.disconnected, 1);
    }
}

TEST(TcpChannel, AnOversizedAnswerClosesTheClientsConnection) {
    TestServer server(
        {}, [](const QByteArray&, const RequestChannel&) { return QByteArray(200000, 'r'); });
    TcpClientChannel c;
    Events ev;
    ev.attach(c);
    c.port = server.Port();
    c.maxMessageBytes = 65536;
    c.Activate();
    EXPECT_THROW(c.Dispatch("x"), ETcpFrameError);
    EXPECT_FALSE(c.Active());
    ASSERT_EQ(ev.errors.size(), 1);
    EXPECT_EQ(ev.disconnected, 1);
}

TEST(TcpChannel, ARefusalForWantOfASessionIsRetriedAfterTheLoginNeededHandler) {
    // The server refuses until it has seen a "login" message.
    std::atomic<bool> loggedIn{false};
    TestServer server({}, [&](const QByteArray& m, const RequestChannel&) {
        if (m == "login") {
            loggedIn = true;
            return QByteArray("ok");
        }
        if (!loggedIn) {
            RemoteMessage refusal = ExceptionMessage(RemoteMessage{}, "EROSessionNotFoundException",
                                                     "Session could not be found");
            return EncodeMessage(refusal);
        }
        return m;
    });
    TcpClientChannel c;
    c.port = server.Port();
    int asked = 0;
    QString seen;
    c.OnLoginNeeded = [&](const EROException& e, bool& retry) {
        ++asked;
        seen = e.Message();
        EXPECT_EQ(c.Dispatch("login"), "ok");  // the handler may call the server itself
        retry = true;
    };
    c.Activate();
    EXPECT_EQ(c.Dispatch("work"), "work");
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(seen, "Session could not be found");

    // A handler that does not retry: the refusal is the answer. One that always retries gives
    // up after the bounded number of attempts.
    loggedIn = false;
    c.OnLoginNeeded = [&](const EROException&, bool& retry) { retry = false; };
    EXPECT_EQ(DecodeMessage(c.Dispatch("work")).exceptionClass, "EROSessionNotFoundException");
    asked = 0;
    c.OnLoginNeeded = [&](const EROException&, bool& retry) {
        ++asked;
        retry = true;
    };
    EXPECT_EQ(DecodeMessage(c.Dispatch("work")).exceptionClass, "EROSessionNotFoundException");
    EXPECT_EQ(asked, TcpClientChannel::kMaxLoginRetries);
}

TEST(TcpChannel, AConnectionClosedWhileIdleIsNoticedByTheEventLoop) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name};
    QCoreApplication app(argc, argv);
    TestServer server;
    TcpClientChannel c;
    Events ev;
    ev.attach(c);
    c.port = server.Port();
    c.Activate();
    EXPECT_EQ(c.Dispatch("a"), "a");
    server.StopNow();
    QElapsedTimer t;
    t.start();
    while (c.Active() && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(c.Active());
    EXPECT_EQ(ev.disconnected, 1);
    EXPECT_EQ(ev.lastErrno, ECONNRESET);
}

TEST(TcpServerInput, MalformedInputClosesItsConnectionWhileOthersAreServed) {
    TcpServerOptions o;
    o.maxMessageBytes = 1 << 16;
    o.frameTimeoutSeconds = 1;
    TestServer server(o);
    TcpClientChannel good;
    good.port = server.Port();
    good.Activate();

    struct Case {
        const char* name;
        QByteArray bytes;
    };
    QByteArray bomb = [] {
        QByteArray z = EncodeTcpFrame(QByteArray(1 << 20, 'b'));  // inflates to 1 MiB
        return z;
    }();
    const Case cases[] = {
        {"oversized length", le32(0x7FFFFFFF) + "xyz"},
        {"compressed message inflating past the maximum", bomb},
        {"truncated frame left half-sent", le32(100) + "only a part"},
        {"random bytes", QByteArray::fromHex("deadbeef00112233445566778899aabbccddeeff")},
    };
    int expectedClosed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int fd = rawConnect(server.Port());
        ASSERT_EQ(::send(fd, c.bytes.constData(), c.bytes.size(), 0), c.bytes.size());
        EXPECT_TRUE(closedByPeer(fd));
        ::close(fd);
        ++expectedClosed;
        EXPECT_TRUE(server.WaitClosed(expectedClosed));
        EXPECT_EQ(good.Dispatch("still served"), "still served");
    }
    // A well-formed frame of junk is not a framing fault: it is answered (here echoed), the
    // connection stays.
    EXPECT_EQ(good.Dispatch(QByteArray::fromHex("00ff00ff")), QByteArray::fromHex("00ff00ff"));
}

TEST(TcpServerInput, AnIdleConnectionIsClosed) {
    TcpServerOptions o;
    o.idleTimeoutSeconds = 1;
    TestServer server(o);
    int fd = rawConnect(server.Port());
    EXPECT_TRUE(closedByPeer(fd));
    ::close(fd);
    EXPECT_TRUE(server.WaitClosed(1));
    EXPECT_EQ(server.Closed().value(0), "idle for too long");
}

namespace {

// A server that knows logins: a connection that sent "login" has logged in.
struct LoginServer {
    std::mutex mutex;
    std::set<std::uint64_t> members;
    std::unique_ptr<TestServer> server;
    explicit LoginServer(TcpServerOptions o) {
        o.port = 0;
        TcpServer::Handler handler = [this](const QByteArray& m, const RequestChannel& c) {
            if (m == "login") {
                std::lock_guard lock(mutex);
                members.insert(c.connection);
            }
            return m;
        };
        server = std::make_unique<TestServer>(o, handler, [this](const RequestChannel& c) {
            std::lock_guard lock(mutex);
            return members.count(c.connection) > 0;
        });
    }
};

// The resident memory of this process in KiB.
long residentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

}  // namespace

TEST(TcpServerGuests, IdleAndOversizedGuestsLeaveRoomForClientsThatLogIn) {
    // Small caps and no grace time: every guest that has sent nothing may be closed for room.
    TcpServerOptions o;
    o.maxGuestConnectionsPerPeer = 4;
    o.maxGuestConnections = 16;
    o.guestGraceSeconds = 0;
    o.handshakeTimeoutSeconds = 2;
    o.maxUnfinishedBytes = 32u << 20;
    LoginServer login(o);
    const int port = login.server->Port();
    const long before = residentKiB();
    // 70 connections that never send a byte, 16 that begin a frame of 127 MiB and send 1 MiB.
    std::vector<int> idle, heavy;
    for (int i = 0; i < 70; ++i) idle.push_back(rawConnect(port));
    const QByteArray chunk(1 << 20, 'x');
    for (int i = 0; i < 16; ++i) {
        const int fd = rawConnect(port);
        const QByteArray head = le32(127u << 20);
        ::send(fd, head.constData(), head.size(), MSG_NOSIGNAL);
        ::send(fd, chunk.constData(), chunk.size(), MSG_NOSIGNAL);
        heavy.push_back(fd);
    }
    QElapsedTimer clock;
    clock.start();
    TcpClientChannel client;
    client.port = port;
    client.Activate();
    EXPECT_EQ(client.Dispatch("login"), "login");
    EXPECT_EQ(client.Dispatch(QByteArray(2 << 20, 'm')).size(), 2 << 20);  // members send more
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_LT(residentKiB() - before, 200 * 1024);
    // The guests that were not closed for room go after the handshake time; the member stays.
    for (int fd : heavy) EXPECT_TRUE(closedByPeer(fd));
    for (int fd : idle) EXPECT_TRUE(closedByPeer(fd));
    for (int fd : idle) ::close(fd);
    for (int fd : heavy) ::close(fd);
    EXPECT_EQ(client.Dispatch("still served"), "still served");
    // A guest that sends nothing goes after the handshake time.
    const int late = rawConnect(port);
    EXPECT_TRUE(closedByPeer(late));
    ::close(late);
    // The server notes the reason right after it closed the socket.
    QElapsedTimer wait;
    wait.start();
    while (!login.server->Closed().contains("no request within the handshake time") &&
           wait.elapsed() < 2000)
        usleep(10000);
    const QStringList closed = login.server->Closed();
    EXPECT_TRUE(closed.contains("no request within the handshake time"));
    EXPECT_TRUE(closed.contains("too many connections from 127.0.0.1 without a login"));
    EXPECT_TRUE(closed.filter("exceeds the").size() > 0) << closed.join('\n').toStdString();
}

namespace {

// Sends "login" on every socket, then reads every answer; the sockets whose answer came.
int loginAll(const std::vector<int>& fds) {
    const QByteArray frame = le32(5) + "login";
    for (int fd : fds) ::send(fd, frame.constData(), frame.size(), MSG_NOSIGNAL);
    int served = 0;
    for (int fd : fds) {
        timeval tv{30, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        char answer[9];
        if (::recv(fd, answer, sizeof answer, MSG_WAITALL) == 9 &&
            QByteArray(answer + 4, 5) == "login")
            ++served;
    }
    return served;
}

}  // namespace

TEST(TcpServerGuests, ACrowdBehindOneAddressIsServedAndOneLargerThanTheCapWaitsItsTurn) {
    // Connected all at once from one address before any sends a byte, then all log in (room
    // for 128 members: 100 is over the address's cap on guests only).
    for (int crowd : {50, 64, 100}) {
        SCOPED_TRACE(crowd);
        TcpServerOptions o;
        o.maxConnections = 128;
        LoginServer login(o);
        std::vector<int> fds;
        for (int i = 0; i < crowd; ++i) fds.push_back(rawConnect(login.server->Port()));
        EXPECT_EQ(loginAll(fds), crowd);
        EXPECT_TRUE(login.server->Closed().isEmpty())
            << login.server->Closed().join('\n').toStdString();
        for (int fd : fds) ::close(fd);
    }
}

TEST(TcpServerGuests, AnIdleFloodFromOneAddressGivesWayToAClientThatLogsIn) {
    TcpServerOptions o;
    o.guestGraceSeconds = 1;
    LoginServer login(o);
    const int port = login.server->Port();
    // More silent connections than the address's cap and the queue hold together.
    std::vector<int> idle;
    for (int i = 0; i < 150; ++i) idle.push_back(rawConnect(port));
    TcpClientChannel client;
    client.port = port;
    client.Activate();
    EXPECT_EQ(client.Dispatch("login"), "login");
    EXPECT_EQ(client.Dispatch("served"), "served");
    const QStringList closed = login.server->Closed();
    EXPECT_TRUE(closed.contains("too many connections from 127.0.0.1 without a login"))
        << closed.join('\n').toStdString();
    EXPECT_TRUE(closed.contains("too many connections waiting for room"));
    for (int fd : idle) ::close(fd);
}

TEST(TcpServerGuests, AGuestThatDoesNotLogInWithinTheLoginTimeIsClosed) {
    TcpServerOptions o;
    o.loginTimeoutSeconds = 1;
    LoginServer login(o);
    const int fd = rawConnect(login.server->Port());
    const QByteArray frame = le32(5) + "hello";
    ::send(fd, frame.constData(), frame.size(), MSG_NOSIGNAL);
    EXPECT_TRUE(closedByPeer(fd));
    ::close(fd);
    EXPECT_TRUE(login.server->WaitClosed(1));
    EXPECT_EQ(login.server->Closed().value(0), "no login within the login time");
}

TEST(TcpServerGuests, UnfinishedFramesOfMembersAreCappedTogether) {
    TcpServerOptions o;
    o.maxUnfinishedBytes = 8u << 20;
    LoginServer login(o);
    std::vector<int> raw;
    for (int i = 0; i < 3; ++i) {
        const int fd = rawConnect(login.server->Port());
        const QByteArray frame = le32(5) + "login";
        ::send(fd, frame.constData(), frame.size(), MSG_NOSIGNAL);
        char answer[9];
        ASSERT_EQ(::recv(fd, answer, sizeof answer, MSG_WAITALL), 9);
        // Half of a 10 MiB frame each: the third passes the cap and is the one closed.
        const QByteArray part = le32(10u << 20) + QByteArray(5 << 20, 'p');
        ::send(fd, part.constData(), part.size(), MSG_NOSIGNAL);
        raw.push_back(fd);
        usleep(200000);
    }
    EXPECT_TRUE(closedByPeer(raw[2]));
    EXPECT_TRUE(login.server->WaitClosed(2));
    EXPECT_EQ(login.server->Closed().count(
                  "the unfinished requests of all connections hold too much memory"),
              2);
    for (int fd : raw) ::close(fd);
}

namespace {

// A server whose "slow" requests are deferred: their work waits for the test to open the gate;
// everything else is echoed at once. The events of the deferred answers and the closes are noted
// in their order.
struct DeferringServer {
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    std::mutex mutex;
    QStringList events;
    std::unique_ptr<TcpServer> server;
    std::thread thread;

    DeferringServer() {
        TcpServerOptions o;
        o.port = 0;
        server = std::make_unique<TcpServer>(
            o, TcpServer::DeferringHandler(
                   [this](const QByteArray& m, const RequestChannel&, TcpDeferredAnswer& later) {
                       if (!m.startsWith("slow")) return m;
                       later.work = [f = opened] { f.wait(); };
                       later.finish = [this, m] {
                           note("finished " + QString::fromLatin1(m));
                           return m;
                       };
                       return QByteArray();
                   }));
        server->OnClosed = [this](const RequestChannel&, const QString&) { note("closed"); };
        server->Listen();
        thread = std::thread([this] { server->Run(); });
    }
    ~DeferringServer() {
        Open();
        server->Stop();
        thread.join();
    }
    void Open() {
        std::call_once(once, [this] { gate.set_value(); });
    }
    void note(const QString& e) {
        std::lock_guard lock(mutex);
        events << e;
    }
    QStringList Events() {
        std::lock_guard lock(mutex);
        return events;
    }
    std::once_flag once;
};

// The frames that come on `fd` until `count` arrived (5 s at most).
QList<QByteArray> readFrames(int fd, int count) {
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    TcpFrameReader reader;
    QList<QByteArray> frames;
    char b[4096];
    while (frames.size() < count) {
        QByteArray m;
        if (reader.Next(m)) {
            frames << m;
            continue;
        }
        ssize_t n = ::recv(fd, b, sizeof b, 0);
        if (n <= 0) break;
        reader.Feed(b, n);
    }
    return frames;
}

}  // namespace

TEST(TcpServerDeferred, OthersAreServedWhileAnAnswerWaitsForItsWorkAndItsOrderHolds) {
    DeferringServer server;
    // Two requests in one write: the second is answered after the deferred first.
    const int fd = rawConnect(server.server->Port());
    const QByteArray both = EncodeTcpFrame("slow one") + EncodeTcpFrame("then this");
    ASSERT_EQ(::send(fd, both.constData(), both.size(), MSG_NOSIGNAL), both.size());
    TcpClientChannel other;
    other.port = server.server->Port();
    other.Activate();
    EXPECT_EQ(other.Dispatch("served meanwhile"), "served meanwhile");
    char b;
    EXPECT_LT(::recv(fd, &b, 1, MSG_PEEK | MSG_DONTWAIT), 0) << "answered before its work";
    server.Open();
    EXPECT_EQ(readFrames(fd, 2), (QList<QByteArray>{"slow one", "then this"}));
    EXPECT_EQ(other.Dispatch("still served"), "still served");
    ::close(fd);
}

TEST(TcpServerDeferred, AConnectionThatLeavesBeforeItsAnswerIsClosedAfterTheAnswersFinish) {
    DeferringServer server;
    const int fd = rawConnect(server.server->Port());
    const QByteArray frame = EncodeTcpFrame("slow and left");
    ASSERT_EQ(::send(fd, frame.constData(), frame.size(), MSG_NOSIGNAL), frame.size());
    ::close(fd);
    usleep(100000);
    EXPECT_TRUE(server.Events().isEmpty());
    server.Open();
    QElapsedTimer clock;
    clock.start();
    while (server.Events().size() < 2 && clock.elapsed() < 5000) usleep(10000);
    EXPECT_EQ(server.Events(), (QStringList{"finished slow and left", "closed"}));
}
