// The component framework's binary property stream, as style, template and table data inside
// the native stream carry it: a sequence of values, each led by a value-type tag, properties as
// a short name followed by one value, lists and collections ended by a null tag, components as
// flags, class name, name, properties and children.
//
// Value-type tags: 0 null (end of list), 1 list, 2 int8, 3 int16, 4 int32, 5 extended (10 bytes),
// 6 string (8-bit length), 7 identifier, 8 false, 9 true, 10 binary (32-bit length), 11 set
// (identifiers ended by an empty one), 12 long string (32-bit length), 13 nil, 14 collection,
// 15 single, 16 currency, 17 date, 18 wide string (32-bit count of UTF-16 units), 19 int64,
// 20 UTF-8 string (32-bit length), 21 double. All numbers little-endian.
//
// The reader checks every length against the bytes left and limits nesting; a damaged stream
// raises ERVPersistError, which the callers turn into a failed read.
#pragma once

#include <cstdint>
#include <QByteArray>
#include <QString>
#include <QStringList>

#include "platform/container/Exception.h"

namespace fxn {

FXN_DECLARE_EXCEPTION(ERVPersistError, Exception);

enum TValueType : std::uint8_t {
    vaNull,
    vaList,
    vaInt8,
    vaInt16,
    vaInt32,
    vaExtended,
    vaString,
    vaIdent,
    vaFalse,
    vaTrue,
    vaBinary,
    vaSet,
    vaLString,
    vaNil,
    vaCollection,
    vaSingle,
    vaCurrency,
    vaDate,
    vaWString,
    vaInt64,
    vaUTF8String,
    vaDouble
};

class TRVPersistWriter {
public:
    QByteArray& Data() { return data_; }
    void WriteValue(TValueType t) { data_.append(char(t)); }
    void WritePropName(const QByteArray& name);  // short string
    void WriteInteger(std::int64_t v);           // smallest integer tag
    void WriteBoolean(bool v) { WriteValue(v ? vaTrue : vaFalse); }
    void WriteString(const QString& s);  // 8-bit or long string when ASCII, else UTF-8
    void WriteIdent(const QByteArray& ident);
    void WriteSet(const QList<QByteArray>& members);
    void WriteBinary(const QByteArray& bytes);
    void WriteDouble(double v);
    void WriteListBegin() { WriteValue(vaList); }
    void WriteListEnd() { WriteValue(vaNull); }
    void WriteRaw(const QByteArray& bytes) { data_.append(bytes); }
    void WriteSignature() { data_.append("TPF0", 4); }
    // Begins a component: class name and name (properties follow, then two list ends).
    void WriteComponentHeader(const QByteArray& className, const QByteArray& name);
    void WriteShortString(const QByteArray& s);

    // Property helpers: name then value.
    void Prop(const char* name, std::int64_t v) { WritePropName(name), WriteInteger(v); }
    void PropBool(const char* name, bool v) { WritePropName(name), WriteBoolean(v); }
    void PropStr(const char* name, const QString& v) { WritePropName(name), WriteString(v); }
    void PropIdent(const char* name, const QByteArray& v) { WritePropName(name), WriteIdent(v); }

private:
    QByteArray data_;
};

class TRVPersistReader {
public:
    explicit TRVPersistReader(const QByteArray& data, int pos = 0) : data_(data), pos_(pos) {}
    int Position() const { return pos_; }
    bool AtEnd() const { return pos_ >= data_.size(); }
    int Remaining() const { return int(data_.size()) - pos_; }

    TValueType NextValue() const;  // peeks
    TValueType ReadValue();
    bool EndOfList() const { return NextValue() == vaNull; }
    void ReadListBegin() { Expect(vaList); }
    void ReadListEnd() { Expect(vaNull); }
    void Expect(TValueType t);
    QByteArray ReadShortString();
    QByteArray ReadPropName() { return ReadShortString(); }
    std::int64_t ReadInteger();
    bool ReadBoolean();
    QString ReadString();
    QByteArray ReadIdent();
    QList<QByteArray> ReadSet();
    QByteArray ReadBinary();
    double ReadDouble();
    bool ReadSignature();
    // Reads a component header: flags (skipped), class name and name.
    void ReadComponentHeader(QByteArray& className, QByteArray& name);
    // Skips one value of any kind and returns its bytes (tag included), so that unknown
    // properties can be written back unchanged.
    QByteArray SkipValue();

private:
    void Need(int n) const;
    const QByteArray& data_;
    int pos_;
    int depth_ = 0;
};

}  // namespace fxn
