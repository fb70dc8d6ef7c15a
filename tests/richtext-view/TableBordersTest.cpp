// Table borders in their styles (raised, lowered, one colour) and the rules between cells.
#include <gtest/gtest.h>

#include "ViewFixtures.h"

namespace fxn::viewtest {
namespace {

// The lines of the first page with the colour they are stroked in, in device pixels.
std::vector<std::pair<QLineF, uint32_t>> LinesOf(const TRVPrintDocument& pages) {
    std::vector<std::pair<QLineF, uint32_t>> out;
    std::vector<QTransform> stack{QTransform()};
    uint32_t pen = 0;
    for (const pagerecord::Record& r : pages.PageRecord(1).records) {
        if (std::holds_alternative<pagerecord::SaveState>(r)) stack.push_back(stack.back());
        if (std::holds_alternative<pagerecord::RestoreState>(r) && stack.size() > 1)
            stack.pop_back();
        if (const auto* t = std::get_if<pagerecord::SetTransform>(&r)) stack.back() = t->transform;
        if (const auto* s = std::get_if<pagerecord::SetPen>(&r)) pen = s->color & 0xFFFFFF;
        if (const auto* l = std::get_if<pagerecord::Line>(&r))
            out.emplace_back(stack.back().map(l->line), pen);
    }
    return out;
}

TEST(TableBordersTest, BorderStylesColourTheSidesAndRulesRunBetweenCells) {
    enum { Raised, Lowered, Colour, RaisedColour, LoweredColour };
    const uint32_t dark = 0x000080, light = 0x00C000;  // RGB as recorded
    struct Case {
        const char* name;
        int style;
        uint32_t topLeft, bottomRight;
    };
    const Case cases[] = {
        {"raised", Raised, light, dark},    {"raised in colours", RaisedColour, light, dark},
        {"lowered", Lowered, dark, light},  {"lowered in colours", LoweredColour, dark, light},
        {"one colour", Colour, dark, dark},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Doc d;
        d.Page();
        auto table = std::make_unique<TRVTableItemInfo>(d.doc.get(), 2, 3);
        table->BorderWidth = 3;
        table->BorderStyle = c.style;
        table->BorderColor = 0x800000;       // BGR of dark
        table->BorderLightColor = 0x00C000;  // BGR of light
        table->CellBorderWidth = 0;
        table->VRuleWidth = 1;
        table->VRuleColor = 0x0000FF;  // red
        table->HRuleWidth = 1;
        table->HRuleColor = 0xFF0000;  // blue
        d->AddItem(std::move(table), 0);
        TRVPrintDocument pages(*d.doc, 96);
        pages.Paginate();
        const auto lines = LinesOf(pages);
        // The frame: the topmost and leftmost lines light or dark by the style.
        double top = 1e9, left = 1e9, bottom = -1e9, right = -1e9;
        for (const auto& [l, colour] : lines) {
            if (colour != dark && colour != light) continue;
            top = std::min(top, std::min(l.y1(), l.y2()));
            left = std::min(left, std::min(l.x1(), l.x2()));
            bottom = std::max(bottom, std::max(l.y1(), l.y2()));
            right = std::max(right, std::max(l.x1(), l.x2()));
        }
        ASSERT_LT(top, bottom) << "the frame is drawn";
        ASSERT_LT(left, right);
        int vertical = 0, horizontal = 0;
        for (const auto& [l, colour] : lines) {
            const bool isH = std::abs(l.dy()) < 1e-6, isV = std::abs(l.dx()) < 1e-6;
            if (isH && std::abs(l.y1() - top) < 1e-6) EXPECT_EQ(colour, c.topLeft) << "top";
            if (isV && std::abs(l.x1() - left) < 1e-6) EXPECT_EQ(colour, c.topLeft) << "left";
            if (isH && std::abs(l.y1() - bottom) < 1e-6)
                EXPECT_EQ(colour, c.bottomRight) << "bottom";
            if (isV && std::abs(l.x1() - right) < 1e-6) EXPECT_EQ(colour, c.bottomRight) << "right";
            // Rules: inside the frame, between the columns and between the rows.
            if (colour == 0xFF0000) {
                EXPECT_TRUE(isV);
                EXPECT_GT(l.x1(), left + 1);
                EXPECT_LT(l.x1(), right - 1);
                ++vertical;
            }
            if (colour == 0x0000FF) {
                EXPECT_TRUE(isH);
                EXPECT_GT(l.y1(), top + 1);
                EXPECT_LT(l.y1(), bottom - 1);
                ++horizontal;
            }
        }
        EXPECT_EQ(vertical, 4);    // two gaps between three columns, in two rows
        EXPECT_EQ(horizontal, 3);  // one gap between two rows, under three columns
    }
}

}  // namespace
}  // namespace fxn::viewtest
