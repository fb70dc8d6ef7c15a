// The proxies and the in-process channel against the real server library.
#include <thread>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "data/client/Fxn.Data.InProcessChannel.h"
#include "data/client/FxnServer_Intf.Proxies.h"

using namespace fxn;
using remoting::EROUnregisteredServerException;

namespace {

// Gives an empty string when FXN_BIN_DIR is unset, because qgetenv then returns a null array; the
// path expected by the first test would then start at the slash.
QString binDir() {
    return QString::fromLocal8Bit(qgetenv("FXN_BIN_DIR"));
}

// One loaded server per test program: the library keeps its state per process.
class RemotingClient : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Comes before the channel is built: the constructor below is given no folder, and the
        // first test expects the library path to lie in the folder named here.
        qputenv(TFxnInProcessChannel::kFolderVariable, binDir().toLocal8Bit());
        channel = new TFxnInProcessChannel();
        caller = new remoting::RemoteCaller(FxnServerLibrary(), *channel, QUuid::createUuid());
    }
    static void TearDownTestSuite() {
        // The caller was built on *channel, so it goes first and the channel after it.
        delete caller;
        delete channel;
    }
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // A failed assertion in SetUp makes GoogleTest skip the test body, though TearDown still
        // runs and calls Logout.
        ASSERT_TRUE(login.Login({}, {}));
    }
    void TearDown() override { login.Logout(); }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    static inline TFxnInProcessChannel* channel = nullptr;
    static inline remoting::RemoteCaller* caller = nullptr;
    QTemporaryDir dir;
    // The proxies dereference caller while the fixture object is being constructed. GoogleTest
    // constructs it for each test after SetUpTestSuite has run, so the pointer is already set by
    // then.
    TFxn_RO_Service_Login_Proxy login{*caller};
    TFxn_RO_Service_Fxn5_Proxy fxn5{*caller};
    TFxn_RO_Service_Projects_Proxy projects{*caller};
};

TEST_F(RemotingClient, LoadsTheLibraryFromTheNamedFolder) {
    EXPECT_EQ(channel->libraryPath(), binDir() + QStringLiteral("/libfxn7lsvr.so"));
}

// A plain TEST, so it needs no login; the folder is passed as an argument and the environment
// variable stays untouched.
TEST(InProcessChannel, MissingLibraryIsATypedError) {
    QTemporaryDir empty;
    try {
        TFxnInProcessChannel c(empty.path());
        FAIL() << "loaded a library from an empty folder";
    } catch (const EFxnServerLibraryError& e) {
        EXPECT_TRUE(e.Message().contains(empty.path()));
    }
}

TEST_F(RemotingClient, CreateCloseOpenAndList) {
    const QString file = path("first.fxn");
    const QString id = fxn5.NewProject(file);
    EXPECT_FALSE(id.isEmpty());
    EXPECT_TRUE(fxn5.CloseProject());
    // Opening the closed file again must give the id that NewProject returned, so the id is kept
    // with the project file.
    EXPECT_EQ(fxn5.OpenProject(file, false), id);
    const QByteArray data = fxn5.GetData({QStringLiteral("topics")});
    EXPECT_FALSE(data.isEmpty());
    EXPECT_TRUE(fxn5.CloseProject());
    (void)projects.ListProjects();  // may be empty; must decode
}

TEST_F(RemotingClient, ServerErrorsArriveTyped) {
    try {
        fxn5.OpenProject(path("missing.fxn"), false);
        FAIL() << "opened a missing file";
    } catch (const EFxnProjectFileDoesntExistException& e) {
        EXPECT_TRUE(
            e.Message().startsWith(QStringLiteral("An exception was raised on the server: ")));
    }
    QFile f(path("old.fxn"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("PK\x03\x04");
    // Closing flushes QFile's buffer; before that the server could find the file empty.
    f.close();
    try {
        fxn5.OpenProject(f.fileName(), false);
        FAIL() << "opened an old file";
    } catch (const EFxnProjectIsTooOldException& e) {
        EXPECT_EQ(e.VersionToUseToMigrate, 3);
    }
    // Without an open project the server raises a class the contract does not declare.
    try {
        fxn5.GetTopicContent(QStringLiteral("x"));
        FAIL() << "read a topic without a project";
    } catch (const EROUnregisteredServerException& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("An exception of type ")));
    }
}

TEST_F(RemotingClient, ResourceLockReadsResultThenOuts) {
    fxn5.NewProject(path("locks.fxn"));
    EXPECT_TRUE(fxn5.LockResource(FxnResourceType::Topic, QStringLiteral("t1"), false));
    // Starting values that the answer must replace: even an empty name differs from "unset", so
    // the check proves that the out parameter was written.
    QString by = QStringLiteral("unset");
    double when = -1;
    fxn5.IsResourceLocked(FxnResourceType::Topic, QStringLiteral("t1"), by, when);
    EXPECT_NE(by, QStringLiteral("unset"));
    fxn5.UnlockResource(FxnResourceType::Topic, QStringLiteral("t1"));
    EXPECT_TRUE(fxn5.CloseProject());
}

// Calls from several threads are carried one at a time and each gets its own answer.
TEST_F(RemotingClient, CallsAreSerialised) {
    fxn5.NewProject(path("threads.fxn"));
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // Four threads make 25 calls each through the one shared proxy, so 100 non-empty
            // answers are expected. The threads only count, in an atomic, and the main thread does
            // the checking.
            for (int i = 0; i < 25; ++i)
                if (!fxn5.GetData({QStringLiteral("topics")}).isEmpty()) ++good;
        });
    // The lambdas hold good by reference, and destroying a joinable std::thread ends the program,
    // so the joins come before anything else.
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(good.load(), 100);
    EXPECT_TRUE(fxn5.CloseProject());
}

}  // namespace
