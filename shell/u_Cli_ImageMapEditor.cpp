// The image map editor's rules.
#include "shell/u_Cli_ImageMapEditor.h"

#include <algorithm>

#include "core/Fxn.Cli.Services.Localization.h"
#include "editor/u_Fxn_EditorHelper.h"

namespace fxn {

using K = TFxnImageMapShape::TKind;

// Holds the shapes of an image map while they are edited and converts them from and to their
// stored text. Load reads the text into shapes that carry a box or a list of points, the setters
// change the one selected shape, and Text converts everything back. Panel gives the values to show
// for the selection. The selection is an index into the shapes, with -1 for none or several, and
// it is reset whenever shapes are replaced or removed.
QString FxnImageMapCut(const QString& aText) {
    if (aText.size() <= kFxnImageMapTextMax) return aText;
    qsizetype n = kFxnImageMapTextMax;
    // A cut between the two halves of a surrogate pair would leave a broken character, so the
    // first half goes too and the result is one unit shorter.
    if (aText[n - 1].isHighSurrogate()) --n;
    return aText.left(n);
}

std::vector<TFxnMapShape> FxnMapShapesOf(const std::vector<TFxnImageMapShape>& aShapes) {
    std::vector<TFxnMapShape> out;
    for (const TFxnImageMapShape& s : aShapes) {
        // Titles and links are cut on loading, as the setters do, so the edited shapes keep to the
        // same limit wherever their text came from.
        TFxnMapShape m{.Kind = s.Kind, .Title = FxnImageMapCut(s.Title), .Link = FxnImageMapCut(s.Link)};
        switch (s.Kind) {
        // Stored edges become position and size: left 10 and right 50 give x 10 and width 40.
        case K::Rectangle: m.Box = QRect(s.Left, s.Top, s.Right - s.Left, s.Bottom - s.Top); break;
        case K::Circle:
            // The circle becomes the square around it: centre 50,40 with radius 10 gives a box at
            // 40,30 of 20 x 20.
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

std::vector<TFxnImageMapShape> FxnImageMapShapesOf(const std::vector<TFxnMapShape>& aShapes) {
    std::vector<TFxnImageMapShape> out;
    for (const TFxnMapShape& m : aShapes) {
        TFxnImageMapShape s{.Kind = m.Kind, .Title = m.Title, .Link = m.Link};
        switch (m.Kind) {
        case K::Rectangle:
            s.Left = m.Box.x();
            s.Top = m.Box.y();
            // Uses x plus width because QRect::right() is one less: x 10 and width 40 must give
            // back 50, not 49.
            s.Right = m.Box.x() + m.Box.width();
            s.Bottom = m.Box.y() + m.Box.height();
            break;
        case K::Circle: {
            // Only the width counts. An odd width loses a pixel: 21 at x 40 gives radius 10 and
            // centre 50, which loads again as a box 20 wide.
            const int half = m.Box.width() / 2;  // towards zero
            s.X = m.Box.x() + half;
            s.Y = m.Box.y() + half;
            s.Radius = half;
            break;
        }
        case K::Polygon: s.Points.assign(m.Points.begin(), m.Points.end()); break;
        }
        out.push_back(std::move(s));
    }
    return out;
}

// Takes over whatever shapes were read even if the reading was not complete; the result lets the
// caller tell the user.
bool TFxnImageMapEditorLogic::Load(const QString& aText) {
    const TFxnImageMapReading reading = FxnReadImageMapText(aText);
    FShapes = FxnMapShapesOf(reading.Shapes);
    FSelected = -1;
    return reading.Complete;
}

QString TFxnImageMapEditorLogic::Text() const {
    return FxnWriteImageMapText(FxnImageMapShapesOf(FShapes));
}

// Numbers the shapes per kind in list order, for example "Rectangle #1", "Circle #1", "Rectangle
// #2". The numbers are counted anew on each call, so they move up after a removal.
QStringList TFxnImageMapEditorLogic::ShapeList() const {
    QStringList out;
    int counts[3] = {0, 0, 0};
    for (const TFxnMapShape& s : FShapes) {
        static const char* const kNames[] = {"Rectangle", "Circle", "Polygon"};
        // The kind's value indexes both the names and the counters, so their order has to follow
        // TKind.
        const int k = int(s.Kind);
        out << QStringLiteral("%1 #%2").arg(FxnTr(kNames[k])).arg(++counts[k]);
    }
    return out;
}

// A new shape starts without title and link, whatever the caller passed. The returned index is not
// selected here; that takes a call of SetSelection.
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
    // A repeated index would otherwise erase the shape that moved into the freed place.
    order.erase(std::unique(order.begin(), order.end()), order.end());
    // Goes from the highest index down so that the remaining ones stay right: for 3, 1, 1 it
    // erases 3 and then 1. Indexes outside the list are skipped.
    for (auto i = order.rbegin(); i != order.rend(); ++i)
        if (*i >= 0 && *i < int(FShapes.size())) FShapes.erase(FShapes.begin() + *i);
    FSelected = -1;
}

// A polygon takes only the points and the other kinds only the box. A circle's height is made to
// follow its width, so the box stays square.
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

void TFxnImageMapEditorLogic::SetSelection(const std::vector<int>& aSelected) {
    FSelected = aSelected.size() == 1 && aSelected[0] >= 0 && aSelected[0] < int(FShapes.size())
                    ? aSelected[0]
                    : -1;
}

QString TFxnImageMapEditorLogic::LinkLabel(const QString& aLink) {
    // A link of blanks only counts as no link and shows the prompt.
    if (aLink.trimmed().isEmpty()) return FxnTr("Click to change...");
    return TFxnEditorHelper::GetHyperlinkDetailedTextFromString(aLink);
}

TFxnImageMapEditorLogic::TPanel TFxnImageMapEditorLogic::Panel() const {
    TPanel p;
    // With no single shape selected the panel keeps its default values.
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
        p.Top = s.Box.y();
        p.Left = s.Box.x();
        p.Radius = s.Box.width() / 2;
    }
    return p;
}

// The pointer leads into the vector, so do not hold it over a call that adds, removes or loads
// shapes.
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
    // Moves the whole shape and keeps its size: top 20 and height 30 set to 5 puts the bottom at
    // 35. Setting the bottom first and the top afterwards therefore shifts the bottom again.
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
    // Here the top stays and the height changes, unlike in SetTop.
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
    // The box's top left corner stays, so the centre moves: a box at 40,30 going from radius 10 to
    // 15 moves its centre from 50,40 to 55,45.
    s->Box.setWidth(2 * aValue);
    s->Box.setHeight(2 * aValue);
}

}  // namespace fxn
