// Stream and text utilities of the native stream and the writers.
#include "richtext/RVStreamUtils.h"

#include <QStringDecoder>

#include "richtext/RVData.h"
#include "richtext/RVStyle.h"

namespace fxn {

namespace {

// Turns strings, pictures and style references into stream bytes, and reads them back from
// hexadecimal digits and zero-terminated lines. The writers send their bytes through writeBytes,
// which throws on a short write, so a caller has no result to test. The token readers take the
// cursor by reference and move it along the line, so fields have to be read in the order they were
// written. Writers and readers go in pairs, such as QuoteFieldText with ReadStringToken, and a
// change to one form needs the same change in its partner.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

const char kHex[] = "0123456789ABCDEF";

// Empty input skips the write. Otherwise anything but a full write throws, and bytes that already
// went out stay in the stream.
void writeBytes(QIODevice& stream, const QByteArray& b) {
    if (!b.isEmpty() && stream.write(b) != b.size()) throw ERichViewError("write failed");
}

}  // namespace

void StreamWriteAnsiString(QIODevice& stream, const QByteArray& s) {
    writeBytes(stream, s);
}

// Two bytes per UTF-16 unit, low byte first, with no length and no terminator: U+0416 goes out as
// 16 04.
void StreamWriteUnicodeString(QIODevice& stream, const QString& s) {
    QByteArray b;
    b.reserve(s.size() * 2);
    for (QChar c : s) b.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    writeBytes(stream, b);
}

void StreamWriteAnsiLine(QIODevice& stream, const QByteArray& s) {
    writeBytes(stream, s + "\r\n");
}

void StreamWriteItemTextLine(QIODevice& stream, const QByteArray& text, bool isUnicode, bool hex) {
    QByteArray t = text;
    if (isUnicode) {
        // The test takes whole units, because Latin letters have a zero high byte too: 41 00
        // stays, while 00 00 becomes 3F 00.
        for (qsizetype i = 0; i + 1 < t.size(); i += 2)
            if (t[i] == 0 && t[i + 1] == 0) t[i] = '?';
        if (hex) {
            writeBytes(stream, StringToHex(t) + "\r\n");
        } else {
            // A raw unit may contain the byte 0D or 0A (U+010D does), so CR LF would not mark the
            // end clearly; 29 20 is the unit U+2029, low byte first.
            writeBytes(stream, t + QByteArray("\x29\x20", 2));
        }
    } else {
        t.replace('\0', '?');
        writeBytes(stream, t + "\r\n");
    }
}

// The length is four bytes, low byte first, so 300 bytes of data start with 2C 01 00 00. Empty
// data still writes four zero bytes, which is also what a null graphic leaves.
void StreamWriteSizedStream(const QByteArray& memory, QIODevice& stream) {
    quint32 n = quint32(memory.size());
    char len[4] = {char(n & 0xFF), char((n >> 8) & 0xFF), char((n >> 16) & 0xFF), char(n >> 24)};
    writeBytes(stream, QByteArray(len, 4));
    for (qsizetype pos = 0; pos < memory.size(); pos += 1048576)
        writeBytes(stream, memory.mid(pos, 1048576));
}

void StreamWriteSizedGraphic(QIODevice& stream, const TRVGraphicObject* graphic) {
    StreamWriteSizedStream(graphic ? graphic->Data() : QByteArray(), stream);
}

QByteArray StringToHex(const QByteArray& s) {
    QByteArray out;
    out.resize(s.size() * 2);
    for (qsizetype i = 0; i < s.size(); ++i) {
        // The cast keeps bytes from 80 up positive; a signed char would give a negative index into
        // kHex.
        uchar b = uchar(s[i]);
        out[2 * i] = kHex[b >> 4];
        out[2 * i + 1] = kHex[b & 15];
    }
    return out;
}

bool HexToStream(const QByteArray& hex, QByteArray& memory) {
    if (hex.size() % 2) return false;
    // The size is set before the digits are tested, so after a failure on a bad pair memory holds
    // a partly filled result.
    memory.resize(hex.size() / 2);
    for (qsizetype i = 0; i < memory.size(); ++i) {
        int hi = hexDigit(hex[2 * i]), lo = hexDigit(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        memory[i] = char(hi * 16 + lo);
    }
    return true;
}

QByteArray HexToString(const QByteArray& hex) {
    if (hex.size() % 2) return {};
    QByteArray out;
    for (qsizetype i = 0; i + 1 < hex.size(); i += 2) {
        int hi = hexDigit(hex[i]), lo = hexDigit(hex[i + 1]);
        // Unlike HexToStream, a bad pair keeps what came before it: "41G2" gives the single byte
        // 41.
        if (hi < 0 || lo < 0) break;
        out.append(char(hi * 16 + lo));
    }
    return out;
}

// Four digits per UTF-16 unit, highest first, so U+0416 becomes "0416", the reverse of the byte
// order in StreamWriteUnicodeString.
QByteArray UnicodeToHexAnsi(const QString& s) {
    QByteArray out;
    out.reserve(s.size() * 4);
    for (QChar c : s) {
        ushort u = c.unicode();
        out.append(kHex[u >> 12])
            .append(kHex[(u >> 8) & 15])
            .append(kHex[(u >> 4) & 15])
            .append(kHex[u & 15]);
    }
    return out;
}

// Reverses UnicodeToHexAnsi. A length that is no multiple of four gives empty text; a bad digit
// drops its group and ends the reading there.
QString HexToUnicode(const QByteArray& hex) {
    if (hex.size() % 4) return {};
    QString out;
    for (qsizetype i = 0; i + 3 < hex.size(); i += 4) {
        int v = 0;
        for (int k = 0; k < 4; ++k) {
            int d = hexDigit(hex[i + k]);
            if (d < 0) return out;
            v = v * 16 + d;
        }
        out.append(QChar(ushort(v)));
    }
    return out;
}

QByteArray GraphicToHex(const TRVGraphicObject* g) {
    return g ? StringToHex(g->Data()) : QByteArray();
}
QByteArray GraphicToRawString(const TRVGraphicObject* g) {
    return g ? g->Data() : QByteArray();
}

TRVGraphic CreateGraphicFromRawString(const QByteArray& data, const QString& className) {
    if (data.isEmpty()) return nullptr;
    if (className.isEmpty()) return TRVGraphicObject::FromData(data);
    return std::make_shared<TRVGraphicObject>(className, data);
}

// Bad digits and empty data both end in a null graphic, so the caller can't tell them apart.
TRVGraphic CreateGraphicFromHex(const QByteArray& hex, const QString& className) {
    QByteArray data;
    if (!HexToStream(hex, data)) return nullptr;
    return CreateGraphicFromRawString(data, className);
}

// A space right at the cursor gives an empty token and false, yet that space is consumed. At the
// end of the line the cursor stays.
bool ReadToken(const char*& p, QByteArray& token) {
    const char* start = p;
    while (*p && *p != ' ') ++p;
    token = QByteArray(start, p - start);
    if (*p == ' ') ++p;
    return !token.isEmpty();
}

// Writes value only on success. With no digit, or a number outside int, the cursor stays at the
// start of the token; "12x" fails with the cursor on x.
bool ReadIntToken(const char*& p, int& value) {
    const char* q = p;
    bool neg = false;
    if (*q == '-') neg = true, ++q;
    if (!(*q >= '0' && *q <= '9')) return false;
    qint64 v = 0;
    while (*q >= '0' && *q <= '9') {
        v = v * 10 + (*q - '0');
        // Since v is at most 2 to the power 32 before the next multiplication, a long run of
        // digits can't overflow qint64.
        if (v > qint64(1) << 32) v = qint64(1) << 32;  // saturate; checked below
        ++q;
    }
    if (*q && *q != ' ') {
        p = q;
        return false;
    }
    if (neg) v = -v;
    // Tested after the sign is applied, because -2147483648 fits an int and 2147483648 does not.
    if (v > 2147483647 || v < -2147483647 - 1) return false;
    value = int(v);
    p = q;
    if (*p == ' ') ++p;
    return true;
}

// Follows the rules of ReadIntToken for a UTF-16 line, so the two should change together.
bool ReadIntTokenW(const char16_t*& p, int& value) {
    const char16_t* q = p;
    bool neg = false;
    if (*q == u'-') neg = true, ++q;
    if (!(*q >= u'0' && *q <= u'9')) return false;
    qint64 v = 0;
    while (*q >= u'0' && *q <= u'9') {
        v = v * 10 + (*q - u'0');
        if (v > qint64(1) << 32) v = qint64(1) << 32;
        ++q;
    }
    if (*q && *q != u' ') {
        p = q;
        return false;
    }
    if (neg) v = -v;
    if (v > 2147483647 || v < -2147483647 - 1) return false;
    value = int(v);
    p = q;
    if (*p == u' ') ++p;
    return true;
}

// A doubled quote gives one quote and a single one ends the token. When the line ends first, the
// text read so far is the result.
QByteArray ReadQuotedToken(const char*& p) {
    QByteArray out;
    if (*p == '"') ++p;
    while (*p) {
        if (*p == '"') {
            if (p[1] == '"') {
                out.append('"');
                p += 2;
                continue;
            }
            ++p;
            break;
        }
        out.append(*p++);
    }
    if (*p == ' ') ++p;
    return out;
}

// Only an unquoted 0 means empty, so the text "0" itself has to come in quotes. Where quoting is
// not allowed, a leading quote is an ordinary character and the token ends at the first space.
bool ReadStringToken(const char*& p, bool quotingAllowed, int codePage, bool utf8, QString& value) {
    if (quotingAllowed && *p == '"') {
        value = DecodeFieldText(ReadQuotedToken(p), utf8, codePage);
        return true;
    }
    QByteArray token;
    if (!ReadToken(p, token)) return false;
    value = token == "0" ? QString() : DecodeFieldText(token, utf8, codePage);
    return true;
}

namespace {
// The leading quote tells a name from a number. byName is set even when the name is unknown and
// index falls back to 0; a number is stored without a check against the collection.
template <typename Find>
bool readStyleRef(const TRVStyle& style, const char*& p, bool utf8, int& index, bool& byName,
                  Find find) {
    byName = false;
    if (*p == '"') {
        QString name = DecodeFieldText(ReadQuotedToken(p), utf8, style.DefCodePage);
        int i = find(name);
        index = i < 0 ? 0 : i;
        byName = true;
        return true;
    }
    return ReadIntToken(p, index);
}
}  // namespace

bool ReadParaStyleRef(const TRVStyle& style, const char*& p, bool utf8, int& index, bool& byName) {
    return readStyleRef(style, p, utf8, index, byName,
                        [&](const QString& n) { return style.FindParaStyleByName(n); });
}
bool ReadTextStyleRef(const TRVStyle& style, const char*& p, bool utf8, int& index, bool& byName) {
    return readStyleRef(style, p, utf8, index, byName,
                        [&](const QString& n) { return style.FindTextStyleByName(n); });
}
bool ReadListStyleRef(const TRVStyle& style, const char*& p, bool utf8, int& index, bool& byName) {
    return readStyleRef(style, p, utf8, index, byName,
                        [&](const QString& n) { return style.FindListStyleByName(n); });
}

// Works on encoded bytes: in UTF-8 the bytes 0D and 0A occur solely as CR and LF, so no other
// character is touched.
QByteArray EncodeLineBreaks(const QByteArray& s) {
    QByteArray out = s;
    out.replace('\r', '\x01');
    out.replace('\n', '\x02');
    return out;
}

QByteArray DecodeLineBreaks(const QByteArray& s) {
    QByteArray out = s;
    out.replace('\x01', '\r');
    out.replace('\x02', '\n');
    return out;
}

QByteArray EncodeFieldText(const QString& s) {
    return EncodeLineBreaks(s.toUtf8());
}

QString DecodeFieldText(const QByteArray& s, bool utf8, int codePage) {
    QByteArray b = DecodeLineBreaks(s);
    // 65001 is the Windows code page number of UTF-8.
    if (utf8 || codePage == 65001) return QString::fromUtf8(b);
    // Code pages of older streams: Windows-1252 family where Qt knows it, else Latin-1.
    QStringDecoder decoder(codePage > 0
                               ? QByteArray("windows-" + QByteArray::number(codePage)).constData()
                               : "windows-1252");
    if (decoder.isValid()) return decoder.decode(b);
    return QString::fromLatin1(b);
}

// Inner quotes are doubled before the outer pair is added, or the outer pair would be doubled too.
// Empty text goes out as a bare 0, which ReadStringToken turns back into empty text.
QByteArray QuoteFieldText(const QString& s) {
    if (s.isEmpty()) return "0";
    QString q = s;
    q.replace('"', "\"\"");
    return EncodeFieldText('"' + q + '"');
}

QByteArray QuoteStyleName(const QString& s) {
    QString q = s;
    q.replace('"', "\"\"");
    return ('"' + q + '"').toUtf8();
}

// An index outside the collection, and rvsDefStyle, go out as numbers even when names are asked
// for, since there is no name to look up.
QByteArray TextStyleRefToString(const TRVStyle& style, bool byName, int styleNo) {
    if (byName && styleNo >= 0 && styleNo != rvsDefStyle && styleNo < int(style.TextStyles.size()))
        return QuoteStyleName(style.TextStyles[size_t(styleNo)].StyleName);
    return QByteArray::number(styleNo);
}

QByteArray ParaStyleRefToString(const TRVStyle& style, bool byName, int paraNo) {
    if (byName && paraNo >= 0 && paraNo < int(style.ParaStyles.size()))
        return QuoteStyleName(style.ParaStyles[size_t(paraNo)].StyleName);
    return QByteArray::number(paraNo);
}

QByteArray ListStyleRefToString(const TRVStyle& style, bool byName, int listNo) {
    if (byName && listNo >= 0 && listNo < int(style.ListStyles.size()))
        return QuoteStyleName(style.ListStyles[size_t(listNo)].StyleName);
    return QByteArray::number(listNo);
}

// An item that continues a line writes -1 in place of its paragraph style. Without a style
// component there are no names, so the number is written.
QByteArray ItemParaStyleRefToString(int paraNo, TCustomRVData& rvData, bool continuesLine) {
    if (continuesLine) return "-1";
    TRVStyle* style = rvData.GetRVStyle();
    return style ? ParaStyleRefToString(*style, rvData.GetOptions().Has(rvfoUseStyleNames), paraNo)
                 : QByteArray::number(paraNo);
}

}  // namespace fxn
