// YAML front matter of Markdown files: recognising the block and reading its simple fields.
#include "richtext/RVFrontMatter.h"

#include <QRegularExpression>

namespace fxn {

namespace {

// A line without its line end and trailing blanks.
QByteArray lineAt(const QByteArray& bytes, qsizetype from, qsizetype to) {
    qsizetype end = to;
    while (end > from && (bytes[end - 1] == '\n' || bytes[end - 1] == '\r' ||
                          bytes[end - 1] == ' ' || bytes[end - 1] == '\t'))
        --end;
    return bytes.mid(from, end - from);
}

// A scalar as written: quotes taken off (with the escapes YAML gives them), blanks trimmed, a
// trailing comment dropped from a plain value.
QString scalar(QString v) {
    v = v.trimmed();
    if (v.size() >= 2 && v.startsWith(u'"') && v.endsWith(u'"'))
        return v.mid(1, v.size() - 2).replace(QStringLiteral("\\\""), QStringLiteral("\""));
    if (v.size() >= 2 && v.startsWith(u'\'') && v.endsWith(u'\''))
        return v.mid(1, v.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
    const qsizetype comment = v.indexOf(QStringLiteral(" #"));
    if (comment >= 0) v.truncate(comment);
    return v.trimmed();
}

// The items of a flow list "[a, b, 'c, d']".
QStringList flowItems(const QString& v) {
    QStringList out;
    QString cur;
    QChar quote;
    for (qsizetype i = 1; i + 1 < v.size(); ++i) {
        const QChar c = v[i];
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
            cur += c;
        } else if (c == u'"' || c == u'\'') {
            quote = c;
            cur += c;
        } else if (c == u',') {
            if (!scalar(cur).isEmpty()) out << scalar(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!scalar(cur).isEmpty()) out << scalar(cur);
    return out;
}

}  // namespace

QString TRVFrontMatter::Value(const QString& key) const {
    return Values(key).join(QStringLiteral(", "));
}

QStringList TRVFrontMatter::Values(const QString& key) const {
    for (const auto& [k, v] : Fields)
        if (k.compare(key, Qt::CaseInsensitive) == 0) return v;
    return {};
}

TRVFrontMatter RVReadFrontMatter(const QByteArray& markdown) {
    static const QRegularExpression keyLine(
        QStringLiteral("^([A-Za-z_][A-Za-z0-9_. -]*|\"[^\"]*\"|'[^']*')[ \\t]*:(?:[ \\t]+(.*))?$"));
    auto lineEnd = [&](qsizetype from) {
        const qsizetype lf = markdown.indexOf('\n', from);
        return lf < 0 ? markdown.size() : lf + 1;
    };
    qsizetype at = lineEnd(0);
    if (at >= markdown.size() || lineAt(markdown, 0, at) != "---") return {};
    TRVFrontMatter fm;
    bool folded = false;  // the key's value goes on in the indented lines after it ("|", ">")
    while (at < markdown.size()) {
        const qsizetype next = lineEnd(at);
        const QByteArray raw = lineAt(markdown, at, next);
        at = next;
        if (raw == "---" || raw == "...") {
            if (fm.Fields.isEmpty()) return {};
            fm.Length = at;
            return fm;
        }
        const QString line = QString::fromUtf8(raw);
        const QString bare = line.trimmed();
        if (bare.isEmpty() || bare.startsWith(u'#')) continue;
        const bool indented = line[0] == u' ' || line[0] == u'\t';
        if (!indented) {
            const QRegularExpressionMatch m = keyLine.match(line);
            if (m.hasMatch()) {
                const QString value = m.captured(2).trimmed();
                folded = value.startsWith(u'|') || value.startsWith(u'>');
                QStringList values;
                if (value.startsWith(u'[') && value.endsWith(u']'))
                    values = flowItems(value);
                else if (!value.isEmpty() && !folded)
                    values << scalar(value);
                fm.Fields.append({scalar(m.captured(1)), values});
                continue;
            }
        }
        // the rest belongs to the key before: a list item, or a line of its value
        if (fm.Fields.isEmpty()) return {};
        QStringList& values = fm.Fields.back().second;
        if (bare.startsWith(QStringLiteral("- ")) || bare == u'-') {
            if (!indented && folded) return {};
            const QString item = scalar(bare.mid(1));
            if (!item.isEmpty()) values << item;
        } else if (indented) {
            if (values.isEmpty() || !folded)
                values << scalar(bare);
            else
                values.back() += u' ' + bare;
        } else {
            return {};  // a line of text: no front matter
        }
    }
    return {};  // never closed: a rule and text, as CommonMark reads it
}

}  // namespace fxn
