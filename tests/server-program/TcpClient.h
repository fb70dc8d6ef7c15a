// A test-side client of the server program: its own TCP connection and client id, calls by
// service and operation through the contract's RemoteCaller.
#pragma once

#include <memory>
#include <QUuid>

#include "data/FxnServer_Intf.h"
#include "platform/remoting/Client.h"
#include "platform/remoting/tcp/TcpClientChannel.h"

// Plays one remote user of the server under test. Call hands the service, the operation and the
// positional inputs to caller_, which works over this object's own channel_; Fxn5 fixes the
// service, and Login, Open and New build on the two and unwrap the result. Nothing here catches
// what a call throws, so a test can expect the exception itself. Passing another client's id() to
// the constructor gives two connections that claim the same client id.
class TcpClient {
public:
    explicit TcpClient(int port, QUuid id = QUuid::createUuid())
        : caller_(fxn::FxnServerLibrary(), channel_, id) {
        // The port and the 30-second limit on a request are set before the channel is activated.
        channel_.port = port;
        channel_.requestTimeoutMs = 30000;
        channel_.Activate();
    }
    fxn::remoting::CallResult Call(const char* service, const char* operation,
                                   std::vector<fxn::remoting::Value> inputs = {}) {
        return caller_.Call(QString::fromLatin1(service), QString::fromLatin1(operation),
                            std::move(inputs));
    }
    fxn::remoting::CallResult Fxn5(const char* operation,
                                   std::vector<fxn::remoting::Value> inputs = {}) {
        return Call(fxn::contract::kServiceFxn5, operation, std::move(inputs));
    }
    bool Login(const QString& user = "alice", const QString& password = "s3cret") {
        using fxn::remoting::Value;
        return Call(fxn::contract::kServiceLogin, "Login",
                    {Value::Utf8String(user), Value::Utf8String(password)})
            .result.toBool();
    }
    QString Open(const QString& name) {
        using fxn::remoting::Value;
        return Fxn5("OpenProject", {Value::WideString(name), Value::Boolean(false)})
            .result.toString();
    }
    QString New(const QString& name) {
        return Fxn5("NewProject", {fxn::remoting::Value::WideString(name)}).result.toString();
    }
    const QUuid& id() const { return caller_.clientId(); }
    fxn::remoting::TcpClientChannel& channel() { return channel_; }

private:
    // Declared before caller_ because members are constructed in this order and caller_'s
    // constructor is handed the channel; it is also destroyed after caller_.
    fxn::remoting::TcpClientChannel channel_;
    fxn::remoting::RemoteCaller caller_;
};
