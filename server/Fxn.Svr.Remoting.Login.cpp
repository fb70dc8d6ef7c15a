// The login service.
#include "server/Fxn.Svr.Remoting.Login.h"

#include "server/Fxn.Svr.Errors.h"
#include "server/Fxn.Svr.Remoting.Server.h"
#include "server/Fxn.Svr.Services.Connections.h"

namespace fxn::svr {

using remoting::RemoteCall;
using remoting::Value;

// Registers three remote operations that lead to creating or deleting a session. Login and LoginEx
// differ only in how they read the user name and password; both hand them to the private Login.
// That method admits in-process callers at once, while a TCP caller passes the server's shared
// throttle and then a deferred password check. Admit must come last, since it trusts its caller to
// have done the checking: it fills the user info, creates the session, ties it to the channel and
// tells the connection service. Exceptions are logged with the operation's name and rethrown.
TFxnSvrRemotingLogin::TFxnSvrRemotingLogin(container::Container& c)
    : FSvcConnections(c.resolve<IFxnSvrServiceConnections>()),
      FServer(c.resolve<TFxnSvrRemotingServer>()) {
    Handle(QStringLiteral("Login"), [this](RemoteCall& call) {
        Login(call, call.String(QStringLiteral("aUserID")),
              call.String(QStringLiteral("aPassword")));
    });
    Handle(QStringLiteral("LoginEx"), [this](RemoteCall& call) {
        auto [user, password] = SplitLoginString(call.String(QStringLiteral("aLoginString")));
        Login(call, user, password);
    });
    Handle(QStringLiteral("Logout"), [this](RemoteCall& call) {
        try {
            FServer.Sessions().Delete(call.ClientId());
        } catch (const std::exception& e) {
            LogException(QStringLiteral("TFxnSvrRemotingLogin.SimpleLoginServiceLogout"), e);
            throw;
        }
    });
}

void TFxnSvrRemotingLogin::Login(RemoteCall& call, const QString& aUserID,
                                 const QString& aPassword) {
    try {
        const remoting::RequestChannel& channel = call.Channel();
        // Off TCP neither the throttle nor the password is consulted, and the result is set before
        // this method returns.
        if (!channel.IsTcp()) {
            call.SetResult(Value::Boolean(Admit(call, aUserID)));
            return;
        }
        // The peer's address without its port.
        QString host = channel.peer.section(u':', 0, -2);
        // An IPv6 peer is bracketed: "[::1]:5000" loses its last colon section and becomes
        // "[::1]", then five characters less two, taken from index 1, give "::1".
        if (host.startsWith(u'[')) host = host.mid(1, host.size() - 2);
        TFxnLoginThrottle& throttle = FServer.LoginThrottle();
        // Asked before the slow hash is queued, so a caller told to wait costs no hashing. The
        // answer is the same false as for a wrong password, and Failed is not called for it.
        if (throttle.WaitSeconds(host, aUserID, TFxnLoginThrottle::Clock::now()) > 0) {
            call.SetResult(Value::Boolean(false));
            return;
        }
        // The password's slow hash runs off the serving thread. The throttle counts its outcome
        // there too, so that a client that leaves before its answer is counted all the same.
        struct Verdict {
            bool match = false;
            bool burst = false;  // the failure begins the delays of a burst
        };
        // Shared by both functions below, because this stack frame may be gone when they run: the
        // first writes it, the second reads it.
        auto verdict = std::make_shared<Verdict>();
        TFxnSvrRemotingServer& server = FServer;
        // The background function captures the server and throttle rather than this service, and
        // copies of the strings. The second function uses the call it is handed, not the reference
        // from this frame.
        call.Defer(
            [&server, &throttle, verdict, host, aUserID, aPassword] {
                verdict->match = server.CheckCredentials(aUserID, aPassword);
                if (verdict->match)
                    throttle.Succeeded(host, aUserID);
                else
                    verdict->burst =
                        throttle.Failed(host, aUserID, TFxnLoginThrottle::Clock::now());
            },
            [this, verdict, aUserID](RemoteCall& done) {
                if (!verdict->match) {
                    // Checked failures are logged; those refused during a wait are not.
                    LogWarning(QStringLiteral("Login refused for user %1 from %2%3")
                                   .arg(Q(aUserID), done.Channel().peer,
                                        verdict->burst ? QStringLiteral("; its next logins wait")
                                                       : QString()));
                    done.SetResult(Value::Boolean(false));
                    return;
                }
                // A correct password can still end in false here, when the client id turns out to
                // belong to another connection.
                done.SetResult(Value::Boolean(Admit(done, aUserID)));
            });
    } catch (const std::exception& e) {
        LogException(
            QStringLiteral("TFxnSvrRemotingLogin.SimpleLoginServiceLogin(%1)").arg(Q(aUserID)), e);
        throw;
    }
}

bool TFxnSvrRemotingLogin::Admit(RemoteCall& call, const QString& aUserID) {
    try {
        const remoting::RequestChannel& channel = call.Channel();
        if (channel.IsTcp()) {
            // Logging in again over the same channel passes, as does an id without a session. The
            // test precedes Create so that a refusal leaves the other connection's session
            // untouched.
            if (remoting::Session* other = FServer.Sessions().Find(call.ClientId());
                other && !(other->channel() == channel)) {
                LogWarning(
                    QStringLiteral("Login refused for user %1 from %2: the session %3 "
                                   "belongs to another connection")
                        .arg(Q(aUserID), channel.peer, remoting::SessionIdText(call.ClientId())));
                return false;
            }
        }
        Value info = Value::Struct(QStringLiteral("UserInfo"));
        info.addMember(QStringLiteral("SessionID"),
                       Value::WideString(remoting::SessionIdText(call.ClientId())));
        info.addMember(QStringLiteral("UserID"), Value::WideString(aUserID));
        info.addMember(QStringLiteral("Privileges"), remoting::StringArray({}));
        info.addMember(QStringLiteral("Attributes"), Value::Array(QStringLiteral("VariantArray")));
        info.addMember(QStringLiteral("UserData"), Value::Binary({}));
        call.SetOut(QStringLiteral("aUserInfo"), std::move(info));
        remoting::Session& session = FServer.Sessions().Create(call.ClientId());
        session.setValue(QString::fromLatin1(kSessionUserID), aUserID);
        // This stored channel is what the comparison above reads at a later login with the same
        // id.
        session.setChannel(channel);
        // Told last, when the session already holds its user and channel.
        FSvcConnections.ClientLoggedIn(call.ClientId(), aUserID);
        if (channel.IsTcp())
            LogDebug(QStringLiteral("Login of user %1 from %2").arg(Q(aUserID), channel.peer));
        return true;
    } catch (const std::exception& e) {
        LogException(
            QStringLiteral("TFxnSvrRemotingLogin.SimpleLoginServiceLogin(%1)").arg(Q(aUserID)), e);
        throw;
    }
}

std::pair<QString, QString> SplitLoginString(const QString& aLoginString) {
    QString user, password;
    for (const QString& part : aLoginString.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // Only the first equals sign separates, so "Password=a=b" gives the password "a=b". A part
        // without one is skipped.
        qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq < 0) continue;
        QString key = part.left(eq).trimmed().toLower();
        // The key is trimmed but the value is kept exactly, since spaces may belong to a password.
        // If a key is repeated, the last one wins.
        QString value = part.mid(eq + 1);
        if (key == QLatin1String("userid") || key == QLatin1String("user") ||
            key == QLatin1String("username"))
            user = value;
        else if (key == QLatin1String("password"))
            password = value;
    }
    // A name or password that was not given comes back as an empty string.
    return {user, password};
}

}  // namespace fxn::svr
