// The colour buttons' icons: both marks of the drawing take the chosen colour and its variant,
// no colour is black for the text colour and a light grey for the others.
#include <gtest/gtest.h>

#include "core/Fxn.Cli.Forms.h"
#include "platform/container/Exception.h"
#include "shell/main/u_Cli_ColorIcons.h"

using namespace fxn;

TEST(ColorIcons, TheMarksTakeTheColours) {
    EXPECT_EQ(FxnRecolorIconSvg("<rect fill=\"#cccccc\"/><path stroke=\"#999999\"/>"
                                "<rect fill=\"#CCCCCC\"/>",
                                "#FF0000", "#800000"),
              "<rect fill=\"#FF0000\"/><path stroke=\"#800000\"/><rect fill=\"#FF0000\"/>");
    struct Case {
        std::int32_t color;
        bool text;
        const char* first;
    } cases[] = {
        {kFxnClNone, false, "#EEEEEE"},  // no highlight colour
        {kFxnClNone, true, "#000000"},   // no text colour
        {0x0000FF, false, "#FF0000"},    // red (blue in the high byte)
        {0xFF0000, true, "#0000FF"},
    };
    for (const Case& c : cases) {
        const TFxnIconColors colors = FxnIconColors(c.color, c.text);
        EXPECT_EQ(colors.Color.toUpper(), c.first) << c.color;
        EXPECT_EQ(colors.Second.size(), 7) << c.color;
        EXPECT_NE(colors.Second.toUpper(), colors.Color.toUpper()) << c.color;
    }
    EXPECT_FALSE(FxnColorButtonIcon(kFxnHighlightColorImage, 0x00FFFF).isNull());
    EXPECT_THROW(FxnColorButtonIcon(12, 0), Exception);
}
