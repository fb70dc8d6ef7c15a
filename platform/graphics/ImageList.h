// An image list: icons by index, drawn at the list's size or any other. An icon added as SVG
// keeps its source text, so it can be written out again as SVG.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>
#include <vector>

class QPainter;

namespace fxn::graphics {

class ImageList {
public:
    explicit ImageList(QSize size = QSize(16, 16)) : size_(size) {}

    QSize Size() const { return size_; }
    int Count() const { return int(items_.size()); }
    // Answers the new icon's index.
    int Add(const QImage& image);
    int AddSvg(const QByteArray& svgSource);
    bool IsSvg(int index) const;
    // The SVG source of an SVG icon; empty for a raster icon or an index out of range.
    QByteArray SvgSource(int index) const;
    // The icon at a size (SVG icons rendered where Qt's SVG image plug-in is present); a null
    // image for an index out of range.
    QImage Image(int index, QSize size) const;
    // Draws the icon stretched into the rectangle, greyed when not enabled.
    void Draw(QPainter& painter, const QRect& rect, int index, bool enabled = true) const;

private:
    struct Item {
        QImage image;
        QByteArray svg;
    };
    QSize size_;
    std::vector<Item> items_;
};

}  // namespace fxn::graphics
