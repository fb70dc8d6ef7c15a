// Typed values of remoting messages.
#include "platform/remoting/Value.h"

#include <QStringList>
#include "platform/remoting/Errors.h"

namespace fxn::remoting {

// Builds typed values through factories that set the kind and the one storage field it uses, and
// hands the content back through accessors that check the kind first. Several kinds share a field:
// both integers and enumerations use int_, Double and DateTime use double_, and the two string
// kinds use text_, so only kind_ tells them apart. A struct keeps names_ and items_ in step by
// index, while an array uses items_ alone. KindName supplies the wording of the mismatch errors.
QString KindName(Kind kind) {
    switch (kind) {
        case Kind::Null:
            return QStringLiteral("Null");
        case Kind::Boolean:
            return QStringLiteral("Boolean");
        case Kind::Int32:
            return QStringLiteral("Int32");
        case Kind::Int64:
            return QStringLiteral("Int64");
        case Kind::Double:
            return QStringLiteral("Double");
        case Kind::DateTime:
            return QStringLiteral("DateTime");
        case Kind::Enum:
            return QStringLiteral("Enum");
        case Kind::WideString:
            return QStringLiteral("WideString");
        case Kind::Utf8String:
            return QStringLiteral("Utf8String");
        case Kind::Binary:
            return QStringLiteral("Binary");
        case Kind::Struct:
            return QStringLiteral("Struct");
        case Kind::Array:
            return QStringLiteral("Array");
        case Kind::Variant:
            return QStringLiteral("Variant");
    }
    // Reached only by a number outside the enumeration, for example a Kind cast from 13, since
    // every declared kind returns above.
    return QStringLiteral("Unknown");
}

Value Value::Boolean(bool v) {
    Value r;
    r.kind_ = Kind::Boolean;
    r.bool_ = v;
    return r;
}
// Widened to 64 bits in int_; toInt32 narrows it again without loss, because the kind check admits
// only values stored here.
Value Value::Int32(std::int32_t v) {
    Value r;
    r.kind_ = Kind::Int32;
    r.int_ = v;
    return r;
}
Value Value::Int64(std::int64_t v) {
    Value r;
    r.kind_ = Kind::Int64;
    r.int_ = v;
    return r;
}
Value Value::Double(double v) {
    Value r;
    r.kind_ = Kind::Double;
    r.double_ = v;
    return r;
}
Value Value::DateTime(double days) {
    Value r;
    r.kind_ = Kind::DateTime;
    r.double_ = days;
    return r;
}
// The unsigned ordinal stays positive in the 64-bit field, so 4294967295 comes back unchanged from
// toEnum.
Value Value::Enum(const QString& typeName, std::uint32_t ordinal) {
    Value r;
    r.kind_ = Kind::Enum;
    r.typeName_ = typeName;
    r.int_ = ordinal;
    return r;
}
Value Value::WideString(const QString& v) {
    Value r;
    r.kind_ = Kind::WideString;
    r.text_ = v;
    return r;
}
Value Value::Utf8String(const QString& v) {
    Value r;
    r.kind_ = Kind::Utf8String;
    r.text_ = v;
    return r;
}
Value Value::Binary(const QByteArray& v) {
    Value r;
    r.kind_ = Kind::Binary;
    r.bytes_ = v;
    return r;
}
Value Value::Struct(const QString& typeName) {
    Value r;
    r.kind_ = Kind::Struct;
    r.typeName_ = typeName;
    return r;
}
Value Value::Array(const QString& typeName, std::vector<Value> items) {
    Value r;
    r.kind_ = Kind::Array;
    r.typeName_ = typeName;
    r.items_ = std::move(items);
    return r;
}

// The common gate of the accessors: kinds must match exactly and nothing is converted, so toInt64
// on an Int32 value raises.
void Value::expect(Kind kind) const {
    if (kind_ != kind)
        throw EROMessageFormatError(QStringLiteral("Value of kind %1 where %2 was expected")
                                        .arg(KindName(kind_), KindName(kind)));
}

bool Value::toBool() const {
    expect(Kind::Boolean);
    return bool_;
}
std::int32_t Value::toInt32() const {
    expect(Kind::Int32);
    return static_cast<std::int32_t>(int_);
}
std::int64_t Value::toInt64() const {
    expect(Kind::Int64);
    return int_;
}
// A DateTime passes and yields its day count; any other kind but Double raises, integers included.
double Value::toDouble() const {
    if (kind_ != Kind::DateTime) expect(Kind::Double);
    return double_;
}
std::uint32_t Value::toEnum() const {
    expect(Kind::Enum);
    return static_cast<std::uint32_t>(int_);
}
// Either string kind is accepted. Null raises instead of giving an empty text.
QString Value::toString() const {
    if (kind_ != Kind::Utf8String) expect(Kind::WideString);
    return text_;
}
QByteArray Value::toBinary() const {
    expect(Kind::Binary);
    return bytes_;
}

// Both vectors must grow together, as member() finds a value by the index of its name. Duplicate
// names are not refused. Growing items_ may move its elements, so references obtained earlier from
// member() must not be kept across this call.
Value& Value::addMember(const QString& name, Value v) {
    expect(Kind::Struct);
    names_.push_back(name);
    items_.push_back(std::move(v));
    return *this;
}

// A linear, case-sensitive search in insertion order; with duplicate names the first one wins.
const Value& Value::member(const QString& name) const {
    expect(Kind::Struct);
    for (std::size_t i = 0; i < names_.size(); ++i)
        if (names_[i] == name) return items_[i];
    throw EROMessageFormatError(QStringLiteral("Struct %1 has no member %2").arg(typeName_, name));
}

// Comparing every field works because a factory leaves the fields it does not use at their
// defaults. Int32(5) and Int64(5) differ by kind, structs with the same members in another order
// differ, and a NaN makes a value unequal even to itself.
bool Value::operator==(const Value& o) const {
    return kind_ == o.kind_ && bool_ == o.bool_ && int_ == o.int_ && double_ == o.double_ &&
           text_ == o.text_ && bytes_ == o.bytes_ && typeName_ == o.typeName_ &&
           names_ == o.names_ && items_ == o.items_;
}

Value StringArray(const QStringList& items) {
    std::vector<Value> values;
    values.reserve(items.size());
    for (const QString& s : items) values.push_back(Value::WideString(s));
    return Value::Array(QStringLiteral("StringArray"), std::move(values));
}

// Null gives an empty list, as an empty array does. The array's type name is not checked, but one
// item that is not text makes the whole call raise.
QStringList ToStringList(const Value& array) {
    QStringList r;
    if (array.isNull()) return r;
    if (array.kind() != Kind::Array)
        throw EROMessageFormatError(QStringLiteral("Value of kind %1 where Array was expected")
                                        .arg(KindName(array.kind())));
    for (const Value& v : array.items()) r << v.toString();
    return r;
}

}  // namespace fxn::remoting
