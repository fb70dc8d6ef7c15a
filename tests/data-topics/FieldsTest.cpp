// Topic fields, help ids and contexts, caption search, the cursor-state guard, the running
// build's hooks and the neutral results without a project.
#include "Fixture.h"

#include "data/client/Fxn.Data.Meta.h"
#include "platform/container/Exception.h"
#include "platform/dataset/DataTableRules.h"

using namespace fxn;
using namespace fxn::test;

namespace {

// Checks how single values of a topic are filtered, stored, searched and given back through
// TFxnTopics, and what its calls answer when the row, the post or the project fails them. The
// fixture makes a new project per test, so a test starts with nothing but the root topic. Values
// go in through topics and come back through its getters; the tests turn to table itself where the
// cursor, the filter, the rules or a raw column matters. The help id tests rest on one rule: ids
// are compared without regard to case, and a topic's own id counts as free.
class Fields : public TopicsFixture {};

TEST_F(Fields, HelpIdsAreFilteredCutAndNumbered) {
    // 26 small letters and 14 capitals, eight characters more than a help id keeps.
    const QString fortyChars = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN");
    struct Case {
        const char* name;
        QString held;  // help id another topic holds first ("" none)
        QString wanted;
        QString stored;
    };
    // A taken id that ends in a number counts on from it: Chapter07 becomes Chapter08. In
    // Chapter09 the zero belongs to the stem and 9 is the number, so the next id is Chapter0
    // followed by 10. Where a number has to fit into 32 characters the stem gives way: 31
    // characters of fortyChars and then the 1.
    const Case cases[] = {
        {"free", "", "Intro", "Intro"},
        {"taken in other letter case", "INTRO", "intro", "intro1"},
        {"filtered", "", QString::fromUtf8("\xC3\xA9 x-y_z!"), "ex-y_z"},
        {"nothing left after filtering", "", "!!", "Newtopic"},
        {"trailing number counts on", "Chapter07", "Chapter07", "Chapter08"},
        {"leading zero stays", "Chapter09", "Chapter09", "Chapter010"},
        {"taken numbered", "Newtopic", "Newtopic", "Newtopic1"},
        {"cut to 32", "", fortyChars, fortyChars.left(32)},
        {"cut and taken", fortyChars, fortyChars, fortyChars.left(31) + "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Ids left by the case before would count as taken. The first case leaves Intro behind,
        // which would turn the INTRO of the second case into a numbered id.
        topics->DeleteAllTopics();
        const QString other = topics->CreateTopic();
        const QString self = topics->CreateTopic();
        // A new topic already holds Newtopic. Renaming it to Other frees that id for the case that
        // expects self to fall back to Newtopic without a number.
        topics->SetTopicHelpId(other, c.held.isEmpty() ? QStringLiteral("Other") : c.held);
        // The setter returns the id it really stored, which may differ from the one asked for, so
        // both the result and the getter are checked.
        EXPECT_EQ(topics->SetTopicHelpId(self, c.wanted), c.stored);
        EXPECT_EQ(topics->GetTopicHelpId(self), c.stored);
        // The topic's own help id never counts as taken.
        EXPECT_EQ(topics->SetTopicHelpId(self, c.stored), c.stored);
    }
    EXPECT_EQ(topics->SetTopicHelpId(QStringLiteral("NOSUCHTOPIC"), QStringLiteral("x")),
              QString());
    // Excluded topics do not count.
    const QString a = topics->CreateTopic();
    topics->SetTopicHelpId(a, QStringLiteral("Shared"));
    EXPECT_EQ(topics->GenerateUniqueHelpId(QStringLiteral("Shared"), {}),
              QStringLiteral("Shared1"));
    // With a left out of the comparison nobody holds Shared, so it comes back without a number.
    // The empty id in the list changes nothing.
    EXPECT_EQ(topics->GenerateUniqueHelpId(QStringLiteral("Shared"), {QString(), a}),
              QStringLiteral("Shared"));
}

// Help ids asked again and again for the same stem, while ids in the numbers already walked are
// given up, taken back or left out, must be what a walk from the start over the other topics'
// ids gives.
TEST_F(Fields, RepeatedHelpIdsMatchAWalkFromTheStart) {
    // 31 characters: one digit still fits into the 32 of a help id, two digits cost the stem its
    // last character.
    const QString stem31 = QStringLiteral("abcdefghijklmnopqrstuvwxyzabcde");
    struct Step {
        int topic;
        QString wanted;
    };
    std::vector<Step> steps;
    // The first topic gets Page itself and the next five get Page1 to Page5, which the steps below
    // give up and take back.
    for (int t = 0; t < 6; ++t) steps.push_back({t, QStringLiteral("Page")});
    // The order of the steps matters, as each one builds on the ids held after the last. When
    // topic 0 asks for Page3, the numbers 3 to 6 are held by topics 3, 4, 5 and 6, so it has to
    // count on to 7.
    steps.insert(steps.end(), {
                                  {2, QStringLiteral("Other")},  // gives up Page2
                                  {2, QStringLiteral("Page")},   // takes it back
                                  {4, QStringLiteral("PAGE")},   // its own Page4 counts free
                                  {6, QStringLiteral("Page")},   // past the end
                                  {5, QStringLiteral("Page")},   // its own Page5 counts free
                                  {3, QStringLiteral("Page3")},  // its own id, numbered
                                  {1, QStringLiteral("Other")},  // gives up Page1
                                  {7, QStringLiteral("Page0")},  // the stem keeps the zero
                                  {8, QStringLiteral("Page0")},
                                  {0, QStringLiteral("Page3")},  // starts inside the numbers
                                  {1, QStringLiteral("Page3")},
                              });
    // A stem that is cut once the numbers reach two digits.
    for (int t = 9; t < 22; ++t) steps.push_back({t, stem31});
    steps.insert(steps.end(), {
                                  {20, stem31},                   // its own cut id counts free
                                  {12, QStringLiteral("Other")},  // gives up the id ending in 3
                                  {22, stem31},
                                  {12, stem31},
                              });
    // Topic ids by the topic numbers the steps use, 0 to 22.
    std::vector<QString> ids;
    // Unnumbered ids to start from, so that giving them up drops nothing the walks learnt.
    for (int t = 0; t < 23; ++t) {
        ids.push_back(topics->CreateTopic());
        topics->SetTopicHelpId(ids.back(), QStringLiteral("Start") + QChar(u'A' + t));
    }
    for (const Step& s : steps) {
        SCOPED_TRACE(s.wanted.toStdString() + " for topic " + std::to_string(s.topic));
        // The folded help ids of the other topics, collected anew for each step so that nothing
        // learnt in earlier steps can slip into the expected value. The topic's own id is left out
        // because it counts as free.
        QSet<QString> others;
        for (const TFxnTopicsInfo& info : topics->GetTopicList(false))
            if (info.Id != ids[static_cast<std::size_t>(s.topic)])
                others.insert(info.HelpId.toCaseFolded());
        // The expected id comes from the plain search, which asks the callback about one candidate
        // after another. Candidates are folded like the set; otherwise PAGE4 would not be seen as
        // the holder of Page4.
        const QString expected = FxnUniqueHelpId(
            s.wanted, [&](const QString& c) { return others.contains(c.toCaseFolded()); });
        EXPECT_EQ(topics->SetTopicHelpId(ids[static_cast<std::size_t>(s.topic)], s.wanted),
                  expected);
    }
}

TEST_F(Fields, HelpContextsAreNonNegativeAndUnique) {
    const QString a = topics->CreateTopic();  // 0
    const QString b = topics->CreateTopic();  // 1
    // A negative context is handled like 0. Topic a holds 0, so b ends at 1, the number it has
    // itself.
    EXPECT_EQ(topics->SetTopicHelpContext(b, -5), 1);
    EXPECT_EQ(topics->SetTopicHelpContext(b, 0), 1);
    EXPECT_EQ(topics->SetTopicHelpContext(b, 7), 7);
    // b holds 7 by now, so a moves on to the next free number.
    EXPECT_EQ(topics->SetTopicHelpContext(a, 7), 8);
    // Leaving out b frees 7 again, while a sits at 8 and is not in the way.
    EXPECT_EQ(topics->GenerateUniqueHelpContext(7, {b}), 7);
    EXPECT_EQ(topics->SetTopicHelpContext(QStringLiteral("NOSUCHTOPIC"), 3), -1);
}

TEST_F(Fields, CaptionChangeFollowsTheHelpIdSetting) {
    const QString t = topics->CreateTopic();
    // In a new project the help id follows the caption; the space is filtered out on the way.
    topics->SetTopicCaption(t, QStringLiteral("Getting started"));
    EXPECT_EQ(topics->GetTopicCaption(t), QStringLiteral("Getting started"));
    EXPECT_EQ(topics->GetTopicHelpId(t), QStringLiteral("Gettingstarted"));

    // With the setting off, the next caption change must leave the help id of the first caption in
    // place.
    connection->ProjectsMeta().SetItemMetaBoolValue(connection->Projects().GetProjectId(),
                                                    QStringLiteral("SynchronizeHelpId"), false);
    topics->SetTopicCaption(t, QStringLiteral("Installation"));
    EXPECT_EQ(topics->GetTopicCaption(t), QStringLiteral("Installation"));
    EXPECT_EQ(topics->GetTopicHelpId(t), QStringLiteral("Gettingstarted"));
}

TEST_F(Fields, ACaptionLongerThanATitleIsRefusedAndTheStoredOneKept) {
    const QString t = topics->CreateTopic();
    topics->SetTopicCaption(t, QStringLiteral("Short"));
    // A caption of exactly the limit is accepted; one character more throws.
    const QString longest(kFxnTopicCaptionLength, QLatin1Char('x'));
    topics->SetTopicCaption(t, longest);
    EXPECT_EQ(topics->GetTopicCaption(t), longest);
    EXPECT_THROW(topics->SetTopicCaption(t, longest + QLatin1Char('x')), fxn::Exception);
    // About a million characters, to show that a caption far over the limit is refused in the same
    // way as one just over it.
    EXPECT_THROW(topics->SetTopicCaption(t, QString(1 << 20, QLatin1Char('y'))), fxn::Exception);
    EXPECT_EQ(topics->GetTopicCaption(t), longest);
}

TEST_F(Fields, SettersStoreAndGettersReadBack) {
    const QString t = topics->CreateTopic();
    topics->SetTopicDescription(t, QStringLiteral("desc"));
    // The status is free text here and comes back as given, without a check against known values.
    topics->SetTopicStatusId(t, QStringLiteral("any text"));
    topics->SetTopicUrlLink(t, QStringLiteral("https://example.org/"));
    topics->SetTopicUrlFile(t, QStringLiteral("doc.pdf"));
    topics->SetTopicIconIndex(t, 4);
    // Kinds and visibility keep the low byte of the number: 257 is 256 + 1 and reads back as 1,
    // 258 becomes 2, and 514, which is 2 * 256 + 2, becomes 2 as well.
    topics->SetTopicHeaderKind(t, 257);
    topics->SetTopicFooterKind(t, 2);
    EXPECT_EQ(topics->SetTopicKind(t, 258), 2);
    topics->SetTopicVisibility(t, 514);
    EXPECT_EQ(topics->GetTopicDescription(t), QStringLiteral("desc"));
    EXPECT_EQ(topics->GetTopicStatusId(t), QStringLiteral("any text"));
    EXPECT_EQ(topics->GetTopicUrlLink(t), QStringLiteral("https://example.org/"));
    EXPECT_EQ(topics->GetTopicUrlFile(t), QStringLiteral("doc.pdf"));
    EXPECT_EQ(topics->GetTopicIconIndex(t), 4);
    EXPECT_EQ(topics->GetTopicHeaderKind(t), 1);
    EXPECT_EQ(topics->GetTopicFooterKind(t), 2);
    EXPECT_EQ(topics->GetTopicKind(t), 2);
    EXPECT_EQ(topics->GetTopicVisibility(t), 2);
    EXPECT_EQ(topics->SetTopicHeaderText(t, QStringLiteral("head")), QStringLiteral("head"));
    EXPECT_EQ(topics->SetTopicFooterText(t, QStringLiteral("foot")), QStringLiteral("foot"));
    EXPECT_EQ(topics->GetTopicHeaderText(t), QStringLiteral("head"));
    EXPECT_EQ(topics->GetTopicFooterText(t), QStringLiteral("foot"));

    // The root keeps its visibility.
    topics->SetTopicVisibility(kRoot, 2);
    EXPECT_EQ(topics->GetTopicVisibility(kRoot), 0);
    // Looks at the stored column too, since the getter could answer 0 for the root while the row
    // held 2.
    ASSERT_TRUE(table->Locate(QStringLiteral("idtopics"), {kRoot}));
    EXPECT_EQ(table->Value(QStringLiteral("visibility")).toInt(), 0);

    // Ids that match no row.
    const QString none = QStringLiteral("NOSUCHTOPIC");
    EXPECT_EQ(topics->SetTopicKind(none, 1), -1);
    // For a missing topic the text setters hand back the text they were given, unlike SetTopicKind
    // with its -1, so their result does not tell whether anything was stored.
    EXPECT_EQ(topics->SetTopicHeaderText(none, QStringLiteral("kept")), QStringLiteral("kept"));
    EXPECT_EQ(topics->SetTopicFooterText(none, QStringLiteral("kept")), QStringLiteral("kept"));
    EXPECT_EQ(topics->GetTopicKind(none), -1);
    EXPECT_EQ(topics->GetTopicOrder(none), -1);
    EXPECT_EQ(topics->GetTopicIconIndex(none), -1);
    EXPECT_EQ(topics->GetTopicCaption(none), QString());
    EXPECT_FALSE(topics->GetTopicCreationDateTime(none).isValid());
}

TEST_F(Fields, CalculatedHeaderAndFooter) {
    connection->Projects().SetProjectCopyright(QStringLiteral("(c) Us"));
    const QString t = topics->CreateTopic();
    topics->SetTopicCaption(t, QStringLiteral("Cap"));
    topics->SetTopicHeaderText(t, QStringLiteral("head"));
    topics->SetTopicFooterText(t, QStringLiteral("foot"));
    struct Case {
        int kind;
        QString header, footer;
    };
    const Case cases[] = {{0, "Cap", "(c) Us"}, {1, "head", "foot"}, {2, "", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        topics->SetTopicHeaderKind(t, c.kind);
        topics->SetTopicFooterKind(t, c.kind);
        EXPECT_EQ(topics->GetTopicHeaderTextCalculated(t), c.header);
        EXPECT_EQ(topics->GetTopicFooterTextCalculated(t), c.footer);
    }
    EXPECT_EQ(topics->GetTopicFooterTextCalculated(QStringLiteral("NOSUCHTOPIC")), QString());
}

TEST_F(Fields, CaptionSearchIsLiteralAndIgnoresCase) {
    for (const char* caption : {"100% done", "It's here", "ITS HERE", "Straße", "Other"})
        add(QString::fromUtf8(caption));
    struct Case {
        QString wanted;
        bool partial;
        QStringList found;
    };
    // Percent sign, underscore and apostrophe stand for themselves: as a wildcard the underscore
    // would match every caption, yet it finds none. STRASSE finds the sharp s because the
    // comparison folds case and not just single letters. Several hits come in document order.
    const Case cases[] = {
        {"100% done", false, {"100% done"}},
        {"%", true, {"100% done"}},
        {"'", true, {"It's here"}},
        {"its here", false, {"ITS HERE"}},
        {"here", true, {"It's here", "ITS HERE"}},
        {QString::fromUtf8("STRASSE"), false, {QString::fromUtf8("Straße")}},
        {"_", true, {}},
        {"  ", true, {}},
        {"Title of this help project", false, {}},  // never the root
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wanted.toStdString());
        EXPECT_EQ(captions(topics->GetTopicListWithCaption(c.wanted, c.partial)), c.found);
    }
}

TEST_F(Fields, OperationsPutTheCursorBackButSetCurrentTopicMovesIt) {
    add("A");
    add("B");
    add("C", id("A"));
    add("D", id("A"));
    // The first-level topics by descending caption, the cursor on the last (A).
    table->SetFilter({{QStringLiteral("idparent"), kRoot, false}});
    table->SetFiltered(true);
    table->SetSort({{QStringLiteral("caption"), true}});
    table->Last();
    const int recNo = table->RecNo();
    const QString current = topics->GetCurrentTopic();
    ASSERT_EQ(current, id("A"));

    topics->GetTopicList(true);
    EXPECT_TRUE(topics->MoveTopicDown(id("C")));
    // id() goes by the caption given to add, so C keeps its name in this test after the change.
    topics->SetTopicCaption(id("C"), QStringLiteral("C2"));
    topics->GetTopicLevel(id("C"));
    topics->GenerateUniqueHelpId(QStringLiteral("A"), {});
    EXPECT_TRUE(topics->DeleteTopic(id("D")));
    EXPECT_TRUE(table->Filtered());
    ASSERT_EQ(table->Filter().size(), 1u);
    EXPECT_EQ(table->Sort().size(), 1u);
    // The position must be the same as well as the topic: A is again the second of the two
    // filtered rows.
    EXPECT_EQ(table->RecNo(), recNo);
    EXPECT_EQ(topics->GetCurrentTopic(), current);

    // This is the one call here meant to leave the cursor somewhere else, even on a topic outside
    // the filter set above.
    EXPECT_TRUE(topics->SetCurrentTopic(id("C")));
    EXPECT_EQ(topics->GetCurrentTopic(), id("C"));
    EXPECT_FALSE(topics->SetCurrentTopic(QStringLiteral("NOSUCHTOPIC")));
}

// Refuses every post of the topics table, as table rules do.
class RefusePosts : public dataset::TDAMemTableRules {
public:
    // Runs before the row is stored, so the table is still editing or inserting when the exception
    // leaves and the caller has to cancel.
    void BeforePost(dataset::TDAMemTable&) override {
        throw dataset::EDADataError(QStringLiteral("post refused"));
    }
};

TEST_F(Fields, FailingPostIsCancelledLoggedAndRaised) {
    const QString t = topics->CreateTopic();
    RefusePosts refuse;
    table->SetRules(&refuse);
    EXPECT_THROW(topics->SetTopicKind(t, 3), dataset::EDADataError);
    // Back in browse state, the table carries no half-made edit into the next call.
    EXPECT_EQ(table->State(), dataset::TDATableState::dsBrowse);
    EXPECT_THROW(topics->CreateTopic(), dataset::EDADataError);
    EXPECT_THROW(topics->MoveTopic(t, kRoot, ftamAddChild), dataset::EDADataError);
    // refuse ends with the test body, but the table is used again in TearDown, so it must not keep
    // the pointer.
    table->SetRules(nullptr);
    EXPECT_EQ(topics->GetTopicKind(t), 0);
    // The root and t: the failed creation left no row behind.
    EXPECT_EQ(topics->GetTopicCount(), 2);
    const QString log = LoggedText();
    // The log names the call with its arguments, ids in quotes and enum values as numbers, so
    // ftamAddChild appears as 2.
    EXPECT_TRUE(log.contains(QStringLiteral("TFxnTopics.SetTopicKind(\"%1\", 3)").arg(t)));
    EXPECT_TRUE(log.contains(QStringLiteral("TFxnTopics.CreateTopic()")));
    EXPECT_TRUE(
        log.contains(QStringLiteral("TFxnTopics.MoveTopic(\"%1\", \"%2\", 2)").arg(t, kRoot)));
}

TEST_F(Fields, RunningBuildHooks) {
    add("A");
    int calls = 0;
    // The hook gets the topic and its stored help id, and what it returns is what the readers hand
    // out, one by one and in lists.
    StartBuild().Hook_HelpID = [&](const QString& topicId, const QString& helpId) {
        ++calls;
        return topicId == id("A") ? helpId + QStringLiteral("_b") : helpId;
    };
    EXPECT_EQ(topics->GetTopicHelpId(id("A")), QStringLiteral("A_b"));
    EXPECT_EQ(topics->GetTopicList(false)[0].HelpId, QStringLiteral("A_b"));
    EXPECT_EQ(topics->GetTopicDirectChildrenList(kRoot)[0].HelpId, QStringLiteral("A_b"));
    // An id that matches no row must come back empty without the hook being asked.
    const int before = calls;
    EXPECT_EQ(topics->GetTopicHelpId(QStringLiteral("NOSUCHTOPIC")), QString());
    EXPECT_EQ(calls, before);
}

TEST_F(Fields, NothingHappensWithoutAProject) {
    const QString t = add("A");
    // topics stays alive over a closed project and has to answer neutrally: empty strings, empty
    // lists, false, -1 or a count of 0. TearDown closes the project a second time.
    connection->Projects().CloseProject();
    EXPECT_EQ(topics->GetProjectTopic(), QString());
    EXPECT_EQ(topics->GetCurrentTopic(), QString());
    EXPECT_FALSE(topics->SetCurrentTopic(t));
    EXPECT_EQ(topics->GetTopicCount(), 0);
    EXPECT_EQ(topics->GetTopicCaption(t), QString());
    EXPECT_EQ(topics->GetTopicKind(t), -1);
    EXPECT_EQ(topics->GetTopicIndex(t, true), -1);
    EXPECT_EQ(topics->GetTopicLevel(t), -1);
    EXPECT_TRUE(topics->GetTopicList(true).empty());
    EXPECT_EQ(topics->CreateTopic(), QString());
    EXPECT_FALSE(topics->DeleteTopic(t));
    EXPECT_FALSE(topics->MoveTopicDown(t));
    EXPECT_EQ(topics->SetTopicKind(t, 1), -1);
    EXPECT_EQ(topics->SetTopicHeaderText(t, QStringLiteral("x")), QStringLiteral("x"));
    EXPECT_EQ(topics->GenerateUniqueHelpId(QStringLiteral("x"), {}), QString());
    EXPECT_EQ(topics->GenerateUniqueHelpContext(0, {}), -1);
    // These two return nothing, so the check is that they come back without throwing, the first
    // even with no list to fill.
    topics->CreateMultipleTopics({"A"}, QString(), nullptr);
    topics->DeleteAllTopics();
}

}  // namespace

namespace {

TEST_F(Fields, LockStateComesFromTheServer) {
    const QString t = topics->CreateTopic();
    // Both outputs start with old values, to show that the user is emptied when there is no lock.
    QString user = QStringLiteral("stale");
    double when = 1;
    EXPECT_FALSE(topics->GetTopicIsLocked(t, user, when));
    EXPECT_EQ(user, QString());
    // The lock is taken through the projects object and not through topics, so the answer below
    // cannot come from something topics noted itself.
    ASSERT_TRUE(connection->Projects().LockResource(FxnResourceType::Topic, t, false));
    EXPECT_TRUE(topics->GetTopicIsLocked(t, user, when));
    EXPECT_GT(when, 0);
    connection->Projects().UnlockResource(FxnResourceType::Topic, t);
    EXPECT_FALSE(topics->GetTopicIsLocked(t, user, when));
}

}  // namespace
