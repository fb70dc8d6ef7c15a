// Code builds end to end with the script host: the template's ".pas." files in name order, the
// hooks script, compile errors, the library folder setting, cleaning the output folder and
// deleting temporary files.
#include <gtest/gtest.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "CodeTemplate.h"
#include "data/client/Fxn.Data.Topics.h"
#include "generators/u_Fxn_GeneratorCode.h"
#include "ScriptFixture.h"

using namespace fxn;
using namespace fxn::test;

namespace {

// A code generator that records what data access would hand out during the run.
struct Recording : TFxnGeneratorCode {
    QString helpIdDuringRun;
    bool DoCompile() override {
        // Asked before the template's pages are run, so the hooks script must have taken effect by
        // the start of the compile stage. With the template's script "intro" comes back as
        // "start".
        helpIdDuringRun = FxnRunningBuild().Hook_HelpID("T1", "intro");
        return TFxnGeneratorCode::DoCompile();
    }
};

// Holds the folders, the project and the log that a generator from make refers to, so it has to
// outlive that generator. The path members are built from dir and must stay declared after it.
struct Fixture {
    QTemporaryDir dir;
    QString root = dir.path() + u'/';
    QString templ = root + "templates/code/mine/";
    QString out = root + "out/";
    Project project;
    QStringList lines;
    TFxnTemplateVariableInfoArray variables;
    Fixture() {
        WriteCodeTemplate(templ);
        project.name = root + "project/guide.fxp";
        // This project file really exists on disk, because the cleaning test checks that it
        // survives.
        put(project.name, "p");
        TFxnGeneratorBaseScript::AddCustomVariables(variables);
    }
    // Tests pass their own subclass of Recording to act inside a stage; the set-up is the same for
    // each.
    template <class G = Recording>
    std::unique_ptr<G> make() {
        auto g = std::make_unique<G>();
        g->SetProject(&project);
        g->Environment().GetTemplateInfoFromPath = [this](const QString& p) {
            TFxnTemplateInfo t;
            t.folder = p;
            t.kind = "code";
            t.extension = "txt";
            t.variables = variables;
            return t;
        };
        g->Environment().TemplateRoots = {root + "templates/"};
        g->OnLog = [this](TFxnGeneratorBase*, const QString& s, TFxnGeneratorLogType t) {
            lines << QString::number(t) + u' ' + s;
        };
        return g;
    }
    bool logged(const QString& part) const { return !lines.filter(part).isEmpty(); }
};

}  // namespace

TEST(CodeBuild, RunsEveryScriptFileOfTheTemplate) {
    Fixture f;
    bool frozen = false, wasFrozen = false;
    auto g = f.make();
    // frozen follows the latest call and wasFrozen stays set after the first "on", so the test can
    // see both that the controls were frozen and that they were released.
    g->Environment().FreezeDataControls = [&](bool on) {
        frozen = on;
        wasFrozen = wasFrozen || on;
    };
    ASSERT_TRUE(g->Compile(f.out + "index.html", f.templ)) << f.lines.join('\n').toStdString();
    // The ".pas" part is dropped from page names and "assets" from asset paths. Neither style.css
    // nor x.pas appears, and what the hooks script prints makes no file.
    EXPECT_EQ(filesUnder(f.out), (QStringList{"index.html", "js/a.js", "page.txt"}));
    QFile index(f.out + "index.html");
    index.open(QIODevice::ReadOnly);
    EXPECT_EQ(index.readAll(), QByteArray("<h1>index</h1>"));
    EXPECT_EQ(g->helpIdDuringRun, QStringLiteral("start"));
    // The script returns an empty string for ids other than "intro", and the generator then keeps
    // the id it was given.
    EXPECT_EQ(g->Hook_HelpID("T2", "setup"), QStringLiteral("setup"));
    EXPECT_TRUE(wasFrozen);
    EXPECT_FALSE(frozen);
    // the kind table finds the class
    TFxnGeneratorCode::Register();
    EXPECT_EQ(TFxnGeneratorBase::GetGeneratorClassFromBuildKind("CODE")()->Kind(), "code");
}

TEST(CodeBuild, NothingALinkOfTheTemplateLeadsToOutsideItIsCopiedOrRun) {
    Fixture f;
    // Lies beside the template folders, inside the fixture, so that the links below have real
    // files to lead to.
    put(f.root + "secret/leak.txt", "the text of a file elsewhere");
    put(f.root + "secret/run.pas.txt", "<% Print('ran from elsewhere'); %>");
    QDir().mkpath(f.templ + "assets/sub");
    put(f.templ + "assets/sub/inside.txt", "inside");
    struct {
        QString link, target;
    } links[] = {
        {f.templ + "assets/leak.txt", f.root + "secret/leak.txt"},
        {f.templ + "assets/folder", f.root + "secret"},
        {f.templ + "z_run.pas.txt", f.root + "secret/run.pas.txt"},
        {f.templ + "assets/again.txt", "sub/inside.txt"},  // a link inside the template is fine
    };
    // QFile::link takes the target first, the reverse of the order in the table.
    for (const auto& l : links) ASSERT_TRUE(QFile::link(l.target, l.link));
    auto g = f.make();
    // A link that leads outside is logged and skipped, but the build still succeeds.
    ASSERT_TRUE(g->Compile(f.out + "index.html", f.templ)) << f.lines.join('\n').toStdString();
    EXPECT_FALSE(QFile::exists(f.out + "leak.txt"));
    EXPECT_FALSE(QFile::exists(f.out + "folder/leak.txt"));
    EXPECT_FALSE(QFile::exists(f.out + "z_run.txt"));
    // The text "inside" has six bytes, so the size shows that the contents came through the link.
    EXPECT_EQ(QFile(f.out + "again.txt").size(), 6);
    EXPECT_TRUE(f.logged("assets/leak.txt\" leads outside the template's folder"));
    EXPECT_TRUE(f.logged("z_run.pas.txt\" leads outside the template's folder"));
}

TEST(CodeBuild, ACompileErrorStopsTheRun) {
    Fixture f;
    // The name sorts before index.pas.html, so the error comes up before that page's turn.
    put(f.templ + "a_bad.pas.txt", "<% Print(Undeclared); %>");
    auto g = f.make();
    EXPECT_FALSE(g->Compile(f.out + "index.html", f.templ));
    EXPECT_TRUE(f.logged("1 errors occurred while building script"));
    // The match ends after the line number, which leaves the column open.
    EXPECT_TRUE(f.logged("[Error] a_bad.pas.txt(1, "));
    EXPECT_FALSE(QFile::exists(f.out + "index.html"));  // sorted after the bad file: not run
    EXPECT_FALSE(g->LastResult());
}

TEST(CodeBuild, LibraryFolderSetting) {
    struct Case {
        const char* value;  // null: not stored
        const char* dirLib;
        bool warned;
    };
    // The second value is trimmed, its backslash turned, and its leading slash and final "."
    // dropped, which gives "docs/img/". A stored empty value puts the files beside the pages,
    // unlike a setting that isn't stored. A value that climbs out falls back to "lib/" with a
    // warning.
    const Case cases[] = {
        {nullptr, "lib/", false},
        {" /docs\\img/. ", "docs/img/", false},
        {"", "", false},
        {"a/../../up", "lib/", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(default)");
        Fixture f;
        if (c.value) f.project.meta["LibOutputSubDirectory"] = c.value;
        QString dirLib, exportPath;
        // Reads both paths during the compile stage and skips the base stage, so no page is run.
        struct Probe : Recording {
            QString *dirLib, *exportPath;
            bool DoCompile() override {
                *dirLib = GeneratorInfo().GetOutputDirLib();
                *exportPath = GetLibraryItemsExportPath();
                return true;
            }
        };
        auto g = f.make<Probe>();
        g->dirLib = &dirLib;
        g->exportPath = &exportPath;
        g->GeneratorInfo().SetCurrentBuildId("B");
        ASSERT_TRUE(g->Compile(f.out + "index.html", f.templ));
        EXPECT_EQ(dirLib, QString::fromUtf8(c.dirLib));
        EXPECT_EQ(exportPath, f.out + c.dirLib);
        EXPECT_EQ(f.logged("leaves the output folder"), c.warned);
    }
}

TEST(CodeBuild, CleaningTheOutputFolder) {
    struct Case {
        const char* name;
        const char* value;
        const char* outFolder;  // relative to the fixture root
        bool cleaned;
    };
    // The stored value is the text shown in the user's language and is matched with its case:
    // "Always" cleans, "always" doesn't. An empty outFolder is the fixture root, which holds the
    // project and the templates.
    const Case cases[] = {
        {"always cleans a folder of its own", "Always", "out/", true},
        {"never keeps it", "Never", "out/", false},
        {"ask before, nobody answers", "Ask Before", "out/", false},
        {"always as German shows it", "Immer", "out/", true},
        {"always as French shows it", "Toujours", "out/", true},
        {"always as Spanish shows it", "Siempre", "out/", true},
        {"ask before as Spanish shows it", "Preguntar antes", "out/", false},
        {"a text no language shows", "always", "out/", false},
        {"a folder holding the project file", "Always", "", false},
        {"the template folder in use", "Always", "templates/code/mine/", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.project.meta["CleanOutputDirectory"] = c.value;
        const QString out = f.root + c.outFolder;
        put(out + "stale.txt", "old");
        auto g = f.make();
        // The result isn't checked, since the rows are about which files survive.
        g->Compile(out + "index.html", f.templ);
        EXPECT_EQ(!QFile::exists(out + "stale.txt"), c.cleaned);
        EXPECT_TRUE(QFile::exists(f.project.name));
        EXPECT_TRUE(QFile::exists(f.templ + "index.pas.html"));
        if (QString(c.outFolder) != "out/")
            EXPECT_TRUE(f.logged("is not cleaned: it holds")) << f.lines.join('\n').toStdString();
    }
}

TEST(CodeBuild, TemporaryFilesGoButNothingOutside) {
    Fixture f;
    put(f.root + "keep/outside.txt", "mine");
    // Writes a file two new folders deep, then adds an outside path straight to the list of
    // generated files. Deletion works from that list, so it has to check each entry's place
    // itself.
    struct Packager : Recording {
        QString outside;
        bool DoCompile() override {
            const bool ok = Recording::DoCompile();
            WriteToFile(OutputPath() + "deep/tmp/part.txt", "x");
            GeneratorInfo()._GeneratedFiles() << outside;
            return ok;
        }
        bool DoAfterCompile() override {
            const bool ok = Recording::DoAfterCompile();
            // Runs after the base stage, when the files written by the build have reached the disk
            // and can be deleted.
            DoDeleteTemporaryFiles();
            return ok;
        }
    };
    auto g = f.make<Packager>();
    g->outside = f.root + "keep/outside.txt";
    ASSERT_TRUE(g->Compile(f.out + "index.html", f.templ));
    EXPECT_TRUE(filesUnder(f.out).isEmpty());
    EXPECT_FALSE(QDir(f.out + "deep/tmp").exists());  // folders of written files only
    EXPECT_TRUE(QFile::exists(f.root + "keep/outside.txt"));
    EXPECT_TRUE(f.logged("Deleting temporary directories"));
}

TEST(CodeBuild, TemporaryFilesBehindLinksThatLeadOutsideStay) {
    Fixture f;
    put(f.root + "keep/outside.txt", "mine");
    put(f.root + "keep/other.txt", "mine too");
    // Both listed paths lie inside the output folder by name but lead to the keep folder, one
    // through a linked folder and one through a linked file.
    struct Linker : Recording {
        QString keep;
        bool DoCompile() override {
            const bool ok = Recording::DoCompile();
            // a folder link and a file link inside the output, both leading outside
            QFile::link(keep, OutputPath() + "away");
            QDir().mkpath(OutputPath() + "links");
            QFile::link(keep + "/other.txt", OutputPath() + "links/other.txt");
            // An ordinary file beside the link. Its removal shows that one entry being left alone
            // doesn't stop the deletion of others in the same folder.
            WriteToFile(OutputPath() + "links/own.txt", "x");
            GeneratorInfo()._GeneratedFiles()
                << OutputPath() + "away/outside.txt" << OutputPath() + "links/other.txt";
            return ok;
        }
        bool DoAfterCompile() override {
            const bool ok = Recording::DoAfterCompile();
            DoDeleteTemporaryFiles();
            return ok;
        }
    };
    auto g = f.make<Linker>();
    g->keep = f.root + "keep";
    ASSERT_TRUE(g->Compile(f.out + "index.html", f.templ));
    EXPECT_TRUE(QFile::exists(f.root + "keep/outside.txt"));
    EXPECT_TRUE(QFile::exists(f.root + "keep/other.txt"));
    EXPECT_FALSE(QFile::exists(f.out + "links/own.txt"));
    // The link itself must stay as well. Existence checks follow links, so it is tested as a link.
    EXPECT_TRUE(QFileInfo(f.out + "links/other.txt").isSymLink());
}
