// The script command end to end: fxn7 started as a process, its console output and exit code.
#include <gtest/gtest.h>

#include "Fxn7Command.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {
using namespace fxn;

struct ScriptCommand : Fxn7Command {};

TEST_F(ScriptCommand, InlineScriptPrintsAndSucceeds) {
    const RunResult r = Start({QStringLiteral("-s"), QStringLiteral("script"),
                               QStringLiteral("-execute=PrintLn('Hello');")});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("\nHello\n"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Loading script content..."))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Build successful with 0 messages")))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Running..."))) << r.out.toStdString();
    EXPECT_EQ(Count(r.out, QStringLiteral("Done.")), 2) << r.out.toStdString();
}

// Printed pieces become whole lines: no empty line after each PrintLn, and text printed without
// a final line break still comes out before the closing line.
TEST_F(ScriptCommand, PrintedTextComesOutAsWholeLines) {
    const RunResult r = Start(
        {QStringLiteral("-s"), QStringLiteral("script"),
         QStringLiteral(
             "-execute=PrintLn('one'); Print('t'); Print('wo'); PrintLn(''); Print('end');")});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Running...\none\ntwo\nend\n")))
        << r.out.toStdString();
}

// A byte-order mark selects the file's encoding; without one the file is read as UTF-8.
TEST_F(ScriptCommand, ScriptFilesInEveryEncodingRunTheSame) {
    const QString script = QStringLiteral("PrintLn('H\u00e9llo');");
    struct Case {
        const char* name;
        QByteArray data;
    } cases[] = {
        {"plain.pas", script.toUtf8()},
        {"utf8bom.pas", QByteArray("\xEF\xBB\xBF") + script.toUtf8()},
        {"utf16le.pas",
         QByteArray("\xFF\xFE") +
             QByteArray(reinterpret_cast<const char*>(script.utf16()), script.size() * 2)},
    };
    for (const Case& c : cases) {
        const QString path = WriteFile(QString::fromUtf8(c.name), c.data);
        const RunResult r = Start(
            {QStringLiteral("-s"), QStringLiteral("script"), QStringLiteral("-file=") + path});
        EXPECT_EQ(r.exitCode, 0) << c.name << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("\nH\u00e9llo\n")))
            << c.name << r.out.toStdString();
    }
}

TEST_F(ScriptCommand, CompileErrorIsReportedWithItsPositionAndNotRun) {
    const RunResult r = Start({QStringLiteral("-s"), QStringLiteral("script"),
                               QStringLiteral("-execute=PrintLn('a');\nPrintLn(Nope);")});
    EXPECT_EQ(r.exitCode, 1) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("errors occurred while building script")))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("[Error] script(2, "))) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains(QStringLiteral("Running..."))) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains(QStringLiteral("\na\n"))) << r.out.toStdString();
    EXPECT_EQ(Count(r.out, QStringLiteral("Done.")), 2) << r.out.toStdString();
}

TEST_F(ScriptCommand, RunTimeErrorIsReportedAndFails) {
    const RunResult r =
        Start({QStringLiteral("-s"), QStringLiteral("script"),
               QStringLiteral("-execute=PrintLn('before'); raise Exception.Create('Boom here');")});
    EXPECT_EQ(r.exitCode, 1) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Build successful"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("\nbefore\n"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Boom here"))) << r.out.toStdString();
}

// An unknown directive is only a warning: the script is built, reported and run.
TEST_F(ScriptCommand, WarningsOnlyScriptSucceeds) {
    const RunResult r = Start({QStringLiteral("-s"), QStringLiteral("script"),
                               QStringLiteral("-execute={$NOSUCHDIRECTIVE} PrintLn('ok');")});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Build successful with 1 messages")))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("[Warning] ")) &&
                r.out.contains(QStringLiteral("(1, 1): Unknown directive")))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("\nok\n"))) << r.out.toStdString();
}

TEST_F(ScriptCommand, OptionFailuresGiveTheirTexts) {
    const QString empty = WriteFile(QStringLiteral("empty.pas"), QByteArray());
    const QString missing = dir.filePath(QStringLiteral("missing.pas"));
    const QString project = dir.filePath(QStringLiteral("missing.fxn"));
    struct Case {
        QStringList args;
        QString text;
    } cases[] = {
        {{QStringLiteral("script")},
         QStringLiteral("Both the \"execute\" and \"file\" command line options are empty.")},
        {{QStringLiteral("script"), QStringLiteral("-file=") + missing},
         QStringLiteral("Invalid or missing script file specified: \"%1\"").arg(missing)},
        {{QStringLiteral("script"), QStringLiteral("-execute=PrintLn('x');"),
          QStringLiteral("-file=") + missing},
         QStringLiteral("The \"execute\" and \"file\" command line options cannot be used "
                        "together.")},
        {{QStringLiteral("script"), QStringLiteral("-file=") + empty},
         QStringLiteral("Empty script content or file. Aborting.")},
        {{project, QStringLiteral("script"), QStringLiteral("-execute=PrintLn('x');")},
         QStringLiteral("Invalid or missing project file specified: \"%1\"").arg(project)},
    };
    for (const Case& c : cases) {
        const RunResult r = Start(QStringList{QStringLiteral("-s")} + c.args);
        EXPECT_EQ(r.exitCode, 1) << c.args.join(' ').toStdString() << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(c.text))
            << c.args.join(' ').toStdString() << r.out.toStdString();
        EXPECT_FALSE(r.out.contains(QStringLiteral("\nx\n"))) << r.out.toStdString();
    }
}

// A project named on the command line is open while the script runs and closed afterwards.
TEST_F(ScriptCommand, RunsWithTheProjectOpen) {
    const QString project = NewProjectFile(QStringLiteral("manual.fxn"));
    const RunResult r = Start({QStringLiteral("-s"), project, QStringLiteral("script"),
                               QStringLiteral("-execute=PrintLn('with project');")});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("\nwith project\n"))) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains(QStringLiteral("Invalid or missing project")))
        << r.out.toStdString();
    EXPECT_TRUE(LockIsFree(project));
    // The run saved nothing and took nothing away: the file opens again.
    const RunResult again = Start({QStringLiteral("-s"), project, QStringLiteral("script"),
                                   QStringLiteral("-execute=PrintLn('again');")});
    EXPECT_EQ(again.exitCode, 0) << again.out.toStdString();
}

// A file the server refuses is told to the user (unless silent), then the command fails.
TEST_F(ScriptCommand, ARefusedProjectIsExplainedAndFails) {
    const QString notAProject =
        WriteFile(QStringLiteral("notes.fxn"), QByteArray("plain text, no project"));
    const RunResult r =
        Start({notAProject, QStringLiteral("script"), QStringLiteral("-execute=PrintLn('x');")});
    EXPECT_EQ(r.exitCode, 1) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(
        QStringLiteral("[X] Folionix hasn't been able to open \"%1\". Error message: ")
            .arg(notAProject)))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("This project is not a valid Folionix project.")))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(
        QStringLiteral("Invalid or missing project file specified: \"%1\"").arg(notAProject)))
        << r.out.toStdString();
    EXPECT_FALSE(r.out.contains(QStringLiteral("\nx\n"))) << r.out.toStdString();
    EXPECT_TRUE(LockIsFree(notAProject));
}

TEST_F(ScriptCommand, HelpPrintsTheCommandUsage) {
    const RunResult r =
        Start({QStringLiteral("-s"), QStringLiteral("script"), QStringLiteral("-help")});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("script [command-options]"))) << r.out.toStdString();
}

}  // namespace

// The sample script the main job runs keeps working.
TEST_F(ScriptCommand, TheBundledSampleScriptRuns) {
    const QString sample =
        qEnvironmentVariable("FXN_SOURCE_DIR") + QStringLiteral("/samples/scripts/welcome.pas");
    const RunResult r =
        Start({QStringLiteral("-s"), QStringLiteral("script"), QStringLiteral("-file=") + sample});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("\n  2. Getting started\n"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("\n4 entries\n"))) << r.out.toStdString();
}
