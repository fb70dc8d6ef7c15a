// The layout of one rich-text document: paragraphs, horizontal lines and tables.
#include "richtext/view/RVLayout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QTextLine>

#include "platform/graphics/Metafile.h"
#include "platform/graphics/Picture.h"
#include "platform/pagerecord/PageRecorder.h"
#include "richtext/RVHTMLText.h"
#include "richtext/RVStyle.h"
#include "richtext/RVSymbolFonts.h"
#include "richtext/view/RVShaping.h"

namespace fxn {

namespace {

// Inline objects take the room of this character (line-break class ID: breaks are allowed on
// both sides, as around pictures), widened by absolute letter spacing to the object's width.
constexpr char16_t kObjectChar = 0x4E00;

// The info background and hot-light system colours (the generation log's summary and links).
constexpr TColor clInfoBk = -16777192;
constexpr TColor clHotLight = -16777190;

// System colours are those of a light page, which the document's own colours are chosen for.
QColor ToColor(TColor c) {
    if (c == clNone || c == clDefault) return {};
    if (c < 0) {
        switch (c) {
            case clWindow:
                return Qt::white;
            case clBtnFace:
                return QColor(0xF0, 0xF0, 0xF0);
            case clBtnShadow:
                return QColor(0xA0, 0xA0, 0xA0);
            case clHighlight:
                return QColor(0x33, 0x99, 0xFF);
            case clHighlightText:
                return Qt::white;
            case clInfoBk:
                return QColor(0xFF, 0xFF, 0xE1);
            case clHotLight:
                return QColor(0x00, 0x66, 0xCC);
            default:
                return Qt::black;  // window text and the other system colours
        }
    }
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

bool IsLabel(int styleNo) {
    return styleNo == rvsLabel || styleNo == rvsSequence || styleNo == rvsFootnote ||
           styleNo == rvsEndnote || styleNo == rvsNoteReference || styleNo == rvsSidenote ||
           styleNo == rvsTextBox || styleNo == rvsPageNumber || styleNo == rvsPageCount;
}

// Cells whose text runs at 90 (1) or 270 (3) degrees.
bool IsRotated(const TRVTableCellData& cell) {
    return cell.Rotation == 1 || cell.Rotation == 3;
}

}  // namespace

double RVToLayout(const TRVStyle& style, double length) {
    switch (style.Units) {
        case rvstuTwips:
            return length * kRVLayoutDpi / 1440.0;
        case rvstuEMU:
            return length * kRVLayoutDpi / 914400.0;
        default:
            return length * kRVLayoutDpi /
                   (style.UnitsPixelsPerInch > 0 ? style.UnitsPixelsPerInch : 96);
    }
}

// A picture as drawn: pixels, or a metafile played as vectors (so page records keep them). A
// deferred picture of the model is read and decoded only while it is drawn (then the style's
// picture for invalid ones stands in when it does not decode).
struct TRVPicture {
    QImage image;
    QByteArray metafile;
    QSize size;  // of the metafile, in pixels at 96 dpi
    TRVGraphic deferred, invalid;
    bool Null() const { return image.isNull() && metafile.isEmpty() && !deferred; }
    int Width() const {
        return deferred ? deferred->Width() : metafile.isEmpty() ? image.width() : size.width();
    }
    int Height() const {
        return deferred ? deferred->Height() : metafile.isEmpty() ? image.height() : size.height();
    }
    // A picture of the model; a metafile only when it plays through to its end.
    static TRVPicture Of(const TRVGraphic& g) {
        TRVPicture pic;
        if (!g || g->Empty()) return pic;
        if (g->Deferred()) {
            pic.deferred = g;
            return pic;
        }
        return Read(g->Format(), g->Data());
    }
    static TRVPicture Read(graphics::PictureFormat f, const QByteArray& data) {
        TRVPicture pic;
        if (f == graphics::PictureFormat::Wmf || f == graphics::PictureFormat::Emf) {
            const QSize size = graphics::MetafileSize(data);
            if (size.isEmpty()) return pic;
            QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
            QPainter pp(&probe);
            if (graphics::PlayMetafile(data, pp, QRectF(0, 0, 1, 1)))
                pic.metafile = data, pic.size = size;
            return pic;
        }
        pic.image = graphics::Decode(data);
        return pic;
    }
    // False when there is nothing to draw.
    bool Draw(QPainter& p, const QRectF& r) const {
        if (deferred) {
            TRVPicture now = Read(deferred->Format(), deferred->Data());
            if (now.Null()) now = Of(invalid);
            return now.Draw(p, r);
        }
        if (!metafile.isEmpty()) {
            p.save();
            p.setClipRect(r, Qt::IntersectClip);
            graphics::PlayMetafile(metafile, p, r);
            p.restore();
        } else if (!image.isNull()) {
            p.drawImage(r, image);
        }
        return !Null();
    }
};

// Stretches of a text drawn with one face: none for the text's own face, else a fallback face.
struct TRVFacePiece {
    int start = 0, length = 0;
    const TRVFace* face = nullptr;
};

// Glyphs shaped while laying out, kept for drawing so that no text is shaped twice: 16-bit ids
// and positions in flat arrays, runs of one raw font and direction over them. Qt keeps
// positions in 1/64 steps of the layout's units: a run keeps its first glyph's x and each
// further glyph's step from the one before in 16 bits, or its glyphs' own x where a step does
// not fit (a tab, a stretched space); a run whose glyphs share one baseline keeps it once.
struct TRVGlyphStore {
    struct Run {
        QRawFont raw;
        bool rtl = false;
        uint32_t first = 0, count = 0;
        float x = 0;          // the first glyph's x
        float y = 0;          // the baseline of every glyph, unless ys says otherwise
        int32_t xs = -1;      // where the glyphs' own x start in the store's xs, if they have them
        int32_t ys = -1;      // where the glyphs' own heights start in the store's ys
        bool single = false;  // a glyph for each character, in the text's order
    };
    std::vector<quint16> ids;
    std::vector<int16_t> steps;  // by glyph: its x less the one before's, in 1/64 (0 first)
    std::vector<float> xs, ys;
    std::vector<Run> runs;
    // Appends Qt's runs; returns the index of the first one added.
    uint32_t Add(const QList<QGlyphRun>& shaped) {
        const auto at = uint32_t(runs.size());
        for (const QGlyphRun& r : shaped) {
            const QList<quint32> g = r.glyphIndexes();
            const QList<QPointF> pos = r.positions();
            // Qt makes a font object for every run it returns: runs of the font of the run
            // before share that one's.
            QRawFont raw = r.rawFont();
            if (!runs.empty() && runs.back().raw == raw) raw = runs.back().raw;
            Run run{std::move(raw), r.isRightToLeft(), uint32_t(ids.size()), 0};
            if (!g.isEmpty() && pos.size() == g.size()) {
                run.count = uint32_t(g.size());
                run.x = float(pos.front().x());
                run.y = float(pos.front().y());
                bool level = true, stepped = true;
                for (qsizetype k = 0; k < g.size(); ++k) {
                    ids.push_back(quint16(g[k]));
                    const double step =
                        k == 0 ? 0 : (double(float(pos[k].x())) - float(pos[k - 1].x())) * 64;
                    const bool fits = step == std::round(step) && std::abs(step) <= 32767;
                    steps.push_back(fits ? int16_t(step) : 0);
                    stepped = stepped && fits;
                    level = level && float(pos[k].y()) == run.y;
                }
                if (!stepped) {
                    run.xs = int32_t(xs.size());
                    for (const QPointF& q : pos) xs.push_back(float(q.x()));
                }
                if (!level) {
                    run.ys = int32_t(ys.size());
                    for (const QPointF& q : pos) ys.push_back(float(q.y()));
                }
            }
            runs.push_back(std::move(run));
        }
        return at;
    }
    // Appends one run of simple text's glyphs [from, to) at x positions (1/64 units) on a
    // baseline.
    void AddRun(const QRawFont& font, int from, int to, const TRVSimpleText& text, const int64_t* x,
                float baseline) {
        const size_t at = ids.size(), count = size_t(to - from);
        Run run{runs.empty() || !(runs.back().raw == font) ? font : runs.back().raw, false,
                uint32_t(at), uint32_t(count)};
        run.x = float(double(x[0]) / 64);
        run.y = baseline;
        run.single = true;
        ids.resize(at + count);
        steps.resize(at + count);
        quint16* id = ids.data() + at;
        int16_t* step = steps.data() + at;
        bool stepped = true;
        for (size_t k = 0; k < count; ++k) {
            id[k] = text.Glyph(from + int(k));
            const int64_t d = k == 0 ? 0 : x[k] - x[k - 1];
            const bool fits = d >= -32767 && d <= 32767;
            step[k] = fits ? int16_t(d) : 0;
            stepped = stepped && fits;
        }
        if (!stepped) {
            run.xs = int32_t(xs.size());
            for (int i = from; i < to; ++i) xs.push_back(float(double(x[i - from]) / 64));
        }
        runs.push_back(std::move(run));
    }
    void Trim() {
        ids.shrink_to_fit();
        steps.shrink_to_fit();
        xs.shrink_to_fit();
        ys.shrink_to_fit();
        runs.shrink_to_fit();
    }
    // Appends the positions of a run's glyphs, in order, moved by an offset.
    template <class Points>
    void Positions(const Run& run, const QPointF& offset, Points& out) const {
        out.reserve(out.size() + run.count);
        int64_t sum = 0;
        for (uint32_t k = 0; k < run.count; ++k) {
            sum += steps[run.first + k];
            const double x = run.xs >= 0 ? xs[size_t(run.xs) + k] : run.x + double(sum) / 64;
            const double y = run.ys >= 0 ? ys[size_t(run.ys) + k] : run.y;
            out.push_back(QPointF(x + offset.x(), y + offset.y()));
        }
    }
};

// A stretch of text drawn with one face (none: the span's own) and the runs it was shaped into.
struct TRVShapedPiece {
    int from = 0, to = 0;
    const TRVFace* face = nullptr;
    uint32_t firstRun = 0, runCount = 0;
};

// Text shaped on its own (list markers, tab leaders), kept with its glyphs; drawn with the top
// of its line at a point.
struct TRVShapedText {
    QString text;
    TRVGlyphStore glyphs;
    std::vector<TRVShapedPiece> pieces;
    double ascent = 0;
};

// A run of the paragraph's text that comes from one item.
struct TRVSpan {
    enum Kind { Text, Object, Tab };
    int item = -1;
    int start = 0, length = 0;
    Kind kind = Text;
    QFont font;
    TRVFace face;
    bool syntheticBold = false, syntheticItalic = false;
    double shift = 0;  // baseline raised by
    QColor color, back, lineColor;
    bool underline = false, strike = false, overline = false;
    TRVUnderlineType underlineType = rvutNormal;
    bool jump = false;
    // objects
    double width = 0, height = 0, descent = 0;
    TRVPicture image;
    QString leader;
    // Stretches drawn with fallback faces (relative to start); empty when the face has all.
    std::vector<TRVFacePiece> pieces;
};

// A line of a paragraph: its box, its characters (trailing spaces included) and where it was
// placed: the position and width it was laid out at (QTextLine's x, y and line width), its
// ascent, its width with and without the last glyph's overhang.
struct TRVLine {
    double top = 0, height = 0, baseline = 0;  // in the block
    int start = 0, length = 0, shown = 0;      // shown: characters with glyphs (simple text)
    double x = 0, y = 0, width = 0, ascent = 0, natural = 0, advance = 0;
};

// A span's part in one line: its ends (for backgrounds, rules, objects and links), its shaped
// pieces and, for a tab, its leader.
struct TRVFragment {
    int span = 0;
    int from = 0, to = 0;
    double x0 = 0, x1 = 0;
    uint32_t firstPiece = 0, pieceCount = 0;
    int leader = -1;  // into the paragraph's loose texts
    double leaderX = 0;
};

// What a paragraph's lines depend on: its text and a hash of the rest (fonts, widths, indents,
// style values, the spans' boxes). A paragraph laid out again with the same key keeps its lines
// and glyphs (a second pagination reshapes only what changed).
struct TRVParaKey {
    QString text;
    size_t hash = 0;
    bool operator==(const TRVParaKey&) const = default;
};

// A list paragraph's marker: its text, font and place, shaped.
struct TRVMarker {
    bool haveFont = false;
    QString text;
    QFont font;
    TRVFace face;
    QColor color;
    double x = 0;  // where the marker starts (after its alignment)
    TRVMarkerAlignment align = rvmaLeft;
    TRVShapedText shaped;
};

struct TRVPara {
    TRVParaKey key;  // empty for a paragraph beside floats, which is always laid out again
    QString text;
    // Qt's layout of the paragraph: made while laying out, or for simple text only when hit
    // testing asks, from the spans, the font and options kept here and the lines' places.
    mutable std::unique_ptr<QTextLayout> layout;
    QFont baseFont;
    QTextOption option;
    bool forceJustify = false;
    bool simple = false;  // laid out as simple text
    // Laid out with its key (no floats about): its lines are the same when it is laid out
    // again, so a compact layout may drop it and lay it out again to draw it.
    bool keyed = false;
    std::vector<TRVSpan> spans;
    std::vector<TRVLine> lines;
    // What drawing needs, made once at layout: the fragments of each line (lineFragments[l]
    // to lineFragments[l + 1]), their pieces and glyphs, the marker and the leaders.
    std::vector<TRVFragment> fragments;
    std::vector<uint32_t> lineFragments;
    std::vector<TRVShapedPiece> pieces;
    TRVGlyphStore glyphs;
    std::unique_ptr<TRVMarker> marker;  // a list paragraph's
    std::vector<TRVShapedText> leaders;
    const TParaInfo* style = nullptr;
    double contentLeft = 0, contentRight = 0, contentTop = 0, contentBottom = 0;
    // Pictures floating at the left or right, in the block's coordinates.
    struct Float {
        int item = -1;
        QRectF rect;
        TRVPicture image;
    };
    std::vector<Float> floats;
};

struct TRVTableCell {
    int row = 0, col = 0;
    QRectF rect;  // the cell's box in the block
    double padH = 0, padV = 0, offsetY = 0;
    TRVTableCellData* data = nullptr;
    std::unique_ptr<TRVDocLayout> doc;
    TRVPicture image;  // background picture
};

struct TRVTableLayout {
    TRVTableItemInfo* table = nullptr;
    std::vector<double> colX, colW, rowTop, rowH, unitTop;
    std::vector<TRVTableCell> cells;
    double border = 0, cellBorder = 0, width = 0, left = 0;
    TRVPicture image;  // background picture
};

// Draws a border of a width inside a box, the sides asked for: raised styles light at the top
// and left and dark at the bottom and right, lowered styles the other way round, the colour
// style dark all round.
void DrawFrame(QPainter& p, const QRectF& box, double width, int style, QColor dark, QColor light,
               const TRVBooleanRect& visible) {
    enum { Raised, Lowered, Colour, RaisedColour, LoweredColour };
    if (!dark.isValid()) dark = Qt::black;
    if (!light.isValid()) light = dark;
    const bool raised = style == Raised || style == RaisedColour;
    const bool lowered = style == Lowered || style == LoweredColour;
    const QColor topLeft = raised ? light : dark, bottomRight = lowered ? light : dark;
    const double h = width / 2;
    const QRectF r = box.adjusted(h, h, -h, -h);
    QPen pen(topLeft, width);
    pen.setCapStyle(Qt::SquareCap);
    p.setBrush(Qt::NoBrush);
    p.setPen(pen);
    if (visible.Left) p.drawLine(r.topLeft(), r.bottomLeft());
    if (visible.Top) p.drawLine(r.topLeft(), r.topRight());
    pen.setColor(bottomRight);
    p.setPen(pen);
    if (visible.Right) p.drawLine(r.topRight(), r.bottomRight());
    if (visible.Bottom) p.drawLine(r.bottomLeft(), r.bottomRight());
}

// Where a cell's document lies in the cell (from the cell's top-left corner): after the
// padding and vertical alignment, turned for cells whose text runs at 90 or 270 degrees (90:
// top to bottom, lines stacked leftwards from the right edge; 270: bottom to top, stacked
// rightwards from the left edge).
QTransform CellContentTransform(const TRVTableCell& c) {
    QTransform t;
    if (c.data->Rotation == 1) {
        t.translate(c.rect.width() - c.padH, c.padV);
        t.rotate(90);
    } else if (c.data->Rotation == 3) {
        t.translate(c.padH, c.rect.height() - c.padV);
        t.rotate(-90);
    } else {
        t.translate(c.padH, c.padV + c.offsetY);
    }
    return t;
}

// The options a cell's document is drawn with: its events mapped from the cell's content to
// where the cell is (box: the cell's rectangle in the table's drawing coordinates).
static TRVDrawOptions InCell(const TRVDrawOptions& o, const TRVTableCell& c, const QRectF& box) {
    if (!o.OnHyperlinkDrawn && !o.OnCheckpointDrawn) return o;
    TRVDrawOptions in = o;
    in.ToDrawing =
        CellContentTransform(c) * QTransform::fromTranslate(box.left(), box.top()) * o.ToDrawing;
    return in;
}

// Draws a cell's document into its box (in the table's drawing coordinates): the part of it
// that lies in [fromY, toY) of the table's document when the cell's text runs across, the whole
// of a turned one. The parts of a row split across pages are drawn, and raise their events, on
// the page that shows them.
static void DrawCell(QPainter& p, const TRVTableCell& c, const QRectF& box, double cellTop,
                     double fromY, double toY, const TRVDrawOptions& o) {
    double from = 0, to = 0;  // all
    if (c.data->Rotation != 1 && c.data->Rotation != 3) {
        const double content = cellTop + c.padV + c.offsetY;
        from = std::max(fromY, cellTop) - content;
        to = std::min(toY, cellTop + c.rect.height()) - content;
        if (to <= from) return;
    }
    p.save();
    if (!o.EventsOnly) p.setClipRect(box, Qt::IntersectClip);
    p.translate(box.topLeft());
    p.setTransform(CellContentTransform(c), true);
    c.doc->Draw(p, QPointF(), from, to, InCell(o, c, box));
    p.restore();
}

struct TRVDocLayout::Block {
    enum Kind { Para, Table, Break };
    Kind kind = Para;
    double top = 0, height = 0;
    int first = 0, last = 0;  // items
    std::unique_ptr<TRVPara> para;
    std::unique_ptr<TRVTableLayout> table;
    int firstUnit = 0;
    bool pageFields = false;  // shows page numbers or counts
    double natural = 0;       // the room its widest line needs (kept without the paragraph)
    double naturalUpTo = 0;   // the widest of it and the blocks before
    size_t notesEnd = 0, boxesEnd = 0;  // the layout's footnotes and boxes up to its end
};

namespace {

struct SpanStyle {
    QFont font;
    TRVFace face;
    bool syntheticBold = false, syntheticItalic = false;
    double shift = 0;
};

// The font of a text style in layout units.
SpanStyle MakeFontOf(const TFontInfo& fi) {
    SpanStyle s;
    const bool bold = fi.Style.Has(fsBold), italic = fi.Style.Has(fsItalic);
    int pixels = std::max(1, fi.SizeDouble) * 8;
    if (fi.SubSuperScriptType != rvsssNormal) {
        s.shift = fi.SubSuperScriptType == rvsssSuperScript ? pixels / 3.0 : -pixels / 6.0;
        pixels = pixels * 2 / 3;
    }
    if (fi.VShift != 0) s.shift += pixels * fi.VShift / 100.0;
    s.face = TRVFonts::Instance().Face(fi.FontName, bold, italic);
    s.syntheticBold = bold && !s.face.bold;
    s.syntheticItalic = italic && !s.face.italic;
    s.font = TRVFonts::Instance().Font(fi.FontName, bold, italic, pixels);
    if (fi.CharScale > 0 && fi.CharScale != 100)
        s.font.setStretch(std::clamp(fi.CharScale, 1, 4000));
    if (fi.StyleEx.Has(rvfsAllCaps)) s.font.setCapitalization(QFont::AllUppercase);
    return s;
}

}  // namespace

// What a text style's font depends on, and the font made for it: the spans of one style share
// one font (Qt keeps what it found for a font with it, so a shared one also finds faster).
struct TRVFontCache {
    using Key = std::tuple<QString, int, bool, bool, int, int, int, bool>;
    std::map<Key, SpanStyle> fonts;
    const SpanStyle& Of(const TFontInfo& fi) {
        Key key{fi.FontName,
                fi.SizeDouble,
                fi.Style.Has(fsBold),
                fi.Style.Has(fsItalic),
                int(fi.SubSuperScriptType),
                fi.VShift,
                fi.CharScale,
                fi.StyleEx.Has(rvfsAllCaps)};
        auto it = fonts.find(key);
        if (it == fonts.end()) it = fonts.emplace(std::move(key), MakeFontOf(fi)).first;
        return it->second;
    }
    // The words shaped in each font (a document has few fonts).
    std::vector<std::unique_ptr<TRVShapingFont>> shapers;
    TRVShapingFont& Shaper(const QFont& font) {
        for (const auto& s : shapers)
            if (s->Font() == font) return *s;
        shapers.push_back(std::make_unique<TRVShapingFont>(font));
        return *shapers.back();
    }
    // Whether a span's font is a format of its own in a paragraph of a font: Qt's layout
    // compares the font a format gives back with the paragraph's.
    std::map<std::pair<const TRVShapingFont*, const TRVShapingFont*>, bool> ownFormats;
    bool OwnFormat(TRVShapingFont& font, const QFont& paragraph) {
        const TRVShapingFont* base = &Shaper(paragraph);
        auto it = ownFormats.find({&font, base});
        if (it == ownFormats.end()) {
            QTextCharFormat format;
            format.setFont(font.Font());
            it = ownFormats.emplace(std::pair{&font, base}, !(format.font() == paragraph)).first;
        }
        return it->second;
    }
    // Tab leaders shaped in a font, and the width of one copy of a leader's text: a contents
    // page fills its lines with a few leaders, each laid out on its own.
    std::map<std::pair<const TRVShapingFont*, QString>, TRVShapedText> leaders;
    std::map<std::pair<const TRVShapingFont*, QString>, double> leaderWidths;
    // Reused from paragraph to paragraph: simple text made ready for breaking, its runs and
    // the runs' fonts by span.
    TRVSimpleText simple;
    std::vector<TRVSimpleText::Run> runs;
    std::vector<TRVShapingFont*> spanFonts;
};

size_t RVShapedWords(const TRVFontCache& fonts) {
    size_t n = 0;
    for (const auto& s : fonts.shapers) n += s->WordCount();
    return n;
}

namespace {

const TFontInfo& TextStyle(const TRVStyle& st, int no) {
    static const TFontInfo fallback;
    return no >= 0 && no < int(st.TextStyles.size()) ? st.TextStyles[size_t(no)] : fallback;
}

const TParaInfo& ParaStyle(const TRVStyle& st, int no) {
    static const TParaInfo fallback;
    return no >= 0 && no < int(st.ParaStyles.size()) ? st.ParaStyles[size_t(no)] : fallback;
}

// A picture, or the style's invalid picture when it cannot be shown.
// The pictures of image-list items, by the list's tag.
std::map<int, std::vector<QImage>>& ImageLists() {
    static std::map<int, std::vector<QImage>> lists;
    return lists;
}

// The picture an image-list item shows, none when its list or index is unknown.
const QImage* ImageListImage(const TCustomRVItemInfo* item) {
    if (item->StyleNo != rvsBullet) return nullptr;
    const auto* bullet = static_cast<const TRVBulletItemInfo*>(item);
    const auto it = ImageLists().find(bullet->ImageListTag);
    if (it == ImageLists().end() || bullet->ImageIndex < 0 ||
        bullet->ImageIndex >= int(it->second.size()))
        return nullptr;
    return &it->second[size_t(bullet->ImageIndex)];
}

TRVPicture PictureOf(const TRVGraphic& g, const TRVStyle& style) {
    TRVPicture pic = TRVPicture::Of(g);
    if (pic.Null()) pic = TRVPicture::Of(style.InvalidPicture);
    if (pic.deferred) pic.invalid = style.InvalidPicture;
    return pic;
}

// The characters [at, at + n) of a text; one Latin-1 character is a text over static
// characters, so most clusters cost no allocation and their copies count no references.
QString ClusterText(const QString& chars, qsizetype at, qsizetype n) {
    if (n == 1 && chars[at].unicode() < 256) {
        static const std::array<QString, 256> kLatin1 = [] {
            static QChar latin1[256];
            std::array<QString, 256> all;
            for (char16_t c = 0; c < 256; ++c) {
                latin1[c] = QChar(c);
                all[c] = QString::fromRawData(&latin1[c], 1);
            }
            return all;
        }();
        return kLatin1[chars[at].unicode()];
    }
    return chars.mid(at, n);
}

// Characters of a glyph run: each glyph takes the characters up to the one whose own glyph
// comes next (ligatures and shaped forms take several; the further glyphs of a cluster none).
std::vector<QString> Clusters(const quint16* glyphs, qsizetype count, const QRawFont& raw, bool rtl,
                              const QString& text) {
    std::vector<QString> out(static_cast<size_t>(count));
    QString chars = text;
    if (rtl) std::reverse(chars.begin(), chars.end());
    const QList<quint32> own = raw.glyphIndexesForString(chars);
    qsizetype j = 0;
    for (qsizetype g = 0; g < count; ++g) {
        if (j >= chars.size()) break;
        if (g + 1 == count) {
            // The last glyph takes the rest, but not the spaces a line ends with.
            QString rest = chars.mid(j);
            while (rest.size() > 1 && rest.back().isSpace()) rest.chop(1);
            out[size_t(g)] = rest;
            break;
        }
        qsizetype k = j + 1;
        if (own.value(j) != glyphs[g])
            while (k < chars.size() && own.value(k) != glyphs[g + 1]) ++k;
        // A surrogate pair stays whole.
        if (k < chars.size() && chars[k].isLowSurrogate()) ++k;
        out[size_t(g)] = ClusterText(chars, j, k - j);
        j = k;
    }
    if (rtl)
        for (QString& s : out) std::reverse(s.begin(), s.end());
    return out;
}

// The face glyphs are drawn with and the styles it has to simulate.
struct RunFace {
    const TRVFace& face;
    bool syntheticBold = false, syntheticItalic = false;
};

RunFace RunFaceOf(const TRVFace& face, const QFont& font) {
    return {face, font.bold() && !face.bold, font.italic() && !face.italic};
}

// Draws one kept run: as a glyph run record on a page recorder, else through the painter.
void DrawRun(QPainter& p, const QPointF& at, const TRVGlyphStore& store,
             const TRVGlyphStore::Run& run, const RunFace& rf, std::vector<QString> clusters,
             const QColor& color) {
    if (run.count == 0) return;
    const quint16* ids = store.ids.data() + run.first;
    if (pagerecord::TPageRecorder* rec = pagerecord::RecorderOf(p)) {
        pagerecord::GlyphRun g;
        const bool same = TRVFonts::Instance().IsFace(run.raw, rf.face);
        g.fontFile = same ? rf.face.file : QString();
        g.faceIndex = rf.face.faceIndex;
        g.family = rf.face.valid ? rf.face.family : run.raw.familyName();
        g.bold = rf.face.bold;
        g.italic = rf.face.italic;
        g.syntheticBold = rf.syntheticBold;
        g.syntheticItalic = rf.syntheticItalic;
        g.pixelSize = run.raw.pixelSize();
        g.color = color.rgba();
        g.rightToLeft = run.rtl;
        g.glyphs.assign(ids, ids + run.count);
        store.Positions(run, at, g.positions);
        g.clusters = std::move(clusters);
        rec->AddGlyphRun(p, std::move(g));
        return;
    }
    QGlyphRun qrun;
    qrun.setRawFont(run.raw);
    qrun.setGlyphIndexes(QList<quint32>(ids, ids + run.count));
    QList<QPointF> positions;
    store.Positions(run, QPointF(), positions);
    qrun.setPositions(positions);
    qrun.setRightToLeft(run.rtl);
    p.setPen(color);
    if (rf.syntheticBold || rf.syntheticItalic) {
        // Simulated styles: a slanted or doubled drawing of the upright face.
        p.save();
        if (rf.syntheticItalic) {
            p.translate(at);
            p.setTransform(QTransform(1, 0, -0.2, 1, 0, 0), true);
            p.translate(-at);
        }
        p.drawGlyphRun(at, qrun);
        if (rf.syntheticBold) p.drawGlyphRun(at + QPointF(run.raw.pixelSize() / 30.0, 0), qrun);
        p.restore();
        return;
    }
    p.drawGlyphRun(at, qrun);
}

// Draws the kept runs of one face's text; characters go to glyphs across runs of one direction.
void DrawRuns(QPainter& p, const QPointF& at, const TRVGlyphStore& store, uint32_t first,
              uint32_t count, const RunFace& rf, const QString& text, const QColor& color) {
    if (count == 0) return;
    const TRVGlyphStore::Run* runs = store.runs.data() + first;
    const bool recording = pagerecord::RecorderOf(p) != nullptr;
    bool mixed = false, single = true;
    for (uint32_t r = 0; r < count; ++r) {
        mixed = mixed || runs[r].rtl;
        single = single && runs[r].single;
    }
    if (recording && single) {
        // Simple text: each glyph has its own character (the spaces a line ends with, which
        // have no glyphs, go with none).
        qsizetype next = 0;
        for (uint32_t r = 0; r < count; ++r) {
            std::vector<QString> clusters(runs[r].count);
            for (QString& c : clusters) {
                if (next < text.size()) c = ClusterText(text, next, 1);
                ++next;
            }
            DrawRun(p, at, store, runs[r], rf, std::move(clusters), color);
        }
        return;
    }
    if (!recording || mixed || count == 1) {
        for (uint32_t r = 0; r < count; ++r)
            DrawRun(p, at, store, runs[r], rf,
                    recording ? Clusters(store.ids.data() + runs[r].first, runs[r].count,
                                         runs[r].raw, runs[r].rtl, count == 1 ? text : QString())
                              : std::vector<QString>(),
                    color);
        return;
    }
    // The runs' glyphs lie one after another in the store.
    const uint32_t all = runs[count - 1].first + runs[count - 1].count - runs[0].first;
    const std::vector<QString> clusters =
        Clusters(store.ids.data() + runs[0].first, all, runs[0].raw, false, text);
    for (uint32_t r = 0; r < count; ++r) {
        const auto k = qsizetype(runs[r].first - runs[0].first);
        DrawRun(p, at, store, runs[r], rf,
                std::vector<QString>(clusters.begin() + k, clusters.begin() + k + runs[r].count),
                color);
    }
}

bool IsMark(char32_t c) {
    const QChar::Category cat = QChar::category(c);
    return cat == QChar::Mark_NonSpacing || cat == QChar::Mark_SpacingCombining ||
           cat == QChar::Mark_Enclosing;
}

// The text cut where its face lacks characters, each stretch with the face that has them
// (the writer's fallback chain); empty when the face has every character. Controls and format
// characters stay with the stretch they are in, combining marks with their base where its face
// has them.
std::vector<TRVFacePiece> FallbackPieces(const QString& text, const TRVFace& face, bool bold,
                                         bool italic) {
    std::vector<TRVFacePiece> out;
    const TRVFace* cur = nullptr;
    int curStart = 0;
    bool any = false;
    const int n = int(text.size());
    if (face.coverage && !face.coverage->basic.empty()) {
        // Most text: the face has every character (a bit each, no surrogate pairs).
        const std::vector<uint64_t>& bits = face.coverage->basic;
        const char16_t* chars = reinterpret_cast<const char16_t*>(text.utf16());
        int i = 0;
        while (i < n && !QChar::isSurrogate(chars[i]) &&
               (bits[chars[i] >> 6] >> (chars[i] & 63)) & 1)
            ++i;
        if (i == n) return out;
    }
    for (int i = 0; i < n;) {
        char32_t c = text[i].unicode();
        int len = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            len = 2;
        }
        if (!cur && face.Has(c)) {
            i += len;
            continue;
        }
        const TRVFace* want = cur;
        const QChar::Category cat = QChar::category(c);
        const bool ignorable = cat == QChar::Other_Control || cat == QChar::Other_Format ||
                               cat == QChar::Separator_Line || cat == QChar::Separator_Paragraph;
        if (!ignorable && !(cur && IsMark(c) && cur->Has(c))) {
            if (face.Has(c)) {
                want = nullptr;
            } else {
                want = TRVFonts::Instance().FallbackFace(c, bold, italic);
                any = any || want;
            }
        }
        if (want != cur) {
            if (i > curStart) out.push_back({curStart, i - curStart, cur});
            cur = want;
            curStart = i;
        }
        i += len;
    }
    if (!any) return {};
    if (n > curStart) out.push_back({curStart, n - curStart, cur});
    return out;
}

// The font of a fallback stretch: the text's font in the fallback face's family.
QFont PieceFont(const QFont& font, const TRVFacePiece& piece) {
    if (!piece.face) return font;
    QFont f = font;
    f.setFamily(piece.face->family);
    return f;
}

// Keeps the glyphs of the part [from, to) of a laid-out line whose stretches (relative to base)
// are pieces: one shaped piece per face.
void ShapePieces(const QTextLine& line, int from, int to, int base,
                 const std::vector<TRVFacePiece>& pieces, TRVGlyphStore& store,
                 std::vector<TRVShapedPiece>& out) {
    const auto add = [&](int a, int b, const TRVFace* face) {
        TRVShapedPiece piece{a, b, face, store.Add(line.glyphRuns(a, b - a)), 0};
        piece.runCount = uint32_t(store.runs.size()) - piece.firstRun;
        out.push_back(piece);
    };
    if (pieces.empty()) {
        add(from, to, nullptr);
        return;
    }
    for (const TRVFacePiece& piece : pieces) {
        const int a = std::max(from, base + piece.start),
                  b = std::min(to, base + piece.start + piece.length);
        if (a < b) add(a, b, piece.face);
    }
}

// Draws shaped pieces of a text (positions relative to at).
void DrawShaped(QPainter& p, const QPointF& at, const TRVGlyphStore& store,
                const TRVShapedPiece* pieces, size_t count, const QString& all, const TRVFace& face,
                const QFont& font, const QColor& color) {
    for (size_t k = 0; k < count; ++k) {
        const TRVShapedPiece& piece = pieces[k];
        DrawRuns(p, at, store, piece.firstRun, piece.runCount,
                 RunFaceOf(piece.face ? *piece.face : face, font),
                 all.mid(piece.from, piece.to - piece.from), color);
    }
}

// Text shaped on its own (leaders, list markers), fallback faces included.
struct LooseText {
    QTextLayout layout;
    QTextLine line;
    std::vector<TRVFacePiece> pieces;
    LooseText(const QString& text, const QFont& font, const TRVFace& face)
        : layout(text, font), pieces(FallbackPieces(text, face, font.bold(), font.italic())) {
        QList<QTextLayout::FormatRange> formats;
        for (const TRVFacePiece& piece : pieces) {
            QTextLayout::FormatRange range;
            range.start = piece.start;
            range.length = piece.length;
            range.format.setFont(PieceFont(font, piece));
            formats.append(range);
        }
        layout.setFormats(formats);
        layout.setCacheEnabled(true);
        layout.beginLayout();
        line = layout.createLine();
        layout.endLayout();
    }
};

// Loose text shaped once, to be drawn where needed.
TRVShapedText ShapeLoose(const QString& text, const QFont& font, const TRVFace& face) {
    TRVShapedText out;
    out.text = text;
    if (text.isEmpty()) return out;
    LooseText loose(text, font, face);
    if (!loose.line.isValid()) return out;
    out.ascent = loose.line.ascent();
    ShapePieces(loose.line, 0, int(text.size()), 0, loose.pieces, out.glyphs, out.pieces);
    return out;
}

// Draws loose text with its left end at a baseline point.
void DrawLoose(QPainter& p, const QPointF& baseline, const TRVShapedText& t, const QFont& font,
               const TRVFace& face, const QColor& color) {
    if (t.pieces.empty()) return;
    DrawShaped(p, baseline - QPointF(0, t.ascent), t.glyphs, t.pieces.data(), t.pieces.size(),
               t.text, face, font, color);
}

double LoosWidth(const QString& text, const QFont& font, const TRVFace& face) {
    if (text.isEmpty()) return 0;
    if (FallbackPieces(text, face, font.bold(), font.italic()).empty())
        return QFontMetricsF(font).horizontalAdvance(text);
    LooseText loose(text, font, face);
    return loose.line.isValid() ? loose.line.naturalTextWidth() : 0;
}

// A span's part in the characters [ls, le) of a line (from >= to when it has none).
TRVFragment FragmentOf(const std::vector<TRVSpan>& spans, size_t k, int ls, int le) {
    TRVFragment f;
    f.span = int(k);
    f.from = std::max(ls, spans[k].start);
    f.to = std::min(le, spans[k].start + spans[k].length);
    return f;
}

// Whether drawing needs a span's ends in its lines: objects and tabs, what is drawn along the
// text, links.
bool NeedsEnds(const TRVSpan& s) {
    return s.kind != TRVSpan::Text || s.back.isValid() || s.underline || s.strike || s.overline ||
           s.jump;
}

// What drawing a laid-out paragraph needs, taken while Qt's shaping of it is at hand: each
// span's part in each line with its ends, glyphs and leader.
// A leader of count copies of a span's leader text, shaped once in the span's font.
const TRVShapedText& Leader(TRVFontCache& fonts, const TRVSpan& s, int count) {
    constexpr size_t kMaxLeaders = 4096;
    std::pair<const TRVShapingFont*, QString> key{&fonts.Shaper(s.font), s.leader.repeated(count)};
    auto it = fonts.leaders.find(key);
    if (it == fonts.leaders.end()) {
        if (fonts.leaders.size() >= kMaxLeaders) fonts.leaders.clear();
        TRVShapedText shaped = ShapeLoose(key.second, s.font, s.face);
        it = fonts.leaders.emplace(std::move(key), std::move(shaped)).first;
    }
    return it->second;
}

double LeaderWidth(TRVFontCache& fonts, const TRVSpan& s) {
    std::pair<const TRVShapingFont*, QString> key{&fonts.Shaper(s.font), s.leader};
    auto it = fonts.leaderWidths.find(key);
    if (it == fonts.leaderWidths.end())
        it = fonts.leaderWidths.emplace(std::move(key), LoosWidth(s.leader, s.font, s.face)).first;
    return it->second;
}

void KeepShaping(TRVPara& P, TRVFontCache& fonts) {
    const QTextLayout& tl = *P.layout;
    P.lineFragments.assign(1, 0);
    for (int l = 0; l < tl.lineCount(); ++l) {
        const QTextLine line = tl.lineAt(l);
        const int ls = line.textStart(), le = ls + line.textLength();
        for (size_t k = 0; k < P.spans.size(); ++k) {
            const TRVSpan& s = P.spans[k];
            TRVFragment f = FragmentOf(P.spans, k, ls, le);
            if (f.from >= f.to) continue;
            if (NeedsEnds(s)) {
                f.x0 = line.cursorToX(f.from);
                f.x1 = line.cursorToX(f.to);
            }
            if (s.kind == TRVSpan::Text) {
                f.firstPiece = uint32_t(P.pieces.size());
                ShapePieces(line, f.from, f.to, s.start, s.pieces, P.glyphs, P.pieces);
                f.pieceCount = uint32_t(P.pieces.size()) - f.firstPiece;
            } else if (s.kind == TRVSpan::Tab && !s.leader.isEmpty()) {
                // The leader fills the gap with whole copies of its text.
                const double left = std::min(f.x0, f.x1), right = std::max(f.x0, f.x1);
                const double one = right > left ? LeaderWidth(fonts, s) : 0;
                if (one > 0) {
                    const int count = int((right - left) / one);
                    f.leader = int(P.leaders.size());
                    f.leaderX = right - count * one;
                    P.leaders.push_back(Leader(fonts, s, count));
                }
            }
            P.fragments.push_back(f);
        }
        P.lineFragments.push_back(uint32_t(P.fragments.size()));
    }
    P.fragments.shrink_to_fit();
    P.pieces.shrink_to_fit();
    P.glyphs.Trim();
}

// Qt's layout of a paragraph, without lines: the spans' fonts (fallback faces' stretches in
// those) as formats, but for stretches in the paragraph's own font (most paragraphs have one).
std::unique_ptr<QTextLayout> MakeQtLayout(const TRVPara& P) {
    auto tl = std::make_unique<QTextLayout>(P.text, P.baseFont);
    tl->setTextOption(P.option);
    if (P.forceJustify) tl->setFlags(Qt::TextJustificationForced);
    QList<QTextLayout::FormatRange> formats;
    for (const TRVSpan& s : P.spans) {
        const TRVFacePiece whole{0, s.length, nullptr};
        for (const TRVFacePiece& piece :
             s.pieces.empty() ? std::span(&whole, 1) : std::span(s.pieces)) {
            QTextLayout::FormatRange range;
            range.start = s.start + piece.start;
            range.length = piece.length;
            range.format.setFont(PieceFont(s.font, piece));
            if (!(range.format.font() == P.baseFont)) formats.append(range);
        }
    }
    if (!formats.isEmpty()) tl->setFormats(formats);
    tl->setCacheEnabled(false);
    return tl;
}

// Qt's layout of a paragraph: a paragraph of simple text gets one when first asked, its lines
// laid out at the widths and places they had.
const QTextLayout& QtLayout(const TRVPara& P) {
    if (!P.layout) {
        P.layout = MakeQtLayout(P);
        P.layout->beginLayout();
        for (const TRVLine& l : P.lines) {
            QTextLine line = P.layout->createLine();
            if (!line.isValid()) break;
            line.setLineWidth(l.width);
            line.setPosition(QPointF(l.x, l.y));
        }
        P.layout->endLayout();
    }
    return *P.layout;
}

// Whether a paragraph can be laid out as simple text, and if so its text made ready for
// breaking in fonts.simple (fonts.spanFonts: each span's font): left-to-right, text spans
// only (no tabs, objects or line breaks), no fallback faces, only simple characters. Runs split the
// text as Qt's items do: where a span's font differs from the paragraph's (each such span is a
// format of its own) and where the script changes (characters of no script joining the
// script before them, or after them at the start).
bool IsAsciiLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool PrepareSimple(TRVPara& P, const TParaInfo& ps, TRVFontCache& fonts) {
    if (P.text.isEmpty() || P.text.size() > 4000 || ps.BiDiMode == rvbdRightToLeft) return false;
    for (const TRVSpan& s : P.spans)
        if (s.kind != TRVSpan::Text || !s.pieces.empty()) return false;
    const char16_t* chars = reinterpret_cast<const char16_t*>(P.text.utf16());
    const int n = int(P.text.size());
    for (int i = 0; i < n; ++i)
        if (!RVIsSimpleChar(chars[i])) return false;
    fonts.runs.clear();
    fonts.spanFonts.clear();
    QChar::Script script = QChar::Script_Common;
    for (const TRVSpan& s : P.spans) {
        TRVShapingFont* font = &fonts.Shaper(s.font);
        fonts.spanFonts.push_back(font);
        const bool own = fonts.OwnFormat(*font, P.baseFont);
        if (own || fonts.runs.empty() || fonts.runs.back().font != font ||
            fonts.runs.back().end != s.start) {
            fonts.runs.push_back({s.start, s.start, font});
        }
        for (int i = s.start; i < s.start + s.length; ++i) {
            const char16_t c = chars[i];
            const QChar::Script now =
                c < 0x80 ? (IsAsciiLetter(c) ? QChar::Script_Latin : QChar::Script_Common)
                         : QChar::script(char32_t(c));
            if (now > QChar::Script_Common && now != script) {
                if (script > QChar::Script_Common &&
                    fonts.runs.back().end > fonts.runs.back().start)
                    fonts.runs.push_back({i, i, font});
                script = now;
            }
            fonts.runs.back().end = i + 1;
        }
        if (own) fonts.runs.push_back({s.start + s.length, s.start + s.length, font});
    }
    std::erase_if(fonts.runs, [](const TRVSimpleText::Run& r) { return r.end <= r.start; });
    return fonts.simple.Prepare(P.text, fonts.runs);
}

// The extra room justification gives the characters of a line, as Qt gives it: the room
// left is shared out, first come first served with what the division leaves, among the spaces
// (no-break ones too) of the line (its trailing spaces and its last character apart), or among
// its letters and digits when it has no space. The last line (unless forced) takes none.
void Justify(const TRVPara& P, const TRVLine& line, std::vector<int64_t>& extra) {
    const int end = line.start + line.length;
    if (!P.forceJustify && end >= int(P.text.size())) return;
    const auto space = [&](int i) {
        const QChar c = P.text[line.start + i];
        return c == QLatin1Char(' ') || c == QChar::Nbsp;
    };
    int n = line.shown;
    while (n > 0 && space(n - 1)) --n;
    --n;
    if (n <= 0) return;
    int64_t need = RVFixed(line.width) - RVFixed(line.natural);
    if (need < 0) return;
    int spaces = 0, letters = 0;
    for (int i = 0; i < n; ++i) {
        if (space(i))
            ++spaces;
        else if (P.text[line.start + i].isLetterOrNumber())
            ++letters;
    }
    int count = spaces ? spaces : letters;
    for (int i = 0; i < n && count > 0; ++i) {
        if (spaces ? !space(i) : !P.text[line.start + i].isLetterOrNumber()) continue;
        const int64_t add = need / count;
        extra[size_t(i)] += add;
        need -= add;
        --count;
    }
}

// What drawing a paragraph of simple text needs, from its lines: each span's part in each
// line with its ends and glyphs, at the places Qt's layout gives them.
void KeepSimpleShaping(TRVPara& P, const TRVSimpleText& text, const TParaInfo& ps,
                       const std::vector<TRVShapingFont*>& spanFonts) {
    P.lineFragments.assign(1, 0);
    const bool justify = ps.Alignment == rvaJustify || ps.Alignment == rvaDistribute;
    const bool noWrap = ps.Options.Has(rvpaoNoWrap);
    // Room for every glyph at once, so that the store is allocated once (and trimmed for free).
    size_t glyphs = 0;
    for (const TRVLine& line : P.lines) glyphs += size_t(line.shown);
    P.glyphs.ids.reserve(glyphs);
    P.glyphs.steps.reserve(glyphs);
    if (P.spans.size() == 1) {
        P.fragments.reserve(P.lines.size());
        P.pieces.reserve(P.lines.size());
        P.glyphs.runs.reserve(P.lines.size());
    }
    P.lineFragments.reserve(P.lines.size() + 1);
    std::vector<int64_t> at;
    for (const TRVLine& line : P.lines) {
        const int ls = line.start, le = ls + line.length, shown = ls + line.shown;
        const int64_t room = RVFixed(line.width), advance = RVFixed(line.advance);
        const int64_t left = RVFixed(line.x);
        int64_t x = left;
        if (ps.Alignment == rvaRight) x += room - advance;
        if (ps.Alignment == rvaCenter) x += (room - advance) / 2;
        // The x of each character boundary of the line, justification included.
        at.assign(size_t(line.length) + 1, 0);
        if (justify) Justify(P, line, at);
        for (int i = ls; i < le; ++i) {
            const int64_t step = text.Advance(i) + at[size_t(i - ls)];
            at[size_t(i - ls)] = x;
            x += step;
        }
        at[size_t(line.length)] = x;
        // Where Qt's caret goes: not past the line's end when the text wraps.
        const auto caretX = [&](int pos) {
            const int64_t v = at[size_t(pos - ls)];
            return double(!noWrap && v > left + room ? left + room : v) / 64;
        };
        const float y = float(double(RVFixed(line.y) + RVFixed(line.ascent)) / 64);
        for (size_t k = 0; k < P.spans.size(); ++k) {
            TRVFragment f = FragmentOf(P.spans, k, ls, le);
            if (f.from >= f.to) continue;
            if (NeedsEnds(P.spans[k])) {
                f.x0 = caretX(f.from);
                f.x1 = caretX(f.to);
            }
            f.firstPiece = uint32_t(P.pieces.size());
            f.pieceCount = 1;
            TRVShapedPiece piece{f.from, f.to, nullptr, uint32_t(P.glyphs.runs.size()), 0};
            // A glyph run per run of the text, as Qt gives one per item; spaces left past
            // the line's break have none.
            for (int a = f.from; a < std::min(f.to, shown);) {
                int b = a + 1;
                while (b < std::min(f.to, shown) && text.RunOf(b) == text.RunOf(a)) ++b;
                P.glyphs.AddRun(spanFonts[k]->Raw(), a, b, text, at.data() + (a - ls), y);
                ++piece.runCount;
                a = b;
            }
            P.pieces.push_back(piece);
            P.fragments.push_back(f);
        }
        P.lineFragments.push_back(uint32_t(P.fragments.size()));
    }
    P.fragments.shrink_to_fit();
    P.pieces.shrink_to_fit();
    P.glyphs.Trim();
}

}  // namespace

TRVDocLayout::TRVDocLayout(TCustomRVData& data, TRVStyle& style)
    : data_(data), style_(style), fonts_(std::make_shared<TRVFontCache>()) {}
TRVDocLayout::~TRVDocLayout() = default;

void TRVDocLayout::Format(double width, const TRVDisplayContext& ctx) {
    width_ = std::max(1.0, width);
    context_ = ctx;
    // The blocks of the last pass, for paragraphs and cells that come out the same.
    previous_ = std::move(blocks_);
    blocks_.clear();
    units_.clear();
    notes_.clear();
    boxes_.clear();
    floats_.clear();
    FormatBlocks(0, 0, ctx);
    RecordItems(0, data_.ItemCount(), int(marks_.size()));
    KeepStyles();
}

TRVDocLayout::ItemMark TRVDocLayout::MarkOf(const TCustomRVItemInfo& item) {
    ItemMark m;
    m.item = &item;
    m.styleNo = item.StyleNo;
    m.paraNo = item.ParaNo;
    m.options = item.ItemOptions.Bits();
    m.text = item.ItemText;
    if (item.StyleNo >= 0) return m;
    // What a list marker, a label or a tab shows, which the editing layer may change in place.
    if (const auto* marker = dynamic_cast<const TRVMarkerItemInfo*>(&item)) {
        m.text = marker->DisplayString;
        m.extra = int(qHashMulti(0, marker->ListNo, marker->Level));
    } else if (const auto* label = dynamic_cast<const TRVLabelItemInfo*>(&item)) {
        m.text = label->Text;
        m.extra = label->TextStyleNo;
    } else if (const auto* tab = dynamic_cast<const TRVTabItemInfo*>(&item)) {
        m.text = tab->Leader;
        m.extra = tab->TextStyleNo;
    }
    return m;
}

bool TRVDocLayout::Same(const ItemMark& m, const TCustomRVItemInfo& item) {
    if (m.item != &item || m.styleNo != item.StyleNo || m.paraNo != item.ParaNo ||
        m.options != item.ItemOptions.Bits())
        return false;
    const auto same = [](const QString& a, const QString& b) {
        // A text shared with the mark is the same without reading it.
        return (a.size() == b.size() && a.constData() == b.constData()) || a == b;
    };
    if (item.StyleNo >= 0) return same(m.text, item.ItemText);
    const ItemMark now = MarkOf(item);
    return now.extra == m.extra && same(m.text, now.text);
}

void TRVDocLayout::RecordItems(int from, int end, int oldEnd) {
    // A compact layout keeps no marks (an item's text and place for every item): an edit lays
    // it out whole, as its second Format does.
    if (compact_) {
        marks_.clear();
        marks_.shrink_to_fit();
        return;
    }
    from = std::clamp(from, 0, int(marks_.size()));
    oldEnd = std::clamp(oldEnd, from, int(marks_.size()));
    std::vector<ItemMark> now;
    now.reserve(size_t(std::max(0, end - from)));
    for (int k = from; k < end; ++k) now.push_back(MarkOf(*data_.GetItem(k)));
    const auto at = marks_.begin() + from;
    const size_t common = std::min(now.size(), size_t(oldEnd - from));
    std::move(now.begin(), now.begin() + std::ptrdiff_t(common), at);
    if (now.size() > common)
        marks_.insert(at + std::ptrdiff_t(common),
                      std::make_move_iterator(now.begin() + std::ptrdiff_t(common)),
                      std::make_move_iterator(now.end()));
    else
        marks_.erase(at + std::ptrdiff_t(common), marks_.begin() + oldEnd);
}

bool TRVDocLayout::StylesAsBefore() const {
    return stylesAt_[0] == style_.TextStyles.data() && stylesAt_[1] == style_.ParaStyles.data() &&
           stylesAt_[2] == style_.ListStyles.data() &&
           styleCounts_[0] == style_.TextStyles.size() &&
           styleCounts_[1] == style_.ParaStyles.size() &&
           styleCounts_[2] == style_.ListStyles.size();
}

void TRVDocLayout::KeepStyles() {
    stylesAt_ = {style_.TextStyles.data(), style_.ParaStyles.data(), style_.ListStyles.data()};
    styleCounts_ = {style_.TextStyles.size(), style_.ParaStyles.size(), style_.ListStyles.size()};
}

void TRVDocLayout::TakeAddedStyles() {
    if (style_.TextStyles.size() >= styleCounts_[0] &&
        style_.ParaStyles.size() >= styleCounts_[1] && style_.ListStyles.size() >= styleCounts_[2])
        KeepStyles();
}

TRVDocLayout::TEdited TRVDocLayout::FormatEdited(double width, const TRVDisplayContext& ctx,
                                                 int aChangedItem, int aChangedEnd) {
    const double w = std::max(1.0, width);
    const int n = data_.ItemCount(), n0 = int(marks_.size());
    const auto whole = [&] {
        Format(width, ctx);
        return TEdited{0, n, n0, 0, height_, height_, true};
    };
    // Floats reach into the blocks after them; another width or context changes every line.
    if (compact_ || w != width_ || !floats_.empty() || blocks_.empty() || !StylesAsBefore() ||
        ctx.PageNo != context_.PageNo || ctx.PageCount != context_.PageCount ||
        ctx.PixelsPerInch != context_.PixelsPerInch || ctx.Printing != context_.Printing ||
        ctx.Report != context_.Report)
        return whole();
    const TEdited alike = EditedItems(aChangedItem, aChangedEnd);
    const int c = alike.First, e = n - alike.End;
    if (c == n0 && n0 == n) return {n, n, n, height_, height_, height_, false};
    const int d = n - n0;
    const auto tableOrBreak = [&](int k) {
        const int kind = data_.GetItem(k)->StyleNo;
        return kind == rvsTable || kind == rvsBreak;
    };
    // The blocks kept in front: those ending before the first difference, but the paragraph
    // the item at the difference now continues.
    size_t keep = size_t(std::partition_point(blocks_.begin(), blocks_.end(),
                                              [&](const auto& b) { return b->last < c; }) -
                         blocks_.begin());
    if (keep > 0 && c < n && blocks_[keep - 1]->kind == Block::Para &&
        !data_.GetItem(c)->IsParaStart() && !tableOrBreak(c))
        --keep;
    // The blocks kept behind: wholly in the alike tail, starting a block as they did (their
    // first item starts one by itself, or the item before it is alike too).
    size_t tail = blocks_.size();
    while (tail > keep) {
        const Block& b = *blocks_[tail - 1];
        if (b.first < n0 - e) break;
        const int now = b.first + d;
        const TCustomRVItemInfo* item = data_.GetItem(now);
        const bool startsItself = item->IsParaStart() || tableOrBreak(now);
        if (!startsItself && !(b.first - 1 >= n0 - e && b.first - 1 >= 0)) break;
        --tail;
    }
    const int from = keep ? blocks_[keep - 1]->last + 1 : 0;
    const int to = tail < blocks_.size() ? blocks_[tail]->first + d : n;
    const double top = keep ? blocks_[keep - 1]->top + blocks_[keep - 1]->height : 0;
    const double oldBottom = tail < blocks_.size() ? blocks_[tail]->top : height_;
    // The tail's blocks, units, notes and boxes, moved out.
    const size_t unitFrom =
        keep < blocks_.size() ? size_t(blocks_[keep]->firstUnit) : units_.size();
    const size_t unitTail =
        tail < blocks_.size() ? size_t(blocks_[tail]->firstUnit) : units_.size();
    const size_t notesFrom = keep ? blocks_[keep - 1]->notesEnd : 0;
    const size_t boxesFrom = keep ? blocks_[keep - 1]->boxesEnd : 0;
    const size_t notesTail = tail ? blocks_[tail - 1]->notesEnd : 0;
    const size_t boxesTail = tail ? blocks_[tail - 1]->boxesEnd : 0;
    std::vector<std::unique_ptr<Block>> kept;
    for (size_t b = tail; b < blocks_.size(); ++b) kept.push_back(std::move(blocks_[b]));
    std::vector<TRVLayoutUnit> keptUnits(units_.begin() + std::ptrdiff_t(unitTail), units_.end());
    std::vector<TCustomRVItemInfo*> keptNotes(notes_.begin() + std::ptrdiff_t(notesTail),
                                              notes_.end());
    std::vector<int> keptBoxes(boxes_.begin() + std::ptrdiff_t(boxesTail), boxes_.end());
    // The changed blocks are offered for what comes out the same (a table's cells).
    previous_.clear();
    for (size_t b = keep; b < tail; ++b) previous_.push_back(std::move(blocks_[b]));
    blocks_.resize(keep);
    units_.resize(unitFrom);
    notes_.resize(notesFrom);
    boxes_.resize(boxesFrom);
    context_ = ctx;
    FormatBlocks(from, top, ctx, to);
    const double bottom = blocks_.empty() ? 0 : blocks_.back()->top + blocks_.back()->height;
    // The tail moves by the change of height, of items, units, notes and boxes.
    const double dy = bottom - oldBottom;
    const int dBlock = int(blocks_.size()) - int(tail);
    const int dUnit = int(units_.size()) - int(unitTail);
    const int64_t dNotes = int64_t(notes_.size()) - int64_t(notesTail);
    const int64_t dBoxes = int64_t(boxes_.size()) - int64_t(boxesTail);
    for (TRVLayoutUnit& u : keptUnits) {
        u.Top += dy;
        u.Block += dBlock;
        if (u.NoteCount) u.NotesAt = uint32_t(int64_t(u.NotesAt) + dNotes);
        if (u.BoxCount) u.BoxesAt = uint32_t(int64_t(u.BoxesAt) + dBoxes);
    }
    units_.insert(units_.end(), keptUnits.begin(), keptUnits.end());
    notes_.insert(notes_.end(), keptNotes.begin(), keptNotes.end());
    for (int& box : keptBoxes) box += d;
    boxes_.insert(boxes_.end(), keptBoxes.begin(), keptBoxes.end());
    for (auto& b : kept) {
        b->top += dy;
        b->first += d;
        b->last += d;
        b->firstUnit += dUnit;
        b->notesEnd = size_t(int64_t(b->notesEnd) + dNotes);
        b->boxesEnd = size_t(int64_t(b->boxesEnd) + dBoxes);
        if (b->para)
            for (TRVSpan& s : b->para->spans) s.item += d;
        b->naturalUpTo = std::max(b->natural, blocks_.empty() ? 0.0 : blocks_.back()->naturalUpTo);
        blocks_.push_back(std::move(b));
    }
    height_ = blocks_.empty() ? 0 : blocks_.back()->top + blocks_.back()->height;
    RecordItems(from, to, to - d);
    return {from, to, to - d, top, bottom, oldBottom, false};
}

TRVDocLayout::TEdited TRVDocLayout::EditedItems(int aChangedItem, int aChangedEnd) const {
    const int n = data_.ItemCount(), n0 = int(marks_.size());
    if (compact_ || blocks_.empty()) return {0, n, n0, 0, height_, height_, true};
    if (aChangedItem >= n) aChangedItem = -1;
    // The last item changed: the one named, or the range's last.
    const int lastChanged = aChangedItem < 0  ? -1
                            : aChangedEnd < 0 ? aChangedItem
                                              : std::min(aChangedEnd, n) - 1;
    // The items alike from the front, and from the back (never overlapping those).
    const int common = std::min(n0, n);
    int c = 0;
    while (c < common && Same(marks_[size_t(c)], *data_.GetItem(c))) ++c;
    if (aChangedItem >= 0) c = std::min(c, aChangedItem);
    int e = 0;
    while (e < common - c && Same(marks_[size_t(n0 - 1 - e)], *data_.GetItem(n - 1 - e))) ++e;
    if (lastChanged >= aChangedItem && aChangedItem >= 0) e = std::min(e, n - 1 - lastChanged);
    return {c, n - e, n0 - e, 0, height_, height_, false};
}

std::pair<int, int> TRVDocLayout::ItemsBetween(double fromY, double toY) const {
    const auto first = std::partition_point(
        blocks_.begin(), blocks_.end(), [&](const auto& b) { return b->top + b->height <= fromY; });
    const auto end =
        std::partition_point(first, blocks_.end(), [&](const auto& b) { return b->top < toY; });
    if (first == end) return {0, 0};
    return {(*first)->first, (*std::prev(end))->last + 1};
}

int TRVDocLayout::BlockFirstItem(int block) const {
    return block >= 0 && block < int(blocks_.size()) ? blocks_[size_t(block)]->first : -1;
}

void TRVDocLayout::FormatFrom(int aFirstChanged, double width, const TRVDisplayContext& ctx) {
    const double w = std::max(1.0, width);
    const int n = data_.ItemCount();
    // Floats reach into the blocks after them, and another width changes every line.
    if (w != width_ || !floats_.empty()) {
        Format(width, ctx);
        return;
    }
    aFirstChanged = std::clamp(aFirstChanged, 0, n);
    size_t keep =
        size_t(std::partition_point(blocks_.begin(), blocks_.end(),
                                    [&](const auto& b) { return b->last < aFirstChanged; }) -
               blocks_.begin());
    // Items added to the last kept paragraph (no paragraph start) lay it out again too.
    if (keep > 0 && aFirstChanged < n) {
        const TCustomRVItemInfo* item = data_.GetItem(aFirstChanged);
        if (!item->IsParaStart() && item->StyleNo != rvsTable && item->StyleNo != rvsBreak) --keep;
    }
    context_ = ctx;
    const size_t unitEnd = keep < blocks_.size() ? size_t(blocks_[keep]->firstUnit) : units_.size();
    units_.resize(unitEnd);
    notes_.resize(keep ? blocks_[keep - 1]->notesEnd : 0);
    boxes_.resize(keep ? blocks_[keep - 1]->boxesEnd : 0);
    // The blocks laid out again may come out the same: their old forms are offered.
    previous_.clear();
    for (size_t b = keep; b < blocks_.size(); ++b) previous_.push_back(std::move(blocks_[b]));
    blocks_.resize(keep);
    const int from = keep ? blocks_.back()->last + 1 : 0;
    const double y = keep ? blocks_.back()->top + blocks_.back()->height : 0;
    FormatBlocks(from, y, ctx);
    RecordItems(from, n, int(marks_.size()));
    KeepStyles();
}

void TRVDocLayout::FormatBlocks(int aFrom, double aTop, const TRVDisplayContext& ctx, int aTo) {
    double y = aTop;
    const int n = aTo < 0 ? data_.ItemCount() : std::min(aTo, data_.ItemCount());
    int k = aFrom;
    while (k < n) {
        auto b = std::make_unique<Block>();
        TCustomRVItemInfo* item = data_.GetItem(k);
        b->first = k;
        b->top = y;
        if (item->StyleNo == rvsTable) {
            b->kind = Block::Table;
            b->last = k;
            FormatTable(*b, k, width_, ctx);
            ++k;
        } else if (item->StyleNo == rvsBreak) {
            b->kind = Block::Break;
            b->last = k;
            auto* br = static_cast<TRVBreakItemInfo*>(item);
            b->height = RVToLayout(style_, std::max(1, br->LineWidth)) + 2 * 48;
            ++k;
        } else {
            int last = k;
            while (last + 1 < n && !data_.GetItem(last + 1)->IsParaStart() &&
                   data_.GetItem(last + 1)->StyleNo != rvsTable &&
                   data_.GetItem(last + 1)->StyleNo != rvsBreak)
                ++last;
            b->kind = Block::Para;
            FormatPara(*b, k, last, width_, ctx);
            k = last + 1;
        }
        // Pagination units of the block.
        b->firstUnit = int(units_.size());
        const TCustomRVItemInfo* firstItem = data_.GetItem(b->first);
        const TParaInfo& ps = ParaStyle(style_, firstItem->ParaNo);
        TRVItemPageBreak wish = firstItem->GetPageBreak();
        const auto addUnit = [&](double top, double h, int index) {
            TRVLayoutUnit u;
            u.Top = y + top;
            u.Height = h;
            u.Block = int(blocks_.size());
            u.Index = index;
            u.KeepTogether = ps.Options.Has(rvpaoKeepLinesTogether);
            u.WidowOrphan = ps.Options.Has(rvpaoWidowOrphanControl);
            units_.push_back(std::move(u));
        };
        if (b->kind == Block::Para) {
            const auto& lines = b->para->lines;
            for (size_t l = 0; l < lines.size(); ++l) {
                const double top = l == 0 ? 0 : lines[l].top;
                const double bottom = l + 1 == lines.size() ? b->height : lines[l + 1].top;
                addUnit(top, bottom - top, int(l));
            }
            // Footnotes, sidenotes and text boxes referenced in each line.
            std::vector<const TRVSpan*> refs;
            for (const TRVSpan& s : b->para->spans) {
                const int kind = data_.GetItem(s.item)->StyleNo;
                if (kind == rvsFootnote || kind == rvsSidenote || kind == rvsTextBox)
                    refs.push_back(&s);
            }
            for (size_t l = 0; l < lines.size() && !refs.empty(); ++l) {
                const TRVLine& ql = lines[l];
                TRVLayoutUnit& unit = units_[size_t(b->firstUnit) + l];
                unit.NotesAt = uint32_t(notes_.size());
                unit.BoxesAt = uint32_t(boxes_.size());
                for (const TRVSpan* s : refs) {
                    if (s->start < ql.start || s->start >= ql.start + ql.length) continue;
                    TCustomRVItemInfo* item = data_.GetItem(s->item);
                    if (item->StyleNo == rvsFootnote)
                        notes_.push_back(item);
                    else
                        boxes_.push_back(s->item);
                }
                unit.NoteCount = uint16_t(std::min<size_t>(notes_.size() - unit.NotesAt, 65535));
                unit.BoxCount = uint16_t(std::min<size_t>(boxes_.size() - unit.BoxesAt, 65535));
            }
        } else if (b->kind == Block::Table) {
            const TRVTableLayout& t = *b->table;
            for (size_t r = 0; r < t.rowTop.size(); ++r) {
                const double top = t.unitTop[r];
                const double bottom = r + 1 < t.rowTop.size() ? t.unitTop[r + 1] : b->height;
                addUnit(top, bottom - top, int(r));
                TRVLayoutUnit& u = units_.back();
                const TRVTableRow& row = t.table->Rows[r];
                u.KeepTogether = false;
                u.WidowOrphan = false;
                u.HeadingRow = int(r) < t.table->HeadingRowCount;
                u.PageBreakBefore = r > 0 && row.PageBreakBefore;
                u.RowSplits = (t.table->PrintOptions & rvtoRowsSplit) && !row.KeepTogether;
            }
        } else {
            addUnit(0, b->height, 0);
        }
        if (int(units_.size()) > b->firstUnit) {
            units_[size_t(b->firstUnit)].PageBreakBefore =
                firstItem->PageBreakBefore() || wish == rvipbPageBreakBefore ||
                units_[size_t(b->firstUnit)].PageBreakBefore;
            units_.back().KeepWithNext =
                (b->kind == Block::Para && ps.Options.Has(rvpaoKeepWithNext)) ||
                wish == rvipbKeepWithNext;
        }
        if (b->para) {
            for (const TRVLine& l : b->para->lines)
                if (l.width > 0)  // not the line of an empty paragraph
                    b->natural =
                        std::max(b->natural, l.x + l.natural + (width_ - b->para->contentRight));
        } else if (b->table) {
            b->natural = b->table->left + b->table->width;
        }
        // A compact layout keeps of a paragraph only its block (its units are made).
        if (compact_ && b->para && b->para->keyed) b->para.reset();
        y += b->height;
        b->naturalUpTo = std::max(b->natural, blocks_.empty() ? 0.0 : blocks_.back()->naturalUpTo);
        b->notesEnd = notes_.size();
        b->boxesEnd = boxes_.size();
        blocks_.push_back(std::move(b));
    }
    height_ = y;
    for (const FloatBox& f : floats_) height_ = std::max(height_, f.bottom);
    previous_.clear();
}

std::unique_ptr<TRVDocLayout::Block> TRVDocLayout::LayOutAgain(const Block& b,
                                                               const TRVDisplayContext& ctx) const {
    // Only paragraphs laid out without floats about are dropped: they are laid out without.
    auto* self = const_cast<TRVDocLayout*>(this);
    std::vector<FloatBox> floats = std::move(self->floats_);
    self->floats_.clear();
    // Laid out again to be drawn, it keeps what drawing needs, as a full layout does.
    const bool compact = compact_;
    self->compact_ = false;
    auto again = std::make_unique<Block>();
    again->top = b.top;
    again->first = b.first;
    try {
        self->FormatPara(*again, b.first, b.last, width_, ctx);
    } catch (...) {
        self->floats_ = std::move(floats);
        self->compact_ = compact;
        throw;
    }
    self->floats_ = std::move(floats);
    self->compact_ = compact;
    return again;
}

const TRVPara& TRVDocLayout::ParaOf(const Block& b, std::unique_ptr<Block>& again) const {
    if (b.para) return *b.para;
    again = LayOutAgain(b, context_);
    return *again->para;
}

std::pair<double, double> TRVDocLayout::FloatInsets(double top, double bottom) const {
    double left = 0, right = 0;
    for (const FloatBox& f : floats_) {
        if (f.bottom <= top + 1e-6 || f.top >= bottom - 1e-6) continue;
        (f.right ? right : left) = std::max(f.right ? right : left, f.width);
    }
    return {left, right};
}

void TRVDocLayout::FormatPara(Block& b, int first, int last, double width,
                              const TRVDisplayContext& ctx) {
    b.last = last;
    auto para = std::make_unique<TRVPara>();
    TRVPara& P = *para;
    const TCustomRVItemInfo* head = data_.GetItem(first);
    const TParaInfo& ps = ParaStyle(style_, head->ParaNo);
    P.style = &ps;
    const double L = [&](double v) { return RVToLayout(style_, v); }(1);
    double leftIndent = ps.LeftIndent * L, firstIndent = ps.FirstIndent * L;
    const double rightIndent = ps.RightIndent * L;
    const TRVBorder& border = ps.Border;
    const double borderW = border.Style != rvbNone ? std::max(1, border.Width) * L : 0;
    const double padL = border.Style != rvbNone ? border.BorderOffsets.Left * L + borderW : 0;
    const double padR = border.Style != rvbNone ? border.BorderOffsets.Right * L + borderW : 0;
    const double padT = border.Style != rvbNone ? border.BorderOffsets.Top * L + borderW : 0;
    const double padB = border.Style != rvbNone ? border.BorderOffsets.Bottom * L + borderW : 0;

    // Labels of other kinds that leave their size to the layout (width -1) show their text.
    const auto ownLabelText = [&](TRVLabelItemInfo& label, const TRVDisplayContext& c) {
        TRVDisplayContext m = c;
        m.PixelsPerInch = int(kRVLayoutDpi);
        m.Canvas = nullptr;
        return label.GetWidth(m, data_) < 0;
    };
    // The text and spans.
    QFont baseFont;
    bool haveBase = false;
    for (int k = first; k <= last; ++k) {
        TCustomRVItemInfo* item = data_.GetItem(k);
        if (k > first && item->BR()) P.text += QChar(QChar::LineSeparator);
        TRVSpan s;
        s.item = k;
        s.start = int(P.text.size());
        QString text;
        int textStyle = -1;
        if (item->StyleNo >= 0) {
            textStyle = data_.GetActualTextStyle(*item);
            if (TextStyle(style_, textStyle).Options.Has(rvteoHidden)) continue;  // no room
            text = item->ItemText;
        } else if (item->StyleNo == rvsListMarker) {
            auto* m = static_cast<TRVMarkerItemInfo*>(item);
            if (!P.marker) P.marker = std::make_unique<TRVMarker>();
            P.marker->text = m->DisplayString;
            // The list level's indents replace the paragraph's.
            if (m->ListNo >= 0 && m->ListNo < int(style_.ListStyles.size())) {
                const TRVListInfo& list = style_.ListStyles[size_t(m->ListNo)];
                if (!list.Levels.empty()) {
                    const TRVListLevel& lv =
                        list.Levels[size_t(std::clamp(m->Level, 0, int(list.Levels.size()) - 1))];
                    leftIndent = lv.LeftIndent * L;
                    firstIndent = lv.FirstIndent * L;
                    P.marker->x = lv.MarkerIndent * L;
                    P.marker->align = lv.MarkerAlignment;
                    // A symbol font's marker holds glyph codes: drawn as their characters
                    // (U+F0B7 in "Symbol" is the bullet U+2022), as the HTML writer does.
                    if (lv.Font)
                        if (const int symbol = RVSymbolFontNo(lv.Font->Name); symbol >= 0)
                            P.marker->text = RVSymbolToUnicode(P.marker->text, symbol);
                    if (lv.Font) {
                        P.marker->font = TRVFonts::Instance().Font(
                            lv.Font->Name, lv.Font->Style.Has(fsBold), lv.Font->Style.Has(fsItalic),
                            std::max(1, lv.Font->Size) * 16);
                        P.marker->face =
                            TRVFonts::Instance().Face(lv.Font->Name, lv.Font->Style.Has(fsBold),
                                                      lv.Font->Style.Has(fsItalic));
                        P.marker->color = ToColor(lv.Font->Color);
                        P.marker->haveFont = true;
                    }
                }
            }
            continue;
        } else if (item->StyleNo == rvsTab) {
            textStyle = static_cast<TRVTabItemInfo*>(item)->TextStyleNo;
            text = QStringLiteral("\t");
            s.kind = TRVSpan::Tab;
            s.leader = static_cast<TRVTabItemInfo*>(item)->Leader;
        } else if (IsLabel(item->StyleNo)) {
            auto* label = static_cast<TRVLabelItemInfo*>(item);
            if (item->StyleNo == rvsPageNumber || item->StyleNo == rvsPageCount)
                b.pageFields = true;
            textStyle = label->TextStyleNo;
            text = label->GetTextForPrinting(ctx, data_);
        } else if (auto* own = dynamic_cast<TRVLabelItemInfo*>(item);
                   own && ownLabelText(*own, ctx)) {
            // A label of another kind that leaves its size to the layout shows its text.
            textStyle = own->TextStyleNo;
            text = own->GetTextForPrinting(ctx, data_);
        } else {
            // Pictures, image-list items, controls and the program's own kinds: a box.
            s.kind = TRVSpan::Object;
            TRVDisplayContext mctx = ctx;
            mctx.PixelsPerInch = int(kRVLayoutDpi);
            mctx.Canvas = nullptr;
            const int ow = item->GetWidth(mctx, data_), oh = item->GetHeight(mctx, data_);
            if (ow >= 0 && oh >= 0) {
                s.width = ow;
                s.height = oh;
                s.descent = std::max(0, item->GetDescend(mctx, data_));
            } else if (auto* g = dynamic_cast<TRVGraphicItemInfo*>(item)) {
                s.image = PictureOf(g->Image, style_);
                const double pw = g->ImageWidth > 0 ? g->ImageWidth * L
                                  : g->Image && g->Image->Width() > 0
                                      ? g->Image->Width() * kRVLayoutDpi / 96
                                      : s.image.Width() * kRVLayoutDpi / 96;
                const double ph = g->ImageHeight > 0 ? g->ImageHeight * L
                                  : g->Image && g->Image->Height() > 0
                                      ? g->Image->Height() * kRVLayoutDpi / 96
                                      : s.image.Height() * kRVLayoutDpi / 96;
                const double extra = 2 * (g->Spacing + g->BorderWidth) * L;
                s.width = pw + extra;
                s.height = ph + extra;
            } else {
                s.width = s.height = 16 * L;
            }
            const auto* rect = dynamic_cast<const TRVRectItemInfo*>(item);
            if (rect && (rect->VAlign == rvvaLeft || rect->VAlign == rvvaRight)) {
                // A floating picture takes no room in the line; the lines beside it narrow.
                TRVPara::Float f;
                f.item = k;
                f.image = s.image;
                f.rect = QRectF(rect->VAlign == rvvaRight ? 1 : 0, 0, s.width, s.height);
                P.floats.push_back(std::move(f));
                continue;
            }
            text = QString(QChar(kObjectChar));
            textStyle = 0;
        }
        if (text.isEmpty()) continue;
        const TFontInfo& fi = TextStyle(style_, textStyle);
        const SpanStyle& ss = fonts_->Of(fi);
        s.font = ss.font;
        s.face = ss.face;
        s.syntheticBold = ss.syntheticBold;
        s.syntheticItalic = ss.syntheticItalic;
        s.shift = s.kind == TRVSpan::Object ? 0 : ss.shift;
        s.color = ToColor(fi.Color);
        s.back = ToColor(fi.BackColor);
        s.lineColor = fi.UnderlineColor == clNone ? s.color : ToColor(fi.UnderlineColor);
        s.underline = fi.Style.Has(fsUnderline);
        s.underlineType = fi.UnderlineType;
        s.strike = fi.Style.Has(fsStrikeOut);
        s.overline = fi.StyleEx.Has(rvfsOverline);
        s.jump = fi.Jump || item->StyleNo == rvsHotPicture || item->StyleNo == rvsHotspot;
        QFont f = s.font;
        if (s.kind == TRVSpan::Object) {
            const double natural = QFontMetricsF(f).horizontalAdvance(QChar(kObjectChar));
            f.setLetterSpacing(QFont::AbsoluteSpacing, s.width - natural);
        } else if (fi.CharSpacing != 0) {
            f.setLetterSpacing(QFont::AbsoluteSpacing, fi.CharSpacing * L);
        }
        s.font = f;
        if (!haveBase && s.kind != TRVSpan::Object) {
            baseFont = f;
            haveBase = true;
        }
        P.text += text;
        s.length = int(text.size());
        if (s.kind == TRVSpan::Text)
            s.pieces = FallbackPieces(text, s.face, fi.Style.Has(fsBold), fi.Style.Has(fsItalic));
        if (s.pieces.size() == 1 && !s.pieces.front().face) s.pieces.clear();
        P.spans.push_back(std::move(s));
    }
    if (!haveBase) {
        baseFont = fonts_->Of(TextStyle(style_, 0)).font;
        if (!P.spans.empty()) baseFont = P.spans.front().font;
    }
    if (P.marker && !P.marker->haveFont) {
        // A marker without its own font takes the paragraph's first text font.
        const TFontInfo& fi = TextStyle(style_, 0);
        for (const TRVSpan& s : P.spans)
            if (s.kind == TRVSpan::Text) {
                P.marker->font = s.font;
                P.marker->face = s.face;
                P.marker->color = s.color;
                P.marker->haveFont = true;
                break;
            }
        if (!P.marker->haveFont) {
            const SpanStyle& ss = fonts_->Of(fi);
            P.marker->font = ss.font;
            P.marker->face = ss.face;
            P.marker->color = ToColor(fi.Color);
        }
    }
    if (P.marker) {
        // The first line starts after the marker when the marker is wider than its room.
        // The marker indent is where a left marker starts, a right one ends, a centred one
        // has its middle.
        const double markerWidth = LoosWidth(P.marker->text, P.marker->font, P.marker->face);
        if (P.marker->align == rvmaRight) P.marker->x -= markerWidth;
        if (P.marker->align == rvmaCenter) P.marker->x -= markerWidth / 2;
        const double markerEnd = P.marker->x + markerWidth;
        if (leftIndent + firstIndent < markerEnd) firstIndent = markerEnd - leftIndent + 16;
    }

    // A paragraph laid out before with the same key (and no floats about) keeps its lines.
    if (floats_.empty() && P.floats.empty()) {
        TRVParaKey& key = P.key;
        key.text = P.text;
        size_t h = qHashMulti(0, width, L, leftIndent, firstIndent, rightIndent, padL, padR, padT,
                              padB, ps.SpaceBefore, ps.SpaceAfter, style_.DefTabWidth);
        h = qHashMulti(h, int(ps.Alignment), int(ps.LastLineAlignment), int(ps.BiDiMode),
                       int(ps.LineSpacingType), ps.LineSpacing, ps.Options.Has(rvpaoNoWrap),
                       baseFont);
        if (P.marker)
            h = qHashMulti(h, P.marker->text, P.marker->font, P.marker->x, int(P.marker->align));
        for (const TRVSpan& s : P.spans) {
            h = qHashMulti(h, s.font);
            for (const TRVFacePiece& piece : s.pieces)
                h = qHashMulti(h, piece.start, piece.length, piece.face);
        }
        for (const TRVTabInfo& t : ps.Tabs) h = qHashMulti(h, int(t.Align), t.Position, t.Leader);
        for (const TRVSpan& s : P.spans) {
            const auto* r = s.kind == TRVSpan::Object
                                ? dynamic_cast<const TRVRectItemInfo*>(data_.GetItem(s.item))
                                : nullptr;
            h = qHashMulti(h, s.start, s.length, int(s.kind), s.width, s.height, s.descent, s.shift,
                           int(r ? r->VAlign : rvvaBaseline),
                           s.back.isValid() || s.underline || s.strike || s.overline || s.jump,
                           s.leader);
        }
        key.hash = h;
        P.keyed = true;
        const auto old = std::partition_point(previous_.begin(), previous_.end(),
                                              [&](const auto& o) { return o->first < first; });
        if (old != previous_.end() && *old && (*old)->first == first && (*old)->last == last &&
            (*old)->para && (*old)->para->key == key) {
            // The old lines, glyphs, marker and leaders with this pass's spans and style (their
            // colours and rules are drawn from these); tab leaders found from the stops stay.
            std::unique_ptr<TRVPara> kept = std::move((*old)->para);
            for (size_t k = 0; k < P.spans.size(); ++k)
                if (P.spans[k].leader.isEmpty()) P.spans[k].leader = kept->spans[k].leader;
            kept->spans = std::move(P.spans);
            kept->style = &ps;
            if (kept->marker && P.marker) {
                kept->marker->color = P.marker->color;
                kept->marker->face = P.marker->face;
            }
            b.height = (*old)->height;
            b.para = std::move(kept);
            return;
        }
    }
    // A compact layout drops a keyed paragraph once its block is made: what drawing needs is
    // made when it is laid out again to be drawn.
    const bool dropped = compact_ && P.keyed;
    if (P.marker && !dropped)
        P.marker->shaped = ShapeLoose(P.marker->text, P.marker->font, P.marker->face);

    QTextOption opt;
    Qt::Alignment align = Qt::AlignLeft;
    switch (ps.Alignment) {
        case rvaRight:
            align = Qt::AlignRight;
            break;
        case rvaCenter:
            align = Qt::AlignHCenter;
            break;
        case rvaJustify:
        case rvaDistribute:
            align = Qt::AlignJustify;
            break;
        default:
            break;
    }
    const bool rtl = ps.BiDiMode == rvbdRightToLeft;
    opt.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    // Qt justifies only under Qt::AlignJustify alone (with Qt::AlignAbsolute it leaves the
    // lines ragged); it means the same in either direction.
    opt.setAlignment(align == Qt::AlignJustify ? align : align | Qt::AlignAbsolute);
    opt.setWrapMode(ps.Options.Has(rvpaoNoWrap) && !wrapAtMargin_
                        ? QTextOption::NoWrap
                        : QTextOption::WrapAtWordBoundaryOrAnywhere);
    QList<QTextOption::Tab> tabs;
    for (const TRVTabInfo& t : ps.Tabs) {
        QTextOption::TabType type = t.Align == rvtaRight    ? QTextOption::RightTab
                                    : t.Align == rvtaCenter ? QTextOption::CenterTab
                                                            : QTextOption::LeftTab;
        // Tab positions count from the text area's left edge, Qt's from the line's start.
        tabs.append(QTextOption::Tab(std::max(0.0, t.Position * L - leftIndent - padL), type));
    }
    opt.setTabs(tabs);
    opt.setTabStopDistance(std::max(1.0, style_.DefTabWidth * L));
    P.option = opt;
    P.baseFont = baseFont;
    // Under the last-line rule "justify" the last line (and a line ending in a break) is
    // stretched as well.
    P.forceJustify = (ps.Alignment == rvaJustify || ps.Alignment == rvaDistribute) &&
                     ps.LastLineAlignment == rvllaJustify;
    // Simple text is shaped a word at a time and broken by our own breaker, into the lines
    // Qt's layout would give; the rest through Qt's layout.
    const bool simple = RVSimpleTextPath() && PrepareSimple(P, ps, *fonts_);
    const bool noWrap = ps.Options.Has(rvpaoNoWrap) && !wrapAtMargin_;
    if (!simple) P.layout = MakeQtLayout(P);

    const double spaceBefore = ps.SpaceBefore * L, spaceAfter = ps.SpaceAfter * L;
    P.contentTop = spaceBefore;
    P.contentLeft = leftIndent;
    P.contentRight = width - rightIndent;
    double y = spaceBefore + padT;
    // A paragraph that clears floats starts below them.
    if (head->ItemOptions.Has(rvioClearLeft) || head->ItemOptions.Has(rvioClearRight)) {
        double below = 0;
        for (const FloatBox& f : floats_)
            if ((f.right ? head->ItemOptions.Has(rvioClearRight)
                         : head->ItemOptions.Has(rvioClearLeft)))
                below = std::max(below, f.bottom - b.top);
        y = std::max(y, below + padT);
        P.contentTop = y - padT;
    }
    // This paragraph's floats start at its top, beside the floats already there.
    const double gap = 8 * L;
    for (TRVPara::Float& f : P.floats) {
        const bool right = f.rect.left() > 0;
        const auto [inL, inR] = FloatInsets(b.top + y, b.top + y + f.rect.height());
        const double x = right ? width - inR - f.rect.width() : inL;
        f.rect.moveTo(x, y);
        floats_.push_back({right, b.top + y, b.top + y + f.rect.height(),
                           (right ? inR : inL) + f.rect.width() + gap, f.item,
                           f.rect.translated(0, b.top)});
    }
    const double probe = QFontMetricsF(baseFont).height();
    if (!simple) P.layout->beginLayout();
    bool firstLine = true;
    int from = 0;
    for (;;) {
        QTextLine line;
        if (simple ? from >= int(P.text.size()) : !(line = P.layout->createLine()).isValid()) break;
        // Beside floats (judged by a line of the paragraph's first font) the line narrows.
        const auto [floatL, floatR] = FloatInsets(b.top + y, b.top + y + probe);
        const double indent = std::max(leftIndent + padL + (firstLine ? firstIndent : 0), floatL);
        const double lineWidth =
            std::max(1.0, width - indent - std::max(rightIndent + padR, floatR));
        TRVLine kept;
        double lineDescent = 0;
        if (simple) {
            const TRVSimpleText::Line sl = fonts_->simple.Break(from, RVFixed(lineWidth), noWrap);
            kept.start = sl.start;
            kept.length = sl.length;
            kept.shown = sl.shown;
            kept.ascent = double(sl.ascent) / 64;
            kept.natural = double(sl.textWidth) / 64;
            kept.advance = double(sl.textAdvance) / 64;
            lineDescent = double(sl.descent) / 64;
            from = sl.start + std::max(1, sl.length);
        } else {
            line.setLineWidth(lineWidth);
            kept.start = line.textStart();
            kept.length = line.textLength();
            kept.ascent = line.ascent();
            kept.natural = line.naturalTextWidth();
            kept.advance = line.horizontalAdvance();
            lineDescent = line.descent();
        }
        kept.width = lineWidth;
        const double lineAscent = kept.ascent;
        // Heights: Qt's from the fonts, widened by objects and shifted text.
        double ascent = lineAscent, descent = lineDescent;
        const int ls = kept.start, le = ls + kept.length;
        for (const TRVSpan& s : P.spans) {
            if (s.start >= le || s.start + s.length <= ls) continue;
            if (s.kind == TRVSpan::Object) {
                const auto* r = dynamic_cast<const TRVRectItemInfo*>(data_.GetItem(s.item));
                const TRVVAlign va = r ? r->VAlign : rvvaBaseline;
                if (va == rvvaMiddle || va == rvvaAbsMiddle) {
                    ascent = std::max(ascent, s.height / 2 + lineAscent / 3);
                    descent = std::max(descent, s.height / 2 - lineAscent / 3);
                } else if (va == rvvaAbsTop) {
                    descent = std::max(descent, s.height - ascent);
                } else {
                    ascent = std::max(ascent, s.height - s.descent);
                    descent = std::max(descent, s.descent);
                }
            } else if (s.shift != 0) {
                const QFontMetricsF fm(s.font);
                ascent = std::max(ascent, fm.ascent() + s.shift);
                descent = std::max(descent, fm.descent() - s.shift);
            }
        }
        const double natural = ascent + descent;
        double h = natural, baseline = ascent;
        switch (ps.LineSpacingType) {
            case rvlsPercent:
                h = natural * std::max(1, ps.LineSpacing) / 100.0;
                break;
            case rvlsSpaceBetween:
                h = natural + ps.LineSpacing * L;
                break;
            case rvlsLineHeightAtLeast:
                h = std::max(natural, ps.LineSpacing * L);
                break;
            case rvlsLineHeightExact:
                h = std::max(1.0, ps.LineSpacing * L);
                baseline = h - descent;
                break;
        }
        // The last line of a justified paragraph (and a line ending in a break) aligned by the
        // last-line rule; Qt leaves it at the start.
        double lastShift = 0;
        const bool justified = ps.Alignment == rvaJustify || ps.Alignment == rvaDistribute;
        const TRVLastLineAlignment last = ps.LastLineAlignment;
        if (justified && (last == rvllaLeft || last == rvllaRight || last == rvllaCenter) &&
            (le >= int(P.text.size()) || P.text[le - 1] == QChar::LineSeparator)) {
            const double natural = kept.natural;
            const double now = rtl ? lineWidth - natural : 0;
            const double want = last == rvllaLeft    ? 0
                                : last == rvllaRight ? lineWidth - natural
                                                     : (lineWidth - natural) / 2;
            lastShift = want - now;
        }
        // A tab without a leader of its own takes the leader of the stop it reaches (documents
        // read from other formats keep leaders on the paragraph's stops only); Qt takes the
        // first stop beyond where the tab starts, counted from the line's start.
        if (!ps.Tabs.empty() && !rtl)
            for (TRVSpan& s : P.spans) {
                if (s.kind != TRVSpan::Tab || !s.leader.isEmpty() || s.start < ls || s.start >= le)
                    continue;
                const double from = line.cursorToX(s.start) - line.x();
                for (qsizetype t = 0; t < tabs.size(); ++t)
                    if (tabs[t].position > from + 1e-6) {
                        s.leader = ps.Tabs[size_t(t)].Leader;
                        break;
                    }
            }
        const QPointF place(indent + lastShift, y + baseline - lineAscent);
        if (simple) {
            // Where Qt's layout would place the line (its fixed-point x and y).
            kept.x = double(RVFixed(place.x())) / 64;
            kept.y = double(RVFixed(place.y())) / 64;
        } else {
            line.setPosition(place);
            kept.x = line.x();
            kept.y = line.y();
        }
        kept.top = y;
        kept.height = h;
        kept.baseline = y + baseline;
        P.lines.push_back(kept);
        y += h;
        firstLine = false;
    }
    P.simple = simple;
    if (simple) {
        if (!dropped) KeepSimpleShaping(P, fonts_->simple, ps, fonts_->spanFonts);
    } else {
        if (!dropped) KeepShaping(P, *fonts_);
        P.layout->endLayout();
    }
    if (P.lines.empty()) {
        // An empty paragraph is one line of its font.
        const QFontMetricsF fm(baseFont);
        P.lines.push_back({y, fm.height(), y + fm.ascent()});
        y += fm.height();
    }
    P.contentBottom = y + padB;
    b.height = y + padB + spaceAfter;
    b.para = std::move(para);
}

void TRVDocLayout::FormatTable(Block& b, int item, double width, const TRVDisplayContext& ctx) {
    auto* table = static_cast<TRVTableItemInfo*>(data_.GetItem(item));
    auto t = std::make_unique<TRVTableLayout>();
    t->table = table;
    if (table->BackgroundImage && !table->BackgroundImage->Empty())
        t->image = TRVPicture::Of(table->BackgroundImage);
    const double L = RVToLayout(style_, 1);
    const int rows = table->RowCount(), cols = table->ColCount();
    // Column widths from the model, so every writer agrees.
    const int docWidth = int(std::lround(width / L));
    const std::vector<int> widths = table->GetColumnWidths(docWidth);
    t->border = table->BorderWidth * L;
    t->cellBorder = table->CellBorderWidth * L;
    const double hs = table->CellHSpacing * L, vs = table->CellVSpacing * L;
    double x = t->border + table->BorderHSpacing * L;
    for (int c = 0; c < cols; ++c) {
        t->colX.push_back(x);
        const double w = c < int(widths.size()) ? widths[size_t(c)] * L : 0;
        t->colW.push_back(w);
        x += w + hs;
    }
    t->width = x - (cols > 0 ? hs : 0) + table->BorderHSpacing * L + t->border;
    t->rowH.assign(size_t(rows), 0);
    // The cells' layouts of the last pass over this table, each laid out again in its place.
    std::vector<TRVTableCell>* oldCells = nullptr;
    if (!previous_.empty()) {
        const auto old = std::partition_point(previous_.begin(), previous_.end(),
                                              [&](const auto& o) { return o->first < item; });
        if (old != previous_.end() && (*old)->first == item && (*old)->table &&
            (*old)->table->table == table)
            oldCells = &(*old)->table->cells;
    }
    size_t oldCell = 0;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            TRVTableCellData* cell = table->Cell(r, c);
            if (!cell) continue;
            TRVTableCell tc;
            tc.row = r;
            tc.col = c;
            tc.data = cell;
            const int cs = std::clamp(cell->ColSpan, 1, cols - c);
            double cw = 0;
            for (int k = c; k < c + cs; ++k) cw += t->colW[size_t(k)] + (k > c ? hs : 0);
            tc.padH = table->CellHPadding * L + t->cellBorder;
            tc.padV = table->CellVPadding * L + t->cellBorder;
            while (oldCells && oldCell < oldCells->size() && (*oldCells)[oldCell].data != cell)
                ++oldCell;
            if (oldCells && oldCell < oldCells->size() && (*oldCells)[oldCell].doc)
                tc.doc = std::move((*oldCells)[oldCell++].doc);
            else
                tc.doc = std::make_unique<TRVDocLayout>(*cell, style_);
            tc.doc->fonts_ = fonts_;
            tc.doc->compact_ = compact_;
            tc.doc->wrapAtMargin_ = wrapAtMargin_;
            if (cell->BackgroundImage && !cell->BackgroundImage->Empty())
                tc.image = TRVPicture::Of(cell->BackgroundImage);
            double need = 0;
            if (IsRotated(*cell)) {
                // The text runs along the cell's height: at the cell's best height, else
                // unbroken, the row as tall as the text is long.
                const double best = cell->BestHeight * L - 2 * tc.padV;
                tc.doc->Format(best > 0 ? best : kRVLayoutDpi * 100, ctx);
                if (best <= 0) tc.doc->Format(std::max(1.0, tc.doc->NaturalWidth() + 2), ctx);
                need = tc.doc->Width() + 2 * tc.padV;
            } else {
                tc.doc->Format(std::max(1.0, cw - 2 * tc.padH), ctx);
                need = std::max(tc.doc->Height() + 2 * tc.padV, cell->BestHeight * L);
            }
            tc.rect = QRectF(t->colX[size_t(c)], 0, cw, 0);
            if (cell->RowSpan <= 1) t->rowH[size_t(r)] = std::max(t->rowH[size_t(r)], need);
            tc.rect.setHeight(need);
            t->cells.push_back(std::move(tc));
        }
    }
    // Cells spanning rows widen their last row when the rows are too low.
    for (TRVTableCell& tc : t->cells) {
        const int rs = std::clamp(tc.data->RowSpan, 1, rows - tc.row);
        if (rs <= 1) continue;
        double have = 0;
        for (int k = tc.row; k < tc.row + rs; ++k)
            have += t->rowH[size_t(k)] + (k > tc.row ? vs : 0);
        if (have < tc.rect.height()) t->rowH[size_t(tc.row + rs - 1)] += tc.rect.height() - have;
    }
    double y = t->border + table->BorderVSpacing * L;
    for (int r = 0; r < rows; ++r) {
        t->rowTop.push_back(y);
        t->unitTop.push_back(r == 0 ? 0 : y - vs / 2);
        y += t->rowH[size_t(r)] + vs;
    }
    const double height = y - (rows > 0 ? vs : 0) + table->BorderVSpacing * L + t->border;
    for (TRVTableCell& tc : t->cells) {
        const int rs = std::clamp(tc.data->RowSpan, 1, rows - tc.row);
        double h = 0;
        for (int k = tc.row; k < tc.row + rs; ++k) h += t->rowH[size_t(k)] + (k > tc.row ? vs : 0);
        if (IsRotated(*tc.data)) continue;  // placed from its start
        const double content = tc.doc->Height() + 2 * tc.padV;
        tc.rect = QRectF(tc.rect.left(), t->rowTop[size_t(tc.row)], tc.rect.width(), h);
        if (tc.data->VAlign == rvcMiddle) tc.offsetY = (h - content) / 2;
        if (tc.data->VAlign == rvcBottom) tc.offsetY = h - content;
    }
    // Tables narrower than the document follow the paragraph's alignment.
    const TParaInfo& ps = ParaStyle(style_, table->ParaNo);
    if (ps.Alignment == rvaCenter) t->left = std::max(0.0, (width - t->width) / 2);
    if (ps.Alignment == rvaRight) t->left = std::max(0.0, width - t->width);
    b.height = std::max(height, 1.0);
    b.table = std::move(t);
}

double TRVDocLayout::NaturalWidth() const {
    return blocks_.empty() ? 0 : blocks_.back()->naturalUpTo;
}

std::vector<int> TRVDocLayout::LineStarts(int block) const {
    std::vector<int> out;
    if (block < 0 || block >= int(blocks_.size()) || !blocks_[size_t(block)]->para) return out;
    for (const TRVLine& l : blocks_[size_t(block)]->para->lines)
        if (l.width > 0) out.push_back(l.start);
    return out;
}

bool TRVDocLayout::SimpleText(int block) const {
    return block >= 0 && block < int(blocks_.size()) && blocks_[size_t(block)]->para &&
           blocks_[size_t(block)]->para->simple;
}

std::vector<int> TRVDocLayout::HeadingUnits(int block) const {
    std::vector<int> out;
    if (block < 0 || block >= int(blocks_.size()) || blocks_[size_t(block)]->kind != Block::Table)
        return out;
    const Block& b = *blocks_[size_t(block)];
    const int h = std::min(b.table->table->HeadingRowCount, int(b.table->rowTop.size()));
    for (int r = 0; r < h; ++r) out.push_back(b.firstUnit + r);
    return out;
}

// ---- drawing

void TRVDocLayout::Draw(QPainter& p, const QPointF& origin, double fromY, double toY,
                        const TRVDrawOptions& o) const {
    const bool all = fromY >= toY;
    // Blocks are stacked in document order: the first one reaching into the range is found by
    // binary search, and drawing stops at the first one below it (a page costs its own blocks).
    auto b = all ? blocks_.begin()
                 : std::partition_point(blocks_.begin(), blocks_.end(), [&](const auto& block) {
                       return block->top + block->height <= fromY + 1e-6;
                   });
    for (; b != blocks_.end(); ++b) {
        if (!all && (*b)->top >= toY - 1e-6) break;
        if (!all && (*b)->top + (*b)->height <= fromY + 1e-6) continue;
        DrawBlock(p, origin, **b, all ? -1e300 : fromY, all ? 1e300 : toY, o);
    }
}

void TRVDocLayout::DrawRows(QPainter& p, const QPointF& origin, int block, int firstRow,
                            int lastRow, double atY, const TRVDrawOptions& o) const {
    if (block < 0 || block >= int(blocks_.size())) return;
    const Block& b = *blocks_[size_t(block)];
    if (b.kind != Block::Table || firstRow >= lastRow) return;
    const TRVTableLayout& t = *b.table;
    const double from = b.top + t.unitTop[size_t(firstRow)];
    const double to =
        lastRow < int(t.unitTop.size()) ? b.top + t.unitTop[size_t(lastRow)] : b.top + b.height;
    DrawBlock(p, origin + QPointF(0, atY - from), b, from, to, o);
}

// Tells a structure element apart among those of its type under one parent.
uint64_t RVTagKey(const void* data, int index) {
    return uint64_t(qHashMulti(0x7a67, quintptr(data), index)) | 1;
}

namespace {

using TagStep = pagerecord::Mark::Step;

uint64_t TagKey(const void* data, int index) {
    return RVTagKey(data, index);
}

// The structure marks of tagged drawing (TRVDrawOptions::Tagged on a page recorder); nothing
// anywhere else.
class TRVTagger {
public:
    TRVTagger(QPainter& p, const TRVDrawOptions& o)
        : rec_(o.Tagged && !o.EventsOnly ? pagerecord::RecorderOf(p) : nullptr) {}
    explicit operator bool() const { return rec_ != nullptr; }
    void Begin(std::vector<TagStep> path, QString alt = {}) {
        if (rec_) rec_->AddMark({pagerecord::Mark::Begin, std::move(path), std::move(alt)});
    }
    void Artifact() {
        if (rec_) rec_->AddMark({pagerecord::Mark::Artifact, {}, {}});
    }
    void End() {
        if (rec_) rec_->AddMark({pagerecord::Mark::End, {}, {}});
    }

private:
    pagerecord::TPageRecorder* rec_;
};

// Where a paragraph's content lies in the structure, under the drawing's path: a list item's
// label or body (inside the lists of the levels above it), a heading of its outline level, or
// a paragraph.
std::vector<TagStep> ParaTagPath(const TRVDrawOptions& o, TCustomRVData& data, int first,
                                 const TParaInfo& ps, bool label) {
    std::vector<TagStep> path = o.TagPath;
    if (o.TagParagraph && o.TagParagraph(data, first, path)) return path;
    const uint64_t key = TagKey(&data, first);
    TCustomRVItemInfo* item = data.GetItem(first);
    if (item && item->StyleNo == rvsListMarker) {
        const auto* m = static_cast<const TRVMarkerItemInfo*>(item);
        const int level = std::clamp(m->Level, 0, 8);
        // The lists of the levels above go on with the item open in each (key 0).
        for (int l = 0; l < level; ++l) {
            path.push_back({"L", TagKey(&data, -1 - (m->ListNo * 16 + l))});
            path.push_back({"LI", 0});
        }
        path.push_back({"L", TagKey(&data, -1 - (m->ListNo * 16 + level))});
        path.push_back({"LI", key});
        path.push_back({label ? "Lbl" : "LBody", key});
        return path;
    }
    const int outline = ps.OutlineLevel;
    path.push_back({outline >= 1 ? "H" + QByteArray::number(std::min(outline, 6)) : "P", key});
    return path;
}

// A picture's alternative text: its own, else its file's name, else "Picture".
QString PictureAlt(const TCustomRVItemInfo* item) {
    QString alt, file;
    if (const auto* g = dynamic_cast<const TRVGraphicItemInfo*>(item)) {
        alt = g->Alt;
        file = g->ImageFileName;
    } else if (const auto* b = dynamic_cast<const TRVBulletItemInfo*>(item)) {
        alt = b->Alt;
    }
    alt = alt.trimmed();
    if (alt.isEmpty()) alt = file.section(u'/', -1).section(u'\\', -1).trimmed();
    return alt.isEmpty() ? QStringLiteral("Picture") : alt;
}

}  // namespace

void TRVDocLayout::DrawBlock(QPainter& p, const QPointF& origin, const Block& b, double fromY,
                             double toY, const TRVDrawOptions& o) const {
    TRVTagger tag(p, o);
    const QPointF at = origin + QPointF(0, b.top);
    const double L = RVToLayout(style_, 1);
    const auto inRange = [&](double top, double bottom) {
        return b.top + bottom > fromY + 1e-6 && b.top + top < toY - 1e-6;
    };
    if (b.kind == Block::Break) {
        if (o.EventsOnly) return;
        auto* br = static_cast<TRVBreakItemInfo*>(data_.GetItem(b.first));
        QColor c = ToColor(br->Color);
        if (!c.isValid()) c = Qt::black;
        const double w = RVToLayout(style_, std::max(1, br->LineWidth));
        QPen pen(c, w);
        pen.setCapStyle(Qt::FlatCap);
        if (br->Style == rvbsDotted) pen.setStyle(Qt::DotLine);
        if (br->Style == rvbsDashed) pen.setStyle(Qt::DashLine);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const double y = at.y() + b.height / 2;
        tag.Artifact();
        p.drawLine(QPointF(at.x(), y), QPointF(at.x() + width_, y));
        tag.End();
        return;
    }
    if (b.kind == Block::Table) {
        const TRVTableLayout& t = *b.table;
        const QPointF tat = at + QPointF(t.left, 0);
        // The drawn rows' part of the table.
        int r0 = -1, r1 = -1;
        for (size_t r = 0; r < t.rowTop.size(); ++r) {
            const double top = t.unitTop[r];
            const double bottom = r + 1 < t.unitTop.size() ? t.unitTop[r + 1] : b.height;
            if (!inRange(top, bottom)) continue;
            if (r0 < 0) r0 = int(r);
            r1 = int(r);
        }
        if (r0 < 0) return;
        const double top = t.unitTop[size_t(r0)];
        const double bottom = r1 + 1 < int(t.unitTop.size()) ? t.unitTop[size_t(r1 + 1)] : b.height;
        const QRectF frame(tat.x(), tat.y() + top, t.width, bottom - top);
        if (o.EventsOnly) {
            // Only the cells' events: their documents under the cells' transforms.
            for (const TRVTableCell& c : t.cells) {
                const int rs = std::clamp(c.data->RowSpan, 1, int(t.rowTop.size()) - c.row);
                if (c.row > r1 || c.row + rs - 1 < r0) continue;
                DrawCell(p, c, c.rect.translated(tat), b.top + c.rect.top(), fromY, toY, o);
            }
            return;
        }
        if (tag && o.Repeated) {
            // Heading rows shown again on a later page are no part of the text there.
            TRVDrawOptions plain = o;
            plain.Tagged = false;
            tag.Artifact();
            DrawBlock(p, origin, b, fromY, toY, plain);
            tag.End();
            return;
        }
        const QColor tableColor = ToColor(t.table->Color);
        tag.Artifact();
        p.save();
        p.setOpacity(std::clamp(t.table->Opacity, 0, 100000) / 100000.0);
        if (tableColor.isValid()) p.fillRect(frame, tableColor);
        t.image.Draw(p, frame);
        p.restore();
        tag.End();
        // Tagged: each cell's document lies in its row and cell of the table, the cells of
        // heading rows heading their columns.
        TRVDrawOptions cellOptions;
        if (tag) {
            cellOptions = o;
            cellOptions.TagPath.push_back({"Table", TagKey(&data_, b.first)});
            cellOptions.TagPath.push_back({"TR", 0});
            cellOptions.TagPath.push_back({"TD", 0});
        }
        for (const TRVTableCell& c : t.cells) {
            const int rs = std::clamp(c.data->RowSpan, 1, int(t.rowTop.size()) - c.row);
            if (c.row > r1 || c.row + rs - 1 < r0) continue;
            const QRectF box = c.rect.translated(tat);
            tag.Artifact();
            QColor bg = ToColor(c.data->Color);
            if (!bg.isValid() && c.row < t.table->HeadingRowCount)
                bg = ToColor(t.table->HeadingRowColor);
            if (!bg.isValid()) {
                const int band = std::max(1, t.table->RowBandSize);
                const int r = c.row - t.table->HeadingRowCount;
                if (r >= 0)
                    bg = ToColor((r / band) % 2 == 0 ? t.table->OddRowsColor
                                                     : t.table->EvenRowsColor);
            }
            // Colour and picture under the cell, at the cell's opacity.
            p.save();
            p.setOpacity(std::clamp(c.data->Opacity, 0, 100000) / 100000.0);
            if (bg.isValid()) p.fillRect(box, bg);
            c.image.Draw(p, box);
            p.restore();
            if (t.cellBorder > 0) {
                QColor dark = ToColor(c.data->BorderColor),
                       light = ToColor(c.data->BorderLightColor);
                if (!dark.isValid()) dark = ToColor(t.table->CellBorderColor);
                if (!light.isValid()) light = ToColor(t.table->CellBorderLightColor);
                DrawFrame(p, box, t.cellBorder, t.table->CellBorderStyle, dark, light,
                          c.data->VisibleBorders);
            }
            // Rules in the middle of the spacing after cells that are not in the last column
            // or row; the outermost rules reach the table's border.
            const TRVTableItemInfo& tab = *t.table;
            const int cs = std::clamp(c.data->ColSpan, 1, int(t.colW.size()) - c.col);
            const double hs = tab.CellHSpacing * L, vs = tab.CellVSpacing * L;
            const auto rule = [&](const QLineF& l, int width, TColor color) {
                QPen pen(ToColor(color).isValid() ? ToColor(color) : Qt::black, width * L);
                pen.setCapStyle(Qt::FlatCap);
                p.setPen(pen);
                p.drawLine(l);
            };
            if (tab.VRuleWidth > 0 && c.col + cs < int(t.colW.size())) {
                const double x = box.right() + hs / 2;
                const double y0 =
                    c.row == 0 && tab.VOutermostRule ? frame.top() : box.top() - vs / 2;
                const double y1 = c.row + rs >= int(t.rowTop.size()) && tab.VOutermostRule
                                      ? frame.bottom()
                                      : box.bottom() + vs / 2;
                rule(QLineF(x, std::max(y0, frame.top()), x, std::min(y1, frame.bottom())),
                     tab.VRuleWidth, tab.VRuleColor);
            }
            if (tab.HRuleWidth > 0 && c.row + rs < int(t.rowTop.size())) {
                const double y = box.bottom() + vs / 2;
                const double x0 =
                    c.col == 0 && tab.HOutermostRule ? frame.left() : box.left() - hs / 2;
                const double x1 = c.col + cs >= int(t.colW.size()) && tab.HOutermostRule
                                      ? frame.right()
                                      : box.right() + hs / 2;
                rule(QLineF(std::max(x0, frame.left()), y, std::min(x1, frame.right()), y),
                     tab.HRuleWidth, tab.HRuleColor);
            }
            tag.End();
            if (tag) {
                const size_t n = cellOptions.TagPath.size();
                cellOptions.TagPath[n - 2].key = uint64_t(c.row) + 1;
                cellOptions.TagPath[n - 1] = {c.row < t.table->HeadingRowCount ? "TH" : "TD",
                                              TagKey(c.data, 0)};
                DrawCell(p, c, box, b.top + c.rect.top(), fromY, toY, cellOptions);
            } else {
                DrawCell(p, c, box, b.top + c.rect.top(), fromY, toY, o);
            }
        }
        tag.Artifact();
        if (t.border > 0)
            DrawFrame(p, frame, t.border, t.table->BorderStyle, ToColor(t.table->BorderColor),
                      ToColor(t.table->BorderLightColor), t.table->VisibleBorders);
        if (o.ShowGridLines) {
            p.setPen(QPen(Qt::lightGray, 0, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            for (const TRVTableCell& c : t.cells) p.drawRect(c.rect.translated(tat));
        }
        tag.End();
        return;
    }
    const bool otherPage = b.pageFields && (o.Context.PageNo != context_.PageNo ||
                                            o.Context.PageCount != context_.PageCount);
    if (otherPage || !b.para) {
        // Page numbers show the page drawn: the paragraph is laid out again for it, in place;
        // so is a paragraph a compact layout dropped.
        std::unique_ptr<Block> again = LayOutAgain(b, otherPage ? o.Context : context_);
        again->pageFields = false;
        DrawBlock(p, origin, *again, fromY, toY, o);
        return;
    }
    const TRVPara& P = *b.para;
    const TParaInfo& ps = *P.style;
    // Tagged: the text is marked as the paragraph's element whenever something of it is drawn;
    // its list label and pictures as elements of their own.
    std::vector<TagStep> textPath;
    if (tag) textPath = ParaTagPath(o, data_, b.first, ps, false);
    bool textOpen = false;
    const auto openText = [&] {
        if (!tag || textOpen) return;
        tag.Begin(textPath);
        textOpen = true;
    };
    const auto closeText = [&] {
        if (!textOpen) return;
        tag.End();
        textOpen = false;
    };
    const auto beginFigure = [&](int item) {
        closeText();
        std::vector<TagStep> path = textPath;
        path.push_back({"Figure", TagKey(&data_, item)});
        tag.Begin(std::move(path), PictureAlt(data_.GetItem(item)));
    };
    // Background and border round the content.
    if (!o.EventsOnly) {
        const bool decorated = ToColor(ps.Background.Color).isValid() || ps.Border.Style != rvbNone;
        if (decorated) tag.Artifact();
        const TRVBorder& border = ps.Border;
        const QRectF content(at.x() + P.contentLeft, at.y() + P.contentTop,
                             P.contentRight - P.contentLeft, P.contentBottom - P.contentTop);
        const QColor bg = ToColor(ps.Background.Color);
        if (bg.isValid()) {
            const TRVRect& off = ps.Background.BorderOffsets;
            p.fillRect(content.adjusted(-off.Left * L, -off.Top * L, off.Right * L, off.Bottom * L),
                       bg);
        }
        if (border.Style != rvbNone) {
            const double w = std::max(1, border.Width) * L;
            QColor bc = ToColor(border.Color);
            QPen pen(bc.isValid() ? bc : Qt::black, w);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            const QRectF r = content.adjusted(w / 2, w / 2, -w / 2, -w / 2);
            const TRVBooleanRect& v = border.VisibleBorders;
            if (v.Left) p.drawLine(r.topLeft(), r.bottomLeft());
            if (v.Top) p.drawLine(r.topLeft(), r.topRight());
            if (v.Right) p.drawLine(r.topRight(), r.bottomRight());
            if (v.Bottom) p.drawLine(r.bottomLeft(), r.bottomRight());
        }
        if (decorated) tag.End();
    }
    for (const TRVPara::Float& f : P.floats) {
        if (o.EventsOnly || !inRange(f.rect.top(), f.rect.bottom())) continue;
        const QRectF r = f.rect.translated(at);
        if (tag) beginFigure(f.item);
        if (!f.image.Draw(p, r)) p.fillRect(r, Qt::lightGray);
        tag.End();
    }
    for (int l = 0; l < int(P.lines.size()); ++l) {
        const TRVLine& box = P.lines[size_t(l)];
        if (box.width <= 0) break;  // the line of an empty paragraph shows nothing
        if (!inRange(l == 0 ? 0 : box.top, box.top + box.height)) continue;
        const int ls = box.start, le = ls + box.length;
        if (l == 0 && P.marker && !o.EventsOnly) {
            closeText();
            if (tag) tag.Begin(ParaTagPath(o, data_, b.first, ps, true));
            DrawLoose(p, at + QPointF(P.marker->x, box.baseline), P.marker->shaped, P.marker->font,
                      P.marker->face, P.marker->color.isValid() ? P.marker->color : Qt::black);
            tag.End();
        }
        const uint32_t fragmentEnd =
            size_t(l + 1) < P.lineFragments.size() ? P.lineFragments[size_t(l + 1)] : 0;
        for (uint32_t fi = P.lineFragments[size_t(l)]; fi < fragmentEnd; ++fi) {
            const TRVFragment& frag = P.fragments[fi];
            const TRVSpan& s = P.spans[size_t(frag.span)];
            // The span's ends, kept from layout for what needs them.
            const double x0 = frag.x0, x1 = frag.x1;
            const double left = std::min(x0, x1), right = std::max(x0, x1);
            const double fontSize = s.font.pixelSize();
            TCustomRVItemInfo* item = data_.GetItem(s.item);
            QRectF itemRect(at.x() + left, at.y() + box.top, right - left, box.height);
            const auto* r =
                s.kind == TRVSpan::Object ? dynamic_cast<const TRVRectItemInfo*>(item) : nullptr;
            if (s.kind == TRVSpan::Object) {
                // The object's box by its vertical alignment.
                const TRVVAlign va = r ? r->VAlign : rvvaBaseline;
                double top = box.baseline - (s.height - s.descent);
                if (va == rvvaAbsTop) top = box.top;
                if (va == rvvaAbsBottom) top = box.top + box.height - s.height;
                if (va == rvvaMiddle || va == rvvaAbsMiddle)
                    top = box.baseline - box.ascent / 3 - s.height / 2;
                itemRect = QRectF(at.x() + left, at.y() + top, s.width, s.height);
            } else if (s.back.isValid() && !o.EventsOnly) {
                p.fillRect(itemRect, s.back);
            }
            const bool figure = tag && s.kind == TRVSpan::Object &&
                                (dynamic_cast<const TRVGraphicItemInfo*>(item) ||
                                 dynamic_cast<const TRVBulletItemInfo*>(item));
            // A link's text is a link element inside the paragraph's, which its annotation
            // joins.
            const bool link = tag && !figure && s.jump;
            if (figure) {
                beginFigure(s.item);
            } else if (link) {
                closeText();
                std::vector<TagStep> path = textPath;
                path.push_back({"Link", TagKey(&data_, s.item)});
                tag.Begin(std::move(path));
            } else if (s.kind == TRVSpan::Text ? s.length > 0 : right > left) {
                openText();  // (marks of no width, such as conditions' ends, show nothing)
            }
            if (o.EventsOnly) {
                // Nothing drawn: only the events below.
            } else if (s.kind == TRVSpan::Object) {
                TRVDisplayContext dc = o.Context;
                dc.Canvas = &p;
                dc.PixelsPerInch = int(kRVLayoutDpi);
                if (const QImage* listed = ImageListImage(item)) {
                    p.drawImage(itemRect, *listed);
                } else if (!item->Paint(dc, data_, itemRect)) {
                    const auto* g = dynamic_cast<const TRVGraphicItemInfo*>(item);
                    const double inset = g ? (g->Spacing + g->BorderWidth) * L : 0;
                    const QRectF pic = itemRect.adjusted(inset, inset, -inset, -inset);
                    if (r && r->BackgroundColor != clNone)
                        p.fillRect(itemRect, ToColor(r->BackgroundColor));
                    if (!s.image.Draw(p, pic)) {
                        p.setPen(QPen(Qt::gray, L));
                        p.setBrush(Qt::NoBrush);
                        p.drawRect(pic);
                        p.drawLine(pic.topLeft(), pic.bottomRight());
                        p.drawLine(pic.topRight(), pic.bottomLeft());
                    }
                    if (r && r->BorderWidth > 0) {
                        p.setPen(QPen(ToColor(r->BorderColor), r->BorderWidth * L));
                        p.setBrush(Qt::NoBrush);
                        p.drawRect(itemRect.adjusted(r->BorderWidth * L / 2, r->BorderWidth * L / 2,
                                                     -r->BorderWidth * L / 2,
                                                     -r->BorderWidth * L / 2));
                    }
                }
            } else if (s.kind == TRVSpan::Tab) {
                if (frag.leader >= 0)
                    DrawLoose(p, QPointF(at.x() + frag.leaderX, at.y() + box.baseline),
                              P.leaders[size_t(frag.leader)], s.font, s.face,
                              s.color.isValid() ? s.color : Qt::black);
            } else {
                // Glyph positions include the line's place in the block.
                const QPointF shifted = at + QPointF(0, -s.shift);
                DrawShaped(p, shifted, P.glyphs, P.pieces.data() + frag.firstPiece, frag.pieceCount,
                           P.text, s.face, s.font, s.color.isValid() ? s.color : Qt::black);
                const double base = at.y() + box.baseline - s.shift;
                const double lw = std::max(fontSize / 15.0, 1.0);
                QPen pen(s.lineColor.isValid() ? s.lineColor : Qt::black, lw);
                pen.setCapStyle(Qt::FlatCap);
                const auto rule = [&](double y, double width) {
                    pen.setWidthF(width);
                    p.setPen(pen);
                    p.drawLine(QPointF(at.x() + left, y), QPointF(at.x() + right, y));
                };
                if (s.underline) {
                    switch (s.underlineType) {
                        case rvutDotted:
                        case rvutThickDotted:
                            pen.setStyle(Qt::DotLine);
                            break;
                        case rvutDashed:
                        case rvutThickDashed:
                        case rvutLongDashed:
                        case rvutThickLongDashed:
                            pen.setStyle(Qt::DashLine);
                            break;
                        case rvutDashDotted:
                        case rvutThickDashDotted:
                            pen.setStyle(Qt::DashDotLine);
                            break;
                        case rvutDashDotDotted:
                        case rvutThickDashDotDotted:
                            pen.setStyle(Qt::DashDotDotLine);
                            break;
                        default:
                            break;
                    }
                    const bool thick = s.underlineType == rvutThick ||
                                       s.underlineType == rvutThickDotted ||
                                       s.underlineType == rvutThickDashed ||
                                       s.underlineType == rvutThickLongDashed ||
                                       s.underlineType == rvutThickDashDotted ||
                                       s.underlineType == rvutThickDashDotDotted;
                    rule(base + fontSize / 8, thick ? 2 * lw : lw);
                    if (s.underlineType == rvutDouble) rule(base + fontSize / 8 + 2 * lw, lw);
                    pen.setStyle(Qt::SolidLine);
                }
                pen.setColor(s.color.isValid() ? s.color : Qt::black);
                if (s.strike) rule(base - fontSize / 4, lw);
                if (s.overline) rule(base - QFontMetricsF(s.font).ascent(), lw);
            }
            if (figure || link) tag.End();
            if (s.jump && o.OnHyperlinkDrawn)
                o.OnHyperlinkDrawn(o.ToDrawing.mapRect(itemRect).translated(-o.DrawPoint), &data_,
                                   s.item);
            if (s.jump && o.WriteComments && item->Tag.startsWith(QLatin1Char('#')))
                if (pagerecord::TPageRecorder* rec = pagerecord::RecorderOf(p))
                    rec->AddComment(
                        p, {pagerecord::Comment::LinkNoBorder, 0, item->Tag.mid(1), {}, itemRect});
        }
        // Checkpoints of the items that start in this line.
        if (o.OnCheckpointDrawn || o.ShowCheckpoints || o.WriteComments) {
            for (int k = b.first; k <= b.last; ++k) {
                const TRVCPInfo* cp = data_.GetItem(k)->Checkpoint.get();
                if (!cp) continue;
                int start = -1;
                for (const TRVSpan& s : P.spans)
                    if (s.item >= k) {
                        start = s.start;
                        break;
                    }
                const bool here = start < 0 ? l == 0 : start >= ls && start < std::max(le, ls + 1);
                if (!here) continue;
                if (o.WriteComments && !o.Repeated && !cp->Name.isEmpty())
                    if (pagerecord::TPageRecorder* rec = pagerecord::RecorderOf(p))
                        rec->AddComment(p, {pagerecord::Comment::Bookmark,
                                            0,
                                            cp->Name,
                                            QPointF(at.x(), at.y() + box.top),
                                            {}});
                if (cp->RaiseEvent && o.OnCheckpointDrawn && !o.Repeated)
                    o.OnCheckpointDrawn(
                        cp->Name, cp->Tag,
                        o.ToDrawing.map(QPointF(at.x(), at.y() + box.top)).y() - o.DrawPoint.y());
                if (o.ShowCheckpoints && !o.EventsOnly) {
                    p.setPen(QPen(ToColor(style_.CheckpointColor), 0, Qt::DotLine));
                    p.drawLine(QPointF(at.x(), at.y() + box.top),
                               QPointF(at.x() + width_, at.y() + box.top));
                }
            }
        }
    }
    closeText();
    if (o.ShowPageBreaks && !o.EventsOnly && data_.GetItem(b.first)->PageBreakBefore()) {
        p.setPen(QPen(ToColor(style_.PageBreakColor), 0, Qt::DashLine));
        p.drawLine(at, at + QPointF(width_, 0));
    }
}

// ---- hit testing

namespace {

// The item and offset of a character position of a paragraph.
TRVPosition PositionOf(TCustomRVData& data, const TRVPara& P, int pos, int first) {
    TRVPosition r;
    r.Data = &data;
    for (const TRVSpan& s : P.spans) {
        if (pos < s.start) break;
        if (pos <= s.start + s.length) {
            r.ItemNo = s.item;
            r.Offset = s.kind == TRVSpan::Text ? pos - s.start : (pos > s.start ? 1 : 0);
            if (pos < s.start + s.length || s.kind == TRVSpan::Text) return r;
        }
    }
    if (r.ItemNo < 0) {
        r.ItemNo = first;
        r.Offset = 0;
    }
    return r;
}

}  // namespace

TRVPosition TRVDocLayout::PointToPosition(const QPointF& pt) const {
    if (blocks_.empty()) return {&data_, 0, 0};
    // The block at the point's height, the nearest when above or below all.
    const auto found = std::partition_point(blocks_.begin(), blocks_.end(), [&](const auto& blk) {
        return !(pt.y() < blk->top + blk->height);
    });
    const Block* b = found == blocks_.end() ? blocks_.back().get() : found->get();
    const double y = pt.y() - b->top;
    if (b->kind == Block::Break) return {&data_, b->first, pt.x() > width_ / 2 ? 1 : 0};
    if (b->kind == Block::Table) {
        const TRVTableLayout& t = *b->table;
        const TRVTableCell* best = nullptr;
        double bestD = 1e300;
        for (const TRVTableCell& c : t.cells) {
            const QRectF r = c.rect.translated(t.left, 0);
            const double dx = std::max({r.left() - pt.x(), 0.0, pt.x() - r.right()});
            const double dy = std::max({r.top() - y, 0.0, y - r.bottom()});
            const double d = dx * dx + dy * dy;
            if (d < bestD) {
                bestD = d;
                best = &c;
            }
        }
        if (!best) return {&data_, b->first, 0};
        const QRectF r = best->rect.translated(t.left, 0);
        return best->doc->PointToPosition(
            CellContentTransform(*best).inverted().map(QPointF(pt.x() - r.left(), y - r.top())));
    }
    std::unique_ptr<Block> again;
    const TRVPara& P = ParaOf(*b, again);
    int l = 0;
    for (size_t k = 0; k < P.lines.size(); ++k) {
        l = int(k);
        if (y < P.lines[k].top + P.lines[k].height) break;
    }
    const QTextLayout& tl = QtLayout(P);
    if (l >= tl.lineCount()) return {&data_, b->first, 0};
    const QTextLine line = tl.lineAt(l);
    int pos = line.xToCursor(pt.x(), QTextLine::CursorBetweenCharacters);
    // A line ends before its wrapping space or line separator.
    const int end = line.textStart() + line.textLength();
    if (pos >= end && end > line.textStart() && l + 1 < tl.lineCount()) pos = end - 1;
    return PositionOf(data_, P, pos, b->first);
}

QRectF TRVDocLayout::CaretRect(const TRVPosition& at) const {
    // A position of this document is in the block holding its item; one of a cell's in a table.
    auto first = blocks_.begin(), end = blocks_.end();
    if (at.Data == &data_) {
        const Block* own = BlockOf(at.ItemNo);
        if (!own || own->kind == Block::Table) return {};
        first = std::partition_point(blocks_.begin(), blocks_.end(),
                                     [&](const auto& b) { return b->first < own->first; });
        end = std::next(first);
    }
    for (auto it = first; it != end; ++it) {
        const auto& b = *it;
        if (b->kind == Block::Table) {
            for (const TRVTableCell& c : b->table->cells) {
                QRectF r = c.doc->CaretRect(at);
                if (!r.isNull())
                    return CellContentTransform(c).mapRect(r).translated(
                        c.rect.left() + b->table->left, b->top + c.rect.top());
            }
            continue;
        }
        if (at.Data != &data_ || at.ItemNo < b->first || at.ItemNo > b->last) continue;
        if (b->kind == Block::Break) return QRectF(at.Offset ? width_ : 0, b->top, 0, b->height);
        std::unique_ptr<Block> again;
        const TRVPara& P = ParaOf(*b, again);
        int pos = -1;
        for (const TRVSpan& s : P.spans)
            if (s.item == at.ItemNo)
                pos = s.start + (s.kind == TRVSpan::Text ? std::clamp(at.Offset, 0, s.length)
                                                         : (at.Offset ? s.length : 0));
        if (pos < 0) {
            // A hidden item or a marker: the start of the next shown item.
            pos = int(P.text.size());
            for (const TRVSpan& s : P.spans)
                if (s.item > at.ItemNo) {
                    pos = s.start;
                    break;
                }
        }
        const QTextLine line = QtLayout(P).lineForTextPosition(pos);
        if (!line.isValid())
            return QRectF(P.contentLeft, b->top + P.lines[0].top, 0, P.lines[0].height);
        const TRVLine& box = P.lines[size_t(line.lineNumber())];
        const double x = line.cursorToX(pos);
        return QRectF(x, b->top + box.top, 0, box.height);
    }
    return {};
}

namespace {

// The x of the glyph of a character of a simple paragraph's line (NaN when it has none).
double GlyphX(const TRVPara& P, size_t line, int pos) {
    for (uint32_t f = P.lineFragments[line]; f < P.lineFragments[line + 1]; ++f) {
        const TRVFragment& frag = P.fragments[f];
        if (pos < frag.from || pos >= frag.to || frag.pieceCount == 0) continue;
        const TRVShapedPiece& piece = P.pieces[frag.firstPiece];
        if (piece.runCount == 0) break;
        // A glyph for each character, the runs' glyphs one after the other.
        uint32_t g = P.glyphs.runs[piece.firstRun].first + uint32_t(pos - piece.from);
        for (uint32_t r = piece.firstRun; r < piece.firstRun + piece.runCount; ++r) {
            const TRVGlyphStore::Run& run = P.glyphs.runs[r];
            if (g < run.first || g >= run.first + run.count) continue;
            const uint32_t k = g - run.first;
            if (run.xs >= 0) return P.glyphs.xs[size_t(run.xs) + k];
            int64_t sum = 0;
            for (uint32_t j = 1; j <= k; ++j) sum += P.glyphs.steps[run.first + j];
            return run.x + double(sum) / 64;
        }
        break;
    }
    return std::numeric_limits<double>::quiet_NaN();
}

// The advance of the glyph of a character of a simple paragraph's line (NaN when it has none).
double GlyphAdvance(const TRVPara& P, size_t line, int pos) {
    for (uint32_t f = P.lineFragments[line]; f < P.lineFragments[line + 1]; ++f) {
        const TRVFragment& frag = P.fragments[f];
        if (pos < frag.from || pos >= frag.to || frag.pieceCount == 0) continue;
        const TRVShapedPiece& piece = P.pieces[frag.firstPiece];
        if (piece.runCount == 0) break;
        const uint32_t g = P.glyphs.runs[piece.firstRun].first + uint32_t(pos - piece.from);
        for (uint32_t r = piece.firstRun; r < piece.firstRun + piece.runCount; ++r) {
            const TRVGlyphStore::Run& run = P.glyphs.runs[r];
            if (g < run.first || g >= run.first + run.count) continue;
            const quint32 id = P.glyphs.ids[g];
            QPointF advance;
            if (!run.raw.advancesForGlyphIndexes(&id, &advance, 1)) break;
            return advance.x();
        }
        break;
    }
    return std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

QRectF TRVDocLayout::TextRangeRect(const TRVPosition& at, int toOffset) const {
    const auto byCaret = [&] {
        const QRectF a = CaretRect(at), b = CaretRect({at.Data, at.ItemNo, toOffset});
        if (a.isNull() || b.isNull() || std::abs(a.bottom() - b.bottom()) > 1) return QRectF();
        return QRectF(QPointF(a.left(), a.top()), QPointF(b.left(), a.bottom()));
    };
    if (at.Data != &data_) return byCaret();
    const Block* b = BlockOf(at.ItemNo);
    if (!b || b->kind != Block::Para) return {};
    std::unique_ptr<Block> again;
    const TRVPara& P = ParaOf(*b, again);
    if (!P.simple || P.lines.empty() || P.lineFragments.size() != P.lines.size() + 1)
        return byCaret();
    const TRVSpan* span = nullptr;
    for (const TRVSpan& s : P.spans)
        if (s.item == at.ItemNo && s.kind == TRVSpan::Text) {
            span = &s;
            break;
        }
    if (!span) return byCaret();
    const int from = span->start + std::clamp(at.Offset, 0, span->length);
    const int to = span->start + std::clamp(toOffset, 0, span->length);
    if (to <= from) return byCaret();
    size_t l = 0;
    while (l < P.lines.size() &&
           !(from >= P.lines[l].start && from < P.lines[l].start + P.lines[l].shown))
        ++l;
    if (l == P.lines.size() || to > P.lines[l].start + P.lines[l].shown) return byCaret();
    const TRVLine& line = P.lines[l];
    // The end of a line broken inside a word is the next line's start.
    if (to == line.start + line.length && l + 1 < P.lines.size()) return byCaret();
    const double left = GlyphX(P, l, from);
    double right = to < line.start + line.shown ? GlyphX(P, l, to)
                                                : GlyphX(P, l, to - 1) + GlyphAdvance(P, l, to - 1);
    if (std::isnan(left) || std::isnan(right)) return byCaret();
    // The caret stops at the line's end when the text wraps.
    if (!(P.style && P.style->Options.Has(rvpaoNoWrap)))
        right = std::min(right, line.x + line.width);
    return QRectF(QPointF(left, b->top + line.top),
                  QPointF(right, b->top + line.top + line.height));
}

TRVPosition TRVDocLayout::FloatAt(const QPointF& pt) const {
    for (const FloatBox& f : floats_)
        if (f.box.contains(pt)) return {&data_, f.item, 0};
    const auto found = std::partition_point(blocks_.begin(), blocks_.end(), [&](const auto& blk) {
        return !(pt.y() < blk->top + blk->height);
    });
    if (found == blocks_.end() || (*found)->kind != Block::Table) return {};
    const Block& b = **found;
    for (const TRVTableCell& c : b.table->cells) {
        const QRectF r = c.rect.translated(b.table->left, b.top);
        if (r.contains(pt))
            return c.doc->FloatAt(CellContentTransform(c).inverted().map(
                QPointF(pt.x() - r.left(), pt.y() - r.top())));
    }
    return {};
}

TRVPosition TRVDocLayout::ItemAt(const QPointF& pt) const {
    // Floating pictures lie over the lines beside them and hold no text position.
    if (const TRVPosition f = FloatAt(pt); f.Data) return f;
    const TRVPosition p = PointToPosition(pt);
    if (!p.Data) return {};
    // The position nearest a point over an item's left half is the end of the item before, over
    // its right half it may be the start of the item after.
    for (const int i : {p.ItemNo, p.ItemNo + 1, p.ItemNo - 1}) {
        if (i < 0 || i >= p.Data->ItemCount()) continue;
        const QRectF r = ItemRect(p.Data, i);
        if (!r.isNull() && r.adjusted(-1, -1, 1, 1).contains(pt)) return {p.Data, i, 0};
    }
    return {};
}

const TRVDocLayout::Block* TRVDocLayout::BlockOf(int itemNo) const {
    // Blocks hold the items in order: the last one starting at or before the item.
    const auto it = std::partition_point(blocks_.begin(), blocks_.end(),
                                         [&](const auto& b) { return b->first <= itemNo; });
    if (it == blocks_.begin()) return nullptr;
    const Block* b = std::prev(it)->get();
    return itemNo <= b->last ? b : nullptr;
}

// The first span of an item in a paragraph with the line it starts on (null when the item
// has no span or its line is not laid out).
struct TRVSpanAt {
    const TRVSpan* span = nullptr;
    int line = -1;
    const TRVLine* box = nullptr;
};
// The line holding a text position (the last line for the end of the text), -1 for none.
static int LineOf(const TRVPara& P, int pos) {
    int n = 0;
    while (n < int(P.lines.size()) && P.lines[size_t(n)].width > 0) ++n;
    if (n > 0 && pos == int(P.text.size())) return n - 1;
    for (int l = 0; l < n; ++l)
        if (P.lines[size_t(l)].start + P.lines[size_t(l)].length > pos) return l;
    return -1;
}
static TRVSpanAt SpanAt(const TRVPara& P, int itemNo) {
    for (const TRVSpan& s : P.spans) {
        if (s.item != itemNo) continue;
        const int line = LineOf(P, s.start);
        if (line < 0) break;
        return {&s, line, &P.lines[size_t(line)]};
    }
    return {};
}

// The top of an object span's box, in its paragraph's coordinates.
static double ObjectTop(const TRVSpan& s, const TRVLine& box) {
    return box.baseline - (s.height - s.descent);
}

QRectF TRVDocLayout::ItemRect(const TCustomRVData* data, int itemNo) const {
    if (data != &data_) {
        // An item of a cell's document (or deeper).
        for (const auto& b : blocks_) {
            if (b->kind != Block::Table) continue;
            for (const TRVTableCell& c : b->table->cells) {
                const QRectF r = c.doc->ItemRect(data, itemNo);
                if (!r.isNull())
                    return CellContentTransform(c).mapRect(r).translated(
                        c.rect.left() + b->table->left, b->top + c.rect.top());
            }
        }
        return {};
    }
    const Block* b = BlockOf(itemNo);
    if (!b) return {};
    if (b->kind == Block::Table)
        return itemNo == b->first ? QRectF(b->table->left, b->top, b->table->width, b->height)
                                  : QRectF();
    if (b->kind == Block::Break) return QRectF(0, b->top, width_, b->height);
    for (const FloatBox& f : floats_)
        if (f.item == itemNo) return f.box;
    std::unique_ptr<Block> again;
    const TRVPara& P = ParaOf(*b, again);
    const TRVSpanAt at = SpanAt(P, itemNo);
    if (!at.span) return {};
    const TRVSpan& s = *at.span;
    const QTextLine line = QtLayout(P).lineAt(at.line);
    const double x0 = line.cursorToX(s.start);
    const double x1 = LineOf(P, s.start + s.length - 1) == at.line
                          ? line.cursorToX(s.start + s.length)
                          : line.x() + line.naturalTextWidth();
    if (s.kind == TRVSpan::Object)
        return QRectF(std::min(x0, x1), b->top + ObjectTop(s, *at.box), s.width, s.height);
    return QRectF(std::min(x0, x1), b->top + at.box->top, std::abs(x1 - x0), at.box->height);
}

QRectF TRVDocLayout::CellRect(const TRVTableCellData* cell) const {
    for (const auto& b : blocks_) {
        if (b->kind != Block::Table) continue;
        const QPointF at(b->table->left, b->top);
        for (const TRVTableCell& c : b->table->cells) {
            if (c.data == cell) return c.rect.translated(at);
            // A table in the cell holds it.
            if (const QRectF r = c.doc->CellRect(cell); !r.isNull())
                return CellContentTransform(c).mapRect(r).translated(at + c.rect.topLeft());
        }
    }
    return {};
}

double TRVDocLayout::ItemTop(const TCustomRVData* data, int itemNo) const {
    if (data != &data_) {
        const QRectF r = ItemRect(data, itemNo);
        return r.isNull() ? -1 : r.top();
    }
    const Block* b = BlockOf(itemNo);
    if (!b) return -1;
    if (b->kind != Block::Para) return b->top;
    // The top of the item's line (of its box for an object), found without measuring across
    // the line.
    std::unique_ptr<Block> again;
    const TRVSpanAt at = SpanAt(ParaOf(*b, again), itemNo);
    if (!at.span) return b->top;
    return b->top + (at.span->kind == TRVSpan::Object ? ObjectTop(*at.span, *at.box) : at.box->top);
}

void RVSetImageList(int anImageListTag, std::vector<QImage> anImages) {
    ImageLists()[anImageListTag] = std::move(anImages);
}

}  // namespace fxn
