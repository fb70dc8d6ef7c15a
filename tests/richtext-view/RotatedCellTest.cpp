// Table cells whose text runs at 90 or 270 degrees.
#include <gtest/gtest.h>

#include "ViewFixtures.h"

namespace fxn::viewtest {
namespace {

const QString kText = QStringLiteral("turned text");

// A one-row table: the first cell's text turned, the second cell plain.
void AddTurnedTable(Doc& d, int rotation) {
    auto table = std::make_unique<TRVTableItemInfo>(d.doc.get(), 1, 2);
    table->Cell(0, 0)->GetItem(0)->ItemText = kText;
    table->Cell(0, 0)->Rotation = rotation;
    table->Cell(0, 1)->GetItem(0)->ItemText = QStringLiteral("plain");
    d->AddItem(std::move(table), 0);
}

TEST(RotatedCellTest, TextRunsAlongTheCellAndTheRowIsAsTallAsTheText) {
    for (int rotation : {1, 3}) {
        SCOPED_TRACE(rotation);
        Doc d;
        d.Page();
        AddTurnedTable(d, rotation);
        TRVPrintDocument pages(*d.doc, 96);
        pages.Paginate();
        const TRVDocLayout& layout = *pages.Helper().Layout();
        const QFont font = TRVFonts::Instance().Font("Liberation Serif", false, false, 22 * 8);
        EXPECT_GT(layout.Height(), QFontMetricsF(font).horizontalAdvance(kText));
        // The glyphs of the turned text lie on one vertical line on the page, downwards at
        // 90 degrees, upwards at 270.
        std::vector<QTransform> stack{QTransform()};
        std::vector<QPointF> onPage;
        for (const pagerecord::Record& r : pages.PageRecord(1).records) {
            if (std::holds_alternative<pagerecord::SaveState>(r)) stack.push_back(stack.back());
            if (std::holds_alternative<pagerecord::RestoreState>(r) && stack.size() > 1)
                stack.pop_back();
            if (const auto* t = std::get_if<pagerecord::SetTransform>(&r))
                stack.back() = t->transform;
            if (const auto* g = std::get_if<pagerecord::GlyphRun>(&r))
                if (!g->clusters.empty() && g->clusters.front() == QStringLiteral("t"))
                    for (const QPointF& p : g->positions) onPage.push_back(stack.back().map(p));
        }
        ASSERT_EQ(onPage.size(), size_t(kText.size()));
        for (size_t k = 1; k < onPage.size(); ++k) {
            EXPECT_NEAR(onPage[k].x(), onPage[0].x(), 0.01);
            if (rotation == 1)
                EXPECT_GT(onPage[k].y(), onPage[k - 1].y());
            else
                EXPECT_LT(onPage[k].y(), onPage[k - 1].y());
        }
        // Carets in the turned cell go to the point and back.
        TRVTableCellData* cell = static_cast<TRVTableItemInfo*>(d->GetItem(0))->Cell(0, 0);
        for (int offset : {1, 4, 8}) {
            const TRVPosition at{cell, 0, offset};
            const QRectF caret = layout.CaretRect(at);
            EXPECT_EQ(layout.PointToPosition(caret.center()), at) << offset;
        }
    }
}

}  // namespace
}  // namespace fxn::viewtest
