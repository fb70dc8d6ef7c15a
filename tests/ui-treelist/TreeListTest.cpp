// The tree list over a small table of nodes (id, parent, order, caption, note).
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include "platform/dataset/MemTable.h"
#include "platform/ui/TreeList.h"
#include "WindowFocus.h"

using namespace fxn;
using namespace fxn::ui;
using dataset::FieldType;
using dataset::TDAMemTable;

namespace {

// Drives a tree widget over an in-memory table and checks that rows, cursor, expansion, selection,
// edits, drops and filtering stay in step. The fixture opens two cursors on the same rows: the
// tree listens to one, while the tests mostly change rows through the other, so updates must
// travel through the shared data. Expected trees are compared as joined id strings. Other cases
// need no fixture: they call the drop mapping and the find-text parser directly, or build a table
// and tree of their own. Timed behaviour is tested by running the event loop for a real interval.
const char kRoot[] = "ROOTS";

// The order of these fields matters beyond the table itself: the row literals below are
// positional, so a field added or moved here means changing every row list in the tests.
dataset::TableDef nodesDef() {
    dataset::TableDef t;
    t.name = "nodes";
    t.fields = {{"id", FieldType::WideString, 32, true, true},
                {"parent", FieldType::WideString, 32, false, false},
                {"order", FieldType::Integer, 0, false, false},
                {"caption", FieldType::WideString, 64, false, false},
                {"note", FieldType::WideString, 64, false, false}};
    return t;
}

// P (top) with A(1) {A1, A2}, B(2), C(3); an orphan O and a loop X <-> Y stay out.
std::unique_ptr<TDAMemTable> nodes() {
    auto t = std::make_unique<TDAMemTable>(nodesDef());
    dataset::TDATableData data;
    data.Schema = nodesDef();
    // Rows are stored out of tree order (C before A, A2 before A1), so a tree that kept storage
    // order would fail. "beta" is lower case on purpose for the sort by caption: comparing by
    // character code would put it after "Gamma".
    data.Rows = {{"P", kRoot, 0, "Project", ""},  {"C", "P", 3, "Gamma", "third"},
                 {"A", "P", 1, "Alpha", "first"}, {"B", "P", 2, "beta", "second"},
                 {"A2", "A", 2, "Alpha two", ""}, {"A1", "A", 1, "Alpha one", "one \"quoted\""},
                 {"O", "GONE", 1, "Orphan", ""},  {"X", "Y", 1, "Ex", ""},
                 {"Y", "X", 1, "Why", ""}};
    t->LoadData(data);
    return t;
}

// With byOrder false no order field is named, and siblings are then expected in caption order.
// Tests change the returned copy before handing it to SetTable.
TreeListConfig config(bool byOrder = true) {
    TreeListConfig c;
    c.KeyField = "id";
    c.ParentField = "parent";
    c.OrderField = byOrder ? "order" : "";
    c.RootValue = kRoot;
    c.Columns = {{"caption", "Title", true}, {"note", "Note", true}};
    return c;
}

// Moves the cursor of t to the row, so pass the second cursor when the tree's own must stay put.
// The assertion only leaves this helper: after a failed Locate nothing is edited, but the calling
// test runs on.
void setValues(TDAMemTable& t, const QString& id, const QVariantMap& values) {
    ASSERT_TRUE(t.Locate("id", {id}));
    t.Edit();
    for (auto it = values.begin(); it != values.end(); ++it) t.SetValue(it.key(), it.value());
    t.Post();
}

// Goes through Append and Post like a program's insert, so the tree hears of one finished row with
// its parent and order already set. The note stays unset.
void addRow(TDAMemTable& t, const QString& id, const QString& parent, int order,
            const QString& caption) {
    t.Append();
    t.SetValue("id", id);
    t.SetValue("parent", parent);
    t.SetValue("order", order);
    t.SetValue("caption", caption);
    t.Post();
}

// Runs the event loop instead of sleeping, so timers and queued calls fire meanwhile. At least
// three rounds run even when the time is already up, which lets an event posted by another event
// be handled too.
void waitMs(int ms) {
    QElapsedTimer timer;
    timer.start();
    for (int round = 0; round < 3 || timer.elapsed() < ms; ++round)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Delivers the press synchronously, so its direct effects can be checked on the next line. No
// release follows, and the text has to be given by hand: a synthetic event does not derive it from
// the key code.
void key(QWidget* w, int k, Qt::KeyboardModifiers m = Qt::NoModifier, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, k, m, text);
    QApplication::sendEvent(w, &press);
}

// Keeps the table, a second cursor on it, the tree and a model checker for each test. The tree and
// the cursor hold on to the table without owning it, so the order of building and dropping them
// matters.
class Tree : public ::testing::Test {
protected:
    void SetUp() override {
        TearDown();  // cases that start again drop the tree before its table
        table = nodes();
        api = std::make_unique<TDAMemTable>(nodesDef());
        // The second cursor shares the rows but has its own position: its edits reach the tree,
        // its moves do not.
        api->CloneCursorOf(*table);
        tree = std::make_unique<TreeList>();
        tree->resize(300, 400);
        tree->SetTable(table.get(), config());
        // The checker watches the model's signals for the whole test and aborts the run on an
        // inconsistent insert, move or removal, so tests here cover the signals without asserting
        // on them.
        tester = std::make_unique<QAbstractItemModelTester>(
            tree->Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        tree->show();
    }
    // Users go before what they use: the checker before the model it watches, the tree and the
    // second cursor before the table. After the resets a second call does nothing, which SetUp
    // relies on.
    void TearDown() override {
        tester.reset();
        tree.reset();
        api.reset();
        table.reset();
    }
    // Direct children only, in tree order. A leaf and an id outside the tree both give an empty
    // string, so that result alone does not prove the node exists.
    QString children(const QString& id) { return tree->ChildIds(id).join(','); }

    std::unique_ptr<TDAMemTable> table, api;
    std::unique_ptr<TreeList> tree;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

}  // namespace

TEST_F(Tree, BuildsFromKeyParentAndOrderLeavingUnreachableRowsOut) {
    EXPECT_EQ(children(""), "P");
    EXPECT_EQ(children("P"), "A,B,C");
    EXPECT_EQ(children("a"), "A1,A2");  // ids ignore case
    // The list runs depth first, each parent before its children; O, X and Y are missing because
    // no chain of parents leads from them to the root value.
    EXPECT_EQ(tree->AllIds().join(','), "P,A,A1,A2,B,C");
    EXPECT_TRUE(children("X").isEmpty());
    EXPECT_EQ(tree->CellText("A1", 1), "one \"quoted\"");

    TreeListConfig c = config(false);
    c.TopNodeText = "All nodes";
    tree->SetTable(table.get(), c);
    EXPECT_EQ(children("P"), "A,B,C");  // by caption, ignoring case: Alpha, beta, Gamma
    EXPECT_EQ(tree->CellText("P", 0), "All nodes");
    EXPECT_EQ(tree->CellText("P", 1), "");
}

// The tree as "id(children)" in tree order, with the ids as the tree shows them.
QString shape(const TreeList& tree, const QString& id = {}) {
    QStringList parts;
    for (const QString& child : tree.ChildIds(id)) {
        const QString inner = shape(tree, child);
        parts << (inner.isEmpty() ? child : child + "(" + inner + ")");
    }
    return parts.join(',');
}

TEST(TreeBuild, IdsMatchInAnyCaseAndTheFirstOfARepeatedIdKeepsIt) {
    struct Case {
        const char* name;
        std::vector<std::vector<QVariant>> rows;  // id, parent, order, caption, note
        const char* shape;
    };
    // In the repeated-id case "d" equals "D" when case is ignored. The first row wins, so D stays
    // under P with order 2, after E with order 1; had the later row won, the result would be
    // "P(E(d))".
    const std::vector<Case> cases = {
        {"children before their parents, parents named in another case",
         {{"b1", "b", 1, "b one", ""},
          {"a", kRoot, 1, "A", ""},
          {"b", "A", 1, "B", ""},
          {"c", "a", 2, "C", ""}},
         "a(b(b1),c)"},
        {"letters beyond ASCII fold too",
         {{"Ä", kRoot, 1, "A umlaut", ""}, {"k1", "ä", 1, "Child", ""}},
         "Ä(k1)"},
        {"a repeated id: the first row's place and caption",
         {{"P", kRoot, 1, "Project", ""},
          {"D", "P", 2, "first", ""},
          {"E", "P", 1, "E", ""},
          {"d", "E", 1, "second", ""}},
         "P(E,D)"},
        {"a row without an id, a self loop and a broken chain stay out",
         {{"P", kRoot, 1, "Project", ""},
          {"", "P", 1, "no id", ""},
          {"S", "S", 1, "self", ""},
          {"T", "S", 1, "under the loop", ""},
          {"Q", "P", 0, "Q", ""}},
         "P(Q)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the tree, so it is destroyed after it and the tree does not outlive its
        // table.
        TDAMemTable table(nodesDef());
        dataset::TDATableData data;
        data.Schema = nodesDef();
        data.Rows = c.rows;
        table.LoadData(data);
        TreeList tree;
        tree.SetTable(&table, config());
        EXPECT_EQ(shape(tree), QString::fromUtf8(c.shape));
    }
}

TEST_F(Tree, NodesRemovedAndAddedAgainKeepTheModelWhole) {
    tree->SetExpanded("P", true);
    tree->SetExpanded("A", true);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Deleted from the bottom up, so each node is a leaf when it goes. Removing a whole
        // subtree at once is a case of the next test.
        for (const char* id : {"A2", "A1", "A"}) {
            ASSERT_TRUE(api->Locate("id", {id}));
            api->Delete();
        }
        EXPECT_EQ(shape(*tree), "P(B,C)");
        addRow(*api, "A", "P", 1, "Alpha");
        addRow(*api, "A1", "A", 1, "Alpha one");
        // A3 goes under A1, which was a leaf in the starting rows, so a node added a moment ago
        // has to take children itself.
        addRow(*api, "A3", "A1", 1, "Alpha three");
        EXPECT_EQ(shape(*tree), "P(A(A1(A3)),B,C)");
        ASSERT_TRUE(api->Locate("id", {"A3"}));
        api->Delete();
        // A2 comes back last, so the round ends with the ids the next one deletes first. Repeating
        // it shows whether anything of a removed node lingers under its id.
        addRow(*api, "A2", "A", 2, "Alpha two");
        EXPECT_EQ(shape(*tree), "P(A(A1,A2),B,C)");
        EXPECT_EQ(tree->CellText("A2", 0), "Alpha two");
    }
    // A build from scratch must agree with the tree that grew row by row, and expansion has to
    // survive it.
    tree->Rebuild();
    EXPECT_EQ(shape(*tree), "P(A(A1,A2),B,C)");
    EXPECT_TRUE(tree->IsExpanded("P"));
}

TEST_F(Tree, SingleRowChangesArriveAsRowSignalsKeepingExpansionAndCurrentNode) {
    struct Case {
        const char* name;
        std::function<void(TDAMemTable&)> change;
        const char* topChildren;  // children of P afterwards
        const char* aChildren;    // children of A afterwards
    };
    const std::vector<Case> cases = {
        {"insert through the other cursor", [](TDAMemTable& t) { addRow(t, "D", "P", 0, "Delta"); },
         "D,A,B,C", "A1,A2"},
        {"insert under an unknown parent is not shown",
         [](TDAMemTable& t) { addRow(t, "Z", "NOPE", 0, "Zed"); }, "A,B,C", "A1,A2"},
        {"reorder among siblings",
         [](TDAMemTable& t) {
             // C had order 3; with 0 it sorts before A at 1. C is also the focused node, so this
             // case checks that focus survives the move of the node itself.
             setValues(t, "C", {{"order", 0}});
         },
         "C,A,B", "A1,A2"},
        {"move down past a sibling",
         [](TDAMemTable& t) {
             // Order 5 puts A behind B at 2 and C at 3. A is expanded, so its children have to
             // move along.
             setValues(t, "A", {{"order", 5}});
         },
         "B,C,A", "A1,A2"},
        {"reparent into another node",
         [](TDAMemTable& t) {
             // Parent and order change in one Post. Order 0 places B before A1, which has 1.
             setValues(t, "B", {{"parent", "A"}, {"order", 0}});
         },
         "A,C", "B,A1,A2"},
        {"reparent under its own child leaves the tree",
         [](TDAMemTable& t) {
             // A1's parent is A, so this closes a loop that the root no longer reaches: A, A1 and
             // A2 all drop out, although their rows stay in the table.
             setValues(t, "A", {{"parent", "A1"}});
         },
         "B,C", ""},
        {"delete takes the subtree",
         [](TDAMemTable& t) {
             ASSERT_TRUE(t.Locate("id", {"A"}));
             t.Delete();
         },
         "B,C", ""},
        {"caption change",
         [](TDAMemTable& t) {
             setValues(t, "B", {{"caption", "Bee"}});
         },
         "A,B,C", "A1,A2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from fresh rows, since the changes would otherwise pile up. This is
        // the reason SetUp first tears down.
        SetUp();
        tree->SetExpanded("P", true);
        tree->SetExpanded("A", true);
        // No case removes C, so it can serve as the fixed point for focus and selection. Focusing
        // it also moves the table's cursor there.
        ASSERT_TRUE(tree->FocusNode("C"));
        // The count and the reset spy together rule out a shortcut: a full rebuild would give the
        // right children too, but must not happen for a single row.
        const int rebuilds = tree->RebuildCount();
        QSignalSpy resets(tree->Model(), &QAbstractItemModel::modelReset);
        c.change(*api);
        EXPECT_EQ(children("P"), c.topChildren);
        EXPECT_EQ(children("A"), c.aChildren);
        EXPECT_EQ(tree->RebuildCount(), rebuilds);
        EXPECT_EQ(resets.count(), 0);
        EXPECT_TRUE(tree->IsExpanded("P"));
        // An emptied or departed A has no expansion left to check.
        if (!children("A").isEmpty()) EXPECT_TRUE(tree->IsExpanded("A"));
        EXPECT_EQ(tree->FocusedId(), "C");
        EXPECT_EQ(tree->SelectedIds(), QStringList{"C"});
    }
    // Reads the tree left by the last case of the loop, so the caption change has to stay last in
    // the list.
    EXPECT_EQ(tree->CellText("B", 0), "Bee");
}

TEST_F(Tree, ControlLockHoldsChangesAndItsLastEndRebuildsOnceFollowingTheCursor) {
    tree->SetExpanded("P", true);
    tree->SetExpanded("A", true);
    ASSERT_TRUE(tree->FocusNode("B"));
    const int rebuilds = tree->RebuildCount();
    table->DisableControls();
    // Locks nest: of the two EnableControls calls below, the first only lowers the depth and the
    // second releases the held changes.
    table->DisableControls();
    addRow(*api, "D", "A", 9, "Delta");
    setValues(*api, "C", {{"order", 0}});
    EXPECT_EQ(children("A"), "A1,A2");        // nothing shown while locked
    ASSERT_TRUE(table->Locate("id", {"D"}));  // the program makes the new row current
    EXPECT_EQ(tree->FocusedId(), "B");
    table->EnableControls();
    EXPECT_EQ(tree->RebuildCount(), rebuilds);
    table->EnableControls();
    // Two changes were held, an insert and a reorder, yet they cost one rebuild.
    EXPECT_EQ(tree->RebuildCount(), rebuilds + 1);
    EXPECT_EQ(children("A"), "A1,A2,D");
    EXPECT_EQ(children("P"), "C,A,B");
    EXPECT_TRUE(tree->IsExpanded("A"));
    // Focus was on B before the lock. The cursor's position at release decides, not the node
    // focused earlier.
    EXPECT_EQ(tree->FocusedId(), "D");

    // A lock without changes only follows the cursor.
    table->DisableControls();
    ASSERT_TRUE(table->Locate("id", {"A1"}));
    table->EnableControls();
    EXPECT_EQ(tree->RebuildCount(), rebuilds + 1);
    EXPECT_EQ(tree->FocusedId(), "A1");
}

TEST_F(Tree, ReloadKeepsExpansionAndCurrentNodeById) {
    tree->SetExpanded("P", true);
    tree->SetExpanded("A", true);
    ASSERT_TRUE(tree->FocusNode("A2"));
    dataset::TDATableData data;
    data.Schema = nodesDef();
    // The new rows lack A1, B and C and add N, whose order 0 puts it before A. A2 survives, so
    // expansion and focus can be matched by id.
    data.Rows = {{"P", kRoot, 0, "Project", ""},
                 {"A", "P", 1, "Alpha", ""},
                 {"A2", "A", 1, "Alpha two", ""},
                 {"N", "P", 0, "New", ""}};
    table->LoadData(data);
    EXPECT_EQ(children("P"), "N,A");
    EXPECT_TRUE(tree->IsExpanded("A"));
    EXPECT_EQ(tree->FocusedId(), "A2");
    EXPECT_EQ(table->Value("id").toString(), "A2");  // the cursor follows the kept node

    // The current node gone: the cursor's row takes its place.
    data.Rows = {{"P", kRoot, 0, "Project", ""}};
    // Only P is left, so neither the focused A2 nor its parent can be restored.
    table->LoadData(data);
    EXPECT_EQ(tree->FocusedId(), "P");
    table->Close();
    EXPECT_TRUE(tree->AllIds().isEmpty());
    EXPECT_EQ(tree->FocusedId(), "");
}

TEST_F(Tree, CursorAndCurrentNodeFollowEachOther) {
    QStringList focused;
    tree->SetFocusHandler(
        [&](const QString& prev, const QString& id) { focused << prev + ">" + id; });
    ASSERT_TRUE(table->Locate("id", {"A2"}));
    EXPECT_EQ(tree->FocusedId(), "A2");
    EXPECT_TRUE(tree->IsExpanded("A"));  // the hit's ancestors open
    ASSERT_TRUE(tree->FocusNode("C"));
    EXPECT_EQ(table->Value("id").toString(), "C");
    ASSERT_TRUE(tree->FocusNode("C"));  // the same node again reports nothing
    api->Locate("id", {"B"});           // another cursor's moves are its own
    EXPECT_EQ(tree->FocusedId(), "C");
    // The first entry shows that P was already current after SetUp. Four moves yield two reports:
    // the repeated focus and the other cursor's move add none.
    EXPECT_EQ(focused, (QStringList{"P>A2", "A2>C"}));
}

TEST_F(Tree, EditsGoToTheHandlerAndAreNeverStored) {
    QStringList edits;
    tree->SetEditHandler([&](const QString& id, int column, const QString& text) {
        edits << QStringLiteral("%1/%2/%3").arg(id).arg(column).arg(text);
    });
    int asked = 0;
    tree->SetCanEditHandler([&asked](const QString& id, int column) {
        ++asked;
        return id != "P" || column == 0;
    });
    // Laying out and painting the rows asks nothing: only an edit about to begin does.
    tree->ExpandAll();
    // A repaint runs at once, so a question asked while painting would already be counted on the
    // next line.
    tree->View()->viewport()->repaint();
    EXPECT_EQ(asked, 0);
    ASSERT_TRUE(tree->FocusNode("B"));
    ASSERT_TRUE(tree->StartEditing(0));
    EXPECT_TRUE(tree->IsEditing());
    // The editor exists only while editing, as a child of the view, so it has to be looked up
    // after StartEditing.
    auto* editor = tree->View()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText("Renamed");
    key(editor, Qt::Key_Return);
    // Committing and closing may take further events, so the loop runs before the outcome is read.
    waitMs(20);
    EXPECT_FALSE(tree->IsEditing());
    EXPECT_EQ(edits, QStringList{"B/0/Renamed"});
    EXPECT_EQ(tree->CellText("B", 0), "beta");  // the table still holds its value

    // Cancelled edits hand nothing over; the top node's second column is refused.
    ASSERT_TRUE(tree->StartEditing(0));
    tree->CancelEditing();
    waitMs(20);
    EXPECT_EQ(edits.size(), 1);
    ASSERT_TRUE(tree->FocusNode("P"));
    EXPECT_FALSE(tree->StartEditing(1));
    EXPECT_TRUE(tree->StartEditing(0));
    tree->CancelEditing();
    waitMs(20);
    // The view's own edit keys are refused as well.
    tree->View()->setCurrentIndex(tree->IndexOf("P").siblingAtColumn(1));
    key(tree->View(), Qt::Key_F2);
    EXPECT_FALSE(tree->IsEditing());
    // Guards the zero check above: a handler that was not connected at all would have passed it.
    EXPECT_GT(asked, 0);
}

// A slow second click on a cell opens its editor a double-click time later, unless the focus
// left the tree meanwhile: a click into the text would otherwise find the rename box open and
// focused. A first click on the cell selected already (by the keys) only selects it.
TEST_F(Tree, ASlowClickOnTheSelectedCellEditsOnlyWhileTheTreeKeepsTheFocus) {
    tree->SetEditHandler([](const QString&, int, const QString&) {});
    // The tree owns the line edit, which lies outside the view; at the bottom edge it stays clear
    // of the row being clicked.
    auto* elsewhere = new QLineEdit(tree.get());
    elsewhere->move(0, 380);
    elsewhere->show();
    // Focus changes take effect only in the active window.
    QApplication::setActiveWindow(tree.get());
    ASSERT_TRUE(tree->FocusNode("B"));
    const auto clickB = [&] {
        // The line edit may hold the focus from the round before, so the view takes it back before
        // the click.
        tree->View()->setFocus();
        const QRect cell = tree->View()->visualRect(tree->IndexOf("B"));
        QTest::mouseClick(tree->View()->viewport(), Qt::LeftButton, {}, cell.center());
    };
    clickB();
    // Waiting beyond the double-click time also keeps the next click from pairing with this one
    // into a double click.
    waitMs(QApplication::doubleClickInterval() + 150);
    EXPECT_FALSE(tree->IsEditing()) << "a first click";
    for (const bool focusLeaves : {true, false}) {
        clickB();
        if (focusLeaves) elsewhere->setFocus();
        // The full wait is needed when focus leaves as well: a shorter one would pass before the
        // editor had its chance to open.
        waitMs(QApplication::doubleClickInterval() + 150);
        // A busy machine runs the editor's timer late.
        if (!focusLeaves) (void)fxn::test::waitFor([&] { return tree->IsEditing(); });
        EXPECT_EQ(tree->IsEditing(), !focusLeaves) << "focus leaves: " << focusLeaves;
        tree->CancelEditing();
        waitMs(20);
    }
}

TEST(TreeDrops, PositionsMapToAttachModes) {
    const QStringList kids{"A", "B", "C"};
    struct Case {
        const char* name;
        QString parent;
        int row;
        QStringList children;
        QString attach;
        TreeAttachMode mode;
    };
    // Row is the gap between siblings as Qt reports it, -1 meaning on the parent itself. With A,
    // B, C, row 1 is the gap before B and gives Insert at B; row 3 has no sibling after it, so it
    // falls back to Add at the last one, C.
    const std::vector<Case> cases = {
        {"on a node", "B", -1, {}, "B", TreeAttachMode::AddChild},
        {"above the first", "P", 0, kids, "A", TreeAttachMode::Insert},
        {"below A is before B", "P", 2 - 1, kids, "B", TreeAttachMode::Insert},
        {"below the last", "P", 3, kids, "C", TreeAttachMode::Add},
        {"on the viewport", "", -1, {}, "", TreeAttachMode::AddChild},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TreeDropTarget t = MapTreeDrop(c.parent, c.row, c.children);
        EXPECT_EQ(t.AttachId, c.attach);
        // Without a node to attach to the mode carries no meaning, so it is not compared.
        if (!c.attach.isEmpty()) EXPECT_EQ(int(t.Mode), int(c.mode));
    }
}

TEST_F(Tree, DropsOfItsOwnNodesReachTheMoveHandler) {
    QStringList moves;
    tree->SetMoveHandler([&](const QString& attach, TreeAttachMode mode, const QStringList& ids) {
        moves << QStringLiteral("%1:%2:%3").arg(attach).arg(int(mode)).arg(ids.join('+'));
    });
    TreeListModel* model = tree->Model();
    const QModelIndex p = tree->IndexOf("P"), b = tree->IndexOf("B");
    // The caller owns what mimeData returns. One drag can be dropped repeatedly here because the
    // handler only records.
    std::unique_ptr<QMimeData> own(model->mimeData({tree->IndexOf("A1"), tree->IndexOf("C")}));
    EXPECT_TRUE(model->dropMimeData(own.get(), Qt::MoveAction, -1, 0, b));  // on B
    EXPECT_TRUE(model->dropMimeData(own.get(), Qt::MoveAction, 1, 0, p));   // above B
    EXPECT_TRUE(model->dropMimeData(own.get(), Qt::MoveAction, 3, 0, p));   // below C
    // The number is the mode as an integer: 2 is AddChild on B, 4 is Insert before B, 0 is Add
    // after C. The dragged ids arrive together in one call.
    EXPECT_EQ(moves, (QStringList{"B:2:A1+C", "B:4:A1+C", "C:0:A1+C"}));
    EXPECT_EQ(children("P"), "A,B,C");  // the tree moves nothing itself

    // Another tree's nodes are refused.
    TreeList other;
    // Same table and same ids, so the refusal must rest on which tree the drag came from.
    other.SetTable(table.get(), config());
    std::unique_ptr<QMimeData> foreign(other.Model()->mimeData({other.IndexOf("A")}));
    EXPECT_FALSE(model->canDropMimeData(foreign.get(), Qt::MoveAction, -1, 0, b));
    EXPECT_FALSE(model->dropMimeData(foreign.get(), Qt::MoveAction, -1, 0, b));
    EXPECT_EQ(moves.size(), 3);
}

TEST_F(Tree, ExpandKeysAndTypeAhead) {
    QWidget* view = tree->View();
    ASSERT_TRUE(tree->FocusNode("P"));
    struct Case {
        const char* text;
        QStringList expanded;
    };
    // The cases build on each other with P focused: plus opens P, minus closes it, star opens all
    // below it and slash closes everything. Leaves do not count as expanded, hence only P and A
    // after the star.
    const std::vector<Case> cases = {{"+", {"P"}}, {"-", {}}, {"*", {"P", "A"}}, {"/", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Key code 0 leaves only the text to act on, as these characters sit on different keys
        // depending on the layout.
        key(view, 0, Qt::NoModifier, c.text);
        EXPECT_EQ(tree->ExpandedIds(), c.expanded);
    }
    // Typing finds a collapsed node by its caption and opens the way to it.
    key(view, Qt::Key_A, Qt::NoModifier, "a");
    key(view, Qt::Key_L, Qt::NoModifier, "l");
    key(view, Qt::Key_P, Qt::NoModifier, "p");
    key(view, Qt::Key_H, Qt::NoModifier, "h");
    key(view, Qt::Key_A, Qt::NoModifier, "a");
    key(view, Qt::Key_Space, Qt::NoModifier, " ");
    // Up to the space the text also fits "Alpha one"; only the t singles out "Alpha two". The
    // space must therefore join the search and not act as a command.
    key(view, Qt::Key_T, Qt::NoModifier, "t");
    EXPECT_EQ(tree->FocusedId(), "A2");
    EXPECT_TRUE(tree->IsExpanded("A"));
}

TEST_F(Tree, KeyHandlerRunsFirstAndConsumesOnlyWhatItRan) {
    int ran = 0;
    tree->SetKeyHandler([&](QKeyEvent* e) {
        if (e->modifiers() != Qt::ControlModifier || e->key() != Qt::Key_Up) return false;
        ++ran;
        return true;
    });
    // Only the combination the handler acts on is claimed; the plain Up below has to reach the
    // view.
    tree->SetClaimedKeys({QKeySequence(Qt::ControlModifier | Qt::Key_Up)});
    ASSERT_TRUE(tree->FocusNode("B"));
    key(tree->View(), Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(tree->FocusedId(), "B");
    key(tree->View(), Qt::Key_Up);
    // A is still collapsed, so the row above B is A and not its last child A2.
    EXPECT_EQ(tree->FocusedId(), "A");  // plain Up moves as usual
}

TEST(FindText, WordsPhrasesAndExclusions) {
    struct Case {
        const char* query;
        QStringList texts;
        bool match;
    };
    // Each term must occur somewhere in the texts, in any order and ignoring case; quotes demand
    // the words side by side, a leading dash excludes. No terms match everything, and an unclosed
    // quote runs to the end.
    const std::vector<Case> cases = {
        {"", {"anything"}, true},
        {"alpha", {"The ALPHA node"}, true},
        {"alpha two", {"two of Alpha"}, true},
        {"\"alpha two\"", {"two of Alpha"}, false},
        {"\"alpha two\"", {"Alpha two"}, true},
        {"alpha -two", {"Alpha two"}, false},
        {"alpha -two", {"Alpha one"}, true},
        {"alpha first", {"Alpha", "first"}, true},  // words may sit in different columns
        {"-", {"a"}, true},                         // a lone dash is no term
        {"\"unclosed phrase", {"an unclosed phrase"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(FindTermsMatch(ParseFindText(QString::fromUtf8(c.query)), c.texts), c.match);
    }
}

TEST_F(Tree, FindBarFiltersAfterAPauseKeepingAncestors) {
    QList<bool> shown;
    tree->SetFindBarHandler([&](bool visible) { shown << visible; });
    ASSERT_TRUE(tree->FocusNode("B"));
    key(tree->View(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(tree->FindBarVisible());
    tree->SetFindText("two");
    // No events have run since the text was set, so the delay cannot have passed yet.
    EXPECT_FALSE(tree->IsNodeHidden("B"));  // not yet: the text waits 500 ms
    waitMs(650);
    // A busy machine runs the filter's timer late.
    (void)fxn::test::waitFor([&] { return tree->IsNodeHidden("B"); });
    EXPECT_TRUE(tree->IsNodeHidden("B"));
    // "two" occurs only in A2's caption, so its sibling A1 goes although their shared parent
    // stays.
    EXPECT_TRUE(tree->IsNodeHidden("A1"));
    EXPECT_FALSE(tree->IsNodeHidden("A2"));
    EXPECT_FALSE(tree->IsNodeHidden("A"));  // the hit's ancestors stay
    EXPECT_FALSE(tree->IsNodeHidden("P"));
    EXPECT_TRUE(tree->IsExpanded("A"));
    // The filter follows row changes.
    setValues(*api, "B", {{"caption", "two bees"}});
    // Checked without waiting: the pause applies to typing, while a row change is filtered at
    // once.
    EXPECT_FALSE(tree->IsNodeHidden("B"));
    tree->ShowFindBar(false);
    // Hiding the bar lifts the filter, even though the find text was not cleared first.
    EXPECT_FALSE(tree->IsNodeHidden("A1"));
    EXPECT_EQ(shown, (QList<bool>{true, false}));
}

TEST_F(Tree, SelectionSaveAndRestore) {
    TreeListConfig c = config();
    c.MultiSelect = true;
    tree->SetTable(table.get(), c);
    tree->RestoreSelection({"C", "A1", "missing"});
    const QStringList saved = tree->SelectedIds();
    // Compared as sets, since the order need not be the one asked for. The unknown id is dropped
    // without spoiling the rest.
    EXPECT_EQ(QSet<QString>(saved.begin(), saved.end()), (QSet<QString>{"C", "A1"}));
    tree->RestoreSelection({});
    EXPECT_TRUE(tree->SelectedIds().isEmpty());
    tree->RestoreSelection(saved);
    // Here the order counts too: restoring a saved list has to give back the same list.
    EXPECT_EQ(tree->SelectedIds(), saved);
}

TEST_F(Tree, ImagesAndStateImagesComeFromTheCallbacks) {
    QPixmap red(16, 16), blue(16, 16);
    red.fill(Qt::red);
    blue.fill(Qt::blue);
    tree->SetImages({QIcon(red), QIcon(blue)}, [](const TreeListNodeInfo& n) {
        // Top level is tested first, so P gets image 0 although it has children; A gets 1, and the
        // leaf C gets -1, which means no image.
        return n.IsTopLevel ? 0 : (n.HasChildren ? 1 : -1);
    });
    tree->SetStateImages({QIcon(red)},
                         [](const TreeListNodeInfo& n) { return n.Id == "B" ? 0 : 5; });
    EXPECT_EQ(tree->ImageIndexOf("P"), 0);
    EXPECT_EQ(tree->ImageIndexOf("A"), 1);
    EXPECT_TRUE(tree->Model()->data(tree->IndexOf("C"), Qt::DecorationRole).isNull());
    EXPECT_FALSE(tree->Model()->data(tree->IndexOf("B"), TreeListStateImageRole).isNull());
    EXPECT_TRUE(tree->Model()->data(tree->IndexOf("C"), TreeListStateImageRole).isNull());
    // Painting the whole tree takes the drawing code through rows with and without images.
    EXPECT_FALSE(tree->grab().isNull());
}
