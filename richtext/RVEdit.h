// The headless editing layer over the document model: a caret and a selection (item and offset
// in the document being edited, which is the root or the innermost cell), inserting items, text
// and native streams at the caret in place of the selection, deleting ranges, paragraph and line
// flags, page breaks, style conversions, cell alignment and the selection as a native stream.
// There is no undo. The rich-text control drives the same layer.
//
// A position is (item, offset): in a text item the offset counts UTF-16 units (0..length); in a
// non-text item 0 is before it and 1 after it. (k, 0) of an item that starts a paragraph lies
// after the paragraph break, (k-1, end) before it.
#pragma once

#include <functional>
#include <memory>
#include <QByteArray>

#include "richtext/RVData.h"
#include "richtext/RVTable.h"

namespace fxn {

// One step of the caret, in the order of the script API's caret movements. Up and down need
// the lines of a layout: the editing layer alone leaves the caret where it is for them.
enum TRVCaretMove {
    rvcmUp,
    rvcmDown,
    rvcmLeft,
    rvcmRight,
    rvcmTop,
    rvcmBottom,
    rvcmHome,
    rvcmEnd,
    rvcmParaBeginning,
    rvcmNextParaBeginning
};

struct TRVEditPosition {
    int ItemNo = 0;
    int Offset = 0;
    bool operator==(const TRVEditPosition&) const = default;
};

class TRVEditor {
public:
    explicit TRVEditor(TRVDocument& doc);

    TRVDocument& Document() { return doc_; }
    // The document being edited: the root, or the innermost cell set by SetEditedCell.
    TCustomRVData& EditedData() { return cell_ ? *cell_ : static_cast<TCustomRVData&>(doc_); }
    // Edits a cell of a table (none: back to the root); the caret goes to the cell's start.
    void SetEditedCell(TRVTableCellData* cell);
    TRVTableCellData* EditedCell() const { return cell_; }

    // Caret and selection (the caret is the selection's end).
    TRVEditPosition Caret() const { return end_; }
    void SetCaret(int itemNo, int offset);
    void SetSelection(TRVEditPosition start, TRVEditPosition end);
    void SelectAll();
    bool SelectionExists() const { return !(start_ == end_); }
    // The selection with start before end.
    std::pair<TRVEditPosition, TRVEditPosition> SelectionBounds() const;
    // The end offset of an item (text length, or 1).
    int ItemEndOffset(int itemNo);
    // Moves the caret one step (the selection collapses): a character or item left or right
    // (a paragraph break is one step), the document's start or end, the start or end of the
    // caret's line (up to a line break), the start of the caret's paragraph (of the previous one
    // when already there), the start of the next paragraph (the document's end after the last).
    void MoveCaret(TRVCaretMove move);

    // Text style of the text typed next; -1 takes the style of the caret's item.
    int CurrentTextStyle = -1;

    // Inserting (each replaces the selection first and leaves the caret after what it inserted).
    // Text: a line feed (or CR LF) starts a new paragraph.
    void InsertText(const QString& text);
    void InsertItem(std::unique_ptr<TCustomRVItemInfo> item);
    // A native stream (root only); false when the stream is bad or a cell is being edited.
    bool InsertRVF(const QByteArray& stream);
    // Deleting the selection, or the range between two positions.
    bool DeleteSelection();
    void DeleteRange(TRVEditPosition from, TRVEditPosition to);

    // Flags of the caret's line: a paragraph start, a line break inside the paragraph, or a page
    // break before the paragraph.
    void SetLineBreak(bool on);
    void SetPageBreak(bool on);
    // Styles: the selected text items (split at the bounds) take a text style; the paragraphs of
    // the selection take a paragraph style.
    void ApplyTextStyle(int styleNo);
    void ApplyParaStyle(int paraNo);
    // Text style conversion over the selection: each text item's style goes through convert.
    void ConvertTextStyles(const std::function<int(int)>& convert);
    // Vertical alignment of the edited cell.
    bool SetCellVAlign(TRVCellVAlign align);

    // Removes the text, paragraph and list styles that nothing of the document uses (its items,
    // cells, notes, header, footer and extra documents, and the styles kept refer to); the first
    // text and paragraph styles stay. Style references are renumbered.
    void DeleteUnusedStyles();

    // The selection written as a native stream (root only; whole items, text items cut to the
    // selection). Empty when nothing is selected.
    QByteArray SelectionAsRVF();

private:
    int splitAt(TRVEditPosition pos);  // the gap (index between items) at a position
    void joinLine(int itemNo);
    void mergeWithPrevious(int itemNo);
    // Whether the item is an empty text item that is the whole of its line.
    bool emptyLineAt(int itemNo);
    int paraStartOf(int itemNo);
    int paraEndOf(int itemNo);
    void insertItemsAt(int gap, std::vector<std::unique_ptr<TCustomRVItemInfo>> items,
                       bool firstStartsPara);
    void clampPositions();

    TRVDocument& doc_;
    TRVTableCellData* cell_ = nullptr;
    TRVEditPosition start_, end_;
};

}  // namespace fxn
