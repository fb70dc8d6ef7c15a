// A console that records what is written to it, for the command-line log tests.
#pragma once

#include <QStringList>

#include "core/Fxn.Cli.Services.Console.h"

// Takes the place of the terminal and records what is written, so that tests can compare it.
// SetTextColor stores a colour number, WriteLn puts it in front of the text, and ResetColors ends
// the marking. Key reads return at once and the screen has a fixed size of 80 by 25.
class FakeConsole : public fxn::TFxnCliService, public fxn::IFxnCliServiceConsole {
public:
    QStringList lines;  // WriteLn texts, with "<c:N>" where a text colour was set
    int pauses = 0;
    // Below zero means no colour is set; colour 0 is still marked, as <c:0>.
    int colour = -1;

    void AllocConsole() override {}
    std::uint16_t ReadKey() override { return 0; }
    // Adds an entry of its own without a colour marker, so a line written in pieces appears as
    // several entries.
    void Write(const QString& t) override { lines << t; }
    void WriteLn(const QString& t) override {
        lines << (colour >= 0 ? QStringLiteral("<c:%1>").arg(colour) : QString()) + t;
    }
    // Counts the call and returns 0 as the key.
    std::uint16_t Pause(const QString&) override { return ++pauses, 0; }
    void GetScreenSizes(std::int16_t& w, std::int16_t& h) override { w = 80, h = 25; }
    std::int16_t ScreenWidth() override { return 80; }
    std::int16_t ScreenHeight() override { return 25; }
    std::int16_t GetCursorX() override { return 0; }
    std::int16_t GetCursorY() override { return 0; }
    void SetCursorPos(std::int16_t, std::int16_t) override {}
    void ResetColors() override { colour = -1; }
    void SetBackColor(std::uint8_t) override {}
    void SetBackColor(fxn::IFxnCliServiceConsoleColor) override {}
    void SetTextColor(std::uint8_t c) override { colour = c; }
    void SetTextColor(fxn::IFxnCliServiceConsoleColor c) override { colour = static_cast<int>(c); }
    void Scroll(std::int16_t, std::int16_t, std::int16_t, std::int16_t, std::int16_t) override {}
    void InsertLine() override {}
    void DeleteLine() override {}
    QString WriteError() const override { return {}; }
    void SetStatusLine(const QString& t, bool) override { statusLines << t; }
    QStringList statusLines;  // every status line set, in order
};
