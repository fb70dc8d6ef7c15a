/*
 * Walks a document's items in order and joins neighbouring text items of a line into one run. At a
 * line start, a non-text item or the end of the data, the run goes to the caller's splitter, and
 * each word it reports is mapped back to an item and offsets. Table cells are walked recursively,
 * each with a run of its own.
 */
#include "richtext/RVWords.h"

#include <vector>

#include "richtext/RVTable.h"

namespace fxn {

namespace {

// One line's text items joined, with where each item starts in the joined text.
struct Run {
    QString text;
    std::vector<std::pair<int, qsizetype>> items;  // (item number, start in text)
};

void flush(TCustomRVData& aData, Run& aRun, const TRVWordSplitter& aSplit,
           const TRVWordFound& aFound) {
    if (aRun.text.isEmpty()) {
        aRun.items.clear();
        return;
    }
    size_t k = 0;
    aSplit(aRun.text, [&](qsizetype aStart, qsizetype anEnd) {
        // Words come in text order, so the item search moves forward only.
        while (k + 1 < aRun.items.size() && aRun.items[k + 1].second <= aStart) ++k;
        // With items "ab cd" and "ef" the run is "ab cdef": the word [3, 7) gives item k = 0 and
        // offsets 3 to 7, two past that item's text.
        const auto [itemNo, itemStart] = aRun.items[k];
        aFound(aData, aRun.text.mid(aStart, anEnd - aStart), itemNo, int(aStart - itemStart),
               int(anEnd - itemStart));
    });
    aRun.text.clear();
    aRun.items.clear();
}

void enumerate(TCustomRVData& aData, const TRVWordSplitter& aSplit, const TRVWordFound& aFound,
               int aDepth) {
    Run run;
    for (int i = 0; i < aData.ItemCount(); ++i) {
        TCustomRVItemInfo& item = *aData.GetItem(i);
        if (!item.SameAsPrev()) flush(aData, run, aSplit, aFound);
        if (item.StyleNo >= 0) {
            // Empty items are left out, so recorded starts are strictly increasing and a word is
            // never assigned to an item without text.
            if (!item.ItemText.isEmpty()) {
                run.items.emplace_back(i, run.text.size());
                run.text += item.ItemText;
            }
            continue;
        }
        flush(aData, run, aSplit, aFound);
        if (auto* table = dynamic_cast<TRVTableItemInfo*>(&item); table && aDepth < 64)
            for (int r = 0; r < table->RowCount(); ++r)
                for (int c = 0; c < table->ColCount(); ++c)
                    if (TRVTableCellData* cell = table->Cell(r, c))
                        enumerate(*cell, aSplit, aFound, aDepth + 1);
    }
    flush(aData, run, aSplit, aFound);
}

}  // namespace

void EnumerateRVWords(TCustomRVData& aData, const TRVWordSplitter& aSplit,
                      const TRVWordFound& aFound) {
    enumerate(aData, aSplit, aFound, 0);
}

}  // namespace fxn
