// The main window as an author meets it: start-up, new project, save, close, reopen, the
// unsaved-changes question, refused files, migration under the wait window, save as, backups,
// the quick access toolbar and the layout across restarts.
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>
#include <sqlite3.h>

#include <QDockWidget>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTextBrowser>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>

#include "MainFixture.h"
#include "shell/main/u_Cli_ImageLists.h"
#include "core/Fxn.Cli.FormBroadcast.h"
#include "core/Fxn.Cli.MainWindow.h"
#include "core/Fxn.Cli.Options.Global.h"
#include "core/Fxn.Cli.Services.Events.h"
#include "platform/container/Container.h"
#include "platform/ui/Docking.h"
#include "platform/ui/Ribbon.h"
#include "shell/main/Fxn.Cli.Forms.WaitStatus.h"
#include "shell/tree/fr_Cli_Toc.h"
#include "shell/main/fr_Cli_Welcome.h"
#include "shell/tree/m_Cli_TreeCommands.h"
#include "shell/main/w_Cli_NewProject.h"

using namespace fxn;
using namespace shelltest;

namespace {

// Runs one SQL statement on a closed project file, so that a test can age or advance its schema
// number. A failed ASSERT here leaves only this helper; the calling test runs on with the failure
// recorded.
void exec(const QString& file, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
    // EXPECT and not ASSERT: an early return here would skip the close below and leave the
    // database open while the test goes on to open the same file.
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// Holds a project's lock file as another instance would.
class HeldLock {
public:
    // The lock file sits beside the project with the text after the last dot replaced:
    // "locked.fxn" gives "locked.lck". The name passed in must therefore contain a dot.
    explicit HeldLock(const QString& project) {
        const QString lock = project.left(project.lastIndexOf(QLatin1Char('.'))) + ".lck";
        fd_ = ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CREAT, 0644);
        // flock ties the lock to this open file description, so another open of the same file
        // conflicts even inside this process; that lets one test process play two instances.
        // LOCK_NB makes a taken lock fail at once where the call would otherwise wait.
        locked_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    }
    ~HeldLock() {
        // Closing the descriptor gives the lock up; the lock file itself stays in the folder.
        if (fd_ >= 0) ::close(fd_);
    }
    // False when the open or the lock failed. A constructor can't use ASSERT, so the test has to
    // check this before it relies on the lock.
    bool locked() const { return locked_; }

private:
    // -1 stands for a file that was not opened, and the destructor then closes nothing.
    int fd_ = -1;
    bool locked_ = false;
};

IFxnCliServiceEvents& events() {
    return container::ServiceLocator::global().resolve<IFxnCliServiceEvents>();
}

// Tells whether a settings key exists below the program's branch. SetUp deletes Docking, Bars and
// Forms, so finding one of these later means that it was written during the current test.
bool hasKey(const char* sub) {
    const settings::RegistryKey root = settings::RegistryStore::currentUser().read();
    return root.openKey(QStringLiteral("Software\\Korvex Software\\Folionix\\V7\\") + sub) !=
           nullptr;
}

}  // namespace

// The fixture has already built and shown the window and let the events run, so this test only
// reads the state that a start without a project leaves.
TEST_F(MainWindow, StartsOnTheWelcomeFrameWithItsPanelsHidden) {
    ASSERT_NE(window->WelcomeFrame(), nullptr);
    EXPECT_EQ(window->CurrentFrame(), window->WelcomeFrame());
    EXPECT_FALSE(window->WelcomeFrame()->isHidden());
    for (const QString& name : window->dockManager->panelNames())
        EXPECT_FALSE(window->dockManager->isPanelVisible(name)) << name.toStdString();
    EXPECT_EQ(window->dockManager->centralPanel()->caption(), "Welcome to Folionix");
    EXPECT_EQ(window->barRibbon->visibleTabCaptions(),
              QStringList({"Home", "Write", "Insert", "Tools"}));
    EXPECT_EQ(window->barRibbon->quickAccessItems(),
              QStringList({"actnSave", "rvActionUndo", "rvActionRedo"}));
    EXPECT_EQ(window->windowTitle(), "Folionix");
    // The news feed is off: the viewer says so, as text.
    EXPECT_TRUE(window->WelcomeFrame()->NewsView()->toPlainText().startsWith(
        "The RSS news feed is disabled"));
}

// Every unit has joined its commands once the window stands: a handler given to a name no row of
// the command set has (a misspelling) would leave a dead button, and so would a rich-text action
// without its row.
TEST_F(MainWindow, EveryHandlerNamesACommandRow) {
    EXPECT_TRUE(general->UnknownActionNames().isEmpty())
        << general->UnknownActionNames().join(QStringLiteral(", ")).toStdString();
    // A deliberately misspelt name proves that the check above can fail: a list that stayed empty
    // whatever was registered would pass the first half but not this one.
    general->SetActionHandler(QStringLiteral("actnTocAddd"), [] {});
    EXPECT_EQ(general->UnknownActionNames(), QStringList{QStringLiteral("actnTocAddd")});
}

// Every command of the set runs something once the window stands: a command row whose handler
// never joined stays a disabled button for good. Drop-downs only open their menus and the rows
// made without a handler say so by their kind.
TEST_F(MainWindow, EveryCommandRowHasItsHandler) {
    // The names are gathered before the check, so one failing run lists every row without a
    // handler and not just the first.
    QStringList missing;
    for (const TFxnActionRow& row : TmodGeneral::ActionTable())
        if (row.Kind == TFxnActionKind::Command &&
            !general->Actions().hasHandler(QString::fromUtf8(row.Name)))
            missing << QString::fromUtf8(row.Name);
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QStringLiteral(", ")).toStdString();
}

TEST_F(MainWindow, OthersReachTheWindowThroughItsInterface) {
    IFxnCliMainWindow* main = FxnMainWindow();
    ASSERT_EQ(main, static_cast<IFxnCliMainWindow*>(window.get()));
    EXPECT_EQ(main->Window(), window.get());
    EXPECT_EQ(main->Panel("toc"), window->pnlToc);
    EXPECT_EQ(main->Panel("keywords"), window->pnlKeywords);
    EXPECT_EQ(main->Panel("topicproperties"), window->pnlTopicProperties);
    // A name that belongs to no panel gives null, as does an unknown ribbon control below; callers
    // of the interface have to test for it.
    EXPECT_EQ(main->Panel("editor"), nullptr);
    EXPECT_EQ(main->StatusBar(), window->statusBar());
    EXPECT_EQ(main->CurrentFrame(), window->WelcomeFrame());
    EXPECT_EQ(main->FrameForRole("welcome"), window->WelcomeFrame());
    EXPECT_NE(main->RibbonControl("Font name"), nullptr);
    EXPECT_NE(main->RibbonControl("barGroupGalleryStyles"), nullptr);
    EXPECT_EQ(main->RibbonControl("no such control"), nullptr);
    // Busy calls nest; an end without a begin changes nothing.
    main->BeginBusy();
    // Two begins and one end leave the window busy and disabled. The second end frees it, and the
    // third is the surplus one that must not disturb the state.
    main->BeginBusy();
    main->EndBusy();
    EXPECT_TRUE(main->IsBusy());
    EXPECT_FALSE(window->isEnabled());
    main->EndBusy();
    main->EndBusy();
    EXPECT_FALSE(main->IsBusy());
    EXPECT_TRUE(window->isEnabled());
    // A subscriber hears of every change of the current topic until it goes.
    QStringList seen;
    {
        // The subscription lives as long as this object. It dies at the end of the block, so the
        // change to C3 below is no longer heard, while the list stands outside the block to be
        // read afterwards.
        QObject context;
        main->OnCurrentTopicChanged(&context, [&](const QString& anId, const QString& aPrevious) {
            seen << anId + "<" + aPrevious;
        });
        main->SetCurrentIdTopic("A1");
        main->SetCurrentIdTopic("B2");
    }
    main->SetCurrentIdTopic("C3");
    // Each entry is the new id, "<" and the previous id. The first ends in "<" because no topic
    // was current before A1.
    EXPECT_EQ(seen, QStringList({"A1<", "B2<A1"}));
    EXPECT_EQ(main->CurrentIdTopic(), "C3");
}

TEST_F(MainWindow, ANewProjectThroughTheDialogGivesSixTopicsOnTwoLevels) {
    // The handler has to be set up before the command is triggered: the trigger doesn't return
    // until the dialog closes, and the handler's timer fires inside the dialog's own event loop.
    whenModal([](QWidget* w) {
        auto* dialog = qobject_cast<TwinNewProject*>(w);
        ASSERT_NE(dialog, nullptr);
        QPlainTextEdit* toc = dialog->edNewProjectToc;
        toc->setFocus();
        // Tab on a line indents it, Shift+Tab outdents it; neither moves the focus.
        QTextCursor c = toc->textCursor();
        c.movePosition(QTextCursor::Start);
        // textCursor() hands out a copy, so moving it has no effect on the editor until it is set
        // back.
        toc->setTextCursor(c);
        QTest::keyClick(toc, Qt::Key_Tab);
        EXPECT_TRUE(toc->toPlainText().startsWith("\tIntroduction"));
        QTest::keyClick(toc, Qt::Key_Backtab, Qt::ShiftModifier);
        QTest::keyClick(toc, Qt::Key_Backtab, Qt::ShiftModifier);  // nothing left to remove
        EXPECT_TRUE(toc->toPlainText().startsWith("Introduction"));
        EXPECT_EQ(dialog->focusWidget(), toc);  // within the dialog, whatever window is active
        dialog->edNewProjectTitle->setText("Guide");
        // The contents text is left as the dialog offered it, since the indent was undone again;
        // the six topics expected below come from that default text.
        QTest::mouseClick(dialog->btnCreateProject, Qt::LeftButton);
    });
    action("actnNewProject")->trigger();
    settle();
    ASSERT_TRUE(projects().GetProjectIsOpen());
    EXPECT_EQ(projects().GetProjectTitle(), "Guide");
    // outline() puts one tab before a caption for each level below the first, so the entries
    // without a tab are the top topics and the others are their children.
    EXPECT_EQ(outline(),
              QStringList({"Introduction", "\tWelcome", "\tWhat's new", "Getting Started",
                           "\tSystem requirements", "\tGetting help"}));
    // Creating a project writes no file of the user's choosing: it counts as modified and never
    // saved until the first save.
    EXPECT_TRUE(projects().GetProjectNeverSaved());
    EXPECT_TRUE(projects().GetProjectModified());
    // The first topic is the current one, focused in the expanded tree.
    EXPECT_EQ(connection->Topics().GetTopicCaption(window->CurrentIdTopic()), "Introduction");
    fxn::TfrCliToc* toc = fxn::FxnTreeCommands().TocPanel();
    ASSERT_NE(toc, nullptr);
    EXPECT_EQ(toc->tvToc()->FocusedId(), window->CurrentIdTopic());
    // Only the direct children of the project's root topic are looked at, which are the two
    // chapters here; both must be open for their subtopics to show.
    for (const QString& id : toc->tvToc()->ChildIds(connection->Topics().GetProjectTopic()))
        EXPECT_TRUE(toc->tvToc()->IsExpanded(id));
    // The panels come back once the welcome frame goes.
    settle();
    EXPECT_TRUE(window->dockManager->isPanelVisible("pnlToc"));
    EXPECT_NE(window->CurrentFrame(), window->WelcomeFrame());
}

// Cancel leaves no project behind, so the second run of the same command starts from the same
// state and can test the other button.
TEST_F(MainWindow, TheEmptyProjectButtonAndCancelOfTheDialog) {
    whenModal([](QWidget* w) {
        QTest::mouseClick(qobject_cast<TwinNewProject*>(w)->btnCancel, Qt::LeftButton);
    });
    action("actnNewProject")->trigger();
    EXPECT_FALSE(projects().GetProjectIsOpen());
    whenModal([](QWidget* w) {
        QTest::mouseClick(qobject_cast<TwinNewProject*>(w)->btnEmptyProject, Qt::LeftButton);
    });
    action("actnNewProject")->trigger();
    ASSERT_TRUE(projects().GetProjectIsOpen());
    EXPECT_TRUE(outline().isEmpty());
    EXPECT_EQ(projects().GetProjectLanguage(), 1033);
}

TEST_F(MainWindow, SaveAsksForAFileCloseAndReopenFromTheRecentProjects) {
    const QStringList lines = {"Alpha", "\tBeta", "\tGamma", "Delta"};
    // The empty file name makes a project without a file of its own, which is why the save below
    // has to ask for one.
    ASSERT_TRUE(general->NewProject("Kept", 1033, &lines, QString(), false));
    const QString file = path("kept.fxn");
    answerFileDialog(file);
    action("actnSave")->trigger();
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_FALSE(projects().GetProjectModified());
    // Both sides are resolved to canonical paths, since the temporary folder may be reached
    // through a link and the plain texts would then differ. A missing file would resolve to an
    // empty string.
    EXPECT_EQ(QFileInfo(projects().GetProjectName()).canonicalFilePath(),
              QFileInfo(file).canonicalFilePath());
    EXPECT_EQ(window->windowTitle(), "kept.fxn - Folionix");
    action("actnClose")->trigger();
    settle();
    EXPECT_FALSE(projects().GetProjectIsOpen());
    EXPECT_EQ(window->CurrentFrame(), window->WelcomeFrame());
    QListWidget* recent = window->WelcomeFrame()->RecentProjects();
    // At least one and not exactly one: SetUp doesn't clear the list of recent projects, so
    // entries of earlier tests may follow. The project used last comes first.
    ASSERT_GE(recent->count(), 1);
    EXPECT_EQ(QFileInfo(recent->item(0)->data(Qt::UserRole).toString()).canonicalFilePath(),
              QFileInfo(file).canonicalFilePath());
    // Its folder and the time it was opened on its second line.
    EXPECT_TRUE(recent->item(0)->text().startsWith("kept.fxn\n"))
        << recent->item(0)->text().toStdString();
    EXPECT_TRUE(recent->item(0)->text().contains("opened today at"));
    // A click selects it, a double click opens it.
    const QPoint at = recent->visualItemRect(recent->item(0)).center();
    QTest::mouseClick(recent->viewport(), Qt::LeftButton, {}, at);
    settle();
    EXPECT_FALSE(projects().GetProjectIsOpen());
    QTest::mouseDClick(recent->viewport(), Qt::LeftButton, {}, at);
    settle();
    ASSERT_TRUE(projects().GetProjectIsOpen());
    // Captions and indents equal to the lines given at creation show that both the order and the
    // levels survived the save and the reopening.
    EXPECT_EQ(outline(), lines);
}

TEST_F(MainWindow, ARecentProjectThatIsGoneIsOfferedForRemovalAndEnterOpensTheOthers) {
    const QStringList lines = {"Alpha"};
    ASSERT_TRUE(general->NewProject("Kept", 1033, &lines, QString(), false));
    const QString kept = path("kept.fxn");
    answerFileDialog(kept);
    action("actnSave")->trigger();
    action("actnClose")->trigger();
    settle();
    // Another project, saved and then gone from its folder.
    ASSERT_TRUE(general->NewProject("Gone", 1033, &lines, QString(), false));
    const QString gone = path("gone.fxn");
    answerFileDialog(gone);
    action("actnSave")->trigger();
    action("actnClose")->trigger();
    settle();
    ASSERT_TRUE(QFile::remove(gone));
    // The file was deleted behind the program's back, so the list is rebuilt here to notice it.
    // The project saved last stands first, ahead of the kept one.
    window->WelcomeFrame()->UpdateContent();
    QListWidget* recent = window->WelcomeFrame()->RecentProjects();
    ASSERT_GE(recent->count(), 2);
    EXPECT_TRUE(recent->item(0)->text().startsWith("gone.fxn\nnot found in "))
        << recent->item(0)->text().toStdString();
    // Opening it asks; No keeps it, Yes takes it off the list (and the settings), never opens.
    answers = {mrNo};
    // The signal is sent directly because whether one click or two activate an item depends on the
    // platform's style.
    emit recent->itemActivated(recent->item(0));
    settle();
    EXPECT_FALSE(projects().GetProjectIsOpen());
    EXPECT_TRUE(recent->item(0)->text().startsWith("gone.fxn"));
    answers = {mrYes};
    emit recent->itemActivated(recent->item(0));
    settle();
    EXPECT_FALSE(projects().GetProjectIsOpen());
    EXPECT_TRUE(recent->item(0)->text().startsWith("kept.fxn"))
        << recent->item(0)->text().toStdString();
    const settings::RegistryKey root = settings::RegistryStore::currentUser().read();
    // The pointer leads into the copy of the settings held by root, so root has to stay alive
    // while the values are read.
    const settings::RegistryKey* stored =
        root.openKey("Software\\Korvex Software\\Folionix\\V7\\RecentProjects");
    ASSERT_NE(stored, nullptr);
    for (const settings::RegistryValue& v : stored->values())
        EXPECT_FALSE(v.text.endsWith("gone.fxn")) << v.text.toStdString();
    // Enter on the other opens it.
    recent->setCurrentRow(0);
    recent->setFocus();
    QTest::keyClick(recent, Qt::Key_Return);
    settle();
    EXPECT_TRUE(projects().GetProjectIsOpen());
}

TEST_F(MainWindow, EnablingFollowsTheProjectAndCommandsWithoutHandlersStayDisabled) {
    // This row has a rule that an open project satisfies but no handler, so the missing handler
    // alone can keep it disabled.
    general->AddAction({.Name = "actnTestPending",
                        .Caption = "Pending command",
                        .Update = TFxnUpdateRule::ProjectIsOpen,
                        .Category = "Test"});
    // The two flags are the expected enabled states before and after a project is created. The
    // same table is checked twice, so a command that wrongly ignores the project fails in one of
    // the two passes.
    struct Case {
        const char* name;
        bool withoutProject;
        bool withProject;
    } cases[] = {
        {"actnNewProject", true, true},
        {"actnOpen", true, true},
        {"actnExit", true, true},
        {"actnImport", true, true},
        {"actnSave", false, true},
        {"actnSaveAs", false, true},
        {"actnClose", false, true},
        {"actnBackupProject", false, true},
        {"actnVacuumProject", false, true},
        // A row whose handler has not landed: disabled whatever the state.
        {"actnTestPending", false, false},
        {"rvActionFontBold", false, false},
        // Drop-downs follow their rule only.
        {"rvActionDummyEnabled", false, true},
        {"actnLibraryAdd", false, true},
        {"actnTopicKind", false, true},  // the first topic is current
        // The tree commands are the handlers of their actions.
        {"actnTocAdd", false, true},
        {"actnKeywordAdd", false, true},
    };
    for (const Case& c : cases) EXPECT_EQ(enabled(c.name), c.withoutProject) << c.name;
    const QStringList lines = {"A"};
    ASSERT_TRUE(general->NewProject("E", 1033, &lines, QString(), false));
    for (const Case& c : cases) EXPECT_EQ(enabled(c.name), c.withProject) << c.name;
    // A command whose handler lands joins its rule.
    general->SetActionHandler("actnTestPending", [] {});
    // The project is still open, so the rule already holds and the new handler is the only thing
    // that changed.
    EXPECT_TRUE(enabled("actnTestPending"));
    // The registry holds the table's rows and the one added here, nothing else.
    EXPECT_EQ(general->Actions().names().size(), qsizetype(TmodGeneral::ActionTable().size()) + 1);
}

TEST_F(MainWindow, ClosingWithUnsavedChangesAsks) {
    const QStringList lines = {"A"};
    ASSERT_TRUE(general->NewProject("U", 1033, &lines, QString(), false));
    // Cancel keeps the window and writes no layout.
    answers = {mrCancel};
    // close() returns false when the window refuses the close event, which is how a cancelled
    // question reaches the caller.
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(hasKey("Docking"));
    EXPECT_FALSE(hasKey("Forms"));
    // Exactly one question per attempt: asking twice about the same changes would show here as a
    // second entry.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Msg,
              "The current project has been modified. Do you want to save it first ?");
    // Yes, then a cancelled save-as dialog: the window stays.
    answers = {mrYes};
    // An empty path makes the helper reject the dialog. The Yes answer then leads to no save, and
    // the project must stay modified and the window open.
    answerFileDialog(QString());
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(projects().GetProjectModified());
    // No: it closes and keeps its layout.
    answers = {mrNo};
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(hasKey("Docking"));
    EXPECT_TRUE(hasKey("Bars"));
    EXPECT_TRUE(hasKey("Forms"));
}

TEST_F(MainWindow, RefusedFilesGiveTheirMessagesAndHelpContexts) {
    // The refused files are made from copies of one sound project, so that each differs from it
    // only in the property that gets it refused.
    const QString good = savedProject("good.fxn");
    const QString tooNew = path("new.fxn");
    ASSERT_TRUE(QFile::copy(good, tooNew));
    exec(tooNew, "UPDATE `fxnmeta` SET `value` = '8000' WHERE `key` = 'SchemaVersion'");
    const QString zip = path("zip.fxn");
    {
        // The inner block closes the file, and so flushes its four bytes to disk, before the
        // project is opened.
        QFile f(zip);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("PK\x03\x04");
    }
    const QString locked = path("locked.fxn");
    ASSERT_TRUE(QFile::copy(good, locked));
    // The lock has to outlast the loop below, since it goes with the object; it covers the copy's
    // lock file and leaves the first project free.
    HeldLock other(locked);
    ASSERT_TRUE(other.locked());
    struct Case {
        QString file;
        const char* text;
        int helpCtx;
    } cases[] = {
        {locked, "This project is already opened by another software or instance of Folionix.",
         158},
        {tooNew, "it has been edited with a newer version of Folionix", -1},
        {zip, "Please open it and save it using Folionix version 3.9 to convert it first.", 159},
        {path("missing.fxn"), "hasn't been able to open", -1},
    };
    for (const Case& c : cases) {
        // Clearing the list for each file lets the size check prove one message per refusal;
        // without it the second case would already count two.
        shown.clear();
        EXPECT_FALSE(general->OpenProject(c.file, false, false));
        ASSERT_EQ(shown.size(), 1u) << c.file.toStdString();
        EXPECT_TRUE(shown[0].Msg.contains(QLatin1String(c.text))) << shown[0].Msg.toStdString();
        EXPECT_TRUE(shown[0].Msg.contains(c.file)) << shown[0].Msg.toStdString();
        // -1 is the value expected where the message has no help page to offer.
        EXPECT_EQ(shown[0].HelpCtx, c.helpCtx) << c.file.toStdString();
        EXPECT_EQ(shown[0].DlgType, TMsgDlgType::mtError);
        EXPECT_FALSE(projects().GetProjectIsOpen());
    }
}

TEST_F(MainWindow, AMigrationAsksAndRunsUnderTheWaitWindow) {
    const QString good = savedProject("good.fxn");
    const QString older = path("older.fxn");
    ASSERT_TRUE(QFile::copy(good, older));
    exec(older, "UPDATE `fxnmeta` SET `value` = '6000' WHERE `key` = 'SchemaVersion'");
    // No: nothing opens, nothing is posted.
    answers = {mrNo};
    EXPECT_FALSE(general->OpenProject(older, false, false));
    // A reopening request would be a posted event. Letting the events run here gives it the chance
    // to show up before the check that nothing opened.
    settle();
    EXPECT_FALSE(projects().GetProjectIsOpen());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(
        shown[0].Msg,
        "This project can't be opened because it needs a migration first. Migrate this project "
        "to the newer Folionix file format ? This action can't be undone.");
    // Yes: the main window reopens it with the migration, disabled meanwhile.
    auto& wait = container::ServiceLocator::global().resolve<IFxnCliFormWaitStatus>();
    auto* waitWindow = dynamic_cast<TwinWaitStatus*>(&wait);
    ASSERT_NE(waitWindow, nullptr);
    bool disabledDuringOpen = false, waitShown = false;
    QString title;
    // The disabled window and the wait window exist only while the project is opening, so their
    // state is recorded from inside the opening and checked afterwards.
    auto probe = events().OnBeforeProjectOpen().Add([&] {
        disabledDuringOpen = !window->isEnabled();
        waitShown = waitWindow->isVisible();
        title = waitWindow->lblTitle->text();
    });
    answers = {mrYes};
    // The call returns false even on Yes: it only asks for the reopening, which the main window
    // carries out when the events run in the next line.
    EXPECT_FALSE(general->OpenProject(older, false, false));
    settle();
    // The handler refers to local variables of this test while the event belongs to a service that
    // outlives it, so it must be taken off before they go.
    events().OnBeforeProjectOpen().Remove(probe);
    EXPECT_TRUE(projects().GetProjectIsOpen());
    EXPECT_TRUE(disabledDuringOpen);
    EXPECT_TRUE(waitShown);
    EXPECT_EQ(title, "Migrating project");
    EXPECT_TRUE(window->isEnabled());
    EXPECT_FALSE(waitWindow->isVisible());
}

TEST_F(MainWindow, AFailedMigrationStillEnablesTheWindow) {
    const QString broken = path("broken.fxn");
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a project");
    }
    // The event goes straight to the window, past the question. Qt takes ownership of a posted
    // event, so it has to be made with new and must not be deleted here.
    QCoreApplication::postEvent(window.get(),
                                new TFxnBroadcastEvent(CM_OpenProjectWithMigration, broken));
    settle();
    EXPECT_FALSE(projects().GetProjectIsOpen());
    EXPECT_TRUE(window->isEnabled());
    // The cast is to a reference, so a service of another type would throw and fail the test where
    // a pointer cast would give null.
    EXPECT_FALSE(dynamic_cast<TwinWaitStatus&>(
                     container::ServiceLocator::global().resolve<IFxnCliFormWaitStatus>())
                     .isVisible());
}

TEST_F(MainWindow, SaveAsRefusesTheOpenFileAndAsksOnceBeforeOverwriting) {
    const QString file = savedProject("same.fxn");
    ASSERT_TRUE(general->OpenProject(file, false, false));
    answerFileDialog(file);
    // The open file exists as well, yet the only message is the refusal: the same-file check comes
    // before any question about overwriting.
    EXPECT_FALSE(general->SaveCurrentProjectAs());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Msg,
              "It is not possible to save as the same opened file. Please specify "
              "another file name to save to.");
    const QString other = path("other.fxn");
    {
        QFile f(other);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    shown.clear();
    answers = {mrCancel};
    answerFileDialog(other);
    EXPECT_FALSE(general->SaveCurrentProjectAs());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].Msg.startsWith("The file you are trying to save to already exists."))
        << shown[0].Msg.toStdString();
    shown.clear();
    answers = {mrYes};
    answerFileDialog(other);
    EXPECT_TRUE(general->SaveCurrentProjectAs())
        << (shown.size() > 1 ? shown.back().Msg.toStdString() : std::string());
    // One entry means that the overwrite was asked once and no error message followed it.
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(QFileInfo(projects().GetProjectName()).fileName(), "other.fxn");
}

TEST_F(MainWindow, SaveAsProposesTheProjectsOwnName) {
    // A saved project keeps its own path, and one without a folder gets the given folder. A never
    // saved project takes its title, even when it already has a temporary file name. The colon is
    // dropped from "Überblick: 概要", and a title of blanks becomes "Untitled".
    struct Case {
        const char* project;
        bool neverSaved;
        const char* title;
        const char* proposed;
    } cases[] = {
        {"/home/ann/manuals/harbour.fxn", false, "Harbour handbook",
         "/home/ann/manuals/harbour.fxn"},
        {"/tmp/new-3f2a.fxn", true, "Harbour handbook", "/home/ann/Projects/Harbour handbook.fxn"},
        {"", true, "Überblick: 概要", "/home/ann/Projects/Überblick 概要.fxn"},
        {"", true, "  ", "/home/ann/Projects/Untitled.fxn"},
        {"guide.fxn", false, "Guide", "/home/ann/Projects/guide.fxn"},  // a server's project
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.proposed);
        EXPECT_EQ(TmodGeneral::ProposedSaveAsFile(QString::fromUtf8(c.project), c.neverSaved,
                                                  QString::fromUtf8(c.title), "/home/ann/Projects"),
                  QString::fromUtf8(c.proposed));
    }
    // The dialog shows it: the saved project's name in its folder.
    const QString file = savedProject("mine.fxn");
    ASSERT_TRUE(general->OpenProject(file, false, false));
    QString shownName, shownFolder;
    whenModal([&](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(d, nullptr);
        // This is the object name of the name box inside Qt's own file dialog; a native dialog has
        // no such child, and the name would stay empty.
        if (auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            shownName = edit->text();
        shownFolder = d->directory().absolutePath();
        d->reject();
    });
    EXPECT_FALSE(general->SaveCurrentProjectAs());
    EXPECT_EQ(shownName, "mine.fxn");
    EXPECT_EQ(QFileInfo(shownFolder).canonicalFilePath(),
              QFileInfo(QFileInfo(file).absolutePath()).canonicalFilePath());
}

TEST_F(MainWindow, TheBackupNameUsesTheFileNameAndTheClock) {
    struct Case {
        const char* project;
        const char* expected;
    } cases[] = {{"/p/guide.fxn", "guide-backup-2024-03-05-14-07-09"},
                 {"guide.tar.fxn", "guide.tar-backup-2024-03-05-14-07-09"},
                 {"", "-backup-2024-03-05-14-07-09"}};
    // Only the last extension is cut off, so "guide.tar.fxn" keeps "guide.tar". Month, day and
    // time are padded to two digits: 5 March, 14:07:09 gives "03-05-14-07-09".
    const QDateTime at(QDate(2024, 3, 5), QTime(14, 7, 9));
    for (const Case& c : cases) EXPECT_EQ(TmodGeneral::BackupFileName(c.project, at), c.expected);
    const QString file = savedProject("guide.fxn");
    ASSERT_TRUE(general->OpenProject(file, false, false));
    // The clock is shared by the whole process, so it is set back to the real time once the
    // command has run; later tests would otherwise see 2024.
    TmodGeneral::Clock = [at] { return at; };
    QString proposed;
    whenModal([&](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        proposed = QFileInfo(d->selectedFiles().value(0)).fileName();
        // As a user types another name into the dialog's name box.
        d->setDirectory(dir.path());
        if (auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            edit->setText("guide-backup.fxn");
        // accept() is protected in QFileDialog but public in QDialog, hence the cast; the call
        // still reaches the file dialog's own version.
        static_cast<QDialog*>(d)->accept();
    });
    action("actnBackupProject")->trigger();
    TmodGeneral::Clock = [] { return QDateTime::currentDateTime(); };
    EXPECT_EQ(proposed, "guide-backup-2024-03-05-14-07-09.fxn");  // the dialog adds the extension
    EXPECT_TRUE(QFile::exists(path("guide-backup.fxn")));
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().Msg, "The project has been correctly backed up.");
}

TEST_F(MainWindow, QuickAccessChangesSurviveARestartButNotAReset) {
    EXPECT_TRUE(window->barRibbon->addToQuickAccess("actnOpen"));
    EXPECT_TRUE(window->barRibbon->removeFromQuickAccess("rvActionUndo"));
    // Closing is what writes the layout, so the restart is a close followed by Stop and Start;
    // without the close the changes would be lost.
    ASSERT_TRUE(window->close());
    Stop();
    Start();
    EXPECT_EQ(window->barRibbon->quickAccessItems(),
              QStringList({"actnSave", "rvActionRedo", "actnOpen"}));
    ASSERT_TRUE(window->close());
    Stop();
    auto& global = container::ServiceLocator::global().resolve<IFxnCliOptionsGlobal>();
    // The reset has to be set before the window is built, since the stored items are taken up
    // then. It is switched off again after the start because the option outlives this window.
    global.SetResetSettings(true);
    Start();
    global.SetResetSettings(false);
    EXPECT_EQ(window->barRibbon->quickAccessItems(),
              QStringList({"actnSave", "rvActionUndo", "rvActionRedo"}));
}

TEST_F(MainWindow, AStoredLayoutLackingAPanelGivesTheDesignedOne) {
    // A bare window with a single panel produces a layout in the real format that knows nothing of
    // the other panels, as an earlier set of panels would have left it.
    QMainWindow older;
    ui::DockManager fewer(&older);
    fewer.addPanel("pnlToc", "toc", new QWidget, Qt::LeftDockWidgetArea);
    const QString stored = QString::fromLatin1(fewer.saveLayout().toBase64());
    // The layout is planted between Stop and Start, so that the next window finds it when it is
    // built.
    Stop();
    settings::RegistryStore::currentUser().edit([&](settings::RegistryKey& root) {
        root.createKey("Software\\Korvex Software\\Folionix\\V7\\Docking")
            .writeString("Layout", stored);
    });
    Start();
    for (const char* name :
         {"pnlToc", "pnlLibrary", "pnlKeywords", "pnlFindResults", "pnlTopicProperties"})
        EXPECT_NE(window->dockManager->panel(name), nullptr) << name;
    // The designed layout once the welcome frame gives the panels back.
    window->SetCurrentFrame(window->FrameForRole("topiceditor"));
    settle();
    EXPECT_TRUE(window->dockManager->isPanelVisible("pnlToc"));
    EXPECT_FALSE(window->dockManager->isAutoHide("pnlToc"));
    EXPECT_TRUE(window->dockManager->isAutoHide("pnlKeywords"));
}

TEST_F(MainWindow, AMaximisedWindowComesBackMaximisedWithItsNormalPlace) {
    window->setGeometry(100, 120, 900, 640);
    settle();
    window->setWindowState(Qt::WindowMaximized);
    settle();
    ASSERT_TRUE(window->isMaximized());
    answers = {};
    ASSERT_TRUE(window->close());
    Stop();
    Start();
    EXPECT_TRUE(window->windowState() & Qt::WindowMaximized);
    // Leaving the maximised state brings out the normal size that was stored with it. Had the
    // maximised size been stored in its place, the comparison below would fail.
    window->setWindowState(Qt::WindowNoState);
    settle();
    EXPECT_EQ(window->geometry().size(), QSize(900, 640));
}

TEST_F(MainWindow, PlacementIsRestoredWithoutGrowing) {
    window->setGeometry(100, 120, 900, 640);
    settle();
    // The size is read back and not assumed, since the platform may adjust what was asked for.
    // Storing the size with the window's frame and restoring it without would make the window grow
    // at each restart.
    const QSize before = window->geometry().size();
    answers = {};
    ASSERT_TRUE(window->close());
    Stop();
    Start();
    EXPECT_EQ(window->geometry().size(), before);
    // The density rule and the on-screen rule.
    EXPECT_EQ(TwinMain::ScaledSize({800, 600}, 96, 144), QSize(1200, 900));
    EXPECT_EQ(TwinMain::ScaledSize({800, 600}, 0, 96), QSize(800, 600));
    const QList<QRect> screens = {QRect(0, 0, 1920, 1080)};
    // At x 1850 only 70 of the 800 pixels lie on the screen, so the window is centred: (1920 -
    // 800) / 2 = 560 and (1080 - 600) / 2 = 240. At x 1800 there are 120 pixels left to grab, and
    // it stays where it was.
    EXPECT_EQ(TwinMain::KeepOnScreen(QRect(1850, 100, 800, 600), screens, screens[0]).topLeft(),
              QPoint(560, 240));
    EXPECT_EQ(TwinMain::KeepOnScreen(QRect(1800, 100, 800, 600), screens, screens[0]).topLeft(),
              QPoint(1800, 100));
}

TEST_F(MainWindow, EveryCommandShowsAnIconOfItsOwn) {
    // The neutral icon (a grey square with a circle) stands for no drawing: no command a menu,
    // the ribbon or the command search shows is drawn with it.
    QStringList neutral;
    for (const QString& name : general->Actions().names()) {
        QAction* a = general->Actions().action(name);
        // An action without a caption is left out of the check, as there is nothing a menu or the
        // search could show for it.
        if (!a || a->text().isEmpty()) continue;
        if (a->property("imageIndex").toInt() == shell::kCommandImageNeutral) neutral << name;
    }
    EXPECT_TRUE(neutral.isEmpty()) << neutral.join(", ").toStdString();
}
