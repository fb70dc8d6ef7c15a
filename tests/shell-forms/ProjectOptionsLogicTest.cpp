// The project options' reads, writes and rules over an in-memory store.
#include <gtest/gtest.h>

#include <QHash>
#include <QVariant>

#include "data/client/Fxn.Data.ProjectOptions.h"

using namespace fxn;

namespace {

// A project in memory that records every write as "key=value".
class MemoryStore : public IFxnProjectOptionsStore {
public:
    bool Open = true;
    // Keyed by the number of the field, which is also what the write log shows: a change of the
    // author is logged as field2.
    QHash<int, QString> Fields;
    int Lang = 1033, Chars = 0;
    QHash<QString, QVariant> Meta;
    // Each pair is the caption first, then the id.
    std::vector<std::pair<QString, QString>> TopicList, StatusList;
    QStringList TagList;
    QStringList Writes;
    // The store keeps titles trimmed, as a rule of the table may change a value.
    bool TrimTitle = false;

    bool IsOpen() override { return Open; }
    QString Field(TFxnProjectField f) override { return Fields.value(int(f)); }
    void SetField(TFxnProjectField f, const QString& v) override {
        // Only the stored value is trimmed. The log line below keeps what was passed in, so a test
        // can tell the two apart.
        Fields[int(f)] = TrimTitle && f == TFxnProjectField::Title ? v.trimmed() : v;
        Writes << QStringLiteral("field%1=%2").arg(int(f)).arg(v);
    }
    int Language() override { return Lang; }
    void SetLanguage(int v) override {
        Lang = v;
        Writes << QStringLiteral("language=%1").arg(v);
    }
    int Charset() override { return Chars; }
    void SetCharset(int v) override {
        Chars = v;
        Writes << QStringLiteral("charset=%1").arg(v);
    }
    // The caller's default is returned only while the key is absent, so an empty Meta behaves like
    // a project that never stored these options.
    int MetaInt(const QString& k, int d) override { return Meta.value(k, d).toInt(); }
    void SetMetaInt(const QString& k, int v) override { write(k, v); }
    bool MetaBool(const QString& k, bool d) override { return Meta.value(k, d).toBool(); }
    void SetMetaBool(const QString& k, bool v) override { write(k, v); }
    QString MetaString(const QString& k) override { return Meta.value(k).toString(); }
    void SetMetaString(const QString& k, const QString& v) override { write(k, v); }
    QStringList MetaList(const QString& k) override { return Meta.value(k).toStringList(); }
    void SetMetaList(const QString& k, const QStringList& v) override {
        // Lists do not go through write(): a QVariant holding several strings turns into an empty
        // string, so the log line is joined with commas here.
        Meta[k] = v;
        Writes << k + QLatin1Char('=') + v.join(QLatin1Char(','));
    }
    std::vector<std::pair<QString, QString>> Topics() override { return TopicList; }
    std::vector<std::pair<QString, QString>> Statuses() override { return StatusList; }
    QStringList Tags() override { return TagList; }
    IFxnDictionaries* Dictionaries() override { return nullptr; }
    // Logged like a write, so a case that expects an exact list also fails when a synchronization
    // was started unasked.
    void SynchronizeAllHelpIds() override { Writes << QStringLiteral("sync"); }

private:
    void write(const QString& k, const QVariant& v) {
        Meta[k] = v;
        // A bool is logged as true or false and a number in decimal, as in
        // SynchronizeHelpId=false.
        Writes << k + QLatin1Char('=') + v.toString();
    }
};

// Tests what the project options read, how they correct stored values and what they write, with
// MemoryStore in place of a project. SetUp() fills the store, loads the logic and empties the log,
// so Writes then holds only what the test itself causes. The logic keeps the loaded values, so a
// test that changes the store directly must call Load() or ReloadTitle() before it looks at them.
struct ProjectOptions : ::testing::Test {
    MemoryStore store;
    // Declared after store, because members are initialized in order and the logic is built on the
    // store.
    ProjectOptionsLogic logic{store};
    void SetUp() override {
        store.Fields[int(TFxnProjectField::Title)] = "Guide";
        store.Fields[int(TFxnProjectField::Author)] = "Ann";
        // Lower case on purpose: the topic list has this id as AB12.
        store.Fields[int(TFxnProjectField::DefaultTopic)] = "ab12";
        store.TopicList = {{"Welcome", "AB12"}, {"Basics", "CD34"}, {"Appendix", "EF56"}};
        store.StatusList = {{"Draft", "S1"}, {"Done", "S2"}};
        store.TagList = {"web", "print"};
        logic.Load();
        store.Writes.clear();
    }
};

}  // namespace

TEST_F(ProjectOptions, LoadingShowsTheStoredValuesAndTheDefaultsOfANewProject) {
    EXPECT_EQ(logic.Value(TFxnProjectField::Title), "Guide");
    EXPECT_EQ(logic.Value(TFxnProjectField::Author), "Ann");
    // Choices sorted by caption; the default topic found without regard to case.
    ASSERT_EQ(logic.TopicChoices().size(), 3u);
    EXPECT_EQ(logic.TopicChoices()[0].first, "Appendix");
    // Sorted by caption the choices are Appendix, Basics, Welcome, so ab12 is found as Welcome at
    // index 2.
    EXPECT_EQ(logic.DefaultTopicIndex(), 2);
    EXPECT_TRUE(logic.SynchronizeHelpId());
    EXPECT_TRUE(logic.CompressIncludedPictures());
    const TFxnDefaultTopicProperties& d = logic.Defaults();
    EXPECT_EQ(d.Kind, 0);
    EXPECT_EQ(d.Icon, -1);
    EXPECT_EQ(d.Status, "S1");  // no stored status: the first one
    // Entry 0 stands for all builds, followed by the tags web and print. Without a stored list,
    // all builds is checked.
    EXPECT_EQ(logic.BuildChecks(), (std::vector<bool>{true, false, false}));
    EXPECT_TRUE(store.Writes.isEmpty());  // reading writes nothing
}

TEST_F(ProjectOptions, StoredDefaultsOutsideTheirListsAreShownAsTheNearestChoice) {
    struct Case {
        const char* key;
        QVariant stored;
        // Kinds run from 0 to 3, so 7 becomes 3 and -2 becomes 0, and a header of 9 becomes 2.
        // Icons are not moved to the nearest number: 41 is kept, but 42 becomes -1. An unknown
        // status gives the first in the list, S1.
        int kind, header, icon;
        const char* status;
    };
    const Case cases[] = {
        {"TDP_Kind", 7, 3, 0, -1, "S1"},    // past the last kind: the last
        {"TDP_Kind", -2, 0, 0, -1, "S1"},   // below the first: the first
        {"TDP_Header", 9, 0, 2, -1, "S1"},  //
        {"TDP_Icon", 42, 0, 0, -1, "S1"},   // no such custom icon: the default icon
        {"TDP_Icon", 41, 0, 0, 41, "S1"},   //
        {"TDP_Status", "S2", 0, 0, -1, "S2"}, {"TDP_Status", "gone", 0, 0, -1, "S1"},
    };
    for (const Case& c : cases) {
        // Only one key is stored per case, so the other values must come out as their defaults.
        store.Meta.clear();
        store.Meta[c.key] = c.stored;
        logic.Load();
        const TFxnDefaultTopicProperties& d = logic.Defaults();
        EXPECT_EQ(d.Kind, c.kind) << c.key;
        EXPECT_EQ(d.Header, c.header) << c.key;
        EXPECT_EQ(d.Icon, c.icon) << c.key;
        EXPECT_EQ(d.Status, c.status) << c.key;
    }
}

TEST_F(ProjectOptions, EachEditWritesAtOnceAndOnlyWhatChanged) {
    using F = TFxnProjectField;
    struct Case {
        const char* name;
        std::function<void(ProjectOptionsLogic&)> edit;
        // The complete list of expected writes; an empty one means that the edit must not reach
        // the store. Values outside the range, such as kind 4 or footer -1, are dropped, while the
        // comment is written even when it is as empty as before.
        QStringList writes;
    };
    const Case cases[] = {
        {"author changed", [](auto& l) { l.SetField(F::Author, "Bob"); }, {"field2=Bob"}},
        {"author as stored", [](auto& l) { l.SetField(F::Author, "Ann"); }, {}},
        {"comment as typed", [](auto& l) { l.SetField(F::Comment, ""); }, {"field6="}},
        {"default topic", [](auto& l) { l.SetField(F::DefaultTopic, "CD34"); }, {"field1=CD34"}},
        {"no default topic", [](auto& l) { l.SetField(F::DefaultTopic, ""); }, {}},
        {"title as stored", [](auto& l) { l.SetTitle("Guide"); }, {}},
        {"language", [](auto& l) { l.SetLanguage(1031); }, {"language=1031"}},
        {"charset", [](auto& l) { l.SetCharset(238); }, {"charset=238"}},
        {"help id sync",
         [](auto& l) { l.SetSynchronizeHelpId(false); },
         {"SynchronizeHelpId=false"}},
        {"pictures",
         [](auto& l) { l.SetCompressIncludedPictures(false); },
         {"CompressIncludedPics=false"}},
        {"kind", [](auto& l) { l.SetDefaultKind(3); }, {"TDP_Kind=3"}},
        {"kind out of range", [](auto& l) { l.SetDefaultKind(4); }, {}},
        {"header", [](auto& l) { l.SetDefaultHeader(2); }, {"TDP_Header=2"}},
        {"footer below range", [](auto& l) { l.SetDefaultFooter(-1); }, {}},
        {"visibility", [](auto& l) { l.SetDefaultVisibility(1); }, {"TDP_Visibility=1"}},
        {"url", [](auto& l) { l.SetDefaultFileOrUrl("https://x"); }, {"TDP_FileOrUrl=https://x"}},
        {"header text", [](auto& l) { l.SetDefaultHeaderText("H"); }, {"TDP_HeaderText=H"}},
        {"footer text", [](auto& l) { l.SetDefaultFooterText("F"); }, {"TDP_FooterText=F"}},
        {"status", [](auto& l) { l.SetDefaultStatus("S2"); }, {"TDP_Status=S2"}},
        {"icon", [](auto& l) { l.SetDefaultIcon(5); }, {"TDP_Icon=5"}},
        {"icon past the custom ones", [](auto& l) { l.SetDefaultIcon(99); }, {"TDP_Icon=-1"}},
        {"a tag", [](auto& l) { l.ClickBuildEntry(2); }, {"TDP_IncludedInBuilds=print"}},
        {"no such entry", [](auto& l) { l.ClickBuildEntry(3); }, {}},
    };
    for (const Case& c : cases) {
        // Restores the title, author and default topic, but keeps what earlier cases stored under
        // Meta, so the order of the cases matters. The icon case with 99 starts from the 5 stored
        // just before it and therefore has a change to -1 to write.
        SetUp();
        c.edit(logic);
        EXPECT_EQ(store.Writes, c.writes) << c.name;
    }
}

TEST_F(ProjectOptions, TheTitleShowsWhatTheStoreKept) {
    store.TrimTitle = true;
    // The value returned is the one the store kept, "Manual", although the log shows that the text
    // was passed on with its blanks.
    EXPECT_EQ(logic.SetTitle("  Manual "), "Manual");
    EXPECT_EQ(store.Writes, QStringList{"field0=  Manual "});
    // A rename of the root topic elsewhere: reloading shows it.
    store.Fields[int(TFxnProjectField::Title)] = "Handbook";
    logic.ReloadTitle();
    EXPECT_EQ(logic.Value(TFxnProjectField::Title), "Handbook");
}

TEST_F(ProjectOptions, WithoutAnOpenProjectNothingIsReadOrWritten) {
    store.Open = false;
    store.Fields[int(TFxnProjectField::Title)] = "Other";
    logic.Load();
    // Load() on a closed project leaves the earlier values alone: the store now says "Other", but
    // the title is still the one from SetUp().
    EXPECT_EQ(logic.Value(TFxnProjectField::Title), "Guide");
    logic.SetTitle("New");
    logic.SetField(TFxnProjectField::Author, "Bob");
    logic.SetDefaultKind(1);
    logic.SetDefaultIcon(2);
    logic.ClickBuildEntry(1);
    EXPECT_TRUE(store.Writes.isEmpty());
}

TEST_F(ProjectOptions, IncludedInBuildsKeepsAllBuildsOrTheTags) {
    struct Case {
        // Index 0 is "All Builds" and the tags follow. After a click inside the list, either that
        // entry or at least one tag is checked, never both and never none.
        std::vector<bool> before;
        int clicked;
        std::vector<bool> after;
    };
    const Case cases[] = {
        {{true, false, false}, 0, {true, false, false}},  // "All Builds" stays checked
        {{true, false, false}, 1, {false, true, false}},  // a tag replaces "All Builds"
        {{false, true, false}, 1, {true, false, false}},  // the last tag off: all builds again
        {{false, true, true}, 0, {true, false, false}},   // "All Builds" clears the tags
        {{false, true, true}, 2, {false, true, false}},
        {{true, false}, 5, {true, false}},  // outside the list: unchanged
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProjectOptionsLogic::BuildTagsAfterClick(c.before, c.clicked), c.after)
            << c.clicked;
    // The stored list follows the clicks.
    store.Meta["TDP_IncludedInBuilds"] = QStringList{"print"};
    logic.Load();
    EXPECT_EQ(logic.BuildChecks(), (std::vector<bool>{false, false, true}));
    logic.ClickBuildEntry(1);
    // The tags are kept in the order of the tag list, not of the clicks: print was stored first,
    // web was clicked later, and web still comes first.
    EXPECT_EQ(logic.Defaults().IncludedInBuilds, (QStringList{"web", "print"}));
    logic.ClickBuildEntry(0);
    // All builds is stored as an empty list, so the log line has nothing after the equals sign.
    EXPECT_TRUE(logic.Defaults().IncludedInBuilds.isEmpty());
    EXPECT_EQ(store.Writes.last(), "TDP_IncludedInBuilds=");
}

TEST(ProjectOptionsShown, TheBoxesOfTheDefaultPropertiesFollowTheChoices) {
    using L = ProjectOptionsLogic;
    EXPECT_FALSE(L::ShowsFileOrUrl(0));
    EXPECT_FALSE(L::ShowsFileOrUrl(1));
    // Kinds 2 and 3 share one box, and the label tells which is meant: a URL for 2, a file for 3.
    EXPECT_TRUE(L::ShowsFileOrUrl(2));
    EXPECT_TRUE(L::ShowsFileOrUrl(3));
    EXPECT_STREQ(L::FileOrUrlLabel(2), "URL :");
    EXPECT_STREQ(L::FileOrUrlLabel(3), "File :");
    // Choice 2 brings up the box for custom text; choice 1 does not.
    EXPECT_TRUE(L::ShowsCustomText(2));
    EXPECT_FALSE(L::ShowsCustomText(1));
}
