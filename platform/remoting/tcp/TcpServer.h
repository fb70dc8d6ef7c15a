// The server end of the TCP channel: listens on one address and port and serves any number of
// connections from one thread, one request at a time, in the order their frames complete.
//
// Outside input is bounded: a frame above the maximum message size (or a compressed message that
// inflates past it) closes that connection; a connection that stays silent longer than the idle
// timeout, or leaves a frame half-sent longer than the frame timeout, is closed; connections
// beyond the maximum are refused; a client that does not read its answers is closed once the
// answers waiting for it exceed the maximum message size twice over. The others go on being
// served.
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
    int maxConnections = 64;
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

private:
    struct Connection;
    using Clock = std::chrono::steady_clock;

    void accept();
    void readFrom(Connection& c);
    void writeTo(Connection& c);
    void close(std::uint64_t id, const QString& reason);
    void expire(Clock::time_point now);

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
