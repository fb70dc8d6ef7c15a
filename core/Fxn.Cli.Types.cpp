// Shared records of the program and the copied-topics stream.
#include "core/Fxn.Cli.Types.h"

#include <QBuffer>
#include <QIODevice>
#include <QStringList>

namespace fxn {

// ---- shortcuts --------------------------------------------------------------------------------

namespace {

constexpr std::uint16_t kShift = 0x2000, kCtrl = 0x4000, kAlt = 0x8000;

struct KeyName {
    std::uint8_t code;
    const char* name;
};
const KeyName kKeyNames[] = {
    {0x08, "BkSp"}, {0x09, "Tab"},   {0x0D, "Enter"}, {0x1B, "Esc"},  {0x20, "Space"},
    {0x21, "PgUp"}, {0x22, "PgDn"},  {0x23, "End"},   {0x24, "Home"}, {0x25, "Left"},
    {0x26, "Up"},   {0x27, "Right"}, {0x28, "Down"},  {0x2D, "Ins"},  {0x2E, "Del"},
};

QString keyName(std::uint8_t code) {
    if ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z')) return QString(QChar(code));
    if (code >= 0x70 && code <= 0x87) return QStringLiteral("F%1").arg(code - 0x70 + 1);
    for (const KeyName& k : kKeyNames)
        if (k.code == code) return QString::fromLatin1(k.name);
    return QString();
}

int keyCode(const QString& name) {
    if (name.size() == 1) {
        const QChar c = name[0].toUpper();
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
            (c >= QLatin1Char('A') && c <= QLatin1Char('Z')))
            return c.unicode();
    }
    if (name.size() >= 2 && name[0].toUpper() == QLatin1Char('F')) {
        bool ok = false;
        const int n = name.mid(1).toInt(&ok);
        if (ok && n >= 1 && n <= 24) return 0x70 + n - 1;
    }
    for (const KeyName& k : kKeyNames)
        if (name.compare(QLatin1String(k.name), Qt::CaseInsensitive) == 0) return k.code;
    return -1;
}

}  // namespace

std::uint16_t TextToShortCut(const QString& aText) {
    if (aText.isEmpty()) return 0;
    QStringList parts = aText.split(QLatin1Char('+'));
    // "Ctrl++" names the plus key, which has no name here: not a shortcut.
    std::uint16_t mods = 0;
    const QString key = parts.takeLast();
    for (const QString& p : parts) {
        if (p.compare(QLatin1String("Shift"), Qt::CaseInsensitive) == 0)
            mods |= kShift;
        else if (p.compare(QLatin1String("Ctrl"), Qt::CaseInsensitive) == 0)
            mods |= kCtrl;
        else if (p.compare(QLatin1String("Alt"), Qt::CaseInsensitive) == 0)
            mods |= kAlt;
        else
            return 0;
    }
    const int code = keyCode(key);
    return code < 0 ? 0 : static_cast<std::uint16_t>(mods | code);
}

QString ShortCutToText(std::uint16_t aShortCut) {
    const QString key = keyName(static_cast<std::uint8_t>(aShortCut & 0xFF));
    if (key.isEmpty()) return QString();
    QString text;
    if (aShortCut & kShift) text += QStringLiteral("Shift+");
    if (aShortCut & kCtrl) text += QStringLiteral("Ctrl+");
    if (aShortCut & kAlt) text += QStringLiteral("Alt+");
    return text + key;
}

void TFxnShortCut::SetText(const QString& aText) {
    if (aText == FShortCutText) return;
    FShortCutText = aText;
    FShortCutValue = TextToShortCut(aText);
}

void TFxnShortCut::SetValue(std::uint16_t aValue) {
    if (aValue == FShortCutValue) return;
    FShortCutValue = aValue;
    FShortCutText = ShortCutToText(aValue);
}

void TFxnShortCut::ShortCutToKey(std::uint16_t& Key, TShiftState& Shift) const {
    Key = FShortCutValue & 0xFF;
    Shift = 0;
    if (FShortCutValue & kShift) Shift |= ssShift;
    if (FShortCutValue & kCtrl) Shift |= ssCtrl;
    if (FShortCutValue & kAlt) Shift |= ssAlt;
}

bool TFxnShortCut::IsShortCutFor(std::uint16_t Key, TShiftState Shift) const {
    std::uint16_t k = 0;
    TShiftState s = 0;
    ShortCutToKey(k, s);
    return k == Key && s == Shift;
}

TFxnTemplateGroup TFxnTemplateInfo::GetTemplateGroup() const {
    if (kind == QLatin1String("code")) return TFxnTemplateGroup::tgCode;
    if (kind == QLatin1String("word") || kind == QLatin1String("pdf"))
        return TFxnTemplateGroup::tgReport;
    if (kind == QLatin1String("markdown")) return TFxnTemplateGroup::tgMarkdown;
    return TFxnTemplateGroup::tgHtml;
}

// ---- the copied-topics stream -----------------------------------------------------------------

namespace {

QString escapeField(const QString& s) {
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else
            out += c;
    }
    return out;
}

QString unescapeField(const QString& s) {
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == QLatin1Char('\\') && i + 1 < s.size()) {
            const QChar n = s[i + 1];
            if (n == QLatin1Char('\\') || n == QLatin1Char('r') || n == QLatin1Char('n')) {
                out += n == QLatin1Char('\\')  ? QChar(u'\\')
                       : n == QLatin1Char('r') ? QChar(u'\r')
                                               : QChar(u'\n');
                ++i;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

int toInt(const QString& line) {
    bool ok = false;
    const int v = line.toInt(&ok, 10);
    if (!ok) throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(line));
    return v;
}

bool toBool(const QString& line) {
    if (line.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
    if (line.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return false;
    bool ok = false;
    const double v = line.toDouble(&ok);
    if (!ok) throw EConvertError(QStringLiteral("'%1' is not a valid boolean value").arg(line));
    return v != 0;
}

// Reads lines ending in CR LF, LF or CR from UTF-8 text.
class LineReader {
public:
    explicit LineReader(const QByteArray& data) {
        text_ = QString::fromUtf8(data);
        if (text_.startsWith(QChar(0xFEFF))) text_.remove(0, 1);
    }
    bool AtEnd() const { return pos_ >= text_.size(); }
    QString ReadLine() {
        const qsizetype start = pos_;
        while (pos_ < text_.size() && text_[pos_] != QLatin1Char('\r') &&
               text_[pos_] != QLatin1Char('\n'))
            ++pos_;
        const QString line = text_.mid(start, pos_ - start);
        if (pos_ < text_.size()) {
            if (text_[pos_] == QLatin1Char('\r') && pos_ + 1 < text_.size() &&
                text_[pos_ + 1] == QLatin1Char('\n'))
                pos_ += 2;
            else
                ++pos_;
        }
        return line;
    }

private:
    QString text_;
    qsizetype pos_ = 0;
};

}  // namespace

void TFxn3ClipboardTopicsInfo::WriteToStream(QIODevice& aStream) const {
    QByteArray out;
    auto line = [&](const QString& s) { out += s.toUtf8() + "\r\n"; };
    line(bIsCut ? QStringLiteral("True") : QStringLiteral("False"));
    for (const TFxn3ClipboardTopicsInfoRec& r : aTopicList) {
        line(escapeField(r.idtopics));
        line(escapeField(r.idparent));
        line(QString::number(r.order));
        line(QString::number(r.kind));
        line(escapeField(r.caption));
        line(escapeField(r.urllink));
        line(escapeField(r.urlfile));
        line(QString::fromLatin1(r.content.toBase64()));
        line(escapeField(r.headertext));
        line(QString::number(r.headerkind));
        line(escapeField(r.footertext));
        line(QString::number(r.footerkind));
        line(escapeField(r.helpid));
        line(QString::number(r.helpcontext));
        line(QString::number(r.iconindex));
        line(QString::number(r.visibility));
        line(QString());
    }
    aStream.write(out);
}

void TFxn3ClipboardTopicsInfo::ReadFromStream(QIODevice& aStream) {
    aTopicList.clear();
    LineReader in(aStream.readAll());
    bIsCut = toBool(in.ReadLine());
    while (!in.AtEnd()) {
        TFxn3ClipboardTopicsInfoRec r;
        r.idtopics = unescapeField(in.ReadLine());
        r.idparent = unescapeField(in.ReadLine());
        r.order = toInt(in.ReadLine());
        r.kind = toInt(in.ReadLine());
        r.caption = unescapeField(in.ReadLine());
        r.urllink = unescapeField(in.ReadLine());
        r.urlfile = unescapeField(in.ReadLine());
        r.content = QByteArray::fromBase64(in.ReadLine().toLatin1());
        r.headertext = unescapeField(in.ReadLine());
        r.headerkind = toInt(in.ReadLine());
        r.footertext = unescapeField(in.ReadLine());
        r.footerkind = toInt(in.ReadLine());
        r.helpid = unescapeField(in.ReadLine());
        r.helpcontext = toInt(in.ReadLine());
        r.iconindex = toInt(in.ReadLine());
        r.visibility = toInt(in.ReadLine());
        aTopicList.push_back(r);
        in.ReadLine();  // the separator
    }
}

QByteArray TFxn3ClipboardTopicsInfo::ToBytes() const {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    WriteToStream(buffer);
    return bytes;
}

void TFxn3ClipboardTopicsInfo::FromBytes(const QByteArray& aBytes) {
    QByteArray copy = aBytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    ReadFromStream(buffer);
}

}  // namespace fxn
