// A tool run by a test: its exit code (-1 when it did not start or end in time, -2 when it
// crashed) and what it printed.
#pragma once

#include <QProcess>
#include <QStringList>

struct ToolRun {
    int exitCode = -1;
    QString out, err;
};

inline ToolRun RunTool(const QString& program, const QStringList& args, int seconds = 120) {
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(program, args);
    ToolRun r;
    if (!p.waitForStarted(10000)) return r;
    if (!p.waitForFinished(seconds * 1000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}
