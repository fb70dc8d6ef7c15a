// Binary streaming of tables and deltas, as they travel inside remoting messages.
//
// Table data: "FXDT", version u8 (1), u32 table count; per table its name, u32 field count and
// per field name, type u8, size i32, flags u8 (1 key, 2 required); u32 row count; per row and
// field a u8 (0 null, 1 value) and the value: text as u32 code units + UTF-16LE, Integer and
// ShortInt as i32, DateTime as f64 days, Blob as u32 count + bytes. Names are u32 + UTF-8.
//
// Delta: "FXDD", version u8 (1), u32 delta count; per delta the table name, u32 field count and
// the field names, u32 change count; per change rec id i32, kind u8, status u8, message (text),
// then the old and the new values, per field a u8 (0 absent, 1 null, 2 value) and the value.
// Every field's type comes from the schema, so both sides must agree on it.
#pragma once

#include <vector>
#include <QByteArray>
#include "platform/dataset/Delta.h"
#include "platform/dataset/Schema.h"
#include "platform/remoting/BinaryIO.h"

namespace fxn::dataset {

struct TDATableData {
    TableDef Schema;  // the fields delivered, in order
    std::vector<std::vector<QVariant>> Rows;
};

QByteArray WriteTables(const std::vector<TDATableData>& tables);
// Raises EDADataError for a malformed stream.
std::vector<TDATableData> ReadTables(const QByteArray& bytes);

// Field types of a delta's fields come from `schema` (raises EDADataError for unknown tables or
// fields).
QByteArray WriteDeltas(const std::vector<TDADelta>& deltas, const SchemaDef& schema);
// The same stream appended to `w` (straight into a message, DeltasSize about its bytes).
void WriteDeltas(remoting::BinaryWriter& w, const std::vector<TDADelta>& deltas,
                 const SchemaDef& schema);
qsizetype DeltasSize(const std::vector<TDADelta>& deltas);
// The byte values are parts of `bytes`; of a view, copies or, with ViewParts::Viewed, views
// (valid while its bytes are).
std::vector<TDADelta> ReadDeltas(const QByteArray& bytes, const SchemaDef& schema,
                                 remoting::ViewParts views = remoting::ViewParts::Copied);

}  // namespace fxn::dataset
