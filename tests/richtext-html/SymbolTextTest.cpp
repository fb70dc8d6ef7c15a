// Symbol-font text: the glyph tables, their HTML forms, and ASCII look-alikes in 8-bit plain text.
#include <gtest/gtest.h>

#include <QBuffer>

#include "richtext/RVHTMLText.h"
#include "richtext/RVSymbolFonts.h"
#include "richtext/RVText.h"
#include "tests/richtext-html/HTMLFixtures.h"

namespace fxn::test {
namespace {

// Checks how text in symbol fonts, whose characters are private codes from U+F020 to U+F0FF, is
// turned into something readable elsewhere. The same glyph takes different routes: ASCII
// look-alikes for code-page text, its real Unicode character for UTF-16 text and UTF-8 HTML, and
// named or numeric entities for other HTML. The tests cover the conversion functions alone, the
// two text writers on a whole document, and the lookup tables behind them. This helper builds the
// private-code strings they use.
QString glyphs(std::initializer_list<char16_t> codes) {
    QString s;
    for (char16_t c : codes) s += QChar(c);
    return s;
}

TEST(SymbolText, LookAlikesForCodePageOutput) {
    // Each expected string is the look-alikes run together: the first case is "->", "<-", "<->"
    // and "+/-". A glyph without a look-alike gives "?", and font names match in either letter
    // case.
    struct Case {
        const char* font;
        QString text;
        const char* expected;
    } cases[] = {
        {"Symbol", glyphs({0xF0AE, 0xF0AC, 0xF0AB, 0xF0B1}), "-><-<->+/-"},
        {"symbol", glyphs({0xF0A7, 0xF0AA, 0xF0B7, 0xF0D7, 0xF0E0}), "*****"},
        {"Symbol", glyphs({0xF0DB, 0xF0DC, 0xF0DE}), "<=><==>"},
        {"Symbol", QStringLiteral("a b"), "???"},    // letters and the space included
        {"Symbol", glyphs({0xF0AE, 0xF141}), "->"},  // above U+F0FF: nothing
        {"Wingdings", glyphs({0xF04A, 0xF04B, 0xF04C, 0xF06A, 0xF06B}), ":):|:(et&"},
        {"Wingdings", glyphs({0xF080, 0xF089, 0xF08B, 0xF094}), "(0)(9)(0)(9)"},
        {"Wingdings", glyphs({0xF06F, 0xF078, 0xF0FD, 0xF0FE}), "[ ][x][x][v]"},
        {"Wingdings", glyphs({0xF0D7, 0xF0D8, 0xF0D9, 0xF0DE}), "<-->^v"},
        {"Wingdings", glyphs({0xF0E7, 0xF0E8, 0xF0F3, 0xF0FC}), "=><=<=>v"},
        {"Wingdings", glyphs({0xF06C, 0xF0C2, 0xF08A, 0xF095, 0xF041}), "**???"},
        {"Wingdings", QString(QChar(0x6F)), "[ ]"},         // a code-page byte, not a private glyph
        {"Wingdings 2", glyphs({0xF0AE}), "\xEF\x82\xAE"},  // left unchanged
        {"Arial", QStringLiteral("a->b"), "a->b"},
    };
    // Comparing as UTF-8 makes the unchanged glyph visible too: U+F0AE from the font without
    // look-alikes is the three bytes EF 82 AE.
    for (const Case& c : cases)
        EXPECT_EQ(RVSymbolTextForANSI(c.text, QString::fromLatin1(c.font)).toUtf8().toStdString(),
                  c.expected)
            << c.font << " " << c.expected;
}

TEST(SymbolText, CodePageWriterConvertsSymbolStylesOnly) {
    HDoc d;
    // Only style 1 uses the symbol font, so the runs in style 0 on either side must come through
    // untouched.
    d.style->TextStyles[1].FontName = QStringLiteral("Symbol");
    d->AddText(QStringLiteral("x "), 0, 0);
    addRun(*d, glyphs({0xF0AE}), 1);
    addRun(*d, QStringLiteral(" y"), 0);
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    // Code page 1252 has no arrow character, so the glyph has to become the two characters "->".
    ASSERT_TRUE(RVSaveTextToStreamA(*d, b, {}, 80, false, 1252));
    EXPECT_EQ(b.data().toStdString(), "x -> y");
    QBuffer w;
    w.open(QIODevice::WriteOnly);
    ASSERT_TRUE(RVSaveTextToStreamW(*d, w, {}, 80, false, false));
    // The stream holds bytes, two for each UTF-16 unit, hence the division by 2.
    const QString utf16 = QString::fromUtf16(
        reinterpret_cast<const char16_t*>(w.data().constData()), w.data().size() / 2);
    // UTF-16 output: the glyph's own character.
    EXPECT_EQ(utf16, QStringLiteral("x ") + QChar(0x2192) + QStringLiteral(" y"));
}

TEST(SymbolTables, CountsAndExamples) {
    // For each table, the number of codes from 32 to 255 that have no Unicode character. Of the
    // 224 codes in table 0, 36 are unmapped and 188 are mapped. A change to a table that adds or
    // drops an entry shows up here.
    const int expectedUnmapped[] = {36, 2, 7, 16, 1};
    for (int f = 0; f < 5; ++f) {
        int unmapped = 0;
        // A result of 0 means that there is no glyph, and the comparison adds 1 for each such
        // code.
        for (int b = 32; b <= 255; ++b) unmapped += RVSymbolGlyph(f, b) == 0;
        EXPECT_EQ(unmapped, expectedUnmapped[f]) << f;
        EXPECT_EQ(RVSymbolGlyph(f, 0x20), U' ') << f;
    }
    // Samples from all five tables, since the counts alone wouldn't notice a wrong character. Code
    // 0x10 lies below the table range and must give 0.
    struct Glyph {
        int font, byte;
        char32_t cp;
    } glyphsOf[] = {{0, 0x22, 0x2200},  {0, 0x24, 0x2203},  {0, 0x27, 0x220D}, {0, 0x41, 0x391},
                    {0, 0x61, 0x3B1},   {0, 0xA5, 0x221E},  {0, 0xB7, 0x2022}, {0, 0xFF, 0},
                    {1, 0x21, 0x1F589}, {1, 0x22, 0x2702},  {1, 0x4A, 0x263A}, {1, 0xFC, 0x2713},
                    {1, 0xA5, 0x1F78B}, {2, 0x21, 0x1F58A}, {3, 0x21, 0x2B60}, {4, 0x21, 0x1F577},
                    {4, 0xFF, 0x1F54A}, {0, 0x10, 0}};
    for (const Glyph& g : glyphsOf)
        EXPECT_EQ(RVSymbolGlyph(g.font, g.byte), g.cp) << g.font << " " << g.byte;
    // The entity comes without & and ;. It is a name where HTML has one, else # and the decimal
    // code, as 0x220D is 8717. A space and "!" stand for themselves, and an unmapped code gives an
    // empty string.
    struct Entity {
        int byte;
        const char* text;
    } entities[] = {{0x20, " "},     {0x21, "!"},     {0x22, "forall"}, {0x24, "exist"},
                    {0x26, "amp"},   {0x27, "#8717"}, {0x41, "Alpha"},  {0x61, "alpha"},
                    {0xA5, "infin"}, {0xA7, "clubs"}, {0xF1, "rang"},   {0xF3, "#8992"},
                    {0xFE, "#9133"}, {0xA0, ""},      {0xF0, ""}};
    for (const Entity& e : entities) EXPECT_STREQ(RVSymbolEntity(e.byte), e.text) << e.byte;
}

TEST(SymbolTables, HTMLTextOfSymbolFonts) {
    // U+F061 is code 0x61 of the font, which the Symbol table maps to the Greek letter alpha,
    // U+03B1.
    const QString a = glyphs({0xF061});
    EXPECT_EQ(RVMakeHTMLText(a, QStringLiteral("Symbol"), false, false, false, false, true),
              QString(QChar(0x3B1)).toUtf8());
    EXPECT_EQ(RVMakeHTMLText(a, QStringLiteral("Symbol"), false, false, false, false, false),
              QByteArray("&alpha;"));
    // This glyph has no entity name, so the decimal form is used; the font name is in lower case
    // to show that case doesn't matter.
    EXPECT_EQ(RVMakeHTMLText(glyphs({0xF027}), QStringLiteral("symbol"), false, false, false, false,
                             false),
              QByteArray("&#8717;"));
    EXPECT_EQ(RVMakeHTMLText(glyphs({0xF04A}), QStringLiteral("Wingdings"), false, false, false,
                             false, true),
              QString(QChar(0x263A)).toUtf8());
    // Wingdings glyphs go out as numbers: 0x263A is 9786.
    EXPECT_EQ(RVMakeHTMLText(glyphs({0xF04A}), QStringLiteral("Wingdings"), false, false, false,
                             false, false),
              QByteArray("&#9786;"));
    const QByteArray outside = RVMakeHTMLText(glyphs({0xF0A5}), QStringLiteral("Wingdings"), false,
                                              false, false, false, true);
    // The glyph is U+1F78B, beyond U+FFFF, and so takes four bytes in UTF-8. Encoding the halves
    // of its surrogate pair separately would give six.
    EXPECT_EQ(outside.size(), 4);
    EXPECT_EQ(RVMakeHTMLText(glyphs({0xF0A5}), QStringLiteral("Wingdings"), false, false, false,
                             false, false),
              QByteArray("&#128907;"));
    // Spaces in a symbol font are still kept from collapsing, and &nbsp; is written as an entity
    // in both encodings.
    for (bool utf8 : {true, false})
        EXPECT_EQ(RVMakeHTMLText(QStringLiteral("  "), QStringLiteral("Webdings"), false, false,
                                 false, false, utf8),
                  QByteArray("&nbsp; "))
            << utf8;
}

}  // namespace
}  // namespace fxn::test
