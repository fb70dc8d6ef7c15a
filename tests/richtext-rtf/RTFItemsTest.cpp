// RTF of tables, notes, boxes, fields, list markers, lines and tabs, compared with exact RTF.
#include <gtest/gtest.h>

#include "richtext/RVRTFItems.h"
#include "tests/richtext-rtf/RTFFixtures.h"

namespace fxn::test {
namespace {

// Each test builds a small document, sets the few properties it is about, saves it with rtf() and
// searches the bytes for exact fragments. Counts are checked beside fragments where an element
// could be missing or written twice. Tables are filled with one letter per cell, so a fragment can
// be traced to its cell. One test calls MakeRTFTables directly, because the list usage it checks
// can be counted without writing RTF.
TRVTableItemInfo& addTable(TCustomRVData& d, int rows, int cols) {
    auto t = std::make_unique<TRVTableItemInfo>(&d, rows, cols);
    auto& ref = *t;
    d.AddItem(std::move(t), 0);
    // Letters run along the rows: a 2 by 2 table holds A, B, then C, D. The table already belongs
    // to the document here, and ref stays valid because only ownership moved.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            if (TRVTableCellData* cell = ref.Cell(r, c))
                cell->GetItem(0)->ItemText = QString(QChar(u'A' + r * cols + c));
    return ref;
}

TEST(RTFTable, GapsPaddingAndCells) {
    RDoc d;
    auto& t = addTable(*d, 2, 2);
    t.CellHSpacing = t.CellVSpacing = 0;
    t.CellHPadding = t.CellVPadding = 2;
    t.CellBorderWidth = 1;
    t.CellBorderStyle = 2;  // colour
    t.CellBorderColor = clBlack;
    t.BorderVSpacing = 0;
    const QByteArray r = rtf(*d);
    // Two rows, each with its properties written twice, give four.
    EXPECT_EQ(r.count("\\trgaph45"), 4) << r.toStdString();
    // The padding of 2 becomes 30 and the border of 1 becomes 15: one unit is 15 twips.
    EXPECT_TRUE(r.contains("\\trpaddl30\\trpaddt30\\trpaddr30\\trpaddb30"));
    EXPECT_EQ(r.count("\\cell}"), 4);
    EXPECT_EQ(r.count("\\row}"), 2);
    // The number after \brdrcf is a position in the document's colour table, not a colour: black
    // is 4 here and 1 in the next test.
    EXPECT_TRUE(r.contains("\\clbrdrl\\brdrs\\brdrw15\\brdrcf4")) << r.toStdString();
    // \fs counts half points, so 20 is the 10 point plain style.
    EXPECT_TRUE(r.contains("\\intbl \\plain \\f0\\fs20 A\\cell}"));
    EXPECT_EQ(r.count("\\lastrow"), 2);  // both property copies of the last row
}

// With this border and no spacing, the table's own border is not written for the row; its width is
// added to the outer sides of the outer cells.
TEST(RTFTable, BorderFoldedIntoOuterCells) {
    RDoc d;
    auto& t = addTable(*d, 1, 2);
    t.CellHSpacing = 0;
    t.BorderWidth = 1;
    t.BorderStyle = 2;
    t.BorderColor = clBlack;
    t.CellBorderWidth = 1;
    t.CellBorderStyle = 2;
    t.CellBorderColor = clBlack;
    t.BorderHSpacing = 0;
    const QByteArray r = rtf(*d);
    // First column left side: 15 (table border) + 15 (own) + 0 (spacing).
    EXPECT_TRUE(r.contains("\\clbrdrl\\brdrs\\brdrw30\\brdrcf1\\clbrdrt")) << r.toStdString();
    EXPECT_FALSE(r.contains("\\trbrdrl"));
}

TEST(RTFTable, MergedCellsAndPercentWidth) {
    RDoc d;
    auto& t = addTable(*d, 2, 2);
    // A negative width is a percentage. RTF type 2 counts fiftieths of a percent, so 100 becomes
    // 5000.
    t.BestWidth = -100;
    ASSERT_TRUE(t.MergeCells(0, 0, 2, 1));  // first row: one cell over two columns
    RDoc e;
    auto& u = addTable(*e, 2, 2);
    ASSERT_TRUE(u.MergeCells(0, 0, 1, 2));  // first column: one cell over two rows
    const QByteArray r = rtf(*d);
    EXPECT_TRUE(r.contains("\\trwWidth5000\\trftsWidth2"));
    // Cuts out the first row alone, from its first properties to its end, so the counts below do
    // not include the second row.
    const QByteArray row0 = r.mid(r.indexOf("\\trowd"), r.indexOf("\\row}") - r.indexOf("\\trowd"));
    EXPECT_EQ(row0.count("\\cell}"), 1) << row0.toStdString();
    EXPECT_EQ(row0.count("\\cellx"), 2);  // row properties written twice, one cell each
    const QByteArray v = rtf(*e);
    // \clvmgf marks the top cell of a vertical merge and \clvmrg the cells it continues into.
    EXPECT_TRUE(v.contains("\\clvmgf")) << v.toStdString();
    const QByteArray row1 = v.mid(v.lastIndexOf("{\\pard\\intbl"));
    EXPECT_TRUE(row1.contains("\\clvmrg"));
    EXPECT_TRUE(row1.startsWith("{\\pard\\intbl\\trowd"));
    // Unlike a cell covered sideways, a cell covered from above keeps its place in the row, so an
    // empty cell has to come before the next one.
    EXPECT_TRUE(row1.contains("\\cellx9030{\\cell}{")) << row1.toStdString();
}

TEST(RTFTable, NestedTableAndRowPageBreak) {
    RDoc d;
    auto& outer = addTable(*d, 3, 1);
    TRVTableCellData* cell = outer.Cell(0, 0);
    // Removes the item a new cell starts with, so that the inner table is the cell's only content.
    cell->Clear();
    cell->AddItem(std::make_unique<TRVTableItemInfo>(cell, 1, 2), 0);
    outer.Rows[2].PageBreakBefore = true;
    const QByteArray r = rtf(*d);
    EXPECT_TRUE(r.contains("{\\pard\\intbl\\itap2{")) << r.toStdString();
    // Inner cells and rows end with \nestcell and \nestrow instead of \cell and \row, and the
    // inner row's properties stand in a group of their own.
    EXPECT_EQ(r.count("\\nestcell}"), 2);
    EXPECT_TRUE(r.contains("{\\*\\nesttableprops\\trowd"));
    EXPECT_TRUE(r.contains("\\nestrow}}"));
    EXPECT_TRUE(r.contains("\\itap2 \\plain"));
    // C is the text of row 2, the one with the page break; the break is written as a property of
    // that row's paragraph.
    EXPECT_TRUE(r.contains("\\intbl\\pagebb \\plain \\f0\\fs20 C"));
}

TEST(RTFTable, CellAlignmentFollowsTheRow) {
    RDoc d;
    auto& t = addTable(*d, 2, 1);
    // The first row's cell sets no alignment and takes the row's, while the second row's cell sets
    // its own.
    t.Rows[0].VAlignValue = 2;  // bottom
    t.Cell(1, 0)->VAlign = rvcMiddle;
    const QByteArray r = rtf(*d);
    // The second row begins at the first row opening after the first row end. Splitting there ties
    // each alignment to its row.
    const qsizetype second = r.indexOf("{\\pard\\intbl", r.indexOf("\\row}"));
    EXPECT_TRUE(r.left(second).contains("\\clvertalb")) << r.toStdString();
    EXPECT_TRUE(r.mid(second).contains("\\clvertalc"));
}

TEST(RTFLists, OverrideCountsWithoutTables) {
    // The DOCX writer counts list usage with no RTF tables: restart markers in cells included.
    RDoc d;
    TRVListInfo numbers;
    numbers.Levels.resize(1);
    numbers.Levels[0].ListType = rvlstDecimal;
    // The two lists are equal, so only the marker's list number can decide which one is counted.
    d.style->ListStyles = {numbers, numbers};
    auto& t = addTable(*d, 1, 1);
    auto m = std::make_unique<TRVMarkerItemInfo>(t.Cell(0, 0));
    m->ListNo = 1;
    m->Reset = true;
    t.Cell(0, 0)->AddItem(std::move(m), 0);
    std::vector<int> counts;
    MakeRTFTables(*d, nullptr, counts, true, {d.doc.get()});
    // Each list starts with one override, even the unused list 0; the restart inside the cell adds
    // a second one to list 1.
    EXPECT_EQ(counts, (std::vector<int>{1, 2}));
}

TEST(RTFNotes, FootnoteEndnoteInMainCellAndHeader) {
    auto note = [](TCustomRVData& d, int kind) {
        std::unique_ptr<TCustomRVNoteItemInfo> n;
        if (kind == rvsEndnote)
            n = std::make_unique<TRVEndnoteItemInfo>(&d);
        else
            n = std::make_unique<TRVFootnoteItemInfo>(&d);
        n->Document = std::make_unique<TRVNoteData>(&d);
        // The mark has to be added first, because addRun takes its paragraph from the last item of
        // the document.
        n->Document->AddItem(std::make_unique<TRVNoteReferenceItemInfo>(n->Document.get()), 0);
        addRun(*n->Document, QStringLiteral("note"), 0);
        return n;
    };
    RDoc d;
    d->AddText(QStringLiteral("a"), 0, 0);
    d->AddItem(note(*d, rvsFootnote), -1);
    d->AddItem(note(*d, rvsEndnote), -1);
    auto& t = addTable(*d, 1, 1);
    t.Cell(0, 0)->AddItem(note(*t.Cell(0, 0), rvsFootnote), -1);
    // Without this option the header would not be saved, and the count at the end would say
    // nothing about notes in headers.
    d->RootProperties.RTFOptions.Include(rvrtfSaveHeaderFooter);
    d->RootProperties.Header = std::make_unique<TRVSubData>(d.doc.get());
    d->RootProperties.Header->AddText(QStringLiteral("h"), 0, 0);
    d->RootProperties.Header->AddItem(note(*d->RootProperties.Header, rvsFootnote), -1);
    const QByteArray r = rtf(*d);
    EXPECT_TRUE(r.contains("\\fet2{\\*\\aftnsep\\pard\\plain\\chftnsep }"));
    EXPECT_TRUE(r.contains("\\fet2{\\*\\ftnsep\\pard\\plain\\chftnsep }"));
    EXPECT_TRUE(
        r.contains("a\\chftn{\\footnote{}\r\n\\pard\\fi0\\li0\\ql\\ri0\\sb0\\sa0\\itap0 "
                   "\\plain \\f0\\fs20 \\chftn note}"))
        << r.toStdString();
    // An endnote is written as a footnote group with \ftnalt, which is why the count below
    // includes it.
    EXPECT_TRUE(r.contains("\\chftn{\\footnote\\ftnalt \r\n"));
    EXPECT_EQ(r.count("{\\footnote"), 3);  // main text twice and the cell; not the header
}

TEST(RTFBoxes, TextBoxPosition) {
    RDoc d;
    // In twips the values set below reach the RTF unscaled.
    d.style->Units = rvstuTwips;
    d->AddText(QStringLiteral("a"), 0, 0);
    auto box = std::make_unique<TRVTextBoxItemInfo>(d.doc.get());
    box->Document = std::make_unique<TRVNoteData>(d.doc.get());
    box->Document->AddText(QStringLiteral("inside"), 0, 0);
    box->BoxPosition.HorizontalAnchor = 1;  // page
    box->BoxPosition.HorizontalPositionKind = 1;
    box->BoxPosition.HorizontalOffset = 1440;
    box->BoxProperties.WidthType = 0;
    box->BoxProperties.Width = 2880;
    d->AddItem(std::move(box), -1);
    const QByteArray r = rtf(*d);
    EXPECT_TRUE(
        r.contains("{\\shp{\\*\\shpinst\\shpleft1440\\shpright4320\\shptop0\\shpbottom1500"
                   "\\shpfhdr0\\shpbxpage\\shpbxignore\\shpbypara\\shpbyignore\\shpwr3"
                   "\\shpfblwtxt0\\shpfblwtxt0{\\sp{\\sn shapeType}{\\sv 202}}"))
        << r.toStdString();
    EXPECT_TRUE(r.contains("{\\sp{\\sn posh}{\\sv 0}}"));
    EXPECT_TRUE(r.contains("{\\sp{\\sn fFitShapeToText}{\\sv 1}}"));
    EXPECT_TRUE(r.contains("{\\shptxt\r\n\\pard"));
    EXPECT_TRUE(r.contains("inside\\par}}{\\shprslt}}"));
}

TEST(RTFLists, LevelsOverridesAndRestarts) {
    RDoc d;
    TRVListInfo bullets;
    bullets.Levels.resize(1);
    bullets.Levels[0].FormatString = QString(QChar(0x2022));
    TRVListInfo numbers;
    numbers.Levels.resize(3);
    for (auto& l : numbers.Levels) l.ListType = rvlstDecimal;
    numbers.Levels[0].FormatString = QStringLiteral("%0:s.%1:s.");
    d.style->ListStyles = {bullets, numbers};
    auto marker = [&](int list, int level, bool reset, int start) {
        auto m = std::make_unique<TRVMarkerItemInfo>(d.doc.get());
        m->ListNo = list;
        m->Level = level;
        m->Reset = reset;
        m->StartFrom = start;
        d->AddItem(std::move(m), 0);
        addRun(*d, QStringLiteral("item"), 0);
    };
    // Expected overrides in order are 2, 3, 2 and 1: the restart gets one of its own, and the
    // marker after it returns to the list's ordinary one.
    marker(1, 0, false, 1);
    marker(1, 0, true, 5);
    marker(1, 0, false, 1);
    marker(0, 0, true, 3);  // a restart on a bullet level has no override
    const QByteArray r = rtf(*d);
    const QByteArray lists = r.mid(r.indexOf("{\\*\\listtable"));
    // A list with a single level is written as a simple list; the one with three levels is filled
    // up to nine.
    EXPECT_TRUE(lists.contains("\\listsimple1\r\n"));
    EXPECT_EQ(lists.count("{\\listlevel"), 10);  // one for the simple list, nine for the other
    EXPECT_TRUE(lists.contains("{\\leveltext\\'01\\bullet ;}{\\levelnumbers;}"))
        << lists.left(600).toStdString();
    // \'04 is the length of the text: placeholder, dot, placeholder, dot. The level numbers \'01
    // and \'03 are the positions of the two placeholders, counted from 1.
    EXPECT_TRUE(lists.contains("{\\leveltext\\'04\\'00.\\'01.;}{\\levelnumbers\\'01\\'03;}"));
    EXPECT_TRUE(lists.contains(
        "\\listoverridecount1{\\lfolevel\\listoverridestartat\\levelstartat5}\\ls3}"));
    // One override for each of the two lists and one for the restart at 5.
    EXPECT_EQ(lists.count("{\\listoverride\\listid"), 3);
    // Body: the first list's override 1, the numbered list's first override 2, its restart 3.
    EXPECT_TRUE(r.contains("\\tab}\\ls2\\ilvl0 "));
    EXPECT_TRUE(r.contains("\\tab}\\ls3\\ilvl0 "));
    // Two matches show that the third numbered marker did not stay on the restart's override.
    EXPECT_EQ(r.count("\\ls2\\ilvl0 "), 2);
    EXPECT_TRUE(r.contains("\\tab}\\ls1\\ilvl0 "));
    EXPECT_TRUE(r.contains("\\pard\\li0\\fi0\\jclisttab\\tx150\\ql"));
    // Equal documents give equal bytes.
    EXPECT_EQ(r, rtf(*d));
}

TEST(RTFSpecial, HiddenTabLineAndFields) {
    RDoc d;
    d->AddText(QStringLiteral("a"), 0, 0);
    auto tab = std::make_unique<TRVTabItemInfo>(d.doc.get());
    tab->Hidden = true;
    d->AddItem(std::move(tab), -1);
    d->AddItem(std::make_unique<TRVPageNumberItemInfo>(d.doc.get()), -1);
    d->AddItem(std::make_unique<TRVPageCountItemInfo>(d.doc.get()), -1);
    auto seq = std::make_unique<TRVSeqItemInfo>(d.doc.get());
    seq->SeqName = QStringLiteral("Figure");
    seq->NumberType = rvseqUpperRoman;
    seq->Reset = true;
    seq->StartFrom = 4;
    d->AddItem(std::move(seq), -1);
    auto line = std::make_unique<TRVBreakItemInfo>(d.doc.get());
    line->Hidden = true;
    line->Color = clRed;
    d->AddItem(std::move(line), 0);
    const QByteArray r = rtf(*d);
    EXPECT_TRUE(r.contains("{\\v\\tab}"));
    EXPECT_TRUE(
        r.contains("{\\field\\fldedit{\\*\\fldinst {PAGE  \\\\* MERGEFORMAT }}{\\fldrslt {1}}}"));
    // The page count is written with "?" as its stored result, while the page number above has 1.
    EXPECT_TRUE(r.contains("{\\*\\fldinst {NUMPAGES  \\\\* MERGEFORMAT }}{\\fldrslt {?}}}"));
    EXPECT_TRUE(
        r.contains("{\\field{\\*\\fldinst {SEQ Figure \\\\* ROMAN \\\\r 4 \\\\* MERGEFORMAT "
                   "}}{\\fldrslt {IV}}}"))
        << r.toStdString();
    // The line is an empty paragraph with a bottom border. The hidden group encloses the paragraph
    // mark too, so the whole paragraph is hidden.
    EXPECT_TRUE(r.contains("{\\v\\pard\\plain\\fs6\\brdrb\\brdrs\\brdrw15\\brdrcf1\\par\\pard}"));
}

}  // namespace
}  // namespace fxn::test
