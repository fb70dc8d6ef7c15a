// The diagnostic log: off without its configuration file, entries and method tracking with it.
#include "core/base/Fxn.Services.DebugLogging.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "core/base/u_Fxn_Utils.h"
#include "platform/container/Exception.h"

using namespace fxn;

namespace {

// Runs the log against real files: a test writes a configuration, creates a logger, logs, lets the
// logger go and reads the output file. The deliverable, client or server, is static state that
// selects both the configuration file and the session name in the entries. The fixture therefore
// removes the files around each test and sets the deliverable back to client. The exception type
// declared here lets a test look for a known class name in the log.
FXN_DECLARE_EXCEPTION(EFxnTestError, fxn::Exception);

// Adds no separator, so it relies on the documents directory ending with one.
QString logFolder() {
    return GetDocumentsDirectory() + "Folionix/Log/";
}

// A file that cannot be opened reads as empty text, so a missing log and an empty one look the
// same to the tests.
QString readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

struct LogFixture : ::testing::Test {
    // Set when the fixture is created, before SetUp runs, so it names the client file unless a
    // test assigns it again.
    QString config = TFxnServiceDebugLogging::ConfigFilePath();
    QString out = logFolder() + "test.log";
    void SetUp() override {
        // Opening a file for writing does not create its folder, so the folder has to exist first.
        QDir().mkpath(logFolder());
        QFile::remove(config);
        QFile::remove(out);
    }
    void TearDown() override {
        QFile::remove(config);
        QFile::remove(out);
        // Without this, the next fixture would take its configuration path from the server
        // deliverable.
        TFxnServiceDebugLogging::SetDeliverable(TFxnServiceType::stClient);
    }
    void writeConfig(const QString& text) {
        QFile f(config);
        // A failed assertion leaves just this helper; the calling test goes on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }
};

}  // namespace

TEST_F(LogFixture, ConfigFileNamesFollowTheDeliverable) {
    EXPECT_TRUE(config.endsWith("/Documents/Folionix/Log/ConfigClient.sic"))
        << config.toStdString();
    TFxnServiceDebugLogging::SetDeliverable(TFxnServiceType::stServer);
    // Asks for the path again, since the member still holds the one taken before the switch.
    EXPECT_TRUE(
        TFxnServiceDebugLogging::ConfigFilePath().endsWith("/Folionix/Log/ConfigServer.sic"));
}

TEST_F(LogFixture, WithoutConfigurationNothingIsLogged) {
    TFxnServiceDebugLogging log;
    EXPECT_FALSE(log.IsEnabled());
    log.LogError("error");
    log.LogText("title", "text");
    { auto t = log.TrackMethod("Method"); }
    // Looks at the whole folder, so a log written under some default name would be noticed too.
    EXPECT_TRUE(QDir(logFolder()).entryList(QDir::Files).isEmpty());
}

TEST_F(LogFixture, ConfiguredLogWritesEntriesWithTheSessionName) {
    writeConfig("enabled = true\nlevel = debug\noutput = file\nfile = test.log\n");
    {
        // The inner scope ends the logger's life before the file is read.
        TFxnServiceDebugLogging log;
        EXPECT_TRUE(log.IsEnabled());
        log.LogWarning("Skipping filtered property \"%s\"", {QStringLiteral("OnClick")});
        // The last argument adds the hexadecimal form, so 255 is logged as 255 (0xFF).
        log.LogInteger("Count", 255, true);
        try {
            // The object passed first supplies the class name in front of the method text.
            auto track = log.TrackMethod(&log, "Lock(\"%s\")", {QStringLiteral("a.fxn")});
            throw EFxnTestError("it failed");
        } catch (...) {
            // Gets no exception object, yet the log shows its class and message, so it has to be
            // called inside a catch block.
            log.LogException("TFxnServiceFileLocking.Lock(\"%s\")", {QStringLiteral("a.fxn")});
        }
    }
    const QString text = readAll(out);
    EXPECT_TRUE(text.contains("[SiClient] Warning")) << text.toStdString();
    EXPECT_TRUE(text.contains("Skipping filtered property \"OnClick\""));
    EXPECT_TRUE(text.contains("Count = 255 (0xFF)"));
    EXPECT_TRUE(text.contains("EnterMethod: TFxnServiceDebugLogging.Lock(\"a.fxn\")"));
    // The exit is logged when the handle is released by the exception, before the catch runs.
    const qsizetype leave = text.indexOf("LeaveMethod: TFxnServiceDebugLogging.Lock(\"a.fxn\")");
    const qsizetype caught = text.indexOf("Exception: TFxnServiceFileLocking.Lock(\"a.fxn\")");
    // Needed beside the comparison below: a missing exit entry gives -1, and any position found
    // for the exception would be greater.
    EXPECT_GE(leave, 0);
    EXPECT_GT(caught, leave);
    EXPECT_TRUE(text.contains("EFxnTestError: it failed"));
}

TEST_F(LogFixture, ServerEntriesCarryTheServerSession) {
    TFxnServiceDebugLogging::SetDeliverable(TFxnServiceType::stServer);
    // Points the member at the server file, so that writeConfig writes it there and TearDown
    // removes it.
    config = TFxnServiceDebugLogging::ConfigFilePath();
    // Written without spaces around the equals signs, which must read the same. The level lets an
    // error through and drops a debug entry.
    writeConfig("enabled=true\nlevel=warning\nfile=test.log\n");
    {
        TFxnServiceDebugLogging log;
        log.LogDebug("below the level");
        log.LogError("shown");
    }
    const QString text = readAll(out);
    EXPECT_TRUE(text.contains("[SiServer] Error")) << text.toStdString();
    EXPECT_FALSE(text.contains("below the level"));
}

TEST_F(LogFixture, ADisabledConfigurationStaysSilent) {
    // Differs from the case without a file: the configuration exists and names an output, and the
    // switch alone keeps the log quiet.
    writeConfig("enabled = false\nfile = test.log\n");
    TFxnServiceDebugLogging log;
    log.LogError("nothing");
    EXPECT_FALSE(log.IsEnabled());
    EXPECT_TRUE(readAll(out).isEmpty());
}
