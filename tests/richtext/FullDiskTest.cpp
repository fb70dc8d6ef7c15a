// The document writers on a full disk: each save fails and the old file stays byte for byte;
// with room again the same save replaces it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "Fixtures.h"
#include "SmallDisk.h"
#include "richtext/RVDocX.h"
#include "richtext/RVHTML.h"
#include "richtext/RVHTMLClassic.h"
#include "richtext/RVMarkdown.h"
#include "richtext/RVRTF.h"

namespace fxn {
namespace {

// Runs one scenario against several save functions that report success as a bool. Each table entry
// wraps its function in a common signature, and the parameterised test receives the entries one at
// a time. The scenario puts a short file on a small disk, fills the disk, saves over the file,
// then makes room and saves again.
struct Writer {
    const char* name;
    std::function<bool(TRVDocument&, const QString&)> save;
};

const Writer kWriters[] = {
    {"native stream", [](TRVDocument& d, const QString& f) { return SaveRVF(d, f); }},
    {"RTF", [](TRVDocument& d, const QString& f) { return RVSaveRTF(d, f); }},
    {"DOCX", [](TRVDocument& d, const QString& f) { return SaveDocX(d, f); }},
    {"HTML",
     [](TRVDocument& d, const QString& f) {
         return RVSaveHTMLEx(d, f, "t", "img", {}, {}, {}, TRVSaveOptions{});
     }},
    {"classic HTML",
     [](TRVDocument& d, const QString& f) {
         return RVSaveHTMLClassic(d, f, "t", "img", TRVSaveOptions{});
     }},
    {"Markdown", [](TRVDocument& d,
                    const QString& f) { return RVSaveMarkdown(d, f, TRVMarkdownProperties{}); }},
};

// The marker text keeps a lost file apart from an empty one, which would read as no bytes.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class WriterOnFullDisk : public ::testing::TestWithParam<Writer> {};

TEST_P(WriterOnFullDisk, FailsAndKeepsTheOldFile) {
    const Writer w = GetParam();
    test::Doc d;
    for (int i = 0; i < 300; ++i)
        d->AddText(QStringLiteral("Paragraph %1 of a document too long for the room left.").arg(i),
                   0, 0);
    QTemporaryDir work;
    SmallDisk disk(work.filePath("disk"));
    const QString path = disk.Path() + "/out";
    {
        // The inner scope closes the file, so its bytes are written before Fill takes the room.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old file");
    }
    ASSERT_TRUE(disk.Fill(0));
    EXPECT_FALSE(w.save(*d, path)) << w.name;
    disk.Grow();
    EXPECT_EQ(readFile(path), QByteArray("old file")) << w.name;
    // Hidden files are listed too, so a leftover with a dotted name would also show up.
    EXPECT_EQ(QDir(disk.Path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out"})
        << w.name << ": no temporary file is left";

    EXPECT_TRUE(w.save(*d, path)) << w.name;
    // The old content is 8 bytes, so passing 1000 shows that the new document is there.
    EXPECT_GT(readFile(path).size(), 1000) << w.name;
}

INSTANTIATE_TEST_SUITE_P(Writers, WriterOnFullDisk, ::testing::ValuesIn(kWriters),
                         [](const auto& info) {
                             QString n = QString::fromLatin1(info.param.name);
                             // Test names may not contain spaces: classic HTML becomes
                             // classicHTML.
                             n.remove(' ');
                             return n.toStdString();
                         });

}  // namespace
}  // namespace fxn
