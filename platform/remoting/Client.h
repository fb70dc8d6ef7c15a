// The client side of a remoting contract: builds a request from the contract's declaration of
// an operation, hands it to a channel and reads the result and the out arguments, or raises the
// typed error that the server sent. Service proxies are thin wrappers over Call.
#pragma once

#include <vector>
#include "platform/remoting/Contract.h"
#include "platform/remoting/Message.h"

namespace fxn::remoting {

// Carries one encoded request to the server and brings its encoded answer back.
class IClientChannel {
public:
    virtual ~IClientChannel() = default;
    virtual QByteArray Dispatch(const QByteArray& request) = 0;
    // A request encoded as the block this channel sends, with `last` as its last value when
    // given (EncodeMessage). A channel whose blocks hold more than the message (a length field
    // in front) encodes it straight into the block.
    virtual QByteArray EncodeBlock(const RemoteMessage& request, TrailingBytes* last = nullptr) {
        return EncodeMessage(request, 0, last);
    }
    // Sends a block of EncodeBlock and answers the decoded answer. A channel that can read the
    // answer where it lies (without copying its bytes first) does so.
    virtual RemoteMessage ExchangeBlock(const QByteArray& block) {
        return DecodeMessage(Dispatch(block));
    }
    // One request and its decoded answer.
    RemoteMessage Exchange(const RemoteMessage& request) {
        return ExchangeBlock(EncodeBlock(request));
    }
};

// A request encoded ahead of its sending, whose last input argument, a byte stream, was written
// straight into the block: the caller may keep parts of that stream (Stream, read with shared
// bytes) while and after the request is sent, instead of a copy of them.
class EncodedCall {
public:
    // The stream's bytes in the block, sharing its buffer.
    QByteArray Stream() const;

private:
    friend class RemoteCaller;
    QString service_;
    const OperationDecl* operation_ = nullptr;
    QByteArray block_;
    qsizetype at_ = 0;
    qsizetype size_ = 0;
};

struct CallResult {
    Value result;
    std::vector<Field> outs;  // declaration order
    const Value& Out(const QString& name) const;
};

class RemoteCaller {
public:
    RemoteCaller(const LibraryDecl& library, IClientChannel& channel, const QUuid& clientId);

    const QUuid& clientId() const { return clientId_; }

    // Calls `operation` of `service` with its input arguments in contract order. Raises
    // EROUnknownTargetException for an operation the contract does not declare, the typed error
    // of a server exception message, and EROMessageFormatError for a malformed answer.
    CallResult Call(const QString& service, const QString& operation, std::vector<Value> inputs);
    // The same call in two steps: its request encoded with the last input argument, which must
    // be declared a byte stream, written by `last.write` into the block (`last.name` is set
    // here), and then sent. Raises as Call does, and EROUnknownTargetException when the last
    // input argument is not a byte stream.
    EncodedCall Encode(const QString& service, const QString& operation, std::vector<Value> inputs,
                       TrailingBytes last);
    CallResult Send(const EncodedCall& call);

    // Sends a request as given, without checking it against the contract (tests of the server's
    // own checks use it).
    RemoteMessage SendRaw(const RemoteMessage& request);

private:
    // The request of `operation` with its inputs checked against the contract: all of its input
    // arguments but the last when `withoutLast`.
    RemoteMessage request(const QString& service, const QString& operation,
                          std::vector<Value> inputs, const OperationDecl*& op, bool withoutLast);
    CallResult answer(const OperationDecl& op, const RemoteMessage& answer) const;

    const LibraryDecl& library_;
    IClientChannel& channel_;
    QUuid clientId_;
};

// Raises the error that an exception message describes: the contract's class with the text
// "An exception was raised on the server: %s" and its published fields, or
// EROUnregisteredServerException "An exception of type %s was raised on the server: %s".
[[noreturn]] void RaiseRemoteException(const LibraryDecl& library, const RemoteMessage& message);

}  // namespace fxn::remoting
