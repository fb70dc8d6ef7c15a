// Site and Markdown builds whose disk fails under them: a full file system (a small tmpfs when
// the test may mount one, else a size limit on the files the build writes) fails the build with
// the path and the system's message and leaves every old page as it was; a build killed at any
// moment leaves each page either the old or the new one, whole. Outputs a project names at the
// places of the system, or over files no build of the project wrote, are refused.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QElapsedTimer>
#include <QMap>
#include <QRandomGenerator>
#include <QThread>

#include "OutputTools.h"
#include "SmallDisk.h"

namespace {

using Snapshot = QMap<QString, QByteArray>;  // relative path -> bytes

Snapshot snapshot(const QString& folder) {
    Snapshot s;
    for (const QString& f : FilesIn(folder, {"*"})) s.insert(f.mid(folder.size()), ReadBytes(f));
    return s;
}

void restore(const QString& folder, const Snapshot& s) {
    QDir(folder).removeRecursively();
    for (auto it = s.begin(); it != s.end(); ++it) {
        QDir().mkpath(QFileInfo(folder + it.key()).absolutePath());
        WriteBytes(folder + it.key(), it.value());
    }
}

// One project for every test: made once, its site and Markdown builds named by their kinds.
class GuardProject : public ::testing::Test {
protected:
    static inline QTemporaryDir* work = nullptr;
    static inline QString project;
    static inline RunResult make;

    static void SetUpTestSuite() {
        work = new QTemporaryDir;
        const QString folder = work->filePath(QStringLiteral("project"));
        QDir().mkpath(folder);
        WriteBytes(folder + "/hostile.rtf", "{\\rtf1 Text.\\par}");
        WriteBytes(folder + "/hostile.md", "# Heading\n\nText.\n");
        make = RunIn(*work, folder,
                     {"-s", "script",
                      "-file=" + qEnvironmentVariable("FXN_SOURCE_DIR") +
                          "/tests/generators-guards/make-guards.pas"});
        project = folder + "/guards.fxn";
    }
    static void TearDownTestSuite() {
        delete work;
        work = nullptr;
    }
    void SetUp() override { ASSERT_EQ(make.exitCode, 0) << make.out.toStdString(); }

    // The build of one kind into a folder (its start file named by the kind).
    static RunResult buildInto(const QString& kind, const QString& folder,
                               std::function<void()> childLimit = {}) {
        const QString start =
            kind == u"html" ? QStringLiteral("index.html") : QStringLiteral("guards.md");
        QProcess p;
        p.setProcessEnvironment(PrivateEnvironment(*work));
        p.setStandardInputFile(QProcess::nullDevice());
        p.setProcessChannelMode(QProcess::MergedChannels);
        if (childLimit) p.setChildProcessModifier(childLimit);
        p.start(QStringLiteral(FXN_TEST_FXN7), {project, "-s", "build", "-only=" + kind,
                                                "-output=" + kind + ":" + folder + start});
        p.waitForFinished(ScaledTimeoutMs(120000));
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2,
                QString::fromUtf8(p.readAll())};
    }
};

TEST_F(GuardProject, AFullDiskFailsTheBuildWithItsMessageAndKeepsEveryOldPage) {
    for (const QString kind : {QStringLiteral("html"), QStringLiteral("markdown")}) {
        SCOPED_TRACE(kind.toStdString());
        SmallDisk disk(work->filePath("disk-" + kind));
        const QString folder = disk.Path() + "/out/";
        const RunResult first = buildInto(kind, folder);
        ASSERT_EQ(first.exitCode, 0) << first.out.toStdString();
        // Old pages unlike the ones the build writes: a page that would get the bytes it holds
        // is left as it is, and so needs no room.
        for (const QString& f : FilesIn(folder, {"*.html", "*.md"})) {
            QFile page(f);
            ASSERT_TRUE(page.open(QIODevice::Append));
            page.write("\n<!-- an older build -->\n");
        }
        const Snapshot old = snapshot(folder);
        ASSERT_GE(old.size(), 4);
        // No room left (a tmpfs lets a few pages more through), or without a mount: no file
        // the build writes may pass 2,000 bytes.
        RunResult failed;
        if (disk.Mounted()) {
            ASSERT_TRUE(disk.Fill(0));
            failed = buildInto(kind, folder);
        } else {
            failed = buildInto(kind, folder, [] {
                ::signal(SIGXFSZ, SIG_IGN);
                const rlimit limit{2000, 2000};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            });
        }
        EXPECT_TRUE(failed.out.contains(disk.FullMessage())) << failed.out.toStdString();
        EXPECT_EQ(failed.exitCode, 1) << failed.out.toStdString();
        EXPECT_TRUE(failed.out.contains(QLatin1String("Couldn't write to file: \"") + folder))
            << failed.out.toStdString();
        EXPECT_FALSE(failed.out.contains(QLatin1String("Generation successful")));
        const Snapshot after = snapshot(folder);
        EXPECT_EQ(after.keys(), old.keys());
        for (auto it = old.begin(); it != old.end(); ++it)
            EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString();
        // With room again, the same build succeeds.
        if (disk.Mounted()) {
            ASSERT_TRUE(disk.Grow());
            const RunResult again = buildInto(kind, folder);
            EXPECT_EQ(again.exitCode, 0) << again.out.toStdString();
        }
    }
}

TEST_F(GuardProject, AFullDiskDuringAWordRtfOrPdfBuildSaysSoAndNamesTheFile) {
    // The builds named by their outputs in the project, each written into a full disk.
    for (const char* build :
         {"output/word/guards.docx", "output/word/guards.rtf", "output/pdf/guards.pdf"}) {
        SCOPED_TRACE(build);
        const QString name = QString::fromLatin1(build);
        SmallDisk disk(work->filePath("disk-" + QFileInfo(name).suffix()));
        const QString file = disk.Path() + "/out/" + QFileInfo(name).fileName();
        QDir().mkpath(disk.Path() + "/out");
        QProcess p;
        p.setProcessEnvironment(PrivateEnvironment(*work));
        p.setStandardInputFile(QProcess::nullDevice());
        p.setProcessChannelMode(QProcess::MergedChannels);
        if (disk.Mounted()) {
            // An empty tmpfs shrunk to what it holds would have no limit: a filler takes the
            // room first, then the last pages the shrunk disk still lets through.
            QFile filler(disk.Path() + "/filler");
            ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
            ASSERT_EQ(filler.write(QByteArray(1 << 20, 'f')), 1 << 20);
            ASSERT_TRUE(filler.flush());
            ASSERT_TRUE(disk.Fill(0));
            const QByteArray page(4096, 'f');
            while (filler.write(page) == page.size() && filler.flush()) {
            }
            filler.close();
        } else {
            p.setChildProcessModifier([] {
                ::signal(SIGXFSZ, SIG_IGN);
                const rlimit limit{2000, 2000};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            });
        }
        p.start(QStringLiteral(FXN_TEST_FXN7),
                {project, "-s", "build", "-only=" + name, "-output=" + name + ":" + file});
        ASSERT_TRUE(p.waitForFinished(ScaledTimeoutMs(120000)));
        const QString out = QString::fromUtf8(p.readAll());
        EXPECT_EQ(p.exitCode(), 1) << out.toStdString();
        // The reason and the file, not a guess at a file in use or an unknown error.
        EXPECT_TRUE(out.contains(disk.FullMessage())) << out.toStdString();
        if (disk.Mounted()) EXPECT_TRUE(out.contains("The disk is full")) << out.toStdString();
        EXPECT_TRUE(out.contains(u'"' + file + u'"')) << out.toStdString();
        EXPECT_FALSE(out.contains("already in use")) << out.toStdString();
        EXPECT_FALSE(out.contains("Unknown error")) << out.toStdString();
    }
}

TEST_F(GuardProject, ASiteBuildKilledAtAnyMomentLeavesEveryPageOldOrNewAndWhole) {
    const QString folder = work->filePath("killed/");
    const QString fresh = work->filePath("fresh/");
    ASSERT_EQ(buildInto("html", folder).exitCode, 0);
    const Snapshot old = snapshot(folder);
    // The project changes: every page shows the new title.
    const QString change = work->filePath("change.pas");
    WriteBytes(change, "FxnProjects.OpenProject('" + project.toUtf8() +
                           "', False);\nFxnProjects.SetProjectTitle('A new title');\n"
                           "FxnProjects.SaveProject;\nFxnProjects.CloseProject;\n");
    ASSERT_EQ(RunIn(*work, work->path(), {"-s", "script", "-file=" + change}).exitCode, 0);
    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(buildInto("html", fresh).exitCode, 0);
    const qint64 buildMs = std::max<qint64>(clock.elapsed(), 50);
    const Snapshot fresher = snapshot(fresh);
    ASSERT_NE(fresher.value("names.html"), old.value("names.html"));
    for (int trial = 0; trial < 10; ++trial) {
        SCOPED_TRACE(trial);
        restore(folder, old);
        QProcess p;
        p.setProcessEnvironment(PrivateEnvironment(*work));
        p.setStandardInputFile(QProcess::nullDevice());
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(QStringLiteral(FXN_TEST_FXN7),
                {project, "-s", "build", "-only=html", "-output=html:" + folder + "index.html"});
        ASSERT_TRUE(p.waitForStarted());
        QThread::msleep(QRandomGenerator::global()->bounded(quint32(buildMs)));
        ::kill(pid_t(p.processId()), SIGKILL);
        p.waitForFinished();
        const Snapshot after = snapshot(folder);
        for (auto it = fresher.begin(); it != fresher.end(); ++it) {
            if (!it.key().endsWith(u".html")) continue;
            const QByteArray now = after.value(it.key());
            EXPECT_TRUE(now == it.value() || now == old.value(it.key()))
                << it.key().toStdString() << " is neither the old nor the new page";
        }
    }
}

TEST_F(GuardProject, OutputsAtPlacesOfTheSystemOrOverFilesOfOtherKindsAreRefused) {
    const QString home = work->filePath("home");
    const QString mine = work->filePath("targets/");
    QDir().mkpath(mine + "tool");
    WriteBytes(mine + "tool/index.html", "#!/bin/sh\n");
    QFile::setPermissions(mine + "tool/index.html",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir().mkpath(mine + "dot");
    WriteBytes(mine + "dot/.profile", "keep me\n");
    QDir().mkpath(mine + "fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(mine + "fifo/index.html").constData(), 0600), 0);
    struct {
        QString kind, output, message;
    } cases[] = {
        {"html", "/etc/fxn-guard/index.html", "lies in a folder of the system"},
        {"html", "/usr/share/fxn-guard/index.html", "lies in a folder of the system"},
        {"html", "/lib/fxn-guard/index.html", "lies in a folder of the system"},
        {"html", "/proc/fxn-guard/index.html", "lies in a folder of the system"},
        {"html", home + "/index.html", "lies in the home folder itself"},
        {"html", mine + "tool/index.html", "it is an executable file"},
        {"html", mine + "fifo/index.html", "it is not a regular file"},
        {"markdown", mine + "dot/.profile", "it is a hidden file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output.toStdString());
        QProcess p;
        p.setProcessEnvironment(PrivateEnvironment(*work));
        p.setStandardInputFile(QProcess::nullDevice());
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral(FXN_TEST_FXN7),
                {project, "-s", "build", "-only=" + c.kind, "-output=" + c.kind + ":" + c.output});
        ASSERT_TRUE(p.waitForFinished(ScaledTimeoutMs(60000)));
        const QString out = QString::fromUtf8(p.readAll());
        EXPECT_EQ(p.exitCode(), 1) << out.toStdString();
        EXPECT_TRUE(out.contains(c.message) && out.contains(c.output)) << out.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists("/etc/fxn-guard"));
    EXPECT_FALSE(QFileInfo::exists(home + "/toc.html"));
    EXPECT_EQ(ReadBytes(mine + "tool/index.html"), QByteArray("#!/bin/sh\n"));
    EXPECT_EQ(ReadBytes(mine + "dot/.profile"), QByteArray("keep me\n"));
}

// A build writes only below a folder the user chose, and never over a file no build of this
// project wrote: a key file, a user's own page, the open project or another project.
TEST_F(GuardProject, OutputsGoOnlyWhereTheUserChoseAndNeverOverAProject) {
    const QString home = work->filePath("home");
    const QString mine = work->filePath("chosen/");
    QDir().mkpath(home + "/.ssh");
    WriteBytes(home + "/.ssh/authorized_keys", "ssh-ed25519 AAAA key\n");
    QDir().mkpath(mine + "notes");
    WriteBytes(mine + "notes/names.md", "my own notes\n");
    QDir().mkpath(mine + "empty");
    WriteBytes(mine + "empty/guards.md", "");
    const QString other = mine + "other.fxn";
    ASSERT_TRUE(QFile::copy(project, other));
    const QByteArray projectBytes = ReadBytes(project), otherBytes = ReadBytes(other);
    struct {
        QString kind, output, message;  // no message: the build succeeds
        QString refused = {};           // the file the message names, when not the output
    } cases[] = {
        {"markdown", home + "/.ssh/authorized_keys", "hidden folder of the home folder"},
        {"markdown", "/var/fxn-guard/guards.md", "lies in a folder of the system"},
        {"markdown", "/opt/fxn-guard/guards.md", "lies in a folder of the system"},
        {"markdown", "/fxn-guard.md", "lies in the root folder"},
        {"markdown", mine + "notes/guards.md", "no build of this project wrote it",
         mine + "notes/names.md"},
        {"markdown", project, "it is a project"},
        {"html", other, "it is a project"},
        {"markdown", mine + "empty/guards.md", ""},
        {"markdown", mine + "twice/guards.md", ""},
        {"markdown", mine + "twice/guards.md", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output.toStdString());
        QProcess p;
        p.setProcessEnvironment(PrivateEnvironment(*work));
        p.setStandardInputFile(QProcess::nullDevice());
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral(FXN_TEST_FXN7),
                {project, "-s", "build", "-only=" + c.kind, "-output=" + c.kind + ":" + c.output});
        ASSERT_TRUE(p.waitForFinished(ScaledTimeoutMs(60000)));
        const QString out = QString::fromUtf8(p.readAll());
        if (c.message.isEmpty()) {
            EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
            EXPECT_GT(QFileInfo(c.output).size(), 0);
            continue;
        }
        EXPECT_EQ(p.exitCode(), 1) << out.toStdString();
        const QString refused = c.refused.isEmpty() ? c.output : c.refused;
        EXPECT_TRUE(out.contains(c.message) && out.contains(refused)) << out.toStdString();
    }
    EXPECT_EQ(ReadBytes(home + "/.ssh/authorized_keys"), QByteArray("ssh-ed25519 AAAA key\n"));
    EXPECT_EQ(ReadBytes(mine + "notes/names.md"), QByteArray("my own notes\n"));
    EXPECT_EQ(ReadBytes(project), projectBytes);
    EXPECT_EQ(ReadBytes(other), otherBytes);
    EXPECT_FALSE(QFileInfo::exists("/var/fxn-guard"));
    EXPECT_FALSE(QFileInfo::exists("/opt/fxn-guard"));
    EXPECT_FALSE(QFileInfo::exists("/fxn-guard.md"));
}

// A new output whose name begins with a dot keeps its name ("notes.md" would be another file).
TEST_F(GuardProject, ANewOutputNameKeepsItsLeadingDot) {
    const QString folder = work->filePath("dotted/");
    QDir().mkpath(folder);
    QProcess p;
    p.setProcessEnvironment(PrivateEnvironment(*work));
    p.setStandardInputFile(QProcess::nullDevice());
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(FXN_TEST_FXN7),
            {project, "-s", "build", "-only=markdown", "-output=markdown:" + folder + ".notes.md"});
    ASSERT_TRUE(p.waitForFinished(ScaledTimeoutMs(60000)));
    const QString out = QString::fromUtf8(p.readAll());
    EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(QFileInfo::exists(folder + ".notes.md")) << out.toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder + "notes.md"));
}

}  // namespace
