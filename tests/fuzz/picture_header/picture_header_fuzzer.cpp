// Feeds arbitrary bytes to the picture recognisers and header readers of the graphics service and
// of platform/graphics, and to the decoder under small limits: they may refuse the bytes, but never
// crash, read past them, disagree with each other or decode beyond the limits.
#include <cstdint>
#include <cstdlib>

#include <QBuffer>
#include <QGuiApplication>

#include "core/Fxn.Cli.Services.Graphics.h"
#include "platform/graphics/Picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static int argc = 1;
    static char name[] = "fuzz_picture_header";
    static char* argv[] = {name, nullptr};
    static const bool offscreen = qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(argc, argv);
    (void)offscreen;
    static fxn::TFxnCliServiceGraphics service;

    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    namespace g = fxn::graphics;
    g::DetectFormat(bytes);
    g::HasTransparency(bytes);
    const QSize header = g::PixelSize(bytes);

    QString cls, ext;
    const bool known = service.FindGraphicClass(bytes.constData(), bytes.size(), cls, ext);
    if (known != !cls.isEmpty() || known != !ext.isEmpty()) std::abort();
    service.FindGraphicExtension(cls, bytes);
    int w = 0, h = 0;
    if (service.GetGraphiSize(cls, bytes, w, h) && (w != header.width() || h != header.height()))
        std::abort();

    // The same bytes as a memory stream read from an offset: the class found there is the class
    // of the bytes after it.
    const qint64 at = size ? data[0] % 4 : 0;
    QByteArray copy = bytes;
    QBuffer stream(&copy);
    stream.open(QIODevice::ReadOnly);
    stream.seek(qMin<qint64>(at, copy.size()));
    QString streamCls, streamExt, tailCls, tailExt;
    service.FindGraphicClass(&stream, streamCls, streamExt);
    const QByteArray tail = bytes.mid(stream.pos());
    service.FindGraphicClass(tail.constData(), tail.size(), tailCls, tailExt);
    if (streamCls != tailCls || streamExt != tailExt) std::abort();
    service.GetGraphiSize(&stream, w, h);

    g::DecodeLimits limits;
    limits.maxPixels = 1 << 16;
    limits.maxSide = 1024;
    const QImage image = g::Decode(bytes, nullptr, limits);
    if (!image.isNull() && (qint64(image.width()) * image.height() > limits.maxPixels ||
                            image.width() > limits.maxSide || image.height() > limits.maxSide))
        std::abort();
    return 0;
}
