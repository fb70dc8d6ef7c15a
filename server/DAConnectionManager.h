// The connection manager: named connection definitions (one per project file) and a pool of
// physical connections. A definition has at most one physical connection, which is handed to
// one user at a time; SQLite's exclusive locking mode would refuse a second one to the same file.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>
#include <QDateTime>
#include <QString>

#include "server/DAEUniDACDriver.h"

namespace fxn::svr {

FXN_DECLARE_EXCEPTION(EDAConnectionManagerException, Exception);

struct TDAConnectionDefinition {
    QString Name;  // the key; names compare exactly, letter case included
    QString ConnectionString;
    QString ConnectionType;
    bool Default = false;
};

// A connection taken from the pool; it goes back when the last copy of the handle is released.
using TDAConnectionHandle = std::shared_ptr<IDAConnection>;

class TDAConnectionManager {
public:
    TDAConnectionManager();
    // Closes every pooled connection. Handles still out must be released before.
    ~TDAConnectionManager();

    // Pool settings (the server's values are the defaults).
    bool PoolingEnabled = true;
    int MaxPoolSize = 999;
    qint64 PoolTimeoutSeconds = 864000;  // an idle pooled connection is dropped after this
    // Runs on every new physical connection; an error fails the acquisition.
    std::function<void(IDAConnection&)> OnConnectionCreated;
    // Told about a connection that could not be made (the error is raised as well).
    std::function<void(const QString& aName)> OnConnectionFailure;
    // The clock of idle checks (tests move it).
    std::function<QDateTime()> Now = [] { return QDateTime::currentDateTimeUtc(); };

    // Definitions.
    int Count() const;
    TDAConnectionDefinition Definition(int aIndex) const;
    int IndexOf(const QString& aName) const;  // exact match, or -1
    int Add(const TDAConnectionDefinition& aDefinition);
    void SetDefault(int aIndex);  // the only default from now on
    int DefaultIndex() const;     // -1 when none
    void Clear();                 // removes every definition and closes free pooled connections

    // The connection of the named definition (the default one for an empty name): the pooled one
    // when it is free, else a new one. Raises EDAConnectionManagerException for an unknown name,
    // when the definition's connection is in use, or when the pool is full (no waiting).
    TDAConnectionHandle AcquireConnection(const QString& aName);

    // Physical connections currently held (free and in use).
    int PooledCount() const;
    // Closes and drops every free connection idle for longer than the timeout.
    void DropIdleConnections();

private:
    struct Entry;
    void release(Entry* aEntry);
    void dropIdleLocked();

    mutable std::recursive_mutex mutex_;
    std::vector<TDAConnectionDefinition> definitions_;
    std::vector<std::unique_ptr<Entry>> entries_;
};

}  // namespace fxn::svr
