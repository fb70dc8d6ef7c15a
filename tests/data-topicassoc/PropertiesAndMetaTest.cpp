// Topic custom properties (names without regard to case, the case of the first setting kept,
// renames and their refusals, deletes, refused writes) and the topic meta's id column.
#include "Fixture.h"

using namespace fxn;
using namespace fxn::test;

namespace {

using Properties = TopicAssocFixture;

TEST_F(Properties, NameIsMatchedInAnyCaseAndKeepsTheCaseOfItsFirstSetting) {
    const QString a = topic("A");
    properties->SetTopicCustomPropertyValue(a, QStringLiteral("Color"), QStringLiteral("red"));
    // Neither the lower-case topic id nor the upper-case name may lead to a second row: this has
    // to update the property set above.
    properties->SetTopicCustomPropertyValue(a.toLower(), QStringLiteral("COLOR"),
                                            QStringLiteral("blue"));
    EXPECT_TRUE(properties->GetTopicCustomPropertyExists(a, QStringLiteral("color")));
    EXPECT_EQ(properties->GetTopicCustomPropertyValue(a, QStringLiteral("cOlOr")),
              QStringLiteral("blue"));
    // One entry with the latest value, the name as first written, and the topic id as the topic
    // has it, not in the lower case passed in.
    EXPECT_EQ(properties->GetTopicCustomPropertiesList(a),
              TFxnTopicsPropertyInfoArray({{"Color", "blue", a}}));

    // The old name is found in any case, while the new one is stored as given, so "Color" no
    // longer exists and "Shade" carries the value on.
    EXPECT_TRUE(
        properties->RenameTopicCustomProperty(a, QStringLiteral("color"), QStringLiteral("Shade")));
    EXPECT_FALSE(properties->GetTopicCustomPropertyExists(a, QStringLiteral("Color")));
    EXPECT_EQ(properties->GetTopicCustomPropertyValue(a, QStringLiteral("SHADE")),
              QStringLiteral("blue"));
    properties->DeleteTopicCustomProperty(a, QStringLiteral("shade"));
    EXPECT_TRUE(properties->GetTopicCustomPropertiesList(a).empty());
    properties->DeleteTopicCustomProperty(a, QStringLiteral("shade"));  // missing: nothing
}

TEST_F(Properties, ReadsOfMissingOrEmptyPropertiesAreEmpty) {
    const QString a = topic("A");
    properties->SetTopicCustomPropertyValue(a, QStringLiteral("Empty"), QString());
    struct Case {
        QString topicId;
        const char* name;
        bool exists;
    };
    // Five reads that give the same empty value. The first property exists; the others fail for
    // different reasons: a name never set, an empty name, no topic id, and a topic that has no
    // such property.
    const Case cases[] = {
        {a, "Empty", true},          {a, "Missing", false},        {a, "", false},
        {QString(), "Empty", false}, {kRootTopic, "Empty", false},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        // The value cannot tell an empty property from a missing one, so this is the call that
        // separates them.
        EXPECT_EQ(properties->GetTopicCustomPropertyExists(c.topicId, name), c.exists) << c.name;
        EXPECT_TRUE(properties->GetTopicCustomPropertyValue(c.topicId, name).isEmpty()) << c.name;
    }
}

TEST_F(Properties, RenamesThatWouldCollideOrFindNothingAreRefused) {
    const QString a = topic("A"), b = topic("B");
    properties->SetTopicCustomPropertyValue(a, QStringLiteral("Size"), QStringLiteral("1"));
    properties->SetTopicCustomPropertyValue(a, QStringLiteral("Weight"), QStringLiteral("2"));
    properties->SetTopicCustomPropertyValue(b, QStringLiteral("Colour"), QStringLiteral("3"));
    struct Case {
        const char* what;
        QString topicId;
        const char* oldName;
        const char* newName;
    };
    // Names are matched without regard to case, so "Size" to "SIZE" counts as a name already
    // taken, by the property itself. "Colour" does exist, but on topic b, and must not be found
    // through a.
    const Case cases[] = {
        {"case change only", a, "Size", "SIZE"},
        {"same name", a, "Size", "Size"},
        {"name taken", a, "Size", "weight"},
        {"old name missing", a, "Height", "Depth"},
        {"other topic's property", a, "Colour", "Hue"},
        {"missing topic", QStringLiteral("0123456789ABCDEF0123456789ABCDEF"), "Size", "Depth"},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(properties->RenameTopicCustomProperty(
            c.topicId, QString::fromLatin1(c.oldName), QString::fromLatin1(c.newName)))
            << c.what;
    // The whole lists are compared, so a refused rename that altered a name, a value or the number
    // of properties would show.
    EXPECT_EQ(properties->GetTopicCustomPropertiesList(a),
              TFxnTopicsPropertyInfoArray({{"Size", "1", a}, {"Weight", "2", a}}));
    EXPECT_EQ(properties->GetTopicCustomPropertiesList(b),
              TFxnTopicsPropertyInfoArray({{"Colour", "3", b}}));
}

TEST_F(Properties, SettingOnAMissingTopicDoesNothing) {
    properties->SetTopicCustomPropertyValue(QStringLiteral("0123456789ABCDEF0123456789ABCDEF"),
                                            QStringLiteral("Size"), QStringLiteral("1"));
    properties->SetTopicCustomPropertyValue(QString(), QStringLiteral("Size"), QStringLiteral("1"));
    // Counted on the table itself, since a row stored under an id without a topic would not appear
    // in any real topic's list.
    EXPECT_EQ(api("topicsproperties").RecordCount(), 0);
}

TEST_F(Properties, DeleteAllRemovesOnlyThatTopicsRows) {
    const QString a = topic("A"), b = topic("B");
    for (const char* name : {"One", "Two", "Three"})
        properties->SetTopicCustomPropertyValue(a, QString::fromLatin1(name), QStringLiteral("x"));
    // Shares the name "One" with topic a, so a delete that went by name instead of topic would
    // remove it as well.
    properties->SetTopicCustomPropertyValue(b, QStringLiteral("One"), QStringLiteral("y"));
    EXPECT_EQ(properties->GetTopicCustomPropertiesList(a).size(), 3u);
    // Lower case again: the topic id has to match without regard to case here too.
    properties->DeleteAllTopicCustomProperties(a.toLower());
    EXPECT_TRUE(properties->GetTopicCustomPropertiesList(a).empty());
    EXPECT_EQ(properties->GetTopicCustomPropertiesList(b),
              TFxnTopicsPropertyInfoArray({{"One", "y", b}}));
}

TEST_F(Properties, RefusedWritesChangeNothingAndAreReported) {
    const QString a = topic("A");
    properties->SetTopicCustomPropertyValue(a, QStringLiteral("Size"), QStringLiteral("1"));
    dataset::TDAMemTable& t = api("topicsproperties");

    // A property has a name: none is created without one, and none loses its name.
    properties->SetTopicCustomPropertyValue(a, QString(), QStringLiteral("v"));
    // The two refusals look different to the caller: the setter returns quietly, while the rename
    // answers false. The count of 1 below covers both.
    EXPECT_FALSE(properties->RenameTopicCustomProperty(a, QStringLiteral("Size"), QString()));
    EXPECT_EQ(t.RecordCount(), 1);

    // An update the table refuses keeps the old value.
    RefusePost refuse;
    // The table is handed the address of a local object, which must therefore be detached before
    // this test ends.
    t.SetRules(&refuse);
    EXPECT_THROW(
        properties->SetTopicCustomPropertyValue(a, QStringLiteral("size"), QStringLiteral("2")),
        Exception);
    // The same refused post reaches the caller in another form: the setter lets the exception
    // through, the rename turns it into false.
    EXPECT_FALSE(
        properties->RenameTopicCustomProperty(a, QStringLiteral("Size"), QStringLiteral("Depth")));
    // "Depth" does not exist yet, so this fails on adding a row, where the first call failed on
    // changing one.
    EXPECT_THROW(
        properties->SetTopicCustomPropertyValue(a, QStringLiteral("Depth"), QStringLiteral("3")),
        Exception);
    // Detached before `refuse` goes out of scope, because the table lives on in the connection
    // until TearDown.
    t.SetRules(nullptr);
    // The refused edit and insert must have been cancelled; a table left in one of those states
    // would still hold the unfinished row.
    EXPECT_EQ(t.State(), dataset::TDATableState::dsBrowse);
    EXPECT_EQ(properties->GetTopicCustomPropertiesList(a),
              TFxnTopicsPropertyInfoArray({{"Size", "1", a}}));
    const QString log = LoggedText();
    // The log entry repeats the arguments as the caller gave them, so it has "size" and not the
    // stored "Size".
    EXPECT_TRUE(log.contains(
        QStringLiteral("TFxnTopicsProperties.SetTopicCustomPropertyValue(\"%1\", \"size\", \"2\")")
            .arg(a)));
    EXPECT_TRUE(log.contains(
        QStringLiteral(
            "TFxnTopicsProperties.RenameTopicCustomProperty(\"%1\", \"Size\", \"Depth\")")
            .arg(a)));
}

TEST_F(Properties, CallerCursorAndFilterAreKept) {
    const QString a = topic("A"), b = topic("B");
    properties->SetTopicCustomPropertyValue(a, QStringLiteral("One"), QStringLiteral("1"));
    properties->SetTopicCustomPropertyValue(b, QStringLiteral("One"), QStringLiteral("2"));
    dataset::TDAMemTable& t = api("topicsproperties");
    // Both filters show topic b alone while the calls below work on topic a, so those calls have
    // to find rows the caller's cursor hides.
    t.SetFilter({{QStringLiteral("idtopic"), b, false}});
    t.SetFiltered(true);
    dataset::TDAMemTable& topics = api("topics");
    topics.SetFilter({{QStringLiteral("idtopics"), b, false}});
    topics.SetFiltered(true);

    properties->SetTopicCustomPropertyValue(a, QStringLiteral("Two"), QStringLiteral("3"));
    EXPECT_EQ(properties->GetTopicCustomPropertyValue(a, QStringLiteral("one")),
              QStringLiteral("1"));
    EXPECT_EQ(properties->GetTopicCustomPropertiesList(a).size(), 2u);
    EXPECT_TRUE(
        properties->RenameTopicCustomProperty(a, QStringLiteral("Two"), QStringLiteral("Three")));
    properties->DeleteTopicCustomProperty(a, QStringLiteral("One"));

    EXPECT_TRUE(t.Filtered());
    // Topic a went from One to One and Two, then Two became Three and One was deleted, which
    // leaves one row. With the row of b that makes 2 unfiltered, and 1 under the restored filter.
    EXPECT_EQ(t.RecordCount(), 1);
    EXPECT_EQ(t.Value("idtopic").toString(), b);
    EXPECT_TRUE(topics.Filtered());
    EXPECT_EQ(topics.RecordCount(), 1);
    t.SetFiltered(false);
    EXPECT_EQ(t.RecordCount(), 2);
}

TEST_F(Properties, NoProjectGivesNeutralResults) {
    const QString a = topic("A");
    properties->SetTopicCustomPropertyValue(a, QStringLiteral("One"), QStringLiteral("1"));
    // The helper objects stay alive without a project, and their calls must then give empty or
    // false answers instead of throwing.
    connection->Projects().CloseProject();
    EXPECT_TRUE(properties->GetTopicCustomPropertiesList(a).empty());
    EXPECT_FALSE(properties->GetTopicCustomPropertyExists(a, QStringLiteral("One")));
    EXPECT_TRUE(properties->GetTopicCustomPropertyValue(a, QStringLiteral("One")).isEmpty());
    EXPECT_FALSE(
        properties->RenameTopicCustomProperty(a, QStringLiteral("One"), QStringLiteral("Two")));
    // These three return nothing, so the check is simply that they come back without an exception.
    properties->SetTopicCustomPropertyValue(a, QStringLiteral("One"), QStringLiteral("2"));
    properties->DeleteTopicCustomProperty(a, QStringLiteral("One"));
    properties->DeleteAllTopicCustomProperties(a);
}

TEST_F(Properties, PropertiesAndMetaSurviveSaveAndReopen) {
    const QString a = topic("A");
    properties->SetTopicCustomPropertyValue(a, QStringLiteral("Author"), QStringLiteral("Ann"));
    TFxnStringList aliases(QStringList{QStringLiteral("first alias"), QStringLiteral("second")});
    meta->SetItemMetaListValue(a, QLatin1String(TFxnTopicsMeta::AliasesKey), &aliases);
    meta->SetItemMetaBoolValue(a, QLatin1String(TFxnTopicsMeta::PageBreakBeforeKey), true);
    // Read before closing, because the same file has to be opened again below.
    const QString file = connection->Projects().GetProjectName();
    connection->Projects().SaveProject();
    connection->Projects().CloseProject();
    ASSERT_FALSE(connection->Projects().OpenProject(file, false).isEmpty());
    // The helpers were built in SetUp and are not made again after the reopening, so they must
    // work on the tables of the reopened project.
    EXPECT_EQ(properties->GetTopicCustomPropertiesList(a),
              TFxnTopicsPropertyInfoArray({{"Author", "Ann", a}}));
    EXPECT_EQ(meta->GetItemMetaListValue(a, QStringLiteral("aliases")).Items, aliases.Items);
    // The default passed is false, so true can come from the saved value alone.
    EXPECT_TRUE(meta->GetItemMetaBoolValue(a, QStringLiteral("PageBreakBefore"), false));
}

using TopicMeta = TopicAssocFixture;

TEST_F(TopicMeta, KeysBelongToTheirTopic) {
    const QString a = topic("A"), b = topic("B");
    // A key that was never set gives back the default passed in.
    EXPECT_FALSE(
        meta->GetItemMetaBoolValue(a, QLatin1String(TFxnTopicsMeta::PageBreakBeforeKey), false));
    meta->SetItemMetaStringValue(a, QStringLiteral("Note"), QStringLiteral("for a"));
    meta->SetItemMetaStringValue(b, QStringLiteral("Note"), QStringLiteral("for b"));
    dataset::TDAMemTable& t = api("topicsmeta");
    // Looks at the stored row by topic and key together, since both topics hold a key named
    // "Note".
    ASSERT_TRUE(t.Locate(QStringLiteral("idtopic;key"), {a, QStringLiteral("Note")}));
    EXPECT_EQ(t.Value("value").toString(), QStringLiteral("for a"));

    const QString copy = topic("copy of A");
    // Copied before the originals are deleted; the copy keeping its value afterwards shows that it
    // has rows of its own.
    meta->DuplicateAllKeysToItemId(a, copy);
    meta->DeleteAllKeysForItemId(a);
    // A default other than empty text makes the missing key visible. Reading "note" for a key
    // stored as "Note" also shows that keys are matched in any case.
    EXPECT_EQ(meta->GetItemMetaStringValue(a, QStringLiteral("note"), QStringLiteral("none")),
              QStringLiteral("none"));
    EXPECT_EQ(meta->GetItemMetaStringValue(copy, QStringLiteral("note"), QString()),
              QStringLiteral("for a"));
    EXPECT_EQ(meta->GetItemMetaStringValue(b, QStringLiteral("note"), QString()),
              QStringLiteral("for b"));
}

}  // namespace
