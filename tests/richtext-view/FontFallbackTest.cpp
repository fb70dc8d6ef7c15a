// Characters the chosen font lacks: drawn with the faces of the writer's fallback chain, glyph
// runs naming those faces with their own glyph ids, and the PDF embedding every face.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <QFontDatabase>

#include "ViewFixtures.h"
#include "pdf/PdfFonts.h"
#include "richtext/view/RVFonts.h"

namespace fxn::viewtest {
namespace {

// Latin and Greek (in Liberation Serif), CJK (in no Latin font), symbols and an emoji beyond
// the basic plane (in DejaVu Sans).
const QString kMixed = QString::fromUtf8("Latin Ωμέγα 漢字かな ★ ⇒ 😀 end");

bool HaveFamily(const QString& family) {
    return TPdfFontCatalog::Instance().Names().contains(family, Qt::CaseInsensitive);
}

// The glyph runs of the first page of a one-paragraph document in a style.
std::vector<pagerecord::GlyphRun> RunsOf(const QString& text, int textStyle,
                                         TRVPrintDocument** keep = nullptr) {
    static std::vector<std::unique_ptr<Doc>> docs;
    static std::vector<std::unique_ptr<TRVPrintDocument>> printed;
    docs.push_back(std::make_unique<Doc>());
    Doc& d = *docs.back();
    d.Page();
    d->AddText(text, textStyle, 0);
    printed.push_back(std::make_unique<TRVPrintDocument>(*d.doc, 96));
    TRVPrintDocument& pages = *printed.back();
    pages.Paginate();
    if (keep) *keep = &pages;
    std::vector<pagerecord::GlyphRun> out;
    for (const pagerecord::Record& r : pages.PageRecord(1).records)
        if (const auto* g = std::get_if<pagerecord::GlyphRun>(&r)) out.push_back(*g);
    return out;
}

class FontFallbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveFamily("Droid Sans Fallback") || !HaveFamily("DejaVu Sans") ||
            !HaveFamily("Liberation Serif"))
            GTEST_SKIP() << "the fallback fonts of tools/deps are not installed";
    }
};

TEST_F(FontFallbackTest, EachCharacterGoesToTheFirstFaceOfTheChainThatHasIt) {
    struct Case {
        const char* text;
        bool bold;
        const char* family;  // empty: no installed face has it
    } const cases[] = {
        {"Ω", false, "DejaVu Sans"},  // the default fallback font comes first
        {"漢", false, "Droid Sans Fallback"},
        {"か", true, "Droid Sans Fallback"},  // no bold face: the upright one
        {"★", false, "DejaVu Sans"},
        {"😀", false, "DejaVu Sans"},
        {"\xEE\x80\x80", false, ""},  // private use: nowhere
    };
    for (const Case& c : cases) {
        const char32_t ch = QString::fromUtf8(c.text).toUcs4().front();
        const TRVFace* face = TRVFonts::Instance().FallbackFace(ch, c.bold, false);
        SCOPED_TRACE(c.text);
        if (!*c.family) {
            EXPECT_EQ(face, nullptr);
            continue;
        }
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->family, QString::fromLatin1(c.family));
        EXPECT_TRUE(face->Has(ch));
        EXPECT_EQ(TPdfFontCatalog::Instance().FallbackFamily(ch, "DejaVu Sans", c.bold, false),
                  QString::fromLatin1(c.family));
    }
}

TEST_F(FontFallbackTest, GlyphRunsNameTheFaceOfEveryCharacterWithItsOwnGlyphs) {
    for (int style : {0, 1}) {  // plain and bold (the fallback faces simulate bold)
        SCOPED_TRACE(style);
        const std::vector<pagerecord::GlyphRun> runs = RunsOf(kMixed, style);
        ASSERT_FALSE(runs.empty());
        QString drawn;
        QStringList families;
        double lastX = -1, baseline = runs.front().positions.front().y();
        FT_Library library;
        ASSERT_EQ(FT_Init_FreeType(&library), 0);
        for (const pagerecord::GlyphRun& g : runs) {
            // A face the writer embeds, its glyph ids those of each character.
            ASSERT_FALSE(g.fontFile.isEmpty()) << g.family.toStdString();
            families << g.family;
            auto sys = TPdfSystemFont::Open(library, g.family, g.bold, g.italic);
            ASSERT_TRUE(sys);
            EXPECT_EQ(sys->FilePath, g.fontFile);
            ASSERT_EQ(g.clusters.size(), g.glyphs.size());
            for (size_t k = 0; k < g.glyphs.size(); ++k) {
                const std::u32string chars = g.clusters[k].toStdU32String();
                ASSERT_EQ(chars.size(), 1u) << g.clusters[k].toStdString();
                EXPECT_EQ(g.glyphs[k], sys->GlyphOf(chars[0])) << g.clusters[k].toStdString();
                EXPECT_NE(g.glyphs[k], 0u);
                // One line: every glyph on the baseline, left to right across the runs.
                EXPECT_DOUBLE_EQ(g.positions[k].y(), baseline);
                EXPECT_GT(g.positions[k].x(), lastX);
                lastX = g.positions[k].x();
            }
            EXPECT_EQ(g.syntheticBold, style == 1 && !g.bold);
            for (const QString& c : g.clusters) drawn += c;
        }
        FT_Done_FreeType(library);
        QString expected = kMixed;
        expected.remove(QLatin1Char(' '));
        drawn.remove(QLatin1Char(' '));
        EXPECT_EQ(drawn, expected);
        for (const char* f : {"Liberation Serif", "Droid Sans Fallback", "DejaVu Sans"})
            EXPECT_TRUE(families.contains(QString::fromLatin1(f))) << f;
    }
}

TEST_F(FontFallbackTest, LinesGrowToTheTallerFallbackFaceAndLayingOutAgainGivesTheSameRecords) {
    TRVPrintDocument* latin = nullptr;
    TRVPrintDocument* mixed = nullptr;
    RunsOf(QStringLiteral("Latin only"), 0, &latin);
    RunsOf(kMixed, 0, &mixed);
    TRVPrintDocument* again = nullptr;
    RunsOf(kMixed, 0, &again);
    EXPECT_EQ(mixed->PageRecord(1).Save(), again->PageRecord(1).Save());
    // The caret after the last character lies lower on a line holding taller faces.
    const auto bottom = [](TRVPrintDocument* p) {
        const TRVDocLayout* layout = p->Helper().Layout();
        const int length = int(layout->Data().GetItem(0)->ItemText.size());
        return layout->CaretRect(TRVPosition{&layout->Data(), 0, length}).bottom();
    };
    EXPECT_GT(bottom(mixed), bottom(latin));
}

TEST_F(FontFallbackTest, ThePdfEmbedsTheFallbackFacesAndGivesTheTextBack) {
    if (!HaveTool("pdffonts") || !HaveTool("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
    TRVPrintDocument* pages = nullptr;
    RunsOf(kMixed, 0, &pages);
    QTemporaryDir tmp;
    const QString pdf = tmp.path() + "/mixed.pdf";
    ASSERT_TRUE(WritePdf(*pages, pdf));
    const Tool fonts = RunTool("pdffonts", {pdf});
    for (const char* f : {"LiberationSerif", "DroidSansFallback", "DejaVuSans"})
        EXPECT_TRUE(fonts.out.contains(f)) << f << "\n" << fonts.out.constData();
    for (const QByteArray& line : fonts.out.split('\n').mid(2))
        if (!line.trimmed().isEmpty()) EXPECT_TRUE(line.contains(" yes ")) << line.constData();
    const Tool text = RunTool("pdftotext", {pdf, "-"});
    EXPECT_TRUE(QString::fromUtf8(text.out).simplified().contains(kMixed)) << text.out.constData();
}

}  // namespace
}  // namespace fxn::viewtest
