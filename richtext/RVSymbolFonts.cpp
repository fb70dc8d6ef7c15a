/*
 * Turns symbol-font text into glyph bytes and looks those up as code points or entity texts.
 * RVSymbolToUnicode passes the text through RVSymbolBytes and each byte through RVSymbolGlyph. The
 * tables start at byte 32, so both lookups check their range before indexing.
 */
#include "richtext/RVSymbolFonts.h"

#include "richtext/RVHTMLText.h"

namespace fxn {

namespace {
#include "richtext/RVSymbolTables.inc"
}  // namespace

char32_t RVSymbolGlyph(int fontNo, int byte) {
    if (fontNo < 0 || fontNo > 4 || byte < 32 || byte > 255) return 0;
    // Each font takes 224 entries: font 1, byte 33 reads entry 225.
    return kSymbolGlyphs[fontNo * 224 + byte - 32];
}

const char* RVSymbolEntity(int byte) {
    if (byte < 32 || byte > 255) return "";
    return kSymbolEntities[byte - 32];
}

QByteArray RVSymbolBytes(const QString& text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c >= 0xF000 && c <= 0xF0FF)
            bytes += char(c & 0xFF);
        else if (c < 0xF000)
            bytes += RVEncodeToCodePage(QString(ch), 1252);
    }
    return bytes;
}

QString RVSymbolToUnicode(const QString& text, int fontNo) {
    QString out;
    for (const char b : RVSymbolBytes(text)) {
        const char32_t cp = RVSymbolGlyph(fontNo, static_cast<unsigned char>(b));
        if (cp == 0)
            out += u'?';
        else
            out += QString::fromUcs4(&cp, 1);
    }
    return out;
}

}  // namespace fxn
