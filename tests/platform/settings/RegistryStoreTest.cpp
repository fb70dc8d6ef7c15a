// The settings tree: names, order, the file round trip, concurrent saves and a save that fails.
#include "platform/settings/RegistryStore.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace fxn::settings;

namespace {

const QString kV7 = QStringLiteral("Software\\Korvex Software\\Folionix\\V7");

QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

}  // namespace

TEST(RegistryKey, NamesIgnoreCaseAndKeepWriteOrder) {
    RegistryKey root;
    RegistryKey& v7 = root.createKey(kV7);
    v7.writeString("Zeta", "1");
    v7.writeInteger("alpha", 7);
    v7.writeString("ZETA", "2");  // same value, keeps its place and first spelling
    EXPECT_EQ(v7.valueNames(), (QStringList{"Zeta", "alpha"}));
    EXPECT_EQ(v7.readString("zeta"), "2");
    EXPECT_EQ(v7.readInteger("ALPHA"), 7);
    EXPECT_EQ(v7.readString("alpha", "dflt"), "dflt");  // not a string
    v7.createSubKey("Forms");
    v7.createSubKey("Bars");
    EXPECT_EQ(root.openKey("software\\korvex software\\folionix\\v7")->keyNames(),
              (QStringList{"Forms", "Bars"}));
    EXPECT_TRUE(root.deleteKey(kV7 + "\\forms"));
    EXPECT_EQ(v7.keyNames(), (QStringList{"Bars"}));
    EXPECT_EQ(root.openKey(kV7 + "\\Missing"), nullptr);
}

TEST(RegistryStore, RoundTripsTheTree) {
    QTemporaryDir dir;
    RegistryStore store(dir.filePath("sub/registry.json"));
    EXPECT_TRUE(store.read().subKeys().empty());  // no file yet
    ASSERT_TRUE(store.edit([](RegistryKey& root) {
        RegistryKey& k = root.createKey(kV7 + "\\Settings\\ScriptEditor");
        k.writeString("Font", QString::fromUtf8("Mono \xc3\xa9|\"x\"\n"));
        k.writeInteger("Size", -12);
        root.createKey(kV7 + "\\Empty");
    }));
    RegistryKey read = store.read();
    const RegistryKey* k = read.openKey(kV7 + "\\Settings\\ScriptEditor");
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->readString("Font"), QString::fromUtf8("Mono \xc3\xa9|\"x\"\n"));
    EXPECT_EQ(k->readInteger("Size"), -12);
    EXPECT_NE(read.openKey(kV7 + "\\Empty"), nullptr);
    // Only the file and its lock remain: no temporary files.
    EXPECT_EQ(filesIn(dir.filePath("sub")), (QStringList{"registry.json", "registry.json.lock"}));
}

TEST(RegistryStore, TwoProcessesSavingDifferentKeysKeepBoth) {
    QTemporaryDir dir;
    const QString path = dir.filePath("registry.json");
    const int kRounds = 25;
    pid_t children[2];
    for (int p = 0; p < 2; ++p) {
        children[p] = fork();
        ASSERT_GE(children[p], 0);
        if (children[p] == 0) {
            RegistryStore store(path);
            for (int i = 0; i < kRounds; ++i) {
                bool ok = store.edit([&](RegistryKey& root) {
                    root.createKey(kV7 + QStringLiteral("\\Process%1").arg(p))
                        .writeInteger(QStringLiteral("Value%1").arg(i), i);
                });
                if (!ok) _exit(1);
            }
            _exit(0);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    RegistryKey root = RegistryStore(path).read();
    for (int p = 0; p < 2; ++p) {
        const RegistryKey* k = root.openKey(kV7 + QStringLiteral("\\Process%1").arg(p));
        ASSERT_NE(k, nullptr);
        EXPECT_EQ(k->values().size(), std::size_t(kRounds));
    }
}

TEST(RegistryStore, AFailedSaveLeavesTheOldFileWhole) {
    QTemporaryDir dir;
    RegistryStore store(dir.filePath("registry.json"));
    ASSERT_TRUE(store.edit([](RegistryKey& root) { root.createKey(kV7).writeString("A", "old"); }));
    RegistryStore::setBeforeRenameHook([] { throw std::runtime_error("crash before rename"); });
    QString error;
    EXPECT_FALSE(
        store.edit([](RegistryKey& root) { root.createKey(kV7).writeString("A", "new"); }, &error));
    RegistryStore::setBeforeRenameHook(nullptr);
    EXPECT_EQ(error, "crash before rename");
    EXPECT_EQ(store.read().openKey(kV7)->readString("A"), "old");
    EXPECT_EQ(filesIn(dir.path()), (QStringList{"registry.json", "registry.json.lock"}));
}

TEST(RegistryStore, AnUnreadableFileIsKeptAsideBeforeItIsReplaced) {
    QTemporaryDir dir;
    const QString path = dir.filePath("registry.json");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{ not json");
    }
    RegistryStore store(path);
    QString error;
    EXPECT_TRUE(store.read(&error).subKeys().empty());
    EXPECT_FALSE(error.isEmpty());
    ASSERT_TRUE(store.edit([](RegistryKey& root) { root.createKey(kV7).writeInteger("N", 1); }));
    EXPECT_EQ(store.read().openKey(kV7)->readInteger("N"), 1);
    QFile aside(path + ".corrupt");
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), QByteArray("{ not json"));
}

TEST(RegistryStore, ASaveGivesUpOnALockHeldTooLong) {
    QTemporaryDir dir;
    const QString path = dir.filePath("registry.json");
    RegistryStore store(path);
    ASSERT_TRUE(store.edit([](RegistryKey& root) { root.createKey(kV7).writeString("A", "old"); }));
    const int fd = ::open(QFile::encodeName(path + ".lock").constData(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);  // another process holds the lock
    RegistryStore::setLockWaitLimit(std::chrono::milliseconds(200));
    QString error;
    EXPECT_FALSE(
        store.edit([](RegistryKey& root) { root.createKey(kV7).writeString("A", "new"); }, &error));
    EXPECT_TRUE(error.contains("locked by another process")) << error.toStdString();
    EXPECT_TRUE(error.contains(path)) << error.toStdString();
    ::close(fd);  // released: the next save goes through
    EXPECT_TRUE(store.edit([](RegistryKey& root) { root.createKey(kV7).writeString("A", "new"); }));
    RegistryStore::setLockWaitLimit(std::chrono::milliseconds(5000));
    EXPECT_EQ(store.read().openKey(kV7)->readString("A"), "new");
}

TEST(RegistryStore, TheNextSaveRemovesTemporariesLeftByAKilledSave) {
    QTemporaryDir dir;
    const QString path = dir.filePath("registry.json");
    // Stale temporaries of our own pattern, and neighbours that only look alike.
    for (const char* name :
         {"registry.json.save-a1B2c3", "registry.json.save-ZZZZZZ", "registry.json.backup",
          "registry.json.save-a1-2c3", "other.json.save-a1B2c3"}) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{ half");
    }
    RegistryStore store(path);
    ASSERT_TRUE(store.edit([](RegistryKey& root) { root.createKey(kV7).writeInteger("N", 1); }));
    EXPECT_EQ(filesIn(dir.path()),
              (QStringList{"other.json.save-a1B2c3", "registry.json", "registry.json.backup",
                           "registry.json.lock", "registry.json.save-a1-2c3"}));
}
