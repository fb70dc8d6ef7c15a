// The connected-client registry.
#include "server/Fxn.Svr.Services.Connections.h"

#include "server/Fxn.Svr.Errors.h"
#include "server/Fxn.Svr.Services.Events.h"

namespace fxn::svr {

namespace {
// Gives the upper-case form with braces. The QUuid overloads pass it on as the client id, so a
// caller using the string overloads must include the braces to reach the same entry.
QString guidText(const QUuid& id) {
    return id.toString(QUuid::WithBraces).toUpper();
}
}  // namespace

// The event service is optional: when it isn't registered, FSvcEvents stays null and the registry
// works without raising events.
void TFxnSvrServiceConnections::inject(container::Container& c) {
    if (c.isRegistered<IFxnSvrServiceEvents>()) FSvcEvents = &c.resolve<IFxnSvrServiceEvents>();
}

void TFxnSvrServiceConnections::ClientConnected(const QString& aClientId) {
    try {
        QString key = aClientId.toUpper();
        // A second connect for the same id, in whatever letter case, keeps the existing entry and
        // its user name, and raises no events.
        if (FConnectionList.count(key)) {
            LogWarning(QStringLiteral("Internal Warning: client \"%1\" is already in the "
                                      "connection list")
                           .arg(aClientId));
            return;
        }
        // The entry is stored before the events are raised, so handlers already find the client in
        // the list. If a handler throws, the exception is logged and passed on, but the entry
        // stays.
        FConnectionList[key] = TFxnConnectionData{};
        if (FSvcEvents) {
            FSvcEvents->OnLog().Invoke(TFxnSvrLogLevel::slvInfo,
                                       QStringLiteral("Client \"%1\" connected").arg(aClientId));
            FSvcEvents->OnClientConnected().Invoke(aClientId);
        }
    } catch (const std::exception& e) {
        LogException(
            QStringLiteral("TFxnSvrServiceConnections.ClientConnected(%1)").arg(Q(aClientId)), e);
        throw;
    }
}

void TFxnSvrServiceConnections::ClientConnected(const QUuid& aClientId) {
    ClientConnected(guidText(aClientId));
}

void TFxnSvrServiceConnections::ClientDisconnected(const QString& aClientId) {
    try {
        // Erasing an unknown id has no effect, and the disconnect events are raised all the same.
        FConnectionList.erase(aClientId.toUpper());
        if (FSvcEvents) {
            FSvcEvents->OnLog().Invoke(TFxnSvrLogLevel::slvInfo,
                                       QStringLiteral("Client \"%1\" disconnected").arg(aClientId));
            FSvcEvents->OnClientDisconnected().Invoke(aClientId);
        }
    } catch (const std::exception& e) {
        LogException(
            QStringLiteral("TFxnSvrServiceConnections.ClientDisconnected(%1)").arg(Q(aClientId)),
            e);
        throw;
    }
}

void TFxnSvrServiceConnections::ClientDisconnected(const QUuid& aClientId) {
    ClientDisconnected(guidText(aClientId));
}

void TFxnSvrServiceConnections::ClientLoggedIn(const QString& aClientId, const QString& aUserName) {
    try {
        auto it = FConnectionList.find(aClientId.toUpper());
        // A login for a client that never connected, or has already left, is dropped without a log
        // entry or event.
        if (it == FConnectionList.end()) return;
        it->second.UserName = aUserName;
        if (FSvcEvents) {
            // The two-argument arg fills both places in one pass, so a "%1" inside the client id
            // or user name is left as it is.
            FSvcEvents->OnLog().Invoke(TFxnSvrLogLevel::slvInfo,
                                       QStringLiteral("Client \"%1\" is now logged in as \"%2\"")
                                           .arg(aClientId, aUserName));
            FSvcEvents->OnClientLoggedIn().Invoke(aClientId, aUserName);
        }
    } catch (const std::exception& e) {
        LogException(QStringLiteral("TFxnSvrServiceConnections.ClientLoggedIn(%1, %2)")
                         .arg(Q(aClientId), Q(aUserName)),
                     e);
        throw;
    }
}

void TFxnSvrServiceConnections::ClientLoggedIn(const QUuid& aClientId, const QString& aUserName) {
    ClientLoggedIn(guidText(aClientId), aUserName);
}

// Scans the whole list, since it is keyed by client id. A connected client that hasn't logged in
// has an empty name, which only an empty aUserName matches.
bool TFxnSvrServiceConnections::IsUserNameLoggedIn(const QString& aUserName) {
    for (const auto& [id, data] : FConnectionList)
        if (data.UserName.compare(aUserName, Qt::CaseInsensitive) == 0) return true;
    return false;
}

}  // namespace fxn::svr
