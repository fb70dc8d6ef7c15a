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
// apart: a few per peer address and a small total (a new one past either cap closes the oldest
// guest of its peer, or of all), frames of a small size only, and closed when no complete frame
// came within the handshake time. The bytes held for unfinished frames over all connections
// have a cap; past it the newest connection holding one is closed.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <QString>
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
    int maxGuestConnections = 16;
    int maxGuestConnectionsPerPeer = 4;
    std::uint32_t maxGuestMessageBytes = 1024 * 1024;
    std::uint64_t maxUnfinishedBytes = 160ull * 1024 * 1024;
};

class TcpServer {
public:
    // Answers one request message (the dispatcher); never raises.
    using Handler = std::function<QByteArray(const QByteArray& message, const RequestChannel&)>;

    TcpServer(TcpServerOptions options, Handler handler);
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
    void writeTo(Connection& c);
    void close(std::uint64_t id, const QString& reason);
    void expire(Clock::time_point now);
    // Closes the oldest guest of the peer when it holds its share, else the oldest of all when
    // the guests hold theirs.
    void makeRoomForGuest(const QString& host);
    // Closes the newest connections holding unfinished frames while they hold more than the cap.
    void capUnfinished();

    TcpServerOptions options_;
    Handler handler_;
    int listenFd_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    int port_ = 0;
    std::uint64_t nextId_ = 1;
    std::map<std::uint64_t, std::unique_ptr<Connection>> connections_;
};

}  // namespace fxn::remoting
