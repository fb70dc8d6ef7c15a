// Paragraph layout against QTextLayout alone, and page counts against stacked lines.
#include <gtest/gtest.h>

#include <functional>

#include <QGlyphRun>
#include <QTextLayout>
#include <QPainter>

#include "ViewFixtures.h"
#include "platform/pagerecord/PageRecorder.h"

namespace fxn::viewtest {
namespace {

// Checks the document layout against results worked out a second way. ReferenceStarts breaks one
// paragraph with a bare QTextLayout, given the style's font, indents, tabs and direction, and its
// line starts, glyphs and line heights are compared with the layout's lines, a page's record and
// the page count. Other tests read caret rectangles beside a floating picture, or change a
// document already laid out, lay it out again and expect what a layout made from scratch gives.
// Page sizes here are in inches, the reference's lengths in layout units.
constexpr double kA4[] = {8.2677165354, 11.692913386};
constexpr double kA5[] = {5.8267716535, 8.2677165354};

// paraStyle is used twice, as the paragraph argument of AddText and as an index into ParaStyles,
// so both sides of a comparison take the same style.
struct ParaCase {
    const char* name;
    int paraStyle;
    QString text;
};

// Each text strains another part of line breaking. The 400 letters offer no word boundary, so they
// can only be broken inside the word, and the tabbed text needs the style's tab stops to come out
// right.
std::vector<ParaCase> Paragraphs() {
    return {
        {"plain", 0, Words(80)},
        {"justified", 1, Words(80, 2)},
        {"indented", 2, Words(70, 4)},
        {"tabbed", 2, QStringLiteral("Name\tValue\tRight aligned ") + Words(40, 1)},
        {"right-to-left", 3,
         QString::fromUtf8("\u05D0\u05D1\u05D2 \u05D3\u05D4\u05D5 ").repeated(25)},
        {"over-long word", 0, QString(QStringLiteral("x")).repeated(400) + " " + Words(10)},
    };
}

// The glyphs of a paragraph as (id, x) pairs, sorted; those of a page record.
using Glyphs = std::vector<std::pair<quint32, double>>;
// Sorting makes the comparison independent of the order in which runs are drawn. The y is dropped
// because the reference puts all its lines at y 0, and x is the run's own position, with no
// transform of the record applied.
Glyphs RecordedGlyphs(const pagerecord::TPageRecord& record) {
    Glyphs out;
    for (const auto& r : record.records)
        if (const auto* g = std::get_if<pagerecord::GlyphRun>(&r))
            for (size_t k = 0; k < g->glyphs.size(); ++k)
                out.emplace_back(g->glyphs[k], g->positions[k].x());
    std::sort(out.begin(), out.end());
    return out;
}

// The lines of the paragraph laid out by QTextLayout alone, as the layout must lay it out:
// the style's font (of a size in half points) at 1152 dpi, its indents, tabs, alignment and
// direction; their heights and glyphs on request.
std::vector<int> ReferenceStarts(const TRVStyle& style, const ParaCase& c, double width,
                                 std::vector<double>* heights = nullptr, Glyphs* glyphs = nullptr,
                                 int size2 = 22) {
    const TParaInfo& ps = style.ParaStyles[size_t(c.paraStyle)];
    // 1152 / 96 is 12, so an indent of 20 pixels becomes 240 layout units.
    const double k = kRVLayoutDpi / 96;  // style lengths are 96-dpi pixels
    // Half points times 8 are pixels at 1152 dpi: 22 half points are 11 points, and 11 / 72 * 1152
    // = 176 = 22 * 8.
    QTextLayout tl(c.text, TRVFonts::Instance().Font("Liberation Serif", false, false, size2 * 8));
    // Glyph runs are read after endLayout, so the shaped text is kept only when they are asked
    // for.
    tl.setCacheEnabled(glyphs != nullptr);
    QTextOption opt;
    Qt::Alignment a = ps.Alignment == rvaJustify  ? Qt::AlignJustify
                      : ps.Alignment == rvaRight  ? Qt::AlignRight
                      : ps.Alignment == rvaCenter ? Qt::AlignHCenter
                                                  : Qt::AlignLeft;
    // Without AlignAbsolute Qt mirrors left and right in right-to-left text, and a paragraph
    // aligned left would land at the right edge.
    opt.setAlignment(a == Qt::AlignJustify ? a : a | Qt::AlignAbsolute);  // else not justified
    opt.setTextDirection(ps.BiDiMode == rvbdRightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Tab positions count from the text area's left edge; Qt counts from the line's start.
    QList<QTextOption::Tab> tabs;
    // With a left indent of 40, a tab at 200 goes to (200 - 40) * 12 = 1920. A tab left of the
    // indent is held at 0, and the first line's extra indent is not taken off.
    for (const TRVTabInfo& t : ps.Tabs)
        tabs.append(
            QTextOption::Tab(std::max(0.0, (t.Position - ps.LeftIndent) * k),
                             t.Align == rvtaRight ? QTextOption::RightTab : QTextOption::LeftTab));
    opt.setTabs(tabs);
    opt.setTabStopDistance(style.DefTabWidth * k);
    tl.setTextOption(opt);
    std::vector<int> starts;
    tl.beginLayout();
    // createLine returns an invalid line once the text is used up, which is the only way out of
    // this loop.
    for (bool first = true;; first = false) {
        QTextLine line = tl.createLine();
        if (!line.isValid()) break;
        // FirstIndent counts for the first line alone. The indent both shortens the line and moves
        // it, so the right edge stays where it is.
        const double indent = (ps.LeftIndent + (first ? ps.FirstIndent : 0)) * k;
        // Setting the width is what breaks the text, so the line's start, ascent and descent can
        // be read only after it.
        line.setLineWidth(width - indent - ps.RightIndent * k);
        line.setPosition(QPointF(indent, 0));
        starts.push_back(line.textStart());
        // Leading is left out of the height. The page count test stacks these values, so they have
        // to match the line height of the layout exactly.
        if (heights) heights->push_back(line.ascent() + line.descent());
    }
    tl.endLayout();
    if (glyphs) {
        // A run's glyph indexes and positions are parallel lists. Positions include the line's
        // indent, since setPosition was called on each line.
        for (const QGlyphRun& run : tl.glyphRuns())
            for (qsizetype g = 0; g < run.glyphIndexes().size(); ++g)
                glyphs->emplace_back(run.glyphIndexes()[g], run.positions()[g].x());
        std::sort(glyphs->begin(), glyphs->end());
    }
    return starts;
}

// The 2 stands for a margin of one inch on either side: A4 leaves 6.2677 inches, about 7220 layout
// units.
double TextWidthLU(const double page[2]) {
    return (page[0] - 2) * kRVLayoutDpi;
}
double TextHeightLU(const double page[2]) {
    return (page[1] - 2) * kRVLayoutDpi;
}

TEST(LayoutTest, ParagraphLinesAreThoseOfQTextLayoutAlone) {
    for (const double* page : {kA4, kA5}) {
        for (const ParaCase& c : Paragraphs()) {
            SCOPED_TRACE(c.name);
            Doc d;
            d->AddText(c.text, 0, c.paraStyle);
            TRVDocLayout layout(*d.doc, *d.style);
            layout.Format(TextWidthLU(page));
            const std::vector<int> expected = ReferenceStarts(*d.style, c, TextWidthLU(page));
            // A paragraph that fits on one line starts at 0 in both layouts and would say nothing
            // about breaking.
            EXPECT_GE(expected.size(), 2u);
            EXPECT_EQ(layout.LineStarts(0), expected);
        }
    }
}

TEST(LayoutTest, KeptGlyphsAreThoseOfQTextLayoutAlone) {
    // At 11 points, and at 48 where a glyph's advance is more than a kept step can hold.
    for (const int size2 : {22, 96})
        for (const double* page : {kA4, kA5}) {
            // The case is copied, not referenced, because its text may be cut short below.
            for (ParaCase c : Paragraphs()) {
                SCOPED_TRACE(c.name);
                SCOPED_TRACE(size2);
                // At 48 points the full texts could run past the first page, and the test reads
                // the glyphs of page 1 alone.
                if (size2 > 22) c.text.truncate(60);
                Doc d;
                d.Page(page[0], page[1]);
                d.style->TextStyles[0].SizeDouble = size2;
                d->AddText(c.text, 0, c.paraStyle);
                TRVPrintDocument pages(*d.doc);
                pages.Paginate();
                // The reference holds the glyphs of the whole paragraph, so the whole paragraph
                // has to be on the page that is read.
                ASSERT_EQ(pages.PageCount(), 1);
                Glyphs expected;
                ReferenceStarts(*d.style, c, TextWidthLU(page), nullptr, &expected, size2);
                const Glyphs kept = RecordedGlyphs(pages.PageRecord(1));
                ASSERT_EQ(kept.size(), expected.size());
                // The positions are compared exactly, without a tolerance: keeping the glyphs in a
                // record may not round them.
                EXPECT_EQ(kept, expected);
            }
        }
}

TEST(LayoutTest, PageCountIsThatOfTheStackedLines) {
    for (const double* page : {kA4, kA5}) {
        Doc d;
        d.Page(page[0], page[1]);
        const std::vector<ParaCase> cases = Paragraphs();
        // Expected: lines stacked greedily, a paragraph's space before and after with its
        // first and last line.
        double y = 0;
        int pages = 1;
        const double H = TextHeightLU(page);
        for (int k = 0; k < 60; ++k) {
            // The six cases come round in turn and each fourth paragraph takes style 10 instead of
            // its own: paragraph 3 is the tabbed text, paragraph 7 the justified one. The document
            // and the reference must both see the changed style.
            ParaCase c = cases[size_t(k) % cases.size()];
            if (k % 4 == 3) c.paraStyle = 10;  // spaced paragraphs
            d->AddText(c.text, 0, c.paraStyle);
            std::vector<double> heights;
            ReferenceStarts(*d.style, c, TextWidthLU(page), &heights);
            const TParaInfo& ps = d.style->ParaStyles[size_t(c.paraStyle)];
            for (size_t l = 0; l < heights.size(); ++l) {
                double h = heights[l];
                // 12 turns the style's 96-dpi pixels into layout units. A paragraph of one line
                // gets both spaces on that line, as both conditions hold.
                if (l == 0) h += ps.SpaceBefore * 12;
                if (l + 1 == heights.size()) h += ps.SpaceAfter * 12;
                // The small tolerance keeps rounding in the sum from pushing a line that just fits
                // to a new page. With y at 0 the line stays even if it is too high, or an empty
                // page would be counted.
                if (y + h > H + 1e-6 && y > 0) {
                    ++pages;
                    y = 0;
                }
                y += h;
            }
        }
        TRVPrintDocument doc(*d.doc);
        doc.Paginate();
        EXPECT_EQ(doc.PageCount(), pages) << "page width " << page[0];
        // Makes sure that the texts cross several page ends, since the count of a single page
        // would prove little.
        EXPECT_GT(pages, 5);
    }
}

}  // namespace
}  // namespace fxn::viewtest

namespace fxn::viewtest {
namespace {

TEST(LayoutTest, FloatingPicturesNarrowTheLinesBesideThemAndClearedParagraphsStartBelow) {
    struct Case {
        const char* name;
        TRVVAlign side;
        bool clear;
    };
    const Case cases[] = {
        {"left float", rvvaLeft, false},
        {"right float", rvvaRight, false},
        {"left float cleared", rvvaLeft, true},
        {"right float cleared", rvvaRight, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Doc d;
        TRVDocument& doc = *d.doc;
        doc.AddText("Float: ", 0, 0);
        // The picture continues the paragraph of item 0, so items 0 and 1 share block 0, and the
        // words after it are item 2 and block 1.
        AddPicture(doc, Png(10, 10, Qt::blue), -1, 120, 200).VAlign = c.side;
        doc.AddText(Words(60), 0, 0);
        auto& after = doc.AddText(Words(5, 3), 0, 0);
        if (c.clear) {
            // Only the side the picture floats on is cleared, so each flag is tested on its own.
            after.SetClearLeft(c.side == rvvaLeft);
            after.SetClearRight(c.side == rvvaRight);
        }
        TRVReportHelper helper(doc);
        helper.Init(96, 500);
        // The first line beside the float: pushed right by a left float, shortened by a right one.
        const QRectF beside = helper.CaretRect({&doc, 2, 0});
        if (c.side == rvvaLeft)
            EXPECT_GE(beside.left(), 120);
        else
            EXPECT_LT(beside.left(), 1);
        // Lines beside a right float end before it.
        const std::vector<int> starts = helper.Layout()->LineStarts(1);
        ASSERT_GE(starts.size(), 3u);
        // The character before the second line's start is the last one of the first line. Item 2
        // is alone in its block, so an offset in the block is also one in the item.
        const QRectF lineEnd = helper.CaretRect({&doc, 2, starts[1] - 1});
        if (c.side == rvvaRight) EXPECT_LE(lineEnd.left(), 500 - 120);
        // Below the float the lines are whole again.
        const QRectF low = helper.CaretRect({&doc, 2, starts.back()});
        // The picture is 200 high. If the last line is not clearly below it, that line may still
        // be narrowed, and the check does not apply.
        if (low.top() > 210) EXPECT_LT(low.left(), 1);
        // The next paragraph starts below the float only when it clears it.
        const QRectF next = helper.CaretRect({&doc, 3, 0});
        if (c.clear)
            EXPECT_GE(next.top(), 200 - 1e-6);
        else
            EXPECT_LT(next.top(), 200);
        // The float itself takes no room in its own line.
        EXPECT_LT(helper.CaretRect({&doc, 0, 0}).top(), 1);
    }
}

// A document laid out a second time keeps the paragraphs that did not change: what changed in
// between (text, an item's style, a style's values, a tab's leader, the width) must show in the
// second layout's lines and drawing exactly as in a layout made from scratch.
TEST(LayoutAgain, ChangesShowAsInAFreshLayout) {
    // A case without a width is laid out again at the 600 of the first pass, so only its change
    // can make a difference.
    struct Case {
        const char* name;
        std::function<void(Doc&)> change;
        double width = 600;
    };
    const std::vector<Case> cases = {
        {"nothing", [](Doc&) {}},
        {"longer text", [](Doc& d) { d->GetItem(2)->ItemText += " " + Words(30, 9); }},
        {"text style", [](Doc& d) { d->GetItem(2)->StyleNo = 5; }},
        {"colour of the style", [](Doc& d) { d.style->TextStyles[1].Color = clRed; }},
        {"style's indent", [](Doc& d) { d.style->ParaStyles[2].LeftIndent = 120; }},
        {"style's alignment", [](Doc& d) { d.style->ParaStyles[0].Alignment = rvaCenter; }},
        {"leader", [](Doc& d) { d.style->ParaStyles[9].Tabs[0].Leader = QStringLiteral("-"); }},
        {"width", [](Doc&) {}, 450},
    };
    // The changes rely on these positions: item 2 is the third paragraph, text style 1 and
    // paragraph style 2 belong to item 1, and style 9 holds the tab before "12".
    const auto build = [](Doc& d) {
        d.Page();
        d->AddText(Words(60), 0, 0);
        d->AddText(Words(40, 1), 1, 2);
        d->AddText(Words(50, 2), 0, 0);
        d->AddText(QStringLiteral("Chapter"), 0, 9);
        AddTab(*d);
        d->AddText(QStringLiteral("12"), 0, -1);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both documents get the same content and the same change, but only the first is laid out
        // before the change and so has something to keep.
        Doc again, fresh;
        build(again);
        build(fresh);
        TRVReportHelper first(*again);
        first.Init(96, 600);
        first.FormatPages(900);
        c.change(again);
        c.change(fresh);
        // The same helper is initialised again, because a new one would have no paragraphs left
        // from the first pass.
        first.Init(96, c.width);
        first.FormatPages(900);
        TRVReportHelper scratch(*fresh);
        scratch.Init(96, c.width);
        scratch.FormatPages(900);
        // The loop below indexes both layouts by block, so a different count has to end the test
        // here.
        ASSERT_EQ(first.Layout()->BlockCount(), scratch.Layout()->BlockCount());
        for (int b = 0; b < scratch.Layout()->BlockCount(); ++b)
            EXPECT_EQ(first.Layout()->LineStarts(b), scratch.Layout()->LineStarts(b)) << b;
        EXPECT_DOUBLE_EQ(first.DocumentHeight(), scratch.DocumentHeight());
        const auto record = [](TRVReportHelper& h) {
            pagerecord::TPageRecorder recorder(QSizeF(800, 1000), 96);
            {
                QPainter p(&recorder);
                h.DrawPageAt(p, 0, 0, 1);
            }
            return recorder.Take().Save();
        };
        EXPECT_EQ(record(first), record(scratch));
    }
}

// A document that changed only from an item on, laid out again from there, gives the layout a
// fresh one gives: lines, units, heights and drawing (a log growing line by line).
TEST(LayoutAgain, TheTailLaidOutAloneEqualsAFreshLayout) {
    // The index answered by change goes to FormatFrom, so everything before it must be as it was.
    // Widths are in layout units.
    struct Case {
        const char* name;
        // changes the document, answers the first item changed
        std::function<int(Doc&)> change;
        double width = 6000;
    };
    const auto addTable = [](Doc& d) {
        auto table = std::make_unique<TRVTableItemInfo>(d.doc.get(), 1, 2);
        table->Cell(0, 0)->AddText(Words(12, 4), 0, 0);
        table->Cell(0, 1)->AddText(QStringLiteral("Open"), 3, 0);
        d->AddItem(std::move(table), 0);
    };
    const std::vector<Case> cases = {
        {"lines appended",
         [](Doc& d) {
             // The count is taken before the new lines are added, which makes it the index of the
             // first of them.
             const int from = d->ItemCount();
             for (int i = 0; i < 5; ++i) d->AddText(Words(20, i), 0, 0);
             return from;
         }},
        {"last line replaced",
         [](Doc& d) {
             const int from = d->ItemCount() - 1;
             d->DeleteItems(from, 1);
             d->AddText(Words(3, 7), 1, 0);
             return from;
         }},
        {"last two lines replaced by one",
         [](Doc& d) {
             // The eight items become seven: the layout has to drop blocks of the first pass that
             // have no successor.
             const int from = d->ItemCount() - 2;
             d->DeleteItems(from, 2);
             d->AddText(QStringLiteral("Done"), 0, 7);
             return from;
         }},
        {"text continuing the last paragraph",
         [](Doc& d) {
             // Style -1 continues the paragraph begun by item 7, so the index answered is 8
             // although the paragraph's lines start one item earlier.
             const int from = d->ItemCount();
             d->AddText(Words(25, 3), 2, -1);
             return from;
         }},
        {"a table appended",
         [&](Doc& d) {
             const int from = d->ItemCount();
             addTable(d);
             d->AddText(QStringLiteral("after"), 0, 0);
             return from;
         }},
        {"nothing", [](Doc& d) { return d->ItemCount(); }},
        {"everything",
         [](Doc& d) {
             d->GetItem(0)->ItemText = Words(5, 8);
             return 0;
         }},
        {"another width", [](Doc& d) { return d->ItemCount(); }, 4500},
    };
    const auto build = [](Doc& d) {
        d->AddText(Words(60), 0, 0);
        d->AddText(QStringLiteral("Heading"), 5, 10);
        for (int i = 0; i < 6; ++i) d->AddText(Words(8 + i, i), i % 2, 0);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Doc tail, fresh;
        build(tail);
        build(fresh);
        TRVDocLayout again(*tail.doc, *tail.style);
        again.Format(6000);
        const int from = c.change(tail);
        c.change(fresh);
        // At another width the index equals the item count, yet the lines before it have to be
        // broken anew too.
        again.FormatFrom(from, c.width);
        TRVDocLayout scratch(*fresh.doc, *fresh.style);
        scratch.Format(c.width);
        ASSERT_EQ(again.BlockCount(), scratch.BlockCount());
        for (int b = 0; b < scratch.BlockCount(); ++b)
            EXPECT_EQ(again.LineStarts(b), scratch.LineStarts(b)) << b;
        ASSERT_EQ(again.Units().size(), scratch.Units().size());
        for (size_t u = 0; u < scratch.Units().size(); ++u) {
            EXPECT_DOUBLE_EQ(again.Units()[u].Top, scratch.Units()[u].Top) << u;
            EXPECT_EQ(again.Units()[u].Block, scratch.Units()[u].Block) << u;
        }
        EXPECT_DOUBLE_EQ(again.Height(), scratch.Height());
        EXPECT_DOUBLE_EQ(again.NaturalWidth(), scratch.NaturalWidth());
        // At a tenth of the size the 6000 units of width take 600 of the 700 pixels. Comparing
        // pixels also catches colours and cell borders, which the line starts do not show.
        const auto draw = [](const TRVDocLayout& l) {
            QImage image(700, 1400, QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter p(&image);
            p.scale(0.1, 0.1);
            l.Draw(p, QPointF(0, 0), 0, 0, {});
            p.end();
            return image;
        };
        EXPECT_TRUE(draw(again) == draw(scratch));
    }
}

}  // namespace
}  // namespace fxn::viewtest
