// The program run end to end: fxn7 started with arguments, its output, log file, settings and
// exit code.
#include <gtest/gtest.h>
#include <csignal>
#include <QThread>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "Fxn7Process.h"
#include "QtPrint.h"
#include "platform/settings/RegistryStore.h"

namespace {

// Starts the built program as a child process and checks its output, exit code, log file, saved
// settings and answer to a termination signal. SetUp deletes the settings file, so a test begins
// without stored settings, while later runs inside one test see what earlier ones saved. That file
// lies at the store's default path and not in the temporary directory, so all tests here share it.
// Most runs go through Start; the graphical run drives a process object itself, because it has to
// send a signal while the program is running.
struct ProgramFixture : ::testing::Test {
    QTemporaryDir dir;

    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with an
        // unusable directory.
        ASSERT_TRUE(dir.isValid());
        QFile::remove(RegistryFile());
    }
    QString RegistryFile() const { return fxn::settings::RegistryStore::defaultFilePath(); }
    RunResult Start(const QStringList& args) {
        // QStringLiteral needs a literal, so the macro has to expand to a quoted path of the
        // program.
        return RunFxn7(QStringLiteral(FXN_TEST_FXN7), args);
    }
    static QString FileText(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll())
                                           : QStringLiteral("<none>");
    }
};

// The full text of the general usage with its heading, compared character by character. The option
// lines, the note on spellings and the exit codes also stand in the expected list in
// CommandLineTest.cpp, so a change of wording has to be made in both.
const char* const kGeneralUsage =
    "Folionix v7.0.0.0\n"
    "\n"
    "usage : fxn7 [project] [global-options] [command] [command-options]\n"
    "\n"
    "commands :\n"
    " build               Build a project\n"
    " import              Import documents into a project\n"
    " script              Run a script\n"
    "\n"
    "global options :\n"
    " -             (-)   Project path\n"
    " -help         (-h)  Help on this software\n"
    " -log          (-l)  Log file path\n"
    " -openhelpctx  (-oc) Open help context\n"
    " -openhelpid   (-oi) Open help ID\n"
    " -reset        (-r)  Reset Folionix settings\n"
    " -silent       (-s)  Silent mode\n"
    " -verbose      (-v)  Verbose mode\n"
    " -version      (-V)  Show the version and exit\n"
    " -verysilent   (-ss) Very silent mode\n"
    "\n"
    "Options may also be written --name or --name=value; \"--\" ends them.\n"
    "\n"
    "exit codes :\n"
    " 0  success\n"
    " 1  error: the command line, a project or file refused, a failed or stopped command\n"
    " 2  stopped by a signal before the command started\n";

}  // namespace

TEST_F(ProgramFixture, HelpPrintsTheUsageAndSucceeds) {
    const RunResult r = Start({QStringLiteral("-help")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, QString::fromUtf8(kGeneralUsage));  // and no key to wait for
    // A short name works after "--" too, and silent mode does not suppress help that was asked
    // for.
    const RunResult silent = Start({QStringLiteral("--h"), QStringLiteral("-s")});
    EXPECT_EQ(silent.exitCode, 0);
    EXPECT_EQ(silent.out, QString::fromUtf8(kGeneralUsage));
}

// The spellings people know beside the documented ones, with their exit code and first line.
TEST_F(ProgramFixture, CommandLinesWithTheirExitCodeAndFirstLine) {
    struct Case {
        QStringList args;
        int exitCode;
        const char* firstLine;
    };
    // Help and version end with 0, even after a command word; a wrong option, or a command without
    // its project or files, ends with 1. The version option prints the name and number without the
    // "v" of the usage heading. Under -ss a failed build prints nothing, so its exit code is the
    // only sign of the failure.
    const Case cases[] = {
        {{"--version"}, 0, "Folionix 7.0.0.0"},
        {{"-V"}, 0, "Folionix 7.0.0.0"},
        {{"-version", "-s"}, 0, "Folionix 7.0.0.0"},
        {{"--help"}, 0, "Folionix v7.0.0.0"},
        {{"-h"}, 0, "Folionix v7.0.0.0"},
        {{"-help"}, 0, "Folionix v7.0.0.0"},
        {{"@help"}, 0, "Folionix v7.0.0.0"},
        {{"build", "--help"}, 0, "Folionix v7.0.0.0"},
        {{"build", "-h"}, 0, "Folionix v7.0.0.0"},
        {{"script", "-help"}, 0, "Folionix v7.0.0.0"},
        {{"import", "--help"}, 0, "Folionix v7.0.0.0"},
        {{"-s", "import", "--split=chapters", "a.md"}, 1, "Folionix v7.0.0.0"},
        {{"-s", "import", "--levels=10", "a.md"}, 1, "Folionix v7.0.0.0"},
        {{"-s", "import", "a.md"}, 1, "Folionix v7.0.0.0"},
        {{"-s", "new.fxn", "import"}, 1, "Folionix v7.0.0.0"},
        {{"--frobnicate"}, 1, "Folionix v7.0.0.0"},
        {{"-s", "build", "--only"}, 1, "Folionix v7.0.0.0"},
        {{"-s", "build"}, 1, "Folionix v7.0.0.0"},
        {{"-ss", "build"}, 1, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.args.join(u' ').toStdString());
        const RunResult r = Start(k.args);
        EXPECT_EQ(r.exitCode, k.exitCode);
        // Takes the text before the first newline; no output gives an empty string, which is what
        // the -ss case expects.
        EXPECT_EQ(r.out.section(u'\n', 0, 0), QString::fromUtf8(k.firstLine));
    }
    // The bad option is the third word, counting -s and build.
    const RunResult unknown =
        Start({QStringLiteral("-s"), QStringLiteral("build"), QStringLiteral("--frobnicate")});
    EXPECT_TRUE(unknown.out.contains(
        QStringLiteral("[X] [APPLICATION] - Unknown command line option : --frobnicate (argument "
                       "3, after the command word \"build\")\n")))
        << unknown.out.toStdString();
    // The command word had been recognised before the error, so the usage of that command is shown
    // and not the general one.
    EXPECT_TRUE(unknown.out.contains(
        QStringLiteral("usage : fxn7 [project] [global-options] build [command-options]")));
}

TEST_F(ProgramFixture, VerySilentHelpWritesOnlyTheLogFile) {
    const QString log = dir.filePath(QStringLiteral("run.log"));
    const RunResult r = Start(
        {QStringLiteral("-verysilent"), QStringLiteral("-log=") + log, QStringLiteral("-help")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, QString());
    QString expected = QString::fromUtf8(kGeneralUsage);
    // The log file ends its lines with a carriage return and a line feed, the console text with a
    // line feed alone.
    expected.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    EXPECT_EQ(FileText(log), expected);
}

TEST_F(ProgramFixture, AnUnknownOptionIsReportedWithTheUsage) {
    // No command word is given, so the error ends at the argument number and the general usage
    // follows.
    const RunResult r = Start({QStringLiteral("-s"), QStringLiteral("-bogus")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.startsWith(
        QStringLiteral("Folionix v7.0.0.0\n\n[X] [APPLICATION] - Invalid command line\n"
                       "[X] [APPLICATION] - Unknown command line option : -bogus (argument 2)\n\n"
                       "usage : fxn7 [project]")))
        << r.out.toStdString();
    // SetUp removed this file, so finding it proves that the failed run wrote it.
    EXPECT_TRUE(QFile::exists(RegistryFile())) << "settings are saved on the error path";
}

TEST_F(ProgramFixture, AMissingValueIsReported) {
    const RunResult r = Start({QStringLiteral("-s"), QStringLiteral("-openhelpid")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(
        r.out.contains(QStringLiteral("[X] [APPLICATION] - Option [openhelpid] expected a "
                                      "following =<value> but none was found (argument 2)\n")))
        << r.out.toStdString();
}

TEST_F(ProgramFixture, ALogFileInAMissingFolderEndsTheRun) {
    // The command line itself is valid; the run ends because the folders no/such do not exist and
    // are not created for the log.
    const RunResult r =
        Start({QStringLiteral("-s"),
               QStringLiteral("-log=") + dir.filePath(QStringLiteral("no/such/run.log")),
               QStringLiteral("build")});
    EXPECT_EQ(r.exitCode, 1);
    // Compared up to the opening quote only, which leaves the text of the system error open.
    EXPECT_TRUE(r.out.contains(QStringLiteral("[X] [APPLICATION] - Log initialization error: \"")))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(
        QStringLiteral("usage : fxn7 [project] [global-options] build [command-options]")));
}

TEST_F(ProgramFixture, AResetRunKeepsOnlyWhatWasWrittenAfterParsing) {
    {
        // This inner scope ends the writing store before the program is started on the same file.
        fxn::settings::RegistryStore store(RegistryFile());
        // Prepares one value below the Settings key, which a reset clears, and a zoom level beside
        // that key, far above its limit.
        ASSERT_TRUE(store.edit([](fxn::settings::RegistryKey& root) {
            root.createKey(QStringLiteral(
                               "Software\\Korvex Software\\Folionix\\V7\\Settings\\ScriptEditor"))
                .writeString(QStringLiteral("FontName"), QStringLiteral("Mono"));
            root.createKey(QStringLiteral("Software\\Korvex Software\\Folionix\\V7"))
                .writeInteger(QStringLiteral("ZoomLevel"), 1000);
        }));
    }
    // One store serves both checks: each read call gives a separate picture of the file, one after
    // each run.
    const fxn::settings::RegistryStore store(RegistryFile());
    EXPECT_EQ(Start({QStringLiteral("-s"), QStringLiteral("-reset=false"), QStringLiteral("-help")})
                  .exitCode,
              0);
    const fxn::settings::RegistryKey kept = store.read();
    ASSERT_NE(kept.openKey(QStringLiteral(
                  "Software\\Korvex Software\\Folionix\\V7\\Settings\\ScriptEditor")),
              nullptr);
    // The run has read 1000 and saved 500, so the limit is applied to the stored value and written
    // back.
    EXPECT_EQ(kept.openKey(QStringLiteral("Software\\Korvex Software\\Folionix\\V7"))
                  ->readInteger(QStringLiteral("ZoomLevel")),
              500)
        << "an out-of-range zoom is clamped";

    EXPECT_EQ(
        Start({QStringLiteral("-s"), QStringLiteral("-reset"), QStringLiteral("-help")}).exitCode,
        0);
    const fxn::settings::RegistryKey after = store.read();
    const fxn::settings::RegistryKey* settings =
        after.openKey(QStringLiteral("Software\\Korvex Software\\Folionix\\V7\\Settings"));
    ASSERT_NE(settings, nullptr);
    // The Settings key itself is there again after the reset, but with no subkeys and no values,
    // so the ScriptEditor key is gone.
    EXPECT_TRUE(settings->keyNames().isEmpty());
    EXPECT_TRUE(settings->valueNames().isEmpty());
}

TEST_F(ProgramFixture, TheInstanceMarkerIsLeftForOutsidePrograms) {
    // Start returns after the run has ended, so the marker checked below is one that outlives its
    // process.
    EXPECT_EQ(Start({QStringLiteral("-s"), QStringLiteral("-h")}).exitCode, 0);
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // Without an existing runtime directory there is no place to look, and the test checks just
    // the exit code.
    if (!runtime.isEmpty() && QDir(runtime).exists())
        EXPECT_TRUE(QFile::exists(runtime + QStringLiteral("/folionix/FolionixInstance")));
}

// Waits until the process has a handler for the signal (its SigCgt mask in /proc shows it).
bool WaitUntilCatching(qint64 pid, int signal) {
    // Looks every 50 ms until the time is up; an unscaled limit of 10000 ms gives 200 rounds.
    for (int i = 0; i < ScaledTimeoutMs(10000) / 50; ++i) {
        // Opened anew in each round, because the kernel produces the text when it is read. If the
        // process has gone the file cannot be opened, and the loop runs out and returns false.
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : status.readAll().split('\n')) {
                if (!line.startsWith("SigCgt:")) continue;
                // The mask is a hexadecimal number after the seven characters of the label, in
                // which signal n has bit n - 1. SIGTERM is 15, so its bit is 14, or 0x4000. Text
                // that is no number gives 0 and matches nothing.
                const quint64 mask = line.mid(7).trimmed().toULongLong(nullptr, 16);
                if (mask & (quint64(1) << (signal - 1))) return true;
            }
        }
        QThread::msleep(50);
    }
    return false;
}

TEST_F(ProgramFixture, TheGraphicalRunEndsOnATerminationSignalAndSavesTheSettings) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the window open without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(FXN_TEST_FXN7), {});
    ASSERT_TRUE(p.waitForStarted(10000));
    // Signal only once the program catches it: a loaded machine may take a while to get there.
    ASSERT_TRUE(WaitUntilCatching(p.processId(), SIGTERM));
    // A false result is the wanted one: it means the second passed and the program was still
    // running.
    EXPECT_FALSE(p.waitForFinished(1000)) << "the main window keeps the program running";
    // Sends SIGTERM on Unix, the signal whose handler was awaited above.
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(ScaledTimeoutMs(10000)));
    // A process killed by the signal itself would report a crash; a normal exit shows that the
    // handler let the program end in its own way.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    // 0 once the main window runs; 2 (ended early) if the signal came while it was starting.
    EXPECT_TRUE(p.exitCode() == 0 || p.exitCode() == 2) << p.exitCode();
    // The file was deleted in SetUp, so the key found here was saved on the way out.
    const fxn::settings::RegistryKey root = fxn::settings::RegistryStore(RegistryFile()).read();
    EXPECT_NE(root.openKey(QStringLiteral("Software\\Korvex Software\\Folionix\\V7\\Settings")),
              nullptr);
}

// Under a terminal (a pseudo-terminal here) a run ends with its own exit code, waiting for no
// key: the terminal keeps the output.
TEST_F(ProgramFixture, UnderATerminalARunEndsWithoutWaitingForAKey) {
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) GTEST_SKIP() << "python3 is not installed";
    // The script runs the program in a new pseudo-terminal. What spawn returns is a wait status,
    // not an exit code: 256 stands for code 1. It is converted so that Python ends with the code
    // of the program.
    const QString spawn = QStringLiteral(
        "import os, pty, sys\n"
        "sys.exit(os.waitstatus_to_exitcode(pty.spawn(sys.argv[1:])))\n");
    const QStringList runs[] = {{QStringLiteral("-help")}, {QStringLiteral("build")}};
    for (const QStringList& args : runs) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        // The same arguments without a terminal give the expected code, so the two ways of running
        // are compared with each other.
        const int plain = Start(args).exitCode;
        const RunResult r = RunFxn7(
            python, QStringList{QStringLiteral("-c"), spawn, QStringLiteral(FXN_TEST_FXN7)} + args);
        EXPECT_EQ(r.exitCode, plain);
    }
    EXPECT_EQ(Start({QStringLiteral("-help")}).exitCode, 0);
}
