// The build list: the new project's builds, creation and deletion, order and moves, fields, names
// read through the default name, the neutral results without a project, and the cursor left as it
// was.
#include "Fixture.h"

#include <map>

using namespace fxn;
using namespace fxn::test;

namespace {

// Gives the tests three builds with known letters, so that an expected order can be written as
// text such as "A=0".
class Builds : public BuildsFixture {
protected:
    // Three builds A, B, C with the orders 0, 1, 2 and nothing else.
    void abc() {
        // A new project already has eight builds; without them the numbering starts again at 0.
        builds->DeleteAllBuilds();
        for (const char* name : {"A", "B", "C"}) {
            const QString id = builds->CreateBuild();
            builds->SetBuildName(id, QLatin1String(name));
            // Ids are made anew on each call, so the map ties the fixed letters to the current
            // ones.
            named[QLatin1String(name)] = id;
        }
    }
    // "name=order" of every build, in list order.
    QStringList orders() {
        QStringList r;
        for (const TFxnBuildInfo& b : builds->GetBuildList())
            r << QStringLiteral("%1=%2").arg(b.Name).arg(b.Order);
        return r;
    }
    // A letter not in the map gives an empty id, as the operator adds an empty entry for it. The
    // move cases use "none" for a build that does not exist.
    QString id(const char* name) { return named[QLatin1String(name)]; }
    std::map<QString, QString> named;
};

TEST_F(Builds, ANewProjectListsEightEnabledBuildsNamedAfterTheirKind) {
    const TFxnBuildInfoArray list = builds->GetBuildList();
    const QStringList expected = {QStringLiteral("chm"),    QStringLiteral("html"),
                                  QStringLiteral("word"),   QStringLiteral("pdf"),
                                  QStringLiteral("epub"),   QStringLiteral("mobi"),
                                  QStringLiteral("qthelp"), QStringLiteral("markdown")};
    // An ASSERT, because the loop and the lines after it index into the list and rely on its eight
    // entries.
    ASSERT_EQ(kinds(), expected);
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_TRUE(list[i].Enabled);
        EXPECT_EQ(list[i].Order, static_cast<int>(i));
        // The name is made from the kind when none is stored, and the list and GetBuildName have
        // to agree on it.
        EXPECT_EQ(list[i].Name, QStringLiteral("Build %1 documentation").arg(list[i].Kind));
        EXPECT_EQ(builds->GetBuildName(list[i].Id), list[i].Name);
        EXPECT_TRUE(list[i].Output.isEmpty());
        EXPECT_TRUE(list[i].Template.isEmpty());
    }
    EXPECT_EQ(builds->GetBuildFirst(), list.front().Id);
    EXPECT_EQ(builds->GetBuildLast(), list.back().Id);
    EXPECT_EQ(builds->GetBuildNext(list[0].Id), list[1].Id);
    EXPECT_EQ(builds->GetBuildPrevious(list[1].Id), list[0].Id);
    // Both ends of the list answer an empty id; the order does not wrap around.
    EXPECT_EQ(builds->GetBuildNext(list.back().Id), QString());
    EXPECT_EQ(builds->GetBuildPrevious(list.front().Id), QString());
    // Kinds in any case; an unnamed build is found by its default name, in any ASCII case.
    EXPECT_EQ(builds->GetBuildFirstOfKind(QStringLiteral("PDF")), list[3].Id);
    EXPECT_EQ(builds->GetBuildFirstOfKind(QStringLiteral("code")), QString());
    EXPECT_EQ(builds->GetBuildWithName(QStringLiteral("BUILD EPUB documentation")), list[4].Id);
    // The whole name has to match; the kind alone finds nothing.
    EXPECT_EQ(builds->GetBuildWithName(QStringLiteral("epub")), QString());
}

TEST_F(Builds, AfterDeletingAllNewBuildsAreNumberedFromZeroAndDisabled) {
    builds->DeleteAllBuilds();
    EXPECT_EQ(builds->GetBuildFirst(), QString());
    EXPECT_EQ(builds->GetBuildLast(), QString());
    EXPECT_TRUE(builds->GetBuildList().empty());

    const QString a = builds->CreateBuild();
    EXPECT_EQ(builds->GetBuildNext(a), QString());  // a single build has no next
    const QString b = builds->CreateBuild();
    ASSERT_EQ(builds->GetBuildList().size(), 2u);
    // A build without a kind is called New build instead of being named after a kind. It starts
    // disabled, unlike the builds of a new project.
    for (const auto& [id, order] : {std::pair{a, 0}, std::pair{b, 1}}) {
        EXPECT_EQ(builds->GetBuildName(id), QStringLiteral("New build"));
        EXPECT_EQ(builds->GetBuildOrder(id), order);
        EXPECT_FALSE(builds->GetBuildEnabled(id));
        EXPECT_EQ(builds->GetBuildKind(id), QString());
    }
    // An unknown id is answered with enabled and order 0, so neither value tells whether the build
    // exists.
    EXPECT_TRUE(builds->GetBuildEnabled(QStringLiteral("NOSUCHBUILD")));
    EXPECT_EQ(builds->GetBuildOrder(QStringLiteral("NOSUCHBUILD")), 0);

    builds->DeleteBuild(a);
    EXPECT_EQ(builds->GetBuildFirst(), b);
    // Deleting an unknown id changes nothing, so b is still there.
    builds->DeleteBuild(QStringLiteral("NOSUCHBUILD"));
    EXPECT_EQ(builds->GetBuildList().size(), 1u);
}

TEST_F(Builds, MovesRenumberTheFollowingBuildsAndKeepGaps) {
    struct Case {
        const char* what;
        // A pointer to a member function lets one table drive both moves.
        void (TFxnBuilds::*move)(const QString&, const QString&);
        const char* moved;
        const char* reference;
        QStringList expected;
    };
    // After gives the moved build the reference's order plus one, before gives it the reference's
    // own order, and the builds from that place on go up by one. A before C: A takes 2, C becomes
    // 3, B stays 1. The 0 that A leaves is not filled. A move relative to itself, or with an
    // unknown build on either side, changes nothing.
    const std::vector<Case> cases = {
        {"C after A", &TFxnBuilds::MoveBuildAfter, "C", "A", {"A=0", "C=1", "B=2"}},
        {"A before C", &TFxnBuilds::MoveBuildBefore, "A", "C", {"B=1", "A=2", "C=3"}},
        {"A after C", &TFxnBuilds::MoveBuildAfter, "A", "C", {"B=1", "C=2", "A=3"}},
        {"C before A", &TFxnBuilds::MoveBuildBefore, "C", "A", {"C=0", "A=1", "B=2"}},
        {"B after B", &TFxnBuilds::MoveBuildAfter, "B", "B", {"A=0", "B=1", "C=2"}},
        {"B before none", &TFxnBuilds::MoveBuildBefore, "B", "none", {"A=0", "B=1", "C=2"}},
        {"none after A", &TFxnBuilds::MoveBuildAfter, "none", "A", {"A=0", "B=1", "C=2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the ids of the previous round and the empty entry left by "none".
        named.clear();
        abc();
        (builds.get()->*c.move)(id(c.moved), id(c.reference));
        EXPECT_EQ(orders(), c.expected);
    }

    abc();
    // C takes the lowest order, 0, and the other two go up by one.
    builds->MoveBuildFirst(id("C"));
    EXPECT_EQ(orders(), (QStringList{"C=0", "A=1", "B=2"}));
    // The highest order is 2, so C gets 3; the 0 it leaves stays free.
    builds->MoveBuildLast(id("C"));
    EXPECT_EQ(orders(), (QStringList{"A=1", "B=2", "C=3"}));
    builds->MoveBuildLast(id("C"));  // last already: one further up
    EXPECT_EQ(orders(), (QStringList{"A=1", "B=2", "C=4"}));
}

TEST_F(Builds, EqualOrdersKeepTheirPlaceAndAnEmptyOrderSortsFirst) {
    abc();
    // Writes the number as it is, without renumbering the others, which is how two builds can get
    // the same order. C then comes after A, which was created first.
    builds->_SetBuildOrder(id("C"), 0);
    EXPECT_EQ(orders(), (QStringList{"A=0", "C=0", "B=1"}));
    // The row is made current, opened for editing, changed and posted, in this order, since each
    // step works on what the one before it set up.
    buildsTable->Locate(QStringLiteral("idbuilds"), {id("B")});
    buildsTable->Edit();
    // An empty QVariant stores no value at all, and this sorts before 0.
    buildsTable->SetValue(QStringLiteral("order"), QVariant());
    buildsTable->Post();
    EXPECT_EQ(builds->GetBuildFirst(), id("B"));
    // The last order is empty: the moved build gets 0.
    builds->DeleteBuild(id("A"));
    builds->DeleteBuild(id("C"));
    // B is the last build left. Were its empty order taken as 0, the new build would get 1.
    const QString d = builds->CreateBuild();
    EXPECT_EQ(builds->GetBuildOrder(d), 0);
}

TEST_F(Builds, FieldsAreWrittenOnlyForAnExistingBuild) {
    const QString id = builds->CreateBuild();
    builds->SetBuildKind(id, QStringLiteral("html"));
    builds->SetBuildName(id, QStringLiteral("Site"));
    builds->SetBuildOutput(id, QStringLiteral("out/site"));
    builds->SetBuildTemplate(id, QStringLiteral("Plain"));
    builds->SetBuildEnabled(id, true);
    // True is stored as -1, so a filter on the table has to ask for -1 and not 1.
    EXPECT_EQ(buildsTable->Lookup(QStringLiteral("idbuilds"), {id}, QStringLiteral("enabled")),
              QVariant(-1));
    // The order is 8 because the new project's eight builds hold 0 to 7; for the same reason the
    // build is the last in the list.
    const TFxnBuildInfo expected{id, QStringLiteral("html"),     QStringLiteral("Site"), true,
                                 8,  QStringLiteral("out/site"), QStringLiteral("Plain")};
    EXPECT_EQ(builds->GetBuildList().back(), expected);
    // Ids are found in any case; an empty name reads as the kind's default name again.
    builds->SetBuildName(id.toLower(), QString());
    EXPECT_EQ(builds->GetBuildName(id), QStringLiteral("Build html documentation"));

    // The row count shows that writing to an unknown id does not create a build.
    const int count = rows("builds");
    builds->SetBuildKind(QStringLiteral("NOSUCHBUILD"), QStringLiteral("pdf"));
    builds->SetBuildEnabled(QStringLiteral("NOSUCHBUILD"), false);
    EXPECT_EQ(rows("builds"), count);
    EXPECT_EQ(builds->GetBuildKind(QStringLiteral("NOSUCHBUILD")), QString());
}

TEST_F(Builds, OperationsPutTheCursorBack) {
    // Sort, filter and position are all set away from their defaults, so an operation that changes
    // one of them and does not put it back is noticed.
    buildsTable->SetSort({{QStringLiteral("kind"), false}});
    // A build just created is disabled and so falls outside this filter. The moves below must
    // still find it.
    buildsTable->SetFilter({{QStringLiteral("enabled"), -1, false}});
    buildsTable->SetFiltered(true);
    buildsTable->SetRecNo(3);
    // The id is remembered and not the record number, because the operations add rows that could
    // shift the numbers.
    const QString current = buildsTable->Value(QStringLiteral("idbuilds")).toString();

    const QString id = builds->CreateBuild();
    builds->MoveBuildFirst(id);
    builds->GetBuildList();
    builds->GetBuildNext(builds->GetBuildFirst());
    buildsEx->DuplicateBuild(builds->GetBuildLast());

    EXPECT_EQ(buildsTable->Value(QStringLiteral("idbuilds")).toString(), current);
    EXPECT_TRUE(buildsTable->Filtered());
    // An ASSERT, since the next line reads the first sort field.
    ASSERT_EQ(buildsTable->Sort().size(), 1u);
    EXPECT_EQ(buildsTable->Sort()[0].Field, QStringLiteral("kind"));
}

class BuildsWithoutProject : public BuildsFixture {
protected:
    // Set in the constructor, because GoogleTest creates the fixture before it calls SetUp.
    BuildsWithoutProject() { openProject = false; }
};

// Without a project, calls that create something give an empty id, links are refused with false,
// and lists are empty. Three answers are not empty: a build counts as enabled, PDF is still a
// system tag, and the button flags have the same default as a build without meta values.
TEST_F(BuildsWithoutProject, EveryOperationAnswersItsNeutralResult) {
    EXPECT_EQ(builds->CreateBuild(), QString());
    EXPECT_TRUE(builds->GetBuildList().empty());
    EXPECT_EQ(builds->GetBuildFirst(), QString());
    EXPECT_TRUE(builds->GetBuildEnabled(QStringLiteral("X")));
    EXPECT_EQ(buildsEx->DuplicateBuild(QStringLiteral("X")), QString());
    EXPECT_FALSE(buildsStatus->AssociateBuildWithStatus(QStringLiteral("X"), kDefaultStatus));
    EXPECT_FALSE(buildsStatus->DissociateBuildFromStatus(QStringLiteral("X"), kDefaultStatus));
    EXPECT_EQ(tags->CreateTag(QStringLiteral("t")), QString());
    EXPECT_EQ(tags->GetTagCount(true), 0);
    EXPECT_TRUE(tags->GetTagListAll().isEmpty());
    EXPECT_TRUE(tags->IsSystemTag(QStringLiteral("PDF")));
    EXPECT_FALSE(topicsTags->AssociateTopicWithTag(QStringLiteral("X"), QStringLiteral("pdf")));
    EXPECT_EQ(buildsMetaEx->GetChmButtonVisibilityHex(QStringLiteral("X")),
              QStringLiteral("0x304e"));
}

}  // namespace
