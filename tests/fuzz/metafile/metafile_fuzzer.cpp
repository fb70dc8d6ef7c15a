// Feeds arbitrary bytes to the metafile player and the picture header readers: they may refuse
// them, but never crash, read past the bytes or allocate beyond their limits.
#include <cstdint>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "platform/graphics/Metafile.h"
#include "platform/graphics/Picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static int argc = 1;
    static char name[] = "fuzz_metafile";
    static char* argv[] = {name, nullptr};
    static const bool offscreen = qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(argc, argv);
    (void)offscreen;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    fxn::graphics::DetectFormat(bytes);
    fxn::graphics::PixelSize(bytes);
    fxn::graphics::HasTransparency(bytes);
    // Played onto a small image whatever size the header claims.
    QImage target(64, 64, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::transparent);
    QPainter painter(&target);
    fxn::graphics::PlayMetafile(bytes, painter, QRectF(0, 0, 64, 64));
    painter.end();
    const QSize s = fxn::graphics::MetafileSize(bytes);
    if (s.isValid() && qint64(s.width()) * s.height() <= 512 * 512)
        fxn::graphics::RenderMetafile(bytes);
    return 0;
}
