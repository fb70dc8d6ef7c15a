// The one base of every error the system raises: a message text and the class name the design
// gives the error (errors cross the remoting boundary by that name).
#pragma once

#include <exception>
#include <QByteArray>
#include <QString>

namespace fxn {

class Exception : public std::exception {
public:
    explicit Exception(QString message) : message_(std::move(message)) {}
    const QString& Message() const { return message_; }
    virtual QString ClassName() const { return QStringLiteral("Exception"); }
    const char* what() const noexcept override {
        if (utf8_.isEmpty()) utf8_ = message_.toUtf8();
        return utf8_.constData();
    }

private:
    QString message_;
    mutable QByteArray utf8_;
};

}  // namespace fxn

// Declares an error class with its design name: FXN_DECLARE_EXCEPTION(EFxnFoo, fxn::Exception).
#define FXN_DECLARE_EXCEPTION(Name, Base)                                    \
    class Name : public Base {                                               \
    public:                                                                  \
        using BaseType = Base;                                               \
        using BaseType::BaseType;                                            \
        QString ClassName() const override { return QStringLiteral(#Name); } \
    }
