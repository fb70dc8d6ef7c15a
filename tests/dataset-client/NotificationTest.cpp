// What observers of the shared rows and the cursor handlers hear: row changes made through any
// cursor, reloads, cursor moves and the end of the control lock.
#include <functional>
#include <gtest/gtest.h>
#include "platform/dataset/DataStreamer.h"
#include "platform/dataset/MemTable.h"

using namespace fxn::dataset;

namespace {
// Checks which notifications a table sends and, as much, when it stays silent. Row observers
// belong to the shared rows and hear changes made through any cursor on them, while scroll and
// control handlers are attached to a single cursor. Tests load and position first, attach the
// listener next and act last, so only the action under test is recorded.
TableDef rowsDef() {
    TableDef t;
    t.name = "Rows";
    t.fields = {{"id", FieldType::WideString, 32, true, true},
                {"name", FieldType::WideString, 64, false, false}};
    return t;
}

// Rows a, b, c.
std::unique_ptr<TDAMemTable> loaded() {
    auto t = std::make_unique<TDAMemTable>(rowsDef());
    TDATableData data;
    data.Schema = rowsDef();
    data.Rows = {{"a", "A"}, {"b", "B"}, {"c", "C"}};
    t->LoadData(data);
    return t;
}

// Records "kind:id" per row change.
struct Recorder {
    QStringList heard;
    // The returned function keeps a pointer to this recorder, so the recorder has to stay in place
    // for as long as changes can be reported to it.
    TDARowObserver observer() {
        return [this](TDARowChange change, const std::shared_ptr<const TDAMemRow>& row) {
            // Indexed by the numeric value of the change kind, so the names must stay in the order
            // of that enumeration.
            static const char* names[] = {"ins", "mod", "del", "reload"};
            QString s = QLatin1String(names[static_cast<int>(change)]);
            // A reload concerns no single row and comes without one, so its entry is just
            // "reload"; an edit gives for example "mod:b=B2".
            if (row)
                s += QLatin1Char(':') + row->Current[0].toString() + QLatin1Char('=') +
                     row->Current[1].toString();
            heard << s;
        };
    }
};

// Leaves the cursor on the renamed row. A failed ASSERT_TRUE returns from this helper only, so the
// calling test carries on.
void rename(TDAMemTable& t, const char* id, const char* name) {
    ASSERT_TRUE(t.Locate("id", {id}));
    t.Edit();
    t.SetValue("name", name);
    t.Post();
}

struct ChangeCase {
    const char* name;
    // Both cursors work on the same rows. The observer is added through ui, so a change made
    // through api reaches it only if observers belong to the shared rows.
    std::function<void(TDAMemTable& ui, TDAMemTable& api)> act;
    QStringList heard;
};
}  // namespace

TEST(RowObservers, ChangesThroughAnyCursorReachTheSharedRowsObservers) {
    const std::vector<ChangeCase> cases = {
        {"edit through the other cursor",
         [](TDAMemTable&, TDAMemTable& api) { rename(api, "b", "B2"); },
         {"mod:b=B2"}},
        {"cancelled edit says nothing",
         [](TDAMemTable&, TDAMemTable& api) {
             api.Edit();
             api.SetValue("name", "X");
             api.Cancel();
         },
         {}},
        {"append",
         [](TDAMemTable&, TDAMemTable& api) {
             api.Append();
             api.SetValue("id", "d");
             api.SetValue("name", "D");
             api.Post();
         },
         {"ins:d=D"}},
        {"delete keeps the values readable",
         [](TDAMemTable& ui, TDAMemTable&) {
             ASSERT_TRUE(ui.Locate("id", {"c"}));
             // The observer still receives the row with its values after the deletion, so a
             // listener can tell which row went.
             ui.Delete();
         },
         {"del:c=C"}},
        {"refused post says nothing",
         [](TDAMemTable&, TDAMemTable& api) {
             api.Append();
             api.SetValue("id", "A");  // the key is case-insensitive
             EXPECT_THROW(api.Post(), EDADataError);
             api.Cancel();
         },
         {}},
        {"load and close",
         [](TDAMemTable& ui, TDAMemTable&) {
             TDATableData data;
             data.Schema = rowsDef();
             // Loading and closing report one reload each, however many rows come or go.
             ui.LoadData(data);
             ui.Close();
         },
         {"reload", "reload"}},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto ui = loaded();
        auto api = std::make_unique<TDAMemTable>(rowsDef());
        api->CloneCursorOf(*ui);
        Recorder r;
        ui->AddRowObserver(r.observer());
        c.act(*ui, *api);
        EXPECT_EQ(r.heard, c.heard);
    }
}

// Both changes are accepted. Row a already holds A2, so merging alters nothing visible and stays
// silent; only b, corrected from B2 to B3, is reported.
TEST(RowObservers, ServerAnswerReportsOnlyRowsItChanged) {
    auto t = loaded();
    rename(*t, "a", "A2");
    rename(*t, "b", "B2");
    TDADelta delta = t->BuildDelta();
    // The server keeps a's value and corrects b's.
    for (TDADeltaChange& change : delta.Changes) {
        change.SetStatus(TDAChangeStatus::csResolved);
        if (change.Old(0).value == QVariant("b")) change.New(1) = {true, "B3"};
    }
    Recorder r;
    t->AddRowObserver(r.observer());
    t->ApplyAnswer(delta);
    EXPECT_EQ(r.heard, QStringList{"mod:b=B3"});
}

TEST(RowObservers, AnObserverRemovedDuringACallIsNotCalledAgain) {
    auto t = loaded();
    QStringList heard;
    int second = 0;
    // The id is captured by reference because it is known only after the second registration.
    // Removal takes effect within the running round: the second observer is silent even for the
    // first rename, and the repeated removal on the next one does no harm.
    t->AddRowObserver([&](TDARowChange, const std::shared_ptr<const TDAMemRow>&) {
        heard << "first";
        t->RemoveRowObserver(second);
    });
    second = t->AddRowObserver(
        [&](TDARowChange, const std::shared_ptr<const TDAMemRow>&) { heard << "second"; });
    rename(*t, "a", "A2");
    rename(*t, "a", "A3");
    EXPECT_EQ(heard, (QStringList{"first", "first"}));
}

// A scroll means that another row, or none, became current. The number alone does not decide it:
// deleting a leaves record 1 in place but makes b current, which counts as one.
TEST(CursorHandlers, AfterScrollFollowsOnlyRealMoves) {
    struct Case {
        const char* name;
        std::function<void(TDAMemTable&)> act;
        int scrolls;
    };
    const std::vector<Case> cases = {
        {"first on the first row", [](TDAMemTable& t) { t.First(); }, 0},
        {"next", [](TDAMemTable& t) { t.Next(); }, 1},
        {"next past the end",
         [](TDAMemTable& t) {
             // Last() goes from row 1 to row 3 and counts once; Next() stays on the last row and
             // adds nothing.
             t.Last();
             t.Next();
         },
         1},
        {"locate the current row", [](TDAMemTable& t) { t.Locate("id", {"a"}); }, 0},
        {"locate another row", [](TDAMemTable& t) { t.Locate("id", {"c"}); }, 1},
        {"locate nothing", [](TDAMemTable& t) { t.Locate("id", {"zz"}); }, 0},
        {"rec no", [](TDAMemTable& t) { t.SetRecNo(2); }, 1},
        {"edit and post in place",
         [](TDAMemTable& t) {
             t.Edit();
             t.SetValue("name", "A2");
             t.Post();
         },
         0},
        {"post of a new row moves onto it",
         [](TDAMemTable& t) {
             // Append and Post together give one scroll, not one each.
             t.Append();
             t.SetValue("id", "d");
             t.Post();
         },
         1},
        {"delete moves to the row at its place", [](TDAMemTable& t) { t.Delete(); }, 1},
        {"close leaves no row", [](TDAMemTable& t) { t.Close(); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = loaded();
        // Positioning happens before the handler is attached, so it cannot add to the count.
        t->First();
        int scrolls = 0;
        t->Handlers().AfterScroll.push_back([&](TDAMemTable&) { ++scrolls; });
        c.act(*t);
        EXPECT_EQ(scrolls, c.scrolls);
    }
}

// The event marks the change from locked to unlocked. A call without a lock does not raise it, and
// with two locks only the second release does.
TEST(CursorHandlers, ControlsEnabledOnlyAtTheLastEnd) {
    auto t = loaded();
    int ends = 0;
    t->Handlers().ControlsEnabled.push_back([&](TDAMemTable&) { ++ends; });
    t->EnableControls();  // not locked: nothing ends
    t->DisableControls();
    t->DisableControls();
    t->EnableControls();
    EXPECT_EQ(ends, 0);
    t->EnableControls();
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(t->ControlsDisabled());
}

// Reading rows this way suits code that must not disturb the cursor. The list follows the sort,
// giving c, b, a, while the cursor stays on b at record 2.
TEST(CursorHandlers, VisibleRowsAndCurrentRowDoNotMoveTheCursor) {
    auto t = loaded();
    t->SetSort({{"id", true}});
    t->Locate("id", {"b"});
    int scrolls = 0;
    t->Handlers().AfterScroll.push_back([&](TDAMemTable&) { ++scrolls; });
    QString order;
    for (const auto& row : t->VisibleRows()) order += row->Current[0].toString();
    EXPECT_EQ(order, QStringLiteral("cba"));
    ASSERT_TRUE(t->CurrentRow());
    EXPECT_EQ(t->CurrentRow()->Current[0], QVariant("b"));
    EXPECT_EQ(scrolls, 0);
    EXPECT_EQ(t->RecNo(), 2);
}
