// The last-line rule of justified paragraphs and the alignment of list markers.
#include <gtest/gtest.h>

#include <QFontMetricsF>

#include "EveryKind.h"

namespace fxn::viewtest {
namespace {

// The left and right ends of a paragraph's last line (layout units), from its carets.
std::pair<double, double> LastLineEnds(Doc& d, double width) {
    // Assumes the paragraph is a single text item at index 0 and lays out to at least one line,
    // since the last line is taken from starts.back() and the end offset from that one item's
    // length.
    TRVDocLayout layout(*d.doc, *d.style);
    layout.Format(width);
    const std::vector<int> starts = layout.LineStarts(0);
    const int end = int(d->GetItem(0)->ItemText.size());
    const double a = layout.CaretRect(TRVPosition{d.doc.get(), 0, starts.back()}).x();
    const double b = layout.CaretRect(TRVPosition{d.doc.get(), 0, end}).x();
    // In a right-to-left paragraph the start caret lies to the right of the end caret, so the two
    // are sorted before callers read them as left and right.
    return {std::min(a, b), std::max(a, b)};
}

// The document's first paragraph style, aligned, in a direction.
TParaInfo& Align(Doc& d, TRVAlignment align, bool rtl) {
    // Changes style 0 in place, so it has to run before the layout is formatted. The returned
    // reference lets a caller set more of the same style, as the last-line test does.
    TParaInfo& ps = d.style->ParaStyles[0];
    ps.Alignment = align;
    ps.BiDiMode = rtl ? rvbdRightToLeft : rvbdUnspecified;
    return ps;
}

TEST(AlignmentTest, TheLinesOfAJustifiedParagraphFillTheirWidth) {
    struct Case {
        const char* name;
        TRVAlignment align;
        bool rtl, full;
    };
    const Case cases[] = {
        {"justified", rvaJustify, false, true},
        {"distributed", rvaDistribute, false, true},
        {"right-to-left justified", rvaJustify, true, true},
        {"left: ragged", rvaLeft, false, false},
    };
    const double width = 4 * kRVLayoutDpi;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Doc d;
        Align(d, c.align, c.rtl);
        d->AddText(
            c.rtl ? QString::fromUtf8("\u05D0\u05D1\u05D2 \u05D3\u05D4 ").repeated(30) : Words(60),
            0, 0);
        TRVDocLayout layout(*d.doc, *d.style);
        layout.Format(width);
        const std::vector<int> starts = layout.LineStarts(0);
        // With three lines or more, at least two are checked below, because the last one is left
        // out.
        ASSERT_GE(starts.size(), 3u);
        // Each line but the last, from its start to before the space it wraps at (which a
        // right-to-left line keeps at its left end, inside the width).
        const double space =
            QFontMetricsF(TRVFonts::Instance().Font("Liberation Serif", false, false, 22 * 8))
                .horizontalAdvance(QLatin1Char(' '));
        for (size_t l = 0; l + 1 < starts.size(); ++l) {
            const double a = layout.CaretRect({d.doc.get(), 0, starts[l]}).x();
            // One offset before the next line's start is the caret in front of the space at the
            // wrap. If the next line starts at 40, the space is character 39 and the caret is
            // taken at 39.
            const double b = layout.CaretRect({d.doc.get(), 0, starts[l + 1] - 1}).x();
            // The distance is absolute because b is left of a in right-to-left text. Full lines
            // must match within 1 unit, while ragged ones must fall short by more than 10, so
            // neither kind can pass as the other.
            if (c.full)
                EXPECT_NEAR(std::abs(b - a), width - (c.rtl ? space : 0), 1) << "line " << l;
            else
                EXPECT_LT(std::abs(b - a), width - 10) << "line " << l;
        }
    }
}

TEST(AlignmentTest, TheLastLineOfAJustifiedParagraphFollowsTheLastLineRule) {
    // These are physical sides, whatever the text direction: the default rule expects Left in
    // left-to-right text but Right in right-to-left text.
    enum Where { Left, Right, Centre, Full };
    struct Case {
        const char* name;
        TRVAlignment align;
        TRVLastLineAlignment last;
        bool rtl;
        Where where;
    };
    const Case cases[] = {
        {"justified, default: at the start", rvaJustify, rvllaDefault, false, Left},
        {"justified, last line right", rvaJustify, rvllaRight, false, Right},
        {"justified, last line centred", rvaJustify, rvllaCenter, false, Centre},
        {"justified, last line left", rvaJustify, rvllaLeft, false, Left},
        {"justified, last line justified", rvaJustify, rvllaJustify, false, Full},
        {"distributed, last line justified", rvaDistribute, rvllaJustify, false, Full},
        {"right-to-left, last line justified", rvaJustify, rvllaJustify, true, Full},
        {"distributed, default: at the start", rvaDistribute, rvllaDefault, false, Left},
        {"centred: the rule does not apply", rvaCenter, rvllaJustify, false, Centre},
        {"right-to-left, default: at the start (right)", rvaJustify, rvllaDefault, true, Right},
        {"right-to-left, last line left", rvaJustify, rvllaLeft, true, Left},
        {"not justified: the rule does not apply", rvaLeft, rvllaRight, false, Left},
    };
    const double width = 4 * kRVLayoutDpi;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Doc d;
        Align(d, c.align, c.rtl).LastLineAlignment = c.last;
        // The repeated Hebrew ends in a space, so one more letter is added to make the last line
        // end in a letter and not in that space.
        d->AddText(
            c.rtl ? QString::fromUtf8("\u05D0\u05D1\u05D2 \u05D3\u05D4 ").repeated(20) + "\u05D5"
                  : Words(45),
            0, 0);
        const auto [left, right] = LastLineEnds(d, width);
        // A last line that nearly filled the width would touch both edges and pass as Left, Right
        // and Centre alike. Full is exempt because there the line has to be stretched.
        if (c.where != Full) ASSERT_LT(right - left, width * 0.9) << "a short last line";
        switch (c.where) {
            case Left:
                EXPECT_NEAR(left, 0, 2);
                break;
            case Right:
                EXPECT_NEAR(right, width, 2);
                break;
            case Centre:
                // Centred means equal gaps on both sides: a line from 500 to width - 500 gives 500
                // on each.
                EXPECT_NEAR(left, width - right, 2);
                break;
            case Full:
                EXPECT_NEAR(left, 0, 2);
                EXPECT_NEAR(right, width, 2);
                break;
        }
    }
}

TEST(AlignmentTest, MarkersStartEndOrCentreAtTheMarkerIndent) {
    for (TRVMarkerAlignment align : {rvmaLeft, rvmaRight, rvmaCenter}) {
        SCOPED_TRACE(int(align));
        Doc d;
        d.Page();
        AddDecimalList(d, 96, 48, align);
        AddMarker(*d.doc, 0, 0);
        d->AddText(QStringLiteral("Item"), 0, -1);
        TRVPrintDocument pages(*d.doc, 96);
        pages.Paginate();
        // Stays negative if no glyph run begins with "1", so the assertion after the loop stops
        // the test before a missing marker is measured.
        double x = -1;
        for (const pagerecord::Record& r : pages.PageRecord(1).records)
            if (const auto* g = std::get_if<pagerecord::GlyphRun>(&r))
                if (!g->clusters.empty() && g->clusters.front() == QStringLiteral("1"))
                    x = g->positions.front().x();  // layout units from the text area
        ASSERT_GE(x, 0);
        const QFont font = TRVFonts::Instance().Font("Liberation Serif", false, false, 22 * 8);
        const double w = QFontMetricsF(font).horizontalAdvance(QStringLiteral("1."));
        // Turns the marker's left edge into the point that should sit on the indent. With the
        // indent at 480 and w at 30, a right-aligned marker starts at 450 and a centred one at
        // 465, and both give 480.
        const double at = align == rvmaLeft ? x : align == rvmaRight ? x + w : x + w / 2;
        EXPECT_NEAR(at, 48 * RVToLayout(*d.style, 1), 1);
    }
}

}  // namespace
}  // namespace fxn::viewtest
