// The action dialogs' value records without widgets: read from the editor, checked, applied.
#include <gtest/gtest.h>

#include "ActionsFixture.h"

using namespace fxn;
using namespace fxn::test;

// Changed() compares the record with what From read, and Apply writes just that difference. A
// selection of mixed text therefore keeps the formatting that was not touched.
TEST(DialogValues, FontAppliesOnlyWhatChanged) {
    ActionsFixture f;
    f.editor.SetSelection({0, 0}, {0, 5});
    f.format.SetFontStyle(fsItalic, true);
    // Making "alpha" italic split the first paragraph into two items, so "gamma" moved from item 1
    // to item 2. The selection runs backwards from its end to offset 2 in "alpha", which leaves
    // the caret there.
    f.editor.SetSelection({2, 5}, {0, 2});  // italic and plain text, the caret in the italic
    TRVAFontValues v = TRVAFontValues::From(f.format);
    EXPECT_TRUE(v.Font.Style.Has(fsItalic)) << "from the caret's text";
    EXPECT_TRUE(v.Changed().Empty());
    v.Font.Style.Include(fsBold);
    v.Font.SizeDouble = 24;
    // SizeDouble is twice the font size, so 24 means size 12.
    EXPECT_EQ(v.Changed(), (TRVFontInfoProperties{rvfiBold, rvfiSize}));
    EXPECT_TRUE(v.Validate().isEmpty());
    v.Apply(f.format);
    // The selection began inside "alpha", so applying to it can split that item too. Counting from
    // the end finds "gamma" whatever its index is now.
    f.editor.SetCaret(f.doc.ItemCount() - 1, 2);  // in "gamma"
    EXPECT_TRUE(f.format.CurrentFont().Style.Has(fsBold));
    EXPECT_FALSE(f.format.CurrentFont().Style.Has(fsItalic)) << "italic was not changed";
    // A name made of blanks is refused like a missing one.
    v.Font.FontName = " ";
    EXPECT_FALSE(v.Validate().isEmpty());
}

// Validate returns the reason for a refusal, and an empty string means the values are accepted.
// Each case holds a function, so its record is built and checked only when the loop at the end
// calls it.
TEST(DialogValues, RefusedValues) {
    struct Case {
        const char* name;
        std::function<QString()> validate;
        bool accepted;
    };
    // Starts from a default record, lets the case change one or two fields and returns the
    // verdict. The first case changes nothing and must pass, so a later refusal is due to the
    // changed field.
    const auto para = [](auto change) {
        TRVAParagraphValues v;
        change(v.Para);
        return v.Validate();
    };
    const Case cases[] = {
        {"paragraph as it is", [&] { return para([](TCustomRVParaInfo&) {}); }, true},
        {"negative indent", [&] { return para([](TCustomRVParaInfo& p) { p.LeftIndent = -1; }); },
         false},
        {"first line left of the margin",
         [&] { return para([](TCustomRVParaInfo& p) { p.FirstIndent = -10; }); }, false},
        {"hanging first line inside the indent",
         [&] {
             // The first line starts at 20 - 10 = 10, still inside the margin. The same -10
             // without the left indent is refused in the case above.
             return para([](TCustomRVParaInfo& p) {
                 p.LeftIndent = 20;
                 p.FirstIndent = -10;
             });
         },
         true},
        {"line spacing 40 %",
         [&] { return para([](TCustomRVParaInfo& p) { p.LineSpacing = 40; }); }, false},
        {"symbol ©",
         [] {
             return TRVASymbolValues{"Arial", 0xA9}.Validate();
         },
         true},
        {"symbol outside the basic plane",
         [] {
             // A code above 0xFFFF takes two UTF-16 units in a QString, so the range check must
             // work on the whole code point.
             return TRVASymbolValues{"", 0x1F600}.Validate();
         },
         true},
        {"a control character",
         [] {
             return TRVASymbolValues{"Arial", 0x07}.Validate();
         },
         false},
        {"a surrogate",
         [] {
             // 0xD800 begins the surrogate range. Such a value is half of a UTF-16 pair and no
             // character by itself.
             return TRVASymbolValues{"Arial", 0xD800}.Validate();
         },
         false},
        {"a non-character",
         [] {
             return TRVASymbolValues{"Arial", 0xFFFF}.Validate();
         },
         false},
        {"link to a page",
         [] {
             return TRVAHyperlinkValues{"x", "https://example.org"}.Validate();
         },
         true},
        {"link running a script",
         [] {
             // The leading space and the capitals must not hide the scheme from the check.
             return TRVAHyperlinkValues{"x", " JavaScript:alert(1)"}.Validate();
         },
         false},
        {"link carrying data",
         [] {
             return TRVAHyperlinkValues{"x", "data:text/html,<b>"}.Validate();
         },
         false},
        {"link without text",
         [] {
             return TRVAHyperlinkValues{"", "#a"}.Validate();
         },
         false},
        {"table 3 x 3",
         [] {
             return TRVAInsertTableValues{3, 3, 100, 1}.Validate();
         },
         true},
        {"table without rows",
         [] {
             // Rows come first in the record and columns second, so the 0 here is the row count
             // and the 64 in the next case is the column count.
             return TRVAInsertTableValues{0, 3, 100, 1}.Validate();
         },
         false},
        {"table too wide",
         [] {
             return TRVAInsertTableValues{1, 64, 100, 1}.Validate();
         },
         false},
        {"split 2 x 1",
         [] {
             return TRVASplitCellsValues{2, 1}.Validate();
         },
         true},
        {"split into one cell",
         [] {
             // One row by one column would leave the cell as it is, while 2 x 1 above yields two
             // cells.
             return TRVASplitCellsValues{1, 1}.Validate();
         },
         false},
        {"sort by a column not there",
         [] {
             TRVASortValues v;
             v.Columns = {"Column 1"};
             // Column is an index from 0, so with one column the only valid value is 0.
             v.Column = 1;
             return v.Validate();
         },
         false},
        {"anchor of a new name",
         [] {
             return TRVAAnchorValues{{"a"}, "b"}.Validate();
         },
         true},
        {"anchor of a name in use",
         [] {
             // The first member lists the names in use, the second is the new name. Blanks around
             // "a" do not make it a different name.
             return TRVAAnchorValues{{"a"}, " a "}.Validate();
         },
         false},
        {"heading rows past the table",
         [] {
             TRVATablePropertiesValues v;
             v.RowCount = 2;
             v.HeadingRowCount = 3;
             return v.Validate();
         },
         false},
        {"numbering from -1",
         [] {
             TRVAListValues v;
             v.ListKind = TRVAListValues::Numbering;
             v.StartFrom = -1;
             return v.Validate();
         },
         false},
    };
    // EXPECT lets the loop go on after a failure, and the case's name in the message tells which
    // one failed.
    for (const Case& c : cases) EXPECT_EQ(c.validate().isEmpty(), c.accepted) << c.name;
}

// Three records act on the same paragraph in turn. Each must read what the one before left and
// write back only its own part.
TEST(DialogValues, ParagraphBordersListsInAndOut) {
    ActionsFixture f;
    f.editor.SetCaret(1, 1);
    TRVAParagraphValues p = TRVAParagraphValues::From(f.format);
    p.Para.Alignment = rvaRight;
    p.Para.SpaceBefore = 12;
    p.Apply(f.format);
    EXPECT_EQ(f.format.CurrentPara().Alignment, rvaRight);
    EXPECT_EQ(TRVAParagraphValues::From(f.format).Para.SpaceBefore, 12);

    TRVABorderValues b = TRVABorderValues::From(f.format);
    EXPECT_EQ(b.Border.Style, rvbNone);
    b.Border.Style = rvbSingle;
    b.Background.Color = 0x00FFFF;
    b.Apply(f.format);
    EXPECT_EQ(TRVABorderValues::From(f.format).Border.Style, rvbSingle);
    EXPECT_EQ(f.format.CurrentPara().Alignment, rvaRight) << "the borders keep the rest";

    TRVAListValues l = TRVAListValues::From(f.format);
    EXPECT_EQ(l.ListKind, TRVAListValues::None);
    l.ListKind = TRVAListValues::Numbering;
    l.NumberType = rvlstUpperRoman;
    l.StartFrom = 4;
    l.Apply(f.format);
    const TRVAListValues back = TRVAListValues::From(f.format);
    EXPECT_EQ(back.ListKind, TRVAListValues::Numbering);
    EXPECT_EQ(back.NumberType, rvlstUpperRoman);
    EXPECT_EQ(back.StartFrom, 4);
    // The numbering puts a marker item in front of "gamma". The marker takes index 1 and pushes
    // the text to index 2.
    auto* marker = dynamic_cast<TRVMarkerItemInfo*>(f.doc.GetItem(1));
    ASSERT_NE(marker, nullptr);
    // The marker's text joins the start value and the number type: 4 in upper Roman, followed by a
    // full stop.
    EXPECT_EQ(marker->DisplayString, "IV.");
    // Applying the kind None takes the paragraph out of its list, which reads back as list number
    // -1.
    l.ListKind = TRVAListValues::None;
    l.Apply(f.format);
    EXPECT_EQ(f.format.CurrentListNo(), -1);
}

TEST(DialogValues, LinksAnchorsTablesInAndOut) {
    ActionsFixture f;
    // Offsets 6 to 10 of "alpha beta" cover "beta" without the space before it.
    f.editor.SetSelection({0, 6}, {0, 10});
    TRVAHyperlinkValues link = TRVAHyperlinkValues::From(f.format);
    EXPECT_EQ(link.Text, "beta") << "the selected text";
    EXPECT_FALSE(link.Editing);
    link.Target = "https://example.org/";
    link.Apply(f.format);
    // The link became an item of its own: "alpha " is item 0 and "beta" is item 1. With the caret
    // inside it, From reads the existing link and Apply changes that link in place.
    f.editor.SetCaret(1, 2);  // inside the link
    TRVAHyperlinkValues again = TRVAHyperlinkValues::From(f.format);
    EXPECT_TRUE(again.Editing);
    EXPECT_EQ(again.Target, "https://example.org/");
    again.Target = "#top";
    again.Apply(f.format);
    EXPECT_EQ(f.doc.GetItem(1)->Tag, "#top");

    TRVAAnchorValues anchor = TRVAAnchorValues::From(f.format);
    anchor.Name = "top";
    anchor.Apply(f.format);
    EXPECT_EQ(TRVAAnchorValues::From(f.format).Existing, QStringList{"top"});

    TRVTableItemInfo* t = f.addTable();
    TRVATablePropertiesValues props = TRVATablePropertiesValues::From(f.format);
    EXPECT_EQ(props.RowCount, 2);
    props.WidthPercent = 50;
    props.HeadingRowCount = 1;
    props.Color = 0x00FF00;
    props.Apply(f.format);
    // The table keeps a width in percent as a negative number, so 50 % is stored as -50.
    EXPECT_EQ(t->BestWidth, -50);
    EXPECT_EQ(t->HeadingRowCount, 1);
    EXPECT_EQ(TRVATablePropertiesValues::From(f.format).Color, 0x00FF00);

    // Row 0, column 1. The record counts columns from 0 while the captions count from 1, so Column
    // 1 is the entry "Column 2".
    f.editor.SetEditedCell(t->Cell(0, 1));
    const TRVASortValues sort = TRVASortValues::From(f.format);
    EXPECT_EQ(sort.Columns, QStringList({"Column 1", "Column 2"}));
    EXPECT_EQ(sort.Column, 1) << "the caret's column";
}

TEST(DialogValues, StyleTemplatesKeepTheirRules) {
    TRVStyleTemplateCollection templates;
    // This reference and the one to the link style are used after more templates are added, so Add
    // must not move the templates already there.
    TRVStyleTemplate& normal = templates.Add();
    normal.Name = "Normal";
    normal.Kind = rvstkPara;
    TRVStyleTemplate& link = templates.Add();
    link.Name = "Hyperlink";
    link.Kind = rvstkText;
    TRVAStyleTemplateValues v;
    v.Name = "Quote";
    v.Kind = rvstkPara;
    v.ParentId = normal.Id;
    v.NextId = normal.Id;
    v.QuickAccess = false;
    ASSERT_TRUE(v.Validate(templates).isEmpty());
    // Apply adds the template and returns its id, which is how the rest of the test finds it.
    const int id = v.Apply(templates);
    const TRVStyleTemplate* quote = templates.FindById(id);
    ASSERT_NE(quote, nullptr);
    EXPECT_EQ(quote->ParentId, normal.Id);
    EXPECT_FALSE(quote->QuickAccess);
    EXPECT_EQ(TRVAStyleTemplateValues::From(*quote).Name, "Quote");

    TRVAStyleTemplateValues wrong = v;
    wrong.Name = "Normal";
    EXPECT_EQ(wrong.Validate(templates), "A style of this name exists.");
    // Quote already has Normal as its parent, so giving Normal the parent Quote would close the
    // ring Normal, Quote, Normal. The record comes from the template itself, so its own name is
    // not reported as a duplicate.
    wrong = TRVAStyleTemplateValues::From(*templates.FindById(normal.Id));
    wrong.ParentId = id;
    EXPECT_EQ(wrong.Validate(templates), "Circular references in StyleTemplates are not allowed");
    // A paragraph style cannot inherit from a text style: Quote is of kind rvstkPara and Hyperlink
    // of kind rvstkText.
    wrong = TRVAStyleTemplateValues::From(*quote);
    wrong.ParentId = link.Id;
    EXPECT_EQ(wrong.Validate(templates), "Wrong kind of StyleTemplate parent");
}

TEST(DialogValues, StyleInspectorDescribesTheCaret) {
    ActionsFixture f;
    f.editor.SetSelection({0, 0}, {0, 5});
    f.format.SetFontStyle(fsBold, true);
    f.editor.SetCaret(0, 2);
    const TRVAStyleInspectorValues v = TRVAStyleInspectorValues::From(f.format);
    EXPECT_TRUE(v.TextLines.contains("Bold: yes, italic: no, underline: no"));
    EXPECT_TRUE(v.ParagraphLines.contains("Alignment: left"));
}
