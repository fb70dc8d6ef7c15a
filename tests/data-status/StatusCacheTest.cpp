// The status list cache: rebuilt on the status list events, once per bracket of updates, with
// one icon per status in list order; the icon text and its colours; the SVG pictures it holds.
#include "Fixture.h"

#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include "data/client/Fxn.Data.StatusCache.h"

using namespace fxn;
using namespace fxn::test;

namespace {

class StatusCache : public StatusFixture {
protected:
    // The data connection's own cache, the one the program uses.
    void SetUp() override {
        StatusFixture::SetUp();
        cache = &connection->StatusCache();
    }
    TFxnStatusCache* cache = nullptr;
};

QString svgOf(const graphics::ImageList& images, int i) {
    return QString::fromUtf8(images.SvgSource(i));
}

TEST_F(StatusCache, ChangesRebuildTheListAndOneIconPerStatus) {
    EventCounter updated(Events().OnStatusListCacheUpdated());
    int repaints = 0;
    cache->ImgListStatus().OnChange = [&] { ++repaints; };
    EXPECT_EQ(cache->ImgListStatus().Count(), 0);
    EXPECT_TRUE(cache->StatusList().empty());

    Events().OnStatusListChanged().Invoke();
    EXPECT_EQ(updated.count, 1);
    EXPECT_EQ(repaints, 1);  // locked while rebuilt
    const TFxnStatusInfoArray list = status->GetStatusList();
    ASSERT_EQ(cache->StatusList().size(), list.size());
    ASSERT_EQ(cache->ImgListStatus().Count(), static_cast<int>(list.size()));
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(cache->StatusList()[i].Id, list[i].Id);
        EXPECT_EQ(svgOf(cache->ImgListStatus(), static_cast<int>(i)),
                  TFxnStatusCache::StatusIconSvg(cache->FillColor(list[i].Color),
                                                 cache->RingColor(list[i].Color)));
    }
    // The default status is white.
    EXPECT_EQ(
        svgOf(cache->ImgListStatus(), 0),
        QStringLiteral(
            "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 16 16\"><title>sc</title>"
            "<circle cx=\"8\" cy=\"8\" r=\"5\" style=\"fill:#FFFFFF\"/><path "
            "d=\"M8,4A4,4,0,1,1,4,8,4,4,0,0,1,8,4M8,2a6,6,0,1,0,6,6A6,6,0,0,0,8,2Z\" "
            "style=\"fill:#7F7F7F\"/></svg>"));
    EXPECT_EQ(cache->ImgListStatus().Size(), QSize(16, 16));

    // A later change replaces both as a whole: each deletion raises the event itself.
    status->DeleteAllStatus();
    EXPECT_EQ(cache->StatusList().size(), 1u);
    EXPECT_EQ(cache->ImgListStatus().Count(), 1);
    EXPECT_EQ(updated.count, 1 + 3);
}

TEST_F(StatusCache, BracketsRebuildOnceAtTheOutermostEnd) {
    EventCounter updated(Events().OnStatusListCacheUpdated());
    IFxnCliServiceEvents& e = Events();

    e.OnStatusListBeginUpdate().Invoke();
    e.OnStatusListBeginUpdate().Invoke();
    EXPECT_EQ(cache->UpdateCount(), 2);
    e.OnStatusListChanged().Invoke();
    e.OnStatusListEndUpdate().Invoke();
    EXPECT_EQ(updated.count, 0);
    EXPECT_EQ(cache->ImgListStatus().Count(), 0);
    e.OnStatusListEndUpdate().Invoke();
    EXPECT_EQ(updated.count, 1);
    EXPECT_EQ(cache->ImgListStatus().Count(), 4);
    EXPECT_EQ(cache->UpdateCount(), 0);

    // An end without a begin still rebuilds and leaves the counter at 0.
    status->CreateStatus();  // its posts rebuild the cache themselves
    EXPECT_EQ(cache->ImgListStatus().Count(), 5);
    const int afterCreate = updated.count;
    e.OnStatusListEndUpdate().Invoke();
    EXPECT_EQ(cache->UpdateCount(), 0);
    EXPECT_EQ(updated.count, afterCreate + 1);
    EXPECT_EQ(cache->ImgListStatus().Count(), 5);
}

class StatusCacheNoProject : public StatusCache {
protected:
    StatusCacheNoProject() { openProject = false; }
};

TEST_F(StatusCacheNoProject, StaysEmptyWithoutAProjectAndStopsListeningWhenFreed) {
    EventCounter updated(Events().OnStatusListCacheUpdated());
    Events().OnStatusListChanged().Invoke();
    EXPECT_EQ(updated.count, 1);
    EXPECT_TRUE(cache->StatusList().empty());
    EXPECT_EQ(cache->ImgListStatus().Count(), 0);

    // A second cache hears the events while it lives, and no longer once freed.
    auto second = std::make_unique<TFxnStatusCache>(*status);
    Events().OnStatusListChanged().Invoke();
    EXPECT_EQ(updated.count, 3);
    second.reset();
    Events().OnStatusListBeginUpdate().Invoke();
    Events().OnStatusListChanged().Invoke();
    Events().OnStatusListEndUpdate().Invoke();
    EXPECT_EQ(updated.count, 4);
}

TEST_F(StatusCacheNoProject, RingIsHalfAsDarkOrLighterWhenThatWouldBeBlack) {
    struct Case {
        TColor color;
        const char* fill;
        const char* ring;
    };
    const Case cases[] = {
        {0xFFFFFF, "#FFFFFF", "#7F7F7F"},
        {0x000000, "#000000", "#7F7F7F"},  // black: lightened
        {0x000001, "#010000", "#807F7F"},  // darkens to black too
        {0x0000FF, "#FF0000", "#7F0000"},  // red is the low byte
        {0x0080FF, "#FF8000", "#7F4000"},
        {static_cast<TColor>(0x8000000D), "#0078D7", "#003C6B"},  // a system colour
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fill);
        EXPECT_EQ(cache->FillColor(c.color), QLatin1String(c.fill));
        EXPECT_EQ(cache->RingColor(c.color), QLatin1String(c.ring));
    }
}

// The icon of a black status drawn through the image list and by another SVG renderer: a black
// disc inside a grey ring, nothing in the corners, the same in both.
TEST(StatusIcon, RendersADiscInsideALighterRing) {
    const QByteArray svg =
        TFxnStatusCache::StatusIconSvg(QStringLiteral("#000000"), QStringLiteral("#7F7F7F"))
            .toUtf8();
    graphics::ImageList list(QSize(16, 16));
    ASSERT_EQ(list.AddSvg(svg), 0);
    std::vector<std::pair<const char*, QImage>> renderings{
        {"image list", list.Image(0, QSize(16, 16)).convertToFormat(QImage::Format_ARGB32)}};
    list.Image(0, QSize(64, 64)).save(QStringLiteral("status-icon-64.png"));

    const QString renderer = QStandardPaths::findExecutable(QStringLiteral("rsvg-convert"));
    if (!renderer.isEmpty()) {
        QProcess p;
        p.start(renderer, {QStringLiteral("-w"), QStringLiteral("16"), QStringLiteral("-h"),
                           QStringLiteral("16"), QStringLiteral("-f"), QStringLiteral("png")});
        ASSERT_TRUE(p.waitForStarted());
        p.write(svg);
        p.closeWriteChannel();
        ASSERT_TRUE(p.waitForFinished());
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        renderings.push_back({"rsvg-convert", QImage::fromData(p.readAllStandardOutput(), "PNG")
                                                  .convertToFormat(QImage::Format_ARGB32)});
    }
    for (const auto& [name, png] : renderings) {
        SCOPED_TRACE(name);
        ASSERT_EQ(png.size(), QSize(16, 16));
        EXPECT_EQ(png.pixel(8, 8), qRgba(0, 0, 0, 255));                          // disc
        EXPECT_EQ(png.pixel(8, 3) & 0xFFFFFFu, qRgb(127, 127, 127) & 0xFFFFFFu);  // ring
        EXPECT_EQ(qAlpha(png.pixel(8, 3)), 255);
        EXPECT_EQ(qAlpha(png.pixel(0, 0)), 0);  // outside the ring
    }
}

}  // namespace
