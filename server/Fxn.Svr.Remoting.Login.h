// The login service "Fxn.RO.Service.Login": made anew for every call, needs no session. Login
// accepts every user name and password (the in-process program sends empty ones), creates the
// caller's session and stores the user name in it; Logout deletes the session.
#pragma once

#include "platform/container/Container.h"
#include "platform/remoting/Dispatcher.h"

namespace fxn::svr {

class IFxnSvrServiceConnections;
class TFxnSvrRemotingServer;

class TFxnSvrRemotingLogin : public remoting::RemoteService {
public:
    explicit TFxnSvrRemotingLogin(container::Container& c);

private:
    bool Login(remoting::RemoteCall& call, const QString& aUserID, const QString& aPassword);

    IFxnSvrServiceConnections& FSvcConnections;
    TFxnSvrRemotingServer& FServer;
};

// Splits a login string "UserID=...;Password=..." (keys without regard to case; "User" and
// "UserName" name the user too) into user name and password.
std::pair<QString, QString> SplitLoginString(const QString& aLoginString);

}  // namespace fxn::svr
