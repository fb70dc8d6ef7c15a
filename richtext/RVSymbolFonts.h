// Rich-text text conversion: the glyph tables of the symbol fonts ("Symbol" 0, "Wingdings" 1,
// "Wingdings 2" 2, "Wingdings 3" 3, "Webdings" 4), whose text stores glyph codes rather than
// characters, and the HTML entity table of "Symbol". Generated data in RVSymbolTables.inc
// (tools/symbols/make-symbol-tables.py). Shared by the HTML, plain-text and Markdown writers.
#pragma once

#include <QByteArray>
#include <QString>

namespace fxn {

// The code point of a glyph byte (32..255) of a symbol font; 0 when it has none.
char32_t RVSymbolGlyph(int fontNo, int byte);
// The HTML entity text of a "Symbol" byte: a name, "#" and a decimal code, one character, or
// empty (no glyph).
const char* RVSymbolEntity(int byte);
// The glyph bytes of symbol-font text: U+F000..U+F0FF give their low byte, other characters
// below U+F000 their Windows-1252 bytes, characters from U+F100 on nothing.
QByteArray RVSymbolBytes(const QString& text);
// Symbol-font text as the Unicode characters of its glyphs ("?" for a byte without one).
QString RVSymbolToUnicode(const QString& text, int fontNo);

}  // namespace fxn
