// The item walks: nested cells in order, the backward walk the exact reverse, stopping early.
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "richtext/RVItemWalk.h"
#include "richtext/RVTable.h"

using namespace fxn;
using namespace fxn::test;

// Builds text, a two-cell table and more text, then records what the walks hand to the callback; a
// table is reported before its cells' contents going forward and after them going backward.
TEST(ItemWalk, VisitsNestedDocumentsInOrder) {
    Doc d;
    d->AddText("a", 0, 0);
    auto table = std::make_unique<TRVTableItemInfo>(d.doc.get(), 1, 2);
    table->Cell(0, 0)->GetItem(0)->ItemText = "c1";
    table->Cell(0, 1)->GetItem(0)->ItemText = "c2";
    table->Cell(0, 1)->AddText("c3", 0, -1);
    d->AddItem(std::move(table), 0);
    d->AddText("z", 0, 1);
    QStringList seen;
    auto record = [&](TCustomRVData& data, int i) {
        const TCustomRVItemInfo& item = *data.GetItem(i);
        // Text items have a StyleNo of 0 or more; the table's is negative.
        seen << (item.StyleNo >= 0 ? item.ItemText : QStringLiteral("table"));
        return true;
    };
    EXPECT_TRUE(IterateRVItems_Forward(*d, record));
    EXPECT_EQ(seen, (QStringList{"a", "table", "c1", "c2", "c3", "z"}));
    seen.clear();
    EXPECT_TRUE(IterateRVItems_Backward(*d, record));
    EXPECT_EQ(seen, (QStringList{"z", "c3", "c2", "c1", "table", "a"}));
    int visits = 0;
    EXPECT_FALSE(IterateRVItems_Forward(*d, [&](TCustomRVData& data, int i) {
        ++visits;
        // Returning false inside the cell ends the whole walk: a, table and c1 make 3 visits.
        return data.GetItem(i)->ItemText != "c1";
    }));
    EXPECT_EQ(visits, 3);
}
