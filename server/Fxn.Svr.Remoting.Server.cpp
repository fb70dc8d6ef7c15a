// The server's message object, session manager and event repository.
#include "server/Fxn.Svr.Remoting.Server.h"

#include "data/FxnServer_Intf.h"
#include "server/Fxn.Svr.Errors.h"
#include "server/Fxn.Svr.Services.Events.h"

namespace fxn::svr {

// Keeps the server's sessions, its one event callback per session, the login check and the login
// delays. Requests run through the dispatcher, which is built over the same session manager, and
// the handlers added here turn its exceptions into log entries. The callback map, the credential
// check and the throttle each have their own mutex. Callbacks and password checks are copied out
// first and run with that mutex released. Stop ends the sessions before it frees the service
// objects and callbacks, and the destructor calls it as well.
QString SessionText(const remoting::Session& s, const char* name) {
    return s.value(QString::fromLatin1(name)).toString();
}

// The member order matters: sessions_ is declared before dispatcher_, so it already exists when
// the dispatcher takes it and is destroyed after it.
TFxnSvrRemotingServer::TFxnSvrRemotingServer() : dispatcher_(FxnServerLibrary(), sessions_) {
    sessions_.OnSessionCreated.Add([](remoting::Session& s) {
        s.setValue(QString::fromLatin1(kSessionProjectName), QString());
    });
    sessions_.OnMaxSessionsReached.Add(
        [] { LogWarning(QStringLiteral("TServerDataModule.SessionManagerMaxSessionsReached")); });
    dispatcher_.OnServerException.Add([](const std::exception& e) { LogException(QString(), e); });
}

void TFxnSvrRemotingServer::inject(container::Container& c) {
    // Without a registered events service, exceptions reach only the log handler added in the
    // constructor. Otherwise the handler keeps a plain pointer, so the events service has to live
    // as long as the dispatcher can report errors.
    if (!c.isRegistered<IFxnSvrServiceEvents>()) return;
    IFxnSvrServiceEvents* events = &c.resolve<IFxnSvrServiceEvents>();
    dispatcher_.OnServerException.Add([events](const std::exception& e) {
        events->OnLog().Invoke(TFxnSvrLogLevel::slvError,
                               QStringLiteral("An error occurred: \"%1\"").arg(ErrorMessage(e)));
    });
}

TFxnSvrRemotingServer::~TFxnSvrRemotingServer() {
    try {
        Stop();
    } catch (...) {
        // Stopping while the library unloads must not end the process.
    }
}

void TFxnSvrRemotingServer::RegisterEventHandler(const QUuid& session, EventCallback callback,
                                                 void* context) {
    // A null callback returns before the map is touched, so an earlier registration of the session
    // stays. DispatchEvent relies on this, as it calls the stored pointer without a test.
    if (!callback) return;
    std::lock_guard lock(eventsMutex_);
    eventHandlers_[session] = {callback, context};
}

void TFxnSvrRemotingServer::UnRegisterEventHandler(const QUuid& session) {
    std::lock_guard lock(eventsMutex_);
    eventHandlers_.erase(session);
}

void TFxnSvrRemotingServer::DispatchEvent(const QUuid& session, const QByteArray& eventMessage) {
    std::pair<EventCallback, void*> handler{nullptr, nullptr};
    {
        // The pair is copied under the lock and called after it, so a callback may register or
        // unregister a handler without blocking on this non-recursive mutex.
        std::lock_guard lock(eventsMutex_);
        auto it = eventHandlers_.find(session);
        if (it == eventHandlers_.end()) return;
        handler = it->second;
    }
    handler.first(handler.second, eventMessage.constData(),
                  static_cast<std::int32_t>(eventMessage.size()));
}

namespace {
// Both parts go into the key, so the user ann from two hosts has two entries: peer:h1/user:ann and
// peer:h2/user:ann.
QString peerKey(const QString& host, const QString& user) {
    return QStringLiteral("peer:") + host + QStringLiteral("/user:") + user;
}
}  // namespace

int TFxnLoginThrottle::WaitSeconds(const QString& host, const QString& user,
                                   Clock::time_point now) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(peerKey(host, user));
    if (it == entries_.end() || it->second.until <= now) return 0;
    // Rounds up, so a remaining 0.2 s is reported as 1 and not as 0, which would mean that a check
    // may run.
    return int(std::chrono::ceil<std::chrono::seconds>(it->second.until - now).count());
}

bool TFxnLoginThrottle::Failed(const QString& host, const QString& user, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    Entry& e = entries_[peerKey(host, user)];
    ++e.failures;
    const int past = e.failures - kFreeFailures;  // 1 s, doubling, from the sixth on
    // The sixth failure gives past = 1 and a wait of 1 << 0 = 1 s, the eleventh past = 6 and 32 s.
    // From the twelfth on it is 60 s, which also keeps the shift count small.
    if (past > 0) e.until = now + std::chrono::seconds(past >= 7 ? 60 : 1 << (past - 1));
    // Entries of old bursts go, so that guessed names and sources do not pile up.
    if (entries_.size() > 10000)
        for (auto it = entries_.begin(); it != entries_.end();)
            it = it->second.until + std::chrono::minutes(10) < now ? entries_.erase(it) : ++it;
    // Reads the local past and not e, because the sweep above can have erased the entry that e
    // refers to.
    return past == 1;
}

void TFxnLoginThrottle::Succeeded(const QString& host, const QString& user) {
    std::lock_guard lock(mutex_);
    entries_.erase(peerKey(host, user));
}

void TFxnSvrRemotingServer::SetCredentialCheck(CredentialCheck check) {
    std::lock_guard lock(checkMutex_);
    credentialCheck_ = std::move(check);
}

bool TFxnSvrRemotingServer::CheckCredentials(const QString& user, const QString& password) {
    CredentialCheck check;
    {
        std::lock_guard lock(checkMutex_);
        // Works on a copy, so a slow password check does not hold up SetCredentialCheck or other
        // logins. An empty function makes the result false.
        check = credentialCheck_;
    }
    return check && check(user, password);
}

void TFxnSvrRemotingServer::Stop() {
    sessions_.DeleteAll();
    dispatcher_.ReleaseServices();
    std::lock_guard lock(eventsMutex_);
    eventHandlers_.clear();
}

}  // namespace fxn::svr
