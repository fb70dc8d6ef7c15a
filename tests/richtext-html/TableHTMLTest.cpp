// Table borders, backgrounds and cell sizes in the HTML of a one-cell table.
#include <gtest/gtest.h>

#include <functional>

#include "tests/richtext-html/HTMLFixtures.h"

namespace fxn::test {
namespace {

// The <table ...> and <td ...> lines of a 1x1 table (pixel units) set up by `setup`.
struct TableLines {
    // Each field stays empty when the output has no such line, which then fails the comparison.
    QByteArray table, td;
};

TableLines oneCell(const std::function<void(TRVTableItemInfo&)>& setup, TRVSaveOptions o) {
    HDoc d;
    auto t = std::make_unique<TRVTableItemInfo>(d.doc.get(), 1, 1);
    // The cell is emptied first so that "x" is its only content.
    t->Cell(0, 0)->Items.clear();
    t->Cell(0, 0)->AddText(QStringLiteral("x"), 0, 0);
    // The case changes the table before the move below hands it to the document and leaves t
    // empty.
    setup(*t);
    d->AddItem(std::move(t), 0);
    TRVHTMLSavingData sd;  // background pictures are at "bg/back.png"
    sd.OnHTMLSaveImage = [](TCustomRVData&, int itemNo, const QString&, TColor, QString& loc,
                            bool& def) {
        // Table and cell backgrounds aren't items of the document, so both are reported with item
        // number -1.
        EXPECT_EQ(itemNo, -1);
        // The backslash is deliberate: the expected styles show it turned into a forward slash.
        loc = QStringLiteral("bg\\back.png");
        def = false;
    };
    const QByteArray out = html(*d, o, {}, &sd);
    TableLines r;
    // This relies on each tag starting a line of its own. Trimming removes the CR left by
    // splitting at LF.
    for (const QByteArray& line : out.split('\n')) {
        const QByteArray l = line.trimmed();
        if (l.startsWith("<table")) r.table = l;
        if (l.startsWith("<td")) r.td = l;
    }
    return r;
}

struct TableCase {
    const char* name;
    std::function<void(TRVTableItemInfo&)> setup;
    // Selects the output without cellpadding, cellspacing and size attributes, where the cell
    // sizes move into the style.
    bool strict;
    const char* table;
    const char* td;
};

// Each case starts from a new one-cell table and compares both tags whole, so the order of the CSS
// properties is checked as well.
TEST(TableHTML, BordersBackgroundsAndSizes) {
    const TableCase cases[] = {
        {"plain", [](TRVTableItemInfo&) {}, false,
         "<table border=0 cellpadding=1 cellspacing=2 style=\"border-width: 0px; border-spacing: "
         "2px;\">",
         "<td style=\"padding: 1px;\">"},
        {"colour border",
         [](TRVTableItemInfo& t) {
             t.BorderWidth = 2;
             // Style 2 draws all sides in one colour. The border attribute of a table also gives
             // its cells borders, so the cell, whose own width is 0, has to switch them off with
             // border-width.
             t.BorderStyle = 2;
             t.BorderColor = clRed;
         },
         false,
         "<table border=2 cellpadding=1 cellspacing=2 style=\"border-color: #ff0000; "
         "border-style: solid; border-spacing: 2px;\">",
         "<td style=\"border-width : 0px; padding: 1px;\">"},
        {"raised colour border, lowered cells",
         [](TRVTableItemInfo& t) {
             t.BorderWidth = 1;
             t.BorderStyle = 3;
             t.BorderColor = clRed;
             // CSS lists the sides as top, right, bottom, left. The raised look puts the light
             // colour on top and left, hence "#ffffff #ff0000 #ff0000 #ffffff".
             t.BorderLightColor = clWhite;
             t.CellBorderWidth = 1;
             t.CellBorderStyle = 4;
             t.CellBorderColor = clBlack;
             // The lowered look swaps the two: the dark colour is on top and left and the light
             // one on the right and bottom.
             t.CellBorderLightColor = TColor(0xC0C0C0);
         },
         false,
         "<table border=1 cellpadding=1 cellspacing=2 style=\"border-color: #ffffff #ff0000 "
         "#ff0000 #ffffff; border-style: solid; border-spacing: 2px;\">",
         "<td style=\"border-color : #000000 #c0c0c0 #c0c0c0 #000000; border-style: solid; "
         "padding: 1px;\">"},
        {"raised and lowered cells, hidden sides",
         [](TRVTableItemInfo& t) {
             t.BorderWidth = 3;
             // Styles 1 and 0 use no colours of their own and become the CSS keywords inset and
             // outset.
             t.BorderStyle = 1;
             // A hidden side is written as border-top: none after border-style. The order matters,
             // because a later declaration wins and border-style would otherwise bring the side
             // back.
             t.VisibleBorders.Top = false;
             t.CellBorderWidth = 1;
             t.CellBorderStyle = 0;
             t.Cell(0, 0)->VisibleBorders.Left = false;
             t.Cell(0, 0)->VisibleBorders.Bottom = false;
         },
         false,
         "<table border=3 cellpadding=1 cellspacing=2 style=\"border-style: inset; "
         "border-spacing: 2px; border-top: none;\">",
         "<td style=\"border-style: outset; padding: 1px; border-bottom: none; border-left: "
         "none;\">"},
        {"cell with its own border colour",
         [](TRVTableItemInfo& t) {
             // The table has no border but its cells do, so the tag carries border=1 while its
             // style sets the table's own width to 0px.
             t.CellBorderWidth = 2;
             t.CellBorderStyle = 2;
             t.CellBorderColor = clBlack;
             // The cell's own colour takes precedence over the black set for all cells, so #0000ff
             // is expected.
             t.Cell(0, 0)->BorderColor = clBlue;
         },
         false,
         "<table border=1 cellpadding=1 cellspacing=2 style=\"border-width: 0px; border-spacing: "
         "2px;\">",
         "<td style=\"border-width : 2px; border-color: #0000ff; border-style: solid; padding: "
         "1px;\">"},
        {"backgrounds and opacity",
         [](TRVTableItemInfo& t) {
             // TColor keeps red in the lowest byte, so 0x00FFFF is red and green, written as
             // #ffff00.
             t.Color = TColor(0x00FFFF);
             // Full opacity is 100000, so 50000 gives 0.5 and the cell's 25000 gives 0.25. The
             // plain colour is written first for browsers that don't know rgba(); others take the
             // later declaration.
             t.Opacity = 50000;
             t.Cell(0, 0)->Color = TColor(0x00FF00);
             t.Cell(0, 0)->Opacity = 25000;
         },
         false,
         "<table border=0 cellpadding=1 cellspacing=2 style=\"border-width: 0px; "
         "background-color: #ffff00; background-color: rgba(255,255,0,0.5); border-spacing: "
         "2px;\">",
         "<td style=\"padding: 1px; background-color: #00ff00; background-color: "
         "rgba(0,255,0,0.25);\">"},
        {"same colour as the table is not repeated",
         [](TRVTableItemInfo& t) {
             t.Color = TColor(0x00FFFF);
             // The table's background already shows through the cell, so an equal cell colour adds
             // nothing to the td.
             t.Cell(0, 0)->Color = TColor(0x00FFFF);
         },
         false,
         "<table border=0 cellpadding=1 cellspacing=2 style=\"border-width: 0px; "
         "background-color: #ffff00; border-spacing: 2px;\">",
         "<td style=\"padding: 1px;\">"},
        {"cell sizes as attributes",
         [](TRVTableItemInfo& t) {
             // A negative width is a percentage, so -40 becomes 40%; a positive one is in pixels.
             t.Cell(0, 0)->BestWidth = -40;
             // The height comes out as 22, which is the 20 asked for plus the cell padding of 1
             // above and below.
             t.Cell(0, 0)->BestHeight = 20;
         },
         false,
         "<table border=0 cellpadding=1 cellspacing=2 style=\"border-width: 0px; border-spacing: "
         "2px;\">",
         "<td width=\"40%\" height=22 style=\"padding: 1px;\">"},
        {"strict: cell sizes in the style",
         [](TRVTableItemInfo& t) {
             // In the strict form the width stays at 100px while the height again grows from 20 to
             // 22px.
             t.Cell(0, 0)->BestWidth = 100;
             t.Cell(0, 0)->BestHeight = 20;
         },
         true, "<table border=0 style=\"border-width: 0px; border-spacing: 2px;\">",
         "<td style=\"padding: 1px; width: 100px; height: 22px;\">"},
        {"strict: percent width", [](TRVTableItemInfo& t) { t.Cell(0, 0)->BestWidth = -25; }, true,
         "<table border=0 style=\"border-width: 0px; border-spacing: 2px;\">",
         "<td style=\"padding: 1px; width: 25%;\">"},
        {"stretched table background, tiled cell background",
         [](TRVTableItemInfo& t) {
             // The style numbers differ in meaning from those of the page background: here 1
             // stretches, 2 tiles and 3 centres the picture.
             t.BackgroundStyle = 1;
             t.BackgroundImage = pngPicture(qRgb(5, 5, 5));
             t.Cell(0, 0)->BackgroundStyle = 2;
             t.Cell(0, 0)->BackgroundImage = pngPicture(qRgb(6, 6, 6));
         },
         false,
         "<table border=0 cellpadding=1 cellspacing=2 style=\"border-width: 0px; background-size: "
         "100% 100%; background-repeat: no-repeat; background-image: url('bg/back.png'); "
         "border-spacing: 2px;\">",
         "<td style=\"padding: 1px; background-image: url('bg/back.png'); background-position: "
         "left top; background-repeat: repeat;\">"},
        {"centred table background, stretched cell background",
         [](TRVTableItemInfo& t) {
             t.BackgroundStyle = 3;
             t.BackgroundImage = pngPicture(qRgb(5, 5, 5));
             t.Cell(0, 0)->BackgroundStyle = 1;
             t.Cell(0, 0)->BackgroundImage = pngPicture(qRgb(6, 6, 6));
         },
         false,
         "<table border=0 cellpadding=1 cellspacing=2 style=\"border-width: 0px; "
         "background-position: center center; background-repeat: no-repeat; background-image: "
         "url('bg/back.png'); border-spacing: 2px;\">",
         "<td style=\"padding: 1px; background-image: url('bg/back.png'); background-position: "
         "100%; background-repeat: no-repeat;\">"},
        {"background style without a picture writes nothing",
         [](TRVTableItemInfo& t) {
             // A style number alone isn't enough: without a picture neither tag gets any
             // background property.
             t.BackgroundStyle = 2;
             t.Cell(0, 0)->BackgroundStyle = 3;
         },
         false,
         "<table border=0 cellpadding=1 cellspacing=2 style=\"border-width: 0px; border-spacing: "
         "2px;\">",
         "<td style=\"padding: 1px;\">"},
    };
    for (const TableCase& c : cases) {
        TRVSaveOptions o = editorOptions();
        // This option is what switches the writer to the strict form of the table tags.
        if (c.strict) o.Include(rvsoMarkersAsText);
        const TableLines r = oneCell(c.setup, o);
        // std::string is used so that a mismatch prints as text, and the case name tells which row
        // failed.
        EXPECT_EQ(r.table.toStdString(), c.table) << c.name;
        EXPECT_EQ(r.td.toStdString(), c.td) << c.name;
    }
}

}  // namespace
}  // namespace fxn::test

namespace fxn::test {
namespace {

TEST(TableHTML, RowVerticalAlignment) {
    HDoc d;
    // Three rows of one cell, one for each kind of row tag. Row 0 is left as created and is
    // expected to be written as top.
    auto t = std::make_unique<TRVTableItemInfo>(d.doc.get(), 3, 1);
    t->Rows[1].VAlignValue = 1;  // middle
    t->Rows[2].VAlignValue = 3;  // default: no attribute
    d->AddItem(std::move(t), 0);
    const QByteArray out = html(*d, editorOptions());
    EXPECT_EQ(out.count("<tr valign=top>"), 1) << out.toStdString();
    EXPECT_EQ(out.count("<tr valign=middle>"), 1);
    // Only a bare tag matches here, so the three counts together account for all three rows.
    EXPECT_EQ(out.count("<tr>"), 1);
}

}  // namespace
}  // namespace fxn::test
