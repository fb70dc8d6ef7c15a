// The program's help: the page of each window as a table, the manual's description read and
// refused, the viewer's arguments and the browser's address; the manual the build makes holds
// every page the program asks for under its help context; F1 in the main window, the
// generation window and the library item dialog, and "Help on script syntax", open their pages.
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "MainFixture.h"
#include "data/client/Fxn.Data.LibraryItems.h"
#include "shell/library/m_Cli_LibraryCommands.h"
#include "shell/library/w_Cli_LibraryItem.h"
#include "shell/generation/w_Cli_Generator.h"
#include "shell/main/u_Cli_Help.h"
#include "shell/main/u_Cli_HelpLogic.h"
#include "platform/codeedit/CodeEditor.h"
#include "shell/templates/w_Cli_ScriptEditor.h"

using namespace fxn;
using namespace shelltest;

namespace {

// With FXN_BIN_DIR unset this yields "/Help" at the root of the disk, so the tests that read the
// manual depend on the variable being set by whoever runs them.
QString builtManual() {
    return qEnvironmentVariable("FXN_BIN_DIR") + QStringLiteral("/Help");
}

// The parent folders are made first because opening a file for writing doesn't create them. A
// failed ASSERT_TRUE records the failure and leaves only this helper, so the calling test carries
// on. The file is closed, and so flushed, when f goes out of scope, before the caller reads it.
void write(const QString& aPath, const QByteArray& aBytes) {
    QDir().mkpath(QFileInfo(aPath).absolutePath());
    QFile f(aPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(aBytes);
}

}  // namespace

TEST(HelpLogic, EachWindowOpensItsPage) {
    struct Case {
        const char* what;
        int helpContext;
        // Object names run from the innermost widget outwards, and the nearest one with a page
        // decides: frmTopicEditor inside winMain gives topic-editor, while tvLibrary has no page
        // and is passed over for frLibrary. A known help context beats the chain, so 1400 gives
        // conditions although winLibraryItem alone would give library; -1 and 77 both leave the
        // choice to the chain.
        QStringList chain;
        QString page;
    } cases[] = {
        {"the main window", -1, {"winMain"}, "main-window"},
        {"the editor frame inside it", -1, {"frmTopicEditor", "winMain"}, "topic-editor"},
        {"a widget without a page inside the library",
         -1,
         {"tvLibrary", "frLibrary", "winMain"},
         "library"},
        {"the generation window", -1, {"btnGenerate", "winGenerator"}, "outputs"},
        {"the library item dialog", -1, {"edItemName", "winLibraryItem"}, "library"},
        {"the script editor", -1, {"winScriptEditor"}, "script-api"},
        {"a dialog's help context wins", 1400, {"winLibraryItem"}, "conditions"},
        {"an unknown help context falls back to the windows", 77, {"winImport"}, "import"},
        {"nothing known", -1, {"winSomething", "QWidget"}, "welcome"},
        {"no window at all", -1, {}, "welcome"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TFxnHelpLogic::PageFor(c.helpContext, c.chain), c.page) << c.what;
}

TEST(HelpLogic, TheManualsDescriptionNamesFilesInsideItsFolderOnly) {
    QTemporaryDir dir;
    const QString root = dir.path();
    // One byte is enough content, since the "ok" row expects both parts to be accepted with these
    // files.
    write(root + "/ok/folionix.qhc", "x");
    write(root + "/ok/html/welcome.html", "x");
    write(root + "/ok/manual.ini",
          "[qthelp]\nnamespace=org.folionix.manual\nfolder=doc\ncollection=folionix.qhc\n"
          "[site]\nfolder=html\n");
    // The collection named here does exist, one folder over, so the row shows a refusal because of
    // where the path leads and not because the file is missing. With the site folder outside as
    // well, nothing usable is left and no manual is returned at all.
    write(root + "/outside/manual.ini",
          "[qthelp]\nnamespace=n\nfolder=doc\ncollection=../ok/folionix.qhc\n"
          "[site]\nfolder=/tmp\n");
    write(root + "/siteonly/html/welcome.html", "x");
    // An unusable collection must not take the site with it: the namespace is malformed and
    // missing.qhc is never written, yet the manual is still found, with an empty Collection and
    // its SiteFolder filled.
    write(root + "/siteonly/manual.ini",
          "[qthelp]\nnamespace=bad namespace!\nfolder=doc\ncollection=missing.qhc\n"
          "[site]\nfolder=html\n");
    struct Case {
        const char* folder;
        bool found;
        bool collection;
        bool site;
    } cases[] = {
        {"ok", true, true, true},
        {"outside", false, false, false},
        {"siteonly", true, false, true},
        {"missing", false, false, false},
    };
    for (const Case& c : cases) {
        const auto manual = TFxnHelpLogic::ReadManual(root + '/' + c.folder);
        ASSERT_EQ(manual.has_value(), c.found) << c.folder;
        // A row that expects no manual ends here, as there is no value to look into.
        if (!manual) continue;
        EXPECT_EQ(!manual->Collection.isEmpty(), c.collection) << c.folder;
        EXPECT_EQ(!manual->SiteFolder.isEmpty(), c.site) << c.folder;
    }
}

TEST(HelpLogic, TheViewerGetsTheCollectionAndTheBrowserThePage) {
    TFxnHelpManual both{"/m", "/m/folionix.qhc", "org.folionix.manual", "doc", "/m/html"};
    TFxnHelpManual site{"/m", "", "", "", "/m/html"};
    struct Case {
        const char* what;
        std::optional<TFxnHelpManual> manual;
        // An empty viewer stands for none installed. The viewer is chosen only when there is a
        // collection too; otherwise the page goes to the browser as a file address.
        QString page, viewer;
        QString program;
        QStringList arguments;
        QString url;
        bool message;
    } cases[] = {
        {"the viewer over the collection",
         both,
         "outputs",
         "/usr/bin/assistant",
         "/usr/bin/assistant",
         {"-collectionFile", "/m/folionix.qhc", "-showUrl",
          "qthelp://org.folionix.manual/doc/outputs.html"},
         "",
         false},
        {"no viewer: the site's page",
         both,
         "outputs",
         "",
         "",
         {},
         "file:///m/html/outputs.html",
         false},
        {"a viewer but no collection",
         site,
         "library",
         "/usr/bin/assistant",
         "",
         {},
         "file:///m/html/library.html",
         false},
        {"a page name that is no page",
         site,
         "../../etc/passwd",
         "",
         "",
         {},
         "file:///m/html/welcome.html",
         false},
        {"no manual", std::nullopt, "outputs", "/usr/bin/assistant", "", {}, "", true},
    };
    for (const Case& c : cases) {
        // Each row gives one outcome: a program with arguments, a url, or a message. An unknown
        // page such as ../../etc/passwd becomes welcome, so the name never reaches the path.
        const TFxnHelpLaunch l = TFxnHelpLogic::Launch(c.manual, c.page, c.viewer);
        EXPECT_EQ(l.Program, c.program) << c.what;
        EXPECT_EQ(l.Arguments, c.arguments) << c.what;
        EXPECT_EQ(l.Url, c.url) << c.what;
        EXPECT_EQ(!l.Message.isEmpty(), c.message) << c.what;
    }
}

// The manual beside the program has a page for every help id the program names, made from the
// topic with that help context.
TEST(HelpLogic, TheBuiltManualHoldsEveryPageUnderItsHelpContext) {
    const auto manual = TFxnHelpLogic::ReadManual(builtManual());
    ASSERT_TRUE(manual.has_value()) << builtManual().toStdString();
    ASSERT_FALSE(manual->Collection.isEmpty());
    ASSERT_FALSE(manual->SiteFolder.isEmpty());
    const QString project =
        qEnvironmentVariable("FXN_BIN_DIR") + QStringLiteral("/../docs/manual/folionix.fxn");
    sqlite3* db = nullptr;
    // Read-only without the create flag makes a missing project fail here instead of opening as a
    // new, empty database.
    ASSERT_EQ(
        sqlite3_open_v2(QFile::encodeName(project).constData(), &db, SQLITE_OPEN_READONLY, nullptr),
        SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(
        sqlite3_prepare_v2(db, "SELECT helpcontext FROM topics WHERE helpid = ?", -1, &st, nullptr),
        SQLITE_OK);
    for (const TFxnHelpPage& page : TFxnHelpLogic::Pages()) {
        EXPECT_TRUE(QFile::exists(manual->SiteFolder + '/' + page.HelpId + ".html")) << page.HelpId;
        // A statement that has been stepped refuses new bindings until it is reset, so the reset
        // comes before the bind on each pass.
        sqlite3_reset(st);
        // SQLITE_STATIC makes SQLite keep the pointer without copying the text, so HelpId must
        // outlive the step below; -1 reads up to the terminating zero.
        sqlite3_bind_text(st, 1, page.HelpId, -1, SQLITE_STATIC);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW) << page.HelpId;
        EXPECT_EQ(sqlite3_column_int(st, 0), page.HelpContext) << page.HelpId;
    }
    // The statement goes first, since sqlite3_close refuses a connection that still has one open.
    sqlite3_finalize(st);
    sqlite3_close(db);
}

namespace {

class Help : public MainWindow {
protected:
    void SetUp() override {
        MainWindow::SetUp();
        FxnSetHelpFolder(builtManual());
        kept = FxnHelpStarter;
        // The recorder replaces the real starter, so no viewer or browser opens during the tests.
        // It captures this fixture, which is why TearDown must put the kept starter back before
        // the fixture is destroyed.
        FxnHelpStarter = [this](const TFxnHelpLaunch& aLaunch) {
            launches.push_back(aLaunch);
            return true;
        };
        // An empty viewer path sends each launch to the browser's address, and pages() reads only
        // that Url.
        qputenv("FXN_ASSISTANT", "");
    }
    void TearDown() override {
        FxnHelpStarter = kept;
        FxnSetHelpFolder(QString());
        qunsetenv("FXN_ASSISTANT");
        MainWindow::TearDown();
    }
    // The page names of the launches so far.
    QStringList pages() const {
        QStringList out;
        for (const TFxnHelpLaunch& l : launches)
            out << QFileInfo(QUrl(l.Url).toLocalFile()).completeBaseName();
        return out;
    }
    std::function<bool(const TFxnHelpLaunch&)> kept;
    std::vector<TFxnHelpLaunch> launches;
};

}  // namespace

TEST_F(Help, F1InEachWindowOpensItsPage) {
    newProjectWithTopics("Help", {"One"});
    window->activateWindow();
    ASSERT_TRUE(fxn::test::focus(window.get()));
    // The key goes to the focused child when there is one, so F1 has to find its page by way of
    // the enclosing window, as it would for a user.
    QTest::keyClick(window->focusWidget() ? window->focusWidget() : window.get(), Qt::Key_F1);
    settle();
    ASSERT_EQ(pages(), QStringList{"main-window"});

    // The handler is set before the action is triggered, because a modal dialog holds up the
    // test's own code until it closes. Its reject() is what lets the trigger return.
    whenModal([](QWidget* w) {
        auto* dialog = qobject_cast<TwinGenerator*>(w);
        ASSERT_NE(dialog, nullptr) << w->metaObject()->className();
        QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_F1);
        dialog->reject();
    });
    action("actnGenerate")->trigger();
    settle();
    whenModal([](QWidget* w) {
        auto* dialog = qobject_cast<TwinLibraryItem*>(w);
        ASSERT_NE(dialog, nullptr) << w->metaObject()->className();
        QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_F1);
        dialog->reject();
    });
    FxnLibraryCommands().InsertOtherLibraryItem(kFxnLibKindPicture);
    settle();
    // The script editor is a window of its own: its help button asks for the script API.
    action("actnScriptEditor")->trigger();
    settle();
    TwinScriptEditor* editor = nullptr;
    // Hidden script editors are skipped, so the one picked is the window now on screen.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* e = qobject_cast<TwinScriptEditor*>(w); e && e->isVisible()) editor = e;
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(fxn::test::focus(editor->synEditor));
    editor->actnScriptHelp->trigger();
    settle();
    editor->close();
    settle();
    // The whole list is compared, so a request that launched twice, or not at all, fails as surely
    // as a wrong page.
    EXPECT_EQ(pages(), QStringList({"main-window", "outputs", "library", "script-api"}));
    // The site's pages: the browser gets the file address of a page that exists.
    for (const TFxnHelpLaunch& l : launches) {
        EXPECT_TRUE(l.Program.isEmpty());
        EXPECT_TRUE(QFile::exists(QUrl(l.Url).toLocalFile())) << l.Url.toStdString();
    }
}

TEST_F(Help, WithoutAManualTheAuthorIsTold) {
    QTemporaryDir empty;
    // The folder exists but has no manual.ini, so no manual is read. This setting replaces the one
    // from SetUp and lasts until TearDown clears it.
    FxnSetHelpFolder(empty.path());
    // The reply is queued before the action runs, ready for the message that the missing manual
    // brings up.
    answers = {mrOk};
    action("actnHelp")->trigger();
    settle();
    EXPECT_TRUE(launches.empty());
    // Stopping here on an empty list matters, since back() on one is undefined.
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().Msg, TFxnHelpLogic::MissingManualText());
}
