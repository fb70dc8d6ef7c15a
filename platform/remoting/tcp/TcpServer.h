// The server end of the TCP channel: listens on one address and port and serves any number of
// connections from one thread, one request at a time, in the order their frames complete.
//
// Outside input is bounded: a frame above the maximum message size (or a compressed message that
// inflates past it) closes that connection; a connection that stays silent longer than the idle
// timeout, or leaves a frame half-sent longer than the frame timeout, is closed; connections
// beyond the maximum are refused; a client that does not read its answers is closed once the
// answers waiting for it exceed the maximum message size twice over. The others go on being
// served.
//
// Connections that have not logged in (guests, as IsLoggedIn tells after each answer) are held
// apart: frames of a small size only, closed when no complete frame came within the handshake
// time or no login within the login time. The caps on guests, per peer address and in all, count
// only guests that are not in the middle of a login (one is while its last request came within
// the grace time or its answer is being worked out), so a crowd behind one address that connects
// and logs in at once is served. A new connection past a cap closes the oldest guest of its peer
// (or, past the total, of the peer holding most) that has been quiet beyond the grace time; when
// there is none it waits in a short queue, unread, until there is room or its handshake time
// ends. The bytes held for unfinished frames over all connections have a cap; past it the newest
// connection holding one is closed. Members' requests are read before guests'.
//
// An answer that needs slow work (a password check) is deferred: the work runs on one of a few
// worker threads while the other connections are served; that connection's later requests wait
// for it, so its answers keep their order. A connection closed meanwhile is reported closed once
// its answer is done.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>
#include <QString>
#include <sys/socket.h>
#include "platform/remoting/RequestChannel.h"
#include "platform/remoting/tcp/TcpFrame.h"

namespace fxn::remoting {

struct TcpServerOptions {
    QString address = QStringLiteral("127.0.0.1");  // "0.0.0.0", "::" or a host's address
    int port = 8095;                                // 0: a free port (see Port())
    std::uint32_t maxMessageBytes = kDefaultMaxMessageBytes;
    int compressFrom = kDefaultCompressFrom;
    int idleTimeoutSeconds = 900;
    int frameTimeoutSeconds = 30;
    int maxConnections = 64;  // connections that logged in
    int handshakeTimeoutSeconds = 10;
    int loginTimeoutSeconds = 300;  // a guest that has not logged in by then is closed
    int guestGraceSeconds = 2;      // a guest's last request keeps it "in a login" this long
    int maxGuestConnections = 256;
    int maxGuestConnectionsPerPeer = 64;
    int maxWaitingConnections = 64;  // new connections waiting for room
    std::uint32_t maxGuestMessageBytes = 1024 * 1024;
    std::uint64_t maxUnfinishedBytes = 160ull * 1024 * 1024;
    int workerThreads = 4;  // for deferred answers
};

// An answer that needs slow work first: `work` runs on a worker thread, then `finish` on the
// serving thread gives the answer (neither raises).
struct TcpDeferredAnswer {
    std::function<void()> work;
    std::function<QByteArray()> finish;
};

class TcpServer {
public:
    // Answers one request message (the dispatcher); never raises.
    using Handler = std::function<QByteArray(const QByteArray& message, const RequestChannel&)>;
    // The same, or sets `later` to defer the answer (what it returns is then not sent).
    using DeferringHandler = std::function<QByteArray(
        const QByteArray& message, const RequestChannel&, TcpDeferredAnswer& later)>;

    TcpServer(TcpServerOptions options, Handler handler);
    TcpServer(TcpServerOptions options, DeferringHandler handler);
    ~TcpServer();
    TcpServer(const TcpServer&) = delete;
    TcpServer& operator=(const TcpServer&) = delete;

    // Binds and listens; raises fxn::Exception with the system's reason.
    void Listen();
    // The port listened on (the chosen one when the options said 0).
    int Port() const { return port_; }
    const TcpServerOptions& Options() const { return options_; }

    // Serves until Stop; then closes every connection (OnClosed for each).
    void Run();
    // Ends Run from any thread or from a signal handler (async-signal-safe).
    void Stop();

    // A connection was accepted / closed (with the reason, for the log).
    std::function<void(const RequestChannel&)> OnConnected;
    std::function<void(const RequestChannel&, const QString& reason)> OnClosed;
    // Whether the connection's client has logged in (asked after each answer to a guest).
    std::function<bool(const RequestChannel&)> IsLoggedIn;

private:
    struct Connection;
    using Clock = std::chrono::steady_clock;

    void accept();
    void readFrom(Connection& c);
    // Answers the complete frames the connection holds, up to one whose answer is deferred;
    // false when the connection was closed.
    bool serveFrames(Connection& c);
    // Queues an answer; a guest that logged in with it becomes a member. False when closed.
    bool sendAnswer(Connection& c, const QByteArray& answer);
    void submit(std::uint64_t id, TcpDeferredAnswer later);
    void workLoop();
    // Sends the deferred answers whose work is done.
    void finishDeferred();
    void stopWorkers();
    void writeTo(Connection& c);
    void close(std::uint64_t id, const QString& reason);
    void expire(Clock::time_point now);
    // Whether a new guest from the peer fits: room is made by closing a guest quiet beyond the
    // grace time when a cap is reached; false when there is none to close.
    bool makeRoomForGuest(const QString& host, Clock::time_point now);
    // Whether the guest counts against the caps (not in the middle of a login), and whether it
    // has been quiet beyond the grace time.
    bool counted(const Connection& c, Clock::time_point now) const;
    bool quiet(const Connection& c, Clock::time_point now) const;
    // Takes a new connection in (guest or not).
    // Takes a new connection in, with the number it was given while it waited (0: a new one).
    void admit(int fd, const sockaddr_storage& peer, const QString& host, Clock::time_point now,
               std::uint64_t id);
    // Admits the waiting connections that fit, in their order; closes those that waited too long.
    void admitWaiting(Clock::time_point now);
    // Closes the newest connections holding unfinished frames while they hold more than the cap.
    void capUnfinished();

    struct Job {
        std::uint64_t connection = 0;
        TcpDeferredAnswer answer;
    };

    TcpServerOptions options_;
    DeferringHandler handler_;
    int listenFd_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    int doneRead_ = -1;
    int doneWrite_ = -1;
    int port_ = 0;
    std::uint64_t nextId_ = 1;
    std::map<std::uint64_t, std::unique_ptr<Connection>> connections_;
    // Accepted connections waiting for room, oldest first (not read yet).
    struct Waiting {
        int fd = -1;
        sockaddr_storage peer{};
        QString host;
        Clock::time_point since;
        RequestChannel channel;
    };
    std::deque<Waiting> waiting_;
    // Connections closed while their answer was deferred: their channel and reason, reported
    // when the answer is done.
    std::map<std::uint64_t, std::pair<RequestChannel, QString>> closing_;

    std::vector<std::thread> workers_;
    std::mutex jobsMutex_;
    std::condition_variable jobsReady_;
    std::deque<std::unique_ptr<Job>> queued_;
    std::vector<std::unique_ptr<Job>> done_;
    bool stopping_ = false;
};

}  // namespace fxn::remoting
