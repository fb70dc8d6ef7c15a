// Every action's state in a plain paragraph, a list, a cell range and a read-only editor, and
// the commands run through Execute (each one undo step).
#include <gtest/gtest.h>

#include "ActionsFixture.h"

using namespace fxn;
using namespace fxn::test;

namespace {

// A state as text: "-" disabled, "E" enabled, "EC" enabled and checked.
QString stateText(const TRVActionState& s) {
    // Enabled is tested first, so a state that is checked but disabled also reads "-".
    return !s.Enabled  ? QStringLiteral("-")
           : s.Checked ? QStringLiteral("EC")
                       : QStringLiteral("E");
}

// The values index the array of expected states in EveryActionInFourPlaces, so their order must
// stay that of the four state fields in Row.
enum Where { Plain, List, CellRange, ReadOnly };

// Brings a fresh fixture into one of the four places. Plain needs no more than the caret set
// first; the other places build on it.
void setUp(ActionsFixture& f, Where where) {
    f.editor.SetCaret(1, 2);
    if (where == List) {
        f.editor.SelectAll();
        f.format.ToggleList(TRVStandardList::Bullets);
        // List markers are items of their own. With one text item in a paragraph the sequence
        // becomes marker, text, marker, text, so the text that was item 1 is now item 3.
        f.editor.SetCaret(3, 2);
    } else if (where == CellRange) {
        f.addTable();
        // The range covers the first two cells of the top row. Two cells are needed for merging to
        // be enabled, while splitting stays disabled because neither is merged.
        f.editor.SetCellSelection(0, 0, 0, 1);
    } else if (where == ReadOnly) {
        f.control.SetReadOnly(true);
    }
}

// One action and its expected state in each place, written in the notation of stateText.
struct Row {
    const char* name;
    const char* plain;
    const char* list;
    const char* range;
    const char* readOnly;
};

// The same states in the four places for the actions that only need an editor.
#define EDITS(name) \
    { name, "E", "E", "E", "-" }
// Table commands need a cell to work on, so of the four places just the cell range enables them.
#define TABLE(name) \
    { name, "-", "-", "E", "-" }

// Rows written out in full are the exceptions. Left alignment, 100 percent spacing and no clearing
// are checked because a new paragraph already has them. Removing a page break, editing a note, and
// splitting cells or the table are disabled everywhere, since no place here offers what they need.
// The style inspector and Select All stay enabled in a read-only editor because they change
// nothing.
const Row kRows[] = {
    EDITS("rvActionFontEx"),
    EDITS("rvActionFontBold"),
    EDITS("rvActionFontItalic"),
    EDITS("rvActionFontUnderline"),
    EDITS("rvActionFontStrikeout"),
    EDITS("rvActionSubscript"),
    EDITS("rvActionSuperscript"),
    EDITS("rvActionFontGrowOnePoint"),
    EDITS("rvActionFontShrinkOnePoint"),
    EDITS("rvActionTextColorStandard"),
    EDITS("rvActionFontHighlightStandard"),
    EDITS("rvActionCharCase"),
    {"rvActionParaBullets", "E", "EC", "E", "-"},
    EDITS("rvActionParaNumbering"),
    EDITS("rvActionParaList"),
    EDITS("rvActionParagraph"),
    {"rvActionAlignLeft", "EC", "EC", "EC", "-"},
    EDITS("rvActionAlignRight"),
    EDITS("rvActionAlignCenter"),
    EDITS("rvActionAlignJustify"),
    EDITS("rvActionIndentInc"),
    EDITS("rvActionIndentDec"),
    {"rvActionLineSpacing100", "EC", "EC", "EC", "-"},
    EDITS("rvActionLineSpacing150"),
    EDITS("rvActionLineSpacing200"),
    EDITS("rvActionParaBorder"),
    EDITS("rvActionClearBoth"),
    EDITS("rvActionClearLeft"),
    EDITS("rvActionClearRight"),
    {"rvActionClearNone", "EC", "EC", "EC", "-"},
    EDITS("rvActionInsertFile"),
    EDITS("rvActionInsertHLine"),
    EDITS("rvActionInsertSymbol"),
    EDITS("rvActionInsertHyperlink"),
    EDITS("rvActionInsertPictureStandard"),
    EDITS("rvActionInsertPageBreak"),
    {"rvActionRemovePageBreak", "-", "-", "-", "-"},
    EDITS("rvActionBookmarks"),
    EDITS("rvActionInsertFootnote"),
    EDITS("rvActionInsertEndnote"),
    {"rvActionEditNote", "-", "-", "-", "-"},
    EDITS("rvActionStyleTemplates"),
    {"rvActionStyleInspector", "E", "E", "E", "E"},
    EDITS("rvActionStyleClearFormat"),
    EDITS("rvActionInsertTable"),
    TABLE("rvActionTableInsertRowsBelow"),
    TABLE("rvActionTableInsertRowsAbove"),
    TABLE("rvActionTableInsertColLeft"),
    TABLE("rvActionTableInsertColRight"),
    TABLE("rvActionTableProperties"),
    TABLE("rvActionTableDeleteRows"),
    TABLE("rvActionTableDeleteCols"),
    TABLE("rvActionTableDeleteTable"),
    TABLE("rvActionTableSelectTable"),
    TABLE("rvActionTableSelectRows"),
    TABLE("rvActionTableSelectCols"),
    TABLE("rvActionTableSelectCell"),
    TABLE("rvActionTableMergeCells"),
    {"rvActionTableSplitCells", "-", "-", "-", "-"},
    {"rvActionTableCellLeftBorder", "-", "-", "EC", "-"},
    {"rvActionTableCellRightBorder", "-", "-", "EC", "-"},
    {"rvActionTableCellTopBorder", "-", "-", "EC", "-"},
    {"rvActionTableCellBottomBorder", "-", "-", "EC", "-"},
    TABLE("rvActionTableCellAllBorders"),
    TABLE("rvActionTableCellNoBorders"),
    TABLE("rvActionTableCellVAlignTop"),
    TABLE("rvActionTableCellVAlignMiddle"),
    TABLE("rvActionTableCellVAlignBottom"),
    {"rvActionTableSplit", "-", "-", "-", "-"},
    TABLE("rvActionTableToText"),
    TABLE("rvActionTableSort"),
    {"actnSelectAll", "E", "E", "E", "E"},
};

}  // namespace

TEST(ActionState, EveryActionInFourPlaces) {
    // An action added without a row stops the test here. A misspelt row name is caught later
    // instead, unless its row expects "-" in all four places, because an unknown name gives a
    // disabled state.
    ASSERT_EQ(TRVActions::Names().size(), int(std::size(kRows))) << "one row per action";
    for (const Where where : {Plain, List, CellRange, ReadOnly}) {
        // Each place starts from a new fixture, since setUp changes the document, the selection or
        // the read-only flag.
        ActionsFixture f;
        setUp(f, where);
        for (const Row& row : kRows) {
            // Listed in the order of Where, so `where` picks the column: CellRange is 2 and gives
            // row.range.
            const char* expected[] = {row.plain, row.list, row.range, row.readOnly};
            EXPECT_EQ(stateText(f.actions.State(row.name)).toStdString(), expected[where])
                << row.name << " in place " << where;
        }
    }
}

TEST(ActionState, WithoutADefaultEditorNothingIsEnabled) {
    ActionsFixture f;
    // The fixture's control and editor still exist. Losing the panel's default control is enough
    // to disable the whole set, and Execute must then refuse as well.
    f.panel.SetDefaultControl(nullptr);
    for (const QString& name : TRVActions::Names()) {
        EXPECT_FALSE(f.actions.State(name).Enabled) << name.toStdString();
        EXPECT_FALSE(f.actions.Execute(name)) << name.toStdString();
    }
    EXPECT_FALSE(f.actions.State("rvActionUnknown").Enabled);
}

TEST(ActionState, CheckedFollowsTheCaret) {
    ActionsFixture f;
    // The three commands below act on this same selection, so their effects add up on one stretch
    // of text.
    f.editor.SetSelection({0, 0}, {0, 5});
    EXPECT_TRUE(f.actions.Execute("rvActionFontBold"));
    EXPECT_TRUE(f.actions.State("rvActionFontBold").Checked);
    EXPECT_TRUE(f.actions.Execute("rvActionAlignCenter"));
    EXPECT_TRUE(f.actions.State("rvActionAlignCenter").Checked);
    // Alignments exclude one another: centring has to clear the check on left.
    EXPECT_FALSE(f.actions.State("rvActionAlignLeft").Checked);
    EXPECT_TRUE(f.actions.Execute("rvActionSuperscript"));
    EXPECT_TRUE(f.actions.State("rvActionSuperscript").Checked);
    // The last item stands for a paragraph the commands did not touch, so its state must show
    // neither the bold nor the centring.
    f.editor.SetCaret(f.doc.ItemCount() - 1, 1);
    EXPECT_FALSE(f.actions.State("rvActionFontBold").Checked) << "another paragraph";
    EXPECT_FALSE(f.actions.State("rvActionAlignCenter").Checked);
    f.editor.SetCaret(0, 2);
    EXPECT_TRUE(f.actions.State("rvActionFontBold").Checked);
}

TEST(ActionExecute, CommandsAreOneUndoStepEach) {
    struct Case {
        const char* action;
        // Looks at the document after the command and tells whether the expected change is there.
        std::function<bool(ActionsFixture&)> check;
    };
    // SizeDouble is twice the point size, so 22 is 11 points, one more than a 10-point start. A
    // list number of zero or more means the paragraph is in a list. The line and the footnote are
    // looked for at item 1, right behind "alpha".
    const Case cases[] = {
        {"rvActionFontBold",
         [](ActionsFixture& f) { return f.format.CurrentFont().Style.Has(fsBold); }},
        {"rvActionFontGrowOnePoint",
         [](ActionsFixture& f) { return f.format.CurrentFont().SizeDouble == 22; }},
        {"rvActionParaNumbering", [](ActionsFixture& f) { return f.format.CurrentListNo() >= 0; }},
        {"rvActionIndentInc",
         [](ActionsFixture& f) { return f.format.CurrentPara().LeftIndent == 24; }},
        {"rvActionInsertHLine",
         [](ActionsFixture& f) { return f.doc.GetItem(1)->StyleNo == rvsBreak; }},
        {"rvActionInsertFootnote",
         [](ActionsFixture& f) { return f.doc.GetItem(1)->StyleNo == rvsFootnote; }},
        {"rvActionInsertPageBreak",
         [](ActionsFixture& f) { return f.doc.GetItem(0)->PageBreakBefore(); }},
        {"rvActionCharCase",
         [](ActionsFixture& f) { return f.doc.GetItem(0)->ItemText == "ALPHA"; }},
    };
    for (const Case& c : cases) {
        ActionsFixture f({"alpha", "beta"});
        f.editor.SetSelection({0, 0}, {0, 5});
        // These two insert an item. With the caret at the end of "alpha" and nothing selected, the
        // text stays item 0 and the new item becomes item 1, where the checks look.
        if (QString(c.action) == "rvActionInsertHLine" ||
            QString(c.action) == "rvActionInsertFootnote")
            f.editor.SetCaret(0, 5);
        ASSERT_TRUE(f.actions.Execute(c.action)) << c.action;
        EXPECT_TRUE(c.check(f)) << c.action;
        // One Undo must leave nothing more to undo. This also relies on the fixture's own set-up
        // leaving no undo steps behind.
        EXPECT_TRUE(f.editor.Undo()) << c.action;
        EXPECT_FALSE(f.editor.CanUndo()) << c.action << ": more than one step";
    }
}

TEST(ActionExecute, TableCommandsThroughTheirDialogs) {
    ActionsFixture f;
    f.editor.SetCaret(1, 5);
    // Replaces the dialog: it fills in the values and returns true for OK.
    f.actions.Dialogs.InsertTable = [](TRVAInsertTableValues& v) {
        v.Rows = 3;
        v.Cols = 3;
        return true;
    };
    ASSERT_TRUE(f.actions.Execute("rvActionInsertTable"));
    // The command has to leave the caret inside the new table, otherwise there is no edited table.
    // The pointer is used again after the merge and the split, so both must keep this table item.
    TRVTableItemInfo* t = f.editor.EditedTable();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->RowCount(), 3);
    EXPECT_EQ(t->BestWidth, -100);
    // The whole top row of three cells is selected, hence the ColSpan of 3 after merging.
    // Splitting that cell into one row of three columns brings the span back to 1.
    f.editor.SetCellSelection(0, 0, 0, 2);
    EXPECT_TRUE(f.actions.State("rvActionTableMergeCells").Enabled);
    ASSERT_TRUE(f.actions.Execute("rvActionTableMergeCells"));
    EXPECT_EQ(t->Cell(0, 0)->ColSpan, 3);
    f.actions.Dialogs.SplitCells = [](TRVASplitCellsValues& v) {
        v.Rows = 1;
        v.Cols = 3;
        return true;
    };
    EXPECT_TRUE(f.actions.State("rvActionTableSplitCells").Enabled);
    ASSERT_TRUE(f.actions.Execute("rvActionTableSplitCells"));
    EXPECT_EQ(t->Cell(0, 0)->ColSpan, 1);
    // A dialog answering Cancel changes nothing; refused values are not taken.
    f.actions.Dialogs.SplitCells = [](TRVASplitCellsValues& v) {
        // The answer is OK but no cell can be split into zero rows, so Execute itself has to
        // refuse.
        v.Rows = 0;
        return true;
    };
    EXPECT_FALSE(f.actions.Execute("rvActionTableSplitCells"));
    f.actions.Dialogs.InsertTable = [](TRVAInsertTableValues&) { return false; };
    EXPECT_FALSE(f.actions.Execute("rvActionInsertTable"));
}

TEST(ActionExecute, SilentFontAndColours) {
    ActionsFixture f;
    f.editor.SetSelection({0, 0}, {0, 5});
    EXPECT_TRUE(f.actions.ApplyFontName("Liberation Serif"));
    // The argument is in the doubled unit of SizeDouble: 28 means 14 points.
    EXPECT_TRUE(f.actions.ApplyFontSize(28));
    EXPECT_TRUE(f.actions.ApplyTextColor(0x0000FF));
    EXPECT_EQ(f.format.CurrentFont().FontName, "Liberation Serif");
    EXPECT_EQ(f.format.CurrentFont().SizeDouble, 28);
    EXPECT_EQ(f.format.CurrentFont().Color, 0x0000FF);
    EXPECT_FALSE(f.format.CurrentFont().Style.Has(fsBold)) << "only the name or the size";
    // Zero is no font size and is refused even though a selection is there to take it.
    EXPECT_FALSE(f.actions.ApplyFontSize(0));
    f.control.SetReadOnly(true);
    EXPECT_FALSE(f.actions.ApplyFontName("Arial"));
}

TEST(ActionPanel, TheLastFocusedControlIsTheDefaultEditor) {
    ActionsFixture f;
    TRVEditControl other;
    TRVDocument doc2(&f.style);
    doc2.AddText("x", 0, 0);
    TRVEditor editor2(doc2);
    other.SetEditor(&editor2);
    f.control.show();
    other.show();
    // Focus goes to a widget in the active window, and processEvents lets the focus change reach
    // the panel before it is asked.
    QApplication::setActiveWindow(&other);
    other.setFocus();
    QApplication::processEvents();
    EXPECT_EQ(f.panel.DefaultControl(), &other);
    other.clearFocus();
    QApplication::processEvents();
    EXPECT_EQ(f.panel.DefaultControl(), &other) << "the last focused stays the default";
    {
        // The control is destroyed at the end of this block while it is the default. The panel
        // must drop the pointer and not fall back to `other`, which had the focus before.
        auto gone = std::make_unique<TRVEditControl>();
        f.panel.SetDefaultControl(gone.get());
    }
    EXPECT_EQ(f.panel.DefaultControl(), nullptr) << "a control that is gone is no default";
}
