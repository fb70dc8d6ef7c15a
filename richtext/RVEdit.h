// The headless editing layer over the document model: a caret and a selection (item and offset
// in the document being edited, which is the root or the innermost cell), inserting items, text
// and native streams at the caret in place of the selection, deleting ranges, paragraph and line
// flags, page breaks, style conversions, cell alignment and the selection as a native stream,
// with undo and redo. The rich-text control drives the same layer.
//
// A position is (item, offset): in a text item the offset counts UTF-16 units (0..length); in a
// non-text item 0 is before it and 1 after it. (k, 0) of an item that starts a paragraph lies
// after the paragraph break, (k-1, end) before it.
#pragma once

#include <functional>
#include <memory>
#include <vector>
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

// A rectangle of cells of one table (rows and columns, inclusive).
struct TRVCellRange {
    int TopRow = 0, LeftCol = 0, BottomRow = -1, RightCol = -1;
    bool Empty() const { return BottomRow < TopRow || RightCol < LeftCol; }
    bool Contains(int row, int col) const {
        return row >= TopRow && row <= BottomRow && col >= LeftCol && col <= RightCol;
    }
    bool operator==(const TRVCellRange&) const = default;
};

// The sides of cell borders an operation sets.
enum TRVCellSide { rvcsLeft = 1, rvcsTop = 2, rvcsRight = 4, rvcsBottom = 8, rvcsAll = 15 };

// What made an undo step.
enum class TRVUndoKind { Typing, Insert, Delete, Style, Paragraph, Other };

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
    // The position one step left or right of a position in the edited data, as the caret steps:
    // a character (a surrogate pair is one), an item, or the break between two lines; the
    // document's start and end stay where they are.
    TRVEditPosition StepLeft(TRVEditPosition p);
    TRVEditPosition StepRight(TRVEditPosition p);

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
    // Vertical alignment of the selected cells.
    bool SetCellVAlign(TRVCellVAlign align);

    // Tables. The table is the one of the edited cell; a cell range selects rectangles of its
    // cells (grown to whole merged cells) while the edited cell stays the caret's. Every
    // operation is one undo step and answers false when there is no table to act on (or the
    // change cannot be made); the caret stays in a cell of the table when one remains.
    TRVTableItemInfo* EditedTable() const;
    // The row and column of the edited cell (false without one).
    bool EditedCellPosition(int& row, int& col) const;
    void SetCellSelection(int row1, int col1, int row2, int col2);
    void ClearCellSelection() { cellRange_ = {}; }
    bool CellSelectionExists() const { return !cellRange_.Empty(); }
    TRVCellRange CellSelection() const { return cellRange_; }
    // The cells acted on: those of the cell range, else the edited cell (row by row).
    std::vector<TRVTableCellData*> SelectedCells() const;
    // The rows and columns acted on: the cell range, else the edited cell's span.
    TRVCellRange SelectedRange() const;
    // A table of empty cells at the caret (root or cell); the caret goes to its first cell.
    bool InsertTable(int rows, int cols);
    bool InsertRows(bool below, int count = 1);
    bool InsertCols(bool right, int count = 1);
    // Deletes the selected rows or columns (the whole table when none would remain).
    bool DeleteRows();
    bool DeleteCols();
    // Deletes the table; the caret goes where it stood.
    bool DeleteTable();
    // Cell ranges of the whole table, the selected rows, the selected columns, the edited cell.
    bool SelectTable();
    bool SelectRows();
    bool SelectCols();
    bool SelectCell();
    // Whether the cell range holds more than one cell, and merging it: the cells' contents go
    // to the top-left cell, one paragraph after the other (empty cells add nothing).
    bool CanMergeCells() const;
    bool MergeCells();
    // Splits the edited cell into rows x columns: a merged cell gives back its places first;
    // where more are asked than it covers, columns or rows are added that the other cells of
    // the table span.
    bool SplitCells(int rows, int cols);
    // Sorts the selected rows (all when one cell is selected) by the text of a column,
    // optionally leaving the first row in place. False when a merged cell spans rows there.
    bool SortTable(int col, bool ascending, bool skipFirstRow);
    // Replaces the table by its text: a paragraph per row, cells parted by tabs.
    bool TableToText();
    // Cuts the table above the edited cell's row: that row and those below become a table of
    // their own right after it. False on the first row or where a merged cell spans the cut.
    bool SplitTable();
    // Shows or hides sides of the selected cells' borders (rvcsAll on with no = all off).
    bool SetCellBorders(int sides, bool visible);
    // Background colour of the selected cells.
    bool SetCellColor(TColor color);

    // Undo. Each editing operation above is one step: it keeps the document (root items, edited
    // cell, caret, selection and typing style) as it was before. Characters typed one at a time
    // at the caret where the last typed one ended join that step (a line feed, a selection, a
    // caret moved elsewhere, another operation or an undo ends the run). The limit is the number
    // of steps kept: 0 (the default) keeps none, -1 as many as a budget of 16 million characters
    // held by the kept states allows (the oldest go first), more the newest that many.
    void SetUndoLimit(int limit);
    int UndoLimit() const { return undoLimit_; }
    bool CanUndo() const { return !undo_.empty(); }
    bool CanRedo() const { return !redo_.empty(); }
    TRVUndoKind UndoKind() const;  // of the step Undo would take back (Other when none)
    // Takes the last step back (it can be redone) or makes the last undone step again; false
    // when there is none or a step is open.
    bool Undo();
    bool Redo();
    void ClearUndo();
    // Ends a run of typing: the next character typed starts a step of its own.
    void EndTypingRun() { typingRun_ = false; }
    // A step around a change made from outside this class (the operations called meanwhile join
    // it). EndUndoStep keeps it when the document changed, else forgets it; steps nest, only the
    // outermost counts.
    void BeginUndoStep(TRVUndoKind kind);
    // A step whose operations change only the paragraphs of the edited document from the one
    // before the paragraph of `from` to the one after the paragraph of `to` (items may come and
    // go among them), or, in a cell, only the cell's table: it holds those alone.
    void BeginUndoStep(TRVUndoKind kind, TRVEditPosition from, TRVEditPosition to);
    void EndUndoStep(bool changed);
    // The characters the kept steps hold (an item's own object counted as 64).
    qsizetype UndoHeld() const;
    // A step open while it lives (also when an exception leaves), kept unless told otherwise.
    class UndoStep {
    public:
        UndoStep(TRVEditor& editor, TRVUndoKind kind) : editor_(editor) {
            editor_.BeginUndoStep(kind);
        }
        UndoStep(TRVEditor& editor, TRVUndoKind kind, TRVEditPosition from, TRVEditPosition to)
            : editor_(editor) {
            editor_.BeginUndoStep(kind, from, to);
        }
        ~UndoStep() { editor_.EndUndoStep(changed_); }
        void SetChanged(bool changed) { changed_ = changed; }
        UndoStep(const UndoStep&) = delete;
        UndoStep& operator=(const UndoStep&) = delete;

    private:
        TRVEditor& editor_;
        bool changed_ = true;
    };

    // Removes the text, paragraph and list styles that nothing of the document uses (its items,
    // cells, notes, header, footer and extra documents, and the styles kept refer to); the first
    // text and paragraph styles stay. Style references are renumbered, so the undo history,
    // which holds the old numbers, is cleared.
    void DeleteUnusedStyles();

    // The selection written as a native stream (root only; whole items, text items cut to the
    // selection). Empty when nothing is selected.
    QByteArray SelectionAsRVF();

private:
    void insertText(const QString& text);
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

    // A state of the document kept for undo: its root items, or only some of them. Restored,
    // the items [First, First + Count) of the document give way to Items; a state of the whole
    // document replaces all its items. A part fits only the document it was taken against:
    // DocCount root items when it is restored.
    struct UndoState {
        TRVUndoKind Kind = TRVUndoKind::Other;
        std::vector<std::unique_ptr<TCustomRVItemInfo>> Items;
        bool Whole = true;
        int First = 0, Count = 0, DocCount = 0;
        std::unique_ptr<TRVCPInfo> EndCheckpoint;
        std::vector<int> CellPath;  // item and sub-document indexes down to the edited cell
        TRVCellRange CellRange;
        TRVEditPosition Start, End;
        int TextStyle = -1;
        qsizetype Size = 0;  // characters held, for the budget
    };
    std::unique_ptr<UndoState> capture(TRVUndoKind kind);
    // A state of the root items [first, end) only.
    std::unique_ptr<UndoState> capture(TRVUndoKind kind, int first, int end);
    // The caret, selection, edited cell and typing style of a state, taken from the editor.
    void captureCaret(UndoState& state);
    // Puts a state into the document; returns the state that takes it back (null when a part
    // no longer fits the document).
    std::unique_ptr<UndoState> exchange(UndoState& state);
    bool takeStep(std::vector<std::unique_ptr<UndoState>>& from,
                  std::vector<std::unique_ptr<UndoState>>& to);
    void keep(std::unique_ptr<UndoState> state);
    void trimUndo();

    TRVDocument& doc_;
    // The edited cell's table and its place in the table's document (false without one).
    bool tablePlace(TCustomRVData*& data, int& itemNo) const;
    // Makes a cell of the edited table near (row, col) the edited cell.
    void editCellNear(int row, int col);

    TRVTableCellData* cell_ = nullptr;
    TRVCellRange cellRange_;
    TRVEditPosition start_, end_;
    int undoLimit_ = 0;
    std::vector<std::unique_ptr<UndoState>> undo_, redo_;
    std::unique_ptr<UndoState> pending_;  // the state before the open step
    int stepDepth_ = 0;
    bool typingRun_ = false;
    TRVEditPosition typingEnd_;  // where the run's last character ended
    TRVTableCellData* typingCell_ = nullptr;
};

}  // namespace fxn
