// A minimal test-side client of the server library: loads libfxn7lsvr.so from FXN_BIN_DIR,
// starts it, and carries request blocks through its exports. Calls go through the contract's
// RemoteCaller, as the program's proxies do.
#pragma once

#include <dlfcn.h>
#include <unistd.h>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <QtEndian>

#include "data/FxnServer_Intf.h"
#include "platform/remoting/Client.h"
#include "platform/remoting/Sessions.h"

namespace fxntest {

// Loads the server library at run time and lets a test talk to it as a remote client would.
// ServerLibrary resolves the exports and wraps a message into a length-prefixed block and back;
// DllChannel offers that to the contract's RemoteCaller; Client joins one channel and one caller
// under a fresh random id. A call runs from Client::Call through RemoteCaller and
// DllChannel::Dispatch to SendBlock and the library's Process export. The constructor only loads,
// so the owner calls Start before the first request and Stop before destruction. Channels keep a
// reference to the ServerLibrary, which must therefore outlive its clients.
class ServerLibrary {
public:
    using ProcessFn = void* (*)(const void*, std::size_t);
    using FreeFn = void (*)(void*);
    using StartFn = bool (*)();
    using StopFn = void (*)();
    using EventFn = void (*)(void*, const void*, std::int32_t);
    using RegisterFn = bool (*)(const unsigned char*, EventFn, void*);
    using UnregisterFn = void (*)(const unsigned char*);

    ServerLibrary() {
        // FXN_BIN_DIR names the program's folder; without it, the build tree's, beside tests/bin.
        const char* dir = std::getenv("FXN_BIN_DIR");
        std::string path = dir ? std::string(dir) : selfDir() + "/../../bin";
        path += "/libfxn7lsvr.so";
        // RTLD_NOW makes an unresolved symbol fail here with a message instead of in the middle of
        // a test; RTLD_LOCAL keeps the library's symbols out of the lookups of libraries loaded
        // later.
        handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_) {
            // Every test needs the library: stop at once with the reason.
            std::fprintf(stderr, "cannot load %s: %s\n", path.c_str(), dlerror());
            std::exit(1);
        }
        // sym throws on a missing name, so a constructed object has its export pointers set and
        // callers need no null checks.
        Process = sym<ProcessFn>("DLLProcessMessage");
        Free = sym<FreeFn>("DLLFreeMessage");
        Start = sym<StartFn>("FxnServerStart");
        Stop = sym<StopFn>("FxnServerStop");
        Register = sym<RegisterFn>("DLLRegisterEventHandler");
        Unregister = sym<UnregisterFn>("DLLUnRegisterEventHandler");
    }
    ~ServerLibrary() {
        if (handle_) dlclose(handle_);
    }
    void* handle() const { return handle_; }

    // Sends `block` as given and answers the message of the response block.
    QByteArray SendBlock(const QByteArray& block) {
        void* answer = Process(block.constData(), static_cast<std::size_t>(block.size()));
        if (!answer) throw std::runtime_error("no answer block");
        auto* bytes = static_cast<const unsigned char*>(answer);
        std::int32_t n = qFromLittleEndian<std::int32_t>(bytes);
        // The first four bytes hold the message length without themselves. The bytes are copied
        // out because the block belongs to the library and goes back through its own Free.
        QByteArray message(reinterpret_cast<const char*>(bytes + 4), n);
        Free(answer);
        return message;
    }
    // Builds the framing SendBlock expects: a message of 3 bytes becomes 03 00 00 00 and then the
    // message, 7 bytes in all.
    static QByteArray Block(const QByteArray& message) {
        QByteArray block(4, '\0');
        qToLittleEndian(static_cast<std::int32_t>(message.size()), block.data());
        return block + message;
    }

    ProcessFn Process = nullptr;
    FreeFn Free = nullptr;
    StartFn Start = nullptr;
    StopFn Stop = nullptr;
    RegisterFn Register = nullptr;
    UnregisterFn Unregister = nullptr;

private:
    static std::string selfDir() {
        char buf[4096];
        ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
        if (n <= 0) return ".";
        // readlink writes no terminating zero, so the string is built from the returned length.
        std::string p(buf, static_cast<std::size_t>(n));
        return p.substr(0, p.rfind('/'));
    }
    template <class F>
    F sym(const char* name) {
        void* p = dlsym(handle_, name);
        if (!p) throw std::runtime_error(std::string("missing export ") + name);
        return reinterpret_cast<F>(p);
    }
    void* handle_ = nullptr;
};

class DllChannel : public fxn::remoting::IClientChannel {
public:
    explicit DllChannel(ServerLibrary& lib) : lib_(lib) {}
    QByteArray Dispatch(const QByteArray& request) override {
        return lib_.SendBlock(ServerLibrary::Block(request));
    }

private:
    ServerLibrary& lib_;
};

// One client: its own id, calls by service and operation.
class Client {
public:
    explicit Client(ServerLibrary& lib)
        : channel_(lib), caller_(fxn::FxnServerLibrary(), channel_, QUuid::createUuid()) {}
    fxn::remoting::CallResult Call(const char* service, const char* operation,
                                   std::vector<fxn::remoting::Value> inputs = {}) {
        return caller_.Call(QString::fromLatin1(service), QString::fromLatin1(operation),
                            std::move(inputs));
    }
    fxn::remoting::CallResult Fxn5(const char* operation,
                                   std::vector<fxn::remoting::Value> inputs = {}) {
        return Call(fxn::contract::kServiceFxn5, operation, std::move(inputs));
    }
    void Login(const QString& user = {}) {
        using fxn::remoting::Value;
        Call(fxn::contract::kServiceLogin, "Login",
             {Value::Utf8String(user), Value::Utf8String({})});
    }
    fxn::remoting::RemoteCaller& caller() { return caller_; }

private:
    // Members are initialised in declaration order, and caller_ is built from channel_, so
    // channel_ has to stay first.
    DllChannel channel_;
    fxn::remoting::RemoteCaller caller_;
};

}  // namespace fxntest
