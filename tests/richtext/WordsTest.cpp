// Linear positions and the word enumerator over a document with a table.
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "richtext/RVLinear.h"
#include "richtext/RVTable.h"
#include "richtext/RVWords.h"

using namespace fxn;
using namespace fxn::test;

namespace {

// "Hel" "lo wo" | "rld" (new paragraph) | table [ "ab" | "cd ef" ] | "z"
void build(Doc& d, TRVTableItemInfo*& aTable) {
    d->AddText("Hel", 0, 0);
    // Paragraph -1 continues the paragraph before, so "Hello" is spread over two items of
    // different text styles.
    d->AddText("lo wo", 1, -1);
    d->AddText("rld", 0, 0);
    auto table = std::make_unique<TRVTableItemInfo>(d.doc.get(), 1, 2);
    table->Cell(0, 0)->GetItem(0)->ItemText = "ab";
    table->Cell(0, 1)->GetItem(0)->ItemText = "cd ef";
    // The document owns the table after the move below; the plain pointer is for reaching the
    // cells and is good only as long as the document keeps the table.
    aTable = table.get();
    d->AddItem(std::move(table), 0);
    d->AddText("z", 0, 0);
}

// Reports each run of letters as start and end, the end not included: "lo wo" gives 0, 2 and 3, 5.
void letters(QStringView aText, const std::function<void(qsizetype, qsizetype)>& aWord) {
    qsizetype start = -1;
    // Goes one past the last character, where nothing counts as a letter, so that a word at the
    // very end is closed too.
    for (qsizetype i = 0; i <= aText.size(); ++i) {
        const bool letter = i < aText.size() && aText[i].isLetter();
        if (letter && start < 0) start = i;
        if (!letter && start >= 0) {
            aWord(start, i);
            start = -1;
        }
    }
}

}  // namespace

TEST(Words, LinearPositionsBothWays) {
    Doc d;
    TRVTableItemInfo* table = nullptr;
    build(d, table);
    TRVLinearPositions pos(*d);
    TCustomRVData* c1 = table->Cell(0, 0);
    TCustomRVData* c2 = table->Cell(0, 1);
    // Each character counts one, and so does each break between paragraphs: "Hel" is 0 to 3, "lo
    // wo" follows at once with 3 to 8, and "rld" starts at 9. The table starts at 13, its first
    // cell at 14; one more lies between the cells (16 to 17) and one before the table's end (22 to
    // 23).
    struct Case {
        TCustomRVData* data;
        int item, offset, linear;
    } cases[] = {
        {d.doc.get(), 0, 0, 0},  {d.doc.get(), 0, 3, 3},  {d.doc.get(), 1, 0, 3},
        {d.doc.get(), 1, 5, 8},  {d.doc.get(), 2, 0, 9},  {d.doc.get(), 2, 3, 12},
        {d.doc.get(), 3, 0, 13}, {c1, 0, 0, 14},          {c1, 0, 2, 16},
        {c2, 0, 0, 17},          {c2, 0, 5, 22},          {d.doc.get(), 3, 1, 23},
        {d.doc.get(), 4, 0, 24}, {d.doc.get(), 4, 1, 25},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pos.ToLinear(*c.data, c.item, c.offset), c.linear) << c.linear;
        // The end of one item is the start of the next: the later one answers.
        if (c.data == d.doc.get() && c.item == 0 && c.offset == 3) continue;
        const auto place = pos.FromLinear(c.linear);
        EXPECT_EQ(place.Data, c.data) << c.linear;
        EXPECT_EQ(place.ItemNo, c.item) << c.linear;
        EXPECT_EQ(place.Offset, c.offset) << c.linear;
    }
    EXPECT_EQ(pos.Length(), 25);
    // There is no item 9, and the document below is not the one the positions were made for: both
    // answer -1.
    EXPECT_EQ(pos.ToLinear(*d, 9, 0), -1);
    TRVDocument other(d.style.get());
    EXPECT_EQ(pos.ToLinear(other, 0, 0), -1);
    EXPECT_EQ(pos.FromLinear(1000).Offset, 1);  // clamped to the end
}

TEST(Words, EveryWordCellsIncludedAcrossStyleChanges) {
    Doc d;
    TRVTableItemInfo* table = nullptr;
    build(d, table);
    TRVLinearPositions pos(*d);
    QStringList words, places;
    // Both offsets count from the one item given, so for "Hello", which no single item holds, they
    // reach outside that item's text. ToLinear must still turn them into 0 and 5.
    EnumerateRVWords(*d, letters,
                     [&](TCustomRVData& data, const QString& w, int item, int start, int end) {
                         words << w;
                         places << QStringLiteral("%1-%2")
                                       .arg(pos.ToLinear(data, item, start))
                                       .arg(pos.ToLinear(data, item, end));
                     });
    EXPECT_EQ(words, (QStringList{"Hello", "wo", "rld", "ab", "cd", "ef", "z"}));
    EXPECT_EQ(places, (QStringList{"0-5", "6-8", "9-12", "14-16", "17-19", "20-22", "24-25"}));
}

TEST(Words, EmptyDocumentHasNoWords) {
    Doc d;
    int n = 0;
    EnumerateRVWords(*d, letters, [&](auto&, auto&, int, int, int) { ++n; });
    EXPECT_EQ(n, 0);
    TRVLinearPositions pos(*d);
    EXPECT_EQ(pos.Length(), 0);
    // With no item to clamp to, the place has item -1, so callers must check it before using it.
    EXPECT_EQ(pos.FromLinear(0).ItemNo, -1);
}
