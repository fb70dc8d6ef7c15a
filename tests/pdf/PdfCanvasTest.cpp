// Canvas: operators, text encoding and fallback runs, measuring, wrapping, shapes.
#include <gtest/gtest.h>

#include "PdfTestUtil.h"

using namespace fxn;
using namespace fxn::pdftest;

namespace {

// Compares the operators that canvas calls write into a page's content stream with the expected
// text. The fixture opens a document with one page, and Take returns what was written since the
// last call and empties the stream, so each step sees only its own output. Emptying does not reset
// what the page remembers, such as the current font or spacing, so earlier calls still decide
// which operators a later one writes. In the text tests F0 carries the Latin literals and F1 the
// glyph numbers in hex.
struct CanvasFixture : ::testing::Test {
    TPdfDocument doc;
    TPdfCanvas* c = nullptr;
    void SetUp() override {
        doc.AddPage();
        c = doc.Canvas();
    }
    QByteArray Take() {
        // Copied before the writer is cleared, or the text would be lost.
        const QByteArray out = Content(doc);
        c->Contents()->Writer().Clear();
        return out;
    }
    QByteArray Hex(char32_t ch, TPdfFont* font) {
        auto* tt = dynamic_cast<TPdfFontTrueType*>(font);
        // The stream holds glyph numbers of the font, not character codes, as four capital hex
        // digits: glyph 0x3A3 becomes "03A3". The font must be a TrueType font, as the cast is not
        // checked.
        return QByteArray::number(tt->System()->GlyphOf(ch), 16).toUpper().rightJustified(4, '0');
    }
};

}  // namespace

TEST_F(CanvasFixture, Operators) {
    // The cases run in this order on one page, and a value set by one is still in force in the
    // next. A new case that sets a remembered value again may therefore write nothing.
    struct Case {
        std::function<void()> call;
        const char* expected;
    } cases[] = {
        {[&] {
             c->GSave();
             c->GRestore();
         },
         "q\nQ\n"},
        {[&] { c->ConcatToCTM(1, 0, 0, 1, 10.5, 20); },
         "1.000000 0.000000 0.000000 1.000000 10.500000 20.000000 cm\n"},
        {[&] {
             c->SetFlat(3);
             c->SetLineCap(lcRound_End);
             c->SetLineJoin(ljBevelJoin);
         },
         "3 i\n1 J\n2 j\n"},
        {[&] {
             c->SetDash({3, 2}, 1);
         },
         "[3 2 ] 1 d\n"},
        {[&] {
             // A first dash length of zero gives a solid line, the same output as an empty
             // pattern.
             c->SetDash({0, 2}, 0);
         },
         "[] 0 d\n"},
        {[&] { c->SetDash({}, 0); }, "[] 0 d\n"},
        {[&] {
             c->SetLineWidth(0.5);
             c->SetMiterLimit(10);
         },
         "0.5 w\n10 M\n"},
        {[&] {
             c->MoveTo(1, 2);
             // Coordinates are rounded to two decimals, so 3.333 becomes 3.33, and 0.001 in the
             // rectangle below becomes 0. The matrix of ConcatToCTM keeps six.
             c->LineTo(3.333, 4);
         },
         "1 2 m\n3.33 4 l\n"},
        {[&] {
             c->CurveToC(1, 2, 3, 4, 5, 6);
             c->CurveToV(1, 2, 3, 4);
             c->CurveToY(1, 2, 3, 4);
         },
         "1 2 3 4 5 6 c\n1 2 3 4 v\n1 2 3 4 y\n"},
        {[&] {
             c->Rectangle(0, 0.001, 10, 20);
             c->Closepath();
             c->NewPath();
         },
         "0 0 10 20 re\nh\nn\n"},
        {[&] {
             c->Stroke();
             c->ClosePathStroke();
             c->Fill();
             c->EoFill();
         },
         "S\ns\nf\nf*\n"},
        {[&] {
             c->FillStroke();
             c->ClosepathFillStroke();
             c->EofillStroke();
             c->ClosepathEofillStroke();
         },
         "B\nb\nB*\nb*\n"},
        {[&] {
             c->Clip();
             c->EoClip();
         },
         "W\nW*\n"},
        {[&] {
             c->SetCharSpace(2);
             // Setting the value already in force writes nothing, hence a single operator for two
             // calls.
             c->SetCharSpace(2);
         },
         "2 Tc\n"},
        {[&] {
             c->SetWordSpace(1.5);
             c->SetLeading(14);
             c->SetLeading(14);
         },
         "1.5 Tw\n14 TL\n"},
        {[&] {
             c->SetHorizontalScaling(80);
             c->SetHorizontalScaling(80);
         },
         "80 Tz\n"},
        {[&] {
             c->SetTextRenderingMode(trStroke);
             c->SetTextRise(3);
         },
         "1 Tr\n3 Ts\n"},
        {[&] {
             c->BeginText();
             c->MoveTextPoint(1, 2);
             c->MoveToNextLine();
             c->EndText();
         },
         "BT\n1 2 Td\nT*\nET\n"},
        {[&] { c->SetTextMatrix(1, 0, 0, 1, 5, 6); }, "1 0 0 1 5 6 Tm\n"},
        {[&] { c->ExecuteXObject("Im1"); }, "/Im1 Do\n"},
        {[&] {
             // The lowest byte is red, so 0x0000FF gives "1 0 0".
             c->SetRGBFillColor(0x0000FF);
             c->SetRGBStrokeColor(0);
         },
         "1 0 0 rg\n0 0 0 RG\n"},
        {[&] {
             // The parts are percentages, written as fractions: 50 becomes 0.5 and 25 becomes
             // 0.25.
             c->SetCMYKFillColor(100, 50, 0, 25);
             c->SetCMYKStrokeColor(0, 0, 0, 100);
         },
         "1 0.5 0 0.25 k\n0 0 0 1 K\n"},
        {[&] {
             c->BeginMarkedContent();
             c->EndMarkedContent();
         },
         ""},  // no optional content
    };
    for (const Case& k : cases) {
        k.call();
        EXPECT_EQ(Take(), QByteArray(k.expected)) << k.expected;
    }
    // Values out of range raise an error for these setters, whereas the horizontal scaling further
    // down is cut to 300 without one.
    EXPECT_THROW(c->SetCharSpace(301), EPdfInvalidValue);
    EXPECT_THROW(c->SetLeading(-1), EPdfInvalidValue);
    EXPECT_THROW(doc.CurrentPage()->SetFontSize(2001), EPdfInvalidValue);
    EXPECT_THROW(c->SetWordSpace(-1), EPdfInvalidValue);
    c->SetHorizontalScaling(500);
    EXPECT_EQ(doc.CurrentPage()->HorizontalScaling(), 300);
}

TEST_F(CanvasFixture, LatinWordIsOneLiteralString) {
    TPdfFont* font = c->SetFont("Liberation Sans", 12, 0);
    // Drops the font operator that SetFont has written, so the checks see only the text.
    Take();
    c->ShowText(QString("Hello (x)"));
    EXPECT_EQ(Take(), "(Hello \\(x\\)) Tj\n");
    // The flag selects the ' operator, which moves to the next line before showing. Byte A0, the
    // no-break space, is written as an ordinary space, so it is not marked as used, while E9 is.
    c->ShowText(QByteArray("caf\xE9\xA0!"), true);
    EXPECT_EQ(Take(), "(caf\xE9 !) '\n");
    EXPECT_TRUE(font->fWinAnsiUsed.test(0xE9));
    EXPECT_FALSE(font->fWinAnsiUsed.test(0xA0));
}

TEST_F(CanvasFixture, NonLatinCharactersSwitchToTheType0Font) {
    TPdfFont* font = c->SetFont("Liberation Sans", 12, 0);
    Take();
    // The text is split into runs by font. F0 is already current, so the first run needs no font
    // operator; the omega switches to F1.
    c->ShowText(QString::fromUtf8("Word Ω"));
    const QByteArray omega = Hex(U'Ω', font);
    EXPECT_EQ(Take(), "(Word ) Tj\n/F1 12 Tf\n<" + omega + "> Tj\n");
    // F1 is still current from the call before, so the text starts without a switch. The blank
    // between the omegas goes back to F0 and costs two switches.
    c->ShowText(QString::fromUtf8("ΩΩ Ω"));
    EXPECT_EQ(Take(),
              "<" + omega + omega + "> Tj\n/F0 12 Tf\n( ) Tj\n/F1 12 Tf\n<" + omega + "> Tj\n");
}

TEST_F(CanvasFixture, MissingCharacterUsesTheFallbackFontForThatCharacterOnly) {
    TPdfFont* font = c->SetFont("Liberation Sans", 12, 0);
    Take();
    // The expected output is built from this font, so another default would make the rest
    // meaningless.
    ASSERT_EQ(doc.FontFallBackName(), "DejaVu Sans");
    c->ShowText(QString::fromUtf8("Ω☃Ω"));
    // Taken before the next SetFont, which writes an operator of its own.
    const QByteArray out = Take();
    // Selecting the fallback font by name gives access to its Type 0 part and thus to the resource
    // name expected in the output.
    TPdfFont* fallback = c->SetFont("DejaVu Sans", 12, 0);
    auto* fbType0 = dynamic_cast<TPdfFontTrueType*>(fallback)->UnicodeFont();
    ASSERT_NE(fbType0, nullptr);
    EXPECT_EQ(out, "/F1 12 Tf\n<" + Hex(U'Ω', font) + "> Tj\n/" + fbType0->ShortCut() +
                       " 12 Tf\n<" + Hex(U'☃', fallback) + "> Tj\n/F1 12 Tf\n<" + Hex(U'Ω', font) +
                       "> Tj\n");
    // Without fallback the missing character is written as glyph 0. Only the end is compared,
    // since a font switch may come first.
    doc.SetUseFontFallBack(false);
    c->SetFont("Liberation Sans", 12, 0);
    c->ShowText(QString::fromUtf8("☃"));
    EXPECT_TRUE(Take().endsWith("<0000> Tj\n"));
}

TEST_F(CanvasFixture, ShapedTextKeepsItsGlyphsAndText) {
    doc.SetUseUniscribe(true);
    TPdfFont* font = c->SetFont("DejaVu Sans", 12, 0);
    Take();
    c->ShowText(QString("plain"));
    EXPECT_EQ(Take(), "(plain) Tj\n");               // declined: no complex script
    // The letters are given in reading order, U+05E9 first, and written in drawing order from the
    // left, so U+05DC comes first in the stream.
    c->ShowText(QString::fromUtf8("\u05E9\u05DC"));  // Hebrew, drawn right to left
    auto* tt = dynamic_cast<TPdfFontTrueType*>(font);
    EXPECT_EQ(Take(), "/F1 12 Tf\n<" + Hex(U'\u05DC', font) + Hex(U'\u05E9', font) + "> Tj\n");
    // Two joined letters take an initial and a final form, whose glyphs differ from the one the
    // font maps to the character alone.
    c->ShowText(QString::fromUtf8("\u0628\u0628"));  // Arabic: joining forms
    const QByteArray arabic = Take();
    EXPECT_FALSE(arabic.contains(Hex(U'\u0628', font)));  // not the isolated form
    EXPECT_GE(tt->fUsedWideChar.size(), 2u);
}

TEST_F(CanvasFixture, MeasuringAndAlignment) {
    doc.SetStandardFontsReplace(true);
    c->SetFont("Helvetica", 10, 0);
    // Widths are in thousandths of the font size: 2278 at size 10 gives 22.78 points.
    EXPECT_DOUBLE_EQ(c->TextWidth("Hello"), (722 + 556 + 222 + 222 + 556) / 100.0);
    const double ab = c->TextWidth("ab");
    // Counts the characters that fit. A width exactly reached still fits two; a hundredth less
    // leaves one.
    EXPECT_EQ(c->MeasureText("abc", ab), 2);
    EXPECT_EQ(c->MeasureText("abc", ab - 0.01), 1);
    c->SetCharSpace(1);
    c->SetWordSpace(2);
    // Character spacing counts between characters, twice for three, and word spacing once for the
    // blank: 13.9 + 2 + 2 = 17.9.
    EXPECT_DOUBLE_EQ(c->TextWidth("a b"), (556 + 278 + 556) / 100.0 + 2 + 2);
    // Spacing left in force would widen "Hello" and move the aligned positions below.
    c->SetCharSpace(0);
    c->SetWordSpace(0);
    Take();
    c->TextRect({100, 700, 200, 680}, "Hello", paRightJustify);
    EXPECT_EQ(Take(), "BT\n177 691.5 Td\n(Hello) Tj\nET\n");  // 100 - 22.78 rounded
    // The free space of 77.22 is halved to 38.61 and rounded to 39, so the text starts at 139. The
    // last argument clips to the rectangle, within a saved and restored state.
    c->TextRect({100, 700, 200, 680}, "Hello", paCenter, true);
    EXPECT_EQ(Take(),
              "q\n100 700 m\n100 680 l\n200 680 l\n200 700 l\nh\nW\nn\nBT\n139 691.5 Td\n(Hello) "
              "Tj\nET\nQ\n");
    auto* tt = c->SetFont("DejaVu Sans", 10, 0);
    (void)tt;
    doc.SetUseFontFallBack(false);
    // The font lacks both characters, so each counts with the width of the missing glyph.
    EXPECT_DOUBLE_EQ(c->UnicodeTextWidth(QString::fromUtf8("中文")), 12.0);  // 600 each
}

TEST_F(CanvasFixture, WordWrapping) {
    doc.SetStandardFontsReplace(true);
    c->SetFont("Courier", 10, 0);  // 6 points a character
    c->SetLeading(12);
    Take();
    // 60 points hold ten characters, exactly "aaaa bbbb " with its blank. The line end in the text
    // forces a further line.
    c->MultilineTextRect({0, 100, 60, 0}, "aaaa bbbb cccc\r\ndd", true);
    EXPECT_EQ(Take(), "BT\n0 91.5 Td\n(aaaa bbbb ) Tj\nT*\n(cccc) Tj\nT*\n(dd) Tj\nET\n");
    // 30 points hold five characters. The second line would stand at 91.5 - 12 = 79.5, below the
    // bottom at 80, so the text ends after the first.
    c->MultilineTextRect({0, 100, 30, 80}, "aaaa bbbb cccc", true);
    EXPECT_EQ(Take(), "BT\n0 91.5 Td\n(aaaa ) Tj\nT*\nET\n");  // stops at the bottom
    // GetNextWord moves the index on past each word and what ends it, from 0 to 3, 7 and 9. The
    // blank or line end stays with the word, so the words joined give the text again.
    int index = 0;
    EXPECT_EQ(c->GetNextWord("ab cd\r\nef", index), "ab ");
    EXPECT_EQ(c->GetNextWord("ab cd\r\nef", index), "cd\r\n");
    EXPECT_EQ(c->GetNextWord("ab cd\r\nef", index), "ef");
}

TEST_F(CanvasFixture, ShapesAndCoordinates) {
    c->Ellipse(0, 0, 20, 10);
    const QByteArray e = Take();
    // The curve starts at the middle of the left side. The control points lie about 0.5523 of the
    // radius away: 5 - 2.76 = 2.24 and 10 - 5.52 = 4.48.
    EXPECT_TRUE(e.startsWith("0 5 m\n0 2.24 4.48 0 10 0 c\n")) << e.constData();
    EXPECT_EQ(e.count(" c\n"), 4);
    // The last two arguments are the full width and height of the corner ellipse, so the straight
    // edge runs from 5 to 95.
    c->RoundRect(0, 0, 100, 50, 10, 10);
    const QByteArray r = Take();
    EXPECT_TRUE(r.startsWith("5 0 m\n95 0 l\n")) << r.constData();
    EXPECT_TRUE(r.endsWith("h\n"));
    // The x values come in reversed and are put in order, with 5 lowered by one to 4. The y values
    // are turned over against the page height of 842, giving 801 and 822, so Top is the smaller
    // number.
    const TPdfRect rect = c->DeviceRectToPdfRect(10, 20, 5, 40);
    EXPECT_FLOAT_EQ(rect.Left, 4);
    EXPECT_FLOAT_EQ(rect.Right, 10);
    EXPECT_FLOAT_EQ(rect.Top, 842 - 40 - 1);
    EXPECT_FLOAT_EQ(rect.Bottom, 842 - 20);
    EXPECT_THROW(c->DrawXObject(0, 0, 1, 1, "none"), EPdfInvalidValue);
    // Without a page, asking for it raises an error, while drawing is silently ignored.
    TPdfDocument empty;
    EXPECT_THROW(empty.Canvas()->Page(), EPdfInvalidOperation);
    empty.Canvas()->Rectangle(1, 1, 1, 1);  // no content stream: nothing
}

TEST(PdfCanvas, EightBitTextOfAnotherCodePage) {
    TPdfDocument doc(false, 1251);
    doc.AddPage();
    TPdfFont* font = doc.Canvas()->SetFont("DejaVu Sans", 10, 0);
    doc.Canvas()->Contents()->Writer().Clear();
    // The bytes are read in the document's code page, given as the second constructor argument,
    // and become Cyrillic characters, which are written as glyph numbers of F1.
    doc.Canvas()->ShowText(QByteArray("\xCF\xF0\xE8"));  // "При" in code page 1251
    auto* tt = dynamic_cast<TPdfFontTrueType*>(font);
    QByteArray expected = "/F1 10 Tf\n<";
    for (char32_t c : {U'П', U'р', U'и'})
        expected +=
            QByteArray::number(tt->System()->GlyphOf(c), 16).toUpper().rightJustified(4, '0');
    EXPECT_EQ(Content(doc), expected + "> Tj\n");
    EXPECT_EQ(PdfToCodePage(QString::fromUtf8("При"), 1251), "\xCF\xF0\xE8");
    EXPECT_EQ(PdfFromCodePage("caf\xE9", 1252), QString::fromUtf8("café"));
}
