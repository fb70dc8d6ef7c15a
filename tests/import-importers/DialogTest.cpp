// The import dialog's rules: split settings and level rows, the folder scan, the file list and
// the run over it.
#include <QFile>

#include "Fixture.h"
#include "import/u_Cli_ImporterDocument.h"
#include "import/u_Cli_ImportDialogLogic.h"
#include "core/Fxn.Cli.Services.Events.h"

using namespace fxn;
using namespace fxn::test;

namespace {

// Turns the Checked flags of the level rows into one string, in row order, so a single comparison
// covers the whole list and a failure shows where a gap is. With the first two of nine rows
// checked the result is "xx.......".
QString checkedPrefix(const TFxnImportDialogLogic& d) {
    QString s;
    for (const auto& r : d.Levels()) s += r.Checked ? u'x' : u'.';
    return s;
}

}  // namespace

using Dialog = ImportFixture;

TEST_F(Dialog, SplitBoxFollowsTheExtension) {
    struct Case {
        // The upper-case "a.HTML" must enable the box like the lower-case names do, and "noext"
        // covers a path with no extension to go by.
        const char* file;
        bool enabled;
    } cases[] = {{"a.docx", true}, {"a.HTML", true}, {"a.md", true},    {"a.rvf", true},
                 {"a.txt", false}, {"a.chm", false}, {"a.epub", false}, {"noext", false}};
    for (const Case& c : cases) {
        TFxnImportDialogLogic d;
        // Starting from a path that allows splitting, with the box checked, means the later path
        // change is what has to clear the check. On a dialog that was never checked, the disabled
        // cases would pass without proving anything.
        d.SetFilePath("a.rtf");
        d.SetSplitChecked(true);
        d.SetFilePath(c.file);
        EXPECT_EQ(d.SplitEnabled(), c.enabled) << c.file;
        EXPECT_EQ(d.SplitChecked(), c.enabled) << c.file;  // unchecked when disabled
        EXPECT_EQ(d.SplitContentVisible(), d.SplitChecked()) << c.file;
    }
}

TEST_F(Dialog, LevelRowsStayACheckedPrefixAndReachTheImporter) {
    struct Case {
        const char* name;
        // The clicks are replayed in order on one dialog. Unchecking row 2 also clears the rows
        // after it, leaving "xx.......", and then checking row 4 fills in everything before it,
        // giving "xxxxx....", so rows 2 and 3 come back on without a click.
        std::vector<std::pair<int, bool>> clicks;  // row, checked
        // Mode 0 stands for font size and 1 for outline level. The caption, the importer's
        // SplitMode and the field read from the split levels are chosen below by the same test.
        int mode;
        QString prefix;
        // In font size mode the rows start at 20 and go down by one, so three checked rows give
        // 20, 19, 18. In outline mode row 0 is level 1.
        std::vector<int> values;  // of the importer's split levels
    } cases[] = {
        {"untouched", {}, 1, "xxxxxxxxx", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"uncheck level 3", {{2, false}}, 1, "xx.......", {1, 2}},
        {"then check level 5", {{2, false}, {4, true}}, 1, "xxxxx....", {1, 2, 3, 4, 5}},
        {"font sizes", {{3, false}}, 0, "xxx......", {20, 19, 18}},
        {"none", {{0, false}}, 1, ".........", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFxnImportDialogLogic d;
        d.SetFilePath(path("x.docx"));
        d.SetSplitChecked(true);
        // The mode is set before the clicks, so the clicks land on the rows of the mode under
        // test.
        d.SetSplitModeIndex(c.mode);
        for (auto [row, on] : c.clicks) d.SetLevelChecked(row, on);
        EXPECT_EQ(checkedPrefix(d), c.prefix);
        EXPECT_EQ(d.LevelColumnCaption(), c.mode == 0 ? "Font size" : "Outline level");
        // x.docx is not written anywhere and Import is not called. The importer is here just to
        // receive the settings that ConfigureImporter hands over.
        TFxnImporterDocument importer(path("x.docx"));
        d.ConfigureImporter(importer);
        // Split stays on in the "none" case too: a dialog with no level checked passes on an empty
        // level list, not a switched-off split.
        EXPECT_TRUE(importer.Split);
        EXPECT_EQ(importer.SplitMode, c.mode == 0 ? smFontSize : smOutlineLevel);
        std::vector<int> values;
        for (const auto& l : importer.SplitLevels)
            values.push_back(c.mode == 0 ? l.FontSize : l.OutlineLevel);
        EXPECT_EQ(values, c.values);
    }
}

TEST_F(Dialog, FolderScanListsKnownExtensionsAsWritten) {
    const QString folder = path("docs");
    // The names probe the filter: "g.tar.hlp" is listed by its last suffix, while "d.png" and
    // "noext" are left out. "b.DOC" is left out as well, so the scan compares the suffix in the
    // case it is written in.
    for (const char* f : {"a.txt", "b.DOC", "c.md", "d.png", "sub/e.rtf", "sub/deeper/f.epub",
                          "g.tar.hlp", "noext"})
        writeFile(folder + "/" + f, "x");
    // The link makes docs/sub reachable a second time as docs/loop. The recursive list below has
    // no "/loop" entry, so a scan that followed links would show up here as duplicates.
    QFile::link(folder + "/sub", folder + "/loop");
    struct Case {
        bool recurse;
        QStringList items;
    } cases[] = {
        {false, {"/a.txt", "/c.md", "/g.tar.hlp"}},
        {true, {"/a.txt", "/c.md", "/g.tar.hlp", "/sub/deeper/f.epub", "/sub/e.rtf"}},
    };
    for (const Case& c : cases) {
        TFxnImportDialogLogic d;
        d.SetFolderPath(folder);
        // Choosing a folder leaves the list out of date, which the highlight on the refresh action
        // signals until Refresh has run.
        EXPECT_TRUE(d.RefreshHighlighted());
        d.IncludeSubFolders = c.recurse;
        d.Refresh();
        EXPECT_FALSE(d.RefreshHighlighted());
        QStringList items;
        // An item's text is its path below the chosen folder with the leading slash kept, which is
        // why the expected names start with "/".
        for (const auto& i : d.FileList()) items << i.Text;
        EXPECT_EQ(items, c.items);
    }
}

TEST_F(Dialog, RunImportsEachFileAndFailsForAMissingOneWhileImportingTheRest) {
    const QString folder = path("set");
    writeFile(folder + "/b.txt", "bee");
    writeFile(folder + "/c.md", "# Sea\n\nwater\n");
    // The scan skips this file, so the list holds two entries and the run has nothing to report
    // about it.
    writeFile(folder + "/d.unknown", "?");
    TFxnImportDialogLogic d;
    // The active page decides what CloseQuery works on: here the file list of the folder page, not
    // a single file path.
    d.ActivePage = TFxnImportDialogLogic::tabFolder;
    d.SetFolderPath(folder);
    d.Refresh();
    ASSERT_EQ(d.FileList().size(), 2u);
    QFile::remove(folder + "/b.txt");  // vanished after the scan
    // One failed file is enough to keep the dialog open, yet the topic made from c.md stays. The
    // run neither stops at the first failure nor takes back what succeeded.
    EXPECT_FALSE(d.CloseQuery(true));
    EXPECT_EQ(tree(), QStringList{"c.md"});
    ASSERT_EQ(d.ErrorList().size(), 1u);
    EXPECT_EQ(d.ErrorList()[0].ErrorFile, folder + "/b.txt");
    // The message names the missing file.
    EXPECT_EQ(NotificationTexts(),
              QStringList{"Some files couldn't be imported. They might have an unknown format, be "
                          "unavailable, or already opened by another application.\n\n" +
                          folder + "/b.txt"});
    // The wait status must be hidden after a run with failures too, not just after a clean one.
    EXPECT_FALSE(FxnImportWaitStatusHeadless().Visible);
}

TEST_F(Dialog, CloseQueryCases) {
    writeFile(path("any.xyz"), "?");
    struct Case {
        const char* name;
        QString file;
        // This is the argument of CloseQuery: false stands for cancelling, which closes the dialog
        // without looking at the file. With true, a path of blanks counts as no file and keeps the
        // dialog open, whereas an unknown extension closes it without a message.
        bool ok;
        bool closes;
        QStringList messages;
    } cases[] = {
        {"cancel", "", false, true, {}},
        {"no file",
         "  ",
         true,
         false,
         {"Error importing file. No file specified or file doesn't exist. Please specify a valid "
          "file to import."}},
        {"unknown extension", path("any.xyz"), true, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Messages pile up in the shared notification service, so without this a case would also
        // see those of the case before it.
        Notifications()->Clear();
        TFxnImportDialogLogic d;
        d.SetFilePath(c.file);
        EXPECT_EQ(d.CloseQuery(c.ok), c.closes);
        EXPECT_EQ(NotificationTexts(), c.messages);
    }
    EXPECT_TRUE(tree().isEmpty());
}

TEST_F(Dialog, SplitSettingsOfTheDialogReachTheDocumentImport) {
    writeFile(path("book.md"), "# One\n\n1\n\n## Two\n\n2\n\n### Three\n\n3\n");
    TFxnImportDialogLogic d;
    d.SetFilePath(path("book.md"));
    d.SetSplitChecked(true);
    // Unchecking row 2 leaves levels 1 and 2. The level 3 heading then makes no topic and stays as
    // a paragraph in the topic above it, hence "2|Three|3".
    d.SetLevelChecked(2, false);
    EXPECT_TRUE(d.CloseQuery(true));
    EXPECT_EQ(tree(), (QStringList{"One", "  Two"}));
    EXPECT_EQ(content(topicByCaption("Two")).text, "2|Three|3");
}

// A folder import: a link from one imported file to another (in a subfolder or above it, with a
// fragment or not) becomes a topic link to the topic holding the anchor; one to a file the run
// did not import stays as it was.
TEST_F(Dialog, LinksBetweenTheFilesOfAFolderImportBecomeTopicLinks) {
    const QString folder = path("docs");
    writeFile(folder + "/index.md",
              "# Start\n\n[install](guide/install.md#Later-steps) [guide](guide/install.md) "
              "[plain](notes.txt)\n");
    writeFile(folder + "/guide/install.md",
              "# Install\n\n[back](../index.md)\n\n## Later steps\n\n<p><a id=\"Later-steps\">"
              "</a>then</p>\n");
    writeFile(folder + "/notes.txt", "plain");
    TFxnImportDialogLogic d;
    d.ActivePage = TFxnImportDialogLogic::tabFolder;
    d.SetFolderPath(folder);
    d.IncludeSubFolders = true;
    d.Refresh();
    // SetItemChecked takes the position in the file list, so the text file is looked up by its
    // name first instead of relying on the scan order.
    for (size_t i = 0; i < d.FileList().size(); ++i)
        if (d.FileList()[i].Text.endsWith(".txt"))
            d.SetItemChecked(int(i), false);  // the text file is only linked
    EXPECT_TRUE(d.CloseQuery(true));
    // install.md comes first and links back to index.md, whose topic does not exist yet at that
    // moment. Links between files can therefore be settled only once the topics of the run are
    // known.
    ASSERT_EQ(tree(), (QStringList{"install.md", "index.md"}));
    const QString index = topicByCaption("index.md"), install = topicByCaption("install.md");
    EXPECT_EQ(content(index).links,
              (QStringList{"topiclink," + install + ",Later-steps,", "topiclink," + install + ",,",
                           "urltopic,notes.txt,"}));
    EXPECT_EQ(content(install).links, QStringList{"topiclink," + index + ",,"});
}

class DialogWithoutProject : public ImportFixture {
protected:
    // Set in the constructor body, which runs after the base constructor and before gtest calls
    // SetUp, so the value is in place when the set-up starts.
    DialogWithoutProject() { openProject = false; }
};

TEST_F(DialogWithoutProject, ARunWithoutAProjectCreatesOne) {
    writeFile(path("n.txt"), "x");
    TFxnImportDialogLogic d;
    d.SetFilePath(path("n.txt"));
    EXPECT_TRUE(d.CloseQuery(true));
    EXPECT_TRUE(connection->Projects().GetProjectIsOpen());
    EXPECT_EQ(tree(), QStringList{"n.txt"});
}

TEST_F(DialogWithoutProject, AFailingProjectCreationImportsNothingAndLeavesNoProject) {
    writeFile(path("n.txt"), "x");
    IFxnCliServiceEvents& events =
        container::ServiceLocator::global().resolve<IFxnCliServiceEvents>();
    // The handler throws while the new project is being announced, which makes the creation fail
    // partway. The returned token is kept to take the handler off again.
    auto failing = events.OnAfterProjectNew().Add(
        [] { throw std::runtime_error("the new project cannot be set up"); });
    TFxnImportDialogLogic d;
    d.SetFilePath(path("n.txt"));
    EXPECT_FALSE(d.CloseQuery(true));
    // The events come from the global locator, and the second CloseQuery below raises them again.
    // With the handler still in place that retry would fail as well.
    events.OnAfterProjectNew().Remove(failing);
    // The second message ends without a file name, unlike the one for a missing file: the run
    // failed before it reached a file of its own.
    EXPECT_EQ(NotificationTexts(),
              (QStringList{"An error occurred while trying to create a new project",
                           "Some files couldn't be imported. They might have an unknown format, "
                           "be unavailable, or already opened by another application."}));
    // The project was already being created when the handler threw, so it has to be closed again
    // and not left open half set up.
    EXPECT_FALSE(connection->Projects().GetProjectIsOpen());
    EXPECT_FALSE(FxnImportWaitStatusHeadless().Visible);
    // The dialog stays open with its settings: the next try makes a project holding one topic.
    EXPECT_TRUE(d.CloseQuery(true));
    EXPECT_EQ(tree(), QStringList{"n.txt"});
}
