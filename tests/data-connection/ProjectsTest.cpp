// The project lifecycle through TFxnProjects: create, change, save, close and reopen; the typed
// errors of refused files; the order of the lifecycle events; the closing of a failed open; move
// and delete of the open project; the project's properties.
#include "Fixture.h"

#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>
#include <sqlite3.h>
#include <QFile>

#include "SmallDisk.h"

#include "core/Fxn.Cli.Options.Settings.h"
#include "data/client/Fxn.Data.LibraryItems.h"
#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.Topics.h"
#include "data/client/Fxn.Data.TopicsContent.h"
#include "platform/dataset/DataStreamer.h"

using namespace fxn;
using namespace fxn::test;
using dataset::TDAMemTable;

namespace {

// Drives project files through their life on the real server library and checks both sides of a
// step: the client's flags, tables and events, and the file with its lock and contents. Edits
// gather in client tables and staged contents until SaveProject sends them, so many tests compare
// what is pending with what a reopened file or a direct server call returns. Direct SQLite edits,
// a held lock file, throwing listeners and a small disk bring about the failures. A project has to
// be closed before its lock is probed or its file is opened afresh.
void exec(const QString& file, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// Holds the lock of a lock file as another program would.
class HeldLock {
public:
    // flock ties the lock to this opening of the file, so it conflicts with another opening even
    // inside the same process. LOCK_NB makes a taken lock fail at once instead of blocking the
    // test, and O_CREAT lets a test lock a project whose lock file does not exist yet.
    explicit HeldLock(const QString& file) {
        fd_ = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CREAT, 0644);
        locked_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    }
    // Closing the descriptor drops the lock; the lock file itself stays on disk. A failed open
    // leaves -1, which must not be closed.
    ~HeldLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool locked() const { return locked_; }

private:
    int fd_ = -1;
    bool locked_ = false;
};

// Whether nobody holds the lock of the project's lock file.
bool lockIsFree(const QString& lockFile) {
    // A missing file counts as free, and the early return keeps the probe from creating it through
    // O_CREAT. Otherwise the probe takes the lock for a moment and gives it back on return, so a
    // call during an open project reports false without disturbing the holder.
    if (!QFile::exists(lockFile)) return true;
    HeldLock probe(lockFile);
    return probe.locked();
}

class Projects : public ConnectionFixture {
protected:
    void SetUp() override {
        ConnectionFixture::SetUp();
        // Without this flag table edits do not mark the project modified, and the checks of the
        // modified state would fail.
        connection->SetGeneralModuleExists(true);
        projects = &connection->Projects();
    }
    void TearDown() override {
        // Runs after each test, also after one that closed its project or failed halfway, so
        // closing without an open project has to work. The pointer must be valid here: a test that
        // replaces the connection has to set it again.
        projects->CloseProject();
        ConnectionFixture::TearDown();
    }
    // A saved and closed project file.
    QString savedProject(const char* name) {
        const QString file = path(name);
        // An EXPECT and not an ASSERT, because a fatal assertion returns without a value and
        // cannot stand in a function that returns a string.
        EXPECT_FALSE(projects->NewProject(file).isEmpty());
        projects->SaveProject();
        projects->CloseProject();
        return file;
    }
    TDAMemTable& api(const char* name) { return connection->DoGetTable_API(QLatin1String(name)); }
    TDAMemTable& ui(const char* name) { return connection->DoGetTable_UI(QLatin1String(name)); }

    TFxnProjects* projects = nullptr;
};

TEST_F(Projects, ChangesInUiAndApiTablesSurviveSaveCloseAndReopen) {
    const QString file = path("round.fxn");
    const QString id = projects->NewProject(file);
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(projects->GetProjectId(), id);
    EXPECT_EQ(projects->GetProjectName(), file);
    EXPECT_TRUE(projects->GetProjectIsOpen());
    EXPECT_TRUE(projects->GetProjectModified());
    EXPECT_TRUE(projects->GetProjectNeverSaved());
    EXPECT_FALSE(projects->GetProjectBusy());
    for (const QString& name : data::ClientTableNames())
        EXPECT_TRUE(connection->DoGetTable_API(name).Active()) << name.toStdString();

    // A window's edit on a UI table, and data-access edits on API tables.
    TDAMemTable& builds = ui("builds");
    // Edit works on the current row, so the cursor is put on the first one. Its id is kept to find
    // the same row after the reopen, where the row order need not be relied on.
    builds.First();
    const QString buildId = builds.Value("idbuilds").toString();
    builds.Edit();
    builds.SetValue("name", QStringLiteral("Manual"));
    builds.Post();
    projects->SetProjectAuthor(QStringLiteral("Ann"));
    projects->SetProjectLanguage(1031);
    // The title is the root topic's caption; the topics API cursor is left as it was.
    TDAMemTable& topics = api("topics");
    // No topic has the id "none", so the filter hides all rows, the root topic among them. Setting
    // the title must still reach the root topic, and afterwards the filter must be on with 0 rows
    // visible, which shows that the caller's cursor was not touched.
    topics.SetFilter({{QStringLiteral("idtopics"), QStringLiteral("none")}});
    topics.SetFiltered(true);
    projects->SetProjectTitle(QStringLiteral("Guide"));
    EXPECT_EQ(projects->GetProjectTitle(), QStringLiteral("Guide"));
    EXPECT_TRUE(topics.Filtered());
    EXPECT_EQ(topics.RecordCount(), 0);
    topics.SetFiltered(false);
    TDAMemTable& keywords = api("keywords");
    // Append starts a new row and Post completes it in the client table. It reaches the file with
    // SaveProject below, like the build's name and the project properties.
    keywords.Append();
    keywords.SetValue("idkeywords", QStringLiteral("K1"));
    keywords.SetValue("idparent", QStringLiteral("C674637898DE49E3BB4167F6BFCE2FEB"));
    keywords.SetValue("caption", QStringLiteral("word"));
    keywords.SetValue("idproject", id);
    keywords.Post();

    projects->SaveProject();
    EXPECT_FALSE(projects->GetProjectModified());
    EXPECT_FALSE(projects->GetProjectNeverSaved());
    projects->CloseProject();
    EXPECT_FALSE(projects->GetProjectIsOpen());
    EXPECT_EQ(projects->GetProjectId(), id);  // the closed project's id stays
    EXPECT_TRUE(projects->GetProjectName().isEmpty());
    EXPECT_TRUE(projects->GetProjectNeverSaved());
    EXPECT_TRUE(lockIsFree(lockFile(file)));

    // From here the values come from the file: the close ended the earlier session's tables, so an
    // edit that was never sent would be missing. The id must be the one given at creation.
    EXPECT_EQ(projects->OpenProject(file, false), id);
    EXPECT_FALSE(projects->GetProjectModified());
    EXPECT_FALSE(projects->GetProjectNeverSaved());
    EXPECT_EQ(projects->GetProjectAuthor(), QStringLiteral("Ann"));
    EXPECT_EQ(projects->GetProjectLanguage(), 1031);
    EXPECT_EQ(projects->GetProjectLanguageCode(), QStringLiteral("de-de"));
    EXPECT_EQ(projects->GetProjectTitle(), QStringLiteral("Guide"));
    EXPECT_TRUE(api("builds").Locate(QStringLiteral("idbuilds"), {buildId}));
    EXPECT_EQ(api("builds").Value("name").toString(), QStringLiteral("Manual"));
    EXPECT_TRUE(api("keywords").Locate(QStringLiteral("idkeywords"), {QStringLiteral("K1")}));
    // The opened file went to the recent lists.
    auto& settings = container::ServiceLocator::global().resolve<IFxnCliOptionsSettings>();
    ASSERT_FALSE(settings.GetRecentProjects().empty());
    // The list is read from the front, where the most recently opened file stands.
    EXPECT_EQ(settings.GetRecentProjects().front().path, file);
}

TEST_F(Projects, LifecycleEventsComeInOrder) {
    const QString file = savedProject("events.fxn");
    struct Case {
        const char* operation;
        std::function<void()> run;
        QStringList expected;
    };
    // The cases run in this order on one connection, each from the state the last one left: "new"
    // leaves other.fxn open, "open" replaces it with events.fxn, and "save" and "close" act on
    // that. The helper has already closed its project, yet "new" still reports a close, so the
    // pair of close events comes even with nothing open.
    const std::vector<Case> cases = {
        {"new",
         [&] { projects->NewProject(path("other.fxn")); },
         {"before-new", "before-close", "after-close", "after-new"}},
        {"open",
         [&] { projects->OpenProject(file, false); },
         {"before-open", "before-close", "after-close", "after-open"}},
        {"save", [&] { projects->SaveProject(); }, {"before-save", "after-save"}},
        {"close", [&] { projects->CloseProject(); }, {"before-close", "after-close"}},
    };
    for (const Case& c : cases) {
        // A fresh log for each case: its destructor takes the listeners off again, so one case's
        // events cannot show up in the next.
        EventLog log;
        c.run();
        EXPECT_EQ(log.Lifecycle(), c.expected) << c.operation;
        EXPECT_FALSE(projects->GetProjectBusy()) << c.operation;
    }
    // The modification notice comes on every set, changed or not.
    EventLog log;
    // The raw names are compared here, since Lifecycle() leaves out "modified". Two equal calls
    // must give two entries.
    projects->SetProjectModified(false);
    projects->SetProjectModified(false);
    EXPECT_EQ(log.names, (QStringList{"modified", "modified"}));
}

TEST_F(Projects, TableEditsMarkTheProjectModifiedOnlyWithTheGeneralModule) {
    projects->OpenProject(savedProject("marks.fxn"), false);
    EXPECT_FALSE(projects->GetProjectModified());
    connection->SetGeneralModuleExists(false);
    // With the flag off, the property is changed but the project stays unmodified, which is the
    // half of the rule that a lone check with the flag on would miss.
    projects->SetProjectAuthor(QStringLiteral("quiet"));
    EXPECT_FALSE(projects->GetProjectModified());
    connection->SetGeneralModuleExists(true);
    TDAMemTable& status = ui("status");
    status.First();
    // Entering edit mode is enough to mark the project; no Post is needed. The Cancel below drops
    // the edit, and the flag is then cleared by hand so that the next check sees a change made
    // through the API table alone.
    status.Edit();
    EXPECT_TRUE(projects->GetProjectModified());
    status.Cancel();
    projects->SetProjectModified(false);
    projects->SetProjectComment(QStringLiteral("through the API table"));
    EXPECT_TRUE(projects->GetProjectModified());
}

// Every refused file raises its typed error and leaves no project, no open table and no lock.
TEST_F(Projects, RefusedFilesRaiseTheirTypedErrorAndLeaveNothingOpen) {
    const QString good = savedProject("good.fxn");
    const QString tooNew = path("new.fxn");
    ASSERT_TRUE(QFile::copy(good, tooNew));
    // The file is closed at this point, so the plain SQLite connection can change it. Raising the
    // stored version to 8000 makes it too new, while 6000 in the other copy makes it need a
    // migration.
    exec(tooNew, "UPDATE `fxnmeta` SET `value` = '8000' WHERE `key` = 'SchemaVersion'");
    const QString older = path("older.fxn");
    ASSERT_TRUE(QFile::copy(good, older));
    exec(older, "UPDATE `fxnmeta` SET `value` = '6000' WHERE `key` = 'SchemaVersion'");
    const QString zip = path("zip.fxn");
    {
        QFile f(zip);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Four bytes are the whole file: the signature that starts a ZIP archive. The enclosing
        // block ends the QFile, which flushes and closes it before the open is tried.
        f.write("PK\x03\x04");
    }
    const QString locked = path("locked.fxn");
    ASSERT_TRUE(QFile::copy(good, locked));
    // Locks locked.lck, the name beside locked.fxn, and keeps it to the end of the test, so the
    // open meets a lock that is already taken.
    HeldLock other(lockFile(locked));
    ASSERT_TRUE(other.locked());

    struct Case {
        QString file;
        std::function<void(const fxn::Exception&)> check;
    };
    // Builds a check from a typed null pointer, which is used for its type alone and never read.
    // The dynamic_cast succeeds for the named exception or a class derived from it; on a mismatch
    // the message names the class that came.
    auto is = [](auto* typed) {
        return [](const fxn::Exception& e) {
            EXPECT_NE(dynamic_cast<decltype(typed)>(&e), nullptr) << e.ClassName().toStdString();
        };
    };
    const std::vector<Case> cases = {
        {path("missing.fxn"), is(static_cast<const EFxnProjectFileDoesntExistException*>(nullptr))},
        {locked, is(static_cast<const EFxnProjectIsLockedException*>(nullptr))},
        {zip,
         [](const fxn::Exception& e) {
             auto* old = dynamic_cast<const EFxnProjectIsTooOldException*>(&e);
             ASSERT_NE(old, nullptr) << e.ClassName().toStdString();
             EXPECT_EQ(old->VersionToUseToMigrate, 3);
         }},
        {tooNew, is(static_cast<const EFxnProjectIsTooNewException*>(nullptr))},
        {older, is(static_cast<const EFxnProjectNeedsMigrationException*>(nullptr))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        EventLog log;
        try {
            // With false, a file that needs a migration is refused instead of converted, so the
            // older file belongs among the refusals. The same file opens at the end of the test,
            // where true is passed.
            projects->OpenProject(c.file, false);
            ADD_FAILURE() << "opened";
        } catch (const fxn::Exception& e) {
            c.check(e);
            EXPECT_TRUE(
                e.Message().startsWith(QStringLiteral("An exception was raised on the server: ")));
        }
        EXPECT_TRUE(projects->GetProjectId().isEmpty());
        EXPECT_FALSE(projects->GetProjectOpenning());
        EXPECT_FALSE(projects->GetProjectBusy());
        EXPECT_FALSE(projects->GetProjectIsOpen());
        for (const QString& name : data::ClientTableNames())
            EXPECT_FALSE(connection->DoGetTable_UI(name).Active()) << name.toStdString();
        // The previous project is closed before the new file is tried, so the close events come
        // even for a refused file. The missing "after-open" tells listeners that no project
        // followed.
        EXPECT_EQ(log.Lifecycle(), (QStringList{"before-open", "before-close", "after-close"}));
        // The locked file is left out because this test itself still holds that lock.
        if (c.file != locked) EXPECT_TRUE(lockIsFree(lockFile(c.file)));
    }
    // With migrations the older file opens.
    EXPECT_FALSE(projects->OpenProject(older, true).isEmpty());
}

// A failure after the server opened the file closes it again and raises the error.
TEST_F(Projects, AFailedOpenClosesTheServerProjectAndReleasesTheLock) {
    const QString file = savedProject("half.fxn");
    auto& afterOpen = Events().OnAfterProjectOpen();
    // Added before the log is made, so the exception cuts the event short before the log's own
    // listener hears it. That is why the expected list has no "after-open". The exception is
    // raised once the server has the file open, the point at which a cleanup is needed.
    auto failing = afterOpen.Add([] { throw fxn::Exception(QStringLiteral("listener broke")); });
    EventLog log;
    try {
        projects->OpenProject(file, false);
        ADD_FAILURE() << "the failure was swallowed";
    } catch (const fxn::Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("listener broke"));
    }
    // Without the removal the second open at the end would fail in the same way.
    afterOpen.Remove(failing);
    // The listeners hear the project closed again.
    EXPECT_EQ(log.Lifecycle(), (QStringList{"before-open", "before-close", "after-close",
                                            "before-close", "after-close"}));
    EXPECT_TRUE(projects->GetProjectId().isEmpty());
    EXPECT_TRUE(projects->GetProjectName().isEmpty());
    EXPECT_FALSE(projects->GetProjectIsOpen());
    EXPECT_FALSE(projects->GetProjectBusy());
    EXPECT_TRUE(lockIsFree(lockFile(file)));
    // A project or lock left behind by the failed open would make this second open of the same
    // file fail.
    EXPECT_FALSE(projects->OpenProject(file, false).isEmpty());
}

// The server skips the deletion of the root topic: after the save the change is still pending,
// and the project stays modified.
TEST_F(Projects, ASaveWithASkippedChangeLeavesTheProjectModified) {
    projects->NewProject(path("skipped.fxn"));
    projects->SaveProject();
    EXPECT_FALSE(projects->GetProjectModified());
    // A cursor without the client rules (which refuse it) deletes the root topic; the server
    // skips the deletion.
    std::unique_ptr<TDAMemTable> topics = api("topics").Clone();
    // The rules are taken off the clone alone; the table behind api("topics") keeps its own. The
    // clone shares the rows, so the save still picks up the deletion.
    topics->SetRules(nullptr);
    ASSERT_TRUE(topics->Locate(QStringLiteral("idtopics"), {QString::fromLatin1(kFxnRootTopicId)}));
    topics->Delete();
    projects->SaveProject();
    // The save returns normally although a change was skipped, so the modified flag has to follow
    // what is still pending and not the mere end of the save. The file itself was saved before,
    // hence the never-saved flag stays false.
    EXPECT_TRUE(projects->GetProjectModified());
    EXPECT_FALSE(projects->GetProjectNeverSaved());
}

// Without a session the server refuses the close; the program is left without a project anyway.
TEST_F(Projects, ACloseTheServerRefusesStillClosesTheProject) {
    const QString file = path("refused.fxn");
    projects->NewProject(file);
    // Takes the session away while the project is open, so the server call inside CloseProject
    // fails.
    connection->Logout();
    EventLog log;
    EXPECT_NO_THROW(projects->CloseProject());
    EXPECT_EQ(log.Lifecycle(), (QStringList{"before-close", "after-close"}));
    EXPECT_TRUE(projects->GetProjectName().isEmpty());
    EXPECT_TRUE(projects->GetProjectNeverSaved());
    EXPECT_FALSE(projects->GetProjectModified());
    EXPECT_FALSE(projects->GetProjectIsOpen());
    // The refusal does not reach the caller; the diagnostic log is the place where it can be seen.
    EXPECT_TRUE(LoggedText().contains(QStringLiteral("TFxnProjects.CloseProject()")));
    // Gives the connection a session again, since the tear-down still closes and destroys it.
    EXPECT_TRUE(connection->Login(QString(), QString()));
}

TEST_F(Projects, AFailedCreationLeavesNoProject) {
    const QString file = savedProject("exists.fxn");
    EXPECT_THROW(projects->NewProject(file), fxn::Exception);  // the file exists
    // Both flags are raised during a creation and must come down on the failing path too, or the
    // program would look busy from then on.
    EXPECT_FALSE(projects->GetProjectCreating());
    EXPECT_FALSE(projects->GetProjectBusy());
    EXPECT_FALSE(projects->GetProjectIsOpen());
}

TEST_F(Projects, AnUnnamedNewProjectHasAnIdButNoName) {
    // A project without a file name counts as open and modified, so an empty name must not be read
    // as "no project"; GetProjectIsOpen tells the two apart.
    EXPECT_FALSE(projects->NewProject(QString()).isEmpty());
    EXPECT_TRUE(projects->GetProjectName().isEmpty());
    EXPECT_TRUE(projects->GetProjectModified());
    EXPECT_TRUE(projects->GetProjectNeverSaved());
    EXPECT_TRUE(projects->GetProjectIsOpen());
}

// Move and delete act on the file the server's session holds open.
TEST_F(Projects, MoveAndDeleteActOnTheOpenProjectsFile) {
    const QString file = savedProject("first.fxn");
    const QString id = projects->OpenProject(file, false);
    const QString moved = path("moved.fxn");
    // The move ends with the project closed but its name set to the new path, and the lock at the
    // new place is free. A caller who wants to go on working has to open the file again, as the
    // next part does.
    EXPECT_TRUE(projects->MoveProject(moved));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(QFile::exists(moved));
    EXPECT_EQ(projects->GetProjectName(), moved);
    EXPECT_FALSE(projects->GetProjectIsOpen());
    EXPECT_FALSE(projects->GetProjectModified());
    EXPECT_FALSE(projects->GetProjectNeverSaved());
    EXPECT_TRUE(lockIsFree(lockFile(moved)));

    // A move the server refuses leaves the file where it was, closed.
    EXPECT_EQ(projects->OpenProject(moved, false), id);
    const QString taken = path("taken.fxn");
    {
        // Holding taken.lck makes the target unusable although taken.fxn does not exist. The lock
        // ends with the block, before the file is checked and reopened.
        HeldLock other(lockFile(taken));
        EXPECT_THROW(projects->MoveProject(taken), fxn::Exception);
    }
    // The refused move has already closed the project, so the file must be intact at its old path
    // with its lock released.
    EXPECT_TRUE(QFile::exists(moved));
    EXPECT_FALSE(projects->GetProjectIsOpen());
    EXPECT_TRUE(lockIsFree(lockFile(moved)));

    EXPECT_EQ(projects->OpenProject(moved, false), id);
    // Deletion needs the open project, hence the reopen above. It clears the name as a close does,
    // but the never-saved flag stays false.
    EXPECT_TRUE(projects->DeleteProject());
    EXPECT_FALSE(QFile::exists(moved));
    EXPECT_TRUE(projects->GetProjectName().isEmpty());
    EXPECT_FALSE(projects->GetProjectIsOpen());
    EXPECT_FALSE(projects->GetProjectNeverSaved());
}

TEST_F(Projects, ACopyOpenedAsTheProjectTakesTheNextSave) {
    const QString file = savedProject("source.fxn");
    projects->OpenProject(file, false);
    const QString before = projects->GetProjectVersion();
    // Changed in the client and not saved before the copy is made, so neither file holds "2.0"
    // yet.
    projects->SetProjectVersion(QStringLiteral("2.0"));
    const QString copy = path("copy.fxn");
    // Passing true makes the copy the current project. The pending change then goes into copy.fxn
    // with the save below, and source.fxn keeps its earlier version text.
    EXPECT_TRUE(projects->CopyProject(copy, true));
    EXPECT_EQ(projects->GetProjectName(), copy);
    projects->SaveProject();
    const QString backup = path("backup.fxn");
    // Taken after the save, so the backup must hold "2.0" as well.
    EXPECT_TRUE(projects->BackupProject(backup));
    EXPECT_TRUE(projects->VacuumProject());
    projects->CloseProject();
    for (const QString& f : {copy, backup}) {
        projects->OpenProject(f, false);
        EXPECT_EQ(projects->GetProjectVersion(), QStringLiteral("2.0")) << f.toStdString();
        projects->CloseProject();
    }
    projects->OpenProject(file, false);
    EXPECT_EQ(projects->GetProjectVersion(), before);
}

TEST_F(Projects, PropertiesWithoutAProjectAreNeutral) {
    // Without a project the setters neither throw nor keep the value: the getters below still
    // return empty text.
    projects->SetProjectAuthor(QStringLiteral("nobody"));
    projects->SetProjectTitle(QStringLiteral("nothing"));
    EXPECT_TRUE(projects->GetProjectAuthor().isEmpty());
    EXPECT_TRUE(projects->GetProjectTitle().isEmpty());
    EXPECT_EQ(projects->GetProjectLanguage(), 1033);
    EXPECT_EQ(projects->GetProjectCharset(), 0);
    EXPECT_EQ(projects->GetProjectCharsetAsHtml(), QStringLiteral("windows-1252"));
    EXPECT_EQ(projects->GetProjectLanguageCode(), QStringLiteral("en-us"));
    // With true the code is cut to its language part: "en-us" becomes "en".
    EXPECT_EQ(projects->GetProjectLanguageCodeAsHtml(true), QStringLiteral("en"));
    struct Case {
        int charset;
        const char* html;
    };
    // CharsetAsHtml is static and needs no project. Charset 77 gives windows-1252, the same name
    // that charset 0 gave above.
    for (const Case& c :
         {Case{204, "windows-1251"}, Case{128, "shift-jis"}, Case{222, "windows-874"},
          Case{238, "windows-1250"}, Case{77, "windows-1252"}})
        EXPECT_EQ(TFxnProjects::CharsetAsHtml(c.charset), QLatin1String(c.html)) << c.charset;
}

TEST_F(Projects, SettingsTravelAsOneRecord) {
    projects->NewProject(path("settings.fxn"));
    TFxnProjectSettings s;
    s.Title = QStringLiteral("Title");
    s.Author = QStringLiteral("Author");
    s.DefaultTopic = QStringLiteral("923BBCA384CB4BD1B935C8C7AA8AB7CC");
    s.Version = QStringLiteral("1.2");
    s.Copyright = QStringLiteral("(c)");
    s.Summary = QStringLiteral("Summary");
    s.Comment = QStringLiteral("Comment");
    s.Language = 1036;
    s.Charset = 204;
    // The record is written and read back through ProjectsEx. The last two checks then read
    // through TFxnProjects, which shows that both classes work on the same stored values: charset
    // 204 comes out there as windows-1251.
    connection->ProjectsEx().SetProjectSettings(s);
    const TFxnProjectSettings r = connection->ProjectsEx().GetProjectSettings();
    EXPECT_EQ(r.Title, s.Title);
    EXPECT_EQ(r.Author, s.Author);
    EXPECT_EQ(r.DefaultTopic, s.DefaultTopic);
    EXPECT_EQ(r.Version, s.Version);
    EXPECT_EQ(r.Copyright, s.Copyright);
    EXPECT_EQ(r.Summary, s.Summary);
    EXPECT_EQ(r.Comment, s.Comment);
    EXPECT_EQ(r.Language, 1036);
    EXPECT_EQ(r.Charset, 204);
    EXPECT_EQ(projects->GetProjectCharsetAsHtml(), QStringLiteral("windows-1251"));
    EXPECT_EQ(projects->GetProjectDefaultTopic(), s.DefaultTopic);
}

TEST_F(Projects, ResourceLocksGoThroughTheServer) {
    projects->NewProject(path("locks.fxn"));
    // The lock is taken and given back under the same type and id; "T1" need not be the id of a
    // real topic for this.
    EXPECT_TRUE(projects->LockResource(FxnResourceType::Topic, QStringLiteral("T1"), false));
    projects->UnlockResource(FxnResourceType::Topic, QStringLiteral("T1"));
    const QString toc = projects->ImportTableOfContentsForProject(projects->GetProjectName());
    EXPECT_TRUE(toc.isEmpty()) << toc.toStdString();  // a new project has no topic below the root
}

}  // namespace

namespace {
// The end of the program with a project still open unloads the library, which releases the file.
TEST_F(Projects, TheEndOfTheConnectionReleasesAnOpenProject) {
    const QString file = path("left.fxn");
    projects->NewProject(file);
    // The object belongs to the connection destroyed on the next line, so the pointer would
    // dangle.
    projects = nullptr;
    // No CloseProject comes first: the destruction alone has to release the file.
    connection.reset();
    EXPECT_TRUE(lockIsFree(lockFile(file)));
    // The tear-down closes the project through this pointer, so a connection and its projects
    // object must exist again by then.
    connection = std::make_unique<TmodDataConnection>();
    projects = &connection->Projects();
}
}  // namespace

// A save sends the staged library-item and topic contents after the table changes; a close
// without a save drops them.
TEST_F(Projects, StagedContentsTravelWithTheSaveAndGoWithAClose) {
    const QString file = path("library.fxn");
    ASSERT_FALSE(projects->NewProject(file).isEmpty());
    TFxnLibraryItems& library = connection->LibraryItems();
    // Both items are created before the first save, so both rows go into the file with it. Content
    // is staged for the first one now and for the second one after that save, which separates a
    // stored row from content that was never sent.
    const QString saved = library.CreateItem();
    const QString dropped = library.CreateItem();
    ASSERT_FALSE(saved.isEmpty());
    ASSERT_TRUE(library.SetItemContentFromBytes(saved, QByteArray("kept bytes")));
    TFxnTopicsContent& contents = connection->TopicsContent();
    const QString root = QString::fromLatin1(kFxnRootTopicId);
    QBuffer topicBytes;
    topicBytes.setData(QByteArray("topic bytes"));
    // setData comes before open, because QBuffer ignores new data once it is open, and the content
    // is read from an open device.
    topicBytes.open(QIODevice::ReadOnly);
    connection->Topics().SetTopicContent(root, &topicBytes);
    EXPECT_TRUE(contents.HasPendingContent(root));
    // An unknown topic yields a null pointer and no exception.
    EXPECT_FALSE(connection->Topics().GetTopicContent(QStringLiteral("NOSUCHTOPIC")));
    projects->SaveProject();
    EXPECT_EQ(contents.PendingCount(), 0);
    // Staged after the save, like the later bytes for the root topic. The close must forget both,
    // so the reopened file still has "topic bytes" and not "later bytes".
    ASSERT_TRUE(library.SetItemContentFromBytes(dropped, QByteArray("never sent")));
    QBuffer laterBytes;
    laterBytes.setData(QByteArray("later bytes"));
    laterBytes.open(QIODevice::ReadOnly);
    contents.SetTopicContent(root, &laterBytes);
    projects->CloseProject();
    EXPECT_EQ(contents.PendingCount(), 0);

    ASSERT_FALSE(projects->OpenProject(file, false).isEmpty());
    const std::unique_ptr<QBuffer> kept = library.GetItemContent(saved);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->readAll(), QByteArray("kept bytes"));
    // The second item's row went with the first save; its content, staged after it, never did.
    const std::unique_ptr<QBuffer> gone = library.GetItemContent(dropped);
    // No buffer and an empty buffer both count as no content, so the order of the test matters:
    // the pointer is examined before it is read.
    EXPECT_TRUE(!gone || gone->readAll().isEmpty());
    const std::unique_ptr<QBuffer> topic = connection->Topics().GetTopicContent(root);
    ASSERT_TRUE(topic);
    EXPECT_EQ(topic->readAll(), QByteArray("topic bytes"));
}

namespace {

// Whether the server's project holds the topic's row (as the server reads its file).
bool serverHoldsTopic(TmodDataConnection& c, const QString& topic) {
    // Asks the server for its data instead of looking at the client tables, where an unsaved row
    // would be found too. The id is compared with the first column of each row, and empty rows are
    // passed over.
    for (const dataset::TDATableData& t :
         dataset::ReadTables(c.ServiceFxn5().GetData({QStringLiteral("topics")})))
        for (const auto& row : t.Rows)
            if (!row.empty() && row[0].toString() == topic) return true;
    return false;
}

}  // namespace

TEST_F(Projects, ASaveOnAFullDiskChangesNothingKeepsItsChangesAndSavesOnceThereIsRoom) {
    SmallDisk disk(path("disk"));
    const QString file = disk.Path() + "/full.fxn";
    ASSERT_FALSE(projects->NewProject(file).isEmpty());
    projects->SaveProject();
    const QString topic = connection->Topics().CreateTopic();
    ASSERT_FALSE(topic.isEmpty());
    connection->Topics().SetTopicCaption(topic, QStringLiteral("Written whole or not at all"));
    QByteArray content(4 * 1024 * 1024, '\0');
    for (int i = 0; i < content.size(); ++i) content[i] = char((i * 7919) >> 3);
    QBuffer bytes;
    bytes.setData(content);
    bytes.open(QIODevice::ReadOnly);
    connection->Topics().SetTopicContent(topic, &bytes);

    // Fill takes the number of bytes to leave free, here none, so the save cannot write its
    // changes.
    ASSERT_TRUE(disk.Fill(0));
    EXPECT_ANY_THROW(projects->SaveProject());
    // Room is given back before the checks and the second save; the failed attempt has ended by
    // then, and what is read now is its lasting result.
    ASSERT_TRUE(disk.Grow());
    // Neither the topic's row nor its content reached the file; the session still holds both.
    EXPECT_FALSE(serverHoldsTopic(*connection, topic));
    EXPECT_TRUE(connection->ServiceFxn5().GetTopicContent(topic).isEmpty());
    // A failed save must not clear the pending state: the row and the content are what the next
    // save sends.
    EXPECT_TRUE(connection->HasPendingChanges());
    EXPECT_TRUE(connection->TopicsContent().HasPendingContent(topic));

    // Nothing is edited or staged again, so a success here shows that the kept changes were
    // complete.
    projects->SaveProject();
    EXPECT_FALSE(connection->HasPendingChanges());
    projects->CloseProject();
    ASSERT_FALSE(projects->OpenProject(file, false).isEmpty());
    EXPECT_EQ(connection->Topics().GetTopicCaption(topic),
              QStringLiteral("Written whole or not at all"));
    const std::unique_ptr<QBuffer> stored = connection->Topics().GetTopicContent(topic);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->readAll(), content);
}

// A new library item and its staged content are saved together: with room for the item's row
// but not for its content, neither reaches the file (the content used to be sent after the
// tables, leaving the item without it); both are saved once there is room.
TEST_F(Projects, ALibraryItemIsSavedWithItsContentOrNotAtAll) {
    SmallDisk disk(path("disk"));
    const QString file = disk.Path() + "/library.fxn";
    ASSERT_FALSE(projects->NewProject(file).isEmpty());
    projects->SaveProject();
    TFxnLibraryItems& library = connection->LibraryItems();
    const QString item = library.CreateItemWithFields(QStringLiteral("Large"), kFxnLibKindPicture,
                                                      kFxnLibSourceIncluded, QStringLiteral("png"));
    ASSERT_FALSE(item.isEmpty());
    QByteArray content(4 * 1024 * 1024, '\0');
    for (int i = 0; i < content.size(); ++i) content[i] = char((i * 7919) >> 3);
    ASSERT_TRUE(library.SetItemContentFromBytes(item, content));

    // 256 KiB is left against 4 MiB of content, so the failure comes from the content while the
    // small row by itself would fit.
    ASSERT_TRUE(disk.Fill(256 * 1024));
    EXPECT_ANY_THROW(projects->SaveProject());
    ASSERT_TRUE(disk.Grow());
    // Read from the server, because the library object still holds the staged content and would
    // hide what the file lacks.
    EXPECT_TRUE(connection->ServiceFxn5().GetLibraryItemContent(item).isEmpty());
    bool rowStored = false;
    for (const dataset::TDATableData& t :
         dataset::ReadTables(connection->ServiceFxn5().GetData({QStringLiteral("libraryitems")})))
        for (const auto& row : t.Rows)
            if (!row.empty() && row[0].toString() == item) rowStored = true;
    EXPECT_FALSE(rowStored);
    EXPECT_TRUE(connection->HasPendingChanges());
    // The content stays staged under the item's id until a save succeeds; after the next one the
    // map is empty.
    EXPECT_EQ(library.ContentsToSave().count(item), 1u);

    projects->SaveProject();
    EXPECT_TRUE(library.ContentsToSave().empty());
    projects->CloseProject();
    ASSERT_FALSE(projects->OpenProject(file, false).isEmpty());
    EXPECT_EQ(library.GetItemCaption(item), QStringLiteral("Large"));
    const std::unique_ptr<QBuffer> stored = library.GetItemContent(item);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->data(), content);
}

// A deleted library item and its content leave the file in one transaction: the disk filled at
// one point after another, a failed save leaves both the row and the content, a saved one
// neither (the content used to be deleted after the tables were committed, so a failure there
// left the content of a row that was gone, and the save reported an error for a committed row).
TEST_F(Projects, ADeletedLibraryItemLeavesWithItsContentOrNotAtAll) {
    TFxnLibraryItems& library = connection->LibraryItems();
    QByteArray content(256 * 1024, '\0');
    // The bytes vary with the index, which makes a wrong or shifted block show in the comparison:
    // index 1 gives 7919 >> 3 = 989, whose low byte is 221. The largest product, 262143 * 7919 =
    // 2075910417, fits a 32-bit int.
    for (int i = 0; i < content.size(); ++i) content[i] = char((i * 7919) >> 3);
    // Count the outcomes over the 21 rounds, from 0 to 320 KiB of room in steps of 16 KiB. The
    // exact point where saves begin to succeed is not fixed, so the test asks for at least one of
    // each.
    int failed = 0, saved = 0;
    // The content's pages need about its size of journal: the table changes alone fit in less.
    for (qint64 room = 0; room <= 320 * 1024; room += 16 * 1024) {
        SCOPED_TRACE(room);
        SmallDisk disk(path("disk"));
        // The room is part of the name, for example deleted16384.fxn, so each round creates its
        // own file; NewProject refuses a file that exists.
        const QString file = disk.Path() + QStringLiteral("/deleted%1.fxn").arg(room);
        ASSERT_FALSE(projects->NewProject(file).isEmpty());
        const QString item =
            library.CreateItemWithFields(QStringLiteral("Kept or gone"), kFxnLibKindPicture,
                                         kFxnLibSourceIncluded, QStringLiteral("png"));
        ASSERT_TRUE(library.SetItemContentFromBytes(item, content));
        // The item has to be in the file first, or its deletion would have no stored content to
        // remove. The next check confirms that it is.
        projects->SaveProject();
        ASSERT_EQ(connection->ServiceFxn5().GetLibraryItemContent(item), content);
        // Deletes in the session alone; the file changes with the save below.
        ASSERT_TRUE(library.DeleteItem(item));

        ASSERT_TRUE(disk.Fill(room));
        bool saveFailed = false;
        try {
            // Either result is allowed here. The flag records which one came, and the checks below
            // derive what the file must hold from it.
            projects->SaveProject();
        } catch (const std::exception&) {
            saveFailed = true;
        }
        ASSERT_TRUE(disk.Grow());
        bool rowStored = false;
        for (const dataset::TDATableData& t : dataset::ReadTables(
                 connection->ServiceFxn5().GetData({QStringLiteral("libraryitems")})))
            for (const auto& row : t.Rows)
                if (!row.empty() && row[0].toString() == item) rowStored = true;
        const bool contentStored = !connection->ServiceFxn5().GetLibraryItemContent(item).isEmpty();
        // Row and content are both compared with the same flag: after a failed save both must
        // still be there, after a successful one both must be gone. One without the other fails a
        // check.
        EXPECT_EQ(rowStored, saveFailed);
        EXPECT_EQ(contentStored, saveFailed);
        if (saveFailed) {
            ++failed;
            // The deletion is still pending and goes once there is room.
            projects->SaveProject();
            EXPECT_TRUE(connection->ServiceFxn5().GetLibraryItemContent(item).isEmpty());
        } else {
            ++saved;
        }
        EXPECT_TRUE(library.ContentsToSave().empty());
        // Leaves the project unmodified for the close, which comes before the round's small disk
        // is taken away.
        projects->SetProjectModified(false);
        projects->CloseProject();
    }
    // Both outcomes were reached.
    EXPECT_GT(failed, 0);
    // Without these two counts the test could pass with the disk never full or never large enough.
    EXPECT_GT(saved, 0);
}
