// The served schema of the project tables in the dataset layer's types.
#include "data/Fxn.Schemas.Fxn5.Dataset.h"

#include "data/Fxn.Schemas.Fxn5.h"

namespace fxn::data {

namespace {
// Translates the served schema into the dataset layer's definitions, table by table and field by
// field, mapping each field type through a switch and keeping the result for the life of the
// program.
dataset::FieldType fieldType(TDASchemaFieldType t) {
    switch (t) {
        case TDASchemaFieldType::WideString:
            return dataset::FieldType::WideString;
        case TDASchemaFieldType::WideMemo:
            return dataset::FieldType::WideMemo;
        case TDASchemaFieldType::Integer:
            return dataset::FieldType::Integer;
        case TDASchemaFieldType::ShortInt:
            return dataset::FieldType::ShortInt;
        case TDASchemaFieldType::DateTime:
            return dataset::FieldType::DateTime;
        case TDASchemaFieldType::Blob:
            return dataset::FieldType::Blob;
    }
    // Reached only by a value outside the listed types, which is then treated as text.
    return dataset::FieldType::WideString;
}
}  // namespace

const dataset::SchemaDef& ServedSchemaDef() {
    // A function-local static: the first call builds it, even with several threads calling, and
    // later calls return the same object, so the reference stays valid.
    static const dataset::SchemaDef schema = [] {
        dataset::SchemaDef s;
        for (const TFxnSchemaDataset& d : FxnServedSchema()) {
            dataset::TableDef t;
            t.name = d.Name;
            for (const TFxnSchemaField& f : d.Fields)
                t.fields.push_back(
                    {f.Name, fieldType(f.DataType), f.Size, f.InPrimaryKey, f.Required});
            s.tables.push_back(std::move(t));
        }
        return s;
    }();
    return schema;
}

}  // namespace fxn::data
