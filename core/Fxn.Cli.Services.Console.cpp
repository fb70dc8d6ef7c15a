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
#include <string>

#include "core/Fxn.Cli.Options.Global.h"
#include "core/Fxn.Cli.Services.Localization.h"

namespace fxn {

namespace {

// ANSI colour number (0..7) of a console colour's red, green and blue bits.
int AnsiOf(std::uint8_t c) {
    return ((c & 4) ? 1 : 0) | ((c & 2) ? 2 : 0) | ((c & 1) ? 4 : 0);
}

// Restores the terminal's mode when a raw read ends.
class RawMode {
public:
    explicit RawMode(int fd) : fd_(fd) {
        if (tcgetattr(fd_, &saved_) != 0) return;
        termios raw = saved_;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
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
    return read(fd, &b, 1) == 1 ? b : -1;
}

// Extended key codes (256 + scan code) of the terminal's escape sequences.
struct EscapeKey {
    const char* sequence;
    std::uint16_t code;
};
const EscapeKey kEscapeKeys[] = {
    {"[A", 0x148},   {"[B", 0x150},   {"[C", 0x14D},   {"[D", 0x14B},   {"[H", 0x147},
    {"[F", 0x14F},   {"OH", 0x147},   {"OF", 0x14F},   {"[1~", 0x147},  {"[4~", 0x14F},
    {"[2~", 0x152},  {"[3~", 0x153},  {"[5~", 0x149},  {"[6~", 0x151},  {"OP", 0x13B},
    {"OQ", 0x13C},   {"OR", 0x13D},   {"OS", 0x13E},   {"[15~", 0x13F}, {"[17~", 0x140},
    {"[18~", 0x141}, {"[19~", 0x142}, {"[20~", 0x143}, {"[21~", 0x144}, {"[23~", 0x185},
    {"[24~", 0x186},
};

}  // namespace

void TFxnCliServiceConsole::inject(container::Container& c) {
    FOptionsGlobal = &c.resolve<IFxnCliOptionsGlobal>();
}

void TFxnCliServiceConsole::AllocConsole() {
    if (FConsoleAllocated) return;
    if (FOptionsGlobal) FOptionsGlobal->SetIsRunningFromCommandLine(true);
    if (!FOptionsGlobal || !FOptionsGlobal->GetIsVerySilent()) {
        FStdIn = STDIN_FILENO;
        FStdOut = STDOUT_FILENO;
        FStdErr = STDERR_FILENO;
        FColors = isatty(FStdOut) == 1;
        FInitialColorAttributes = 0x07;
        FTextAttr = 0x07;
    }
    FConsoleAllocated = true;
}

void TFxnCliServiceConsole::WriteRaw(const QByteArray& bytes) {
    if (FStdOut < 0) return;
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(FStdOut, p, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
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
        return (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || (c >= 0x7F && c < 0xA0);
    };
    if (std::none_of(aText.begin(), aText.end(), [&](QChar c) { return isControl(c.unicode()); }))
        return aText;
    QString out;
    out.reserve(aText.size() + 16);
    for (QChar c : aText) {
        if (isControl(c.unicode()))
            out += QLatin1String("\\x") +
                   QString::number(c.unicode(), 16).toUpper().rightJustified(2, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

void TFxnCliServiceConsole::Write(const QString& aText) {
    WriteRaw(ForTerminal(aText).toUtf8());
}

void TFxnCliServiceConsole::WriteLn(const QString& aText) {
    WriteRaw(ForTerminal(aText).toUtf8() + '\n');
}

std::uint16_t TFxnCliServiceConsole::Pause(const QString& Msg) {
    WriteLn(QString());
    Write(Msg.isEmpty() ? FxnTr("Press any key") + QStringLiteral("...") : Msg);
    const std::uint16_t key = ReadKey();
    // The shell's prompt starts on a line of its own afterwards.
    WriteRaw("\n");
    return key;
}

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
    RawMode mode(FStdIn);
    if (!mode.ok()) return 0;
    const int first = ReadByte(FStdIn, -1);
    if (first < 0) return 0;
    if (first != 0x1B) return first == 0x0A ? 0x0D : static_cast<std::uint16_t>(first);
    // An escape sequence follows at once; a lone Escape does not.
    std::string seq;
    for (int b; (b = ReadByte(FStdIn, 30)) >= 0;) {
        seq.push_back(static_cast<char>(b));
        const bool ends =
            seq.size() > 1 && (std::isalpha(static_cast<unsigned char>(b)) || b == '~');
        if (ends || seq.size() >= 6) break;
    }
    if (seq.empty()) return 0x1B;
    for (const EscapeKey& k : kEscapeKeys)
        if (seq == k.sequence) return k.code;
    return 0x1B;
}

void TFxnCliServiceConsole::GetScreenSizes(std::int16_t& aWidth, std::int16_t& aHeight) {
    aWidth = 80;
    aHeight = 25;
    winsize ws{};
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

bool TFxnCliServiceConsole::CursorQuery(std::int16_t& x, std::int16_t& y) {
    x = y = 0;
    if (!FColors || FStdIn < 0 || isatty(FStdIn) != 1) return false;
    RawMode mode(FStdIn);
    if (!mode.ok()) return false;
    WriteRaw("\x1b[6n");
    std::string reply;
    for (int b; (b = ReadByte(FStdIn, 100)) >= 0;) {
        reply.push_back(static_cast<char>(b));
        if (b == 'R') break;
    }
    int row = 0, col = 0;
    if (std::sscanf(reply.c_str(), "\x1b[%d;%dR", &row, &col) != 2) return false;
    x = static_cast<std::int16_t>(col - 1);
    y = static_cast<std::int16_t>(row - 1);
    return true;
}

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
    WriteRaw(QStringLiteral("\x1b[%1;%2H").arg(Y + 1).arg(X + 1).toLatin1());
}

void TFxnCliServiceConsole::ApplyAttr(std::uint8_t attr) {
    if (!FColors) return;
    const std::uint8_t fg = attr & 0x0F;
    const std::uint8_t bg = (attr >> 4) & 0x0F;
    const int fgCode = ((fg & 8) ? 90 : 30) + AnsiOf(fg);
    // The terminal's own background stands for the initial one.
    const int initialBg = (FInitialColorAttributes >> 4) & 0x0F;
    const int bgCode = bg == initialBg ? 49 : ((bg & 8) ? 100 : 40) + AnsiOf(bg);
    WriteRaw(QStringLiteral("\x1b[%1;%2m").arg(fgCode).arg(bgCode).toLatin1());
}

void TFxnCliServiceConsole::ResetColors() {
    if (FColors) WriteRaw("\x1b[0m");
}

void TFxnCliServiceConsole::SetBackColor(std::uint8_t aColor) {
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
    const int n = Distance == 0 ? height : Distance;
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
void RegisterTypes(container::Container& c) {
    c.registerSingleton<IFxnCliServiceConsole, TFxnCliServiceConsole>("TFxnCliServiceConsole");
}
}  // namespace services_console

}  // namespace fxn
