// The zip writer of the DOCX package: exact records, a real unzip, and the record limits.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "richtext/RVZip.h"
#include "tests/richtext-docx/DocXFixtures.h"

namespace fxn::test {
namespace {

// Reads four bytes lowest first, the byte order of zip records, so 50 4B 03 04 becomes 0x04034B50.
// The cast to uchar comes before widening because a plain char may be signed, and a byte such as
// 0xFF would then smear ones over the higher bits. The caller must keep at + 3 inside the array.
quint32 u32(const QByteArray& b, qsizetype at) {
    return quint32(uchar(b[at])) | quint32(uchar(b[at + 1])) << 8 |
           quint32(uchar(b[at + 2])) << 16 | quint32(uchar(b[at + 3])) << 24;
}
// Widens to quint32 so that results compare directly with the unsigned literals in the tests.
quint32 u16(const QByteArray& b, qsizetype at) {
    return quint32(uchar(b[at])) | quint32(uchar(b[at + 1])) << 8;
}

TEST(Zip, RecordsOfAnEmptyAndAFilledEntry) {
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    b.write("prefix");  // positions are those of the stream
    TRVZipPacker z;
    z.CreateZipInStream(&b);
    ASSERT_TRUE(z.Add("empty.xml", QByteArray()));
    const QByteArray text(1000, 'a');
    ASSERT_TRUE(z.Add("word/document.xml", text));
    ASSERT_TRUE(z.Close());
    EXPECT_FALSE(z.Close());  // the stream is forgotten
    const QByteArray d = b.data();
    // Local header of the empty entry at 6: version 20, flags 0, deflate, CRC 0, 2 bytes.
    EXPECT_EQ(u32(d, 6), 0x04034B50u);
    // A local header has 30 fixed bytes, so with its start at 6 the version sits at 6 + 4, the CRC
    // at 6 + 14, the name at 6 + 30 = 36 and the data at 36 + 9 = 45.
    EXPECT_EQ(u16(d, 10), 20u);
    EXPECT_EQ(u16(d, 12), 0u);
    EXPECT_EQ(u16(d, 14), 8u);
    EXPECT_EQ(u32(d, 20), 0u);
    EXPECT_EQ(u32(d, 24), 2u);
    EXPECT_EQ(u32(d, 28), 0u);
    EXPECT_EQ(u16(d, 32), 9u);
    EXPECT_EQ(u16(d, 34), 0u);  // no extra field
    EXPECT_EQ(d.mid(36, 9), QByteArray("empty.xml"));
    // An empty deflate stream still takes ten bits: the last-block bit, two bits of block type and
    // a seven-bit end code, padded to two bytes. The explicit length is needed because the literal
    // holds a zero byte. The next header therefore starts at 45 + 2 = 47.
    EXPECT_EQ(d.mid(45, 2), QByteArray("\x03\x00", 2));
    // Second local header and its CRC.
    const qsizetype second = 47;
    EXPECT_EQ(u32(d, second), 0x04034B50u);
    EXPECT_EQ(u32(d, second + 14), RVZipCrc32(text.constData(), text.size()));
    EXPECT_EQ(u32(d, second + 22), 1000u);
    // End record: two entries, the directory's offset and size.
    const qsizetype end = d.size() - 22;
    // The end record is 22 bytes long when the archive has no comment, which is why it can be
    // found by counting back from the end of the data.
    EXPECT_EQ(u32(d, end), 0x06054B50u);
    EXPECT_EQ(u16(d, end + 8), 2u);
    EXPECT_EQ(u16(d, end + 10), 2u);
    const quint32 dirSize = u32(d, end + 12), dirStart = u32(d, end + 16);
    // The directory must end exactly where the end record begins. Its start is a stream position,
    // so it counts the prefix too and can index d directly.
    EXPECT_EQ(dirStart + dirSize, quint32(end));
    EXPECT_EQ(u32(d, dirStart), 0x02014B50u);
    EXPECT_EQ(u16(d, dirStart + 4), 20u);
    // A directory record has one extra two-byte version field ahead of the shared ones, so the 26
    // bytes from version to extra length lie at +6 here and at +4 in the local header, which is 6
    // + 4 = 10.
    EXPECT_EQ(d.mid(dirStart + 6, 26), d.mid(10, 26));  // copy of the local header fields
    EXPECT_EQ(u32(d, dirStart + 42), 6u);
    // Steps over the first directory record, 46 fixed bytes plus the nine of "empty.xml", to read
    // the local header offset at +42 of the next one.
    EXPECT_EQ(u32(d, dirStart + 46 + 9 + 42), quint32(second));
}

TEST(Zip, UnzipTestsAndListsThePackage) {
    const QString unzip = QStandardPaths::findExecutable(QStringLiteral("unzip"));
    if (unzip.isEmpty()) GTEST_SKIP() << "unzip is not installed";
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("p.zip"));
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    TRVZipPacker z;
    z.CreateZipInStream(&f);
    QByteArray big;
    // 7919 and 10007 share no factor, so the numbers run through all 10007 remainders before the
    // sequence starts again at i = 10007.
    for (int i = 0; i < 20000; ++i) big += QByteArray::number(i * 7919 % 10007) + ' ';
    ASSERT_TRUE(z.Add("[Content_Types].xml", QByteArray("<Types/>")));
    ASSERT_TRUE(z.Add("word/document.xml", big));
    ASSERT_TRUE(z.Add("word/empty.xml", QByteArray()));
    ASSERT_TRUE(z.Close());
    // Closing flushes the buffered bytes to disk; the unzip process opens the file by name and
    // must see all of it.
    f.close();
    QProcess p;
    // With -t unzip inflates each entry and checks its CRC without extracting, and exits with 0
    // only if nothing was wrong.
    p.start(unzip, {QStringLiteral("-t"), name});
    p.waitForFinished();
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardOutput().toStdString();
    QProcess l;
    l.start(QStandardPaths::findExecutable(QStringLiteral("zipinfo")),
            {QStringLiteral("-1"), name});
    l.waitForFinished();
    EXPECT_EQ(l.readAllStandardOutput(),
              QByteArray("[Content_Types].xml\nword/document.xml\nword/empty.xml\n"));
    QProcess x;
    // With -p unzip sends the bare contents to standard output, so the bytes can be compared with
    // the input directly.
    x.start(unzip, {QStringLiteral("-p"), name, QStringLiteral("word/document.xml")});
    x.waitForFinished();
    EXPECT_EQ(x.readAllStandardOutput(), big);
}

TEST(Zip, ALargeEntryDeflatedInPiecesUnzipsWholeAndPacksTheSameTwice) {
    const QString unzip = QStandardPaths::findExecutable(QStringLiteral("unzip"));
    if (unzip.isEmpty()) GTEST_SKIP() << "unzip is not installed";
    // Past three pieces, and text that repeats across the cuts (the primed window matters).
    QByteArray big;
    for (int i = 0; big.size() < (3 << 20) + 12345; ++i)
        big += "<w:p><w:r><w:t>" + QByteArray::number(i * 7919 % 100003) + "</w:t></w:r></w:p>";
    QTemporaryDir dir;
    QByteArray packed[2];
    // Each pass starts with a fresh buffer and a fresh packer, so nothing carries over from the
    // first archive to the second.
    for (QByteArray& bytes : packed) {
        QBuffer b(&bytes);
        b.open(QIODevice::WriteOnly);
        TRVZipPacker z;
        z.CreateZipInStream(&b);
        ASSERT_TRUE(z.Add("word/document.xml", big));
        // A small entry behind the large one has its offset depend on how many bytes the large one
        // really took.
        ASSERT_TRUE(z.Add("after.xml", QByteArray("<a/>")));
        ASSERT_TRUE(z.Close());
    }
    EXPECT_EQ(packed[0], packed[1]);
    EXPECT_LT(packed[0].size(), big.size() / 4);
    const QString name = dir.filePath(QStringLiteral("p.zip"));
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(packed[0]);
    f.close();
    QProcess t;
    t.start(unzip, {QStringLiteral("-t"), name});
    t.waitForFinished();
    EXPECT_EQ(t.exitCode(), 0) << t.readAllStandardOutput().toStdString();
    QProcess x;
    x.start(unzip, {QStringLiteral("-p"), name, QStringLiteral("word/document.xml")});
    x.waitForFinished();
    EXPECT_EQ(x.readAllStandardOutput(), big);
}

TEST(Zip, PiecesThatDoNotPackUnzipWhole) {
    const QString unzip = QStandardPaths::findExecutable(QStringLiteral("unzip"));
    if (unzip.isEmpty()) GTEST_SKIP() << "unzip is not installed";
    // Random bytes past three pieces: each piece's output outgrows the room first made for it.
    QByteArray noise((3 << 20) + 5, Qt::Uninitialized);
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    QRandomGenerator random(42);
    for (char& c : noise) c = char(random.bounded(256));
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("n.zip"));
    for (const bool inParts : {false, true}) {
        SCOPED_TRACE(inParts);
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        TRVZipPacker z;
        z.CreateZipInStream(&f);
        if (inParts) {
            ASSERT_TRUE(z.Begin("noise.bin"));
            // The size is 3145733, so the first write has 1048577 bytes, one more than 1 MiB, and
            // the second has the other 2097156.
            ASSERT_TRUE(z.Write(noise.left(noise.size() / 3)));
            ASSERT_TRUE(z.Write(noise.mid(noise.size() / 3)));
            ASSERT_TRUE(z.End());
        } else {
            ASSERT_TRUE(z.Add("noise.bin", noise));
        }
        ASSERT_TRUE(z.Close());
        f.close();
        QProcess x;
        x.start(unzip, {QStringLiteral("-p"), name, QStringLiteral("noise.bin")});
        x.waitForFinished();
        // Comparing inside EXPECT_TRUE keeps a failure from printing megabytes of binary data.
        EXPECT_TRUE(x.readAllStandardOutput() == noise);
    }
}

TEST(Zip, TheEntryPastTheCountLimitFails) {
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    TRVZipPacker z;
    z.CreateZipInStream(&b);
    // 65535 is the largest count that the 16-bit fields of the end record can hold.
    for (int i = 0; i < 65535; ++i) ASSERT_TRUE(z.Add("e" + QByteArray::number(i), QByteArray()));
    EXPECT_FALSE(z.Add("one too many", QByteArray()));
    EXPECT_TRUE(z.Failed);
    // Failure is lasting: once an entry has been refused for the limit, later calls to Add and
    // Close are refused as well.
    EXPECT_FALSE(z.Add("after", QByteArray()));
    EXPECT_FALSE(z.Close());
}

// A device that counts what it is given and reports positions from a large start, so that the
// 32-bit limits are reached without writing gigabytes.
struct FarDevice : QIODevice {
    qint64 start;
    qint64 written = 0;
    // Opens itself, so a test can hand the device to a packer straight after construction.
    explicit FarDevice(qint64 s) : start(s) { open(QIODevice::WriteOnly); }
    // Declares that there is no seeking back, which is what makes StreamsEntries and Begin refuse
    // this device.
    bool isSequential() const override { return true; }
    // Replaces the position QIODevice keeps itself, so the packer sees offsets that begin at start
    // and grow with the bytes written.
    qint64 pos() const override { return start + written; }
    qint64 readData(char*, qint64) override { return -1; }
    // Drops the data but reports all of it as accepted, so write errors never cause the failures
    // seen in these tests.
    qint64 writeData(const char*, qint64 n) override {
        written += n;
        return n;
    }
};

// Text that repeats across the pieces' cuts, of a size.
QByteArray xmlOfSize(qsizetype size) {
    QByteArray x;
    for (int i = 0; x.size() < size; ++i)
        x += "<w:p><w:r><w:t>" + QByteArray::number(i * 7919 % 100003) + "</w:t></w:r></w:p>";
    // The loop adds whole paragraphs and overshoots, so the cut makes the size exact, even in the
    // middle of a tag. Size 0 skips the loop and gives an empty array.
    x.truncate(size);
    return x;
}

TEST(Zip, AnEntryWrittenInPartsIsTheEntryAddedWhole) {
    constexpr qsizetype MiB = 1 << 20;
    // (entry size, size of each write): empty, one piece or less, a cut on a piece's end, more
    // than the pieces every thread takes at once, writes that straddle the cuts.
    const struct {
        // chunk is an upper bound, as the last write takes what is left: 1000 bytes by 7 make 142
        // full writes and one of 6.
        qsizetype size, chunk;
    } cases[] = {{0, 1},
                 {1, 1},
                 {1000, 7},
                 {MiB, MiB},
                 {MiB + 1, 4096},
                 {3 * MiB, MiB},
                 {40 * MiB + 12345, 999983},
                 {20 * MiB, 20 * MiB}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes in writes of " << c.chunk);
        const QByteArray text = xmlOfSize(c.size);
        QByteArray whole, parts;
        {
            QBuffer b(&whole);
            b.open(QIODevice::WriteOnly);
            TRVZipPacker z;
            z.CreateZipInStream(&b);
            ASSERT_TRUE(z.Add("before.xml", QByteArray("<a/>")));
            ASSERT_TRUE(z.Add("word/document.xml", text));
            ASSERT_TRUE(z.Add("after.xml", QByteArray("<b/>")));
            ASSERT_TRUE(z.Close());
        }
        {
            QBuffer b(&parts);
            b.open(QIODevice::WriteOnly);
            TRVZipPacker z;
            z.CreateZipInStream(&b);
            ASSERT_TRUE(z.StreamsEntries());
            ASSERT_TRUE(z.Add("before.xml", QByteArray("<a/>")));
            ASSERT_TRUE(z.Begin("word/document.xml"));
            EXPECT_FALSE(z.Add("inside.xml", QByteArray("<c/>")));  // one entry at a time
            EXPECT_FALSE(z.Begin("inside.xml"));
            // For size 0 the loop makes no Write call, so Begin followed directly by End must give
            // the same entry as Add with empty data.
            for (qsizetype at = 0; at < text.size(); at += c.chunk)
                ASSERT_TRUE(z.Write(text.constData() + at, std::min(c.chunk, text.size() - at)));
            ASSERT_TRUE(z.End());
            // The two refused calls above must not mark the package as failed, unlike a broken
            // size or count limit.
            EXPECT_FALSE(z.Failed);
            ASSERT_TRUE(z.Add("after.xml", QByteArray("<b/>")));
            ASSERT_TRUE(z.Close());
        }
        EXPECT_TRUE(ZipWithoutTimes(parts) == ZipWithoutTimes(whole));
    }
}

TEST(Zip, EntriesInPartsNeedASeekableStreamAndAnOpenEntry) {
    // Starting at 0 keeps the 32-bit limits out of play, so only the lack of seeking can explain
    // the refusal.
    FarDevice sequential(0);
    TRVZipPacker z;
    z.CreateZipInStream(&sequential);
    EXPECT_FALSE(z.StreamsEntries());
    EXPECT_FALSE(z.Begin("word/document.xml"));
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    TRVZipPacker y;
    y.CreateZipInStream(&b);
    EXPECT_FALSE(y.Write("<x/>", 4));  // nothing open
    EXPECT_FALSE(y.End());
    // Begin succeeds here although Write and End were just refused, so those refusals leave the
    // packer usable.
    ASSERT_TRUE(y.Begin("word/document.xml"));
    ASSERT_TRUE(y.Write("<x/>", 4));
    EXPECT_FALSE(y.Close());  // an entry left open fails the package
    EXPECT_TRUE(y.Failed);
}

TEST(Zip, SizesAndOffsetsPastFourGiBFail) {
    {
        // The header needs 30 bytes plus 17 for the name, 47 in all, and only 40 remain below the
        // limit.
        FarDevice far(0xFFFFFFFFLL - 40);  // the local header itself does not fit
        TRVZipPacker z;
        z.CreateZipInStream(&far);
        EXPECT_FALSE(z.Add("word/document.xml", QByteArray("<x/>")));
        EXPECT_TRUE(z.Failed);
        EXPECT_FALSE(z.Close());
    }
    {
        // Two local headers of 35 bytes, two directory records of 51 and the end record of 22 take
        // 194 of the 200 bytes. The two deflated bodies need more than the 6 left over, so Close
        // has to fail after both entries went in.
        FarDevice far(0xFFFFFFFFLL - 200);  // the entry fits, the directory does not
        TRVZipPacker z;
        z.CreateZipInStream(&far);
        EXPECT_TRUE(z.Add("a.xml", QByteArray("<x/>")));
        EXPECT_TRUE(z.Add("b.xml", QByteArray("<y/>")));
        EXPECT_FALSE(z.Close());
    }
    {
        // One past the largest 32-bit value; cut to 32 bits it would read as offset 0.
        FarDevice far(0x100000000LL);  // an offset that no longer fits
        TRVZipPacker z;
        z.CreateZipInStream(&far);
        EXPECT_FALSE(z.Add("a.xml", QByteArray("<x/>")));
    }
}

}  // namespace
}  // namespace fxn::test
