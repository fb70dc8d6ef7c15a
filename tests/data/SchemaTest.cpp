// The served schema and the typed table interfaces agree with the project table layout.
#include <type_traits>

#include <gtest/gtest.h>

#include "data/Fxn.Schemas.Fxn5.Base.h"
#include "data/Fxn.Schemas.Fxn5.h"
#include "server/QtPrinters.h"

using namespace fxn::data;

// Joining the names into one string checks the set, the count and the order together: a dataset
// that is added, dropped or moved fails the comparison.
TEST(ServedSchema, ListsTheTwentyDatasetsInServedOrder) {
    QStringList names;
    for (const auto& d : FxnServedSchema()) names << d.Name;
    EXPECT_EQ(names.join(','),
              "fxnmeta,libraryitemsmeta,status,topics_keywords,topicsmeta,projects,projectsmeta,"
              "topics,keywordsmeta,keywords,libraryitems,libraryitemscontent,topicscontent,builds,"
              "buildsmeta,tags,topics_tags,builds_tags,builds_status,topicsproperties");
}

// The expected lists are comma-joined in schema order, so moving a column fails here just as
// renaming one does. Key order counts too: "key,idproject" is not "idproject,key".
TEST(ServedSchema, FieldsFollowTheTableColumns) {
    struct Case {
        const char* table;
        const char* fields;
        const char* keys;
    };
    const Case cases[] = {
        {"fxnmeta", "key,value,lockedby", "key"},
        {"projects",
         "idproject,author,summary,copyright,comment,version,language,charset,iddefaulttopic,"
         "datecreated,datemodified,lockedby",
         "idproject"},
        {"projectsmeta", "key,value,idproject,lockedby", "key,idproject"},
        {"builds", "idbuilds,order,name,kind,enabled,output,template,idproject,lockedby",
         "idbuilds"},
        {"libraryitemsmeta", "key,value,idlibraryitem,idproject,lockedby", "key,idlibraryitem"},
        {"topics",
         "idtopics,idparent,order,kind,caption,description,urllink,urlfile,urlcontent,headertext,"
         "headerkind,footertext,footerkind,helpid,helpcontext,visibility,iconindex,idstatus,"
         "datecreated,datemodified,idproject,lockedby",
         "idtopics"},
        {"topics_tags", "idtopic,tagName,idproject,lockedby", "idtopic,tagName"},
        {"tags", "name,idproject,lockedby", "name"},
    };
    for (const auto& c : cases) {
        // The lookup gives a pointer, null for an unknown name. The ASSERT on the next line ends
        // the test there, because the checks after it go through that pointer.
        const TFxnSchemaDataset* d = FindServedDataset(c.table);
        ASSERT_NE(d, nullptr) << c.table;
        EXPECT_EQ(d->FieldNames().join(','), c.fields) << c.table;
        EXPECT_EQ(d->KeyFieldNames().join(','), c.keys) << c.table;
        // Both directions are checked: a key field must be required, and a field outside the key
        // must not be.
        for (const auto& f : d->Fields) EXPECT_EQ(f.Required, f.InPrimaryKey) << c.table << f.Name;
    }
    // The cases above cover some of the tables; this loop covers every served dataset, so a field
    // added to an unlisted table still shows in the total.
    int total = 0;
    for (const auto& d : FxnServedSchema()) {
        EXPECT_EQ(d.Fields.last().Name, "lockedby") << d.Name;
        // Comparing two booleans states an "if and only if": fxnmeta lacks idproject, and every
        // other dataset has it. IndexOf gives a negative number for a missing field.
        EXPECT_EQ(d.Name == "fxnmeta", d.IndexOf("idproject") < 0) << d.Name;
        total += d.Fields.size();
    }
    // The addends stand in served order: 3 for fxnmeta, 5 for libraryitemsmeta, up to 5 for
    // topicsproperties, 123 in all. A new column means raising its table's number here.
    EXPECT_EQ(total,
              3 + 5 + 6 + 4 + 5 + 12 + 4 + 22 + 5 + 5 + 10 + 4 + 4 + 9 + 5 + 3 + 4 + 4 + 4 + 5);
}

TEST(ServedSchema, TypesSizesDefaultsAndLabels) {
    // Takes a copy of the field and checks neither the pointer nor the index, so a caller must
    // name a table and a column that exist.
    auto field = [](const char* table, const char* name) {
        const TFxnSchemaDataset* d = FindServedDataset(table);
        return d->Fields[d->IndexOf(name)];
    };
    EXPECT_EQ(field("libraryitems", "caption").Size, 45);
    EXPECT_EQ(field("builds", "kind").Size, 16);
    EXPECT_EQ(field("topics", "urlcontent").Size, 1024);
    EXPECT_EQ(field("projects", "version").Size, 20);
    EXPECT_EQ(field("topicscontent", "content").DataType, TDASchemaFieldType::Blob);
    EXPECT_EQ(field("topics", "kind").DataType, TDASchemaFieldType::ShortInt);
    // The column name alone does not fix the type: kind is a small integer in topics but text in
    // builds, which is also why only the latter has a size checked above.
    EXPECT_EQ(field("builds", "kind").DataType, TDASchemaFieldType::WideString);
    EXPECT_EQ(field("projects", "datecreated").DataType, TDASchemaFieldType::DateTime);
    EXPECT_EQ(field("fxnmeta", "value").DataType, TDASchemaFieldType::WideMemo);
    // The served default of a library item's source differs from the table's.
    EXPECT_EQ(field("libraryitems", "source").DefaultValue, QVariant(-1));
    EXPECT_EQ(field("libraryitems", "kind").DefaultValue, QVariant(-1));
    EXPECT_EQ(field("projects", "language").DefaultValue, QVariant(1033));
    EXPECT_EQ(field("topics", "iconindex").DefaultValue, QVariant(-1));
    EXPECT_TRUE(field("topics", "caption").DefaultValue.isNull());
    // The same column name carries different labels in the two tag tables, so a label cannot be
    // derived from the name.
    EXPECT_EQ(field("topics_tags", "tagName").DisplayLabel, "idtag");
    EXPECT_EQ(field("builds_tags", "tagName").DisplayLabel, "tagName");
}

// The accessors carry the column's type; a blob has no value setter.
static_assert(std::is_same_v<decltype(&Ibuilds::GetkindValue), QString (Ibuilds::*)()>);
// These checks run at compile time; a changed accessor type stops the build instead of failing a
// test.
static_assert(std::is_same_v<decltype(&Itopics::GetkindValue), qint8 (Itopics::*)()>);
static_assert(
    std::is_same_v<decltype(&Ibuilds::SettemplateValue), void (Ibuilds::*)(const QString&)>);
static_assert(std::is_same_v<decltype(&Itopics::GeticonindexValue), qint32 (Itopics::*)()>);
static_assert(
    std::is_same_v<decltype(&Iprojects::GetdatecreatedValue), QDateTime (Iprojects::*)()>);
// The getter hands out a reference to the stream, so content is changed through that stream.
static_assert(std::is_same_v<decltype(&Itopicscontent::GetcontentValue),
                             TFxnContentStream& (Itopicscontent::*)()>);
static_assert(std::is_abstract_v<Itopics_tags>);

// The counter goes 1 for the first write, 2 for the overwrite and 3 for the size change, while
// moving and reading leave it alone. The two writes inside the update bracket then add a single
// notification at its end, giving 4.
TEST(ContentStream, ReportsWritesAndSizeChangesButNotReads) {
    TFxnContentStream s;
    int changes = 0;
    s.OnChange = [&] { ++changes; };
    s.Write("abcdef");
    EXPECT_EQ(changes, 1);
    s.SetPosition(0);
    EXPECT_EQ(s.Read(3), "abc");
    EXPECT_EQ(changes, 1);
    s.SetPosition(0);
    s.Write("XYZ");
    // Writing at position 0 replaces three of the six bytes and keeps the tail; it neither inserts
    // nor truncates.
    EXPECT_EQ(s.Bytes(), "XYZdef");
    s.SetSize(0);
    EXPECT_EQ(changes, 3);
    s.BeginUpdate();
    s.Write("12");
    s.Write("3");
    EXPECT_EQ(changes, 3);
    s.EndUpdate();
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(s.Bytes(), "123");
    // Update brackets must pair and do not nest: an end without a begin throws, and so does a
    // second begin.
    EXPECT_THROW(s.EndUpdate(), EDAStreamError);
    s.BeginUpdate();
    EXPECT_THROW(s.BeginUpdate(), EDAStreamError);
}

TEST(TypedInterfaces, CarryTheirInterfaceIds) {
    // The STREQ form compares characters; a plain equality on two C strings would compare
    // pointers.
    EXPECT_STREQ(Itopics::IID, "{E404371E-BAB2-4273-91CD-E9B83A64AB45}");
    EXPECT_STREQ(Itopicsproperties::IID, "{0D7CB974-FA28-485F-985B-D76F76211EB8}");
}
