// File locking of both deliverables.
#include "core/base/Fxn.Services.FileLocking.h"

#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>

namespace fxn {

namespace {

// Refuses wildcards, quotes, angle brackets, the pipe sign and control characters. A NUL among the
// latter would cut the path short when it is passed to open as a C string. Slashes are allowed,
// since resource names are paths.
bool hasInvalidPathChars(const QString& name) {
    for (QChar c : name) {
        const char16_t u = c.unicode();
        if (u < 32 || u == u'*' || u == u'?' || u == u'"' || u == u'<' || u == u'>' || u == u'|')
            return true;
    }
    return false;
}

// Device and inode together identify a file whatever its name. The answer is also false when
// either call fails, for instance because the path has been removed.
bool sameFile(int fd, const QByteArray& path) {
    struct stat a {
    }, b{};
    return ::fstat(fd, &a) == 0 && ::stat(path.constData(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

// What the holder of a lock writes into its file: program, process and host, one per line.
QByteArray holderRecord() {
    QString program =
        QCoreApplication::instance() ? QCoreApplication::applicationName() : QString();
    // A process without a QCoreApplication, or with an unnamed one, is identified by the kernel's
    // short process name. That text ends in a line break, hence the trimming.
    if (program.isEmpty()) {
        QFile comm(QStringLiteral("/proc/self/comm"));
        if (comm.open(QIODevice::ReadOnly))
            program = QString::fromLocal8Bit(comm.readAll()).trimmed();
    }
    char host[256] = {0};
    // gethostname need not terminate a name it had to cut. The zeroed buffer and the byte held
    // back make sure a terminator is there.
    if (::gethostname(host, sizeof host - 1) != 0) host[0] = 0;
    return "program=" + program.toUtf8() + "\npid=" + QByteArray::number(::getpid()) +
           "\nhost=" + QByteArray(host) + "\n";
}

// A value of the record as it may be shown: printable, short.
QString shown(const QByteArray& aValue) {
    QString s = QString::fromUtf8(aValue).left(64);
    // Unprintable characters become question marks, so that control characters in the record
    // cannot disturb the message it is shown in.
    for (QChar& c : s)
        if (!c.isPrint()) c = u'?';
    return s.trimmed();
}

std::function<void(const QString&)>& afterOpenHook() {
    static std::function<void(const QString&)> hook;
    return hook;
}

}  // namespace

// The hook runs in Lock between opening the file and locking it, the moment at which another
// process may remove the file. It is shared by all instances, and an empty function switches it
// off.
void TFxnServiceFileLocking::SetAfterOpenHook(std::function<void(const QString&)> aHook) {
    afterOpenHook() = std::move(aHook);
}

TFxnServiceFileLocking::~TFxnServiceFileLocking() {
    UnlockAll();
}

void TFxnServiceFileLocking::inject(container::Container& c) {
    // Not owned. It is null until injection, which is why each use tests it.
    FSvcDebugLogging = &c.resolve<IFxnServiceDebugLogging>();
}

QString TFxnServiceFileLocking::LockFileName(const QString& aResourceName) {
    const qsizetype slash = aResourceName.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = aResourceName.lastIndexOf(QLatin1Char('.'));
    // A dot counts only after the last slash: "/work/plan.abc" gives "/work/plan.lck", but
    // "/a.b/plan" gives "/a.b/plan.lck". Files that differ only in their extension share one lock
    // file.
    const QString stem = dot > slash ? aResourceName.left(dot) : aResourceName;
    return stem + QStringLiteral(".lck");
}

QString TFxnServiceFileLocking::HolderOf(const QString& aResourceName) {
    const QByteArray path = QFile::encodeName(LockFileName(aResourceName));
    // O_NOFOLLOW refuses a symbolic link as the last part of the path, and O_NONBLOCK keeps the
    // open from waiting on a FIFO that has no writer.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return {};
    struct stat st {};
    char buffer[1024];
    ssize_t n = 0;
    // Only a regular file is read, and a lock nobody holds tells nothing.
    const bool held = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                      ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    // The count stays 0 when the file is not held, which leads to the empty answer below. The
    // probe's descriptor is closed in either case, and a shared lock it did obtain ends with it.
    if (held) n = ::pread(fd, buffer, sizeof buffer, 0);
    ::close(fd);
    if (n <= 0) return {};
    QByteArray program, pid, host;
    for (const QByteArray& line : QByteArray(buffer, int(n)).split('\n')) {
        if (line.startsWith("program=")) program = line.mid(8);
        if (line.startsWith("pid=")) pid = line.mid(4);
        if (line.startsWith("host=")) host = line.mid(5);
    }
    // Parts that are missing are left out. A full record reads like "fxn7, process 412 on host1".
    QString who = shown(program);
    if (!pid.isEmpty() && pid.toLongLong() > 0)
        who += (who.isEmpty() ? QString() : QStringLiteral(", ")) +
               QStringLiteral("process %1").arg(pid.toLongLong());
    if (!shown(host).isEmpty())
        who +=
            (who.isEmpty() ? QString() : QStringLiteral(" ")) + QStringLiteral("on ") + shown(host);
    return who;
}

bool TFxnServiceFileLocking::IsHeld(const QString& aResourceName) const {
    for (const Held& h : FLockedResources)
        if (h.resource.compare(aResourceName, Qt::CaseInsensitive) == 0) return true;
    return false;
}

bool TFxnServiceFileLocking::Lock(const QString& aResourceName) {
    try {
        if (aResourceName.isEmpty() || hasInvalidPathChars(aResourceName)) return false;
        // Locks are not counted: locking a held name again succeeds without a new entry, and a
        // single Unlock then releases it.
        if (IsHeld(aResourceName)) return true;
        const QString lockFile = LockFileName(aResourceName);
        const QByteArray path = QFile::encodeName(lockFile);
        // The limit keeps the loop from running on when the file is replaced again and again.
        // After eight tries the lock counts as not obtained.
        for (int attempt = 0; attempt < 8; ++attempt) {
            // O_CLOEXEC matters for the lock itself: a program started by this process would
            // otherwise inherit the descriptor and keep the lock after we close ours.
            const int fd =
                ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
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
            // Who holds it, for the message of the one who finds it locked; a file that cannot
            // take the record still locks.
            const QByteArray record = holderRecord();
            // Emptied first, so that a shorter record leaves no tail of an earlier, longer one.
            if (::ftruncate(fd, 0) == 0 && ::pwrite(fd, record.constData(), record.size(), 0) < 0) {
            }
            // The descriptor stays open from here on, because closing it would give up the lock.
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
            // Erasing invalidates the iterator, so the loop must be left at once.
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
        // The names are copied first, because Unlock erases from FLockedResources and would
        // invalidate a loop running over it.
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
