// In-memory tables: searches through the indexes, cursors following single-row changes, and the
// changes since a version of the rows.
#include <functional>
#include <random>
#include <gtest/gtest.h>
#include "platform/dataset/MemTable.h"

using namespace fxn::dataset;

namespace {
// The column order matters to the helpers below, which read values by position: id is 0, name is
// 1, kind is 2. The id column is the key.
TableDef def() {
    TableDef t;
    t.name = "Items";
    t.fields = {{"id", FieldType::WideString, 32, true, true},
                {"name", FieldType::WideString, 64, false, false},
                {"kind", FieldType::Integer, 0, false, false}};
    return t;
}

// Rows as the server sends them: ids "a" and "A" differ only in case (the server does not fold).
std::unique_ptr<TDAMemTable> loaded() {
    auto t = std::make_unique<TDAMemTable>(def());
    TDATableData data;
    data.Schema = def();
    // Kinds alternate 1, 2, 1, 2, so a search by kind has two matches, and row "c" has a null
    // name. The expected results below depend on this order: a, b, A, c.
    data.Rows = {{"a", "Zed", 1}, {"b", "beta", 2}, {"A", "alpha", 1}, {"c", QVariant(), 2}};
    t->LoadData(data);
    return t;
}

QString current(const TDAMemTable& t) {
    // The dash marks a table without rows, which keeps it apart from a row whose id is the empty
    // string; one case below has such a row.
    return t.IsEmpty() ? QString("-") : t.Value("id").toString();
}

QString idsOf(const std::vector<std::shared_ptr<const TDAMemRow>>& rows) {
    QString r;
    // Reads the rows directly, not through the cursor, so listing them cannot move it.
    for (const auto& row : rows) r += row->Current[0].toString();
    return r;
}

// One search with its preparation. The set-up also decides where the cursor stands beforehand,
// which is what makes the expected row meaningful when the search misses.
struct SearchCase {
    const char* name;
    std::function<void(TDAMemTable&)> setUp;
    std::function<bool(TDAMemTable&)> search;
    bool found;
    const char* current;  // the cursor's row after the search
};
}  // namespace

TEST(MemTableSearch, LocateThroughTheIndexCases) {
    using T = TDAMemTable;
    auto none = [](T&) {};
    // Where a set-up changes rows, it mostly ends by moving the cursor to a known end of the
    // table. A hit must then really move it, and a miss must leave it there.
    const SearchCase cases[] = {
        {"by key, exact case", none, [](T& t) { return t.Locate("id", {"A"}); }, true, "A"},
        {"by key, any case: the first in the cursor's order", none,
         [](T& t) { return t.Locate("id", {"A"}, {.CaseInsensitive = true}); }, true, "a"},
        {"by key, any case, under a sort: the first in sort order",
         [](T& t) {
             // Sorted by name the order is c (null), A (alpha), b (beta), a (Zed). Both "A" and
             // "a" match the key in any case, and "A" now comes first, although "a" was loaded
             // first.
             t.SetSort({{"name", false}});
         },
         [](T& t) { return t.Locate("id", {"a"}, {.CaseInsensitive = true}); }, true, "A"},
        {"a row the filter hides is not found and the cursor stays",
         [](T& t) {
             // The filter leaves b and c, and Last stands on c. Row "a" still exists in the table,
             // so a search that went by the index alone would wrongly report it.
             t.SetFilter({{"kind", 2}});
             t.SetFiltered(true);
             t.Last();
         },
         [](T& t) { return t.Locate("id", {"a"}); }, false, "c"},
        {"a field without a key, several matches: the first", none,
         [](T& t) { return t.Locate("kind", {"2"}); }, true, "b"},
        {"a field without a key, the first row of a value deleted: the next one is found",
         [](T& t) {
             ASSERT_TRUE(t.Locate("kind", {1}));
             t.Delete();
             // After the delete the rows are b, A, c. Starting from b, the search has to pass on
             // to "A", the remaining row of kind 1.
             t.First();
         },
         [](T& t) { return t.Locate("kind", {1}); }, true, "A"},
        {"a field without a key, every row of a value deleted: none is found",
         [](T& t) {
             // Removes "a" and then "A", the two rows of kind 1, leaving b and c. The value must
             // then count as absent, with the cursor still on b.
             for (int i = 0; i < 2; ++i) {
                 ASSERT_TRUE(t.Locate("kind", {1}));
                 t.Delete();
             }
             t.First();
         },
         [](T& t) { return t.Locate("kind", {1}); }, false, "b"},
        {"a null value matches the null field", none,
         [](T& t) { return t.Locate("name", {QVariant()}); }, true, "c"},
        {"key and another field, the other one differs", none,
         [](T& t) {
             // The key "b" exists, but its name is "beta". A match on the key does not settle the
             // search; the other fields must agree as well.
             return t.Locate("id;name", {"b", "gamma"});
         },
         false, "a"},
        {"a prefix", none,
         [](T& t) {
             return t.Locate("name", {"AL"}, {.CaseInsensitive = true, .PartialKey = true});
         },
         true, "A"},
        {"the old key of an edited row misses, the new one hits",
         [](T& t) {
             ASSERT_TRUE(t.Locate("id", {"b"}));
             t.Edit();
             t.SetValue("id", "x");
             t.Post();
             t.First();
             // The old key is tried inside the set-up, after the edit is posted, because the case
             // itself has room for one search result. Both checks together show that the key moved
             // from "b" to "x".
             EXPECT_FALSE(t.Locate("id", {"b"}));
         },
         [](T& t) { return t.Locate("id", {"X"}, {.CaseInsensitive = true}); }, true, "x"},
        {"a deleted row misses",
         [](T& t) {
             ASSERT_TRUE(t.Locate("name", {"beta"}));
             t.Delete();
             t.First();
         },
         [](T& t) { return t.Locate("name", {"beta"}); }, false, "a"},
        {"a row inserted in the middle is found at its place",
         [](T& t) {
             t.SetRecNo(2);
             // Insert places the new row before the current one, giving a, m, b, A, c. Both m and
             // b are now named "beta", and the earlier one, record 2, must win even though it was
             // added later.
             t.Insert();
             t.SetValue("id", "m");
             t.SetValue("name", "beta");
             t.Post();
             // Moves away from the new row, so that record number 2 afterwards can come only from
             // the search.
             t.Last();
         },
         [](T& t) { return t.Locate("name", {"beta"}) && t.RecNo() == 2; }, true, "m"},
        {"any case, letters beyond ASCII after ASCII ones",
         [](T& t) {
             t.Append();
             t.SetValue("id", "n");
             // The search text below differs from this name in the case of every letter, on both
             // sides of the ASCII limit, so folding just the ASCII part would miss it.
             t.SetValue("name", QString::fromUtf8("Ab\u00c4pfel"));
             t.Post();
             t.First();
         },
         [](T& t) {
             return t.Locate("name", {QString::fromUtf8("aB\u00e4PFEL")},
                             {.CaseInsensitive = true});
         },
         true, "n"},
        {"exact case, letters beyond ASCII differ",
         [](T& t) {
             t.Append();
             t.SetValue("id", "n");
             t.SetValue("name", QString::fromUtf8("\u00c4pfel"));
             t.Post();
             t.First();
         },
         [](T& t) { return t.Locate("name", {QString::fromUtf8("\u00e4pfel")}); }, false, "a"},
        {"any case, ASCII only", none,
         [](T& t) { return t.Locate("name", {"zED"}, {.CaseInsensitive = true}); }, true, "a"},
        {"an empty key is a key, unlike a null one: found, and held once",
         [](T& t) {
             t.Append();
             t.SetValue("id", "");
             t.SetValue("name", "empty");
             t.Post();
             t.First();
         },
         [](T& t) {
             // Tries to post a second row with the empty key. The post must be refused as a
             // duplicate, which shows that the empty string takes part in the key check like other
             // text.
             t.Append();
             t.SetValue("id", "");
             bool refused = false;
             try {
                 t.Post();
             } catch (const EDADataError&) {
                 refused = true;
             }
             // The refused row is still pending; Cancel drops it before the search. The name check
             // then proves that the first row was found.
             t.Cancel();
             return refused && t.Locate("id", {""}) && t.Value("name") == "empty";
         },
         true, ""},
        {"any case, a letter beyond ASCII whose folding is an ASCII one",
         [](T& t) {
             t.Append();
             t.SetValue("id", "k");
             t.SetValue("name", QString::fromUtf8("\u212a"));  // the Kelvin sign folds to k
             t.Post();
             t.First();
         },
         [](T& t) { return t.Locate("name", {"K"}, {.CaseInsensitive = true}); }, true, "k"},
        {"any case, ids in capitals found by small letters and the other way round", none,
         [](T& t) {
             // Both searches must hit. The first stands on c, the second then moves on to b, which
             // is the row expected at the end.
             return t.Locate("id;kind", {"c", 2}, {.CaseInsensitive = true}) &&
                    t.Locate("name", {"BETA"}, {.CaseInsensitive = true});
         },
         true, "b"},
    };
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh table for each case keeps the edits and deletes of one from reaching the next.
        auto t = loaded();
        c.setUp(*t);
        EXPECT_EQ(c.search(*t), c.found);
        EXPECT_EQ(current(*t), QString(c.current));
    }
}

TEST(MemTableSearch, FindAllAndLookupAnswerInTheCursorsOrder) {
    auto t = loaded();
    EXPECT_EQ(idsOf(t->FindAll("id", {"a"}, {.CaseInsensitive = true})), "aA");
    EXPECT_EQ(idsOf(t->FindAll("kind", {1})), "aA");
    // Names are ordered without regard to case: by character code "Z" comes before "a", so a
    // descending order would put "alpha" first.
    t->SetSort({{"name", true}});
    EXPECT_EQ(idsOf(t->FindAll("kind", {1})), "aA");  // "Zed" before "alpha", descending
    t->SetSort({{"name", false}});
    EXPECT_EQ(idsOf(t->FindAll("kind", {1})), "Aa");
    // In ascending name order the rows of kind 2 are c and then b, so Lookup answers from c.
    EXPECT_EQ(t->Lookup("kind", {2}, "id").toString(), "c");  // null name sorts first
    // No match gives an empty list, not an exception. The same value is searched again below, once
    // a row carries it.
    EXPECT_TRUE(t->FindAll("kind", {7}).empty());
    EXPECT_EQ(current(*t), "a");  // not moved
    // A row posted after the index was made is in it at once.
    t->Append();
    t->SetValue("id", "n");
    t->SetValue("kind", 7);
    t->Post();
    EXPECT_EQ(idsOf(t->FindAll("kind", {7})), "n");
    // The number of values must equal the number of fields; two fields with one value are refused.
    EXPECT_THROW(t->FindAll("kind;name", {7}), EDADataError);
}

TEST(MemTableSearch, ChangesSinceAVersion) {
    auto t = loaded();
    const quint64 start = t->DataVersion();
    std::vector<TDAChangedRow> changed;
    // The result says whether the question can be answered, not whether something changed: with
    // the current version it is true and the list is empty.
    EXPECT_TRUE(t->RowChangesSince(start, changed));
    EXPECT_TRUE(changed.empty());
    for (const char* id : {"x", "y"}) {
        t->Append();
        t->SetValue("id", id);
        t->Post();
    }
    // Edits a row that was just appended. It has then changed twice since the start, yet must be
    // listed once.
    t->Edit();
    t->SetValue("name", "twice");
    t->Post();
    ASSERT_TRUE(t->Locate("id", {"b"}));
    t->Delete();
    ASSERT_TRUE(t->RowChangesSince(start, changed));
    QStringList seen;
    for (const TDAChangedRow& c : changed)
        seen << c.Row->Current[0].toString() + (c.Live ? "+" : "-");
    // Sorted because the test does not fix the order in which changes are reported. A deleted row
    // is listed as not live, and its values can still be read, as "b-" shows.
    seen.sort();
    EXPECT_EQ(seen, (QStringList{"b-", "x+", "y+"}));
    // A new row deleted again is no row any more.
    ASSERT_TRUE(t->Locate("id", {"y"}));
    // This version already includes y, so from here its deletion is a change to report.
    const quint64 before = t->DataVersion();
    t->Delete();
    ASSERT_TRUE(t->RowChangesSince(before, changed));
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_FALSE(changed[0].Live);
    // Loads replace every row: nothing to catch up from.
    t->LoadData({def(), {}});
    EXPECT_FALSE(t->RowChangesSince(before, changed));
    EXPECT_FALSE(t->RowChangesSince(start, changed));
}

// Cursors with and without filter and sort over the same rows, changed at random through all of
// them: after each change every cursor shows what a cursor built afresh shows, stands on a row it
// shows, and finds what a walk finds.
TEST(MemTableSearch, CursorsFollowChangesAsARebuildWould) {
    // The base table stays empty at first, and the clones share its rows: a change posted through
    // one cursor has to show in all the others.
    TDAMemTable base(def());
    std::vector<std::unique_ptr<TDAMemTable>> cursors;
    for (int i = 0; i < 5; ++i) cursors.push_back(base.Clone());
    // Cursor 0 is plain, 1 sorted, 2 filtered, 3 both, and 4 sorted by kind alone, which has many
    // ties. The fresh cursors are shaped by this same function, so the comparison stays like for
    // like.
    auto shape = [](TDAMemTable& t, int i) {
        if (i == 1 || i == 3) t.SetSort({{"name", false}, {"kind", true}});
        if (i == 2 || i == 3) {
            t.SetFilter({{"kind", 1}});
            t.SetFiltered(true);
        }
        if (i == 4) t.SetSort({{"kind", false}});
    };
    for (int i = 0; i < 5; ++i) shape(*cursors[i], i);
    // The fixed seed repeats the same sequence on every run, so a failing step number can be
    // reproduced.
    std::mt19937 random(7);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // Some names differ just in case, so any-case searches get several candidates and must choose
    // the first.
    const char* names[] = {"a", "B", "c", "b", "A"};
    // Every new or changed id comes from this counter, so no post is refused for a duplicate key.
    int nextId = 0;
    for (int step = 0; step < 3000; ++step) {
        TDAMemTable& t = *cursors[static_cast<std::size_t>(pick(5))];
        const int op = pick(10);
        // Holds at steps 499, 999 and so on up to 2999: six rounds of 40 rows. Each insert lands
        // before the row just posted, crowding new rows into one spot in the order.
        if (step % 500 == 499) {
            // Rows inserted again and again at one place, each before the one before it.
            TDAMemTable& plain = *cursors[0];
            plain.SetRecNo(2);
            for (int k = 0; k < 40; ++k) {
                plain.Insert();
                plain.SetValue("id", QString::number(nextId++));
                plain.SetValue("kind", k % 3);
                plain.Post();
            }
        }
        // Record numbers start at 1. The guard also keeps pick from dividing by zero on an empty
        // view.
        if (!t.IsEmpty()) t.SetRecNo(1 + pick(t.RecordCount()));
        // Operations 0 to 3 add a row, 4 to 7 edit one, 8 and 9 delete. An empty view has nothing
        // to edit or delete, so it gets a new row whatever was drawn.
        if (op < 4 || t.IsEmpty()) {
            op % 2 ? t.Insert() : t.Append();
            t.SetValue("id", QString::number(nextId++));
            t.SetValue("name", names[pick(5)]);
            t.SetValue("kind", pick(3));
            t.Post();
        } else if (op < 8) {
            t.Edit();
            // Operation 4 changes the key and the name in one edit, 5 changes the kind and so can
            // move a row in or out of the filter, and 6 and 7 change the name alone, which can
            // move it in the sort.
            if (op == 4) t.SetValue("id", QString::number(nextId++));
            t.SetValue(op == 5 ? "kind" : "name",
                       op == 5 ? QVariant(pick(3)) : QVariant(names[pick(5)]));
            t.Post();
        } else if (t.RecordCount() > 8) {
            t.Delete();
        }
        const QVariant wanted = names[pick(5)];
        // All five cursors are checked after each step, not just the one that made the change.
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(QString("step %1, cursor %2").arg(step).arg(i).toStdString());
            TDAMemTable& c = *cursors[static_cast<std::size_t>(i)];
            // Cloned from the base and not from the cursor under test, so its order and filter are
            // set up anew over the same rows.
            auto fresh = base.Clone();
            shape(*fresh, i);
            const auto rows = c.VisibleRows();
            ASSERT_EQ(idsOf(rows), idsOf(fresh->VisibleRows()));
            if (!rows.empty()) {
                ASSERT_GE(c.RecNo(), 1);
                // Compares row pointers, so it must be the very same row, not one with equal
                // values. The index is one less because record numbers start at 1.
                ASSERT_EQ(c.CurrentRow(), rows[static_cast<std::size_t>(c.RecNo() - 1)]);
            }
            // The first visible row of that name in any case, by a walk.
            int walked = 0;
            // The loop ends at the first match. Zero can mean "none" because positions are stored
            // from 1, like record numbers.
            for (std::size_t r = 0; r < rows.size() && !walked; ++r)
                if (rows[r]->Current[1].toString().compare(wanted.toString(),
                                                           Qt::CaseInsensitive) == 0)
                    walked = static_cast<int>(r) + 1;
            // Saved before the search, since a hit moves the cursor. A miss must leave it at this
            // number, and a hit must put it on the row the walk found.
            const int at = c.RecNo();
            const bool found = c.Locate("name", {wanted}, {.CaseInsensitive = true});
            ASSERT_EQ(found, walked > 0);
            ASSERT_EQ(c.RecNo(), found ? walked : at);
        }
    }
}
