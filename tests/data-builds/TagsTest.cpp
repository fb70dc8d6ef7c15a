// Tags and build inclusion: custom and system tags, topic and build tag links, condition lists,
// and the tag and status tests that decide whether a topic belongs to a build.
#include "Fixture.h"

#include "data/client/Fxn.Data.TopicsEx.h"

using namespace fxn;
using namespace fxn::test;

namespace {

using Tags = BuildsFixture;

// The cases run in order on one project, so each row count includes the tags made by the cases
// before it.
TEST_F(Tags, CustomTagsAreTrimmedUniqueInAnyCaseAndNeverSystemNames) {
    struct Case {
        const char* given;
        const char* answer;
        int rows;  // custom tags after the call
    };
    // The second case answers "BETA" and adds no row, while the list below still holds "Beta": the
    // caller gets its own trimmed spelling back, not the stored one. A system name and a blank
    // name both answer with an empty string.
    const Case cases[] = {
        {"  Beta  ", "Beta", 1}, {"BETA", "BETA", 1},   {"PDF", "", 1},
        {" \t ", "", 1},         {"alpha", "alpha", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(tags->CreateTag(QLatin1String(c.given)), QLatin1String(c.answer));
        EXPECT_EQ(tags->GetTagCount(false), c.rows);
    }
    // Letter case is ignored in the order; by character code "Beta" would come before "alpha".
    EXPECT_EQ(tags->GetTagListCustom(), (QStringList{"alpha", "Beta"}));
    // With true the system tags are counted too: 2 custom and 9 system tags make 11.
    EXPECT_EQ(tags->GetTagCount(true), 11);
    const QStringList all = tags->GetTagListAll();
    EXPECT_EQ(all.size(), 11);
    EXPECT_EQ(all.first(), QStringLiteral("alpha"));
    EXPECT_EQ(all.indexOf(QStringLiteral("Beta")), 1);
    EXPECT_EQ(tags->GetTagListSystem().size(), 9);
    EXPECT_TRUE(tags->IsSystemTag(QStringLiteral(" QtHelp ")));
    EXPECT_FALSE(tags->IsSystemTag(QStringLiteral("alpha")));

    // Deletion trims the name and ignores its case, so " beta " removes "Beta".
    tags->DeleteCustomTag(QStringLiteral(" beta "));
    EXPECT_EQ(tags->GetTagListCustom(), QStringList{"alpha"});
    tags->DeleteAllCustomTags();
    // The nine system tags remain, as deleting all custom tags does not touch them.
    EXPECT_EQ(tags->GetTagCount(true), 9);
}

TEST_F(Tags, TopicLinksNeedAnExistingTopicAndAKnownTag) {
    const QString t = topic(QStringLiteral("T"));
    tags->CreateTag(QStringLiteral("Intern"));
    // The root topic takes no tag, even a known one.
    EXPECT_FALSE(topicsTags->AssociateTopicWithTag(kRoot, QStringLiteral("pdf")));
    EXPECT_FALSE(
        topicsTags->AssociateTopicWithTag(QStringLiteral("NOSUCHTOPIC"), QStringLiteral("pdf")));
    EXPECT_FALSE(topicsTags->AssociateTopicWithTag(t, QStringLiteral("unknown")));
    // Making a link needs the topic id in its exact case, whereas the query
    // AreTopicAndTagAssociated further down accepts the id in lower case.
    EXPECT_FALSE(topicsTags->AssociateTopicWithTag(t.toLower(), QStringLiteral("pdf")));
    // A system tag needs no row of its own; a link made twice in other cases stays one row.
    EXPECT_TRUE(topicsTags->AssociateTopicWithTag(t, QStringLiteral("epub")));
    EXPECT_EQ(tags->GetTagCount(false), 1);
    EXPECT_TRUE(topicsTags->AssociateTopicWithTag(t, QStringLiteral("intern")));
    EXPECT_TRUE(topicsTags->AssociateTopicWithTag(t, QStringLiteral("INTERN")));
    EXPECT_EQ(rows("topics_tags"), 2);
    // The link keeps the spelling of the call that first made it, "intern", not the tag's own
    // "Intern". The exact selections below depend on this.
    EXPECT_EQ(topicsTags->GetTagsAssociatedWithTopic(t), (QStringList{"epub", "intern"}));
    EXPECT_TRUE(topicsTags->AreTopicAndTagAssociated(t.toLower(), QStringLiteral("EPUB")));

    // Dissociation and listing select exactly, letter case included.
    EXPECT_TRUE(topicsTags->DissociateTopicFromTag(t, QStringLiteral("Intern")));
    // The call above answered true though no row matched "Intern", so its result does not tell
    // whether a link was removed; the row count does.
    EXPECT_EQ(rows("topics_tags"), 2);
    EXPECT_EQ(topicsTags->GetTopicsAssociatedWithTag(QStringLiteral("Intern")), QStringList());
    EXPECT_EQ(topicsTags->GetTopicsAssociatedWithTag(QStringLiteral("intern")), QStringList{t});
    topicsTags->DissociateAllForTag(QStringLiteral("intern"));
    EXPECT_EQ(topicsTags->GetTagsAssociatedWithTopic(t), QStringList{"epub"});
    topicsTags->DissociateAllForTopic(t);
    EXPECT_EQ(rows("topics_tags"), 0);
}

TEST_F(Tags, ATagWithAQuoteIsLinkedAndSelectedAsLiteralText) {
    const QString b = builds->GetBuildFirst();
    // The name holds both kinds of quote, so a selection that put it unescaped between either kind
    // would break off inside the name.
    const QString name = QStringLiteral("it's \"x\"");
    ASSERT_EQ(tags->CreateTag(name), name);
    EXPECT_TRUE(buildsTags->AssociateBuildWithTag(b, name));
    EXPECT_EQ(buildsTags->GetBuildsAssociatedWithTag(name), QStringList{b});
    EXPECT_TRUE(buildsTags->DissociateBuildFromTag(b, name));
    EXPECT_TRUE(buildsTags->GetTagsAssociatedWithBuild(b).isEmpty());
}

TEST_F(Tags, TheTagTestAdmitsUntaggedTopicsAndThoseSharingATagOrTheKind) {
    const QString t = topic(QStringLiteral("T"));
    const QString html = builds->GetBuildFirstOfKind(QStringLiteral("html"));
    const QString pdf = builds->GetBuildFirstOfKind(QStringLiteral("pdf"));
    const QString word = builds->GetBuildFirstOfKind(QStringLiteral("word"));
    tags->CreateTag(QStringLiteral("intern"));
    // The build's link is in capitals and the topic's will be in lower case; the tag test must
    // match them all the same.
    ASSERT_TRUE(buildsTags->AssociateBuildWithTag(word, QStringLiteral("INTERN")));

    EXPECT_TRUE(buildsTagsEx->IsTopicIncludedInBuild(t, html));  // untagged
    ASSERT_TRUE(topicsTags->AssociateTopicWithTag(t, QStringLiteral("intern")));
    EXPECT_TRUE(buildsTagsEx->IsTopicIncludedInBuild(t, word));
    // The html build has no tag links, and its kind does not match "intern", so tagging the topic
    // takes it out of this build.
    EXPECT_FALSE(buildsTagsEx->IsTopicIncludedInBuild(t, html));
    // The root cannot be tagged, so it passes as an untagged topic does.
    EXPECT_TRUE(buildsTagsEx->IsTopicIncludedInBuild(kRoot, html));

    // The old link must go first: with "intern" still there the word build would go on admitting
    // the topic.
    topicsTags->DissociateAllForTopic(t);
    ASSERT_TRUE(topicsTags->AssociateTopicWithTag(t, QStringLiteral("PDF")));
    EXPECT_TRUE(buildsTagsEx->IsTopicIncludedInBuild(t, pdf));  // the kind is a build tag
    EXPECT_FALSE(buildsTagsEx->IsTopicIncludedInBuild(t, word));
    // An explicit link adds to the build's kind, so the word build now admits topics tagged "pdf"
    // as well.
    ASSERT_TRUE(buildsTags->AssociateBuildWithTag(word, QStringLiteral("pdf")));
    EXPECT_TRUE(buildsTagsEx->IsTopicIncludedInBuild(t, word));
    // The topic is still tagged "PDF" here, and an unknown build has neither a link nor a kind to
    // match it.
    EXPECT_FALSE(buildsTagsEx->IsTopicIncludedInBuild(t, QStringLiteral("NOSUCHBUILD")));
}

// The tag is created as "Intern", linked to the topic as "intern" and to the build as "INTERN".
// Deleting it has to find both links whatever their case, unlike DissociateAllForTag, which
// selects the exact spelling.
TEST_F(Tags, DeletingACustomTagDeletesItsLinksSoItsTopicsComeBack) {
    const QString t = topic(QStringLiteral("T"));
    const QString u = topic(QStringLiteral("U"));
    const QString html = builds->GetBuildFirstOfKind(QStringLiteral("html"));
    tags->CreateTag(QStringLiteral("Intern"));
    tags->CreateTag(QStringLiteral("keep"));
    ASSERT_TRUE(topicsTags->AssociateTopicWithTag(t, QStringLiteral("intern")));
    ASSERT_TRUE(topicsTags->AssociateTopicWithTag(t, QStringLiteral("pdf")));
    ASSERT_TRUE(topicsTags->AssociateTopicWithTag(u, QStringLiteral("keep")));
    ASSERT_TRUE(buildsTags->AssociateBuildWithTag(html, QStringLiteral("INTERN")));
    // The html build carries only "INTERN", so a topic tagged "keep" stays out until its link is
    // gone.
    EXPECT_FALSE(buildsTagsEx->IsTopicIncludedInBuild(u, html));

    tags->DeleteCustomTag(QStringLiteral(" INTERN "));
    EXPECT_EQ(topicsTags->GetTagsAssociatedWithTopic(t), QStringList{"pdf"});
    EXPECT_TRUE(buildsTags->GetTagsAssociatedWithBuild(html).isEmpty());
    // Links of the other custom tag are untouched by the single deletion.
    EXPECT_EQ(topicsTags->GetTagsAssociatedWithTopic(u), QStringList{"keep"});

    tags->DeleteAllCustomTags();
    EXPECT_TRUE(topicsTags->GetTagsAssociatedWithTopic(u).isEmpty());
    // With its last link deleted the topic counts as untagged, and untagged topics belong to every
    // build as far as tags go.
    EXPECT_TRUE(buildsTagsEx->IsTopicIncludedInBuild(u, html));
    EXPECT_EQ(topicsTags->GetTagsAssociatedWithTopic(t), QStringList{"pdf"});  // a system tag
}

TEST_F(Tags, ConditionListsHoldKnownTagsInCapitals) {
    tags->CreateTag(QStringLiteral("intern"));
    QStringList list;
    // Four additions leave two entries: the second is the first in another case, and the third is
    // not a known tag.
    buildsTagsEx->ConditionAdd(QStringLiteral("intern"), &list);
    buildsTagsEx->ConditionAdd(QStringLiteral("Intern"), &list);
    buildsTagsEx->ConditionAdd(QStringLiteral("unknown"), &list);
    buildsTagsEx->ConditionAdd(QStringLiteral("pdf"), &list);
    EXPECT_EQ(list, (QStringList{"INTERN", "PDF"}));
    EXPECT_TRUE(buildsTagsEx->ConditionRemove(QStringLiteral("InTeRn"), &list));
    // The entry went with the call before, so there is nothing left to remove and the answer is
    // false.
    EXPECT_FALSE(buildsTagsEx->ConditionRemove(QStringLiteral("intern"), &list));
    EXPECT_EQ(list, QStringList{"PDF"});

    buildsTagsEx->ConditionInvert(&list);
    // One custom and nine system tags make 10 known tags; without "PDF" 9 remain.
    EXPECT_EQ(list.size(), 9);
    EXPECT_FALSE(list.contains(QStringLiteral("pdf"), Qt::CaseInsensitive));
    // Inversion fills the list with the tags in their own spelling, so "intern" comes back in
    // lower case although ConditionAdd stores capitals. Compare entries without regard to case.
    EXPECT_TRUE(list.contains(QStringLiteral("intern")));
    list.clear();
    // Inverting an empty list gives every known tag, in the order of GetTagListAll.
    buildsTagsEx->ConditionInvert(&list);
    EXPECT_EQ(list, tags->GetTagListAll());
    // A reset list is the full one, not an empty one.
    buildsTagsEx->ConditionReset(&list);
    EXPECT_EQ(list, tags->GetTagListAll());

    // All three calls must accept a null list; ConditionRemove then answers false.
    buildsTagsEx->ConditionAdd(QStringLiteral("pdf"), nullptr);
    buildsTagsEx->ConditionInvert(nullptr);
    EXPECT_FALSE(buildsTagsEx->ConditionRemove(QStringLiteral("pdf"), nullptr));
}

TEST_F(Tags, StatusLinksNeedBothEndsAndDecideTheStatusTest) {
    const QString t = topic(QStringLiteral("T"));
    const QString html = builds->GetBuildFirstOfKind(QStringLiteral("html"));
    const QString pdf = builds->GetBuildFirstOfKind(QStringLiteral("pdf"));
    const QString other = connection->Status().GetStatusByCaption(QStringLiteral("In Progress"));
    // An empty id here would make the later checks on this status meaningless, so the test stops
    // at once.
    ASSERT_FALSE(other.isEmpty());
    // Clears any status the new topic may have, so that the fallback to the default status is what
    // gets tested.
    connection->Topics().SetTopicStatusId(t, QString());

    EXPECT_FALSE(buildsStatus->AssociateBuildWithStatus(QStringLiteral("NOSUCHBUILD"), other));
    // The build id must match in case, while the status id two calls further on may be in lower
    // case and is taken as the same link. Three successful calls thus leave two rows.
    EXPECT_FALSE(buildsStatus->AssociateBuildWithStatus(html.toLower(), other));
    EXPECT_FALSE(buildsStatus->AssociateBuildWithStatus(html, QStringLiteral("NOSUCHSTATUS")));
    EXPECT_TRUE(buildsStatus->AssociateBuildWithStatus(html, kDefaultStatus));
    EXPECT_TRUE(buildsStatus->AssociateBuildWithStatus(html, kDefaultStatus.toLower()));
    EXPECT_TRUE(buildsStatus->AssociateBuildWithStatus(pdf, other));
    EXPECT_EQ(rows("builds_status"), 2);
    EXPECT_TRUE(buildsStatus->AreBuildAndStatusAssociated(html.toLower(), kDefaultStatus));

    // A topic without status counts as the default status; a build without links takes all.
    const QString word = builds->GetBuildFirstOfKind(QStringLiteral("word"));
    EXPECT_TRUE(buildsStatusEx->IsTopicIncludedInBuild(t, html));
    // The pdf build is linked only to the other status, and the topic counts as having the default
    // one.
    EXPECT_FALSE(buildsStatusEx->IsTopicIncludedInBuild(t, pdf));
    EXPECT_TRUE(buildsStatusEx->IsTopicIncludedInBuild(t, word));
    // The root passes although this build takes only the other status and the test has given the
    // root none.
    EXPECT_TRUE(buildsStatusEx->IsTopicIncludedInBuild(kRoot, pdf));
    // Changing the topic's status swaps the two results: pdf now takes it and html, linked to the
    // default status, does not.
    connection->Topics().SetTopicStatusId(t, other);
    EXPECT_TRUE(buildsStatusEx->IsTopicIncludedInBuild(t, pdf));
    EXPECT_FALSE(buildsStatusEx->IsTopicIncludedInBuild(t, html));

    EXPECT_EQ(buildsStatus->GetBuildsAssociatedWithStatus(other), QStringList{pdf});
    EXPECT_EQ(buildsStatus->GetStatusAssociatedWithBuild(html).size(), 1);
    // Answers true although the lower-case id matches no row, as the count on the next line shows.
    EXPECT_TRUE(buildsStatus->DissociateBuildFromStatus(html, kDefaultStatus.toLower()));
    EXPECT_EQ(rows("builds_status"), 2);  // exact ids only
    // Each of the two calls removes one of the remaining rows: html with the default status, then
    // pdf with the other.
    buildsStatus->DissociateAllForBuild(html);
    buildsStatus->DissociateAllForStatus(other);
    EXPECT_EQ(rows("builds_status"), 0);
}

TEST_F(Tags, GeneratedTopicsOfABuildFollowBothTests) {
    // The two test objects are passed as plain pointers and stay owned by the fixture, whose
    // TearDown runs after this local is gone.
    TFxnTopicsEx topicsEx(&api("topics"), connection->Topics(), buildsTagsEx.get(),
                          buildsStatusEx.get());
    const QString parent = topic(QStringLiteral("P"));
    const QString child = topic(QStringLiteral("C"));
    ASSERT_TRUE(connection->Topics().MoveTopic(child, parent, ftamAddChild));
    const QString html = builds->GetBuildFirstOfKind(QStringLiteral("html"));
    const QString pdf = builds->GetBuildFirstOfKind(QStringLiteral("pdf"));
    // The parent gets the tag and the status that only the pdf build accepts; the child gets
    // neither, so each build refuses one of the two topics.
    ASSERT_TRUE(topicsTags->AssociateTopicWithTag(parent, QStringLiteral("pdf")));
    const QString other = connection->Status().GetStatusByCaption(QStringLiteral("In Progress"));
    ASSERT_TRUE(buildsStatus->AssociateBuildWithStatus(pdf, other));
    connection->Topics().SetTopicStatusId(parent, other);

    // The parent fails the tag test here, as html neither has the tag "pdf" nor is of that kind.
    EXPECT_FALSE(topicsEx.GetTopicIsGeneratedForBuild(parent, html, false, false));
    EXPECT_TRUE(topicsEx.GetTopicIsGeneratedForBuild(child, html, false, false));
    // With the last argument true the parent is tested as well, so the child passes on its own but
    // falls with its parent.
    EXPECT_FALSE(topicsEx.GetTopicIsGeneratedForBuild(child, html, false, true));  // its parent
    // Passes both tests: the tag matches the build's kind and the status is linked to the build.
    EXPECT_TRUE(topicsEx.GetTopicIsGeneratedForBuild(parent, pdf, false, false));
    EXPECT_FALSE(topicsEx.GetTopicIsGeneratedForBuild(child, pdf, false, false));  // its status
}

TEST_F(Tags, LinksAndTagsSurviveASaveAndAReopen) {
    const QString t = topic(QStringLiteral("T"));
    const QString b = builds->CreateBuild();
    builds->SetBuildKind(b, QStringLiteral("code"));
    tags->CreateTag(QStringLiteral("intern"));
    ASSERT_TRUE(topicsTags->AssociateTopicWithTag(t, QStringLiteral("intern")));
    ASSERT_TRUE(buildsTags->AssociateBuildWithTag(b, QStringLiteral("intern")));
    ASSERT_TRUE(buildsStatus->AssociateBuildWithStatus(b, kDefaultStatus));
    buildsMeta->SetItemMetaStringValue(b, QStringLiteral("Key"), QStringLiteral("v"));
    // The name is read while the project is open, as it is needed to open the project again after
    // the close.
    const QString file = connection->Projects().GetProjectName();
    connection->Projects().SaveProject();
    connection->Projects().CloseProject();
    // The fixture's objects are not made anew, so the checks below also need the old objects, and
    // the ids taken before the save, to work on the reopened project.
    ASSERT_FALSE(connection->Projects().OpenProject(file, false).isEmpty());

    EXPECT_EQ(builds->GetBuildKind(b), QStringLiteral("code"));
    // The test never names the build; this is the name CreateBuild gave it, kept through the save.
    EXPECT_EQ(builds->GetBuildName(b), QStringLiteral("New build"));
    EXPECT_EQ(tags->GetTagListCustom(), QStringList{"intern"});
    EXPECT_EQ(topicsTags->GetTagsAssociatedWithTopic(t), QStringList{"intern"});
    EXPECT_EQ(buildsTags->GetTagsAssociatedWithBuild(b), QStringList{"intern"});
    EXPECT_EQ(buildsStatus->GetStatusAssociatedWithBuild(b), QStringList{kDefaultStatus});
    // The fallback is an empty string, so a lost value could not pass for "v".
    EXPECT_EQ(buildsMeta->GetItemMetaStringValue(b, QStringLiteral("Key"), QString()),
              QStringLiteral("v"));
}

}  // namespace
