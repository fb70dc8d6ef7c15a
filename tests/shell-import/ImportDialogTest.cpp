// The import dialog in the running program: the widgets show the logic (split settings, level
// rows, the picked file with the open dialog's filter given back), a run makes the project with
// the dialog disabled under the wait window and the tree rebuilt once, the folder page and the
// failures that keep the dialog open, a compiled help file through the dialog, the command; and
// the new project dialog's prefill from help files.
#include <QCheckBox>
#include <QDirIterator>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTreeWidget>

#include "../TestFiles.h"
#include "../shell-main/MainFixture.h"
#include "Windows.h"
#include "data/client/Fxn.Data.Keywords.h"
#include "shell/main/Fxn.Cli.Forms.WaitStatus.h"
#include "shell/tree/fr_Cli_Toc.h"
#include "shell/tree/m_Cli_TreeCommands.h"
#include "platform/ui/TreeList.h"
#include "shell/analyzer/w_Cli_Import.h"
#include "shell/main/w_Cli_NewProject.h"

using namespace fxn;
using namespace shelltest;
using namespace fxn::test;

namespace {

// Both texts are compared whole with what the dialog reports, so a change of wording there has to
// be made here as well.
const QString kNoFile = QStringLiteral(
    "Error importing file. No file specified or file doesn't exist. Please specify a valid file "
    "to import.");
const QString kSomeFailed = QStringLiteral(
    "Some files couldn't be imported. They might have an unknown format, be unavailable, or "
    "already opened by another application.");

// A help project of three contents levels and one index entry, compiled by chmcmd into
// "help.chm" beside it; false when the compiler is missing or fails.
bool compileHelp(const QString& aFolder) {
    // One contents or index item in the sitemap form of HTML Help: a caption and the page it leads
    // to.
    auto entry = [](const char* name, const char* page) {
        return QByteArray("<li><object type=\"text/sitemap\"><param name=\"Name\" value=\"") +
               name + "\"><param name=\"Local\" value=\"" + page + "\"></object>\n";
    };
    writeFile(aFolder + "/help.hhp",
              "[OPTIONS]\nCompiled file=help.chm\nContents file=toc.hhc\nIndex file=index.hhk\n"
              "Default topic=intro.htm\nTitle=Fixture\n\n[FILES]\nintro.htm\nchild.htm\n"
              "grand.htm\nother.htm\n");
    // A list that follows an item holds its children. Child is therefore one level below Intro and
    // Grand two, while Other is back at the top, which outline() later gives as one tab per level.
    writeFile(aFolder + "/toc.hhc", "<html><body><ul>\n" + entry("Intro", "intro.htm") + "<ul>" +
                                        entry("Child", "child.htm") + "<ul>" +
                                        entry("Grand", "grand.htm") + "</ul></ul>\n" +
                                        entry("Other", "other.htm") + "</ul></body></html>\n");
    writeFile(aFolder + "/index.hhk",
              "<html><body><ul>\n" + entry("alpha", "other.htm") + "</ul></body></html>\n");
    for (const char* page : {"intro", "child", "grand", "other"})
        writeFile(aFolder + "/" + page + ".htm",
                  QByteArray("<html><body><p>") + page + " text</p></body></html>");
    QProcess p;
    // The project names its files without a folder, so the compiler has to run in the folder that
    // holds them.
    p.setWorkingDirectory(aFolder);
    p.start(QStringLiteral("chmcmd"), {QStringLiteral("help.hhp")});
    // waitForStarted is false when chmcmd is not installed, and the later checks are then skipped.
    // The run may take up to 60 seconds, and the output file must exist besides the exit code
    // being 0.
    return p.waitForStarted() && p.waitForFinished(60000) && p.exitCode() == 0 &&
           QFileInfo::exists(aFolder + "/help.chm");
}

// The importers' private folders left in the temporary folder.
QStringList importFolders() {
    return QDir(QDir::tempPath()).entryList({QStringLiteral("fxn-import-*")}, QDir::AllEntries);
}

class Import : public MainWindow {
protected:
    QStringList messages() const {
        QStringList out;
        for (const auto& s : shown) out << s.Msg;
        return out;
    }
    QStringList levelValues(TwinImport& d) {
        QStringList out;
        for (int i = 0; i < 9; ++i) {
            // Each of the nine rows becomes one text, "x20" for a checked row with the value 20
            // and ".18" for an unchecked one with 18.
            QTreeWidgetItem* row = d.tvLevels->topLevelItem(i);
            out << (row->checkState(0) == Qt::Checked ? QStringLiteral("x") : QStringLiteral(".")) +
                       row->data(1, Qt::EditRole).toString();
        }
        return out;
    }
};

}  // namespace

TEST_F(Import, TheWidgetsShowTheSplitSettingsAndThePickedFile) {
    ASSERT_FALSE(projects().GetProjectIsOpen());
    const QString md = path("notes.md");
    writeFile(md, "# One\n\ntext\n");
    TwinImport d(window.get());
    d.show();
    settle();
    EXPECT_EQ(d.pcImport->currentWidget(), d.tabFile);
    // With no file chosen there is nothing to split, so the box is disabled and its panel hidden.
    EXPECT_FALSE(d.cbSplit->isEnabled());
    EXPECT_FALSE(d.pnlSplitContent->isVisible());
    EXPECT_EQ(d.edFilePath->property("Tag").toInt(), -99);
    EXPECT_EQ(d.edFolderPath->property("Tag").toInt(), -99);

    QFileDialog& open = general->OpenDialog();
    // The open dialog is shared with the rest of the program. The import may set its own filter
    // for the pick, but the former list must be back afterwards.
    const QStringList filters = open.nameFilters();
    answerFileDialog(md);
    d.PickFile();
    EXPECT_EQ(QFileInfo(d.edFilePath->text()).fileName(), QStringLiteral("notes.md"));
    EXPECT_EQ(open.nameFilters(), filters);
    EXPECT_TRUE(d.cbSplit->isEnabled());
    d.cbSplit->setChecked(true);
    EXPECT_TRUE(d.pnlSplitContent->isVisible());
    EXPECT_TRUE(d.rbSplitModeOutline->isChecked());
    EXPECT_EQ(d.tvLevels->headerItem()->text(1), QStringLiteral("Outline level"));

    d.rbSplitModeFontSize->setChecked(true);
    EXPECT_EQ(d.tvLevels->headerItem()->text(1), QStringLiteral("Font size"));
    // Changing the mode refills the rows as well as the heading: nine font sizes from 20 down to
    // 12.
    EXPECT_EQ(levelValues(d),
              QStringList({"x20", "x19", "x18", "x17", "x16", "x15", "x14", "x13", "x12"}));
    // The checked rows stay one unbroken run from the top. Clearing the third clears all below it
    // and leaves 20 and 19; checking the fifth then fills the gap above it, which gives five.
    d.tvLevels->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(levelValues(d),
              QStringList({"x20", "x19", ".18", ".17", ".16", ".15", ".14", ".13", ".12"}));
    d.tvLevels->topLevelItem(4)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(levelValues(d).join(QString()).count(u'x'), 5);

    // Typing a path has the same effect as picking a file. For a .txt file the split is not just
    // disabled but also unchecked, so a choice made for the earlier file does not linger.
    d.edFilePath->setText(path("notes.txt"));
    EXPECT_FALSE(d.cbSplit->isEnabled());
    EXPECT_FALSE(d.cbSplit->isChecked());
    EXPECT_FALSE(d.pnlSplitContent->isVisible());

    EXPECT_EQ(unnamedControls(&d), QStringList());
    saveScreenshot(&d, QStringLiteral("import-file"));
    d.galImport->setCurrentRow(1);
    EXPECT_EQ(d.pcImport->currentWidget(), d.tabFolder);
    EXPECT_EQ(d.Logic().ActivePage, TFxnImportDialogLogic::tabFolder);
    EXPECT_EQ(unnamedControls(&d), QStringList());
    saveScreenshot(&d, QStringLiteral("import-folder"));
    d.done(QDialog::Rejected);
}

TEST_F(Import, AnImportWithNoProjectOpenMakesOneWhileTheDialogWaits) {
    ASSERT_FALSE(projects().GetProjectIsOpen());
    const QString md = path("guide.md");
    writeFile(md, "# First\n\nfirst text\n\n# Second\n\nsecond text\n");
    TwinImport d(window.get());
    d.show();
    settle();
    d.edFilePath->setText(md);
    d.cbSplit->setChecked(true);
    // What the wait window and the dialog are while the wait window shows.
    bool disabledDuringRun = false;
    QWidget* waitParent = nullptr;
    // The wait window is a single object held by the locator, so it can be fetched and watched
    // before the import shows it.
    QWidget* wait =
        container::ServiceLocator::global().resolve<IFxnCliFormWaitStatus>().GetFormObject();
    // Watches for the moment the wait window is shown; returning false lets the event go on to the
    // window as usual.
    struct ShowSpy : QObject {
        std::function<void()> onShow;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Show) onShow();
            return false;
        }
    } spy;
    // Parent and enabled state are read at that moment because they can be different again once
    // the click has returned: the dialog must be enabled again by then.
    spy.onShow = [&] {
        waitParent = wait->parentWidget();
        disabledDuringRun = !d.isEnabled();
    };
    wait->installEventFilter(&spy);
    // The tree is rebuilt once from the filled table; no row reaches it on its own.
    ASSERT_NE(FxnTreeCommands().TocPanel(), nullptr);
    ui::TreeList* tree = FxnTreeCommands().TocPanel()->tvToc();
    // The counter runs on for the life of the tree, so the test compares the difference and not
    // the value.
    const int rebuilds = tree->RebuildCount();
    int rowsArrived = 0;
    const auto arrivals = QObject::connect(tree->Model(), &QAbstractItemModel::rowsInserted,
                                           [&rowsArrived] { ++rowsArrived; });
    d.btnImport->click();
    settle();
    // The connection refers to a local counter while the tree belongs to the main window, so it is
    // cut as soon as the count is complete.
    QObject::disconnect(arrivals);
    wait->removeEventFilter(&spy);
    EXPECT_EQ(tree->RebuildCount() - rebuilds, 1);
    EXPECT_EQ(rowsArrived, 0);
    EXPECT_EQ(messages(), QStringList());
    EXPECT_FALSE(d.isVisible());
    EXPECT_TRUE(d.isEnabled());
    EXPECT_TRUE(disabledDuringRun);
    EXPECT_EQ(waitParent, &d);
    ASSERT_TRUE(projects().GetProjectIsOpen());
    // One topic for each of the two headings shows that the split was applied, not just the file
    // read.
    EXPECT_EQ(outline(), QStringList({"First", "Second"}));
}

TEST_F(Import, TheFolderPageAndTheRunsThatKeepTheDialogOpen) {
    const QString folder = path("docs");
    // The list expected below holds a.txt and sub/d.md; the two .DOC files and the picture are
    // left out.
    for (const char* f : {"a.txt", "B.DOC", "c.DOC", "sub/d.md", "e.png"})
        writeFile(folder + "/" + f, "x");
    TwinImport d(window.get());
    d.show();
    settle();
    d.galImport->setCurrentRow(1);
    d.edFolderPath->setText(folder);
    // Bold marks a file list that no longer fits the folder typed in. Refresh fills the list and
    // takes the mark away.
    EXPECT_TRUE(d.lblFillListRefresh->font().bold());
    // Set before the refresh, as sub/d.md would not be listed without it.
    d.cbIncludeSubFolders->setChecked(true);
    d.Refresh();
    EXPECT_FALSE(d.lblFillListRefresh->font().bold());
    QStringList items;
    for (int i = 0; i < d.lbFileList->count(); ++i) items << d.lbFileList->item(i)->text();
    EXPECT_EQ(items, QStringList({"/a.txt", "/sub/d.md"}));

    // The cases run in order on the same dialog. The second has to check all files again after the
    // first cleared them, and it deletes a.txt after the list was filled, so the list still names
    // a file that is gone. Its message is the general text, an empty line and the full path.
    struct Case {
        const char* name;
        std::function<void()> prepare;
        QString message;
    } cases[] = {
        {"check none", [&] { d.lblFileListCheckNone->linkActivated(QStringLiteral("#")); },
         kNoFile},
        {"a missing first file",
         [&] {
             d.lblFileListCheckAll->linkActivated(QStringLiteral("#"));
             QFile::remove(folder + "/a.txt");
         },
         kSomeFailed + QStringLiteral("\n\n") + folder + QStringLiteral("/a.txt")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorded messages pile up over the test, so each run starts from an empty list.
        shown.clear();
        c.prepare();
        d.btnImport->click();
        settle();
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(d.isEnabled());
        // Exactly one message for each run, with the dialog still open and enabled for another
        // try.
        EXPECT_EQ(messages(), QStringList{c.message});
    }
    // The second file of the failed run was imported all the same.
    EXPECT_EQ(outline(), QStringList{"d.md"});
    d.done(QDialog::Rejected);
}

TEST_F(Import, ACompiledHelpFileGivesItsTopicsAndKeywords) {
    if (!compileHelp(path("help"))) GTEST_SKIP() << "chmcmd is not available";
    // The import's work folders are looked for in a temporary folder of this test's own: other
    // tests running at the same time make and remove theirs in the shared one.
    struct OwnTempFolder {
        // Both members are set before the constructor's body changes the variable, so they hold
        // the former state. Had tells a variable that was empty from one that was not set, and the
        // destructor restores either one at whatever point the test ends.
        QByteArray Saved = qgetenv("TMPDIR");
        bool Had = qEnvironmentVariableIsSet("TMPDIR");
        explicit OwnTempFolder(const QString& aPath) {
            QDir().mkpath(aPath);
            qputenv("TMPDIR", QFile::encodeName(aPath));
        }
        ~OwnTempFolder() { Had ? qputenv("TMPDIR", Saved) : qunsetenv("TMPDIR"); }
    } ownTemp(path("tmp"));
    // Taken after the variable is changed, since QDir::tempPath reads TMPDIR on Unix; both
    // listings then look at the same folder.
    const QStringList before = importFolders();
    TwinImport d(window.get());
    d.show();
    settle();
    d.edFilePath->setText(path("help/help.chm"));
    d.btnImport->click();
    settle();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(messages(), QStringList());
    EXPECT_EQ(outline(), QStringList({"Intro", "\tChild", "\t\tGrand", "Other"}));
    QStringList keywords;
    for (const auto& k : connection->Keywords().GetKeywordList(false)) keywords << k.Caption;
    EXPECT_EQ(keywords, QStringList{"alpha"});
    // The import must have removed its work folder by the time the dialog is closed.
    EXPECT_EQ(importFolders(), before);
}

TEST_F(Import, TheCommandShowsTheDialogModally) {
    QString shownClass;
    // Set up before the command is triggered, because a modal dialog does not return until it is
    // closed, and the callback is what closes it.
    whenModal([&](QWidget* w) {
        // The class name from the meta object includes the namespace, which the expected text
        // therefore has too.
        shownClass = QString::fromLatin1(w->metaObject()->className());
        static_cast<QDialog*>(w)->reject();
    });
    ASSERT_TRUE(enabled("actnImport"));
    action("actnImport")->trigger();
    settle();
    EXPECT_EQ(shownClass, QStringLiteral("fxn::TwinImport"));
}

TEST_F(Import, TheNewProjectDialogTakesItsContentsFromHelpFiles) {
    if (!compileHelp(path("help"))) GTEST_SKIP() << "chmcmd is not available";
    writeFile(path("broken.chm"), "not a compiled help file");
    const QString tree = QStringLiteral("Intro\n\tChild\n\t\tGrand\nOther");
    // The compiled file and its project source must give the same tree. The corrupt file leaves
    // the memo as it was and reports two messages, the last of which is compared below.
    struct Case {
        const char* name;
        QString file;
        QString toc;  // empty: the memo keeps its text
        int errors;
    } cases[] = {
        {"compiled", path("help/help.chm"), tree, 0},
        {"project", path("help/help.hhp"), tree, 0},
        {"corrupt", path("broken.chm"), QString(), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shown.clear();
        // A new dialog for every case, so that the contents taken from one file cannot pass for
        // those of the next.
        TwinNewProject dialog(window.get());
        dialog.show();
        settle();
        // Read once the dialog is shown, so it is the dialog's own starting text that a failed
        // import has to leave in place.
        const QString before = dialog.edNewProjectToc->toPlainText();
        dialog.ImportTableOfContents(c.file);
        EXPECT_EQ(dialog.edNewProjectToc->toPlainText(), c.toc.isEmpty() ? before : c.toc);
        // The list handed on by the dialog has to agree line by line with what the memo shows.
        EXPECT_EQ(dialog.TableOfContents().join(u'\n'), c.toc.isEmpty() ? before : c.toc);
        // Stops the test on a wrong count, so that back() below is not called on an empty list.
        ASSERT_EQ(int(shown.size()), c.errors);
        if (c.errors) {
            EXPECT_EQ(shown.back().Msg,
                      QStringLiteral("An error occurred while decompiling the help file"));
        }
        // Taking over the contents only prefills the dialog; no project may be opened by it.
        EXPECT_FALSE(projects().GetProjectIsOpen());
        dialog.reject();
    }
}
