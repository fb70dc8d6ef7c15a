/*
 * Builds a table of linear positions in one recursive pass and then answers lookups in both
 * directions from it. The pass extends the text and the running length by the same amounts, and
 * the entries hold raw pointers into the document, so lookups need that document alive and
 * unchanged. One lookup finds an entry through a hash by data and item, the other searches the
 * entries by start.
 */
#include "richtext/RVLinear.h"

#include <algorithm>

#include "richtext/RVTable.h"

namespace fxn {

TRVLinearPositions::TRVLinearPositions(TCustomRVData& aRoot) {
    index(aRoot);
}

void TRVLinearPositions::index(TCustomRVData& aData) {
    const int count = aData.ItemCount();
    std::vector<int> entries(static_cast<size_t>(count), 0);
    for (int i = 0; i < count; ++i) {
        TCustomRVItemInfo& item = *aData.GetItem(i);
        if (i > 0 && !item.SameAsPrev()) {
            ++FLength;
            FText += QLatin1Char('\n');
        }
        const size_t at = FEntries.size();
        entries[size_t(i)] = int(at);
        // The entry goes in before the cells are indexed, which keeps a table ahead of its
        // contents. Its end is filled in later by index, since the vector may move its storage
        // meanwhile.
        FEntries.push_back({&aData, i, FLength, FLength});
        if (auto* table = dynamic_cast<TRVTableItemInfo*>(&item)) {
            for (int r = 0; r < table->RowCount(); ++r)
                for (int c = 0; c < table->ColCount(); ++c)
                    if (TRVTableCellData* cell = table->Cell(r, c)) {
                        ++FLength;
                        FText += QLatin1Char('\n');
                        index(*cell);
                    }
            ++FLength;
            FText += QLatin1Char('\n');
        } else if (item.StyleNo >= 0) {
            FLength += int(item.ItemText.size());
            FText += item.ItemText;
        } else {
            ++FLength;
            FText += QChar(0xFFFC);
        }
        FEntries[at].End = FLength;
    }
    FItemEntries.insert(&aData, std::move(entries));
}

int TRVLinearPositions::ToLinear(const TCustomRVData& aData, int anItemNo, int anOffset) const {
    const auto it = FItemEntries.constFind(&aData);
    if (it == FItemEntries.cend() || anItemNo < 0 || anItemNo >= int(it->size())) return -1;
    const Entry& e = FEntries[size_t((*it)[size_t(anItemNo)])];
    if (e.Data->GetItem(anItemNo)->StyleNo < 0) return anOffset <= 0 ? e.Start : e.End;
    return std::min(e.Start + std::max(anOffset, 0), FLength);
}

TRVLinearPositions::Place TRVLinearPositions::FromLinear(int aPosition) const {
    if (FEntries.empty()) return {};
    aPosition = std::clamp(aPosition, 0, FLength);
    // Starts never decrease in document order, so the last entry starting at or before the
    // position is the innermost candidate; past its end (a table's closing character) the
    // enclosing entry holds it.
    auto it = std::upper_bound(FEntries.begin(), FEntries.end(), aPosition,
                               [](int p, const Entry& e) { return p < e.Start; });
    if (it == FEntries.begin()) return {it->Data, it->ItemNo, 0};
    --it;
    // A 1 by 2 table with "ab" and "c" has entries starting at 0, 1 and 4. Position 6 lies past
    // "c" (end 5) and "ab" (end 3), so the search goes back to the table (end 6) and gives offset
    // 1.
    for (auto back = it;; --back) {
        if (back->End >= aPosition) {
            it = back;
            break;
        }
        if (back == FEntries.begin()) break;
    }
    const bool text = it->Data->GetItem(it->ItemNo)->StyleNo >= 0;
    const int offset = text ? std::min(aPosition - it->Start, it->End - it->Start)
                            : (aPosition >= it->End ? 1 : 0);
    return {it->Data, it->ItemNo, offset};
}

}  // namespace fxn
