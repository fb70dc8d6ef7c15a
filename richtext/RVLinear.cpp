#include "richtext/RVLinear.h"

#include <algorithm>

#include "richtext/RVTable.h"

namespace fxn {

TRVLinearPositions::TRVLinearPositions(TCustomRVData& aRoot) {
    index(aRoot);
}

void TRVLinearPositions::index(TCustomRVData& aData) {
    FFirstEntry.insert(&aData, int(FEntries.size()));
    const int count = aData.ItemCount();
    const int first = int(FEntries.size());
    FEntries.reserve(FEntries.size() + size_t(count));
    for (int i = 0; i < count; ++i) FEntries.push_back({&aData, i, 0, 0});
    for (int i = 0; i < count; ++i) {
        TCustomRVItemInfo& item = *aData.GetItem(i);
        if (i > 0 && !item.SameAsPrev()) ++FLength;
        const size_t at = size_t(first + i);
        FEntries[at].Start = FLength;
        if (auto* table = dynamic_cast<TRVTableItemInfo*>(&item)) {
            for (int r = 0; r < table->RowCount(); ++r)
                for (int c = 0; c < table->ColCount(); ++c)
                    if (TRVTableCellData* cell = table->Cell(r, c)) {
                        ++FLength;
                        index(*cell);
                    }
            ++FLength;
        } else {
            FLength += item.StyleNo >= 0 ? int(item.ItemText.size()) : 1;
        }
        FEntries[at].End = FLength;
    }
}

int TRVLinearPositions::ToLinear(const TCustomRVData& aData, int anItemNo, int anOffset) const {
    const auto it = FFirstEntry.constFind(&aData);
    if (it == FFirstEntry.cend() || anItemNo < 0 || anItemNo >= aData.ItemCount()) return -1;
    const Entry& e = FEntries[size_t(*it + anItemNo)];
    if (e.Data->GetItem(anItemNo)->StyleNo < 0) return anOffset <= 0 ? e.Start : e.End;
    return std::min(e.Start + std::max(anOffset, 0), FLength);
}

TRVLinearPositions::Place TRVLinearPositions::FromLinear(int aPosition) const {
    if (FEntries.empty()) return {};
    aPosition = std::clamp(aPosition, 0, FLength);
    // The entries are not sorted by start across nesting levels, so pick the innermost entry
    // holding the position: the last in document order whose span holds it.
    const Entry* best = nullptr;
    for (const Entry& e : FEntries)
        if (e.Start <= aPosition && aPosition <= e.End) best = &e;
    if (!best) {
        // Inside a break character: the start of the next item.
        for (const Entry& e : FEntries)
            if (e.Start >= aPosition) return {e.Data, e.ItemNo, 0};
        best = &FEntries.back();
    }
    return {best->Data, best->ItemNo, aPosition - best->Start};
}

}  // namespace fxn
