// The parts of the main window that need no project: the enabling rules as pure predicates, the
// frame hooks, the wait window, the keys (one check over every binding), zoom, the news feed
// reader, project file drops, and screenshots of the window for a look.
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QDockWidget>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QSet>
#include <QSlider>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>
#include <QTreeView>
#include <QStandardItemModel>

#include "MainFixture.h"
#include "core/Fxn.Cli.FormBroadcast.h"
#include "core/Fxn.Cli.Options.Settings.h"
#include "core/Fxn.Cli.Services.Events.h"
#include "platform/container/Container.h"
#include "platform/ui/Docking.h"
#include "platform/ui/Ribbon.h"
#include "shell/main/Fxn.Cli.Forms.WaitStatus.h"
#include "shell/main/fr_Cli_Base.h"
#include "shell/main/fr_Cli_Welcome.h"
#include "shell/main/u_Cli_ImageLists.h"

using namespace fxn;
using namespace shelltest;

// The snapshots grow from one another by copying: open adds a project and its trees, root adds a
// selected top-level topic, and topic is the same selection no longer at top level. Neighbouring
// rows therefore differ by one fact, and a failing row points at the fact its rule misread. A new
// field set on an early snapshot reaches each one copied from it.
TEST(CommandRules, SelectionRulesFollowTheSnapshot) {
    using R = TFxnUpdateRule;
    TFxnCommandSnapshot open;
    open.ProjectOpen = open.MainWindow = open.TocTree = open.KeywordTree = open.LibraryTree = true;
    TFxnCommandSnapshot root = open;
    root.TopicCurrent = root.TopicTopLevel = true;
    root.TopicsSelected = 1;
    TFxnCommandSnapshot topic = root;
    topic.TopicTopLevel = false;
    // Starts from the ordinary topic, so a rule that needs both a topic and a library item finds
    // its topic half fulfilled. What is left to decide the row is the item's id and kind.
    auto library = [&](const char* id, int kind) {
        TFxnCommandSnapshot s = topic;
        s.LibraryCurrent = true;
        s.LibraryId = QLatin1String(id);
        s.LibraryKind = kind;
        return s;
    };
    const TFxnCommandSnapshot none;
    const TFxnCommandSnapshot rootItem = library("0dd8935649914c1c90bdaf93ae2e51bf", -1);
    // The system variable and the folder share the id AB, so only the kind can explain why one may
    // be edited and the other may not.
    const TFxnCommandSnapshot sysVar = library("AB", 4), folder = library("AB", 8),
                              picture = library("AB", 1);
    struct Case {
        R rule;
        // A reference, not a copy: the snapshots named above must stay as they are until the loop
        // has read the table.
        const TFxnCommandSnapshot& state;
        bool enabled;
    } cases[] = {
        {R::ProjectIsOpen, none, false},
        {R::ProjectIsOpen, open, true},
        // The project's root topic: rename yes, delete, moves and properties no.
        {R::ProjectIsOpenAndTopicOrProjectSelected, root, true},
        {R::ProjectIsOpenAndTopicSelected, root, false},
        {R::TocDelete, root, false},
        {R::ProjectIsOpenAndTopicSelected, topic, true},
        {R::TocRename, root, true},
        {R::TocRename, open, false},
        // Library: the root item (any letter case) and system variables are not edited; folders
        // are not inserted.
        {R::ProjectIsOpenAndLibraryItemSelectedNotSystem, rootItem, false},
        {R::ProjectIsOpenAndLibraryItemSelectedNotSystem, sysVar, false},
        {R::ProjectIsOpenAndLibraryItemSelectedNotSystem, folder, true},
        {R::ProjectIsOpenAndTopicAndLibraryItemSelected, folder, false},
        {R::ProjectIsOpenAndTopicAndLibraryItemSelected, rootItem, false},
        {R::ProjectIsOpenAndTopicAndLibraryItemSelected, picture, true},
        {R::ProjectIsOpenAndTopicAndKeywordSelected, topic, false},
        {R::Save, open, false},
        {R::SaveAs, open, true},
        {R::SearchLocate, none, false},
    };
    // The rule is handed the opposite of the expected answer as the current state. A rule that
    // merely gave the current state back would fail on each row: Save on open is passed true and
    // has to return false.
    for (const Case& c : cases)
        EXPECT_EQ(FxnUpdateRuleEnables(c.rule, c.state, !c.enabled), c.enabled) << int(c.rule);
    // The server rules leave the state alone without a channel.
    for (bool current : {false, true}) {
        // Both values are tried because a rule with a fixed answer would still agree with one of
        // them.
        EXPECT_EQ(FxnUpdateRuleEnables(R::ServerIsConnected, none, current), current);
        EXPECT_EQ(FxnUpdateRuleEnables(R::None, open, current), current);
    }
    TFxnCommandSnapshot results;
    // The same list is used for two rules that must disagree: having lines is enough for clearing
    // it, while locating also depends on which line is selected.
    results.FindResultLines = 3;
    results.FindResultSelected = 0;  // the header line
    EXPECT_TRUE(FxnUpdateRuleEnables(R::SearchClearResults, results, false));
    EXPECT_FALSE(FxnUpdateRuleEnables(R::SearchLocate, results, true));
    TFxnCommandSnapshot special;
    special.RichEditTarget = special.RichEditShowsSpecialChars = true;
    // Starts false, so the later check proves that the rule wrote through the pointer. The enabled
    // state is the return value and the check mark travels apart from it.
    bool checked = false;
    EXPECT_TRUE(FxnUpdateRuleEnables(R::ShowSpecialChars, special, false, &checked));
    EXPECT_TRUE(checked);
}

TEST(CommandTable, NamesAreUniqueAndTheLayoutPlacesOnlyKnownActions) {
    QSet<QString> names;
    // The name is looked up before the comma expression adds it; the iterator that insert returns
    // is dropped and true takes its place. A second row with the same name therefore fails at the
    // lookup and is reported by name.
    for (const TFxnActionRow& row : TmodGeneral::ActionTable())
        EXPECT_TRUE(!names.contains(row.Name) && (names.insert(row.Name), true)) << row.Name;
    // The layout refers to actions by name only, so a misspelt or removed action shows up here as
    // a placed name that has no row in the table.
    const QStringList placed = FxnRibbonLayoutActionNames();
    for (const QString& name : placed) EXPECT_TRUE(names.contains(name)) << name.toStdString();
    // Every command can be reached: placed, found by the command search (its caption) or by its
    // key; a drop-down only opens its menu.
    for (const TFxnActionRow& row : TmodGeneral::ActionTable()) {
        if (row.Kind == TFxnActionKind::DropDown) continue;
        // An unplaced row has the first character of its caption read, so its caption pointer must
        // not be null; an empty string is allowed and counts as no caption. Such a row then needs
        // one of the three kinds of key: a named shortcut, a fixed key text or a standard key.
        const bool reachable = placed.contains(QLatin1String(row.Name)) || *row.Caption ||
                               row.ShortcutId || row.Keys ||
                               row.Standard != QKeySequence::UnknownKey;
        EXPECT_TRUE(reachable) << row.Name;
    }
}

namespace {

// Each hook writes its name to the log, so the test can compare both which hooks ran and in what
// order. OnShow logs before it passes on to the base class; if it did so afterwards, hooks run by
// the base would appear ahead of it.
class HookFrame : public TfrmBase {
public:
    QStringList calls;
    void OnFirstTimeShown() override { calls << "first"; }
    void OnShow() override {
        calls << "show";
        TfrmBase::OnShow();
    }
    void OnHide() override { calls << "hide"; }
    void UpdateContent() override { calls << "update"; }
};

}  // namespace

TEST_F(MainWindow, FrameHooksRunInOrderBeforeTheChange) {
    HookFrame frame;
    // The steps work on one frame and build on each other, so their order matters. Showing it for
    // the first time gives first, show and update; showing it again after hiding gives only show
    // and update, which proves that the first-time hook ran once.
    struct Step {
        bool visible;
        QStringList calls;
    } steps[] = {
        {false, {}},  // hiding a frame never shown
        {true, {"first", "show", "update"}},
        {true, {}},  // no change, no hook
        {false, {"hide"}},
        {true, {"show", "update"}},
    };
    for (const Step& s : steps) {
        // Cleared at each step, so a hook that runs too early or too late is charged to the step
        // that caused it.
        frame.calls.clear();
        frame.setVisible(s.visible);
        EXPECT_EQ(frame.calls, s.calls) << s.visible;
    }
    EXPECT_EQ(frame.ParentFormPPI(), 96);
    // Nothing in this test registers the frame by hand, so an index of 0 or more shows that
    // creating or showing a frame enters it in the list.
    EXPECT_GE(IndexOfRegisteredFrame(&frame), 0);
    // The current frame asked again refreshes itself.
    window->SetCurrentFrame(&frame);
    // Drops what the first SetCurrentFrame logged; the single update expected below belongs to the
    // repeated call alone.
    frame.calls.clear();
    window->SetCurrentFrame(&frame);
    EXPECT_EQ(frame.calls, QStringList({"update"}));
    // The log is not cleared here, so hide joins the earlier update. The switch also puts the
    // window back on its own welcome frame before the local frame goes out of scope.
    window->SetCurrentFrame(window->WelcomeFrame());
    EXPECT_EQ(frame.calls, QStringList({"update", "hide"}));
}

TEST_F(MainWindow, TheWaitWindowShowsProgressAndClosesOnlyWhenForced) {
    auto& wait = container::ServiceLocator::global().resolve<IFxnCliFormWaitStatus>();
    // The cast is to a reference, so it throws if the container hands out another implementation.
    // The test needs the concrete window to look at its label and bar.
    auto& w = dynamic_cast<TwinWaitStatus&>(wait);
    // Resolving twice must give the same object; otherwise one part of the program could show a
    // wait window that another part can't close.
    EXPECT_EQ(&wait, &container::ServiceLocator::global().resolve<IFxnCliFormWaitStatus>());
    struct Case {
        const char* text;
        int pos, max;
        const char* status;
        int barMax;  // 0: marquee
    } cases[] = {
        {"Reading", 5, 3, "Reading", 0},   {"", 0, 0, "Please wait...", 0},
        {"Copying", 2, 10, "Copying", 10}, {"", -1, 4, "Please wait...", 0},
        {"Last", 4, 4, "Last", 4},
    };
    // A maximum of 0 is how QProgressBar is told to run as a marquee. Position 5 of 3 lies past
    // the end and -1 of 4 before the start, so both end up with 0, while 4 of 4 is still in range
    // and keeps its maximum. An empty text is replaced by the standard one.
    for (const Case& c : cases) {
        wait.SetLog(c.text, c.pos, c.max);
        EXPECT_EQ(w.lblStatus->toolTip(), c.status) << c.text;
        EXPECT_EQ(w.ProgressBar->maximum(), c.barMax) << c.text;
    }
    // 0 of 0 is an empty determinate bar.
    wait.SetLog("", 0, 0);
    EXPECT_EQ(w.ProgressBar->minimum(), 0);
    // Two messages without a close between them: the second must take over the window that is
    // already open, title included.
    wait.ShowMessage("One", "first");
    wait.ShowMessage("Two", "second");
    EXPECT_EQ(w.lblTitle->text(), "Two");
    EXPECT_TRUE(w.isVisible());
    // QWidget::close returns false when the window refuses to close. Escape is tried separately
    // below because it is another way to dismiss a window and need not pass through the same
    // handler.
    EXPECT_FALSE(w.close());
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_TRUE(w.isVisible());
    wait.ForceClose();
    EXPECT_FALSE(w.isVisible());
    wait.ForceClose();  // already hidden: stays hidden
    EXPECT_FALSE(w.isVisible());
}

TEST_F(MainWindow, NoTwoBindingsOfOverlappingScopesShareAKey) {
    const QStringList bindings = TwinMain::KeyBindings();
    // Without a lower bound an empty or nearly empty list would let the loop below pass without
    // having compared anything.
    ASSERT_GT(bindings.size(), 20);
    // Maps the text of each key seen so far to the name of its owner, so that a clash can be
    // reported with both names.
    QHash<QString, QString> owners;
    for (const QString& b : bindings) {
        const QStringList parts = b.split('|');
        // A binding is text in three parts divided by bars, the second read as the owner and the
        // third as the key. A key whose own text held a bar would give more parts and stop the
        // test here.
        ASSERT_EQ(parts.size(), 3) << b.toStdString();
        // The trees claim their keys before the window: the scopes overlap.
        const QString key = parts[2];
        EXPECT_FALSE(key.isEmpty()) << b.toStdString();
        EXPECT_FALSE(owners.contains(key))
            << key.toStdString() << ": " << owners.value(key).toStdString() << " and "
            << parts[1].toStdString();
        owners.insert(key, parts[1]);
    }
    // The platform's second binding of Copy gives way to the trees' Ctrl+Insert.
    EXPECT_EQ(owners.value(QKeySequence("Ctrl+Ins").toString()), "tree");
    // Looking up a key without an owner gives an empty string, so these lines catch a lost binding
    // as well as a wrong one. The key goes through QKeySequence to get the same spelling as the
    // texts in the list.
    EXPECT_EQ(owners.value(QKeySequence("Ctrl+Shift+Z").toString()), "rvActionRedo");
    EXPECT_EQ(owners.value(QKeySequence("Ctrl+F2").toString()), "actnFocusPanelToc");
}

TEST_F(MainWindow, ACommandIsOneRowAndOneHandlerAndTheSearchFindsIt) {
    int ran = 0;
    // The row carries the name, caption, key, image and category, and the handler is attached by
    // name afterwards. No ribbon place is given, so the command search and the key are the ways in
    // that this test uses.
    general->AddAction({.Name = "actnTestFrobnicate",
                        .Caption = "Frobnicate topics",
                        .Keys = "Ctrl+Alt+Shift+F9",
                        .Image = 210,
                        .Category = "Test"});
    general->SetActionHandler("actnTestFrobnicate", [&ran] { ++ran; });
    settle();
    const QKeySequence key("Ctrl+Alt+Shift+F9");
    // The search text is in small letters while the caption starts with a capital, so the match
    // must not depend on letter case.
    const QList<ui::CommandHit> hits = window->barRibbon->searchCommands("frobnicate");
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits[0].caption, "Frobnicate topics");
    EXPECT_EQ(hits[0].path, "Test > Frobnicate topics");
    QAction* a = hits[0].action;
    EXPECT_EQ(a->shortcut(), key);
    EXPECT_EQ(a->toolTip(), "Frobnicate topics (" + key.toString(QKeySequence::NativeText) + ")");
    // Its own image, not the neutral one.
    const QImage icon = a->icon().pixmap(16, 16).toImage();
    // QIcon has no comparison of its own, so both icons are drawn at 16 by 16 and their pixels
    // compared. The check against the neutral image is needed as well: if image 210 fell back to
    // it, both sides here would be neutral and still equal.
    EXPECT_EQ(icon, shell::FxnActionIcon(210).pixmap(16, 16).toImage());
    EXPECT_NE(icon, shell::FxnActionIcon(shell::kCommandImageNeutral).pixmap(16, 16).toImage());
    EXPECT_TRUE(a->isEnabled());
    EXPECT_TRUE(window->barRibbon->runSearch("Frobnicate"));
    // Keys reach the active window's commands.
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_F9,
                    Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    // One run came from the search above and the other from the key, so 2 proves that both routes
    // reach the handler, and each of them just once.
    EXPECT_EQ(ran, 2);
}

TEST_F(MainWindow, ScreenTipsNameTheKeyAndANamedShortcutFollowsTheSettings) {
    // Builds the expected tip with the platform's own spelling of the key, so the test doesn't
    // depend on how a system writes its modifiers.
    auto tip = [](const char* caption, const char* key) {
        return QString(caption) + " (" + QKeySequence(key).toString(QKeySequence::NativeText) + ")";
    };
    // Covers a command with a key, one without, where the brackets must be missing altogether, and
    // one whose tip is a sentence rather than a caption. The zero of the zoom reset carries the
    // keypad modifier, which makes it a different key from the zero in the main row.
    struct Case {
        const char* name;
        QString tip;
    } cases[] = {
        {"actnSave", tip("Save", "Ctrl+S")},
        {"actnClose", "Close"},
        {"rvActionInsertHyperlink", tip("Insert or edit an hyperlink", "Ctrl+L")},
        {"actnTopicVisible", "The topic is generated and visible in the table of contents"},
        {"actnFocusPanelToc", tip("Focus table of contents", "Ctrl+F2")},
        {"actnZoomReset",
         "Reset zoom (" +
             QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_0))
                 .toString(QKeySequence::NativeText) +
             ")"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(general->Actions().action(c.name)->toolTip(), c.tip) << c.name;
    // The ribbon's button shows its command's tip (a window wide enough for the Write tab's
    // groups to show their buttons).
    window->resize(1200, 800);
    settle();
    // Found by its object name, which is the name of the action it stands for. The pointer is read
    // right after, hence the hard stop when no button is found.
    auto* bold = window->barRibbon->findChild<QToolButton*>("rvActionFontBold");
    ASSERT_NE(bold, nullptr);
    EXPECT_EQ(bold->toolTip(), tip("Bold", "Ctrl+B"));
    // The user gives the table of contents another key.
    auto& settings = container::ServiceLocator::global().resolve<IFxnCliOptionsSettings>();
    // Addition binds tighter than the bitwise or, so this is 0x4000 | 0x7B, or 0x407B: the Ctrl
    // flag with the twelfth function key, counted from 0x70 for F1.
    settings.SetShortCutFor("FocusPanelToc", 0x4000 | 0x70 + 11);  // Ctrl+F12
    // Announces the change the way the program does; the action's key and tip are read only after
    // the event has run.
    container::ServiceLocator::global()
        .resolve<IFxnCliServiceEvents>()
        .OnSettingsChanged()
        .Invoke();
    QAction* focus = general->Actions().action("actnFocusPanelToc");
    EXPECT_EQ(focus->shortcut(), QKeySequence("Ctrl+F12"));
    EXPECT_EQ(focus->toolTip(), tip("Focus table of contents", "Ctrl+F12"));
    // Takes the key out of the shared settings again. This time ApplyShortcuts is called directly,
    // without the event, so both ways of bringing the actions up to date are covered on the same
    // action object.
    settings.ResetKeyboardShortcuts();
    general->ApplyShortcuts();
    EXPECT_EQ(focus->shortcut(), QKeySequence("Ctrl+F2"));
}

// The commands of an author's first hour have keys, shown in their screen tips: generating,
// lists, a table, a picture and the command search, which Ctrl+Q reaches from the document.
TEST_F(MainWindow, TheFirstHourCommandsHaveKeys) {
    struct Case {
        const char* name;
        const char* key;
    } cases[] = {
        {"actnGenerate", "F9"},
        {"rvActionParaNumbering", "F12"},
        {"rvActionParaBullets", "Shift+F12"},
        {"rvActionInsertTable", "Ctrl+F12"},
        {"actnInsertPictureOther", "Ctrl+Shift+F12"},
        {"actnCommandSearch", "Ctrl+Q"},
    };
    for (const Case& c : cases) {
        QAction* a = general->Actions().action(c.name);
        ASSERT_NE(a, nullptr) << c.name;
        EXPECT_EQ(a->shortcut(), QKeySequence(c.key)) << c.name;
        // Only the end of the tip is compared, so the wording of the caption may change without
        // touching this test.
        EXPECT_TRUE(a->toolTip().endsWith(
            "(" + QKeySequence(c.key).toString(QKeySequence::NativeText) + ")"))
            << c.name << ": " << a->toolTip().toStdString();
    }
    settle();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), window->barRibbon->searchBox());
}

TEST_F(MainWindow, ZoomKeysStepAndStopAtTheLimits) {
    struct Case {
        int from;
        Qt::Key key;
        // The zoom after one and after two presses. From 495 a step of ten would give 505 and
        // stops at 500; from 15 it would give 5 and stops at 10. The second press shows that the
        // limit holds, and the last row shows two full steps, 110 and 120.
        int once, twice;
    } cases[] = {{495, Qt::Key_Plus, 500, 500},
                 {15, Qt::Key_Minus, 10, 10},
                 {250, Qt::Key_0, 100, 100},
                 {100, Qt::Key_Plus, 110, 120}};
    // Keys reach the active window's commands.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    for (const Case& c : cases) {
        window->SetZoomLevel(c.from);
        // The keypad modifier is part of the binding, so it has to be sent along with Ctrl.
        QTest::keyClick(window.get(), c.key, Qt::ControlModifier | Qt::KeypadModifier);
        EXPECT_EQ(window->ZoomLevel(), c.once) << c.from;
        QTest::keyClick(window.get(), c.key, Qt::ControlModifier | Qt::KeypadModifier);
        EXPECT_EQ(window->ZoomLevel(), c.twice) << c.from;
    }
    // The main keyboard's plus is not the keypad's.
    window->SetZoomLevel(100);
    QTest::keyClick(window.get(), Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_EQ(window->ZoomLevel(), 100);
}

TEST_F(MainWindow, CtrlF2FocusesTheTreeFromAFloatingPanel) {
    // A tree in the contents panel, as the topic tree's unit gives it.
    auto* tree = new QTreeView;
    // The model is a child of the tree because setModel does not take ownership; this way it is
    // destroyed together with the tree.
    auto* model = new QStandardItemModel(tree);
    model->appendRow(new QStandardItem("Project"));
    tree->setModel(model);
    window->pnlToc->setWidget(tree);
    window->SetCurrentFrame(window->FrameForRole("topiceditor"));
    settle();
    QDockWidget* keywords = window->pnlKeywords;
    // Auto-hide is switched off before the panel is shown and made to float, so that it stays open
    // as a window of its own while the key is pressed.
    window->dockManager->setAutoHide("pnlKeywords", false);
    window->dockManager->showPanel("pnlKeywords");
    keywords->setFloating(true);
    settle();
    keywords->activateWindow();
    keywords->widget()->setFocus();
    // A floating dock widget is a separate top-level window, so this key arrives outside the main
    // window. A shortcut that only listened within the main window would miss it.
    QTest::keyClick(keywords->widget(), Qt::Key_F2, Qt::ControlModifier);
    settle();
    // Asks the main window for its own focus widget and not the application for the active one, so
    // the answer doesn't depend on which window is active at the moment.
    EXPECT_EQ(window->focusWidget(), tree);  // the tree has the main window's focus
}

TEST(NewsFeed, TheReaderTakesCompleteItemsAndRefusesDocumentTypes) {
    // The title is escaped twice: reading the XML turns &amp;amp; into &amp;, and a second
    // decoding gives the plain & expected below. The description is decoded once, so its tags
    // remain as characters, and its line break comes back as a single newline. The second item has
    // no link and must be dropped without failing the feed.
    const QByteArray feed =
        "<rss><channel><latestversion>7.2.0.0</latestversion>"
        "<item><title>One &amp;amp; two</title><link>https://e/1</link>"
        "<description>&lt;b&gt;bold&lt;/b&gt; line\r\nnext</description><pubDate>d</pubDate></item>"
        "<item><title>No link</title><description>x</description><pubDate>d</pubDate></item>"
        "</channel></rss>";
    QList<TFxnRssItem> items;
    QString latest;
    ASSERT_TRUE(TfrmWelcome::ParseRssFeed(feed, items, latest));
    EXPECT_EQ(latest, "7.2.0.0");
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].Title, "One & two");
    EXPECT_EQ(items[0].Body, "<b>bold</b> line\nnext");
    EXPECT_EQ(items[0].Url, "https://e/1");
    // The first sample is well-formed XML with a channel, and its incomplete item would by itself
    // only be left out. What makes the reader refuse it is therefore the document type with its
    // entity. The others are cut short, lack the channel or are no XML at all.
    struct Bad {
        const char* name;
        QByteArray bytes;
    } bad[] = {
        {"dtd",
         "<!DOCTYPE rss [<!ENTITY a \"aaaa\">]><rss><channel><item><title>&a;</title>"
         "</item></channel></rss>"},
        {"broken", "<rss><channel><item>"},
        {"no channel", "<rss/>"},
        {"not xml", "\x89PNG"},
    };
    for (const Bad& b : bad)
        EXPECT_FALSE(TfrmWelcome::ParseRssFeed(b.bytes, items, latest)) << b.name;
    EXPECT_TRUE(TfrmWelcome::IsNewerVersion("7.2.0.0", "7.0.0.0"));
    EXPECT_FALSE(TfrmWelcome::IsNewerVersion("7.0.0.0", "7.0.0.0"));
    // The parts are compared from the left as numbers: 6 is below 7, so the nines that follow
    // can't make this version newer. An equal version isn't newer either.
    EXPECT_FALSE(TfrmWelcome::IsNewerVersion("6.9.9.9", "7.0.0.0"));
}

TEST_F(MainWindow, NewsIsShownAsTextNeverAsMarkup) {
    TfrmWelcome* welcome = window->WelcomeFrame();
    welcome->DoDisplayRssContent({{"<i>Title</i>", "<script>x</script>", "d", "https://e/1"}},
                                 "99.0.0.0", false);
    // The plain text of the view shows what became of the tags. Had they been taken as markup,
    // they would have vanished from this text; finding them written out proves that they were
    // shown as characters.
    const QString text = welcome->NewsView()->toPlainText();
    EXPECT_TRUE(text.startsWith("A new version is available"));
    EXPECT_TRUE(text.contains("<i>Title</i>"));
    EXPECT_TRUE(text.contains("<script>x</script>"));
    EXPECT_TRUE(text.contains("Read more..."));
    // No items and no version stands for a failed request, and the view must then say so instead
    // of staying empty or keeping the earlier news.
    welcome->DoDisplayRssContent({}, "", false);
    EXPECT_TRUE(welcome->NewsView()->toPlainText().startsWith(
        "An error occurred while requesting Folionix's RSS Feed"));
}

TEST_F(MainWindow, ADroppedProjectFileOpensAndOtherFilesAreRefused) {
    const QString file = savedProject("dropped.fxn");
    TfrmWelcome* welcome = window->WelcomeFrame();
    struct Case {
        QString file;
        bool accepted;
    } cases[] = {{path("notes.txt"), false}, {file, true}};
    // The refused file comes first, while no project is open. After the other order the project
    // would still be open and the check for the text file would prove nothing.
    for (const Case& c : cases) {
        // Declared before the two events because they only point to it; it has to outlive them.
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(c.file)});
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(welcome, &enter);
        EXPECT_EQ(enter.isAccepted(), c.accepted) << c.file.toStdString();
        // Sent even when the drag was refused. Qt wouldn't deliver a drop after that, so this
        // checks that the drop handler looks at the file itself and doesn't rely on the earlier
        // answer.
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(welcome, &drop);
        settle();
        EXPECT_EQ(projects().GetProjectIsOpen(), c.accepted) << c.file.toStdString();
    }
}

TEST(Display, WithoutADisplayTheWindowRunExitsWithItsMessage) {
    const QString program = qEnvironmentVariable("FXN_BIN_DIR") + "/fxn7";
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The platform variable goes too: if it named a platform such as offscreen, the child would
    // open its window without a display and the first case would not fail as expected.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
    struct Case {
        QStringList args;
        int exitCode;
        bool message;
        const char* output;  // a line the run prints, or nothing
    } cases[] = {{{}, 1, true, nullptr},
                 {{"-help"}, 0, false, nullptr},
                 // A script run opens no window, so it needs no display.
                 {{"-s", "script", "-execute=PrintLn('no display needed');"},
                  0,
                  false,
                  "\nno display needed\n"}};
    for (const Case& c : cases) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program, c.args);
        // False when the program could not be started or has not ended within 30 seconds, so a run
        // that hangs stops the test instead of blocking it.
        ASSERT_TRUE(p.waitForFinished(30000)) << c.args.join(' ').toStdString();
        EXPECT_EQ(p.exitCode(), c.exitCode) << c.args.join(' ').toStdString();
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        EXPECT_EQ(err.contains("needs a display"), c.message) << err.toStdString();
        // The expected text has a newline on both sides, so it must stand on a line of its own and
        // not merely occur within another message.
        if (c.output)
            EXPECT_TRUE(QString::fromLocal8Bit(p.readAllStandardOutput()).contains(c.output))
                << c.args.join(' ').toStdString();
        // The message has to name the runs that go without a window, not just complain about the
        // display.
        if (c.message) {
            EXPECT_TRUE(err.contains("build")) << err.toStdString();
            EXPECT_TRUE(err.contains("script")) << err.toStdString();
        }
    }
}

TEST_F(MainWindow, HeaderFooterAndVisibilityMarksFollowTheTopicsValues) {
    auto& ev = container::ServiceLocator::global().resolve<IFxnCliServiceEvents>();
    struct Case {
        // A reference to the live event. The row itself is const in the loop, but that doesn't
        // extend through the reference, so Invoke can still be called.
        TFxnEvent<QString, int, int>& event;
        int value;
        // Null when nothing is expected to be checked; the row then tests its unchecked list
        // alone.
        const char* checked;
        std::vector<const char*> unchecked;
    } cases[] = {
        {ev.OnTopicHeaderKindChanged(),
         2,
         "actnTopicHeaderHidden",
         {"actnTopicHeaderDefault", "actnTopicHeaderCustom"}},
        {ev.OnTopicHeaderKindChanged(),
         0,
         "actnTopicHeaderDefault",
         {"actnTopicHeaderCustom", "actnTopicHeaderHidden"}},
        {ev.OnTopicFooterKindChanged(),
         1,
         "actnTopicFooterCustom",
         {"actnTopicFooterDefault", "actnTopicFooterHidden"}},
        {ev.OnTopicVisibilityChanged(), 2, "actnTopicVisibility", {}},
        {ev.OnTopicVisibilityChanged(), 1, nullptr, {"actnTopicVisibility"}},
    };
    // The order of the rows matters. The second row must clear the hidden mark set by the first,
    // and the last one must clear the visibility mark set just before it; on their own, these
    // checks for unchecked actions would prove little.
    for (const Case& c : cases) {
        c.event.Invoke(QStringLiteral("ID"), 0, c.value);
        if (c.checked) EXPECT_TRUE(action(c.checked)->isChecked()) << c.checked;
        for (const char* name : c.unchecked) EXPECT_FALSE(action(name)->isChecked()) << name;
    }
}
