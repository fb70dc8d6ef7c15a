// The client end of the TCP channel.
#include "platform/remoting/tcp/TcpClientChannel.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <QCoreApplication>
#include <QSocketNotifier>

#include "platform/remoting/Message.h"

namespace fxn::remoting {

namespace {

// Runs a request and its answer over one non-blocking socket, using poll with a deadline so that
// the calling thread waits for a bounded time. Dispatch encodes the request once, and exchange
// sends it and feeds received bytes to the frame reader until a message is complete. Errors during
// an exchange go through fail, which closes the socket before raising events. Between requests a
// socket notifier leads to idleActivity, which ends a connection the server has closed or spoken
// on unasked. The descriptor fd_ is the shared state: -1 means inactive.
QString osText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Never negative, because poll takes a negative timeout as no limit; an expired deadline gives 0,
// a single check without waiting. The cap of 1 << 30 ms, about 12 days, keeps the cast to int in
// range.
int remainingMs(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

// Whether an answer is the server's refusal for want of a session.
bool sessionRefused(const QByteArray& answer, QString& text) {
    // An answer that does not decode is not treated as a refusal; Dispatch then returns it to the
    // caller as it came.
    try {
        RemoteMessage m = DecodeMessage(answer);
        if (m.kind == RemoteMessageKind::Exception &&
            m.exceptionClass == QLatin1String("EROSessionNotFoundException")) {
            text = m.exceptionMessage;
            return true;
        }
    } catch (const EROException&) {
    }
    return false;
}

}  // namespace

TcpClientChannel::TcpClientChannel() = default;

// closeSocket raises no events itself, so destroying an active channel is silent.
TcpClientChannel::~TcpClientChannel() {
    OnDisconnected = nullptr;
    closeSocket();
}

// Tries the resolved addresses in turn until one connects. Each failed attempt closes its socket
// and records its error, so after the loop Active() tells success from failure and lastError is
// that of the last address tried.
void TcpClientChannel::Activate() {
    if (Active()) return;
    const QString where = QStringLiteral("%1:%2").arg(host).arg(port);
    try {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_NUMERICSERV;
        addrinfo* list = nullptr;
        QByteArray service = QByteArray::number(port);
        int rc = ::getaddrinfo(host.toUtf8().constData(), service.constData(), &hints, &list);
        if (rc != 0 || !list)
            throw ETcpChannelError(QStringLiteral("The server address %1 could not be resolved: %2")
                                       .arg(where, QString::fromLocal8Bit(gai_strerror(rc))),
                                   EHOSTUNREACH);
        // Frees the address list on every way out, including the throw below the loop.
        std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> guard(list, &::freeaddrinfo);
        // One deadline covers all the addresses: with 10000 ms, a first address that takes 7000 ms
        // to fail leaves 3000 ms for the rest. Name resolution happens before the clock starts.
        const auto deadline = Clock::now() + std::chrono::milliseconds(connectTimeoutMs);
        int lastError = ECONNREFUSED;
        for (addrinfo* a = list; a; a = a->ai_next) {
            int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                              a->ai_protocol);
            if (fd < 0) {
                lastError = errno;
                continue;
            }
            // Stored before connecting because waitFor polls fd_ and closeSocket closes it.
            fd_ = fd;
            // A non-blocking connect usually reports EINPROGRESS, and the result comes later;
            // success at once skips the wait.
            if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
                if (errno != EINPROGRESS) {
                    lastError = errno;
                    closeSocket();
                    continue;
                }
                try {
                    waitFor(POLLOUT, deadline);
                } catch (const ETcpChannelError& e) {
                    lastError = e.Errno();
                    closeSocket();
                    continue;
                }
                // Writability only says that the attempt has ended. SO_ERROR tells how: 0 for
                // connected, otherwise the error, such as ECONNREFUSED.
                int soError = 0;
                socklen_t len = sizeof soError;
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len);
                if (soError != 0) {
                    lastError = soError;
                    closeSocket();
                    continue;
                }
            }
            // Turns off Nagle's algorithm, so a small request is not held back waiting for earlier
            // data to be acknowledged.
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            break;
        }
        if (!Active())
            throw ETcpChannelError(QStringLiteral("%1 (%2)").arg(osText(lastError), where),
                                   lastError);
    } catch (const ETcpChannelError& e) {
        bool retry = false;
        if (OnException) OnException(e, retry);
        throw;
    }
    // Watching starts before OnConnected, so a handler already finds the channel fully set up.
    watchIdle(true);
    if (OnConnected) OnConnected();
}

// The socket is closed before the event, so the handler sees an inactive channel and may activate
// it again.
void TcpClientChannel::Deactivate() {
    if (!Active()) return;
    closeSocket();
    if (OnDisconnected) OnDisconnected();
}

void TcpClientChannel::closeSocket() {
    // The notifier goes first: it must not watch a closed descriptor, whose number the system may
    // give to another file.
    watchIdle(false);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    reader_.Clear();
}

void TcpClientChannel::watchIdle(bool on) {
    notifier_.reset();
    // A socket notifier needs an application object. Without one, a close by the server is noticed
    // only at the next request.
    if (!on || fd_ < 0 || !QCoreApplication::instance()) return;
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { idleActivity(); });
}

// The server spoke while no request was out: it closed the connection, or broke the protocol.
void TcpClientChannel::idleActivity() {
    if (inRequest_ || fd_ < 0) return;
    char byte;
    // Peeking leaves the byte in the socket and does not block. A result of 0 is an orderly close,
    // and EAGAIN means there was nothing to read after all.
    ssize_t n = ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    int error = n < 0 ? errno : ECONNRESET;
    ETcpChannelError e(n == 0  ? QStringLiteral("The server closed the connection")
                       : n > 0 ? QStringLiteral("The server sent data without a request")
                               : osText(error),
                       n > 0 ? EPROTO : error);
    watchIdle(false);
    bool retry = false;
    if (OnException) OnException(e, retry);
    Deactivate();
}

// Returns on any poll result, error and hang-up included, without looking at revents; the caller's
// next socket call reports what happened. A signal restarts the wait with only the time that is
// left.
void TcpClientChannel::waitFor(short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd_, events, 0};
        int rc = ::poll(&p, 1, remainingMs(deadline));
        if (rc < 0 && errno == EINTR) continue;
        if (rc < 0) throw ETcpChannelError(osText(errno), errno);
        if (rc == 0)
            throw ETcpChannelError(QStringLiteral("The server did not answer in time"), ETIMEDOUT);
        return;
    }
}

// A send may take only part of the bytes, so the loop continues from `sent` and waits only when
// the socket buffer is full. MSG_NOSIGNAL turns a broken connection into an error instead of a
// SIGPIPE.
void TcpClientChannel::sendAll(const QByteArray& bytes, Clock::time_point deadline) {
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = ::send(fd_, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent),
                           MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            waitFor(POLLOUT, deadline);
            continue;
        }
        throw ETcpChannelError(osText(errno), errno);
    }
}

QByteArray TcpClientChannel::exchange(const QByteArray& frame) {
    // Sending and receiving share this one deadline; steady arrival of bytes does not extend it.
    const auto deadline = Clock::now() + std::chrono::milliseconds(requestTimeoutMs);
    // A fresh reader picks up the current maxMessageBytes and starts with an empty buffer.
    reader_ = TcpFrameReader(maxMessageBytes);
    sendAll(frame, deadline);
    char buffer[65536];
    QByteArray answer;
    for (;;) {
        if (reader_.Next(answer)) return answer;
        waitFor(POLLIN, deadline);
        ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n > 0) {
            reader_.Feed(buffer, n);
            continue;
        }
        if (n == 0)
            throw ETcpChannelError(QStringLiteral("The server closed the connection"), ECONNRESET);
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        throw ETcpChannelError(osText(errno), errno);
    }
}

// Must be called from within a catch block, since the bare throw at the end rethrows the exception
// being handled with its original type.
void TcpClientChannel::fail(const std::exception& e) {
    // The connection's state is unknown after a failure: it is closed before anyone hears.
    closeSocket();
    bool retry = false;
    if (OnException) OnException(e, retry);
    if (OnDisconnected) OnDisconnected();
    throw;
}

QByteArray TcpClientChannel::Dispatch(const QByteArray& request) {
    if (!Active()) {
        ETcpChannelError e(QStringLiteral("Not connected to the server"), ENOTCONN);
        bool retry = false;
        if (OnException) OnException(e, retry);
        throw e;
    }
    const QByteArray frame = EncodeTcpFrame(request, compressFrom);
    // Attempts 0 to 7 may ask for a login, so a request goes out at most 9 times; a refusal on the
    // last attempt is returned as an ordinary answer.
    for (int attempt = 0;; ++attempt) {
        QByteArray answer;
        inRequest_ = true;
        try {
            answer = exchange(frame);
            inRequest_ = false;
        } catch (const EROException& e) {
            inRequest_ = false;
            fail(e);
        }
        QString refusal;
        // The answer is decoded here only when a handler is set and retries remain. No exchange is
        // running at this point, so the handler may send its login through Dispatch on this same
        // channel.
        if (attempt < kMaxLoginRetries && OnLoginNeeded && sessionRefused(answer, refusal)) {
            bool retry = false;
            OnLoginNeeded(EROSessionNotFoundException(refusal), retry);
            // If the connection was lost during the login there is nothing to resend on, and the
            // refusal itself is returned.
            if (retry && Active()) continue;
        }
        return answer;
    }
}

}  // namespace fxn::remoting
