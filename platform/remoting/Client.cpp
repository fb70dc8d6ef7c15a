// The client side of a remoting contract.
#include "platform/remoting/Client.h"

#include <algorithm>
#include "platform/remoting/BinaryIO.h"

namespace fxn::remoting {

// Turns a call into a request checked against the contract, passes it through the channel and
// turns the decoded answer into a CallResult, whose out arguments are looked up by name. Call does
// this in one go; Encode and Send split it, with the EncodedCall carrying the block and the
// operation needed to read the answer. An exception message from the server leaves through
// RaiseRemoteException instead. The caller keeps references to the contract and the channel, and
// an EncodedCall points into the contract, so these must outlive them.
const Value& CallResult::Out(const QString& name) const {
    for (const Field& f : outs)
        if (f.name == name) return f.value;
    throw EROMessageFormatError(QStringLiteral("The answer has no out argument %1").arg(name));
}

RemoteCaller::RemoteCaller(const LibraryDecl& library, IClientChannel& channel,
                           const QUuid& clientId)
    : library_(library), channel_(channel), clientId_(clientId) {}

RemoteMessage RemoteCaller::SendRaw(const RemoteMessage& request) {
    return channel_.Exchange(request);
}

// Inputs are matched by position and take their names from the contract. `op` is handed back
// because the answer can only be read with the same declaration; on a normal return it is not
// null.
RemoteMessage RemoteCaller::request(const QString& service, const QString& operation,
                                    std::vector<Value> inputs, const OperationDecl*& op,
                                    bool withoutLast) {
    const ServiceDecl* s = library_.findService(service);
    op = s ? s->find(operation) : nullptr;
    if (!op)
        throw EROUnknownTargetException(
            QStringLiteral("The contract has no operation %1.%2").arg(service, operation));
    RemoteMessage request;
    request.kind = RemoteMessageKind::Request;
    request.clientId = clientId_;
    request.library = library_.name;
    request.service = service;
    request.operation = operation;
    std::vector<const OperationParamDecl*> params;
    for (const OperationParamDecl& p : op->params)
        if (p.direction == Direction::In) params.push_back(&p);
    // The last input is left for the channel to write. With In a, Out b and In c as Binary, the
    // list a, c shrinks to a, and exactly one input is expected.
    if (withoutLast) {
        if (params.empty() || params.back()->type.kind != Kind::Binary)
            throw EROUnknownTargetException(
                QStringLiteral("%1.%2: the last argument is not a byte stream")
                    .arg(service, operation));
        params.pop_back();
    }
    std::size_t index = 0;
    for (const OperationParamDecl* p : params) {
        if (index >= inputs.size())
            throw EROUnknownTargetException(
                QStringLiteral("%1.%2: argument %3 missing").arg(service, operation, p->name));
        // Checked before the move on the next line, which gives the value away.
        library_.CheckValue(p->type, inputs[index], p->name);
        request.values.push_back({p->name, std::move(inputs[index])});
        ++index;
    }
    // Values left over raise: three inputs for two parameters end the loop with index 2.
    if (index != inputs.size())
        throw EROUnknownTargetException(
            QStringLiteral("%1.%2: too many arguments").arg(service, operation));
    return request;
}

CallResult RemoteCaller::answer(const OperationDecl& op, const RemoteMessage& answer) const {
    if (answer.kind == RemoteMessageKind::Exception) RaiseRemoteException(library_, answer);
    if (answer.kind != RemoteMessageKind::Response)
        throw EROMessageFormatError(QStringLiteral("The answer is not a response"));

    CallResult r;
    std::size_t at = 0;
    // Takes the next value of the answer, which must have the expected name. The order is thus
    // fixed: Result first, then the out arguments as declared, the same order that
    // Dispatcher::response writes.
    auto next = [&](const QString& name, const TypeRef& type) {
        if (at >= answer.values.size() || answer.values[at].name != name)
            throw EROMessageFormatError(QStringLiteral("The answer has no %1").arg(name));
        library_.CheckValue(type, answer.values[at].value, name);
        return answer.values[at++].value;
    };
    if (op.result) r.result = next(QStringLiteral("Result"), *op.result);
    for (const OperationParamDecl& p : op.params)
        if (p.direction == Direction::Out) r.outs.push_back({p.name, next(p.name, p.type)});
    return r;
}

CallResult RemoteCaller::Call(const QString& service, const QString& operation,
                              std::vector<Value> inputs) {
    const OperationDecl* op = nullptr;
    // A statement of its own, as `op` has to be set before the next line dereferences it.
    const RemoteMessage message = request(service, operation, std::move(inputs), op, false);
    return answer(*op, SendRaw(message));
}

EncodedCall RemoteCaller::Encode(const QString& service, const QString& operation,
                                 std::vector<Value> inputs, TrailingBytes last) {
    EncodedCall call;
    const RemoteMessage message =
        request(service, operation, std::move(inputs), call.operation_, true);
    const auto& params = call.operation_->params;
    // Searches backwards for the last In parameter, passing over Out parameters declared after it.
    // It is always found, as request has raised if there was none.
    last.name = std::find_if(params.rbegin(), params.rend(), [](const OperationParamDecl& p) {
                    return p.direction == Direction::In;
                })->name;
    call.block_ = channel_.EncodeBlock(message, &last);
    // Position and length are read after EncodeBlock, which receives `last` by pointer to fill
    // them in.
    call.at_ = last.at;
    call.size_ = last.written;
    return call;
}

CallResult RemoteCaller::Send(const EncodedCall& call) {
    // A default-constructed EncodedCall has no operation, and without one the answer could not be
    // read.
    if (!call.operation_)
        throw EROUnknownTargetException(QStringLiteral("The call was not encoded"));
    return answer(*call.operation_, channel_.ExchangeBlock(call.block_));
}

QByteArray EncodedCall::Stream() const {
    // The part has its own reference to the buffer, so it stays valid after this EncodedCall is
    // gone.
    return SharedPart(block_, at_, size_);
}

void RaiseRemoteException(const LibraryDecl& library, const RemoteMessage& m) {
    // A class declared without a factory is treated like an undeclared one and falls through to
    // the errors below.
    if (const ExceptionDecl* decl = library.findException(m.exceptionClass); decl && decl->create) {
        std::unique_ptr<EROException> e = decl->create(
            QStringLiteral("An exception was raised on the server: %1").arg(m.exceptionMessage));
        e->AssignFields(m.values);
        // `throw *e` would throw a sliced copy of static type EROException, so the instance raises
        // itself, after its fields are set.
        e->Raise();
    }
    // Keeps its own type even if the contract does not declare it, so callers can catch a lost
    // session; the text gets no prefix.
    if (m.exceptionClass == QLatin1String("EROSessionNotFoundException"))
        throw EROSessionNotFoundException(m.exceptionMessage);
    throw EROUnregisteredServerException(
        QStringLiteral("An exception of type %1 was raised on the server: %2")
            .arg(m.exceptionClass, m.exceptionMessage));
}

}  // namespace fxn::remoting
