// Frames of the TCP channel: lengths, compression, and the bounds on what a peer may make us
// allocate.
#include <gtest/gtest.h>
#include <zlib.h>
#include <QRandomGenerator>
#include <QtEndian>

#include "platform/remoting/tcp/TcpFrame.h"

using namespace fxn::remoting;

namespace {

// Writes the number least significant byte first whatever the host's byte order, so 12 becomes 0C
// 00 00 00. The explicit length 4 matters because a C-string constructor would stop at the first
// zero byte.
QByteArray le32(std::uint32_t n) {
    char b[4];
    qToLittleEndian(n, b);
    return QByteArray(b, 4);
}

// A compressed payload that claims `declared` bytes for the zlib stream of `real`.
QByteArray zPayload(std::uint32_t declared, const QByteArray& real) {
    // compressBound gives the worst-case size, so the buffer cannot be too small. compress2 then
    // replaces size with the length really used, and the truncate below depends on that.
    uLongf size = compressBound(real.size());
    QByteArray z(size, '\0');
    compress2(reinterpret_cast<Bytef*>(z.data()), &size,
              reinterpret_cast<const Bytef*>(real.constData()), real.size(), 9);
    z.truncate(size);
    return QByteArray("FXNZ") + le32(declared) + z;
}

QByteArray readOne(const QByteArray& stream, std::uint32_t max = kDefaultMaxMessageBytes) {
    TcpFrameReader r(max);
    r.Feed(stream.constData(), stream.size());
    QByteArray m;
    EXPECT_TRUE(r.Next(m));
    return m;
}

}  // namespace

TEST(TcpFrame, MessagesComeBackWhole_CompressedOnlyFromTheThresholdAndWhenSmaller) {
    struct Case {
        const char* name;
        QByteArray message;
        bool compressed;
    };
    QByteArray random(5000, '\0');
    QRandomGenerator rng(42);
    // The fixed seed gives the same bytes on each run, and random bytes do not shrink under zlib.
    // The message is above the threshold of 4096 and still has to travel uncompressed.
    for (char& b : random) b = char(rng.bounded(256));
    const Case cases[] = {
        {"empty", {}, false},
        {"small", "FXNM short", false},
        {"just below the threshold", QByteArray(4095, 'a'), false},
        {"at the threshold", QByteArray(4096, 'a'), true},
        {"large and repetitive", QByteArray(1 << 20, 'x'), true},
        {"incompressible", random, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray frame = EncodeTcpFrame(c.message);
        EXPECT_EQ(frame.mid(4, 4) == "FXNZ", c.compressed);
        // The leading length leaves out its own four bytes: a frame of 104 bytes in all carries
        // 100.
        EXPECT_EQ(qFromLittleEndian<std::uint32_t>(frame.constData()), frame.size() - 4);
        EXPECT_EQ(readOne(frame), c.message);
    }
    // Off when the threshold is 0.
    EXPECT_NE(EncodeTcpFrame(QByteArray(8192, 'a'), 0).mid(4, 4), "FXNZ");
}

TEST(TcpFrame, ByteByByteFeedingCutsTheSameMessages) {
    const QByteArray stream =
        EncodeTcpFrame("one") + EncodeTcpFrame(QByteArray(10000, 'b')) + EncodeTcpFrame("three");
    TcpFrameReader r;
    QList<QByteArray> got;
    for (char c : stream) {
        // Next is drained after each single byte, so it has to return false inside a length or a
        // payload and keep what it has collected so far.
        r.Feed(&c, 1);
        QByteArray m;
        while (r.Next(m)) got << m;
    }
    EXPECT_EQ(got, (QList<QByteArray>{"one", QByteArray(10000, 'b'), "three"}));
    EXPECT_FALSE(r.Partial());
}

TEST(TcpFrame, ForgedLengthsAndCompressedBombsAreRefusedBeforeAllocation) {
    const std::uint32_t max = 1 << 16;
    struct Case {
        const char* name;
        QByteArray stream;
    };
    const Case cases[] = {
        {"frame length above the maximum", le32(0xFFFFFFF0u) + "abc"},
        {"compressed size declared above the maximum",
         [] {
             QByteArray p = zPayload(0x7FFFFFFF, "x");
             return le32(p.size()) + p;
         }()},
        {"inflates past its declared size",
         [] {
             // The declared 100 is well under the maximum of 65536, so the size check alone lets
             // it pass. The refusal has to come while the 200000 real bytes are being inflated.
             QByteArray p = zPayload(100, QByteArray(200000, 'z'));
             return le32(p.size()) + p;
         }()},
        {"inflates short of its declared size",
         [] {
             QByteArray p = zPayload(1000, QByteArray(10, 'z'));
             return le32(p.size()) + p;
         }()},
        {"damaged stream", le32(12) + "FXNZ" + le32(50) + "junk"},
        {"truncated compressed header", le32(6) + QByteArray("FXNZ\1\0", 6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TcpFrameReader r(max);
        QByteArray m;
        // Feed and Next share one block, so the error may come from either of them.
        EXPECT_THROW(
            {
                r.Feed(c.stream.constData(), c.stream.size());
                r.Next(m);
            },
            ETcpFrameError);
    }
}
