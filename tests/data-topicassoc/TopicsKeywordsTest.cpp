// The topic-keyword links: linking and its refusals, unlinking, the lists, the cursor-state
// guard over the three tables, unlogged errors, and the generated topics of a keyword.
#include "Fixture.h"

using namespace fxn;
using namespace fxn::test;

namespace {

using Links = TopicAssocFixture;

// Four accepted calls leave three rows, so the record count shows that the repeated pair returned
// true without adding a second row.
TEST_F(Links, LinkingIsRecordedOnceAndListedBothWays) {
    const QString a = topic("A"), b = topic("B");
    const QString k1 = keyword("one"), k2 = keyword("two");
    EXPECT_FALSE(links->AreTopicAndKeywordAssociated(a, k1));
    EXPECT_TRUE(links->AssociateTopicWithKeyword(a, k1));
    EXPECT_TRUE(links->AssociateTopicWithKeyword(a, k1));  // already there: still true
    EXPECT_TRUE(links->AssociateTopicWithKeyword(a, k2));
    EXPECT_TRUE(links->AssociateTopicWithKeyword(b, k1));
    EXPECT_EQ(api("topics_keywords").RecordCount(), 3);
    EXPECT_TRUE(links->AreTopicAndKeywordAssociated(a, k1));
    // Ids match whatever their case, though the lists below give them back in the form they were
    // created with.
    EXPECT_TRUE(links->AreTopicAndKeywordAssociated(a.toLower(), k1.toLower()));
    // Topic b has a link and keyword k2 has a link, but not with each other. A check that looked
    // at either column alone would wrongly answer true here.
    EXPECT_FALSE(links->AreTopicAndKeywordAssociated(b, k2));
    // The expected lists follow the order in which the links were made.
    EXPECT_EQ(links->GetKeywordsAssociatedWithTopic(a), QStringList({k1, k2}));
    EXPECT_EQ(links->GetTopicsAssociatedWithKeyword(k1), QStringList({a, b}));
    EXPECT_EQ(links->GetTopicsAssociatedWithKeyword(k1.toLower()), QStringList({a, b}));
    // The first eight characters of a linked id find nothing: k2 is linked to a, so a match by
    // prefix would list a here.
    EXPECT_TRUE(links->GetTopicsAssociatedWithKeyword(k2.left(8)).isEmpty());
}

// Each case pairs one unacceptable id with one that would be accepted, so the refusal can only
// come from the bad one. The case that passes k twice shows that a topic id has to exist among the
// topics, not merely somewhere in the project.
TEST_F(Links, LinksToRootsAndMissingRowsAreRefused) {
    const QString a = topic("A");
    const QString k = keyword("k");
    struct Case {
        const char* what;
        QString topicId;
        QString keywordId;
    };
    const Case cases[] = {
        {"root topic", kRootTopic, k},
        {"root topic, other case", kRootTopic.toLower(), k},
        {"root keyword", a, kRootKeyword},
        {"missing topic", QStringLiteral("0123456789ABCDEF0123456789ABCDEF"), k},
        {"missing keyword", a, QStringLiteral("0123456789ABCDEF0123456789ABCDEF")},
        {"keyword id as topic", k, k},
        {"empty topic", QString(), k},
        {"empty keyword", a, QString()},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(links->AssociateTopicWithKeyword(c.topicId, c.keywordId)) << c.what;
        // Counted inside the loop, so that a row left behind is reported under the case that wrote
        // it.
        EXPECT_EQ(api("topics_keywords").RecordCount(), 0) << c.what;
    }
}

TEST_F(Links, DissociationsDeleteExactlyTheirRows) {
    const QString a = topic("A"), b = topic("B");
    const QString k1 = keyword("one"), k2 = keyword("two");
    // Links both topics to both keywords, four rows in all. A failed ASSERT_TRUE leaves only this
    // lambda, and the test then goes on.
    auto linkAll = [&] {
        for (const QString& t : {a, b})
            for (const QString& k : {k1, k2}) ASSERT_TRUE(links->AssociateTopicWithKeyword(t, k));
    };
    linkAll();
    // Of a-k1, a-k2, b-k1 and b-k2 only a-k1 goes, so a keeps k2 and k1 keeps b. A deletion by one
    // column alone would take one of those as well.
    EXPECT_TRUE(links->DissociateTopicFromKeyword(a.toLower(), k1));
    EXPECT_EQ(links->GetKeywordsAssociatedWithTopic(a), QStringList({k2}));
    EXPECT_EQ(links->GetTopicsAssociatedWithKeyword(k1), QStringList({b}));
    EXPECT_TRUE(links->DissociateTopicFromKeyword(a, k1));  // gone already: still true
    // Three links are left: a-k2, b-k1 and b-k2. Both links of b go and a-k2 stays, which the
    // deletion by keyword then removes as the last row.
    EXPECT_TRUE(links->DissociateTopicFromAllKeywords(b));
    EXPECT_TRUE(links->GetKeywordsAssociatedWithTopic(b).isEmpty());
    EXPECT_EQ(links->GetKeywordsAssociatedWithTopic(a), QStringList({k2}));
    EXPECT_TRUE(links->DissociateKeywordFromAllTopics(k2));
    EXPECT_EQ(api("topics_keywords").RecordCount(), 0);
    linkAll();
    EXPECT_TRUE(links->DissociateKeywordFromAllTopics(QString()));  // empty id: nothing
    EXPECT_TRUE(links->DissociateTopicFromAllKeywords(QString()));
    // The second linkAll filled an empty table with four rows, and all four still stand: an empty
    // id must match no row, not every row.
    EXPECT_EQ(api("topics_keywords").RecordCount(), 4);
}

TEST_F(Links, CallerCursorsAndFiltersAreKept) {
    const QString a = topic("A"), b = topic("B");
    const QString k1 = keyword("one"), k2 = keyword("two");
    ASSERT_TRUE(links->AssociateTopicWithKeyword(a, k1));
    ASSERT_TRUE(links->AssociateTopicWithKeyword(b, k1));
    // The caller shows only the links of b, sorted, and the topics and keywords tables stand on
    // other rows with filters of their own that hide the rows the next link needs.
    dataset::TDAMemTable& t = api("topics_keywords");
    t.SetSort({{QStringLiteral("idtopic"), true}});
    // Of the two links only b-k1 stays visible, so whatever the calls below do with a happens on
    // rows the caller's view hides.
    t.SetFilter({{QStringLiteral("idtopic"), b, false}});
    t.SetFiltered(true);
    dataset::TDAMemTable& topics = api("topics");
    // Hides topic a, which has to be found when it is linked to k2 below.
    topics.SetFilter({{QStringLiteral("idtopics"), b, false}});
    topics.SetFiltered(true);
    dataset::TDAMemTable& keywords = api("keywords");
    // Hides keyword k2, the other half of that link.
    keywords.SetFilter({{QStringLiteral("idkeywords"), k1, false}});
    keywords.SetFiltered(true);

    // Succeeds only if both lookups see past the caller's filters. The new row a-k2 also falls
    // outside the filter on the links.
    EXPECT_TRUE(links->AssociateTopicWithKeyword(a, k2));
    EXPECT_TRUE(links->AreTopicAndKeywordAssociated(a, k1));
    EXPECT_EQ(links->GetKeywordsAssociatedWithTopic(a), QStringList({k1, k2}));
    EXPECT_TRUE(links->DissociateTopicFromKeyword(a, k1));

    // The four calls must leave each table as the caller set it: filter on, sort unchanged and the
    // cursor on the same row.
    EXPECT_TRUE(t.Filtered());
    EXPECT_EQ(t.RecordCount(), 1);
    EXPECT_EQ(t.Value("idtopic").toString(), b);
    ASSERT_EQ(t.Sort().size(), 1u);
    EXPECT_TRUE(t.Sort()[0].Descending);
    EXPECT_TRUE(topics.Filtered());
    EXPECT_EQ(topics.Value("idtopics").toString(), b);
    EXPECT_TRUE(keywords.Filtered());
    EXPECT_EQ(keywords.Value("idkeywords").toString(), k1);
    // Without the filter the real content shows: two links at first, a-k2 added and a-k1 removed,
    // which leaves a-k2 and b-k1.
    t.SetFiltered(false);
    EXPECT_EQ(t.RecordCount(), 2);
}

TEST_F(Links, RefusedPostPassesUnloggedAndLeavesNothing) {
    const QString a = topic("A");
    const QString k = keyword("k");
    dataset::TDAMemTable& t = api("topics_keywords");
    RefusePost refuse;
    t.SetRules(&refuse);
    EXPECT_THROW(links->AssociateTopicWithKeyword(a, k), Exception);
    // Back in browse state, the table no longer holds the half-made row, and the caller can go on
    // using it.
    EXPECT_EQ(t.State(), dataset::TDATableState::dsBrowse);
    EXPECT_EQ(t.RecordCount(), 0);
    EXPECT_FALSE(LoggedText().contains(QStringLiteral("TFxnTopicsKeywords")));
    // The rules object lives on this function's stack and the table is used beyond it, so the
    // pointer is taken back before the object goes.
    t.SetRules(nullptr);
}

TEST_F(Links, NoProjectGivesNeutralResults) {
    const QString a = topic("A");
    const QString k = keyword("k");
    // The link exists before the project closes, so the false answers below come from the closed
    // project and not from a missing link. Dissociating returns false here, whereas with an open
    // project it returns true even for a link that is already gone.
    ASSERT_TRUE(links->AssociateTopicWithKeyword(a, k));
    connection->Projects().CloseProject();
    EXPECT_FALSE(links->AreTopicAndKeywordAssociated(a, k));
    EXPECT_FALSE(links->AssociateTopicWithKeyword(a, k));
    EXPECT_FALSE(links->DissociateTopicFromKeyword(a, k));
    EXPECT_FALSE(links->DissociateTopicFromAllKeywords(a));
    EXPECT_FALSE(links->DissociateKeywordFromAllTopics(k));
    EXPECT_TRUE(links->GetKeywordsAssociatedWithTopic(a).isEmpty());
    EXPECT_TRUE(links->GetTopicsAssociatedWithKeyword(k).isEmpty());
    EXPECT_TRUE(linksEx->GetGeneratedTopicsAssociatedWithKeyword(k).isEmpty());
}

TEST_F(Links, GeneratedTopicsOfAKeywordLeaveOutHiddenOnesAndThoseUnderHiddenParents) {
    const QString first = topic("first");
    const QString hiddenInToc = topic("hidden in toc");
    const QString notGenerated = topic("not generated");
    const QString child = topic("child", notGenerated);
    const QString underHidden = topic("under hidden", hiddenInToc);
    const QString last = topic("last");
    connection->Topics().SetTopicVisibility(hiddenInToc, 1);
    connection->Topics().SetTopicVisibility(notGenerated, 2);
    const QString k = keyword("k");
    // Linked in an order unlike that of the tree, so the expected result, last before first, shows
    // that the list follows the links. The other four drop out: two by their own visibility and
    // two by that of their parent.
    for (const QString& t : {last, child, hiddenInToc, underHidden, notGenerated, first})
        ASSERT_TRUE(links->AssociateTopicWithKeyword(t, k));
    EXPECT_EQ(linksEx->GetGeneratedTopicsAssociatedWithKeyword(k), QStringList({last, first}));
    EXPECT_TRUE(linksEx->GetGeneratedTopicsAssociatedWithKeyword(kRootKeyword).isEmpty());
}

TEST_F(Links, LinksSurviveSaveAndReopen) {
    const QString a = topic("A");
    const QString k = keyword("k");
    ASSERT_TRUE(links->AssociateTopicWithKeyword(a, k));
    // The name is read while the project is still open, since it is needed to open the file again
    // after the close.
    const QString file = connection->Projects().GetProjectName();
    connection->Projects().SaveProject();
    connection->Projects().CloseProject();
    ASSERT_FALSE(connection->Projects().OpenProject(file, false).isEmpty());
    EXPECT_EQ(links->GetKeywordsAssociatedWithTopic(a), QStringList({k}));
    // The second round shows that a deletion reaches the file too, and not only an added link.
    EXPECT_TRUE(links->DissociateKeywordFromAllTopics(k));
    connection->Projects().SaveProject();
    connection->Projects().CloseProject();
    ASSERT_FALSE(connection->Projects().OpenProject(file, false).isEmpty());
    EXPECT_TRUE(links->GetKeywordsAssociatedWithTopic(a).isEmpty());
}

}  // namespace
