// File locking of both deliverables.
#include "core/base/Fxn.Services.FileLocking.h"

#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

namespace fxn {

namespace {

bool hasInvalidPathChars(const QString& name) {
    for (QChar c : name) {
        const char16_t u = c.unicode();
        if (u < 32 || u == u'*' || u == u'?' || u == u'"' || u == u'<' || u == u'>' || u == u'|')
            return true;
    }
    return false;
}

bool sameFile(int fd, const QByteArray& path) {
    struct stat a {
    }, b{};
    return ::fstat(fd, &a) == 0 && ::stat(path.constData(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

std::function<void(const QString&)>& afterOpenHook() {
    static std::function<void(const QString&)> hook;
    return hook;
}

}  // namespace

void TFxnServiceFileLocking::SetAfterOpenHook(std::function<void(const QString&)> aHook) {
    afterOpenHook() = std::move(aHook);
}

TFxnServiceFileLocking::~TFxnServiceFileLocking() {
    UnlockAll();
}

void TFxnServiceFileLocking::inject(container::Container& c) {
    FSvcDebugLogging = &c.resolve<IFxnServiceDebugLogging>();
}

QString TFxnServiceFileLocking::LockFileName(const QString& aResourceName) {
    const qsizetype slash = aResourceName.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = aResourceName.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > slash ? aResourceName.left(dot) : aResourceName;
    return stem + QStringLiteral(".lck");
}

bool TFxnServiceFileLocking::IsHeld(const QString& aResourceName) const {
    for (const Held& h : FLockedResources)
        if (h.resource.compare(aResourceName, Qt::CaseInsensitive) == 0) return true;
    return false;
}

bool TFxnServiceFileLocking::Lock(const QString& aResourceName) {
    try {
        if (aResourceName.isEmpty() || hasInvalidPathChars(aResourceName)) return false;
        if (IsHeld(aResourceName)) return true;
        const QString lockFile = LockFileName(aResourceName);
        const QByteArray path = QFile::encodeName(lockFile);
        for (int attempt = 0; attempt < 8; ++attempt) {
            const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0) return false;
            if (afterOpenHook()) afterOpenHook()(lockFile);
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                ::close(fd);
                return false;  // another holder
            }
            if (!sameFile(fd, path)) {
                // The file was removed (or replaced) between our open and our lock: the lock we
                // hold is on a file nobody will look at. Take it again on what the path is now.
                ::close(fd);
                continue;
            }
            if (::ftruncate(fd, 0) != 0) {
                // An empty marker is all that is needed; a file we cannot truncate still locks.
            }
            FLockedResources.push_back({aResourceName, lockFile, fd});
            return true;
        }
        return false;
    } catch (const std::exception& e) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(e, QStringLiteral("TFxnServiceFileLocking.Lock(\"%s\")"),
                                           {aResourceName});
        return false;
    }
}

void TFxnServiceFileLocking::Unlock(const QString& aResourceName) {
    try {
        for (auto it = FLockedResources.begin(); it != FLockedResources.end(); ++it) {
            if (it->resource.compare(aResourceName, Qt::CaseInsensitive) != 0) continue;
            const QByteArray path = QFile::encodeName(it->lockFile);
            // Remove the file while still holding the lock, and only when it is still ours.
            if (sameFile(it->fd, path)) ::unlink(path.constData());
            ::close(it->fd);
            FLockedResources.erase(it);
            return;
        }
    } catch (const std::exception& e) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(
                e, QStringLiteral("TFxnServiceFileLocking.Unlock(\"%s\")"), {aResourceName});
    }
}

void TFxnServiceFileLocking::UnlockAll() {
    try {
        QStringList names;
        for (const Held& h : FLockedResources) names << h.resource;
        for (const QString& name : names) Unlock(name);
    } catch (const std::exception& e) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(e, QStringLiteral("TFxnFileLocking.UnlockAll"));
    }
}

namespace services_filelocking {
void RegisterTypes(container::Container& c) {
    c.registerSingleton<IFxnServiceFileLocking, TFxnServiceFileLocking>("TFxnServiceFileLocking");
}
}  // namespace services_filelocking

}  // namespace fxn
