// The library preview: where it goes, what it shows per kind, and the thumbnails made on the
// thread pool (read once, .ico turned into JPEG, a cancelled task never shown, invalidation).
#include <QBuffer>
#include <QEnterEvent>
#include <QLabel>
#include <QThread>

#include <condition_variable>
#include <mutex>

#include "LibraryFixture.h"
#include "platform/graphics/Picture.h"
#include "shell/library/u_Cli_LibraryPreview.h"
#include "shell/library/w_Cli_Hint.h"

namespace librarytest {
namespace {

using namespace fxn;

TEST(LibraryPreviewRules, PlacementBesideTheNode) {
    struct Case {
        QRect Bounds, Caller;
        int MainLeft;
        QRect Expected;
    };
    const QRect tree(100, 100, 300, 600);  // rows 100 to 699
    // On the left the preview ends 5 pixels before the node: 300 - 5 - 200 = 95. Its top is the
    // node's top less half the side: 400 - 100 = 300, then kept within the tree, so 680 - 100 =
    // 580 becomes 700 - 200 = 500. If the left edge falls below MainLeft, as 95 does for 96, it
    // starts at the node's right edge, 300 + 100 = 400.
    const Case cases[] = {
        {tree, QRect(300, 400, 100, 20), 0, QRect(95, 300, 200, 200)},
        // Near the top: not above the tree.
        {tree, QRect(300, 120, 100, 20), 0, QRect(95, 100, 200, 200)},
        // Near the bottom: its bottom edge is the tree's.
        {tree, QRect(300, 680, 100, 20), 0, QRect(95, 500, 200, 200)},
        // Left of the main window: to the right of the node.
        {tree, QRect(150, 400, 100, 20), 0, QRect(250, 300, 200, 200)},
        {tree, QRect(300, 400, 100, 20), 96, QRect(400, 300, 200, 200)},
        // A larger side (a denser screen).
        {tree, QRect(500, 400, 100, 20), 0, QRect(95, 200, 400, 400)},
    };
    for (const Case& c : cases) {
        // The side is an input of the placement, so it is taken from the expected square.
        const int side = c.Expected.width();
        EXPECT_EQ(FxnLibraryPreviewPlacement(c.Bounds, c.Caller, c.MainLeft, side), c.Expected)
            << c.Caller.top() << "/" << c.Caller.left();
    }
}

TEST(LibraryPreviewRules, KindIcons) {
    // Kinds 1 to 11 have icons of their own. Numbers outside that range, tried here as 0, -1 and
    // 12, share icon 22.
    const std::pair<int, int> cases[] = {{1, 32},   {2, 33}, {3, 29},  {4, 248}, {5, 76},
                                         {6, 31},   {7, 25}, {8, 195}, {9, 196}, {10, 261},
                                         {11, 264}, {0, 22}, {-1, 22}, {12, 22}};
    for (const auto& [kind, icon] : cases) EXPECT_EQ(FxnLibraryPreviewKindIcon(kind), icon) << kind;
    EXPECT_TRUE(FxnLibraryPreviewIsPicture(1));
    EXPECT_TRUE(FxnLibraryPreviewIsPicture(10));
    EXPECT_FALSE(FxnLibraryPreviewIsPicture(2));
}

// Gives the bytes of a plain picture in the named format. The default of 400 by 300 makes the
// scaled sizes easy to check: a side of 100 gives 100 by 75.
QByteArray encoded(const char* aFormat, QSize aSize = QSize(400, 300)) {
    QImage image(aSize, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, aFormat);
    return bytes;
}

TEST(PictureDecodeScaled, KeepsProportionsUnderTheSide) {
    for (const char* format : {"JPEG", "PNG", "BMP"}) {
        // The longer edge is brought to the side and the other follows: 1600 by 800 is divided by
        // 8, giving 200 by 100.
        const QImage image = graphics::DecodeScaled(encoded(format, QSize(1600, 800)), 200);
        EXPECT_EQ(image.size(), QSize(200, 100)) << format;
    }
    // A picture already smaller than the side keeps its size and is not enlarged.
    EXPECT_EQ(graphics::DecodeScaled(encoded("PNG", QSize(40, 30)), 200).size(), QSize(40, 30));
    EXPECT_TRUE(graphics::DecodeScaled(QByteArray("not a picture"), 200).isNull());
}

// Runs the event loop until the probe holds (the tasks hand their results over queued).
template <class F>
bool until(F&& aProbe) {
    // Gives up after 2000 rounds so that a lost result fails the test instead of hanging it. The
    // probe runs once more at the end, because the last round may have delivered the result.
    for (int i = 0; i < 2000 && !aProbe(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return aProbe();
}

TEST(LibraryThumbnails, ReadOnceConvertIconsAndCancel) {
    int reads = 0;
    // Item i holds PNG bytes under the extension "ICO". The conversion must therefore follow the
    // stored extension, in either case of letters, and not the content.
    QHash<QString, std::pair<QByteArray, QString>> items = {
        {"a", {encoded("PNG"), "png"}},
        {"i", {encoded("PNG", QSize(32, 32)), "ICO"}},
        {"b", {encoded("JPEG"), "jpg"}}};
    TFxnLibraryThumbnails thumbs([&](const QString& id, QString& ext) {
        ++reads;
        ext = items[id].second;
        return items[id].first;
    });
    std::vector<graphics::PictureFormat> decoded;
    // The decoder runs on pool threads, so the list of formats it fills is guarded.
    std::mutex lock;
    thumbs.SetDecoder([&](const QByteArray& bytes, int side) {
        std::lock_guard<std::mutex> g(lock);
        decoded.push_back(graphics::DetectFormat(bytes));
        return graphics::DecodeScaled(bytes, side);
    });
    QImage shown;
    // False means the thumbnail is not there yet and will come through the callback.
    EXPECT_FALSE(thumbs.Request(
        "a", 100, [&](const QImage& t) { shown = t; }, nullptr));
    // Asked again while it runs: no second read.
    EXPECT_FALSE(thumbs.Request(
        "a", 100, [&](const QImage& t) { shown = t; }, nullptr));
    ASSERT_TRUE(until([&] { return !shown.isNull(); }));
    EXPECT_EQ(shown.size(), QSize(100, 75));
    QImage cached;
    // Now the thumbnail is cached: the call returns True and fills the image directly, so no
    // callback is needed.
    EXPECT_TRUE(thumbs.Request("a", 100, {}, &cached));
    EXPECT_EQ(cached.size(), QSize(100, 75));
    EXPECT_EQ(reads, 1);
    // A stored extension "ico" makes JPEG bytes of the picture first.
    bool iconShown = false;
    thumbs.Request(
        "i", 100, [&](const QImage&) { iconShown = true; }, nullptr);
    ASSERT_TRUE(until([&] { return iconShown; }));
    // The bytes went in as PNG, so JPEG here shows that they were converted before they reached
    // the decoder.
    EXPECT_EQ(decoded.back(), graphics::PictureFormat::Jpeg);
    // An invalidation drops the entry: the next request reads again.
    thumbs.Invalidate({"A"});
    // The invalidation named "A" and the entry was "a", so ids are matched without regard to case.
    EXPECT_FALSE(thumbs.Contains("a"));
    EXPECT_TRUE(thumbs.Contains("i"));
    // An empty list means the whole cache, not nothing.
    thumbs.Invalidate({});
    EXPECT_EQ(thumbs.Count(), 0);
}

TEST(LibraryThumbnails, AnOvertakenTaskNeverShowsItsPicture) {
    TFxnLibraryThumbnails thumbs([](const QString&, QString&) { return encoded("PNG"); });
    std::mutex lock;
    std::condition_variable released;
    bool open = false, holding = false;
    thumbs.SetDecoder([&](const QByteArray& bytes, int side) {
        std::unique_lock<std::mutex> g(lock);
        holding = true;
        // Waiting releases the lock, which lets the test read holding and later set open while the
        // first task stands still here.
        released.wait(g, [&] { return open; });
        return graphics::DecodeScaled(bytes, side);
    });
    bool firstShown = false, secondShown = false;
    thumbs.Request(
        "first", 50, [&](const QImage&) { firstShown = true; }, nullptr);
    // The second request must come while the first task is already decoding. Without this wait the
    // first might still be queued, which is a different case.
    ASSERT_TRUE(until([&] {
        std::lock_guard<std::mutex> g(lock);
        return holding;
    }));
    thumbs.Request(
        "second", 50, [&](const QImage&) { secondShown = true; }, nullptr);
    {
        std::lock_guard<std::mutex> g(lock);
        // Stays true, so the second task passes the decoder without stopping.
        open = true;
    }
    released.notify_all();
    ASSERT_TRUE(until([&] { return secondShown; }));
    // The first task may finish after the second. Waiting for the tasks and then handling the
    // queued events gives its result the chance to arrive, otherwise the checks below could pass
    // too early.
    thumbs.WaitForTasks();
    QCoreApplication::processEvents();
    EXPECT_FALSE(firstShown);
    // The overtaken result is not kept in the cache either, so a later request for it starts
    // afresh.
    EXPECT_FALSE(thumbs.Contains("first"));
    EXPECT_TRUE(thumbs.Contains("second"));
}

using LibraryPreview = Library;

TEST_F(LibraryPreview, ShowsKindIconsAndHidesWhenTheMouseEnters) {
    TwinHint* hint = FxnLibraryPreview();
    ASSERT_NE(hint, nullptr);
    hint->SetConnection(connection.get());
    hint->SetTitle(QStringLiteral("Film"));
    hint->SetSubTitle(QString());
    hint->ShowHintWindow(QRect(600, 100, 300, 500), QRect(650, 300, 100, 20));
    hint->SetLibraryItem(QStringLiteral("X"), kFxnLibKindMovie, kFxnLibSourceIncluded);
    EXPECT_TRUE(hint->isVisible());
    // A movie is shown by its kind icon, which is there at once, so nothing is loading.
    EXPECT_FALSE(hint->Loading());
    EXPECT_FALSE(hint->imgPreview->pixmap().isNull());
    // Asks about the label relative to the hint: an empty subtitle hides the label itself.
    EXPECT_FALSE(hint->lblSubtitle->isVisibleTo(hint));
    // A picture of the library: the spinner, then the thumbnail.
    const QString pic = item("Shot", kFxnLibKindPicture);
    lib().SetItemContentFromBytes(pic, encoded("JPEG", QSize(800, 600)));
    hint->SetLibraryItem(pic, kFxnLibKindPicture, kFxnLibSourceIncluded);
    // Checked before events are processed, as the result of the task is delivered by the event
    // loop.
    EXPECT_TRUE(hint->Loading());
    ASSERT_TRUE(until([&] { return !hint->Loading(); }));
    EXPECT_LE(hint->imgPreview->pixmap().width(), hint->width());
    // Keeps a picture for looking at. The result of save is not checked, so a missing folder does
    // not fail the test.
    hint->grab().save(QDir::current().filePath(QStringLiteral("screenshots/preview.png")));
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(hint, &enter);
    EXPECT_FALSE(hint->isVisible());
}

TEST_F(LibraryPreview, HoveringTheTreeShowsAndHidesIt) {
    const QString folder = item("Box", kFxnLibKindFolder);
    const QString value = item("Value", kFxnLibKindVariable);
    lib().SetItemContentFromText(value, QStringLiteral("42"));
    // The cache holds what the library panel previews.
    connection->LibraryItemsCache().RefreshItemsInCache({});
    tree()->ExpandAll();
    // Brings the library panel forward before row positions are taken from its tree.
    general->Actions().action(QStringLiteral("actnFocusPanelLibrary"))->trigger();
    settle();
    TwinHint* hint = FxnLibraryPreview();
    ASSERT_NE(hint, nullptr);
    const QPoint onValue = tree()->View()->visualRect(tree()->IndexOf(value)).center();
    // Calls the handler directly with a viewport position, so the test does not depend on the real
    // mouse pointer.
    panel()->tvLibraryMouseMove(onValue);
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->lblTitle->text(), QStringLiteral("Value"));
    // The same node again keeps it; a folder hides it.
    panel()->tvLibraryMouseMove(onValue + QPoint(1, 0));
    EXPECT_TRUE(hint->isVisible());
    panel()->tvLibraryMouseMove(tree()->View()->visualRect(tree()->IndexOf(folder)).center());
    EXPECT_FALSE(hint->isVisible());
}

}  // namespace
}  // namespace librarytest
