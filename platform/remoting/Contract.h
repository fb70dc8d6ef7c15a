// A remoting contract declared as data: the library, its enumerations, structs, arrays, typed
// errors and services with their operations and parameters in contract order. The server's
// dispatcher checks requests against it and the client's proxies build requests from it, so both
// sides share one declaration.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>
#include <QStringList>
#include "platform/remoting/Errors.h"
#include "platform/remoting/Value.h"

namespace fxn::remoting {

// A declared type: a scalar kind, or an enumeration, struct or array named by `name`.
struct TypeRef {
    Kind kind = Kind::Null;
    QString name;

    static TypeRef Boolean() { return {Kind::Boolean, {}}; }
    static TypeRef Int32() { return {Kind::Int32, {}}; }
    static TypeRef Int64() { return {Kind::Int64, {}}; }
    static TypeRef Double() { return {Kind::Double, {}}; }
    static TypeRef DateTime() { return {Kind::DateTime, {}}; }
    static TypeRef WideString() { return {Kind::WideString, {}}; }
    static TypeRef Utf8String() { return {Kind::Utf8String, {}}; }
    static TypeRef Binary() { return {Kind::Binary, {}}; }
    static TypeRef Variant() { return {Kind::Variant, {}}; }
    static TypeRef Enum(const QString& n) { return {Kind::Enum, n}; }
    static TypeRef Struct(const QString& n) { return {Kind::Struct, n}; }
    static TypeRef Array(const QString& n) { return {Kind::Array, n}; }
};

enum class Direction { In, Out };

struct OperationParamDecl {
    QString name;
    TypeRef type;
    Direction direction = Direction::In;
};

struct OperationDecl {
    QString name;
    std::vector<OperationParamDecl> params;
    std::optional<TypeRef> result;
};

struct ServiceDecl {
    QString name;  // the dotted name on the wire
    QString id;
    std::vector<OperationDecl> operations;  // contract order
    const OperationDecl* find(const QString& operation) const;
};

struct MemberDecl {
    QString name;
    TypeRef type;
};

struct EnumDecl {
    QString name;
    QStringList values;  // ordinal = position
};

struct StructDecl {
    QString name;
    std::vector<MemberDecl> members;
};

struct ArrayDecl {
    QString name;
    TypeRef element;
};

// A typed error: the factory makes an instance from the received text; the instance then takes
// its published fields (AssignFields).
struct ExceptionDecl {
    QString name;
    QString base;
    std::vector<MemberDecl> fields;
    std::function<std::unique_ptr<EROException>(const QString& message)> create;
};

struct LibraryDecl {
    QString name;
    QString id;
    QString nameSpace;
    std::vector<EnumDecl> enums;
    std::vector<StructDecl> structs;
    std::vector<ArrayDecl> arrays;
    std::vector<ExceptionDecl> exceptions;
    std::vector<ServiceDecl> services;

    const ServiceDecl* findService(const QString& name) const;
    const EnumDecl* findEnum(const QString& name) const;
    const StructDecl* findStruct(const QString& name) const;
    const ArrayDecl* findArray(const QString& name) const;
    const ExceptionDecl* findException(const QString& name) const;

    // Raises EROMessageFormatError naming `what` when the value does not have the declared type
    // (kinds, type names, enum ordinals, struct members in order, array elements). Null stands
    // for an empty struct, array, stream or text only where the kind allows none (see Conforms).
    void CheckValue(const TypeRef& type, const Value& value, const QString& what) const;
};

// The neutral value of a type (false, 0, empty text or stream, empty array, struct of neutral
// members): what an operation answers for an out argument it did not set.
Value NeutralValue(const LibraryDecl& library, const TypeRef& type);

}  // namespace fxn::remoting
