/*
 * Turns RTF bytes into items of a rich-text document through a read builder. One pass over the
 * bytes splits them into groups, control words, control symbols and text, and a stack holds one
 * State per open group, so formatting and a destination set inside a group end with it. Body text
 * gathers in a buffer that is flushed to the builder when its formatting changes or before another
 * kind of item is placed. Tables and notes send the builder into a nested document and have to
 * leave it again, innermost first, before their own item is added. Font, colour, style and list
 * tables are collected by number and looked up when a run or a paragraph gets its style.
 */
#include "richtext/RVRTFReader.h"

#include <cstring>
#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <map>
#include <optional>
#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include "richtext/RVCode.h"
#include "richtext/RVFStream.h"
#include "richtext/RVReadBuilder.h"

namespace fxn {

namespace {

// ---- code pages ----

// Font character sets and the code pages of their text.
int charsetCodePage(int charset) {
    static const std::pair<int, int> table[] = {
        {77, 10000}, {128, 932},  {129, 949},  {130, 1361}, {134, 936},  {136, 950},
        {161, 1253}, {162, 1254}, {163, 1258}, {177, 1255}, {178, 1256}, {186, 1257},
        {204, 1251}, {222, 874},  {238, 1250}, {254, 437},  {255, 850}};
    for (const auto& [set, page] : table)
        if (set == charset) return page;
    // Zero means no page is known for the set: charset 204 gives 1251, but 1, the default of a
    // font entry, gives 0, and the callers then fall back to the ANSI page of the document.
    return 0;
}

// ---- reader state ----

enum class Dest {
    Body,
    // Control words are ignored here except the one right after \*, which is looked at before this
    // destination is tested. Inner groups inherit it, because openGroup copies the state.
    Skip,
    FontTable,
    ColorTable,
    StyleSheet,
    ListTable,
    ListOverrideTable,
    // Collected as raw bytes rather than text, since the first byte is a length and others are
    // level numbers; endListLevel makes sense of them.
    LevelText,
    LevelNumbers,
    // Hex digits are paired into pict_ by the main loop, and \bin data is appended there
    // unchanged.
    Pict,
    FldInst,
    BkmkStart,
    // Old-style numbering; its properties are handed to the surrounding group when this one
    // closes, because they describe the paragraph there.
    Pn,
    PnText,
    ListText,    // the number a list paragraph shows, as its writer numbered it
    IgnoreText,  // groups inside are read, text is not (shape properties)
};

// Character formatting in the units of RTF; textStyle converts it. The comparison covers every
// member, and the text buffer relies on it: a difference that it missed would let two differently
// formatted runs merge into one.
struct CharProps {
    // -1 means that no \f was read, and the default font of the document is used instead.
    int font = -1;
    // Half points, so 24 stands for 12 points.
    int size = 24;
    TFontStyles style;
    TRVUnderlineType underline = rvutNormal;
    int color = 0, back = 0, ulColor = 0;  // colour table indices, 0 = automatic
    TRVSubSuperScriptType script = rvsssNormal;
    int vshift = 0;  // half points
    bool hidden = false, caps = false, protect = false;
    int scale = 100, spacing = 0;
    TRVBiDiMode bidi = rvbdUnspecified;
    bool operator==(const CharProps&) const = default;
};

// Paragraph formatting as read, with lengths in twips. Conversion happens in paraStyle on a copy,
// so these values can be used for more than one call.
struct ParaProps {
    TRVAlignment align = rvaLeft;
    int fi = 0, li = 0, ri = 0, sb = 0, sa = 0, sl = 0;
    bool slmult = false, keep = false, keepn = false, widctl = false, pagebb = false;
    // -1 for none; otherwise RTF's level counted from 0, while OutlineLevel counts from 1.
    int outline = -1;
    int styleNo = 0;  // style sheet number
    int back = 0;     // colour index of the shading
    std::vector<TRVTabInfo> tabs;
    // Alignment and leader are given before the tab stop they belong to, so they wait here for the
    // next \tx or \tb and are then cleared.
    TRVTabAlign tabAlign = rvtaLeft;
    QString tabLeader;
    int ls = 0, ilvl = 0, itap = 0;
    bool listTab = false;
    // old-style numbering (\pn)
    int pnLevel = 0;  // 0 none, 1..9 numbered level, 10 bullet
    TRVListType pnType = rvlstDecimal;
    int pnStart = 1;
    QString pnText;
    TRVBiDiMode bidi = rvbdUnspecified;
};

// What one open group knows. A new group starts as a copy of its parent, except for the members
// ending in "Here", which mark the group that has to run an end step and are cleared in the copy.
struct State {
    Dest dest = Dest::Body;
    bool destHere = false;  // this group set the destination
    int uc = 1;
    CharProps c;
    ParaProps p;
    QString link, linkExtras;  // hyperlink target of a field result
    // Inner groups inherit this index, which is how the result group finds the field whose
    // instruction was read in a neighbouring group.
    int field = -1;            // index of the innermost field
    bool fieldHere = false;
    // Inherited by the groups inside a note, so that a note or text box is not opened within
    // another.
    bool inNote = false;
    int noteHere = 0;  // 1 note, 2 text box opened by this group
    bool pictHere = false;
    bool listHere = false, levelHere = false, overrideHere = false, styleHere = false;
    bool fldrslt = false;
};

// One open \field group: filled when its instruction group closes and read again at \fldrslt.
struct FieldCtx {
    TRVReadField field;
};

struct FontEntry {
    QString name;
    // A positive code page, from \cpg, takes precedence over the one that follows from the
    // character set.
    int charset = 1, codePage = 0;
};

struct StyleEntry {
    QString name;
    bool character = false;
};

// A control word compared with literals by length first: the reader tests each word against
// long chains of names, and a length check settles almost all of them.
class Word {
public:
    // Keeps a pointer into the array and copies nothing, so the array has to outlive this object.
    explicit Word(const QByteArray& b) : FData(b.constData()), FSize(b.size()) {}
    template <size_t N>
    bool operator==(const char (&lit)[N]) const {
        // N counts the closing zero of the literal: "par" has N = 4 and matches words of 3 bytes.
        return FSize == qsizetype(N - 1) && std::memcmp(FData, lit, N - 1) == 0;
    }
    template <size_t N>
    bool operator!=(const char (&lit)[N]) const {
        return !(*this == lit);
    }
    // The result points at the same bytes without copying them and is valid only as long as the
    // source array.
    QByteArray Bytes() const { return QByteArray::fromRawData(FData, FSize); }

private:
    const char* FData;
    qsizetype FSize;
};

// One list level while it is read. Its text and numbers arrive in separate groups, so the format
// string can be built only when the level group closes.
struct ListLevelDef {
    TRVListLevel level;
    QByteArray text;     // \leveltext bytes (hex decoded)
    QByteArray numbers;  // \levelnumbers offsets
    int nfc = 0;
    bool silent = false;  // no marker at all (format "none", no text): no list paragraph
};

struct ListDef {
    int id = 0;
    std::vector<ListLevelDef> levels;
    bool simple = false;
};

struct OverrideDef {
    int listId = 0;
    // startAt is -1 when the override gives no start value; startLevel is the level it applies to,
    // counted from 0.
    int startAt = -1, startLevel = 0;
    // Set by the first list paragraph that uses the override, so that its restart happens once and
    // not at each paragraph.
    bool used = false;
};

struct CellDef {
    // Only right edges are given in the file; endRow takes the right edge of the previous cell as
    // the left one.
    int right = 0;
    // The first cell of a merge has both flags of its direction set and the cells it swallows have
    // only the Merge flag, so "merged but not first" identifies a continuation.
    bool hMerge = false, hFirst = false, vMerge = false, vFirst = false;
    // Colour index of the cell; -1 and 0 leave the cell's colour unset.
    int back = -1;
    TRVCellVAlign valign = rvcVDefault;
    int width = 0, widthType = -1;  // \clwWidth and \clftsWidth
};

struct PlacedCell {
    std::unique_ptr<TRVTableCellData> cell;
    int left, right;  // edges in twips
    CellDef def;
};
using RowCells = std::vector<PlacedCell>;

// A table being read. Finished rows wait here until the table ends, because the column grid needs
// the cell edges of all rows before any span can be computed.
struct TableCtx {
    std::unique_ptr<TRVTableBuilder> builder;
    std::vector<RowCells> rows;
    std::vector<std::unique_ptr<TRVTableCellData>> cells;  // the row read so far
    // The last entry of cells while the builder writes into it, null between cells. It stays valid
    // when the vector grows, since the vector holds pointers to the cells and not the cells
    // themselves.
    TRVTableCellData* open = nullptr;
};

// Reads one document. Nothing is reset between runs, so each load makes its own Reader.
class Reader {
public:
    Reader(TCustomRVData& target, const QByteArray& data, const TRVRTFReaderProperties& props)
        : b_(target, rvlfRTF), data_(data), props_(props) {}

    bool Run(QString& error);

private:
    // parsing
    void controlWord(const QByteArray& word, bool hasParam, int param);
    void controlSymbol(char c);
    void text(char16_t c);
    void byteText(char c);
    void openGroup();
    void closeGroup();
    State& st() { return stack_.back(); }
    // Makes this group the owner of the destination, so closeGroup runs the end step once, for
    // this group and not for inner groups that merely inherited it. Places that assign dest
    // directly want no end step.
    void setDest(Dest d) {
        st().dest = d;
        st().destHere = true;
    }
    bool inBody() const { return stack_.back().dest == Dest::Body; }

    // body output
    void flushBytes();
    void flushText();
    int textStyle(const CharProps& c);
    int paraStyle(const ParaProps& p, bool list);
    void ensureParagraph();
    void endParagraph();
    // A paragraph whose marker is written as text (pandoc's lists): a list paragraph.
    bool listFromText(const ParaProps& p);
    int textLists_[2] = {-1, -1};        // the list styles of such paragraphs: bullets, numbers
    std::array<int, 9> textListNext_{};  // the number each level shows next
    size_t textListEnd_ = 0;             // the item count when the last of them ended
    void ensureTables(int depth);
    void finishTable();
    void endCell(int depth);
    void endRow(int depth);
    static bool isEmptyCell(const TCustomRVData& cell);
    TColor color(int index, TColor automatic) const;
    int units(int twips) const { return b_.Units(twips); }

    // destinations at their end
    void endFontEntry();
    void endPict();
    void endFieldInstr();
    void endListLevel();
    void endList();
    void endOverride();
    void endStyleEntry();
    void startNote(bool endnote, bool textBox);
    void endNote();
    int listStyleFor(const ParaProps& p, int& level, int& startFrom, bool& reset);

    TRVReadBuilder b_;
    // A reference: the caller's bytes have to live as long as the Reader.
    const QByteArray& data_;
    TRVRTFReaderProperties props_;
    qsizetype pos_ = 0;
    bool rtlDoc_ = false;  // \rtldoc: paragraphs run right to left unless they say otherwise
    // The bottom entry stands for the space outside the document and is no group of the file; the
    // document's own group is the second entry. Several size tests against 1 depend on this.
    std::vector<State> stack_;
    int skipDepth_ = 0;  // groups beyond the depth limit
    int ucSkip_ = 0;
    TRVCodePageDecoder codePages_;
    int ansiCodePage_ = 1252;
    int defFont_ = 0;
    std::map<int, FontEntry> fonts_;
    FontEntry fontEntry_;
    int fontNo_ = -1;
    std::vector<TColor> colors_;
    int red_ = 0, green_ = 0, blue_ = 0;
    // Tells an entry with colour components from an empty one, which stands for the automatic
    // colour.
    bool colorSet_ = false;
    std::map<int, StyleEntry> styles_;
    int styleEntryNo_ = 0;
    bool styleEntryChar_ = false;
    QString styleEntryName_;
    std::vector<ListDef> lists_;
    ListLevelDef levelDef_;
    std::map<int, OverrideDef> overrides_;
    OverrideDef overrideDef_;
    int overrideNo_ = 0;
    std::map<std::pair<int, int>, int> listStyles_;  // (list id, pn key) -> list style
    // text being gathered
    QByteArray bytes_;  // code-page bytes not yet decoded
    // The page for all of bytes_; byteText flushes before it changes.
    int bytesCodePage_ = 0;
    QString text_;
    // The formatting of the buffered text, which can differ from that of the current group by the
    // time the buffer is flushed.
    CharProps textProps_;
    QString textLink_, textExtras_;
    QString destText_;  // text of the current table destination
    QString listText_;  // the list text of the paragraph being read
    // The numbers list paragraphs get, per list style: the last value of each level, none for
    // a level not started.
    std::map<int, std::array<std::optional<int>, 9>> listCounters_;
    void countListParagraph(int list, int level, int& startFrom, bool& reset);
    QByteArray pict_;
    // The first hex digit of an unfinished byte, -1 when the next digit starts a new byte.
    int pictNibble_ = -1;
    struct {
        QString kind;
        int picw = 0, pich = 0, goalw = 0, goalh = 0, scalex = 100, scaley = 100;
    } pictProps_;
    std::vector<FieldCtx> fields_;
    // Notes still open, innermost last. They are owned here until endNote places them in the text.
    std::vector<std::unique_ptr<TCustomRVNoteItemInfo>> notes_;
    std::vector<TableCtx> tables_;
    size_t tableBase_ = 0;  // tables below this belong to the document around a note
    int openTables() const { return int(tables_.size() - tableBase_); }
    bool noTables() const { return tables_.size() == tableBase_; }
    // The values of tableBase_ to go back to, one for each open note.
    std::vector<size_t> noteTableBases_;
    // Kept from row to row, so a row that brings no definition of its own uses the last one read
    // at its depth.
    std::map<int, std::vector<CellDef>> rowDefs_;  // per table depth: the row definition
    std::vector<CellDef> defs_;                    // definitions being read
    CellDef cellDef_;
    // The table depth that the next \cellx belongs to: 1 for \trowd in the body, 2 or more inside
    // \nesttableprops.
    int defsDepth_ = 1;
    bool pendingStar_ = false;
    // The destination before \* replaced it with Skip; the word that follows needs it to decide
    // whether it may be read here.
    Dest starPrev_ = Dest::Body;
};

TColor Reader::color(int index, TColor automatic) const {
    // Index 0 is the automatic colour, and an index past the table gets the same result, so a
    // wrong number in the file does not fail.
    if (index <= 0 || size_t(index) >= colors_.size()) return automatic;
    return colors_[size_t(index)] == clNone ? automatic : colors_[size_t(index)];
}

int Reader::textStyle(const CharProps& c) {
    TFontInfo f;
    auto it = fonts_.find(c.font < 0 ? defFont_ : c.font);
    // An unknown font number leaves name and character set at the defaults of TFontInfo.
    if (it != fonts_.end() && !it->second.name.isEmpty()) {
        f.FontName = it->second.name;
        f.Charset = it->second.charset;
    }
    // \fs counts half points and the value is passed on unconverted; the clamp keeps zero,
    // negative and huge sizes out of the style.
    f.SizeDouble = std::clamp(c.size, 2, 3276);
    f.Style = c.style;
    f.UnderlineType = c.underline;
    if (c.style.Has(fsUnderline) && c.ulColor > 0) f.UnderlineColor = color(c.ulColor, clNone);
    f.Color = color(c.color, clWindowText);
    f.BackColor = color(c.back, clNone);
    f.SubSuperScriptType = c.script;
    f.VShift = c.vshift;
    if (c.hidden) f.Options.Include(rvteoHidden);
    if (c.caps) f.StyleEx.Include(rvfsAllCaps);
    if (c.protect) f.Protection.Include(rvprModifyProtect);
    f.CharScale = std::clamp(c.scale, 1, 1000);
    f.CharSpacing = units(c.spacing);
    f.BiDiMode = c.bidi;
    return b_.TextStyleNo(f);
}

int Reader::paraStyle(const ParaProps& p, bool list) {
    TParaInfo para;
    para.Alignment = p.align;
    // The first and left indents of a list paragraph come from its list level; setting them here
    // as well would give the paragraph a second, competing source.
    if (!list) {
        para.FirstIndent = units(p.fi);
        para.LeftIndent = units(p.li);
    }
    para.RightIndent = units(p.ri);
    para.SpaceBefore = units(p.sb);
    para.SpaceAfter = units(p.sa);
    // The sign and \slmult choose the kind of spacing: a multiple of single lines, at least the
    // given height when positive, exactly that height when negative. Zero keeps the default of the
    // style.
    if (p.sl != 0) {
        if (p.slmult && p.sl > 0) {
            para.LineSpacingType = rvlsPercent;
            // 240 is one line, so \sl360 with \slmult1 gives 360 * 100 / 240 = 150 percent.
            para.LineSpacing = std::clamp(p.sl * 100 / 240, 1, 10000);
        } else if (p.sl > 0) {
            para.LineSpacingType = rvlsLineHeightAtLeast;
            para.LineSpacing = units(p.sl);
        } else {
            para.LineSpacingType = rvlsLineHeightExact;
            // The parser clamps parameters to the range of int, so INT_MIN can arrive here, and
            // negating it would overflow.
            para.LineSpacing = units(p.sl == INT_MIN ? INT_MAX : -p.sl);
        }
    }
    if (p.keep) para.Options.Include(rvpaoKeepLinesTogether);
    if (p.keepn) para.Options.Include(rvpaoKeepWithNext);
    if (p.widctl) para.Options.Include(rvpaoWidowOrphanControl);
    if (p.back > 0) para.Background.Color = color(p.back, clNone);
    para.BiDiMode = p.bidi;
    para.Tabs = p.tabs;
    // Converts the positions of the copy; the paragraph's own list stays in twips because this
    // method runs both when a paragraph is opened and when it ends.
    for (TRVTabInfo& t : para.Tabs) t.Position = units(t.Position);
    auto s = styles_.find(p.styleNo);
    // Character styles are stored under shifted numbers, and this test keeps one from being taken
    // for a paragraph style even if the number happens to hit it.
    if (s != styles_.end() && !s->second.character) {
        para.StyleTemplateId = b_.TemplateIdByName(s->second.name);
        const QString n = s->second.name.toLower();
        // A style named "heading 2" gives outline level 2, but only when no \outlinelevel was
        // read. The 8 below is the length of "heading " with its space.
        if (n.startsWith(u"heading ") && p.outline < 0) {
            bool ok = false;
            const int level = n.mid(8).toInt(&ok);
            if (ok && level >= 1 && level <= 9) para.OutlineLevel = level;
        }
    }
    // \outlinelevel1 gives 2, because RTF counts from 0; values outside 0 to 8 are ignored.
    if (p.outline >= 0 && p.outline <= 8) para.OutlineLevel = p.outline + 1;
    return b_.ParaStyleNo(para);
}

// The list style, level and restart of a list paragraph; -1 for none.
int Reader::listStyleFor(const ParaProps& p, int& level, int& startFrom, bool& reset) {
    reset = false;
    startFrom = 1;
    level = 0;
    // A list from the list table wins over old-style numbering when a paragraph carries both.
    if (p.ls > 0) {
        auto o = overrides_.find(p.ls);
        const int listId = o != overrides_.end() ? o->second.listId : 0;
        const ListDef* def = nullptr;
        for (const ListDef& l : lists_)
            if (l.id == listId) def = &l;
        if (!def) return -1;
        // A level beyond those defined becomes the last one. The inner max keeps the clamp bounds
        // in order when the list has no levels; that case returns just below.
        level = std::clamp(p.ilvl, 0, std::max(0, int(def->levels.size()) - 1));
        // a heading's outline numbering that shows nothing leaves the paragraph out of any list
        if (def->levels.empty() || def->levels[size_t(level)].silent) return -1;
        if (o->second.startAt >= 0 && !o->second.used && o->second.startLevel == level) {
            reset = true;
            startFrom = o->second.startAt;
        }
        // Set whatever the level of the paragraph is, so the start value can take effect only at
        // the first list paragraph that uses this override.
        o->second.used = true;
        // The second member is 0 for lists of the list table, while old-style lists use -1 as the
        // id and a key of at least 1000, so the two kinds do not collide.
        auto key = std::make_pair(listId, 0);
        auto found = listStyles_.find(key);
        if (found != listStyles_.end()) return found->second;
        TRVListInfo info;
        for (const ListLevelDef& d : def->levels) info.Levels.push_back(d.level);
        if (info.Levels.empty()) return -1;
        const bool numbered = info.HasNumbering();
        // Bullet lists pass true in any case; numbered ones do so only when the caller's
        // CanReuseNumberedLists permits it.
        const int no = b_.ListStyleNo(info, !numbered || props_.CanReuseNumberedLists);
        listStyles_[key] = no;
        return no;
    }
    if (p.pnLevel > 0) {
        TRVListInfo info;
        TRVListLevel lv;
        // Level 10 is the value this reader uses for an old-style bullet; 1 to 9 are numbered
        // levels.
        const bool bullet = p.pnLevel == 10;
        lv.ListType = bullet ? rvlstBullet : p.pnType;
        lv.FormatString = bullet ? (p.pnText.isEmpty() ? QString(QChar(0xB7)) : p.pnText)
                                 : QStringLiteral("%0:s.");
        lv.StartFrom = p.pnStart;
        lv.LeftIndent = units(std::max(0, p.li));
        lv.FirstIndent = 0;
        info.Levels.push_back(lv);
        // The start value is not part of the key: later paragraphs of the same level and type get
        // the style that the first one made. A decimal list at level 3 is keyed by 3000 plus ten
        // times its type value.
        auto key = std::make_pair(-1, p.pnLevel * 1000 + int(p.pnType) * 10);
        auto found = listStyles_.find(key);
        if (found != listStyles_.end()) return found->second;
        const int no = b_.ListStyleNo(info, bullet || props_.CanReuseNumberedLists);
        listStyles_[key] = no;
        startFrom = p.pnStart;
        return no;
    }
    return -1;
}

// Follows the numbering as the document model counts it. A numbered paragraph whose list text
// shows another plain number than its count restarts at that number: some writers restart a
// list only in the list texts, keeping the list and its override.
void Reader::countListParagraph(int list, int level, int& startFrom, bool& reset) {
    const TRVStyle& style = b_.Style();
    // Any other list whose levels do not count on across interruptions starts over. This runs for
    // plain paragraphs too, which pass list -1, so that they also interrupt a list.
    for (auto& [no, values] : listCounters_) {
        if (no == list) continue;
        // The index is in range, because a list gets its entry only after the check against
        // ListStyles below.
        const auto& levels = style.ListStyles[size_t(no)].Levels;
        for (size_t k = 0; k < values.size() && k < levels.size(); ++k)
            if (!levels[k].Options.Has(rvloContinuous)) values[k].reset();
    }
    if (list < 0 || list >= int(style.ListStyles.size())) return;
    const auto& levels = style.ListStyles[size_t(list)].Levels;
    if (level < 0 || level >= int(levels.size()) || level >= 9) return;
    const TRVListLevel& lv = levels[size_t(level)];
    auto& values = listCounters_.try_emplace(list).first->second;
    const std::optional<int>& last = values[size_t(level)];
    // A restart takes the given number, a running level its last value plus one, and a level not
    // started its own start value.
    int value = reset ? startFrom : last ? *last + 1 : lv.StartFrom;
    // Matches "12", "12." and "12)", but not "1.2" or "a)", so only simple decimal numbers are
    // compared. Six digits at most keep the conversion to int in range.
    static const QRegularExpression plainNumber(QStringLiteral("^\\s*(\\d{1,6})[.)]?\\s*$"));
    const QRegularExpressionMatch m = plainNumber.match(listText_);
    if (!reset && lv.ListType == rvlstDecimal && m.hasMatch()) {
        const int shown = m.captured(1).toInt();
        // If three items were counted and the list text says "1.", the expected value is 4, the
        // shown one is 1, and the paragraph restarts at 1.
        if (shown != value) {
            reset = true;
            startFrom = value = shown;
        }
    }
    values[size_t(level)] = value;
    // When this level advances, the deeper ones begin again: after 1, 1.1 and 1.2 comes 2, and the
    // next item below it takes the start value of its level.
    if (lv.Options.Has(rvloLevelReset))
        for (size_t k = size_t(level) + 1; k < values.size(); ++k) values[k].reset();
}

void Reader::ensureParagraph() {
    const ParaProps& p = st().p;
    const int want = p.itap;
    // The paragraph has to stand at the table depth it names, and inside a table it needs an open
    // cell. This comes before the test for an open paragraph, since entering or leaving a cell
    // changes the document that is written to.
    if (want != openTables() || (want > 0 && !tables_.back().open)) ensureTables(want);
    if (b_.ParagraphOpen()) return;
    int level = 0, start = 1;
    bool reset = false;
    // The order of the next steps matters: this sets level, start and reset, the paragraph style
    // depends on whether a list was found, and countListParagraph may still change start and reset
    // before the paragraph is opened with them.
    const int list = listStyleFor(p, level, start, reset);
    const int para = paraStyle(p, list >= 0);
    if (p.pagebb) b_.AddPageBreak();
    countListParagraph(list, level, start, reset);
    // Cleared so that the next paragraph, if it brings no list text, is not compared with this
    // number.
    listText_.clear();
    if (list >= 0)
        b_.StartListParagraph(para, list, level, start, reset);
    else
        b_.StartParagraph(para);
}

bool Reader::listFromText(const ParaProps& p) {
    auto& items = b_.Current().Items;
    // Only a paragraph with a hanging first line can be such a list item; a negative \fi is what
    // leaves room for the marker.
    if (p.fi >= 0 || items.size() < 2 || !b_.ParagraphOpen()) return false;
    size_t first = items.size() - 1;
    while (first > 0 && !items[first]->IsParaStart()) --first;
    // The last paragraph needs at least three items: the marker text, a tab on the same line, and
    // some content after it.
    if (items.size() - first < 3 || items[first]->StyleNo < 0 ||
        items[first + 1]->StyleNo != rvsTab || items[first + 1]->BR())
        return false;
    static const QRegularExpression number(QStringLiteral("^(\\d{1,6})[.)]$"));
    static const QString bullets =
        QStringLiteral("\u2022\u00B7\u2013\u2014-*\u25AA\u25E6\u2023\u25CB\u25A0\u25A1");
    const QString marker = items[first]->ItemText.trimmed();
    const QRegularExpressionMatch m = number.match(marker);
    const bool ordered = m.hasMatch();
    // The whole first item must be the marker, either a number followed by a dot or bracket or
    // exactly one bullet character, so text that merely begins with a dash is left alone.
    if (!ordered && !(marker.size() == 1 && bullets.contains(marker[0]))) return false;
    // If this paragraph does not start where the last list item ended, something stood between
    // them, and the numbering is treated as new.
    if (first != textListEnd_) textListNext_.fill(0);
    // Each level is 360 twips wide, and the added 180 rounds to the nearest step: \li720 gives 900
    // / 360 - 1 = 1, \li360 gives 0, and \li0 would give -1, which the clamp raises to 0.
    const int level = std::clamp((std::max(0, p.li) + 180) / 360 - 1, 0, 8);
    // One style for bullets and one for numbers serve all paragraphs of this kind; each is made at
    // its first use.
    int& list = textLists_[ordered ? 1 : 0];
    if (list < 0) {
        TRVListInfo info;
        for (int k = 0; k < 9; ++k) {
            TRVListLevel lv;
            TRVReadBuilder::SetListLevelKind(lv, ordered, k);
            lv.LeftIndent = units((k + 1) * 360);
            lv.MarkerIndent = units(k * 360);
            lv.FirstIndent = 0;
            info.Levels.push_back(lv);
        }
        list = b_.ListStyleNo(info, true);
    }
    const int shown = ordered ? m.captured(1).toInt() : 1;
    // The expected number is 0 for a level not started, so a first "1." restarts the list, while a
    // "2." right after it agrees with the stored 2 and carries on.
    const bool reset = ordered && textListNext_[size_t(level)] != shown;
    // The counters below change only when the two leading items, text and tab, were accepted as a
    // marker.
    if (!b_.MarkerForLeadingItems(2, list, level, shown, reset)) return false;
    textListNext_[size_t(level)] = shown + 1;
    for (size_t k = size_t(level) + 1; k < textListNext_.size(); ++k) textListNext_[k] = 0;
    // Read after the marker was made, because that step works on the items at the end of the list
    // and their count may differ now.
    textListEnd_ = items.size();
    return true;
}

void Reader::endParagraph() {
    flushText();
    // Opens a paragraph when \par comes without any text, so that empty lines are kept.
    ensureParagraph();
    ParaProps p = st().p;
    // Text is examined for a marker only when the file names no list for the paragraph, and after
    // the flush, so that its items are complete.
    const bool list = p.ls > 0 || p.pnLevel > 0 || listFromText(p);
    // The paragraph was opened at its first text, but formatting words may have followed it; the
    // properties in force at \par are the ones that count.
    b_.SetParagraphStyle(paraStyle(p, list));
    auto style = styles_.find(p.styleNo);
    b_.EndParagraphOfLines(
        style != styles_.end() && !style->second.character && RVIsCodeStyleName(style->second.name),
        props_.FixedPitchLinesAreCode);
}

// Brings the open tables to the wanted depth: deeper ones are finished, then missing ones are
// opened, each inside a cell of the one before. Going from 0 to 2 opens a table, a cell in it, the
// inner table in that cell, and last a cell of the inner table.
void Reader::ensureTables(int depth) {
    while (openTables() > depth) finishTable();
    auto openCell = [&] {
        TableCtx& t = tables_.back();
        if (t.open) return;
        t.cells.push_back(std::make_unique<TRVTableCellData>(&t.builder->Table()));
        t.open = t.cells.back().get();
        b_.EnterDocument(*t.open);
    };
    while (openTables() < depth && b_.CanNest()) {
        if (!noTables()) openCell();
        TableCtx t;
        // A table is a block of its own, so the paragraph before it has to end first.
        b_.EndParagraph();
        // Current() is the document of the cell just entered, or the outer document for a first
        // table, so the builder has to be made after openCell.
        t.builder = std::make_unique<TRVTableBuilder>(b_.Current());
        tables_.push_back(std::move(t));
    }
    // A cell is opened only when the wanted depth was reached; the loop above can stop earlier at
    // the nesting limit.
    if (!noTables() && openTables() == depth) openCell();
}

void Reader::endCell(int depth) {
    flushText();
    // The upper bound is at least 1, so the clamp stays valid when no table is open yet.
    depth = std::clamp(depth, 1, std::max(1, openTables()));
    // A \cell without text before it has opened no table so far; this does, so that the empty cell
    // is still counted.
    if (noTables()) ensureTables(depth);
    while (openTables() > depth) finishTable();
    if (noTables()) return;
    // The same for an empty cell in a table that is open: without it the following cells would
    // move one column to the left.
    if (!tables_.back().open) ensureTables(openTables());
    TableCtx& t = tables_.back();
    if (!t.open) return;
    // The cell mark also ends the last paragraph of the cell, which therefore takes the properties
    // in force here.
    b_.SetParagraphStyle(paraStyle(st().p, false));
    b_.LeaveDocument();
    // The cell itself stays in t.cells; with no open cell, the next text starts a new one.
    t.open = nullptr;
}

bool Reader::isEmptyCell(const TCustomRVData& cell) {
    for (int i = 0; i < cell.ItemCount(); ++i) {
        const TCustomRVItemInfo& item = *cell.GetItem(i);
        // A checkpoint counts as content, so a cell that holds nothing but a bookmark is not
        // dropped.
        if (!item.IsTextItem() || !item.ItemText.isEmpty() || item.Checkpoint) return false;
    }
    return true;
}

void Reader::endRow(int depth) {
    flushText();
    if (noTables()) return;
    depth = std::clamp(depth, 1, openTables());
    while (openTables() > depth) finishTable();
    TableCtx& t = tables_.back();
    // A cell without its own end mark before \row is closed here and kept.
    if (t.open) {
        b_.SetParagraphStyle(paraStyle(st().p, false));
        b_.LeaveDocument();
        t.open = nullptr;
    }
    // With no definition read at this depth the list is empty, and the cells below get zero width
    // and default properties.
    const std::vector<CellDef>& defs = rowDefs_[depth];
    // Empty cells past the row's definitions (written after a nested table by some converters)
    // are no cells of the row.
    while (!defs.empty() && t.cells.size() > defs.size() && isEmptyCell(*t.cells.back()))
        t.cells.pop_back();
    RowCells row;
    int left = 0;
    for (size_t i = 0; i < t.cells.size(); ++i) {
        const CellDef d = i < defs.size() ? defs[i] : CellDef{};
        // An edge may not lie left of the one before: with edges 1000 and 800 the second cell runs
        // from 1000 to 1000 and so has no width of its own.
        const int right = i < defs.size() ? std::max(left, d.right) : left;
        row.push_back(PlacedCell{std::move(t.cells[i]), left, right, d});
        left = right;
    }
    t.cells.clear();
    // Rows past the limit are read but not kept.
    if (t.rows.size() < size_t(RVReadMaxTablePlaces)) t.rows.push_back(std::move(row));
}

void Reader::finishTable() {
    TableCtx t = std::move(tables_.back());
    tables_.pop_back();
    if (t.open) {
        flushText();
        b_.LeaveDocument();
    }
    if (!t.cells.empty()) {
        // cells after the last row end: a row of their own
        RowCells row;
        for (auto& c : t.cells) row.push_back(PlacedCell{std::move(c), 0, 0, CellDef{}});
        t.rows.push_back(std::move(row));
    }
    // the grid: every cell edge of every row, so that a wider cell spans the columns of the
    // narrower cells of other rows
    std::vector<int> edges;
    // Cells without width add no edge, so rows without definitions do not disturb the grid of the
    // others.
    for (const RowCells& row : t.rows)
        for (const PlacedCell& c : row)
            if (c.right > c.left) edges.push_back(c.right);
    std::sort(edges.begin(), edges.end());
    // edges a few twips apart (rounding of the writer) are one column edge
    edges.erase(std::unique(edges.begin(), edges.end(),
                            [](int kept, int next) { return next - kept <= 5; }),
                edges.end());
    // With no edges or too many columns each cell takes one column, in the order of the row.
    const bool grid = !edges.empty() && edges.size() <= size_t(RVReadMaxTableColumns);
    TRVTableBuilder& tb = *t.builder;
    for (RowCells& row : t.rows) {
        tb.AddRow();
        for (size_t i = 0; i < row.size(); ++i) {
            PlacedCell& c = row[i];
            // The continuation of a horizontal merge makes no cell, and its content is not carried
            // over; the first cell takes its width in the loop below.
            if (c.def.hMerge && !c.def.hFirst) continue;
            int right = c.right;
            for (size_t k = i + 1; k < row.size() && row[k].def.hMerge && !row[k].def.hFirst; ++k)
                right = std::max(right, row[k].right);
            int span = 1;
            if (grid && right > c.left) {
                const auto from = std::upper_bound(edges.begin(), edges.end(), c.left);
                const auto to = std::upper_bound(edges.begin(), edges.end(), right);
                // The span is the number of edges right of the cell's left side up to its right
                // side. With edges 1000, 2000 and 3000, a cell from 0 to 2000 has from at index 0
                // and to at index 2, so it spans 2 columns.
                span = std::max(1, int(to - from));
            }
            // When the cell above cannot be continued with this span, the cell is added as an
            // ordinary one and its content is kept.
            if (c.def.vMerge && !c.def.vFirst && tb.ContinueAbove(span)) continue;
            TRVTableCellData& cell = tb.AddCell(span, 1, std::move(c.cell));
            // The width type decides the unit: 0 and 1 leave the width open, 2 counts fiftieths of
            // a percent and is stored as a negative number, so 2500 becomes -50, and 3 is in
            // twips. Otherwise the distance between the edges is used.
            if (c.def.widthType == 1 || c.def.widthType == 0)
                cell.BestWidth = 0;
            else if (c.def.widthType == 2)
                cell.BestWidth = -std::clamp(c.def.width / 50, 1, 100);
            else if (c.def.widthType == 3 && c.def.width > 0)
                cell.BestWidth = units(c.def.width);
            else if (right > c.left)
                cell.BestWidth = units(right - c.left);
            if (c.def.back > 0) cell.Color = color(c.def.back, clNone);
            cell.VAlign = c.def.valign;
        }
    }
    std::unique_ptr<TRVTableItemInfo> table = tb.Finish();
    // Nothing is added when the builder returns no table.
    if (!table) return;
    if (props_.TableGridLines) table->CellBorderWidth = 1;
    b_.AddBlock(std::move(table), 0);
}

// ---- text ----

void Reader::flushBytes() {
    if (bytes_.isEmpty()) return;
    // The whole run is decoded at once, because in double-byte code pages one character arrives as
    // two separate bytes.
    text_ += codePages_.Decode(bytes_, bytesCodePage_);
    bytes_.clear();
}

void Reader::flushText() {
    flushBytes();
    if (text_.isEmpty()) return;
    QString t;
    // Empties the buffer before ensureParagraph, which can finish a table and so come back into
    // this method; the same text would otherwise be added twice.
    t.swap(text_);
    // Hidden text is dropped before a paragraph is opened for it, so it leaves no empty paragraph
    // behind.
    if (textProps_.hidden && !props_.KeepHiddenText) return;
    ensureParagraph();
    const int style = textStyle(textProps_);
    if (!textLink_.isEmpty())
        b_.AddLinkText(t, style, textLink_, textExtras_);
    else
        b_.AddText(t, style);
}

void Reader::text(char16_t c) {
    State& s = st();
    switch (s.dest) {
        case Dest::Body:
            if (!text_.isEmpty() || !bytes_.isEmpty()) {
                // The buffer holds text of one formatting and one link, so a change of either
                // sends out what was gathered first.
                if (!(textProps_ == s.c) || textLink_ != s.link) flushText();
            }
            // Bytes read before this character have to be decoded and appended first, or the order
            // of the text would change.
            flushBytes();
            textProps_ = s.c;
            textLink_ = s.link;
            textExtras_ = s.linkExtras;
            text_ += QChar(c);
            break;
        case Dest::FontTable:
        case Dest::StyleSheet:
        case Dest::FldInst:
        case Dest::BkmkStart:
        case Dest::PnText:
        case Dest::ListText:
            destText_ += QChar(c);
            break;
        case Dest::ColorTable:
            // A semicolon ends each entry. Red 255, green 128 and blue 0 make 0x0080FF, with red
            // in the lowest byte; an entry without components is stored as clNone and read back as
            // automatic.
            if (c == u';') {
                colors_.push_back(colorSet_ ? TColor(red_ | (green_ << 8) | (blue_ << 16))
                                            : clNone);
                red_ = green_ = blue_ = 0;
                colorSet_ = false;
            }
            break;
        case Dest::LevelText:
        case Dest::LevelNumbers:
            if (c != u';') {
                // Characters below 0x100 stay one byte. A higher one in the level text is stored
                // as the mark 0x7F and its UTF-8 form, so U+2022 becomes 7F E2 80 A2, which
                // endListLevel turns back into one character.
                if (c < 0x100)
                    (s.dest == Dest::LevelText ? levelDef_.text : levelDef_.numbers) += char(c);
                else if (s.dest == Dest::LevelText)
                    levelDef_.text += QString(QChar(c)).toUtf8().prepend('\x7f');
            }
            break;
        default:
            break;
    }
}

// The code page for text in a font: the font's own page first, then the one of its character set,
// then the ANSI page of the document, which also serves unknown fonts.
int fontCodePage(const std::map<int, FontEntry>& fonts, int font, int ansi) {
    auto it = fonts.find(font);
    if (it == fonts.end()) return ansi;
    if (it->second.codePage > 0) return it->second.codePage;
    const int cp = charsetCodePage(it->second.charset);
    return cp > 0 ? cp : ansi;
}

void Reader::byteText(char c) {
    State& s = st();
    if (s.dest == Dest::Body) {
        const int cp = fontCodePage(fonts_, s.c.font < 0 ? defFont_ : s.c.font, ansiCodePage_);
        if (!text_.isEmpty() || !bytes_.isEmpty()) {
            // A change of code page ends the run as well, since flushBytes decodes all gathered
            // bytes with a single page.
            if (!(textProps_ == s.c) || textLink_ != s.link || cp != bytesCodePage_) flushText();
        }
        textProps_ = s.c;
        textLink_ = s.link;
        textExtras_ = s.linkExtras;
        bytesCodePage_ = cp;
        bytes_ += c;
        return;
    }
    if (s.dest == Dest::LevelText || s.dest == Dest::LevelNumbers) {
        (s.dest == Dest::LevelText ? levelDef_.text : levelDef_.numbers) += c;
        return;
    }
    if (s.dest == Dest::FontTable || s.dest == Dest::StyleSheet || s.dest == Dest::FldInst ||
        s.dest == Dest::BkmkStart || s.dest == Dest::PnText || s.dest == Dest::ListText) {
        // A font name is written in the character set of its own font, so \fcharset has to be read
        // before the name.
        const int cp = s.dest == Dest::FontTable ? charsetCodePage(fontEntry_.charset) : 0;
        destText_ += codePages_.Decode(QByteArray(1, c), cp > 0 ? cp : ansiCodePage_);
        return;
    }
    // Colour entries need nothing but the semicolon, which text() handles; destinations not named
    // above drop the byte.
    if (s.dest == Dest::ColorTable) text(char16_t(uchar(c)));
}

// ---- groups ----

void Reader::openGroup() {
    // Past the depth limit groups are only counted, so that their closing braces are matched
    // without growing the stack.
    if (skipDepth_ > 0 || int(stack_.size()) >= RVRTFMaxGroupDepth) {
        ++skipDepth_;
        return;
    }
    State s = stack_.back();
    // End steps belong to the group that asked for them; if these flags were inherited, each inner
    // group would run them again.
    s.destHere = s.fieldHere = s.pictHere = s.listHere = s.levelHere = s.overrideHere =
        s.styleHere = false;
    s.noteHere = 0;
    // Inside the style sheet a group is one style. Its number starts at 0, which is what an entry
    // without \s keeps.
    if (s.dest == Dest::StyleSheet && stack_.back().dest == Dest::StyleSheet) {
        styleEntryNo_ = 0;
        styleEntryChar_ = false;
        destText_.clear();
        s.styleHere = true;
    }
    // Each inner group of the font table describes one font, so the entry starts empty and has no
    // number until \f is read.
    if (s.dest == Dest::FontTable) {
        fontEntry_ = FontEntry{};
        fontNo_ = -1;
        destText_.clear();
    }
    stack_.push_back(std::move(s));
}

void Reader::closeGroup() {
    if (skipDepth_ > 0) {
        --skipDepth_;
        return;
    }
    // No group is open any more; the empty stack ends the main loop.
    if (stack_.size() <= 1) {
        stack_.clear();
        return;
    }
    State& s = stack_.back();
    if (s.dest == Dest::Body) flushBytes();
    // Only the group that set the destination finishes it. Inner groups of a picture or an
    // instruction just add to the same buffers.
    if (s.destHere) {
        switch (s.dest) {
            case Dest::Pict:
                endPict();
                break;
            case Dest::FldInst:
                endFieldInstr();
                break;
            case Dest::BkmkStart:
                // The text before the bookmark is sent out first, so that the anchor lands after
                // it and not in front.
                flushText();
                ensureParagraph();
                b_.AddAnchor(destText_.trimmed());
                destText_.clear();
                break;
            case Dest::ListText:
                // Kept until the next paragraph is opened, where countListParagraph compares it
                // with its own count.
                listText_ = destText_;
                destText_.clear();
                break;
            case Dest::PnText: {
                // The parent is the \pn group, which passes the text on to the paragraph when it
                // closes in turn.
                State& parent = stack_[stack_.size() - 2];
                parent.p.pnText = destText_;
                destText_.clear();
                break;
            }
            case Dest::Pn: {
                State& parent = stack_[stack_.size() - 2];
                const QString keep = parent.p.pnText;
                parent.p.pnLevel = s.p.pnLevel;
                parent.p.pnType = s.p.pnType;
                parent.p.pnStart = s.p.pnStart;
                // A \pn group without text of its own does not erase the text the surrounding
                // group already has.
                parent.p.pnText = s.p.pnText.isEmpty() ? keep : s.p.pnText;
                break;
            }
            case Dest::LevelText:
            case Dest::LevelNumbers:
                break;
            default:
                break;
        }
    }
    // The group of the whole table has a parent with another destination, so only the entries
    // inside it end here.
    if (s.dest == Dest::FontTable && stack_[stack_.size() - 2].dest == Dest::FontTable)
        endFontEntry();
    if (s.levelHere) endListLevel();
    if (s.listHere) endList();
    if (s.overrideHere) endOverride();
    if (s.styleHere) endStyleEntry();
    if (s.noteHere) {
        // The last text of the note has to be sent out while the builder is still inside the
        // note's document.
        flushText();
        endNote();
    }
    if (s.fieldHere) {
        // The result text still carries the link of this field, so it is placed before the field
        // is forgotten.
        flushText();
        if (!fields_.empty()) fields_.pop_back();
    }
    if (s.dest == Dest::Body) {
        // text formatting ends with the group
        const State& parent = stack_[stack_.size() - 2];
        if (parent.dest == Dest::Body && (!(parent.c == s.c) || parent.link != s.link)) flushText();
    }
    // Popped last, because the steps above and their flushes still work with the formatting of
    // this group.
    stack_.pop_back();
}

void Reader::endFontEntry() {
    QString name = destText_;
    destText_.clear();
    const qsizetype semi = name.indexOf(u';');
    if (semi >= 0) name.truncate(semi);
    name = name.trimmed();
    // Without an \f the entry has no number to be found by and is dropped; the limit bounds the
    // map for damaged input.
    if (fontNo_ >= 0 && fonts_.size() < 65536) {
        fontEntry_.name = name;
        fonts_[fontNo_] = fontEntry_;
    }
    fontNo_ = -1;
}

void Reader::endStyleEntry() {
    QString name = destText_;
    destText_.clear();
    const qsizetype semi = name.indexOf(u';');
    if (semi >= 0) name.truncate(semi);
    // Paragraph and character styles may use the same numbers, so character styles are shifted by
    // 1048576: character style 15 is stored under 1048591.
    if (styles_.size() < 65536)
        styles_[styleEntryNo_ + (styleEntryChar_ ? 1 << 20 : 0)] =
            StyleEntry{name.trimmed(), styleEntryChar_};
}

void Reader::endListLevel() {
    ListLevelDef& d = levelDef_;
    TRVListLevel& lv = d.level;
    // The number format code of the level; codes without a counterpart here, 255 for "none" among
    // them, become bullets.
    switch (d.nfc) {
        case 0:
            lv.ListType = rvlstDecimal;
            break;
        case 1:
            lv.ListType = rvlstUpperRoman;
            break;
        case 2:
            lv.ListType = rvlstLowerRoman;
            break;
        case 3:
            lv.ListType = rvlstUpperAlpha;
            break;
        case 4:
            lv.ListType = rvlstLowerAlpha;
            break;
        case 22:
            lv.ListType = rvlstDecimalLeadingZero;
            break;
        default:
            lv.ListType = rvlstBullet;
            break;
    }
    // \leveltext: a length byte, then text in which the bytes named by \levelnumbers are
    // level placeholders
    const QByteArray& t = d.text;
    QString format;
    if (!t.isEmpty()) {
        // The first byte says how many characters the text has. Bytes 02 00 2E with the offset 01
        // in \levelnumbers mean two characters, a placeholder for level 0 and a dot, and give
        // "%0:s.".
        const int len = uchar(t[0]);
        std::vector<bool> placeholder(size_t(t.size()) + 1, false);
        for (char n : d.numbers)
            if (uchar(n) < placeholder.size()) placeholder[uchar(n)] = true;
        QByteArray literal;
        int count = 0;
        for (qsizetype i = 1; i < t.size() && count < len; ++i, ++count) {
            // Both conditions are needed: the position must be named as a placeholder and the byte
            // must be a level index from 0 to 8; otherwise it is ordinary text.
            if (placeholder[size_t(i)] && uchar(t[i]) < 9) {
                format += codePages_.Decode(literal, ansiCodePage_);
                literal.clear();
                // Only the second percent sign belongs to arg(), which replaces %1, so level 0
                // gives "%0:s".
                format += QStringLiteral("%%1:s").arg(int(uchar(t[i])));
            } else if (t[i] == '\x7f') {
                // a character given as \u: its UTF-8 follows up to the next byte below 0x80
                format += codePages_.Decode(literal, ansiCodePage_);
                literal.clear();
                qsizetype j = i + 1;
                while (j < t.size() && (uchar(t[j]) & 0x80)) ++j;
                format += QString::fromUtf8(t.mid(i + 1, j - i - 1));
                // The jump over the UTF-8 bytes lets the character count as one towards the
                // length: for 7F E2 80 A2, i moves by three here and by one more in the loop
                // header.
                i = j - 1;
            } else {
                literal += t[i];
            }
        }
        format += codePages_.Decode(literal, ansiCodePage_);
    }
    format.replace(u'%', QStringLiteral("%%")).replace(QStringLiteral("%%%%"), QStringLiteral("%"));
    // placeholders were written "%N:s"; the escaping above doubled their "%"
    format.replace(QRegularExpression(QStringLiteral("%%([0-8]):s")), QStringLiteral("%\\1:s"));
    if (lv.ListType == rvlstBullet) {
        // A bullet shows no numbers, so placeholders are taken out and doubled percent signs
        // become single again; if nothing is left, the middle dot is used.
        QString bullet = format;
        bullet.remove(QRegularExpression(QStringLiteral("%[0-8]:s")));
        bullet.replace(QStringLiteral("%%"), QStringLiteral("%"));
        lv.FormatString = bullet.isEmpty() ? QString(QChar(0xB7)) : bullet;
        // A single character beyond Latin-1 gets the Unicode bullet type with the wide string set.
        if (lv.FormatString.size() == 1 && lv.FormatString[0].unicode() > 0xFF) {
            lv.ListType = rvlstUnicodeBullet;
            lv.FormatStringW = lv.FormatString;
        }
    } else {
        lv.FormatString = format;
    }
    d.silent = d.nfc == 255 && format.isEmpty();
    // A level outside any \list still needs a list to go into.
    if (lists_.empty()) lists_.emplace_back();
    if (lists_.back().levels.size() < 9) lists_.back().levels.push_back(d);
    levelDef_ = ListLevelDef{};
}

// Id and levels are stored in lists_.back() while they are read, so nothing is left to do when the
// group closes.
void Reader::endList() {}

void Reader::endOverride() {
    // Number 0 means that no \ls was read, and paragraphs look for an override only when their
    // number is above 0.
    if (overrideNo_ > 0 && overrides_.size() < 65536) overrides_[overrideNo_] = overrideDef_;
    overrideDef_ = OverrideDef{};
    overrideNo_ = 0;
}

// ---- pictures ----

QByteArray placeableWmf(const QByteArray& data, int w, int h) {
    // Puts the 22-byte placeable header in front of a metafile, which RTF stores without it; the
    // header carries the extent that the bare data lacks.
    QByteArray head(22, '\0');
    auto put16 = [&](int at, int v) {
        head[at] = char(v & 0xFF);
        head[at + 1] = char((v >> 8) & 0xFF);
    };
    head[0] = char(0xD7), head[1] = char(0xCD), head[2] = char(0xC6), head[3] = char(0x9A);
    // The extent fields are signed 16-bit numbers, and a zero would leave the picture without a
    // size.
    put16(10, std::clamp(w, 1, 32767));
    put16(12, std::clamp(h, 1, 32767));
    // Units per inch: 2540 makes one unit a hundredth of a millimetre.
    put16(14, 2540);
    int sum = 0;
    // The checksum is the exclusive or of the ten 16-bit words before it, so it has to be computed
    // after the other fields are set.
    for (int i = 0; i < 20; i += 2) sum ^= uchar(head[i]) | (uchar(head[i + 1]) << 8);
    put16(20, sum);
    return head + data;
}

void Reader::endPict() {
    QByteArray data;
    // The buffers are taken over and reset before any of the returns below, so a picture that
    // cannot be used leaves nothing for the next one.
    data.swap(pict_);
    pictNibble_ = -1;
    const auto p = pictProps_;
    pictProps_ = {};
    if (data.isEmpty()) return;
    if (p.kind == u"wmf") data = placeableWmf(data, p.picw, p.pich);
    if (p.kind.isEmpty()) return;  // bitmaps of device formats are not read
    TRVGraphic g = TRVGraphicObject::FromData(data);
    if (!g || g->Format() == graphics::PictureFormat::Unknown) return;
    // The display size, or 0 when none is given or it equals the natural one, so 0 stands for
    // "natural size". A goal of 1440 twips at a scale of 50 gives 720 twips before conversion. The
    // product is taken in 64 bits.
    auto size = [&](int goal, int scale, int natural) {
        if (goal <= 0) return 0;
        const qint64 twips = qint64(goal) * std::clamp(scale, 1, 10000) / 100;
        const int v = units(int(std::min<qint64>(twips, INT_MAX)));
        return v == natural ? 0 : v;
    };
    const TRVStyle& style = b_.Style();
    const int nw = RVConvertLength(g->Width(), rvstuPixels, style.Units);
    const int nh = RVConvertLength(g->Height(), rvstuPixels, style.Units);
    int width = size(p.goalw, p.scalex, nw), height = size(p.goalh, p.scaley, nh);
    // Either both sizes are given or neither: if only one side differs from the natural size, the
    // other is filled in.
    if (width == 0 && height != 0) width = nw;
    if (height == 0 && width != 0) height = nh;
    flushText();
    ensureParagraph();
    b_.AddPicture(g, QString(), QString(), QString(), st().link, st().linkExtras, width, height);
}

// ---- fields ----

void Reader::endFieldInstr() {
    const QString instr = destText_;
    destText_.clear();
    if (fields_.empty()) return;
    FieldCtx& f = fields_.back();
    f.field = TRVReadField::Parse(instr);
    // A field that is shown as a label becomes an item here, and \fldrslt then skips its stored
    // result. Other fields wait for their result text.
    if (!f.field.IsLabel()) return;
    flushText();
    ensureParagraph();
    b_.AddInline(f.field.MakeLabel(b_.Current(), textStyle(st().c)));
}

// ---- notes ----

void Reader::startNote(bool endnote, bool textBox) {
    // The note stands in the running text, so the text before it is placed and a paragraph is open
    // before the builder moves into the note.
    flushText();
    ensureParagraph();
    std::unique_ptr<TCustomRVNoteItemInfo> note;
    if (textBox)
        note = std::make_unique<TRVTextBoxItemInfo>(&b_.Current());
    else if (endnote)
        note = std::make_unique<TRVEndnoteItemInfo>(&b_.Current());
    else
        note = std::make_unique<TRVFootnoteItemInfo>(&b_.Current());
    note->TextStyleNo = textStyle(st().c);
    b_.EnterDocument(*note->Document);
    notes_.push_back(std::move(note));
    noteTableBases_.push_back(tableBase_);
    // Hides the tables around the note: inside it openTables() starts from 0, and table steps
    // cannot close a table the note itself stands in.
    tableBase_ = tables_.size();
    State& s = st();
    s.noteHere = textBox ? 2 : 1;
    s.inNote = true;
    // Fresh paragraph properties also reset the table depth to 0; the inherited one would open a
    // table in the note when it was called from a cell.
    s.p = ParaProps{};
    s.link.clear();
}

void Reader::endNote() {
    if (notes_.empty()) return;
    // tables opened inside the note end with it
    while (!noTables()) finishTable();
    // The order matters: tables of the note are finished against its own base, then the outer base
    // returns, and the builder leaves the note's document before the note is added to the text
    // around it.
    tableBase_ = noteTableBases_.back();
    noteTableBases_.pop_back();
    b_.LeaveDocument();
    std::unique_ptr<TCustomRVNoteItemInfo> note = std::move(notes_.back());
    notes_.pop_back();
    b_.AddInline(std::move(note));
}

// ---- control words ----

void Reader::controlSymbol(char c) {
    switch (c) {
        case '\\':
        case '{':
        case '}':
            if (ucSkip_ > 0) {
                --ucSkip_;
                return;
            }
            text(char16_t(c));
            return;
        case '~':
            text(0xA0);
            return;
        case '_':
            text(0x2011);
            return;
        case '-':
            return;  // optional hyphen
        case '*':
            // an optional destination: skipped unless the word that follows is known
            starPrev_ = st().dest;
            // Skipping is the starting point, so an optional destination that controlWord does not
            // recognise is dropped as a whole.
            setDest(Dest::Skip);
            pendingStar_ = true;
            return;
        case '\n':
        case '\r':
            // A backslash before a line end means the same as \par.
            controlWord("par", false, 0);
            return;
        case '\t':
            controlWord("tab", false, 0);
            return;
        default:
            return;
    }
}

void Reader::controlWord(const QByteArray& word, bool hasParam, int param) {
    const Word w(word);
    State& s = st();
    // For switches a missing number means on: \b gives 1 and \b0 gives 0. Where a number is
    // expected, param is used and is 0 when missing.
    const int v = hasParam ? param : 1;
    // The word right after \* decides the fate of the group: a known one replaces Skip, an unknown
    // one leaves it. Either way the word is used up here.
    if (pendingStar_) {
        pendingStar_ = false;
        if (w == "fldinst") {
            setDest(Dest::FldInst);
            destText_.clear();
        } else if (w == "bkmkstart") {
            if (starPrev_ == Dest::Body) {
                setDest(Dest::BkmkStart);
                destText_.clear();
            }
        } else if (w == "shppict" || w == "shpinst") {
            // The picture in \shppict is read as part of the body, while its twin in \nonshppict
            // is skipped further down, so it does not appear twice. A shape's properties are read
            // without their text.
            s.dest = starPrev_ == Dest::Body ? (w == "shppict" ? Dest::Body : Dest::IgnoreText)
                                             : Dest::Skip;
        } else if (w == "listtable") {
            setDest(Dest::ListTable);
        } else if (w == "listoverridetable") {
            setDest(Dest::ListOverrideTable);
        } else if (w == "pn") {
            if (starPrev_ == Dest::Body) {
                setDest(Dest::Pn);
                // The group inherited any earlier numbering of the paragraph, which has to go
                // before the new one is read.
                s.p.pnLevel = 0;
                s.p.pnText.clear();
            }
        } else if (w == "cs") {
            if (starPrev_ == Dest::StyleSheet) {
                s.dest = Dest::StyleSheet;
                // The entry is finished through styleHere, so the group must not count as the
                // owner of a destination.
                s.destHere = false;
                styleEntryNo_ = v;
                styleEntryChar_ = true;
            }
        } else if (w == "nesttableprops") {
            // The row definitions in this group are read, but its text is none of the document's.
            // They belong to a nested table, so the depth is at least 2.
            s.dest = Dest::IgnoreText;
            defsDepth_ = std::max(2, s.p.itap);
        }
        return;
    }
    if (s.dest == Dest::Skip) return;
    if (ucSkip_ > 0) ucSkip_ = 0;  // a control word ends the fallback of \u

    // destinations
    if (w == "fonttbl") return setDest(Dest::FontTable);
    if (w == "colortbl") {
        colors_.clear();
        red_ = green_ = blue_ = 0;
        colorSet_ = false;
        return setDest(Dest::ColorTable);
    }
    if (w == "stylesheet") return setDest(Dest::StyleSheet);
    // some writers leave out the mark of an optional destination before the list tables
    if (w == "listtable" && s.dest == Dest::Body) return setDest(Dest::ListTable);
    if (w == "listoverridetable" && s.dest == Dest::Body) return setDest(Dest::ListOverrideTable);
    if (w == "info" || w == "header" || w == "footer" || w == "headerl" || w == "headerr" ||
        w == "headerf" || w == "footerl" || w == "footerr" || w == "footerf" || w == "annotation" ||
        w == "atnid" || w == "atnauthor" || w == "pntext" || w == "nonshppict" || w == "shprslt" ||
        w == "sn" || w == "objdata" || w == "filetbl" || w == "revtbl" || w == "rsidtbl" ||
        w == "themedata" || w == "colorschememapping" || w == "latentstyles" || w == "datastore" ||
        w == "xmlnstbl" || w == "pgdsctbl" || w == "bkmkend" || w == "ftnsep" || w == "ftnsepc" ||
        w == "aftnsep" || w == "aftnsepc" || w == "fldtype" || w == "formfield" ||
        w == "datafield" || w == "txe" || w == "xe" || w == "tc" || w == "generator" ||
        w == "userprops" || w == "docvar" || w == "mmathPr" || w == "wgrffmtfilter" ||
        w == "passwordhash" || w == "nonesttables") {
        if (w == "pntext") flushText();
        return setDest(Dest::Skip);
    }
    if (w == "listtext") {
        flushText();
        destText_.clear();
        // The number is kept for comparison only and does not become text; the marker comes from
        // the list itself.
        return setDest(s.dest == Dest::Body ? Dest::ListText : Dest::Skip);
    }
    if (w == "pict") {
        if (s.dest != Dest::Body) return setDest(Dest::Skip);
        pict_.clear();
        pictNibble_ = -1;
        pictProps_ = {};
        return setDest(Dest::Pict);
    }
    if (w == "footnote") {
        // Notes are left out as a whole when the caller does not want them, inside another note,
        // or at the nesting limit.
        if (s.dest != Dest::Body || s.inNote || !props_.ReadNotes || !b_.CanNest())
            return setDest(Dest::Skip);
        startNote(false, false);
        return;
    }
    if (w == "ftnalt") {
        // \ftnalt follows \footnote and turns it into an endnote. This works only while the note
        // is empty: the builder leaves the old document, the note is replaced, and the builder
        // enters the new one.
        if (s.noteHere == 1 && !notes_.empty() && notes_.back()->StyleNo == rvsFootnote &&
            notes_.back()->Document->Items.empty()) {
            auto end = std::make_unique<TRVEndnoteItemInfo>(notes_.back()->Document->Parent);
            end->TextStyleNo = notes_.back()->TextStyleNo;
            b_.LeaveDocument();
            notes_.back() = std::move(end);
            b_.EnterDocument(*notes_.back()->Document);
        }
        return;
    }
    if (w == "chftn") {
        // Only inside a note does this become an item, the note's own number in front of its text;
        // in the main text the note item stands at that place.
        if (s.inNote && s.dest == Dest::Body && !notes_.empty() &&
            notes_.back()->StyleNo != rvsTextBox) {
            flushText();
            ensureParagraph();
            auto ref = std::make_unique<TRVNoteReferenceItemInfo>(&b_.Current());
            ref->TextStyleNo = textStyle(s.c);
            b_.AddInline(std::move(ref));
        }
        return;
    }
    if (w == "field") {
        if (s.dest != Dest::Body) return;
        // Deeper fields are skipped with their results, which bounds fields_ for damaged input.
        if (fields_.size() >= 64) return setDest(Dest::Skip);
        flushText();
        fields_.emplace_back();
        s.field = int(fields_.size()) - 1;
        s.fieldHere = true;
        return;
    }
    if (w == "fldrslt") {
        if (s.dest == Dest::Skip || s.field < 0 || size_t(s.field) >= fields_.size()) return;
        const TRVReadField& f = fields_[size_t(s.field)].field;
        // The label already stands in the text, so the stored result would show the same value a
        // second time.
        if (f.IsLabel()) return setDest(Dest::Skip);
        s.dest = Dest::Body;
        if (f.Kind == TRVReadField::Hyperlink) {
            flushText();
            s.link = f.Target;
            s.linkExtras = f.Extras;
        }
        return;
    }
    if (w == "result") {
        s.dest = Dest::Body;
        return;
    }
    if (w == "object") return;  // the result picture, when there is one, is read
    if (w == "shp") {
        s.dest = s.dest == Dest::Body ? Dest::Body : Dest::Skip;
        return;
    }
    if (w == "sv" || w == "sp") {
        // Names and values of shape properties are no text, but groups inside still have to be
        // read, because \shptxt in one of them switches back to the body.
        if (s.dest == Dest::IgnoreText || s.dest == Dest::Body) s.dest = Dest::IgnoreText;
        return;
    }

    // font table
    if (s.dest == Dest::FontTable) {
        if (w == "f")
            fontNo_ = param;
        else if (w == "fcharset")
            fontEntry_.charset = param;
        else if (w == "cpg")
            fontEntry_.codePage = param;
        return;
    }
    if (s.dest == Dest::ColorTable) {
        // Any control word makes the entry a real colour, so black written as three zeros differs
        // from an empty entry.
        colorSet_ = true;
        if (w == "red")
            red_ = std::clamp(param, 0, 255);
        else if (w == "green")
            green_ = std::clamp(param, 0, 255);
        else if (w == "blue")
            blue_ = std::clamp(param, 0, 255);
        return;
    }
    if (s.dest == Dest::StyleSheet) {
        if (w == "s") {
            styleEntryNo_ = v;
            styleEntryChar_ = false;
        } else if (w == "cs") {
            styleEntryNo_ = v;
            styleEntryChar_ = true;
        }
        return;
    }
    if (s.dest == Dest::ListTable) {
        if (w == "list") {
            if (lists_.size() < 4096) lists_.emplace_back();
            s.listHere = true;
        } else if (w == "listlevel") {
            levelDef_ = ListLevelDef{};
            // The state of a level that says nothing else; \levelnorestart may take the second
            // option away again below.
            levelDef_.level.Options = {rvloContinuous, rvloLevelReset};
            s.levelHere = true;
        } else if (w == "listid" && !lists_.empty() && !s.levelHere) {
            // The id belongs to the list, so it is not taken from inside a level group.
            lists_.back().id = param;
        } else if (w == "listsimple" && !lists_.empty()) {
            lists_.back().simple = v != 0;
        } else if (w == "levelnfc" || w == "levelnfcn") {
            levelDef_.nfc = param;
        } else if (w == "levelstartat") {
            levelDef_.level.StartFrom = param;
        } else if (w == "leveljc" || w == "leveljcn") {
            levelDef_.level.MarkerAlignment = param == 1   ? rvmaCenter
                                              : param == 2 ? rvmaRight
                                                           : rvmaLeft;
        } else if (w == "li") {
            levelDef_.level.LeftIndent = units(param);
            // The marker stands at \li plus \fi, whichever comes first: \fi-360 leaves -360 and
            // \li720 then makes 360, while in the other order 720 becomes 360 when \fi is added.
            levelDef_.level.MarkerIndent = units(param) + levelDef_.level.MarkerIndent;
        } else if (w == "fi") {
            levelDef_.level.MarkerIndent += units(param);
        } else if (w == "tx") {
            // Measured from the left indent, so \li has to come before \tx: with both at 720 the
            // first indent is 0.
            levelDef_.level.FirstIndent = units(param) - levelDef_.level.LeftIndent;
        } else if (w == "levellegal") {
            levelDef_.level.Options.Set(rvloLegalStyleNumbering, v != 0);
        } else if (w == "levelnorestart") {
            levelDef_.level.Options.Set(rvloLevelReset, v == 0);
        } else if (w == "leveltext") {
            levelDef_.text.clear();
            setDest(Dest::LevelText);
        } else if (w == "levelnumbers") {
            levelDef_.numbers.clear();
            setDest(Dest::LevelNumbers);
        }
        return;
    }
    if (s.dest == Dest::ListOverrideTable) {
        if (w == "listoverride") {
            overrideDef_ = OverrideDef{};
            overrideNo_ = 0;
            s.overrideHere = true;
        } else if (w == "listid") {
            overrideDef_.listId = param;
        } else if (w == "ls") {
            overrideNo_ = param;
        } else if (w == "lfolevel") {
            ++overrideDef_.startLevel;
        } else if (w == "levelstartat") {
            overrideDef_.startAt = param;
            // \lfolevel counts the levels from 1 and the level is wanted from 0: a start value in
            // the first level override makes the count 1 into level 0.
            overrideDef_.startLevel = std::max(0, overrideDef_.startLevel - 1);
        }
        return;
    }
    if (s.dest == Dest::LevelText || s.dest == Dest::LevelNumbers) {
        if (w == "u") {
            // RTF writes the parameter as a signed 16-bit number, so codes from 32768 up arrive
            // negative: -3913 + 65536 = 61623.
            const char16_t c = char16_t(param < 0 ? param + 65536 : param);
            text(c);
            ucSkip_ = s.uc;
        }
        return;
    }
    if (s.dest == Dest::Pict) {
        // A format not named in this chain leaves kind empty, and endPict then drops the picture.
        if (w == "pngblip")
            pictProps_.kind = QStringLiteral("png");
        else if (w == "jpegblip")
            pictProps_.kind = QStringLiteral("jpeg");
        else if (w == "emfblip")
            pictProps_.kind = QStringLiteral("emf");
        else if (w == "wmetafile")
            pictProps_.kind = QStringLiteral("wmf");
        else if (w == "picw")
            pictProps_.picw = param;
        else if (w == "pich")
            pictProps_.pich = param;
        else if (w == "picwgoal")
            pictProps_.goalw = param;
        else if (w == "pichgoal")
            pictProps_.goalh = param;
        else if (w == "picscalex")
            pictProps_.scalex = param;
        else if (w == "picscaley")
            pictProps_.scaley = param;
        return;
    }
    if (s.dest == Dest::Pn) {
        if (w == "pnlvlblt")
            s.p.pnLevel = 10;
        else if (w == "pnlvlbody")
            s.p.pnLevel = std::max(1, s.p.pnLevel == 10 ? 1 : s.p.pnLevel);
        else if (w == "pnlvl")
            s.p.pnLevel = std::clamp(param, 1, 9);
        else if (w == "pndec")
            s.p.pnType = rvlstDecimal;
        else if (w == "pnucltr")
            s.p.pnType = rvlstUpperAlpha;
        else if (w == "pnlcltr")
            s.p.pnType = rvlstLowerAlpha;
        else if (w == "pnucrm")
            s.p.pnType = rvlstUpperRoman;
        else if (w == "pnlcrm")
            s.p.pnType = rvlstLowerRoman;
        else if (w == "pnstart")
            s.p.pnStart = param;
        else if (w == "pntxtb" || w == "pntxta") {
            // Only the text before the number is kept, since it holds the bullet character; the
            // text after it is skipped.
            if (w == "pntxtb") {
                destText_.clear();
                setDest(Dest::PnText);
            } else {
                setDest(Dest::Skip);
            }
        }
        return;
    }
    if (s.dest == Dest::BkmkStart || s.dest == Dest::FldInst || s.dest == Dest::PnText ||
        s.dest == Dest::ListText) {
        if (w == "u") {
            text(char16_t(param < 0 ? param + 65536 : param));
            ucSkip_ = s.uc;
        }
        return;
    }

    // document settings
    if (w == "ansicpg") {
        // A missing or zero page keeps the one in force.
        if (param > 0) ansiCodePage_ = param;
        return;
    }
    if (w == "deff") {
        defFont_ = param;
        return;
    }
    if (w == "uc") {
        s.uc = std::clamp(param, 0, 16);
        return;
    }
    if (w == "u") {
        const char16_t c = char16_t(param < 0 ? param + 65536 : param);
        // In shape properties the character is no text, but its fallback still has to be skipped.
        if (s.dest == Dest::Body) text(c);
        ucSkip_ = s.uc;
        return;
    }
    const bool body = s.dest == Dest::Body || s.dest == Dest::IgnoreText;
    if (!body) return;

    // special characters and breaks
    if (s.dest == Dest::Body) {
        if (w == "par" || w == "sect") return endParagraph();
        if (w == "line") {
            flushText();
            ensureParagraph();
            b_.AddLineBreak();
            return;
        }
        if (w == "page") {
            flushText();
            // The break is placed between paragraphs, so the open one ends first.
            b_.EndParagraph();
            b_.AddPageBreak();
            return;
        }
        if (w == "tab") {
            flushText();
            ensureParagraph();
            b_.AddTab(textStyle(s.c));
            return;
        }
        static const QHash<QByteArray, char16_t> chars = {
            {"emdash", 0x2014},  {"endash", 0x2013},    {"bullet", 0x2022},    {"lquote", 0x2018},
            {"rquote", 0x2019},  {"ldblquote", 0x201C}, {"rdblquote", 0x201D}, {"emspace", 0x2003},
            {"enspace", 0x2002}, {"qmspace", 0x2005},   {"zwj", 0x200D},       {"zwnj", 0x200C},
            {"zwbo", 0x200B}};
        auto ch = chars.constFind(word);
        if (ch != chars.cend()) return text(ch.value());
    }
    if (w == "cell") return endCell(1);
    // A nested cell ends at the depth of the current paragraph, while \cell and \row refer to the
    // outermost table.
    if (w == "nestcell") return endCell(s.p.itap);
    if (w == "row") return endRow(1);
    // \nestrow stands in the group of \nesttableprops, where the depth was noted when the group
    // began.
    if (w == "nestrow") return endRow(defsDepth_);
    if (w == "shptxt") {
        s.dest = Dest::Body;
        // When no text box can be opened, the text of the shape simply joins the surrounding body.
        if (b_.CanNest() && !s.inNote && props_.ReadNotes) startNote(false, true);
        return;
    }

    // table definitions
    if (w == "trowd") {
        defs_.clear();
        cellDef_ = CellDef{};
        // In the body \trowd describes a row of the outer table; inside \nesttableprops the
        // destination is IgnoreText, and the depth set there has to stay.
        if (s.dest == Dest::Body) defsDepth_ = 1;
        return;
    }
    if (w == "clmgf")
        cellDef_.hMerge = cellDef_.hFirst = true;
    else if (w == "clmrg")
        cellDef_.hMerge = true;
    else if (w == "clvmgf")
        cellDef_.vMerge = cellDef_.vFirst = true;
    else if (w == "clvmrg")
        cellDef_.vMerge = true;
    else if (w == "clcbpat")
        cellDef_.back = param;
    else if (w == "clwWidth")
        cellDef_.width = param;
    else if (w == "clftsWidth")
        cellDef_.widthType = param;
    else if (w == "clvertalt")
        cellDef_.valign = rvcTop;
    else if (w == "clvertalc")
        cellDef_.valign = rvcMiddle;
    else if (w == "clvertalb")
        cellDef_.valign = rvcBottom;
    else if (w == "cellx") {
        // \cellx closes the definition of a cell, so the properties gathered before it belong to
        // this cell and the next one starts empty.
        cellDef_.right = param;
        if (defs_.size() < size_t(RVReadMaxTableColumns)) defs_.push_back(cellDef_);
        cellDef_ = CellDef{};
        // Stored after each cell, because no word marks the end of a row definition.
        rowDefs_[defsDepth_] = defs_;
    }
    // Inside shape properties and nested row definitions only the table words above count;
    // paragraph and character formatting must not change there.
    if (s.dest != Dest::Body) return;

    // paragraph formatting
    ParaProps& p = s.p;
    if (w == "pard") {
        // Buffered text takes the paragraph properties in force when it is flushed, so it is sent
        // out before they are reset.
        flushText();
        p = ParaProps{};
        return;
    }
    if (w == "plain") {
        s.c = CharProps{};
        return;
    }
    if (w == "ql")
        p.align = rvaLeft;
    else if (w == "qr")
        p.align = rvaRight;
    else if (w == "qc")
        p.align = rvaCenter;
    else if (w == "qj")
        p.align = rvaJustify;
    else if (w == "qd")
        p.align = rvaDistribute;
    else if (w == "fi")
        p.fi = param;
    else if (w == "li")
        p.li = param;
    else if (w == "ri")
        p.ri = param;
    else if (w == "sb")
        p.sb = param;
    else if (w == "sa")
        p.sa = param;
    else if (w == "sl")
        p.sl = param;
    else if (w == "slmult")
        p.slmult = v != 0;
    else if (w == "keep")
        p.keep = v != 0;
    else if (w == "keepn")
        p.keepn = v != 0;
    else if (w == "widctlpar")
        p.widctl = true;
    else if (w == "nowidctlpar")
        p.widctl = false;
    else if (w == "pagebb")
        p.pagebb = v != 0;
    else if (w == "outlinelevel")
        p.outline = param;
    else if (w == "s")
        p.styleNo = param;
    else if (w == "cbpat")
        p.back = param;
    else if (w == "rtldoc")
        rtlDoc_ = true;
    else if (w == "ltrdoc")
        rtlDoc_ = false;
    else if (w == "ltrpar")  // written everywhere: a direction only against the document's
        p.bidi = rtlDoc_ ? rvbdLeftToRight : rvbdUnspecified;
    else if (w == "rtlpar")
        p.bidi = rvbdRightToLeft;
    else if (w == "ls")
        p.ls = param;
    else if (w == "ilvl")
        p.ilvl = std::clamp(param, 0, 8);
    else if (w == "intbl")
        p.itap = std::max(p.itap, 1);
    else if (w == "itap")
        p.itap = std::clamp(param, 0, RVFMaxNestingDepth);
    else if (w == "tqr")
        p.tabAlign = rvtaRight;
    else if (w == "tqc")
        p.tabAlign = rvtaCenter;
    else if (w == "tldot")
        p.tabLeader = QStringLiteral(".");
    else if (w == "tlmdot")
        p.tabLeader = QString(QChar(0xB7));
    else if (w == "tlhyph")
        p.tabLeader = QStringLiteral("-");
    else if (w == "tlul" || w == "tlth")
        p.tabLeader = QStringLiteral("_");
    else if (w == "tleq")
        p.tabLeader = QStringLiteral("=");
    else if (w == "jclisttab")
        p.listTab = true;
    else if (w == "tx" || w == "tb") {
        if (p.listTab)
            p.listTab = false;  // the tab after a list marker belongs to the list level
        else if (p.tabs.size() < 64)
            p.tabs.push_back(TRVTabInfo{p.tabAlign, param, p.tabLeader});
        // Alignment and leader apply to one tab stop; the next one starts from left alignment
        // without a leader.
        p.tabAlign = rvtaLeft;
        p.tabLeader.clear();
    }
    // character formatting
    CharProps& c = s.c;
    if (w == "f")
        c.font = param;
    else if (w == "fs")
        c.size = param;
    else if (w == "b")
        c.style.Set(fsBold, v != 0);
    else if (w == "i")
        c.style.Set(fsItalic, v != 0);
    else if (w == "strike" || w == "striked")
        c.style.Set(fsStrikeOut, v != 0);
    else if (w == "ulnone")
        c.style.Exclude(fsUnderline);
    else if (w == "ul" || w == "ulth" || w == "uldb" || w == "uld" || w == "ulthd" ||
             w == "uldash" || w == "ulthdash" || w == "ulldash" || w == "ulthldash" ||
             w == "uldashd" || w == "ulthdashd" || w == "uldashdd" || w == "ulthdashdd" ||
             w == "ulw" || w == "ulwave") {
        static const QHash<QByteArray, TRVUnderlineType> kinds = {
            {"ul", rvutNormal},
            {"ulth", rvutThick},
            {"uldb", rvutDouble},
            {"uld", rvutDotted},
            {"ulthd", rvutThickDotted},
            {"uldash", rvutDashed},
            {"ulthdash", rvutThickDashed},
            {"ulldash", rvutLongDashed},
            {"ulthldash", rvutThickLongDashed},
            {"uldashd", rvutDashDotted},
            {"ulthdashd", rvutThickDashDotted},
            {"uldashdd", rvutDashDotDotted},
            {"ulthdashdd", rvutThickDashDotDotted}};
        c.style.Set(fsUnderline, v != 0);
        c.underline = kinds.value(word, rvutNormal);
    } else if (w == "ulc")
        c.ulColor = param;
    else if (w == "cf")
        c.color = param;
    else if (w == "chcbpat" || w == "highlight" || w == "cb")
        c.back = param;
    else if (w == "sub")
        c.script = v ? rvsssSubscript : rvsssNormal;
    else if (w == "super")
        c.script = v ? rvsssSuperScript : rvsssNormal;
    else if (w == "nosupersub")
        c.script = rvsssNormal;
    else if (w == "up")
        c.vshift = param / 2;
    else if (w == "dn")
        c.vshift = -(param / 2);
    else if (w == "v")
        c.hidden = v != 0;
    else if (w == "caps")
        c.caps = v != 0;
    else if (w == "protect")
        c.protect = v != 0;
    else if (w == "charscalex")
        c.scale = param;
    else if (w == "expndtw")
        c.spacing = param;
    else if (w == "ltrch")  // written on every run: a direction only against the paragraph's
        c.bidi = s.p.bidi == rvbdRightToLeft || (s.p.bidi == rvbdUnspecified && rtlDoc_)
                     ? rvbdLeftToRight
                     : rvbdUnspecified;
    else if (w == "rtlch")
        c.bidi = rvbdRightToLeft;
}

bool Reader::Run(QString& error) {
    qsizetype start = 0;
    if (data_.startsWith("\xEF\xBB\xBF")) start = 3;
    while (start < data_.size() && std::isspace(uchar(data_[start]))) ++start;
    if (!data_.mid(start, 5).startsWith("{\\rtf")) {
        error = QStringLiteral("The data is not an RTF document");
        return false;
    }
    stack_.push_back(State{});
    // Everything outside the document's group is ignored.
    stack_.back().dest = Dest::Skip;  // before the first group
    pos_ = start;
    const char* d = data_.constData();
    const qsizetype n = data_.size();
    bool first = true;
    while (pos_ < n && !stack_.empty()) {
        const char c = d[pos_++];
        if (c == '{') {
            // A character is not continued across a group border, so the bytes so far are decoded
            // before the group opens.
            flushBytes();
            openGroup();
            if (first) {
                // The first group copied Skip from the bottom entry and becomes the document's
                // body here; nothing else would switch it.
                stack_.back().dest = Dest::Body;
                first = false;
            }
            ucSkip_ = 0;
            continue;
        }
        if (c == '}') {
            ucSkip_ = 0;
            closeGroup();
            // The document's own group has closed; whatever follows it is not read.
            if (stack_.size() <= 1) break;
            continue;
        }
        if (skipDepth_ > 0) {
            // Steps over the character after the backslash, so \{ and \} do not upset the count of
            // skipped groups.
            if (c == '\\' && pos_ < n) ++pos_;  // an escaped brace does not count
            continue;
        }
        if (c == '\\') {
            if (pos_ >= n) break;
            const char e = d[pos_];
            if (std::isalpha(uchar(e))) {
                qsizetype at = pos_;
                while (at < n && at - pos_ < 32 && std::isalpha(uchar(d[at]))) ++at;
                // At most 32 letters are kept; the rest of a longer word is passed over below, so
                // it does not turn up as text.
                const QByteArray word(d + pos_, at - pos_);
                while (at < n && std::isalpha(uchar(d[at]))) ++at;  // over-long words
                bool neg = false, hasParam = false;
                qint64 value = 0;
                // A hyphen belongs to the number only when a digit follows; otherwise it is text
                // after the word.
                if (at < n && d[at] == '-' && at + 1 < n && std::isdigit(uchar(d[at + 1]))) {
                    neg = true;
                    ++at;
                }
                while (at < n && std::isdigit(uchar(d[at]))) {
                    hasParam = true;
                    // The number stops growing once it is past the range of int, long before 64
                    // bits overflow, but its remaining digits are still consumed. The clamp below
                    // brings it back into range.
                    if (value < qint64(INT_MAX) + 1) value = value * 10 + (d[at] - '0');
                    ++at;
                }
                if (neg) value = -value;
                value = std::clamp<qint64>(value, INT_MIN, INT_MAX);
                // One space ends a control word and is no text; a second one is.
                if (at < n && d[at] == ' ') ++at;
                pos_ = at;
                // Handled here and not in controlWord, because the bytes that follow may contain
                // braces and backslashes and have to be jumped over unparsed.
                if (word == "bin") {
                    // raw bytes follow, checked against what is left
                    const qsizetype take =
                        qsizetype(std::min<qint64>(std::max<qint64>(value, 0), n - pos_));
                    if (st().dest == Dest::Pict && skipDepth_ == 0) pict_.append(d + pos_, take);
                    pos_ += take;
                    continue;
                }
                controlWord(word, hasParam, int(value));
                continue;
            }
            ++pos_;
            if (e == '\'') {
                // Needs two characters after the apostrophe; at the end of the data the escape is
                // dropped.
                if (pos_ + 1 < n + 1 && pos_ + 2 <= n) {
                    bool ok = false;
                    const int b = QByteArray(d + pos_, 2).toInt(&ok, 16);
                    pos_ += 2;
                    if (!ok) continue;
                    if (ucSkip_ > 0) {
                        --ucSkip_;
                        continue;
                    }
                    if (st().dest == Dest::Pict) continue;
                    byteText(char(b));
                }
                continue;
            }
            controlSymbol(e);
            continue;
        }
        if (c == '\r' || c == '\n') continue;
        State& s = st();
        if (s.dest == Dest::Pict) {
            int nib = -1;
            if (c >= '0' && c <= '9')
                nib = c - '0';
            else if (c >= 'a' && c <= 'f')
                nib = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                nib = c - 'A' + 10;
            if (nib < 0) continue;
            if (pictNibble_ < 0) {
                pictNibble_ = nib;
            } else {
                // Two digits make one byte, the first being the upper half: 4 and 1 give 0x41.
                // Spaces and line ends between them were passed over above.
                pict_ += char((pictNibble_ << 4) | nib);
                pictNibble_ = -1;
            }
            continue;
        }
        if (ucSkip_ > 0) {
            --ucSkip_;
            continue;
        }
        if (s.dest == Dest::Skip || s.dest == Dest::IgnoreText) continue;
        if (uchar(c) < 0x20) continue;
        // Bytes from 0x80 up depend on the code page of the font, while plain ASCII in the body is
        // taken as characters directly.
        if (uchar(c) >= 0x80)
            byteText(c);
        else if (s.dest == Dest::Body)
            text(char16_t(c));
        else
            byteText(c);
    }
    // close what the document left open
    while (stack_.size() > 1) closeGroup();
    // Data that ends early is treated like a complete document: groups, then notes, then tables
    // are closed from the inside out, so what was read so far is kept and the result is still
    // true.
    flushText();
    while (!notes_.empty()) endNote();
    while (!tables_.empty()) finishTable();
    b_.Finish();
    return true;
}

}  // namespace

bool RVLoadRTFFromBytes(TCustomRVData& target, const QByteArray& rtf, QString& error,
                        const TRVRTFReaderProperties& props) {
    // Size and target are checked before any parsing. After that, Run fails only when the data
    // does not begin as RTF.
    if (!TRVReadBuilder::CheckInput(target, rtf.size(), RVReadMaxFileSize, QStringLiteral("RTF"),
                                    error))
        return false;
    Reader reader(target, rtf, props);
    return reader.Run(error);
}

bool RVLoadRTFFromFile(TCustomRVData& target, const QString& fileName, QString& error,
                       const TRVRTFReaderProperties& props) {
    QByteArray bytes;
    // The bytes are parsed only when reading the file succeeded; otherwise error comes from the
    // reading step.
    return TRVReadBuilder::ReadInputFile(fileName, RVReadMaxFileSize, QStringLiteral("RTF"), bytes,
                                         error) &&
           RVLoadRTFFromBytes(target, bytes, error, props);
}

bool LoadRTFFromStream(TCustomRVData& target, QIODevice& stream) {
    // One byte more than the limit is asked for, so that a stream that is too long is seen as such
    // by the size check and not silently cut at the limit.
    const QByteArray bytes = stream.read(RVReadMaxFileSize + 1);
    // The caller gets only success or failure; the message stays here.
    QString error;
    return RVLoadRTFFromBytes(target, bytes, error);
}

}  // namespace fxn
