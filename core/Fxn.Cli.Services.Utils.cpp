// Small conversions shared by generators, template scripts and windows.
#include "core/Fxn.Cli.Services.Utils.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QDir>
#include <QUrl>
#include <algorithm>

#include "core/Fxn.Cli.Services.YouTube.h"
#include "platform/container/Exception.h"
#include "core/base/u_Fxn_Utils.h"

namespace fxn {

// Converts values between notations: Base64, list numbers, colours, HTML, international domain
// names, script and URL escapes, string lists and variants. Most methods are self-contained and
// build their result in one pass over the input, with the constant tables and small helpers of the
// unnamed namespaces behind them. What can change at run time is two function objects, this hook
// for HTMLEncode and DesktopOpen for the desktop calls, so the conversions need no order of calls.
// Unreadable input usually gives a neutral result such as empty text, 0, the default or the
// unchanged text; VarToBoolDef throws instead.
std::function<bool()> FxnHtmlEncodeForceCentralEuropean;

// Replaceable way out to the desktop. OpenFolderInExplorer and OpenWebBrowser go through it, skip
// it when it is empty and ignore its result.
std::function<bool(const QString&)> TFxnCliServiceUtils::DesktopOpen = [](const QString& url) {
    return QDesktopServices::openUrl(QUrl(url));
};

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

// Answers 0 to 15, or -1 for any other character, so callers must test the sign before they
// calculate with it. 'b' gives 98 - 97 + 10 = 11.
int HexValue(QChar c) {
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

// Named references of the Latin-1 range, 161 to 255.
const char* const kLatin1Names[] = {
    "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",
    "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",
    "sup3",   "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",
    "frac14", "frac12", "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",
    "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute",
    "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",
    "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",
    "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil", "egrave",
    "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",   "eth",    "ntilde",
    "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave", "uacute",
    "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};

// Central European pre-mapping of HTMLEncode: code point to code point.
const std::pair<ushort, ushort> kCentralEuropean[] = {
    {255, 729}, {258, 195}, {259, 227}, {260, 165}, {261, 185}, {262, 198}, {263, 230}, {268, 200},
    {269, 232}, {270, 207}, {271, 239}, {273, 240}, {280, 202}, {281, 234}, {282, 204}, {283, 236},
    {313, 197}, {314, 229}, {317, 188}, {318, 190}, {321, 163}, {322, 179}, {323, 209}, {324, 241},
    {327, 210}, {328, 242}, {336, 213}, {337, 245}, {340, 192}, {341, 224}, {344, 216}, {345, 248},
    {350, 170}, {351, 186}, {354, 222}, {355, 254}, {357, 157}, {366, 217}, {367, 249}, {368, 219},
    {369, 251}, {379, 175}, {380, 191}, {711, 161}, {728, 162}, {731, 178}, {733, 189}};

// Code points that HTMLEncode writes as decimal references.
const ushort kDecimalRefs[] = {261, 268, 269, 271, 280, 281, 282, 283, 313, 314, 327, 328,
                               336, 337, 340, 341, 344, 345, 357, 366, 367, 368, 369};

// Further named references that HTMLToText decodes.
const std::pair<const char*, char32_t> kMoreEntities[] = {
    {"nbsp", 0xA0},     {"amp", '&'},       {"lt", '<'},        {"gt", '>'},
    {"quot", '"'},      {"apos", '\''},     {"euro", 0x20AC},   {"trade", 0x2122},
    {"ndash", 0x2013},  {"mdash", 0x2014},  {"lsquo", 0x2018},  {"rsquo", 0x2019},
    {"sbquo", 0x201A},  {"ldquo", 0x201C},  {"rdquo", 0x201D},  {"bdquo", 0x201E},
    {"hellip", 0x2026}, {"bull", 0x2022},   {"dagger", 0x2020}, {"Dagger", 0x2021},
    {"permil", 0x2030}, {"lsaquo", 0x2039}, {"rsaquo", 0x203A}, {"OElig", 0x152},
    {"oelig", 0x153},   {"Scaron", 0x160},  {"scaron", 0x161},  {"Yuml", 0x178},
    {"fnof", 0x192},    {"circ", 0x2C6},    {"tilde", 0x2DC},   {"ensp", 0x2002},
    {"emsp", 0x2003},   {"thinsp", 0x2009}, {"zwnj", 0x200C},   {"zwj", 0x200D},
    {"lrm", 0x200E},    {"rlm", 0x200F},    {"larr", 0x2190},   {"rarr", 0x2192},
    {"uarr", 0x2191},   {"darr", 0x2193}};

// A code point above 0xFFFF becomes a surrogate pair, so the result can be two QChars long.
QString FromCodePoint(char32_t cp) {
    return QString::fromUcs4(&cp, 1);
}

// Decodes one reference starting at s[i] == '&'; answers its length (0: not a reference).
int DecodeReference(const QString& s, int i, QString& out, bool allNamed) {
    // For "&amp;" at i = 0 the semicolon is at 4, the body is "amp" and the answer is 5, the
    // length with both delimiters.
    const int semi = s.indexOf(QLatin1Char(';'), i + 1);
    // The limit of 12 keeps a plain ampersand in running text from pairing up with a semicolon far
    // behind it. "&;" has no body and is refused as well.
    if (semi < 0 || semi - i > 12 || semi == i + 1) return 0;
    const QString body = s.mid(i + 1, semi - i - 1);
    if (body.startsWith(QLatin1Char('#'))) {
        bool ok = false;
        // "&#x41;" has the body "#x41", so the digits start at 2 and are read as hexadecimal: 65,
        // "A". "&#65;" starts at 1 and is read as decimal. A lone "#" leaves no digits, and the
        // conversion reports failure.
        uint cp = 0;
        if (body.size() > 1 && (body.at(1) == QLatin1Char('x') || body.at(1) == QLatin1Char('X')))
            cp = body.mid(2).toUInt(&ok, 16);
        else
            cp = body.mid(1).toUInt(&ok, 10);
        // Unicode ends at 0x10FFFF; a larger number has no character and stays in the text as
        // written.
        if (!ok || cp > 0x10FFFF) return 0;
        out = FromCodePoint(cp);
        return semi - i + 1;
    }
    // These five names are decoded for both callers, HTMLDecode and HTMLToText. The comparison is
    // case-sensitive, as it must be for the later tables, where "Eacute" and "eacute" are
    // different letters.
    static const std::pair<const char*, char32_t> basic[] = {
        {"amp", '&'}, {"apos", '\''}, {"gt", '>'}, {"lt", '<'}, {"quot", '"'}};
    for (const auto& b : basic)
        if (body == QLatin1String(b.first)) {
            out = FromCodePoint(b.second);
            return semi - i + 1;
        }
    // HTMLDecode stops here, so it leaves "&nbsp;" or "&eacute;" as written, while HTMLToText goes
    // on to the larger tables.
    if (!allNamed) return 0;
    // 95 is the number of entries for 161 to 255 and must stay equal to the size of the table. The
    // position gives the character: "copy" is entry 8, so 161 + 8 = 169.
    for (int k = 0; k < 95; ++k)
        if (body == QLatin1String(kLatin1Names[k])) {
            out = QChar(161 + k);
            return semi - i + 1;
        }
    for (const auto& e : kMoreEntities)
        if (body == QLatin1String(e.first)) {
            out = FromCodePoint(e.second);
            return semi - i + 1;
        }
    return 0;
}

QString DecodeReferences(const QString& s, bool allNamed) {
    // Text without an ampersand can't hold a reference, so it is returned without building a copy.
    if (!s.contains(QLatin1Char('&'))) return s;
    QString out;
    out.reserve(s.size());
    for (int i = 0; i < s.size(); ++i) {
        if (s.at(i) == QLatin1Char('&')) {
            QString decoded;
            const int len = DecodeReference(s, i, decoded, allNamed);
            if (len > 0) {
                out += decoded;
                // The loop adds the last step itself, hence len - 1. Decoded text isn't scanned
                // again: "&amp;lt;" becomes "&lt;" and not "<".
                i += len - 1;
                continue;
            }
        }
        // An ampersand that starts no valid reference also arrives here and is kept.
        out += s.at(i);
    }
    return out;
}

// Classic default values of the system colours, by index, as RRGGBB.
const std::uint32_t kSystemColours[] = {
    0xC8C8C8, 0x000000, 0x99B4D1, 0xBFCDDB, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
    0x000000, 0x000000, 0xB4B4B4, 0xF4F7FC, 0xABABAB, 0x0078D7, 0xFFFFFF, 0xF0F0F0,
    0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
    0xFFFFE1, 0x000000, 0x0066CC, 0xB9D1EA, 0xD7E4F2, 0x3399FF, 0xF0F0F0};

// Reads a Pascal-style integer: decimal, or hexadecimal after "$" (also "0x").
bool ReadInteger(const QString& text, qlonglong& value) {
    QString t = text.trimmed();
    // The sign is taken off before the base is chosen, so "-$10" is read as hexadecimal 10 and
    // then negated to -16.
    bool negative = false;
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        negative = t.startsWith(QLatin1Char('-'));
        t = t.mid(1);
    }
    // Stays false when no branch applies, as with empty text or text that starts with a letter.
    // Callers must go by the returned flag, since value then means nothing.
    bool ok = false;
    if (t.startsWith(QLatin1Char('$')))
        value = t.mid(1).toLongLong(&ok, 16);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = t.mid(2).toLongLong(&ok, 16);
    else if (!t.isEmpty() && t.at(0).isDigit())
        value = t.toLongLong(&ok, 10);
    if (ok && negative) value = -value;
    return ok;
}

// Counts the no-break space as blank, which TrimLow and CollapseWhite don't. HTMLToText uses it to
// recognise pieces of text that show nothing.
bool IsBlank(QChar c) {
    return c.unicode() <= 32 || c.unicode() == 0xA0;
}

// Strips code points up to 32 from both ends. QString::trimmed would also take a no-break space,
// which has to survive here because it was put into the page on purpose.
QString TrimLow(const QString& s) {
    int a = 0, b = s.size();
    while (a < b && s.at(a).unicode() <= 32) ++a;
    while (b > a && s.at(b - 1).unicode() <= 32) --b;
    return s.mid(a, b - a);
}

// Turns each run of white space into one space, so "a \r\n b" becomes "a b". A run at either end
// also leaves one space, from which onText learns that the neighbouring words are separate.
QString CollapseWhite(const QString& s) {
    QString out;
    out.reserve(s.size());
    bool inWhite = false;
    for (QChar c : s) {
        const ushort u = c.unicode();
        if (u == ' ' || u == '\t' || u == '\n' || u == '\r' || u == '\f') {
            if (!inWhite) out += QLatin1Char(' ');
            inWhite = true;
        } else {
            out += c;
            inWhite = false;
        }
    }
    return out;
}

}  // namespace

// ---- Base64 ----------------------------------------------------------------------------------

QString TFxnCliServiceUtils::Base64Decode(const QString& encoded) {
    // The string overloads take the decoded bytes as UTF-8 text. Binary data needs an overload
    // that writes to a device, since bytes that aren't valid UTF-8 don't survive this one.
    return QString::fromUtf8(QByteArray::fromBase64(encoded.toLatin1()));
}
void TFxnCliServiceUtils::Base64Decode(const QString& encoded, QString& decoded) {
    decoded = Base64Decode(encoded);
}
// Reads from the current position to the end and holds it all in memory. The answer is the number
// of decoded bytes written, or -1 when the write fails.
int TFxnCliServiceUtils::Base64Decode(QIODevice& encoded, QIODevice& decoded) {
    const QByteArray bytes = QByteArray::fromBase64(encoded.readAll());
    return static_cast<int>(decoded.write(bytes));
}
int TFxnCliServiceUtils::Base64Decode(const QString& encoded, QIODevice& decoded) {
    return static_cast<int>(decoded.write(QByteArray::fromBase64(encoded.toLatin1())));
}
// Goes through UTF-8, the counterpart of the string decoder: "é" is the bytes C3 A9 and gives
// "w6k=".
QString TFxnCliServiceUtils::Base64Encode(const QString& decoded) {
    return QString::fromLatin1(decoded.toUtf8().toBase64());
}
void TFxnCliServiceUtils::Base64Encode(const QString& decoded, QString& encoded) {
    encoded = Base64Encode(decoded);
}
// Encodes the bytes of the device as they are, with no change of character set.
QString TFxnCliServiceUtils::Base64Encode(QIODevice& decoded) {
    return QString::fromLatin1(decoded.readAll().toBase64());
}
void TFxnCliServiceUtils::Base64Encode(QIODevice& decoded, QString& encoded) {
    encoded = Base64Encode(decoded);
}
// The answer counts the Base64 characters written, not the bytes read: 3 bytes read give 4. A
// failed write gives -1.
int TFxnCliServiceUtils::Base64Encode(QIODevice& decoded, QIODevice& encoded) {
    return static_cast<int>(encoded.write(decoded.readAll().toBase64()));
}

// ---- Numbering -------------------------------------------------------------------------------

QString TFxnCliServiceUtils::DecToAlpha(int aValue, bool isUpperCase) {
    // There is no letter for zero or a negative number; FormatListNumbers then prints nothing in
    // that place.
    if (aValue < 1) return QString();
    // After "z" the letter is repeated instead of counting on in two places: 27 gives "aa", and 28
    // gives 27 % 26 = 1, "b", written 27 / 26 + 1 = 2 times, "bb".
    const QChar letter(static_cast<ushort>((isUpperCase ? 'A' : 'a') + (aValue - 1) % 26));
    return QString((aValue - 1) / 26 + 1, letter);
}

// Takes the largest fitting value again and again. The table must stay in descending order with
// the pairs such as CM and IV in it: 1994 gives M, CM, XC, IV. Zero and negative numbers fit no
// entry and give empty text.
QString TFxnCliServiceUtils::DecToRoman(int aValue, bool isUpperCase) {
    static const std::pair<int, const char*> table[] = {
        {1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
        {40, "XL"},  {10, "X"},   {9, "IX"},  {5, "V"},    {4, "IV"},  {1, "I"}};
    QString out;
    int rest = aValue;
    for (const auto& [value, symbol] : table)
        while (rest >= value) {
            out += QLatin1String(symbol);
            rest -= value;
        }
    return isUpperCase ? out : out.toLower();
}

// Fills the placeholders A, a, R, r and n from right to left, so the last number belongs to the
// last placeholder. "A.n" with {2, 5} gives "B.5", and "n" with {1, 2, 3} gives "3". These letters
// count as placeholders wherever they stand in the format.
QString TFxnCliServiceUtils::FormatListNumbers(const QString& aFormatString,
                                               const TFxnIntegerArray& aListNumbers) {
    QString result;
    int cursor = static_cast<int>(aListNumbers.size()) - 1;
    for (int i = aFormatString.size() - 1; i >= 0; --i) {
        const QChar c = aFormatString.at(i);
        const ushort u = c.unicode();
        if (u == 'A' || u == 'a' || u == 'R' || u == 'r' || u == 'n') {
            // With more placeholders than numbers, the leftmost ones print nothing: "n.n" with {3}
            // gives ".3".
            if (cursor >= 0) {
                const int number = aListNumbers[static_cast<size_t>(cursor)];
                QString piece;
                if (u == 'A' || u == 'a')
                    piece = DecToAlpha(number, u == 'A');
                else if (u == 'R' || u == 'r')
                    piece = DecToRoman(number, u == 'R');
                else if (number > 0)
                    piece = QString::number(number);
                result.prepend(piece);
            }
            // Moves on even when the number printed nothing, so that a zero doesn't shift the
            // numbers to its left into other places.
            --cursor;
            continue;
        }
        // The two characters backslash and "t" stand for a tab. Coming from the right, the "t" is
        // met first, and the extra step skips its backslash.
        if (u == 't' && i > 0 && aFormatString.at(i - 1) == QLatin1Char('\\')) {
            result.prepend(QLatin1Char('\t'));
            --i;
            continue;
        }
        result.prepend(c);
    }
    return result;
}

// ---- Colours and units -----------------------------------------------------------------------

TColor TFxnCliServiceUtils::HexToTColor(const QString& sColor) {
    // Reads RRGGBB into a value with red in the lowest byte: "#FF8000" gives 255 + 128 * 256 + 0 =
    // 33023. Unreadable text gives 0, which a caller can't tell from black.
    QString s = sColor;
    if (s.startsWith(QLatin1Char('#'))) s = s.mid(1);
    if (s.isEmpty()) return 0;
    int parts[3];
    for (int k = 0; k < 3; ++k) {
        const QString pair = s.mid(k * 2, 2);
        // Three pairs are needed. A last pair of one digit still counts, so "123456" and "12345"
        // both pass, the second with blue 5, while "FFF" runs out of digits and gives 0. Anything
        // after the sixth digit is ignored.
        if (pair.isEmpty()) return 0;
        bool ok = false;
        parts[k] = pair.toInt(&ok, 16);
        // toInt would accept a sign, so "+5" would pass as a colour part without this test.
        if (!ok || pair.contains(QLatin1Char('+')) || pair.contains(QLatin1Char('-'))) return 0;
    }
    return parts[0] + parts[1] * 256 + parts[2] * 65536;
}

// Gives the colour as 0xBBGGRR. A negative value names a system colour by its low byte.
std::uint32_t ColorToRGB(TColor Color) {
    if (Color < 0) {
        const std::uint32_t index = static_cast<std::uint32_t>(Color) & 0xFF;
        const std::uint32_t rrggbb = index < std::size(kSystemColours) ? kSystemColours[index] : 0;
        // The table holds RRGGBB, so red and blue change places: index 13 is 0x0078D7 and becomes
        // 0xD77800. An index past the end of the table gives black.
        return ((rrggbb >> 16) & 0xFF) | (rrggbb & 0xFF00) | ((rrggbb & 0xFF) << 16);
    }
    return static_cast<std::uint32_t>(Color) & 0xFFFFFF;
}

QString TFxnCliServiceUtils::TColorToHex(TColor Color) {
    const std::uint32_t rgb = ColorToRGB(Color);  // 0xBBGGRR
    QString out;
    // Red is in the lowest byte and is written first, which makes this the reverse of HexToTColor:
    // 33023 is 0x0080FF and gives "FF8000". No "#" is put in front.
    for (int shift : {0, 8, 16}) {
        const unsigned b = (rgb >> shift) & 0xFF;
        out += QLatin1Char(kHexDigits[b >> 4]);
        out += QLatin1Char(kHexDigits[b & 15]);
    }
    return out;
}

QString TFxnCliServiceUtils::TColorToHex(const QString& Color) {
    qlonglong value = 0;
    // Accepts what ReadInteger accepts, so "$0080FF" gives "FF8000". Unreadable text counts as 0
    // and gives "000000".
    if (!ReadInteger(Color, value)) value = 0;
    return TColorToHex(static_cast<TColor>(value));
}

double TFxnCliServiceUtils::TwipsToInches(double aValue) {
    // An inch has 1440 twips, so 720 gives 0.5.
    return aValue / 1440.0;
}
double TFxnCliServiceUtils::TwipsToCm(double aValue) {
    // The factor is 2.54 / 1440, rounded: 1440 twips give 2.54000016 cm.
    return aValue * 0.001763889;
}

// ---- HTML ------------------------------------------------------------------------------------

QString TFxnCliServiceUtils::HTMLEscape(const QString& S) {
    QString out;
    out.reserve(S.size());
    // Works character by character, so the ampersands of the references it adds are not escaped a
    // second time.
    for (QChar c : S) {
        switch (c.unicode()) {
            case '"':
                out += QLatin1String("&quot;");
                break;
            case '&':
                out += QLatin1String("&amp;");
                break;
            case '\'':
                // Written as a number because "&apos;" isn't a name in HTML 4.
                out += QLatin1String("&#39;");
                break;
            case '<':
                out += QLatin1String("&lt;");
                break;
            case '>':
                out += QLatin1String("&gt;");
                break;
            // These three are below 0x20 too and need their own case, or the default branch would
            // drop them.
            case '\t':
            case '\n':
            case '\r':
                out += c;
                break;
            default:
                // Control characters have no place in HTML or XML text: a caption holding one
                // would make an XML output unreadable.
                if (c.unicode() >= 0x20 && c.unicode() != 0xFFFE && c.unicode() != 0xFFFF) out += c;
        }
    }
    return out;
}

QString TFxnCliServiceUtils::HTMLDecode(const QString& S) {
    return DecodeReferences(S, false);
}

QString TFxnCliServiceUtils::HTMLEncode(const QString& S) {
    // Asked once per call, so one text is encoded with one mapping from start to end. An empty
    // hook means no mapping.
    const bool centralEuropean =
        FxnHtmlEncodeForceCentralEuropean && FxnHtmlEncodeForceCentralEuropean();
    QString out;
    out.reserve(S.size() + S.size() / 4);
    for (QChar c : S) {
        ushort u = c.unicode();
        // The replacement comes before the tests below, which then see the new code point. With
        // the mapping, 261 becomes 185 and is written "&sup1;"; without it, 261 is written
        // "&#261;".
        if (centralEuropean)
            for (const auto& [from, to] : kCentralEuropean)
                if (u == from) {
                    u = to;
                    break;
                }
        if (u == 34) {
            out += QLatin1String("&quot;");
            continue;
        }
        if (u == 38) {
            out += QLatin1String("&amp;");
            continue;
        }
        if (u == 60) {
            out += QLatin1String("&lt;");
            continue;
        }
        if (u == 62) {
            out += QLatin1String("&gt;");
            continue;
        }
        // The soft hyphen (173) and the paragraph sign (182) are left as they are, although the
        // table has names for them. For 233 the entry is 233 - 161 = 72, "eacute".
        if (u >= 161 && u <= 255 && u != 173 && u != 182) {
            out += QLatin1Char('&') + QLatin1String(kLatin1Names[u - 161]) + QLatin1Char(';');
            continue;
        }
        // Covers the listed code points. A character with no rule in this loop, 260 for example,
        // passes through unchanged, and so does the apostrophe, unlike in HTMLEscape.
        if (std::find(std::begin(kDecimalRefs), std::end(kDecimalRefs), u) !=
            std::end(kDecimalRefs)) {
            out += QStringLiteral("&#%1;").arg(u);
            continue;
        }
        if (u == 8364) {
            out += QLatin1String("&euro;");
            continue;
        }
        if (u == 8482) {
            out += QLatin1String("&trade;");
            continue;
        }
        out += QChar(u);
    }
    return out;
}

QString TFxnCliServiceUtils::HTMLToText(const QString& HtmlInput) {
    enum class Pending { Start, Word, Space, LineBreak, ParaBreak };
    // Holds what has to stand between the text written so far and the next piece. The separator is
    // written when that piece arrives, so breaks at the end of the input leave no trace in the
    // result.
    Pending state = Pending::Start;
    bool seenText = false;
    int preDepth = 0;
    QString out;
    const QString& s = HtmlInput;
    const int n = s.size();

    auto onTag = [&](const QString& name, bool isEnd) {
        // Counted before the seenText test, because a "pre" that opens ahead of the first text
        // still governs that text. A surplus end tag can't take the depth below zero.
        if (name == QLatin1String("pre"))
            preDepth = isEnd ? std::max(0, preDepth - 1) : preDepth + 1;
        // Tags ahead of the first visible text make no breaks, so the result doesn't begin with
        // empty lines.
        if (!seenText) return;
        if (name == QLatin1String("br")) {
            // A second "br" in a row finds LineBreak and changes nothing, so "a<br><br>b" has one
            // line end. A paragraph break already waiting isn't weakened either.
            if (!isEnd && (state == Pending::Word || state == Pending::Space))
                state = Pending::LineBreak;
            return;
        }
        if (name == QLatin1String("hr")) {
            if (!isEnd && state != Pending::Start) state = Pending::ParaBreak;
            return;
        }
        static const char* const blocks[] = {"div", "h1", "h2", "h3",  "h4",
                                             "h5",  "h6", "p",  "pre", "tr"};
        // Start and end tags count alike. In "<p>a</p><p>b</p>" the tags between the letters all
        // ask for the same ParaBreak, so one empty line results.
        for (const char* b : blocks)
            if (name == QLatin1String(b)) {
                if (state != Pending::Start) state = Pending::ParaBreak;
                return;
            }
    };

    auto onText = [&](const QString& raw) {
        const bool pre = preDepth > 0;
        // White space is collapsed before the references are decoded, so a no-break space or a
        // line end written as a reference isn't swallowed. Inside "pre" the text keeps its white
        // space.
        const QString text = DecodeReferences(pre ? raw : CollapseWhite(raw), true);
        if (text.isEmpty()) return;
        const bool blankOnly = std::all_of(text.begin(), text.end(), IsBlank);
        if (blankOnly) {
            // In "<b>a</b> <i>b</i>" the lone space is a piece of its own and must be kept to give
            // "a b". Next to a waiting space or break it is dropped.
            if (state == Pending::Word) out += text;
            return;
        }
        seenText = true;
        switch (state) {
            case Pending::Space:
                out += QLatin1Char(' ');
                break;
            case Pending::Word:
                // The blank at the front is about to be trimmed off, so it is written here.
                // Preformatted text isn't trimmed and still carries its own.
                if (text.at(0).unicode() <= 32 && !pre) out += QLatin1Char(' ');
                break;
            case Pending::LineBreak:
                out += QLatin1String("\r\n");
                break;
            case Pending::ParaBreak:
                out += QLatin1String("\r\n\r\n");
                break;
            case Pending::Start:
                break;
        }
        if (pre) {
            out += text;
            state = Pending::Word;
        } else {
            out += TrimLow(text);
            // The trimmed blank at the end is remembered, not written: "a <b>b</b>" leaves "a" and
            // Space, and the next piece adds " b".
            state = text.back().unicode() <= 32 ? Pending::Space : Pending::Word;
        }
    };

    int i = 0;
    while (i < n) {
        if (s.at(i) == QLatin1Char('<')) {
            if (s.mid(i, 4) == QLatin1String("<!--")) {
                const int end = s.indexOf(QLatin1String("-->"), i + 4);
                // An unclosed comment swallows the rest of the input.
                i = end < 0 ? n : end + 3;
                continue;
            }
            int j = i + 1;
            const bool isEnd = j < n && s.at(j) == QLatin1Char('/');
            if (isEnd) ++j;
            const int nameStart = j;
            while (j < n && (s.at(j).isLetterOrNumber())) ++j;
            // A tag needs a letter or digit after "<" or "</", or else "!" or "?". The "<" in "a <
            // b" is therefore ordinary text.
            const bool isTag =
                j > nameStart ||
                (j < n && (s.at(j) == QLatin1Char('!') || s.at(j) == QLatin1Char('?')));
            if (!isTag) {
                // The search starts one further on, since position i is itself a "<" and the loop
                // would otherwise never advance.
                const int next = s.indexOf(QLatin1Char('<'), i + 1);
                onText(s.mid(i, (next < 0 ? n : next) - i));
                i = next < 0 ? n : next;
                continue;
            }
            const QString name = s.mid(nameStart, j - nameStart).toLower();
            // While a quote is open, ">" belongs to the attribute value, so <a title="x>y"> ends
            // at the second ">". A null character means no quote is open.
            QChar quote;
            while (j < n) {
                const QChar c = s.at(j);
                if (!quote.isNull()) {
                    if (c == quote) quote = QChar();
                } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                    quote = c;
                } else if (c == QLatin1Char('>')) {
                    break;
                }
                ++j;
            }
            i = j < n ? j + 1 : n;
            if (!isEnd && (name == QLatin1String("script") || name == QLatin1String("style"))) {
                // The contents of these elements are code, not text, and can hold any "<", so the
                // scan jumps straight to the end tag. With no end tag, the rest of the input is
                // skipped.
                const int end = s.indexOf(QStringLiteral("</") + name, i, Qt::CaseInsensitive);
                if (end < 0) {
                    i = n;
                } else {
                    const int close = s.indexOf(QLatin1Char('>'), end);
                    i = close < 0 ? n : close + 1;
                }
                continue;
            }
            // The name is empty for markup such as "<!DOCTYPE html>", which is skipped without any
            // effect on the breaks.
            if (!name.isEmpty()) onTag(name, isEnd);
            continue;
        }
        const int next = s.indexOf(QLatin1Char('<'), i);
        onText(s.mid(i, (next < 0 ? n : next) - i));
        i = next < 0 ? n : next;
    }
    return out;
}

// ---- International domain names --------------------------------------------------------------

namespace {
// The parameters of Punycode (RFC 3492). Encoder, decoder and other software must agree on them,
// or names would no longer match.
constexpr uint32_t kBase = 36, kTMin = 1, kTMax = 26, kSkew = 38, kDamp = 700;
constexpr uint32_t kInitialBias = 72, kInitialN = 128;

// Finds the bias for the next number from the size of the last one, so that the usual sizes need
// few digits. The first delta is damped much more strongly, as it carries the jump from 128 to the
// script in use. With delta 745, 6 points and first set, 745 / 700 = 1, nothing is added, and 36 *
// 1 / 39 gives 0.
uint32_t Adapt(uint32_t delta, uint32_t numPoints, bool first) {
    delta = first ? delta / kDamp : delta / 2;
    delta += delta / numPoints;
    uint32_t k = 0;
    while (delta > ((kBase - kTMin) * kTMax) / 2) {
        delta /= kBase - kTMin;
        k += kBase;
    }
    return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
}

// Digits 0 to 25 are "a" to "z" and 26 to 35 are "0" to "9"; DecodeDigit reverses this and accepts
// capitals too.
char EncodeDigit(uint32_t d) {
    return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26));
}

int DecodeDigit(QChar c) {
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0' + 26;
    if (u >= 'a' && u <= 'z') return u - 'a';
    if (u >= 'A' && u <= 'Z') return u - 'A';
    return -1;
}
}  // namespace

// Writes the ASCII characters first, then a dash, then a number for every other character that
// says which one to insert where. "bücher" gives "bcher-kva". On overflow it answers false with an
// incomplete text in out, which the caller must not use.
bool FxnPunycodeEncode(const QString& label, QString& out) {
    const QList<uint> input = label.toUcs4();
    out.clear();
    for (uint cp : input)
        if (cp < 0x80) out += QChar(static_cast<ushort>(cp));
    const uint32_t b = static_cast<uint32_t>(out.size());
    uint32_t h = b;
    // Without ASCII characters there is no dash, and the decoder then reads the whole code as
    // numbers.
    if (b > 0) out += QLatin1Char('-');
    uint32_t n = kInitialN, delta = 0, bias = kInitialBias;
    while (h < static_cast<uint32_t>(input.size())) {
        // Finds the smallest code point not yet handled. The characters have to be inserted in
        // ascending order, because the decoder's n can't go back.
        uint32_t m = 0xFFFFFFFF;
        for (uint cp : input)
            if (cp >= n && cp < m) m = cp;
        // Skipping from n to m passes h + 1 insert positions for each code point. The test comes
        // first because the 32-bit sum would wrap around. In "bücher", (252 - 128) * 6 = 744.
        if ((m - n) > (0xFFFFFFFF - delta) / (h + 1)) return false;
        delta += (m - n) * (h + 1);
        n = m;
        for (uint cp : input) {
            // Every smaller character to the left is one more position passed: the "b" makes 744
            // into 745.
            if (cp < n && ++delta == 0) return false;
            if (cp == n) {
                uint32_t q = delta;
                for (uint32_t k = kBase;; k += kBase) {
                    // The threshold, kept within 1 and 26, tells the last digit of a number from
                    // the others: a digit below it ends the number. For 745 with bias 72 the
                    // digits are 10, 21 and 0, which gives "kva".
                    const uint32_t t = k <= bias ? kTMin : (k >= bias + kTMax ? kTMax : k - bias);
                    if (q < t) break;
                    out += QLatin1Char(EncodeDigit(t + (q - t) % (kBase - t)));
                    q = (q - t) / (kBase - t);
                }
                out += QLatin1Char(EncodeDigit(q));
                bias = Adapt(delta, h + 1, h == b);
                delta = 0;
                ++h;
            }
        }
        // The pass has finished with code point n, so the count goes on at the first position of
        // the next one.
        ++delta;
        ++n;
    }
    return true;
}

bool FxnPunycodeDecode(const QString& code, QString& out) {
    QList<uint> output;
    // The numbers consist of letters and digits, so the last dash is the divider, and earlier ones
    // belong to the label itself.
    const int lastDash = code.lastIndexOf(QLatin1Char('-'));
    const int basicEnd = lastDash < 0 ? 0 : lastDash;
    for (int j = 0; j < basicEnd; ++j) {
        if (code.at(j).unicode() >= 0x80) return false;
        output.append(code.at(j).unicode());
    }
    uint32_t n = kInitialN, i = 0, bias = kInitialBias;
    for (int in = lastDash < 0 ? 0 : lastDash + 1; in < code.size();) {
        const uint32_t oldi = i;
        uint32_t w = 1;
        for (uint32_t k = kBase;; k += kBase) {
            // The code ends in the middle of a number.
            if (in >= code.size()) return false;
            const int digit = DecodeDigit(code.at(in++));
            if (digit < 0) return false;
            // Tested before the sum, so that a long or damaged code is refused instead of wrapping
            // around to a wrong character.
            if (static_cast<uint32_t>(digit) > (0xFFFFFFFF - i) / w) return false;
            i += static_cast<uint32_t>(digit) * w;
            const uint32_t t = k <= bias ? kTMin : (k >= bias + kTMax ? kTMax : k - bias);
            if (static_cast<uint32_t>(digit) < t) break;
            if (w > 0xFFFFFFFF / (kBase - t)) return false;
            w *= kBase - t;
        }
        const uint32_t count = static_cast<uint32_t>(output.size()) + 1;
        bias = Adapt(i - oldi, count, oldi == 0);
        // i counts positions across all code points, so the quotient moves n on and the remainder
        // is the place to insert. For "bcher-kva", i = 10 + 21 * 35 = 745 with count 6: 745 / 6 =
        // 124 makes n 252, "ü", and 745 % 6 = 1 puts it after the "b".
        if (i / count > 0xFFFFFFFF - n) return false;
        n += i / count;
        i %= count;
        if (n > 0x10FFFF) return false;
        output.insert(static_cast<qsizetype>(i), n);
        // The next number counts from behind the character just inserted.
        ++i;
    }
    // Written at the very end, so out keeps its old value whenever the answer is false.
    out = QString::fromUcs4(reinterpret_cast<const char32_t*>(output.constData()), output.size());
    return true;
}

QString TFxnCliServiceUtils::IdnEncode(const QString& S) {
    return FxnIdnEncode(S);
}

QString FxnIdnEncode(const QString& S) {
    QStringList labels = S.toLower().split(QLatin1Char('.'));
    for (QString& label : labels) {
        // These replacements come before the ASCII test: "straße" turns into "strasse" and then
        // needs no encoding. The final sigma becomes the ordinary one, and the invisible joiners
        // are removed.
        label.replace(QChar(0xDF), QLatin1String("ss"));
        label.replace(QChar(0x3C2), QChar(0x3C3));
        label.remove(QChar(0x200D));
        label.remove(QChar(0x200C));
        bool ascii = true;
        for (QChar c : label)
            if (c.unicode() >= 0x80) ascii = false;
        if (ascii) continue;
        QString code;
        // A label that can't be encoded stays in its lower-case form, and the other labels are
        // still handled.
        if (!FxnPunycodeEncode(label, code)) continue;
        label =
            (code.startsWith(QLatin1Char('-')) ? QStringLiteral("xn-") : QStringLiteral("xn--")) +
            code;
    }
    return labels.join(QLatin1Char('.'));
}

QString TFxnCliServiceUtils::IdnDecode(const QString& S) {
    QStringList labels = S.split(QLatin1Char('.'));
    for (QString& label : labels) {
        if (!label.startsWith(QLatin1String("xn--"), Qt::CaseInsensitive)) continue;
        QString decoded;
        // Leaves out the four characters of the prefix. A label that doesn't decode is kept as it
        // was, so one bad label doesn't spoil the rest of the name.
        if (FxnPunycodeDecode(label.mid(4), decoded)) label = decoded;
    }
    return labels.join(QLatin1Char('.'));
}

// ---- JavaScript ------------------------------------------------------------------------------

QString TFxnCliServiceUtils::JSEncode(const QString& S) {
    QString out;
    out.reserve(S.size() * 3);
    for (QChar c : S) {
        const ushort u = c.unicode();
        // The result is in the form that the JavaScript function unescape reads. Letters, digits
        // and the slash stand for themselves.
        if (u == '/' || (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') ||
            (u >= 'a' && u <= 'z')) {
            out += c;
        } else if (u <= 127) {
            out += QLatin1Char('%');
            out += QLatin1Char(kHexDigits[u >> 4]);
            out += QLatin1Char(kHexDigits[u & 15]);
        } else {
            // Works on UTF-16 units with four digits each: "é" gives "%u00E9", and a character
            // outside the basic plane gives two such groups.
            out += QLatin1String("%u");
            for (int shift : {12, 8, 4, 0}) out += QLatin1Char(kHexDigits[(u >> shift) & 15]);
        }
    }
    return out;
}

QString TFxnCliServiceUtils::JSEscapeQuote(const QString& S) {
    QString out;
    out.reserve(S.size() + 8);
    for (QChar c : S) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

// ---- URLs and paths --------------------------------------------------------------------------

QString TFxnCliServiceUtils::UrlEncode(const QString& S) {
    return FxnUrlEncode(S);
}

QString TFxnCliServiceUtils::UrlDecode(const QString& S) {
    QString out;
    out.reserve(S.size());
    const int n = S.size();
    int i = 0;
    while (i < n) {
        const QChar c = S.at(i);
        // Two hexadecimal digits must follow. A "%" without them, as in "100%", is copied like any
        // other character.
        if (c == QLatin1Char('%') && i + 2 < n && HexValue(S.at(i + 1)) >= 0 &&
            HexValue(S.at(i + 2)) >= 0) {
            // Neighbouring escapes are gathered as bytes and decoded together, because one
            // character can take several: "%C3%A9" is a single "é", and its halves alone would be
            // invalid UTF-8.
            QByteArray run;
            while (i + 2 < n && S.at(i) == QLatin1Char('%') && HexValue(S.at(i + 1)) >= 0 &&
                   HexValue(S.at(i + 2)) >= 0) {
                const int b = HexValue(S.at(i + 1)) * 16 + HexValue(S.at(i + 2));
                if (b == 0x0D || b == 0x0A) {
                    // Escaped line ends stay as they were written.
                    out += QString::fromUtf8(run);
                    run.clear();
                    out += S.mid(i, 3);
                } else {
                    run.append(static_cast<char>(b));
                }
                i += 3;
            }
            out += QString::fromUtf8(run);
            continue;
        }
        // A plus sign means a space in form encoding.
        out += c == QLatin1Char('+') ? QChar(QLatin1Char(' ')) : c;
        ++i;
    }
    return out;
}

QString TFxnCliServiceUtils::RecursiveUrlDecode(const QString& anUrl) {
    QString current = anUrl;
    for (;;) {
        const QString next = UrlDecode(current);
        // Stops when a pass changes nothing: "%2520" becomes "%20", then a space. Each changing
        // pass shortens the text or turns a plus into a space, so the loop ends. An escaped plus,
        // "%2B", therefore also ends up as a space.
        if (next == current) return current;
        current = next;
    }
}

QString TFxnCliServiceUtils::FixHttpPath(const QString& aPath) {
    const QString decoded = UrlDecode(aPath);
    // Without this, an empty path would be resolved to the current directory.
    if (decoded.isEmpty()) return decoded;
    // A relative path is taken from the working directory of the process, so the result depends on
    // it. cleanPath resolves the "." and ".." parts.
    return QDir::cleanPath(QDir::current().absoluteFilePath(decoded));
}

QString TFxnCliServiceUtils::URLFixSpaceEncodingForChm(const QString& anUrl) {
    // The two sides of the "#" get opposite treatment: spaces are encoded in the file part and
    // decoded in the anchor. "my page.htm#my%20topic" becomes "my%20page.htm#my topic".
    const int hash = anUrl.indexOf(QLatin1Char('#'));
    if (hash < 0) return QString(anUrl).replace(QLatin1Char(' '), QLatin1String("%20"));
    QString head = anUrl.left(hash + 1);
    QString tail = anUrl.mid(hash + 1);
    head.replace(QLatin1Char(' '), QLatin1String("%20"));
    tail.replace(QLatin1String("%20"), QLatin1String(" "));
    return head + tail;
}

QString TFxnCliServiceUtils::URLRemoveHash(const QString& anUrl) {
    const int hash = anUrl.indexOf(QLatin1Char('#'));
    return hash < 0 ? anUrl : anUrl.left(hash);
}

QString TFxnCliServiceUtils::ReplaceHrefInTag(const QString& aTag, const QString& aNewHref) {
    static const char kPattern[] = "href=";
    int matched = 0;
    for (int i = 0; i < aTag.size(); ++i) {
        const QChar c = aTag.at(i);
        if (matched < 5) {
            // Counts how many characters of the lower-case pattern have matched in a row; at 5 the
            // next character has to be the opening quote, or the search begins again.
            matched = c == QLatin1Char(kPattern[matched]) ? matched + 1 : 0;
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const int close = aTag.indexOf(c, i + 1);
            // The value ends at the same kind of quote that opened it. With no closing quote,
            // everything but the last character is replaced, which keeps the ">" of the tag.
            const int valueEnd = close < 0 ? aTag.size() - 1 : close;
            // The lower limit i + 1 matters when the opening quote is the last character: valueEnd
            // is then i, and the quote would appear twice.
            return aTag.left(i + 1) + aNewHref + aTag.mid(std::max(valueEnd, i + 1));
        }
        matched = 0;
    }
    return aTag;
}

// ---- Desktop ---------------------------------------------------------------------------------

bool TFxnCliServiceUtils::IsOpenableUrl(const QString& aUrl) {
    const QUrl url(aUrl.trimmed(), QUrl::TolerantMode);
    if (!url.isValid()) return false;
    // An address without a scheme has an empty one here and is refused, like every scheme outside
    // the four below.
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
           scheme == QLatin1String("mailto") || scheme == QLatin1String("file");
}

void TFxnCliServiceUtils::OpenFolderInExplorer(const QString& aFolderPath) {
    if (aFolderPath.trimmed().isEmpty()) return;
    const QString url = QUrl::fromLocalFile(QFileInfo(aFolderPath).absoluteFilePath()).toString();
    if (DesktopOpen) DesktopOpen(url);
}

void TFxnCliServiceUtils::OpenWebBrowser(const QString& aUrl) {
    if (!IsOpenableUrl(aUrl)) return;
    // Trimmed in the same way as in IsOpenableUrl, so what is opened is the text that was checked.
    if (DesktopOpen) DesktopOpen(aUrl.trimmed());
}

// ---- String arrays ---------------------------------------------------------------------------

QString TFxnCliServiceUtils::StringArrayConcat(const QStringList& aStringArray,
                                               const QString& aSeparator) {
    return aStringArray.join(aSeparator);
}

namespace {
bool SameAscii(const QString& a, const QString& b, bool caseSensitive) {
    return caseSensitive ? a == b : FxnSameTextAscii(a, b);
}
}  // namespace

int TFxnCliServiceUtils::StringArrayIndexOf(const QStringList& aStringArray, const QString& aText,
                                            bool isCaseSensitive) {
    // Finds the first match, so StringArrayDelete by text removes one entry and leaves later
    // duplicates in place.
    for (int i = 0; i < aStringArray.size(); ++i)
        if (SameAscii(aStringArray.at(i), aText, isCaseSensitive)) return i;
    return -1;
}

bool TFxnCliServiceUtils::StringArrayIncludes(const QStringList& aStringArray, const QString& aText,
                                              bool isCaseSensitive) {
    return StringArrayIndexOf(aStringArray, aText, isCaseSensitive) >= 0;
}

void TFxnCliServiceUtils::StringArrayDelete(QStringList& aStringArray, const QString& aText,
                                            bool isCaseSensitive) {
    const int i = StringArrayIndexOf(aStringArray, aText, isCaseSensitive);
    if (i >= 0) aStringArray.removeAt(i);
}

void TFxnCliServiceUtils::StringArrayDelete(QStringList& aStringArray, int anIndex, int aCount) {
    if (anIndex < 0 || anIndex >= aStringArray.size() || aCount <= 0) return;
    // Limits the count to what is left: with 5 entries, index 3 and count 10, two are removed. An
    // index outside the list changes nothing.
    const int count = std::min(aCount, static_cast<int>(aStringArray.size()) - anIndex);
    aStringArray.remove(anIndex, count);
}

void TFxnCliServiceUtils::StringArrayPush(QStringList& aStringArray, const QString& aText) {
    aStringArray.append(aText);
}

void TFxnCliServiceUtils::StringArrayPush(QStringList& aStringArray, const QStringList& aList) {
    aStringArray.append(aList);
}

void TFxnCliServiceUtils::StringArraySort(QStringList& aStringArray, bool isCaseSensitive) {
    // The order follows character codes, not the rules of a language. std::sort isn't stable, so
    // entries that differ only in case can end up in either order when case is ignored.
    std::sort(aStringArray.begin(), aStringArray.end(),
              [isCaseSensitive](const QString& a, const QString& b) {
                  return a.compare(b, isCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive) <
                         0;
              });
}

QStringList TFxnCliServiceUtils::StringArrayToStringList(const QStringList& aStringArray) {
    return aStringArray;
}

// ---- Variants --------------------------------------------------------------------------------

QString TFxnCliServiceUtils::VarToStrDef(const QVariant& aValue, const QString& aDefaultValue) {
    if (aValue.isNull()) return aDefaultValue;
    // Spelled with a capital, where QVariant itself would write "true" and "false".
    if (aValue.typeId() == QMetaType::Bool) return aValue.toBool() ? "True" : "False";
    return aValue.toString();
}

int TFxnCliServiceUtils::VarToIntDef(const QVariant& aValue, int aDefaultValue) {
    qlonglong v = 0;
    // The number is read from its text, so "$1F" gives 31, while 2.5 isn't an integer and gives
    // the default. Null becomes empty text, which fails in the same way.
    const QString text = aValue.isNull() ? QString() : aValue.toString();
    // The range is tested on the 64-bit value, before the cast could cut it down to a wrong
    // number.
    if (!ReadInteger(text, v) || v < INT32_MIN || v > INT32_MAX) return aDefaultValue;
    return static_cast<int>(v);
}

double TFxnCliServiceUtils::VarToFloatDef(const QVariant& aValue, double aDefaultValue) {
    const QString text = aValue.isNull() ? QString() : aValue.toString().trimmed();
    bool ok = false;
    // Reads a decimal point whatever the system language is: "1.5" is accepted, and "1,5" gives
    // the default.
    const double v = text.toDouble(&ok);
    return ok ? v : aDefaultValue;
}

bool TFxnCliServiceUtils::VarToBoolDef(const QVariant& aValue, bool aDefaultValue) {
    // The default stands in for null and nothing else; text that can't be read, empty text
    // included, reaches the exception at the end.
    if (aValue.isNull()) return aDefaultValue;
    if (aValue.typeId() == QMetaType::Bool) return aValue.toBool();
    const QString text = aValue.toString().trimmed();
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
    bool ok = false;
    const double number = text.toDouble(&ok);
    // Any number other than zero counts as true: "2" is true and "0.0" is false.
    if (ok) return number != 0;
    throw Exception(QStringLiteral("Could not convert variant of type (%1) into type (Boolean)")
                        .arg(QString::fromLatin1(aValue.typeName())));
}

namespace services_utils {
void RegisterTypes(container::Container& c) {
    c.registerSingleton<IFxnCliServiceUtils, TFxnCliServiceUtils>("TFxnCliServiceUtils");
}
}  // namespace services_utils

}  // namespace fxn
