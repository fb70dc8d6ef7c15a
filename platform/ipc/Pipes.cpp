// The private line channel between running instances over Unix domain sockets.
#include "platform/ipc/Pipes.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <algorithm>
#include <vector>
#include <QFile>

namespace fxn::ipc {

namespace {

// Carries lines between processes of one user over Unix domain sockets. A pipe name becomes a path
// in a checked private folder; PipeServer binds it and PipeClient connects to it. On both ends
// received bytes pass through a LineReader, which cuts them into pieces for the dataIn handler,
// while outgoing bytes pass through SendAll, which waits for a slow peer. The server has no
// thread: after Listen, its owner must keep calling Poll, which accepts, reads and drops
// connections. Failures to set up or send raise PipeError; a connection that ends while being read
// is reported through the disconnected handler.
constexpr int kSendStallMs = 30000;

QString errnoText(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

[[noreturn]] void raise(const QString& what, int err) {
    throw PipeError(err ? QStringLiteral("%1: %2").arg(what, errnoText(err)) : what, err);
}

// One byte of sun_path is kept for the closing NUL: on Linux 108 bytes give a limit of 107.
std::size_t socketPathLimit() {
    return sizeof(sockaddr_un{}.sun_path) - 1;
}

sockaddr_un addressOf(const QString& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray native = path.toLocal8Bit();
    // Measured in encoded bytes, not in characters: a short name with accents can take more bytes
    // than it has characters.
    if (std::size_t(native.size()) > socketPathLimit())
        raise(QStringLiteral("Pipe path too long"), ENAMETOOLONG);
    std::memcpy(addr.sun_path, native.constData(), std::size_t(native.size()));
    return addr;
}

int newSocket() {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) raise(QStringLiteral("Cannot create a socket"), errno);
    return fd;
}

void setNonBlocking(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

}  // namespace

void CheckSocketFolder(const QString& path) {
    struct stat st {};
    // lstat looks at a link itself, so a link to a proper folder still fails the directory test
    // below.
    if (::lstat(path.toLocal8Bit().constData(), &st) != 0)
        raise(QStringLiteral("Pipe folder \"%1\" cannot be read").arg(path), errno);
    if (!S_ISDIR(st.st_mode))
        raise(QStringLiteral("Pipe folder \"%1\" is not a directory").arg(path), ENOTDIR);
    if (st.st_uid != ::geteuid())
        raise(QStringLiteral("Pipe folder \"%1\" belongs to another user").arg(path), EPERM);
    // The mask includes the set-id and sticky bits, so the mode must be exactly 0700; 02700 is
    // refused too.
    if ((st.st_mode & 07777) != 0700)
        raise(QStringLiteral("Pipe folder \"%1\" is open to other users").arg(path), EPERM);
}

QString SocketFolder() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    QString folder;
    struct stat rt {};
    // The runtime folder when the session has one, else a per-user folder of /tmp.
    if (runtime.startsWith('/') && ::stat(runtime.constData(), &rt) == 0 && S_ISDIR(rt.st_mode)) {
        folder = QString::fromLocal8Bit(runtime);
        if (!folder.endsWith(u'/')) folder += u'/';
        folder += QStringLiteral("folionix");
    } else {
        folder = QStringLiteral("/tmp/folionix-%1").arg(::geteuid());
    }
    // An existing folder is the normal case from the second run on. Whatever already stands at the
    // path, CheckSocketFolder decides whether it may be used.
    if (::mkdir(folder.toLocal8Bit().constData(), 0700) != 0 && errno != EEXIST)
        raise(QStringLiteral("Pipe folder \"%1\" cannot be made").arg(folder), errno);
    CheckSocketFolder(folder);
    return folder;
}

bool IsValidPipeName(const QString& name) {
    if (name.isEmpty() || name == u"." || name == u"..") return false;
    if (name.contains(u'/') || name.contains(QChar(0))) return false;
    // "folionix-<uid>/" or the runtime folder comes before it; keep a margin for both.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    // The 10 are the bytes of "/folionix/": "/run/user/1000" has 14, so the prefix is 24 and a
    // limit of 107 leaves 83 bytes for the name. The minimum of 24 fits "/tmp/folionix-<uid>/"
    // with a uid of up to nine digits.
    const std::size_t prefix = std::max<std::size_t>(24, std::size_t(runtime.size()) + 10);
    return prefix + std::size_t(name.toLocal8Bit().size()) <= socketPathLimit();
}

QString SocketPath(const QString& name) {
    if (!IsValidPipeName(name)) raise(QStringLiteral("Invalid pipe name \"%1\"").arg(name), EINVAL);
    return SocketFolder() + u'/' + name;
}

// Bytes without a line end stay in pending_ for the next call, so a line or even its CR LF may
// arrive split. After "ab\r\ncd" the sink gets "ab" and "cd" waits; a following "e\r\n" then
// yields "cde".
void LineReader::Feed(const char* data, std::size_t size, const Sink& sink) {
    pending_.append(data, qsizetype(size));
    qsizetype start = 0;
    while (true) {
        const qsizetype end = pending_.indexOf("\r\n", start);
        // A line end farther away than kMaxPiece doesn't count yet. The branch below first cuts
        // off full pieces: 70000 bytes with no CR LF give one piece of 65536 and leave 4464
        // pending.
        if (end >= 0 && end - start <= kMaxPiece) {
            sink(pending_.mid(start, end - start), true);
            start = end + 2;
        } else if (pending_.size() - start > kMaxPiece) {
            // No line end within reach: a full piece (a CR at the very end waits for its LF).
            sink(pending_.mid(start, kMaxPiece), false);
            start += kMaxPiece;
        } else {
            break;
        }
    }
    // Consumed bytes are removed once, after the loop, so the buffer isn't shifted for each line.
    pending_.remove(0, start);
}

void LineReader::Flush(const Sink& sink) {
    if (!pending_.isEmpty()) sink(pending_, false);
    pending_.clear();
}

// Blocks the calling thread until the last byte is handed to the system. When it raises, part of
// the data may already have gone out, and the caller isn't told how much.
void SendAll(int fd, const char* data, std::size_t size) {
    std::size_t sent = 0;
    while (sent < size) {
        // MSG_NOSIGNAL turns a vanished peer into an EPIPE error instead of a signal that would
        // end the process. MSG_DONTWAIT keeps the waiting in the poll below, whatever mode the
        // socket is in.
        const ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += std::size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            // The time starts anew with each wait, so a slow peer that keeps reading isn't cut off
            // however long the whole transfer takes.
            const int r = ::poll(&p, 1, kSendStallMs);
            if (r == 0) raise(QStringLiteral("The peer reads nothing"), ETIMEDOUT);
            if (r < 0 && errno != EINTR) raise(QStringLiteral("Cannot send"), errno);
            continue;
        }
        // A result of zero sets no errno, hence the fixed EPIPE.
        raise(QStringLiteral("Cannot send"), n < 0 ? errno : EPIPE);
    }
}

void SendDevice(int fd, QIODevice& device) {
    if (!device.isOpen() && !device.open(QIODevice::ReadOnly))
        raise(QStringLiteral("Stream cannot be read"), EIO);
    // A sequential device cannot seek and is sent from where it stands.
    if (!device.isSequential()) device.seek(0);
    // One buffer serves all rounds: 600000 bytes go out as 262144, 262144 and 75712.
    QByteArray chunk(256 * 1024, Qt::Uninitialized);
    while (true) {
        const qint64 n = device.read(chunk.data(), chunk.size());
        if (n < 0) raise(QStringLiteral("Stream cannot be read"), EIO);
        if (n == 0) break;
        SendAll(fd, chunk.constData(), std::size_t(n));
    }
}

void SendFile(int fd, const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        raise(QStringLiteral("File \"%1\" cannot be read").arg(fileName), EIO);
    SendDevice(fd, file);
}

// ---------------------------------------------------------------------------------------------

PipeServer::PipeServer(Handlers handlers) : handlers_(std::move(handlers)) {}

// Stop calls the handlers for connections still open, so whatever they capture must outlive the
// server.
PipeServer::~PipeServer() {
    Stop();
}

void PipeServer::Listen() {
    if (IsListening()) return;
    const QString path = SocketPath(name_);
    const sockaddr_un addr = addressOf(path);
    const int fd = newSocket();
    // A socket file left by a crashed instance of the same name is replaced; any other file is not.
    struct stat st {};
    if (::lstat(addr.sun_path, &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            ::close(fd);
            raise(QStringLiteral("\"%1\" exists and is no pipe").arg(path), EEXIST);
        }
        ::unlink(addr.sun_path);
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(fd, 16) != 0) {
        // Saved first, because close may overwrite errno.
        const int err = errno;
        ::close(fd);
        raise(QStringLiteral("Cannot listen on \"%1\"").arg(path), err);
    }
    // The loop in accept() ends only when accept4 fails, so a blocking socket would hang Poll
    // there once the queue is empty.
    setNonBlocking(fd);
    listenFd_ = fd;
    // Kept apart from name_: a later SetName must not change which file Stop removes.
    path_ = path;
}

void PipeServer::Stop() {
    if (!IsListening()) return;
    ::close(listenFd_);
    // Cleared before the connections are dropped, so a handler that calls Stop again returns at
    // once. The loop below takes the first entry anew each round because drop erases it.
    listenFd_ = -1;
    ::unlink(path_.toLocal8Bit().constData());
    path_.clear();
    while (!connections_.empty()) drop(connections_.begin()->first, true);
}

void PipeServer::accept() {
    while (true) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // The kernel supplies these credentials, so they don't depend on anything the peer sends.
        ucred cred{};
        socklen_t len = sizeof cred;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 ||
            cred.uid != ::geteuid()) {
            // Only processes of the same user may talk to this instance.
            ::close(fd);
            // Id 0 stands for no connection: real ids start at 1.
            if (handlers_.error)
                handlers_.error(0, EACCES, QStringLiteral("Connection of another user refused"));
            continue;
        }
        setNonBlocking(fd);
        // Ids count upwards instead of reusing descriptors, which the system hands out again after
        // a close; an old id thus doesn't reach a newer client.
        const int id = nextId_++;
        connections_[id].fd = fd;
        // Called after the entry exists, so the handler can already send to this id.
        if (handlers_.connected) handlers_.connected(id);
    }
}

bool PipeServer::readFrom(int id, Connection& c) {
    char buf[65536];
    while (true) {
        const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
        if (n > 0) {
            c.reader.Feed(buf, std::size_t(n), [&](const QByteArray& piece, bool eol) {
                if (handlers_.dataIn) handlers_.dataIn(id, piece, eol);
            });
            // A handler may have closed this connection.
            if (!connections_.count(id)) return true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        // Zero bytes mean the peer closed; other errors end the connection the same way, and Poll
        // then drops it.
        return false;
    }
}

void PipeServer::drop(int id, bool tellHandlers) {
    auto it = connections_.find(id);
    if (it == connections_.end()) return;
    // An unfinished last line is delivered before the connection goes.
    it->second.reader.Flush([&](const QByteArray& piece, bool eol) {
        if (tellHandlers && handlers_.dataIn) handlers_.dataIn(id, piece, eol);
    });
    ::close(it->second.fd);
    connections_.erase(id);
    // Told last: ConnectionCount no longer includes the connection, and sending to it raises.
    if (tellHandlers && handlers_.disconnected) handlers_.disconnected(id);
}

void PipeServer::Poll(int timeoutMs) {
    if (!IsListening()) return;
    // A snapshot with matching indexes in both lists, since handlers may change connections_
    // during the loops below. Clients accepted in this call are first read in the next one.
    std::vector<pollfd> fds;
    std::vector<int> ids;
    fds.push_back({listenFd_, POLLIN, 0});
    ids.push_back(0);
    for (auto& [id, c] : connections_) {
        fds.push_back({c.fd, POLLIN, 0});
        ids.push_back(id);
    }
    const int r = ::poll(fds.data(), nfds_t(fds.size()), timeoutMs);
    if (r <= 0) return;
    if (fds[0].revents & POLLIN) accept();
    for (std::size_t i = 1; i < fds.size(); ++i) {
        // Any event counts, not just POLLIN: on a hang-up readFrom still fetches the remaining
        // bytes before it meets the end.
        if (!fds[i].revents || !IsListening()) continue;
        auto it = connections_.find(ids[i]);
        if (it == connections_.end()) continue;
        if (!readFrom(ids[i], it->second)) drop(ids[i], true);
    }
}

int PipeServer::fdOf(int id) const {
    auto it = connections_.find(id);
    if (it == connections_.end()) raise(QStringLiteral("Unknown connection %1").arg(id), ENOTCONN);
    return it->second.fd;
}

void PipeServer::Send(int id, const char* data, std::size_t size) {
    SendAll(fdOf(id), data, size);
}

void PipeServer::Disconnect(int id) {
    if (!connections_.count(id)) raise(QStringLiteral("Unknown connection %1").arg(id), ENOTCONN);
    drop(id, true);
}

// ---------------------------------------------------------------------------------------------

void PipeClient::Connect(const QString& name) {
    // An earlier connection is closed without a disconnected call, and stays closed if connecting
    // fails.
    Close();
    const QString path = SocketPath(name);
    const sockaddr_un addr = addressOf(path);
    const int fd = newSocket();
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        const int err = errno;
        ::close(fd);
        raise(QStringLiteral("Cannot connect to \"%1\"").arg(name), err);
    }
    setNonBlocking(fd);
    fd_ = fd;
    // A fresh reader, or the unfinished line of the last connection would run into the first line
    // of this one.
    reader_ = LineReader();
}

void PipeClient::ReadAvailable() {
    if (fd_ < 0) return;
    char buf[65536];
    const auto sink = [&](const QByteArray& piece, bool eol) {
        if (handlers_.dataIn) handlers_.dataIn(piece, eol);
    };
    // Tested again each round because a dataIn handler may call Close.
    while (fd_ >= 0) {
        const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n > 0) {
            reader_.Feed(buf, std::size_t(n), sink);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        reader_.Flush(sink);
        Close();
        // Called when already closed, so the handler may connect again.
        if (handlers_.disconnected) handlers_.disconnected();
        return;
    }
}

// True also after a timeout or when the peer has just hung up; IsConnected tells the latter.
bool PipeClient::WaitForData(int timeoutMs) {
    if (fd_ < 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) > 0) ReadAvailable();
    return true;
}

int PipeClient::connectedFd() const {
    if (fd_ < 0) raise(QStringLiteral("Not connected"), ENOTCONN);
    return fd_;
}

void PipeClient::Send(const char* data, std::size_t size) {
    SendAll(connectedFd(), data, size);
}

void PipeClient::Close() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
}

}  // namespace fxn::ipc
