// Text attributes, sizes, colours, case and clearing on a selection and on the text typed next.
#include <gtest/gtest.h>

#include "EditFormatFixture.h"

using namespace fxn;
using namespace fxn::test;

namespace {
// "beta" of the first paragraph, selected.
void selectBeta(Edited& e) {
    // Offsets count characters within the paragraph's text: "alpha " takes 0 to 5, so 6 to 10
    // covers exactly the four letters of "beta". It relies on "alpha beta" still being one piece,
    // so call it before any formatting splits that text.
    e.select("alpha beta", 6, 10);
}
}  // namespace

// Each entry gives a name, a preparation that sets the selection, the command to test and the
// check of the result. The checks look texts up by their exact content, so they also pin down
// where a text was split.
TEST(TextFormat, AttributesOnTheSelection) {
    RunFormatCases({
        {"bold", selectBeta, [](Edited& e) { e.format.SetFontStyle(fsBold, true); },
         [](Edited& e) {
             // Formatting offsets 6 to 10 splits the text in two, and the lookups use the new
             // pieces: "beta" and "alpha " with its trailing space.
             EXPECT_TRUE(e.font("beta").Style.Has(fsBold));
             EXPECT_FALSE(e.font("alpha ").Style.Has(fsBold));
             // The shape joins paragraphs with "|" and doesn't show splits inside one, so "alpha "
             // and "beta" still read as "alpha beta".
             EXPECT_EQ(e.shape(), "alpha beta|gamma|delta");
         }},
        {"toggle turns on what the caret's text lacks", selectBeta,
         [](Edited& e) { e.format.ToggleFontStyle(fsItalic); },
         [](Edited& e) { EXPECT_TRUE(e.font("beta").Style.Has(fsItalic)); }},
        {"toggle turns off what the caret's text has",
         [](Edited& e) {
             selectBeta(e);
             e.format.SetFontStyle(fsUnderline, true);
             // After the underline "beta" is a text of its own, so its offsets now run from 0 to 4
             // instead of 6 to 10.
             e.select("beta", 0, 4);
         },
         [](Edited& e) { e.format.ToggleFontStyle(fsUnderline); },
         [](Edited& e) { EXPECT_FALSE(e.font("beta").Style.Has(fsUnderline)); }},
        {"strike-out over two paragraphs",
         [](Edited& e) {
             // Runs from before "beta" in the first paragraph to after "ga" in the second, so both
             // ends fall inside a text and each has to be split.
             e.editor.SetSelection({0, 6}, {1, 2});
         },
         [](Edited& e) { e.format.SetFontStyle(fsStrikeOut, true); },
         [](Edited& e) {
             EXPECT_TRUE(e.font("beta").Style.Has(fsStrikeOut));
             EXPECT_TRUE(e.font("ga").Style.Has(fsStrikeOut));
             // "gamma" is cut at offset 2, and the part behind the cut must keep its old style.
             EXPECT_FALSE(e.font("mma").Style.Has(fsStrikeOut));
         }},
        {"subscript", selectBeta, [](Edited& e) { e.format.SetSubSuperScript(rvsssSubscript); },
         [](Edited& e) { EXPECT_EQ(e.font("beta").SubSuperScriptType, rvsssSubscript); }},
        {"superscript", selectBeta, [](Edited& e) { e.format.SetSubSuperScript(rvsssSuperScript); },
         [](Edited& e) { EXPECT_EQ(e.font("beta").SubSuperScriptType, rvsssSuperScript); }},
        {"font name and size through the font values", selectBeta,
         [](Edited& e) {
             TCustomRVFontInfo f;
             f.FontName = "Liberation Serif";
             // SizeDouble counts half points, so 28 means 14 points.
             f.SizeDouble = 28;
             // The second argument names the properties to take from f. Its other values are
             // defaults and must not reach the text.
             e.format.ApplyFont(f, {rvfiFontName, rvfiSize});
         },
         [](Edited& e) {
             EXPECT_EQ(e.font("beta").FontName, "Liberation Serif");
             EXPECT_EQ(e.font("beta").SizeDouble, 28);
             EXPECT_FALSE(e.font("beta").Style.Has(fsBold)) << "only the given properties";
         }},
        {"the text of a selected table's cells",
         [](Edited& e) {
             e.addTable(2, 2);
             // With no cell being edited, SelectAll takes the whole document. That is why "gamma"
             // outside the table and "1,1" inside it both have to turn bold.
             e.editor.SetEditedCell(nullptr);
             e.editor.SelectAll();
         },
         [](Edited& e) { e.format.SetFontStyle(fsBold, true); },
         [](Edited& e) {
             EXPECT_TRUE(e.font("gamma").Style.Has(fsBold));
             EXPECT_TRUE(e.font("1,1").Style.Has(fsBold));
         }},
        {"a cell range: every text of its cells",
         [](Edited& e) {
             e.addTable(2, 2);
             // The range covers cells "0,1" and "1,1". Cell "0,0" lies beside it and serves as the
             // check that nothing outside the range changes.
             e.editor.SetCellSelection(0, 1, 1, 1);
         },
         [](Edited& e) { e.format.SetFontStyle(fsItalic, true); },
         [](Edited& e) {
             EXPECT_TRUE(e.font("0,1").Style.Has(fsItalic));
             EXPECT_TRUE(e.font("1,1").Style.Has(fsItalic));
             EXPECT_FALSE(e.font("0,0").Style.Has(fsItalic));
         }},
    });
}

// ChangeFontSize takes whole points while SizeDouble holds half points, so one step moves the
// value by 2 from the starting 20. A step of -50 would give 20 - 100 = -80, and the result is held
// at 2, which is one point.
TEST(TextFormat, SizeStepsAndColours) {
    RunFormatCases({
        {"grow one point", selectBeta, [](Edited& e) { e.format.ChangeFontSize(1); },
         [](Edited& e) {
             EXPECT_EQ(e.font("beta").SizeDouble, 22);
             EXPECT_EQ(e.font("alpha ").SizeDouble, 20);
         }},
        {"shrink one point", selectBeta, [](Edited& e) { e.format.ChangeFontSize(-1); },
         [](Edited& e) { EXPECT_EQ(e.font("beta").SizeDouble, 18); }},
        {"shrinking stops at one point", selectBeta,
         [](Edited& e) { e.format.ChangeFontSize(-50); },
         [](Edited& e) { EXPECT_EQ(e.font("beta").SizeDouble, 2); }},
        {"texts of different sizes each grow",
         [](Edited& e) {
             selectBeta(e);
             // Makes "beta" 20 + 8 = 28 while the text around it stays at 20, so the next command
             // meets two sizes in one selection.
             e.format.ChangeFontSize(4);
             e.editor.SetSelection({0, 0}, {1, 5});
         },
         [](Edited& e) { e.format.ChangeFontSize(1); },
         [](Edited& e) {
             // Each text grows from its own size: 28 + 2 = 30 here and 20 + 2 = 22 for "alpha ".
             // Setting one common size would fail one of the two checks.
             EXPECT_EQ(e.font("beta").SizeDouble, 30);
             EXPECT_EQ(e.font("alpha ").SizeDouble, 22);
         }},
        {"text colour", selectBeta, [](Edited& e) { e.format.SetTextColor(0x0000FF); },
         [](Edited& e) { EXPECT_EQ(e.font("beta").Color, 0x0000FF); }},
        {"highlight", selectBeta, [](Edited& e) { e.format.SetTextBackColor(0x00FFFF); },
         [](Edited& e) {
             // Colours keep red in the lowest byte, so 0x00FFFF is red plus green, a yellow.
             EXPECT_EQ(e.font("beta").BackColor, 0x00FFFF);
             EXPECT_EQ(e.font("alpha ").BackColor, clNone);
         }},
    });
}

TEST(TextFormat, CaseAndClearFormat) {
    RunFormatCases({
        {"upper", selectBeta, [](Edited& e) { e.format.ChangeCase(rvccUpper); },
         [](Edited& e) { EXPECT_EQ(e.shape(), "alpha BETA|gamma|delta"); }},
        {"title over two paragraphs",
         [](Edited& e) {
             // The selection ends after the last letter of "gamma", so "delta" has to stay in
             // lower case.
             e.editor.SetSelection({0, 0}, {1, 5});
         },
         [](Edited& e) { e.format.ChangeCase(rvccTitle); },
         [](Edited& e) { EXPECT_EQ(e.shape(), "Alpha Beta|Gamma|delta"); }},
        {"lower",
         [](Edited& e) {
             e.select("alpha beta", 0, 10);
             e.format.ChangeCase(rvccUpper);
             // Selected by position this time, because the text now reads "ALPHA BETA" and no
             // longer matches "alpha beta".
             e.editor.SetSelection({0, 0}, {0, 10});
         },
         [](Edited& e) { e.format.ChangeCase(rvccLower); },
         [](Edited& e) { EXPECT_EQ(e.shape(), "alpha beta|gamma|delta"); }},
        {"toggle", [](Edited& e) { e.select("alpha beta", 0, 3); },
         [](Edited& e) { e.format.ChangeCase(rvccToggle); },
         [](Edited& e) { EXPECT_EQ(e.shape(), "ALPha beta|gamma|delta"); }},
        {"clear format keeps the link's jump",
         [](Edited& e) {
             // Index 1 is "gamma" only while each paragraph is a single text, so this comes before
             // any formatting. It sets the style number on the item directly, without an editor
             // command.
             e.doc.GetItem(1)->StyleNo = 4;  // "gamma" as a link
             e.editor.SetSelection({0, 0}, {1, 5});
             e.format.SetFontStyle(fsBold, true);
             e.format.SetTextColor(0x0000FF);
             e.editor.SetSelection({0, 0}, {1, 5});
         },
         [](Edited& e) { e.format.ClearFormat(); },
         [](Edited& e) {
             // Plain text goes back to style 0.
             EXPECT_EQ(e.find("alpha beta")->StyleNo, 0);
             // The link loses its bold and its colour but must keep Jump, so clearing can't treat
             // it exactly like the plain text before it.
             EXPECT_TRUE(e.font("gamma").Jump);
             EXPECT_FALSE(e.font("gamma").Style.Has(fsBold));
             EXPECT_EQ(e.font("gamma").Color, e.style.TextStyles[0].Color);
         }},
    });
}

TEST(TextFormat, CaseCommandCycles) {
    struct Case {
        const char* text;
        TRVCharCase next;
    };
    // The cycle runs lower, upper, title and back to lower. Mixed case such as "aBc" fits none of
    // these steps and goes to lower.
    for (const Case& c : {Case{"abc", rvccUpper}, Case{"ABC", rvccTitle}, Case{"Abc", rvccLower},
                          Case{"aBc", rvccLower}}) {
        Edited e({c.text});
        e.editor.SelectAll();
        EXPECT_EQ(e.format.NextCase(), c.next) << c.text;
    }
}

TEST(TextFormat, WithoutSelectionTheTextTypedNextTakesTheAttributes) {
    Edited e;
    // Places the caret between "alpha" and the space, with nothing selected.
    e.editor.SetCaret(0, 5);
    // This snapshot is used twice: formatting alone must not change it, and undoing the typing
    // must bring it back.
    const QByteArray before = e.items();
    e.format.SetFontStyle(fsBold, true);
    // Adds to the pending bold instead of replacing it: the next text is due at 20 + 4 = 24 half
    // points.
    e.format.ChangeFontSize(2);
    EXPECT_EQ(e.items(), before) << "the document stays as it was";
    EXPECT_FALSE(e.editor.CanUndo());
    EXPECT_TRUE(e.format.CurrentFont().Style.Has(fsBold)) << "the caret shows what comes next";
    // Typing is what puts the pending attributes into the document, as a separate text "XY"
    // between "alpha" and " beta".
    e.editor.InsertText("XY");
    EXPECT_EQ(e.shape(), "alphaXY beta|gamma|delta");
    EXPECT_TRUE(e.font("XY").Style.Has(fsBold));
    EXPECT_EQ(e.font("XY").SizeDouble, 24);
    EXPECT_FALSE(e.font("alpha").Style.Has(fsBold));
    // One undo has to remove both letters and also rejoin the text they split, or the items would
    // differ from the snapshot.
    ASSERT_TRUE(e.editor.Undo());
    EXPECT_EQ(e.items(), before);
}
