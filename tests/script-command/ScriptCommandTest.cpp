// The script command end to end: fxn7 started as a process, its console output and exit code.
#include <gtest/gtest.h>

#include <unistd.h>

#include "Fxn7Command.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {
using namespace fxn;

// Checks the command from outside: a test starts the program as a real process and judges it by
// its exit code and console text. Tests that need a file make it first through the base fixture,
// so its path can go on the command line and into the expected message. Where a project is
// involved, several tests also look at the disk afterwards, because a released lock or unchanged
// bytes do not show in the output. The conditions are mostly EXPECT, so one failure still lets the
// later ones run.
struct ScriptCommand : Fxn7Command {};

TEST_F(ScriptCommand, InlineScriptPrintsAndSucceeds) {
    const RunResult r = Start({QStringLiteral("-s"), QStringLiteral("script"),
                               QStringLiteral("-execute=PrintLn('Hello');")});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();
    // The line breaks on both sides ask for Hello as a line of its own; the same letters inside an
    // echoed script would not match.
    EXPECT_TRUE(r.out.contains(QStringLiteral("\nHello\n"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Loading script content..."))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Build successful with 0 messages")))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Running..."))) << r.out.toStdString();
    // Two is also the count when the build fails and nothing runs, as the compile error test below
    // shows, so this number does not prove that the script ran. The Running... line does.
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
    // One search string covers the whole stretch, so an empty line anywhere between Running... and
    // end breaks the match. The middle line comes from three calls: 't' and 'wo' stay on the open
    // line and the empty PrintLn closes it, giving two.
    EXPECT_TRUE(r.out.contains(QStringLiteral("Running...\none\ntwo\nend\n")))
        << r.out.toStdString();
}

// A byte-order mark selects the file's encoding; without one the file is read as UTF-8.
TEST_F(ScriptCommand, ScriptFilesInEveryEncodingRunTheSame) {
    // The accented letter makes the encodings differ: it is the bytes C3 A9 in UTF-8 and the
    // single unit 00E9 in UTF-16. Plain ASCII would read the same in many encodings and hide a
    // wrong choice.
    const QString script = QStringLiteral("PrintLn('H\u00e9llo');");
    struct Case {
        const char* name;
        // The raw bytes of the file, mark included. The UTF-16 entry has to pass a size, because
        // every ASCII letter brings a zero byte and a QByteArray built from the pointer alone
        // would end at the first one. Its 17 units give 34 bytes after the 2-byte mark. utf16()
        // uses the host's byte order, so the FF FE mark fits a little-endian host.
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
    // The unknown name stands on the second line, after a valid PrintLn. So the reported line must
    // be 2 and not simply the first, and a script that ran in spite of the error would give itself
    // away by printing a.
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
    // The failure comes only while running, so the build must still be reported as successful and
    // the text printed before the raise must not be lost. The exit code is the same as for a
    // compile error; only the output tells the two apart.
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
    // The directive opens the script, which is why the warning is expected at (1, 1), and that
    // single warning makes the message count 1 where a plain script has 0.
    const RunResult r = Start({QStringLiteral("-s"), QStringLiteral("script"),
                               QStringLiteral("-execute={$NOSUCHDIRECTIVE} PrintLn('ok');")});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Build successful with 1 messages")))
        << r.out.toStdString();
    // The tag and the position are looked for separately, so the source name printed between them
    // is not pinned.
    EXPECT_TRUE(r.out.contains(QStringLiteral("[Warning] ")) &&
                r.out.contains(QStringLiteral("(1, 1): Unknown directive")))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("\nok\n"))) << r.out.toStdString();
}

TEST_F(ScriptCommand, OptionFailuresGiveTheirTexts) {
    const QString empty = WriteFile(QStringLiteral("empty.pas"), QByteArray());
    // Nothing creates this path or the project path below, while empty.pas exists with zero bytes.
    // A missing file and an empty one must lead to different messages.
    const QString missing = dir.filePath(QStringLiteral("missing.pas"));
    const QString project = dir.filePath(QStringLiteral("missing.fxn"));
    struct Case {
        QStringList args;
        // In the row that gives both options the file is missing too, yet the expected text is
        // about the clash, so the clash has to be found before the file is looked for.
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

// A script may write files, but never over the project it has open: its file, its lock file and
// the database's journal, under any spelling or through a hard link. The project opens afterwards.
TEST_F(ScriptCommand, ScriptCannotOverwriteTheOpenProject) {
    const QString project = NewProjectFile(QStringLiteral("manual.fxn"));
    QFile original(project);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray before = original.readAll();
    original.close();
    const QString link = dir.filePath(QStringLiteral("link.fxn"));
    // A hard link is a second name for the same file, so comparing paths does not reveal it. This
    // is an ASSERT because without the link, link.fxn would be just another new file and the
    // refusal expected below would not apply to it.
    ASSERT_TRUE(::link(project.toLocal8Bit().constData(), link.toLocal8Bit().constData()) == 0);
    const QString sub = dir.filePath(QStringLiteral("sub"));
    // The folder must exist, or the file system could not resolve sub/../manual.fxn back to the
    // project.
    QDir().mkpath(sub);
    // SQLite looks for a rollback journal under the database's name plus -journal and may play it
    // back at the next open, so a script writing there could change the project without touching
    // its file.
    const QStringList targets = {project, sub + QStringLiteral("/../manual.fxn"), link,
                                 dir.filePath(QStringLiteral("manual.lck")),
                                 project + QStringLiteral("-journal")};
    // Each round opens the same project again, so damage done through one target would also
    // disturb the rounds after it.
    for (const QString& target : targets) {
        const RunResult r = Start(
            {QStringLiteral("-s"), project, QStringLiteral("script"),
             QStringLiteral("-execute=var l := TStringList.Create; l.Add('x'); l.SaveToFile('%1');")
                 .arg(target)});
        EXPECT_EQ(r.exitCode, 1) << target.toStdString() << "\n" << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("cannot be written by a script")))
            << r.out.toStdString();
    }
    QFile after(project);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
    EXPECT_FALSE(QFile::exists(project + QStringLiteral("-journal")));
    // Other files stay open to scripts, and the project still opens.
    const QString other = dir.filePath(QStringLiteral("notes.txt"));
    const RunResult ok = Start(
        {QStringLiteral("-s"), project, QStringLiteral("script"),
         QStringLiteral("-execute=var l := TStringList.Create; l.Add('x'); l.SaveToFile('%1');")
             .arg(other)});
    EXPECT_EQ(ok.exitCode, 0) << ok.out.toStdString();
    EXPECT_TRUE(QFile::exists(other));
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
    // After the explanation the command still gives its own failure text, the same one a missing
    // project gets in OptionFailuresGiveTheirTexts.
    EXPECT_TRUE(r.out.contains(
        QStringLiteral("Invalid or missing project file specified: \"%1\"").arg(notAProject)))
        << r.out.toStdString();
    EXPECT_FALSE(r.out.contains(QStringLiteral("\nx\n"))) << r.out.toStdString();
    EXPECT_TRUE(LockIsFree(notAProject));
}

// Each refused project says its real cause, once, under one header.
TEST_F(ScriptCommand, RefusedProjectsSayTheRealCause) {
    auto sql = [](const QString& file, const QString& statement) {
        // QProcess::execute returns the tool's exit code, or a negative value when it cannot be
        // started, so a machine without sqlite3 on its path fails here first.
        EXPECT_EQ(QProcess::execute(QStringLiteral("sqlite3"), {file, statement}), 0);
    };
    const QString foreign = dir.filePath(QStringLiteral("foreign.fxn"));
    // This is a sound SQLite database without the project's tables, so only its content can show
    // that it is no project.
    sql(foreign, QStringLiteral("CREATE TABLE t(a); INSERT INTO t VALUES (1);"));
    const QString garbled = NewProjectFile(QStringLiteral("garbled.fxn"));
    // Everything but the version stays a real project. The row's second text guards against
    // reading the word as 0 and then reporting an old schema.
    sql(garbled, QStringLiteral("UPDATE fxnmeta SET value = 'seven' WHERE key = 'SchemaVersion';"));
    const struct {
        QString file;
        const char* cause;
        const char* notShown;
    } cases[] = {
        {foreign, "This project is not a valid Folionix project.", "EDADriverException"},
        {garbled, "This project is not a valid Folionix project.", "too old"},
    };
    for (const auto& c : cases) {
        const RunResult r =
            Start({c.file, QStringLiteral("script"), QStringLiteral("-execute=PrintLn('x');")});
        EXPECT_EQ(r.exitCode, 1) << r.out.toStdString();
        EXPECT_EQ(Count(r.out, QString::fromUtf8(c.cause)), 1) << r.out.toStdString();
        EXPECT_FALSE(r.out.contains(QString::fromUtf8(c.notShown))) << r.out.toStdString();
        EXPECT_EQ(Count(r.out, QStringLiteral("Folionix v")), 1) << r.out.toStdString();
        EXPECT_TRUE(LockIsFree(c.file));
    }
}

// Permissions: an unreadable file and a read-only folder are told as such (root reads and writes
// everything, so these run only as another user).
TEST_F(ScriptCommand, UnreadableProjectAndReadOnlyFolderAreTold) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not apply to root";
    const QString unreadable = NewProjectFile(QStringLiteral("unreadable.fxn"));
    QFile::setPermissions(unreadable, QFile::WriteOwner);
    const QString folder = dir.filePath(QStringLiteral("ro"));
    QDir().mkpath(folder);
    // The copy has to be made before the next line takes away the right to write into the folder.
    QFile::copy(NewProjectFile(QStringLiteral("copy.fxn")), folder + QStringLiteral("/p.fxn"));
    // Execute permission stays so that p.fxn can still be reached. Without write permission no new
    // file, such as a lock file, can be created beside it.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    const struct {
        QString file;
        const char* cause;
    } cases[] = {
        {unreadable, "This project file cannot be read"},
        {folder + QStringLiteral("/p.fxn"), "The folder of this project is read-only"},
    };
    for (const auto& c : cases) {
        const RunResult r =
            Start({c.file, QStringLiteral("script"), QStringLiteral("-execute=PrintLn('x');")});
        EXPECT_EQ(r.exitCode, 1) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QString::fromUtf8(c.cause))) << r.out.toStdString();
        EXPECT_FALSE(r.out.contains(QStringLiteral("already opened"))) << r.out.toStdString();
        EXPECT_FALSE(r.out.contains(QStringLiteral("marked as read-only"))) << r.out.toStdString();
    }
    // Write permission comes back so that the folder's content can be deleted afterwards. The
    // checks in the loop are EXPECT, so a failed one does not skip this line.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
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
    // FXN_SOURCE_DIR must be set in the environment of the test run. When it is unset the result
    // is an empty string and the path starts at /samples, where the script is not expected to be.
    const QString sample =
        qEnvironmentVariable("FXN_SOURCE_DIR") + QStringLiteral("/samples/scripts/welcome.pas");
    const RunResult r =
        Start({QStringLiteral("-s"), QStringLiteral("script"), QStringLiteral("-file=") + sample});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();
    // This line and the count below come from the sample's own entries, so a change to its list
    // has to be followed here.
    EXPECT_TRUE(r.out.contains(QStringLiteral("\n  2. Getting started\n"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("\n4 entries\n"))) << r.out.toStdString();
}
