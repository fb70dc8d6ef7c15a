// The library's exports and the message transport: blocks of every shape, unknown targets,
// sessions and event registration, through the loaded library.
#include <gtest/gtest.h>

#include "DllClient.h"

using namespace fxn;
using namespace fxn::remoting;
using fxntest::Client;
using fxntest::ServerLibrary;

namespace {

// Shares one loaded and started library among the tests of the suite, so sessions one test leaves
// open are still there for the next. Tests therefore use fresh client ids for their requests, and
// none of them may stop the library; the stop and restart test has an instance of its own.
class Transport : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        lib = new ServerLibrary();
        ASSERT_TRUE(lib->Start());
    }
    static void TearDownTestSuite() {
        lib->Stop();
        delete lib;
        lib = nullptr;
    }
    // Takes a complete block, length field included, so a test can pass one that is deliberately
    // malformed. An exception answer comes back as a decoded message to inspect and is not thrown.
    static RemoteMessage send(const QByteArray& block) {
        return DecodeMessage(lib->SendBlock(block));
    }
    // Owned by the suite: valid only between SetUpTestSuite and TearDownTestSuite, and null
    // outside them.
    static ServerLibrary* lib;
};
ServerLibrary* Transport::lib = nullptr;

// Builds the bare encoded message without the length field. Callers add that with
// ServerLibrary::Block, which lets them cut the message before framing it. The empty user and
// password are accepted, so a whole request gets a Response.
QByteArray loginRequest(const QUuid& id) {
    RemoteMessage m;
    m.clientId = id;
    m.library = QString::fromLatin1(contract::kLibraryName);
    m.service = QString::fromLatin1(contract::kServiceLogin);
    m.operation = QStringLiteral("Login");
    m.values = {{QStringLiteral("aUserID"), Value::Utf8String({})},
                {QStringLiteral("aPassword"), Value::Utf8String({})}};
    return EncodeMessage(m);
}

}  // namespace

TEST_F(Transport, LoginWithEmptyUserAnswersSessionIdWithBraces) {
    Client c(*lib);
    CallResult r =
        c.Call(contract::kServiceLogin, "Login", {Value::Utf8String({}), Value::Utf8String({})});
    EXPECT_TRUE(r.result.toBool());
    const Value& info = r.Out(QStringLiteral("aUserInfo"));
    // The session id is the client's own id in text form, so the caller can check it without
    // having stored anything from the answer.
    EXPECT_EQ(info.member(QStringLiteral("SessionID")).toString(),
              SessionIdText(c.caller().clientId()));
    EXPECT_TRUE(info.member(QStringLiteral("SessionID")).toString().startsWith(QLatin1Char('{')));
    EXPECT_EQ(info.member(QStringLiteral("UserID")).toString(), QString());
}

TEST_F(Transport, ProjectsServiceNeedsASessionAndListsNothing) {
    Client c(*lib);
    // The same call is made before login, during the session and after logout, so the two failures
    // can only come from the missing session.
    EXPECT_THROW(c.Call(contract::kServiceProjects, "ListProjects"), EROSessionNotFoundException);
    c.Login();
    CallResult r = c.Call(contract::kServiceProjects, "ListProjects");
    // An empty list still carries its element type name, so the type is checked as well as the
    // count.
    EXPECT_EQ(r.result.typeName(), QStringLiteral("AFxnProjectInfo"));
    EXPECT_TRUE(r.result.items().empty());
    c.Call(contract::kServiceLogin, "Logout");
    EXPECT_THROW(c.Call(contract::kServiceProjects, "ListProjects"), EROSessionNotFoundException);
}

TEST_F(Transport, MalformedBlocksAreAnsweredWithExceptionMessages) {
    // A block is a four-byte little-endian length followed by the message. The next three variants
    // overwrite only that length; writing through data() detaches each copy, so good keeps its
    // bytes.
    QByteArray good = ServerLibrary::Block(loginRequest(QUuid::createUuid()));
    QByteArray negative = good;
    qToLittleEndian(static_cast<std::int32_t>(-1), negative.data());
    QByteArray tooLong = good;
    // The true length is size - 4, so size - 3 claims one byte too many: a 104-byte block holds
    // 100 message bytes and would announce 101.
    qToLittleEndian(static_cast<std::int32_t>(good.size() - 3), tooLong.data());
    QByteArray huge = good;
    qToLittleEndian(static_cast<std::int32_t>(0x7fffffff), huge.data());
    struct Case {
        const char* what;
        QByteArray block;
    };
    // The first five cases break the framing. In the last three the length field fits the bytes
    // that follow, so the error has to come from decoding the message: four zero bytes, for
    // instance, announce a message of length 0.
    Case cases[] = {
        {"no bytes", QByteArray()},
        {"shorter than the length field", QByteArray(3, '\0')},
        {"negative length", negative},
        {"length one past the block", tooLong},
        {"length of 2 GB", huge},
        {"empty message", QByteArray(4, '\0')},
        {"message cut short", ServerLibrary::Block(loginRequest(QUuid::createUuid()).left(30))},
        {"noise", ServerLibrary::Block(QByteArray(100, '\x5a'))},
    };
    for (const Case& c : cases) {
        RemoteMessage m = send(c.block);
        EXPECT_EQ(m.kind, RemoteMessageKind::Exception) << c.what;
        EXPECT_EQ(m.exceptionClass, QStringLiteral("EROMessageFormatError")) << c.what;
    }
    // Even a null pointer with size 0 yields an answer block, which has to be freed like the
    // others.
    void* answer = lib->Process(nullptr, 0);
    ASSERT_NE(answer, nullptr);
    lib->Free(answer);
}

TEST_F(Transport, EveryTruncationOfARequestIsAnsweredWithAnExceptionMessage) {
    QByteArray request = loginRequest(QUuid::createUuid());
    // Stops one byte short of the full size, because the complete request would succeed. Each
    // prefix is framed with its own length, so the message decoder has to notice the cut at every
    // position.
    for (qsizetype n = 0; n < request.size(); ++n) {
        RemoteMessage m = send(ServerLibrary::Block(request.left(n)));
        ASSERT_EQ(m.kind, RemoteMessageKind::Exception) << n;
    }
}

TEST_F(Transport, BytesAfterTheMessageAreIgnoredAndTheRequestStaysUnchanged) {
    // The extra text lies beyond the announced length, so it is not part of the message.
    QByteArray block = ServerLibrary::Block(loginRequest(QUuid::createUuid())) + "trailing";
    QByteArray copy = block;
    void* answer = lib->Process(block.constData(), static_cast<std::size_t>(block.size()));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(block, copy);
    // Answers use the same layout as requests: the length first, then the message from byte 4.
    auto n = qFromLittleEndian<std::int32_t>(answer);
    RemoteMessage m = DecodeMessage(QByteArray(static_cast<const char*>(answer) + 4, n));
    lib->Free(answer);
    EXPECT_EQ(m.kind, RemoteMessageKind::Response);
    EXPECT_TRUE(m.find(QStringLiteral("Result"))->toBool());
}

TEST_F(Transport, AnswerBlocksStayWholeUntilEachIsFreedInAnyOrder) {
    // Answers of different shapes held at once (one a malformed-block error), freed out of order;
    // pointers the library never answered are ignored.
    const QByteArray blocks[] = {ServerLibrary::Block(loginRequest(QUuid::createUuid())),
                                 QByteArray("\x01", 1),
                                 ServerLibrary::Block(loginRequest(QUuid::createUuid()))};
    std::vector<void*> answers;
    std::vector<QByteArray> copies;
    for (const QByteArray& b : blocks) {
        void* answer = lib->Process(b.constData(), static_cast<std::size_t>(b.size()));
        ASSERT_NE(answer, nullptr);
        auto n = qFromLittleEndian<std::int32_t>(answer);
        answers.push_back(answer);
        // Copies the length field and the message into separate memory, so later changes to the
        // library's block show up as a difference.
        copies.emplace_back(static_cast<const char*>(answer), n + 4);
    }
    // A stack buffer stands for a pointer the library did not hand out; releasing it as heap
    // memory would corrupt the process.
    char foreign[8] = {};
    lib->Free(foreign);
    lib->Free(nullptr);
    // Frees the middle answer first, then the first and the last. Before each release, all answers
    // still held are compared with their copies, so a free that damages a neighbour is caught in
    // the next round.
    for (std::size_t i : {std::size_t(1), std::size_t(0), std::size_t(2)}) {
        for (std::size_t k = 0; k < answers.size(); ++k)
            if (answers[k])
                EXPECT_EQ(QByteArray(static_cast<const char*>(answers[k]), copies[k].size()),
                          copies[k])
                    << k;
        lib->Free(answers[i]);
        // Null marks the answer as freed, so later rounds don't read released memory.
        answers[i] = nullptr;
    }
    EXPECT_EQ(DecodeMessage(copies[0].mid(4)).kind, RemoteMessageKind::Response);
    EXPECT_EQ(DecodeMessage(copies[1].mid(4)).kind, RemoteMessageKind::Exception);
}

TEST_F(Transport, UnknownTargetsAreAnsweredWithExceptionMessages) {
    Client c(*lib);
    // With a session open, a refusal can't be due to a missing login. Each case gets just one part
    // of the target wrong.
    c.Login();
    struct Case {
        const char* what;
        QString library, service, operation;
    };
    Case cases[] = {
        {"unknown library", QStringLiteral("Other"), QString::fromLatin1(contract::kServiceLogin),
         QStringLiteral("Logout")},
        {"unknown service", QString::fromLatin1(contract::kLibraryName),
         QStringLiteral("Fxn.RO.Service.Nope"), QStringLiteral("Logout")},
        {"unknown operation", QString::fromLatin1(contract::kLibraryName),
         QString::fromLatin1(contract::kServiceFxn5), QStringLiteral("DropEverything")},
    };
    for (const Case& k : cases) {
        RemoteMessage m;
        m.clientId = c.caller().clientId();
        m.library = k.library;
        m.service = k.service;
        m.operation = k.operation;
        // SendRaw hands back the exception answer as a message, whereas Call throws it.
        RemoteMessage answer = c.caller().SendRaw(m);
        EXPECT_EQ(answer.kind, RemoteMessageKind::Exception) << k.what;
        EXPECT_EQ(answer.exceptionClass, QStringLiteral("EROUnknownTargetException")) << k.what;
    }
}

TEST_F(Transport, EventRegistrationAcceptsNullHandlersAndUnknownSessions) {
    unsigned char id[16] = {};
    EXPECT_TRUE(lib->Register(id, nullptr, nullptr));
    // Registers the same id again without unregistering it first; this must succeed too.
    EXPECT_TRUE(lib->Register(
        id, [](void*, const void*, std::int32_t) {}, nullptr));
    lib->Unregister(id);
    unsigned char other[16] = {1};
    // This id was not registered here. Nothing is asserted, so the test only requires that the
    // call returns normally.
    lib->Unregister(other);
}

// Uses its own library object because stopping the shared one would break the other tests.
TEST(ServerLifecycle, StoppedServerAnswersWithAnExceptionAndRestarts) {
    ServerLibrary lib;
    ASSERT_TRUE(lib.Start());
    // An answer still out when the server stops stays readable until it is freed.
    const QByteArray login = ServerLibrary::Block(loginRequest(QUuid::createUuid()));
    // Calls Process directly to keep the library's own block across Stop, which the decoded result
    // of a send could not show.
    void* held = lib.Process(login.constData(), static_cast<std::size_t>(login.size()));
    ASSERT_NE(held, nullptr);
    lib.Stop();
    auto n = qFromLittleEndian<std::int32_t>(held);
    EXPECT_EQ(DecodeMessage(QByteArray(static_cast<const char*>(held) + 4, n)).kind,
              RemoteMessageKind::Response);
    lib.Free(held);
    // A stopped server still returns a well-formed block, so clients get an exception message to
    // decode.
    RemoteMessage m =
        DecodeMessage(lib.SendBlock(ServerLibrary::Block(loginRequest(QUuid::createUuid()))));
    EXPECT_EQ(m.kind, RemoteMessageKind::Exception);
    // The same object is started again, without reloading, and must accept logins as before.
    ASSERT_TRUE(lib.Start());
    m = DecodeMessage(lib.SendBlock(ServerLibrary::Block(loginRequest(QUuid::createUuid()))));
    EXPECT_EQ(m.kind, RemoteMessageKind::Response);
    lib.Stop();
}
