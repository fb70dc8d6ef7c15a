// Times the data access on generated projects: a new empty project, bulk creation, the open of a
// saved project, the topic walks, single and bulk topic creation and a save of changed rows.
// Usage: bench_data TOPICS FOLDER. Prints "name seconds" lines; the project is left in FOLDER as
// bench.fxn (made with the generator, before the timed changes) for the sqlite3 comparison.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "FxnBenchProject.h"
#include "app/Fxn.Cli.Init.h"
#include "data/client/Fxn.Data.InProcessChannel.h"
#include "data/client/Fxn.Data.LibraryItems.h"
#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.TopicsEx.h"

using namespace fxn;

namespace {

// Returns wall-clock seconds. The work's own result is not passed back, so callers store what they
// need through captured references, as with made and n below.
template <class Work>
double timed(Work&& aWork) {
    QElapsedTimer t;
    t.start();
    aWork();
    return double(t.nsecsElapsed()) / 1e9;
}

void print(const char* aName, double aSeconds) {
    std::printf("%s %.4f\n", aName, aSeconds);
    // Flushed line by line, so that each figure shows as soon as its step ends, even when the
    // output goes to a pipe.
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_data TOPICS FOLDER\n");
        return 2;
    }
    // Gives the process a home of its own, so that whatever reads these variables works in a
    // temporary folder. The variables are set before the application object and the container
    // exist. Being declared first, the folder is removed last, after the connection is gone.
    QTemporaryDir home;
    for (const char* sub : {"Documents", ".config", "run"}) QDir(home.path()).mkpath(sub);
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit());
    qputenv("XDG_DOCUMENTS_DIR", (home.path() + "/Documents").toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", (home.path() + "/run").toLocal8Bit());
    QCoreApplication app(argc, argv);
    // A folder set by the caller is kept. Otherwise the program's own folder is used, which Qt can
    // tell only once the application object exists, so this can't move up to the other variables.
    if (qEnvironmentVariableIsEmpty(TFxnInProcessChannel::kFolderVariable))
        qputenv(TFxnInProcessChannel::kFolderVariable,
                QCoreApplication::applicationDirPath().toLocal8Bit());
    TFxnCliInit::BuildDiContainer();
    const int count = QString::fromLocal8Bit(argv[1]).toInt();
    const QString folder = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(folder);
    const QString file = folder + QStringLiteral("/bench.fxn");
    // Files of an earlier run are removed so that both projects are created anew. If there is
    // none, remove() just returns false.
    QFile::remove(file);
    QFile::remove(folder + QStringLiteral("/empty.fxn"));

    TmodDataConnection c;
    TFxnProjects& projects = c.Projects();
    print("new_empty_project",
          timed([&] { projects.NewProject(folder + QStringLiteral("/empty.fxn")); }));
    projects.CloseProject();

    projects.NewProject(file);
    bench::ProjectShape shape;
    shape.Topics = count;
    // One keyword per 20 topics and at least one: 10000 topics get 500, 10 topics get 1.
    shape.Keywords = qMax(1, count / 20);
    shape.LibraryItems = 500;
    shape.Contents = qMin(count, 200);
    bench::MadeProject made;
    // The time covers the whole generator, so it includes the keywords, tags, statuses, library
    // items, topic contents and the build as well as the topics.
    print("generate_topics_fast", timed([&] { made = bench::MakeBenchProject(c, shape); }));
    print("save_generated", timed([&] { projects.SaveProject(); }));
    projects.CloseProject();

    // The project was closed just before, so this opens it from the file. The ids kept in made are
    // still used after it.
    print("open_project", timed([&] { projects.OpenProject(file, false); }));
    size_t n = 0;
    print("get_topic_list", timed([&] { n = c.Topics().GetTopicList(false).size(); }));
    // Checks and totals go to stderr, so that stdout holds nothing but the "name seconds" lines. A
    // difference is reported and the run goes on.
    if (int(n) != count) std::fprintf(stderr, "listed %zu of %d topics\n", n, count);
    {
        // The braces end the running build before the contents are read. The callback names the
        // generator's build, which takes the first tag and every status.
        TFxnRunningBuildScope build;
        build->CurrentBuildId = [&] { return made.BuildId; };
        print("get_topic_list_generated",
              timed([&] { n = c.TopicsEx().GetTopicListGenerated(false, false).size(); }));
    }
    std::fprintf(stderr, "generated list: %zu topics\n", n);

    // Every topic's content and every library item's, one call each as a build reads them.
    qint64 bytes = 0;
    // Each topic is asked for by its id, but at most the first 200 were given a content by the
    // generator, hence the test of the result. The byte total shows that something was really
    // read.
    print("read_topic_contents", timed([&] {
              for (const QString& id : made.TopicIds)
                  if (auto content = c.Topics().GetTopicContent(id)) bytes += content->size();
          }));
    std::fprintf(stderr, "topic contents: %lld bytes\n", static_cast<long long>(bytes));
    bytes = 0;
    print("read_item_contents", timed([&] {
              for (const QString& id : made.ItemIds)
                  if (auto content = c.LibraryItems().GetItemContent(id)) bytes += content->size();
          }));
    std::fprintf(stderr, "library item contents: %lld bytes\n", static_cast<long long>(bytes));

    // The printed name stays create_topic_1000, though a project of fewer topics creates just that
    // many.
    const int single = qMin(1000, count);
    print("create_topic_1000", timed([&] {
              for (int i = 0; i < single; ++i) c.Topics().CreateTopic();
          }));
    // These topics come on top of the existing ones: with 5000 asked for, the project grows from
    // 6000 to 11000 here.
    print("create_topic_fast_all", timed([&] {
              for (int i = 0; i < count; ++i)
                  c.Topics_Fast().CreateTopic_Fast(QStringLiteral("Bulk %1").arg(i), 0, QString(),
                                                   QString(), -1);
          }));
    // Writes the topics created above outside the clock, so that the save timed below has just the
    // changed captions to store.
    projects.SaveProject();
    for (int i = 0; i < 1000 && i < made.TopicIds.size(); ++i)
        c.Topics().SetTopicCaption(made.TopicIds[i], QStringLiteral("Changed %1").arg(i));
    print("save_1000_changed", timed([&] { projects.SaveProject(); }));
    projects.CloseProject();
    return 0;
}
