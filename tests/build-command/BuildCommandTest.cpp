// The build command end to end: fxn7 started as a process on a project file, its console output,
// its exit code and the project file afterwards.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include "Fxn7Command.h"

namespace {

// Runs fxn7 as a separate process on project files in a test folder and judges it by its exit
// code, its messages and the files it leaves. The cases go from refused input, through filters and
// overrides, to real builds that fail or are interrupted. The project file is also opened directly
// through SQLite, to plant a state before a run or to take text dumps whose equality shows that
// the run saved nothing. Tests that give the command an existing project end by checking that its
// lock is free.
struct BuildCommand : Fxn7Command {
    // A failed assertion returns from this helper only, so the calling test goes on after it.
    static void Exec(const QString& file, const char* sql) {
        sqlite3* db = nullptr;
        // sqlite3_open creates a file that is missing, so a wrong path shows up as a failing
        // statement on the next line.
        ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    // Every row of every table, as text, to compare a project file before and after a run.
    static QString Dump(const QString& file) {
        sqlite3* db = nullptr;
        // Opened read-only, the dump can neither alter the file it compares nor create one that is
        // missing.
        EXPECT_EQ(sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY,
                                  nullptr),
                  SQLITE_OK);
        QString out;
        QStringList tables;
        sqlite3_stmt* st = nullptr;
        // Sorting by name keeps the dump independent of the order in which the tables were
        // created. The list is read to its end first, because the same statement variable then
        // serves each table's query.
        sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name",
                           -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            tables << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        for (const QString& table : tables) {
            // The quotes let a table name be a reserved word, and sorting by the first column
            // keeps the rows from depending on where they are stored.
            const QByteArray sql = "SELECT * FROM \"" + table.toUtf8() + "\" ORDER BY 1";
            sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
            out += table + u'\n';
            while (sqlite3_step(st) == SQLITE_ROW) {
                // SQLite hands numbers over as text here, and NULL as a null pointer of length 0.
                // NULL and an empty text therefore look alike: a row of 1, NULL and "a" becomes
                // "1||a|".
                for (int c = 0; c < sqlite3_column_count(st); ++c)
                    out += QString::fromUtf8(
                               QByteArray(reinterpret_cast<const char*>(sqlite3_column_blob(st, c)),
                                          sqlite3_column_bytes(st, c))) +
                           u'|';
                out += u'\n';
            }
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return out;
    }
    // The project and the global option must precede the command's name, and the command's own
    // options follow it.
    RunResult Build(const QString& project, const QStringList& options,
                    QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) {
        return Start(QStringList{project, QStringLiteral("-s"), QStringLiteral("build")} + options,
                     env);
    }
};

// The message goes on with the path in quotes, which the tests add where they expect one.
const QString kInvalidProject = QStringLiteral("Invalid or missing project file specified");
const QString kNoBuild = QStringLiteral("No valid build to generate.");

// The path names no file, yet the command must succeed: help is answered before the project is
// looked at.
TEST_F(BuildCommand, HelpPrintsTheUsageWithoutOpeningTheProject) {
    const QString missing = dir.filePath(QStringLiteral("missing.fxn"));
    const RunResult r =
        Start({missing, QStringLiteral("-s"), QStringLiteral("build"), QStringLiteral("-help")});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("usage : fxn7 [project] [global-options] build")))
        << r.out.toStdString();
    EXPECT_FALSE(r.out.contains(kInvalidProject)) << r.out.toStdString();
    // Nor may the command have created the file as a side effect.
    EXPECT_FALSE(QFile::exists(missing));
}

TEST_F(BuildCommand, AProjectThatCannotBeOpenedFails) {
    const QString missing = dir.filePath(QStringLiteral("missing.fxn"));
    // The first case gives no project at all, so the message quotes an empty name; the second
    // names a file that does not exist. The Build helper always passes a project, hence the direct
    // start.
    struct {
        QStringList args;
        QString expected;
    } cases[] = {
        {{QStringLiteral("-s"), QStringLiteral("build")},
         kInvalidProject + QStringLiteral(": \"\"")},
        {{missing, QStringLiteral("-s"), QStringLiteral("build")},
         kInvalidProject + QStringLiteral(": \"") + missing + u'"'},
    };
    for (const auto& c : cases) {
        const RunResult r = Start(c.args);
        EXPECT_EQ(r.exitCode, 1) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(c.expected)) << r.out.toStdString();
    }
}

// Three ways to end with nothing: an -only that matches no build, an -except for each build of a
// new project, and an -except that removes what -only had kept. The last also shows that an
// exception wins over -only and that names are compared without regard to case.
TEST_F(BuildCommand, FiltersLeavingNoBuildFail) {
    const QString project = NewProjectFile(QStringLiteral("filters.fxn"));
    QStringList exceptAll;
    for (const char* kind : {"chm", "HTML", "word", "pdf", "epub", "mobi", "qthelp", "markdown"})
        exceptAll << QStringLiteral("-except=Build %1 documentation").arg(QLatin1String(kind));
    const QStringList cases[] = {
        {QStringLiteral("-only=Nothing like this")},
        exceptAll,
        {QStringLiteral("-only=Build html documentation"),
         QStringLiteral("-except=BUILD HTML DOCUMENTATION")},
    };
    for (const QStringList& options : cases) {
        const RunResult r = Build(project, options);
        EXPECT_EQ(r.exitCode, 1) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(kNoBuild)) << r.out.toStdString();
        // The command has to give up before any build starts.
        EXPECT_FALSE(r.out.contains(QStringLiteral("Generating"))) << r.out.toStdString();
    }
    EXPECT_TRUE(LockIsFree(project));
}

// A build of a kind without generator stops the command; the overrides given with it were
// applied to the open project only, so the file is the same afterwards.
TEST_F(BuildCommand, AKindWithoutGeneratorFailsAndNothingIsSaved) {
    const QString project = NewProjectFile(QStringLiteral("kinds.fxn"));
    // The kind is written straight into the database. The new name is short enough to serve as the
    // prefix of the overrides below, and -only=odd must find it despite its small letter.
    Exec(project, "UPDATE builds SET kind = 'nosuchkind', name = 'Odd' WHERE kind = 'word'");
    // Taken after the edit above, so that only changes made by the run can show.
    const QString before = Dump(project);
    // Overrides of several sorts are given at once, so that the dump would show whichever of them
    // got saved.
    const RunResult r =
        Build(project, {QStringLiteral("-only=odd"), QStringLiteral("-output=Odd:") + dir.path(),
                        QStringLiteral("-template=Odd:other"), QStringLiteral("-variable=V:1"),
                        QStringLiteral("-statuses=Odd:Complete"), QStringLiteral("-tags=Odd:T")});
    EXPECT_EQ(r.exitCode, 1) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Invalid build kind"))) << r.out.toStdString();
    // The filter did find the build; it is the kind that stops the command.
    EXPECT_FALSE(r.out.contains(kNoBuild)) << r.out.toStdString();
    EXPECT_EQ(Dump(project), before);
    EXPECT_TRUE(LockIsFree(project));
}

// An override without the build's name before a colon names no build: the command refuses it
// rather than build with the template or output the project names.
TEST_F(BuildCommand, AnOverrideWithoutItsBuildNameIsRefused) {
    const QString project = NewProjectFile(QStringLiteral("prefix.fxn"));
    for (const QString& option : {QStringLiteral("-template=evil1"),
                                  QStringLiteral("-output=") + dir.filePath("nowhere.html")}) {
        SCOPED_TRACE(option.toStdString());
        // The next test generates this same build successfully, so the failure here comes from the
        // override and not from the build.
        const RunResult r =
            Build(project, {QStringLiteral("-only=Build html documentation"), option});
        EXPECT_EQ(r.exitCode, 1) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("names no build"))) << r.out.toStdString();
        EXPECT_FALSE(r.out.contains(QStringLiteral("Generation successful")))
            << r.out.toStdString();
    }
    EXPECT_TRUE(LockIsFree(project));
}

// Two builds, the first failing (no CHM compiler on the PATH): both run, the command fails, and
// the output overrides place the outputs for this run only.
TEST_F(BuildCommand, EveryBuildIsAttemptedAndAFailureFailsTheCommand) {
    const QString project = NewProjectFile(QStringLiteral("two.fxn"));
    const QString before = Dump(project);
    const QString site = dir.filePath(QStringLiteral("site/start.html"));
    const QString chm = dir.filePath(QStringLiteral("help/guide.chm"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The PATH is replaced by a folder that was never made, so a compiler installed on the machine
    // cannot be found and the first build fails everywhere.
    env.insert(QStringLiteral("PATH"), dir.filePath(QStringLiteral("no-tools")));
    const RunResult r = Build(project,
                              {QStringLiteral("-only=Build chm documentation"),
                               QStringLiteral("-only=Build html documentation"),
                               QStringLiteral("-output=Build chm documentation:") + chm,
                               QStringLiteral("-output=Build HTML documentation:") + site},
                              env);
    EXPECT_EQ(r.exitCode, 1) << r.out.toStdString();
    const qsizetype failed = r.out.indexOf(QStringLiteral("chmcmd hasn't been found"));
    // indexOf gives -1 for a text that is missing. With the first position checked to be at least
    // 0 and each later one to be greater than the one before, the three checks prove both presence
    // and order: a missing error line would fail as -1 > 0.
    const qsizetype error =
        r.out.indexOf(QStringLiteral("[X] An error occurred while generating the documentation."));
    const qsizetype success = r.out.indexOf(QStringLiteral("Generation successful: ") + site);
    EXPECT_GE(failed, 0) << r.out.toStdString();
    EXPECT_GT(error, failed) << r.out.toStdString();
    EXPECT_GT(success, error) << r.out.toStdString();
    // The site lands in the overriding folder, its start page named like the output.
    EXPECT_TRUE(QFile::exists(site));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("site/toc.html"))));
    // The failed build must not leave a file under its output name.
    EXPECT_FALSE(QFile::exists(chm));
    EXPECT_EQ(Dump(project), before);
    EXPECT_TRUE(LockIsFree(project));
}

// A termination signal while an outside compiler runs stops the command as the window's stop
// does: the compiler and what it started end, no further build starts, the command fails, and
// the old outputs stay whole. (SIGTERM is the same handler.)
TEST_F(BuildCommand, AnInterruptStopsTheBuildAndItsCompilerAndKeepsTheOldOutputs) {
    const QString project = NewProjectFile(QStringLiteral("stop.fxn"));
    for (const char* folder : {"help", "site", "tools"})
        QDir(dir.path()).mkpath(QLatin1String(folder));
    // Both outputs start with known bytes, so that a partial or early overwrite can be told from
    // an untouched file.
    const QString chm = WriteFile(QStringLiteral("help/guide.chm"), "the old help");
    const QString site = WriteFile(QStringLiteral("site/start.html"), "the old page");
    // A compiler that starts a child and waits for it, noting the child's pid once it runs.
    const QString pidFile = dir.filePath(QStringLiteral("child.pid"));
    // The pid is written to a .part file and then renamed, so the test, which waits for the final
    // name, cannot read it half written. The closing wait keeps the script running until the
    // program stops it.
    const QString compiler =
        WriteFile(QStringLiteral("tools/chmcmd"),
                  ("#!/bin/sh\nsleep 600 &\necho $! > '" + pidFile + ".part'\nmv '" + pidFile +
                   ".part' '" + pidFile + "'\nwait\n")
                      .toUtf8());
    // Without the execute permission the script could not be started as a compiler.
    QFile::setPermissions(compiler, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = PrivateHome(QProcessEnvironment::systemEnvironment());
    // The tools folder comes first so that the script is found as chmcmd; the system folders
    // supply the sleep and mv it calls.
    env.insert(QStringLiteral("PATH"), dir.filePath(QStringLiteral("tools")) + ":/usr/bin:/bin");
    // This Qt platform needs no display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The process is handled directly because the test must act while it runs, whereas Start gives
    // its result only with the exit code.
    QProcess run;
    run.setProcessEnvironment(env);
    run.setStandardInputFile(QProcess::nullDevice());
    // The CHM build must come first: the interrupt arrives during it, and the HTML build is the
    // one that must then not start.
    run.start(QStringLiteral(FXN_TEST_FXN7),
              {project, QStringLiteral("-s"), QStringLiteral("build"),
               QStringLiteral("-only=Build chm documentation"),
               QStringLiteral("-only=Build html documentation"),
               QStringLiteral("-output=Build chm documentation:") + chm,
               QStringLiteral("-output=Build HTML documentation:") + site});
    ASSERT_TRUE(run.waitForStarted());
    QElapsedTimer clock;
    clock.start();
    // The signal must not be sent before the compiler's child runs. The loop also ends when the
    // program exits early or the time is up, and the assertion after it then fails with the
    // output.
    while (!QFileInfo::exists(pidFile) && clock.elapsed() < ScaledTimeoutMs(60000) &&
           run.state() == QProcess::Running)
        QThread::msleep(50);
    ASSERT_TRUE(QFileInfo::exists(pidFile)) << run.readAllStandardOutput().toStdString();
    ::kill(static_cast<pid_t>(run.processId()), SIGINT);
    // Unscaled, 30 seconds are far less than the child's sleep of 600, so a program that merely
    // waited for its compiler would fail here.
    ASSERT_TRUE(run.waitForFinished(ScaledTimeoutMs(30000)));
    const QString out = QString::fromUtf8(run.readAllStandardOutput());
    // A process that dies of the signal itself counts as a crash exit; a normal one shows that the
    // program handled it.
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 1) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("The program was stopped before it ended.")))
        << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Generation stopped by the user.")))
        << out.toStdString();
    // The HTML build would have printed this line had it still been run.
    EXPECT_FALSE(out.contains(QStringLiteral("Generation successful"))) << out.toStdString();
    QFile oldChm(chm), oldSite(site);
    ASSERT_TRUE(oldChm.open(QIODevice::ReadOnly) && oldSite.open(QIODevice::ReadOnly));
    EXPECT_EQ(oldChm.readAll(), QByteArray("the old help"));
    EXPECT_EQ(oldSite.readAll(), QByteArray("the old page"));
    // Hidden files are listed as well, so a temporary file left beside the old help would show.
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("help"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("guide.chm")});
    // The compiler's child is gone (or only a zombie left for whoever inherited it).
    QFile pid(pidFile);
    ASSERT_TRUE(pid.open(QIODevice::ReadOnly));
    const QByteArray child = pid.readAll().trimmed();
    // On Linux this file gives the process state right after the name in parentheses, as in "1234
    // (sleep) Z 1". If the process is gone there is nothing to open, and the check passes.
    QFile stat(QStringLiteral("/proc/") + QString::fromLatin1(child) + QStringLiteral("/stat"));
    if (stat.open(QIODevice::ReadOnly)) EXPECT_TRUE(stat.readAll().contains(") Z "));
    EXPECT_TRUE(LockIsFree(project));
}

}  // namespace
