// The fixture of the tests that run fxn7's headless commands as a user does: a temporary folder
// with a private home, the program started there, project files made by the server library.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include "Fxn7Process.h"
#include "data/client/Fxn.Data.InProcessChannel.h"
#include "data/client/FxnServer_Intf.Proxies.h"

struct Fxn7Command : ::testing::Test {
    QTemporaryDir dir;

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        for (const char* sub : {"home/.config", "home/run"})
            QDir(dir.path()).mkpath(QString::fromUtf8(sub));
    }

    RunResult Start(const QStringList& args,
                    QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) {
        return RunFxn7(QStringLiteral(FXN_TEST_FXN7), args, PrivateHome(env));
    }
    // A private home: the run writes its settings there, never into the user's own.
    QProcessEnvironment PrivateHome(QProcessEnvironment env) const {
        const QString home = dir.filePath(QStringLiteral("home"));
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
        return env;
    }
    QString WriteFile(const QString& name, const QByteArray& data) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return path;
    }
    static int Count(const QString& text, const QString& what) { return text.count(what); }

    // A new project file made by the server library, closed again (so its lock is free).
    QString NewProjectFile(const QString& name) {
        using namespace fxn;
        const QString path = dir.filePath(name);
        TFxnInProcessChannel channel(qEnvironmentVariable("FXN_BIN_DIR"));
        remoting::RemoteCaller caller(FxnServerLibrary(), channel, QUuid::createUuid());
        EXPECT_TRUE(TFxn_RO_Service_Login_Proxy(caller).Login({}, {}));
        TFxn_RO_Service_Fxn5_Proxy project(caller);
        EXPECT_FALSE(project.NewProject(path).isEmpty());
        EXPECT_TRUE(project.CloseProject());
        return path;
    }
    static bool LockIsFree(const QString& path) {
        QFile lock(path + QStringLiteral(".lck"));
        return !lock.exists() || lock.open(QIODevice::ReadWrite);
    }
};
