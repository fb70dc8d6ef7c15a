// The served schema of a project: the 20 datasets that the project service offers its clients,
// with their typed fields (type, size, required and key flags, defaults, display labels).
#pragma once

#include <QList>
#include <QString>
#include <QVariant>

namespace fxn::data {

enum class TDASchemaFieldType { WideString, WideMemo, Integer, ShortInt, DateTime, Blob };

struct TFxnSchemaField {
    QString Name;
    TDASchemaFieldType DataType = TDASchemaFieldType::WideString;
    int Size = 0;           // maximum length of a wide string, 0 for every other type
    bool Required = false;  // primary-key fields are required
    bool InPrimaryKey = false;
    QVariant DefaultValue;  // null when the field has no default; an int for numeric fields
    QString DisplayLabel;   // the field name unless the schema gives another label
};

struct TFxnSchemaDataset {
    QString Name;
    QList<TFxnSchemaField> Fields;  // in column order

    // Position of the field named aName (exact spelling), or -1.
    int IndexOf(const QString& aName) const;
    QStringList FieldNames() const;
    QStringList KeyFieldNames() const;
};

// The 20 datasets in the served order (fxnmeta, libraryitemsmeta, status, ...). Built once.
const QList<TFxnSchemaDataset>& FxnServedSchema();

// The dataset of that name (exact spelling), or nullptr.
const TFxnSchemaDataset* FindServedDataset(const QString& aName);

// Field types' names as the schema spells them ("WideString", "Blob", ...).
QString SchemaFieldTypeName(TDASchemaFieldType aType);

}  // namespace fxn::data
