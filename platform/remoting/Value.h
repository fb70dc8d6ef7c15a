// Typed values carried by remoting messages: the scalar kinds, byte streams, structs and arrays
// of a remoting contract, each tagged with its kind so a message describes itself.
#pragma once

#include <cstdint>
#include <vector>
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace fxn::remoting {

// Wire kinds. Variant is only used in declarations: a variant member may hold any other kind.
enum class Kind : std::uint8_t {
    Null = 0,
    Boolean = 1,
    Int32 = 2,
    Int64 = 3,
    Double = 4,
    DateTime = 5,  // floating-point days since 30 December 1899
    Enum = 6,      // ordinal of a declared enumeration
    WideString = 7,
    Utf8String = 8,
    Binary = 9,
    Struct = 10,
    Array = 11,
    Variant = 12,
};

QString KindName(Kind kind);

// One value. Structs keep their members in declaration order with their names; arrays keep
// their items. Accessors check the kind and raise EROMessageFormatError on a mismatch.
class Value {
public:
    Value() = default;

    static Value Null() { return Value(); }
    static Value Boolean(bool v);
    static Value Int32(std::int32_t v);
    static Value Int64(std::int64_t v);
    static Value Double(double v);
    static Value DateTime(double days);
    static Value Enum(const QString& typeName, std::uint32_t ordinal);
    static Value WideString(const QString& v);
    static Value Utf8String(const QString& v);
    static Value Binary(const QByteArray& v);
    static Value Struct(const QString& typeName);
    static Value Array(const QString& typeName, std::vector<Value> items = {});

    Kind kind() const { return kind_; }
    bool isNull() const { return kind_ == Kind::Null; }
    // Struct, array and enumeration values name their declared type.
    const QString& typeName() const { return typeName_; }

    bool toBool() const;
    std::int32_t toInt32() const;
    std::int64_t toInt64() const;
    double toDouble() const;  // Double or DateTime
    std::uint32_t toEnum() const;
    QString toString() const;  // WideString or Utf8String
    QByteArray toBinary() const;
    // Sizes of the stored bytes and text, whatever the kind (to size buffers).
    qsizetype bytesSize() const { return bytes_.size(); }
    qsizetype textSize() const { return text_.size(); }

    // Struct members.
    Value& addMember(const QString& name, Value v);
    const Value& member(const QString& name) const;  // raises when absent
    const std::vector<QString>& memberNames() const { return names_; }
    // Struct members or array items, in order.
    const std::vector<Value>& items() const { return items_; }
    std::vector<Value>& items() { return items_; }

    bool operator==(const Value& other) const;

private:
    void expect(Kind kind) const;

    Kind kind_ = Kind::Null;
    bool bool_ = false;
    std::int64_t int_ = 0;
    double double_ = 0;
    QString text_;
    QByteArray bytes_;
    QString typeName_;
    std::vector<QString> names_;
    std::vector<Value> items_;
};

// Convenience for arrays of text (the contract's StringArray).
Value StringArray(const QStringList& items);
QStringList ToStringList(const Value& array);

}  // namespace fxn::remoting
