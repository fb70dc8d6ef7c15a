// A player of Windows metafiles onto a QPainter.
#include "platform/graphics/Metafile.h"

#include <cstring>
#include <map>
#include <vector>
#include <QPainter>
#include <QPainterPath>

#include "platform/graphics/Picture.h"

namespace fxn::graphics {

namespace {

// Plays the records of a Windows metafile, in the EMF or the WMF layout, as drawing calls on a
// QPainter. PlayMetafile picks the layout from the first bytes and hands a bounds-checked Reader
// to playEmf or playWmf, which walk the records in order and turn those they know into calls on a
// Player. The Player holds the state that records build on: the mapping, object table, current
// point, path and text settings. A play succeeds only when an end record is reached, and
// RenderMetafile discards the picture otherwise.
constexpr quint32 kPlaceableKey = 0x9AC6CDD7u;
constexpr quint32 kEmfSignature = 0x464D4520u;

// Little-endian reads with a sticky failure flag: a read outside the data gives 0 and clears ok,
// and nothing here sets it again. The record loops can therefore decode a whole record and test ok
// once afterwards. Code that indexes p directly gets no such check and must prove its range first.
struct Reader {
    const uchar* p;
    qint64 size;
    bool ok = true;
    quint32 u32(qint64 at) {
        if (at < 0 || at + 4 > size) return ok = false, 0u;
        // Assembling the value byte by byte works at odd offsets and on a host of either byte
        // order. Each byte is widened to unsigned before its shift, since shifting a promoted int
        // by 24 could run into the sign bit. The bytes 01 02 00 00 give 0x0201, which is 513.
        return quint32(p[at]) | quint32(p[at + 1]) << 8 | quint32(p[at + 2]) << 16 |
               quint32(p[at + 3]) << 24;
    }
    qint32 i32(qint64 at) { return qint32(u32(at)); }
    quint16 u16(qint64 at) {
        if (at < 0 || at + 2 > size) return ok = false, quint16(0);
        return quint16(p[at] | p[at + 1] << 8);
    }
    // The cast through the 16-bit signed type restores negative coordinates: the bytes FF FF read
    // as 65535 and come out as -1.
    qint16 i16(qint64 at) { return qint16(u16(at)); }
};

// Red sits in the lowest byte and blue in the third, the reverse of the usual RRGGBB notation, so
// 0x00FF0000 is pure blue. The top byte is ignored.
QColor colorRef(quint32 c) {
    return QColor(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF));
}

// One graphics object of the metafile's object table.
struct GdiObject {
    // Tells select which one of the three members below to use. It starts as Pen, so code that
    // creates a brush or a font must set it before storing the object.
    enum Kind { Pen, Brush, Font } kind = Pen;
    QPen pen;
    QBrush brush;
    QFont font;
};

// The drawing state the records change, with the mapping from logical units to the target.
class Player {
public:
    // Window and viewport both start equal to the frame, so until a record changes them logical
    // units are frame units. The frame must have a width and height other than zero, because
    // updateTransform divides by them; both callers see to that before they construct a Player.
    Player(QPainter& painter, const QRectF& target, const QRectF& frame)
        : painter_(painter), target_(target), frame_(frame) {
        windowOrg_ = frame.topLeft();
        windowExt_ = frame.size();
        viewportOrg_ = frame.topLeft();
        viewportExt_ = frame.size();
        painter_.setPen(QPen(Qt::black, 0));
        painter_.setBrush(Qt::white);
        font_ = QFont(QStringLiteral("DejaVu Sans"));
        font_.setPixelSize(12);
        updateTransform();
    }

    void setWindowOrg(double x, double y) {
        windowOrg_ = {x, y};
        updateTransform();
    }
    void setWindowExt(double w, double h) {
        // A zero extent is ignored and the former one kept, as updateTransform divides by the
        // window extent. Negative extents pass and flip the axis.
        if (w != 0 && h != 0) windowExt_ = {w, h};
        updateTransform();
    }
    void setViewportOrg(double x, double y) {
        viewportOrg_ = {x, y};
        updateTransform();
    }
    void setViewportExt(double w, double h) {
        // A zero here would flatten the drawing and leave a transform that visiblePart cannot
        // invert.
        if (w != 0 && h != 0) viewportExt_ = {w, h};
        updateTransform();
    }

    // Objects: EMF gives the slot, WMF takes the lowest free one.
    void store(int slot, GdiObject o) {
        // The limit keeps the table to 65536 entries whatever slot numbers the data holds. A slot
        // read as a large unsigned number may arrive negative after the cast to int and is dropped
        // as well. Storing to an occupied slot replaces its object.
        if (slot < 0 || slot > 65535) return;
        objects_[slot] = std::move(o);
    }
    // WMF records that create an object do not name a slot; later records refer to it by the
    // number this rule yields. With slots 0, 1 and 2 in use and 1 removed, the next object gets 1,
    // and the one after that gets 3.
    int freeSlot() const {
        int i = 0;
        while (objects_.count(i)) ++i;
        return i;
    }
    void remove(int slot) { objects_.erase(slot); }
    void select(quint32 slot) {
        // The high bit marks a stock object instead of a table slot: 0x80000005 selects stock
        // object 5, the null brush. WMF passes 16-bit values, which never have this bit set.
        if (slot & 0x80000000u) return selectStock(slot & 0x7FFFFFFFu);
        auto it = objects_.find(int(slot));
        // An unknown slot leaves the current pen, brush and font as they are.
        if (it == objects_.end()) return;
        switch (it->second.kind) {
            case GdiObject::Pen:
                // The painter takes its own copy, so removing or overwriting the slot later does
                // not change what is selected now.
                painter_.setPen(it->second.pen);
                break;
            case GdiObject::Brush:
                painter_.setBrush(it->second.brush);
                break;
            case GdiObject::Font:
                font_ = it->second.font;
                break;
        }
    }
    void selectStock(quint32 id) {
        switch (id) {
            case 0:
                painter_.setBrush(Qt::white);
                break;  // white brush
            case 1:
                painter_.setBrush(QColor(192, 192, 192));
                break;
            case 2:
                painter_.setBrush(QColor(128, 128, 128));
                break;
            case 3:
                painter_.setBrush(QColor(64, 64, 64));
                break;
            case 4:
                painter_.setBrush(Qt::black);
                break;
            case 5:
                painter_.setBrush(Qt::NoBrush);
                break;  // null brush
            case 6:
                painter_.setPen(QPen(Qt::white, 0));
                break;
            case 7:
                painter_.setPen(QPen(Qt::black, 0));
                break;
            case 8:
                painter_.setPen(Qt::NoPen);
                break;  // null pen
            default:
                break;
        }
    }

    static QPen makePen(quint32 style, int width, quint32 color) {
        // Only the low four bits name the line style; higher bits of an extended pen are masked
        // off. A style of 0x10001 is thus treated as 1, a dashed line, and 5 means no line at all.
        if ((style & 0xF) == 5) return Qt::NoPen;
        // Width 0 is Qt's cosmetic pen, one pixel wide under any transform. A width of 1 or less
        // maps to it, so thin lines do not vanish or swell with the scale, while wider pens scale
        // with the drawing.
        QPen pen(colorRef(color), width <= 1 ? 0 : width);
        static const Qt::PenStyle kStyles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine,
                                               Qt::DashDotLine, Qt::DashDotDotLine};
        if ((style & 0xF) < 5) pen.setStyle(kStyles[style & 0xF]);
        return pen;
    }
    static QBrush makeBrush(quint32 style, quint32 color, quint32 hatch) {
        if (style == 1) return Qt::NoBrush;  // hollow
        if (style == 2) {
            static const Qt::BrushStyle kHatches[] = {Qt::HorPattern,   Qt::VerPattern,
                                                      Qt::FDiagPattern, Qt::BDiagPattern,
                                                      Qt::CrossPattern, Qt::DiagCrossPattern};
            // The index is checked before the table is used; a hatch number of 6 or more falls
            // back to a solid fill in the same colour.
            return QBrush(colorRef(color), hatch < 6 ? kHatches[hatch] : Qt::SolidPattern);
        }
        return QBrush(colorRef(color));
    }
    static QFont makeFont(int height, int weight, bool italic, bool underline, bool strike,
                          const QString& face) {
        QFont f(face.isEmpty() || face == u"Tahoma" ? QStringLiteral("DejaVu Sans") : face);
        // The sign of the height is dropped, so -16 and 16 both give 16 pixels; 0 becomes 12 and
        // 5000 is cut to 2000. The value is widened to 64 bits first because the absolute value of
        // the smallest int does not fit in an int.
        f.setPixelSize(
            int(qBound(qint64(1), std::abs(qint64(height ? height : 12)), qint64(2000))));
        f.setWeight(weight >= 600 ? QFont::Bold : QFont::Normal);
        f.setItalic(italic);
        f.setUnderline(underline);
        f.setStrikeOut(strike);
        return f;
    }

    QPainter& painter() { return painter_; }

    // Shapes far larger than the target cost time without showing more: a shape whose extent on
    // the device passes this is left out (a rectangle is cut to the visible part instead).
    static constexpr double kMaxExtent = 65536;
    // Measures the shape after the current transform, so the same logical size may pass or fail
    // depending on the mapping: 100000 units at a scale of 0.5 are 50000 on the device and pass.
    // Normalizing first lets rectangles with swapped corners be measured too.
    bool drawable(const QRectF& logical) const {
        const QRectF d = painter_.transform().mapRect(logical.normalized());
        return d.width() < kMaxExtent && d.height() < kMaxExtent;
    }
    QRectF visiblePart(const QRectF& logical) const {
        bool invertible = false;
        const QTransform back = painter_.transform().inverted(&invertible);
        if (!invertible) return {};
        // Maps the target back into logical units and cuts the rectangle to it. The margin of 2 on
        // each side puts the cut edges just outside the target, so their outline does not appear
        // as a false border inside the picture.
        return logical.normalized().intersected(back.mapRect(target_.adjusted(-2, -2, 2, 2)));
    }
    // Null while no path is being recorded.
    QPainterPath* path() { return inPath_ ? &path_ : nullptr; }

    void moveTo(QPointF p) {
        current_ = p;
        if (inPath_) path_.moveTo(p);
    }
    // While a path is open the segment is collected, not drawn. The current point moves even when
    // the line is too large to draw, so the segments that follow still start in the right place.
    void lineTo(QPointF p) {
        if (inPath_)
            path_.lineTo(p);
        else if (drawable(QRectF(current_, p)))
            painter_.drawLine(current_, p);
        current_ = p;
    }
    void polyline(const QPolygonF& pts, bool fromCurrent) {
        if (pts.isEmpty()) return;
        if (fromCurrent) {
            for (const QPointF& p : pts) lineTo(p);
            return;
        }
        if (inPath_) {
            path_.moveTo(pts.first());
            for (const QPointF& p : pts) path_.lineTo(p);
        } else if (drawable(pts.boundingRect())) {
            painter_.drawPolyline(pts);
        }
        current_ = pts.last();
    }
    void polygon(const QPolygonF& pts) {
        if (inPath_)
            path_.addPolygon(pts), path_.closeSubpath();
        else if (drawable(pts.boundingRect()))
            painter_.drawPolygon(pts, fillRule_);
    }
    // Takes points in threes: two control points and an end point. When not continuing from the
    // current point, the first point is the start, so 7 points make 1 + 2 * 3, two curves. Inside
    // a path the curves are added to path_; otherwise they go into a local path that is drawn at
    // the end.
    void bezier(const QPolygonF& pts, bool fromCurrent) {
        qsizetype i = 0;
        QPainterPath local;
        QPainterPath& p = inPath_ ? path_ : local;
        if (!fromCurrent) {
            if (pts.isEmpty()) return;
            p.moveTo(pts[0]);
            i = 1;
        } else if (!inPath_) {
            p.moveTo(current_);
        }
        // Stops when fewer than three points remain, so a truncated list draws its whole curves
        // and ignores the rest.
        for (; i + 2 < pts.size(); i += 3) {
            p.cubicTo(pts[i], pts[i + 1], pts[i + 2]);
            current_ = pts[i + 2];
        }
        if (!inPath_ && drawable(p.boundingRect())) painter_.drawPath(p);
    }
    void rectangle(const QRectF& r) {
        if (inPath_)
            path_.addRect(r);
        else if (drawable(r))
            painter_.drawRect(r);
        else
            painter_.drawRect(visiblePart(r));
    }
    void ellipse(const QRectF& r) {
        if (inPath_)
            path_.addEllipse(r);
        else if (drawable(r))
            painter_.drawEllipse(r);
    }
    void roundRect(const QRectF& r, double w, double h) {
        if (drawable(r)) painter_.drawRoundedRect(r, w / 2, h / 2);
    }
    void text(QPointF at, const QString& s) {
        // The size test uses one em square at the text position rather than the whole string; it
        // drops text whose glyphs would be enormous under the current scale.
        if (!drawable(QRectF(at, QSizeF(font_.pixelSize(), font_.pixelSize())))) return;
        painter_.save();
        painter_.setFont(font_);
        painter_.setPen(textColor_);
        const QFontMetricsF m(font_);
        // Text is placed by its top-left corner unless the alignment says baseline or bottom.
        double dy = m.ascent();
        // drawText expects the baseline, so dy is the way from the reference point down to it.
        // Both bits of 24 mean the point is already on the baseline, and one alone means it is the
        // bottom, which puts the baseline a descent higher.
        if (textAlign_ & 24) dy = (textAlign_ & 24) == 24 ? 0 : -m.descent();
        double dx = 0;
        // Both bits of 6 must be tested before the single bit 2, as centred text contains that bit
        // too. Centring shifts left by half the advance width and right alignment by all of it.
        if ((textAlign_ & 6) == 6)
            dx = -m.horizontalAdvance(s) / 2;
        else if (textAlign_ & 2)
            dx = -m.horizontalAdvance(s);
        // The background box spans the advance width and the full font height, and is filled
        // before the glyphs so they stay on top.
        if (bkOpaque_) {
            painter_.fillRect(
                QRectF(at.x() + dx, at.y() + dy - m.ascent(), m.horizontalAdvance(s), m.height()),
                bkColor_);
        }
        painter_.drawText(QPointF(at.x() + dx, at.y() + dy), s);
        painter_.restore();
    }
    void image(const QRectF& dest, const QImage& img) {
        if (!img.isNull() && drawable(dest)) painter_.drawImage(dest, img);
    }

    // Opens path collection and throws away an earlier path that was never painted. From here
    // until endPath the line, curve, polygon, rectangle and ellipse methods add to path_ instead
    // of drawing.
    void beginPath() {
        inPath_ = true;
        path_ = QPainterPath();
    }
    // Keeps the collected path, since the records that fill or stroke it come afterwards.
    void endPath() { inPath_ = false; }
    void closeFigure() {
        if (!path_.isEmpty()) path_.closeSubpath();
    }
    // Paints the collected path with the selected brush and pen, fill first so the stroke stays
    // visible on top. The path is used up even when it is too large to draw, so a second call
    // without a new path paints nothing.
    void fillPath(bool stroke, bool fill) {
        path_.setFillRule(fillRule_);
        if (drawable(path_.boundingRect())) {
            if (fill) painter_.fillPath(path_, painter_.brush());
            if (stroke) painter_.strokePath(path_, painter_.pen());
        }
        path_ = QPainterPath();
    }

    void save() {
        if (saved_.size() >= 1024) return;  // deeper nesting is ignored
        painter_.save();
        // Holds what the painter's own save does not cover. Pen and brush live in the painter and
        // come back through painter_.restore, so the two stacks must be pushed and popped
        // together.
        saved_.push_back({windowOrg_, windowExt_, viewportOrg_, viewportExt_, font_, textColor_,
                          bkColor_, bkOpaque_, textAlign_});
    }
    void restore() {
        // A restore with nothing saved is ignored; otherwise it would pop the state PlayMetafile
        // saved for its caller.
        if (saved_.empty()) return;
        const State s = saved_.back();
        saved_.pop_back();
        painter_.restore();
        windowOrg_ = s.windowOrg, windowExt_ = s.windowExt, viewportOrg_ = s.viewportOrg,
        viewportExt_ = s.viewportExt, font_ = s.font, textColor_ = s.textColor,
        bkColor_ = s.bkColor, bkOpaque_ = s.bkOpaque, textAlign_ = s.textAlign;
        updateTransform();
    }

    // Every state a metafile saved and did not restore is dropped at the end.
    ~Player() {
        while (!saved_.empty()) restore();
    }

    QColor textColor_ = Qt::black;
    QColor bkColor_ = Qt::white;
    bool bkOpaque_ = false;
    quint32 textAlign_ = 0;
    Qt::FillRule fillRule_ = Qt::OddEvenFill;

private:
    // Rebuilds the whole mapping after a change. Qt applies the last step written to a point
    // first, so read it from the bottom: subtract the window origin, scale window to viewport, add
    // the viewport origin, then carry the frame onto the target. With origins at 0, a 200 by 100
    // frame and viewport, a 1000 by 500 window and a 400 by 200 target, the point (500, 250)
    // becomes (100, 50) and then (200, 100).
    void updateTransform() {
        // Logical units to the metafile's frame, then the frame onto the target.
        QTransform t;
        const double fx = target_.width() / frame_.width(), fy = target_.height() / frame_.height();
        t.translate(target_.left(), target_.top());
        t.scale(fx, fy);
        t.translate(-frame_.left(), -frame_.top());
        t.translate(viewportOrg_.x(), viewportOrg_.y());
        t.scale(viewportExt_.width() / windowExt_.width(),
                viewportExt_.height() / windowExt_.height());
        t.translate(-windowOrg_.x(), -windowOrg_.y());
        // Replaces the former transform rather than adding to it, so repeated mapping records do
        // not pile up.
        painter_.setTransform(t);
    }

    struct State {
        QPointF windowOrg;
        QSizeF windowExt;
        QPointF viewportOrg;
        QSizeF viewportExt;
        QFont font;
        QColor textColor, bkColor;
        bool bkOpaque;
        quint32 textAlign;
    };
    QPainter& painter_;
    QRectF target_, frame_;
    QPointF windowOrg_, viewportOrg_;
    QSizeF windowExt_, viewportExt_;
    QFont font_;
    QPointF current_;
    bool inPath_ = false;
    QPainterPath path_;
    std::map<int, GdiObject> objects_;
    std::vector<State> saved_;
};

// A device-independent bitmap (header and bits) as a picture, through a BMP file in memory.
QImage dibImage(Reader& r, qint64 bmiAt, qint64 bmiSize, qint64 bitsAt, qint64 bitsSize) {
    // A bitmap info header has at least 40 bytes. The sums are made in 64 bits, so sizes read as
    // 32-bit values cannot wrap around and slip past the comparison with the data size.
    if (bmiSize < 40 || bitsSize < 0 || bmiAt < 0 || bitsAt < 0 || bmiAt + bmiSize > r.size ||
        bitsAt + bitsSize > r.size)
        return {};
    QByteArray bmp("BM");
    // A BMP file puts 14 bytes in front of the info header: the two letters, the file size, four
    // zero bytes and the offset of the pixels. For a 40-byte header and 1000 bytes of pixels these
    // are 1054 and 54.
    const quint32 total = quint32(14 + bmiSize + bitsSize);
    const quint32 offset = quint32(14 + bmiSize);
    for (quint32 v : {total, 0u, offset})
        for (int i = 0; i < 4; ++i) bmp.append(char(v >> (8 * i) & 0xFF));
    bmp.append(reinterpret_cast<const char*>(r.p + bmiAt), bmiSize);
    bmp.append(reinterpret_cast<const char*>(r.p + bitsAt), bitsSize);
    return Decode(bmp);
}

QString utf16At(Reader& r, qint64 at, qint64 chars) {
    // Answers an empty string when the range leaves the data, without clearing r.ok, so the record
    // loop carries on.
    if (at < 0 || chars < 0 || at + chars * 2 > r.size) return {};
    QString s(chars, Qt::Uninitialized);
    for (qint64 i = 0; i < chars; ++i) s[i] = QChar(r.u16(at + 2 * i));
    return s;
}

bool playEmf(Reader& r, QPainter& painter, const QRectF& target) {
    // The bounds in the header include their last row and column, hence the 1 added to the right
    // and bottom: 0 to 99 is 100 units wide. The addition is done in double, where the largest int
    // cannot overflow.
    const QRectF frame(QPointF(r.i32(8), r.i32(12)),
                       QPointF(double(r.i32(16)) + 1, double(r.i32(20)) + 1));
    if (!r.ok || frame.width() <= 0 || frame.height() <= 0) return false;
    Player pl(painter, target, frame);
    qint64 at = 0;
    while (at < r.size) {
        const quint32 type = r.u32(at), size = r.u32(at + 4);
        // The minimum of 8 covers the type and size fields and guarantees that the loop moves
        // forward; a size of 0 would repeat the same record forever. Comparing with the bytes left
        // avoids an addition that could overflow.
        if (!r.ok || size < 8 || size % 4 || size > r.size - at) return false;
        const qint64 end = at + size;
        // Reads a counted list of points, with 16-bit or 32-bit coordinates. A count that does not
        // fit gives an empty list, so the shape is skipped while playing goes on. In a 44-byte
        // record with points at offset 28 there are 16 bytes, room for 2 large points or 4 small
        // ones.
        auto points = [&](qint64 countAt, qint64 ptsAt, bool small) {
            QPolygonF pts;
            const quint32 n = r.u32(countAt);
            const qint64 each = small ? 4 : 8;
            // The count must fit in the record, whose fixed part must fit as well.
            if (!r.ok || ptsAt > end || n > quint64(end - ptsAt) / quint64(each)) return pts;
            pts.reserve(n);
            for (quint32 i = 0; i < n; ++i) {
                const qint64 p = ptsAt + i * each;
                pts << (small ? QPointF(r.i16(p), r.i16(p + 2)) : QPointF(r.i32(p), r.i32(p + 4)));
            }
            return pts;
        };
        auto rectAt = [&](qint64 p) {
            return QRectF(QPointF(r.i32(p), r.i32(p + 4)), QPointF(r.i32(p + 8), r.i32(p + 12)));
        };
        switch (type) {
            case 2:
                pl.bezier(points(at + 24, at + 28, false), false);
                break;
            case 3:
                pl.polygon(points(at + 24, at + 28, false));
                break;
            case 4:
                pl.polyline(points(at + 24, at + 28, false), false);
                break;
            case 5:
                pl.bezier(points(at + 24, at + 28, false), true);
                break;
            case 6:
                pl.polyline(points(at + 24, at + 28, false), true);
                break;
            case 85:
                pl.bezier(points(at + 24, at + 28, true), false);
                break;
            case 86:
                pl.polygon(points(at + 24, at + 28, true));
                break;
            case 87:
                pl.polyline(points(at + 24, at + 28, true), false);
                break;
            case 88:
                pl.bezier(points(at + 24, at + 28, true), true);
                break;
            case 89:
                pl.polyline(points(at + 24, at + 28, true), true);
                break;
            case 9:
                pl.setWindowExt(r.i32(at + 8), r.i32(at + 12));
                break;
            case 10:
                pl.setWindowOrg(r.i32(at + 8), r.i32(at + 12));
                break;
            case 11:
                pl.setViewportExt(r.i32(at + 8), r.i32(at + 12));
                break;
            case 12:
                pl.setViewportOrg(r.i32(at + 8), r.i32(at + 12));
                break;
            case 14:
                // The one way to a successful result; running out of data without this record
                // fails below.
                return r.ok;  // end of file
            case 18:
                pl.bkOpaque_ = r.u32(at + 8) == 2;
                break;
            case 19:
                pl.fillRule_ = r.u32(at + 8) == 2 ? Qt::WindingFill : Qt::OddEvenFill;
                break;
            case 22:
                pl.textAlign_ = r.u32(at + 8);
                break;
            case 24:
                pl.textColor_ = colorRef(r.u32(at + 8));
                break;
            case 25:
                pl.bkColor_ = colorRef(r.u32(at + 8));
                break;
            case 27:
                pl.moveTo(QPointF(r.i32(at + 8), r.i32(at + 12)));
                break;
            case 54:
                pl.lineTo(QPointF(r.i32(at + 8), r.i32(at + 12)));
                break;
            case 33:
                pl.save();
                break;
            case 34:
                pl.restore();
                break;
            case 37:
                pl.select(r.u32(at + 8));
                break;
            case 40:
                pl.remove(int(r.u32(at + 8)));
                break;
            case 38: {
                GdiObject o;
                o.pen = Player::makePen(r.u32(at + 12), r.i32(at + 16), r.u32(at + 24));
                pl.store(int(r.u32(at + 8)), o);
                break;
            }
            case 95: {  // extended pen: style and width, then the brush style and colour
                GdiObject o;
                o.pen = Player::makePen(r.u32(at + 28), r.i32(at + 32), r.u32(at + 40));
                pl.store(int(r.u32(at + 8)), o);
                break;
            }
            case 39: {
                GdiObject o;
                o.kind = GdiObject::Brush;
                o.brush = Player::makeBrush(r.u32(at + 12), r.u32(at + 16), r.u32(at + 20));
                pl.store(int(r.u32(at + 8)), o);
                break;
            }
            case 82: {  // font: the logical font after the slot
                GdiObject o;
                o.kind = GdiObject::Font;
                const qint64 lf = at + 12;
                // The 92 bytes are 28 of fixed fields and a face name of 32 two-byte characters.
                // The test also covers the three style bytes, which are read directly from r.p
                // without the Reader's own check.
                if (lf + 92 <= end) {
                    const QString face = utf16At(r, lf + 28, 32).section(QChar(0), 0, 0);
                    o.font = Player::makeFont(r.i32(lf), r.i32(lf + 16), r.p[lf + 20], r.p[lf + 21],
                                              r.p[lf + 22], face);
                    pl.store(int(r.u32(at + 8)), o);
                }
                break;
            }
            case 42:
                pl.ellipse(rectAt(at + 8));
                break;
            case 43:
                pl.rectangle(rectAt(at + 8));
                break;
            case 44:
                pl.roundRect(rectAt(at + 8), r.i32(at + 24), r.i32(at + 28));
                break;
            case 59:
                pl.beginPath();
                break;
            case 60:
                pl.endPath();
                break;
            case 61:
                pl.closeFigure();
                break;
            case 62:
                pl.fillPath(false, true);
                break;
            case 63:
                pl.fillPath(true, true);
                break;
            case 64:
                pl.fillPath(true, false);
                break;
            case 83:
            case 84: {  // text: reference point, character count and offset of the string
                const qint64 t = at + 36;
                const QPointF ref(r.i32(t), r.i32(t + 4));
                const quint32 n = r.u32(t + 8), off = r.u32(t + 12);
                // The offset counts from the start of the record. Once it is known to be smaller
                // than the size, the subtraction cannot wrap: a 100-byte record with its string at
                // 76 has 24 bytes left, enough for 12 wide characters or 24 single-byte ones.
                if (r.ok && off < size && n <= (size - off) / (type == 84 ? 2 : 1)) {
                    QString s;
                    if (type == 84)
                        s = utf16At(r, at + off, n);
                    else
                        s = QString::fromLatin1(reinterpret_cast<const char*>(r.p + at + off), n);
                    pl.text(ref, s);
                }
                break;
            }
            case 81: {  // stretched device-independent bitmap
                // Here the last two values are a width and a height, unlike the shape records,
                // whose rectangles give a second corner.
                const QRectF dest(r.i32(at + 24), r.i32(at + 28), r.i32(at + 72), r.i32(at + 76));
                const QImage img = dibImage(r, at + r.u32(at + 48), r.u32(at + 52),
                                            at + r.u32(at + 56), r.u32(at + 60));
                // dibImage checks its ranges against the whole data; this test holds header and
                // pixels to the current record before anything is drawn. Widening the first
                // operand keeps the sums from wrapping at 32 bits.
                if (qint64(r.u32(at + 48)) + r.u32(at + 52) <= size &&
                    qint64(r.u32(at + 56)) + r.u32(at + 60) <= size)
                    pl.image(dest, img);
                break;
            }
            default:
                break;  // unknown records are skipped
        }
        // Catches a read past the data anywhere in the record just played. What was drawn up to
        // then stays on the painter.
        if (!r.ok) return false;
        at = end;
    }
    return false;  // no end record
}

bool playWmf(Reader& r, QPainter& painter, const QRectF& target) {
    qint64 at = 0;
    QRectF frame;
    if (r.u32(0) == kPlaceableKey) {
        // The optional leading header holds the bounds as four 16-bit values from byte 6 and is 22
        // bytes long. Corners may come in either order, so they are normalized.
        frame = QRectF(QPointF(r.i16(6), r.i16(8)), QPointF(r.i16(10), r.i16(12))).normalized();
        at = 22;
    }
    // The standard header: type, header size in words (9), version, size, objects, ...
    const quint16 headerWords = r.u16(at + 2);
    if (!r.ok || headerWords != 9) return false;
    at += 18;
    // Without usable bounds the frame takes the size of the target, and one unit is one target
    // unit until the file sets a window. A window set later is then stretched over the whole
    // target, because the viewport still equals this frame.
    if (frame.isEmpty()) frame = QRectF(0, 0, target.width(), target.height());
    Player pl(painter, target, frame);
    while (at < r.size) {
        const quint32 words = r.u32(at);
        const quint16 fn = r.u16(at + 4);
        // Sizes count 16-bit words and include the record's own three: two for the size and one
        // for the function. A record of 5 words is 10 bytes long and has 4 bytes of parameters.
        if (!r.ok || words < 3 || words > quint32((r.size - at) / 2)) return false;
        const qint64 end = at + qint64(words) * 2;
        const qint64 a = at + 6;  // the parameters
        // Reads parameter i as a signed word. WMF stores coordinates with y before x, which is why
        // the calls below pass w(1) ahead of w(0).
        auto w = [&](int i) { return double(r.i16(a + 2 * i)); };
        // A colour takes two words, the low one first.
        auto color = [&](int i) {
            return quint32(r.u16(a + 2 * i)) | quint32(r.u16(a + 2 * i + 2)) << 16;
        };
        auto pointsAt = [&](qint64 countAt) {
            QPolygonF pts;
            const quint16 n = r.u16(countAt);
            // Each point takes 4 bytes after the 2-byte count, so 3 points need 14 bytes. A list
            // that runs past its record comes back empty and draws nothing.
            if (!r.ok || countAt + 2 + qint64(n) * 4 > end) return pts;
            for (quint16 i = 0; i < n; ++i)
                pts << QPointF(r.i16(countAt + 2 + 4 * i), r.i16(countAt + 4 + 4 * i));
            return pts;
        };
        switch (fn) {
            case 0x0000:
                return r.ok;
            case 0x0201:
                pl.bkColor_ = colorRef(color(0));
                break;
            case 0x0102:
                pl.bkOpaque_ = r.u16(a) == 2;
                break;
            case 0x0106:
                pl.fillRule_ = r.u16(a) == 2 ? Qt::WindingFill : Qt::OddEvenFill;
                break;
            case 0x012E:
                pl.textAlign_ = r.u16(a);
                break;
            case 0x0209:
                pl.textColor_ = colorRef(color(0));
                break;
            case 0x020B:
                pl.setWindowOrg(w(1), w(0));
                break;
            case 0x020C:
                pl.setWindowExt(w(1), w(0));
                break;
            case 0x020D:
                pl.setViewportOrg(w(1), w(0));
                break;
            case 0x020E:
                pl.setViewportExt(w(1), w(0));
                break;
            case 0x0213:
                pl.lineTo(QPointF(w(1), w(0)));
                break;
            case 0x0214:
                pl.moveTo(QPointF(w(1), w(0)));
                break;
            case 0x041B:
                pl.rectangle(QRectF(QPointF(w(3), w(2)), QPointF(w(1), w(0))));
                break;
            case 0x0418:
                pl.ellipse(QRectF(QPointF(w(3), w(2)), QPointF(w(1), w(0))));
                break;
            case 0x061C:
                pl.roundRect(QRectF(QPointF(w(5), w(4)), QPointF(w(3), w(2))), w(1), w(0));
                break;
            case 0x0324:
                pl.polygon(pointsAt(a));
                break;
            case 0x0325:
                pl.polyline(pointsAt(a), false);
                break;
            case 0x0538: {  // several polygons: their counts, then all points
                const quint16 n = r.u16(a);
                // The points start behind the table of counts: with two polygons that is 2 + 4 = 6
                // bytes into the parameters. p then moves on by each polygon's points, so the
                // counts and the points are read side by side.
                qint64 p = a + 2 + qint64(n) * 2;
                for (quint16 i = 0; i < n && r.ok; ++i) {
                    const quint16 c = r.u16(a + 2 + 2 * i);
                    // Stops at the first polygon that would leave the record; those before it are
                    // already drawn.
                    if (p + qint64(c) * 4 > end) break;
                    QPolygonF pts;
                    for (quint16 k = 0; k < c; ++k)
                        pts << QPointF(r.i16(p + 4 * k), r.i16(p + 4 * k + 2));
                    pl.polygon(pts);
                    p += qint64(c) * 4;
                }
                break;
            }
            case 0x0521: {  // text: length, string, y, x
                const quint16 n = r.u16(a);
                // The string is padded to an even length, and the position comes after it. With 5
                // characters the padded length is 6, so y is at a + 8 and x at a + 10.
                const qint64 padded = (n + 1) & ~1;
                if (a + 2 + padded + 4 <= end)
                    pl.text(QPointF(r.i16(a + 2 + padded + 2), r.i16(a + 2 + padded)),
                            QString::fromLatin1(reinterpret_cast<const char*>(r.p + a + 2), n));
                break;
            }
            case 0x0A32: {  // extended text: y, x, length, options, [rectangle], string
                const quint16 n = r.u16(a + 4), options = r.u16(a + 6);
                // Either of the two option bits means that a rectangle of four words stands before
                // the string, which moves the text on by 8 bytes.
                const qint64 s = a + 8 + ((options & 0x6) ? 8 : 0);
                if (s + n <= end)
                    pl.text(QPointF(w(1), w(0)),
                            QString::fromLatin1(reinterpret_cast<const char*>(r.p + s), n));
                break;
            }
            case 0x012D:
                pl.select(r.u16(a));
                break;
            case 0x01F0:
                pl.remove(r.u16(a));
                break;
            case 0x02FA: {
                GdiObject o;
                // The width is stored as a point, of which the x part is used; the y part fills
                // word 2, so the colour begins at word 3.
                o.pen = Player::makePen(r.u16(a), r.i16(a + 2), color(3));
                pl.store(pl.freeSlot(), o);
                break;
            }
            case 0x02FC: {
                GdiObject o;
                o.kind = GdiObject::Brush;
                o.brush = Player::makeBrush(r.u16(a), color(1), r.u16(a + 6));
                pl.store(pl.freeSlot(), o);
                break;
            }
            case 0x02FB: {
                GdiObject o;
                o.kind = GdiObject::Font;
                if (a + 18 <= end) {
                    // The face name may be cut short by the end of the record, so the length is
                    // the smaller of 32 and what is left, and the name ends at its first null.
                    const qint64 faceLen = qMin<qint64>(32, end - (a + 18));
                    const QString face =
                        QString::fromLatin1(reinterpret_cast<const char*>(r.p + a + 18), faceLen)
                            .section(QChar(0), 0, 0);
                    o.font = Player::makeFont(r.i16(a), r.i16(a + 8), r.p[a + 10], r.p[a + 11],
                                              r.p[a + 12], face);
                }
                // Stored even when the record is too short for a font, because leaving the slot
                // free would shift the numbers of the objects created after it.
                pl.store(pl.freeSlot(), o);
                break;
            }
            case 0x01F9:  // palette and region objects take a slot too
            case 0x06FF:
            case 0x0142:
                pl.store(pl.freeSlot(), GdiObject{});
                break;
            case 0x001E:
                pl.save();
                break;
            case 0x0127:
                pl.restore();
                break;
            case 0x0F43:    // stretched DIB: raster operation, usage, source, destination, bitmap
            case 0x0B41: {  // DIB stretch blit: raster operation, source, destination, bitmap
                const int skip = fn == 0x0F43 ? 1 : 0;
                const QRectF dest(w(7 + skip), w(6 + skip), w(5 + skip), w(4 + skip));
                // The bitmap follows the fixed parameters, 10 words in one record and 11 in the
                // other, which has the extra usage word.
                const qint64 dib = a + 2 * (10 + skip);
                if (dib + 40 <= end) {
                    const qint64 bmi = r.u32(dib);
                    const quint16 bits = r.u16(dib + 14);
                    const quint32 used = r.u32(dib + 32);
                    // Up to 8 bits per pixel a colour table of 4-byte entries follows the header,
                    // and a stored count of 0 means the full table. For 4 bits and a count of 0
                    // that is 16 entries, so a 40-byte header puts the pixels at 40 + 64 = 104.
                    const qint64 colors = bits <= 8 ? (used ? used : (1u << bits)) : 0;
                    const qint64 header = bmi + colors * 4;
                    // At least one byte of pixels must remain in the record after header and
                    // colour table.
                    if (bmi >= 40 && header < end - dib)
                        pl.image(dest, dibImage(r, dib, header, dib + header, end - dib - header));
                }
                break;
            }
            default:
                break;  // unknown records are skipped
        }
        if (!r.ok) return false;
        at = end;
    }
    return false;  // no end record
}

}  // namespace

QSize MetafileSize(const QByteArray& data) {
    const PictureFormat f = DetectFormat(data);
    // Anything but a metafile gives an invalid size, which RenderMetafile tests for.
    if (f != PictureFormat::Wmf && f != PictureFormat::Emf) return {};
    return PixelSize(data);
}

bool PlayMetafile(const QByteArray& data, QPainter& painter, const QRectF& target) {
    // An empty target would give a zero scale, and for a WMF without bounds also an empty frame to
    // divide by.
    if (target.isEmpty()) return false;
    Reader r{reinterpret_cast<const uchar*>(data.constData()), data.size()};
    // Pairs with the restore below, so the caller gets back its pen, brush, font and transform.
    // The Player is destroyed inside playEmf or playWmf and drops its own saved states first,
    // which keeps the painter's stack balanced here.
    painter.save();
    bool ok = false;
    // The size test comes first so that the read at byte 40 stays inside the data; a failed read
    // would leave r.ok false and make playWmf refuse the file as well.
    if (data.size() >= 44 && r.u32(0) == 1 && r.u32(40) == kEmfSignature)
        ok = playEmf(r, painter, target);
    else if (data.size() >= 18)
        ok = playWmf(r, painter, target);
    painter.restore();
    return ok;
}

QImage RenderMetafile(const QByteArray& data) {
    const QSize size = MetafileSize(data);
    const DecodeLimits limits;
    // The limits are checked before the image is allocated. The product is made in 64 bits because
    // two sides that each fit may overflow an int: 50000 by 50000 is 2,500,000,000.
    if (!size.isValid() || size.isEmpty() || size.width() > limits.maxSide ||
        size.height() > limits.maxSide || qint64(size.width()) * size.height() > limits.maxPixels)
        return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const bool ok = PlayMetafile(data, painter, QRectF(QPointF(0, 0), QSizeF(size)));
    // The painter must let go of the image before it is returned.
    painter.end();
    return ok ? image : QImage();
}

}  // namespace fxn::graphics
