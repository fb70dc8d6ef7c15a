// Page records: the drawing records of one page in floating-point device pixels at the record's
// resolution, written by the rich-text layout (or anything drawn with QPainter through
// TPageRecorder) and played by the PDF writer. Finished pages are kept deflated.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>
#include <QByteArray>
#include <QImage>
#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTransform>

namespace fxn::pagerecord {

// Pen styles and caps as stored (player-independent numbers).
enum class PenStyle : uint8_t { Null, Solid, Dash, Dot, DashDot, DashDotDot };
enum class PenCap : uint8_t { Flat, Square, Round };

struct SaveState {};
// A restore with nothing saved is ignored by players.
struct RestoreState {};
// Replaces the world transform (device pixels = transform of the coordinates that follow).
struct SetTransform {
    QTransform transform;
};
// Intersects the clip with a rectangle given in the current coordinates.
struct IntersectClipRect {
    QRectF rect;
};
struct SetPen {
    uint32_t color = 0xFF000000;  // ARGB
    double width = 1;             // 0: one device pixel
    PenStyle style = PenStyle::Solid;
    PenCap cap = PenCap::Flat;
};
struct SetBrush {
    uint32_t color = 0xFF000000;  // ARGB
    bool null = true;
};
// The font of later text-out records, by value.
struct SetFont {
    QString family;
    double pixelSize = 16;
    int weight = 400;
    bool italic = false, underline = false, strikeOut = false;
};
// Shapes: stroked with the pen, filled with the brush (lines and polylines stroked only).
struct Line {
    QLineF line;
};
struct Rectangle {
    QRectF rect;
};
struct Ellipse {
    QRectF rect;
};
// An elliptic arc of the ellipse in rect, from startAngle sweeping sweepAngle degrees
// (counter-clockwise on screen, 0 at three o'clock); chord closes it, pie joins the centre.
struct Arc {
    enum Kind : uint8_t { Open, Chord, Pie };
    QRectF rect;
    double startAngle = 0, sweepAngle = 0;
    Kind kind = Open;
};
struct Polyline {
    std::vector<QPointF> points;
};
struct Polygon {
    std::vector<QPointF> points;
    bool winding = false;  // false: alternate (even-odd)
};
struct PathElement {
    enum Type : uint8_t { MoveTo, LineTo, CurveTo, Close };
    Type type = MoveTo;
    QPointF p[3];  // CurveTo: two control points and the end point
};
struct Path {
    std::vector<PathElement> elements;
    bool winding = false;
    bool fill = true, stroke = true;
};
// Pixels with alpha, the part of them drawn and where; an optional transparent colour (RGB).
struct Picture {
    QImage image;
    QRectF source, target;
    bool hasTransparentColor = false;
    uint32_t transparentColor = 0;
};
// Text in the current font: UTF-16, at a reference point, with optional per-character advances
// and a clip rectangle.
struct TextOut {
    enum Flags : uint32_t { Opaque = 1, Clipped = 2, RightToLeft = 4 };
    enum Align : uint8_t { Left, Center, Right };
    QString text;
    QPointF reference;  // on the baseline
    Align align = Left;
    bool baseline = true;
    std::vector<double> advances;
    QRectF rect;
    uint32_t flags = 0;
    uint32_t color = 0xFF000000;
};
// Shaped glyphs of one face at exact positions (baseline points in the current coordinates);
// clusters[i] holds the characters glyph i stands for (empty for the further glyphs of a
// cluster).
struct GlyphRun {
    QString fontFile;
    int faceIndex = 0;
    QString family;
    bool bold = false, italic = false;                    // the face's own style
    bool syntheticBold = false, syntheticItalic = false;  // to be simulated
    double pixelSize = 16;
    uint32_t color = 0xFF000000;
    std::vector<uint32_t> glyphs;
    std::vector<QPointF> positions;
    std::vector<QString> clusters;
    bool rightToLeft = false;
};
// Outline entries, bookmarks and links at positions of the page.
struct Comment {
    enum Kind : uint8_t { Outline, Bookmark, Link, LinkNoBorder };
    Kind kind = Bookmark;
    int level = 0;     // outline
    QString text;      // outline title, bookmark name or link target
    QPointF position;  // outline and bookmark: where they point
    QRectF rect;       // link
};

// Tagged content. Begin opens the content of the structure element its path names from the
// document's root: each step a structure type ("P", "H2", "LI", "TD", "Figure", ...) and a key
// telling elements of the type apart under one parent (the same key goes on with the element
// open at that depth; key 0 goes on with any open element of the type). Artifact opens content
// that is no part of the text (page headers and footers, backgrounds, rules, repeated heading
// rows), its path empty or one step naming its kind ("Pagination", "Layout", "Page"); End
// closes what the last Begin or Artifact opened. alt: a Figure's alternative text.
struct Mark {
    enum Kind : uint8_t { Begin, End, Artifact };
    struct Step {
        QByteArray type;
        uint64_t key = 0;
        bool operator==(const Step&) const = default;
    };
    Kind kind = Begin;
    std::vector<Step> path;
    QString alt;
};

using Record = std::variant<SaveState, RestoreState, SetTransform, IntersectClipRect, SetPen,
                            SetBrush, SetFont, Line, Rectangle, Ellipse, Arc, Polyline, Polygon,
                            Path, Picture, TextOut, GlyphRun, Comment, Mark>;

// One page: its size in device pixels at its resolution, and its records in drawing order.
class TPageRecord {
public:
    QSizeF size;
    int dpi = 96;
    std::vector<Record> records;

    void Add(Record r) { records.push_back(std::move(r)); }
    // The records as bytes (stable: the same records give the same bytes), and back; Load
    // returns false on malformed or truncated bytes and leaves the record empty.
    QByteArray Save() const;
    bool Load(const QByteArray& data);
    // Deflated form of Save, and back.
    QByteArray Compressed() const;
    bool LoadCompressed(const QByteArray& data);
};

}  // namespace fxn::pagerecord
