// Text formatting of messages and log titles.
#include "platform/log/Format.h"

#include <gtest/gtest.h>

using fxn::log::Format;

// Checks a printf-like formatter that takes its arguments as a list of QVariant, with one table
// row for each rule or group of rules.
TEST(Format, Directives) {
    // An index before the colon counts from zero, so "%1:s %0:s" swaps two arguments. Precision
    // pads integers with zeros, 7 under "%.3d" giving 007, and a directive without an argument or
    // with an unknown letter stays as written.
    struct Case {
        const char* fmt;
        QVariantList args;
        const char* expected;
    } cases[] = {
        {"TFxnServiceFileLocking.Lock(\"%s\")",
         {QStringLiteral("a.fxn")},
         "TFxnServiceFileLocking.Lock(\"a.fxn\")"},
        {"LoadSettingsFromRegistry(\"%s\"; Counter=%d)",
         {QStringLiteral("K"), 2},
         "LoadSettingsFromRegistry(\"K\"; Counter=2)"},
        {"%d.%d.%d.%d", {7, 0, 1, 12}, "7.0.1.12"},
        {"[%5d|%-5s|%.3d]", {42, QStringLiteral("ab"), 7}, "[   42|ab   |007]"},
        {"%x %.2f %s", {255, 3.14159, true}, "FF 3.14 True"},
        {"100%% %s", {QStringLiteral("done")}, "100% done"},
        {"%1:s %0:s", {QStringLiteral("a"), QStringLiteral("b")}, "b a"},
        {"missing %s %d", {QStringLiteral("x")}, "missing x %d"},
        {"unknown %q", {1}, "unknown %q"},
        {"trailing %", {}, "trailing %"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Format(QString::fromUtf8(c.fmt), c.args), QString::fromUtf8(c.expected)) << c.fmt;
}
