// The rules of the ribbon's editing controls: the table gallery's sizes and hot rectangle, the
// font size box's half points, the zoom label, the picture tools.
#include <gtest/gtest.h>

#include <QHash>
#include <QLocale>

#include "shell/editor/u_Cli_RibbonEditing.h"

using namespace fxn;

TEST(RibbonEditingRules, TheTableGalleryInsertsTheHotRectangle) {
    struct Case {
        int tag, rows, cols;
    } cases[] = {{0, 1, 1},  {9, 1, 10},  {10, 2, 1}, {22, 3, 3},
                 {24, 3, 5}, {79, 8, 10}, {-1, 0, 0}, {80, 0, 0}};
    for (const Case& c : cases) {
        const TFxnTableGallerySize size = FxnTableGallerySize(c.tag);
        EXPECT_EQ(size.Rows, c.rows) << c.tag;
        EXPECT_EQ(size.Cols, c.cols) << c.tag;
    }
    // Hovering index 24 (row 3, column 5) selects the 3 x 5 rectangle and nothing else.
    int selected = 0;
    for (int i = 0; i < kFxnTableGalleryItems; ++i) {
        const bool covered = FxnTableGalleryCovers(i, 24);
        EXPECT_EQ(covered, i / 10 < 3 && i % 10 < 5) << i;
        selected += covered;
    }
    EXPECT_EQ(selected, 15);
    EXPECT_FALSE(FxnTableGalleryCovers(0, -1));  // no hot item: nothing selected
}

TEST(RibbonEditingRules, TheFontSizeBoxTakesHalfPointsInTheLocalesNotation) {
    struct Case {
        const char* locale;
        const char* text;
        int halfPoints;  // -1: a beep
    } cases[] = {
        {"en_US", "10.5", 21}, {"de_DE", "10,5", 21}, {"en_US", "12", 24}, {"en_US", " 9 ", 18},
        {"en_US", "0.2", -1},  {"en_US", "x", -1},    {"en_US", "", -1},   {"en_US", "-4", -1},
        {"en_US", "0.25", 1},  {"en_US", "inf", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FxnFontSizeHalfPoints(QString::fromUtf8(c.text), QLocale(c.locale)), c.halfPoints)
            << c.locale << " " << c.text;
}

TEST(RibbonEditingRules, TheZoomLabelIsPaddedToThreeDigits) {
    EXPECT_EQ(FxnZoomLabelText(100), "100 %");
    EXPECT_EQ(FxnZoomLabelText(50), " 50 %");
    EXPECT_EQ(FxnZoomLabelText(500), "500 %");
}

// The picture tools fill again only for another picture or a changed one; a box writes only a
// value the picture does not have (spacing and margins raised to 0, a negative size refused),
// and nothing while the program fills the boxes.
TEST(PictureToolsRules, TheToolsFillForAnotherPictureAndWriteOnlyChanges) {
    TFxnPictureToolsLogic logic;
    TFxnPictureToolsValues shown;
    shown.Width = 100;
    shown.Height = 50;
    shown.Padding = 2;
    shown.AltText = "Map";
    TFxnPictureToolsValues resized = shown;
    resized.Width = 120;
    int a = 0, b = 0;
    struct Step {
        const void* item;
        const TFxnPictureToolsValues* values;
        bool fills;
    } steps[] = {
        {&a, &shown, true},   {&a, &shown, false},  // the same picture again
        {&a, &resized, true},                       // resized by its handles meanwhile
        {&b, &resized, true}, {&a, &resized, true}, {nullptr, &shown, false},
    };
    for (const Step& s : steps)
        EXPECT_EQ(logic.Enter(s.item, *s.values), s.fills) << (s.item == &a ? "a" : "b");
    logic.Enter(&a, shown);
    logic.Forget();
    EXPECT_TRUE(logic.Enter(&a, shown));

    using B = TFxnPictureToolsLogic::TBox;
    struct Case {
        B box;
        int typed;
        bool writes;
        int written;
    } cases[] = {
        {B::Width, 120, true, 120},         {B::Width, 100, false, 0},
        {B::Width, -5, false, 0},           {B::Width, 0, true, 0},
        {B::Height, 80, true, 80},          {B::Padding, -3, true, 0},
        {B::Padding, 2, false, 0},          {B::MarginLeftRight, 7, true, 7},
        {B::MarginTopBottom, -1, false, 0},  // stored as 0, which it already is
    };
    for (const Case& c : cases) {
        int written = -99;
        EXPECT_EQ(logic.Accepts(c.box, c.typed, shown, written), c.writes)
            << int(c.box) << " " << c.typed;
        if (c.writes) EXPECT_EQ(written, c.written) << int(c.box) << " " << c.typed;
    }
    EXPECT_TRUE(logic.AcceptsAltText("Harbour", shown));
    EXPECT_FALSE(logic.AcceptsAltText("Map", shown));
    {
        const TFxnPictureToolsLogic::TFilling filling(logic);
        int written = 0;
        EXPECT_FALSE(logic.Accepts(B::Width, 300, shown, written));
        EXPECT_FALSE(logic.AcceptsAltText("Harbour", shown));
    }
    EXPECT_FALSE(logic.Filling());
}

TEST(PictureToolsRules, AlignmentCommandsAndResetValues) {
    const char* names[] = {"actnPictureAlignBaseLine", "actnPictureMiddle",    "actnPictureAbsTop",
                           "actnPictureAbsBottom",     "actnPictureAbsMiddle", "actnPictureLeft",
                           "actnPictureRight"};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(TFxnPictureToolsLogic::AlignAction(i), names[i]);
        EXPECT_EQ(TFxnPictureToolsLogic::AlignOf(names[i]), i);
    }
    EXPECT_EQ(TFxnPictureToolsLogic::AlignAction(7), "");
    EXPECT_EQ(TFxnPictureToolsLogic::AlignAction(-1), "");
    EXPECT_EQ(TFxnPictureToolsLogic::AlignOf("actnPictureChange"), -1);

    struct Case {
        const char* name;
        QHash<QString, QString> stored;
        TFxnPictureToolsValues expected;
    } cases[] = {
        // No stored defaults: the natural size, padding 1, the rest 0.
        {"none", {}, {0, 0, 1, 0, 0, "", 0}},
        {"all",
         {{"defaultalttext", "Logo"},
          {"defaultwidth", "64"},
          {"defaultheight", "32"},
          {"defaultalign", "5"},
          {"defaultpadding", "0"},
          {"defaultmarginleftright", "4"},
          {"defaultmargintopbottom", "6"}},
         {64, 32, 0, 4, 6, "Logo", 5}},
        {"unreadable or out of range",
         {{"defaultwidth", "wide"},
          {"defaultheight", "-8"},
          {"defaultalign", "9"},
          {"defaultpadding", " 3 "}},
         {0, 0, 3, 0, 0, "", 0}},
    };
    for (const Case& c : cases) {
        const auto lookup = [&c](const QString& aKey, const QString& aDefault) {
            return c.stored.value(aKey, aDefault);
        };
        EXPECT_EQ(TFxnPictureToolsLogic::ResetValues(lookup), c.expected) << c.name;
    }
    EXPECT_EQ(TFxnPictureToolsLogic::OriginalValues(), cases[0].expected);
}
