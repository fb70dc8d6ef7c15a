// The template editor's model of a script-based template: load, edit, save.
#include "templates/u_Cli_Templates_HtmlBased.h"

#include "TemplateFixture.h"
#include "templates/Fxn.Cli.IniDocument.h"

namespace fxn {
namespace {

using test::readFile;
using test::writeFile;
using K = TFxnHtmlBasedTemplateAssetsActionKind;

// Records what the model asks of the tag list.
class FakeTags : public TFxnCliService, public IFxnCliServiceTemplateHtmlTagList {
public:
    explicit FakeTags(QStringList& calls) : calls_(calls) {}
    void AddItem(const TFxnCliServiceTemplateHtmlTag&) override {}
    // Clearing, loading and saving leave a trace, in the order they happen; the remaining members
    // are stubs that satisfy the interface.
    void Clear() override { calls_ << "clear"; }
    int Count() override { return 0; }
    void DeleteItem(int) override {}
    std::vector<TFxnCliServiceTemplateHtmlTag>& GetItems() override { return items_; }
    QString GetTagContentFor(TFxnCliServiceTemplateHtmlTagKind, const QString&) override {
        return QString();
    }
    void InsertItem(int, const TFxnCliServiceTemplateHtmlTag&) override {}
    void LoadFromFolder(const QString&) override { calls_ << "load"; }
    void SaveToFolder(const QString&) override { calls_ << "save"; }

private:
    QStringList& calls_;
    std::vector<TFxnCliServiceTemplateHtmlTag> items_;
};

// Gives each test its own temporary folder with a small template in it; QTemporaryDir deletes the
// folder when the test object goes, so tests can change and remove files freely.
class HtmlBasedTemplate : public ::testing::Test {
protected:
    void SetUp() override {
        folder = dir.path() + "/site";
        info = folder + "/template.info";
        // Holds what a save has to normalise or drop: a section prefix in capitals, kind=Bool with
        // a capital, an unknown kind, a key no variable has (extra) and translations that are
        // missing.
        writeFile(info,
                  "[config]\nname=Site\nextension=html\ninherits=Base\n"
                  "[VAR_Color]\nname=Colour\nname.de=Farbe\nkind=Bool\nvalues=a|b c|d\n"
                  "extra=notsorted\n"
                  "[var_odd]\nname=Odd\nkind=fancy\n");
        writeFile(folder + "/index.pas.html", "<%= 1 %>");
        writeFile(folder + "/readme.pas.txt", "text");
        writeFile(folder + "/style.css", "body{}");
        // Starts with a byte order mark, which must not reach the Hooks text: the load test
        // expects plain "hook".
        writeFile(folder + "/hooks/hooks.pas", "\xEF\xBB\xBFhook");
        writeFile(folder + "/assets/b.css", "b");
        writeFile(folder + "/assets/a/x.png", "x");
    }

    QTemporaryDir dir;
    QString folder;
    QString info;
};

TEST_F(HtmlBasedTemplate, LoadsSettingsVariablesScriptsAssetsAndHooks) {
    QStringList calls;
    TFxnHtmlBasedTemplate t(std::make_shared<FakeTags>(calls));
    t.LoadFromIniFile(info);
    // Old tags are dropped before new ones are read; the other way round the list would end up
    // empty.
    EXPECT_EQ(calls, QStringList({"clear", "load"}));
    EXPECT_EQ(t.GlobalSettings.FileExtension, "html");
    EXPECT_EQ(t.GlobalSettings.Inherits_From, "Base");
    EXPECT_TRUE(t.GlobalSettings.LinkFormatTopics.isEmpty());

    ASSERT_EQ(t.VariableList.Items.size(), 2);
    const TFxnHtmlBasedTemplateVariable& color = t.VariableList.Items[0];
    EXPECT_EQ(color.Id, "Color");
    EXPECT_EQ(color.NameDE, "Farbe");
    EXPECT_TRUE(color.NameFR.isEmpty());  // no fall back to the caption here
    EXPECT_EQ(color.Kind, TFxnHtmlBasedTemplateVariableKind::vkBoolean);
    EXPECT_EQ(color.EnumValues, QStringList({"a", "b c", "d"}));
    // An unknown kind loads as a string, and a later save writes it out as kind=string, so the
    // word "fancy" is lost.
    EXPECT_EQ(t.VariableList.Items[1].Kind, TFxnHtmlBasedTemplateVariableKind::vkString);
    EXPECT_EQ(t.VariableList.FindById("COLOR"), 0);
    EXPECT_EQ(t.VariableList.FindById("none"), -1);

    ASSERT_EQ(t.Scripts.Files.size(), 2u);
    EXPECT_EQ(t.Scripts.Files.at("index.pas.html"), "<%= 1 %>");
    EXPECT_EQ(t.Scripts.Files.at("readme.pas.txt"), "text");
    EXPECT_EQ(t.Hooks, "hook");

    ASSERT_EQ(t.Assets.FileTree.size(), 1);
    const TFxnHtmlBasedTemplateAssetsFileItem& root = t.Assets.FileTree[0];
    EXPECT_EQ(root.sName, "assets");
    EXPECT_TRUE(root.sFullPath.endsWith("/assets/"));
    ASSERT_EQ(root.children.size(), 2);
    EXPECT_EQ(root.children[0].sName, "a");
    EXPECT_TRUE(root.children[0].isFolder);
    EXPECT_EQ(root.children[0].children[0].sName, "x.png");
    EXPECT_EQ(root.children[1].sName, "b.css");
}

TEST_F(HtmlBasedTemplate, MissingSettingsFileLeavesTheModelEmpty) {
    TFxnHtmlBasedTemplate t(nullptr);
    // A full load comes first, so the checks show that loading a missing file clears old content
    // rather than leaving a fresh model empty.
    t.LoadFromIniFile(info);
    t.LoadFromIniFile(folder + "/none.info");
    EXPECT_TRUE(t.VariableList.Items.isEmpty());
    EXPECT_TRUE(t.Scripts.Files.empty());
    EXPECT_TRUE(t.Assets.FileTree.isEmpty());
    EXPECT_TRUE(t.Hooks.isEmpty());
}

TEST_F(HtmlBasedTemplate, SaveRewritesVariablesScriptsAndKeepsOtherKeys) {
    TFxnHtmlBasedTemplate t(nullptr);
    t.LoadFromIniFile(info);
    t.GlobalSettings.LinkFormatTopics = "%helpid%.htm";
    // Removing a script from the map is how it is deleted: the save removes its file, but leaves
    // files that aren't scripts, such as style.css, alone.
    t.Scripts.Files.erase("readme.pas.txt");
    t.Scripts.Files["toc.pas.html"] = "toc";
    t.Hooks.clear();
    t.SaveToIniFile(info);

    // The variable sections are rebuilt from the model, while [config] is updated in place. So
    // extra=notsorted disappears, [VAR_Color] becomes [var_Color], Bool becomes bool and missing
    // translations appear as empty keys; in [config], name and inherits stay where they were and
    // the two link formats are added at the end.
    EXPECT_EQ(readFile(info),
              "[config]\nname=Site\nextension=html\ninherits=Base\n"
              "linkformattopic=%helpid%.htm\nlinkformatanchor=\n"
              "[var_Color]\nname=Colour\nname.de=Farbe\nname.es=\nname.fr=\ndescription=\n"
              "description.de=\ndescription.es=\ndescription.fr=\ndefault=\nkind=bool\n"
              "values=a|b c|d\n"
              "[var_odd]\nname=Odd\nname.de=\nname.es=\nname.fr=\ndescription=\n"
              "description.de=\ndescription.es=\ndescription.fr=\ndefault=\nkind=string\n"
              "values=\n");
    EXPECT_FALSE(QFileInfo::exists(folder + "/readme.pas.txt"));
    EXPECT_EQ(readFile(folder + "/toc.pas.html"), "toc");
    EXPECT_EQ(readFile(folder + "/style.css"), "body{}");
    // An empty hooks text leaves the hooks file alone.
    EXPECT_EQ(readFile(folder + "/hooks/hooks.pas"), "\xEF\xBB\xBFhook");
}

TEST_F(HtmlBasedTemplate, HooksAreWrappedInScriptMarkersOnce) {
    struct Case {
        const char* hooks;
        const char* saved;
    };
    // Outer white space goes and missing markers are added: the first text has neither and gets
    // both, the second has both and is merely trimmed, the third has the opening one and gets just
    // the closing one. Added markers are set off by a blank line with CR LF.
    const Case cases[] = {
        {"  function Hook_HelpIds;\n\t", "<%\r\n\r\nfunction Hook_HelpIds;\r\n\r\n%>"},
        {"\r\n<% x %>\r\n", "<% x %>"},
        {"<% open", "<% open\r\n\r\n%>"},
    };
    for (const Case& c : cases) {
        TFxnHtmlBasedTemplate t(nullptr);
        t.LoadFromIniFile(info);
        t.Hooks = c.hooks;
        t.SaveToIniFile(info);
        EXPECT_EQ(readFile(folder + "/hooks/hooks.pas"), c.saved) << c.hooks;
        // Loading and saving again changes nothing.
        TFxnHtmlBasedTemplate again(nullptr);
        again.LoadFromIniFile(info);
        again.SaveToIniFile(info);
        EXPECT_EQ(readFile(folder + "/hooks/hooks.pas"), c.saved) << c.hooks;
    }
}

TEST_F(HtmlBasedTemplate, AssetActionsAreCarriedOutInOrderOnSave) {
    const QString outside = dir.path() + "/outside.txt";
    writeFile(outside, "new");
    TFxnHtmlBasedTemplate t(nullptr);
    t.LoadFromIniFile(info);
    auto action = [](K kind, const char* path) {
        TFxnHtmlBasedTemplateAssetsAction a;
        a.kind = kind;
        a.path = path;
        return a;
    };
    // The css folder doesn't exist yet, so adding the file has to create it.
    TFxnHtmlBasedTemplateAssetsAction add = action(K::akAddFile, "/assets/css/added.txt");
    add.added_FilePath = outside;
    TFxnHtmlBasedTemplateAssetsAction folderAdd = action(K::akAddFile, "/assets/empty/");
    folderAdd.is_folder = true;
    TFxnHtmlBasedTemplateAssetsAction move = action(K::akMoveFile, "/assets/b.css");
    move.moved_NewPath = "/assets/css/b.css";
    TFxnHtmlBasedTemplateAssetsAction rename = action(K::akRenameFile, "/assets/css/added.txt");
    rename.renamed_NewFileName = "/assets/css/renamed.txt";
    TFxnHtmlBasedTemplateAssetsAction update = action(K::akUpdateFile, "/assets/css/b.css");
    update.updated_ContentPath = outside;
    // Its source doesn't exist. The save skips such a move without an error and carries on, since
    // the delete after it still takes place.
    TFxnHtmlBasedTemplateAssetsAction missing = action(K::akMoveFile, "/assets/none.css");
    missing.moved_NewPath = "/assets/other.css";
    // Order matters, as later actions name the results of earlier ones. added.txt must exist
    // before it is renamed, and b.css must be in css before it is updated there: its text goes
    // from "b" to "new" at the new path.
    t.Assets.ActionList = {
        add,    folderAdd, action(K::akAddFile, "/assets/blank.txt"), move, rename,
        update, missing,   action(K::akDeleteFile, "/assets/a/")};
    t.SaveToIniFile(info);

    EXPECT_EQ(readFile(folder + "/assets/css/renamed.txt"), "new");
    EXPECT_FALSE(QFileInfo::exists(folder + "/assets/css/added.txt"));
    EXPECT_TRUE(QFileInfo(folder + "/assets/empty").isDir());
    EXPECT_TRUE(QFileInfo(folder + "/assets/blank.txt").isFile());
    EXPECT_EQ(readFile(folder + "/assets/css/b.css"), "new");
    EXPECT_FALSE(QFileInfo::exists(folder + "/assets/b.css"));
    EXPECT_FALSE(QFileInfo::exists(folder + "/assets/other.css"));
    EXPECT_FALSE(QFileInfo::exists(folder + "/assets/a"));
    EXPECT_TRUE(t.Assets.ActionList.isEmpty()) << "each action leaves the list once done";
    // A second save replays nothing: the added file is not added again.
    EXPECT_NO_THROW(t.SaveToIniFile(info));
}

// Deleting an asset folder that is a symbolic link removes the link: the folder it points to
// keeps every file.
TEST_F(HtmlBasedTemplate, DeletingALinkedAssetFolderRemovesTheLinkOnly) {
    const QString elsewhere = dir.path() + "/elsewhere";
    writeFile(elsewhere + "/keep.txt", "mine");
    ASSERT_TRUE(QFile::link(elsewhere, folder + "/assets/linked"));
    TFxnHtmlBasedTemplate t(nullptr);
    t.LoadFromIniFile(info);
    TFxnHtmlBasedTemplateAssetsAction del;
    del.kind = K::akDeleteFile;
    // With the slash at its end, a path to a link is resolved to the target folder on POSIX
    // systems, so deleting by this path as it stands could reach the files in elsewhere.
    del.path = "/assets/linked/";
    t.Assets.ActionList = {del};
    EXPECT_NO_THROW(t.SaveToIniFile(info));
    // Both checks are needed: exists() follows the link and would also give False for one whose
    // target is gone, while isSymLink() looks at the link itself.
    EXPECT_FALSE(QFileInfo(folder + "/assets/linked").isSymLink());
    EXPECT_FALSE(QFileInfo::exists(folder + "/assets/linked"));
    EXPECT_EQ(readFile(elsewhere + "/keep.txt"), "mine");
}

TEST_F(HtmlBasedTemplate, FailingAssetActionStopsTheRestButTheSettingsAreWritten) {
    const QString outside = dir.path() + "/outside.txt";
    writeFile(outside, "new");
    TFxnHtmlBasedTemplate t(nullptr);
    t.LoadFromIniFile(info);
    t.GlobalSettings.FileExtension = "htm";
    TFxnHtmlBasedTemplateAssetsAction add;
    add.kind = K::akAddFile;
    // The fixture already has this file, and adding doesn't overwrite: the action throws and b.css
    // keeps its "b".
    add.path = "/assets/b.css";
    add.added_FilePath = outside;
    TFxnHtmlBasedTemplateAssetsAction del;
    del.kind = K::akDeleteFile;
    del.path = "/assets/a/";
    t.Assets.ActionList = {add, del};
    EXPECT_THROW(t.SaveToIniFile(info), EFxnHtmlBasedTemplate);
    EXPECT_EQ(readFile(folder + "/assets/b.css"), "b");
    EXPECT_TRUE(QFileInfo::exists(folder + "/assets/a/x.png"));
    // The new extension is on disk although the save threw, so a caller can't take the exception
    // to mean that nothing was written.
    EXPECT_EQ(TFxnIniDocument::Load(info).ReadString("config", "extension"), "htm");
    // The failed action and those after it stay for the next save.
    ASSERT_EQ(t.Assets.ActionList.size(), 2);
    EXPECT_EQ(t.Assets.ActionList[0].path, "/assets/b.css");
}

TEST_F(HtmlBasedTemplate, ScriptsSaveWritesBeforeDeletingAndLeavesUnchangedFilesAlone) {
    // A script file that is not UTF-8 survives a save that does not change it.
    writeFile(folder + "/latin.pas.txt", "caf\xE9");
    TFxnHtmlBasedTemplate t(nullptr);
    t.LoadFromIniFile(info);
    t.Scripts.Files["index.pas.html"] = "changed";
    t.Scripts.Files.erase("readme.pas.txt");
    t.SaveToIniFile(info);
    // The single byte E9 isn't valid UTF-8, so reading it as text and writing that back would
    // change it; equal bytes here mean the file wasn't rewritten.
    EXPECT_EQ(readFile(folder + "/latin.pas.txt"), "caf\xE9");
    EXPECT_EQ(readFile(folder + "/index.pas.html"), "changed");
    EXPECT_FALSE(QFileInfo::exists(folder + "/readme.pas.txt"));

    // A write that fails deletes nothing: the lost script is still there.
    TFxnHtmlBasedTemplate u(nullptr);
    u.LoadFromIniFile(info);
    u.Scripts.Files.erase("latin.pas.txt");
    u.Scripts.Files["sub/none/new.pas.html"] = "x";  // its folder does not exist
    // The write of the new script fails before the deletion of latin.pas.txt is reached. With the
    // order reversed, the old script would be gone and the new one not saved.
    EXPECT_THROW(u.SaveToIniFile(info), EFxnHtmlBasedTemplate);
    EXPECT_EQ(readFile(folder + "/latin.pas.txt"), "caf\xE9");
}

}  // namespace
}  // namespace fxn
