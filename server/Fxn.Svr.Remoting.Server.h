// The server's message object: the dispatcher of the contract's three services, the in-memory
// session manager (365 days since last use) and the event repository that keeps one callback per
// session. The library's exports reach the server through it.
#pragma once

#include <chrono>

#include <functional>
#include <map>
#include <mutex>
#include "core/base/Fxn.Services.h"
#include "platform/container/Container.h"
#include "platform/remoting/Dispatcher.h"
#include "platform/remoting/Sessions.h"

namespace fxn::svr {

// Session values the services share.
inline constexpr char kSessionProjectName[] = "ProjectName";
inline constexpr char kSessionProjectID[] = "ProjectID";
inline constexpr char kSessionUserID[] = "UserID";

QString SessionText(const remoting::Session& s, const char* name);

// A per-session callback for server events: receives the bytes of one event message.
using EventCallback = void (*)(void* context, const void* data, std::int32_t count);

// Failed TCP logins, throttled in memory: past 5 failures the same user name from the same peer
// address waits 1 s before the next check, doubling with each further failure up to 60 s; a check
// asked for meanwhile is refused without looking at the password. A success clears it. (Neither
// a user name alone nor a peer address alone is throttled: guesses from elsewhere would lock the
// user out of the user's own address, and users behind one address would lock each other out.)
class TFxnLoginThrottle {
public:
    using Clock = std::chrono::steady_clock;
    // The seconds left to wait for the user from the peer host, 0 when a check may run.
    int WaitSeconds(const QString& host, const QString& user, Clock::time_point now);
    // Failures without a delay.
    static constexpr int kFreeFailures = 5;
    // Records a failed check; true when it begins the delays of a burst (worth a line in the
    // log; the later failures of the burst are not).
    bool Failed(const QString& host, const QString& user, Clock::time_point now);
    void Succeeded(const QString& host, const QString& user);

private:
    struct Entry {
        int failures = 0;
        Clock::time_point until;
    };
    std::mutex mutex_;
    std::map<QString, Entry> entries_;
};

class TFxnSvrRemotingServer : public TFxnSvrService {
public:
    FXN_CLASS_NAME(TFxnSvrRemotingServer)
    static constexpr qint64 kSessionLifetimeSeconds = 31536000;

    TFxnSvrRemotingServer();
    ~TFxnSvrRemotingServer() override;
    // Errors sent to clients are also raised as error log events of the server's event hub.
    void inject(container::Container& c);

    remoting::SessionManager& Sessions() { return sessions_; }
    remoting::Dispatcher& Dispatcher() { return dispatcher_; }

    // Answers one request message that came through `channel` (an exception message for
    // anything that fails).
    QByteArray ProcessMessage(const QByteArray& request,
                              const remoting::RequestChannel& channel = {}, qsizetype prefix = 0) {
        return dispatcher_.Process(request, channel, prefix);
    }
    // The same, but a login's password check comes back as `pending` (see Dispatcher).
    QByteArray ProcessMessage(const QByteArray& request, const remoting::RequestChannel& channel,
                              std::unique_ptr<remoting::PendingCall>& pending) {
        return dispatcher_.Process(request, channel, 0, pending);
    }
    // A TCP connection closed: its sessions end (their projects close, their locks go).
    void ConnectionClosed(const remoting::RequestChannel& channel) {
        sessions_.DeleteOnChannel(channel);
    }
    // Whether a client logged in on the TCP connection.
    bool LoggedInOn(const remoting::RequestChannel& channel) {
        return sessions_.HasSessionOn(channel);
    }

    // The check of TCP logins, handed over by the server program at start; without one (the
    // library loaded by the program) every TCP login is refused.
    using CredentialCheck = std::function<bool(const QString& user, const QString& password)>;
    void SetCredentialCheck(CredentialCheck check);
    bool CheckCredentials(const QString& user, const QString& password);

    // Event registration per session; a null callback registers nothing.
    void RegisterEventHandler(const QUuid& session, EventCallback callback, void* context);
    void UnRegisterEventHandler(const QUuid& session);
    // Hands an event message to the session's callback, if it has one. The server's own
    // services raise no events.
    void DispatchEvent(const QUuid& session, const QByteArray& eventMessage);

    // Server stop: deletes every session (the services close what they held), then frees the
    // single service objects.
    void Stop();

    TFxnLoginThrottle& LoginThrottle() { return loginThrottle_; }

private:
    TFxnLoginThrottle loginThrottle_;
    remoting::SessionManager sessions_{kSessionLifetimeSeconds};
    remoting::Dispatcher dispatcher_;
    std::mutex checkMutex_;
    CredentialCheck credentialCheck_;
    std::mutex eventsMutex_;
    std::map<QUuid, std::pair<EventCallback, void*>> eventHandlers_;
};

}  // namespace fxn::svr
