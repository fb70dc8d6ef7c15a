// Runs the program as a user would, for the tests of whole runs: standard input from the null
// device, Qt's offscreen platform, and what it printed on standard output.
#pragma once

#include <gtest/gtest.h>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

struct RunResult {
    int exitCode = -1;  // -2 when the program did not end normally
    QString out;
};

// A time limit for a child run, stretched by FXN_TEST_TIME_SCALE (a whole factor, set by the
// sanitizer run, whose program takes many times as long to load and run).
inline int ScaledTimeoutMs(int ms) {
    const int scale = qEnvironmentVariableIntValue("FXN_TEST_TIME_SCALE");
    return scale > 1 && scale <= 100 ? ms * scale : ms;
}

// `env` is the environment to run with; the offscreen platform is added to it.
inline RunResult RunFxn7(const QString& program, const QStringList& args,
                         QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.setProgram(program);
    p.setArguments(args);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start();
    EXPECT_TRUE(p.waitForFinished(ScaledTimeoutMs(30000))) << args.join(' ').toStdString();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2,
            QString::fromUtf8(p.readAllStandardOutput())};
}
