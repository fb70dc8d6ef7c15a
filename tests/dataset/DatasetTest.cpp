// Reading tables and applying deltas on SQLite, the rules hook, and the binary streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <limits>
#include <ctime>

#include "SqliteConnection.h"
#include "platform/dataset/LocalDateTime.h"
#include "platform/dataset/TableStream.h"
#include "platform/remoting/Message.h"

using namespace fxn::dataset;

namespace {

// Exercises reads, delta application and the binary streams over one six-field table. The fixture
// tests send deltas through the rules into SQLite and query the rows back; the stream tests mostly
// need the schema alone and compare values or bytes after a round trip. Rows are addressed by
// position, so the field order matters: id 0, caption 1, kind 2, when 3, data 4, idproject 5. A
// change is addressed by the field list of its own delta instead.
SchemaDef schema() {
    SchemaDef s;
    s.tables.push_back({QStringLiteral("items"),
                        {{QStringLiteral("id"), FieldType::WideString, 32, true, true},
                         {QStringLiteral("caption"), FieldType::WideString, 255},
                         {QStringLiteral("kind"), FieldType::ShortInt},
                         {QStringLiteral("when"), FieldType::DateTime},
                         {QStringLiteral("data"), FieldType::Blob},
                         {QStringLiteral("idproject"), FieldType::WideString, 32}}});
    return s;
}

// Upper-cases captions, skips deleting "KEEP", fails on caption "FAIL".
class TestRules : public TDABusinessProcessorRules {
public:
    using TDABusinessProcessorRules::TDABusinessProcessorRules;
    // Clearing process skips the change and throwing fails it. A delete is judged by its old id
    // and returns before a new value is touched.
    void BeforeProcessChange(TDABusinessProcessor& p, TDADeltaChangeType type, TDADeltaChange& c,
                             bool& process) override {
        if (type == TDADeltaChangeType::ctDelete) {
            if (p.OldValue(QStringLiteral("id")).value.toString() == QLatin1String("KEEP"))
                process = false;
            return;
        }
        DeltaValue& caption = p.NewValue(QStringLiteral("caption"));
        if (caption.value.toString() == QLatin1String("FAIL"))
            throw fxn::Exception(QStringLiteral("rule failed"));
        // Only the value is written here, so a caption the delta did not carry stays absent. The
        // project below is marked present as well and is therefore stored whatever the change
        // brought: a sent "OTHER" ends up as "P1".
        caption.value = caption.value.toString().toUpper();
        p.NewValue(QStringLiteral("idproject")) = {true,
                                                   p.SessionValue(QStringLiteral("ProjectID"))};
    }
};

// GoogleTest makes a new fixture for each test, so the connection, service and processor start
// afresh. The rules registry is reached through a shared instance instead, and SetUp registers the
// same name with it each time.
class Dataset : public ::testing::Test {
protected:
    void SetUp() override {
        // The default of 3 on kind is what an insert without that field must come back with. Times
        // are kept in a REAL column as day counts.
        db.Exec(
            "CREATE TABLE `items` (`id` TEXT PRIMARY KEY, `caption` TEXT, `kind` INTEGER "
            "DEFAULT 3, `when` REAL, `data` BLOB, `idproject` TEXT)");
        // Two rows belong to P1 and one to P2, which the filter test relies on. KEEP is the id
        // that the rules decline to delete.
        db.Exec(
            "INSERT INTO `items` VALUES ('A','a',1,NULL,NULL,'P1'),('B','b',2,NULL,NULL,'P2'),"
            "('KEEP','k',0,NULL,NULL,'P1')");
        // The name links the two: the processor made below is given the same "Test.Items", and so
        // its changes run through TestRules.
        TDARulesRegistry::Instance().Register(
            QStringLiteral("Test.Items"),
            [](TDABusinessProcessor& p) { return std::make_unique<TestRules>(p); });
        processor =
            std::make_unique<TDABusinessProcessor>(s.tables[0], QStringLiteral("Test.Items"));
        // Answers "P1" whatever name is asked for, so every row stamped by the rules lands in that
        // project.
        processor->SessionValue = [](const QString&) { return QVariant(QStringLiteral("P1")); };
    }
    // The delta has no changes yet. Its positions are id 0, caption 1, kind 2 and idproject 3, so
    // the project is not at its schema position 5.
    TDADelta delta() {
        TDADelta d;
        d.TableName = QStringLiteral("items");
        d.FieldNames = QStringList{QStringLiteral("id"), QStringLiteral("caption"),
                                   QStringLiteral("kind"), QStringLiteral("idproject")};
        return d;
    }
    // Marks the value as carried along with setting it. A present null is a change to null, while
    // an absent value means the field was not sent.
    static void set(DeltaValue& v, QVariant value) { v = {true, std::move(value)}; }
    // Ordering by id lets the tests index rows directly; idproject is column 3 of this result.
    std::vector<std::vector<QVariant>> rows() {
        return db.Query(
            QStringLiteral("SELECT `id`,`caption`,`kind`,`idproject` FROM `items` ORDER BY `id`"),
            {});
    }
    // The deltas are passed by reference because applying them writes back into them: tests read
    // status, message and refreshed values from the same change objects afterwards.
    void apply(std::vector<TDADelta>& deltas) {
        service.ApplyDeltas(db, deltas, {{QStringLiteral("items"), processor.get()}});
    }

    // Declared before the service, which is constructed from it: members are initialised in
    // declaration order.
    SchemaDef s = schema();
    TestSqlite db;
    TDADataService service{s};
    std::unique_ptr<TDABusinessProcessor> processor;
};

}  // namespace

TEST_F(Dataset, ReadsEveryFieldWithTheFilterBound) {
    // The number after the table name limits the rows. With -1 there is no limit, and the 1 used
    // further down cuts the three seeded rows to one.
    auto tables = service.GetData(
        db, {{QStringLiteral("items"), -1, {{QStringLiteral("idproject"), QStringLiteral("P1")}}}});
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0].Schema.fields.size(), 6u);
    ASSERT_EQ(tables[0].Rows.size(), 2u);
    EXPECT_EQ(tables[0].Rows[0][2].toInt(), 1);
    // The filter value is bound as a parameter, the first one named :w0, so it does not become
    // part of the statement text.
    EXPECT_TRUE(db.statements.last().contains(QStringLiteral(":w0")));
    auto limited = service.GetData(db, {{QStringLiteral("items"), 1, {}}});
    EXPECT_EQ(limited[0].Rows.size(), 1u);
}

// Table names, filter fields and delta fields must each match the schema, so text with SQL in it
// is merely an unknown name and raises.
TEST_F(Dataset, NamesOutsideTheSchemaAreRefused) {
    EXPECT_THROW(service.GetData(db, {{QStringLiteral("items; DROP TABLE items"), -1, {}}}),
                 EDADataError);
    EXPECT_THROW(
        service.GetData(
            db,
            {{QStringLiteral("items"), -1, {{QStringLiteral("1=1 OR id"), QStringLiteral("x")}}}}),
        EDADataError);
    // No change is added to this delta, so it is the field list itself that gets refused, even
    // with nothing to write.
    TDADelta d = delta();
    d.FieldNames << QStringLiteral("caption` = 'x', `id");
    std::vector<TDADelta> deltas{d};
    EXPECT_THROW(apply(deltas), EDADataError);
    EXPECT_EQ(rows().size(), 3u);
}

TEST_F(Dataset, InsertUpdateDeleteThroughTheRulesInOneCall) {
    std::vector<TDADelta> deltas{delta()};
    TDADelta& d = deltas[0];
    // The references returned by Add are kept while more changes are added and are read again
    // after the call, so Add must leave earlier changes where they are in memory.
    TDADeltaChange& ins = d.Add(TDADeltaChangeType::ctInsert, 1);
    set(ins.New(0), QStringLiteral("C"));
    set(ins.New(1), QStringLiteral("new"));
    set(ins.New(3), QStringLiteral("OTHER"));  // kind absent: the column default applies
    // The row is found by its old id. The new id is not carried, so the row keeps "A" and only the
    // caption and the stamped project are written.
    TDADeltaChange& upd = d.Add(TDADeltaChangeType::ctUpdate, 2);
    set(upd.Old(0), QStringLiteral("A"));
    set(upd.Old(1), QStringLiteral("a"));
    set(upd.New(1), QStringLiteral("changed"));
    TDADeltaChange& del = d.Add(TDADeltaChangeType::ctDelete, 3);
    set(del.Old(0), QStringLiteral("B"));
    TDADeltaChange& keep = d.Add(TDADeltaChangeType::ctDelete, 4);
    set(keep.Old(0), QStringLiteral("KEEP"));
    apply(deltas);

    // Three seeded rows plus C, less B, leave three, because the rules held back the delete of
    // KEEP.
    auto r = rows();
    ASSERT_EQ(r.size(), 3u);  // A, C, KEEP
    EXPECT_EQ(r[0][1].toString(), QStringLiteral("CHANGED"));
    EXPECT_EQ(r[1][0].toString(), QStringLiteral("C"));
    EXPECT_EQ(r[1][1].toString(), QStringLiteral("NEW"));
    EXPECT_EQ(r[1][2].toInt(), 3);
    EXPECT_EQ(r[1][3].toString(), QStringLiteral("P1"));
    EXPECT_EQ(r[2][0].toString(), QStringLiteral("KEEP"));
    // Refreshed rows come back in the new values; the skipped change stays pending.
    EXPECT_EQ(ins.New(2).value.toInt(), 3);
    // Both outcomes come from one successful call, so a caller has to look at each status to learn
    // that a change was skipped.
    EXPECT_EQ(ins.Status(), TDAChangeStatus::csResolved);
    EXPECT_EQ(keep.Status(), TDAChangeStatus::csPending);
}

// An insert answers the values the row holds in the database, whether they are read back or
// taken as sent: each case against the row as a query finds it, in the fields' types.
TEST_F(Dataset, InsertsAnswerTheValuesTheRowHolds) {
    // The 456 milliseconds check that the fraction of a second comes back the same whether the
    // answer is read back or taken as sent.
    const QDateTime local(QDate(2026, 7, 1), QTime(10, 20, 30, 456));
    const struct {
        const char* what;
        // An empty optional leaves the field out of the insert, so the column default applies. An
        // empty QVariant inside the optional carries an explicit null.
        std::optional<QVariant> kind, when;  // none: not carried
    } cases[] = {
        {"every field, a local time", QVariant(2), QVariant(local)},
        {"no time", QVariant(2), QVariant()},
        {"a short integer out of range", QVariant(300), QVariant(local)},
        {"a number as text", QVariant(QStringLiteral("7")), QVariant()},
        {"a field left out takes the column's default", std::nullopt, QVariant(local)},
        {"a time in UTC", QVariant(1), QVariant(QDateTime(local.date(), local.time(), Qt::UTC))},
        {"a time left out", QVariant(1), std::nullopt},
    };
    std::vector<TDADelta> deltas{delta()};
    TDADelta& d = deltas[0];
    d.FieldNames.insert(3, QStringLiteral("when"));  // id, caption, kind, when, idproject
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        TDADeltaChange& ins = d.Add(TDADeltaChangeType::ctInsert, int(k) + 1);
        set(ins.New(0), QStringLiteral("R%1").arg(k));
        set(ins.New(1), QStringLiteral("c"));
        if (cases[k].kind) set(ins.New(2), *cases[k].kind);
        if (cases[k].when) set(ins.New(3), *cases[k].when);
    }
    apply(deltas);
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(cases[k].what);
        const auto stored =
            db.Query(QStringLiteral("SELECT `id`,`caption`,`kind`,`when`,`idproject` FROM `items` "
                                    "WHERE `id` = :k"),
                     {{QStringLiteral("k"), QStringLiteral("R%1").arg(k)}});
        ASSERT_EQ(stored.size(), 1u);
        const TDADeltaChange& ins = d.Changes[k];
        for (qsizetype i = 0; i < d.FieldNames.size(); ++i) {
            SCOPED_TRACE(d.FieldNames[i].toStdString());
            // Looked up by name, since a position in the delta's list need not be the position in
            // the schema: idproject is 4 here and 5 there.
            const FieldDef& f =
                s.tables[0].fields[std::size_t(s.tables[0].IndexOf(d.FieldNames[i]))];
            const DeltaValue& v = ins.New(std::size_t(i));
            // Fields that the insert left out must be present too once it is applied, filled from
            // the row.
            EXPECT_TRUE(v.present);
            // SQLite returns its own storage types, such as a real number for a time, so the
            // stored value is brought to the field's type before comparing.
            EXPECT_EQ(v.value, CoerceToField(f, stored[0][std::size_t(i)]));
        }
    }
    // Case 2 sent 300, which wraps to a signed byte: 300 - 256 = 44. Case 4 left kind out and gets
    // the column default 3. The caption "c" comes back as the rules rewrote it.
    EXPECT_EQ(d.Changes[2].New(2).value, QVariant(44));
    EXPECT_EQ(d.Changes[4].New(2).value, QVariant(3));
    EXPECT_EQ(d.Changes[0].New(1).value, QVariant(QStringLiteral("C")));

    // Another delta of the table with its fields in another order writes each in its column.
    std::vector<TDADelta> other(1);
    other[0].TableName = QStringLiteral("items");
    // In this delta position 0 is the caption and 3 is the id. An insert statement kept from the
    // earlier field order would put the values in the wrong columns. Position 1 stays unset for
    // the rules to stamp.
    other[0].FieldNames = QStringList{QStringLiteral("caption"), QStringLiteral("idproject"),
                                      QStringLiteral("kind"), QStringLiteral("id")};
    TDADeltaChange& ins = other[0].Add(TDADeltaChangeType::ctInsert, 1);
    set(ins.New(0), QStringLiteral("swapped"));
    set(ins.New(2), 5);
    set(ins.New(3), QStringLiteral("S"));
    apply(other);
    const auto r = rows();
    const auto row = std::find_if(
        r.begin(), r.end(), [](const auto& x) { return x[0].toString() == QLatin1String("S"); });
    ASSERT_NE(row, r.end());
    EXPECT_EQ((*row)[1].toString(), QStringLiteral("SWAPPED"));
    EXPECT_EQ((*row)[2].toInt(), 5);
    EXPECT_EQ((*row)[3].toString(), QStringLiteral("P1"));
}

TEST_F(Dataset, AFailingChangeRollsTheWholeCallBack) {
    std::vector<TDADelta> deltas{delta()};
    TDADeltaChange& ins = deltas[0].Add(TDADeltaChangeType::ctInsert, 1);
    set(ins.New(0), QStringLiteral("C"));
    set(ins.New(1), QStringLiteral("ok"));
    TDADeltaChange& bad = deltas[0].Add(TDADeltaChangeType::ctInsert, 2);
    set(bad.New(0), QStringLiteral("D"));
    set(bad.New(1), QStringLiteral("FAIL"));
    // The valid insert of C comes before the failing one, so the count of three rows shows that it
    // was undone as well.
    EXPECT_THROW(apply(deltas), fxn::Exception);
    EXPECT_EQ(rows().size(), 3u);
    // Although the exception leaves the call, the failing change keeps its status and message,
    // which tells the caller which change was at fault.
    EXPECT_EQ(bad.Status(), TDAChangeStatus::csFailed);
    EXPECT_EQ(bad.Message(), QStringLiteral("rule failed"));

    // An update of a row that is not there fails too instead of passing unnoticed.
    std::vector<TDADelta> missing{delta()};
    // No row has the id "ZZ", so the update matches nothing, and that counts as an error.
    TDADeltaChange& upd = missing[0].Add(TDADeltaChangeType::ctUpdate, 1);
    set(upd.Old(0), QStringLiteral("ZZ"));
    set(upd.New(1), QStringLiteral("x"));
    EXPECT_THROW(apply(missing), EDADataError);
}

// The rules ask for idproject, which the field list lacks, and the lookup raises instead of adding
// it. A delta must therefore list each field its rules touch, even if it sets no value there.
TEST_F(Dataset, FieldsTheDeltaDoesNotCarryAreNotFound) {
    TDADelta d;
    d.TableName = QStringLiteral("items");
    d.FieldNames = QStringList{QStringLiteral("id"), QStringLiteral("caption")};
    std::vector<TDADelta> deltas{d};
    TDADeltaChange& ins = deltas[0].Add(TDADeltaChangeType::ctInsert, 1);
    set(ins.New(0), QStringLiteral("C"));
    set(ins.New(1), QStringLiteral("x"));
    EXPECT_THROW(apply(deltas), EDAFieldNotFound);  // the rule stamps idproject
}

TEST(DataStreamer, TablesAndDeltasRoundTrip) {
    SchemaDef s = schema();
    TDATableData t;
    t.Schema = s.tables[0];
    QDateTime when(QDate(2024, 2, 29), QTime(13, 30), Qt::LocalTime);
    // One value per field in schema order, among them a null string, a negative number and a null.
    // The byte value needs its explicit length of 2, since it begins with a zero byte.
    t.Rows.push_back({QStringLiteral("A"), QString(), -1, when, QByteArray("\0\1", 2), QVariant()});
    auto back = ReadTables(WriteTables({t}));
    ASSERT_EQ(back.size(), 1u);
    ASSERT_EQ(back[0].Rows.size(), 1u);
    EXPECT_EQ(back[0].Rows[0][2].toInt(), -1);
    EXPECT_EQ(back[0].Rows[0][3].toDateTime(), when);
    EXPECT_EQ(back[0].Rows[0][4].toByteArray(), QByteArray("\0\1", 2));
    EXPECT_TRUE(back[0].Rows[0][5].isNull());

    // Rows of a table without fields would cost no bytes: a forged count is refused, not reserved.
    TDATableData empty;
    empty.Schema.name = QStringLiteral("items");
    empty.Rows.resize(3);
    EXPECT_THROW(ReadTables(WriteTables({empty})), EDADataError);

    TDADelta d;
    d.TableName = QStringLiteral("items");
    d.FieldNames = QStringList{QStringLiteral("id"), QStringLiteral("caption")};
    // Carries the old id and a new caption that is null. After the round trip the untouched old
    // caption must be absent, while the new one must be present and null.
    TDADeltaChange& c = d.Add(TDADeltaChangeType::ctUpdate, 7);
    c.Old(0) = {true, QStringLiteral("A")};
    c.New(1) = {true, QVariant()};
    QByteArray bytes = WriteDeltas({d}, s);
    auto deltas = ReadDeltas(bytes, s);
    ASSERT_EQ(deltas[0].Changes.size(), 1u);
    const TDADeltaChange& r = deltas[0].Changes[0];
    EXPECT_EQ(r.RecId(), 7);
    EXPECT_TRUE(r.Old(0).present);
    EXPECT_FALSE(r.Old(1).present);
    EXPECT_TRUE(r.New(1).present && r.New(1).IsNull());
    // Each proper prefix, from no bytes at all to one byte short of the whole, must raise instead
    // of yielding partly read deltas.
    for (qsizetype n = 0; n < bytes.size(); ++n)
        EXPECT_THROW(ReadDeltas(bytes.left(n), s), EDADataError) << n;
    TDADelta unknown = d;
    unknown.TableName = QStringLiteral("nope");
    // A schema without tables cannot resolve "items", so the same complete bytes are refused.
    SchemaDef other;
    EXPECT_THROW(ReadDeltas(bytes, other), EDADataError);
}

// A change whose old values were never set reads them all as absent and streams exactly the
// bytes of one whose old values were set absent one by one; out-of-range positions raise either
// way.
TEST(DataStreamer, OldValuesNeverSetReadAndStreamAsAbsent) {
    SchemaDef s = schema();
    const struct {
        TDADeltaChangeType type;
        bool setOld;  // an old value set (the caption's), else none touched
    } cases[] = {{TDADeltaChangeType::ctInsert, false},
                 {TDADeltaChangeType::ctUpdate, false},
                 {TDADeltaChangeType::ctUpdate, true},
                 {TDADeltaChangeType::ctDelete, true}};
    for (const auto& k : cases) {
        SCOPED_TRACE(static_cast<int>(k.type) * 10 + k.setOld);
        TDADelta lazy;
        lazy.TableName = QStringLiteral("items");
        lazy.FieldNames = QStringList{QStringLiteral("id"), QStringLiteral("caption")};
        TDADelta eager = lazy;
        TDADeltaChange& a = lazy.Add(k.type, 3);
        TDADeltaChange& b = eager.Add(k.type, 3);
        for (TDADeltaChange* c : {&a, &b}) c->New(0) = {true, QStringLiteral("x")};
        // Assigns both old values of the eager change as absent, while the lazy change is left
        // alone unless the case sets its caption.
        for (std::size_t i = 0; i < 2; ++i) b.Old(i) = {};
        if (k.setOld)
            for (TDADeltaChange* c : {&a, &b}) c->Old(1) = {true, QStringLiteral("was")};
        // Reading through a const reference picks the const overload of Old, so both overloads are
        // covered. Position 2 is just past the two fields. The refused accesses come before the
        // streams are compared, so they must leave no trace in the bytes either.
        const TDADeltaChange& ca = a;
        EXPECT_EQ(ca.Old(1).present, k.setOld);
        EXPECT_FALSE(ca.Old(0).present);
        EXPECT_THROW(ca.Old(2), std::out_of_range);
        EXPECT_THROW(a.Old(2), std::out_of_range);
        const QByteArray bytes = WriteDeltas({lazy}, s);
        EXPECT_EQ(bytes, WriteDeltas({eager}, s));
        const std::vector<TDADelta> back = ReadDeltas(bytes, s);
        ASSERT_EQ(back.size(), 1u);
        ASSERT_EQ(back[0].Changes.size(), 1u);
        const TDADeltaChange& r = back[0].Changes[0];
        EXPECT_FALSE(r.Old(0).present);
        EXPECT_EQ(r.Old(1).present, k.setOld);
        if (k.setOld) EXPECT_EQ(r.Old(1).value.toString(), "was");
        EXPECT_EQ(r.New(0).value.toString(), "x");
        // Writing what was read gives identical bytes, so reading loses nothing the stream can
        // express.
        EXPECT_EQ(WriteDeltas(back, s), bytes);
    }
}

// The contents a save brings are read as parts of the delta stream, which they keep alive; the
// rows of a table are copies of their own.
TEST(DataStreamer, ByteValuesOfDeltasShareTheStream) {
    const SchemaDef s = schema();
    TDADelta d;
    d.TableName = QStringLiteral("items");
    d.FieldNames = QStringList{QStringLiteral("id"), QStringLiteral("data")};
    const QByteArray contents[] = {QByteArray("first content"), QByteArray(),
                                   QByteArray(9000, 'x')};
    for (const QByteArray& content : contents) {
        TDADeltaChange& c = d.Add(TDADeltaChangeType::ctInsert, int(d.Changes.size()));
        // The new change is already counted here, so the ids run from T1 to T3, while the record
        // ids, taken before Add runs, go from 0 to 2.
        c.New(0) = {true, QStringLiteral("T%1").arg(d.Changes.size())};
        c.New(1) = {true, content};
    }
    QByteArray bytes = WriteDeltas({d}, s);
    std::vector<TDADelta> back = ReadDeltas(bytes, s);
    // constData does not detach. Calling data() on an array shared with the values could copy it,
    // and the addresses compared below would then belong to another buffer.
    const char* from = bytes.constData();
    const char* to = from + bytes.size();
    ASSERT_EQ(back[0].Changes.size(), std::size(contents));
    for (std::size_t i = 0; i < std::size(contents); ++i) {
        const QByteArray value = back[0].Changes[i].New(1).value.toByteArray();
        EXPECT_EQ(value, contents[i]) << i;
        // An empty value has no bytes that could lie inside the stream, so only its content is
        // compared.
        if (!contents[i].isEmpty())
            EXPECT_TRUE(value.constData() >= from && value.constData() < to) << i;
    }
    bytes = QByteArray();  // the values hold the stream
    EXPECT_EQ(back[0].Changes[2].New(1).value.toByteArray(), contents[2]);
    // A view of a buffer owned elsewhere is copied out, unless its bytes are said to stay: then
    // the values are views of them.
    QByteArray buffer = WriteDeltas({d}, s);
    // fromRawData neither copies nor owns, so buffer has to outlive this view and the values read
    // from it as Viewed.
    const QByteArray view = QByteArray::fromRawData(buffer.constData(), buffer.size());
    std::vector<TDADelta> viewed = ReadDeltas(view, s, fxn::remoting::ViewParts::Viewed);
    const QByteArray inView = viewed[0].Changes[2].New(1).value.toByteArray();
    EXPECT_EQ(inView, contents[2]);
    EXPECT_TRUE(inView.constData() >= buffer.constData() &&
                inView.constData() < buffer.constData() + buffer.size());
    // Without the Viewed argument the values must be copies, so overwriting the buffer afterwards
    // must not show in them. The values read earlier as views do point into the overwritten bytes
    // and must not be read for their old content from here on.
    back = ReadDeltas(view, s);
    buffer.fill('\xAA');
    EXPECT_EQ(back[0].Changes[0].New(1).value.toByteArray(), contents[0]);
}

// Deltas written into a writer that holds other bytes already follow them, as the stream alone.
TEST(DataStreamer, DeltasWrittenIntoAWriterFollowWhatItHolds) {
    const SchemaDef s = schema();
    TDADelta d;
    d.TableName = QStringLiteral("items");
    d.FieldNames = QStringList{QStringLiteral("id"), QStringLiteral("data")};
    TDADeltaChange& c = d.Add(TDADeltaChangeType::ctInsert, 0);
    c.New(0) = {true, QStringLiteral("T1")};
    c.New(1) = {true, QByteArray("content")};
    fxn::remoting::BinaryWriter w;
    w.raw("head", 4);
    WriteDeltas(w, {d}, s);
    // Equality with the separate stream after four leading bytes means that nothing in a delta
    // stream may depend on where in the writer it begins.
    EXPECT_EQ(w.data(), QByteArray("head") + WriteDeltas({d}, s));
    TDADelta unknown = d;
    unknown.TableName = QStringLiteral("nosuchtable");
    EXPECT_THROW(WriteDeltas(w, {unknown}, s), EDADataError);
}

// Every reader of outside date-times takes finite days within years 1 to 9999 and refuses the rest.
TEST(DateTimeValues, OnlyFiniteDaysWithinYears1To9999AreRead) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        double days;
        int year;  // 0: refused
    };
    // The fraction of a negative count still runs forward from midnight: -693593.5 is noon of day
    // -693593 and not half a day before it, so it is valid although it is the smaller number. In
    // the same way 2958465.75 is 18:00 on the last day of 9999.
    const Case cases[] = {
        {"NaN", std::numeric_limits<double>::quiet_NaN(), 0},
        {"+infinity", kInf, 0},
        {"-infinity", -kInf, 0},
        {"1e300", 1e300, 0},
        {"-1e300", -1e300, 0},
        {"first day of year 1", -693593.0, 1},
        {"noon of the first day", -693593.5, 1},
        {"the day before year 1", -693594.0, 0},
        {"last day of 9999", 2958465.75, 9999},
        {"first day of 10000", 2958466.0, 0},
    };
    SchemaDef s = schema();
    const FieldDef& when = s.tables[0].fields[3];
    TDATableData t;
    t.Schema = s.tables[0];
    // Its bytes are searched for in the written table and then replaced by each case, because
    // DaysToDateTime would refuse the bad counts before a table could be written with them. A
    // quarter of a day is exact in binary, so the value survives the conversion both ways bit for
    // bit.
    const double marker = 45000.25;
    t.Rows.push_back(
        {QStringLiteral("A"), QString(), 1, DaysToDateTime(marker), QByteArray(), QVariant()});
    const QByteArray table = WriteTables({t});
    QByteArray markerBytes(reinterpret_cast<const char*>(&marker), sizeof marker);
    const qsizetype at = table.indexOf(markerBytes);
    ASSERT_GE(at, 0);
    // The marker must occur exactly once, or the patch below might overwrite some other part of
    // the table.
    ASSERT_EQ(table.indexOf(markerBytes, at + 1), -1);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A remoting message.
        fxn::remoting::RemoteMessage m;
        m.kind = fxn::remoting::RemoteMessageKind::Request;
        m.values = {{QStringLiteral("t"), fxn::remoting::Value::DateTime(c.days)}};
        // Encoding stands outside the expectations, so it has to accept even NaN; the refusal
        // belongs to decoding.
        const QByteArray message = fxn::remoting::EncodeMessage(m);
        // A table stream.
        QByteArray stream = table;
        // data() detaches the copy, so table keeps its marker for the next case. Copying bytes
        // also avoids any need for the double to be aligned within the stream.
        std::memcpy(stream.data() + at, &c.days, sizeof c.days);
        // A value read from the project file.
        const QVariant stored(c.days);
        if (c.year == 0) {
            EXPECT_THROW(fxn::remoting::DecodeMessage(message),
                         fxn::remoting::EROMessageFormatError);
            EXPECT_THROW(ReadTables(stream), EDADataError);
            EXPECT_THROW(CoerceToField(when, stored), EDADataError);
            EXPECT_THROW(DaysToDateTime(c.days), EDADataError);
        } else {
            EXPECT_EQ(fxn::remoting::DecodeMessage(message).values[0].value.toDouble(), c.days);
            EXPECT_EQ(ReadTables(stream)[0].Rows[0][3].toDateTime().date().year(), c.year);
            EXPECT_EQ(CoerceToField(when, stored).toDateTime().date().year(), c.year);
            // The way back is checked too, including the negative count with a fraction, to within
            // floating-point tolerance.
            EXPECT_DOUBLE_EQ(DateTimeToDays(DaysToDateTime(c.days)), c.days);
        }
    }
}

// Values take the type of their field whatever type they came in, a short integer wrapping to a
// byte as the stored form does.
TEST(Schema, ValuesTakeTheirFieldsType) {
    // A short integer wraps to a signed byte: 300 - 256 = 44 and -129 + 256 = 127. The result is
    // still held as an Int.
    const struct {
        const char* what;
        FieldType type;
        QVariant in;
        QMetaType::Type outType;
        QVariant out;
    } cases[] = {
        {"text as it is", FieldType::WideString, QStringLiteral("x"), QMetaType::QString,
         QStringLiteral("x")},
        {"number as text", FieldType::WideMemo, QVariant(qint64(5)), QMetaType::QString,
         QStringLiteral("5")},
        {"integer as it is", FieldType::Integer, QVariant(7), QMetaType::Int, QVariant(7)},
        {"large integer", FieldType::Integer, QVariant(qint64(7)), QMetaType::Int, QVariant(7)},
        {"text as integer", FieldType::Integer, QStringLiteral("12"), QMetaType::Int, QVariant(12)},
        {"short integer in range", FieldType::ShortInt, QVariant(-5), QMetaType::Int, QVariant(-5)},
        {"short integer wraps", FieldType::ShortInt, QVariant(300), QMetaType::Int, QVariant(44)},
        {"large short integer wraps", FieldType::ShortInt, QVariant(qint64(-129)), QMetaType::Int,
         QVariant(127)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FieldDef f;
        f.type = c.type;
        const QVariant v = CoerceToField(f, c.in);
        // Comparing variants converts between number types, so a qint64 7 would equal an int 7.
        // The type id is therefore checked separately.
        EXPECT_EQ(v.typeId(), int(c.outType));
        EXPECT_EQ(v, c.out);
    }
    FieldDef text;
    // An empty variant and a typed null string both become an invalid variant, so a null has one
    // form after coercion.
    EXPECT_FALSE(CoerceToField(text, QVariant()).isValid());
    EXPECT_FALSE(CoerceToField(text, QVariant(QMetaType::fromType<QString>())).isValid());
}

// Local dates and times made through the per-hour offsets are the values the general
// constructor makes, in zones with daylight saving (hour and half-hour shifts), without, and at
// the ends of the calendar.
TEST(Schema, LocalDateTimesAreThoseOfTheGeneralConstructor) {
    // TZ belongs to the whole process, so the setting is kept here and put back after the loops
    // for the tests that follow.
    const QByteArray saved = qgetenv("TZ");
    // Changeover days, on which local times are missing or occur twice, stand beside ordinary days
    // and the ends of the calendar. Berlin, for instance, changes its clocks on 29 March and 25
    // October 2026. Lord Howe shifts by thirty minutes, so the missing or repeated time there
    // covers only half of a clock hour.
    const struct {
        const char* zone;
        std::vector<QDate> dates;
    } zones[] = {
        {"Europe/Berlin", {{2026, 3, 29}, {2026, 10, 25}, {1980, 4, 6}, {2026, 7, 1}}},
        {"America/New_York", {{2026, 3, 8}, {2026, 11, 1}, {2026, 10, 31}, {1918, 3, 31}}},
        {"Australia/Lord_Howe", {{2026, 4, 5}, {2026, 10, 4}}},
        {"Asia/Kolkata", {{1942, 9, 1}, {2026, 1, 1}}},
        {"UTC", {{1, 1, 1}, {1901, 12, 31}, {1902, 1, 1}, {9998, 12, 31}, {9999, 12, 31}}},
        {"Europe/Berlin", {{1, 1, 1}, {1, 12, 31}, {9998, 12, 31}, {9999, 12, 31}, {1900, 1, 1}}},
    };
    for (const auto& z : zones) {
        // The order matters: the variable is set, tzset makes the C library read it, and then the
        // remembered offsets are dropped. Offsets kept from the previous zone would otherwise
        // answer for this one.
        qputenv("TZ", QByteArray(":") + z.zone);
        tzset();
        ForgetLocalOffsets();
        for (const QDate& d : z.dates) {
            // Steps of five minutes give 288 times a day, each taken at second 0 and at 59.999
            // seconds, so 576 values are compared per date.
            for (int m = 0; m < 24 * 60; m += 5) {
                for (int extra : {0, 59 * 1000 + 999}) {
                    const QTime t = QTime::fromMSecsSinceStartOfDay(m * 60 * 1000 + extra);
                    SCOPED_TRACE(QStringLiteral("%1 %2 %3")
                                     .arg(z.zone, d.toString(Qt::ISODate),
                                          t.toString(QStringLiteral("hh:mm:ss.zzz")))
                                     .toStdString());
                    const QDateTime want(d, t, Qt::LocalTime);
                    const QDateTime got = LocalDateTime(d, t);
                    ASSERT_EQ(got.isValid(), want.isValid());
                    // Where the general constructor gives an invalid value, being invalid as well
                    // is all that is asked.
                    if (!want.isValid()) continue;
                    // Equality of QDateTime compares instants, so the spec, the shown date and
                    // time, the offset and the daylight flag need checks of their own.
                    ASSERT_EQ(got, want);
                    ASSERT_EQ(got.timeSpec(), want.timeSpec());
                    ASSERT_EQ(got.date(), want.date());
                    ASSERT_EQ(got.time(), want.time());
                    ASSERT_EQ(got.offsetFromUtc(), want.offsetFromUtc());
                    ASSERT_EQ(got.isDaylightTime(), want.isDaylightTime());
                    ASSERT_EQ(got.toMSecsSinceEpoch(), want.toMSecsSinceEpoch());
                }
            }
        }
    }
    // qgetenv returns a null array for a variable that was not set, so an unset TZ is removed
    // again and not left as an empty setting.
    if (saved.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", saved);
    tzset();
    ForgetLocalOffsets();
}

// The stream written while the rows are read is the one written from the rows read first, for
// every table of a request (none of whose rows pass, a limit, a filter), whatever the values.
TEST_F(Dataset, TheStreamOfAFetchIsTheStreamOfItsRows) {
    // The added rows vary what a cell may hold: UTF-8 text, a zero byte, an empty blob beside
    // nulls, and values given in another type than the column's, such as a number for the caption
    // and text for data.
    db.Exec(
        "INSERT INTO `items` VALUES ('C','c\xC3\xA9',-4,45000.25,X'00FF','P1'),"
        "('D',NULL,NULL,NULL,X'','P1'),('E',12,'7',2.5,'text','P1')");
    // Each inner list is one request. The last asks for no table, and its stream must still equal
    // the one written from an empty result.
    const std::vector<std::vector<TDATableRequest>> requests = {
        {{QStringLiteral("items"), -1, {}}},
        {{QStringLiteral("items"), 2, {}},
         {QStringLiteral("items"), -1, {{QStringLiteral("idproject"), QStringLiteral("P2")}}}},
        {{QStringLiteral("items"), -1, {{QStringLiteral("idproject"), QStringLiteral("none")}}}},
        {},
    };
    for (std::size_t k = 0; k < requests.size(); ++k)
        EXPECT_EQ(service.GetDataStream(db, requests[k]),
                  WriteTables(service.GetData(db, requests[k])))
            << k;
    EXPECT_THROW(service.GetDataStream(db, {{QStringLiteral("nope"), -1, {}}}), EDADataError);
    EXPECT_THROW(
        service.GetDataStream(db, {{QStringLiteral("items"), -1, {{QStringLiteral("nope"), 1}}}}),
        EDADataError);
}

// Values go in field order, a row at a time: a value without a table, a table left in the middle
// of a row and a stream taken before its table ended are refused.
TEST(TableStream, WritesRowsFieldByFieldAndRefusesMisuse) {
    const SchemaDef s = schema();
    const TableDef& items = s.tables[0];
    TDATableData t;
    t.Schema = items;
    const QDateTime when(QDate(2024, 2, 29), QTime(13, 30, 1, 5), Qt::LocalTime);
    t.Rows.push_back({QStringLiteral("A"), QString(), -1, when, QByteArray("\0\1", 2), QVariant()});
    t.Rows.push_back({QStringLiteral("\u00e9\U0001F600"), QStringLiteral("c"), 127, QVariant(),
                      QByteArray(), QStringLiteral("P")});
    TDATableData noFields;
    noFields.Schema.name = QStringLiteral("none");

    // The number of tables is given up front and matches the two begun below. No call ends a row:
    // items has six fields, so the seventh value opens the second row.
    TDATableStreamWriter typed(2);
    typed.BeginTable(items);
    typed.Text(QStringLiteral("A"));
    typed.Text(QString());
    typed.Int(-1);
    typed.Days(DateTimeToDays(when.date(), when.time()));
    typed.Bytes("\0\1", 2);
    typed.Null();
    // This text takes 6 bytes in UTF-8, 2 and 4 for its characters, against 3 UTF-16 units in the
    // QString. The size passed on is the byte count.
    const QByteArray utf8 = QStringLiteral("\u00e9\U0001F600").toUtf8();
    typed.TextUtf8(utf8.constData(), utf8.size());
    typed.Value(QStringLiteral("c"));
    typed.Value(qint64(127));
    typed.Value(QVariant());
    // A null pointer with length zero must come out just as the default-made QByteArray of the
    // second row does.
    typed.Bytes(nullptr, 0);
    typed.Value(QStringLiteral("P"));
    typed.EndTable();
    typed.BeginTable(noFields.Schema);
    typed.EndTable();
    EXPECT_EQ(typed.Take(), WriteTables({t, noFields}));

    // One writer meets three wrong states in turn: a value before any table, a value in a table
    // without fields, and a table begun while another is open. BeginTable still works after the
    // first refusal.
    TDATableStreamWriter outside(1);
    EXPECT_THROW(outside.Int(1), EDADataError);
    outside.BeginTable(noFields.Schema);
    EXPECT_THROW(outside.Null(), EDADataError);
    EXPECT_THROW(outside.BeginTable(items), EDADataError);
    TDATableStreamWriter halfRow(1);
    halfRow.BeginTable(items);
    halfRow.Text(QStringLiteral("A"));
    // Only one of the six values was written. The refused EndTable leaves the table unfinished, so
    // Take is refused as well.
    EXPECT_THROW(halfRow.EndTable(), EDADataError);
    EXPECT_THROW(halfRow.Take(), EDADataError);
}

// A text read equal to the one above it in its field shares that one's characters; any other
// (another length, the same length with other characters, one after a null) is its own.
TEST(DataStreamer, TextsEqualToTheOneAboveShareIt) {
    // sharesAbove refers to the nearest row above that is not null: the "P" at index 6 follows a
    // null and shares with the one at index 4.
    const struct {
        QVariant text;
        bool sharesAbove;
    } cases[] = {
        {QStringLiteral("P1"), false},
        {QStringLiteral("P1"), true},
        {QStringLiteral("P2"), false},
        {QStringLiteral("P"), false},
        {QStringLiteral("P"), true},
        {QVariant(), false},
        {QStringLiteral("P"), true},
        {QStringLiteral("\u00e9\U0001F600"), false},
        {QStringLiteral("\u00e9\U0001F600"), true},
        {QString(), false},
        {QString(), true},
    };
    const SchemaDef s = schema();
    TDATableData t;
    t.Schema = s.tables[0];
    for (const auto& c : cases)
        t.Rows.push_back({QStringLiteral("id"), c.text, 1, QVariant(), QVariant(), c.text});
    const auto back = ReadTables(WriteTables({t}));
    ASSERT_EQ(back.at(0).Rows.size(), std::size(cases));
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(k);
        const auto& row = back[0].Rows[k];
        EXPECT_EQ(row[1].isValid(), cases[k].text.isValid());
        EXPECT_EQ(row[1].toString(), cases[k].text.toString());
        EXPECT_EQ(row[5], row[1]);
        // Null and empty texts have no characters to share and are checked by value alone. For the
        // others the walk upwards ends at index 0 at the latest, since that case holds a text.
        if (k == 0 || !cases[k].text.isValid() || cases[k].text.toString().isEmpty()) continue;
        // The last text read in the field, null rows between, is the one compared with.
        std::size_t above = k - 1;
        while (!back[0].Rows[above][1].isValid()) --above;
        // The outer constData gives the QString held in the variant and the inner one its
        // characters. Equal addresses prove a shared buffer, which comparing the texts could not
        // show.
        const bool shares =
            static_cast<const QString*>(row[1].constData())->constData() ==
            static_cast<const QString*>(back[0].Rows[above][1].constData())->constData();
        EXPECT_EQ(shares, cases[k].sharesAbove);
    }
}
