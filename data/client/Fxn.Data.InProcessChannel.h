// The in-process channel: loads the project server library (libfxn7lsvr.so) with its own symbol
// scope, starts it, and carries request messages to it. Calls are strictly serialised: one
// request at a time, whatever thread asks. Messages are never compressed.
//
// The library is looked up in the program's own folder; the environment variable
// FXN_SERVER_LIBRARY_DIR names another folder (tests point it at the build's output folder).
#pragma once

#include <mutex>
#include <QString>
#include "platform/remoting/Client.h"

namespace fxn {

FXN_DECLARE_EXCEPTION(EFxnServerLibraryError, fxn::Exception);

class TFxnInProcessChannel : public remoting::IClientChannel {
public:
    static constexpr char kLibraryFileName[] = "libfxn7lsvr.so";
    static constexpr char kFolderVariable[] = "FXN_SERVER_LIBRARY_DIR";

    // The folder the library is loaded from: FXN_SERVER_LIBRARY_DIR when set, else the folder of
    // the running program.
    static QString LibraryFolder();

    // Loads and starts the library in `folder` (LibraryFolder() when empty). Raises
    // EFxnServerLibraryError when the library cannot be loaded, lacks an export or does not start.
    explicit TFxnInProcessChannel(const QString& folder = {});
    // Stops the server and unloads the library.
    ~TFxnInProcessChannel() override;
    TFxnInProcessChannel(const TFxnInProcessChannel&) = delete;
    TFxnInProcessChannel& operator=(const TFxnInProcessChannel&) = delete;

    const QString& libraryPath() const { return path_; }

    // Sends one request message and answers the response message. Raises EFxnServerLibraryError
    // when the library gives no answer or a malformed block.
    QByteArray Dispatch(const QByteArray& request) override;
    // A message encoded straight into a request block (its length in front), and the answer
    // decoded from the library's block before it is freed (the bytes of a content are copied
    // once).
    QByteArray EncodeBlock(const remoting::RemoteMessage& request,
                           remoting::TrailingBytes* last = nullptr) override;
    remoting::RemoteMessage ExchangeBlock(const QByteArray& block) override;

private:
    using ProcessFn = void* (*)(const void*, std::size_t);
    using FreeFn = void (*)(void*);
    using StartFn = bool (*)();
    using StopFn = void (*)();

    void* symbol(const char* name);
    // Hands a whole request block to the library and answers read(answer message), the answer
    // viewed in the library's block, which is freed afterwards.
    template <class Read>
    auto call(const QByteArray& block, Read&& read);
    void unload();

    std::mutex mutex_;
    QString path_;
    void* handle_ = nullptr;
    ProcessFn process_ = nullptr;
    FreeFn free_ = nullptr;
    StopFn stop_ = nullptr;
};

}  // namespace fxn
