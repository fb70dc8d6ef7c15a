// Test entry: a private home for every run (the tests write settings and markers), the offscreen
// platform, and a Qt application object for the tests that use widgets and screens.
#include <gtest/gtest.h>

#include "../PrivateHome.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

int main(int argc, char** argv) {
    QTemporaryDir home;
    if (!UsePrivateHome(home)) return 2;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
