// Cell and table backgrounds at an opacity: blended alike on the screen and in the PDF.
#include <gtest/gtest.h>

#include "ViewFixtures.h"

namespace fxn::viewtest {
namespace {

TEST(OpacityTest, AHalfOpaqueCellBlendsWithThePageInThePdfAsOnTheScreen) {
    Doc d;
    d.Page();
    auto table = std::make_unique<TRVTableItemInfo>(d.doc.get(), 1, 2);
    table->Cell(0, 0)->Color = 0x0000FF;  // red, opaque
    table->Cell(0, 1)->Color = 0x0000FF;
    table->Cell(0, 1)->Opacity = 50000;  // red at half
    for (int c = 0; c < 2; ++c) {
        table->Cell(0, c)->GetItem(0)->ItemText = QStringLiteral(" ");
        for (int k = 0; k < 4; ++k) table->Cell(0, c)->AddText(QStringLiteral(" "), 0, 0);
    }
    d->AddItem(std::move(table), 0);
    TRVPrintDocument pages(*d.doc, 96);
    pages.Paginate();
    // The record carries the half alpha in the brush.
    bool half = false;
    for (const pagerecord::Record& r : pages.PageRecord(1).records)
        if (const auto* b = std::get_if<pagerecord::SetBrush>(&r))
            half =
                half || (!b->null && (b->color >> 24) == 128 && (b->color & 0xFFFFFF) == 0xFF0000);
    EXPECT_TRUE(half);
    const QImage screen = pages.PageImage(1);
    // A point inside each cell: the first reddish pixels of a row through the table.
    QPoint opaque(-1, -1), blended(-1, -1);
    for (int y = 0; y < screen.height() && blended.x() < 0; ++y)
        for (int x = 0; x < screen.width(); ++x) {
            const QColor c = screen.pixelColor(x, y);
            if (c.red() > 240 && c.green() < 20 && opaque.x() < 0) opaque = QPoint(x + 4, y + 4);
            if (c.red() > 240 && c.green() > 100 && c.green() < 150 && opaque.x() >= 0) {
                blended = QPoint(x + 4, y + 4);
                break;
            }
        }
    ASSERT_GE(opaque.x(), 0);
    ASSERT_GE(blended.x(), 0) << "the half-opaque cell shows pink on the screen";
    if (!HaveTool("pdftoppm")) GTEST_SKIP() << "poppler-utils missing";
    QTemporaryDir tmp;
    const QString pdf = tmp.path() + "/opacity.pdf";
    ASSERT_TRUE(WritePdf(pages, pdf));
    ASSERT_EQ(
        RunTool("pdftoppm", {"-r", "96", "-png", "-singlefile", pdf, tmp.path() + "/p"}).exitCode,
        0);
    const QImage printed(tmp.path() + "/p.png");
    ASSERT_FALSE(printed.isNull());
    for (const QPoint& at : {opaque, blended}) {
        const QColor a = screen.pixelColor(at), b = printed.pixelColor(at);
        EXPECT_NEAR(a.red(), b.red(), 12);
        EXPECT_NEAR(a.green(), b.green(), 12) << at.x() << "," << at.y();
        EXPECT_NEAR(a.blue(), b.blue(), 12);
    }
}

}  // namespace
}  // namespace fxn::viewtest
