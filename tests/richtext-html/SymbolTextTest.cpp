// Symbol-font text in 8-bit plain text: ASCII look-alikes of "Symbol" and "Wingdings" glyphs.
#include <gtest/gtest.h>

#include <QBuffer>

#include "richtext/RVText.h"
#include "tests/richtext-html/HTMLFixtures.h"

namespace fxn::test {
namespace {

QString glyphs(std::initializer_list<char16_t> codes) {
    QString s;
    for (char16_t c : codes) s += QChar(c);
    return s;
}

TEST(SymbolText, LookAlikesForCodePageOutput) {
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
    for (const Case& c : cases)
        EXPECT_EQ(RVSymbolTextForANSI(c.text, QString::fromLatin1(c.font)).toUtf8().toStdString(),
                  c.expected)
            << c.font << " " << c.expected;
}

TEST(SymbolText, CodePageWriterConvertsSymbolStylesOnly) {
    HDoc d;
    d.style->TextStyles[1].FontName = QStringLiteral("Symbol");
    d->AddText(QStringLiteral("x "), 0, 0);
    addRun(*d, glyphs({0xF0AE}), 1);
    addRun(*d, QStringLiteral(" y"), 0);
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    ASSERT_TRUE(RVSaveTextToStreamA(*d, b, {}, 80, false, 1252));
    EXPECT_EQ(b.data().toStdString(), "x -> y");
    QBuffer w;
    w.open(QIODevice::WriteOnly);
    ASSERT_TRUE(RVSaveTextToStreamW(*d, w, {}, 80, false, false));
    const QString utf16 = QString::fromUtf16(
        reinterpret_cast<const char16_t*>(w.data().constData()), w.data().size() / 2);
    EXPECT_EQ(utf16, QStringLiteral("x ") + glyphs({0xF0AE}) + QStringLiteral(" y"));
}

}  // namespace
}  // namespace fxn::test
