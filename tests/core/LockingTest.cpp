// File locks across processes and in one service; resource locks with takeover.
#include "core/base/Fxn.Services.FileLocking.h"
#include "core/base/Fxn.Services.ResourceLocking.h"
#include "core/base/u_Fxn_Utils.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace fxn;

namespace {

// A child process that takes the lock, reports, waits for the word to let go, then unlocks.
struct LockingChild {
    // Stays -1 when a pipe or the fork fails, which the test checks before it talks to the child.
    pid_t pid = -1;
    // Index 0 is the reading end and index 1 the writing end of each pipe.
    int toChild[2]{}, fromChild[2]{};
    // The child spends its whole life inside this constructor and leaves through _exit, so only
    // the parent returns into the test.
    explicit LockingChild(const QString& project) {
        if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) return;
        pid = fork();
        if (pid == 0) {
            // Made after the fork, so the lock belongs to the child process and not to the parent.
            TFxnServiceFileLocking locks;
            const char got = locks.Lock(project) ? 'Y' : 'N';
            // _exit skips the exit handlers and buffered output inherited from the test runner. It
            // also skips destructors, so the normal path has to call Unlock itself.
            if (::write(fromChild[1], &got, 1) != 1) _exit(2);
            char go = 0;
            // Blocks here with the lock held until the parent calls release().
            if (::read(toChild[0], &go, 1) != 1) _exit(2);
            locks.Unlock(project);
            // Written only after Unlock, so a parent that has read 'U' knows the lock is gone.
            if (::write(fromChild[1], "U", 1) != 1) _exit(2);
            _exit(0);
        }
    }
    // Blocks for one byte from the child; '?' stands for a failed read and equals none of the
    // letters the child sends.
    char next() {
        char c = 0;
        return ::read(fromChild[0], &c, 1) == 1 ? c : '?';
    }
    void release() {
        if (::write(toChild[1], "g", 1) != 1) return;
    }
    // Reaps the child before closing the pipes. Returns its exit code, or -1 if it did not end by
    // exiting.
    int finish() {
        int status = 0;
        ::waitpid(pid, &status, 0);
        for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) ::close(fd);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

}  // namespace

TEST(FileLocking, TwoProcessesLockingOneProject) {
    QTemporaryDir dir;
    const QString project = dir.filePath("Manual.fxn");
    LockingChild child(project);
    ASSERT_GT(child.pid, 0);
    // Waiting for 'Y' makes sure that the child holds the lock before this process tries for it.
    ASSERT_EQ(child.next(), 'Y');
    TFxnServiceFileLocking mine;
    EXPECT_TRUE(QFile::exists(dir.filePath("Manual.lck")));
    EXPECT_FALSE(mine.Lock(project));
    EXPECT_FALSE(mine.Lock(dir.filePath("Manual.txt")));  // same stem, same lock file
    // Who holds it, as the holder wrote it.
    const QString holder = TFxnServiceFileLocking::HolderOf(project);
    EXPECT_TRUE(holder.contains(QStringLiteral("process %1 on ").arg(child.pid)))
        << holder.toStdString();
    child.release();
    ASSERT_EQ(child.next(), 'U');
    EXPECT_EQ(child.finish(), 0);
    // Unlocking removes the lock file as well as the lock.
    EXPECT_FALSE(QFile::exists(dir.filePath("Manual.lck")));
    EXPECT_EQ(TFxnServiceFileLocking::HolderOf(project), QString());  // nobody holds it
    EXPECT_TRUE(mine.Lock(project));
    mine.Unlock(project);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());  // no .lck remains
}

TEST(FileLocking, ALinkInTheLockFilesPlaceIsNeverFollowed) {
    QTemporaryDir dir;
    const QString target = dir.filePath("bashrc");
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("kept");
    }
    // The link sits exactly where Lock would make its file. Following it would write the holder's
    // record into the target.
    ASSERT_TRUE(QFile::link(target, dir.filePath("Shared.lck")));
    TFxnServiceFileLocking locks;
    EXPECT_FALSE(locks.Lock(dir.filePath("Shared.fxn")));
    // Reading the holder must not follow the link either.
    EXPECT_EQ(TFxnServiceFileLocking::HolderOf(dir.filePath("Shared.fxn")), QString());
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "kept");
}

TEST(FileLocking, OneServiceHoldsEachNameOnce) {
    QTemporaryDir dir;
    const QString project = dir.filePath("Book.fxn");
    TFxnServiceFileLocking locks;
    EXPECT_TRUE(locks.Lock(project));
    EXPECT_TRUE(locks.Lock(dir.filePath("BOOK.fxn")));  // names ignore case: already held
    TFxnServiceFileLocking other;  // a second service in this process is another holder
    EXPECT_FALSE(other.Lock(project));
    // One Unlock is enough after two successful calls to Lock, because holds are not counted.
    locks.Unlock(project);
    EXPECT_FALSE(locks.IsHeld(project));
    EXPECT_FALSE(QFile::exists(dir.filePath("Book.lck")));
    EXPECT_TRUE(other.Lock(project));
}

TEST(FileLocking, WildcardsAreRefusedAndStaleFilesDoNotBlock) {
    QTemporaryDir dir;
    TFxnServiceFileLocking locks;
    EXPECT_FALSE(locks.Lock(dir.filePath("*.fxn")));
    EXPECT_FALSE(locks.Lock(dir.filePath("a?.fxn")));
    // The refusal comes before a lock file is made, so the folder stays empty.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());
    {
        // The file alone does not block anybody; what counts is a lock held on it.
        QFile stale(dir.filePath("Left.lck"));  // left by a process that ended
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("old");
    }
    EXPECT_TRUE(locks.Lock(dir.filePath("Left.fxn")));
    // The old content is gone; the file names this process as the holder.
    QFile left(dir.filePath("Left.lck"));
    ASSERT_TRUE(left.open(QIODevice::ReadOnly));
    const QByteArray record = left.readAll();
    EXPECT_FALSE(record.contains("old"));
    // The closing newline keeps a longer process id that starts with the same digits from
    // matching.
    EXPECT_TRUE(record.contains("pid=" + QByteArray::number(::getpid()) + "\n"));
}

TEST(FileLocking, LockFileNames) {
    // Only the last dot after the last slash starts an extension: "a.b.fxn" keeps "a.b", and the
    // dot in the folder "p.d" does not count.
    const std::pair<const char*, const char*> cases[] = {
        {"/p/Manual.fxn", "/p/Manual.lck"},
        {"/p/Manual", "/p/Manual.lck"},
        {"/p.d/Manual", "/p.d/Manual.lck"},
        {"/p/a.b.fxn", "/p/a.b.lck"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(TFxnServiceFileLocking::LockFileName(in), out);
}

TEST(FileLocking, UnlockAllAtTheEndReleasesEverything) {
    QTemporaryDir dir;
    {
        // Neither name is unlocked by hand, so releasing both and removing their files is left to
        // the destructor at the end of the block.
        TFxnServiceFileLocking locks;
        EXPECT_TRUE(locks.Lock(dir.filePath("a.fxn")));
        EXPECT_TRUE(locks.Lock(dir.filePath("b.fxn")));
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

TEST(ResourceLocking, LockTakeoverAndRelease) {
    TFxnServiceResourceLocking locks;
    QString user;
    // Starts at -1 so that the 0 expected below shows the failed call did write it.
    TDateTime when = -1;
    EXPECT_FALSE(locks.GetResourceLockedInfo("T1", user, when));
    EXPECT_EQ(user, "");
    EXPECT_EQ(when, 0);
    // The last argument allows a takeover. Without it, a resource held by another user is refused.
    EXPECT_TRUE(locks.LockResource("T1", "anna", false));
    TDateTime first = 0;
    // Resource names ignore case, as the user names below do.
    ASSERT_TRUE(locks.GetResourceLockedInfo("t1", user, first));
    EXPECT_EQ(user, "anna");
    EXPECT_TRUE(locks.LockResource("T1", "ANNA", false));  // same user: unchanged
    EXPECT_FALSE(locks.LockResource("T1", "ben", false));
    ::usleep(2000);
    EXPECT_TRUE(locks.LockResource("T1", "ben", true));
    TDateTime second = 0;
    ASSERT_TRUE(locks.GetResourceLockedInfo("T1", user, second));
    EXPECT_EQ(user, "ben");
    // A takeover stamps a new time. The short sleep before it makes sure that the two times can
    // differ.
    EXPECT_GT(second, first);
    // Takes no user name, so the lock goes whoever holds it.
    locks.UnLockResource("T1");
    EXPECT_FALSE(locks.GetResourceLockedInfo("T1", user, when));
    EXPECT_EQ(when, 0);
    EXPECT_TRUE(locks.LockResource("", "x", false));  // an empty name is an ordinary key
}

TEST(FileLocking, ALockFileReplacedBeforeLockingIsNeverHeldByTwo) {
    QTemporaryDir dir;
    const QString project = dir.filePath("Race.fxn");
    TFxnServiceFileLocking other;
    int calls = 0;
    // Between our open and our lock, another holder removes the file and locks a new one.
    TFxnServiceFileLocking::SetAfterOpenHook([&](const QString& lockFile) {
        // Only the first open runs the swap. The Lock call inside opens a file as well and so
        // enters this hook again; without the counter it would recurse.
        if (calls++ == 0) {
            // Removing the name leaves the file already opened alive as an unnamed inode, so
            // locking that one alone would succeed while the other holder locks the new file.
            QFile::remove(lockFile);
            EXPECT_TRUE(other.Lock(project));
        }
    });
    TFxnServiceFileLocking mine;
    EXPECT_FALSE(mine.Lock(project));  // the old inode was free, but it is not the lock file
    // The hook is static and captures locals of this test, so it must be cleared before they go
    // out of scope.
    TFxnServiceFileLocking::SetAfterOpenHook(nullptr);
    EXPECT_EQ(calls, 3);  // our first open, the other holder's open, our second open
    other.Unlock(project);
    EXPECT_TRUE(mine.Lock(project));
}

TEST(Utils, IsFileInUseProbesTheLock) {
    QTemporaryDir dir;
    const QString lck = dir.filePath("p.lck");
    EXPECT_FALSE(IsFileInUse(lck));  // missing
    TFxnServiceFileLocking locks;
    ASSERT_TRUE(locks.Lock(dir.filePath("p.fxn")));
    EXPECT_TRUE(IsFileInUse(lck));
    locks.Unlock(dir.filePath("p.fxn"));
    // Unlocking removed the file, so it is made again by hand: a file that exists without a lock
    // is not in use.
    QFile f(lck);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_FALSE(IsFileInUse(lck));
}
