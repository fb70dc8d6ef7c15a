// The widget kit driven as a user would: keys, clicks, focus; layouts saved and restored.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCompleter>
#include <QDialog>
#include <QPushButton>
#include <QVBoxLayout>
#include <QDockWidget>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <stdexcept>

#include "platform/ui/Actions.h"
#include "platform/ui/ColorGallery.h"
#include "platform/ui/CompletionList.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Docking.h"
#include "platform/ui/Ribbon.h"
#include "WindowFocus.h"

using namespace fxn::ui;

// The overload lives in Qt's namespace so that GoogleTest's unqualified call finds it and failed
// comparisons show readable text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// Handling one event may post another, such as a layout request after a resize, so a few rounds
// are run. It does not wait for timers that are not yet due.
void processEvents() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

}  // namespace

TEST(ActionRegistry, UpdatesRunOnceAfterABurstAndFollowTheirPredicates) {
    ActionRegistry registry;
    bool open = false;
    int runs = 0;
    int executed = 0;
    registry.add(
        {"actnSave", "Project", "Save"}, [&] { ++executed; },
        [&](ActionState& s) {
            ++runs;
            s.enabled = open;
        });
    registry.add({"actnNew", "Project", "New project"}, [&] { ++executed; });
    // Five requests leave one pending update. No predicate runs before the event loop turns, so
    // the count is still 0 here and exactly 1 afterwards.
    for (int i = 0; i < 5; ++i) registry.scheduleUpdate();
    EXPECT_TRUE(registry.updatePending());
    EXPECT_EQ(runs, 0);
    processEvents();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(registry.action("actnSave")->isEnabled());
    // Without a predicate an action keeps the state it was made with.
    EXPECT_TRUE(registry.action("actnNew")->isEnabled());
    // Changing the variable alone does nothing to the action. updateAll runs the predicates at
    // once, without the event loop, and the enabled state follows.
    open = true;
    registry.updateAll();
    EXPECT_TRUE(registry.action("actnSave")->isEnabled());
    // QAction ignores trigger() while it is disabled, so the count of 2 also shows that the
    // refresh above took effect.
    registry.action("actnSave")->trigger();
    registry.action("actnNew")->trigger();
    EXPECT_EQ(executed, 2);
    // An unknown name gives null, which callers have to check; the names come back in the order
    // they were added.
    EXPECT_EQ(registry.action("nothing"), nullptr);
    EXPECT_EQ(registry.names(), QStringList({"actnSave", "actnNew"}));
}

TEST(ActionRegistry, RadioGroupsCheckOneMemberAndPredicatesMaySetTheMark) {
    ActionRegistry registry;
    for (const char* name : {"actnTopicNormal", "actnTopicEmpty", "actnTopicLinkUrl"}) {
        ActionSpec spec{name, "Topic", name};
        // The shared number makes the three actions exclusive: checking one clears the mark of the
        // other. The first starts out checked, so there is a mark to lose.
        spec.radioGroup = 10;
        spec.checked = QString(name) == "actnTopicNormal";
        registry.add(spec);
    }
    registry.action("actnTopicEmpty")->setChecked(true);
    EXPECT_FALSE(registry.action("actnTopicNormal")->isChecked());
    EXPECT_TRUE(registry.action("actnTopicEmpty")->isChecked());
    // The predicate reads this variable by reference, so the mark changes at the next updateAll
    // and not at the assignment.
    bool special = true;
    ActionSpec check{"actnShowSpecialChars", "RVE", "&Nonprinting Characters"};
    check.autoCheck = true;
    registry.add(check, {}, [&](ActionState& s) {
        s.checkKnown = true;
        s.checked = special;
    });
    registry.updateAll();
    EXPECT_TRUE(registry.action("actnShowSpecialChars")->isChecked());
    special = false;
    registry.updateAll();
    EXPECT_FALSE(registry.action("actnShowSpecialChars")->isChecked());
}

TEST(ActionRegistry, UserInputSchedulesAnUpdate) {
    ActionRegistry registry;
    int runs = 0;
    registry.add({"a", "c", "A"}, {}, [&](ActionState&) { ++runs; });
    // The registry has to watch the application before the keys are sent, because nothing in this
    // test calls scheduleUpdate itself.
    registry.watchApplicationEvents();
    QWidget w;
    w.show();
    QTest::keyClick(&w, Qt::Key_A);
    processEvents();
    // Only a lower bound is checked, since showing the window may ask for a refresh as well. The
    // count is then reset, and the second key is checked exactly.
    EXPECT_GE(runs, 1);
    // One refresh a keystroke: its release, in a turn of its own, asks for none.
    runs = 0;
    QTest::keyPress(&w, Qt::Key_B);
    processEvents();
    QTest::keyRelease(&w, Qt::Key_B);
    processEvents();
    EXPECT_EQ(runs, 1);
}

TEST(ActionRegistry, ARefreshAnnouncesItselfOnceBeforeItsPredicates) {
    ActionRegistry registry;
    // Signals and predicates write into one list, so the comparison checks their order against
    // each other: the start signal, the predicates in the order of adding, then the end signal.
    QStringList seen;
    QObject::connect(&registry, &ActionRegistry::aboutToUpdate, [&] { seen << "begin"; });
    QObject::connect(&registry, &ActionRegistry::updated, [&] { seen << "end"; });
    for (const char* n : {"a", "b", "c"})
        registry.add({n, "c", n}, {}, [&seen, n](ActionState&) { seen << n; });
    registry.updateAll();
    EXPECT_EQ(seen, QStringList({"begin", "a", "b", "c", "end"}));
}

// A shown window with a ribbon of two ordinary tabs and one contextual tab. The commands do no
// work but append their names to a log, so a test can tell what ran and in what order. The ribbon
// has the window as its parent, and the raw pointers are not deleted here.
class RibbonFixture : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(900, 600);
        ribbon = new Ribbon(&window);
        ribbon->setGeometry(0, 0, 900, 160);
        // Names are turned into actions through this function. A name the registry does not know
        // gives null, which is how the quick access test gets an entry that must be dropped.
        ribbon->setActionLookup([this](const QString& n) { return registry.action(n); });
        for (const char* n : {"actnSave", "actnTocAdd", "actnTocAddChild", "actnCut", "actnFormat"})
            registry.add({n, "c", QString(n).mid(4)}, [this, n] { ran << n; });
        // The new caption no longer contains "TocAdd", so a search for that text has one hit, the
        // split button's own action, while "child" finds this one.
        registry.action("actnTocAddChild")->setText("Add child topic");
        home = ribbon->addTab("Home", "H");
        write = ribbon->addTab("Write", "W");
        // The returned index ties the tab added below to the context. It is the first context,
        // which the tests address as 0.
        const int picture = ribbon->addContext("Picture Tools", Qt::darkYellow);
        format = ribbon->addTab("Format", "F", picture);
        RibbonGroup* toc = home->addGroup("Table of contents");
        auto* addMenu = new QMenu(&window);
        addMenu->addAction(registry.action("actnTocAdd"));
        addMenu->addAction(registry.action("actnTocAddChild"));
        // The button's own action is also the first entry of its menu. The search test needs this
        // overlap to check that the command is listed once.
        toc->addSplitButton(registry.action("actnTocAdd"), addMenu);
        toc->addSmallButton(registry.action("actnSave"));
        // Both boxes start with "Help", so their key tips collide and need a second letter. The
        // tests find the boxes again by these captions, as object name or accessible name.
        toc->addTextBox("Help Id");
        toc->addSpinBox("Help Context", -1, 1000000);
        write->addGroup("Clipboard")->addLargeButton(registry.action("actnCut"));
        format->addGroup("Adjust")->addLargeButton(registry.action("actnFormat"));
        // Visibility and focus mean little on a hidden window, so it is shown and its events are
        // handled before a test body starts.
        window.show();
        processEvents();
    }
    QWidget window;
    ActionRegistry registry;
    Ribbon* ribbon = nullptr;
    RibbonTab* home = nullptr;
    RibbonTab* write = nullptr;
    RibbonTab* format = nullptr;
    QStringList ran;
};

TEST_F(RibbonFixture, ContextualTabsShowOnlyWithTheirContext) {
    EXPECT_EQ(ribbon->visibleTabCaptions(), QStringList({"Home", "Write"}));
    ribbon->setContextVisible(0, true);
    EXPECT_EQ(ribbon->visibleTabCaptions(), QStringList({"Home", "Write", "Format"}));
    // The shown tab is in sight, not scrolled away behind the bar's arrows.
    processEvents();
    auto* bar = ribbon->findChild<QTabBar*>();
    ASSERT_NE(bar, nullptr);
    // Index 2 is the third tab, "Format". Its whole rectangle must lie inside the bar, which would
    // fail if the bar had kept its old width and begun to scroll.
    EXPECT_TRUE(bar->rect().contains(bar->tabRect(2))) << bar->width();
    ribbon->setCurrentTab(format);
    EXPECT_EQ(ribbon->currentTab(), format);
    // Hiding the context leaves its tab: the first visible tab becomes current.
    ribbon->hideAllContexts();
    EXPECT_EQ(ribbon->visibleTabCaptions(), QStringList({"Home", "Write"}));
    EXPECT_EQ(ribbon->currentTab(), home);
}

// The corner button of a group runs its command, is named after it and follows its enabled
// state; the group folded, it goes with the caption.
TEST_F(RibbonFixture, AGroupLauncherRunsItsCommandAndFollowsIt) {
    // "Clipboard" is the only group of the Write tab, and it starts without a launcher, which
    // reads as null.
    RibbonGroup* clipboard = write->groups().first();
    EXPECT_EQ(clipboard->launcher(), nullptr);
    QAction* format = registry.action("actnFormat");
    format->setText("&Format...");
    QToolButton* launcher = clipboard->setLauncher(format);
    ASSERT_NE(launcher, nullptr);
    // The launcher sits on the Write tab, so that tab has to be current before the button can
    // count as visible.
    ribbon->setCurrentTab(write);
    processEvents();
    // The accessible name is the caption without its mnemonic mark: "&Format..." becomes
    // "Format...".
    EXPECT_EQ(launcher->accessibleName(), "Format...");
    EXPECT_TRUE(launcher->isVisible());
    launcher->click();
    EXPECT_EQ(ran, QStringList({"actnFormat"}));
    format->setEnabled(false);
    EXPECT_FALSE(launcher->isEnabled());
    // A click on a disabled button does nothing, so the log must still hold the one entry.
    launcher->click();
    EXPECT_EQ(ran.size(), 1);
    format->setEnabled(true);
    format->setText("Options");
    EXPECT_EQ(launcher->accessibleName(), "Options");
    // Another command replaces the first; the old one no longer renames the button.
    EXPECT_EQ(clipboard->setLauncher(registry.action("actnCut")), launcher);
    format->setText("Stale");
    EXPECT_EQ(launcher->accessibleName(), "Cut");
    launcher->click();
    EXPECT_EQ(ran, QStringList({"actnFormat", "actnCut"}));
    // Folded, the group's popup shows it under the items; a click closes the popup.
    clipboard->setGroupSize(RibbonGroup::GroupSize::Collapsed);
    EXPECT_FALSE(launcher->isVisible());
    clipboard->collapsedButton()->click();
    processEvents();
    ASSERT_TRUE(clipboard->collapsedPopup()->isVisible());
    EXPECT_TRUE(launcher->isVisible());
    // The third entry in the log comes from the popup. The launcher is the same button as before,
    // moved along with the group's content.
    launcher->click();
    EXPECT_EQ(ran.size(), 3);
    EXPECT_FALSE(clipboard->collapsedPopup()->isVisible());
    // Growing the group again must bring the launcher back out of the popup, or it would stay
    // hidden with it.
    clipboard->setGroupSize(RibbonGroup::GroupSize::Large);
    processEvents();
    EXPECT_TRUE(launcher->isVisible());
}

TEST_F(RibbonFixture, KeyTipsPickTheTabAfterALoneAlt) {
    QWidget* target = ribbon->searchBox();
    target->setFocus();
    processEvents();
    // The focus widget is looked up for every key, because it may change while the tips are shown.
    // The release carries no modifier, since Alt is up by then.
    auto altTap = [&] {
        QTest::keyPress(QApplication::focusWidget(), Qt::Key_Alt, Qt::AltModifier);
        QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Alt);
    };
    altTap();
    EXPECT_TRUE(ribbon->keyTipsVisible());
    // W is the key given when the tab was added; tab tips are not derived from the captions,
    // unlike those of the commands.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_W);
    EXPECT_EQ(ribbon->currentTab(), write);
    // The tab's commands show their tips now; Escape goes back to the tabs' tips, then out.
    EXPECT_EQ(ribbon->commandKeyTips(), QStringList({"C"}));
    // Escape climbs one level at a time: the first leaves tab tips with no command tips, the
    // second ends the mode.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(ribbon->keyTipsVisible());
    EXPECT_TRUE(ribbon->commandKeyTips().isEmpty());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(ribbon->keyTipsVisible());
    // A hidden contextual tab's tip does nothing.
    altTap();
    // F belongs to the Format tab, whose context is hidden here, so the current tab stays as it
    // was.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F);
    EXPECT_EQ(ribbon->currentTab(), write);
    // Alt held with another key is no key tip.
    QTest::keyPress(QApplication::focusWidget(), Qt::Key_Alt, Qt::AltModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_H, Qt::AltModifier);
    QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Alt);
    EXPECT_FALSE(ribbon->keyTipsVisible());
}

// Alt, a tab's letter, then a command's tip runs the command as a click; a box's tip gives it
// the focus; a wrong letter leaves the tips without running anything.
TEST_F(RibbonFixture, KeyTipsReachTheCommandsOfATab) {
    // The field is a local with the window as its parent. It is destroyed first and takes itself
    // off the window's children, so it is not deleted twice.
    QLineEdit document(&window);
    // The ribbon takes the top 160 pixels, so at 300 the field lies clear of it and stands for the
    // document.
    document.move(10, 300);
    document.show();
    document.setFocus();
    processEvents();
    auto altTap = [&] {
        QTest::keyPress(QApplication::focusWidget(), Qt::Key_Alt, Qt::AltModifier);
        QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Alt);
    };
    altTap();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_H);
    // The order is that of the items in the group. "Help Id" takes E as its second letter; "Help
    // Context" finds E taken and moves on to L.
    EXPECT_EQ(ribbon->currentTab(), home);
    // "TocAdd" and "Save" differ in their first letters; the two boxes share "H".
    EXPECT_EQ(ribbon->commandKeyTips(), QStringList({"T", "S", "HE", "HL"}));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S);
    EXPECT_FALSE(ribbon->keyTipsVisible());
    // The tips vanish with the key itself, while the command and the return of the focus are
    // checked only after the event loop has turned.
    processEvents();
    EXPECT_EQ(ran, QStringList({"actnSave"}));
    EXPECT_EQ(QApplication::focusWidget(), &document);
    // Two letters: the first keeps the tips that start with it.
    altTap();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_H);
    // The second H no longer picks a tab: it narrows the command tips to "HE" and "HL", and L then
    // completes the second.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_H);
    EXPECT_TRUE(ribbon->keyTipsVisible());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_L);
    processEvents();
    EXPECT_EQ(QApplication::focusWidget()->accessibleName(), "Help Context");
    // The focus goes back to the document first, so the wrong letter below has a known place to
    // return to.
    document.setFocus();
    altTap();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_H);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_X);
    EXPECT_FALSE(ribbon->keyTipsVisible());
    processEvents();
    EXPECT_EQ(ran, QStringList({"actnSave"}));
    EXPECT_EQ(QApplication::focusWidget(), &document);
    // A folded group's tip opens its popup, where its commands show their tips.
    RibbonGroup* clipboard = write->groups().first();
    clipboard->setGroupSize(RibbonGroup::GroupSize::Collapsed);
    altTap();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_W);
    // This C stands for the folded group "Clipboard" itself. The C read after the popup opens
    // stands for "Cut" inside it, so the same letter is typed twice.
    EXPECT_EQ(ribbon->commandKeyTips(), QStringList({"C"}));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_C);
    processEvents();
    ASSERT_TRUE(clipboard->collapsedPopup()->isVisible());
    EXPECT_EQ(ribbon->commandKeyTips(), QStringList({"C"}));
    // If no widget has the focus once the popup is open, the keys are sent to the popup itself.
    QWidget* keys =
        QApplication::focusWidget() ? QApplication::focusWidget() : clipboard->collapsedPopup();
    QTest::keyClick(keys, Qt::Key_C);
    processEvents();
    EXPECT_EQ(ran, QStringList({"actnSave", "actnCut"}));
    EXPECT_FALSE(clipboard->collapsedPopup()->isVisible());
}

// Once a first letter is shared, no caption keeps it alone, since typing it could not tell a
// finished tip from the start of another. "Borders" cannot use O, which "Bold" took, and goes on
// to R. "Émoji" gets M, as its accented first letter is passed over. Tips come back in caption
// order, with an empty string holding the place of a caption that has none.
TEST(RibbonKeyTips, FirstLettersUnlessShared) {
    struct Case {
        QStringList captions;
        QStringList tips;
    };
    const Case cases[] = {
        {{"Bold", "Italic", "Underline"}, {"B", "I", "U"}},
        // A shared first letter: each takes a later letter of its own.
        {{"Bold", "Bullets", "Borders"}, {"BO", "BU", "BR"}},
        {{"Cut", "Copy", "Paste"}, {"CU", "CO", "P"}},
        // Same captions: later letters run out, then digits.
        {{"Go", "Go", "Go"}, {"GO", "G1", "G2"}},
        // No letter or digit: no tip; digits count as letters; case and accents are no matter.
        {{"...", "2 columns", "bold", "Émoji"}, {"", "2", "B", "M"}},
        {{}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AssignKeyTips(c.captions), c.tips) << c.captions.join(',').toStdString();
}

// A click on a tab or a button of the ribbon leaves the keyboard where it was before; a box of
// the ribbon keeps the focus it was clicked into; Escape in the command search gives it back.
TEST_F(RibbonFixture, ClicksOnTheRibbonLeaveTheFocusInTheDocument) {
    QLineEdit document(&window);
    document.move(10, 300);
    document.show();
    document.setFocus();
    processEvents();
    auto* bar = ribbon->findChild<QTabBar*>();
    ASSERT_NE(bar, nullptr);
    // Index 1 is the Write tab. The click goes to the tab bar as a real mouse event, because
    // setCurrentTab would not test what a click does to the focus.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    processEvents();
    EXPECT_EQ(ribbon->currentTab(), write);
    EXPECT_EQ(QApplication::focusWidget(), &document);
    auto* cut = write->groups().first()->items().first();
    // The button is hit with a mouse event as well; click() would run the command without touching
    // the focus rules.
    QTest::mouseClick(cut, Qt::LeftButton, {}, cut->rect().center());
    processEvents();
    EXPECT_EQ(ran, QStringList({"actnCut"}));
    EXPECT_EQ(QApplication::focusWidget(), &document);
    ribbon->setCurrentTab(home);
    processEvents();
    auto* box = home->findChild<QLineEdit*>("Help Id");
    ASSERT_NE(box, nullptr);
    QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
    processEvents();
    EXPECT_EQ(QApplication::focusWidget(), box);
    // The Help Id box had the focus just before the search, yet Escape returns to the document:
    // the place to go back to is the last one outside the ribbon, not simply the previous widget.
    ribbon->searchBox()->setFocus();
    QTest::keyClick(ribbon->searchBox(), Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), &document);
    // A command run from the search leaves the keyboard in the document too.
    ribbon->searchBox()->setFocus();
    QTest::keyClicks(ribbon->searchBox(), "cut");
    processEvents();
    // Typing may have moved the focus to the list of hits, so Return goes to whichever widget has
    // it now.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    processEvents();
    EXPECT_EQ(ran, QStringList({"actnCut", "actnCut"}));
    EXPECT_EQ(QApplication::focusWidget(), &document);
}

TEST_F(RibbonFixture, CommandSearchListsCaptionsWithPathsAndRunsTheHit) {
    // A menu entry's path runs through the button that opens the menu, so it has four parts: tab,
    // group, button caption and its own caption.
    const QList<CommandHit> hits = ribbon->searchCommands("child");
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits[0].path, "Home > Table of contents > TocAdd > Add child topic");
    // A split button's own action is listed once, although its menu holds it too.
    EXPECT_EQ(ribbon->searchCommands("TocAdd").size(), 1);
    // Blank text finds nothing, although an empty string is contained in every caption.
    EXPECT_TRUE(ribbon->searchCommands("  ").isEmpty());
    QLineEdit* box = ribbon->searchBox();
    box->setFocus();
    QTest::keyClicks(box, "cut");
    processEvents();
    QTest::keyClick(box, Qt::Key_Escape);  // closes the completion list
    QTest::keyClick(box, Qt::Key_Return);
    // A hit from the completion list runs once the list's own key handling is over.
    processEvents();
    EXPECT_EQ(ran, QStringList({"actnCut"}));
    // runSearch reports whether something ran, so a disabled command gives false just as an
    // unknown text does.
    registry.action("actnSave")->setEnabled(false);
    EXPECT_FALSE(ribbon->runSearch("Save"));
    EXPECT_FALSE(ribbon->runSearch("no such command"));
}

TEST_F(RibbonFixture, QuickAccessItemsAreAddedAndRemovedByName) {
    // The unknown name and the second "actnSave" are dropped and the order of the rest is kept, so
    // four names leave two items.
    ribbon->setQuickAccessItems({"actnSave", "unknown", "actnSave", "actnCut"});
    EXPECT_EQ(ribbon->quickAccessItems(), QStringList({"actnSave", "actnCut"}));
    EXPECT_FALSE(ribbon->addToQuickAccess("actnSave"));
    // The ribbon's buttons carry the name of their action as object name, which makes them easy to
    // find here.
    QToolButton* button = ribbon->findChild<QToolButton*>("actnTocAdd");
    ASSERT_NE(button, nullptr);
    // With this policy Qt reports a right click by signal instead of opening a menu of its own,
    // which lets the ribbon offer the entry checked below.
    EXPECT_EQ(button->contextMenuPolicy(), Qt::CustomContextMenu);
    // The menu is fetched and its entry triggered directly, without a popup on screen. The flag
    // picks the entry: false offers to add the action, true to remove it.
    QMenu* menu = ribbon->quickAccessMenuFor(button->defaultAction(), false);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), "Add to Quick Access Toolbar");
    menu->actions()[0]->trigger();
    EXPECT_EQ(ribbon->quickAccessItems(), QStringList({"actnSave", "actnCut", "actnTocAdd"}));
    menu = ribbon->quickAccessMenuFor(registry.action("actnCut"), true);
    EXPECT_EQ(menu->actions()[0]->text(), "Remove from Quick Access Toolbar");
    menu->actions()[0]->trigger();
    EXPECT_EQ(ribbon->quickAccessItems(), QStringList({"actnSave", "actnTocAdd"}));
    // The names are one side and the toolbar another; both must agree on two items after the
    // removal.
    EXPECT_EQ(ribbon->quickAccessToolbar()->actions().size(), 2);
}

TEST_F(RibbonFixture, FileButtonOpensTheBackstageAndACommandClosesIt) {
    Backstage* back = ribbon->backstage();
    back->addCommand(registry.action("actnSave"));
    auto* recent = new QWidget;
    auto* help = new QWidget;
    back->addPage("Recent projects", recent);
    back->addPage("Help", help);
    // The spy is connected before the click, since a signal sent earlier would not be counted.
    QSignalSpy opening(back, &Backstage::aboutToShow);
    QTest::mouseClick(ribbon->fileButton(), Qt::LeftButton);
    EXPECT_EQ(opening.count(), 1);
    EXPECT_TRUE(ribbon->isBackstageVisible());
    // Commands do not count as pages: "actnSave" was added first, yet index 0 is "Recent
    // projects".
    EXPECT_EQ(back->currentPage(), 0);
    back->setCurrentPage(1);
    EXPECT_EQ(back->currentPage(), 1);
    QTest::mouseClick(back->commandButton(registry.action("actnSave")), Qt::LeftButton);
    EXPECT_EQ(ran, QStringList({"actnSave"}));
    EXPECT_FALSE(ribbon->isBackstageVisible());
    ribbon->showBackstage();
    // The key goes to the backstage itself, so this checks its own handling of Escape and not that
    // of the window behind it.
    QTest::keyClick(back, Qt::Key_Escape);
    EXPECT_FALSE(ribbon->isBackstageVisible());
}

// A main window with three panels docked on the left and a line edit in the central panel, which
// takes the place of an editor and gives the focus somewhere to go.
class DockFixture : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(1000, 700);
        docks = new DockManager(&window);
        for (const char* name : {"pnlToc", "pnlKeywords", "pnlFindResults"}) {
            auto* tree = new QTreeView;
            // The tree has a name of its own so that a test can find it even while it is out of
            // its dock.
            tree->setObjectName(QString(name) + "Tree");
            // The last argument decides whether the panel may float. It is false for
            // "pnlFindResults" alone, which a test checks through the dock's features.
            docks->addPanel(name, name, tree, Qt::LeftDockWidgetArea,
                            QString(name) != "pnlFindResults");
        }
        editor = new QLineEdit(docks->centralPanel()->contentArea());
        docks->centralPanel()->contentArea()->layout()->addWidget(editor);
        window.show();
        processEvents();
    }
    QMainWindow window;
    DockManager* docks = nullptr;
    QLineEdit* editor = nullptr;
};

TEST_F(DockFixture, PanelsHideButAreNeverDestroyed) {
    QDockWidget* toc = docks->panel("pnlToc");
    // Closing only hides the dock. The same pointer must come back afterwards, so code may keep
    // it, along with the content and its state.
    EXPECT_TRUE(toc->close());
    processEvents();
    EXPECT_FALSE(docks->isPanelVisible("pnlToc"));
    EXPECT_EQ(docks->panel("pnlToc"), toc);
    docks->showPanel("pnlToc");
    EXPECT_TRUE(toc->isVisible());
    EXPECT_FALSE(docks->panel("pnlFindResults")->features() & QDockWidget::DockWidgetFloatable);
}

TEST_F(DockFixture, AutoHiddenPanelSlidesOverTheEditorAndGoesOnFocusLoss) {
    docks->setAutoHide("pnlKeywords", true);
    processEvents();
    // An auto-hidden panel still counts as visible although its dock widget is hidden: it is open,
    // but reduced to its side button.
    EXPECT_TRUE(docks->isPanelVisible("pnlKeywords"));
    EXPECT_TRUE(docks->panel("pnlKeywords")->isHidden());
    QToolButton* side = docks->sideButton("pnlKeywords");
    ASSERT_NE(side, nullptr);
    EXPECT_TRUE(side->isVisible());
    QTest::mouseClick(side, Qt::LeftButton);
    processEvents();
    EXPECT_EQ(docks->poppedOut(), "pnlKeywords");
    // The search starts at the window, because the tree is outside its dock while the panel is
    // slid out.
    auto* tree = window.findChild<QTreeView*>("pnlKeywordsTree");
    ASSERT_NE(tree, nullptr);
    EXPECT_TRUE(tree->isVisible());
    // A point just inside the tree, in window coordinates, must fall within the central panel.
    // This tells a panel lying over the editor from one that pushed it aside.
    EXPECT_TRUE(docks->centralPanel()->geometry().contains(tree->mapTo(&window, QPoint(1, 1))));
    editor->setFocus();
    processEvents();
    EXPECT_TRUE(docks->poppedOut().isEmpty());
    // The content is back in its dock, ready for the next slide.
    EXPECT_EQ(docks->panel("pnlKeywords")->widget(), tree);
    // Hiding an auto-hidden panel takes its side button away too; otherwise the button would offer
    // a panel that is closed.
    docks->hidePanel("pnlKeywords");
    EXPECT_FALSE(side->isVisible());
}

TEST_F(DockFixture, LayoutRoundTripsAndALayoutLackingAPanelIsRefused) {
    docks->setAutoHide("pnlKeywords", true);
    docks->hidePanel("pnlFindResults");
    // The stored state has one panel auto-hidden, one hidden and one plainly shown. Both changed
    // settings are then turned round, so a restore that did nothing would fail.
    const QByteArray stored = docks->saveLayout();
    docks->setAutoHide("pnlKeywords", false);
    docks->showPanel("pnlFindResults");
    ASSERT_TRUE(docks->restoreLayout(stored));
    EXPECT_TRUE(docks->isAutoHide("pnlKeywords"));
    EXPECT_FALSE(docks->isPanelVisible("pnlFindResults"));
    EXPECT_TRUE(docks->isPanelVisible("pnlToc"));

    QMainWindow older;
    DockManager fewer(&older);
    fewer.addPanel("pnlToc", "toc", new QTreeView, Qt::LeftDockWidgetArea);
    const QByteArray lacking = fewer.saveLayout();
    // The panel is shown before the refused restore, so its visibility afterwards shows that the
    // refusal left the current layout alone.
    docks->showPanel("pnlFindResults");
    EXPECT_FALSE(docks->restoreLayout(lacking));
    EXPECT_TRUE(docks->isPanelVisible("pnlFindResults"));
    // An empty array, bytes that are no layout and a real layout cut to 20 bytes must each be
    // refused instead of being applied in part.
    for (const QByteArray& bad : {QByteArray(), QByteArray("garbage"), stored.left(20)})
        EXPECT_FALSE(docks->restoreLayout(bad));
}

TEST_F(DockFixture, FloatingPanelsPassUnusedKeysToTheMainWindow) {
    QList<int> keys;
    docks->setKeyHandler([&](QKeyEvent* e) {
        // QTest sends a press of Ctrl itself before F2. It is passed over here so that the list
        // holds only the key under test.
        if (e->key() == Qt::Key_Control) return false;
        // Key and modifiers share one integer, the form in which Qt combines them, so a single
        // comparison checks both.
        keys << (e->key() | int(e->modifiers()));
        return e->key() == Qt::Key_F2;
    });
    QDockWidget* toc = docks->panel("pnlToc");
    toc->setFloating(true);
    processEvents();
    auto* tree = toc->findChild<QTreeView*>();
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_F2, Qt::ControlModifier);
    ASSERT_EQ(keys.size(), 1);
    EXPECT_EQ(keys[0], int(Qt::Key_F2 | Qt::ControlModifier));
    // Docked again, the panel's keys take the usual way.
    toc->setFloating(false);
    // The count stays at 1: the handler is asked only while the panel floats, and a docked panel
    // must not deliver its keys twice.
    QTest::keyClick(tree, Qt::Key_F2, Qt::ControlModifier);
    EXPECT_EQ(keys.size(), 1);
}

// Each side is capped by itself to 70 percent of the limit and is left alone when smaller: 900 by
// 900 in 1000 by 500 gives 700 by 350, while 100 by 100 stays. A limit of zero gives zero.
TEST(DockManager, CappedSizeKeepsSeventyPercent) {
    struct Case {
        QSize size, limit, expected;
    } cases[] = {
        {{900, 900}, {1000, 500}, {700, 350}},
        {{100, 100}, {1000, 500}, {100, 100}},
        {{701, 351}, {1001, 501}, {701, 351}},  // 700.7 and 350.7 round up
        {{800, 10}, {0, 0}, {0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DockManager::CappedSize(c.size, c.limit, 0.7), c.expected) << c.limit.width();
}

namespace {

// A dialog whose hooks refuse or throw on demand, so a test can drive the base class through its
// error paths. It logs the first-show flag at every show.
class ProbeDialog : public Dialog {
public:
    bool refuse = false;
    bool throwOnShow = false;
    bool throwOnClose = false;
    QList<bool> firstSeen;

protected:
    void closeQuery(bool& canClose) override {
        // The answer is written only to refuse, and before the throw. An error in the hook
        // therefore leaves the caller with a valid answer to go on with.
        if (refuse) canClose = false;
        if (throwOnClose) throw std::runtime_error("close failed");
    }
    void onShow() override {
        // The flag is noted before the throw, so a show that fails is on record as well.
        firstSeen << isFirstTimeShown();
        if (throwOnShow) throw std::runtime_error("show failed");
    }
};

}  // namespace

TEST(Dialog, NestedLocksShowTheOverlayOnceInTheFirstColour) {
    ProbeDialog d;
    d.resize(300, 200);
    d.show();
    d.beginLock(QColor(255, 0, 0, 100));
    // The second lock only raises the count. The overlay keeps the red of the first, and it takes
    // two releases to hide it.
    d.beginLock(QColor(0, 0, 255, 100));
    EXPECT_TRUE(d.overlay()->isVisible());
    EXPECT_EQ(d.overlay()->color(), QColor(255, 0, 0, 100));
    EXPECT_EQ(d.overlay()->geometry(), d.rect());
    d.endLock();
    EXPECT_TRUE(d.overlay()->isVisible());
    d.endLock();
    EXPECT_FALSE(d.overlay()->isVisible());
    // A release too many must not push the count below zero, or the next lock would only bring it
    // back to zero.
    d.endLock();  // unmatched
    EXPECT_EQ(d.lockCount(), 0);
    for (int i = 0; i < 3; ++i) d.beginLock(Qt::gray);
    // With true, one call drops all three locks at once instead of one level.
    d.endLock(true);
    EXPECT_FALSE(d.overlay()->isVisible());
    EXPECT_EQ(d.lockCount(), 0);
}

TEST(Dialog, HookErrorsGoToTheHandlerAndTheFirstShowFlagEnds) {
    QStringList errors;
    // The handler is static and shared by all dialogs, and it holds a reference to the local list.
    // It must be reset before the test ends, or a later error would write to a dead object.
    Dialog::setErrorHandler([&](const std::exception& e) { errors << e.what(); });
    ProbeDialog d;
    d.throwOnShow = true;
    d.show();
    d.hide();
    d.throwOnShow = false;
    d.show();
    // The first show counts as the first even though its hook threw, so the second reports false.
    EXPECT_EQ(d.firstSeen, QList<bool>({true, false}));
    d.refuse = true;
    // A refused close returns false and leaves the dialog on screen; callers can tell from the
    // result.
    EXPECT_FALSE(d.close());
    EXPECT_TRUE(d.isVisible());
    d.refuse = false;
    d.throwOnClose = true;
    // The close goes on with the answer given before the error.
    EXPECT_TRUE(d.close());
    EXPECT_EQ(errors, QStringList({"show failed", "close failed"}));
    Dialog::setErrorHandler({});
}

TEST(ColorGallery, ChoicesReportTagsAndTheNoColourButtonStaysDown) {
    QMenu menu;
    ColorGallery gallery(&menu, 10, 12, "&Transparent", "&More Colors...");
    const int theme = gallery.addGroup("Theme Colors", true);
    // The last argument starts this group hidden; the checks at the end read that state and then
    // switch it.
    const int custom = gallery.addGroup("Custom Colors", true, false);
    // The tag is a plain number handed back by swatchClicked. Red carries 0x0000FF and blue
    // 0xFF0000, the reverse of the channel order in a QRgb, so a tag is not to be read as one.
    QToolButton* red = gallery.addSwatch(theme, Qt::red, "red", 0x0000FF);
    gallery.addSwatch(theme, Qt::blue, "blue", 0xFF0000);
    QList<quint32> tags;
    int none = 0;
    QObject::connect(&gallery, &ColorGallery::swatchClicked, [&](quint32 t) { tags << t; });
    QObject::connect(&gallery, &ColorGallery::noColorClicked, [&] { ++none; });
    gallery.noColorAction()->trigger();
    EXPECT_TRUE(gallery.noColorAction()->isChecked());
    red->click();
    EXPECT_EQ(tags, QList<quint32>({0x0000FF}));
    // A swatch and the no-colour entry exclude each other: choosing red clears the entry, and
    // triggering the entry again below clears red and the selection.
    EXPECT_FALSE(gallery.noColorAction()->isChecked());
    EXPECT_EQ(gallery.selected(), red);
    gallery.noColorAction()->trigger();
    EXPECT_EQ(gallery.selected(), nullptr);
    EXPECT_FALSE(red->isChecked());
    // The entry was triggered twice and reports each time by its own signal, so the list of tags
    // still holds only the one click on red.
    EXPECT_EQ(none, 2);
    EXPECT_FALSE(gallery.isGroupVisible(custom));
    gallery.setGroupVisible(custom, true);
    EXPECT_TRUE(gallery.isGroupVisible(custom));
    EXPECT_EQ(gallery.swatchCount(theme), 2);
}

// A narrow window shrinks the groups, the last first: large buttons become small ones, then a
// group folds into one drop-down button whose popup holds the group; nothing scrolls while the
// folded groups fit.
TEST(RibbonWidth, GroupsShrinkThenFoldAndTheFoldedPopupRunsItsCommands) {
    using Size = RibbonGroup::GroupSize;
    QWidget window;
    ActionRegistry registry;
    QStringList ran;
    auto* ribbon = new Ribbon(&window);
    RibbonTab* tab = ribbon->addTab("Home", "H");
    for (int g = 0; g < 4; ++g) {
        RibbonGroup* group = tab->addGroup(QStringLiteral("Group %1").arg(g));
        for (int b = 0; b < 3; ++b) {
            const QString name = QStringLiteral("actnCommand%1%2").arg(g).arg(b);
            registry.add({name, "c", QStringLiteral("Command %1.%2").arg(g).arg(b)},
                         [&ran, name] { ran << name; });
            group->addLargeButton(registry.action(name));
        }
    }
    window.show();
    struct Case {
        int width;
        std::vector<Size> sizes;
    };
    RibbonGroup* const* groups = tab->groups().data();
    // Widths depend on font and style, so they are measured and not written down. The groups are
    // built alike, with three buttons and captions of equal form, so the first one's widths serve
    // for all four.
    const int large = groups[0]->widthAt(Size::Large), small = groups[0]->widthAt(Size::Small),
              folded = groups[0]->widthAt(Size::Collapsed);
    // The cases below hold only if each size is narrower than the one before, so the test stops
    // here otherwise.
    ASSERT_LT(small, large);
    ASSERT_LT(folded, small);
    // This comes to 20 pixels, which every width below adds to the sum of its groups.
    const int spacing = 4 * 4 + 4;  // the tab's margins and spacings
    // Each width is what the wanted sizes need plus a few spare pixels. The second has room for
    // three large groups and a small one, but not for a fourth large, so the last group alone
    // shrinks. The last case, 10 pixels, is too narrow for anything, and folding is where the
    // shrinking ends.
    const std::vector<Case> cases = {
        {4 * large + spacing + 10, {Size::Large, Size::Large, Size::Large, Size::Large}},
        {3 * large + small + spacing + 2, {Size::Large, Size::Large, Size::Large, Size::Small}},
        {4 * small + spacing + 2, {Size::Small, Size::Small, Size::Small, Size::Small}},
        {3 * small + folded + spacing + 2,
         {Size::Small, Size::Small, Size::Small, Size::Collapsed}},
        {10, {Size::Collapsed, Size::Collapsed, Size::Collapsed, Size::Collapsed}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        // The widths fall from case to case, so each starts from the sizes the one before left
        // behind.
        tab->fitToWidth(c.width);
        for (int g = 0; g < 4; ++g) EXPECT_EQ(groups[g]->groupSize(), c.sizes[g]) << g;
    }
    // Wide again: every group as designed.
    window.resize(4 * large + spacing + 200, 200);
    // The ribbon is in no layout, so resizing the window does not resize it; its geometry is set
    // by hand.
    ribbon->setGeometry(0, 0, window.width(), 160);
    QApplication::processEvents();
    for (int g = 0; g < 4; ++g) EXPECT_EQ(groups[g]->groupSize(), Size::Large);
    // Narrow: the window's resize folds the last group; its popup shows the group's buttons and a
    // command run from it closes the popup.
    ribbon->setGeometry(0, 0, 3 * small + folded + spacing + 2, 160);
    QApplication::processEvents();
    RibbonGroup* last = groups[3];
    ASSERT_EQ(last->groupSize(), Size::Collapsed);
    ASSERT_NE(last->collapsedButton(), nullptr);
    EXPECT_EQ(last->collapsedButton()->text(), "Group 3");
    last->collapsedButton()->click();
    QApplication::processEvents();
    ASSERT_TRUE(last->collapsedPopup()->isVisible());
    QToolButton* inPopup = nullptr;
    // The button is recognised by its action: "actnCommand31" is group 3, button 1. Finding it
    // among the popup's children shows that the group's content has moved there.
    for (QToolButton* b : last->collapsedPopup()->findChildren<QToolButton*>())
        if (b->defaultAction() == registry.action("actnCommand31")) inPopup = b;
    ASSERT_NE(inPopup, nullptr);
    inPopup->click();
    QApplication::processEvents();
    EXPECT_EQ(ran, QStringList({"actnCommand31"}));
    EXPECT_FALSE(last->collapsedPopup()->isVisible());
    // Back to large, the buttons are the group's again.
    tab->fitToWidth(4 * large + spacing + 10);
    // The popup is a window of its own, so window() tells where the button lives. The pointer
    // found in the popup is still good, which shows that buttons are moved and not made anew.
    EXPECT_EQ(inPopup->window(), &window);
}

// A completion list open under a field: a click on a button of the same window reaches the
// button and closes the list; the list's keys still walk and choose it; it closes when the
// field loses the focus.
TEST(CompletionList, AClickGoesToWhatItIsOnAndTheListClosesWithTheFocus) {
    QDialog dialog;
    auto* field = new QLineEdit(&dialog);
    auto* other = new QLineEdit(&dialog);
    auto* button = new QPushButton(QStringLiteral("Save"), &dialog);
    // In a dialog, Return presses an auto-default button. Switched off, it cannot add a click to
    // the count or blur what Return does in the field.
    button->setAutoDefault(false);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(field);
    layout->addWidget(other);
    layout->addWidget(button);
    // "gu" matches the first two entries and "n" only the third, which the steps below rely on.
    auto* completer =
        new QCompleter(QStringList{"guide-one.fxn", "guide-two.fxn", "notes.fxn"}, &dialog);
    field->setCompleter(completer);
    // A completer's usual popup takes the mouse for itself, so a first click elsewhere would only
    // close it. After this call the click must reach the button.
    AdoptCompletionList(completer);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    int accepted = 0;
    QObject::connect(&dialog, &QDialog::accepted, [&] { ++accepted; });
    dialog.show();
    // The list opens only under a field that has the focus, so the test stops if it cannot be had.
    ASSERT_TRUE(fxn::test::focus(field));
    QTest::keyClicks(field, "gu");
    processEvents();
    ASSERT_TRUE(completer->popup()->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    processEvents();
    EXPECT_EQ(clicks, 1);
    // The keys of the list: Down picks the second hit, Return takes it without ending the
    // dialog, Escape closes the list and leaves the dialog open.
    field->setFocus();
    field->clear();
    QTest::keyClicks(field, "gu");
    processEvents();
    ASSERT_TRUE(completer->popup()->isVisible());
    // The keys are sent to the field, not to the list. The first Down picks "guide-one.fxn", the
    // second "guide-two.fxn".
    QTest::keyClick(field, Qt::Key_Down);
    QTest::keyClick(field, Qt::Key_Down);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(field->text(), "guide-two.fxn");
    EXPECT_FALSE(completer->popup()->isVisible());
    // Return was used up by the list; had it gone on to the dialog, the dialog could have been
    // accepted and closed.
    EXPECT_EQ(accepted, 0);
    QTest::keyClicks(field, "x");
    field->clear();
    QTest::keyClicks(field, "n");
    processEvents();
    ASSERT_TRUE(completer->popup()->isVisible());
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(completer->popup()->isVisible());
    // Escape closes one thing at a time: in a dialog it would normally reject, so the list has to
    // keep the key from it.
    EXPECT_TRUE(dialog.isVisible());
    // Another field takes the focus: the list goes.
    QTest::keyClicks(field, "o");
    field->clear();
    QTest::keyClicks(field, "gu");
    processEvents();
    ASSERT_TRUE(completer->popup()->isVisible());
    // The focus moves by code here, without a click, so the list must react to the loss of focus
    // itself and not to the mouse.
    other->setFocus();
    processEvents();
    EXPECT_FALSE(completer->popup()->isVisible());
}
