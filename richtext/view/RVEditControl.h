// The editing widget of the rich-text control: a document of the model shown through its layout
// (TRVDocLayout) in a scrolled view, edited through the headless editing layer (TRVEditor). It
// handles the caret (arrows, Home, End, Page Up and Down, Ctrl for documents ends), selections
// by mouse and Shift, typing and input methods, Backspace and Delete, Enter (Shift+Enter a line
// break), the clipboard (the native stream beside plain text; RTF, HTML and pictures of other
// programs pasted through the readers), cell ranges (Shift with the arrows or the mouse across
// cells) and the zoom. It lays the document out again after each change and keeps the caret in
// sight. Undo is the editing layer's. Assistive technology reads its text, caret and selection
// (RVEditAccessible).
#pragma once

#include <functional>
#include <memory>
#include <QAbstractScrollArea>
#include <QTimer>

#include "richtext/RVEdit.h"
#include "richtext/view/RVLayout.h"

namespace fxn {

class TRVEditControl : public QAbstractScrollArea {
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

    // Places the caret at a viewport point (Shift-like extension when asked).
    void MoveCaretToPoint(const QPoint& aViewportPoint, bool doExtend);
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

    // Called before a key is handled; set handled to consume it.
    std::function<void(QKeyEvent*, bool& handled)> OnKeyDownHook;

signals:
    // The document was changed through the control.
    void Changed();
    // The caret or the selection moved.
    void SelectionChanged();
    // After a paste.
    void AfterPaste();
    // Ctrl+click on a hyperlink (a text item in a hyperlink style): its document and item. A
    // read-only control follows a plain click too and shows the hand over its links.
    void Jump(fxn::TCustomRVData* aData, int anItemNo);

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
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    bool focusNextPrevChild(bool next) override;

private:
    void relayout();
    void updateScrollBars();
    void ensureCaretVisible();
    void afterEdit();
    void afterMove();
    // Tells assistive technology that the text changed.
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
    // Inserts a document read from another format (root: as a native stream; cell: its text).
    bool insertRead(TRVDocument& aRead);
    // Deletes the selection, else the step before (backward) or after the caret.
    void deleteAtCaret(bool backward);

    TRVEditor* editor_ = nullptr;
    std::unique_ptr<TRVDocLayout> layout_;
    TRVEditPosition anchor_;
    int cellAnchorRow_ = -1, cellAnchorCol_ = -1, cellFocusRow_ = -1, cellFocusCol_ = -1;
    bool readOnly_ = false;
    int zoom_ = 100;
    double desiredX_ = -1;
    bool caretShown_ = true;
    bool selecting_ = false;
    QTimer caretTimer_;
};

}  // namespace fxn
