// A new project database: the 20 tables and indexes, the fixed rows, and creation as one unit.
#include <QFileInfo>

#include "StorageFixture.h"
#include "server/ServerDataModule.h"

using namespace fxn::svr;
using namespace fxn::svr::test;

// Creates a complete project database in a temporary folder and compares it with literal text:
// table names, stored SQL, defaults and starting rows. Tests on this fixture get a freshly created
// project from SetUp, with the open connection in db and the id that creation returned in
// projectId. Tests on StorageTest itself open their own files, because they need a database that
// is empty, partly built or made to fail. In the expected strings a bar separates columns, a comma
// separates rows, and NULL marks a null value, as opposed to an empty string.
class NewProject : public StorageTest {
protected:
    std::unique_ptr<TDAEUniDACConnection> db;
    QString projectId;
    void SetUp() override {
        db = openDatabase(path("new.fxn"));
        projectId = CreateNewProjectDatabase(migrations, *db);
    }
};

TEST_F(NewProject, HasTheTwentyTablesWithOneIndexEach) {
    // The expected list is in name order, where an underscore sorts before the letters, so
    // builds_status comes before buildsmeta. The check after it compares creation order instead,
    // using rowid in sqlite_master.
    EXPECT_EQ(
        db->GetTableNames().join(','),
        "builds,builds_status,builds_tags,buildsmeta,fxnmeta,keywords,keywordsmeta,libraryitems,"
        "libraryitemscontent,libraryitemsmeta,projects,projectsmeta,status,tags,topics,"
        "topics_keywords,topics_tags,topicscontent,topicsmeta,topicsproperties");
    // Creation order, and nothing but tables, their key indexes and one index each.
    EXPECT_EQ(column(*db, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY rowid"),
              TFxnSvrServiceMigrations::TablesInCreationOrder().join(','));
    // SQLite names the indexes it makes for keys sqlite_autoindex_ plus the table name and a
    // number. They do not end in Index, so the pattern counts just the explicitly created ones.
    EXPECT_EQ(
        column(*db, "SELECT count(*) FROM sqlite_master WHERE type='index' AND name LIKE '%Index'"),
        "20");
    // Catches views and triggers, which the two type-specific queries above would miss.
    EXPECT_EQ(column(*db, "SELECT count(*) FROM sqlite_master WHERE type NOT IN ('table','index')"),
              "0");
    // SQLite keeps the text of the CREATE statement, so this compares column order, quoting and
    // spacing exactly. A harmless-looking reformatting of the SQL fails here too.
    EXPECT_EQ(
        column(*db, "SELECT sql FROM sqlite_master WHERE name='topics_tags'"),
        "CREATE TABLE `topics_tags` (`idtopic` NVARCHAR(32) NOT NULL, `tagName` NVARCHAR(255) NOT "
        "NULL, `idproject` NVARCHAR(32) NULL, `lockedby` NVARCHAR(32) NULL, PRIMARY KEY "
        "(`idtopic`, `tagName`))");
    EXPECT_EQ(column(*db, "SELECT sql FROM sqlite_master WHERE name='buildsIndex'"),
              "CREATE INDEX `buildsIndex` ON `builds` (`idbuilds`, `order`, `name` COLLATE NOCASE, "
              "`kind`, `enabled`, `idproject`)");
    EXPECT_EQ(
        column(*db, "SELECT sql FROM sqlite_master WHERE name='topicspropertiesIndex'"),
        "CREATE INDEX `topicspropertiesIndex` ON `topicsproperties` (`idtopic`, `key` COLLATE "
        "NOCASE, `idproject`)");
    // Table defaults, including the library item source that differs from the served one.
    const auto lib = db->GetTableFields("libraryitems");
    // Field positions count from zero, so lib[6] is the seventh column. Adding or moving a column
    // shifts these positions.
    EXPECT_EQ(lib[6].Name, "kind");
    EXPECT_EQ(lib[6].DefaultValue, "-1");
    EXPECT_EQ(lib[7].DefaultValue, "1");
    EXPECT_EQ(db->GetTableFields("projects")[6].DefaultValue, "1033");
    EXPECT_EQ(db->GetTableFields("topics")[16].DefaultValue, "-1");
    // A new column has to go before lockedby, which must stay last in every table.
    for (const QString& t : db->GetTableNames())
        EXPECT_EQ(db->GetTableFields(t).last().Name, "lockedby") << t;
}

TEST_F(NewProject, HoldsTheFixedRows) {
    // The typeof column shows that the version is stored as text, although GetSchemaVersionFromDb
    // below returns it as the number 7000.
    EXPECT_EQ(rows(*db, "SELECT `key`, `value`, typeof(`value`) FROM `fxnmeta` ORDER BY rowid"),
              "SchemaVersion|7000|text,FxnVersion|x.x.x.x|text");
    EXPECT_EQ(migrations.GetSchemaVersionFromDb(*db), 7000);
    EXPECT_EQ(migrations.GetProjectIdFromDb(*db), projectId);
    EXPECT_EQ(projectId.size(), 32);
    EXPECT_EQ(
        rows(*db, "SELECT `copyright`, `version`, `language`, `charset`, `author` FROM `projects`"),
        QString::fromUtf8(
            "Copyright © <Dates> by <Authors>. All Rights Reserved.|1.0|1033|0|NULL"));
    // In each row the empty place between two bars is name, stored as an empty string, while
    // output is a real NULL. Changing one into the other would fail here.
    EXPECT_EQ(
        rows(*db,
             "SELECT `order`, `kind`, `enabled`, `name`, `output` FROM `builds` ORDER BY `order`"),
        "0|chm|-1||NULL,1|html|-1||NULL,2|word|-1||NULL,3|pdf|-1||NULL,4|epub|-1||NULL,"
        "5|mobi|-1||NULL,6|qthelp|-1||NULL,7|markdown|-1||NULL");
    // The idparent value here is also the parent of the first topic and of the library folder
    // checked below, so the three top entries hang under one fixed id.
    EXPECT_EQ(rows(*db, "SELECT `idkeywords`, `idparent`, `caption` FROM `keywords`"),
              "C674637898DE49E3BB4167F6BFCE2FEB|B83B441ACA1447F09375D76FE462A435|Project keywords");
    EXPECT_EQ(rows(*db,
                   "SELECT `idtopics`, `idparent`, `order`, `caption`, `kind`, `visibility`, "
                   "`iconindex`, `headerkind` FROM `topics`"),
              "923BBCA384CB4BD1B935C8C7AA8AB7CC|B83B441ACA1447F09375D76FE462A435|-9999|"
              "Title of this help project|0|0|-1|0");
    EXPECT_EQ(
        rows(*db, "SELECT `order`, `caption`, `color` FROM `status` ORDER BY `order`"),
        "0|Complete|16777215,1|Needs Review|15057820,2|In Progress|6674943,3|Out of Date|255");
    // This id is a constant, which is why the two-project test below can expect the first status
    // id to match.
    EXPECT_EQ(column(*db, "SELECT `idstatus` FROM `status` WHERE `order` = 0"),
              "921423C5A2124942A3A5AD9457115AB4");
    // The first row is the folder and the second its first child: the child's idparent equals the
    // folder's idlibraryitems. The folder has kind -1 and the child kind 4.
    EXPECT_EQ(
        rows(*db,
             "SELECT `idlibraryitems`, `idparent`, `caption`, `kind`, `source` FROM "
             "`libraryitems` ORDER BY rowid LIMIT 2"),
        "0DD8935649914C1C90BDAF93AE2E51BF|B83B441ACA1447F09375D76FE462A435|Library items|-1|1,"
        "B9235B49A5C64DEEAD6502F78F73EC3D|0DD8935649914C1C90BDAF93AE2E51BF|Project Title|4|1");
    // Counts the folder's children. With the folder itself they make the 21 library rows expected
    // in the table below.
    EXPECT_EQ(
        rows(*db,
             "SELECT count(*), min(`caption`), max(`caption`) FROM `libraryitems` WHERE `kind` = 4 "
             "AND `source` = 1 AND `idparent` = '0DD8935649914C1C90BDAF93AE2E51BF'"),
        "20|Current Date/Time|Year - long");
    struct Count {
        const char* table;
        int rows;
    };
    // The first element names Count so that the compiler can deduce the list's element type; the
    // later ones can then use plain braces.
    for (const Count c : {Count{"fxnmeta", 2},
                          {"projects", 1},
                          {"builds", 8},
                          {"keywords", 1},
                          {"libraryitems", 21},
                          {"status", 4},
                          {"topics", 1},
                          {"projectsmeta", 0},
                          {"libraryitemscontent", 0},
                          {"topicscontent", 0},
                          {"tags", 0}}) {
        EXPECT_EQ(column(*db, QStringLiteral("SELECT count(*) FROM `%1`").arg(c.table)),
                  QString::number(c.rows))
            << c.table;
    }
    for (const QString& t : db->GetTableNames()) {
        if (t == "fxnmeta") continue;
        // IS NOT also counts rows whose idproject is NULL. With <> such a comparison yields NULL,
        // the row is dropped, and a missing project id would go unnoticed. Empty tables pass with
        // a count of 0.
        EXPECT_EQ(
            column(*db, QStringLiteral("SELECT count(*) FROM `%1` WHERE `idproject` IS NOT '%2'")
                            .arg(t, projectId)),
            "0")
            << t;
    }
}

TEST_F(NewProject, TwoProjectsShareOnlyTheFixedIds) {
    auto other = openDatabase(path("other.fxn"));
    const QString otherId = CreateNewProjectDatabase(migrations, *other);
    EXPECT_NE(otherId, projectId);
    const QString fixed = "SELECT `idlibraryitems` FROM `libraryitems` ORDER BY rowid";
    EXPECT_EQ(column(*db, fixed), column(*other, fixed));
    const QString statuses = "SELECT `idstatus` FROM `status` ORDER BY `order`";
    // An id has 32 characters, so left(32) picks out the status with order 0. That one is shared,
    // while the full lists must differ because other ids change from project to project.
    EXPECT_EQ(column(*db, statuses).left(32), column(*other, statuses).left(32));
    EXPECT_NE(column(*db, statuses), column(*other, statuses));
    const QString builds = "SELECT `idbuilds` FROM `builds`";
    EXPECT_NE(column(*db, builds), column(*other, builds));
}

TEST_F(NewProject, KeysAndIndexesOfTheTables) {
    // Tag names are case-sensitive keys; the index only compares without case.
    runScript(
        *db,
        "INSERT INTO `tags` (`name`) VALUES ('Web');\nINSERT INTO `tags` (`name`) VALUES ('web')");
    // If the key ignored case, inserting 'web' after 'Web' would violate it and the script would
    // fail.
    EXPECT_EQ(column(*db, "SELECT count(*) FROM `tags`"), "2");
    // The engine stores a caption longer than the served field size whole.
    runScript(*db, "UPDATE `topics` SET `caption` = printf('%.300c', 'x')");
    // The precision in printf repeats the character 300 times, so a truncated caption would show
    // up as a smaller length.
    EXPECT_EQ(column(*db, "SELECT length(`caption`) FROM `topics`"), "300");
    // The content goes in once only.
    EXPECT_THROW(migrations.InsertInitialContent(*db), EDADriverException);
    EXPECT_TRUE(log.entries.contains("exception: TFxnSvrServiceMigrations.InsertContent_FxnMeta"));
    EXPECT_THROW(migrations.InsertContent_Status(*db, projectId), EDADriverException);
    // The count is still 4, so the failed second insert left no additional status rows behind.
    EXPECT_EQ(column(*db, "SELECT count(*) FROM `status`"), "4");
}

TEST_F(StorageTest, CreateSchemaOnAFileThatHasTablesFailsAtOnce) {
    auto db = openDatabase(path("x.fxn"));
    runScript(*db, "CREATE TABLE `fxnmeta` (`key`)");
    EXPECT_THROW(migrations.CreateSchema(*db), EDADriverException);
    // The same exception is logged twice on its way out, first by the table step and then by
    // CreateSchema. Exact equality also proves that no later step ran.
    EXPECT_EQ(log.entries, (QStringList{"exception: TFxnSvrServiceMigrations.CreateTable_FxnMeta",
                                        "exception: TFxnSvrServiceMigrations.CreateSchema"}));
    EXPECT_EQ(db->GetTableNames(), QStringList{"fxnmeta"});
}

TEST_F(StorageTest, ATableMovedAsideBlocksItsIndexName) {
    auto db = openDatabase(path("y.fxn"));
    migrations.CreateTable_Topics(*db);
    // Renaming a table in SQLite keeps its indexes and their names, so topicsIndex now belongs to
    // topics_old.
    runScript(*db, "ALTER TABLE `topics` RENAME TO `topics_old`");
    EXPECT_THROW(migrations.CreateTable_Topics(*db), EDADriverException);
    // The second attempt had already created topics before its index name clashed, so that table
    // must be dropped as well. Dropping topicsIndex frees the name, and topics_old stays as a
    // plain table.
    runScript(*db, "DROP TABLE `topics`;\nDROP INDEX `topicsIndex`");
    migrations.CreateTable_Topics(*db);
    EXPECT_EQ(db->GetTableNames(), (QStringList{"topics", "topics_old"}));
}

TEST_F(StorageTest, AFailedNewProjectLeavesNoFile) {
    // The failures hit different stages: inserting content, creating an index, and committing when
    // everything else has been done. Each pass reuses the same file name.
    for (const char* failOn :
         {"INSERT INTO `status`", "CREATE INDEX `topics_keywordsIndex`", "COMMIT"}) {
        const QString file = path("half.fxn");
        auto real = openDatabase(file);
        // Matches the locking mode that the pool test below finds on its connections. In this mode
        // SQLite holds its file lock until the connection closes.
        runScript(*real, "PRAGMA locking_mode = EXCLUSIVE");
        TFailingConnection db(*real);
        db.FailOn = failOn;
        EXPECT_THROW(CreateNewProjectDatabase(migrations, db), EDADriverException) << failOn;
        // The whole folder is checked, not just half.fxn, so a leftover journal file would fail
        // too.
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty()) << failOn;
        EXPECT_FALSE(real->GetConnected());
    }
}

TEST_F(StorageTest, NewProjectThroughTheDataModulePool) {
    TServerDataModule module(container.get());
    const QString file = path("pooled.fxn");
    {
        // The inner scope releases this connection before the same file is acquired again below.
        auto c = module.AcquireProjectConnection(file);
        CreateNewProjectDatabase(migrations, *c);
    }
    auto c = module.AcquireProjectConnection(file);
    EXPECT_EQ(migrations.GetSchemaVersionFromDb(*c), 7000);
    EXPECT_EQ(column(*c, "PRAGMA locking_mode"), "exclusive");
}
