// Writing packages: entries in the order added with their methods, refused entries, and an old
// package that stays whole until a new one is written completely.
#include <gtest/gtest.h>
#include <algorithm>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/zip/ZipArchive.h"
#include "platform/zip/ZipWriter.h"

using namespace fxn::zip;

namespace {

QString write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

class ZipWriterTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
};

TEST_F(ZipWriterTest, EntriesKeepTheirOrderAndBytes) {
    const QByteArray text(5000, 'a');
    Writer w(path("book.zip"));
    w.AddFile("mimetype", write(path("m"), "application/epub+zip"), true);
    w.AddFile("OEBPS/page one.xhtml", write(path("p"), text), false);
    std::vector<int> progress;
    w.Close([&](int p) { progress.push_back(p); });
    Archive a(path("book.zip"));
    ASSERT_EQ(a.Count(), 2);
    EXPECT_EQ(a.At(0).Name, "mimetype");
    EXPECT_EQ(a.Read(0), "application/epub+zip");
    EXPECT_EQ(a.At(1).Name, "OEBPS/page one.xhtml");
    EXPECT_EQ(a.Read(1), text);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    // The deflated entry is smaller than its text.
    EXPECT_LT(QFile(path("book.zip")).size(), text.size());
}

TEST_F(ZipWriterTest, RefusedEntriesRaise) {
    const QString file = write(path("f"), "x");
    struct Case {
        const char* name;
        QString source;
    };
    const Case cases[] = {
        {"../out.txt", file},    {"/abs.txt", file},      {"", file},
        {"a.txt", path("none")}, {"dir.txt", dir.path()},
    };
    Writer w(path("refused.zip"));
    w.AddFile("a.txt", file, false);
    EXPECT_THROW(w.AddFile("a.txt", file, false), ZipError);  // twice
    for (const Case& c : cases)
        EXPECT_THROW(w.AddFile(c.name, c.source, false), ZipError) << c.name;
}

TEST_F(ZipWriterTest, AnOldPackageStaysUntilTheNewOneIsComplete) {
    const QString book = path("book.zip");
    {
        Writer w(book);
        w.AddFile("old.txt", write(path("old"), "old"), false);
        w.Close();
    }
    // A source removed before the package is written: the write fails, the old package stays.
    {
        Writer w(book);
        w.AddFile("new.txt", write(path("new"), "new"), false);
        QFile::remove(path("new"));
        EXPECT_THROW(w.Close(), ZipError);
    }
    // Left unclosed: discarded.
    {
        Writer w(book);
        w.AddFile("new.txt", write(path("new"), "new"), false);
    }
    Archive a(book);
    ASSERT_EQ(a.Count(), 1);
    EXPECT_EQ(a.At(0).Name, "old.txt");
    EXPECT_EQ(QDir(dir.path()).entryList({"book.zip*"}, QDir::Files), QStringList{"book.zip"});
}

}  // namespace
