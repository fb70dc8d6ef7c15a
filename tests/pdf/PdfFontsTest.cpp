// Fonts: choice and substitution, standard fonts, TrueType naming, character maps, embedding.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <zlib.h>

#include "PdfTestUtil.h"

using namespace fxn;
using namespace fxn::pdftest;

namespace {

// The result is null for a standard font as well as for null, so callers assert before they use
// it.
TPdfFontTrueType* TrueType(TPdfFont* f) {
    return dynamic_cast<TPdfFontTrueType*>(f);
}

}  // namespace

TEST(PdfFonts, ShortCutsFollowCreationOrder) {
    TPdfDocument doc;
    doc.AddPage();
    TPdfFont* sans = doc.Canvas()->SetFont("DejaVu Sans", 10, 0);
    ASSERT_NE(sans, nullptr);
    EXPECT_EQ(sans->ShortCut(), "F0");
    TPdfFont* serif = doc.Canvas()->SetFont("DejaVu Serif", 10, 0);
    EXPECT_EQ(serif->ShortCut(), "F1");
    // The Unicode twin is created on demand and takes the next free number at that moment, so F2
    // goes to it and not to the next face.
    EXPECT_EQ(TrueType(sans)->EnsureUnicodeFont()->ShortCut(), "F2");
    // The face is found without regard to case, and the size plays no part in it. Bold is a
    // separate font object.
    EXPECT_EQ(doc.Canvas()->SetFont("dejavu sans", 12, 0), sans);  // one font per face and style
    EXPECT_NE(doc.Canvas()->SetFont("DejaVu Sans", 12, PdfStyle(pfsBold)), sans);
    EXPECT_EQ(sans->Name(), "DejaVuSans");
    EXPECT_EQ(sans->Data()->PdfNameByName("Name")->Value, "F0");
}

TEST(PdfFonts, StandardFontsWhenReplacing) {
    TPdfDocument doc;
    doc.SetStandardFontsReplace(true);
    doc.AddPage();
    // With replacing on, the familiar face names lead to the standard fonts, which need no
    // installed file.
    TPdfFont* times = doc.Canvas()->SetFont("Times New Roman", 10, 0);
    EXPECT_EQ(times->Name(), "Times-Roman");
    // The position counts from 1, so in " Aa" 1 is the space, 2 is A and 3 is a. Widths are in
    // thousandths of the font size.
    EXPECT_EQ(times->GetAnsiCharWidth(" Aa", 1), 250);
    EXPECT_EQ(times->GetAnsiCharWidth(" Aa", 2), 722);
    EXPECT_EQ(times->GetAnsiCharWidth(" Aa", 3), 444);
    TPdfFont* bi = doc.Canvas()->SetFont("times", 10, PdfStyle(pfsBold) | PdfStyle(pfsItalic));
    EXPECT_EQ(bi->Name(), "Times-BoldItalic");
    TPdfFont* helv = doc.Canvas()->SetFont("Arial", 10, 0);
    EXPECT_EQ(helv->Name(), "Helvetica");
    EXPECT_EQ(helv->GetAnsiCharWidth(" Aa", 1), 278);
    EXPECT_EQ(helv->GetAnsiCharWidth(" Aa", 2), 667);
    EXPECT_EQ(helv->GetAnsiCharWidth(" Aa", 3), 556);
    // The slanted form of this family is called Oblique, where Times uses Italic.
    TPdfFont* courier = doc.Canvas()->SetFont("Courier New", 10, PdfStyle(pfsItalic));
    EXPECT_EQ(courier->Name(), "Courier-Oblique");
    EXPECT_EQ(courier->GetAnsiCharWidth("x", 1), 600);
    // The readers supply these fonts themselves, so the saved file must name them without
    // embedding a font.
    const QByteArray file = Save(doc);
    EXPECT_FALSE(file.contains("FontFile"));
    EXPECT_TRUE(file.contains("/BaseFont/Times-BoldItalic"));
    EXPECT_FALSE(file.contains("/Widths"));  // kept for measuring only
}

TEST(PdfFonts, SubstitutesForFontsThatAreNotInstalled) {
    TPdfDocument doc;
    doc.AddPage();
    struct Case {
        const char* requested;
        bool fixed;
        const char* face;
    } cases[] = {
        {"Arial", false, "Liberation Sans"},          // its metric-compatible twin
        {"HelveticaNeue", false, "Liberation Sans"},  // Helvetica gives Arial
        {"Times Roman XYZ", false, "Liberation Serif"},
        {"No Such Mono", true, "Liberation Mono"},  // fixed width gives Courier New
        {"No Such Font", false, "DejaVu Sans"},     // the fallback font
    };
    // The table holds only where the Liberation and DejaVu fonts are installed and the requested
    // faces are not. The face name is read from the font actually chosen, which shows the result
    // of the substitution.
    for (const Case& c : cases) {
        auto* font = TrueType(doc.Canvas()->SetFont(c.requested, 10, 0, -1, -1, c.fixed));
        ASSERT_NE(font, nullptr) << c.requested;
        EXPECT_EQ(font->LogFont().FaceName, c.face) << c.requested;
    }
}

TEST(PdfFonts, TrueTypeNames) {
    // A name table with one PostScript name record (Windows, Unicode BMP, US English).
    const auto nameTable = [](const QString& ps) {
        QByteArray t;
        // Font tables store their numbers with the high byte first.
        const auto u16 = [&t](int v) { t.append(char(v >> 8)).append(char(v & 0xFF)); };
        // The strings begin after the 6 bytes of the header and the 12 bytes of the single record,
        // at offset 18.
        u16(0), u16(1), u16(6 + 12);
        // The record's length is in bytes, two for each UTF-16 unit, and its string offset counts
        // from the start of the string area.
        u16(3), u16(1), u16(1033), u16(6), u16(int(ps.size() * 2)), u16(0);
        for (QChar c : ps) u16(c.unicode());
        return t;
    };
    // Spaces are dropped from the face name and the style follows after a comma, bold before
    // italic.
    EXPECT_EQ(PdfTrueTypeFontName("DejaVu Sans", {}, PdfStyle(pfsBold)), "DejaVuSans,Bold");
    EXPECT_EQ(PdfTrueTypeFontName("DejaVu Sans", {}, PdfStyle(pfsItalic)), "DejaVuSans,Italic");
    EXPECT_EQ(PdfTrueTypeFontName("A", {}, PdfStyle(pfsBold) | PdfStyle(pfsItalic)),
              "A,BoldItalic");
    // A face name outside ASCII cannot be used directly, so the PostScript name from the table
    // takes its place.
    EXPECT_EQ(PdfTrueTypeFontName(QString::fromUtf8("ＭＳ 明朝"), nameTable("MS-Mincho"), 0),
              "MS-Mincho");
    // Here the PostScript name is not ASCII either. The name then becomes the CRC-32 of its UTF-8
    // bytes, as eight hexadecimal digits padded with zeros.
    const QByteArray native = QString::fromUtf8("明朝").toUtf8();
    const QByteArray withCrc = PdfTrueTypeFontName(QString::fromUtf8("ＭＳ 明朝"),
                                                   nameTable(QString::fromUtf8("明朝")), 0);
    EXPECT_EQ(withCrc.size(), 8);  // nothing printable is left but the CRC
    EXPECT_EQ(withCrc, QByteArray::number(
                           qulonglong(crc32(0, reinterpret_cast<const Bytef*>(native.constData()),
                                            uInt(native.size()))),
                           16)
                           .rightJustified(8, '0'));
}

TEST(PdfFonts, CharacterMapAndWidths) {
    TPdfDocument doc;
    doc.AddPage();
    auto* font = TrueType(doc.Canvas()->SetFont("DejaVu Sans", 10, 0));
    ASSERT_NE(font, nullptr);
    TPdfSystemFont* sys = font->System();
    // The four characters lie outside the basic Latin letters, and the last is beyond the basic
    // plane, so a lookup limited to 16 bits would miss it.
    for (char32_t c : {U'Ω', U'Ж', U'☃', U'\U00010300'}) {
        const uint32_t glyph = sys->GlyphOf(c);
        ASSERT_NE(glyph, 0u);
        EXPECT_EQ(font->GlyphOfChar(c), glyph);
        // The advance is scaled from the font's own units to thousandths with an integer division,
        // which drops the fraction.
        EXPECT_EQ(font->GetWideCharWidth(c), sys->Advance(glyph) * 1000 / sys->UnitsPerEm);
    }
    EXPECT_EQ(font->GlyphOfChar(U'中'), 0);  // not in the font
    EXPECT_EQ(font->GetWideCharWidth(U'中'), 0);
    // A has two routes to its width, by byte and by character, and they must agree or text would
    // be measured differently depending on how it is drawn.
    EXPECT_EQ(font->GetWideCharWidth(U'A'), font->WidthOfByte('A'));
    EXPECT_EQ(font->CharOfGlyph(font->GlyphOfChar(U'Ж')), U'Ж');
    // The used list stays sorted and distinct.
    EXPECT_TRUE(std::is_sorted(font->fUsedWideChar.begin(), font->fUsedWideChar.end()));
    // The Greek, Cyrillic, snowman and Old Italic characters are each looked up more than once,
    // yet the list ends with five entries.
    EXPECT_EQ(font->fUsedWideChar.size(), 5u);
}

TEST(PdfFonts, ToUnicodeCoversEveryCodeInGroupsOf99) {
    int added = 0;
    TPdfDocument again;
    again.AddPage();
    auto* f2 = TrueType(again.Canvas()->SetFont("DejaVu Sans", 10, 0));
    added = 0;
    // Only characters the font really has are counted, so the loop runs on until 149 are added,
    // whatever gaps the font has.
    for (char32_t c = 0x0410; added < 149; ++c)
        if (f2->System()->GlyphOf(c)) f2->FindOrAddUsedWideChar(c), ++added;
    // This is number 150, which splits into a full group of 99 and a rest of 51.
    f2->FindOrAddUsedWideChar(U'\U00010300');
    // Both fonts are completed by hand in place of a full save, so the map can be read before it
    // is written or compressed.
    f2->CompleteForSaving();
    f2->UnicodeFont()->CompleteForSaving();
    const QByteArray map =
        static_cast<TPdfStream*>(f2->UnicodeFont()->Data()->ValueByName("ToUnicode"))
            ->Writer()
            .ToPDFString();
    EXPECT_TRUE(map.contains("1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n"));
    EXPECT_TRUE(map.contains("99 beginbfchar\n"));
    EXPECT_TRUE(map.contains("51 beginbfchar\n"));
    // The codes in the map are glyph numbers, written as four hexadecimal digits in upper case.
    const QByteArray astral = QByteArray::number(f2->System()->GlyphOf(U'\U00010300'), 16)
                                  .toUpper()
                                  .rightJustified(4, '0');
    // U+10300 does not fit into one UTF-16 unit: less 0x10000 it leaves 0x300, which gives the
    // pair D800 and DC00 + 0x300 = DF00.
    EXPECT_TRUE(map.contains("<" + astral + "> <D800DF00>")) << map.right(200).constData();
    auto* descendant = static_cast<TPdfDictionary*>(
        f2->UnicodeFont()->Data()->PdfArrayByName("DescendantFonts")->Items(0));
    EXPECT_EQ(descendant->PdfNameByName("Subtype")->Value, "CIDFontType2");
    EXPECT_EQ(descendant->ValueByName("CIDToGIDMap"), nullptr);  // only for archiving
    const QByteArray w = descendant->PdfTextByName("W")->Value;
    const QByteArray zhe = QByteArray::number(f2->System()->GlyphOf(U'Ж'));
    // Widths are listed by glyph number, each followed by its width in brackets.
    EXPECT_TRUE(w.contains(zhe + "[" + QByteArray::number(f2->GetWideCharWidth(U'Ж')) + "]"));
}

TEST(PdfFonts, EmbeddingDecisions) {
    struct Case {
        bool pdfa, embed, ignore, whole;
        const char* expected;  // "none", "subset", "whole"
    } cases[] = {
        {false, false, false, false, "none"},  {false, true, true, false, "none"},
        {false, true, false, false, "subset"}, {false, true, false, true, "whole"},
        {true, false, true, false, "subset"},  {true, false, false, true, "whole"},
    };
    // Archiving overrules both a switched-off embedding and the ignore list. Without archiving,
    // the ignore list wins over embedding. The list of whole fonts does not decide whether a font
    // is embedded, only that it is not cut down.
    for (const Case& c : cases) {
        TPdfDocument doc(false, 0, c.pdfa);
        doc.SetEmbeddedTTF(c.embed);
        if (c.ignore) doc.EmbeddedTTFIgnore().append("DejaVu Sans");
        if (c.whole) doc.EmbeddedWholeTTFForce().append("DejaVu Sans");
        doc.AddPage();
        auto* font = TrueType(doc.Canvas()->SetFont("DejaVu Sans", 10, 0));
        // Text is drawn so that a subset has glyphs to keep, here those of H and i.
        doc.Canvas()->TextOut(10, 10, "Hi");
        Save(doc);
        auto* file = font->fFontFile2;
        // No font file means nothing was embedded. An embedded font with an empty tag is a whole
        // one, as only subsets get a tag.
        const QString what = !file ? "none" : font->SubsetTag().isEmpty() ? "whole" : "subset";
        EXPECT_EQ(what, c.expected) << c.pdfa << c.embed << c.ignore << c.whole;
        if (file) {
            // /Length1 is the size of the font before compression, so it equals the file for a
            // whole font. Two letters must come to less than a quarter of it.
            const int length1 = file->Attributes().PdfNumberByName("Length1")->Value;
            if (what == "whole")
                EXPECT_EQ(length1, font->System()->FileData.size());
            else
                EXPECT_LT(length1, font->System()->FileData.size() / 4);
            EXPECT_TRUE(font->Name().startsWith(font->SubsetTag()));
        }
    }
}

TEST(PdfFonts, CharacterMapReader) {
    // The hand-made seed of the character map fuzzer: a delta segment A-C, a segment a-b read
    // through the glyph array, and three characters beyond the basic plane; em size 2048.
    QString root = qEnvironmentVariable("FXN_SOURCE_DIR");
    // Without the environment variable the path is derived from where this source stood when it
    // was compiled.
    if (root.isEmpty()) root = QFileInfo(QStringLiteral(__FILE__)).absolutePath() + "/../..";
    QFile seed(root + "/tests/fuzz/pdf_charmap/corpus/handmade");
    ASSERT_TRUE(seed.open(QIODevice::ReadOnly));
    const QByteArray data = seed.readAll();
    QByteArray tables[4];
    // The seed has one leading byte and four lengths of 4 bytes, high byte first, so the tables
    // start at 1 + 4 * 4 = 17 and follow one another directly.
    qsizetype at = 17;
    for (int k = 0; k < 4; ++k) {
        const qsizetype len = qFromBigEndian<quint32>(data.constData() + 1 + 4 * k);
        tables[k] = data.mid(at, len);
        at += len;
    }
    // It starts as true so that the check below proves the reader sets it to false.
    bool symbol = true;
    std::vector<char32_t> chars;
    TUsedWide values;
    PdfReadCharacterMap(tables[0], tables[1], tables[2], tables[3], false, symbol, chars, values);
    EXPECT_FALSE(symbol);
    const std::vector<char32_t> expectedChars = {'A', 'B',     'C',     'a',
                                                 'b', 0x10300, 0x10301, 0x10302};
    EXPECT_EQ(chars, expectedChars);
    // Each value belongs to the character at the same index, with the glyph in the upper 16 bits
    // and the width in the lower. For A that is glyph 1 with width 1000, which is 2048 units at an
    // em size of 2048.
    const TUsedWide expectedValues = {1u << 16 | 1000,  2u << 16 | 1500, 3u << 16 | 2000,
                                      7u << 16 | 2000,  8u << 16 | 2000, 20u << 16 | 2000,
                                      21u << 16 | 2000, 22u << 16 | 2000};
    EXPECT_EQ(values, expectedValues);
    // The same containers are passed again: each call must replace their contents and not append
    // to them.
    PdfReadCharacterMap(tables[0], tables[1], tables[2], tables[3], true, symbol, chars, values);
    EXPECT_EQ(values[0], 1u << 16 | 500);  // fixed pitch: the first advance
    // The first table is cut to 10 bytes. The reader must stop at its end and return no
    // characters, with those of the previous call cleared.
    PdfReadCharacterMap(tables[0].left(10), tables[1], tables[2], tables[3], false, symbol, chars,
                        values);
    EXPECT_TRUE(chars.empty());
}
