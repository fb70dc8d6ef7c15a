// The asset tree of the template editor on a small template folder: unique names on import, the
// refused renames, the drop table, the working copy of an outside edit (an imported file's is
// its source), and the actions, saved, giving the expected folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "templates/u_Cli_TemplateAssetsLogic.h"
#include "templates/u_Cli_TemplateEditorLogic.h"

using namespace fxn;

namespace {

// Answers the questions of the asset logic from a prepared list and records what was asked. With
// no answer left it says no, so an unexpected question refuses the action and remains visible in
// asked.
class Prompts : public IFxnTemplateEditorPrompts {
public:
    std::vector<bool> answers;
    QStringList asked, errors;
    // Goes through Confirm, so both kinds of question share one list of answers. Cancel is never
    // given.
    TFxnTemplateAnswer AskYesNoCancel(const QString& q) override {
        return Confirm(q) ? TFxnTemplateAnswer::Yes : TFxnTemplateAnswer::No;
    }
    bool Confirm(const QString& q) override {
        asked << q;
        if (answers.empty()) return false;
        const bool a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
    void ShowError(const QString& m) override { errors << m; }
    void ShowInfo(const QString&) override {}
};

// Creates missing parent folders first. A failed ASSERT leaves this function but not the calling
// test, and it needs the void return type.
void Write(const QString& aPath, const QByteArray& aData) {
    QDir().mkpath(QFileInfo(aPath).absolutePath());
    QFile f(aPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(aData);
}

// The marker tells a file that is absent from one that is empty, which would both read as no
// bytes.
QByteArray Read(const QString& aPath) {
    QFile f(aPath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// "path=content" of every file under the folder, "path/" for folders, sorted.
QStringList Listing(const QString& aFolder) {
    QStringList out;
    QDirIterator it(aFolder, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo f(it.next());
        const QString rel = QDir(aFolder).relativeFilePath(f.absoluteFilePath());
        // Folders get an entry of their own, so an empty folder left after a move shows up in the
        // comparison.
        out << (f.isDir() ? rel + "/" : rel + "=" + QString::fromUtf8(Read(f.absoluteFilePath())));
    }
    // Plain sorting by character: capitals come before small letters, and "New File-1=" before
    // "New File=" because '-' sorts before '='. Expected lists must follow this order.
    out.sort();
    return out;
}

// A template folder on disk, the model loaded from it and the logic over that model. The order of
// the fields matters: folder is computed from dir, and the logic is destroyed before the model and
// the prompts it was built from.
struct Fixture {
    QTemporaryDir dir;
    QString folder = dir.filePath("tpl");
    TFxnHtmlBasedTemplateAssets model;
    Prompts prompts;
    int changes = 0;
    std::unique_ptr<TFxnTemplateAssetsLogic> logic;
    Fixture() {
        Write(folder + "/assets/css/site.css", "body{}");
        Write(folder + "/assets/logo.png", "PNG");
        Write(folder + "/assets/js/app.js", "go()");
        // The same name as an asset but different content, so a saved file tells by its bytes
        // which of the two it came from.
        Write(dir.filePath("outside/logo.png"), "NEWPNG");
        model.LoadFromFolder(folder);
        // Created after the model is loaded, so the tree starts with the files above. The callback
        // counts the changes the logic reports.
        logic = std::make_unique<TFxnTemplateAssetsLogic>(model, prompts, [this] { ++changes; });
    }
    // A folder is found with or without the closing slash; the tests use both forms.
    TFxnAssetNode* node(const QString& aPath) { return logic->Find(aPath); }
    // Writes the recorded actions back to the same folder and lists what is on disk, so tests
    // compare the real result and not the tree in memory.
    QStringList save() {
        model.SaveToFolder(folder);
        return Listing(folder + "/assets");
    }
};

QStringList Names(const TFxnAssetNode& aNode) {
    QStringList out;
    for (const auto& c : aNode.Children) out << c->Name;
    return out;
}

TEST(TemplateAssetsLogic, TreeAndPaths) {
    Fixture f;
    ASSERT_TRUE(f.logic->Root());
    EXPECT_EQ(Names(*f.logic->Root()), QStringList({"css", "js", "logo.png"}));
    // A folder's path ends in a slash and a file's does not, which is how a path shows what it
    // stands for.
    EXPECT_EQ(TFxnTemplateAssetsLogic::RelativePath(*f.logic->Root()), "/assets/");
    EXPECT_EQ(TFxnTemplateAssetsLogic::RelativePath(*f.node("/assets/css/site.css")),
              "/assets/css/site.css");
    EXPECT_EQ(TFxnTemplateAssetsLogic::RelativePath(*f.node("/assets/css")), "/assets/css/");
    // A template without an assets folder still shows the root.
    TFxnHtmlBasedTemplateAssets empty;
    Prompts p;
    TFxnTemplateAssetsLogic none(empty, p);
    EXPECT_EQ(none.Root()->Name, "assets");
    EXPECT_TRUE(none.Root()->Children.empty());
}

TEST(TemplateAssetsLogic, ImportAndNewNamesAreUnique) {
    Fixture f;
    const QString outside = f.dir.filePath("outside/logo.png");
    // logo.png is taken, so the number goes before the extension: logo-1.png, and logo-2.png for
    // the next import.
    EXPECT_EQ(f.logic->Import(outside)->Name, "logo-1.png");
    EXPECT_EQ(f.logic->Import(outside)->Name, "logo-2.png");
    EXPECT_EQ(f.logic->NewFile()->Name, "New File");
    EXPECT_EQ(f.logic->NewFile()->Name, "New File-1");
    EXPECT_EQ(f.logic->NewFolder()->Name, "New Folder");
    EXPECT_EQ(f.logic->Import(f.dir.filePath("outside/none.png")), nullptr);
    // Two imports, two new files and one new folder make five. The import of the missing file
    // returned null and reported no change.
    EXPECT_EQ(f.changes, 5);
    // Names are compared without regard to case; a name without extension counts on its end.
    TFxnAssetNode parent;
    auto child = std::make_unique<TFxnAssetNode>();
    child->Name = "README";
    parent.Children.push_back(std::move(child));
    EXPECT_EQ(TFxnTemplateAssetsLogic::UniqueName(parent, "readme", true), "readme-1");
    EXPECT_EQ(TFxnTemplateAssetsLogic::UniqueName(parent, "other", true), "other");
    EXPECT_EQ(f.save(), QStringList({"New File-1=", "New File=", "New Folder/", "css/",
                                     "css/site.css=body{}", "js/", "js/app.js=go()",
                                     "logo-1.png=NEWPNG", "logo-2.png=NEWPNG", "logo.png=PNG"}));
}

// The cases share one fixture. Only the last one renames anything, so the refused ones before it
// meet the unchanged tree. CSS is refused for a file because the folder css already has that name,
// whatever the case.
TEST(TemplateAssetsLogic, RenamesRefused) {
    Fixture f;
    const QString used = TFxnTemplateAssetsLogic::kNameUsed;
    struct Case {
        const char* name;
        QString path, newName;
        bool renamed;
        QString error;
    } cases[] = {
        {"empty", "/assets/logo.png", "", false, ""},
        {"dot dot", "/assets/logo.png", "..", false, ""},
        {"a slash", "/assets/logo.png", "a/b", false, ""},
        {"a sibling's name", "/assets/logo.png", "CSS", false, used},
        {"the root", "/assets/", "media", false, TFxnTemplateAssetsLogic::kRootFixed},
        {"no node", "", "x", false, TFxnTemplateAssetsLogic::kSelectFirst},
        {"unchanged", "/assets/logo.png", "logo.png", false, ""},
        {"the same name in another folder", "/assets/css/site.css", "app.js", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Needed because the fixture is shared: errors of the case before would otherwise count
        // for this one.
        f.prompts.errors.clear();
        const qsizetype actions = f.model.ActionList.size();
        EXPECT_EQ(f.logic->Rename(c.path.isEmpty() ? nullptr : f.node(c.path), c.newName),
                  c.renamed);
        EXPECT_EQ(f.prompts.errors, c.error.isEmpty() ? QStringList() : QStringList({c.error}));
        // A refused rename must leave no action behind, or it would still be carried out on disk
        // at the next save.
        EXPECT_EQ(f.model.ActionList.size(), actions + (c.renamed ? 1 : 0));
    }
    ASSERT_TRUE(f.logic->Rename(f.node("/assets/js"), "scripts"));
    EXPECT_EQ(f.model.ActionList.last().renamed_NewFileName, "/assets/scripts/");
    // The tree is sorted by name again after a rename, with files and folders mixed: js stood
    // before logo.png, scripts comes after it.
    EXPECT_EQ(Names(*f.logic->Root()), QStringList({"css", "logo.png", "scripts"}));
    // The content tells the two files called app.js apart: body{} is the former site.css, go() the
    // one in the renamed folder.
    EXPECT_EQ(f.save(), QStringList({"css/", "css/app.js=body{}", "logo.png=PNG", "scripts/",
                                     "scripts/app.js=go()"}));
}

// A drop onto a file counts as a drop onto its folder. This is why moving css onto its own
// site.css is a move of the folder into itself and is skipped.
TEST(TemplateAssetsLogic, Drops) {
    struct Case {
        const char* name;
        QStringList moved;
        QString target;
        std::vector<bool> answers;
        bool movesAny;
        QStringList folder;
    } cases[] = {
        {"onto its own folder records nothing",
         {"/assets/css/site.css"},
         "/assets/css/",
         {},
         false,
         {"css/", "css/site.css=body{}", "js/", "js/app.js=go()", "logo.png=PNG"}},
        {"onto a folder moves into it",
         {"/assets/logo.png"},
         "/assets/js/",
         {},
         true,
         {"css/", "css/site.css=body{}", "js/", "js/app.js=go()", "js/logo.png=PNG"}},
        {"onto a file moves into the file's folder",
         {"/assets/logo.png"},
         "/assets/css/site.css",
         {},
         true,
         {"css/", "css/logo.png=PNG", "css/site.css=body{}", "js/", "js/app.js=go()"}},
        {"onto the root",
         {"/assets/js/app.js"},
         "/assets/",
         {},
         true,
         {"app.js=go()", "css/", "css/site.css=body{}", "js/", "logo.png=PNG"}},
        {"a folder into another",
         {"/assets/css/"},
         "/assets/js/",
         {},
         true,
         {"js/", "js/app.js=go()", "js/css/", "js/css/site.css=body{}", "logo.png=PNG"}},
        {"a folder into itself is skipped",
         {"/assets/css/"},
         "/assets/css/site.css",
         {},
         false,
         {"css/", "css/site.css=body{}", "js/", "js/app.js=go()", "logo.png=PNG"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.prompts.answers = c.answers;
        std::vector<TFxnAssetNode*> nodes;
        // The nodes are looked up before the drop, while the paths of the table still match the
        // tree.
        for (const QString& p : c.moved) nodes.push_back(f.node(p));
        const qsizetype before = f.model.ActionList.size();
        EXPECT_EQ(f.logic->Drop(nodes, f.node(c.target)), c.movesAny);
        // A drop that moves nothing must not record an action either; the saved folder below has
        // to come out unchanged.
        if (!c.movesAny) EXPECT_EQ(f.model.ActionList.size(), before);
        EXPECT_EQ(f.save(), c.folder);
    }
}

TEST(TemplateAssetsLogic, DropOntoATakenName) {
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "Yes replaces" : "No ends the drop");
        Fixture f;
        // Adds a second logo.png on disk after the fixture was loaded. The model has to read the
        // folder again, and the logic then has to rebuild its tree from the model.
        Write(f.folder + "/assets/css/logo.png", "OLD");
        f.model.LoadFromFolder(f.folder);
        f.logic->Load();
        f.prompts.answers = {replace};
        // The second node would move freely, but No ends the whole drop.
        EXPECT_EQ(f.logic->Drop({f.node("/assets/logo.png"), f.node("/assets/js/app.js")},
                                f.node("/assets/css/")),
                  replace);
        // Asked once, for logo.png; app.js has no namesake in css and raises no question.
        EXPECT_EQ(f.prompts.asked, QStringList({TFxnTemplateAssetsLogic::kAskReplace}));
        // With Yes the moved PNG takes the place of OLD and js stays behind as an empty folder.
        // With No both files remain where they were.
        EXPECT_EQ(f.save(), replace
                                ? QStringList({"css/", "css/app.js=go()", "css/logo.png=PNG",
                                               "css/site.css=body{}", "js/"})
                                : QStringList({"css/", "css/logo.png=OLD", "css/site.css=body{}",
                                               "js/", "js/app.js=go()", "logo.png=PNG"}));
    }
}

// Deleting a folder covers what lies in it. site.css is selected together with its folder css, so
// three nodes give two actions, one for css and one for logo.png.
TEST(TemplateAssetsLogic, DeleteOnceThroughAFolder) {
    Fixture f;
    // The root cannot be deleted, even when it is the whole selection.
    EXPECT_FALSE(f.logic->Delete({f.logic->Root()}));
    EXPECT_TRUE(f.logic->Delete(
        {f.node("/assets/css/site.css"), f.node("/assets/css/"), f.node("/assets/logo.png")}));
    EXPECT_EQ(f.model.ActionList.size(), 2);
    EXPECT_EQ(f.save(), QStringList({"js/", "js/app.js=go()"}));
}

// A working copy must have the right content even when the file's place in the tree does not match
// the disk yet, because moves, imports and new files are not saved here.
TEST(TemplateAssetsLogic, WorkingCopies) {
    Fixture f;
    const QString temp = f.dir.filePath("session");
    struct Case {
        const char* name;
        // A function and not a node, because finding the node can first change the shared tree. It
        // runs when its turn comes.
        std::function<TFxnAssetNode*(Fixture&)> node;
        QByteArray content;
    } cases[] = {
        {"a loaded file", [](Fixture& x) { return x.node("/assets/css/site.css"); }, "body{}"},
        {"a loaded file moved before the save",
         [](Fixture& x) {
             x.logic->Drop({x.node("/assets/js/app.js")}, x.logic->Root());
             // Looked up under its new path, while on disk the file is still js/app.js until a
             // save.
             return x.node("/assets/app.js");
         },
         "go()"},
        {"an imported file not saved yet",
         [](Fixture& x) { return x.logic->Import(x.dir.filePath("outside/logo.png")); }, "NEWPNG"},
        {"a new file", [](Fixture& x) { return x.logic->NewFile(); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFxnAssetNode* n = c.node(f);
        QString error;
        const QString copy = f.logic->WorkingCopy(n, temp, error);
        ASSERT_FALSE(copy.isEmpty()) << error.toStdString();
        EXPECT_EQ(Read(copy), c.content);
        // Neither bit of the mask may be set: the owner cannot execute the copy and other users
        // cannot read it.
        EXPECT_EQ(QFileInfo(copy).permissions() & (QFile::ExeOwner | QFile::ReadOther),
                  QFile::Permissions());
        // A second request must return the same file, since a new copy would leave an edit in
        // progress behind.
        EXPECT_EQ(f.logic->WorkingCopy(n, temp, error), copy) << "made once";
    }
    QString error;
    // A folder has no working copy. The empty path signals this and error holds the reason.
    EXPECT_TRUE(f.logic->WorkingCopy(f.node("/assets/css/"), temp, error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

// Each edit goes in three steps: WorkingCopy gives a path, the file there is overwritten as an
// outside program would do, and FinishEdit brings the result into the model. The disk shows it
// after the save.
TEST(TemplateAssetsLogic, FinishedEditsAreSaved) {
    Fixture f;
    const QString temp = f.dir.filePath("session");
    QString error;
    // The imported file edited before the save keeps the import's content plus the edit.
    TFxnAssetNode* imported = f.logic->Import(f.dir.filePath("outside/logo.png"));
    Write(f.logic->WorkingCopy(imported, temp, error), "NEWPNG+edit");
    f.logic->FinishEdit(imported);
    TFxnAssetNode* css = f.node("/assets/css/site.css");
    Write(f.logic->WorkingCopy(css, temp, error), "p{}");
    f.logic->FinishEdit(css);
    // The file exists only in the tree so far, so the save has to create it with the edited
    // content.
    TFxnAssetNode* fresh = f.logic->NewFile();
    Write(f.logic->WorkingCopy(fresh, temp, error), "hello");
    f.logic->FinishEdit(fresh);
    EXPECT_EQ(f.save(), QStringList({"New File=hello", "css/", "css/site.css=p{}", "js/",
                                     "js/app.js=go()", "logo-1.png=NEWPNG+edit", "logo.png=PNG"}));
    // A save uses up the recorded actions, so a second one would not repeat them.
    EXPECT_TRUE(f.model.ActionList.isEmpty());
}

}  // namespace
