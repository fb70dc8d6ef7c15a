#include "richtext/RVEdit.h"

#include <algorithm>
#include <optional>
#include <QBuffer>

#include "richtext/RVFStream.h"

namespace fxn {

namespace {

bool isText(const TCustomRVItemInfo& item) {
    return item.StyleNo >= 0;
}

// The line flags an item carries: paragraph start, line break, page break.
struct LineFlags {
    bool sameAsPrev, br, pageBreak;
};
LineFlags flagsOf(const TCustomRVItemInfo& item) {
    return {item.SameAsPrev(), item.BR(), item.PageBreakBefore()};
}
void applyFlags(TCustomRVItemInfo& item, LineFlags f) {
    item.SetSameAsPrev(f.sameAsPrev);
    if (!f.sameAsPrev) {
        item.ItemOptions.Exclude(rvioBR);
        if (f.br) item.SetBR(true);
        if (f.pageBreak) item.SetPageBreakBefore(true);
    }
}

// The styles a document uses, by kind, closed over the references between styles.
struct StylesInUse {
    enum Kind { kText, kPara, kList };
    std::vector<bool> used[3];
    std::vector<std::pair<Kind, int>> pending;

    explicit StylesInUse(const TRVStyle& st) {
        used[kText].assign(st.TextStyles.size(), false);
        used[kPara].assign(st.ParaStyles.size(), false);
        used[kList].assign(st.ListStyles.size(), false);
    }
    void mark(Kind kind, int index) {
        if (index < 0 || index >= int(used[kind].size()) || used[kind][size_t(index)]) return;
        used[kind][size_t(index)] = true;
        pending.emplace_back(kind, index);
    }
    void markData(TCustomRVData& d) {
        for (const auto& item : d.Items) {
            if (item->StyleNo >= 0 && item->StyleNo != rvsDefStyle) mark(kText, item->StyleNo);
            mark(kPara, item->ParaNo);
            mark(kText, item->GetAssociatedTextStyleNo());
            if (auto* marker = dynamic_cast<TRVMarkerItemInfo*>(item.get()))
                mark(kList, marker->ListNo);
            for (TCustomRVData* sub : item->GetSubRVDataList()) markData(*sub);
        }
    }
    // The styles that kept styles name (base, next, a paragraph's default text style).
    void closeOver(const TRVStyle& st) {
        while (!pending.empty()) {
            const auto [kind, i] = pending.back();
            pending.pop_back();
            if (kind == kText) {
                mark(kText, st.TextStyles[size_t(i)].BaseStyleNo);
                mark(kText, st.TextStyles[size_t(i)].NextStyleNo);
            } else if (kind == kPara) {
                mark(kPara, st.ParaStyles[size_t(i)].BaseStyleNo);
                mark(kPara, st.ParaStyles[size_t(i)].NextParaNo);
                mark(kText, st.ParaStyles[size_t(i)].DefStyleNo);
            }
        }
    }
    // Old index to new (-1 for a removed style).
    std::vector<int> map(Kind kind) const {
        std::vector<int> m(used[kind].size(), -1);
        int n = 0;
        for (size_t i = 0; i < m.size(); ++i)
            if (used[kind][i]) m[i] = n++;
        return m;
    }
};

int remapped(const std::vector<int>& map, int index) {
    return index >= 0 && index < int(map.size()) ? map[size_t(index)] : index < 0 ? index : -1;
}

// Undo keeps at most this many characters of document states when its limit is -1.
constexpr qsizetype kUndoBudget = 16 * 1024 * 1024;

// The characters a document holds, for the undo budget; an item's own object weighs about as
// much as 64 characters.
qsizetype sizeOf(TCustomRVData& d) {
    qsizetype n = 0;
    for (const auto& item : d.Items) {
        n += item->ItemText.size() + 64;
        for (TCustomRVData* sub : item->GetSubRVDataList()) n += sizeOf(*sub);
    }
    return n;
}

// The item and sub-document indexes from a document down to one of its sub-documents.
bool pathTo(TCustomRVData& d, const TCustomRVData* target, std::vector<int>& path) {
    for (int i = 0; i < d.ItemCount(); ++i) {
        const std::vector<TCustomRVData*> subs = d.GetItem(i)->GetSubRVDataList();
        for (int j = 0; j < int(subs.size()); ++j) {
            path.insert(path.end(), {i, j});
            if (subs[size_t(j)] == target || pathTo(*subs[size_t(j)], target, path)) return true;
            path.resize(path.size() - 2);
        }
    }
    return false;
}

// The cell a path leads to (none for an empty or stale path).
TRVTableCellData* cellAt(TCustomRVData& d, const std::vector<int>& path) {
    TCustomRVData* data = &d;
    for (size_t i = 0; i + 1 < path.size(); i += 2) {
        if (path[i] < 0 || path[i] >= data->ItemCount()) return nullptr;
        const std::vector<TCustomRVData*> subs = data->GetItem(path[i])->GetSubRVDataList();
        if (path[i + 1] < 0 || path[i + 1] >= int(subs.size())) return nullptr;
        data = subs[size_t(path[i + 1])];
    }
    return dynamic_cast<TRVTableCellData*>(data);
}

// One character (a surrogate pair counts as one) that is not a line break: what a key types.
bool isOneCharacter(const QString& text) {
    if (text.size() == 2) return text[0].isHighSurrogate() && text[1].isLowSurrogate();
    return text.size() == 1 && text[0] != u'\n' && text[0] != u'\r';
}

template <class T>
void keepUsed(std::vector<T>& styles, const std::vector<bool>& used) {
    std::vector<T> kept;
    for (size_t i = 0; i < styles.size(); ++i)
        if (used[i]) kept.push_back(std::move(styles[i]));
    styles = std::move(kept);
}

}  // namespace

TRVEditor::TRVEditor(TRVDocument& doc) : doc_(doc) {}

void TRVEditor::DeleteUnusedStyles() {
    TRVStyle* st = doc_.GetRVStyle();
    if (!st) return;
    std::vector<TCustomRVData*> docs{&doc_};
    if (TRVDataRootProperties* root = doc_.GetRootProperties()) {
        for (TRVSubData* sub : {root->Header.get(), root->Footer.get()})
            if (sub) docs.push_back(sub);
        for (auto& extra : root->ExtraDocuments)
            if (extra.second) docs.push_back(extra.second.get());
    }
    StylesInUse in(*st);
    in.mark(StylesInUse::kText, 0);
    in.mark(StylesInUse::kPara, 0);
    in.mark(StylesInUse::kText, st->DefUnicodeStyle);
    for (TCustomRVData* d : docs) in.markData(*d);
    in.closeOver(*st);
    const std::vector<int> textMap = in.map(StylesInUse::kText);
    const std::vector<int> paraMap = in.map(StylesInUse::kPara);
    const std::vector<int> listMap = in.map(StylesInUse::kList);
    keepUsed(st->TextStyles, in.used[StylesInUse::kText]);
    keepUsed(st->ParaStyles, in.used[StylesInUse::kPara]);
    keepUsed(st->ListStyles, in.used[StylesInUse::kList]);
    for (TFontInfo& f : st->TextStyles) {
        f.BaseStyleNo = remapped(textMap, f.BaseStyleNo);
        f.NextStyleNo = remapped(textMap, f.NextStyleNo);
    }
    for (TParaInfo& p : st->ParaStyles) {
        p.BaseStyleNo = remapped(paraMap, p.BaseStyleNo);
        p.NextParaNo = remapped(paraMap, p.NextParaNo);
        p.DefStyleNo = remapped(textMap, p.DefStyleNo);
    }
    for (TRVListInfo& l : st->ListStyles) l.BaseStyleNo = remapped(listMap, l.BaseStyleNo);
    st->DefUnicodeStyle = remapped(textMap, st->DefUnicodeStyle);
    CurrentTextStyle = remapped(textMap, CurrentTextStyle);
    for (TCustomRVData* d : docs) d->ChangeStyles(textMap, paraMap, listMap);
    ClearUndo();
}

// ---- undo ------------------------------------------------------------------------------------

void TRVEditor::SetUndoLimit(int limit) {
    undoLimit_ = std::max(-1, limit);
    if (undoLimit_ == 0) ClearUndo();
    trimUndo();
}

TRVUndoKind TRVEditor::UndoKind() const {
    return undo_.empty() ? TRVUndoKind::Other : undo_.back()->Kind;
}

void TRVEditor::ClearUndo() {
    undo_.clear();
    redo_.clear();
    pending_.reset();
    typingRun_ = false;
}

void TRVEditor::BeginUndoStep(TRVUndoKind kind) {
    if (stepDepth_++ > 0 || undoLimit_ == 0) return;
    pending_ = capture(kind);
}

void TRVEditor::BeginUndoStep(TRVUndoKind kind, TRVEditPosition from, TRVEditPosition to) {
    if (stepDepth_++ > 0 || undoLimit_ == 0) return;
    const int count = doc_.ItemCount();
    if (cell_) {
        // The table holding the cell, among the root's items.
        std::vector<int> path;
        if (!pathTo(doc_, cell_, path) || path.empty()) {
            pending_ = capture(kind);
            return;
        }
        pending_ = capture(kind, path[0], path[0] + 1);
        return;
    }
    if (count == 0) {
        pending_ = capture(kind, 0, 0);
        return;
    }
    if (to.ItemNo < from.ItemNo) std::swap(from, to);
    // The paragraphs of the range and one more on each side (a join reaches the neighbour).
    int first = paraStartOf(std::clamp(from.ItemNo, 0, count - 1));
    if (first > 0) first = paraStartOf(first - 1);
    int end = paraEndOf(std::clamp(to.ItemNo, 0, count - 1)) + 1;
    if (end < count) end = paraEndOf(end) + 1;
    pending_ = capture(kind, first, end);
}

void TRVEditor::EndUndoStep(bool changed) {
    if (stepDepth_ == 0 || --stepDepth_ > 0) return;
    std::unique_ptr<UndoState> state = std::move(pending_);
    if (!state || !changed) return;
    if (!state->Whole) {
        // The items that came and went lie in the part.
        state->Count += doc_.ItemCount() - state->DocCount;
        state->DocCount = doc_.ItemCount();
        if (state->Count < 0 || state->First + state->Count > doc_.ItemCount()) {
            ClearUndo();
            return;
        }
    }
    keep(std::move(state));
}

qsizetype TRVEditor::UndoHeld() const {
    qsizetype held = 0;
    for (const auto* stack : {&undo_, &redo_})
        for (const auto& state : *stack) held += state->Size;
    return held;
}

bool TRVEditor::Undo() {
    return takeStep(undo_, redo_);
}

bool TRVEditor::Redo() {
    return takeStep(redo_, undo_);
}

// Restores the last state of one stack, keeping the document as it was on the other.
bool TRVEditor::takeStep(std::vector<std::unique_ptr<UndoState>>& from,
                         std::vector<std::unique_ptr<UndoState>>& to) {
    if (from.empty() || stepDepth_ > 0) return false;
    std::unique_ptr<UndoState> state = std::move(from.back());
    from.pop_back();
    std::unique_ptr<UndoState> back = exchange(*state);
    typingRun_ = false;
    if (!back) {
        // The document changed outside the steps: the history no longer fits it.
        ClearUndo();
        return false;
    }
    to.push_back(std::move(back));
    return true;
}

std::unique_ptr<TRVEditor::UndoState> TRVEditor::capture(TRVUndoKind kind) {
    auto state = std::make_unique<UndoState>();
    state->Kind = kind;
    state->Items.reserve(doc_.Items.size());
    for (const auto& item : doc_.Items) state->Items.push_back(item->Clone());
    captureCaret(*state);
    state->Size = sizeOf(doc_);
    return state;
}

std::unique_ptr<TRVEditor::UndoState> TRVEditor::capture(TRVUndoKind kind, int first, int end) {
    auto state = std::make_unique<UndoState>();
    state->Kind = kind;
    state->Whole = false;
    state->First = first;
    state->Count = end - first;
    state->DocCount = doc_.ItemCount();
    state->Items.reserve(size_t(end - first));
    for (int i = first; i < end; ++i) {
        state->Items.push_back(doc_.Items[size_t(i)]->Clone());
        state->Size += doc_.Items[size_t(i)]->ItemText.size() + 64;
        for (TCustomRVData* sub : doc_.Items[size_t(i)]->GetSubRVDataList())
            state->Size += sizeOf(*sub);
    }
    captureCaret(*state);
    return state;
}

void TRVEditor::captureCaret(UndoState& state) {
    if (doc_.EndCheckpoint) state.EndCheckpoint = std::make_unique<TRVCPInfo>(*doc_.EndCheckpoint);
    if (cell_) pathTo(doc_, cell_, state.CellPath);
    state.CellRange = cellRange_;
    state.Start = start_;
    state.End = end_;
    state.TextStyle = CurrentTextStyle;
}

std::unique_ptr<TRVEditor::UndoState> TRVEditor::exchange(UndoState& state) {
    if (!state.Whole && (state.DocCount != doc_.ItemCount() || state.First < 0 ||
                         state.First + state.Count > doc_.ItemCount()))
        return nullptr;
    // The document as it is, moved out: taking this state back restores it exactly.
    auto back = std::make_unique<UndoState>();
    back->Kind = state.Kind;
    back->Whole = state.Whole;
    back->EndCheckpoint = std::move(doc_.EndCheckpoint);
    if (cell_) pathTo(doc_, cell_, back->CellPath);
    back->CellRange = cellRange_;
    back->Start = start_;
    back->End = end_;
    back->TextStyle = CurrentTextStyle;
    auto put = doc_.Items.begin();
    if (state.Whole) {
        back->Items = std::move(doc_.Items);
        doc_.Items.clear();
        put = doc_.Items.begin();
    } else {
        const auto from = doc_.Items.begin() + state.First;
        const auto to = from + state.Count;
        back->Items.assign(std::make_move_iterator(from), std::make_move_iterator(to));
        put = doc_.Items.erase(from, to);
        back->First = state.First;
        back->Count = int(state.Items.size());
    }
    for (auto& item : state.Items)
        for (TCustomRVData* sub : item->GetSubRVDataList()) sub->Parent = &doc_;
    doc_.Items.insert(put, std::make_move_iterator(state.Items.begin()),
                      std::make_move_iterator(state.Items.end()));
    state.Items.clear();
    back->DocCount = doc_.ItemCount();
    for (const auto& item : back->Items) {
        back->Size += item->ItemText.size() + 64;
        for (TCustomRVData* sub : item->GetSubRVDataList()) back->Size += sizeOf(*sub);
    }
    doc_.EndCheckpoint = std::move(state.EndCheckpoint);
    cell_ = cellAt(doc_, state.CellPath);
    cellRange_ = cell_ ? state.CellRange : TRVCellRange{};
    start_ = state.Start;
    end_ = state.End;
    CurrentTextStyle = state.TextStyle;
    clampPositions();
    return back;
}

void TRVEditor::keep(std::unique_ptr<UndoState> state) {
    undo_.push_back(std::move(state));
    redo_.clear();
    typingRun_ = false;
    trimUndo();
}

void TRVEditor::trimUndo() {
    std::size_t drop = 0;
    if (undoLimit_ > 0 && undo_.size() > std::size_t(undoLimit_)) {
        drop = undo_.size() - std::size_t(undoLimit_);
    } else if (undoLimit_ < 0) {
        qsizetype held = 0;
        for (const auto* stack : {&undo_, &redo_})
            for (const auto& state : *stack) held += state->Size;
        // The newest step stays, however large.
        while (drop + 1 < undo_.size() && held > kUndoBudget) held -= undo_[drop++]->Size;
    }
    undo_.erase(undo_.begin(), undo_.begin() + std::ptrdiff_t(drop));
}

void TRVEditor::MoveCaret(TRVCaretMove move) {
    TCustomRVData& d = EditedData();
    const int count = d.ItemCount();
    if (count == 0) return;
    TRVEditPosition p = end_;
    const auto startsLine = [&](int k) { return !d.GetItem(k)->SameAsPrev(); };
    switch (move) {
        case rvcmUp:
        case rvcmDown:
            break;
        case rvcmLeft:
            p = StepLeft(p);
            break;
        case rvcmRight:
            p = StepRight(p);
            break;
        case rvcmTop:
            p = {0, 0};
            break;
        case rvcmBottom:
            p = {count - 1, ItemEndOffset(count - 1)};
            break;
        case rvcmHome:
            while (p.ItemNo > 0 && !startsLine(p.ItemNo)) --p.ItemNo;
            p.Offset = 0;
            break;
        case rvcmEnd:
            while (p.ItemNo + 1 < count && !startsLine(p.ItemNo + 1)) ++p.ItemNo;
            p.Offset = ItemEndOffset(p.ItemNo);
            break;
        case rvcmParaBeginning: {
            int k = paraStartOf(p.ItemNo);
            if (p.ItemNo == k && p.Offset == 0 && k > 0) k = paraStartOf(k - 1);
            p = {k, 0};
            break;
        }
        case rvcmNextParaBeginning: {
            const int k = paraEndOf(p.ItemNo) + 1;
            p = k < count ? TRVEditPosition{k, 0}
                          : TRVEditPosition{count - 1, ItemEndOffset(count - 1)};
            break;
        }
    }
    SetCaret(p.ItemNo, p.Offset);
}

TRVEditPosition TRVEditor::StepRight(TRVEditPosition p) {
    TCustomRVData& d = EditedData();
    if (p.Offset < ItemEndOffset(p.ItemNo)) {
        const TCustomRVItemInfo& item = *d.GetItem(p.ItemNo);
        const bool pair = isText(item) && p.Offset + 1 < item.ItemText.size() &&
                          item.ItemText[p.Offset].isHighSurrogate() &&
                          item.ItemText[p.Offset + 1].isLowSurrogate();
        return {p.ItemNo, p.Offset + (pair ? 2 : 1)};
    }
    if (p.ItemNo + 1 >= d.ItemCount()) return p;
    const int next = p.ItemNo + 1;
    // Into the next line's start, or past the first character of the next item of the line.
    if (!d.GetItem(next)->SameAsPrev()) return {next, 0};
    return StepRight({next, 0});
}

TRVEditPosition TRVEditor::StepLeft(TRVEditPosition p) {
    TCustomRVData& d = EditedData();
    if (p.Offset > 0) {
        const TCustomRVItemInfo& item = *d.GetItem(p.ItemNo);
        const bool pair = isText(item) && p.Offset >= 2 &&
                          item.ItemText[p.Offset - 1].isLowSurrogate() &&
                          item.ItemText[p.Offset - 2].isHighSurrogate();
        return {p.ItemNo, p.Offset - (pair ? 2 : 1)};
    }
    if (p.ItemNo == 0) return p;
    const int previous = p.ItemNo - 1;
    const TRVEditPosition end{previous, ItemEndOffset(previous)};
    // From a line's start to the end of the line before, else before the last character of the
    // previous item of the line.
    if (!d.GetItem(p.ItemNo)->SameAsPrev()) return end;
    return StepLeft(end);
}

void TRVEditor::SetEditedCell(TRVTableCellData* cell) {
    cell_ = cell;
    cellRange_ = {};
    start_ = end_ = {};
}

int TRVEditor::ItemEndOffset(int itemNo) {
    TCustomRVData& d = EditedData();
    if (itemNo < 0 || itemNo >= d.ItemCount()) return 0;
    const TCustomRVItemInfo& item = *d.GetItem(itemNo);
    return isText(item) ? int(item.ItemText.size()) : 1;
}

void TRVEditor::clampPositions() {
    TCustomRVData& d = EditedData();
    for (TRVEditPosition* p : {&start_, &end_}) {
        if (d.ItemCount() == 0) {
            *p = {};
            continue;
        }
        p->ItemNo = qBound(0, p->ItemNo, d.ItemCount() - 1);
        p->Offset = qBound(0, p->Offset, ItemEndOffset(p->ItemNo));
    }
}

void TRVEditor::SetCaret(int itemNo, int offset) {
    start_ = end_ = {itemNo, offset};
    clampPositions();
}

void TRVEditor::SetSelection(TRVEditPosition start, TRVEditPosition end) {
    start_ = start;
    end_ = end;
    clampPositions();
}

void TRVEditor::SelectAll() {
    const int last = EditedData().ItemCount() - 1;
    SetSelection({0, 0}, {last, ItemEndOffset(last)});
}

std::pair<TRVEditPosition, TRVEditPosition> TRVEditor::SelectionBounds() const {
    const bool ordered = start_.ItemNo < end_.ItemNo ||
                         (start_.ItemNo == end_.ItemNo && start_.Offset <= end_.Offset);
    return ordered ? std::pair{start_, end_} : std::pair{end_, start_};
}

int TRVEditor::splitAt(TRVEditPosition pos) {
    TCustomRVData& d = EditedData();
    if (pos.ItemNo >= d.ItemCount()) return d.ItemCount();
    if (pos.Offset <= 0) return pos.ItemNo;
    TCustomRVItemInfo& item = *d.GetItem(pos.ItemNo);
    if (pos.Offset >= ItemEndOffset(pos.ItemNo)) return pos.ItemNo + 1;
    // Inside a text item: the tail becomes a new item continuing the line.
    std::unique_ptr<TCustomRVItemInfo> tail = item.Clone();
    tail->ItemText = item.ItemText.mid(pos.Offset);
    tail->Checkpoint.reset();
    tail->SetSameAsPrev(true);
    item.ItemText.truncate(pos.Offset);
    d.Items.insert(d.Items.begin() + pos.ItemNo + 1, std::move(tail));
    return pos.ItemNo + 1;
}

bool TRVEditor::emptyLineAt(int itemNo) {
    TCustomRVData& d = EditedData();
    if (itemNo < 0 || itemNo >= d.ItemCount()) return false;
    const TCustomRVItemInfo& item = *d.GetItem(itemNo);
    return isText(item) && item.ItemText.isEmpty() && !item.Checkpoint && !item.SameAsPrev() &&
           (itemNo + 1 == d.ItemCount() || !d.GetItem(itemNo + 1)->SameAsPrev());
}

int TRVEditor::paraStartOf(int itemNo) {
    TCustomRVData& d = EditedData();
    while (itemNo > 0 && !d.IsParaStart(itemNo)) --itemNo;
    return itemNo;
}

int TRVEditor::paraEndOf(int itemNo) {
    TCustomRVData& d = EditedData();
    while (itemNo + 1 < d.ItemCount() && !d.IsParaStart(itemNo + 1)) ++itemNo;
    return itemNo;
}

void TRVEditor::DeleteRange(TRVEditPosition from, TRVEditPosition to) {
    TCustomRVData& d = EditedData();
    if (d.ItemCount() == 0) return;
    UndoStep step(*this, TRVUndoKind::Delete, from, to);
    if (to.ItemNo < from.ItemNo || (to.ItemNo == from.ItemNo && to.Offset < from.Offset))
        std::swap(from, to);
    // Split the end first; a split at the start shifts it by one.
    int b = splitAt(to);
    const int count = d.ItemCount();
    const int a = splitAt(from);
    if (d.ItemCount() > count) ++b;
    // The break before item k lies inside when a < k < b; before a when the range starts at the
    // end of the previous item, before b when it ends at the start of b.
    auto startsLine = [&](int k) { return k < d.ItemCount() && !d.GetItem(k)->SameAsPrev(); };
    // The break before a goes with the range: the line that loses its items joins the previous.
    const bool breakBeforeInside = from.Offset > 0 && a > 0 && startsLine(a);
    bool breakInside = breakBeforeInside || (to.Offset == 0 && b > a && startsLine(b));
    for (int k = a + 1; k < b; ++k)
        if (startsLine(k)) breakInside = true;
    if (b <= a) {
        if (breakInside && a > 0 && a < d.ItemCount()) joinLine(a);
        SetCaret(a > 0 ? a - 1 : 0, a > 0 ? ItemEndOffset(a - 1) : 0);
        mergeWithPrevious(a);
        return;
    }
    const LineFlags firstFlags = flagsOf(*d.GetItem(a));
    const bool startedAtLine = !firstFlags.sameAsPrev;
    std::unique_ptr<TCustomRVItemInfo> emptyText;
    if (isText(*d.GetItem(a))) {
        emptyText = d.GetItem(a)->Clone();
        emptyText->ItemText.clear();
        emptyText->Checkpoint.reset();
    }
    const int firstPara = d.GetItem(a)->ParaNo;
    d.DeleteItems(a, b - a);
    const bool hasNext = a < d.ItemCount();
    if (hasNext && breakInside && a > 0) {
        joinLine(a);
    } else if (hasNext && d.GetItem(a)->SameAsPrev() && (a == 0 || startedAtLine)) {
        applyFlags(*d.GetItem(a), {false, firstFlags.br, firstFlags.pageBreak});
        if (a == 0) applyFlags(*d.GetItem(a), {false, false, firstFlags.pageBreak});
    } else if (startedAtLine && !breakBeforeInside && (!hasNext || !d.GetItem(a)->SameAsPrev())) {
        // A whole line went: an empty line stays in its place.
        auto filler = emptyText ? std::move(emptyText) : std::make_unique<TRVTextItemInfo>(&d);
        if (!emptyText && filler->StyleNo < 0) filler->StyleNo = 0;
        filler->ParaNo = firstPara;
        filler->ItemOptions.Include(rvioUnicode);
        applyFlags(*filler, a == 0 ? LineFlags{false, false, firstFlags.pageBreak} : firstFlags);
        d.Items.insert(d.Items.begin() + a, std::move(filler));
        SetCaret(a, 0);
        return;
    }
    // A range that began inside a line leaves the caret at that line's end, also when the next
    // line follows at once.
    if (a > 0 && (!startedAtLine || !(a < d.ItemCount() && !d.GetItem(a)->SameAsPrev())))
        SetCaret(a - 1, ItemEndOffset(a - 1));
    else
        SetCaret(a, 0);
    mergeWithPrevious(a);
}

void TRVEditor::mergeWithPrevious(int itemNo) {
    // Two text items of one line with the same style and tag become one again.
    TCustomRVData& d = EditedData();
    if (itemNo <= 0 || itemNo >= d.ItemCount()) return;
    TCustomRVItemInfo& prev = *d.GetItem(itemNo - 1);
    TCustomRVItemInfo& item = *d.GetItem(itemNo);
    if (!isText(prev) || !isText(item) || !item.SameAsPrev() || item.StyleNo != prev.StyleNo ||
        item.Tag != prev.Tag || item.Hint != prev.Hint || item.Checkpoint)
        return;
    auto inner = [](TRVItemOptions o) {
        for (TRVItemOption f : {rvioSameAsPrev, rvioBR, rvioPageBreakBefore}) o.Exclude(f);
        return o;
    };
    if (!(inner(item.ItemOptions) == inner(prev.ItemOptions))) return;
    prev.ItemText += item.ItemText;
    d.DeleteItems(itemNo, 1);
}

void TRVEditor::joinLine(int itemNo) {
    // The line starting at itemNo continues the previous line, in its paragraph.
    TCustomRVData& d = EditedData();
    d.GetItem(itemNo)->SetSameAsPrev(true);
    const int para = d.GetItem(itemNo - 1)->ParaNo;
    for (int i = itemNo; i < d.ItemCount() && (i == itemNo || d.GetItem(i)->SameAsPrev()); ++i)
        d.GetItem(i)->ParaNo = para;
}

bool TRVEditor::DeleteSelection() {
    if (!SelectionExists()) return false;
    auto [s, e] = SelectionBounds();
    UndoStep step(*this, TRVUndoKind::Delete, s, e);
    DeleteRange(s, e);
    return true;
}

void TRVEditor::insertItemsAt(int gap, std::vector<std::unique_ptr<TCustomRVItemInfo>> items,
                              bool firstStartsPara) {
    TCustomRVData& d = EditedData();
    if (items.empty()) return;
    // Inserting before the first item of a line: the new item takes over the line's flags. A
    // caret at the end of the previous item is at the end of that line, before the break: what
    // is inserted there continues it.
    const bool afterLineEnd = gap > 0 && end_.ItemNo == gap - 1 && end_.Offset > 0 &&
                              end_.Offset >= ItemEndOffset(gap - 1);
    const bool beforeLineStart =
        !afterLineEnd && gap < d.ItemCount() && !d.GetItem(gap)->SameAsPrev();
    int para = gap > 0 ? d.GetItem(gap - 1)->ParaNo : (d.ItemCount() ? d.GetItem(0)->ParaNo : 0);
    if (beforeLineStart && !firstStartsPara) para = d.GetItem(gap)->ParaNo;
    for (size_t i = 0; i < items.size(); ++i) {
        TCustomRVItemInfo& item = *items[i];
        if (item.GetBoolValue(rvbpFullWidth)) firstStartsPara = firstStartsPara || i == 0;
        const bool startsLine =
            (i == 0 && (firstStartsPara || gap == 0 || beforeLineStart)) || !item.SameAsPrev();
        if (i == 0 && beforeLineStart && !firstStartsPara) {
            applyFlags(item, flagsOf(*d.GetItem(gap)));
            d.GetItem(gap)->SetSameAsPrev(true);
        } else if (i == 0) {
            item.SetSameAsPrev(!startsLine);
        }
        if (startsLine && i > 0) para = item.ParaNo;
        item.ParaNo = para;
        for (TCustomRVData* sub : item.GetSubRVDataList()) sub->Parent = &d;
    }
    const int count = int(items.size());
    for (int i = 0; i < count; ++i) d.Items.insert(d.Items.begin() + gap + i, std::move(items[i]));
    // A full-line item ends its line: what follows starts a new one.
    const int after = gap + count;
    if (after < d.ItemCount() && d.GetItem(after)->SameAsPrev() &&
        (d.GetItem(after - 1)->GetBoolValue(rvbpFullWidth) ||
         d.GetItem(after)->GetBoolValue(rvbpFullWidth)))
        d.GetItem(after)->SetSameAsPrev(false);
    SetCaret(after - 1, ItemEndOffset(after - 1));
}

void TRVEditor::InsertItem(std::unique_ptr<TCustomRVItemInfo> item) {
    const auto [s, e] = SelectionBounds();
    UndoStep step(*this, TRVUndoKind::Insert, s, e);
    DeleteSelection();
    const int gap = splitAt(end_);
    item->SetSameAsPrev(true);
    std::vector<std::unique_ptr<TCustomRVItemInfo>> items;
    items.push_back(std::move(item));
    insertItemsAt(gap, std::move(items), false);
}

static bool isJumpStyle(const TCustomRVData& d, int styleNo) {
    const TRVStyle* st = d.GetRVStyle();
    return st && styleNo >= 0 && styleNo < int(st->TextStyles.size()) &&
           st->TextStyles[size_t(styleNo)].Jump;
}

// The style of text typed at either end of a link: that of the text beside it on its line that
// is no link (after it at its end, before it at its start, else the other side); without such
// text, the link's style without the jump and without the link's look (the colour and underline
// of the first style): found, or added once.
static int styleBesideLink(TCustomRVData& d, int item, bool atEnd) {
    auto plainText = [&](int k) {
        return k >= 0 && k < d.ItemCount() && isText(*d.GetItem(k)) &&
               d.GetItem(k)->Tag.isEmpty() && !isJumpStyle(d, d.GetItem(k)->StyleNo);
    };
    const bool before = d.GetItem(item)->SameAsPrev() && plainText(item - 1);
    const bool after =
        item + 1 < d.ItemCount() && d.GetItem(item + 1)->SameAsPrev() && plainText(item + 1);
    if (after && (atEnd || !before)) return d.GetItem(item + 1)->StyleNo;
    if (before) return d.GetItem(item - 1)->StyleNo;
    const int styleNo = d.GetItem(item)->StyleNo;
    TRVStyle* st = d.GetRVStyle();
    if (!st || styleNo < 0 || styleNo >= int(st->TextStyles.size()) ||
        !st->TextStyles[size_t(styleNo)].Jump)
        return styleNo;
    TFontInfo plain = st->TextStyles[size_t(styleNo)];
    plain.Jump = false;
    const TFontInfo& first = st->TextStyles.front();
    if (!first.Jump) {
        plain.Color = first.Color;
        if (first.Style.Has(fsUnderline))
            plain.Style.Include(fsUnderline);
        else
            plain.Style.Exclude(fsUnderline);
    }
    return st->FindOrAddTextStyle(plain);
}

void TRVEditor::InsertText(const QString& text) {
    if (text.isEmpty() && !SelectionExists()) return;
    // A character typed where the run's last one ended joins the run's step.
    const bool typed = isOneCharacter(text);
    const bool continues = typed && typingRun_ && stepDepth_ == 0 && !SelectionExists() &&
                           end_ == typingEnd_ && cell_ == typingCell_ && !undo_.empty();
    std::optional<UndoStep> step;
    const auto [s, e] = SelectionBounds();
    if (!continues) step.emplace(*this, typed ? TRVUndoKind::Typing : TRVUndoKind::Insert, s, e);
    const int count = doc_.ItemCount();
    insertText(text);
    step.reset();
    // A character joining the run's step may split its item: the step's part grows with it.
    if (continues && !undo_.empty() && !undo_.back()->Whole) {
        undo_.back()->Count += doc_.ItemCount() - count;
        undo_.back()->DocCount = doc_.ItemCount();
    }
    if (stepDepth_ == 0 && undoLimit_ != 0) {
        typingRun_ = typed;
        typingEnd_ = end_;
        typingCell_ = cell_;
    }
}

void TRVEditor::insertText(const QString& text) {
    DeleteSelection();
    TCustomRVData& d = EditedData();
    int style = CurrentTextStyle;
    const int n = end_.ItemNo;
    // Text typed at either end of a link is not part of it: it takes the link's style without
    // the jump and never the link's target (typed inside, it stays in the link).
    const bool atLinkEnd = n < d.ItemCount() && isText(*d.GetItem(n)) &&
                           (end_.Offset <= 0 || end_.Offset >= d.GetItem(n)->ItemText.size()) &&
                           (!d.GetItem(n)->Tag.isEmpty() || isJumpStyle(d, d.GetItem(n)->StyleNo));
    if (style < 0) {
        style = n < d.ItemCount() && isText(*d.GetItem(n)) ? d.GetItem(n)->StyleNo : 0;
        if (atLinkEnd) style = styleBesideLink(d, n, end_.Offset > 0);
    }
    QString normalized = text;
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    const QStringList lines = normalized.split(u'\n');
    // Typing into a text item of the same style extends it (a link only inside).
    if (lines.size() == 1 && end_.ItemNo < d.ItemCount() && isText(*d.GetItem(end_.ItemNo)) &&
        d.GetItem(end_.ItemNo)->StyleNo == style && !atLinkEnd) {
        d.GetItem(end_.ItemNo)->ItemText.insert(end_.Offset, lines[0]);
        SetCaret(end_.ItemNo, end_.Offset + int(lines[0].size()));
        return;
    }
    const int gap = splitAt(end_);
    const int para =
        gap > 0 ? d.GetItem(gap - 1)->ParaNo : (d.ItemCount() ? d.GetItem(0)->ParaNo : 0);
    std::vector<std::unique_ptr<TCustomRVItemInfo>> items;
    for (int i = 0; i < lines.size(); ++i) {
        if (i == 0 && lines[i].isEmpty()) continue;
        auto item = std::make_unique<TRVTextItemInfo>(&d);
        item->StyleNo = style;
        item->ParaNo = para;
        item->ItemText = lines[i];
        item->ItemOptions.Include(rvioUnicode);
        item->SetSameAsPrev(i == 0);
        items.push_back(std::move(item));
    }
    if (items.empty()) return;
    // What followed the caret continues the last inserted line.
    insertItemsAt(gap, std::move(items), lines[0].isEmpty());
}

bool TRVEditor::InsertRVF(const QByteArray& stream) {
    if (cell_) return false;
    // The stream's items go in at the caret's paragraph: the step holds the paragraphs about it.
    const auto [s, e] = SelectionBounds();
    UndoStep step(*this, TRVUndoKind::Insert, s, e);
    DeleteSelection();
    // An empty line at the caret (what replacing whole lines leaves) is where the stream goes:
    // the stream's lines take its place.
    const bool intoEmptyLine = emptyLineAt(end_.ItemNo);
    const int before = doc_.ItemCount();
    const int gap = intoEmptyLine ? end_.ItemNo : before ? splitAt(end_) : 0;
    const int count = doc_.ItemCount();
    // Whether the caret was inside a line (items on both sides of the gap on one line).
    const bool inLine = !intoEmptyLine && gap > 0 && gap < count && doc_.GetItem(gap)->SameAsPrev();
    const bool atLineEnd = !intoEmptyLine && gap > 0 && !inLine;
    QByteArray bytes = stream;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const bool ok = InsertRVFFromStream(doc_, buffer, gap);
    const int inserted = doc_.ItemCount() - count;
    if (inserted <= 0) return ok;
    // Pasted into a line: the first item continues it, what followed continues the last line.
    if (intoEmptyLine) {
        const int empty = gap + inserted;
        applyFlags(*doc_.GetItem(gap), flagsOf(*doc_.GetItem(empty)));
        doc_.DeleteItems(empty, 1);
        SetCaret(empty - 1, ItemEndOffset(empty - 1));
        return ok;
    }
    auto fullWidth = [&](int k) { return doc_.GetItem(k)->GetBoolValue(rvbpFullWidth); };
    if ((inLine || atLineEnd) && !fullWidth(gap) && !fullWidth(gap - 1)) joinLine(gap);
    const int after = gap + inserted;
    if (inLine && !fullWidth(after) && !fullWidth(after - 1)) joinLine(after);
    SetCaret(after - 1, ItemEndOffset(after - 1));
    return ok;
}

void TRVEditor::SetLineBreak(bool on) {
    TCustomRVData& d = EditedData();
    if (d.ItemCount() == 0) return;
    int n = end_.ItemNo;
    while (n > 0 && d.GetItem(n)->SameAsPrev()) --n;
    if (n == 0 && on) return;  // the first line always starts a paragraph
    UndoStep step(*this, TRVUndoKind::Paragraph);
    if (on) {
        joinLine(n);
        d.GetItem(n)->SetBR(true);
    } else {
        d.GetItem(n)->ItemOptions.Exclude(rvioBR);
    }
}

void TRVEditor::SetPageBreak(bool on) {
    TCustomRVData& d = EditedData();
    if (d.ItemCount() == 0) return;
    const int n = paraStartOf(end_.ItemNo);
    UndoStep step(*this, TRVUndoKind::Paragraph);
    if (on)
        d.GetItem(n)->SetPageBreakBefore(true);
    else
        d.GetItem(n)->ItemOptions.Exclude(rvioPageBreakBefore);
}

void TRVEditor::ConvertTextStyles(const std::function<int(int)>& convert) {
    TCustomRVData& d = EditedData();
    if (d.ItemCount() == 0) return;
    UndoStep step(*this, TRVUndoKind::Style);
    auto [s, e] = SelectionBounds();
    int first, last;
    if (s == e) {
        first = last = s.ItemNo;
    } else {
        last = splitAt(e) - 1;
        const int count = d.ItemCount();
        first = splitAt(s);
        if (d.ItemCount() > count) ++last;  // the start's split shifted the end
    }
    for (int i = first; i <= last && i < d.ItemCount(); ++i)
        if (isText(*d.GetItem(i))) d.GetItem(i)->StyleNo = convert(d.GetItem(i)->StyleNo);
    if (s == e) return;
    SetSelection({first, 0}, {last, ItemEndOffset(last)});
}

void TRVEditor::ApplyTextStyle(int styleNo) {
    ConvertTextStyles([styleNo](int) { return styleNo; });
}

void TRVEditor::ApplyParaStyle(int paraNo) {
    TCustomRVData& d = EditedData();
    if (d.ItemCount() == 0) return;
    UndoStep step(*this, TRVUndoKind::Paragraph);
    auto [s, e] = SelectionBounds();
    const int last = paraEndOf(e.ItemNo);
    for (int i = paraStartOf(s.ItemNo); i <= last; ++i) d.GetItem(i)->ParaNo = paraNo;
}

QByteArray TRVEditor::SelectionAsRVF() {
    if (cell_ || !SelectionExists()) return {};
    // Copy the selected range into a scratch document sharing the style, cut at the bounds.
    auto [s, e] = SelectionBounds();
    TRVDocument copy(doc_.GetRVStyle());
    // Pictures are copied with their bytes.
    copy.RootProperties.RVFOptions = doc_.RootProperties.RVFOptions;
    copy.RootProperties.RVFOptions.Include(rvfoSavePicturesBody);
    for (int i = s.ItemNo; i <= e.ItemNo && i < doc_.ItemCount(); ++i) {
        std::unique_ptr<TCustomRVItemInfo> item = doc_.GetItem(i)->Clone();
        const int from = i == s.ItemNo ? s.Offset : 0;
        const int to = i == e.ItemNo ? e.Offset : ItemEndOffset(i);
        if (isText(*item)) {
            item->ItemText = item->ItemText.mid(from, to - from);
        } else if (to <= from) {
            continue;
        }
        if (copy.Items.empty()) item->SetSameAsPrev(false);
        for (TCustomRVData* sub : item->GetSubRVDataList()) sub->Parent = &copy;
        copy.Items.push_back(std::move(item));
    }
    return copy.Items.empty() ? QByteArray() : SaveRVFToBytes(copy);
}

}  // namespace fxn
