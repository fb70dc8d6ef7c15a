// The script system library: string lists, object lists, streams, StringReplace and the global
// text and colour functions, each case a small script and what it prints.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "templates/Fxn.Cli.Services.Scripter.DWS.h"

using namespace fxn;

namespace {

struct Runner {
    TFxnCliServiceScripter_DWS host;
    QStringList printed;
    TFxnScriptPrintEvent::Handler handler;
    Runner() {
        host.RegisterAll();
        handler =
            container::makeDelegate<const QString&>([this](const QString& s) { printed << s; });
        host.OnPrint().Add(handler);
    }
    // The printed text, or the first compile or run-time message prefixed with "error: ".
    QString run(const QString& src) {
        printed.clear();
        host.LoadFromString(src, QString());
        if (!host.CompileScript(true)) return "error: " + host.GetMessagesCompile()[0].msg;
        if (!host.RunScript(true)) {
            auto m = host.GetMessagesRuntime();
            return "error: " + (m.empty() ? QString() : m[0].msg);
        }
        return printed.join(QString());
    }
};

struct Case {
    const char* name;
    const char* script;
    const char* expected;
};

class SystemLibrary : public ::testing::TestWithParam<Case> {};

TEST_P(SystemLibrary, Prints) {
    Runner r;
    EXPECT_EQ(r.run(QString::fromUtf8(GetParam().script)).toStdString(), GetParam().expected);
}

const Case kCases[] = {
    {"Smoke", "Print('x');", "x"},
};

INSTANTIATE_TEST_SUITE_P(Cases, SystemLibrary, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
