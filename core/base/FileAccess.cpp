/*
 * Moves whole files between disk and byte arrays with POSIX calls, and refuses to write the files
 * of the open project. SetProtectedProjectFile replaces the shared list of protected names,
 * guarded by one mutex. WriteWholeFile asks IsProtectedFile before it opens anything, so the
 * project must be registered before the refusal can work; reading does not consult the list. Both
 * transfers report failure by returning false with an error text.
 */
#include "core/base/FileAccess.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/base/Fxn.Services.FileLocking.h"

namespace fxn {

namespace {

std::mutex gProtectedMutex;
QStringList gProtectedFiles;  // absolute names, folders resolved

QString systemText(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

// The absolute name with the folder's links resolved (the file itself may not exist yet).
QString resolvedName(const QString& aFileName) {
    const QFileInfo info(QDir::cleanPath(QFileInfo(aFileName).absoluteFilePath()));
    // canonicalFilePath is empty for a folder that does not exist; the absolute path is used then.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return (folder.isEmpty() ? info.absolutePath() : folder) + QLatin1Char('/') + info.fileName();
}

// Device and inode together identify a file, so a hard or symbolic link under another name matches
// too. If either file is missing the answer is false.
bool sameFile(const QByteArray& a, const QByteArray& b) {
    struct stat sa {
    }, sb{};
    return ::stat(a.constData(), &sa) == 0 && ::stat(b.constData(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// An interrupted close counts as done. Trying again could close a descriptor that another thread
// has just been given.
int closeChecked(int fd) {
    return ::close(fd) == 0 || errno == EINTR ? 0 : errno;
}

}  // namespace

bool ReadWholeFile(const QString& aFileName, QByteArray& aBytes, QString& aError) {
    const QByteArray path = QFile::encodeName(aFileName);
    // Opened without blocking, so a FIFO with no writer cannot hold the open itself.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        aError = systemText(errno);
        return false;
    }
    struct stat st {};
    // Checks the opened descriptor, not the name, so the answer holds for the very file that is
    // read. Folders, which can be opened for reading, stop here.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        aError = QStringLiteral("Not a regular file");
        ::close(fd);
        return false;
    }
    if (st.st_size > kFxnMaxWholeFileSize) {
        aError = QStringLiteral("File too large");
        ::close(fd);
        return false;
    }
    QByteArray bytes;
    // The size is only a hint; the loop reads until read returns 0.
    bytes.reserve(static_cast<qsizetype>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            aError = systemText(errno);
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        if (bytes.size() + n > kFxnMaxWholeFileSize) {  // the file grew while being read
            aError = QStringLiteral("File too large");
            ::close(fd);
            return false;
        }
        bytes.append(buffer, static_cast<qsizetype>(n));
    }
    ::close(fd);
    // The caller's array is touched only on success.
    aBytes = std::move(bytes);
    return true;
}

bool WriteWholeFile(const QString& aFileName, const QByteArray& aBytes, QString& aError) {
    // Must come before the open, because O_TRUNC would already have emptied the file.
    if (IsProtectedFile(aFileName)) {
        aError = QStringLiteral("The open project's files cannot be written by a script");
        return false;
    }
    const QByteArray path = QFile::encodeName(aFileName);
    // Without blocking: a FIFO with no reader fails at once instead of waiting forever.
    const int fd =
        ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) {
        aError = systemText(errno);
        return false;
    }
    // Back to blocking mode, so a full pipe makes write wait instead of failing.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    const char* p = aBytes.constData();
    qsizetype left = aBytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR) continue;
        // A write of 0 bytes is treated as an I/O error, or the loop might never end.
        if (n <= 0) {
            aError = systemText(n < 0 ? errno : EIO);
            ::close(fd);
            return false;
        }
        p += n;
        left -= n;
    }
    // Some file systems report a failed write only on close.
    if (const int error = closeChecked(fd)) {
        aError = systemText(error);
        return false;
    }
    return true;
}

// An empty name clears the protection. For "p.db" the list holds that file, its lock file and
// "p.db-journal", "p.db-wal" and "p.db-shm".
void SetProtectedProjectFile(const QString& aProjectFile) {
    QStringList names;
    if (!aProjectFile.isEmpty()) {
        const QString project = resolvedName(aProjectFile);
        names << project << resolvedName(TFxnServiceFileLocking::LockFileName(aProjectFile))
              << project + QStringLiteral("-journal") << project + QStringLiteral("-wal")
              << project + QStringLiteral("-shm");
    }
    // Taken only now, so the disk lookups above do not hold up other threads.
    std::lock_guard<std::mutex> lock(gProtectedMutex);
    gProtectedFiles = names;
}

bool IsProtectedFile(const QString& aFileName) {
    if (aFileName.isEmpty()) return false;
    const QString name = resolvedName(aFileName);
    const QByteArray path = QFile::encodeName(name);
    std::lock_guard<std::mutex> lock(gProtectedMutex);
    for (const QString& p : gProtectedFiles) {
        // The name test covers files that do not exist yet, and sameFile covers links to existing
        // ones.
        if (p == name || sameFile(QFile::encodeName(p), path)) return true;
    }
    return false;
}

}  // namespace fxn
