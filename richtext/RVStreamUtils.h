// Stream and text utilities shared by the native stream and the writers: 8-bit and UTF-16
// strings and lines, hexadecimal forms, length-prefixed blocks, pictures in hexadecimal or raw
// form, token readers over a line, and field texts (UTF-8 with CR and LF folded into the bytes 01
// and 02). Stateless.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include "richtext/RVGraphic.h"

namespace fxn {

class TRVStyle;
class TCustomRVData;

// Writing.
void StreamWriteAnsiString(QIODevice& stream, const QByteArray& s);
void StreamWriteUnicodeString(QIODevice& stream, const QString& s);
void StreamWriteAnsiLine(QIODevice& stream, const QByteArray& s);
// An item text line: UTF-16 text as its bytes ended by 29 20, or (hex) as hexadecimal digits of
// its UTF-16LE bytes ended by CR LF; 8-bit text as its bytes ended by CR LF. Zero units become
// "?".
void StreamWriteItemTextLine(QIODevice& stream, const QByteArray& text, bool isUnicode, bool hex);
void StreamWriteSizedStream(const QByteArray& memory, QIODevice& stream);
void StreamWriteSizedGraphic(QIODevice& stream, const TRVGraphicObject* graphic);

// Hexadecimal and raw forms.
QByteArray StringToHex(const QByteArray& s);
inline QByteArray StreamToHex(const QByteArray& memory) {
    return StringToHex(memory);
}
// False for an odd length (memory untouched) or at the first pair that is not hexadecimal.
bool HexToStream(const QByteArray& hex, QByteArray& memory);
// Empty for an odd length; stops at the first pair that is not hexadecimal.
QByteArray HexToString(const QByteArray& hex);
QByteArray UnicodeToHexAnsi(const QString& s);
inline QString UnicodeToHex(const QString& s) {
    return QString::fromLatin1(UnicodeToHexAnsi(s));
}
QString HexToUnicode(const QByteArray& hex);
QByteArray GraphicToHex(const TRVGraphicObject* graphic);
QByteArray GraphicToRawString(const TRVGraphicObject* graphic);
// A new picture from the bytes (class from the detected format), none when empty.
TRVGraphic CreateGraphicFromRawString(const QByteArray& data, const QString& className = {});
TRVGraphic CreateGraphicFromHex(const QByteArray& hex, const QString& className = {});

// Reading tokens of a zero-terminated line; the cursor moves past the token and one space.
bool ReadToken(const char*& p, QByteArray& token);
// "-" and digits ended by a space or the end; on another character false, cursor left on it.
bool ReadIntToken(const char*& p, int& value);
bool ReadIntTokenW(const char16_t*& p, int& value);
QByteArray ReadQuotedToken(const char*& p);
// A quoted (when allowed) or plain token decoded as field text; unquoted "0" is empty text.
bool ReadStringToken(const char*& p, bool quotingAllowed, int codePage, bool utf8, QString& value);
// A style reference: a number, or a quoted name looked up exactly (0 when none matches).
bool ReadParaStyleRef(const TRVStyle& style, const char*& p, bool utf8, int& index, bool& byName);
bool ReadTextStyleRef(const TRVStyle& style, const char*& p, bool utf8, int& index, bool& byName);
bool ReadListStyleRef(const TRVStyle& style, const char*& p, bool utf8, int& index, bool& byName);

// Field texts.
QByteArray EncodeLineBreaks(const QByteArray& s);
QByteArray DecodeLineBreaks(const QByteArray& s);
QByteArray EncodeFieldText(const QString& s);
// Decodes UTF-8, or the code page (Windows-1252 family and UTF-8 are known; others fall back to
// Latin-1) when the stream does not declare UTF-8.
QString DecodeFieldText(const QByteArray& s, bool utf8, int codePage);
QByteArray QuoteFieldText(const QString& s);
// Quotes a style name for a header field: UTF-8, quotes doubled, no line-break folding.
QByteArray QuoteStyleName(const QString& s);
QByteArray TextStyleRefToString(const TRVStyle& style, bool byName, int styleNo);
QByteArray ParaStyleRefToString(const TRVStyle& style, bool byName, int paraNo);
QByteArray ListStyleRefToString(const TRVStyle& style, bool byName, int listNo);
QByteArray ItemParaStyleRefToString(int paraNo, TCustomRVData& rvData, bool continuesLine);

}  // namespace fxn
