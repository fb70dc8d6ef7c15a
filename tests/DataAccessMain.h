// The entry of the data-access test programs: a private home, the program's services in the
// global container, the diagnostic log in a file of the run (tests of logged texts read it), and
// the server library taken from the build's output folder.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QApplication>
#include <QGuiApplication>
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

// The application object of a test program: a core one; a GUI one on the offscreen platform, for
// tests that draw text; a widget one there, for tests of what reaches forms.
enum class DataTestApp { Core, Gui, Widgets };

inline int RunDataAccessTests(int argc, char** argv, const char* aLogFileName, DataTestApp aApp) {
    QTemporaryDir home;
    if (!UsePrivateHome(home)) return 2;
    qputenv(fxn::TFxnInProcessChannel::kFolderVariable, qgetenv("FXN_BIN_DIR"));
    if (aApp != DataTestApp::Core && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> app;
    if (aApp == DataTestApp::Widgets)
        app = std::make_unique<QApplication>(argc, argv);
    else if (aApp == DataTestApp::Gui)
        app = std::make_unique<QGuiApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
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

inline int RunDataAccessTests(int argc, char** argv, const char* aLogFileName,
                              bool aWidgets = false) {
    return RunDataAccessTests(argc, argv, aLogFileName,
                              aWidgets ? DataTestApp::Widgets : DataTestApp::Core);
}
