// fxn7 started as a process in hostile environments, and stopped by signals.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <sys/stat.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

struct Output {
    int exitCode = -1;  // -2 when the program did not end normally
    QString out;
    QString err;
};

struct Process : ::testing::Test {
    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        for (const char* sub : {"home/.config", "run"}) QDir(dir.path()).mkpath(sub);
        QFile::setPermissions(dir.filePath("run"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert("HOME", dir.filePath("home"));
        env.insert("XDG_CONFIG_HOME", dir.filePath("home/.config"));
        env.insert("XDG_RUNTIME_DIR", dir.filePath("run"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
    }

    void Start(QProcess& p, const QString& program, const QStringList& args) {
        p.setProcessEnvironment(env);
        p.setProgram(program);
        p.setArguments(args);
        p.setStandardInputFile(QProcess::nullDevice());
        p.start();
        ASSERT_TRUE(p.waitForStarted());
    }
    static Output Finish(QProcess& p) {
        EXPECT_TRUE(p.waitForFinished(30000));
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2,
                QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }
    Output Run(const QStringList& args) {
        QProcess p;
        Start(p, QStringLiteral(FXN_TEST_FXN7), args);
        return Finish(p);
    }
};

const QString kHello = QStringLiteral("-execute=PrintLn('Hello');");

// Qt's own messages (here the one about the missing runtime folder) never reach the console of
// a very silent run.
TEST_F(Process, VerySilentRunPrintsNothingWithoutRuntimeFolder) {
    env.remove("XDG_RUNTIME_DIR");
    const Output r = Run({"-verysilent", "script", kHello});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QString());
    EXPECT_EQ(r.err, QString());
}

// A headless command needs no display, whatever platform the environment names.
TEST_F(Process, HeadlessCommandIgnoresDisplayPlatform) {
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.insert("QT_QPA_PLATFORM", "xcb");
    const Output r = Run({"-s", "script", kHello});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("\nHello\n")) << r.out.toStdString();
}

// With standard output closed, the console output goes nowhere rather than into the first file
// the run opens (the instance marker).
TEST_F(Process, ClosedStandardDescriptorsAreNotReused) {
    QProcess p;
    Start(p, "/bin/sh",
          {"-c", "exec \"$0\" -s script \"$1\" >&-", QStringLiteral(FXN_TEST_FXN7), kHello});
    const Output r = Finish(p);
    EXPECT_EQ(r.exitCode, 0);
    QFile marker(dir.filePath("run/folionix/FolionixInstance"));
    ASSERT_TRUE(marker.open(QIODevice::ReadOnly));
    EXPECT_EQ(marker.readAll(), QByteArray());
}

// A HOME that is unset or names no folder falls back to the account's home; no folder is made.
TEST_F(Process, MissingHomeFallsBackWithoutCreatingIt) {
    const QString missing = dir.filePath("gone/home");
    for (const QString& home : {QString(), missing}) {
        if (home.isEmpty())
            env.remove("HOME");
        else
            env.insert("HOME", home);
        const Output r = Run({"-s", "script", kHello});
        EXPECT_EQ(r.exitCode, 0) << home.toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.out.contains("\nHello\n")) << r.out.toStdString();
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("gone"))) << home.toStdString();
    }
}

// SIGINT and SIGTERM stop a script that would run forever: exit 1 with the cancel message.
TEST_F(Process, TerminationSignalCancelsRunningScript) {
    for (int signal : {SIGINT, SIGTERM}) {
        QProcess p;
        Start(p, QStringLiteral(FXN_TEST_FXN7),
              {"-s", "script", "-execute=PrintLn('looping'); while True do ;"});
        QString out;
        while (!out.contains("looping\n") && p.waitForReadyRead(10000))
            out += QString::fromUtf8(p.readAllStandardOutput());
        ASSERT_TRUE(out.contains("looping\n")) << out.toStdString();
        QElapsedTimer sinceSignal;
        sinceSignal.start();
        ::kill(static_cast<pid_t>(p.processId()), signal);
        ASSERT_TRUE(p.waitForFinished(10000)) << signal;
        out += QString::fromUtf8(p.readAllStandardOutput());
        EXPECT_LT(sinceSignal.elapsed(), 5000) << signal;
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << signal;
        EXPECT_EQ(p.exitCode(), 1) << signal;
        EXPECT_TRUE(out.contains("cancelled", Qt::CaseInsensitive)) << out.toStdString();
    }
}

}  // namespace

namespace {

// The log file must be a regular file (existing or new): a FIFO would block the run forever and a
// device would swallow the lines.
TEST_F(Process, LogRefusesFilesThatAreNotRegular) {
    const QString fifo = dir.filePath("log.fifo");
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    for (const QString& log : {fifo, QStringLiteral("/dev/null")}) {
        QElapsedTimer timer;
        timer.start();
        const Output r = Run({"script", "-log=" + log, kHello});
        EXPECT_EQ(r.exitCode, 1) << log.toStdString();
        EXPECT_TRUE(r.out.contains("not a regular file")) << r.out.toStdString();
        EXPECT_LT(timer.elapsed(), 10000);
    }
    const QString fresh = dir.filePath("new.log");
    const Output r = Run({"-s", "script", "-log=" + fresh, kHello});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();
    QFile written(fresh);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().contains("Hello\r\n"));
}

// A log that cannot be written (here: over the file size limit) fails the run with the cause.
TEST_F(Process, LogWriteErrorFailsTheRun) {
    QProcess p;
    Start(p, "/bin/sh",
          {"-c", "trap '' XFSZ; ulimit -f 0; exec \"$0\" -s script \"-log=$1\" \"$2\"",
           QStringLiteral(FXN_TEST_FXN7), dir.filePath("full.log"), kHello});
    const Output r = Finish(p);
    EXPECT_EQ(r.exitCode, 1) << r.out.toStdString();
    EXPECT_TRUE((r.out + r.err).contains("Cannot write the log file")) << r.out.toStdString();
}

// The script command takes its code from one place only.
TEST_F(Process, ScriptRefusesExecuteTogetherWithFile) {
    const QString file = dir.filePath("s.pas");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("PrintLn('FromFile');");
    }
    const Output r = Run({"-s", "script", "-file=" + file, kHello});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(
        r.out.contains("The \"execute\" and \"file\" command line options cannot be used together"))
        << r.out.toStdString();
    EXPECT_FALSE(r.out.contains("Hello") || r.out.contains("FromFile")) << r.out.toStdString();
}

TEST_F(Process, BuildHelpPrintsTheBuildUsage) {
    const Output r = Run({"-s", "build", "-help"});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();
    for (const char* line : {"usage : fxn7 [project] [global-options] build [command-options]",
                             "command options :", "-statuses", "-variable"})
        EXPECT_TRUE(r.out.contains(line)) << line << "\n" << r.out.toStdString();
    EXPECT_FALSE(r.out.contains("not available")) << r.out.toStdString();
}

// A repeated single-value option: the last value wins and the user is told.
TEST_F(Process, RepeatedOptionWarnsAndTheLastValueWins) {
    const Output r = Run({"script", "-execute=PrintLn('First');", "-x=PrintLn('Second');"});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("Option [x] given more than once: the last value is used"))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("Second"));
    EXPECT_FALSE(r.out.contains("First"));
}

// Script file and stream routines raise the real cause instead of crashing, blocking or
// reporting success: each case ends the run with exit 1 and its message.
TEST_F(Process, ScriptFileAndStreamErrorsAreRaised) {
    const QString fifo = dir.filePath("in.fifo");
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const struct {
        QString script;
        const char* message;
    } cases[] = {
        {"var m := TMemoryStream.Create; m.Position := 9223372036854775807; "
         "var n := TMemoryStream.Create; n.Size := 4; n.SaveToStream(m);",
         "Stream too large"},
        {"var m := TMemoryStream.Create; m.Size := 9223372036854775807;", "Stream too large"},
        {"var l := TStringList.Create; l.Add('x'); l.SaveToFile('/dev/full');",
         "No space left on device"},
        {"var m := TMemoryStream.Create; m.Size := 3; m.SaveToFile('/dev/full');",
         "No space left on device"},
        {"var l := TStringList.Create; l.LoadFromFile('" + fifo + "');", "Not a regular file"},
        {"var m := TMemoryStream.Create; m.LoadFromFile('/dev/zero');", "Not a regular file"},
        {"PrintLn(DateToStr(IncMonth(Now, MaxInt)));", "Invalid date-time value"},
    };
    for (const auto& c : cases) {
        QElapsedTimer timer;
        timer.start();
        const Output r = Run({"script", "-execute=" + c.script});
        EXPECT_EQ(r.exitCode, 1) << c.script.toStdString() << "\n" << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(c.message)) << c.script.toStdString() << "\n"
                                               << r.out.toStdString();
        EXPECT_LT(timer.elapsed(), 10000) << c.script.toStdString();
    }
}

// Output that cannot be written fails the run, with the cause on standard error.
TEST_F(Process, StandardOutputWriteErrorFailsTheRun) {
    QProcess p;
    Start(p, "/bin/sh",
          {"-c", "exec \"$0\" script \"$1\" > /dev/full", QStringLiteral(FXN_TEST_FXN7), kHello});
    const Output r = Finish(p);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("Cannot write to the standard output")) << r.err.toStdString();
}

// Many printed pieces without a line break come out whole, in parts as they grow, ended once.
TEST_F(Process, LongUnbrokenOutputComesOutWhole) {
    const Output r = Run({"-s", "script",
                          "-execute=var i: Integer; for i := 1 to 20000 do Print(DupeString('ab', "
                          "50)); PrintLn('!'); Print('tail');"});
    EXPECT_EQ(r.exitCode, 0);
    const QString line = QString(QStringLiteral("ab")).repeated(500000) + QStringLiteral("!\n");
    EXPECT_TRUE(r.out.contains(line)) << r.out.size();
    EXPECT_TRUE(r.out.contains(QStringLiteral("!\ntail\n")));
}

// Text printed to a terminal cannot send it control sequences: they are shown escaped, while
// the same text into a pipe or file stays as it is.
TEST_F(Process, ControlCharactersAreEscapedOnATerminal) {
    const QString script = QStringLiteral("-execute=PrintLn('a' + Chr(27) + '[31mred' + Chr(7));");
    QProcess p;
    Start(p, "script",
          {"-qec", "\"" + QStringLiteral(FXN_TEST_FXN7) + "\" -s script \"" + script + "\"",
           "/dev/null"});
    const Output onTerminal = Finish(p);
    EXPECT_TRUE(onTerminal.out.contains("a\\x1B[31mred\\x07")) << onTerminal.out.toStdString();
    const Output piped = Run({"-s", "script", script});
    EXPECT_TRUE(piped.out.contains(QStringLiteral("a\x1b[31mred\x07"))) << piped.out.toStdString();
}

}  // namespace

// An argument that is not UTF-8 (here a file name in Latin-1 that exists) cannot be opened under
// its own name: the run refuses it, naming its bytes, instead of reporting another file missing.
TEST_F(Process, ArgumentsThatAreNotUtf8AreRefusedByName) {
    const QByteArray name = QFile::encodeName(dir.path()) + "/caf\xe9.pas";
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "PrintLn(42);", 12), 12);
    ::close(fd);
    QProcess p;
    // The bytes go through the shell: a process started from here takes its arguments as text.
    Start(p, "/bin/sh",
          {"-c", "exec \"$0\" script \"-file=$1$(printf '/caf\\351.pas')\"",
           QStringLiteral(FXN_TEST_FXN7), dir.path()});
    const Output r = Finish(p);
    EXPECT_EQ(r.exitCode, 1) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("/caf\\xE9.pas\" is not valid UTF-8")) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains("42")) << r.out.toStdString();
}
