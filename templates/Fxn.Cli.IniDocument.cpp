// An INI text file held in memory, kept in the encoding it was read in.
#include "templates/Fxn.Cli.IniDocument.h"
#include "platform/files/SaveFile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

namespace fxn {

namespace {

// Parses INI text into ordered sections of lines, answers and changes keys in memory, and writes
// the whole back. Load decodes the bytes and passes the text to SetText; Save takes GetText and
// encodes it as the file was read. A line that is no key is stored with an empty key, which
// lookups skip and GetText writes out unchanged. Every match of a section or key name goes through
// one comparison that ignores case.
bool sameName(const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

}  // namespace

// The mark is cut off here and only remembered in the encoding, so encode has to write it again.
QString FxnDecodeText(const QByteArray& bytes, TFxnIniEncoding& encoding) {
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        encoding = TFxnIniEncoding::ieUtf8Bom;
        return QString::fromUtf8(bytes.mid(3));
    }
    if (bytes.startsWith("\xFF\xFE")) {
        encoding = TFxnIniEncoding::ieUtf16LeBom;
        QStringDecoder d(QStringDecoder::Utf16LE);
        return d(bytes.mid(2));
    }
    if (bytes.startsWith("\xFE\xFF")) {
        encoding = TFxnIniEncoding::ieUtf16BeBom;
        QStringDecoder d(QStringDecoder::Utf16BE);
        return d(bytes.mid(2));
    }
    encoding = TFxnIniEncoding::ieUtf8;
    return QString::fromUtf8(bytes);
}

namespace {

// Counterpart of FxnDecodeText. The Qt encoders write no byte-order mark by default, so each
// marked encoding gets its mark put in front by hand.
QByteArray encode(const QString& text, TFxnIniEncoding encoding) {
    switch (encoding) {
        case TFxnIniEncoding::ieUtf8:
            return text.toUtf8();
        case TFxnIniEncoding::ieUtf8Bom:
            return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
        case TFxnIniEncoding::ieUtf16LeBom: {
            QStringEncoder e(QStringEncoder::Utf16LE);
            return QByteArray("\xFF\xFE") + QByteArray(e(text));
        }
        case TFxnIniEncoding::ieUtf16BeBom: {
            QStringEncoder e(QStringEncoder::Utf16BE);
            return QByteArray("\xFE\xFF") + QByteArray(e(text));
        }
    }
    // Reached only by a value outside the enumeration.
    return text.toUtf8();
}

}  // namespace

TFxnIniDocument TFxnIniDocument::Load(const QString& aFileName) {
    TFxnIniDocument doc;
    doc.fileName_ = aFileName;
    QFile f(aFileName);
    // isFile is false for a directory too, so such a path gives an empty document instead of an
    // exception.
    if (!QFileInfo(aFileName).isFile()) return doc;
    if (!f.open(QIODevice::ReadOnly))
        throw EFxnIniDocument(
            QStringLiteral("Cannot read \"%1\": %2").arg(aFileName, f.errorString()));
    doc.fileExisted_ = true;
    // The decoder sets the encoding of the document on the way; SetText leaves it alone.
    doc.SetText(FxnDecodeText(f.readAll(), doc.encoding_));
    return doc;
}

// Replaces sections, preamble and line break, but keeps the file name and encoding, so new text
// can be saved to the same file in the same form.
void TFxnIniDocument::SetText(const QString& aText) {
    sections_.clear();
    preamble_.clear();
    // One "\r\n" anywhere decides for the whole document: text with mixed breaks is written back
    // with "\r\n" throughout.
    lineBreak_ =
        aText.contains(QLatin1String("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QStringList lines = aText.split(QLatin1Char('\n'));
    // "a=1\n" splits into "a=1" and an empty rest. Without dropping the rest, each round of
    // reading and writing would add a blank line.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    Section* current = nullptr;
    for (QString raw : lines) {
        // A carriage return ends a line, never belongs to it.
        while (raw.endsWith(QLatin1Char('\r'))) raw.chop(1);
        const QString t = raw.trimmed();
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
            const QString name = t.mid(1, t.size() - 2).trimmed();
            // A header that appears again continues the section already there, so section names
            // stay unique and later lines join the earlier ones.
            current = findSection(name);
            if (!current) {
                sections_.append(Section{name, {}});
                // Appending may move the list's elements, so the pointer is taken anew after it.
                current = &sections_.last();
            }
            continue;
        }
        const qsizetype eq = t.indexOf(QLatin1Char('='));
        Line line;
        // Only the first "=" divides: "url = a=b" gives the key "url" and the value "a=b". A line
        // starting with "=" has no name and is kept as raw text.
        if (!t.startsWith(QLatin1Char(';')) && eq > 0) {
            line.key = t.left(eq).trimmed();
            line.value = t.mid(eq + 1).trimmed();
        } else {
            line.raw = raw;
        }
        // Before the first header, even "key=value" lines are kept only as text and can't be
        // looked up; blank lines there are dropped.
        if (current)
            current->lines.append(line);
        else if (!t.isEmpty())
            preamble_.append(raw);
    }
}

// Key lines are rebuilt, so "a = 1" comes back as "a=1". Every line gets a break, including a last
// one that had none.
QString TFxnIniDocument::GetText() const {
    QString out;
    for (const QString& p : preamble_) out += p + lineBreak_;
    for (const Section& s : sections_) {
        out += QLatin1Char('[') + s.name + QLatin1Char(']') + lineBreak_;
        for (const Line& l : s.lines)
            out += (l.key.isEmpty() ? l.raw : l.key + QLatin1Char('=') + l.value) + lineBreak_;
    }
    return out;
}

// Saving under another name does not change the remembered file name.
void TFxnIniDocument::Save(const QString& aFileName) const {
    const QString name = aFileName.isEmpty() ? fileName_ : aFileName;
    if (QString error; !files::SaveFileWhole(name, encode(GetText(), encoding_), &error))
        throw EFxnIniDocument(QStringLiteral("Cannot write \"%1\": %2").arg(name, error));
}

QStringList TFxnIniDocument::ReadSections() const {
    QStringList names;
    for (const Section& s : sections_) names.append(s.name);
    return names;
}

// A key written twice in the file is listed twice, since reading does not merge keys.
QStringList TFxnIniDocument::ReadSection(const QString& aSection) const {
    QStringList keys;
    if (const Section* s = findSection(aSection))
        for (const Line& l : s->lines)
            if (!l.key.isEmpty()) keys.append(l.key);
    return keys;
}

bool TFxnIniDocument::SectionExists(const QString& aSection) const {
    return findSection(aSection) != nullptr;
}

bool TFxnIniDocument::ValueExists(const QString& aSection, const QString& aKey) const {
    const Section* s = findSection(aSection);
    return s && findKey(*s, aKey);
}

// The default stands in for a missing key only; a key with nothing after "=" gives an empty
// string.
QString TFxnIniDocument::ReadString(const QString& aSection, const QString& aKey,
                                    const QString& aDefault) const {
    const Section* s = findSection(aSection);
    const Line* l = s ? findKey(*s, aKey) : nullptr;
    return l ? l->value : aDefault;
}

void TFxnIniDocument::WriteString(const QString& aSection, const QString& aKey,
                                  const QString& aValue) {
    Section* s = findSection(aSection);
    if (!s) {
        sections_.append(Section{aSection, {}});
        s = &sections_.last();
    }
    // Changes the first match, the same one ReadString finds; later duplicates keep their old
    // value.
    for (Line& l : s->lines)
        if (!l.key.isEmpty() && sameName(l.key, aKey)) {
            l.value = aValue;
            return;
        }
    // New keys go after the last key, before trailing blank or comment lines of the section.
    qsizetype at = s->lines.size();
    while (at > 0 && s->lines[at - 1].key.isEmpty()) --at;
    // With the lines k1, k2, a blank and a comment, the position goes from 4 down to 2 and the key
    // lands right after k2.
    s->lines.insert(at, Line{aKey, aValue, QString()});
}

void TFxnIniDocument::EraseSection(const QString& aSection) {
    sections_.removeIf([&](const Section& s) { return sameName(s.name, aSection); });
}

// Removes all duplicates of the key; if only the first went, the next one would become its value.
void TFxnIniDocument::DeleteKey(const QString& aSection, const QString& aKey) {
    if (Section* s = findSection(aSection))
        s->lines.removeIf([&](const Line& l) { return !l.key.isEmpty() && sameName(l.key, aKey); });
}

// The pointer leads into the list and holds only until sections are added or removed.
const TFxnIniDocument::Section* TFxnIniDocument::findSection(const QString& aSection) const {
    for (const Section& s : sections_)
        if (sameName(s.name, aSection)) return &s;
    return nullptr;
}

TFxnIniDocument::Section* TFxnIniDocument::findSection(const QString& aSection) {
    for (Section& s : sections_)
        if (sameName(s.name, aSection)) return &s;
    return nullptr;
}

// The check for an empty key keeps a search for an empty name from hitting blank or comment lines.
const TFxnIniDocument::Line* TFxnIniDocument::findKey(const Section& s, const QString& aKey) {
    for (const Line& l : s.lines)
        if (!l.key.isEmpty() && sameName(l.key, aKey)) return &l;
    return nullptr;
}

}  // namespace fxn
