// Opens a generated project of 10,000 topics through the in-process library and through the
// server program on loopback, runs one refresh round over TCP, reads 1,000 topic contents both
// ways, and prints the times and ratios.
// Usage: bench_remote [runs]
#include <algorithm>
#include <cstdio>
#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "PrivateHome.h"
#include "ServerProgram.h"
#include "app/Fxn.Cli.Init.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.Topics.h"
#include "data/client/Fxn.Data.Topics_Fast.h"

using namespace fxn;

namespace {
// Compares local and remote access to one and the same project file. main creates the project
// through a connection, saves and closes it, and times opening and reading it locally. It then
// copies the file into the server's folder, connects the same connection object to that server and
// repeats the measurements, so the topic ids collected at creation serve both sides. best() does
// the timing throughout, and the ratios are only printed: they do not affect the exit status.
constexpr int kTopics = 10000;
constexpr int kContents = 1000;  // topics given a content of about the benchmark project's size

// About 17 KB of text, different for every topic.
QByteArray content(int aNumber) {
    // The paragraph number is the byte offset reached so far: for topic 0 the first piece is 47
    // bytes long, so the second reads "Paragraph 47". The last piece may run past 17000.
    QByteArray bytes;
    while (bytes.size() < 17000)
        bytes += QStringLiteral("Paragraph %1 of topic %2 with a few words in it. ")
                     .arg(bytes.size())
                     .arg(aNumber)
                     .toUtf8();
    return bytes;
}

// The best of `runs` timings of `open` (ms); `close` runs after each, untimed.
template <class Open, class Close>
double best(int runs, Open open, Close close) {
    double min = 1e18;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        open();
        min = std::min(min, t.nsecsElapsed() / 1e6);
        // Runs after the clock has been read, and also after the last run, so a project opened by
        // open is closed when best returns.
        close();
    }
    return min;
}
}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    if (!UsePrivateHome(home)) return 2;
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    // applicationDirPath needs the application object, so this follows its construction.
    qputenv("FXN_BIN_DIR", QCoreApplication::applicationDirPath().toLocal8Bit());
    TFxnCliInit::BuildDiContainer();
    TmodDataConnection c;
    TFxnProjects& projects = c.Projects();

    const QString file = home.filePath("bench.fxn");
    projects.NewProject(file);
    c.Topics_Fast().RefreshCache();
    QStringList withContent;
    for (int i = 0; i < kTopics; ++i) {
        const QString id = c.Topics_Fast().CreateTopic_Fast(QStringLiteral("Topic %1").arg(i), 0,
                                                            QString(), QString(), -1);
        if (i >= kContents) continue;
        QByteArray bytes = content(i);
        // The buffer works directly on bytes, which therefore has to outlive it.
        QBuffer stream(&bytes);
        stream.open(QIODevice::ReadOnly);
        c.Topics().SetTopicContent(id, &stream);
        withContent << id;
    }
    projects.SaveProject();
    projects.CloseProject();
    std::printf("project: %d topics, %lld bytes\n", kTopics,
                static_cast<long long>(QFile(file).size()));

    const double local = best(
        runs, [&] { projects.OpenProject(file, false); }, [&] { projects.CloseProject(); });
    // Every content read once, as a build reads them.
    qint64 bytes = 0;
    auto readAll = [&] {
        // Reset on each pass, so the total describes one pass and not the sum of the runs.
        bytes = 0;
        for (const QString& id : withContent)
            if (auto stream = c.Topics().GetTopicContent(id)) bytes += stream->size();
    };
    // The timed opens above left the project closed, so it is opened once more, untimed, for the
    // reads.
    projects.OpenProject(file, false);
    const double localRead = best(runs, readAll, [] {});
    projects.CloseProject();

    ServerProgram server;
    if (server.addExit != 0 || !server.Start()) {
        std::fprintf(stderr, "the server program did not start\n");
        return 1;
    }
    // The project is closed at this point, so the server gets the complete saved file.
    QFile::copy(file, server.projects + "/bench.fxn");
    c.ConnectToServer(QStringLiteral("127.0.0.1"), QString::number(server.port),
                      QStringLiteral("alice"), QStringLiteral("s3cret"));
    const double remote = best(
        runs, [&] { projects.OpenProject(QStringLiteral("bench.fxn"), false); },
        [&] { projects.CloseProject(); });
    // From here the project stays open across the refresh and read timings, which is why their
    // close step is empty.
    projects.OpenProject(QStringLiteral("bench.fxn"), false);
    const double refresh = best(
        runs, [&] { c.tmrRefreshTimer(); }, [] {});
    const double remoteRead = best(runs, readAll, [] {});
    projects.CloseProject();
    c.DisconnectFromServer();

    std::printf("open in-process: %.1f ms\n", local);
    // With 100 ms in-process and 150 ms over TCP the ratio is 1.50; a value above the goal is
    // shown but does not fail the run.
    std::printf("open over TCP:   %.1f ms  (ratio %.2f, goal at most 2)\n", remote, remote / local);
    std::printf("refresh round over TCP: %.1f ms  (ratio to the in-process open %.2f)\n", refresh,
                refresh / local);
    std::printf("read %d contents (%lld bytes) in-process: %.1f ms\n", kContents,
                static_cast<long long>(bytes), localRead);
    std::printf("read %d contents over TCP:   %.1f ms  (ratio %.2f)\n", kContents, remoteRead,
                remoteRead / localRead);
    return 0;
}
