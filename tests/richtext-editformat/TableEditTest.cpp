// Table commands of the editing layer: cell ranges, rows and columns, merged cells, splitting,
// sorting, text, borders and colours; each one undo step.
#include <gtest/gtest.h>

#include "EditFormatFixture.h"

using namespace fxn;
using namespace fxn::test;

namespace {
// A 3 x 3 table with the caret in a cell, and optionally a cell range.
std::function<void(Edited&)> table3(int row, int col, TRVCellRange range = {}) {
    // The function runs later, inside RunFormatCases, so it holds copies of the arguments. The
    // default range is empty and leaves just the caret in the cell.
    return [=](Edited& e) {
        TRVTableItemInfo* t = e.addTable(3, 3);
        e.editor.SetEditedCell(t->Cell(row, col));
        if (!range.Empty())
            e.editor.SetCellSelection(range.TopRow, range.LeftCol, range.BottomRow, range.RightCol);
    };
}
// The same with the first row merged (three cells into one) and the caret in the second row.
void mergedFirstRow(Edited& e) {
    TRVTableItemInfo* t = e.addTable(3, 3);
    // The range can be set at once because addTable leaves the caret in cell (0, 0) of this table.
    e.editor.SetCellSelection(0, 0, 0, 2);
    e.editor.MergeCells();
    e.editor.SetEditedCell(t->Cell(1, 1));
    // The merge is part of the set-up. Its undo step is dropped, so the step found later belongs
    // to the command under test.
    e.editor.ClearUndo();
}
// A 3 x 3 table whose middle column is merged down (rows 0 to 2).
void mergedMiddleColumn(Edited& e) {
    TRVTableItemInfo* t = e.addTable(3, 3);
    e.editor.SetEditedCell(t->Cell(0, 1));
    e.editor.SetCellSelection(0, 1, 2, 1);
    e.editor.MergeCells();
    // After the merge (1, 1) is covered by the cell at (0, 1) and Cell() gives null for it. The
    // caret goes to (1, 0), a cell of its own beside the span.
    e.editor.SetEditedCell(t->Cell(1, 0));
    e.editor.ClearUndo();
}
// A case whose whole check is the table's text. In the expected string an empty cell is no text at
// all, so an empty row of three cells is two spaces, and a span is written columns first: "<1x3>"
// is one column wide and three rows high.
FormatCase gridCase(const char* name, std::function<void(Edited&)> setUp,
                    std::function<void(Edited&)> act, QString grid) {
    return {name, std::move(setUp), std::move(act),
            [grid](Edited& e) { EXPECT_EQ(e.grid(), grid); }};
}
}  // namespace

// The cell texts keep the numbers of their first place, so "2,0" in the second row shows that a
// row went away above it. Inserted rows and columns show as empty cells.
TEST(TableEdit, InsertAndDelete) {
    RunFormatCases({
        {"a table at the caret, the caret in its first cell",
         [](Edited& e) { e.editor.SetCaret(1, 5); }, [](Edited& e) { e.editor.InsertTable(2, 3); },
         [](Edited& e) {
             EXPECT_EQ(e.shape(), QStringLiteral("alpha beta|gamma|[%1]|delta").arg(rvsTable));
             // Two rows of three empty cells: two separating spaces in each row.
             EXPECT_EQ(e.grid(), "  |  ");
             EXPECT_EQ(e.editor.EditedCell(), e.table()->Cell(0, 0));
         }},
        gridCase(
            "a row below", table3(1, 1), [](Edited& e) { e.editor.InsertRows(true); },
            "0,0 0,1 0,2|1,0 1,1 1,2|  |2,0 2,1 2,2"),
        gridCase(
            "two rows above the first", table3(0, 2),
            [](Edited& e) { e.editor.InsertRows(false, 2); },
            "  |  |0,0 0,1 0,2|1,0 1,1 1,2|2,0 2,1 2,2"),
        gridCase(
            "a column right of the last", table3(0, 2),
            [](Edited& e) { e.editor.InsertCols(true); }, "0,0 0,1 0,2 |1,0 1,1 1,2 |2,0 2,1 2,2 "),
        gridCase(
            "a column left", table3(2, 1), [](Edited& e) { e.editor.InsertCols(false); },
            "0,0  0,1 0,2|1,0  1,1 1,2|2,0  2,1 2,2"),
        gridCase(
            "delete the caret's row", table3(1, 0), [](Edited& e) { e.editor.DeleteRows(); },
            "0,0 0,1 0,2|2,0 2,1 2,2"),
        gridCase(
            "delete the rows of a range", table3(0, 0, {0, 0, 1, 0}),
            [](Edited& e) { e.editor.DeleteRows(); }, "2,0 2,1 2,2"),
        gridCase(
            "delete the caret's column", table3(0, 1), [](Edited& e) { e.editor.DeleteCols(); },
            "0,0 0,2|1,0 1,2|2,0 2,2"),
        {"deleting every row deletes the table", table3(0, 0, {0, 0, 2, 0}),
         [](Edited& e) { e.editor.DeleteRows(); },
         [](Edited& e) {
             // The range covers three rows but one column; DeleteRows goes by the rows alone, and
             // no row is left.
             EXPECT_EQ(e.table(), nullptr);
             EXPECT_EQ(e.editor.EditedCell(), nullptr) << "the caret is back in the document";
         }},
        {"delete the table", table3(1, 1), [](Edited& e) { e.editor.DeleteTable(); },
         [](Edited& e) {
             // The bar at the end is an empty paragraph in the place where the table was.
             EXPECT_EQ(e.shape(), "alpha beta|gamma|delta|");
             EXPECT_EQ(e.editor.EditedCell(), nullptr);
         }},
    });
}

// Merging collects the items of the cells in the first one, joined by "+" in the expected text.
// Splitting a merged cell shares out the places it covers. Splitting a single cell has no such
// places, so the table gains a column or row and the neighbours span it: "0,1<2x1>" above and
// "2,1<2x1>" below the split cell.
TEST(TableEdit, MergedCells) {
    RunFormatCases({
        gridCase(
            "merge a row: the texts go to the first cell", table3(0, 0, {0, 0, 0, 2}),
            [](Edited& e) { e.editor.MergeCells(); },
            "0,0+0,1+0,2<3x1> - -|1,0 1,1 1,2|2,0 2,1 2,2"),
        gridCase(
            "merge a block", table3(1, 1, {1, 1, 2, 2}), [](Edited& e) { e.editor.MergeCells(); },
            "0,0 0,1 0,2|1,0 1,1+1,2+2,1+2,2<2x2> -|2,0 - -"),
        gridCase(
            "a row inserted under a merged row", mergedFirstRow,
            [](Edited& e) { e.editor.InsertRows(false); },
            "0,0+0,1+0,2<3x1> - -|  |1,0 1,1 1,2|2,0 2,1 2,2"),
        gridCase(
            "a row inserted inside a span grows it", mergedMiddleColumn,
            [](Edited& e) { e.editor.InsertRows(true); },
            "0,0 0,1+1,1+2,1<1x4> 0,2|1,0 - 1,2| - |2,0 - 2,2"),
        gridCase(
            "a column inserted inside a merged row widens it",
            [](Edited& e) {
                mergedFirstRow(e);
                // The new column comes right of column 0, between columns the merged cell covers,
                // so its span goes from 3 to 4 and the other rows get an empty cell.
                e.editor.SetEditedCell(e.table()->Cell(1, 0));
            },
            [](Edited& e) { e.editor.InsertCols(true); },
            "0,0+0,1+0,2<4x1> - - -|1,0  1,1 1,2|2,0  2,1 2,2"),
        gridCase(
            "deleting a column a merged row crosses shrinks it",
            [](Edited& e) {
                mergedFirstRow(e);
                // Column 0 is where the merged cell starts. It keeps its texts and shrinks from 3
                // columns to 2, while "1,0" and "2,0" go.
                e.editor.SetEditedCell(e.table()->Cell(1, 0));
            },
            [](Edited& e) { e.editor.DeleteCols(); }, "0,0+0,1+0,2<2x1> -|1,1 1,2|2,1 2,2"),
        gridCase(
            "deleting the top row of a span moves the cell down", mergedMiddleColumn,
            [](Edited& e) {
                // Moving the caret into row 0 makes that the deleted row. The merged cell starts
                // there, so it must move to the next row with its texts, its span going from 3 to
                // 2; only "0,0" and "0,2" are lost.
                e.editor.SetEditedCell(e.table()->Cell(0, 0));
                e.editor.DeleteRows();
            },
            "1,0 0,1+1,1+2,1<1x2> 1,2|2,0 - 2,2"),
        gridCase(
            "a range touching a merged cell grows to cover it", mergedFirstRow,
            [](Edited& e) {
                // The range asks for column 1 of two rows, but (0, 1) lies under the cell merged
                // over columns 0 to 2. It grows to {0, 0, 1, 2}, so that no merged cell is cut,
                // and the merge then gives one cell of 3 columns by 2 rows.
                e.editor.SetCellSelection(0, 1, 1, 1);
                EXPECT_EQ(e.editor.CellSelection(), (TRVCellRange{0, 0, 1, 2}));
                e.editor.MergeCells();
            },
            "0,0+0,1+0,2+1,0+1,1+1,2<3x2> - -|- - -|2,0 2,1 2,2"),
        gridCase(
            "split a merged row back", mergedFirstRow,
            [](Edited& e) {
                e.editor.SetEditedCell(e.table()->Cell(0, 0));
                // The arguments are rows, then columns. The texts stay together in the first part,
                // and the two other parts are empty.
                e.editor.SplitCells(1, 3);
            },
            "0,0+0,1+0,2  |1,0 1,1 1,2|2,0 2,1 2,2"),
        gridCase(
            "split one cell in two columns: the others span the new one", table3(1, 1),
            [](Edited& e) { e.editor.SplitCells(1, 2); },
            "0,0 0,1<2x1> - 0,2|1,0 1,1  1,2|2,0 2,1<2x1> - 2,2"),
        gridCase(
            "split one cell in two rows", table3(0, 0),
            [](Edited& e) { e.editor.SplitCells(2, 1); },
            "0,0 0,1<1x2> 0,2<1x2>| - -|1,0 1,1 1,2|2,0 2,1 2,2"),
        gridCase(
            "split a merged 1 x 3 column into two parts", mergedMiddleColumn,
            [](Edited& e) {
                e.editor.SetEditedCell(e.table()->Cell(0, 1));
                // Three rows do not divide evenly by two: the upper part gets one row with the
                // texts, the lower part two rows and no text, written "<1x2>".
                e.editor.SplitCells(2, 1);
            },
            "0,0 0,1+1,1+2,1 0,2|1,0 <1x2> 1,2|2,0 - 2,2"),
    });
}

TEST(TableEdit, MergingNeedsMoreThanOneCell) {
    Edited e;
    e.addTable(2, 2);
    EXPECT_FALSE(e.editor.CanMergeCells());
    // SelectCell gives a range of one cell, which is still nothing to merge.
    e.editor.SelectCell();
    EXPECT_FALSE(e.editor.MergeCells());
    EXPECT_FALSE(e.editor.SplitCells(1, 1)) << "a single cell splits into nothing";
    // addTable clears the undo list, so a refused command that left a step would show here.
    EXPECT_FALSE(e.editor.CanUndo());
}

TEST(TableEdit, Selections) {
    struct Case {
        const char* name;
        // The command is held as a pointer to a member function, so the four selections can share
        // one loop.
        bool (TRVEditor::*select)();
        TRVCellRange expected;
    };
    const Case cases[] = {
        {"table", &TRVEditor::SelectTable, {0, 0, 2, 2}},
        {"rows", &TRVEditor::SelectRows, {1, 0, 1, 2}},
        {"columns", &TRVEditor::SelectCols, {0, 2, 2, 2}},
        {"cell", &TRVEditor::SelectCell, {1, 2, 1, 2}},
    };
    for (const Case& c : cases) {
        Edited e;
        TRVTableItemInfo* t = e.addTable(3, 3);
        // The caret is in row 1, column 2, so "rows" must give row 1 over its full width and
        // "columns" column 2 over its full height.
        e.editor.SetEditedCell(t->Cell(1, 2));
        // The inner parentheses are needed because a call binds more tightly than ".*".
        EXPECT_TRUE((e.editor.*c.select)()) << c.name;
        EXPECT_EQ(e.editor.CellSelection(), c.expected) << c.name;
    }
    Edited plain;
    EXPECT_FALSE(plain.editor.SelectTable()) << "no table at the caret";
}

TEST(TableEdit, SortTextBordersColours) {
    const auto texts = [](Edited& e, QStringList rows) {
        TRVTableItemInfo* t = e.table();
        // Only column 1 is overwritten. Column 0 keeps "r,0" with the row's first place, so the
        // expected text shows where each whole row went.
        for (int r = 0; r < rows.size(); ++r) t->Cell(r, 1)->GetItem(0)->ItemText = rows[r];
    };
    RunFormatCases({
        gridCase(
            "sort ascending by the second column",
            [&](Edited& e) {
                e.addTable(3, 2);
                // Sorted, "apple" from row 1 comes first, then "fig" from row 2 and "pear" from
                // row 0.
                texts(e, {"pear", "apple", "fig"});
            },
            [](Edited& e) { e.editor.SortTable(1, true, false); }, "1,0 apple|2,0 fig|0,0 pear"),
        gridCase(
            "sort descending below a heading",
            [&](Edited& e) {
                e.addTable(3, 2);
                // The heading "name" stays on top although descending order alone would also put
                // it first; the rows below it are then "fig" and "apple".
                texts(e, {"name", "apple", "fig"});
            },
            [](Edited& e) { e.editor.SortTable(1, false, true); }, "0,0 name|2,0 fig|1,0 apple"),
        {"table to text: a paragraph per row, tabs between cells", table3(0, 0),
         [](Edited& e) { e.editor.TableToText(); },
         [](Edited& e) {
             EXPECT_EQ(e.table(), nullptr);
             // Each T stands for a tab item and is replaced by its "[n]" form. No other part of
             // the string holds a capital T.
             QString expected = "alpha beta|gamma|delta|0,0T0,1T0,2|1,0T1,1T1,2|2,0T2,1T2,2";
             EXPECT_EQ(e.shape(), expected.replace("T", QStringLiteral("[%1]").arg(rvsTab)));
         }},
        {"split the table above the caret's row", table3(1, 2),
         [](Edited& e) { e.editor.SplitTable(); },
         [](Edited& e) {
             EXPECT_EQ(e.shape(), QStringLiteral("alpha beta|gamma|delta|[%1]|[%1]").arg(rvsTable));
             EXPECT_EQ(e.grid(), "0,0 0,1 0,2") << "the first table keeps the rows above";
             // The first table was item 3, and the rows from the caret's row down form a new table
             // behind it. grid() reads the first table only, so the second is fetched by its
             // index.
             auto* lower = dynamic_cast<TRVTableItemInfo*>(e.doc.GetItem(4));
             ASSERT_NE(lower, nullptr);
             EXPECT_EQ(lower->RowCount(), 2);
             // Row 1 of the old table is row 0 of the lower one, so the caret stays in the same
             // cell content.
             EXPECT_EQ(e.editor.EditedCell(), lower->Cell(0, 2));
         }},
        {"left and bottom borders of a range",
         [](Edited& e) {
             table3(0, 0, {0, 0, 0, 1})(e);
             // The borders are switched off first, so the check can tell that the command turned
             // on left and bottom and left top and right alone.
             e.editor.SetCellBorders(rvcsAll, false);
         },
         [](Edited& e) { e.editor.SetCellBorders(rvcsLeft | rvcsBottom, true); },
         [](Edited& e) {
             const TRVBooleanRect b = e.table()->Cell(0, 1)->VisibleBorders;
             EXPECT_TRUE(b.Left && b.Bottom && !b.Top && !b.Right);
             // Cell (1, 1) lies directly under the range. Its top border was never switched off,
             // even though it meets the bottom edge of (0, 1).
             EXPECT_TRUE(e.table()->Cell(1, 1)->VisibleBorders.Top) << "outside the range";
         }},
        {"shading of the edited cell", table3(2, 2),
         [](Edited& e) { e.editor.SetCellColor(0x00FFFF); },
         [](Edited& e) {
             EXPECT_EQ(e.table()->Cell(2, 2)->Color, 0x00FFFF);
             // With no range selected the colour goes to the edited cell, and its neighbour keeps
             // none.
             EXPECT_EQ(e.table()->Cell(2, 1)->Color, clNone);
         }},
        {"vertical alignment of a range", table3(0, 0, {0, 0, 2, 0}),
         [](Edited& e) { e.editor.SetCellVAlign(rvcMiddle); },
         [](Edited& e) {
             EXPECT_EQ(e.table()->Cell(2, 0)->VAlign, rvcMiddle);
             EXPECT_EQ(e.table()->Cell(2, 1)->VAlign, rvcVDefault);
         }},
    });
}

TEST(TableEdit, SortRefusesRowsAMergedCellSpans) {
    Edited e;
    mergedMiddleColumn(e);
    // Column 0 has no merged cell itself, but the one in column 1 ties rows 0 to 2 together, so
    // they cannot change places one by one.
    EXPECT_FALSE(e.editor.SortTable(0, true, false));
    EXPECT_FALSE(e.editor.CanUndo());
}

TEST(TableEdit, UndoBringsTheEditedCellBack) {
    Edited e;
    TRVTableItemInfo* t = e.addTable(2, 2);
    e.editor.SetEditedCell(t->Cell(1, 1));
    e.editor.DeleteTable();
    ASSERT_TRUE(e.editor.Undo());
    // The table is looked up again after the undo, and t is not used once the table has been
    // deleted.
    ASSERT_NE(e.table(), nullptr);
    EXPECT_EQ(e.editor.EditedCell(), e.table()->Cell(1, 1));
    // Typing shows that the editor really works in the restored cell: the "x" lands before "1,1"
    // there and not in the document around the table.
    e.editor.InsertText("x");
    EXPECT_EQ(e.grid(), "0,0 0,1|1,0 x1,1");
}
