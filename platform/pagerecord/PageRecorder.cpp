// The page record paint engine: QPainter state and drawing calls become records.
#include "platform/pagerecord/PageRecorder.h"

#include <algorithm>
#include <cmath>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTextItem>

namespace fxn::pagerecord {

namespace {

// A colour with the painter's opacity in its alpha.
uint32_t Argb(uint32_t argb, double opacity) {
    // Scales the colour's own alpha, so the two transparencies multiply: 0xFF336699 at opacity 0.5
    // gives 127.5, rounded to 128, hence 0x80336699.
    if (opacity >= 1) return argb;
    const uint32_t a = uint32_t(std::lround((argb >> 24) * std::clamp(opacity, 0.0, 1.0)));
    return (a << 24) | (argb & 0xFFFFFF);
}
uint32_t Argb(const QColor& c, double opacity = 1) {
    return Argb(uint32_t(c.rgba()), opacity);
}

// A picture at the painter's opacity: its alpha scaled.
QImage WithOpacity(const QImage& image, double opacity) {
    if (opacity >= 1 || image.isNull()) return image;
    // Format_ARGB32 is not premultiplied, so only alpha has to be scaled and the colour channels
    // stay as they are; it also makes each scan line an array of QRgb, which the cast below relies
    // on.
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    const double k = std::clamp(opacity, 0.0, 1.0);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]),
                            int(std::lround(qAlpha(line[x]) * k)));
    }
    return out;
}

SetPen PenRecord(const QPen& pen, double opacity) {
    SetPen r;
    r.color = Argb(pen.color(), opacity);
    r.width = pen.widthF();
    switch (pen.style()) {
        case Qt::NoPen:
            r.style = PenStyle::Null;
            break;
        case Qt::DashLine:
            r.style = PenStyle::Dash;
            break;
        case Qt::DotLine:
            r.style = PenStyle::Dot;
            break;
        case Qt::DashDotLine:
            r.style = PenStyle::DashDot;
            break;
        case Qt::DashDotDotLine:
            r.style = PenStyle::DashDotDot;
            break;
        default:
            r.style = PenStyle::Solid;
            break;
    }
    // Comes after the switch because a pen without a brush paints nothing, whatever its line
    // style.
    if (pen.brush().style() == Qt::NoBrush) r.style = PenStyle::Null;
    r.cap = pen.capStyle() == Qt::RoundCap    ? PenCap::Round
            : pen.capStyle() == Qt::SquareCap ? PenCap::Square
                                              : PenCap::Flat;
    return r;
}

SetBrush BrushRecord(const QBrush& brush, double opacity) {
    SetBrush r;
    r.null = brush.style() == Qt::NoBrush;
    r.color = Argb(brush.color(), opacity);
    return r;
}

bool SamePen(const SetPen& a, const SetPen& b) {
    return a.color == b.color && a.width == b.width && a.style == b.style && a.cap == b.cap;
}

}  // namespace

// Appends records to the device's TPageRecord as QPainter draws. Its fields mirror the state a
// player has after the records so far; each drawing method first has Sync compare the painter with
// that mirror and write the differences, then adds its shape. A new drawing method must keep that
// order, or its shape is played with stale state. Clips are bracketed by SaveState and
// RestoreState because IntersectClipRect can only narrow, so a wider clip needs a restore first.
class TPageRecordEngine : public QPaintEngine {
public:
    explicit TPageRecordEngine(TPageRecorder* device)
        : QPaintEngine(QPaintEngine::AllFeatures), device_(device) {}

    bool begin(QPaintDevice*) override {
        clipSaved_ = false;
        havePen_ = haveBrush_ = false;
        transform_ = QTransform();
        opacity_ = 1;
        return true;
    }
    bool end() override {
        if (clipSaved_) Add(RestoreState{});
        clipSaved_ = false;
        return true;
    }
    Type type() const override { return QPaintEngine::User; }

    // The painter's state is written when something is drawn (Sync), so that a clip set and
    // replaced again, as a restore of the painter replays its clips, writes nothing.
    void updateState(const QPaintEngineState& state) override {
        if (state.state() & (DirtyClipPath | DirtyClipRegion | DirtyClipEnabled)) clipDirty_ = true;
    }

    // Writes the records that bring the player to the painter's state.
    void Sync(QPainter& p) {
        // The clip is settled before everything else because both its restore and its identity
        // transform change what the player has, and the comparisons below must see the result.
        if (clipDirty_) {
            clipDirty_ = false;
            if (clipSaved_) {
                // Back to the state before the clip: what the player had then.
                Add(RestoreState{});
                // The player's restore brings back its transform, pen and brush, so the mirror
                // must follow. If red was set inside the clip over an earlier black, pen_ is black
                // again here and a painter still on red gets a new SetPen below; otherwise the
                // next shape would be played in black.
                transform_ = savedTransform_;
                pen_ = savedPen_;
                brush_ = savedBrush_;
                havePen_ = savedHavePen_;
                haveBrush_ = savedHaveBrush_;
                clipSaved_ = false;
            }
            if (p.hasClipping()) {
                Add(SaveState{});
                clipSaved_ = true;
                savedTransform_ = transform_;
                savedPen_ = pen_;
                savedBrush_ = brush_;
                savedHavePen_ = havePen_;
                savedHaveBrush_ = haveBrush_;
                // The clip in device pixels, as a rectangle.
                const QRectF clip = p.worldTransform().mapRect(p.clipBoundingRect());
                // The rectangle is already in device pixels, so the player must read it under the
                // identity transform. With a painter scaled by 2, a clip of (10, 10, 50, 20)
                // becomes (20, 20, 100, 40); the check below then sends the scale again.
                if (!transform_.isIdentity()) {
                    transform_ = QTransform();
                    Add(SetTransform{transform_});
                }
                Add(IntersectClipRect{clip});
            }
        }
        if (p.worldTransform() != transform_) {
            transform_ = p.worldTransform();
            Add(SetTransform{transform_});
        }
        // Opacity has no record of its own: it goes into the alpha of pen and brush, so a change
        // of it shows up as a new SetPen or SetBrush. Callers read opacity_ only after Sync.
        opacity_ = p.opacity();
        const SetPen pen = PenRecord(p.pen(), opacity_);
        if (!havePen_ || !SamePen(pen, pen_)) {
            pen_ = pen;
            havePen_ = true;
            Add(pen);
        }
        const SetBrush brush = BrushRecord(p.brush(), opacity_);
        if (!haveBrush_ || brush.null != brush_.null || brush.color != brush_.color) {
            brush_ = brush;
            haveBrush_ = true;
            Add(brush);
        }
    }

    void drawRects(const QRectF* rects, int count) override {
        Sync(*painter());
        for (int k = 0; k < count; ++k) Add(Rectangle{rects[k]});
    }
    void drawRects(const QRect* rects, int count) override {
        Sync(*painter());
        for (int k = 0; k < count; ++k) Add(Rectangle{QRectF(rects[k])});
    }
    void drawLines(const QLineF* lines, int count) override {
        Sync(*painter());
        for (int k = 0; k < count; ++k) Add(Line{lines[k]});
    }
    void drawLines(const QLine* lines, int count) override {
        Sync(*painter());
        for (int k = 0; k < count; ++k) Add(Line{QLineF(lines[k])});
    }
    void drawEllipse(const QRectF& r) override {
        Sync(*painter());
        Add(Ellipse{r});
    }
    void drawEllipse(const QRect& r) override { drawEllipse(QRectF(r)); }
    void drawPath(const QPainterPath& path) override {
        Sync(*painter());
        Path r;
        r.winding = path.fillRule() == Qt::WindingFill;
        r.fill = !brush_.null;
        r.stroke = pen_.style != PenStyle::Null;
        for (int k = 0; k < path.elementCount(); ++k) {
            const QPainterPath::Element e = path.elementAt(k);
            PathElement out;
            if (e.isMoveTo()) {
                out.type = PathElement::MoveTo;
                out.p[0] = e;
            } else if (e.isLineTo()) {
                out.type = PathElement::LineTo;
                out.p[0] = e;
            } else if (e.isCurveTo() && k + 2 < path.elementCount()) {
                // QPainterPath holds a curve as three elements in a row, two control points and
                // the end point. They are folded into one here and k skips the other two: a move
                // and one cubic are elements 0 to 3 and give two.
                out.type = PathElement::CurveTo;
                out.p[0] = e;
                out.p[1] = path.elementAt(k + 1);
                out.p[2] = path.elementAt(k + 2);
                k += 2;
            } else {
                continue;
            }
            r.elements.push_back(out);
        }
        Add(std::move(r));
    }
    void drawPoints(const QPointF* points, int count) override {
        Sync(*painter());
        // There is no point record, so each point becomes a line of tiny but non-zero length: (5,
        // 5) runs to (5.01, 5.01) in the painter's coordinates.
        for (int k = 0; k < count; ++k)
            Add(Line{QLineF(points[k], points[k] + QPointF(0.01, 0.01))});
    }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
        Sync(*painter());
        std::vector<QPointF> v(points, points + count);
        if (mode == PolylineMode)
            Add(Polyline{std::move(v)});
        else
            Add(Polygon{std::move(v), mode == WindingMode});
    }
    void drawPolygon(const QPoint* points, int count, PolygonDrawMode mode) override {
        Sync(*painter());
        std::vector<QPointF> v;
        v.reserve(size_t(count));
        for (int k = 0; k < count; ++k) v.emplace_back(points[k]);
        if (mode == PolylineMode)
            Add(Polyline{std::move(v)});
        else
            Add(Polygon{std::move(v), mode == WindingMode});
    }
    // Picture has no opacity field, so the opacity is worked into the pixels. Its source comes
    // before its target, the reverse of the arguments here, hence sr before r.
    void drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF& sr) override {
        Sync(*painter());
        Add(pagerecord::Picture{WithOpacity(pm.toImage(), opacity_), sr, r});
    }
    void drawImage(const QRectF& r, const QImage& image, const QRectF& sr,
                   Qt::ImageConversionFlags) override {
        Sync(*painter());
        Add(pagerecord::Picture{WithOpacity(image, opacity_), sr, r});
    }
    void drawTextItem(const QPointF& p, const QTextItem& item) override {
        Sync(*painter());
        const QFont f = item.font();
        // pixelSize() is -1 for a font set in points; the point size is then converted at the
        // page's resolution, so 12 points give 50 pixels at 300 dpi and 16 at 96 dpi.
        SetFont font{f.family(),
                     f.pixelSize() > 0 ? double(f.pixelSize())
                                       : f.pointSizeF() * device_->record_.dpi / 72.0,
                     f.weight() == QFont::Normal ? 400 : int(f.weight()),
                     f.italic(),
                     f.underline(),
                     f.strikeOut()};
        Add(std::move(font));
        TextOut t;
        t.text = item.text();
        t.reference = p;
        t.color = pen_.color;
        t.flags = item.renderFlags() & QTextItem::RightToLeft ? TextOut::RightToLeft : 0;
        // The item's box, built around the baseline at p: with p (10, 100), ascent 12, descent 4
        // and width 60 it is (10, 88, 60, 16).
        t.rect = QRectF(p.x(), p.y() - item.ascent(), item.width(), item.ascent() + item.descent());
        Add(std::move(t));
    }

    template <class R>
    void Add(R&& r) {
        device_->record_.records.emplace_back(std::forward<R>(r));
    }
    double Opacity() const { return opacity_; }
    // Fits the mirror to the empty record Take leaves: no SaveState stands in it, so no
    // RestoreState may be written for one, and pen and brush must be sent again.
    void Reset() {
        clipSaved_ = clipDirty_ = false;
        havePen_ = haveBrush_ = false;
        transform_ = QTransform();
        opacity_ = 1;
    }

private:
    TPageRecorder* device_;
    QTransform transform_, savedTransform_;
    SetPen pen_, savedPen_;
    SetBrush savedBrush_;
    bool savedHavePen_ = false, savedHaveBrush_ = false;
    SetBrush brush_;
    bool havePen_ = false, haveBrush_ = false;
    bool clipSaved_ = false, clipDirty_ = false;
    double opacity_ = 1;
};

TPageRecorder::TPageRecorder(QSizeF sizePixels, int dpi)
    : engine_(std::make_unique<TPageRecordEngine>(this)) {
    record_.size = sizePixels;
    record_.dpi = dpi > 0 ? dpi : 96;
}

// Defined here, where TPageRecordEngine is complete; the header only declares it, and unique_ptr
// cannot delete an incomplete type.
TPageRecorder::~TPageRecorder() = default;

QPaintEngine* TPageRecorder::paintEngine() const {
    return engine_.get();
}

int TPageRecorder::metric(PaintDeviceMetric m) const {
    const int dpi = record_.dpi;
    switch (m) {
        case PdmWidth:
            // Rounded up so that a fractional last pixel still counts: 793.7 gives 794. The
            // millimetre sizes are cut off instead: 794 pixels at 96 dpi are 210.08, reported as
            // 210.
            return int(std::ceil(record_.size.width()));
        case PdmHeight:
            return int(std::ceil(record_.size.height()));
        case PdmWidthMM:
            return int(record_.size.width() * 25.4 / dpi);
        case PdmHeightMM:
            return int(record_.size.height() * 25.4 / dpi);
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return dpi;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
    }
    return 0;
}

void TPageRecorder::AddGlyphRun(QPainter& painter, GlyphRun run) {
    // Must come first, as it refreshes the opacity applied to the run's colour on the next line.
    // The run brings its own colour and does not take the pen's.
    engine_->Sync(painter);
    run.color = Argb(run.color, engine_->Opacity());
    engine_->Add(std::move(run));
}

void TPageRecorder::AddComment(QPainter& painter, Comment comment) {
    engine_->Sync(painter);
    engine_->Add(std::move(comment));
}

TPageRecord TPageRecorder::Take() {
    TPageRecord done = std::move(record_);
    record_ = TPageRecord();
    record_.size = done.size;
    record_.dpi = done.dpi;
    engine_->Reset();
    return done;
}

// User is a type that any custom engine may report, so the cast decides whether the device is a
// recorder; the active test comes first because an idle painter has no engine to ask.
TPageRecorder* RecorderOf(QPainter& painter) {
    return painter.isActive() && painter.paintEngine() &&
                   painter.paintEngine()->type() == QPaintEngine::User
               ? dynamic_cast<TPageRecorder*>(painter.device())
               : nullptr;
}

}  // namespace fxn::pagerecord
