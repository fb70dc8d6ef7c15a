// The topic editor's rules over a store that records what it is asked to write: when the content
// goes back to the topic, what a topic shows, the writes of the URL and file path edits and the
// kind links, the breadcrumb and where topic and navigation links lead.
#include <gtest/gtest.h>

#include <QMap>

#include "shell/editor/u_Cli_TopicEditorLogic.h"

using namespace fxn;

namespace {

// A project of a few topics; writes are logged one line each.
class Store : public IFxnTopicEditorStore {
public:
    QStringList Log;
    bool Open = true;
    bool Busy = false;
    QMap<QString, QString> Parent{{"root", ""}, {"a", "root"}, {"b", "a"}, {"c", "root"}};
    QMap<QString, int> Kind{{"a", 0}, {"b", 2}, {"c", 7}};
    QMap<QString, QString> Url{{"b", "https://example.org"}};

    bool ProjectOpen() override { return Open; }
    bool ProjectBusy() override { return Busy; }
    bool ServerMode() override { return false; }
    void SetProjectModified() override {
        if (Open) Log << "modified";
    }
    QString ProjectFolder() override { return {}; }
    QString DefaultTopic() override { return "c"; }
    QString ProjectTopic() override { return "root"; }
    QByteArray TopicContent(const QString& anId) override { return "content of " + anId.toUtf8(); }
    void SetTopicContent(const QString& anId, const QByteArray& aContent) override {
        Log << "store " + anId + " " + QString::fromUtf8(aContent);
    }
    int TopicKind(const QString& anId) override { return Kind.value(anId); }
    void SetTopicKind(const QString& anId, int aKind) override {
        Log << QStringLiteral("kind %1 %2").arg(anId).arg(aKind);
    }
    int TopicHeaderKind(const QString& anId) override { return anId == "b" ? 2 : 0; }
    int TopicFooterKind(const QString& anId) override { return anId == "b" ? 1 : 0; }
    QString TopicUrl(const QString& anId) override { return Url.value(anId); }
    void SetTopicUrl(const QString& anId, const QString& aUrl) override {
        Log << "url " + anId + " " + aUrl;
    }
    QString TopicFile(const QString&) override { return {}; }
    void SetTopicFile(const QString& anId, const QString& aPath) override {
        Log << "file " + anId + " " + aPath;
    }
    QString TopicCaption(const QString& anId) override { return anId.toUpper(); }
    QString TopicParent(const QString& anId) override { return Parent.value(anId); }
    int TopicLevel(const QString& anId) override {
        if (!Parent.contains(anId)) return -1;
        int level = 0;
        for (QString id = anId; !Parent.value(id).isEmpty(); id = Parent.value(id)) ++level;
        return level;
    }
    TFxnTopicsInfoArray TopicOrder() override {
        TFxnTopicsInfoArray order;
        for (const char* id : {"a", "b", "c"}) {
            TFxnTopicsInfo info;
            info.Id = QString::fromLatin1(id);
            order.push_back(info);
        }
        return order;
    }
    dataset::TDAMemTable* TopicsTable() override { return nullptr; }
    IFxnDictionaries* Dictionaries() override { return nullptr; }
    IFxnTopicLockStore* LockStore() override { return nullptr; }
};

}  // namespace

// The content goes back to its topic only when it changed (or a save forces it), and at every
// way out: another topic, a save, the frame hidden. Each case runs its steps from topic "a"
// held and unchanged; the steps: e (an edit), m (changed by new style templates), s (a save),
// f (a forced save), t (topic "b" becomes current), h (hidden), o (the project closes).
TEST(TopicEditorLogic, StoresTheContentOnlyWhenChangedAndOnEveryWayOut) {
    struct Case {
        const char* steps;
        QStringList expected;
    } cases[] = {
        {"s", {}},
        {"t", {}},
        {"h", {}},
        {"f", {"store a 1"}},
        {"es", {"modified", "store a 1"}},
        {"ess", {"modified", "store a 1"}},
        {"et", {"modified", "store a 1"}},
        {"eh", {"modified", "store a 1"}},
        {"ms", {"store a 1"}},
        {"ete", {"modified", "store a 1", "modified"}},
        {"etes", {"modified", "store a 1", "modified", "store b 2"}},
        {"ehs", {"modified", "store a 1"}},
        {"hf", {}},
        // Without a project nothing is written; the topic is let go all the same.
        {"oes", {}},
        {"oeh", {}},
    };
    for (const Case& c : cases) {
        Store store;
        TFxnTopicEditorLogic logic(store);
        int built = 0;
        auto content = [&built] { return QByteArray::number(++built); };
        logic.ChangeTopic("a", content);
        logic.Shown();
        for (const char* step = c.steps; *step; ++step) switch (*step) {
                case 'e':
                    logic.ContentChanged();
                    break;
                case 'm':
                    logic.MarkContentModified();
                    break;
                case 's':
                    logic.StoreContent(false, content);
                    break;
                case 'f':
                    logic.StoreContent(true, content);
                    break;
                case 't':
                    logic.ChangeTopic("b", content);
                    break;
                case 'h':
                    logic.Leave(content);
                    break;
                case 'o':
                    store.Open = false;
                    break;
            }
        EXPECT_EQ(store.Log, c.expected) << c.steps;
        if (QString(c.steps).endsWith('h')) EXPECT_TRUE(logic.CurrentTopicId().isEmpty());
    }
}

TEST(TopicEditorLogic, ShowsTheKindsPageAndTheHeaderAndFooterKinds) {
    Store store;
    TFxnTopicEditorLogic logic(store);
    EXPECT_FALSE(logic.Show()) << "no topic held";
    struct Case {
        const char* topic;
        int page, header, footer;
        QString url;
    } cases[] = {
        {"a", 0, 0, 0, ""},
        {"b", 2, 2, 1, "https://example.org"},
        {"c", 0, 0, 0, ""},  // an unknown kind shows the normal page
    };
    for (const Case& c : cases) {
        logic.ChangeTopic(c.topic, {});
        const auto shown = logic.Show();
        ASSERT_TRUE(shown) << c.topic;
        EXPECT_EQ(shown->Page, c.page) << c.topic;
        EXPECT_EQ(shown->HeaderKind, c.header) << c.topic;
        EXPECT_EQ(shown->FooterKind, c.footer) << c.topic;
        EXPECT_EQ(shown->Url, c.url) << c.topic;
    }
    store.Open = false;
    EXPECT_FALSE(logic.Show()) << "no project";
}

TEST(TopicEditorLogic, WritesEditsAndKindChangesOfTheHeldTopicOnly) {
    Store store;
    TFxnTopicEditorLogic logic(store);
    logic.CommitUrl("https://example.org/x");
    EXPECT_FALSE(logic.ConvertTo(TFxnTopicKind::Url, {}));
    EXPECT_TRUE(store.Log.isEmpty()) << "no topic held";

    logic.ChangeTopic("b", {});
    logic.CommitUrl("https://example.org");  // unchanged
    logic.CommitUrl("https://example.org/x");
    logic.CommitFilePath("guide.md");
    bool committed = false;
    EXPECT_TRUE(logic.ConvertTo(TFxnTopicKind::File, [&] {
        committed = true;
        store.Log << "commit";
    }));
    EXPECT_TRUE(committed);
    EXPECT_EQ(store.Log, QStringList({"url b https://example.org/x", "file b guide.md", "commit",
                                      "kind b 3"}));
}

TEST(TopicEditorLogic, BreadcrumbRunsFromTheTopLevelTopicDown) {
    Store store;
    TFxnTopicEditorLogic logic(store);
    EXPECT_TRUE(logic.Breadcrumb().isEmpty());
    logic.ChangeTopic("b", {});
    const QList<QPair<QString, QString>> expected{{"root", "ROOT"}, {"a", "A"}, {"b", "B"}};
    EXPECT_EQ(logic.Breadcrumb(), expected);
    // A parent chain that loops ends all the same.
    store.Parent["root"] = "b";
    store.Parent["a"] = "b";
    store.Parent["b"] = "a";
    logic.ChangeTopic("a", {});
    EXPECT_EQ(logic.Breadcrumb().size(), 10000);
}

TEST(TopicEditorLogic, TopicAndNavigationLinksLeadToTopicsOfTheTree) {
    Store store;
    TFxnTopicEditorLogic logic(store);
    logic.ChangeTopic("a", {});
    using K = TFxnHyperlinkKind;
    struct Case {
        K kind;
        const char *param1, *param2, *expected;
    } cases[] = {
        {K::hlkTopic, "b", "", "b"},
        {K::hlkTopic, "root", "", ""},     // the top-level topic is no page
        {K::hlkTopic, "missing", "", ""},  // nor is a topic the project lacks
        {K::hlkNavigation, "default", "", "c"},
        {K::hlkNavigation, "next", "", "b"},
        {K::hlkNavigation, "next", "sibling", "c"},
        {K::hlkNavigation, "parent", "", "root"},
        {K::hlkFile, "b", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(logic.LinkedTopic(c.kind, c.param1, c.param2), QString(c.expected))
            << int(c.kind) << " " << c.param1 << " " << c.param2;
    store.Open = false;
    EXPECT_EQ(logic.LinkedTopic(K::hlkTopic, "b", ""), QString());
}
