// The page record player of the PDF writer and the document whose pages are drawn with QPainter.
#include "pdf/PdfPageRecordPlayer.h"

#include <cmath>
#include <QBuffer>
#include <QPainterPath>

#include "pdf/PdfImages.h"

namespace fxn {

using namespace pagerecord;

namespace {

// 0x00BBGGRR of an ARGB colour.
int32_t Bgr(uint32_t argb) {
    // The alpha byte is dropped and red and blue change places: 0xFF102030 gives 0x00302010. The
    // top byte is therefore zero and the result is not negative.
    return int32_t(((argb & 0xFF) << 16) | (argb & 0xFF00) | ((argb >> 16) & 0xFF));
}
// Holds for an alpha of exactly 0; an alpha of 1 still paints.
bool Transparent(uint32_t argb) {
    return (argb >> 24) == 0;
}

bool Finite(double v) {
    return std::isfinite(v);
}
bool Finite(const QPointF& p) {
    return Finite(p.x()) && Finite(p.y());
}
bool Finite(const QRectF& r) {
    // The bottom right corner is a sum of position and size, so two finite numbers that overflow
    // when added are caught too.
    return Finite(r.topLeft()) && Finite(r.bottomRight());
}
bool Finite(const QTransform& t) {
    return Finite(t.m11()) && Finite(t.m12()) && Finite(t.m21()) && Finite(t.m22()) &&
           Finite(t.dx()) && Finite(t.dy()) && Finite(t.m13()) && Finite(t.m23()) &&
           Finite(t.m33());
}
// An empty list passes; the handlers test the number of points themselves.
bool Finite(const std::vector<QPointF>& v) {
    for (const QPointF& p : v)
        if (!Finite(p)) return false;
    return true;
}

// Whether every number of a record is finite (records with NaN or infinity draw nothing).
struct FiniteCheck {
    bool operator()(const SetTransform& r) const { return Finite(r.transform); }
    bool operator()(const IntersectClipRect& r) const { return Finite(r.rect); }
    // A rejected pen or font record is skipped whole, so the previous pen or font stays in force.
    bool operator()(const SetPen& r) const { return Finite(r.width); }
    bool operator()(const SetFont& r) const { return Finite(r.pixelSize); }
    bool operator()(const Line& r) const { return Finite(r.line.p1()) && Finite(r.line.p2()); }
    bool operator()(const Rectangle& r) const { return Finite(r.rect); }
    bool operator()(const Ellipse& r) const { return Finite(r.rect); }
    bool operator()(const Arc& r) const {
        return Finite(r.rect) && Finite(r.startAngle) && Finite(r.sweepAngle);
    }
    bool operator()(const Polyline& r) const { return Finite(r.points); }
    bool operator()(const Polygon& r) const { return Finite(r.points); }
    bool operator()(const Path& r) const {
        // The points an element does not use are tested too, so a line or close element must hold
        // finite numbers in all of them or the whole path is dropped.
        for (const PathElement& e : r.elements)
            for (const QPointF& p : e.p)
                if (!Finite(p)) return false;
        return true;
    }
    bool operator()(const pagerecord::Picture& r) const {
        return Finite(r.source) && Finite(r.target);
    }
    bool operator()(const pagerecord::TextOut& r) const {
        for (double a : r.advances)
            if (!Finite(a)) return false;
        return Finite(r.reference) && Finite(r.rect);
    }
    bool operator()(const GlyphRun& r) const { return Finite(r.pixelSize) && Finite(r.positions); }
    bool operator()(const pagerecord::Comment& r) const {
        return Finite(r.position) && Finite(r.rect);
    }
    // The exact overloads above win over this template, so it takes the records without numbers. A
    // new record type that carries numbers needs its own overload, or it passes here untested.
    template <class T>
    bool operator()(const T&) const {
        return true;
    }
};

}  // namespace

// Turns one record into canvas calls. State records mostly just change state_, and the pen and
// brush reach the page when a shape needs them; drawing records map their points and paint at
// once. Both references are borrowed for the length of Play.
struct TPdfEnum::Visitor {
    TPdfEnum& e;
    TPdfCanvas& c;
    void operator()(const SaveState&) {
        c.GSave();
        // The saved state includes the values already written to the page, so popping it brings
        // that cache back in step with what the restore operator does. The stack depth equals the
        // number of graphics saves that records have opened.
        e.stack_.push_back(e.state_);
    }
    void operator()(const RestoreState&) {
        if (e.stack_.empty()) return;  // nothing saved: ignored
        c.GRestore();
        e.state_ = e.stack_.back();
        e.stack_.pop_back();
    }
    // Replaces the transform rather than multiplying it. Nothing is written: shapes map their
    // points in code, while text and pictures write the matrix inside their own save.
    void operator()(const SetTransform& r) { e.state_.transform = r.transform; }
    void operator()(const IntersectClipRect& r) {
        if (e.Degenerate()) return;
        // Four separate corners keep the clip right under a rotation or shear, where a rectangle
        // operator would not.
        e.EmitPoints(
            {r.rect.topLeft(), r.rect.topRight(), r.rect.bottomRight(), r.rect.bottomLeft()}, true);
        // In PDF a clip takes effect at the next path-painting operator, so the empty paint must
        // follow it directly. The clip intersects the one in force and is undone by a graphics
        // restore.
        c.Clip();
        c.NewPath();
        c.FNewPath = false;
    }
    void operator()(const SetPen& r) { e.state_.pen = r; }
    void operator()(const SetBrush& r) { e.state_.brush = r; }
    void operator()(const SetFont& r) { e.state_.font = r; }
    void operator()(const Line& r) {
        if (e.Degenerate() || e.state_.pen.style == PenStyle::Null) return;
        // Pen settings come before the first point, because PDF allows no state operators between
        // the start of a path and its painting.
        e.PenStep();
        const QPointF a = e.Map(r.line.p1()), b = e.Map(r.line.p2());
        c.MoveTo(a.x(), a.y());
        c.LineTo(b.x(), b.y());
        c.Stroke();
    }
    void operator()(const Rectangle& r) {
        const QRectF n = r.rect.normalized();
        Shape([&] {
            e.EmitPoints({n.topLeft(), n.topRight(), n.bottomRight(), n.bottomLeft()}, true);
        });
    }
    void operator()(const Ellipse& r) {
        QPainterPath p;
        p.addEllipse(r.rect.normalized());
        Shape([&] { e.EmitPath(p, true, true); });
    }
    void operator()(const Arc& r) {
        const QRectF n = r.rect.normalized();
        QPainterPath p;
        // A pie starts at the centre, so that arcTo adds the first radius and closing adds the
        // second.
        if (r.kind == Arc::Pie) {
            p.moveTo(n.center());
            p.arcTo(n, r.startAngle, r.sweepAngle);
            p.closeSubpath();
        } else {
            // Starting on the arc itself keeps arcTo from drawing a line from the origin to it.
            // Angles follow QPainterPath: degrees, counter-clockwise.
            p.arcMoveTo(n, r.startAngle);
            p.arcTo(n, r.startAngle, r.sweepAngle);
            if (r.kind == Arc::Chord) p.closeSubpath();
        }
        // An open arc is stroked and not filled, so it cannot go through Shape, which would apply
        // the brush.
        if (r.kind == Arc::Open) {
            if (e.Degenerate() || e.state_.pen.style == PenStyle::Null) return;
            e.PenStep();
            e.EmitPath(p, false, true);
            c.Stroke();
        } else {
            Shape([&] { e.EmitPath(p, true, true); });
        }
    }
    void operator()(const Polyline& r) {
        if (e.Degenerate() || r.points.size() < 2 || e.state_.pen.style == PenStyle::Null) return;
        e.PenStep();
        e.EmitPoints(r.points, false);
        c.Stroke();
    }
    void operator()(const Polygon& r) {
        if (r.points.size() < 2) return;
        // Even-odd is the rule unless the record asks for winding: a five-pointed star drawn in
        // one stroke keeps its middle empty with the first and has it filled with the second.
        Shape([&] { e.EmitPoints(r.points, true); }, !r.winding);
    }
    void operator()(const Path& r) {
        if (e.Degenerate() || r.elements.empty()) return;
        // Unlike the other shapes, a path record can switch off its fill or stroke by itself, on
        // top of a null or transparent brush and a null pen.
        const bool fill = r.fill && !e.state_.brush.null && !Transparent(e.state_.brush.color);
        const bool stroke = r.stroke && e.state_.pen.style != PenStyle::Null;
        if (!fill && !stroke) return;
        if (stroke) e.PenStep();
        if (fill) e.FillColour(e.state_.brush.color);
        for (const PathElement& el : r.elements) {
            const QPointF a = e.Map(el.p[0]);
            switch (el.type) {
                case PathElement::MoveTo:
                    c.MoveTo(a.x(), a.y());
                    break;
                case PathElement::LineTo:
                    c.LineTo(a.x(), a.y());
                    break;
                case PathElement::CurveTo: {
                    // The first two points are the control points and the third is the end of the
                    // curve.
                    const QPointF b = e.Map(el.p[1]), d = e.Map(el.p[2]);
                    c.CurveToC(a.x(), a.y(), b.x(), b.y(), d.x(), d.y());
                    break;
                }
                case PathElement::Close:
                    c.Closepath();
                    break;
            }
        }
        e.Finish(fill, stroke, !r.winding);
    }
    void operator()(const pagerecord::Picture& r) { e.Picture(r); }
    void operator()(const pagerecord::TextOut& r) { e.Text(r); }
    void operator()(const GlyphRun& r) { e.Glyphs(r); }
    void operator()(const pagerecord::Comment& r) { e.Comment(r); }
    void operator()(const pagerecord::Mark& r) { e.Mark(r); }

    // A filled and stroked shape: nothing with a null pen and a null brush.
    template <class F>
    void Shape(F&& path, bool evenOdd = true) {
        // The path callback runs after the pen and the fill colour are written and must emit path
        // operators alone; Finish then adds the one operator that paints it.
        if (e.Degenerate()) return;
        const bool fill = !e.state_.brush.null && !Transparent(e.state_.brush.color);
        const bool stroke = e.state_.pen.style != PenStyle::Null;
        if (!fill && !stroke) return;
        if (stroke) e.PenStep();
        if (fill) e.FillColour(e.state_.brush.color);
        path();
        e.Finish(fill, stroke, evenOdd);
    }
};

// Keeps references to the canvas and the record, so both must outlive the player, and the canvas
// must already have a page. The page height is read once here, for flipping y.
TPdfEnum::TPdfEnum(TPdfCanvas& canvas, const TPageRecord& record, double scaleX, double scaleY,
                   double xOff, double yOff, TPdfTextPositioning positioning, double kerningBottom,
                   double kerningTop, TPdfCanvasRenderMetaFileTextClipping clip)
    : Canvas(canvas),
      record_(record),
      xOff_(xOff),
      yOff_(yOff),
      positioning_(positioning),
      kerningBottom_(kerningBottom),
      kerningTop_(kerningTop),
      clipping_(clip) {
    // A vertical scale of 0 means the same as the horizontal one; the document's own Play relies
    // on this.
    if (scaleY == 0) scaleY = scaleX;
    const double dpi = record.dpi > 0 ? record.dpi : 96;
    // Points per device pixel: at scale 1 and 96 dpi this is 0.75, so 96 pixels become 72 points.
    // A record without a positive dpi counts as 96.
    fx_ = scaleX * 72.0 / dpi;
    fy_ = scaleY * 72.0 / dpi;
    pageHeight_ = canvas.Page()->PageHeight();
    // The mapping used for device rectangles of links and outlines.
    canvas.FDevScaleX = fx_ / canvas.FFactor;
    canvas.FDevScaleY = fy_ / canvas.FFactor;
    canvas.FOffsetXDef = xOff;
    canvas.FOffsetYDef = yOff;
}

// Plays the records in order inside one graphics save and restore, so that colours, clips and
// matrices do not leak into what the page draws afterwards.
void TPdfEnum::Play() {
    Canvas.GSave();
    try {
        Visitor v{*this, Canvas};
        for (const Record& r : record_.records) {
            // A scale that is not finite skips every record; otherwise just the offending record
            // is skipped.
            if (!Finite(fx_) || !Finite(fy_) || !std::visit(FiniteCheck{}, r)) continue;
            // A text object stays open across glyph runs and the records that write nothing.
            if (text_.open && !std::holds_alternative<GlyphRun>(r) &&
                !std::holds_alternative<SetTransform>(r) && !std::holds_alternative<SetPen>(r) &&
                !std::holds_alternative<SetBrush>(r) && !std::holds_alternative<SetFont>(r) &&
                !std::holds_alternative<pagerecord::Comment>(r))
                CloseText();
            // A mark is written when the first drawing record after it arrives. The Mark record
            // itself has closed any open text above, so the marked sequence begins outside a text
            // object, even when a glyph run is what triggers it.
            if (pendingMark_ &&
                (std::holds_alternative<GlyphRun>(r) || std::holds_alternative<Line>(r) ||
                 std::holds_alternative<Rectangle>(r) || std::holds_alternative<Ellipse>(r) ||
                 std::holds_alternative<Arc>(r) || std::holds_alternative<Polyline>(r) ||
                 std::holds_alternative<Polygon>(r) || std::holds_alternative<Path>(r) ||
                 std::holds_alternative<pagerecord::Picture>(r) ||
                 std::holds_alternative<pagerecord::TextOut>(r)))
                WritePendingMark();
            std::visit(v, r);
        }
        // The open text lies inside the innermost save and must end before the saves that records
        // left open are undone. A mark still pending has had nothing drawn in it and is dropped;
        // the written ones are then closed.
        CloseText();
        while (!stack_.empty()) v(RestoreState{});
        pendingMark_.reset();
        while (marks_ > 0) Mark({pagerecord::Mark::End, {}, {}});
    } catch (...) {
        CloseText();
        Canvas.GRestore();
        throw;
    }
    Canvas.GRestore();
}

// Takes device pixels, with the transform already applied. At 0.75 points per pixel, no offset and
// a page 842 high, (96, 96) gives (72, 770).
QPointF TPdfEnum::ToPdf(const QPointF& d) const {
    return QPointF(d.x() * fx_ + xOff_, pageHeight_ - (d.y() * fy_ + yOff_));
}

bool TPdfEnum::Degenerate() const {
    // Such a mapping squeezes everything onto a line or a point. The limit on the determinant
    // corresponds to a uniform scale of about one millionth.
    return fx_ == 0 || fy_ == 0 || std::abs(state_.transform.determinant()) < 1e-12;
}

// Writes the pen settings that differ from those the page already has, as remembered in
// state_.written. The memory must match the content stream, so code that writes inside its own
// save puts the old copy back after the restore.
void TPdfEnum::PenStep() {
    const SetPen& pen = state_.pen;
    Written& w = state_.written;
    Alpha(true, pen.color);
    const int32_t colour = Bgr(pen.color);
    if (w.stroke != colour) {
        Canvas.SetRGBStrokeColor(colour);
        w.stroke = colour;
    }
    if (w.dash != int(pen.style)) {
        // Indexed by the numeric value of the pen style, so the order must follow the enum and a
        // new style needs an entry. An empty pattern is a solid line in PDF.
        static const std::vector<int> kDashes[] = {{},     {},           {4, 4},
                                                   {1, 1}, {4, 1, 1, 1}, {4, 1, 1, 1, 1, 1}};
        Canvas.SetDash(kDashes[int(pen.style)], 0);
        w.dash = int(pen.style);
    }
    // PDF numbers its caps 0 butt, 1 round and 2 square; any other pen cap falls back to butt.
    const int cap = pen.cap == PenCap::Round ? 1 : pen.cap == PenCap::Square ? 2 : 0;
    if (w.cap != cap) {
        Canvas.SetLineCap(TLineCapStyle(cap));
        w.cap = cap;
    }
    // The width in device pixels (0 = one pixel), then in points.
    const double scale = std::sqrt(std::abs(state_.transform.determinant()));
    // The scale is the square root of the area factor: stretching by 2 and 8 gives 4. A pen of
    // width 2 under a uniform scale of 3 is 6 device pixels, or 4.5 points at 0.75 points per
    // pixel. A width of 0 ignores the transform and gives 0.75 points.
    const double device = pen.width > 0 ? pen.width * scale : 1.0;
    const double width = device * (fx_ + fy_) / 2;
    if (w.width != width) {
        Canvas.SetLineWidth(width);
        w.width = width;
    }
}

// Sets the opacity for strokes or fills through a graphics state resource of the page, as PDF has
// no direct operator for it. Without page contents or resources it returns with the cache
// unchanged, so the next call tries again.
void TPdfEnum::Alpha(bool stroke, uint32_t argb) {
    TPdfDocument* doc = Canvas.Doc();
    // PDF/A-1 forbids transparency, so every colour is opaque there.
    const int a = doc->PDFA1() ? 255 : int(argb >> 24);
    int& written = stroke ? state_.written.strokeAlpha : state_.written.fillAlpha;
    if (written == a || !Canvas.Contents()) return;
    TPdfDictionary* res = Canvas.Page()->PdfDictionaryByName("Resources");
    if (!res) return;
    TPdfDictionary* states = res->PdfDictionaryByName("ExtGState");
    if (!states) {
        // The dictionary takes ownership of the new value, so the pointer is fetched again by
        // name.
        res->AddItem("ExtGState", std::make_unique<TPdfDictionary>(doc->Xref()));
        states = res->PdfDictionaryByName("ExtGState");
    }
    // The name carries the direction and the alpha, so equal values on a page share one state: a
    // fill of alpha 128 uses GAf128, whose opacity is 128/255, written as 0.5.
    const QByteArray name = (stroke ? "GAs" : "GAf") + QByteArray::number(a);
    if (!states->ValueByName(name)) {
        // The registry owns the state and the resource dictionary stores a reference to it, which
        // works because Register has made it indirect.
        auto* gs = doc->Xref()->Register(std::make_unique<TPdfDictionary>(doc->Xref()));
        gs->AddItem("Type", "ExtGState");
        gs->AddItem(stroke ? "CA" : "ca", std::make_unique<TPdfReal>(a / 255.0));
        states->AddItem(name, gs);
    }
    Canvas.Contents()->Writer().Add('/').Add(name).Add(" gs\n");
    written = a;
}

// Opacity and colour are cached apart: going from opaque red to half-transparent red writes a new
// graphics state but no new colour.
void TPdfEnum::FillColour(uint32_t argb) {
    Alpha(false, argb);
    const int32_t colour = Bgr(argb);
    if (state_.written.fill != colour) {
        Canvas.SetRGBFillColor(colour);
        state_.written.fill = colour;
    }
}

// Exactly one painting operator ends the path; with neither fill nor stroke the path is discarded
// unpainted.
void TPdfEnum::Finish(bool fill, bool stroke, bool evenOdd) {
    if (fill && stroke)
        evenOdd ? Canvas.EofillStroke() : Canvas.FillStroke();
    else if (fill)
        evenOdd ? Canvas.EoFill() : Canvas.Fill();
    else if (stroke)
        Canvas.Stroke();
    else
        Canvas.NewPath();
}

// Needs at least one point when close is set, as there must be a path to close; the callers pass
// two or more.
void TPdfEnum::EmitPoints(const std::vector<QPointF>& points, bool close) {
    for (size_t k = 0; k < points.size(); ++k) {
        const QPointF p = Map(points[k]);
        k == 0 ? Canvas.MoveTo(p.x(), p.y()) : Canvas.LineTo(p.x(), p.y());
    }
    if (close) Canvas.Closepath();
}

// Writes no close operator: QPainterPath closes a subpath with a line back to its start, which
// arrives here as an ordinary line element.
void TPdfEnum::EmitPath(const QPainterPath& path, bool, bool) {
    for (int k = 0; k < path.elementCount(); ++k) {
        const QPainterPath::Element el = path.elementAt(k);
        const QPointF a = Map(el);
        if (el.isMoveTo()) {
            Canvas.MoveTo(a.x(), a.y());
        } else if (el.isLineTo()) {
            // A curve fills three consecutive elements, the first control point and two data
            // elements, so two more are skipped after it. An ellipse has 13 elements: one move and
            // four curves.
            Canvas.LineTo(a.x(), a.y());
        } else if (el.isCurveTo() && k + 2 < path.elementCount()) {
            const QPointF b = Map(path.elementAt(k + 1)), d = Map(path.elementAt(k + 2));
            Canvas.CurveToC(a.x(), a.y(), b.x(), b.y(), d.x(), d.y());
            k += 2;
        }
    }
}

// Maps user coordinates (y down) into text space (y up) for what follows: q must be open.
void TPdfEnum::WriteCm(const QTransform& t) {
    // The second column of the matrix is negated because callers write y as its negative. With no
    // transform, 0.75 points per pixel and a page 842 high, user point (100, 200) is written as
    // (100, -200) and lands at (75, 692), where ToPdf puts it too.
    Canvas.ConcatToCTM(fx_ * t.m11(), -fy_ * t.m12(), -fx_ * t.m21(), fy_ * t.m22(),
                       fx_ * t.dx() + xOff_, pageHeight_ - fy_ * t.dy() - yOff_, 4);
}

void TPdfEnum::Picture(const pagerecord::Picture& r) {
    if (Degenerate() || r.image.isNull()) return;
    // A source without a positive size stands for the whole image; any other is cut to the image's
    // bounds.
    QRectF source = r.source.isValid() ? r.source : QRectF(r.image.rect());
    source = source.intersected(QRectF(r.image.rect()));
    if (source.isEmpty() || r.target.isEmpty()) return;
    // Rounded outwards to whole pixels: a source from 1.5 with width 2 takes the three pixels 1 to
    // 3. An image used whole is passed on without a copy.
    const QRect whole = source.toAlignedRect();
    const QImage part = whole == r.image.rect() ? r.image : r.image.copy(whole);
    const QRectF t = r.target.normalized();
    // The matrix written next can be undone only by the matching restore.
    Canvas.GSave();
    WriteCm(state_.transform);
    // In text space the target's bottom-left corner is its PDF origin.
    TPdfBox box{float(t.left()), float(-t.bottom()), float(t.width()), float(t.height())};
    // The key colour goes without its alpha byte, so it lies between 0 and 0xFFFFFF and -1 is free
    // to mean none.
    TPdfImageStore::Of(*Canvas.Doc())
        .CreateOrGetImage(part, &box, nullptr,
                          r.hasTransparentColor ? int64_t(r.transparentColor & 0xFFFFFF) : -1);
    Canvas.GRestore();
}

// Writes a string in user units under the transform's matrix, and fits the embedded font's width
// to the width the layout had, by word spacing or horizontal scaling.
void TPdfEnum::Text(const pagerecord::TextOut& r) {
    if (Degenerate() || r.text.isEmpty() || state_.font.pixelSize <= 0) return;
    const SetFont& f = state_.font;
    TPdfFontStyles style = 0;
    if (f.weight >= 600) style |= PdfStyle(pfsBold);
    if (f.italic) style |= PdfStyle(pfsItalic);
    // The restore at the end undoes all that is written in between, so the cache is put back to
    // this copy afterwards.
    const Written saved = state_.written;
    Canvas.GSave();
    WriteCm(state_.transform);
    const double size = f.pixelSize;
    // The lower edge comes first because y points up here: a rectangle from y 10 to 30 starts at
    // -30 with height 20.
    const QRectF clipRect(r.rect.left(), -r.rect.bottom(), r.rect.width(), r.rect.height());
    const bool clip =
        clipping_ != tcNeverClip && (r.flags & pagerecord::TextOut::Clipped) && !r.rect.isEmpty();
    // A clip is a path and must be written before the text object begins.
    if (clip) {
        Canvas.Rectangle(clipRect.left(), clipRect.top(), clipRect.width(), clipRect.height());
        Canvas.Clip();
        Canvas.NewPath();
    }
    TPdfFont* font = Canvas.SetFont(f.family, size, style);
    double measured = font ? Canvas.UnicodeTextWidth(r.text) : 0;
    double target = 0;
    // The advances add up to the width the layout gave the text; without them the font's own width
    // is used and no fitting takes place.
    for (double a : r.advances) target += a;
    if (target <= 0) target = measured;
    double x = r.reference.x();
    // The reference point is the middle or the right end for these alignments: at 100 with a width
    // of 40, the text starts at 80 or at 60.
    if (r.align == pagerecord::TextOut::Center) x -= target / 2;
    if (r.align == pagerecord::TextOut::Right) x -= target;
    Canvas.SetRightToLeftText(r.flags & pagerecord::TextOut::RightToLeft);
    Alpha(false, r.color);
    Canvas.SetRGBFillColor(Bgr(r.color));
    Canvas.BeginText();
    if (font) Canvas.SetFontAndSize(font->ShortCut(), size);
    bool scaled = false, spaced = false;
    if (measured > 0 && target != measured) {
        const int spaces = int(r.text.count(QLatin1Char(' ')));
        TPdfTextPositioning mode = positioning_;
        // Word spacing needs spaces and at least one unit of extra width for each. With a measured
        // width of 100, a target of 110 and 4 spaces, each gets 2.5 more; a target of 102, or one
        // narrower than the text, goes to scaling instead.
        if (mode == tpSetTextJustification && (spaces == 0 || spaces > target - measured))
            mode = tpKerningFromAveragePosition;
        if (mode == tpSetTextJustification) {
            Canvas.SetWordSpace(std::max(0.0, (target - measured) / spaces));
            spaced = true;
        } else {
            // The target as a percentage of the measured width. Ratios from kerningBottom_ to
            // kerningTop_ count as close enough and leave the text unscaled.
            const double ratio = 100.0 * target / measured;
            if (ratio < kerningBottom_ || ratio > kerningTop_) {
                Canvas.SetHorizontalScaling(ratio);
                scaled = true;
            }
        }
    }
    Canvas.MoveTextPoint(x, -r.reference.y());
    Canvas.ShowText(r.text);
    Canvas.EndText();
    if (scaled) Canvas.SetHorizontalScaling(100);
    if (spaced) Canvas.SetWordSpace(0);
    // Lines are paths, so they follow the end of the text object, and they span the target width
    // to cover fitted text. At size 15 the line is 1 thick, an underline lies 1.875 below the
    // baseline and a strike-out 5 above. The dash is reset because the last pen may have been
    // dashed.
    if (f.underline || f.strikeOut) {
        Alpha(true, r.color);
        Canvas.SetRGBStrokeColor(Bgr(r.color));
        Canvas.SetLineWidth(size / 15);
        Canvas.SetDash({}, 0);
        const auto line = [&](double dy) {
            Canvas.MoveTo(x, -r.reference.y() + dy);
            Canvas.LineTo(x + target, -r.reference.y() + dy);
            Canvas.Stroke();
        };
        if (f.underline) line(-size / 8);
        if (f.strikeOut) line(size / 3);
    }
    Canvas.GRestore();
    state_.written = saved;
}

// Glyphs of the face the writer embeds are written by number, at the layout's positions; for any
// other face the characters are shown instead. A run needs one position per glyph, but may have
// fewer cluster texts.
void TPdfEnum::Glyphs(const GlyphRun& r) {
    if (Degenerate() || r.glyphs.empty() || r.pixelSize <= 0 ||
        r.positions.size() != r.glyphs.size())
        return;
    TPdfFontStyles style = 0;
    if (r.bold) style |= PdfStyle(pfsBold);
    if (r.italic) style |= PdfStyle(pfsItalic);
    const double size = r.pixelSize;
    // Runs mostly name the face of the run before.
    RunFont& f = runFont_;
    // All five properties form the key of the cached lookup; leaving one out would reuse the font
    // of a different face.
    if (!f.known || f.style != style || f.faceIndex != r.faceIndex || f.family != r.family ||
        f.file != r.fontFile) {
        f.known = true;
        f.style = style;
        f.faceIndex = r.faceIndex;
        f.family = r.family;
        f.file = r.fontFile;
        f.font = Canvas.FindFont(r.family, style);
        auto* tt = dynamic_cast<TPdfFontTrueType*>(f.font);
        f.main = tt ? tt->WinAnsiFont() : nullptr;
        f.sys = f.main ? f.main->System() : nullptr;
        // Glyph numbers have meaning only within one face of one font file, so both must match
        // before they can be written.
        f.sameFace = f.sys && f.sys->FilePath == r.fontFile && f.sys->FaceIndex == r.faceIndex;
    }
    TPdfFont* font = f.font;
    TPdfFontTrueType* main = f.main;
    TPdfSystemFont* sys = f.sys;
    const bool sameFace = f.sameFace;
    // Moves a point to the right by a fifth of its height above the baseline, a slant of about 11
    // degrees.
    const double skew = r.syntheticItalic ? 0.2 : 0;
    if (sameFace && !r.syntheticBold) {
        // Runs of the embedded face drawn under one transform share a text object; colour and
        // font are written when they change.
        OpenText();
        FillColour(r.color);
        TPdfFontTrueType* type0 = main->EnsureUnicodeFont();
        if (text_.font != type0 || text_.size != size) {
            UseFont(type0, size);
            text_.font = type0;
            text_.size = size;
        }
        WriteGlyphs(r, *main, *sys, size, skew);
        return;
    }
    // Must come before the copy below is taken: text objects cannot nest, and closing one also
    // sets state_.written back.
    CloseText();
    const Written saved = state_.written;
    Canvas.GSave();
    WriteCm(state_.transform);
    Alpha(false, r.color);
    Canvas.SetRGBFillColor(Bgr(r.color));
    Canvas.BeginText();
    // Boldness is imitated by stroking the outlines in the text colour as well, with a line of a
    // thirtieth of the size: 0.4 at size 12.
    if (r.syntheticBold) {
        Alpha(true, r.color);
        Canvas.SetRGBStrokeColor(Bgr(r.color));
        Canvas.SetLineWidth(size / 30);
        Canvas.SetTextRenderingMode(trFillThenStroke);
    }
    if (!sameFace) {
        // The layout's face is not the one the writer embeds: the characters are written instead,
        // from the first glyph's position.
        QString text;
        for (const QString& c : r.clusters) text += c;
        UseFont(font, size);
        Canvas.SetTextMatrix(1, 0, skew, 1, r.positions[0].x(), -r.positions[0].y());
        Canvas.ShowText(text);
    } else {
        UseFont(main->EnsureUnicodeFont(), size);
        WriteGlyphs(r, *main, *sys, size, skew);
    }
    Canvas.EndText();
    Canvas.GRestore();
    state_.written = saved;
}

// Writes the run as arrays of hexadecimal strings with position corrections between them, one
// array for each stretch of glyphs on the same baseline. The caller must have opened a text object
// and selected the font that takes two-byte glyph codes.
void TPdfEnum::WriteGlyphs(const GlyphRun& r, TPdfFontTrueType& main, const TPdfSystemFont& sys,
                           double size, double skew) {
    TPdfWrite& w = Canvas.Contents()->Writer();
    // The strings' hexadecimal digits are gathered here and written in pieces.
    static constexpr char kDigits[] = "0123456789ABCDEF";
    char hex[512];
    size_t used = 0;
    // Must run before anything else writes to the page, or the gathered bytes would land after it.
    const auto flush = [&] {
        w.Add(hex, qint64(used));
        used = 0;
    };
    const size_t count = r.glyphs.size();
    const uint32_t* glyphs = r.glyphs.data();
    const QPointF* positions = r.positions.data();
    const QString* clusters = r.clusters.data();
    const size_t clusterCount = r.clusters.size();
    const char32_t* chars = main.GlyphChars();
    std::bitset<65536>& charUsed = main.GlyphsOfCharUsed();
    size_t advanceCount = 0;
    const int* advances = sys.AdvanceTable(advanceCount);
    static const QString kNoText;
    // At size 20, one pixel is 50 thousandths of an em, and an advance of 1024 in a font of 2048
    // units per em is 10 pixels.
    const double toThousandths = 1000.0 / size, toPixels = size / sys.UnitsPerEm;
    // Glyphs the font places where the layout did share one string.
    bool inString = false;
    double penX = 0;
    for (size_t k = 0; k < count; ++k) {
        // Sixteen bits match the four digits written per glyph and keep the index within the used
        // set of 65536.
        const uint16_t g = uint16_t(glyphs[k]);
        const QString& text = k < clusterCount ? clusters[k] : kNoText;
        const char32_t mapped = chars[g];
        // A glyph of its own character is extracted as that character; ligatures and shaped
        // forms as the characters they stand for.
        const qsizetype length = text.size();
        // The cluster's one character, with a surrogate pair counted as one; 0 when the text is
        // empty or holds several.
        const char32_t single =
            length == 1 ? text[0].unicode()
            : length == 2 && text[0].isHighSurrogate() && text[1].isLowSurrogate()
                ? QChar::surrogateToUcs4(text[0], text[1])
                : 0;
        // A glyph without cluster text also counts as its mapped character. The bit set saves the
        // lookup for characters already recorded.
        if (mapped && (length == 0 || single == mapped)) {
            if (!charUsed[g]) {
                main.FindOrAddUsedWideChar(mapped);
                charUsed[g] = true;
            }
        } else {
            main.AddUsedGlyph(g, text);
        }
        const QPointF p = positions[k];
        // Corrections inside an array move along the baseline, so a change of height needs a new
        // text matrix.
        if (k == 0 || std::abs(p.y() - positions[k - 1].y()) > 1e-6) {
            // A new line of the run: its own positioned string.
            if (inString) hex[used++] = '>';
            if (k > 0) {
                flush();
                w.Add("] TJ\n");
            }
            Canvas.SetTextMatrix(1, 0, skew, 1, p.x(), -p.y());
            hex[used++] = '[';
            inString = false;
            penX = p.x();
        } else {
            // Where the font would put the glyph, against where the layout placed it;
            // differences below a tenth of a thousandth of an em are not written.
            const double adjust = (penX - p.x()) * toThousandths;
            if (std::abs(adjust) >= 0.1) {
                // PDF subtracts these numbers: at size 20, with the pen at 110 and the glyph at
                // 111, -50 is written and the pen moves right by 1. The pen follows the rounded
                // number, the one a reader applies, so rounding errors do not add up along the
                // line.
                const double written = std::round(adjust * 100) / 100;
                if (inString) hex[used++] = '>';
                inString = false;
                hex[used++] = ' ';
                flush();
                w.AddWithSpace(written);
                penX -= written * size / 1000.0;
            }
        }
        // At most 504 bytes remain after this. A bracket and four digits make 509, and the closing
        // bracket and space of the next round make 511, within the 512 of the buffer.
        if (used > sizeof hex - 8) flush();
        if (!inString) hex[used++] = '<';
        inString = true;
        hex[used] = kDigits[g >> 12];
        hex[used + 1] = kDigits[(g >> 8) & 15];
        hex[used + 2] = kDigits[(g >> 4) & 15];
        hex[used + 3] = kDigits[g & 15];
        used += 4;
        // The table may be shorter than the font's glyph range or have gaps; those advances are
        // asked for singly.
        int advance = g < advanceCount ? advances[g] : TPdfSystemFont::kNoAdvance;
        if (advance == TPdfSystemFont::kNoAdvance) advance = sys.Advance(g);
        penX += advance * toPixels;
    }
    if (inString) hex[used++] = '>';
    flush();
    if (count > 0) w.Add("] TJ\n");
}

// Keeps the open text object while the transform is the same, since its matrix was written when it
// was opened; a changed transform starts a new one.
void TPdfEnum::OpenText() {
    if (text_.open && text_.transform == state_.transform) return;
    CloseText();
    // Copied after CloseText, which itself changes state_.written, and before the save whose
    // restore brings these values back.
    text_.saved = state_.written;
    Canvas.GSave();
    WriteCm(state_.transform);
    Canvas.BeginText();
    text_.open = true;
    text_.transform = state_.transform;
    // The restore that ended the last text dropped its font, so the next run must select one
    // again.
    text_.font = nullptr;
}

void TPdfEnum::CloseText() {
    if (!text_.open) return;
    // Cleared first, so that the cleanup in Play does not end the same text twice if a call below
    // throws.
    text_.open = false;
    Canvas.EndText();
    Canvas.GRestore();
    // Only the record of written values goes back; a pen, brush, font or transform set while the
    // text was open stays.
    state_.written = text_.saved;
}

void TPdfEnum::UseFont(TPdfFont* font, double size) {
    if (!font) return;
    // The page's font is not reset by the restore that ends each text: an unchanged one is
    // written too.
    const TPdfPage* page = Canvas.Page();
    if (page->Font() == font && page->FontSize() == size)
        Canvas.SetFontAndSize(font->ShortCut(), size);
    else
        Canvas.SetPDFFont(font, size);
}

void TPdfEnum::Comment(const pagerecord::Comment& r) {
    TPdfDocument* doc = Canvas.Doc();
    try {
        switch (r.kind) {
            case pagerecord::Comment::Outline: {
                const QString title = r.text.trimmed();
                // A title of blanks makes no outline entry. Of the position just the height on the
                // page is used.
                if (!title.isEmpty()) doc->CreateOutline(title, r.level, Map(r.position).y());
                break;
            }
            case pagerecord::Comment::Bookmark:
                doc->CreateBookMark(Map(r.position).y(), r.text);
                break;
            case pagerecord::Comment::Link:
            case pagerecord::Comment::LinkNoBorder: {
                // Mapping turns y around, and a transform may mirror x, so the smaller and larger
                // values are sorted out again for the link's rectangle.
                const QPointF a = Map(r.rect.topLeft()), b = Map(r.rect.bottomRight());
                TPdfRect rect{float(std::min(a.x(), b.x())), float(std::min(a.y(), b.y())),
                              float(std::max(a.x(), b.x())), float(std::max(a.y(), b.y()))};
                doc->CreateLink(rect, r.text, abSolid, r.kind == pagerecord::Comment::Link ? 1 : 0);
                break;
            }
        }
    } catch (...) {
        // A repeated bookmark or any other failure of a comment leaves the page as it is.
    }
}

// Holds a beginning back until something is drawn, so that an element without content leaves
// nothing on the page. An End cancels a beginning still held back, or else closes the innermost
// written one.
void TPdfEnum::Mark(const pagerecord::Mark& r) {
    // A document that is not tagged keeps its pages as they were.
    TPdfDocument* doc = Canvas.Doc();
    if (!doc || !doc->Structure() || !Canvas.Contents()) return;
    if (r.kind == pagerecord::Mark::End) {
        if (pendingMark_) {
            pendingMark_.reset();  // nothing drawn in it
            return;
        }
        if (marks_ == 0) return;  // nothing open: ignored
        --marks_;
        Canvas.Contents()->Writer().Add("EMC\n");
        return;
    }
    // An enclosing mark still held back is written before the new one takes its place, so the
    // sequences nest in the order of the records.
    WritePendingMark();
    pendingMark_ = r;
}

void TPdfEnum::WritePendingMark() {
    if (!pendingMark_) return;
    const pagerecord::Mark r = std::move(*pendingMark_);
    pendingMark_.reset();
    TPdfDocument* doc = Canvas.Doc();
    TPdfWrite& w = Canvas.Contents()->Writer();
    QByteArray type;
    const int mcid =
        r.kind == pagerecord::Mark::Begin
            ? doc->Structure()->Open(r.path, r.alt, int(doc->RawPages().size()) - 1, type)
            : -1;
    // Content of no element is an artifact, so that the End still has its sequence to close;
    // an artifact's one step may name its kind.
    const QByteArray kind = r.kind == pagerecord::Mark::Artifact && r.path.size() == 1
                                ? r.path.front().type
                                : QByteArray();
    // A paragraph with identifier 0 and type P gives "/P", a dictionary with MCID 0 and BDC. Only
    // the three artifact kinds tested below are named in the file. BDC and BMC are both ended by
    // EMC, so one counter serves for all.
    if (mcid >= 0)
        w.Add("/" + type + " <</MCID " + QByteArray::number(mcid) + ">> BDC\n");
    else if (kind == "Pagination" || kind == "Layout" || kind == "Page")
        w.Add("/Artifact <</Type /" + kind + ">> BDC\n");
    else
        w.Add("/Artifact BMC\n");
    ++marks_;
}

// Uses a new player for each call, so no pen, font or transform carries over from one record to
// the next.
void RenderMetaFile(TPdfCanvas& canvas, const TPageRecord& MF, double ScaleX, double ScaleY,
                    double XOff, double YOff, TPdfTextPositioning TextPositioning,
                    double KerningHScaleBottom, double KerningHScaleTop,
                    TPdfCanvasRenderMetaFileTextClipping TextClipping) {
    TPdfEnum player(canvas, MF, ScaleX, ScaleY, XOff, YOff, TextPositioning, KerningHScaleBottom,
                    KerningHScaleTop, TextClipping);
    player.Play();
}

// ---- the document drawn with QPainter

TPdfDocumentGDI::~TPdfDocumentGDI() {
    // A QPainter must end before its paint device is destroyed, and the recorder is that device.
    if (painter_) painter_->end();
}

// Needs a recorder, which the callers test for. The painter ends before the record is taken, and
// the next VCLCanvas call starts a new recording.
TPageRecord TPdfDocumentGDI::EndDrawing() {
    if (painter_) painter_->end();
    painter_.reset();
    TPageRecord record = recorder_->Take();
    recorder_.reset();
    return record;
}

void TPdfDocumentGDI::FinishPage() {
    // A recorder exists only while a page is being drawn, and its record goes into the slot of the
    // last page added; a page must therefore be added before drawing.
    if (recorder_) compressed_.back() = EndDrawing().Compressed();
}

TPdfPage* TPdfDocumentGDI::AddPage() {
    // Comes first so that the drawing is stored in the old page's slot, before the new page gets
    // its own. A slot left empty means nothing to play.
    FinishPage();
    TPdfPage* page = TPdfDocument::AddPage();
    compressed_.emplace_back();
    return page;
}

QSize TPdfDocumentGDI::VCLCanvasSize() const {
    TPdfPage* page = Canvas()->Page();
    const int dpi = ScreenLogPixels();
    // Points to pixels with the fraction dropped: at 96 dpi, a page of 595 by 842 points gives 793
    // by 1122.
    return QSize(page->PageWidth() * dpi / 72, page->PageHeight() * dpi / 72);
}

// Creates the painter at the first call for a page and then returns the same one. The document
// owns it and destroys it when a page is added or the document is saved or flushed, so callers
// must ask again after that.
QPainter* TPdfDocumentGDI::VCLCanvas() {
    const QSize size = VCLCanvasSize();
    if (!painter_) {
        recorder_ = std::make_unique<TPageRecorder>(QSizeF(size), ScreenLogPixels());
        painter_ = std::make_unique<QPainter>(recorder_.get());
    }
    return painter_.get();
}

void TPdfDocumentGDI::Play(const TPageRecord& record) {
    RenderMetaFile(*Canvas(), record, 1, 0, 0, 0, UseMetaFileTextPositioning, KerningHScaleBottom,
                   KerningHScaleTop, UseMetaFileTextClipping);
}

void TPdfDocumentGDI::RenderPage(size_t index) {
    // The record is played onto the canvas's current page, which the caller must have selected.
    if (index >= compressed_.size() || compressed_[index].isEmpty()) return;
    TPageRecord record;
    if (record.LoadCompressed(compressed_[index])) Play(record);
    // Emptied even when the record could not be loaded; a second save or flush then does not draw
    // the page twice.
    compressed_[index].clear();
}

void TPdfDocumentGDI::SaveToStreamDirectPageFlush(bool FlushCurrentPageNow) {
    // The last page's drawing must be in its content stream before the base class writes that page
    // out.
    if (!compressed_.empty()) {
        if (recorder_) {
            // The page still drawn is played as it is: kept no longer, it is not deflated.
            compressed_.back().clear();
            Play(EndDrawing());
        } else {
            RenderPage(compressed_.size() - 1);
        }
    }
    TPdfDocument::SaveToStreamDirectPageFlush(FlushCurrentPageNow);
}

void TPdfDocumentGDI::SaveToStream(QIODevice* stream, const QDateTime& ForceModDate) {
    FinishPage();
    // Each page's record is played into its own content stream.
    const std::vector<TPdfPage*>& pages = RawPages();
    // Stops at the shorter of the two lists, as slots and pages are matched by index.
    for (size_t k = 0; k < pages.size() && k < compressed_.size(); ++k) {
        if (compressed_[k].isEmpty()) continue;
        Canvas()->SetPage(pages[k]);
        RenderPage(k);
    }
    // Makes the last page current again, as it was while the pages were being added.
    if (!pages.empty()) Canvas()->SetPage(pages.back());
    TPdfDocument::SaveToStream(stream, ForceModDate);
}

}  // namespace fxn
