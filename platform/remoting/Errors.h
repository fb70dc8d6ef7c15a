// Errors of the remoting layer: the base of every error that crosses the boundary by class name,
// with its published fields, and the framework's own errors (format, session, unknown target).
#pragma once

#include <memory>
#include <vector>
#include "platform/container/Exception.h"
#include "platform/remoting/Value.h"

namespace fxn::remoting {

struct Field {
    QString name;
    Value value;
};

// A server error: travels as its class name, its message and its published fields; the client
// raises an error of the same class. Classes with fields override the two field operations.
class EROException : public fxn::Exception {
public:
    using fxn::Exception::Exception;
    QString ClassName() const override { return QStringLiteral("EROException"); }
    // The published fields, in declaration order.
    virtual std::vector<Field> PublishedFields() const { return {}; }
    // Takes the fields of a received exception message (unknown names are ignored).
    virtual void AssignFields(const std::vector<Field>& fields) {}
    // Throws this error as its own most-derived class.
    [[noreturn]] virtual void Raise() const { throw *this; }
};

}  // namespace fxn::remoting

// Declares a remote error class: its class name and a Raise that throws the most-derived class.
#define FXN_DECLARE_REMOTE_EXCEPTION(Name, Base)                             \
    class Name : public Base {                                               \
        using BaseType = Base;                                               \
                                                                             \
    public:                                                                  \
        using BaseType::BaseType;                                            \
        QString ClassName() const override { return QStringLiteral(#Name); } \
        [[noreturn]] void Raise() const override { throw *this; }            \
    }

namespace fxn::remoting {

// A block or message that is not a well-formed message of this format (truncated, oversized
// counts, unknown kinds, values of the wrong kind).
FXN_DECLARE_REMOTE_EXCEPTION(EROMessageFormatError, EROException);
// A call of a session-required service without a live session.
FXN_DECLARE_REMOTE_EXCEPTION(EROSessionNotFoundException, EROException);
// A request naming a library, service or operation the server does not have, or arguments that
// do not match the contract.
FXN_DECLARE_REMOTE_EXCEPTION(EROUnknownTargetException, EROException);
// Client side: a server error whose class the contract does not declare.
FXN_DECLARE_REMOTE_EXCEPTION(EROUnregisteredServerException, EROException);

}  // namespace fxn::remoting
