// The business-rules registry and the rules object a table owns under a business-rules id.
#include <gtest/gtest.h>
#include "platform/dataset/DataTableRules.h"

using namespace fxn;
using namespace fxn::dataset;

namespace {

// Rules that say which factory made them, count the live objects and the posts they heard.
class TTaggedRules : public TDADataTableRules {
public:
    // Raises a count that the destructor lowers, so Alive is the number of rules objects existing
    // at that moment. The tests compare it with 0 or 1 to see when a table frees what it owns.
    TTaggedRules(TDAMemTable& table, int tag) : TDADataTableRules(table), Tag(tag) { ++Alive; }
    ~TTaggedRules() override { --Alive; }
    void BeforePost(TDAMemTable& table) override {
        ++Posts;
        // The table passed to the hook must be the one the object was built for. A clone that
        // shared its source's rules object would fail here on its first post.
        EXPECT_EQ(&table, &DataTable());
    }
    static inline int Alive = 0;
    int Tag;
    int Posts = 0;
};

// The tag is captured by value, so the factory stays usable after this function returns, and the
// object it makes carries the number of the registration it came from.
TDADataTableRulesRegistry::Factory tagged(int tag) {
    return [tag](TDAMemTable& t) { return std::make_unique<TTaggedRules>(t, tag); };
}

TableDef smallTable() {
    TableDef t;
    t.name = QStringLiteral("items");
    t.fields = {{QStringLiteral("id"), FieldType::WideString, 32, true, true},
                {QStringLiteral("caption"), FieldType::WideString, 255, false, false}};
    return t;
}

// Null both for a table without rules and for rules of another class.
TTaggedRules* rulesOf(const TDAMemTable& t) {
    return dynamic_cast<TTaggedRules*>(t.Rules());
}

class RulesRegistry : public ::testing::Test {
protected:
    void SetUp() override {
        // The registry is one object for the whole process, so ids put in here outlive the test
        // unless TearDown takes them out.
        auto& r = TDADataTableRulesRegistry::Instance();
        r.Register(QStringLiteral("Test.One"), tagged(1));
        r.Register(QStringLiteral("Test.Two"), tagged(2));
    }
    void TearDown() override {
        auto& r = TDADataTableRulesRegistry::Instance();
        r.Unregister(QStringLiteral("Test.One"));
        r.Unregister(QStringLiteral("Test.Two"));
        // The tables are locals of the test body and are gone by now, so a count above 0 means a
        // rules object outlived its table.
        EXPECT_EQ(TTaggedRules::Alive, 0);
    }
};

}  // namespace

TEST_F(RulesRegistry, RegisteringAnIdAgainReplacesItsClassAndIdsIgnoreCase) {
    auto& r = TDADataTableRulesRegistry::Instance();
    // Differs from the id of SetUp in case alone, so it takes the place of the factory with tag 1
    // and the table below gets tag 11.
    r.Register(QStringLiteral("TEST.one"), tagged(11));
    EXPECT_TRUE(r.Contains(QStringLiteral("test.ONE")));
    TDAMemTable t(smallTable());
    t.SetBusinessRulesID(QStringLiteral("Test.One"));
    ASSERT_NE(rulesOf(t), nullptr);
    EXPECT_EQ(rulesOf(t)->Tag, 11);
}

TEST_F(RulesRegistry, AnUnknownIdRaisesNamingItAndLeavesTheRulesAsTheyWere) {
    TDAMemTable t(smallTable());
    t.SetBusinessRulesID(QStringLiteral("Test.One"));
    TDAMemTableRules* before = t.Rules();
    try {
        t.SetBusinessRulesID(QStringLiteral("Test.Missing"));
        FAIL() << "no error";
    } catch (const EDADataError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("\"Test.Missing\"")));
    }
    // The same pointer shows that the old object was neither dropped nor built anew: the id is
    // looked up before anything is released.
    EXPECT_EQ(t.Rules(), before);
    EXPECT_EQ(t.BusinessRulesID(), QStringLiteral("Test.One"));
}

TEST_F(RulesRegistry, TheTableOwnsItsRulesObjectAndAnotherIdReplacesIt) {
    {
        TDAMemTable t(smallTable());
        t.SetBusinessRulesID(QStringLiteral("Test.One"));
        TDAMemTableRules* one = t.Rules();
        EXPECT_EQ(TTaggedRules::Alive, 1);
        t.SetBusinessRulesID(QStringLiteral("test.one"));  // the same id keeps the object
        EXPECT_EQ(t.Rules(), one);
        t.SetBusinessRulesID(QStringLiteral("Test.Two"));
        // Still 1 and not 2: the object with tag 1 is freed when the one with tag 2 takes over.
        EXPECT_EQ(TTaggedRules::Alive, 1);
        EXPECT_EQ(rulesOf(t)->Tag, 2);
        EXPECT_EQ(t.BusinessRulesID(), QStringLiteral("Test.Two"));
        t.SetBusinessRulesID(QString());
        EXPECT_EQ(t.Rules(), nullptr);
        EXPECT_EQ(TTaggedRules::Alive, 0);
        t.SetBusinessRulesID(QStringLiteral("Test.One"));
        TDAMemTableRules outside;
        t.SetRules(&outside);  // rules given from outside drop the owned object and the id
        EXPECT_EQ(TTaggedRules::Alive, 0);
        EXPECT_TRUE(t.BusinessRulesID().isEmpty());
        // Puts an owned object back for two reasons: `outside` is declared after the table and so
        // dies first, and the check after the block needs an object that the table's own
        // destruction has to free.
        t.SetBusinessRulesID(QStringLiteral("Test.One"));
    }
    EXPECT_EQ(TTaggedRules::Alive, 0);  // freed with the table
}

TEST_F(RulesRegistry, ACloneGetsRulesOfItsOwnUnderTheSameIdAndHearsItsOwnPosts) {
    TDAMemTable t(smallTable());
    t.SetBusinessRulesID(QStringLiteral("Test.One"));
    auto clone = t.Clone();
    ASSERT_NE(rulesOf(*clone), nullptr);
    EXPECT_NE(clone->Rules(), t.Rules());
    EXPECT_EQ(&rulesOf(*clone)->DataTable(), clone.get());
    EXPECT_EQ(clone->BusinessRulesID(), QStringLiteral("Test.One"));

    clone->Append();
    clone->SetValue("id", QStringLiteral("A"));
    clone->Post();
    EXPECT_EQ(rulesOf(*clone)->Posts, 1);
    EXPECT_EQ(rulesOf(t)->Posts, 0);
    // Two objects are alive before this, one for each table; the clone takes its own with it and
    // leaves that of `t`.
    clone.reset();
    EXPECT_EQ(TTaggedRules::Alive, 1);
}

TEST_F(RulesRegistry, ACursorReboundToAnotherTablesRowsKeepsItsOwnRules) {
    TDAMemTable ui(smallTable());
    ui.SetBusinessRulesID(QStringLiteral("Test.One"));
    TDAMemTable api(smallTable());
    api.SetBusinessRulesID(ui.BusinessRulesID());
    TDAMemTableRules* own = api.Rules();
    // From here on `api` is a second cursor on the rows of `ui`, while its rules object stays
    // bound to `api`.
    api.CloneCursorOf(ui);
    EXPECT_EQ(api.Rules(), own);
    EXPECT_EQ(&rulesOf(api)->DataTable(), &api);
    api.Append();
    api.SetValue("id", QStringLiteral("A"));
    api.Post();
    // The row posted through `api` is counted by `ui` because they share rows, yet the post is
    // heard by the rules of the cursor that made it.
    EXPECT_EQ(ui.RecordCount(), 1);
    EXPECT_EQ(rulesOf(api)->Posts, 1);
    EXPECT_EQ(rulesOf(ui)->Posts, 0);
}
