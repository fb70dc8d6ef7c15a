// The files service of both deliverables.
#include "core/base/Fxn.Services.Files.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "core/base/u_Fxn_Utils.h"

namespace fxn {

namespace {

// Gives each service instance a private base folder with two temporary folders in it, and deletes,
// lists and inspects files and folders through POSIX calls, QDir and std::filesystem. The
// constructor makes the folders and the destructor removes them. Direct deletion checks entries
// with lstat, so a link goes and its target stays, while inspection uses stat and follows links.
// The writability probe and the main-thread dispatcher are hooks shared by the whole process: they
// are replaced and copied under this one mutex and called after it is released, so a hook may
// itself set a hook without deadlock.
std::mutex g_hooksMutex;
TFxnServiceFiles::WritabilityProbe g_probe;
TFxnServiceFiles::MainThreadDispatcher g_dispatcher;

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

QString withSlash(QString p) {
    if (!p.endsWith(QLatin1Char('/'))) p += QLatin1Char('/');
    return p;
}

// O_EXCL makes the open fail if the random name is already taken, so the probe never opens or
// removes a file that was there before. O_CLOEXEC keeps the descriptor out of a program started by
// another thread in the meantime.
bool defaultProbe(const QString& folder) {
    const QByteArray probe = native(withSlash(folder) + NewItemId(32));
    int fd = ::open(probe.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::unlink(probe.constData());
    ::close(fd);
    return true;
}

// Makes the private base folder: a fresh unpredictable name, mode 0700, never an existing one.
QString makePrivateFolder() {
    const QString tmp = withSlash(QDir::tempPath());
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString base = tmp + NewItemId(32) + QLatin1Char('/');
        if (::mkdir(native(base).constData(), 0700) == 0) return base;
        // Only a name clash is worth another random name; any other error, such as a read-only
        // folder, would come back on each attempt.
        if (errno != EEXIST) break;
    }
    return QString();
}

// Masks are separated by ";" and trimmed, so "*.png; *.jpg" gives two patterns. Each must match
// the whole name, without regard to case: "Photo.JPG" fits the second, "photo.jpg.bak" fits
// neither.
std::vector<QRegularExpression> masksOf(const QString& masks) {
    std::vector<QRegularExpression> out;
    for (const QString& m : masks.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        out.push_back(QRegularExpression::fromWildcard(
            m.trimmed(), Qt::CaseInsensitive, QRegularExpression::DefaultWildcardConversion));
    return out;
}

bool matchesAny(const std::vector<QRegularExpression>& masks, const QString& name) {
    for (const QRegularExpression& re : masks)
        if (re.match(name).hasMatch()) return true;
    return false;
}

// Appends the matching files of a folder in name order, then walks its subfolders depth first, so
// "a/z.txt" comes before "a/b/c.txt". The masks filter file names only; each subfolder is entered
// whatever its name.
void collectFiles(const QString& folder, const std::vector<QRegularExpression>& masks,
                  bool recursive, QStringList& out) {
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        if (matchesAny(masks, name)) out << withSlash(folder) + name;
    if (!recursive) return;
    // Links to folders are not followed, so a link cannot make the walk loop.
    for (const QString& name : dir.entryList(
             QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name))
        collectFiles(withSlash(folder) + name, masks, true, out);
}

}  // namespace

// An empty function brings the built-in probe back, as InspectDirectory uses defaultProbe when no
// hook is set.
void TFxnServiceFiles::SetWritabilityProbe(WritabilityProbe aProbe) {
    std::lock_guard lock(g_hooksMutex);
    g_probe = std::move(aProbe);
}

void TFxnServiceFiles::SetMainThreadDispatcher(MainThreadDispatcher aDispatcher) {
    std::lock_guard lock(g_hooksMutex);
    g_dispatcher = std::move(aDispatcher);
}

TFxnServiceFiles::TFxnServiceFiles() {
    FTempPathBase = makePrivateFolder();
    if (FTempPathBase.isEmpty()) return;
    FTempPathSession = FTempPathBase + QStringLiteral("session/");
    FTempPathVolatile = FTempPathBase + QStringLiteral("volatile/");
    ::mkdir(native(FTempPathSession).constData(), 0700);
    ::mkdir(native(FTempPathVolatile).constData(), 0700);
}

TFxnServiceFiles::~TFxnServiceFiles() {
    if (FTempPathBase.isEmpty()) return;
    // The error_code overload reports file system errors here instead of throwing them out of the
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(native(FTempPathBase).toStdString()), ec);
}

bool TFxnServiceFiles::DeleteFileOrDirectory(const QString& Path, bool doSendToRecycleBin) {
    try {
        struct stat st {};
        // A missing path has to be caught here, since remove_all counts it as nothing removed and
        // sets no error, which would read as success. With lstat a dangling link still counts as
        // existing and can be deleted.
        if (Path.isEmpty() || ::lstat(native(Path).constData(), &st) != 0) return false;
        if (doSendToRecycleBin) return QFile::moveToTrash(Path);
        std::error_code ec;
        std::filesystem::remove_all(std::filesystem::path(native(Path).toStdString()), ec);
        return !ec;
    } catch (...) {
        return false;
    }
}

bool TFxnServiceFiles::DeleteFile(const QString& Path, bool doSendToRecycleBin) {
    if (doSendToRecycleBin) return DeleteFileOrDirectory(Path, true);
    struct stat st {};
    // A link to a folder is not a directory to lstat, so it passes this test and unlink removes
    // just the link.
    if (::lstat(native(Path).constData(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    return ::unlink(native(Path).constData()) == 0;
}

bool TFxnServiceFiles::DeleteDirectory(const QString& Path, bool doSendToRecycleBin) {
    return DeleteFileOrDirectory(Path, doSendToRecycleBin);
}

bool TFxnServiceFiles::DeleteDirectoryContent(const QString& Path, bool doSendToRecycleBin) {
    const QString folder = withSlash(Path);
    const QDir dir(folder);
    // The names are all read before the first deletion, so removing entries does not disturb the
    // listing.
    for (const QString& name :
         dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        struct stat st {};
        // An entry that disappeared since the listing is passed over.
        if (::lstat(native(folder + name).constData(), &st) != 0) continue;
        // A link to a folder takes the DeleteFile branch, so the content of the linked folder is
        // not touched.
        if (S_ISDIR(st.st_mode))
            DeleteDirectory(folder + name, doSendToRecycleBin);
        else
            DeleteFile(folder + name, doSendToRecycleBin);
    }
    return true;
}

QStringList TFxnServiceFiles::Directory_GetFiles(const QString& Path, const QString& Masks,
                                                 bool doRecursive) {
    QStringList out;
    const auto masks = masksOf(Masks);
    // No masks means no files, not all files: "" or ";" gives an empty list.
    if (masks.empty() || !PathIsAnExistentDirectory(Path)) return out;
    // Trailing slashes are cut so that results carry a single one: "/data//" becomes "/data" and
    // yields "/data/x.txt". The size test keeps "/" itself.
    QString folder = Path;
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
    collectFiles(folder, masks, doRecursive, out);
    return out;
}

QString TFxnServiceFiles::FindFirstFileMatching(const QString& aPath, const QString& aMask) {
    const auto masks = masksOf(aMask);
    const QString folder = withSlash(aPath);
    // Folders are candidates too, and the first match in name order wins. The result is the full
    // path, or an empty string when nothing fits.
    for (const QString& name : QDir(folder).entryList(
             QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name))
        if (matchesAny(masks, name)) return folder + name;
    return QString();
}

TFxnDirectoryInfo TFxnServiceFiles::InspectDirectory(const QString& aDirectory,
                                                     bool doCheckIfWritable) {
    TFxnDirectoryInfo info;
    try {
        struct stat st {};
        const QByteArray path = native(aDirectory);
        if (aDirectory.isEmpty() || ::stat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            return info;
        // Set before the folder is opened, so a folder that exists but may not be read comes back
        // with Exists true and the reason in Error.
        info.Exists = true;
        info.Attributes = st.st_mode;
        DIR* d = ::opendir(path.constData());
        // Caught at the end of this same function, where the text becomes info.Error; the caller
        // sees no exception.
        if (!d) throw std::runtime_error(std::strerror(errno));
        bool empty = true;
        // One entry other than "." and ".." settles the answer, so a huge folder is not read to
        // its end.
        while (dirent* e = ::readdir(d)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
                empty = false;
                break;
            }
        }
        ::closedir(d);
        info.IsEmpty = empty;
        if (doCheckIfWritable) {
            WritabilityProbe probe;
            {
                std::lock_guard lock(g_hooksMutex);
                // The copy lets the probe run without the mutex, so a slow disk does not hold up
                // other threads that need the hooks.
                probe = g_probe;
            }
            info.IsWritable = probe ? probe(aDirectory) : defaultProbe(aDirectory);
        }
    } catch (const std::exception& e) {
        info.Error = QString::fromLocal8Bit(e.what());
    }
    return info;
}

TFxnDirectoryInfo TFxnServiceFiles::GetDirectoryInfo(const QString& aDirectory,
                                                     bool doCheckIfWritable) {
    return InspectDirectory(aDirectory, doCheckIfWritable);
}

void TFxnServiceFiles::GetDirectoryInfo_Async(const QString& aDirectory, const QString& aId,
                                              bool doCheckIfWritable,
                                              TFxnGetDirectoryInfoCallback aCallBack,
                                              bool doSynchronize) {
    // Without a callback nobody could receive the result, so no thread is started.
    if (!aCallBack) return;
    // The worker owns copies of everything it touches; it does not use the service.
    std::thread([aDirectory, aId, doCheckIfWritable, aCallBack, doSynchronize] {
        const TFxnDirectoryInfo info = InspectDirectory(aDirectory, doCheckIfWritable);
        // Stays empty unless synchronization was asked for and a dispatcher is installed; the
        // callback then runs directly on this worker thread.
        MainThreadDispatcher dispatch;
        if (doSynchronize) {
            std::lock_guard lock(g_hooksMutex);
            dispatch = g_dispatcher;
        }
        try {
            // The call handed over captures this thread's locals by reference, so the dispatcher
            // must not return before it has run.
            if (dispatch)
                dispatch([&] { aCallBack->Invoke(aId, info); });
            else
                aCallBack->Invoke(aId, info);
        } catch (...) {
            // An error of the callback has nowhere to go on a worker thread.
        }
    }).detach();
}

bool TFxnServiceFiles::PathIsAnExistentDirectory(const QString& aPath) {
    struct stat st {};
    return !aPath.isEmpty() && ::stat(native(aPath).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

void TFxnServiceFiles::TempPath_CleanSession() {
    DeleteDirectoryContent(FTempPathSession, false);
}

void TFxnServiceFiles::TempPath_CleanVolatile() {
    DeleteDirectoryContent(FTempPathVolatile, false);
}

// The folder is made on each call, missing parents included, so a path is there again after a
// clean. "a/b" gives "session/a/b/" under the base folder, always with a trailing slash.
QString TFxnServiceFiles::TempPath_GetSession(const QString& aSubPath) {
    const QString path =
        aSubPath.isEmpty() ? FTempPathSession : withSlash(FTempPathSession + aSubPath);
    QDir().mkpath(path);
    return path;
}

QString TFxnServiceFiles::TempPath_GetVolatile(const QString& aSubPath) {
    const QString path =
        aSubPath.isEmpty() ? FTempPathVolatile : withSlash(FTempPathVolatile + aSubPath);
    QDir().mkpath(path);
    return path;
}

namespace services_files {
void RegisterTypes(container::Container& c) {
    c.registerSingleton<IFxnServiceFiles, TFxnServiceFiles>("TFxnServiceFiles");
}
}  // namespace services_files

}  // namespace fxn
