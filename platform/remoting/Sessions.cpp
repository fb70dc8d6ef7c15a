// In-memory sessions.
#include "platform/remoting/Sessions.h"

#include "platform/remoting/Errors.h"

namespace fxn::remoting {

// Keeps sessions in a map by id, guarded by one mutex. There is no timer here: overdue sessions
// are dropped when Create or Find runs. Removed sessions move into a local list under the lock,
// and their deletion handlers run after it is released, while the list still owns them. The
// handlers for creation and for a full manager run with the lock held.
QString SessionIdText(const QUuid& id) {
    return id.toString(QUuid::WithBraces).toUpper();
}

// A maxSessions of 0 or less means no limit. The clock gives UTC, so a change of local time does
// not age sessions.
SessionManager::SessionManager(qint64 lifetimeSeconds, int maxSessions)
    : lifetime_(lifetimeSeconds),
      maxSessions_(maxSessions),
      clock_([] { return QDateTime::currentDateTimeUtc(); }) {}

SessionManager::~SessionManager() {
    try {
        DeleteAll();
    } catch (...) {
        // A handler failing while the server goes down must not end the process.
    }
}

// The caller holds mutex_ and passes `removed` to notify after releasing it. The comparison is
// strict: with a lifetime of 300, a session idle for 300 seconds stays and one idle for 301 goes.
void SessionManager::expire(const QDateTime& now, Removed& removed) {
    for (auto it = sessions_.begin(); it != sessions_.end();) {
        if (it->second->lastAccess().secsTo(now) > lifetime_) {
            // Moved out before the erase, which would otherwise destroy the session before its
            // handler sees it.
            removed.push_back(std::move(it->second));
            it = sessions_.erase(it);
        } else {
            ++it;
        }
    }
}

void SessionManager::notify(Removed& removed) {
    for (auto& session : removed) OnSessionDeleted.Invoke(*session);
}

// An id already present gets its existing session back with its access time renewed, even when the
// manager is full. Expiry comes first, so overdue sessions do not count towards the limit.
Session& SessionManager::Create(const QUuid& id) {
    Removed removed;
    Session* result = nullptr;
    {
        std::lock_guard lock(mutex_);
        QDateTime now = clock_();
        expire(now, removed);
        auto it = sessions_.find(id);
        if (it != sessions_.end()) {
            it->second->touch(now);
            result = it->second.get();
        } else if (maxSessions_ > 0 && static_cast<int>(sessions_.size()) >= maxSessions_) {
            OnMaxSessionsReached.Invoke();
        } else {
            auto session = std::make_unique<Session>(id);
            session->touch(now);
            // The pointer stays good after the move into the map, as only the ownership moves and
            // not the session itself.
            result = session.get();
            sessions_.emplace(id, std::move(session));
            OnSessionCreated.Invoke(*result);
        }
    }
    notify(removed);
    // Thrown only after notify, so that sessions expired by this call are still reported.
    if (!result) throw EROException(QStringLiteral("Maximum number of sessions reached"));
    return *result;
}

// A successful lookup renews the access time, so a session in use stays alive. The manager keeps
// ownership, and the pointer ends with the session's removal.
Session* SessionManager::Find(const QUuid& id) {
    Removed removed;
    Session* result = nullptr;
    {
        std::lock_guard lock(mutex_);
        QDateTime now = clock_();
        expire(now, removed);
        auto it = sessions_.find(id);
        if (it != sessions_.end()) {
            it->second->touch(now);
            result = it->second.get();
        }
    }
    notify(removed);
    return result;
}

void SessionManager::Delete(const QUuid& id) {
    Removed removed;
    {
        std::lock_guard lock(mutex_);
        auto it = sessions_.find(id);
        // An unknown id is no error, and no handler runs.
        if (it == sessions_.end()) return;
        removed.push_back(std::move(it->second));
        sessions_.erase(it);
    }
    notify(removed);
}

void SessionManager::DeleteAll() {
    Removed removed;
    {
        std::lock_guard lock(mutex_);
        for (auto& [id, session] : sessions_) removed.push_back(std::move(session));
        sessions_.clear();
    }
    notify(removed);
}

// Neither expires nor touches sessions, so an overdue one still counts until Create or Find drops
// it.
bool SessionManager::HasSessionOn(const RequestChannel& channel) {
    std::lock_guard lock(mutex_);
    for (const auto& [id, s] : sessions_)
        if (s->channel() == channel) return true;
    return false;
}

void SessionManager::DeleteOnChannel(const RequestChannel& channel) {
    Removed removed;
    {
        std::lock_guard lock(mutex_);
        for (auto it = sessions_.begin(); it != sessions_.end();) {
            // Channels compare by kind and connection number; the peer text plays no part.
            if (it->second->channel() == channel) {
                removed.push_back(std::move(it->second));
                it = sessions_.erase(it);
            } else {
                ++it;
            }
        }
    }
    notify(removed);
}

std::size_t SessionManager::Count() {
    std::lock_guard lock(mutex_);
    return sessions_.size();
}

// Returns a map of its own, filled under the lock, with one entry for each session held, overdue
// ones included.
std::map<QUuid, QVariant> SessionManager::Values(const QString& name) {
    std::lock_guard lock(mutex_);
    std::map<QUuid, QVariant> r;
    for (auto& [id, session] : sessions_) r[id] = session->value(name);
    return r;
}

}  // namespace fxn::remoting
