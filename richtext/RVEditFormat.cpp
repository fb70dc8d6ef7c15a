// Formatting commands over the editing layer (see the header for what each acts on).
#include "richtext/RVEditFormat.h"

#include <algorithm>
#include <unordered_map>

#include "richtext/RVItem.h"
#include "richtext/RVNumbering.h"
#include "richtext/RVReadBuilder.h"
#include "richtext/RVTable.h"

namespace fxn {

namespace {

// Stands in for a missing style so that CurrentFont can return a reference in every case; being
// static, the object outlives the call.
const TFontInfo& defaultFont() {
    static const TFontInfo font;
    return font;
}
const TParaInfo& defaultPara() {
    static const TParaInfo para;
    return para;
}

// A converter that asks each style once (a selection holds few distinct styles).
class Memo {
public:
    // Keys are the old style numbers and values the converted ones, so a relative change such as
    // one point larger applies once per original style, even when the style it yields is also in
    // the selection. convert must therefore give an answer that depends on the number alone.
    explicit Memo(std::function<int(int)> convert) : convert_(std::move(convert)) {}
    int operator()(int styleNo) {
        // rvsDefStyle is looked up as style 0, so both share one entry and convert never sees the
        // special value.
        if (styleNo == rvsDefStyle) styleNo = 0;
        auto it = known_.find(styleNo);
        if (it == known_.end()) it = known_.emplace(styleNo, convert_(styleNo)).first;
        return it->second;
    }

private:
    std::function<int(int)> convert_;
    std::unordered_map<int, int> known_;
};

// Text styles of every item of a document, the tables' cells included.
void convertAllText(TCustomRVData& d, Memo& convert) {
    for (auto& item : d.Items) {
        if (item->StyleNo >= 0) {
            // The actual style is resolved first, so an item that refers to the default indirectly
            // ends with an explicit style number.
            item->StyleNo = convert(d.GetActualTextStyle(*item));
            continue;
        }
        // Items that are not text may still carry a text style of their own; a negative number
        // means there is none, and such items are left alone.
        if (const int associated = item->GetAssociatedTextStyleNo(); associated >= 0)
            item->SetAssociatedTextStyleNo(convert(associated));
        if (item->StyleNo == rvsTable)
            for (TCustomRVData* sub : item->GetSubRVDataList()) convertAllText(*sub, convert);
    }
}

// Every item takes the converted paragraph style, not only the one that starts the paragraph, so
// all items of a paragraph keep agreeing on ParaNo. Cells are reached by recursion, to any depth
// of nested tables.
void convertAllParas(TCustomRVData& d, Memo& convert) {
    for (auto& item : d.Items) {
        item->ParaNo = convert(item->ParaNo);
        if (item->StyleNo == rvsTable)
            for (TCustomRVData* sub : item->GetSubRVDataList()) convertAllParas(*sub, convert);
    }
}

// Styles are only appended, never changed in place or moved. Numbers already held by items and by
// kept undo states therefore stay valid; an undo state holds items and not styles, so a style
// added here remains after Undo and is there again for Redo.
int findOrAddPara(TRVStyle& st, const TParaInfo& para) {
    for (size_t i = 0; i < st.ParaStyles.size(); ++i) {
        const TParaInfo& p = st.ParaStyles[i];
        // The links to other styles are compared beside IsEqual, so two styles that look alike but
        // lead to different next, default or base styles are not merged.
        if (p.IsEqual(para) && p.NextParaNo == para.NextParaNo && p.DefStyleNo == para.DefStyleNo &&
            p.BaseStyleNo == para.BaseStyleNo)
            return int(i);
    }
    TParaInfo added = para;
    added.Standard = false;
    st.ParaStyles.push_back(std::move(added));
    return int(st.ParaStyles.size()) - 1;
}

// Reuses an equal list style, so applying the same standard list again does not grow the table. A
// list that is added gets a ListID of its own, since the copy would otherwise carry the ID of its
// source.
int findOrAddList(TRVStyle& st, const TRVListInfo& list) {
    for (size_t i = 0; i < st.ListStyles.size(); ++i)
        if (st.ListStyles[i].IsEqual(list)) return int(i);
    TRVListInfo added = list;
    added.ListID = st.NewListId();
    added.Standard = false;
    st.ListStyles.push_back(std::move(added));
    return int(st.ListStyles.size()) - 1;
}

// Answers null when the item is no marker or first is past the end. Callers pass the first item of
// a paragraph, which is where setListOf puts the marker.
TRVMarkerItemInfo* markerAt(TCustomRVData& d, int first) {
    return first < d.ItemCount() ? dynamic_cast<TRVMarkerItemInfo*>(d.GetItem(first)) : nullptr;
}

// Items in the order a paragraph holds them: from its first item to the one before the next
// paragraph start.
int paraEnd(const TCustomRVData& d, int first) {
    // The result is inclusive: with five items and paragraph starts at 0 and 3, first = 0 gives 2
    // and first = 3 gives 4. Callers step to the next paragraph with paraEnd + 1.
    int last = first;
    while (last + 1 < d.ItemCount() && !d.IsParaStart(last + 1)) ++last;
    return last;
}

// Maps one UTF-16 unit to one unit, so the length stays the same and offsets into the text remain
// valid. The two flags go in and out by reference, which lets a word or sentence run on over
// several items.
QString changeCase(const QString& text, TRVCharCase mode, bool& wordStart, bool& sentenceStart) {
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out[i];
        switch (mode) {
            case rvccLower:
                out[i] = c.toLower();
                break;
            case rvccUpper:
                out[i] = c.toUpper();
                break;
            case rvccToggle:
                out[i] = c.isUpper() ? c.toLower() : c.toUpper();
                break;
            case rvccTitle:
                out[i] = wordStart ? c.toUpper() : c.toLower();
                break;
            case rvccSentence:
                // Only a letter uses up the sentence start: in "hi. 2 go" the digit leaves the
                // flag set and the result is "Hi. 2 Go".
                out[i] = sentenceStart && c.isLetter() ? c.toUpper() : c.toLower();
                break;
        }
        // An apostrophe does not end a word, so title case makes "Don't" and not "Don'T". The
        // flags are set from the original character after it has been converted, so they apply to
        // the next one.
        wordStart = !c.isLetterOrNumber() && c != u'\'';
        if (c.isLetter()) sentenceStart = false;
        if (c == u'.' || c == u'!' || c == u'?') sentenceStart = true;
    }
    return out;
}

}  // namespace

TRVEditFormat::TRVEditFormat(TRVEditor& editor) : editor_(editor) {}

// ---- the caret's state ------------------------------------------------------------------------

int TRVEditFormat::CurrentTextStyleNo() const {
    // The typing style wins when one is set; otherwise the style comes from the item at the caret.
    // An item that is not text gives its associated text style, with -1 raised to 0, and a caret
    // past the last item gives 0, so the result is never negative.
    TCustomRVData& d = editor_.EditedData();
    if (editor_.CurrentTextStyle >= 0) return editor_.CurrentTextStyle;
    const TRVEditPosition caret = editor_.Caret();
    if (caret.ItemNo >= d.ItemCount()) return 0;
    const TCustomRVItemInfo& item = *d.GetItem(caret.ItemNo);
    if (item.StyleNo >= 0) return d.GetActualTextStyle(item);
    return std::max(0, item.GetAssociatedTextStyleNo());
}

// The reference may point into the style table, where adding a style can move the entries. Take a
// copy before calling anything that may add one.
const TFontInfo& TRVEditFormat::CurrentFont() const {
    const TRVStyle* st = editor_.Document().GetRVStyle();
    const int no = CurrentTextStyleNo();
    return st && no < int(st->TextStyles.size()) ? st->TextStyles[size_t(no)] : defaultFont();
}

int TRVEditFormat::CurrentParaStyleNo() const {
    TCustomRVData& d = editor_.EditedData();
    const int n = editor_.Caret().ItemNo;
    return n < d.ItemCount() ? d.GetItem(n)->ParaNo : 0;
}

const TParaInfo& TRVEditFormat::CurrentPara() const {
    const TRVStyle* st = editor_.Document().GetRVStyle();
    const int no = CurrentParaStyleNo();
    return st && no >= 0 && no < int(st->ParaStyles.size()) ? st->ParaStyles[size_t(no)]
                                                            : defaultPara();
}

// Looks at the first item of the caret's paragraph, where a marker would stand. Returns -1 without
// one, and level, which may be null, is then set to 0; in an empty document level is not written
// at all.
int TRVEditFormat::CurrentListNo(int* level) const {
    TCustomRVData& d = editor_.EditedData();
    if (d.ItemCount() == 0) return -1;
    const int first = d.GetFirstParaItem(std::min(editor_.Caret().ItemNo, d.ItemCount() - 1));
    const TRVMarkerItemInfo* marker = markerAt(d, first);
    if (level) *level = marker ? marker->Level : 0;
    return marker ? marker->ListNo : -1;
}

// ---- text -------------------------------------------------------------------------------------

int TRVEditFormat::textStyleWith(int styleNo, const std::function<void(TFontInfo&)>& change) {
    // Callers check that the document has a style table before they come here, as the pointer is
    // dereferenced unchecked. The font is worked on as a copy, so a shared style is never altered
    // under other text that uses it.
    TRVStyle& st = *editor_.Document().GetRVStyle();
    TFontInfo font = styleNo >= 0 && styleNo < int(st.TextStyles.size())
                         ? st.TextStyles[size_t(styleNo)]
                         : TFontInfo();
    const TFontInfo before = font;
    change(font);
    // A change without effect keeps the number it came with, rather than moving the text to some
    // other equal style.
    if (font.IsEqual(before) && styleNo < int(st.TextStyles.size())) return styleNo;
    return st.FindOrAddTextStyle(font);
}

// The common path of the character formatting commands: each passes a function from old style
// number to new, usually built on textStyleWith. A cell range takes precedence over a selection,
// and with neither only the style for the next typed text changes.
void TRVEditFormat::convertText(const Convert& convert) {
    if (!editor_.Document().GetRVStyle() || editor_.EditedData().ItemCount() == 0) return;
    Memo memo(convert);
    if (!editor_.CellSelectionExists() && !editor_.SelectionExists()) {
        // Nothing in the document changes here, so no undo step is opened.
        editor_.CurrentTextStyle = memo(CurrentTextStyleNo());
        return;
    }
    // Opened before the first change, because the step keeps the state as it is now; its
    // destructor closes it on each way out, the return below included.
    TRVEditor::UndoStep step(editor_, TRVUndoKind::Style);
    if (editor_.CellSelectionExists()) {
        for (TRVTableCellData* cell : editor_.SelectedCells()) convertAllText(*cell, memo);
        return;
    }
    // The lambda refers to memo. Passing memo itself would store a copy in the std::function, and
    // the loop below would not share its cache.
    editor_.ConvertTextStyles([&memo](int s) { return memo(s); });
    TCustomRVData& d = editor_.EditedData();
    // Read after the conversion, which splits text items at the bounds and so can shift item
    // numbers.
    const auto [s, e] = editor_.SelectionBounds();
    for (int i = s.ItemNo; i <= e.ItemNo && i < d.ItemCount(); ++i) {
        TCustomRVItemInfo& item = *d.GetItem(i);
        // Text items were converted just above; a second pass would apply a relative change such
        // as a larger size twice.
        if (item.StyleNo >= 0) continue;
        if (const int associated = item.GetAssociatedTextStyleNo(); associated >= 0)
            item.SetAssociatedTextStyleNo(memo(associated));
        if (item.StyleNo == rvsTable)
            for (TCustomRVData* sub : item.GetSubRVDataList()) convertAllText(*sub, memo);
    }
}

void TRVEditFormat::ApplyFont(const TCustomRVFontInfo& font, TRVFontInfoProperties props) {
    convertText(
        [&](int s) { return textStyleWith(s, [&](TFontInfo& f) { f.AssignProps(font, props); }); });
}

void TRVEditFormat::SetFontStyle(TFontStyle style, bool on) {
    convertText(
        [&](int s) { return textStyleWith(s, [&](TFontInfo& f) { f.Style.Set(style, on); }); });
}

void TRVEditFormat::ToggleFontStyle(TFontStyle style) {
    // The new state is decided once, from the font at the caret. A selection of mixed bold and
    // plain text therefore becomes uniform instead of having each part inverted.
    SetFontStyle(style, !CurrentFont().Style.Has(style));
}

void TRVEditFormat::SetSubSuperScript(TRVSubSuperScriptType type) {
    convertText([&](int s) {
        return textStyleWith(s, [&](TFontInfo& f) {
            f.SubSuperScriptType = type;
            // The shift is cleared along with the type, so text whose style had a VShift takes the
            // new type from a shift of 0.
            f.VShift = 0;
        });
    });
}

void TRVEditFormat::ChangeFontSize(int points) {
    convertText([&](int s) {
        return textStyleWith(s, [&](TFontInfo& f) {
            // SizeDouble counts half points: 22 (11 points) with points = 1 becomes 24 (12
            // points). The bounds 2 and 3276 are 1 and 1638 points.
            f.SizeDouble = std::clamp(f.SizeDouble + 2 * points, 2, 2 * 1638);
        });
    });
}

void TRVEditFormat::SetTextColor(TColor color) {
    convertText([&](int s) { return textStyleWith(s, [&](TFontInfo& f) { f.Color = color; }); });
}

void TRVEditFormat::SetTextBackColor(TColor color) {
    convertText(
        [&](int s) { return textStyleWith(s, [&](TFontInfo& f) { f.BackColor = color; }); });
}

void TRVEditFormat::ClearFormat() {
    const TRVStyle* st = editor_.Document().GetRVStyle();
    if (!st || st->TextStyles.empty()) return;
    // A copy and not a reference, since textStyleWith may add styles while the conversion runs and
    // move the entries of TextStyles.
    const TFontInfo plain = st->TextStyles[0];
    convertText([&](int s) {
        return textStyleWith(s, [&](TFontInfo& f) {
            // Whether the text is a link survives the reset, so a hyperlink does not turn into
            // ordinary text; its hover colour is kept with it, while other text takes the one of
            // style 0.
            const bool jump = f.Jump;
            const TColor hoverColor = f.HoverColor;
            f = plain;
            f.Jump = jump;
            if (jump) f.HoverColor = hoverColor;
        });
    });
}

// Looks at the selected text only and gives a cycle when used with ChangeCase: "abc" leads to
// upper, "ABC" to title and "Abc" to lower, which starts over. Nothing selected, or text without
// letters such as "123", leads to upper.
TRVCharCase TRVEditFormat::NextCase() const {
    TCustomRVData& d = editor_.EditedData();
    const auto [s, e] = editor_.SelectionBounds();
    QString text;
    for (int i = s.ItemNo; i <= e.ItemNo && i < d.ItemCount(); ++i) {
        if (d.GetItem(i)->StyleNo < 0) continue;
        const QString& t = d.GetItem(i)->ItemText;
        // The offsets of the bounds cut only the first and last item; when both are the same item,
        // both cuts apply to it.
        const int a = i == s.ItemNo ? s.Offset : 0;
        const int b = i == e.ItemNo ? e.Offset : int(t.size());
        text += t.mid(a, b - a);
    }
    if (text.isEmpty()) return rvccUpper;
    if (text == text.toLower()) return rvccUpper;
    if (text == text.toUpper()) return rvccTitle;
    return rvccLower;
}

void TRVEditFormat::ChangeCase(TRVCharCase mode) {
    if (!editor_.SelectionExists() || editor_.CellSelectionExists()) return;
    TCustomRVData& d = editor_.EditedData();
    TRVEditor::UndoStep step(editor_, TRVUndoKind::Other);
    // Splitting at the bounds (through a style conversion that changes nothing) leaves whole
    // items selected.
    editor_.ConvertTextStyles([](int s) { return s; });
    // Taken after the split, so the bounds name the new items that lie wholly inside the
    // selection.
    const auto [s, e] = editor_.SelectionBounds();
    bool wordStart = true, sentenceStart = true;
    for (int i = s.ItemNo; i <= e.ItemNo && i < d.ItemCount(); ++i) {
        TCustomRVItemInfo& item = *d.GetItem(i);
        // A new paragraph starts a word and a sentence. Between items of one paragraph the flags
        // carry over, so "hel" and "lo" in different styles become "Hello" and not "HelLo".
        if (i > s.ItemNo && item.IsParaStart()) wordStart = sentenceStart = true;
        if (item.StyleNo >= 0)
            item.ItemText = changeCase(item.ItemText, mode, wordStart, sentenceStart);
    }
}

// ---- paragraphs -------------------------------------------------------------------------------

std::vector<std::pair<TCustomRVData*, int>> TRVEditFormat::selectedParas() {
    // Each pair is a document (a cell or the edited data) and the number of a paragraph's first
    // item. The numbers hold only until items are inserted or removed. Pairs of one document stand
    // next to each other, in ascending order, and callers rely on that.
    std::vector<std::pair<TCustomRVData*, int>> paras;
    if (editor_.CellSelectionExists()) {
        for (TRVTableCellData* cell : editor_.SelectedCells())
            for (int i = 0; i < cell->ItemCount(); i = paraEnd(*cell, i) + 1)
                paras.emplace_back(cell, i);
        return paras;
    }
    TCustomRVData& d = editor_.EditedData();
    if (d.ItemCount() == 0) return paras;
    const auto [s, e] = editor_.SelectionBounds();
    const int last = std::min(e.ItemNo, d.ItemCount() - 1);
    // Goes back to the start of the paragraph that holds the selection's start, so a partly
    // selected paragraph counts whole. Without a selection both bounds are the caret and its
    // paragraph is the only one.
    for (int i = d.GetFirstParaItem(std::min(s.ItemNo, d.ItemCount() - 1)); i <= last;
         i = paraEnd(d, i) + 1)
        paras.emplace_back(&d, i);
    return paras;
}

void TRVEditFormat::forEachPara(const std::function<void(TCustomRVData&, int, int)>& visit) {
    // The list is complete before the first visit, so visit may change items but must not insert
    // or remove any; setLists, which does, walks the list itself.
    for (const auto& [d, first] : selectedParas()) visit(*d, first, paraEnd(*d, first));
}

// Works as textStyleWith does, on a copy of the paragraph style. A number outside the table starts
// from a default TParaInfo and always ends in a style found or added.
int TRVEditFormat::paraStyleWith(int paraNo, const std::function<void(TParaInfo&)>& change) {
    TRVStyle& st = *editor_.Document().GetRVStyle();
    TParaInfo para = paraNo >= 0 && paraNo < int(st.ParaStyles.size())
                         ? st.ParaStyles[size_t(paraNo)]
                         : TParaInfo();
    const TParaInfo before = para;
    change(para);
    if (para.IsEqual(before) && paraNo >= 0 && paraNo < int(st.ParaStyles.size())) return paraNo;
    return findOrAddPara(st, para);
}

void TRVEditFormat::convertParas(const Convert& convert) {
    if (!editor_.Document().GetRVStyle() || editor_.EditedData().ItemCount() == 0) return;
    Memo memo(convert);
    TRVEditor::UndoStep step(editor_, TRVUndoKind::Paragraph);
    // With only a caret beside a table, just the table's own paragraph changes. Its cells follow
    // when a selection covers the table or when it is nested in a cell of the cell range.
    forEachPara([&](TCustomRVData& d, int first, int last) {
        for (int i = first; i <= last; ++i) {
            TCustomRVItemInfo& item = *d.GetItem(i);
            item.ParaNo = memo(item.ParaNo);
            // Tables in the selection: their cells' paragraphs too.
            if (item.StyleNo == rvsTable &&
                (editor_.SelectionExists() || &d != &editor_.EditedData()))
                for (TCustomRVData* sub : item.GetSubRVDataList()) convertAllParas(*sub, memo);
        }
    });
}

void TRVEditFormat::ApplyPara(const TCustomRVParaInfo& para, TRVParaInfoProperties props) {
    convertParas([&](int p) {
        return paraStyleWith(p, [&](TParaInfo& info) { info.AssignProps(para, props); });
    });
}

void TRVEditFormat::SetAlignment(TRVAlignment alignment) {
    convertParas([&](int p) {
        return paraStyleWith(p, [&](TParaInfo& info) { info.Alignment = alignment; });
    });
}

void TRVEditFormat::ChangeIndent(int steps) {
    const TRVStyle* st = editor_.Document().GetRVStyle();
    if (!st) return;
    // The step is converted to the units the style table uses, since LeftIndent is stored in them.
    const int step =
        RVConvertLength(kIndentStepPixels, rvstuPixels, st->Units, st->UnitsPixelsPerInch);
    convertParas([&](int p) {
        return paraStyleWith(p, [&](TParaInfo& info) {
            // Negative steps reduce the indent and stop at 0: with a step of 24, an indent of 10
            // and steps = -1 gives max(0, -14) = 0.
            info.LeftIndent = std::max(0, info.LeftIndent + steps * step);
        });
    });
}

void TRVEditFormat::SetLineSpacing(int percent) {
    convertParas([&](int p) {
        return paraStyleWith(p, [&](TParaInfo& info) {
            // Type and value are set together because the type decides how the value is read: 150
            // as a percentage is one and a half times the line.
            info.LineSpacingType = rvlsPercent;
            info.LineSpacing = percent;
        });
    });
}

void TRVEditFormat::SetParaBorder(const TRVBorder& border, const TRVBackgroundRect& background) {
    convertParas([&](int p) {
        return paraStyleWith(p, [&](TParaInfo& info) {
            info.Border = border;
            info.Background = background;
        });
    });
}

void TRVEditFormat::SetParaBackColor(TColor color) {
    convertParas([&](int p) {
        // Only the colour is replaced, the rest of the paragraph's background stays; SetParaBorder
        // replaces the whole background.
        return paraStyleWith(p, [&](TParaInfo& info) { info.Background.Color = color; });
    });
}

void TRVEditFormat::SetClear(bool left, bool right) {
    if (editor_.EditedData().ItemCount() == 0) return;
    TRVEditor::UndoStep step(editor_, TRVUndoKind::Paragraph);
    forEachPara([&](TCustomRVData& d, int first, int) {
        // The flags go on the item that starts the paragraph; the others of the paragraph are not
        // touched.
        d.GetItem(first)->SetClearLeft(left);
        d.GetItem(first)->SetClearRight(right);
    });
}

void TRVEditFormat::SetPageBreak(bool on) {
    editor_.SetPageBreak(on);
}

// ---- lists ------------------------------------------------------------------------------------

TRVListInfo TRVEditFormat::StandardList(TRVStandardList kind) {
    TRVListInfo list;
    list.StyleName =
        kind == TRVStandardList::Bullets ? QStringLiteral("Bullets") : QStringLiteral("Numbering");
    constexpr int step = 24;
    // Nine levels, each 24 further in than the last, with the text one step right of its marker:
    // level 0 has the marker at 0 and text at 24, level 8 has them at 192 and 216.
    for (int i = 0; i < 9; ++i) {
        TRVListLevel level;
        TRVReadBuilder::SetListLevelKind(level, kind == TRVStandardList::Numbering, i);
        level.LeftIndent = (i + 1) * step;
        level.MarkerIndent = i * step;
        level.FirstIndent = 0;
        list.Levels.push_back(std::move(level));
    }
    return list;
}

// Gives one paragraph a marker, changes the one it has, or removes it when listNo is negative. The
// item count changes by +1, 0 or -1, which setLists measures to move the caret. Markers are not
// renumbered here; the caller does that once per document.
void TRVEditFormat::setListOf(TCustomRVData& d, int first, int listNo, int level) {
    if (TRVMarkerItemInfo* marker = markerAt(d, first)) {
        if (listNo < 0) {
            // The marker goes; the paragraph's next item takes over its line flags.
            const bool pageBreak = marker->PageBreakBefore();
            if (first + 1 < d.ItemCount() && d.GetItem(first + 1)->SameAsPrev()) {
                // The next item must start the paragraph before the marker is deleted; still
                // flagged as a continuation, it would run on into the paragraph above.
                d.GetItem(first + 1)->SetSameAsPrev(false);
                if (pageBreak) d.GetItem(first + 1)->SetPageBreakBefore(true);
                d.DeleteItems(first, 1);
            } else {
                // No item follows on the marker's line, so an empty text item takes its place and
                // the paragraph is not lost. Its style is read from the marker first, because the
                // assignment to Items destroys the marker.
                auto empty = std::make_unique<TRVTextItemInfo>(&d);
                empty->ParaNo = marker->ParaNo;
                empty->ItemOptions.Include(rvioUnicode);
                if (pageBreak) empty->SetPageBreakBefore(true);
                d.Items[size_t(first)] = std::move(empty);
            }
            return;
        }
        marker->ListNo = listNo;
        marker->Level = level;
        return;
    }
    // Tables and lines are no list paragraphs.
    if (listNo < 0 || d.GetItem(first)->GetBoolValue(rvbpFullWidth)) return;
    auto marker = std::make_unique<TRVMarkerItemInfo>(&d);
    marker->ListNo = listNo;
    marker->Level = level;
    TCustomRVItemInfo& start = *d.GetItem(first);
    // The marker becomes the paragraph's first item, so it takes over the paragraph style and page
    // break, and the former first item becomes a continuation of the line.
    marker->ParaNo = start.ParaNo;
    if (start.PageBreakBefore()) marker->SetPageBreakBefore(true);
    // An empty text item alone in its paragraph is the paragraph: the marker stands before it.
    start.SetSameAsPrev(true);
    d.Items.insert(d.Items.begin() + first, std::move(marker));
}

void TRVEditFormat::setLists(int listNo, int level) {
    TCustomRVData& edited = editor_.EditedData();
    const bool ranged = editor_.CellSelectionExists();
    const TRVEditPosition caret = editor_.Caret();
    // The anchor is the end of the selection that is not the caret. Keeping the two apart
    // preserves the direction of the selection when it is set again below.
    const TRVEditPosition anchor = editor_.SelectionBounds().first == caret
                                       ? editor_.SelectionBounds().second
                                       : editor_.SelectionBounds().first;
    // From the last paragraph to the first, so the item numbers still to visit stay right.
    const auto paras = selectedParas();
    int shiftCaret = 0, shiftAnchor = 0;
    TCustomRVData* lastData = nullptr;
    for (auto it = paras.rbegin(); it != paras.rend(); ++it) {
        TCustomRVData& d = *it->first;
        const int before = d.ItemCount();
        setListOf(d, it->second, listNo, level);
        const int delta = d.ItemCount() - before;
        // Paragraphs at or before a position move it. With markers added at items 0 and 3, an
        // anchor in item 0 moves by 1 and a caret in item 3 by 2, to item 5. The comparison uses
        // the old numbers on both sides, which the backward walk keeps valid.
        if (&d == &edited && !ranged) {
            if (it->second <= caret.ItemNo) shiftCaret += delta;
            if (it->second <= anchor.ItemNo) shiftAnchor += delta;
        }
        // Markers are updated once per document, when the walk moves on to another one; the last
        // document is done after the loop.
        if (lastData && lastData != &d) RVUpdateListMarkers(*lastData);
        lastData = &d;
    }
    if (lastData) RVUpdateListMarkers(*lastData);
    if (!ranged)
        editor_.SetSelection({anchor.ItemNo + shiftAnchor, anchor.Offset},
                             {caret.ItemNo + shiftCaret, caret.Offset});
}

void TRVEditFormat::ApplyList(const TRVListInfo& list, int level) {
    TRVStyle* st = editor_.Document().GetRVStyle();
    if (!st || editor_.EditedData().ItemCount() == 0) return;
    TRVEditor::UndoStep step(editor_, TRVUndoKind::Paragraph);
    const int listNo = findOrAddList(*st, list);
    // The level is held to those the list has; a list without levels gives 0.
    setLists(listNo, std::clamp(level, 0, std::max(0, int(list.Levels.size()) - 1)));
}

void TRVEditFormat::RemoveList() {
    if (editor_.EditedData().ItemCount() == 0) return;
    TRVEditor::UndoStep step(editor_, TRVUndoKind::Paragraph);
    setLists(-1, 0);
}

void TRVEditFormat::ToggleList(TRVStandardList kind) {
    const TRVStyle* st = editor_.Document().GetRVStyle();
    if (!st) return;
    // The list is removed only when each selected paragraph already has a marker of this kind.
    // With two bulleted paragraphs and a plain one, the first call for bullets makes all three
    // bulleted and the next removes them.
    bool all = true;
    forEachPara([&](TCustomRVData& d, int first, int) {
        const TRVMarkerItemInfo* marker = markerAt(d, first);
        const bool numbered = marker && marker->ListNo >= 0 &&
                              marker->ListNo < int(st->ListStyles.size()) &&
                              st->ListStyles[size_t(marker->ListNo)].HasNumbering();
        if (!marker || numbered != (kind == TRVStandardList::Numbering)) all = false;
    });
    if (all)
        RemoveList();
    else
        ApplyList(StandardList(kind), 0);
}

void TRVEditFormat::ChangeListLevel(int delta) {
    const TRVStyle* st = editor_.Document().GetRVStyle();
    if (!st || editor_.EditedData().ItemCount() == 0) return;
    TRVEditor::UndoStep step(editor_, TRVUndoKind::Paragraph);
    bool changed = false;
    std::vector<TCustomRVData*> touched;
    forEachPara([&](TCustomRVData& d, int first, int) {
        TRVMarkerItemInfo* marker = markerAt(d, first);
        if (!marker || marker->ListNo < 0 || marker->ListNo >= int(st->ListStyles.size())) return;
        const int levels = int(st->ListStyles[size_t(marker->ListNo)].Levels.size());
        // At the last of nine levels, delta = 1 gives clamp(9, 0, 8) = 8, which is no change. If
        // no marker moves, the undo step is forgotten at the end.
        const int level = std::clamp(marker->Level + delta, 0, std::max(0, levels - 1));
        changed = changed || level != marker->Level;
        marker->Level = level;
        // Comparing with the last entry is enough to keep each document once, as the paragraphs of
        // one document are visited in a row.
        if (touched.empty() || touched.back() != &d) touched.push_back(&d);
    });
    for (TCustomRVData* d : touched) RVUpdateListMarkers(*d);
    step.SetChanged(changed);
}

bool TRVEditFormat::SetListLevelIndents(int markerIndent, int leftIndent) {
    TRVStyle* st = editor_.Document().GetRVStyle();
    int level = 0;
    const int listNo = CurrentListNo(&level);
    if (!st || listNo < 0 || listNo >= int(st->ListStyles.size())) return false;
    // Edits a copy, since the list style may also serve markers outside the edited document. These
    // checks come before the undo step, so a call that changes nothing leaves no step behind.
    TRVListInfo list = st->ListStyles[size_t(listNo)];
    if (list.Levels.empty()) return false;
    TRVListLevel& lv = list.Levels[size_t(std::clamp(level, 0, int(list.Levels.size()) - 1))];
    if (lv.MarkerIndent == markerIndent && lv.LeftIndent == leftIndent) return false;
    lv.MarkerIndent = markerIndent;
    lv.LeftIndent = leftIndent;
    TRVEditor::UndoStep step(editor_, TRVUndoKind::Paragraph);
    const int changed = findOrAddList(*st, list);
    TCustomRVData& d = editor_.EditedData();
    // Every marker of the list in the edited document moves to the new style, not just those
    // selected, so the list stays in one piece there.
    for (int i = 0; i < d.ItemCount(); ++i)
        if (auto* marker = dynamic_cast<TRVMarkerItemInfo*>(d.GetItem(i));
            marker && marker->ListNo == listNo)
            marker->ListNo = changed;
    RVUpdateListMarkers(d);
    return true;
}

// ---- inserting --------------------------------------------------------------------------------

TCustomRVNoteItemInfo* TRVEditFormat::InsertNote(bool endnote) {
    TCustomRVData& d = editor_.EditedData();
    TRVStyle* st = editor_.Document().GetRVStyle();
    if (!st) return nullptr;
    // InsertItem opens a step of its own inside this one; steps nest, so a single Undo takes back
    // the whole note.
    TRVEditor::UndoStep step(editor_, TRVUndoKind::Insert);
    const int textStyle = CurrentTextStyleNo();
    // The same raised style serves the mark in the text and the one that opens the note's own
    // text. The link flag is dropped, so a note inserted within a hyperlink does not become part
    // of it.
    const int reference = textStyleWith(textStyle, [](TFontInfo& f) {
        f.SubSuperScriptType = rvsssSuperScript;
        f.Jump = false;
    });
    std::unique_ptr<TCustomRVNoteItemInfo> note;
    if (endnote)
        note = std::make_unique<TRVEndnoteItemInfo>(&d);
    else
        note = std::make_unique<TRVFootnoteItemInfo>(&d);
    note->TextStyleNo = reference;
    // Links the note's document back to its item; the item is held by a unique_ptr, so its address
    // stays the same when ownership passes to the document.
    note->Document->OwnerItem = note.get();
    auto ref = std::make_unique<TRVNoteReferenceItemInfo>(note->Document.get());
    ref->TextStyleNo = reference;
    note->Document->AddItem(std::move(ref), 0);
    note->Document->AddText(QStringLiteral(" "),
                            textStyleWith(textStyle, [](TFontInfo& f) { f.Jump = false; }), -1);
    // Kept before the move empties note. The document owns the item from then on, so the returned
    // pointer is for use only while the note stays in it.
    TCustomRVNoteItemInfo* placed = note.get();
    editor_.InsertItem(std::move(note));
    // Must follow the insertion: a note placed before existing ones changes their numbers.
    RVUpdateSeqNumbers(editor_.Document());
    return placed;
}

void TRVEditFormat::InsertLine() {
    auto line = std::make_unique<TRVBreakItemInfo>(&editor_.EditedData());
    editor_.InsertItem(std::move(line));
}

void TRVEditFormat::InsertSymbol(char32_t code, const QString& fontName) {
    if (!editor_.Document().GetRVStyle()) return;
    TRVEditor::UndoStep step(editor_, TRVUndoKind::Insert);
    // The typing style is restored at the end, so the symbol's font does not carry over to the
    // text typed next.
    const int saved = editor_.CurrentTextStyle;
    if (!fontName.isEmpty())
        editor_.CurrentTextStyle =
            textStyleWith(CurrentTextStyleNo(), [&](TFontInfo& f) { f.FontName = fontName; });
    // A code above 0xFFFF becomes a surrogate pair, two units in the text; U+1F600 is one example.
    editor_.InsertText(QString::fromUcs4(&code, 1));
    editor_.CurrentTextStyle = saved;
}

void TRVEditFormat::InsertHyperlink(const QString& text, const QString& target) {
    if (!editor_.Document().GetRVStyle() || text.isEmpty()) return;
    TRVEditor::UndoStep step(editor_, TRVUndoKind::Insert);
    // Worked out before the selection is deleted, so the link builds on the style at the caret as
    // it was, with colour and underline added.
    const int link = textStyleWith(CurrentTextStyleNo(), [](TFontInfo& f) {
        f.Jump = true;
        f.Color = 0xFF0000;  // blue (colours are stored as BGR)
        f.Style.Include(fsUnderline);
    });
    editor_.DeleteSelection();
    editor_.CurrentTextStyle = link;
    editor_.InsertText(text);
    editor_.CurrentTextStyle = -1;
    TCustomRVData& d = editor_.EditedData();
    const TRVEditPosition caret = editor_.Caret();
    if (caret.ItemNo < d.ItemCount()) d.GetItem(caret.ItemNo)->Tag = target;
}

bool TRVEditFormat::SetCellAlignment(TRVAlignment horizontal, TRVCellVAlign vertical) {
    if (!editor_.EditedTable()) return false;
    TRVEditor::UndoStep step(editor_, TRVUndoKind::Other);
    // This call's own undo step joins the one opened above, so both alignments are undone
    // together.
    editor_.SetCellVAlign(vertical);
    Memo memo([&](int p) {
        return paraStyleWith(p, [&](TParaInfo& info) { info.Alignment = horizontal; });
    });
    // One memo serves all cells, so each paragraph style is converted once. The recursion also
    // aligns paragraphs in tables nested in these cells, while the vertical alignment is set on
    // the selected cells.
    for (TRVTableCellData* cell : editor_.SelectedCells()) convertAllParas(*cell, memo);
    return true;
}

}  // namespace fxn
