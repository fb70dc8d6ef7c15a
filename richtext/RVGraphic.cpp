// Pictures of documents and the graphic class registry.
#include "richtext/RVGraphic.h"

#include <mutex>
#include <vector>

namespace fxn {

using graphics::PictureFormat;

// format_ and size_ are read from data_, since the parameter data has been moved from by then.
// This relies on className_, data_, format_ and size_ being declared in that order.
TRVGraphicObject::TRVGraphicObject(QString className, QByteArray data)
    : className_(std::move(className)),
      data_(std::move(data)),
      format_(graphics::DetectFormat(data_)),
      size_(graphics::PixelSize(data_)) {}

// data_ stays empty here; a non-empty load_ is what marks the picture as deferred, and format and
// size are kept as given without looking at any bytes.
TRVGraphicObject::TRVGraphicObject(PictureFormat format, QSize size,
                                   std::function<QByteArray()> load)
    : className_(TRVGraphicClasses::ClassNameFor(format)),
      format_(format),
      size_(size),
      load_(std::move(load)) {}

std::shared_ptr<TRVGraphicObject> TRVGraphicObject::FromData(const QByteArray& data) {
    PictureFormat f = graphics::DetectFormat(data);
    // Bytes of no known format give null, so the result needs a check before use.
    if (f == PictureFormat::Unknown) return nullptr;
    return std::make_shared<TRVGraphicObject>(TRVGraphicClasses::ClassNameFor(f), data);
}

namespace {
struct Registry {
    std::mutex lock;
    // Order counts, as both searches stop at the first match: Gif is written as TGIFImage, while
    // TJvGifImage is still found by name.
    std::vector<std::pair<QString, PictureFormat>> classes{
        {"TPngImage", PictureFormat::Png}, {"TJPEGImage", PictureFormat::Jpeg},
        {"TGIFImage", PictureFormat::Gif}, {"TJvGifImage", PictureFormat::Gif},
        {"TBitmap", PictureFormat::Bmp},   {"TIcon", PictureFormat::Ico},
        {"TMetafile", PictureFormat::Wmf}, {"TMetafile", PictureFormat::Emf},
    };
};
Registry& registry() {
    static Registry r;
    return r;
}
}  // namespace

// A name registered twice keeps its first format in Find, as new entries go to the end.
void TRVGraphicClasses::Register(const QString& className, PictureFormat format) {
    std::lock_guard guard(registry().lock);
    registry().classes.emplace_back(className, format);
}

bool TRVGraphicClasses::Find(const QString& className, PictureFormat* format) {
    std::lock_guard guard(registry().lock);
    for (const auto& [name, f] : registry().classes)
        if (name.compare(className, Qt::CaseInsensitive) == 0) {
            if (format) *format = f;
            return true;
        }
    return false;
}

QString TRVGraphicClasses::ClassNameFor(PictureFormat format) {
    std::lock_guard guard(registry().lock);
    for (const auto& [name, f] : registry().classes)
        if (f == format) return name;
    return QStringLiteral("TBitmap");
}

}  // namespace fxn
