// Times the library panel over 10,000 items against a plain tree view of the same rows, and the
// hover preview of a 20-megapixel JPEG against a plain concurrent decode of the same bytes.
// Usage: bench_library [runs]
#include <algorithm>
#include <cstdio>
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImageReader>
#include <QLabel>
#include <QRandomGenerator>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QtConcurrent/QtConcurrentRun>

#include "PrivateHome.h"
#include "app/Fxn.Cli.Init.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.LibraryItems.h"
#include "data/client/Fxn.Data.LibraryItemsCache.h"
#include "data/client/Fxn.Data.Projects.h"
#include "platform/ui/TreeList.h"
#include "core/Fxn.Cli.Services.HintManager.h"
#include "shell/library/fr_Cli_Library.h"
#include "shell/tree/m_Cli_TreeCommands.h"
#include "shell/library/u_Cli_LibraryPreview.h"
#include "shell/library/w_Cli_Hint.h"
#include "bench/PaintWatch.h"

using namespace fxn;
using fxn::bench::PaintWatch;

namespace {
// With the folders themselves these make 100 * (99 + 1) = 10,000 items; the big picture comes on
// top.
constexpr int kFolders = 100;
constexpr int kPerFolder = 99;

// The longest gap between the ticks of a 1 ms timer while it runs: the longest stall of the
// user-interface thread.
class StallWatch {
public:
    // The ticks arrive only while the thread processes events, so whatever keeps it busy shows up
    // as a longer gap. The handler holds this object's address, so the object has to stay where it
    // was made.
    StallWatch() {
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            // A negative last_ means that there has been no tick yet, so the wait for the first
            // one is not counted. Ticks at 1, 2 and 19 ms give a longest gap of 17 ms.
            if (last_ >= 0) longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
    }
    void start() {
        longest_ = 0;
        last_ = -1;
        clock_.start();
        timer_.start();
    }
    double stop() {
        timer_.stop();
        return longest_ / 1e6;
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = -1, longest_ = 0;
};

double ms(const QElapsedTimer& t) {
    return t.nsecsElapsed() / 1e6;
}

// Anything that is neither a picture nor a document is called "Variable", which is enough for the
// three kinds made here.
const char* caption(int aKind) {
    return aKind == kFxnLibKindPicture    ? "Picture"
           : aKind == kFxnLibKindDocument ? "Document"
                                          : "Variable";
}

// A 20-megapixel JPEG of noise over gradients (so it does not compress to nothing).
QByteArray bigJpeg() {
    // 5472 * 3648 is 19,961,856 pixels. The generator below has a fixed seed, so every run decodes
    // the same picture.
    QImage image(5472, 3648, QImage::Format_RGB32);
    QRandomGenerator gen(7);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb((x / 21) & 0xFF, (y / 14) & 0xFF, int(gen.bounded(64)) + 96);
    }
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "JPEG", 85);
    return bytes;
}
}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    if (!UsePrivateHome(home)) return 2;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    // applicationDirPath needs the application object, so this comes after it, yet before the
    // container is built.
    qputenv("FXN_BIN_DIR", QCoreApplication::applicationDirPath().toLocal8Bit());
    TFxnCliInit::BuildDiContainer();
    TmodDataConnection c;
    c.SetGeneralModuleExists(true);
    TFxnProjects& projects = c.Projects();

    const QString file = home.filePath("bench.fxn");
    QElapsedTimer making;
    // Covers building the items, making the JPEG and saving the project; it is printed for
    // information and has no part in the comparisons.
    making.start();
    projects.NewProject(file);
    TFxnLibraryItems& lib = c.LibraryItems();
    const QString root = lib.GetProjectItem();
    QString lastFolder, lastItem;
    QStringList rows;  // the plain view's captions per folder
    for (int i = 0; i < kFolders; ++i) {
        // The number is padded to three digits so that the order by caption is also the order by
        // number; unpadded, "Folder 100" would sort before "Folder 2".
        const QString folder = lib.CreateItemWithFields(
            QStringLiteral("Folder %1").arg(i + 1, 3, 10, QLatin1Char('0')), kFxnLibKindFolder,
            kFxnLibSourceIncluded, {});
        for (int j = 0; j < kPerFolder; ++j) {
            const int kind = j % 3 == 0   ? kFxnLibKindPicture
                             : j % 3 == 1 ? kFxnLibKindDocument
                                          : kFxnLibKindVariable;
            const QString id = lib.CreateItemWithFields(QStringLiteral("%1 %2-%3")
                                                            .arg(QLatin1String(caption(kind)))
                                                            .arg(i + 1)
                                                            .arg(j + 1, 2, 10, QLatin1Char('0')),
                                                        kind, kFxnLibSourceIncluded, {});
            lib.MoveItem(id, folder, flamAddChild);
            // Ends up as "Variable 100-99": j = 98 gives 98 % 3 = 2. As "Variable" sorts after
            // "Document" and "Picture", it is also the last of its folder by caption, which the
            // rename and the search below rely on.
            if (i == kFolders - 1) lastItem = id;
        }
        lastFolder = folder;
    }
    const QString picture =
        lib.CreateItemWithFields(QStringLiteral("A big picture"), kFxnLibKindPicture,
                                 kFxnLibSourceIncluded, QStringLiteral("jpg"));
    const QByteArray jpeg = bigJpeg();
    lib.SetItemContentFromBytes(picture, jpeg);
    projects.SaveProject();
    const double made = ms(making);
    // Read while the project is still open; it serves to restore the caption and as the search
    // text in every run.
    const QString lastCaption = lib.GetItemCaption(lastItem);
    // Closed here so that each run opens the project from its file again.
    projects.CloseProject();
    std::printf(
        "project: %d items (%d folders of %d) and a %.1f MB JPEG, made and saved in %.0f ms\n",
        kFolders * (kPerFolder + 1), kFolders, kPerFolder, jpeg.size() / 1e6, made);

    // Each figure keeps the smallest value of all runs, the one least disturbed by other work on
    // the machine, so it starts higher than any real time.
    double open = 1e18, rebuild = 1e18, rename = 1e18, search = 1e18;
    double renameCall = 0, renameLater = 1e18;
    double plainOpen = 1e18, plainRename = 1e18, plainSearch = 1e18;
    double stall = 1e18, toThumb = 1e18, second = 1e18;
    double peer = 1e18, peerUi = 1e18;
    int tasksOnSecond = -1;
    QSize thumbSize;
    for (int run = 0; run < runs; ++run) {
        TfrCliLibrary panel;
        panel.resize(400, 800);
        panel.show();
        PaintWatch watch(panel.tvLibrary()->View()->viewport());
        // Lets the empty panel be shown and painted first, so that its first appearance is not
        // part of the opening time.
        QApplication::processEvents();
        QElapsedTimer t;
        t.start();
        projects.OpenProject(file, false);
        panel.BindTable(c);
        watch.waitForPaint();
        open = std::min(open, ms(t));
        t.restart();
        panel.tvLibrary()->Rebuild();
        watch.waitForPaint();
        rebuild = std::min(rebuild, ms(t));
        // Expanding is not timed. Waiting for its paint keeps that paint from being taken for the
        // one the rename causes.
        panel.tvLibrary()->ExpandAll();
        watch.waitForPaint();
        // An in-place rename of the last folder's last item to its sorted repaint.
        // The first one after opening counts the library's captions (once per load).
        t.restart();
        // "AAA" sorts before the other captions in the folder, so the item has to go from the last
        // place to the first and the tree must really sort again.
        c.LibraryItems().SetItemCaption(lastItem, QStringLiteral("AAA renamed %1").arg(run));
        const double call = ms(t);
        watch.waitForPaint();
        // The two values are taken together, so that the share spent in the library's call belongs
        // to the same run as the total printed with it.
        if (ms(t) < rename) {
            rename = ms(t);
            renameCall = call;
        }
        // A later one: back to its old caption, moved to the end again.
        t.restart();
        // Besides giving the second measurement, this puts back the caption that SearchCaption
        // looks for further down.
        c.LibraryItems().SetItemCaption(lastItem, lastCaption);
        watch.waitForPaint();
        renameLater = std::min(renameLater, ms(t));
        // Type-ahead to the last folder's last item.
        panel.tvLibrary()->FocusNode(root);
        t.restart();
        const bool found = panel.tvLibrary()->SearchCaption(lastCaption, false);
        watch.waitForPaint();
        search = std::min(search, ms(t));
        // A wrong result is only reported: the run goes on, and the time it gave still counts.
        if (!found || panel.tvLibrary()->FocusedId() != lastItem)
            std::fprintf(stderr, "type-ahead did not reach the last item\n");

        // The hover preview of the big picture (the library cache filled as the program's
        // window fills it after an open).
        c.LibraryItemsCache().RefreshItemsInCache({});
        // A new hint window for each run, so that the first hover does not find a picture that an
        // earlier window has loaded.
        TwinHint hint(&panel);
        hint.SetConnection(&c);
        // The hover point is taken from the row's rectangle, so the row has to be in view. The
        // check below confirms that the point really hits the picture.
        panel.tvLibrary()->FocusNode(picture);
        QApplication::processEvents();
        const QRect node =
            panel.tvLibrary()->View()->visualRect(panel.tvLibrary()->IndexOf(picture));
        if (panel.tvLibrary()->IdAt(node.center()) != picture)
            std::fprintf(stderr, "the picture is not under the hover point (%s)\n",
                         qPrintable(panel.tvLibrary()->IdAt(node.center())));
        if (!c.LibraryItemsCache().GetItemFromCache(picture))
            std::fprintf(stderr, "the picture is not cached\n");
        StallWatch stalls;
        stalls.start();
        t.restart();
        // Calls the panel's handler directly with the point, so the time holds no delivery of
        // mouse events.
        panel.tvLibraryMouseMove(node.center());
        if (!hint.isVisible())
            std::fprintf(stderr, "the preview did not show (hint manager window %s)\n",
                         FxnResolveIfRegistered<IFxnCliServiceHintManager>() &&
                                 FxnResolveIfRegistered<IFxnCliServiceHintManager>()->HintWindow()
                             ? "set"
                             : "missing");
        while (hint.Loading()) QApplication::processEvents(QEventLoop::AllEvents, 1);
        // The loop above keeps processing events until loading ends; without that the stall timer
        // could not tick.
        toThumb = std::min(toThumb, ms(t));
        stall = std::min(stall, stalls.stop());
        // The peer decodes to this size, so both sides do comparable work.
        thumbSize = hint.imgPreview->pixmap().size();
        panel.HidePreview();
        t.restart();
        // Only the call itself is timed. Loading() right after it tells whether the repeated hover
        // started another decode.
        panel.tvLibraryMouseMove(node.center());
        second = std::min(second, ms(t));
        tasksOnSecond = hint.Loading() ? 1 : 0;
        panel.HidePreview();
        // The panel is unbound before the project closes, so that it no longer shows tables of a
        // closed project.
        panel.UnbindTable();
        projects.CloseProject();

        // The peer: the same bytes decoded scaled on the pool, and on the UI thread.
        const int side = std::max(thumbSize.width(), thumbSize.height());
        // The bytes are captured by reference, which holds because the loop below waits for the
        // task and jpeg outlives it. Each call has its own buffer and reader, so the pool thread
        // shares no reading position.
        auto decode = [&jpeg, side] {
            QBuffer b;
            b.setData(jpeg);
            b.open(QIODevice::ReadOnly);
            QImageReader reader(&b);
            const QSize full = reader.size();
            // Set before read(), which lets Qt's JPEG reader decode at a reduced scale instead of
            // unpacking all 20 million pixels first.
            reader.setScaledSize(full.scaled(side, side, Qt::KeepAspectRatio));
            return reader.read();
        };
        t.restart();
        QFuture<QImage> future = QtConcurrent::run(decode);
        while (!future.isFinished()) QApplication::processEvents(QEventLoop::AllEvents, 1);
        QLabel label;
        // A pixmap belongs to the UI thread, so the conversion takes place here and counts towards
        // the peer's time, as the preview also ends in a pixmap.
        label.setPixmap(QPixmap::fromImage(future.result()));
        peer = std::min(peer, ms(t));
        // The same work without the pool: this is how long the window would stand still if the
        // hover decoded by itself.
        t.restart();
        decode();
        peerUi = std::min(peerUi, ms(t));

        // The plain view over the same rows.
        QTreeView view;
        view.resize(400, 800);
        // Spares the view from measuring each row, which makes it a fast baseline.
        view.setUniformRowHeights(true);
        view.show();
        PaintWatch plainWatch(view.viewport());
        QApplication::processEvents();
        t.restart();
        QStandardItemModel model;
        auto* top = new QStandardItem(QStringLiteral("Library"));
        model.appendRow(top);
        QStandardItem* last = nullptr;
        for (int i = 0; i < kFolders; ++i) {
            auto* folder =
                new QStandardItem(QStringLiteral("Folder %1").arg(i + 1, 3, 10, QLatin1Char('0')));
            top->appendRow(folder);
            for (int j = 0; j < kPerFolder; ++j) {
                const int kind = j % 3 == 0   ? kFxnLibKindPicture
                                 : j % 3 == 1 ? kFxnLibKindDocument
                                              : kFxnLibKindVariable;
                last = new QStandardItem(QStringLiteral("%1 %2-%3")
                                             .arg(QLatin1String(caption(kind)))
                                             .arg(i + 1)
                                             .arg(j + 1, 2, 10, QLatin1Char('0')));
                folder->appendRow(last);
            }
            // Sorted once per folder after filling, which gives the documents, then the pictures,
            // then the variables.
            folder->sortChildren(0);
        }
        // The model is attached when it is complete, so the view does not have to follow 10,000
        // single insertions.
        view.setModel(&model);
        plainWatch.waitForPaint();
        plainOpen = std::min(plainOpen, ms(t));
        view.expandAll();
        plainWatch.waitForPaint();
        QStandardItem* lastFolderItem = top->child(kFolders - 1);
        // After the sort the last child is "Variable 100-99", the counterpart of the item that the
        // panel renames.
        QStandardItem* target = lastFolderItem->child(kPerFolder - 1);
        t.restart();
        target->setData(QStringLiteral("AAA renamed"), Qt::DisplayRole);
        // The plain model does not sort by itself after a change, so the sort is part of the timed
        // work.
        lastFolderItem->sortChildren(0);
        plainWatch.waitForPaint();
        plainRename = std::min(plainRename, ms(t));
        // Puts the caption back before the clock restarts, since keyboardSearch looks for it next.
        target->setData(lastCaption, Qt::DisplayRole);
        lastFolderItem->sortChildren(0);
        view.setCurrentIndex(model.index(0, 0));
        t.restart();
        view.keyboardSearch(lastCaption);
        plainWatch.waitForPaint();
        plainSearch = std::min(plainSearch, ms(t));
        // The model was declared after the view and is destroyed first, so it is detached here.
        view.setModel(nullptr);
    }
    // The goals are only printed beside the figures: missing one does not change the exit code.
    std::printf("open to painted: panel %.1f ms, plain view %.1f ms (ratio %.2f; goal 500 ms)\n",
                open, plainOpen, open / plainOpen);
    // The plain view has no rebuild of its own, so its fill time serves as the measure.
    std::printf("rebuild and paint: panel %.1f ms (ratio %.2f to the plain fill; goal 1.5)\n",
                rebuild, rebuild / plainOpen);
    std::printf(
        "rename to sorted repaint: panel %.2f ms, plain setData and sort %.2f ms "
        "(ratio %.2f; goal 20 ms)\n",
        rename, plainRename, rename / plainRename);
    std::printf(
        "  the first after opening (above) spends %.2f ms in the library's call, counting "
        "its captions; a later rename %.2f ms (ratio %.2f)\n",
        renameCall, renameLater, renameLater / plainRename);
    std::printf(
        "type-ahead to the last item: panel %.2f ms, plain keyboardSearch %.2f ms "
        "(ratio %.2f; goal 20 ms)\n",
        search, plainSearch, search / plainSearch);
    std::printf(
        "20 MP JPEG hover: to thumbnail %.1f ms (%dx%d), plain QtConcurrent decode %.1f ms "
        "(ratio %.2f; goal 1.2), the same decode on the UI thread %.1f ms\n",
        toThumb, thumbSize.width(), thumbSize.height(), peer, toThumb / peer, peerUi);
    std::printf(
        "  longest UI-thread stall %.1f ms (goal 16.7 ms); second hover %.3f ms, %d task "
        "(goals 1 ms, none)\n",
        stall, second, tasksOnSecond);
    return 0;
}
