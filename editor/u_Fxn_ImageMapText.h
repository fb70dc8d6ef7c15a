// The image map text: the shapes of an image map (rectangles, circles, polygons, each with a
// title and a link) as one text of fields joined by "|", where a field holding "|" or a double
// quote is written between double quotes with its inner quotes doubled. The one reader and
// writer of that text, for the image map editor, the library item dialog and the HTML writers.
//
// Choices made here:
// - Coordinates that are not integers read as 0; titles and links keep every character and are
//   cut to 255 UTF-16 units without splitting a surrogate pair.
// - A field at a shape's start other than "R", "C" or "P", a shape whose fields run past the
//   end, or a polygon count below 0 or above the fields left ends the reading (before anything
//   is allocated for it); the shapes read so far stay and the result says it is incomplete.
#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>

#include <vector>

namespace fxn {

struct TFxnImageMapShape {
    enum class TKind { Rectangle, Circle, Polygon };
    TKind Kind = TKind::Rectangle;
    // Rectangle: Left, Top, Right, Bottom; circle: X, Y (the centre) and Radius.
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int X = 0, Y = 0, Radius = 0;
    std::vector<QPoint> Points;  // polygon
    QString Title;
    QString Link;
    bool operator==(const TFxnImageMapShape&) const = default;
};

struct TFxnImageMapReading {
    std::vector<TFxnImageMapShape> Shapes;
    bool Complete = true;
};

// The longest title or link a shape keeps.
inline constexpr int kFxnImageMapTextMax = 255;

// The fields of the text: split at "|", quoted fields taken back without their quotes.
QStringList FxnSplitImageMapFields(const QString& aText);
// The text of the fields (quoted where needed).
QString FxnJoinImageMapFields(const QStringList& aFields);

TFxnImageMapReading FxnReadImageMapText(const QString& aText);
QString FxnWriteImageMapText(const std::vector<TFxnImageMapShape>& aShapes);

// The message told when a reading ended early.
inline constexpr const char* kFxnImageMapReadError =
    "A problem occurred while loading the image map data. Some shapes might be missing.";

}  // namespace fxn
