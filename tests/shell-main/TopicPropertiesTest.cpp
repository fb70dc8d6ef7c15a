// The topic properties panel: its rules over a store in memory, and the panel in the main window
// over a real project.
#include <map>

#include "MainFixture.h"
#include "data/client/Fxn.Data.TopicsProperties.h"
#include "platform/ui/InputBox.h"
#include "platform/ui/PropertyGrid.h"
#include "shell/tree/fr_Cli_TopicProperties.h"

using namespace fxn;
using L = TFxnTopicPropertiesLogic;

namespace {

// One topic's values; help ids are stored in upper case, as a data layer may change them.
class MemoryStore : public IFxnTopicPropertiesStore {
public:
    bool IsOpen() override { return true; }
    QString Description(const QString&) override { return description; }
    void SetDescription(const QString&, const QString& v) override { description = v; }
    QString HelpId(const QString&) override { return helpId; }
    // Upper case makes the stored value differ from the typed one: "intro" comes back as "INTRO",
    // so a test can tell whether the store was read again after the write.
    void SetHelpId(const QString&, const QString& v) override { helpId = v.toUpper(); }
    int HelpContext(const QString&) override { return helpContext; }
    // The stored number is one above the given one, again to tell stored from typed: 41 is read
    // back as 42.
    void SetHelpContext(const QString&, int v) override { helpContext = v + 1; }
    QString AliasesText(const QString&) override { return aliases; }
    // Skipping empty parts makes an empty text an empty list; a plain split would give one empty
    // alias.
    QStringList Aliases(const QString&) override { return aliases.split('|', Qt::SkipEmptyParts); }
    void SetAliases(const QString&, const QStringList& l) override { aliases = l.join('|'); }
    void SetAliasesText(const QString&, const QString& t) override { aliases = t; }
    bool PageBreakBefore(const QString&) override { return pageBreak; }
    void SetPageBreakBefore(const QString&, bool v) override { pageBreak = v; }
    std::vector<std::pair<QString, QString>> CustomProperties(const QString&) override {
        // The map hands its entries over sorted by name, not in the order they were added.
        return {custom.begin(), custom.end()};
    }
    bool CustomPropertyExists(const QString&, const QString& n) override {
        return custom.count(n) > 0;
    }
    void SetCustomProperty(const QString&, const QString& n, const QString& v) override {
        custom[n] = v;
    }
    bool RenameCustomProperty(const QString&, const QString& o, const QString& n) override {
        // Both names are checked before anything is written: the old one must exist and the new
        // one must be free. Without the first check, custom[o] would create an empty entry for a
        // missing name.
        if (!custom.count(o) || custom.count(n)) return false;
        custom[n] = custom[o];
        custom.erase(o);
        return true;
    }
    void DeleteCustomProperty(const QString&, const QString& n) override { custom.erase(n); }

    QString description, helpId, aliases;
    int helpContext = 0;
    bool pageBreak = false;
    std::map<QString, QString> custom;
};

}  // namespace

TEST(TopicPropertiesLogic, RowsInTheirOrderWithTheAliasesCount) {
    MemoryStore store;
    store.description = QStringLiteral("About");
    store.aliases = QStringLiteral("a|b|c");
    store.custom = {{"Owner", "Ann"}};
    L logic(store);
    QStringList shape;
    for (const L::Row& r : logic.Rows(QStringLiteral("T1")))
        shape << r.Caption + QLatin1Char('=') + r.Value.toString();
    EXPECT_EQ(shape,
              (QStringList{"System Properties=", "Description=About", "Help id=", "Help context=0",
                           "HTML Properties=", "Aliases=3 alias(es)", "Word/PDF Properties=",
                           "Page break before=false", "Custom Properties=", "Owner=Ann"}));
    // Without a topic the nine fixed rows remain. The store ignores the id and would still return
    // Owner, so it is the logic that leaves the custom row out.
    EXPECT_EQ(logic.Rows(QString()).size(), 9u);
    for (const auto& [stored, shown] : std::vector<std::pair<QString, QString>>{
             {"", "0 alias(es)"}, {"one", "1 alias(es)"}, {"a|b", "2 alias(es)"}})
        EXPECT_EQ(L::AliasesDisplay(stored), shown);
    EXPECT_TRUE(L::NewCustomRowName().startsWith(QStringLiteral("cst")));
    // The length is the 3 characters of "cst" and 32 more after them.
    EXPECT_EQ(L::NewCustomRowName().size(), 35);
}

TEST(TopicPropertiesLogic, EditsShowWhatWasStored) {
    MemoryStore store;
    L logic(store);
    // The rows are read once, before the edits, so their values are the old ones; the text
    // expected from an edit can't come from the row passed in.
    const std::vector<L::Row> rows = logic.Rows(QStringLiteral("T1"));
    auto rowNamed = [&](const char* name) {
        for (const L::Row& r : rows)
            if (r.Name == QLatin1String(name)) return r;
        // A name that is not among the rows gives a default row.
        return L::Row{};
    };
    struct Case {
        const char* row;
        QVariant typed, shown;
    } cases[] = {
        {L::kHelpId, QStringLiteral("intro"), QStringLiteral("INTRO")},
        {L::kHelpContext, 41, 42},
        {L::kDescription, QStringLiteral("Text"), QStringLiteral("Text")},
        {L::kPageBreakBefore, QStringLiteral("True"), true},
        {L::kPageBreakBefore, QStringLiteral("maybe"), false},
        {L::kAliases, QStringLiteral("x|y"), QStringLiteral("2 alias(es)")},
    };
    // The cases share one store and run in order: "True" has set the page break before "maybe" is
    // tried, so the false shown for "maybe" is a changed value and not the starting one.
    for (const Case& c : cases)
        EXPECT_EQ(logic.Edit("T1", rowNamed(c.row), c.typed), c.shown) << c.row;
    EXPECT_EQ(logic.SetAliases("T1", {"p", "q", "r"}), QStringLiteral("3 alias(es)"));
    EXPECT_EQ(store.aliases, QStringLiteral("p|q|r"));
}

TEST(TopicPropertiesLogic, CustomPropertyCommandsAndTheirRefusals) {
    MemoryStore store;
    L logic(store);
    // An empty answer means there is nothing to tell the user; a refusal comes back as the message
    // to show.
    EXPECT_TRUE(logic.AddCustomProperty("T1", "Owner").isEmpty());
    EXPECT_TRUE(store.custom.count("Owner"));
    EXPECT_EQ(logic.AddCustomProperty("T1", "Owner"),
              QStringLiteral("This property already exists. Make sure that you choose a unique "
                             "property name."));
    // An empty name is passed over without a message. The check for an empty store at the end also
    // shows that no nameless property was left behind.
    EXPECT_TRUE(logic.AddCustomProperty("T1", "").isEmpty());
    EXPECT_TRUE(logic.RenameCustomProperty("T1", "Owner", "Author").isEmpty());
    // Owner became Author on the rename before, so the old name no longer exists and the store
    // refuses.
    EXPECT_EQ(logic.RenameCustomProperty("T1", "Owner", "Other"),
              QStringLiteral("An error occurred while renaming this property. Make sure that the "
                             "property exists first."));
    EXPECT_EQ(L::DeleteQuestion("Author"),
              QStringLiteral("Delete the custom property \"Author\" ? This action cannot be "
                             "undone."));
    logic.DeleteCustomProperty("T1", "Author");
    EXPECT_TRUE(store.custom.empty());
}

namespace {

class TopicPropertiesPanel : public shelltest::MainWindow {
protected:
    void SetUp() override {
        // The panel is registered before the base fixture sets up. It gets a function rather than
        // a connection, so the connection is looked up when the function is called, not here.
        RegisterTopicPropertiesPanel([] { return TmodDataConnection::Instance(); });
        MainWindow::SetUp();
    }
    TfrmTopicProperties* panel() { return window->findChild<TfrmTopicProperties*>(); }
};

}  // namespace

TEST_F(TopicPropertiesPanel, FollowsTheTopicAndWritesEachEdit) {
    newProjectWithTopics("Props", {"One", "Two"});
    TfrmTopicProperties* p = panel();
    ASSERT_NE(p, nullptr);
    select(ids.value("One"));
    EXPECT_EQ(p->CurrentTopicId(), ids.value("One"));
    ui::PropertyGrid& grid = *p->grdCustomTopicProperties;
    // An edited help id shows the stored one.
    connection->Topics().SetTopicHelpId(ids.value("Two"), QStringLiteral("taken"));
    // Emitting the signal stands in for typing in the grid. Topic Two already holds "taken", so
    // topic One must end up with a different id, and the grid has to show that one.
    emit grid.ValueChanged(QLatin1String(L::kHelpId), QStringLiteral("taken"));
    EXPECT_EQ(grid.Value(QLatin1String(L::kHelpId)).toString(),
              connection->Topics().GetTopicHelpId(ids.value("One")));
    EXPECT_NE(grid.Value(QLatin1String(L::kHelpId)).toString(), QStringLiteral("taken"));
    // A custom property added through the toolbar appears as a row.
    auto previous = ui::InputBox::SetAnswerHook([](const QString&, const QString&, QString& v) {
        v = QStringLiteral("Owner");
        return true;
    });
    p->actnTopicCustomPropertyAdd->trigger();
    shelltest::settle();
    QStringList captions;
    for (const QString& name : grid.RowNames()) captions << grid.Row(name)->Caption;
    EXPECT_TRUE(captions.contains(QStringLiteral("Owner"))) << captions.join(',').toStdString();
    p->actnTopicCustomPropertyAdd->trigger();
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(shown.back().Msg.startsWith(QStringLiteral("This property already exists.")));
    // The hook is set through a static function and would outlast this test, so the earlier one is
    // put back.
    ui::InputBox::SetAnswerHook(previous);
    EXPECT_TRUE(
        connection->TopicsProperties().GetTopicCustomPropertyExists(ids.value("One"), "Owner"));
    // The other topic has none.
    select(ids.value("Two"));
    // The list still holds the captions of topic One, Owner among them, and must be emptied before
    // it is filled again.
    captions.clear();
    for (const QString& name : grid.RowNames()) captions << grid.Row(name)->Caption;
    EXPECT_FALSE(captions.contains(QStringLiteral("Owner")));
}
