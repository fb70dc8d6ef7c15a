// The rules of the ribbon's editing controls: the table gallery's sizes and hot rectangle, the
// font size box's half points, the zoom label.
#include <gtest/gtest.h>

#include <QLocale>

#include "shell/u_Cli_RibbonEditing.h"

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
