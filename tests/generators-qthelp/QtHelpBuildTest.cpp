// Qt Help builds on a real project through the server library: the first ".qhcp" the template
// writes is compiled with qhelpgenerator, the intermediate files go, the icons are exported into
// the library folder, and every failure of the run fails the build with its error.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "TestFiles.h"
#include "core/Fxn.Cli.Options.Settings.h"
#include "data/client/Fxn.Data.Builds.h"
#include "data/client/Fxn.Data.BuildsMeta.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.LibraryItems.h"
#include "data/client/Fxn.Data.Projects.h"
#include "generators/u_Fxn_GeneratorProject.h"
#include "generators/u_Fxn_GeneratorQtHelp.h"
#include "platform/container/Container.h"
#include "templates/u_Cli_Templates.h"

using namespace fxn;

namespace {

using test::filesBelow;
using test::readFile;
using test::writeFile;

// Asks the compiler to build guide.qch from guide.qhp and to register it in the collection under
// that relative name, which a later test reads back from the collection.
const char* const kCollection =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<QHelpCollectionProject version=\"1.0\">\n"
    "<docFiles><generate><file><input>guide.qhp</input><output>guide.qch</output></file>"
    "</generate><register><file>guide.qch</file></register></docFiles>\n"
    "</QHelpCollectionProject>\n";
// Lists page.html, the page the template's script writes, so the help file can only be built while
// that intermediate file is still in the output folder.
const char* const kHelpProject =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QtHelpProject version=\"1.0\">\n"
    "<namespace>org.example.guide</namespace><virtualFolder>doc</virtualFolder>\n"
    "<filterSection><toc><section title=\"Page\" ref=\"page.html\"/></toc><keywords/>"
    "<files><file>page.html</file></files></filterSection>\n</QtHelpProject>\n";

// A compiler path the test decides; the default finds qhelpgenerator.
struct QtHelp : TFxnGeneratorQtHelp {
    // Unset means the inherited lookup; a set value is used as it is, even when no such file
    // exists, which is how the "no compiler" case is made.
    std::optional<QString> compiler;
    QString GetCompilerPath() override {
        return compiler ? *compiler : TFxnGeneratorQtHelp::GetCompilerPath();
    }
};

// Gives each test a temporary folder with a Qt Help template of one page, a help project and a
// collection project, plus an open project with one build. generator() returns a QtHelp bound to
// that build; the log lines it collects are read through log() and errors().
class QtHelpBuild : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        container::ServiceLocator::global().resolve<IFxnCliOptionsSettings>().SetTemplatesUserPath(
            root + "templates/");
        writeFile(templ + "template.info", "[config]\nname=Mine\nextension=qhc\n");
        writeFile(templ + "page.pas.html", "<html><body><% Print('Hello'); %></body></html>");
        // The ".pas" files go through the script engine. This one and the collection hold no
        // script tags, so their text comes out unchanged under the names guide.qhp and guide.qhcp.
        writeFile(templ + "guide.pas.qhp", kHelpProject);
        writeFile(templ + "guide.pas.qhcp", kCollection);
        QDir().mkpath(root + "project");
        connection = std::make_unique<TmodDataConnection>();
        ASSERT_FALSE(connection->Projects().NewProject(root + "project/guide.fxn").isEmpty());
        build = connection->Builds().CreateBuild();
        // Comes after the template files are written and the user path is set, since the list is
        // read from there.
        TFxnTemplates::Global()->UpdateTemplateList();
        // The exporter is static and so shared by the generators of the whole process. This one
        // reports success without exporting anything, which is enough because these tests need no
        // topic content.
        TFxnGeneratorBaseScriptHtml::SetContentExporter(
            [](TFxnGeneratorBaseScriptHtml&, TFxnHtmlExportContent&) { return true; });
    }
    void TearDown() override {
        // Takes the shared exporter away again, so that it does not reach into whatever runs next
        // in this process.
        TFxnGeneratorBaseScriptHtml::SetContentExporter({});
        connection->Projects().CloseProject();
        connection.reset();
    }
    std::unique_ptr<QtHelp> generator() {
        // The environment is refreshed before the generator is constructed, because a QtHelp made
        // directly does not pass through the kind table.
        FxnUpdateGeneratorEnvironment(TFxnGeneratorBase::DefaultEnvironment());
        auto g = std::make_unique<QtHelp>();
        g->GeneratorInfo().SetCurrentBuildId(build);
        g->OnLog = [this](TFxnGeneratorBase*, const QString& s, TFxnGeneratorLogType t) {
            lines << QString::number(t) + u' ' + s;
        };
        return g;
    }
    // A stand-in compiler that prints a line and exits with the code.
    QString stub(int anExitCode) {
        // There is one file name for the stubs, so a second call replaces the script of the first.
        const QString path = root + "stub.sh";
        writeFile(
            path,
            QStringLiteral("#!/bin/sh\necho compiler said no\nexit %1\n").arg(anExitCode).toUtf8());
        // The file has to be executable by its owner, or it could not be started as the compiler.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    QString log() const { return lines.join(u'\n'); }
    // The anchor keeps lines of log type 4 only; a "4 " further inside a text does not count.
    QStringList errors() const { return lines.filter(QRegularExpression("^4 ")); }

    QTemporaryDir dir;
    QString root = dir.path() + u'/';
    QString templ = root + "templates/qthelp/mine/";
    QString out = root + "out/";
    std::unique_ptr<TmodDataConnection> connection;
    QString build;
    QStringList lines;
};

}  // namespace

TEST_F(QtHelpBuild, CompilesTheCollectionAndDeletesTheIntermediateFiles) {
    auto g = generator();
    ASSERT_TRUE(g->Compile(out + "guide.qhc", templ)) << log().toStdString();
    EXPECT_EQ(g->ProjectFile(), out + "guide.qhcp");
    // The page, the .qhp and the .qhcp are gone; just the help file and the collection stay.
    EXPECT_EQ(filesBelow(out), (QStringList{"guide.qch", "guide.qhc"})) << log().toStdString();
    QProcess sqlite;
    // A .qch file is an SQLite database, so the sqlite3 program can show which pages were really
    // packed into it.
    sqlite.start("sqlite3", {out + "guide.qch", "SELECT Name FROM FileNameTable"});
    sqlite.waitForFinished(30000);
    EXPECT_EQ(sqlite.readAllStandardOutput().trimmed(), QByteArray("page.html"));
    EXPECT_TRUE(errors().isEmpty()) << log().toStdString();
    EXPECT_TRUE(log().contains("Running the QtHelp Compiler"));
    // no icon was asked for
    EXPECT_FALSE(log().contains("icon")) << log().toStdString();
}

TEST_F(QtHelpBuild, EveryFailureOfTheRunFailsTheBuildWithItsError) {
    struct Case {
        const char* name;
        bool withCollection;
        std::optional<QString> compiler;
        const char* error;
    };
    // Building this array already writes the stub script. Each case breaks one step: no collection
    // to compile, no compiler to start, a compiler that reports failure.
    const Case cases[] = {
        {"no collection project", false, std::nullopt, "didn't generate any QHCP project file"},
        {"no compiler", true, QString(root + "none"), "qt6-documentation-tools"},
        {"the compiler exits with 1", true, stub(1), "compiler said no"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lines.clear();
        if (!c.withCollection) QFile::remove(templ + "guide.pas.qhcp");
        auto g = generator();
        // Left unset in the first case, which fails before a compiler matters.
        g->compiler = c.compiler;
        EXPECT_FALSE(g->Compile(out + "guide.qhc", templ));
        // The text must be in an error line; for the stub this means that the compiler's own
        // output is logged as an error.
        EXPECT_FALSE(errors().filter(c.error).isEmpty()) << log().toStdString();
        // the intermediate files are gone all the same
        EXPECT_FALSE(QFile::exists(out + "page.html"));
        // Puts back the file the first case removed, so that the next case fails for its own
        // reason.
        writeFile(templ + "guide.pas.qhcp", kCollection);
    }
}

// The collection is written under a temporary name and renamed over the old one only after a run
// that succeeded: a compiler failing half-way leaves the old collection whole and nothing else.
TEST_F(QtHelpBuild, AFailedRunLeavesTheOldCollectionWhole) {
    writeFile(out + "guide.qhc", "the old collection");
    const QString half = root + "half.sh";
    // The script writes to its third argument, where the generator names the output. If the order
    // of the compiler's arguments changed, this test would no longer produce a half-written
    // collection.
    writeFile(half, "#!/bin/sh\necho written half > \"$3\"\necho disk full\nexit 1\n");
    QFile::setPermissions(half, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    auto g = generator();
    g->compiler = half;
    EXPECT_FALSE(g->Compile(out + "guide.qhc", templ));
    EXPECT_EQ(readFile(out + "guide.qhc"), QByteArray("the old collection"));
    // No temporary name is left beside the old collection, and no help file, since this compiler
    // made none.
    EXPECT_EQ(filesBelow(out), QStringList{"guide.qhc"}) << log().toStdString();
    // A run that succeeds replaces it.
    lines.clear();
    // A new generator without a compiler set, so the real qhelpgenerator runs this time.
    g = generator();
    ASSERT_TRUE(g->Compile(out + "guide.qhc", templ)) << log().toStdString();
    EXPECT_EQ(filesBelow(out), (QStringList{"guide.qch", "guide.qhc"})) << log().toStdString();
    EXPECT_NE(readFile(out + "guide.qhc"), QByteArray("the old collection"));
}

// The help file too: a compiler that did all its work and then failed leaves the old help and
// collection as they were; a run that succeeds replaces both, and the collection still finds the
// help file by the name it registered.
TEST_F(QtHelpBuild, AFailedRunLeavesTheOldHelpFileWholeAndTheCollectionFindsTheNewOne) {
    writeFile(out + "guide.qch", "the old help");
    writeFile(out + "guide.qhc", "the old collection");
    // Asked of a QtHelp with no compiler set, which gives the path of the real one; the script
    // below calls it.
    const QString real = QtHelp().GetCompilerPath();
    ASSERT_FALSE(real.isEmpty());
    const QString late = root + "late.sh";
    // "$@" hands the arguments on unchanged, so the real compiler does its complete work before
    // the script reports failure with exit code 1.
    writeFile(late, ("#!/bin/sh\n\"" + real + "\" \"$@\"\necho disk full\nexit 1\n").toUtf8());
    QFile::setPermissions(late, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    auto g = generator();
    g->compiler = late;
    EXPECT_FALSE(g->Compile(out + "guide.qhc", templ));
    EXPECT_TRUE(log().contains("disk full")) << log().toStdString();
    EXPECT_EQ(readFile(out + "guide.qch"), QByteArray("the old help"));
    EXPECT_EQ(readFile(out + "guide.qhc"), QByteArray("the old collection"));
    EXPECT_EQ(filesBelow(out), (QStringList{"guide.qch", "guide.qhc"})) << log().toStdString();

    lines.clear();
    g = generator();
    ASSERT_TRUE(g->Compile(out + "guide.qhc", templ)) << log().toStdString();
    EXPECT_EQ(filesBelow(out), (QStringList{"guide.qch", "guide.qhc"})) << log().toStdString();
    // Runs one statement against a database file and returns the output without the closing line
    // break.
    auto query = [](const QString& aFile, const char* aSql) {
        QProcess sqlite;
        sqlite.start("sqlite3", {aFile, aSql});
        sqlite.waitForFinished(30000);
        return sqlite.readAllStandardOutput().trimmed();
    };
    EXPECT_EQ(query(out + "guide.qch", "SELECT Name FROM FileNameTable"), QByteArray("page.html"));
    // The new files are made under other names and renamed. A temporary name registered here would
    // point to nothing after the renaming, so the relative final name is expected.
    const QByteArray registered = query(out + "guide.qhc", "SELECT FilePath FROM NamespaceTable");
    EXPECT_EQ(registered, QByteArray("guide.qch"));
    EXPECT_TRUE(QFileInfo::exists(out + QString::fromUtf8(registered)));
}

// A stop request while the compiler runs ends it and what it started (its process group) at
// once; the build fails and the old files stay.
TEST_F(QtHelpBuild, AStopRequestEndsTheRunningCompilerAndItsChildren) {
    writeFile(out + "guide.qch", "the old help");
    writeFile(out + "guide.qhc", "the old collection");
    const QString pidFile = root + "child.pid";
    const QString slow = root + "slow.sh";
    // The script starts a child of its own and waits for it, so two processes are alive when the
    // stop comes. The pid is written to a ".part" file and then renamed, so the final name never
    // appears with half a number in it.
    writeFile(slow, ("#!/bin/sh\nsleep 600 &\necho $! > \"" + pidFile + ".part\"\nmv \"" + pidFile +
                     ".part\" \"" + pidFile + "\"\nwait\n")
                        .toUtf8());
    QFile::setPermissions(slow, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    auto g = generator();
    g->compiler = slow;
    int asked = 0;
    // Asks to stop only once the pid file exists, so the child is certain to be running by then;
    // an earlier stop would prove nothing about children.
    g->OnWaitStop = [&] {
        ++asked;
        return QFileInfo::exists(pidFile);
    };
    EXPECT_FALSE(g->Compile(out + "guide.qhc", templ));
    EXPECT_GT(asked, 0);
    EXPECT_TRUE(log().contains("stopped before it ended")) << log().toStdString();
    EXPECT_EQ(readFile(out + "guide.qch"), QByteArray("the old help"));
    EXPECT_EQ(readFile(out + "guide.qhc"), QByteArray("the old collection"));
    const pid_t child = readFile(pidFile).trimmed().toInt();
    // An unreadable number gives 0, and kill with 0 would signal the test's own process group.
    ASSERT_GT(child, 0);
    // Gone, or only its exit status left for whoever inherited it.
    const auto ended = [child] {
        const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(child));
        // The program name in this line stands in parentheses and may hold spaces or parentheses
        // itself, so the last one is searched. In "123 (sleep) Z 1" it is at index 10 and the
        // state letter at 12.
        const qsizetype close = stat.lastIndexOf(')');
        return stat.isEmpty() || close < 0 || stat.mid(close + 2, 1) == "Z";
    };
    bool gone = false;
    // Waits at most 500 times 10 ms, about 5 seconds. The child would sleep for 600, so it cannot
    // have ended by itself in that time.
    for (int i = 0; i < 500 && !(gone = ended()); ++i) ::usleep(10000);
    EXPECT_TRUE(gone) << "the compiler's child outlived the stop request";
    // Keeps a failed test from leaving the sleeping child behind.
    if (!gone) ::kill(child, SIGKILL);
}

TEST_F(QtHelpBuild, IconProblemsAreLoggedAndTheCompilerStillRuns) {
    // Creating and deleting an item gives a well-formed id that no longer names anything in the
    // library.
    const QString deleted = connection->LibraryItems().CreateItem();
    connection->LibraryItems().DeleteItem(deleted);
    const QString outside = connection->LibraryItems().CreateItem();
    connection->LibraryItems().SetItemKind(outside, 1);
    connection->LibraryItems().SetItemSource(outside, 2);
    // This item exists, but the file it links to was not written, so making the icon fails at the
    // file and not at the library lookup.
    connection->LibraryItems().SetItemUrlFile(outside, root + "missing.png");
    connection->BuildsMeta().SetItemMetaStringValue(build, "AboutIcon", deleted);
    connection->BuildsMeta().SetItemMetaStringValue(build, "ApplicationIcon", outside);
    auto g = generator();
    // The icon that cannot be made is an error line: the run fails once the compiler ran.
    EXPECT_FALSE(g->Compile(out + "guide.qhc", templ)) << log().toStdString();
    // An id without an item gives a line of type 3, which errors() does not return; the missing
    // file below gives lines of type 4.
    EXPECT_FALSE(lines
                     .filter("3 A picture used for the following icon couldn't be found in the "
                             "library: \"About icon\".")
                     .isEmpty())
        << log().toStdString();
    EXPECT_FALSE(errors().filter("the Qt Help icon \"Application icon\"").isEmpty())
        << log().toStdString();
    // The path is part of the expected text, so the user can see which file is missing.
    EXPECT_FALSE(errors().filter("External file not found: " + root + "missing.png").isEmpty())
        << log().toStdString();
}

TEST_F(QtHelpBuild, TheKindJoinsTheKindTableAndAddsItsSettingsToItsTemplates) {
    std::unique_ptr<TFxnGeneratorBase> g =
        TFxnGeneratorBase::GetGeneratorClassFromBuildKind("QtHelp")();
    EXPECT_NE(dynamic_cast<TFxnGeneratorQtHelp*>(g.get()), nullptr);
    QStringList ids;
    // The template.info of the fixture declares no variables, so the ids found here come from the
    // generator kind.
    for (const TFxnTemplateVariableInfo& v :
         TFxnTemplatesEx::Global()->GetTemplateInfoFromPath(templ).variables)
        ids << v.id;
    for (const char* id : {"CleanOutputDirectory", "NumberingAsText", "AboutIcon",
                           "KeepTemporaryFiles", "VirtualFolder"})
        EXPECT_TRUE(ids.contains(id)) << id << ": " << ids.join(' ').toStdString();
}
