// An image list: icons by index, drawn at the list's size or any other. An icon added as SVG
// keeps its source text, so it can be written out again as SVG; SVG icons are rendered with
// QtSvg at the size asked.
#pragma once

#include <functional>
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

    // Runs after each change (add, clear) outside an update bracket, and once at the outermost
    // EndUpdate when the list changed inside it: whoever shows the icons repaints then.
    std::function<void()> OnChange;

    QSize Size() const { return size_; }
    int Count() const { return int(items_.size()); }
    // Answers the new icon's index.
    int Add(const QImage& image);
    // Answers -1 and adds nothing unless the text is a well-formed SVG document (root element
    // svg in the SVG namespace) whose view box, when it has one, has a positive size.
    int AddSvg(const QByteArray& svgSource);
    void Clear();
    // Brackets several changes into one OnChange (nestable).
    void BeginUpdate() { ++updateCount_; }
    void EndUpdate();

    bool IsSvg(int index) const;
    // The SVG source of an SVG icon; empty for a raster icon or an index out of range.
    QByteArray SvgSource(int index) const;
    // The icon at a size; a null image for an index out of range or an empty size.
    QImage Image(int index, QSize size) const;
    // Draws the icon stretched into the rectangle, greyed when not enabled.
    void Draw(QPainter& painter, const QRect& rect, int index, bool enabled = true) const;

    static bool IsSvgDocument(const QByteArray& svgSource);

private:
    struct Item {
        QImage image;
        QByteArray svg;
    };
    void changed();

    QSize size_;
    std::vector<Item> items_;
    int updateCount_ = 0;
    bool changedInUpdate_ = false;
};

}  // namespace fxn::graphics
