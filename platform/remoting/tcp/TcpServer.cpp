// The server end of the TCP channel.
#include "platform/remoting/tcp/TcpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/container/Exception.h"

namespace fxn::remoting {

namespace {
QString osText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The numeric form keeps this from asking a name server, which could hold up the serving thread.
// The result is the key by which makeRoomForGuest counts guests per peer, so it leaves the port
// out: two connections from one machine must give the same text.
QString hostText(const sockaddr_storage& a) {
    char host[NI_MAXHOST] = {0};
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&a), sizeof a, host, sizeof host, nullptr,
                      0, NI_NUMERICHOST) != 0)
        return QStringLiteral("?");
    return QLatin1String(host);
}

QString peerText(const sockaddr_storage& a) {
    char host[NI_MAXHOST] = {0};
    char serv[NI_MAXSERV] = {0};
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&a), sizeof a, host, sizeof host, serv,
                      sizeof serv, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return QStringLiteral("?");
    return a.ss_family == AF_INET6
               ? QStringLiteral("[%1]:%2").arg(QLatin1String(host), QLatin1String(serv))
               : QStringLiteral("%1:%2").arg(QLatin1String(host), QLatin1String(serv));
}
}  // namespace

// State of one admitted connection, touched by the serving thread alone; workers know it just by
// its id. The map holds it through a unique_ptr, so a reference stays good while other entries
// come and go, but dies as soon as close() erases this one.
struct TcpServer::Connection {
    int fd = -1;
    RequestChannel channel;
    TcpFrameReader reader;
    // Encoded answer frames in sending order. The bytes before outOffset have been sent already;
    // the buffer is emptied once the offset reaches its end.
    QByteArray out;
    qsizetype outOffset = 0;
    Clock::time_point accepted;
    Clock::time_point lastActivity;
    // Has a meaning only while partial is set; expire measures the frame timeout from it.
    Clock::time_point frameStarted;
    Clock::time_point lastFrame;  // when its last complete frame came
    bool partial = false;
    bool guest = true;      // not logged in yet
    bool answered = false;  // a complete frame came
    bool waiting = false;   // its answer is deferred
    QString host;           // the peer's address without its port

    explicit Connection(std::uint32_t max) : reader(max) {}
    // Owning the descriptor here means that erasing the map entry is what closes the socket.
    ~Connection() {
        if (fd >= 0) ::close(fd);
    }
};

// Wraps the plain handler in one that leaves the deferred answer untouched, so its work stays
// empty and serveFrames sends the returned answer at once.
TcpServer::TcpServer(TcpServerOptions options, Handler handler)
    : TcpServer(std::move(options),
                [handler = std::move(handler)](const QByteArray& m, const RequestChannel& c,
                                               TcpDeferredAnswer&) { return handler(m, c); }) {}

TcpServer::TcpServer(TcpServerOptions options, DeferringHandler handler)
    : options_(std::move(options)), handler_(std::move(handler)) {
    // Two pipes wake the poll in Run: the first carries Stop, the second tells that a worker has
    // finished a job. Both are non-blocking, so the loops that drain them end when the pipe is
    // empty instead of hanging.
    int fds[2], done[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        throw fxn::Exception(
            QStringLiteral("The server could not be set up: %1").arg(osText(errno)));
    if (::pipe2(done, O_CLOEXEC | O_NONBLOCK) != 0) {
        // Saved first, since the close calls below may overwrite errno before the message is
        // built.
        const int error = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        throw fxn::Exception(
            QStringLiteral("The server could not be set up: %1").arg(osText(error)));
    }
    // The members are set once both pipes exist. The destructor does not run for a constructor
    // that throws, so the failure path above closes the first pair itself.
    wakeRead_ = fds[0];
    wakeWrite_ = fds[1];
    doneRead_ = done[0];
    doneWrite_ = done[1];
}

// The workers are joined before anything else goes, because they use the queue, the mutex and the
// done pipe. No OnClosed is called from here; Run reports the connections it closes when it ends.
TcpServer::~TcpServer() {
    stopWorkers();
    connections_.clear();
    for (Waiting& w : waiting_) ::close(w.fd);
    if (listenFd_ >= 0) ::close(listenFd_);
    ::close(wakeRead_);
    ::close(wakeWrite_);
    ::close(doneRead_);
    ::close(doneWrite_);
}

// Tries the resolved addresses in turn and keeps the first that can be bound and listened on. When
// all fail, the exception carries the error of the last attempt.
void TcpServer::Listen() {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | AI_PASSIVE;
    addrinfo* list = nullptr;
    QByteArray port = QByteArray::number(options_.port);
    int rc = ::getaddrinfo(options_.address.toUtf8().constData(), port.constData(), &hints, &list);
    if (rc != 0 || !list)
        throw fxn::Exception(QStringLiteral("The address %1 could not be resolved: %2")
                                 .arg(options_.address, QString::fromLocal8Bit(gai_strerror(rc))));
    // Frees the address list on the return as well as on the throw at the end.
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> guard(list, &::freeaddrinfo);
    int error = 0;
    for (addrinfo* a = list; a; a = a->ai_next) {
        int fd =
            ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) {
            error = errno;
            continue;
        }
        int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) {
            error = errno;
            ::close(fd);
            continue;
        }
        listenFd_ = fd;
        // Asks the system for the port really bound: with port 0 in the options it is chosen
        // during bind, and Port() must give that number. It comes in network byte order, hence
        // ntohs.
        sockaddr_storage bound{};
        socklen_t len = sizeof bound;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
        port_ = bound.ss_family == AF_INET6
                    ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                    : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
        return;
    }
    throw fxn::Exception(QStringLiteral("The server could not listen on %1:%2: %3")
                             .arg(options_.address)
                             .arg(options_.port)
                             .arg(osText(error)));
}

// One byte in the wake pipe makes the poll in Run return. It stays there until read, so a Stop
// that comes before Run ends that Run on its first pass. A failed write on a full pipe does no
// harm, as a wake-up is then already pending.
void TcpServer::Stop() {
    char b = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeWrite_, &b, 1);
}

// Takes connections until accept4 has no more to give; the listening socket is non-blocking, so
// the loop ends with an error rather than a wait. Whatever is still pending makes the next poll
// report the socket again.
void TcpServer::accept() {
    for (;;) {
        sockaddr_storage peer{};
        socklen_t len = sizeof peer;
        int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&peer), &len,
                           SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return;  // EAGAIN, or a connection that went away before it was taken
        const QString host = hostText(peer);
        const Clock::time_point now = Clock::now();
        // Without a login check there are no guests and no queue: maxConnections bounds all
        // connections, and one too many is closed before it gets an id or a callback.
        if (!IsLoggedIn) {
            if (static_cast<int>(connections_.size()) >= options_.maxConnections) {
                ::close(fd);
                continue;
            }
        } else if (!makeRoomForGuest(host, now)) {
            // Over a cap with no quiet guest to close: the connection waits, unread.
            if (static_cast<int>(waiting_.size()) >= std::max(1, options_.maxWaitingConnections)) {
                // The queue is full, so its front, the longest waiting, gives up its place to the
                // newcomer. It is moved out before the callback, so the queue is already
                // consistent when OnClosed runs.
                Waiting oldest = std::move(waiting_.front());
                waiting_.pop_front();
                ::close(oldest.fd);
                if (OnClosed)
                    OnClosed(oldest.channel,
                             QStringLiteral("too many connections waiting for room"));
            }
            Waiting w;
            w.fd = fd;
            w.peer = peer;
            w.host = host;
            w.since = now;
            w.channel.kind = ChannelKind::Tcp;
            // The id is given out now and handed to admit later, so the log shows one number for
            // the connection from its wait to its end.
            w.channel.connection = nextId_++;
            w.channel.peer = peerText(peer);
            waiting_.push_back(std::move(w));
            continue;
        }
        admit(fd, peer, host, now, 0);
    }
}

// Turns an accepted socket into a served connection; the Connection owns the descriptor from here
// on. The time limits count from `now`, the moment of admission, so a connection that waited in
// the queue gets its full handshake time afresh.
void TcpServer::admit(int fd, const sockaddr_storage& peer, const QString& host,
                      Clock::time_point now, std::uint64_t id) {
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Without a login check every connection is served as one that logged in.
    const bool guest = static_cast<bool>(IsLoggedIn);
    // A guest's frame limit is the smaller of the two maxima, so a server set to messages below 1
    // MiB does not allow guests more than members. sendAnswer raises the limit at login.
    auto c = std::make_unique<Connection>(
        guest ? std::min(options_.maxGuestMessageBytes, options_.maxMessageBytes)
              : options_.maxMessageBytes);
    c->guest = guest;
    c->fd = fd;
    c->host = host;
    c->channel.kind = ChannelKind::Tcp;
    c->channel.connection = id ? id : nextId_++;
    c->channel.peer = peerText(peer);
    // Setting lastFrame here starts the grace time at admission, so a guest that has sent nothing
    // is not closed as quiet the moment it arrives.
    c->accepted = c->lastActivity = c->lastFrame = now;
    // Copied because the move into the map leaves c empty, and the callback is to run after the
    // connection is registered.
    RequestChannel channel = c->channel;
    connections_[channel.connection] = std::move(c);
    if (OnConnected) OnConnected(channel);
}

// Goes through the whole queue instead of stopping at the first that does not fit: one entry may
// be held back by its own peer's cap while a later one from another address has room.
void TcpServer::admitWaiting(Clock::time_point now) {
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        if (now - it->since > std::chrono::seconds(options_.handshakeTimeoutSeconds)) {
            ::close(it->fd);
            RequestChannel channel = it->channel;
            it = waiting_.erase(it);
            if (OnClosed)
                OnClosed(channel, QStringLiteral("no room for the connection within the "
                                                 "handshake time"));
            continue;
        }
        if (!makeRoomForGuest(it->host, now)) {
            ++it;
            continue;
        }
        // Leaves the queue before admit calls OnConnected, so the descriptor has one owner at a
        // time.
        Waiting w = std::move(*it);
        it = waiting_.erase(it);
        admit(w.fd, w.peer, w.host, now, w.channel.connection);
    }
}

// A guest without a single request counts from the start; one that has sent a request counts again
// once the grace time has passed since the last. With 2 seconds of grace, a request at second 5
// keeps the guest uncounted until second 7. Members and connections with a deferred answer do not
// count.
bool TcpServer::counted(const Connection& c, Clock::time_point now) const {
    if (!c.guest || c.waiting) return false;
    return !c.answered || now - c.lastFrame >= std::chrono::seconds(options_.guestGraceSeconds);
}

// Narrower than counted for a guest that has sent nothing: it counts at once, but may be closed to
// make room only after the grace time.
bool TcpServer::quiet(const Connection& c, Clock::time_point now) const {
    return counted(c, now) && now - c.lastFrame >= std::chrono::seconds(options_.guestGraceSeconds);
}

// Closes at most one guest per round and then counts again from nothing, so the tallies never
// describe a connection that is gone. The loop ends because a round either returns or removes a
// connection. With a cap of 64 and 64 counted guests, one is closed and the newcomer becomes the
// 64th.
bool TcpServer::makeRoomForGuest(const QString& host, Clock::time_point now) {
    for (;;) {
        int all = 0;
        std::map<QString, int> ofHost;
        std::map<QString, std::uint64_t> oldestQuiet;  // ids grow with the time of acceptance
        for (const auto& [id, c] : connections_) {
            if (!counted(*c, now)) continue;
            ++all;
            ++ofHost[c->host];
            // The map runs in rising id order and try_emplace keeps the first entry, which makes
            // it the oldest quiet guest of that host.
            if (quiet(*c, now)) oldestQuiet.try_emplace(c->host, id);
        }
        if (ofHost[host] >= std::max(1, options_.maxGuestConnectionsPerPeer)) {
            auto q = oldestQuiet.find(host);
            if (q == oldestQuiet.end()) return false;
            close(q->second,
                  QStringLiteral("too many connections from %1 without a login").arg(host));
            continue;
        }
        if (all >= std::max(1, options_.maxGuestConnections)) {
            // The peer holding most guests makes the room.
            const QString* most = nullptr;
            // Looks just at hosts that have a quiet guest, since the others offer nothing to
            // close. If one host has 60 counted guests and another 40, the first gives one up; on
            // a tie the host that sorts first does.
            for (const auto& [h, id] : oldestQuiet)
                if (!most || ofHost[h] > ofHost[*most]) most = &h;
            if (!most) return false;
            close(oldestQuiet[*most], QStringLiteral("too many connections without a login"));
            continue;
        }
        return true;
    }
}

// With a cap of 160 MiB and connections holding 100, 50 and 20 MiB from oldest to newest, the 20
// goes and the remaining 150 fits. The connection closed may be the one being read, so readFrom
// looks its own up again afterwards.
void TcpServer::capUnfinished() {
    for (;;) {
        std::uint64_t held = 0, newest = 0;
        for (const auto& [id, c] : connections_) {
            const auto n = static_cast<std::uint64_t>(c->reader.Buffered());
            held += n;
            // Ids rise through the map, so the last one kept is the newest holder. Ids start at 1,
            // which lets 0 mean that nobody holds bytes.
            if (n > 0) newest = id;
        }
        if (held <= options_.maxUnfinishedBytes || !newest) return;
        close(newest, QStringLiteral("the unfinished requests of all connections hold too much "
                                     "memory"));
    }
}

// Works by id so that a second close of the same connection finds nothing and is not reported
// twice. A reference to the Connection held by the caller is dead afterwards, which is why the
// functions that may close return or look it up again.
void TcpServer::close(std::uint64_t id, const QString& reason) {
    auto it = connections_.find(id);
    if (it == connections_.end()) return;
    // Channel and flag are copied out first: the erase destroys the Connection and closes its
    // socket, and OnClosed should see the map without it.
    RequestChannel channel = it->second->channel;
    const bool waiting = it->second->waiting;
    connections_.erase(it);
    // What the deferred answer's finish does to the channel comes before its end.
    if (waiting)
        closing_[id] = {channel, reason};
    else if (OnClosed)
        OnClosed(channel, reason);
}

// Reads until the socket has no more, serving complete frames after each piece. It stops as soon
// as an answer is deferred; further bytes then stay in the system's buffer. The answers are
// written once, after the loop.
void TcpServer::readFrom(Connection& c) {
    char buffer[65536];
    // Kept apart from c, which may be destroyed below while the id is still needed for the lookup.
    const std::uint64_t id = c.channel.connection;
    while (!c.waiting) {
        ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
        if (n == 0) return close(id, QStringLiteral("closed by the client"));
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) break;
            return close(id, osText(errno));
        }
        c.lastActivity = Clock::now();
        try {
            c.reader.Feed(buffer, n);
        } catch (const ETcpFrameError& e) {
            return close(id, e.Message());
        }
        // False means c no longer exists, so nothing of it may be touched here.
        if (!serveFrames(c)) return;
        // Bounds the answers built up for one client. With a maximum message of 1 MiB the
        // connection is closed once more than 2 MiB and 1024 bytes are unsent.
        if (static_cast<quint64>(c.out.size() - c.outOffset) >
            2ull * options_.maxMessageBytes + 1024)
            return close(id, QStringLiteral("the client does not read its answers"));
    }
    // The clock starts when the flag goes from clear to set, so a peer that trickles in a byte at
    // a time does not push the frame timeout back.
    if (c.reader.Partial() && !c.partial) c.frameStarted = Clock::now();
    c.partial = c.reader.Partial();
    if (c.partial) capUnfinished();
    if (connections_.find(id) == connections_.end()) return;
    if (!c.out.isEmpty()) writeTo(c);
}

// Called from readFrom for fresh bytes and from finishDeferred for frames left in the reader while
// an answer was being worked out.
bool TcpServer::serveFrames(Connection& c) {
    const std::uint64_t id = c.channel.connection;
    try {
        QByteArray request;
        while (!c.waiting && c.reader.Next(request)) {
            c.answered = true;
            c.lastFrame = Clock::now();
            TcpDeferredAnswer later;
            QByteArray answer = handler_(request, c.channel, later);
            if (later.work) {
                // Ends this loop and the one in readFrom, takes POLLIN off the socket in Run and
                // exempts the connection from expire, until finishDeferred clears it.
                c.waiting = true;
                submit(id, std::move(later));
            } else if (!sendAnswer(c, answer)) {
                return false;
            }
        }
    } catch (const ETcpFrameError& e) {
        close(id, e.Message());
        return false;
    }
    return true;
}

// IsLoggedIn is asked after the handler has run, so the request that logs a guest in already
// counts. The connection is still a guest during the count: with a maximum of 64 and 64 members
// present it is closed, and its queued answer goes with it.
bool TcpServer::sendAnswer(Connection& c, const QByteArray& answer) {
    c.out.append(EncodeTcpFrame(answer, options_.compressFrom));
    if (c.guest && IsLoggedIn && IsLoggedIn(c.channel)) {
        int members = 0;
        for (const auto& [other, o] : connections_) members += o->guest ? 0 : 1;
        if (members >= options_.maxConnections) {
            close(c.channel.connection, QStringLiteral("too many connections"));
            return false;
        }
        c.guest = false;
        // Takes effect for the frames behind the login too, even those from the same read.
        c.reader.SetMaxMessageBytes(options_.maxMessageBytes);
    }
    return true;
}

// Hands the work to a worker. The job carries the id and not a reference, because the connection
// may be closed before the work is done.
void TcpServer::submit(std::uint64_t id, TcpDeferredAnswer later) {
    auto job = std::make_unique<Job>();
    job->connection = id;
    job->answer = std::move(later);
    {
        std::lock_guard lock(jobsMutex_);
        queued_.push_back(std::move(job));
    }
    jobsReady_.notify_one();
}

// Body of a worker thread. It holds the mutex except while the work runs, so other workers and
// submit are not held up by a slow job.
void TcpServer::workLoop() {
    std::unique_lock lock(jobsMutex_);
    for (;;) {
        jobsReady_.wait(lock, [this] { return stopping_ || !queued_.empty(); });
        // Checked before the queue, so no further job is begun once the server is stopping.
        if (stopping_) return;
        std::unique_ptr<Job> job = std::move(queued_.front());
        queued_.pop_front();
        lock.unlock();
        job->answer.work();
        lock.lock();
        // The job is listed before the byte is written, so the serving thread finds it when it
        // wakes. If the pipe is full the lost byte does not matter: the pipe is readable anyway,
        // and one wake-up collects all finished jobs.
        done_.push_back(std::move(job));
        char b = 1;
        [[maybe_unused]] ssize_t n = ::write(doneWrite_, &b, 1);
    }
}

void TcpServer::finishDeferred() {
    char drain[64];
    // Drained before the list is taken. The other way round, a job finished in between could lose
    // its byte and lie there until another one ends.
    while (::read(doneRead_, drain, sizeof drain) > 0) {
    }
    std::vector<std::unique_ptr<Job>> done;
    {
        std::lock_guard lock(jobsMutex_);
        done.swap(done_);
    }
    for (std::unique_ptr<Job>& job : done) {
        const std::uint64_t id = job->connection;
        // Runs even when the connection has been closed meanwhile, since finish may act on the
        // channel; the closing is reported after it.
        const QByteArray answer = job->answer.finish();
        if (auto closed = closing_.find(id); closed != closing_.end()) {
            auto [channel, reason] = std::move(closed->second);
            closing_.erase(closed);
            if (OnClosed) OnClosed(channel, reason);
            continue;
        }
        auto it = connections_.find(id);
        if (it == connections_.end()) continue;
        Connection& c = *it->second;
        // Cleared before serveFrames, which would otherwise skip the frames still held.
        c.waiting = false;
        c.lastActivity = Clock::now();
        // The requests that came behind it in the same read are answered now.
        if (!sendAnswer(c, answer) || !serveFrames(c)) continue;
        if (!c.out.isEmpty()) writeTo(c);
    }
}

// Waits for work in progress, but drops jobs not yet begun and the results not yet collected. The
// last list needs no lock, as no worker is left after the joins.
void TcpServer::stopWorkers() {
    {
        std::lock_guard lock(jobsMutex_);
        stopping_ = true;
        queued_.clear();
    }
    jobsReady_.notify_all();
    for (std::thread& t : workers_) t.join();
    workers_.clear();
    done_.clear();
}

// Sends what the socket takes and remembers the rest through outOffset; Run then asks for POLLOUT
// to go on. MSG_NOSIGNAL turns a write to a closed peer into an error here instead of a SIGPIPE
// that could end the process.
void TcpServer::writeTo(Connection& c) {
    while (c.outOffset < c.out.size()) {
        ssize_t n = ::send(c.fd, c.out.constData() + c.outOffset,
                           static_cast<size_t>(c.out.size() - c.outOffset), MSG_NOSIGNAL);
        if (n > 0) {
            c.outOffset += n;
            c.lastActivity = Clock::now();
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        return close(c.channel.connection, osText(errno));
    }
    c.out.clear();
    c.outOffset = 0;
}

void TcpServer::expire(Clock::time_point now) {
    // Collected first and closed after the loop, because close erases from the map being walked.
    std::vector<std::pair<std::uint64_t, QString>> late;
    for (auto& [id, c] : connections_) {
        if (c->waiting) continue;  // reads nothing until its answer is done
        // The first limit that applies gives the reason. With the defaults, a guest without a
        // request goes after 10 seconds, one that has sent requests but not logged in after 300,
        // and a silent member after 900.
        if (c->guest && !c->answered &&
            now - c->accepted > std::chrono::seconds(options_.handshakeTimeoutSeconds))
            late.emplace_back(id, QStringLiteral("no request within the handshake time"));
        else if (c->guest && now - c->accepted > std::chrono::seconds(options_.loginTimeoutSeconds))
            late.emplace_back(id, QStringLiteral("no login within the login time"));
        else if (c->partial &&
                 now - c->frameStarted > std::chrono::seconds(options_.frameTimeoutSeconds))
            late.emplace_back(id, QStringLiteral("a request was left unfinished"));
        else if (now - c->lastActivity > std::chrono::seconds(options_.idleTimeoutSeconds))
            late.emplace_back(id, QStringLiteral("idle for too long"));
    }
    for (auto& [id, reason] : late) close(id, reason);
}

// The serving loop: poll, take new connections, serve the ready ones, finish deferred answers,
// then apply the time limits and admit from the queue. Callbacks, the handler and finish run on
// this thread; just the deferred work runs elsewhere.
void TcpServer::Run() {
    if (listenFd_ < 0) Listen();
    // Set before the workers start, so it needs no lock; a value left by an earlier Run would make
    // them quit at once.
    stopping_ = false;
    for (int i = 0; i < std::max(1, options_.workerThreads); ++i)
        workers_.emplace_back([this] { workLoop(); });
    bool running = true;
    while (running) {
        std::vector<pollfd> fds;
        std::vector<std::uint64_t> ids;
        // The three fixed entries keep this order, as the code below addresses them by index.
        // Connection i of ids is at i + kFirst, so the first one is fds[3].
        fds.push_back({wakeRead_, POLLIN, 0});
        fds.push_back({listenFd_, POLLIN, 0});
        fds.push_back({doneRead_, POLLIN, 0});
        constexpr std::size_t kFirst = 3;
        for (auto& [id, c] : connections_) {
            // With no events asked for, poll still reports a hang-up or an error, so a client that
            // leaves during deferred work is noticed.
            short events = c->waiting ? 0 : POLLIN;
            // Asked for just while bytes are unsent; an idle socket is nearly always writable, and
            // poll would return at once without end.
            if (c->outOffset < c->out.size()) events |= POLLOUT;
            fds.push_back({c->fd, events, 0});
            ids.push_back(id);
        }
        // The one-second timeout lets expire and admitWaiting run even when no descriptor stirs.
        int rc = ::poll(fds.data(), fds.size(), 1000);
        if (rc < 0 && errno != EINTR) break;
        if (rc > 0) {
            if (fds[0].revents) {
                char drain[64];
                while (::read(wakeRead_, drain, sizeof drain) > 0) {
                }
                running = false;
                break;
            }
            if (fds[1].revents & POLLIN) accept();
            // Members first, then guests.
            for (int pass = 0; pass < 2; ++pass)
                for (std::size_t i = 0; i < ids.size(); ++i) {
                    short re = fds[i + kFirst].revents;
                    if (!re) continue;
                    // Looked up by id, since an earlier step of this pass may have closed the
                    // connection. A new connection that got the same descriptor number has another
                    // id and is not mistaken for it.
                    auto it = connections_.find(ids[i]);
                    if (it == connections_.end()) continue;
                    if (it->second->guest != (pass == 1)) continue;
                    if (re & POLLOUT) writeTo(*it->second);
                    // writeTo may have closed the connection on a send error.
                    it = connections_.find(ids[i]);
                    if (it == connections_.end()) continue;
                    if (it->second->waiting) {
                        if (re & (POLLHUP | POLLERR))
                            close(ids[i], QStringLiteral("closed by the client"));
                    } else if (re & (POLLIN | POLLHUP | POLLERR)) {
                        readFrom(*it->second);
                    }
                }
            if (fds[2].revents) finishDeferred();
        }
        // Comes before admitWaiting so that places freed by a time limit are filled in the same
        // pass.
        expire(Clock::now());
        if (!waiting_.empty()) admitWaiting(Clock::now());
    }
    // Work under way ends first; its answers are not sent any more.
    stopWorkers();
    // No finish will run any more, so the flag is cleared to make close report at once instead of
    // parking the entry in closing_.
    for (auto& [id, c] : connections_) c->waiting = false;
    while (!connections_.empty())
        close(connections_.begin()->first, QStringLiteral("the server stops"));
    for (Waiting& w : waiting_) {
        ::close(w.fd);
        if (OnClosed) OnClosed(w.channel, QStringLiteral("the server stops"));
    }
    waiting_.clear();
    // Connections closed earlier whose deferred answer never got finished are reported here with
    // their original reason.
    for (auto& [id, closed] : closing_)
        if (OnClosed) OnClosed(closed.first, closed.second);
    closing_.clear();
}

}  // namespace fxn::remoting
