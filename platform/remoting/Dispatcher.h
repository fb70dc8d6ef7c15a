// The server side of a remoting contract: reads a request message, finds the service and
// operation in the contract, checks the arguments, enforces the session flag, calls the service
// and writes the response or the exception message. Services are made anew for every call or
// held once for the server's life, with their calls served one at a time.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include "platform/container/Events.h"
#include "platform/remoting/Contract.h"
#include "platform/remoting/Message.h"
#include "platform/remoting/Sessions.h"

namespace fxn::remoting {

// One call as a service sees it: its arguments by name, its session, and where its result and
// out arguments go.
class RemoteCall {
public:
    RemoteCall(const LibraryDecl& library, const OperationDecl& operation,
               const RemoteMessage& request, SessionManager& sessions, Session* session,
               const RequestChannel& channel = {});

    const OperationDecl& Operation() const { return operation_; }
    const QUuid& ClientId() const { return request_.clientId; }
    const LibraryDecl& Library() const { return library_; }
    // The channel the request came through.
    const RequestChannel& Channel() const { return channel_; }

    // Input arguments (checked against the contract before the service is called).
    const Value& Arg(const QString& name) const;
    QString String(const QString& name) const { return Arg(name).toString(); }
    bool Boolean(const QString& name) const { return Arg(name).toBool(); }
    std::int32_t Int32(const QString& name) const { return Arg(name).toInt32(); }
    std::uint32_t Enum(const QString& name) const { return Arg(name).toEnum(); }
    // A byte stream may be a view of the request's bytes, valid only during the call (see
    // Dispatcher::Process): a service copies what it keeps beyond it.
    QByteArray Binary(const QString& name) const { return Arg(name).toBinary(); }

    void SetResult(Value v) { result_ = std::move(v); }
    void SetOut(const QString& name, Value v) { outs_[name] = std::move(v); }

    // The caller's session: nullptr for services that do not require one and callers without.
    Session* CurrentSession() const { return session_; }
    // The session, re-read from the manager (login creates it during the call); a session made
    // on another channel counts as none.
    Session& RequireSession();
    SessionManager& Sessions() { return sessions_; }

    const std::optional<Value>& Result() const { return result_; }
    const std::map<QString, Value>& Outs() const { return outs_; }

    // Slow work of the call (a password check) that need not hold the serving thread: `work`
    // runs away from it when the caller of Dispatcher::Process takes pending calls, else at once;
    // `then` finishes the call afterwards, on the serving thread (what `work` raises is raised
    // in its stead). One deferral per call.
    void Defer(std::function<void()> work, std::function<void(RemoteCall&)> then);

private:
    friend class Dispatcher;
    friend class PendingCall;
    const LibraryDecl& library_;
    const OperationDecl& operation_;
    const RemoteMessage& request_;
    SessionManager& sessions_;
    Session* session_;
    RequestChannel channel_;
    std::optional<Value> result_;
    std::map<QString, Value> outs_;
    bool mayDefer_ = false;
    std::function<void()> work_;
    std::function<void(RemoteCall&)> then_;
};

class IRemoteService {
public:
    virtual ~IRemoteService() = default;
    virtual void Invoke(RemoteCall& call) = 0;
};

// A service answering by a table of handlers, one per operation name.
class RemoteService : public IRemoteService {
public:
    void Invoke(RemoteCall& call) override;

protected:
    void Handle(const QString& operation, std::function<void(RemoteCall&)> handler);

private:
    std::map<QString, std::function<void(RemoteCall&)>> handlers_;
};

enum class Instancing { PerCall, Singleton };

class Dispatcher;

// A call whose service deferred its slow work: Work on any thread, once; then Finish on the
// serving thread for the answer. It holds the request and the service object meanwhile.
class PendingCall {
public:
    ~PendingCall();
    void Work();
    QByteArray Finish();

private:
    friend class Dispatcher;
    PendingCall() = default;

    Dispatcher* dispatcher_ = nullptr;
    RemoteMessage request_;
    const OperationDecl* operation_ = nullptr;
    RequestChannel channel_;
    qsizetype prefix_ = 0;
    bool sessionRequired_ = false;
    std::unique_ptr<IRemoteService> service_;  // a per-call service, kept for `then`
    std::mutex* serviceMutex_ = nullptr;       // a single service's lock, taken for `then`
    std::function<void()> work_;
    std::function<void(RemoteCall&)> then_;
    std::exception_ptr failure_;
};

class Dispatcher {
public:
    using Factory = std::function<std::unique_ptr<IRemoteService>()>;

    Dispatcher(const LibraryDecl& library, SessionManager& sessions);
    ~Dispatcher();

    // Binds a service of the contract. Raises EROUnknownTargetException for a name that the
    // contract does not declare.
    void Register(const QString& serviceName, Instancing instancing, bool sessionRequired,
                  Factory factory);

    // Answers a request message that came through `channel` with a response or an exception
    // message; never raises for anything the request holds. A session is found only through
    // the channel it was made on. The answer starts with `prefix` zero bytes, room for the
    // length field of the caller's block. The request's bytes are not kept after the call, and
    // its byte-stream arguments are parts of them (views of a view: RemoteCall::Binary).
    QByteArray Process(const QByteArray& request, const RequestChannel& channel = {},
                       qsizetype prefix = 0);
    // The same, but a call that deferred its slow work (RemoteCall::Defer) comes back as
    // `pending` with an empty answer; the caller runs its work and then finishes it. The
    // request's byte streams are copies here (a pending call holds the request).
    QByteArray Process(const QByteArray& request, const RequestChannel& channel, qsizetype prefix,
                       std::unique_ptr<PendingCall>& pending);

    // Frees the single service objects (server stop).
    void ReleaseServices();

    // Seen for every error before it is sent to the client.
    fxn::container::Event<const std::exception&> OnServerException;

private:
    friend class PendingCall;
    struct Binding {
        const ServiceDecl* decl = nullptr;
        Instancing instancing = Instancing::PerCall;
        bool sessionRequired = false;
        Factory factory;
        std::unique_ptr<IRemoteService> single;
        std::unique_ptr<std::mutex> mutex;
    };

    // The answer, or nothing when the call deferred its work into `pending` (given a place).
    std::optional<RemoteMessage> dispatch(const RemoteMessage& request,
                                          const RequestChannel& channel,
                                          std::unique_ptr<PendingCall>* pending);
    // The exception message of an error of the call (seen by OnServerException first).
    QByteArray failed(const RemoteMessage& request, qsizetype prefix);
    static RemoteMessage response(const RemoteMessage& request, const RemoteCall& call,
                                  const LibraryDecl& library);

    const LibraryDecl& library_;
    SessionManager& sessions_;
    std::map<QString, Binding> bindings_;
    std::mutex bindingsMutex_;
};

}  // namespace fxn::remoting
