// The graphics service: recognition by first bytes, conversions that never leave a broken
// picture, metafiles played from fixtures made here, the placeholder frame and the colour rules.
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QPainter>

#include "core/Fxn.Cli.Services.Graphics.h"
#include "platform/graphics/ImageList.h"
#include "platform/graphics/Metafile.h"
#include "platform/graphics/Picture.h"

using namespace fxn;

namespace {

// Made by the first test that needs it and ended after the last one, before the program's static
// objects go: Qt's font caches are freed with it then (a static application would end after Qt's
// own globals and leave them).
QGuiApplication* theApp = nullptr;
struct AppEnvironment : ::testing::Environment {
    void TearDown() override {
        delete theApp;
        theApp = nullptr;
    }
};
[[maybe_unused]] ::testing::Environment* const appEnvironment =
    ::testing::AddGlobalTestEnvironment(new AppEnvironment);

QGuiApplication& app() {
    static int argc = 1;
    static char name[] = "test_graphics_service";
    static char* argv[] = {name, nullptr};
    if (!theApp) theApp = new QGuiApplication(argc, argv);
    return *theApp;
}

// Little-endian writers for the metafile fixtures.
struct Bytes {
    QByteArray b;
    Bytes& u16(int v) {
        b.append(char(v & 0xFF)).append(char(v >> 8 & 0xFF));
        return *this;
    }
    Bytes& u32(quint32 v) { return u16(int(v & 0xFFFF)).u16(int(v >> 16)); }
};

QByteArray wmfRecord(int function, std::initializer_list<int> params) {
    Bytes r;
    r.u32(quint32(3 + params.size())).u16(function);
    for (int p : params) r.u16(p);
    return r.b;
}

// 100 x 100 pixels: a red filled rectangle with a blue frame, a green line along y = 90, text.
QByteArray wmfFixture() {
    Bytes h;
    h.u32(0x9AC6CDD7u).u16(0).u16(0).u16(0).u16(100).u16(100).u16(96).u32(0).u16(0);
    Bytes m;
    m.u16(1).u16(9).u16(0x300).u32(0).u16(3).u32(0).u16(0);
    QByteArray body;
    body += wmfRecord(0x020B, {0, 0});                  // window origin
    body += wmfRecord(0x020C, {100, 100});              // window extent
    body += wmfRecord(0x02FC, {0, 0x00FF, 0x0000, 0});  // solid red brush: style, colour, hatch
    body += wmfRecord(0x012D, {0});
    body += wmfRecord(0x02FA, {0, 1, 0, 0x0000, 0x00FF});  // blue pen
    body += wmfRecord(0x012D, {1});
    body += wmfRecord(0x041B, {60, 60, 10, 10});           // rectangle: bottom, right, top, left
    body += wmfRecord(0x02FA, {0, 3, 0, 0xFF00, 0x0000});  // green pen, 3 wide
    body += wmfRecord(0x012D, {2});
    body += wmfRecord(0x0214, {90, 0});                      // move to (0, 90)
    body += wmfRecord(0x0213, {90, 99});                     // line to (99, 90)
    body += wmfRecord(0x0521, {2, 'O' | 'K' << 8, 70, 65});  // "OK" at (65, 70)
    body += wmfRecord(0x9999, {1, 2, 3});                    // unknown: skipped
    body += wmfRecord(0x0000, {});
    return h.b + m.b + body;
}

QByteArray emfRecord(quint32 type, std::initializer_list<quint32> params) {
    Bytes r;
    r.u32(type).u32(quint32(8 + 4 * params.size()));
    for (quint32 p : params) r.u32(p);
    return r.b;
}

// 100 x 100: a green ellipse with a black frame, a magenta 16-bit polyline along x = 5.
QByteArray emfFixture() {
    Bytes header;
    header.u32(1).u32(88);
    for (quint32 v : {0u, 0u, 99u, 99u}) header.u32(v);      // bounds
    for (quint32 v : {0u, 0u, 2646u, 2646u}) header.u32(v);  // frame, 0.01 mm
    header.u32(0x464D4520u).u32(0x10000).u32(0).u32(0).u16(4).u16(0).u32(0).u32(0).u32(0);
    header.u32(1024).u32(768).u32(271).u32(203);  // device pixels and millimetres
    QByteArray body;
    body += emfRecord(39, {1, 0, 0x0000FF00, 0});  // brush 1: solid green
    body += emfRecord(37, {1});
    body += emfRecord(37, {0x80000007});              // stock black pen
    body += emfRecord(42, {20, 20, 80, 80});          // ellipse
    body += emfRecord(38, {2, 0, 3, 0, 0x00FF00FF});  // pen 2: magenta, 3 wide
    body += emfRecord(37, {2});
    Bytes poly;
    poly.u32(87).u32(8 + 16 + 4 + 2 * 4);
    for (quint32 v : {0u, 0u, 0u, 0u}) poly.u32(v);
    poly.u32(2).u16(5).u16(0).u16(5).u16(99);
    body += poly.b;
    body += emfRecord(7777, {1, 2});  // unknown: skipped
    body += emfRecord(14, {0, 0, 0});
    header.b.resize(88);
    QByteArray all = header.b + body;
    // Total size and record count in the header.
    const quint32 size = quint32(all.size());
    for (int i = 0; i < 4; ++i) all[48 + i] = char(size >> (8 * i));
    return all;
}

QString outDir() {
    const QString d = QDir::currentPath() + "/graphics-out";
    QDir().mkpath(d);
    return d;
}

QByteArray pngOf(const QImage& image) {
    return graphics::EncodePng(image);
}

}  // namespace

TEST(GraphicsRecognition, FirstBytesDecideTheKindInTheFixedOrder) {
    const auto pad = [](QByteArray b, int size = 44) {
        b.resize(size, '\0');
        return b;
    };
    const struct {
        QByteArray bytes;
        const char* cls;
        const char* ext;
    } cases[] = {
        {pad(QByteArray("\x89PNG\r\n\x1a\n", 8), 43), "", ""},  // one byte short
        {pad(QByteArray("II\x29\0", 4)), "", ""},               // "II" followed by 41
        {pad(QByteArray("II\x2a\0", 4)), "TWICImage", "tif"},
        {pad("BM"), "TBitmap", "bmp"},
        {pad(QByteArray("MM\0\x2a", 4)), "TWICImage", "tif"},
        {pad(QByteArray("MM\0\x2b", 4)), "", ""},
        {pad("\xff\xd8\xff"), "TJPEGImage", "jpg"},
        {pad(QByteArray("\x89PNG\r\n\x1a\n", 8)), "TPngImage", "png"},
        {pad("\xd7\xcd\xc6\x9a"), "TMetafile", "wmf"},  // placeable metafile key
        {pad("GIF89a"), "TGIFImage", "gif"},
        {pad(QByteArray("\0\0\1\0", 4)), "TIcon", "ico"},
        {pad("plain text that is no picture at all"), "", ""},
    };
    TFxnCliServiceGraphics g;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        QString cls, ext;
        QByteArray bytes = cases[i].bytes;
        const QString wantCls = cases[i].cls, wantExt = cases[i].ext;
        const bool found = g.FindGraphicClass(bytes.constData(), bytes.size(), cls, ext);
        EXPECT_EQ(found, !wantCls.isEmpty()) << i;
        EXPECT_EQ(cls, wantCls) << i;
        EXPECT_EQ(ext, wantExt) << i;
    }
    QString cls, ext;
    const QByteArray emf = emfFixture();
    EXPECT_TRUE(g.FindGraphicClass(emf.constData(), emf.size(), cls, ext));
    EXPECT_EQ(ext, "emf");
    // A memory stream is examined from its position without moving it.
    QBuffer stream;
    stream.setData(QByteArray("xx") + pad("GIF89a"));
    stream.open(QIODevice::ReadOnly);
    stream.seek(2);
    EXPECT_TRUE(g.FindGraphicClass(&stream, cls, ext));
    EXPECT_EQ(ext, "gif");
    EXPECT_EQ(stream.pos(), 2);
    EXPECT_FALSE(g.FindGraphicClass(static_cast<QIODevice*>(nullptr), cls, ext));
    EXPECT_TRUE(cls.isEmpty() && ext.isEmpty());
}

TEST(GraphicsNaming, ExtensionsAndSizesOfPictureObjects) {
    app();
    TFxnCliServiceGraphics g;
    QImage img(7, 5, QImage::Format_RGB32);
    img.fill(Qt::red);
    const QByteArray png = pngOf(img);
    const struct {
        const char* cls;
        QByteArray data;
        const char* ext;
    } cases[] = {
        {"TMetafile", emfFixture(), "wmf"},  // enhanced or not
        {"TWICImage", png, "png"},
        {"TWICImage", "not a picture", ""},
        {"TJPEGImage", {}, "jpg"},
        {"TMyBitmapKind", {}, "bmp"},
        {"TSomeJpegThing", {}, "jpg"},
        {"TUnknown", {}, ""},
        {"", {}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(g.FindGraphicExtension(c.cls, c.data), c.ext) << c.cls;
    int w = -1, h = -1;
    EXPECT_TRUE(g.GetGraphiSize("TPngImage", png, w, h));
    EXPECT_EQ(QSize(w, h), QSize(7, 5));
    QBuffer stream;
    stream.setData(png);
    stream.open(QIODevice::ReadOnly);
    EXPECT_TRUE(g.GetGraphiSize(&stream, w, h));
    EXPECT_EQ(QSize(w, h), QSize(7, 5));
    EXPECT_TRUE(stream.atEnd());
    EXPECT_FALSE(g.GetGraphiSize(QString(), QByteArray(), w, h));
    EXPECT_EQ(w + h, 0);
}

// Measuring a picture in a stream reads what the stream holds: under an address-space limit of
// 128 MiB above what the process uses, a small picture is still measured.
TEST(GraphicsNaming, MeasuringAStreamTakesNoMoreMemoryThanItsBytes) {
    app();
    QImage img(7, 5, QImage::Format_RGB32);
    img.fill(Qt::red);
    const QByteArray png = pngOf(img);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        long pages = 0;
        if (FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
            std::fclose(f);
        }
        const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(128) << 20);
        const struct rlimit r { limit, limit };
        if (pages == 0 || setrlimit(RLIMIT_AS, &r) != 0) _exit(2);
        TFxnCliServiceGraphics g;
        QByteArray data = png;
        QBuffer stream(&data);
        stream.open(QIODevice::ReadOnly);
        int w = 0, h = 0;
        _exit(g.GetGraphiSize(&stream, w, h) && w == 7 && h == 5 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(GraphicsConversion, JpegStaysAsItIsAndFailuresLeaveThePicture) {
    app();
    TFxnCliServiceGraphics g;
    QImage img(16, 8, QImage::Format_RGB32);
    img.fill(QColor(10, 200, 30));
    const QByteArray jpeg = graphics::EncodeJpeg(img);
    QBuffer s;
    s.setData(jpeg);
    s.open(QIODevice::ReadWrite);
    EXPECT_TRUE(g.ConvertPictureToJpeg(&s));
    EXPECT_TRUE(s.data() == jpeg);

    s.close();
    s.setData(pngOf(img));
    s.open(QIODevice::ReadWrite);
    EXPECT_TRUE(g.ConvertPictureToJpeg(&s));
    EXPECT_EQ(graphics::DetectFormat(s.data()), graphics::PictureFormat::Jpeg);
    EXPECT_EQ(s.pos(), 0);

    const QByteArray broken = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(60, 'z');
    s.close();
    s.setData(broken);
    s.open(QIODevice::ReadWrite);
    EXPECT_FALSE(g.ConvertPictureToJpeg(&s));
    EXPECT_TRUE(s.data() == broken);
    EXPECT_FALSE(g.ConvertPictureToJpeg(nullptr));
}

TEST(GraphicsConversion, OptimizeTurnsLowerCaseBitmapsAndMetafilesIntoPng) {
    app();
    TFxnCliServiceGraphics g;
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::blue);
    const QByteArray bmp = graphics::Encode(img, graphics::PictureFormat::Bmp);
    QByteArray tif;  // through Qt's TIFF plug-in
    {
        QBuffer b(&tif);
        b.open(QIODevice::WriteOnly);
        ASSERT_TRUE(img.save(&b, "TIFF"));
    }
    const struct {
        QString ext;
        QByteArray data;
        const char* result;
        graphics::PictureFormat format;
    } cases[] = {
        {"bmp", bmp, "png", graphics::PictureFormat::Png},
        {".bmp", bmp, "png", graphics::PictureFormat::Png},
        {"BMP", bmp, "BMP", graphics::PictureFormat::Bmp},
        {"", bmp, "png", graphics::PictureFormat::Png},
        {"wmf", wmfFixture(), "png", graphics::PictureFormat::Png},
        {"emf", emfFixture().left(200), "emf", graphics::PictureFormat::Emf},  // cannot play
        {"gif", bmp, "gif", graphics::PictureFormat::Bmp},
        {"tif", tif, "png", graphics::PictureFormat::Png},
    };
    for (const auto& c : cases) {
        QBuffer s;
        s.setData(c.data);
        s.open(QIODevice::ReadWrite);
        EXPECT_EQ(g.OptimizePicture(c.ext, &s), c.result) << c.ext.toStdString();
        EXPECT_EQ(graphics::DetectFormat(s.data()), c.format) << c.ext.toStdString();
    }
    QBuffer s;
    const QByteArray broken = QByteArray("BM") + QByteArray(50, '\xff');
    s.setData(broken);
    s.open(QIODevice::ReadWrite);
    EXPECT_THROW(g.OptimizePicture("bmp", &s), EFxnGraphics);
    EXPECT_TRUE(s.data() == broken);
}

TEST(GraphicsMetafiles, FixturesRenderWhereTheRecordsSayAndDamageGivesFalse) {
    app();
    TFxnCliServiceGraphics g;
    QBuffer s;
    s.setData(wmfFixture());
    s.open(QIODevice::ReadOnly);
    QImage wmf;
    ASSERT_TRUE(g.EmfWmfToBitmap(&s, wmf));
    EXPECT_EQ(wmf.size(), QSize(100, 100));
    wmf.save(outDir() + "/wmf.png");
    EXPECT_EQ(wmf.pixelColor(35, 35), QColor(Qt::red));    // inside the rectangle
    EXPECT_EQ(wmf.pixelColor(10, 35), QColor(Qt::blue));   // its frame
    EXPECT_EQ(wmf.pixelColor(50, 90), QColor(Qt::green));  // the line
    EXPECT_EQ(wmf.pixelColor(80, 20).alpha(), 0);          // untouched: transparent
    bool text = false;
    for (int y = 60; y < 90 && !text; ++y)
        for (int x = 60; x < 100 && !text; ++x) text = wmf.pixelColor(x, y) == QColor(Qt::black);
    EXPECT_TRUE(text);

    s.close();
    s.setData(emfFixture());
    s.open(QIODevice::ReadOnly);
    QImage emf;
    ASSERT_TRUE(g.EmfWmfToBitmap(&s, emf));
    emf.save(outDir() + "/emf.png");
    EXPECT_EQ(emf.size(), QSize(100, 100));
    EXPECT_EQ(emf.pixelColor(50, 50), QColor(Qt::green));
    EXPECT_EQ(emf.pixelColor(50, 20), QColor(Qt::black));  // the frame at the top
    EXPECT_EQ(emf.pixelColor(5, 50), QColor(Qt::magenta));
    EXPECT_EQ(emf.pixelColor(90, 90).alpha(), 0);

    // Cut anywhere, neither plays; a record claiming more bytes than are left stops it.
    for (const QByteArray& full : {wmfFixture(), emfFixture()})
        for (int cut : {50, int(full.size()) - 10, int(full.size()) - 1}) {
            s.close();
            s.setData(full.left(cut));
            s.open(QIODevice::ReadOnly);
            QImage out;
            EXPECT_FALSE(g.EmfWmfToBitmap(&s, out)) << cut;
            EXPECT_TRUE(out.isNull());
        }
    QByteArray lying = emfFixture();
    lying[88 + 4] = char(0x7f);  // the first record's size
    EXPECT_TRUE(graphics::RenderMetafile(lying).isNull());

    // A point record shorter than its own fixed part must not take its count from the next
    // record (here four thousand million points).
    QByteArray shortRecord = emfFixture().left(88);
    shortRecord += emfRecord(4, {0, 0});                // polyline cut after its bounds
    shortRecord += emfRecord(0x1234, {0xFFFFFFFF, 0});  // what would be read as its count
    shortRecord += emfRecord(14, {0, 0, 0});
    QImage small(8, 8, QImage::Format_ARGB32);
    QPainter sp(&small);
    EXPECT_TRUE(graphics::PlayMetafile(shortRecord, sp, QRectF(0, 0, 8, 8)));
    sp.end();

    // Bounds that span more than an int: no size, nothing rendered.
    QByteArray wide = emfFixture();
    const auto put32 = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i) wide[at + i] = char(v >> (8 * i));
    };
    put32(8, 0x80000000u);   // left
    put32(16, 0x7FFFFFFFu);  // right
    EXPECT_FALSE(graphics::PixelSize(wide).isValid());
    EXPECT_TRUE(graphics::RenderMetafile(wide).isNull());

    // Any painter: drawn scaled into a larger target.
    QImage big(200, 200, QImage::Format_ARGB32);
    big.fill(Qt::white);
    QPainter p(&big);
    EXPECT_TRUE(graphics::PlayMetafile(emfFixture(), p, QRectF(0, 0, 200, 200)));
    p.end();
    EXPECT_EQ(big.pixelColor(100, 100), QColor(Qt::green));
}

TEST(GraphicsFrame, ThePlaceholderFrameScalesWithTheDpi) {
    app();
    TFxnCliServiceGraphics g;
    graphics::ImageList icons(QSize(16, 16));
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(QColor(255, 128, 0));
    icons.Add(icon);
    for (int dpi : {96, 144}) {
        const int w = 200 * dpi / 96, h = 120 * dpi / 96;
        QImage img(w + 1, h + 1, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        g.DrawLibItemFrame(&p, "Title of the item", "A description that is far too long to fit", 0,
                           0, w, h, dpi, &icons, 0, 0xEEEEEE, 0x000080, 0x000000,
                           TFxnDrawingStyle::dsNormal, false);
        p.end();
        img.save(outDir() + QStringLiteral("/frame-%1.png").arg(dpi));
        EXPECT_EQ(img.pixelColor(w / 4, h / 4), QColor(0x80, 0, 0)) << dpi;   // on a diagonal
        EXPECT_EQ(img.pixelColor(w / 2, h / 2), QColor(255, 128, 0)) << dpi;  // the icon
        const int half = 8 * dpi / 96;
        EXPECT_EQ(img.pixelColor(w / 2 - half - 2, h / 2), QColor(0xEE, 0xEE, 0xEE)) << dpi;
        EXPECT_EQ(img.pixelColor(w, h), QColor(0x80, 0, 0)) << dpi;  // width + 1 by height + 1
    }
    // Selected: the system highlight colour fills it.
    QImage img(101, 101, QImage::Format_RGB32);
    QPainter p(&img);
    g.DrawLibItemFrame(&p, "", "", 0, 0, 100, 100, 96, nullptr, 0, 0xEEEEEE, 0, 0,
                       TFxnDrawingStyle::dsSelected, true);
    p.end();
    EXPECT_EQ(img.pixelColor(50, 20), QColor(0x00, 0x78, 0xD7));
}

TEST(GraphicsColours, DarkenLightenAndTheirChoice) {
    TFxnCliServiceGraphics g;
    EXPECT_EQ(g.ColorDarken(0x804020, 50), 0x402010);
    EXPECT_EQ(g.ColorDarken(0xFFFFFF, 200), (0xFF * 200 / 100 & 0xFF) * 0x010101);
    EXPECT_EQ(g.ColorLighten(0x000000, 50), 0x7F7F7F);
    EXPECT_EQ(g.ColorLighten(0x0000FF, 0), 0xFFFFFF);
    EXPECT_EQ(g.ColorDarkenOrLighten(0x000000, 30), g.ColorLighten(0x000000, 30));
    EXPECT_EQ(g.ColorDarkenOrLighten(0x000000, 30), 0xB2B2B2);  // 255 - 76.5, truncated
    EXPECT_EQ(g.ColorDarkenOrLighten(0x808080, 50), 0x404040);
    // A system colour is resolved first: the button face, F0F0F0.
    EXPECT_EQ(g.ColorDarken(TColor(0xFF00000F), 50), 0x787878);
}

TEST(GraphicsImageList, SvgIconsKeepTheirSourceAndOtherListsAreRefused) {
    app();
    TFxnCliServiceGraphics g;
    graphics::ImageList list(QSize(16, 16));
    const QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"4\"/></svg>";
    QImage raster(16, 16, QImage::Format_ARGB32);
    raster.fill(Qt::red);
    list.Add(raster);
    const int i = list.AddSvg(svg);
    EXPECT_EQ(g.ImageListItemToSvgString(&list, i), QString::fromUtf8(svg));
    EXPECT_TRUE(g.ImageListItemToSvgString(&list, 0).startsWith("<svg"));
    EXPECT_THROW(g.ImageListItemToSvgString(nullptr, 0), EFxnGraphics);
    EXPECT_THROW(g.ImageListItemToSvgString(&list, 5), EFxnGraphics);
}

// Only SVG documents join a list as SVG icons; a change outside a bracket is announced at once,
// inside one once at its outermost end.
TEST(GraphicsImageList, RefusesWhatIsNotAnSvgDocumentAndAnnouncesChanges) {
    const QByteArray good =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 16 16\"><circle r=\"5\"/></svg>";
    struct Case {
        QByteArray text;
        bool added;
    };
    const Case cases[] = {
        {good, true},
        {"<svg xmlns=\"http://www.w3.org/2000/svg\"/>", true},  // no view box: sized by the list
        {QByteArray(), false},
        {"not xml", false},
        {good.left(good.size() - 3), false},
        {"<html xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 16 16\"/>", false},
        {"<svg viewBox=\"0 0 16 16\"/>", false},
        {"<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 0 16\"/>", false},
        {"<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 16\"/>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        graphics::ImageList list;
        EXPECT_EQ(list.AddSvg(c.text), c.added ? 0 : -1);
        EXPECT_EQ(list.Count(), c.added ? 1 : 0);
    }

    graphics::ImageList list;
    int changes = 0;
    list.OnChange = [&] { ++changes; };
    list.AddSvg(good);
    EXPECT_EQ(changes, 1);
    list.BeginUpdate();
    list.BeginUpdate();
    list.Clear();
    list.AddSvg(good);
    list.EndUpdate();
    EXPECT_EQ(changes, 1);
    list.EndUpdate();
    EXPECT_EQ(changes, 2);
    list.BeginUpdate();
    list.EndUpdate();  // nothing changed
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(list.Count(), 1);
}
