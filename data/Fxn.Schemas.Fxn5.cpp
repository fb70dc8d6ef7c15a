// The served schema, made from the shared field lists.
#include "data/Fxn.Schemas.Fxn5.h"

#include "data/Fxn.Schemas.Fxn5.Fields.h"

namespace fxn::data {

namespace {

// Empty text gives an invalid QVariant, so a field list can't express an empty string as an actual
// default. For Integer and ShortInt, "0" becomes the int 0; text that isn't a number also becomes
// 0, because toInt() reports failure that way.
QVariant defaultOf(TDASchemaFieldType type, const char* text) {
    if (text[0] == '\0') return {};
    if (type == TDASchemaFieldType::Integer || type == TDASchemaFieldType::ShortInt)
        return QVariant(QString::fromLatin1(text).toInt());
    return QVariant(QString::fromLatin1(text));
}

TFxnSchemaField makeField(const char* name, TDASchemaFieldType type, int size, bool key,
                          const char* defaultText, const char* label) {
    TFxnSchemaField f;
    f.Name = QString::fromLatin1(name);
    f.DataType = type;
    f.Size = size;
    f.InPrimaryKey = key;
    // Required simply follows the key flag, so a required field outside the primary key can't be
    // described here.
    f.Required = key;
    f.DefaultValue = defaultOf(type, defaultText);
    f.DisplayLabel = label[0] ? QString::fromLatin1(label) : f.Name;
    return f;
}

constexpr bool Key = true;
constexpr bool None = false;

// Expands inside FXN_SCHEMA_DATASET and relies on its local variable d. #field turns the column's
// identifier into its served name, so renaming it in the list renames the column.
#define FXN_SCHEMA_FIELD(field, type, size, flags, def, label) \
    d.Fields.append(makeField(#field, TDASchemaFieldType::type, size, flags, def, label));

// The braces give each table its own d. The table name is pasted into FXN_FIELDS_<table>, so a
// listed table needs a field list with exactly that suffix.
#define FXN_SCHEMA_DATASET(table)             \
    {                                         \
        TFxnSchemaDataset d;                  \
        d.Name = QStringLiteral(#table);      \
        FXN_FIELDS_##table(FXN_SCHEMA_FIELD); \
        schema.append(d);                     \
    }

QList<TFxnSchemaDataset> buildSchema() {
    QList<TFxnSchemaDataset> schema;
    FXN_SCHEMA_TABLES(FXN_SCHEMA_DATASET)
    return schema;
}

#undef FXN_SCHEMA_DATASET
#undef FXN_SCHEMA_FIELD

}  // namespace

int TFxnSchemaDataset::IndexOf(const QString& aName) const {
    // The first match wins, and the comparison is case-sensitive.
    for (int i = 0; i < Fields.size(); ++i)
        if (Fields[i].Name == aName) return i;
    return -1;
}

QStringList TFxnSchemaDataset::FieldNames() const {
    QStringList names;
    for (const auto& f : Fields) names << f.Name;
    return names;
}

QStringList TFxnSchemaDataset::KeyFieldNames() const {
    QStringList names;
    for (const auto& f : Fields)
        if (f.InPrimaryKey) names << f.Name;
    return names;
}

const QList<TFxnSchemaDataset>& FxnServedSchema() {
    static const QList<TFxnSchemaDataset> schema = buildSchema();
    return schema;
}

const TFxnSchemaDataset* FindServedDataset(const QString& aName) {
    // The returned pointer refers into the static list, so callers must not delete it.
    for (const auto& d : FxnServedSchema())
        if (d.Name == aName) return &d;
    return nullptr;
}

QString SchemaFieldTypeName(TDASchemaFieldType aType) {
    switch (aType) {
        case TDASchemaFieldType::WideString:
            return QStringLiteral("WideString");
        case TDASchemaFieldType::WideMemo:
            return QStringLiteral("WideMemo");
        case TDASchemaFieldType::Integer:
            return QStringLiteral("Integer");
        case TDASchemaFieldType::ShortInt:
            return QStringLiteral("ShortInt");
        case TDASchemaFieldType::DateTime:
            return QStringLiteral("DateTime");
        case TDASchemaFieldType::Blob:
            return QStringLiteral("Blob");
    }
    // Reached only by a value outside the enumerators; the result is then a null string.
    return {};
}

}  // namespace fxn::data
