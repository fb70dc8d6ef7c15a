// Test entries that run with a private home: every run writes settings, markers and logs into a
// temporary folder of its own, never into the user's, also when started outside CTest.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

inline bool UsePrivateHome(const QTemporaryDir& home) {
    if (!home.isValid()) return false;
    for (const char* sub : {"Documents", ".config", "run"}) QDir(home.path()).mkpath(sub);
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit());
    qputenv("XDG_DOCUMENTS_DIR", (home.path() + "/Documents").toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", (home.path() + "/run").toLocal8Bit());
    return true;
}
