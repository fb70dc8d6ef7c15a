// Shared records of the program and the copied-topics stream.
#include "core/Fxn.Cli.Types.h"

#include <QBuffer>
#include <QIODevice>
#include <QStringList>

namespace fxn {

// ---- shortcuts --------------------------------------------------------------------------------

namespace {

// Converts keyboard shortcuts between a 16-bit code, a text and a Qt key combination, and writes
// and reads the list of copied topics as lines of text. The shortcut conversions share one key
// table, while letters, digits and function keys are computed, so a row added to the table reaches
// all of them. TFxnShortCut uses these functions to hold a code next to its text. The topic stream
// has no field names, only a fixed sequence of lines, so writer and reader must list the fields in
// the same order and escape and unescape the same ones.
constexpr std::uint16_t kShift = kShortCutShift, kCtrl = kShortCutCtrl, kAlt = kShortCutAlt;

// Every key code besides letters, digits and function keys: its text and its Qt key. The first
// row of a code gives its key and text; later rows of a code are Qt keys that give it too.
struct KeyRow {
    std::uint8_t code;
    // Null in a row that only maps a further Qt key to the code; lookups by name and from code to
    // Qt key skip such rows.
    const char* text;
    int qt;
    // Separates rows that share a Qt key: Qt::Key_Plus is 0x6B with the keypad modifier and 0xBB
    // without it.
    bool keypad = false;
};
const KeyRow kKeys[] = {
    {0x08, "BkSp", Qt::Key_Backspace},
    {0x09, "Tab", Qt::Key_Tab},
    {0x09, nullptr, Qt::Key_Backtab},
    {0x0D, "Enter", Qt::Key_Return},
    {0x0D, nullptr, Qt::Key_Enter},
    {0x10, "Shift", Qt::Key_Shift},
    {0x11, "Ctrl", Qt::Key_Control},
    {0x12, "Alt", Qt::Key_Alt},
    {0x13, "Pause", Qt::Key_Pause},
    {0x1B, "Esc", Qt::Key_Escape},
    {0x20, "Space", Qt::Key_Space},
    {0x21, "PgUp", Qt::Key_PageUp},
    {0x22, "PgDn", Qt::Key_PageDown},
    {0x23, "End", Qt::Key_End},
    {0x24, "Home", Qt::Key_Home},
    {0x25, "Left", Qt::Key_Left},
    {0x26, "Up", Qt::Key_Up},
    {0x27, "Right", Qt::Key_Right},
    {0x28, "Down", Qt::Key_Down},
    {0x2D, "Ins", Qt::Key_Insert},
    {0x2E, "Del", Qt::Key_Delete},
    {0x5D, "Menu", Qt::Key_Menu},
    {0x60, "Num 0", Qt::Key_0, true},
    {0x61, "Num 1", Qt::Key_1, true},
    {0x62, "Num 2", Qt::Key_2, true},
    {0x63, "Num 3", Qt::Key_3, true},
    {0x64, "Num 4", Qt::Key_4, true},
    {0x65, "Num 5", Qt::Key_5, true},
    {0x66, "Num 6", Qt::Key_6, true},
    {0x67, "Num 7", Qt::Key_7, true},
    {0x68, "Num 8", Qt::Key_8, true},
    {0x69, "Num 9", Qt::Key_9, true},
    {0x6A, "Num *", Qt::Key_Asterisk, true},
    {0x6B, "Num +", Qt::Key_Plus, true},
    {0x6D, "Num -", Qt::Key_Minus, true},
    {0x6E, "Num .", Qt::Key_Period, true},
    {0x6F, "Num /", Qt::Key_Slash, true},
    {0xBA, ";", Qt::Key_Semicolon},
    {0xBB, "=", Qt::Key_Equal},
    {0xBB, nullptr, Qt::Key_Plus},
    {0xBC, ",", Qt::Key_Comma},
    {0xBD, "-", Qt::Key_Minus},
    {0xBE, ".", Qt::Key_Period},
    {0xBF, "/", Qt::Key_Slash},
    {0xC0, "`", Qt::Key_QuoteLeft},
    {0xDB, "[", Qt::Key_BracketLeft},
    {0xDC, "\\", Qt::Key_Backslash},
    {0xDD, "]", Qt::Key_BracketRight},
    {0xDE, "'", Qt::Key_Apostrophe},
};

// Only capitals count, because the numbers of 'a' to 'z' (0x61 to 0x7A) lie in the range of the
// keypad and function keys. For the codes accepted here the character, the key code and the Qt key
// are the same number, so callers use it unconverted.
bool isLetterOrDigit(int code) {
    return (code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z');
}

QString keyName(std::uint8_t code) {
    if (isLetterOrDigit(code)) return QString(QChar(code));
    // For example 0x74 gives 0x74 - 0x70 + 1 = 5, hence "F5".
    if (code >= 0x70 && code <= 0x87) return QStringLiteral("F%1").arg(code - 0x70 + 1);
    for (const KeyRow& k : kKeys)
        if (k.code == code && k.text) return QString::fromLatin1(k.text);
    // An empty name marks a code without a key, such as 0; ShortCutToText tests for it.
    return QString();
}

// Inverse of keyName, ignoring case. An unknown or empty name gives -1, which TextToShortCut turns
// into 0.
int keyCode(const QString& name) {
    for (const KeyRow& k : kKeys)
        if (k.text && name.compare(QLatin1String(k.text), Qt::CaseInsensitive) == 0) return k.code;
    if (name.size() == 1 && isLetterOrDigit(name[0].toUpper().unicode()))
        return name[0].toUpper().unicode();
    if (name.size() >= 2 && name[0].toUpper() == QLatin1Char('F')) {
        bool ok = false;
        const int n = name.mid(1).toInt(&ok);
        // Writing the number back and comparing admits only the plain spelling: "F5" gives 0x74,
        // but "F05" is refused although it also parses as 5.
        if (ok && n >= 1 && n <= 24 && name.mid(1) == QString::number(n)) return 0x70 + n - 1;
    }
    return -1;
}

}  // namespace

// Strips the modifiers from the front and looks up what remains: "Ctrl+Shift+F5" gives 0x4000 |
// 0x2000 | 0x74 = 0x6074. If the key is unknown, the modifiers already found are dropped too.
std::uint16_t TextToShortCut(const QString& aText) {
    // The modifiers lead, each with its "+"; the rest names the key ("Num +" has one of its own).
    static const std::pair<QLatin1String, std::uint16_t> kModifiers[] = {
        {QLatin1String("Shift+"), kShift},
        {QLatin1String("Ctrl+"), kCtrl},
        {QLatin1String("Alt+"), kAlt}};
    QStringView rest(aText);
    std::uint16_t mods = 0;
    // Passes repeat until one strips nothing, since each tries the modifiers in a fixed order:
    // with "Alt+Shift+A" the first pass removes only "Alt+" and the second removes "Shift+".
    for (bool found = true; found;) {
        found = false;
        for (const auto& [prefix, flag] : kModifiers)
            if (rest.size() > prefix.size() && rest.startsWith(prefix, Qt::CaseInsensitive)) {
                mods |= flag;
                rest = rest.mid(prefix.size());
                found = true;
            }
    }
    const int code = keyCode(rest.toString());
    return code < 0 ? 0 : static_cast<std::uint16_t>(mods | code);
}

// Modifiers come out as Shift, Ctrl, Alt whatever order was typed, so 0x6074 gives
// "Shift+Ctrl+F5". Modifier bits without a key, such as 0x2000, give an empty text.
QString ShortCutToText(std::uint16_t aShortCut) {
    const QString key = keyName(static_cast<std::uint8_t>(aShortCut & 0xFF));
    if (key.isEmpty()) return QString();
    QString text;
    if (aShortCut & kShift) text += QStringLiteral("Shift+");
    if (aShortCut & kCtrl) text += QStringLiteral("Ctrl+");
    if (aShortCut & kAlt) text += QStringLiteral("Alt+");
    return text + key;
}

std::uint16_t KeyCombinationToShortCut(QKeyCombination aKey) {
    const int qt = aKey.key();
    const Qt::KeyboardModifiers mods = aKey.keyboardModifiers();
    const bool keypad = mods & Qt::KeypadModifier;
    std::uint16_t code = 0;
    // The keypad's own keys first; its others (arrows with Num Lock off) are the main ones.
    for (const KeyRow& k : kKeys)
        if (k.qt == qt && k.keypad && keypad) code = k.code;
    // Keypad keys without a keypad row also get here: the keypad's Enter ends up as 0x0D, like the
    // main one.
    if (!code) {
        if (qt >= Qt::Key_F1 && qt <= Qt::Key_F24)
            code = std::uint16_t(0x70 + (qt - Qt::Key_F1));
        else if (qt >= 0 && qt < 0x80 && isLetterOrDigit(qt))
            code = std::uint16_t(qt);
        else
            for (const KeyRow& k : kKeys)
                if (!code && k.qt == qt && !k.keypad) code = k.code;
    }
    // Leaving before the modifiers are added keeps the result at 0 for an unknown key, never
    // modifier bits alone.
    if (!code) return 0;
    if (mods & Qt::ShiftModifier) code |= kShift;
    if (mods & Qt::ControlModifier) code |= kCtrl;
    if (mods & Qt::AltModifier) code |= kAlt;
    return code;
}

QKeyCombination ShortCutToKeyCombination(std::uint16_t aShortCut) {
    const std::uint8_t key = aShortCut & 0xFF;
    int qt = 0;
    Qt::KeyboardModifiers mods;
    if (key >= 0x70 && key <= 0x87)
        qt = Qt::Key_F1 + (key - 0x70);
    else if (isLetterOrDigit(key))
        qt = key;
    else
        for (const KeyRow& k : kKeys)
            if (!qt && k.code == key && k.text) {
                // Only the first row with a text counts, so 0xBB gives Qt::Key_Equal and 0x09
                // gives Qt::Key_Tab, even though Qt::Key_Plus and Qt::Key_Backtab lead to these
                // codes in the other direction.
                qt = k.qt;
                // Without this, 0x6B would come back as a plain plus and convert to 0xBB the next
                // time.
                if (k.keypad) mods |= Qt::KeypadModifier;
            }
    if (!qt) return QKeyCombination(Qt::Key_unknown);
    if (aShortCut & kShift) mods |= Qt::ShiftModifier;
    if (aShortCut & kCtrl) mods |= Qt::ControlModifier;
    if (aShortCut & kAlt) mods |= Qt::AltModifier;
    return QKeyCombination(mods, Qt::Key(qt));
}

TShiftState ShiftStateOf(Qt::KeyboardModifiers aModifiers) {
    TShiftState s = 0;
    if (aModifiers & Qt::ShiftModifier) s |= ssShift;
    if (aModifiers & Qt::ControlModifier) s |= ssCtrl;
    if (aModifiers & Qt::AltModifier) s |= ssAlt;
    return s;
}

// The text is kept as given, even when it names no key and the value becomes 0.
void TFxnShortCut::SetText(const QString& aText) {
    if (aText == FShortCutText) return;
    FShortCutText = aText;
    FShortCutValue = TextToShortCut(aText);
}

// An unchanged value leaves the text alone, so a spelling such as "ctrl+f5" set through SetText
// survives; a different value replaces it with the standard spelling.
void TFxnShortCut::SetValue(std::uint16_t aValue) {
    if (aValue == FShortCutValue) return;
    FShortCutValue = aValue;
    FShortCutText = ShortCutToText(aValue);
}

// Splits the code for callers that hold key and modifiers apart: 0x6074 gives Key 0x74 and Shift
// ssShift | ssCtrl = 3.
void TFxnShortCut::ShortCutToKey(std::uint16_t& Key, TShiftState& Shift) const {
    Key = FShortCutValue & 0xFF;
    Shift = 0;
    if (FShortCutValue & kShift) Shift |= ssShift;
    if (FShortCutValue & kCtrl) Shift |= ssCtrl;
    if (FShortCutValue & kAlt) Shift |= ssAlt;
}

// The modifiers must match exactly; Ctrl+Shift+F5 does not trigger a shortcut set to Ctrl+F5.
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

// The backslash itself has to be doubled, or a field holding a backslash followed by the letter n
// would be read back as a line feed.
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

// Works from left to right in a single pass, so that two backslashes and an n become one backslash
// and an n. Replacing one escape after another over the whole text could take the second backslash
// and the n for a line feed.
QString unescapeField(const QString& s) {
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        // A backslash at the very end has no partner and is copied as it is.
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

// An empty line fails too. Since ReadLine gives empty lines past the end, a record that stops
// before its last number raises here instead of being filled with zeros.
int toInt(const QString& line) {
    bool ok = false;
    const int v = line.toInt(&ok, 10);
    if (!ok) throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(line));
    return v;
}

// Numbers are accepted besides the two words: "0" is false and "-1" is true. An empty line raises.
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
        // A leading byte-order mark would otherwise stick to the first line, which toBool would
        // then refuse.
        if (text_.startsWith(QChar(0xFEFF))) text_.remove(0, 1);
    }
    bool AtEnd() const { return pos_ >= text_.size(); }
    // Returns the line without its end. Past the end of the text it returns an empty line and
    // stays where it is.
    QString ReadLine() {
        const qsizetype start = pos_;
        while (pos_ < text_.size() && text_[pos_] != QLatin1Char('\r') &&
               text_[pos_] != QLatin1Char('\n'))
            ++pos_;
        const QString line = text_.mid(start, pos_ - start);
        if (pos_ < text_.size()) {
            // CR LF has to count as one line end; counted as two, it would insert an empty line
            // after each field and shift the rest.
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
        // Base64 from Qt has no line breaks or backslashes, so this field needs no escaping.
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
        // The record is added only once all its fields have been parsed; one that fails halfway is
        // discarded with the local variable.
        aTopicList.push_back(r);
        // Its content is not checked, and it may be absent after the last record.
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
    // QBuffer takes a pointer to a modifiable array, which the const parameter cannot supply.
    QByteArray copy = aBytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    ReadFromStream(buffer);
}

}  // namespace fxn
