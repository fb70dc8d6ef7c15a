// Command-line log and user notification over a recording console.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "FakeConsole.h"
#include "QtPrint.h"
#include "core/Fxn.Cli.Options.Global.h"
#include "core/Fxn.Cli.Services.Logging.h"
#include "core/Fxn.Cli.Services.UserNotification.h"
#include "platform/container/Exception.h"

using namespace fxn;

namespace {

// Runs the log service and the user notification service against a recording console and a real
// log file in a temporary directory. Both services read the global option model, so a test sets
// its options first; those with a log file then call InitLogging before the first line is logged.
// FileText reads the file while the service is still alive, so a line has to be on disk by the
// time the log call returns.
struct LogFixture : ::testing::Test {
    container::Container c;
    QTemporaryDir dir;
    IFxnCliOptionsGlobal* options = nullptr;
    FakeConsole* console = nullptr;
    IFxnCliServiceLogging* log = nullptr;

    void SetUp() override {
        options_global::RegisterTypes(c);
        c.registerSingleton<IFxnCliServiceConsole, FakeConsole>("FakeConsole");
        services_logging::RegisterTypes(c);
        services_usernotification::RegisterTypes(c);
        c.build();
        options = &c.resolve<IFxnCliOptionsGlobal>();
        console = dynamic_cast<FakeConsole*>(&c.resolve<IFxnCliServiceConsole>());
        log = &c.resolve<IFxnCliServiceLogging>();
    }
    QString LogPath() const { return dir.filePath(QStringLiteral("run.log")); }
    QString FileText() const {
        QFile f(LogPath());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll())
                                           : QStringLiteral("<none>");
    }
};

}  // namespace

TEST_F(LogFixture, LinesAreMarkedColouredAndAppendedToTheFile) {
    // The blanks around the path have to be trimmed, because the text is read back under the plain
    // path.
    options->SetLogFilePath(QStringLiteral("  ") + LogPath() + QStringLiteral(" "));
    log->InitLogging();
    log->LogWarning(QStringLiteral("careful"), QStringLiteral("Application"));
    log->LogError(QStringLiteral("broken %s at %d"), {QStringLiteral("x"), 3},
                  QStringLiteral("Global"));
    log->LogInfo(QStringLiteral("done"), QStringLiteral("Build"));
    // With verbose mode off the two verbose calls differ: Log with the verbose level skips the
    // console but still writes to the file, while LogVerbose writes to neither.
    log->Log(QStringLiteral("quiet"), TFxnCliServiceLoggingLevel::llVerbose, QStringLiteral("b"));
    log->LogVerbose(QStringLiteral("never"), QStringLiteral("b"));
    log->LogRaw(QStringLiteral("raw"));
    // The section name is put in upper case and each level has its own mark and colour. The raw
    // line follows a coloured one and has no marker, so the colour must be reset after each line.
    EXPECT_EQ(console->lines, (QStringList{"<c:14>/!\\ [APPLICATION] - careful",
                                           "<c:12>[X] [GLOBAL] - broken x at 3",
                                           "<c:3>(i) [BUILD] - done", "raw"}));
    // The file holds the same lines without colours, each ended by a carriage return and a line
    // feed, plus the verbose line the console did not show.
    EXPECT_EQ(FileText(),
              QStringLiteral("/!\\ [APPLICATION] - careful\r\n[X] [GLOBAL] - broken x at 3\r\n"
                             "(i) [BUILD] - done\r\n... [B] - quiet\r\nraw\r\n"));
}

TEST_F(LogFixture, VerboseLinesShowOnlyInVerboseMode) {
    options->SetIsVerbose(true);
    log->LogVerbose(QStringLiteral("detail"), QStringLiteral("x"));
    EXPECT_EQ(console->lines, QStringList{"<c:15>... [X] - detail"});
}

TEST_F(LogFixture, VerySilentWritesNothingToTheConsoleButEverythingToTheFile) {
    // On the command line -ss turns on both flags; here they are set by hand, as no parser is
    // involved.
    options->SetIsVerySilent(true);
    options->SetIsSilent(true);
    options->SetLogFilePath(LogPath());
    log->InitLogging();
    log->LogError(QStringLiteral("e"), QStringLiteral("g"));
    log->LogRaw(QStringLiteral("r"));
    log->WaitForUserInput();
    EXPECT_TRUE(console->lines.isEmpty());
    EXPECT_EQ(console->pauses, 0);
    EXPECT_EQ(FileText(), QStringLiteral("[X] [G] - e\r\nr\r\n"));
}

TEST_F(LogFixture, TwoRunsAppendToOneFile) {
    // The earlier run is played by a file written by hand; InitLogging must open it for appending
    // and not empty it.
    QFile f(LogPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("before\r\n");
    f.close();
    options->SetLogFilePath(LogPath());
    log->InitLogging();
    log->LogRaw(QStringLiteral("after"));
    EXPECT_EQ(FileText(), QStringLiteral("before\r\nafter\r\n"));
}

// The folder of the log file is not created, so a path into an absent one raises an exception.
TEST_F(LogFixture, LogFileInAMissingFolderRaises) {
    options->SetLogFilePath(dir.filePath(QStringLiteral("missing/run.log")));
    EXPECT_THROW(log->InitLogging(), fxn::Exception);
    // A path of blanks counts as no log file at all, which is no error.
    options->SetLogFilePath(QStringLiteral("   "));
    EXPECT_NO_THROW(log->InitLogging());
}

// The terminal keeps the output: silent or not, the run never waits for a key.
TEST_F(LogFixture, NeverWaitsForAKey) {
    log->WaitForUserInput();
    options->SetIsSilent(true);
    log->WaitForUserInput();
    EXPECT_EQ(console->pauses, 0);
}

TEST_F(LogFixture, HeadlessNotificationsArePrefixedLinesAndQuestionsNeverSayYes) {
    options->SetIsRunningFromCommandLine(true);
    auto& n = c.resolve<IFxnCliServiceUserNotification>();
    struct Case {
        TMsgDlgType type;
        TMsgDlgButtons buttons;
        const char* line;
        int answer;
    };
    // A question nobody can answer gets a refusal: Cancel if that button is offered, even beside
    // No, and otherwise No. A message with just an OK button returns -1. The message type picks
    // the prefix, and a custom message has none.
    const Case cases[] = {
        {TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK}, "/!\\ m", -1},
        {TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, "[X] m", -1},
        {TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK}, "-i- m", -1},
        {TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, "(?) m", mrNo},
        {TMsgDlgType::mtConfirmation,
         {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel},
         "(?) m",
         mrCancel},
        {TMsgDlgType::mtWarning, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbCancel}, "/!\\ m", mrCancel},
        {TMsgDlgType::mtCustom, {TMsgDlgBtn::mbOK}, "m", -1},
    };
    for (const Case& k : cases) {
        // The fake console keeps adding to its list, so it is emptied to leave one line per case.
        console->lines.clear();
        EXPECT_EQ(n.NotifyUser(QStringLiteral("m"), k.type, k.buttons, -1), k.answer);
        EXPECT_EQ(console->lines, QStringList{QString::fromUtf8(k.line)});
    }
    EXPECT_EQ(n.GetPastNotifications()->Count(), 7);
    // Both calls give the same object: callers share the live history and do not get a copy.
    EXPECT_EQ(n.GetPastNotifications().get(), n.GetPastNotifications().get());
    // Peek shows the newest entry, here the last of the seven cases.
    EXPECT_EQ(n.GetPastNotifications()->Peek().DlgType, TMsgDlgType::mtCustom);
}

// Running from the command line is not set here, so silent mode alone has to keep the message off
// the console.
TEST_F(LogFixture, SilentNotificationsShowNothingButAreRecorded) {
    options->SetIsSilent(true);
    auto& n = c.resolve<IFxnCliServiceUserNotification>();
    EXPECT_EQ(n.NotifyUser(QStringLiteral("m"), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, -1), -1);
    EXPECT_TRUE(console->lines.isEmpty());
    EXPECT_EQ(n.GetPastNotifications()->Peek().Result, -1);
}

TEST_F(LogFixture, GraphicalNotificationsShowADialogWithHelpWhenAContextIsGiven) {
    // The dialog function is a static member shared by all tests in the process, so it is saved
    // here and put back below.
    auto saved = TFxnCliServiceUserNotification::ShowDialog;
    QList<TFxnCliServiceUserNotificationInfo> shown;
    TFxnCliServiceUserNotification::ShowDialog = [&](const TFxnCliServiceUserNotificationInfo& i) {
        shown << i;
        return mrYes;
    };
    auto& n = c.resolve<IFxnCliServiceUserNotification>();
    // A help context of 0 counts as given and adds a Help button; -1, used for the second message,
    // means there is none.
    EXPECT_EQ(n.NotifyUser(QStringLiteral("q"), TMsgDlgType::mtConfirmation,
                           {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, 0),
              mrYes);
    n.NotifyUser(QStringLiteral("i"), TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK}, -1);
    // Put back before the first ASSERT, which leaves the test on failure. The replacement holds
    // references to local variables and must not outlive them.
    TFxnCliServiceUserNotification::ShowDialog = saved;
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[0].Buttons.Contains(TMsgDlgBtn::mbHelp));
    EXPECT_FALSE(shown[1].Buttons.Contains(TMsgDlgBtn::mbHelp));
    auto history = n.GetPastNotifications();
    // Newest first: taking off the information message uncovers the question, whose entry holds
    // the added Help button and the answer from the dialog.
    EXPECT_EQ(history->Pop().Msg, QStringLiteral("i"));
    EXPECT_TRUE(history->Peek().Buttons.Contains(TMsgDlgBtn::mbHelp));
    EXPECT_EQ(history->Peek().Result, mrYes);
    EXPECT_TRUE(console->lines.isEmpty());
}
