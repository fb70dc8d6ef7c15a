// In-memory tables built from the served schema of the project tables take its defaults.
#include <gtest/gtest.h>
#include "data/Fxn.Schemas.Fxn5.Dataset.h"
#include "data/Fxn.Schemas.Fxn5.h"
#include "platform/dataset/MemTable.h"

using namespace fxn;
using namespace fxn::dataset;

namespace {
// Builds in-memory tables from the served schema and checks the defaults and the key rule on rows
// appended to them. Field definitions come from one lookup and defaults from another, joined by
// the exact table name, and a null default is left out. An unknown name gives a null pointer, so
// the test asserts each table before using it.
std::unique_ptr<TDAMemTable> servedTable(const QString& name) {
    const TableDef* def = data::ServedSchemaDef().Find(name);
    if (!def) return nullptr;
    QVariantMap defaults;
    for (const data::TFxnSchemaDataset& d : data::FxnServedSchema())
        if (d.Name == name)
            for (const data::TFxnSchemaField& f : d.Fields)
                if (!f.DefaultValue.isNull()) defaults.insert(f.Name, f.DefaultValue);
    return std::make_unique<TDAMemTable>(*def, defaults);
}
}  // namespace

TEST(ServedTable, NewRowsTakeTheServedDefaults) {
    auto items = servedTable("libraryitems");
    ASSERT_TRUE(items);
    items->Append();
    EXPECT_EQ(items->Value("kind"), QVariant(-1));
    EXPECT_TRUE(items->Value("caption").isNull());
    auto projects = servedTable("projects");
    ASSERT_TRUE(projects);
    projects->Append();
    EXPECT_EQ(projects->Value("language"), QVariant(1033));
    EXPECT_EQ(projects->Value("charset"), QVariant(0));
    // The key field of the served table is the unique key.
    projects->SetValue("idproject", "P1");
    projects->Post();
    // "P1" and "p1" differ only in case and the second Post still throws, so keys are compared
    // without regard to case.
    projects->Append();
    projects->SetValue("idproject", "p1");
    EXPECT_THROW(projects->Post(), EDADataError);
}
