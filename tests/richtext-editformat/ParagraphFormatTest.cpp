// Paragraph alignment, indents, spacing, floats, borders, page breaks, lists and list levels.
#include <gtest/gtest.h>

#include "EditFormatFixture.h"
#include "richtext/RVNumbering.h"

using namespace fxn;
using namespace fxn::test;

namespace {
// From inside the first paragraph to inside the second.
void selectTwo(Edited& e) {
    // Both ends lie inside a paragraph, yet the commands must change the two paragraphs whole.
    // "delta", item 2, stays outside and shows that nothing else changed.
    e.editor.SetSelection({0, 3}, {1, 2});
}
void caretInGamma(Edited& e) {
    e.editor.SetCaret(1, 2);
}

// The markers of the document: "list.level:shown" per list paragraph, "-" for the others.
QString lists(Edited& e) {
    QStringList out;
    for (int i = 0; i < e.doc.ItemCount(); ++i) {
        // Items that continue a paragraph are skipped, so there is one entry per paragraph. A
        // marker is looked for only in a paragraph's first item. "0.1:1." means list 0, level 1,
        // shown as "1.".
        if (!e.doc.IsParaStart(i)) continue;
        const auto* m = dynamic_cast<const TRVMarkerItemInfo*>(e.doc.GetItem(i));
        out << (m ? QStringLiteral("%1.%2:%3").arg(m->ListNo).arg(m->Level).arg(m->DisplayString)
                  : QStringLiteral("-"));
    }
    return out.join(u' ');
}
}  // namespace

TEST(ParagraphFormat, Paragraphs) {
    RunFormatCases({
        {"centre the selected paragraphs", selectTwo,
         [](Edited& e) { e.format.SetAlignment(rvaCenter); },
         [](Edited& e) {
             EXPECT_EQ(e.para("alpha beta").Alignment, rvaCenter);
             EXPECT_EQ(e.para("gamma").Alignment, rvaCenter);
             EXPECT_EQ(e.para("delta").Alignment, rvaLeft);
             EXPECT_EQ(e.find("gamma")->ParaNo, 1) << "the equal style there is reused";
         }},
        {"justify the caret's paragraph", caretInGamma,
         [](Edited& e) { e.format.SetAlignment(rvaJustify); },
         [](Edited& e) {
             EXPECT_EQ(e.para("gamma").Alignment, rvaJustify);
             EXPECT_EQ(e.para("delta").Alignment, rvaLeft);
         }},
        {"indent by two steps", caretInGamma, [](Edited& e) { e.format.ChangeIndent(2); },
         [](Edited& e) { EXPECT_EQ(e.para("gamma").LeftIndent, 48); }},
        {"outdent never goes below 0",
         [](Edited& e) {
             caretInGamma(e);
             // One step is 24, as two steps give 48 in the case above. Three steps back from 24
             // would reach -48, and the indent is held at 0.
             e.format.ChangeIndent(1);
         },
         [](Edited& e) { e.format.ChangeIndent(-3); },
         [](Edited& e) { EXPECT_EQ(e.para("gamma").LeftIndent, 0); }},
        {"line spacing 150 %", selectTwo, [](Edited& e) { e.format.SetLineSpacing(150); },
         [](Edited& e) {
             EXPECT_EQ(e.para("gamma").LineSpacing, 150);
             // The number 150 is a percentage only together with this type, so both are checked.
             EXPECT_EQ(e.para("gamma").LineSpacingType, rvlsPercent);
             EXPECT_EQ(e.para("delta").LineSpacing, 100);
         }},
        {"clear both sides", selectTwo, [](Edited& e) { e.format.SetClear(true, true); },
         [](Edited& e) {
             EXPECT_TRUE(e.doc.GetClearLeft(0) && e.doc.GetClearRight(0));
             EXPECT_TRUE(e.doc.GetClearLeft(1) && e.doc.GetClearRight(1));
             EXPECT_FALSE(e.doc.GetClearLeft(2));
         }},
        {"border and background", caretInGamma,
         [](Edited& e) {
             TRVBorder b;
             b.Style = rvbDouble;
             b.Width = 2;
             TRVBackgroundRect bg;
             bg.Color = 0x00FF00;
             e.format.SetParaBorder(b, bg);
         },
         [](Edited& e) {
             EXPECT_EQ(e.para("gamma").Border.Style, rvbDouble);
             EXPECT_EQ(e.para("gamma").Border.Width, 2);
             EXPECT_EQ(e.para("gamma").Background.Color, 0x00FF00);
         }},
        {"page break before the caret's paragraph", caretInGamma,
         [](Edited& e) { e.format.SetPageBreak(true); },
         [](Edited& e) { EXPECT_TRUE(e.doc.GetItem(1)->PageBreakBefore()); }},
        {"a table's cells in a whole-document selection",
         [](Edited& e) {
             e.addTable(1, 2);
             // addTable leaves the caret in cell (0, 0). Without an edited cell, SelectAll takes
             // the document with the table in it.
             e.editor.SetEditedCell(nullptr);
             e.editor.SelectAll();
         },
         [](Edited& e) { e.format.SetAlignment(rvaRight); },
         [](Edited& e) {
             EXPECT_EQ(e.para("alpha beta").Alignment, rvaRight);
             // find() also looks inside table cells, so a cell's paragraph can be read by its
             // text.
             EXPECT_EQ(e.para("0,1").Alignment, rvaRight);
         }},
        {"cell alignment: the cells' paragraphs and their vertical place",
         [](Edited& e) {
             e.addTable(2, 2);
             // The arguments are top row, left column, bottom row and right column: here both
             // cells of the first row.
             e.editor.SetCellSelection(0, 0, 0, 1);
         },
         [](Edited& e) { e.format.SetCellAlignment(rvaCenter, rvcBottom); },
         [](Edited& e) {
             EXPECT_EQ(e.para("0,1").Alignment, rvaCenter);
             // The second row is outside the range. Horizontal alignment belongs to the paragraphs
             // in a cell and vertical alignment to the cell, so each is read from its own place.
             EXPECT_EQ(e.para("1,1").Alignment, rvaLeft);
             EXPECT_EQ(e.table()->Cell(0, 1)->VAlign, rvcBottom);
             EXPECT_EQ(e.table()->Cell(1, 0)->VAlign, rvcVDefault);
         }},
    });
}

TEST(ParagraphFormat, Lists) {
    RunFormatCases({
        {"bullets on the selected paragraphs", selectTwo,
         [](Edited& e) { e.format.ToggleList(TRVStandardList::Bullets); },
         [](Edited& e) {
             // One arg() call fills both %1 places, since they carry the same number.
             EXPECT_EQ(lists(e), QStringLiteral("0.0:%1 0.0:%1 -").arg(QChar(0xB7)));
             EXPECT_EQ(e.shape(), "[-11]alpha beta|[-11]gamma|delta");
             EXPECT_FALSE(e.style.ListStyles[0].HasNumbering());
             const auto [s, end] = e.editor.SelectionBounds();
             // Each listed paragraph gets a marker item in front of its text. "alpha beta" moves
             // from item 0 to 1 and "gamma" from item 1 to 3, so {0, 3} to {1, 2} becomes {1, 3}
             // to {3, 2}, with the offsets unchanged.
             EXPECT_EQ(s, (TRVEditPosition{1, 3})) << "the selection moved with the text";
             EXPECT_EQ(end, (TRVEditPosition{3, 2}));
         }},
        {"numbering counts the paragraphs", [](Edited& e) { e.editor.SelectAll(); },
         [](Edited& e) { e.format.ToggleList(TRVStandardList::Numbering); },
         [](Edited& e) { EXPECT_EQ(lists(e), "0.0:1. 0.0:2. 0.0:3."); }},
        {"toggling a list off takes the markers away",
         [](Edited& e) {
             e.editor.SelectAll();
             // This toggle belongs to the set-up: the runner saves the items after it and undoes
             // one step, so undo must bring the bullets back and not the plain paragraphs.
             e.format.ToggleList(TRVStandardList::Bullets);
             e.editor.SelectAll();
         },
         [](Edited& e) { e.format.ToggleList(TRVStandardList::Bullets); },
         [](Edited& e) {
             EXPECT_EQ(lists(e), "- - -");
             EXPECT_EQ(e.shape(), "alpha beta|gamma|delta");
         }},
        {"numbering over bullets changes the list",
         [](Edited& e) {
             e.editor.SelectAll();
             // The bullets take list 0, so the numbering comes as list 1 and the expected entries
             // begin with "1.0".
             e.format.ToggleList(TRVStandardList::Bullets);
             e.editor.SelectAll();
         },
         [](Edited& e) { e.format.ToggleList(TRVStandardList::Numbering); },
         [](Edited& e) { EXPECT_EQ(lists(e), "1.0:1. 1.0:2. 1.0:3."); }},
        {"a level deeper and its own count",
         [](Edited& e) {
             e.editor.SelectAll();
             e.format.ToggleList(TRVStandardList::Numbering);
             // With the markers in, the items are marker, "alpha beta", marker, "gamma", so
             // "gamma" is item 3. Its new level starts at 1, and "delta" goes on with 2 because
             // the deeper paragraph does not count on level 0.
             e.editor.SetCaret(3, 1);  // in "gamma"
         },
         [](Edited& e) { e.format.ChangeListLevel(1); },
         [](Edited& e) { EXPECT_EQ(lists(e), "0.0:1. 0.1:1. 0.0:2."); }},
        {"a list in an empty paragraph",
         [](Edited& e) {
             e.editor.SetCaret(2, 5);
             // The line break adds an empty fourth paragraph, item 3.
             e.editor.InsertText("\n");
         },
         [](Edited& e) { e.format.ToggleList(TRVStandardList::Bullets); },
         [](Edited& e) {
             EXPECT_EQ(e.shape(), "alpha beta|gamma|delta|[-11]");
             // The marker takes index 3 and the empty text moves to item 4. shape() prints nothing
             // for that text, so only the caret shows that it is there.
             EXPECT_EQ(e.editor.Caret(), (TRVEditPosition{4, 0})) << "after the marker";
         }},
    });
}

// This test does not use RunFormatCases, which reports a failure when a command leaves the items
// as they were.
TEST(ParagraphFormat, LevelsStayWithinTheList) {
    Edited e;
    e.editor.SelectAll();
    e.format.ToggleList(TRVStandardList::Bullets);
    e.editor.SetCaret(1, 0);
    // The toggle's own undo step is dropped, so CanUndo() below speaks of the level change alone.
    e.editor.ClearUndo();
    e.format.ChangeListLevel(-1);
    EXPECT_FALSE(e.editor.CanUndo()) << "level 0 is the first: nothing changed";
    // Twelve steps are more than the list has room for: the levels run from 0 to 8, and the steps
    // past 8 leave the level there.
    for (int i = 0; i < 12; ++i) e.format.ChangeListLevel(1);
    int level = 0;
    EXPECT_EQ(e.format.CurrentListNo(&level), 0);
    EXPECT_EQ(level, 8);
}
