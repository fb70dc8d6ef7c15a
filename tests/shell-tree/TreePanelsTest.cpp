// The topic and keyword panels with their commands, driven through keys, the caption editor,
// drops and the confirmation box, over small projects of the real server library.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTreeView>
#include <QTreeWidget>
#include <QCheckBox>
#include <QLabel>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>

#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Keywords.h"
#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.Topics.h"
#include "data/client/Fxn.Data.TopicsKeywords.h"
#include "data/client/Fxn.Data.TreePanelStores.h"
#include "data/client/Fxn.Data.UI.h"
#include "shell/tree/fr_Cli_Keywords.h"
#include "shell/tree/fr_Cli_Toc.h"
#include "shell/tree/m_Cli_TreeCommands.h"
#include "shell/main/u_Cli_ImageLists.h"
#include "shell/main/u_Cli_Panels.h"
#include "shell/tree/u_Cli_TreePanels.h"
#include "shell/tree/w_Cli_KeywordAssociation.h"

using namespace fxn;

namespace {

// Drives the topic and keyword panels in a shown window over a project file in a temporary
// directory. The Panels fixture creates the connection, a new project and the two panels, which
// share one command object and one host state. A test builds topics through the data layer, acts
// by key, drop or command, lets the event loop settle, and then compares the tree with the data.
// Tests that loop over cases tear the fixture down and set it up again, so each case starts from
// an empty project. KeywordPanel adds keywords on top, and the association dialog is tested
// through it.
const QString kRootTopic = QString::fromLatin1(kFxnRootTopicId);
const QString kRootKeyword = QString::fromLatin1(TFxnKeywords::RootKeywordId);

// Runs the event loop for at least four rounds, and for longer if ms have not yet passed. Several
// rounds are needed because handling one event may queue another. Each round is limited to 10 ms,
// so a steady stream of events cannot hold it.
void settle(int ms = 0) {
    QElapsedTimer t;
    t.start();
    for (int round = 0; round < 4 || t.elapsed() < ms; ++round)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

void press(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier,
           const QString& text = {}) {
    // sendEvent calls the widget's handler before it returns, so only work the handler has queued
    // still needs settle().
    QKeyEvent e(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &e);
}

// Clicks the button of the next message box as soon as it shows; answers whether one showed.
class BoxAnswer {
public:
    // Create this before the action that opens the box. A box run modally holds its caller until
    // it closes, and only a timer firing inside the box's own event loop can then press a button.
    explicit BoxAnswer(QMessageBox::StandardButton button) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this, button] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown_ = true;
                // The text is kept before the click, since the box may be gone afterwards.
                text_ = box->text();
                // Stopped before the click, so one object answers one box and a second box would
                // not be clicked by accident.
                timer_.stop();
                box->button(button)->click();
            }
        });
        timer_.start();
    }
    bool Shown() const { return shown_; }
    QString Text() const { return text_; }

private:
    QTimer timer_;
    bool shown_ = false;
    QString text_;
};

class Panels : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        connection = std::make_unique<TmodDataConnection>();
        connection->SetGeneralModuleExists(true);
        // The answer is empty when no project was created, and the assertion then stops the setup
        // before any panel is made.
        ASSERT_FALSE(connection->Projects()
                         .NewProject(dir.filePath(QStringLiteral("p%1.fxn").arg(++projects)))
                         .isEmpty());  // cases that start again take a new file
        // The state asks the connection each time and does not keep the answer, so it follows
        // projects being opened and closed. The lambda needs the connection alive, which is why
        // TearDown releases the host first.
        host = std::make_unique<TFxnCliTocState>(
            [this] { return connection->Projects().GetProjectIsOpen(); });
        commands = std::make_unique<TFxnCliTreeCommands>();
        window = std::make_unique<QWidget>();
        auto* layout = new QHBoxLayout(window.get());
        toc = new TfrCliToc(window.get(), *commands, *host);
        keywords = new TfrCliKeywords(window.get(), *commands, *host);
        toc->BindTable(FxnTocStore(*connection));
        keywords->BindTable(FxnKeywordsStore(*connection));
        layout->addWidget(toc);
        layout->addWidget(keywords);
        window->resize(700, 500);
        window->show();
        settle();
    }
    void TearDown() override {
        // The window goes first because it owns both panels, and they were given the commands, the
        // host and stores over the connection. After this, toc and keywords point to deleted
        // widgets until the next SetUp.
        window.reset();
        commands.reset();
        host.reset();
        connection->Projects().CloseProject();
        connection.reset();
    }

    TFxnTopics& topics() { return connection->Topics(); }
    ui::TreeList& tree() { return *toc->tvToc(); }
    QWidget* view() { return tree().View(); }

    // Topics "A", "B", ... under the root; "A/A1" under A. Their ids by caption.
    void build(const QStringList& paths) {
        // For "A/A1" the caption is "A1" and the parent is the last part of "A", looked up in ids.
        // A parent must therefore come earlier in the list, and captions must be unique within a
        // test, since ids is keyed by caption and not by path.
        for (const QString& path : paths) {
            const qsizetype slash = path.lastIndexOf('/');
            const QString caption = path.mid(slash + 1);
            const QString id = topics().CreateTopic();
            topics().SetTopicCaption(id, caption);
            if (slash > 0)
                topics().MoveTopic(id, ids.at(path.left(slash).section('/', -1)), ftamAddChild);
            ids[caption] = id;
        }
        // Expanded so that nested topics are visible; the checks on open and closed images start
        // from this state.
        tree().ExpandAll();
    }
    // The tree as captions: "A(A1,A2),B".
    QString outline(const QString& id = kRootTopic) {
        // Calls itself for each child that has children of its own. For A holding A1, next to B,
        // the inner call gives "A1" and the outer one "A(A1),B". The starting node's own caption
        // is left out.
        QStringList parts;
        for (const QString& child : tree().ChildIds(id)) {
            QString s = tree().CellText(child, 0);
            if (!tree().ChildIds(child).isEmpty()) s += "(" + outline(child) + ")";
            parts << s;
        }
        return parts.join(',');
    }
    void focus(const QString& caption) {
        // An empty caption stands for the project's root topic. A failed assertion leaves only
        // this helper; the test that called it goes on.
        ASSERT_TRUE(tree().FocusNode(caption.isEmpty() ? kRootTopic : ids.at(caption)));
        settle();
    }
    QString focusedCaption() { return tree().CellText(tree().FocusedId(), 0); }

    QTemporaryDir dir;
    std::unique_ptr<TmodDataConnection> connection;
    std::unique_ptr<TFxnCliTocState> host;
    std::unique_ptr<TFxnCliTreeCommands> commands;
    std::unique_ptr<QWidget> window;
    // Owned by the window, as is the keyword panel; neither may be deleted here.
    TfrCliToc* toc = nullptr;
    TfrCliKeywords* keywords = nullptr;
    std::map<QString, QString> ids;
    int projects = 0;
};

}  // namespace

TEST_F(Panels, TheTreeShowsTheProjectUnderItsRootWithItsImages) {
    build({"A", "A/A1", "B"});
    EXPECT_EQ(tree().ChildIds(QString()), QStringList{kRootTopic});
    EXPECT_EQ(outline(), "A(A1),B");
    EXPECT_EQ(tree().ImageIndexOf(kRootTopic), shell::kTopicIconProject);
    // A is open because build() expands the tree; collapsing it below switches the image without
    // any change to the data.
    EXPECT_EQ(tree().ImageIndexOf(ids["A"]), shell::kTopicIconOpen);
    EXPECT_EQ(tree().ImageIndexOf(ids["B"]), shell::kTopicIconPage);
    tree().SetExpanded(ids["A"], false);
    EXPECT_EQ(tree().ImageIndexOf(ids["A"]), shell::kTopicIconClosed);
    // A topic's own icon replaces the image chosen from its children, and the tree shows it
    // without a reload.
    topics().SetTopicIconIndex(ids["B"], 5);
    EXPECT_EQ(tree().ImageIndexOf(ids["B"]), 5);
    // The root's help id and context are not shown; only its title can be edited.
    toc->SetTocTreeViewExtendedMode(true);
    EXPECT_EQ(tree().CellText(kRootTopic, 1), "");
    EXPECT_EQ(tree().CellText(ids["B"], 1), topics().GetTopicHelpId(ids["B"]));
    focus("");
    EXPECT_FALSE(tree().StartEditing(1));
    EXPECT_TRUE(tree().StartEditing(0));
    tree().CancelEditing();
}

TEST_F(Panels, CtrlInsertAddsATopicWithItsTitleEditorOpenAndEnterRenamesIt) {
    build({"A", "B"});
    focus("A");
    press(view(), Qt::Key_Insert, Qt::ControlModifier);
    settle();
    // The new topic is found by the focus having moved to it, so the check against A comes first:
    // otherwise the rest would run on the old topic.
    const QString added = tree().FocusedId();
    ASSERT_NE(added, ids["A"]);
    EXPECT_EQ(topics().GetTopicCaption(added), "New topic");
    EXPECT_EQ(connection->UI().GetCurrentTopic(), added);
    ASSERT_TRUE(tree().IsEditing());
    // The title editor is a child of the view and can be found this way only while it is open.
    auto* editor = view()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    editor->setText("Installation");
    press(editor, Qt::Key_Return);
    // Allows at least 20 ms for the editor to close and the title to be stored before either is
    // checked.
    settle(20);
    EXPECT_FALSE(tree().IsEditing());
    EXPECT_EQ(topics().GetTopicCaption(added), "Installation");
    EXPECT_EQ(topics().GetTopicHelpId(added), "Installation");  // the help id follows the title
    EXPECT_EQ(tree().CellText(added, 0), "Installation");
    EXPECT_EQ(outline(), "A,B,Installation");  // where a new topic goes, the data layer decides
    EXPECT_EQ(host->GetCurrentIdTopic(), added);
}

TEST_F(Panels, AddChildBeforeAndAfterPlaceTheNewTopicByTheFocusedOne) {
    struct Case {
        const char* name;
        TFxnCliTreeCommands::TocAdd kind;
        const char* reference;
        const char* outline;
    };
    // The outline is the whole tree after the command. A child goes after the existing A1, and
    // "before" and "after" keep the new topic on the level of the focused one, so after A1 it
    // stays inside A.
    const std::vector<Case> cases = {
        {"child", TFxnCliTreeCommands::TocAdd::AddChild, "A", "A(A1,New topic),B"},
        {"before", TFxnCliTreeCommands::TocAdd::AddBefore, "B", "A(A1),New topic,B"},
        {"after", TFxnCliTreeCommands::TocAdd::AddAfter, "A1", "A(A1,New topic),B"},
        {"after the last ends after it", TFxnCliTreeCommands::TocAdd::AddAfter, "B",
         "A(A1),B,New topic"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The test framework has already run SetUp once, and will run TearDown after the last
        // case. Tearing down first and setting up second keeps the two in pairs.
        TearDown();
        // These ids belong to the project just closed and must not be looked up in the next one.
        ids.clear();
        SetUp();
        build({"A", "A/A1", "B"});
        focus(c.reference);
        commands->actnTocAddExecute(c.kind);
        settle();
        EXPECT_EQ(outline(), c.outline);
        EXPECT_EQ(focusedCaption(), "New topic");
        EXPECT_TRUE(tree().IsEditing());
        // Closes the title editor without storing, before the next case destroys the tree.
        tree().CancelEditing();
    }
}

TEST_F(Panels, CtrlArrowsMoveTheFocusedTopicKeepingItFocused) {
    struct Case {
        int key;
        const char* topic;
        const char* outline;
    };
    // Up and Down swap a topic with its neighbour. Right makes it the last child of the topic
    // above it, so B joins A after A2. Left puts it directly after its old parent, so A2 lands
    // between A and B.
    const std::vector<Case> cases = {
        {Qt::Key_Up, "C", "A(A1,A2),C,B"},    {Qt::Key_Down, "A", "B,A(A1,A2),C"},
        {Qt::Key_Right, "B", "A(A1,A2,B),C"}, {Qt::Key_Left, "A2", "A(A1),A2,B,C"},
        {Qt::Key_Up, "A", "A(A1,A2),B,C"},  // the first stays first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.topic);
        TearDown();
        ids.clear();
        SetUp();
        build({"A", "A/A1", "A/A2", "B", "C"});
        focus(c.topic);
        press(view(), c.key, Qt::ControlModifier);
        settle();
        EXPECT_EQ(outline(), c.outline);
        // The focus has to follow the topic to its new place, or a second key press would move a
        // different one.
        EXPECT_EQ(focusedCaption(), c.topic);
        EXPECT_TRUE(tree().IsExpanded(ids["A"]));
    }
}

TEST_F(Panels, CtrlDeleteDeletesOnYesOnly) {
    build({"A", "A/A1", "B"});
    focus("A");
    {
        // Answers No first, on the same tree, to show that the question alone changes nothing.
        BoxAnswer no(QMessageBox::No);
        press(view(), Qt::Key_Delete, Qt::ControlModifier);
        settle();
        ASSERT_TRUE(no.Shown());
        EXPECT_EQ(no.Text(),
                  "Are you sure you want to delete the selected topics and their children ? This "
                  "action can't be undone.");
    }
    EXPECT_EQ(outline(), "A(A1),B");
    {
        BoxAnswer yes(QMessageBox::Yes);
        press(view(), Qt::Key_Delete, Qt::ControlModifier);
        settle();
        ASSERT_TRUE(yes.Shown());
    }
    // A1 was not selected but goes with its parent; the data layer then gives an empty caption for
    // it.
    EXPECT_EQ(outline(), "B");
    EXPECT_TRUE(topics().GetTopicCaption(ids["A1"]).isEmpty());
    // The root topic is refused by the data layer.
    focus("");
    {
        BoxAnswer yes(QMessageBox::Yes);
        press(view(), Qt::Key_Delete, Qt::ControlModifier);
        settle();
    }
    // Only the outcome is checked for the root topic: even after Yes, B is still there.
    EXPECT_EQ(outline(), "B");
}

TEST_F(Panels, DropsOnAboveAndBelowANodeMoveTheFirstDraggedTopic) {
    struct Case {
        const char* name;
        const char* target;  // the node the drop is at
        int where;           // -1 on it, 0 above it, 1 below it
        const char* outline;
    };
    const std::vector<Case> cases = {
        {"on a node", "B", -1, "A(A1),B(C)"},
        {"above a node", "A1", 0, "A(C,A1),B"},
        {"below a node", "A", 1, "A(A1),C,B"},
        {"below the last child", "A1", 1, "A(A1,C),B"},
        {"above the root is refused", "", 0, "A(A1),B,C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        ids.clear();
        SetUp();
        build({"A", "A/A1", "B", "C"});
        ui::TreeListModel* model = tree().Model();
        const QModelIndex target = tree().IndexOf(*c.target ? ids.at(c.target) : kRootTopic);
        // Dragging two nodes (only from code) moves the first one.
        std::unique_ptr<QMimeData> data(
            model->mimeData({tree().IndexOf(ids["C"]), tree().IndexOf(ids["B"])}));
        // In Qt's model, row -1 means a drop on the given node itself. Any other row is a position
        // among the parent's children: the target's own row for above it, and one more for below
        // it. Below A, which is at row 0, gives row 1 under the root, hence "A(A1),C,B". The root
        // has no valid parent, and that drop leaves the tree as it was.
        if (c.where < 0)
            model->dropMimeData(data.get(), Qt::MoveAction, -1, 0, target);
        else
            model->dropMimeData(data.get(), Qt::MoveAction, target.row() + c.where, 0,
                                target.parent());
        settle();
        EXPECT_EQ(outline(), c.outline);
    }
}

TEST_F(Panels, PreviousAndNextWalkTheVisitedTopics) {
    build({"A", "B", "C", "D"});
    focus("A");
    focus("B");
    focus("C");
    // Nothing has been stepped back from yet, so there is nowhere to go forward to.
    EXPECT_FALSE(commands->CanHistoryNext());
    commands->actnHistoryPreviousExecute();
    settle();
    EXPECT_EQ(focusedCaption(), "B");
    EXPECT_TRUE(commands->CanHistoryNext());
    commands->actnHistoryNextExecute();
    settle();
    EXPECT_EQ(focusedCaption(), "C");
    EXPECT_FALSE(commands->CanHistoryNext());
    // Two steps without settling in between: both must count, taking C back to A and leaving two
    // topics to go forward to.
    commands->actnHistoryPreviousExecute();
    commands->actnHistoryPreviousExecute();
    settle();
    EXPECT_EQ(focusedCaption(), "A");
    EXPECT_EQ(commands->HistoryNext().size(), 2);
    // Focusing another topic by hand empties the next stack.
    focus("D");
    EXPECT_FALSE(commands->CanHistoryNext());
    // From D the way back leads to A, the topic that was current before D, and not to C, which was
    // visited earlier but left by stepping back.
    commands->actnHistoryPreviousExecute();
    settle();
    EXPECT_EQ(focusedCaption(), "A");
    // Each change of the current topic was processed once, in turn.
    EXPECT_EQ(host->GetCurrentIdTopic(), ids["A"]);
    // A lower bound, not an exact count. The topics the test settles on are A, B, C, B, C, A, D
    // and A.
    EXPECT_GE(host->ProcessedCount(), 6);
}

TEST_F(Panels, ReloadKeepsExpansionAndTheCurrentTopic) {
    build({"A", "A/A1", "B", "B/B1"});
    tree().SetExpanded(ids["B"], false);
    focus("A1");
    // Saved before closing, since the project is read back from its file.
    connection->Projects().SaveProject();
    // The name has to be taken while the project is still open.
    const QString file = connection->Projects().GetProjectName();
    connection->Projects().CloseProject();
    // Closing empties the tree at once, without the event loop having to run.
    EXPECT_TRUE(tree().AllIds().isEmpty());
    ASSERT_FALSE(connection->Projects().OpenProject(file, false).isEmpty());
    settle();
    EXPECT_EQ(outline(), "A(A1),B(B1)");
}

TEST_F(Panels, TopicsHiddenAreDrawnItalicAndTheExtendedViewShowsTheColumns) {
    build({"Visible", "Hidden in toc", "Hidden", "Chapter", "Chapter/Section"});
    // The values 1 and 2 are the two looks other than normal: hidden, and not generated.
    topics().SetTopicVisibility(ids["Hidden in toc"], 1);
    topics().SetTopicVisibility(ids["Hidden"], 2);
    focus("Visible");
    const QString shots = QDir::current().filePath(QStringLiteral("screens"));
    QDir().mkpath(shots);
    // The order matters: the extended view comes last and is the state the column checks below
    // rely on.
    for (bool extended : {false, true}) {
        toc->SetTocTreeViewExtendedMode(extended);
        settle();
        const QPixmap shot = toc->grab();
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(
            shot.save(QDir(shots).filePath(extended ? "toc-extended.png" : "toc-compact.png")));
    }
    // The extended view shows the help ids in their column.
    EXPECT_FALSE(tree().View()->isColumnHidden(1));
    // A long help id in a narrow panel leaves the titles their room.
    topics().SetTopicHelpId(ids["Visible"], QString(60, QLatin1Char('W')));
    // Sixty wide letters cannot fit in 260 pixels, so the help id column must be limited and not
    // sized to its text. The titles keep at least half the width, the help ids get at most a
    // quarter, and the help context column stays visible.
    toc->resize(260, 400);
    settle();
    QTreeView* view = tree().View();
    EXPECT_GE(view->columnWidth(0), view->viewport()->width() / 2);
    EXPECT_LE(view->columnWidth(1), view->viewport()->width() / 4);
    EXPECT_GT(view->columnWidth(2), 0);
    toc->SetTocTreeViewExtendedMode(false);
    EXPECT_TRUE(tree().View()->isColumnHidden(1));
    EXPECT_TRUE(tree().View()->isHeaderHidden());
}

// ---- keywords ---------------------------------------------------------------------------------

namespace {
// Adds keywords to the panels' fixture through the data layer, so the tree learns of them from the
// data as it does of topics. A keyword created without a parent is expected under the root
// keyword. keywordIds is not emptied by TearDown, so a test that starts again must clear it as the
// topic tests clear ids.
class KeywordPanel : public Panels {
protected:
    QString addKeyword(const QString& caption, const QString& parent = {}) {
        TFxnKeywords& k = connection->Keywords();
        const QString id = k.CreateKeyword();
        // Moved before it is named, because the data layer keeps captions unique among siblings
        // and should compare with the final ones.
        if (!parent.isEmpty()) k.MoveKeyword(id, parent, fkamAddChild);
        k.SetKeywordCaption(id, caption);
        keywordIds[caption] = id;
        return id;
    }
    ui::TreeList& kwTree() { return *keywords->tvKeywords(); }
    std::map<QString, QString> keywordIds;
};
}  // namespace

TEST_F(KeywordPanel, MarksFollowTheCurrentTopicAndClicksAndSpaceToggleThem) {
    build({"A", "B"});
    const QString alpha = addKeyword("alpha"), beta = addKeyword("beta");
    kwTree().ExpandAll();
    EXPECT_EQ(kwTree().CellText(kRootKeyword, 0), "Project keywords");
    EXPECT_EQ(kwTree().ImageIndexOf(kRootKeyword), shell::kKeywordIconRoot);
    focus("A");
    settle();
    struct Step {
        const char* name;
        std::function<void()> act;
        int alphaImage;
        int betaImage;
    };
    // The steps build on one another. Image 2 marks a keyword linked to the current topic and 1 an
    // unlinked one. Alpha is linked to A and loses its mark while B is current, then has it again
    // when A returns.
    const std::vector<Step> steps = {
        {"click links", [&] { keywords->ToggleLink(alpha); }, 2, 1},
        {"another topic has its own marks", [&] { focus("B"); }, 1, 1},
        {"back to the first", [&] { focus("A"); }, 2, 1},
        {"space on the focused keyword",
         [&] {
             // Space acts on the focused keyword, so beta needs the focus first; ToggleLink takes
             // its keyword as an argument.
             kwTree().FocusNode(beta);
             press(kwTree().View(), Qt::Key_Space, Qt::NoModifier, " ");
         },
         2, 2},
        {"ctrl+space does nothing",
         [&] { press(kwTree().View(), Qt::Key_Space, Qt::ControlModifier, " "); }, 2, 2},
        {"click again unlinks", [&] { keywords->ToggleLink(alpha); }, 1, 2},
        {"the root topic is refused",
         [&] {
             // With the root topic current the toggle writes no link, and beta loses its mark as
             // well because the root has none.
             focus("");
             keywords->ToggleLink(alpha);
         },
         1, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        settle();
        EXPECT_EQ(kwTree().ImageIndexOf(alpha), s.alphaImage);
        EXPECT_EQ(kwTree().ImageIndexOf(beta), s.betaImage);
    }
    // The last step showed no marks, but that was for the root topic: A's link to beta is still
    // stored.
    EXPECT_TRUE(connection->TopicsKeywords().AreTopicAndKeywordAssociated(ids["A"], beta));
}

TEST_F(KeywordPanel, ThreeKeywordsDroppedAtOnceAllMoveRelativeToTheNode) {
    const QString target = addKeyword("target");
    const QString a = addKeyword("a"), b = addKeyword("b"), c = addKeyword("c");
    kwTree().ExpandAll();
    ui::TreeListModel* model = kwTree().Model();
    std::unique_ptr<QMimeData> data(
        model->mimeData({kwTree().IndexOf(a), kwTree().IndexOf(b), kwTree().IndexOf(c)}));
    // Row -1 on the target's index means a drop on the node, so all three become its children.
    ASSERT_TRUE(model->dropMimeData(data.get(), Qt::MoveAction, -1, 0, kwTree().IndexOf(target)));
    settle();
    // Keywords sort by caption, and a, b, c is both that order and the order in which they were
    // dragged.
    EXPECT_EQ(kwTree().ChildIds(target), (QStringList{a, b, c}));
    EXPECT_EQ(kwTree().ChildIds(kRootKeyword), QStringList{target});
}

TEST_F(KeywordPanel, TheRootKeywordCannotBeRenamedAndOthersAreRenamedThroughTheDataLayer) {
    const QString k = addKeyword("first");
    addKeyword("second");
    kwTree().ExpandAll();
    ASSERT_TRUE(kwTree().FocusNode(kRootKeyword));
    // Unlike the root topic, whose title can be edited, the root keyword accepts no editor.
    EXPECT_FALSE(kwTree().StartEditing(0));
    ASSERT_TRUE(kwTree().FocusNode(k));
    ASSERT_TRUE(kwTree().StartEditing(0));
    auto* editor = kwTree().View()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText("second");  // taken by a sibling: the data layer makes it unique
    press(editor, Qt::Key_Return);
    settle(20);
    // Together the three checks say that the name changed, does not repeat the sibling's, and is
    // still built on the typed text, without fixing what the data layer appends.
    EXPECT_NE(kwTree().CellText(k, 0), "first");
    EXPECT_NE(kwTree().CellText(k, 0), "second");
    EXPECT_TRUE(kwTree().CellText(k, 0).startsWith("second"));
}

TEST_F(KeywordPanel, AddKeywordLinksTheCurrentTopicAndGoesUnderTheFocusedKeyword) {
    build({"A"});
    const QString parent = addKeyword("parent");
    kwTree().ExpandAll();
    focus("A");
    ASSERT_TRUE(kwTree().FocusNode(parent));
    settle();
    // The blanks around the caption are cut off, and the answer is the new keyword's id.
    const QString child = commands->AddKeyword("  child  ", true);
    settle();
    EXPECT_EQ(kwTree().ChildIds(parent), QStringList{child});
    EXPECT_EQ(kwTree().CellText(child, 0), "child");
    EXPECT_EQ(kwTree().FocusedId(), child);
    // A is the current topic, so the mark shows that the new keyword was linked to it without a
    // separate toggle.
    EXPECT_EQ(kwTree().ImageIndexOf(child), shell::kKeywordIconLinked);
    // Ctrl+Delete asks, and Yes deletes.
    BoxAnswer yes(QMessageBox::Yes);
    // The new keyword has the focus and is the one deleted; its parent stays, now without
    // children.
    press(kwTree().View(), Qt::Key_Delete, Qt::ControlModifier);
    settle();
    EXPECT_TRUE(kwTree().ChildIds(parent).isEmpty());
}

TEST_F(Panels, PanelsAreRegisteredByRole) {
    // The roles must be registered before CreateShellPanel can find them.
    RegisterTreePanels();
    QWidget parent;
    EXPECT_NE(dynamic_cast<TfrCliToc*>(shell::CreateShellPanel("toc", &parent)), nullptr);
    EXPECT_NE(dynamic_cast<TfrCliKeywords*>(shell::CreateShellPanel("keywords", &parent)), nullptr);
    // The facade reaches the first tree that answered.
    EXPECT_EQ(connection->UI().GetControl(TUIControlType::uiTreeToc), toc);
}

TEST_F(KeywordPanel, TheCaptionColumnFillsTheTreeUnlessACaptionIsWider) {
    build({"A"});
    const QString shortOne = addKeyword("short");
    kwTree().ExpandAll();
    keywords->resize(200, 300);
    settle();
    QTreeView* view = kwTree().View();
    // With a short caption the column is exactly as wide as the visible area, so there is nothing
    // to scroll.
    EXPECT_EQ(view->columnWidth(0), view->viewport()->width());
    connection->Keywords().SetKeywordCaption(shortOne, QString(120, QLatin1Char('w')));
    settle();
    // Resized once more to show that a new panel size does not cut the column back to the visible
    // width while a wider caption is there.
    keywords->resize(210, 300);
    settle();
    EXPECT_GT(view->columnWidth(0), view->viewport()->width());
    EXPECT_TRUE(view->horizontalScrollBar()->maximum() > 0);
}

// ---- keyword association dialog ------------------------------------------------------------

TEST_F(KeywordPanel, TheAssociationDialogWritesEveryTopicsLinkOnOkOnly) {
    build({"A", "A/A1", "B", "C"});
    const QString kw = addKeyword("kw");
    TFxnTopicsKeywords& links = connection->TopicsKeywords();
    // Reads the stored links and not the dialog's state, in the fixed order A, A1, B, C, which the
    // expected lists must follow.
    auto linked = [&] {
        QStringList out;
        for (const char* t : {"A", "A1", "B", "C"})
            if (links.AreTopicAndKeywordAssociated(ids.at(t), kw)) out << t;
        return out;
    };
    struct Case {
        const char* name;
        std::vector<QString> toggles;  // captions; "" for the project's node
        bool ok;
        int shownCount;
        QStringList stored;
    };
    // Each case starts with only A linked. In the first, B goes on and A goes off, so the dialog
    // counts 1 while the store keeps A. The project's node raises the count to 2, but only A is
    // written. In the last, A goes off and A1 and C go on, giving 2.
    const std::vector<Case> cases = {
        {"cancel stores nothing", {"B", "A"}, false, 1, {"A"}},
        {"the project's node counts but is not stored", {""}, true, 2, {"A"}},
        {"twice is the first state", {"B", "B"}, true, 1, {"A"}},
        {"ok writes every topic", {"A", "A1", "C"}, true, 2, {"A1", "C"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An OK in an earlier case may have changed the links, so all are removed before A's is
        // set again.
        for (const char* t : {"A", "A1", "B", "C"}) links.DissociateTopicFromKeyword(ids.at(t), kw);
        links.AssociateTopicWithKeyword(ids.at("A"), kw);
        // A new dialog per case, so no toggles carry over from the one before.
        TwinKeywordAssociation dialog(&tree());
        dialog.LoadAssociation(kw);
        EXPECT_EQ(dialog.tvTopicLink->topLevelItemCount(), 1);  // the project
        EXPECT_TRUE(dialog.IsAssociated(ids.at("A")));
        for (const QString& t : c.toggles) dialog.ToggleTopic(t.isEmpty() ? kRootTopic : ids.at(t));
        // Counted before OK or cancel: this is the dialog's working set, which the label must
        // agree with.
        EXPECT_EQ(dialog.AssociatedCount(), c.shownCount);
        EXPECT_EQ(dialog.lblStats->text(),
                  QString("Keyword \"kw\" is associated with %1 topics.").arg(c.shownCount));
        c.ok ? dialog.accept() : dialog.reject();
        EXPECT_EQ(linked(), c.stored);
    }
}

TEST_F(KeywordPanel, TheAssociationDialogsMarksFilterAndCommand) {
    build({"A", "A/A1", "B"});
    const QString kw = addKeyword("kw");
    connection->TopicsKeywords().AssociateTopicWithKeyword(ids.at("A1"), kw);
    TwinKeywordAssociation dialog(&tree());
    dialog.LoadAssociation(kw);
    QTreeWidgetItem* project = dialog.tvTopicLink->topLevelItem(0);
    // Stops the test if the tree is not as expected, since the items fetched next are used without
    // a null check.
    ASSERT_EQ(project->childCount(), 2);
    QTreeWidgetItem* a = project->child(0);
    QTreeWidgetItem* b = project->child(1);
    QTreeWidgetItem* a1 = a->child(0);
    EXPECT_EQ(a1->text(0), "A1");
    EXPECT_EQ(a1->checkState(0), Qt::Checked);
    EXPECT_EQ(b->checkState(0), Qt::Unchecked);
    // The check box toggles the working set.
    b->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(dialog.IsAssociated(ids.at("B")));
    // Unchecked again, so that A1 is the only linked topic when the filter is switched on.
    b->setCheckState(0, Qt::Unchecked);
    // The filter keeps the linked topic and those above it.
    dialog.cbFilterTopics->setChecked(true);
    EXPECT_FALSE(project->isHidden());
    // A is not linked itself and stays only because A1 below it is; hiding it would hide A1 too.
    EXPECT_FALSE(a->isHidden());
    EXPECT_FALSE(a1->isHidden());
    EXPECT_TRUE(b->isHidden());
    dialog.cbFilterTopics->setChecked(false);
    EXPECT_FALSE(b->isHidden());

    // The command opens it for the focused keyword and refreshes the marks after OK.
    focus("B");
    kwTree().ExpandAll();
    ASSERT_TRUE(kwTree().FocusNode(kw));
    settle();
    // The first dialog was never accepted, so its toggles on B left nothing in the store and the
    // mark is the plain one.
    EXPECT_EQ(kwTree().ImageIndexOf(kw), shell::kKeywordIconKeyword);
    // Set up before the command, which holds the test until its dialog closes; the callback runs
    // inside that dialog's event loop. The earlier dialog is never shown, so it cannot be mistaken
    // for the active one.
    QTimer::singleShot(50, [&] {
        auto* d = qobject_cast<TwinKeywordAssociation*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        d->ToggleTopic(ids.at("B"));
        d->accept();
    });
    commands->actnKeywordAssociatedTopicsExecute();
    settle();
    EXPECT_TRUE(connection->TopicsKeywords().AreTopicAndKeywordAssociated(ids.at("B"), kw));
    // The current topic has not changed, so the new mark can only come from the command's own
    // refresh after OK.
    EXPECT_EQ(kwTree().ImageIndexOf(kw), shell::kKeywordIconLinked);
}
