// Scaling for the screen's pixels per inch and the shell folders' Linux counterparts.
#include <gtest/gtest.h>

#include <QDir>

#include "core/base/u_Fxn_Utils.h"

using namespace fxn;

// Checks two utility functions on fixed inputs: pixel scaling relative to 96 per inch, and the
// mapping of numeric folder ids to paths. The screen's density outlives a single call, so the
// scaling test ends by setting it to 0 again.
TEST(ScaleForDpi, ScalesFrom96RoundedAndTakesTheScreenBelow1) {
    // 25 * 144 / 96 = 37.5 must give 38, so plain truncation fails here.
    const struct {
        int value, ppi, expected;
    } cases[] = {{10, 96, 10},  {10, 144, 15},   {7, 120, 9},
                 {25, 144, 38}, {-10, 144, -15}, {10, 0, 10}};
    for (const auto& c : cases)
        EXPECT_EQ(ScaleForDpi(c.value, c.ppi), c.expected) << c.value << "@" << c.ppi;
    SetScreenPixelsPerInch(192);
    EXPECT_EQ(ScaleForDpi(10, 0), 20);
    EXPECT_EQ(ScaleForDpi(10, -1), 20);
    EXPECT_EQ(ScaleForDpi(10, 96), 10);
    SetScreenPixelsPerInch(0);  // no screen: 96
    EXPECT_EQ(ScaleForDpi(10, 0), 10);
}

TEST(SpecialFolders, IdsMapToTheirLinuxFoldersWithADelimiterOrToNothing) {
    EXPECT_EQ(GetSpecialFolderPath(5), GetDocumentsDirectory());
    EXPECT_EQ(GetSpecialFolderPath(40), QDir::homePath() + "/");
    // With the variable unset the expected text would be just "/".
    EXPECT_EQ(GetSpecialFolderPath(26), qEnvironmentVariable("XDG_CONFIG_HOME") + "/");
    for (int id : {0, 13, 14, 16, 20, 28, 32, 39})
        EXPECT_TRUE(GetSpecialFolderPath(id).endsWith(u'/')) << id;
    for (int id : {2, 7, 36, 9999, -1}) EXPECT_TRUE(GetSpecialFolderPath(id).isEmpty()) << id;
}
