// Numbering of list markers, notes and sequence fields.
#include "richtext/RVNumbering.h"

#include <map>

#include "richtext/RVTable.h"

namespace fxn {

namespace {

// Counters of damaged streams may start near the integer limit.
int next(int v) {
    // Signed overflow is undefined in C++, so a counter that reaches the limit stays there and
    // repeats.
    return v < 2147483647 ? v + 1 : v;
}

// Bijective base 26, which has no zero digit: the decrement before each division makes 26 "z" and
// 27 "aa". For 28, 27 % 26 gives "b" and leaves 1, which then gives "a" in front: "ab". A value of
// zero or less would yield an empty string, so callers test for that first.
QString letters(int v, char base) {
    QString s;
    while (v > 0) {
        --v;
        s.prepend(QChar(base + v % 26));
        v /= 26;
    }
    return s;
}

QString roman(int v, bool upper) {
    // Values outside 1 to 3999 fall back to decimal digits.
    if (v <= 0 || v >= 4000) return QString::number(v);
    // Must stay in descending order with the subtractive pairs in place, because the loop greedily
    // takes the largest entry that fits: 1994 becomes m, cm, xc, iv.
    static const std::pair<int, const char*> table[] = {
        {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
        {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
    QString s;
    for (const auto& [n, t] : table)
        while (v >= n) s += QLatin1String(t), v -= n;
    return upper ? s.toUpper() : s;
}

}  // namespace

QString RVFormatListCounter(int value, TRVListType type) {
    switch (type) {
        case rvlstDecimal:
        case rvlstImageListCounter:
            return QString::number(value);
        case rvlstDecimalLeadingZero:
            // Only 0 to 9 are padded: 7 gives "07", while 12 and negative values print as they
            // are.
            return value >= 0 && value < 10 ? "0" + QString::number(value) : QString::number(value);
        case rvlstLowerAlpha:
            return value > 0 ? letters(value, 'a') : QString::number(value);
        case rvlstUpperAlpha:
            return value > 0 ? letters(value, 'A') : QString::number(value);
        case rvlstLowerRoman:
            return roman(value, false);
        case rvlstUpperRoman:
            return roman(value, true);
        case rvlstLowerGreek: {
            if (value <= 0) return QString::number(value);
            QString s;
            int v = value;
            while (v > 0) {
                --v;
                int k = v % 24;
                // Value 18 has k = 17 and so lands on U+03C3; value 25 wraps to two alphas.
                s.prepend(QChar(0x03B1 + k + (k >= 17 ? 1 : 0)));  // skip final sigma
                v /= 24;
            }
            return s;
        }
        default:
            return {};
    }
}

QString RVFormatSeqNumber(int value, TRVSeqType type) {
    switch (type) {
        case rvseqLowerAlpha:
            return RVFormatListCounter(value, rvlstLowerAlpha);
        case rvseqUpperAlpha:
            return RVFormatListCounter(value, rvlstUpperAlpha);
        case rvseqLowerRoman:
            return roman(value, false);
        case rvseqUpperRoman:
            return roman(value, true);
        default:
            return QString::number(value);
    }
}

// Recomputes Counter and DisplayString of the markers in one pass in document order. It looks at
// the direct items of rvData only and does not descend into sub-documents.
void RVUpdateListMarkers(TCustomRVData& rvData) {
    const TRVStyle* st = rvData.GetRVStyle();
    if (!st) return;
    // counters[list][level]: the last value, or absent when the level (re)starts
    std::map<int, std::map<int, int>> counters;
    for (int i = 0; i < rvData.ItemCount(); ++i) {
        TCustomRVItemInfo* item = rvData.GetItem(i);
        // Items that continue a paragraph neither carry a marker nor interrupt a list.
        if (!item->IsParaStart()) continue;
        auto* marker = dynamic_cast<TRVMarkerItemInfo*>(item);
        // -1 matches no key in counters, so a paragraph without a marker prunes every list below;
        // a marker spares only its own list.
        int listNo = marker ? marker->ListNo : -1;
        // a paragraph outside a list ends non-continuous levels of every list
        for (auto& [list, levels] : counters) {
            if (list == listNo || list < 0 || list >= int(st->ListStyles.size())) continue;
            const auto& lv = st->ListStyles[size_t(list)].Levels;
            for (auto it = levels.begin(); it != levels.end();) {
                bool continuous =
                    it->first < int(lv.size()) && lv[size_t(it->first)].Options.Has(rvloContinuous);
                // erase returns the following iterator, which keeps the loop valid while entries
                // are removed.
                it = continuous ? std::next(it) : levels.erase(it);
            }
        }
        // A marker with an unknown list number keeps its old Counter and text, but has already
        // interrupted the other lists above.
        if (!marker || listNo < 0 || listNo >= int(st->ListStyles.size())) continue;
        const auto& levels = st->ListStyles[size_t(listNo)].Levels;
        if (levels.empty()) {
            marker->Counter = 0;
            marker->DisplayString.clear();
            continue;
        }
        // A level deeper than the style defines uses the last one: level 12 in a nine-level style
        // becomes 8. This also keeps the indexing below in range.
        int level = qBound(0, marker->Level, int(levels.size()) - 1);
        const TRVListLevel& lv = levels[size_t(level)];
        auto& c = counters[listNo];
        // An explicit reset wins over a running count, and the style's StartFrom applies only when
        // the level has no count yet.
        if (marker->Reset) {
            c[level] = marker->StartFrom;
        } else if (c.count(level)) {
            c[level] = next(c[level]);
        } else {
            c[level] = lv.StartFrom;
        }
        marker->Counter = c[level];
        // Dropping the deeper levels makes them start over under the next parent: 1, 1.1, 1.2, 2,
        // 2.1.
        if (lv.Options.Has(rvloLevelReset))
            for (auto it = c.upper_bound(level); it != c.end();) it = c.erase(it);
        // Unnumbered levels have been counted by now too; only their text ignores the counter.
        if (!lv.HasNumbering()) {
            marker->DisplayString = lv.MarkerFormat();
            continue;
        }
        QString fmt = lv.MarkerFormat(), out;
        for (int k = 0; k < fmt.size(); ++k) {
            if (fmt[k] == '%' && k + 1 < fmt.size() && fmt[k + 1] == '%') {
                out += '%', ++k;
            } else if (fmt[k] == '%' && k + 3 < fmt.size() && fmt[k + 1].isDigit() &&
                       fmt[k + 2] == ':' && fmt[k + 3] == 's') {
                int n = fmt[k + 1].digitValue();
                // A placeholder for a level deeper than the marker's own is dropped from the text.
                // The test also keeps n inside levels.
                if (n <= level) {
                    // A parent level without a count is shown with its StartFrom but not stored,
                    // so its first real marker still begins there.
                    int value = c.count(n) ? c[n] : levels[size_t(n)].StartFrom;
                    TRVListType type = levels[size_t(n)].ListType;
                    // Parent numbers turn decimal while the marker's own level keeps its type:
                    // "II.a" becomes "2.a".
                    if (lv.Options.Has(rvloLegalStyleNumbering) && n < level) type = rvlstDecimal;
                    out += RVFormatListCounter(value, type);
                }
                k += 3;
            } else {
                out += fmt[k];
            }
        }
        marker->DisplayString = out;
    }
}

namespace {
// One instance is passed by reference through the whole recursion, so numbering runs on across
// nested documents. The arrays are indexed by note kind: 0 footnote, 1 endnote, 2 any other.
struct SeqState {
    std::map<QString, int> seq;
    int notes[3] = {0, 0, 0};
    bool started[3] = {false, false, false};
};

// Walks depth first, so a note inside a sub-document is numbered at the place where its container
// stands.
void numberDoc(TCustomRVData& d, const TRVStyle& st, SeqState& s) {
    for (int i = 0; i < d.ItemCount(); ++i) {
        TCustomRVItemInfo* item = d.GetItem(i);
        if (RVIsPlainText(*item)) continue;  // no number, no sub-document
        if (auto* note = dynamic_cast<TCustomRVNoteItemInfo*>(item)) {
            int kind = note->StyleNo == rvsFootnote ? 0 : note->StyleNo == rvsEndnote ? 1 : 2;
            TRVSeqType type = kind == 0   ? st.FootnoteNumbering
                              : kind == 1 ? st.EndnoteNumbering
                                          : st.SidenoteNumbering;
            if (note->Reset) {
                s.notes[kind] = note->StartFrom;
            } else {
                s.notes[kind] = s.started[kind] ? next(s.notes[kind]) : 1;
            }
            s.started[kind] = true;
            note->Counter = s.notes[kind];
            note->Text = RVFormatSeqNumber(note->Counter, type);
            // The note already has its number here, so a footnote nested in footnote 1 becomes 2
            // and the next one in the outer text 3.
            numberDoc(*note->Document, st, s);
            // References directly inside the note's document repeat the note's own number, so
            // note->Text has to be set before this loop.
            for (auto& ref : note->Document->Items)
                if (auto* r = dynamic_cast<TRVNoteReferenceItemInfo*>(ref.get()))
                    r->Text = note->Text;
            continue;
        }
        if (auto* seq = dynamic_cast<TRVSeqItemInfo*>(item)) {
            // Sequences with different names count independently; the first item of a name, or one
            // with Reset, takes its own StartFrom.
            auto it = s.seq.find(seq->SeqName);
            int v = seq->Reset          ? seq->StartFrom
                    : it == s.seq.end() ? seq->StartFrom
                                        : it->second + 1;
            s.seq[seq->SeqName] = v;
            seq->Counter = v;
            QString number = RVFormatSeqNumber(v, seq->NumberType);
            // Every "%s" in the format is replaced: "(%s)" with number 4 gives "(4)".
            seq->Text = seq->FormatString.isEmpty()
                            ? number
                            : QString(seq->FormatString).replace("%s", number);
            continue;
        }
        // Notes have left the loop body by now, so their documents are not numbered a second time
        // here.
        for (TCustomRVData* sub : item->GetSubRVDataList()) numberDoc(*sub, st, s);
    }
}
}  // namespace

// Starts from fresh counters on each call, so pass the outermost document: a sub-document passed
// alone would be numbered as if nothing came before it. Without a style nothing changes.
void RVUpdateSeqNumbers(TCustomRVData& root) {
    const TRVStyle* st = root.GetRVStyle();
    if (!st) return;
    SeqState s;
    numberDoc(root, *st, s);
}

}  // namespace fxn
