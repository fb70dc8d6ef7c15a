// The table stream written a row at a time.
#include "platform/dataset/TableStream.h"

#include <algorithm>
#include <cstring>
#include <QtEndian>
#include "platform/dataset/Delta.h"

namespace fxn::dataset {

namespace {
constexpr char kTableMagic[] = "FXDT";
constexpr std::uint8_t kVersion = 1;
}  // namespace

TDATableStreamWriter::TDATableStreamWriter(std::uint32_t tableCount) {
    // The array also holds a terminating zero, which the length of 4 leaves out. With the version
    // byte and the count the header takes 9 bytes.
    raw(kTableMagic, 4);
    u8(kVersion);
    // The count goes out before any table is known and is not compared with the tables begun
    // later, so the caller must begin exactly this many.
    u32(tableCount);
}

void TDATableStreamWriter::grow(qsizetype n) {
    // Doubling keeps the number of reallocations small over many short writes, and used_ + n
    // covers a single value larger than that. With 4096 bytes full and 10 more needed, the new
    // size is 8192.
    out_.resize(std::max<qsizetype>({used_ + n, 2 * out_.size(), 4096}));
    // The resize may move the bytes, so buf_ is fetched again; a pointer into the buffer taken
    // before a call to room() must not be used after it.
    buf_ = out_.data();
}

void TDATableStreamWriter::u32(std::uint32_t v) {
    room(4);
    qToLittleEndian(v, buf_ + used_);
    used_ += 4;
}

void TDATableStreamWriter::raw(const char* data, qsizetype n) {
    room(n);
    // The test lets a caller pass a null pointer together with size 0.
    if (n > 0) std::memcpy(buf_ + used_, data, static_cast<std::size_t>(n));
    used_ += n;
}

void TDATableStreamWriter::BeginTable(const TableDef& table) {
    // table_ is set only between BeginTable and EndTable, so it also serves as the flag for an
    // open table.
    if (table_) throw EDADataError(QStringLiteral("A table is begun before the last one ended"));
    auto name = [this](const QString& s) {
        const QByteArray utf8 = s.toUtf8();
        // Names are counted in UTF-8 bytes, unlike text values, whose count is in UTF-16 code
        // units.
        u32(static_cast<std::uint32_t>(utf8.size()));
        raw(utf8.constData(), utf8.size());
    };
    name(table.name);
    u32(static_cast<std::uint32_t>(table.fields.size()));
    for (const FieldDef& f : table.fields) {
        name(f.name);
        u8(static_cast<std::uint8_t>(f.type));
        u32(static_cast<std::uint32_t>(f.size));
        u8((f.inPrimaryKey ? 1 : 0) | (f.required ? 2 : 0));
    }
    // Remembered as an offset, not a pointer, because the buffer can move while rows are written.
    // The zero holds the place until EndTable puts the row count there.
    rowCountAt_ = used_;
    u32(0);
    // Only the address is kept, so the caller's table must stay alive and unchanged until
    // EndTable.
    table_ = &table;
    field_ = 0;
    rows_ = 0;
}

void TDATableStreamWriter::EndTable() {
    // field_ is back at 0 only after the last field of a row, so any other value means that a row
    // is incomplete.
    if (!table_ || field_ != 0)
        throw EDADataError(QStringLiteral("A table ends in the middle of a row"));
    qToLittleEndian(rows_, buf_ + rowCountAt_);
    table_ = nullptr;
}

const FieldDef& TDATableStreamWriter::current() const {
    // The check for an empty field list also protects next(), which calls this first and would
    // otherwise count rows that have no values.
    if (!table_ || table_->fields.empty())
        throw EDADataError(QStringLiteral("A value is written outside a table's rows"));
    return table_->fields[field_];
}

void TDATableStreamWriter::next() {
    current();
    // A row counts from its first value. With three fields field_ runs 0, 1, 2 and back to 0, and
    // rows_ rises once per round.
    if (field_ == 0) ++rows_;
    field_ = field_ + 1 == table_->fields.size() ? 0 : field_ + 1;
}

void TDATableStreamWriter::Null() {
    next();
    u8(0);
}

// The typed writers called here each step to the next field themselves, so this method only looks
// at the current one; stepping here too would skip a field.
void TDATableStreamWriter::Value(const QVariant& value) {
    const FieldDef& f = current();
    const QVariant v = CoerceToField(f, value);
    if (!v.isValid() || v.isNull()) return Null();
    switch (f.type) {
        case FieldType::WideString:
        case FieldType::WideMemo:
            return Text(v.toString());
        case FieldType::Integer:
        case FieldType::ShortInt:
            return Int(v.toInt());
        case FieldType::DateTime:
            return Days(DateTimeToDays(v.toDateTime()));
        case FieldType::Blob: {
            const QByteArray b = v.toByteArray();
            return Bytes(b.constData(), b.size());
        }
    }
    throw EDADataError(QStringLiteral("Unknown field type"));
}

void TDATableStreamWriter::Text(const QString& text) {
    // Stepping comes before the first byte, so a call outside a table throws with nothing written.
    next();
    // The marker 1 tells a value from a null, which is a single 0 byte. An empty text is therefore
    // 1 and a zero length, and stays distinct from null.
    u8(1);
    u32(static_cast<std::uint32_t>(text.size()));
    room(2 * text.size());
    qToLittleEndian<char16_t>(text.utf16(), text.size(), buf_ + used_);
    used_ += 2 * text.size();
}

void TDATableStreamWriter::TextUtf8(const char* data, qsizetype size) {
    // ASCII text (ids, help ids, most captions) by hand, one code unit a byte.
    qsizetype ascii = 0;
    while (ascii < size && static_cast<unsigned char>(data[ascii]) < 0x80) ++ascii;
    // For pure ASCII the UTF-16 length equals the byte count and each high byte is zero, so no
    // decoder is needed: "id" becomes 69 00 64 00 in hexadecimal.
    if (ascii == size) {
        next();
        u8(1);
        u32(static_cast<std::uint32_t>(size));
        room(2 * size);
        char* out = buf_ + used_;
        for (qsizetype k = 0; k < size; ++k) {
            out[2 * k] = data[k];
            out[2 * k + 1] = 0;
        }
        used_ += 2 * size;
        return;
    }
    // A UTF-8 text has no more UTF-16 code units than bytes.
    if (scratch_.size() < size) scratch_.resize(size);
    QChar* begin = scratch_.data();
    const QChar* end = utf8_.appendToBuffer(begin, QByteArrayView(data, size));
    // The length precedes the text in the stream, so decoding has to finish before anything is
    // written.
    const qsizetype units = end - begin;
    next();
    u8(1);
    u32(static_cast<std::uint32_t>(units));
    room(2 * units);
    qToLittleEndian<char16_t>(begin, units, buf_ + used_);
    used_ += 2 * units;
}

void TDATableStreamWriter::Int(std::int32_t value) {
    next();
    u8(1);
    // ShortInt values take four bytes as well; a negative number keeps its two's complement bits.
    u32(static_cast<std::uint32_t>(value));
}

void TDATableStreamWriter::Days(double days) {
    next();
    u8(1);
    std::uint64_t bits;
    // Copies the bit pattern of the double, so that it can be put in little-endian order like an
    // integer.
    std::memcpy(&bits, &days, 8);
    room(8);
    qToLittleEndian(bits, buf_ + used_);
    used_ += 8;
}

void TDATableStreamWriter::Bytes(const char* data, qsizetype size) {
    next();
    u8(1);
    u32(static_cast<std::uint32_t>(size));
    raw(data, size);
}

QByteArray TDATableStreamWriter::Take() {
    if (table_) throw EDADataError(QStringLiteral("The stream is taken before its table ended"));
    // Cuts off the room that was made but not used.
    out_.resize(used_);
    // The bytes leave with the return value, so the position and pointer are reset with them. Only
    // the constructor writes the stream header, so one writer yields one complete stream.
    used_ = 0;
    buf_ = nullptr;
    return std::move(out_);
}

}  // namespace fxn::dataset
