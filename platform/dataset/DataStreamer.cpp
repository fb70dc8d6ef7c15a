// Binary streaming of tables and deltas.
#include "platform/dataset/DataStreamer.h"

#include <algorithm>

#include "platform/remoting/BinaryIO.h"
#include "platform/remoting/Errors.h"

namespace fxn::dataset {

using remoting::BinaryReader;
using remoting::BinaryWriter;

namespace {
// Converts tables and deltas to a binary form and back through BinaryWriter and BinaryReader. Both
// formats open with a four-byte mark, a version byte and a count. A table stream carries its own
// field definitions, whereas a delta stream holds only field names and takes their types from the
// schema, so both sides need matching schemas. The write and read functions mirror each other item
// by item and have to change together. Readers require the data to end right after the last item
// and report format errors as EDADataError.
constexpr char kTableMagic[] = "FXDT";
constexpr char kDeltaMagic[] = "FXDD";
// A changed layout needs a new number, because readMagic refuses every version but this one.
constexpr std::uint8_t kVersion = 1;

// Writes the bare value with no type and no null mark. Callers write their own mark first and come
// here only with a value that is not null; the reader must already know the type.
void writeValue(BinaryWriter& w, FieldType type, const QVariant& v) {
    switch (type) {
        case FieldType::WideString:
        case FieldType::WideMemo:
            w.utf16(v.toString());
            break;
        case FieldType::Integer:
        case FieldType::ShortInt:
            // Both integer types take four bytes; the narrower range of ShortInt is checked when
            // the value is read.
            w.i32(v.toInt());
            break;
        case FieldType::DateTime:
            // A date travels as days since 30 December 1899 with the time as the fraction, so noon
            // on 1 January 1900 is 2.5.
            w.f64(DateTimeToDays(v.toDateTime()));
            break;
        case FieldType::Blob:
            w.bytes(v.toByteArray());
            break;
    }
}

// Byte values of a delta (the contents of a save) are parts of the stream they came in, not
// copies: a save of many contents would otherwise hold them twice. Tables copy theirs, since their
// rows outlive the answer they came in by far.
QVariant readValue(BinaryReader& r, FieldType type, bool shareBytes = false) {
    switch (type) {
        case FieldType::WideString:
        case FieldType::WideMemo:
            return r.utf16();
        case FieldType::Integer:
            return r.i32();
        case FieldType::ShortInt: {
            // All four bytes are read before the range test: 127 passes, 128 raises.
            std::int32_t v = r.i32();
            if (v < -128 || v > 127)
                throw EDADataError(QStringLiteral("Short integer out of range"));
            return v;
        }
        case FieldType::DateTime:
            return DaysToDateTime(r.f64());  // refuses a value out of range
        case FieldType::Blob:
            return shareBytes ? r.sharedBytes() : r.bytes();
    }
    throw EDADataError(QStringLiteral("Unknown field type"));
}

FieldType readType(BinaryReader& r) {
    std::uint8_t t = r.u8();
    // Tested before the cast, so a byte of 0 or 7 raises here instead of becoming an enumeration
    // value that no switch handles.
    if (t < 1 || t > 6) throw EDADataError(QStringLiteral("Unknown field type %1").arg(t));
    return static_cast<FieldType>(t);
}

void readMagic(BinaryReader& r, const char* magic) {
    // The order of the two reads follows the stream. A wrong mark raises before the version byte
    // is read, and both cases give the same message.
    if (r.raw(4) != QByteArray(magic, 4) || r.u8() != kVersion)
        throw EDADataError(QStringLiteral("The stream does not hold data of this format"));
}

// Stream errors of the reader become data errors.
template <class F>
auto guarded(F&& f) {
    // The callable runs inside the try block, so every read in it is covered; an EDADataError
    // raised there passes through unchanged.
    try {
        return f();
    } catch (const remoting::EROMessageFormatError& e) {
        throw EDADataError(e.Message());
    }
}

// Three states keep an absent value apart from a null: 0 is absent, 1 is a null and 2 is followed
// by the value. An update depends on the difference, since it writes a null to the column but
// leaves an absent field alone.
void writeDeltaValue(BinaryWriter& w, FieldType type, const DeltaValue& v) {
    if (!v.present) {
        w.u8(0);
    } else if (v.IsNull()) {
        w.u8(1);
    } else {
        w.u8(2);
        writeValue(w, type, v.value);
    }
}

DeltaValue readDeltaValue(BinaryReader& r, FieldType type) {
    DeltaValue v;
    std::uint8_t state = r.u8();
    if (state > 2) throw EDADataError(QStringLiteral("Invalid value state"));
    // States 1 and 2 both count as present; for state 1 the value stays an empty QVariant, which
    // stands for the null.
    v.present = state != 0;
    if (state == 2) v.value = readValue(r, type, true);
    return v;
}
}  // namespace

// Rows follow each other without separators, so their fields must come in schema order. A null
// takes only its mark byte, another value its mark and its content: an integer and a null make a
// row of 5 + 1 = 6 bytes. GetDataStream promises the same bytes, so a change of layout concerns
// TDATableStreamWriter too.
QByteArray WriteTables(const std::vector<TDATableData>& tables) {
    BinaryWriter w;
    w.raw(kTableMagic, 4);
    w.u8(kVersion);
    w.u32(static_cast<std::uint32_t>(tables.size()));
    for (const TDATableData& t : tables) {
        w.utf8(t.Schema.name);
        w.u32(static_cast<std::uint32_t>(t.Schema.fields.size()));
        for (const FieldDef& f : t.Schema.fields) {
            w.utf8(f.name);
            w.u8(static_cast<std::uint8_t>(f.type));
            w.i32(f.size);
            // Bit 0 marks a key field and bit 1 a required one, so a required key field gives 3.
            w.u8((f.inPrimaryKey ? 1 : 0) | (f.required ? 2 : 0));
        }
        w.u32(static_cast<std::uint32_t>(t.Rows.size()));
        for (const auto& row : t.Rows)
            for (std::size_t i = 0; i < t.Schema.fields.size(); ++i) {
                // A row shorter than the schema raises std::out_of_range here instead of shifting
                // all values after it.
                const QVariant& v = row.at(i);
                bool isNull = !v.isValid() || v.isNull();
                w.u8(isNull ? 0 : 1);
                if (!isNull) writeValue(w, t.Schema.fields[i].type, v);
            }
    }
    return w.take();
}

std::vector<TDATableData> ReadTables(const QByteArray& bytes) {
    return guarded([&] {
        BinaryReader r(bytes);
        readMagic(r, kTableMagic);
        std::uint32_t count = r.u32();
        // A table takes at least 12 bytes: four each for the length of its name, the field count
        // and the row count.
        r.checkCount(count, 12);
        std::vector<TDATableData> tables;
        for (std::uint32_t t = 0; t < count; ++t) {
            TDATableData data;
            data.Schema.name = r.utf8();
            std::uint32_t fields = r.u32();
            // The least a field takes is 4 + 1 + 4 + 1 = 10 bytes: an empty name's length, the
            // type, the size and the flags.
            r.checkCount(fields, 10);
            for (std::uint32_t i = 0; i < fields; ++i) {
                FieldDef f;
                f.name = r.utf8();
                f.type = readType(r);
                f.size = r.i32();
                std::uint8_t flags = r.u8();
                f.inPrimaryKey = flags & 1;
                f.required = flags & 2;
                data.Schema.fields.push_back(f);
            }
            std::uint32_t rows = r.u32();
            // A row takes at least one byte per field; a table without fields holds no rows.
            if (fields == 0 && rows != 0)
                throw EDADataError(QStringLiteral("A table without fields announces rows"));
            // With 3 fields, 100 rows need at least 300 bytes, as even a null has its mark. The
            // check must stay before the reserve below, which allocates by the announced count.
            r.checkCount(rows, static_cast<qsizetype>(fields));
            data.Rows.reserve(rows);
            // A text equal to the one the row before holds in the same field (a project's id in
            // every row, a parent's among its children) shares that one's characters.
            std::vector<QString> last(fields);
            for (std::uint32_t row = 0; row < rows; ++row) {
                std::vector<QVariant> values;
                values.reserve(fields);
                for (std::uint32_t i = 0; i < fields; ++i) {
                    const FieldType type = data.Schema.fields[i].type;
                    // A null adds an empty QVariant and leaves last[i] alone, so a text after it
                    // can still share the characters of the one before it.
                    if (!r.u8())
                        values.emplace_back();
                    else if (type == FieldType::WideString || type == FieldType::WideMemo)
                        values.emplace_back(r.utf16Reusing(last[i]));
                    else
                        values.push_back(readValue(r, type));
                }
                data.Rows.push_back(std::move(values));
            }
            tables.push_back(std::move(data));
        }
        // Leftover bytes mean that the reading got out of step with the writing, so the tables are
        // refused as a whole.
        if (!r.atEnd()) throw EDADataError(QStringLiteral("Bytes follow the end of the tables"));
        return tables;
    });
}

namespace {
// The types come in the order of FieldNames, so types[i] belongs to Old(i) and New(i). Writing and
// reading both pass through here, so either side refuses a table or field its schema lacks.
std::vector<FieldType> deltaTypes(const TDADelta& d, const SchemaDef& schema) {
    const TableDef* table = schema.Find(d.TableName);
    if (!table) throw EDADataError(QStringLiteral("Unknown dataset \"%1\"").arg(d.TableName));
    std::vector<FieldType> types;
    for (const QString& name : d.FieldNames) {
        int i = table->IndexOf(name);
        if (i < 0)
            throw EDADataError(
                QStringLiteral("Unknown field \"%1\" of dataset \"%2\"").arg(name, d.TableName));
        types.push_back(table->fields[static_cast<std::size_t>(i)].type);
    }
    return types;
}
}  // namespace

namespace {

// About the bytes a value takes: byte streams and texts are most of a large delta.
qsizetype deltaValueSize(const DeltaValue& v) {
    // An absent value and a null consist of the state byte alone.
    if (!v.present || v.IsNull()) return 1;
    switch (v.value.typeId()) {
        case QMetaType::QByteArray:
            // The 5 is the state byte and a four-byte length, so a blob of 1000 bytes counts as
            // 1005.
            return 5 + v.value.toByteArray().size();
        case QMetaType::QString:
            // UTF-16 takes two bytes for each unit that size() counts: abc gives 5 + 6 = 11.
            return 5 + 2 * v.value.toString().size();
        default:
            // The state byte and the eight bytes of a date. An integer takes only 5, so it is
            // counted somewhat high.
            return 9;
    }
}

}  // namespace

// An estimate for reserving memory, not an exact length. The fixed parts are rounded up: a
// change's id, kind, status and message length take 10 bytes but count as 16. The result must not
// be used to find positions in the stream.
qsizetype DeltasSize(const std::vector<TDADelta>& deltas) {
    qsizetype size = 256;
    for (const TDADelta& d : deltas) {
        size += 16 + 2 * d.TableName.size();
        for (const QString& n : d.FieldNames) size += 4 + 2 * n.size();
        for (const TDADeltaChange& c : d.Changes) {
            size += 16 + 2 * c.Message().size();
            for (std::size_t i = 0; i < std::size_t(d.FieldNames.size()); ++i)
                size += deltaValueSize(c.Old(i)) + deltaValueSize(c.New(i));
        }
    }
    return size;
}

// Appends to a writer that the caller owns and may already have filled. An unknown table or field
// raises after the header is written, so the caller must drop the writer's content then.
void WriteDeltas(BinaryWriter& w, const std::vector<TDADelta>& deltas, const SchemaDef& schema) {
    w.raw(kDeltaMagic, 4);
    w.u8(kVersion);
    w.u32(static_cast<std::uint32_t>(deltas.size()));
    for (const TDADelta& d : deltas) {
        std::vector<FieldType> types = deltaTypes(d, schema);
        w.utf8(d.TableName);
        w.u32(static_cast<std::uint32_t>(d.FieldNames.size()));
        for (const QString& n : d.FieldNames) w.utf8(n);
        w.u32(static_cast<std::uint32_t>(d.Changes.size()));
        for (const TDADeltaChange& c : d.Changes) {
            w.i32(c.RecId());
            w.u8(static_cast<std::uint8_t>(c.ChangeType()));
            w.u8(static_cast<std::uint8_t>(c.Status()));
            w.utf16(c.Message());
            // All old values come first, then all new ones. An absent value still writes its state
            // byte, so a value's position alone tells its field.
            for (std::size_t i = 0; i < types.size(); ++i) writeDeltaValue(w, types[i], c.Old(i));
            for (std::size_t i = 0; i < types.size(); ++i) writeDeltaValue(w, types[i], c.New(i));
        }
    }
}

QByteArray WriteDeltas(const std::vector<TDADelta>& deltas, const SchemaDef& schema) {
    BinaryWriter w;
    // The buffer takes the whole delta without growing (a save of many contents grew it in
    // steps, each a copy of all written so far).
    w.reserve(DeltasSize(deltas));
    WriteDeltas(w, deltas, schema);
    return w.take();
}

std::vector<TDADelta> ReadDeltas(const QByteArray& bytes, const SchemaDef& schema,
                                 remoting::ViewParts views) {
    return guarded([&] {
        BinaryReader r(bytes, views);
        readMagic(r, kDeltaMagic);
        std::uint32_t count = r.u32();
        // As for a table, 12 bytes are the least: the name's length, the field count and the
        // change count.
        r.checkCount(count, 12);
        std::vector<TDADelta> deltas;
        // Room for the deltas of a save (one a table) at once: a vector of deltas that grows
        // copies the ones it holds, every change of them. The count read is not trusted further.
        deltas.reserve(std::min<std::uint32_t>(count, 64));
        for (std::uint32_t n = 0; n < count; ++n) {
            TDADelta d;
            d.TableName = r.utf8();
            std::uint32_t fields = r.u32();
            r.checkCount(fields, 4);
            for (std::uint32_t i = 0; i < fields; ++i) d.FieldNames << r.utf8();
            // A nonzero result means that a name was repeated. Two positions for one field would
            // name its column twice in the statements that applyChange builds.
            if (d.FieldNames.removeDuplicates() != 0)
                throw EDADataError(QStringLiteral("A delta names a field twice"));
            // Must come before the changes are read: the stream holds no types, and the length of
            // each value depends on its type.
            std::vector<FieldType> types = deltaTypes(d, schema);
            std::uint32_t changes = r.u32();
            // An id, a kind, a status and the length of an empty message take 4 + 1 + 1 + 4 = 10
            // bytes.
            r.checkCount(changes, 10);
            for (std::uint32_t c = 0; c < changes; ++c) {
                int recId = r.i32();
                std::uint8_t kind = r.u8();
                // Tested before the cast, so only the three known kinds reach the switch in
                // applyChange.
                if (kind > 2) throw EDADataError(QStringLiteral("Unknown change kind"));
                // The change is added once FieldNames is complete, since Old and New are addressed
                // by positions in it, and is then filled in place.
                TDADeltaChange& change = d.Add(static_cast<TDADeltaChangeType>(kind), recId);
                std::uint8_t status = r.u8();
                if (status > 2) throw EDADataError(QStringLiteral("Unknown change status"));
                change.SetStatus(static_cast<TDAChangeStatus>(status), r.utf16());
                // An absent old value is still read, to move past its state byte, but not
                // assigned, so the change's own entry stays as Add left it. New values are
                // assigned in every state.
                for (std::size_t i = 0; i < types.size(); ++i)
                    if (DeltaValue v = readDeltaValue(r, types[i]); v.present)
                        change.Old(i) = std::move(v);
                for (std::size_t i = 0; i < types.size(); ++i)
                    change.New(i) = readDeltaValue(r, types[i]);
            }
            deltas.push_back(std::move(d));
        }
        if (!r.atEnd()) throw EDADataError(QStringLiteral("Bytes follow the end of the deltas"));
        return deltas;
    });
}

}  // namespace fxn::dataset
