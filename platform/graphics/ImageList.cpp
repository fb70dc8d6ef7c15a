// An image list: icons by index, SVG icons keeping their source text.
#include "platform/graphics/ImageList.h"

#include <QPainter>
#include <QStringList>
#include <QSvgRenderer>
#include <QXmlStreamReader>

namespace fxn::graphics {

// Keeps icons in one vector, each entry holding either a raster image or the bytes of an SVG
// document, with its position as its index. SVG text must pass a streaming XML check before it is
// stored; Image renders it afresh at the asked size and scales raster entries instead. Add, AddSvg
// and Clear report through changed, which calls OnChange at once or, inside an update bracket,
// leaves a mark that the outermost EndUpdate turns into one call.
bool ImageList::IsSvgDocument(const QByteArray& svgSource) {
    QXmlStreamReader xml(svgSource);
    bool root = true;
    while (!xml.atEnd()) {
        // After the root element the loop goes on reading to the end, because a syntax error
        // further down shows up in hasError only once the reader has got there.
        if (xml.readNext() != QXmlStreamReader::StartElement || !root) continue;
        root = false;
        if (xml.name() != QLatin1String("svg") ||
            xml.namespaceUri() != QLatin1String("http://www.w3.org/2000/svg"))
            return false;
        const auto box = xml.attributes().value(QLatin1String("viewBox"));
        if (box.isNull()) continue;
        const QStringList parts = box.toString().simplified().split(QLatin1Char(' '));
        bool okW = false, okH = false;
        if (parts.size() != 4) return false;
        if (parts[2].toDouble(&okW) <= 0 || parts[3].toDouble(&okH) <= 0 || !okW || !okH)
            return false;
    }
    return !root && !xml.hasError();
}

int ImageList::Add(const QImage& image) {
    items_.push_back({image, {}});
    changed();
    return Count() - 1;
}

int ImageList::AddSvg(const QByteArray& svgSource) {
    if (!IsSvgDocument(svgSource)) return -1;
    items_.push_back({{}, svgSource});
    changed();
    return Count() - 1;
}

void ImageList::Clear() {
    if (items_.empty()) return;
    items_.clear();
    changed();
}

void ImageList::EndUpdate() {
    // The test for zero comes first, so an unmatched EndUpdate cannot take the count below zero.
    // With two open brackets the first call goes from 2 to 1 and returns here.
    if (updateCount_ == 0 || --updateCount_ > 0 || !changedInUpdate_) return;
    // The mark is cleared before the callback, so a bracket opened inside OnChange starts clean.
    changedInUpdate_ = false;
    if (OnChange) OnChange();
}

void ImageList::changed() {
    if (updateCount_ > 0)
        changedInUpdate_ = true;
    else if (OnChange)
        OnChange();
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
    QSvgRenderer renderer(item.svg);
    if (!renderer.isValid()) return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(size)));
    p.end();
    return image;
}

void ImageList::Draw(QPainter& painter, const QRect& rect, int index, bool enabled) const {
    QImage image = Image(index, rect.size());
    if (image.isNull()) return;
    if (!enabled) image = image.convertToFormat(QImage::Format_Grayscale8);
    painter.drawImage(rect, image);
}

}  // namespace fxn::graphics
