// The import command gives what the import dialog gives, and leaves nothing behind on a refusal.
#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QImage>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Fxn7Process.h"
#include "import-importers/Fixture.h"
#include "import/u_Cli_ImportDialogLogic.h"
#include "import/u_Cli_ImporterDocument.h"
#include "richtext/RVDocX.h"

using namespace fxn;
using namespace fxn::test;

namespace {

const QString kProgram = QStringLiteral(FXN_TEST_FXN7);
const char* const kLiveManual = "/usr/share/doc/live-manual/epub/live-manual.en.epub";

class ImportCommand : public ImportFixture {
protected:
    // The topic tree, each topic followed by its text and links, then the library's pictures
    // with the md5 of their bytes.
    QStringList snapshot() {
        QStringList out;
        for (const TFxnTopicsInfo& t : Topics().GetTopicList(false)) {
            const Content c = content(t.Id);
            // A link names its topic by id, which differs between projects: by caption here.
            QStringList links;
            for (QString link : c.links) {
                QStringList parts = link.split(u',');
                if (parts.size() > 1 && parts[0] == QLatin1String("topiclink"))
                    parts[1] = Topics().GetTopicCaption(parts[1]);
                links << parts.join(u',');
            }
            // The text without its item boundaries: the program's run keeps the text of a link
            // that leads nowhere as an item of its own, the test's setting joins it to the text
            // beside it.
            out << QString((Topics().GetTopicLevel(t.Id) - 1) * 2, u' ') + t.Caption + u'=' +
                       QString(c.text).remove(u'|') + QStringLiteral(" links: ") + links.join(u' ');
        }
        TFxnLibraryItems& items = connection->LibraryItems();
        QStringList pictures;
        for (const auto& i : items.GetItemList({1})) {
            const std::unique_ptr<QBuffer> bytes = items.GetItemContent(i.Id);
            pictures << i.Caption + QStringLiteral(" (md5 ") +
                            QString::fromLatin1(
                                QCryptographicHash::hash(bytes ? bytes->data() : QByteArray(),
                                                         QCryptographicHash::Md5)
                                    .toHex()) +
                            u')';
        }
        pictures.sort();
        return out + pictures;
    }
    // The snapshot of a project file, opened and closed again.
    QStringList snapshotOf(const QString& aProject) {
        if (connection->Projects().GetProjectIsOpen()) connection->Projects().CloseProject();
        connection->Projects().OpenProject(aProject, false);
        const QStringList out = snapshot();
        title = connection->Projects().GetProjectTitle();
        connection->Projects().CloseProject();
        return out;
    }
    RunResult run(const QStringList& anArguments) {
        return RunFxn7(kProgram, QStringList{QStringLiteral("-s")} + anArguments);
    }
    void writeFixtures() {
        writeFile(path("guide.md"),
                  "# Alpha\n\nalpha text\n\n## Beta\n\nbeta *text*\n\n### Deep\n\ndeep\n\n"
                  "# Gamma\n\ngamma\n");
        TRVStyle style;
        TRVDocument d(&style);
        auto heading = [&](int anOutline) {
            TParaInfo p = style.ParaStyles[0];
            p.OutlineLevel = anOutline;
            style.ParaStyles.push_back(p);
            return int(style.ParaStyles.size()) - 1;
        };
        const int h1 = heading(1), h2 = heading(2);
        d.AddText("Start", 0, h1);
        d.AddText("start text", 0, 0);
        d.AddText("Sub", 0, h2);
        d.AddText("sub text", 0, 0);
        d.AddText("Next", 0, h1);
        d.AddText("next text", 0, 0);
        ASSERT_TRUE(SaveDocX(d, path("book.docx")));
        QDir(work.path()).mkpath(QStringLiteral("notes/inner"));
        writeFile(path("notes/one.txt"), "one\n");
        writeFile(path("notes/two.md"), "# Two\n\ntwo\n");
        writeFile(path("notes/inner/three.txt"), "three\n");
        writeHelp();
    }
    // "help/help.chm" compiled by chmcmd: two pages in a contents tree, one with a picture.
    void writeHelp() {
        QDir(work.path()).mkpath(QStringLiteral("help"));
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(QColor(40, 90, 160));
        ASSERT_TRUE(picture.save(path("help/logo.png"), "PNG"));
        writeFile(path("help/one.htm"),
                  "<html><head><title>One</title></head><body><h1>One</h1><p>first page "
                  "<img src=\"logo.png\" alt=\"logo\"></p></body></html>");
        writeFile(path("help/two.htm"),
                  "<html><head><title>Two</title></head><body><p>second page</p></body></html>");
        writeFile(path("help/help.hhp"),
                  "[OPTIONS]\nCompiled file=help.chm\nContents file=toc.hhc\nTitle=Help\n\n"
                  "[FILES]\none.htm\ntwo.htm\nlogo.png\n");
        writeFile(path("help/toc.hhc"),
                  "<html><body><ul><li><object type=\"text/sitemap\"><param name=\"Name\" "
                  "value=\"One\"><param name=\"Local\" value=\"one.htm\"></object><ul><li>"
                  "<object type=\"text/sitemap\"><param name=\"Name\" value=\"Two\"><param "
                  "name=\"Local\" value=\"two.htm\"></object></ul></ul></body></html>\n");
        QProcess chmcmd;
        chmcmd.setWorkingDirectory(path("help"));
        chmcmd.start(QStringLiteral("chmcmd"), {QStringLiteral("help.hhp")});
        ASSERT_TRUE(chmcmd.waitForFinished(60000) && chmcmd.exitCode() == 0)
            << "chmcmd (fp-utils, tools/deps/) did not compile the fixture";
    }
    QString title;
};

}  // namespace

// Each case imports the same files through the dialog's rules here and through the command in
// a child run; the two projects must hold the same topics with the same texts.
TEST_F(ImportCommand, GivesTheTopicsTheDialogGives) {
    writeFixtures();
    struct Case {
        const char* name;
        QStringList files;                                   // relative to the work folder
        QStringList options;                                 // of the command
        std::function<void(TFxnImportDialogLogic&)> dialog;  // the same choices in the dialog
        const char* title;
        int topics;
    };
    auto filePage = [this](const char* aFile) {
        return [this, aFile](TFxnImportDialogLogic& d) { d.SetFilePath(path(aFile)); };
    };
    const Case cases[] = {
        {"markdown whole", {"guide.md"}, {}, filePage("guide.md"), "guide", 1},
        {"markdown by outline, two levels",
         {"guide.md"},
         {"--split=outline", "--levels=2"},
         [&](TFxnImportDialogLogic& d) {
             filePage("guide.md")(d);
             d.SetSplitChecked(true);
             d.SetSplitModeIndex(1);
             d.SetLevelChecked(2, false);
         },
         "guide",
         3},
        {"docx by outline",
         {"book.docx"},
         {"-p=outline"},
         [&](TFxnImportDialogLogic& d) {
             filePage("book.docx")(d);
             d.SetSplitChecked(true);
         },
         "book",
         3},
        {"compiled help with a picture",
         {"help/help.chm"},
         {},
         filePage("help/help.chm"),
         "help",
         2},
        {"e-book of Debian's live manual (tools/deps/corpus.txt)",
         {QString::fromLatin1(kLiveManual)},
         {},
         [](TFxnImportDialogLogic& d) { d.SetFilePath(QString::fromLatin1(kLiveManual)); },
         "live-manual.en",
         190},
        {"folder with its sub-folders",
         {"notes"},
         {"-subfolders"},
         [this](TFxnImportDialogLogic& d) {
             d.ActivePage = TFxnImportDialogLogic::tabFolder;
             d.SetFolderPath(path("notes"));
             d.IncludeSubFolders = true;
             d.Refresh();
         },
         "notes",
         3},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString dialogProject = path(QStringLiteral("dialog%1.fxn").arg(n));
        const QString commandProject = path(QStringLiteral("command%1.fxn").arg(n++));
        connection->Projects().NewProject(dialogProject);
        TFxnImportDialogLogic dialog;
        c.dialog(dialog);
        ASSERT_TRUE(dialog.ImportFiles(dialog.BuildFileList()))
            << NotificationTexts().join('\n').toStdString();
        const QStringList expected = snapshot();
        EXPECT_EQ(int(Topics().GetTopicList(false).size()), c.topics);
        connection->Projects().CloseProject();

        QStringList files;
        for (const QString& f : c.files) files << (QDir::isAbsolutePath(f) ? f : path(f));
        const RunResult r = run(QStringList{commandProject, "import"} + files + c.options);
        ASSERT_EQ(r.exitCode, 0) << r.out.toStdString();
        const QStringList got = snapshotOf(commandProject);
        EXPECT_EQ(got.size(), expected.size());
        for (qsizetype i = 0; i < std::min(got.size(), expected.size()); ++i)
            if (got[i] != expected[i]) {
                ADD_FAILURE() << "line " << i << ": " << got[i].left(300).toStdString()
                              << "\n  where the dialog gives: "
                              << expected[i].left(300).toStdString();
                break;
            }
        EXPECT_EQ(title, QString::fromLatin1(c.title));
    }
}

// A refused document fails the run with its file and reason: a project the run would have made
// is not there afterwards, an existing one keeps what it held.
TEST_F(ImportCommand, ARefusedDocumentLeavesNothingBehind) {
    writeFixtures();
    writeFile(path("cut.docx"), QByteArray("PK\x03\x04 cut short"));
    writeFile(path("junk.epub"), QByteArray("not a package"));
    writeFile(path("notes.pdf"), QByteArray("%PDF-1.4"));
    const QString existing = path("existing.fxn");
    connection->Projects().CloseProject();
    ASSERT_EQ(run({existing, "import", path("guide.md")}).exitCode, 0);
    const QStringList before = snapshotOf(existing);
    ASSERT_EQ(before.size(), 1);

    struct Case {
        const char* refused;
        const char* reason;
    } cases[] = {
        {"cut.docx", "Error importing file - The DOCX document can't be opened"},
        {"junk.epub", "Error importing ePub file"},
        {"notes.pdf", "Error importing file. This kind of file can't be imported"},
        {"missing.md", "Error importing file. No file specified or file doesn't exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refused);
        const QString made = path(QStringLiteral("made.fxn"));
        // The good document first: its topics must go with the project.
        RunResult r = run({made, "import", path("notes/one.txt"), path(c.refused)});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.out.contains(path(c.refused) + QStringLiteral(": ") + c.reason))
            << r.out.toStdString();
        EXPECT_FALSE(QFile::exists(made));
        EXPECT_EQ(QDir(work.path()).entryList({"made.fxn*"}, QDir::Files), QStringList{});

        r = run({existing, "import", path("notes/one.txt"), path(c.refused)});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(snapshotOf(existing), before);
    }
}

namespace {

QString shellQuoted(const QStringList& aWords) {
    QStringList out;
    for (QString w : aWords) out << u'\'' + w.replace(u'\'', QLatin1String("'\\''")) + u'\'';
    return out.join(u' ');
}

// What a run printed on a pseudo-terminal (util-linux's "script"), its line ends as written.
QByteArray onTerminal(const QStringList& anArguments) {
    QProcess p;
    p.setProgram(QStringLiteral("script"));
    p.setArguments({"-qec", shellQuoted(QStringList{kProgram} + anArguments), "/dev/null"});
    p.setStandardInputFile(QProcess::nullDevice());
    p.start();
    EXPECT_TRUE(p.waitForFinished(ScaledTimeoutMs(60000)));
    EXPECT_EQ(p.exitCode(), 0);
    return p.readAllStandardOutput();
}

// The terminal's output as the pipe would have it: colours, progress lines and the terminal's
// carriage returns taken out.
QByteArray withoutTerminal(QByteArray anOutput) {
    anOutput.replace("\r\n", "\n");
    static const QRegularExpression progress(QStringLiteral("\r[^\r\n]*\x1b\\[K|\r\x1b\\[K"));
    static const QRegularExpression colour(QStringLiteral("\x1b\\[[0-9;]*m"));
    QString text = QString::fromUtf8(anOutput);
    text.remove(progress).remove(colour);
    return text.toUtf8();
}

}  // namespace

// On a terminal a build shows one progress line that rewrites itself; piped, the output holds
// no trace of it, and it is the terminal's output without it.
TEST_F(ImportCommand, ABuildShowsItsProgressOnATerminalOnly) {
    connection->Projects().CloseProject();
    QByteArray markdown;
    for (int i = 1; i <= 40; ++i) markdown += "# Topic " + QByteArray::number(i) + "\n\ntext\n\n";
    writeFile(path("many.md"), markdown);
    const QString project = path("many.fxn");
    ASSERT_EQ(run({project, "import", path("many.md"), "-split=outline"}).exitCode, 0);
    const QString build = QStringLiteral("Build markdown documentation");
    const QStringList args = {project, "build", "-only=" + build,
                              "-output=" + build + u':' + path("out")};

    QDir(path("out")).removeRecursively();
    const QByteArray terminal = onTerminal(args);
    EXPECT_TRUE(terminal.contains("\r[" + build.toUtf8() + "] 0/40 topics, "))
        << terminal.toStdString();
    EXPECT_TRUE(terminal.contains("\r[" + build.toUtf8() + "] 40/40 topics, "))
        << terminal.toStdString();
    // Cleared before the summary line.
    const qsizetype summary = terminal.indexOf("Generation successful");
    ASSERT_GT(summary, 0);
    EXPECT_EQ(
        terminal.lastIndexOf("\r\x1b[K", summary) > terminal.lastIndexOf(" topics, ", summary),
        true);

    QDir(path("out")).removeRecursively();
    const RunResult piped = RunFxn7(kProgram, args);
    ASSERT_EQ(piped.exitCode, 0) << piped.out.toStdString();
    const QByteArray pipedBytes = piped.out.toUtf8();
    EXPECT_FALSE(pipedBytes.contains('\r'));
    EXPECT_FALSE(pipedBytes.contains('\x1b'));
    EXPECT_EQ(withoutTerminal(terminal), pipedBytes);

    // Silent runs show no progress on a terminal either.
    QDir(path("out")).removeRecursively();
    EXPECT_FALSE(onTerminal(QStringList{"-s"} + args).contains(" topics, "));
}

// Every warning line of the import reaches the console, as the importer keeps it.
TEST_F(ImportCommand, PrintsTheImportsWarnings) {
    writeFile(path("links.md"), "# A\n\nsee [there](gone.html) and [here](#nowhere)\n\n# B\n\nb\n");
    TFxnImportDialogLogic dialog;
    dialog.SetFilePath(path("links.md"));
    dialog.SetSplitChecked(true);
    TFxnImporterDocument importer(path("links.md"));
    dialog.ConfigureImporter(importer);
    ASSERT_TRUE(importer.Import());
    ASSERT_EQ(importer.Warnings.size(), 2);
    connection->Projects().CloseProject();

    const RunResult r =
        RunFxn7(kProgram, {path("links.fxn"), "import", path("links.md"), "-split=outline"});
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString();
    for (const QString& warning : importer.Warnings)
        EXPECT_TRUE(r.out.contains(QStringLiteral("/!\\ [IMPORT] - ") + warning + u'\n'))
            << r.out.toStdString();
}

// On a terminal an import shows one progress line over its files; piped, nothing of it.
TEST_F(ImportCommand, AnImportShowsItsProgressOnATerminalOnly) {
    writeFixtures();
    connection->Projects().CloseProject();
    const QString project = path("progress.fxn");
    const QStringList args = {project, "import", path("guide.md"), path("notes/one.txt"),
                              path("notes/two.md")};
    const QByteArray terminal = onTerminal(args);
    EXPECT_TRUE(terminal.contains("\r[Importing] 0/3 files, ")) << terminal.toStdString();
    EXPECT_TRUE(terminal.contains("\r[Importing] 3/3 files, ")) << terminal.toStdString();
    const qsizetype summary = terminal.indexOf("Import successful");
    ASSERT_GT(summary, 0);
    EXPECT_GT(terminal.lastIndexOf("\r\x1b[K", summary), terminal.lastIndexOf(" files, ", summary));

    ASSERT_TRUE(QFile::remove(project));
    const RunResult piped = RunFxn7(kProgram, args);
    ASSERT_EQ(piped.exitCode, 0) << piped.out.toStdString();
    EXPECT_FALSE(piped.out.contains(u'\r'));
    EXPECT_EQ(withoutTerminal(terminal), piped.out.toUtf8());
}

// Ctrl-C during an import stops it after the file being imported: nothing is saved, an
// existing project keeps what it held and a project the run would have made is not there. The
// run's output goes into a pipe of one page that is not read, so the run surely waits in the
// middle of the import when the signal comes.
TEST_F(ImportCommand, CtrlCLeavesTheProjectAsItWas) {
    writeFixtures();
    connection->Projects().CloseProject();
    const QString existing = path("kept.fxn");
    ASSERT_EQ(run({existing, "import", path("guide.md")}).exitCode, 0);
    const QStringList before = snapshotOf(existing);
    QDir(work.path()).mkpath(QStringLiteral("many"));
    for (int i = 0; i < 300; ++i)
        writeFile(path(QStringLiteral("many/file%1.txt").arg(i, 3, 10, QLatin1Char('0'))),
                  "text\n");

    for (const QString& project : {existing, path("new.fxn")}) {
        SCOPED_TRACE(project.toStdString());
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        ASSERT_GE(::fcntl(out[0], F_SETPIPE_SZ, 4096), 4096);
        const QByteArray program = QFile::encodeName(kProgram);
        const QByteArray projectArg = QFile::encodeName(project);
        const QByteArray folder = QFile::encodeName(path("many"));
        // Made before the fork: the child only replaces itself.
        QList<QByteArray> environment = {"QT_QPA_PLATFORM=offscreen"};
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0) environment << *e;
        std::vector<char*> envp;
        for (QByteArray& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        char* const argv[] = {
            const_cast<char*>(program.constData()), const_cast<char*>(projectArg.constData()),
            const_cast<char*>("import"), const_cast<char*>(folder.constData()), nullptr};
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            const int null = ::open("/dev/null", O_RDONLY);
            ::dup2(null, STDIN_FILENO);
            ::execve(program.constData(), argv, envp.data());
            ::_exit(127);
        }
        ::close(out[1]);
        // The first file's line says the signal handlers are in place; then the signal.
        QByteArray printed;
        char buffer[4096];
        while (!printed.contains("[Importing \"")) {
            const ssize_t n = ::read(out[0], buffer, 1);
            if (n <= 0) break;
            printed.append(buffer, n);
        }
        ASSERT_TRUE(printed.contains("[Importing \"")) << printed.toStdString();
        ::kill(child, SIGINT);
        for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) printed.append(buffer, n);
        ::close(out[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << printed.toStdString();
        EXPECT_EQ(WEXITSTATUS(status), 1) << printed.toStdString();
        EXPECT_TRUE(printed.contains("Import stopped by the user.")) << printed.toStdString();
        EXPECT_FALSE(printed.contains("file299.txt")) << printed.toStdString();
    }
    EXPECT_EQ(snapshotOf(existing), before);
    EXPECT_FALSE(QFile::exists(path("new.fxn")));
    EXPECT_EQ(QDir(work.path()).entryList({"new.fxn*"}, QDir::Files), QStringList{});
}
