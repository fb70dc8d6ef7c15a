// The in-process channel to the project server library.
#include "data/client/Fxn.Data.InProcessChannel.h"

#include <dlfcn.h>
#include <cstdint>
#include <cstring>
#include <memory>
#include <QDir>
#include <QFileInfo>
#include <QtEndian>

namespace fxn {

// Loads the project server library, starts it and passes request blocks to it through function
// pointers looked up by name. The constructor resolves the pointers and starts the server; the
// destructor stops it and then unloads it. Dispatch and ExchangeBlock both go through call, which
// holds the mutex, hands over a block with its length in front, checks the answer and gives a view
// of it to a reader before the block is freed.
QString TFxnInProcessChannel::LibraryFolder() {
    const QByteArray env = qgetenv(kFolderVariable);
    if (!env.isEmpty()) return QString::fromLocal8Bit(env);
    // The running program's own file, independent of the working folder.
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

TFxnInProcessChannel::TFxnInProcessChannel(const QString& folder) {
    const QString dir = folder.isEmpty() ? LibraryFolder() : folder;
    path_ = QDir(dir).absoluteFilePath(QString::fromLatin1(kLibraryFileName));
    handle_ = dlopen(QFile::encodeName(path_).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_)
        throw EFxnServerLibraryError(
            QStringLiteral("The project server library %1 cannot be loaded: %2")
                .arg(path_, QString::fromLocal8Bit(dlerror())));
    try {
        process_ = reinterpret_cast<ProcessFn>(symbol("DLLProcessMessage"));
        free_ = reinterpret_cast<FreeFn>(symbol("DLLFreeMessage"));
        auto start = reinterpret_cast<StartFn>(symbol("FxnServerStart"));
        stop_ = reinterpret_cast<StopFn>(symbol("FxnServerStop"));
        if (!start())
            throw EFxnServerLibraryError(
                QStringLiteral("The project server library %1 did not start").arg(path_));
    } catch (...) {
        // The destructor does not run when a constructor throws, so the library is unloaded here.
        // stop_ is cleared because the server did not come up.
        stop_ = nullptr;
        unload();
        throw;
    }
}

TFxnInProcessChannel::~TFxnInProcessChannel() {
    std::lock_guard lock(mutex_);
    // Stops before unloading, since stop_ points into the library's code; the lock waits for a
    // request still in progress.
    if (stop_) stop_();
    unload();
}

void* TFxnInProcessChannel::symbol(const char* name) {
    void* p = dlsym(handle_, name);
    if (!p)
        throw EFxnServerLibraryError(QStringLiteral("The project server library %1 has no %2")
                                         .arg(path_, QString::fromLatin1(name)));
    return p;
}

void TFxnInProcessChannel::unload() {
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
}

template <class Read>
auto TFxnInProcessChannel::call(const QByteArray& block, Read&& read) {
    // Taken before the answer gets its owner, so the answer is read and freed with the mutex still
    // held. A reader must not call back into the channel, as the mutex is not recursive.
    std::lock_guard lock(mutex_);
    void* answer = process_(block.constData(), static_cast<std::size_t>(block.size()));
    if (!answer)
        throw EFxnServerLibraryError(QStringLiteral("The project server library gave no answer"));
    // Freed on every way out, also when reading the answer fails.
    const std::unique_ptr<void, FreeFn> owned(answer, free_);
    auto* bytes = static_cast<const unsigned char*>(answer);
    const std::int32_t n = qFromLittleEndian<std::int32_t>(bytes);
    if (n < 0)
        throw EFxnServerLibraryError(
            QStringLiteral("The project server library gave a malformed answer"));
    // The view skips the 4 length bytes and points into the library's block, so a reader must copy
    // whatever it returns.
    return read(QByteArray::fromRawData(reinterpret_cast<const char*>(bytes + 4), n));
}

QByteArray TFxnInProcessChannel::Dispatch(const QByteArray& request) {
    // A block: 4-byte little-endian length, then the message bytes.
    QByteArray block(4, '\0');
    // A request of 3 bytes becomes a block of 7: 03 00 00 00 and then the 3 bytes.
    qToLittleEndian(static_cast<std::int32_t>(request.size()), block.data());
    block += request;
    // The view is copied: the library's block is freed on return.
    return call(block, [](const QByteArray& message) {
        return QByteArray(message.constData(), message.size());
    });
}

QByteArray TFxnInProcessChannel::EncodeBlock(const remoting::RemoteMessage& request,
                                             remoting::TrailingBytes* last) {
    QByteArray block = remoting::EncodeMessage(request, 4, last);
    // The length written into the 4 leading bytes does not count those bytes themselves.
    qToLittleEndian(static_cast<std::int32_t>(block.size() - 4), block.data());
    return block;
}

remoting::RemoteMessage TFxnInProcessChannel::ExchangeBlock(const QByteArray& block) {
    // Decoding copies every value out of the view (BinaryReader never shares its input).
    return call(block, [](const QByteArray& message) { return remoting::DecodeMessage(message); });
}

}  // namespace fxn
