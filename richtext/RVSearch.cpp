// Searching a document of the editing layer.
#include "richtext/RVSearch.h"

#include <algorithm>
#include <exception>
#include <memory>

#include "richtext/RVLinear.h"
#include "richtext/RVTable.h"

namespace fxn {

namespace {

// Combining marks count as word characters, so a search for "cafe" as a whole word rejects a text
// where a separate accent follows the "e".
bool isWordCode(char32_t c) {
    if (c == U'_') return true;
    const QChar::Category cat = QChar::category(c);
    return QChar::isLetterOrNumber(c) || cat == QChar::Mark_NonSpacing ||
           cat == QChar::Mark_SpacingCombining || cat == QChar::Mark_Enclosing;
}

// The code point ending just before i, and the one starting at i (0 outside the text).
char32_t codeBefore(const QString& s, int i) {
    // The 0 stands for "no neighbour"; wholeWordAt takes it as a word boundary, so a match at the
    // very start or end of the text can still be a whole word.
    if (i <= 0) return 0;
    const QChar c = s.at(i - 1);
    // A surrogate pair is joined before it is classified, since neither half alone has the letter
    // category of the character. A lone surrogate falls through as its own code.
    if (c.isLowSurrogate() && i >= 2 && s.at(i - 2).isHighSurrogate())
        return QChar::surrogateToUcs4(s.at(i - 2), c);
    return c.unicode();
}
char32_t codeAt(const QString& s, int i) {
    if (i >= s.size()) return 0;
    const QChar c = s.at(i);
    if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(c, s.at(i + 1));
    return c.unicode();
}

void editData(TRVEditor& anEditor, TCustomRVData* aData) {
    // The cast gives null for a document that is not a table cell, and a null edited cell means
    // the top document. The cell is switched only when it differs from the one being edited.
    auto* cell = dynamic_cast<TRVTableCellData*>(aData);
    if (cell != anEditor.EditedCell()) anEditor.SetEditedCell(cell);
}

// Whether a range of places of one document holds a table (a match never spans one).
bool spansTable(const TRVLinearPositions::Place& a, const TRVLinearPositions::Place& b) {
    // A place at offset 0 lies before its item, so that item is outside the range. From item 2 to
    // (4, 0) items 2 and 3 are checked; to (4, 1) item 4 is checked too.
    const int last = b.Offset > 0 ? b.ItemNo : b.ItemNo - 1;
    for (int i = std::max(a.ItemNo, 0); i <= last && i < a.Data->ItemCount(); ++i)
        if (dynamic_cast<TRVTableItemInfo*>(a.Data->GetItem(i))) return true;
    return false;
}

// The places of a linear range when it lies in one part, else a null data.
std::pair<TRVLinearPositions::Place, TRVLinearPositions::Place> partRange(
    const TRVLinearPositions& aLinear, int aStart, int anEnd) {
    const TRVLinearPositions::Place a = aLinear.FromLinear(aStart);
    const TRVLinearPositions::Place b = aLinear.FromLinear(anEnd);
    // Both ends must be in the same document, because a selection is set with item numbers of one
    // edited document. Callers test Data of the first place to see whether the range can be
    // selected.
    if (!a.Data || a.Data != b.Data || spansTable(a, b)) return {};
    return {a, b};
}

void selectPlaces(TRVEditor& anEditor, const TRVLinearPositions::Place& a,
                  const TRVLinearPositions::Place& b) {
    // The edited document has to be switched first: the item numbers that follow are counted
    // within it.
    editData(anEditor, a.Data);
    anEditor.SetSelection({a.ItemNo, a.Offset}, {b.ItemNo, b.Offset});
}

int linearOf(const TRVLinearPositions& aLinear, TRVEditor& anEditor, TRVEditPosition aPos) {
    // The position is taken as one of the document being edited now, so a caret inside a cell maps
    // to that cell's stretch of the text. A negative result becomes 0, the start of the text.
    return std::max(0, aLinear.ToLinear(anEditor.EditedData(), aPos.ItemNo, aPos.Offset));
}

// The items of a document in linear order: each item, and a table's cells right after it.
struct ItemRef {
    TCustomRVData* Data;
    int ItemNo;
};
// Goes depth first, row by row, and calls itself for each cell, so tables nested in cells are
// covered. Grid places without a cell are passed over.
void collectItems(TCustomRVData& aData, std::vector<ItemRef>& anOut) {
    for (int i = 0; i < aData.ItemCount(); ++i) {
        anOut.push_back({&aData, i});
        if (auto* table = dynamic_cast<TRVTableItemInfo*>(aData.GetItem(i)))
            for (int r = 0; r < table->RowCount(); ++r)
                for (int c = 0; c < table->ColCount(); ++c)
                    if (TRVTableCellData* cell = table->Cell(r, c)) collectItems(*cell, anOut);
    }
}

// A running line count over a text whose replaced parts are told as they come.
struct LineCounter {
    int Lines = 1;
    // Starting at -1 makes columns count from 1 on the first line too: position 0 gives 0 - (-1) =
    // 1.
    int LastBreak = -1;  // position of the last line feed, in the text as it stands now
    // Counts the line feeds of s[from, to) standing at shifted positions.
    void Count(const QString& s, int from, int to, int shift) {
        for (int i = from; i < to; ++i)
            if (s.at(i) == QLatin1Char('\n')) {
                ++Lines;
                LastBreak = i + shift;
            }
    }
    int ColumnAt(int aPosition) const { return aPosition - LastBreak; }
};

}  // namespace

// ---- queries -----------------------------------------------------------------------------------

TRVTextQuery::TRVTextQuery(const QString& aText, bool aMatchCase, bool aWholeWord)
    : FText(aText),
      FCase(aMatchCase ? Qt::CaseSensitive : Qt::CaseInsensitive),
      FWholeWord(aWholeWord) {
    // The pairs go first; replacing single carriage returns before them would turn each "\r\n"
    // into two line feeds.
    FText.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    FText.replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

bool TRVTextQuery::wholeWordAt(const QString& aText, int aStart) const {
    if (!FWholeWord) return true;
    const char32_t before = codeBefore(aText, aStart);
    const char32_t after = codeAt(aText, aStart + int(FText.size()));
    return !(before && isWordCode(before)) && !(after && isWordCode(after));
}

bool TRVTextQuery::Next(const QString& aText, int aFrom, int& aStart, int& aLength) const {
    if (FText.isEmpty()) return false;
    // A candidate that fails the whole-word test moves the search on by one character, not by its
    // length, so an overlapping candidate is still tried.
    for (qsizetype i = aText.indexOf(FText, std::max(aFrom, 0), FCase); i >= 0;
         i = aText.indexOf(FText, i + 1, FCase))
        if (wholeWordAt(aText, int(i))) {
            aStart = int(i);
            aLength = int(FText.size());
            return true;
        }
    return false;
}

bool TRVTextQuery::Previous(const QString& aText, int aTo, int& aStart, int& aLength) const {
    // The last start at which the match still ends by aTo: with aTo 10 and a text of 3, a match
    // may start at 7 and cover 7 to 9.
    const int last = aTo - int(FText.size());
    if (FText.isEmpty() || last < 0) return false;
    // The step back stops at 0 because lastIndexOf reads a start of -1 as the end of the text,
    // which would begin the search all over again.
    for (qsizetype i = aText.lastIndexOf(FText, last, FCase); i >= 0;
         i = i > 0 ? aText.lastIndexOf(FText, i - 1, FCase) : -1)
        if (wholeWordAt(aText, int(i))) {
            aStart = int(i);
            aLength = int(FText.size());
            return true;
        }
    return false;
}

// ---- single steps ------------------------------------------------------------------------------

bool RVFindText(TRVEditor& anEditor, const TRVTextQuery& aQuery, bool aDown) {
    const TRVLinearPositions linear(anEditor.Document());
    const QString& text = linear.Text();
    const auto [selStart, selEnd] = anEditor.SelectionBounds();
    int start = 0, length = 0;
    if (aDown) {
        // Searching down starts at the selection's end, so a match selected by the last call is
        // not found again. A match that cannot be selected is skipped by moving one character past
        // its start.
        for (int from = linearOf(linear, anEditor, selEnd); aQuery.Next(text, from, start, length);
             from = start + 1)
            if (auto [a, b] = partRange(linear, start, start + length); a.Data) {
                selectPlaces(anEditor, a, b);
                return true;
            }
    } else {
        // After a match that cannot be selected, the limit drops to one before its end. With a
        // match at 10 of length 3, the limit becomes 12 and the next one starts at 9 or earlier.
        for (int to = linearOf(linear, anEditor, selStart);
             aQuery.Previous(text, to, start, length); to = start + length - 1)
            if (auto [a, b] = partRange(linear, start, start + length); a.Data) {
                selectPlaces(anEditor, a, b);
                return true;
            }
    }
    return false;
}

TRVFindOutcome RVFindPattern(TRVEditor& anEditor, const TRVSearchQuery& aQuery) {
    const TRVLinearPositions linear(anEditor.Document());
    const QString& text = linear.Text();
    const int from = linearOf(linear, anEditor, anEditor.SelectionBounds().second);
    int start = 0, length = 0;
    for (int at = from; aQuery.Next(text, at, start, length); at = start + 1) {
        if (auto [a, b] = partRange(linear, start, start + length); a.Data) {
            selectPlaces(anEditor, a, b);
            return TRVFindOutcome::Selected;
        }
        // Queries that do not report such matches go on looking; the others stop here and tell the
        // caller that a match was passed without being selected.
        if (aQuery.ReportsAcrossParts()) {
            // Not selectable: the caret goes past it, so the next step finds the next match.
            const TRVLinearPositions::Place end = linear.FromLinear(start + length);
            editData(anEditor, end.Data);
            anEditor.SetCaret(end.ItemNo, end.Offset);
            return TRVFindOutcome::Passed;
        }
    }
    return TRVFindOutcome::NotFound;
}

bool RVFindItem(TRVEditor& anEditor, const TRVItemPredicate& aPredicate) {
    std::vector<ItemRef> items;
    collectItems(anEditor.Document(), items);
    const TRVEditPosition end = anEditor.SelectionBounds().second;
    const TCustomRVData* data = &anEditor.EditedData();
    size_t at = 0;
    while (at < items.size() && !(items[at].Data == data && items[at].ItemNo == end.ItemNo)) ++at;
    // When the item at the selection's end is not in the list, the search starts from the first
    // item. An offset above 0 means that item is already behind, so the search starts after it.
    if (at == items.size())
        at = 0;
    else if (end.Offset > 0)
        ++at;
    for (; at < items.size(); ++at) {
        const ItemRef& ref = items[at];
        if (!aPredicate(*ref.Data->GetItem(ref.ItemNo))) continue;
        editData(anEditor, ref.Data);
        // The selection ends at offset 1, which makes the next call start after this item and so
        // step through the matches.
        anEditor.SetSelection({ref.ItemNo, 0}, {ref.ItemNo, 1});
        return true;
    }
    return false;
}

// ---- positions ---------------------------------------------------------------------------------

void RVSelectionLinear(TRVEditor& anEditor, int& aStart, int& aLength) {
    const TRVLinearPositions linear(anEditor.Document());
    const auto [s, e] = anEditor.SelectionBounds();
    aStart = linearOf(linear, anEditor, s);
    aLength = linearOf(linear, anEditor, e) - aStart;
}

void RVCaretLineColumn(TRVEditor& anEditor, int& aLine, int& aColumn) {
    const TRVLinearPositions linear(anEditor.Document());
    const int caret = linearOf(linear, anEditor, anEditor.Caret());
    LineCounter lines;
    // The caret is limited to the text's length, since Count reads every character up to that
    // point.
    lines.Count(linear.Text(), 0, std::min(caret, int(linear.Text().size())), 0);
    aLine = lines.Lines;
    aColumn = lines.ColumnAt(caret);
}

bool RVSelectLinear(TRVEditor& anEditor, int aStart, int aLength) {
    const TRVLinearPositions linear(anEditor.Document());
    // A negative length is taken as 0 and gives a caret position instead of a range.
    auto [a, b] = partRange(linear, aStart, aStart + std::max(aLength, 0));
    if (!a.Data) return false;
    selectPlaces(anEditor, a, b);
    return true;
}

// ---- replacing ---------------------------------------------------------------------------------

TRVReplacement RVTextReplacement(const QString& aText) {
    QString text = aText;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // The lambda keeps its own copy of the text, as it runs after this function has returned. The
    // same normalised text is given as the linear text, so that RVSearchAll can work out lengths
    // and line feeds before anything is inserted.
    return {[text](TRVEditor& ed) {
                if (text.isEmpty())
                    ed.DeleteSelection();
                else
                    ed.InsertText(text);
            },
            text,
            {}};
}

void RVReplaceSelection(TRVEditor& anEditor, const TRVReplacement& aReplacement,
                        bool aCaretBefore) {
    int start = 0, length = 0;
    // The start is kept as a linear position because the replacement may change the items, so an
    // item number taken now might no longer fit. It is turned back into a place on the changed
    // document below.
    if (aCaretBefore) RVSelectionLinear(anEditor, start, length);
    {
        // The inner block ends the undo step before the caret is moved.
        TRVEditor::UndoStep step(anEditor, TRVUndoKind::Insert);
        aReplacement.Apply(anEditor);
    }
    if (aCaretBefore) {
        const TRVLinearPositions linear(anEditor.Document());
        const TRVLinearPositions::Place p = linear.FromLinear(start);
        editData(anEditor, p.Data);
        anEditor.SetCaret(p.ItemNo, p.Offset);
    }
}

// ---- every match -------------------------------------------------------------------------------

bool RVSearchAll(TRVEditor& anEditor, const TRVSearchQuery* aQuery,
                 const TRVItemPredicate& anItemPredicate, const TRVReplacement* aReplacement,
                 const std::function<bool()>& aTick, std::vector<TRVSearchHit>& aHits) {
    anEditor.SetEditedCell(nullptr);
    // Built once, before any change: all matches, and any replacement made for a single match,
    // come from this unchanged text.
    const TRVLinearPositions linear(anEditor.Document());
    const QString& text = linear.Text();
    // Matches to replace, found on the document as it stands, replaced last to first so that
    // the places of the earlier ones stay valid.
    struct Pending {
        TRVLinearPositions::Place From, To;
        // Null when the match uses the shared replacement.
        std::shared_ptr<const TRVReplacement> Made;  // the match's own replacement
    };
    std::vector<Pending> pending;
    LineCounter lines;
    int scanned = 0;  // the text is counted up to here
    int shift = 0;    // how far the replacements made so far moved the rest of the text
    auto found = [&](int start, int length, const TRVLinearPositions::Place* from,
                     const TRVLinearPositions::Place* to) {
        lines.Count(text, scanned, start, shift);
        // A hit gives the line and column of its end, so the match's own line feeds are counted on
        // a copy. When the match is replaced these line feeds go away, and the running count
        // continues from the inserted text instead.
        LineCounter after = lines;
        after.Count(text, start, start + length, shift);
        aHits.push_back(
            {start + shift, length, after.Lines, after.ColumnAt(start + length + shift)});
        if (aReplacement && from) {
            std::shared_ptr<const TRVReplacement> made;
            // The replacement is made now, though applied later, because the length and line feeds
            // of its text are needed to place the hits that follow.
            if (aReplacement->ForMatch)
                made =
                    std::make_shared<TRVReplacement>(aReplacement->ForMatch(text, start, length));
            const QString& inserted = made ? made->LinearText : aReplacement->LinearText;
            pending.push_back({*from, *to, std::move(made)});
            lines.Count(inserted, 0, int(inserted.size()), start + shift);
            shift += int(inserted.size()) - length;
        } else {
            lines = after;
        }
        scanned = start + length;
        // The tick is asked after the match is recorded, so a match at which the search is stopped
        // stays in the hits and is still replaced.
        return !aTick || aTick();
    };
    std::exception_ptr error;
    try {
        if (aQuery) {
            int start = 0, length = 0;
            for (int at = 0; aQuery->Next(text, at, start, length);) {
                auto [a, b] = partRange(linear, start, start + length);
                // A match across parts is either skipped by one character or, if the query reports
                // such matches, recorded with no place to select; it then counts as a hit but is
                // never replaced.
                if (!a.Data && !aQuery->ReportsAcrossParts()) {
                    at = start + 1;
                    continue;
                }
                if (!found(start, length, a.Data ? &a : nullptr, &b)) break;
                // Matches do not overlap here: "aa" in "aaaa" is found at 0 and 2. Replacing them
                // from the end relies on this.
                at = start + length;
            }
        } else {
            std::vector<ItemRef> items;
            collectItems(anEditor.Document(), items);
            for (const ItemRef& ref : items) {
                if (!anItemPredicate(*ref.Data->GetItem(ref.ItemNo))) continue;
                const int start = linear.ToLinear(*ref.Data, ref.ItemNo, 0);
                const TRVLinearPositions::Place a{ref.Data, ref.ItemNo, 0},
                    b{ref.Data, ref.ItemNo, 1};
                if (!found(start, 1, &a, &b)) break;
            }
        }
    } catch (...) {
        // An exception from the query, the predicate or the tick is held back, so that the matches
        // already reported as hits are replaced before it reaches the caller.
        error = std::current_exception();
    }
    for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
        selectPlaces(anEditor, it->From, it->To);
        (it->Made ? *it->Made : *aReplacement).Apply(anEditor);
    }
    anEditor.SetEditedCell(nullptr);
    if (error) std::rethrow_exception(error);
    // Tells whether anything was replaced, not whether anything was found: a search without a
    // replacement returns false even when it has added hits.
    return !pending.empty();
}

}  // namespace fxn
