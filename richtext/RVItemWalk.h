// Walks over every item of a document, the documents inside items (table cells, notes, text
// boxes) included: forward (an item, then the documents inside it) or backward (the exact
// reverse). The visitor answers false to stop the walk.
#pragma once

#include <functional>

#include "richtext/RVData.h"

namespace fxn {

using TRVItemVisitor = std::function<bool(TCustomRVData& aData, int aItemNo)>;

// Both answer false when the visitor stopped the walk.
bool IterateRVItems_Forward(TCustomRVData& aData, const TRVItemVisitor& aVisit);
bool IterateRVItems_Backward(TCustomRVData& aData, const TRVItemVisitor& aVisit);

}  // namespace fxn
