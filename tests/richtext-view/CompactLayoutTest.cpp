// A compact layout (paragraphs dropped once paginated, laid out again to draw) makes the same
// pages as a whole one: the same page breaks, records, item pages and hit tests.
#include <gtest/gtest.h>

#include "EveryKind.h"
#include "richtext/RVNumbering.h"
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

// The items from a page's start item, their numbers made in the whole document, paginate alone
// into the pages from that page on; a page without such a start (a paragraph or a table run
// on, footnotes on the page) has none.
TEST(CompactLayoutTest, TheItemsFromAPageStartPaginateAlone) {
    const auto sections = [](Doc& d) {
        for (int section = 0; section < 8; ++section) {
            d->AddText(QStringLiteral("Section %1").arg(section), 5, 4);
            for (int p = 0; p < 3; ++p) d->AddText(Words(70 + 40 * p, section * 3 + p), 0, 1);
            if (section % 3 == 1) {
                auto note = std::make_unique<TRVFootnoteItemInfo>(d.doc.get());
                note->TextStyleNo = 4;
                note->Document->AddText(Words(12, section), 0, 0);
                d->AddItem(std::move(note), -1);
            }
        }
    };
    const struct {
        const char* name;
        void (*fill)(Doc&);
        bool floats;
    } cases[] = {{"sections", sections, false}, {"every kind", BuildEveryKind, true}};
    constexpr double kWidth = 500, kHeight = 600;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Doc whole;
        c.fill(whole);
        TRVReportHelper w(*whole.doc);
        w.SetCompact(true);
        w.Init(96, kWidth);
        w.FormatPages(kHeight);
        ASSERT_GE(w.PagesCount(), 3);
        EXPECT_EQ(w.PageStartItem(0), -1);
        EXPECT_EQ(w.PageStartItem(w.PagesCount() + 1), -1);
        int starts = 0, none = 0;
        for (int n = 2; n <= w.PagesCount(); ++n) {
            SCOPED_TRACE(n);
            const int first = w.PageStartItem(n);
            if (first < 0) {
                ++none;
                continue;
            }
            ++starts;
            Doc part;
            c.fill(part);
            RVUpdateListMarkers(*part.doc);
            RVUpdateSeqNumbers(*part.doc);
            part->Items.erase(part->Items.begin(), part->Items.begin() + first);
            TRVReportHelper p(*part.doc);
            p.SetNumbersMade(true);
            p.Init(96, kWidth);
            p.FormatPages(kHeight);
            ASSERT_EQ(p.PagesCount(), w.PagesCount() - n + 1);
            for (int k = first; k < whole->ItemCount(); ++k)
                EXPECT_EQ(p.GetPageNo(part.doc.get(), k - first) + n - 1,
                          w.GetPageNo(whole.doc.get(), k))
                    << k;
        }
        if (c.floats) {
            EXPECT_EQ(starts, 0);
        } else {
            EXPECT_GT(starts, 0);
            EXPECT_GT(none, 0);
        }
    }
}

}  // namespace
}  // namespace fxn::viewtest
