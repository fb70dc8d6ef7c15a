// Compiled help builds end to end with chmcmd: the first ".hhp" the template writes is compiled in
// its own folder, the intermediate files go (or stay, when asked), and every failure of the run
// fails the build with its error.
#include <gtest/gtest.h>
#include <QProcess>
#include <QTemporaryDir>

#include "ScriptFixture.h"
#include "generators/u_Fxn_GeneratorChm.h"

using namespace fxn;
using namespace fxn::test;

namespace {

// A compiler path the test decides; the default finds chmcmd.
struct Chm : TFxnGeneratorChm {
    std::optional<QString> compiler;
    QString GetCompilerPath() override {
        return compiler ? *compiler : TFxnGeneratorChm::GetCompilerPath();
    }
};

const QByteArray kProject =
    "[OPTIONS]\r\nCompiled file=guide.chm\r\nDefault topic=page.html\r\nTitle=Guide\r\n"
    "Full-text search=Yes\r\n\r\n[FILES]\r\npage.html\r\n";

struct ChmBuild {
    QTemporaryDir dir;
    QString root = dir.path() + u'/';
    QString templ = root + "templates/chm/mine/";
    QString out = root + "out/";
    Project project;
    TFxnTemplateVariableInfoArray variables;
    QStringList lines;
    ChmBuild(const QByteArray& hhp = kProject) {
        put(templ + "page.pas.html", "<html><body><% Print('Hello'); %></body></html>");
        // A second project is written too, and not compiled.
        if (!hhp.isEmpty()) {
            put(templ + "project.pas.hhp", hhp);
            put(templ + "second.pas.hhp", "[OPTIONS]\r\nCompiled file=second.chm\r\n");
        }
        project.name = root + "project/guide.fxp";
        put(project.name, "p");
        TFxnGeneratorChm::AddCustomVariables(variables);
        TFxnGeneratorBaseScriptHtml::SetContentExporter(
            [](TFxnGeneratorBaseScriptHtml&, TFxnHtmlExportContent&) { return true; });
    }
    ~ChmBuild() { TFxnGeneratorBaseScriptHtml::SetContentExporter({}); }
    std::unique_ptr<Chm> make() { return MakeGenerator<Chm>(project, variables, "chm", lines); }
    bool compile(Chm& g) { return g.Compile(out + "guide.chm", templ); }
    QStringList errors() const { return lines.filter(QRegularExpression("^4 ")); }
    QString log() const { return lines.join('\n'); }
};

QString chmls(const QStringList& args) {
    QProcess p;
    p.start("chmls", args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

TEST(ChmBuild, CompilesTheFirstProjectAndDeletesTheIntermediateFiles) {
    ChmBuild b;
    auto g = b.make();
    ASSERT_TRUE(b.compile(*g)) << b.log().toStdString();
    EXPECT_EQ(g->ProjectFile(), b.out + "project.hhp");
    EXPECT_EQ(filesUnder(b.out), QStringList{"guide.chm"}) << b.log().toStdString();
    const QString listing = chmls({"list", b.out + "guide.chm"});
    EXPECT_TRUE(listing.contains("/page.html")) << listing.toStdString();
    EXPECT_TRUE(listing.contains("$FIftiMain")) << listing.toStdString();
    EXPECT_TRUE(b.errors().isEmpty()) << b.log().toStdString();
    EXPECT_FALSE(b.lines.filter("Running the CHM compiler chmcmd").isEmpty());
}

// chmcmd takes paths outside ASCII; the build says nothing about them.
TEST(ChmBuild, AnAccentedOutputFolderCompiles) {
    ChmBuild b;
    b.out = b.root + QString::fromUtf8("sortie d\u00e9j\u00e0/");
    auto g = b.make();
    ASSERT_TRUE(b.compile(*g)) << b.log().toStdString();
    EXPECT_EQ(filesUnder(b.out), QStringList{"guide.chm"});
    EXPECT_TRUE(b.lines.filter("ASCII").isEmpty()) << b.log().toStdString();
}

TEST(ChmBuild, KeptTemporaryFilesStay) {
    ChmBuild b;
    b.project.meta["KeepTemporaryFiles"] = "1";
    auto g = b.make();
    ASSERT_TRUE(b.compile(*g)) << b.log().toStdString();
    EXPECT_EQ(filesUnder(b.out),
              (QStringList{"guide.chm", "page.html", "project.hhp", "second.hhp"}));
}

TEST(ChmBuild, EveryFailureOfTheRunFailsTheBuild) {
    const QByteArray missingPage =
        "[OPTIONS]\r\nCompiled file=guide.chm\r\n\r\n[FILES]\r\npage.html\r\nmissing.html\r\n";
    const QByteArray outside =
        "[OPTIONS]\r\nCompiled file=../outside.chm\r\n\r\n[FILES]\r\nmissing.html\r\n";
    struct Case {
        const char* name;
        QByteArray hhp;
        std::optional<QString> compiler;
        QString error;
    } cases[] = {
        {"no project", {}, std::nullopt, "didn't generate any HHP project file"},
        {"no compiler", kProject, QString(), "chmcmd hasn't been found on this system"},
        {"compiler not a file", kProject, QString("/nonexistent/chmcmd"), "hasn't been found"},
        {"missing page", missingPage, std::nullopt, "missing.html"},
        {"partial file outside", outside, std::nullopt, "missing.html"},
    };
    for (const Case& c : cases) {
        ChmBuild b(c.hhp);
        auto g = b.make();
        g->compiler = c.compiler;
        EXPECT_FALSE(b.compile(*g)) << c.name;
        ASSERT_FALSE(b.errors().isEmpty()) << c.name;
        EXPECT_TRUE(b.errors().join('\n').contains(c.error)) << c.name << b.log().toStdString();
        // No compiled file is left in the output folder, and the pages are gone.
        EXPECT_EQ(filesUnder(b.out), QStringList{}) << c.name;
    }
    // A partial file the project names outside the output folder is not touched by the build.
    ChmBuild b(outside);
    auto g = b.make();
    EXPECT_FALSE(b.compile(*g));
    EXPECT_TRUE(QFile::exists(b.root + "outside.chm"));
}

// chmcmd compiles under a hidden name beside the output: a failed run leaves the old compiled
// file whole, a successful one replaces it.
TEST(ChmBuild, TheOldCompiledFileStaysUntilARunSucceeds) {
    const QByteArray missingPage =
        "[OPTIONS]\r\nCompiled file=guide.chm\r\n\r\n[FILES]\r\npage.html\r\nmissing.html\r\n";
    for (const bool fails : {true, false}) {
        SCOPED_TRACE(fails ? "failing run" : "successful run");
        ChmBuild b(fails ? missingPage : kProject);
        put(b.out + "guide.chm", "the old help");
        auto g = b.make();
        EXPECT_EQ(b.compile(*g), !fails) << b.log().toStdString();
        EXPECT_EQ(filesUnder(b.out), QStringList{"guide.chm"});
        QFile compiled(b.out + "guide.chm");
        ASSERT_TRUE(compiled.open(QIODevice::ReadOnly));
        EXPECT_EQ(compiled.readAll() == "the old help", fails);
    }
}
