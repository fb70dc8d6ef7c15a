#include "richtext/view/RVEditControl.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHelpEvent>
#include <QToolTip>
#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <optional>
#include <climits>
#include <cmath>

#include "richtext/RVEditFormat.h"
#include "richtext/RVFStream.h"
#include "richtext/RVHTMLReader.h"
#include "richtext/RVReadBuilder.h"
#include "richtext/RVItem.h"
#include "richtext/RVLinear.h"
#include "richtext/RVNumbering.h"
#include "richtext/RVRTFReader.h"
#include "richtext/RVStyle.h"
#include "richtext/RVText.h"
#include "richtext/view/RVEditAccessible.h"
#include "platform/spelling/SpellChecker.h"
#include <QElapsedTimer>

namespace fxn {

namespace {
// The page and the marks drawn on it (caret, picture handles).
const QColor kPageColor = Qt::white;
const QColor kInkColor = Qt::black;
}  // namespace

// Copy writes this format, and it stands first among the formats a paste tries, so a copy from
// this control comes back with its formatting.
const char* const TRVEditControl::kNativeMimeType = "application/x-folionix-rvf";

namespace {
// Percent. SetZoom clamps to this range, so Scale stays above zero and can be divided by.
constexpr int kMinZoom = 10, kMaxZoom = 500;

// Text items carry the index of their text style, which is not negative; other kinds of item have
// negative numbers.
bool isText(TCustomRVData& d, int item) {
    return d.GetItem(item)->StyleNo >= 0;
}

// The markers of the lists of a document and of its tables' cells, numbered as they stand (a
// document read from its stream holds no marker texts).
void numberLists(TCustomRVData& d) {
    // Numbers the lists of this document alone; a cell is a document of its own and is reached by
    // the recursion below, as are tables inside cells. Places of a table without a cell are
    // skipped.
    RVUpdateListMarkers(d);
    for (int i = 0; i < d.ItemCount(); ++i)
        if (auto* table = dynamic_cast<TRVTableItemInfo*>(d.GetItem(i)))
            for (int r = 0; r < table->RowCount(); ++r)
                for (int c = 0; c < table->ColCount(); ++c)
                    if (TRVTableCellData* cell = table->Cell(r, c)) numberLists(*cell);
}

// The layout has a fixed resolution. The screen's resolution and the zoom come in through Scale
// alone, so painting and measuring have to use this same context.
TRVDisplayContext layoutContext() {
    TRVDisplayContext ctx;
    ctx.PixelsPerInch = int(kRVLayoutDpi);
    return ctx;
}
}  // namespace

TRVEditControl::TRVEditControl(QWidget* parent) : QAbstractScrollArea(parent) {
    // A static local is initialised once, so the factory is installed with the first control and
    // not again with later ones.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(&TRVEditControlAccessible::Factory);
        return true;
    }();
    (void)factoryInstalled;
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setAutoFillBackground(false);
    // The cursor follows the resize handles of a selected picture.
    viewport()->setMouseTracking(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // An interval of zero fires whenever the event loop comes round, so the check goes on between
    // input events in slices.
    spellTimer_.setInterval(0);
    connect(&spellTimer_, &QTimer::timeout, this, [this] { spellSlice(); });
    // The caret is shown for half the flash time and hidden for the other half: 1000 ms gives a
    // change every 500. The lower limit keeps a flash time of zero from making the timer fire
    // without pause.
    caretTimer_.setInterval(std::max(100, QApplication::cursorFlashTime() / 2));
    connect(&caretTimer_, &QTimer::timeout, this, [this] {
        caretShown_ = !caretShown_;
        // Just the caret's surroundings are painted again, which keeps blinking cheap in a long
        // document.
        viewport()->update(CaretRectangle().adjusted(-2, -2, 2, 2));
    });
}

TRVEditControl::~TRVEditControl() = default;

void TRVEditControl::SetEditor(TRVEditor* anEditor) {
    editor_ = anEditor;
    // The old layout refers to the old document, so it goes before a new one is made. A null
    // editor leaves the control without a layout, which is why the methods below test for both.
    layout_.reset();
    anchor_ = {};
    desiredX_ = -1;
    if (editor_) {
        layout_ =
            std::make_unique<TRVDocLayout>(editor_->Document(), *editor_->Document().GetRVStyle());
        anchor_ = editor_->Caret();
    }
    // A new document is checked again while live spelling runs.
    const bool spelling = !spellPaused_;
    // Clearing also pauses the check, so the flag had to be read before. The marks are keyed by
    // the items of the former document and cannot be kept.
    ClearLiveSpellMarks();
    if (spelling) StartLiveSpell();
    relayout();
    notifyTextChanged();
}

// Brings the view up to date after a change of unknown extent, made by the owner or by a command.
// The order matters: first the edited cell is checked, then the caret is fitted to the data now
// edited, and after that lists, spelling and layout are done over.
void TRVEditControl::Format() {
    if (editor_ && editor_->EditedCell()) {
        // A cell that left the document with its table is no longer edited: it is looked for
        // from the document down (a cell gone is not read), in tables inside cells too.
        const TRVTableCellData* edited = editor_->EditedCell();
        // A std::function, because the lambda has to call itself for cells inside cells. The
        // edited cell's address is compared and not followed, since the cell may no longer exist.
        const std::function<bool(TCustomRVData&)> holds = [&](TCustomRVData& d) {
            for (int i = 0; i < d.ItemCount(); ++i)
                if (auto* table = dynamic_cast<TRVTableItemInfo*>(d.GetItem(i)))
                    for (int r = 0; r < table->RowCount(); ++r)
                        for (int c = 0; c < table->ColCount(); ++c)
                            if (TRVTableCellData* cell = table->Cell(r, c);
                                cell && (cell == edited || holds(*cell)))
                                return true;
            return false;
        };
        if (!holds(editor_->Document())) editor_->SetEditedCell(nullptr);
    }
    if (editor_) {
        // Keeps the caret inside the (possibly shorter) document.
        const TRVEditPosition to = editor_->SelectionBounds().second;
        // Read after the edited cell was settled: if that cell is gone, this is already the count
        // of the root document.
        const int n = editor_->EditedData().ItemCount();
        TRVEditPosition caret = editor_->Caret();
        if (n == 0) {
            caret = {};
        } else if (caret.ItemNo >= n) {
            // With 3 items left, a caret in item 5 goes to the end of item 2.
            caret = {n - 1, editor_->ItemEndOffset(n - 1)};
        } else {
            caret.Offset = std::clamp(caret.Offset, 0, editor_->ItemEndOffset(caret.ItemNo));
        }
        // A caret that is still valid and stands at the selection's end is not written back, which
        // leaves such a selection as it is.
        if (!(caret == to) || n == 0) {
            editor_->SetCaret(caret.ItemNo, caret.Offset);
            anchor_ = caret;
        }
    }
    // Marker texts take up room in their lines, so they are numbered before the layout measures
    // them.
    if (editor_) numberLists(editor_->Document());
    recheckCaretParagraph();
    relayout();
    notifyTextChanged();
}

// A cheaper Format for changes from a known item on, with the items before it unchanged. It does
// not number lists or check spelling again, so it suits changes that touch neither. A cell under
// edit, or a missing layout, leads to the whole Format.
void TRVEditControl::FormatTail(int aFirstChangedItem) {
    if (!layout_ || !editor_ || editor_->EditedCell()) {
        Format();
        return;
    }
    // The caret stays inside the document (a replaced last line may be shorter).
    const int n = editor_->EditedData().ItemCount();
    TRVEditPosition caret = editor_->Caret();
    if (n == 0)
        caret = {};
    else if (caret.ItemNo >= n)
        caret = {n - 1, editor_->ItemEndOffset(n - 1)};
    else
        caret.Offset = std::clamp(caret.Offset, 0, editor_->ItemEndOffset(caret.ItemNo));
    // The anchor goes with a corrected caret, or the next Shift move would extend from an item
    // that may be gone.
    if (!(caret == editor_->Caret()) || n == 0) {
        editor_->SetCaret(caret.ItemNo, caret.Offset);
        anchor_ = caret;
    }
    // The room between the paddings, in layout units: 700 pixels at a Scale() of 2 give 350. The
    // lower limit keeps a very narrow window from asking for a width of zero or less.
    const double width = std::max(1, viewport()->width() - 2 * kPadding) / Scale();
    layout_->FormatFrom(aFirstChangedItem, width, layoutContext());
    updateScrollBars();
    viewport()->update();
    notifyTextChanged();
}

void TRVEditControl::SetReadOnly(bool aValue) {
    // Mouse tracking is not turned off when the control becomes editable again, because the cursor
    // over resize handles depends on it too.
    readOnly_ = aValue;
    // The hand over links needs the moves without a button.
    if (aValue) viewport()->setMouseTracking(true);
}

void TRVEditControl::SetZoom(int aPercent) {
    aPercent = std::clamp(aPercent, kMinZoom, kMaxZoom);
    // An unchanged zoom saves the layout, which is the costly part.
    if (aPercent == zoom_) return;
    zoom_ = aPercent;
    // Lines break anew, since the same window width is a different width in layout units.
    relayout();
}

// Pixels for one layout unit. Where the screen's logical resolution equals kRVLayoutDpi, a zoom of
// 200 gives 2.
double TRVEditControl::Scale() const {
    return logicalDpiX() * (zoom_ / 100.0) / kRVLayoutDpi;
}

// The inverse of ToViewport up to rounding. Padding and scroll are in pixels, so they are taken
// off before the division by the scale.
QPointF TRVEditControl::ToDocument(const QPoint& p) const {
    const double k = Scale();
    return {(p.x() + horizontalScrollBar()->value() - kPadding) / k,
            (p.y() + verticalScrollBar()->value() - kPadding) / k};
}

QPoint TRVEditControl::ToViewport(const QPointF& p) const {
    const double k = Scale();
    return {int(std::lround(p.x() * k)) + kPadding - horizontalScrollBar()->value(),
            int(std::lround(p.y() * k)) + kPadding - verticalScrollBar()->value()};
}

// The layout names a place by its document as well, because item numbers start again in each cell.
TRVPosition TRVEditControl::toLayout(TRVEditPosition p) const {
    return {&editor_->EditedData(), p.ItemNo, p.Offset};
}

QRect TRVEditControl::CaretRectangle() const {
    return editor_ ? PositionRectangle(editor_->Caret()) : QRect();
}

// Empty when there is nothing to stand in. The width is 2 pixels at any zoom, and the height is at
// least 1, so a valid place gives a valid rectangle.
QRect TRVEditControl::PositionRectangle(TRVEditPosition aPosition) const {
    if (!editor_ || !layout_ || editor_->EditedData().ItemCount() == 0) return {};
    const QRectF r = layout_->CaretRect(toLayout(aPosition));
    const QPoint topLeft = ToViewport(r.topLeft());
    const int height = std::max(1, int(std::lround(r.height() * Scale())));
    return {topLeft.x(), topLeft.y(), 2, height};
}

void TRVEditControl::relayout() {
    if (layout_) {
        const double width = std::max(1, viewport()->width() - 2 * kPadding) / Scale();
        layout_->Format(width, layoutContext());
    }
    // After the layout, since the scroll ranges come from its height and width. This runs without
    // a layout too, and then the ranges are zero.
    updateScrollBars();
    viewport()->update();
}

void TRVEditControl::updateScrollBars() {
    const double k = Scale();
    const int height = layout_ ? int(std::ceil(layout_->Height() * k)) + 2 * kPadding : 0;
    // The natural width may exceed the width the text was wrapped to, and the horizontal bar
    // covers the difference.
    const int width = layout_ ? int(std::ceil(layout_->NaturalWidth() * k)) + 2 * kPadding : 0;
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(std::max(1, int(std::lround(16 * zoom_ / 100.0))));
    // A content 1500 pixels high with its padding in a view of 600 gives a range up to 900.
    // Content that fits gives a range of 0.
    verticalScrollBar()->setRange(0, std::max(0, height - viewport()->height()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setRange(0, std::max(0, width - viewport()->width()));
}

void TRVEditControl::ScrollItemToTop(const TCustomRVData* aData, int anItemNo) {
    if (!layout_) return;
    const double top = layout_->ItemTop(aData, anItemNo);
    // A negative top means that the layout has no place for the item, and the view stays. Since
    // the padding is not added, the item comes to rest kPadding below the view's upper edge.
    if (top >= 0) verticalScrollBar()->setValue(int(std::floor(top * Scale())));
}

void TRVEditControl::ScrollToEnd() {
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

// Scrolls as little as needed, and not at all if the rectangle is in view. The rectangle is in
// layout units and is converted to the pixels the scroll bars count in.
void TRVEditControl::ScrollToVisible(const QRectF& aRect) {
    const double k = Scale();
    const int top = int(std::floor(aRect.top() * k)) + kPadding;
    const int bottom = int(std::ceil(aRect.bottom() * k)) + kPadding;
    QScrollBar* v = verticalScrollBar();
    if (top < v->value())
        v->setValue(top - kPadding);
    else if (bottom > v->value() + viewport()->height())
        v->setValue(std::min(top - kPadding, bottom - viewport()->height() + kPadding));
    const int left = int(std::floor(aRect.left() * k)) + kPadding;
    const int right = int(std::ceil(aRect.right() * k)) + kPadding;
    QScrollBar* h = horizontalScrollBar();
    // The left side is tested first, so it has precedence when a wide rectangle sticks out on both
    // sides.
    if (left < h->value())
        h->setValue(left - kPadding);
    else if (right > h->value() + viewport()->width())
        h->setValue(right - viewport()->width() + kPadding);
}

void TRVEditControl::ensureCaretVisible() {
    if (!editor_ || !layout_ || editor_->EditedData().ItemCount() == 0) return;
    ScrollToVisible(layout_->CaretRect(toLayout(editor_->Caret())));
}

// ---- Painting --------------------------------------------------------------------------------

void TRVEditControl::paintEvent(QPaintEvent* e) {
    QPainter p(viewport());
    // The page is white, whatever the desktop's colours: the document's colours (black text by
    // default) are chosen for it, as on paper and in the built pages.
    p.fillRect(viewport()->rect(), kPageColor);
    if (!layout_) return;
    const double k = Scale();
    p.save();
    // The shift is in pixels and so comes before the scaling; from here on drawing is in layout
    // units until the restore.
    p.translate(kPadding - horizontalScrollBar()->value(), kPadding - verticalScrollBar()->value());
    p.scale(k, k);
    TCustomRVData& data = editor_->EditedData();
    // The selection is painted before the text and half transparent, so the text stays readable on
    // it.
    if (editor_->SelectionExists() && data.ItemCount() > 0) {
        const auto [from, to] = editor_->SelectionBounds();
        const QRectF a = layout_->CaretRect(toLayout(from));
        const QRectF b = layout_->CaretRect(toLayout(to));
        const QColor color = palette().color(hasFocus() ? QPalette::Active : QPalette::Inactive,
                                             QPalette::Highlight);
        QColor fill = color;
        fill.setAlpha(90);
        // Selected lines are filled up to the page's width, or further where an end of the
        // selection lies beyond it.
        const double right = std::max(layout_->Width(), std::max(a.right(), b.right()));
        if (std::abs(a.top() - b.top()) < 1) {
            p.fillRect(QRectF(QPointF(a.left(), std::min(a.top(), b.top())),
                              QPointF(b.left(), std::max(a.bottom(), b.bottom()))),
                       fill);
        } else {
            p.fillRect(QRectF(QPointF(a.left(), a.top()), QPointF(right, a.bottom())), fill);
            // Neighbouring lines have no band between them, and filling one anyway would paint the
            // shade twice.
            if (b.top() > a.bottom())
                p.fillRect(QRectF(QPointF(0, a.bottom()), QPointF(right, b.top())), fill);
            p.fillRect(QRectF(QPointF(0, b.top()), QPointF(b.left(), b.bottom())), fill);
        }
    }
    if (TRVTableItemInfo* table = editor_->EditedTable(); table && editor_->CellSelectionExists()) {
        QColor fill = palette().color(QPalette::Highlight);
        fill.setAlpha(90);
        // The cells of the range, whole: an empty cell's text has no width to show.
        for (TRVTableCellData* cell : editor_->SelectedCells()) {
            QRectF box = layout_->CellRect(cell);
            // A cell for which the layout gives no box is covered by the union of its items'
            // rectangles.
            if (box.isNull())
                for (int i = 0; i < cell->ItemCount(); ++i)
                    box = box.united(layout_->ItemRect(cell, i));
            if (box.isValid() || box.height() > 0) p.fillRect(box, fill);
        }
    }
    TRVDrawOptions options;
    options.Context = layoutContext();
    options.Context.Canvas = &p;
    // Only the blocks in the parts being painted: a few marks shown ask for a few lines.
    const QRegion region = e->region().intersected(viewport()->rect());
    // With 2 to 64 rectangles each is drawn on its own; beyond that, many small passes give way to
    // one over the bounding rectangle.
    const bool parts = region.rectCount() > 1 && region.rectCount() <= 64;
    for (const QRect& area : parts ? region : QRegion(region.boundingRect())) {
        const double fromY = (verticalScrollBar()->value() + area.top()) / k - kPadding / k;
        // A part asks for its own lines only.
        const double toY = fromY + (area.height() + (parts ? 0 : kPadding)) / k;
        if (parts) {
            p.save();
            // The painter is scaled here, so the pixel rectangle is mapped back through the
            // transform. Without the clip, lines drawn for one part would also paint over their
            // other parts, and half transparent or smoothed edges would grow darker.
            p.setClipRect(p.transform().inverted().mapRect(QRectF(area)), Qt::IntersectClip);
        }
        // At least one unit is asked for, so a very thin strip still finds the line it crosses.
        layout_->Draw(p, QPointF(), fromY, std::max(toY, fromY + 1), options);
        paintSpellMarks(p, fromY, std::max(toY, fromY + 1));
        if (showSpecial_) paintSpecialMarks(p, fromY, std::max(toY, fromY + 1));
        if (parts) p.restore();
    }
    p.restore();
    // Drawn after the restore, in plain pixels, so the caret keeps its width at any zoom.
    if (hasFocus() && caretShown_ && !readOnly_) {
        const QRect caret = CaretRectangle();
        // The caret rectangle is 2 pixels wide and loses one here, so a line of one pixel is
        // drawn.
        if (caret.isValid()) p.fillRect(caret.adjusted(0, 0, -1, 0), kInkColor);
    }
    if (HandlesItem() >= 0) {
        // The handles of the selected picture, and the outline it will take while resized.
        if (Resizing()) {
            p.setPen(QPen(kInkColor, 1, Qt::DashLine));
            p.setBrush(Qt::NoBrush);
            // With a pen of one pixel drawRect covers one pixel more than the rectangle's size,
            // which the adjustment takes off again.
            p.drawRect(resizeOutline().adjusted(0, 0, -1, -1));
        }
        p.setPen(QPen(kInkColor, 1));
        p.setBrush(kPageColor);
        // The loop relies on the handles being numbered without gaps from TopLeft to Left, with
        // None outside. HandleAt relies on the same.
        for (int h = int(THandle::TopLeft); h <= int(THandle::Left); ++h)
            p.drawRect(HandleRectangle(THandle(h)).adjusted(0, 0, -1, -1));
    }
}

void TRVEditControl::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    // A new width breaks lines elsewhere, so the whole document is laid out again.
    relayout();
}

void TRVEditControl::scrollContentsBy(int, int) {
    // The whole view is painted again instead of moving its pixels.
    viewport()->update();
}

// ---- Resize handles ----------------------------------------------------------------------------

namespace {
// The side of a handle's square, in pixels.
constexpr int kHandleSize = 7;

// Which way a handle moves the picture's sides: -1 left (top), 1 right (bottom), 0 neither.
int handleX(TRVEditControl::THandle h) {
    using H = TRVEditControl::THandle;
    return h == H::TopLeft || h == H::Left || h == H::BottomLeft      ? -1
           : h == H::TopRight || h == H::Right || h == H::BottomRight ? 1
                                                                      : 0;
}
int handleY(TRVEditControl::THandle h) {
    using H = TRVEditControl::THandle;
    return h == H::TopLeft || h == H::Top || h == H::TopRight            ? -1
           : h == H::BottomLeft || h == H::Bottom || h == H::BottomRight ? 1
                                                                         : 0;
}
}  // namespace

// Gives the item whose handles are shown, or -1. It is worked out from the selection each time and
// not stored, so handles vanish by themselves when the selection changes. Callers may cast the
// item to TRVGraphicItemInfo, since the type was tested here.
int TRVEditControl::HandlesItem() const {
    if (!editor_ || !layout_ || readOnly_ || !editor_->SelectionExists() ||
        editor_->CellSelectionExists())
        return -1;
    const auto [from, to] = editor_->SelectionBounds();
    TCustomRVData& d = editor_->EditedData();
    // The selection of one item: from its start to its end, or from the end of the item before.
    int item = -1;
    // An item that is not text has offsets 0 and 1. A picture in item 5 after the text "abc" in
    // item 4 counts as selected from {5,0} to {5,1}, and also from {4,3} to {5,1}, as long as it
    // continues the line of item 4.
    if (from.ItemNo == to.ItemNo && from.Offset == 0 && to.Offset == 1)
        item = from.ItemNo;
    else if (to.ItemNo == from.ItemNo + 1 && to.Offset == 1 &&
             from.Offset == editor_->ItemEndOffset(from.ItemNo) &&
             d.GetItem(to.ItemNo)->SameAsPrev())
        item = to.ItemNo;
    if (item < 0 || item >= d.ItemCount()) return -1;
    const TCustomRVItemInfo* info = d.GetItem(item);
    if (info->StyleNo != rvsPicture && info->StyleNo != rvsHotPicture) return -1;
    if (!dynamic_cast<const TRVGraphicItemInfo*>(info)) return -1;
    return item;
}

// The drawn picture's rectangle in layout units, or an empty one when there is no picture to
// resize or it has no place in the layout.
QRectF TRVEditControl::handlesRect() const {
    const int item = HandlesItem();
    if (item < 0) return {};
    TCustomRVData& d = editor_->EditedData();
    const auto* g = static_cast<const TRVGraphicItemInfo*>(d.GetItem(item));
    const QRectF r = layout_->ItemRect(&d, item);
    if (r.isNull() || r.width() <= 0 || r.height() <= 0) return {};
    const TRVStyle* style = d.GetRVStyle();
    // An inline picture is drawn inside its spacing and border; a floating one fills its box.
    const bool floating = g->VAlign == rvvaLeft || g->VAlign == rvvaRight;
    const double inset = style && !floating ? RVToLayout(*style, g->Spacing + g->BorderWidth) : 0;
    const QRectF pic = r.adjusted(inset, inset, -inset, -inset);
    // A spacing and border that leave nothing of a tiny picture are disregarded, so that handles
    // can still be placed.
    return pic.width() > 0 && pic.height() > 0 ? pic : r;
}

QRect TRVEditControl::HandleRectangle(THandle aHandle) const {
    if (aHandle == THandle::None) return {};
    const QRectF doc = handlesRect();
    if (doc.isNull()) return {};
    // The corners are converted first and the squares measured in pixels after that, so handles
    // keep their size when the zoom changes.
    const QRectF view(QPointF(ToViewport(doc.topLeft())), QPointF(ToViewport(doc.bottomRight())));
    const double x = handleX(aHandle) < 0   ? view.left()
                     : handleX(aHandle) > 0 ? view.right()
                                            : view.center().x();
    const double y = handleY(aHandle) < 0   ? view.top()
                     : handleY(aHandle) > 0 ? view.bottom()
                                            : view.center().y();
    // Centres the square on the point: with a side of 7, an x of 100 gives the pixels 97 to 103.
    return {int(std::lround(x)) - kHandleSize / 2, int(std::lround(y)) - kHandleSize / 2,
            kHandleSize, kHandleSize};
}

TRVEditControl::THandle TRVEditControl::HandleAt(const QPoint& aViewportPoint) const {
    if (HandlesItem() < 0) return THandle::None;
    // The squares are taken one pixel larger on each side, to make them easier to hit. On a small
    // picture they overlap, and the first in numbering order wins.
    for (int h = int(THandle::TopLeft); h <= int(THandle::Left); ++h)
        if (HandleRectangle(THandle(h)).adjusted(-1, -1, 1, 1).contains(aViewportPoint))
            return THandle(h);
    return THandle::None;
}

Qt::CursorShape TRVEditControl::HandleCursor(THandle aHandle) {
    switch (aHandle) {
        case THandle::TopLeft:
        case THandle::BottomRight:
            return Qt::SizeFDiagCursor;
        case THandle::TopRight:
        case THandle::BottomLeft:
            return Qt::SizeBDiagCursor;
        case THandle::Left:
        case THandle::Right:
            return Qt::SizeHorCursor;
        case THandle::Top:
        case THandle::Bottom:
            return Qt::SizeVerCursor;
        case THandle::None:
            break;
    }
    // No handle gives the text cursor, so mouseMoveEvent can set the result without a test.
    return Qt::IBeamCursor;
}

// Turns a drag of dx, dy pixels into a new picture size. aSize is the picture's own size and
// aShown its size in the view; the drag is measured against aShown and the resulting factor
// applied to aSize.
QSize TRVEditControl::ResizedSize(THandle aHandle, const QSize& aSize, const QSizeF& aShown,
                                  double dx, double dy) {
    if (aHandle == THandle::None || aShown.width() <= 0 || aShown.height() <= 0) return aSize;
    const int hx = handleX(aHandle), hy = handleY(aHandle);
    // The sign makes an outward drag enlarge: a left handle moved by -20 on a shown width of 200
    // gives 1.1. A handle in the middle of a side has a zero here and leaves that direction alone.
    const double sx = (aShown.width() + hx * dx) / aShown.width();
    const double sy = (aShown.height() + hy * dy) / aShown.height();
    double fw = hx ? sx : 1, fh = hy ? sy : 1;
    if (hx && hy) {
        // A corner keeps the proportions: the side that moved most leads.
        const double s = std::abs(sx - 1) >= std::abs(sy - 1) ? sx : sy;
        fw = fh = s;
    }
    auto scaled = [](int aLength, double aFactor) {
        const double v = aLength * aFactor;
        // Dragging past the opposite side makes the factor negative, which ends at a size of 1.
        // The upper limit is applied before rounding, so the result fits an int.
        return v < 1 ? 1 : v > 1e6 ? 1000000 : int(std::lround(v));
    };
    return {scaled(aSize.width(), fw), scaled(aSize.height(), fh)};
}

QRectF TRVEditControl::resizeOutline() const {
    const QRectF doc = handlesRect();
    if (doc.isNull() || !Resizing()) return {};
    const QRectF view(QPointF(ToViewport(doc.topLeft())), QPointF(ToViewport(doc.bottomRight())));
    const auto* g =
        static_cast<const TRVGraphicItemInfo*>(editor_->EditedData().GetItem(resizeItem_));
    const TRVStyle* style = editor_->EditedData().GetRVStyle();
    const QSize size(g->GetImageWidth(style), g->GetImageHeight(style));
    const QPointF d = resizeTo_ - resizeFrom_;
    // Uses the same computation as finishResize, so the outline shows the size that releasing the
    // button will give.
    const QSize now = ResizedSize(resizeHandle_, size, doc.size() * Scale(), d.x(), d.y());
    // The shown width changes in the ratio of new to old size: 100 pixels shown for a picture
    // going from 200 to 300 become 150. A size of zero has no ratio and keeps the shown width.
    const double w = size.width() > 0 ? view.width() * now.width() / size.width() : view.width();
    const double h =
        size.height() > 0 ? view.height() * now.height() / size.height() : view.height();
    // The side opposite the handle stays.
    const double left = handleX(resizeHandle_) < 0 ? view.right() - w : view.left();
    const double top = handleY(resizeHandle_) < 0 ? view.bottom() - h : view.top();
    return {left, top, w, h};
}

// Ends a drag and, if apply is set, gives the picture its new size as one undo step. The drag's
// values are copied and the members reset first, so every way out leaves the control without a
// running resize.
void TRVEditControl::finishResize(bool apply) {
    const THandle handle = resizeHandle_;
    const int item = resizeItem_;
    const QPointF d = resizeTo_ - resizeFrom_;
    const QRectF doc = handlesRect();
    resizeHandle_ = THandle::None;
    resizeItem_ = -1;
    viewport()->update();
    // Nothing is done if the picture is no longer the selected one, has no place in the layout, or
    // the mouse did not move.
    if (!apply || doc.isNull() || item != HandlesItem() || (d.x() == 0 && d.y() == 0)) return;
    TCustomRVData& data = editor_->EditedData();
    auto* g = static_cast<TRVGraphicItemInfo*>(data.GetItem(item));
    const TRVStyle* style = data.GetRVStyle();
    const QSize size(g->GetImageWidth(style), g->GetImageHeight(style));
    const QSize now = ResizedSize(handle, size, doc.size() * Scale(), d.x(), d.y());
    // A movement too small to change the rounded size leaves no undo step behind.
    if (now == size) return;
    {
        // The step lives in this block alone, so it is closed before CommandDone lays out the
        // document and tells the owner.
        TRVEditor::UndoStep step(*editor_, TRVUndoKind::Other);
        g->ImageWidth = now.width();
        g->ImageHeight = now.height();
    }
    CommandDone();
    emit ItemResized(&data, item);
}

// ---- Caret movement --------------------------------------------------------------------------

TRVEditPosition TRVEditControl::stepRight(TRVEditPosition p) {
    return editor_->StepRight(p);
}

TRVEditPosition TRVEditControl::stepLeft(TRVEditPosition p) {
    return editor_->StepLeft(p);
}

// Finds the caret's place one line (dy of -1 or 1) or one page further. Returning the caret's own
// position means no movement, which keyPressEvent takes as the sign that the edge of a cell was
// reached.
TRVEditPosition TRVEditControl::verticalStep(double dy) {
    const QRectF caret = layout_->CaretRect(toLayout(editor_->Caret()));
    // The wanted column is kept over a run of vertical moves, so passing through a short line does
    // not lose it. Moves to the side, clicks and edits set it back to -1.
    if (desiredX_ < 0) desiredX_ = caret.left();
    const bool up = dy < 0;
    double y = up ? caret.top() + dy : caret.bottom() + dy;
    // A point in a paragraph's spacing (a heading's space after it) finds the paragraph's own
    // line: a line step goes on until it meets the next line. The step grows, but stays below
    // any line's height.
    const bool lineStep = std::abs(dy) <= 1;
    constexpr double kLargestStep = 64;
    for (double step = 4;; step = std::min(step * 2, kLargestStep)) {
        // Above the document lies its start, and below it the end of its last item.
        if (y < 0) return {0, 0};
        if (y > layout_->Height()) {
            const int last = editor_->EditedData().ItemCount() - 1;
            return {last, editor_->ItemEndOffset(last)};
        }
        const TRVPosition hit = layout_->PointToPosition({desiredX_, y});
        // The point fell into another document, such as the cell next to the edited one or a
        // table's cell seen from outside.
        if (hit.Data != &editor_->EditedData() || hit.ItemNo < 0) return editor_->Caret();
        const QRectF line = layout_->CaretRect(hit);
        const double middle = caret.top() + caret.height() / 2;
        // The found line counts as another one when it lies wholly beyond the middle of the caret,
        // so a tall and a short item on the same line are not taken for two lines.
        const bool otherLine = up ? line.bottom() <= middle : line.top() >= middle;
        if (otherLine || !lineStep) return {hit.ItemNo, hit.Offset};
        // The point moves on by 4, 8, 16, 32 and then 64 units at a time.
        y += up ? -step : step;
    }
}

TRVEditPosition TRVEditControl::lineEnd(bool toEnd) {
    const QRectF caret = layout_->CaretRect(toLayout(editor_->Caret()));
    // Points far to the right or left of the text, which the layout resolves to the last or first
    // place on the line.
    double x = toEnd ? layout_->Width() + layout_->NaturalWidth() : -1;
    if (editor_->EditedCell()) {
        // In a cell the line ends where the cell's text does: a point beyond it is in the
        // next cell, or outside the table.
        TCustomRVData& d = editor_->EditedData();
        double left = caret.left(), right = caret.left();
        for (int i = 0; i < d.ItemCount(); ++i) {
            const QRectF r = layout_->ItemRect(&d, i);
            // Items that do not touch the caret's height are on other lines of the cell.
            if (r.isNull() || r.bottom() < caret.top() || r.top() > caret.bottom()) continue;
            left = std::min(left, r.left());
            right = std::max(right, r.right());
        }
        x = toEnd ? right : left;
    }
    const TRVPosition hit = layout_->PointToPosition({x, caret.center().y()});
    if (hit.Data != &editor_->EditedData() || hit.ItemNo < 0) return editor_->Caret();
    return {hit.ItemNo, hit.Offset};
}

// Goes to the next or previous cell in reading order. Forward from the last cell a row is added,
// as long as the control is editable; backward from the first nothing moves.
void TRVEditControl::moveToCell(bool forward) {
    TRVTableItemInfo* table = editor_->EditedTable();
    TRVTableCellData* const current = editor_->EditedCell();
    int row = 0, col = 0;
    if (!table || !editor_->EditedCellPosition(row, col)) return;
    const int cols = table->ColCount();
    const int places = table->RowCount() * cols;
    TRVTableCellData* next = nullptr;
    // Places are counted row by row: with 3 columns, row 1 column 2 is place 5, and place 6 is row
    // 2 column 0. Places without a cell of their own are passed over.
    for (int k = row * cols + col + (forward ? 1 : -1); k >= 0 && k < places && !next;
         k += forward ? 1 : -1)
        if (TRVTableCellData* c = table->Cell(k / cols, k % cols); c && c != current) next = c;
    editor_->ClearCellSelection();
    if (!next) {
        if (!forward || readOnly_) return;
        // The new row stands below all the rows the current cell spans. The span is read before
        // the insertion changes the table.
        const int newRow = row + current->RowSpan;
        if (!editor_->InsertRows(true, 1)) return;
        next = table->GetCellCovering(std::min(newRow, table->RowCount() - 1), 0);
        if (!next) return;
        editor_->SetEditedCell(next);
        editor_->SetCaret(0, 0);
        desiredX_ = -1;
        // The table has changed, so the whole path for commands is taken; a plain move to an
        // existing cell needs afterMove alone.
        CommandDone();
        return;
    }
    editor_->SetEditedCell(next);
    editor_->SetCaret(0, 0);
    anchor_ = editor_->Caret();
    desiredX_ = -1;
    afterMove();
}

// Takes the caret through the upper or lower edge of the edited cell. It returns false if there is
// nowhere to go, and the caller then treats the key as an ordinary move.
bool TRVEditControl::leaveCell(bool up) {
    TRVTableItemInfo* table = editor_->EditedTable();
    TRVTableCellData* const cell = editor_->EditedCell();
    int row = 0, col = 0;
    if (!table || !editor_->EditedCellPosition(row, col)) return false;
    // A cell spanning 2 rows from row 1 is left downwards to row 3.
    const int target = up ? row - 1 : row + cell->RowSpan;
    if (target >= 0 && target < table->RowCount()) {
        TRVTableCellData* next = table->GetCellCovering(target, col);
        if (!next) return false;
        editor_->SetEditedCell(next);
        const int last = next->ItemCount() - 1;
        // Going up enters at the end of the upper cell, going down at the start of the lower one.
        editor_->SetCaret(up ? last : 0, up ? editor_->ItemEndOffset(last) : 0);
    } else {
        // Out of the table, into the document that holds it (a cell of an outer table too).
        TCustomRVData* outer = cell->GetParentData();
        if (!outer) return false;
        int place = -1;
        for (int i = 0; i < outer->ItemCount() && place < 0; ++i)
            if (outer->GetItem(i) == table) place = i;
        // The table is one item of the outer document, so the neighbours are the items directly
        // before and after it. A table that is first or last has none on that side.
        const int beside = up ? place - 1 : place + 1;
        if (place < 0 || beside < 0 || beside >= outer->ItemCount()) return false;
        // The cast gives null when the outer document is the root, and a null cell means that the
        // root is edited.
        editor_->SetEditedCell(dynamic_cast<TRVTableCellData*>(outer));
        // The caret below is an index into the outer document, so it may be set only if that
        // document is now the edited one.
        if (&editor_->EditedData() != outer) return false;
        editor_->SetCaret(beside, up ? editor_->ItemEndOffset(beside) : 0);
    }
    // The wanted column is kept here, so that the next vertical step still aims at it.
    anchor_ = editor_->Caret();
    afterMove();
    return true;
}

// Sees to it that each table among the items aFrom to anEnd is followed by a paragraph, where the
// caret can be put. A table with a paragraph after it is left as it is, so running this twice adds
// nothing more.
void TRVEditControl::paragraphAfterTable(int aFrom, int anEnd) {
    TCustomRVData& d = editor_->EditedData();
    for (int i = std::max(0, aFrom); i < std::min(anEnd, d.ItemCount()); ++i) {
        if (!dynamic_cast<TRVTableItemInfo*>(d.GetItem(i))) continue;
        if (i + 1 < d.ItemCount() && d.GetItem(i + 1)->IsParaStart()) continue;
        editor_->SetCaret(i, editor_->ItemEndOffset(i));
        editor_->InsertText(QStringLiteral("\n"));
        // The line feed added an item, so the end of the range moves by one. The search goes on
        // after this table.
        return paragraphAfterTable(i + 1, anEnd + 1);
    }
}

// The common end of caret moves by key and mouse. With doExtend the selection runs from anchor_ to
// p, otherwise it collapses to p. desiredX_ is left to the caller, because vertical moves must
// keep it.
void TRVEditControl::moveTo(TRVEditPosition p, bool doExtend) {
    // A caret the author moves types in the text's own style and leaves the cell range.
    editor_->CurrentTextStyle = -1;
    editor_->ClearCellSelection();
    if (doExtend) {
        if (!editor_->SelectionExists()) {
            anchor_ = editor_->Caret();
        } else {
            const auto [from, to] = editor_->SelectionBounds();
            // The selection may have been set elsewhere, leaving an anchor that is neither of its
            // ends. The end away from the caret is then taken, so the extension continues from the
            // side the user sees as fixed.
            if (!(anchor_ == from) && !(anchor_ == to))
                anchor_ = editor_->Caret() == to ? from : to;
        }
        editor_->SetSelection(anchor_, p);
    } else {
        editor_->SetCaret(p.ItemNo, p.Offset);
        // Read back from the editor instead of copied from p, so the anchor is what the editor
        // made of the position.
        anchor_ = editor_->Caret();
    }
    afterMove();
}

TRVEditPosition TRVEditControl::PositionAtPoint(const QPoint& aViewportPoint) const {
    if (!editor_ || !layout_ || editor_->EditedData().ItemCount() == 0) return {-1, 0};
    const TRVPosition hit = layout_->PointToPosition(ToDocument(aViewportPoint));
    // Item numbers mean something in their own document alone, so a hit in another one is reported
    // as no position.
    if (hit.Data != &editor_->EditedData() || hit.ItemNo < 0) return {-1, 0};
    return {hit.ItemNo, hit.Offset};
}

// Shows the caret at its new place and tells the reader and the owner. aDocumentRect is the
// changed part in layout units; an empty one stands for an unknown extent and has the whole view
// painted.
void TRVEditControl::afterMove(const QRectF& aDocumentRect) {
    // The blink starts with the caret visible, so it can be followed while it moves.
    caretShown_ = true;
    const int scrolled = verticalScrollBar()->value() + horizontalScrollBar()->value();
    ensureCaretVisible();
    // If the view scrolled to reach the caret, everything in it stands elsewhere and the changed
    // part alone is not enough.
    if (aDocumentRect.isEmpty() ||
        scrolled != verticalScrollBar()->value() + horizontalScrollBar()->value()) {
        viewport()->update();
    } else {
        const QRect r(ToViewport(aDocumentRect.topLeft()), ToViewport(aDocumentRect.bottomRight()));
        viewport()->update(
            r.adjusted(-kPadding, -2, kPadding, 2).united(CaretRectangle().adjusted(-2, -2, 2, 2)));
    }
    // The offsets cost a walk over the edited items, which is spared while no reader is active.
    if (editor_ && QAccessible::isActive()) {
        const TRVLinearText linear(editor_->EditedData());
        QAccessibleTextCursorEvent moved(this, linear.ToLinear(editor_->Caret()));
        QAccessible::updateAccessibility(&moved);
    }
    emit SelectionChanged();
}

// Serves clicks and drags. A drag within the edited document extends the text selection, a drag to
// another cell of the same table makes a cell range, and a click elsewhere changes which document
// is edited. False means that the point led to nothing.
bool TRVEditControl::MoveCaretToPoint(const QPoint& aViewportPoint, bool doExtend) {
    if (!editor_ || !layout_ || editor_->Document().ItemCount() == 0) return false;
    const TRVPosition hit = layout_->PointToPosition(ToDocument(aViewportPoint));
    if (!hit.Data || hit.ItemNo < 0) return false;
    if (hit.Data != &editor_->EditedData()) {
        // Dragged into another cell of the edited cell's table: a cell range.
        auto* hitCell = dynamic_cast<TRVTableCellData*>(hit.Data);
        TRVTableItemInfo* table = editor_->EditedTable();
        if (doExtend && hitCell && table && hitCell->OwnerItem == table) {
            int row = 0, col = 0;
            editor_->EditedCellPosition(row, col);
            // The hit names a cell but not its place, so the table is searched for it.
            for (int r = 0; r < table->RowCount(); ++r)
                for (int c = 0; c < table->ColCount(); ++c)
                    if (table->Cell(r, c) == hitCell) {
                        // Remembered so that Shift with the arrow keys can go on from a range made
                        // with the mouse.
                        cellAnchorRow_ = row, cellAnchorCol_ = col;
                        cellFocusRow_ = r, cellFocusCol_ = c;
                        editor_->SetCellSelection(row, col, r, c);
                    }
            afterMove();
            return true;
        }
        if (doExtend) return true;  // a selection stays inside one document
        editor_->SetEditedCell(dynamic_cast<TRVTableCellData*>(hit.Data));
        // The position below belongs to the hit's document, so it is used only once that document
        // is the edited one.
        if (hit.Data != &editor_->EditedData()) return false;
    }
    desiredX_ = -1;
    moveTo({hit.ItemNo, hit.Offset}, doExtend);
    return true;
}

// Finds the item under the point whose text style is marked as a link; an empty position, with
// null Data, means none. Links in cells are found without the cell being edited.
TRVPosition TRVEditControl::HyperlinkAt(const QPoint& aViewportPoint) const {
    if (!layout_) return {};
    const TRVPosition hit = layout_->ItemAt(ToDocument(aViewportPoint));
    if (!hit.Data || hit.ItemNo < 0 || hit.ItemNo >= hit.Data->ItemCount()) return {};
    const TCustomRVItemInfo* item = hit.Data->GetItem(hit.ItemNo);
    const TRVStyle* style = hit.Data->GetRVStyle();
    if (!style || item->StyleNo < 0) return {};
    const int textStyle = hit.Data->GetActualTextStyle(*item);
    // Style numbers come from the document, so they are checked against the table before use.
    if (textStyle < 0 || textStyle >= int(style->TextStyles.size()) ||
        !style->TextStyles[size_t(textStyle)].Jump)
        return {};
    return hit;
}

// Selects within the caret's item alone. In "don't stop" a caret at 2 gives 0 to 5, since the
// apostrophe counts as part of the word. With no word character beside the caret the range is
// empty.
void TRVEditControl::SelectWordAtCaret() {
    if (!editor_ || editor_->EditedData().ItemCount() == 0) return;
    TCustomRVData& d = editor_->EditedData();
    const TRVEditPosition caret = editor_->Caret();
    if (!isText(d, caret.ItemNo)) return;
    const QString& text = d.GetItem(caret.ItemNo)->ItemText;
    auto wordChar = [](QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'\''; };
    int from = caret.Offset, to = caret.Offset;
    while (from > 0 && wordChar(text[from - 1])) --from;
    while (to < text.size() && wordChar(text[to])) ++to;
    editor_->SetSelection({caret.ItemNo, from}, {caret.ItemNo, to});
    anchor_ = {caret.ItemNo, from};
    afterMove();
}

// Plain text of the selection. From offset 2 of "Hello" to offset 3 of "World" in the next
// paragraph it gives "llo", a line feed and "Wor". Items that are not text add no characters,
// though a line they start still adds its line feed.
QString TRVEditControl::SelectedText() {
    if (!editor_ || !editor_->SelectionExists()) return {};
    TCustomRVData& d = editor_->EditedData();
    const auto [from, to] = editor_->SelectionBounds();
    QString out;
    for (int i = from.ItemNo; i <= to.ItemNo && i < d.ItemCount(); ++i) {
        if (i > from.ItemNo && !d.GetItem(i)->SameAsPrev()) out += u'\n';
        if (!isText(d, i)) continue;
        const QString& text = d.GetItem(i)->ItemText;
        const int a = i == from.ItemNo ? from.Offset : 0;
        // Middle items are taken whole; just the first and last are cut at the selection's ends.
        const int b = i == to.ItemNo ? to.Offset : int(text.size());
        if (b > a) out += text.mid(a, b - a);
    }
    return out;
}

// ---- The facade's view ------------------------------------------------------------------------

namespace {

// The document of a tree holding a checkpoint of that name, and the item it stands before (the
// item count for an end checkpoint); the root first, then the cells in document order.
std::pair<TCustomRVData*, int> findCheckpoint(TCustomRVData& aData, const QString& aName) {
    for (int i = 0; i < aData.ItemCount(); ++i) {
        TCustomRVItemInfo* item = aData.GetItem(i);
        // The item's own checkpoint comes before those in its cells, so with equal names the first
        // in document order is found.
        if (item->Checkpoint && item->Checkpoint->Name == aName) return {&aData, i};
        if (auto* table = dynamic_cast<TRVTableItemInfo*>(item))
            for (int r = 0; r < table->RowCount(); ++r)
                for (int c = 0; c < table->ColCount(); ++c)
                    if (TRVTableCellData* cell = table->Cell(r, c))
                        if (auto found = findCheckpoint(*cell, aName); found.first) return found;
    }
    // The end checkpoint stands after the last item, which is why the returned index equals the
    // item count. GoToCheckpoint allows for that.
    if (aData.EndCheckpoint && aData.EndCheckpoint->Name == aName)
        return {&aData, aData.ItemCount()};
    return {nullptr, -1};
}

}  // namespace

// Makes aData the edited document and drops what belonged to the former place: cell range, typing
// style and wanted column. For the root the cast gives null, which is how the editor is told to
// leave a cell.
void TRVEditControl::editData(TCustomRVData* aData) {
    auto* cell = dynamic_cast<TRVTableCellData*>(aData);
    if (cell != editor_->EditedCell()) editor_->SetEditedCell(cell);
    editor_->ClearCellSelection();
    editor_->CurrentTextStyle = -1;
    desiredX_ = -1;
}

bool TRVEditControl::IsEditable() {
    return editor_ && !readOnly_;
}

void TRVEditControl::SetCaretLinear(int aPosition) {
    SelectLinear(aPosition, 0);
}

void TRVEditControl::SelectLinear(int aStart, int aLength) {
    if (!editor_ || editor_->Document().ItemCount() == 0) return;
    // These offsets run over the whole document, and a place found by them names its own data.
    // They are not the offsets of TRVLinearText, which counts the edited data alone.
    const TRVLinearPositions positions(editor_->Document());
    aStart = std::max(aStart, 0);
    const TRVLinearPositions::Place from = positions.FromLinear(aStart);
    // A negative length counts as zero, which makes this a plain caret move.
    TRVLinearPositions::Place to = positions.FromLinear(aStart + std::max(aLength, 0));
    if (!from.Data) return;
    editData(from.Data);
    // A selection lies within one document. If the end falls into another one, such as a cell, the
    // selection stops at the end of the last item where it started.
    if (to.Data != from.Data) {
        // Past the end of the document the selection starts in.
        const int last = from.Data->ItemCount() - 1;
        to = {from.Data, last, editor_->ItemEndOffset(last)};
    }
    const TRVEditPosition start{from.ItemNo, from.Offset};
    editor_->SetSelection(start, {to.ItemNo, to.Offset});
    anchor_ = start;
    afterMove();
}

void TRVEditControl::GoToCheckpoint(const QString& aName) {
    if (!editor_) return;
    const auto [data, itemNo] = findCheckpoint(editor_->Document(), aName);
    if (!data || data->ItemCount() == 0) return;
    editData(data);
    // An end checkpoint has no item to stand before, so the caret goes to the end of the last one.
    if (itemNo >= data->ItemCount())
        editor_->SetCaret(itemNo - 1, editor_->ItemEndOffset(itemNo - 1));
    else
        editor_->SetCaret(itemNo, 0);
    anchor_ = editor_->Caret();
    afterMove();
}

void TRVEditControl::ScrollToSelection() {
    if (!editor_ || !layout_ || editor_->EditedData().ItemCount() == 0) return;
    // The end first, so that the start is in sight when both do not fit.
    const auto [from, to] = editor_->SelectionBounds();
    ScrollToVisible(layout_->CaretRect(toLayout(to)));
    ScrollToVisible(layout_->CaretRect(toLayout(from)));
}

bool TRVEditControl::CanFocus() {
    return isVisible() && isEnabled() && focusPolicy() != Qt::NoFocus;
}

void TRVEditControl::FocusSilently() {
    // Focus set in an inactive window takes effect when the window becomes active, so the window
    // is activated first.
    if (QWidget* form = window(); form && !form->isActiveWindow()) form->activateWindow();
    setFocus(Qt::OtherFocusReason);
}

bool TRVEditControl::continueList() {
    // Enter in a list item starts the next item of the same list and level; Enter in an empty
    // item ends the list there.
    TRVEditFormat format(*editor_);
    int level = 0;
    const int listNo = format.CurrentListNo(&level);
    const TRVStyle* style = editor_->Document().GetRVStyle();
    // Outside a list, or with a selection, false is returned and the caller inserts an ordinary
    // paragraph.
    if (listNo < 0 || !style || listNo >= int(style->ListStyles.size()) ||
        editor_->SelectionExists())
        return false;
    TCustomRVData& d = editor_->EditedData();
    const int first = d.GetFirstParaItem(editor_->Caret().ItemNo);
    bool empty = true;
    // Runs to the next paragraph start. The first item starts a paragraph itself and would end the
    // loop at once without the extra test.
    for (int i = first; i < d.ItemCount() && (i == first || !d.IsParaStart(i)); ++i)
        if (d.GetItem(i)->StyleNo != rvsListMarker &&
            !(d.GetItem(i)->StyleNo >= 0 && d.GetItem(i)->ItemText.isEmpty()))
            empty = false;
    // The new line and its list formatting are undone together.
    TRVEditor::UndoStep step(*editor_, TRVUndoKind::Paragraph);
    if (empty) {
        format.RemoveList();
        return true;
    }
    // A copy, since the document's list styles may move in memory while the new item is formatted.
    const TRVListInfo list = style->ListStyles[size_t(listNo)];
    editor_->InsertText(QStringLiteral("\n"));
    format.ApplyList(list, level);
    return true;
}

// ---- Live spelling ---------------------------------------------------------------------------

namespace {

// Setting bit 0x20 folds capitals to small letters: 0x41 becomes 0x61. Plain letters are by far
// the most frequent here and need no table lookup.
bool isLetter(char16_t c) {
    if (c < 0x80) return (c | 0x20) >= u'a' && (c | 0x20) <= u'z';
    return QChar(c).isLetter();
}

// Whether the character at i of a text of n characters belongs to a word: a letter, a
// combining mark, an apostrophe between two letters ("don't").
bool wordChar(const char16_t* aText, int n, int i) {
    const char16_t c = aText[i];
    if (isLetter(c) || (c >= 0x80 && QChar(c).category() == QChar::Mark_NonSpacing)) return true;
    // An apostrophe needs a letter on both sides, so quotation marks around a word and a trailing
    // apostrophe stay out of it. 0x2019 is the typographic form.
    return (c == u'\'' || c == 0x2019) && i > 0 && i + 1 < n && isLetter(aText[i - 1]) &&
           isLetter(aText[i + 1]);
}

// The end of the paragraph that starts at an item (the next paragraph's first item).
int paragraphEnd(const TCustomRVData& aData, int aFirstItem) {
    // The result is at least one past the start, so loops that step by it move forward.
    int end = aFirstItem + 1;
    while (end < aData.ItemCount() && !aData.IsParaStart(end)) ++end;
    return end;
}

}  // namespace

// The marks come from the former checker and go. The check starts here even if it was paused.
void TRVEditControl::SetSpellCheckerSource(std::function<spelling::SpellChecker*()> aSource) {
    spellSource_ = std::move(aSource);
    ClearLiveSpellMarks();
    StartLiveSpell();
}

void TRVEditControl::ClearLiveSpellMarks() {
    // Without marks the view shows none already.
    const bool shown = !spellMarks_.isEmpty();
    spellMarks_.clear();
    spellQueue_.clear();
    spellTimer_.stop();
    // While this is set, edits queue nothing and check nothing, so no marks come back until
    // StartLiveSpell.
    spellPaused_ = true;
    if (shown) viewport()->update();
}

void TRVEditControl::StartLiveSpell() {
    // The marks shown go at once; the check shows the new ones as it finds them.
    if (!spellMarks_.isEmpty()) viewport()->update();
    spellMarks_.clear();
    // Set even if there is no checker or editor yet: SetEditor reads it and starts the check when
    // a document comes.
    spellPaused_ = false;
    if (!checker() || !editor_) return;
    queueAllParagraphs();
    if (!spellQueue_.empty()) spellTimer_.start();
}

void TRVEditControl::queueAllParagraphs() {
    spellQueue_.clear();
    // Later paragraphs first: the queue is taken from its back.
    std::vector<SpellParagraph> order;
    queueParagraphs(editor_->Document(), 0, editor_->Document().ItemCount(), -1, order);
    // The paragraphs in sight first.
    // Named copies: a lambda may not capture a structured binding under C++17 rules (clang 14).
    const auto shown = shownItems();
    const auto first = shown.first, end = shown.second;
    // A stable partition keeps document order within both groups. With paragraphs 0 to 9 and 4 to
    // 6 in view the order is 4, 5, 6, 0 to 3, 7 to 9.
    std::stable_partition(order.begin(), order.end(), [first, end](const SpellParagraph& p) {
        return p.RootItem >= first && p.RootItem < end;
    });
    spellQueue_.assign(order.rbegin(), order.rend());
}

// Appends the paragraphs of the given items and of the cells of tables among them, in document
// order. aRootItem is the item of the root document that holds aData, or -1 if aData is the root;
// it lets a cell's paragraph be judged in or out of view by its table.
void TRVEditControl::queueParagraphs(TCustomRVData& aData, int aFirst, int anEnd, int aRootItem,
                                     std::vector<SpellParagraph>& anOrder) {
    for (int i = aFirst; i < anEnd; ++i) {
        const int root = aRootItem < 0 ? i : aRootItem;
        // The first item opens a paragraph even if it is not marked as a start.
        if (i == 0 || aData.IsParaStart(i)) anOrder.push_back({&aData, i, root});
        if (auto* table = dynamic_cast<TRVTableItemInfo*>(aData.GetItem(i)))
            for (int r = 0; r < table->RowCount(); ++r)
                for (int c = 0; c < table->ColCount(); ++c)
                    if (TRVTableCellData* cell = table->Cell(r, c))
                        queueParagraphs(*cell, 0, cell->ItemCount(), root, anOrder);
    }
}

// Follows a partial layout: aFirst to anEnd are the changed items as they are now, and aDelta is
// how many items were added (negative: removed). The waiting paragraphs are renumbered first and
// the changed ones checked after that.
void TRVEditControl::recheckEdited(int aFirst, int anEnd, int aDelta) {
    if (spellPaused_ || !editor_ || !checker()) return;
    TCustomRVData& root = editor_->Document();
    const int n = root.ItemCount();
    aFirst = std::clamp(aFirst, 0, n);
    anEnd = std::clamp(anEnd, aFirst, n);
    // Where the replaced items ended before the change. If items 3 and 4 became 3 to 6, anEnd is 7
    // and aDelta 2, so oldEnd is 5: a paragraph waiting at 4 is dropped and one at 8 becomes 10.
    const int oldEnd = anEnd - aDelta;
    if (!spellQueue_.empty()) {
        // Waiting paragraphs after the change move with it; those it replaced go (the changed
        // ones are checked below).
        std::vector<SpellParagraph> kept;
        kept.reserve(spellQueue_.size());
        for (SpellParagraph p : spellQueue_) {
            if (p.RootItem >= aFirst && p.RootItem < oldEnd) continue;
            if (p.RootItem >= oldEnd) {
                // An index into a cell is not affected by items added to the root; just the place
                // of its table moves.
                if (p.Data == &root) p.FirstItem += aDelta;
                p.RootItem += aDelta;
            }
            kept.push_back(p);
        }
        spellQueue_ = std::move(kept);
        // Tables among the changed items: their cells wait their turn.
        std::vector<SpellParagraph> cells;
        for (int i = aFirst; i < anEnd; ++i)
            if (root.GetItem(i)->StyleNo == rvsTable) queueParagraphs(root, i, i + 1, -1, cells);
        // The root's own paragraphs among them are handled by the loop below and would be checked
        // twice.
        std::erase_if(cells, [&](const SpellParagraph& p) { return p.Data == &root; });
        // The queue is taken from its back, so these come next, in document order because of the
        // reversal.
        spellQueue_.insert(spellQueue_.end(), cells.rbegin(), cells.rend());
        if (spellQueue_.empty()) spellTimer_.stop();
    }
    if (aFirst >= n) return;
    // A few paragraphs (those of a key) now, more while a slice's time lasts (a long paste); the
    // rest waits its turn, next in line.
    QElapsedTimer slice;
    slice.start();
    std::vector<SpellParagraph> later;
    int checked = 0;
    // The change may begin in the middle of a paragraph, but words are found over a paragraph as a
    // whole, so the loop starts at its first item.
    for (int i = root.GetFirstParaItem(aFirst); i < anEnd; i = paragraphEnd(root, i)) {
        // The first four are checked whatever time they take, so marks follow typing at once.
        if (checked++ < 4 || slice.nsecsElapsed() < spellSliceNs_)
            checkParagraph(root, i);
        else
            later.push_back({&root, i, i});
    }
    if (later.empty()) return;
    spellQueue_.insert(spellQueue_.end(), later.rbegin(), later.rend());
    spellTimer_.start();
}

void TRVEditControl::spellSlice() {
    // A few milliseconds at a time, so typing never waits for the check.
    QElapsedTimer slice;
    slice.start();
    const auto [shownFirst, shownEnd] = shownItems();
    // What the view shows again: the places of the marks that went and came in sight (marks
    // out of sight wait for the view to get there).
    QRegion changed;
    bool whole = false;
    // One paragraph is done even if the time is already over, so the queue shrinks with each
    // slice.
    for (bool started = false;
         !spellQueue_.empty() && (!started || slice.nsecsElapsed() < spellSliceNs_);
         started = true) {
        const SpellParagraph p = spellQueue_.back();
        spellQueue_.pop_back();
        // An index beyond the data's end is passed over.
        if (p.FirstItem >= p.Data->ItemCount()) continue;
        const bool shown = layout_ && p.RootItem >= shownFirst && p.RootItem < shownEnd;
        // Collected before and after the check: the first call covers marks that go, the second
        // marks that come. Once the whole view is to be painted, single places no longer matter.
        if (shown && !whole) whole = !addMarkPlaces(*p.Data, p.FirstItem, changed);
        checkParagraph(*p.Data, p.FirstItem);
        if (shown && !whole) whole = !addMarkPlaces(*p.Data, p.FirstItem, changed);
    }
    if (spellQueue_.empty()) spellTimer_.stop();
    if (whole)
        viewport()->update();
    else if (!changed.isEmpty())
        viewport()->update(changed);
}

// Adds the view's rectangles of the paragraph's marks to aPlaces. False means that they cannot be
// told, and the caller then paints the whole view.
bool TRVEditControl::addMarkPlaces(TCustomRVData& aData, int aFirstItem, QRegion& aPlaces) {
    const std::vector<TSpellMark> marks =
        SpellMarks(aData, aFirstItem, paragraphEnd(aData, aFirstItem));
    if (marks.empty()) return true;
    // The root's paragraphs only: a cell's are shown moved into their cell.
    if (&aData != &editor_->Document()) return false;
    const double k = Scale();
    const QPointF origin(kPadding - horizontalScrollBar()->value(),
                         kPadding - verticalScrollBar()->value());
    for (const TSpellMark& mark : marks) {
        const QRectF r = layout_->TextRangeRect({&aData, mark.ItemNo, mark.From}, mark.To);
        if (r.isNull()) return false;
        // The wave along the bottom of the word's line, a pixel about its ends: only this
        // line is drawn again.
        const double bottom = origin.y() + r.bottom() * k;
        // Has to cover the wave that paintSpellMarks draws. For a line bottom at pixel 100 this
        // takes the rows 94 to 99, and the wave runs between 96 and 98.
        aPlaces += QRect(
            QPoint(int(std::floor(origin.x() + r.left() * k)) - 2, int(std::floor(bottom - 6))),
            QPoint(int(std::ceil(origin.x() + r.right() * k)) + 2, int(std::floor(bottom)) - 1));
    }
    return true;
}

// The root's items in view as a range whose end is exclusive, empty without a layout.
std::pair<int, int> TRVEditControl::shownItems() const {
    if (!layout_) return {0, 0};
    const double k = Scale();
    const double fromY = (verticalScrollBar()->value() - kPadding) / k;
    const auto [first, end] = layout_->ItemsBetween(fromY, fromY + viewport()->height() / k);
    // The paragraph an item of the first block continues starts before it.
    return {std::max(0, first - 1), end};
}

// Replaces the marks of one paragraph. Its text is joined first, because a word may change style
// in the middle and so run through several items; a misspelled word is then split back into one
// mark per item.
void TRVEditControl::checkParagraph(TCustomRVData& aData, int aFirstItem) {
    spelling::SpellChecker* spellChecker = checker();
    if (!spellChecker) return;
    const int end = paragraphEnd(aData, aFirstItem);
    // The paragraph's text items joined; any other item separates words. Where each item's
    // characters start in the text.
    QString text;
    std::vector<std::pair<int, int>> starts;  // (offset in the text, item)
    for (int i = aFirstItem; i < end; ++i) {
        const TCustomRVItemInfo* item = aData.GetItem(i);
        // Marks from an earlier check go even if the word is now right, so checking twice does not
        // double them.
        if (!spellMarks_.isEmpty()) spellMarks_.remove(item);
        starts.push_back({int(text.size()), i});
        if (item->StyleNo < 0)
            text += u' ';
        else
            text += item->ItemText;
    }
    // Words come in ascending order, so the search for a word's first item goes on from where the
    // last one stopped.
    size_t at = 0;
    const char16_t* chars = reinterpret_cast<const char16_t*>(text.utf16());
    const int n = int(text.size());
    for (int i = 0; i < n;) {
        if (!wordChar(chars, n, i)) {
            ++i;
            continue;
        }
        // The character at i was just found to belong to a word, so j ends beyond i and the outer
        // loop moves on.
        int j = i;
        while (j < n && wordChar(chars, n, j)) ++j;
        // The checker copies a word it keeps.
        if (spellChecker->IsMisspelled(QString::fromRawData(text.constData() + i, j - i))) {
            // One mark per item the word runs through.
            while (at + 1 < starts.size() && starts[at + 1].first <= i) ++at;
            // For "wro" in item 4 and "ngg" in item 5 the word runs from 0 to 6 and the items
            // start at 0 and 3. Item 4 gets a mark from 0 to 3, and item 5 one from 0 to 3 of its
            // own text.
            for (size_t k = at; k < starts.size() && starts[k].first < j; ++k) {
                const int itemStart = starts[k].first;
                const int itemEnd = k + 1 < starts.size() ? starts[k + 1].first : int(text.size());
                const int from = std::max(i, itemStart) - itemStart;
                const int to = std::min(j, itemEnd) - itemStart;
                // An empty item within the word gets no mark.
                if (to > from) spellMarks_[aData.GetItem(starts[k].second)].push_back({from, to});
            }
        }
        i = j;
    }
}

void TRVEditControl::recheckCaretParagraph() {
    if (spellPaused_ || !editor_) return;
    // A pending check may name documents the change removed (cells of a deleted table): it
    // starts again over the document as it is.
    if (!spellQueue_.empty()) queueAllParagraphs();
    checkSelectionParagraphs();
}

// Checks the paragraphs the selection touches in the edited data; for a bare caret that is the one
// it stands in. Both ends are clamped, since items may have been removed before this is called.
void TRVEditControl::checkSelectionParagraphs() {
    if (spellPaused_ || !editor_) return;
    TCustomRVData& d = editor_->EditedData();
    if (d.ItemCount() == 0) return;
    const auto [from, to] = editor_->SelectionBounds();
    const int first = d.GetFirstParaItem(std::clamp(from.ItemNo, 0, d.ItemCount() - 1));
    const int last = std::clamp(to.ItemNo, 0, d.ItemCount() - 1);
    for (int i = first; i <= last; i = paragraphEnd(d, i)) checkParagraph(d, i);
}

std::vector<TRVEditControl::TSpellMark> TRVEditControl::SpellMarks(
    const TCustomRVData& aData) const {
    return SpellMarks(aData, 0, aData.ItemCount());
}

// Marks are kept by item and not by number, so they stay with their text when items are inserted
// before it. The result is in item order and ascending within an item, which MisspellingAt needs
// for joining parts.
std::vector<TRVEditControl::TSpellMark> TRVEditControl::SpellMarks(const TCustomRVData& aData,
                                                                   int aFirst, int anEnd) const {
    std::vector<TSpellMark> out;
    for (int i = std::max(0, aFirst); i < std::min(anEnd, aData.ItemCount()); ++i) {
        const auto it = spellMarks_.constFind(aData.GetItem(i));
        if (it == spellMarks_.cend()) continue;
        for (const auto& [from, to] : *it) out.push_back({i, from, to});
    }
    return out;
}

// Finds the marked word at a position and puts its parts together. An empty Word means that there
// is none.
TRVEditControl::TMisspelling TRVEditControl::MisspellingAt(TRVEditPosition aPosition) {
    TMisspelling out;
    if (!editor_) return out;
    TCustomRVData& d = editor_->EditedData();
    if (aPosition.ItemNo < 0 || aPosition.ItemNo >= d.ItemCount()) return out;
    // While the check is still under way this paragraph may not have had its turn, so it is
    // checked now.
    if (!spellPaused_ && !spellQueue_.empty())
        checkParagraph(d, d.GetFirstParaItem(aPosition.ItemNo));
    const std::vector<TSpellMark> marks = SpellMarks(d);
    for (size_t m = 0; m < marks.size(); ++m) {
        const TSpellMark& mark = marks[m];
        // Both ends count as inside: a word from 4 to 9 is found from a caret just before it or
        // just behind it.
        if (mark.ItemNo != aPosition.ItemNo || aPosition.Offset < mark.From ||
            aPosition.Offset > mark.To)
            continue;
        // The word's parts in neighbouring items join it.
        size_t first = m, last = m;
        // Two marks are one word if the first reaches the end of its item and the second begins at
        // the start of the next item on the same line.
        auto joins = [&](const TSpellMark& a, const TSpellMark& b) {
            return b.ItemNo == a.ItemNo + 1 && b.From == 0 &&
                   a.To == int(d.GetItem(a.ItemNo)->ItemText.size()) &&
                   d.GetItem(b.ItemNo)->SameAsPrev();
        };
        while (first > 0 && joins(marks[first - 1], marks[first])) --first;
        while (last + 1 < marks.size() && joins(marks[last], marks[last + 1])) ++last;
        for (size_t k = first; k <= last; ++k)
            out.Word += d.GetItem(marks[k].ItemNo)
                            ->ItemText.mid(marks[k].From, marks[k].To - marks[k].From);
        out.From = {marks[first].ItemNo, marks[first].From};
        out.To = {marks[last].ItemNo, marks[last].To};
        // The style of the first part stands for the whole word, even where later parts have
        // another.
        out.StyleNo = d.GetItem(marks[first].ItemNo)->StyleNo;
        return out;
    }
    return out;
}

bool TRVEditControl::ReplaceMisspelling(const QString& aReplacement) {
    if (readOnly_ || !editor_) return false;
    const TMisspelling word = MisspellingAt(editor_->Caret());
    if (word.Word.isEmpty()) return false;
    {
        // Selecting and inserting make one undo step, closed before the layout is renewed in
        // afterEdit.
        TRVEditor::UndoStep step(*editor_, TRVUndoKind::Other);
        editor_->SetSelection(word.From, word.To);
        editor_->InsertText(aReplacement);
    }
    afterEdit();
    return true;
}

void TRVEditControl::paintSpellMarks(QPainter& aPainter, double fromY, double toY) {
    if (spellMarks_.isEmpty() || !editor_ || !layout_) return;
    aPainter.save();
    // One pixel wide at any scale: a cosmetic pen, drawn without stroking a path.
    QPen pen(QColor(0xE0, 0x20, 0x20));
    pen.setWidth(1);
    pen.setCosmetic(true);
    aPainter.setPen(pen);
    // Kept outside the loop, so one buffer serves all the words.
    std::vector<QPointF> wave;
    aPainter.setBrush(Qt::NoBrush);
    // The root's items in sight, and every item of the cells of the tables among them.
    const auto [firstShown, endShown] = layout_->ItemsBetween(fromY, toY);
    // A std::function because it calls itself for tables within cells. In the root just the given
    // range is walked; cells are walked whole.
    std::function<void(TCustomRVData&, int, int)> walk = [&](TCustomRVData& d, int aFirst,
                                                             int anEnd) {
        for (const TSpellMark& mark : SpellMarks(d, aFirst, anEnd)) {
            const QRectF r = layout_->TextRangeRect({&d, mark.ItemNo, mark.From}, mark.To);
            // A word without width on the page has nothing to underline.
            if (r.isNull() || r.right() <= r.left()) continue;
            // A wave under the word inside its line: two pixels above the line's bottom, so
            // that showing it draws only this line again.
            const double step = 2.0 / Scale();
            const double y = r.bottom() - 2.0 / Scale();
            wave.assign(1, QPointF(r.left(), y));
            bool up = true;
            // Moves 2 pixels at a time, alternately up and down. The small allowance keeps
            // rounding from dropping the last point.
            for (double x = r.left() + step; x <= r.right() + 0.01; x += step, up = !up)
                wave.emplace_back(x, up ? y - step : y);
            aPainter.drawPolyline(wave.data(), int(wave.size()));
        }
        for (int i = aFirst; i < anEnd; ++i)
            if (auto* table = dynamic_cast<TRVTableItemInfo*>(d.GetItem(i)))
                for (int r = 0; r < table->RowCount(); ++r)
                    for (int c = 0; c < table->ColCount(); ++c)
                        if (TRVTableCellData* cell = table->Cell(r, c))
                            walk(*cell, 0, cell->ItemCount());
    };
    walk(editor_->Document(), firstShown, std::min(endShown, editor_->Document().ItemCount()));
    aPainter.restore();
}

void TRVEditControl::SetShowSpecialCharacters(bool aValue) {
    if (showSpecial_ == aValue) return;
    showSpecial_ = aValue;
    viewport()->update();
}

// Collects the places of spaces, tabs and line ends for items aFirst to anEnd, cells included.
// Places the layout cannot give are left out, and without a layout the result is empty.
std::vector<TRVEditControl::TSpecialMark> TRVEditControl::SpecialMarks(TCustomRVData& aData,
                                                                       int aFirst,
                                                                       int anEnd) const {
    std::vector<TSpecialMark> out;
    if (!layout_) return out;
    const int end = std::min(anEnd, aData.ItemCount());
    for (int i = std::max(0, aFirst); i < end; ++i) {
        TCustomRVItemInfo* item = aData.GetItem(i);
        if (auto* table = dynamic_cast<TRVTableItemInfo*>(item)) {
            for (int r = 0; r < table->RowCount(); ++r)
                for (int c = 0; c < table->ColCount(); ++c)
                    if (TRVTableCellData* cell = table->Cell(r, c)) {
                        std::vector<TSpecialMark> inner = SpecialMarks(*cell, 0, cell->ItemCount());
                        out.insert(out.end(), inner.begin(), inner.end());
                    }
            // The table itself gets no end mark; the ends shown are those of its cells'
            // paragraphs.
            continue;
        }
        // The offset behind an item: 1 for what is not text, the text's size otherwise.
        int endOffset = 1;
        if (item->IsTextItem()) {
            const QString& text = item->ItemText;
            endOffset = int(text.size());
            for (int k = 0; k < text.size(); ++k) {
                TSpecialMark::TKind kind;
                if (text[k] == u' ')
                    kind = TSpecialMark::Space;
                else if (text[k] == QChar(0xA0))
                    kind = TSpecialMark::NoBreakSpace;
                else if (text[k] == u'\t')
                    kind = TSpecialMark::Tab;
                else
                    continue;
                const QRectF r = layout_->TextRangeRect({&aData, i, k}, k + 1);
                if (r.isNull()) continue;
                out.push_back({kind, &aData, i, r});
            }
        } else if (item->StyleNo == rvsTab) {
            const QRectF r = layout_->ItemRect(&aData, i);
            if (!r.isNull()) out.push_back({TSpecialMark::Tab, &aData, i, r});
        }
        // The end of the item's line: a paragraph's end, or a line break after it.
        const TCustomRVItemInfo* next = i + 1 < aData.ItemCount() ? aData.GetItem(i + 1) : nullptr;
        TSpecialMark::TKind kind;
        // What comes after the item decides: nothing or a paragraph start makes a paragraph's end,
        // a break makes a line break, and an item that continues the line ends nothing.
        if (!next || next->IsParaStart())
            kind = TSpecialMark::ParagraphEnd;
        else if (next->BR())
            kind = TSpecialMark::LineBreak;
        else
            continue;
        const QRectF caret = layout_->CaretRect({&aData, i, endOffset});
        if (caret.isNull() || caret.height() <= 0) continue;
        // The sign stands just behind the last character, in a box 0.6 times as wide as the line
        // is high.
        out.push_back({kind, &aData, i,
                       QRectF(caret.right(), caret.top(), caret.height() * 0.6, caret.height())});
    }
    return out;
}

void TRVEditControl::paintSpecialMarks(QPainter& aPainter, double fromY, double toY) {
    if (!editor_ || !layout_) return;
    const auto [firstShown, endShown] = layout_->ItemsBetween(fromY, toY);
    const std::vector<TSpecialMark> marks = SpecialMarks(
        editor_->Document(), firstShown, std::min(endShown, editor_->Document().ItemCount()));
    if (marks.empty()) return;
    aPainter.save();
    const QColor color(0x70, 0x80, 0xA0);
    QPen pen(color);
    pen.setCosmetic(true);
    aPainter.setPen(pen);
    // One pixel of the view in layout units; sizes built on it do not vanish when zoomed out.
    const double pixel = 1.0 / Scale();
    for (const TSpecialMark& mark : marks) {
        const QRectF& r = mark.Rect;
        const QPointF middle = r.center();
        const double dot = std::max(pixel, r.height() * 0.05);
        switch (mark.Kind) {
            case TSpecialMark::Space:
                aPainter.setBrush(color);
                aPainter.drawEllipse(middle, dot, dot);
                break;
            case TSpecialMark::NoBreakSpace:
                aPainter.setBrush(Qt::NoBrush);
                aPainter.drawEllipse(QPointF(middle.x(), r.top() + r.height() * 0.35), dot * 2,
                                     dot * 2);
                break;
            case TSpecialMark::Tab: {
                // An arrow across the tab's room.
                const double left = r.left() + std::min(r.width() * 0.15, 2.0);
                // Even a very narrow tab gets an arrow 3 pixels long, which may then reach past
                // its room.
                const double right = std::max(left + 3 * pixel, r.right() - 2 * pixel);
                const double head = std::min(r.height() * 0.15, right - left);
                aPainter.drawLine(QPointF(left, middle.y()), QPointF(right, middle.y()));
                aPainter.drawLine(QPointF(right, middle.y()),
                                  QPointF(right - head, middle.y() - head));
                aPainter.drawLine(QPointF(right, middle.y()),
                                  QPointF(right - head, middle.y() + head));
                break;
            }
            case TSpecialMark::LineBreak:
            case TSpecialMark::ParagraphEnd: {
                QFont font = aPainter.font();
                // The painter is scaled, so the size is in layout units. It is kept at 1 or more
                // because a font cannot take a pixel size of zero.
                font.setPixelSize(std::max(1, int(std::lround(r.height() * 0.7))));
                aPainter.setFont(font);
                // The box is widened to the right by its own width, so that a sign wider than
                // expected is not cut off.
                aPainter.drawText(r.adjusted(pixel, 0, r.width(), 0),
                                  Qt::AlignLeft | Qt::AlignVCenter,
                                  mark.Kind == TSpecialMark::LineBreak ? QStringLiteral("\u21B5")
                                                                       : QStringLiteral("\u00B6"));
                break;
            }
        }
    }
    aPainter.restore();
}

// ---- Editing ---------------------------------------------------------------------------------

void TRVEditControl::afterEdit(int aNewFrom, int aNewEnd) {
    // The common end of typing, deleting and pasting. The layout comes first, then the reader
    // hears of the new text and after that of the caret, whose offset refers to that text. Changed
    // goes out last, when the control is consistent again.
    anchor_ = editor_->Caret();
    desiredX_ = -1;
    QRectF changed;
    if (layout_) {
        // The editing layer only appends the styles an edit needs (a paste merges its own).
        layout_->TakeAddedStyles();
        changed = relayoutEdited(aNewFrom, aNewEnd);
    }
    notifyTextChanged();
    afterMove(changed);
    emit Changed();
}

// Lays out what an edit touched, brings spelling and scroll bars in line, and returns the part to
// paint in layout units. An empty rectangle stands for the whole view.
QRectF TRVEditControl::relayoutEdited(int aNewFrom, int aNewEnd) {
    // A table whose cell was edited is laid out again whole.
    int table = -1;
    if (editor_->EditedCell()) {
        TCustomRVData& root = editor_->Document();
        const TRVTableItemInfo* edited = editor_->EditedTable();
        for (int i = 0; i < root.ItemCount() && table < 0; ++i)
            if (root.GetItem(i) == edited) table = i;
        // The edited table is not among the root's items, so the partial layout has no item to
        // start from and everything is done over.
        if (table < 0) {  // a table in a cell
            recheckCaretParagraph();
            relayout();
            return {};
        }
    }
    const double width = std::max(1, viewport()->width() - 2 * kPadding) / Scale();
    const TRVDocLayout::TEdited edited =
        table >= 0 ? layout_->FormatEdited(width, layoutContext(), table)
                   : layout_->FormatEdited(width, layoutContext(), aNewFrom, aNewEnd);
    if (table >= 0 && !edited.Whole) {
        // The edited cell's waiting paragraphs are found again; the others stay as they are.
        TCustomRVData& cell = editor_->EditedData();
        if (!spellPaused_ && !spellQueue_.empty()) {
            // The edit may have shifted the cell's items, so the indices waiting for this cell are
            // stale; they are dropped and gathered anew.
            std::erase_if(spellQueue_, [&](const SpellParagraph& p) { return p.Data == &cell; });
            std::vector<SpellParagraph> order;
            queueParagraphs(cell, 0, cell.ItemCount(), table, order);
            spellQueue_.insert(spellQueue_.end(), order.rbegin(), order.rend());
        }
        checkSelectionParagraphs();
    } else if (edited.Whole) {
        recheckCaretParagraph();
    } else
        recheckEdited(edited.First, edited.End, edited.End - edited.OldEnd);
    updateScrollBars();
    // Heights that hold leave the rest of the view as it was.
    if (edited.Whole || std::abs(edited.Bottom - edited.OldBottom) > 1e-6) return {};
    // The height is at least 1, because afterMove would take an empty rectangle for an unknown
    // extent.
    return QRectF(0, edited.Top, std::max(layout_->Width(), layout_->NaturalWidth()),
                  std::max(1.0, edited.Bottom - edited.Top));
}

void TRVEditControl::notifyTextChanged() {
    // The text is kept also while no reader listens: a reader that comes (the bridge turns on
    // after the first document is shown) hears the next change against the text before it.
    QString now = editor_ ? TRVLinearText(editor_->EditedData()).Text(0, -1) : QString();
    if (!QAccessible::isActive()) {
        accessibleText_ = std::move(now);
        return;
    }
    const TRVTextChange change = TextChange(accessibleText_, now);
    // Stored before the event goes out, so a further change made while the event is handled is
    // compared with the present text.
    accessibleText_ = std::move(now);
    if (const auto event = TextChangeEvent(this, change))
        QAccessible::updateAccessibility(event.get());
}

void TRVEditControl::insertTyped(const QString& aText) {
    if (readOnly_ || !editor_ || aText.isEmpty()) return;
    editor_->InsertText(aText);
    afterEdit();
}

// Deletes the selection, or without one the step before or after the caret. At the start or end of
// the edited data the step leads nowhere, and the call leaves without reporting an edit.
void TRVEditControl::deleteAtCaret(bool backward) {
    if (readOnly_ || !editor_ || editor_->EditedData().ItemCount() == 0) return;
    if (!editor_->DeleteSelection()) {
        const TRVEditPosition caret = editor_->Caret();
        const TRVEditPosition other = backward ? stepLeft(caret) : stepRight(caret);
        if (other == caret) return;
        // The range is given in document order, so the two places swap with the direction.
        editor_->DeleteRange(backward ? other : caret, backward ? caret : other);
    }
    afterEdit();
}

// Moves the free corner of the cell range by one row or column while the anchor corner stays.
// Without a range it begins at the edited cell: from row 0 column 1, Shift+Right selects columns 1
// and 2, and Shift+Left then shrinks it again.
void TRVEditControl::extendCellRange(int dRow, int dCol) {
    TRVTableItemInfo* table = editor_->EditedTable();
    if (!table) return;
    if (!editor_->CellSelectionExists()) {
        editor_->EditedCellPosition(cellAnchorRow_, cellAnchorCol_);
        cellFocusRow_ = cellAnchorRow_;
        cellFocusCol_ = cellAnchorCol_;
    }
    // At the table's edge the corner stays, so the range cannot leave the table.
    cellFocusRow_ = std::clamp(cellFocusRow_ + dRow, 0, table->RowCount() - 1);
    cellFocusCol_ = std::clamp(cellFocusCol_ + dCol, 0, table->ColCount() - 1);
    editor_->SetCellSelection(cellAnchorRow_, cellAnchorCol_, cellFocusRow_, cellFocusCol_);
    viewport()->update();
    emit SelectionChanged();
}

// For changes made by commands, whose extent is not known: unlike afterEdit it goes through the
// whole Format and keeps the selection and the cell range.
void TRVEditControl::CommandDone() {
    if (!editor_) return;
    recheckCaretParagraph();
    // Taken before Format and set again after it, provided that a table is still being edited.
    const TRVCellRange range = editor_->CellSelection();
    Format();
    if (!range.Empty() && editor_->EditedTable())
        editor_->SetCellSelection(range.TopRow, range.LeftCol, range.BottomRow, range.RightCol);
    // The anchor becomes the end away from the caret, so Shift moves continue the selection the
    // command left.
    anchor_ = editor_->SelectionBounds().first == editor_->Caret()
                  ? editor_->SelectionBounds().second
                  : editor_->SelectionBounds().first;
    afterMove();
    emit Changed();
}

void TRVEditControl::Copy() {
    if (!editor_ || !editor_->SelectionExists()) return;
    auto* mime = new QMimeData;
    mime->setText(SelectedText());
    // The native form is offered from the root document alone; out of a cell just the text is
    // copied.
    if (!editor_->EditedCell())
        mime->setData(QLatin1String(kNativeMimeType), editor_->SelectionAsRVF());
    // The clipboard takes ownership of the data object.
    QApplication::clipboard()->setMimeData(mime);
}

void TRVEditControl::Cut() {
    if (readOnly_ || !editor_ || !editor_->SelectionExists()) return;
    // The copy is made while the selected text still exists.
    Copy();
    editor_->DeleteSelection();
    afterEdit();
}

const QStringList& TRVEditControl::PasteMimeTypes() {
    // In order of preference, from the form that keeps most of the formatting down to plain text.
    // Paste tries them in this order.
    static const QStringList types{QLatin1String(kNativeMimeType),    QStringLiteral("text/rtf"),
                                   QStringLiteral("application/rtf"), QStringLiteral("text/html"),
                                   QStringLiteral("image/png"),       QStringLiteral("text/plain")};
    return types;
}

bool TRVEditControl::CanPaste() const {
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    if (readOnly_ || !editor_ || !mime) return false;
    for (const QString& type : PasteMimeTypes())
        if (mime->hasFormat(type)) return true;
    return false;
}

// Puts a document read from foreign data at the caret. In the root it goes in as a stream with its
// formatting, in a cell as its text. False for an empty document lets Paste try the next format.
bool TRVEditControl::insertRead(TRVDocument& aRead) {
    if (aRead.ItemCount() == 0) return false;
    // Pictures go into the stream with their bytes.
    aRead.RootProperties.RVFOptions.Include(rvfoSavePicturesBody);
    if (!editor_->EditedCell()) return editor_->InsertRVF(SaveRVFToBytes(aRead));
    TRVTextSavingData sd;
    sd.TextOnly = true;
    editor_->InsertText(RVDocumentText(aRead, sd, true));
    return true;
}

// Inserts the clipboard's content in one given format; false means that the format is absent,
// could not be read or brought nothing in. Paste relies on this result to go on to the next
// format.
bool TRVEditControl::PasteFormat(const QString& aMimeType) {
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    if (readOnly_ || !editor_ || !mime || !mime->hasFormat(aMimeType)) return false;
    const QByteArray bytes = mime->data(aMimeType);
    TRVStyle* style = editor_->Document().GetRVStyle();
    // What comes in goes where the selection starts.
    const auto [selectionFrom, selectionTo] = editor_->SelectionBounds();
    // Noted before the insertion moves the caret: the items from here to the caret are later the
    // ones to lay out.
    const int newFrom = selectionFrom.ItemNo;
    // The paste and the paragraph a pasted table gets after it are one undo step.
    std::optional<TRVEditor::UndoStep> step;
    // Opened by hand and held in an optional, because it has to end before AfterPaste and not at
    // the end of the function.
    if (!editor_->EditedCell())
        step.emplace(*editor_, TRVUndoKind::Insert, selectionFrom, selectionTo);
    bool done = false;
    if (aMimeType == QLatin1String(kNativeMimeType)) {
        done = !editor_->EditedCell() && editor_->InsertRVF(bytes);
    } else if (aMimeType.endsWith(QLatin1String("/rtf")) || aMimeType == u"text/html") {
        // Read as an import reads: into a document sharing the style, then inserted. Pictures
        // come from "data:" addresses only: a file another program's HTML names is not read
        // (the reader is confined to an empty folder of its own meanwhile).
        TRVDocument read(style);
        QString error;
        const QString savedRoot = TRVReadBuilder::PictureFileRoot();
        QTemporaryDir confine;
        TRVReadBuilder::SetPictureFileRoot(confine.isValid() ? QDir(confine.path()).canonicalPath()
                                                             : QStringLiteral("."));
        // The root folder is a static setting that other readers share, so it is put back however
        // this block is left. Declared after the folder, the guard also runs before that folder is
        // removed.
        const auto restore = qScopeGuard([&] { TRVReadBuilder::SetPictureFileRoot(savedRoot); });
        const bool ok = aMimeType == u"text/html" ? RVLoadHTMLFromBytes(read, bytes, error)
                                                  : RVLoadRTFFromBytes(read, bytes, error);
        done = ok && insertRead(read);
    } else if (aMimeType == u"image/png") {
        TRVGraphic picture = TRVGraphicObject::FromData(bytes);
        // Data that gives no picture, or one without width, is not inserted and leaves done false.
        if (picture && picture->Width() > 0) {
            auto item = std::make_unique<TRVGraphicItemInfo>(&editor_->EditedData());
            item->Image = picture;
            editor_->InsertItem(std::move(item));
            done = true;
        }
    } else if (aMimeType == u"text/plain" && mime->hasText()) {
        editor_->InsertText(mime->text());
        done = true;
    }
    if (!done) {
        // Tells the step that nothing changed, since the attempt inserted nothing.
        if (step) step->SetChanged(false);
        return false;
    }
    if (!editor_->EditedCell()) paragraphAfterTable(newFrom, editor_->Caret().ItemNo + 1);
    // Closes the undo step once the content and the paragraph after it are in, before the owner is
    // called.
    step.reset();
    // The owner's changes to what came in are laid out with it.
    emit AfterPaste();
    if (editor_->EditedCell())
        afterEdit();
    else
        afterEdit(newFrom, editor_->Caret().ItemNo + 1);
    return true;
}

void TRVEditControl::Paste() {
    if (!CanPaste()) return;
    // A format that is offered but cannot be read does not end the paste; the next one in the list
    // gets its turn.
    for (const QString& type : PasteMimeTypes())
        if (PasteFormat(type)) return;
}

void TRVEditControl::PasteAsText() {
    PasteFormat(QStringLiteral("text/plain"));
}

// ---- Input -----------------------------------------------------------------------------------

bool TRVEditControl::event(QEvent* e) {
    // The keys the control edits with come to it before the window's shortcuts.
    if (e->type() == QEvent::ShortcutOverride && editor_) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (Resizing() && k->key() == Qt::Key_Escape) {
            e->accept();
            return true;
        }
        const bool ctrl = k->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
        // Typed means printable text without Ctrl or Alt; combinations with those are left to the
        // window's shortcuts.
        const bool typed = !k->text().isEmpty() && k->text()[0].isPrint() && !ctrl;
        static const int kEditKeys[] = {
            Qt::Key_Left,   Qt::Key_Right,  Qt::Key_Up,       Qt::Key_Down,      Qt::Key_Home,
            Qt::Key_End,    Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Backspace, Qt::Key_Delete,
            Qt::Key_Return, Qt::Key_Enter,  Qt::Key_Tab,      Qt::Key_Backtab};
        const bool editKey =
            std::find(std::begin(kEditKeys), std::end(kEditKeys), k->key()) != std::end(kEditKeys);
        if (typed || editKey || k == QKeySequence::Copy || k == QKeySequence::Cut ||
            k == QKeySequence::Paste || k == QKeySequence::SelectAll) {
            // Accepting this event makes the key arrive as an ordinary key press instead of
            // triggering a shortcut.
            e->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(e);
}

void TRVEditControl::keyPressEvent(QKeyEvent* e) {
    if (!editor_) {
        QAbstractScrollArea::keyPressEvent(e);
        return;
    }
    if (Resizing()) {
        // Escape drops the resize; other keys wait for its end.
        if (e->key() == Qt::Key_Escape) finishResize(false);
        e->accept();
        return;
    }
    // The owner sees the key before the control acts on it, and can take it over by setting
    // handled.
    if (OnKeyDownHook) {
        bool handled = false;
        OnKeyDownHook(e, handled);
        if (handled) {
            e->accept();
            return;
        }
    }
    // An empty document has no item for the caret to stand in, so typing is dealt with before the
    // code that reads the caret's item.
    if (editor_->EditedData().ItemCount() == 0 && !readOnly_ && !e->text().isEmpty() &&
        e->text()[0].isPrint()) {
        insertTyped(e->text());
        return;
    }
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    if (e == QKeySequence::SelectAll) {
        editor_->SelectAll();
        anchor_ = editor_->SelectionBounds().first;
        afterMove();
        return;
    }
    if (e == QKeySequence::Copy) return Copy();
    if (e == QKeySequence::Cut) return Cut();
    if (e == QKeySequence::Paste) return Paste();
    TCustomRVData& d = editor_->EditedData();
    // The moves and deletions below read items, so with none the key goes to the base class.
    if (d.ItemCount() == 0) {
        QAbstractScrollArea::keyPressEvent(e);
        return;
    }
    const TRVEditPosition caret = editor_->Caret();
    // A page is the view's height less 48 units, so some lines of the old page stay in sight: at a
    // Scale() of 1, a view of 800 moves by 752.
    const double page = std::max(1.0, viewport()->height() / Scale() - 48);
    switch (e->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right: {
            desiredX_ = -1;
            const bool left = e->key() == Qt::Key_Left;
            // Without Shift a selection collapses to its left or right end and the caret makes no
            // step beyond it.
            if (editor_->SelectionExists() && !shift) {
                const auto [from, to] = editor_->SelectionBounds();
                return moveTo(left ? from : to, false);
            }
            TRVEditPosition p = left ? stepLeft(caret) : stepRight(caret);
            // A caret that cannot go on inside the cell turns the selection into a range of cells,
            // and once there is a range the arrows keep changing it.
            if (shift && editor_->EditedCell() && (p == caret || editor_->CellSelectionExists()))
                return extendCellRange(0, left ? -1 : 1);
            if (ctrl) {
                // By words: over the letters, then the spaces, of the item.
                if (isText(d, p.ItemNo)) {
                    const QString& text = d.GetItem(p.ItemNo)->ItemText;
                    // In "one two" Ctrl+Left from 7 goes to 4, the start of "two", and Ctrl+Right
                    // from 0 also goes to 4, past the space. The first step was already made
                    // above, so the caret moves on even where it stood at a word's edge.
                    if (left) {
                        while (p.Offset > 0 && text[p.Offset - 1].isSpace()) --p.Offset;
                        while (p.Offset > 0 && !text[p.Offset - 1].isSpace()) --p.Offset;
                    } else {
                        while (p.Offset < text.size() && !text[p.Offset].isSpace()) ++p.Offset;
                        while (p.Offset < text.size() && text[p.Offset].isSpace()) ++p.Offset;
                    }
                }
            }
            return moveTo(p, shift);
        }
        case Qt::Key_Up:
        case Qt::Key_Down: {
            const bool up = e->key() == Qt::Key_Up;
            // A dy of one unit asks verticalStep for the neighbouring line; an unchanged position
            // means that the cell has no further line that way.
            const TRVEditPosition p = verticalStep(up ? -1 : 1);
            // Shift at the first or last line of a cell: the range grows by a row.
            if (shift && editor_->EditedCell() && (editor_->CellSelectionExists() || p == caret))
                return extendCellRange(up ? -1 : 1, 0);
            // Without Shift the caret goes on into the cell above or below, or out of the table.
            if (!shift && editor_->EditedCell() && p == caret && leaveCell(up)) return;
            return moveTo(p, shift);
        }
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            return moveTo(verticalStep(e->key() == Qt::Key_PageUp ? -page : page), shift);
        case Qt::Key_Home:
        case Qt::Key_End: {
            desiredX_ = -1;
            const bool end = e->key() == Qt::Key_End;
            if (ctrl) {
                // The document's start or end, also from inside a table.
                if (editor_->EditedCell() && !shift) {
                    // Leaves the cell first, so that the last item and its end below are those of
                    // the root document.
                    editor_->SetEditedCell(nullptr);
                    TCustomRVData& root = editor_->EditedData();
                    const int last = root.ItemCount() - 1;
                    return moveTo(end ? TRVEditPosition{last, editor_->ItemEndOffset(last)}
                                      : TRVEditPosition{0, 0},
                                  false);
                }
                const int last = d.ItemCount() - 1;
                return moveTo(end ? TRVEditPosition{last, editor_->ItemEndOffset(last)}
                                  : TRVEditPosition{0, 0},
                              shift);
            }
            return moveTo(lineEnd(end), shift);
        }
        case Qt::Key_Backspace:
            return deleteAtCaret(true);
        case Qt::Key_Delete:
            return deleteAtCaret(false);
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (readOnly_) return;
            if (!shift && continueList()) return afterEdit();
            editor_->InsertText(QStringLiteral("\n"));
            // The line feed is inserted as a new paragraph and then turned into a line break
            // within the same one.
            if (shift) editor_->SetLineBreak(true);
            return afterEdit();
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            // In a table Tab goes from cell to cell; Ctrl+Tab types a tab there.
            if (editor_->EditedCell() && !ctrl)
                return moveToCell(e->key() == Qt::Key_Tab && !shift);
            // Outside a table Shift+Tab has no meaning in the text and goes on to the base class.
            if (e->key() == Qt::Key_Backtab) break;
            return insertTyped(QStringLiteral("\t"));
        default:
            break;
    }
    const QString text = e->text();
    if (!text.isEmpty() && !ctrl && text[0].isPrint()) return insertTyped(text);
    QAbstractScrollArea::keyPressEvent(e);
}

bool TRVEditControl::focusNextPrevChild(bool next) {
    // Tab is typed into the document.
    if (editor_ && !readOnly_) return false;
    return QAbstractScrollArea::focusNextPrevChild(next);
}

void TRVEditControl::inputMethodEvent(QInputMethodEvent* e) {
    // Composed text goes in once it is committed, by the same way as typed text.
    if (!e->commitString().isEmpty()) insertTyped(e->commitString());
    e->accept();
}

QVariant TRVEditControl::inputMethodQuery(Qt::InputMethodQuery query) const {
    // The input method places its window by this rectangle, which is in the viewport's pixels.
    if (query == Qt::ImCursorRectangle) return CaretRectangle();
    if (query == Qt::ImEnabled) return !readOnly_;
    return QAbstractScrollArea::inputMethodQuery(query);
}

void TRVEditControl::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::RightButton && editor_) {
        // The menu acts where the author pointed: the caret goes there unless the point is in
        // the selection.
        setFocus(Qt::MouseFocusReason);
        const TRVEditPosition at = PositionAtPoint(e->position().toPoint());
        const auto [from, to] = editor_->SelectionBounds();
        // Document order of two positions: the item decides first, then the offset.
        auto before = [](TRVEditPosition a, TRVEditPosition b) {
            return a.ItemNo < b.ItemNo || (a.ItemNo == b.ItemNo && a.Offset < b.Offset);
        };
        // Both ends count as inside, so a right click at the selection's edge keeps the selection
        // for the menu's commands.
        const bool inSelection =
            editor_->SelectionExists() && at.ItemNo >= 0 && !before(at, from) && !before(to, at);
        if (!inSelection && !editor_->CellSelectionExists())
            MoveCaretToPoint(e->position().toPoint(), false);
        e->accept();
        return;
    }
    if (e->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(e);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    // Tested before the caret is moved: a handle lies over the picture's edge, and a new caret
    // would drop the selection that the handles belong to.
    if (const THandle handle = HandleAt(e->position().toPoint()); handle != THandle::None) {
        resizeHandle_ = handle;
        resizeItem_ = HandlesItem();
        resizeFrom_ = resizeTo_ = e->position();
        viewport()->update();
        return;
    }
    if ((e->modifiers() & Qt::ControlModifier) || readOnly_) {
        // Links are followed with Ctrl+click, in a read-only control with a click.
        const TRVPosition link = HyperlinkAt(e->position().toPoint());
        if (link.Data) {
            emit Jump(link.Data, link.ItemNo);
            return;
        }
    }
    // Set until the button is released, so that a following move extends the selection from here.
    selecting_ = true;
    MoveCaretToPoint(e->position().toPoint(), e->modifiers() & Qt::ShiftModifier);
    if (!readOnly_ && !(e->modifiers() & Qt::ShiftModifier) && layout_) {
        // A click on a picture selects it (its handles show): the picture is a floating one
        // under the point, or the item at the caret or the one before it.
        TCustomRVData& d = editor_->EditedData();
        const QPointF at = ToDocument(e->position().toPoint());
        const int caret = editor_->Caret().ItemNo;
        const TRVPosition hit = layout_->ItemAt(at);
        const int floating = hit.Data == &d ? hit.ItemNo : -1;
        // The item under the point comes first. The caret may stand before or behind an inline
        // picture, hence its item and the one before it as well.
        for (const int i : {floating, caret, caret - 1}) {
            if (i < 0 || i >= d.ItemCount() ||
                !dynamic_cast<const TRVGraphicItemInfo*>(d.GetItem(i)))
                continue;
            // The caret can land beside a picture when the click was outside it; such a picture is
            // not selected.
            if (!layout_->ItemRect(&d, i).contains(at)) continue;
            // Two moves make the selection from offset 0 to 1, with the anchor before the picture.
            // That is the form HandlesItem recognises.
            moveTo({i, 0}, false);
            moveTo({i, 1}, true);
            break;
        }
    }
}

void TRVEditControl::mouseMoveEvent(QMouseEvent* e) {
    if (Resizing()) {
        // The button was released without this control hearing of it; the drag ends with the size
        // last shown.
        if (!(e->buttons() & Qt::LeftButton)) {
            finishResize(true);
            return;
        }
        resizeTo_ = e->position();
        viewport()->update();
        return;
    }
    if (!readOnly_ && editor_) {
        // While a button is held the cursor does not change to a handle's, since a text selection
        // may be passing over the picture.
        const THandle handle = e->buttons() ? THandle::None : HandleAt(e->position().toPoint());
        viewport()->setCursor(HandleCursor(handle));
    }
    if (readOnly_)
        viewport()->setCursor(HyperlinkAt(e->position().toPoint()).Data ? Qt::PointingHandCursor
                                                                        : Qt::ArrowCursor);
    // A move without the left button ends the selecting, so a missed release does not leave the
    // selection following the mouse.
    if (selecting_ && (e->buttons() & Qt::LeftButton))
        MoveCaretToPoint(e->position().toPoint(), true);
    else
        selecting_ = false;
}

void TRVEditControl::mouseReleaseEvent(QMouseEvent* e) {
    selecting_ = false;
    if (Resizing() && e->button() == Qt::LeftButton) {
        // The release may lie beyond the last move, so its position is taken before the size is
        // worked out.
        resizeTo_ = e->position();
        finishResize(true);
        e->accept();
        return;
    }
    e->accept();
    // The press has already put the caret in place, so the owner can open its menu for it. The
    // position is given in screen coordinates.
    if (e->button() == Qt::RightButton) emit RightButtonUp(e->globalPosition().toPoint());
}

void TRVEditControl::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // An item that is not text is the owner's to open; text selects its word.
    if (layout_) {
        // Tables are left out here, so a double click in a cell goes on to select a word of its
        // text.
        const TRVPosition item = layout_->ItemAt(ToDocument(e->position().toPoint()));
        if (item.Data && item.ItemNo >= 0 && item.ItemNo < item.Data->ItemCount() &&
            item.Data->GetItem(item.ItemNo)->StyleNo < 0 &&
            item.Data->GetItem(item.ItemNo)->StyleNo != rvsTable) {
            emit ItemDoubleClicked(item.Data, item.ItemNo);
            return;
        }
    }
    // SelectWordAtCaret works from the caret, so the caret goes to the point first.
    MoveCaretToPoint(e->position().toPoint(), false);
    SelectWordAtCaret();
}

void TRVEditControl::dragEnterEvent(QDragEnterEvent* e) {
    // The owner decides through the hook whether the data is welcome; without a hook nothing is
    // accepted.
    if (editor_ && !readOnly_ && AcceptDragHook && AcceptDragHook(e->mimeData(), e->source())) {
        e->acceptProposedAction();
        emit DragMovedOver(e->position().toPoint());
    } else {
        e->ignore();
    }
}

void TRVEditControl::dragMoveEvent(QDragMoveEvent* e) {
    // Moves arrive after the entering was accepted, so the hook is not asked again.
    e->acceptProposedAction();
    emit DragMovedOver(e->position().toPoint());
}

void TRVEditControl::dropEvent(QDropEvent* e) {
    e->acceptProposedAction();
    // The control inserts nothing itself; the owner gets the data, its source and the point in the
    // view.
    emit Dropped(e->mimeData(), e->source(), e->position().toPoint());
}

bool TRVEditControl::viewportEvent(QEvent* e) {
    if (e->type() == QEvent::ToolTip && layout_ && ItemHintHook) {
        const auto* help = static_cast<QHelpEvent*>(e);
        const TRVPosition item = layout_->ItemAt(ToDocument(help->pos()));
        const QString hint =
            item.Data && item.ItemNo >= 0 ? ItemHintHook(item.Data, item.ItemNo) : QString();
        // No hint for this place also takes away the one still shown for another item.
        if (hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), hint, viewport());
        return true;
    }
    return QAbstractScrollArea::viewportEvent(e);
}

void TRVEditControl::focusInEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusInEvent(e);
    // The caret appears at once and not after the first blink.
    caretShown_ = true;
    caretTimer_.start();
    viewport()->update();
    emit Entered();
}

void TRVEditControl::focusOutEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusOutEvent(e);
    // Without focus the caret is not painted, so the blinking would only cause needless updates.
    caretTimer_.stop();
    selecting_ = false;
    // A drag cut short by the loss of focus is dropped and the picture keeps its size.
    if (Resizing()) finishResize(false);
    viewport()->update();
    emit Exited();
}

}  // namespace fxn
