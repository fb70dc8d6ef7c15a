// The table operations of the editing layer: the cell range, inserting and deleting tables, rows
// and columns, merging, splitting, sorting, turning a table into text, cell borders, colours
// and alignment. Each public operation is one undo step.
#include <algorithm>

#include "richtext/RVEdit.h"
#include "richtext/RVItem.h"

namespace fxn {

namespace {

// The text of a cell, its text items joined.
QString cellText(const TRVTableCellData& cell) {
    QString text;
    // A negative StyleNo marks an item that is not text, so it adds nothing. No separator is added
    // either: a cell with the paragraphs "ab" and "c" gives "abc" as its sort key.
    for (const auto& item : cell.Items)
        if (item->StyleNo >= 0) text += item->ItemText;
    return text;
}

// Whether a cell holds nothing but empty text (what a new cell holds).
bool cellIsEmpty(const TRVTableCellData& cell) {
    // One item that is not text makes the cell count as filled. A cell without items, or with
    // several empty paragraphs, counts as empty, so MergeCells drops those paragraphs.
    for (const auto& item : cell.Items)
        if (item->StyleNo < 0 || !item->ItemText.isEmpty()) return false;
    return true;
}

}  // namespace

// The table is not stored: it is derived from cell_, the one record of where editing takes place.
// Code that frees the edited cell must therefore point cell_ at a live cell before this is called
// again.
TRVTableItemInfo* TRVEditor::EditedTable() const {
    return cell_ ? dynamic_cast<TRVTableItemInfo*>(cell_->OwnerItem) : nullptr;
}

// Finds the cell by comparing pointers over the whole grid, which gives the top-left place of a
// merged cell. On false, row and col keep the values the caller gave them.
bool TRVEditor::EditedCellPosition(int& row, int& col) const {
    TRVTableItemInfo* table = EditedTable();
    if (!table) return false;
    for (int r = 0; r < table->RowCount(); ++r)
        for (int c = 0; c < table->ColCount(); ++c)
            if (table->Cell(r, c) == cell_) {
                row = r;
                col = c;
                return true;
            }
    return false;
}

// Finds the document that holds the edited table and the table's index among its items. Both
// results count only when it returns true: data may already be set when the search fails.
bool TRVEditor::tablePlace(TCustomRVData*& data, int& itemNo) const {
    TRVTableItemInfo* table = EditedTable();
    if (!table || !cell_->Parent) return false;
    data = cell_->Parent;
    for (int i = 0; i < data->ItemCount(); ++i)
        if (data->GetItem(i) == table) {
            itemNo = i;
            return true;
        }
    return false;
}

// Moves editing to the cell covering a place, which is first clamped into the table. It reaches
// the table through cell_, so cell_ must already be a live cell of that table.
void TRVEditor::editCellNear(int row, int col) {
    TRVTableItemInfo* table = EditedTable();
    cellRange_ = {};
    if (!table || table->RowCount() == 0) return;
    row = qBound(0, row, table->RowCount() - 1);
    col = qBound(0, col, table->ColCount() - 1);
    TRVTableCellData* cell = table->GetCellCovering(row, col);
    // Another cell starts with the caret at its beginning. When the cell stays the same, the caret
    // is kept and only clamped to what the cell now holds.
    if (cell && cell != cell_) {
        cell_ = cell;
        start_ = end_ = {};
    }
    clampPositions();
}

// The corners may come in any order and are clamped to the table. Only cellRange_ changes: the
// edited cell and its caret stay where they are.
void TRVEditor::SetCellSelection(int row1, int col1, int row2, int col2) {
    TRVTableItemInfo* table = EditedTable();
    if (!table || table->RowCount() == 0) return;
    TRVCellRange r{qBound(0, std::min(row1, row2), table->RowCount() - 1),
                   qBound(0, std::min(col1, col2), table->ColCount() - 1),
                   qBound(0, std::max(row1, row2), table->RowCount() - 1),
                   qBound(0, std::max(col1, col2), table->ColCount() - 1)};
    // Grow the rectangle until every merged cell it touches lies inside it.
    for (bool grown = true; grown;) {
        // A merged cell can push the top or left edge back over places this pass has already gone
        // by, so passes repeat until one changes nothing. With a cell at (0, 1) spanning two rows,
        // selecting (1, 0) to (1, 1) moves TopRow to 0; the next pass checks row 0 and, finding
        // nothing more to add, ends the loop.
        grown = false;
        for (int row = r.TopRow; row <= r.BottomRow; ++row)
            for (int col = r.LeftCol; col <= r.RightCol; ++col) {
                int top = 0, left = 0;
                const TRVTableCellData* cell = table->GetCellCovering(row, col, &top, &left);
                if (!cell) continue;
                const TRVCellRange before = r;
                r.TopRow = std::min(r.TopRow, top);
                r.LeftCol = std::min(r.LeftCol, left);
                r.BottomRow = std::max(r.BottomRow, top + cell->RowSpan - 1);
                r.RightCol = std::max(r.RightCol, left + cell->ColSpan - 1);
                grown = grown || !(before == r);
            }
        r.BottomRow = std::min(r.BottomRow, table->RowCount() - 1);
        r.RightCol = std::min(r.RightCol, table->ColCount() - 1);
    }
    cellRange_ = r;
}

// Without a cell range the edited cell stands in for it with its full spans: a cell at (1, 2)
// spanning two rows gives rows 1 to 2 and column 2. Outside a table the result is empty, which
// callers test for.
TRVCellRange TRVEditor::SelectedRange() const {
    if (!cellRange_.Empty()) return cellRange_;
    int row = 0, col = 0;
    if (!EditedCellPosition(row, col)) return {};
    return {row, col, row + cell_->RowSpan - 1, col + cell_->ColSpan - 1};
}

std::vector<TRVTableCellData*> TRVEditor::SelectedCells() const {
    std::vector<TRVTableCellData*> cells;
    TRVTableItemInfo* table = EditedTable();
    if (!table) return cells;
    if (cellRange_.Empty()) return {cell_};
    // Places without a cell of their own are skipped, so a merged cell is listed once. The order
    // is row by row, and MergeCells relies on the top-left cell coming first.
    for (int r = cellRange_.TopRow; r <= cellRange_.BottomRow; ++r)
        for (int c = cellRange_.LeftCol; c <= cellRange_.RightCol; ++c)
            if (TRVTableCellData* cell = table->Cell(r, c)) cells.push_back(cell);
    return cells;
}

bool TRVEditor::InsertTable(int rows, int cols) {
    if (rows < 1 || cols < 1) return false;
    UndoStep step(*this, TRVUndoKind::Insert);
    auto table = std::make_unique<TRVTableItemInfo>(&EditedData(), rows, cols);
    // The pointer is taken before ownership passes to InsertItem, as the caret has to enter the
    // new table's first cell afterwards.
    TRVTableItemInfo* placed = table.get();
    InsertItem(std::move(table));
    cell_ = placed->Cell(0, 0);
    cellRange_ = {};
    start_ = end_ = {};
    return true;
}

bool TRVEditor::InsertRows(bool below, int count) {
    TRVTableItemInfo* table = EditedTable();
    const TRVCellRange r = SelectedRange();
    if (!table || r.Empty() || count < 1) return false;
    UndoStep step(*this, TRVUndoKind::Other);
    // Rows go in at an index: with rows 1 to 2 selected, below inserts at 3 and above at 1. The
    // range is dropped afterwards because its indexes described the old grid.
    table->InsertRows(below ? r.BottomRow + 1 : r.TopRow, count);
    cellRange_ = {};
    return true;
}

bool TRVEditor::InsertCols(bool right, int count) {
    TRVTableItemInfo* table = EditedTable();
    const TRVCellRange r = SelectedRange();
    if (!table || r.Empty() || count < 1) return false;
    UndoStep step(*this, TRVUndoKind::Other);
    table->InsertCols(right ? r.RightCol + 1 : r.LeftCol, count);
    cellRange_ = {};
    return true;
}

bool TRVEditor::DeleteRows() {
    TRVTableItemInfo* table = EditedTable();
    const TRVCellRange r = SelectedRange();
    if (!table || r.Empty()) return false;
    // A table is not left without rows: deleting all of them deletes the table, under the undo
    // step that DeleteTable opens itself.
    if (r.TopRow == 0 && r.BottomRow == table->RowCount() - 1) return DeleteTable();
    UndoStep step(*this, TRVUndoKind::Delete);
    // The column is read while the edited cell still exists, so that the caret can stay in it
    // after the deletion.
    int row = 0, col = 0;
    EditedCellPosition(row, col);
    table->DeleteRows(r.TopRow, r.BottomRow - r.TopRow + 1);
    // The edited cell may have gone with its row: the caret goes to a cell kept near it.
    cell_ = table->GetCellCovering(0, 0);
    // TopRow now names the row that moved up into the gap, or lies past the end when the last rows
    // went. Deleting rows 3 to 4 of five leaves three, so the caret goes to row 2.
    editCellNear(std::min(r.TopRow, table->RowCount() - 1), col);
    start_ = end_ = {};
    return true;
}

bool TRVEditor::DeleteCols() {
    TRVTableItemInfo* table = EditedTable();
    const TRVCellRange r = SelectedRange();
    if (!table || r.Empty()) return false;
    if (r.LeftCol == 0 && r.RightCol == table->ColCount() - 1) return DeleteTable();
    UndoStep step(*this, TRVUndoKind::Delete);
    int row = 0, col = 0;
    EditedCellPosition(row, col);
    table->DeleteCols(r.LeftCol, r.RightCol - r.LeftCol + 1);
    // Some cell that is left must be the edited one first, since editCellNear finds the table
    // through it. The caret then keeps its row and goes to the column now at the gap, or to the
    // last one.
    cell_ = table->GetCellCovering(0, 0);
    editCellNear(row, std::min(r.LeftCol, table->ColCount() - 1));
    start_ = end_ = {};
    return true;
}

bool TRVEditor::DeleteTable() {
    TCustomRVData* data = nullptr;
    int itemNo = 0;
    if (!tablePlace(data, itemNo)) return false;
    UndoStep step(*this, TRVUndoKind::Delete);
    // The table's document becomes the edited one; the table goes like any selected item.
    cell_ = dynamic_cast<TRVTableCellData*>(data);
    cellRange_ = {};
    if (&EditedData() != data) return false;
    // An item that is not text spans offsets 0 to 1, so this range covers exactly the table.
    DeleteRange({itemNo, 0}, {itemNo, 1});
    return true;
}

bool TRVEditor::SelectTable() {
    TRVTableItemInfo* table = EditedTable();
    if (!table) return false;
    SetCellSelection(0, 0, table->RowCount() - 1, table->ColCount() - 1);
    return true;
}

bool TRVEditor::SelectRows() {
    TRVTableItemInfo* table = EditedTable();
    const TRVCellRange r = SelectedRange();
    if (!table || r.Empty()) return false;
    SetCellSelection(r.TopRow, 0, r.BottomRow, table->ColCount() - 1);
    return true;
}

bool TRVEditor::SelectCols() {
    TRVTableItemInfo* table = EditedTable();
    const TRVCellRange r = SelectedRange();
    if (!table || r.Empty()) return false;
    SetCellSelection(0, r.LeftCol, table->RowCount() - 1, r.RightCol);
    return true;
}

bool TRVEditor::SelectCell() {
    const TRVCellRange r = SelectedRange();
    if (!EditedTable() || r.Empty()) return false;
    int row = 0, col = 0;
    EditedCellPosition(row, col);
    // One place is enough, as SetCellSelection grows it over a merged cell. The result is an
    // explicit range, which stands for the whole cell instead of the text selected in it.
    SetCellSelection(row, col, row, col);
    return true;
}

// Needs an explicit range; the edited cell alone does not do. The cells are counted, not the
// places, so a range filled by one merged cell cannot be merged again.
bool TRVEditor::CanMergeCells() const {
    return EditedTable() && !cellRange_.Empty() && SelectedCells().size() > 1;
}

bool TRVEditor::MergeCells() {
    if (!CanMergeCells()) return false;
    TRVTableItemInfo* table = EditedTable();
    const TRVCellRange r = cellRange_;
    UndoStep step(*this, TRVUndoKind::Other);
    const std::vector<TRVTableCellData*> cells = SelectedCells();
    // The top-left cell survives and collects the contents of the others in row order.
    TRVTableCellData* target = cells.front();
    bool targetEmpty = cellIsEmpty(*target);
    for (size_t i = 1; i < cells.size(); ++i) {
        TRVTableCellData* from = cells[i];
        if (cellIsEmpty(*from)) continue;
        // The target's empty text goes when the first real content arrives, or the merged cell
        // would begin with a blank paragraph.
        if (targetEmpty) target->Items.clear();
        for (auto& item : from->Items) {
            // Content joining existing text has to start a paragraph of its own, or it would run
            // on in the target's last line.
            if (&item == &from->Items.front() && !targetEmpty) item->SetSameAsPrev(false);
            // Documents nested in a moved item, such as the cells of an inner table, must name the
            // new cell as their parent: tablePlace follows Parent to find a table.
            for (TCustomRVData* sub : item->GetSubRVDataList()) sub->Parent = target;
            target->Items.push_back(std::move(item));
        }
        // The moves left null pointers behind, so the list is emptied before the table handles
        // these cells.
        from->Items.clear();
        targetEmpty = false;
    }
    table->MergeCells(r.TopRow, r.LeftCol, r.RightCol - r.LeftCol + 1, r.BottomRow - r.TopRow + 1);
    cell_ = target;
    cellRange_ = {};
    start_ = end_ = {};
    return true;
}

bool TRVEditor::SplitCells(int rows, int cols) {
    TRVTableItemInfo* table = EditedTable();
    int row = 0, col = 0;
    if (!table || rows < 1 || cols < 1 || !EditedCellPosition(row, col)) return false;
    // Splitting a cell that is not merged into one by one would change nothing, so no undo step is
    // made. A merged cell goes on even with 1 and 1.
    if (rows == 1 && cols == 1 && cell_->RowSpan == 1 && cell_->ColSpan == 1) return false;
    UndoStep step(*this, TRVUndoKind::Other);
    table->SplitCell(row, col, rows, cols);
    cellRange_ = {};
    return true;
}

bool TRVEditor::SortTable(int col, bool ascending, bool skipFirstRow) {
    TRVTableItemInfo* table = EditedTable();
    TRVCellRange r = SelectedRange();
    if (!table || r.Empty() || col < 0 || col >= table->ColCount()) return false;
    // A range within a single row, or none at all, means the whole table. Only the rows of r are
    // used from here on; the key column comes from col.
    if (cellRange_.Empty() || r.TopRow == r.BottomRow) r = {0, 0, table->RowCount() - 1, 0};
    if (skipFirstRow) ++r.TopRow;
    if (r.TopRow >= r.BottomRow) return false;
    // Rows are moved whole: no merged cell may cross the rows sorted or their edges.
    for (int rr = r.TopRow; rr <= r.BottomRow; ++rr)
        for (int c = 0; c < table->ColCount(); ++c) {
            int top = 0;
            const TRVTableCellData* cell = table->GetCellCovering(rr, c, &top);
            // Merging across columns is allowed, since such a cell moves along with its row.
            if (cell && (cell->RowSpan > 1 || top != rr)) return false;
        }
    UndoStep step(*this, TRVUndoKind::Other);
    std::vector<std::pair<QString, TRVTableRow>> keyed;
    for (int rr = r.TopRow; rr <= r.BottomRow; ++rr) {
        const TRVTableCellData* key = table->GetCellCovering(rr, col);
        // The key is copied out as text before sorting, as the row itself moves into the pair and
        // leaves its place in the table empty until the rows are put back.
        keyed.emplace_back(key ? cellText(*key) : QString(), std::move(table->Rows[size_t(rr)]));
    }
    // Rows with equal keys keep their order in both directions, because descending turns the
    // comparison round instead of reversing the result. Keys compare as text by locale, so "10"
    // may come before "9".
    std::stable_sort(keyed.begin(), keyed.end(), [ascending](const auto& a, const auto& b) {
        const int cmp = QString::localeAwareCompare(a.first, b.first);
        return ascending ? cmp < 0 : cmp > 0;
    });
    for (int rr = r.TopRow; rr <= r.BottomRow; ++rr)
        table->Rows[size_t(rr)] = std::move(keyed[size_t(rr - r.TopRow)].second);
    cellRange_ = {};
    return true;
}

bool TRVEditor::TableToText() {
    TCustomRVData* data = nullptr;
    int itemNo = 0;
    if (!tablePlace(data, itemNo)) return false;
    TRVTableItemInfo* table = EditedTable();
    UndoStep step(*this, TRVUndoKind::Other);
    std::vector<std::unique_ptr<TCustomRVItemInfo>> items;
    // The last text style met, carried across cells and rows; tabs ahead of any text take style 0.
    int styleNo = 0;
    for (int r = 0; r < table->RowCount(); ++r) {
        bool first = true;
        for (int c = 0; c < table->ColCount(); ++c) {
            TRVTableCellData* cell = table->Cell(r, c);
            if (!cell) continue;
            if (!first) {
                // Cells of a row are parted by a tab in the style of the text before it.
                auto tab = std::make_unique<TRVTabItemInfo>(data);
                tab->TextStyleNo = styleNo;
                tab->ParaNo = items.back()->ParaNo;
                tab->SetSameAsPrev(true);
                items.push_back(std::move(tab));
            }
            for (size_t i = 0; i < cell->Items.size(); ++i) {
                std::unique_ptr<TCustomRVItemInfo> item = std::move(cell->Items[i]);
                if (i == 0) {
                    // The first cell of a row starts a new paragraph, and later cells continue it
                    // behind their tab, taking its paragraph style. Further items keep their own
                    // flag, so a cell with two paragraphs still breaks the line.
                    item->SetSameAsPrev(!first);
                    if (!first) item->ParaNo = items.back()->ParaNo;
                }
                if (item->StyleNo >= 0) styleNo = item->StyleNo;
                for (TCustomRVData* sub : item->GetSubRVDataList()) sub->Parent = data;
                items.push_back(std::move(item));
            }
            first = false;
        }
    }
    // The first line keeps the page break the table had.
    const bool pageBreak = data->GetItem(itemNo)->PageBreakBefore();
    // Editing leaves the cell before DeleteItems destroys the table with it. The cast gives the
    // outer cell for a nested table, and null when the table does not lie in a cell.
    cell_ = dynamic_cast<TRVTableCellData*>(data);
    cellRange_ = {};
    data->DeleteItems(itemNo, 1);
    // The document gets at least one empty text item, so the caret set below has an item to stand
    // in.
    if (items.empty()) {
        auto empty = std::make_unique<TRVTextItemInfo>(data);
        empty->ItemOptions.Include(rvioUnicode);
        items.push_back(std::move(empty));
    }
    if (pageBreak) items.front()->SetPageBreakBefore(true);
    const int count = int(items.size());
    data->Items.insert(data->Items.begin() + itemNo, std::make_move_iterator(items.begin()),
                       std::make_move_iterator(items.end()));
    // What followed the table must begin its own paragraph and not join the last row's text.
    if (itemNo + count < data->ItemCount()) data->GetItem(itemNo + count)->SetSameAsPrev(false);
    SetCaret(itemNo + count - 1, ItemEndOffset(itemNo + count - 1));
    return true;
}

bool TRVEditor::SplitTable() {
    TCustomRVData* data = nullptr;
    int itemNo = 0, row = 0, col = 0;
    // The edited row becomes the first of the lower table, so row 0 is refused: nothing would be
    // left above.
    if (!tablePlace(data, itemNo) || !EditedCellPosition(row, col) || row == 0) return false;
    TRVTableItemInfo* table = EditedTable();
    for (int c = 0; c < table->ColCount(); ++c) {
        int top = 0;
        // A merged cell that starts above the split and reaches into this row would be cut in two.
        if (table->GetCellCovering(row, c, &top) && top < row) return false;
    }
    UndoStep step(*this, TRVUndoKind::Other);
    // The whole table is copied and each half then loses the other's rows. Splitting five rows at
    // row 2 leaves rows 0 to 1 in the old table and 2 to 4 in the copy.
    std::unique_ptr<TCustomRVItemInfo> copy = table->Clone();
    auto* lower = static_cast<TRVTableItemInfo*>(copy.get());
    lower->DeleteRows(0, row);
    lower->SetSameAsPrev(false);
    // The copy took over the table's page break, which belongs to the upper half alone.
    lower->ItemOptions.Exclude(rvioPageBreakBefore);
    table->DeleteRows(row, table->RowCount() - row);
    data->Items.insert(data->Items.begin() + itemNo + 1, std::move(copy));
    // The old edited cell went with the rows deleted above, so its counterpart in the lower table
    // takes over.
    cell_ = lower->GetCellCovering(0, col);
    cellRange_ = {};
    start_ = end_ = {};
    return true;
}

bool TRVEditor::SetCellBorders(int sides, bool visible) {
    const std::vector<TRVTableCellData*> cells = SelectedCells();
    if (cells.empty()) return false;
    UndoStep step(*this, TRVUndoKind::Other);
    for (TRVTableCellData* cell : cells) {
        TRVBooleanRect& b = cell->VisibleBorders;
        // Sides is a set of bits: those not named keep their present visibility, so one call can
        // change the left and top borders alone.
        if (sides & rvcsLeft) b.Left = visible;
        if (sides & rvcsTop) b.Top = visible;
        if (sides & rvcsRight) b.Right = visible;
        if (sides & rvcsBottom) b.Bottom = visible;
    }
    return true;
}

bool TRVEditor::SetCellColor(TColor color) {
    const std::vector<TRVTableCellData*> cells = SelectedCells();
    // Only empty outside a table; without a range the edited cell alone is coloured.
    if (cells.empty()) return false;
    UndoStep step(*this, TRVUndoKind::Other);
    for (TRVTableCellData* cell : cells) cell->Color = color;
    return true;
}

bool TRVEditor::SetCellVAlign(TRVCellVAlign align) {
    const std::vector<TRVTableCellData*> cells = SelectedCells();
    if (cells.empty()) return false;
    UndoStep step(*this, TRVUndoKind::Other);
    for (TRVTableCellData* cell : cells) cell->VAlign = align;
    return true;
}

}  // namespace fxn
