// In-memory sessions: one per client id, each with named values and a lifetime counted from its
// last use. Expired sessions are deleted when the manager is next used (no timers: the server
// library runs no event loop).
#pragma once

#include <functional>
#include <map>
#include <vector>
#include <memory>
#include <mutex>
#include <QDateTime>
#include <QMap>
#include <QUuid>
#include <QVariant>
#include "platform/container/Events.h"
#include "platform/remoting/RequestChannel.h"

namespace fxn::remoting {

// Text of a session (client) id: "{...}" in upper case.
QString SessionIdText(const QUuid& id);

class Session {
public:
    explicit Session(const QUuid& id) : id_(id) {}
    const QUuid& id() const { return id_; }
    // A named value; an invalid QVariant when unset.
    QVariant value(const QString& name) const { return values_.value(name); }
    void setValue(const QString& name, const QVariant& v) { values_[name] = v; }
    QDateTime lastAccess() const { return lastAccess_; }
    void touch(const QDateTime& now) { lastAccess_ = now; }
    // The channel the session was made on (in-process unless its login says otherwise).
    const RequestChannel& channel() const { return channel_; }
    void setChannel(const RequestChannel& c) { channel_ = c; }

private:
    QUuid id_;
    RequestChannel channel_;
    QMap<QString, QVariant> values_;
    QDateTime lastAccess_;
};

class SessionManager {
public:
    using Clock = std::function<QDateTime()>;

    // Lifetime in seconds since last use; 0 sessions means no maximum.
    explicit SessionManager(qint64 lifetimeSeconds = 31536000, int maxSessions = 0);
    ~SessionManager();

    // Creates the session of `id` (or answers the existing one). Raises
    // EROException("Maximum number of sessions reached") when the maximum is reached.
    Session& Create(const QUuid& id);
    // The live session of `id`, touched; nullptr when there is none or it has expired.
    Session* Find(const QUuid& id);
    void Delete(const QUuid& id);
    void DeleteAll();
    // Deletes every session made on `channel` (its TCP connection closed).
    void DeleteOnChannel(const RequestChannel& channel);
    // Whether a session was made on the channel (its client logged in there).
    bool HasSessionOn(const RequestChannel& channel);
    std::size_t Count();
    // The value `name` of every live session, by session id.
    std::map<QUuid, QVariant> Values(const QString& name);

    void SetClock(Clock clock) { clock_ = std::move(clock); }

    // Raised after a session is created, and when one is deleted (on logout, expiry or when the
    // manager is cleared) with the session already out of the manager. Deletion handlers run
    // outside the manager's lock, so they may call back into the manager.
    fxn::container::Event<Session&> OnSessionCreated;
    fxn::container::Event<Session&> OnSessionDeleted;
    fxn::container::Event<> OnMaxSessionsReached;

private:
    using Removed = std::vector<std::unique_ptr<Session>>;
    void expire(const QDateTime& now, Removed& removed);
    void notify(Removed& removed);

    qint64 lifetime_;
    int maxSessions_;
    Clock clock_;
    std::map<QUuid, std::unique_ptr<Session>> sessions_;
    std::recursive_mutex mutex_;
};

}  // namespace fxn::remoting
