// Times the analyzer window's hyperlinks grid over 50,000 rows against a plain table view over a
// standard item model of the same texts behind a sort-filter proxy: fill and first paint, paging
// to the end, "Show broken items only" and clearing it. One mode per process (the script runs
// each in its own, best of three, and reads the peak memory).
// The mode "analyze DIR" opens DIR/bench.fxn in the program's main window and times the analyzer
// window from the Analyze click until its six report pages and the chart are painted (the peer
// is "bench_analyzer all DIR", the same run without a window).
// Usage: bench_analyzer_window window|plain [rows]
//        bench_analyzer_window analyze DIR
#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QTreeView>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

#include "app/Fxn.Cli.Init.h"
#include "core/Fxn.Cli.Dictionaries.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Projects.h"
#include "editor/u_Fxn_RVItems.h"
#include "platform/ui/OrgChart.h"
#include "shell/main/m_Cli_General.h"
#include "shell/tree/u_Cli_TreePanels.h"
#include "shell/analyzer/w_Cli_Analyzer.h"
#include "shell/main/w_Cli_Main.h"

using namespace fxn;

namespace {

double ms(const QElapsedTimer& t) {
    return t.nsecsElapsed() / 1e6;
}

// The page as the links reporter fills it: every tenth link broken.
TFxnReportPage page(int aRows) {
    TFxnReportPage p;
    p.Caption = "Hyperlinks";
    auto col = [](const char* n, bool visible = true,
                  TFxnReportCellType t = TFxnReportCellType::ctText) {
        return TFxnReportColumn{n, n, t, visible, {}};
    };
    p.Columns = {col("Kind", true, TFxnReportCellType::ctImage),
                 col("Caption"),
                 col("Action"),
                 col("Extra"),
                 col("Topic"),
                 col("Topic ID", false),
                 col("LinearPos", false, TFxnReportCellType::ctInteger),
                 col("SelStart", false, TFxnReportCellType::ctInteger),
                 col("SelLength", false, TFxnReportCellType::ctInteger)};
    p.Columns[0].Images = {{0, "Topic"}, {2, "Internet/E-Mail"}};
    for (int i = 0; i < aRows; ++i)
        p.Rows.push_back({i % 3 ? 0 : 2, QStringLiteral("link %1").arg(i),
                          i % 10 == 0 ? FxnAnalyzerBrokenMark() : QStringLiteral("Topic %1").arg(i),
                          QString(), QStringLiteral("Holder %1").arg(i / 20),
                          QStringLiteral("ID%1").arg(i), i, i, 4});
    return p;
}

// Paints the view now (offscreen: the widget is rendered into a picture).
void paint(QAbstractItemView& aView) {
    aView.viewport()->repaint();
    QApplication::processEvents();
}

// Pages down to the last row, painting each page.
void pageToEnd(QAbstractItemView& aView) {
    QScrollBar* bar = aView.verticalScrollBar();
    while (bar->value() < bar->maximum()) {
        bar->setValue(bar->value() + bar->pageStep());
        paint(aView);
    }
}

struct Times {
    double fill = 0, scroll = 0, filter = 0, clear = 0;
};

Times runWindow(const TFxnReportPage& aPage) {
    Times t;
    QTreeView view;
    view.setRootIsDecorated(false);
    view.setUniformRowHeights(true);
    view.resize(900, 600);
    view.show();
    TFxnAnalyzerReportModel model;
    std::vector<size_t> shown;
    QElapsedTimer clock;
    clock.start();
    shown.resize(aPage.Rows.size());
    for (size_t i = 0; i < shown.size(); ++i) shown[i] = i;
    model.SetPage(&aPage, &shown);
    view.setModel(&model);
    paint(view);
    t.fill = ms(clock);
    clock.restart();
    pageToEnd(view);
    t.scroll = ms(clock);
    clock.restart();
    shown = FxnAnalyzerFilteredRows(aPage, FxnAnalyzerFilter(TFxnAnalyzerFilter::afBrokenLinks));
    model.SetPage(&aPage, &shown);
    paint(view);
    t.filter = ms(clock);
    clock.restart();
    shown.resize(aPage.Rows.size());
    for (size_t i = 0; i < shown.size(); ++i) shown[i] = i;
    model.SetPage(&aPage, &shown);
    paint(view);
    t.clear = ms(clock);
    return t;
}

Times runPlain(const TFxnReportPage& aPage) {
    Times t;
    QTableView view;
    view.resize(900, 600);
    view.show();
    QElapsedTimer clock;
    clock.start();
    QStandardItemModel model(int(aPage.Rows.size()), 5);
    for (size_t r = 0; r < aPage.Rows.size(); ++r)
        for (int c = 0; c < 5; ++c)
            model.setItem(int(r), c, new QStandardItem(aPage.DisplayText(r, size_t(c))));
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.setFilterKeyColumn(2);
    view.setModel(&proxy);
    paint(view);
    t.fill = ms(clock);
    clock.restart();
    pageToEnd(view);
    t.scroll = ms(clock);
    clock.restart();
    proxy.setFilterFixedString(FxnAnalyzerBrokenMark());
    paint(view);
    t.filter = ms(clock);
    clock.restart();
    proxy.setFilterFixedString(QString());
    paint(view);
    t.clear = ms(clock);
    return t;
}

// A person clicks when the program is idle: what opening the project and showing the windows
// left queued (paints, messages, deferred deletions) is done before the clock starts.
void settle() {
    QEventLoop idle;
    QTimer::singleShot(300, &idle, &QEventLoop::quit);
    idle.exec();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // On a slow machine the queue may still hold work: read it until a pass finds none.
    QAbstractEventDispatcher* events = QAbstractEventDispatcher::instance();
    for (int pass = 0; pass < 1000 && events->processEvents(QEventLoop::AllEvents); ++pass) {
    }
}

// The analyzer window over the project: seconds from the Analyze click until every report page
// and the chart have been painted once.
int runAnalyze(const QString& aFolder) {
    TFxnCliInit::BuildDiContainer();
    FxnRegisterRVItems();
    RegisterTreePanels();
    auto window = std::make_unique<TwinMain>();
    auto general = std::make_unique<TmodGeneral>();
    auto connection = std::make_unique<TmodDataConnection>();
    connection->SetGeneralModuleExists(true);
    JoinTreePanelsToMainWindow(*window);
    FinishLoading();
    window->show();
    QApplication::processEvents();
    if (!general->OpenProject(aFolder + "/bench.fxn", true, false)) {
        std::fprintf(stderr, "cannot open %s/bench.fxn\n", qPrintable(aFolder));
        return 1;
    }
    IFxnDictionaries* d = connection->Dictionaries();
    if (!d || !d->EnableDictionary(1033, true)) {
        std::fprintf(stderr, "no en_US dictionary\n");
        return 1;
    }
    TwinAnalyzer& w = FxnAnalyzerWindow();
    w.ShowAndFocus();
    settle();
    QElapsedTimer clock;
    // Under callgrind --instr-atstart=no only the click and the paints are counted.
    CALLGRIND_START_INSTRUMENTATION;
    clock.start();
    w.btnAnalyze->click();
    const double run = clock.nsecsElapsed() / 1e9;
    for (TFxnAnalyzerPage p : {TFxnAnalyzerPage::apGeneral, TFxnAnalyzerPage::apCharts,
                               TFxnAnalyzerPage::apHyperlinks, TFxnAnalyzerPage::apAnchors,
                               TFxnAnalyzerPage::apLibraryItems, TFxnAnalyzerPage::apKeywords,
                               TFxnAnalyzerPage::apConditions, TFxnAnalyzerPage::apSpelling}) {
        w.ShowPage(p);
        if (p == TFxnAnalyzerPage::apCharts)
            w.chtTopics->repaint();
        else if (QTreeView* grid = w.Grid(p))
            grid->viewport()->repaint();
        QApplication::processEvents();
    }
    const double secs = clock.nsecsElapsed() / 1e9;
    CALLGRIND_STOP_INSTRUMENTATION;
    // Seconds in all, chart nodes, seconds until the click returned (run and models filled).
    std::printf("%.3f %d %.3f\n", secs, w.chtTopics->NodeCount(), run);
    // A measuring run: it ends here, without taking the program down piece by piece.
    std::fflush(stdout);
    std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("window");
    if (mode == QLatin1String("analyze")) {
        if (argc < 3) {
            std::fprintf(stderr, "usage: bench_analyzer_window analyze DIR\n");
            return 2;
        }
        return runAnalyze(QString::fromLocal8Bit(argv[2]));
    }
    const int rows = argc > 2 ? std::max(1, atoi(argv[2])) : 50000;
    const TFxnReportPage p = page(rows);
    const Times t = mode == QLatin1String("plain") ? runPlain(p) : runWindow(p);
    std::printf("%s fill=%.1f scroll=%.1f filter=%.1f clear=%.1f\n", qPrintable(mode), t.fill,
                t.scroll, t.filter, t.clear);
    return 0;
}
