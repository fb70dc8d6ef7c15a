// A remoting contract declared as data.
#include "platform/remoting/Contract.h"

namespace fxn::remoting {

namespace {
// Finds declarations by exact name and walks a declared type, either to check a value against it
// or to build its neutral value. Nested types are held by name and looked up in the library at
// each level. A lookup gives a pointer into the library's vectors, or null for an unknown name,
// and the first of two equal names wins. Such pointers go stale when a vector grows, so the
// contract must be complete before it is used.
template <class T>
const T* findByName(const std::vector<T>& items, const QString& name) {
    for (const T& item : items)
        if (item.name == name) return &item;
    return nullptr;
}

// Being noreturn, it lets CheckValue use a looked-up declaration right after the null test. The
// two-argument form of arg replaces both places in one pass, so a "%2" inside `what` is left
// alone.
[[noreturn]] void mismatch(const QString& what, const QString& text) {
    throw EROMessageFormatError(QStringLiteral("%1: %2").arg(what, text));
}
}  // namespace

const OperationDecl* ServiceDecl::find(const QString& operation) const {
    return findByName(operations, operation);
}
const ServiceDecl* LibraryDecl::findService(const QString& n) const {
    return findByName(services, n);
}
const EnumDecl* LibraryDecl::findEnum(const QString& n) const {
    return findByName(enums, n);
}
const StructDecl* LibraryDecl::findStruct(const QString& n) const {
    return findByName(structs, n);
}
const ArrayDecl* LibraryDecl::findArray(const QString& n) const {
    return findByName(arrays, n);
}
const ExceptionDecl* LibraryDecl::findException(const QString& n) const {
    return findByName(exceptions, n);
}

void LibraryDecl::CheckValue(const TypeRef& type, const Value& value, const QString& what) const {
    // Tested before the comparison of kinds, because the value has the kind of its content. Null
    // passes here.
    if (type.kind == Kind::Variant) {
        if (value.kind() == Kind::Struct || value.kind() == Kind::Array)
            mismatch(what, QStringLiteral("a variant holds scalar values only"));
        return;
    }
    // Kinds must match exactly: an Int32 is refused where Int64 is declared, and Null where a
    // struct, array or text is.
    if (value.kind() != type.kind)
        mismatch(what, QStringLiteral("%1 sent where %2 is declared")
                           .arg(KindName(value.kind()), KindName(type.kind)));
    switch (type.kind) {
        case Kind::Enum: {
            const EnumDecl* e = findEnum(type.name);
            // The type must be declared in this library too; equal names alone are not enough.
            if (!e || value.typeName() != type.name)
                mismatch(what, QStringLiteral("enumeration %1 expected").arg(type.name));
            // Ordinals outside the declared values pass: the operations decide (a resource kind
            // of 2 is an answer of its own, not a format error).
            return;
        }
        case Kind::Struct: {
            const StructDecl* s = findStruct(type.name);
            if (!s || value.typeName() != type.name)
                mismatch(what, QStringLiteral("struct %1 expected").arg(type.name));
            // Compared first, so that the loop below can index the items by the declared members.
            if (value.items().size() != s->members.size())
                mismatch(what, QStringLiteral("struct %1 has %2 members")
                                   .arg(type.name)
                                   .arg(s->members.size()));
            for (std::size_t i = 0; i < s->members.size(); ++i) {
                // Members are matched by position. With Id, Name declared and Name, Id sent, the
                // first round raises "member Id expected".
                if (value.memberNames()[i] != s->members[i].name)
                    mismatch(what, QStringLiteral("member %1 expected").arg(s->members[i].name));
                // The path grows with the depth, so an error inside a struct argument names the
                // member, as in Service.Operation.Argument.Id.
                CheckValue(s->members[i].type, value.items()[i],
                           what + QLatin1Char('.') + s->members[i].name);
            }
            return;
        }
        case Kind::Array: {
            const ArrayDecl* a = findArray(type.name);
            if (!a || value.typeName() != type.name)
                mismatch(what, QStringLiteral("array %1 expected").arg(type.name));
            // An empty array passes. Elements are reported under the name of the array, without
            // their index.
            for (const Value& item : value.items()) CheckValue(a->element, item, what);
            return;
        }
        // For the other kinds the comparison above has settled everything.
        default:
            return;
    }
}

Value NeutralValue(const LibraryDecl& library, const TypeRef& type) {
    switch (type.kind) {
        case Kind::Boolean:
            return Value::Boolean(false);
        case Kind::Int32:
            return Value::Int32(0);
        case Kind::Int64:
            return Value::Int64(0);
        case Kind::Double:
            return Value::Double(0);
        case Kind::DateTime:
            return Value::DateTime(0);
        case Kind::Enum:
            // Ordinal 0 is the first declared value.
            return Value::Enum(type.name, 0);
        case Kind::WideString:
            return Value::WideString({});
        case Kind::Utf8String:
            return Value::Utf8String({});
        case Kind::Binary:
            return Value::Binary({});
        case Kind::Array:
            // The element type is not visited, so the recursion ends here, even for a struct with
            // an array of its own type as a member.
            return Value::Array(type.name);
        case Kind::Struct: {
            Value s = Value::Struct(type.name);
            // Members are added in declaration order, as CheckValue demands. An undeclared struct
            // stays without members.
            if (const StructDecl* decl = library.findStruct(type.name))
                for (const MemberDecl& m : decl->members)
                    s.addMember(m.name, NeutralValue(library, m.type));
            return s;
        }
        // Null is a valid content of a variant, so CheckValue accepts the result.
        case Kind::Null:
        case Kind::Variant:
            break;
    }
    return Value::Null();
}

}  // namespace fxn::remoting
