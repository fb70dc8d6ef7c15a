// Pagination rules on small documents: keeps, widows and orphans, page breaks, table rows,
// oversized items, notes and page sizes without room.
#include <gtest/gtest.h>

#include <QFontMetricsF>

#include "ViewFixtures.h"

namespace fxn::viewtest {
namespace {

// The height of one line of the plain style, in layout units.
double LineHeight() {
    // 22 half points times 8 give the font's 176 pixels at 1152 dpi. Leading is left out, so a
    // page made for ten lines really holds ten.
    const QFontMetricsF fm(TRVFonts::Instance().Font("Liberation Serif", false, false, 22 * 8));
    return fm.ascent() + fm.descent();
}

// A page whose text area holds `lines` plain lines (and a little more).
void SmallPage(Doc& d, double lines) {
    // The half line keeps rounding from costing the last line and is too little for one more: a
    // page for 10 lines has room for 10.5. The two inches added below are the top and bottom
    // margins.
    const double h = (lines + 0.5) * LineHeight() / kRVLayoutDpi;
    d.Page(6, h + 2);
}

// The text drawn on a page, from its glyph runs.
QString PageText(const TRVPrintDocument& doc, int page) {
    // Lines and runs are joined without a separator, so the lines a0 and a1 read as "a0a1". The
    // order is that of drawing, which the tests use to tell what comes after what.
    QString out;
    for (const auto& r : doc.PageRecord(page).records)
        if (const auto* g = std::get_if<pagerecord::GlyphRun>(&r))
            for (const QString& c : g->clusters) out += c;
    return out;
}

// A paragraph of exactly n lines (one short word per line, no wrapping).
void AddLines(TCustomRVData& d, int n, int paraStyle, const QString& tag) {
    // Only the first item opens a paragraph; the others continue it after a line break. As each
    // line is an item of its own, the page of an item is the page of that line, and the tests
    // count items as lines.
    for (int k = 0; k < n; ++k) {
        auto& item = d.AddText(QStringLiteral("%1%2").arg(tag).arg(k), 0, k == 0 ? paraStyle : -1);
        if (k > 0) item.SetBR(true);
    }
}

// The document is filled first, then Paginate is called, and only then may pages and PageOf be
// used, since pages is null until that call. Being declared after the document, pages is also
// destroyed before it.
struct Built {
    std::unique_ptr<Doc> d = std::make_unique<Doc>();
    std::unique_ptr<TRVPrintDocument> pages;
    void Paginate() {
        pages = std::make_unique<TRVPrintDocument>(*d->doc);
        pages->Paginate();
    }
    int PageOf(int item) { return pages->Helper().GetPageNo(d->doc.get(), item); }
};

TEST(PaginationTest, KeepsWidowsOrphansAndBreaks) {
    // build fills an empty document whose page holds ten plain lines, and check looks at the
    // result after pagination.
    struct Case {
        const char* name;
        std::function<void(TRVDocument&)> build;
        std::function<void(Built&)> check;
    };
    const std::vector<Case> cases = {
        {"keep with next moves a heading to its paragraph",
         [](TRVDocument& d) {
             AddLines(d, 9, 0, "a");
             // Without paragraph style 4 the heading could stay alone under the nine lines while
             // its paragraph opened page 2.
             d.AddText("Heading", 5, 4);  // item 9
             AddLines(d, 3, 0, "b");      // item 10..
         },
         [](Built& b) {
             EXPECT_EQ(b.PageOf(9), 2);
             EXPECT_EQ(b.PageOf(10), 2);
         }},
        {"a keep-with-next chain longer than a page breaks normally",
         [](TRVDocument& d) {
             // The 25 linked lines cannot share a page of ten. The check wants the first one on
             // page 1, so the chain is not pushed on whole, and few enough pages to show that they
             // are filled normally.
             for (int k = 0; k < 25; ++k) d.AddText(QStringLiteral("k%1").arg(k), 0, 4);
         },
         [](Built& b) {
             EXPECT_EQ(b.PageOf(0), 1);
             EXPECT_GE(b.pages->PageCount(), 2);
             EXPECT_LE(b.pages->PageCount(), 4);
         }},
        {"keep lines together starts the paragraph on the next page",
         [](TRVDocument& d) {
             AddLines(d, 8, 0, "a");
             // Eight and four lines are two more than the page holds. Style 5 moves all four,
             // where the next case, with the same counts and style 0, leaves items 8 and 9 behind.
             AddLines(d, 4, 5, "t");  // items 8..11
         },
         [](Built& b) {
             EXPECT_EQ(b.PageOf(8), 2);
             EXPECT_EQ(b.PageOf(11), 2);
         }},
        {"without keeping the paragraph is split",
         [](TRVDocument& d) {
             AddLines(d, 8, 0, "a");
             AddLines(d, 4, 0, "t");
         },
         [](Built& b) {
             EXPECT_EQ(b.PageOf(8), 1);
             EXPECT_EQ(b.PageOf(11), 2);
         }},
        {"an orphan line goes to the next page",
         [](TRVDocument& d) {
             AddLines(d, 9, 0, "a");
             AddLines(d, 5, 6, "w");  // items 9..13: only one line would fit
         },
         [](Built& b) { EXPECT_EQ(b.PageOf(9), 2); }},
        {"a widow line takes one more line along",
         [](TRVDocument& d) {
             AddLines(d, 5, 0, "a");
             AddLines(d, 6, 6, "w");  // items 5..10: five lines fit, one would be left
         },
         [](Built& b) {
             // A plain break would fall after item 9 and leave item 10 alone. It comes one line
             // earlier, with items 5 to 8 on page 1 and items 9 and 10 on page 2.
             EXPECT_EQ(b.PageOf(8), 1);
             EXPECT_EQ(b.PageOf(9), 2);
             EXPECT_EQ(b.PageOf(10), 2);
         }},
        {"page break before",
         [](TRVDocument& d) {
             d.AddText("first", 0, 0);
             d.AddText("second", 0, 0).SetPageBreakBefore(true);
         },
         [](Built& b) {
             EXPECT_EQ(b.pages->PageCount(), 2);
             EXPECT_EQ(b.PageOf(1), 2);
         }},
        {"page numbers in the text show the page drawn",
         [](TRVDocument& d) {
             // All three pages use the same items, so the number has to come from the page being
             // drawn, and the total of 3 must already be known on page 1.
             for (int page = 0; page < 3; ++page) {
                 auto& t = d.AddText("On page ", 0, 0);
                 if (page > 0) t.SetPageBreakBefore(true);
                 auto num = std::make_unique<TRVPageNumberItemInfo>(&d);
                 d.AddItem(std::move(num), -1);
                 d.AddText(" of ", 0, -1);
                 d.AddItem(std::make_unique<TRVPageCountItemInfo>(&d), -1);
             }
         },
         [](Built& b) {
             // A failed ASSERT leaves only this check, and the loop goes on with the next case.
             ASSERT_EQ(b.pages->PageCount(), 3);
             for (int n = 1; n <= 3; ++n)
                 EXPECT_TRUE(
                     PageText(*b.pages, n).contains(QStringLiteral("On page %1 of 3").arg(n)))
                     << PageText(*b.pages, n).toStdString();
         }},
        {"a picture taller than the page is cut and pagination moves on",
         [](TRVDocument& d) {
             d.AddText("before", 0, 0);
             // A picture offers no line end to break at. The upper limit on the pages shows that
             // pagination does not make page after page for the same item, and "after" on the last
             // one that it got past the picture.
             AddPicture(d, Png(20, 20, Qt::red), 0, 100, 1500);
             d.AddText("after", 0, 0);
         },
         [](Built& b) {
             EXPECT_GE(b.pages->PageCount(), 3);
             EXPECT_LE(b.pages->PageCount(), 12);
             EXPECT_TRUE(PageText(*b.pages, b.pages->PageCount()).contains("after"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Built b;
        // The page size is set before the content is built and before pagination, which works with
        // the size it finds.
        SmallPage(*b.d, 10);
        c.build(*b.d->doc);
        b.Paginate();
        c.check(b);
    }
}

// A table of single-line rows with a heading row; the row at tallRow holds `tallLines` lines.
void AddTable(TRVDocument& d, int rows, int tallRow, int tallLines, bool split, bool keep) {
    auto table = std::make_unique<TRVTableItemInfo>(&d, rows, 2);
    table->HeadingRowCount = 1;
    // Without spacing and padding a row is about as high as its lines, so the tests can count rows
    // as lines.
    table->CellVSpacing = table->BorderVSpacing = 0;
    table->CellVPadding = 0;
    table->PrintOptions = split ? rvtoRowsSplit : 0;
    for (int r = 0; r < rows; ++r) {
        table->Rows[size_t(r)].KeepTogether = keep;
        for (int c = 0; c < 2; ++c)
            table->Cell(r, c)->GetItem(0)->ItemText = r == 0
                                                          ? QStringLiteral("Heading%1").arg(c)
                                                          : QStringLiteral("r%1c%2").arg(r).arg(c);
    }
    // The cell's first item is already one line, so counting starts at 1: six lines are r5c0 and
    // tall1 to tall5.
    for (int k = 1; k < tallLines; ++k)
        table->Cell(tallRow, 0)->AddText(QStringLiteral("tall%1").arg(k), 0, 0);
    d.AddItem(std::move(table), 0);
}

TEST(PaginationTest, TableRowsBreakKeepOrSplitAndRepeatHeadings) {
    struct Case {
        const char* name;
        bool split, keep;
        bool tallStartsOnFirstPage;
    };
    const Case cases[] = {
        {"rows may not split: the tall row moves", false, false, false},
        {"rows split where allowed", true, false, true},
        {"a row that keeps together does not split", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Built b;
        SmallPage(*b.d, 10);
        AddLines(*b.d->doc, 2, 0, "a");
        // Two lines and rows 0 to 4 use seven of the ten lines, which leaves too little for the
        // six lines of row 5. The row either starts here and goes on, or moves as a whole.
        AddTable(*b.d->doc, 8, 5, 6, c.split, c.keep);
        b.Paginate();
        ASSERT_GE(b.pages->PageCount(), 2);
        const QString first = PageText(*b.pages, 1), second = PageText(*b.pages, 2);
        EXPECT_EQ(first.contains("r5c0"), c.tallStartsOnFirstPage) << first.toStdString();
        // Split or moved, the row ends on page 2, so its last line is there in all three cases.
        EXPECT_TRUE(second.contains("tall5")) << second.toStdString();
        // The heading row comes again above the rows continued on the next page.
        EXPECT_TRUE(second.contains("Heading0")) << second.toStdString();
        // The repeated heading must also be drawn before the rows that follow it, not just
        // somewhere on the page.
        EXPECT_LT(second.indexOf("Heading0"), second.indexOf("r7c0"));
    }
}

TEST(PaginationTest, FootnotesStayWithTheirReferenceAndEndnotesComeLast) {
    Built b;
    SmallPage(*b.d, 10);
    TRVDocument& d = *b.d->doc;
    AddLines(d, 8, 0, "a");
    d.AddText("reference", 0, 0);  // item 8, ninth line
    auto note = std::make_unique<TRVFootnoteItemInfo>(&d);
    note->TextStyleNo = 4;
    note->Document->AddText("footnote one", 0, 0);
    note->Document->AddText("footnote two", 0, 0);
    // The note is added to the reference's own paragraph, so the two sit on one line and a page
    // break cannot come between the word and its mark.
    d.AddItem(std::move(note), -1);
    auto end = std::make_unique<TRVEndnoteItemInfo>(&d);
    end->Document->AddText("the endnote", 0, 0);
    d.AddItem(std::move(end), -1);
    AddLines(d, 6, 0, "z");
    b.Paginate();
    // The reference line and its two-line note do not fit under eight lines: both move.
    EXPECT_EQ(b.PageOf(8), 2);
    const QString second = PageText(*b.pages, 2);
    EXPECT_TRUE(second.contains("footnote one")) << second.toStdString();
    // The body goes on up to z5 on page 2 and the note is drawn after it, at the foot, although it
    // comes before z0 in the document.
    EXPECT_GT(second.indexOf("footnote two"), second.indexOf("z5"));
    const QString last = PageText(*b.pages, b.pages->PageCount());
    EXPECT_TRUE(last.contains("the endnote"));
    EXPECT_FALSE(PageText(*b.pages, 1).contains("footnote"));
}

// A footnote of n lines ("<tag>0" ...) after the last item.
void AddFootnote(TCustomRVData& d, int lines, const QString& tag) {
    // In the body the note counts as one item however many lines it has, because the lines go into
    // the note's own document.
    auto note = std::make_unique<TRVFootnoteItemInfo>(&d);
    note->TextStyleNo = 4;
    AddLines(*note->Document, lines, 0, tag);
    d.AddItem(std::move(note), -1);
}

// Every line of a text in order, each once: the pages' texts joined.
QString AllPages(const TRVPrintDocument& doc) {
    QString out;
    // The bar keeps a search from matching across a page end, where "n1" and a following "0" would
    // otherwise read as "n10".
    for (int n = 1; n <= doc.PageCount(); ++n) out += PageText(doc, n) + QLatin1Char('|');
    return out;
}

TEST(PaginationTest, FootnotesThatDoNotFitRunOnToTheNextPages) {
    struct Case {
        const char* name;
        // before is also the index of the reference line, since AddLines makes one item for each
        // line.
        int before, noteLines;  // body lines before the reference line, footnote lines
        int minPages;
    };
    // In the first case 5 + 1 + 6 lines exceed the ten of the page, so the note has to be divided.
    // In the second the note alone would fill three pages, and with half of each page left to the
    // text it needs more.
    const Case cases[] = {
        {"a long note starts under its reference and goes on", 5, 6, 2},
        {"a note longer than a page takes half of each page", 1, 30, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Built b;
        SmallPage(*b.d, 10);
        TRVDocument& d = *b.d->doc;
        AddLines(d, c.before, 0, "a");
        d.AddText("reference", 0, 0);
        AddFootnote(d, c.noteLines, "n");
        AddLines(d, 12, 0, "z");
        b.Paginate();
        EXPECT_EQ(b.PageOf(c.before), 1);  // the reference line stays
        EXPECT_GE(b.pages->PageCount(), c.minPages);
        const QString first = PageText(*b.pages, 1);
        EXPECT_TRUE(first.contains("n0")) << first.toStdString();
        EXPECT_FALSE(first.contains(QStringLiteral("n%1").arg(c.noteLines - 1)));
        // The rest of the note leaves room for the text on the next page.
        EXPECT_TRUE(PageText(*b.pages, 2).contains("z0")) << PageText(*b.pages, 2).toStdString();
        // Each note line once, in order, the body around it whole.
        const QString all = AllPages(*b.pages);
        QString lines;
        // Short names also occur inside longer ones: with 30 lines "n1" is found 11 times, in n1
        // and in n10 to n19. Counting in this list gives the right number for each name.
        for (int k = 0; k < c.noteLines; ++k) lines += QStringLiteral("n%1").arg(k);
        // Each search starts behind the previous hit, so a line drawn too early is not found.
        // indexOf then gives -1, which is less than at.
        qsizetype at = 0;
        for (int k = 0; k < c.noteLines; ++k) {
            const QString line = QStringLiteral("n%1").arg(k);
            const qsizetype found = all.indexOf(line, at);
            ASSERT_GE(found, at) << line.toStdString() << " in " << all.toStdString();
            EXPECT_EQ(all.count(line), lines.count(line)) << line.toStdString() << " drawn twice";
            at = found + line.size();
        }
        // The same counting for the body: "z1" is expected three times, in z1, z10 and z11.
        QString body;
        for (int k = 0; k < 12; ++k) body += QStringLiteral("z%1").arg(k);
        for (int k = 0; k < 12; ++k) {
            const QString line = QStringLiteral("z%1").arg(k);
            EXPECT_EQ(all.count(line), body.count(line)) << line.toStdString();
        }
    }
}

TEST(PaginationTest, FootnoteNumbersRestartOnEachPageUnderFootnotePageReset) {
    // The first page shows 1 and 2 either way. Only the note after the page break tells the two
    // settings apart: it is 1 with the reset and 3 without.
    for (bool reset : {true, false}) {
        SCOPED_TRACE(reset);
        Built b;
        SmallPage(*b.d, 10);
        b.d->style->FootnotePageReset = reset;
        TRVDocument& d = *b.d->doc;
        d.AddText("first", 0, 0);
        AddFootnote(d, 1, "x");
        d.AddText("second", 0, 0);
        AddFootnote(d, 1, "y");
        d.AddText("third", 0, 0).SetPageBreakBefore(true);
        AddFootnote(d, 1, "w");
        b.Paginate();
        ASSERT_EQ(b.pages->PageCount(), 2);
        // The note's number is drawn right behind the word, and PageText puts nothing between
        // runs, hence "first1".
        EXPECT_TRUE(PageText(*b.pages, 1).contains("first1"))
            << PageText(*b.pages, 1).toStdString();
        EXPECT_TRUE(PageText(*b.pages, 1).contains("second2"));
        const QString second = PageText(*b.pages, 2);
        EXPECT_TRUE(second.contains(reset ? "third1" : "third3")) << second.toStdString();
    }
}

TEST(PaginationTest, APageWithoutRoomIsAnErrorNamingItsSize) {
    struct Case {
        const char* name;
        // Sizes are in inches and the message gives pixels at 96 dpi: 2 x 3 inches read as 192 x
        // 288. Two margins of 1.5 need 3 inches of a width of 2.
        double w, h, margin;
        const char* size;
    };
    const Case cases[] = {
        {"an unknown paper of 0 x 0", 0, 0, 0, "0 x 0"},
        {"margins wider than the page", 2, 3, 1.5, "192 x 288"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Doc d;
        d->AddText("text", 0, 0);
        TRVDocParameters& p = d->RootProperties.DocParameters;
        p.PageWidth = c.w;
        p.PageHeight = c.h;
        p.LeftMargin = p.RightMargin = p.TopMargin = p.BottomMargin = c.margin;
        TRVPrintDocument doc(*d.doc);
        // The message is checked as well as the type, so the error is caught here instead of by
        // EXPECT_THROW.
        try {
            doc.Paginate();
            ADD_FAILURE() << "no error";
        } catch (const ERVPageSizeError& e) {
            EXPECT_TRUE(e.Message().contains(c.size)) << e.Message().toStdString();
        }
    }
    Doc other;
    TRVReportHelper helper(*other.style);
    helper.RichView().AddText("x", 0, 0);
    // This width is valid, so the error expected next can only come from the page height of 0.
    helper.Init(96, 400);
    EXPECT_THROW(helper.FormatNextPage(0), ERVPageSizeError);
    EXPECT_THROW(helper.Init(96, -1), ERVPageSizeError);
}

}  // namespace
}  // namespace fxn::viewtest

namespace fxn::viewtest {
namespace {

// Where the first glyph of the run holding a text is drawn on a page, in page pixels.
QPointF GlyphAt(const pagerecord::TPageRecord& record, const QString& text) {
    // A transform holds for the runs after it until the next one replaces it, so the latest is
    // remembered and applied to the run's own position. Before the first it is the identity.
    QTransform t;
    for (const auto& r : record.records) {
        if (const auto* st = std::get_if<pagerecord::SetTransform>(&r)) t = st->transform;
        if (const auto* g = std::get_if<pagerecord::GlyphRun>(&r)) {
            QString all;
            for (const QString& c : g->clusters) all += c;
            if (all.contains(text)) return t.map(g->positions.front());
        }
    }
    // A text that is not on the page gives a point outside it, which the position checks do not
    // accept.
    return QPointF(-1, -1);
}

TEST(PaginationTest, BoxesArePlacedByTheirPositionWithoutMovingTheText) {
    struct Case {
        const char* name;
        bool textBox;
        // In these cases kind 0 places the box by align, where 1 is the centre and 2 the right,
        // and kind 1 places it by offset.
        int anchor, kind, align, offset, width;
        // The page is 576 pixels wide with its text from 96 to 480. An 80 wide box centred in the
        // 96 of the right margin starts at 480 + 8, its text 11 further on, at 499. A value of -1
        // means that the anchor's place decides.
        double x;  // where the box's text starts: box left + padding 10 + border 1
    };
    const Case cases[] = {
        {"a sidenote centred in the right margin", false, 4, 0, 1, 0, 80, 480 + 8 + 11},
        {"a text box at the right of the text area", true, 2, 0, 2, 0, 150, 480 - 150 + 11},
        {"a sidenote 20 pixels from the page's left edge", false, 1, 1, 0, 20, 60, 20 + 11},
        {"a text box at the character", true, 0, 1, 0, 0, 100, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Doc d;
        d.Page(6, 8);
        TRVDocument& doc = *d.doc;
        doc.AddText("Anchor here", 0, 0);
        std::unique_ptr<TRVSidenoteItemInfo> box;
        if (c.textBox)
            box = std::make_unique<TRVTextBoxItemInfo>(&doc);
        else
            box = std::make_unique<TRVSidenoteItemInfo>(&doc);
        box->Document->AddText("boxed", 0, 0);
        box->BoxProperties.Width = c.width;
        box->BoxPosition.HorizontalAnchor = c.anchor;
        box->BoxPosition.HorizontalPositionKind = c.kind;
        box->BoxPosition.HorizontalAlignment = c.align;
        box->BoxPosition.HorizontalOffset = c.offset;
        // The box is moved into the document here, so its text and position have to be set before.
        doc.AddItem(std::move(box), -1);
        doc.AddText("The following text", 0, 0);
        TRVPrintDocument pages(doc);
        pages.Paginate();
        const pagerecord::TPageRecord record = pages.PageRecord(1);
        const QPointF at = GlyphAt(record, "boxed");
        // Item 1 is the box itself. Its rectangle counts from the text area, so the left margin of
        // 96 is added to get page pixels, then 11 for padding and border.
        const double expected = c.x >= 0 ? c.x : pages.Helper().ItemRect(&doc, 1).left() + 96 + 11;
        EXPECT_NEAR(at.x(), expected, 1.0);
        // The box lies over the text: the following line stays where it would be without it.
        EXPECT_NEAR(GlyphAt(record, "The following").x(), 96, 1.0);
    }
}

}  // namespace
}  // namespace fxn::viewtest
