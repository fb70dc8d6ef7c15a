// Schema types of served datasets: tables with typed fields, key flags and sizes. The server
// builds its schema from the served schema of the project tables; reads and updates check every
// table and field name against it.
#pragma once

#include <cstdint>
#include <vector>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace fxn::dataset {

enum class FieldType : std::uint8_t {
    WideString = 1,  // text of at most `size` characters
    WideMemo = 2,    // text
    Integer = 3,     // 32-bit signed
    ShortInt = 4,    // 8-bit signed
    DateTime = 5,    // QDateTime in memory, floating-point days on the wire
    Blob = 6,        // bytes
};

struct FieldDef {
    QString name;
    FieldType type = FieldType::WideString;
    int size = 0;
    bool inPrimaryKey = false;
    bool required = false;
};

struct TableDef {
    QString name;
    std::vector<FieldDef> fields;  // column order

    int IndexOf(const QString& field) const;
    QStringList KeyFields() const;
};

struct SchemaDef {
    std::vector<TableDef> tables;
    const TableDef* Find(const QString& table) const;  // exact spelling
};

// Days since 30 December 1899 (fraction = time of day), local time. DaysToDateTime raises
// EDADataError for a value that is not finite or lies outside years 1 to 9999.
double DateTimeToDays(const QDateTime& dt);
QDateTime DaysToDateTime(double days);

// A value of the field's type from what the database answered (integers, reals, text or bytes);
// an invalid QVariant stays null.
QVariant CoerceToField(const FieldDef& field, const QVariant& value);

}  // namespace fxn::dataset
