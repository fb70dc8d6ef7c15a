// The console of command-line runs.
#include "core/Fxn.Cli.Services.Console.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "core/Fxn.Cli.Options.Global.h"
#include "core/Fxn.Cli.Services.Localization.h"

namespace fxn {

namespace {

// ANSI colour number (0..7) of a console colour's red, green and blue bits.
int AnsiOf(std::uint8_t c) {
    // Console colours hold blue in bit 0 and red in bit 2, while ANSI numbers them the other way
    // round, so the two ends swap and green stays. Red 4 becomes 1, yellow 6 becomes 3, and 0 and
    // 7 stay as they are.
    return ((c & 4) ? 1 : 0) | ((c & 2) ? 2 : 0) | ((c & 1) ? 4 : 0);
}

// Restores the terminal's mode when a raw read ends.
class RawMode {
public:
    // When the descriptor is no terminal or the mode cannot be set, ok_ stays false and the
    // destructor leaves the terminal alone. Callers must check ok() before reading.
    explicit RawMode(int fd) : fd_(fd) {
        if (tcgetattr(fd_, &saved_) != 0) return;
        termios raw = saved_;
        // Without ICANON bytes arrive at once instead of after Enter, and without ECHO they are
        // not printed. The signal keys are left on, so Ctrl+C still interrupts, and so is the
        // translation of carriage return, which is why Enter usually arrives as 0x0A.
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        // read waits for one byte and has no timer of its own; time limits come from poll in
        // ReadByte.
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        ok_ = tcsetattr(fd_, TCSANOW, &raw) == 0;
    }
    ~RawMode() {
        if (ok_) tcsetattr(fd_, TCSANOW, &saved_);
    }
    bool ok() const { return ok_; }

private:
    int fd_;
    termios saved_{};
    bool ok_ = false;
};

// Reads one byte, waiting at most timeoutMs (negative: without limit); -1 when none came.
int ReadByte(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return -1;
    unsigned char b = 0;
    // End of input and a read error give -1 like a timeout. The byte is unsigned, so 0xFF comes
    // back as 255 and cannot be mistaken for -1.
    return read(fd, &b, 1) == 1 ? b : -1;
}

// The key table: per key its codes plain, with Shift, with Ctrl and with Alt, in the classic PC
// convention (up to 255 a character, 256 plus the scan code an extended key, 0xFFFF nothing).
// A key is named by the characters it types (unshifted, shifted) or by a name for the others.
constexpr std::uint16_t kNone = 0xFFFF;
struct KeyRow {
    const char* key;
    std::uint16_t plain, shift, ctrl, alt;
};
// Row order matters. rowTyping takes the first two-character name that contains the character, and
// "up" and "f1" to "f9" are two characters long as well. They must stay below the letter and digit
// rows, or 'f' would find "f1" instead of "fF". The long names must match those that keyOfFinal,
// keyOfTilde and DecodeTerminalKey ask for.
const KeyRow kKeyRows[] = {
    {"backspace", 0x08, 0x08, 0x7F, 0x10E},
    {"tab", 0x09, 0x10F, 0x194, 0x1A5},
    {"enter", 0x0D, 0x0D, 0x0A, 0x1A6},
    {"escape", 0x1B, 0x1B, 0x1B, 0x101},
    {" ", 0x20, 0x20, 0x20, 0x20},
    {"1!", '1', '!', kNone, 0x178},
    {"2@", '2', '@', 0x103, 0x179},
    {"3#", '3', '#', kNone, 0x17A},
    {"4$", '4', '$', kNone, 0x17B},
    {"5%", '5', '%', kNone, 0x17C},
    {"6^", '6', '^', 0x1E, 0x17D},
    {"7&", '7', '&', kNone, 0x17E},
    {"8*", '8', '*', kNone, 0x17F},
    {"9(", '9', '(', kNone, 0x180},
    {"0)", '0', ')', kNone, 0x181},
    {"aA", 'a', 'A', 0x01, 0x11E},
    {"bB", 'b', 'B', 0x02, 0x130},
    {"cC", 'c', 'C', 0x03, 0x12E},
    {"dD", 'd', 'D', 0x04, 0x120},
    {"eE", 'e', 'E', 0x05, 0x112},
    {"fF", 'f', 'F', 0x06, 0x121},
    {"gG", 'g', 'G', 0x07, 0x122},
    {"hH", 'h', 'H', 0x08, 0x123},
    {"iI", 'i', 'I', 0x09, 0x117},
    {"jJ", 'j', 'J', 0x0A, 0x124},
    {"kK", 'k', 'K', 0x0B, 0x125},
    {"lL", 'l', 'L', 0x0C, 0x126},
    {"mM", 'm', 'M', 0x0D, 0x132},
    {"nN", 'n', 'N', 0x0E, 0x131},
    {"oO", 'o', 'O', 0x0F, 0x118},
    {"pP", 'p', 'P', 0x10, 0x119},
    {"qQ", 'q', 'Q', 0x11, 0x110},
    {"rR", 'r', 'R', 0x12, 0x113},
    {"sS", 's', 'S', 0x13, 0x11F},
    {"tT", 't', 'T', 0x14, 0x114},
    {"uU", 'u', 'U', 0x15, 0x116},
    {"vV", 'v', 'V', 0x16, 0x12F},
    {"wW", 'w', 'W', 0x17, 0x111},
    {"xX", 'x', 'X', 0x18, 0x12D},
    {"yY", 'y', 'Y', 0x19, 0x115},
    {"zZ", 'z', 'Z', 0x1A, 0x12C},
    {"pageup", 0x149, 0x149, 0x184, 0x199},
    {"pagedown", 0x151, 0x151, 0x176, 0x1A1},
    {"end", 0x14F, 0x14F, 0x175, 0x19F},
    {"home", 0x147, 0x147, 0x177, 0x197},
    {"left", 0x14B, 0x14B, 0x173, 0x19B},
    {"up", 0x148, 0x148, 0x18D, 0x198},
    {"right", 0x14D, 0x14D, 0x174, 0x19D},
    {"down", 0x150, 0x150, 0x191, 0x1A0},
    {"insert", 0x152, 0x152, 0x192, 0x1A2},
    {"delete", 0x153, 0x153, 0x193, 0x1A3},
    {"keypad0", '0', 0x152, 0x192, kNone},
    {"keypad1", '1', 0x14F, 0x175, kNone},
    {"keypad2", '2', 0x150, 0x191, kNone},
    {"keypad3", '3', 0x151, 0x176, kNone},
    {"keypad4", '4', 0x14B, 0x173, kNone},
    {"keypad5", '5', '5', 0x18F, kNone},
    {"keypad6", '6', 0x14D, 0x174, kNone},
    {"keypad7", '7', 0x147, 0x177, kNone},
    {"keypad8", '8', 0x148, 0x18D, kNone},
    {"keypad9", '9', 0x149, 0x184, kNone},
    {"keypad*", '*', '*', 0x196, 0x137},
    {"keypad+", '+', '+', 0x190, 0x14E},
    {"keypad-", '-', '-', 0x18E, 0x14A},
    {"keypad.", '.', 0x153, 0x193, kNone},
    {"keypad/", '/', '/', 0x195, 0x1A4},
    {"f1", 0x13B, 0x154, 0x15E, 0x168},
    {"f2", 0x13C, 0x155, 0x15F, 0x169},
    {"f3", 0x13D, 0x156, 0x160, 0x16A},
    {"f4", 0x13E, 0x157, 0x161, 0x16B},
    {"f5", 0x13F, 0x158, 0x162, 0x16C},
    {"f6", 0x140, 0x159, 0x163, 0x16D},
    {"f7", 0x141, 0x15A, 0x164, 0x16E},
    {"f8", 0x142, 0x15B, 0x165, 0x16F},
    {"f9", 0x143, 0x15C, 0x166, 0x170},
    {"f10", 0x144, 0x15D, 0x167, 0x171},
    {"f11", 0x185, 0x187, 0x189, 0x18B},
    {"f12", 0x186, 0x188, 0x18A, 0x18C},
    {"-_", '-', '_', 0x1F, 0x182},
    {"=+", '=', '+', kNone, 0x183},
    {"[{", '[', '{', 0x1B, 0x11A},
    {"]}", ']', '}', 0x1D, 0x11B},
    {";:", ';', ':', kNone, 0x127},
    {"'\"", '\'', '"', kNone, 0x128},
    {"`~", '`', '~', kNone, 0x129},
    {"\\|", '\\', '|', 0x1C, 0x12B},
    {",<", ',', '<', kNone, 0x133},
    {".>", '.', '>', kNone, 0x134},
    {"/?", '/', '?', kNone, 0x135},
};

// Lookups that miss a row only yield "no key" at run time, so a row lost in an edit is caught here
// instead.
static_assert(std::size(kKeyRows) == 89, "the key table has one row per key of a PC keyboard");

// Modifier state of a key, as the terminal reports it (xterm: parameter 1 + bit mask).
struct Modifiers {
    // The field order is relied on: the decoder fills the struct by position, as in {false, true,
    // false} for Alt, and in the order of the bits 1, 2 and 4.
    bool shift = false, alt = false, ctrl = false;
};

const KeyRow* rowNamed(const char* name) {
    for (const KeyRow& r : kKeyRows)
        if (std::strcmp(r.key, name) == 0) return &r;
    return nullptr;
}

// Either character of a pair finds the row, so 'a' and 'A' lead to the same key. The space row has
// a one-character name and needs its own test. Characters outside the table give null.
const KeyRow* rowTyping(char c) {
    for (const KeyRow& r : kKeyRows)
        if (std::strlen(r.key) == 2 && (r.key[0] == c || r.key[1] == c)) return &r;
    return c == ' ' ? rowNamed(" ") : nullptr;
}

// The code of a key: Alt first, then Ctrl, then Shift, else plain.
std::uint16_t codeOf(const KeyRow* row, Modifiers m) {
    // A null row is allowed, so the results of the lookups can be passed in unchecked; an unknown
    // key then ends as kNone.
    if (!row) return kNone;
    return m.alt ? row->alt : m.ctrl ? row->ctrl : m.shift ? row->shift : row->plain;
}

// The key a final letter of a CSI or SS3 sequence names.
const char* keyOfFinal(char f) {
    switch (f) {
        case 'A':
            return "up";
        case 'B':
            return "down";
        case 'C':
            return "right";
        case 'D':
            return "left";
        case 'H':
            return "home";
        case 'F':
            return "end";
        case 'P':
            return "f1";
        case 'Q':
            return "f2";
        case 'R':
            return "f3";
        case 'S':
            return "f4";
        case 'M':
            return "enter";  // the keypad's Enter is the Enter key
        default:
            return nullptr;
    }
}

// The key of "ESC [ n ~".
const char* keyOfTilde(int n) {
    // The numbering has gaps: 15 is F5 but 17 is F6, and 21 is F10 but 23 is F11. Home and End
    // have two numbers each because terminals differ.
    switch (n) {
        case 1:
        case 7:
            return "home";
        case 2:
            return "insert";
        case 3:
            return "delete";
        case 4:
        case 8:
            return "end";
        case 5:
            return "pageup";
        case 6:
            return "pagedown";
        case 11:
            return "f1";
        case 12:
            return "f2";
        case 13:
            return "f3";
        case 14:
            return "f4";
        case 15:
            return "f5";
        case 17:
            return "f6";
        case 18:
            return "f7";
        case 19:
            return "f8";
        case 20:
            return "f9";
        case 21:
            return "f10";
        case 23:
            return "f11";
        case 24:
            return "f12";
        default:
            return nullptr;
    }
}

}  // namespace

// Turns the bytes of one key press into a code of the key table, or 0xFFFF when they name no key,
// which makes ReadKeyFromTerminal read on. It tries the forms in turn: a single byte, Escape with
// one character for Alt, "ESC O" with a letter, and "ESC [" with parameters. It uses no state of
// the object, so the caller must hand over the whole sequence at once.
std::uint16_t TFxnCliServiceConsole::DecodeTerminalKey(const std::string& aBytes) {
    if (aBytes.empty()) return kNone;
    const unsigned char first = static_cast<unsigned char>(aBytes[0]);
    if (first != 0x1B || aBytes.size() == 1) {
        if (aBytes.size() > 1) return kNone;
        if (first == 0x7F) return 0x08;  // the Backspace key
        if (first == 0x0A) return 0x0D;  // Enter in a terminal without carriage returns
        // Control characters are already their own code, such as 0x01 for Ctrl+A, and a lone
        // Escape stays 0x1B.
        return first;
    }
    const std::string seq = aBytes.substr(1);
    // Alt with a key: Escape, then what the key types.
    if (seq.size() == 1) {
        // "ESC x" gives 0x12D, the Alt column of "xX". "ESC O" and "ESC [" with nothing after them
        // also land here and count as Alt+O, 0x118, and Alt+[, 0x11A.
        const char c = seq[0];
        const Modifiers alt{false, true, false};
        if (c == 0x1B) return codeOf(rowNamed("escape"), alt);
        if (c == 0x7F || c == 0x08) return codeOf(rowNamed("backspace"), alt);
        if (c == '\r' || c == '\n') return codeOf(rowNamed("enter"), alt);
        if (c == '\t') return codeOf(rowNamed("tab"), alt);
        return codeOf(rowTyping(c), alt);
    }
    const char introducer = seq[0];
    const char final = seq.back();
    if (introducer == 'O' && seq.size() == 2) {
        // Application keypad: "O" then p..y for the digits and j..o for the operators.
        if (final >= 'p' && final <= 'y') {
            // "ESC O t" is 't' - 'p' = 4, so the row is "keypad4" and its plain code is '4'.
            const std::string name = std::string("keypad") + char('0' + (final - 'p'));
            return codeOf(rowNamed(name.c_str()), {});
        }
        static const char kOperators[] = "*+,-./";
        if (final >= 'j' && final <= 'o') {
            // The string is indexed by the distance from 'j': 'm' is 3 and gives '-', hence the
            // row "keypad-". The comma only fills its place at index 2, as the table has no keypad
            // row for it.
            const char op = kOperators[final - 'j'];
            if (op == ',') return kNone;
            const std::string name = std::string("keypad") + op;
            return codeOf(rowNamed(name.c_str()), {});
        }
        // What remains are the letters shared with the "[" form: "ESC O P" is F1 and gives 0x13B.
        return codeOf(keyOfFinal(final) ? rowNamed(keyOfFinal(final)) : nullptr, {});
    }
    if (introducer != '[') return kNone;
    if (seq == "[Z") return codeOf(rowNamed("tab"), {true, false, false});  // Shift+Tab
    // "[" parameters final: the first parameter names the key for "~", the second the modifiers.
    std::vector<int> params;
    // -1 means that no digit has been seen yet, which tells an empty parameter from a written 0.
    int value = -1;
    // Runs from behind the "[" up to, but not including, the final character. For "[1;5C" it
    // stores 1 at the semicolon and leaves 5 in value, which is added after the loop.
    for (size_t k = 1; k + 1 < seq.size(); ++k) {
        const char c = seq[k];
        if (c >= '0' && c <= '9') {
            value = (value < 0 ? 0 : value) * 10 + (c - '0');
            // Rejects absurd numbers and at the same time keeps the multiplication from
            // overflowing on a long run of digits.
            if (value > 1000) return kNone;
        } else if (c == ';') {
            // An omitted parameter counts as 1, so "[;5C" reads the same as "[1;5C".
            params.push_back(value < 0 ? 1 : value);
            value = -1;
        } else {
            return kNone;
        }
    }
    if (value >= 0) params.push_back(value);
    Modifiers m;
    if (params.size() >= 2 && params[1] >= 2) {
        // The reported number is one more than the mask: 5 gives 4, Ctrl alone, and 6 gives 5,
        // Shift with Ctrl. So "[1;5C" is Ctrl+Right, 0x174. Higher bits are ignored.
        const int bits = params[1] - 1;
        m = {(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0};
    }
    // A tilde needs a number to name the key: "[3;2~" is Delete with Shift, 0x153, and a bare "[~"
    // is no key. With a letter the first parameter plays no part.
    const char* key =
        final == '~' ? (params.empty() ? nullptr : keyOfTilde(params[0])) : keyOfFinal(final);
    return codeOf(key ? rowNamed(key) : nullptr, m);
}

void TFxnCliServiceConsole::inject(container::Container& c) {
    FOptionsGlobal = &c.resolve<IFxnCliOptionsGlobal>();
}

void TFxnCliServiceConsole::AllocConsole() {
    // Only the first call has an effect. The very silent flag is read in that call, so the command
    // line has to be parsed before; changing the flag later neither opens nor closes the console.
    if (FConsoleAllocated) return;
    if (FOptionsGlobal) FOptionsGlobal->SetIsRunningFromCommandLine(true);
    if (!FOptionsGlobal || !FOptionsGlobal->GetIsVerySilent()) {
        FStdIn = STDIN_FILENO;
        FStdOut = STDOUT_FILENO;
        FStdErr = STDERR_FILENO;
        // True when the output is a terminal. Beyond colours it also decides about the status
        // line, cursor moves, scrolling and the escaping of control characters, so redirected
        // output receives plain text.
        FColors = isatty(FStdOut) == 1;
        // An attribute byte holds the text colour in its low four bits and the background in the
        // high four: 0x07 is light grey on black.
        FInitialColorAttributes = 0x07;
        FTextAttr = 0x07;
    }
    FConsoleAllocated = true;
}

// Loops because write may take only part of the bytes. A call interrupted by a signal is repeated;
// any other failure drops the rest of the text without telling the caller.
void TFxnCliServiceConsole::WriteRaw(const QByteArray& bytes) {
    if (FStdOut < 0) return;
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(FStdOut, p, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Only the first error is kept, since later writes tend to fail as a consequence. A
            // write that takes nothing sets no errno, so EIO stands in for it.
            if (FWriteError.isEmpty())
                FWriteError = QString::fromLocal8Bit(std::strerror(n < 0 ? errno : EIO));
            return;
        }
        p += n;
        left -= n;
    }
}

QString TFxnCliServiceConsole::ForTerminal(const QString& aText) const {
    if (!FColors) return aText;
    // Text from arguments, projects and scripts must not reach the terminal as control
    // sequences: control characters but tab and the line breaks are shown as "\x1B" and the like.
    auto isControl = [](char16_t c) {
        // The second range covers delete and the codes 0x80 to 0x9F, among them 0x9B, which some
        // terminals take as the start of a sequence just like "ESC [".
        return (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || (c >= 0x7F && c < 0xA0);
    };
    if (std::none_of(aText.begin(), aText.end(), [&](QChar c) { return isControl(c.unicode()); }))
        return aText;
    QString out;
    out.reserve(aText.size() + 16);
    for (QChar c : aText) {
        // The number is padded to two digits: the bell character 7 is shown as "\x07" and not as
        // "\x7".
        if (isControl(c.unicode()))
            out += QLatin1String("\\x") +
                   QString::number(c.unicode(), 16).toUpper().rightJustified(2, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

void TFxnCliServiceConsole::Write(const QString& aText) {
    WriteText(ForTerminal(aText).toUtf8());
}

void TFxnCliServiceConsole::WriteLn(const QString& aText) {
    WriteText(ForTerminal(aText).toUtf8() + '\n');
}

// Ordinary text and the status line share the bottom row. The status line is wiped before the text
// goes out and drawn again only once the text ends in a line break; after a partial line it would
// overwrite what was just written.
void TFxnCliServiceConsole::WriteText(const QByteArray& bytes) {
    // Empty text must not go further: it would set FAtLineStart to false although the cursor has
    // not moved.
    if (bytes.isEmpty()) return;
    HideStatusLine();
    WriteRaw(bytes);
    FAtLineStart = bytes.endsWith('\n');
    if (FAtLineStart && !FStatusLine.isEmpty()) DrawStatusLine();
}

// The text is stored even when it cannot be drawn now. In the middle of a line it waits for the
// next line break in WriteText. With aDraw false a line already on screen keeps its old text until
// then, which spares redraws on frequent updates.
void TFxnCliServiceConsole::SetStatusLine(const QString& aText, bool aDraw) {
    if (!FColors) return;
    FStatusLine = aText;
    // Line breaks and other control characters become spaces, because the wiping only reaches a
    // single row.
    for (QChar& c : FStatusLine)
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0)) c = u' ';
    if (FStatusLine.isEmpty())
        HideStatusLine();
    else if (FAtLineStart && (aDraw || !FStatusShown))
        DrawStatusLine();
}

void TFxnCliServiceConsole::HideStatusLine() {
    if (!FStatusShown) return;
    WriteRaw("\r\x1b[K");
    FStatusShown = false;
}

void TFxnCliServiceConsole::DrawStatusLine() {
    // A line as wide as the terminal would wrap, and the carriage return reach only its end.
    QString line = FStatusLine;
    const int width = ScreenWidth();
    // On 80 columns a text of 80 or more characters is cut to 79.
    if (width > 1 && line.size() >= width) line.truncate(width - 1);
    // The new text is written over the old one and only the remainder of the row is erased after
    // it, so a shorter text leaves no tail of the longer one.
    WriteRaw("\r" + line.toUtf8() + "\x1b[K");
    FStatusShown = true;
}

// With input that is no terminal ReadKey answers 0 at once, so the prompt is still written but the
// run does not hang.
std::uint16_t TFxnCliServiceConsole::Pause(const QString& Msg) {
    WriteLn(QString());
    Write(Msg.isEmpty() ? FxnTr("Press any key") + QStringLiteral("...") : Msg);
    const std::uint16_t key = ReadKey();
    // The shell's prompt starts on a line of its own afterwards.
    WriteText("\n");
    return key;
}

// An extended key takes two calls: F1 is 0x13B, so the first call returns 0 and the next one 0x3B,
// which FExtendedChar holds in between. A 0 is also the answer when there is no terminal to read
// from or the reading fails.
std::uint16_t TFxnCliServiceConsole::ReadKey() {
    if (FExtendedChar != 0) {
        const std::uint16_t code = FExtendedChar;
        FExtendedChar = 0;
        return code;
    }
    if (FStdIn < 0 || isatty(FStdIn) != 1) return 0;
    const std::uint16_t code = ReadKeyFromTerminal();
    if (code > 255) {
        FExtendedChar = code & 0xFF;
        return 0;
    }
    return code;
}

std::uint16_t TFxnCliServiceConsole::ReadKeyFromTerminal() {
    // Raw mode lasts for the whole loop, and its destructor restores the terminal on each return.
    RawMode mode(FStdIn);
    if (!mode.ok()) return 0;
    // Keys that give nothing (and sequences of no key) are skipped: the next key is read.
    for (;;) {
        const int first = ReadByte(FStdIn, -1);
        if (first < 0) return 0;
        std::string bytes(1, static_cast<char>(first));
        if (first == 0x1B) {
            // An escape sequence follows at once; a lone Escape does not.
            const int next = ReadByte(FStdIn, 30);
            if (next >= 0) {
                bytes.push_back(static_cast<char>(next));
                if (next == '[' || next == 'O') {
                    // The length is tested before the read, so no byte is taken from the input and
                    // then lost. A letter or a tilde ends the sequence; the limit of 12 bytes and
                    // the timeout end one that never closes.
                    for (int b; bytes.size() < 12 && (b = ReadByte(FStdIn, 30)) >= 0;) {
                        bytes.push_back(static_cast<char>(b));
                        if (std::isalpha(static_cast<unsigned char>(b)) || b == '~') break;
                    }
                }
            }
        }
        const std::uint16_t code = DecodeTerminalKey(bytes);
        if (code != 0xFFFF) return code;
    }
}

void TFxnCliServiceConsole::GetScreenSizes(std::int16_t& aWidth, std::int16_t& aHeight) {
    aWidth = 80;
    aHeight = 25;
    winsize ws{};
    // Some terminals answer the call but report 0 columns; the 80 by 25 then stays, as it does for
    // redirected output.
    if (FStdOut >= 0 && ioctl(FStdOut, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) {
        aWidth = static_cast<std::int16_t>(ws.ws_col);
        aHeight = static_cast<std::int16_t>(ws.ws_row);
    }
}

std::int16_t TFxnCliServiceConsole::ScreenWidth() {
    std::int16_t w, h;
    GetScreenSizes(w, h);
    return w;
}

std::int16_t TFxnCliServiceConsole::ScreenHeight() {
    std::int16_t w, h;
    GetScreenSizes(w, h);
    return h;
}

// Coordinates are zero-based, and 0, 0 with false is the answer when the position cannot be
// learned.
bool TFxnCliServiceConsole::CursorQuery(std::int16_t& x, std::int16_t& y) {
    x = y = 0;
    if (!FColors || FStdIn < 0 || isatty(FStdIn) != 1) return false;
    // Raw mode has to be on before the question is sent: the terminal answers through the input,
    // where the reply would otherwise be echoed and held back until Enter.
    RawMode mode(FStdIn);
    if (!mode.ok()) return false;
    WriteRaw("\x1b[6n");
    std::string reply;
    for (int b; (b = ReadByte(FStdIn, 100)) >= 0;) {
        reply.push_back(static_cast<char>(b));
        if (b == 'R') break;
    }
    int row = 0, col = 0;
    // The reply gives the row first and counts from 1: "ESC [5;10R" becomes x = 9 and y = 4.
    if (std::sscanf(reply.c_str(), "\x1b[%d;%dR", &row, &col) != 2) return false;
    x = static_cast<std::int16_t>(col - 1);
    y = static_cast<std::int16_t>(row - 1);
    return true;
}

// Sends a query of its own, as does GetCursorY. A failed query gives 0 and cannot be told from the
// first column.
std::int16_t TFxnCliServiceConsole::GetCursorX() {
    std::int16_t x, y;
    CursorQuery(x, y);
    return x;
}

std::int16_t TFxnCliServiceConsole::GetCursorY() {
    std::int16_t x, y;
    CursorQuery(x, y);
    return y;
}

void TFxnCliServiceConsole::SetCursorPos(std::int16_t X, std::int16_t Y) {
    if (!FColors) return;
    // Back to the terminal's order and counting: X = 9 and Y = 4 send "ESC [5;10H".
    WriteRaw(QStringLiteral("\x1b[%1;%2H").arg(Y + 1).arg(X + 1).toLatin1());
}

void TFxnCliServiceConsole::ApplyAttr(std::uint8_t attr) {
    if (!FColors) return;
    const std::uint8_t fg = attr & 0x0F;
    const std::uint8_t bg = (attr >> 4) & 0x0F;
    // The bright colours, with bit 8 set, start at 90 instead of 30, and for the background at 100
    // instead of 40. Attribute 0x1E, yellow on blue, gives 93 and 44; the initial 0x07 gives 37
    // and 49.
    const int fgCode = ((fg & 8) ? 90 : 30) + AnsiOf(fg);
    // The terminal's own background stands for the initial one.
    const int initialBg = (FInitialColorAttributes >> 4) & 0x0F;
    const int bgCode = bg == initialBg ? 49 : ((bg & 8) ? 100 : 40) + AnsiOf(bg);
    WriteRaw(QStringLiteral("\x1b[%1;%2m").arg(fgCode).arg(bgCode).toLatin1());
}

void TFxnCliServiceConsole::ResetColors() {
    // FTextAttr keeps its value, so the next SetTextColor or SetBackColor sends the remembered
    // other half again.
    if (FColors) WriteRaw("\x1b[0m");
}

void TFxnCliServiceConsole::SetBackColor(std::uint8_t aColor) {
    // Only the high half changes: 0x07 with colour 1 becomes 0x17. SetTextColor does the same with
    // the low half, so both can be called in either order.
    FTextAttr = static_cast<std::uint8_t>((FTextAttr & 0x0F) | ((aColor & 0x0F) << 4));
    ApplyAttr(FTextAttr);
}

void TFxnCliServiceConsole::SetBackColor(IFxnCliServiceConsoleColor aColor) {
    SetBackColor(static_cast<std::uint8_t>(aColor));
}

void TFxnCliServiceConsole::SetTextColor(std::uint8_t aColor) {
    FTextAttr = static_cast<std::uint8_t>((FTextAttr & 0xF0) | (aColor & 0x0F));
    ApplyAttr(FTextAttr);
}

void TFxnCliServiceConsole::SetTextColor(IFxnCliServiceConsoleColor aColor) {
    SetTextColor(static_cast<std::uint8_t>(aColor));
}

// Terminals scroll whole lines: the rows Top..Bottom move by Distance (positive up); the
// columns are not clipped. A Distance of 0 clears the rows.
void TFxnCliServiceConsole::Scroll(std::int16_t Left, std::int16_t Top, std::int16_t Right,
                                   std::int16_t Bottom, std::int16_t Distance) {
    if (!FColors || Bottom < Top) return;
    const int height = Bottom - Top + 1;
    // Moving the rows by their full number pushes out their whole content, which is how a Distance
    // of 0 clears them.
    const int n = Distance == 0 ? height : Distance;
    // Rows 2 to 5 with Distance 1 send "ESC [3;6r", "ESC [1S" and "ESC [r": limit scrolling to
    // these rows, move them up by one, lift the limit. Without the last part later output would
    // keep scrolling inside the region.
    QByteArray out = QStringLiteral("\x1b[%1;%2r").arg(Top + 1).arg(Bottom + 1).toLatin1();
    out += QString::fromLatin1(n > 0 ? "\x1b[%1S" : "\x1b[%1T").arg(n > 0 ? n : -n).toLatin1();
    out += "\x1b[r";
    WriteRaw(out);
}

void TFxnCliServiceConsole::InsertLine() {
    if (FColors) WriteRaw("\x1b[L");
}

void TFxnCliServiceConsole::DeleteLine() {
    if (FColors) WriteRaw("\x1b[M");
}

namespace services_console {
// A single instance matters here: the descriptors, the status line, the line-start flag and the
// pending half of an extended key describe one terminal and must not exist twice.
void RegisterTypes(container::Container& c) {
    c.registerSingleton<IFxnCliServiceConsole, TFxnCliServiceConsole>("TFxnCliServiceConsole");
}
}  // namespace services_console

}  // namespace fxn
