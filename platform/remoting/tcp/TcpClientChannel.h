// The client end of the TCP channel: one persistent connection to a project server, carrying
// one request at a time and waiting for its answer (synchronous, on the calling thread, which
// is the user-interface thread). It never reconnects by itself: a broken connection leaves the
// channel inactive until it is activated again.
//
// Events, all on the thread that uses the channel:
// - OnConnected / OnDisconnected: after the connection is made, and after it is closed (by
//   Deactivate, by an error, or by the server while idle, which a socket notifier sees when an
//   event loop runs).
// - OnLoginNeeded: the server refused a request for want of a session; the handler may log in
//   and set `retry`, and the refused request is sent again (at most kMaxLoginRetries times).
// - OnException: every failure of the channel (ETcpChannelError for socket errors, with the
//   operating-system error; ETcpFrameError for a broken or oversized answer); the error then
//   reaches the caller of the request.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <QString>
#include "platform/remoting/Client.h"
#include "platform/remoting/tcp/TcpFrame.h"

class QSocketNotifier;

namespace fxn::remoting {

// A socket error: the text names what failed; Errno() is the operating-system error (ECONNRESET
// also for a server that closed the connection during a request, ETIMEDOUT for an expired
// timeout, ENOTCONN for a request on an inactive channel).
class ETcpChannelError : public EROException {
public:
    ETcpChannelError(const QString& message, int osError)
        : EROException(message), errno_(osError) {}
    QString ClassName() const override { return QStringLiteral("ETcpChannelError"); }
    [[noreturn]] void Raise() const override { throw *this; }
    int Errno() const { return errno_; }

private:
    int errno_;
};

class TcpClientChannel : public IClientChannel {
public:
    static constexpr int kDefaultPort = 8095;
    static constexpr int kMaxLoginRetries = 8;

    TcpClientChannel();
    ~TcpClientChannel() override;
    TcpClientChannel(const TcpClientChannel&) = delete;
    TcpClientChannel& operator=(const TcpClientChannel&) = delete;

    QString host = QStringLiteral("127.0.0.1");
    int port = kDefaultPort;
    int connectTimeoutMs = 10000;
    int requestTimeoutMs = 60000;
    std::uint32_t maxMessageBytes = kDefaultMaxMessageBytes;
    int compressFrom = kDefaultCompressFrom;

    bool Active() const { return fd_ >= 0; }
    // Connects to host:port (raises ETcpChannelError after reporting it to OnException);
    // nothing when already active.
    void Activate();
    // Closes the connection; nothing when inactive.
    void Deactivate();
    void SetActive(bool aValue) { aValue ? Activate() : Deactivate(); }

    // Sends one request and answers the server's message. Raises ETcpChannelError (inactive
    // channel, socket errors, timeouts) and ETcpFrameError (oversized or broken answer); either
    // closes the connection.
    QByteArray Dispatch(const QByteArray& request) override;

    std::function<void()> OnConnected;
    std::function<void()> OnDisconnected;
    std::function<void(const EROException& error, bool& retry)> OnLoginNeeded;
    std::function<void(const std::exception& error, bool& retry)> OnException;

private:
    using Clock = std::chrono::steady_clock;
    QByteArray exchange(const QByteArray& frame);
    void sendAll(const QByteArray& bytes, Clock::time_point deadline);
    void waitFor(short events, Clock::time_point deadline);
    [[noreturn]] void fail(const std::exception& e);
    void closeSocket();
    void watchIdle(bool on);
    void idleActivity();

    int fd_ = -1;
    bool inRequest_ = false;
    std::unique_ptr<QSocketNotifier> notifier_;
    TcpFrameReader reader_;
};

}  // namespace fxn::remoting
