// The rules of the image map editor without its widgets: the shapes in object order (each with
// its box or points, title and link), the shape list's entries, the selected shape and what the
// property panel shows of it, and the edits the panel makes. The image map text is read and
// written through u_Fxn_ImageMapText.
//
// Choices made here:
// - A circle keeps its box (always as wide as high); the text stores its centre and radius, so
//   an odd width comes back one pixel narrower.
// - Titles and links keep every character and are cut to 255 UTF-16 units without splitting a
//   surrogate pair.
// - Resize handles: a rectangle's four corners (the opposite corner stays, the box keeps at least
//   one pixel each way), a circle's point on the right of its centre (the centre stays, the
//   radius is the distance to the drop, at least 1), a polygon's points (kept inside the
//   picture). A drag is one resize, applied when the handle is dropped.
#pragma once

#include <QPolygon>
#include <QRect>
#include <QString>
#include <QStringList>

#include <vector>

#include "editor/u_Fxn_ImageMapText.h"

namespace fxn {

struct TFxnMapShape {
    using TKind = TFxnImageMapShape::TKind;
    TKind Kind = TKind::Rectangle;
    QRect Box;        // rectangle and circle, in picture pixels
    QPolygon Points;  // polygon
    QString Title;
    QString Link;
    bool operator==(const TFxnMapShape&) const = default;
};

// The shapes of a text as the editor holds them, and back.
std::vector<TFxnMapShape> FxnMapShapesOf(const std::vector<TFxnImageMapShape>& aShapes);
std::vector<TFxnImageMapShape> FxnImageMapShapesOf(const std::vector<TFxnMapShape>& aShapes);

// A text cut to the longest title or link a shape keeps.
QString FxnImageMapCut(const QString& aText);

class TFxnImageMapEditorLogic {
public:
    // What the property panel shows.
    struct TPanel {
        bool ShapeGroup = false, RectangleGroup = false, CircleGroup = false;
        QString Title;
        QString LinkLabel;
        int Top = 0, Left = 0, Bottom = 0, Right = 0, Radius = 0;
        int ShapeIndex = -1;
    };

    // Replaces the shapes by those of the text; false (with the shapes read so far kept) when
    // the text was malformed.
    bool Load(const QString& aText);
    QString Text() const;

    const std::vector<TFxnMapShape>& Shapes() const { return FShapes; }
    // The shape list: "Rectangle #1", "Circle #1", "Rectangle #2" ...
    QStringList ShapeList() const;

    // A shape drawn in the view, set up as a new one (empty title and link; a circle as high as
    // wide); answers its index.
    int Add(TFxnMapShape aShape);
    // Removes the shapes, last selected first; the selection becomes empty.
    void Remove(const std::vector<int>& aSelected);
    // The view moved or resized a shape.
    void SetGeometry(int anIndex, const QRect& aBox, const QPolygon& aPoints = {});

    // The picture's rectangle: polygon points dragged by their handles stay inside it (none
    // set: no limit).
    void SetPictureRect(const QRect& aRect) { FPicture = aRect; }
    // The resize handles of a shape, in picture pixels: a rectangle's corners (top left, top
    // right, bottom right, bottom left), a circle's radius point, a polygon's points; none for
    // an index out of range.
    std::vector<QPoint> Handles(int anIndex) const;
    // The handle of a shape within aTolerance pixels of a point (the nearest), else -1.
    int HandleAt(int anIndex, const QPoint& aPos, int aTolerance) const;
    // Drops a shape's handle at a point; false when nothing changed (no such shape or handle,
    // or the same geometry).
    bool Resize(int anIndex, int aHandle, const QPoint& aTo);

    // The view's selection changed: the selected shape is the only selected one, else none.
    void SetSelection(const std::vector<int>& aSelected);
    int Selected() const { return FSelected; }
    TPanel Panel() const;

    // Panel edits on the selected shape (nothing without one).
    void SetTitle(const QString& aTitle);
    void SetLink(const QString& aLink);
    void SetTop(int aValue);
    void SetLeft(int aValue);
    void SetBottom(int aValue);
    void SetRight(int aValue);
    void SetRadius(int aValue);

    // The label of a link: its readable description, "Click to change..." when blank.
    static QString LinkLabel(const QString& aLink);

private:
    TFxnMapShape* selected();
    std::vector<TFxnMapShape> FShapes;
    int FSelected = -1;
    QRect FPicture;
};

}  // namespace fxn
