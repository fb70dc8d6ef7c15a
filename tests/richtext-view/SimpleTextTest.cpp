// Simple text laid out without Qt's layout against the same documents laid out through it:
// line starts, heights and widths, every glyph (id, font, position) drawn, caret rectangles and
// the positions points go to must be the same.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include <QPainter>

#include "ViewFixtures.h"
#include "platform/pagerecord/PageRecorder.h"
#include "richtext/view/RVShaping.h"

namespace fxn::viewtest {
namespace {

// Further styles: text 8 letter-spaced, 9 condensed, 10 Liberation Sans 9 pt, 11 subscript,
// 12 struck out on a back colour; paragraphs 11 right-aligned, 12 no-wrap, 13 indented without
// tabs, 14 justified to the last line.
void AddStyles(TRVStyle& s) {
    // Styles are appended, so the numbers used by the cases (8 to 12) depend on the order of these
    // calls and on how many styles the fixture already holds. A new style belongs at the end. Each
    // one starts as a copy of style 0, so it differs from it only in what the tweak sets.
    const auto text = [&](auto&& tweak) {
        TFontInfo f = s.TextStyles[0];
        tweak(f);
        s.TextStyles.push_back(f);
    };
    text([](TFontInfo& f) { f.CharSpacing = 3; });
    text([](TFontInfo& f) { f.CharScale = 80; });
    text([](TFontInfo& f) {
        f.FontName = QStringLiteral("Liberation Sans");
        // The size is given in half points: 18 is 9 pt.
        f.SizeDouble = 18;
    });
    text([](TFontInfo& f) { f.SubSuperScriptType = rvsssSubscript; });
    text([](TFontInfo& f) {
        f.Style.Include(fsStrikeOut);
        f.BackColor = 0x00FFFF;
    });
    // Unlike the text styles, these start from a default TParaInfo and not from a copy of
    // paragraph style 0. Their numbers, 11 to 14, again come from the order of the calls.
    const auto para = [&](auto&& tweak) {
        TParaInfo p;
        tweak(p);
        s.ParaStyles.push_back(p);
    };
    para([](TParaInfo& p) { p.Alignment = rvaRight; });
    para([](TParaInfo& p) { p.Options.Include(rvpaoNoWrap); });
    para([](TParaInfo& p) {
        p.LeftIndent = 40;
        p.FirstIndent = -20;
        p.RightIndent = 25;
    });
    para([](TParaInfo& p) {
        p.Alignment = rvaJustify;
        p.LastLineAlignment = rvllaJustify;
    });
}

// What one layout pass yields, kept as plain values so that two passes can be compared after their
// layouts are gone. ExpectAlike compares every field but simple, which is meant to differ between
// the two passes.
struct Laid {
    std::vector<std::vector<int>> starts;
    std::vector<bool> simple;
    double height = 0, natural = 0;
    QByteArray drawn;
    std::vector<QRectF> carets;
    std::vector<TRVPosition> points;
    // Every glyph drawn: id and position, in drawing order (told apart for a failure).
    std::vector<std::tuple<quint32, double, double>> glyphs;
};

// Lays a document out at a width, draws it and asks for carets at every offset of every item
// and for the positions of a grid of points.
Laid LayOut(Doc& d, double width, bool simplePath) {
    // The switch outlives this call, so it is turned back on right after Format and later layouts
    // are not left on Qt's path. Drawing, carets and points below are then asked of a layout
    // already formatted on the chosen path.
    RVSetSimpleTextPath(simplePath);
    TRVDocLayout layout(*d.doc, *d.style);
    layout.Format(width);
    RVSetSimpleTextPath(true);
    Laid out;
    for (int b = 0; b < layout.BlockCount(); ++b) {
        out.starts.push_back(layout.LineStarts(b));
        out.simple.push_back(layout.SimpleText(b));
    }
    out.height = layout.Height();
    out.natural = layout.NaturalWidth();
    // Layout units are twelfths of a pixel: a width of 7200 gives a recorder 7200 / 12 + 10 = 610
    // wide. The extra 10 leaves room for what reaches past the right or bottom edge.
    pagerecord::TPageRecorder recorder(QSizeF(width / 12 + 10, layout.Height() / 12 + 10), 96);
    {
        // The inner block ends the painter before Take() collects the record.
        QPainter p(&recorder);
        p.scale(1.0 / 12, 1.0 / 12);
        layout.Draw(p, QPointF(), 0, 0, TRVDrawOptions{});
    }
    const pagerecord::TPageRecord record = recorder.Take();
    out.drawn = record.Save();
    // Runs are flattened into one list, so a failure can name a single glyph. The font is not part
    // of the tuple; a difference in font alone has to show in the saved record.
    for (const auto& r : record.records)
        if (const auto* g = std::get_if<pagerecord::GlyphRun>(&r))
            for (size_t k = 0; k < g->glyphs.size(); ++k)
                out.glyphs.push_back({g->glyphs[k], g->positions[k].x(), g->positions[k].y()});
    TCustomRVData& data = *d.doc;
    for (int k = 0; k < data.ItemCount(); ++k) {
        // A text item has a caret before each character and one after the last, so "x2" gives
        // offsets 0, 1 and 2. An item with a negative StyleNo is no text and gets just 0 and 1,
        // its two sides.
        const int n = data.GetItem(k)->StyleNo >= 0 ? int(data.GetItem(k)->ItemText.size()) : 1;
        for (int off = 0; off <= n; ++off) out.carets.push_back(layout.CaretRect({&data, k, off}));
    }
    // The grid begins above and left of the text and runs on below and right of it, so points
    // outside the lines are tried too. At a width of 7200 a row has 138 points, from x = -30 to
    // 7231.
    for (double y = -20; y < layout.Height() + 40; y += 37)
        for (double x = -30; x < width + 60; x += 53)
            out.points.push_back(layout.PointToPosition({x, y}));
    return out;
}

// Both layouts alike: lines, heights, widths, every glyph (the first that differs told), the
// records drawn, carets and points.
void ExpectAlike(const Laid& simple, const Laid& qt) {
    // Heights, widths and glyph positions are compared with no tolerance: the two paths must do
    // the same arithmetic, not merely come close. EXPECT lets the later comparisons run after a
    // difference, which helps to tell a wrong line break from a wrong position.
    EXPECT_EQ(simple.starts, qt.starts);
    EXPECT_EQ(simple.height, qt.height);
    EXPECT_EQ(simple.natural, qt.natural);
    EXPECT_EQ(simple.glyphs.size(), qt.glyphs.size());
    // The shorter list bounds the loop, as the sizes may already differ. It stops at the first
    // mismatch because one shifted glyph usually moves those after it.
    for (size_t g = 0; g < std::min(simple.glyphs.size(), qt.glyphs.size()); ++g)
        if (simple.glyphs[g] != qt.glyphs[g]) {
            ADD_FAILURE() << "glyph " << g << ": " << ::testing::PrintToString(simple.glyphs[g])
                          << " against " << ::testing::PrintToString(qt.glyphs[g]);
            break;
        }
    EXPECT_EQ(simple.drawn, qt.drawn);
    EXPECT_EQ(simple.carets, qt.carets);
    EXPECT_EQ(simple.points, qt.points);
}

TEST(SimpleTextTest, LaysOutAsQtsLayout) {
    struct Case {
        const char* name;
        std::function<void(TRVDocument&)> build;
        bool simple;  // every paragraph takes the simple path; else the first does not
    };
    // Ends with a space, so repeated copies meet at a place where a line may break.
    const QString kerned = QStringLiteral("AVA To Ty Yo WA LT  P. V, \"A\" 'T' ");
    const std::vector<Case> cases = {
        {"plain", [](TRVDocument& d) { d.AddText(Words(90), 0, 0); }, true},
        {"kerning across spaces",
         [&](TRVDocument& d) { d.AddText(kerned.repeated(8) + Words(20), 0, 0); }, true},
        {"runs of spaces, spaces at the end",
         [](TRVDocument& d) {
             d.AddText(QStringLiteral("  lead ") + Words(30).replace(" ", "   ") + "      ", 0, 0);
         },
         true},
        {"hyphens, dashes, slashes and brackets",
         [](TRVDocument& d) {
             d.AddText(QString::fromUtf8("well-known state-of-the-art (lorem) [ipsum] {x} a/b/c "
                                         "1-2 x-1 \u2014dash\u2014 en\u2013dash \u201cquoted\u201d "
                                         "wait\u2026 50% $5 #1 a.b,c;d:e! f? ")
                           .repeated(6),
                       0, 0);
         },
         true},
        {"long words broken anywhere",
         [](TRVDocument& d) {
             // Runs of 300 and 240 letters without a space, far wider than the narrower widths,
             // have to be broken inside the word yet still take the simple path. The last case,
             // with 600 letters, does not.
             d.AddText(QStringLiteral("x").repeated(300) + " short " +
                           QStringLiteral("supercalifragilistic").repeated(12) + " end",
                       0, 0);
         },
         true},
        {"Greek, Cyrillic and mixed scripts",
         [](TRVDocument& d) {
             d.AddText(QString::fromUtf8("\u03b1\u03bb\u03c6\u03ac \u03b2\u03ae\u03c4\u03b1 "
                                         "\u0430\u0431\u0432\u0433\u0434 alpha\u03b2\u0434 "
                                         "\u00e9t\u00e9 na\u00efve \u0142\u00f3d\u017a ")
                           .repeated(10),
                       0, 0);
         },
         true},
        {"mixed fonts and sizes, sub- and superscript, hidden text",
         [](TRVDocument& d) {
             d.AddText(Words(12), 0, 0);
             // A paragraph number of -1 continues the current paragraph, so these items form a
             // single one. The next item starts with "er " and no space before it, to put a change
             // of font where no space parts the items.
             d.AddText(QStringLiteral(" bold") + Words(5, 1), 1, -1);
             d.AddText(QStringLiteral("er ") + Words(8, 2), 0, -1);
             d.AddText(Words(10, 3), 5, -1);
             d.AddText(QStringLiteral("x2"), 4, -1);
             d.AddText(QStringLiteral("hidden words"), 6, -1);
             d.AddText(QStringLiteral(" H2O ") + Words(10, 4), 11, -1);
             d.AddText(Words(14, 5), 10, -1);
             d.AddText(Words(20, 6), 7, -1);
             d.AddText(Words(12, 7), 0, -1);
         },
         true},
        {"letter spacing and condensed text",
         [](TRVDocument& d) {
             d.AddText(Words(30), 8, 0);
             d.AddText(Words(30, 1), 9, -1);
         },
         true},
        {"alignments and indents",
         [](TRVDocument& d) {
             d.AddText(Words(50), 0, 11);
             d.AddText(Words(50, 1), 0, 7);
             d.AddText(Words(50, 2), 0, 13);
             d.AddText(Words(50, 3), 0, 1);
         },
         true},
        {"justified",
         [](TRVDocument& d) {
             d.AddText(Words(50) + ", (a) b-c " + Words(30, 1), 0, 1);
             // The 150 letters offer no space to stretch when they are broken over lines, and
             // paragraph style 14 justifies the last line as well.
             d.AddText(QStringLiteral("x").repeated(150) + " " + Words(20, 1), 0, 14);
             d.AddText(Words(40, 2), 1, -1);
             d.AddText(QStringLiteral("a  ") + Words(30, 3).replace(" ", "  ") + "  ", 0, 1);
         },
         true},
        {"underlined, struck out, back colour, links, to the ends of wrapped lines",
         [](TRVDocument& d) {
             d.AddText(Words(20), 2, 0);
             d.AddText(QStringLiteral("   ") + Words(20, 1) + "     ", 3, -1);
             d.AddText(Words(20, 2) + "      ", 12, -1);
             d.AddText(Words(30, 3), 2, 1);
             d.AddText(Words(30, 4), 3, 12);
         },
         true},
        {"no wrap", [](TRVDocument& d) { d.AddText(Words(40), 0, 12); }, true},
        {"floats",
         [](TRVDocument& d) {
             d.AddText(QStringLiteral("Float: "), 0, 0);
             // At the narrowest width, 55.7 pixels, this float of 120 is wider than the whole
             // layout.
             AddPicture(d, Png(10, 10, Qt::blue), -1, 120, 150).VAlign = rvvaLeft;
             d.AddText(Words(60), 0, -1);
             d.AddText(Words(40, 1), 0, 11);
         },
         true},
        {"objects inline and tabs stay on Qt's layout",
         [](TRVDocument& d) {
             d.AddText(Words(10), 0, 2);
             AddTab(d);
             d.AddText(Words(10, 1), 2, -1);
             AddPicture(d, Png(10, 10, Qt::red), -1, 30, 20);
             d.AddText(Words(10, 2), 3, -1);
             // A second paragraph with neither tab nor object. It may take either path, which is
             // why only the first block is checked when simple is false.
             d.AddText(Words(40, 3), 0, 0);
         },
         false},
        {"no-break spaces",
         [](TRVDocument& d) {
             // Here a no-break space also follows an ordinary one, so a line may begin with it.
             d.AddText(QString::fromUtf8("page\u00a012, A\u00a0V \u00a0lead ").repeated(12), 0, 0);
             d.AddText(
                 QString::fromUtf8("Fig.\u00a01 \u00ab\u00a0quoted\u00a0\u00bb ").repeated(12) +
                     "x\u00a0\u00a0\u00a0y",
                 0, 1);
         },
         true},
        {"soft hyphens stay on Qt's layout",
         [](TRVDocument& d) { d.AddText(QString::fromUtf8("hy\u00adphen ").repeated(30), 0, 0); },
         false},
        {"a word too long to shape alone stays on Qt's layout",
         [](TRVDocument& d) {
             d.AddText(QStringLiteral("start ") + QStringLiteral("y").repeated(600) + " end", 0, 0);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Doc d;
        AddStyles(*d.style);
        c.build(*d);
        // Widths in layout units: 7200, 3015.6 and 668.4, from long lines down to a few
        // characters. The fractions keep the line width off whole units.
        for (const double width : {600.0 * 12, 251.3 * 12, 55.7 * 12}) {
            SCOPED_TRACE(width);
            const Laid simple = LayOut(d, width, true), qt = LayOut(d, width, false);
            // With no blocks at all, the counts below would be zero and pass without having tested
            // anything.
            ASSERT_FALSE(qt.simple.empty());
            if (c.simple)
                EXPECT_EQ(std::count(simple.simple.begin(), simple.simple.end(), false), 0);
            else
                EXPECT_FALSE(simple.simple.front());
            // Proves that the switch took effect; otherwise the simple path would be compared with
            // itself.
            EXPECT_EQ(std::count(qt.simple.begin(), qt.simple.end(), true), 0);
            ExpectAlike(simple, qt);
        }
    }
}

// Paragraphs put together from pieces that tell breaking apart (runs of spaces, hyphens,
// no-break spaces, kerning pairs, long words, other scripts, fonts changing inside words) at
// widths down to a few characters: the same lines, glyphs, carets and points both ways.
TEST(SimpleTextTest, MixedParagraphsAtManyWidthsLayOutAsQtsLayout) {
    const QString pieces[] = {
        QStringLiteral("alpha"),
        QStringLiteral(" "),
        QStringLiteral("   "),
        QStringLiteral("-"),
        QStringLiteral("AV"),
        QStringLiteral(" To"),
        QStringLiteral("x-1"),
        QStringLiteral("a/b"),
        QStringLiteral("(c)"),
        QStringLiteral("..."),
        QStringLiteral("mmmmmmmmmmmmmmmmmmmmmmmm"),
        QString::fromUtf8("\u00a0"),
        QString::fromUtf8("\u03b2\u03ae\u03c4\u03b1"),
        QString::fromUtf8("\u0434\u0430"),
        QString::fromUtf8("\u2014"),
        QStringLiteral("f"),
        QStringLiteral("W."),
        QStringLiteral("12,5%"),
        QStringLiteral("\"q\""),
        QStringLiteral("it's"),
        QStringLiteral("?!"),
        QString::fromUtf8("\u00ab\u2026\u00bb"),
    };
    // Style 0 is listed three times, so it is drawn three times in seven and neighbouring spans
    // often share a font.
    const int textStyles[] = {0, 0, 0, 1, 5, 7, 8};
    const int paraStyles[] = {0, 1, 7, 11, 13, 14};
    // With a fixed seed, mt19937 gives the same numbers on every platform, and % is used in place
    // of the library's distributions, whose results may vary. A failing round can thus be repeated
    // by its number, but adding a draw, a piece or a style changes the rounds.
    std::mt19937 random(24);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        Doc d;
        AddStyles(*d.style);
        const int para = paraStyles[random() % std::size(paraStyles)];
        for (int span = 0, spans = 1 + int(random() % 4); span < spans; ++span) {
            QString text;
            for (int k = 0, n = 1 + int(random() % 30); k < n; ++k)
                text += pieces[random() % std::size(pieces)];
            // Only the first span names a paragraph style; the others continue it, so each round
            // lays out one paragraph of one to four spans.
            d->AddText(text, textStyles[random() % std::size(textStyles)], span ? -1 : para);
        }
        // From 2 to 501.9 pixels in steps of a tenth: a draw of 1234 gives 125.4 pixels, or 1504.8
        // units.
        const double width = (2 + double(random() % 5000) / 10) * 12;
        SCOPED_TRACE(d->GetItem(0)->ItemText.toStdString());
        // The path taken is not checked here, since random pieces can join into a word too long
        // for the simple one. The results must agree either way.
        const Laid simple = LayOut(d, width, true), qt = LayOut(d, width, false);
        ExpectAlike(simple, qt);
    }
}

}  // namespace
}  // namespace fxn::viewtest
