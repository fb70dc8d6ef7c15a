// Code builds on a real project through the server library: the generator comes from the kind
// table, reaches the project through the data-access adapter and finds its template and settings
// in the catalogue of the data connection.
#include <optional>

#include <gtest/gtest.h>
#include <QDir>
#include <QDirIterator>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "generators/OpenFileLimit.h"
#include "core/Fxn.Cli.Options.Settings.h"
#include "core/Fxn.Cli.Services.UserNotification.h"
#include "generators/CodeTemplate.h"
#include "data/client/Fxn.Data.Builds.h"
#include "data/client/Fxn.Data.BuildsMeta.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.LibraryItems.h"
#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.Topics.h"
#include "generators/u_Fxn_GeneratorCode.h"
#include "generators/u_Fxn_GeneratorProject.h"
#include "platform/container/Container.h"
#include "templates/u_Cli_Templates.h"

using namespace fxn;

namespace {

using test::filesBelow;
using test::readFile;
using test::writeFile;

// A code generator that runs a probe inside its compile stage, after the template's scripts.
struct Probe : TFxnGeneratorCode {
    // Called after the base stage returns, even when that stage failed; an empty function is
    // skipped. It runs while the build's values are still in force, which is what the tests look
    // at through it.
    std::function<void(Probe&)> during;
    // The base result is passed on unchanged, so a probe cannot turn a failed run into a good one;
    // whatever it does to the context or the project still counts for the rest of Compile.
    bool DoCompile() override {
        const bool ok = TFxnGeneratorCode::DoCompile();
        if (during) during(*this);
        return ok;
    }
    // Prints through the script host into the context's current file, as a template does.
    bool Print(const QString& aText) {
        // The text lands inside a single-quoted script literal, so it must not hold a single quote
        // itself.
        Scripter().LoadFromString(QStringLiteral("<% Print('%1'); %>").arg(aText), "probe");
        // A script that does not compile is not run; false therefore means that either step
        // failed.
        return Scripter().CompileScript(true) && Scripter().RunScript(true);
    }
};

// Gives each test its own temporary folder with a code template "Mine", a project of two topics,
// one library item with the text "old text" and one build. Tests store settings on that build with
// meta(), make a generator with probe() or from the kind table plus bind(), and then read the
// output folder and the collected log lines.
class CodeBuild : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The settings object is shared through the service locator, so it has to be pointed at
        // this test's fresh folder before the template list is rebuilt at the end of the set-up.
        settings().SetTemplatesUserPath(root + "templates/");
        writeFile(templ + "template.info", "[config]\nname=Mine\nextension=html\n");
        WriteCodeTemplate(templ);
        QDir().mkpath(root + "project");
        connection = std::make_unique<TmodDataConnection>();
        ASSERT_FALSE(connection->Projects().NewProject(projectFile).isEmpty());
        // The order of the two topics matters: the tests expect the first one to become the
        // default topic and to carry the help id "start" during a run.
        intro = topic("Introduction", "intro");
        setup = topic("Setting up", "setup");
        // Tests override this item's text through the build key "VarOverride_" plus its id; "old
        // text" is what must be readable again after a run.
        variable = connection->LibraryItems().CreateItem();
        connection->LibraryItems().SetItemKind(variable, 5);
        connection->LibraryItems().SetItemContentFromText(variable, "old text");
        build = connection->Builds().CreateBuild();
        ASSERT_NE(TFxnTemplates::Global(), nullptr);
        // The catalogue only follows the disk when it is told to, so a test that writes another
        // template calls this again before using it.
        TFxnTemplates::Global()->UpdateTemplateList();
    }
    void TearDown() override {
        // The project is closed and the connection dropped while the temporary folder still
        // exists; the folder is removed later, when the member dir is destroyed.
        connection->Projects().CloseProject();
        connection.reset();
    }
    static IFxnCliOptionsSettings& settings() {
        return container::ServiceLocator::global().resolve<IFxnCliOptionsSettings>();
    }
    QString topic(const QString& caption, const QString& helpId) {
        const QString id = connection->Topics().CreateTopic();
        connection->Topics().SetTopicCaption(id, caption);
        connection->Topics().SetTopicHelpId(id, helpId);
        return id;
    }
    // Stores a value on the fixture's build. It stays until the same key is written again, so a
    // loop over cases has to put the "not stored" case first.
    void meta(const QString& key, const QString& value) {
        connection->BuildsMeta().SetItemMetaStringValue(build, key, value);
    }
    // A template so that it takes both a Probe and a generator from the kind table. Without the
    // build id the run would not find the values stored by meta(). The log callback captures the
    // fixture, so the generator must not outlive it.
    template <class G>
    void bind(G& g) {
        g.GeneratorInfo().SetCurrentBuildId(build);
        g.OnLog = [this](TFxnGeneratorBase*, const QString& s, TFxnGeneratorLogType t) {
            // A line is the number of the log type, a space and the text: an error of type 4
            // saying "1 errors occurred" reads "4 1 errors occurred".
            lines << QString::number(t) + u' ' + s;
        };
    }
    // The kind table fills the default environment when it makes a generator. A Probe is
    // constructed directly, so the environment is refreshed here first, with the folders the test
    // has set by then.
    std::unique_ptr<Probe> probe() {
        FxnUpdateGeneratorEnvironment(TFxnGeneratorBase::DefaultEnvironment());
        auto g = std::make_unique<Probe>();
        bind(*g);
        return g;
    }
    // True when at least one line contains the part; a part starting with "4 " therefore also pins
    // the log type in practice.
    bool logged(const QString& part) const { return !lines.filter(part).isEmpty(); }
    QString log() const { return lines.join(u'\n'); }

    QTemporaryDir dir;
    // The paths below are built from this one and this one from dir, so the members must stay
    // declared in this order.
    QString root = dir.path() + u'/';
    QString templ = root + "templates/code/mine/";
    // Two levels below root on purpose: from here "../x" would be build/x and "../../x" would be x
    // in root, two places the escape test checks.
    QString out = root + "build/out/";
    QString projectFile = root + "project/guide.fxn";
    std::unique_ptr<TmodDataConnection> connection;
    QString intro, setup, variable, build;
    QStringList lines;
};

}  // namespace

TEST_F(CodeBuild, TheKindTableMakesACodeBuildOfTheTemplate) {
    // The other tests ask for "code" in lower case; the upper case here shows that the lookup
    // ignores case.
    const auto make = TFxnGeneratorBase::GetGeneratorClassFromBuildKind("CODE");
    ASSERT_TRUE(bool(make));
    std::unique_ptr<TFxnGeneratorBase> g = make();
    ASSERT_NE(dynamic_cast<TFxnGeneratorCode*>(g.get()), nullptr);
    bind(*g);
    ASSERT_TRUE(g->Compile(out + "index.html", templ)) << log().toStdString();
    // the two pages and the assets; not the style sheet, nor the file ending in ".pas"
    EXPECT_EQ(filesBelow(out), (QStringList{"index.html", "js/a.js", "page.txt"}));
    EXPECT_EQ(readFile(out + "index.html"), QByteArray("<h1>index</h1>"));
    EXPECT_EQ(readFile(out + "page.txt"), QByteArray("page"));
    EXPECT_FALSE(log().contains("dropped"));
    // the project's empty default topic became its first generated topic, and it stays
    EXPECT_EQ(connection->Projects().GetProjectDefaultTopic(), intro);
    EXPECT_EQ(g->GeneratorInfo().GetTemplateInfo().name, QStringLiteral("Mine"));
}

TEST_F(CodeBuild, EveryKindStartsWithTheProgramsFoldersAndAddsItsSettingsToItsTemplates) {
    struct Case {
        const char* kind;
        const char* ownSetting;
    };
    // The "plain" templates declare nothing but a name, so a setting found in their variables can
    // only have been added by the generator kind.
    const Case cases[] = {
        {"code", "LibOutputSubDirectory"},
        {"html", "NumberingAsText"},
        {"chm", "SaveImgSizeAsInches"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const QString folder = root + "templates/" + c.kind + "/plain/";
        writeFile(folder + "template.info", "[config]\nname=Plain\n");
        TFxnTemplates::Global()->UpdateTemplateList();
        QStringList ids;
        for (const TFxnTemplateVariableInfo& v :
             TFxnTemplatesEx::Global()->GetTemplateInfoFromPath(folder).variables)
            ids << v.id;
        EXPECT_TRUE(ids.contains("CleanOutputDirectory")) << ids.join(' ').toStdString();
        EXPECT_TRUE(ids.contains(c.ownSetting)) << ids.join(' ').toStdString();

        // Both values live in the shared default environment and may be left from earlier work.
        // Cleared here, they can only be filled again by the making of the generator below.
        TFxnGeneratorBase::DefaultEnvironment().SessionTempPath.clear();
        TFxnGeneratorBase::DefaultEnvironment().TemplateRoots.clear();
        std::unique_ptr<TFxnGeneratorBase> g =
            TFxnGeneratorBase::GetGeneratorClassFromBuildKind(c.kind)();
        EXPECT_EQ(g->Kind(), QString::fromLatin1(c.kind));
        EXPECT_FALSE(g->Environment().SessionTempPath.isEmpty());
        EXPECT_TRUE(g->Environment().TemplateRoots.contains(root + "templates/"));
    }
}

TEST_F(CodeBuild, WithoutOutputAndTemplateTheSettingsAndTheKindsDefaultDecide) {
    // The fixture's "mine" is a code template too, so an empty template path has to choose between
    // the two and end at this one.
    const QString fallback = root + "templates/code/default/";
    // The extension shows up in the name of the main output file, and the [var_Prefix] section
    // declares a variable whose default applies because the build stores no value for it.
    writeFile(fallback + "template.info",
              "[config]\nname=Fallback\nextension=h\n[var_Prefix]\nkind=string\ndefault=HELP_\n");
    // The ".pas" part marks a file to be run as a script and is dropped from the output name:
    // ids.pas.h becomes ids.h.
    writeFile(fallback + "ids.pas.h", "<% Print('#define X 1'); %>");
    TFxnTemplates::Global()->UpdateTemplateList();
    settings().SetOutputUserPath(root + "user-output/");
    // The title differs from the project file's name in its capital letter, so the expected path
    // shows which is used where: "guide" for the folder, "Guide" for the file.
    connection->Projects().SetProjectTitle("Guide");
    std::unique_ptr<TFxnGeneratorBase> g =
        TFxnGeneratorBase::GetGeneratorClassFromBuildKind("code")();
    bind(*g);
    ASSERT_TRUE(g->Compile("", "")) << log().toStdString();
    // The project's own folder, named after its file.
    EXPECT_EQ(g->FileName(), root + "user-output/guide/code/Guide.h");
    EXPECT_EQ(g->TemplatePath(), fallback);
    EXPECT_EQ(readFile(root + "user-output/guide/code/ids.h"), QByteArray("#define X 1"));
    EXPECT_EQ(g->GeneratorInfo().GetCustomSettingValue("Prefix").toString(),
              QStringLiteral("HELP_"));
}

TEST_F(CodeBuild, DuringTheRunDataAccessHandsOutTheBuildsValues) {
    meta("VarOverride_" + variable, "build text");
    meta("ProjectSettingsOverride_caption", "Build title");
    connection->Projects().SetProjectTitle("Guide");
    // Counted before the run, so that the item created by the probe can be shown to be gone
    // afterwards.
    const int itemsBefore = int(connection->LibraryItems().GetItemList({}).size());
    auto g = probe();
    QString introId, setupId, listedIntro, text, title, created;
    // The probe only collects; the comparisons come after Compile. The same getters are then asked
    // again, which shows both the build's values and their undoing.
    g->during = [&](Probe&) {
        introId = connection->Topics().GetTopicHelpId(intro);
        setupId = connection->Topics().GetTopicHelpId(setup);
        // The help id is read from the topic list as well, because the list and the single getter
        // must agree during the run.
        for (const TFxnTopicsInfo& t : connection->Topics().GetTopicList(false))
            if (t.Id == intro) listedIntro = t.HelpId;
        text = connection->LibraryItems().GetItemContentAsText(variable);
        title = connection->Projects().GetProjectTitle();
        created = connection->LibraryItems().CreateItem();
    };
    ASSERT_TRUE(g->Compile(out + "index.html", templ)) << log().toStdString();
    EXPECT_EQ(introId, QStringLiteral("start"));
    EXPECT_EQ(listedIntro, QStringLiteral("start"));
    EXPECT_EQ(setupId, QStringLiteral("setup"));
    EXPECT_EQ(text, QStringLiteral("build text"));
    EXPECT_EQ(title, QStringLiteral("Build title"));
    EXPECT_FALSE(created.isEmpty());
    // afterwards: the stored help id, the old text and title, the created item gone
    EXPECT_EQ(connection->Topics().GetTopicHelpId(intro), QStringLiteral("intro"));
    EXPECT_EQ(connection->LibraryItems().GetItemContentAsText(variable),
              QStringLiteral("old text"));
    EXPECT_EQ(connection->Projects().GetProjectTitle(), QStringLiteral("Guide"));
    EXPECT_EQ(int(connection->LibraryItems().GetItemList({}).size()), itemsBefore);
}

TEST_F(CodeBuild, ACompileErrorStopsTheRunAndTheProjectIsRestored) {
    meta("VarOverride_" + variable, "build text");
    // The name sorts before the template's own scripts, so this one fails first. Only js/a.js
    // reaches the output, while index.html and page.txt are missing.
    writeFile(templ + "a_bad.pas.txt", "<% Print(Undeclared); %>");
    auto g = probe();
    EXPECT_FALSE(g->Compile(out + "index.html", templ));
    EXPECT_TRUE(logged("4 1 errors occurred while building script")) << log().toStdString();
    EXPECT_TRUE(logged("4 [Error] a_bad.pas.txt(1, ")) << log().toStdString();
    EXPECT_EQ(filesBelow(out), QStringList{"js/a.js"});  // later files did not run
    EXPECT_FALSE(g->LastResult());
    EXPECT_EQ(connection->LibraryItems().GetItemContentAsText(variable),
              QStringLiteral("old text"));
}

TEST_F(CodeBuild, TheParentTemplateMustBeOfTheSameKind) {
    writeFile(root + "templates/html/base/template.info", "[config]\nname=Base\nextension=html\n");
    // "Base" does exist, but among the html templates. The run has to fail because a parent is
    // looked up within the child's own kind.
    const QString child = root + "templates/code/child/";
    writeFile(child + "template.info", "[config]\nname=Child\ninherits=Base\nextension=txt\n");
    TFxnTemplates::Global()->UpdateTemplateList();
    auto g = probe();
    EXPECT_FALSE(g->Compile(out + "index.html", child));
    EXPECT_TRUE(logged("The parent code template \"Base\" is missing on this system"))
        << log().toStdString();
}

TEST_F(CodeBuild, LibraryFolderFromTheBuildSettings) {
    struct Case {
        const char* value;  // null: not stored
        const char* dirLib;
    };
    // "/media/" loses its leading slash and "../../up" its leading dots, so both stay below the
    // output folder. "a/../../up" climbs out after a folder name and falls back to the default
    // "lib/". The null case comes first because a stored value is not removed again.
    const Case cases[] = {
        {nullptr, "lib/"}, {"/media/", "media/"}, {"../../up", "up/"}, {"a/../../up", "lib/"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(not stored)");
        if (c.value) meta("LibOutputSubDirectory", c.value);
        auto g = probe();
        QString dirLib, exportPath;
        // The values are read inside the run, when the context knows its output folder.
        g->during = [&](Probe& p) {
            dirLib = p.GeneratorInfo().GetOutputDirLib();
            exportPath = p.GetLibraryItemsExportPath();
        };
        ASSERT_TRUE(g->Compile(out + "index.html", templ)) << log().toStdString();
        EXPECT_EQ(dirLib, QString::fromUtf8(c.dirLib));
        EXPECT_EQ(exportPath, out + c.dirLib);
    }
}

TEST_F(CodeBuild, AlwaysCleansItsOwnFolderButNotTheProjectsFolder) {
    struct Case {
        const char* value;
        QString folder;
        bool cleaned;
    };
    // "Toujours", the French word, counts like "Always". The third case also says "Always" but
    // targets the folder that holds the project file, so nothing may be deleted there.
    const Case cases[] = {
        {"Always", out, true}, {"Toujours", out, true},    {"Always", root + "project/", false},
        {"Never", out, false}, {"Ask Before", out, false},  // nobody answers the question
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString(c.value + (" in " + c.folder)).toStdString());
        // Without this, a "is not cleaned" line from an earlier case could satisfy a later check.
        lines.clear();
        meta("CleanOutputDirectory", c.value);
        writeFile(c.folder + "stale.txt", "old");
        auto g = probe();
        ASSERT_TRUE(g->Compile(c.folder + "index.html", templ)) << log().toStdString();
        // Compares "the stale file is gone" with what the case expects, so a wrong deletion fails
        // as much as a missing one.
        EXPECT_EQ(!QFile::exists(c.folder + "stale.txt"), c.cleaned) << log().toStdString();
        EXPECT_TRUE(QFile::exists(projectFile));
        EXPECT_TRUE(QFile::exists(c.folder + "index.html"));
        if (c.folder != out) EXPECT_TRUE(logged("is not cleaned: it holds"));
        if (QString(c.value) == "Ask Before") {
            auto asked = container::ServiceLocator::global()
                             .resolve<IFxnCliServiceUserNotification>()
                             .GetPastNotifications();
            // Guards the Peek calls below, which need at least one recorded notification.
            ASSERT_GT(asked->Count(), 0);
            EXPECT_TRUE(asked->Peek().Msg.contains("Do you want to clean the output directory ?"));
            EXPECT_NE(asked->Peek().Result, mrYes);
        }
        QFile::remove(c.folder + "stale.txt");
    }
}

TEST_F(CodeBuild, PrintingNeverLeavesTheOutputFolder) {
    QDir().mkpath(out);
    QDir().mkpath(root + "elsewhere");
    // A link inside the output folder that leads out of it: the path "link/x" looks harmless as
    // text, and only resolving the link shows that it ends in "elsewhere".
    ASSERT_TRUE(QFile::link(root + "elsewhere", out + "link"));
    struct Case {
        const char* currentFile;
        const char* writtenInside;  // null: nothing written
        bool result;
    };
    const Case cases[] = {
        {"../../x", "x", true},  // leading dots and slashes are dropped: it stays inside
        {"link/x", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.currentFile);
        auto g = probe();
        g->during = [&](Probe& p) {
            p.GeneratorInfo().SetCurrentFile(c.currentFile);
            // Print succeeds even for the name that is refused; the refusal shows only in the
            // result of Compile.
            EXPECT_TRUE(p.Print("escape"));
        };
        EXPECT_EQ(g->Compile(out + "index.html", templ), c.result) << log().toStdString();
        EXPECT_FALSE(QFile::exists(root + "x"));
        EXPECT_FALSE(QFile::exists(root + "build/x"));
        EXPECT_TRUE(QDir(root + "elsewhere").isEmpty());
        if (c.writtenInside) EXPECT_EQ(readFile(out + c.writtenInside), QByteArray("escape"));
    }
    // a name that climbs out after a folder is refused by the context itself, and the raised
    // error still leaves the project as it was
    meta("VarOverride_" + variable, "build text");
    // The exception starts in the probe and passes through Compile, so the clean-up has to happen
    // during unwinding: the current generator is null again and the override stored above is
    // undone.
    auto g = probe();
    g->during = [](Probe& p) { p.GeneratorInfo().SetCurrentFile("a/../../x"); };
    EXPECT_ANY_THROW(g->Compile(out + "index.html", templ));
    EXPECT_FALSE(QFile::exists(root + "x"));
    EXPECT_EQ(TFxnGeneratorBase::CurrentGenerator(), nullptr);
    EXPECT_EQ(connection->LibraryItems().GetItemContentAsText(variable),
              QStringLiteral("old text"));
}

TEST_F(CodeBuild, ManyOutputFilesUnderALowOpenFileLimit) {
    // 2,000 files are far more than 256 descriptors, so a run that kept each output file open
    // would fail. The optional lets the test end the limit early.
    std::optional<SoftOpenFileLimit> limit(256);
    ASSERT_TRUE(limit->IsSet());
    auto g = probe();
    g->during = [](Probe& p) {
        // a script printing into each of 2,000 files, twice over
        for (int pass = 0; pass < 2; ++pass)
            for (int i = 0; i < 2000; ++i) {
                // The second pass comes back to files that had to be closed in between. Reopening
                // must append: a truncated file would hold "+" instead of "++".
                p.GeneratorInfo().SetCurrentFile(QStringLiteral("many/%1.txt").arg(i));
                // A failed assertion leaves only this lambda, not the test; the count at the end
                // catches what was not written.
                ASSERT_TRUE(p.Print("+"));
            }
    };
    const bool ok = g->Compile(out + "index.html", templ);
    // The normal limit is put back before the assertion and before the 2,000 files are read.
    limit.reset();
    ASSERT_TRUE(ok) << log().toStdString();
    int complete = 0;
    for (int i = 0; i < 2000; ++i)
        complete += readFile(out + QStringLiteral("many/%1.txt").arg(i)) == "++" ? 1 : 0;
    EXPECT_EQ(complete, 2000);
}

TEST_F(CodeBuild, WithoutAnOpenProjectTheAdapterAnswersNeutrally) {
    connection->Projects().CloseProject();
    // Made without a connection argument, unlike in the picture test. The fixture's connection
    // still exists here, but its project is closed.
    TFxnGeneratorProjectData project;
    EXPECT_TRUE(project.GetProjectName().isEmpty());
    EXPECT_TRUE(project.GetLibraryItemIds().isEmpty());
    EXPECT_TRUE(project.GetTopicHelpIds().empty());
    EXPECT_EQ(project.GetProjectCodePage(), 1252);
    EXPECT_EQ(project.GetItemMetaStringValue(build, "key", "fallback"), QStringLiteral("fallback"));
    EXPECT_FALSE(project.GetProjectSettingsSnapshot().isValid());
    project.SetItemContentFromText(variable, "dropped");  // nothing to change
    // The value is no snapshot at all; the last two calls pass by simply returning. TearDown
    // closes the project once more, so closing twice has to be harmless.
    project.RestoreProjectSettingsSnapshot(QVariant(42));
}

// The placeholder picture of a build gets what the library draws: the stored picture, or the
// library's frame for a linked file that is missing (the stored content of such an item is empty).
TEST_F(CodeBuild, PicturesOfLibraryItemsAreTheLibrarysGraphics) {
    TFxnLibraryItems& lib = connection->LibraryItems();
    // Makes a picture item without content; the source decides whether its picture is stored in
    // the library or read from a linked file.
    const auto picture = [&](int source) {
        const QString id = lib.CreateItem();
        lib.SetItemKind(id, kFxnLibKindPicture);
        lib.SetItemSource(id, source);
        return id;
    };
    // The size 4 by 3 differs from the 320 by 200 of the library's frame, so the size alone tells
    // which picture came back.
    QImage blue(4, 3, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    QByteArray bytes;
    QBuffer png(&bytes);
    png.open(QIODevice::WriteOnly);
    blue.save(&png, "PNG");
    // Closing and reopening for reading puts the position back to the start; after the save it
    // stands behind the last byte, and nothing would be left to read.
    png.close();
    const QString stored = picture(kFxnLibSourceIncluded);
    png.open(QIODevice::ReadOnly);
    ASSERT_TRUE(lib.SetItemContent(stored, &png));
    const QString linked = picture(kFxnLibSourceFile);
    lib.SetItemUrlFile(linked, root + "project/none.png");

    TFxnGeneratorProjectData project(connection.get());
    EXPECT_EQ(QImage::fromData(project.GetItemContentGraphic(stored)).size(), QSize(4, 3));
    EXPECT_EQ(QImage::fromData(project.GetItemContentGraphic(linked)).size(), QSize(320, 200));
    // A stored picture without content yields no bytes; the frame is only for the missing linked
    // file.
    EXPECT_TRUE(project.GetItemContentGraphic(picture(kFxnLibSourceIncluded)).isEmpty());
}
