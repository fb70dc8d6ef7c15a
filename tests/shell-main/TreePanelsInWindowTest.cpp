// The tree panels inside the main window: the ribbon's commands act on them, their expansion is
// kept with the project, the change lock holds the current topic, the importers' wait status is
// the program's wait window, and a script's loop over the selected topics sees them.
#include <QDir>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "MainFixture.h"
#include "data/client/Fxn.Data.Meta.h"
#include "import/u_Cli_ImporterBase.h"
#include "platform/container/Container.h"
#include "platform/ui/Ribbon.h"
#include "platform/ui/TreeList.h"
#include "shell/main/Fxn.Cli.Forms.WaitStatus.h"
#include "shell/tree/fr_Cli_Toc.h"
#include "shell/tree/m_Cli_TreeCommands.h"
#include "core/Fxn.Cli.Services.Strings.h"
#include "data/client/Fxn.Data.UI.h"
#include "templates/Fxn.Cli.Services.Scripter.DWS.h"

using namespace fxn;
using namespace shelltest;

namespace {

// The panel is looked up on each call and not kept, so the helpers also work after a test has
// closed and reopened the project.
ui::TreeList& toc() {
    TfrCliToc* panel = FxnTreeCommands().TocPanel();
    EXPECT_NE(panel, nullptr);
    return *panel->tvToc();
}

// The first topic with this caption wins, so captions must be unique within a test. An unknown
// caption gives an empty id.
QString idOf(const QString& aCaption) {
    for (const QString& id : toc().AllIds())
        if (toc().CellText(id, 0) == aCaption) return id;
    return {};
}

// QIcon has no comparison by content, so the icon is drawn at one fixed size and the images are
// compared pixel by pixel.
QImage iconImage(QAction* anAction) {
    return anAction->icon().pixmap(QSize(32, 32)).toImage();
}

}  // namespace

TEST_F(MainWindow, TheRibbonsTreeCommandsActOnTheTopicTreeAndShowTheirImages) {
    const QStringList lines = {"Alpha", "Beta"};
    ASSERT_TRUE(general->NewProject("R", 1033, &lines, QString(), false));
    settle();
    ASSERT_TRUE(toc().FocusNode(idOf("Alpha")));
    settle();
    EXPECT_EQ(window->CurrentIdTopic(), idOf("Alpha"));
    // The large "Add topic" button of the ribbon adds a topic at the end.
    QToolButton* add = nullptr;
    // The button is recognised by its default action, so the test clicks the widget a user would
    // click and does not trigger the action directly.
    for (QToolButton* b : window->barRibbon->findChildren<QToolButton*>())
        if (b->defaultAction() == action("actnTocAdd")) add = b;
    ASSERT_NE(add, nullptr);
    ASSERT_TRUE(add->isEnabled());
    add->click();
    settle();
    // Ends any caption edit the new topic may have started, so that the commands below act on the
    // tree; the caption stays "New topic".
    toc().CancelEditing();
    settle();
    EXPECT_EQ(outline(), (QStringList{"Alpha", "Beta", "New topic"}));
    EXPECT_EQ(window->CurrentIdTopic(), idOf("New topic"));
    action("actnMoveUp")->trigger();
    settle();
    EXPECT_EQ(outline(), (QStringList{"Alpha", "New topic", "Beta"}));
    // Moving right makes the topic a child of the one above it. The outline writes a level as a
    // leading tab, so "New topic" under Alpha reads "\tNew topic".
    action("actnMoveRight")->trigger();
    settle();
    EXPECT_EQ(outline(), (QStringList{"Alpha", "\tNew topic", "Beta"}));
    // Previous goes back to the topic focused before.
    ASSERT_TRUE(enabled("actnHistoryPrevious"));
    // The two moves left "New topic" current, so one step back in the history leads to Alpha, the
    // topic focused before the add.
    action("actnHistoryPrevious")->trigger();
    settle();
    EXPECT_EQ(window->CurrentIdTopic(), idOf("Alpha"));
    EXPECT_TRUE(enabled("actnHistoryNext"));
    // Every command has an image; different commands show different ones.
    for (const char* name : {"actnTocAdd", "actnTocDelete", "actnSave", "actnMoveUp"})
        EXPECT_FALSE(action(name)->icon().isNull()) << name;
    EXPECT_NE(iconImage(action("actnTocAdd")), iconImage(action("actnTocDelete")));
    EXPECT_NE(iconImage(action("actnMoveUp")), iconImage(action("actnMoveDown")));
    // Equal cache keys mean that button and action share the same icon data, which is stricter
    // than looking alike.
    EXPECT_EQ(add->icon().cacheKey(), action("actnTocAdd")->icon().cacheKey());
}

TEST_F(MainWindow, TheTopicTreesExpansionIsKeptWithTheProject) {
    // Leading tabs give the level: Beta lies under Alpha, Epsilon under Delta and Zeta under
    // Epsilon. Three topics therefore have children and can be collapsed.
    const QStringList lines = {"Alpha", "\tBeta", "Delta", "\tEpsilon", "\t\tZeta"};
    const QString file = path("kept.fxn");
    ASSERT_TRUE(general->NewProject("K", 1033, &lines, QString(), false));
    settle();
    // A new project starts expanded, so the two nodes collapsed below differ from the default and
    // cannot pass by chance after reopening.
    ASSERT_TRUE(toc().IsExpanded(idOf("Alpha")));
    toc().SetExpanded(idOf("Alpha"), false);
    toc().SetExpanded(idOf("Epsilon"), false);
    // The id is noted while the project is open because the stored list names topics by id and not
    // by caption.
    const QString alpha = idOf("Alpha");
    // The project has no file yet, so saving asks for one; the answer has to be ready before the
    // command runs.
    answerFileDialog(file);
    action("actnSave")->trigger();
    settle();
    const TFxnStringList stored = connection->ProjectsMeta().GetItemMetaListValue(
        projects().GetProjectId(), QStringLiteral("StatusToc"));
    // A collapsed topic is stored as its id followed by "=0".
    EXPECT_TRUE(stored.Items.contains(alpha + "=0")) << stored.Items.join(' ').toStdString();
    action("actnClose")->trigger();
    settle();
    ASSERT_TRUE(general->OpenProject(file, false, false));
    settle();
    EXPECT_FALSE(toc().IsExpanded(idOf("Alpha")));
    // Delta was left open while its child Epsilon was collapsed, which shows that the state is
    // kept for single nodes and not for whole branches.
    EXPECT_TRUE(toc().IsExpanded(idOf("Delta")));
    EXPECT_FALSE(toc().IsExpanded(idOf("Epsilon")));
    EXPECT_EQ(outline(), lines);
}

TEST_F(MainWindow, WhileTheTocIsLockedTheCurrentTopicStays) {
    const QStringList lines = {"Alpha", "Beta"};
    ASSERT_TRUE(general->NewProject("L", 1033, &lines, QString(), false));
    settle();
    ASSERT_TRUE(toc().FocusNode(idOf("Alpha")));
    settle();
    window->SetTocChangeLocked(true);
    EXPECT_TRUE(FxnTocHost().GetTocChangeLocked());
    // The tree itself still accepts the focus on Beta; what the lock holds back is the window's
    // current topic.
    ASSERT_TRUE(toc().FocusNode(idOf("Beta")));
    settle();
    EXPECT_EQ(window->CurrentIdTopic(), idOf("Alpha"));
    window->SetTocChangeLocked(false);
    // The tree's focus was already moved to Beta under the lock. Going to Alpha first makes the
    // next step a real change of focus, which the window can follow.
    ASSERT_TRUE(toc().FocusNode(idOf("Alpha")));
    ASSERT_TRUE(toc().FocusNode(idOf("Beta")));
    settle();
    EXPECT_EQ(window->CurrentIdTopic(), idOf("Beta"));
}

TEST_F(MainWindow, TheImportersWaitStatusIsTheWaitWindowOverTheMainWindow) {
    auto& window_ = container::ServiceLocator::global().resolve<IFxnCliFormWaitStatus>();
    // The service is resolved by its interface; the cast reaches the widget behind it, whose
    // label, progress bar and parent are checked below.
    auto* wait = dynamic_cast<TwinWaitStatus*>(&window_);
    ASSERT_NE(wait, nullptr);
    IFxnImportWaitStatus& status = FxnImportWaitStatus();
    // A null cast shows that the main window has put its own status in place of the headless one.
    EXPECT_EQ(dynamic_cast<TFxnImportWaitStatusHeadless*>(&status), nullptr);
    status.ShowMessage("Importing", "Reading the file");
    EXPECT_TRUE(wait->isVisible());
    EXPECT_EQ(wait->parentWidget(), window.get());
    EXPECT_EQ(wait->lblTitle->text(), "Importing");
    status.SetLog("Topic 3", 3, 10);
    EXPECT_EQ(wait->ProgressBar->value(), 3);
    // QWidget::close() returns false when the widget refuses the close event, so the window stays
    // until ForceClose() is called.
    EXPECT_FALSE(wait->close());  // the author cannot close it
    status.ForceClose();
    EXPECT_FALSE(wait->isVisible());
    // Qt deletes child widgets along with their parent. Without a parent, the wait window does not
    // go down with the main window, which Stop() ends next.
    EXPECT_EQ(wait->parentWidget(), nullptr);
    // Without the main window the importers go back to the headless stand-in.
    Stop();
    EXPECT_EQ(&FxnImportWaitStatus(), &FxnImportWaitStatusHeadless());
    Start();
}

TEST_F(MainWindow, TheTopicToolsShowTheCurrentTopicAndTheirEditsReachIt) {
    const QStringList lines = {"Alpha", "Beta", "Gamma"};
    ASSERT_TRUE(general->NewProject("T", 1033, &lines, QString(), false));
    settle();
    TFxnTopics& topics = connection->Topics();
    topics.SetTopicDescription(idOf("Beta"), "About beta");
    topics.SetTopicHeaderKind(idOf("Beta"), 1);
    // The focus starts on Gamma, which is not among the cases, so that the first case too is a
    // change of topic.
    ASSERT_TRUE(toc().FocusNode(idOf("Gamma")));
    settle();
    // The boxes are found by the name of their action, a dot and their label.
    const auto& boxes = window->RibbonControls().TextBoxes;
    QLineEdit* description = boxes.value("actnTopicProperties.Description");
    QLineEdit* headerText = boxes.value("actnTopicHeaderOptions.Custom text");
    QSpinBox* context =
        window->RibbonControls().SpinBoxes.value("actnTopicProperties.Help Context");
    ASSERT_NE(description, nullptr);
    ASSERT_NE(headerText, nullptr);
    ASSERT_NE(context, nullptr);
    struct Case {
        const char* topic;
        const char* description;
        bool headerTextEnabled;
        const char* checkedHeader;
        const char* stats;
    } cases[] = {
        {"Alpha", "", false, "actnTopicHeaderDefault", "Topic : 1 of 3"},
        {"Beta", "About beta", true, "actnTopicHeaderCustom", "Topic : 2 of 3"},
    };
    // Beta was given header kind 1 above, so the custom header is checked and its text box
    // enabled; Alpha was left alone and shows the default with the box disabled.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.topic);
        ASSERT_TRUE(toc().FocusNode(idOf(c.topic)));
        settle();
        EXPECT_EQ(description->text(), c.description);
        EXPECT_EQ(headerText->isEnabled(), c.headerTextEnabled);
        EXPECT_TRUE(action(c.checkedHeader)->isChecked());
        EXPECT_EQ(action("actnTopicStats")->text(), c.stats);
    }
    // Typing in the boxes changes the current topic.
    QTest::keyClicks(description, " now");
    EXPECT_EQ(topics.GetTopicDescription(idOf("Beta")), "About beta now");
    context->setValue(42);
    EXPECT_EQ(topics.GetTopicHelpContext(idOf("Beta")), 42);
    // The project's own topic has no place among the others, so the statistics change from "Topic
    // : 2 of 3" to a plain count. The help context goes back to 0 and does not keep Beta's 42.
    ASSERT_TRUE(toc().FocusNode(connection->Topics().GetProjectTopic()));
    settle();
    EXPECT_EQ(action("actnTopicStats")->text(), "Topics : 3");
    EXPECT_EQ(context->value(), 0);
}

TEST_F(MainWindow, TheTopicToolsFollowChangesMadeElsewhere) {
    const QStringList lines = {"Alpha", "Beta"};
    ASSERT_TRUE(general->NewProject("T", 1033, &lines, QString(), false));
    settle();
    ASSERT_TRUE(toc().FocusNode(idOf("Alpha")));
    settle();
    const auto& boxes = window->RibbonControls().TextBoxes;
    QLineEdit* description = boxes.value("actnTopicProperties.Description");
    QLineEdit* helpId = boxes.value("actnTopicProperties.Help Id");
    QSpinBox* context =
        window->RibbonControls().SpinBoxes.value("actnTopicProperties.Help Context");
    ASSERT_NE(description, nullptr);
    ASSERT_NE(helpId, nullptr);
    ASSERT_NE(context, nullptr);
    TFxnTopics& topics = connection->Topics();
    // A change of another topic leaves the boxes alone; one of the current topic shows.
    struct Case {
        const char* topic;
        const char* description;
        const char* helpId;
        int context;
        const char* shownDescription;
        const char* shownHelpId;
        int shownContext;
    } cases[] = {
        {"Beta", "About beta", "beta", 7, "", "Alpha", 0},
        {"Alpha", "About alpha", "alpha", 12, "About alpha", "alpha", 12},
        {"Alpha", "", "first", 0, "", "first", 0},
    };
    // Alpha stays current throughout. The first case changes Beta, so the boxes keep Alpha's
    // values, including its help id "Alpha". The last one empties the description and sets the
    // context back to 0, so clearing a value must show as well. Without settle() here, the boxes
    // have to follow at once.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.topic) + " / " + c.description);
        topics.SetTopicDescription(idOf(c.topic), c.description);
        topics.SetTopicHelpId(idOf(c.topic), c.helpId);
        topics.SetTopicHelpContext(idOf(c.topic), c.context);
        EXPECT_EQ(description->text(), c.shownDescription);
        EXPECT_EQ(helpId->text(), c.shownHelpId);
        EXPECT_EQ(context->value(), c.shownContext);
    }
    // Typing still reaches the topic, and the box keeps what was typed.
    description->setFocus();
    // The last case left the description empty, so "Typed" is expected as the whole text and not
    // as an addition.
    QTest::keyClicks(description, "Typed");
    EXPECT_EQ(description->text(), "Typed");
    EXPECT_EQ(topics.GetTopicDescription(idOf("Alpha")), "Typed");
}

TEST_F(MainWindow, TheHelpPageOffersSupportToolsAndTheVersion) {
    const QStringList lines = {"A"};
    ASSERT_TRUE(general->NewProject("H", 1033, &lines, QString(), false));
    window->resize(1200, 800);
    window->barRibbon->showBackstage();
    window->barRibbon->backstage()->setCurrentPage(1);
    settle();
    EXPECT_EQ(window->backViewSupport->count(), 3);
    EXPECT_EQ(window->backViewTools->count(), 2);
    EXPECT_EQ(window->backViewFollow->count(), 1);
    EXPECT_TRUE(window->lblVersion->text().startsWith("Version "));
    // The first line is the program's version, the operating system's build only below it.
    EXPECT_EQ(window->lblVersion->text().section(QLatin1Char('\n'), 0, 0),
              "Version " + ProgramVersionText);
    // Below it the system and the Qt the program runs on; no kernel release posing as a build.
    const QString system = window->lblVersion->text().section(QLatin1Char('\n'), 1);
    EXPECT_TRUE(system.endsWith(", Qt " + QString::fromLatin1(qVersion()))) << system.toStdString();
    EXPECT_FALSE(system.contains(QSysInfo::kernelVersion())) << system.toStdString();
    // Each gallery item runs its command (here a recording handler in place of the page it opens).
    QStringList ran;
    // The handlers take name by value, since the loop variable changes, and ran by reference, so
    // that one list records which command ran.
    for (const char* name : {"actnHelpContents", "actnContactUs", "actnOptions",
                             "actnCheckForUpdates", "actnHomePage"})
        general->SetActionHandler(name, [&ran, name] { ran << name; });
    general->UpdateActions();
    const struct {
        ui::Gallery* Gallery;
        int Item;
        const char* Command;
    } items[] = {
        {window->backViewSupport, 0, "actnHelpContents"},
        {window->backViewSupport, 1, "actnHelpContents"},
        {window->backViewSupport, 2, "actnContactUs"},
        {window->backViewTools, 0, "actnOptions"},
        {window->backViewTools, 1, "actnCheckForUpdates"},
        {window->backViewFollow, 0, "actnHomePage"},
    };
    // The list is cleared before each click and compared as a whole, so a click that ran two
    // commands, or none, would fail. Support items 0 and 1 share actnHelpContents.
    for (const auto& item : items) {
        ran.clear();
        emit item.Gallery->itemClicked(item.Item);
        EXPECT_EQ(ran, QStringList{item.Command}) << item.Command;
    }
    ran.clear();
    window->findChild<QToolButton*>("imgLogo")->click();
    EXPECT_EQ(ran, QStringList{"actnHomePage"});
    // No manual ships beside the test program: the help items open nothing.
    EXPECT_FALSE(TwinMain::OpenHelpFile());
    const QString folder = QDir::current().absoluteFilePath("screenshots");
    QDir().mkpath(folder);
    EXPECT_TRUE(window->grab().save(folder + "/main-help.png"));
    window->barRibbon->hideBackstage();
}

// A script's loop over the selected topics runs over the topics selected in the window's contents:
// the facade finds the panels (IFxnUITree) behind uiTreeToc and uiTreeKeywords, not their bare
// tree views, and a script function reaches it as the loop's callback.
TEST_F(MainWindow, AScriptLoopsOverTheTopicsSelectedInTheContents) {
    newProjectWithTopics("S", {"Alpha", "Beta", "Gamma"});
    // Beta, between the two, is left out, so a loop over all topics or over a range would print a
    // different text.
    toc().RestoreSelection({ids["Alpha"], ids["Gamma"]});
    settle();
    ASSERT_EQ(toc().SelectedIds().size(), 2);
    for (TUIControlType tree : {TUIControlType::uiTreeToc, TUIControlType::uiTreeKeywords})
        EXPECT_NE(dynamic_cast<IFxnUITree*>(connection->UI().GetControl(tree)), nullptr)
            << int(tree);
    TFxnCliServiceScripter_DWS host;
    host.RegisterAll();
    QString printed;
    // The delegate appends to the local text by reference; it is added before the script runs, so
    // nothing printed is missed.
    auto print = container::makeDelegate<const QString&>([&](const QString& s) { printed += s; });
    host.OnPrint().Add(print);
    // The callback answers False to go on with the next topic.
    host.LoadFromString(
        QStringLiteral("var seen := '';\n"
                       "function Each(const aSelectedId: String): Boolean;\n"
                       "begin\n"
                       "  seen := seen + FxnTopics.GetTopicCaption(aSelectedId) + ';';\n"
                       "  Result := False;\n"
                       "end;\n"
                       "FxnUI.ForEachSelectedTopicDo(Each);\n"
                       "PrintLn(seen);"),
        QString());
    // The streamed part is evaluated only when the assertion fails, so the first compile message
    // is read just in that case.
    ASSERT_TRUE(host.CompileScript(true)) << host.GetMessagesCompile().front().msg.toStdString();
    ASSERT_TRUE(host.RunScript(true));
    // PrintLn ends its text with a line break, which trimmed() removes. The captions come in the
    // order of the tree, Alpha before Gamma.
    EXPECT_EQ(printed.trimmed(), "Alpha;Gamma;");
    // The selection is the same afterwards.
    EXPECT_EQ(toc().SelectedIds().size(), 2);
}
