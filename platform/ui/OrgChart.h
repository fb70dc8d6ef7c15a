// A tree chart over an in-memory table: one node per row (key, parent, order, text and image
// fields named by the owner), laid out linearly (leaves side by side, each parent centred above
// its children), nodes of a fixed size with the image at the top centre and the text below it,
// coloured by depth, with expand and collapse buttons (animated), "*" and "/" expanding or
// collapsing a selected node with all its descendants. The same drawing serves the screen, a
// printer and page records (Paint over any QPainter).
#pragma once

#include <QColor>
#include <QIcon>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

namespace fxn::dataset {
class TDAMemTable;
}

namespace fxn::ui {

struct OrgChartNode {
    QVariant Key, Parent;
    int Order = 0;
    QString Text;
    int Image = -1;  // the row's own image; -1 for none
    int Depth = 0;
    bool Expanded = true;
    OrgChartNode* ParentNode = nullptr;
    std::vector<OrgChartNode*> Children;
    QRectF Rect;  // where the layout puts it (chart coordinates)
    QRectF From;  // where it stood when an animation began
    bool Shown = true;
};

class OrgChart : public QWidget {
    Q_OBJECT

public:
    struct Fields {
        QString Key, Parent, Order, Text, Image;
    };
    explicit OrgChart(QWidget* parent = nullptr);
    ~OrgChart() override;

    void SetFields(const Fields& aFields) { fields_ = aFields; }
    // Reads the table's visible rows now (nodes whose parent is no row are top nodes, siblings
    // by their order); nullptr empties the chart.
    void Bind(const dataset::TDAMemTable* aTable);
    // The nodes directly (tests, and owners without a table).
    void SetNodes(std::vector<OrgChartNode> aNodes);
    int NodeCount() const { return int(nodes_.size()); }
    const OrgChartNode* Node(int anIndex) const { return nodes_[size_t(anIndex)].get(); }
    const OrgChartNode* NodeOfKey(const QVariant& aKey) const;

    void SetImages(std::vector<QIcon> anImages) { images_ = std::move(anImages); }
    void SetNodeSize(QSize aSize);
    // The colour of a depth (the last one for deeper nodes).
    void SetDepthColors(std::vector<QColor> aColors) { colors_ = std::move(aColors); }
    // The image a node shows, asked at every paint; the default is the node's own image.
    std::function<int(const OrgChartNode&)> ImageOf;

    const OrgChartNode* Selected() const { return selected_; }
    void Select(const OrgChartNode* aNode);
    // Expands or collapses a node (with all its descendants when asked), animated on screen.
    void SetExpanded(const OrgChartNode* aNode, bool anExpanded, bool withDescendants);

    // The whole chart's size, and the chart drawn into aTarget (scaled to fit, aspect kept).
    QSizeF ChartSize() const { return chartSize_; }
    void Paint(QPainter& aPainter, const QRectF& aTarget) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void build();
    void layout(bool animate);
    // Draws the nodes and lines meeting aClip (chart coordinates; a null rectangle: all).
    void draw(QPainter& aPainter, double aProgress, const QRectF& aClip) const;
    QRectF buttonRect(const OrgChartNode& aNode) const;
    QRectF shownRect(const OrgChartNode& aNode, double aProgress) const;

    Fields fields_;
    std::vector<std::unique_ptr<OrgChartNode>> nodes_;
    std::vector<OrgChartNode*> roots_;
    std::vector<QIcon> images_;
    std::vector<QColor> colors_;
    QSize nodeSize_{100, 50};
    QSizeF chartSize_;
    const OrgChartNode* selected_ = nullptr;
    QVariantAnimation* animation_;
    double progress_ = 1.0;
};

}  // namespace fxn::ui
