// Times the table of contents panel over 10,000 topics against a plain tree view of the same rows.
// Usage: bench_shell [runs]
#include <algorithm>
#include <cstdio>
#include <functional>
#include <QApplication>
#include <QElapsedTimer>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeView>

#include "PrivateHome.h"
#include "app/Fxn.Cli.Init.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.Topics.h"
#include "data/client/Fxn.Data.TreePanelStores.h"
#include "shell/tree/fr_Cli_Toc.h"
#include "shell/tree/m_Cli_TreeCommands.h"
#include "bench/PaintWatch.h"

using namespace fxn;
using fxn::bench::PaintWatch;

namespace {
// 100 chapters with 99 topics each make 100 + 9,900 = 10,000 topics. The root comes on top, which
// is why count - 1 is printed later.
constexpr int kChapters = 100;
constexpr int kPerChapter = 99;

double ms(const QElapsedTimer& t) {
    return t.nsecsElapsed() / 1e6;
}

// The starting values are larger than any real time, so the first run replaces them. Each minimum
// is kept by itself: the best open and the best expand may come from different runs.
struct Times {
    double open = 1e18, expand = 1e18;
    void keep(double o, double e) {
        open = std::min(open, o);
        expand = std::min(expand, e);
    }
};
}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    if (!UsePrivateHome(home)) return 2;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A number below 1, or text that atoi reads as 0, still gives one run, so that the times
    // printed are measured ones.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    qputenv("FXN_BIN_DIR", QCoreApplication::applicationDirPath().toLocal8Bit());
    TFxnCliInit::BuildDiContainer();
    TmodDataConnection c;
    c.SetGeneralModuleExists(true);
    TFxnProjects& projects = c.Projects();

    const QString file = home.filePath("bench.fxn");
    QElapsedTimer making;
    making.start();
    projects.NewProject(file);
    QStringList captions;
    // A leading tab makes a line a child of the topic given (a line without one is its sibling).
    for (int j = 0; j < kPerChapter; ++j) captions << QStringLiteral("\tTopic %1").arg(j + 1);
    QStringList chapterIds;
    for (int i = 0; i < kChapters; ++i) {
        const QString chapter = c.Topics().CreateTopic();
        c.Topics().SetTopicCaption(chapter, QStringLiteral("Chapter %1").arg(i + 1));
        QStringList made;
        c.Topics().CreateMultipleTopics(captions, chapter, &made);
        // Checks the number made and the parent of the last one. Topics placed beside the chapter
        // instead of below it would give a flat tree, and the times would be those of another
        // shape.
        if (made.size() != kPerChapter || c.Topics().GetTopicParent(made.back()) != chapter) {
            std::fprintf(stderr, "the topics of chapter %d were not made below it\n", i + 1);
            return 2;
        }
        chapterIds << chapter;
    }
    projects.SaveProject();
    const double made = ms(making);
    // Read while the project is still open; each run compares the number of rows in the panel with
    // it.
    const int count = c.Topics().GetTopicCount();
    projects.CloseProject();
    std::printf("project: %d topics (%d chapters of %d) and the root, made and saved in %.0f ms\n",
                count - 1, kChapters, kPerChapter, made);

    Times ours, plain;
    // openReturned and openRebuilds belong to the run with the best open time, whereas dataOnly
    // and rebuild are minimums of their own.
    double dataOnly = 1e18, rebuild = 1e18, openReturned = 0;
    int openRebuilds = 0;
    for (int run = 0; run < runs; ++run) {
        // The open command alone, without a tree: what the data layer takes.
        {
            QElapsedTimer t;
            t.start();
            // No panel exists at this point of the run, so nothing here builds or paints a tree.
            projects.OpenProject(file, false);
            dataOnly = std::min(dataOnly, ms(t));
            projects.CloseProject();
        }
        // The panel: the open command until the tree painted, then expand all.
        TFxnCliTocState host;
        // The panel is given commands and host, so both are declared before it and outlive it. All
        // three are new in each run, so no run starts with a tree left by the one before.
        TFxnCliTreeCommands commands;
        TfrCliToc panel(nullptr, commands, host);
        // Bound while no project is open, so that the open command below is what fills the tree.
        panel.BindTable(FxnTocStore(c));
        panel.resize(400, 800);
        panel.show();
        PaintWatch watch(panel.tvToc()->View()->viewport());
        // The empty panel gets its events before the clock starts; otherwise showing the window
        // would count as part of the open.
        QApplication::processEvents();
        QElapsedTimer t;
        // The count before the open is subtracted afterwards, so only the rebuilds caused by this
        // open, up to its paint, are reported.
        const int rebuildsBefore = panel.tvToc()->RebuildCount();
        t.start();
        projects.OpenProject(file, false);
        // The command's own time, without the wait for the paint; the same clock runs on for the
        // full time below.
        const double returned = ms(t);
        watch.waitForPaint();
        const double open = ms(t);
        // Must stand before ours.keep, which lowers ours.open to this run's time; after it the
        // test could never be true.
        if (open < ours.open) {
            openReturned = returned;
            openRebuilds = panel.tvToc()->RebuildCount() - rebuildsBefore;
        }
        // The tree built again from the open table (collapsed, as opened), painted.
        t.restart();
        panel.tvToc()->Rebuild();
        watch.waitForPaint();
        rebuild = std::min(rebuild, ms(t));
        t.restart();
        panel.tvToc()->ExpandAll();
        watch.waitForPaint();
        const double expand = ms(t);
        ours.keep(open, expand);
        // AllIds is expected to include the root, so a full tree has 10,001 entries. A mismatch is
        // only reported; the run goes on.
        if (panel.tvToc()->AllIds().size() != count) std::fprintf(stderr, "the tree lacks rows\n");
        projects.CloseProject();

        // The plain view over the same rows.
        QTreeView view;
        view.resize(400, 800);
        view.setUniformRowHeights(true);
        view.show();
        PaintWatch plainWatch(view.viewport());
        QApplication::processEvents();
        // The clock includes making the items, as the panel's open includes building its tree. The
        // window itself is already shown on both sides.
        t.restart();
        QStandardItemModel model;
        // appendRow hands an item to its parent, and the root to the model, so the whole tree goes
        // when the model does.
        auto* root = new QStandardItem(QStringLiteral("Project"));
        model.appendRow(root);
        for (int i = 0; i < kChapters; ++i) {
            auto* chapter = new QStandardItem(QStringLiteral("Chapter %1").arg(i + 1));
            root->appendRow(chapter);
            for (int j = 0; j < kPerChapter; ++j)
                chapter->appendRow(new QStandardItem(captions[j]));
        }
        // Attached only when it is full, so the view handles one new model instead of a signal for
        // each of 10,001 rows.
        view.setModel(&model);
        plainWatch.waitForPaint();
        const double plainOpen = ms(t);
        t.restart();
        view.expandAll();
        plainWatch.waitForPaint();
        plain.keep(plainOpen, ms(t));
        // The model is declared after the view and so is destroyed first; the view lets go of it
        // here.
        view.setModel(nullptr);
    }
    std::printf(
        "open to painted: panel %.1f ms, plain view %.1f ms (ratio %.2f; goals 500 ms, 1.5)\n",
        ours.open, plain.open, ours.open / plain.open);
    // The tree's part is the difference of two minimums, which may come from different runs: a
    // best open of 180 ms and a best data time of 130 ms print as 50 ms.
    std::printf(
        "of the open: the data layer alone %.1f ms, the tree's part %.1f ms; the tree "
        "rebuilt from the open table and painted %.1f ms (ratio %.2f to the plain view)\n",
        dataOnly, ours.open - dataOnly, rebuild, rebuild / plain.open);
    std::printf("  (the open command returned after %.1f ms; the tree was rebuilt %d times)\n",
                openReturned, openRebuilds);
    std::printf(
        "expand all:      panel %.1f ms, plain view %.1f ms (ratio %.2f; goals 200 ms, 1.5)\n",
        ours.expand, plain.expand, ours.expand / plain.expand);
    return 0;
}
