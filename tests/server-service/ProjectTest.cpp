// The project service through the loaded library: a project's whole life (create, open, read
// every table, change rows through deltas and the server rules, content, locks, backup, vacuum,
// close), the typed errors of opening, and the guarantees between sessions and processes.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "DllClient.h"
#include "data/Fxn.Schemas.Fxn5.Dataset.h"
#include "platform/dataset/DataStreamer.h"

using namespace fxn;
using namespace fxn::remoting;
using namespace fxn::dataset;
using fxntest::Client;
using fxntest::ServerLibrary;

namespace {

// Drives the server library through whole project scenarios and checks both what a call answers
// and what is left on disk. One started library serves all tests of the Project fixture, while
// each test gets its own temporary folder and a freshly logged-in client. Helpers turn a call such
// as GetData or UpdateData into tables and deltas, and a server error arrives as a typed C++
// exception thrown by the call itself. Tests judge whether a project is held by the .lck file
// beside it, so most close their project before they check or reopen files.
// SecondProcess.OpenHelper does its work only when a Project test starts this binary again with an
// environment variable set.
constexpr char kRootTopic[] = "923BBCA384CB4BD1B935C8C7AA8AB7CC";
// Id of a status row that a new project already holds. Like the root topic, it must survive a
// delete sent by a client.
constexpr char kDefaultStatus[] = "921423C5A2124942A3A5AD9457115AB4";

// Shared by the tests of the suite; the fixture's client member dereferences it, so it is valid
// only between SetUpTestSuite and TearDownTestSuite.
ServerLibrary* gLib = nullptr;

class Project : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gLib = new ServerLibrary();
        ASSERT_TRUE(gLib->Start());
    }
    // Stop comes before the delete because the destructor unloads the library's code.
    static void TearDownTestSuite() {
        gLib->Stop();
        delete gLib;
        gLib = nullptr;
    }
    void SetUp() override { client.Login(); }

    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    // Replaces the last extension: /tmp/x/one.fxn gives /tmp/x/one.lck.
    static QString lck(const QString& p) {
        return p.left(p.lastIndexOf(QLatin1Char('.'))) + ".lck";
    }

    // Creates the project and leaves it open in the client's session; the result is the new
    // project's id, which later opens of the file are compared with.
    QString newProject(Client& c, const QString& p) {
        return c.Fxn5("NewProject", {Value::WideString(p)}).result.toString();
    }
    // Returns the id of the opened project. A refusal comes out as an exception, so there is no
    // empty result to test for. Without migrate, a file of an older schema is refused.
    QString open(Client& c, const QString& p, bool migrate = false) {
        return c.Fxn5("OpenProject", {Value::WideString(p), Value::Boolean(migrate)})
            .result.toString();
    }
    // The second argument is an empty array of request infos, which asks for the tables without
    // filter or limit settings.
    std::vector<TDATableData> read(Client& c, const QStringList& tables) {
        return ReadTables(c.Fxn5("GetData", {StringArray(tables),
                                             Value::Array(QStringLiteral("TableRequestInfoArray"))})
                              .result.toBinary());
    }
    TDATableData table(Client& c, const char* name) {
        return read(c, {QString::fromLatin1(name)}).front();
    }
    // Sends the deltas and decodes the server's answer against the same schema they were written
    // with. The answer carries each change's status and the values the server set itself, not a
    // copy of what was sent.
    std::vector<TDADelta> update(Client& c, const std::vector<TDADelta>& deltas) {
        QByteArray bytes = WriteDeltas(deltas, data::ServedSchemaDef());
        return ReadDeltas(c.Fxn5("UpdateData", {Value::Binary(bytes)}).result.toBinary(),
                          data::ServedSchemaDef());
    }
    // A delta of a table carrying all its fields.
    static TDADelta delta(const char* name) {
        // Field names are taken in schema order, and set finds positions by name, so a test fills
        // just the fields it cares about and the others stay absent.
        TDADelta d;
        d.TableName = QString::fromLatin1(name);
        for (const FieldDef& f : data::ServedSchemaDef().Find(d.TableName)->fields)
            d.FieldNames << f.name;
        return d;
    }
    // Marks the value as present, so passing a null QVariant sends an explicit null, which differs
    // from a field not set at all. With old true the value goes to the old side, which tells an
    // update or delete which row is meant.
    static void set(TDADelta& d, TDADeltaChange& c, const char* field, QVariant v,
                    bool old = false) {
        std::size_t i = d.FieldIndex(QString::fromLatin1(field));
        (old ? c.Old(i) : c.New(i)) = DeltaValue{true, std::move(v)};
    }
    // Library items the project holds, so that their contents may be set.
    void newLibraryItems(Client& c, const QStringList& ids) {
        // Sends all items as inserts of one delta, numbered from 1. Each id doubles as the
        // caption, so three ids give changes 1, 2 and 3.
        std::vector<TDADelta> deltas{delta("libraryitems")};
        int n = 0;
        for (const QString& id : ids) {
            TDADeltaChange& ins = deltas[0].Add(TDADeltaChangeType::ctInsert, ++n);
            set(deltas[0], ins, "idlibraryitems", id);
            set(deltas[0], ins, "kind", 1);
            set(deltas[0], ins, "caption", id);
        }
        update(c, deltas);
    }
    // Returns a pointer into the rows of t, so t must live as long as the pointer is used. Null
    // means that no row has the key; a row whose field is null gives a valid pointer to a null
    // QVariant. The first matching row wins.
    static const QVariant* find(const TDATableData& t, const char* keyField, const QString& key,
                                const char* field) {
        int k = t.Schema.IndexOf(QString::fromLatin1(keyField));
        int f = t.Schema.IndexOf(QString::fromLatin1(field));
        for (const auto& row : t.Rows)
            if (row[k].toString() == key) return &row[f];
        return nullptr;
    }
    // Changes a project file with SQLite directly, past the server's rules. Use it on a file that
    // no session holds open.
    static void exec(const QString& file, const char* sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }

    // Project files live in memory where the system offers it: creating a project syncs the
    // file a few hundred times, which costs seconds on a disk.
    static QString tempRoot() {
        return QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                   ? QStringLiteral("/dev/shm/fxn-server-service-XXXXXX")
                   : QDir::tempPath() + QStringLiteral("/fxn-server-service-XXXXXX");
    }
    // Declared before client, so it is destroyed after it; QTemporaryDir then removes the folder
    // with everything in it. The X characters of the template are replaced by a unique ending.
    QTemporaryDir dir{tempRoot()};
    // googletest runs SetUpTestSuite before it constructs the first fixture object, so gLib is set
    // by now.
    Client client{*gLib};
};

}  // namespace

// The steps build on each other: rows inserted first are changed, deleted and reread later, and
// the surviving topic's caption must show up in the table of contents near the end.
TEST_F(Project, WholeLifeThroughTheLibrary) {
    const QString file = path("manual.fxn");
    QString id = newProject(client, file);
    ASSERT_EQ(id.size(), 32);
    EXPECT_TRUE(QFile::exists(lck(file)));
    EXPECT_TRUE(client.Fxn5("CloseProject").result.toBool());
    EXPECT_FALSE(QFile::exists(lck(file)));
    EXPECT_EQ(open(client, file), id);

    // Every table reads; rows of every table but fxnmeta belong to the session's project.
    QStringList names;
    for (const TableDef& t : data::ServedSchemaDef().tables) names << t.name;
    std::vector<TDATableData> all = read(client, names);
    // The served schema has twenty tables and the answer must hold one for each name asked; a
    // table added to the schema changes this number.
    ASSERT_EQ(all.size(), 20u);
    for (const TDATableData& t : all) {
        int p = t.Schema.IndexOf(QStringLiteral("idproject"));
        // This table is exempt from the project check, and only has to hold some rows.
        if (t.Schema.name == QLatin1String("fxnmeta")) {
            EXPECT_FALSE(t.Rows.empty());
            continue;
        }
        // Stops the test if the column is missing, since p is used as a row index below.
        ASSERT_GE(p, 0) << t.Schema.name.toStdString();
        for (const auto& row : t.Rows)
            EXPECT_EQ(row[p].toString(), id) << t.Schema.name.toStdString();
    }
    EXPECT_NE(find(table(client, "topics"), "idtopics", kRootTopic, "caption"), nullptr);
    // A new project starts with eight builds.
    EXPECT_EQ(table(client, "builds").Rows.size(), 8u);

    // Inserts, updates and deletes through the rules.
    std::vector<TDADelta> deltas{delta("topics"), delta("status")};
    TDADelta& topics = deltas[0];
    // Two values here are meant to be replaced by the server: the null caption becomes "New
    // topic", and the foreign project id becomes the id of the session's project.
    TDADeltaChange& ins = topics.Add(TDADeltaChangeType::ctInsert, 1);
    set(topics, ins, "idtopics", QStringLiteral("A1000000000000000000000000000001"));
    set(topics, ins, "idparent", QString::fromLatin1(kRootTopic));
    set(topics, ins, "caption", QVariant());
    set(topics, ins, "idproject", QStringLiteral("SOMEOTHERPROJECT"));
    // The icon index of -5 is out of range on purpose; the row read back further down holds -1.
    TDADeltaChange& ins2 = topics.Add(TDADeltaChangeType::ctInsert, 2);
    set(topics, ins2, "idtopics", QStringLiteral("A1000000000000000000000000000002"));
    set(topics, ins2, "caption", QStringLiteral("Second"));
    set(topics, ins2, "iconindex", -5);
    // A delete names its row by the old key value. This one and the status delete below aim at
    // rows the project must keep.
    TDADeltaChange& delRoot = topics.Add(TDADeltaChangeType::ctDelete, 3);
    set(topics, delRoot, "idtopics", QString::fromLatin1(kRootTopic), true);
    TDADeltaChange& delStatus = deltas[1].Add(TDADeltaChangeType::ctDelete, 4);
    set(deltas[1], delStatus, "idstatus", QString::fromLatin1(kDefaultStatus), true);
    std::vector<TDADelta> answer = update(client, deltas);
    ASSERT_EQ(answer.size(), 2u);
    // A carried-out change is marked resolved. The two protected deletes stay pending instead of
    // raising an error, so the rest of the same update still goes through.
    EXPECT_EQ(answer[0].Changes[0].Status(), TDAChangeStatus::csResolved);
    EXPECT_EQ(answer[0].Changes[2].Status(), TDAChangeStatus::csPending);  // root delete skipped
    EXPECT_EQ(answer[1].Changes[0].Status(), TDAChangeStatus::csPending);
    // The refreshed row comes back with what the server stored.
    EXPECT_EQ(
        answer[0].Changes[0].New(answer[0].FieldIndex(QStringLiteral("caption"))).value.toString(),
        QStringLiteral("New topic"));
    // Only what the server set comes back: values kept as sent and old values are absent.
    EXPECT_FALSE(answer[0].Changes[1].New(answer[0].FieldIndex(QStringLiteral("caption"))).present);
    // The key was stored just as sent, so the answer leaves it out.
    EXPECT_FALSE(
        answer[0].Changes[0].New(answer[0].FieldIndex(QStringLiteral("idtopics"))).present);
    EXPECT_FALSE(
        answer[0].Changes[2].Old(answer[0].FieldIndex(QStringLiteral("idtopics"))).present);

    // Reads the table anew, because the answer shows only what the server chose to send back and
    // this shows what was stored.
    TDATableData t = table(client, "topics");
    EXPECT_EQ(find(t, "idtopics", "A1000000000000000000000000000001", "caption")->toString(),
              QStringLiteral("New topic"));
    EXPECT_EQ(find(t, "idtopics", "A1000000000000000000000000000001", "idproject")->toString(), id);
    EXPECT_FALSE(find(t, "idtopics", "A1000000000000000000000000000001", "datecreated")->isNull());
    EXPECT_EQ(find(t, "idtopics", "A1000000000000000000000000000002", "iconindex")->toInt(), -1);
    EXPECT_NE(find(t, "idtopics", kRootTopic, "caption"), nullptr);
    EXPECT_NE(find(table(client, "status"), "idstatus", kDefaultStatus, "caption"), nullptr);

    // An update cleans a changed caption and stamps the modification time; a delete removes.
    std::vector<TDADelta> second{delta("topics")};
    // The update finds its row by the old key. The new caption holds a tab and a line break, which
    // are removed and not turned into spaces: "Sec\tond\r\n" is stored as "Second".
    TDADeltaChange& upd = second[0].Add(TDADeltaChangeType::ctUpdate, 5);
    set(second[0], upd, "idtopics", QStringLiteral("A1000000000000000000000000000002"), true);
    set(second[0], upd, "caption", QStringLiteral("Second"), true);
    set(second[0], upd, "caption", QStringLiteral("Sec\tond\r\n"));
    TDADeltaChange& del = second[0].Add(TDADeltaChangeType::ctDelete, 6);
    set(second[0], del, "idtopics", QStringLiteral("A1000000000000000000000000000001"), true);
    const std::vector<TDADelta> secondAnswer = update(client, second);
    const std::size_t caption = secondAnswer[0].FieldIndex(QStringLiteral("caption"));
    // The cleaned caption differs from the one sent, so it comes back, while the old value does
    // not.
    EXPECT_EQ(secondAnswer[0].Changes[0].New(caption).value.toString(), QStringLiteral("Second"));
    EXPECT_FALSE(secondAnswer[0].Changes[0].Old(caption).present);
    t = table(client, "topics");
    EXPECT_EQ(find(t, "idtopics", "A1000000000000000000000000000002", "caption")->toString(),
              QStringLiteral("Second"));
    EXPECT_FALSE(find(t, "idtopics", "A1000000000000000000000000000002", "datemodified")->isNull());
    // A null pointer here means that the row itself is gone, not that its caption is null.
    EXPECT_EQ(find(t, "idtopics", "A1000000000000000000000000000001", "caption"), nullptr);

    // Topic content comes back byte for byte.
    QByteArray content;
    // Runs through all 256 byte values four times, so zero bytes and bytes that are no valid text
    // are covered too.
    for (int i = 0; i < 1024; ++i) content.append(static_cast<char>(i % 256));
    EXPECT_TRUE(client
                    .Fxn5("SetTopicContent", {Value::WideString(QString::fromLatin1(kRootTopic)),
                                              Value::Binary(content)})
                    .result.toBool());
    EXPECT_EQ(client.Fxn5("GetTopicContent", {Value::WideString(QString::fromLatin1(kRootTopic))})
                  .result.toBinary(),
              content);

    // Library-item content: its checksum is md5sum's digest; empty content has the empty text.
    const QString item = QStringLiteral("B1000000000000000000000000000001");
    // The item's row has to exist before content can be set for it.
    newLibraryItems(client, {item});
    client.Fxn5("SetLibraryItemContent", {Value::WideString(item), Value::Binary(content)});
    QString checksum =
        client.Fxn5("GetLibraryItemContentChecksum", {Value::WideString(item)}).result.toString();
    // The same bytes go to a file so that an independent program can compute the digest to compare
    // with. The file is closed before md5sum reads it, which writes out buffered data.
    QFile bytes(path("content.bin"));
    ASSERT_TRUE(bytes.open(QIODevice::WriteOnly));
    bytes.write(content);
    bytes.close();
    QProcess md5;
    md5.start(QStringLiteral("md5sum"), {bytes.fileName()});
    ASSERT_TRUE(md5.waitForFinished());
    // md5sum prints 32 hex digits followed by the file name, so only the first 32 characters are
    // compared.
    EXPECT_EQ(checksum, QString::fromLatin1(md5.readAllStandardOutput().left(32)));
    // Replaces the earlier content with nothing. The checksum must then be empty, not the digest
    // of zero bytes.
    client.Fxn5("SetLibraryItemContent", {Value::WideString(item), Value::Binary({})});
    EXPECT_EQ(
        client.Fxn5("GetLibraryItemContentChecksum", {Value::WideString(item)}).result.toString(),
        QString());

    // A resource lock, seen and released.
    Value topicKind = Value::Enum(QStringLiteral("FxnResourceType"), 1);
    // The lock is held on the pair of kind and id. The id used here is that of a library item
    // although the kind is the topic one, and the server accepts it.
    EXPECT_TRUE(
        client.Fxn5("LockResource", {topicKind, Value::WideString(item), Value::Boolean(false)})
            .result.toBool());
    CallResult locked = client.Fxn5("IsResourceLocked", {topicKind, Value::WideString(item)});
    EXPECT_TRUE(locked.result.toBool());
    EXPECT_GT(locked.Out(QStringLiteral("aLockedDateTime")).toDouble(), 40000.0);
    client.Fxn5("UnlockResource", {topicKind, Value::WideString(item)});
    EXPECT_FALSE(
        client.Fxn5("IsResourceLocked", {topicKind, Value::WideString(item)}).result.toBool());

    // Backup, vacuum, the table of contents, close.
    const QString backup = path("backup.fxn");
    EXPECT_TRUE(client.Fxn5("BackupProject", {Value::WideString(backup)}).result.toBool());
    // The backup is read straight from disk to show it is an ordinary database file. The
    // comparison covers the 15 visible characters of SQLite's 16-byte header and leaves out its
    // closing zero.
    QFile b(backup);
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    EXPECT_EQ(b.read(15), QByteArray("SQLite format 3"));
    EXPECT_TRUE(client.Fxn5("VacuumProject").result.toBool());
    EXPECT_TRUE(
        client.Fxn5("GetDbVersion").result.toString().startsWith(QStringLiteral("SQLite: 3.")));
    // This operation belongs to another service and takes a file path, not the session's project;
    // it must work while this session still has the file open.
    QString toc = client
                      .Call(contract::kServiceProjects, "GetTableOfContentsAsIndentedString",
                            {Value::WideString(file)})
                      .result.toString();
    EXPECT_TRUE(toc.contains(QStringLiteral("Second"))) << toc.toStdString();
    EXPECT_TRUE(client.Fxn5("CloseProject").result.toBool());
    EXPECT_FALSE(QFile::exists(lck(file)));
    // The backup carries the id of the project it was made from.
    EXPECT_EQ(open(client, backup), id);
    client.Fxn5("CloseProject");
}

// Mixes large, small and absent contents of topics and library items, so that bytes left over from
// one read would show up in the next. The same sequence is repeated after a vacuum and after
// reopening.
TEST_F(Project, EveryContentReadAnswersItsOwnItemsBytes) {
    const QString file = path("contents.fxn");
    newProject(client, file);
    const QString topicA = QString::fromLatin1(kRootTopic);
    const QString topicB = QStringLiteral("A2000000000000000000000000000002");
    const QString item = QStringLiteral("B2000000000000000000000000000001");
    {
        // Contents go to topics the project holds.
        std::vector<TDADelta> deltas{delta("topics")};
        TDADeltaChange& ins = deltas[0].Add(TDADeltaChangeType::ctInsert, 1);
        set(deltas[0], ins, "idtopics", topicB);
        set(deltas[0], ins, "idparent", topicA);
        update(client, deltas);
    }
    QByteArray large(3 * 1024 * 1024, Qt::Uninitialized);
    // The values repeat every 251 bytes, which does not line up with block sizes that are powers
    // of two, so a shifted or repeated block is noticed. Byte 35 is 245 and byte 36 is 252 % 251 =
    // 1.
    for (qsizetype i = 0; i < large.size(); ++i) large[i] = static_cast<char>((i * 7) % 251);
    // The length is passed because the data starts with a zero byte, where a plain C string would
    // end: one zero, five letters and 0xff make 7.
    const QByteArray small("\0small\xff", 7);
    auto setTopic = [&](const QString& id, const QByteArray& bytes) {
        client.Fxn5("SetTopicContent", {Value::WideString(id), Value::Binary(bytes)});
    };
    auto topic = [&](const QString& id) {
        return client.Fxn5("GetTopicContent", {Value::WideString(id)}).result.toBinary();
    };
    auto libraryItem = [&](const QString& id) {
        return client.Fxn5("GetLibraryItemContent", {Value::WideString(id)}).result.toBinary();
    };
    newLibraryItems(client, {item});
    setTopic(topicA, large);
    setTopic(topicB, small);
    client.Fxn5("SetLibraryItemContent", {Value::WideString(item), Value::Binary(small + small)});
    // Reads one after another, as a build makes them: one without content after one with.
    auto readAll = [&](const char* when) {
        struct Case {
            QByteArray got, want;
        };
        // The initialisers run from first to last, so the calls happen in the order written here.
        // That order is the point of the test: each read without content follows one that returned
        // bytes.
        const Case cases[] = {
            {topic(topicA), large},
            {topic(QStringLiteral("A2000000000000000000000000000009")), {}},
            {topic(topicB), small},
            {libraryItem(item), small + small},
            {libraryItem(topicA), {}},
            {topic(topicA), large},
        };
        // Compares inside EXPECT_TRUE so that a mismatch prints the read's index and not megabytes
        // of content.
        for (std::size_t i = 0; i < std::size(cases); ++i)
            EXPECT_TRUE(cases[i].got == cases[i].want) << when << ", read " << i;
    };
    readAll("first");
    // A replaced content is read back, not the one read before.
    setTopic(topicB, large.left(100));
    // The topic goes from 7 bytes to 100 and back to 7, so both a longer and a shorter replacement
    // are covered.
    EXPECT_EQ(topic(topicB), large.left(100));
    setTopic(topicB, small);
    // VACUUM rebuilds the database file and can renumber its rows, so nothing remembered about
    // where a content sits may be relied on afterwards.
    EXPECT_TRUE(client.Fxn5("VacuumProject").result.toBool());
    readAll("after the vacuum");
    client.Fxn5("CloseProject");
    // Opening the file again shows that the contents reached the disk and were not just held by
    // the session.
    open(client, file);
    readAll("after reopening");
    client.Fxn5("CloseProject");
}

TEST_F(Project, OpeningRefusesFilesWithTypedErrorsAndLeavesNoLock) {
    const QString good = path("good.fxn");
    newProject(client, good);
    client.Fxn5("CloseProject");
    // Returns the full path. The QFile is closed as it goes out of scope, so the bytes are on disk
    // before the server opens the file.
    auto write = [&](const char* name, const QByteArray& bytes) {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    // The first bytes decide the error: XML text is answered with version 2 as the one to migrate
    // with, a ZIP signature with version 3. The single byte after them is too little to recognise
    // anything.
    const QString xml = write("xml.fxn", "<?xml version=\"1.0\"?>");
    const QString zip = write("zip.fxn", "PK\x03\x04");
    const QString one = write("one.fxn", "S");
    const QString tooNew = path("new.fxn");
    ASSERT_TRUE(QFile::copy(good, tooNew));
    // Raises the stored schema version above the one the server knows. It works on a copy, so the
    // good project stays usable as a source.
    exec(tooNew, "UPDATE `fxnmeta` SET `value` = '8000' WHERE `key` = 'SchemaVersion'");
    const QString readOnly = path("readonly.fxn");
    ASSERT_TRUE(QFile::copy(good, readOnly));
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0444), 0);

    // Catches the exception by hand because its fields are checked too, which EXPECT_THROW does
    // not offer. For version 2 the message must contain "version 2.9". An exception of another
    // type leaves the lambda and fails the test.
    auto expectTooOld = [&](const QString& file, int version) {
        try {
            open(client, file);
            ADD_FAILURE() << "opened " << file.toStdString();
        } catch (const EFxnProjectIsTooOldException& e) {
            EXPECT_EQ(e.VersionToUseToMigrate, version);
            EXPECT_TRUE(e.Message().contains(QStringLiteral("version %1.9").arg(version)));
            EXPECT_TRUE(
                e.Message().startsWith(QStringLiteral("An exception was raised on the server: ")));
        }
    };
    expectTooOld(xml, 2);
    expectTooOld(zip, 3);
    EXPECT_THROW(open(client, one), EFxnProjectFormatIsUnknownException);
    EXPECT_THROW(open(client, tooNew), EFxnProjectIsTooNewException);
    EXPECT_THROW(open(client, readOnly), EFxnProjectFileIsReadOnlyException);
    EXPECT_THROW(open(client, path("missing.fxn")), EFxnProjectFileDoesntExistException);
    // A refused open must leave no lock file behind, or the file would look as if it were in use.
    for (const QString& f : {xml, zip, one, tooNew, readOnly})
        EXPECT_FALSE(QFile::exists(lck(f))) << f.toStdString();
    // The session is left without a project.
    EXPECT_THROW(
        client.Fxn5("GetTopicContent", {Value::WideString(QString::fromLatin1(kRootTopic))}),
        EROUnregisteredServerException);
}

// Run as a second process by the test below: opens FXN_OPEN_IN_CHILD and exits 0 when the
// server answers with the locked error.
TEST(SecondProcess, OpenHelper) {
    // In an ordinary run the variable is unset and the test skips itself.
    QByteArray file = qgetenv("FXN_OPEN_IN_CHILD");
    if (file.isEmpty()) GTEST_SKIP() << "only run as a child process";
    // This process loads and starts a library of its own, since the parent's server state is not
    // shared with it.
    ServerLibrary lib;
    ASSERT_TRUE(lib.Start());
    Client c(lib);
    c.Login();
    // The exit code tells the parent what happened: 0 for the locked error, 1 when the open went
    // through, 2 for another exception.
    int code = 1;
    try {
        c.Fxn5("OpenProject", {Value::WideString(QString::fromUtf8(file)), Value::Boolean(false)});
    } catch (const EFxnProjectIsLockedException&) {
        code = 0;
    } catch (...) {
        code = 2;
    }
    lib.Stop();
    // Ends the process at once with this code, without static destructors or the test runner's own
    // exit code, which would replace it.
    std::_Exit(code);
}

// Keeps the project open here while a child process tries to open the same file; the child's exit
// code is the result.
TEST_F(Project, ASecondProcessGetsTheLockedError) {
    const QString file = path("shared.fxn");
    newProject(client, file);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FXN_OPEN_IN_CHILD"), file);
    child.setProcessEnvironment(env);
    // FXN_TEST_SELF must hold the path of this test binary. The filter limits the child to the
    // helper test, so it does not run this one again.
    child.start(QFile::decodeName(qgetenv("FXN_TEST_SELF")),
                {QStringLiteral("--gtest_filter=SecondProcess.*")});
    // Also false when the child could not be started, so a wrong path fails here and not at the
    // exit code.
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
    client.Fxn5("CloseProject");
    // The child's failed attempt must not keep the owner from removing its own lock file.
    EXPECT_FALSE(QFile::exists(lck(file)));
}

// Follows one lock file through three sessions. It has to stay as long as one of them holds the
// project, and go with the last.
TEST_F(Project, SessionsKeepTheirProjectsApart) {
    const QString file = path("one.fxn");
    const QString id = newProject(client, file);
    // Reopening the open project closes it first and keeps the lock.
    EXPECT_EQ(open(client, file), id);
    EXPECT_TRUE(QFile::exists(lck(file)));
    // Content operations need an open project.
    Client other(*gLib);
    other.Login(QStringLiteral("ann"));
    // The other session is logged in but has opened nothing; the project open in the first session
    // must not serve it.
    EXPECT_THROW(other.Fxn5("SetTopicContent", {Value::WideString(QString::fromLatin1(kRootTopic)),
                                                Value::Binary("x")}),
                 EROUnregisteredServerException);
    // Another session of this server shares the open file: one lock for both, and closing it
    // in one session leaves the other's hold.
    EXPECT_EQ(open(other, file), id);
    other.Fxn5("CloseProject");
    EXPECT_TRUE(QFile::exists(lck(file)));
    // The first session's hold outlived the other's close, and it can still reopen the file.
    EXPECT_EQ(open(client, file), id);
    // A resource lock goes with the session that took it.
    Value kind = Value::Enum(QStringLiteral("FxnResourceType"), 0);
    // This session closed its project above, so the resource lock belongs to the session itself
    // and needs no open project.
    other.Fxn5("LockResource",
               {kind, Value::WideString(QStringLiteral("X")), Value::Boolean(false)});
    EXPECT_TRUE(client.Fxn5("IsResourceLocked", {kind, Value::WideString(QStringLiteral("X"))})
                    .result.toBool());
    // Logout releases the resource lock without an unlock call, as the next check from the first
    // session shows.
    other.Call(contract::kServiceLogin, "Logout");
    EXPECT_FALSE(client.Fxn5("IsResourceLocked", {kind, Value::WideString(QStringLiteral("X"))})
                     .result.toBool());
    // Logging out closes the session's project: another session can open it then.
    client.Call(contract::kServiceLogin, "Logout");
    // The first session was the last to hold the project, so its logout removes the lock file
    // although CloseProject was not called.
    EXPECT_FALSE(QFile::exists(lck(file)));
    Client third(*gLib);
    third.Login();
    EXPECT_EQ(open(third, file), id);
    third.Fxn5("CloseProject");
}

// Two sessions of one user (two windows) hold a topic's lock one at a time: the second is
// refused until it forces, and neither gives up the other's lock.
TEST_F(Project, TheSameUsersSecondSessionIsRefusedTheLock) {
    const QString file = path("windows.fxn");
    const QString id = newProject(client, file);
    Client second(*gLib);
    // Logs in with the same empty user name as the fixture's client, so only the session tells the
    // two apart.
    second.Login();
    EXPECT_EQ(open(second, file), id);
    const Value kind = Value::Enum(QStringLiteral("FxnResourceType"), 1);
    const Value topic = Value::WideString(QStringLiteral("T1"));
    auto lock = [&](Client& c, bool force) {
        return c.Fxn5("LockResource", {kind, topic, Value::Boolean(force)}).result.toBool();
    };
    auto locked = [&](Client& c) {
        return c.Fxn5("IsResourceLocked", {kind, topic}).result.toBool();
    };
    EXPECT_TRUE(lock(client, false));
    EXPECT_TRUE(lock(client, false));  // again by the session holding it
    EXPECT_FALSE(lock(second, false));
    // An unlock by a session that does not hold the lock raises no error and changes nothing.
    second.Fxn5("UnlockResource", {kind, topic});
    EXPECT_TRUE(locked(client));
    EXPECT_TRUE(lock(second, true));
    // After the forced takeover the former holder is refused like any other session, even though
    // it had the lock first.
    EXPECT_FALSE(lock(client, false));
    second.Fxn5("UnlockResource", {kind, topic});
    EXPECT_FALSE(locked(client));
    // Once the holder has released the lock, it can be taken without force.
    EXPECT_TRUE(lock(client, false));
    second.Fxn5("CloseProject");
    client.Fxn5("CloseProject");
}

// Copying leaves the session on the original file, while moving takes the session along to the new
// name. The lock files show which file is open after each step.
TEST_F(Project, CopyAndMoveKeepTheFilesWhole) {
    const QString file = path("orig.fxn");
    const QString id = newProject(client, file);
    // Copying a project onto its own file is refused even with the second argument true, which
    // keeps the open file from being overwritten by itself.
    EXPECT_THROW(client.Fxn5("CopyProject", {Value::WideString(file), Value::Boolean(true)}),
                 EROUnregisteredServerException);
    EXPECT_TRUE(
        client.Fxn5("CopyProject", {Value::WideString(path("copy.fxn")), Value::Boolean(false)})
            .result.toBool());
    EXPECT_TRUE(QFile::exists(path("copy.fxn")));
    EXPECT_TRUE(QFile::exists(lck(file)));  // the first file is open again
    // The copy is only written, not opened, so it gets no lock file.
    EXPECT_FALSE(QFile::exists(lck(path("copy.fxn"))));
    EXPECT_TRUE(client.Fxn5("MoveProject", {Value::WideString(path("moved.fxn"))}).result.toBool());
    // After the move the project exists under the new name alone, and the lock has moved with it.
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(QFile::exists(lck(path("moved.fxn"))));
    // The moved project stays open.
    EXPECT_FALSE(table(client, "topics").Rows.empty());
    // No temporary file may remain beside the projects; hidden files are listed as well, so one
    // with a leading dot would be found.
    EXPECT_EQ(
        QDir(dir.path()).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden).size(),
        0);
    client.Fxn5("CloseProject");
    // The copy is a complete project of its own and keeps the original's id.
    EXPECT_EQ(open(client, path("copy.fxn")), id);
    client.Fxn5("CloseProject");
}

// Tries three ways to bring SQL text in: a command, a table name and a filter. Each has to raise
// an error, and the table must still have its rows at the end.
TEST_F(Project, RawSqlAndOutsideNamesAreRefused) {
    newProject(client, path("sql.fxn"));
    EXPECT_THROW(
        client.Fxn5("SQLExecuteCommand", {Value::Utf8String(QStringLiteral("DELETE FROM topics"))}),
        EROUnregisteredServerException);
    // The name is compared as a whole and is no served table, so it is refused and not cut at the
    // semicolon.
    EXPECT_THROW(read(client, {QStringLiteral("topics; DROP TABLE topics")}),
                 EROUnregisteredServerException);
    // Fills in a complete request info, so the call differs from an accepted one by the info it
    // carries: the filter text "1=1".
    Value info = Value::Struct(QStringLiteral("TableRequestInfo"));
    info.addMember(QStringLiteral("UserFilter"), Value::Utf8String(QStringLiteral("1=1")));
    info.addMember(QStringLiteral("IncludeSchema"), Value::Boolean(true));
    info.addMember(QStringLiteral("MaxRecords"), Value::Int32(-1));
    info.addMember(QStringLiteral("Parameters"),
                   Value::Array(QStringLiteral("DataParameterArray")));
    EXPECT_THROW(
        client.Fxn5("GetData", {StringArray({QStringLiteral("topics")}),
                                Value::Array(QStringLiteral("TableRequestInfoArray"), {info})}),
        EROUnregisteredServerException);
    // Covers the refused attempts together: a DELETE or DROP that had run would leave no rows to
    // read.
    EXPECT_FALSE(table(client, "topics").Rows.empty());
    client.Fxn5("CloseProject");
}

// The session has no project open while it asks for the table of contents, so the call depends on
// the path alone and must release the file when it is done.
TEST_F(Project, TableOfContentsReadsWithoutCreatingOrKeepingFiles) {
    const QString file = path("toc.fxn");
    newProject(client, file);
    client.Fxn5("CloseProject");
    auto toc = [&](const QString& p) {
        return client
            .Call(contract::kServiceProjects, "GetTableOfContentsAsIndentedString",
                  {Value::WideString(p)})
            .result.toString();
    };
    // A project that was just created and closed is readable; only the absence of an error matters
    // here, not the text.
    EXPECT_NO_THROW(toc(file));
    EXPECT_FALSE(QFile::exists(lck(file)));
    // A missing file is refused and not created; a file that is no database is refused.
    EXPECT_THROW(toc(path("absent.fxn")), EROUnregisteredServerException);
    // SQLite creates a missing file when it opens one in its default mode, so the absence of the
    // file afterwards is checked on its own.
    EXPECT_FALSE(QFile::exists(path("absent.fxn")));
    QFile text(path("text.fxn"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    // The text starts with the same two letters as a SQLite header, so looking at those alone
    // would not be enough to refuse it.
    text.write("SQ but no database");
    text.close();
    EXPECT_THROW(toc(text.fileName()), EROUnregisteredServerException);
    // The file stays free for opening.
    EXPECT_FALSE(open(client, file).isEmpty());
    client.Fxn5("CloseProject");
}

// The answer lists other items with equal bytes and leaves out the item asked about: for L1 it is
// L2, not L1 and L2.
TEST_F(Project, LibraryItemsWithTheSameContent) {
    newProject(client, path("same.fxn"));
    auto setContent = [&](const char* id, const QByteArray& bytes) {
        client.Fxn5("SetLibraryItemContent",
                    {Value::WideString(QString::fromLatin1(id)), Value::Binary(bytes)});
    };
    newLibraryItems(client, {"L1", "L2", "L3"});
    setContent("L1", "same bytes");
    setContent("L2", "same bytes");
    // The equal length makes sure that content is compared and not just size.
    setContent("L3", "same bytez");  // same length, one byte differs
    auto same = [&](const QStringList& excluded) {
        return ToStringList(
            client
                .Fxn5("GetLibraryItemsWithSameContent",
                      {Value::WideString(QStringLiteral("L1")), StringArray(excluded)})
                .result);
    };
    EXPECT_EQ(same({}), QStringList{QStringLiteral("L2")});
    // An excluded id is dropped from the answer even though its content matches.
    EXPECT_TRUE(same({QStringLiteral("L2")}).isEmpty());
    EXPECT_TRUE(client.Fxn5("DeleteLibraryItemContent", {Value::WideString(QStringLiteral("L2"))})
                    .result.toBool());
    // With L2's content deleted, nothing equals L1 any more; L3 still differs in its last byte.
    EXPECT_TRUE(same({}).isEmpty());
    client.Fxn5("CloseProject");
}

TEST_F(Project, OlderSchemasMigrateOnlyWhenAsked) {
    const QString file = path("old.fxn");
    const QString id = newProject(client, file);
    client.Fxn5("CloseProject");
    // Only the stored version number is lowered, while the tables stay as the server made them.
    // That is enough for the file to be treated as an older schema.
    exec(file, "UPDATE `fxnmeta` SET `value` = '6000' WHERE `key` = 'SchemaVersion'");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Keeps the whole file, so that the refused open below can be shown to have changed not a
    // single byte.
    const QByteArray before = f.readAll();
    f.close();
    EXPECT_THROW(open(client, file, false), EFxnProjectNeedsMigrationException);
    EXPECT_FALSE(QFile::exists(lck(file)));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    f.close();
    EXPECT_EQ(open(client, file, true), id);
    client.Fxn5("CloseProject");
    // Opening without the migrate flag now succeeds, which shows that the migration stored the new
    // version in the file.
    EXPECT_EQ(open(client, file, false), id);
    client.Fxn5("CloseProject");
}

TEST_F(Project, WithoutAProjectAndOnAFolder) {
    // Without an open project these calls answer plainly instead of raising an error: closing
    // succeeds, the version is unknown, and backup and vacuum return false.
    EXPECT_TRUE(client.Fxn5("CloseProject").result.toBool());
    EXPECT_EQ(client.Fxn5("GetDbVersion").result.toString(), QStringLiteral("SQLite: UNKNOWN"));
    EXPECT_FALSE(client.Fxn5("BackupProject", {Value::WideString(path("b.fxn"))}).result.toBool());
    EXPECT_FALSE(client.Fxn5("VacuumProject").result.toBool());
    // The refused backup must not leave an empty file at the target.
    EXPECT_FALSE(QFile::exists(path("b.fxn")));
    // A new project without a name goes to the session's temporary folder.
    EXPECT_EQ(newProject(client, QString()).size(), 32);
    client.Fxn5("CloseProject");

    // Prepares a folder with one valid project and one file of junk, so that a single run covers
    // both outcomes.
    QDir folder(path("folder"));
    ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
    newProject(client, folder.filePath(QStringLiteral("a.fxn")));
    client.Fxn5("CloseProject");
    QFile junk(folder.filePath(QStringLiteral("b.fxn")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("junk");
    junk.close();
    QStringList lines =
        ToStringList(client.Fxn5("MigrateDirectory", {Value::WideString(folder.path())}).result);
    // One line for each file, as the name and the quoted outcome, with a.fxn before b.fxn. The bad
    // file does not stop the run or raise an error.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("a.fxn: \"OK\""));
    // Compares only the start, since the message may continue after this sentence.
    EXPECT_TRUE(lines[1].startsWith(
        QStringLiteral("b.fxn: \"This project is not a valid Folionix project.")));
    // A folder that does not exist gives an empty list, not an exception.
    EXPECT_TRUE(
        ToStringList(client.Fxn5("MigrateDirectory", {Value::WideString(path("nowhere"))}).result)
            .isEmpty());
}

TEST_F(Project, ASaveStoresItsContentRowsWithoutSendingThemBack) {
    newProject(client, path("answer.fxn"));
    const QString root = QString::fromLatin1(kRootTopic);
    const QByteArray content(256 * 1024, 'c');
    // The second delta starts out empty and is filled by hand below, with three fields instead of
    // a table's full set.
    std::vector<TDADelta> deltas{delta("topics"), TDADelta{}};
    // The old key finds the root topic's row. The same key is also sent as a new value, unchanged,
    // next to the new caption.
    TDADeltaChange& upd = deltas[0].Add(TDADeltaChangeType::ctUpdate, 1);
    set(deltas[0], upd, "idtopics", root, true);
    set(deltas[0], upd, "idtopics", root);
    set(deltas[0], upd, "caption", QStringLiteral("Renamed"));
    TDADelta& contents = deltas[1];
    contents.TableName = QStringLiteral("topicscontent");
    contents.FieldNames = {QStringLiteral("idtopics"), QStringLiteral("content"),
                           QStringLiteral("idproject")};
    // The indexes 0, 1 and 2 follow the order of FieldNames above, so changing that list means
    // changing these lines. The project id is sent as an explicit null.
    TDADeltaChange& row = contents.Add(TDADeltaChangeType::ctInsert, 0);
    row.New(0) = {true, root};
    row.New(1) = {true, content};
    row.New(2) = {true, QVariant()};
    const std::vector<TDADelta> answer = update(client, deltas);
    // Two deltas go out and one comes back: the content delta is left out entirely, which spares
    // sending its 256 KiB again.
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0].TableName, "topics");
    // Since the answer does not mention the content, reading it back is what shows that it was
    // stored.
    EXPECT_EQ(client.Fxn5("GetTopicContent", {Value::WideString(root)}).result.toBinary(), content);
    const QVariant* caption = find(table(client, "topics"), "idtopics", root, "caption");
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->toString(), "Renamed");
}
