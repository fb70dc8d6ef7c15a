// Schema version and migrations: files of versions 4, 5000 and 6000 reach 7000; a failing step
// leaves the file at the version before it; a newer file is refused.
#include "StorageFixture.h"

using namespace fxn::svr;
using namespace fxn::svr::test;

namespace {

// A version-4 project: builds and tags kept as settings, content inside the topic rows.
const char* const kVersion4 = R"(
CREATE TABLE `fxnmeta` (`key`, `value`);
INSERT INTO `fxnmeta` VALUES ('Version', '4.9');
INSERT INTO `fxnmeta` VALUES ('Version', '4.9');
CREATE TABLE `projects` (`idproject`, `author`, `summary`, `copyright`, `comment`, `version`, `language`, `charset`, `iddefaulttopic`, `datecreated`, `datemodified`);
INSERT INTO `projects` VALUES ('P4', 'Ann', NULL, NULL, NULL, '4.0', 1031, 0, NULL, NULL, NULL);
CREATE TABLE `projectsmeta` (`key`, `value`, `idproject`);
CREATE INDEX `projectsmetaIndex` ON `projectsmeta` (`key`);
INSERT INTO `projectsmeta` VALUES ('FxnMig_LH42', '1', 'P4');
INSERT INTO `projectsmeta` VALUES ('StyleTemplates', 'styles', 'P4');
INSERT INTO `projectsmeta` VALUES ('DefaultTopic', 'T1', 'P4');
INSERT INTO `projectsmeta` VALUES ('Obsolete', 'x', 'P4');
INSERT INTO `projectsmeta` VALUES ('Orphan', 'x', 'NOPROJECT');
INSERT INTO `projectsmeta` VALUES ('BuildTags', 'b|A|a|web', 'P4');
INSERT INTO `projectsmeta` VALUES ('build_X_order', '2', 'P4');
INSERT INTO `projectsmeta` VALUES ('build_X_kind', 'pdf', 'P4');
INSERT INTO `projectsmeta` VALUES ('build_Y_order', '1', 'P4');
INSERT INTO `projectsmeta` VALUES ('build_Z_ENABLED', 'yes', 'P4');
INSERT INTO `projectsmeta` VALUES ('build_Z_order', '3', 'P4');
INSERT INTO `projectsmeta` VALUES ('build_0123456789ABCDEF0123456789ABCDEF_order', 'zero', 'P4');
INSERT INTO `projectsmeta` VALUES ('build_0123456789ABCDEF0123456789ABCDEF_name', 'Web site', 'P4');
INSERT INTO `projectsmeta` VALUES ('build_0123456789ABCDEF0123456789ABCDEF_enabled', 'False', 'P4');
INSERT INTO `projectsmeta` VALUES ('build_0123456789ABCDEF0123456789ABCDEF_cstm_Color', 'red', 'P4');
INSERT INTO `projectsmeta` VALUES ('build_0123456789ABCDEF0123456789ABCDEF_cstm_TagList', 'A,b,A', 'P4');
CREATE TABLE `keywords` (`idkeywords`, `idparent`, `caption`, `idproject`);
INSERT INTO `keywords` VALUES ('K1', 'C674637898DE49E3BB4167F6BFCE2FEB', 'kw', 'P4');
CREATE TABLE `keywordsmeta` (`key`, `value`, `idkeywords`, `idproject`);
INSERT INTO `keywordsmeta` VALUES ('k', 'v', 'K1', 'P4');
INSERT INTO `keywordsmeta` VALUES ('k', 'v', 'K1', 'P4');
INSERT INTO `keywordsmeta` VALUES ('k', 'v', 'GONE', 'P4');
CREATE TABLE `libraryitems` (`idlibraryitems`, `idparent`, `caption`, `extension`, `urllink`, `urlfile`, `kind`, `source`, `idproject`);
INSERT INTO `libraryitems` VALUES ('0DD8935649914C1C90BDAF93AE2E51BF', '', 'Library items', NULL, NULL, NULL, -1, 1, 'P4');
INSERT INTO `libraryitems` VALUES ('L1', '', 'picture', '.png', NULL, NULL, 1, -1, 'P4');
INSERT INTO `libraryitems` VALUES ('L2', NULL, 'folder', NULL, NULL, NULL, 0, 1, 'P4');
CREATE TABLE `libraryitemsmeta` (`key`, `value`, `idlibraryitem`, `idproject`);
INSERT INTO `libraryitemsmeta` VALUES ('m', '1', 'L1', 'P4');
INSERT INTO `libraryitemsmeta` VALUES ('m', '1', 'GONE', 'P4');
CREATE TABLE `libraryitemscontent` (`idlibraryitems`, `content`, `idproject`);
INSERT INTO `libraryitemscontent` VALUES ('L1', x'0102', 'P4');
CREATE TABLE `status` (`idstatus`, `caption`, `color`, `idproject`);
INSERT INTO `status` VALUES ('S1', 'Draft', 255, 'P4');
CREATE TABLE `topics` (`idtopics`, `idparent`, `order`, `kind`, `caption`, `urllink`, `urlfile`, `headertext`, `headerkind`, `footertext`, `footerkind`, `helpid`, `helpcontext`, `isvisible`, `iconindex`, `datecreated`, `datemodified`, `idstatus`, `idproject`, `content`);
CREATE INDEX `topicsIndex` ON `topics` (`idtopics`);
INSERT INTO `topics` VALUES ('923BBCA384CB4BD1B935C8C7AA8AB7CC', 'B83B441ACA1447F09375D76FE462A435', -9999, 0, 'Help', NULL, NULL, NULL, 0, NULL, 0, NULL, NULL, 1, -1, NULL, NULL, NULL, 'P4', NULL);
INSERT INTO `topics` VALUES ('T1', '923BBCA384CB4BD1B935C8C7AA8AB7CC', 0, 0, 'Intro', NULL, NULL, 'head', 1, NULL, 0, 'intro', 10, 1, 3, NULL, NULL, 'S1', 'P4', x'CAFE');
CREATE TABLE `topicsmeta` (`key`, `value`, `idtopic`, `idproject`);
INSERT INTO `topicsmeta` VALUES ('taglist', 'A|Web|a', 'T1', 'P4');
INSERT INTO `topicsmeta` VALUES ('note', 'n', 'T1', 'P4');
INSERT INTO `topicsmeta` VALUES ('note', 'n', 'GONE', 'P4');
CREATE TABLE `topics_keywords` (`idtopic`, `idkeyword`, `idproject`);
INSERT INTO `topics_keywords` VALUES ('T1', 'K1', 'P4')
)";

// A version-5000 project: topics without description and urlcontent, no topic properties, the
// tag tables without lock column, no default statuses, a library item without valid source.
const char* const kVersion5000 = R"(
CREATE TABLE `fxnmeta` (`key` NVARCHAR(255) NOT NULL, `value` NTEXT NULL, `lockedby` NVARCHAR(32) NULL, PRIMARY KEY (`key`));
INSERT INTO `fxnmeta` VALUES ('SchemaVersion', '5000', NULL);
CREATE TABLE `projects` (`idproject` NVARCHAR(32) NOT NULL, PRIMARY KEY (`idproject`));
INSERT INTO `projects` VALUES ('P5');
CREATE TABLE `status` (`idstatus` NVARCHAR(32) NOT NULL, `caption` NVARCHAR(255) NULL, `order` INT NULL, `color` INT NULL, `idproject` NVARCHAR(32) NULL, `lockedby` NVARCHAR(32) NULL, PRIMARY KEY (`idstatus`));
CREATE TABLE `topics` (`idtopics` NVARCHAR(32) NOT NULL, `idparent` NVARCHAR(32), `order` INT, `kind` TINYINT, `caption` NVARCHAR(255), `urllink` NVARCHAR(1024), `urlfile` NVARCHAR(1024), `headertext` NTEXT, `headerkind` TINYINT, `footertext` NTEXT, `footerkind` TINYINT, `helpid` NVARCHAR(32), `helpcontext` INT, `visibility` TINYINT, `iconindex` INT, `datecreated` DATETIME, `datemodified` DATETIME, `idstatus` NVARCHAR(32), `idproject` NVARCHAR(32), `lockedby` NVARCHAR(32), PRIMARY KEY (`idtopics`));
CREATE INDEX `topicsIndex` ON `topics` (`idtopics`);
INSERT INTO `topics` VALUES ('923BBCA384CB4BD1B935C8C7AA8AB7CC', 'B83B441ACA1447F09375D76FE462A435', -9999, 0, 'Help', NULL, NULL, NULL, 0, NULL, 0, NULL, NULL, 0, -1, NULL, NULL, NULL, 'P5', NULL);
INSERT INTO `topics` VALUES ('T1', '923BBCA384CB4BD1B935C8C7AA8AB7CC', 0, 1, 'Intro', 'http://x', NULL, NULL, 0, 'foot', 2, 'intro', 10, 1, 3, NULL, NULL, NULL, 'P5', 'someone');
CREATE TABLE `builds_tags` (`idbuild` NVARCHAR(32) NOT NULL, `tagName` NVARCHAR(255) NOT NULL, `idproject` NVARCHAR(32), PRIMARY KEY (`idbuild`, `tagName`));
CREATE INDEX `builds_tagsIndex` ON `builds_tags` (`idbuild`);
INSERT INTO `builds_tags` VALUES ('B1', 'web', 'P5');
CREATE TABLE `topics_tags` (`idtopic` NVARCHAR(32) NOT NULL, `tagName` NVARCHAR(255) NOT NULL, `idproject` NVARCHAR(32), PRIMARY KEY (`idtopic`, `tagName`));
INSERT INTO `topics_tags` VALUES ('T1', 'web', 'P5');
CREATE TABLE `libraryitems` (`idlibraryitems` NVARCHAR(32) NOT NULL, `source` TINYINT, PRIMARY KEY (`idlibraryitems`));
INSERT INTO `libraryitems` VALUES ('L1', -1)
)";

// Joins the column names in table order, so a comparison checks the order of the columns as well
// as their presence.
QString columnsOf(IDAConnection& aConnection, const QString& aTable) {
    QStringList names;
    for (const auto& f : aConnection.GetTableFields(aTable)) names << f.Name;
    return names.join(',');
}

}  // namespace

// Tests build a file of an older layout, run the migrations on it and look at the result. The
// migrations object, the log and the directory come from StorageTest. To make a step fail, a test
// wraps the real connection in TFailingConnection and then inspects the file through the real one.
class Migrations : public StorageTest {
protected:
    // The file name is fixed, so a second call in one test needs the first file removed, or the
    // CREATE TABLE statements would meet existing tables.
    std::unique_ptr<TDAEUniDACConnection> fixture(const char* aScript) {
        auto db = openDatabase(path("old.fxn"));
        runScript(*db, QString::fromUtf8(aScript));
        return db;
    }
    // A current file turned into version 6000: library items without a valid source.
    std::unique_ptr<TDAEUniDACConnection> version6000() {
        // Starts from a complete new project and sets the version back, so the layout is already
        // current and only the data needs the step. Date, Day and Month get the three invalid
        // forms of source; Year gets 2, a valid value that must survive.
        auto db = openDatabase(path("v6.fxn"));
        CreateNewProjectDatabase(migrations, *db);
        runScript(*db,
                  "UPDATE `fxnmeta` SET `value` = '6000' WHERE `key` = 'SchemaVersion';\n"
                  "UPDATE `libraryitems` SET `source` = -1 WHERE `caption` = 'Date';\n"
                  "UPDATE `libraryitems` SET `source` = '' WHERE `caption` = 'Day';\n"
                  "UPDATE `libraryitems` SET `source` = NULL WHERE `caption` = 'Month';\n"
                  "UPDATE `libraryitems` SET `source` = 2 WHERE `caption` = 'Year'");
        return db;
    }
    // Takes the version from the file itself, so the start of the chain always matches what is
    // stored.
    void migrate(IDAConnection& aConnection) {
        migrations.ApplyMigrations(aConnection, migrations.GetSchemaVersionFromDb(aConnection));
    }
};

TEST_F(Migrations, ReadsTheStoredVersion) {
    auto db = openDatabase(path("v.fxn"));
    // The key must be a primary key: INSERT OR REPLACE below replaces a row only on a conflict and
    // would otherwise add a second one.
    runScript(*db, "CREATE TABLE `fxnmeta` (`key` PRIMARY KEY, `value`)");
    // A table without the version row gives -1, the same answer as an empty, NULL or non-numeric
    // value.
    EXPECT_EQ(migrations.GetSchemaVersionFromDb(*db), -1);
    struct Case {
        const char* value;
        int version;
    };
    // A number stored as text and one stored as integer read alike.
    for (const Case c :
         {Case{"'6000'", 6000}, {"5000", 5000}, {"''", -1}, {"NULL", -1}, {"'abc'", -1}}) {
        runScript(*db,
                  QStringLiteral("INSERT OR REPLACE INTO `fxnmeta` VALUES ('SchemaVersion', %1)")
                      .arg(c.value));
        EXPECT_EQ(migrations.GetSchemaVersionFromDb(*db), c.version) << c.value;
    }
    // A file without the table fails, logged.
    auto empty = openDatabase(path("e.fxn"));
    // A missing table is an error and not -1, so a file that is no project is not taken for an old
    // one.
    EXPECT_THROW(migrations.GetSchemaVersionFromDb(*empty), EDADriverException);
    EXPECT_THROW(migrations.GetProjectIdFromDb(*empty), EDADriverException);
    EXPECT_EQ(log.entries,
              (QStringList{"exception: TFxnSvrServiceMigrations.GetSchemaVersionFromDb",
                           "exception: TFxnSvrServiceMigrations.GetProjectIdFromDb"}));
}

TEST_F(Migrations, CurrentFilesPassUntouchedAndNewerOnesAreRefused) {
    auto real = openDatabase(path("now.fxn"));
    CreateNewProjectDatabase(migrations, *real);
    // FailOn is left unset, so the wrapper only records the statements that pass through it.
    TFailingConnection db(*real);
    migrations.ApplyMigrations(db, 7000);
    // No statement at all may run on a current file, not even one that changes nothing.
    EXPECT_TRUE(db.Executed.isEmpty());
    runScript(*real, "UPDATE `fxnmeta` SET `value` = '7001' WHERE `key` = 'SchemaVersion'");
    // The version is one above the newest known. The refusal comes before the first change, so a
    // newer program can still use the file.
    EXPECT_THROW(migrate(db), EFxnSchemaTooNewError);
    EXPECT_TRUE(db.Executed.isEmpty());
    EXPECT_EQ(migrations.GetSchemaVersionFromDb(*real), 7001);
}

TEST_F(Migrations, Version6000GetsValidLibrarySources) {
    auto db = version6000();
    migrate(*db);
    EXPECT_EQ(migrations.GetSchemaVersionFromDb(*db), 7000);
    EXPECT_EQ(column(*db,
                     "SELECT count(*) FROM `libraryitems` WHERE `source` = -1 OR `source` = '' OR "
                     "`source` IS NULL"),
              "0");
    // Sorted by caption the rows are Date, Day, Month, Year: the three invalid forms became 1 and
    // the 2 stayed.
    EXPECT_EQ(column(*db,
                     "SELECT `source` FROM `libraryitems` WHERE `caption` IN ('Date', 'Day', "
                     "'Month', 'Year') ORDER BY `caption`"),
              "1,1,1,2");
    EXPECT_EQ(log.count("exception: "), 0);
}

// The file passes through two steps, 5000 to 6000 and 6000 to 7000. The checks cover the new
// layout, the carried-over rows and the values added on the way.
TEST_F(Migrations, Version5000ReachesTheCurrentLayout) {
    auto db = fixture(kVersion5000);
    migrate(*db);
    EXPECT_EQ(migrations.GetSchemaVersionFromDb(*db), 7000);
    // The names and order must be those the server serves for this table, which is why the table
    // is compared with that list and not with a literal.
    EXPECT_EQ(columnsOf(*db, "topics"), FindServedDatasetColumns("topics"));
    EXPECT_EQ(columnsOf(*db, "builds_tags"), "idbuild,tagName,idproject,lockedby");
    EXPECT_EQ(columnsOf(*db, "topicsproperties"), "key,value,idtopic,idproject,lockedby");
    // The lock held by 'someone' is not carried over, while the other old values are. The two
    // columns the old layout did not have are NULL.
    EXPECT_EQ(
        rows(*db,
             "SELECT `idtopics`, `kind`, `urllink`, `footertext`, `footerkind`, `visibility`, "
             "`iconindex`, `description`, `urlcontent`, `lockedby` FROM `topics` WHERE `idtopics` "
             "= 'T1'"),
        "T1|1|http://x|foot|2|1|3|NULL|NULL|NULL");
    // Compares the stored text of the index with the statement for a new one, so an index left on
    // the old table would not pass.
    EXPECT_EQ(column(*db, "SELECT sql FROM sqlite_master WHERE name = 'topicsIndex'"),
              TFxnSvrServiceMigrations::CreateIndexStatement("topics"));
    EXPECT_EQ(rows(*db, "SELECT * FROM `builds_tags`"), "B1|web|P5|NULL");
    EXPECT_EQ(rows(*db, "SELECT * FROM `topics_tags`"), "T1|web|P5|NULL");
    // The old file had no status, so all four defaults are added, numbered from 0, with the id of
    // the file's own project.
    EXPECT_EQ(rows(*db, "SELECT `caption`, `order`, `idproject` FROM `status` ORDER BY `order`"),
              "Complete|0|P5,Needs Review|1|P5,In Progress|2|P5,Out of Date|3|P5");
    // The value was -1; the step to 7000 repairs it, which shows that the second step ran too.
    EXPECT_EQ(column(*db, "SELECT `source` FROM `libraryitems`"), "1");
    // No table with the suffix may stay behind once its rows have been copied.
    EXPECT_FALSE(db->GetTableNames().join(',').contains("_old"));
    EXPECT_EQ(log.count("exception: "), 0);
}

TEST_F(Migrations, Version5000ThatHoldsADefaultStatusStillMigrates) {
    auto db = fixture(kVersion5000);
    // The first row already has a default's caption and the second matches one except for its
    // case. Neither default is added again: the orders 0, 1, 3 and 5 remain, so the user's own 'in
    // progress' comes last with its spelling kept.
    runScript(*db,
              "INSERT INTO `status` VALUES ('921423C5A2124942A3A5AD9457115AB4', 'Complete', 0, 1, "
              "'P5', NULL);\n"
              "INSERT INTO `status` VALUES ('OWN', 'in progress', 5, 1, 'P5', NULL)");
    migrate(*db);
    EXPECT_EQ(migrations.GetSchemaVersionFromDb(*db), 7000);
    EXPECT_EQ(column(*db, "SELECT `caption` FROM `status` ORDER BY `order`"),
              "Complete,Needs Review,Out of Date,in progress");
}

TEST_F(Migrations, AFailingStepLeavesTheVersionBeforeIt) {
    {
        // The third sub-step of 5000 to 6000 fails: its first two are rolled back too.
        auto real = fixture(kVersion5000);
        TFailingConnection db(*real);
        // The text picks the statement that copies the topics, which comes after the new
        // properties table and the default statuses have been written.
        db.FailOn = "INSERT INTO `topics`";
        EXPECT_THROW(migrate(db), EDADriverException);
        // Read through the real connection: version, tables and rows are all as before the step,
        // since the sub-steps share one transaction.
        EXPECT_EQ(migrations.GetSchemaVersionFromDb(*real), 5000);
        EXPECT_FALSE(real->GetTableNames().contains("topicsproperties"));
        EXPECT_EQ(column(*real, "SELECT count(*) FROM `status`"), "0");
        EXPECT_EQ(columnsOf(*real, "builds_tags"), "idbuild,tagName,idproject");
        // Twenty is the number of topic columns in the version-5000 script, so the table was not
        // left half changed.
        EXPECT_EQ(columnsOf(*real, "topics").split(',').size(), 20);
        // A transaction left open would make the next BeginTransaction on this connection fail.
        EXPECT_FALSE(real->GetInTransaction());
        QStringList chain;
        // Only the part before the bracket is kept, so the arguments, which include the SQL, do
        // not matter. The exception is logged on each level it passes, innermost first, and the
        // error entry stands where the step gives up.
        for (const QString& e : log.entries)
            if (!e.startsWith("debug")) chain << e.section('(', 0, 0);
        EXPECT_EQ(chain,
                  (QStringList{"exception: TFxnSvrMigration.ExecuteSql",
                               "exception: TFxnSvrServiceMigrations_V5ToV6.Migrate_Table_Topics",
                               "error: Migration failed",
                               "exception: TFxnSvrServiceMigrations_V5ToV6.ApplyMigration",
                               "exception: TFxnSvrServiceMigrations.ApplyMigrations"}));
        EXPECT_TRUE(log.entries.contains(
            "exception: TFxnSvrServiceMigrations_V5ToV6.ApplyMigration(CONNECTION, 5000)"));
    }
    {
        // The last step fails: the step to 6000 stays committed.
        QFile::remove(path("old.fxn"));
        // The file of the first block was removed so that the script finds an empty database
        // again.
        auto real = fixture(kVersion5000);
        TFailingConnection db(*real);
        // This statement belongs to the step from 6000 to 7000, so the step before it has already
        // been committed when it fails.
        db.FailOn = "UPDATE `libraryitems`";
        EXPECT_THROW(migrate(db), EDADriverException);
        // Each step has its own transaction and stores its version in it. The file is therefore a
        // complete version 6000, with the invalid source still in place.
        EXPECT_EQ(migrations.GetSchemaVersionFromDb(*real), 6000);
        EXPECT_TRUE(real->GetTableNames().contains("topicsproperties"));
        EXPECT_EQ(column(*real, "SELECT `source` FROM `libraryitems`"), "-1");
        // Opened again, the file goes on from where it stopped.
        migrate(*real);
        EXPECT_EQ(migrations.GetSchemaVersionFromDb(*real), 7000);
        // Still four: the second run starts at 6000 and does not add the default statuses again.
        EXPECT_EQ(column(*real, "SELECT count(*) FROM `status`"), "4");
    }
}

TEST_F(Migrations, AFailingVacuumOnlyWarns) {
    auto real = fixture(kVersion5000);
    TFailingConnection db(*real);
    // SQLite does not allow VACUUM inside a transaction, so it runs apart from the changes, and
    // its failure takes nothing back.
    db.FailOn = "VACUUM";
    migrate(db);
    EXPECT_EQ(migrations.GetSchemaVersionFromDb(*real), 7000);
    // Two steps, to 6000 and to 7000, each with its own vacuum, so there are two warnings and two
    // logged exceptions, but no error.
    EXPECT_EQ(log.count("warning: Migration to schema version"), 2);
    EXPECT_EQ(log.count("exception: TFxnSvrMigration.VacuumDb"), 2);
    EXPECT_EQ(log.count("error: "), 0);
}

TEST_F(Migrations, Version4IsRecognisedByItsMarker) {
    auto db = fixture(kVersion4);
    // The file has a 'Version' of 4.9 but no 'SchemaVersion', and only the latter counts, so the
    // answer is -1.
    EXPECT_EQ(migrations.GetSchemaVersionFromDb(*db), -1);
    // The marker row in projectsmeta makes the answer false. With the row deleted, the same file
    // gives true.
    EXPECT_FALSE(migrations.IsMigrationFromV4Needed(*db));
    runScript(*db, "DELETE FROM `projectsmeta` WHERE `key` = 'FxnMig_LH42'");
    EXPECT_TRUE(migrations.IsMigrationFromV4Needed(*db));
}

// Runs the whole chain from -1 to 7000 on rows chosen to be awkward: duplicates, rows whose owner
// does not exist, settings that become tables, and empty or invalid values. Each check below names
// one table and what became of its rows.
TEST_F(Migrations, Version4ReachesTheCurrentLayoutWithItsDataConverted) {
    auto db = fixture(kVersion4);
    migrate(*db);
    // All entries are printed on failure, since the first logged exception tells which table could
    // not be converted.
    EXPECT_EQ(log.count("exception: "), 0) << log.entries.join('\n').toStdString();
    EXPECT_EQ(migrations.GetSchemaVersionFromDb(*db), 7000);
    EXPECT_EQ(db->GetTableNames().size(), 20);
    for (const QString& t : db->GetTableNames())
        EXPECT_EQ(columnsOf(*db, t), FindServedDatasetColumns(t)) << t;
    // The version-4 content table keeps its own layout (it only gains the lock column), so it
    // has no index unless it had one.
    EXPECT_EQ(column(*db,
                     "SELECT group_concat(name) FROM sqlite_master WHERE type='index' AND name "
                     "LIKE '%Index'")
                  .split(',')
                  .size(),
              19);
    // Nineteen indexes for twenty tables: this table is the one without. SQLite's automatic
    // indexes end in a number and so are not counted above.
    EXPECT_FALSE(column(*db, "SELECT name FROM sqlite_master WHERE type='index'")
                     .contains("libraryitemscontentIndex"));

    // The old table had the row 'Version' twice with the same value. The key now allows it once,
    // so equal rows are merged.
    EXPECT_EQ(rows(*db, "SELECT `key`, `value` FROM `fxnmeta` ORDER BY `key`"),
              "SchemaVersion|7000,Version|4.9");
    // The topic column was NULL; T1 comes from the setting 'DefaultTopic', which is gone from the
    // settings afterwards.
    EXPECT_EQ(
        rows(*db, "SELECT `idproject`, `author`, `language`, `iddefaulttopic` FROM `projects`"),
        "P4|Ann|1031|T1");
    // One setting remains. The build and tag settings moved to tables of their own, and the
    // marker, 'Obsolete' and the row of an unknown project are dropped.
    EXPECT_EQ(rows(*db, "SELECT `key`, `value` FROM `projectsmeta`"), "StyleTemplates|styles");
    // From 'b|A|a|web' the a is left out because it equals A without case. The first spelling and
    // the order of the list are kept.
    EXPECT_EQ(rows(*db, "SELECT `name`, `idproject` FROM `tags` ORDER BY rowid"),
              "b|P4,A|P4,web|P4");
    // The text between 'build_' and the next underscore is the id. The builds are written sorted
    // by order: 'zero' is no number and counts as 0, then come Y with 1, X with 2 and Z with 3.
    // 'yes' becomes -1, while 'False' and a missing value become 0. The upper-case ENABLED is
    // recognised as well.
    EXPECT_EQ(
        rows(*db,
             "SELECT `idbuilds`, `order`, `name`, `kind`, `enabled` FROM `builds` ORDER BY rowid"),
        "0123456789ABCDEF0123456789ABCDEF|0|Web site||0,Y|1|||0,X|2||pdf|0,Z|3|||-1");
    // A key with 'cstm_' becomes a build property under the rest of its name. TagList has the same
    // prefix but is turned into tags instead.
    EXPECT_EQ(rows(*db, "SELECT `key`, `value`, `idbuild`, `idproject` FROM `buildsmeta`"),
              "Color|red|0123456789ABCDEF0123456789ABCDEF|P4");
    // This list is split at commas, unlike the tags of the project and the topics. From 'A,b,A'
    // each tag is stored once, as build and tag name together are the key.
    EXPECT_EQ(rows(*db, "SELECT `idbuild`, `tagName` FROM `builds_tags` ORDER BY `tagName`"),
              "0123456789ABCDEF0123456789ABCDEF|A,0123456789ABCDEF0123456789ABCDEF|b");
    // Of three rows one is left: two were equal and the third belonged to a keyword that does not
    // exist.
    EXPECT_EQ(rows(*db, "SELECT `key`, `idkeywords` FROM `keywordsmeta`"), "k|K1");
    // An empty or NULL parent becomes the library root for ordinary items, while the root row
    // itself gets a fixed parent id. The source of L1 was -1 and is now 1.
    EXPECT_EQ(
        rows(*db,
             "SELECT `idlibraryitems`, `idparent`, `source` FROM `libraryitems` ORDER BY rowid"),
        "0DD8935649914C1C90BDAF93AE2E51BF|B83B441ACA1447F09375D76FE462A435|1,"
        "L1|0DD8935649914C1C90BDAF93AE2E51BF|1,L2|0DD8935649914C1C90BDAF93AE2E51BF|1");
    EXPECT_EQ(rows(*db, "SELECT `idlibraryitem` FROM `libraryitemsmeta`"), "L1");
    // The bytes are unchanged, and the lock column added to the kept table is NULL.
    EXPECT_EQ(
        rows(*db, "SELECT `idlibraryitems`, hex(`content`), `lockedby` FROM `libraryitemscontent`"),
        "L1|0102|NULL");
    // Version 4 had no order for statuses, so the user's own one keeps NULL instead of getting a
    // made-up number.
    EXPECT_EQ(
        rows(*db, "SELECT `idstatus`, `caption`, `order` FROM `status` WHERE `idstatus` = 'S1'"),
        "S1|Draft|NULL");
    // The four default statuses plus 'Draft'.
    EXPECT_EQ(column(*db, "SELECT count(*) FROM `status`"), "5");
    // The value of 'isvisible' arrives under its new name for T1. The root has order -9999 and
    // therefore comes first.
    EXPECT_EQ(rows(*db,
                   "SELECT `idtopics`, `visibility`, `headertext`, `helpcontext`, `idstatus` FROM "
                   "`topics` ORDER BY `order`"),
              "923BBCA384CB4BD1B935C8C7AA8AB7CC|NULL|NULL|NULL|NULL,T1|1|head|10|S1");
    // The content left the topic row for a table of its own. The condition keeps topics without
    // content out of the comparison.
    EXPECT_EQ(
        rows(*db,
             "SELECT `idtopics`, hex(`content`) FROM `topicscontent` WHERE `content` IS NOT NULL"),
        "T1|CAFE");
    // The tag list is no longer a property, and the note of the topic that does not exist is
    // dropped.
    EXPECT_EQ(rows(*db, "SELECT `key`, `idtopic` FROM `topicsmeta`"), "note|T1");
    // "Web" is not the tag "web"; the duplicate "a" is "A".
    EXPECT_EQ(rows(*db, "SELECT `idtopic`, `tagName` FROM `topics_tags`"), "T1|A");
    EXPECT_EQ(rows(*db, "SELECT `idtopic`, `idkeyword` FROM `topics_keywords`"), "T1|K1");
}

TEST_F(Migrations, Version4ContentTableWithALockColumnIsKept) {
    auto db = fixture(kVersion4);
    // The column the migration would add is there already, and adding it twice is an error in
    // SQLite. The check for zero warnings shows that the table was not re-created, which would
    // lose its content.
    runScript(*db, "ALTER TABLE `libraryitemscontent` ADD COLUMN `lockedby` NVARCHAR(32) NULL");
    migrate(*db);
    EXPECT_EQ(migrations.GetSchemaVersionFromDb(*db), 7000);
    EXPECT_EQ(log.count("warning: "), 0);
    EXPECT_EQ(rows(*db, "SELECT `idlibraryitems`, hex(`content`) FROM `libraryitemscontent`"),
              "L1|0102");
}

TEST_F(Migrations, Version4ContentTableMissingIsCreated) {
    auto db = fixture(kVersion4);
    // Without the table the lock column cannot be added. The step answers with a warning, creates
    // the table empty and goes on to the end.
    runScript(*db, "DROP TABLE `libraryitemscontent`");
    migrate(*db);
    EXPECT_EQ(migrations.GetSchemaVersionFromDb(*db), 7000);
    EXPECT_EQ(log.count("warning: Couldn't migrate libraryitemscontent table. Trying to re-create "
                        "it instead..."),
              1);
}

TEST_F(Migrations, Version4DataTheKeysRefuseRollsBackWhole) {
    auto db = fixture(kVersion4);
    // The two rows with 4.9 are equal and would be merged, but 4.8 is a second value for the same
    // key, which the new primary key cannot hold.
    runScript(*db, "INSERT INTO `fxnmeta` VALUES ('Version', '4.8')");
    EXPECT_THROW(migrate(*db), EDADriverException);
    EXPECT_EQ(migrations.GetSchemaVersionFromDb(*db), -1);
    // All three rows are back. The next two checks show the same for the topics layout and for the
    // tables the step adds.
    EXPECT_EQ(column(*db, "SELECT count(*) FROM `fxnmeta`"), "3");
    EXPECT_TRUE(columnsOf(*db, "topics").contains("isvisible"));
    EXPECT_FALSE(db->GetTableNames().contains("builds"));
    // The failure is logged once by the sub-step and once by the step, whose entry also carries
    // the version it started from, -1.
    EXPECT_EQ(log.count("exception: TFxnSvrServiceMigrations_V4ToV5.Migrate_Table_FxnMeta"), 1);
    EXPECT_EQ(
        log.count("exception: TFxnSvrServiceMigrations_V4ToV5.ApplyMigration(CONNECTION, -1)"), 1);
}
