// The line channel between instances: names, the private folder, listening, the line cut, byte
// exact transfers in both directions and the refusal of other users' peers.
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <pwd.h>
#include <random>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "core/Fxn.Services.IPC.Pipes.Client.h"
#include "core/Fxn.Services.IPC.Pipes.Server.h"
#include "platform/ipc/Pipes.h"

using namespace fxn;

namespace {

// Tests the channel from its lowest layer up: names and the socket folder, starting and stopping a
// server, the line cutter, then whole transfers and the refusal of a foreign peer. Data arrives as
// pieces with a flag for the line end, and appendPiece turns them back into bytes for comparison.
// In the transfer tests the server runs on the pump thread of PumpedServer, while the client lives
// on the test's thread, where waitUntil keeps Qt events moving. What the server's handlers collect
// is therefore shared between threads and read through locked().
QCoreApplication& app() {
    // QCoreApplication keeps references to argc and argv, so they must live as long as the
    // application object.
    static int argc = 1;
    static char name[] = "test_ipc";
    static char* argv[] = {name, nullptr};
    static QCoreApplication a(argc, argv);
    return a;
}

// Polls the condition and handles pending Qt events between the checks, so handlers that depend on
// the event loop can run meanwhile. Gives up after ms milliseconds.
bool waitUntil(const std::function<bool()>& done, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) app().processEvents(QEventLoop::AllEvents, 20);
    // Asked once more, so a condition met in the last round before the timeout still counts.
    return done();
}

// Puts the pieces of a data event back together as the bytes sent.
void appendPiece(QByteArray& to, const QByteArray& piece, bool eol) {
    to += piece;
    // The reader cuts the line end off and reports it only by the flag; without this each line
    // would come back two bytes short.
    if (eol) to += "\r\n";
}

// A server pumped on a thread of its own, as the clipboard's sender thread does.
struct PumpedServer {
    TFxnServiceIpcPipesServer server;
    // Guards received, connected, disconnected and errors, which the pump thread writes and the
    // test's thread reads.
    std::mutex mutex;
    QByteArray received;
    std::vector<int> connected, disconnected;
    std::vector<int> errors;
    std::atomic<bool> stop{false};
    std::thread pump;
    // Runs on the pump thread and is not guarded by the mutex, so it must be set before start().
    std::function<void(int)> onConnected;

    PumpedServer() {
        server.OnConnected().Add([this](int id) {
            {
                // The inner block gives the lock back before onConnected runs. The mutex is not
                // recursive, so a handler calling locked() would otherwise deadlock, and a long
                // send would block the readers.
                std::lock_guard l(mutex);
                connected.push_back(id);
            }
            if (onConnected) onConnected(id);
        });
        server.OnDataIn().Add([this](int, QString, QByteArray bytes, bool eol) {
            std::lock_guard l(mutex);
            appendPiece(received, bytes, eol);
        });
        server.OnDisconnected().Add([this](int id) {
            std::lock_guard l(mutex);
            disconnected.push_back(id);
        });
        server.OnError().Add([this](int, int code, QString) {
            std::lock_guard l(mutex);
            errors.push_back(code);
        });
    }
    void start() {
        // Listening begins on the caller's thread, before the pump exists, so a client may connect
        // as soon as start() returns.
        server.StartListening();
        pump = std::thread([this] {
            while (!stop) server.ProcessEvents();
        });
    }
    ~PumpedServer() {
        // The flag must be set before the join, or the loop would never end. The join must come
        // before the members go, since the thread uses them and destroying a joinable std::thread
        // ends the process. A server never started has no thread to join.
        stop = true;
        if (pump.joinable()) pump.join();
    }
    // Runs f under the lock and returns its result by value, so nothing guarded is used after the
    // lock is released. f must not call locked() itself.
    template <class F>
    auto locked(F f) {
        std::lock_guard l(mutex);
        return f();
    }
};

QByteArray randomBytes(int size, unsigned seed) {
    // A fixed seed gives the same bytes in each run, so a failure can be repeated.
    std::mt19937 gen(seed);
    QByteArray b(size, Qt::Uninitialized);
    for (char& c : b) c = char(gen());
    return b;
}

}  // namespace

TEST(PipeNames, NewServersGetDistinctGuidNamesAndBlankNamesAreReplaced) {
    const QRegularExpression guid(
        QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"));
    TFxnServiceIpcPipesServer a, b;
    EXPECT_TRUE(guid.match(a.GetPipeName()).hasMatch()) << a.GetPipeName().toStdString();
    EXPECT_NE(a.GetPipeName(), b.GetPipeName());
    const QString before = a.GetPipeName();
    // A name of blanks only counts as none and gets a fresh GUID; any other name loses its outer
    // blanks, as "mine" shows below.
    a.SetPipeName(QStringLiteral("  \t "));
    EXPECT_TRUE(guid.match(a.GetPipeName()).hasMatch());
    EXPECT_NE(a.GetPipeName(), before);
    a.SetPipeName(QStringLiteral("  mine "));
    EXPECT_EQ(a.GetPipeName(), "mine");
}

TEST(PipeNames, OnlyOneFileNameWithinTheSocketLimitIsAPipeName) {
    // A separator or a dot name would lead out of the socket folder, and a NUL would cut the path
    // short. 120 characters are more than a Linux socket address holds, which is 108 bytes for the
    // whole path.
    const struct {
        QString name;
        bool valid;
    } cases[] = {
        {"{0D5B3E1C-0000-4000-8000-000000000000}", true},
        {"plain", true},
        {"", false},
        {".", false},
        {"..", false},
        {"../other", false},
        {"a/b", false},
        {QString(QChar(0)) + "x", false},
        {QString(120, u'x'), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ipc::IsValidPipeName(c.name), c.valid) << c.name.toStdString();
    TFxnServiceIpcPipesServer s;
    s.SetPipeName(QStringLiteral("../escape"));
    s.StartListening();  // refused and logged, never raised
    EXPECT_FALSE(s.GetIsListening());
}

TEST(PipeFolder, AFolderOpenToOthersOrOfAnotherUserOrALinkIsRefused) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/folionix";
    // The variable is read again at each SocketFolder call, so the later changes in this test take
    // effect at once.
    qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit());
    // Made private when missing.
    EXPECT_EQ(ipc::SocketFolder(), folder);
    struct stat st {};
    ASSERT_EQ(::stat(folder.toLocal8Bit().constData(), &st), 0);
    // The mask drops the file type bits, which st_mode holds as well.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    ::chmod(folder.toLocal8Bit().constData(), 0755);
    // Read and search rights for others are enough for a refusal, even without write access.
    EXPECT_THROW(ipc::SocketFolder(), ipc::PipeError);
    ::chmod(folder.toLocal8Bit().constData(), 0700);
    // Only root may give a folder to another user, so this part is left out for ordinary users.
    // The owner is set back to root afterwards, as the check below expects an accepted folder.
    if (::geteuid() == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        ASSERT_NE(nobody, nullptr);
        ASSERT_EQ(::chown(folder.toLocal8Bit().constData(), nobody->pw_uid, nobody->pw_gid), 0);
        EXPECT_THROW(ipc::SocketFolder(), ipc::PipeError);
        ASSERT_EQ(::chown(folder.toLocal8Bit().constData(), 0, 0), 0);
    }
    EXPECT_NO_THROW(ipc::SocketFolder());
    // A link to a private folder is no private folder.
    QDir(folder).removeRecursively();
    const QString real = dir.path() + "/real";
    // The target belongs to this user and has mode 0700, so only the link itself can be the reason
    // for the refusal. A check that follows links would see a private folder.
    ASSERT_EQ(::mkdir(real.toLocal8Bit().constData(), 0700), 0);
    ASSERT_EQ(::symlink(real.toLocal8Bit().constData(), folder.toLocal8Bit().constData()), 0);
    EXPECT_THROW(ipc::SocketFolder(), ipc::PipeError);
    // A server there does not listen.
    TFxnServiceIpcPipesServer s;
    // The same refusal that throws from SocketFolder ends here in a server that does not listen,
    // without an exception.
    s.StartListening();
    EXPECT_FALSE(s.GetIsListening());
    // Without a runtime folder, or with one that does not exist, the sockets go to a per-user
    // folder of /tmp.
    const QString tmp = QStringLiteral("/tmp/folionix-%1").arg(::geteuid());
    qputenv("XDG_RUNTIME_DIR", (dir.path() + "/missing").toLocal8Bit());
    EXPECT_EQ(ipc::SocketFolder(), tmp);
    // The variable stays unset, so tests run later in this process put their sockets into the /tmp
    // folder.
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(ipc::SocketFolder(), tmp);
}

TEST(PipeServer, ListensOnceStopsCleanlyAndDeliversNothingWhileNotListening) {
    TFxnServiceIpcPipesServer s;
    int connected = 0;
    s.OnConnected().Add([&](int) { ++connected; });
    const QString path = ipc::SocketPath(s.GetPipeName());
    s.ProcessEvents();  // not listening: returns at once, delivers nothing
    EXPECT_FALSE(s.GetIsListening());
    s.StopListening();  // nothing to stop
    s.StartListening();
    // A second start changes nothing: one StopListening below is enough to end it.
    s.StartListening();
    EXPECT_TRUE(s.GetIsListening());
    EXPECT_TRUE(QFile::exists(path));

    ipc::PipeClient c({});
    // The system completes the connection as soon as the socket listens, so Connect returns before
    // the server has done anything. OnConnected comes only with the next ProcessEvents.
    c.Connect(s.GetPipeName());
    s.ProcessEvents();
    EXPECT_EQ(connected, 1);
    s.StopListening();
    EXPECT_FALSE(QFile::exists(path));
    // With the socket file gone, the same name can no longer be reached.
    EXPECT_THROW(c.Connect(s.GetPipeName()), ipc::PipeError);
    s.ProcessEvents();
    EXPECT_EQ(connected, 1);
    // Destruction removes the socket file too.
    auto gone = std::make_unique<TFxnServiceIpcPipesServer>();
    gone->StartListening();
    const QString gonePath = ipc::SocketPath(gone->GetPipeName());
    ASSERT_TRUE(QFile::exists(gonePath));
    gone.reset();
    EXPECT_FALSE(QFile::exists(gonePath));
}

TEST(LineReader, CutsAtCrLfOnlyAndGivesBackEveryByte) {
    // Only CR followed by LF ends a line; a bare LF or CR is data. In the second case the CR ends
    // one chunk and the LF begins the next, so the reader must hold the CR back until it sees what
    // follows. A last line that is closed leaves no empty piece behind.
    const struct {
        std::vector<QByteArray> chunks;
        std::vector<std::pair<QByteArray, bool>> pieces;
    } cases[] = {
        {{"one\r\ntwo\r\n"}, {{"one", true}, {"two", true}}},
        {{"sp", "lit\r", "\nrest"}, {{"split", true}, {"rest", false}}},
        {{"bare\nlf\r\n"}, {{"bare\nlf", true}}},
        {{"\r\n\r\n"}, {{"", true}, {"", true}}},
        {{"cr\r"}, {{"cr\r", false}}},
    };
    for (const auto& c : cases) {
        // The reader carries unfinished data from one Feed to the next, so each case needs its
        // own.
        ipc::LineReader r;
        std::vector<std::pair<QByteArray, bool>> got;
        const auto sink = [&](const QByteArray& p, bool eol) { got.emplace_back(p, eol); };
        for (const QByteArray& chunk : c.chunks) r.Feed(chunk.constData(), chunk.size(), sink);
        // Flush hands out what is still held, such as the lone CR of the last case, with the flag
        // false.
        r.Flush(sink);
        EXPECT_EQ(got, c.pieces) << c.chunks.front().toStdString();
    }
    // A long run without a line end comes in bounded pieces.
    ipc::LineReader r;
    // Three full pieces and five bytes need at least four pieces, so a count of exactly four shows
    // that the reader does not cut more often than it must.
    const QByteArray big(3 * ipc::LineReader::kMaxPiece + 5, 'x');
    QByteArray back;
    int pieces = 0;
    const auto sink = [&](const QByteArray& p, bool eol) {
        EXPECT_LE(p.size(), ipc::LineReader::kMaxPiece);
        appendPiece(back, p, eol);
        ++pieces;
    };
    r.Feed(big.constData(), big.size(), sink);
    r.Flush(sink);
    EXPECT_EQ(back, big);
    EXPECT_EQ(pieces, 4);
}

TEST(PipeTransfer, LinesStreamsAndAwkwardContentArriveByteForByteBothWays) {
    app();
    // The length is given because the literal holds a NUL, where a plain construction would stop:
    // 7 + 14 + 1 + 9 + 13 + 4 = 48 bytes.
    QByteArray awkward("first\r\nline with NUL \0 inside\r\n!FXN-CMD!DONE\r\n\r\n", 48);
    awkward += randomBytes(10 * 1024 * 1024, 7);
    // A line end closes it, as the empty line after a content does: a piece without one waits
    // for more data.
    awkward += "\r\n";
    QBuffer atEnd;
    atEnd.setData(QByteArray("stream\r\ncontent"));
    atEnd.open(QIODevice::ReadOnly);
    // The stream is handed over at its end, yet its whole content is expected, so Send must go
    // back to the start.
    atEnd.seek(atEnd.size());

    QTemporaryDir dir;
    const QString file = dir.path() + "/f.bin";
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("file bytes\r\n"));
    }

    PumpedServer ps;
    // Runs on the pump thread. The order of the sends is the order of the expected bytes.
    ps.onConnected = [&](int id) {
        ps.server.SendLine(id, QStringLiteral("héllo"));
        ps.server.Send(id, &atEnd);
        ps.server.Send(id, QByteArray("|"));
        ps.server.SendFile(id, file);
        ps.server.Send(id, awkward);
    };
    ps.start();

    TFxnServiceIpcPipesClient client;
    QByteArray got;
    QStringList texts;
    bool connected = false;
    client.OnConnected().Add([&] { connected = true; });
    client.OnDataIn().Add([&](QString text, QByteArray bytes, bool eol) {
        // Only the first text is kept; the later pieces hold random bytes and are compared as
        // bytes.
        if (texts.size() < 1) texts << text;
        appendPiece(got, bytes, eol);
    });
    client.SetPipeName(ps.server.GetPipeName());
    client.Connect();
    // Connect reports the connection before it returns, so no waiting is needed here.
    ASSERT_TRUE(connected);
    // SendLine writes UTF-8 and adds a line end, while Send and SendFile add nothing; so "|"
    // stands directly between the stream and the file.
    const QByteArray expected =
        QByteArray("h\xc3\xa9llo\r\nstream\r\ncontent|file bytes\r\n") + awkward;
    // Waiting for "at least" lets surplus bytes fail in the comparison below and not as a timeout.
    ASSERT_TRUE(waitUntil([&] { return got.size() >= expected.size(); }, 60000)) << got.size();
    EXPECT_EQ(texts.value(0), QStringLiteral("héllo"));
    EXPECT_TRUE(got == expected);

    // The other way: the client sends and the server's pieces give the same bytes back.
    client.Send(awkward);
    ASSERT_TRUE(waitUntil(
        [&] { return ps.locked([&] { return ps.received.size(); }) >= awkward.size(); }, 60000));
    EXPECT_TRUE(ps.locked([&] { return ps.received == awkward; }));
    client.Disconnect();
    // The pump thread notices the closed connection some time after Disconnect, so this has to
    // wait.
    ASSERT_TRUE(waitUntil([&] { return ps.locked([&] { return !ps.disconnected.empty(); }); }));
}

TEST(PipeTransfer, APeerOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a peer as another user";
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    PumpedServer ps;
    ps.start();
    ASSERT_TRUE(ps.server.GetIsListening());
    const QByteArray path = ipc::SocketPath(ps.server.GetPipeName()).toLocal8Bit();

    // The private folder already keeps others out; to test the peer check itself the socket is
    // linked into an open folder as well.
    char open[] = "/tmp/fxn-peer-XXXXXX";
    ASSERT_NE(::mkdtemp(open), nullptr);
    ::chmod(open, 0755);
    const QByteArray link = QByteArray(open) + "/s";
    // A hard link reaches the same socket through an open folder. It fails when the two folders
    // lie on different file systems, and the peer check is then left out.
    const bool linked = ::link(path.constData(), link.constData()) == 0;
    // Connecting needs write permission on the socket; the mode belongs to the socket itself and
    // so holds for both names.
    if (linked) ::chmod(path.constData(), 0777);

    // Gives the child's exit code: 10 if the user could not be changed, 1 if connect failed, 2 if
    // the server closed, 3 if it sent something, and -1 if the child did not exit normally.
    const auto runAsNobody = [&](const QByteArray& target) {
        const pid_t child = ::fork();
        if (child == 0) {
            // The group goes first, because after setuid the process no longer has the right to
            // change it. _exit leaves without running the exit handlers copied from the parent.
            if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) _exit(10);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            // The address starts zeroed and the last byte is never written, so the path stays
            // terminated.
            std::strncpy(addr.sun_path, target.constData(), sizeof addr.sun_path - 1);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) _exit(1);
            // Connected at the socket level: the server must close at once (end or reset).
            ::send(fd, "!FXN-CMD!DONE\r\n", 15, MSG_NOSIGNAL);
            char b;
            _exit(::recv(fd, &b, 1, 0) <= 0 ? 2 : 3);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(runAsNobody(path), 1);  // the private folder stops it
    if (linked) {
        EXPECT_EQ(runAsNobody(link), 2);  // the peer check closes it
        ::unlink(link.constData());
    }
    ::rmdir(open);
    // A refused peer must not show up as a connection, nor may its bytes be delivered.
    EXPECT_TRUE(ps.locked([&] { return ps.connected.empty() && ps.received.isEmpty(); }));
    // The attempt stopped by the folder never reaches the server, so only the one through the link
    // is reported.
    if (linked) EXPECT_EQ(ps.locked([&] { return ps.errors.size(); }), 1u);
}
