// The HTML tokenizer: one forward pass over the input; every search for a closing delimiter
// starts where the last one stopped, so no character is looked at more than a few times.
#include "platform/html/HtmlTokenizer.h"

#include <QHash>

namespace fxn::html {

namespace {

// Named references of HTML 4 and "apos": the Latin-1 names of U+00A0 to U+00FF in order, then
// the rest with their code points.
const char* const kLatin1Names[96] = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",
    "copy",   "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn",
    "sup2",   "sup3",   "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",
    "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde",
    "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave",
    "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde",
    "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",
    "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil",
    "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",   "eth",
    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave",
    "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};

// Lookup is case-sensitive, which keeps pairs such as "dagger" and "Dagger" or "prime" and "Prime"
// apart. A name may appear once: the hash built from this table keeps only the last code point
// inserted for a key.
const std::pair<const char*, char32_t> kOtherNames[] = {
    {"quot", 0x22},      {"amp", 0x26},      {"apos", 0x27},      {"lt", 0x3C},
    {"gt", 0x3E},        {"OElig", 0x152},   {"oelig", 0x153},    {"Scaron", 0x160},
    {"scaron", 0x161},   {"Yuml", 0x178},    {"fnof", 0x192},     {"circ", 0x2C6},
    {"tilde", 0x2DC},    {"Alpha", 0x391},   {"Beta", 0x392},     {"Gamma", 0x393},
    {"Delta", 0x394},    {"Epsilon", 0x395}, {"Zeta", 0x396},     {"Eta", 0x397},
    {"Theta", 0x398},    {"Iota", 0x399},    {"Kappa", 0x39A},    {"Lambda", 0x39B},
    {"Mu", 0x39C},       {"Nu", 0x39D},      {"Xi", 0x39E},       {"Omicron", 0x39F},
    {"Pi", 0x3A0},       {"Rho", 0x3A1},     {"Sigma", 0x3A3},    {"Tau", 0x3A4},
    {"Upsilon", 0x3A5},  {"Phi", 0x3A6},     {"Chi", 0x3A7},      {"Psi", 0x3A8},
    {"Omega", 0x3A9},    {"alpha", 0x3B1},   {"beta", 0x3B2},     {"gamma", 0x3B3},
    {"delta", 0x3B4},    {"epsilon", 0x3B5}, {"zeta", 0x3B6},     {"eta", 0x3B7},
    {"theta", 0x3B8},    {"iota", 0x3B9},    {"kappa", 0x3BA},    {"lambda", 0x3BB},
    {"mu", 0x3BC},       {"nu", 0x3BD},      {"xi", 0x3BE},       {"omicron", 0x3BF},
    {"pi", 0x3C0},       {"rho", 0x3C1},     {"sigmaf", 0x3C2},   {"sigma", 0x3C3},
    {"tau", 0x3C4},      {"upsilon", 0x3C5}, {"phi", 0x3C6},      {"chi", 0x3C7},
    {"psi", 0x3C8},      {"omega", 0x3C9},   {"thetasym", 0x3D1}, {"upsih", 0x3D2},
    {"piv", 0x3D6},      {"ensp", 0x2002},   {"emsp", 0x2003},    {"thinsp", 0x2009},
    {"zwnj", 0x200C},    {"zwj", 0x200D},    {"lrm", 0x200E},     {"rlm", 0x200F},
    {"ndash", 0x2013},   {"mdash", 0x2014},  {"lsquo", 0x2018},   {"rsquo", 0x2019},
    {"sbquo", 0x201A},   {"ldquo", 0x201C},  {"rdquo", 0x201D},   {"bdquo", 0x201E},
    {"dagger", 0x2020},  {"Dagger", 0x2021}, {"bull", 0x2022},    {"hellip", 0x2026},
    {"permil", 0x2030},  {"prime", 0x2032},  {"Prime", 0x2033},   {"lsaquo", 0x2039},
    {"rsaquo", 0x203A},  {"oline", 0x203E},  {"frasl", 0x2044},   {"euro", 0x20AC},
    {"image", 0x2111},   {"weierp", 0x2118}, {"real", 0x211C},    {"trade", 0x2122},
    {"alefsym", 0x2135}, {"larr", 0x2190},   {"uarr", 0x2191},    {"rarr", 0x2192},
    {"darr", 0x2193},    {"harr", 0x2194},   {"crarr", 0x21B5},   {"lArr", 0x21D0},
    {"uArr", 0x21D1},    {"rArr", 0x21D2},   {"dArr", 0x21D3},    {"hArr", 0x21D4},
    {"forall", 0x2200},  {"part", 0x2202},   {"exist", 0x2203},   {"empty", 0x2205},
    {"nabla", 0x2207},   {"isin", 0x2208},   {"notin", 0x2209},   {"ni", 0x220B},
    {"prod", 0x220F},    {"sum", 0x2211},    {"minus", 0x2212},   {"lowast", 0x2217},
    {"radic", 0x221A},   {"prop", 0x221D},   {"infin", 0x221E},   {"ang", 0x2220},
    {"and", 0x2227},     {"or", 0x2228},     {"cap", 0x2229},     {"cup", 0x222A},
    {"int", 0x222B},     {"there4", 0x2234}, {"sim", 0x223C},     {"cong", 0x2245},
    {"asymp", 0x2248},   {"ne", 0x2260},     {"equiv", 0x2261},   {"le", 0x2264},
    {"ge", 0x2265},      {"sub", 0x2282},    {"sup", 0x2283},     {"nsub", 0x2284},
    {"sube", 0x2286},    {"supe", 0x2287},   {"oplus", 0x2295},   {"otimes", 0x2297},
    {"perp", 0x22A5},    {"sdot", 0x22C5},   {"lceil", 0x2308},   {"rceil", 0x2309},
    {"lfloor", 0x230A},  {"rfloor", 0x230B}, {"lang", 0x2329},    {"rang", 0x232A},
    {"loz", 0x25CA},     {"spades", 0x2660}, {"clubs", 0x2663},   {"hearts", 0x2665},
    {"diams", 0x2666}};

// Length of "thetasym", the longest name in the two tables. decodeOne stops scanning after this
// many characters, so a longer name added to a table would never be found unless this grows with
// it.
constexpr qsizetype kLongestName = 8;

const QHash<QString, char32_t>& namedReferences() {
    // Built on the first call and only read afterwards; C++ guarantees that the initialization
    // runs once even when several threads arrive together.
    static const QHash<QString, char32_t> table = [] {
        QHash<QString, char32_t> t;
        // The position in the array is the offset from U+00A0, so the order must not change:
        // "copy" at index 9 gives 0xA9, "eacute" at index 73 gives 0xE9.
        for (int i = 0; i < 96; ++i) t.insert(QString::fromLatin1(kLatin1Names[i]), 0xA0 + i);
        for (const auto& [name, cp] : kOtherNames) t.insert(QString::fromLatin1(name), cp);
        return t;
    }();
    return table;
}

bool isAsciiLetter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

bool isAsciiAlnum(QChar c) {
    return isAsciiLetter(c) || (c.unicode() >= '0' && c.unicode() <= '9');
}

bool isSpace(QChar c) {
    const char16_t u = c.unicode();
    return u == ' ' || u == '\t' || u == '\n' || u == '\r' || u == '\f';
}

// Answers -1 for anything that is not a hexadecimal digit, which decodeOne takes as the end of the
// number.
int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

// Case-insensitive ASCII comparison of `text` at `at` with a lower-case pattern.
bool startsWithAt(QStringView text, qsizetype at, QStringView lowerPattern) {
    // Callers may pass a position at or past the end, as readMarkup does with pos_ + 4: the
    // pattern then does not fit and nothing is read.
    if (at + lowerPattern.size() > text.size()) return false;
    for (qsizetype i = 0; i < lowerPattern.size(); ++i) {
        char16_t u = text[at + i].unicode();
        // Only the text is folded, so a pattern with an upper-case letter could never match one.
        // "<![cdata[" finds "<![CDATA[" this way.
        if (u >= 'A' && u <= 'Z') u = u - 'A' + 'a';
        if (u != lowerPattern[i].unicode()) return false;
    }
    return true;
}

// Decodes the reference at text[i] == '&' into `out`; answers the characters it spans, 0 when
// there is no reference there or the options keep it as written.
qsizetype decodeOne(QStringView text, qsizetype i, const Options& options, QString& out) {
    // `out` is appended to only when the answer is not 0, so the caller can copy the "&" itself
    // after a refusal. For "&#xE9;" the digits give 14, then 14 * 16 + 9 = 233, and the answer is
    // 6.
    const qsizetype n = text.size();
    qsizetype j = i + 1;
    if (j < n && text[j] == u'#') {
        ++j;
        const bool hex = j < n && (text[j] == u'x' || text[j] == u'X');
        if (hex) ++j;
        const qsizetype digits = j;
        char32_t cp = 0;
        bool tooBig = false;
        for (; j < n; ++j) {
            const int d =
                hex ? hexDigit(text[j])
                    : (text[j].isDigit() && text[j].unicode() < 128 ? text[j].unicode() - '0' : -1);
            if (d < 0) break;
            if (!tooBig) {
                cp = cp * (hex ? 16 : 10) + d;
                // Once past the last code point the number stops growing, so a long run of digits
                // cannot wrap round to a valid value. The loop still goes on, so that the surplus
                // digits are part of the reference.
                tooBig = cp > 0x10FFFF;
            }
        }
        // Without a digit, as in "&#;" or "&#x", there is no reference and the characters stay as
        // written.
        if (j == digits || options.keepNumericReferences) return 0;
        // The semicolon is optional after a number, unlike after a name: "&#65 b" decodes to "A
        // b", with 4 characters spanned.
        if (j < n && text[j] == u';') ++j;
        // Zero, surrogate halves and numbers beyond U+10FFFF are not characters, so U+FFFD stands
        // in for them and the string stays valid UTF-16.
        if (tooBig || cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
        out += QString::fromUcs4(&cp, 1);
        return j - i;
    }
    while (j < n && j - i - 1 < kLongestName && isAsciiAlnum(text[j])) ++j;
    // A name counts only with its semicolon, so "&copy 2" stays as it is. A name of more than
    // kLongestName characters fails here too, because the scan stopped on a letter or digit.
    if (j == i + 1 || j >= n || text[j] != u';' || options.keepNamedReferences) return 0;
    const auto found = namedReferences().constFind(text.mid(i + 1, j - i - 1).toString());
    if (found == namedReferences().constEnd()) return 0;
    const char32_t cp = found.value();
    out += QString::fromUcs4(&cp, 1);
    return j + 1 - i;
}

}  // namespace

// The pointer leads into this token's own list and is invalid once the token is filled again by
// Tokenizer::next or destroyed.
const Attribute* Token::attribute(QStringView attributeName) const {
    for (const Attribute& a : attributes)
        if (a.name == attributeName) return &a;
    return nullptr;
}

// An absent attribute, one without a value and one with an empty value all look the same here;
// attribute() and its hasValue tell them apart.
QString Token::attributeValue(QStringView attributeName) const {
    const Attribute* a = attribute(attributeName);
    return a ? a->value : QString();
}

// Whether decoding could change the text: it holds a reference the options decode.
bool mayDecode(QStringView text, const Options& options) {
    // A cheap test that spares the character-by-character copy for the common text without "&".
    return !(options.keepNamedReferences && options.keepNumericReferences) && text.contains(u'&');
}

QString DecodeReferences(QStringView text, const Options& options) {
    if (!mayDecode(text, options)) return text.toString();
    QString out;
    // The decoded text is never longer than the source: the shortest references take three
    // characters, and a code point needs at most two UTF-16 units.
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] == u'&') {
            const qsizetype used = decodeOne(text, i, options, out);
            if (used > 0) {
                // Decoded characters are not looked at again, so "&amp;lt;" becomes "&lt;" and not
                // "<".
                i += used;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

// Works from the raw values, so references keep their written form and are not escaped a second
// time. An end tag is reduced to its name. A value written as 'say "hi"' comes out as "say
// &quot;hi&quot;".
QString TagCode(const Token& tag) {
    if (tag.kind == TokenKind::EndTag) return QStringLiteral("</") + tag.name + u'>';
    QString code;
    code.reserve(tag.source.size() + 16);
    code += u'<';
    code += tag.name;
    for (const Attribute& a : tag.attributes) {
        code += u' ';
        code += a.name;
        // An attribute written without "=" stays bare, while one with an empty value gets its pair
        // of quotes.
        if (!a.hasValue) continue;
        code += QLatin1String("=\"");
        if (a.rawValue.contains(u'"'))
            code += QString(a.rawValue).replace(u'"', QStringLiteral("&quot;"));
        else
            code += a.rawValue;
        code += u'"';
    }
    code += tag.selfClosing ? QLatin1String(" />") : QLatin1String(">");
    return code;
}

Tokenizer::Tokenizer(QStringView input, Options options) : input_(input), options_(options) {}

QString Tokenizer::textOf(const QString& aWritten) const {
    return mayDecode(aWritten, options_) ? DecodeReferences(aWritten, options_) : aWritten;
}

// The one place where pos_ moves. Each token starts where the previous one ended, which is what
// makes the joined sources equal the input. Callers that still need the old position, as the tag
// readers do, must save it before this call.
void Tokenizer::finish(Token& token, TokenKind kind, qsizetype end) {
    token.kind = kind;
    token.position = pos_;
    token.source = input_.mid(pos_, end - pos_).toString();
    pos_ = end;
}

bool Tokenizer::next(Token& token) {
    // Clears the name, attributes and flags that the caller's token may still carry from the
    // previous piece.
    token = Token();
    if (pos_ >= input_.size()) return false;
    if (inRaw_) {
        // Cleared before reading, since raw content is read at most once per start tag. With
        // "<script></script>" there is no content, pos_ stays, and control goes on to read the end
        // tag as markup instead of returning an empty token.
        inRaw_ = false;
        const qsizetype start = pos_;
        readRawContent(token);
        if (pos_ > start) return true;
    }
    if (input_[pos_] == u'<' && readMarkup(token)) return true;
    // Text up to the next "<" that opens markup.
    qsizetype i = pos_ + 1;
    // Starts one past pos_, so a "<" that readMarkup refused becomes text and each call moves
    // forward by at least one character. In "< b<i>" the text is "< b".
    for (; i < input_.size(); ++i) {
        if (input_[i] != u'<' || i + 1 >= input_.size()) continue;
        const QChar c = input_[i + 1];
        // These openers must agree with those readMarkup accepts. An opener missing here would be
        // swallowed by the text before it; a surplus one would cut one run of text into two
        // tokens.
        if (isAsciiLetter(c) || c == u'!' || c == u'?' || (c == u'%' && options_.aspBlocks) ||
            (c == u'/' && i + 2 < input_.size() && isAsciiLetter(input_[i + 2])))
            break;
    }
    finish(token, TokenKind::Text, i);
    token.text = textOf(token.source);
    return true;
}

// Markup at pos_ ('<'); false when it is not markup after all (then it is text).
bool Tokenizer::readMarkup(Token& token) {
    // A false answer leaves pos_ and the token untouched, because finish runs only on the paths
    // that answer true; next() relies on this when it falls back to text.
    if (pos_ + 1 >= input_.size()) return false;
    const QChar c = input_[pos_ + 1];
    if (isAsciiLetter(c)) return readStartTag(token);
    if (c == u'/') return readEndTag(token);
    if (c == u'!') {
        if (startsWithAt(input_, pos_, u"<!--")) {
            // "<!-->" is a complete, empty comment. Searching it for "-->" after the opening would
            // run on to the end of some later comment.
            if (startsWithAt(input_, pos_ + 4, u">"))
                return readDelimited(token, TokenKind::Comment, 4, u">");
            return readDelimited(token, TokenKind::Comment, 4, u"-->");
        }
        // Tested before readDeclaration, which honours quotes inside brackets: an apostrophe in
        // the character data could hide the end from it. Only "<!" counts as the opening, so the
        // text of "<![CDATA[a>b]]>" is "[CDATA[a>b".
        if (startsWithAt(input_, pos_, u"<![cdata["))
            return readDelimited(token, TokenKind::Declaration, 2, u"]]>");
        return readDeclaration(token);
    }
    if (c == u'?') {
        // With phpBlocks off the block falls to the line below and ends at its first ">", even the
        // one in "$a->b". Short forms such as "<?=" go there with either setting.
        if (options_.phpBlocks && startsWithAt(input_, pos_, u"<?php"))
            return readDelimited(token, TokenKind::Php, 5, u"?>");
        return readDelimited(token, TokenKind::Declaration, 2, u">");
    }
    if (c == u'%' && options_.aspBlocks) return readDelimited(token, TokenKind::Asp, 2, u"%>");
    return false;
}

// A declaration from pos_ ("<!"): it ends at the first ">" outside quotes and outside an
// internal subset in brackets (a document type declaration's "[ <!ENTITY ...> ]" goes with it),
// or at the end of the input.
bool Tokenizer::readDeclaration(Token& token) {
    const qsizetype from = pos_ + 2;
    const qsizetype n = input_.size();
    qsizetype i = from;
    int depth = 0;
    QChar quote;
    for (; i < n; ++i) {
        const QChar c = input_[i];
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
        } else if (depth > 0 && (c == u'"' || c == u'\'')) {
            // Quotes count only inside the brackets. In `<!DOCTYPE a [<!ENTITY b "]>">]>` the
            // quoted "]>" is skipped, the next ">" is passed over at depth 1, "]" brings the depth
            // back to 0 and the last ">" ends the declaration.
            quote = c;
        } else if (c == u'[') {
            ++depth;
        } else if (c == u']' && depth > 0) {
            --depth;
        } else if (c == u'>' && depth == 0) {
            break;
        }
    }
    const QString text = input_.mid(from, i - from).toString();
    finish(token, TokenKind::Declaration, i < n ? i + 1 : n);
    token.text = text;
    return true;
}

// A block from pos_ to its closing delimiter, or to the end of the input when it is not closed.
bool Tokenizer::readDelimited(Token& token, TokenKind kind, qsizetype openLength,
                              QStringView close) {
    const qsizetype from = pos_ + openLength;
    qsizetype at = input_.indexOf(close, from);
    qsizetype end = at < 0 ? input_.size() : at + close.size();
    // Unclosed, the block takes the whole rest of the input, and both its text and its source run
    // to the end.
    if (at < 0) at = input_.size();
    QStringView inner = input_.mid(from, at - from);
    // A "<?...?>" declaration is searched for ">" alone, so its closing "?" is still in the text
    // and is cut here: `<?xml version="1.0"?>` gives `xml version="1.0"`. CDATA sections also have
    // the kind Declaration, hence the test for "?" after "<".
    if (kind == TokenKind::Declaration && input_[pos_ + 1] == u'?' && inner.endsWith(u'?'))
        inner.chop(1);
    const QString text = inner.toString();
    finish(token, kind, end);
    token.text = text;
    return true;
}

// A tag left open reaches the end of the input: the rest is text (looking for a later tag from
// here would read the same characters again).
bool Tokenizer::restAsText(Token& token) {
    finish(token, TokenKind::Text, input_.size());
    token.text = textOf(token.source);
    return true;
}

bool Tokenizer::readStartTag(Token& token) {
    const qsizetype n = input_.size();
    qsizetype i = pos_ + 1;
    const qsizetype nameStart = i;
    while (i < n && !isSpace(input_[i]) && input_[i] != u'/' && input_[i] != u'>') ++i;
    const QString name = input_.mid(nameStart, i - nameStart).toString().toLower();
    // Collected outside the token, so that when the tag turns out to be unclosed, restAsText gives
    // a plain text token with no attributes left in it.
    QList<Attribute> attributes;
    bool selfClosing = false;
    for (;;) {
        while (i < n && (isSpace(input_[i]) || input_[i] == u'/')) {
            // Only the last separator before ">" decides: "<br />" is self-closing, "<br/ >" is
            // not. A slash elsewhere merely separates, and the reset below forgets it once an
            // attribute follows.
            selfClosing = input_[i] == u'/';
            ++i;
        }
        if (i >= n) return restAsText(token);
        if (input_[i] == u'>') break;
        selfClosing = false;
        Attribute a;
        const qsizetype attrStart = i;
        ++i;  // the first character belongs to the name, even "="
        while (i < n && !isSpace(input_[i]) && input_[i] != u'/' && input_[i] != u'>' &&
               input_[i] != u'=')
            ++i;
        a.name = input_.mid(attrStart, i - attrStart).toString().toLower();
        // Looks ahead for "=" without moving i, so "a = b" is one attribute with a value, while in
        // "a b" the scan resumes after "a" and finds a second attribute.
        qsizetype j = i;
        while (j < n && isSpace(input_[j])) ++j;
        if (j < n && input_[j] == u'=') {
            ++j;
            while (j < n && isSpace(input_[j])) ++j;
            if (j >= n) return restAsText(token);
            a.hasValue = true;
            const QChar quote = input_[j];
            if (quote == u'"' || quote == u'\'') {
                // A quoted value may hold ">" and line breaks. The search can reach the end of the
                // input in vain only once, because the rest then becomes a single text token.
                const qsizetype close = input_.indexOf(quote, j + 1);
                if (close < 0) return restAsText(token);
                a.rawValue = input_.mid(j + 1, close - j - 1).toString();
                i = close + 1;
            } else {
                // A slash belongs to an unquoted value: "<a href=/x/>" gives "/x/" and a tag that
                // is not self-closing. In "<a b=>" the value is empty, but hasValue is set.
                qsizetype k = j;
                while (k < n && !isSpace(input_[k]) && input_[k] != u'>') ++k;
                a.rawValue = input_.mid(j, k - j).toString();
                i = k;
            }
            a.value = textOf(a.rawValue);
        }
        // Duplicates are kept in written order; attribute() then finds the first, and TagCode
        // writes them all.
        attributes.append(std::move(a));
    }
    // input_[i] == '>'
    const qsizetype start = pos_;
    finish(token, TokenKind::StartTag, i + 1);
    token.text = input_.mid(start + 1, i - start - 1).toString();
    token.name = name;
    token.attributes = std::move(attributes);
    token.selfClosing = selfClosing;
    // Only these two elements switch to raw content; after any other start tag, and after a
    // self-closing one, the input is read as ordinary markup.
    if (!selfClosing && (name == u"script" || name == u"style")) {
        inRaw_ = true;
        rawKind_ = name == u"script" ? TokenKind::Script : TokenKind::Style;
    }
    return true;
}

bool Tokenizer::readEndTag(Token& token) {
    const qsizetype n = input_.size();
    // Needs a letter after "</", the same condition as in next(); "</ p>" or "</>" is therefore
    // text.
    if (pos_ + 2 >= n || !isAsciiLetter(input_[pos_ + 2])) return false;
    qsizetype i = pos_ + 2;
    while (i < n && !isSpace(input_[i]) && input_[i] != u'/' && input_[i] != u'>') ++i;
    const QString name = input_.mid(pos_ + 2, i - pos_ - 2).toString().toLower();
    // Attributes of an end tag are not parsed, so the first ">" closes it even between quotes;
    // they remain only in text and source.
    const qsizetype close = input_.indexOf(u'>', i);
    if (close < 0) return restAsText(token);
    const qsizetype start = pos_;
    finish(token, TokenKind::EndTag, close + 1);
    token.text = input_.mid(start + 1, close - start - 1).toString();
    token.name = name;
    return true;
}

// The content of a script or style element, up to its end tag or the end of the input.
void Tokenizer::readRawContent(Token& token) {
    const QStringView endTag = rawKind_ == TokenKind::Script ? u"</script" : u"</style";
    const qsizetype n = input_.size();
    qsizetype i = pos_;
    for (;;) {
        i = input_.indexOf(u"</", i);
        if (i < 0) {
            i = n;
            break;
        }
        if (startsWithAt(input_, i, endTag)) {
            const qsizetype after = i + endTag.size();
            // The name must end here, so "</scripts>" remains part of the content. A name cut off
            // by the end of the input still ends the content, and next() then handles the
            // remainder.
            if (after >= n || isSpace(input_[after]) || input_[after] == u'/' ||
                input_[after] == u'>')
                break;
        }
        i += 2;
    }
    if (i == pos_) return;
    finish(token, rawKind_, i);
    // Raw content is not decoded: "&amp;" in a script stays as written whatever the options say.
    token.text = token.source;
}

}  // namespace fxn::html
