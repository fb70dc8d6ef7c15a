// The server's error rule and its log seam.
#include "server/Fxn.Svr.Errors.h"

#include <mutex>

namespace fxn::svr {

namespace {
// Routes log lines to a replaceable set of callbacks and turns caught errors into text. The mutex
// guards the set, whose callbacks may each be empty, which drops the line.
std::mutex gSinkMutex;
ServerLogSink gSink;

ServerLogSink sink() {
    // Answers a copy, so a callback runs without the mutex and may itself log or set a new sink.
    std::lock_guard lock(gSinkMutex);
    return gSink;
}
}  // namespace

void SetServerLogSink(ServerLogSink s) {
    std::lock_guard lock(gSinkMutex);
    gSink = std::move(s);
}

void LogException(const QString& title, const std::exception& e) {
    if (auto s = sink(); s.exception) s.exception(title, ErrorMessage(e));
}
void LogError(const QString& text) {
    if (auto s = sink(); s.error) s.error(text);
}
void LogWarning(const QString& text) {
    if (auto s = sink(); s.warning) s.warning(text);
}
void LogDebug(const QString& text) {
    if (auto s = sink(); s.debug) s.debug(text);
}

QString ErrorMessage(const std::exception& e) {
    if (auto* f = dynamic_cast<const fxn::Exception*>(&e)) return f->Message();
    return QString::fromUtf8(e.what());
}

QString ErrorClassName(const std::exception& e) {
    if (auto* f = dynamic_cast<const fxn::Exception*>(&e)) return f->ClassName();
    return QStringLiteral("Exception");
}

fxn::Exception WrappedError(const QString& action, const std::exception& e) {
    // The three texts are filled in at once, so a "%1" inside a message stays as it is. Example:
    // Copy: "No space - EFxnFileError".
    return fxn::Exception(
        QStringLiteral("%1: \"%2 - %3\"").arg(action, ErrorMessage(e), ErrorClassName(e)));
}

}  // namespace fxn::svr
