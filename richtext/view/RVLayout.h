// The layout of one rich-text document at a width: paragraphs shaped and broken into lines by
// QTextLayout (text in its styles, labels, inline pictures, tabs with leaders, list markers,
// indents, alignment, line spacing, borders and backgrounds), horizontal lines and tables whose
// cells are documents of their own. Lengths are layout units of 1/1152 inch (a half point is 8
// units), so Qt's whole-pixel font sizes keep the document's sizes; painting scales to the
// target resolution. Each paragraph keeps its own QTextLayout, so one can be laid out again.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <span>
#include <vector>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTextLayout>

#include "platform/pagerecord/PageRecord.h"
#include <QTransform>

#include "richtext/RVData.h"
#include "richtext/RVTable.h"
#include "richtext/view/RVFonts.h"

class QPainter;

namespace fxn {

// Layout units per inch.
constexpr double kRVLayoutDpi = 1152;
// Table print option: rows may split across pages.
constexpr int rvtoRowsSplit = 1;

// A place in a document: the item and the offset in it (characters of a text item; 0 before
// and 1 after any other item).
struct TRVPosition {
    TCustomRVData* Data = nullptr;
    int ItemNo = -1;
    int Offset = 0;
    bool operator==(const TRVPosition&) const = default;
};

// What drawing reports and how it shows screen marks.
struct TRVDrawOptions {
    // (checkpoint name, tag, vertical position relative to the drawing point)
    std::function<void(const QString&, const QString&, double)> OnCheckpointDrawn;
    // (rectangle relative to the drawing point, document, item number)
    std::function<void(const QRectF&, TCustomRVData*, int)> OnHyperlinkDrawn;
    bool ShowCheckpoints = false, ShowPageBreaks = false, ShowGridLines = false;
    // Draws nothing and only raises the events (where checkpoints and links are).
    bool EventsOnly = false;
    // The point event positions are relative to, in the painter's coordinates.
    QPointF DrawPoint;
    // Maps the coordinates a document is drawn in to those DrawPoint is given in: a table
    // cell's document is drawn moved (and turned) into its cell, and its events are reported
    // where they are on the page. The layout sets it for the cells it draws.
    QTransform ToDrawing;
    // On a page recorder: bookmark comments for checkpoints and link comments for hyperlinks
    // whose tag names a checkpoint ("#name").
    bool WriteComments = false;
    // Drawing again what an earlier page shows (a table's heading rows repeated): links are
    // reported, checkpoints not (they stay on the page where their item is).
    bool Repeated = false;
    // On a page recorder: the content marked with its structure for a tagged document
    // (pagerecord::Mark): paragraphs, headings of their outline level, list items with their
    // labels and bodies, tables by rows and cells (heading rows' cells as heading cells),
    // pictures as figures with their alternative text; backgrounds, borders, rules and
    // repeated heading rows as artifacts. TagPath: the structure the drawn document lies in
    // (a table cell's, a note's), the document's root when empty.
    bool Tagged = false;
    std::vector<pagerecord::Mark::Step> TagPath;
    // Where a paragraph (document, first item) lies when its caller knows better than its style
    // (the entries of a generated table of contents): appends the steps to the path and
    // returns true, else leaves it and returns false.
    std::function<bool(TCustomRVData&, int, std::vector<pagerecord::Mark::Step>&)> TagParagraph;
    TRVDisplayContext Context;
};

// The key tagged drawing gives the structure element of an item of a document (a paragraph by
// its first item, a picture, a link): what names the element to the code that adds to it
// later (a link's annotation).
uint64_t RVTagKey(const void* data, int index);

// One unit of pagination: a line of a paragraph, a table row or a horizontal line.
struct TRVLayoutUnit {
    double Top = 0, Height = 0;
    int Block = 0, Index = 0;      // block, and line or row within it
    bool PageBreakBefore = false;  // the block starts a new page (first unit only)
    bool KeepWithNext = false;     // the block keeps with the next block (last unit)
    bool KeepTogether = false;     // the block's units stay on one page when they fit
    bool WidowOrphan = false;      // at least two lines of the block on each page
    bool HeadingRow = false;       // a table's heading row (repeated after a break)
    bool RowSplits = false;        // a table row that may be cut across pages
    // Where the unit's footnotes and boxes are in the layout's lists (TRVDocLayout::Footnotes
    // and Boxes give them).
    uint32_t NotesAt = 0, BoxesAt = 0;
    uint16_t NoteCount = 0, BoxCount = 0;
};

// The fonts of text styles made once for a document and the cells in it.
struct TRVFontCache;
// The words shaped and kept in a font cache, in all its fonts.
size_t RVShapedWords(const TRVFontCache& fonts);
// A paragraph's layout.
struct TRVPara;

class TRVDocLayout {
public:
    TRVDocLayout(TCustomRVData& data, TRVStyle& style);
    ~TRVDocLayout();
    TRVDocLayout(const TRVDocLayout&) = delete;
    TRVDocLayout& operator=(const TRVDocLayout&) = delete;

    // Lays the document out at a width (layout units) for a context (page numbers, counts).
    void Format(double width, const TRVDisplayContext& ctx = {});
    // Lays out again only from the block holding item aFirstChanged (and the paragraph it
    // continues) when every item before it is as it was at the last pass: the blocks before are
    // kept, so a document that grows at its end costs its new tail. Another width, or floating
    // pictures, lay the whole document out.
    void FormatFrom(int aFirstChanged, double width, const TRVDisplayContext& ctx = {});
    // What FormatEdited laid out again: the items [First, End) of the document as it is now,
    // in place of [First, OldEnd) of the last pass, between the heights Top and Bottom; the
    // blocks after them moved from OldBottom to Bottom. Whole: the whole document was laid out.
    struct TEdited {
        int First = 0, End = 0, OldEnd = 0;
        double Top = 0, Bottom = 0, OldBottom = 0;
        bool Whole = false;
    };
    // Lays the document out again after an edit of its text (typing, a new or joined paragraph,
    // a deletion): the items are compared with those of the last pass from the front and from
    // the back (the item itself, its kind, text, text and paragraph style, line options, a list
    // marker's and a label's text), the blocks between the first and the last difference are
    // laid out and the blocks after them keep their lines and move by the change of height.
    // aChangedItem names an item changed inside (a table whose cell was edited; -1 none), or
    // with aChangedEnd the items [aChangedItem, aChangedEnd) that are new (a paste: a new item
    // may take the address of a deleted one and look alike). Other items must be the objects
    // they were with their properties, and the styles as they were: other changes take Format.
    // Another width, another context, added or removed styles and floating pictures lay the
    // whole document out.
    TEdited FormatEdited(double width, const TRVDisplayContext& ctx = {}, int aChangedItem = -1,
                         int aChangedEnd = -1);
    // What FormatEdited would lay out again, found without laying out: First, End and OldEnd
    // as it answers them (Whole when it would lay the whole document out).
    TEdited EditedItems(int aChangedItem = -1, int aChangedEnd = -1) const;
    // The styles of the last pass are as they were and the ones after them were added since (an
    // edit that merges styles, as a paste does, only appends): FormatEdited takes them without
    // laying the whole document out. Fewer styles than at the last pass change nothing.
    void TakeAddedStyles();
    // The items of the blocks that reach into [fromY, toY): [first, end).
    std::pair<int, int> ItemsBetween(double fromY, double toY) const;
    // The first item of a block (TRVLayoutUnit::Block), -1 for none.
    int BlockFirstItem(int block) const;
    // Whether pictures float beside the text (the lines after them may be narrower).
    bool HasFloats() const { return !floats_.empty(); }
    // A compact layout keeps of each paragraph only its pagination units and its place, and
    // drops its lines and shaped glyphs once it is laid out: drawing and hit testing lay the
    // paragraph out again, into the same lines, and a second Format lays it out anew (so does
    // FormatEdited: the items are not marked). Memory then grows with the units, not with the
    // glyphs. Paragraphs beside floating pictures are
    // kept whole; LineStarts and SimpleText see only those. Set before Format; the layouts of
    // table cells follow it.
    void SetCompact(bool on) { compact_ = on; }
    // Pages (reports, PDF): lines of paragraphs that do not wrap (code) wrap at the margin
    // instead of running off the page. Set before Format; the layouts of table cells follow it.
    void SetWrapAtMargin(bool on) { wrapAtMargin_ = on; }
    // The fonts and the words shaped in them, shared with the layouts of other documents (a
    // long build lays out many documents in the same fonts). Set before Format.
    const std::shared_ptr<TRVFontCache>& Fonts() const { return fonts_; }
    void ShareFonts(std::shared_ptr<TRVFontCache> fonts) {
        if (fonts) fonts_ = std::move(fonts);
    }
    double Width() const { return width_; }
    // The widest line laid out (layout units): the room the document needs unbroken.
    double NaturalWidth() const;
    double Height() const { return height_; }
    TCustomRVData& Data() const { return data_; }

    // The text positions at which the lines of a paragraph block start (empty for others).
    std::vector<int> LineStarts(int block) const;
    // Whether a paragraph block was laid out as simple text, without Qt's layout.
    bool SimpleText(int block) const;
    int BlockCount() const { return int(blocks_.size()); }

    // The pagination units in document order.
    const std::vector<TRVLayoutUnit>& Units() const { return units_; }
    // The footnotes referenced in a unit, and the sidenotes and text boxes anchored in it (item
    // numbers), in the order of the text.
    std::span<TCustomRVItemInfo* const> Footnotes(const TRVLayoutUnit& u) const {
        return {notes_.data() + u.NotesAt, u.NoteCount};
    }
    std::span<const int> Boxes(const TRVLayoutUnit& u) const {
        return {boxes_.data() + u.BoxesAt, u.BoxCount};
    }
    // The units of a table's heading rows (none when the block is no table or has none).
    std::vector<int> HeadingUnits(int block) const;

    // Draws the units that lie in [fromY, toY) of the document with the document's (0, 0) at
    // origin (layout units in the painter's coordinates); draws everything for the editor when
    // fromY >= toY.
    void Draw(QPainter& painter, const QPointF& origin, double fromY, double toY,
              const TRVDrawOptions& options) const;
    // Draws a table's rows [firstRow, lastRow) at a vertical position (repeated heading rows).
    void DrawRows(QPainter& painter, const QPointF& origin, int block, int firstRow, int lastRow,
                  double atY, const TRVDrawOptions& options) const;

    // Hit testing: the position nearest to a point (margins and gaps go to the nearest line,
    // cells and right-to-left text included); the caret rectangle of a position; the item
    // under a point (none when the point is on no item); the rectangle of an item (of a
    // floating picture, the box it is drawn in).
    TRVPosition PointToPosition(const QPointF& point) const;
    QRectF CaretRect(const TRVPosition& position) const;
    // The box of the characters [from.Offset, toOffset) of a text item when they lie on one
    // line: from the left of the first to the right of the last, the line's height (null when
    // they are on different lines or not laid out here). A paragraph of simple text places them
    // from the glyphs its layout kept, without Qt's layout; others as CaretRect places both ends.
    QRectF TextRangeRect(const TRVPosition& from, int toOffset) const;
    TRVPosition ItemAt(const QPointF& point) const;
    QRectF ItemRect(const TCustomRVData* data, int itemNo) const;
    // The box of a table cell, borders inside (document coordinates); null when the cell is
    // not laid out here.
    QRectF CellRect(const TRVTableCellData* cell) const;
    // The vertical position of an item (its line's top), -1 when it is not in this layout.
    double ItemTop(const TCustomRVData* data, int itemNo) const;

    struct Block;

private:
    // Lays out the items from aFrom on, the first block at aTop, after the blocks kept.
    // Stops before item aTo (-1: the document's end).
    void FormatBlocks(int aFrom, double aTop, const TRVDisplayContext& ctx, int aTo = -1);
    // What an item was at the last pass, to find what an edit changed.
    struct ItemMark {
        const TCustomRVItemInfo* item = nullptr;
        QString text;
        int styleNo = 0, paraNo = 0, extra = 0;
        uint64_t options = 0;
    };
    static ItemMark MarkOf(const TCustomRVItemInfo& item);
    static bool Same(const ItemMark& mark, const TCustomRVItemInfo& item);
    // Records the marks of the items [from, end) in place of the marks [from, oldEnd).
    void RecordItems(int from, int end, int oldEnd);
    // Whether the styles' tables are where and as long as at the last pass; keeps them.
    bool StylesAsBefore() const;
    void KeepStyles();
    void FormatPara(Block& b, int first, int last, double width, const TRVDisplayContext& ctx);
    void FormatTable(Block& b, int item, double width, const TRVDisplayContext& ctx);
    void DrawBlock(QPainter& p, const QPointF& origin, const Block& b, double fromY, double toY,
                   const TRVDrawOptions& o) const;

    // A picture floating beside the text: the lines beside it are narrower.
    struct FloatBox {
        bool right = false;
        double top = 0, bottom = 0, width = 0;  // document coordinates
        int item = -1;
        QRectF box;  // where the picture is drawn, in document coordinates
    };
    // The floating picture under a point, in this document or a cell's (none when no float is).
    TRVPosition FloatAt(const QPointF& point) const;
    std::pair<double, double> FloatInsets(double top, double bottom) const;
    // The block holding an item of this document, none when no block does.
    const Block* BlockOf(int itemNo) const;
    // A paragraph block laid out again at its place for a context, whole.
    std::unique_ptr<Block> LayOutAgain(const Block& b, const TRVDisplayContext& ctx) const;
    // A paragraph block's paragraph whole: its own, or laid out again into again.
    const TRVPara& ParaOf(const Block& b, std::unique_ptr<Block>& again) const;

    TCustomRVData& data_;
    TRVStyle& style_;
    double width_ = 0, height_ = 0;
    bool compact_ = false;
    bool wrapAtMargin_ = false;
    std::vector<FloatBox> floats_;
    TRVDisplayContext context_;            // the context the document was laid out for
    std::shared_ptr<TRVFontCache> fonts_;  // shared with the layouts of its cells
    std::vector<std::unique_ptr<Block>> blocks_;
    std::vector<std::unique_ptr<Block>> previous_;  // while formatting: the last pass's blocks
    std::vector<TRVLayoutUnit> units_;
    std::vector<TCustomRVItemInfo*> notes_;  // the units' footnotes
    std::vector<int> boxes_;                 // the units' boxes
    std::vector<ItemMark> marks_;            // the items at the last pass
    std::array<const void*, 3> stylesAt_{};
    std::array<size_t, 3> styleCounts_{};
};

// The pictures of image-list items (TRVBulletItemInfo) with that tag, by ImageIndex; drawn into
// the item's box (16 pixels square), vertically placed by its VAlign. Items of a list nobody gave
// show the empty object box.
void RVSetImageList(int anImageListTag, std::vector<QImage> anImages);

// Lengths of the style's units in layout units.
double RVToLayout(const TRVStyle& style, double length);

}  // namespace fxn
