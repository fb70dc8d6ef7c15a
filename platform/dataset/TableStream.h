// The table stream (the format WriteTables writes, see DataStreamer.h) written a row at a time,
// for readers that have each value at hand once and keep no rows: the server writes a fetch
// straight from the engine's rows. Values go in field order, one call per field.
#pragma once

#include <cstdint>
#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include "platform/dataset/Schema.h"

namespace fxn::dataset {

// The days DateTimeToDays gives for a value showing this date and time.
double DateTimeToDays(QDate date, QTime time);

class TDATableStreamWriter {
public:
    explicit TDATableStreamWriter(std::uint32_t tableCount);

    // Starts a table: its name and fields. Every row then gives each field's value in order.
    void BeginTable(const TableDef& table);
    // Ends the table's rows (their count is written where the table announces it).
    void EndTable();

    // A value of the current field, as WriteTables writes the value of a table row (converted to
    // the field's type as CoerceToField converts it; invalid and null values are null).
    void Value(const QVariant& value);
    // Values already of the field's type.
    void Null();
    void Text(const QString& text);
    void TextUtf8(const char* data, qsizetype size);  // a text field, UTF-8 given
    void Int(std::int32_t value);                     // Integer and ShortInt fields
    void Days(double days);                           // DateTime fields, in days
    void Bytes(const char* data, qsizetype size);     // Blob fields

    // The stream; the writer is empty afterwards.
    QByteArray Take();

private:
    const FieldDef& current() const;  // the field the next value is for
    void next();                      // past it (to the next row after the last field)
    // Room for n more bytes at buf_ + used_.
    void room(qsizetype n) {
        if (used_ + n > out_.size()) grow(n);
    }
    void grow(qsizetype n);
    void u8(std::uint8_t v) {
        room(1);
        buf_[used_++] = static_cast<char>(v);
    }
    void u32(std::uint32_t v);
    void raw(const char* data, qsizetype n);

    // The bytes written are the first used_ of out_, whose size is the room made so far.
    QByteArray out_;
    char* buf_ = nullptr;
    qsizetype used_ = 0;
    const TableDef* table_ = nullptr;
    std::size_t field_ = 0;
    std::uint32_t rows_ = 0;
    qsizetype rowCountAt_ = -1;
    QString scratch_;  // UTF-16 of a UTF-8 text, reused from value to value
    // Each text on its own, a leading byte-order mark dropped, as QString::fromUtf8 reads it.
    QStringDecoder utf8_{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless};
};

}  // namespace fxn::dataset
