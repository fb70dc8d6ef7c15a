// Refused writes: the open row is cancelled, the cursor put back, and the error logged under the
// operation's own text before it reaches the caller.
#include "Fixture.h"

#include "platform/container/Exception.h"

using namespace fxn;
using namespace fxn::test;

namespace {

// Rules that refuse every post, standing in for a refusing table rule.
class RefusingRules : public dataset::TDAMemTableRules {
public:
    // Throwing here is what turns a post into a refusal; the message is looked for in the log at
    // the end of the test.
    void BeforePost(dataset::TDAMemTable&) override {
        throw Exception(QStringLiteral("post refused"));
    }
};

using Failures = BuildsFixture;

TEST_F(Failures, RefusedPostsLeaveNoOpenRowAndLogTheOperation) {
    // The topic is created before the rules go on, since they would refuse that kind of write on a
    // table carrying them.
    const QString t = topic(QStringLiteral("T"));
    const QString b = builds->GetBuildFirst();
    const QString last = builds->GetBuildLast();
    const QString before = LoggedText();
    RefusingRules rules;
    dataset::TDAMemTable& links = api("topics_tags");
    // The rules live on this test's stack while the tables stay with the connection until
    // TearDown. They are therefore taken off again before the test ends, and the EXPECT checks in
    // between let the test run on after a mismatch so that this is reached.
    buildsTable->SetRules(&rules);
    links.SetRules(&rules);

    EXPECT_THROW(builds->SetBuildName(b, QStringLiteral("x")), Exception);
    EXPECT_EQ(buildsTable->State(), dataset::TDATableState::dsBrowse);
    EXPECT_THROW(builds->SetBuildEnabled(b, false), Exception);
    // The move writes the build's order through _SetBuildOrder, so one refused move is expected to
    // log both operations.
    EXPECT_THROW(builds->MoveBuildAfter(b, last), Exception);
    EXPECT_EQ(buildsTable->State(), dataset::TDATableState::dsBrowse);
    EXPECT_THROW(topicsTags->AssociateTopicWithTag(t, QStringLiteral("pdf")), Exception);
    EXPECT_EQ(links.State(), dataset::TDATableState::dsBrowse);
    buildsTable->SetRules(nullptr);
    links.SetRules(nullptr);

    EXPECT_EQ(builds->GetBuildName(b), QStringLiteral("Build chm documentation"));
    EXPECT_TRUE(builds->GetBuildEnabled(b));
    EXPECT_EQ(kinds().first(), QStringLiteral("chm"));
    EXPECT_EQ(rows("topics_tags"), 0);

    // Only text added since the snapshot counts, so entries from the set-up cannot satisfy the
    // checks.
    const QString logged = LoggedText().mid(before.size());
    for (const QString& text :
         {QStringLiteral("TFxnBuilds.SetBuildName(\"%1\", \"x\")").arg(b),
          QStringLiteral("TFxnBuilds.SetBuildEnabled(\"%1\", False)").arg(b),
          QStringLiteral("TFxnBuilds._SetBuildOrder(\"%1\", 8)").arg(b),
          QStringLiteral("TFxnBuilds.MoveBuildAfter(\"%1\", \"%2\")").arg(b, last),
          QStringLiteral("TFxnTopicsTags.AssociateTopicWithTag(\"%1\", \"pdf\")").arg(t),
          QStringLiteral("post refused")})
        EXPECT_TRUE(logged.contains(text)) << text.toStdString() << "\n" << logged.toStdString();
}

}  // namespace
