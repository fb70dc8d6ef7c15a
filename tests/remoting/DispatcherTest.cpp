// The dispatcher and the client caller over the project server's contract, with stand-in services.
#include <gtest/gtest.h>

#include <QTimeZone>
#include "data/FxnServer_Intf.h"
#include "platform/remoting/Client.h"
#include "platform/remoting/Dispatcher.h"

using namespace fxn;
using namespace fxn::remoting;

namespace {

// Hands requests straight to a dispatcher.
class DirectChannel : public IClientChannel {
public:
    explicit DirectChannel(Dispatcher& d) : d_(d) {}
    QByteArray Dispatch(const QByteArray& request) override { return d_.Process(request); }

private:
    Dispatcher& d_;
};

int gCreated = 0;

class FakeLogin : public RemoteService {
public:
    FakeLogin() {
        ++gCreated;
        Handle(QStringLiteral("Login"), [](RemoteCall& c) {
            c.Sessions()
                .Create(c.ClientId())
                .setValue(QStringLiteral("UserID"), c.String(QStringLiteral("aUserID")));
            c.SetResult(Value::Boolean(true));
        });
        Handle(QStringLiteral("Logout"), [](RemoteCall& c) { c.Sessions().Delete(c.ClientId()); });
    }
};

class FakeProject : public RemoteService {
public:
    FakeProject() {
        ++gCreated;
        Handle(QStringLiteral("OpenProject"), [this](RemoteCall& c) {
            ++calls;
            QString name = c.String(QStringLiteral("aProjectName"));
            if (name == QLatin1String("old"))
                throw EFxnProjectIsTooOldException(QStringLiteral("too old"), 4);
            if (name == QLatin1String("plain")) throw fxn::Exception(QStringLiteral("boom"));
            c.SetResult(Value::WideString(QStringLiteral("ID%1").arg(calls)));
        });
        Handle(QStringLiteral("IsResourceLocked"), [](RemoteCall& c) {
            c.SetOut(QStringLiteral("isLockedBy"), Value::WideString(QStringLiteral("ann")));
            c.SetResult(Value::Boolean(true));
        });
    }
    int calls = 0;
};

class DispatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        gCreated = 0;
        dispatcher.Register(QString::fromLatin1(contract::kServiceLogin), Instancing::PerCall,
                            false, [] { return std::make_unique<FakeLogin>(); });
        dispatcher.Register(QString::fromLatin1(contract::kServiceFxn5), Instancing::Singleton,
                            true, [] { return std::make_unique<FakeProject>(); });
    }
    CallResult login() {
        return caller.Call(QString::fromLatin1(contract::kServiceLogin), QStringLiteral("Login"),
                           {Value::Utf8String({}), Value::Utf8String({})});
    }
    CallResult open(const QString& name) {
        return caller.Call(QString::fromLatin1(contract::kServiceFxn5),
                           QStringLiteral("OpenProject"),
                           {Value::WideString(name), Value::Boolean(false)});
    }
    RemoteMessage raw(const QString& service, const QString& operation,
                      std::vector<Field> values = {}) {
        RemoteMessage m;
        m.clientId = caller.clientId();
        m.library = QString::fromLatin1(contract::kLibraryName);
        m.service = service;
        m.operation = operation;
        m.values = std::move(values);
        return caller.SendRaw(m);
    }

    SessionManager sessions;
    Dispatcher dispatcher{FxnServerLibrary(), sessions};
    DirectChannel channel{dispatcher};
    RemoteCaller caller{FxnServerLibrary(), channel, QUuid::createUuid()};
};

}  // namespace

TEST_F(DispatcherTest, SessionRequiredServiceRefusesCallsBeforeLogin) {
    EXPECT_THROW(open(QStringLiteral("p")), EROSessionNotFoundException);
    EXPECT_TRUE(login().result.toBool());
    EXPECT_EQ(open(QStringLiteral("p")).result.toString(), QStringLiteral("ID1"));
    caller.Call(QString::fromLatin1(contract::kServiceLogin), QStringLiteral("Logout"), {});
    EXPECT_THROW(open(QStringLiteral("p")), EROSessionNotFoundException);
}

TEST_F(DispatcherTest, PerCallServicesAreNewSingletonsAreKept) {
    login();
    login();
    EXPECT_EQ(gCreated, 2);
    open(QStringLiteral("a"));
    EXPECT_EQ(open(QStringLiteral("b")).result.toString(), QStringLiteral("ID2"));
    EXPECT_EQ(gCreated, 3);
}

TEST_F(DispatcherTest, TypedErrorArrivesWithItsClassTextAndField) {
    login();
    try {
        open(QStringLiteral("old"));
        FAIL() << "no error";
    } catch (const EFxnProjectIsTooOldException& e) {
        EXPECT_EQ(e.VersionToUseToMigrate, 4);
        EXPECT_EQ(e.Message(), QStringLiteral("An exception was raised on the server: too old"));
    }
}

TEST_F(DispatcherTest, PlainErrorArrivesAsUnregisteredServerError) {
    login();
    try {
        open(QStringLiteral("plain"));
        FAIL() << "no error";
    } catch (const EROUnregisteredServerException& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("An exception of type Exception was raised on the server: boom"));
    }
}

TEST_F(DispatcherTest, OutArgumentsFollowTheResultAndUnsetOnesAreNeutral) {
    login();
    CallResult r =
        caller.Call(QString::fromLatin1(contract::kServiceFxn5), QStringLiteral("IsResourceLocked"),
                    {Value::Enum(QStringLiteral("FxnResourceType"), 1),
                     Value::WideString(QStringLiteral("X"))});
    EXPECT_TRUE(r.result.toBool());
    EXPECT_EQ(r.Out(QStringLiteral("isLockedBy")).toString(), QStringLiteral("ann"));
    EXPECT_EQ(r.Out(QStringLiteral("aLockedDateTime")).toDouble(), 0.0);
}

TEST_F(DispatcherTest, BadRequestsComeBackAsExceptionMessages) {
    login();
    struct Case {
        const char* what;
        QString service, operation;
        std::vector<Field> values;
        const char* errorClass;
    };
    QString fxn5 = QString::fromLatin1(contract::kServiceFxn5);
    Case cases[] = {
        {"unknown service",
         QStringLiteral("Nope"),
         QStringLiteral("X"),
         {},
         "EROUnknownTargetException"},
        {"unknown operation", fxn5, QStringLiteral("Nope"), {}, "EROUnknownTargetException"},
        {"declared but not served",
         QString::fromLatin1(contract::kServiceProjects),
         QStringLiteral("ListProjects"),
         {},
         "EROUnknownTargetException"},
        {"missing argument",
         fxn5,
         QStringLiteral("OpenProject"),
         {{QStringLiteral("aProjectName"), Value::WideString({})}},
         "EROMessageFormatError"},
        {"argument of the wrong kind",
         fxn5,
         QStringLiteral("OpenProject"),
         {{QStringLiteral("aProjectName"), Value::Int32(1)},
          {QStringLiteral("doApplyMigrations"), Value::Boolean(false)}},
         "EROMessageFormatError"},
        {"arguments out of order",
         fxn5,
         QStringLiteral("OpenProject"),
         {{QStringLiteral("doApplyMigrations"), Value::Boolean(false)},
          {QStringLiteral("aProjectName"), Value::WideString({})}},
         "EROMessageFormatError"},
        {"declared but not handled", fxn5, QStringLiteral("VacuumProject"), {}, "EROException"},
    };
    for (const Case& c : cases) {
        RemoteMessage m = raw(c.service, c.operation, c.values);
        EXPECT_EQ(m.kind, RemoteMessageKind::Exception) << c.what;
        EXPECT_EQ(m.exceptionClass, QString::fromLatin1(c.errorClass)) << c.what;
    }
}

TEST_F(DispatcherTest, MalformedBlocksComeBackAsExceptionMessages) {
    int seen = 0;
    dispatcher.OnServerException.Add([&](const std::exception&) { ++seen; });
    for (QByteArray bytes : {QByteArray(), QByteArray("garbage"), QByteArray(64, '\xff')}) {
        RemoteMessage m = DecodeMessage(dispatcher.Process(bytes));
        EXPECT_EQ(m.kind, RemoteMessageKind::Exception);
        EXPECT_EQ(m.exceptionClass, QStringLiteral("EROMessageFormatError"));
    }
    EXPECT_EQ(seen, 3);
}

TEST(Sessions, ExpireAfterTheirLifetimeSinceLastUse) {
    SessionManager sessions(100);
    QDateTime now = QDateTime::fromSecsSinceEpoch(1000000, Qt::UTC);
    sessions.SetClock([&] { return now; });
    int deleted = 0;
    sessions.OnSessionDeleted.Add([&](Session&) { ++deleted; });
    QUuid a = QUuid::createUuid();
    sessions.Create(a).setValue(QStringLiteral("ProjectName"), QStringLiteral("x"));
    now = now.addSecs(90);
    ASSERT_NE(sessions.Find(a), nullptr);  // touched
    now = now.addSecs(90);
    ASSERT_NE(sessions.Find(a), nullptr);
    EXPECT_EQ(sessions.Find(a)->value(QStringLiteral("ProjectName")).toString(),
              QStringLiteral("x"));
    now = now.addSecs(101);
    EXPECT_EQ(sessions.Find(a), nullptr);
    EXPECT_EQ(deleted, 1);
}

TEST(Sessions, MaximumRefusesNewSessions) {
    SessionManager sessions(100, 1);
    int reached = 0;
    sessions.OnMaxSessionsReached.Add([&] { ++reached; });
    sessions.Create(QUuid::createUuid());
    EXPECT_THROW(sessions.Create(QUuid::createUuid()), EROException);
    EXPECT_EQ(reached, 1);
}
