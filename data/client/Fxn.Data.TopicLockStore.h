// The open project as the topic editor's lock panel needs it: the narrow store, and the store
// over a data connection.
#pragma once

#include <QString>

namespace fxn {

class TmodDataConnection;

// What the lock panel needs of the project.
class IFxnTopicLockStore {
public:
    virtual ~IFxnTopicLockStore() = default;
    // Locks the topic for this session (forcing takes another session's lock); false when the
    // server refused.
    virtual bool LockTopic(const QString& aTopicId, bool doForce) = 0;
    // The user holding the topic's lock (empty: none).
    virtual QString LockHolder(const QString& aTopicId) = 0;
};

// The store over a data connection.
class TFxnTopicLockStore : public IFxnTopicLockStore {
public:
    explicit TFxnTopicLockStore(TmodDataConnection& aConnection) : FConnection(aConnection) {}
    bool LockTopic(const QString& aTopicId, bool doForce) override;
    QString LockHolder(const QString& aTopicId) override;

private:
    TmodDataConnection& FConnection;
};

}  // namespace fxn
