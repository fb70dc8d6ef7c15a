/*
 * Turns a document's styles into RTF text: escaped strings, the font, colour and list tables, the
 * style sheet, and the property words of paragraphs and text runs. MakeFontTable and MakeRTFTables
 * first collect fonts, colours and list counts; the writers then only look up numbers in those
 * tables, so collecting has to be finished before writing starts. TRVRTFSavingData carries the
 * tables and counts between the steps, and TRVRTFBodyState remembers what the last paragraph and
 * run used. The template form of the style sheet and the list tables also leave behind the numbers
 * by which body text refers to styles and lists, so they go before the body. Output passes through
 * RVRTFPut, which throws when a write fails.
 */
#include "richtext/RVRTFSave.h"

#include <iconv.h>

#include <QLoggingCategory>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "richtext/RVHTMLItems.h"
#include "richtext/RVHTMLText.h"
#include "richtext/RVRTFItems.h"

namespace fxn {

Q_LOGGING_CATEGORY(lcRTF, "fxn.richtext.rtf")

namespace {

QByteArray num(int v) {
    return QByteArray::number(v);
}

// One UTF-16 unit in a code page, through a converter cached per code page.
class UnitConverter {
public:
    ~UnitConverter() {
        // A failed iconv_open is cached as iconv_t(-1), which must not be passed to iconv_close.
        for (auto& [cp, cd] : cds_)
            if (cd != iconv_t(-1)) iconv_close(cd);
    }
    // Empty when the code page cannot convert at all; "?" when it cannot hold the unit.
    bool Convert(char16_t unit, int codePage, QByteArray& out) {
        // Code page 0 means none was given and is read as 1252.
        if (codePage == 0) codePage = 1252;
        // Half of a surrogate pair cannot be converted alone, so each half gets its own "?" and a
        // character outside the BMP ends up with two.
        if (QChar::isSurrogate(unit)) {
            out = "?";
            return true;
        }
        if (codePage == 65001) {
            out = QString(QChar(unit)).toUtf8();
            return true;
        }
        iconv_t cd = get(codePage);
        if (cd == iconv_t(-1)) return false;
        // The bytes are laid out low byte first by hand to match the "UTF-16LE" source encoding on
        // a host of either byte order.
        char in[2] = {char(unit & 0xFF), char(unit >> 8)};
        char buf[8];
        char* ip = in;
        size_t il = 2;
        char* op = buf;
        size_t ol = sizeof buf;
        // The descriptor is reused from call to call, so its shift state is reset first; otherwise
        // an earlier unit could affect the bytes of this one in a stateful code page.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &ip, &il, &op, &ol) == size_t(-1) || op == buf)
            out = "?";
        else
            out = QByteArray(buf, int(op - buf));
        return true;
    }

private:
    iconv_t get(int cp) {
        auto it = cds_.find(cp);
        if (it != cds_.end()) return it->second;
        const QByteArray name = "CP" + num(cp);
        iconv_t cd = iconv_open(name.constData(), "UTF-16LE");
        // Failures are stored too, so a code page that iconv does not know is tried only once per
        // thread.
        cds_[cp] = cd;
        return cd;
    }
    std::map<int, iconv_t> cds_;
};

// An iconv descriptor holds conversion state and must not be used by two threads at once, so each
// thread has its own cache, closed when the thread ends.
thread_local UnitConverter converter;

QByteArray fallbackBytes(char16_t unit, int codePage) {
    QByteArray b;
    if (converter.Convert(unit, codePage, b)) return b;
    if (converter.Convert(unit, 1252, b)) return b;
    return "?";
}

const char* fixedReplacement(char16_t u) {
    switch (u) {
        case 0x00A0:
            return "\\~";
        case 0x00AD:
            return "\\-";
        case 0x2002:
            return "{\\enspace }";
        case 0x2003:
            return "{\\emspace }";
        case 0x2005:
            return "{\\qmspace }";
        case 0x200C:
            return "\\zwnj";
        case 0x200D:
            return "\\zwj";
        case 0x2013:
            return "\\endash ";
        case 0x2014:
            return "\\emdash ";
        case 0x2018:
            return "\\lquote ";
        case 0x2019:
            return "\\rquote ";
        case 0x201C:
            return "\\ldblquote ";
        case 0x201D:
            return "\\rdblquote ";
        case 0x2022:
            return "\\bullet ";
        default:
            return nullptr;
    }
}

// A level past the end gives the last one: with 2 levels, n = 5 returns level 1. Null comes back
// only for a list without levels; n must not be negative.
const TRVListLevel* levelOf(const TRVListInfo& list, int n) {
    if (list.Levels.empty()) return nullptr;
    return &list.Levels[size_t(std::min<int>(n, int(list.Levels.size()) - 1))];
}

// The \levelnfc number of a list type. Lower Greek and image counters are written as plain decimal
// (0), the picture kinds as bullets (23), and a type not listed here as 255, no number.
int levelNfc(TRVListType t) {
    switch (t) {
        case rvlstBullet:
        case rvlstPicture:
        case rvlstImageList:
        case rvlstUnicodeBullet:
            return 23;
        case rvlstDecimal:
        case rvlstLowerGreek:
        case rvlstImageListCounter:
            return 0;
        case rvlstDecimalLeadingZero:
            return 22;
        case rvlstLowerAlpha:
            return 4;
        case rvlstUpperAlpha:
            return 3;
        case rvlstLowerRoman:
            return 2;
        case rvlstUpperRoman:
            return 1;
    }
    return 255;
}

// One byte as an RTF hex escape, 10 giving \'0A. Values over 255 lose their high bits.
QByteArray hex2(int v) {
    char b[8];
    std::snprintf(b, sizeof b, "\\'%02X", v & 0xFF);
    return b;
}

}  // namespace

// Expands the placeholders %s, %N:s and %Ns through repl, with N = 0 when no digits are given, and
// turns %% into %. "%0:s.%1:s" gives repl(0), a dot, repl(1). A percent sign that starts none of
// these is kept as text.
QString RVFormatPlaceholders(const QString& f, const std::function<QString(int)>& repl) {
    QString r;
    for (int i = 0; i < f.size(); ++i) {
        if (f[i] != u'%' || i + 1 >= f.size()) {
            r += f[i];
            continue;
        }
        if (f[i + 1] == u'%') {
            r += u'%';
            ++i;
            continue;
        }
        int j = i + 1;
        int n = 0;
        bool digits = false;
        // The bound on n stops the number from overflowing: after three digits at the latest n has
        // reached 100, or the digits are leading zeros. With "%1234:s" the scan stops before the
        // 4, no "s" follows, and the whole piece stays literal.
        while (j < f.size() && f[j].isDigit() && n < 100) {
            n = n * 10 + f[j].digitValue();
            ++j;
            digits = true;
        }
        if (digits && j < f.size() && f[j] == u':') ++j;
        if (j < f.size() && (f[j] == u's' || f[j] == u'S')) {
            r += repl(digits ? n : 0);
            // Moves to the "s" itself; the loop's own increment then steps past it.
            i = j;
            continue;
        }
        // Only the percent sign is copied here; the characters looked at after it are scanned
        // again as ordinary text.
        r += f[i];
    }
    return r;
}

namespace {

// True for a list marker that restarts numbering in an existing list and level of a numbered type.
// SaveRTFListTable97 gives such markers overrides of their own, so a change here changes the \ls
// numbers.
bool isRestartMarker(const TRVStyle& st, const TCustomRVItemInfo& item) {
    auto* m = dynamic_cast<const TRVMarkerItemInfo*>(&item);
    if (!m || item.StyleNo != rvsListMarker || !m->Reset) return false;
    if (m->ListNo < 0 || m->ListNo >= int(st.ListStyles.size())) return false;
    const auto& levels = st.ListStyles[size_t(m->ListNo)].Levels;
    if (m->Level < 0 || m->Level >= int(levels.size())) return false;
    const TRVListType t = levels[size_t(m->Level)].ListType;
    // This is a range test on the enum: it relies on the numbered types standing together from
    // rvlstDecimal to rvlstLowerGreek, and a type inserted between them would count as numbered.
    return t >= rvlstDecimal && t <= rvlstLowerGreek;
}

}  // namespace

// A short write counts as a failure and throws, so the writers below return no status. What was
// written before the failure stays in the device.
void RVRTFPut(QIODevice& s, const QByteArray& b) {
    if (!b.isEmpty() && s.write(b) != b.size())
        throw ERichViewError(QStringLiteral("Error writing RTF: ") + s.errorString());
}

bool RVRTFIsRestartMarker(const TRVStyle& st, const TCustomRVItemInfo& item) {
    return isRestartMarker(st, item);
}

// ---- escaping ----

QByteArray EscapeRTFBytes(const QByteArray& s, bool alreadyRTF, bool nbspAsTilde, bool escapeQuote,
                          bool bracesAsHex) {
    // alreadyRTF leaves braces and backslashes as they are, but control bytes and bytes from 0x80
    // up still become hex. bracesAsHex works even together with alreadyRTF, and it takes
    // precedence over escapeQuote.
    QByteArray r;
    r.reserve(s.size() + 4);
    for (char c : s) {
        const uchar u = uchar(c);
        if (!alreadyRTF && !bracesAsHex) {
            if (c == '\\' || c == '{' || c == '}') {
                r += '\\';
                r += c;
                continue;
            }
            if (escapeQuote && c == '"') {
                // Writes two backslashes and the quote. A reader turns that into a backslash and a
                // quote, which is how a quote is written inside a quoted field argument.
                r += "\\\\\"";
                continue;
            }
        }
        if (bracesAsHex && (c == '\\' || c == '{' || c == '}')) {
            r += c == '\\' ? "\\'5c" : c == '{' ? "\\'7b" : "\\'7d";
            continue;
        }
        // RTF is 7-bit text, and raw control bytes such as line breaks would be ignored by a
        // reader, so both groups go out as hex: a tab becomes \'09.
        if (u < 0x20 || u >= 0x80) {
            if (u == 0xA0 && nbspAsTilde) {
                r += "\\~";
                continue;
            }
            char b[6];
            std::snprintf(b, sizeof b, "\\'%02x", u);
            r += b;
            continue;
        }
        r += c;
    }
    return r;
}

void WriteRTFText(QByteArray& out, const QString& text, int codePage, TRVRTFTextSwitches sw) {
    const int startUC = sw.DuplicateUnicode ? 1 : 0;
    int uc = startUC;
    for (QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u >= 1 && u <= 127) {
            // A backslash in a field argument is escaped twice, once for RTF and once for the
            // field's own syntax, so one becomes four.
            if (!sw.AlreadyRTF && sw.DoubleBackslash && u == u'\\') {
                out += "\\\\\\\\";
                continue;
            }
            const char c = char(u);
            // Characters that need no escape are copied directly. The quote takes the slower way
            // because EscapeRTFBytes decides by EscapeQuote whether to change it.
            if (sw.AlreadyRTF || (u >= 0x20 && c != '\\' && c != '{' && c != '}' && c != '"'))
                out += c;
            else
                out += EscapeRTFBytes(QByteArray(1, c), sw.AlreadyRTF, false, sw.EscapeQuote,
                                      sw.BracesAsHex);
            continue;
        }
        if (!sw.AlreadyRTF)
            if (const char* f = fixedReplacement(u)) {
                out += f;
                continue;
            }
        if (sw.DuplicateUnicode || sw.AlwaysFallback) {
            const QByteArray fb = fallbackBytes(u, codePage);
            if (fb.size() != uc) {
                uc = int(fb.size());
                out += "\\uc" + num(uc);
            }
            out += "\\u" + num(int(u)) + ' ';
            // Fallback bytes are escaped as well, since the second byte of a double-byte character
            // can equal a backslash or a brace.
            out += EscapeRTFBytes(fb, false, true, sw.EscapeQuote, false);
        } else {
            out += "\\u" + num(int(u)) + ' ';
        }
    }
    if (uc != startUC) out += "\\uc" + num(startUC);
}

void WriteRTFText(QIODevice& stream, const QString& text, int codePage, TRVRTFTextSwitches sw) {
    QByteArray b;
    // The whole text is built in memory first, so the device gets a single write.
    WriteRTFText(b, text, codePage, sw);
    RVRTFPut(stream, b);
}

QByteArray EncodeRTFText(const QString& text, int codePage, bool duplicateUnicode) {
    TRVRTFTextSwitches sw;
    sw.AlwaysFallback = true;
    sw.DuplicateUnicode = duplicateUnicode;
    QByteArray b;
    WriteRTFText(b, text, codePage, sw);
    return b;
}

// For text inside a quoted field argument, such as a link target: on top of the RTF escapes,
// backslashes and quotes get the escapes that the field syntax needs.
QByteArray EncodeRTFFieldArgument(const QString& text, int codePage, bool duplicateUnicode) {
    TRVRTFTextSwitches sw;
    sw.EscapeQuote = true;
    sw.DoubleBackslash = true;
    sw.AlwaysFallback = true;
    sw.DuplicateUnicode = duplicateUnicode;
    QByteArray b;
    WriteRTFText(b, text, codePage, sw);
    return b;
}

// The variant with free switches. The list table uses it with bracesAsHex for the literal
// characters of a level's text.
QByteArray EncodeRTFTextEx(const QString& text, int codePage, bool duplicateUnicode,
                           bool bracesAsHex, bool alreadyRTF, bool alwaysFallback) {
    TRVRTFTextSwitches sw;
    sw.BracesAsHex = bracesAsHex;
    sw.AlreadyRTF = alreadyRTF;
    sw.AlwaysFallback = alwaysFallback;
    sw.DuplicateUnicode = duplicateUnicode;
    QByteArray b;
    WriteRTFText(b, text, codePage, sw);
    return b;
}

// Replaces whatever is not a letter or digit with an underscore and cuts the result to 43
// characters. Different names can meet, "a b" and "a-b" both giving "a_b", and nothing here keeps
// them apart.
QString MakeRTFBookmarkName(const QString& name) {
    QString r = name;
    for (QChar& c : r)
        if (!c.isLetterOrNumber()) c = u'_';
    return r.left(43);
}

QByteArray RVRTFCodePageBytes(const QString& text, int codePage) {
    return RVEncodeToCodePage(text, codePage);
}

// ---- tables ----

void TRVRTFTables::AddColor(TColor color) {
    // A colour's position in the list is its number in the RTF colour table, so colours are only
    // appended and duplicates ignored. clNone means no colour and takes no slot.
    if (color == clNone || FindColor(color) >= 0) return;
    FColorList.push_back(color);
}

int TRVRTFTables::FindColor(TColor color) const {
    for (size_t i = 0; i < FColorList.size(); ++i)
        if (FColorList[i] == color) return int(i);
    return -1;
}

int TRVRTFTables::GetColorIndex(TColor color) const {
    const int i = FindColor(color);
    if (i >= 0) return i;
    // Index 0 is the empty, automatic entry of the colour table, so a colour missed while
    // collecting degrades to automatic and does not break the output.
    qCWarning(lcRTF, "RTF: colour %08x was not added to the colour table; written as automatic",
              unsigned(color));
    return 0;
}

// Name, in any letter case, and charset must both match, so one font used with two charsets has
// two entries. Returns -1 when the font was not added.
int TRVRTFTables::GetFontIndex(const QString& name, int charset) const {
    const QString low = name.toLower();
    for (size_t i = 0; i < FFontTable.size(); ++i)
        if (FFontTable[i].Charset == charset && FFontTable[i].FontName.toLower() == low)
            return int(i);
    return -1;
}

// Returns the entry's number whether it is new or old, so adding the same font again is harmless.
int TRVRTFTables::AddFont(const QString& name, int charset) {
    const int i = GetFontIndex(name, charset);
    if (i >= 0) return i;
    FFontTable.push_back({name, charset});
    return int(FFontTable.size()) - 1;
}

int TRVRTFTables::AddFontFromStyle(const TCustomRVFontInfo& f) {
    return AddFont(f.FontName, f.Charset);
}

// Returns -1 when the style sets neither name nor charset and has a parent to take them from. A
// root style has no such parent, so it gets Arial with charset 1; the same two values fill in for
// whichever half is not set.
int TRVRTFTables::AddFontFromStyleEx(const TCustomRVFontInfo& f, TRVFontInfoProperties valid,
                                     bool root) {
    const bool hasName = valid.Has(rvfiFontName), hasCharset = valid.Has(rvfiCharset);
    if (!hasName && !hasCharset && !root) return -1;
    return AddFont(hasName ? f.FontName : QStringLiteral("Arial"), hasCharset ? f.Charset : 1);
}

int TRVRTFTables::AddMarkerFont(const TRVMarkerFont& font) {
    return AddFont(font.Name, font.Charset);
}

int TRVRTFTables::GetFontStyleIndex(const TCustomRVFontInfo& f) const {
    return GetFontIndex(f.FontName, f.Charset);
}

int TRVRTFTables::GetMarkerFontIndex(const TRVMarkerFont& font) const {
    return GetFontIndex(font.Name, font.Charset);
}

// The map's position is the style number and its value the template index; a paragraph-and-text
// template takes two positions in a row, paragraph half first. With a paragraph, a
// paragraph-and-text and a text template the map is 0, -1, 1, 1, 2, so template 1 is number 2 as a
// paragraph style and 3 as a character style. The -1 is the slot of Default Paragraph Font.
int TRVRTFTables::GetStyleSheetIndex(int t, bool charStyle) const {
    for (size_t i = 0; i < FStyleSheetMap.size(); ++i)
        if (FStyleSheetMap[i] == t) {
            if (charStyle && i + 1 < FStyleSheetMap.size() && FStyleSheetMap[i + 1] == t)
                return int(i) + 1;
            return int(i);
        }
    return -1;
}

// The \lang number that goes with a font charset. Callers take 0 as a sign to write no \lang at
// all; a charset not listed gives 1024, which they do write.
int RVRTFCharsetLanguage(int charset) {
    switch (charset) {
        case 0:
        case 1:
        case 178:
        case 186:
        case 238:
            return 0;
        case 128:
            return 1041;
        case 129:
            return 1042;
        case 130:
            return 2066;
        case 134:
            return 2052;
        case 136:
            return 1028;
        case 161:
            return 1032;
        case 162:
            return 1055;
        case 163:
            return 1066;
        case 177:
            return 1037;
        case 204:
            return 1049;
        case 222:
            return 1054;
        default:
            return 1024;
    }
}

// Chooses between the two style sheet forms. The table builder, the style sheet writer and the
// body groups all ask here, so that the style numbers in the body fit the sheet that was written.
bool RVRTFUsesStyleTemplates(const TCustomRVData& data) {
    const TRVDocument* root = data.GetRootDocument();
    const TRVStyle* st = data.GetRVStyle();
    return root && st && root->RootProperties.UseStyleTemplates && st->Templates().Count() > 0;
}

// Rebuilds the font table from scratch. styleToFont runs parallel to the text styles and
// templateToFont to the templates, where -1 means that the template names no font.
void MakeFontTable(const TRVStyle& st, bool useTemplates, TRVRTFTables& tables,
                   std::vector<int>& styleToFont, std::vector<int>& templateToFont) {
    tables.ClearFonts();
    styleToFont.clear();
    templateToFont.clear();
    for (const TFontInfo& f : st.TextStyles) styleToFont.push_back(tables.AddFontFromStyle(f));
    if (useTemplates) {
        const auto& ts = st.Templates();
        for (int i = 0; i < ts.Count(); ++i) {
            const TRVStyleTemplate& t = ts[i];
            // A template whose parent does not exist has nothing to inherit a font from and must
            // name one. Pure text templates are left out, as they only add to the run they are
            // applied to.
            const bool root = ts.FindById(t.ParentId) == nullptr && t.Kind != rvstkText;
            templateToFont.push_back(
                tables.AddFontFromStyleEx(t.TextStyle, t.ValidTextProperties, root));
        }
    }
    // Marker fonts get no index list of their own; RVWriteRTFMarkerFont finds them again by name
    // and charset.
    for (const TRVListInfo& l : st.ListStyles)
        for (const TRVListLevel& lv : l.Levels)
            if (lv.Font) tables.AddMarkerFont(*lv.Font);
}

void FillRTFTables(TCustomRVData& data, TRVRTFTables* tables, std::vector<int>& counts) {
    for (int i = 0; i < data.ItemCount(); ++i) {
        TCustomRVItemInfo* item = data.GetItem(i);
        // Negative style numbers mark items that are not plain text. Text runs need no visit here
        // because their colours come from the text styles, which MakeRTFTables adds.
        if (item->StyleNo < 0) RVFillItemRTFTables(*item, tables, counts, data);
    }
}

// Collects colours and, for each list style, the number of overrides it will need. tables may be
// null, in which case only the counts are gathered.
void MakeRTFTables(TCustomRVData& data, TRVRTFTables* tables, std::vector<int>& counts,
                   bool addDefColors, const std::vector<TCustomRVData*>& documents) {
    const TRVStyle& st = *data.GetRVStyle();
    counts.clear();
    if (tables) {
        tables->ClearColors();
        // The first colour added gets index 0, the entry that RVWriteRTFColorTable leaves empty as
        // automatic. Adding the window text colour first reserves that slot for it.
        if (addDefColors) tables->AddColor(clWindowText);
        for (const TFontInfo& f : st.TextStyles)
            for (TColor c : {f.Color, f.BackColor, f.HoverColor, f.HoverBackColor, f.UnderlineColor,
                             f.HoverUnderlineColor})
                tables->AddColor(c);
        for (const TParaInfo& p : st.ParaStyles) {
            if (p.Border.Style != rvbNone) tables->AddColor(p.Border.Color);
            tables->AddColor(p.Background.Color);
        }
        if (RVRTFUsesStyleTemplates(data)) {
            const auto& ts = st.Templates();
            for (int i = 0; i < ts.Count(); ++i) {
                const TRVStyleTemplate& t = ts[i];
                const auto& v = t.ValidTextProperties;
                const auto& f = t.TextStyle;
                // Template colours are collected only where the property is set; the other fields
                // hold values that do not belong to the template.
                if (v.Has(rvfiColor)) tables->AddColor(f.Color);
                if (v.Has(rvfiBackColor)) tables->AddColor(f.BackColor);
                if (v.Has(rvfiHoverColor)) tables->AddColor(f.HoverColor);
                if (v.Has(rvfiHoverBackColor)) tables->AddColor(f.HoverBackColor);
                if (v.Has(rvfiUnderlineColor)) tables->AddColor(f.UnderlineColor);
                if (v.Has(rvfiHoverUnderlineColor)) tables->AddColor(f.HoverUnderlineColor);
                if (t.ValidParaProperties.Has(rvpiBorder_Color))
                    tables->AddColor(t.ParaStyle.Border.Color);
                if (t.ValidParaProperties.Has(rvpiBackground_Color))
                    tables->AddColor(t.ParaStyle.Background.Color);
            }
        }
    }
    for (const TRVListInfo& l : st.ListStyles) {
        // Each list starts at 1 for its plain override, the one without a restart. This loop has
        // to come before the documents are scanned, so that counts has an entry for each list by
        // then.
        counts.push_back(1);
        if (tables)
            for (const TRVListLevel& lv : l.Levels)
                if (lv.Font) tables->AddColor(lv.Font->Color);
    }
    for (TCustomRVData* d : documents)
        if (d) FillRTFTables(*d, tables, counts);
}

// Entry i is written as \f with number i, the same number that AddFont returned, so no font may be
// added or removed after the body has begun to use them.
void RVWriteRTFFontTable(QIODevice& s, const TRVRTFTables& tables, bool duplicateUnicode) {
    QByteArray b = "{\\fonttbl";
    for (size_t i = 0; i < tables.FFontTable.size(); ++i) {
        const auto& f = tables.FFontTable[i];
        b += "{\\f" + num(int(i)) + "\\fnil";
        // Charset 1 is the default charset and is left unsaid.
        if (f.Charset != 1) b += "\\fcharset" + num(f.Charset);
        b += ' ' + EncodeRTFText(f.FontName, 0, duplicateUnicode) + ";}";
    }
    b += '}';
    RVRTFPut(s, b);
}

void RVWriteRTFColorTable(QIODevice& s, const TRVRTFTables& tables) {
    // The lone semicolon is entry 0, the automatic colour. The loop therefore starts at 1, and
    // list indexes and RTF numbers stay equal.
    QByteArray b = "{\\colortbl;";
    for (size_t i = 1; i < tables.FColorList.size(); ++i) {
        // A colour keeps red in the lowest byte and blue in the third: 0x0000FF is written as
        // \red255\green0\blue0.
        const TColor rgb = RVColorToRGB(tables.FColorList[i]);
        b += "\\red" + num(rgb & 0xFF) + "\\green" + num((rgb >> 8) & 0xFF) + "\\blue" +
             num((rgb >> 16) & 0xFF) + ';';
    }
    b += '}';
    RVRTFPut(s, b);
}

// Asks the application's handler for extra RTF to insert at this point. The code is encoded but
// not escaped, so the handler must supply valid RTF with balanced braces. Without a handler the
// result is empty.
QByteArray RVRTFExtraCode(TCustomRVData& data, TRVRTFSaveArea area, TCustomRVItemInfo* obj,
                          int index1, int index2, bool inStyleSheet) {
    TRVDataRootEvents* ev = data.GetRootEvents();
    if (!ev || !ev->OnSaveRTFExtra) return {};
    const QString code = ev->OnSaveRTFExtra(int(area), obj, index1, index2, inStyleSheet);
    if (code.isEmpty()) return {};
    return RVEncodeToCodePage(code, data.GetRVStyle() ? data.GetRVStyle()->DefCodePage : 0);
}

// ---- property groups ----

namespace {

// Appends the character property words, mostly just those that differ from RTF's defaults. No
// delimiter follows the last word, so the caller has to add a space or go on with a backslash or
// brace.
void fontProps(QByteArray& b, const TRVStyle& st, const TRVRTFTables& tables,
               const TCustomRVFontInfo& f, bool inherited) {
    if (f.Style.Has(fsBold)) b += "\\b";
    if (f.Style.Has(fsItalic)) b += "\\i";
    if (f.Style.Has(fsUnderline)) {
        // Indexed by UnderlineType, so the order of the words must follow that enum and a new
        // underline type needs a word here.
        static const char* const words[] = {
            "ul",      "ulth",      "uldb",    "uld",       "ulthd",    "uldash",    "ulthdash",
            "ulldash", "ulthldash", "uldashd", "ulthdashd", "uldashdd", "ulthdashdd"};
        b += QByteArray("\\") + words[int(f.UnderlineType)];
        if (f.UnderlineColor != clNone) b += "\\ulc" + num(tables.GetColorIndex(f.UnderlineColor));
    }
    if (f.Style.Has(fsStrikeOut)) b += "\\strike";
    if (f.SubSuperScriptType == rvsssSubscript) b += "\\sub";
    if (f.SubSuperScriptType == rvsssSuperScript) b += "\\super";
    if (f.VShift != 0) {
        const int m = int(std::lround(double(std::abs(f.SizeDouble)) * std::abs(f.VShift) / 100.0));
        b += (f.VShift > 0 ? "\\up" : "\\dn") + num(m);
    }
    if (f.CharScale != 100) b += "\\charscalex" + num(f.CharScale);
    if (f.CharSpacing != 0) b += "\\expndtw" + num(st.ToTwips(f.CharSpacing));
    if (f.StyleEx.Has(rvfsAllCaps)) b += "\\caps";
    if (f.BiDiMode == rvbdLeftToRight) b += "\\ltrch";
    if (f.BiDiMode == rvbdRightToLeft) b += "\\rtlch";
    if (f.Charset != 1 && RVRTFCharsetLanguage(f.Charset) != 0)
        b += "\\lang" + num(RVRTFCharsetLanguage(f.Charset));
    if (f.Options.Has(rvteoHidden)) b += "\\v";
    // \protect is a single switch, so it is written only when the text is guarded against both
    // changing and deleting.
    if (f.Protection.Has(rvprModifyProtect) && f.Protection.Has(rvprDeleteProtect))
        b += "\\protect";
    // SizeDouble is already in the half-points that \fs expects. For a style that inherits, 20 is
    // taken as not set and the size is left to the parent.
    if (!(inherited && f.SizeDouble == 20)) b += "\\fs" + num(f.SizeDouble);
    if (f.BackColor != clNone) b += "\\chcbpat" + num(tables.GetColorIndex(f.BackColor));
    if (f.Color != clWindowText) b += "\\cf" + num(tables.GetColorIndex(f.Color));
}

// The uneven thick and thin borders need mirrored words on opposite sides; second is true for the
// right and bottom sides. An unknown style gives no word.
QByteArray borderWord(TRVBorderStyle s, bool second) {
    switch (s) {
        case rvbSingle:
            return "\\brdrs";
        case rvbDouble:
            return "\\brdrdb";
        case rvbTriple:
            return "\\brdrtriple";
        case rvbThickInside:
            return second ? "\\brdrtnthmg" : "\\brdrthtnmg";
        case rvbThickOutside:
            return second ? "\\brdrthtnmg" : "\\brdrtnthmg";
        default:
            return {};
    }
}

// Appends the paragraph property words, again without a closing delimiter. fili, when not empty,
// replaces the paragraph's own indents with those of its list level, and tabs at or before minTab
// are dropped.
void paraProps(QByteArray& b, const TRVStyle& st, const TRVRTFTables& tables,
               const TCustomRVParaInfo& p, int minTab, const QByteArray& fili) {
    auto tw = [&](int v) { return num(st.ToTwips(v)); };
    if (p.BiDiMode == rvbdLeftToRight) b += "\\ltrpar";
    if (p.BiDiMode == rvbdRightToLeft) b += "\\rtlpar";
    switch (p.LineSpacingType) {
        case rvlsPercent:
            // With \slmult1 a value of 240 is single spacing, so 150 percent becomes \sl360.
            if (p.LineSpacing != 100) b += "\\sl" + num(p.LineSpacing * 240 / 100) + "\\slmult1";
            break;
        case rvlsLineHeightAtLeast:
            b += "\\sl" + tw(p.LineSpacing) + "\\slmult0";
            break;
        case rvlsLineHeightExact:
            // A negative \sl means an exact line height, a positive one a minimum, so the sign is
            // the only difference from the case above.
            b += "\\sl" + num(-st.ToTwips(p.LineSpacing)) + "\\slmult0";
            break;
        default:
            break;
    }
    if (p.Options.Has(rvpaoKeepLinesTogether)) b += "\\keep";
    if (p.Options.Has(rvpaoKeepWithNext)) b += "\\keepn";
    if (p.Options.Has(rvpaoWidowOrphanControl)) b += "\\widctlpar";
    if (!fili.isEmpty())
        b += fili;
    else
        b += "\\fi" + tw(p.FirstIndent) + "\\li" + tw(p.LeftIndent);
    for (const TRVTabInfo& t : p.Tabs) {
        if (t.Position <= minTab) continue;
        if (t.Align == rvtaRight) b += "\\tqr";
        if (t.Align == rvtaCenter) b += "\\tqc";
        if (!t.Leader.isEmpty()) {
            const QChar c = t.Leader[0];
            // Only the first character of the leader counts, and one that RTF has no word for
            // becomes a row of dots.
            b += c == u'-'      ? "\\tlhyph"
                 : c == u'='    ? "\\tleq"
                 : c == u'_'    ? "\\tlul"
                 : c == u'\xB7' ? "\\tlmdot"
                                : "\\tldot";
        }
        b += "\\tx" + tw(t.Position);
    }
    // The letters completing \ql, \qr, \qc, \qj and \qd, indexed by Alignment, so their order must
    // follow that enum.
    static const char align[] = {'l', 'r', 'c', 'j', 'd'};
    b += QByteArray("\\q") + align[int(p.Alignment)] + "\\ri" + tw(p.RightIndent);
    // RTF counts outline levels from 0: levels 1 to 9 are written as 0 to 8, and other values mean
    // body text and write nothing.
    if (p.OutlineLevel >= 1 && p.OutlineLevel <= 9) b += "\\outlinelevel" + num(p.OutlineLevel - 1);
    if (p.Background.Color != clNone)
        b += "\\cbpat" + num(tables.GetColorIndex(p.Background.Color));
    const TRVBorder& br = p.Border;
    const bool hasBorder = br.Style != rvbNone && br.Color != clNone;
    if (hasBorder) {
        b += "\\brdrbtw";
        // The two uneven styles are written with twice the width: Width 2 goes out as 4.
        const int w =
            br.Style == rvbThickInside || br.Style == rvbThickOutside ? 2 * br.Width : br.Width;
        const QByteArray tail =
            "\\brdrcf" + num(tables.GetColorIndex(br.Color)) + "\\brdrw" + tw(w);
        const QByteArray w1 = borderWord(br.Style, false) + tail;
        const QByteArray w2 = borderWord(br.Style, true) + tail;
        auto side = [&](bool vis, const char* word, int offs, const QByteArray& bw) {
            if (!vis) return;
            b += QByteArray(word) + "\\brsp" + num(offs >= 1 ? st.ToTwips(offs) : 0) + bw;
        };
        side(br.VisibleBorders.Left, "\\brdrl", br.BorderOffsets.Left, w1);
        side(br.VisibleBorders.Top, "\\brdrt", br.BorderOffsets.Top, w1);
        side(br.VisibleBorders.Right, "\\brdrr", br.BorderOffsets.Right, w2);
        side(br.VisibleBorders.Bottom, "\\brdrb", br.BorderOffsets.Bottom, w2);
    }
    // The visible border and its offset are taken out of the spacing on their side. With
    // SpaceBefore 10, a total border width of 3 and an offset of 2, \sb gets 5; a result below
    // zero is written as 0.
    int sb = p.SpaceBefore, sa = p.SpaceAfter;
    if (br.Style != rvbNone && br.Width > 0) {
        const int total = br.TotalWidth();
        if (br.VisibleBorders.Top)
            sb -= total + (br.BorderOffsets.Top >= 1 ? br.BorderOffsets.Top : 0);
        if (br.VisibleBorders.Bottom)
            sa -= total + (br.BorderOffsets.Bottom >= 1 ? br.BorderOffsets.Bottom : 0);
    }
    b += "\\sb" + tw(std::max(0, sb)) + "\\sa" + tw(std::max(0, sa));
}

}  // namespace

void RVWriteRTFTextStyleGroup(QIODevice& s, TCustomRVData& data, TRVRTFSavingData& sd,
                              TRVRTFBodyState* body, int index, const TCustomRVFontInfo* obj,
                              bool inStyleSheet, bool inherited) {
    // The style comes from index when it is valid, otherwise from obj, otherwise from the first
    // style or a default one. An index past the end is read as 0; pass -1 to have obj used.
    const TRVStyle& st = *data.GetRVStyle();
    const TRVRTFTables& tables = *sd.RTFTables;
    const int count = int(st.TextStyles.size());
    if (index >= count) index = 0;
    const TCustomRVFontInfo* f = obj;
    if (index >= 0 && index < count) f = &st.TextStyles[size_t(index)];
    static const TFontInfo substitute;
    if (!f) f = count > 0 ? &st.TextStyles[0] : &substitute;
    QByteArray b;
    if (!inStyleSheet && index >= 0) {
        if (RVRTFUsesStyleTemplates(data)) {
            const int id = f->StyleTemplateId;
            int no = -1;
            // Neighbouring runs often share a template, so the last lookup is kept in the body
            // state, including a failed one (-1).
            if (body && body->LastTextTemplateId == id) {
                no = body->LastTextTemplateNo;
            } else {
                const int ti = id > 0 ? st.Templates().IndexOfId(id) : -1;
                no = ti >= 0 ? tables.GetStyleSheetIndex(ti, true) : -1;
                if (body) body->LastTextTemplateId = id, body->LastTextTemplateNo = no;
            }
            if (no >= 0) b += "\\cs" + num(no);
        } else if (sd.Options.Has(rvrtfSaveStyleSheet) && st.TextStyles[size_t(index)].Standard) {
            // Without templates, character styles are numbered after all paragraph styles: with 5
            // of those, text style 2 is \cs7. RVWriteRTFStyleSheet uses the same sum, and the two
            // must stay equal.
            b += "\\cs" + num(index + int(st.ParaStyles.size()));
        }
        if (body) body->LastTextStyle = index;
    }
    // Only an indexed style has a font number here. When obj is used the caller writes \f itself.
    if (index >= 0 && index < int(sd.StyleToFont.size()) && sd.StyleToFont[size_t(index)] >= 0)
        b += "\\f" + num(sd.StyleToFont[size_t(index)]);
    fontProps(b, st, tables, *f, inherited);
    // Inside a hidden parent, text is hidden even if its own style is not, so the word is added
    // here.
    if (!f->Options.Has(rvteoHidden) && body && body->HiddenParent && !inStyleSheet) b += "\\v ";
    b += RVRTFExtraCode(data, rv_rtfs_TextStyle, nullptr, index, -1, inStyleSheet);
    // The space ends the last control word; without it the first letters of the text would be read
    // as part of that word.
    b += ' ';
    RVRTFPut(s, b);
}

void RVWriteRTFParaGroup(QIODevice& s, TCustomRVData& data, TRVRTFSavingData& sd,
                         TRVRTFBodyState* body, int index, const TCustomRVParaInfo* obj,
                         bool inStyleSheet, TCustomRVItemInfo* startItem) {
    // The style is chosen as in RVWriteRTFTextStyleGroup. startItem may be null; a list marker
    // there makes the paragraph take its indents from the list level.
    const TRVStyle& st = *data.GetRVStyle();
    const TRVRTFTables& tables = *sd.RTFTables;
    const int count = int(st.ParaStyles.size());
    if (index >= count) index = 0;
    const TCustomRVParaInfo* p = obj;
    if (index >= 0 && index < count) p = &st.ParaStyles[size_t(index)];
    static const TParaInfo substitute;
    if (!p) p = count > 0 ? &st.ParaStyles[0] : &substitute;
    QByteArray b;
    if (!inStyleSheet && index >= 0) {
        if (RVRTFUsesStyleTemplates(data)) {
            const int id = p->StyleTemplateId;
            int no = -1;
            if (body && body->LastParaTemplateId == id) {
                no = body->LastParaTemplateNo;
            } else {
                const int ti = id > 0 ? st.Templates().IndexOfId(id) : -1;
                no = ti >= 0 ? tables.GetStyleSheetIndex(ti, false) : -1;
                if (body) body->LastParaTemplateId = id, body->LastParaTemplateNo = no;
            }
            if (no >= 0) b += "\\s" + num(no);
        } else if (sd.Options.Has(rvrtfSaveStyleSheet) && st.ParaStyles[size_t(index)].Standard) {
            b += "\\s" + num(index);
        }
        if (body) body->LastParaStyle = index;
    }
    QByteArray fili;
    int minTab = 0;
    int level = -1;
    if (auto* m = dynamic_cast<TRVMarkerItemInfo*>(startItem)) {
        int ln = 0;
        if (const TRVListLevel* lv = RVMarkerLevel(st, *m, &ln)) {
            // These are the same indents and tab that SaveRTFListTable97 writes for the level, so
            // change both together. \fi is relative to \li: a marker at 24 with text at 48 gives a
            // first line of -24, converted to twips.
            fili = "\\li" + num(st.ToTwips(lv->LeftIndent)) + "\\fi" +
                   num(st.ToTwips(lv->MarkerIndent - lv->LeftIndent)) + "\\jclisttab\\tx" +
                   num(st.ToTwips(lv->FirstIndent + lv->LeftIndent));
            minTab = lv->FirstIndent + lv->LeftIndent;
            // Packs list and level into one number, which stays unique while levels are below 16:
            // list 2, level 3 is 35. -1 stands for no list.
            level = m->ListNo * 16 + ln;
        }
    }
    if (body && !inStyleSheet) body->LastListLevel = level;
    paraProps(b, st, tables, *p, minTab, fili);
    if (!inStyleSheet) {
        const int lvl = body ? body->Level : 0;
        // \intbl alone means the first table level; outside tables and in nested ones the depth is
        // given by \itap, 0 being the main text.
        b += lvl == 1 ? QByteArray("\\intbl") : "\\itap" + num(lvl);
        if (sd.SavePageBreakBeforePara) {
            b += "\\pagebb";
            // The request holds for one paragraph only, so it is cleared as soon as it has been
            // written.
            sd.SavePageBreakBeforePara = false;
        }
    }
    if (index >= 0) b += RVRTFExtraCode(data, rv_rtfs_ParaStyle, nullptr, index, -1, inStyleSheet);
    b += ' ';
    RVRTFPut(s, b);
}

void RVWriteRTFMarkerFont(QIODevice& s, const TRVStyle& st, TRVRTFSavingData& sd,
                          const TRVMarkerFont& font) {
    // The words end without a delimiter, so a backslash or a brace has to follow.
    QByteArray b;
    const int fi = sd.RTFTables->GetMarkerFontIndex(font);
    if (fi >= 0) b += "\\f" + num(fi);
    if (font.Style.Has(fsBold)) b += "\\b";
    if (font.Style.Has(fsItalic)) b += "\\i";
    if (font.Style.Has(fsUnderline)) b += "\\ul";
    if (font.Style.Has(fsStrikeOut)) b += "\\strike";
    // Marker sizes are whole points, unlike SizeDouble, and are doubled into half-points.
    b += "\\fs" + num(font.Size * 2);
    // The language is also left out when the marker's charset equals that of the first text style.
    const int cs0 = st.TextStyles.empty() ? 1 : st.TextStyles[0].Charset;
    if (font.Charset != 1 && font.Charset != cs0 && RVRTFCharsetLanguage(font.Charset) != 0)
        b += "\\lang" + num(RVRTFCharsetLanguage(font.Charset));
    if (font.Color != clWindowText) b += "\\cf" + num(sd.RTFTables->GetColorIndex(font.Color));
    RVRTFPut(s, b);
}

// ---- style sheet ----

void RVWriteRTFStyleSheet(QIODevice& s, TCustomRVData& data, TRVRTFSavingData& sd,
                          const std::vector<int>& templateToFont) {
    // Writes one of two forms. Without templates, the standard styles appear under their own
    // indexes. With templates, the sheet also fills the map that the body groups use to find \s
    // and \cs numbers, so it has to be written before them, and after MakeFontTable, which
    // supplies templateToFont.
    const TRVStyle& st = *data.GetRVStyle();
    const int dcp = st.DefCodePage;
    const bool dup = sd.Options.Has(rvrtfDuplicateUnicode);
    if (!RVRTFUsesStyleTemplates(data)) {
        RVRTFPut(s, "{\\stylesheet");
        for (size_t i = 0; i < st.ParaStyles.size(); ++i) {
            // Skipped styles leave gaps in the numbering; the numbers must not be closed up, since
            // the body refers to styles by index.
            if (!st.ParaStyles[i].Standard) continue;
            RVRTFPut(s, "{\\s" + num(int(i)));
            RVWriteRTFParaGroup(s, data, sd, nullptr, int(i), nullptr, true, nullptr);
            RVRTFPut(s, EncodeRTFText(st.ParaStyles[i].StyleName, dcp, dup) + ";}");
        }
        for (size_t i = 0; i < st.TextStyles.size(); ++i) {
            if (!st.TextStyles[i].Standard) continue;
            RVRTFPut(s, "{\\*\\cs" + num(int(i + st.ParaStyles.size())));
            RVWriteRTFTextStyleGroup(s, data, sd, nullptr, int(i), nullptr, true, false);
            RVRTFPut(s, EncodeRTFText(st.TextStyles[i].StyleName, dcp, dup) + ";}");
        }
        RVRTFPut(s, "}");
        return;
    }
    const auto& ts = st.Templates();
    TRVRTFTables& tables = *sd.RTFTables;
    tables.ClearStyleSheetMap();
    bool dpf = false;
    // The map is completed before anything is written because a template may name a parent or a
    // next style that comes later in the list.
    for (int i = 0; i < ts.Count(); ++i) {
        if (ts[i].Kind != rvstkPara && !dpf) {
            tables.AddStyleSheetMap(-1);
            dpf = true;
        }
        tables.AddStyleSheetMap(i);
        if (ts[i].Kind == rvstkParaText) tables.AddStyleSheetMap(i);
    }
    RVRTFPut(s, "{\\stylesheet");
    int n = 0;
    sd.DefParaFontNo = -1;
    const TRVStyleTemplate* normal = ts.NormalStyleTemplate();
    for (int i = 0; i < ts.Count(); ++i) {
        const TRVStyleTemplate& t = ts[i];
        const bool charT = t.Kind == rvstkText;
        // Same test as in the map loop above, so this entry lands on the number held by the -1
        // slot. If the two loops drifted apart, all later style numbers would be wrong.
        if (t.Kind != rvstkPara && sd.DefParaFontNo < 0) {
            RVRTFPut(s, "{\\*\\cs" + num(n) +
                            " \\additive \\ssemihidden \\sunhideused Default Paragraph Font;}");
            sd.DefParaFontNo = n++;
        }
        if (charT) {
            RVRTFPut(s, "{\\*\\cs" + num(n) + " \\additive");
        } else {
            RVRTFPut(s, "{\\s" + num(n));
            TParaInfo fresh;
            // Only the properties the template sets are copied; the rest keep the defaults of a
            // fresh object.
            fresh.AssignProps(t.ParaStyle, t.ValidParaProperties);
            RVWriteRTFParaGroup(s, data, sd, nullptr, -1, &fresh, true, nullptr);
        }
        QByteArray b;
        const int pi = ts.IndexOfId(t.ParentId);
        if (pi >= 0) b += "\\sbasedon" + num(tables.GetStyleSheetIndex(pi, charT));
        const int ni = ts.IndexOfId(t.NextId);
        // Without \snext a style is followed by itself, so that case needs no word.
        if (ni >= 0 && ni != i) b += "\\snext" + num(tables.GetStyleSheetIndex(ni, charT));
        // The character half is written right after this one, under n + 1, and links back with n -
        // 1.
        if (t.Kind == rvstkParaText) b += "\\slink" + num(n + 1);
        const int font = size_t(i) < templateToFont.size() ? templateToFont[size_t(i)] : -1;
        if (font != -1) b += "\\f" + num(font);
        RVRTFPut(s, b);
        TFontInfo ftext;
        ftext.AssignProps(t.TextStyle, t.ValidTextProperties);
        {
            QByteArray g;
            fontProps(g, st, tables, ftext, charT || pi >= 0);
            RVRTFPut(s, g + ' ');
        }
        RVRTFPut(s, RVRTFExtraCode(data, rv_rtfs_StyleTemplate, nullptr, i, -1, true) +
                        EncodeRTFText(t.Name, dcp, dup) + ";}");
        ++n;
        if (t.Kind == rvstkParaText) {
            QByteArray c = "{\\*\\cs" + num(n) + " \\additive\\slink" + num(n - 1);
            // The character half is based on the parent's character half. Under the Normal
            // template it is based on Default Paragraph Font instead.
            if (pi >= 0) {
                const int base = (normal && &ts[pi] == normal)
                                     ? sd.DefParaFontNo
                                     : tables.GetStyleSheetIndex(pi, true);
                c += "\\sbasedon" + num(base);
            }
            if (font != -1) c += "\\f" + num(font);
            fontProps(c, st, tables, ftext, true);
            c += ' ';
            c += RVRTFExtraCode(data, rv_rtfs_StyleTemplateText, nullptr, i, -1, true);
            // The two halves are separate styles in the sheet and need different names.
            QString name = t.Name + QStringLiteral(" Text");
            name = ts.MakeNameUnique(name);
            c += EncodeRTFText(name, dcp, dup) + ";}";
            RVRTFPut(s, c);
            // The second step matches the second map entry of a paragraph-and-text template.
            ++n;
        }
    }
    RVRTFPut(s, "}");
}

// ---- list tables ----

void SaveRTFListTable97(QIODevice& s, TCustomRVData& data, TRVRTFSavingData& sd,
                        const std::vector<TCustomRVData*>& documents) {
    // Writes the list definitions and then the overrides that paragraphs refer to by \ls. It needs
    // the counts from MakeRTFTables and replaces them at the end, so the counts must be rebuilt
    // before another save.
    const TRVStyle& st = *data.GetRVStyle();
    const char* CRLF = "\r\n";
    if (st.ListStyles.empty()) {
        RVRTFPut(s, CRLF);
        return;
    }
    const int dcp = st.DefCodePage;
    const bool dup = sd.Options.Has(rvrtfDuplicateUnicode);
    // The fixed seed makes repeated saves of the same lists give the same ids.
    std::mt19937 gen(20240601u);
    std::uniform_int_distribution<int> dist(0, 2147483646);
    std::set<int> drawn;
    auto draw = [&]() {
        int v;
        // Template ids and list ids share one set of drawn numbers, so no id occurs twice in the
        // tables.
        do v = dist(gen);
        while (!drawn.insert(v).second);
        return v;
    };
    std::vector<int> listIds;
    RVRTFPut(s, "{\\*\\listtable");
    for (size_t li = 0; li < st.ListStyles.size(); ++li) {
        const TRVListInfo& list = st.ListStyles[li];
        QByteArray b = "{\\list\\listtemplateid" + num(draw());
        if (list.Levels.size() == 1) b += "\\listsimple1";
        b += RVRTFExtraCode(data, rv_rtfs_ListStyle, nullptr, int(li), -1, false);
        RVRTFPut(s, b + CRLF);
        // RTF knows simple lists with one level and full lists with nine. A list of, say, 3 levels
        // is filled up by repeating its last one through levelOf, and a list without levels never
        // reaches that call.
        const int levels = list.Levels.empty() ? 0 : list.Levels.size() == 1 ? 1 : 9;
        for (int n = 0; n < levels; ++n) {
            const TRVListLevel& lv = *levelOf(list, n);
            const int nfc = levelNfc(lv.ListType);
            QByteArray l = "{\\listlevel\\levelnfc" + num(nfc) + "\\leveljc" +
                           num(lv.MarkerAlignment == rvmaCenter  ? 1
                               : lv.MarkerAlignment == rvmaRight ? 2
                                                                 : 0) +
                           "\\li" + num(st.ToTwips(lv.LeftIndent)) + "\\fi" +
                           num(st.ToTwips(lv.MarkerIndent - lv.LeftIndent)) + "\\jclisttab\\tx" +
                           num(st.ToTwips(lv.FirstIndent + lv.LeftIndent));
            if (nfc != 23) l += "\\levelstartat" + num(lv.StartFrom);
            if (lv.Options.Has(rvloLegalStyleNumbering)) l += "\\levellegal1";
            if (!lv.Options.Has(rvloLevelReset)) l += "\\levelnorestart1";
            QByteArray text, numbers;
            switch (lv.ListType) {
                case rvlstBullet:
                case rvlstUnicodeBullet: {
                    const QString f =
                        lv.ListType == rvlstUnicodeBullet ? lv.MarkerFormat() : lv.FormatString;
                    // A level text starts with its length in characters, taken before escaping.
                    text = hex2(int(f.size())) + EncodeRTFTextEx(f, dcp, dup, false, false, false);
                    break;
                }
                case rvlstDecimal:
                case rvlstDecimalLeadingZero:
                case rvlstLowerAlpha:
                case rvlstUpperAlpha:
                case rvlstLowerRoman:
                case rvlstUpperRoman:
                case rvlstImageListCounter: {
                    const QString f = lv.FormatString;
                    // Each placeholder becomes one marker character, U+0001 for level 0 up to
                    // U+0009 for level 8, so that length and positions can be counted on the plain
                    // string. Deeper levels turn into a question mark.
                    const QString marked = RVFormatPlaceholders(f, [](int i) {
                        return i <= 8 ? QString(QChar(char16_t(i + 1))) : QStringLiteral("?");
                    });
                    // \levelnumbers lists the places of the placeholders, counted from 1 because
                    // the length byte sits at 0. "%0:s.%1:s." has 4 characters and gives the text
                    // \'04\'00.\'01. with the numbers \'01\'03.
                    for (int k = 0; k < marked.size(); ++k)
                        if (marked[k].unicode() >= 1 && marked[k].unicode() <= 9)
                            numbers += hex2(k + 1);
                    // Encode the literal parts; placeholders become "\'0N".
                    QByteArray enc;
                    for (QChar c : marked) {
                        if (c.unicode() >= 1 && c.unicode() <= 9)
                            enc += hex2(c.unicode() - 1);
                        else
                            enc += EncodeRTFTextEx(QString(c), dcp, dup, true, false, false);
                    }
                    text = hex2(int(marked.size())) + enc;
                    break;
                }
                default:
                    // Types without text or number get an empty level text of length 0.
                    text = "\\'00";
                    break;
            }
            l += "{\\leveltext" + text + ";}{\\levelnumbers" + numbers + ";}";
            RVRTFPut(s, l);
            if (lv.Font) RVWriteRTFMarkerFont(s, st, sd, *lv.Font);
            RVRTFPut(s, RVRTFExtraCode(data, rv_rtfs_ListStyle, nullptr, int(li), n, false) + "}" +
                            CRLF);
        }
        const int id = draw();
        listIds.push_back(id);
        RVRTFPut(s, "\\listid" + num(id) + "}" + CRLF);
    }
    RVRTFPut(s, QByteArray("}") + CRLF + "{\\*\\listoverridetable" + CRLF);
    // \ls numbers start at 1 and run on across all lists. Each list takes one for its plain
    // override and then one for each restart marker found.
    int L = 1;
    std::vector<int>& counts = sd.ListOverrideOffsetsList1;
    for (size_t li = 0; li < st.ListStyles.size(); ++li) {
        RVRTFPut(s, "{\\listoverride\\listid" + num(listIds[li]) + "\\listoverridecount0\\ls" +
                        num(L++) + "}" + CRLF);
        // A count of 1 means that no marker restarts this list, which spares a walk through all
        // documents.
        if (li >= counts.size() || counts[li] <= 1) continue;
        // Restart markers get their numbers in the order of this walk: documents as given, items
        // in sequence, and nested documents right after the item that holds them.
        std::function<void(TCustomRVData&)> walk = [&](TCustomRVData& d) {
            for (int i = 0; i < d.ItemCount(); ++i) {
                TCustomRVItemInfo* it = d.GetItem(i);
                auto* m = dynamic_cast<TRVMarkerItemInfo*>(it);
                if (m && m->ListNo == int(li) && isRestartMarker(st, *m)) {
                    QByteArray o = "{\\listoverride\\listid" + num(listIds[li]) +
                                   "\\listoverridecount" + num(m->Level + 1);
                    // An override lists its levels from 0 up, so the levels above the restarted
                    // one get empty groups. Level 2 gives a count of 3: two empty groups, then the
                    // one with the start number.
                    for (int k = 0; k < m->Level; ++k) o += "{\\lfolevel}";
                    o += "{\\lfolevel\\listoverridestartat\\levelstartat" + num(m->StartFrom) + "}";
                    RVRTFPut(s, o);
                    RVRTFPut(s, "\\ls" + num(L++) + "}" + CRLF);
                }
                for (TCustomRVData* sub : it->GetSubRVDataList())
                    if (sub) walk(*sub);
            }
        };
        for (TCustomRVData* d : documents)
            if (d) walk(*d);
    }
    RVRTFPut(s, QByteArray("}") + CRLF);
    // Turns the counts into the first \ls number of each list: 1, 3, 1 becomes 1, 2, 5. This
    // matches the numbers written above only if each count equals one plus the list's restart
    // markers.
    std::vector<int> first(counts.size());
    for (size_t i = 0; i < counts.size(); ++i) first[i] = i == 0 ? 1 : first[i - 1] + counts[i - 1];
    counts = first;
}

}  // namespace fxn
