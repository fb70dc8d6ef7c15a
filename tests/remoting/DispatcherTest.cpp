// The dispatcher and the client caller over the project server's contract, with stand-in services.
#include <gtest/gtest.h>

#include <QTimeZone>
#include "data/FxnServer_Intf.h"
#include "platform/remoting/BinaryIO.h"
#include "platform/remoting/Client.h"
#include "platform/remoting/Dispatcher.h"

using namespace fxn;
using namespace fxn::remoting;

namespace {

// Hands requests straight to a dispatcher.
class DirectChannel : public IClientChannel {
public:
    // Keeps only a reference, so the dispatcher has to outlive the channel.
    explicit DirectChannel(Dispatcher& d) : d_(d) {}
    QByteArray Dispatch(const QByteArray& request) override {
        // Kept before the request is processed, so it is there even when the answer is an error.
        // Tests compare it byte for byte, or clear it to show that nothing was sent.
        last = request;
        return d_.Process(request);
    }
    QByteArray last;  // the last request sent

private:
    Dispatcher& d_;
};

// Counts the constructions of both fake services together. Being a global it outlives a test,
// which is why SetUp resets it.
int gCreated = 0;
// What the deferred work of SetTopicContent saw, and where the handler found the content.
QByteArray gDeferredContent;
// Used only as an address to compare with the bounds of the request. The bytes behind it may be
// gone by then, so it must not be dereferenced.
const char* gContentAt = nullptr;

// Login opens a session under the caller's client id whatever the credentials are, and Logout
// deletes the session of that same id. Services that require a session depend on this pair.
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
            // Counted before the name is looked at, so a call that ends in an exception uses up a
            // number too. Two successful opens on one instance give ID1 and then ID2.
            ++calls;
            QString name = c.String(QStringLiteral("aProjectName"));
            if (name == QLatin1String("old"))
                throw EFxnProjectIsTooOldException(QStringLiteral("too old"), 4);
            if (name == QLatin1String("plain")) throw fxn::Exception(QStringLiteral("boom"));
            c.SetResult(Value::WideString(QStringLiteral("ID%1").arg(calls)));
        });
        // The content read again when the call finishes (after a pending call's work).
        Handle(QStringLiteral("SetTopicContent"), [](RemoteCall& c) {
            const QByteArray content = c.Binary(QStringLiteral("aTopicContent"));
            gContentAt = content.constData();
            // The work gets no RemoteCall, so it captures the content by value. The finishing
            // function is given the call again and can read arguments and set the result.
            c.Defer([content] { gDeferredContent = content; },
                    [](RemoteCall& c) {
                        // True only when the argument still reads the same as it did for the work.
                        // The test for emptiness keeps two lost contents from passing as equal.
                        c.SetResult(Value::Boolean(c.Binary(QStringLiteral("aTopicContent")) ==
                                                       gDeferredContent &&
                                                   !gDeferredContent.isEmpty()));
                    });
        });
        // Sets only isLockedBy and leaves aLockedDateTime alone, so that a test can see what an
        // unset out argument looks like to the client.
        Handle(QStringLiteral("IsResourceLocked"), [](RemoteCall& c) {
            c.SetOut(QStringLiteral("isLockedBy"), Value::WideString(QStringLiteral("ann")));
            c.SetResult(Value::Boolean(true));
        });
    }
    int calls = 0;
};

class DispatcherTest : public ::testing::Test {
protected:
    // The login service is registered without the need for a session, since a client has none
    // before it logs in. The project service needs one and is kept as a singleton. The factories
    // run only when a service is wanted, so gCreated stays 0 here.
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
    // Sends the fields exactly as given, names and order included, and returns the answer as a
    // message. A server error is then seen as a message of kind Exception and not as a C++
    // exception, as it would be through Call.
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

    // Members are constructed in this order and each one is handed to a later one: sessions to the
    // dispatcher, the dispatcher to the channel, the channel to the caller. Reordering them would
    // pass on objects that do not exist yet.
    SessionManager sessions;
    Dispatcher dispatcher{FxnServerLibrary(), sessions};
    DirectChannel channel{dispatcher};
    RemoteCaller caller{FxnServerLibrary(), channel, QUuid::createUuid()};
};

}  // namespace

TEST_F(DispatcherTest, SessionRequiredServiceRefusesCallsBeforeLogin) {
    EXPECT_THROW(open(QStringLiteral("p")), EROSessionNotFoundException);
    EXPECT_TRUE(login().result.toBool());
    // ID1 also shows that the refused call above never reached the handler; had it done so, the
    // counter would now give ID2.
    EXPECT_EQ(open(QStringLiteral("p")).result.toString(), QStringLiteral("ID1"));
    caller.Call(QString::fromLatin1(contract::kServiceLogin), QStringLiteral("Logout"), {});
    EXPECT_THROW(open(QStringLiteral("p")), EROSessionNotFoundException);
}

TEST_F(DispatcherTest, PerCallServicesAreNewSingletonsAreKept) {
    login();
    login();
    // Two logins made two FakeLogin objects, and the project service does not exist before its
    // first call. The two opens below add a single FakeProject, which makes 3, and ID2 shows that
    // both reached the same object.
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
        // The 4 given to the constructor on the server side has to come through as a field of its
        // own, apart from the text.
        EXPECT_EQ(e.VersionToUseToMigrate, 4);
        EXPECT_EQ(e.Message(), QStringLiteral("An exception was raised on the server: too old"));
    }
}

TEST_F(DispatcherTest, PlainErrorArrivesAsUnregisteredServerError) {
    login();
    try {
        // The server throws a plain Exception, and the client gets a general error class whose
        // text names the original type. An error of another class would not be caught here and
        // would fail the test.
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
    // The handler never set this argument, yet it can be read by name and gives the zero of its
    // type.
    EXPECT_EQ(r.Out(QStringLiteral("aLockedDateTime")).toDouble(), 0.0);
}

// A call encoded with its last argument written straight into the block sends the bytes that the
// same call with that argument as a value sends; its stream is readable before and after the
// sending. Only a last argument declared a byte stream can be written so.
TEST_F(DispatcherTest, AnEncodedCallSendsTheSameRequestAsTheCallWithItsStream) {
    login();
    const QString service = QString::fromLatin1(contract::kServiceFxn5);
    const QString operation = QStringLiteral("SetTopicContent");
    // The length is explicit because the content starts with a zero byte: 1 + 7 + 1 = 9 bytes.
    const QByteArray content("\0content\xff", 9);
    // No name is set here. The comparison with the ordinary call can only succeed if Encode takes
    // the argument's name from the contract.
    TrailingBytes last;
    last.size = content.size();
    // Captures content by reference, so content has to live until Encode has run the function. It
    // writes the bare bytes without a length.
    last.write = [&](BinaryWriter& w) { w.raw(content.constData(), content.size()); };
    const EncodedCall encoded =
        caller.Encode(service, operation, {Value::WideString(QStringLiteral("t1"))}, last);
    EXPECT_EQ(encoded.Stream(), content);
    EXPECT_TRUE(caller.Send(encoded).result.toBool());
    // Copied now because the ordinary call below replaces channel.last.
    const QByteArray sent = channel.last;
    EXPECT_EQ(encoded.Stream(), content);
    caller.Call(service, operation,
                {Value::WideString(QStringLiteral("t1")), Value::Binary(content)});
    EXPECT_EQ(sent, channel.last);

    // Refused before anything is sent: a last argument that is not a byte stream, an argument
    // too many or missing, an unknown operation.
    channel.last.clear();
    // One value plus the trailing one is the right number for OpenProject, so this is refused for
    // the kind of its last argument, a Boolean. The next two cases have the right operation but
    // three arguments and one argument instead of two.
    EXPECT_THROW(caller.Encode(service, QStringLiteral("OpenProject"),
                               {Value::WideString(QStringLiteral("p"))}, last),
                 EROUnknownTargetException);
    EXPECT_THROW(
        caller.Encode(service, operation,
                      {Value::WideString(QStringLiteral("t1")), Value::Binary(content)}, last),
        EROUnknownTargetException);
    EXPECT_THROW(caller.Encode(service, operation, {}, last), EROUnknownTargetException);
    EXPECT_THROW(caller.Encode(service, QStringLiteral("NoSuchOperation"), {}, last),
                 EROUnknownTargetException);
    EXPECT_TRUE(channel.last.isEmpty());
    EXPECT_THROW(caller.Send(EncodedCall()), EROUnknownTargetException);
}

// A byte-stream argument lies in the request's bytes while the call is served at once, and is a
// copy of its own in a pending call, whose work and finish run after the request's bytes are
// gone (here: overwritten).
TEST_F(DispatcherTest, ByteStreamsArePartsOfTheRequestOnlyWhileItIsServedAtOnce) {
    login();
    const QByteArray content(3000, '\x5C');
    // Built by hand and not through the caller, because the test needs the request's buffer itself
    // to compare addresses and to overwrite it.
    RemoteMessage m;
    m.clientId = caller.clientId();
    m.library = QString::fromLatin1(contract::kLibraryName);
    m.service = QString::fromLatin1(contract::kServiceFxn5);
    m.operation = QStringLiteral("SetTopicContent");
    m.values = {{QStringLiteral("aTopicId"), Value::WideString(QStringLiteral("t1"))},
                {QStringLiteral("aTopicContent"), Value::Binary(content)}};
    for (const bool deferring : {false, true}) {
        SCOPED_TRACE(deferring ? "pending" : "at once");
        QByteArray buffer = EncodeMessage(m);
        // A view neither owns the bytes nor keeps them alive, so buffer has to outlive it. It does
        // not count as a share either, so the later fill changes the bytes in place.
        const QByteArray view = QByteArray::fromRawData(buffer.constData(), buffer.size());
        // Cleared so that the content left by the first round cannot satisfy the second.
        gDeferredContent.clear();
        std::unique_ptr<PendingCall> pending;
        // With a place for a pending call, the deferred work is handed back to be run later.
        // Without one, the work and the finish have both run by the time Process returns.
        QByteArray answer =
            deferring ? dispatcher.Process(view, {}, 0, pending) : dispatcher.Process(view);
        // True when the handler's content began inside the request's buffer, which means that it
        // was not copied.
        const bool inRequest =
            gContentAt >= buffer.constData() && gContentAt < buffer.constData() + buffer.size();
        EXPECT_EQ(inRequest, !deferring);
        // Stops the test on a mismatch, since the answer decoded below would otherwise be the
        // wrong one.
        ASSERT_EQ(pending != nullptr, deferring);
        if (pending) {
            // Overwritten before the work runs: an argument still pointing into the request would
            // now read 0xAA where 0x5C was sent.
            buffer.fill('\xAA');
            pending->Work();
            answer = pending->Finish();
        }
        EXPECT_EQ(gDeferredContent, content);
        const RemoteMessage decoded = DecodeMessage(answer);
        ASSERT_EQ(decoded.kind, RemoteMessageKind::Response);
        EXPECT_TRUE(decoded.find(QStringLiteral("Result"))->toBool());
    }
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
    // A service or operation that cannot be found gives EROUnknownTargetException, also when the
    // contract declares the service but nobody registered it. Arguments that differ from the
    // declaration in number, kind or order give EROMessageFormatError. An operation that is
    // declared on a registered service but has no handler gives a plain EROException.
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
    // The handler refers to the local counter, so the dispatcher must not process anything after
    // this test's body ends.
    dispatcher.OnServerException.Add([&](const std::exception&) { ++seen; });
    // Nothing at all, a short text and a block of 0xFF bytes: Process has to answer each with a
    // message and not throw, and to report each one to the event once.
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
    // The clock reads the local variable by reference, so moving now forward passes time without
    // waiting.
    sessions.SetClock([&] { return now; });
    int deleted = 0;
    sessions.OnSessionDeleted.Add([&](Session&) { ++deleted; });
    QUuid a = QUuid::createUuid();
    sessions.Create(a).setValue(QStringLiteral("ProjectName"), QStringLiteral("x"));
    now = now.addSecs(90);
    ASSERT_NE(sessions.Find(a), nullptr);  // touched
    // 180 seconds after the creation but only 90 after the last Find. With a lifetime of 100 the
    // session survives only because that Find renewed it.
    now = now.addSecs(90);
    ASSERT_NE(sessions.Find(a), nullptr);
    EXPECT_EQ(sessions.Find(a)->value(QStringLiteral("ProjectName")).toString(),
              QStringLiteral("x"));
    // 101 seconds without use is one more than the lifetime. Find then returns null, and the
    // deletion has been reported exactly once.
    now = now.addSecs(101);
    EXPECT_EQ(sessions.Find(a), nullptr);
    EXPECT_EQ(deleted, 1);
}

TEST(Sessions, MaximumRefusesNewSessions) {
    // The second argument allows a single session. The next Create, under a different id, raises
    // the event and then throws instead of pushing out the first session.
    SessionManager sessions(100, 1);
    int reached = 0;
    sessions.OnMaxSessionsReached.Add([&] { ++reached; });
    sessions.Create(QUuid::createUuid());
    EXPECT_THROW(sessions.Create(QUuid::createUuid()), EROException);
    EXPECT_EQ(reached, 1);
}
