// Times find and replace over a project: Find All of a word (whole word, caseless) and of a
// regular expression, each with its search phase over texts already built timed apart, Replace
// All with the save, and the results list filled with 50,000 hits to its first paint against a
// plain list view over a string list model. Prints "name value" lines for run.sh.
// Usage: bench_search <project.fxn> <word> <replacement> <regex> [runs]
#include <algorithm>
#include <cstdio>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QStringListModel>
#include <QTemporaryDir>

#include "PrivateHome.h"
#include "app/Fxn.Cli.Init.h"
#include "core/Fxn.Cli.Regex.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Projects.h"
#include "editor/u_Fxn_Editor.h"
#include "shell/find/u_Cli_FindProject.h"
#include "shell/find/u_Cli_FindResults.h"
#include "bench/PaintWatch.h"

using namespace fxn;
using fxn::bench::PaintWatch;

namespace {

// Nanoseconds divided by a double keep the fraction: 1,500,000 ns gives 1.5, where whole
// milliseconds would give 1.
double ms(const QElapsedTimer& t) {
    return t.nsecsElapsed() / 1e6;
}

// A host without a window: counts the results and the longest pause between event runs.
class Host : public IFxnFindHost {
public:
    TRVEditor* LiveEditor() override { return nullptr; }
    void LiveEditorChanged() override {}
    void LiveEditorSelected() override {}
    void SaveContentToDb() override {}
    void ReloadTopicContent() override {}
    void ShowProgress(int) override {}
    void SetProgress(int) override {}
    void HideProgress() override {}
    // Runs no events; it only times the gap between two calls. The first call finds FSince invalid
    // and just starts the clock. Calls at 0, 40 and 55 ms leave 40 in FLongestPause. The stretch
    // after the last call is not counted.
    void ProcessEvents() override {
        if (FSince.isValid()) FLongestPause = std::max(FLongestPause, ms(FSince));
        FSince.start();
    }
    void NotifyError(const QString& m) override { std::fprintf(stderr, "%s\n", qPrintable(m)); }
    void NotifyInformation(const QString&) override {}
    // Replaces the former list, so the size read after a command is that of the last list shown,
    // not a sum over the runs.
    void ShowResults(TFxnFindResultList r) override { Results = std::move(r); }
    void UpdateActions() override {}
    void CloseWindow() override {}
    TFxnFindResultList Results;
    double FLongestPause = 0;
    QElapsedTimer FSince;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr,
                     "usage: bench_search <project.fxn> <word> <replacement> <regex> [runs]\n");
        return 2;
    }
    QTemporaryDir home;
    if (!UsePrivateHome(home)) return 2;
    // Must come before QApplication is constructed, which reads the variable. A value already set
    // by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString source = QString::fromLocal8Bit(argv[1]);
    const QString word = QString::fromLocal8Bit(argv[2]);
    const QString replacement = QString::fromLocal8Bit(argv[3]);
    const QString regex = QString::fromLocal8Bit(argv[4]);
    // atoi gives 0 for text that is no number, and max lifts that to 1, so each timing loop runs
    // at least once and replaces its starting value of 1e18. Without the argument there are 3
    // runs.
    const int runs = argc > 5 ? std::max(1, atoi(argv[5])) : 3;
    // applicationDirPath needs the application object, so this cannot move above it.
    qputenv("FXN_BIN_DIR", QCoreApplication::applicationDirPath().toLocal8Bit());
    TFxnCliInit::BuildDiContainer();
    TmodDataConnection c;
    c.SetGeneralModuleExists(true);
    const QString file = home.filePath("bench.fxn");
    // Replace All and the save change the project, so the work is done on a copy and the source
    // file stays as it was for the next start.
    if (!QFile::copy(source, file)) return 2;
    c.Projects().OpenProject(file, false);
    if (!c.Projects().GetProjectIsOpen()) return 2;
    // The lambda holds c by reference. Since c is declared first, it is destroyed after project
    // and logic.
    TFxnFindConnectionProject project([&c] { return &c; });
    Host host;
    TFxnFindAndReplaceLogic logic(project, host, FxnEditorFindTopicContent());
    // A reference to the input held by logic: what is assigned to it below stays set for the later
    // commands, such as EntireProject for all of them.
    TFxnFindInput& in = logic.Input();
    in.EntireProject = true;

    // Find All: the whole command, then its search over the texts built once.
    auto findAll = [&](TFxnFindPage page, const char* name) {
        in.FindPage = page;
        double best = 1e18;
        for (int r = 0; r < runs; ++r) {
            QElapsedTimer t;
            t.start();
            logic.FindAll();
            // The best time counts, as other load on the machine can only lengthen a run. The hits
            // printed below are those of the last run.
            best = std::min(best, ms(t));
        }
        std::printf("%s_ms %.1f\n%s_hits %zu\n", name, best, name, host.Results.size());
    };
    in.FindText = word;
    in.MatchWord = true;
    findAll(TFxnFindPage::Text, "word");
    in.FindRegEx = regex;
    findAll(TFxnFindPage::RegularExpression, "regex");

    TFxnEditor& editor = TFxnEditor::Instance();
    // One editor per topic is filled here, outside the clock, so that phase measures the search
    // without the loading. All of them stay in memory until the loop that destroys them.
    std::vector<TRVEditor*> built;
    for (const IFxnFindProject::Topic& topic : project.Topics()) {
        const QString& id = topic.Id;
        TRVEditor* e = editor.CreateTemporaryEditor();
        editor.InsertTopicContent(e, id);
        built.push_back(e);
    }
    auto phase = [&](const TRVSearchQuery& q, const char* name) {
        double best = 1e18;
        size_t hits = 0;
        for (int r = 0; r < runs; ++r) {
            QElapsedTimer t;
            t.start();
            // Made anew in each run, while the editors of one run all add to it. So hits is the
            // total over the topics and does not grow with the number of runs.
            std::vector<TRVSearchHit> all;
            for (TRVEditor* e : built) RVSearchAll(*e, &q, {}, nullptr, {}, all);
            best = std::min(best, ms(t));
            hits = all.size();
        }
        std::printf("%s_search_ms %.1f\n%s_search_hits %zu\n", name, best, name, hits);
    };
    // The temporary query lives until the call of phase ends, so the pointer to it holds for all
    // runs.
    phase(TRVTextQuery(word, false, true), "word");
    // Built once, before phase starts its clock. The lambda holds a shared pointer, so each copy
    // of it uses this one object and keeps it alive.
    auto re = std::make_shared<TFxnRegexSearch>(regex, true);
    phase(TRVPatternQuery(
              [re](const QString& s, int f, int& a, int& b) { return re->Search(s, f, a, b); }),
          "regex");
    for (TRVEditor* e : built) editor.DestroyTemporaryEditor(e);

    // Replace All and the save.
    in.FindPage = TFxnFindPage::Text;
    // FindText still holds the word from the first search, so only the page and the replacement
    // need setting.
    in.ReplaceText = replacement;
    host.FLongestPause = 0;
    // With the clock invalid, the next ProcessEvents starts it afresh instead of counting the time
    // since the last Find All as a pause.
    host.FSince.invalidate();
    QElapsedTimer t;
    t.start();
    logic.ReplaceAll();
    // Taken before the save, so replace_only_ms leaves the save out, while the ms(t) in the print
    // below covers both.
    const double replaced = ms(t);
    c.Projects().SaveProject();
    std::printf("replace_ms %.1f\nreplace_only_ms %.1f\nreplace_hits %zu\nlongest_pause_ms %.1f\n",
                ms(t), replaced, host.Results.size(), host.FLongestPause);
    c.Projects().CloseProject();

    // The results list: 50,000 hits to the first paint, against a plain model of the texts.
    TFxnFindResultList many(50000, TFxnFindResult{"id", "A topic", 12, 34, 0, 3});
    double ours = 1e18, plain = 1e18;
    for (int r = 0; r < runs; ++r) {
        {
            TFxnFindResultsModel model;
            QListView view;
            view.setUniformItemSizes(true);
            view.setModel(&model);
            view.resize(800, 400);
            view.show();
            PaintWatch watch(view.viewport());
            // Lets the empty view show itself before the clock starts, so that its first
            // appearance is not counted in the time to fill it.
            QApplication::processEvents();
            QElapsedTimer p;
            p.start();
            model.ShowResults(many);
            watch.waitForPaint();
            ours = std::min(ours, ms(p));
        }
        {
            QStringListModel model;
            QListView view;
            view.setUniformItemSizes(true);
            view.setModel(&model);
            view.resize(800, 400);
            view.show();
            PaintWatch watch(view.viewport());
            QApplication::processEvents();
            QElapsedTimer p;
            p.start();
            // The texts are made inside the clock: the header and 50,000 lines, 50,001 strings in
            // all. The plain side therefore pays for building every line before it can paint.
            QStringList lines{TFxnFindResultsModel::HeaderText(int(many.size()))};
            for (const TFxnFindResult& h : many) lines << TFxnFindResultsModel::LineText(h);
            model.setStringList(lines);
            watch.waitForPaint();
            plain = std::min(plain, ms(p));
        }
    }
    std::printf("results_ms %.1f\nresults_plain_ms %.1f\n", ours, plain);
    return 0;
}
