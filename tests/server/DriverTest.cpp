// The SQLite data driver: connection strings, parameters, transactions, vacuum, locking.
#include <sqlite3.h>
#include <ctime>
#include <QFileInfo>

#include "TestSupport.h"
#include "platform/dataset/LocalDateTime.h"
#include "platform/dataset/TableStream.h"
#include "server/DASqlConnection.h"

using namespace fxn::svr;
using namespace fxn::svr::test;

// The text before the question mark is the driver; after it come key=value pairs separated by
// semicolons. Inside a quoted value a semicolon is plain text and a doubled quote stands for one
// quote.
TEST(ConnectionString, SplitsKeysAndReadsQuotedValues) {
    const auto parts = ParseConnectionString(
        "UniDAC?AuxDriver=SQLite;Server=localhost;Database=\"/tmp/a;b \"\"c\"\".fxn\";"
        "SpecificOptions.UseUnicode=TRUE;Port=12;");
    EXPECT_EQ(parts.Driver, "UniDAC");
    EXPECT_EQ(parts.AuxDriver, "SQLite");
    EXPECT_EQ(parts.Server, "localhost");
    EXPECT_EQ(parts.Database, "/tmp/a;b \"c\".fxn");
    // AuxDriver, Server and Database have fields of their own. What is left, UseUnicode and Port,
    // is kept as pairs in the order given, with the full key including its prefix.
    ASSERT_EQ(parts.AuxParams.size(), 2);
    EXPECT_EQ(parts.AuxParams[0].first, "SpecificOptions.UseUnicode");
    // Quoting a value and parsing it back gives the value.
    for (const QString v : {"plain", "a;b", "\"q\"", " blank", ""}) {
        const auto p =
            ParseConnectionString("UniDAC?Database=" + QuoteConnectionStringValue(v) + ";");
        EXPECT_EQ(p.Database, v);
    }
}

// None of these connections is opened: NewConnection only reads the text into settings, so a wrong
// driver is reported before a file is touched.
TEST(ConnectionString, SetsUpTheConnection) {
    struct Case {
        const char* params;
        int port;
    };
    // The key is matched without regard to case, blanks around the number are ignored, and a text
    // that is no number gives 0 instead of an error.
    for (const Case c : {Case{"Port=8095;", 8095}, Case{"port=abc;", 0}, Case{"PORT= 7 ;", 7}}) {
        auto conn = TDAEUniDACDriver::Instance().NewConnection(
            QStringLiteral("UniDAC?AuxDriver=SQLITE;Database=;") + c.params);
        EXPECT_EQ(conn->Port(), c.port) << c.params;
        EXPECT_EQ(conn->DriverType(), TDAEDriverType::SQLite);
    }
    // The prefix of a key decides which list it goes to and is then removed. QuerySpecificOptions
    // contains the text SpecificOptions, so FetchAll must be checked to have landed in the query
    // list alone.
    auto conn = TDAEUniDACDriver::Instance().NewConnection(
        "UniDAC?AuxDriver=sqlite;Database=;Options.KeepDesignConnected=False;"
        "SpecificOptions.UseUnicode=TRUE;QuerySpecificOptions.FetchAll=True;");
    EXPECT_EQ(conn->Options().value("KeepDesignConnected"), "False");
    EXPECT_EQ(conn->SpecificOptions().value("UseUnicode"), "TRUE");
    EXPECT_FALSE(conn->SpecificOptions().contains("FetchAll"));
    EXPECT_EQ(conn->QuerySpecificOptions(), QStringList{"FetchAll=True"});
    // The query options are handed on to each command the connection makes, as name=value texts.
    EXPECT_EQ(conn->NewCommand("SELECT 1")->SpecificOptions(), QStringList{"FetchAll=True"});
    // An unknown driver and a known driver with an unsupported database both fail in NewConnection
    // itself.
    EXPECT_THROW(TDAEUniDACDriver::Instance().NewConnection("Other?AuxDriver=SQLite;"),
                 EDADriverException);
    EXPECT_THROW(TDAEUniDACDriver::Instance().NewConnection("UniDAC?AuxDriver=Oracle;"),
                 EDADriverException);
    EXPECT_EQ(TDAEUniDACDriver::Instance().GetDefaultConnectionType("SQLite"), "SQLite");
    EXPECT_EQ(TDAEUniDACDriver::Instance().GetDefaultCustomParameters("sqlite"), "UseUnicode=True");
    EXPECT_FALSE(TDAEUniDACDriver::Instance().GetAuxParams("SQLite").contains("Port=<integer>"));
}

// Gives each test an empty directory for its database files. Connections are locals of the test
// bodies, so they are gone before the directory is removed.
class DriverFile : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
};

TEST_F(DriverFile, BindsNamedParametersOfEveryType) {
    auto db = openDatabase(path("p.db"));
    db->NewCommand("CREATE TABLE `t` (`s` NTEXT, `i` INT, `d` DOUBLE, `b` BLOB, `w` DATETIME)")
        ->Execute();
    auto cmd = db->NewCommand("INSERT INTO `t` VALUES (:s, :i, :d, :b, :w)");
    // Reads the parameter names out of the SQL text, so ParamByName below finds an entry for each
    // of the five.
    cmd->RefreshParams();
    ASSERT_EQ(cmd->GetParams().Count(), 5);
    // A leap day with 16 milliseconds shows that neither the date nor the fraction is lost on the
    // way through the stored text.
    const QDateTime when(QDate(2024, 2, 29), QTime(13, 14, 15, 16));
    // Quotes, a semicolon and SQL words come back unchanged because the value is bound and never
    // becomes part of the statement.
    cmd->GetParams().ParamByName("s").Value = QString::fromUtf8("Grüße ' \"; DROP TABLE t");
    cmd->GetParams().ParamByName("i").Value = -1;
    cmd->GetParams().ParamByName("d").Value = 2.5;
    // The length is given because the first byte is zero; without it the array would end there and
    // be empty.
    cmd->GetParams().ParamByName("b").Value = QByteArray("\0\1\2", 3);
    cmd->GetParams().ParamByName("w").Value = when;
    // Execute returns the number of rows changed.
    EXPECT_EQ(cmd->Execute(), 1);
    // Parameters not given a value bind NULL; an empty text is not NULL.
    cmd->GetParams().Clear();
    // SetValue works without a preceding RefreshParams. The other four parameters have no entry
    // now and bind NULL.
    cmd->GetParams().SetValue("s", QString(""));
    cmd->Execute();

    // The new dataset already stands on its first row. Ordering by rowid puts the row with values
    // before the one with NULLs.
    auto ds = db->NewDataset("SELECT * FROM `t` ORDER BY rowid");
    ASSERT_EQ(ds->RecordCount(), 2);
    EXPECT_EQ(ds->FieldValue("s").toString(), QString::fromUtf8("Grüße ' \"; DROP TABLE t"));
    EXPECT_EQ(ds->FieldValue("i").toLongLong(), -1);
    EXPECT_EQ(ds->FieldValue("d").toDouble(), 2.5);
    EXPECT_EQ(ds->FieldValue("b").toByteArray(), QByteArray("\0\1\2", 3));
    EXPECT_EQ(ds->FieldValue("w").toDateTime(), when);
    ds->Next();
    EXPECT_FALSE(ds->FieldIsNull("s"));
    EXPECT_EQ(ds->FieldValue("s").toString(), "");
    EXPECT_TRUE(ds->FieldIsNull("i"));
    EXPECT_TRUE(ds->FieldIsNull("b"));
    // Moving past the last row is allowed and sets Eof, but reading a field there throws instead
    // of giving an empty value.
    ds->Next();
    EXPECT_TRUE(ds->Eof());
    EXPECT_THROW(ds->FieldValue("s"), EDADriverException);
    EXPECT_EQ(db->GetTableNames(), QStringList{"t"});
}

// DATETIME texts as stored by us, by other writers, and damaged: each reads as the date it names
// or stays text.
TEST_F(DriverFile, ReadsDateTimeTextsInEveryStoredForm) {
    struct Case {
        const char* stored;
        QDateTime expected;  // invalid: the text is kept
    } cases[] = {
        {"2024-02-29 13:14:15.016", QDateTime(QDate(2024, 2, 29), QTime(13, 14, 15, 16))},
        {"1999-12-31 23:59:59", QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59))},
        {"2024-02-29T13:14:15", QDateTime(QDate(2024, 2, 29), QTime(13, 14, 15))},
        {"2023-02-29 13:14:15.016", {}},  // no such day
        // forms the ISO reader takes
        {"2024-02-28 24:00:00.000", QDateTime(QDate(2024, 2, 29), QTime(0, 0))},
        {"2024-02-28 10:00:00,000", QDateTime(QDate(2024, 2, 28), QTime(10, 0))},
        {"2024-0a-28 10:00:00.000", {}},
        {"", {}},
    };
    auto db = openDatabase(path("dt.db"));
    db->NewCommand("CREATE TABLE `t` (`n` INT, `w` DATETIME)")->Execute();
    auto insert = db->NewCommand("INSERT INTO `t` VALUES (:n, :w)");
    insert->RefreshParams();
    // The values are bound as text, not as dates, so the column holds exactly the characters of
    // the case. The loop index becomes the sort key.
    for (int k = 0; k < int(std::size(cases)); ++k) {
        insert->GetParams().ParamByName("n").Value = k;
        insert->GetParams().ParamByName("w").Value = QString::fromLatin1(cases[k].stored);
        insert->Execute();
    }
    auto ds = db->NewDataset("SELECT * FROM `t` ORDER BY `n`");
    // Cases and rows advance together, which is why the query orders by the index. As an example,
    // 24:00 on 28 February 2024 reads as midnight of the 29th.
    for (const Case& c : cases) {
        ASSERT_FALSE(ds->Eof());
        const QVariant v = ds->FieldValue("w");
        // The type is checked before the value because toDateTime also converts a text variant;
        // the value alone would not show whether the driver had read a date.
        if (c.expected.isValid()) {
            EXPECT_EQ(v.metaType().id(), QMetaType::QDateTime) << c.stored;
            EXPECT_EQ(v.toDateTime(), c.expected) << c.stored;
        } else {
            EXPECT_EQ(v.metaType().id(), QMetaType::QString) << c.stored;
            EXPECT_EQ(v.toString(), QString::fromLatin1(c.stored));
        }
        ds->Next();
    }
}

// The refusal comes before anything runs: not even the first of the two tables exists afterwards.
// A comment after the last semicolon is no second statement.
TEST_F(DriverFile, RefusesMoreThanOneStatementPerCommand) {
    auto db = openDatabase(path("m.db"));
    EXPECT_THROW(db->NewCommand("CREATE TABLE a (x); CREATE TABLE b (y)")->Execute(),
                 EDADriverException);
    EXPECT_TRUE(db->GetTableNames().isEmpty());
    db->NewCommand("CREATE TABLE a (x); -- trailing comment\n")->Execute();
    EXPECT_EQ(db->GetTableNames(), QStringList{"a"});
    EXPECT_THROW(db->NewCommand("SELEC 1")->Execute(), EDADriverException);
}

// The table is created outside the transactions, so only the rows are at stake: the first is
// undone, the second stays.
TEST_F(DriverFile, TransactionsCommitAndRollBack) {
    auto db = openDatabase(path("t.db"));
    db->NewCommand("CREATE TABLE a (x)")->Execute();
    EXPECT_FALSE(db->GetInTransaction());
    db->BeginTransaction();
    EXPECT_TRUE(db->GetInTransaction());
    db->NewCommand("INSERT INTO a VALUES (1)")->Execute();
    // The table has no key of its own, so this is SQLite's rowid, readable while the transaction
    // is still open.
    EXPECT_EQ(db->GetLastAutoInc(), 1);
    db->RollbackTransaction();
    EXPECT_FALSE(db->GetInTransaction());
    EXPECT_EQ(column(*db, "SELECT count(*) FROM a"), "0");
    db->BeginTransaction();
    db->NewCommand("INSERT INTO a VALUES (2)")->Execute();
    db->CommitTransaction();
    EXPECT_EQ(column(*db, "SELECT x FROM a"), "2");
}

TEST_F(DriverFile, VacuumIntoWritesToTheBoundPath) {
    auto db = openDatabase(path("v.db"));
    runScript(*db, "CREATE TABLE a (x);\nINSERT INTO a VALUES ('kept')");
    // A target name that would break out of a quoted literal stays a file name.
    const QString target = path("it's a copy'); DROP TABLE a; --.db");
    // SQLite takes an expression after INTO, so the file name can be a parameter like any other
    // value.
    auto cmd = db->NewCommand("VACUUM INTO :backuplocation");
    cmd->RefreshParams();
    cmd->GetParams().ParamByName("backuplocation").Value = target;
    cmd->Execute();
    // This has to come before the target is opened, because openDatabase creates a missing file
    // and would hide that none was written.
    ASSERT_TRUE(QFileInfo::exists(target));
    EXPECT_EQ(column(*db, "SELECT x FROM a"), "kept");
    auto copy = openDatabase(target);
    EXPECT_EQ(column(*copy, "SELECT x FROM a"), "kept");
    // The plain form rewrites the database itself; like the other form it fails inside a
    // transaction, and none is open here.
    db->NewCommand("VACUUM")->Execute();
}

TEST_F(DriverFile, ExclusiveLockingKeepsOtherConnectionsOut) {
    auto db = openDatabase(path("x.db"));
    runScript(*db,
              "PRAGMA locking_mode = EXCLUSIVE;\nCREATE TABLE a (x);\nINSERT INTO a VALUES (1)");
    EXPECT_EQ(column(*db, "SELECT x FROM a"), "1");
    // Made with NewConnection and not opened here; its first query opens it. The same object is
    // used again below, so a refused query does not spoil the connection.
    auto other = TDAEUniDACDriver::Instance().NewConnection(sqliteConnectionString(path("x.db")));
    EXPECT_THROW(other->NewDataset("SELECT x FROM a"), EDADriverException);
    db->Close();  // closing releases the locks
    EXPECT_EQ(column(*other, "SELECT x FROM a"), "1");
}

// Commands kept by the connection are found by their SQL text and live until it closes. The
// exclusive mode makes a statement left behind visible: the second connection could then not read
// the file.
TEST_F(DriverFile, KeptCommandsAreOnePerTextAndLetTheFileGoOnClose) {
    auto db = openDatabase(path("k.db"));
    runScript(
        *db,
        "PRAGMA locking_mode = EXCLUSIVE;\nCREATE TABLE a (k, v);\nINSERT INTO a VALUES ('x', "
        "1);\nINSERT INTO a VALUES ('y', 2)");
    const QString select = QStringLiteral("SELECT v FROM a WHERE k = :k");
    // A reference into the connection's own store. Closing ends its use, so the test asks for the
    // command anew afterwards.
    IDASQLCommand& kept = db->CachedCommand(select);
    EXPECT_EQ(&db->CachedCommand(select), &kept);
    EXPECT_NE(&db->CachedCommand(QStringLiteral("SELECT k FROM a")), &kept);
    // Each run binds the values set for it: a key without a row reads none.
    for (const auto& [key, rows] : {std::pair{"x", 1}, {"nope", 0}, {"y", 1}}) {
        kept.GetParams().SetValue(QStringLiteral("k"), QString::fromLatin1(key));
        EXPECT_EQ(kept.OpenDataset()->RecordCount(), rows) << key;
    }
    // Closing finalizes the kept statements, so the file and its exclusive lock are let go.
    db->Close();
    // Reading through another connection succeeds only if Close really gave up both handle and
    // lock.
    auto other = TDAEUniDACDriver::Instance().NewConnection(sqliteConnectionString(path("k.db")));
    EXPECT_EQ(column(*other, "SELECT count(*) FROM a"), "2");
    other->Close();
    // After reopening, the text gets a kept command again, on the new handle.
    IDASQLCommand& again = db->CachedCommand(select);
    // The command was asked for while the connection was closed; running it opens the file again.
    again.GetParams().SetValue(QStringLiteral("k"), QStringLiteral("y"));
    auto ds = again.OpenDataset();
    ASSERT_EQ(ds->RecordCount(), 1);
    EXPECT_EQ(ds->Value(0).toLongLong(), 2);
    // The rows taken are the rows read, and the dataset keeps none.
    const auto rows =
        db->CachedCommand(QStringLiteral("SELECT k, v FROM a ORDER BY k")).OpenDataset();
    // Hands over the rows as vectors in column order. Ordered by k, index 1 is the row of y with
    // the value 2. The dataset then reports no rows and stands at its end.
    const auto taken = rows->TakeRows();
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[1], (std::vector<QVariant>{QStringLiteral("y"), qint64(2)}));
    EXPECT_EQ(rows->RecordCount(), 0);
    EXPECT_TRUE(rows->Eof());
}

TEST_F(DriverFile, AnswersSchemaQuestions) {
    auto db = openDatabase(path("s.db"));
    runScript(*db,
              "CREATE TABLE `b` (`k` NVARCHAR(32) NOT NULL, `n` INT NULL DEFAULT 1033, PRIMARY KEY "
              "(`k`));\n"
              "CREATE TABLE `a` (`x`);\nCREATE VIEW `v` AS SELECT 1");
    // The names come sorted, a before b although b was created first, and the view is listed apart
    // from the tables.
    EXPECT_EQ(db->GetTableNames(), (QStringList{"a", "b"}));
    EXPECT_EQ(db->GetViewNames(), QStringList{"v"});
    // Types and defaults are given as the text of the declaration, so the length stays part of the
    // type and 1033 is a string. Required follows NOT NULL.
    const auto fields = db->GetTableFields("b");
    ASSERT_EQ(fields.size(), 2);
    EXPECT_EQ(fields[0].SqlType, "NVARCHAR(32)");
    EXPECT_TRUE(fields[0].InPrimaryKey);
    EXPECT_TRUE(fields[0].Required);
    EXPECT_FALSE(fields[1].Required);
    EXPECT_EQ(fields[1].DefaultValue, "1033");
}

TEST_F(DriverFile, MissingFileIsCreatedOnlyWhenAsked) {
    // The connection string has no ForceCreateDatabase, so Open fails. The next check makes sure
    // the attempt left no empty file behind.
    EXPECT_THROW(TDAEUniDACDriver::Instance()
                     .NewConnection("UniDAC?AuxDriver=SQLite;Database=" + path("none.db") + ";")
                     ->Open(),
                 EDADriverException);
    EXPECT_FALSE(QFileInfo::exists(path("none.db")));
    // The connection is dropped at once; opening it is enough to create the file.
    openDatabase(path("made.db"));
    EXPECT_TRUE(QFileInfo::exists(path("made.db")));
}

TEST_F(DriverFile, ServesTheDatasetLayer) {
    auto db = openDatabase(path("d.db"));
    // Wraps the open connection for the dataset layer, which passes parameters as name and value
    // pairs and gets rows as plain vectors. It only refers to the connection, so that must outlive
    // it.
    TDASqlConnection sql(*db);
    sql.Execute("CREATE TABLE `t` (`k` NVARCHAR(32), `v` INT)", {});
    sql.BeginTransaction();
    // The apostrophe needs no escaping, since the value is bound. The row is then rolled back, so
    // the table holds only the one inserted after it.
    EXPECT_EQ(sql.Execute("INSERT INTO `t` VALUES (:k, :v)", {{"k", "a'b"}, {"v", 7}}), 1);
    sql.Rollback();
    sql.Execute("INSERT INTO `t` VALUES (:k, :v)", {{"k", "x"}, {"v", QVariant()}});
    const auto rows = sql.Query("SELECT `k`, `v` FROM `t` WHERE `k` = :k", {{"k", "x"}});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].toString(), "x");
    // A NULL column comes back as an invalid variant, the same form that was used to store it.
    EXPECT_FALSE(rows[0][1].isValid());
}

TEST_F(DriverFile, ParameterNamesIgnoreLetterCase) {
    auto db = openDatabase(path("c.db"));
    db->NewCommand("CREATE TABLE `t` (`a`, `b`)")->Execute();
    // Both the colon and the at sign start a parameter, and the sign is not part of the name used
    // to set it.
    auto cmd = db->NewCommand("INSERT INTO `t` VALUES (:Value, @other)");
    cmd->GetParams().SetValue("value", 1);
    cmd->GetParams().SetValue("OTHER", "x");
    // A value whose name does not occur in the statement is ignored, not refused.
    cmd->GetParams().SetValue("unused", 2);
    cmd->Execute();
    EXPECT_EQ(rows(*db, "SELECT * FROM `t`"), "1|x");
}

// A fetch written straight from the engine's rows is the stream of the rows the dataset layer
// reads, whatever a column holds: values of its declared type, of other types, damaged texts,
// dates in every stored form and outside the years the local offsets are cached for.
TEST_F(DriverFile, WritesFetchedRowsAsTheRowsRead) {
    using namespace fxn::dataset;
    // Each field is an SQL literal, so the case picks the kind of value SQLite stores. A column's
    // declared type only converts where it can: '12' in an INT column becomes a number, 'abc'
    // stays text and 2.7 stays a fraction. 5000000000 does not fit into 32 bits, and 300 and -129
    // do not fit into a signed byte.
    const struct {
        const char* s;  // NVARCHAR(32)
        const char* m;  // NTEXT
        const char* i;  // INT
        const char* k;  // TINYINT
        const char* d;  // DATETIME
        const char* b;  // BLOB
    } cases[] = {
        {"'text'", "'memo'", "42", "7", "'2024-02-29 13:14:15.016'", "X'00FF'"},
        {"NULL", "NULL", "NULL", "NULL", "NULL", "NULL"},
        {"''", "'caf\xC3\xA9 \xF0\x9F\x98\x80'", "-2147483648", "-128", "'1999-12-31 23:59:59'",
         "X''"},
        {"CAST(X'EFBBBF41' AS TEXT)", "CAST(X'41FF42C3' AS TEXT)", "2147483647", "127",
         "'2024-02-29T13:14:15'", "'text in a blob'"},
        {"12", "1.5", "'12'", "300", "'2023-02-29 13:14:15.016'", "5"},
        {"X'4142'", "-0.0", "'abc'", "-129", "''", "2.5"},
        {"'x'", "'y'", "2.7", "'9'", "45000.5", "NULL"},
        {"'x'", "'y'", "5000000000", "1.5", "3", "NULL"},
        {"'x'", "'y'", "-5000000000", "'x'", "'1800-01-01 00:00:00'", "NULL"},
        {"'x'", "'y'", "0", "0", "'9999-12-31 23:59:59.999'", "NULL"},
        {"'x'", "'y'", "0", "0", "'2024-0a-28 10:00:00.000'", "NULL"},
    };
    auto db = openDatabase(path("fetch.db"));
    TDASqlConnection sql(*db);
    sql.Execute(
        "CREATE TABLE `t` (`n` INT, `s` NVARCHAR(32), `m` NTEXT, `i` INT, `k` TINYINT, "
        "`d` DATETIME, `b` BLOB, `p` NVARCHAR(32))",
        {});
    for (int n = 0; n < int(std::size(cases)); ++n) {
        const auto& c = cases[n];
        // The row number is the first column. The last is the same 'P' in every row, which gives
        // the requests below something to filter by.
        QString values = QString::number(n);
        for (const char* v : {c.s, c.m, c.i, c.k, c.d, c.b}) values += ", " + QString::fromUtf8(v);
        sql.Execute("INSERT INTO `t` VALUES (" + values + ", 'P')", {});
    }
    // The fields stand in the order of the columns in CREATE TABLE, because the direct way relies
    // on the statement's columns being the table's fields.
    SchemaDef schema;
    schema.tables.push_back({QStringLiteral("t"),
                             {{QStringLiteral("n"), FieldType::Integer, 0, true, true},
                              {QStringLiteral("s"), FieldType::WideString, 32},
                              {QStringLiteral("m"), FieldType::WideMemo},
                              {QStringLiteral("i"), FieldType::Integer},
                              {QStringLiteral("k"), FieldType::ShortInt},
                              {QStringLiteral("d"), FieldType::DateTime},
                              {QStringLiteral("b"), FieldType::Blob},
                              {QStringLiteral("p"), FieldType::WideString, 32}}});
    // The same columns read under other types: every value the general way.
    TableDef swapped = schema.tables[0];
    swapped.name = QStringLiteral("u");
    // Texts of limited length are now read as dates and all others, even the blob, as texts. Only
    // n keeps its type.
    for (FieldDef& f : swapped.fields)
        if (f.name != QLatin1String("n"))
            f.type = f.type == FieldType::WideString ? FieldType::DateTime : FieldType::WideString;
    schema.tables.push_back(swapped);
    // A view gives the second table definition the same rows without storing them twice.
    sql.Execute("CREATE VIEW `u` AS SELECT * FROM `t`", {});
    TDADataService service(schema);
    // The requests cover a single table, two tables in one stream, and a filter that matches no
    // row, so a table without rows is compared as well.
    const std::vector<std::vector<TDATableRequest>> requests = {
        {{QStringLiteral("t"), -1, {}}},
        {{QStringLiteral("u"), -1, {}}, {QStringLiteral("t"), 3, {{QStringLiteral("p"), "P"}}}},
        {{QStringLiteral("t"), -1, {{QStringLiteral("p"), "none"}}}},
    };
    // The dates depend on the local zone. UTC has no offset, while Berlin changes between summer
    // and winter time.
    for (const char* zone : {"UTC", "Europe/Berlin"}) {
        // A null result means the variable was not set, which is not the same as set but empty;
        // the end of the loop restores either state.
        const QByteArray saved = qgetenv("TZ");
        qputenv("TZ", QByteArray(":") + zone);
        // The C library keeps the zone it has read until tzset, and the dataset layer caches
        // offsets of its own. Both must be renewed, or the second pass would still run with the
        // first zone.
        tzset();
        ForgetLocalOffsets();
        for (std::size_t r = 0; r < requests.size(); ++r) {
            const QByteArray stream = service.GetDataStream(sql, requests[r]);
            // Both sides start from the same request: one writes the stream while fetching, the
            // other reads the rows first and writes them afterwards. The bytes have to be equal.
            EXPECT_EQ(stream, WriteTables(service.GetData(sql, requests[r]))) << zone << r;
            // Equal streams could still share a mistake, so the stream is also read back.
            EXPECT_NO_THROW(ReadTables(stream));
        }
        // The loop above uses EXPECT and not ASSERT, so a mismatch does not leave the test before
        // the zone is restored for the tests after it.
        if (saved.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", saved);
        tzset();
        ForgetLocalOffsets();
    }
    // A statement whose columns are not the table's fields is refused.
    TDATableStreamWriter out(1);
    // The table is begun before the query, since QueryInto adds rows to an open table. The
    // statement yields one column where the table has eight fields.
    out.BeginTable(schema.tables[0]);
    EXPECT_THROW(sql.QueryInto("SELECT `n` FROM `t`", {}, schema.tables[0], out),
                 EDADriverException);
}
