/*
 * Walks a document tree by recursion with a visitor that gets the data and the item number, and
 * passes the first false straight up through the levels, so that the whole walk ends at once.
 */
#include "richtext/RVItemWalk.h"

namespace fxn {

namespace {

// Sub-documents nest at most as deep as the stream reader allows; deeper ones are not entered.
constexpr int kMaxDepth = 64;

bool forward(TCustomRVData& d, const TRVItemVisitor& visit, int depth) {
    for (int i = 0; i < d.ItemCount(); ++i) {
        if (!visit(d, i)) return false;
        if (depth >= kMaxDepth) continue;
        // The item is fetched again after the visit, so number i must still exist when the visitor
        // returns. Null sub-documents are skipped.
        for (TCustomRVData* sub : d.GetItem(i)->GetSubRVDataList())
            if (sub && !forward(*sub, visit, depth + 1)) return false;
    }
    return true;
}

bool backward(TCustomRVData& d, const TRVItemVisitor& visit, int depth) {
    for (int i = d.ItemCount() - 1; i >= 0; --i) {
        if (depth < kMaxDepth) {
            const std::vector<TCustomRVData*> subs = d.GetItem(i)->GetSubRVDataList();
            for (auto it = subs.rbegin(); it != subs.rend(); ++it)
                if (*it && !backward(**it, visit, depth + 1)) return false;
        }
        if (!visit(d, i)) return false;
    }
    return true;
}

}  // namespace

bool IterateRVItems_Forward(TCustomRVData& aData, const TRVItemVisitor& aVisit) {
    return forward(aData, aVisit, 0);
}

bool IterateRVItems_Backward(TCustomRVData& aData, const TRVItemVisitor& aVisit) {
    return backward(aData, aVisit, 0);
}

}  // namespace fxn
