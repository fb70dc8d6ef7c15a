// The files service: private temporary folders, deletion, listing and folder inspection.
#include "core/base/Fxn.Services.Files.h"

#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace fxn;

namespace {

// Runs the files service against real folders on disk and compares its answers with what Qt and
// stat report. This helper makes the files, with their parent folders, that the tests then list,
// delete or inspect. Most checks are synchronous; the asynchronous inspection hands its result to
// a callback, which the test waits for. The writability probe is static, so a test that replaces
// it has to put it back.
void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

mode_t modeOf(const QString& path) {
    // Zeroed, so a failed stat yields mode 0, which matches none of the expected modes.
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    // The mask drops the file type bits and keeps the permissions, so a private folder compares
    // equal to 0700.
    return st.st_mode & 0777;
}

}  // namespace

TEST(Files, TemporaryFoldersAreUniquePrivateAndRemoved) {
    // Declared outside the block so that the path can still be checked once both services are
    // destroyed.
    QString base;
    {
        TFxnServiceFiles a, b;
        base = a.TempPathBase();
        EXPECT_NE(a.TempPathBase(), b.TempPathBase());
        EXPECT_TRUE(base.startsWith(QDir::tempPath() + "/"));
        EXPECT_EQ(QDir(base).dirName().size(), 32);
        EXPECT_EQ(modeOf(base), 0700u);
        EXPECT_EQ(a.TempPath_GetSession(""), base + "session/");
        EXPECT_EQ(modeOf(base + "session/"), 0700u);
        EXPECT_EQ(modeOf(base + "volatile/"), 0700u);
        // Asking for a path also creates its folders, here two levels deep, and returns it with a
        // closing slash.
        const QString sub = a.TempPath_GetSession("new/project");
        EXPECT_EQ(sub, base + "session/new/project/");
        EXPECT_TRUE(QFileInfo(sub).isDir());
        // Puts a file into a subfolder first, so that the cleaning has a nested tree to remove
        // while the volatile folder itself must stay.
        touch(a.TempPath_GetVolatile("v") + "x.tmp");
        a.TempPath_CleanVolatile();
        EXPECT_TRUE(QFileInfo(base + "volatile").isDir());
        EXPECT_TRUE(QDir(base + "volatile").isEmpty());
        a.TempPath_CleanVolatile();  // an empty folder is fine too
    }
    // The session subfolders were never cleaned by hand; the service's destructor has to remove
    // the whole tree.
    EXPECT_FALSE(QFileInfo::exists(base));
}

TEST(Files, ListingByMasks) {
    QTemporaryDir dir;
    for (const char* name : {"a.png", "b.PNG", "c.jpg", "d.JPG", "e.gif", "sub/f.png"})
        touch(dir.filePath(name));
    TFxnServiceFiles files;
    // Masks are split at the semicolon and ignore case: "*.png" also finds b.PNG and "*.JPG" also
    // finds c.jpg. e.gif matches neither, and sub/f.png is left out because the last argument
    // turns recursion off.
    QStringList flat = files.Directory_GetFiles(dir.path(), "*.png;*.JPG", false);
    // Sorted because the test does not depend on the order in which the service lists files.
    flat.sort();
    EXPECT_EQ(flat, (QStringList{dir.filePath("a.png"), dir.filePath("b.PNG"),
                                 dir.filePath("c.jpg"), dir.filePath("d.JPG")}));
    // The recursive search finds a.png, b.PNG and sub/f.png.
    EXPECT_EQ(files.Directory_GetFiles(dir.path(), "*.png", true).size(), 3);
    // Folders count as matches too, not just files.
    EXPECT_EQ(files.FindFirstFileMatching(dir.path(), "s*"), dir.filePath("sub"));
    EXPECT_EQ(files.FindFirstFileMatching(dir.path(), "*.txt"), "");
}

TEST(Files, Deletion) {
    QTemporaryDir dir;
    touch(dir.filePath("keep/a.txt"));
    touch(dir.filePath("keep/deep/b.txt"));
    TFxnServiceFiles files;
    // Removes nested folders along with the files but keeps the folder it was given.
    EXPECT_TRUE(files.DeleteDirectoryContent(dir.filePath("keep"), false));
    EXPECT_TRUE(QFileInfo(dir.filePath("keep")).isDir());
    EXPECT_TRUE(QDir(dir.filePath("keep")).isEmpty());
    touch(dir.filePath("f.txt"));
    EXPECT_FALSE(files.DeleteFile(dir.filePath("keep"), false));  // a folder is not a file
    EXPECT_TRUE(files.DeleteFile(dir.filePath("f.txt"), false));
    // The file went with the call before, so deleting it again reports failure.
    EXPECT_FALSE(files.DeleteFile(dir.filePath("f.txt"), false));
    EXPECT_TRUE(files.DeleteDirectory(dir.filePath("keep"), false));
    EXPECT_FALSE(files.DeleteFileOrDirectory(dir.filePath("keep"), false));
    // A missing folder has no content left to delete, which counts as success, whereas deleting a
    // missing item itself fails.
    EXPECT_TRUE(files.DeleteDirectoryContent(dir.filePath("missing"), false));
}

TEST(Files, DirectoryInspection) {
    QTemporaryDir dir;
    TFxnServiceFiles files;
    // A missing folder is not an error: every flag is false and the error text stays empty.
    // IsEmpty is false as well, so it cannot be read without Exists.
    TFxnDirectoryInfo missing = files.GetDirectoryInfo(dir.filePath("none"), true);
    EXPECT_FALSE(missing.Exists);
    EXPECT_FALSE(missing.IsEmpty);
    EXPECT_FALSE(missing.IsWritable);
    EXPECT_EQ(missing.Error, "");

    TFxnDirectoryInfo empty = files.GetDirectoryInfo(dir.path(), true);
    EXPECT_TRUE(empty.Exists);
    EXPECT_TRUE(empty.IsEmpty);
    EXPECT_TRUE(empty.IsWritable);
    EXPECT_TRUE(S_ISDIR(empty.Attributes));
    EXPECT_TRUE(QDir(dir.path()).isEmpty());  // the probe file is gone

    // A read-only place, as a probe that cannot write reports it.
    TFxnServiceFiles::SetWritabilityProbe([](const QString&) { return false; });
    touch(dir.filePath("x"));
    TFxnDirectoryInfo readOnly = files.GetDirectoryInfo(dir.path(), true);
    // The probe is shared by all instances, so it is reset before the checks and cannot affect
    // later tests.
    TFxnServiceFiles::SetWritabilityProbe(nullptr);
    EXPECT_FALSE(readOnly.IsWritable);
    EXPECT_FALSE(readOnly.IsEmpty);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"x"});
}

TEST(Files, AsynchronousInspectionReportsThroughTheCallback) {
    QTemporaryDir dir;
    TFxnServiceFiles files;
    // The callback may run on another thread, so this mutex guards gotId, got and done.
    std::mutex m;
    std::condition_variable cv;
    QString gotId;
    TFxnDirectoryInfo got;
    bool done = false;
    files.GetDirectoryInfo_Async(dir.path(), "request-7", false,
                                 container::makeDelegate<QString, TFxnDirectoryInfo>(
                                     [&](QString id, TFxnDirectoryInfo info) {
                                         std::lock_guard lock(m);
                                         gotId = id;
                                         got = info;
                                         // Set under the same lock as the results, so a waiter
                                         // that sees done also sees both of them.
                                         done = true;
                                         cv.notify_one();
                                     }),
                                 false);
    std::unique_lock lock(m);
    // The predicate covers a callback that ran before the wait began, as well as spurious wakeups.
    // The time limit turns a callback that never comes into a failed test instead of a hang.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return done; }));
    EXPECT_EQ(gotId, "request-7");
    EXPECT_TRUE(got.Exists);
    files.GetDirectoryInfo_Async(dir.path(), "none", false, nullptr,
                                 false);  // no callback: nothing
}
