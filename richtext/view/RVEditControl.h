// The editing widget of the rich-text control: a document of the model shown through its layout
// (TRVDocLayout) in a scrolled view, edited through the headless editing layer (TRVEditor). It
// handles the caret (arrows, Home, End, Page Up and Down, Ctrl for documents ends), selections
// by mouse and Shift, typing and input methods, Backspace and Delete, Enter (Shift+Enter a line
// break), the clipboard (the native stream beside plain text; RTF, HTML and pictures of other
// programs pasted through the readers), cell ranges (Shift with the arrows or the mouse across
// cells) and the zoom. It lays the document out again after each change and keeps the caret in
// sight. Undo is the editing layer's. Assistive technology reads its text, caret and selection
// (RVEditAccessible). The program's user-interface facade places its caret and selection by
// linear positions (RVLinear) and checkpoint names through IFxnUIRichView.
#pragma once

#include <functional>
#include <memory>
#include <vector>
#include <QAbstractScrollArea>
#include <QHash>
#include <QRegion>
#include <QTimer>

#include "richtext/RVEdit.h"
#include "richtext/view/RVLayout.h"
#include "richtext/view/RVUIRichView.h"

namespace fxn {

namespace spelling {
class SpellChecker;
}

class TRVEditControl : public QAbstractScrollArea, public IFxnUIRichView {
    Q_OBJECT

public:
    // The clipboard format of the native stream.
    static const char* const kNativeMimeType;

    explicit TRVEditControl(QWidget* parent = nullptr);
    ~TRVEditControl() override;

    // The editor whose document is shown (not owned; none shows nothing).
    void SetEditor(TRVEditor* anEditor);
    TRVEditor* Editor() const { return editor_; }
    const TRVDocLayout* Layout() const { return layout_.get(); }

    // Lays the document out again after an outside change and repaints (the caret is kept
    // inside the document).
    void Format();
    // The same after items were added (or replaced) from aFirstChangedItem on, the items before
    // untouched: only the new tail is laid out (a log that grows line by line).
    void FormatTail(int aFirstChangedItem);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool aValue);
    // Percent of the screen's resolution (10 to 500).
    int Zoom() const { return zoom_; }
    void SetZoom(int aPercent);
    // Pixels per layout unit at the current zoom.
    double Scale() const;
    // Empty space around the document, in pixels.
    static constexpr int kPadding = 8;

    // Point conversions between the viewport (pixels) and the document (layout units).
    QPointF ToDocument(const QPoint& aViewportPoint) const;
    QPoint ToViewport(const QPointF& aDocumentPoint) const;
    // The caret's rectangle in viewport pixels, and the caret's rectangle at a position of the
    // edited document.
    QRect CaretRectangle() const;
    QRect PositionRectangle(TRVEditPosition aPosition) const;
    // The position of the edited document under a viewport point ({-1, 0} when none).
    TRVEditPosition PositionAtPoint(const QPoint& aViewportPoint) const;
    // Scrolls so that a rectangle of the document (layout units) is visible.
    void ScrollToVisible(const QRectF& aDocumentRect);
    // Scrolls so that an item of the document stands at the top of the view (as far as the
    // document's length lets it).
    void ScrollItemToTop(const TCustomRVData* aData, int anItemNo);
    // Scrolls to the document's end, its last line in sight.
    void ScrollToEnd();

    // Places the caret at a viewport point (Shift-like extension when asked); false when no item
    // of the document is there.
    bool MoveCaretToPoint(const QPoint& aViewportPoint, bool doExtend);
    // The hyperlink item under a viewport point (none: a null data).
    TRVPosition HyperlinkAt(const QPoint& aViewportPoint) const;
    // The selection as plain text (paragraphs joined by line feeds).
    QString SelectedText();
    void SelectWordAtCaret();

    void Copy();
    void Cut();
    // Pastes the richest format the clipboard holds: the native stream, RTF, HTML (read by
    // the document readers; pictures come with their bytes), a PNG picture, then plain text.
    // In a table cell formatted text comes in as its plain text.
    void Paste();
    // Pastes only the clipboard's plain text.
    void PasteAsText();
    // Pastes one format of the clipboard (a MIME type paste knows); false when it is not there.
    bool PasteFormat(const QString& aMimeType);
    bool CanPaste() const;
    // The clipboard formats paste knows, in the order it tries them (RTF under both its names).
    static const QStringList& PasteMimeTypes();

    // Lays the document out after a command changed it through the editing layer, keeps the
    // caret in sight and reports the change.
    void CommandDone();

    // The facade's view. Linear positions count through the table cells; a selection stays in
    // the document (root or cell) where it starts, its end clamped to that document's end. A
    // checkpoint places the caret before the item it belongs to (the end checkpoint: at the end
    // of its document); an unknown name does nothing.
    bool IsEditable() override;
    void SelectLinear(int aStart, int aLength) override;
    void SetCaretLinear(int aPosition) override;
    void GoToCheckpoint(const QString& aName) override;
    void ScrollToSelection() override;
    bool CanFocus() override;
    void FocusSilently() override;

    // Live spelling: the checker marks misspelled words with a wavy underline (none: no marks).
    // The words of a paragraph are read across its text items, so a word in two styles is one
    // word; the document is checked in slices on the event loop, and an edit checks its
    // paragraph again. The source answers the checker each time one is needed (none: nothing is
    // checked), so a checker that goes away is never used.
    void SetSpellCheckerSource(std::function<spelling::SpellChecker*()> aSource);
    // The checker the source answers now (none: nullptr).
    spelling::SpellChecker* CurrentSpellChecker() const { return checker(); }
    // Forgets the marks and pauses the checks; starting checks the whole document again.
    void ClearLiveSpellMarks();
    void StartLiveSpell();
    // The time a slice of the check may take on the event loop (3 ms); a slice checks one
    // paragraph at least, and ends after the paragraph that reaches the time.
    void SetLiveSpellSlice(qint64 aNanoseconds) {
        spellSliceNs_ = std::max<qint64>(0, aNanoseconds);
    }
    // Whether the check of the whole document is done.
    bool LiveSpellDone() const { return spellQueue_.empty(); }
    // The misspelled word under a position of the edited document (empty: none), with its
    // range (item and offsets of its start and end) and the text style of its first part.
    struct TMisspelling {
        QString Word;
        TRVEditPosition From, To;
        int StyleNo = 0;
    };
    // A paragraph the check has not reached yet is checked first.
    TMisspelling MisspellingAt(TRVEditPosition aPosition);
    // Every mark of a document: item number and the offsets within the item.
    struct TSpellMark {
        int ItemNo;
        int From, To;
    };
    std::vector<TSpellMark> SpellMarks(const TCustomRVData& aData) const;
    // Those of the items [aFirst, anEnd).
    std::vector<TSpellMark> SpellMarks(const TCustomRVData& aData, int aFirst, int anEnd) const;
    // Replaces the misspelled word at the caret (one undo step) and checks its paragraph again.
    bool ReplaceMisspelling(const QString& aReplacement);

    // Non-printing characters: when shown, a dot marks each space (a ring a no-break space),
    // an arrow each tab, a bent arrow each line break and a pilcrow each paragraph's end, in the
    // document and in its table cells. The marks are drawn over the document; its layout stays.
    void SetShowSpecialCharacters(bool aValue);
    bool ShowSpecialCharacters() const { return showSpecial_; }
    struct TSpecialMark {
        enum TKind { Space, NoBreakSpace, Tab, LineBreak, ParagraphEnd } Kind;
        const TCustomRVData* Data;
        int ItemNo;
        QRectF Rect;  // layout units: the character's box, or the room after the line's end
    };
    // The marks of the items [aFirst, anEnd) of a document and of its tables' cells, in the
    // document's order (a cell's after its table's); marks of items not laid out are left out.
    std::vector<TSpecialMark> SpecialMarks(TCustomRVData& aData, int aFirst, int anEnd) const;

    // Resize handles: an editable control whose selection is exactly one picture (or hot
    // picture) draws eight small handles on the picture's rectangle; dragging one resizes the
    // picture (a corner keeps its proportions, a side changes one dimension; 1 at least), the
    // new outline shown meanwhile, applied on release as one undo step, then ItemResized.
    // Escape during the drag cancels it.
    enum class THandle {
        None = -1,
        TopLeft,
        Top,
        TopRight,
        Right,
        BottomRight,
        Bottom,
        BottomLeft,
        Left
    };
    // The item of the edited document the handles stand on (-1: none shown).
    int HandlesItem() const;
    // A handle's square in viewport pixels (null when no handles are shown), and the handle
    // under a viewport point.
    QRect HandleRectangle(THandle aHandle) const;
    THandle HandleAt(const QPoint& aViewportPoint) const;
    // The cursor shown over a handle.
    static Qt::CursorShape HandleCursor(THandle aHandle);
    // The size a drag of a handle by (dx, dy) viewport pixels gives a picture of aSize (the
    // item's units) shown aShown pixels large.
    static QSize ResizedSize(THandle aHandle, const QSize& aSize, const QSizeF& aShown, double dx,
                             double dy);
    bool Resizing() const { return resizeHandle_ != THandle::None; }

    // Called before a key is handled; set handled to consume it.
    std::function<void(QKeyEvent*, bool& handled)> OnKeyDownHook;
    // Whether a drag entering the view is taken (its data and the object it comes from, none
    // from another program); unset, nothing is. A taken drag reports where it moves and where
    // it is dropped (the data is valid only during the signal).
    std::function<bool(const QMimeData* aData, QObject* aSource)> AcceptDragHook;
    // The hint of an item under the mouse (empty: none).
    std::function<QString(fxn::TCustomRVData* aData, int anItemNo)> ItemHintHook;

signals:
    // The document was changed through the control.
    void Changed();
    // The caret or the selection moved.
    void SelectionChanged();
    // After a paste, before the document is laid out again: the owner may change items in place
    // (the layout finds what changed).
    void AfterPaste();
    // The right mouse button went up at a point of the screen.
    void RightButtonUp(const QPoint& aGlobalPoint);
    // The control took or lost the focus.
    void Entered();
    void Exited();
    // Ctrl+click on a hyperlink (a text item in a hyperlink style): its document and item. A
    // read-only control follows a plain click too and shows the hand over its links.
    void Jump(fxn::TCustomRVData* aData, int anItemNo);
    // A double click on an item that is not text (a picture, a placeholder, a label).
    void ItemDoubleClicked(fxn::TCustomRVData* aData, int anItemNo);
    // A taken drag moved over a viewport point, and was dropped at one.
    void DragMovedOver(const QPoint& aViewportPoint);
    void Dropped(const QMimeData* aData, QObject* aSource, const QPoint& aViewportPoint);
    // A picture was resized by its handles (after the change was laid out and reported).
    void ItemResized(fxn::TCustomRVData* aData, int anItemNo);

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    bool viewportEvent(QEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    bool focusNextPrevChild(bool next) override;

private:
    void relayout();
    void updateScrollBars();
    void ensureCaretVisible();
    // After an edit (keys, a replaced word, a paste or a cut): only the paragraphs it changed
    // laid out again and checked for spelling, and the caret in sight. [aNewFrom, aNewEnd): the
    // root's items the edit put in (-1: none named).
    void afterEdit(int aNewFrom = -1, int aNewEnd = -1);
    // Lays out what an edit changed; answers the document's rectangle to repaint (an empty one:
    // all of it).
    QRectF relayoutEdited(int aNewFrom = -1, int aNewEnd = -1);
    // Repaints the view (aDocumentRect empty) or only the view's part of a document rectangle.
    void afterMove(const QRectF& aDocumentRect = {});
    // Tells assistive technology what the text's change was: the characters inserted, removed or
    // replaced at their offset, against the text it was told last.
    void notifyTextChanged();
    // The position a step to the left or right of a position (same document).
    TRVEditPosition stepLeft(TRVEditPosition p);
    TRVEditPosition stepRight(TRVEditPosition p);
    TRVEditPosition verticalStep(double dy);
    TRVEditPosition lineEnd(bool toEnd);
    void moveTo(TRVEditPosition p, bool doExtend);
    TRVPosition toLayout(TRVEditPosition p) const;
    void insertTyped(const QString& aText);
    // Extends the cell range one cell towards a side (Shift with an arrow at a cell's edge).
    void extendCellRange(int dRow, int dCol);
    // Tab and Shift+Tab in a table: the caret goes to the start of the next or previous cell
    // (row by row); Tab in the last cell adds a row below and goes to its first cell.
    void moveToCell(bool forward);
    // Up or Down at the first or last line of a cell: into the cell above or below, and out of
    // the table at its top or bottom row (the item before or after it). False where none is.
    bool leaveCell(bool up);
    // A table among the items [aFrom, anEnd) that stands last in its document, or before text
    // of its own paragraph, gets an empty paragraph after it, so the author can write on below.
    void paragraphAfterTable(int aFrom, int anEnd);
    // Inserts a document read from another format (root: as a native stream; cell: its text).
    bool insertRead(TRVDocument& aRead);
    // Makes a document of the edited document's tree the edited one (the root, or a cell).
    void editData(TCustomRVData* aData);
    // Enter in a list item: the next item, or the end of the list after an empty one; false
    // outside lists.
    bool continueList();
    // Deletes the selection, else the step before (backward) or after the caret.
    void deleteAtCaret(bool backward);

    // Live spelling: the paragraphs waiting for a check (document, first item), one slice.
    // RootItem: the root document's item the paragraph is (or whose table holds it).
    struct SpellParagraph {
        TCustomRVData* Data;
        int FirstItem;
        int RootItem;
    };
    // After a typed edit of the root document that put the items [aFirst, anEnd) in place of
    // aDelta fewer ones: the waiting paragraphs after it move, those it replaced go, and the
    // paragraphs it changed are checked now.
    void recheckEdited(int aFirst, int anEnd, int aDelta);
    void queueAllParagraphs();
    // The paragraphs of the items [aFirst, anEnd) of a document and of the cells of its tables,
    // in document order (aRootItem: the root item holding the document, -1 for the root).
    void queueParagraphs(TCustomRVData& aData, int aFirst, int anEnd, int aRootItem,
                         std::vector<SpellParagraph>& anOrder);
    void spellSlice();
    // The root items of the blocks in sight: [first, end).
    std::pair<int, int> shownItems() const;
    void checkParagraph(TCustomRVData& aData, int aFirstItem);
    void recheckCaretParagraph();
    // Checks the paragraphs of the selection (the caret's) again.
    void checkSelectionParagraphs();
    // Adds the view's places of the marks of a paragraph; false when they cannot be told (the
    // paragraph of a cell with marks, a mark over two lines): the whole view is shown again.
    bool addMarkPlaces(TCustomRVData& aData, int aFirstItem, QRegion& aPlaces);
    // The marks of the items in the document's heights [fromY, toY).
    void paintSpellMarks(QPainter& aPainter, double fromY, double toY);
    void paintSpecialMarks(QPainter& aPainter, double fromY, double toY);

    // The picture's rectangle inside its item (layout units; null when no handles are shown).
    QRectF handlesRect() const;
    // The outline of the picture being resized, in viewport pixels.
    QRectF resizeOutline() const;
    void finishResize(bool apply);

    spelling::SpellChecker* checker() const { return spellSource_ ? spellSource_() : nullptr; }

    std::function<spelling::SpellChecker*()> spellSource_;
    bool spellPaused_ = true;
    std::vector<SpellParagraph> spellQueue_;
    // The marks of each text item (offsets within it), by the item.
    QHash<const TCustomRVItemInfo*, std::vector<std::pair<int, int>>> spellMarks_;
    QTimer spellTimer_;
    qint64 spellSliceNs_ = 3'000'000;

    TRVEditor* editor_ = nullptr;
    std::unique_ptr<TRVDocLayout> layout_;
    TRVEditPosition anchor_;
    int cellAnchorRow_ = -1, cellAnchorCol_ = -1, cellFocusRow_ = -1, cellFocusCol_ = -1;
    bool readOnly_ = false;
    bool showSpecial_ = false;
    int zoom_ = 100;
    double desiredX_ = -1;
    bool caretShown_ = true;
    bool selecting_ = false;
    THandle resizeHandle_ = THandle::None;
    QPointF resizeFrom_, resizeTo_;
    int resizeItem_ = -1;
    QTimer caretTimer_;
    // The text assistive technology was told last.
    QString accessibleText_;
};

}  // namespace fxn
