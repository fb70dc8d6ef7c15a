// The image map editor's rules.
#include "shell/editor/u_Cli_ImageMapEditor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/Fxn.Cli.Services.Localization.h"
#include "editor/u_Fxn_EditorHelper.h"

namespace fxn {

using K = TFxnImageMapShape::TKind;

QString FxnImageMapCut(const QString& aText) {
    if (aText.size() <= kFxnImageMapTextMax) return aText;
    qsizetype n = kFxnImageMapTextMax;
    // If the last unit kept is the first half of a surrogate pair, its second half lies beyond the
    // cut. Dropping it gives 254 units instead of 255.
    if (aText[n - 1].isHighSurrogate()) --n;
    return aText.left(n);
}

std::vector<TFxnMapShape> FxnMapShapesOf(const std::vector<TFxnImageMapShape>& aShapes) {
    std::vector<TFxnMapShape> out;
    for (const TFxnImageMapShape& s : aShapes) {
        TFxnMapShape m{
            .Kind = s.Kind, .Title = FxnImageMapCut(s.Title), .Link = FxnImageMapCut(s.Link)};
        switch (s.Kind) {
            case K::Rectangle:
                // Right and Bottom are edges, not last pixels: Left 10 and Right 50 give a width
                // of 40. QRect::right() would answer 49 for that box, so the code here computes
                // x() + width() instead.
                m.Box = QRect(s.Left, s.Top, s.Right - s.Left, s.Bottom - s.Top);
                break;
            case K::Circle:
                // A centre of (50, 40) with radius 10 becomes a box at (40, 30), 20 wide and 20
                // high.
                m.Box = QRect(s.X - s.Radius, s.Y - s.Radius, 2 * s.Radius, 2 * s.Radius);
                break;
            case K::Polygon:
                for (const QPoint& p : s.Points) m.Points << p;
                break;
        }
        out.push_back(std::move(m));
    }
    return out;
}

// Titles and links are copied without another cut, since Load, SetTitle and SetLink shorten them
// on the way in and Add clears them.
std::vector<TFxnImageMapShape> FxnImageMapShapesOf(const std::vector<TFxnMapShape>& aShapes) {
    std::vector<TFxnImageMapShape> out;
    for (const TFxnMapShape& m : aShapes) {
        TFxnImageMapShape s{.Kind = m.Kind, .Title = m.Title, .Link = m.Link};
        switch (m.Kind) {
            case K::Rectangle:
                s.Left = m.Box.x();
                s.Top = m.Box.y();
                s.Right = m.Box.x() + m.Box.width();
                s.Bottom = m.Box.y() + m.Box.height();
                break;
            case K::Circle: {
                // A box at x 40 with width 21 gives half 10, so X is 50 and the radius 10; reading
                // that back makes a box 20 wide.
                const int half = m.Box.width() / 2;  // towards zero
                s.X = m.Box.x() + half;
                s.Y = m.Box.y() + half;
                s.Radius = half;
                break;
            }
            case K::Polygon:
                s.Points.assign(m.Points.begin(), m.Points.end());
                break;
        }
        out.push_back(std::move(s));
    }
    return out;
}

bool TFxnImageMapEditorLogic::Load(const QString& aText) {
    const TFxnImageMapReading reading = FxnReadImageMapText(aText);
    FShapes = FxnMapShapesOf(reading.Shapes);
    // An index into the old list means nothing for the new one. The picture rectangle stays as it
    // was set.
    FSelected = -1;
    return reading.Complete;
}

QString TFxnImageMapEditorLogic::Text() const {
    return FxnWriteImageMapText(FxnImageMapShapesOf(FShapes));
}

QStringList TFxnImageMapEditorLogic::ShapeList() const {
    QStringList out;
    int counts[3] = {0, 0, 0};
    for (const TFxnMapShape& s : FShapes) {
        static const char* const kNames[] = {"Rectangle", "Circle", "Polygon"};
        // The kind's value indexes both the names and the counters, so the order of kNames has to
        // follow the enum. Numbers are counted afresh at each call, so removing "Circle #1" turns
        // "Circle #2" into "Circle #1".
        const int k = int(s.Kind);
        out << QStringLiteral("%1 #%2").arg(FxnTr(kNames[k])).arg(++counts[k]);
    }
    return out;
}

int TFxnImageMapEditorLogic::Add(TFxnMapShape aShape) {
    aShape.Title.clear();
    aShape.Link.clear();
    if (aShape.Kind == K::Circle) aShape.Box.setHeight(aShape.Box.width());
    FShapes.push_back(std::move(aShape));
    return int(FShapes.size()) - 1;
}

void TFxnImageMapEditorLogic::Remove(const std::vector<int>& aSelected) {
    std::vector<int> order = aSelected;
    std::sort(order.begin(), order.end());
    // Duplicates must go, or the second erase would take the shape that moved into the gap. {1, 3,
    // 1} becomes {1, 3}, and 3 is erased before 1 so that the lower index still fits.
    order.erase(std::unique(order.begin(), order.end()), order.end());
    for (auto i = order.rbegin(); i != order.rend(); ++i)
        if (*i >= 0 && *i < int(FShapes.size())) FShapes.erase(FShapes.begin() + *i);
    FSelected = -1;
}

// A polygon takes the points and ignores the box; the other kinds take the box and ignore the
// points. An index out of range changes nothing.
void TFxnImageMapEditorLogic::SetGeometry(int anIndex, const QRect& aBox, const QPolygon& aPoints) {
    if (anIndex < 0 || anIndex >= int(FShapes.size())) return;
    TFxnMapShape& s = FShapes[size_t(anIndex)];
    if (s.Kind == K::Polygon) {
        s.Points = aPoints;
    } else {
        s.Box = aBox;
        if (s.Kind == K::Circle) s.Box.setHeight(s.Box.width());
    }
}

std::vector<QPoint> TFxnImageMapEditorLogic::Handles(int anIndex) const {
    if (anIndex < 0 || anIndex >= int(FShapes.size())) return {};
    const TFxnMapShape& s = FShapes[size_t(anIndex)];
    const QRect& b = s.Box;
    switch (s.Kind) {
        case K::Rectangle:
            return {b.topLeft(), QPoint(b.x() + b.width(), b.y()),
                    QPoint(b.x() + b.width(), b.y() + b.height()),
                    QPoint(b.x(), b.y() + b.height())};
        case K::Circle: {
            // Twice the halved width is used, not the width itself, so the handle of a circle 21
            // wide sits at x + 20, exactly one radius from the centre that Resize computes.
            const int r = b.width() / 2;
            return {QPoint(b.x() + 2 * r, b.y() + r)};
        }
        case K::Polygon:
            return {s.Points.begin(), s.Points.end()};
    }
    return {};
}

int TFxnImageMapEditorLogic::HandleAt(int anIndex, const QPoint& aPos, int aTolerance) const {
    int best = -1;
    int bestDistance = 0;
    const std::vector<QPoint> handles = Handles(anIndex);
    for (int i = 0; i < int(handles.size()); ++i) {
        const QPoint d = handles[size_t(i)] - aPos;
        // The larger of the two offsets counts, so the catch area is a square: with a tolerance of
        // 3, a point 3 across and 3 down still hits. At equal distances the earlier handle wins.
        const int distance = std::max(std::abs(d.x()), std::abs(d.y()));
        if (distance <= aTolerance && (best < 0 || distance < bestDistance)) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

bool TFxnImageMapEditorLogic::Resize(int anIndex, int aHandle, const QPoint& aTo) {
    if (anIndex < 0 || anIndex >= int(FShapes.size())) return false;
    TFxnMapShape& s = FShapes[size_t(anIndex)];
    const int count = int(Handles(anIndex).size());
    if (aHandle < 0 || aHandle >= count) return false;
    const TFxnMapShape before = s;
    switch (s.Kind) {
        // Handles run clockwise from the top left, so 0 and 3 move the left edge and 0 and 1 the
        // top. With edges at 10 and 50, dragging handle 0 to x 70 stops the left edge at 49.
        case K::Rectangle: {
            int left = s.Box.x(), top = s.Box.y();
            int right = left + s.Box.width(), bottom = top + s.Box.height();
            // The dragged corner moves; it stops one pixel short of the opposite one.
            if (aHandle == 0 || aHandle == 3)
                left = std::min(aTo.x(), right - 1);
            else
                right = std::max(aTo.x(), left + 1);
            if (aHandle == 0 || aHandle == 1)
                top = std::min(aTo.y(), bottom - 1);
            else
                bottom = std::max(aTo.y(), top + 1);
            s.Box = QRect(left, top, right - left, bottom - top);
            break;
        }
        case K::Circle: {
            const int half = s.Box.width() / 2;
            const QPoint centre(s.Box.x() + half, s.Box.y() + half);
            const QPoint d = aTo - centre;
            // A drop 3 across and 4 down from the centre gives radius 5; a drop on the centre
            // itself gives 1, so the circle never collapses.
            const int r = std::max(1, int(std::lround(std::hypot(double(d.x()), double(d.y())))));
            s.Box = QRect(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
            break;
        }
        case K::Polygon: {
            QPoint p = aTo;
            // A default QRect is invalid and sets no limit. right() and bottom() are the last
            // pixels inside, so a picture 100 wide starting at 0 holds points up to x 99.
            if (FPicture.isValid())
                p = QPoint(std::clamp(p.x(), FPicture.left(), FPicture.right()),
                           std::clamp(p.y(), FPicture.top(), FPicture.bottom()));
            s.Points[aHandle] = p;
            break;
        }
    }
    return !(s == before);
}

// FSelected is either -1 or a valid index. Load and Remove reset it and Add appends behind it,
// which is why Panel and selected() index the shapes without a further check.
void TFxnImageMapEditorLogic::SetSelection(const std::vector<int>& aSelected) {
    FSelected = aSelected.size() == 1 && aSelected[0] >= 0 && aSelected[0] < int(FShapes.size())
                    ? aSelected[0]
                    : -1;
}

QString TFxnImageMapEditorLogic::LinkLabel(const QString& aLink) {
    if (aLink.trimmed().isEmpty()) return FxnTr("Click to change...");
    return TFxnEditorHelper::GetHyperlinkDetailedTextFromString(aLink);
}

TFxnImageMapEditorLogic::TPanel TFxnImageMapEditorLogic::Panel() const {
    TPanel p;
    if (FSelected < 0) return p;
    const TFxnMapShape& s = FShapes[size_t(FSelected)];
    p.ShapeGroup = true;
    p.RectangleGroup = s.Kind == K::Rectangle;
    p.CircleGroup = s.Kind == K::Circle;
    p.Title = s.Title;
    p.LinkLabel = LinkLabel(s.Link);
    p.ShapeIndex = FSelected;
    if (s.Kind == K::Rectangle) {
        p.Top = s.Box.y();
        p.Left = s.Box.x();
        p.Right = s.Box.x() + s.Box.width();
        p.Bottom = s.Box.y() + s.Box.height();
    } else if (s.Kind == K::Circle) {
        // A circle reports its box's top and left, not its centre; Bottom and Right keep their
        // zeros.
        p.Top = s.Box.y();
        p.Left = s.Box.x();
        p.Radius = s.Box.width() / 2;
    }
    return p;
}

// The pointer leads into FShapes, so it is good only until the list next grows or shrinks.
TFxnMapShape* TFxnImageMapEditorLogic::selected() {
    return FSelected < 0 ? nullptr : &FShapes[size_t(FSelected)];
}

void TFxnImageMapEditorLogic::SetTitle(const QString& aTitle) {
    if (TFxnMapShape* s = selected()) s->Title = FxnImageMapCut(aTitle);
}

void TFxnImageMapEditorLogic::SetLink(const QString& aLink) {
    if (TFxnMapShape* s = selected()) s->Link = FxnImageMapCut(aLink);
}

void TFxnImageMapEditorLogic::SetTop(int aValue) {
    TFxnMapShape* s = selected();
    if (!s || s->Kind == K::Polygon) return;
    // Moving keeps the height, so the bottom edge follows: top 10 and height 30 with a new top of
    // 20 put the bottom at 50. SetBottom, by contrast, keeps the top and changes the height.
    s->Box.moveTop(aValue);
}

void TFxnImageMapEditorLogic::SetLeft(int aValue) {
    TFxnMapShape* s = selected();
    if (!s || s->Kind == K::Polygon) return;
    s->Box.moveLeft(aValue);
}

void TFxnImageMapEditorLogic::SetBottom(int aValue) {
    TFxnMapShape* s = selected();
    if (!s || s->Kind != K::Rectangle) return;
    s->Box.setHeight(aValue - s->Box.y());
}

void TFxnImageMapEditorLogic::SetRight(int aValue) {
    TFxnMapShape* s = selected();
    if (!s || s->Kind != K::Rectangle) return;
    s->Box.setWidth(aValue - s->Box.x());
}

void TFxnImageMapEditorLogic::SetRadius(int aValue) {
    TFxnMapShape* s = selected();
    if (!s || s->Kind != K::Circle) return;
    // The top left corner stays, so the centre moves: a box at x 40 going from radius 10 to 15
    // shifts its centre from 50 to 55. Dragging the handle in Resize keeps the centre instead.
    s->Box.setWidth(2 * aValue);
    s->Box.setHeight(2 * aValue);
}

}  // namespace fxn
