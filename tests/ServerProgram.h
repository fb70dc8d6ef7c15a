// Runs the server program fxn7svr for a test: a configuration with one user in a temporary
// folder, a projects folder of its own, port 0 on 127.0.0.1; the port it listens on is read from
// its first line. The program is stopped with SIGTERM when the object goes.
#pragma once

#include <signal.h>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

class ServerProgram {
public:
    static QString Program() { return qEnvironmentVariable("FXN_BIN_DIR") + "/fxn7svr"; }

    // Stores `user` with `password` (a cheap hash: tests log in often).
    explicit ServerProgram(const QString& user = "alice", const QString& password = "s3cret",
                           int iterations = 1000) {
        QDir(dir.path()).mkpath("projects");
        config = dir.filePath("fxn7svr.json");
        projects = QDir(dir.filePath("projects")).canonicalPath();
        if (!user.isEmpty()) {
            QProcess add;
            add.setProgram(Program());
            add.setArguments({"--config", config, "--set-user", user, "--iterations",
                              QString::number(iterations)});
            add.start();
            add.write((password + "\n").toUtf8());
            add.closeWriteChannel();
            add.waitForFinished(30000);
            addExit = add.exitCode();
        }
    }
    ~ServerProgram() { Stop(); }

    // Starts the server; false when it printed no port within 10 s.
    bool Start(QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) {
        process.setProcessEnvironment(env);
        process.setProgram(Program());
        process.setArguments({"--config", config, "--port", "0", "--projects", projects});
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start();
        if (!process.waitForStarted(10000)) return false;
        QRegularExpression re("Listening on (\\S+) port (\\d+)");
        QByteArray out;
        while (process.waitForReadyRead(10000)) {
            out += process.readAllStandardOutput();
            auto m = re.match(QString::fromUtf8(out));
            if (m.hasMatch()) {
                port = m.captured(2).toInt();
                address = m.captured(1);
                return true;
            }
        }
        return false;
    }
    // SIGTERM and wait: answers the exit code (-1 when it did not end by itself).
    int Stop() {
        if (process.state() == QProcess::NotRunning) return process.exitCode();
        ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
        if (!process.waitForFinished(15000)) {
            process.kill();
            process.waitForFinished();
            return -1;
        }
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    // Kills the server at once (no clean stop).
    void Kill() {
        process.kill();
        process.waitForFinished();
    }
    QString ErrorOutput() { return QString::fromUtf8(process.readAllStandardError()); }

    QTemporaryDir dir;
    QString config;
    QString projects;
    QString address;
    int port = 0;
    int addExit = -1;
    QProcess process;
};
