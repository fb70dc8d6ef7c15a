// Exported entry points of the project server library. The program loads the library, calls
// FxnServerStart, passes request blocks to DLLProcessMessage and frees every answer with
// DLLFreeMessage; FxnServerStop runs before the library is unloaded. Nothing runs in ELF
// constructors or destructors, and no C++ error leaves an export.
//
// A block is a heap block: a 4-byte little-endian length N, then N message bytes.
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <QtEndian>

#include "core/base/Fxn.Services.DebugLogging.h"
#include "data/FxnServer_Intf.h"
#include "platform/container/Container.h"
#include "platform/remoting/Message.h"
#include "server/Fxn.Svr.Init.h"
#include "server/Fxn.Svr.Remoting.Server.h"
#include "server/Fxn.Svr.Rules.Server.h"
#include "server/Fxn.Svr.Services.Application.Dll.h"

#define FXN_EXPORT extern "C" __attribute__((visibility("default")))

using fxn::container::Container;
using fxn::container::ServiceLocator;
using namespace fxn::svr;

namespace {

std::mutex gStateMutex;
bool gRunning = false;

// The library's own container while the server runs (its own copy of the locator).
TFxnSvrRemotingServer* server() {
    std::lock_guard lock(gStateMutex);
    if (!gRunning) return nullptr;
    return &ServiceLocator::global().resolve<TFxnSvrRemotingServer>();
}

// Answer blocks are their encoded messages (encoded after four bytes left for the length), handed
// out by their data and kept here until DLLFreeMessage, so that no further copy of a topic's
// content is made. The table exists while blocks are out or the server runs: nothing of it is
// made or destroyed by ELF constructors and destructors.
std::mutex gBlocksMutex;
std::unordered_map<const void*, QByteArray>* gBlocks = nullptr;

// The block of `message`, whose first four bytes are left for the length.
void* keepBlock(QByteArray message) {
    qToLittleEndian(static_cast<std::int32_t>(message.size() - 4), message.data());
    void* block = message.data();
    std::lock_guard lock(gBlocksMutex);
    if (!gBlocks) gBlocks = new std::unordered_map<const void*, QByteArray>();
    gBlocks->emplace(block, std::move(message));
    return block;
}

// Drops the table once the server is stopped and no block is out.
void dropBlocksIfIdle(bool running) {
    if (gBlocks && gBlocks->empty() && !running) {
        delete gBlocks;
        gBlocks = nullptr;
    }
}

void* errorBlock(const QString& className, const QString& text) {
    fxn::remoting::RemoteMessage none;
    return keepBlock(
        fxn::remoting::EncodeMessage(fxn::remoting::ExceptionMessage(none, className, text), 4));
}

}  // namespace

// Starts the server: builds the library's own service container and runs the application
// service. Answers true when the server runs (also when it already did).
FXN_EXPORT bool FxnServerStart() {
    try {
        std::lock_guard lock(gStateMutex);
        if (gRunning) return true;
        static std::once_flag rulesRegistered;
        std::call_once(rulesRegistered, RegisterServerRules);
        // The library logs as the server: its own configuration file and session name.
        fxn::TFxnServiceDebugLogging::SetDeliverable(fxn::TFxnServiceType::stServer);
        ServiceLocator::reset();
        Container& c = ServiceLocator::global();
        TFxnSvrInit::BuildDiContainer(c);
        c.resolve<IFxnSvrServiceApplication>().Run();
        gRunning = true;
        return true;
    } catch (...) {
        ServiceLocator::reset();
        return false;
    }
}

// Stops the server and tears its container down (sessions, projects and locks go with it).
FXN_EXPORT void FxnServerStop() {
    try {
        std::lock_guard lock(gStateMutex);
        if (!gRunning) return;
        gRunning = false;
        ServiceLocator::global().resolve<IFxnSvrServiceApplication>().CleanUp();
        ServiceLocator::reset();
        std::lock_guard blocksLock(gBlocksMutex);
        dropBlocksIfIdle(false);
    } catch (...) {
        // Stopping must never take the host down.
    }
}

// Takes a request block of blockSize bytes and answers a new block in the same layout, which the
// caller frees with DLLFreeMessage. A length field outside 0 .. blockSize - 4, a missing block or
// a stopped server are answered with an exception message; bytes after the message are ignored.
// Answers nullptr only when no memory is left for the answer.
FXN_EXPORT void* DLLProcessMessage(const void* request, std::size_t blockSize) {
    try {
        if (!request || blockSize < 4)
            return errorBlock(QStringLiteral("EROMessageFormatError"),
                              QStringLiteral("The request block is too short"));
        const auto* bytes = static_cast<const unsigned char*>(request);
        std::int32_t length = qFromLittleEndian<std::int32_t>(bytes);
        if (length < 0 || static_cast<std::size_t>(length) > blockSize - 4)
            return errorBlock(QStringLiteral("EROMessageFormatError"),
                              QStringLiteral("The length field of the request block (%1) does "
                                             "not fit the block of %2 bytes")
                                  .arg(length)
                                  .arg(blockSize));
        TFxnSvrRemotingServer* s = server();
        if (!s)
            return errorBlock(QStringLiteral("EROException"),
                              QStringLiteral("The project server is not running"));
        // Read in place: the request is decoded during the call and not kept.
        const QByteArray message =
            QByteArray::fromRawData(reinterpret_cast<const char*>(bytes + 4), length);
        return keepBlock(s->ProcessMessage(message, {}, 4));
    } catch (...) {
        try {
            return errorBlock(QStringLiteral("EROException"),
                              QStringLiteral("The request could not be processed"));
        } catch (...) {
            return nullptr;
        }
    }
}

// Frees a block answered by DLLProcessMessage; any other pointer is ignored.
FXN_EXPORT void DLLFreeMessage(void* block) {
    try {
        QByteArray released;  // freed after the lock is left
        bool running = false;
        {
            std::lock_guard lock(gStateMutex);
            running = gRunning;
        }
        std::lock_guard lock(gBlocksMutex);
        if (!gBlocks) return;
        auto it = gBlocks->find(block);
        if (it == gBlocks->end()) return;
        released = std::move(it->second);
        gBlocks->erase(it);
        dropBlocksIfIdle(running);
    } catch (...) {
        // Freeing must never take the host down.
    }
}

using FxnEventCallback = void (*)(void* context, const void* data, std::int32_t count);

// Registers the event callback of a session (16-byte id); a null callback registers nothing.
// Answers false only when the server is not running.
FXN_EXPORT bool DLLRegisterEventHandler(const unsigned char* clientId, FxnEventCallback callback,
                                        void* context) {
    try {
        TFxnSvrRemotingServer* s = server();
        if (!s) return false;
        if (callback && clientId)
            s->RegisterEventHandler(
                QUuid::fromRfc4122(QByteArrayView(reinterpret_cast<const char*>(clientId), 16)),
                callback, context);
        return true;
    } catch (...) {
        return false;
    }
}

// Removes the event callback of a session; a session that never registered is no error.
FXN_EXPORT void DLLUnRegisterEventHandler(const unsigned char* clientId) {
    try {
        TFxnSvrRemotingServer* s = server();
        if (s && clientId)
            s->UnRegisterEventHandler(
                QUuid::fromRfc4122(QByteArrayView(reinterpret_cast<const char*>(clientId), 16)));
    } catch (...) {
    }
}
