// Server options, the event hub, the error rule and the server-only routines.
#include <memory>
#include <type_traits>
#include <QFile>

#include "TestSupport.h"
#include "platform/container/Container.h"
#include "server/Fxn.Svr.Errors.h"
#include "server/Fxn.Svr.Options.Global.h"
#include "server/Fxn.Svr.Services.Events.h"
#include "server/u_Fxn_Utils.h"

using namespace fxn::svr;

// Checks the parts of the server that need no project database: default options, event delivery,
// file and memory helpers, container registration and error logging. Most tests build their own
// objects and share nothing. The error test is different: it installs a log sink through a global
// function, drives LogAndRaise through success and failure, and must remove the sink before it
// ends.
TEST(ServerOptions, StartWithTheirDefaults) {
    TFxnSvrOptionsGlobal options;
    EXPECT_EQ(options.GetPort(), 8095);
    EXPECT_FALSE(options.GetDoNotListenAtStartup());
    EXPECT_FALSE(options.GetIsRunningFromCommandLine());
    // The beginning of the path depends on the machine, so it is compared with SvrDocumentsFolder
    // and only the ending is literal.
    EXPECT_TRUE(options.GetProjectsPath().endsWith("/Folionix/Projects/"));
    EXPECT_TRUE(options.GetProjectsPath().startsWith(SvrDocumentsFolder()));
    options.SetPort(1);
    EXPECT_EQ(options.GetPort(), 1);
}

TEST(ServerEvents, AreMadeOnFirstUseAndReachTheirHandlers) {
    TFxnSvrServiceEvents events;
    EXPECT_EQ(events.ServiceName(), "Events");
    // Raising an event without handlers must do nothing. The text is also not kept for later: the
    // handler added below never sees it.
    events.OnLog().Invoke(TFxnSvrLogLevel::slvError, "nobody listens");
    QStringList seen;
    events.OnLog().Add([&](TFxnSvrLogLevel level, QString text) {
        // The number is part of the expected text, so reordering the log levels breaks the test:
        // slvInfo has to stay 2.
        seen << QString::number(int(level)) + ":" + text;
    });
    events.OnClientLoggedIn().Add([&](QString id, QString user) { seen << id + "/" + user; });
    events.OnLog().Invoke(TFxnSvrLogLevel::slvInfo, "hello");
    events.OnClientLoggedIn().Invoke("{C}", "ann");
    EXPECT_EQ(seen, (QStringList{"2:hello", "{C}/ann"}));
}

TEST(ServerUtils, DetectsTheProjectFileKindFromTwoBytes) {
    QTemporaryDir dir;
    struct Case {
        QByteArray bytes;
        int kind;
    };
    // Two bytes decide: "SQ" alone already gives 3 without the rest of the SQLite header. Case
    // matters, so "sq" gives -1, as does content shorter than two bytes.
    const Case cases[] = {{"SQ", 3},    {"SQLite format 3", 3},
                          {"<?xml", 1}, {"PK\x03\x04", 2},
                          {"sq", -1},   {"S", -1},
                          {"", -1},     {"XY", -1}};
    for (const Case& c : cases) {
        const QString file = dir.filePath("f");
        QFile f(file);
        // Every case reuses one file, so old content must go or the one-byte and empty cases would
        // not really be short.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        // Closing flushes the buffered bytes to disk before the function opens the file by name.
        f.close();
        EXPECT_EQ(DetectProjectFileKind(file), c.kind) << c.bytes.toStdString();
    }
    // A missing file and a folder give the same -1 as unknown content, not an exception.
    EXPECT_EQ(DetectProjectFileKind(dir.filePath("missing")), -1);
    EXPECT_EQ(DetectProjectFileKind(dir.path()), -1);
}

TEST(ServerUtils, ChecksumIsTheLowerCaseMd5Text) {
    EXPECT_EQ(GetStreamChecksumText("abc"), "900150983cd24fb0d6963f7d28e17f72");
    // The explicit length is needed because the data starts with a zero byte, where a plain C
    // string would end. An MD5 is 16 bytes, hence 32 hex digits.
    EXPECT_EQ(GetStreamChecksumText(QByteArray("\0\1", 2)).size(), 32);
}

TEST(ServerUtils, MemoryFiguresAre64BitAndFollowAllocations) {
    // Checked at compile time. A 32-bit result would wrap at 4 GiB.
    static_assert(std::is_same_v<decltype(GetMemoryManagerUsage()), quint64>);
    static_assert(std::is_same_v<decltype(GetPageFileUsage()), quint64>);
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the address sanitizer's allocator keeps no malloc statistics";
#endif
    const quint64 before = GetMemoryManagerUsage();
    // 64 << 20 is 67,108,864 bytes. The block must still be held when usage is read again, and the
    // figure may grow by more than that.
    auto block = std::make_unique<char[]>(64 << 20);
    block[0] = 1;
    EXPECT_GE(GetMemoryManagerUsage(), before + (64u << 20));
    EXPECT_GT(GetPageFileUsage(), 0u);
}

TEST(ServerRegistrations, ResolveAsSingleInstances) {
    fxn::container::Container c;
    svr_options_global::RegisterTypes(c);
    svr_services_events::RegisterTypes(c);
    c.build();
    // Equal addresses prove that both calls return one shared object.
    EXPECT_EQ(&c.resolve<IFxnSvrOptionsGlobal>(), &c.resolve<IFxnSvrOptionsGlobal>());
    EXPECT_EQ(c.resolve<IFxnSvrServiceEvents>().ServiceName(), "Events");
}

TEST(ServerErrors, TheRuleLogsUnderItsTitleMadeOnlyForAnError) {
    QStringList logged;
    ServerLogSink sink;
    // The sink writes into a local list by reference, so it must not stay installed after this
    // test.
    sink.exception = [&](const QString& title, const QString& message) {
        logged << title + QStringLiteral(": ") + message;
    };
    SetServerLogSink(sink);
    int made = 0;
    auto lazy = [&] {
        ++made;
        return QStringLiteral("Made.Title");
    };
    // Success: the result passes and a title function is never called.
    EXPECT_EQ(LogAndRaise(lazy, [] { return 7; }), 7);
    EXPECT_EQ(LogAndRaise(QStringLiteral("Text.Title"), [] { return 8; }), 8);
    EXPECT_EQ(made, 0);
    EXPECT_TRUE(logged.isEmpty());
    // Failure: logged under either kind of title, raised again as it is or wrapped.
    auto fail = []() -> int { throw fxn::Exception(QStringLiteral("boom")); };
    EXPECT_THROW(LogAndRaise(lazy, fail), fxn::Exception);
    try {
        LogAndRaise(QStringLiteral("Text.Title"), fail, QStringLiteral("Reading failed"));
        ADD_FAILURE() << "not raised";
    } catch (const fxn::Exception& e) {
        // Only the start is compared: the given text, then the original message in quotes. What
        // follows the dash is left open.
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Reading failed: \"boom - ")))
            << e.Message().toStdString();
    }
    // Of the two calls with lazy, only the failing one built the title.
    EXPECT_EQ(made, 1);
    // The log holds the plain "boom" even for the wrapped error, so the added text reaches the
    // caller but not the log.
    EXPECT_EQ(logged, (QStringList{"Made.Title: boom", "Text.Title: boom"}));
    // Without this reset, a later logged error would call a lambda whose captured list no longer
    // exists.
    SetServerLogSink({});
}
