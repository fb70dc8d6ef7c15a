// A folder that refuses every new file, also to root: a small tmpfs remounted read-only when the
// test may mount (root, who writes through any permission bits), else a folder without write
// permission. Files put there before Seal() stay readable.
#pragma once

#include <sys/mount.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString& at) : path_(at) {
        QDir().mkpath(at);
        mounted_ = geteuid() == 0 &&
                   ::mount("tmpfs", at.toLocal8Bit().constData(), "tmpfs", 0, "size=4m") == 0;
    }
    ~ReadOnlyFolder() {
        if (mounted_)
            ::umount2(path_.toLocal8Bit().constData(), MNT_DETACH);
        else
            QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    QString FilePath(const QString& aName) const { return QDir(path_).filePath(aName); }
    // How the folder was made read-only, for a test's messages.
    const char* Kind() const { return mounted_ ? "read-only tmpfs" : "folder without write bit"; }

    // From now on nothing new can be written into the folder; false when that failed (root
    // without the right to mount: the permission bits would not stop it).
    bool Seal() {
        if (mounted_)
            return ::mount("tmpfs", path_.toLocal8Bit().constData(), "tmpfs",
                           MS_REMOUNT | MS_RDONLY, nullptr) == 0;
        if (geteuid() == 0) return false;
        return QFile::setPermissions(path_, QFile::ReadOwner | QFile::ExeOwner);
    }

private:
    QString path_;
    bool mounted_ = false;
};
