// Files written through a temporary file: on a full disk the old file stays byte for byte and
// the failure is reported, whatever the shape of the writes that filled it.
#include "platform/files/SaveFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "SmallDisk.h"

namespace {

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeOld(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old content");
}

struct WriteShape {
    const char* name;
    int pieces;  // writes of `pieceBytes` each
    int pieceBytes;
};

// Pieces that each fit Qt's write buffer (16 KiB), so that the write refused by the disk may be
// the flush at the end. (A larger piece that the disk cuts short comes back as a short count,
// which only the caller can compare: SaveFileWhole does.)
const WriteShape kShapes[] = {
    {"one small write", 1, 3000},
    {"many small writes", 400, 100},
    {"several writes of most of the buffer", 10, 10000},
};

class SaveFileOnFullDisk : public ::testing::TestWithParam<WriteShape> {};

TEST_P(SaveFileOnFullDisk, KeepsTheOldFileAndSaysWhy) {
    const WriteShape shape = GetParam();
    QTemporaryDir work;
    SmallDisk disk(work.filePath("disk"));
    const QString path = disk.Path() + "/file.txt";
    writeOld(path);
    ASSERT_TRUE(disk.Fill(0));

    QSaveFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray piece(shape.pieceBytes, 'x');
    for (int i = 0; i < shape.pieces; ++i) file.write(piece);
    QString error;
    EXPECT_FALSE(fxn::files::CommitSaveFile(file, &error)) << shape.name;
    EXPECT_FALSE(error.isEmpty());
    disk.Grow();
    EXPECT_EQ(readFile(path), QByteArray("old content")) << shape.name;
    EXPECT_EQ(QDir(disk.Path()).entryList(QDir::Files | QDir::Hidden), QStringList{"file.txt"})
        << "no temporary file is left";
}

INSTANTIATE_TEST_SUITE_P(Shapes, SaveFileOnFullDisk, ::testing::ValuesIn(kShapes),
                         [](const auto& info) {
                             QString n = QString::fromLatin1(info.param.name);
                             n.remove(' ');
                             return n.toStdString();
                         });

TEST(SaveFileWhole, ReplacesTheFileWhenThereIsRoomAndKeepsItWhenNot) {
    QTemporaryDir work;
    SmallDisk disk(work.filePath("disk"));
    const QString path = disk.Path() + "/file.txt";
    writeOld(path);
    EXPECT_TRUE(fxn::files::SaveFileWhole(path, "new content"));
    EXPECT_EQ(readFile(path), QByteArray("new content"));

    ASSERT_TRUE(disk.Fill(0));
    QString error;
    EXPECT_FALSE(fxn::files::SaveFileWhole(path, QByteArray(200000, 'y'), &error));
    EXPECT_FALSE(error.isEmpty());
    disk.Grow();
    EXPECT_EQ(readFile(path), QByteArray("new content"));
}

TEST(SaveFileWhole, AFolderThatCannotBeWrittenIsReported) {
    QString error;
    EXPECT_FALSE(fxn::files::SaveFileWhole("/proc/no-such-folder/file.txt", "x", &error));
    EXPECT_FALSE(error.isEmpty());
}

}  // namespace
