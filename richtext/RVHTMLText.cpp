// Rich-text HTML output: document text to HTML text, escapes, colours and code pages.
#include "richtext/RVHTMLText.h"

#include <iconv.h>

#include <cerrno>

#include "richtext/RVSymbolFonts.h"

namespace fxn {

// Turns document text, attribute values, colours and character set numbers into HTML text.
// RVMakeHTMLText passes a run in a symbol font to symbolHTML, which writes glyphs; other text is
// escaped one character at a time, as UTF-8 or as ASCII with numeric references. Document text
// alternates plain and no-break spaces, because HTML collapses runs of plain ones. RVEncodeHTML is
// a separate step that turns text into bytes, through iconv when a code page is wanted. Nothing is
// remembered between calls, so the caller has to describe a run's neighbours through nextSpace,
// lineEnd and lineStart.
int RVSymbolFontNo(const QString& fontName) {
    // The position in this list is the return value and the font number given to RVSymbolGlyph.
    // symbolHTML also tests for 0 (Symbol) by number, so the order must not change.
    static const char* const names[] = {"Symbol", "Wingdings", "Wingdings 2", "Wingdings 3",
                                        "Webdings"};
    for (int i = 0; i < 5; ++i)
        if (fontName.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0) return i;
    return -1;
}

namespace {

// Writes a space by the alternation rule; returns true when it was written plainly.
bool writeSpace(QByteArray& out, bool prevPlain, bool first, bool last, bool lineStart,
                bool spaceFollows) {
    // For two spaces between letters, the first is written plainly and returns true; the second
    // then sees prevPlain and becomes a no-break space. Returning false after a no-break space
    // lets the next space be plain again. The line edges are handled here too, because a plain
    // space there would not be displayed.
    if (prevPlain || (first && lineStart) || (last && spaceFollows)) {
        out += "&nbsp;";
        return false;
    }
    out += ' ';
    return true;
}

}  // namespace

// Symbol-font text: its glyphs as characters (UTF-8) or as entities and references.
QByteArray symbolHTML(const QString& text, int font, bool nextSpace, bool utf8) {
    const QByteArray bytes = RVSymbolBytes(text);
    QByteArray out;
    if (utf8) {
        QString mapped;
        for (const char b : bytes) {
            const char32_t cp = RVSymbolGlyph(font, static_cast<unsigned char>(b));
            mapped += cp ? QString::fromUcs4(&cp, 1) : QStringLiteral("?");
        }
        out = mapped.toUtf8();
        // The ampersand must be replaced first; done later, it would escape the ampersands that
        // the angle bracket replacements have just put in.
        out.replace("&", "&amp;").replace(">", "&gt;").replace("<", "&lt;");
        out.replace("  ", "&nbsp; ");
        // The next item begins with a space, so a plain space at the end of this run would
        // collapse with it.
        if (nextSpace && out.endsWith(' ')) out = out.left(out.size() - 1) + "&nbsp;";
        // Tab (9) passes, other control codes become "?". Bytes of multi-byte UTF-8 characters do
        // not match whether char is signed or not: they are then negative or above 127.
        for (char& c : out)
            if ((c >= 0 && c <= 8) || (c >= 10 && c <= 31)) c = '?';
        return out;
    }
    bool prevPlain = false, first = true;
    for (const char ch : bytes) {
        const int b = static_cast<unsigned char>(ch);
        // In Symbol a code counts as a space when its entity is a single space, so codes other
        // than 32 may qualify; in the other fonts only 32 does.
        const bool space =
            font == 0 ? b >= 32 && b < 255 && QByteArray(RVSymbolEntity(b)) == " " : b == 32;
        if (space) {
            if (first || prevPlain) {
                out += "&nbsp;";
                prevPlain = false;
            } else {
                out += ' ';
                prevPlain = true;
            }
            first = false;
            continue;
        }
        if (font == 0 && (b < 32 || b == 255)) {
            out += '?';
            continue;
        }
        first = false;
        prevPlain = false;
        if (font == 0) {
            const QByteArray e = RVSymbolEntity(b);
            // RVSymbolEntity gives a bare name. One character stands for itself, a longer name
            // gets its ampersand and semicolon, and an empty result becomes "?".
            out += e.isEmpty() ? QByteArray("?") : e.size() == 1 ? e : "&" + e + ";";
        } else {
            const char32_t cp = b < 32 ? 0 : RVSymbolGlyph(font, b);
            // 63 is "?", used when there is no glyph. Codes above 127 become decimal references,
            // which keeps this branch pure ASCII.
            const unsigned code = cp ? unsigned(cp) : 63u;
            out += code > 127 ? "&#" + QByteArray::number(code) + ";" : QByteArray(1, char(code));
        }
    }
    if (nextSpace && out.endsWith(' ')) out = out.left(out.size() - 1) + "&nbsp;";
    return out;
}

QByteArray RVMakeHTMLText(const QString& text, const QString& fontName, bool code, bool nextSpace,
                          bool lineEnd, bool lineStart, bool utf8) {
    const int symbolFont = RVSymbolFontNo(fontName);
    if (symbolFont >= 0) return symbolHTML(text, symbolFont, nextSpace, utf8);
    // The end of a line counts like a following space: a plain space would be lost in both places.
    const bool spaceFollows = nextSpace || lineEnd;
    QByteArray out;
    const int n = int(text.size());
    if (utf8) {
        if (code) return text.toUtf8();
        QString buf;
        bool prevPlain = false;
        for (int i = 0; i < n; ++i) {
            QChar c = text[i];
            if (c == u' ') {
                // The same rule as writeSpace, repeated for the QString buffer; a change to one
                // must be made in the other.
                if (prevPlain || (i == 0 && lineStart) || (i == n - 1 && spaceFollows)) {
                    buf += QStringLiteral("&nbsp;");
                    prevPlain = false;
                } else {
                    buf += u' ';
                    prevPlain = true;
                }
                continue;
            }
            prevPlain = false;
            if (c == u'&')
                buf += QStringLiteral("&amp;");
            else if (c == u'<')
                buf += QStringLiteral("&lt;");
            else if (c == u'>')
                buf += QStringLiteral("&gt;");
            else if (c.unicode() == 0xA0)
                buf += QStringLiteral("&nbsp;");
            else
                buf += c;
        }
        return buf.toUtf8();
    }
    bool prevPlain = false;
    for (int i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < 32) {
            out += '?';
            prevPlain = false;
        } else if (c < 128) {
            if (c == u' ' && !code) {
                prevPlain = writeSpace(out, prevPlain, i == 0, i == n - 1, lineStart, spaceFollows);
                continue;
            }
            prevPlain = false;
            if (!code && c == u'&')
                out += "&amp;";
            else if (!code && c == u'<')
                out += "&lt;";
            else if (!code && c == u'>')
                out += "&gt;";
            else
                out += char(c);
        } else if (c == 0xA0) {
            out += code ? QByteArray("&#160;") : QByteArray("&nbsp;");
            prevPlain = false;
        } else if (QChar::isHighSurrogate(c)) {
            // A surrogate pair becomes one reference: D83D DE00 gives 128512, and the extra step
            // of i passes over the second half. A half without its partner writes nothing.
            if (i + 1 < n && text[i + 1].isLowSurrogate()) {
                out += "&#" + QByteArray::number(QChar::surrogateToUcs4(c, text[i + 1].unicode())) +
                       ";";
                ++i;
            }
            prevPlain = false;
        } else if (QChar::isLowSurrogate(c)) {
            prevPlain = false;
        } else {
            out += "&#" + QByteArray::number(int(c)) + ";";
            prevPlain = false;
        }
    }
    return out;
}

QString RVEscapeHTMLAttr(const QString& text) {
    QString s = text;
    // The ampersand goes first, or the entities added below would be escaped again.
    s.replace(u'&', QStringLiteral("&amp;"));
    s.replace(u'>', QStringLiteral("&gt;"));
    s.replace(u'<', QStringLiteral("&lt;"));
    s.replace(QStringLiteral("  "), QStringLiteral("&nbsp; "));
    s.replace(u'"', QStringLiteral("&quot;"));
    s.replace(u'\'', QStringLiteral("&apos;"));
    for (QChar& c : s) {
        const char16_t u = c.unicode();
        if ((u <= 8) || (u >= 10 && u <= 31) || u == 0xFFFE || u == 0xFFFF) c = u'?';
    }
    return s;
}

QString RVMakeHTMLTitleAttr(const QString& hint) {
    return QStringLiteral("title=\"") + RVEscapeHTMLAttr(hint) + u'"';
}

TColor RVColorToRGB(TColor color) {
    // Colours from 0 up hold red in the lowest byte, then green, then blue. Negative values are
    // system colours resolved by the switch, with black for those it does not list.
    if (color >= 0) return color & 0xFFFFFF;
    switch (color) {
        case clWindowText:
            return 0x000000;
        case clWindow:
            return 0xFFFFFF;
        case clHighlight:
            return 0xD77800;
        case clHighlightText:
            return 0xFFFFFF;
        case clBtnFace:
            return 0xF0F0F0;
        case clBtnShadow:
            return 0xA0A0A0;
        default:
            return 0x000000;
    }
}

QByteArray RVHTMLColor(TColor color, bool quoted) {
    // Tested before the conversion, since RVColorToRGB returns some colour for whatever it is
    // given.
    if (color == clNone) return {};
    const TColor rgb = RVColorToRGB(color == clWindowText ? clBlack : color);
    char buf[8];
    // The lowest byte is printed first because it is red: clHighlight resolves to 0xD77800 and
    // comes out as #0078d7. The buffer holds exactly the hash, six digits and the closing zero.
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", rgb & 0xFF, (rgb >> 8) & 0xFF,
                  (rgb >> 16) & 0xFF);
    QByteArray s(buf);
    return quoted ? "\"" + s + "\"" : s;
}

QByteArray RVEncodeToCodePage(const QString& text, int codePage) {
    if (codePage == 0) codePage = 1252;
    if (codePage == 65001) return text.toUtf8();
    const QByteArray target = "CP" + QByteArray::number(codePage);
    iconv_t cd = iconv_open(target.constData(), "UTF-16LE");
    QByteArray out;
    // iconv does not know this code page: ASCII is kept and each other UTF-16 unit becomes "?".
    if (cd == iconv_t(-1)) {
        for (QChar c : text) out += c.unicode() < 128 ? char(c.unicode()) : '?';
        return out;
    }
    QByteArray in(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    char* ip = in.data();
    size_t il = size_t(in.size());
    char buf[512];
    while (il > 0) {
        char* op = buf;
        size_t ol = sizeof buf;
        size_t r = iconv(cd, &ip, &il, &op, &ol);
        out.append(buf, int(op - buf));
        if (r == size_t(-1)) {
            // The output buffer was full. What it held is already appended and ip and il have
            // moved on, so the loop just continues with an empty buffer.
            if (errno == E2BIG) continue;
            // Not representable (or a broken surrogate): one "?" per UTF-16 unit pair.
            const char16_t u = char16_t(uchar(ip[0]) | (uchar(ip[1]) << 8));
            // A whole surrogate pair is skipped as 4 bytes, so that one character gives one "?"
            // and not two.
            const size_t skip = (QChar::isHighSurrogate(u) && il >= 4) ? 4 : 2;
            out += '?';
            ip += skip;
            il -= std::min(il, skip);
        }
    }
    iconv_close(cd);
    return out;
}

QByteArray RVEncodeHTML(const QString& text, bool utf8, int codePage) {
    return utf8 ? text.toUtf8() : RVEncodeToCodePage(text, codePage);
}

QByteArray RVCharsetName(int charset) {
    switch (charset) {
        case 0:
            return "Windows-1252";
        case 128:
            return "shift_jis";
        case 129:
            return "EUC-KR";
        case 130:
            return "CP1361";
        case 134:
            return "gb2312";
        case 136:
            return "big5";
        case 161:
            return "Windows-1253";
        case 162:
            return "Windows-1254";
        case 163:
            return "Windows-1258";
        case 177:
            return "Windows-1255";
        case 178:
            return "Windows-1256";
        case 186:
            return "Windows-1257";
        case 204:
            return "Windows-1251";
        case 222:
            return "Windows-874";
        case 238:
            return "Windows-1250";
        case 255:
            return "ascii";
        default:
            return {};
    }
}

}  // namespace fxn
