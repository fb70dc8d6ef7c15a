// Build queries above the list: duplication with meta values and links, the list filtered by
// name, the template a build uses, output paths that stay in the user output folder, and the
// per-build settings of the build meta table.
#include "Fixture.h"

#include "core/Fxn.Cli.Options.Settings.h"
#include "data/client/Fxn.Data.ProjectsMetaEx.h"
#include "platform/container/Container.h"

using namespace fxn;
using namespace fxn::test;

namespace {

// Adds a small template catalogue to the base fixture and keeps the id of the html build, which
// most tests here work on.
class BuildsEx : public BuildsFixture {
protected:
    void SetUp() override {
        // The base comes first: the html build looked up at the end of this method is one of those
        // a new project is created with.
        BuildsFixture::SetUp();
        catalogue.add("html", "Plain", "html");
        // The two html templates differ in extension, so an output name shows which one was used.
        // Plain, added first, is the one the tests expect as the default.
        catalogue.add("html", "Dark", "htm");
        catalogue.add("pdf", "Manual", "pdf");
        catalogue.add("word", "Letter", "docx");
        html = builds->GetBuildFirstOfKind(QStringLiteral("html"));
    }
    QString outputFolder() {
        // Asked of the settings service, so the expected paths hold whichever output folder is
        // set.
        return container::ServiceLocator::global()
            .resolve<IFxnCliOptionsSettings>()
            .GetOutputUserPath();
    }
    QStringList names(const TFxnBuildInfoArray& list) {
        QStringList r;
        // The kind is enough to tell builds apart here, since a new project has one build of each
        // kind.
        for (const TFxnBuildInfo& b : list) r << b.Kind;
        return r;
    }
    QString html;
};

TEST_F(BuildsEx, ADuplicateIsPlacedLastWithTheSourcesFieldsMetaAndLinks) {
    tags->CreateTag(QStringLiteral("intern"));
    const QString status = connection->Status().GetStatusByCaption(QStringLiteral("In Progress"));
    // Fields, meta values, a status and a tag are all set away from their defaults, so anything
    // the copy fails to take over shows up below.
    builds->SetBuildOutput(html, QStringLiteral("site"));
    builds->SetBuildTemplate(html, QStringLiteral("Dark"));
    buildsMeta->SetItemMetaStringValue(html, QStringLiteral("Color"), QStringLiteral("red"));
    buildsMeta->SetItemMetaIntValue(html, QStringLiteral("Depth"), 3);
    ASSERT_TRUE(buildsStatus->AssociateBuildWithStatus(html, status));
    ASSERT_TRUE(buildsTags->AssociateBuildWithTag(html, QStringLiteral("intern")));

    const QString copy = buildsEx->DuplicateBuild(html);
    ASSERT_FALSE(copy.isEmpty());
    EXPECT_EQ(builds->GetBuildLast(), copy);
    // The new project's eight builds have the orders 0 to 7, so the next one is 8.
    EXPECT_EQ(builds->GetBuildOrder(copy), 8);
    // The source's default name becomes the copy's stored name.
    EXPECT_EQ(buildsTable->Lookup(QStringLiteral("idbuilds"), {copy}, QStringLiteral("name")),
              QVariant(QStringLiteral("Build html documentation")));
    EXPECT_EQ(builds->GetBuildKind(copy), QStringLiteral("html"));
    EXPECT_TRUE(builds->GetBuildEnabled(copy));
    EXPECT_EQ(builds->GetBuildOutput(copy), QStringLiteral("site"));
    EXPECT_EQ(builds->GetBuildTemplate(copy), QStringLiteral("Dark"));
    // Stored as Color and read as color: meta names are found in any case.
    EXPECT_EQ(buildsMeta->GetItemMetaStringValue(copy, QStringLiteral("color"), QString()),
              QStringLiteral("red"));
    EXPECT_EQ(buildsMeta->GetItemMetaIntValue(copy, QStringLiteral("Depth"), 0), 3);
    EXPECT_EQ(buildsStatus->GetStatusAssociatedWithBuild(copy), QStringList{status});
    EXPECT_EQ(buildsTags->GetTagsAssociatedWithBuild(copy), QStringList{"intern"});

    // An unknown or empty id gives an empty id back and adds nothing; the count below is the eight
    // builds plus the one copy.
    EXPECT_EQ(buildsEx->DuplicateBuild(QStringLiteral("NOSUCHBUILD")), QString());
    EXPECT_EQ(buildsEx->DuplicateBuild(QString()), QString());
    EXPECT_EQ(builds->GetBuildList().size(), 9u);
}

TEST_F(BuildsEx, TheListIsFilteredByNamesInAnyAsciiCase) {
    // These builds have no stored name, so the filter has to match the default name made from the
    // kind.
    const QStringList pdfOnly = {QStringLiteral("build PDF documentation")};
    const QStringList twoNames = {QStringLiteral("Build chm documentation"),
                                  QStringLiteral("BUILD PDF DOCUMENTATION")};
    const QStringList none;
    struct Case {
        const char* what;
        const QStringList* only;
        const QStringList* except;
        QStringList kinds;
    };
    // A null list and an empty one both mean no restriction. With both lists given, the first
    // selects and the second then removes: chm and pdf are selected, pdf is taken out, chm is
    // left. The result keeps the order of the build list, not that of the names.
    const Case cases[] = {
        {"only", &pdfOnly, nullptr, {"pdf"}},
        {"only and except", &twoNames, &pdfOnly, {"chm"}},
        {"except", nullptr, &twoNames, {"html", "word", "epub", "mobi", "qthelp", "markdown"}},
        {"empty lists",
         &none,
         &none,
         {"chm", "html", "word", "pdf", "epub", "mobi", "qthelp", "markdown"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(names(buildsEx->GetBuildListFilteredByName(c.only, c.except)), c.kinds);
    }
}

TEST_F(BuildsEx, TheTemplateFallsBackToTheKindsDefault) {
    // No template is stored for the build yet, so the kind's default is answered; a stored one
    // wins below.
    EXPECT_EQ(buildsEx->GetBuildTemplateOrDefault(html), QStringLiteral("Plain"));
    builds->SetBuildTemplate(html, QStringLiteral("Dark"));
    EXPECT_EQ(buildsEx->GetBuildTemplateOrDefault(html), QStringLiteral("Dark"));
    // A build just created has no kind, so there is no default to fall back to and the result is
    // empty.
    const QString bare = builds->CreateBuild();
    EXPECT_EQ(buildsEx->GetBuildTemplateOrDefault(bare), QString());
    builds->SetBuildKind(bare, QStringLiteral("markdown"));  // no template of that kind
    EXPECT_EQ(buildsEx->GetBuildTemplateOrDefault(bare), QString());
}

TEST_F(BuildsEx, TheDefaultOutputPathStaysInTheUserOutputFolder) {
    // The colon is dropped and the outer blanks are trimmed, while the inner blank, the underscore
    // and the hyphen stay: the file is called My Manual_1-a.
    connection->Projects().SetProjectTitle(QStringLiteral(" My: Manual_1-a "));
    const QString file = QStringLiteral("/My Manual_1-a.");
    struct Case {
        const char* name;  // nullptr: unnamed
        const char* folder;
    };
    // Slashes and backslashes are removed, so a name can't add a level: ../../etc becomes the
    // single folder ....etc, and a/b\c becomes abc. Two dots alone would still mean the parent
    // folder, so that name is replaced by the kind, html. An unnamed build uses its default name.
    const Case cases[] = {
        {nullptr, "Build html documentation"},
        {"  Web site  ", "Web site"},
        {"../../etc", "....etc"},
        {"..", "html"},
        {"a/b\\c", "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "unnamed");
        builds->SetBuildName(html, c.name ? QString::fromLatin1(c.name) : QString());
        // The project never saved has its folder named after its title.
        EXPECT_EQ(buildsEx->GetValidBuildOutput(html, QString()),
                  outputFolder() + QStringLiteral("My Manual_1-a/") + QLatin1String(c.folder) +
                      file + QStringLiteral("html"));
    }
    // Saved, the project's outputs go into the folder of its file's name: another project's
    // build of the same name writes elsewhere.
    builds->SetBuildName(html, QStringLiteral("Web site"));
    connection->Projects().SetProjectNeverSaved(false);
    EXPECT_EQ(buildsEx->GetValidBuildOutput(html, QString()),
              outputFolder() + QStringLiteral("b/Web site") + file + QStringLiteral("html"));
    // Letters of other scripts stay in the file name. The folder b does not change with the title,
    // since it comes from the project's file.
    connection->Projects().SetProjectTitle(QStringLiteral("Überblick – 概要"));
    EXPECT_EQ(buildsEx->GetValidBuildOutput(html, QString()),
              outputFolder() + QStringLiteral("b/Web site/Überblick – 概要.html"));
    builds->SetBuildTemplate(html, QStringLiteral("Dark"));
    // An output of blanks counts as none, so the default path is built, now with the extension of
    // the Dark template.
    EXPECT_TRUE(
        buildsEx->GetValidBuildOutput(html, QStringLiteral(" ")).endsWith(QLatin1String(".htm")));
    // A given path is trimmed and otherwise used as it is: no folder is put before it and no
    // extension added.
    EXPECT_EQ(buildsEx->GetValidBuildOutput(html, QStringLiteral("  /tmp/out  ")),
              QStringLiteral("/tmp/out"));
}

TEST_F(BuildsEx, BuildMetaGivesTheHelpWindowFlagsAndTheOverrides) {
    // With no meta values stored, both calls answer their defaults.
    EXPECT_EQ(buildsMetaEx->GetChmButtonVisibilityHex(html), QStringLiteral("0x304e"));
    EXPECT_EQ(buildsMetaEx->GetChmNavigationPaneStyleHex(html), QStringLiteral("0x61520"));
    buildsMeta->SetItemMetaBoolValue(html, QStringLiteral("WinPosSave"), false);
    buildsMeta->SetItemMetaBoolValue(html, QStringLiteral("WinBtnCaptionVisible"), false);
    buildsMeta->SetItemMetaBoolValue(html, QStringLiteral("WinBtnHomeVisible"), false);
    buildsMeta->SetItemMetaBoolValue(html, QStringLiteral("WinBtnJump2Visible"), true);
    // Against the default 0x61520, the bit 0x40000 is gone and the bit 0x40 is set.
    EXPECT_EQ(buildsMetaEx->GetChmNavigationPaneStyleHex(html), QStringLiteral("0x21560"));
    // One button is switched off and one on: from 0x304e the bit 0x40 is cleared, which gives
    // 0x300e, and 0x80000 is added, which gives 0x8300e.
    EXPECT_EQ(buildsMetaEx->GetChmButtonVisibilityHex(html), QStringLiteral("0x8300e"));

    // Date and time: an empty override leaves the project's format.
    const TFxnProjectDateTimeFormat project =
        connection->ProjectsMetaEx().GetProjectDateTimeFormat();
    TFxnProjectDateTimeFormat overrides;
    // Month is the one field set; the others stay empty and so override nothing.
    overrides.Month = QStringLiteral("MM");
    buildsMetaEx->SetProjectDateTimeOverrides(html, overrides);
    // With true, empty fields are filled from the project, so Day is the project's and Month is
    // MM. With false, as further down, the stored overrides come back alone and Day is empty.
    const TFxnProjectDateTimeFormat withProject =
        buildsMetaEx->GetProjectDateTimeFormatOverrides(html, true);
    EXPECT_EQ(withProject.Day, project.Day);
    EXPECT_EQ(withProject.Month, QStringLiteral("MM"));
    EXPECT_EQ(withProject.Date, project.Date);
    const TFxnProjectDateTimeFormat alone =
        buildsMetaEx->GetProjectDateTimeFormatOverrides(html, false);
    EXPECT_EQ(alone.Month, QStringLiteral("MM"));
    EXPECT_EQ(alone.Day, QString());
    buildsMetaEx->ResetProjectDateTimeFormatOverrides(html);
    EXPECT_EQ(buildsMetaEx->GetProjectDateTimeFormatOverrides(html, true).Month, project.Month);

    // Project settings: texts override when not empty, integers when not -1.
    connection->Projects().SetProjectAuthor(QStringLiteral("Ann"));
    TFxnProjectSettings s;
    // -1 leaves the project's language in force, while charset 238 replaces the project's. 0 would
    // not do as the mark for "not set", since it is an ordinary value.
    s.Language = -1;
    s.Charset = 238;
    s.Title = QStringLiteral("Other title");
    buildsMetaEx->SetProjectSettingsOverrides(html, s);
    TFxnProjectSettings got = buildsMetaEx->GetProjectSettingsOverrides(html, true);
    EXPECT_EQ(got.Title, QStringLiteral("Other title"));
    EXPECT_EQ(got.Author, QStringLiteral("Ann"));
    EXPECT_EQ(got.Charset, 238);
    EXPECT_EQ(got.Language, connection->Projects().GetProjectLanguage());
    buildsMetaEx->ResetProjectSettingsOverrides(html);
    // Read without the project's values, so that what is left after the reset shows: empty texts
    // and -1.
    got = buildsMetaEx->GetProjectSettingsOverrides(html, false);
    EXPECT_EQ(got.Title, QString());
    EXPECT_EQ(got.Author, QString());
    EXPECT_EQ(got.Language, -1);
    EXPECT_EQ(got.Charset, -1);
}

}  // namespace

TEST_F(BuildsEx, AWordBuildSetToRtfIsNamedRtf) {
    const QString word = builds->GetBuildFirstOfKind(QStringLiteral("word"));
    ASSERT_FALSE(word.isEmpty());
    EXPECT_TRUE(buildsEx->GetValidBuildOutput(word, QString()).endsWith(QLatin1String(".docx")));
    // The setting wins over the docx extension of the Letter template, but just for a name that is
    // built here and not for one that is given.
    buildsMeta->SetItemMetaStringValue(word, QStringLiteral("GenerateRTFFormat"),
                                       QStringLiteral("1"));
    EXPECT_TRUE(buildsEx->GetValidBuildOutput(word, QString()).endsWith(QLatin1String(".rtf")));
    // A name given stays as it is: the Word build writes what it says.
    EXPECT_EQ(buildsEx->GetValidBuildOutput(word, QStringLiteral("out/guide.docx")),
              QStringLiteral("out/guide.docx"));
}
