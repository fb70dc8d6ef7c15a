/*
 * Turns HTML, given as bytes, a file or a decoded string, into paragraphs, lists, tables and
 * pictures placed through a TRVReadBuilder. Bytes are decoded first; then one HTMLReader pulls
 * tokens and keeps a stack of open elements, each a copy of its parent's properties overlaid with
 * its own. Paragraphs and list markers are opened late, by the first content that needs them, with
 * styles computed from the top of the stack. Style rules join the set as they are met, so they
 * reach only elements opened afterwards. Elements still open at the end of the input are closed
 * before the builder is finished.
 */
#include "richtext/RVHTMLReader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <functional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include "platform/graphics/Picture.h"
#include "platform/html/HtmlTokenizer.h"
#include "richtext/RVCode.h"
#include "richtext/RVReadBuilder.h"
#include "richtext/RVSafeText.h"

namespace fxn {

namespace {

// Cap on the stack of open elements, the root included. Outside skipped content, a start tag met
// at this depth is not pushed but counted in overflow_, so that its end tag can be matched off
// again.
constexpr int MaxDepth = 256;
// Counts selectors, not blocks, over all the sheets of one reader: "h1, h2 { ... }" adds two. It
// is tested before each block, so a selector list begun under the limit is read to its end.
constexpr int MaxCssRules = 10000;

// ---- character sets ----

QByteArray charsetFromMeta(const QByteArray& head) {
    // Matches both forms of the declaration, charset="x" as an attribute of its own and
    // "text/html; charset=x" inside a content attribute, since it only looks for charset=
    // somewhere within a meta tag.
    static const QRegularExpression meta(
        QStringLiteral("<meta[^>]*charset\\s*=\\s*[\"']?\\s*([A-Za-z0-9_:.\\-]+)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression xml(
        QStringLiteral("^\\s*<\\?xml[^>]*encoding\\s*=\\s*[\"']([A-Za-z0-9_:.\\-]+)"),
        QRegularExpression::CaseInsensitiveOption);
    // Latin-1 gives one character for each byte and cannot fail, so the ASCII markup can be
    // searched before the real character set is known.
    const QString text = QString::fromLatin1(head);
    auto m = meta.match(text);
    if (m.hasMatch()) return m.captured(1).toLatin1();
    m = xml.match(text);
    if (m.hasMatch()) return m.captured(1).toLatin1();
    return {};
}

}  // namespace

// Evidence is taken from strongest to weakest: a byte order mark, a declared character set within
// the first 4096 bytes, text that is valid UTF-8, and last code page 1252. A mark wins over a
// declaration that contradicts it, and is cut off the text.
QString RVDecodeHTMLBytes(const QByteArray& html) {
    if (html.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(html.mid(3));
    if (html.startsWith("\xFF\xFE") || html.startsWith("\xFE\xFF")) {
        QStringDecoder d(html.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE
                                                     : QStringDecoder::Utf16BE);
        return d.decode(html.mid(2));
    }
    QByteArray charset = charsetFromMeta(html.left(4096)).toLower();
    if (charset == "utf-8" || charset == "utf8") return QString::fromUtf8(html);
    // A declaration of UTF-16 is disregarded: it was found by reading single bytes as characters,
    // which could not have worked had the text really been UTF-16. A name that DecodeNamed turns
    // down falls through to the guess below as well.
    if (!charset.isEmpty() && !charset.startsWith("utf-16")) {
        TRVCodePageDecoder decoder;
        QString out;
        if (charset == "iso-8859-1" || charset == "latin1" || charset == "us-ascii")
            charset = "CP1252";  // as browsers read them
        if (decoder.DecodeNamed(html, charset, out)) return out;
    }
    // The decoder object is kept so that hasError can be asked after decoding. One malformed
    // sequence is enough to give up UTF-8, because text of a single-byte code page with accented
    // letters seldom forms valid UTF-8.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(html);
    if (!utf8.hasError()) return text;
    TRVCodePageDecoder decoder;
    return decoder.Decode(html, 1252);
}

namespace {

// ---- style sheets ----

struct CssProps {
    // An empty optional means that nothing was said about the property, which differs from a value
    // that turns it off: bold = false cancels inherited bold, while an empty bold leaves it alone.
    // merge depends on this difference.
    std::optional<TColor> color, back;
    std::optional<bool> bold, italic, underline, strike;
    std::optional<QString> font;
    std::optional<int> size;  // half points
    std::optional<TRVSubSuperScriptType> script;
    std::optional<TRVAlignment> align;
    std::optional<int> marginLeft, textIndent, marginTop, marginBottom;  // pixels
    std::optional<bool> hidden;
};

// TColor holds red in the lowest byte and blue in the third, the reverse of the CSS notation;
// hence "red" is 0x0000FF in the table and "blue" is 0xFF0000.
std::optional<TColor> cssColor(QString v) {
    v = v.trimmed().toLower();
    static const std::pair<const char*, TColor> names[] = {
        {"black", 0},          {"white", 0xFFFFFF},  {"red", 0x0000FF},  {"green", 0x008000},
        {"blue", 0xFF0000},    {"yellow", 0x00FFFF}, {"gray", 0x808080}, {"grey", 0x808080},
        {"silver", 0xC0C0C0},  {"maroon", 0x000080}, {"navy", 0x800000}, {"olive", 0x008080},
        {"purple", 0x800080},  {"teal", 0x808000},   {"lime", 0x00FF00}, {"aqua", 0xFFFF00},
        {"fuchsia", 0xFF00FF}, {"orange", 0x00A5FF}};
    for (const auto& [n, c] : names)
        if (v == QLatin1String(n)) return c;
    if (v.startsWith(u'#')) {
        QString h = v.mid(1);
        // The short form doubles each digit: "#f80" becomes "ff8800", which is then turned into
        // 0x0088FF by swapping the red and blue bytes. Other lengths than three or six digits give
        // no colour.
        if (h.size() == 3) h = QString(h[0]) + h[0] + h[1] + h[1] + h[2] + h[2];
        bool ok = false;
        const uint rgb = h.toUInt(&ok, 16);
        if (ok && h.size() == 6)
            return TColor(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
    }
    // Only the start is anchored, so whatever follows the third number is ignored. Components
    // above 255 are cut to 255; percentages do not match and yield no colour.
    static const QRegularExpression rgbFn(
        QStringLiteral("^rgba?\\(\\s*(\\d+)\\s*,\\s*(\\d+)\\s*,\\s*(\\d+)"));
    const auto m = rgbFn.match(v);
    if (m.hasMatch())
        return TColor(std::min(255, m.captured(1).toInt()) |
                      (std::min(255, m.captured(2).toInt()) << 8) |
                      (std::min(255, m.captured(3).toInt()) << 16));
    return std::nullopt;
}

// A length in pixels ("12px", "9pt", "1.5em" of 16 pixels, "2cm").
std::optional<double> cssPixels(const QString& value) {
    static const QRegularExpression re(QStringLiteral("^\\s*(-?[0-9.]+)\\s*([a-z%]*)"));
    const auto m = re.match(value.toLower());
    if (!m.hasMatch()) return std::nullopt;
    bool ok = false;
    const double v = m.captured(1).toDouble(&ok);
    if (!ok) return std::nullopt;
    // Based on 96 pixels to the inch: "9pt" is 9 * 96 / 72 = 12 pixels and "1.5em" is 24. A
    // missing or unknown unit counts as pixels; a percentage gives nothing, as the width it refers
    // to is not known here.
    const QString unit = m.captured(2);
    double px = v;
    if (unit == u"pt")
        px = v * 96 / 72;
    else if (unit == u"em" || unit == u"rem")
        px = v * 16;
    else if (unit == u"cm")
        px = v * 96 / 2.54;
    else if (unit == u"mm")
        px = v * 96 / 25.4;
    else if (unit == u"in")
        px = v * 96;
    else if (unit == u"%")
        return std::nullopt;
    // Keeps the value within what the callers can round to int, however long the number in the
    // page is.
    return std::clamp(px, -100000.0, 100000.0);
}

std::optional<int> cssLength(const QString& value) {
    if (auto px = cssPixels(value)) return int(std::lround(*px));
    return std::nullopt;
}

// Declarations are applied in order, so a later one in the block replaces an earlier one of the
// same property. Unknown names and pieces without a colon are passed over, and the rest of the
// block still counts.
void applyDeclarations(const QString& block, CssProps& p) {
    for (const QString& decl : block.split(u';')) {
        const qsizetype colon = decl.indexOf(u':');
        if (colon < 0) continue;
        const QString name = decl.left(colon).trimmed().toLower();
        QString value = decl.mid(colon + 1).trimmed();
        // Only the word is taken off so that the value can be parsed; the priority is not kept,
        // and order alone decides between declarations.
        value.remove(QStringLiteral("!important"));
        const QString v = value.trimmed().toLower();
        if (name == u"color") {
            // A colour that cannot be read leaves the one set earlier in place. The lengths
            // further down behave otherwise: an unreadable length empties the property again.
            if (auto c = cssColor(v)) p.color = c;
        } else if (name == u"background-color" || name == u"background") {
            if (auto c = cssColor(v.section(u' ', 0, 0))) p.back = c;
        } else if (name == u"font-weight") {
            // Numeric weights count as bold from 600 up. "normal" and other words give 0 from
            // toInt, so they set bold to false and thereby switch off what was inherited.
            p.bold = v == u"bold" || v == u"bolder" || v.toInt() >= 600;
        } else if (name == u"font-style") {
            p.italic = v == u"italic" || v == u"oblique";
        } else if (name == u"text-decoration" || name == u"text-decoration-line") {
            // Both flags are set at each declaration, so "none" clears underline and strike-out
            // together, and "underline" also ends an inherited line-through.
            p.underline = v.contains(u"underline");
            p.strike = v.contains(u"line-through");
        } else if (name == u"font-family") {
            // Taken from value and not from the lower-cased v, so the font name keeps its case.
            // Only the first family of the list is used, without its quotes.
            QString f = value.section(u',', 0, 0).trimmed();
            f.remove(u'"').remove(u'\'');
            if (!f.isEmpty()) p.font = f;
        } else if (name == u"font-size") {
            // Pixels become half points by 72 * 2 / 96, that is 1.5 for each pixel: 16px gives 24,
            // or 12 points. The clamp keeps the size from one point up to 1638 points.
            if (auto px = cssPixels(v))
                p.size = std::clamp(int(std::lround(*px * 72 * 2 / 96)), 2, 3276);
        } else if (name == u"text-align") {
            p.align = v == u"center"    ? rvaCenter
                      : v == u"right"   ? rvaRight
                      : v == u"justify" ? rvaJustify
                                        : rvaLeft;
        } else if (name == u"margin-left" || name == u"padding-left") {
            p.marginLeft = cssLength(v);
        } else if (name == u"text-indent") {
            p.textIndent = cssLength(v);
        } else if (name == u"margin-top") {
            p.marginTop = cssLength(v);
        } else if (name == u"margin-bottom") {
            p.marginBottom = cssLength(v);
        } else if (name == u"vertical-align") {
            p.script = v == u"super" ? rvsssSuperScript
                       : v == u"sub" ? rvsssSubscript
                                     : rvsssNormal;
        } else if (name == u"display" || name == u"visibility") {
            p.hidden = v == u"none" || v == u"hidden";
        }
    }
}

// Values present in the second set replace those of the first, and the empty ones change nothing.
// The cascade is built from this: whoever is merged last wins, property by property.
void merge(CssProps& to, const CssProps& from) {
    auto take = [](auto& a, const auto& b) {
        if (b) a = b;
    };
    take(to.color, from.color), take(to.back, from.back), take(to.bold, from.bold);
    take(to.italic, from.italic), take(to.underline, from.underline), take(to.strike, from.strike);
    take(to.font, from.font), take(to.size, from.size), take(to.script, from.script);
    take(to.align, from.align), take(to.marginLeft, from.marginLeft);
    take(to.textIndent, from.textIndent), take(to.marginTop, from.marginTop);
    take(to.marginBottom, from.marginBottom), take(to.hidden, from.hidden);
}

// Whether a media query list holds for a wide screen, as the pages are read: "screen", "all",
// none, a minimum width; not print or speech, not a maximum width (the narrow layout), not a
// negated query.
bool mediaApplies(const QString& aQueries) {
    const QString q = aQueries.simplified().toLower();
    if (q.isEmpty()) return true;
    // The commas of the list mean "or", so one query that holds is enough: "print, screen"
    // applies, "print" alone does not.
    for (const QString& raw : q.split(u',')) {
        QString part = raw.trimmed();
        if (part.startsWith(QLatin1String("only "))) part = part.mid(5);
        // A query must start with an accepted type or directly with a condition in parentheses.
        // "not screen" and "speech" start otherwise, so negated queries and other media fail
        // without a test of their own.
        const bool type = part.isEmpty() || part.startsWith(QLatin1String("screen")) ||
                          part.startsWith(QLatin1String("all")) || part.startsWith(u'(');
        if (!type || part.contains(QLatin1String("max-width")) ||
            part.contains(QLatin1String("max-device-width")) ||
            part.contains(QLatin1String("prefers-color-scheme: dark")))
            continue;
        return true;
    }
    return false;
}

// The index of the brace closing the block opened at `open`, -1 when the text ends first.
qsizetype closingBrace(const QString& text, qsizetype open) {
    // Nested blocks are counted, as a media block contains whole rules with braces of their own.
    // The character at open must be the opening brace, or the depth would not start at one.
    int depth = 0;
    for (qsizetype i = open; i < text.size(); ++i) {
        if (text[i] == u'{') ++depth;
        if (text[i] == u'}' && --depth == 0) return i;
    }
    return -1;
}

// Rules of <style> elements and linked sheets with type, class and id selectors ("p", ".note",
// "#top", "p.note"); other selectors are left out. As a browser reads them: "<!--" and "-->"
// around the rules are no part of them, "@media" blocks that hold for a wide screen are read,
// "@import" rules go to the caller's loader, other at-rules are skipped whole.
class StyleSheet {
public:
    using Import = std::function<void(const QString& href)>;
    // Scans the text from rule to rule, with at as the start of the next one. Text and position
    // are local while the rules and their count are shared, so an import met on the way can call
    // Add again on the same object; its rules then come before the ones that follow the import,
    // which may override them.
    void Add(const QString& css, const Import& import = {}, int depth = 0) {
        QString text = css;
        static const QRegularExpression comments(QStringLiteral("/\\*.*?\\*/"),
                                                 QRegularExpression::DotMatchesEverythingOption);
        text.remove(comments);
        text.replace(QLatin1String("<!--"), QLatin1String("    "));
        text.replace(QLatin1String("-->"), QLatin1String("   "));
        qsizetype at = 0;
        while (at < text.size() && count_ < MaxCssRules) {
            while (at < text.size() && text[at].isSpace()) ++at;
            if (at >= text.size()) break;
            if (text[at] == u'@') {
                qsizetype nameEnd = at + 1;
                while (nameEnd < text.size() && (text[nameEnd].isLetter() || text[nameEnd] == u'-'))
                    ++nameEnd;
                const QString name = text.mid(at + 1, nameEnd - at - 1).toLower();
                const qsizetype semi = text.indexOf(u';', at);
                const qsizetype open = text.indexOf(u'{', at);
                // An at-rule ends at a semicolon if that comes before any brace, as "@import" and
                // "@charset" do; otherwise it owns a block. With neither found, nothing more can
                // be read.
                if (open < 0 || (semi >= 0 && semi < open)) {
                    if (semi < 0) break;
                    if (name == u"import" && import)
                        importRule(text.mid(nameEnd, semi - nameEnd), import);
                    at = semi + 1;
                    continue;
                }
                // An unclosed block runs to the end of the text. Its contents are still read for a
                // media rule that applies, and at then lies past the end, which finishes the loop.
                const qsizetype close = closingBrace(text, open);
                const qsizetype end = close < 0 ? text.size() : close;
                // A media block is read as a small sheet of its own by recursion. The depth test
                // bounds the nesting, and a deeper block is skipped whole like any other at-rule.
                if (name == u"media" && depth < 4 &&
                    mediaApplies(text.mid(nameEnd, open - nameEnd)))
                    Add(text.mid(open + 1, end - open - 1), import, depth + 1);
                at = end + 1;
                continue;
            }
            // An ordinary rule holds no nested blocks, so the next closing brace ends it. A rule
            // cut off before that brace is dropped together with the rest.
            const qsizetype open = text.indexOf(u'{', at);
            if (open < 0) break;
            const qsizetype close = text.indexOf(u'}', open);
            if (close < 0) break;
            const QString selectors = text.mid(at, open - at).trimmed();
            const QString block = text.mid(open + 1, close - open - 1);
            at = close + 1;
            CssProps p;
            applyDeclarations(block, p);
            for (QString sel : selectors.split(u',')) {
                sel = sel.trimmed().toLower();
                // Combinators, "*", pseudo-classes and double classes do not match. Each selector
                // of a list is judged by itself, so in "p, a:hover" the first is kept and the
                // second left out.
                static const QRegularExpression simple(
                    QStringLiteral("^[a-z0-9]*(\\.[a-z0-9_\\-]+|#[a-z0-9_\\-]+)?$"));
                if (sel.isEmpty() || !simple.match(sel).hasMatch()) continue;
                // A selector used again adds to its existing entry, later properties replacing
                // earlier ones. The map therefore keeps one merged set for each selector and no
                // longer knows the order between different selectors.
                merge(rules_[sel], p);
                ++count_;
            }
        }
    }
    // The properties of an element by its type, then class, then id.
    CssProps For(const QString& type, const QString& classes, const QString& id) const {
        CssProps p;
        if (rules_.empty()) return p;
        // Called from the least specific selector to the most specific, since the last merge wins:
        // for a p of class note, "p" comes first, then ".note", then "p.note", and the id after
        // them. Classes and id are lower-cased because the stored selectors are.
        auto add = [&](const QString& sel) {
            auto it = rules_.find(sel);
            if (it != rules_.end()) merge(p, it->second);
        };
        add(type);
        for (const QString& c : classes.toLower().split(u' ', Qt::SkipEmptyParts)) {
            add(u'.' + c);
            add(type + u'.' + c);
        }
        if (!id.isEmpty()) {
            add(u'#' + id.toLower());
            add(type + u'#' + id.toLower());
        }
        return p;
    }

private:
    // "@import url(x) media" or "@import "x" media": the sheet when its media hold.
    static void importRule(const QString& rule, const Import& import) {
        // The first group is the address inside url(), the second a plain quoted one, and the
        // third what follows it, the media list. An empty media list applies.
        static const QRegularExpression form(
            QStringLiteral(
                "^\\s*(?:url\\(\\s*['\"]?([^'\")]*)['\"]?\\s*\\)|['\"]([^'\"]*)['\"])(.*)$"),
            QRegularExpression::DotMatchesEverythingOption);
        const QRegularExpressionMatch m = form.match(rule);
        if (!m.hasMatch() || !mediaApplies(m.captured(3))) return;
        const QString href = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
        if (!href.trimmed().isEmpty()) import(href.trimmed());
    }
    std::map<QString, CssProps> rules_;
    int count_ = 0;
};

// ---- the reader ----

// The colour of links where no "Hyperlink" template gives one: a browser's (#0000EE).
constexpr TColor kLinkColor = 0xEE0000;

// The language a class attribute names for code: "language-x" and "lang-x" (Markdown
// converters, highlighters), "highlight-x" (Sphinx), "sourceCode x" (pandoc).
QString codeLanguageOfClass(const QString& classes) {
    if (classes.isEmpty()) return {};
    const QStringList names = classes.split(u' ', Qt::SkipEmptyParts);
    // With pandoc's marker class present, another class is itself the language: "sourceCode
    // python" gives "python". Without the marker only the prefixed forms count, so ordinary class
    // names are not mistaken for languages.
    const bool pandoc = names.contains(QStringLiteral("sourceCode"));
    for (const QString& name : names) {
        QString language;
        for (const char* prefix : {"language-", "lang-", "highlight-"})
            if (name.startsWith(QLatin1String(prefix)))
                language = name.mid(qsizetype(qstrlen(prefix)));
        if (language.isEmpty() && pandoc && name != u"sourceCode") language = name;
        // These say that no language is meant. The search goes on, as does it when
        // RVSafeCodeLanguage leaves nothing of a name, so a later class may still supply one.
        if (language == u"default" || language == u"none") continue;
        language = RVSafeCodeLanguage(language);
        if (!language.isEmpty()) return language;
    }
    return {};
}

// Elements that end the current paragraph when they open and when they close. Others run on within
// the paragraph, so a name missing here makes its text join the neighbouring text.
bool isBlock(const QString& n) {
    static const QSet<QString> blocks = {
        "p",       "div",     "h1",         "h2",     "h3",         "h4",     "h5",
        "h6",      "ul",      "ol",         "li",     "blockquote", "pre",    "table",
        "tr",      "td",      "th",         "dl",     "dt",         "dd",     "center",
        "address", "section", "article",    "header", "footer",     "nav",    "aside",
        "main",    "figure",  "figcaption", "body",   "caption",    "form",   "fieldset",
        "hr",      "thead",   "tbody",      "tfoot",  "details",    "summary"};
    return blocks.contains(n);
}

// Elements that never have an end tag. They must not be pushed on the stack, where they would stay
// open and take in all that follows.
bool isVoid(const QString& n) {
    static const QSet<QString> voids = {"br",    "hr",    "img",    "meta",     "link",  "input",
                                        "col",   "area",  "base",   "wbr",      "param", "source",
                                        "embed", "track", "keygen", "basefont", "frame"};
    return voids.contains(n);
}

// Elements whose content is not shown as text. They are pushed with skip set, and everything
// inside is ignored until their end tag is found.
bool isSkipped(const QString& n) {
    static const QSet<QString> skipped = {"head",     "title",  "script", "style",  "noscript",
                                          "object",   "applet", "iframe", "select", "textarea",
                                          "template", "svg",    "math",   "map"};
    return skipped.contains(n);
}

// One entry of the stack. A new entry starts as a copy of its parent, so a field is inherited
// unless start resets it; a field that belongs to one element alone, such as cell, table, list or
// opensParagraph, has to be cleared there.
struct Elem {
    QString name;
    CssProps css;  // the properties in effect (inherited ones included)
    QString link, extras;
    QString codeLanguage;  // named by a class of the element or one around it
    bool pre = false, code = false;
    bool caption = false;  // inside a table's caption: a paragraph above the table
    int heading = 0;
    int listDepth = 0;  // lists around the element
    int indent = 0;     // pixels of blockquotes and margins
    bool skip = false;  // inside an element whose content is dropped
    // Set for an li until its marker is placed. The first content of the item clears it, or close
    // does for an item without content.
    bool opensParagraph = false;
    bool cell = false, table = false, list = false;
    quint64 itemsAtOpen = 0;  // the builder's items when the element opened
};

class HTMLReader {
public:
    // The root entry stays on the stack for the reader's whole life, so stack_.back() is valid at
    // any time. It carries the indentation that the caller wants for the whole fragment.
    HTMLReader(TRVReadBuilder& b, const QString& base, int anIndent = 0) : b_(b), base_(base) {
        Elem root;
        root.name = QStringLiteral("#root");
        root.indent = anIndent;
        stack_.push_back(root);
    }
    void Run(const QString& html);

private:
    // An open ul or ol. The first flag lasts until the list's first marker is placed, and only
    // that marker may ask for a restart of the numbering.
    struct ListCtx {
        int listNo = -1;
        bool ordered = false;
        int level = 0;
        int start = 1;
        bool first = true;
    };
    struct TableCtx {
        // Null for a table that cannot be built where it stands. Its entry is pushed all the same,
        // so that its end tag removes the right one, and its content flows into the surrounding
        // text.
        std::unique_ptr<TRVTableBuilder> builder;
        TRVTableCellData* cell = nullptr;
        int depth = 0;  // stack depth of the table element
    };

    void start(const html::Token& t);
    void end(const QString& name);
    void closeTo(size_t index);
    void close(Elem& e);
    void text(const QString& text);
    void ensureParagraph();
    void startBlock(const Elem& e);
    int paraStyle(const Elem& e);
    int textStyle(const Elem& e);
    void picture(const html::Token& t);
    // A pixel is 15 twips at 96 pixels and 1440 twips to the inch, so 40 pixels are 600 twips. The
    // product is formed in 64 bits and clamped before it is narrowed to int.
    int px(int pixels) const {
        return b_.Units(
            int(std::clamp<qint64>(qint64(pixels) * 15, -RVReadMaxTwips, RVReadMaxTwips)));
    }
    // True between the cells of a table that is being built. There is no document to receive
    // content at that point, so text, breaks, pictures and anchors have to be dropped by whoever
    // places them. A table without a builder does not count.
    bool inTableWithoutCell() const {
        return !tables_.empty() && !tables_.back().cell && tables_.back().builder;
    }

    // The list style of the outermost open list and its nested ones: a level takes the kind
    // (numbers or bullets) of the first list nested at that depth; when that changes the style,
    // the markers read so far move to the new one.
    struct ListTree {
        TRVListInfo info;
        // Levels whose kind a list of the page has fixed. The rest hold the outermost list's kind
        // only provisionally, and the first list nested at such a depth may still change it.
        std::array<bool, 9> decided{};
        // Pointers to items already placed in the document, kept so that their list number can be
        // changed later. They are forgotten when the outermost list closes.
        std::vector<TRVMarkerItemInfo*> markers;
        int listNo = -1;
        size_t tables = 0;  // tables open when the outermost list opened
    };
    void nestList(int level, bool ordered);

    TRVReadBuilder& b_;
    QString base_;
    std::vector<Elem> stack_;
    std::vector<ListCtx> lists_;
    ListTree tree_;
    std::vector<TableCtx> tables_;
    StyleSheet css_;
    int sheets_ = 0;  // linked style sheets read
    // A block ended with blanks a browser collapses: dropped once another block follows (the
    // last one keeps them, as an insertion continues it).
    bool trimPending_ = false;
    void trimEndedBlock();
    void linkedStyleSheet(const html::Token& t);
    // Reads a local sheet (href from aFolder) into the rules, its own imports from its folder.
    void readSheet(const QString& aFolder, const QString& aHref);
    // Whether the innermost list item still waits for its marker's paragraph.
    bool itemWaiting() const;
    void anchor(const QString& aName);
    int overflow_ = 0;  // start tags beyond the depth limit
    bool paraOpen_ = false;
    bool preStart_ = false;  // a <pre> just opened: a line feed first in it is dropped
    // Shared by successive texts, so blanks collapse across element borders too: in "a <b> b</b>"
    // the second blank is dropped although it lies in another run.
    bool lastSpace_ = true;  // collapsing blanks: the last text ended with a blank
    std::map<std::pair<QByteArray, int>, int> styleCache_;
};

// Builds the font in layers, later ones replacing earlier: the paragraph's template, the link
// template, then the CSS properties in effect. Without any template, headings get built-in sizes
// in half points, 48 or 24 points' worth of halves for h1, and bold.
int HTMLReader::textStyle(const Elem& e) {
    TFontInfo f;
    const TRVStyleTemplateCollection& templates = b_.Style().Templates();
    const TRVStyleTemplate* para = nullptr;
    if (e.pre) para = templates.FindByName(RVCodeTemplateName);
    if (e.heading > 0 && !e.pre) para = templates.FindById(b_.HeadingTemplateId(e.heading));
    if (!para) para = templates.NormalStyleTemplate();
    const TRVStyleTemplate* linkT =
        e.link.isEmpty() ? nullptr : templates.FindByName(QStringLiteral("Hyperlink"));
    if (para || linkT) {
        templates.ApplyToTextStyle(f, para, linkT);
        if (para) f.ParaStyleTemplateId = para->Id;
        if (linkT) f.StyleTemplateId = linkT->Id;
    } else if (e.heading > 0) {
        static const int sizes[] = {48, 36, 28, 24, 20, 16};
        f.SizeDouble = sizes[std::clamp(e.heading, 1, 6) - 1];
        f.Style.Include(fsBold);
    }
    const CssProps& c = e.css;
    if (c.font) f.FontName = *c.font;
    // Comes after the page's font family and so overrides it: code is set in the code font
    // whatever the page asks for.
    if (e.code) f.FontName = RVCodeFontName;
    if (c.size) f.SizeDouble = *c.size;
    if (c.bold) f.Style.Set(fsBold, *c.bold);
    if (c.italic) f.Style.Set(fsItalic, *c.italic);
    // a link looks like a link whatever the page's sheet makes of it (pages often colour links
    // as their text and take off the underline, leaving them unseen once read)
    const bool link = !e.link.isEmpty() && !RVIsScriptAddress(e.link);
    if (c.underline && !link) f.Style.Set(fsUnderline, *c.underline);
    if (c.strike) f.Style.Set(fsStrikeOut, *c.strike);
    if (c.color && !link) f.Color = *c.color;
    if (link && !linkT) {
        f.Color = kLinkColor;
        f.Style.Include(fsUnderline);
    }
    if (c.back) f.BackColor = *c.back;
    if (c.script) f.SubSuperScriptType = *c.script;
    return b_.TextStyleNo(f);
}

// Starts from the code block settings or from the heading or Normal template, then adds what the
// page says. The element's indentation is added to the template's, while the other properties
// replace it.
int HTMLReader::paraStyle(const Elem& e) {
    TParaInfo p;
    const TRVStyleTemplateCollection& templates = b_.Style().Templates();
    if (e.pre) {
        b_.ApplyCodePara(p, e.codeLanguage);
    } else {
        const TRVStyleTemplate* t = e.heading > 0
                                        ? templates.FindById(b_.HeadingTemplateId(e.heading))
                                        : templates.NormalStyleTemplate();
        if (t) {
            templates.ApplyToParaStyle(p, t);
            p.StyleTemplateId = t->Id;
        }
        if (e.heading > 0) p.OutlineLevel = e.heading;
    }
    const CssProps& c = e.css;
    if (c.align) p.Alignment = *c.align;
    p.LeftIndent += px(e.indent);
    // a code block inside a list item sits at the item's indentation
    if (e.pre && !lists_.empty() && e.listDepth > 0) {
        const auto& levels = tree_.info.Levels;
        const size_t level = std::min(size_t(lists_.back().level), levels.size() - 1);
        if (!levels.empty()) p.LeftIndent = std::max(p.LeftIndent, levels[level].LeftIndent);
    }
    // A first-line indent may be negative, for a hanging line. The spacings below may not:
    // negative margins count as zero.
    if (c.textIndent) p.FirstIndent = px(*c.textIndent);
    if (c.marginTop) p.SpaceBefore = px(std::max(0, *c.marginTop));
    if (c.marginBottom) p.SpaceAfter = px(std::max(0, *c.marginBottom));
    return b_.ParaStyleNo(p);
}

// Looks outwards from the innermost element. A p or div between the text and its li does not
// matter, but any other block, such as a nested list or a cell, has content of its own and ends
// the search.
bool HTMLReader::itemWaiting() const {
    for (size_t i = stack_.size(); i-- > 0;) {
        const Elem& e = stack_[i];
        if (e.name == u"li") return e.opensParagraph && !lists_.empty();
        if (isBlock(e.name) && e.name != u"p" && e.name != u"div") return false;
    }
    return false;
}

void HTMLReader::anchor(const QString& aName) {
    if (aName.isEmpty() || inTableWithoutCell()) return;
    // An anchor opening a list item goes into the item's paragraph, after its marker.
    if (!b_.ParagraphOpen() && itemWaiting()) ensureParagraph();
    b_.AddAnchor(aName);
}

void HTMLReader::trimEndedBlock() {
    if (trimPending_) b_.TrimParagraphEnd();
    trimPending_ = false;
}

// The one place where text, breaks and pictures get their paragraph. Opening it only when content
// arrives keeps empty elements and the blanks between tags from making paragraphs, and gives an
// item's marker to its first content.
void HTMLReader::ensureParagraph() {
    if (b_.ParagraphOpen()) return;
    // The block that ended before can be trimmed now, as another paragraph is certain to follow
    // it. This must precede the start of the new one.
    trimEndedBlock();
    const Elem& e = stack_.back();
    // the list item around the text gets its marker
    for (size_t i = stack_.size(); i-- > 0;) {
        Elem& li = stack_[i];
        if (li.name == u"li" && li.opensParagraph && !lists_.empty()) {
            li.opensParagraph = false;
            ListCtx& l = lists_.back();
            Elem plain = e;
            // The list level's own indent was computed with the indentation around the list
            // already in it. Passing it in the paragraph style again would count it twice.
            plain.indent = 0;
            // Only the first item of a numbered list asks for a restart, at l.start. With
            // start="5" that item restarts at 5, and the later ones are placed without a restart.
            const bool reset = l.first && l.ordered;
            TRVMarkerItemInfo* marker =
                b_.StartListParagraph(paraStyle(plain), l.listNo, l.level, l.start, reset);
            // markers of tables inside the list stay as they are: a table may drop cells
            if (tables_.size() == tree_.tables) tree_.markers.push_back(marker);
            l.first = false;
            return;
        }
        // the first paragraph of an item (<li><p>) holds its marker too
        if (isBlock(li.name) && li.name != u"li" && li.name != u"p" && li.name != u"div") break;
    }
    b_.StartParagraph(paraStyle(e));
}

void HTMLReader::text(const QString& raw) {
    const Elem& e = stack_.back();
    if (e.skip || (e.css.hidden && *e.css.hidden)) return;
    if (inTableWithoutCell() && !e.caption) return;  // text between cells
    QString t;
    if (e.pre) {
        t = raw;
        // as a browser does, a line feed right after <pre> is not a line of the block
        if (preStart_ && t.startsWith(u"\r\n"))
            t.remove(0, 2);
        else if (preStart_ && (t.startsWith(u'\n') || t.startsWith(u'\r')))
            t.remove(0, 1);
        preStart_ = false;
    } else {
        t.reserve(raw.size());
        // At the start of a paragraph the blank is treated as already seen, so leading blanks
        // vanish.
        if (b_.ParagraphBlank()) lastSpace_ = true;  // blanks at a paragraph start
        for (QChar c : raw) {
            // Only these five characters collapse. A no-break space is ordinary text here and
            // keeps its place, even at the start of a paragraph.
            const bool blank = c == u' ' || c == u'\n' || c == u'\r' || c == u'\t' || c == u'\f';
            if (blank) {
                if (lastSpace_) continue;
                t += u' ';
                lastSpace_ = true;
            } else {
                t += c;
                lastSpace_ = false;
            }
        }
        // Text made up only of collapsed blanks ends here, before a paragraph is opened for it.
        // Line breaks between the tags of a page therefore leave no empty paragraphs.
        if (t.isEmpty()) return;
    }
    if (t.isEmpty()) return;
    ensureParagraph();
    const int style = textStyle(e);
    if (!e.link.isEmpty())
        b_.AddLinkText(t, style, e.link, e.extras);
    else
        b_.AddText(t, style);
}

void HTMLReader::picture(const html::Token& t) {
    const QString src = t.attributeValue(u"src").trimmed();
    const QString alt = t.attributeValue(u"alt");
    QString file;
    // The address is resolved against the base folder. When no picture results, the alternative
    // text takes its place and goes through text, which applies the usual rules for blanks, hidden
    // elements and links.
    const TRVGraphic g = TRVReadBuilder::PictureFromAddress(src, base_, &file);
    if (!g) {
        if (!alt.isEmpty()) text(alt);  // a remote picture, or one we cannot read
        return;
    }
    bool ok = false;
    int width = 0, height = 0;
    const int w = t.attributeValue(u"width").toInt(&ok);
    // Zero stands for the picture's own size, so a size is passed on only where the page differs
    // from it. Width and height are judged separately, and a page may give just one.
    if (ok && w > 0 && w != g->Width()) width = px(std::min(w, 100000));
    const int h = t.attributeValue(u"height").toInt(&ok);
    if (ok && h > 0 && h != g->Height()) height = px(std::min(h, 100000));
    ensureParagraph();
    const Elem& e = stack_.back();
    b_.AddPicture(g, alt, file, t.attributeValue(u"title"), e.link, e.extras, width, height);
    // A blank after the picture separates it from the following text and has to be kept.
    lastSpace_ = false;
}

// Works in a fixed order: end the elements that this tag closes implicitly, deal with tags that
// have no content, compute the properties, end the paragraph for a block, then set up links, lists
// and tables. The new entry is pushed last, since until then p still refers to the parent inside
// the stack.
void HTMLReader::start(const html::Token& t) {
    const QString& n = t.name;
    Elem& parent = stack_.back();
    // Within skipped content elements are still pushed, so that a nested element of the same name
    // does not end the skipping with its own end tag. The copy carries skip along.
    if (parent.skip) {
        if (!isVoid(n) && !t.selfClosing && stack_.size() < MaxDepth) {
            Elem e = parent;
            e.name = n;
            e.itemsAtOpen = b_.ItemsPlaced();
            stack_.push_back(e);
        }
        return;
    }
    // elements that end an open one of their kind
    auto closeOpen = [&](std::initializer_list<const char*> names,
                         std::initializer_list<const char*> stops) {
        // Searches outwards for an element to end, but not past a stop. For a new li inside a
        // nested list, the inner ul stops the search, so the outer li stays open. The root at
        // index 0 is never considered.
        for (size_t i = stack_.size(); i-- > 1;) {
            for (const char* stop : stops)
                if (stack_[i].name == QLatin1String(stop)) return;
            for (const char* name : names)
                if (stack_[i].name == QLatin1String(name)) {
                    closeTo(i);
                    return;
                }
        }
    };
    if (n == u"p" || (isBlock(n) && n != u"li" && n != u"td" && n != u"th" && n != u"tr"))
        closeOpen({"p"}, {"div", "td", "th", "li", "blockquote", "table", "body"});
    if (n == u"li") closeOpen({"li"}, {"ul", "ol", "table"});
    if (n == u"td" || n == u"th") closeOpen({"td", "th"}, {"tr", "table"});
    if (n == u"tr") closeOpen({"tr"}, {"table"});
    if (n == u"dt" || n == u"dd") closeOpen({"dt", "dd"}, {"dl", "table"});

    const html::Token* tok = &t;
    // Fetched only now, as the implicit closings above may have popped entries. From here on
    // parent may refer to one that is gone and must not be used.
    const Elem& p = stack_.back();
    if (n == u"br") {
        if (!inTableWithoutCell()) {
            ensureParagraph();
            b_.AddLineBreak();
            lastSpace_ = true;
        }
        return;
    }
    if (n == u"hr") {
        if (inTableWithoutCell()) return;
        b_.AddBlock(std::make_unique<TRVBreakItemInfo>(&b_.Current()), paraStyle(p));
        return;
    }
    if (n == u"input") {
        // a button's label reads as text, as the page shows it
        const QString type = t.attributeValue(u"type").trimmed().toLower();
        if (type == u"button" || type == u"submit" || type == u"reset") {
            const QString label = t.attributeValue(u"value");
            if (!label.trimmed().isEmpty() && !p.skip && !inTableWithoutCell()) text(label);
        }
        return;
    }
    if (n == u"img") {
        if (!inTableWithoutCell()) picture(t);
        return;
    }
    if (isVoid(n) || t.selfClosing) {
        // An element without content still marks its place (XHTML writes <a id="x"/>).
        const QString id = tok->attributeValue(u"id");
        anchor(id);
        if (n == u"a" && tok->attributeValue(u"name") != id) anchor(tok->attributeValue(u"name"));
        return;
    }
    if (stack_.size() >= MaxDepth) {
        // The tag is dropped, but its content is still read with the properties of the deepest
        // element kept.
        ++overflow_;
        return;
    }
    Elem e = p;
    e.name = n;
    e.opensParagraph = false;
    e.cell = e.table = e.list = false;
    if (isSkipped(n)) {
        e.skip = true;
        stack_.push_back(e);
        return;
    }
    // formatting: the element's own, then the style sheet's, then its style attribute
    CssProps own;
    if (n == u"b" || n == u"strong") own.bold = true;
    if (n == u"i" || n == u"em" || n == u"cite" || n == u"var" || n == u"dfn") own.italic = true;
    if (n == u"u" || n == u"ins") own.underline = true;
    if (n == u"s" || n == u"strike" || n == u"del") own.strike = true;
    if (n == u"sub") own.script = rvsssSubscript;
    if (n == u"sup") own.script = rvsssSuperScript;
    if (n == u"th") own.bold = true;
    if (n == u"center") own.align = rvaCenter;
    if (n == u"code" || n == u"tt" || n == u"kbd" || n == u"samp" || n == u"pre") e.code = true;
    if (n == u"caption") e.caption = true;
    if (n == u"pre") {
        e.pre = true;
        preStart_ = true;
    }
    {
        const QString language = codeLanguageOfClass(t.attributeValue(u"class"));
        if (!language.isEmpty()) e.codeLanguage = language;
    }
    if (n.size() == 2 && n[0] == u'h' && n[1] >= u'1' && n[1] <= u'6')
        e.heading = n[1].digitValue();
    if (n == u"font") {
        if (auto c = cssColor(t.attributeValue(u"color"))) own.color = c;
        const QString face = t.attributeValue(u"face").section(u',', 0, 0).trimmed();
        if (!face.isEmpty()) own.font = face;
        bool ok = false;
        const int size = t.attributeValue(u"size").toInt(&ok);
        // The seven HTML font sizes in half points: size 3 is 24, or 12 points. Relative sizes
        // such as "+1" are parsed as plain numbers.
        static const int sizes[] = {16, 20, 24, 28, 36, 48, 72};
        if (ok && size >= 1 && size <= 7) own.size = sizes[size - 1];
    }
    const QString align = t.attributeValue(u"align").toLower();
    if (!align.isEmpty() && n != u"img" && n != u"table")
        own.align = align == u"center"    ? rvaCenter
                    : align == u"right"   ? rvaRight
                    : align == u"justify" ? rvaJustify
                                          : rvaLeft;
    // Sheet rules go over the element's own formatting, and the style attribute over both. With <b
    // style="font-weight: normal">, own.bold is first true and ends up false. Only then is the
    // result laid over the inherited properties.
    merge(own, css_.For(n, t.attributeValue(u"class"), t.attributeValue(u"id")));
    CssProps styled;
    applyDeclarations(t.attributeValue(u"style"), styled);
    merge(own, styled);
    // block properties do not pass to children as text properties, but alignment does
    merge(e.css, own);
    // the page's background colours the document, not each text run on it
    if (n == u"body" || n == u"html") {
        std::optional<TColor> back = own.back;
        if (!back) back = cssColor(t.attributeValue(u"bgcolor"));
        // Only at the outermost level, so a body tag met while a cell is being filled does not
        // recolour the whole document.
        if (TRVDocument* root = b_.Current().GetRootDocument(); back && root && b_.Depth() == 0)
            root->RootProperties.Color = *back;
        e.css.back = std::nullopt;
    }
    // what the sheet or the element hides (display: none, visibility: hidden) is not shown, so
    // not read: no list items, anchors or breaks of it either
    if (own.hidden && *own.hidden) {
        e.skip = true;
        // Pushed although it is skipped, so that its end tag finds it and ends the skipping.
        stack_.push_back(e);
        return;
    }
    if (isBlock(n)) {
        // These three do not pass from block to block, so they are set to this element's own
        // values, empty ones included. Inline elements keep the inherited ones, because a
        // paragraph begun by text in <p><b> takes its style from the b.
        e.css.marginTop = own.marginTop;
        e.css.marginBottom = own.marginBottom;
        e.css.textIndent = own.textIndent;
        // Left margins add up along the nesting through indent: a div with 20px inside one with
        // 30px starts at 50 pixels. Negative margins count as zero.
        if (own.marginLeft) e.indent = p.indent + std::clamp(*own.marginLeft, 0, 2000);
    }
    if (n == u"blockquote" || n == u"dd") e.indent = p.indent + 40;
    if (isBlock(n) && !inTableWithoutCell()) {
        // Blanks at the end of preformatted text belong to it and are not marked for trimming.
        if (!p.pre && b_.ParagraphOpen()) trimPending_ = true;
        b_.EndParagraph();
    }
    if (isBlock(n) && !e.pre) lastSpace_ = true;

    // anchors and links
    const QString id = t.attributeValue(u"id");
    anchor(id);
    if (n == u"a") {
        if (t.attributeValue(u"name") != id) anchor(t.attributeValue(u"name"));
        if (t.attribute(u"href")) {
            e.link = t.attributeValue(u"href").trimmed();
            e.extras =
                TRVReadBuilder::LinkExtras(t.attributeValue(u"target"), t.attributeValue(u"title"));
        }
    }

    // lists
    if (n == u"ul" || n == u"ol") {
        e.list = true;
        ListCtx l;
        l.ordered = n == u"ol";
        bool ok = false;
        const int startAt = t.attributeValue(u"start").toInt(&ok);
        l.start = ok ? startAt : 1;
        if (!lists_.empty()) {
            // A list style has nine levels, 0 to 8, and lists nested deeper share the last one.
            l.level = std::min(8, lists_.back().level + 1);
            // Has to run before listNo is read, as it may move the whole tree to another list
            // style.
            nestList(l.level, l.ordered);
            l.listNo = tree_.listNo;
        } else {
            TRVListInfo info;
            const int step = 24;
            // All nine levels are made at once, in the outermost list's kind. The text of level i
            // starts at (i + 1) * 24 pixels from the list's surroundings and its marker 24 pixels
            // before that: level 1 has its text at 48 and its marker at 24.
            for (int i = 0; i < 9; ++i) {
                TRVListLevel lv;
                TRVReadBuilder::SetListLevelKind(lv, l.ordered, i);
                lv.LeftIndent = px(e.indent + (i + 1) * step);
                lv.MarkerIndent = lv.LeftIndent - px(step);
                lv.FirstIndent = 0;
                info.Levels.push_back(lv);
            }
            l.listNo = b_.ListStyleNo(info, true);
            tree_ = ListTree{info, {}, {}, l.listNo, tables_.size()};
            tree_.decided[0] = true;
        }
        lists_.push_back(l);
        e.listDepth = p.listDepth + 1;
    }
    if (n == u"li") e.opensParagraph = true;

    // tables
    if (n == u"table") {
        e.table = true;
        TableCtx tc;
        tc.depth = int(stack_.size());
        // A table directly between the cells of another has no cell to live in, so it gets no
        // builder, as does one where the builder allows no further nesting.
        if (b_.CanNest() && !inTableWithoutCell()) {
            b_.EndParagraph();
            tc.builder = std::make_unique<TRVTableBuilder>(b_.Current());
            bool ok = false;
            const int width = t.attributeValue(u"width").remove(u'%').toInt(&ok);
            if (ok && width > 0)
                tc.builder->Table().BestWidth = t.attributeValue(u"width").endsWith(u'%')
                                                    ? -std::min(width, 100)
                                                    : px(std::min(width, 100000));
            bool bordered = false;
            const int border = t.attributeValue(u"border").toInt(&bordered);
            if (bordered && border > 0) {
                tc.builder->Table().BorderWidth = px(std::min(border, 20));
                tc.builder->Table().CellBorderWidth = px(1);
            }
        }
        tables_.push_back(std::move(tc));
    }
    if (n == u"tr" && !tables_.empty() && tables_.back().builder && !tables_.back().cell)
        tables_.back().builder->AddRow();
    if ((n == u"td" || n == u"th") && !tables_.empty() && tables_.back().builder &&
        !tables_.back().cell) {
        TableCtx& tc = tables_.back();
        bool ok = false;
        int colSpan = t.attributeValue(u"colspan").toInt(&ok);
        if (!ok) colSpan = 1;
        int rowSpan = t.attributeValue(u"rowspan").toInt(&ok);
        if (!ok) rowSpan = 1;
        // A cell may come without a tr before it; the row it needs is then made here.
        if (tc.builder->RowCount() == 0) tc.builder->AddRow();
        TRVTableCellData& cell = tc.builder->AddCell(colSpan, rowSpan);
        if (auto c = cssColor(t.attributeValue(u"bgcolor"))) cell.Color = *c;
        // The style attribute takes precedence over bgcolor. The background belongs to the cell as
        // a whole, so it is removed from the text properties below.
        if (styled.back) cell.Color = *styled.back;
        const QString width = t.attributeValue(u"width");
        const int w = QString(width).remove(u'%').toInt(&ok);
        if (ok && w > 0) cell.BestWidth = width.endsWith(u'%') ? -std::min(w, 100) : px(w);
        const QString valign = t.attributeValue(u"valign").toLower();
        cell.VAlign = valign == u"middle"   ? rvcMiddle
                      : valign == u"bottom" ? rvcBottom
                      : valign == u"top"    ? rvcTop
                                            : rvcVDefault;
        tc.cell = &cell;
        e.cell = true;
        // The cell is a document of its own with its own left edge, so the indentation outside the
        // table does not apply in it.
        e.indent = 0;
        e.css.back = std::nullopt;
        // From here on the builder places content in the cell, until close leaves the document
        // again.
        b_.EnterDocument(cell);
    }
    e.itemsAtOpen = b_.ItemsPlaced();
    stack_.push_back(e);
}

void HTMLReader::nestList(int level, bool ordered) {
    if (size_t(level) >= tree_.decided.size() || tree_.decided[size_t(level)] ||
        size_t(level) >= tree_.info.Levels.size())
        return;
    tree_.decided[size_t(level)] = true;
    TRVListLevel& lv = tree_.info.Levels[size_t(level)];
    // Leaves when the level already has the wanted kind. For an ol inside a ul, level 1 was
    // prepared with bullets, so it is changed to numbers here.
    if ((lv.ListType == rvlstBullet) != ordered) return;
    TRVReadBuilder::SetListLevelKind(lv, ordered, level);
    const int no = b_.ListStyleNo(tree_.info, true);
    if (no == tree_.listNo) return;
    // Markers already placed and the lists still open have to follow to the new style number.
    // Otherwise items read before the nested list would belong to another list than those after
    // it.
    for (TRVMarkerItemInfo* m : tree_.markers) m->ListNo = no;
    for (ListCtx& l : lists_) l.listNo = no;
    tree_.listNo = no;
}

// Ends the elements from the top of the stack down to and including the one at index.
void HTMLReader::closeTo(size_t index) {
    // Each element is closed while still on top of the stack, because close may open a paragraph,
    // and that takes its style from stack_.back().
    while (stack_.size() > index && stack_.size() > 1) {
        close(stack_.back());
        stack_.pop_back();
    }
}

// Undoes what start set up, from the inside out: the pending marker, the paragraph, the cell's
// document, the list and the table. A skipped element set up nothing and needs no closing.
void HTMLReader::close(Elem& e) {
    if (e.skip) return;
    const QString& n = e.name;
    if (e.opensParagraph) {
        // an empty list item still shows its marker
        ensureParagraph();
    }
    if (isBlock(n) && !inTableWithoutCell()) {
        if (!e.pre && b_.ParagraphOpen()) trimPending_ = true;
        b_.EndParagraph();
        // Anchors ending a division (index terms at a section's end) belong to what it held,
        // not to the heading of the next one.
        if (n == u"div" && b_.AnchorWaiting() && b_.ItemsPlaced() > e.itemsAtOpen) {
            trimEndedBlock();
            b_.KeepAnchorBehind();
        }
    }
    if (isBlock(n)) lastSpace_ = true;
    if (e.cell && !tables_.empty() && tables_.back().cell) {
        b_.EndParagraph();
        b_.LeaveDocument();
        tables_.back().cell = nullptr;
    }
    if (e.list && !lists_.empty()) {
        lists_.pop_back();
        if (lists_.empty()) tree_ = ListTree{};
    }
    if (e.table && !tables_.empty()) {
        // The entry is taken off before the finished table is placed, so the builder is again at
        // the spot where the table began. Finish may return nothing, and then no block is added.
        TableCtx tc = std::move(tables_.back());
        tables_.pop_back();
        if (tc.cell) {
            b_.EndParagraph();
            b_.LeaveDocument();
        }
        if (tc.builder)
            if (auto table = tc.builder->Finish()) b_.AddBlock(std::move(table), 0);
    }
}

void HTMLReader::end(const QString& name) {
    // While the stack is full, end tags are first set against the start tags that were dropped.
    // Without this they would close elements that are still open in the page.
    if (overflow_ > 0 && stack_.size() >= MaxDepth) {
        --overflow_;
        return;
    }
    if (name == u"br") {  // "</br>" reads as a break, as browsers do
        ensureParagraph();
        b_.AddLineBreak();
        return;
    }
    // the nearest open element of that name; a table or cell in between stops the search for
    // elements other than tables and cells
    for (size_t i = stack_.size(); i-- > 1;) {
        // Reaching the element also closes everything opened inside it, so wrongly nested tags are
        // tolerated. An end tag that finds no partner has no effect.
        if (stack_[i].name == name) {
            closeTo(i);
            return;
        }
        const bool structural = stack_[i].table || stack_[i].cell;
        if (structural && name != u"table" && name != u"td" && name != u"th" && name != u"tr")
            return;
        // End tags of cells and rows do not reach past their own table: a stray </td> in an inner
        // table leaves the outer cell open.
        if (stack_[i].table && name != u"table") return;
    }
}

void HTMLReader::linkedStyleSheet(const html::Token& t) {
    if (!t.attributeValue(u"rel").split(u' ').contains(QStringLiteral("stylesheet"),
                                                       Qt::CaseInsensitive) ||
        !mediaApplies(t.attributeValue(u"media")))
        return;
    readSheet(base_, t.attributeValue(u"href"));
}

void HTMLReader::readSheet(const QString& aFolder, const QString& aHref) {
    // A local sheet inside the document's root (the package being imported, else the file's
    // folder) is read as a <style> element; a remote one never is.
    const QString href = aHref.trimmed();
    // An address with a scheme is not read, and without a base folder no sheet is read at all.
    if (href.isEmpty() || aFolder.isEmpty() || base_.isEmpty() || !QUrl(href).scheme().isEmpty())
        return;
    QString path = QUrl::fromPercentEncoding(href.left(href.indexOf(u'?')).toUtf8());
    path = QDir(aFolder).filePath(path);
    // The canonical path has links and ".." resolved and is empty for a file that does not exist,
    // so the comparison below concerns the real location. The slash added to the root keeps a
    // sibling such as "/doc2" from passing for "/doc".
    const QString real = QFileInfo(path).canonicalFilePath();
    QString root = TRVReadBuilder::PictureFileRoot();
    if (root.isEmpty()) root = QFileInfo(base_).canonicalFilePath();
    if (real.isEmpty() || root.isEmpty() || !real.startsWith(root + u'/')) return;
    QFile f(real);
    constexpr qint64 kMaxSheetBytes = qint64(1) << 20;
    if (f.size() > kMaxSheetBytes || !f.open(QIODevice::ReadOnly)) return;
    // Counts over the whole reader, imports included, so two sheets importing each other come to
    // an end as well.
    if (++sheets_ > 16) return;  // a page linking or importing sheets without end
    const QString folder = QFileInfo(real).absolutePath();
    // The folder is captured by value, as the sheet's own imports are resolved from where that
    // sheet lies and not from the page's folder.
    css_.Add(RVDecodeHTMLBytes(f.read(kMaxSheetBytes)),
             [this, folder](const QString& imported) { readSheet(folder, imported); });
}

void HTMLReader::Run(const QString& html) {
    html::Tokenizer tokenizer(html);
    html::Token t;
    while (tokenizer.next(t)) {
        switch (t.kind) {
            case html::TokenKind::Text:
                text(t.text);
                break;
            case html::TokenKind::StartTag:
                // Handled before start, because links mostly stand in the head, whose content
                // start skips.
                if (t.name == u"link") linkedStyleSheet(t);
                start(t);
                break;
            case html::TokenKind::EndTag:
                end(t.name);
                break;
            case html::TokenKind::Style:
                // Style elements bypass the stack for the same reason; their imports are looked up
                // from the page's base folder.
                css_.Add(t.text, [this](const QString& href) { readSheet(base_, href); });
                break;
            default:
                break;  // comments, scripts, declarations
        }
    }
    // Closes what the page left open, down to the root, so that unfinished cells, lists and tables
    // are still completed.
    closeTo(1);
}

}  // namespace

// Each call uses a new reader, so style rules, lists and open elements do not carry over from one
// fragment to the next. The builder is not finished here; that is left to the caller, who may add
// more.
void RVReadHTMLFragment(TRVReadBuilder& builder, const QString& html, const QString& base,
                        int anIndent) {
    HTMLReader reader(builder, base, anIndent);
    reader.Run(html);
}

bool RVLoadHTMLFromBytes(TCustomRVData& target, const QByteArray& html, QString& error,
                         const QString& base) {
    if (!TRVReadBuilder::CheckInput(target, html.size(), RVReadMaxTextFileSize,
                                    QStringLiteral("HTML"), error))
        return false;
    // Made only after the input check has passed. From here on the load succeeds: faulty markup is
    // read as well as it can be and is not reported as an error.
    TRVReadBuilder builder(target, rvlfHTML);
    RVReadHTMLFragment(builder, RVDecodeHTMLBytes(html), base);
    builder.Finish();
    return true;
}

bool RVLoadHTMLFromFile(TCustomRVData& target, const QString& fileName, QString& error) {
    QByteArray bytes;
    // The folder of the file becomes the base for relative pictures and style sheets. Loading is
    // not attempted when the file could not be read.
    return TRVReadBuilder::ReadInputFile(fileName, RVReadMaxTextFileSize, QStringLiteral("HTML"),
                                         bytes, error) &&
           RVLoadHTMLFromBytes(target, bytes, error, QFileInfo(fileName).absolutePath());
}

}  // namespace fxn
