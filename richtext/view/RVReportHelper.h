// Pagination of rich-text documents. TRVReportHelper paginates its document into pages of a
// width and heights given at a target resolution (what the paginated outputs and the editor's
// temporary helper use); TRVPrintDocument paginates a document at its own page parameters with
// its header and footer, and draws or records its pages.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>
#include <QImage>
#include <QPointF>

#include "platform/pagerecord/PageRecord.h"
#include "richtext/RVRTF.h"
#include "richtext/view/RVLayout.h"

class QPainter;

namespace fxn {

// A page or text area without room.
FXN_DECLARE_EXCEPTION(ERVPageSizeError, ERichViewError);

class TRVReportHelper {
public:
    // A helper over its own document in the given style (not owned).
    explicit TRVReportHelper(TRVStyle& style);
    // A helper over a document it does not own.
    explicit TRVReportHelper(TRVDocument& document);
    ~TRVReportHelper();

    TRVDocument& RichView() { return *doc_; }

    // Starts pagination at a target resolution with the text area's width in its pixels.
    // pageCount is what page-count items show (the previous pass's count, 0 for none).
    // A width of zero or less raises ERVPageSizeError naming it.
    void Init(int resolution, double width, int pageCount = 0);
    // Compact layouts of the document and its notes (TRVDocLayout::SetCompact): memory grows
    // with the lines, not with the shaped glyphs, and each page drawn lays its paragraphs out
    // again. Set before Init.
    void SetCompact(bool on) { compact_ = on; }
    // The document is a part of a larger one whose list markers and sequence numbers the caller
    // has made: Init leaves them as they are.
    void SetNumbersMade(bool on) { numbersMade_ = on; }
    // The fonts and shaped words of the helper's layouts (none before the first Init), and
    // those of another helper to share: parts of one document are laid out in the same fonts.
    // Set before Init.
    const std::shared_ptr<TRVFontCache>& Fonts() const { return fonts_; }
    void ShareFonts(std::shared_ptr<TRVFontCache> fonts) { fonts_ = std::move(fonts); }
    // Formats the next page within a height (target pixels); true while content remains. A
    // height of zero or less raises ERVPageSizeError naming the size.
    bool FormatNextPage(double height);
    // Formats every remaining page at one height.
    void FormatPages(double height);
    bool Finished() const;
    int PagesCount() const { return int(pages_.size()); }
    // Drops the pagination (the layouts and the pages), keeping the document: for a caller done
    // with the pages before it writes the document. Page queries answer 0 until the next Init.
    void Release();
    // Under the style's FootnotePageReset, numbers the footnotes from 1 on each page of the
    // pagination just made; the next Init shows those numbers. True when a number changed, so
    // that the pages are made once more.
    bool NumberFootnotesByPage();

    // Draws page pageNo (from 1) with its top-left corner at (x, y) in target pixels of the
    // painter's coordinates; drawing raises the events with positions relative to (x, y).
    void DrawPageAt(QPainter& painter, double x, double y, int pageNo,
                    const TRVDrawOptions& options = {}) const;
    // Draws the whole document without pages (the editor's view) at (x, y).
    void DrawAll(QPainter& painter, double x, double y, const TRVDrawOptions& options = {}) const;

    // The first item of page pageNo (from 1) when the items from it on paginate alone into
    // the pages from that one on: the page starts with the top of a block the block before is
    // not kept with, and holds no repeated heading rows, footnotes or boxes, in a document
    // without floating pictures; -1 otherwise.
    int PageStartItem(int pageNo) const;
    // The page (from 1) holding an item or a checkpoint, 0 when none does.
    int GetPageNo(const TCustomRVData* data, int itemNo) const;
    int GetCheckpointPage(const QString& name) const;

    // Events of drawing: checkpoint (name, tag, y in target pixels relative to the drawing
    // point) and hyperlink (rectangle in target pixels relative to the drawing point, document,
    // item).
    std::function<void(const QString&, const QString&, double)> OnDrawCheckpoint;
    std::function<void(const QRectF&, TCustomRVData*, int)> OnDrawHyperlink;

    // Hit testing in target pixels relative to the document's top-left corner (unpaginated).
    TRVPosition PointToPosition(const QPointF& point) const;
    QRectF CaretRect(const TRVPosition& position) const;
    // The rectangle of an item in target pixels (unpaginated) and its height in the document.
    QRectF ItemRect(const TCustomRVData* data, int itemNo) const;
    // The caret at the end of the document (after the last item).
    TRVPosition EndPosition() const;

    // Where the text area lies on the page (target pixels), for sidenotes and text boxes placed
    // relative to the page or its margins; by default the page is the text area.
    void SetPageGeometry(const QRectF& textArea, const QSizeF& page);

    // The document height in target pixels.
    double DocumentHeight() const;
    const TRVDocLayout* Layout() const { return layout_.get(); }
    int Resolution() const { return resolution_; }

private:
    struct Piece {
        int flow = 0;
        double from = 0, to = 0, pageY = 0;
    };
    struct Heading {
        int flow = 0, block = 0, rows = 0;
        double pageY = 0;
    };
    // A footnote on a page: the part [from, to) of its layout (a note that does not fit runs on
    // to the next pages).
    struct Note {
        TCustomRVItemInfo* item = nullptr;
        double pageY = 0, from = 0, to = 0;
    };
    struct Box {
        int item = 0;
        QRectF rect;  // the box on the page, layout units from the text area's corner
        double padL = 0, padT = 0, contentY = 0;
    };
    struct Page {
        std::vector<Piece> pieces;
        std::vector<Heading> headings;
        std::vector<Note> notes;
        std::vector<Box> boxes;
        double notesTop = 0;
        std::vector<std::pair<int, int>> units;  // (flow, unit) placed
    };
    TRVDocLayout* FootnoteLayout(TCustomRVItemInfo* note, double width = -1);
    Box PlaceBox(int item, double lineTop, double pageHeight);
    QRectF textArea_;
    QSizeF page_;
    double Scale() const { return kRVLayoutDpi / resolution_; }

    std::unique_ptr<TRVDocument> own_;
    TRVDocument* doc_;
    int resolution_ = 96;
    double width_ = 0;  // layout units
    std::unique_ptr<TRVDocLayout> layout_;
    std::vector<std::unique_ptr<TRVDocLayout>> endnotes_;
    std::vector<std::pair<TCustomRVItemInfo*, std::unique_ptr<TRVDocLayout>>> footnotes_;
    std::vector<TRVDocLayout*> flows_;
    std::vector<Page> pages_;
    // The main document's pieces in page order, with their pages (from 1).
    struct MainPiece {
        double from = 0, to = 0;
        int page = 0;
    };
    std::vector<MainPiece> mainPieces_;
    // Footnotes running on to the next page: the note and where its rest starts.
    std::vector<std::pair<TCustomRVItemInfo*, double>> carried_;
    std::map<const TCustomRVItemInfo*, int> pageNoteNumbers_;  // footnote numbers by page
    bool compact_ = false;
    bool numbersMade_ = false;
    std::shared_ptr<TRVFontCache> fonts_;
    int flow_ = 0, unit_ = 0;
    double cut_ = 0;  // part of the current unit already on earlier pages
    TRVDisplayContext context_;
};

// A document paginated at its own page parameters (page size, margins, header and footer at
// HeaderY and FooterY, title page, facing pages), at a resolution.
class TRVPrintDocument {
public:
    TRVPrintDocument(TRVDocument& document, int resolution = 96);
    ~TRVPrintDocument();
    // Paginates (again when the page count changes a line); raises ERVPageSizeError for a page
    // or text area without room.
    void Paginate();
    int PageCount() const;
    // The page size and the text area in target pixels.
    QSizeF PageSize() const;
    QRectF TextArea() const;
    // The text area of a page: MirrorMargins swaps the left and right margins on even pages.
    QRectF TextArea(int pageNo) const;
    // A report's headers and footers (not owned; kept until set again) in place of the
    // document's Header and Footer: the default ones, and the first page's and the even pages'
    // own where given (none: the default one shows there; an empty one shows nothing).
    void SetBands(const TRVRTFHeaderFooters& bands) {
        bands_ = bands;
        haveBands_ = true;
    }
    // Draws page pageNo (from 1) with its corner at the painter's origin.
    void DrawPage(QPainter& painter, int pageNo, const TRVDrawOptions& options = {}) const;
    // The page as a picture (white background) and as a page record (with bookmark and link
    // comments when asked).
    QImage PageImage(int pageNo) const;
    pagerecord::TPageRecord PageRecord(int pageNo, bool withComments = false) const;
    TRVReportHelper& Helper() { return *helper_; }

private:
    void DrawBand(QPainter& p, TCustomRVData* band, int pageNo, double top, bool footer,
                  const QRectF& area, const TRVDrawOptions& o) const;
    TRVDocument& doc_;
    TRVRTFHeaderFooters bands_;
    bool haveBands_ = false;
    int resolution_;
    std::unique_ptr<TRVReportHelper> helper_;
};

}  // namespace fxn
