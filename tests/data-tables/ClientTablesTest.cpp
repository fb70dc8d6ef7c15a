// The declarations of the program's in-memory tables: names, groups, rules, defaults of a new
// row, required fields and keys.
#include <gtest/gtest.h>
#include "Tables.h"

using namespace fxn;
using namespace fxn::data;
using dataset::EDADataError;
using dataset::TDAMemTable;

namespace {
// A client table made under its rules id answers the typed interface of its own table.
template <class I>
int reach(const char* table) {
    // A name that is no client table counts as 0, so the caller can run through a longer list of
    // tables and its sum still holds only client tables.
    if (!IsClientTable(QString::fromLatin1(table))) return 0;
    SCOPED_TRACE(table);
    auto t = CreateClientTable(QString::fromLatin1(table));
    EXPECT_EQ(t->BusinessRulesID(), ClientTableRulesID(QString::fromLatin1(table)));
    // The conversion itself is the check: the returned reference is dropped, and a table that does
    // not answer the asked interface is expected to throw.
    EXPECT_NO_THROW(TypedTable<I>(*t));
    return 1;
}
}  // namespace

TEST(ClientTables, EighteenTablesWithoutTheContentTablesEachAnsweringItsTypedInterface) {
    // The tests in this file that create a table call this first; those that only read the
    // declarations do without it.
    test::EnsureRegistered();
    const QStringList& names = ClientTableNames();
    EXPECT_EQ(names.size(), 18);
    EXPECT_EQ(names.mid(0, 4), (QStringList{"fxnmeta", "projects", "projectsmeta", "topics"}));
    EXPECT_FALSE(IsClientTable(QStringLiteral("topicscontent")));
    EXPECT_FALSE(IsClientTable(QStringLiteral("libraryitemscontent")));
    // The lookup ignores case, since the same table is declared as topics_keywords.
    EXPECT_TRUE(IsClientTable(QStringLiteral("Topics_Keywords")));

    // Each client rules id gives the plain wrapper of its own table.
    int reached = 0;
// For the table topics this expands to a call of reach with Itopics and the name "topics". The
// rules id of the list entry is not used, because reach looks it up by name. The closing semicolon
// belongs to the macro, so the entries can follow each other without separators.
#define REACH(table, rulesId) reached += reach<I##table>(#table);
    FXN_TABLE_RULES_IDS(REACH)
#undef REACH
    EXPECT_EQ(reached, 18);
    // The id is not the table name with a prefix: the underscore goes and both words are
    // capitalised.
    EXPECT_EQ(ClientTableRulesID(QStringLiteral("builds_status")),
              QStringLiteral("ClientRules.BuildsStatus"));
    // An unknown name raises an error instead of giving an empty definition, so callers need not
    // test for one.
    EXPECT_THROW(ClientTableDef(QStringLiteral("topicscontent")), EDADataError);
}

TEST(ClientTables, GroupsListTheirTablesInOrder) {
    EXPECT_EQ(ClientTablesOfGroups(DataCtrlGroupBit(dcgBuilds)),
              (QStringList{"builds", "buildsmeta", "builds_status", "builds_tags"}));
    // Group bits can be joined with |, and the result then holds the tables of both groups.
    EXPECT_EQ(ClientTablesOfGroups(DataCtrlGroupBit(dcgFxn) | DataCtrlGroupBit(dcgStatus)),
              (QStringList{"fxnmeta", "status"}));
    EXPECT_EQ(ClientTablesOfGroups(dcgAll), ClientTableNames());
    EXPECT_EQ(ClientTableGroup(QStringLiteral("keywordsmeta")), dcgKeywors);
    // 128 is a single bit, 2 to the power of 7. The test fixes the number itself, not only the
    // name.
    EXPECT_EQ(DataCtrlGroupBit(dcgStatus), 128);
}

TEST(ClientTables, ANewRowGetsTheDeclaredDefaults) {
    test::EnsureRegistered();
    struct Case {
        const char* table;
        const char* field;
        int value;
    };
    // The same column name can have different defaults: kind starts at 0 in topics and at -1 in
    // libraryitems.
    const Case cases[] = {
        {"topics", "kind", 0},          {"topics", "headerkind", 0},
        {"topics", "footerkind", 0},    {"topics", "visibility", 0},
        {"topics", "iconindex", -1},    {"libraryitems", "kind", -1},
        {"libraryitems", "source", -1}, {"projects", "language", 1033},
        {"projects", "charset", 0},     {"builds", "enabled", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.table) + "." + c.field);
        auto t = CreateClientTable(QString::fromLatin1(c.table));
        // Append alone fills in the defaults. The row is never posted here, so the values are read
        // while it is still being edited.
        t->Append();
        EXPECT_EQ(t->Value(c.field), QVariant(c.value));
    }
    // Fields without a default stay null; the typed reader sees the default as a value.
    auto topics = CreateClientTable(QStringLiteral("topics"));
    // The typed reference points into the table held by topics and must not be used after that
    // table is gone.
    Itopics& typed = TypedTable<Itopics>(*topics);
    typed.Append();
    EXPECT_TRUE(typed.GethelpcontextIsNull());
    EXPECT_FALSE(typed.GeticonindexIsNull());
    EXPECT_EQ(typed.GeticonindexValue(), -1);
}

TEST(ClientTables, APostWithoutARequiredFieldIsRefused) {
    test::EnsureRegistered();
    struct Case {
        const char* table;
        std::vector<std::pair<const char*, const char*>> values;
        bool accepted;
    };
    // Rows that look alike can differ in outcome: a lone key "Color" is accepted by keywordsmeta
    // but refused by buildsmeta, which also needs idbuild.
    const std::vector<Case> cases = {
        {"keywordsmeta", {{"idkeywords", "K1"}}, false},
        {"keywordsmeta", {{"key", "Color"}}, true},  // the owner id is not required
        {"buildsmeta", {{"key", "Color"}}, false},
        {"buildsmeta", {{"key", "Color"}, {"idbuild", "B1"}}, true},
        {"topicsproperties", {{"key", "p"}}, false},
        {"topics_tags", {{"idtopic", "T1"}}, false},
        {"topics_keywords", {}, true},  // requires nothing
        {"topics", {{"caption", "x"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        // Each case gets a fresh table, so the record count afterwards can only be 0 or 1.
        auto t = CreateClientTable(QString::fromLatin1(c.table));
        t->Append();
        for (const auto& [field, value] : c.values) t->SetValue(field, QString::fromLatin1(value));
        if (c.accepted) {
            EXPECT_NO_THROW(t->Post());
            EXPECT_EQ(t->RecordCount(), 1);
        } else {
            // Required fields are checked at Post, not at Append or SetValue. The refused row is
            // not counted as a record.
            EXPECT_THROW(t->Post(), EDADataError);
            EXPECT_EQ(t->RecordCount(), 0);
        }
    }
}

TEST(ClientTables, TheKeyOfAMetaTableIsThePairOfKeyAndOwner) {
    test::EnsureRegistered();
    auto t = CreateClientTable(QStringLiteral("keywordsmeta"));
    Ikeywordsmeta& meta = TypedTable<Ikeywordsmeta>(*t);
    // If Post throws, the helper leaves the new row pending, and the caller has to cancel it.
    auto add = [&](const char* key, const char* owner) {
        meta.Append();
        meta.SetkeyValue(QString::fromLatin1(key));
        meta.SetidkeywordsValue(QString::fromLatin1(owner));
        meta.Post();
    };
    add("Color", "K1");
    // The same key under another owner is a different pair and is accepted.
    EXPECT_NO_THROW(add("Color", "K2"));
    // This differs from the first row only in the case of "color", so key values are compared
    // without regard to case and the pair is a duplicate.
    EXPECT_THROW(add("color", "K1"), EDADataError);
    // Drops the refused row that is still being edited, which leaves the two accepted ones,
    // Color/K1 and Color/K2.
    meta.Cancel();
    EXPECT_EQ(t->RecordCount(), 2);

    // A single key field stays unique on its own.
    auto topics = CreateClientTable(QStringLiteral("topics"));
    topics->Append();
    topics->SetValue("idtopics", QStringLiteral("T1"));
    topics->Post();
    topics->Append();
    topics->SetValue("idtopics", QStringLiteral("t1"));
    EXPECT_THROW(topics->Post(), EDADataError);
}

TEST(ClientTables, FieldsFollowTheServedSchemaWithTheClientsKeysAndRequiredFlags) {
    const dataset::TableDef& tk = ClientTableDef(QStringLiteral("Topics_Keywords"));
    const dataset::TableDef& served = *ServedSchemaDef().Find(QStringLiteral("topics_keywords"));
    // This has to stop the test on a mismatch, because the loop uses one index for both field
    // lists.
    ASSERT_EQ(tk.fields.size(), served.fields.size());
    for (std::size_t i = 0; i < tk.fields.size(); ++i) {
        EXPECT_EQ(tk.fields[i].name, served.fields[i].name);
        EXPECT_EQ(tk.fields[i].type, served.fields[i].type);
        EXPECT_EQ(tk.fields[i].size, served.fields[i].size);
        // Even idtopic and idkeyword, which form the key, are not required.
        EXPECT_FALSE(tk.fields[i].required);
    }
    EXPECT_EQ(tk.KeyFields(), (QStringList{"idtopic", "idkeyword"}));
    // The field is picked by position, so a column inserted before it would move this check to
    // another field.
    EXPECT_EQ(ClientTableDef(QStringLiteral("libraryitems")).fields[2].size, 45);
}

TEST(ClientTables, TextColumnsCarryTheDeclaredMaximumLengths) {
    // Lengths by column name, then the exceptions of single tables.
    const QMap<QString, int> byName = {
        {"key", 255},         {"caption", 255}, {"name", 255},      {"tagName", 255},
        {"author", 255},      {"summary", 255}, {"copyright", 255}, {"lockedby", 32},
        {"helpid", 32},       {"version", 20},  {"urllink", 1024},  {"urlfile", 1024},
        {"urlcontent", 1024}, {"output", 1024}, {"template", 1024}, {"kind", 16},
        {"extension", 16},
    };
    // These entries are keyed by table and column and win over the general lengths: caption is 255
    // elsewhere but 45 in libraryitems.
    const QMap<QString, int> byTable = {
        {"libraryitems.caption", 45},
        {"libraryitems.urllink", 512},
        {"libraryitems.urlfile", 512},
    };
    const QStringList longTexts = {"value", "comment", "description", "headertext", "footertext"};
    for (const QString& table : ClientTableNames()) {
        for (const dataset::FieldDef& f : ClientTableDef(table).fields) {
            SCOPED_TRACE(qPrintable(table + QLatin1Char('.') + f.name));
            // Long texts are checked for their type only; they have no entry among the lengths.
            if (longTexts.contains(f.name)) {
                EXPECT_EQ(f.type, dataset::FieldType::WideMemo);
                continue;
            }
            if (f.type != dataset::FieldType::WideString) continue;
            // The order is table exception, then 32 for names starting with "id", then the length
            // by name. So libraryitems.urllink gives 512 and a urllink elsewhere 1024. A text
            // column found in none of them expects -1, so a new one with a real length fails here
            // until its length is listed.
            const int expected = byTable.value(
                table + QLatin1Char('.') + f.name,
                f.name.startsWith(QLatin1String("id")) ? 32 : byName.value(f.name, -1));
            EXPECT_EQ(f.size, expected);
        }
    }
}
