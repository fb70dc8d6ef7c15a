// Style template sets and style components as INI text.
#include "richtext/RVStyleINI.h"
#include "platform/files/SaveFile.h"

#include <QFile>

#include "richtext/RVStreamUtils.h"

namespace fxn {

// ---- INI text ----

TRVIniFile::Section* TRVIniFile::find(const QString& name) {
    // Section names match without regard to case, and the first match wins. The returned pointer
    // refers to an element inside sections_, so use it at once and look it up again after sections
    // are added or erased.
    for (auto& s : sections_)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0) return &s;
    return nullptr;
}
// Same search for const callers; null means the section is absent, which the readers turn into
// their default value.
const TRVIniFile::Section* TRVIniFile::find(const QString& name) const {
    for (const auto& s : sections_)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0) return &s;
    return nullptr;
}

// The index maps the case-folded key to its position in keys, so lookup ignores case while keys
// keeps file order. Null means the key is absent, which differs from a key that is present with an
// empty value.
const QString* TRVIniFile::Section::value(const QString& key) const {
    const auto it = index.constFind(key.toCaseFolded());
    return it == index.cend() ? nullptr : &keys[*it].second;
}

// Keeps keys and index in step. An existing key keeps its place and first spelling and only its
// value changes: setting "Size" and then "SIZE" leaves one entry, spelled "Size", with the second
// value.
void TRVIniFile::Section::set(const QString& key, const QString& value) {
    const QString folded = key.toCaseFolded();
    const auto it = index.constFind(folded);
    if (it != index.cend()) return void(keys[*it].second = value);
    // The index entry is added before the pair is appended, because keys.size() is at this moment
    // the position the new pair will get.
    index.insert(folded, keys.size());
    keys.emplace_back(key, value);
}

// Replaces the whole content. Blank lines and lines starting with ';' are dropped, as are key
// lines before the first section header, so none of them come back when the text is written out. A
// repeated section header continues the earlier section, and the last of several equal keys wins.
void TRVIniFile::SetText(const QString& text) {
    sections_.clear();
    Section* current = nullptr;
    for (QString line : text.split('\n')) {
        // Splitting on '\n' leaves a '\r' at the end of lines with Windows endings; if it stayed
        // it would become part of the value, since values are not trimmed.
        if (line.endsWith('\r')) line.chop(1);
        QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(';')) continue;
        if (trimmed.startsWith('[') && trimmed.endsWith(']')) {
            QString name = trimmed.mid(1, trimmed.size() - 2);
            current = find(name);
            if (!current) {
                // The pointer is taken from sections_ after the append, because adding an element
                // can move the stored sections and would leave an older pointer dangling.
                sections_.push_back({name, {}});
                current = &sections_.back();
            }
            continue;
        }
        // Works on the untrimmed line and splits at the first '=', so "Name=a=b" gives the key
        // "Name" and the value "a=b". Lines without '=' or with nothing before it are skipped.
        int eq = line.indexOf('=');
        if (eq <= 0 || !current) continue;
        QString key = line.left(eq).trimmed();
        // The value is kept exactly, spaces included. A tab leader made of a single space depends
        // on this; the integer and boolean readers do their own trimming.
        QString value = line.mid(eq + 1);
        current->set(key, value);
    }
}

// Sections and keys come out in stored order. The empty string after each section becomes a blank
// separator line.
QStringList TRVIniFile::Lines() const {
    QStringList out;
    for (const auto& s : sections_) {
        out << '[' + s.name + ']';
        for (const auto& [k, v] : s.keys) out << k + '=' + v;
        out << QString();
    }
    return out;
}

QString TRVIniFile::Text() const {
    // Since the last entry of a non-empty list is an empty string, the joined text ends with a
    // line break.
    return Lines().join("\r\n");
}

bool TRVIniFile::ValueExists(const QString& section, const QString& key) const {
    const Section* s = find(section);
    return s && s->value(key);
}

// The default is used only when the section or the key is missing; a key with an empty value
// returns the empty string.
QString TRVIniFile::ReadString(const QString& section, const QString& key,
                               const QString& def) const {
    const Section* s = find(section);
    const QString* v = s ? s->value(key) : nullptr;
    return v ? *v : def;
}

// A missing key arrives as a null string, which fails to parse just like bad text or a number too
// large for int, so all three cases give def. Only decimal numbers are understood; "$FF" gives
// def.
int TRVIniFile::ReadInteger(const QString& section, const QString& key, int def) const {
    bool ok = false;
    int v = ReadString(section, key, QString()).trimmed().toInt(&ok);
    return ok ? v : def;
}

// Once the key exists, def no longer matters: anything but "yes" in some letter case, including
// "1" or "true", reads as false.
bool TRVIniFile::ReadBool(const QString& section, const QString& key, bool def) const {
    if (!ValueExists(section, key)) return def;
    return ReadString(section, key, QString()).trimmed().toUpper() == QLatin1String("YES");
}

void TRVIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    // A section is created at the end on its first write, so callers need not prepare one.
    Section* s = find(section);
    if (!s) {
        sections_.push_back({section, {}});
        s = &sections_.back();
    }
    s->set(key, value);
}

void TRVIniFile::WriteInteger(const QString& section, const QString& key, int value) {
    WriteString(section, key, QString::number(value));
}

void TRVIniFile::WriteBool(const QString& section, const QString& key, bool value) {
    // ReadBool recognises just the word "Yes", so this spelling has to stay in step with it.
    WriteString(section, key, value ? QStringLiteral("Yes") : QStringLiteral("No"));
}

void TRVIniFile::EraseSection(const QString& section) {
    // Returns right after erasing, because the iterator is no longer valid then. One removal is
    // enough: both SetText and WriteString look a name up before adding it, so names stay unique.
    for (auto it = sections_.begin(); it != sections_.end(); ++it)
        if (it->name.compare(section, Qt::CaseInsensitive) == 0) return void(sections_.erase(it));
}

void TRVIniFile::WriteText(const QString& section, const QString& key, const QString& value) {
    // Text beyond printable ASCII also goes in the escaped key, which the reader prefers; control
    // characters (line breaks above all) would cut the INI line, so the plain key gets spaces.
    bool plain = true;
    // The replacements are made in a copy, so the escaped key below can still be built from the
    // original value. For "a", line feed, "b" the plain key gets "a b", while the escaped key
    // keeps the line feed.
    QString shown = value;
    for (QChar& c : shown) {
        if (c.unicode() >= 128) plain = false;
        if (c.unicode() < 32) c = QLatin1Char(' '), plain = false;
    }
    WriteString(section, key, shown);
    // The "_Hex" suffix is added to the finished key name, after any index, so ReadText has to
    // form the name in the same way.
    if (!plain) WriteString(section, key + "_Hex", QString::fromLatin1(UnicodeToHexAnsi(value)));
}

QString TRVIniFile::ReadText(const QString& section, const QString& key, const QString& def) const {
    // When the escaped key exists the plain one is ignored, even if somebody has edited it by hand
    // in the file.
    if (ValueExists(section, key + "_Hex"))
        return HexToUnicode(ReadString(section, key + "_Hex", {}).toLatin1());
    return ReadString(section, key, def);
}

// Cuts the value into numbered keys of at most 500 characters. A value of 1200 characters gives
// key_0 and key_1 with 500 each and key_2 with 200; an empty value writes no key at all.
void TRVIniFile::WriteLongText(const QString& section, const QString& key, const QString& value) {
    for (int i = 0, n = 0; i < value.size(); i += 500, ++n)
        WriteString(section, key + '_' + QString::number(n), value.mid(i, 500));
}

QString TRVIniFile::ReadLongText(const QString& section, const QString& key) const {
    QString out;
    // Joins chunks from 0 upward and stops at the first missing number. Chunks left from an
    // earlier, longer value would be appended as well, so the old section must be erased before a
    // shorter value is written.
    for (int n = 0; ValueExists(section, key + '_' + QString::number(n)); ++n)
        out += ReadString(section, key + '_' + QString::number(n), {});
    return out;
}

// ---- colours ----

namespace {
// Links colour values and names for both directions below. Red sits in the low byte: 0x0000FF is
// clRed and 0xFF0000 is clBlue. The negative values stand for named system colours and run upward
// without gaps from clScrollBar to clBtnHighlight.
const std::pair<TColor, const char*> kColorNames[] = {
    {0x000000, "clBlack"},          {0x000080, "clMaroon"},
    {0x008000, "clGreen"},          {0x008080, "clOlive"},
    {0x800000, "clNavy"},           {0x800080, "clPurple"},
    {0x808000, "clTeal"},           {0x808080, "clGray"},
    {0xC0C0C0, "clSilver"},         {0x0000FF, "clRed"},
    {0x00FF00, "clLime"},           {0x00FFFF, "clYellow"},
    {0xFF0000, "clBlue"},           {0xFF00FF, "clFuchsia"},
    {0xFFFF00, "clAqua"},           {0xFFFFFF, "clWhite"},
    {0xC0DCC0, "clMoneyGreen"},     {0xF0CAA6, "clSkyBlue"},
    {0xF0FBFF, "clCream"},          {0xA4A0A0, "clMedGray"},
    {-16777216, "clScrollBar"},     {-16777215, "clBackground"},
    {-16777214, "clActiveCaption"}, {-16777213, "clInactiveCaption"},
    {-16777212, "clMenu"},          {-16777211, "clWindow"},
    {-16777210, "clWindowFrame"},   {-16777209, "clMenuText"},
    {-16777208, "clWindowText"},    {-16777207, "clCaptionText"},
    {-16777206, "clActiveBorder"},  {-16777205, "clInactiveBorder"},
    {-16777204, "clAppWorkSpace"},  {-16777203, "clHighlight"},
    {-16777202, "clHighlightText"}, {-16777201, "clBtnFace"},
    {-16777200, "clBtnShadow"},     {-16777199, "clGrayText"},
    {-16777198, "clBtnText"},       {-16777197, "clInactiveCaptionText"},
    {-16777196, "clBtnHighlight"},  {clNone, "clNone"},
    {clDefault, "clDefault"}};
}  // namespace

// Colours without a name become '$' and eight upper-case hex digits, so 0x123456 gives
// "$00123456". The cast to unsigned makes a negative colour print as its 32-bit pattern.
QString ColorToString(TColor color) {
    for (const auto& [c, name] : kColorNames)
        if (c == color) return QString::fromLatin1(name);
    return QStringLiteral("$%1").arg(quint32(color), 8, 16, QChar('0')).toUpper();
}

// Accepts a name in any letter case, '$' with hex digits, or a decimal number. On failure it
// returns false and leaves color untouched, so the caller can put its default there beforehand.
bool StringToColor(const QString& text, TColor& color) {
    QString t = text.trimmed();
    for (const auto& [c, name] : kColorNames)
        if (t.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return color = c, true;
    bool ok = false;
    if (t.startsWith('$')) {
        // Parsed as unsigned because colours with the top bit set do not fit a signed int:
        // "$FF000000" becomes -16777216, the value of clScrollBar.
        quint32 v = t.mid(1).toUInt(&ok, 16);
        if (ok) color = TColor(v);
        return ok;
    }
    int v = t.toInt(&ok);
    if (ok) color = v;
    return ok;
}

// ---- style keys ----

namespace {

// Builds key names by putting name where the pattern has "%s". "Font%s3" with "Size" gives
// "FontSize3", and with an empty name it gives "Font3", which serves as the prefix for nested
// keys. The name may itself contain "%s", which turns one pattern into a deeper one.
QString pat(const QString& pattern, const QString& name) {
    QString p = pattern;
    return p.replace(QLatin1String("%s"), name);
}

// Writes a key only when its value differs from the default, which keeps the file short. The
// matching read must pass the same default, or a value left out here comes back as something else.
struct Writer {
    // Both members are references, so the INI object and the section string must outlive the
    // writer.
    TRVIniFile& ini;
    const QString& section;
    void integer(const QString& p, const char* key, int v, int def) {
        if (v != def) ini.WriteInteger(section, pat(p, key), v);
    }
    void boolean(const QString& p, const char* key, bool v, bool def) {
        if (v != def) ini.WriteBool(section, pat(p, key), v);
    }
    void text(const QString& p, const char* key, const QString& v, const QString& def) {
        if (v != def) ini.WriteText(section, pat(p, key), v);
    }
};
// Counterpart of Writer: the same patterns and keys, with the default handed back when the key is
// absent. It also holds references to objects owned by the caller.
struct Reader {
    const TRVIniFile& ini;
    const QString& section;
    int integer(const QString& p, const char* key, int def) const {
        return ini.ReadInteger(section, pat(p, key), def);
    }
    bool boolean(const QString& p, const char* key, bool def) const {
        return ini.ReadBool(section, pat(p, key), def);
    }
    QString text(const QString& p, const char* key, const QString& def) const {
        return ini.ReadText(section, pat(p, key), def);
    }
    bool exists(const QString& p, const char* key) const {
        return ini.ValueExists(section, pat(p, key));
    }
};

// Keys shared by paragraph, text and list styles. List styles pass templateId as false and so get
// no StyleTemplateId key. Standard is stored as a number with default 1, so it appears in the file
// only for non-standard styles.
void writeBaseKeys(Writer& w, const QString& p, const TCustomRVInfo& s, bool templateId, int stId) {
    w.text(p, "StyleName", s.StyleName, QString());
    w.integer(p, "BaseStyleNo", s.BaseStyleNo, -1);
    w.integer(p, "Standard", s.Standard ? 1 : 0, 1);
    if (templateId) w.integer(p, "StyleTemplateId", stId, -1);
}
// defName fills in when no name was stored, which is also the case for an empty name, since the
// writer leaves that out. StyleTemplateId is not read here; the loaders of paragraph and text
// styles fetch it themselves.
void readBaseKeys(const Reader& r, const QString& p, TCustomRVInfo& s, const char* defName) {
    s.StyleName = r.text(p, "StyleName", QString::fromLatin1(defName));
    s.BaseStyleNo = r.integer(p, "BaseStyleNo", -1);
    s.Standard = r.integer(p, "Standard", 1) != 0;
}

// Stores the properties named in props, except those at their default. Templates pass their set of
// valid properties, full text styles pass allText(). Each default here has a twin in readTextKeys,
// and the two must be changed together.
void writeTextKeys(Writer& w, const QString& p, const TCustomRVFontInfo& f,
                   TRVFontInfoProperties props) {
    // Supplies the defaults for the font name and text colour. They have to agree with the "Arial"
    // and clWindowText that readTextKeys falls back to.
    const TCustomRVFontInfo d;
    auto has = [&](TRVFontInfoProperty m) { return props.Has(m); };
    if (has(rvfiFontName)) w.text(p, "Name", f.FontName, d.FontName);
    if (has(rvfiSize)) {
        // SizeDouble counts half units. An even value goes out as a plain Size, so 24 gives
        // Size=12, and 20 gives nothing because 10 is the default. An odd value such as 21 cannot
        // be halved exactly and is stored as SizeDouble=21.
        if (f.SizeDouble % 2)
            w.integer(p, "SizeDouble", f.SizeDouble, 20);
        else
            w.integer(p, "Size", f.SizeDouble / 2, 10);
    }
    if (has(rvfiColor)) w.integer(p, "Color", f.Color, d.Color);
    if (has(rvfiBackColor)) w.integer(p, "BackColor", f.BackColor, clNone);
    if (has(rvfiHoverBackColor)) w.integer(p, "HoverBackColor", f.HoverBackColor, clNone);
    if (has(rvfiHoverColor)) w.integer(p, "HoverColor", f.HoverColor, clNone);
    if (has(rvfiHoverUnderline))
        w.boolean(p, "HoverUnderline", f.HoverEffects.Has(rvheUnderline), false);
    // The cursor is read back by LoadStyleFromINI together with Jump, not by readTextKeys.
    if (has(rvfiJumpCursor)) w.integer(p, "JumpCursor", f.JumpCursor, 101);
    if (has(rvfiCharset)) w.integer(p, "Charset", f.Charset, 1);
    if (has(rvfiCharScale)) w.integer(p, "CharScale", f.CharScale, 100);
    if (has(rvfiCharSpacing)) w.integer(p, "CharSpacing", f.CharSpacing, 0);
    if (has(rvfiBiDiMode)) w.integer(p, "BiDiMode", int(f.BiDiMode), 0);
    if (has(rvfiBold)) w.boolean(p, "Bold", f.Style.Has(fsBold), false);
    if (has(rvfiUnderline)) w.boolean(p, "Underline", f.Style.Has(fsUnderline), false);
    if (has(rvfiStrikeout)) w.boolean(p, "StrikeOut", f.Style.Has(fsStrikeOut), false);
    if (has(rvfiItalic)) w.boolean(p, "Italic", f.Style.Has(fsItalic), false);
    if (has(rvfiOverline)) w.boolean(p, "Overline", f.StyleEx.Has(rvfsOverline), false);
    if (has(rvfiAllCaps)) w.boolean(p, "Caps", f.StyleEx.Has(rvfsAllCaps), false);
    // The low ten bits of the set are stored as one number, so the order of the protection flags
    // is part of the file format. The reader applies the same mask.
    if (has(rvfiProtection)) w.integer(p, "Protection", int(f.Protection.Bits() & 0x3FF), 0);
    if (has(rvfiHidden)) w.boolean(p, "Hidden", f.Options.Has(rvteoHidden), false);
    if (has(rvfiRTFCode)) w.boolean(p, "RTFCode", f.Options.Has(rvteoRTFCode), false);
    if (has(rvfiHTMLCode)) w.boolean(p, "HTMLCode", f.Options.Has(rvteoHTMLCode), false);
    // One property flag governs two separate options, here and in the reader.
    if (has(rvfiDocXCode)) {
        w.boolean(p, "DocXCode", f.Options.Has(rvteoDocXCode), false);
        w.boolean(p, "DocXInRunCode", f.Options.Has(rvteoDocXInRunCode), false);
    }
    if (has(rvfiVShift)) w.integer(p, "VShift", f.VShift, 0);
    if (has(rvfiEmptyWidth)) w.integer(p, "EmptyWidth", f.EmptyWidth, 0);
    if (has(rvfiSubSuperScriptType)) w.integer(p, "Script", int(f.SubSuperScriptType), 0);
    if (has(rvfiUnderlineType)) w.integer(p, "UnderlineType", int(f.UnderlineType), 0);
    if (has(rvfiUnderlineColor)) w.integer(p, "UnderlineColor", f.UnderlineColor, clNone);
    if (has(rvfiHoverUnderlineColor))
        w.integer(p, "HoverUnderlineColor", f.HoverUnderlineColor, clNone);
    // Stored whatever props contains, because no property flag belongs to it.
    w.integer(p, "ParaStyleTemplateId", f.ParaStyleTemplateId, -1);
}

template <typename E>
E clampEnum(int v, E max, E def) {
    return v >= 0 && v <= int(max) ? E(v) : def;
}

// A property in props whose key is missing is reset to its default; a property outside props
// leaves the field of f as it was. The file may therefore omit defaults without old values showing
// through.
void readTextKeys(const Reader& r, const QString& p, TCustomRVFontInfo& f,
                  TRVFontInfoProperties props) {
    auto has = [&](TRVFontInfoProperty m) { return props.Has(m); };
    if (has(rvfiFontName)) f.FontName = r.text(p, "Name", QStringLiteral("Arial"));
    if (has(rvfiSize)) {
        // 0 stands for "no SizeDouble key", and a stored SizeDouble wins over Size. Size is
        // limited to 1..16383 before doubling, so Size=0 gives 2 and the largest result by this
        // path is 32766.
        int sd = r.integer(p, "SizeDouble", 0);
        f.SizeDouble = sd >= 1 ? sd : qBound(1, r.integer(p, "Size", 10), 16383) * 2;
    }
    if (has(rvfiColor)) f.Color = r.integer(p, "Color", clWindowText);
    if (has(rvfiBackColor)) f.BackColor = r.integer(p, "BackColor", clNone);
    if (has(rvfiHoverBackColor)) f.HoverBackColor = r.integer(p, "HoverBackColor", clNone);
    if (has(rvfiHoverColor)) f.HoverColor = r.integer(p, "HoverColor", clNone);
    if (has(rvfiHoverUnderline))
        f.HoverEffects.Set(rvheUnderline, r.boolean(p, "HoverUnderline", false));
    if (has(rvfiCharset)) f.Charset = r.integer(p, "Charset", 1);
    if (has(rvfiCharScale)) f.CharScale = r.integer(p, "CharScale", 100);
    if (has(rvfiCharSpacing)) f.CharSpacing = r.integer(p, "CharSpacing", 0);
    if (has(rvfiBiDiMode))
        f.BiDiMode = clampEnum(r.integer(p, "BiDiMode", 0), rvbdRightToLeft, rvbdUnspecified);
    if (has(rvfiBold)) f.Style.Set(fsBold, r.boolean(p, "Bold", false));
    if (has(rvfiUnderline)) f.Style.Set(fsUnderline, r.boolean(p, "Underline", false));
    if (has(rvfiStrikeout)) f.Style.Set(fsStrikeOut, r.boolean(p, "StrikeOut", false));
    if (has(rvfiItalic)) f.Style.Set(fsItalic, r.boolean(p, "Italic", false));
    if (has(rvfiOverline)) f.StyleEx.Set(rvfsOverline, r.boolean(p, "Overline", false));
    if (has(rvfiAllCaps)) f.StyleEx.Set(rvfsAllCaps, r.boolean(p, "Caps", false));
    if (has(rvfiProtection)) {
        f.Protection =
            TRVProtectOptions::FromBits(std::uint64_t(r.integer(p, "Protection", 0)) & 0x3FF);
        // SingleSymbols is accepted when reading but not produced by writeTextKeys. It adds two
        // flags on top of whatever Protection has set, so it has to come after that assignment.
        if (r.boolean(p, "SingleSymbols", false))
            f.Protection.Include(rvprStyleProtect), f.Protection.Include(rvprDoNotAutoSwitch);
    }
    if (has(rvfiHidden)) f.Options.Set(rvteoHidden, r.boolean(p, "Hidden", false));
    if (has(rvfiRTFCode)) f.Options.Set(rvteoRTFCode, r.boolean(p, "RTFCode", false));
    if (has(rvfiHTMLCode)) f.Options.Set(rvteoHTMLCode, r.boolean(p, "HTMLCode", false));
    if (has(rvfiDocXCode)) {
        f.Options.Set(rvteoDocXCode, r.boolean(p, "DocXCode", false));
        f.Options.Set(rvteoDocXInRunCode, r.boolean(p, "DocXInRunCode", false));
    }
    if (has(rvfiVShift)) f.VShift = r.integer(p, "VShift", 0);
    if (has(rvfiEmptyWidth)) f.EmptyWidth = r.integer(p, "EmptyWidth", 0);
    if (has(rvfiSubSuperScriptType))
        f.SubSuperScriptType = clampEnum(r.integer(p, "Script", 0), rvsssSuperScript, rvsssNormal);
    if (has(rvfiUnderlineType))
        f.UnderlineType =
            clampEnum(r.integer(p, "UnderlineType", 0), rvutThickDashDotDotted, rvutNormal);
    if (has(rvfiUnderlineColor)) f.UnderlineColor = r.integer(p, "UnderlineColor", clNone);
    if (has(rvfiHoverUnderlineColor))
        f.HoverUnderlineColor = r.integer(p, "HoverUnderlineColor", clNone);
    // Read without a property check, just as it is written.
    f.ParaStyleTemplateId = r.integer(p, "ParaStyleTemplateId", -1);
}

// Paragraph counterpart of writeTextKeys, with the same contract: props selects the properties,
// defaults are left out, and each default must equal the one in readParaKeys.
void writeParaKeys(Writer& w, const QString& p, const TCustomRVParaInfo& s,
                   TRVParaInfoProperties props) {
    auto has = [&](TRVParaInfoProperty m) { return props.Has(m); };
    if (has(rvpiSpaceBefore)) w.integer(p, "SpaceBefore", s.SpaceBefore, 0);
    if (has(rvpiSpaceAfter)) w.integer(p, "SpaceAfter", s.SpaceAfter, 0);
    if (has(rvpiLeftIndent)) w.integer(p, "LeftIndent", s.LeftIndent, 0);
    if (has(rvpiRightIndent)) w.integer(p, "RightIndent", s.RightIndent, 0);
    if (has(rvpiFirstIndent)) w.integer(p, "FirstIndent", s.FirstIndent, 0);
    // Spacing and its type are stored together when either flag is set, since the number cannot be
    // interpreted without knowing its type.
    if (has(rvpiLineSpacing) || has(rvpiLineSpacingType)) {
        w.integer(p, "LineSpacing", s.LineSpacing, 100);
        w.integer(p, "LSType", int(s.LineSpacingType), 0);
    }
    if (has(rvpiAlignment)) w.integer(p, "Alignment", int(s.Alignment), 0);
    if (has(rvpiLastLineAlignment)) w.integer(p, "LastLineAlignment", int(s.LastLineAlignment), 0);
    if (has(rvpiBiDiMode)) w.integer(p, "BiDiMode", int(s.BiDiMode), 0);
    if (has(rvpiOutlineLevel)) w.integer(p, "OutlineLevel", s.OutlineLevel, 0);
    // Ties each property flag to its key name and option bit. readParaKeys has the same table, and
    // a new option must be entered in both.
    const std::pair<TRVParaInfoProperty, std::pair<const char*, TRVParaOption>> opts[] = {
        {rvpiNoWrap, {"NoWrap", rvpaoNoWrap}},
        {rvpiReadOnly, {"ReadOnly", rvpaoReadOnly}},
        {rvpiStyleProtect, {"StyleProtect", rvpaoStyleProtect}},
        {rvpiDoNotWantReturns, {"DoNotWantReturns", rvpaoDoNotWantReturns}},
        {rvpiKeepLinesTogether, {"KeepLinesTogether", rvpaoKeepLinesTogether}},
        {rvpiKeepWithNext, {"KeepWithNext", rvpaoKeepWithNext}},
        {rvpiWidowOrphanControl, {"WidowOrphanControl", rvpaoWidowOrphanControl}}};
    for (const auto& [m, o] : opts)
        if (has(m)) w.boolean(p, o.first, s.Options.Has(o.second), false);
    // Patterns are nested by inserting text that again contains "%s". From "Para%s2" come
    // "ParaBorder%s2" and then "ParaBorderOffsets%s2", so the left offset ends up under
    // "ParaBorderOffsetsLeft2".
    QString b = pat(p, "Border%s"), bo = pat(b, "Offsets%s"), bv = pat(b, "Visible%s");
    if (has(rvpiBorder_Width)) w.integer(b, "Width", s.Border.Width, 1);
    if (has(rvpiBorder_Style)) w.integer(b, "Style", int(s.Border.Style), 0);
    if (has(rvpiBorder_Color)) w.integer(b, "Color", s.Border.Color, clWindowText);
    if (has(rvpiBorder_InternalWidth)) w.integer(b, "InternalWidth", s.Border.InternalWidth, 1);
    if (has(rvpiBorder_BO_Left)) w.integer(bo, "Left", s.Border.BorderOffsets.Left, 0);
    if (has(rvpiBorder_BO_Right)) w.integer(bo, "Right", s.Border.BorderOffsets.Right, 0);
    if (has(rvpiBorder_BO_Top)) w.integer(bo, "Top", s.Border.BorderOffsets.Top, 0);
    if (has(rvpiBorder_BO_Bottom)) w.integer(bo, "Bottom", s.Border.BorderOffsets.Bottom, 0);
    // The sides are visible by default, so only hidden ones appear in the file.
    if (has(rvpiBorder_Vis_Left)) w.boolean(bv, "Left", s.Border.VisibleBorders.Left, true);
    if (has(rvpiBorder_Vis_Right)) w.boolean(bv, "Right", s.Border.VisibleBorders.Right, true);
    if (has(rvpiBorder_Vis_Top)) w.boolean(bv, "Top", s.Border.VisibleBorders.Top, true);
    if (has(rvpiBorder_Vis_Bottom)) w.boolean(bv, "Bottom", s.Border.VisibleBorders.Bottom, true);
    QString g = pat(p, "Background%s"), go = pat(g, "Offsets%s");
    if (has(rvpiBackground_Color)) w.integer(g, "Color", s.Background.Color, clNone);
    if (has(rvpiBackground_Opacity)) w.integer(g, "Opacity", s.Background.Opacity, 100000);
    if (has(rvpiBackground_BO_Left)) w.integer(go, "Left", s.Background.BorderOffsets.Left, 0);
    if (has(rvpiBackground_BO_Right)) w.integer(go, "Right", s.Background.BorderOffsets.Right, 0);
    if (has(rvpiBackground_BO_Top)) w.integer(go, "Top", s.Background.BorderOffsets.Top, 0);
    if (has(rvpiBackground_BO_Bottom))
        w.integer(go, "Bottom", s.Background.BorderOffsets.Bottom, 0);
    if (has(rvpiTabs)) {
        // For "Para%s2" the count is stored as "ParaTabTabCount2".
        QString t = pat(p, "Tab%s");
        w.integer(t, "TabCount", int(s.Tabs.size()), 0);
        for (size_t i = 0; i < s.Tabs.size(); ++i) {
            // The outer placeholder is emptied first, which fixes the style index, and a new one
            // is added for the tab. Tab 0 of "Para%s2" has the pattern "ParaTab2Tab%s0", so its
            // position is stored as "ParaTab2TabPos0". The repeated "Tab" is part of the format.
            QString ti = pat(t, QString()) + "Tab%s" + QString::number(i);
            w.integer(ti, "Pos", s.Tabs[i].Position, 0);
            w.integer(ti, "Align", int(s.Tabs[i].Align), 0);
            w.text(ti, "Leader", s.Tabs[i].Leader, QString());
        }
    }
}

// Mirrors writeParaKeys key by key. Fields outside props stay untouched, while selected ones
// without a key get their default; enum values out of range fall back through clampEnum.
void readParaKeys(const Reader& r, const QString& p, TCustomRVParaInfo& s,
                  TRVParaInfoProperties props) {
    auto has = [&](TRVParaInfoProperty m) { return props.Has(m); };
    if (has(rvpiSpaceBefore)) s.SpaceBefore = r.integer(p, "SpaceBefore", 0);
    if (has(rvpiSpaceAfter)) s.SpaceAfter = r.integer(p, "SpaceAfter", 0);
    if (has(rvpiLeftIndent)) s.LeftIndent = r.integer(p, "LeftIndent", 0);
    if (has(rvpiRightIndent)) s.RightIndent = r.integer(p, "RightIndent", 0);
    if (has(rvpiFirstIndent)) s.FirstIndent = r.integer(p, "FirstIndent", 0);
    // Either flag loads both fields, to match how they were stored.
    if (has(rvpiLineSpacing) || has(rvpiLineSpacingType)) {
        s.LineSpacing = r.integer(p, "LineSpacing", 100);
        s.LineSpacingType = clampEnum(r.integer(p, "LSType", 0), rvlsLineHeightExact, rvlsPercent);
    }
    if (has(rvpiAlignment))
        s.Alignment = clampEnum(r.integer(p, "Alignment", 0), rvaDistribute, rvaLeft);
    if (has(rvpiLastLineAlignment))
        s.LastLineAlignment =
            clampEnum(r.integer(p, "LastLineAlignment", 0), rvllaJustify, rvllaDefault);
    if (has(rvpiBiDiMode))
        s.BiDiMode = clampEnum(r.integer(p, "BiDiMode", 0), rvbdRightToLeft, rvbdUnspecified);
    if (has(rvpiOutlineLevel)) s.OutlineLevel = r.integer(p, "OutlineLevel", 0);
    const std::pair<TRVParaInfoProperty, std::pair<const char*, TRVParaOption>> opts[] = {
        {rvpiNoWrap, {"NoWrap", rvpaoNoWrap}},
        {rvpiReadOnly, {"ReadOnly", rvpaoReadOnly}},
        {rvpiStyleProtect, {"StyleProtect", rvpaoStyleProtect}},
        {rvpiDoNotWantReturns, {"DoNotWantReturns", rvpaoDoNotWantReturns}},
        {rvpiKeepLinesTogether, {"KeepLinesTogether", rvpaoKeepLinesTogether}},
        {rvpiKeepWithNext, {"KeepWithNext", rvpaoKeepWithNext}},
        {rvpiWidowOrphanControl, {"WidowOrphanControl", rvpaoWidowOrphanControl}}};
    for (const auto& [m, o] : opts)
        if (has(m)) s.Options.Set(o.second, r.boolean(p, o.first, false));
    // The patterns must be built exactly as in writeParaKeys, because a different name is not an
    // error here: it silently reads as the default.
    QString b = pat(p, "Border%s"), bo = pat(b, "Offsets%s"), bv = pat(b, "Visible%s");
    if (has(rvpiBorder_Width)) s.Border.Width = r.integer(b, "Width", 1);
    if (has(rvpiBorder_Style))
        s.Border.Style = clampEnum(r.integer(b, "Style", 0), rvbThickOutside, rvbNone);
    if (has(rvpiBorder_Color)) s.Border.Color = r.integer(b, "Color", clWindowText);
    if (has(rvpiBorder_InternalWidth)) s.Border.InternalWidth = r.integer(b, "InternalWidth", 1);
    if (has(rvpiBorder_BO_Left)) s.Border.BorderOffsets.Left = r.integer(bo, "Left", 0);
    if (has(rvpiBorder_BO_Right)) s.Border.BorderOffsets.Right = r.integer(bo, "Right", 0);
    if (has(rvpiBorder_BO_Top)) s.Border.BorderOffsets.Top = r.integer(bo, "Top", 0);
    if (has(rvpiBorder_BO_Bottom)) s.Border.BorderOffsets.Bottom = r.integer(bo, "Bottom", 0);
    if (has(rvpiBorder_Vis_Left)) s.Border.VisibleBorders.Left = r.boolean(bv, "Left", true);
    if (has(rvpiBorder_Vis_Right)) s.Border.VisibleBorders.Right = r.boolean(bv, "Right", true);
    if (has(rvpiBorder_Vis_Top)) s.Border.VisibleBorders.Top = r.boolean(bv, "Top", true);
    if (has(rvpiBorder_Vis_Bottom)) s.Border.VisibleBorders.Bottom = r.boolean(bv, "Bottom", true);
    QString g = pat(p, "Background%s"), go = pat(g, "Offsets%s");
    if (has(rvpiBackground_Color)) s.Background.Color = r.integer(g, "Color", clNone);
    if (has(rvpiBackground_Opacity)) s.Background.Opacity = r.integer(g, "Opacity", 100000);
    if (has(rvpiBackground_BO_Left)) s.Background.BorderOffsets.Left = r.integer(go, "Left", 0);
    if (has(rvpiBackground_BO_Right)) s.Background.BorderOffsets.Right = r.integer(go, "Right", 0);
    if (has(rvpiBackground_BO_Top)) s.Background.BorderOffsets.Top = r.integer(go, "Top", 0);
    if (has(rvpiBackground_BO_Bottom))
        s.Background.BorderOffsets.Bottom = r.integer(go, "Bottom", 0);
    if (has(rvpiTabs)) {
        QString t = pat(p, "Tab%s");
        // The tab list is replaced, not extended, so loading into a style that already has tabs
        // does not mix old and new ones.
        s.Tabs.clear();
        // The count comes from the file, so it is limited: a negative number gives no tabs, and a
        // huge one cannot make the loop allocate without bound. Tabs past 4096 are ignored.
        int count = qBound(0, r.integer(t, "TabCount", 0), 4096);
        for (int i = 0; i < count; ++i) {
            QString ti = pat(t, QString()) + "Tab%s" + QString::number(i);
            TRVTabInfo tab;
            tab.Position = r.integer(ti, "Pos", 0);
            // A tab whose keys are missing still takes its place in the list, at position 0, left
            // aligned and without a leader.
            tab.Align = clampEnum(r.integer(ti, "Align", 0), rvtaCenter, rvtaLeft);
            tab.Leader = r.text(ti, "Leader", QString());
            s.Tabs.push_back(tab);
        }
    }
}

// Writes the set as property names in enum order, separated by blanks. Names keep files readable
// after the enum is reordered, but renaming a property makes its old name unknown to textPropSet.
QString propList(TRVFontInfoProperties s) {
    QStringList out;
    for (int i = 0; i < rvfiCount; ++i)
        if (s.Has(TRVFontInfoProperty(i)))
            out << QString::fromLatin1(FontInfoPropertyName(TRVFontInfoProperty(i)));
    return out.join(' ');
}
// Same format for paragraph properties; an empty set gives an empty string.
QString propList(TRVParaInfoProperties s) {
    QStringList out;
    for (int i = 0; i < rvpiCount; ++i)
        if (s.Has(TRVParaInfoProperty(i)))
            out << QString::fromLatin1(ParaInfoPropertyName(TRVParaInfoProperty(i)));
    return out.join(' ');
}
// Reverse of propList. Order, repeated names and extra blanks make no difference; names must match
// in letter case, and unknown ones are ignored, so a list with unfamiliar properties still loads
// the rest.
TRVFontInfoProperties textPropSet(const QString& list) {
    TRVFontInfoProperties s;
    for (const QString& w : list.split(' ', Qt::SkipEmptyParts))
        for (int i = 0; i < rvfiCount; ++i)
            if (w == QLatin1String(FontInfoPropertyName(TRVFontInfoProperty(i))))
                s.Include(TRVFontInfoProperty(i));
    return s;
}
TRVParaInfoProperties paraPropSet(const QString& list) {
    TRVParaInfoProperties s;
    for (const QString& w : list.split(' ', Qt::SkipEmptyParts))
        for (int i = 0; i < rvpiCount; ++i)
            if (w == QLatin1String(ParaInfoPropertyName(TRVParaInfoProperty(i))))
                s.Include(TRVParaInfoProperty(i));
    return s;
}

// Stores one template under keys carrying its position in the collection, not its Id: template 3
// uses "STId3", "STName3" and so on.
void writeTemplate(Writer& w, const TRVStyleTemplate& t, int index) {
    QString p = "ST%s" + QString::number(index);
    // The ids and the kind bypass Writer's default check and are written for each template, as are
    // the two property lists below.
    w.ini.WriteInteger(w.section, pat(p, "Id"), t.Id);
    w.text(p, "Name", t.Name, QString());
    w.ini.WriteInteger(w.section, pat(p, "ParentId"), t.ParentId);
    w.ini.WriteInteger(w.section, pat(p, "NextId"), t.NextId);
    w.ini.WriteInteger(w.section, pat(p, "Kind"), int(t.Kind));
    w.boolean(p, "QuickAccess", t.QuickAccess, true);
    w.ini.WriteString(w.section, pat(p, "ValidTextProperties"), propList(t.ValidTextProperties));
    w.ini.WriteString(w.section, pat(p, "ValidParaProperties"), propList(t.ValidParaProperties));
    // Gives the prefix for nested keys: for template 3 the base is "ST3", so its font size is
    // stored as "ST3FontSize" and its left indent as "ST3ParaLeftIndent".
    QString base = pat(p, QString());
    writeTextKeys(w, base + "Font%s", t.TextStyle, t.ValidTextProperties);
    writeParaKeys(w, base + "Para%s", t.ParaStyle, t.ValidParaProperties);
}

TRVStyleTemplate readTemplate(const Reader& r, int index) {
    // Starts from a default template, so properties not listed as valid keep the values its
    // constructor gave them.
    TRVStyleTemplate t;
    QString p = "ST%s" + QString::number(index);
    t.Id = r.integer(p, "Id", -1);
    t.Name = r.text(p, "Name", QString());
    t.ParentId = r.integer(p, "ParentId", -1);
    t.NextId = r.integer(p, "NextId", -1);
    t.Kind = clampEnum(r.integer(p, "Kind", 0), rvstkText, rvstkParaText);
    t.QuickAccess = r.boolean(p, "QuickAccess", true);
    // Both property sets have to be known before the font and paragraph keys are read, because
    // they decide which of those keys are looked at.
    t.ValidTextProperties = textPropSet(r.text(p, "ValidTextProperties", QString()));
    t.ValidParaProperties = paraPropSet(r.text(p, "ValidParaProperties", QString()));
    QString base = pat(p, QString());
    readTextKeys(r, base + "Font%s", t.TextStyle, t.ValidTextProperties);
    readParaKeys(r, base + "Para%s", t.ParaStyle, t.ValidParaProperties);
    return t;
}

// Full text styles have no set of valid properties, so they are saved and loaded with each flag
// switched on.
TRVFontInfoProperties allText() {
    TRVFontInfoProperties s;
    for (int i = 0; i < rvfiCount; ++i) s.Include(TRVFontInfoProperty(i));
    return s;
}
TRVParaInfoProperties allPara() {
    TRVParaInfoProperties s;
    for (int i = 0; i < rvpiCount; ++i) s.Include(TRVParaInfoProperty(i));
    return s;
}

}  // namespace

// Does not erase the section, because SaveStyleToINI puts templates next to its own keys. A caller
// reusing a section must clear it first, or omitted defaults would leave old keys in force.
void SaveStyleTemplatesToINI(const TRVStyleTemplateCollection& c, TRVIniFile& ini,
                             const QString& section) {
    Writer w{ini, section};
    ini.WriteInteger(section, "STItemCount", c.Count());
    for (int i = 0; i < c.Count(); ++i) writeTemplate(w, c[i], i);
}

// Replaces the contents of c. Parent and next links are plain ids at this point; both callers in
// this unit call UpdateReferences afterwards, and a new caller has to do the same.
void LoadStyleTemplatesFromINI(TRVStyleTemplateCollection& c, const TRVIniFile& ini,
                               const QString& section) {
    c.Clear();
    Reader r{ini, section};
    // A missing count means no templates, and the limit bounds the loop for a damaged number. An
    // index without keys still adds a template built from defaults, with Id -1.
    int count = qBound(0, ini.ReadInteger(section, "STItemCount", 0), 100000);
    for (int i = 0; i < count; ++i) c.AddCopy(readTemplate(r, i));
}

void SaveStyleTemplatesToINIEx(const TRVStyleTemplateCollection& c, TRVIniFile& ini,
                               TRVStyleUnits units) {
    // Clears keys of an earlier save. Values equal to their default are not written, so a leftover
    // key would otherwise be read as the current value.
    ini.EraseSection("Styles");
    SaveStyleTemplatesToINI(c, ini, "Styles");
    // The unit is stored beside the templates so that a loader can convert lengths. The number is
    // the enum value, and the loaders expect 1 for twips and 2 for EMU.
    ini.WriteInteger("Styles", "Units", int(units));
}

void LoadStyleTemplatesFromINIEx(TRVStyleTemplateCollection& c, const TRVIniFile& ini,
                                 TRVStyleUnits unitsWanted) {
    LoadStyleTemplatesFromINI(c, ini, "Styles");
    int u = ini.ReadInteger("Styles", "Units", 0);
    // A missing or unknown number counts as pixels, the same default as in LoadStyleFromINI.
    TRVStyleUnits fileUnits = u == 1 ? rvstuTwips : u == 2 ? rvstuEMU : rvstuPixels;
    c.UpdateReferences();
    // Lengths were read as they stand in the file, so they are converted here, and only if the
    // units differ. References have already been updated by then.
    if (fileUnits != unitsWanted) c.ConvertToDifferentUnits(fileUnits, unitsWanted);
}

// Builds the complete file text in memory as UTF-8; the stream and file variants therefore share
// one format.
QByteArray SaveToStreamRVST(const TRVStyleTemplateCollection& c, TRVStyleUnits units) {
    TRVIniFile ini;
    SaveStyleTemplatesToINIEx(c, ini, units);
    return ini.Text().toUtf8();
}

bool LoadFromStreamRVST(TRVStyleTemplateCollection& c, const QByteArray& data,
                        TRVStyleUnits units) {
    TRVIniFile ini;
    ini.SetText(QString::fromUtf8(data));
    LoadStyleTemplatesFromINIEx(c, ini, units);
    // There is no format check: data without a "Styles" section leaves c empty and still counts as
    // success.
    return true;
}

bool SaveToRVST(const TRVStyleTemplateCollection& c, const QString& fileName, TRVStyleUnits units) {
    return files::SaveFileWhole(fileName, SaveToStreamRVST(c, units));
}

bool LoadFromRVST(TRVStyleTemplateCollection& c, const QString& fileName, TRVStyleUnits units) {
    QFile f(fileName);
    // If the file cannot be opened, c keeps its contents; otherwise they are replaced.
    if (!f.open(QIODevice::ReadOnly)) return false;
    return LoadFromStreamRVST(c, f.readAll(), units);
}

// Merges the templates of a file into c, matching by name. Ids in the file mean nothing in c, so
// the first pass brings in the contents and the second rebuilds the parent and next links through
// names.
bool InsertFromRVST(TRVStyleTemplateCollection& c, const QString& fileName, TRVStyleUnits units) {
    // The file is loaded into its own collection, because loading clears its target and c must
    // keep templates the file does not mention. A failed load returns before c is touched.
    TRVStyleTemplateCollection read;
    if (!LoadFromRVST(read, fileName, units)) return false;
    read.UpdateReferences();
    for (int i = 0; i < read.Count(); ++i) {
        const TRVStyleTemplate& t = read[i];
        int at = c.IndexOfName(t.Name);
        if (at >= 0) {
            // A template that already exists takes over the file's formatting but keeps its own id
            // and links. Other templates in c refer to it by that id, and the whole-object
            // assignment would overwrite all three.
            int id = c[at].Id, parent = c[at].ParentId, next = c[at].NextId;
            c[at] = t;
            c[at].Id = id, c[at].ParentId = parent, c[at].NextId = next;
        } else {
            TRVStyleTemplate copy = t;
            // The file's id is dropped because it may already belong to a different template in c.
            // The links are cleared as well, since they still hold ids from the file.
            copy.Id = -1;
            c.AddCopy(copy).ParentId = -1;
            c[c.Count() - 1].NextId = -1;
        }
    }
    // A separate pass is needed because a template may name a parent or successor that comes later
    // in the file. Example: a template has parent id 2 in the file, and id 2 is "Normal" there; if
    // "Normal" has id 40 in c, the parent becomes 40.
    for (int i = 0; i < read.Count(); ++i) {
        const TRVStyleTemplate& t = read[i];
        TRVStyleTemplate* target = c.FindById(c[c.IndexOfName(t.Name)].Id);
        const TRVStyleTemplate* parent = read.FindById(t.ParentId);
        const TRVStyleTemplate* next = read.FindById(t.NextId);
        if (parent && c.FindByName(parent->Name)) {
            // A parent that SetParent refuses costs just this one link; the remaining templates
            // are still processed.
            try {
                c.SetParent(*target, c.FindByName(parent->Name)->Id);
            } catch (const ERVStyleTemplateError&) {
            }
        }
        // If the file gives no successor, an existing template keeps the one it had, and a new one
        // stays at -1.
        if (next && c.FindByName(next->Name)) target->NextId = c.FindByName(next->Name)->Id;
    }
    return true;
}

// ---- whole style component ----

void SaveStyleToINI(const TRVStyle& st, TRVIniFile& ini, const QString& section) {
    // The section is rebuilt from nothing. Old keys would otherwise stand in for omitted defaults,
    // old "_Hex" keys would win over new plain text, and old picture chunks would be joined to a
    // shorter picture.
    ini.EraseSection(section);
    Writer w{ini, section};
    // With this pattern pat returns the key itself, so the component's own properties have names
    // without prefix or index.
    const QString p = "%s";
    const TRVStyle d;
    // The defaults in this list are repeated in LoadStyleFromINI and have to match one by one. If
    // only one side is changed, a style holding the old or the new default loads with the wrong
    // value.
    w.integer(p, "Units", int(st.Units), 0);
    w.integer(p, "Color", st.Color, clWindow);
    w.integer(p, "HoverColor", st.HoverColor, clNone);
    w.integer(p, "CurItemColor", st.CurItemColor, clNone);
    w.integer(p, "SelColor", st.SelColor, clHighlight);
    w.integer(p, "SelTextColor", st.SelTextColor, clHighlightText);
    w.integer(p, "ISelColor", st.ISelColor, clHighlight);
    w.integer(p, "ISelTextColor", st.ISelTextColor, clHighlightText);
    w.integer(p, "SelOpacity", st.SelOpacity, 100000);
    w.integer(p, "CheckpointColor", st.CheckpointColor, 32768);
    w.integer(p, "CheckpointEvColor", st.CheckpointEvColor, 65280);
    w.integer(p, "PageBreakColor", st.PageBreakColor, clBtnShadow);
    w.integer(p, "SoftPageBreakColor", st.SoftPageBreakColor, clBtnFace);
    w.integer(p, "LiveSpellingColor", st.LiveSpellingColor, 255);
    w.integer(p, "FloatLineColor", st.FloatLineColor, 12427914);
    w.integer(p, "SpecCharColor", st.SpecCharColor, clNone);
    w.integer(p, "JumpCursor", st.JumpCursor, 101);
    w.integer(p, "LineSelectCursor", st.LineSelectCursor, 106);
    w.boolean(p, "UseSound", st.UseSound, true);
    w.integer(p, "SelectionMode", st.SelectionMode, 1);
    w.integer(p, "SelectionStyle", st.SelectionStyle, 0);
    w.integer(p, "SpacesInTab", st.SpacesInTab, 0);
    w.integer(p, "DefTabWidth", st.DefTabWidth, 48);
    w.integer(p, "DefUnicodeStyle", st.DefUnicodeStyle, -1);
    w.integer(p, "DefCodePage", st.DefCodePage, 0);
    w.integer(p, "FieldHighlightColor", st.FieldHighlightColor, clBtnFace);
    w.integer(p, "DisabledFontColor", st.DisabledFontColor, clNone);
    w.integer(p, "FieldHighlightType", st.FieldHighlightType, 1);
    w.integer(p, "FootnoteNumbering", int(st.FootnoteNumbering), 0);
    w.integer(p, "EndnoteNumbering", int(st.EndnoteNumbering), 3);
    w.integer(p, "SidenoteNumbering", int(st.SidenoteNumbering), 1);
    w.boolean(p, "FootnotePageReset", st.FootnotePageReset, true);
    w.integer(p, "LineWrapMode", st.LineWrapMode, 2);
    w.integer(p, "SelectionHandles", st.SelectionHandles, 0);
    // Written even when zero: the loader assumes two paragraph styles if the key is missing, so an
    // empty list could not be told from an absent one.
    ini.WriteInteger(section, "ParasCount", int(st.ParaStyles.size()));
    for (size_t i = 0; i < st.ParaStyles.size(); ++i) {
        const TParaInfo& s = st.ParaStyles[i];
        // Style 0 gets names such as "ParaStyleName0" and "ParaLeftIndent0".
        QString sp = "Para%s" + QString::number(i);
        writeBaseKeys(w, sp, s, true, s.StyleTemplateId);
        writeParaKeys(w, sp, s, allPara());
        w.integer(sp, "NextParaNo", s.NextParaNo, -1);
        w.integer(sp, "DefStyleNo", s.DefStyleNo, -1);
    }
    // Written even when zero for the same reason; here the loader assumes six text styles.
    ini.WriteInteger(section, "FontsCount", int(st.TextStyles.size()));
    for (size_t i = 0; i < st.TextStyles.size(); ++i) {
        const TFontInfo& f = st.TextStyles[i];
        QString sp = "Font%s" + QString::number(i);
        writeBaseKeys(w, sp, f, true, f.StyleTemplateId);
        writeTextKeys(w, sp, f, allText());
        // Written even when false, because the loader takes the presence of this key as the sign
        // that jump settings are stored at all.
        ini.WriteBool(section, pat(sp, "Jump"), f.Jump);
        w.integer(sp, "NextStyleNo", f.NextStyleNo, -1);
        w.boolean(sp, "Unicode", f.Unicode, false);
    }
    ini.WriteInteger(section, "ListCount", int(st.ListStyles.size()));
    for (size_t i = 0; i < st.ListStyles.size(); ++i) {
        const TRVListInfo& l = st.ListStyles[i];
        QString sp = "List%s" + QString::number(i);
        // The last two arguments switch the template id off for list styles.
        writeBaseKeys(w, sp, l, false, -1);
        w.integer(sp, "LevelsCount", int(l.Levels.size()), 0);
        w.boolean(sp, "OneLevelPreview", l.OneLevelPreview, false);
        w.integer(sp, "ListId", l.ListID, 0);
        for (size_t k = 0; k < l.Levels.size(); ++k) {
            const TRVListLevel& lv = l.Levels[k];
            // Level keys carry the list index in the prefix and the level index at the end: the
            // type of level 0 in list 1 is stored as "List1LvlListType0".
            QString lp = pat(sp, QString()) + "Lvl%s" + QString::number(k);
            w.integer(lp, "ListType", int(lv.ListType), 0);
            w.integer(lp, "StartFrom", lv.StartFrom, 1);
            w.integer(lp, "ImageIndex", lv.ImageIndex, 0);
            w.text(lp, "FormatString", lv.FormatString, QString());
            w.integer(lp, "LeftIndent", lv.LeftIndent, 0);
            w.integer(lp, "FirstIndent", lv.FirstIndent, 10);
            w.integer(lp, "MarkerIndent", lv.MarkerIndent, 0);
            w.integer(lp, "MarkerAlignment", int(lv.MarkerAlignment), 0);
            w.integer(lp, "ImageWidth", lv.ImageWidth, 0);
            w.integer(lp, "ImageHeight", lv.ImageHeight, 0);
            if (lv.Picture) {
                ini.WriteString(section, pat(lp, "GraphicClass"), lv.Picture->ClassName());
                // The picture is stored as hex text split by WriteLongText. With two digits per
                // byte, 300 bytes become 600 characters, so chunk 0 holds 500 of them and chunk 1
                // the other 100. The class name is needed to build the object again.
                ini.WriteLongText(section, pat(lp, "Picture"),
                                  QString::fromLatin1(StringToHex(lv.Picture->Data())));
            }
            // The marker font is packed into one value with six comma-separated fields: name,
            // size, style letters, a constant 0, colour and charset. An example is
            // "Symbol,12,BI,0,clRed,2". The loader insists on six fields and skips the fourth.
            if (lv.Font) {
                QString letters;
                if (lv.Font->Style.Has(fsBold)) letters += 'B';
                if (lv.Font->Style.Has(fsItalic)) letters += 'I';
                if (lv.Font->Style.Has(fsUnderline)) letters += 'U';
                if (lv.Font->Style.Has(fsStrikeOut)) letters += 'S';
                ini.WriteString(section, pat(lp, "Font"),
                                QStringLiteral("%1,%2,%3,%4,%5,%6")
                                    .arg(lv.Font->Name)
                                    .arg(lv.Font->Size)
                                    .arg(letters)
                                    .arg(0)
                                    .arg(ColorToString(lv.Font->Color))
                                    .arg(lv.Font->Charset));
            }
            w.boolean(lp, "Continuous", lv.Options.Has(rvloContinuous), true);
            w.boolean(lp, "LevelReset", lv.Options.Has(rvloLevelReset), true);
            // Stores the UTF-16 code units as hex, two bytes per unit in the machine's byte order,
            // so no character needs escaping. The byte array takes its own copy of the string's
            // data.
            if (!lv.FormatStringW.isEmpty()) {
                QByteArray bytes(reinterpret_cast<const char*>(lv.FormatStringW.utf16()),
                                 lv.FormatStringW.size() * 2);
                ini.WriteString(section, pat(lp, "FormatStringW"),
                                QString::fromLatin1(StringToHex(bytes)));
            }
        }
    }
    // Templates share the section with the component's keys and are told apart by their "ST"
    // prefix. This comes after the erase at the top, so no second clearing is needed.
    SaveStyleTemplatesToINI(st.StyleTemplates, ini, section);
}

// Sets the listed properties from the file or from their defaults, so an absent section gives a
// default style with two paragraph and six text styles. Lengths are taken as they are together
// with Units; nothing is converted here.
void LoadStyleFromINI(TRVStyle& st, const TRVIniFile& ini, const QString& section) {
    Reader r{ini, section};
    const QString p = "%s";
    int u = r.integer(p, "Units", 0);
    st.Units = u == 1 ? rvstuTwips : u == 2 ? rvstuEMU : rvstuPixels;
    st.Color = r.integer(p, "Color", clWindow);
    st.HoverColor = r.integer(p, "HoverColor", clNone);
    st.CurItemColor = r.integer(p, "CurItemColor", clNone);
    st.SelColor = r.integer(p, "SelColor", clHighlight);
    st.SelTextColor = r.integer(p, "SelTextColor", clHighlightText);
    st.ISelColor = r.integer(p, "ISelColor", clHighlight);
    st.ISelTextColor = r.integer(p, "ISelTextColor", clHighlightText);
    st.SelOpacity = r.integer(p, "SelOpacity", 100000);
    st.CheckpointColor = r.integer(p, "CheckpointColor", 32768);
    st.CheckpointEvColor = r.integer(p, "CheckpointEvColor", 65280);
    st.PageBreakColor = r.integer(p, "PageBreakColor", clBtnShadow);
    st.SoftPageBreakColor = r.integer(p, "SoftPageBreakColor", clBtnFace);
    st.LiveSpellingColor = r.integer(p, "LiveSpellingColor", 255);
    st.FloatLineColor = r.integer(p, "FloatLineColor", 12427914);
    st.SpecCharColor = r.integer(p, "SpecCharColor", clNone);
    st.JumpCursor = r.integer(p, "JumpCursor", 101);
    st.LineSelectCursor = r.integer(p, "LineSelectCursor", 106);
    st.UseSound = r.boolean(p, "UseSound", true);
    st.SelectionMode = r.integer(p, "SelectionMode", 1);
    st.SelectionStyle = r.integer(p, "SelectionStyle", 0);
    st.SpacesInTab = r.integer(p, "SpacesInTab", 0);
    st.DefTabWidth = r.integer(p, "DefTabWidth", 48);
    st.DefUnicodeStyle = r.integer(p, "DefUnicodeStyle", -1);
    st.DefCodePage = r.integer(p, "DefCodePage", 0);
    st.FieldHighlightColor = r.integer(p, "FieldHighlightColor", clBtnFace);
    st.DisabledFontColor = r.integer(p, "DisabledFontColor", clNone);
    st.FieldHighlightType = r.integer(p, "FieldHighlightType", 1);
    st.FootnoteNumbering =
        clampEnum(r.integer(p, "FootnoteNumbering", 0), rvseqUpperRoman, rvseqDecimal);
    st.EndnoteNumbering =
        clampEnum(r.integer(p, "EndnoteNumbering", 3), rvseqUpperRoman, rvseqLowerRoman);
    st.SidenoteNumbering =
        clampEnum(r.integer(p, "SidenoteNumbering", 1), rvseqUpperRoman, rvseqLowerAlpha);
    st.FootnotePageReset = r.boolean(p, "FootnotePageReset", true);
    st.LineWrapMode = r.integer(p, "LineWrapMode", 2);
    st.SelectionHandles = r.integer(p, "SelectionHandles", 0);
    // Existing styles are thrown away and replaced by fresh ones, so nothing of the old list
    // survives. The limit keeps a damaged count from requesting an enormous allocation, and a
    // negative count gives an empty list.
    st.ParaStyles.assign(size_t(qBound(0, r.integer(p, "ParasCount", 2), 100000)), TParaInfo());
    for (size_t i = 0; i < st.ParaStyles.size(); ++i) {
        TParaInfo& s = st.ParaStyles[i];
        QString sp = "Para%s" + QString::number(i);
        readBaseKeys(r, sp, s, "Paragraph Style");
        s.StyleTemplateId = r.integer(sp, "StyleTemplateId", -1);
        readParaKeys(r, sp, s, allPara());
        s.NextParaNo = r.integer(sp, "NextParaNo", -1);
        s.DefStyleNo = r.integer(sp, "DefStyleNo", -1);
    }
    st.TextStyles.assign(size_t(qBound(0, r.integer(p, "FontsCount", 6), 100000)), TFontInfo());
    for (size_t i = 0; i < st.TextStyles.size(); ++i) {
        TFontInfo& f = st.TextStyles[i];
        QString sp = "Font%s" + QString::number(i);
        readBaseKeys(r, sp, f, "Font Style");
        f.StyleTemplateId = r.integer(sp, "StyleTemplateId", -1);
        // The jump cursor is left out of the set because it is handled just below, where it
        // depends on whether Jump is stored.
        readTextKeys(r, sp, f, allText() - TRVFontInfoProperties{rvfiJumpCursor});
        if (r.exists(sp, "Jump")) {
            f.Jump = r.boolean(sp, "Jump", false);
            f.JumpCursor = r.integer(sp, "JumpCursor", 101);
        } else {
            // Without a Jump key the styles at index 4 and 5 become hypertext; with the default
            // count of six these are the last two.
            f.Jump = i == 4 || i == 5;
            f.JumpCursor = 101;
        }
        f.NextStyleNo = r.integer(sp, "NextStyleNo", -1);
        f.Unicode = r.boolean(sp, "Unicode", false);
    }
    st.ListStyles.assign(size_t(qBound(0, r.integer(p, "ListCount", 0), 100000)), TRVListInfo());
    for (size_t i = 0; i < st.ListStyles.size(); ++i) {
        TRVListInfo& l = st.ListStyles[i];
        QString sp = "List%s" + QString::number(i);
        readBaseKeys(r, sp, l, "List Style");
        l.OneLevelPreview = r.boolean(sp, "OneLevelPreview", false);
        l.ListID = r.integer(sp, "ListId", 0);
        // Levels are limited per list, because this count is also read from the file and is
        // multiplied by the number of lists.
        l.Levels.assign(size_t(qBound(0, r.integer(sp, "LevelsCount", 0), 256)), TRVListLevel());
        for (size_t k = 0; k < l.Levels.size(); ++k) {
            TRVListLevel& lv = l.Levels[k];
            QString lp = pat(sp, QString()) + "Lvl%s" + QString::number(k);
            lv.ListType = clampEnum(r.integer(lp, "ListType", 0), rvlstUnicodeBullet, rvlstBullet);
            lv.StartFrom = r.integer(lp, "StartFrom", 1);
            lv.ImageIndex = r.integer(lp, "ImageIndex", 0);
            lv.FormatString = r.text(lp, "FormatString", QString());
            lv.LeftIndent = r.integer(lp, "LeftIndent", 0);
            lv.FirstIndent = r.integer(lp, "FirstIndent", 10);
            lv.MarkerIndent = r.integer(lp, "MarkerIndent", 0);
            lv.MarkerAlignment =
                clampEnum(r.integer(lp, "MarkerAlignment", 0), rvmaCenter, rvmaLeft);
            lv.ImageWidth = r.integer(lp, "ImageWidth", 0);
            lv.ImageHeight = r.integer(lp, "ImageHeight", 0);
            QString cls = ini.ReadString(section, pat(lp, "GraphicClass"), QString());
            // The picture is created only if its class is known, the joined hex text decodes and
            // at least one byte results. In the other cases the level simply has no picture and
            // loading goes on.
            if (!cls.isEmpty() && TRVGraphicClasses::Find(cls)) {
                QByteArray data;
                if (HexToStream(ini.ReadLongText(section, pat(lp, "Picture")).toLatin1(), data) &&
                    !data.isEmpty())
                    lv.Picture = std::make_shared<TRVGraphicObject>(cls, data);
            }
            QStringList font = ini.ReadString(section, pat(lp, "Font"), QString()).split(',');
            // A missing key splits into a single empty field, so this test also covers levels
            // without a font. Any count other than six leaves the font unset.
            if (font.size() == 6) {
                TRVMarkerFont mf;
                mf.Name = font[0];
                mf.Size = font[1].toInt();
                // Upper-casing lets hand-edited files use small letters; the order of the letters
                // does not matter.
                QString letters = font[2].toUpper();
                mf.Style.Set(fsBold, letters.contains('B'));
                mf.Style.Set(fsItalic, letters.contains('I'));
                mf.Style.Set(fsUnderline, letters.contains('U'));
                mf.Style.Set(fsStrikeOut, letters.contains('S'));
                // The result is not checked: text that is no colour leaves mf.Color at its initial
                // value. A size or charset that is no number becomes 0.
                StringToColor(font[4], mf.Color);
                mf.Charset = font[5].toInt();
                lv.Font = mf;
            }
            lv.Options.Set(rvloContinuous, r.boolean(lp, "Continuous", true));
            lv.Options.Set(rvloLevelReset, r.boolean(lp, "LevelReset", true));
            QString w = ini.ReadString(section, pat(lp, "FormatStringW"), QString());
            QByteArray bytes;
            // An odd byte count would end in half a UTF-16 unit, so such data is ignored. The
            // bytes are read in the machine's order, as they were written.
            if (!w.isEmpty() && HexToStream(w.toLatin1(), bytes) && bytes.size() % 2 == 0)
                lv.FormatStringW =
                    QString(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2);
        }
    }
    LoadStyleTemplatesFromINI(st.StyleTemplates, ini, section);
    // Must follow the template load, which leaves the links between templates as bare ids.
    st.StyleTemplates.UpdateReferences();
}

bool SaveStyleINI(const TRVStyle& style, const QString& fileName, const QString& section) {
    TRVIniFile ini;
    QFile existing(fileName);
    // The existing file is read first so that its other sections survive; only the named section
    // is rebuilt. Comment lines are lost, since SetText does not keep them. If the file cannot be
    // opened, the text starts out empty.
    if (existing.open(QIODevice::ReadOnly)) ini.SetText(QString::fromUtf8(existing.readAll()));
    // Closed before saving, because Windows can refuse to replace a file that is still open.
    existing.close();
    SaveStyleToINI(style, ini, section);
    return files::SaveFileWhole(fileName, ini.Text().toUtf8());
}

// Returns false only if the file cannot be opened, and style is unchanged then. A file without the
// section still succeeds and gives the defaults.
bool LoadStyleINI(TRVStyle& style, const QString& fileName, const QString& section) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) return false;
    TRVIniFile ini;
    ini.SetText(QString::fromUtf8(f.readAll()));
    LoadStyleFromINI(style, ini, section);
    return true;
}

}  // namespace fxn
