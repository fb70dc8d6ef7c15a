// Picture formats: recognition, header sizes, transparency, decode/encode round trips, damage.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageWriter>

#include "platform/graphics/Picture.h"

using namespace fxn::graphics;

namespace {

// Colours vary with the position, so swapped or shifted pixels show. With alpha, the column x = 0
// is fully transparent and the rest opaque, which gives even a small picture both kinds. Red wraps
// around: at x = 7 it is 280 % 256 = 24.
QImage sample(int w, int h, bool alpha) {
    QImage img(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y,
                         qRgba(x * 40 % 256, y * 60 % 256, 128, alpha ? (x == 0 ? 0 : 255) : 255));
    return img;
}

// Pictures written by Qt directly, so that recognition is also tried on data that the module's own
// encoders did not make.
QByteArray viaQt(const QImage& img, const char* fmt) {
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    QImageWriter w(&b, fmt);
    EXPECT_TRUE(w.write(img)) << fmt;
    return out;
}

}  // namespace

TEST(Picture, RecognisesFormatsSizesAndTransparency) {
    struct Case {
        QByteArray data;
        PictureFormat format;
        QSize size;
        bool transparent;
    } cases[] = {
        {EncodePng(sample(5, 3, true)), PictureFormat::Png, {5, 3}, true},
        {EncodePng(sample(5, 3, false)), PictureFormat::Png, {5, 3}, false},
        {EncodeJpeg(sample(7, 4, false)), PictureFormat::Jpeg, {7, 4}, false},
        {viaQt(sample(6, 2, false), "bmp"), PictureFormat::Bmp, {6, 2}, false},
        {viaQt(sample(16, 16, true), "ico"), PictureFormat::Ico, {16, 16}, true},
        {Encode(sample(4, 4, false), PictureFormat::Bmp), PictureFormat::Bmp, {4, 4}, false},
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(c.data.isEmpty());
        EXPECT_EQ(DetectFormat(c.data), c.format);
        EXPECT_EQ(PixelSize(c.data), c.size);
        EXPECT_EQ(HasTransparency(c.data), c.transparent);
        QImage decoded = Decode(c.data);
        ASSERT_FALSE(decoded.isNull());
        EXPECT_EQ(decoded.size(), c.size);
    }
    // The length is given because the data contains zero bytes, which would end the string early.
    // After the six-byte signature, width and height are stored low byte first: 03 00 is 3 and 02
    // 00 is 2. There is no image data, so only the format and size are asked for.
    QByteArray gif("GIF89a\x03\x00\x02\x00\x80\x00\x00", 13);
    EXPECT_EQ(DetectFormat(gif), PictureFormat::Gif);
    EXPECT_EQ(PixelSize(gif), QSize(3, 2));
    EXPECT_EQ(DetectFormat("hello"), PictureFormat::Unknown);
    EXPECT_EQ(DetectFormat({}), PictureFormat::Unknown);
}

TEST(Picture, PngKeepsPixelsAndAlpha) {
    QImage src = sample(9, 5, true);
    QImage back = Decode(EncodePng(src));
    ASSERT_EQ(back.size(), src.size());
    // Compares the transparent column too, so the colour under zero alpha must survive the round
    // trip.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 9; ++x) EXPECT_EQ(back.pixel(x, y), src.pixel(x, y)) << x << "," << y;
}

TEST(Picture, ConvertsBetweenFormats) {
    QByteArray png = EncodePng(sample(8, 8, false));
    QByteArray jpg = Convert(png, PictureFormat::Jpeg);
    EXPECT_EQ(DetectFormat(jpg), PictureFormat::Jpeg);
    // JPEG is lossy, so the conversions are checked by format and size and not by pixels.
    EXPECT_EQ(PixelSize(jpg), QSize(8, 8));
    QByteArray bmp = Convert(jpg, PictureFormat::Bmp);
    EXPECT_EQ(DetectFormat(bmp), PictureFormat::Bmp);
    EXPECT_EQ(Convert(png, PictureFormat::Png), png);  // unchanged when already that format
    QByteArray backToPng = Convert(bmp, PictureFormat::Png);
    EXPECT_EQ(Decode(backToPng).size(), QSize(8, 8));
}

TEST(Picture, DamagedOrHugePicturesFailCleanly) {
    QByteArray png = EncodePng(sample(20, 20, false));
    QString error;
    EXPECT_TRUE(Decode(png.left(png.size() / 2), &error).isNull());
    EXPECT_FALSE(error.isEmpty());
    QByteArray jpg = EncodeJpeg(sample(20, 20, false));
    EXPECT_TRUE(Decode(jpg.left(40)).isNull());
    // a PNG header announcing 100000 x 100000 pixels is refused before any allocation
    QByteArray huge = png;
    // The number 100000 with its high byte first: 1 x 65536 + 134 x 256 + 160. In a PNG the width
    // starts at byte 16, after the 8-byte signature and the length and type of the first chunk,
    // and the height follows at byte 20.
    const uchar dim[4] = {0x00, 0x01, 0x86, 0xA0};
    huge.replace(16, 4, reinterpret_cast<const char*>(dim), 4);
    huge.replace(20, 4, reinterpret_cast<const char*>(dim), 4);
    EXPECT_EQ(PixelSize(huge), QSize(100000, 100000));
    EXPECT_TRUE(Decode(huge, &error).isNull());
    // The picture has 20 x 20 = 400 pixels, so a limit of 100 refuses data that is otherwise
    // whole. The null argument shows that the message is optional.
    DecodeLimits small;
    small.maxPixels = 100;
    EXPECT_TRUE(Decode(png, nullptr, small).isNull());
    EXPECT_TRUE(Decode(QByteArray("BM\0\0\0\0\0\0\0\0\0\0\0\0\0", 15)).isNull());
}
