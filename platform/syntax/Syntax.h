// Syntax colouring of code: the languages with their tokenizers and colour attributes, the
// highlighter objects that load and save their attributes as INI text, and the HTML and RTF
// exporters that turn coloured code into a complete document.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace fxn::syntax {

// Colours are 32-bit values with red in the lowest byte; kNoColor is no colour.
constexpr std::int32_t kNoColor = 536870911;
enum StyleBits : int { kBold = 1, kItalic = 2, kUnderline = 4, kStrikeOut = 8 };

struct Attribute {
    QString Name;         // the storage name: the INI section
    QString DisplayName;  // shown to the user
    std::int32_t Background = kNoColor;
    std::int32_t Foreground = kNoColor;
    int Style = 0;
};

// One coloured run of a line: the attribute is an index into the highlighter's attributes.
struct Token {
    int Start = 0;
    int Length = 0;
    int Attribute = 0;
};

// Cuts lines into tokens; state (open comments, strings) goes from one line to the next.
class Tokenizer {
public:
    virtual ~Tokenizer() = default;
    virtual std::vector<Token> Line(const QString& line) = 0;
    // The state after the last line as a number, and back, so an editor can colour one line
    // from the state of the line above it.
    virtual int SaveState() const { return 0; }
    virtual void RestoreState(int) {}
};

struct Language {
    QString Name;          // the key callers pass and the base name of the INI file
    QString FriendlyName;  // the display name
    QStringList Attributes;
    std::unique_ptr<Tokenizer> (*Create)(const Language&);
};

// Every language, in the order they are known (not sorted).
const std::vector<Language>& Languages();
// The language of that name (compared exactly), or none.
const Language* FindLanguage(const QString& name);

class Highlighter {
public:
    explicit Highlighter(const Language& language);

    const Language& language() const { return *language_; }
    std::vector<Attribute>& Attributes() { return attributes_; }
    const std::vector<Attribute>& Attributes() const { return attributes_; }
    // The index of an attribute by name (without regard to case), -1 when none.
    int IndexOf(const QString& name) const;

    // Reads "Background", "Foreground" and "Style" of each attribute's section from INI text
    // (section and key names without regard to case); anything missing or not an integer
    // keeps the value it had. A file that cannot be read or is over 1 MiB changes nothing.
    bool LoadFromFile(const QString& fileName);
    void LoadFromIni(const QByteArray& text);
    QByteArray SaveToIni() const;
    // Replaces the file whole or not at all (false, the old file kept).
    bool SaveToFile(const QString& fileName) const;

    // Tokens of every line, with the state carried from line to line.
    std::vector<std::vector<Token>> Tokenize(const QStringList& lines) const;

private:
    const Language* language_;
    std::vector<Attribute> attributes_;
};

// The script language's highlighting (not among the code sample languages): Pascal with the
// script dialect's words and "..." strings over lines, coloured as the script editor shows it.
const Language& ScriptLanguage();
std::unique_ptr<Highlighter> NewScriptHighlighter();
// A template page's highlighting: HTML with "<style>" (CSS), "<script>" (JavaScript) and "<% %>"
// (the script language) parts, markers found without regard to case; attributes are named
// "HTML.", "CSS.", "JS." and "Pascal." and the part's own attribute name.
const Language& TemplatePageLanguage();
std::unique_ptr<Highlighter> NewTemplatePageHighlighter();

// Cuts a text into lines at CR, LF or CR LF; a text without a line end is one line.
QStringList SplitLines(const QString& text);

struct ExportOptions {
    QString FontName;
    int FontSize = 10;
    bool UseBackground = true;
    QString Title;
};

// A complete HTML document (UTF-8) with a style sheet of the attributes used.
QByteArray ExportHtml(const Highlighter& h, const QStringList& lines, const ExportOptions& o);
// An RTF document with the font, a colour table and one paragraph per line.
QByteArray ExportRtf(const Highlighter& h, const QStringList& lines, const ExportOptions& o);

// Text escapes the exporters use.
QString HtmlEscape(const QString& s);
QString CssString(const QString& s);
QByteArray RtfEscape(const QString& s);

}  // namespace fxn::syntax
