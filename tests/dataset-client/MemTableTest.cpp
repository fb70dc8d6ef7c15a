// In-memory tables: cursors, editing, filters, sorting, keys, clones, hooks and deltas.
#include <functional>
#include <gtest/gtest.h>
#include "platform/dataset/DataStreamer.h"
#include "platform/dataset/DataTableRules.h"
#include "platform/dataset/MemTable.h"

using namespace fxn::dataset;

namespace {
// Drives an in-memory table through small scripted scenarios and checks the rows, cursor position,
// states and pending changes they leave. Data enters through LoadData, is changed between Edit,
// Append or Insert and Post, leaves as a delta from BuildDelta, and returns with statuses to
// ApplyAnswer, which settles accepted changes and keeps refused ones pending. Clones work on the
// same rows and the same pending changes but hold their own position and filter. Most scenarios
// start from one three-row fixture, so their expected positions, keys and counts depend on its
// exact contents.
TableDef topicsDef() {
    TableDef t;
    t.name = "Topics";
    t.fields = {{"id", FieldType::WideString, 32, true, true},
                {"name", FieldType::WideString, 64, false, false},
                {"kind", FieldType::Integer, 0, false, false},
                {"modified", FieldType::DateTime, 0, false, false}};
    return t;
}

// Handed to both WriteDeltas and ReadDeltas in the delta round trip, so writer and reader work
// from one field list.
SchemaDef schema() {
    SchemaDef s;
    s.tables.push_back(topicsDef());
    return s;
}

// Rows a "Alpha" 1, b "beta" 2, c "Gamma" 1; new rows default to kind 5.
std::unique_ptr<TDAMemTable> loaded() {
    // The default is keyed KIND while the field is called kind, so tests that expect 5 in a new
    // row also show that defaults find their field whatever the case.
    auto t = std::make_unique<TDAMemTable>(topicsDef(), QVariantMap{{"KIND", 5}});
    TDATableData data;
    // Served order differs from the table's; fields are matched by name.
    data.Schema.name = "Topics";
    // The served fields leave out modified, so it is null in the loaded rows. The delta test
    // relies on that when it expects an old value that is present but null.
    data.Schema.fields = {{"name", FieldType::WideString, 64},
                          {"ID", FieldType::WideString, 32},
                          {"kind", FieldType::Integer, 0}};
    data.Rows = {{"Alpha", "a", 1}, {"beta", "b", 2}, {"Gamma", "c", 1}};
    // The rows pass through the writer and the reader before they are loaded, so a streaming
    // failure shows up in every test that uses this fixture.
    t->LoadData(ReadTables(WriteTables({data})).at(0));
    return t;
}

// Joins the ids in visible order by walking the cursor, for example "axbc" after an insert before
// b. It leaves the cursor at the end, so a caller that needs a certain row must move there again.
// Call it after Post or Cancel, because moving posts an open edit.
QString ids(TDAMemTable& t) {
    QString r;
    for (t.First(); !t.Eof(); t.Next()) r += t.Value("id").toString();
    return r;
}

// One scripted move with the cursor state expected after it. Record numbers start at 1 and count
// visible rows only; 0 goes with a null id and means that no row is visible.
struct CursorCase {
    const char* name;
    std::function<void(TDAMemTable&)> act;
    int count;
    int recNo;
    const char* id;  // nullptr: no current row
    bool eof;
    bool bof;
};
}  // namespace

// Position and end flags are checked separately because they can differ: Last() and SetRecNo(9)
// both stop on row 3, yet only Last() leaves Eof true.
TEST(MemTable, CursorFilterSortCases) {
    using T = TDAMemTable;
    const CursorCase cases[] = {
        {"first", [](T& t) { t.First(); }, 3, 1, "a", false, true},
        {"last", [](T& t) { t.Last(); }, 3, 3, "c", true, false},
        {"next past the end",
         [](T& t) {
             // The first two Next() calls reach rows 2 and 3. The third has nowhere to go, so the
             // cursor stays on c and Eof becomes true.
             t.First();
             t.Next();
             t.Next();
             t.Next();
         },
         3, 3, "c", true, false},
        {"prior",
         [](T& t) {
             // Stepping back from the last row must also clear the Eof that Last() set.
             t.Last();
             t.Prior();
         },
         3, 2, "b", false, false},
        {"prior before the start",
         [](T& t) {
             t.First();
             t.Prior();
         },
         3, 1, "a", false, true},
        {"record number", [](T& t) { t.SetRecNo(2); }, 3, 2, "b", false, false},
        {"record number clamped", [](T& t) { t.SetRecNo(9); }, 3, 3, "c", false, false},
        {"locate case-insensitive",
         [](T& t) {
             // The first option ignores case and the second accepts a partial match, so {true,
             // false} finds "beta" from "BETA" but would not find it from "BET".
             EXPECT_TRUE(t.Locate("name", {"BETA"}, {true, false}));
         },
         3, 2, "b", false, false},
        {"locate partial",
         [](T& t) {
             EXPECT_TRUE(t.Locate("Name", {"gam"}, {true, true}));
         },
         3, 3, "c", false, false},
        {"locate exact misses and stays",
         [](T& t) {
             // Starting on row 2 makes a failed search that falls back to the first row visible in
             // the result.
             t.SetRecNo(2);
             EXPECT_FALSE(t.Locate("name", {"BETA"}));
         },
         3, 2, "b", false, false},
        {"locate two fields",
         [](T& t) {
             // Field names are separated by semicolons and paired with the values by position.
             // Rows a and c both have kind 1, so the name has to decide.
             EXPECT_TRUE(t.Locate("kind;name", {1, "gamma"}, {true, false}));
         },
         3, 3, "c", false, false},
        {"filter on an integer",
         [](T& t) {
             // Kind 1 leaves a and c, so c is record 2 here although it is the third row loaded.
             t.SetFilter({{"kind", 1}});
             t.SetFiltered(true);
             t.Last();
         },
         2, 2, "c", true, false},
        {"filter case-insensitive",
         [](T& t) {
             // The third member of the condition turns on case-insensitive comparison. The next
             // case passes false for the same text and finds no row.
             t.SetFilter({{"name", "ALPHA", true}});
             t.SetFiltered(true);
         },
         1, 1, "a", false, true},
        {"filter exact lets nothing through",
         [](T& t) {
             // With no visible row the record number is 0 and both Eof and Bof are true.
             t.SetFilter({{"name", "ALPHA", false}});
             t.SetFiltered(true);
         },
         0, 0, nullptr, true, true},
        {"filter set but not active",
         [](T& t) {
             t.SetFilter({{"kind", 7}});
         },
         3, 1, "a", false, true},
        {"filter quotes are plain text",
         [](T& t) {
             // Evaluated as an expression, this text would let rows through. Compared as a value
             // it equals no name, so nothing may remain.
             t.SetFilter({{"name", "x' OR '1'='1"}});
             t.SetFiltered(true);
         },
         0, 0, nullptr, true, true},
        {"sort descending, text case-insensitive",
         [](T& t) {
             // Ignoring case, descending order is Gamma, beta, Alpha, which puts c first.
             // Comparing character codes would put the lower-case beta first instead.
             t.SetSort({{"name", true}});
             t.First();
         },
         3, 1, "c", false, true},
        {"sort is stable",
         [](T& t) {
             // The kinds are 1, 2, 1. Rows a and c tie and keep their loaded order, giving a, c,
             // b, so record 2 is c.
             t.SetSort({{"kind", false}});
             t.SetRecNo(2);
         },
         3, 2, "c", false, false},
        {"current row kept across a sort",
         [](T& t) {
             // The cursor follows the row and not the number: a moves from record 1 to record 3
             // once the order is c, b, a.
             t.SetRecNo(1);
             t.SetSort({{"name", true}});
         },
         3, 3, "a", false, false},
    };
    for (const CursorCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = loaded();
        c.act(*t);
        EXPECT_EQ(t->RecordCount(), c.count);
        EXPECT_EQ(t->RecNo(), c.recNo);
        if (c.id)
            EXPECT_EQ(t->Value("id").toString(), QString(c.id));
        else
            EXPECT_TRUE(t->Value("id").isNull());
        EXPECT_EQ(t->Eof(), c.eof);
        EXPECT_EQ(t->Bof(), c.bof);
    }
}

// The blocks are independent and each builds its own table, so an edit or pending change in one
// cannot affect the next.
TEST(MemTable, EditingCases) {
    {
        SCOPED_TRACE("append writes defaults and lands at the end");
        auto t = loaded();
        t->Append();
        EXPECT_EQ(t->State(), TDATableState::dsInsert);
        // The default can be read before Post, so a form could show it while the new row is still
        // being filled in.
        EXPECT_EQ(t->Value("kind").toInt(), 5);
        t->SetValue("id", "d");
        t->Post();
        EXPECT_EQ(t->RecNo(), 4);
        EXPECT_EQ(t->RowState(), TDARowState::rsInserted);
        EXPECT_EQ(ids(*t), "abcd");
    }
    {
        SCOPED_TRACE("a default does not overwrite a value set");
        auto t = loaded();
        t->Append();
        t->SetValue("id", "d");
        // Zero is a real value and not a missing one. Filling defaults at Post by testing for zero
        // would turn it back into 5.
        t->SetValue("kind", 0);
        t->Post();
        EXPECT_EQ(t->Value("kind").toInt(), 0);
    }
    {
        SCOPED_TRACE("insert goes before the current row");
        auto t = loaded();
        t->SetRecNo(2);
        // The new row takes record 2 and pushes b to record 3.
        t->Insert();
        t->SetValue("id", "x");
        t->Post();
        EXPECT_EQ(t->RecNo(), 2);
        EXPECT_EQ(ids(*t), "axbc");
    }
    {
        SCOPED_TRACE("cancel discards the edit");
        auto t = loaded();
        t->Edit();
        t->SetValue("name", "changed");
        // Value() reads the open edit, so the new text is visible before Post; after Cancel it
        // reads the row's stored value again.
        EXPECT_EQ(t->Value("name").toString(), "changed");
        t->Cancel();
        EXPECT_EQ(t->Value("name").toString(), "Alpha");
        EXPECT_FALSE(t->HasPendingChanges());
    }
    {
        SCOPED_TRACE("post keeps the original value");
        auto t = loaded();
        t->Edit();
        t->SetValue("name", "changed");
        t->Post();
        EXPECT_EQ(t->RowState(), TDARowState::rsModified);
        EXPECT_EQ(t->OldValue("name").toString(), "Alpha");
        EXPECT_EQ(t->Value("name").toString(), "changed");
    }
    {
        SCOPED_TRACE("moving the cursor posts the edit");
        auto t = loaded();
        t->Edit();
        t->SetValue("name", "moved");
        // Next() posts the open edit before it leaves the row. The cursor is on b afterwards, so
        // the result is read with Lookup, which finds row a without moving back.
        t->Next();
        EXPECT_EQ(t->State(), TDATableState::dsBrowse);
        EXPECT_EQ(t->Lookup("id", {"a"}, "name").toString(), "moved");
    }
    {
        SCOPED_TRACE("delete hides the row, the next one becomes current");
        auto t = loaded();
        t->SetRecNo(2);
        t->Delete();
        EXPECT_EQ(t->RecordCount(), 2);
        // The record number is kept when b disappears, and c slides into that place. The deleted
        // row still counts as a pending change, because the server has to be told about it.
        EXPECT_EQ(t->Value("id").toString(), "c");
        EXPECT_TRUE(t->HasPendingChanges());
    }
    {
        SCOPED_TRACE("deleting a new row leaves nothing pending");
        auto t = loaded();
        t->Append();
        t->SetValue("id", "d");
        t->Post();
        // The server never saw this row, so its insert and its delete cancel out and neither is
        // left to send.
        t->Delete();
        EXPECT_EQ(ids(*t), "abc");
        EXPECT_FALSE(t->HasPendingChanges());
    }
    {
        SCOPED_TRACE("edit on an empty table appends");
        TDAMemTable t(topicsDef());
        // There is no row to edit, so the table starts a new one instead of failing.
        t.Edit();
        EXPECT_EQ(t.State(), TDATableState::dsInsert);
    }
    {
        SCOPED_TRACE("the key is unique case-insensitively");
        auto t = loaded();
        t->Append();
        // "B" collides with the existing key "b". The failed Post leaves the new row open, so the
        // caller can correct the key or cancel.
        t->SetValue("id", "B");
        EXPECT_THROW(t->Post(), EDADataError);
        EXPECT_EQ(t->State(), TDATableState::dsInsert);
        t->Cancel();
        EXPECT_EQ(t->RecordCount(), 3);
        // The uniqueness check has to leave out the row being edited; otherwise posting it with
        // its key unchanged would collide with itself.
        t->Edit();  // a row may keep its own key
        t->Post();
    }
    {
        SCOPED_TRACE("an added unique key");
        auto t = loaded();
        t->AddUniqueKey("name");
        t->SetRecNo(2);
        t->Edit();
        // Added keys ignore case as well: "GAMMA" on row b collides with "Gamma" on row c.
        t->SetValue("name", "GAMMA");
        EXPECT_THROW(t->Post(), EDADataError);
    }
    {
        SCOPED_TRACE("errors");
        auto t = loaded();
        // Values can be set only between Edit, Append or Insert and the matching Post or Cancel;
        // in browse state the call throws.
        EXPECT_THROW(t->SetValue("name", "x"), EDADataError);
        EXPECT_THROW(t->Value("nosuch"), EDAFieldNotFound);
        EXPECT_THROW(t->SetFilter({{"nosuch", 1}}), EDAFieldNotFound);
        // Two field names with one value cannot be paired, so the call throws rather than
        // searching on the first field alone.
        EXPECT_THROW(t->Locate("id;name", {"a"}), EDADataError);
        TDAMemTable empty(topicsDef());
        EXPECT_THROW(empty.Delete(), EDADataError);
    }
    {
        SCOPED_TRACE("lookup does not move");
        auto t = loaded();
        // Several result fields come back as a list in the order asked for, while a single field
        // comes back as a plain value. Without options the match is case-sensitive, so "gamma"
        // finds nothing and the result is null.
        EXPECT_EQ(t->Lookup("name", {"Gamma"}, "id;kind").toList(), (QVariantList{"c", 1}));
        EXPECT_TRUE(t->Lookup("name", {"gamma"}, "id").isNull());
        EXPECT_EQ(t->RecNo(), 1);
    }
}

namespace {
// Logs hook calls in the order they arrive, with a value added where the timing of that value
// matters. OnNewRecord also sets the required id, so a test can post an appended row without
// filling it in.
struct RecordingRules : TDAMemTableRules {
    QStringList calls;
    bool refuseDelete = false;
    void BeforeInsert(TDAMemTable&) override { calls << "BeforeInsert"; }
    void OnNewRecord(TDAMemTable& t) override {
        // The kind is logged before anything is set, so "OnNewRecord:5" proves that defaults are
        // already in the row when this hook runs.
        calls << "OnNewRecord:" + t.Value("kind").toString();
        t.SetValue("id", "n");
    }
    void AfterInsert(TDAMemTable&) override { calls << "AfterInsert"; }
    void BeforeEdit(TDAMemTable&) override { calls << "BeforeEdit"; }
    void AfterEdit(TDAMemTable&) override { calls << "AfterEdit"; }
    void BeforePost(TDAMemTable&) override { calls << "BeforePost"; }
    void AfterPost(TDAMemTable& t) override { calls << "AfterPost:" + t.Value("id").toString(); }
    void BeforeDelete(TDAMemTable&) override {
        calls << "BeforeDelete";
        // An exception from this hook stops the deletion: the row stays and AfterDelete is not
        // reached.
        if (refuseDelete) throw EDADataError("refused");
    }
    void AfterDelete(TDAMemTable&) override { calls << "AfterDelete"; }
    void BeforeCancel(TDAMemTable&) override { calls << "BeforeCancel"; }
    void AfterCancel(TDAMemTable&) override { calls << "AfterCancel"; }
    void AfterRefresh(TDAMemTable&) override { calls << "AfterRefresh"; }
    void AfterMergeDelta(TDAMemTable&) override { calls << "AfterMergeDelta"; }
    // The field number indexes Table().fields and also serves for Value(). The new value is
    // already in place when the hook runs, so only the old one is passed, giving for example
    // "OnFieldChange:name:Alpha>A2".
    void OnFieldChange(TDAMemTable& t, int field, const QVariant& before) override {
        calls << QStringLiteral("OnFieldChange:%1:%2>%3")
                     .arg(t.Table().fields[static_cast<std::size_t>(field)].name, before.toString(),
                          t.Value(field).toString());
    }
};
}  // namespace

TEST(MemTable, RulesHooksInOrder) {
    auto t = loaded();
    RecordingRules rules;
    t->SetRules(&rules);
    t->Append();
    t->Post();
    t->Edit();
    t->Post();
    t->Delete();
    // The id change is logged between OnNewRecord and AfterInsert because the hook itself sets it.
    // Writing the default kind raises no field event.
    EXPECT_EQ(rules.calls,
              (QStringList{"BeforeInsert", "OnNewRecord:5", "OnFieldChange:id:>n", "AfterInsert",
                           "BeforePost", "AfterPost:n", "BeforeEdit", "AfterEdit", "BeforePost",
                           "AfterPost:n", "BeforeDelete", "AfterDelete"}));
    rules.refuseDelete = true;
    t->First();
    EXPECT_THROW(t->Delete(), EDADataError);
    EXPECT_EQ(t->RecordCount(), 3);
    // Cancel, field changes, loading and merging.
    rules.calls.clear();
    t->Edit();
    t->SetValue("name", "Alpha");  // unchanged: no field event
    t->SetValue("name", "A2");
    t->Cancel();
    t->Cancel();  // nothing to cancel: no hooks
    // Nothing is pending at this point: the appended row was deleted again, the later delete was
    // refused and the edit was cancelled. A delta without changes still ends in AfterMergeDelta.
    t->ApplyAnswer(t->BuildDelta());
    EXPECT_EQ(rules.calls, (QStringList{"BeforeEdit", "AfterEdit", "OnFieldChange:name:Alpha>A2",
                                        "BeforeCancel", "AfterCancel", "AfterMergeDelta"}));
    // A clone calls the same rules.
    rules.calls.clear();
    // The temporary clone goes away with its edit still open, and that adds no cancel hook to the
    // log.
    t->Clone()->Edit();
    EXPECT_EQ(rules.calls, (QStringList{"BeforeEdit", "AfterEdit"}));
    rules.calls.clear();
    // The clone's edit belonged to the clone alone, so this cursor is still browsing and Cancel is
    // silent. Loading then reports a single AfterRefresh.
    t->Cancel();
    t->LoadData({});
    EXPECT_EQ(rules.calls, (QStringList{"AfterRefresh"}));
}

// Rows, row states and pending changes belong to the shared data; position and filter belong to
// the cursor. Each step changes something through one cursor and checks what the other sees.
TEST(MemTable, CloneSharesRowsAndKeepsItsPosition) {
    auto t = loaded();
    t->Last();
    auto clone = t->Clone();
    clone->SetRecNo(2);
    t->Append();
    t->SetValue("id", "n");
    t->Post();
    EXPECT_EQ(clone->RecordCount(), 4);
    // The shared rows grew from 3 to 4 through the other cursor, but the clone stays on b.
    EXPECT_EQ(clone->RecNo(), 2);
    EXPECT_EQ(clone->Value("id").toString(), "b");
    EXPECT_TRUE(clone->Locate("id", {"N"}, {true, false}));
    EXPECT_EQ(clone->RowState(), TDARowState::rsInserted);
    // The clone's filter is its own; its edits are the source's pending changes.
    clone->SetFilter({{"kind", 2}});
    clone->SetFiltered(true);
    EXPECT_EQ(clone->RecordCount(), 1);
    EXPECT_EQ(t->RecordCount(), 4);
    clone->Edit();
    clone->SetValue("name", "from the clone");
    clone->Post();
    EXPECT_EQ(t->Lookup("id", {"b"}, "name").toString(), "from the clone");
    // The two changes are the new row n, made through the source, and the edit of b, made through
    // the clone.
    EXPECT_EQ(t->BuildDelta().Changes.size(), 2u);
    // Deleting the source's current row moves the source, not the clone.
    t->Delete();
    EXPECT_EQ(clone->Value("id").toString(), "b");
    EXPECT_EQ(t->RecordCount(), 3);
    EXPECT_EQ(clone->RecordCount(), 1);
}

// An open edit is held by its cursor and not locked against others, so the row can vanish
// underneath it. Post has to notice this; otherwise it would write to a deleted row or bring it
// back. Cancel then releases the edit.
TEST(MemTable, EditOfARowAnotherCursorDeletedIsRefused) {
    auto t = loaded();
    auto clone = t->Clone();
    clone->SetRecNo(2);
    clone->Edit();
    clone->SetValue("name", "lost");
    t->SetRecNo(2);
    t->Delete();
    EXPECT_THROW(clone->Post(), EDADataError);
    clone->Cancel();
    EXPECT_EQ(ids(*t), "ac");
    EXPECT_TRUE(t->Lookup("name", {"lost"}, "id").isNull());
}

// The lock is a counter that stops at zero. If the surplus EnableControls took it to -1, the next
// DisableControls would only bring it back to 0 and the controls would wrongly count as enabled.
TEST(MemTable, ControlLockNests) {
    auto t = loaded();
    t->DisableControls();
    t->DisableControls();
    t->EnableControls();
    EXPECT_TRUE(t->ControlsDisabled());
    t->EnableControls();
    t->EnableControls();
    EXPECT_FALSE(t->ControlsDisabled());
    t->DisableControls();
    EXPECT_TRUE(t->ControlsDisabled());
}

// Follows one update, one insert and one delete through the whole exchange: build the delta,
// stream it both ways, mark it as the server would, stream it back and merge it. The RecId has to
// survive all of this, since refused changes are reported by it.
TEST(MemTable, DeltaRoundTripAndServerAnswer) {
    auto t = loaded();
    QDateTime when(QDate(2024, 5, 6), QTime(7, 8, 9));
    t->SetRecNo(2);
    t->Edit();
    t->SetValue("name", "beta 2");
    t->SetValue("modified", when);
    t->Post();
    t->Append();
    t->SetValue("id", "d");
    t->Post();
    t->Locate("id", {"c"});
    t->Delete();

    TDADelta delta = t->BuildDelta();
    std::vector<TDADelta> back = ReadDeltas(WriteDeltas({delta}, schema()), schema());
    ASSERT_EQ(back.size(), 1u);
    const TDADelta& d = back[0];
    EXPECT_EQ(d.TableName, "Topics");
    EXPECT_EQ(d.FieldNames, (QStringList{"id", "name", "kind", "modified"}));
    ASSERT_EQ(d.Changes.size(), 3u);
    EXPECT_EQ(d.Changes[0].ChangeType(), TDADeltaChangeType::ctUpdate);
    EXPECT_EQ(d.Changes[0].Old(1).value.toString(), "beta");
    EXPECT_EQ(d.Changes[0].New(1).value.toString(), "beta 2");
    // A value can be present and null, which differs from absent. Here modified was null before
    // the edit, and that has to travel as a known old value.
    EXPECT_TRUE(d.Changes[0].Old(3).present && d.Changes[0].Old(3).IsNull());
    EXPECT_EQ(d.Changes[0].New(3).value.toDateTime(), when);
    EXPECT_EQ(d.Changes[1].ChangeType(), TDADeltaChangeType::ctInsert);
    // An insert carries no old values and a delete no new ones, so presence alone tells which side
    // of a change exists.
    EXPECT_FALSE(d.Changes[1].Old(0).present);
    EXPECT_EQ(d.Changes[1].New(0).value.toString(), "d");
    EXPECT_EQ(d.Changes[1].New(2).value.toInt(), 5);
    EXPECT_EQ(d.Changes[2].ChangeType(), TDADeltaChangeType::ctDelete);
    EXPECT_EQ(d.Changes[2].Old(0).value.toString(), "c");
    EXPECT_FALSE(d.Changes[2].New(0).present);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(d.Changes[i].RecId(), delta.Changes[i].RecId());
        // All four fields are compared by presence and by null on the new side, so streaming may
        // not turn an absent value into a null one or the reverse.
        for (std::size_t f = 0; f < 4; ++f) {
            EXPECT_EQ(d.Changes[i].New(f).present, delta.Changes[i].New(f).present);
            EXPECT_EQ(d.Changes[i].New(f).IsNull(), delta.Changes[i].New(f).IsNull());
            EXPECT_EQ(d.Changes[i].Old(f).IsNull(), delta.Changes[i].Old(f).IsNull());
        }
    }

    // The server refuses the update, accepts and refreshes the insert, accepts the delete.
    TDADelta answer = back[0];
    answer.Changes[0].SetStatus(TDAChangeStatus::csFailed, "The topic is locked");
    answer.Changes[1].SetStatus(TDAChangeStatus::csResolved);
    // An accepted change may come back with other values than were sent; the merge has to copy
    // them into the row.
    answer.Changes[1].New(1) = {true, "named by the server"};
    answer.Changes[2].SetStatus(TDAChangeStatus::csResolved);
    std::vector<TDARefusedChange> refused =
        t->ApplyAnswer(ReadDeltas(WriteDeltas({answer}, schema()), schema()).at(0));
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].RecId, delta.Changes[0].RecId());
    EXPECT_EQ(refused[0].Message, "The topic is locked");

    // The accepted delete has removed c for good, the accepted insert stays as d, and the refused
    // update leaves b in place with its edited name.
    EXPECT_EQ(ids(*t), "abd");
    ASSERT_TRUE(t->Locate("id", {"d"}));
    EXPECT_EQ(t->RowState(), TDARowState::rsUnchanged);
    EXPECT_EQ(t->Value("name").toString(), "named by the server");
    // Only the refused update is still pending and it keeps the user's value, so it can be sent
    // again.
    TDADelta still = t->BuildDelta();
    ASSERT_EQ(still.Changes.size(), 1u);
    EXPECT_EQ(still.Changes[0].ChangeType(), TDADeltaChangeType::ctUpdate);
    EXPECT_EQ(still.Changes[0].New(1).value.toString(), "beta 2");

    TDADelta other;
    other.TableName = "Other";
    // An answer for another table is refused by its name, even though it holds no changes.
    EXPECT_THROW(t->ApplyAnswer(other), EDADataError);
}

TEST(MemTable, OneUpdateCallOverSeveralTables) {
    auto first = loaded();
    auto second = loaded();
    auto untouched = loaded();
    first->Delete();
    second->Edit();
    second->SetValue("kind", 9);
    second->Post();
    std::vector<TDAMemTable*> tables{first.get(), untouched.get(), second.get()};
    // Tables without changes are left out and the others keep their order, so deltas[0] is the
    // delete from first and deltas[1] the edit from second.
    std::vector<TDADelta> deltas = PendingDeltas(tables);
    ASSERT_EQ(deltas.size(), 2u);
    deltas[0].Changes[0].SetStatus(TDAChangeStatus::csResolved);
    deltas[1].Changes[0].SetStatus(TDAChangeStatus::csFailed, "no");
    // The tables share a name here; answers go to the first table of that name.
    std::vector<TDARefusedChange> refused = ApplyAnswers(tables, {deltas[0]});
    EXPECT_TRUE(refused.empty());
    EXPECT_FALSE(first->HasPendingChanges());
    // The second answer goes straight to its own table, because choosing by name would have handed
    // it to first.
    refused = second->ApplyAnswer(deltas[1]);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].TableName, "Topics");
    EXPECT_TRUE(second->HasPendingChanges());
    TDADelta other;
    other.TableName = "Other";
    EXPECT_THROW(ApplyAnswers(tables, {other}), EDADataError);
}

// Closing through one cursor empties the shared rows and ends editing for all cursors on them. The
// clones stay attached, so a later load through either cursor brings both back.
TEST(MemTable, CloseDropsRowsForEveryCursorAndRefusesEditing) {
    auto t = loaded();
    auto clone = t->Clone();
    t->Close();
    EXPECT_FALSE(clone->Active());
    EXPECT_TRUE(clone->IsEmpty());
    EXPECT_FALSE(clone->HasPendingChanges());
    EXPECT_THROW(clone->Append(), EDADataError);
    EXPECT_THROW(t->Edit(), EDADataError);  // nothing to edit: a new row is refused too
    TDATableData data;
    data.Schema = topicsDef();
    data.Rows = {{"z", "Zed", 1, QVariant()}};
    // The clone was neither closed nor reopened itself, yet it becomes active and sees z, since it
    // still reads the same shared rows.
    t->LoadData(data);
    EXPECT_TRUE(clone->Active());
    EXPECT_EQ(ids(*clone), "z");
}

TEST(MemTable, CloneCursorOfSharesRowsAndCopiesFieldHandlersOnly) {
    auto ui = loaded();
    TDAMemTable api(topicsDef());
    int fieldCalls = 0, postCalls = 0, apiPosts = 0;
    // Field handlers travel with CloneCursorOf, so this one is called for an edit made through
    // api. Field 1 is name in the table's own field order.
    ui->Handlers().OnFieldChange.push_back(
        [&](TDAMemTable&, int field, const QVariant& before, const QVariant& after) {
            ++fieldCalls;
            EXPECT_EQ(field, 1);
            EXPECT_EQ(before.toString(), "Alpha");
            EXPECT_EQ(after.toString(), "Renamed");
        });
    ui->Handlers().AfterPost.push_back([&](TDAMemTable&) { ++postCalls; });
    api.Handlers().AfterPost.push_back([&](TDAMemTable&) { ++apiPosts; });
    ui->SetRecNo(3);
    // From here api reads the rows of ui, starting on record 1 and not on record 3 where ui
    // stands. It keeps its own AfterPost handler and does not take over the one from ui.
    api.CloneCursorOf(*ui);
    EXPECT_EQ(api.RecNo(), 1);
    EXPECT_EQ(api.RecordCount(), 3);
    api.Edit();
    api.SetValue("name", "Renamed");
    api.SetValue("name", "Renamed");  // no change, no call
    api.Post();
    EXPECT_EQ(fieldCalls, 1);
    EXPECT_EQ(apiPosts, 1);
    EXPECT_EQ(postCalls, 0);
    EXPECT_EQ(ui->RecNo(), 3);
    EXPECT_TRUE(ui->Locate("name", {"renamed"}, {true, false}));
    EXPECT_TRUE(ui->HasPendingChanges());
}

// A failed Post keeps the new row and what was typed in it. Once the id is set, the same row posts
// and the count goes from 3 to 4.
TEST(MemTable, PostRefusesANullRequiredField) {
    auto t = loaded();
    t->Append();
    t->SetValue("name", "no id");
    EXPECT_THROW(t->Post(), EDADataError);
    EXPECT_EQ(t->State(), TDATableState::dsInsert);
    t->SetValue("id", "d");
    t->Post();
    EXPECT_EQ(t->RecordCount(), 4);
}

namespace {
// Records the changes of its field; refuses the value "no".
class RecordingFieldRules : public TDAFieldRules {
public:
    // The log is held by reference and has to outlive every table that carries these rules.
    RecordingFieldRules(TDAMemTable& t, int f, QStringList& log) : TDAFieldRules(t, f), log_(log) {}
    // Runs before the value is stored, so throwing here leaves the previous value in the field.
    void OnValidate(TDAMemTable&, int, const QVariant& v) override {
        if (v.toString() == QLatin1String("no")) throw EDADataError(QStringLiteral("refused"));
    }
    void OnChange(TDAMemTable& t, int f) override {
        // Runs after the value is stored, so Value() already returns the new one; the log line
        // reads for example "1:A2".
        log_ << QStringLiteral("%1:%2").arg(f).arg(t.Value(f).toString());
    }

private:
    QStringList& log_;
};
}  // namespace

TEST(MemTable, FieldRulesHearTheirFieldOnEveryCursor) {
    // The factory registered below stays in the registry after the test ends, so the log it uses
    // must be static and not a local. Clearing it keeps repeated runs in one process independent.
    static QStringList log;
    log.clear();
    TDAFieldRulesRegistry::Instance().Register(
        QStringLiteral("Test.Name"), [](TDAMemTable& t, int f) -> std::unique_ptr<TDAFieldRules> {
            return std::make_unique<RecordingFieldRules>(t, f, log);
        });
    auto t = loaded();
    // An unknown id throws and leaves the field without rules, as the next line checks.
    EXPECT_THROW(t->SetFieldRulesID("name", "Test.Unknown"), EDADataError);
    EXPECT_TRUE(t->FieldRulesID("name").isEmpty());
    t->SetFieldRulesID("NAME", "Test.Name");
    EXPECT_EQ(t->FieldRulesID("name"), QStringLiteral("Test.Name"));
    ASSERT_NE(t->FieldRules(1), nullptr);
    EXPECT_EQ(&t->FieldRules(1)->DataTable(), t.get());

    t->Edit();
    t->SetValue("name", "Alpha");  // unchanged: no change hook
    t->SetValue("name", "A2");
    t->SetValue("kind", 9);  // another field
    // The refused value is neither stored nor logged, and the edit stays open with A2, which Post
    // then writes.
    EXPECT_THROW(t->SetValue("name", "no"), EDADataError);
    EXPECT_EQ(t->Value("name").toString(), QStringLiteral("A2"));
    t->Post();

    // Both kinds of clone carry the id with rules objects of their own, bound to themselves.
    auto clone = t->Clone();
    TDAMemTable rebound(topicsDef());
    rebound.CloneCursorOf(*t);
    // The table a rules object reports must be the cursor that owns it, or it would act on another
    // cursor's edit. The two new names differ from each other and from A2, so each pass is a real
    // change.
    for (TDAMemTable* c : {clone.get(), &rebound}) {
        ASSERT_NE(c->FieldRules(1), nullptr);
        EXPECT_EQ(&c->FieldRules(1)->DataTable(), c);
        c->First();
        c->Edit();
        c->SetValue("name", c == clone.get() ? "C1" : "C2");
        c->Post();
    }
    // There is one entry per change although three cursors share the rows: only the rules of the
    // cursor doing the edit are called.
    EXPECT_EQ(log, (QStringList{"1:A2", "1:C1", "1:C2"}));
    t->SetFieldRulesID("name", QString());
    EXPECT_EQ(t->FieldRules(1), nullptr);
}

// Rows fetched in the table's own field order are taken over as they come, converted where a
// value is not of its field's type, and read as those fetched by name in another order.
TEST(MemTable, RowsInTheTablesOrderAreTakenOverAndConverted) {
    const QDateTime when(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::LocalTime);
    TDATableData inOrder;
    inOrder.Schema = topicsDef();
    // Besides values of the right type, the rows hold an integer for text, text for an integer,
    // ISO text and a number for a date, and a 64-bit integer.
    inOrder.Rows = {{"a", "Alpha", 1, when},
                    {"b", 12, QString("7"), when.toString(Qt::ISODate)},
                    {"c", QVariant(), qint64(3), 45000.5},
                    {"d"}};  // a short row: the rest is null
    TDATableData byName = inOrder;
    // Swapping the field definitions and the cells together keeps the content but changes the
    // order, which forces matching by name.
    std::swap(byName.Schema.fields[0], byName.Schema.fields[1]);
    for (auto& row : byName.Rows) {
        // The short row has one cell, so it must grow to four before its second cell can be
        // swapped.
        row.resize(4);
        std::swap(row[0], row[1]);
    }
    TDAMemTable taken(topicsDef()), copied(topicsDef()), named(topicsDef());
    // The temporary lets LoadData take the rows over. The next call passes a table the caller
    // keeps, which must come through unconverted: its 12 is still an integer afterwards.
    taken.LoadData(TDATableData(inOrder));
    copied.LoadData(inOrder);  // from a table the caller keeps
    named.LoadData(byName);
    EXPECT_EQ(inOrder.Rows.size(), 4u);
    EXPECT_EQ(inOrder.Rows[1][1], QVariant(12));
    for (TDAMemTable* t : {&taken, &copied, &named}) {
        ASSERT_EQ(t->RecordCount(), 4);
        t->First();
        EXPECT_EQ(t->Value("modified").toDateTime(), when);
        t->Next();
        EXPECT_EQ(t->Value("name"), QVariant(QString("12")));
        EXPECT_EQ(t->Value("kind"), QVariant(7));
        EXPECT_EQ(t->Value("modified").toDateTime(), when);
        t->Next();
        // A null stays an invalid variant and is not converted to an empty text.
        EXPECT_FALSE(t->Value("name").isValid());
        EXPECT_EQ(t->Value("kind"), QVariant(3));
        EXPECT_EQ(t->Value("modified").typeId(), QMetaType::QDateTime);
        t->Next();
        EXPECT_EQ(t->Value("id"), QVariant(QString("d")));
        EXPECT_FALSE(t->Value("kind").isValid());
    }
}

// A row's original values are those fetched until the server accepts a change, however often it
// is edited before, and go with its deletion as fetched.
TEST(MemTable, OriginalValuesStayThoseFetchedUntilAccepted) {
    auto t = loaded();
    ASSERT_TRUE(t->Locate("id", {"a"}));
    EXPECT_EQ(t->OldValue("name").toString(), "Alpha");
    // The second round edits a row that is already modified. Taking the original from the row as
    // it stood would give "first" instead of the fetched "Alpha".
    for (const char* name : {"first", "second"}) {
        t->Edit();
        t->SetValue("name", name);
        t->Post();
        EXPECT_EQ(t->OldValue("name").toString(), "Alpha");
        EXPECT_EQ(t->Value("name").toString(), name);
    }
    ASSERT_TRUE(t->Locate("id", {"b"}));
    t->Delete();
    TDADelta delta = t->BuildDelta();
    ASSERT_EQ(delta.Changes.size(), 2u);
    EXPECT_EQ(delta.Changes[0].Old(1).value.toString(), "Alpha");
    EXPECT_EQ(delta.Changes[0].New(1).value.toString(), "second");
    EXPECT_FALSE(delta.Changes[0].New(2).present);  // the kind did not change
    EXPECT_EQ(delta.Changes[1].ChangeType(), TDADeltaChangeType::ctDelete);
    EXPECT_EQ(delta.Changes[1].Old(1).value.toString(), "beta");
    EXPECT_EQ(delta.Changes[1].Old(2).value.toInt(), 2);

    TDADelta answer = delta;
    for (TDADeltaChange& c : answer.Changes) c.SetStatus(TDAChangeStatus::csResolved);
    EXPECT_TRUE(t->ApplyAnswer(answer).empty());
    ASSERT_TRUE(t->Locate("id", {"a"}));
    // Acceptance makes the sent values the new originals, so the next delta compares against
    // "second" and no longer against "Alpha".
    EXPECT_EQ(t->OldValue("name").toString(), "second");
    t->Edit();
    t->SetValue("name", "third");
    t->Post();
    EXPECT_EQ(t->OldValue("name").toString(), "second");
    delta = t->BuildDelta();
    ASSERT_EQ(delta.Changes.size(), 1u);
    EXPECT_EQ(delta.Changes[0].Old(1).value.toString(), "second");
    // Cancelling an edit of an unchanged row leaves nothing pending.
    ASSERT_TRUE(t->Locate("id", {"c"}));
    t->Edit();
    t->SetValue("name", "not kept");
    t->Cancel();
    EXPECT_EQ(t->OldValue("name").toString(), "Gamma");
    // The one remaining change is the edit of row a to "third"; the cancelled edit of c adds none.
    EXPECT_EQ(t->BuildDelta().Changes.size(), 1u);
}

// A new row has no old values until the server accepts it, however often it is edited before;
// from then on its old values are those accepted.
TEST(MemTable, NewRowHasNoOldValuesUntilAccepted) {
    auto t = loaded();
    t->Append();
    t->SetValue("id", "n");
    t->SetValue("name", "first");
    t->Post();
    // Editing a posted new row must not turn it into a modified one, since the server has no row
    // to update yet.
    for (const char* name : {"second", "third"}) {
        EXPECT_TRUE(t->OldValue("name").isNull());
        t->Edit();
        t->SetValue("name", name);
        t->Post();
        EXPECT_EQ(t->RowState(), TDARowState::rsInserted);
        EXPECT_TRUE(t->OldValue("name").isNull());
        EXPECT_EQ(t->Value("name").toString(), name);
    }
    TDADelta delta = t->BuildDelta();
    ASSERT_EQ(delta.Changes.size(), 1u);
    EXPECT_EQ(delta.Changes[0].ChangeType(), TDADeltaChangeType::ctInsert);
    // The insert carries only the latest name; the intermediate edits are not sent.
    EXPECT_EQ(delta.Changes[0].New(1).value.toString(), "third");
    EXPECT_EQ(delta.Changes[0].New(2).value.toInt(), 5);  // the default
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(delta.Changes[0].Old(i).present) << i;

    TDADelta answer = delta;
    for (TDADeltaChange& c : answer.Changes) c.SetStatus(TDAChangeStatus::csResolved);
    EXPECT_TRUE(t->ApplyAnswer(answer).empty());
    ASSERT_TRUE(t->Locate("id", {"n"}));
    EXPECT_EQ(t->RowState(), TDARowState::rsUnchanged);
    EXPECT_EQ(t->OldValue("name").toString(), "third");
    t->Edit();
    t->SetValue("name", "fourth");
    t->Post();
    EXPECT_EQ(t->OldValue("name").toString(), "third");
    delta = t->BuildDelta();
    ASSERT_EQ(delta.Changes.size(), 1u);
    // After acceptance the same kind of edit becomes an update, with the accepted "third" as its
    // old value.
    EXPECT_EQ(delta.Changes[0].ChangeType(), TDADeltaChangeType::ctUpdate);
    EXPECT_EQ(delta.Changes[0].Old(1).value.toString(), "third");
    EXPECT_EQ(delta.Changes[0].New(1).value.toString(), "fourth");
}
