// The server side of a remoting contract.
#include "platform/remoting/Dispatcher.h"

namespace fxn::remoting {

// Decodes a request, checks it against the contract, finds its service and session, runs the
// handler and encodes the response or the error. The handler sees the request through a
// RemoteCall, where it reads arguments and sets results. If it defers, dispatch gives back a
// PendingCall instead of a response: Work must be run first, then Finish, which makes the answer.
// One mutex guards the table of bindings, and each binding has another that makes calls of a
// singleton service run one at a time.
RemoteCall::RemoteCall(const LibraryDecl& library, const OperationDecl& operation,
                       const RemoteMessage& request, SessionManager& sessions, Session* session,
                       const RequestChannel& channel)
    : library_(library),
      operation_(operation),
      request_(request),
      sessions_(sessions),
      session_(session),
      channel_(channel) {}

const Value& RemoteCall::Arg(const QString& name) const {
    // dispatch has already matched the arguments with the contract, so a miss means that the
    // handler asks for a name that is not an input of its operation.
    if (const Value* v = request_.find(name)) return *v;
    throw EROUnknownTargetException(
        QStringLiteral("The operation %1 has no argument %2").arg(operation_.name, name));
}

Session& RemoteCall::RequireSession() {
    // Looked up again instead of using the session found at the start, as the handler may have
    // created or ended it since.
    session_ = sessions_.Find(request_.clientId);
    // A session belongs to the channel it is bound to; from another channel it counts as not
    // found, with the same error.
    if (session_ && !(session_->channel() == channel_)) session_ = nullptr;
    if (!session_)
        throw EROSessionNotFoundException(
            QStringLiteral("Session %1 could not be found").arg(SessionIdText(request_.clientId)));
    return *session_;
}

void RemoteCall::Defer(std::function<void()> work, std::function<void(RemoteCall&)> then) {
    // Without a place for a PendingCall both steps run at once, so a handler can call Defer in
    // either case. For a singleton the service lock is then held during the work as well.
    if (!mayDefer_) {
        work();
        then(*this);
        return;
    }
    if (work_)
        throw EROException(
            QStringLiteral("The operation %1 deferred its work twice").arg(operation_.name));
    // dispatch tests work_ after the handler returns to learn whether the call was deferred.
    // Neither function may refer to this RemoteCall, which ends with dispatch; `then` receives a
    // new one.
    work_ = std::move(work);
    then_ = std::move(then);
}

PendingCall::~PendingCall() = default;

void PendingCall::Work() {
    try {
        work_();
    } catch (...) {
        // Kept for Finish, which turns it into the answer; an exception_ptr may also be carried to
        // another thread.
        failure_ = std::current_exception();
    }
}

QByteArray PendingCall::Finish() {
    Dispatcher& d = *dispatcher_;
    try {
        // Rethrown inside the try block, so a failure of the work is answered like one of the
        // handler, and `then_` is skipped.
        if (failure_) std::rethrow_exception(failure_);
        // The session may have ended while the work ran, so the pointer from dispatch is not
        // reused.
        Session* session = d.sessions_.Find(request_.clientId);
        if (session && !(session->channel() == channel_)) session = nullptr;
        if (sessionRequired_ && !session)
            throw EROSessionNotFoundException(QStringLiteral("Session %1 could not be found")
                                                  .arg(SessionIdText(request_.clientId)));
        // Starts without results: what the handler set before deferring is not carried over, so
        // `then_` has to set all of them.
        RemoteCall call(d.library_, *operation_, request_, d.sessions_, session, channel_);
        {
            // Stays empty for a per-call service, which has no mutex here. The block ends before
            // the response is encoded, so the singleton is free again by then.
            std::unique_lock<std::mutex> lock;
            if (serviceMutex_) lock = std::unique_lock<std::mutex>(*serviceMutex_);
            then_(call);
        }
        return EncodeMessage(Dispatcher::response(request_, call, d.library_), prefix_);
    } catch (...) {
        return d.failed(request_, prefix_);
    }
}

void RemoteService::Handle(const QString& operation, std::function<void(RemoteCall&)> handler) {
    // A second handler for the same operation replaces the first.
    handlers_[operation] = std::move(handler);
}

void RemoteService::Invoke(RemoteCall& call) {
    auto it = handlers_.find(call.Operation().name);
    // The contract may declare operations for which the service has registered no handler.
    if (it == handlers_.end())
        throw EROException(QStringLiteral("The operation %1 is not supported by this server")
                               .arg(call.Operation().name));
    it->second(call);
}

Dispatcher::Dispatcher(const LibraryDecl& library, SessionManager& sessions)
    : library_(library), sessions_(sessions) {}

Dispatcher::~Dispatcher() {
    ReleaseServices();
}

void Dispatcher::Register(const QString& serviceName, Instancing instancing, bool sessionRequired,
                          Factory factory) {
    const ServiceDecl* decl = library_.findService(serviceName);
    if (!decl)
        throw EROUnknownTargetException(
            QStringLiteral("The contract has no service %1").arg(serviceName));
    std::lock_guard lock(bindingsMutex_);
    // Registering a name again replaces its binding and drops the singleton. No call of that
    // service may be running or pending then, because dispatch uses the binding after releasing
    // bindingsMutex_ and a PendingCall points to the mutex replaced here.
    Binding& b = bindings_[serviceName];
    b.decl = decl;
    b.instancing = instancing;
    b.sessionRequired = sessionRequired;
    b.factory = std::move(factory);
    b.single.reset();
    b.mutex = std::make_unique<std::mutex>();
}

void Dispatcher::ReleaseServices() {
    std::lock_guard lock(bindingsMutex_);
    for (auto& [name, b] : bindings_) {
        // Waits for a running call of the singleton. dispatch gives up bindingsMutex_ before it
        // takes a service mutex, so the two locks cannot block each other. A singleton's handler
        // must not get here, as it would wait for itself. A later request makes a new instance.
        std::lock_guard serviceLock(*b.mutex);
        b.single.reset();
    }
}

QByteArray Dispatcher::failed(const RemoteMessage& request, qsizetype prefix) {
    try {
        // Rethrows the exception being handled to sort it by type, so this method may be called
        // only from within a catch block; elsewhere a bare throw ends the program. The order of
        // the handlers matters: the first one also sends the published fields.
        throw;
    } catch (const EROException& e) {
        OnServerException.Invoke(e);
        return EncodeMessage(
            ExceptionMessage(request, e.ClassName(), e.Message(), e.PublishedFields()), prefix);
    } catch (const fxn::Exception& e) {
        OnServerException.Invoke(e);
        return EncodeMessage(ExceptionMessage(request, e.ClassName(), e.Message()), prefix);
    } catch (const std::exception& e) {
        OnServerException.Invoke(e);
        return EncodeMessage(
            ExceptionMessage(request, QStringLiteral("Exception"), QString::fromUtf8(e.what())),
            prefix);
    }
}

QByteArray Dispatcher::Process(const QByteArray& bytes, const RequestChannel& channel,
                               qsizetype prefix) {
    // Declared outside the try block because the error answer is built from it. If decoding fails
    // it is still a default message, and the answer names no operation.
    RemoteMessage request;
    try {
        // Nothing of the request outlives the call: its byte streams need not be copied.
        request = DecodeMessage(bytes, ViewParts::Viewed);
        if (request.kind != RemoteMessageKind::Request)
            throw EROMessageFormatError(QStringLiteral("The message is not a request"));
        // Can be dereferenced: with no PendingCall to fill, Defer runs its work at once and
        // dispatch returns a response.
        return EncodeMessage(*dispatch(request, channel, nullptr), prefix);
    } catch (const std::exception&) {
        return failed(request, prefix);
    }
}

QByteArray Dispatcher::Process(const QByteArray& bytes, const RequestChannel& channel,
                               qsizetype prefix, std::unique_ptr<PendingCall>& pending) {
    pending.reset();
    RemoteMessage request;
    try {
        // Decoded without Viewed, as a deferred request lives on in the PendingCall after `bytes`
        // may be gone.
        request = DecodeMessage(bytes);
        if (request.kind != RemoteMessageKind::Request)
            throw EROMessageFormatError(QStringLiteral("The message is not a request"));
        std::optional<RemoteMessage> answer = dispatch(request, channel, &pending);
        if (answer) return EncodeMessage(*answer, prefix);
        // Moved only after dispatch is done, as both the handler and an error answer need the
        // request until then.
        pending->request_ = std::move(request);
        pending->prefix_ = prefix;
        // An empty result with `pending` set tells the caller to run Work and Finish.
        return {};
    } catch (const std::exception&) {
        pending.reset();
        return failed(request, prefix);
    }
}

std::optional<RemoteMessage> Dispatcher::dispatch(const RemoteMessage& request,
                                                  const RequestChannel& channel,
                                                  std::unique_ptr<PendingCall>* pending) {
    if (request.library != library_.name)
        throw EROUnknownTargetException(
            QStringLiteral("Unknown service library \"%1\"").arg(request.library));
    Binding* binding = nullptr;
    {
        // Held for the lookup only, so that a long call does not hold up requests to other
        // services.
        std::lock_guard lock(bindingsMutex_);
        auto it = bindings_.find(request.service);
        if (it != bindings_.end()) binding = &it->second;
    }
    if (!binding)
        throw EROUnknownTargetException(
            QStringLiteral("Unknown service \"%1\"").arg(request.service));
    const OperationDecl* op = binding->decl->find(request.operation);
    if (!op)
        throw EROUnknownTargetException(QStringLiteral("Unknown operation \"%1\" of service \"%2\"")
                                            .arg(request.operation, request.service));

    // The arguments travel by name, in contract order, each of its declared type.
    std::size_t index = 0;
    for (const OperationParamDecl& p : op->params) {
        // Out parameters take no place in the request: for In a, Out b, In c the values must be a,
        // c, and index ends at 2.
        if (p.direction != Direction::In) continue;
        if (index >= request.values.size() || request.values[index].name != p.name)
            throw EROMessageFormatError(QStringLiteral("%1.%2: argument %3 expected")
                                            .arg(request.service, op->name, p.name));
        library_.CheckValue(p.type, request.values[index].value,
                            QStringLiteral("%1.%2.%3").arg(request.service, op->name, p.name));
        ++index;
    }
    if (index != request.values.size())
        throw EROMessageFormatError(
            QStringLiteral("%1.%2: too many arguments").arg(request.service, op->name));

    // May stay null: a service that requires no session is called without one.
    Session* session = sessions_.Find(request.clientId);
    if (session && !(session->channel() == channel)) session = nullptr;
    if (binding->sessionRequired && !session)
        throw EROSessionNotFoundException(
            QStringLiteral("Session %1 could not be found").arg(SessionIdText(request.clientId)));

    RemoteCall call(library_, *op, request, sessions_, session, channel);
    call.mayDefer_ = pending != nullptr;
    std::unique_ptr<IRemoteService> service;
    if (binding->instancing == Instancing::PerCall) {
        service = binding->factory();
        service->Invoke(call);
    } else {
        // The instance is made under the lock, so two first requests cannot create two. If the
        // factory throws, the next request tries again.
        std::lock_guard serviceLock(*binding->mutex);
        if (!binding->single) binding->single = binding->factory();
        binding->single->Invoke(call);
    }
    if (call.work_) {
        std::unique_ptr<PendingCall> p(new PendingCall);
        p->dispatcher_ = this;
        p->operation_ = op;
        p->channel_ = channel;
        p->sessionRequired_ = binding->sessionRequired;
        // Keeps a per-call instance alive until the PendingCall is destroyed, as the deferred
        // functions may use it. For a singleton this is null, and the mutex below is passed on
        // instead.
        p->service_ = std::move(service);
        if (binding->instancing == Instancing::Singleton) p->serviceMutex_ = binding->mutex.get();
        p->work_ = std::move(call.work_);
        p->then_ = std::move(call.then_);
        *pending = std::move(p);
        return std::nullopt;
    }
    return response(request, call, library_);
}

RemoteMessage Dispatcher::response(const RemoteMessage& request, const RemoteCall& call,
                                   const LibraryDecl& library) {
    RemoteMessage m;
    m.kind = RemoteMessageKind::Response;
    m.clientId = request.clientId;
    m.library = request.library;
    m.service = request.service;
    m.operation = request.operation;
    const OperationDecl& op = call.Operation();
    if (op.result) {
        Value v = call.Result() ? *call.Result() : NeutralValue(library, *op.result);
        // A handler's value of the wrong type raises here and reaches the client as an error, not
        // as a response that breaks the contract.
        library.CheckValue(*op.result, v, op.name + QStringLiteral(".Result"));
        m.values.push_back({QStringLiteral("Result"), std::move(v)});
    }
    for (const OperationParamDecl& p : op.params) {
        if (p.direction != Direction::Out) continue;
        // Only declared names are looked up, in contract order, so an out value set under another
        // name is not sent.
        auto it = call.Outs().find(p.name);
        Value v = it != call.Outs().end() ? it->second : NeutralValue(library, p.type);
        library.CheckValue(p.type, v, op.name + QLatin1Char('.') + p.name);
        m.values.push_back({p.name, std::move(v)});
    }
    return m;
}

}  // namespace fxn::remoting
