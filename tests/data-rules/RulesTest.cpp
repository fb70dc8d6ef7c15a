// The program's client rules: what a post completes and cleans, what a delete refuses and
// removes with the row, the events and window messages raised inside the hooks.
#include <functional>
#include <memory>
#include <QApplication>
#include <QBuffer>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include "core/Fxn.Cli.FormBroadcast.h"
#include "core/Fxn.Cli.Services.Events.h"
#include "core/Fxn.Cli.Services.Strings.h"
#include "core/base/u_Fxn_Utils.h"
#include "data/client/Fxn.Cli.Schemas.Fxn5.Custom.h"
#include "data/client/Fxn.Data.Builds.h"
#include "data/client/Fxn.Data.ClientTables.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Keywords.h"
#include "data/client/Fxn.Data.KeywordsMeta.h"
#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.Status.h"
#include "data/client/Fxn.Data.Tags.h"
#include "data/client/Fxn.Data.Topics.h"
#include "data/client/Fxn.Data.TopicsContent.h"
#include "data/client/Fxn.Data.TopicsKeywords.h"
#include "data/client/Fxn.Data.TopicsMeta.h"
#include "data/client/Fxn.Data.TopicsProperties.h"
#include "platform/container/Container.h"

using namespace fxn;
using dataset::TDAMemTable;

namespace {

const QString kRootTopic = QString::fromLatin1(kFxnRootTopicId);
const QString kRootKeyword = QString::fromLatin1(TFxnKeywords::RootKeywordId);
const QString kYearLong = QStringLiteral("09911E0E49C44D75A706105FB8797E5A");

IFxnCliServiceEvents& events() {
    return container::ServiceLocator::global().resolve<IFxnCliServiceEvents>();
}

// A client table with its rules, holding the given rows as read from the server.
std::unique_ptr<TDAMemTable> tableWith(const QString& aName,
                                       const std::vector<QVariantMap>& aRows) {
    auto table = data::CreateClientTable(aName);
    dataset::TDATableData data;
    data.Schema = data::ClientTableDef(aName);
    for (const QVariantMap& row : aRows) {
        std::vector<QVariant> values;
        for (const dataset::FieldDef& f : data.Schema.fields) values.push_back(row.value(f.name));
        data.Rows.push_back(values);
    }
    table->LoadData(data);
    return table;
}

void setAll(TDAMemTable& aTable, const QVariantMap& aValues) {
    for (auto it = aValues.begin(); it != aValues.end(); ++it)
        aTable.SetValue(it.key(), it.value());
}

struct PostCase {
    const char* name;
    const char* table;
    QVariantMap stored;  // a row read from the server, edited; empty: a new row
    QVariantMap set;
    const char* field;
    QVariant expected;
};

}  // namespace

// No data connection here: the rules that need none.
TEST(ClientRules, PostCompletesAndCleansTheRow) {
    const QVariantMap storedTopic{{"idtopics", "T1"}, {"caption", "a\tb"}, {"order", 1}};
    const PostCase cases[] = {
        {"topic without caption", "topics", {}, {{"idtopics", "T1"}}, "caption", "New topic"},
        {"new caption cleaned",
         "topics",
         {},
         {{"idtopics", "T1"}, {"caption", QString::fromUtf8("a\tb\nc\rd\fe\u00a0f")}},
         "caption",
         "abcde f"},
        {"changed caption cleaned", "topics", storedTopic, {{"caption", "x\ty"}}, "caption", "xy"},
        {"unchanged caption kept", "topics", storedTopic, {{"order", 2}}, "caption", "a\tb"},
        {"icon below -1", "topics", {}, {{"idtopics", "T1"}, {"iconindex", -5}}, "iconindex", -1},
        {"icon -1 kept", "topics", {}, {{"idtopics", "T1"}, {"iconindex", -1}}, "iconindex", -1},
        {"icon 3 kept", "topics", {}, {{"idtopics", "T1"}, {"iconindex", 3}}, "iconindex", 3},
        {"icon null",
         "topics",
         {},
         {{"idtopics", "T1"}, {"iconindex", QVariant()}},
         "iconindex",
         -1},
        {"kind null", "topics", {}, {{"idtopics", "T1"}, {"kind", QVariant()}}, "kind", 0},
        {"root always visible",
         "topics",
         {{"idtopics", kRootTopic}, {"visibility", 0}},
         {{"visibility", 1}},
         "visibility",
         0},
        {"other topic hidden",
         "topics",
         {},
         {{"idtopics", "T1"}, {"visibility", 2}},
         "visibility",
         2},
        {"root keyword caption",
         "keywords",
         {{"idkeywords", kRootKeyword}, {"caption", "Project keywords"}},
         {{"caption", "Mine\t"}},
         "caption",
         "Project keywords"},
        {"keyword caption cleaned",
         "keywords",
         {},
         {{"idkeywords", "K1"}, {"caption", "k\tw"}},
         "caption",
         "kw"},
        {"extension .PNG",
         "libraryitems",
         {},
         {{"idlibraryitems", "L"}, {"extension", ".PNG"}},
         "extension",
         "png"},
        {"extension Png",
         "libraryitems",
         {},
         {{"idlibraryitems", "L"}, {"extension", "Png"}},
         "extension",
         "png"},
        {"two points",
         "libraryitems",
         {},
         {{"idlibraryitems", "L"}, {"extension", "..P"}},
         "extension",
         ".p"},
        {"non-ASCII letters keep their case",
         "libraryitems",
         {},
         {{"idlibraryitems", "L"}, {"extension", QString::fromUtf8("\u00c4B")}},
         "extension",
         QString::fromUtf8("\u00c4b")},
        {"no path separators",
         "libraryitems",
         {},
         {{"idlibraryitems", "L"}, {"extension", "a/b\\c"}},
         "extension",
         "abc"},
        {"item caption cleaned",
         "libraryitems",
         {},
         {{"idlibraryitems", "L"}, {"caption", "p\ti"}},
         "caption",
         "pi"},
        {"system variable caption",
         "libraryitems",
         {},
         {{"idlibraryitems", kYearLong}, {"kind", 4}, {"caption", "Anything"}, {"source", 2}},
         "caption",
         "Year - long"},
        {"system variable source",
         "libraryitems",
         {},
         {{"idlibraryitems", kYearLong}, {"kind", 4}, {"source", 3}},
         "source",
         1},
        {"unknown system variable",
         "libraryitems",
         {},
         {{"idlibraryitems", "NOTBUILTIN"}, {"kind", 4}, {"caption", "Anything"}},
         "caption",
         ""},
        {"unnamed build",
         "builds",
         {},
         {{"idbuilds", "B"}, {"kind", "html"}},
         "name",
         "Build html documentation"},
        {"named build",
         "builds",
         {},
         {{"idbuilds", "B"}, {"kind", "html"}, {"name", "Mine\t"}},
         "name",
         "Mine"},
        {"program version",
         "fxnmeta",
         {},
         {{"key", "FxnVersion"}, {"value", "0.0"}},
         "value",
         ProgramVersionText},
        {"other meta key", "fxnmeta", {}, {{"key", "Other"}, {"value", "0.0"}}, "value", "0.0"},
    };
    for (const PostCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto table = tableWith(QLatin1String(c.table), c.stored.isEmpty()
                                                           ? std::vector<QVariantMap>{}
                                                           : std::vector<QVariantMap>{c.stored});
        if (c.stored.isEmpty())
            table->Append();
        else
            table->Edit();
        setAll(*table, c.set);
        table->Post();
        EXPECT_EQ(table->Value(QLatin1String(c.field)).toString(), c.expected.toString());
    }
}

TEST(ClientRules, BuildNameGetterOfTheAdvancedInterface) {
    auto builds = tableWith(QStringLiteral("builds"), {{{"idbuilds", "B"}, {"kind", "pdf"}}});
    data::IAdvancedBuilds& typed = data::TypedTable<data::IAdvancedBuilds>(*builds);
    EXPECT_EQ(typed.GetnameValue(), QStringLiteral("Build pdf documentation"));
    EXPECT_TRUE(builds->Value(QStringLiteral("name")).toString().isEmpty());
    // Every table answers its advanced interface.
#define FXN_CHECK_ADVANCED(name, table, iid)                                 \
    EXPECT_NE(dynamic_cast<data::IAdvanced##name*>(                          \
                  data::CreateClientTable(QStringLiteral(#table))->Rules()), \
              nullptr)                                                       \
        << #table;
    FXN_ADVANCED_INTERFACES(FXN_CHECK_ADVANCED)
#undef FXN_CHECK_ADVANCED
    auto status = data::CreateClientTable(QStringLiteral("status"));
    EXPECT_NO_THROW(data::TypedTable<data::IAdvancedstatus>(*status));
    EXPECT_THROW(data::TypedTable<data::IAdvancedTopics>(*status), dataset::EDADataError);
}

TEST(ClientRules, RefusedDeletionsRaiseTheirTextsAndKeepTheRow) {
    struct DeleteCase {
        const char* table;
        QVariantMap row;
        const char* text;
    };
    const DeleteCase cases[] = {
        {"fxnmeta", {{"key", "FxnVersion"}}, "This Folionix system key can't be deleted."},
        {"fxnmeta", {{"key", "SchemaVersion"}}, "This Folionix system key can't be deleted."},
        {"status",
         {{"idstatus", "921423C5A2124942A3A5AD9457115AB4"}},
         "The \"Complete\" status can't be deleted."},
        {"topics", {{"idtopics", kRootTopic}}, "Project topic can't be deleted."},
        {"libraryitems",
         {{"idlibraryitems", kYearLong}, {"kind", 4}},
         "System variables can't be deleted."},
    };
    for (const DeleteCase& c : cases) {
        SCOPED_TRACE(c.text);
        auto table = tableWith(QLatin1String(c.table), {c.row});
        try {
            table->Delete();
            ADD_FAILURE() << "deleted";
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), c.text);
        }
        EXPECT_EQ(table->RecordCount(), 1);
        EXPECT_FALSE(table->HasPendingChanges());
    }
    // Other rows of the same tables go.
    auto meta = tableWith(QStringLiteral("fxnmeta"), {{{"key", "Other"}}});
    meta->Delete();
    EXPECT_EQ(meta->RecordCount(), 0);
}

// ---- against the real server library -----------------------------------------------------------

namespace {

// Counts the broadcasts it receives, by message.
struct Form : QWidget {
    std::map<int, int> got;
    bool event(QEvent* e) override {
        if (e->type() == TFxnBroadcastEvent::EventType()) {
            ++got[static_cast<TFxnBroadcastEvent*>(e)->Msg];
            return true;
        }
        return QWidget::event(e);
    }
};

class ProjectRules : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        connection = std::make_unique<TmodDataConnection>();
        ASSERT_FALSE(
            connection->Projects().NewProject(dir.filePath(QStringLiteral("r.fxn"))).isEmpty());
    }
    void TearDown() override {
        connection->Projects().CloseProject();
        connection.reset();
    }
    TDAMemTable& api(const char* aName) { return connection->DoGetTable_API(QLatin1String(aName)); }
    TDAMemTable& ui(const char* aName) { return connection->DoGetTable_UI(QLatin1String(aName)); }
    // Rows of the API table whose field holds the value.
    int rowsWith(const char* aTable, const char* aField, const QString& aValue) {
        TDAMemTable& t = api(aTable);
        int n = 0;
        for (t.First(); !t.Eof(); t.Next())
            if (t.Value(QLatin1String(aField)).toString() == aValue) ++n;
        return n;
    }

    QTemporaryDir dir;
    std::unique_ptr<TmodDataConnection> connection;
};

}  // namespace

TEST_F(ProjectRules, EveryPostIsStampedWithTheOpenProject) {
    const QString project = connection->Projects().GetProjectId();
    const QString topic = connection->Topics().CreateTopic();
    const QString keyword = connection->Keywords().CreateKeyword();
    connection->TopicsMeta().SetItemMetaStringValue(topic, QStringLiteral("k"),
                                                    QStringLiteral("v"));
    connection->TopicsKeywords().AssociateTopicWithKeyword(topic, keyword);
    for (const char* table : {"topics", "keywords", "topicsmeta", "topics_keywords"}) {
        SCOPED_TRACE(table);
        TDAMemTable& t = api(table);
        ASSERT_FALSE(t.IsEmpty());
        for (t.First(); !t.Eof(); t.Next())
            EXPECT_EQ(t.Value(QStringLiteral("idproject")).toString(), project);
    }
}

TEST_F(ProjectRules, DeletingATopicRemovesWhatHangsOnIt) {
    TFxnTopics& topics = connection->Topics();
    const QString doomed = topics.CreateTopic();
    const QString kept = topics.CreateTopic();
    const QString keyword = connection->Keywords().CreateKeyword();
    connection->Tags().CreateTag(QStringLiteral("t"));
    for (const QString& id : {doomed, kept}) {
        QBuffer content;
        content.setData("text");
        content.open(QIODevice::ReadOnly);
        connection->TopicsContent().SetTopicContent(id, &content);
        connection->TopicsMeta().SetItemMetaStringValue(id, QStringLiteral("k"),
                                                        QStringLiteral("v"));
        connection->TopicsKeywords().AssociateTopicWithKeyword(id, keyword);
        connection->TopicsProperties().SetTopicCustomPropertyValue(id, QStringLiteral("p"),
                                                                   QStringLiteral("v"));
        connection->TopicsTags().AssociateTopicWithTag(id, QStringLiteral("t"));
    }
    int propertyEvents = 0;
    QString lastTopic = QStringLiteral("none");
    auto h = events().OnTopicCustomPropertiesChanged().Add([&](const QString& id) {
        ++propertyEvents;
        lastTopic = id;
    });
    EXPECT_TRUE(topics.DeleteTopic(doomed));
    events().OnTopicCustomPropertiesChanged().Remove(h);

    EXPECT_FALSE(connection->TopicsContent().HasPendingContent(doomed));
    EXPECT_TRUE(connection->TopicsContent().HasPendingContent(kept));
    for (const auto& [table, field] :
         std::vector<std::pair<const char*, const char*>>{{"topicsmeta", "idtopic"},
                                                          {"topics_keywords", "idtopic"},
                                                          {"topicsproperties", "idtopic"},
                                                          {"topics_tags", "idtopic"}}) {
        SCOPED_TRACE(table);
        EXPECT_EQ(rowsWith(table, field, doomed), 0);
        EXPECT_EQ(rowsWith(table, field, kept), 1);
    }
    EXPECT_EQ(rowsWith("topics", "idtopics", doomed), 0);
    EXPECT_EQ(propertyEvents, 1);
    EXPECT_TRUE(lastTopic.isEmpty());

    // The root refuses and keeps everything.
    TDAMemTable& t = api("topics");
    ASSERT_TRUE(t.Locate(QStringLiteral("idtopics"), {kRootTopic}));
    EXPECT_THROW(t.Delete(), fxn::Exception);
    EXPECT_EQ(rowsWith("topics", "idtopics", kRootTopic), 1);
}

TEST_F(ProjectRules, DeletingAKeywordRemovesItsMetaAndLinks) {
    const QString topic = connection->Topics().CreateTopic();
    const QString doomed = connection->Keywords().CreateKeyword();
    const QString kept = connection->Keywords().CreateKeyword();
    for (const QString& k : {doomed, kept}) {
        connection->KeywordsMeta().SetItemMetaStringValue(k, QStringLiteral("k"),
                                                          QStringLiteral("v"));
        connection->TopicsKeywords().AssociateTopicWithKeyword(topic, k);
    }
    EXPECT_TRUE(connection->Keywords().DeleteKeyword(doomed));
    EXPECT_EQ(rowsWith("keywordsmeta", "idkeywords", doomed), 0);
    EXPECT_EQ(rowsWith("topics_keywords", "idkeyword", doomed), 0);
    EXPECT_EQ(rowsWith("keywordsmeta", "idkeywords", kept), 1);
    EXPECT_EQ(rowsWith("topics_keywords", "idkeyword", kept), 1);
}

TEST_F(ProjectRules, StatusPostsAndDeletesRaiseTheListEventOnceEach) {
    TDAMemTable& status = api("status");
    int changed = 0;
    auto h = events().OnStatusListChanged().Add([&] { ++changed; });
    status.Append();
    status.SetValue(QStringLiteral("idstatus"), QStringLiteral("S1"));
    status.SetValue(QStringLiteral("caption"), QStringLiteral("Draft"));
    status.Post();
    EXPECT_EQ(changed, 1);
    status.Edit();
    status.SetValue(QStringLiteral("caption"), QStringLiteral("Draft 2"));
    status.Post();
    EXPECT_EQ(changed, 2);
    status.Delete();
    EXPECT_EQ(changed, 3);
    ASSERT_TRUE(status.Locate(QStringLiteral("idstatus"),
                              {QString::fromLatin1(TFxnStatus::DefaultStatusId)}));
    EXPECT_THROW(status.Delete(), fxn::Exception);
    EXPECT_EQ(changed, 3);
    events().OnStatusListChanged().Remove(h);
}

TEST_F(ProjectRules, LibraryPostsAndDeletesAskTheCache) {
    QStringList invalidated, deleted;
    auto hi = events().OnLibraryItemCacheInvalidationNeeded().Add(
        [&](const QStringList& ids) { invalidated += ids; });
    auto hd = events().OnLibraryItemCacheDeletionNeeded().Add(
        [&](const QStringList& ids) { deleted += ids; });
    TDAMemTable& items = api("libraryitems");
    items.Append();
    setAll(items, {{"idlibraryitems", "L1"}, {"caption", "c"}, {"kind", 5}, {"source", 1}});
    items.Post();
    EXPECT_EQ(invalidated, QStringList{"L1"});
    items.Delete();
    EXPECT_EQ(deleted, QStringList{"L1"});
    events().OnLibraryItemCacheInvalidationNeeded().Remove(hi);
    events().OnLibraryItemCacheDeletionNeeded().Remove(hd);
}

TEST_F(ProjectRules, FieldChangesPostTheirWindowMessages) {
    Form form;
    auto posted = [&](int aMsg) {
        form.got.clear();
        QApplication::processEvents();
        return form.got[aMsg];
    };
    TFxnTopics& topics = connection->Topics();
    const QString other = topics.CreateTopic();
    QApplication::processEvents();

    topics.SetTopicCaption(other, QStringLiteral("Other"));
    EXPECT_EQ(posted(CM_ProjectTitleChanged), 0);
    // Through the API table (a data-access class) and through the window's table alike.
    topics.SetTopicCaption(kRootTopic, QStringLiteral("Title"));
    EXPECT_EQ(posted(CM_ProjectTitleChanged), 1);
    TDAMemTable& uiTopics = ui("topics");
    ASSERT_TRUE(uiTopics.Locate(QStringLiteral("idtopics"), {kRootTopic}));
    uiTopics.Edit();
    uiTopics.SetValue(QStringLiteral("caption"), QStringLiteral("Title 2"));
    uiTopics.Post();
    EXPECT_EQ(posted(CM_ProjectTitleChanged), 1);

    connection->Projects().SetProjectAuthor(QStringLiteral("Someone"));
    EXPECT_EQ(posted(CM_ProjectFieldsChanged), 1);
    EXPECT_EQ(form.got[CM_ProjectTitleChanged], 0);
    connection->Projects().SetProjectLanguage(1031);
    EXPECT_EQ(posted(CM_ProjectFieldsChanged), 0);
}

TEST_F(ProjectRules, RuledChangesSurviveSaveAndReopen) {
    const QString file = connection->Projects().GetProjectName();
    TDAMemTable& topics = api("topics");
    topics.Append();
    setAll(topics, {{"idtopics", "T1"}, {"idparent", kRootTopic}, {"iconindex", -7}});
    topics.Post();
    TDAMemTable& items = api("libraryitems");
    items.Append();
    setAll(items, {{"idlibraryitems", "L1"},
                   {"caption", "c\t"},
                   {"kind", 1},
                   {"source", 1},
                   {"extension", ".JPG"}});
    items.Post();
    TDAMemTable& builds = api("builds");
    builds.Append();
    setAll(builds, {{"idbuilds", "B1"}, {"kind", "html"}, {"order", 9}});
    builds.Post();
    connection->Projects().SaveProject();
    connection->Projects().CloseProject();
    ASSERT_FALSE(connection->Projects().OpenProject(file, false).isEmpty());

    ASSERT_TRUE(api("topics").Locate(QStringLiteral("idtopics"), {QStringLiteral("T1")}));
    EXPECT_EQ(api("topics").Value(QStringLiteral("caption")).toString(),
              QStringLiteral("New topic"));
    EXPECT_EQ(api("topics").Value(QStringLiteral("iconindex")).toInt(), -1);
    ASSERT_TRUE(
        api("libraryitems").Locate(QStringLiteral("idlibraryitems"), {QStringLiteral("L1")}));
    EXPECT_EQ(api("libraryitems").Value(QStringLiteral("extension")).toString(),
              QStringLiteral("jpg"));
    EXPECT_EQ(api("libraryitems").Value(QStringLiteral("caption")).toString(), QStringLiteral("c"));
    ASSERT_TRUE(api("builds").Locate(QStringLiteral("idbuilds"), {QStringLiteral("B1")}));
    EXPECT_EQ(api("builds").Value(QStringLiteral("name")).toString(),
              QStringLiteral("Build html documentation"));
    EXPECT_EQ(api("builds").Value(QStringLiteral("idproject")).toString(),
              connection->Projects().GetProjectId());
}
