// An image list: icons by index, SVG icons keeping their source text.
#include "platform/graphics/ImageList.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

namespace fxn::graphics {

int ImageList::Add(const QImage& image) {
    items_.push_back({image, {}});
    return Count() - 1;
}

int ImageList::AddSvg(const QByteArray& svgSource) {
    items_.push_back({{}, svgSource});
    return Count() - 1;
}

bool ImageList::IsSvg(int index) const {
    return index >= 0 && index < Count() && !items_[std::size_t(index)].svg.isEmpty();
}

QByteArray ImageList::SvgSource(int index) const {
    return IsSvg(index) ? items_[std::size_t(index)].svg : QByteArray();
}

QImage ImageList::Image(int index, QSize size) const {
    if (index < 0 || index >= Count() || size.isEmpty()) return {};
    const Item& item = items_[std::size_t(index)];
    if (item.svg.isEmpty())
        return item.image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray data = item.svg;
    QBuffer buffer(&data);
    QImageReader reader(&buffer, "svg");
    reader.setScaledSize(size);
    return reader.read();
}

void ImageList::Draw(QPainter& painter, const QRect& rect, int index, bool enabled) const {
    QImage image = Image(index, rect.size());
    if (image.isNull()) return;
    if (!enabled) image = image.convertToFormat(QImage::Format_Grayscale8);
    painter.drawImage(rect, image);
}

}  // namespace fxn::graphics
