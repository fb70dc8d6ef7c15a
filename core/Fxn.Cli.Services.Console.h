// The console of command-line runs: the process's standard channels, colours on a terminal, and
// key reading that waits only when standard input is a terminal.
#pragma once

#include <cstdint>
#include <string>
#include <QString>

#include "core/Fxn.Cli.Services.h"
#include "core/base/Fxn.Services.h"
#include "platform/container/Container.h"

namespace fxn {

class IFxnCliOptionsGlobal;

class IFxnCliServiceConsole : public virtual IFxnCliService {
public:
    // Marks the run as a command-line run and, unless very silent, binds the console to the
    // process's standard channels. Later calls do nothing.
    virtual void AllocConsole() = 0;
    // The next key: a character code, or 0 followed by the scan code of an extended key on the
    // next call. Answers 0 at once when standard input is not a terminal.
    virtual std::uint16_t ReadKey() = 0;
    virtual void Write(const QString& aText) = 0;
    virtual void WriteLn(const QString& aText) = 0;
    // An empty line, Msg (or "Press any key..."), then a key.
    virtual std::uint16_t Pause(const QString& Msg) = 0;
    virtual void GetScreenSizes(std::int16_t& aWidth, std::int16_t& aHeight) = 0;
    virtual std::int16_t ScreenWidth() = 0;
    virtual std::int16_t ScreenHeight() = 0;
    virtual std::int16_t GetCursorX() = 0;
    virtual std::int16_t GetCursorY() = 0;
    virtual void SetCursorPos(std::int16_t X, std::int16_t Y) = 0;
    virtual void ResetColors() = 0;
    virtual void SetBackColor(std::uint8_t aColor) = 0;
    virtual void SetBackColor(IFxnCliServiceConsoleColor aColor) = 0;
    virtual void SetTextColor(std::uint8_t aColor) = 0;
    virtual void SetTextColor(IFxnCliServiceConsoleColor aColor) = 0;
    virtual void Scroll(std::int16_t Left, std::int16_t Top, std::int16_t Right,
                        std::int16_t Bottom, std::int16_t Distance) = 0;
    virtual void InsertLine() = 0;
    virtual void DeleteLine() = 0;
    // The first error met writing to standard output ("" while none): the text that could not
    // be written is lost, so the run must not report success.
    virtual QString WriteError() const = 0;
    // A line of progress on a terminal that the other output passes over: it is taken away
    // before any text is written and drawn again once a line is finished. Cut to the terminal's
    // width, control characters shown as spaces; an empty text takes it away. Without aDraw the
    // text waits for the next time the line is drawn. Nothing of it is written when standard
    // output is not a terminal.
    virtual void SetStatusLine(const QString& aText, bool aDraw = true) = 0;
};

// On Linux the "console" is the terminal (or pipe) the program was started from: standard
// output carries the text, colours are ANSI sequences sent only when standard output is a
// terminal, keys are read in raw mode only when standard input is a terminal.
class TFxnCliServiceConsole : public TFxnCliService, public IFxnCliServiceConsole {
public:
    FXN_CLASS_NAME(TFxnCliServiceConsole)
    void inject(container::Container& c);

    void AllocConsole() override;
    std::uint16_t ReadKey() override;
    void Write(const QString& aText) override;
    void WriteLn(const QString& aText) override;
    std::uint16_t Pause(const QString& Msg) override;
    void GetScreenSizes(std::int16_t& aWidth, std::int16_t& aHeight) override;
    std::int16_t ScreenWidth() override;
    std::int16_t ScreenHeight() override;
    std::int16_t GetCursorX() override;
    std::int16_t GetCursorY() override;
    void SetCursorPos(std::int16_t X, std::int16_t Y) override;
    void ResetColors() override;
    void SetBackColor(std::uint8_t aColor) override;
    void SetBackColor(IFxnCliServiceConsoleColor aColor) override;
    void SetTextColor(std::uint8_t aColor) override;
    void SetTextColor(IFxnCliServiceConsoleColor aColor) override;
    void Scroll(std::int16_t Left, std::int16_t Top, std::int16_t Right, std::int16_t Bottom,
                std::int16_t Distance) override;
    void InsertLine() override;
    void DeleteLine() override;
    QString WriteError() const override { return FWriteError; }
    void SetStatusLine(const QString& aText, bool aDraw = true) override;

    // The key code of the bytes a terminal sent for one key press (a character, an escape
    // sequence, or Escape and a key for Alt): as the key table gives it for the key and its
    // modifiers, 0xFFFF for bytes that name no key.
    static std::uint16_t DecodeTerminalKey(const std::string& aBytes);

    // The current colours: foreground in the low 4 bits, background in the high 4 bits.
    std::uint8_t TextAttr() const { return FTextAttr; }

private:
    // aText as written to a terminal: control characters escaped (unchanged when not a terminal).
    QString ForTerminal(const QString& aText) const;
    void WriteRaw(const QByteArray& bytes);
    // Text as written, passing over the status line.
    void WriteText(const QByteArray& bytes);
    void HideStatusLine();
    void DrawStatusLine();
    void ApplyAttr(std::uint8_t attr);
    bool CursorQuery(std::int16_t& x, std::int16_t& y);
    std::uint16_t ReadKeyFromTerminal();

    IFxnCliOptionsGlobal* FOptionsGlobal = nullptr;
    bool FConsoleAllocated = false;
    std::uint16_t FExtendedChar = 0;
    std::uint16_t FInitialColorAttributes = 0x07;
    int FStdIn = -1;
    int FStdOut = -1;
    QString FWriteError;
    int FStdErr = -1;
    bool FColors = false;
    std::uint8_t FTextAttr = 0x07;
    QString FStatusLine;
    bool FStatusShown = false;
    bool FAtLineStart = true;  // nothing of the current line is written yet
};

namespace services_console {
void RegisterTypes(container::Container& c);
}

}  // namespace fxn
