// Highlighter objects with their INI text, line splitting, and the HTML and RTF exporters.
#include "platform/syntax/Syntax.h"
#include "platform/files/SaveFile.h"

#include <QFile>
#include <QHash>
#include <set>

namespace fxn::syntax {

namespace {

constexpr qint64 kMaxIniBytes = 1 << 20;

// "#RRGGBB" of a colour value (red in the lowest byte); system colours are not used here.
QString cssColor(std::int32_t c) {
    // The mask drops the top byte. Red comes first in CSS but lies lowest in the value: 0x0000FF,
    // pure red, gives "#ff0000", and 0x800000 gives "#000080".
    const quint32 v = quint32(c) & 0xFFFFFF;
    return QStringLiteral("#%1%2%3")
        .arg(v & 0xFF, 2, 16, QLatin1Char('0'))
        .arg(v >> 8 & 0xFF, 2, 16, QLatin1Char('0'))
        .arg(v >> 16 & 0xFF, 2, 16, QLatin1Char('0'));
}

// Negative values and kNoColor count as no colour, and the exporters then write none. Without this
// test kNoColor (0x1FFFFFFF) would be masked to white.
bool hasColor(std::int32_t c) {
    return c != kNoColor && c >= 0;
}

}  // namespace

// Keeps a pointer to the language, which must outlive the highlighter. Attribute order follows the
// language's list, because tokens refer to attributes by index.
Highlighter::Highlighter(const Language& language) : language_(&language) {
    for (const QString& name : language.Attributes) attributes_.push_back({name, name});
}

int Highlighter::IndexOf(const QString& name) const {
    for (std::size_t i = 0; i < attributes_.size(); ++i)
        if (attributes_[i].Name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

// current is the attribute whose section is being read, -1 outside a known one. An unknown or
// unclosed section header sets -1, so its keys are skipped instead of landing in the section
// before.
void Highlighter::LoadFromIni(const QByteArray& text) {
    int current = -1;
    for (QByteArray raw : text.left(kMaxIniBytes).split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#')) continue;
        if (line.startsWith(u'[')) {
            const qsizetype end = line.indexOf(u']');
            current = end < 0 ? -1 : IndexOf(line.mid(1, end - 1).trimmed());
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (current < 0 || eq < 0) continue;
        const QString key = line.left(eq).trimmed();
        bool ok = false;
        const qlonglong value = line.mid(eq + 1).trimmed().toLongLong(&ok);
        if (!ok || value < INT32_MIN || value > INT32_MAX) continue;  // not an integer: keep
        // Keys other than the three are ignored. Style keeps its four known bits, so 19 becomes 3,
        // bold and italic.
        Attribute& a = attributes_[std::size_t(current)];
        if (key.compare(u"Background", Qt::CaseInsensitive) == 0)
            a.Background = std::int32_t(value);
        else if (key.compare(u"Foreground", Qt::CaseInsensitive) == 0)
            a.Foreground = std::int32_t(value);
        else if (key.compare(u"Style", Qt::CaseInsensitive) == 0)
            a.Style = int(value) & 15;
    }
}

bool Highlighter::LoadFromFile(const QString& fileName) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxIniBytes) return false;
    LoadFromIni(f.readAll());
    return true;
}

QByteArray Highlighter::SaveToIni() const {
    QByteArray out;
    for (const Attribute& a : attributes_) {
        out += "[" + a.Name.toUtf8() + "]\r\n";
        out += "Background=" + QByteArray::number(a.Background) + "\r\n";
        out += "Foreground=" + QByteArray::number(a.Foreground) + "\r\n";
        out += "Style=" + QByteArray::number(a.Style) + "\r\n\r\n";
    }
    return out;
}

bool Highlighter::SaveToFile(const QString& fileName) const {
    return files::SaveFileWhole(fileName, SaveToIni());
}

// A new tokenizer per call starts with nothing open, so calls do not disturb one another. The
// result has one token list per line, empty for an empty line, and the exporters index it like the
// lines.
std::vector<std::vector<Token>> Highlighter::Tokenize(const QStringList& lines) const {
    std::vector<std::vector<Token>> out;
    out.reserve(std::size_t(lines.size()));
    const auto tokenizer = language_->Create(*language_);
    for (const QString& line : lines) out.push_back(tokenizer->Line(line));
    return out;
}

// A line end closes the line before it, so a trailing one adds no empty line: "a\r\nb\n" gives "a"
// and "b". An empty text and a lone "\n" both give one empty line.
QStringList SplitLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' || text[i] == u'\n') {
            lines << text.mid(start, i - start);
            // CR LF counts as one line end; without the skip it would add an empty line.
            if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            start = i + 1;
        }
    }
    if (start < text.size() || lines.isEmpty()) lines << text.mid(start);
    return lines;
}

QString HtmlEscape(const QString& s) {
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        switch (c.unicode()) {
            case '<':
                out += u"&lt;";
                break;
            case '>':
                out += u"&gt;";
                break;
            case '&':
                out += u"&amp;";
                break;
            case '"':
                out += u"&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Control characters become blanks, since a raw line break would end the CSS string. The blank
// after \3c ends the escape, so a following hex digit is not taken into it.
QString CssString(const QString& s) {
    QString out = QStringLiteral("'");
    for (QChar c : s) {
        if (c == u'\'' || c == u'\\')
            out += u'\\', out += c;
        else if (c == u'<')
            out += u"\\3c ";  // never closes the style element
        else if (c.unicode() < 0x20)
            out += u' ';
        else
            out += c;
    }
    return out + u'\'';
}

QByteArray RtfEscape(const QString& s) {
    QByteArray out;
    out.reserve(s.size());
    for (QChar c : s) {
        const ushort u = c.unicode();
        if (u == '\\' || u == '{' || u == '}')
            out += '\\', out += char(u);
        else if (u == '\t')
            out += "\\tab ";
        else if (u < 0x20)
            continue;
        else if (u < 0x80)
            out += char(u);
        else
            out += "\\u" + QByteArray::number(qint16(u)) + "?";  // surrogates as two units
    }
    return out;
}

QByteArray ExportHtml(const Highlighter& h, const QStringList& lines, const ExportOptions& o) {
    const auto tokens = h.Tokenize(lines);
    // Collects the attributes in use first, so the style sheet has rules for these alone, in index
    // order.
    std::set<int> used;
    for (const auto& line : tokens)
        for (const Token& t : line) used.insert(t.Attribute);
    QString css =
        QStringLiteral("body{background:#ffffff}pre{font-family:%1;font-size:%2pt;margin:0}")
            .arg(CssString(o.FontName))
            .arg(o.FontSize);
    const auto& attrs = h.Attributes();
    for (int a : used) {
        const Attribute& at = attrs[std::size_t(a)];
        QString rule;
        if (hasColor(at.Foreground))
            rule += QStringLiteral("color:") + cssColor(at.Foreground) + u';';
        if (o.UseBackground && hasColor(at.Background))
            rule += QStringLiteral("background-color:") + cssColor(at.Background) + u';';
        if (at.Style & kBold) rule += u"font-weight:bold;";
        if (at.Style & kItalic) rule += u"font-style:italic;";
        // Both decorations go into one declaration, because a second text-decoration would replace
        // the first.
        if (at.Style & (kUnderline | kStrikeOut))
            rule += QStringLiteral("text-decoration:%1%2;")
                        .arg(at.Style & kUnderline ? u"underline " : u"",
                             at.Style & kStrikeOut ? u"line-through" : u"");
        if (!rule.isEmpty()) css += QStringLiteral(".a%1{%2}").arg(a).arg(rule);
    }
    QString body;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i) body += u'\n';
        // The body is made of token texts alone, so a stretch of a line without a token would be
        // missing from the document.
        for (const Token& t : tokens[std::size_t(i)])
            body += QStringLiteral("<span class=\"a%1\">%2</span>")
                        .arg(t.Attribute)
                        .arg(HtmlEscape(lines[i].mid(t.Start, t.Length)));
    }
    // Title and style sheet are filled in by one arg call, which does not look for markers in the
    // inserted text. The body is appended instead, so a "%1" in the code stays as it is.
    const QString doc = QStringLiteral(
                            "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
                            "<title>%1</title>\n<style>%2</style>\n</head>\n<body>\n<pre><code>")
                            .arg(HtmlEscape(o.Title), css) +
                        body + QStringLiteral("</code></pre>\n</body>\n</html>\n");
    return doc.toUtf8();
}

QByteArray ExportRtf(const Highlighter& h, const QStringList& lines, const ExportOptions& o) {
    const auto tokens = h.Tokenize(lines);
    // The colour table: entry 0 is the default colour, then each colour used once.
    QList<quint32> colors;
    // Gives the 1-based table place of a colour, adding it when new. The first colour gets 1,
    // since 0 is the default entry.
    const auto colorIndex = [&](std::int32_t c) {
        const quint32 v = quint32(c) & 0xFFFFFF;
        qsizetype i = colors.indexOf(v);
        if (i < 0) colors << v, i = colors.size() - 1;
        return int(i) + 1;
    };
    // The body is built first, because walking the tokens fills the colour table that must stand
    // before it.
    QByteArray body;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        for (const Token& t : tokens[std::size_t(i)]) {
            const Attribute& a = h.Attributes()[std::size_t(t.Attribute)];
            // A token is a group of its own, so its formatting ends at the closing brace.
            QByteArray fmt = "{";
            if (hasColor(a.Foreground))
                fmt += "\\cf" + QByteArray::number(colorIndex(a.Foreground));
            if (o.UseBackground && hasColor(a.Background))
                fmt += "\\highlight" + QByteArray::number(colorIndex(a.Background));
            if (a.Style & kBold) fmt += "\\b";
            if (a.Style & kItalic) fmt += "\\i";
            if (a.Style & kUnderline) fmt += "\\ul";
            if (a.Style & kStrikeOut) fmt += "\\strike";
            // A space ends the last control word; without one it would be text.
            if (fmt.size() > 1) fmt += ' ';
            body += fmt + RtfEscape(lines[i].mid(t.Start, t.Length)) + "}";
        }
        body += "\\par\n";
    }
    QByteArray table = "{\\colortbl;";
    for (quint32 v : colors)
        table += "\\red" + QByteArray::number(v & 0xFF) + "\\green" +
                 QByteArray::number(v >> 8 & 0xFF) + "\\blue" + QByteArray::number(v >> 16 & 0xFF) +
                 ";";
    table += "}\n";
    // \fs counts half points, so size 10 is written as \fs20.
    return "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0\n{\\fonttbl{\\f0\\fmodern " +
           RtfEscape(o.FontName) + ";}}\n" + table + "\\pard\\plain\\f0\\fs" +
           QByteArray::number(o.FontSize * 2) + "\n" + body + "}\n";
}

}  // namespace fxn::syntax
