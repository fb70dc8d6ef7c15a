// The connected-client registry: client ids with the user name each logged in as.
#pragma once

#include <map>
#include <QUuid>
#include "core/base/Fxn.Services.h"
#include "platform/container/Container.h"

namespace fxn::svr {

// The value kept for each client id; UserName stays empty from connect until ClientLoggedIn fills
// it.
struct TFxnConnectionData {
    QString UserName;
};

// The expected order for one client is connected, logged in, disconnected. In the implementation
// here the QUuid overloads turn the id into text and call the string overloads, so both forms
// address the same entry.
class IFxnSvrServiceConnections : public virtual IFxnService {
public:
    virtual void ClientLoggedIn(const QString& aClientId, const QString& aUserName) = 0;
    virtual void ClientLoggedIn(const QUuid& aClientId, const QString& aUserName) = 0;
    virtual void ClientConnected(const QString& aClientId) = 0;
    virtual void ClientConnected(const QUuid& aClientId) = 0;
    virtual void ClientDisconnected(const QString& aClientId) = 0;
    virtual void ClientDisconnected(const QUuid& aClientId) = 0;
    virtual bool IsUserNameLoggedIn(const QString& aUserName) = 0;
};

class IFxnSvrServiceEvents;

class TFxnSvrServiceConnections : public TFxnSvrService, public IFxnSvrServiceConnections {
public:
    FXN_CLASS_NAME(TFxnSvrServiceConnections)
    using TFxnSvrService::ServiceName;

    void inject(container::Container& c);

    void ClientLoggedIn(const QString& aClientId, const QString& aUserName) override;
    void ClientLoggedIn(const QUuid& aClientId, const QString& aUserName) override;
    void ClientConnected(const QString& aClientId) override;
    void ClientConnected(const QUuid& aClientId) override;
    void ClientDisconnected(const QString& aClientId) override;
    void ClientDisconnected(const QUuid& aClientId) override;
    bool IsUserNameLoggedIn(const QString& aUserName) override;

    // Counts connected clients, whether or not they have logged in; a user connected through two
    // clients counts twice.
    std::size_t Count() const { return FConnectionList.size(); }

private:
    // Set by inject and not owned here; null when no event service is registered, so it is tested
    // before each use.
    IFxnSvrServiceEvents* FSvcEvents = nullptr;
    // Keys compared without regard to letter case: stored in upper case.
    std::map<QString, TFxnConnectionData> FConnectionList;
};

}  // namespace fxn::svr
