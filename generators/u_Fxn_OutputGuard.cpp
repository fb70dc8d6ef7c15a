// Where a build may write: its output folder and below, never over a project, and over an
// existing file only when a build of the same project wrote it.
#include "generators/u_Fxn_OutputGuard.h"
#include <cstring>
#include <cerrno>
#include <sys/statvfs.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSaveFile>

namespace fxn {

namespace {

QString withSlash(QString path) {
    if (!path.isEmpty() && !path.endsWith(u'/')) path += u'/';
    return path;
}

// The records of this run of the program when no record folder is kept, by record key.
QHash<QString, QSet<QString>>& memoryRecords() {
    static QHash<QString, QSet<QString>> records;
    return records;
}
QMutex gMemoryLock;
const QString kMemory = QStringLiteral(":memory:");

// A record holds one relative path a line; a record past this size is not read (no build wrote
// it).
constexpr qint64 kMaxRecordBytes = 64 * 1024 * 1024;

// How much of an SQLite file is searched for the tables of a project: its schema comes first.
constexpr qint64 kProjectSchemaBytes = 4 * 1024 * 1024;

QString recordKey(const QString& aProject, const QString& aFolder) {
    return QString::fromLatin1(
        QCryptographicHash::hash((aProject + u'\n' + aFolder).toUtf8(), QCryptographicHash::Sha1)
            .toHex());
}

}  // namespace

QString TFxnOutputGuard::CanonicalOf(const QString& path) {
    QString existing = QDir::cleanPath(path);
    QStringList tail;
    while (!existing.isEmpty() && !QFileInfo::exists(existing) &&
           !QFileInfo(existing).isSymLink()) {
        const int slash = existing.lastIndexOf(u'/');
        if (slash < 0) return {};
        tail.prepend(existing.mid(slash + 1));
        existing = slash == 0 ? QStringLiteral("/") : existing.left(slash);
    }
    QString canonical = QFileInfo(existing).canonicalFilePath();
    if (canonical.isEmpty()) return {};  // a dangling link
    for (const QString& part : tail) canonical = withSlash(canonical) + part;
    return canonical;
}

QString TFxnCanonicalPaths::Of(const QString& aPath) {
    const QString clean = QDir::cleanPath(aPath);
    const qsizetype slash = clean.lastIndexOf(u'/');
    const QFileInfo file(clean);
    if (slash <= 0 || file.isSymLink()) return TFxnOutputGuard::CanonicalOf(clean);
    const QString folder = clean.left(slash);
    auto found = FFolders.constFind(folder);
    if (found == FFolders.constEnd()) {
        const QString canonical = TFxnOutputGuard::CanonicalOf(folder);
        // A folder that does not exist yet is resolved again once it does.
        if (canonical.isEmpty() || !QFileInfo(folder).isDir())
            return canonical.isEmpty() ? QString() : withSlash(canonical) + clean.mid(slash + 1);
        found = FFolders.insert(folder, canonical);
    }
    return withSlash(*found) + clean.mid(slash + 1);
}

TFxnOutputGuard::TFxnOutputGuard(const QString& aProjectFile, const QString& anOutputFolder,
                                 const QString& aRecordFolder)
    : FProject(CanonicalOf(aProjectFile)), FFolder(withSlash(CanonicalOf(anOutputFolder))) {
    const QString key = recordKey(FProject, FFolder);
    if (aRecordFolder.isEmpty()) {
        QMutexLocker lock(&gMemoryLock);
        FWritten = memoryRecords().value(key);
        FRecordFile = kMemory + key;
        return;
    }
    FRecordFile = withSlash(aRecordFolder) + key;
    QFile record(FRecordFile);
    if (record.size() > kMaxRecordBytes || !record.open(QIODevice::ReadOnly)) return;
    for (const QByteArray& line : record.readAll().split('\n'))
        if (!line.isEmpty()) FWritten.insert(QString::fromUtf8(line));
}

QString TFxnOutputGuard::WriteFailure(const QString& aFile, int anErrno) {
    int error = anErrno;
    if (error != ENOSPC && error != EDQUOT && error != EFBIG) {
        // The writer may not tell the error (or another call changed it): a disk with no room
        // left is a full disk.
        struct statvfs s {};
        const QString folder = QFileInfo(aFile).absolutePath();
        if (::statvfs(QFile::encodeName(folder).constData(), &s) == 0 &&
            qint64(s.f_bavail) * qint64(s.f_frsize) < 64 * 1024)
            error = ENOSPC;
    }
    const QString reason = QString::fromLocal8Bit(std::strerror(error));
    if (error == ENOSPC || error == EDQUOT)
        return QStringLiteral("The disk is full: \"%1\" could not be written (%2)")
            .arg(aFile, reason);
    if (error != 0) return QStringLiteral("\"%1\" could not be written: %2").arg(aFile, reason);
    return QStringLiteral("\"%1\" could not be written. Make sure the file is not already in use")
        .arg(aFile);
}

QString TFxnOutputGuard::FolderRefusal(const QString& aFolder, const QString& anOutput) {
    const QString folder = CanonicalOf(aFolder);
    if (folder.isEmpty() || folder == u"/")
        return QStringLiteral(
                   "The output \"%1\" lies in the root folder: choose a folder for the build")
            .arg(anOutput);
    const QString home = CanonicalOf(QDir::homePath());
    if (!home.isEmpty() && home != u"/") {
        if (folder == home)
            return QStringLiteral(
                       "The output \"%1\" lies in the home folder itself: choose a "
                       "folder below it")
                .arg(anOutput);
        if (folder.startsWith(withSlash(home))) {
            if (folder.mid(home.size() + 1).startsWith(u'.'))
                return QStringLiteral(
                           "The output \"%1\" lies in a hidden folder of the home folder, which "
                           "holds the settings and keys of programs: choose another folder")
                    .arg(anOutput);
            return {};
        }
    }
    const QString first = folder.section(u'/', 1, 1);
    const QString second = folder.section(u'/', 2, 2);
    static const QStringList system = {"bin",  "boot", "dev",  "etc", "opt", "proc",
                                       "root", "run",  "sbin", "sys", "usr", "var"};
    const bool scratch = first == u"var" && second == u"tmp";
    if (!scratch && (system.contains(first) || first.startsWith(QLatin1String("lib"))))
        return QStringLiteral(
                   "The output \"%1\" lies in a folder of the system: the build "
                   "writes nothing there")
            .arg(anOutput);
    return {};
}

bool TFxnOutputGuard::IsProjectFile(const QString& aPath, const QString& anOpenProject) {
    if (!anOpenProject.isEmpty()) {
        const QString canonical = CanonicalOf(aPath);
        if (!canonical.isEmpty() && canonical == CanonicalOf(anOpenProject)) return true;
    }
    QFile file(aPath);
    if (!file.open(QIODevice::ReadOnly)) return false;
    static const QByteArray header("SQLite format 3", 16);
    if (file.read(header.size()) != header) return false;
    // Every project holds its meta tables from its creation on; the schema that names them is
    // in the first pages.
    const QByteArray start = file.read(kProjectSchemaBytes);
    return start.contains("fxnmeta") || start.contains("projectsmeta");
}

QString TFxnOutputGuard::relative(const QString& aPath) const {
    const QString canonical = FCanonical.Of(QFileInfo(aPath).absoluteFilePath());
    if (canonical.isEmpty() || FFolder.size() <= 1 || !canonical.startsWith(FFolder)) return {};
    return canonical.mid(FFolder.size());
}

QString TFxnOutputGuard::ReplaceRefusal(const QString& aPath, bool aNamed) const {
    const QFileInfo file(aPath);
    const QString rel = relative(aPath);
    if (rel.isEmpty())
        return QStringLiteral("The build does not write \"%1\": it lies outside the output folder")
            .arg(aPath);
    if (!file.exists() && !file.isSymLink()) return {};
    if (file.isSymLink() || !file.isFile())
        return QStringLiteral("The build does not replace \"%1\": it is not a regular file")
            .arg(aPath);
    // (the open project is canonical already, and so is the path under the output folder)
    if ((!FProject.isEmpty() && FFolder + rel == FProject) || IsProjectFile(aPath, {}))
        return QStringLiteral("The build does not replace \"%1\": it is a project").arg(aPath);
    // Any execute bit, from the status the checks above read already (no access call per page).
    if (file.permissions() & (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther))
        return QStringLiteral("The build does not replace \"%1\": it is an executable file")
            .arg(aPath);
    if (file.fileName().startsWith(u'.'))
        return QStringLiteral("The build does not replace \"%1\": it is a hidden file").arg(aPath);
    if (aNamed || file.size() == 0 || FWritten.contains(rel)) return {};
    return QStringLiteral(
               "The build does not replace \"%1\": no build of this project wrote it (remove it, "
               "or choose another output folder)")
        .arg(aPath);
}

void TFxnOutputGuard::Written(const QString& aPath) {
    const QString rel = relative(aPath);
    if (!rel.isEmpty()) FWritten.insert(rel);
}

bool TFxnOutputGuard::Save() const {
    if (FRecordFile.startsWith(kMemory)) {
        QMutexLocker lock(&gMemoryLock);
        memoryRecords().insert(FRecordFile.mid(kMemory.size()), FWritten);
        return true;
    }
    QStringList lines(FWritten.begin(), FWritten.end());
    lines.sort();
    QDir().mkpath(QFileInfo(FRecordFile).absolutePath());
    QSaveFile record(FRecordFile);
    if (!record.open(QIODevice::WriteOnly)) return false;
    record.write(lines.join(u'\n').toUtf8());
    record.write("\n");
    return record.commit();
}

}  // namespace fxn
