// The server's error rule: a failed public operation logs the error under its class and method
// name with the arguments, then re-raises it or raises a plain error "%s: \"%s - %s\"" built from
// the action's text, the caught error's message and its class name.
#pragma once

#include <exception>
#include <functional>
#include <type_traits>
#include <QString>
#include "platform/container/Exception.h"

namespace fxn::svr {

// Where the server's log lines go; the application binds it to the diagnostic log at start.
struct ServerLogSink {
    std::function<void(const QString& title, const QString& message)> exception;
    std::function<void(const QString& text)> error;
    std::function<void(const QString& text)> warning;
    std::function<void(const QString& text)> debug;
};
void SetServerLogSink(ServerLogSink sink);

void LogException(const QString& title, const std::exception& e);
void LogError(const QString& text);
void LogWarning(const QString& text);
void LogDebug(const QString& text);

// Message and class name of any caught error ("Exception" for errors from outside the system).
QString ErrorMessage(const std::exception& e);
QString ErrorClassName(const std::exception& e);

// The plain error of the rule: "<action>: \"<message> - <class>\"".
fxn::Exception WrappedError(const QString& action, const std::exception& e);

// The rule as one guard: runs `aWork` and answers its result; an error is logged under `aTitle`
// and raised again as it is, or, given an action text, as WrappedError(aAction, error). The title
// is a text, or a function making it only when an error is logged (for operations called once
// per topic).
template <class Title, class Work>
decltype(auto) LogAndRaise(const Title& aTitle, Work&& aWork, const QString& aAction = QString()) {
    try {
        return aWork();
    } catch (const std::exception& e) {
        if constexpr (std::is_invocable_v<const Title&>)
            LogException(aTitle(), e);
        else
            LogException(aTitle, e);
        if (aAction.isNull()) throw;
        throw WrappedError(aAction, e);
    }
}

// A text argument of a log title, in double quotes.
inline QString Q(const QString& s) {
    return QLatin1Char('"') + s + QLatin1Char('"');
}

}  // namespace fxn::svr
