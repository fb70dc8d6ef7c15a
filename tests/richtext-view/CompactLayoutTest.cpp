// A compact layout (paragraphs dropped once paginated, laid out again to draw) makes the same
// pages as a whole one: the same page breaks, records, item pages and hit tests.
#include <gtest/gtest.h>

#include "EveryKind.h"
#include "ViewFixtures.h"

namespace fxn::viewtest {
namespace {

// Several pages of what pagination and drawing treat apart: headings kept with the next
// paragraph, justified text with links, leader tabs, list-like indents, a table with a heading
// row across a page break, footnotes, page numbers and counts, a floating picture.
void Fill(TRVDocument& d) {
    for (int section = 0; section < 6; ++section) {
        d.AddText(QStringLiteral("Section %1").arg(section), 5, 4);
        for (int p = 0; p < 3; ++p) {
            d.AddText(Words(70, section * 3 + p), 0, 1);
            d.AddText(QStringLiteral(" a link "), 3, -1);
            d.AddText(Words(25, p), p == 1 ? 2 : 0, -1);
            if (p == 2) {
                auto note = std::make_unique<TRVFootnoteItemInfo>(&d);
                note->TextStyleNo = 4;
                note->Document->AddText(Words(12, section), 0, 0);
                d.AddItem(std::move(note), -1);
            }
        }
        d.AddText(QStringLiteral("Entry %1").arg(section), 0, 9);
        AddTab(d);
        d.AddText(QStringLiteral("%1").arg(section * 7), 0, -1);
        d.AddText(Words(30, section), 0, 2);
        AddTab(d);
        d.AddText(QStringLiteral("tabbed"), 1, -1);
        d.AddText(QStringLiteral("Page "), 0, 7);
        d.AddItem(std::make_unique<TRVPageNumberItemInfo>(&d), -1);
        d.AddText(QStringLiteral(" of "), 0, -1);
        d.AddItem(std::make_unique<TRVPageCountItemInfo>(&d), -1);
        if (section == 2) {
            auto table = std::make_unique<TRVTableItemInfo>(&d, 14, 2);
            table->HeadingRowCount = 1;
            for (int r = 0; r < 14; ++r)
                for (int c = 0; c < 2; ++c)
                    table->Cell(r, c)->GetItem(0)->ItemText =
                        r == 0 ? QStringLiteral("Head%1").arg(c) : Words(9, r * 2 + c);
            d.AddItem(std::move(table), 0);
        }
        if (section == 4) {
            d.AddText(Words(10, 1), 0, 0);
            AddPicture(d, Png(80, 60, Qt::red), -1).VAlign = rvvaLeft;
            d.AddText(Words(90, 2), 0, -1);
        }
    }
}

void FillSections(Doc& d) {
    d.Page();
    Fill(*d);
}

struct Paginated {
    Doc d;
    std::unique_ptr<TRVPrintDocument> pages;
    Paginated(bool compact, void (*fill)(Doc&)) {
        fill(d);
        pages = std::make_unique<TRVPrintDocument>(*d.doc);
        pages->Helper().SetCompact(compact);
        pages->Paginate();
    }
};

// The sections above, and a document of every kind (list markers among them).
void ExpectSamePages(void (*fill)(Doc&), int minPages) {
    const Paginated whole(false, fill), compact(true, fill);
    ASSERT_GE(whole.pages->PageCount(), minPages);
    ASSERT_EQ(compact.pages->PageCount(), whole.pages->PageCount());
    for (int n = 1; n <= whole.pages->PageCount(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(compact.pages->PageRecord(n, true).Save(),
                  whole.pages->PageRecord(n, true).Save());
    }
    TRVReportHelper& w = whole.pages->Helper();
    TRVReportHelper& c = compact.pages->Helper();
    for (int k = 0; k < whole.d.doc->ItemCount(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(c.GetPageNo(compact.d.doc.get(), k), w.GetPageNo(whole.d.doc.get(), k));
        EXPECT_EQ(c.ItemRect(compact.d.doc.get(), k), w.ItemRect(whole.d.doc.get(), k));
        EXPECT_EQ(c.CaretRect({compact.d.doc.get(), k, 1}), w.CaretRect({whole.d.doc.get(), k, 1}));
    }
    EXPECT_DOUBLE_EQ(c.DocumentHeight(), w.DocumentHeight());
    for (double y = 0; y < w.DocumentHeight(); y += 97) {
        const TRVPosition pw = w.PointToPosition({120, y}), pc = c.PointToPosition({120, y});
        EXPECT_EQ(pc.ItemNo, pw.ItemNo) << y;
        EXPECT_EQ(pc.Offset, pw.Offset) << y;
    }
}

TEST(CompactLayoutTest, MakesThePagesOfAWholeLayout) {
    const struct {
        const char* name;
        void (*fill)(Doc&);
        int minPages;
    } cases[] = {{"sections", FillSections, 4}, {"every kind", BuildEveryKind, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectSamePages(c.fill, c.minPages);
    }
}

}  // namespace
}  // namespace fxn::viewtest
