// A full disk for fault-injection tests: a small tmpfs mounted for the test when it may mount
// (root), else a limit on the size of every file written meanwhile (RLIMIT_FSIZE, its signal
// ignored), so that writes fail part-way as on a full disk.
#pragma once

#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <QString>

class SmallDisk {
public:
    explicit SmallDisk(const QString& at) : path_(at) {
        QDir().mkpath(at);
        mounted_ = geteuid() == 0 &&
                   ::mount("tmpfs", at.toLocal8Bit().constData(), "tmpfs", 0, "size=16m") == 0;
    }
    ~SmallDisk() {
        Grow();
        if (mounted_) ::umount2(path_.toLocal8Bit().constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    const QString& Path() const { return path_; }
    bool Mounted() const { return mounted_; }
    // The message a write fails with once the disk is full.
    QString FullMessage() const {
        return mounted_ ? QStringLiteral("No space left on device")
                        : QStringLiteral("File too large");
    }

    // Leaves room for about `freeBytes` more: the tmpfs shrunk to what it holds, else every
    // file of this process limited to the largest file in the folder and that much more.
    bool Fill(qint64 freeBytes) {
        if (!mounted_) {
            ::signal(SIGXFSZ, SIG_IGN);
            ::getrlimit(RLIMIT_FSIZE, &saved_);
            limited_ = true;
            qint64 largest = 0;
            for (const QFileInfo& f : QDir(path_).entryInfoList(QDir::Files))
                largest = std::max(largest, f.size());
            const rlimit limit{rlim_t(largest + freeBytes), saved_.rlim_max};
            return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
        }
        struct statvfs s {};
        if (::statvfs(path_.toLocal8Bit().constData(), &s) != 0) return false;
        const qint64 used = qint64(s.f_blocks - s.f_bfree) * qint64(s.f_frsize);
        const QByteArray options = "size=" + QByteArray::number(used + freeBytes);
        return ::mount("tmpfs", path_.toLocal8Bit().constData(), "tmpfs", MS_REMOUNT,
                       options.constData()) == 0;
    }
    // Room again.
    bool Grow() {
        if (limited_) {
            limited_ = false;
            return ::setrlimit(RLIMIT_FSIZE, &saved_) == 0;
        }
        return !mounted_ || ::mount("tmpfs", path_.toLocal8Bit().constData(), "tmpfs", MS_REMOUNT,
                                    "size=16m") == 0;
    }

private:
    QString path_;
    bool mounted_ = false, limited_ = false;
    rlimit saved_{};
};
