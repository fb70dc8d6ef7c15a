// The data connection: loading the library on the first request, the table dictionaries, the
// activation of the tables, the controls lock and the topic field notifications.
#include "Fixture.h"

#include <QDir>

#include "data/client/Fxn.Data.InProcessChannel.h"
#include "data/client/Fxn.Data.Projects.h"

using namespace fxn;
using namespace fxn::test;
using dataset::TDAMemTable;

namespace {

// The id under which the tests expect the root topic in a new project. It serves as the parent of
// added topics and as the key for locating the root row.
constexpr char kRoot[] = "923BBCA384CB4BD1B935C8C7AA8AB7CC";

// Adds projects to the base fixture. A non-empty projectId means that a project is open and that
// TearDown has to close it, so a test that closes its project itself clears the string as well.
class Connection : public ConnectionFixture {
protected:
    // A new project on the server with its tables fetched.
    void openNewProject(const char* name = "p.fxn") {
        // Makes the project on the server only; the client tables stay closed until ActivateTables
        // fetches them. A failed assertion here returns from this helper and not from the test
        // that called it.
        projectId = connection->ServiceFxn5().NewProject(path(name));
        ASSERT_FALSE(projectId.isEmpty());
        connection->ActivateTables(true);
    }
    // A second topic under the root, posted through the API table.
    void addTopic(const QString& id) {
        // Needs an open project, since the row carries projectId. Post puts the row into the
        // client table, where it counts as a pending change until ApplyUpdates sends it.
        TDAMemTable& t = connection->DoGetTable_API(QStringLiteral("topics"));
        t.Append();
        t.SetValue("idtopics", id);
        t.SetValue("idparent", QString::fromLatin1(kRoot));
        t.SetValue("caption", QStringLiteral("Second"));
        t.SetValue("idproject", projectId);
        t.Post();
    }
    void TearDown() override {
        if (!projectId.isEmpty()) {
            // The tables are closed while the server still has the project open, and the base
            // fixture is torn down last. The server project is closed through the same service
            // that made it.
            connection->ActivateTables(false);
            connection->ServiceFxn5().CloseProject();
        }
        ConnectionFixture::TearDown();
    }
    QString projectId;
};

TEST_F(Connection, TheLibraryIsLoadedByTheFirstRequestWhichLogsIn) {
    // The instance is registered by its construction, before any request; being connected and
    // logged in comes later, with the first call that needs the server.
    EXPECT_EQ(TmodDataConnection::Instance(), connection.get());
    EXPECT_FALSE(connection->IsConnected());
    EXPECT_FALSE(connection->IsLoggedIn());
    EXPECT_FALSE(connection->IsServerMode());
    openNewProject();
    EXPECT_TRUE(connection->IsConnected());
    EXPECT_TRUE(connection->IsLoggedIn());
    // Throws because the fixture's own connection is alive; the tests can each have one only
    // because the previous one is gone by then.
    EXPECT_FALSE(connection->IsServerMode());
    // One instance per process.
    EXPECT_THROW(TmodDataConnection(), fxn::Exception);
}

TEST_F(Connection, AfterLogoutTheServerRefusesProjectRequestsUntilTheNextLogin) {
    openNewProject();
    connection->ActivateTables(false);
    connection->ServiceFxn5().CloseProject();
    // The project was closed by hand just above. With the id cleared, TearDown would not close it
    // again if the test ended before the next project is made.
    projectId.clear();
    connection->Logout();
    EXPECT_FALSE(connection->IsLoggedIn());
    // An explicit logout is not the same as never having logged in: the first request of a
    // connection logs in by itself, while this one is refused.
    EXPECT_THROW(connection->ServiceFxn5().NewProject(path("q.fxn")), fxn::Exception);
    connection->Logout();  // not logged in: nothing happens
    // Empty name and password are accepted here, and project requests work again afterwards.
    EXPECT_TRUE(connection->Login(QString(), QString()));
    EXPECT_TRUE(connection->IsLoggedIn());
    openNewProject("again.fxn");
}

TEST_F(Connection, AMissingLibraryFailsTheRequestAndTheNextRequestTriesAgain) {
    // The variable belongs to the whole process, so its value is kept and put back; later tests
    // load the library from the same folder.
    const QByteArray saved = qgetenv(TFxnInProcessChannel::kFolderVariable);
    QTemporaryDir empty;
    // Has to be set before the first request, because that is when the library is loaded. The
    // connection already exists but has not looked for it yet.
    qputenv(TFxnInProcessChannel::kFolderVariable, empty.path().toLocal8Bit());
    try {
        connection->ServiceFxn5().NewProject(path("p.fxn"));
        ADD_FAILURE() << "a request without a library succeeded";
    } catch (const EFxnServerLibraryError& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Cannot locate %1")
                      .arg(QDir(empty.path()).filePath(QStringLiteral("libfxn7lsvr.so"))));
    }
    // The failed load leaves no half-made connection and is not remembered, so the request after
    // the variable is restored loads the library and succeeds.
    EXPECT_FALSE(connection->IsConnected());
    qputenv(TFxnInProcessChannel::kFolderVariable, saved);
    openNewProject();
    EXPECT_TRUE(connection->IsConnected());
}

// Failures are logged with the method and its arguments; a password never is.
TEST_F(Connection, FailuresAreLoggedWithTheirArgumentsButNeverThePassword) {
    const QByteArray saved = qgetenv(TFxnInProcessChannel::kFolderVariable);
    QTemporaryDir empty;
    qputenv(TFxnInProcessChannel::kFolderVariable, empty.path().toLocal8Bit());
    // Login is the first request here, so it meets the missing library and fails with its
    // arguments at hand for the log.
    EXPECT_THROW(connection->Login(QStringLiteral("ann"), QStringLiteral("s3cr3t")),
                 EFxnServerLibraryError);
    qputenv(TFxnInProcessChannel::kFolderVariable, saved);
    void* table = nullptr;
    // The name passes from the event handler to DoGetTable_API, and the failure is logged at both
    // levels. This is why two entries are expected below, the handler's ending in 0 for the false
    // flag.
    EXPECT_THROW(Events().OnDataTableNeeded().Invoke(QStringLiteral("nosuch"), false, table),
                 fxn::Exception);
    // Read after both failures, so one text serves for all the checks. The word PASSWORD stands in
    // the place of the argument.
    const QString log = LoggedText();
    EXPECT_TRUE(log.contains(QStringLiteral("TmodDataConnection.Login(\"ann\", PASSWORD)")))
        << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("s3cr3t")));
    EXPECT_TRUE(log.contains(QStringLiteral("TmodDataConnection.DoGetTable_API(\"nosuch\")")));
    EXPECT_TRUE(
        log.contains(QStringLiteral("TmodDataConnection.DoOnDataTableNeeded(\"nosuch\", 0)")));
}

TEST_F(Connection, TablesAreFoundByLogicalNameInAnyCase) {
    // The loops in this file go over this list, so a table missing from it would go unchecked; the
    // fixed number catches that.
    ASSERT_EQ(data::ClientTableNames().size(), 18);
    for (const QString& name : data::ClientTableNames()) {
        // Asks for the UI table in capitals and for the API table in the listed spelling. Both
        // must be found, and the table still reports its listed name.
        TDAMemTable& ui = connection->DoGetTable_UI(name.toUpper());
        TDAMemTable& api = connection->DoGetTable_API(name);
        EXPECT_NE(&ui, &api) << name.toStdString();
        EXPECT_EQ(ui.Table().name, name);
        EXPECT_FALSE(ui.Active()) << "open before a project: " << name.toStdString();
    }
    // Through the event bus, as the other parts of the program ask for them.
    for (bool isUI : {true, false}) {
        // The bus passes tables as void*, so the handler writes a bare address into this variable.
        // It must be the very object that the direct call returns, not a copy of it.
        void* table = nullptr;
        Events().OnDataTableNeeded().Invoke(QStringLiteral("Topics"), isUI, table);
        TDAMemTable& expected = isUI ? connection->DoGetTable_UI(QStringLiteral("topics"))
                                     : connection->DoGetTable_API(QStringLiteral("topics"));
        EXPECT_EQ(table, &expected);
    }
}

TEST_F(Connection, AnUnknownTableNameIsAnInternalError) {
    // The same unknown name is asked for with both values of the flag, and the message has to say
    // which of the two dictionaries was searched.
    struct Case {
        bool isUI;
        const char* text;
    };
    for (const Case& c : {Case{false, "Internal Error: Couldn't get API table \"nosuch\""},
                          Case{true, "Internal Error: Couldn't get UI table \"nosuch\""}}) {
        try {
            void* table = nullptr;
            Events().OnDataTableNeeded().Invoke(QStringLiteral("nosuch"), c.isUI, table);
            ADD_FAILURE() << "found a table of an unknown name";
        } catch (const fxn::Exception& e) {
            EXPECT_EQ(e.Message(), QString::fromLatin1(c.text));
        }
    }
}

TEST_F(Connection, ActivationGivesEachApiTableItsOwnCursorOverTheUiRows) {
    openNewProject();
    for (const QString& name : data::ClientTableNames()) {
        TDAMemTable& ui = connection->DoGetTable_UI(name);
        TDAMemTable& api = connection->DoGetTable_API(name);
        EXPECT_TRUE(ui.Active()) << name.toStdString();
        EXPECT_TRUE(api.Active()) << name.toStdString();
        // Equal counts alone would also fit two separate fetches; the topic added further down,
        // posted through one table and counted in the other, shows that the rows are shared.
        EXPECT_EQ(ui.RecordCount(), api.RecordCount()) << name.toStdString();
        // Both run the table's client rules.
        EXPECT_EQ(ui.BusinessRulesID(), data::ClientTableRulesID(name));
        EXPECT_EQ(api.BusinessRulesID(), ui.BusinessRulesID());
    }
    // The new project's eight builds and its root topic arrived.
    EXPECT_EQ(connection->DoGetTable_UI(QStringLiteral("builds")).RecordCount(), 8);
    // The second row is needed for the cursor check too: with the root topic alone, First and Last
    // would stand on the same row.
    addTopic(QStringLiteral("T2"));
    TDAMemTable& ui = connection->DoGetTable_UI(QStringLiteral("topics"));
    TDAMemTable& api = connection->DoGetTable_API(QStringLiteral("topics"));
    EXPECT_EQ(ui.RecordCount(), 2);
    ui.First();
    // Moving the API cursor to the end must not move the UI cursor, so code working through the
    // API tables does not change the row the user interface stands on.
    api.Last();
    EXPECT_NE(ui.Value("idtopics"), api.Value("idtopics"));
    // Closing closes both.
    connection->ActivateTables(false);
    EXPECT_FALSE(ui.Active());
    EXPECT_FALSE(api.Active());
}

TEST_F(Connection, PendingChangesOfSeveralTablesAreSentInOneUpdate) {
    openNewProject();
    addTopic(QStringLiteral("T2"));
    TDAMemTable& builds = connection->DoGetTable_UI(QStringLiteral("builds"));
    // First puts the cursor on a row, since Edit works on the current one; which build is renamed
    // does not matter to the test.
    builds.First();
    builds.Edit();
    builds.SetValue("name", QStringLiteral("Web"));
    builds.Post();
    EXPECT_TRUE(connection->HasPendingChanges());
    // Sends two kinds of change from two tables at once: the topic appended through the API table
    // and the build edited through the UI table. The pending flag clears when both have been
    // written.
    connection->ApplyUpdates();
    EXPECT_FALSE(connection->HasPendingChanges());
    // Fetched again from the server.
    connection->ActivateTables(false);
    // Reopening fetches the rows anew, so what Locate finds below comes from the server and not
    // from the local edits.
    connection->ActivateTables(true);
    TDAMemTable& topics = connection->DoGetTable_API(QStringLiteral("topics"));
    // Locate also moves the cursor to the row it finds, so the next line reads the creation date
    // of T2.
    EXPECT_TRUE(topics.Locate(QStringLiteral("idtopics"), {QStringLiteral("T2")}));
    EXPECT_FALSE(topics.Value("datecreated").isNull());  // stamped by the server
    EXPECT_TRUE(connection->DoGetTable_API(QStringLiteral("builds"))
                    .Locate(QStringLiteral("name"), {QStringLiteral("Web")}));
}

// The server skips the deletion of the root topic: the change stays pending, and the other
// changes of the same call are written.
TEST_F(Connection, AChangeTheServerSkipsStaysPending) {
    openNewProject();
    addTopic(QStringLiteral("T2"));
    TDAMemTable& topics = connection->DoGetTable_API(QStringLiteral("topics"));
    // The client rules refuse to delete the root topic; a cursor without them shows the server
    // skipping the deletion.
    std::unique_ptr<TDAMemTable> unruled = topics.Clone();
    // The rules are taken off this cursor alone, while the rows are those of topics: a deletion
    // made here lowers the count there.
    unruled->SetRules(nullptr);
    ASSERT_TRUE(unruled->Locate(QStringLiteral("idtopics"), {QString::fromLatin1(kRoot)}));
    unruled->Delete();
    connection->ApplyUpdates();
    EXPECT_TRUE(connection->HasPendingChanges());
    // Root and T2 make two rows, and the local deletion leaves one. After the tables are fetched
    // again there are two: the server kept the root, and T2 was written by the same call.
    EXPECT_EQ(topics.RecordCount(), 1);
    connection->ActivateTables(false);
    connection->ActivateTables(true);
    EXPECT_EQ(topics.RecordCount(), 2);
}

TEST_F(Connection, ControlsLockNestsAndOnlyTheOutermostPairActs) {
    TDAMemTable& topics = connection->DoGetTable_UI(QStringLiteral("topics"));
    TDAMemTable& items = connection->DoGetTable_UI(QStringLiteral("libraryitems"));
    TDAMemTable& status = connection->DoGetTable_UI(QStringLiteral("status"));
    // A groups value is a set of bits, one per group, so a single group has to be turned into its
    // bit before it is passed on.
    const auto library = data::DataCtrlGroupBit(data::dcgLibrary);

    connection->BeginUpdateDataControls(library);
    // Raises the depth to 2 but locks nothing more: topics stays enabled although dcgAll covers
    // it, because the outermost call alone decides the groups.
    connection->BeginUpdateDataControls(data::dcgAll);  // inner groups do nothing
    EXPECT_EQ(connection->DataControlsUpdateCount(), 2);
    EXPECT_TRUE(items.ControlsDisabled());
    EXPECT_TRUE(connection->DoGetTable_UI(QStringLiteral("libraryitemsmeta")).ControlsDisabled());
    EXPECT_FALSE(topics.ControlsDisabled());
    // Brings the depth from 2 to 1, so the library tables stay locked; the next end reaches 0 and
    // enables them.
    connection->EndUpdateDataControls(library);
    EXPECT_TRUE(items.ControlsDisabled());
    connection->EndUpdateDataControls(library);
    EXPECT_EQ(connection->DataControlsUpdateCount(), 0);
    EXPECT_FALSE(items.ControlsDisabled());

    // Deactivation locks once; activation unlocks however often a table was locked.
    status.DisableControls();
    // Together with the calls just before and after it, this locks status three times. The single
    // end below must still leave it enabled, so it cannot simply undo one lock.
    connection->ForceDataControlsDeactivation(data::dcgAll);
    status.DisableControls();
    EXPECT_TRUE(topics.ControlsDisabled());
    // An end without a begin stays at depth 0 and unlocks the given groups.
    connection->EndUpdateDataControls(data::dcgAll);
    EXPECT_EQ(connection->DataControlsUpdateCount(), 0);
    for (const QString& name : data::ClientTableNames())
        EXPECT_FALSE(connection->DoGetTable_UI(name).ControlsDisabled()) << name.toStdString();
}

// A project made under the lock: the locked groups stay disabled until its final end, which
// wakes each of their tables once; the groups it does not hold are active as soon as it is made.
TEST_F(Connection, AProjectMadeUnderTheControlsLockWakesTheLockedTablesAtItsEnd) {
    // Locked is what the test holds; the two flags say whether topics and libraryitems should
    // still be disabled once the project is made. They differ when only the library is held.
    struct Case {
        const char* Name;
        const char* File;
        data::TFxnDataCtrlGroups Locked;
        bool TopicsWaitForTheEnd, LibraryWaitsForTheEnd;
    };
    const auto library = data::DataCtrlGroupBit(data::dcgLibrary);
    const Case cases[] = {{"all groups", "all.fxn", data::dcgAll, true, true},
                          {"the library only", "library.fxn", library, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TDAMemTable& topics = connection->DoGetTable_UI(QStringLiteral("topics"));
        TDAMemTable& items = connection->DoGetTable_UI(QStringLiteral("libraryitems"));
        int woken = 0;
        // The handler writes to woken by reference, and woken lives for one round of the loop, so
        // the handler is popped before the round ends. It is the last one in the list, which is
        // what pop_back removes.
        topics.Handlers().ControlsEnabled.push_back([&woken](TDAMemTable&) { ++woken; });
        connection->BeginUpdateDataControls(c.Locked);
        EXPECT_EQ(connection->DataControlsUpdateGroups(), c.Locked);
        // Goes through Projects() and not the bare service: the topics table is active afterwards
        // without a call to ActivateTables.
        projectId = connection->Projects().NewProject(path(c.File));
        ASSERT_FALSE(projectId.isEmpty());
        EXPECT_TRUE(topics.Active());
        EXPECT_EQ(topics.ControlsDisabled(), c.TopicsWaitForTheEnd);
        EXPECT_EQ(items.ControlsDisabled(), c.LibraryWaitsForTheEnd);
        // Making the project may already wake topics when its group is not held, so only the
        // difference counts. With all groups locked the end adds 1, with the library alone it adds
        // 0.
        const int beforeEnd = woken;
        connection->EndUpdateDataControls(c.Locked);
        EXPECT_EQ(connection->DataControlsUpdateGroups(), 0);
        EXPECT_FALSE(topics.ControlsDisabled());
        EXPECT_FALSE(items.ControlsDisabled());
        EXPECT_EQ(woken - beforeEnd, c.TopicsWaitForTheEnd ? 1 : 0);
        topics.Handlers().ControlsEnabled.pop_back();
        connection->Projects().CloseProject();
        // The project is closed at this point, and the next round, or TearDown after the last one,
        // must not take it for open.
        projectId.clear();
    }
}

// The seven topic field notifications: raised with the changed row's id, the old and the new
// value, from the UI table and the API table alike; not raised under the controls lock.
TEST_F(Connection, TopicFieldChangesAreAnnouncedUnlessTheControlsAreLocked) {
    openNewProject();
    addTopic(QStringLiteral("T2"));
    QStringList heard;
    IFxnCliServiceEvents& e = Events();
    // Builds one listener per field name. The name is captured by value because it is a parameter
    // of the outer call, while heard is shared by reference. The arg call with four strings fills
    // the markers in one pass, so a percent sign in a value does no harm.
    auto text = [&](const char* name) {
        return [&heard, name](QString id, QString before, QString after) {
            heard << QStringLiteral("%1 %2 %3>%4").arg(QLatin1String(name), id, before, after);
        };
    };
    // The numbers are filled in by chained calls, each replacing the lowest marker left. A percent
    // sign in the id could be mistaken for a marker, but the ids used here have none.
    auto number = [&](const char* name) {
        return [&heard, name](QString id, int before, int after) {
            heard << QStringLiteral("%1 %2 %3>%4")
                         .arg(QLatin1String(name), id)
                         .arg(before)
                         .arg(after);
        };
    };
    // The returned handles are kept because the removal at the end needs them.
    auto h1 = e.OnTopicDescriptionChanged().Add(text("description"));
    auto h2 = e.OnTopicHelpIdChanged().Add(text("helpid"));
    auto h3 = e.OnTopicFooterKindChanged().Add(number("footerkind"));
    auto h4 = e.OnTopicHeaderKindChanged().Add(number("headerkind"));
    auto h5 = e.OnTopicHelpContextChanged().Add(number("helpcontext"));
    auto h6 = e.OnTopicVisibilityChanged().Add(number("visibility"));
    auto h7 = e.OnTopicKindChanged().Add(number("kind"));

    TDAMemTable& ui = connection->DoGetTable_UI(QStringLiteral("topics"));
    TDAMemTable& api = connection->DoGetTable_API(QStringLiteral("topics"));
    // Puts the UI cursor on the root topic and leaves it there, so the API edits further down show
    // that the id reported is that of the changed row and not of the row the UI stands on.
    ASSERT_TRUE(ui.Locate(QStringLiteral("idtopics"), {QString::fromLatin1(kRoot)}));
    ui.Edit();
    ui.SetValue("helpid", QStringLiteral("intro"));
    // A field without a notification, set between two that have one: it must leave no entry in
    // heard.
    ui.SetValue("caption", QStringLiteral("not watched"));
    ui.SetValue("helpcontext", 12);
    ui.Post();
    // Through the API table while the UI table stands on the root topic.
    ASSERT_TRUE(api.Locate(QStringLiteral("idtopics"), {QStringLiteral("T2")}));
    api.Edit();
    api.SetValue("kind", 2);
    api.SetValue("description", QStringLiteral("d"));
    api.SetValue("visibility", 1);
    api.SetValue("headerkind", 1);
    api.SetValue("footerkind", 2);
    api.Post();
    const QString root = QString::fromLatin1(kRoot);
    // The entries come in the order in which the fields were set. An old text that was empty
    // leaves nothing before the ">", as in "helpid", the id, then ">intro", while an unset number
    // shows as 0.
    EXPECT_EQ(heard, (QStringList{"helpid " + root + " >intro", "helpcontext " + root + " 0>12",
                                  "kind T2 0>2", "description T2 >d", "visibility T2 0>1",
                                  "headerkind T2 0>1", "footerkind T2 0>2"}));

    heard.clear();
    connection->BeginUpdateDataControls(data::dcgAll);
    // The cursors have not moved, so this changes the root row through the UI table and T2 through
    // the API table. Both edits are real changes, as kind goes from 0 to 3 and from 2 to 3.
    for (TDAMemTable* t : {&ui, &api}) {
        t->Edit();
        t->SetValue("helpid", QStringLiteral("quiet"));
        t->SetValue("kind", 3);
        t->Post();
    }
    // The list is checked after the lock has ended, so notifications held back and raised late
    // would be caught as well.
    connection->EndUpdateDataControls(data::dcgAll);
    EXPECT_TRUE(heard.isEmpty()) << heard.join(", ").toStdString();

    // The listeners write into heard, which is local to this test, so they are taken off before it
    // goes out of scope.
    e.OnTopicDescriptionChanged().Remove(h1);
    e.OnTopicHelpIdChanged().Remove(h2);
    e.OnTopicFooterKindChanged().Remove(h3);
    e.OnTopicHeaderKindChanged().Remove(h4);
    e.OnTopicHelpContextChanged().Remove(h5);
    e.OnTopicVisibilityChanged().Remove(h6);
    e.OnTopicKindChanged().Remove(h7);
}

}  // namespace
