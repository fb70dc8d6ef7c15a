// Bulk creation with in-memory caches, and the queries over the generated topic tree.
#include "Fixture.h"

#include "data/client/Fxn.Data.Meta.h"
#include "data/client/Fxn.Data.TopicsEx.h"
#include "data/client/Fxn.Data.Topics_Fast.h"

using namespace fxn;
using namespace fxn::test;

namespace {

// Puts the bulk creator over the same table and topics object as the base fixture, so what it
// writes can be read back through the ordinary topics class.
class Fast : public TopicsFixture {
protected:
    void SetUp() override {
        // The base comes first because it provides the table and the topics object that the bulk
        // creator is built on. TearDown goes the other way round.
        TopicsFixture::SetUp();
        fast = std::make_unique<TFxnTopics_Fast>(table, *topics);
    }
    void TearDown() override {
        fast.reset();
        TopicsFixture::TearDown();
    }
    std::unique_ptr<TFxnTopics_Fast> fast;
};

TEST_F(Fast, HelpIdsAndContextsAreUniqueAmongTheCachedTopics) {
    // The arguments are the caption, kind, link address, help id and help context. With an empty
    // help id, as here, the id is made from the caption.
    const QString a =
        fast->CreateTopic_Fast(QStringLiteral("Introduction"), 0, QString(), QString(), 5);
    EXPECT_EQ(topics->GetCurrentTopic(), a);  // the cursor stays on the new row
    const QString b =
        fast->CreateTopic_Fast(QStringLiteral("Introduction"), 0, QString(), QString(), 5);
    // The requested id differs from b's Introduction1 only in case, which counts as taken. Its
    // trailing number is raised instead of a digit being appended, so it becomes INTRODUCTION2 and
    // not INTRODUCTION11.
    const QString c = fast->CreateTopic_Fast(QStringLiteral("Other"), 0, QString(),
                                             QStringLiteral("INTRODUCTION1"), -1);
    EXPECT_EQ(topics->GetTopicHelpId(a), QStringLiteral("Introduction"));
    EXPECT_EQ(topics->GetTopicHelpId(b), QStringLiteral("Introduction1"));
    EXPECT_EQ(topics->GetTopicHelpId(c), QStringLiteral("INTRODUCTION2"));
    EXPECT_EQ(topics->GetTopicHelpContext(a), 5);
    EXPECT_EQ(topics->GetTopicHelpContext(b), 6);  // 5 is cached: the cached maximum plus 1
    // No usable context was asked for with -1, so the topic gets the cached maximum of 6 plus 1.
    EXPECT_EQ(topics->GetTopicHelpContext(c), 7);
    EXPECT_EQ(topics->GetTopicParent(c), kRoot);
    // The list is asked for without the project topic, which leaves the three topics created here.
    EXPECT_EQ(topics->GetTopicList(false).size(), 3u);
    EXPECT_LT(topics->GetTopicOrder(a), topics->GetTopicOrder(b));

    // 258 is 256 + 2 and the kind reads back as 2: only the low byte of the number is kept.
    const QString link = fast->CreateTopic_Fast(
        QStringLiteral("Site"), 258, QStringLiteral("https://example.org/"), QString(), 0);
    EXPECT_EQ(topics->GetTopicKind(link), 2);
    EXPECT_EQ(topics->GetTopicUrlLink(link), QStringLiteral("https://example.org/"));
}

TEST_F(Fast, RefreshCacheLoadsTheProjectsTopics) {
    const QString old = add("Intro");
    topics->SetTopicHelpContext(old, 3);
    // Edit works on the current row, so the row has to be located first. The order is raised to 9
    // to leave a gap that a mere count of the topics would not reproduce.
    ASSERT_TRUE(table->Locate(QStringLiteral("idtopics"), {old}));
    table->Edit();
    table->SetValue(QStringLiteral("order"), 9);
    table->Post();
    // A second topic with the same help id and context, as a damaged project may hold.
    const QString twin = topics->CreateTopic();
    ASSERT_TRUE(table->Locate(QStringLiteral("idtopics"), {twin}));
    table->Edit();
    // INTRO equals Intro when case is ignored, so loading the cache meets the same key twice and
    // has to cope with it.
    table->SetValue(QStringLiteral("helpid"), QStringLiteral("INTRO"));
    table->SetValue(QStringLiteral("helpcontext"), 3);
    table->Post();

    fast->RefreshCache();
    // The first topic holds 9 and the twin, created after it, holds 10. The two creations that
    // follow continue with 11 and 12.
    EXPECT_EQ(fast->CachedMaxOrder(), 10);
    const QString a = fast->CreateTopic_Fast(QStringLiteral("Intro"), 0, QString(), QString(), 3);
    const QString b = fast->CreateTopic_Fast(QStringLiteral("Next"), 0, QString(), QString(), 0);
    EXPECT_EQ(topics->GetTopicOrder(a), 11);
    EXPECT_EQ(topics->GetTopicOrder(b), 12);
    // Intro is taken, by two topics even, and Intro1 is free. Context 3 is taken as well and is
    // the highest cached, so the new topic gets 4.
    EXPECT_EQ(topics->GetTopicHelpId(a), QStringLiteral("Intro1"));
    EXPECT_EQ(topics->GetTopicHelpContext(a), 4);
}

// Saves, closes and reopens the project of the fixture.
void Reopen(TmodDataConnection& connection) {
    // The name has to be read before the close, as the reopening needs it. A failed ASSERT in a
    // helper like this one ends only the helper, and the calling test runs on.
    const QString file = connection.Projects().GetProjectName();
    connection.Projects().SaveProject();
    connection.Projects().CloseProject();
    ASSERT_FALSE(connection.Projects().OpenProject(file, false).isEmpty());
}

// Writes a help id as it stands, past the uniqueness rules of the topics class.
void ForceHelpId(dataset::TDAMemTable& table, const QString& topic, const QString& helpId) {
    // Positions the table on the topic, because Edit and SetValue change whatever row is current.
    ASSERT_TRUE(table.Locate(QStringLiteral("idtopics"), {topic}));
    table.Edit();
    table.SetValue(QStringLiteral("helpid"), helpId);
    table.Post();
}

TEST_F(Fast, FirstCreationAfterOpeningLoadsTheProjectsHelpIds) {
    // Caches loaded in this project, then stale once it is closed.
    fast->CreateTopic_Fast(QStringLiteral("Before"), 0, QString(), QString(), 0);
    // These topics are added through the topics class and not through the bulk creator, with ids
    // that the creation after the reopening must find taken.
    ForceHelpId(*table, add("Intro"), QStringLiteral("Intro"));
    ForceHelpId(*table, add("Intro1"), QStringLiteral("Intro1"));
    topics->SetTopicHelpContext(id("Intro1"), 7);
    Reopen(*connection);

    // RefreshCache is not called, so this creation has to load the caches itself. Intro and Intro1
    // are taken, which gives Intro2; context 7 is taken and the highest, which gives 8; three
    // topics stand before it, which gives order 4. Caches that missed the two added topics would
    // hand out Intro a second time.
    const QString a = fast->CreateTopic_Fast(QStringLiteral("Intro"), 0, QString(), QString(), 7);
    EXPECT_EQ(topics->GetTopicHelpId(a), QStringLiteral("Intro2"));
    EXPECT_EQ(topics->GetTopicHelpContext(a), 8);
    EXPECT_EQ(topics->GetTopicOrder(a), 4);
    EXPECT_EQ(topics->GetTopicList(false).back().Id, a);
}

TEST_F(Fast, ProjectHoldingADuplicateHelpIdLoadsTheCache) {
    // Two help ids that differ only in case count as duplicates. Loading them must not throw, or
    // no topic could be created in such a project.
    ForceHelpId(*table, add("A"), QStringLiteral("Same"));
    ForceHelpId(*table, add("B"), QStringLiteral("SAME"));
    Reopen(*connection);

    QString c;
    ASSERT_NO_THROW(
        c = fast->CreateTopic_Fast(QStringLiteral("Same"), 0, QString(), QString(), -1));
    // The pair blocks Same just as a single topic would, so the first free number is 1.
    EXPECT_EQ(topics->GetTopicHelpId(c), QStringLiteral("Same1"));
    EXPECT_GT(topics->GetTopicOrder(c), topics->GetTopicOrder(id("B")));
}

TEST_F(Fast, RefreshWithoutAProjectLeavesTheLoadingToTheNextProject) {
    const QString file = connection->Projects().GetProjectName();
    ForceHelpId(*table, add("Intro"), QStringLiteral("Intro"));
    connection->Projects().SaveProject();
    connection->Projects().CloseProject();
    // With no project there is nothing to load, and the caches must not count as loaded
    // afterwards. Otherwise the creation below would trust empty caches and give out Intro again
    // instead of Intro1.
    fast->RefreshCache();
    ASSERT_FALSE(connection->Projects().OpenProject(file, false).isEmpty());
    const QString a = fast->CreateTopic_Fast(QStringLiteral("Intro"), 0, QString(), QString(), 0);
    EXPECT_EQ(topics->GetTopicHelpId(a), QStringLiteral("Intro1"));
}

// Refuses every post of the topics table, as table rules do.
class RefusePosts : public dataset::TDAMemTableRules {
public:
    // Throwing before the post stops the row from being stored, and the exception travels on to
    // whoever called Post.
    void BeforePost(dataset::TDAMemTable&) override {
        throw dataset::EDADataError(QStringLiteral("post refused"));
    }
};

TEST_F(Fast, FailingPostKeepsTheOrderAndTheCaches) {
    fast->CreateTopic_Fast(QStringLiteral("A"), 0, QString(), QString(), 0);
    RefusePosts refuse;
    table->SetRules(&refuse);
    // By the time the post fails, an order, a help id and a context have been chosen for B. None
    // of them may stay reserved.
    EXPECT_THROW(fast->CreateTopic_Fast(QStringLiteral("B"), 1, QStringLiteral("u"), QString(), 9),
                 dataset::EDADataError);
    // Needed for the next creation to succeed, and it also keeps the table from holding a pointer
    // to a local object after the test.
    table->SetRules(nullptr);
    EXPECT_EQ(table->State(), dataset::TDATableState::dsBrowse);
    // The project topic and A: the refused row is gone.
    EXPECT_EQ(topics->GetTopicCount(), 2);
    // The failed call is logged with its arguments in the order they were passed, texts in quotes
    // and numbers without.
    EXPECT_TRUE(LoggedText().contains(
        QStringLiteral("TFxnTopics_Fast.CreateTopic_Fast(\"B\", 1, \"u\", \"\", 9)")));
    const QString b = fast->CreateTopic_Fast(QStringLiteral("B"), 0, QString(), QString(), 9);
    // A took order 1, so B gets 2 and its plain help id. Had the failed attempt left its values in
    // the caches, this would be order 3 and B1.
    EXPECT_EQ(topics->GetTopicOrder(b), 2);
    EXPECT_EQ(topics->GetTopicHelpId(b), QStringLiteral("B"));
}

TEST_F(Fast, NothingWithoutAProject) {
    connection->Projects().CloseProject();
    // Without a project the creation returns an empty id instead of throwing.
    EXPECT_EQ(fast->CreateTopic_Fast(QStringLiteral("A"), 0, QString(), QString(), 0), QString());
    fast->RefreshCache();
    EXPECT_EQ(fast->CachedMaxOrder(), 0);
}

// Admits every topic but those listed.
class ExcludeTopics : public IFxnTopicBuildInclusion {
public:
    bool IsTopicIncludedInBuild(const QString& aTopicId, const QString& aBuildId) override {
        // Kept so that a test can tell which build the question was asked for.
        lastBuild = aBuildId;
        return !excluded.contains(aTopicId);
    }
    QStringList excluded;
    QString lastBuild;
};

class Generated : public TopicsFixture {
protected:
    void SetUp() override {
        TopicsFixture::SetUp();
        // Receives the two filters by address, so a test can change their lists at any time and
        // the next question sees it.
        ex = std::make_unique<TFxnTopicsEx>(table, *topics, &tags, &statuses);
        // A, H (hidden in the table of contents), N (not generated, child N1), B (child B1)
        add("A");
        add("H");
        add("N");
        add("N1", id("N"));
        add("B");
        add("B1", id("B"));
        topics->SetTopicVisibility(id("H"), 1);
        topics->SetTopicVisibility(id("N"), 2);
    }
    // The project topic is left out here; passing true as the second argument puts it first in the
    // list.
    QStringList generatedList(bool excludeHidden) {
        return captions(ex->GetTopicListGenerated(excludeHidden, false));
    }
    // Declared before ex, which holds their addresses: members are destroyed in reverse order, so
    // the filters outlive it.
    ExcludeTopics tags, statuses;
    std::unique_ptr<TFxnTopicsEx> ex;
};

TEST_F(Generated, VisibilityDecidesWithoutABuild) {
    struct Case {
        const char* topic;
        bool excludeHidden, checkParents, generated;
    };
    // H depends on excludeHidden alone and N is refused whatever the flags. N1 is visible itself,
    // so it is refused only when the parents are checked, because of N.
    const Case cases[] = {
        {"A", false, false, true},  {"A", true, true, true},    {"H", false, false, true},
        {"H", true, false, false},  {"N", false, false, false}, {"N", true, true, false},
        {"N1", false, false, true}, {"N1", false, true, false}, {"B1", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.topic);
        EXPECT_EQ(ex->GetTopicIsGenerated(id(c.topic), c.excludeHidden, c.checkParents),
                  c.generated);
    }
    for (bool excludeHidden : {false, true})
        for (bool checkParents : {false, true}) {
            // The project topic counts as generated under all four combinations of the flags, with
            // or without a named build.
            EXPECT_TRUE(ex->GetTopicIsGenerated(kRoot, excludeHidden, checkParents));
            EXPECT_TRUE(ex->GetTopicIsGeneratedForBuild(kRoot, QStringLiteral("BUILD"),
                                                        excludeHidden, checkParents));
        }
    // An id without a topic answers true even under the strictest flags, so a true answer does not
    // prove that the topic exists.
    EXPECT_TRUE(ex->GetTopicIsGenerated(QStringLiteral("NOSUCHTOPIC"), true, true));
    // N1 is missing although its own visibility would admit it: the list leaves out what lies
    // below a topic that is not generated.
    EXPECT_EQ(generatedList(false), (QStringList{"A", "H", "B", "B1"}));
    EXPECT_EQ(generatedList(true), (QStringList{"A", "B", "B1"}));
    EXPECT_EQ(captions(ex->GetTopicListGenerated(true, true)),
              (QStringList{"root", "A", "B", "B1"}));
    // The project topic leads the list, so index 1 is A, the first child, and its order is 0.
    EXPECT_EQ(ex->GetTopicListGenerated(true, true)[1].Order, 0);
}

TEST_F(Generated, TheBuildsTagsAndStatusesExcludeDuringABuild) {
    tags.excluded << id("A");
    statuses.excluded << id("B");
    EXPECT_TRUE(ex->GetTopicIsGenerated(id("A"), false, false));  // no build running
    // Naming a build brings in the tags and statuses even though no build is running.
    EXPECT_FALSE(ex->GetTopicIsGeneratedForBuild(id("A"), QStringLiteral("BUILD"), false, false));
    // B1 itself is not excluded. It falls only through its parent B, whose status excludes it, and
    // so passes when the parents are not checked.
    EXPECT_FALSE(ex->GetTopicIsGeneratedForBuild(id("B1"), QStringLiteral("BUILD"), false, true));
    EXPECT_TRUE(ex->GetTopicIsGeneratedForBuild(id("B1"), QStringLiteral("BUILD"), false, false));
    EXPECT_EQ(tags.lastBuild, QStringLiteral("BUILD"));

    // From here on a build is running, and the questions that name no build take their id from
    // this function.
    StartBuild().CurrentBuildId = [] { return QStringLiteral("RUNNING"); };
    EXPECT_FALSE(ex->GetTopicIsGenerated(id("A"), false, false));
    EXPECT_EQ(tags.lastBuild, QStringLiteral("RUNNING"));
    // A falls to its tag, B to its status and B1 with B, while N and N1 fall to visibility. H
    // stays, since hidden topics are not excluded here.
    EXPECT_EQ(generatedList(false), (QStringList{"H"}));
}

namespace {

// The same, telling the version of its list and counting its answers.
class CountedExclusion : public ExcludeTopics {
public:
    // Counts the question before passing it on, so the test can measure how often the filter is
    // asked.
    bool IsTopicIncludedInBuild(const QString& aTopicId, const QString& aBuildId) override {
        ++asked;
        return ExcludeTopics::IsTopicIncludedInBuild(aTopicId, aBuildId);
    }
    // Reports a number that rises with each exclusion, so that answers kept from earlier questions
    // can be recognised as out of date.
    bool AddDataVersions(std::vector<quint64>& aVersions) override {
        aVersions.push_back(version);
        return true;
    }
    // The list and the version change together. Adding to the list directly would leave the
    // version as it was, and kept answers would look current.
    void Exclude(const QString& aTopicId) {
        excluded << aTopicId;
        ++version;
    }
    int asked = 0;
    quint64 version = 0;
};

}  // namespace

TEST_F(TopicsFixture, AWalkOfADeepChainAsksEachTopicOnceAndFollowsEveryChange) {
    CountedExclusion tags, statuses;
    TFxnTopicsEx ex(table, *topics, &tags, &statuses);
    // A chain of 3,000 topics, each the only child of the one before.
    constexpr int kDepth = 3000;
    QStringList chain;
    // The first topic gets an empty parent, which puts it directly under the project topic; each
    // later one goes below the topic added just before it.
    for (int i = 0; i < kDepth; ++i)
        chain << add(QStringLiteral("T%1").arg(i), chain.isEmpty() ? QString() : chain.last());
    StartBuild().CurrentBuildId = [] { return QStringLiteral("RUNNING"); };
    auto walk = [&] {
        QStringList seen;
        // The size limit ends a walk that would run in circles. It lets one topic more than the
        // chain holds through, so a walk that is too long also fails the comparison.
        for (QString t = ex.GetTopicNextGenerated(kRoot, false);
             !t.isEmpty() && seen.size() <= kDepth; t = ex.GetTopicNextGenerated(t, false))
            seen << t;
        return seen;
    };
    EXPECT_EQ(walk(), chain);
    // Each topic's tests made about once, not once per descendant (4.5 million).
    EXPECT_LT(tags.asked, 4 * kDepth);
    // A change of a topic's visibility, of its tags or of its status is seen at once.
    topics->SetTopicVisibility(chain[2000], 2);
    // Topic 2000 is no longer generated and takes everything below it along, which leaves the
    // 2,000 topics with the indexes 0 to 1999.
    EXPECT_EQ(walk(), chain.mid(0, 2000));
    // Made visible again, so that the next, shorter walk can only be due to the tag.
    topics->SetTopicVisibility(chain[2000], 0);
    tags.Exclude(chain[1000]);
    EXPECT_EQ(walk(), chain.mid(0, 1000));
    statuses.Exclude(chain[10]);
    EXPECT_EQ(walk(), chain.mid(0, 10));
    // The last topic passes every test of its own and fails only through its ancestors, so the
    // parent flag alone decides between the two answers.
    EXPECT_FALSE(ex.GetTopicIsGenerated(chain.last(), false, true));
    EXPECT_TRUE(ex.GetTopicIsGenerated(chain.last(), false, false));
}

TEST_F(TopicsFixture, LevelsOfADeepChainFollowMovesAndDeletes) {
    constexpr int kDepth = 3000;
    QStringList chain;
    for (int i = 0; i < kDepth; ++i)
        chain << add(QStringLiteral("T%1").arg(i), chain.isEmpty() ? QString() : chain.last());
    const QString side = add(QStringLiteral("Side"));
    // The deepest topic is asked first, when no other level has been asked for yet. Children of
    // the project topic are at level 1, so the topic with index i is at level i + 1 and the last,
    // index 2999, at 3000.
    EXPECT_EQ(topics->GetTopicLevel(chain.last()), kDepth);
    for (int i : {0, 1, 1500, kDepth - 2}) EXPECT_EQ(topics->GetTopicLevel(chain[i]), i + 1);
    EXPECT_EQ(topics->GetTopicLevel(side), 1);
    // The lower half moved below the side topic: its levels start again there.
    ASSERT_TRUE(topics->MoveTopic(chain[1500], side, ftamAddChild));
    // The side topic is at level 1, so the moved one is at 2. The last topic lies 1,499 steps
    // below it, at 1501, while the part of the chain that stayed keeps its levels.
    EXPECT_EQ(topics->GetTopicLevel(chain[1500]), 2);
    EXPECT_EQ(topics->GetTopicLevel(chain.last()), kDepth - 1500 + 1);
    EXPECT_EQ(topics->GetTopicLevel(chain[1499]), 1500);
    ASSERT_TRUE(topics->DeleteTopic(chain[2999]));
    // A deleted topic answers like an id that never existed, with -1. A level remembered from
    // before the deletion would show here.
    EXPECT_EQ(topics->GetTopicLevel(chain[2999]), -1);
    EXPECT_EQ(topics->GetTopicLevel(QStringLiteral("NOSUCHTOPIC")), -1);
}

TEST_F(Generated, ChildrenPositionsAndNeighbours) {
    // Only direct children count, so B1 is absent, and N is left out because it is not generated.
    EXPECT_EQ(captions(ex->GetTopicDirectChildrenListGenerated(kRoot, false)),
              (QStringList{"A", "H", "B"}));
    EXPECT_EQ(ex->GetTopicDirectChildrenCountGenerated(kRoot, true), 2);
    // B is the second generated child when H does not count; N lies between A and B too.
    EXPECT_EQ(ex->GetTopicIndexGenerated(id("B"), true, true), 1);
    EXPECT_EQ(ex->GetTopicIndexGenerated(id("B"), false, false), 3);
    EXPECT_EQ(ex->GetTopicIndexGenerated(id("N"), true, true), 2);  // after the generated ones
    // The project topic is nobody's child and so has no position.
    EXPECT_EQ(ex->GetTopicIndexGenerated(kRoot, true, true), -1);
    // One number for each level below the project topic, counted from 1. With H left out A is 1
    // and B is 2, and B1 is the first child of B.
    EXPECT_EQ(ex->GetTopicIndexHierarchyGenerated(id("B1"), false, true), (TFxnIntegerArray{2, 1}));

    // Going back from a first child leads to its parent, here the project topic.
    EXPECT_EQ(ex->GetTopicPreviousGenerated(id("A"), true), kRoot);
    EXPECT_EQ(nameOf(ex->GetTopicNextGenerated(id("A"), true)), QStringLiteral("B"));
    EXPECT_EQ(nameOf(ex->GetTopicNextGenerated(id("A"), false)), QStringLiteral("H"));
    // The way back from B passes over N1, N and the hidden H before it reaches A.
    EXPECT_EQ(nameOf(ex->GetTopicPreviousGenerated(id("B"), true)), QStringLiteral("A"));
    // B1 is the last topic of the tree, so there is no next one and the answer is an empty id.
    EXPECT_EQ(ex->GetTopicNextGenerated(id("B1"), true), QString());
    EXPECT_EQ(nameOf(ex->GetTopicNextSibblingGenerated(id("A"), true)), QStringLiteral("B"));
    EXPECT_EQ(nameOf(ex->GetTopicPreviousSibblingGenerated(id("B"), false)), QStringLiteral("H"));
    // Unlike the step back through the tree, the search among siblings does not climb to the
    // parent, so a first child gets an empty id.
    EXPECT_EQ(ex->GetTopicPreviousSibblingGenerated(id("A"), false), QString());

    // A child without visibility counts as visible.
    ASSERT_TRUE(table->Locate(QStringLiteral("idtopics"), {id("B1")}));
    table->Edit();
    // An invalid QVariant empties the field, which is not the same as storing 0. It is written
    // through the table because the setter takes a number.
    table->SetValue(QStringLiteral("visibility"), QVariant());
    table->Post();
    for (bool excludeHidden : {false, true})
        EXPECT_EQ(captions(ex->GetTopicDirectChildrenListGenerated(id("B"), excludeHidden)),
                  QStringList{"B1"});
}

TEST_F(Generated, OneWalkGivesBothListsAndTheNumbersTheSingleQuestionsGive) {
    add("B2", id("B"));
    add("H1", id("H"));
    add("B21", id("B2"));
    add("B3", id("B"));
    topics->SetTopicVisibility(id("B2"), 1);
    // Outside a build, then in one whose tags drop B1 and whose statuses drop H.
    for (bool running : {false, true}) {
        // The round without a build has to come first: the exclusions and the running build set up
        // in the second round stay in place afterwards.
        SCOPED_TRACE(running ? "build running" : "no build");
        if (running) {
            tags.excluded << id("B1");
            statuses.excluded << id("H");
            StartBuild().CurrentBuildId = [] { return QStringLiteral("RUNNING"); };
        }
        const TFxnTopicsGenerated tree = ex->GetTopicTreeGenerated(false);
        EXPECT_EQ(tree.All, ex->GetTopicListGenerated(false, false));
        // The single walk has to agree with the separate queries in content and in order, for the
        // full list and for the one without hidden topics.
        EXPECT_EQ(tree.InToc, ex->GetTopicListGenerated(true, false));
        for (bool inToc : {false, true}) {
            const TFxnTopicsInfoArray& list = inToc ? tree.InToc : tree.All;
            const QHash<QString, TFxnIntegerArray>& numbers =
                inToc ? tree.InTocNumbers : tree.AllNumbers;
            // With equal sizes and a matching number for every listed topic, the map holds no
            // entry for a topic that was left out.
            EXPECT_EQ(numbers.size(), qsizetype(list.size()));
            for (const TFxnTopicsInfo& t : list)
                EXPECT_EQ(numbers.value(t.Id),
                          ex->GetTopicIndexHierarchyGenerated(t.Id, false, inToc))
                    << t.Caption.toStdString() << (inToc ? " in the contents" : "");
        }
        const auto numberOf = [&](const char* name) { return tree.AllNumbers.value(id(name)); };
        if (!running) {
            EXPECT_EQ(captions(tree.All),
                      (QStringList{"A", "H", "H1", "B", "B1", "B2", "B21", "B3"}));
            EXPECT_EQ(captions(tree.InToc), (QStringList{"A", "B", "B1", "B3"}));
            // A is 1, H is 2 and B is 3; B2 is the second child of B, and B21 the first of B2.
            EXPECT_EQ(numberOf("B21"), (TFxnIntegerArray{3, 2, 1}));
            EXPECT_EQ(tree.Parents.value(id("B21")), id("B2"));
            EXPECT_EQ(tree.Parents.value(id("A")), kRoot);
            // N1 lies below a topic that is not generated, so the walk records no parent for it.
            EXPECT_FALSE(tree.Parents.contains(id("N1")));
            // Without the hidden H, B moves up to 2; without the hidden B2, B3 becomes its second
            // child. B21 disappears from this list together with B2.
            EXPECT_EQ(tree.InTocNumbers.value(id("B3")), (TFxnIntegerArray{2, 2}));
        } else {
            // The status of H takes H1 along, and the tag removes B1. The rest close up: B becomes
            // 2 and B3 its second child after B2.
            EXPECT_EQ(captions(tree.All), (QStringList{"A", "B", "B2", "B21", "B3"}));
            EXPECT_EQ(numberOf("B3"), (TFxnIntegerArray{2, 2}));
        }
    }
    // The project topic leads the list without a number of its own.
    const TFxnTopicsGenerated withRoot = ex->GetTopicTreeGenerated(true);
    EXPECT_EQ(withRoot.All.front().Id, kRoot);
    EXPECT_FALSE(withRoot.AllNumbers.contains(kRoot));
    EXPECT_EQ(withRoot.AllNumbers.value(id("A")), (TFxnIntegerArray{1}));
}

TEST_F(Generated, FindByHelpIdAndContextAndSynchronizeHelpIds) {
    // The search ignores case and returns the topic's id; a help id or context that no topic has
    // gives an empty id.
    EXPECT_EQ(ex->FindTopicWithHelpId(QStringLiteral("b1")), id("B1"));
    EXPECT_EQ(ex->FindTopicWithHelpId(QStringLiteral("none")), QString());
    EXPECT_EQ(ex->FindTopicWithHelpContext(topics->GetTopicHelpContext(id("H"))), id("H"));
    EXPECT_EQ(ex->FindTopicWithHelpContext(999), QString());

    // With the synchronisation off, the new captions leave the help ids alone. Otherwise they
    // would have changed before the call under test.
    connection->ProjectsMeta().SetItemMetaBoolValue(connection->Projects().GetProjectId(),
                                                    QStringLiteral("SynchronizeHelpId"), false);
    topics->SetTopicCaption(id("A"), QStringLiteral("Same"));
    topics->SetTopicCaption(id("B"), QStringLiteral("Same"));
    EXPECT_EQ(topics->GetTopicHelpId(id("A")), QStringLiteral("A"));
    ex->SynchronizeAllHelpIds();
    // Both captions ask for the same id: A gets it as it is and B gets the first free number.
    EXPECT_EQ((QStringList{topics->GetTopicHelpId(id("A")), topics->GetTopicHelpId(id("B"))}),
              (QStringList{"Same", "Same1"}));
    // A help id that already matches its caption stays as it is. The topic must not collide with
    // itself and come out as N2.
    EXPECT_EQ(topics->GetTopicHelpId(id("N1")), QStringLiteral("N1"));
}

}  // namespace
