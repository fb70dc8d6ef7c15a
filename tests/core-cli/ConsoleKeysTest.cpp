// The console's key decoding: the bytes a terminal sends for a key press, with its modifiers,
// give the key table's code for that key and modifier column.
#include <gtest/gtest.h>

#include "core/Fxn.Cli.Services.Console.h"

namespace {

using fxn::TFxnCliServiceConsole;

TEST(ConsoleKeys, TerminalBytesGiveTheKeyTableCodes) {
    const struct {
        const char* bytes;
        std::uint16_t code;
    } cases[] = {
        // Characters as typed; Backspace sends DEL, Enter may send a line feed.
        {"a", 'a'},
        {"A", 'A'},
        {"\x01", 0x01},
        {"\x7f", 0x08},
        {"\n", 0x0D},
        {"\r", 0x0D},
        {"\x1b", 0x1B},
        // Extended keys, plain and with Shift, Ctrl and Alt (xterm's modifier parameter).
        {"\x1b[A", 0x148},
        {"\x1b[1;5A", 0x18D},
        {"\x1b[1;3B", 0x1A0},
        {"\x1b[1;2C", 0x14D},
        {"\x1bOH", 0x147},
        {"\x1b[4~", 0x14F},
        {"\x1b[5;5~", 0x184},
        {"\x1b[6;3~", 0x1A1},
        {"\x1b[2~", 0x152},
        {"\x1b[3;5~", 0x193},
        {"\x1bOP", 0x13B},
        {"\x1b[1;2P", 0x154},
        {"\x1b[15~", 0x13F},
        {"\x1b[24~", 0x186},
        {"\x1b[24;2~", 0x188},
        {"\x1b[24;5~", 0x18A},
        {"\x1b[24;3~", 0x18C},
        {"\x1b[1;7A", 0x198},  // Ctrl+Alt: Alt's column first
        {"\x1b[Z", 0x10F},
        // Alt with a key arrives as Escape and the key.
        {"\x1b"
         "a",
         0x11E},
        {"\x1b"
         "A",
         0x11E},
        {"\x1b"
         "1",
         0x178},
        {"\x1b"
         "/",
         0x135},
        {"\x1b\x1b", 0x101},
        {"\x1b\x7f", 0x10E},
        {"\x1b\r", 0x1A6},
        {"\x1b\t", 0x1A5},
        // The application keypad.
        {"\x1bOp", '0'},
        {"\x1bOy", '9'},
        {"\x1bOM", 0x0D},
        {"\x1bOk", '+'},
        // Bytes that name no key give nothing, and the next key is read.
        {"\x1b[99~", 0xFFFF},
        {"\x1b[1;5X", 0xFFFF},
        {"\x1b[123456789~", 0xFFFF},
        {"\x1b"
         "1"
         "x",
         0xFFFF},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TFxnCliServiceConsole::DecodeTerminalKey(c.bytes), c.code)
            << testing::PrintToString(std::string(c.bytes));
}

}  // namespace
