// Test entry: a private home, the program's services in the global container, and the server
// library taken from the build's output folder.
#include <gtest/gtest.h>

#include "../PrivateHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "core/Fxn.Cli.Init.h"
#include "core/Fxn.Services.DebugLogging.h"
#include "data/client/Fxn.Data.ClientTables.h"
#include "data/client/Fxn.Data.InProcessChannel.h"

int main(int argc, char** argv) {
    QTemporaryDir home;
    if (!UsePrivateHome(home)) return 2;
    qputenv(fxn::TFxnInProcessChannel::kFolderVariable, qgetenv("FXN_BIN_DIR"));
    QCoreApplication app(argc, argv);
    // The diagnostic log goes to a file that the tests of logged texts read.
    const QString config = fxn::TFxnServiceDebugLogging::ConfigFilePath();
    QDir().mkpath(QFileInfo(config).absolutePath());
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly)) return 2;
    f.write("enabled = true\nlevel = debug\noutput = file\nfile = libcache.log\n");
    f.close();
    fxn::TFxnCliInit::BuildDiContainer();
    fxn::data::RegisterClientTableRules();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
