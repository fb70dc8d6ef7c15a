// The program's key codes: text, code and Qt key of each, and the three as inverses.
#include <gtest/gtest.h>

#include <QKeyCombination>
#include <QString>

#include "core/Fxn.Cli.Types.h"

using namespace fxn;

namespace {

// Checks the conversions between 16-bit key codes, their texts and Qt key combinations. The low
// byte of a code is the key, and the high bits are the modifiers: 0x2000 Shift, 0x4000 Ctrl,
// 0x8000 Alt. A code converts to a text and to a Qt combination, and both convert back to the same
// code. Fixed tables cover chosen keys and input accepted in one direction only, and a sweep over
// the low bytes then checks that the conversions agree.
constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
// Qt uses the same key value for both zeros, so this modifier alone tells "Num 0" (0x60) from "0"
// (0x30).
constexpr Qt::KeyboardModifiers kKeypad = Qt::KeypadModifier;

}  // namespace

TEST(KeyCodes, EachCodeHasItsTextAndItsKey) {
    struct Case {
        // For example, 0xE044 is 0x2000 + 0x4000 + 0x8000 plus 0x44, the letter D.
        std::uint16_t code;
        const char* text;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
    } cases[] = {
        {0x4053, "Ctrl+S", Qt::Key_S, kCtrl},
        {0x4030, "Ctrl+0", Qt::Key_0, kCtrl},
        {0x4071, "Ctrl+F2", Qt::Key_F2, kCtrl},
        {0x0087, "F24", Qt::Key_F24, kNone},
        {0xE044, "Shift+Ctrl+Alt+D", Qt::Key_D,
         Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier},
        {0xA025, "Shift+Alt+Left", Qt::Key_Left, Qt::ShiftModifier | Qt::AltModifier},
        {0x000D, "Enter", Qt::Key_Return, kNone},
        {0x005D, "Menu", Qt::Key_Menu, kNone},
        // The keypad: the zoom defaults.
        {0x406B, "Ctrl+Num +", Qt::Key_Plus, kCtrl | kKeypad},
        {0x406D, "Ctrl+Num -", Qt::Key_Minus, kCtrl | kKeypad},
        {0x4060, "Ctrl+Num 0", Qt::Key_0, kCtrl | kKeypad},
        {0x006A, "Num *", Qt::Key_Asterisk, kKeypad},
        {0x006E, "Num .", Qt::Key_Period, kKeypad},
        {0x006F, "Num /", Qt::Key_Slash, kKeypad},
        // The main keyboard's signs are other keys.
        {0x40BB, "Ctrl+=", Qt::Key_Equal, kCtrl},
        {0x00BD, "-", Qt::Key_Minus, kNone},
        {0x00DC, "\\", Qt::Key_Backslash, kNone},
        // The modifier keys themselves.
        {0x0010, "Shift", Qt::Key_Shift, kNone},
        {0x2011, "Shift+Ctrl", Qt::Key_Control, Qt::ShiftModifier},
        {0x4012, "Ctrl+Alt", Qt::Key_Alt, kCtrl},
    };
    // Each row is checked in all four directions, so its text must be the exact spelling that
    // ShortCutToText produces, with modifiers in the order Shift, Ctrl, Alt.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ShortCutToText(c.code), c.text);
        EXPECT_EQ(TextToShortCut(c.text), c.code);
        EXPECT_EQ(KeyCombinationToShortCut(QKeyCombination(c.mods, c.key)), c.code);
        EXPECT_EQ(ShortCutToKeyCombination(c.code), QKeyCombination(c.mods, c.key));
    }
}

TEST(KeyCodes, OtherKeysGiveTheirCodesOneWay) {
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        // 0 means that there is no code. The modifiers are dropped too: Ctrl with a volume key
        // gives 0, not 0x4000.
        std::uint16_t code;
    } cases[] = {
        {Qt::Key_Backtab, Qt::ShiftModifier, 0x2009},  // Shift+Tab
        {Qt::Key_Enter, kKeypad, 0x000D},              // the keypad's Enter
        {Qt::Key_Plus, kCtrl, 0x40BB},                 // the main keyboard's plus is "="'s key
        {Qt::Key_Home, kKeypad, 0x0024},               // a keypad key with Num Lock off
        {Qt::Key_unknown, kNone, 0},
        {Qt::Key_VolumeUp, kCtrl, 0},
        {Qt::Key_Eacute, kNone, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyCombinationToShortCut(QKeyCombination(c.mods, c.key)), c.code) << c.code;
}

TEST(KeyCodes, TextsAreReadInAnyOrderAndCase) {
    struct Case {
        const char* text;
        // "ctrl+shift+n" is 0x4000 + 0x2000 + 0x4E = 0x604E. A text that cannot be read in full
        // gives 0, even when its modifiers are fine. "Ctrl++" fails because the main keyboard's
        // plus key is written "=", and "F02" because of its leading zero.
        std::uint16_t code;
    } cases[] = {
        {"ctrl+shift+n", 0x604E},
        {"Alt+Shift+Right", 0xA027},
        {"CTRL+NUM +", 0x406B},
        {"Ctrl++", 0},
        {"Hyper+S", 0},
        {"Ctrl+", 0},
        {"", 0},
        {"F25", 0},
        {"F02", 0},
        {"Shift+", 0},
        {"Num", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(TextToShortCut(c.text), c.code) << c.text;
}

TEST(KeyCodes, EveryCodeWithAKeyHasATextAndBothWaysAgree) {
    // Counts the codes that have a text, so that the sweep cannot pass by skipping them all. The
    // expected total is 5 modifier sets times 106 keys = 530.
    int named = 0;
    for (int low = 0; low < 256; ++low)
        for (std::uint16_t mods : {0, 0x2000, 0x4000, 0x8000, 0xE000}) {
            const auto code = std::uint16_t(mods | low);
            const QKeyCombination key = ShortCutToKeyCombination(code);
            const QString text = ShortCutToText(code);
            // A key and a text come together.
            EXPECT_EQ(key.key() == Qt::Key_unknown, text.isEmpty()) << std::hex << code;
            if (text.isEmpty()) continue;
            ++named;
            EXPECT_EQ(TextToShortCut(text), code) << text.toStdString();
            EXPECT_EQ(KeyCombinationToShortCut(key), code) << text.toStdString();
        }
    // Letters, digits, function keys, the keypad and the table's other keys.
    EXPECT_EQ(named, 5 * (26 + 10 + 24 + 15 + 31));
    // The keypad flag is not a shift state and must be dropped.
    EXPECT_EQ(ShiftStateOf(Qt::ShiftModifier | Qt::AltModifier | Qt::KeypadModifier),
              ssShift | ssAlt);
}
