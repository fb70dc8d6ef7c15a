// In-memory sessions.
#include "platform/remoting/Sessions.h"

#include "platform/remoting/Errors.h"

namespace fxn::remoting {

QString SessionIdText(const QUuid& id) { return id.toString(QUuid::WithBraces).toUpper(); }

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

void SessionManager::erase(std::map<QUuid, std::unique_ptr<Session>>::iterator it) {
    // Taken out of the map first so a handler that looks the session up no longer finds it.
    std::unique_ptr<Session> session = std::move(it->second);
    sessions_.erase(it);
    OnSessionDeleted.Invoke(*session);
}

void SessionManager::expire(const QDateTime& now) {
    for (auto it = sessions_.begin(); it != sessions_.end();) {
        auto next = std::next(it);
        if (it->second->lastAccess().secsTo(now) > lifetime_) {
            QUuid key = it->first;
            erase(it);
            next = sessions_.upper_bound(key);
        }
        it = next;
    }
}

Session& SessionManager::Create(const QUuid& id) {
    std::lock_guard lock(mutex_);
    QDateTime now = clock_();
    expire(now);
    auto it = sessions_.find(id);
    if (it != sessions_.end()) {
        it->second->touch(now);
        return *it->second;
    }
    if (maxSessions_ > 0 && static_cast<int>(sessions_.size()) >= maxSessions_) {
        OnMaxSessionsReached.Invoke();
        throw EROException(QStringLiteral("Maximum number of sessions reached"));
    }
    auto session = std::make_unique<Session>(id);
    session->touch(now);
    Session& ref = *session;
    sessions_.emplace(id, std::move(session));
    OnSessionCreated.Invoke(ref);
    return ref;
}

Session* SessionManager::Find(const QUuid& id) {
    std::lock_guard lock(mutex_);
    QDateTime now = clock_();
    expire(now);
    auto it = sessions_.find(id);
    if (it == sessions_.end()) return nullptr;
    it->second->touch(now);
    return it->second.get();
}

void SessionManager::Delete(const QUuid& id) {
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(id);
    if (it != sessions_.end()) erase(it);
}

void SessionManager::DeleteAll() {
    std::lock_guard lock(mutex_);
    while (!sessions_.empty()) erase(sessions_.begin());
}

std::size_t SessionManager::Count() {
    std::lock_guard lock(mutex_);
    return sessions_.size();
}

}  // namespace fxn::remoting
