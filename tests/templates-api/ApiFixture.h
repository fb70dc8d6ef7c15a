// Shared set-up of the script API tests: a data connection over the real server library with a
// new project, a script host with the whole API registered, and a runner that collects what the
// script printed and the messages of its compile and run.
#pragma once

#include <memory>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Projects.h"
#include "templates/Fxn.Cli.Services.Scripter.DWS.h"
#include "templates/u_Cli_GeneratorInfo.h"

namespace fxn::test {

// A script host with the API; Run answers the printed text, or "ERROR: " and the messages.
struct ApiHost {
    TFxnCliServiceScripter_DWS host;
    TFxnGeneratorInfo context;
    TFxnGeneratorInfo* info = &context;
    QString printed;
    TFxnScriptPrintEvent::Handler handler;
    ApiHost() {
        host.RegisterAll();
        host.SetVariableAddress_GeneratorInfo(&info);
        handler =
            container::makeDelegate<const QString&>([this](const QString& s) { printed += s; });
        host.OnPrint().Add(handler);
    }
    bool Compile(const QString& src, bool html = false) {
        host.SetUseHtmlFilter(html);
        host.LoadFromString(src, QStringLiteral("case"));
        return host.CompileScript(true);
    }
    static QString Messages(const TFxnScriptMessageList& list) {
        QStringList r;
        for (const auto& m : list) r << m.msg;
        return r.join(QStringLiteral("; "));
    }
    QString Run(const QString& src) {
        printed.clear();
        if (!Compile(src)) return QStringLiteral("ERROR: ") + Messages(host.GetMessagesCompile());
        if (!host.RunScript(true))
            return printed + QStringLiteral("ERROR: ") + Messages(host.GetMessagesRuntime());
        return printed;
    }
};

class ApiFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        connection = std::make_unique<TmodDataConnection>();
        projectFile = dir.filePath(QStringLiteral("t.fxn"));
        ASSERT_FALSE(connection->Projects().NewProject(projectFile).isEmpty());
        api = std::make_unique<ApiHost>();
    }
    void TearDown() override {
        api.reset();
        if (connection->Projects().GetProjectIsOpen()) connection->Projects().CloseProject();
        connection.reset();
    }
    QString Run(const QString& src) { return api->Run(src); }

    QTemporaryDir dir;
    QString projectFile;
    std::unique_ptr<TmodDataConnection> connection;
    std::unique_ptr<ApiHost> api;
};

// One script case: its source and what it prints.
struct ScriptCase {
    const char* name;
    const char* source;
    const char* expected;
};

}  // namespace fxn::test
