// The picture and colour rules several parts of the program share.
#include "core/Fxn.Cli.Services.Graphics.h"

#include <QBuffer>
#include <QPainter>

#include "core/base/Fxn.Services.DebugLogging.h"
#include "platform/graphics/ImageList.h"
#include "platform/graphics/Metafile.h"
#include "platform/graphics/Picture.h"

namespace fxn {

// These names link the two directions of recognition: FindGraphicClass reports them from a
// picture's bytes, and FindGraphicExtension compares against them exactly, including case. A
// changed spelling would drop to the looser name search there or match nothing.
const char* const kGraphicClassBitmap = "TBitmap";
const char* const kGraphicClassJpeg = "TJPEGImage";
const char* const kGraphicClassPng = "TPngImage";
const char* const kGraphicClassGif = "TGIFImage";
const char* const kGraphicClassIcon = "TIcon";
const char* const kGraphicClassMetafile = "TMetafile";
// The one class here that does not settle the format. FindGraphicClass reports it for TIFF data,
// while FindGraphicExtension has to look at the bytes to choose an extension for it.
const char* const kGraphicClassImaging = "TWICImage";

namespace {

// The bytes a recognition looks at: at least this many, else nothing is recognised.
constexpr int kHeaderBytes = 44;
// Pictures larger than this are not read into memory for measuring or converting.
constexpr qint64 kMaxPictureBytes = qint64(512) << 20;

// Puts the value together byte by byte, so the result depends neither on the machine's byte order
// nor on alignment. The bytes 42 4D give 0x4D42.
quint32 le16(const uchar* p) {
    return quint32(p[0] | p[1] << 8);
}
quint32 le32(const uchar* p) {
    return le16(p) | le16(p + 2) << 16;
}

// Red goes into the lowest byte and blue into the third: channels 0x11, 0x22, 0x33 give 0x332211.
// The masks keep a channel from spilling into its neighbour.
TColor channelsToColor(int r, int g, int b) {
    return TColor((r & 0xFF) | (g & 0xFF) << 8 | (b & 0xFF) << 16);
}

// Replaces the buffer's content with the new bytes, positioned at 0.
void replaceContent(QBuffer& stream, const QByteArray& bytes) {
    // The mode is noted before closing because close() resets it. Closing is needed since
    // QBuffer::setData does nothing on an open buffer. A buffer that was closed on entry is left
    // open for reading and writing.
    const QIODevice::OpenMode mode = stream.isOpen() ? stream.openMode() : QIODevice::ReadWrite;
    if (stream.isOpen()) stream.close();
    stream.setData(bytes);
    stream.open(mode);
    stream.seek(0);
}

// What is left of a stream, read for what it holds (asking for the limit at once would reserve
// that much memory on each call).
QByteArray readRest(QIODevice& stream) {
    // With a known size the rest is read in one go, and a rest above the limit gives an empty
    // result without moving the stream. A sequential stream has no usable size, so it is read in
    // pieces of up to 64 KiB until nothing more comes or the limit is reached.
    if (!stream.isSequential()) {
        const qint64 left = stream.size() - stream.pos();
        return left > 0 && left <= kMaxPictureBytes ? stream.read(left) : QByteArray();
    }
    QByteArray data;
    while (data.size() < kMaxPictureBytes) {
        const QByteArray piece = stream.read(qMin<qint64>(65536, kMaxPictureBytes - data.size()));
        if (piece.isEmpty()) break;
        data += piece;
    }
    return data;
}

// Sizes are given for 96 dpi and truncated after scaling: 25 at 144 dpi gives 37, not 37.5. The
// product is formed in 64 bits so that a large value cannot overflow before the division.
int scaled(int value, int dpi) {
    return int(qint64(value) * dpi / 96);
}

// ColorToRGB has to come first: a system colour such as 0xFF00000D holds an index in its low byte,
// not a red value.
QColor toQColor(TColor c) {
    const std::uint32_t rgb = ColorToRGB(c);
    return QColor(int(rgb & 0xFF), int(rgb >> 8 & 0xFF), int(rgb >> 16 & 0xFF));
}

}  // namespace

void TFxnCliServiceGraphics::inject(container::Container& c) {
    FSvcDebugLogging = &c.resolve<IFxnServiceDebugLogging>();
}

// The percentage is the share of each channel that is kept, not the amount taken away: 100 leaves
// the colour alone and 0 gives black. A channel of 200 at 75 becomes 150; fractions are dropped.
TColor TFxnCliServiceGraphics::ColorDarken(TColor aColor, std::uint8_t aPercent) {
    const std::uint32_t rgb = ColorToRGB(aColor);
    const auto ch = [&](int shift) { return int((rgb >> shift & 0xFF) * aPercent / 100); };
    return channelsToColor(ch(0), ch(8), ch(16));
}

// The percentage is the share of the distance to white that is kept, so 100 leaves the colour
// alone and 0 gives white. A channel of 55 at 80 gives (25500 - 80 * 200) / 100 = 95.
TColor TFxnCliServiceGraphics::ColorLighten(TColor aColor, std::uint8_t aPercent) {
    const std::uint32_t rgb = ColorToRGB(aColor);
    // 255 - percent/100 * (255 - c), truncated toward zero, in exact integer arithmetic.
    const auto ch = [&](int shift) {
        return int((25500 - int(aPercent) * (255 - int(rgb >> shift & 0xFF))) / 100);
    };
    return channelsToColor(ch(0), ch(8), ch(16));
}

// Lightening steps in only when darkening leaves all three channels at 0, as it does for black or
// for very dark colours through truncation. Black at 80 thus becomes 51 in each channel instead of
// staying black.
TColor TFxnCliServiceGraphics::ColorDarkenOrLighten(TColor aColor, std::uint8_t aPercent) {
    const TColor dark = ColorDarken(aColor, aPercent);
    return dark == 0 ? ColorLighten(aColor, aPercent) : dark;
}

bool TFxnCliServiceGraphics::FindGraphicClass(const char* aBuffer, qint64 aBufferSize,
                                              QString& aGraphicClass, QString& anExtension) {
    aGraphicClass.clear();
    anExtension.clear();
    // The EMF test below reads bytes 40 to 43, so 44 bytes are the least that keeps every read
    // inside the buffer. Shorter data is unrecognised even if its first bytes would match.
    if (!aBuffer || aBufferSize < kHeaderBytes) return false;
    const auto* p = reinterpret_cast<const uchar*>(aBuffer);
    const auto set = [&](const char* cls, const char* ext) {
        aGraphicClass = QString::fromLatin1(cls);
        anExtension = QString::fromLatin1(ext);
        return true;
    };
    // The words are read low byte first, so signatures appear reversed in the constants: "BM" is
    // compared as 0x4D42.
    const quint32 w0 = le16(p), w1 = le16(p + 2), d0 = le32(p);
    // A TIFF needs its byte order mark and the number 42 after it. If the mark fits and the number
    // does not, the answer is false at once and the later tests are not tried. In the "MM" form
    // below, 42 is stored high byte first and so reads as 0x2A00.
    if (w0 == 0x4949) return w1 == 42 && set(kGraphicClassImaging, "tif");
    if (w0 == 0x4D42) return set(kGraphicClassBitmap, "bmp");
    if (w0 == 0x4D4D) return w1 == 0x2A00 && set(kGraphicClassImaging, "tif");
    if (w0 == 0xD8FF) return set(kGraphicClassJpeg, "jpg");
    if (d0 == 0x474E5089u && le32(p + 4) == 0x0A1A0A0Du) return set(kGraphicClassPng, "png");
    if (d0 == 0x9AC6CDD7u) return set(kGraphicClassMetafile, "wmf");
    // The first record type alone is too weak a sign, so the mark " EMF" at offset 40 is required
    // as well.
    if (d0 == 1 && le32(p + 40) == 0x464D4520u) return set(kGraphicClassMetafile, "emf");
    if (p[0] == 'G' && p[1] == 'I' && p[2] == 'F') return set(kGraphicClassGif, "gif");
    // The weakest test, looking at one word only, and therefore last. A BMP file of 65537 bytes
    // has 1 in the same place, the low word of its size, and would be taken for an icon if this
    // came before the bitmap test.
    if (w1 == 1) return set(kGraphicClassIcon, "ico");
    return false;
}

bool TFxnCliServiceGraphics::FindGraphicClass(QIODevice* aStream, QString& aGraphicClass,
                                              QString& anExtension) {
    aGraphicClass.clear();
    anExtension.clear();
    if (!aStream) return false;
    if (auto* memory = qobject_cast<QBuffer*>(aStream)) {
        // A memory stream is examined in place, from its position to its end.
        const QByteArray& data = memory->data();
        const qint64 at = memory->pos();
        return FindGraphicClass(data.constData() + at, data.size() - at, aGraphicClass,
                                anExtension);
    }
    // peek() leaves the position where it was, as the in-place branch does, so a caller can read
    // the picture from its start after recognition.
    const QByteArray head = aStream->peek(kHeaderBytes);
    return FindGraphicClass(head.constData(), head.size(), aGraphicClass, anExtension);
}

// Goes by the class name and looks at the data only for the imaging class. An unknown name gives
// an empty string. The result can differ from FindGraphicClass, which reports "emf" for an
// enhanced metafile.
QString TFxnCliServiceGraphics::FindGraphicExtension(const QString& aGraphicClass,
                                                     const QByteArray& aData) {
    if (aGraphicClass.isEmpty()) return {};
    if (aGraphicClass == QLatin1String(kGraphicClassBitmap)) return QStringLiteral("bmp");
    if (aGraphicClass == QLatin1String(kGraphicClassJpeg)) return QStringLiteral("jpg");
    if (aGraphicClass == QLatin1String(kGraphicClassImaging)) {
        switch (graphics::DetectFormat(aData)) {
            case graphics::PictureFormat::Bmp:
                return QStringLiteral("bmp");
            case graphics::PictureFormat::Png:
                return QStringLiteral("png");
            case graphics::PictureFormat::Jpeg:
                return QStringLiteral("jpg");
            case graphics::PictureFormat::Gif:
                return QStringLiteral("gif");
            case graphics::PictureFormat::Tiff:
                return QStringLiteral("tif");
            default:
                return {};
        }
    }
    if (aGraphicClass == QLatin1String(kGraphicClassPng)) return QStringLiteral("png");
    // Enhanced or not, a metafile object is named "wmf".
    if (aGraphicClass == QLatin1String(kGraphicClassMetafile)) return QStringLiteral("wmf");
    if (aGraphicClass == QLatin1String(kGraphicClassGif)) return QStringLiteral("gif");
    if (aGraphicClass == QLatin1String(kGraphicClassIcon)) return QStringLiteral("ico");
    // For names outside the known set, a part of the name in any case decides and the first match
    // wins: "TMyPngObject" gives "png".
    const QString name = aGraphicClass.toLower();
    if (name.contains(u"bmp") || name.contains(u"bitmap")) return QStringLiteral("bmp");
    if (name.contains(u"png")) return QStringLiteral("png");
    if (name.contains(u"jpg") || name.contains(u"jpeg")) return QStringLiteral("jpg");
    if (name.contains(u"gif")) return QStringLiteral("gif");
    if (name.contains(u"tif")) return QStringLiteral("tif");
    return {};
}

// The class name only has to be non-empty; the size comes from the data alone. On failure both
// outputs are 0.
bool TFxnCliServiceGraphics::GetGraphiSize(const QString& aGraphicClass, const QByteArray& aData,
                                           int& aWidth, int& aHeight) {
    aWidth = aHeight = 0;
    if (aGraphicClass.isEmpty() || aData.isEmpty()) return false;
    const QSize s = graphics::PixelSize(aData);
    if (!s.isValid()) return false;
    aWidth = s.width();
    aHeight = s.height();
    return true;
}

bool TFxnCliServiceGraphics::GetGraphiSize(QIODevice* aStream, int& aWidth, int& aHeight) {
    aWidth = aHeight = 0;
    try {
        QString cls, ext;
        // Recognition comes first because it does not move the stream: an unrecognised one keeps
        // its position. It also turns away a null stream before the dereference below.
        if (!FindGraphicClass(aStream, cls, ext)) return false;
        // The stream is left after the picture's data.
        const QSize s = graphics::PixelSize(readRest(*aStream));
        if (!s.isValid()) return false;
        aWidth = s.width();
        aHeight = s.height();
        return true;
    } catch (const std::exception& e) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(
                e, QStringLiteral("TFxnCliServiceGraphics.GetGraphiSize(STREAM)"));
        return false;
    }
}

bool TFxnCliServiceGraphics::EmfWmfToBitmap(QBuffer* aStream, QImage& aBitmap) {
    aBitmap = QImage();
    if (!aStream || aStream->size() == 0) return false;
    QString cls, ext;
    if (!FindGraphicClass(aStream, cls, ext) || (ext != u"emf" && ext != u"wmf")) return false;
    const QByteArray& data = aStream->data();
    // Rendering starts at the current position, the same place recognition looked at, and the
    // stream itself is not moved.
    aBitmap = graphics::RenderMetafile(data.mid(aStream->pos()));
    return !aBitmap.isNull();
}

bool TFxnCliServiceGraphics::ConvertPictureToJpeg(QBuffer* aStream) {
    if (!aStream || aStream->size() == 0) return false;
    try {
        aStream->seek(0);
        QString cls, ext;
        // The result is deliberately not tested: for unrecognised data ext stays empty and the
        // general decoder below still gets its try. Data that is already JPEG counts as success
        // and is not encoded again, which would cost quality.
        FindGraphicClass(aStream, cls, ext);
        if (ext == u"jpg") return true;
        QImage image;
        if (ext == u"emf" || ext == u"wmf") {
            if (!EmfWmfToBitmap(aStream, image)) return false;
        } else {
            image = graphics::Decode(aStream->data());
        }
        // The caller's picture is replaced only by a complete new one.
        const QByteArray jpeg = image.isNull() ? QByteArray() : graphics::EncodeJpeg(image);
        if (jpeg.isEmpty()) return false;
        replaceContent(*aStream, jpeg);
        return true;
    } catch (...) {
        return false;
    }
}

// Returns the extension that fits the stream afterwards. A given extension is taken as it is,
// without its leading dot; the bytes are examined only when it is empty. Formats other than
// bitmap, TIFF and metafile are left unchanged, rewound to the start.
QString TFxnCliServiceGraphics::OptimizePicture(const QString& anExtension, QBuffer* aStream) {
    QString ext = anExtension.startsWith(u'.') ? anExtension.mid(1) : anExtension;
    if (!aStream) return ext;
    aStream->seek(0);
    if (ext.isEmpty()) {
        QString cls;
        FindGraphicClass(aStream, cls, ext);
    }
    if (ext == u"bmp" || ext == u"tif") {
        const QImage image = graphics::Decode(aStream->data());
        const QByteArray png = image.isNull() ? QByteArray() : graphics::EncodePng(image);
        // Thrown before the content is replaced, so the caller still has the original picture. A
        // metafile that cannot be converted is no error: it is kept and its own extension
        // returned.
        if (png.isEmpty())
            throw EFxnGraphics(QStringLiteral("The picture cannot be converted to PNG"));
        replaceContent(*aStream, png);
        return QStringLiteral("png");
    }
    if (ext == u"emf" || ext == u"wmf") {
        QImage image;
        if (EmfWmfToBitmap(aStream, image)) {
            const QByteArray png = graphics::EncodePng(image);
            if (!png.isEmpty()) {
                replaceContent(*aStream, png);
                return QStringLiteral("png");
            }
        }
        aStream->seek(0);
    }
    return ext;
}

void TFxnCliServiceGraphics::DrawLibItemFrame(QPainter* aCanvas, const QString& aTitle,
                                              const QString& aDescription, int aLeft, int aTop,
                                              int aWidth, int aHeight, int aCurrentDpi,
                                              const graphics::ImageList* anImageList,
                                              int anImageIndex, TColor aBackgroundColor,
                                              TColor aLineColor, TColor aFontColor,
                                              TFxnDrawingStyle aDrawingStyle, bool doTextAtBottom) {
    if (!aCanvas || aWidth == 0 || aHeight == 0) return;
    QPainter& p = *aCanvas;
    p.save();
    const bool selected = aDrawingStyle == TFxnDrawingStyle::dsSelected;
    // System highlight and highlight-text colours when selected.
    const QColor back = toQColor(selected ? TColor(0xFF00000D) : aBackgroundColor);
    const QColor text = toQColor(selected ? TColor(0xFF00000E) : aFontColor);
    p.setBrush(back);
    // A pen of width 0 is cosmetic in Qt: one pixel wide whatever the painter's scale. The
    // diagonals come before the icon and the texts, which are therefore drawn over them.
    p.setPen(QPen(toQColor(aLineColor), 0));
    p.drawRect(QRect(aLeft, aTop, aWidth, aHeight));  // covers width + 1 by height + 1 pixels
    p.drawLine(aLeft, aTop, aLeft + aWidth, aTop + aHeight);
    p.drawLine(aLeft + aWidth, aTop, aLeft, aTop + aHeight);

    if (anImageList) {
        const QSize size(scaled(anImageList->Size().width(), aCurrentDpi),
                         scaled(anImageList->Size().height(), aCurrentDpi));
        // Centres the scaled icon: in a frame 100 wide, a 32 pixel icon at 144 dpi is 48 wide and
        // starts 26 from the left. A larger icon sticks out evenly on both sides.
        const QRect icon(aLeft + (aWidth - size.width()) / 2, aTop + (aHeight - size.height()) / 2,
                         size.width(), size.height());
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        anImageList->Draw(p, icon, anImageIndex, true);
    }

    FFont.setFamily(QStringLiteral("DejaVu Sans"));
    // FFont is a member that keeps its state between calls and is not covered by the painter's
    // save and restore, so family, size and weight are set anew on each drawing. The lower bound
    // of 1 is there because Qt rejects a pixel size of 0.
    FFont.setPixelSize(qMax(1, scaled(11, aCurrentDpi)));
    const int band = scaled(25, aCurrentDpi);
    const int align = Qt::AlignHCenter | (doTextAtBottom ? Qt::AlignBottom : Qt::AlignVCenter);
    p.setPen(text);
    const auto drawBand = [&](const QString& s, const QRect& r, bool bold) {
        // The weight is set before measuring, since bold text is wider and the ellipsis has to be
        // placed for the font that is really drawn.
        FFont.setBold(bold);
        p.setFont(FFont);
        const QString cut = QFontMetrics(FFont).elidedText(s, Qt::ElideRight, qMax(0, r.width()));
        p.drawText(r, align | Qt::TextSingleLine, cut);
    };
    // A QRect made from two points includes both corners, hence the - 2 and - 1: the band is
    // aWidth - 2 pixels wide and stays inside the border.
    drawBand(aTitle,
             QRect(QPoint(aLeft + 1, aTop + 1), QPoint(aLeft + aWidth - 2, aTop + band - 1)), true);
    drawBand(aDescription,
             QRect(QPoint(aLeft + 1, aTop + aHeight - band),
                   QPoint(aLeft + aWidth - 2, aTop + aHeight - 1)),
             false);
    p.restore();
}

QString TFxnCliServiceGraphics::ImageListItemToSvgString(const graphics::ImageList* anImageList,
                                                         int anIndex) {
    // Stands outside the try block, so a missing list is thrown without a log entry, while a
    // std::exception from the work below is logged with the index and then passed on.
    if (!anImageList)
        throw EFxnGraphics(QStringLiteral("Internal Error: Invalid image list argument"));
    try {
        if (anIndex < 0 || anIndex >= anImageList->Count())
            throw EFxnGraphics(QStringLiteral("List index out of bounds (%1)").arg(anIndex));
        if (anImageList->IsSvg(anIndex)) return QString::fromUtf8(anImageList->SvgSource(anIndex));
        // A raster icon becomes an SVG document holding its PNG.
        const QSize s = anImageList->Size();
        const QByteArray png = graphics::EncodePng(anImageList->Image(anIndex, s));
        // Each arg() call fills every place of the lowest number left, so width and height are
        // given once though used several times. The Base64 text goes in last and is not searched
        // for place markers.
        return QStringLiteral(
                   "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" "
                   "viewBox=\"0 0 %1 %2\"><image width=\"%1\" height=\"%2\" "
                   "href=\"data:image/png;base64,%3\"/></svg>")
            .arg(s.width())
            .arg(s.height())
            .arg(QString::fromLatin1(png.toBase64()));
    } catch (const std::exception& e) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(
                e, QStringLiteral("TFxnCliServiceGraphics.ImageListItemToSvgString(OBJECT, %d)"),
                {anIndex});
        throw;
    }
}

namespace services_graphics {
void RegisterTypes(container::Container& c) {
    c.registerSingleton<IFxnCliServiceGraphics, TFxnCliServiceGraphics>("TFxnCliServiceGraphics");
}
}  // namespace services_graphics

}  // namespace fxn
