// The tree chart.
#include "platform/ui/OrgChart.h"

#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <algorithm>

#include "platform/dataset/MemTable.h"

namespace fxn::ui {

namespace {

// Turns parent-keyed nodes into a tree, gives each shown node a rectangle and paints the result.
// SetNodes, in which Bind ends, takes the nodes over, build links them into roots and children,
// and layout places them; a new node size, an expand or a collapse runs layout alone. On screen
// progress_, driven by the animation, blends each node's From into its Rect, whereas Paint draws
// the finished layout. The links, roots_ and selected_ are raw pointers into nodes_, so they end
// when SetNodes replaces the nodes.
constexpr double kGapX = 16, kGapY = 28, kMargin = 10, kButton = 9;

}  // namespace

OrgChart::OrgChart(QWidget* parent) : QWidget(parent), animation_(new QVariantAnimation(this)) {
    setFocusPolicy(Qt::StrongFocus);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    animation_->setDuration(180);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        progress_ = v.toDouble();
        update();
    });
}

OrgChart::~OrgChart() = default;

void OrgChart::SetNodeSize(QSize aSize) {
    nodeSize_ = aSize;
    layout(false);
}

void OrgChart::Bind(const dataset::TDAMemTable* aTable) {
    std::vector<OrgChartNode> nodes;
    if (aTable) {
        const int key = aTable->FieldIndex(fields_.Key),
                  parent = aTable->FieldIndex(fields_.Parent),
                  order = aTable->FieldIndex(fields_.Order),
                  text = aTable->FieldIndex(fields_.Text),
                  image = aTable->FieldIndex(fields_.Image);
        // A negative index or a short row reads as an invalid value, so a missing order becomes 0,
        // a missing text empty and a missing image -1.
        auto at = [](const std::vector<QVariant>& aRow, int anIndex) {
            return anIndex >= 0 && size_t(anIndex) < aRow.size() ? aRow[size_t(anIndex)]
                                                                 : QVariant();
        };
        const auto rows = aTable->VisibleRows();
        // Grown a node at a time, the vector moved its nodes to fresh memory at each doubling.
        nodes.reserve(rows.size());
        for (const auto& row : rows) {
            OrgChartNode n;
            n.Key = at(row->Current, key);
            n.Parent = at(row->Current, parent);
            n.Order = at(row->Current, order).toInt();
            n.Text = at(row->Current, text).toString();
            const QVariant img = at(row->Current, image);
            n.Image = img.isNull() ? -1 : img.toInt();
            nodes.push_back(std::move(n));
        }
    }
    SetNodes(std::move(nodes));
}

void OrgChart::SetNodes(std::vector<OrgChartNode> aNodes) {
    nodes_.clear();
    roots_.clear();
    selected_ = nullptr;
    nodes_.reserve(aNodes.size());
    // Each node has its own allocation, so its address stays put while ParentNode, Children and
    // roots_ point at it.
    for (OrgChartNode& n : aNodes) nodes_.push_back(std::make_unique<OrgChartNode>(std::move(n)));
    build();
    layout(false);
}

void OrgChart::build() {
    QHash<QString, OrgChartNode*> byKey;
    // Keys are matched as text, so a number 7 and a text "7" meet. With duplicate keys the last
    // node inserted takes the children.
    for (auto& n : nodes_) byKey.insert(n->Key.toString(), n.get());
    for (auto& n : nodes_) {
        n->Children.clear();
        n->ParentNode = nullptr;
    }
    for (auto& n : nodes_) {
        // The check walks up the links made so far. If A names B and B names A, A is hung under B
        // first; B then meets itself above A and becomes a root. As no loop is ever linked, the
        // walk always ends.
        OrgChartNode* p = byKey.value(n->Parent.toString());
        // A row naming itself, or a parent chain that loops, makes a top node.
        for (OrgChartNode* a = p; a; a = a->ParentNode)
            if (a == n.get()) {
                p = nullptr;
                break;
            }
        if (p) {
            n->ParentNode = p;
            p->Children.push_back(n.get());
        } else {
            roots_.push_back(n.get());
        }
    }
    // Stable sorting leaves nodes of equal order in the sequence they came in.
    auto byOrder = [](const OrgChartNode* a, const OrgChartNode* b) { return a->Order < b->Order; };
    std::stable_sort(roots_.begin(), roots_.end(), byOrder);
    // Depths from the top, without recursion (outside data may be deep).
    std::vector<OrgChartNode*> stack(roots_.rbegin(), roots_.rend());
    for (OrgChartNode* r : roots_) r->Depth = 0;
    while (!stack.empty()) {
        OrgChartNode* n = stack.back();
        stack.pop_back();
        std::stable_sort(n->Children.begin(), n->Children.end(), byOrder);
        for (OrgChartNode* c : n->Children) {
            c->Depth = n->Depth + 1;
            stack.push_back(c);
        }
    }
}

// With nodes of 100 by 50, a root over two leaves puts the leaves at x 10 and 126 and the root at
// (10 + 126) / 2 = 68; y is 10 for the root and 10 + 78 = 88 below it. The chart comes out 236
// wide and 167 high.
void OrgChart::layout(bool animate) {
    // Old places are kept before Shown and Rect are overwritten below; a node that was hidden gets
    // a null From, which marks it as newly appearing.
    for (auto& n : nodes_) n->From = n->Shown ? n->Rect : QRectF();
    const double w = nodeSize_.width(), h = nodeSize_.height();
    double nextX = kMargin, maxY = 0;
    // Post-order walk: leaves take the next place, parents centre over their shown children.
    struct Frame {
        OrgChartNode* Node;
        size_t Next;
    };
    for (auto& n : nodes_) n->Shown = false;
    for (OrgChartNode* root : roots_) {
        std::vector<Frame> stack{{root, 0}};
        root->Shown = true;
        while (!stack.empty()) {
            Frame& f = stack.back();
            OrgChartNode* n = f.Node;
            const bool open = n->Expanded && !n->Children.empty();
            if (open && f.Next < n->Children.size()) {
                // Next is advanced before the push, since push_back may move the frames and leave
                // f dangling.
                OrgChartNode* c = n->Children[f.Next++];
                c->Shown = true;
                stack.push_back({c, 0});
                continue;
            }
            const double y = kMargin + n->Depth * (h + kGapY);
            double x;
            if (open) {
                // Left edges can be averaged because all nodes have one width; the children
                // already have their places from this pass when the parent's turn comes.
                x = (n->Children.front()->Rect.left() + n->Children.back()->Rect.left()) / 2;
            } else {
                x = nextX;
                nextX += w + kGapX;
            }
            n->Rect = QRectF(x, y, w, h);
            maxY = std::max(maxY, y + h);
            stack.pop_back();
        }
    }
    // Takes back the gap after the last leaf and leaves room for a button under the lowest row. An
    // empty chart gives 10 - 16 + 10 = 4, raised to 20.
    chartSize_ =
        QSizeF(std::max(nextX - kGapX + kMargin, 2 * kMargin), maxY + kButton + kMargin * 2);
    for (auto& n : nodes_)
        if (n->From.isNull()) {
            // A node coming into view grows out of its parent.
            n->From = n->ParentNode ? n->ParentNode->Rect : n->Rect;
        }
    updateGeometry();
    resize(sizeHint());
    if (animate && isVisible()) {
        // Starting at 0 makes the first repaint show the old places; a run still going is cut off
        // by the new one.
        progress_ = 0;
        animation_->stop();
        animation_->start();
    } else {
        progress_ = 1;
    }
    update();
}

const OrgChartNode* OrgChart::NodeOfKey(const QVariant& aKey) const {
    for (const auto& n : nodes_)
        if (n->Key == aKey) return n.get();
    return nullptr;
}

void OrgChart::Select(const OrgChartNode* aNode) {
    selected_ = aNode;
    update();
}

void OrgChart::SetExpanded(const OrgChartNode* aNode, bool anExpanded, bool withDescendants) {
    if (!aNode) return;
    // aNode must be one of this chart's current nodes; the const only binds callers. The walk
    // keeps its own stack, so a deep tree costs no recursion.
    auto* node = const_cast<OrgChartNode*>(aNode);
    std::vector<OrgChartNode*> stack{node};
    while (!stack.empty()) {
        OrgChartNode* n = stack.back();
        stack.pop_back();
        n->Expanded = anExpanded;
        if (withDescendants)
            for (OrgChartNode* c : n->Children) stack.push_back(c);
    }
    layout(true);
}

QSize OrgChart::sizeHint() const {
    return chartSize_.toSize().expandedTo(QSize(200, 100));
}

QRectF OrgChart::buttonRect(const OrgChartNode& aNode) const {
    const QRectF r = aNode.Rect;
    return QRectF(r.center().x() - kButton / 2, r.bottom() + 1, kButton, kButton);
}

// Only the position is blended; the size is the final one throughout. Halfway from x 68 to x 126 a
// node stands at 97.
QRectF OrgChart::shownRect(const OrgChartNode& aNode, double aProgress) const {
    if (aProgress >= 1) return aNode.Rect;
    const QRectF a = aNode.From, b = aNode.Rect;
    auto mix = [aProgress](double x, double y) { return x + (y - x) * aProgress; };
    return QRectF(mix(a.left(), b.left()), mix(a.top(), b.top()), b.width(), b.height());
}

void OrgChart::draw(QPainter& p, double aProgress, const QRectF& aClip) const {
    p.setRenderHint(QPainter::Antialiasing, false);
    const QColor line = palette().color(QPalette::Dark);
    const QColor textColor(Qt::black);
    // Outside the clip nothing is drawn: a chart of many nodes is far wider than its view.
    auto outside = [&aClip](const QRectF& aRect) {
        // A straight vertical connector has no width and would intersect nothing, so the box is
        // grown by 1 on each side; normalizing covers a child that is still above its parent's
        // foot during an animation.
        return !aClip.isNull() && !aClip.intersects(aRect.normalized().adjusted(-1, -1, 1, 1));
    };
    for (const auto& n : nodes_) {
        if (!n->Shown || !n->ParentNode) continue;
        const QRectF c = shownRect(*n, aProgress), par = shownRect(*n->ParentNode, aProgress);
        const double midY = par.bottom() + kGapY / 2;
        if (outside(QRectF(QPointF(std::min(par.center().x(), c.center().x()), par.bottom()),
                           QPointF(std::max(par.center().x(), c.center().x()), c.top()))))
            continue;
        p.setPen(QPen(line, 1));
        p.drawLine(QPointF(par.center().x(), par.bottom()), QPointF(par.center().x(), midY));
        p.drawLine(QPointF(par.center().x(), midY), QPointF(c.center().x(), midY));
        p.drawLine(QPointF(c.center().x(), midY), QPointF(c.center().x(), c.top()));
    }
    for (const auto& n : nodes_) {
        if (!n->Shown) continue;
        const QRectF r = shownRect(*n, aProgress);
        // Its button, and a caption running past its foot, stand below it.
        if (outside(r.adjusted(0, 0, 0, kGapY))) continue;
        const QColor fill = colors_.empty()
                                ? QColor(Qt::white)
                                : colors_[std::min(size_t(n->Depth), colors_.size() - 1)];
        p.setPen(
            QPen(n.get() == selected_ ? QColor(Qt::black) : line, n.get() == selected_ ? 2 : 1));
        p.setBrush(fill);
        p.drawRect(r);
        const int image = ImageOf ? ImageOf(*n) : n->Image;
        double top = r.top() + 3;
        if (image >= 0 && size_t(image) < images_.size()) {
            const QRectF iconRect(r.center().x() - 8, top, 16, 16);
            images_[size_t(image)].paint(&p, iconRect.toRect());
            top += 18;
        }
        p.setPen(textColor);
        p.drawText(QRectF(r.left() + 3, top, r.width() - 6, r.bottom() - top - 2),
                   Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, n->Text);
        if (!n->Children.empty()) {
            // buttonRect gives the final place, so the button is shifted by as much as its node is
            // still away from its own.
            const QRectF b = buttonRect(*n).translated(r.topLeft() - n->Rect.topLeft());
            p.setPen(QPen(line, 1));
            p.setBrush(Qt::white);
            p.drawRect(b);
            p.drawLine(QPointF(b.left() + 2, b.center().y()),
                       QPointF(b.right() - 2, b.center().y()));
            if (!n->Expanded)
                p.drawLine(QPointF(b.center().x(), b.top() + 2),
                           QPointF(b.center().x(), b.bottom() - 2));
        }
    }
}

// The smaller of the two ratios fits both sides: a 236 by 167 chart in a 472 by 167 target keeps
// scale 1 and sits at the left. Before the first layout the size is empty and nothing is drawn.
void OrgChart::Paint(QPainter& aPainter, const QRectF& aTarget) const {
    if (chartSize_.isEmpty()) return;
    aPainter.save();
    const double scale =
        std::min(aTarget.width() / chartSize_.width(), aTarget.height() / chartSize_.height());
    aPainter.translate(aTarget.topLeft());
    aPainter.scale(scale, scale);
    draw(aPainter, 1.0, QRectF());
    aPainter.restore();
}

void OrgChart::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    draw(p, progress_, event->rect());
}

void OrgChart::mousePressEvent(QMouseEvent* event) {
    if (!isEnabled()) return;
    const QPointF at = event->position();
    for (const auto& n : nodes_) {
        if (!n->Shown) continue;
        // The button lies below the node's rectangle and is only 9 wide, so it is tested with 2
        // extra on each side.
        if (!n->Children.empty() && buttonRect(*n).adjusted(-2, -2, 2, 2).contains(at)) {
            SetExpanded(n.get(), !n->Expanded, false);
            return;
        }
        if (n->Rect.contains(at)) {
            Select(n.get());
            return;
        }
    }
    Select(nullptr);
}

void OrgChart::keyPressEvent(QKeyEvent* event) {
    if (selected_ && (event->text() == QLatin1String("*") || event->text() == QLatin1String("/"))) {
        SetExpanded(selected_, event->text() == QLatin1String("*"), true);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace fxn::ui
