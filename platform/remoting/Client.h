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
    // One request and its decoded answer. A channel that can encode into its own block and read
    // the answer where it lies (without copying its bytes first) does so.
    virtual RemoteMessage Exchange(const RemoteMessage& request) {
        return DecodeMessage(Dispatch(EncodeMessage(request)));
    }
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

    // Sends a request as given, without checking it against the contract (tests of the server's
    // own checks use it).
    RemoteMessage SendRaw(const RemoteMessage& request);

private:
    const LibraryDecl& library_;
    IClientChannel& channel_;
    QUuid clientId_;
};

// Raises the error that an exception message describes: the contract's class with the text
// "An exception was raised on the server: %s" and its published fields, or
// EROUnregisteredServerException "An exception of type %s was raised on the server: %s".
[[noreturn]] void RaiseRemoteException(const LibraryDecl& library, const RemoteMessage& message);

}  // namespace fxn::remoting
