// Playing page records into PDF pages: pens and brushes on change, shapes, the state stack,
// bad numbers, comments and glyph runs; images stored and reused by hash.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <QBuffer>
#include <QPainter>
#include <QTemporaryDir>
#include <set>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "PdfTestUtil.h"
#include "pdf/PdfImages.h"
#include "pdf/PdfPageRecordPlayer.h"
#include "platform/graphics/Picture.h"

namespace fxn {
namespace {

using namespace pagerecord;
using pdftest::Content;

// The content written for a page record played onto a fresh page.
QByteArray Play(std::vector<Record> records, TPdfDocument* into = nullptr) {
    // This document is the fallback when the caller passes none. It lives until the return, after
    // the content has been copied out, so callers that want to save or inspect the document have
    // to pass their own.
    TPdfDocument own;
    TPdfDocument& doc = into ? *into : own;
    // A page is added just when there is none to draw on, so a caller that has already added one
    // gets the record on that page and not on a second.
    if (!into || !doc.CurrentPage()) doc.AddPage();
    TPageRecord rec;
    // An A4 page in pixels: at 96 dpi a pixel is 72/96 = 0.75 point, so 794 by 1123 becomes 595.5
    // by 842.25 points.
    rec.size = QSizeF(794, 1123);
    rec.dpi = 96;
    rec.records = std::move(records);
    RenderMetaFile(*doc.Canvas(), rec);
    return Content(doc);
}

// The colour is 0xAARRGGBB, with the alpha in the top byte, so 0xFFFF0000 is opaque red and a
// plain 0 is fully transparent black.
SetPen Pen(uint32_t argb, double w = 1, PenStyle s = PenStyle::Solid) {
    SetPen p;
    p.color = argb;
    p.width = w;
    p.style = s;
    return p;
}

int Count(const QByteArray& hay, const QByteArray& needle) {
    // This is a plain, case-sensitive search for bytes, not a parse of operators. Needles
    // therefore carry a line end or a leading space, which keeps " RG\n" from matching inside
    // other text and tells "q\n" from "Q\n".
    return int(hay.count(needle));
}

TEST(PageRecordPlayerTest, RecordsBecomeOperators) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::vector<Record> records;
        std::function<void(const QByteArray&)> check;
    };
    // Each case pairs a record list with a check of the content it yields. An empty drawing still
    // leaves "q\nQ\n", the pair that encloses the whole page. An ellipse takes four curves, one
    // for each quarter, and a clip is W followed by n, which ends the path without painting it.
    const std::vector<Case> cases = {
        {"two lines with one pen write the colour and width once",
         {Pen(0xFFFF0000), Line{QLineF(0, 0, 10, 10)}, Line{QLineF(10, 10, 20, 0)}},
         [](const QByteArray& c) {
             // Selecting a pen writes nothing by itself; colour and width go out when a shape
             // needs them and differ from what was written last. The second line finds both in
             // force and adds just its path and stroke.
             EXPECT_EQ(Count(c, " RG\n"), 1) << c.constData();
             EXPECT_EQ(Count(c, "w\n"), 1);
             EXPECT_EQ(Count(c, "S\n"), 2);
         }},
        {"a polygon with a null pen and a null brush writes nothing",
         {Pen(0, 1, PenStyle::Null), SetBrush{0, true},
          Polygon{{QPointF(0, 0), QPointF(5, 0), QPointF(5, 5)}}},
         [](const QByteArray& c) { EXPECT_EQ(c, "q\nQ\n"); }},
        {"a filled and stroked rectangle",
         {Pen(0xFF000000), SetBrush{0xFF00FF00, false}, Rectangle{QRectF(0, 0, 96, 96)}},
         [](const QByteArray& c) {
             // The brush 0xFF00FF00 is green, so its channels are written as 0 1 0. B* fills by
             // the even-odd rule and strokes the same path in one operator, so the outline isn't
             // written twice.
             EXPECT_TRUE(c.contains("0 1 0 rg\n")) << c.constData();
             EXPECT_TRUE(c.contains("B*\n"));
         }},
        {"non-finite numbers draw nothing",
         {Pen(0xFF000000), Line{QLineF(0, nan, 10, 10)}, Rectangle{QRectF(inf, 0, 5, 5)},
          SetTransform{QTransform(nan, 0, 0, 1, 0, 0)}, Line{QLineF(0, 0, 1, 1)}},
         [](const QByteArray& c) {
             // PDF has no notation for a number that is not finite, so a single one in the content
             // would make the page unreadable from there on. The records that hold one are dropped
             // whole, the transform included.
             EXPECT_FALSE(c.contains("nan"));
             EXPECT_FALSE(c.contains("inf"));
             EXPECT_EQ(Count(c, "S\n"), 1);  // only the last line, under the old transform
         }},
        {"a transform of zero scale draws nothing",
         {Pen(0xFF000000), SetTransform{QTransform(0, 0, 0, 0, 5, 5)}, Line{QLineF(0, 0, 9, 9)},
          Rectangle{QRectF(0, 0, 5, 5)}},
         [](const QByteArray& c) { EXPECT_FALSE(c.contains("S\n")); }},
        {"a restore with nothing saved is ignored",
         {RestoreState{}, RestoreState{}, Pen(0xFF000000), Line{QLineF(0, 0, 1, 1)}},
         [](const QByteArray& c) { EXPECT_EQ(Count(c, "q\n"), Count(c, "Q\n")); }},
        {"saves past thirty-two nest and are all closed",
         [] {
             // Forty saves without a single restore: the player has to close them itself at the
             // end, or the page would finish with an unbalanced state stack.
             std::vector<Record> r(40, SaveState{});
             r.push_back(Pen(0xFF000000));
             r.push_back(Line{QLineF(0, 0, 1, 1)});
             return r;
         }(),
         [](const QByteArray& c) {
             // The 40 saves of the record and the one pair around the page make 41 of each.
             EXPECT_EQ(Count(c, "q\n"), 41);
             EXPECT_EQ(Count(c, "Q\n"), 41);
         }},
        {"a clip rectangle",
         {IntersectClipRect{QRectF(96, 96, 96, 96)}},
         [](const QByteArray& c) { EXPECT_TRUE(c.contains("W\nn\n")) << c.constData(); }},
        {"an ellipse is made of Bezier curves",
         {Pen(0xFF000000), Ellipse{QRectF(0, 0, 50, 30)}},
         [](const QByteArray& c) { EXPECT_EQ(Count(c, "c\n"), 4) << c.constData(); }},
        {"a dashed pen",
         {Pen(0xFF000000, 2, PenStyle::Dash), Line{QLineF(0, 0, 10, 0)}},
         [](const QByteArray& c) { EXPECT_TRUE(c.contains("[4 4 ] 0 d\n")) << c.constData(); }},
    };
    for (const Case& c : cases) {
        // The trace adds the name of the case to a failure raised inside the check function, whose
        // own line number would not tell which of the runs it belongs to.
        SCOPED_TRACE(c.name);
        c.check(Play(c.records));
    }
}

TEST(PageRecordPlayerTest, AlphaOfColoursGoesThroughGraphicsStates) {
    struct Case {
        const char* name;
        bool pdfa;
        std::vector<Record> records;
        std::vector<const char*> present, absent;
    };
    // The states are named by use and alpha byte: 0x80 is 128, so a fill with it selects GAf128,
    // and 0x40 is 64, giving GAf64 for the fill and GAs64 for the stroke. Going back to an opaque
    // brush needs a state of its own, GAf255, as the earlier alpha would otherwise stay in force.
    // In the first case the null pen strokes nothing, so no GAs state may appear.
    const std::vector<Case> cases = {
        {"a half-transparent fill, then an opaque one",
         false,
         {Pen(0, 1, PenStyle::Null), SetBrush{0x80FF0000, false}, Rectangle{QRectF(0, 0, 9, 9)},
          SetBrush{0xFF0000FF, false}, Rectangle{QRectF(0, 0, 9, 9)}},
         {"/GAf128 gs\n", "/GAf255 gs\n"},
         {"/GAs"}},
        {"the same alpha twice is written once, stroke apart from fill",
         false,
         {Pen(0x40000000), SetBrush{0x40FF0000, false}, Rectangle{QRectF(0, 0, 9, 9)},
          Rectangle{QRectF(5, 5, 9, 9)}},
         {"/GAf64 gs\n", "/GAs64 gs\n"},
         {}},
        {"archiving output stays opaque",
         true,
         {SetBrush{0x80FF0000, false}, Rectangle{QRectF(0, 0, 9, 9)}},
         {},
         {" gs\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The third argument selects archiving output, and it has to be set before the record is
        // played, since it decides whether transparency may be written at all. PDF/A-1 forbids it.
        TPdfDocument doc(false, 0, c.pdfa);
        const QByteArray content = Play(c.records, &doc);
        for (const char* p : c.present) {
            // Exactly one occurrence is asked for: none would lose the transparency, and two would
            // mean that an unchanged state had been written again.
            EXPECT_EQ(Count(content, p), 1) << p << content.constData();
        }
        for (const char* a : c.absent) EXPECT_FALSE(content.contains(a)) << a;
        if (!c.pdfa) {
            const QByteArray file = pdftest::Save(doc);
            EXPECT_TRUE(file.contains("/ExtGState")) << "resources name the states";
            // ca is the alpha of fills and CA that of strokes. 128/255 = 0.50196 shortens to 0.5
            // and 64/255 = 0.25098 to 0.25. One condition serves both cases, so any of the three
            // values satisfies it.
            EXPECT_TRUE(file.contains("/ca 0.5") || file.contains("/ca 0.25") ||
                        file.contains("/CA 0.25"));
        }
    }
}

TEST(PageRecordPlayerTest, DegenerateRectanglesAreNormalised) {
    const QByteArray forward = Play({Pen(0xFF000000), Rectangle{QRectF(10, 10, 20, 20)}});
    // The corners are given in reverse, bottom right first, which makes a rectangle with width and
    // height of -20. Normalised, it is the one above, from (10, 10) to (30, 30), and the two
    // contents have to agree byte for byte.
    const QByteArray backward =
        Play({Pen(0xFF000000), Rectangle{QRectF(QPointF(30, 30), QPointF(10, 10))}});
    EXPECT_EQ(forward, backward);
}

TEST(PageRecordPlayerTest, CommentsMakeBookmarksOutlinesAndLinks) {
    TPdfDocument doc(true);
    doc.AddPage();
    // The bookmark gives a place the name "here", and the link leads to it by that name. The
    // outline entry carries its level, 1, and a title whose outer spaces are to be trimmed.
    Play({Comment{Comment::Bookmark, 0, "here", QPointF(0, 96), {}},
          Comment{Comment::Bookmark, 0, "here", QPointF(0, 200), {}},  // repeated: ignored
          Comment{Comment::Outline, 1, "  Title  ", QPointF(0, 96), {}},
          Comment{Comment::Link, 0, "here", {}, QRectF(96, 96, 96, 20)}},
         &doc);
    EXPECT_EQ(doc.fBookMarks.size(), 1u);
    // This has to stop the test on failure, because the next line goes through the pointer.
    ASSERT_NE(doc.OutlineRoot()->First(), nullptr);
    EXPECT_EQ(doc.OutlineRoot()->First()->Title, "Title");
    const QByteArray file = pdftest::Save(doc);
    EXPECT_TRUE(file.contains("/Annots"));
}

TEST(PageRecordPlayerTest, GlyphRunsKeepTheirPositionsAndText) {
    TPdfDocument doc;
    doc.AddPage();
    // The font has to be installed on the machine. Its path and face index go into the run, and
    // the player uses them to recognise the face it can embed.
    auto sys = TPdfSystemFont::Open(doc.FontLibrary(), "DejaVu Sans", false, false);
    ASSERT_TRUE(sys);
    GlyphRun run;
    run.fontFile = sys->FilePath;
    run.faceIndex = sys->FaceIndex;
    run.family = QString::fromUtf8(sys->Face->family_name);
    run.pixelSize = 16;
    const QString text = QStringLiteral("Wave");
    double x = 96;
    // Glyphs, positions and clusters are parallel lists, one entry of each for a glyph. The
    // clusters carry the characters, which is what lets text be extracted from output that is
    // written as glyph numbers.
    for (QChar ch : text) {
        const uint32_t g = sys->GlyphOf(ch.unicode());
        run.glyphs.push_back(g);
        run.positions.emplace_back(x, 200);
        run.clusters.push_back(QString(ch));
        // Kerned tighter than the font's own advances.
        x += sys->Advance(g) * 16.0 / sys->UnitsPerEm - 1.5;
    }
    const QByteArray c = Play({run}, &doc);
    EXPECT_TRUE(c.contains("] TJ\n")) << c.constData();
    // Numbers in a TJ array are thousandths of the font size and are subtracted from the pen
    // position. Each glyph sits 1.5 pixels left of where the advance would put it: 1.5 / 16 * 1000
    // = 93.75, positive because it moves left.
    EXPECT_TRUE(c.contains(" 93.75 <")) << c.constData();  // 1.5 px of 16 in thousandths
    if (pdftest::HaveTool("pdftotext")) {
        QTemporaryDir tmp;
        const QString file = tmp.filePath("g.pdf");
        ASSERT_TRUE(doc.SaveToFile(file));
        const auto out = pdftest::RunTool("pdftotext", {file, "-"});
        EXPECT_TRUE(out.out.contains("Wave")) << out.out.constData();
    }
    // At the font's own advances the glyphs share one string; a glyph moved starts another.
    GlyphRun natural = run;
    double pen = 96;
    for (size_t k = 0; k < natural.glyphs.size(); ++k) {
        // The shift starts at the third glyph and stays for the fourth, so there is a single gap,
        // between the second and the third. The others sit where the advances leave them and need
        // no number.
        natural.positions[k] = QPointF(pen + (k >= 2 ? 2 : 0), 200);
        pen += sys->Advance(natural.glyphs[k]) * 16.0 / sys->UnitsPerEm;
    }
    QByteArray hex;
    for (size_t k = 0; k < natural.glyphs.size(); ++k) {
        // The gap is 2 pixels to the right: 2 / 16 * 1000 = 125, negative because a positive
        // number would move left. It closes the hex string and opens the next one.
        if (k == 2) hex += "> -125 <";
        // A glyph number is written as four upper-case hex digits, two bytes a glyph. The numbers
        // are those of the font file itself, so the expected text can be built without asking the
        // document for a mapping.
        hex += QByteArray::number(natural.glyphs[k], 16).rightJustified(4, '0').toUpper();
    }
    const QByteArray joined = Play({natural});
    EXPECT_TRUE(joined.contains("[<" + hex + ">] TJ\n")) << joined.constData();
    // A run naming a face the writer does not embed falls back to its characters.
    GlyphRun other = run;
    other.fontFile = "/nonexistent.ttf";
    const QByteArray fallback = Play({other});
    // The operators differ by case: TJ writes the array of glyph strings with adjustments, Tj a
    // single string. The fallback has to use the second alone.
    EXPECT_FALSE(fallback.contains("TJ"));
    EXPECT_TRUE(fallback.contains("Tj"));
}

// Every text object names its font, as the restore that ends the one before drops it: for the
// embedded face, for characters written instead, and for a standard font. Runs of the embedded
// face one after another share one text object.
TEST(PageRecordPlayerTest, EveryTextObjectSetsItsFont) {
    struct Case {
        const char* family;
        bool embeddedFace, standardFonts, lineBetween;
        const char* font;  // the font named in each text object
        int objects;
    } cases[] = {
        {"DejaVu Sans", true, false, true, "/F1 16 Tf", 2},
        {"DejaVu Sans", true, false, false, "/F1 16 Tf", 1},
        {"DejaVu Sans", false, false, false, "/F0 16 Tf", 2},
        {"Times New Roman", false, true, false, "/F0 16 Tf", 2},
    };
    for (const Case& c : cases) {
        TPdfDocument doc;
        doc.SetStandardFontsReplace(c.standardFonts);
        doc.AddPage();
        auto sys = TPdfSystemFont::Open(doc.FontLibrary(), "DejaVu Sans", false, false);
        ASSERT_TRUE(sys);
        GlyphRun run;
        // A path that matches no face forces the run to be written as characters of the named
        // family. The face index and glyphs remain those of the real font.
        run.fontFile = c.embeddedFace ? sys->FilePath : QStringLiteral("/nonexistent.ttf");
        run.faceIndex = sys->FaceIndex;
        run.family = QString::fromLatin1(c.family);
        run.pixelSize = 16;
        run.glyphs = {sys->GlyphOf(U'A')};
        run.positions = {QPointF(96, 200)};
        run.clusters = {QStringLiteral("A")};
        GlyphRun below = run;
        below.positions = {QPointF(96, 240)};
        std::vector<Record> records{run};
        if (c.lineBetween) records.push_back(Line{QLineF(0, 0, 10, 10)});
        records.push_back(below);
        const QByteArray content = Play(records, &doc);
        int objects = 0;
        // Each pass cuts out one text object, from its BT up to the ET that follows, so the font
        // is counted for each object alone. A total over the page could hide an object without a
        // font beside one that names it twice.
        for (qsizetype at = content.indexOf("BT\n"); at >= 0;
             at = content.indexOf("BT\n", at + 1)) {
            ++objects;
            const QByteArray text = content.mid(at, content.indexOf("ET\n", at) - at);
            EXPECT_EQ(Count(text, c.font), 1) << c.family << "\n" << content.constData();
        }
        EXPECT_EQ(objects, c.objects) << c.family << "\n" << content.constData();
        // Both runs are placed by a matrix of their own, even when they share a text object, so
        // there are two in each case whatever the number of objects.
        EXPECT_EQ(Count(content, " Tm\n"), 2) << content.constData();
        EXPECT_EQ(Count(content, "q\n"), Count(content, "Q\n")) << content.constData();
    }
}

// In a shared text object the colour is written when it changes; a new transform starts
// another object, and after each the colours drawn before hold again.
TEST(PageRecordPlayerTest, SharedTextObjectsWriteColoursOnChange) {
    TPdfDocument doc;
    doc.AddPage();
    auto sys = TPdfSystemFont::Open(doc.FontLibrary(), "DejaVu Sans", false, false);
    ASSERT_TRUE(sys);
    // Runs made here differ in colour and height alone. Sharing face, size and glyph leaves the
    // colour and the transform as the reasons for a difference in the content.
    const auto run = [&](uint32_t colour, double y) {
        GlyphRun g;
        g.fontFile = sys->FilePath;
        g.faceIndex = sys->FaceIndex;
        g.family = QString::fromUtf8(sys->Face->family_name);
        g.pixelSize = 16;
        g.color = colour;
        g.glyphs = {sys->GlyphOf(U'A')};
        g.positions = {QPointF(96, y)};
        g.clusters = {QStringLiteral("A")};
        return g;
    };
    SetBrush red;
    red.null = false;
    red.color = 0xFFFF0000;
    // The first three runs share a text object: black, then blue, then blue again, which needs no
    // new colour. The transform ends that object, so the fourth run opens a second one and has to
    // name blue once more, since the restore has dropped it. Red rectangles stand before and after
    // the text.
    const QByteArray c =
        Play({red, Rectangle{QRectF(0, 0, 10, 10)}, run(0xFF000000, 100), run(0xFF0000FF, 120),
              run(0xFF0000FF, 140), SetTransform{QTransform::fromTranslate(5, 5)},
              run(0xFF0000FF, 160), Rectangle{QRectF(0, 0, 10, 10)}},
             &doc);
    // If there is no second object, second is -1 and the next check stops the test, so the slices
    // below are cut at valid places.
    const qsizetype first = c.indexOf("BT\n"), second = c.indexOf("BT\n", first + 1);
    ASSERT_GT(second, first) << c.constData();
    ASSERT_EQ(c.indexOf("BT\n", second + 1), -1) << c.constData();
    const QByteArray one = c.mid(first, second - first), two = c.mid(second);
    EXPECT_EQ(Count(one, "0 0 0 rg\n"), 1) << c.constData();
    EXPECT_EQ(Count(one, "0 0 1 rg\n"), 1) << c.constData();
    EXPECT_EQ(Count(two, "0 0 1 rg\n"), 1) << c.constData();
    // A count of one over the whole content means that the last rectangle relies on the red set
    // for the first. This works because the text colours are set inside a saved state; if they
    // leaked out, red would have to be written again or the rectangle would come out blue.
    EXPECT_EQ(Count(c, "1 0 0 rg\n"), 1) << "red holds after each text object\n" << c.constData();
    EXPECT_EQ(Count(c, "q\n"), Count(c, "Q\n")) << c.constData();
}

// Runs of two faces one after another each name their own font, in turn.
TEST(PageRecordPlayerTest, RunsOfAnotherFaceNameTheirFont) {
    TPdfDocument doc;
    doc.AddPage();
    std::vector<Record> records;
    // The first face returns as the third. A writer that compared a face with the first one used,
    // and not with the one in force, would leave out the last change of font.
    for (const char* family : {"DejaVu Sans", "Liberation Serif", "DejaVu Sans"}) {
        auto sys = TPdfSystemFont::Open(doc.FontLibrary(), family, false, false);
        ASSERT_TRUE(sys) << family;
        GlyphRun g;
        g.fontFile = sys->FilePath;
        g.faceIndex = sys->FaceIndex;
        g.family = QString::fromUtf8(sys->Face->family_name);
        g.pixelSize = 16;
        g.glyphs = {sys->GlyphOf(U'A')};
        // The list has 0, 1 and 2 entries as the runs are made, which puts them at heights 100,
        // 120 and 140.
        g.positions = {QPointF(96, 100 + 20 * records.size())};
        g.clusters = {QStringLiteral("A")};
        records.push_back(g);
    }
    const QByteArray c = Play(records, &doc);
    QList<QByteArray> fonts;
    // The name is what stands between the last slash before the size and the size itself, such as
    // /F1. Going back to an earlier face has to give its first name again and not a new resource.
    for (qsizetype at = c.indexOf(" 16 Tf"); at >= 0; at = c.indexOf(" 16 Tf", at + 1))
        fonts << c.mid(c.lastIndexOf('/', at), at - c.lastIndexOf('/', at));
    ASSERT_EQ(fonts.size(), 3) << c.constData();
    EXPECT_NE(fonts[0], fonts[1]) << c.constData();
    EXPECT_EQ(fonts[0], fonts[2]) << c.constData();
}

QImage Solid(int w, int h, QColor c) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(c);
    return img;
}

TEST(PdfImagesTest, ImagesAreStoredOnceAndReused) {
    struct Case {
        const char* name;
        std::function<void(TPdfImageStore&)> setup;
        std::vector<QImage> images;
        int stored;
    };
    QImage a = Solid(8, 8, Qt::red);
    // The two images share their pixels after this copy. Writing a pixel through b detaches it
    // first, so a stays plain red and the two differ in one pixel.
    QImage b = a;
    b.setPixel(3, 3, qRgb(0, 0, 255));
    const std::vector<Case> cases = {
        {"the same bitmap three times", {}, {a, a, a}, 1},
        {"bitmaps differing in one pixel", {}, {a, b}, 2},
        {"no reuse when asked", [](TPdfImageStore& s) { s.ForceNoBitmapReuse = true; }, {a, a}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPdfDocument doc;
        doc.AddPage();
        TPdfImageStore& store = TPdfImageStore::Of(doc);
        // Most cases have no setup, and calling an empty std::function would throw.
        if (c.setup) c.setup(store);
        std::set<QByteArray> names;
        // The set drops repeated names, so its size is the number of images stored, however often
        // each was asked for.
        for (const QImage& img : c.images) names.insert(store.CreateOrGetImage(img));
        EXPECT_EQ(int(names.size()), c.stored);
        // The set is sorted, so its first name is the lowest. It shows that numbering starts at 0
        // in each document, since the store belongs to the document it is fetched from.
        EXPECT_EQ(*names.begin(), "SynImg0");
    }
}

TEST(PdfImagesTest, PixelFormatsMasksAndJpeg) {
    struct Case {
        const char* name;
        QImage image;
        int jpegQuality;
        bool pdfa;
        std::vector<QByteArray> present, absent;
    };
    QImage indexed(6, 4, QImage::Format_Indexed8);
    indexed.setColorCount(16);  // a 4-bit palette
    // Sixteen shades of red from 0 to 240 fill a small part of the 256 entries an 8-bit index can
    // address. The table is still expected to be written up to index 255.
    for (int k = 0; k < 16; ++k) indexed.setColor(k, qRgb(k * 16, 0, 0));
    indexed.fill(3);
    QImage alpha = Solid(6, 6, QColor(0, 0, 255, 128));
    const std::vector<Case> cases = {
        {"a 4-bit palette becomes a 256-entry indexed image",
         indexed,
         0,
         false,
         {"/Indexed", "/DeviceRGB 255 <"},
         {"/SMask"}},
        {"alpha becomes a soft mask", alpha, 0, false, {"/SMask", "/DeviceGray"}, {}},
        {"under PDF/A-1 alpha is composited onto white",
         alpha,
         0,
         true,
         {"/DeviceRGB"},
         {"/SMask"}},
        {"forced JPEG compression",
         Solid(16, 16, Qt::green),
         80,
         false,
         {"/DCTDecode"},
         {"/FlateDecode"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPdfDocument doc(false, 0, c.pdfa);
        doc.AddPage();
        TPdfImageStore& store = TPdfImageStore::Of(doc);
        // A quality of 0 leaves JPEG compression off, so the cases without it keep their pixels
        // exact.
        store.ForceJPEGCompression = c.jpegQuality;
        TPdfBox box{10, 10, 50, 50};
        store.CreateOrGetImage(c.image, &box);
        const QByteArray file = pdftest::Save(doc);
        for (const QByteArray& p : c.present) EXPECT_TRUE(file.contains(p)) << p.constData();
        // The search covers the whole saved file, not just the image. In the JPEG case any other
        // stream that got compressed would bring in /FlateDecode and fail the test, so the page
        // has to stay small.
        for (const QByteArray& p : c.absent) EXPECT_FALSE(file.contains(p)) << p.constData();
        if (pdftest::HaveTool("qpdf")) {
            QTemporaryDir tmp;
            QFile f(tmp.filePath("i.pdf"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(file);
            f.close();
            EXPECT_EQ(pdftest::RunTool("qpdf", {"--check", f.fileName()}).exitCode, 0);
        }
    }
}

TEST(PdfImagesTest, JpegHeadersGiveTheFrame) {
    QImage img = Solid(5, 3, Qt::blue);
    const QByteArray baseline = graphics::EncodeJpeg(img, 80);
    // A progressive frame (C2) is accepted; a four-component (CMYK) frame gets no colour space.
    QByteArray progressive = baseline;
    const qsizetype sof = progressive.indexOf("\xFF\xC0");
    ASSERT_GT(sof, 0);
    // The byte after FF is the kind of frame, C0 for baseline and C2 for progressive. The layout
    // behind it is the same in both.
    progressive[sof + 1] = char(0xC2);
    QByteArray cmyk = baseline;
    // From the marker on come 2 bytes of marker, 2 of length, 1 of precision, 2 of height and 2 of
    // width, so the number of components is at offset 9.
    cmyk[sof + 9] = 4;
    struct Case {
        const char* name;
        QByteArray data;
        int width;
        bool colourSpace;
    };
    const Case cases[] = {
        {"baseline", baseline, 5, true},
        {"progressive", progressive, 5, true},
        {"CMYK", cmyk, 5, false},
        {"no frame", QByteArray("\xFF\xD8\xFF\xD9\0\0\0\0\0\0", 10), 0, false},
        {"too short", QByteArray("\xFF\xD8", 2), 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPdfDocument doc;
        auto image = TPdfImage::CreateJpegDirect(&doc, c.data);
        EXPECT_EQ(image->PixelWidth(), c.width);
        EXPECT_EQ(image->Attributes().ValueByName("ColorSpace") != nullptr, c.colourSpace);
        // Without a frame the object stays without the entries that make it an image, and no
        // exception is raised. A caller can tell by the width of 0.
        if (c.width == 0) EXPECT_EQ(image->Attributes().ValueByName("Subtype"), nullptr);
    }
}

TEST(PdfImagesTest, Crc32cOfTheStandardCheckString) {
    // The first argument is the checksum so far, 0 to start with. The expected value is the
    // published check value of CRC-32C, the Castagnoli polynomial, which differs from that of the
    // CRC-32 used by zlib. Empty data returns the start value unchanged.
    EXPECT_EQ(Crc32c(0, "123456789", 9), 0xE3069283u);
    EXPECT_EQ(Crc32c(0, "", 0), 0u);
}

TEST(PdfDocumentGDITest, PagesDrawnWithQPainterArePlayedWhenSaved) {
    TPdfDocumentGDI doc;
    for (int n = 0; n < 3; ++n) {
        doc.AddPage();
        // The painter belongs to the current page, so it is fetched again after each AddPage. What
        // it draws is recorded and becomes page content when the document is saved.
        QPainter* p = doc.VCLCanvas();
        p->setPen(QPen(Qt::black, 2));
        p->drawLine(10, 10, 200, 10 + n * 20);
        p->fillRect(QRectF(20, 40, 100, 50), QColor(255, 0, 0));
    }
    const QByteArray file = pdftest::Save(doc);
    if (pdftest::HaveTool("qpdf")) {
        QTemporaryDir tmp;
        QFile f(tmp.filePath("gdi.pdf"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(file);
        f.close();
        const auto check = pdftest::RunTool("qpdf", {"--check", f.fileName()});
        EXPECT_EQ(check.exitCode, 0) << check.out.constData();
        // The saved streams may be compressed and objects packed together. This rewrites the file
        // in plain form, so that operators can be counted as text.
        const auto show = pdftest::RunTool(
            "qpdf", {"--qdf", "--object-streams=disable", f.fileName(), tmp.filePath("q.pdf")});
        QFile q(tmp.filePath("q.pdf"));
        ASSERT_TRUE(q.open(QIODevice::ReadOnly));
        const QByteArray plain = q.readAll();
        EXPECT_EQ(plain.count("f*\n"), 3) << "one filled rectangle per page";
        // The line end in front keeps the count to the stroke operator standing alone on its line.
        EXPECT_EQ(plain.count("\nS\n"), 3) << "one line per page";
    }
}

// Written page by page, each page drawn is played at its flush.
TEST(PdfDocumentGDITest, PagesDrawnWithQPainterArePlayedAtEachFlush) {
    TPdfDocumentGDI doc;
    QBuffer out;
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // The order of calls matters: begin, then for each page add, draw and flush, and end last. The
    // flush plays the drawing of the current page, so the page has to be complete by then, and the
    // buffer must stay open until the end call has written the closing parts.
    doc.SaveToStreamDirectBegin(&out);
    for (int n = 0; n < 2; ++n) {
        doc.AddPage();
        QPainter* p = doc.VCLCanvas();
        p->fillRect(QRectF(20, 40 + n * 100, 100, 50), QColor(255, 0, 0));
        doc.SaveToStreamDirectPageFlush();
    }
    doc.SaveToStreamDirectEnd();
    // The skip comes after the writing, so a machine without the tool still runs the whole
    // sequence and would notice an exception.
    if (!pdftest::HaveTool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    QTemporaryDir tmp;
    QFile f(tmp.filePath("direct.pdf"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(out.data());
    f.close();
    EXPECT_EQ(pdftest::RunTool("qpdf", {"--check", f.fileName()}).exitCode, 0);
    for (int page = 1; page <= 2; ++page) {
        // Each page is extracted into a file of its own, where the dot stands for the input file.
        // One rectangle in each shows that a page neither lost its drawing nor received that of
        // the other; a total of two could not tell.
        const auto split =
            pdftest::RunTool("qpdf", {"--qdf", "--object-streams=disable", f.fileName(), "--pages",
                                      ".", QString::number(page), "--", tmp.filePath("p.pdf")});
        ASSERT_EQ(split.exitCode, 0);
        QFile q(tmp.filePath("p.pdf"));
        ASSERT_TRUE(q.open(QIODevice::ReadOnly));
        EXPECT_EQ(q.readAll().count("f*\n"), 1) << "page " << page;
    }
}

}  // namespace
}  // namespace fxn

namespace fxn {
namespace {

using namespace pagerecord;

TEST(PdfFormTest, AFormHoldsAPageRecordAndIsDrawnByName) {
    TPdfDocument doc;
    doc.AddPage();
    auto sys = TPdfSystemFont::Open(doc.FontLibrary(), "DejaVu Sans", false, false);
    ASSERT_TRUE(sys);
    TPageRecord rec;
    rec.size = QSizeF(200, 100);
    rec.dpi = 72;  // one unit, one point
    SetPen pen;
    pen.color = 0xFF0000FF;
    rec.Add(pen);
    rec.Add(Line{QLineF(0, 0, 200, 100)});
    // The run follows the font's own advances, so the word can be extracted as one piece. The size
    // is 12 points here, because a unit is a point at 72 dpi.
    GlyphRun run;
    run.fontFile = sys->FilePath;
    run.faceIndex = sys->FaceIndex;
    run.family = QString::fromUtf8(sys->Face->family_name);
    run.pixelSize = 12;
    double x = 10;
    for (QChar ch : QStringLiteral("Form")) {
        const uint32_t g = sys->GlyphOf(ch.unicode());
        run.glyphs.push_back(g);
        run.positions.emplace_back(x, 50);
        run.clusters.push_back(QString(ch));
        x += sys->Advance(g) * 12.0 / sys->UnitsPerEm;
    }
    rec.Add(run);
    auto form = std::make_unique<TPdfForm>(&doc, rec);
    // The font list is read before the form is moved into the document on the next line, after
    // which this pointer is empty.
    EXPECT_GE(form->FFontList->ItemCount(), 1);  // the font (and its Type0 form)
    doc.AddXObject("Form0", std::move(form));
    // The form is found by the name it was added under. Its own size of 200 by 100 points stands,
    // whatever the two 1s say.
    doc.Canvas()->DrawXObject(100, 500, 1, 1, "Form0");  // forms keep their own size
    const QByteArray file = pdftest::Save(doc);
    EXPECT_TRUE(file.contains("/Form0 Do"));
    EXPECT_TRUE(file.contains("/Subtype /Form") || file.contains("/Subtype/Form"));
    if (pdftest::HaveTool("qpdf")) {
        QTemporaryDir tmp;
        // Setting the environment variable writes the file to a place that outlives the temporary
        // directory, so that the result can be looked at after the run.
        QFile f(qEnvironmentVariable("FXN_FORM_OUT", tmp.filePath("form.pdf")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(file);
        f.close();
        EXPECT_EQ(pdftest::RunTool("qpdf", {"--check", f.fileName()}).exitCode, 0);
        if (pdftest::HaveTool("pdftotext"))
            EXPECT_TRUE(pdftest::RunTool("pdftotext", {f.fileName(), "-"}).out.contains("Form"));
    }
    // Pictures cannot be placed in a form: its page has no XObject resources.
    TPageRecord withPicture;
    withPicture.size = QSizeF(10, 10);
    QImage img(2, 2, QImage::Format_ARGB32);
    img.fill(Qt::red);
    // A picture takes the image, the part of it to use and the place on the page. Playing it would
    // have to register the image with the page, which a form can't offer, so the constructor
    // throws and no half-built form is left.
    withPicture.Add(pagerecord::Picture{img, QRectF(0, 0, 2, 2), QRectF(0, 0, 5, 5)});
    EXPECT_THROW(TPdfForm(&doc, withPicture), EPdfInvalidValue);
}

}  // namespace
}  // namespace fxn
