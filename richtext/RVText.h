// Rich-text plain-text output: one line per line of the document (CR LF between lines), the text
// of text items and, for every other item, its own text: tab characters, label texts, list
// markers ("1. " style number text and a space), notes in square brackets, tables cell by cell,
// horizontal lines as rows of "-" or "=". Endnotes follow the text after a separator line.
// UTF-16 little-endian, or a code page converted with iconv.
//
// Symbol-font text becomes the characters of its glyphs in UTF-16 output (RVSymbolFonts.h); in
// 8-bit output "Symbol" and "Wingdings" text becomes ASCII look-alikes. Table separators left
// empty in the table mean CR LF.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include "richtext/RVData.h"

namespace fxn {

class TRVTextSavingData {
public:
    int LineWidth = 1;
    bool TextOnly = false;
    bool ForANSI = false;
    bool WriteSignature = false;
    QString Path;
};

// Symbol-font text for 8-bit output: "Symbol" and "Wingdings" glyph bytes (U+F000..U+F0FF
// or Windows-1252 bytes) become ASCII look-alikes ("->", "(1)", "[x]", "?" for the rest);
// other fonts are left unchanged.
QString RVSymbolTextForANSI(const QString& text, const QString& fontName);

// The text of one item (the owner may supply it through OnSaveItemToFile).
QString RVItemAsText(TCustomRVData& data, int itemNo, TRVTextSavingData& sd);
// The text of a whole document; root: the document being saved (endnotes are added after it).
QString RVDocumentText(TCustomRVData& data, TRVTextSavingData& sd, bool root);

// UTF-16 little-endian into the stream (byte order mark first with writeSignature).
bool RVSaveTextToStreamW(TCustomRVData& data, QIODevice& stream, const QString& path, int lineWidth,
                         bool textOnly, bool writeSignature);
// 8-bit text in the code page (never a signature).
bool RVSaveTextToStreamA(TCustomRVData& data, QIODevice& stream, const QString& path, int lineWidth,
                         bool textOnly, int codePage);
// Into a file: UTF-16 with signature, or the code page.
bool RVSaveText(TCustomRVData& data, const QString& fileName, int lineWidth, bool unicode,
                int codePage);

}  // namespace fxn
