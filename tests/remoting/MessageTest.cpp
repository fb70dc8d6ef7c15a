// The binary message codec: round trips of every kind, and refusal of malformed blocks.
#include <gtest/gtest.h>

#include <optional>

#include "platform/remoting/BinaryIO.h"
#include "platform/remoting/Message.h"

using namespace fxn::remoting;

namespace {

// One value of each kind the tests cover, picked for the edges: text outside ASCII, an integer
// that needs more than 32 bits, binary data with a zero byte, an empty string inside an array and
// a null. The client id is random, so two calls give different messages; a test that compares
// encodings has to start from the same one.
RemoteMessage sample() {
    RemoteMessage m;
    m.kind = RemoteMessageKind::Request;
    m.clientId = QUuid::createUuid();
    m.library = QStringLiteral("FxnServer");
    m.service = QStringLiteral("Fxn.RO.Service.Fxn5");
    m.operation = QStringLiteral("SetTopicContent");
    Value s = Value::Struct(QStringLiteral("SFxnProjectInfo"));
    s.addMember(QStringLiteral("FileName"), Value::WideString(QStringLiteral("a\u00e9\u4e2d")));
    s.addMember(QStringLiteral("FileSize"), Value::Int64(-5000000000LL));
    m.values = {
        {QStringLiteral("b"), Value::Boolean(true)},
        {QStringLiteral("i"), Value::Int32(-7)},
        {QStringLiteral("d"), Value::Double(1.5)},
        {QStringLiteral("t"), Value::DateTime(45000.25)},
        {QStringLiteral("e"), Value::Enum(QStringLiteral("FxnResourceType"), 1)},
        {QStringLiteral("u"), Value::Utf8String(QStringLiteral("\u00fc"))},
        {QStringLiteral("bin"), Value::Binary(QByteArray("\0\1\2\xff", 4))},
        {QStringLiteral("s"), s},
        {QStringLiteral("a"), StringArray(QStringList{QStringLiteral("x"), QString()})},
        {QStringLiteral("n"), Value::Null()},
    };
    return m;
}

}  // namespace

TEST(RemoteMessage, RoundTripKeepsEveryKind) {
    RemoteMessage m = sample();
    RemoteMessage back = DecodeMessage(EncodeMessage(m));
    EXPECT_EQ(back.clientId, m.clientId);
    EXPECT_EQ(back.service, m.service);
    EXPECT_EQ(back.operation, m.operation);
    // Has to hold before the loop, which indexes both lists by the size of the original.
    ASSERT_EQ(back.values.size(), m.values.size());
    for (std::size_t i = 0; i < m.values.size(); ++i) {
        EXPECT_EQ(back.values[i].name, m.values[i].name);
        EXPECT_TRUE(back.values[i].value == m.values[i].value) << i;
    }
}

TEST(RemoteMessage, PrefixIsLeftFreeAndAViewIsCopiedOut) {
    const RemoteMessage m = sample();
    const QByteArray plain = EncodeMessage(m);
    // Asks for four free bytes in front. They come back as zeros and the message after them is
    // unchanged, so the encoding does not depend on where in the buffer it starts.
    const QByteArray prefixed = EncodeMessage(m, 4);
    EXPECT_EQ(prefixed.left(4), QByteArray(4, '\0'));
    EXPECT_EQ(prefixed.mid(4), plain);
    // Decoding a view of a buffer gives values of their own: overwriting the buffer later
    // changes none of them.
    QByteArray buffer(plain.constData(), plain.size());
    // The decoder sees a view whose bytes belong to buffer. Values that merely pointed into it
    // would turn into 0xAA after the fill.
    RemoteMessage back = DecodeMessage(QByteArray::fromRawData(buffer.constData(), buffer.size()));
    buffer.fill('\xAA');
    ASSERT_EQ(back.values.size(), m.values.size());
    for (std::size_t i = 0; i < m.values.size(); ++i)
        EXPECT_TRUE(back.values[i].value == m.values[i].value) << i;
    EXPECT_EQ(back.operation, m.operation);
}

// Shared bytes are parts of an input that owns its buffer (kept alive by them) and copies out of
// a view; either way they read like bytes().
TEST(BinaryReader, SharedBytesArePartsOfAnOwnedInputAndCopiesOfAView) {
    // Each bytes() call writes a four-byte length and then the data: 8 bytes for "head", 4 for the
    // empty one and 13 for the tail, 25 in all. The tail's data therefore starts at offset 16.
    BinaryWriter w;
    w.bytes(QByteArray("head"));
    w.bytes(QByteArray());
    w.bytes(QByteArray("tail part"));
    QByteArray owned = w.take();
    QByteArray buffer = owned;
    // Gives buffer storage of its own, so that the view does not point into the block that owned
    // holds.
    buffer.detach();
    struct Case {
        const char* what;
        QByteArray input;
        bool shares;
    };
    const Case cases[] = {
        {"owned", owned, true},
        {"view", QByteArray::fromRawData(buffer.constData(), buffer.size()), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BinaryReader r(c.input);
        const QByteArray head = r.sharedBytes();
        const QByteArray empty = r.sharedBytes();
        QByteArray tail = r.sharedBytes();
        EXPECT_TRUE(r.atEnd());
        EXPECT_EQ(head, QByteArray("head"));
        EXPECT_TRUE(empty.isEmpty());
        EXPECT_EQ(tail, QByteArray("tail part"));
        const char* at = c.input.constData();
        // Compares addresses, not contents: the tail lies within the input only when it shares the
        // input's storage. It can never sit at the very start, since other data comes before it.
        EXPECT_EQ(tail.constData() > at && tail.constData() < at + c.input.size(), c.shares);
        tail[0] = 'T';  // changing a part changes neither the input nor the other parts
        EXPECT_EQ(tail, QByteArray("Tail part"));
        EXPECT_EQ(BinaryReader(c.input).bytes(), QByteArray("head"));
        EXPECT_EQ(c.input.right(9), QByteArray("tail part"));
    }
    owned = QByteArray();
    buffer.fill('\xAA');
    // The length says 5 but only 3 bytes follow, so the read has to be refused and not cut short.
    BinaryReader truncated(QByteArray("\x05\0\0\0abc", 7));
    EXPECT_THROW(truncated.sharedBytes(), EROMessageFormatError);
}

// A stream written last, straight into the buffer, gives the bytes of the same message with the
// stream as a Binary value appended, whatever precedes it; the encoder notes where it went.
TEST(RemoteMessage, ATrailingStreamEncodesAsABinaryValueAppended) {
    RemoteMessage bare = sample();
    // Leaves a message that is only a header, so the trailing stream becomes its first and only
    // value.
    bare.values.clear();
    const QByteArray big(100000, '\x5A');
    struct Case {
        const char* what;
        RemoteMessage message;
        qsizetype prefix;
        QByteArray stream;
        qsizetype sizeGuess;
    };
    const Case cases[] = {
        {"values before, prefix", sample(), 4, QByteArray("\0\1delta\xff", 8), 8},
        {"no values, no prefix", bare, 0, QByteArray("delta"), 5},
        {"empty stream", sample(), 4, QByteArray(), 0},
        // The size given is only a guess for the buffer: too small or too large, same bytes.
        {"size guessed low", bare, 4, big, 10},
        {"size guessed high", sample(), 0, QByteArray("x"), 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RemoteMessage appended = c.message;
        // The expected encoding is made the ordinary way, with the stream as the last Binary value
        // under the same name.
        appended.values.push_back({QStringLiteral("aDelta"), Value::Binary(c.stream)});
        TrailingBytes last;
        last.name = QStringLiteral("aDelta");
        last.size = c.sizeGuess;
        last.write = [&](BinaryWriter& w) { w.raw(c.stream.constData(), c.stream.size()); };
        // Passed by pointer because the encoder also writes to it: afterwards last.at and
        // last.written tell where the stream lies.
        const QByteArray encoded = EncodeMessage(c.message, c.prefix, &last);
        EXPECT_EQ(encoded, EncodeMessage(appended, c.prefix));
        // The real length and not the guess: 100000 in the case that guessed 10, and 1 in the case
        // that guessed 5000.
        EXPECT_EQ(last.written, c.stream.size());
        // The position counts from the start of the whole buffer, prefix included, so it can be
        // used on encoded directly.
        EXPECT_EQ(encoded.mid(last.at, last.written), c.stream);
        // Nothing may follow the stream, because the stream is the end of the block.
        EXPECT_EQ(last.at + last.written, encoded.size());
        // The prefix is not part of the message, so it has to be cut off before decoding.
        const RemoteMessage back = DecodeMessage(encoded.mid(c.prefix));
        ASSERT_EQ(back.values.size(), appended.values.size());
        EXPECT_TRUE(back.values.back().value == Value::Binary(c.stream));
    }
}

// Decoded with parts, byte streams lie in the decoded bytes (parts of an owned buffer, copies or
// views of a view); decoded plainly, they are copies of their own.
TEST(RemoteMessage, ByteStreamsAreDecodedAsPartsWhereAsked) {
    const QByteArray stream(5000, '\x42');
    RemoteMessage m = sample();
    m.values.push_back({QStringLiteral("content"), Value::Binary(stream)});
    const QByteArray owned = EncodeMessage(m);
    // The view points into owned's storage, so a single address range serves the check for all
    // five cases.
    const QByteArray view = QByteArray::fromRawData(owned.constData(), owned.size());
    struct Case {
        const char* what;
        QByteArray bytes;
        // Without a value the case uses the plain DecodeMessage, which always copies; with one it
        // picks how parts of a view are treated.
        std::optional<ViewParts> parts;
        bool inBytes;
    };
    const Case cases[] = {
        {"owned, plain", owned, std::nullopt, false},
        {"view, plain", view, std::nullopt, false},
        {"owned, parts", owned, ViewParts::Copied, true},
        {"view, parts copied", view, ViewParts::Copied, false},
        {"view, parts viewed", view, ViewParts::Viewed, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RemoteMessage back =
            c.parts ? DecodeMessage(c.bytes, *c.parts) : DecodeMessage(c.bytes);
        ASSERT_EQ(back.values.size(), m.values.size());
        for (std::size_t i = 0; i < m.values.size(); ++i)
            EXPECT_TRUE(back.values[i].value == m.values[i].value) << i;
        const QByteArray content = back.values.back().value.toBinary();
        // Tells a part from a copy by where the data starts. Equal contents cannot show the
        // difference, as the loop above accepts both.
        const bool inBytes = content.constData() >= owned.constData() &&
                             content.constData() < owned.constData() + owned.size();
        EXPECT_EQ(inBytes, c.inBytes);
    }
}

// A part of a buffer shares it when the buffer is its own, and is a copy of a view unless views
// are asked for; a part outside the buffer is refused.
TEST(BinaryIO, SharedPartsShareOwnedBuffersAndRefuseRangesOutside) {
    QByteArray owned("0123456789");
    // Makes sure that the array is the only holder of its storage before addresses are compared.
    owned.detach();
    const QByteArray part = SharedPart(owned, 3, 4);
    EXPECT_EQ(part, QByteArray("3456"));
    // The same address shows that no bytes were copied: the part starts at offset 3 of the owner's
    // storage.
    EXPECT_EQ(part.constData(), owned.constData() + 3);
    const QByteArray view = QByteArray::fromRawData(owned.constData(), owned.size());
    const QByteArray copied = SharedPart(view, 3, 4);
    EXPECT_EQ(copied, QByteArray("3456"));
    EXPECT_NE(copied.constData(), owned.constData() + 3);
    const QByteArray viewed = SharedPart(view, 3, 4, ViewParts::Viewed);
    EXPECT_EQ(viewed, QByteArray("3456"));
    EXPECT_EQ(viewed.constData(), owned.constData() + 3);
    // An empty part exactly at the end is allowed, since 10 + 0 does not go beyond the 10 bytes.
    EXPECT_EQ(SharedPart(owned, 10, 0), QByteArray());
    // A negative start, an end past the buffer (8 + 3 = 11), a start past the end even with no
    // length, a negative length, and a length greater than the whole.
    const std::pair<qsizetype, qsizetype> outside[] = {{-1, 2}, {8, 3}, {11, 0}, {0, -1}, {0, 11}};
    for (const auto& [at, n] : outside)
        EXPECT_THROW(SharedPart(owned, at, n), EROMessageFormatError) << at << " " << n;
}

TEST(RemoteMessage, ExceptionMessageCarriesClassTextAndFields) {
    RemoteMessage req = sample();
    // The answer is built from the request it belongs to, and the extra field travels as an
    // ordinary named value that find can look up after decoding.
    RemoteMessage e = ExceptionMessage(
        req, QStringLiteral("EFxnProjectIsTooOldException"), QStringLiteral("too old"),
        {{QStringLiteral("VersionToUseToMigrate"), Value::Int32(4)}});
    RemoteMessage back = DecodeMessage(EncodeMessage(e));
    EXPECT_EQ(back.kind, RemoteMessageKind::Exception);
    EXPECT_EQ(back.exceptionClass, QStringLiteral("EFxnProjectIsTooOldException"));
    EXPECT_EQ(back.exceptionMessage, QStringLiteral("too old"));
    ASSERT_NE(back.find(QStringLiteral("VersionToUseToMigrate")), nullptr);
    EXPECT_EQ(back.find(QStringLiteral("VersionToUseToMigrate"))->toInt32(), 4);
}

TEST(RemoteMessage, EveryTruncationIsRefused) {
    QByteArray full = EncodeMessage(sample());
    // Tries each shorter length, from nothing to one byte less than the whole. Cuts that fall
    // exactly between two values are among them, and there only the value count shows that
    // something is lacking.
    for (qsizetype n = 0; n < full.size(); ++n)
        EXPECT_THROW(DecodeMessage(full.left(n)), EROMessageFormatError) << n;
}

TEST(RemoteMessage, TrailingBytesAreRefused) {
    QByteArray full = EncodeMessage(sample());
    // A single extra zero byte is enough: the decoder has to use up the block exactly.
    EXPECT_THROW(DecodeMessage(full + QByteArray(1, '\0')), EROMessageFormatError);
}

TEST(RemoteMessage, ForgedCountsAndKindsAreRefused) {
    // A message without values ends in its four-byte value count. The cases below drop those last
    // four bytes and write a count of their own, so everything before it stays valid.
    QByteArray header = EncodeMessage(RemoteMessage{});
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    BinaryWriter hugeString;
    hugeString.raw(header.constData(), header.size() - 4);  // drop the value count
    hugeString.u32(1);
    hugeString.u32(0x7fffffff);  // name of 2 GB
    BinaryWriter hugeArray;
    hugeArray.raw(header.constData(), header.size() - 4);
    hugeArray.u32(1);
    hugeArray.utf8(QStringLiteral("a"));
    hugeArray.u8(static_cast<std::uint8_t>(Kind::Array));
    hugeArray.utf8(QStringLiteral("StringArray"));
    // Claims over four billion elements with no bytes after it, so the count has to be checked
    // against what is left of the block before room is made for it.
    hugeArray.u32(0xffffffff);
    BinaryWriter badKind;
    badKind.raw(header.constData(), header.size() - 4);
    badKind.u32(1);
    badKind.utf8(QStringLiteral("a"));
    badKind.u8(200);
    BinaryWriter deep;
    deep.raw(header.constData(), header.size() - 4);
    deep.u32(1);
    deep.utf8(QStringLiteral("a"));
    // Each round opens an array whose only element is the next array, 100 levels deep. The lengths
    // and counts are all in order, so only a limit on the depth can refuse it.
    for (int i = 0; i < 100; ++i) {
        deep.u8(static_cast<std::uint8_t>(Kind::Array));
        deep.utf8(QString());
        deep.u32(1);
    }
    deep.u8(0);
    QByteArray badMagic = header;
    badMagic[0] = 'X';
    QByteArray badBool = EncodeMessage([] {
        RemoteMessage m;
        m.values = {{QStringLiteral("b"), Value::Boolean(true)}};
        return m;
    }());
    // The Boolean is the last thing in this message, so the last byte is its value.
    badBool[badBool.size() - 1] = 2;
    Case cases[] = {
        {"string longer than the block", hugeString.take()},
        {"array count larger than the block", hugeArray.take()},
        {"unknown value kind", badKind.take()},
        {"nesting beyond the limit", deep.take()},
        {"wrong magic", badMagic},
        {"Boolean neither 0 nor 1", badBool},
        {"empty", QByteArray()},
    };
    for (const Case& c : cases)
        EXPECT_THROW(DecodeMessage(c.bytes), EROMessageFormatError) << c.what;
}
