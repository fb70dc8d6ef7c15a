// Helpers of the script tests: compile and run a source, collect its output and messages.
#pragma once

#include <gtest/gtest.h>
#include "platform/script/Script.h"

namespace fxn::script::test {

struct RunResult {
    QString output;
    QList<Message> messages;
    bool compiled = false;
    bool ran = false;
    // "error 3:5 text" for each message, one per line
    QString messageText() const {
        QString s;
        for (auto& m : messages) {
            const char* kind = m.kind == MessageKind::Error     ? "error"
                               : m.kind == MessageKind::Warning ? "warning"
                                                                : "hint";
            s += QStringLiteral("%1 %2:%3 %4\n")
                     .arg(QLatin1String(kind))
                     .arg(m.line)
                     .arg(m.column)
                     .arg(m.text);
        }
        return s;
    }
};

inline RunResult runScript(Engine& e, const QString& src, bool html = false) {
    RunResult r;
    e.output = [&r](const QString& s) { r.output += s; };
    auto p = e.compile(src, QStringLiteral("test"), html, r.messages);
    r.compiled = !p->hasErrors();
    if (r.compiled) r.ran = e.execute(*p, r.messages);
    e.output = nullptr;
    return r;
}

inline RunResult runScript(const QString& src, bool html = false) {
    Engine e;
    return runScript(e, src, html);
}

// A table case: the script's printed output, or "!text" for a first error message containing text.
struct Case {
    const char* name;
    const char* source;
    const char* expected;
};
inline void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}
class Language : public ::testing::TestWithParam<Case> {};

}  // namespace fxn::script::test
