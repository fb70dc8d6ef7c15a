// Connection definitions and the connection pool.
#include "server/DAConnectionManager.h"

namespace fxn::svr {

// Keeps named connection definitions and lends out physical connections by name, one holder at a
// time for each name. An Entry pairs an open connection with the name it was made for, its busy
// flag and the time of its last hand-out or return. AcquireConnection finds or opens an entry and
// answers a handle whose deleter calls release, which puts the entry back or closes it. Both lists
// are guarded by mutex_, which is recursive because locked methods call each other, as Add does
// with SetDefault.
struct TDAConnectionManager::Entry {
    QString name;
    std::unique_ptr<TDAEUniDACConnection> connection;
    bool inUse = false;
    QDateTime lastUsed;
};

TDAConnectionManager::TDAConnectionManager() = default;

TDAConnectionManager::~TDAConnectionManager() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

int TDAConnectionManager::Count() const {
    std::lock_guard lock(mutex_);
    return int(definitions_.size());
}

TDAConnectionDefinition TDAConnectionManager::Definition(int aIndex) const {
    std::lock_guard lock(mutex_);
    return definitions_.at(aIndex);
}

int TDAConnectionManager::IndexOf(const QString& aName) const {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < definitions_.size(); ++i)
        if (definitions_[i].Name == aName) return int(i);
    return -1;
}

// A definition marked Default takes the flag from the earlier ones through SetDefault, which locks
// again while the lock is already held. A duplicate name is accepted, but IndexOf finds the first
// one.
int TDAConnectionManager::Add(const TDAConnectionDefinition& aDefinition) {
    std::lock_guard lock(mutex_);
    definitions_.push_back(aDefinition);
    if (aDefinition.Default) SetDefault(int(definitions_.size()) - 1);
    return int(definitions_.size()) - 1;
}

void TDAConnectionManager::SetDefault(int aIndex) {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < definitions_.size(); ++i)
        definitions_[i].Default = int(i) == aIndex;
}

int TDAConnectionManager::DefaultIndex() const {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < definitions_.size(); ++i)
        if (definitions_[i].Default) return int(i);
    return -1;
}

void TDAConnectionManager::Clear() {
    std::lock_guard lock(mutex_);
    definitions_.clear();
    // An entry in use must stay: its handle's deleter still points to it, and release looks it up
    // here.
    std::erase_if(entries_, [](const std::unique_ptr<Entry>& e) { return !e->inUse; });
}

int TDAConnectionManager::PooledCount() const {
    std::lock_guard lock(mutex_);
    return int(entries_.size());
}

void TDAConnectionManager::DropIdleConnections() {
    std::lock_guard lock(mutex_);
    dropIdleLocked();
}

void TDAConnectionManager::dropIdleLocked() {
    const QDateTime now = Now();
    std::erase_if(entries_, [&](const std::unique_ptr<Entry>& e) {
        return !e->inUse && e->lastUsed.secsTo(now) > PoolTimeoutSeconds;
    });
}

TDAConnectionHandle TDAConnectionManager::AcquireConnection(const QString& aName) {
    std::lock_guard lock(mutex_);
    dropIdleLocked();
    int index = aName.isEmpty() ? DefaultIndex() : IndexOf(aName);
    if (index < 0)
        throw EDAConnectionManagerException(
            QStringLiteral("Connection \"%1\" is not defined").arg(aName));
    const TDAConnectionDefinition def = definitions_[index];

    Entry* entry = nullptr;
    for (auto& e : entries_) {
        if (e->name != def.Name) continue;
        if (e->inUse)
            throw EDAConnectionManagerException(
                QStringLiteral("The connection \"%1\" is already in use").arg(def.Name));
        entry = e.get();
        break;
    }
    if (!entry) {
        if (int(entries_.size()) >= MaxPoolSize)
            throw EDAConnectionManagerException(
                QStringLiteral("The connection pool is exhausted (%1 connections)")
                    .arg(MaxPoolSize));
        // The entry joins the pool after Open has succeeded, so a failed attempt, an error from
        // AfterOpen included, leaves the pool as it was.
        auto fresh = std::make_unique<Entry>();
        fresh->name = def.Name;
        try {
            fresh->connection = TDAEUniDACDriver::Instance().NewConnection(def.ConnectionString);
            fresh->connection->AfterOpen = OnConnectionCreated;
            fresh->connection->Open();
        } catch (...) {
            if (OnConnectionFailure) OnConnectionFailure(def.Name);
            throw;
        }
        entries_.push_back(std::move(fresh));
        // The pool holds pointers to entries, so this address stays good when the vector grows or
        // other entries are erased.
        entry = entries_.back().get();
    }
    entry->inUse = true;
    entry->lastUsed = Now();
    // The deleter does not delete the connection, which the entry still owns; it gives the entry
    // back to release.
    return TDAConnectionHandle(entry->connection.get(),
                               [this, entry](IDAConnection*) { release(entry); });
}

void TDAConnectionManager::release(Entry* aEntry) {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [&](const std::unique_ptr<Entry>& e) { return e.get() == aEntry; });
    if (it == entries_.end()) return;
    Entry& e = **it;
    bool keep = PoolingEnabled && e.connection->GetConnected();
    if (keep && e.connection->GetInTransaction()) {
        // A transaction left open is rolled back; a connection that cannot do so is dropped.
        try {
            e.connection->RollbackTransaction();
        } catch (...) {
            keep = false;
        }
    }
    if (!keep) {
        // Erasing destroys the entry and its connection with it, so e must not be touched after
        // this.
        entries_.erase(it);
        return;
    }
    e.inUse = false;
    e.lastUsed = Now();
}

}  // namespace fxn::svr
