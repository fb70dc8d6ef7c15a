// Extraction of outside zip packages: stored paths kept, anything reaching outside refused.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "TestFiles.h"
#include "ZipTestFixtures.h"
#include "platform/zip/ZipArchive.h"

namespace fz = fxn::zip;

namespace {

// Tests reading and extracting zip packages that are built on the spot with MakeTestZip, each test
// in a temporary folder of its own. Extraction goes to "out/inner", two levels below that folder,
// so an entry that climbs out by one level lands in "out", where a test can look for it. The tests
// cover stored paths, refused names and entry types, the limits on entry count and inflated bytes,
// and broken input. Limits are given in the order entry count, total bytes, bytes per entry.
class ZipArchiveTest : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running. The target folder is made
    // beforehand because ExtractAll raises an error when it is missing.
    void SetUp() override {
        ASSERT_TRUE(work.isValid());
        package = work.filePath("p.zip");
        target = work.filePath("out/inner");
        ASSERT_TRUE(QDir().mkpath(target));
    }
    QTemporaryDir work;
    QString package, target;
};

TEST_F(ZipArchiveTest, ExtractsEveryEntryKeepingStoredPaths) {
    // "deep/er" has no entry of its own, so extraction must create parent folders itself. "dict/"
    // has one and is absent from the expected list, which names files only.
    ASSERT_TRUE(MakeTestZip(package, {{"dictionaries.xcu", "<x/>"},
                                      {"dict/", "", S_IFDIR | 0755},
                                      {"dict/de.aff", "SET UTF-8\n"},
                                      {"deep/er/de.dic", "1\nHaus\n"}}));
    fz::ExtractAll(package, target);
    EXPECT_EQ(fxn::test::filesBelow(target),
              (QStringList{"deep/er/de.dic", "dict/de.aff", "dictionaries.xcu"}));
    QFile f(target + "/deep/er/de.dic");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("1\nHaus\n"));
}

TEST_F(ZipArchiveTest, RefusesEntriesThatReachOutsideTheFolder) {
    struct Case {
        const char* name;
        unsigned mode;
    } cases[] = {
        {"../x", S_IFREG | 0644},          {"a/../../x", S_IFREG | 0644},
        {"ok/../../../x", S_IFREG | 0644}, {"/tmp/abs", S_IFREG | 0644},
        {"C:/x", S_IFREG | 0644},          {"a\\..\\..\\x", S_IFREG | 0644},
        {"link", S_IFLNK | 0777},          {"fifo", S_IFIFO | 0644},
        {"dev", S_IFCHR | 0644},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A symbolic link's data is the path it points to, so the link case gets one that leads
        // out of the target.
        const QString data = c.mode == (S_IFLNK | 0777) ? "../../outside" : "payload";
        // The harmless first entry shows that all entries are checked before any is written: were
        // they checked one by one, "first.txt" would already be on disk.
        ASSERT_TRUE(
            MakeTestZip(package, {{"first.txt", "before"}, {c.name, data.toUtf8(), c.mode}}));
        EXPECT_THROW(fz::ExtractAll(package, target), fz::ZipError);
        // Refused before anything is written, and nothing beside the folder.
        EXPECT_TRUE(fxn::test::filesBelow(target).isEmpty());
        EXPECT_EQ(fxn::test::filesBelow(work.filePath("out")), QStringList{});
    }
}

TEST_F(ZipArchiveTest, NamesThatStayInsideAreAccepted) {
    // CheckEntryName returns an empty string for an accepted name. Dots inside a part are fine, as
    // in "a..b", but a part that is exactly ".." is refused even where the path would end up
    // inside, as in "dir/../file".
    for (const char* name : {"a/./b", "a..b", "..a/x", "x/y..", "dir/../file"})
        EXPECT_EQ(fz::Archive::CheckEntryName(name).isEmpty(), QString(name) != "dir/../file")
            << name;
}

TEST_F(ZipArchiveTest, EntryCountAndInflatedBytesAreCapped) {
    std::vector<TestZipEntry> many;
    for (int i = 0; i < 6; ++i) many.push_back({QStringLiteral("f%1").arg(i), "x"});
    ASSERT_TRUE(MakeTestZip(package, many));
    // Six entries against a limit of five are refused; a limit of six, reached exactly, passes.
    EXPECT_THROW(fz::ExtractAll(package, target, {5, 1 << 20}), fz::ZipError);
    EXPECT_NO_THROW(fz::ExtractAll(package, target, {6, 1 << 20}));

    // Bytes are counted as read, over all entries together.
    ASSERT_TRUE(MakeTestZip(
        package, {{"a", QByteArray(600 * 1024, '\0')}, {"b", QByteArray(600 * 1024, '\0')}}));
    // Each entry holds 614400 bytes, below the limit of 1048576, but together they make 1228800.
    // Twice the limit, 2097152, lets both through.
    EXPECT_THROW(fz::ExtractAll(package, target, {10, 1 << 20}), fz::ZipError);
    EXPECT_NO_THROW(fz::ExtractAll(package, target, {10, 2 << 20}));
}

TEST_F(ZipArchiveTest, OneEntryStopsInflatingAtTheEntryCap) {
    // A small package whose one entry inflates far past what a reader accepts of a part: the
    // read stops at the entry cap, not at the package's total.
    ASSERT_TRUE(MakeTestZip(
        package, {{"small", QByteArray(1000, 'x')}, {"big", QByteArray(8 << 20, '\0')}}));
    // The cap is inclusive: 1000 bytes pass a cap of 1000 and fail one of 999. A cap of -1 means
    // none for the single entry, so the 8 MiB entry is read in full, still within the total of 64
    // MiB.
    struct Case {
        int entry;
        std::int64_t entryCap;
        bool refused;
    } cases[] = {{0, 1000, false}, {0, 999, true}, {1, 1 << 20, true}, {1, -1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        SCOPED_TRACE(c.entryCap);
        fz::Archive archive(package, {10, 64 << 20, c.entryCap});
        if (c.refused) {
            EXPECT_THROW(archive.Read(c.entry), fz::ZipError);
            // At most one buffer of 64 KiB beyond the cap was inflated.
            EXPECT_LE(archive.BytesRead(), c.entryCap + 65536);
        } else {
            EXPECT_EQ(archive.Read(c.entry).size(), c.entry == 0 ? 1000 : 8 << 20);
        }
    }
    fz::Archive capped(package, {10, 64 << 20, 1 << 20});
    try {
        capped.Read(1);
        ADD_FAILURE() << "no error";
    } catch (const fz::ZipError& e) {
        // The message names the entry and the cap in bytes: 1 << 20 is 1048576.
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QStringLiteral("\"big\" inflates past 1048576 bytes"));
    }
    // The other entries stay readable.
    EXPECT_EQ(capped.Read(0).size(), 1000);
}

TEST_F(ZipArchiveTest, MissingAndBrokenPackagesRaise) {
    EXPECT_THROW(fz::ExtractAll(work.filePath("none.zip"), target), fz::ZipError);
    QFile f(package);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Starts with the signature of a zip entry, but no valid archive structure follows, so a look
    // at the first bytes alone would not catch it.
    f.write("PK\x03\x04 this is not a zip file");
    f.close();
    EXPECT_THROW(fz::ExtractAll(package, target), fz::ZipError);
    // Replaces the broken file with a valid package, so that the error below can only come from
    // the missing target folder.
    ASSERT_TRUE(MakeTestZip(package, {{"a", "b"}}));
    EXPECT_THROW(fz::ExtractAll(package, work.filePath("no/such/folder")), fz::ZipError);
}

}  // namespace
