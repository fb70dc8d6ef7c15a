// Little-endian readers and writers of the binary formats (messages, tables, deltas). The reader
// checks every count against the bytes that are left, so a truncated or forged block raises
// EROMessageFormatError instead of reading past its end.
#pragma once

#include <cstdint>
#include <QByteArray>
#include <QString>

namespace fxn::remoting {

class BinaryWriter {
public:
    void u8(std::uint8_t v) { out_.append(static_cast<char>(v)); }
    void u32(std::uint32_t v);
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void i64(std::int64_t v);
    void f64(double v);
    void bytes(const QByteArray& v);  // u32 count + bytes
    void utf8(const QString& v);      // u32 byte count + UTF-8
    void utf16(const QString& v);     // u32 code-unit count + UTF-16LE
    void raw(const char* data, qsizetype n) { out_.append(data, n); }
    void reserve(qsizetype n) { out_.reserve(n); }
    qsizetype size() const { return out_.size(); }
    // Overwrites four bytes written before (a count known only after what it counts).
    void u32At(qsizetype at, std::uint32_t v);
    const QByteArray& data() const { return out_; }
    QByteArray take() { return std::move(out_); }

private:
    QByteArray out_;
};

// What a part of an input that is a view (no buffer of its own) is: a copy, as the view's bytes
// may go once reading ends; or a view too, where they stay while the parts are used (a request
// read in place and served before its block is freed).
enum class ViewParts { Copied, Viewed };

// `n` bytes of `whole` from `at` as a part of its own buffer, which the part keeps alive (no
// copy); of a `whole` without a buffer of its own, as `views` says. The part is not followed by
// a zero byte: it is for binary values, read by their size.
QByteArray SharedPart(const QByteArray& whole, qsizetype at, qsizetype n,
                      ViewParts views = ViewParts::Copied);

class BinaryReader {
public:
    explicit BinaryReader(const QByteArray& in, ViewParts views = ViewParts::Copied)
        : in_(in), views_(views) {}
    std::uint8_t u8();
    std::uint32_t u32();
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    std::int64_t i64();
    double f64();
    QByteArray bytes();
    // The same bytes as a part of the input (SharedPart, with the reader's ViewParts).
    QByteArray sharedBytes();
    QString utf8();
    QString utf16();
    // The same text; `previous` itself (shared, not copied) when it holds the same code units,
    // else the new text, which `previous` then holds.
    const QString& utf16Reusing(QString& previous);
    QByteArray raw(qsizetype n);
    qsizetype remaining() const { return in_.size() - pos_; }
    bool atEnd() const { return pos_ == in_.size(); }
    // Raises unless a count of items of at least minItemSize bytes each can still be present.
    void checkCount(std::uint32_t count, qsizetype minItemSize) const;

private:
    void need(qsizetype n) const;
    const QByteArray& in_;
    ViewParts views_;
    qsizetype pos_ = 0;
};

}  // namespace fxn::remoting
