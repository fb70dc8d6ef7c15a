// Times the generation window against plain Qt widgets doing the same, offscreen, side by side:
//   window: 50 builds and a template of 100 settings of the seven kinds, from showing to painted
//           and another build selected to painted, against a QDialog with a QTreeWidget of the 50
//           names and a QTableWidget of 100 rows holding the same editors;
//   log N:  N lines (one in four volatile, a heading every 500) logged by a probe build into the
//           log viewer, against a QPlainTextEdit taking them (a volatile line replacing the last
//           block) with the same event processing after each line;
//   build P: project P opened, its HTML build through the window's quick generation, closed (the
//           script's fxn7 run of the same build is the peer).
// Usage: bench_generation_window window|log N|build PROJECT [runs]
#include <algorithm>
#include <cstdio>
#include <functional>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>
#include <QTreeWidget>

#include "PrivateHome.h"
#include "app/Fxn.Cli.Init.h"
#include "core/Fxn.Cli.Options.Settings.h"
#include "data/client/Fxn.Data.Builds.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.Topics.h"
#include "platform/container/Container.h"
#include "platform/ui/TreeList.h"
#include "shell/generation/w_Cli_Generator.h"
#include "templates/u_Cli_Templates.h"

using namespace fxn;

namespace {

// Measures the generation window and a plain Qt counterpart in one process, in functions returning
// milliseconds that main() reduces and prints. window() and plainDialog() wait for the paint that
// follows showing and selecting, windowLog() and plainLog() push the same lines, and windowBuild()
// times a given project with no counterpart here. main() sets up the private home, the container
// and the template path before it makes a window, and the windows share its one data connection.
// The window and log modes keep the smallest of three runs, the build mode the median.
double ms(const QElapsedTimer& t) {
    return t.nsecsElapsed() / 1e6;
}

// Counts the paints of a widget and its children.
class PaintWatch : public QObject {
public:
    // Children created later are not watched, but waitForPaint() asks the top widget itself to
    // paint, and that one is.
    explicit PaintWatch(QWidget* w) : widget_(w) {
        for (QWidget* c : w->findChildren<QWidget*>()) c->installEventFilter(this);
        w->installEventFilter(this);
    }
    int paints = 0;
    // Lets the event loop run until the widget painted once more (what is pending included).
    void waitForPaint(int before) {
        // Asks for a paint even if nothing changed, or the loop could wait in vain. On a hidden
        // widget update() does nothing, so callers show it first.
        widget_->update();
        QElapsedTimer waited;
        waited.start();
        while (paints == before) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            // Ends the process with code 3 rather than hang when nothing gets painted; the 5 ms
            // slices let this test run in between.
            if (waited.elapsed() > 20000) {
                std::fprintf(stderr, "no paint of %s\n", widget_->metaObject()->className());
                std::exit(3);
            }
        }
        // what was posted with the first paint
        QApplication::processEvents();
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        // Only counts: false passes the event on, without which the widgets would not be painted.
        return false;
    }

private:
    QWidget* widget_;
};

const char* const kKinds[] = {"string", "memo", "int", "bool", "color", "enum", "libpicture"};

// A template of 100 settings cycling through the seven kinds.
void writeTemplate(const QString& aFolder) {
    QDir().mkpath(aFolder);
    QFile f(aFolder + "template.info");
    f.open(QIODevice::WriteOnly);
    QByteArray s = "[config]\nname=Bench\ncategory=Bench\nextension=html\n\n";
    for (int i = 0; i < 100; ++i) {
        // With 100 settings and seven kinds, the first two kinds occur 15 times and the others 14.
        // Setting 2, for example, becomes section var_Setting2 with kind=int and default=12;
        // string, memo and libpicture get no default.
        const char* kind = kKinds[i % 7];
        s += "[var_Setting" + QByteArray::number(i) + "]\nname=Setting " + QByteArray::number(i) +
             "\ndescription=The setting number " + QByteArray::number(i) + ".\nkind=" + kind + "\n";
        if (qstrcmp(kind, "enum") == 0) s += "values=one|two|three|four\ndefault=two\n";
        if (qstrcmp(kind, "int") == 0) s += "default=12\n";
        if (qstrcmp(kind, "bool") == 0) s += "default=1\n";
        if (qstrcmp(kind, "color") == 0) s += "default=#1F5F8B\n";
        s += "\n";
    }
    f.write(s);
}

// Milliseconds. The huge start values lose against the first measured time in std::min().
struct Pair {
    double show = 1e18, select = 1e18;
};

Pair plainDialog() {
    Pair best;
    QDialog dialog;
    dialog.resize(900, 620);
    auto* layout = new QHBoxLayout(&dialog);
    auto* tree = new QTreeWidget(&dialog);
    tree->setHeaderHidden(true);
    auto* table = new QTableWidget(100, 2, &dialog);
    layout->addWidget(tree);
    layout->addWidget(table, 1);
    for (int i = 0; i < 50; ++i) {
        auto* item = new QTreeWidgetItem(tree, {QStringLiteral("Build %1").arg(i)});
        item->setCheckState(0, Qt::Checked);
    }
    // Row r gets an editor for kKinds[r % 7], with enum and libpicture both shown as a combo box.
    // The table owns its items and cell widgets and disposes of the former ones when they are
    // replaced, so the second call is a full rebuild. aBuild changes the texts and the spin value,
    // 12 for build 0 and 19 for build 7.
    const auto fill = [&](int aBuild) {
        for (int r = 0; r < 100; ++r) {
            table->setItem(r, 0, new QTableWidgetItem(QStringLiteral("Setting %1").arg(r)));
            QWidget* editor = nullptr;
            switch (r % 7) {
                case 0:
                    editor = new QLineEdit(QStringLiteral("text %1").arg(aBuild));
                    break;
                case 1:
                    editor = new QPlainTextEdit(QStringLiteral("memo %1").arg(aBuild));
                    break;
                case 2: {
                    auto* spin = new QSpinBox;
                    spin->setValue(12 + aBuild);
                    editor = spin;
                    break;
                }
                case 3:
                    editor = new QCheckBox;
                    break;
                case 4:
                    editor = new QPushButton(QStringLiteral("#1F5F8B"));
                    break;
                default: {
                    auto* combo = new QComboBox;
                    combo->addItems({"one", "two", "three", "four"});
                    editor = combo;
                }
            }
            table->setCellWidget(r, 1, editor);
        }
    };
    PaintWatch watch(&dialog);
    QElapsedTimer t;
    t.start();
    fill(0);
    int before = watch.paints;
    dialog.show();
    watch.waitForPaint(before);
    best.show = ms(t);
    t.restart();
    tree->setCurrentItem(tree->topLevelItem(7));
    fill(7);
    // Read after the new editors are in place, so only a paint that follows them ends the time.
    before = watch.paints;
    watch.waitForPaint(before);
    best.select = ms(t);
    return best;
}

Pair window(TmodDataConnection& c, const QString& aTemplates) {
    writeTemplate(aTemplates + "html/bench/");
    // window() runs three times on the same project; without this the list would grow by 50 builds
    // each time.
    c.Builds().DeleteAllBuilds();
    QStringList ids;
    for (int i = 0; i < 50; ++i) {
        const QString id = c.Builds().CreateBuild();
        c.Builds().SetBuildKind(id, QStringLiteral("html"));
        c.Builds().SetBuildName(id, QStringLiteral("Build %1").arg(i));
        // Has to match the name= entry that writeTemplate() puts into template.info.
        c.Builds().SetBuildTemplate(id, QStringLiteral("Bench"));
        c.Builds().SetBuildEnabled(id, true);
        ids << id;
    }
    Pair best;
    TwinGenerator w(c);
    w.resize(900, 620);
    w.SetLogMode(false);
    PaintWatch watch(&w);
    QElapsedTimer t;
    t.start();
    int before = watch.paints;
    w.show();
    watch.waitForPaint(before);
    best.show = ms(t);
    t.restart();
    // Read before FocusNode(), so a paint made during that call counts too. ids[7] is the
    // counterpart of top-level item 7 in plainDialog().
    before = watch.paints;
    w.BuildList()->FocusNode(ids[7]);
    watch.waitForPaint(before);
    best.select = ms(t);
    w.hide();
    return best;
}

// The probe build: N lines, one in four volatile, a heading every 500.
struct Probe : TFxnGeneratorBase {
    // Static because the registered factory creates the probe without arguments; windowLog() sets
    // it before each run.
    static inline int lines = 0;
    QString Kind() const override { return QStringLiteral("html"); }
    bool Compile(const QString&, const QString&) override {
        for (int i = 0; i < lines; ++i) {
            // Tested first because multiples of 500 are multiples of 4 too. 10000 lines give 20
            // headings, 2480 volatile lines and 7500 ordinary ones.
            if (i % 500 == 0)
                Log(QStringLiteral("Section %1").arg(i / 500), ltText);
            else if (i % 4 == 0)
                Log(QStringLiteral("Writing page %1 of %2").arg(i).arg(lines), ltVolatile);
            else
                Log(QStringLiteral("Page %1 written with its pictures and links").arg(i), ltInfo);
        }
        return true;
    }
};

double windowLog(TmodDataConnection& c, int aLines) {
    // The probe is registered under the kind that the build below gets, so that generating this
    // build runs Probe::Compile().
    TFxnGeneratorBase::RegisterGeneratorClass("html", [] { return std::make_unique<Probe>(); });
    Probe::lines = aLines;
    c.Builds().DeleteAllBuilds();
    const QString id = c.Builds().CreateBuild();
    c.Builds().SetBuildKind(id, QStringLiteral("html"));
    c.Builds().SetBuildName(id, QStringLiteral("Site"));
    c.Builds().SetBuildEnabled(id, true);
    TwinGenerator w(c);
    w.resize(900, 620);
    w.SetLogMode(false);
    w.show();
    QApplication::processEvents();
    QElapsedTimer t;
    t.start();
    w.btnGenerateClick();
    QApplication::processEvents();
    const double took = ms(t);
    // Volatile lines need not stay in the log, so fewer items than lines is normal; fewer than
    // half suggests that Compile() was not reached. This only warns, and the time is returned all
    // the same.
    if (w.Driver().Log().ItemCount() < aLines / 2) std::fprintf(stderr, "the probe did not run\n");
    w.hide();
    return took;
}

double plainLog(int aLines) {
    QPlainTextEdit edit;
    edit.setReadOnly(true);
    edit.resize(900, 620);
    edit.show();
    QApplication::processEvents();
    bool lastVolatile = false;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < aLines; ++i) {
        QString line;
        bool isVolatile = false;
        // The same texts and the same order of tests as in Probe::Compile(); change both together,
        // or the two times no longer compare.
        if (i % 500 == 0)
            line = QStringLiteral("Section %1").arg(i / 500);
        else if (i % 4 == 0)
            line = QStringLiteral("Writing page %1 of %2").arg(i).arg(aLines), isVolatile = true;
        else
            line = QStringLiteral("Page %1 written with its pictures and links").arg(i);
        if (isVolatile && lastVolatile) {
            QTextCursor cursor(edit.document()->lastBlock());
            cursor.select(QTextCursor::BlockUnderCursor);
            cursor.removeSelectedText();
        }
        lastVolatile = isVolatile;
        edit.appendPlainText(line);
        edit.ensureCursorVisible();
        QCoreApplication::processEvents();
    }
    return ms(t);
}

double windowBuild(TmodDataConnection& c, const QString& aProject) {
    // Timed as fxn7 runs it: the project opened, built, closed.
    QElapsedTimer t;
    t.start();
    c.Projects().OpenProject(aProject, false);
    TwinGenerator w(c);
    w.resize(900, 620);
    // The quick generation shows the window modally and runs on its first turn; the window is
    // closed once the run has ended.
    bool started = false;
    // RunQuickBuild() blocks while the window is modal, so the window has to be closed from a
    // timer. The first polls may come before the run starts; the flag tells that idle state from
    // the one after the run, where reject() closes the window and no further shot is queued. The
    // function captures itself and the flag by reference, so both have to live until
    // RunQuickBuild() returns.
    std::function<void()> poll = [&] {
        if (w.Driver().IsRunning()) {
            started = true;
        } else if (started) {
            w.reject();
            return;
        }
        // With w as the context, a shot still pending when the window is destroyed does not fire.
        QTimer::singleShot(2, &w, poll);
    };
    QTimer::singleShot(0, &w, poll);
    const bool ok =
        w.RunQuickBuild(TFxnGeneratorBase::GetGeneratorClassFromBuildKind("html"), QString());
    c.Projects().CloseProject();
    const double took = ms(t);
    if (!ok) std::fprintf(stderr, "the build failed\n");
    return took;
}

}  // namespace

int main(int argc, char** argv) {
    // Declared first so that it is destroyed last: the folder is removed only after the connection
    // and the application are gone.
    QTemporaryDir home;
    if (!UsePrivateHome(home)) return 2;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("window");
    qputenv("FXN_BIN_DIR", QCoreApplication::applicationDirPath().toLocal8Bit());
    TFxnCliInit::BuildDiContainer();
    TmodDataConnection c;
    c.SetGeneralModuleExists(true);
    // The trailing slash is needed, because window() appends the folder of its template directly.
    const QString templates = home.filePath("templates") + u'/';
    container::ServiceLocator::global().resolve<IFxnCliOptionsSettings>().SetTemplatesUserPath(
        templates);
    if (mode == u"build") {
        if (argc < 3) return 2;
        const int runs = argc > 3 ? std::max(1, atoi(argv[3])) : 3;
        std::vector<double> times;
        windowBuild(c, QString::fromLocal8Bit(argv[2]));  // warm-up
        for (int i = 0; i < runs; ++i)
            times.push_back(windowBuild(c, QString::fromLocal8Bit(argv[2])));
        std::sort(times.begin(), times.end());
        // The middle of the sorted times: index 1 of 3, and with an even count the upper of the
        // two middle ones.
        std::printf("window=%.0f\n", times[times.size() / 2]);
        return 0;
    }
    c.Projects().NewProject(home.filePath("bench.fxn"));
    const QString topic = c.Topics().CreateTopic();
    c.Topics().SetTopicCaption(topic, QStringLiteral("Introduction"));
    if (TFxnTemplates* t = TFxnTemplates::Global()) t->UpdateTemplateList();
    if (mode == u"log") {
        const int lines = argc > 2 ? std::max(1, atoi(argv[2])) : 10000;
        double ours = 1e18, plain = 1e18;
        for (int run = 0; run < 3; ++run) {
            ours = std::min(ours, windowLog(c, lines));
            plain = std::min(plain, plainLog(lines));
        }
        std::printf("lines=%d window=%.0f plain=%.0f ratio=%.2f\n", lines, ours, plain,
                    ours / plain);
    } else {
        Pair ours, plain;
        for (int run = 0; run < 3; ++run) {
            const Pair w = window(c, templates);
            if (TFxnTemplates* t = TFxnTemplates::Global()) t->UpdateTemplateList();
            const Pair p = plainDialog();
            // Each field keeps its own minimum, so show and select may come from different runs.
            // The smallest time is the one least disturbed by other load on the machine.
            ours.show = std::min(ours.show, w.show);
            ours.select = std::min(ours.select, w.select);
            plain.show = std::min(plain.show, p.show);
            plain.select = std::min(plain.select, p.select);
        }
        std::printf("show window=%.1f plain=%.1f ratio=%.2f\n", ours.show, plain.show,
                    ours.show / plain.show);
        std::printf("select window=%.1f plain=%.1f ratio=%.2f\n", ours.select, plain.select,
                    ours.select / plain.select);
    }
    c.Projects().CloseProject();
    return 0;
}
