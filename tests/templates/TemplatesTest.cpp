// The template catalogue: scanning both roots, settings, shadowing, inheritance, categories,
// default templates, path lookups and the copy and merge.
#include "templates/u_Cli_Templates.h"

#include "TemplateFixture.h"
#include "core/Fxn.Cli.Options.Settings.h"
#include "templates/Fxn.Cli.IniDocument.h"

namespace fxn {
namespace {

using test::readFile;
using test::TemplateRoots;
using test::writeFile;

// The sections stand in the order Title, Color, Theme, which is not their sorted order, and one
// prefix is written [VAR_ to show that its case does not matter. Title has only a German name and
// only a French description, so each translation falls back on its own.
const char* kSiteInfo =
    "[config]\n"
    "name=Site\n"
    "category=Web\n"
    "extension=html\n"
    "linkformattopic=%helpid%.htm\n"
    "[var_Title]\n"
    "name=Title\n"
    "name.de=Titel\n"
    "description=Page title\n"
    "description.fr=Titre de page\n"
    "kind=string\n"
    "default=Help\n"
    "[VAR_Color]\n"
    "name=accent colour\n"
    "kind=color\n"
    "default=#FF0000\n"
    "[var_Theme]\n"
    "name=Theme\n"
    "kind=enum\n"
    "values=light|dark\n"
    "extra=notsorted\n";

// Reduces a variable list to its ids in list order, so one comparison checks which variables are
// present and how they are sorted.
QStringList ids(const TFxnTemplateVariableInfoArray& vars) {
    QStringList r;
    for (const auto& v : vars) r << v.id;
    return r;
}

TEST(Templates, ListsSystemAndUserTemplatesWithTheirSettings) {
    TemplateRoots roots;
    // The first argument picks the root: true is the system root, whose templates come out with
    // standard set, and false is the user root. The returned path is what the catalogue must
    // report as the folder.
    const QString site = roots.add(true, "html", "site", kSiteInfo);
    // Passing nullptr creates the folder without a template.info, while an empty or partial text
    // would still create one.
    const QString plain = roots.add(false, "html", "plain", nullptr);
    roots.add(false, "markdown", "notes", "[config]\nname=Notes\nextension=md\n");

    TFxnTemplates catalogue(roots);
    const TFxnTemplateInfoArray& list = catalogue.GetTemplateList();
    ASSERT_EQ(list.size(), 3u);

    const TFxnTemplateInfo& s = list[0];
    EXPECT_EQ(s.name, "Site");
    EXPECT_EQ(s.category, "Web");
    EXPECT_EQ(s.extension, "html");
    EXPECT_EQ(s.kind, "html");
    EXPECT_EQ(s.folder, site);
    EXPECT_TRUE(s.standard);
    // Sorted by name with ASCII letters lower-cased: "accent colour", "Theme", "Title".
    ASSERT_EQ(ids(s.variables), QStringList({"Color", "Theme", "Title"}));
    const TFxnTemplateVariableInfo& title = s.variables[2];
    EXPECT_EQ(title.name_de, "Titel");
    EXPECT_EQ(title.name_fr, "Title");  // the caption stands in for a missing translation
    EXPECT_EQ(title.name_es, "Title");
    // The fallback works per field and language: French has its own description, so it is kept,
    // while German has none and takes the plain "Page title".
    EXPECT_EQ(title.description_fr, "Titre de page");
    EXPECT_EQ(title.description_de, "Page title");
    EXPECT_EQ(title.default_, "Help");
    EXPECT_EQ(s.variables[1].values, "light|dark");
    EXPECT_EQ(s.variables[1].extra, "notsorted");
    EXPECT_EQ(s.variables[0].kind, "color");

    // A folder without template.info is listed under its folder name, with nothing else.
    const TFxnTemplateInfo& p = list[1];
    EXPECT_EQ(p.name, "plain");
    EXPECT_EQ(p.folder, plain);
    EXPECT_FALSE(p.standard);
    EXPECT_TRUE(p.variables.empty());
    EXPECT_TRUE(p.extension.isEmpty());

    EXPECT_EQ(list[2].kind, "markdown");
    // The group follows from the kind, which is the name of the folder above the template and not
    // a setting in template.info.
    EXPECT_EQ(list[2].GetTemplateGroup(), TFxnTemplateGroup::tgMarkdown);
    EXPECT_EQ(s.GetTemplateGroup(), TFxnTemplateGroup::tgHtml);
}

TEST(Templates, MissingRootsAndKindFoldersContributeNothing) {
    TemplateRoots roots;
    // The user root names a folder that does not exist, and the system root holds a pdf folder
    // only, so the scan has to pass over both gaps and still find one template.
    roots.user = roots.dir.path() + "/nowhere/";
    roots.add(true, "pdf", "report", nullptr);
    TFxnTemplates catalogue(roots);
    ASSERT_EQ(catalogue.GetTemplateList().size(), 1u);
    // The catalogue reads the roots again on every update, so a change made to this object after
    // construction takes effect. The roots must therefore outlive the catalogue, which their order
    // of declaration ensures.
    roots.system = QString();
    catalogue.UpdateTemplateList();
    EXPECT_TRUE(catalogue.GetTemplateList().empty());
}

TEST(Templates, SystemTemplateShadowsUserTemplateOfTheSameNameAndKind) {
    TemplateRoots roots;
    const QString user = roots.add(false, "chm", "mine", "[config]\nname=Classic\n");
    // The folder names differ ("mine" and "classic"), so the clash comes from the name setting
    // alone.
    const QString sys = roots.add(true, "chm", "classic", "[config]\nname=Classic\n");
    TFxnTemplates catalogue(roots);
    // Shadowing does not remove the user template. Both stay in the list with the system one
    // first, and a lookup by name returns that one.
    ASSERT_EQ(catalogue.GetTemplateList().size(), 2u);
    EXPECT_EQ(catalogue.GetTemplateList()[0].folder, sys);
    const TFxnTemplateInfo found = catalogue.GetTemplateFromName("CLASSIC", "Chm");
    EXPECT_EQ(found.folder, sys);
    EXPECT_TRUE(found.standard);
    // The path still tells the two apart, so the shadowed template can be reached through its
    // folder.
    EXPECT_EQ(TFxnTemplatesEx(catalogue).GetTemplateInfoFromPath(user).name, "Classic");
}

TEST(Templates, NamesAndKindsCompareCaseInsensitivelyForAsciiOnly) {
    TemplateRoots roots;
    // The two escaped bytes are the UTF-8 form of U+00E9, so this also checks that template.info
    // is read as UTF-8.
    roots.add(true, "html", "a", "[config]\nname=Caf\xC3\xA9\n");
    roots.add(false, "HTML", "b", "[config]\nname=Other\n");
    TFxnTemplates catalogue(roots);

    // HTML (user) and html (system) are two kind folders, kept as found on disk; system first.
    ASSERT_EQ(catalogue.GetTemplateList().size(), 2u);
    EXPECT_EQ(catalogue.GetTemplateList()[0].kind, "html");
    EXPECT_EQ(catalogue.GetTemplateList()[1].kind, "HTML");
    // The kind is matched without regard to case, but the result keeps the spelling of the folder
    // on disk.
    EXPECT_EQ(catalogue.GetTemplateFromName("other", "html").kind, "HTML");

    // Only C, A and F are folded here. U+00E9 matches itself, while U+00C9 in the next check is
    // its capital form and stays different, so that lookup finds nothing and returns an info with
    // an empty name.
    EXPECT_FALSE(catalogue.GetTemplateFromName(QStringLiteral("CAF\u00e9"), "html").name.isEmpty());
    EXPECT_TRUE(catalogue.GetTemplateFromName(QStringLiteral("CAF\u00c9"), "html").name.isEmpty());
    EXPECT_TRUE(catalogue.GetTemplateFromName("Other", "chm").name.isEmpty());
}

TEST(Templates, GeneratorVariablesAreAddedToTemplatesWithSettings) {
    TemplateRoots roots;
    roots.add(true, "epub", "book", "[config]\nname=Book\n[var_z]\nname=Zeta\n");
    roots.add(true, "epub", "bare", nullptr);
    QStringList askedKinds;
    // The constructor already scans, so the callback runs before this statement ends. It keeps a
    // reference to askedKinds, which must live as long as a scan can happen.
    TFxnTemplates catalogue(roots, [&](const QString& kind, TFxnTemplateVariableInfoArray& list) {
        askedKinds << kind;
        TFxnTemplateVariableInfo v;
        v.id = "BookId";
        v.name = "Book id";
        list.push_back(v);
    });
    // Two templates were scanned but only one call was made: "bare" has no template.info, so the
    // generator is not asked about it.
    EXPECT_EQ(askedKinds, QStringList({"epub"}));
    const TFxnTemplateInfo bare = catalogue.GetTemplateFromName("bare", "epub");
    EXPECT_TRUE(bare.variables.empty());
    EXPECT_EQ(ids(catalogue.GetTemplateFromName("Book", "epub").variables),
              QStringList({"BookId", "z"}));
}

TEST(Templates, InheritanceMergesTheParentsVariables) {
    TemplateRoots roots;
    roots.add(true, "html", "base",
              "[config]\nname=Base\n[var_a]\nname=A\ndefault=1\n[var_b]\nname=B\ndefault=2\n");
    roots.add(true, "html", "child",
              "[config]\nname=Child\ninherits=Base\n[var_b]\nname=B2\ndefault=20\n"
              "[var_c]\nname=C\n");
    // With no variables of its own, this template ends up with exactly the parent's list.
    roots.add(true, "html", "empty", "[config]\nname=Empty\ninherits=Base\n");
    // A template that names itself as parent must neither loop nor list its variable twice.
    roots.add(true, "html", "self", "[config]\nname=Self\ninherits=Self\n[var_s]\nname=S\n");
    roots.add(true, "html", "wrongcase", "[config]\nname=WrongCase\ninherits=base\n");
    roots.add(true, "chm", "otherkind", "[config]\nname=OtherKind\ninherits=Base\n");
    TFxnTemplates catalogue(roots);

    const TFxnTemplateInfo child = catalogue.GetTemplateFromName("Child", "html");
    // Child declares b and c and takes only a from Base. For b, which both declare, the child's
    // definition wins, so its default is 20 and not 2.
    ASSERT_EQ(ids(child.variables), QStringList({"a", "b", "c"}));
    EXPECT_EQ(child.variables[1].name, "B2");
    EXPECT_EQ(child.variables[1].default_, "20");
    const TFxnTemplateInfo base = catalogue.GetTemplateFromName("Base", "html");
    EXPECT_EQ(base.variables[1].name, "B");  // the parent keeps its own definition

    EXPECT_EQ(ids(catalogue.GetTemplateFromName("Empty", "html").variables), ids(base.variables));
    EXPECT_EQ(ids(catalogue.GetTemplateFromName("Self", "html").variables), QStringList({"s"}));
    // The lookup finds "Base" for "base", but the names differ in case: nothing is inherited.
    EXPECT_TRUE(catalogue.GetTemplateFromName("WrongCase", "html").variables.empty());
    // A parent is looked up within the template's own kind, and Base exists only under html.
    EXPECT_TRUE(catalogue.GetTemplateFromName("OtherKind", "chm").variables.empty());
}

TEST(Templates, CategoryTreeGroupsAndSortsTemplates) {
    TemplateRoots roots;
    roots.add(true, "html", "t1", "[config]\nname=zeta\ncategory=Web\n");
    // Without a category the template becomes a top-level node itself, next to the category nodes.
    roots.add(true, "html", "t2", "[config]\nname=Alpha\n");
    roots.add(true, "chm", "t3", "[config]\nname=Beta\ncategory=Web\n");
    roots.add(true, "chm", "t4", "[config]\nname=Gamma\ncategory=Help\n");
    TFxnTemplates catalogue(roots);
    const TFxnTemplateHierarchyArray& tree = catalogue.GetTemplateCategoryHierarchy();
    // Kinds in name order (chm, html): Beta, Gamma, zeta, Alpha; then sorted top and sub levels.
    ASSERT_EQ(tree.size(), 3u);
    EXPECT_EQ(tree[0].name, "Alpha");
    // A filled folder marks a real template in the tree, while a category node has an empty one,
    // as checked for Web below.
    EXPECT_FALSE(tree[0].folder.isEmpty());
    EXPECT_EQ(tree[1].name, "Help");
    EXPECT_EQ(tree[2].name, "Web");
    EXPECT_EQ(tree[2].kind, "chm");  // the kind of the first template met in the category
    EXPECT_TRUE(tree[2].folder.isEmpty());
    ASSERT_EQ(tree[2].subtemplates.size(), 2u);
    EXPECT_EQ(tree[2].subtemplates[0].name, "Beta");
    EXPECT_EQ(tree[2].subtemplates[1].name, "zeta");
    EXPECT_EQ(tree[2].subtemplates[1].kind, "html");
}

TEST(Templates, DefaultTemplateOfAKind) {
    TemplateRoots roots;
    roots.add(true, "word", "classic", nullptr);
    TFxnTemplates catalogue(roots);
    EXPECT_EQ(catalogue.GetDefaultTemplateFor("word").name, "classic");
    roots.add(false, "word", "Default", nullptr);
    roots.add(true, "code", "a-first", nullptr);
    // "a-first" comes earlier in name order, so choosing "c-consts" shows that code has a
    // preferred default and does not simply take the first template.
    roots.add(true, "code", "c-consts", nullptr);
    catalogue.UpdateTemplateList();
    // "Default" wins although it lies in the user root and "classic" is a system template.
    EXPECT_EQ(catalogue.GetDefaultTemplateFor("WORD").name, "Default");
    EXPECT_EQ(catalogue.GetDefaultTemplateFor("code").name, "c-consts");
    // A kind without templates gives an empty info and no error, so callers have to test the name
    // or folder.
    const TFxnTemplateInfo none = catalogue.GetDefaultTemplateFor("pdf");
    EXPECT_TRUE(none.name.isEmpty());
    EXPECT_TRUE(none.folder.isEmpty());
}

TEST(Templates, ChangedUserRootRescansTheGlobalCatalogue) {
    TemplateRoots roots;
    TFxnTemplates catalogue(roots);
    TFxnTemplates::SetGlobal(&catalogue);
    // Added after the catalogue was built over empty roots, so the template can appear only if the
    // hook below really rescans.
    roots.add(false, "html", "new", nullptr);
    ASSERT_TRUE(FxnUpdateTemplateList);
    FxnUpdateTemplateList();
    EXPECT_EQ(catalogue.GetTemplateList().size(), 1u);
    // The global is a pointer to a local object and has to be cleared before that object is
    // destroyed.
    TFxnTemplates::SetGlobal(nullptr);
    FxnUpdateTemplateList();  // no catalogue: nothing happens
}

TEST(TemplatesEx, PathLookups) {
    struct RawCase {
        const char* path;
        const char* raw;
    };
    const RawCase raws[] = {
        {"/t/html/site/", "site"}, {"/t/html/site", "site"}, {"site", "site"}, {"", ""}, {"/", ""}};
    for (const RawCase& c : raws)
        EXPECT_EQ(TFxnTemplatesEx::GetTemplateRawNameFromPath(c.path), c.raw) << c.path;

    TemplateRoots roots;
    const QString site = roots.add(true, "html", "site", "[config]\nname=Site\n");
    TFxnTemplates catalogue(roots);
    TFxnTemplatesEx ex(catalogue);
    EXPECT_EQ(ex.GetTemplateInfoFromPath(site).name, "Site");
    EXPECT_EQ(ex.GetTemplateInfoFromPath(site + "/").name, "Site");
    // Paths are compared with case, unlike names and kinds.
    EXPECT_TRUE(ex.GetTemplateInfoFromPath(site.toUpper()).name.isEmpty());
    EXPECT_EQ(ex.GetTemplateKindFromPath(site + "/"), "html");
    // This folder contains the roots but is not a template folder, so no kind is found.
    EXPECT_TRUE(ex.GetTemplateKindFromPath(roots.dir.path()).isEmpty());

    // Roots are expanded to full paths, so folders carry no "." or ".." parts.
    roots.system = roots.dir.path() + "/./user/../system";
    catalogue.UpdateTemplateList();
    ASSERT_EQ(catalogue.GetTemplateList().size(), 1u);
    EXPECT_EQ(catalogue.GetTemplateList()[0].folder, site);
}

TEST(TemplatesEx, CopyIntoAFreshFolderKeepsTheSettings) {
    TemplateRoots roots;
    roots.add(true, "html", "site", kSiteInfo);
    writeFile(roots.system + "html/site/index.pas.html", "<%= 1 %>");
    writeFile(roots.system + "html/site/assets/css/site.css", "body{}");
    writeFile(roots.system + "html/site/.svn/entries", "x");
    writeFile(roots.system + "html/site/assets/.SVN/entries", "x");
    TFxnTemplates catalogue(roots);
    // Neither "merged" nor "deep" exists yet, so the copy has to create the whole chain of
    // folders.
    const QString target = roots.dir.path() + "/merged/deep";
    ASSERT_TRUE(TFxnTemplatesEx(catalogue).CopyAndMergeTemplateToFolder(
        catalogue.GetTemplateFromName("Site", "html"), target));

    EXPECT_EQ(readFile(target + "/index.pas.html"), "<%= 1 %>");
    EXPECT_EQ(readFile(target + "/assets/css/site.css"), "body{}");
    EXPECT_FALSE(QFileInfo::exists(target + "/.svn"));
    EXPECT_FALSE(QFileInfo::exists(target + "/assets/.SVN"));
    // The two files are compared as parsed settings and not byte by byte, so a difference in
    // layout would pass, but the order of sections and keys must match.
    const TFxnIniDocument copied = TFxnIniDocument::Load(target + "/template.info");
    const TFxnIniDocument original =
        TFxnIniDocument::Load(roots.system + "html/site/template.info");
    ASSERT_EQ(copied.ReadSections(), original.ReadSections());
    for (const QString& section : original.ReadSections()) {
        ASSERT_EQ(copied.ReadSection(section), original.ReadSection(section));
        for (const QString& key : original.ReadSection(section))
            EXPECT_EQ(copied.ReadString(section, key), original.ReadString(section, key));
    }
}

TEST(TemplatesEx, SecondTemplateMergesOverTheFirst) {
    TemplateRoots roots;
    roots.add(true, "html", "parent",
              "[config]\nname=Parent\nextension=htm\ncategory=P\n[var_a]\nname=A\n");
    writeFile(roots.system + "html/parent/page.pas.html", "parent");
    writeFile(roots.system + "html/parent/only-parent.txt", "p");
    roots.add(true, "html", "child",
              "[config]\nname=Child\ninherits=Parent\nextension=html\n[var_b]\nname=B\n");
    writeFile(roots.system + "html/child/page.pas.html", "child");
    TFxnTemplates catalogue(roots);
    TFxnTemplatesEx ex(catalogue);
    const QString target = roots.dir.path() + "/merged";
    // The parent has to be copied first, because files and settings of the later copy replace
    // those already in the target.
    ASSERT_TRUE(
        ex.CopyAndMergeTemplateToFolder(catalogue.GetTemplateFromName("Parent", "html"), target));
    ASSERT_TRUE(
        ex.CopyAndMergeTemplateToFolder(catalogue.GetTemplateFromName("Child", "html"), target));

    EXPECT_EQ(readFile(target + "/page.pas.html"), "child");
    EXPECT_EQ(readFile(target + "/only-parent.txt"), "p");
    // Settings merge key by key. The values of name and extension are replaced in place,
    // category=P survives because the child does not set it, and the new key inherits and section
    // var_b are added at the end.
    EXPECT_EQ(readFile(target + "/template.info"),
              "[config]\nname=Child\nextension=html\ncategory=P\ninherits=Parent\n"
              "[var_a]\nname=A\n[var_b]\nname=B\n");
}

TEST(TemplatesEx, CopyFailureReturnsFalseAndIsLogged) {
    TemplateRoots roots;
    TFxnTemplates catalogue(roots);
    QStringList logged;
    // The logger is shared by the whole class and captures a local list by reference, so it is
    // reset below before that list goes out of scope.
    TFxnTemplatesEx::SetExceptionLogger(
        [&](const QString& cls, const QString& msg) { logged << cls + ": " + msg; });
    TFxnTemplateInfo missing;
    missing.folder = roots.dir.path() + "/gone";
    EXPECT_FALSE(TFxnTemplatesEx(catalogue).CopyAndMergeTemplateToFolder(
        missing, roots.dir.path() + "/out"));

    // A target that is a plain file cannot become a folder.
    roots.add(true, "html", "site", "[config]\nname=Site\n");
    writeFile(roots.dir.path() + "/file", "x");
    // Site was added after construction. Without this rescan the lookup would return an empty
    // info, and the copy would not be tested against the blocked target.
    catalogue.UpdateTemplateList();
    EXPECT_FALSE(TFxnTemplatesEx(catalogue).CopyAndMergeTemplateToFolder(
        catalogue.GetTemplateFromName("Site", "html"), roots.dir.path() + "/file"));
    TFxnTemplatesEx::SetExceptionLogger({});
    // Each failed copy logs exactly one entry. Stopping here on a mismatch also protects the index
    // access that follows.
    ASSERT_EQ(logged.size(), 2);
    EXPECT_TRUE(logged[0].startsWith("EFxnTemplates: ")) << logged[0].toStdString();
}

}  // namespace
}  // namespace fxn
