// Connection definitions per project file and the connection pool of the server data module.
#include <QFileInfo>

#include "TestSupport.h"
#include "platform/container/Container.h"
#include "server/ServerDataModule.h"

using namespace fxn::svr;
using namespace fxn::svr::test;

// Each test gets its own temporary directory, a built container that logs into the recorder, and a
// data module made in SetUp. The members are destroyed in reverse order, so the module goes before
// the container whose pointer it holds, and the directory goes last.
class DataModule : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::unique_ptr<fxn::container::Container> container = [] {
        auto c = std::make_unique<fxn::container::Container>();
        c->registerSingleton<fxn::IFxnServiceDebugLogging, TLogRecorder>("TFxnServiceDebugLogging");
        c->build();
        return c;
    }();
    // The cast is unchecked; it holds because the registration above names TLogRecorder as the
    // implementation of the logging interface.
    TLogRecorder& log =
        static_cast<TLogRecorder&>(container->resolve<fxn::IFxnServiceDebugLogging>());
    std::unique_ptr<TServerDataModule> module;
    void SetUp() override { module = std::make_unique<TServerDataModule>(container.get()); }
    QString path(const QString& name) const { return dir.filePath(name); }
};

TEST_F(DataModule, OneDefinitionPerExactPathAndTheLatestIsDefault) {
    EXPECT_EQ(log.entries, QStringList{"debug: Running Local Server"});
    auto& cm = module->ConnectionManager();
    // The path doubles as the connection name. The first call adds definition 0, the second finds
    // it again, so the count stays at 1.
    EXPECT_EQ(module->ProvideValidConnectionForProject(path("a.fxn")), path("a.fxn"));
    EXPECT_EQ(module->ProvideValidConnectionForProject(path("a.fxn")), path("a.fxn"));
    EXPECT_EQ(cm.Count(), 1);
    // A name that differs only in case is another project: it gets definition 1 and becomes the
    // default.
    module->ProvideValidConnectionForProject(path("A.fxn"));
    EXPECT_EQ(cm.Count(), 2);
    EXPECT_EQ(cm.DefaultIndex(), 1);
    // The result is the index of the definition, or -1 when there is none, so 0 means found.
    EXPECT_EQ(module->IsConnectionWithNameAvailable(path("a.fxn")), 0);
    EXPECT_EQ(module->IsConnectionWithNameAvailable(path("b.fxn")), -1);
    // Asking for a known project adds nothing but moves the default back to its definition, here
    // from 1 to 0.
    module->ProvideValidConnectionForProject(path("a.fxn"));
    EXPECT_EQ(cm.DefaultIndex(), 0);
    const auto def = cm.Definition(0);
    EXPECT_EQ(def.ConnectionType, "SQLite");
    EXPECT_TRUE(def.ConnectionString.startsWith("UniDAC?AuxDriver=SQLite;Server="));
    EXPECT_TRUE(def.ConnectionString.contains("Database=" + path("a.fxn") + ";"));
    EXPECT_TRUE(def.ConnectionString.endsWith(
        "SpecificOptions.ClientLibrary=sqlite3.dll;SpecificOptions.UseUnicode=TRUE;"
        "SpecificOptions.ForceCreateDatabase=TRUE;"));
}

TEST_F(DataModule, NewConnectionsAreExclusiveAndReusedFromThePool) {
    const QString file = path("p;1.fxn");  // a ';' in the path must not split the definition
    // Kept only to compare addresses after the connection has gone back to the pool; it is never
    // dereferenced.
    IDAConnection* first = nullptr;
    {
        auto c = module->AcquireProjectConnection(file);
        first = c.get();
        EXPECT_EQ(column(*c, "PRAGMA locking_mode"), "exclusive");
        c->NewCommand("CREATE TABLE a (x)")->Execute();
        // The project's one connection is in use: a second user is refused.
        EXPECT_THROW(module->AcquireProjectConnection(file), EDAConnectionManagerException);
    }
    EXPECT_TRUE(QFileInfo::exists(file));
    // The count of 1 includes the connection in use, since this one is held while the pool is
    // counted.
    auto again = module->AcquireProjectConnection(file);
    EXPECT_EQ(again.get(), first);
    EXPECT_EQ(module->ConnectionManager().PooledCount(), 1);
}

// Leaving the inner scope hands the connection back with its transaction open. The table was
// created before BeginTransaction and stays; the row is gone.
TEST_F(DataModule, ReleasingRollsBackAnOpenTransaction) {
    const QString file = path("t.fxn");
    {
        auto c = module->AcquireProjectConnection(file);
        c->NewCommand("CREATE TABLE a (x)")->Execute();
        c->BeginTransaction();
        c->NewCommand("INSERT INTO a VALUES (1)")->Execute();
    }
    auto c = module->AcquireProjectConnection(file);
    EXPECT_FALSE(c->GetInTransaction());
    EXPECT_EQ(column(*c, "SELECT count(*) FROM a"), "0");
}

TEST_F(DataModule, ClosedConnectionsLeaveThePoolAndReopenExclusive) {
    const QString file = path("c.fxn");
    {
        auto c = module->AcquireProjectConnection(file);
        c->NewCommand("CREATE TABLE a (x)")->Execute();
        c->Close();
        // Used again after closing, it reopens with the locking pragma.
        EXPECT_EQ(column(*c, "PRAGMA locking_mode"), "exclusive");
        // The query above opened the connection again, so it has to be closed once more to be
        // given back closed, which takes it out of the pool.
        c->Close();
    }
    EXPECT_EQ(module->ConnectionManager().PooledCount(), 0);
    // A second connection can read the file only because the exclusive lock went with the closed
    // one.
    auto raw = openDatabase(file);
    EXPECT_EQ(column(*raw, "SELECT count(*) FROM a"), "0");
}

TEST_F(DataModule, PoolRefusesAtOnceWhenFullAndDropsIdleConnections) {
    auto& cm = module->ConnectionManager();
    cm.MaxPoolSize = 2;
    QDateTime now = QDateTime::currentDateTimeUtc();
    // The lambda captures the local by reference, so changing it later moves the pool's clock
    // without waiting.
    cm.Now = [&] { return now; };
    auto a = module->AcquireProjectConnection(path("1.fxn"));
    { auto b = module->AcquireProjectConnection(path("2.fxn")); }
    // One connection is in use and one idle, which makes two. The idle one belongs to another file
    // and is too fresh to drop, so the third is refused, and nothing is logged as an exception.
    EXPECT_THROW(module->AcquireProjectConnection(path("3.fxn")), EDAConnectionManagerException);
    EXPECT_EQ(log.count("exception: "), 0);
    // 864000 seconds are ten days; the extra second takes the idle connection past the limit. The
    // one in use stays, so the pool again holds two.
    now = now.addSecs(864000 + 1);
    auto c = module->AcquireProjectConnection(path("3.fxn"));  // the idle one was dropped
    EXPECT_EQ(cm.PooledCount(), 2);
}

TEST_F(DataModule, EmptyProjectNameOpensNoProjectFile) {
    auto c = module->AcquireProjectConnection("");
    EXPECT_EQ(column(*c, "SELECT 1"), "1");
    c->Close();
    // The connection works without a project name, yet leaves no file in the test's directory.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(DataModule, FailedConnectionIsLoggedAndRaised) {
    // SQLite creates a missing file but not a missing folder, so opening fails here.
    const QString file = path("missing-folder/x.fxn");
    EXPECT_THROW(module->AcquireProjectConnection(file), EDADriverException);
    EXPECT_EQ(log.count("exception: TServerDataModule.ConnectionManagerConnectionFailure"), 1);
}
