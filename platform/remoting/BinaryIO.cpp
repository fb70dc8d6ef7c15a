// Little-endian readers and writers of the binary formats.
#include "platform/remoting/BinaryIO.h"

#include <cstring>
#include <QSysInfo>
#include <QtEndian>
#include "platform/remoting/Errors.h"

namespace fxn::remoting {

// Appends numbers and length-prefixed values to a growing buffer in little-endian order, and reads
// them back in the same order through a position that moves forward. Reads go through need or
// checkCount before they touch the input, so a short block ends in EROMessageFormatError.
// BinaryReader holds a reference to its input, which therefore has to outlive it.
void BinaryWriter::u32(std::uint32_t v) {
    char b[4];
    qToLittleEndian(v, b);
    out_.append(b, 4);
}

void BinaryWriter::u32At(qsizetype at, std::uint32_t v) {
    // Only bytes already written can be overwritten: in a buffer of 10 bytes the last valid
    // position is 6.
    if (at < 0 || at + 4 > out_.size())
        throw EROMessageFormatError(QStringLiteral("No count was written there"));
    qToLittleEndian(v, out_.data() + at);
}

void BinaryWriter::i64(std::int64_t v) {
    char b[8];
    qToLittleEndian(static_cast<std::uint64_t>(v), b);
    out_.append(b, 8);
}

void BinaryWriter::f64(double v) {
    std::uint64_t bits;
    // Copies the bit pattern, so -0.0 and NaN survive; a pointer cast would break the aliasing
    // rules.
    std::memcpy(&bits, &v, 8);
    i64(static_cast<std::int64_t>(bits));
}

void BinaryWriter::bytes(const QByteArray& v) {
    u32(static_cast<std::uint32_t>(v.size()));
    out_.append(v);
}

void BinaryWriter::utf8(const QString& v) {
    // Converting first makes the count one of bytes, not characters: "é" is written as 2 and two
    // bytes.
    bytes(v.toUtf8());
}

void BinaryWriter::utf16(const QString& v) {
    u32(static_cast<std::uint32_t>(v.size()));
    // The code units in one step: one growth of the buffer, not one per character.
    const qsizetype at = out_.size();
    // Two bytes per code unit, so 3 units grow the buffer by 6; a character outside the basic
    // plane takes two units.
    out_.resize(at + 2 * v.size());
    qToLittleEndian<char16_t>(v.utf16(), v.size(), out_.data() + at);
}

void BinaryReader::need(qsizetype n) const {
    if (n < 0 || n > remaining())
        throw EROMessageFormatError(QStringLiteral("The message is truncated"));
}

void BinaryReader::checkCount(std::uint32_t count, qsizetype minItemSize) const {
    // The product is formed in 64 bits, as in 32 bits a large count could wrap to a small size and
    // pass. With 1999 bytes left, 1000 items of 2 bytes raise.
    if (static_cast<qint64>(count) * minItemSize > remaining())
        throw EROMessageFormatError(
            QStringLiteral("The message announces %1 items but is shorter").arg(count));
}

std::uint8_t BinaryReader::u8() {
    need(1);
    return static_cast<std::uint8_t>(in_[pos_++]);
}

std::uint32_t BinaryReader::u32() {
    need(4);
    auto v = qFromLittleEndian<std::uint32_t>(in_.constData() + pos_);
    pos_ += 4;
    return v;
}

std::int64_t BinaryReader::i64() {
    need(8);
    auto v = qFromLittleEndian<std::uint64_t>(in_.constData() + pos_);
    pos_ += 8;
    return static_cast<std::int64_t>(v);
}

double BinaryReader::f64() {
    auto bits = static_cast<std::uint64_t>(i64());
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

QByteArray BinaryReader::raw(qsizetype n) {
    need(n);
    // Always a copy of its own: the input may be a view of a block that is freed after reading.
    QByteArray r(in_.constData() + pos_, n);
    pos_ += n;
    return r;
}

QByteArray BinaryReader::bytes() {
    std::uint32_t n = u32();
    // Where qsizetype has 32 bits, a count of 2^31 or more turns negative here, and need refuses
    // that too.
    need(static_cast<qsizetype>(n));
    return raw(static_cast<qsizetype>(n));
}

QByteArray SharedPart(const QByteArray& whole, qsizetype at, qsizetype n, ViewParts views) {
    // Subtracting avoids the overflow that at + n could have. An empty part at the very end is
    // allowed.
    if (at < 0 || n < 0 || n > whole.size() - at)
        throw EROMessageFormatError(QStringLiteral("The part lies outside the bytes"));
    // Shares the buffer and adds a reference, so even a small part keeps the whole block in
    // memory.
    QByteArray part = whole;
    QByteArray::DataPointer& d = part.data_ptr();
    if (!d.isMutable())
        return views == ViewParts::Viewed ? QByteArray::fromRawData(whole.constData() + at, n)
                                          : QByteArray(whole.constData() + at, n);
    // Goes through the data pointer, since part.data() would detach and copy the buffer. For at 4
    // and n 3 the part starts at byte 4 and has size 3.
    d.setBegin(d.data() + at);
    d.size = n;
    return part;
}

QByteArray BinaryReader::sharedBytes() {
    const auto n = static_cast<qsizetype>(u32());
    need(n);
    QByteArray part = SharedPart(in_, pos_, n, views_);
    pos_ += n;
    return part;
}

QString BinaryReader::utf8() {
    return QString::fromUtf8(bytes());
}

QString BinaryReader::utf16() {
    std::uint32_t n = u32();
    checkCount(n, 2);
    // The count has been checked by now, so a false one raises before this allocation. The next
    // line fills all the units.
    QString r(static_cast<qsizetype>(n), Qt::Uninitialized);
    qFromLittleEndian<char16_t>(in_.constData() + pos_, static_cast<qsizetype>(n), r.data());
    pos_ += 2 * static_cast<qsizetype>(n);
    return r;
}

const QString& BinaryReader::utf16Reusing(QString& previous) {
    std::uint32_t n = u32();
    checkCount(n, 2);
    const auto units = static_cast<qsizetype>(n);
    const char* at = in_.constData() + pos_;
    bool same = previous.size() == units;
    // On a little-endian host the text in memory has the layout of the input, so one memcmp
    // replaces the loop. The equal sizes keep it within both buffers.
    if (same && QSysInfo::ByteOrder == QSysInfo::LittleEndian)
        same = std::memcmp(previous.constData(), at, 2 * std::size_t(units)) == 0;
    else if (same)
        for (qsizetype k = 0; same && k < units; ++k)
            same = previous[k].unicode() == qFromLittleEndian<char16_t>(at + 2 * k);
    if (!same) {
        QString r(units, Qt::Uninitialized);
        qFromLittleEndian<char16_t>(at, units, r.data());
        // Replaces the string instead of writing into it, so copies of the earlier text stay as
        // they were.
        previous = std::move(r);
    }
    pos_ += 2 * units;
    return previous;
}

}  // namespace fxn::remoting
