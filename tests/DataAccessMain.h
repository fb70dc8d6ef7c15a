// The entry of the data-access test programs: a private home, the program's services in the
// global container, the diagnostic log in a file of the run (tests of logged texts read it), and
// the server library taken from the build's output folder.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QApplication>
#include <QCoreApplication>
#include <memory>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "PrivateHome.h"
#include "app/Fxn.Cli.Init.h"
#include "core/base/Fxn.Services.DebugLogging.h"
#include "data/client/Fxn.Data.InProcessChannel.h"

// aWidgets: a widget application on the offscreen platform, for tests of what reaches forms.
inline int RunDataAccessTests(int argc, char** argv, const char* aLogFileName,
                              bool aWidgets = false) {
    QTemporaryDir home;
    if (!UsePrivateHome(home)) return 2;
    qputenv(fxn::TFxnInProcessChannel::kFolderVariable, qgetenv("FXN_BIN_DIR"));
    if (aWidgets && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> app = aWidgets
                                                ? std::make_unique<QApplication>(argc, argv)
                                                : std::make_unique<QCoreApplication>(argc, argv);
    const QString config = fxn::TFxnServiceDebugLogging::ConfigFilePath();
    QDir().mkpath(QFileInfo(config).absolutePath());
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly)) return 2;
    f.write("enabled = true\nlevel = debug\noutput = file\nfile = " + QByteArray(aLogFileName) +
            "\n");
    f.close();
    // Also registers the typed table classes under their rules ids.
    fxn::TFxnCliInit::BuildDiContainer();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
