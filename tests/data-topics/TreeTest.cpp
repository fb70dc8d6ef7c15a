// The topic tree: creation, document order walks, sibling positions, moves and deletion.
#include <random>

#include "Fixture.h"
#include "data/client/Fxn.Data.Meta.h"

using namespace fxn;
using namespace fxn::test;

namespace {

// Checks the topic tree that TFxnTopics builds from the parent and order columns of the topics
// table: where new topics go, how the walks run, and what moves and deletions do to siblings and
// subtrees. Tests build a small tree with add, act through topics and compare captions in document
// order. setOrder and setParent write the rows directly, which makes gaps, ties, orphans and
// loops, and topics has to take notice of such writes on its next read. The last test compares its
// answers after random changes with those of a newly made TFxnTopics.
class Tree : public TopicsFixture {
protected:
    // A, B (children B1, B2 (child B2a)), C
    void buildSample() {
        // Parents come before their children: id() of a caption not yet added gives an empty
        // string, and add would then leave the topic under the root without a word.
        add("A");
        add("B");
        add("B1", id("B"));
        add("B2", id("B"));
        add("B2a", id("B2"));
        add("C");
    }
    // Writes the order of one row and shifts no sibling, unlike a move. The cursor stays on that
    // row. A failed ASSERT leaves just this helper, and the test goes on.
    void setOrder(const QString& topicId, int order) {
        ASSERT_TRUE(table->Locate(QStringLiteral("idtopics"), {topicId}));
        table->Edit();
        table->SetValue(QStringLiteral("order"), order);
        table->Post();
    }
    // Hangs a row under another id without asking whether that id exists or lies below the row,
    // which is how the tests get orphans and loops.
    void setParent(const QString& topicId, const QString& parent) {
        ASSERT_TRUE(table->Locate(QStringLiteral("idtopics"), {topicId}));
        table->Edit();
        table->SetValue(QStringLiteral("idparent"), parent);
        table->Post();
    }
};

TEST_F(Tree, NewTopicsAreLastRootChildrenWithUniqueHelpIdsAndContexts) {
    QStringList ids;
    // Captions stay the same for new topics, so their help ids are kept apart by numbers, starting
    // with none.
    for (int i = 0; i < 3; ++i) ids << topics->CreateTopic();
    QStringList helpIds;
    std::vector<int> contexts, orders;
    for (const QString& t : ids) {
        EXPECT_EQ(t.size(), 32);
        EXPECT_EQ(topics->GetTopicParent(t), kRoot);
        EXPECT_EQ(topics->GetTopicCaption(t), QStringLiteral("New topic"));
        helpIds << topics->GetTopicHelpId(t);
        contexts.push_back(topics->GetTopicHelpContext(t));
        orders.push_back(topics->GetTopicOrder(t));
    }
    EXPECT_EQ(helpIds, (QStringList{"Newtopic", "Newtopic1", "Newtopic2"}));
    EXPECT_EQ(contexts, (std::vector<int>{0, 1, 2}));
    // Checks that the orders do not fall; equal neighbours would pass too.
    EXPECT_TRUE(std::is_sorted(orders.begin(), orders.end()));
    // The count includes the root.
    EXPECT_EQ(topics->GetTopicCount(), 4);
    EXPECT_EQ(topics->GetProjectTopic(), kRoot);

    // A context already held is skipped.
    topics->SetTopicHelpContext(ids[0], 3);
    // The first topic moved from 0 to 3, so 0 is the lowest free context. After that 0 to 3 are
    // all held, and the next topic gets 4.
    EXPECT_EQ(topics->GetTopicHelpContext(topics->CreateTopic()), 0);
    EXPECT_EQ(topics->GetTopicHelpContext(topics->CreateTopic()), 4);
}

TEST_F(Tree, WithoutRootTopicNothingIsCreated) {
    // Only a cursor without the client rules can lose the root topic.
    std::unique_ptr<dataset::TDAMemTable> unruled = table->Clone();
    // The clone is a second cursor over the same rows with rules of its own, so the deletion below
    // shows through topics while table keeps its rules.
    unruled->SetRules(nullptr);
    ASSERT_TRUE(unruled->Locate(QStringLiteral("idtopics"), {kRoot}));
    unruled->Delete();
    EXPECT_EQ(topics->GetProjectTopic(), QString());
    // A new topic needs the project topic as its parent; without one the call gives an empty id
    // and adds no row.
    EXPECT_EQ(topics->CreateTopic(), QString());
    EXPECT_EQ(topics->GetTopicCount(), 0);
}

TEST_F(Tree, DocumentOrderWalksBothWays) {
    buildSample();
    const QStringList expected{"A", "B", "B1", "B2", "B2a", "C"};
    EXPECT_EQ(documentOrder(), expected);

    QStringList forward;
    // The forward walk starts at the first topic below the root, and an empty id ends it.
    for (QString t = topics->GetTopicFirst(); !t.isEmpty(); t = topics->GetTopicNext(t))
        forward << nameOf(t);
    EXPECT_EQ(forward, expected);

    QStringList backward;
    for (QString t = topics->GetTopicLast(); !t.isEmpty(); t = topics->GetTopicPrevious(t))
        backward.prepend(nameOf(t));
    // The backward walk goes one step further and ends on the root, so it has one entry more than
    // the forward one.
    EXPECT_EQ(backward, QStringList{"root"} + expected);

    EXPECT_EQ(topics->GetTopicPrevious(id("A")), kRoot);
    EXPECT_EQ(topics->GetTopicPrevious(kRoot), QString());
    EXPECT_EQ(topics->GetTopicPrevious(QString::fromLatin1(kFxnRootsParentId)), QString());
    EXPECT_EQ(topics->GetTopicNext(id("C")), QString());
    EXPECT_EQ(topics->GetTopicNext(QStringLiteral("NOSUCHTOPIC")), QString());

    const TFxnTopicsInfoArray withRoot = topics->GetTopicList(true);
    ASSERT_EQ(withRoot.size(), 7u);
    EXPECT_EQ(withRoot[0].Id, kRoot);
    // The root takes place 0, which puts A at 1, B at 2 and B1 at 3.
    EXPECT_EQ(withRoot[3].Caption, QStringLiteral("B1"));
    EXPECT_EQ(withRoot[3].HelpId, QStringLiteral("B1"));
    EXPECT_EQ(withRoot[3].Order, topics->GetTopicOrder(id("B1")));
}

TEST_F(Tree, SiblingsPositionsAndLevels) {
    buildSample();
    // Orders with gaps and a first child of high order: positions count siblings, not values.
    setOrder(id("B1"), 50);
    setOrder(id("B2"), 90);
    // The flag chooses where counting starts: with true the first sibling is 0, with false it is
    // 1, so B2 as second child is 2.
    EXPECT_EQ(topics->GetTopicIndex(id("B1"), true), 0);
    EXPECT_EQ(topics->GetTopicIndex(id("B2"), false), 2);
    EXPECT_EQ(topics->GetTopicIndex(kRoot, true), -1);
    EXPECT_EQ(topics->GetTopicIndex(QStringLiteral("NOSUCHTOPIC"), true), -1);
    // One position per level from the top down, without the root: B is second, B2 is second below
    // it, and B2a is first.
    EXPECT_EQ(topics->GetTopicIndexHierarchy(id("B2a"), false), (TFxnIntegerArray{2, 2, 1}));
    EXPECT_EQ(topics->GetTopicIndexHierarchy(id("C"), true), (TFxnIntegerArray{2}));
    EXPECT_TRUE(topics->GetTopicIndexHierarchy(kRoot, true).empty());

    EXPECT_EQ(topics->GetTopicLevel(kRoot), 0);
    EXPECT_EQ(topics->GetTopicLevel(id("A")), 1);
    EXPECT_EQ(topics->GetTopicLevel(id("B2a")), 3);
    EXPECT_EQ(topics->GetTopicLevel(QStringLiteral("NOSUCHTOPIC")), -1);

    EXPECT_EQ(nameOf(topics->GetTopicNextSibbling(id("A"))), QStringLiteral("B"));
    EXPECT_EQ(nameOf(topics->GetTopicPreviousSibbling(id("C"))), QStringLiteral("B"));
    EXPECT_EQ(topics->GetTopicNextSibbling(id("C")), QString());
    EXPECT_EQ(topics->GetTopicDirectChildrenCount(id("B")), 2);
    EXPECT_EQ(captions(topics->GetTopicDirectChildrenList(id("B"))), (QStringList{"B1", "B2"}));
    // Order in this list is the position among the children: B1 gives 0 although its row holds 50.
    // In GetTopicList it is the stored order.
    EXPECT_EQ(topics->GetTopicDirectChildrenList(id("B"))[0].Order, 0);
}

TEST_F(Tree, EqualOrdersKeepEveryTopicInTheWalk) {
    add("A");
    add("B");
    add("C");
    // With three equal orders the order of the rows in the table decides. A walk that looked for
    // the next higher order would find nothing after A.
    setOrder(id("A"), 5);
    setOrder(id("B"), 5);
    setOrder(id("C"), 5);
    EXPECT_EQ(documentOrder(), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(nameOf(topics->GetTopicNextSibbling(id("A"))), QStringLiteral("B"));
}

TEST_F(Tree, RowsOutsideTheTreeAndCyclesEndTheWalks) {
    buildSample();
    // An orphan (parent matches no row) and two topics that are each other's parent.
    setParent(id("C"), QStringLiteral("NOSUCHPARENT"));
    // B2a still lies under B2, so these two writes close a loop of B1, B2a and B2 that no longer
    // hangs on B.
    setParent(id("B1"), id("B2a"));
    setParent(id("B2"), id("B1"));

    const TFxnTopicsInfoArray list = topics->GetTopicList(false);
    ASSERT_EQ(list.size(), 6u);
    // Topics that cannot be reached from the root still take up an entry each, but one without an
    // id, so the list keeps its length of six: A, B and four empty ones.
    EXPECT_EQ(captions(list), (QStringList{"A", "B", "", "", "", ""}));
    // A level is counted up to the root, and neither the orphan nor the loop gets there.
    EXPECT_EQ(topics->GetTopicLevel(id("C")), -1);
    EXPECT_EQ(topics->GetTopicLevel(id("B2a")), -1);
    // The climb stops at the missing parent, so what is left is the orphan's place among the rows
    // that name the same parent.
    EXPECT_EQ(topics->GetTopicIndexHierarchy(id("C"), true), (TFxnIntegerArray{0}));
    EXPECT_EQ(topics->GetTopicNext(id("C")), QString());
    // Inside the loop the steps still give some topic. Which one is left open; what matters is
    // that the calls return.
    EXPECT_FALSE(topics->GetTopicPrevious(id("B1")).isEmpty());
    EXPECT_FALSE(topics->GetTopicNext(id("B2a")).isEmpty());
    // A move into the loop cannot make things worse, and the loop can be deleted.
    EXPECT_FALSE(topics->MoveTopic(id("B1"), id("B2a"), ftamAddChild));
    // The subtree of B2 is the whole loop, and each of its rows is deleted once. Of seven rows the
    // root, A, B and C remain.
    EXPECT_TRUE(topics->DeleteTopic(id("B2")));
    EXPECT_EQ(topics->GetTopicCount(), 4);
}

TEST_F(Tree, InsertShiftsFollowingSiblingsAndKeepsGaps) {
    add("X");
    add("Y");
    add("Z");
    add("M", id("X"));
    setOrder(id("X"), 0);
    setOrder(id("Y"), 3);
    setOrder(id("Z"), 7);
    // M takes order 3 from Y, and the siblings from Y on move up by one: Y to 4 and Z to 8. The
    // gap of four between them stays, and X in front is not touched.
    EXPECT_TRUE(topics->MoveTopic(id("M"), id("Y"), ftamInsert));
    EXPECT_EQ(topics->GetTopicOrder(id("X")), 0);
    EXPECT_EQ(topics->GetTopicOrder(id("Y")), 4);
    EXPECT_EQ(topics->GetTopicOrder(id("Z")), 8);
    EXPECT_EQ(topics->GetTopicOrder(id("M")), 3);
    EXPECT_EQ(topics->GetTopicParent(id("M")), kRoot);
    EXPECT_EQ(documentOrder(), (QStringList{"X", "M", "Y", "Z"}));
}

TEST_F(Tree, MovesByAttachMode) {
    struct Case {
        const char* name;
        const char* topic;
        const char* reference;  // nullptr: the root; "": none
        TFxnTopicsAttachMode mode;
        bool moved;
        // Empty for refused moves, which are compared with initial instead.
        QStringList order;  // document order after the move
        // Compared for moves that succeed; a refused one must leave the parent found before the
        // call.
        const char* parent;
    };
    // Add and insert modes take the reference as a sibling, child modes take it as the parent. So
    // A added beside B1 lands behind B2 and its child, at the end of B's children. Refused are
    // places beside the root, places inside the moved topic's own subtree and references that
    // match no topic. Putting B before or beside its own child would make B its own parent.
    const Case cases[] = {
        {"add after the reference's last sibling",
         "A",
         "B1",
         ftamAdd,
         true,
         {"B", "B1", "B2", "B2a", "A", "C"},
         "B"},
        {"add as first sibling",
         "C",
         "B2",
         ftamAddFirst,
         true,
         {"A", "B", "C", "B1", "B2", "B2a"},
         "B"},
        {"add as last child",
         "A",
         "B2",
         ftamAddChild,
         true,
         {"B", "B1", "B2", "B2a", "A", "C"},
         "B2"},
        {"add as first child",
         "C",
         "B2",
         ftamAddChildFirst,
         true,
         {"A", "B", "B1", "B2", "C", "B2a"},
         "B2"},
        {"first child of a childless topic",
         "C",
         "A",
         ftamAddChildFirst,
         true,
         {"A", "C", "B", "B1", "B2", "B2a"},
         "A"},
        {"insert before", "C", "B1", ftamInsert, true, {"A", "B", "C", "B1", "B2", "B2a"}, "B"},
        {"root as last child",
         "B2a",
         nullptr,
         ftamAddChild,
         true,
         {"A", "B", "B1", "B2", "C", "B2a"},
         "root"},
        {"beside the root", "A", nullptr, ftamAdd, false, {}, "root"},
        {"first beside the root", "A", nullptr, ftamAddFirst, false, {}, "root"},
        {"before the root", "A", nullptr, ftamInsert, false, {}, "root"},
        {"no reference", "A", "", ftamAddChild, false, {}, "root"},
        {"under itself", "B", "B", ftamAddChild, false, {}, "root"},
        {"under its grandchild", "B", "B2a", ftamAddChild, false, {}, "root"},
        {"before its own child", "B", "B1", ftamInsert, false, {}, "root"},
        {"beside its child", "B", "B2", ftamAdd, false, {}, "root"},
        {"under a missing topic", "A", "NOSUCHTOPIC", ftamAddChild, false, {}, "root"},
    };
    const QStringList initial{"A", "B", "B1", "B2", "B2a", "C"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        topics->DeleteAllTopics();
        named.clear();
        add("A");
        add("B");
        add("B1", id("B"));
        add("B2", id("B"));
        add("B2a", id("B2"));
        add("C");
        // The count comes first because id() would add an empty entry for an unknown caption, and
        // NOSUCHTOPIC would reach MoveTopic as an empty string.
        const QString reference = !c.reference ? kRoot
                                  : named.count(QString::fromLatin1(c.reference))
                                      ? id(c.reference)
                                      : QString::fromLatin1(c.reference);
        const QString before = nameOf(topics->GetTopicParent(id(c.topic)));
        EXPECT_EQ(topics->MoveTopic(id(c.topic), reference, c.mode), c.moved);
        // The whole order is compared, so a refused move that had already shifted siblings out of
        // place would show.
        EXPECT_EQ(documentOrder(), c.moved ? c.order : initial);
        EXPECT_EQ(nameOf(topics->GetTopicParent(id(c.topic))),
                  c.moved ? QString::fromLatin1(c.parent) : before);
    }
}

TEST_F(Tree, SingleStepMoves) {
    struct Case {
        const char* name;
        // A pointer to the member function lets one table run the four single-step moves.
        bool (TFxnTopics::*move)(const QString&);
        const char* topic;
        bool moved;
        QStringList order;
    };
    // A topic moves with its subtree and passes whole sibling subtrees, so A going down lands
    // behind B2a. Left puts B1 directly behind its old parent B and not at the end of the first
    // level. Right needs a previous sibling, which B1 lacks, and left needs a parent below the
    // root.
    const Case cases[] = {
        {"up", &TFxnTopics::MoveTopicUp, "C", true, {"A", "C", "B", "B1", "B2", "B2a"}},
        {"up the first", &TFxnTopics::MoveTopicUp, "A", false, {}},
        {"down", &TFxnTopics::MoveTopicDown, "A", true, {"B", "B1", "B2", "B2a", "A", "C"}},
        {"down the second-to-last",
         &TFxnTopics::MoveTopicDown,
         "B",
         true,
         {"A", "C", "B", "B1", "B2", "B2a"}},
        {"down the last", &TFxnTopics::MoveTopicDown, "C", false, {}},
        {"right", &TFxnTopics::MoveTopicRight, "B", true, {"A", "B", "B1", "B2", "B2a", "C"}},
        {"right the first", &TFxnTopics::MoveTopicRight, "B1", false, {}},
        {"left", &TFxnTopics::MoveTopicLeft, "B1", true, {"A", "B", "B2", "B2a", "B1", "C"}},
        {"left a first-level topic", &TFxnTopics::MoveTopicLeft, "A", false, {}},
    };
    const QStringList initial{"A", "B", "B1", "B2", "B2a", "C"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        topics->DeleteAllTopics();
        named.clear();
        buildSample();
        EXPECT_EQ(((*topics).*(c.move))(id(c.topic)), c.moved);
        EXPECT_EQ(documentOrder(), c.moved ? c.order : initial);
    }
    EXPECT_FALSE(topics->MoveTopicLeft(kRoot));
    // Right makes the topic the last child of its previous sibling.
    EXPECT_TRUE(topics->MoveTopicRight(id("C")));
    // Hanging C under B leaves the document order as it was, just as in the table's case for B.
    // Parent and level show that the move took place.
    EXPECT_EQ(topics->GetTopicParent(id("C")), id("B"));
    EXPECT_EQ(documentOrder(), (QStringList{"A", "B", "B1", "B2", "B2a", "C"}));
    EXPECT_EQ(topics->GetTopicLevel(id("C")), 2);
}

TEST_F(Tree, DeleteRemovesTheSubtree) {
    buildSample();
    EXPECT_FALSE(topics->DeleteTopic(kRoot));
    EXPECT_FALSE(topics->DeleteTopic(QStringLiteral("NOSUCHTOPIC")));
    // Four rows go with B: the topic itself, B1, B2 and B2a. That leaves A, C and the root.
    EXPECT_TRUE(topics->DeleteTopic(id("B")));
    EXPECT_EQ(documentOrder(), (QStringList{"A", "C"}));
    EXPECT_EQ(topics->GetTopicCount(), 3);
    // The root survives, so topics can be created again right after.
    topics->DeleteAllTopics();
    EXPECT_EQ(topics->GetTopicCount(), 1);
    EXPECT_EQ(topics->GetProjectTopic(), kRoot);
}

// Topics made from lines take help ids of their captions, unique among all, whether or not help
// ids follow captions in the project.
// A new topic takes the order after the project topic's last child, whatever the gaps before.
TEST_F(Tree, ANewTopicFollowsTheLastChildOfTheProjectTopic) {
    buildSample();
    // A now has the highest order although C was added last, so the new topic must follow A's 70
    // and not C's 40.
    setOrder(id("A"), 70);
    setOrder(id("C"), 40);
    const QString t = topics->CreateTopic();
    EXPECT_EQ(topics->GetTopicOrder(t), 71);
    const TFxnTopicsInfoArray children = topics->GetTopicDirectChildrenList(kRoot);
    ASSERT_FALSE(children.empty());
    EXPECT_EQ(children.back().Id, t);
}

TEST_F(Tree, MultipleTopicsTakeHelpIdsOfTheirCaptions) {
    // Runs with the setting on and off. When it is off, a plain caption change leaves the help id
    // alone, yet topics made from lines must still not end up with numbered forms of Newtopic.
    for (const bool follow : {true, false}) {
        SCOPED_TRACE(follow);
        topics->DeleteAllTopics();
        connection->ProjectsMeta().SetItemMetaBoolValue(
            connection->Projects().GetProjectId(), QStringLiteral("SynchronizeHelpId"), follow);
        QStringList made;
        // The leading tab gives the level and is no part of the caption. The two equal captions
        // are told apart by a number, while Set-up keeps its hyphen and so does not collide with
        // Setup.
        topics->CreateMultipleTopics({"Intro", "\tSet up", "\tSet up", "Set-up", "New topic"},
                                     QString(), &made);
        ASSERT_EQ(made.size(), 5);
        QStringList helpIds;
        for (const QString& t : made) helpIds << topics->GetTopicHelpId(t);
        EXPECT_EQ(helpIds, (QStringList{"Intro", "Setup", "Setup1", "Set-up", "Newtopic"}));
        EXPECT_EQ(topics->GetTopicCaption(made[3]), QStringLiteral("Set-up"));
    }
}

TEST_F(Tree, MultipleTopicsFromIndentedLines) {
    QStringList generated;
    // Three tabs after a line with one go no deeper than one level below it, so C becomes a child
    // of B. The blank line makes no topic, which leaves four ids.
    topics->CreateMultipleTopics({"A", "\tB", "\t\t\tC", "  ", "D"}, QString(), &generated);
    ASSERT_EQ(generated.size(), 4);
    // These topics were not made by add, so they are entered by hand for id() and nameOf to find
    // them.
    for (int i = 0; i < 4; ++i) named[QString(QChar('A' + i))] = generated[i];
    EXPECT_EQ(documentOrder(), (QStringList{"A", "B", "C", "D"}));
    EXPECT_EQ(topics->GetTopicParent(id("B")), id("A"));
    EXPECT_EQ(topics->GetTopicParent(id("C")), id("B"));
    EXPECT_EQ(topics->GetTopicParent(id("D")), kRoot);
    EXPECT_EQ(topics->GetTopicHelpId(id("C")), QStringLiteral("C"));

    // Under a given parent: a first line of level 1 becomes its last child; a following line of
    // level 0 goes to the end of the parent's siblings.
    QStringList more;
    topics->CreateMultipleTopics({"\tE", "F"}, id("A"), &more);
    ASSERT_EQ(more.size(), 2);
    named["E"] = more[0];
    named["F"] = more[1];
    EXPECT_EQ(documentOrder(), (QStringList{"A", "B", "C", "E", "D", "F"}));
    EXPECT_EQ(topics->GetTopicParent(id("E")), id("A"));
}

}  // namespace

namespace {

TEST_F(Tree, TreeSurvivesSaveAndReopen) {
    buildSample();
    topics->SetTopicKind(id("C"), 2);
    topics->SetTopicUrlLink(id("C"), QStringLiteral("https://example.org/"));
    const TFxnTopicsInfoArray before = topics->GetTopicList(true);
    // Taken while the project is open, since it is needed to open the file again after closing.
    const QString file = connection->Projects().GetProjectName();
    connection->Projects().SaveProject();
    connection->Projects().CloseProject();
    ASSERT_FALSE(connection->Projects().OpenProject(file, false).isEmpty());
    // The same topics object, never made anew, has to read the reopened project. Nothing it kept
    // from before the close may stand in for the loaded rows, and the topic ids must be the same
    // as before.
    EXPECT_EQ(topics->GetTopicList(true), before);
    EXPECT_EQ(topics->GetTopicUrlLink(id("C")), QStringLiteral("https://example.org/"));
    EXPECT_TRUE(topics->GetTopicCreationDateTime(id("B2a")).isValid());
    EXPECT_EQ(topics->GetTopicLevel(id("B2a")), 3);
}

}  // namespace

namespace {

// Moves, creations, deletions and edits of the rows at random, each followed by reads: what the
// tree kept between them answers is what a tree read afresh answers.
TEST_F(Tree, TheKeptTreeAnswersAsAFreshOne) {
    buildSample();
    // The seed is fixed and the generator's sequence is set by the standard, so a failing step
    // comes up again on the next run.
    std::mt19937 random(3);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (int step = 0; step < 150; ++step) {
        const TFxnTopicsInfoArray all = topics->GetTopicList(false);
        ASSERT_FALSE(all.empty());
        // a and b may be the same topic, or b may lie below a. Such moves are refused, and the
        // results are ignored on purpose: the comparison below has to hold either way.
        const QString a = all[static_cast<std::size_t>(pick(static_cast<int>(all.size())))].Id;
        const QString b = all[static_cast<std::size_t>(pick(static_cast<int>(all.size())))].Id;
        switch (pick(7)) {
            case 0:
                topics->CreateTopic();
                break;
            case 1:
                if (all.size() > 4) topics->DeleteTopic(a);
                break;
            case 2:
                topics->MoveTopic(a, b, ftamInsert);
                break;
            case 3:
                // Picks from the modes with values 0 to 2; inserting has a case of its own above.
                topics->MoveTopic(a, b, static_cast<TFxnTopicsAttachMode>(pick(3)));
                break;
            case 4:
                topics->MoveTopicUp(a);
                break;
            case 5:
                // Goes to the row past topics, so a kept tree that noticed just its own changes
                // would now be out of date. With three possible orders, ties are frequent.
                setOrder(a, pick(3));  // equal orders: table order decides
                break;
            default:
                topics->SetTopicCaption(a, QStringLiteral("T%1").arg(step));
                break;
        }
        // Made in each step, so it has kept nothing and must read the tree from the table that
        // both share.
        TFxnTopics fresh(table, *connection);
        SCOPED_TRACE(step);
        ASSERT_EQ(topics->GetTopicList(true), fresh.GetTopicList(true));
        // Levels and positions are asked topic by topic, since the lists could agree while values
        // kept beside them were stale.
        for (const TFxnTopicsInfo& t : fresh.GetTopicList(false)) {
            ASSERT_EQ(topics->GetTopicLevel(t.Id), fresh.GetTopicLevel(t.Id));
            ASSERT_EQ(topics->GetTopicIndex(t.Id, true), fresh.GetTopicIndex(t.Id, true));
        }
        // The search ignores case, so T finds the captions set above as well as topics still
        // called New topic.
        ASSERT_EQ(topics->GetTopicListWithCaption(QStringLiteral("T"), true),
                  fresh.GetTopicListWithCaption(QStringLiteral("T"), true));
    }
}

}  // namespace
