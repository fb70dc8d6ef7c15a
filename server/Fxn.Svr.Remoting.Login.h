// The login service "Fxn.RO.Service.Login": made anew for every call, needs no session. Login
// creates the caller's session, remembers the channel it came through and stores the user name
// in it; Logout deletes the session. In-process, every user name and password is accepted (the
// program sends empty ones); over TCP the server's credential check decides, the empty login is
// refused like any other, and a client id whose session lives on another connection is refused.
// No password or login string is ever logged. Over TCP the password check runs off the serving
// thread (a deferred call) unless the throttle refuses it first.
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
    // Sets the call's result, at once or after the deferred password check.
    void Login(remoting::RemoteCall& call, const QString& aUserID, const QString& aPassword);
    // Makes the session of a checked login; false when its id lives on another connection.
    bool Admit(remoting::RemoteCall& call, const QString& aUserID);

    IFxnSvrServiceConnections& FSvcConnections;
    TFxnSvrRemotingServer& FServer;
};

// Splits a login string "UserID=...;Password=..." (keys without regard to case; "User" and
// "UserName" name the user too) into user name and password.
std::pair<QString, QString> SplitLoginString(const QString& aLoginString);

}  // namespace fxn::svr
