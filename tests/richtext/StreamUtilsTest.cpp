// Stream and text utilities: hexadecimal forms, tokens, field texts, item text lines.
#include <gtest/gtest.h>

#include <QBuffer>

#include "richtext/RVStreamUtils.h"
#include "richtext/RVStyle.h"

using namespace fxn;

namespace {
// Runs f against an in-memory device so that a test can compare the exact bytes written. QBuffer
// writes straight into out, which is declared before b and so outlives it.
QByteArray written(const std::function<void(QIODevice&)>& f) {
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    f(b);
    return out;
}
}  // namespace

TEST(StreamUtils, HexForms) {
    // The explicit length keeps the leading zero byte, which would otherwise end the literal at
    // once.
    EXPECT_EQ(StringToHex(QByteArray("\x00\xFF\x0A", 3)), "00FF0A");
    QByteArray m = "keep";
    EXPECT_TRUE(HexToStream("0a", m));
    EXPECT_EQ(m, QByteArray("\x0A"));
    m = "keep";
    EXPECT_FALSE(HexToStream("0A0", m));
    EXPECT_EQ(m, "keep");  // odd length: untouched
    EXPECT_FALSE(HexToStream("0G", m));
    EXPECT_EQ(HexToString("41G2"), "A");  // stops at the damaged pair
    // An odd length fails as a whole: "414" gives nothing, not the "A" of its first pair.
    EXPECT_TRUE(HexToString("414").isEmpty());
    EXPECT_EQ(UnicodeToHexAnsi("A"), "0041");
    EXPECT_EQ(HexToUnicode("0041"), QStringLiteral("A"));
    EXPECT_TRUE(HexToUnicode("004").isEmpty());
    // Four digits make one UTF-16 unit. 0041 gives "A", then the X in 0X42 ends the conversion and
    // keeps what came before.
    EXPECT_EQ(HexToUnicode("00410X42"), QStringLiteral("A"));
}

TEST(StreamUtils, FieldTextsAndTokens) {
    EXPECT_EQ(QuoteFieldText(QString()), "0");
    EXPECT_EQ(QuoteFieldText("a\"b"), "\"a\"\"b\"");
    // CR and LF travel as bytes 1 and 2, so a field text stays on one line; decoding below turns
    // them back.
    EXPECT_EQ(QuoteFieldText("x\r\ny"), "\"x\x01\x02y\"");
    EXPECT_EQ(DecodeFieldText("x\x01\x02y", true, 0), QStringLiteral("x\r\ny"));
    EXPECT_EQ(DecodeFieldText("\xC3\xA9", true, 0), QStringLiteral("\u00e9"));
    EXPECT_EQ(DecodeFieldText("\xE9", false, 1252), QStringLiteral("\u00e9"));
    struct Case {
        const char* line;
        bool quoting;
        bool ok;
        QString value;
    } cases[] = {{"0 rest", true, true, QString()},
                 {"\"0\" rest", true, true, QStringLiteral("0")},
                 {"\"a \"\"q\"\" b\" rest", true, true, QStringLiteral("a \"q\" b")},
                 {"\"unterminated", true, true, QStringLiteral("unterminated")},
                 {"\"x\"", false, true, QStringLiteral("\"x\"")},
                 {"", true, false, QString()}};
    for (const auto& c : cases) {
        const char* p = c.line;
        QString v;
        // p is a copy that the reader may move, so c.line still holds the whole input for the
        // failure message. A missing closing quote is accepted, while an empty line fails.
        EXPECT_EQ(ReadStringToken(p, c.quoting, 0, true, v), c.ok) << c.line;
        if (c.ok) EXPECT_EQ(v, c.value) << c.line;
    }
    const char* p = "-12 x";
    int v = 0;
    EXPECT_TRUE(ReadIntToken(p, v));
    EXPECT_EQ(v, -12);
    // A successful read also skips the blank after the number.
    EXPECT_EQ(*p, 'x');
    p = "12x";
    EXPECT_FALSE(ReadIntToken(p, v));
    EXPECT_EQ(*p, 'x');
    // Too large for a 32-bit int, so the read fails.
    p = "99999999999";
    EXPECT_FALSE(ReadIntToken(p, v));
    const char16_t* w = u"-7 z";
    EXPECT_TRUE(ReadIntTokenW(w, v));
    EXPECT_EQ(v, -7);
    TRVStyle style;
    p = "\"No such style\" 1";
    int index = -1;
    bool byName = false;
    EXPECT_TRUE(ReadParaStyleRef(style, p, true, index, byName));
    // An unknown name still succeeds: it falls back to style 0, and byName tells that a name was
    // given.
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(byName);
    p = "\"Centered\"";
    EXPECT_TRUE(ReadParaStyleRef(style, p, true, index, byName));
    EXPECT_EQ(index, 1);
}

TEST(StreamUtils, ItemTextLinesAndSizedBlocks) {
    // The zero unit in the middle must come out as "?" in all three forms below.
    QString s = QString("A") + QChar(0) + "B";
    QByteArray bytes(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
    // The Unicode binary form ends with U+2029, the paragraph separator, stored low byte first as
    // 29 20.
    EXPECT_EQ(written([&](QIODevice& d) { StreamWriteItemTextLine(d, bytes, true, false); }),
              QByteArray("A\0?\0B\0\x29\x20", 8));
    // Hex digits follow memory order here, so "A" is 4100, whereas UnicodeToHexAnsi gives 0041.
    EXPECT_EQ(written([&](QIODevice& d) { StreamWriteItemTextLine(d, bytes, true, true); }),
              "41003F004200\r\n");
    EXPECT_EQ(written([&](QIODevice& d) {
                  StreamWriteItemTextLine(d, QByteArray("a\0b", 3), false, false);
              }),
              "a?b\r\n");
    // A null graphic is written as a zero length with no data after it.
    EXPECT_EQ(written([&](QIODevice& d) { StreamWriteSizedGraphic(d, nullptr); }),
              QByteArray(4, '\0'));
    // The length is four bytes, low byte first, followed by the data: 3, then "xyz".
    EXPECT_EQ(written([&](QIODevice& d) { StreamWriteSizedStream("xyz", d); }),
              QByteArray("\x03\0\0\0xyz", 7));
}
