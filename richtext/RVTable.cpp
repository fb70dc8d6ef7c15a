// Tables: cells, spans, column widths and the table stream.
#include "richtext/RVTable.h"

#include <numeric>

#include "richtext/RVFInternal.h"
#include "richtext/RVPersist.h"
#include "richtext/RVStreamUtils.h"

namespace fxn {

// The table is a plain back pointer. Parent is left to the caller, which sets it as Resize,
// NewCell and LoadTableStream do.
TRVTableCellData::TRVTableCellData(TRVTableItemInfo* table) {
    OwnerItem = table;
}

// Takes over the look and the spans, but not the items, OwnerItem, Parent or EndCheckpoint.
// Because RowSpan and ColSpan come along, a caller filling a single place has to set them back to
// 1, or the new cell would claim places that belong to others.
void TRVTableCellData::CopyPropertiesFrom(const TRVTableCellData& o) {
    Color = o.Color, BorderColor = o.BorderColor, BorderLightColor = o.BorderLightColor,
    Opacity = o.Opacity;
    BestWidth = o.BestWidth, BestHeight = o.BestHeight, VisibleBorders = o.VisibleBorders,
    VAlign = o.VAlign;
    BackgroundStyle = o.BackgroundStyle, BackgroundImageFileName = o.BackgroundImageFileName;
    BackgroundImage = o.BackgroundImage, Hint = o.Hint, Rotation = o.Rotation, Tag = o.Tag,
    Options = o.Options;
    RowSpan = o.RowSpan, ColSpan = o.ColSpan, UnknownProps = o.UnknownProps;
}

TRVTableItemInfo::TRVTableItemInfo(TCustomRVData* rvData, int rows, int cols)
    : TRVNonTextItemInfo(rvData), ownerData_(rvData) {
    // ownerData_ is already set when Resize runs, which hands it to the new cells as their Parent.
    StyleNo = rvsTable;
    Resize(rows, cols);
}

TRVTableRow::TRVTableRow(const TRVTableRow& o) {
    *this = o;
}

// Copies cell by cell, as the cells are held by unique pointers. An empty place stays empty: the
// index of a cell is its column, and closing the gaps that merged cells leave would shift the
// later ones. The copies still name the source's table as OwnerItem; TRVTableItemInfo::Clone
// corrects that.
TRVTableRow& TRVTableRow::operator=(const TRVTableRow& o) {
    // In a self-assignment the clear below would destroy the cells about to be copied.
    if (this == &o) return *this;
    Cells.clear();
    for (const auto& cell : o.Cells) {
        if (!cell) {
            Cells.emplace_back();
            continue;
        }
        auto copy =
            std::make_unique<TRVTableCellData>(static_cast<TRVTableItemInfo*>(cell->OwnerItem));
        copy->CopyPropertiesFrom(*cell);
        copy->Parent = cell->Parent;
        for (const auto& item : cell->Items) {
            copy->Items.push_back(item->Clone());
            // What the copied items hold (a table, a note) belongs to the copy, not to the cell
            // copied, which may go first.
            for (TCustomRVData* sub : copy->Items.back()->GetSubRVDataList())
                sub->Parent = copy.get();
        }
        if (cell->EndCheckpoint)
            copy->EndCheckpoint = std::make_unique<TRVCPInfo>(*cell->EndCheckpoint);
        Cells.push_back(std::move(copy));
    }
    VAlign = o.VAlign, VAlignValue = o.VAlignValue, PageBreakBefore = o.PageBreakBefore,
    KeepTogether = o.KeepTogether;
    return *this;
}

// The copy constructor duplicates the rows through TRVTableRow, whose cells still point to this
// table, so each one is redirected to the new table before it is handed out. Parent keeps the
// source's document.
std::unique_ptr<TCustomRVItemInfo> TRVTableItemInfo::Clone() const {
    auto t = std::unique_ptr<TRVTableItemInfo>(new TRVTableItemInfo(*this));
    for (auto& row : t->Rows)
        for (auto& cell : row.Cells)
            if (cell) cell->OwnerItem = t.get();
    return t;
}

// Rebuilds the grid from nothing: earlier cells and their contents are dropped. Without rows the
// column count is 0 as well, and DeleteRows and DeleteCols keep to the same rule.
void TRVTableItemInfo::Resize(int rows, int cols) {
    Rows.clear();
    colCount_ = rows > 0 ? qMax(0, cols) : 0;
    for (int r = 0; r < rows; ++r) {
        TRVTableRow row;
        for (int c = 0; c < colCount_; ++c) {
            auto cell = std::make_unique<TRVTableCellData>(this);
            cell->Parent = ownerData_;
            // A new cell starts with one empty text item in text style 0 and paragraph style 0, so
            // it is not without items.
            cell->AddText(QString(), 0, 0);
            row.Cells.push_back(std::move(cell));
        }
        Rows.push_back(std::move(row));
    }
}

// Merges a block into its top left cell, the column span being passed before the row span. The
// first pass only checks, so a refused merge leaves the table unchanged; the second empties the
// other places, which drops the contents of their cells.
bool TRVTableItemInfo::MergeCells(int row, int col, int colSpan, int rowSpan) {
    if (row < 0 || col < 0 || colSpan < 1 || rowSpan < 1 || row + rowSpan > RowCount() ||
        col + colSpan > ColCount())
        return false;
    for (int r = row; r < row + rowSpan; ++r)
        for (int c = col; c < col + colSpan; ++c) {
            int top, left;
            TRVTableCellData* cov = GetCellCovering(r, c, &top, &left);
            if (!cov) return false;
            // Each cell touched must lie wholly inside the block. With a block at row 1, a cell
            // starting at row 0 and reaching into it is refused, as it would be cut in two. The
            // same test guarantees that the block's own corner holds a cell, so target below is
            // not null.
            if (top < row || left < col || top + cov->RowSpan > row + rowSpan ||
                left + cov->ColSpan > col + colSpan)
                return false;
        }
    TRVTableCellData* target = Cell(row, col);
    for (int r = row; r < row + rowSpan; ++r)
        for (int c = col; c < col + colSpan; ++c)
            if ((r != row || c != col) && Rows[size_t(r)].Cells[size_t(c)])
                Rows[size_t(r)].Cells[size_t(c)].reset();
    target->ColSpan = colSpan;
    target->RowSpan = rowSpan;
    return true;
}

// Makes a 1 by 1 cell that is not yet placed in the grid; the caller puts it into a slot. The
// const_cast is needed because the cell keeps a changeable pointer to its table while this method
// itself changes nothing.
std::unique_ptr<TRVTableCellData> TRVTableItemInfo::NewCell() const {
    auto cell = std::make_unique<TRVTableCellData>(const_cast<TRVTableItemInfo*>(this));
    // The document holding the table now, as its cells know it: a copied table's first owner
    // may be gone.
    cell->Parent = ownerData_;
    // The first cell with a Parent decides, and found also ends the outer loop. ownerData_ remains
    // the answer only when no cell has one.
    for (size_t r = 0, found = 0; r < Rows.size() && !found; ++r)
        for (const auto& other : Rows[r].Cells)
            if (other && other->Parent) {
                cell->Parent = other->Parent;
                found = 1;
                break;
            }
    cell->AddText(QString(), 0, 0);
    return cell;
}

// Inserts rows before index, which is clamped to 0..RowCount(), so RowCount() appends. A table
// without columns is left as it is. All lookups use the old row numbers, so the new rows are built
// aside and moved in last.
void TRVTableItemInfo::InsertRows(int index, int count) {
    index = qBound(0, index, RowCount());
    if (count <= 0 || colCount_ == 0) return;
    // Spans that start above the new rows and reach below them grow over them.
    std::vector<bool> covered(size_t(colCount_), false);
    // At the top and bottom edges no span can cross the insertion point, so only inner positions
    // are checked.
    if (index > 0 && index < RowCount())
        for (int c = 0; c < colCount_;) {
            int top = 0, left = 0;
            TRVTableCellData* cov = GetCellCovering(index, c, &top, &left);
            const int span = cov ? cov->ColSpan : 1;
            // A cell spanning rows 0 to 2 has top 0. Inserting 2 rows at 1 raises its RowSpan from
            // 3 to 5, and its columns are marked so that the new rows leave those places empty.
            if (cov && top < index) {
                cov->RowSpan += count;
                for (int k = left; k < left + span && k < colCount_; ++k) covered[size_t(k)] = true;
            }
            // Stepping past the whole span makes sure that a wide cell grows once, not once per
            // column.
            c = cov ? left + span : c + 1;
        }
    // The new cells take their look from the row being pushed down, or from the last row when
    // appending.
    const int model = index < RowCount() ? index : index - 1;
    std::vector<TRVTableRow> rows(static_cast<size_t>(count));
    for (TRVTableRow& row : rows)
        for (int c = 0; c < colCount_; ++c) {
            if (covered[size_t(c)]) {
                row.Cells.emplace_back();
                continue;
            }
            std::unique_ptr<TRVTableCellData> cell = NewCell();
            if (model >= 0)
                if (TRVTableCellData* like = GetCellCovering(model, c)) {
                    cell->CopyPropertiesFrom(*like);
                    // The copied spans belong to the model cell; the new one fills just its own
                    // place.
                    cell->RowSpan = cell->ColSpan = 1;
                }
            row.Cells.push_back(std::move(cell));
        }
    Rows.insert(Rows.begin() + index, std::make_move_iterator(rows.begin()),
                std::make_move_iterator(rows.end()));
}

// Inserts columns before index, clamped to 0..colCount_, working row by row from the top. The
// order matters: a new cell placed in an upper row may span downwards, and the lower rows find it
// through GetCellCovering and leave their places empty. colCount_ is raised after all rows have
// been widened.
void TRVTableItemInfo::InsertCols(int index, int count) {
    index = qBound(0, index, colCount_);
    if (count <= 0 || RowCount() == 0) return;
    const int model = index < colCount_ ? index : index - 1;
    for (int r = 0; r < RowCount(); ++r) {
        int top = 0, left = 0;
        TRVTableCellData* cov =
            index > 0 && index < colCount_ ? GetCellCovering(r, index, &top, &left) : nullptr;
        // A cell starting left of the insertion point and reaching over it is widened instead of
        // being split. Its ColSpan grows only in the row where it starts, since the rows below
        // meet the same cell again. The added slots stay empty in all of them.
        const bool crossing = cov && left < index;
        if (crossing && top == r) cov->ColSpan += count;
        auto& cells = Rows[size_t(r)].Cells;
        std::vector<std::unique_ptr<TRVTableCellData>> added(static_cast<size_t>(count));
        if (!crossing) {
            TRVTableCellData* like = model >= 0 ? GetCellCovering(r, model, &top) : nullptr;
            // A cell spanning rows down the model column: the new cells span the same rows.
            if (like && top < r) {
                cells.insert(cells.begin() + index, std::make_move_iterator(added.begin()),
                             std::make_move_iterator(added.end()));
                continue;
            }
            for (auto& cell : added) {
                cell = NewCell();
                if (like) {
                    cell->CopyPropertiesFrom(*like);
                    // Only the column span is reset. The row span is kept on purpose: beside a
                    // model cell spanning rows 0 to 2, the new cell also spans three rows, and
                    // rows 1 and 2 take the branch above and get empty slots.
                    cell->ColSpan = 1;
                }
            }
        }
        cells.insert(cells.begin() + index, std::make_move_iterator(added.begin()),
                     std::make_move_iterator(added.end()));
    }
    colCount_ += count;
}

// Removes rows after shortening the spans that touch them, index and count being clamped to the
// table. The spans have to be settled first, because erasing the rows destroys every cell still
// stored in them.
void TRVTableItemInfo::DeleteRows(int index, int count) {
    index = qBound(0, index, RowCount());
    count = qBound(0, count, RowCount() - index);
    if (count == 0) return;
    const int end = index + count;
    for (int c = 0; c < colCount_; ++c)
        for (int r = 0; r < RowCount(); ++r) {
            TRVTableCellData* cell = Cell(r, c);
            if (!cell) continue;
            const int last = r + cell->RowSpan;  // one past
            // Counts the deleted rows this cell covers. Deleting rows 1 and 2 gives end 3; a cell
            // in row 0 with RowSpan 4 overlaps by 3 - 1 = 2 and keeps RowSpan 2. A cell lying
            // wholly in the range drops to 0 and goes with its row.
            const int overlap = qMax(0, qMin(last, end) - qMax(r, index));
            if (overlap == 0) continue;
            cell->RowSpan -= overlap;
            // A cell starting in the deleted rows that reaches below moves to the first kept row.
            if (r >= index && cell->RowSpan > 0)
                Rows[size_t(end)].Cells[size_t(c)] = std::move(Rows[size_t(r)].Cells[size_t(c)]);
        }
    Rows.erase(Rows.begin() + index, Rows.begin() + end);
    if (Rows.empty()) colCount_ = 0;
}

// Works like DeleteRows across each row: shorten the spans, move a surviving cell to the first
// kept column, then erase. A cell spanning several rows is stored only in its first row, so it is
// adjusted once.
void TRVTableItemInfo::DeleteCols(int index, int count) {
    index = qBound(0, index, colCount_);
    count = qBound(0, count, colCount_ - index);
    if (count == 0) return;
    const int end = index + count;
    for (TRVTableRow& row : Rows) {
        for (int c = 0; c < colCount_; ++c) {
            TRVTableCellData* cell = row.Cells[size_t(c)].get();
            if (!cell) continue;
            const int overlap = qMax(0, qMin(c + cell->ColSpan, end) - qMax(c, index));
            if (overlap == 0) continue;
            cell->ColSpan -= overlap;
            if (c >= index && cell->ColSpan > 0)
                row.Cells[size_t(end)] = std::move(row.Cells[size_t(c)]);
        }
        row.Cells.erase(row.Cells.begin() + index, row.Cells.begin() + end);
    }
    colCount_ -= count;
    // Rows without columns are not kept, so an emptied table has both counts at 0.
    if (colCount_ == 0) Rows.clear();
}

// Gives each place under a merged cell a cell of its own. The text stays in the top left one; the
// others are empty but look the same. A cell that is not merged passes through unchanged and also
// returns true, while a covered place returns false.
bool TRVTableItemInfo::UnmergeCell(int row, int col) {
    if (row < 0 || col < 0 || row >= RowCount() || col >= colCount_) return false;
    TRVTableCellData* cell = Cell(row, col);
    if (!cell) return false;
    // The extent is taken before the spans are reset, and limited to the grid so that the loops
    // cannot index past it.
    const int rows = qMin(cell->RowSpan, RowCount() - row);
    const int cols = qMin(cell->ColSpan, colCount_ - col);
    // This has to come before the copying below, so that the new cells receive spans of 1.
    cell->RowSpan = cell->ColSpan = 1;
    for (int r = row; r < row + rows; ++r)
        for (int c = col; c < col + cols; ++c) {
            auto& slot = Rows[size_t(r)].Cells[size_t(c)];
            if (slot) continue;
            slot = NewCell();
            slot->CopyPropertiesFrom(*cell);
        }
    return true;
}

// Splits a cell into rows by cols parts. Where the cell spans too few columns or rows, the grid is
// first extended and the neighbours are stretched over the addition. Then the whole block is
// broken into single places and merged again into equal or nearly equal parts. The original text
// stays in the top left part.
bool TRVTableItemInfo::SplitCell(int row, int col, int rows, int cols) {
    if (row < 0 || col < 0 || row >= RowCount() || col >= colCount_ || rows < 1 || cols < 1)
        return false;
    TRVTableCellData* cell = Cell(row, col);
    if (!cell) return false;
    // rs and cs are the rows and columns the cell really occupies; only what is missing beyond
    // them is added.
    const int rs = qMin(cell->RowSpan, RowCount() - row);
    const int cs = qMin(cell->ColSpan, colCount_ - col);
    if (cols > cs) {
        // New columns after the cell: the cells beside them in other rows span them.
        const int extra = cols - cs;
        for (int r = 0; r < RowCount(); ++r) {
            if (r >= row && r < row + rs) continue;
            int top = 0;
            // Looks at the cell's last column in the other rows, as whatever lies there must reach
            // over the new columns. Splitting cell (0,0) of a 2 by 2 table into two columns gives
            // cell (1,0) a ColSpan of 2. The test for top == r widens a cell spanning several rows
            // only once.
            TRVTableCellData* cov = GetCellCovering(r, col + cs - 1, &top);
            if (cov && top == r) cov->ColSpan += extra;
        }
        for (int r = 0; r < RowCount(); ++r) {
            auto& cells = Rows[size_t(r)].Cells;
            for (int k = 0; k < extra; ++k) {
                std::unique_ptr<TRVTableCellData> added;
                // Only the first row of the split cell receives real cells. The slots of its other
                // rows are covered from there, and those of the remaining rows by the cells
                // widened above.
                if (r >= row && r < row + rs && r == row) {
                    added = NewCell();
                    added->CopyPropertiesFrom(*cell);
                    added->ColSpan = 1;
                }
                cells.insert(cells.begin() + col + cs + k, std::move(added));
            }
        }
        colCount_ += extra;
    }
    // The block is now this wide, including any columns just added, so the loops below leave its
    // columns out when they stretch the neighbours.
    const int width = qMax(cs, cols);
    if (rows > rs) {
        const int extra = rows - rs;
        for (int c = 0; c < colCount_; ++c) {
            if (c >= col && c < col + width) continue;
            int left = 0, top = 0;
            // The cells level with the block's last row grow downwards over the new rows. Testing
            // left == c lets a cell spanning several columns grow only once.
            TRVTableCellData* cov = GetCellCovering(row + rs - 1, c, &top, &left);
            if (cov && left == c) cov->RowSpan += extra;
        }
        std::vector<TRVTableRow> added(static_cast<size_t>(extra));
        for (TRVTableRow& r : added) {
            // The slots outside the block stay empty, being covered by the cells just lengthened.
            r.Cells.resize(size_t(colCount_));
            for (int c = col; c < col + width; ++c) {
                r.Cells[size_t(c)] = NewCell();
                r.Cells[size_t(c)]->CopyPropertiesFrom(*cell);
                r.Cells[size_t(c)]->RowSpan = r.Cells[size_t(c)]->ColSpan = 1;
            }
        }
        Rows.insert(Rows.begin() + row + rs, std::make_move_iterator(added.begin()),
                    std::make_move_iterator(added.end()));
    }
    const int height = qMax(rs, rows);
    // The new cells of the added columns in the cell's first row span its rows.
    for (int c = col + cs; c < col + width; ++c)
        if (TRVTableCellData* addedCell = Cell(row, c)) addedCell->RowSpan = rs;
    // Every place of the grown block becomes a cell, then the parts are merged back.
    for (int c = col; c < col + width; ++c)
        if (Cell(row, c)) UnmergeCell(row, c);
    for (int r = row; r < row + height; ++r)
        for (int c = col; c < col + width; ++c)
            if (Cell(r, c)) UnmergeCell(r, c);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            // Integer division spreads the places without gaps or overlaps. A block 3 columns wide
            // split into 2 gives columns 0..1 and 1..3, that is widths 1 and 2. As width is at
            // least cols and height at least rows, each part gets one place or more.
            const int r0 = row + i * height / rows, r1 = row + (i + 1) * height / rows;
            const int c0 = col + j * width / cols, c1 = col + (j + 1) * width / cols;
            if (r1 - r0 > 1 || c1 - c0 > 1) MergeCells(r0, c0, c1 - c0, r1 - r0);
        }
    return true;
}

// Finds the cell whose rectangle contains a place, looking left along the row and then in the rows
// above. A cell at (1,2) with RowSpan 2 and ColSpan 3 covers (2,4), as 1 + 2 > 2 and 2 + 3 > 4.
// Without a match the result is null and topRow and leftCol keep their values, so callers
// initialise them.
TRVTableCellData* TRVTableItemInfo::GetCellCovering(int row, int col, int* topRow,
                                                    int* leftCol) const {
    for (int r = row; r >= 0; --r)
        for (int c = col; c >= 0; --c) {
            TRVTableCellData* cell = Cell(r, c);
            if (cell && r + cell->RowSpan > row && c + cell->ColSpan > col) {
                if (topRow) *topRow = r;
                if (leftCol) *leftCol = c;
                return cell;
            }
        }
    return nullptr;
}

// Computes the column widths without borders and gaps. Single cells state their wishes first, then
// spanning cells raise them where they fall short, and finally the wishes are fitted to the space.
// A positive BestWidth is a length, a negative one a percentage and 0 no wish: -50 in a document
// 600 wide gives a table of 300.
std::vector<int> TRVTableItemInfo::GetColumnWidths(int documentWidth) const {
    int n = ColCount();
    std::vector<int> widths(size_t(n), 0);
    if (n == 0) return widths;
    int tableWidth = BestWidth > 0   ? BestWidth
                     : BestWidth < 0 ? documentWidth * -BestWidth / 100
                                     : documentWidth;
    // For a 300 wide table with 3 columns, BorderWidth 1 and both spacings 2, this leaves 300 - 2
    // - 4 - 4 = 290 for the cells.
    int space = qMax(0, tableWidth - 2 * BorderWidth - 2 * BorderHSpacing - (n - 1) * CellHSpacing);
    // A cell's percentage refers to the space left for the columns, not to the table's outer
    // width.
    auto request = [&](int best) { return best > 0 ? best : best < 0 ? space * -best / 100 : 0; };
    std::vector<double> req(size_t(n), 0);
    for (int r = 0; r < RowCount(); ++r)
        for (int c = 0; c < n; ++c) {
            TRVTableCellData* cell = Cell(r, c);
            // The widest wish in a column wins.
            if (cell && cell->ColSpan == 1)
                req[size_t(c)] = qMax(req[size_t(c)], double(request(cell->BestWidth)));
        }
    // Needs the finished single-cell wishes from the loop above, because a spanning cell adds only
    // what its columns lack.
    for (int r = 0; r < RowCount(); ++r)
        for (int c = 0; c < n; ++c) {
            TRVTableCellData* cell = Cell(r, c);
            if (!cell || cell->ColSpan < 2) continue;
            int span = qMin(cell->ColSpan, n - c);
            double have = 0;
            for (int k = c; k < c + span; ++k) have += req[size_t(k)];
            // The gaps inside the span count as width already present. Wishing 100 over columns of
            // 30 and 20 with a gap of 2, the cell has 52, so each column gains 24: 54 + 44 + 2 =
            // 100.
            have += double(span - 1) * CellHSpacing;
            double want = request(cell->BestWidth);
            if (want > have)
                for (int k = c; k < c + span; ++k) req[size_t(k)] += (want - have) / span;
        }
    double total = std::accumulate(req.begin(), req.end(), 0.0);
    int unrequested = int(std::count(req.begin(), req.end(), 0.0));
    // Wishes exceeding the space are scaled down in proportion. Otherwise columns without a wish
    // share the rest equally: with 290 and wishes of 100, 0 and 0 they get 95 each. When all
    // columns have wishes, these are stretched to fill the space.
    if (total > space && total > 0) {
        for (double& w : req) w = w * space / total;
    } else if (unrequested > 0) {
        double share = (space - total) / unrequested;
        for (double& w : req)
            if (w == 0) w = share;
    } else if (total > 0) {
        for (double& w : req) w = w * space / total;
    }
    // Each width is cut to an integer and the last column takes the remainder, so the sum is
    // exactly the space: 100 over three equal columns becomes 33, 33 and 34.
    qint64 sum = 0;
    for (int c = 0; c < n; ++c)
        sum += widths[size_t(c)] = int(qBound(0.0, req[size_t(c)], double(space)));
    widths[size_t(n - 1)] += int(space - sum);
    return widths;
}

bool TRVTableItemInfo::GetBoolValue(TRVItemBoolProperty prop) const {
    switch (prop) {
        case rvbpFullWidth:
        case rvbpHasSubRVData:
        case rvbpRequiresRVFLines:
            return true;
        case rvbpDocXInRun:
            return false;
        default:
            return TRVNonTextItemInfo::GetBoolValue(prop);
    }
}

// Lists the cells row by row, leaving out the empty slots of merged places. The pointers are
// borrowed from the grid and stay valid only while the cells do.
std::vector<TCustomRVData*> TRVTableItemInfo::GetSubRVDataList() {
    std::vector<TCustomRVData*> out;
    for (auto& row : Rows)
        for (auto& cell : row.Cells)
            if (cell) out.push_back(cell.get());
    return out;
}

bool TRVTableItemInfo::GetExtraStrProperty(TRVExtraItemStrProperty prop, QString& v) const {
    // The comma expression stores the name and then yields true as the result.
    if (prop == rvespImageFileName) return v = BackgroundImageFileName, true;
    return TRVNonTextItemInfo::GetExtraStrProperty(prop, v);
}
bool TRVTableItemInfo::SetExtraStrProperty(TRVExtraItemStrProperty prop, const QString& v) {
    if (prop == rvespImageFileName) return BackgroundImageFileName = v, true;
    return TRVNonTextItemInfo::SetExtraStrProperty(prop, v);
}
// SaveRVF puts this count into the item's header, so it has to agree with the lines
// SaveRVFExtraProperties writes. A property added to one needs the same condition in the other.
int TRVTableItemInfo::GetRVFExtraPropertyCount() const {
    return TRVNonTextItemInfo::GetRVFExtraPropertyCount() + !BackgroundImageFileName.isEmpty();
}
void TRVTableItemInfo::SaveRVFExtraProperties(QIODevice& s) const {
    if (!Hint.isEmpty()) RVFWriteStrProp(s, "hint", Hint);
    if (DeleteProtect) RVFWriteIntProp(s, "unremovable", 1);
    if (Hidden) RVFWriteIntProp(s, "hidden", 1);
    if (!BackgroundImageFileName.isEmpty()) RVFWriteStrProp(s, "filename", BackgroundImageFileName);
    for (const auto& [name, value] : CustomProperties)
        StreamWriteAnsiLine(s, EncodeFieldText(name) + "=" + EncodeFieldText(value));
}

// Writes the name, the extra properties, a picture flag and the table body, in this order. The 3
// in the header's line count stands for the name, the flag and the body; ReadRVFLine counts back
// from it to find the last two.
bool TRVTableItemInfo::SaveRVF(QIODevice& stream, TCustomRVData& rvData, int, int paraNo,
                               const QString& name, TRVMultiDrawItemPart*, bool force,
                               TRVScreenAndDevice*) {
    bool pictures = rvData.GetOptions().Has(rvfoSavePicturesBody);
    QByteArray body = SaveTableStream(rvData, pictures);
    int readType = RVFBodyReadType(rvData);
    WriteRVFHeader(stream, rvData, 3 + GetRVFExtraPropertyCount(), paraNo, readType, force);
    StreamWriteAnsiLine(stream, EncodeFieldText(name));
    SaveRVFExtraProperties(stream);
    // "2" tells the reader that the background pictures are absent from the body.
    StreamWriteAnsiLine(stream, pictures ? "1" : "2");
    RVFWriteDataLine(stream, body, readType == 2);
    return true;
}

// Handles one line per call, choosing by position: the name first, the picture flag next to last,
// the body last, and the extra properties between them through the base class. A false result
// means the body could not be decoded or loaded, or holds no rows.
bool TRVTableItemInfo::ReadRVFLine(const QByteArray& line, TCustomRVData& rvData, int& readType,
                                   int lineNo, int lineCount, QString& name, TRVFReadMode& readMode,
                                   TRVFReadState& readState, bool propUTF8, bool nameUTF8,
                                   bool& styleNameUsed, int streamPPI) {
    if (lineNo == 0) {
        TRVStyle* st = rvData.GetRVStyle();
        name = DecodeFieldText(line, nameUTF8, st ? st->DefCodePage : 0);
        ItemText = name;
        return true;
    }
    if (lineNo == lineCount - 2) {
        picturesNotStored_ = line == "2";
        return true;
    }
    if (lineNo == lineCount - 1) {
        QByteArray data;
        if (!RVFDecodeDataLine(line, readType, data)) return false;
        if (!LoadTableStream(data, rvData) || RowCount() == 0) return false;
        // The flag line came just before the body, so it is known by now. Pictures that were left
        // out are requested through the document's event, the table itself with row and column -1
        // and each cell with its own position, but only where a background style is set.
        if (picturesNotStored_) {
            TRVDocument* root = rvData.GetRootDocument();
            if (root && BackgroundStyle != 0)
                BackgroundImage = root->RootEvents.RVFPictureNeeded(name, this, -1, -1, false);
            for (int r = 0; root && r < RowCount(); ++r)
                for (int c = 0; c < ColCount(); ++c)
                    if (TRVTableCellData* cell = Cell(r, c); cell && cell->BackgroundStyle != 0)
                        cell->BackgroundImage =
                            root->RootEvents.RVFPictureNeeded(QString(), this, r, c, false);
        }
        return true;
    }
    return TCustomRVItemInfo::ReadRVFLine(line, rvData, readType, lineNo, lineCount, name, readMode,
                                          readState, propUTF8, nameUTF8, styleNameUsed, streamPPI);
}

// Converts the table's own measures, then those of each cell, and then the cell contents, which
// may hold further measures.
void TRVTableItemInfo::ConvertToDifferentUnits(TRVStyleUnits from, TRVStyleUnits to, int ppi) {
    for (int* v :
         {&BorderWidth, &BorderVSpacing, &BorderHSpacing, &CellHPadding, &CellVPadding,
          &CellPadding, &CellBorderWidth, &CellVSpacing, &CellHSpacing, &VRuleWidth, &HRuleWidth})
        *v = RVConvertLength(*v, from, to, ppi);
    // Only positive values are lengths; a percentage or 0 must not be scaled.
    if (BestWidth > 0) BestWidth = RVConvertLength(BestWidth, from, to, ppi);
    for (TCustomRVData* cell : GetSubRVDataList()) {
        auto* c = static_cast<TRVTableCellData*>(cell);
        if (c->BestWidth > 0) c->BestWidth = RVConvertLength(c->BestWidth, from, to, ppi);
        if (c->BestHeight > 0) c->BestHeight = RVConvertLength(c->BestHeight, from, to, ppi);
        cell->ConvertToDifferentUnits(from, to, ppi);
    }
}

// ---- table stream ----

namespace {

// Ties a stream name to a member and its default, so that saving and loading run over the same
// list. A value equal to def is not written, and the loader then leaves the member as it was.
// Hence def has to match the value a new table starts with, or the property would change on a
// round trip.
struct IntField {
    const char* name;
    int TRVTableItemInfo::*field;
    int def;
};
const IntField kTableInts[] = {
    {"T.Color", &TRVTableItemInfo::Color, clNone},
    {"T.BorderColor", &TRVTableItemInfo::BorderColor, clBtnShadow},
    {"T.BorderLightColor", &TRVTableItemInfo::BorderLightColor, clBtnFace},
    {"T.CellBorderColor", &TRVTableItemInfo::CellBorderColor, clBtnShadow},
    {"T.CellBorderLightColor", &TRVTableItemInfo::CellBorderLightColor, clBtnFace},
    {"T.VRuleColor", &TRVTableItemInfo::VRuleColor, clWindowText},
    {"T.HRuleColor", &TRVTableItemInfo::HRuleColor, clWindowText},
    {"T.HeadingRowColor", &TRVTableItemInfo::HeadingRowColor, clNone},
    {"T.LastRowColor", &TRVTableItemInfo::LastRowColor, clNone},
    {"T.OddRowsColor", &TRVTableItemInfo::OddRowsColor, clNone},
    {"T.EvenRowsColor", &TRVTableItemInfo::EvenRowsColor, clNone},
    {"T.FirstColumnColor", &TRVTableItemInfo::FirstColumnColor, clNone},
    {"T.LastColumnColor", &TRVTableItemInfo::LastColumnColor, clNone},
    {"T.OddColumnsColor", &TRVTableItemInfo::OddColumnsColor, clNone},
    {"T.EvenColumnsColor", &TRVTableItemInfo::EvenColumnsColor, clNone},
    {"T.CellOverrideColor", &TRVTableItemInfo::CellOverrideColor, clNone},
    {"T.HeadingRowCount", &TRVTableItemInfo::HeadingRowCount, 0},
    {"T.RowBandSize", &TRVTableItemInfo::RowBandSize, 1},
    {"T.ColBandSize", &TRVTableItemInfo::ColBandSize, 1},
    {"T.Opacity", &TRVTableItemInfo::Opacity, 100000},
    {"T.BackgroundStyle", &TRVTableItemInfo::BackgroundStyle, 0},
    {"T.Options", &TRVTableItemInfo::Options, 0},
    {"T.PrintOptions", &TRVTableItemInfo::PrintOptions, 0},
    {"T.BestWidth", &TRVTableItemInfo::BestWidth, 0},
    {"T.BorderWidth", &TRVTableItemInfo::BorderWidth, 0},
    {"T.BorderStyle", &TRVTableItemInfo::BorderStyle, 0},
    {"T.BorderVSpacing", &TRVTableItemInfo::BorderVSpacing, 2},
    {"T.BorderHSpacing", &TRVTableItemInfo::BorderHSpacing, 2},
    {"T.CellHPadding", &TRVTableItemInfo::CellHPadding, 1},
    {"T.CellVPadding", &TRVTableItemInfo::CellVPadding, 1},
    {"T.CellPadding", &TRVTableItemInfo::CellPadding, 1},
    {"T.CellBorderStyle", &TRVTableItemInfo::CellBorderStyle, 0},
    {"T.CellBorderWidth", &TRVTableItemInfo::CellBorderWidth, 0},
    {"T.CellVSpacing", &TRVTableItemInfo::CellVSpacing, 2},
    {"T.CellHSpacing", &TRVTableItemInfo::CellHSpacing, 2},
    {"T.VRuleWidth", &TRVTableItemInfo::VRuleWidth, 0},
    {"T.HRuleWidth", &TRVTableItemInfo::HRuleWidth, 0},
    {"T.VOutermostRule", &TRVTableItemInfo::VOutermostRule, 0},
    {"T.HOutermostRule", &TRVTableItemInfo::HOutermostRule, 0},
};

// The same scheme for the cells, with def matching the start value of a new cell.
struct CellIntField {
    const char* name;
    int TRVTableCellData::*field;
    int def;
};
const CellIntField kCellInts[] = {
    {"c.Color", &TRVTableCellData::Color, clNone},
    {"c.BorderColor", &TRVTableCellData::BorderColor, clNone},
    {"c.BorderLightColor", &TRVTableCellData::BorderLightColor, clNone},
    {"c.Opacity", &TRVTableCellData::Opacity, 100000},
    {"c.BestWidth", &TRVTableCellData::BestWidth, 0},
    {"c.BestHeight", &TRVTableCellData::BestHeight, 0},
    {"c.BackgroundStyle", &TRVTableCellData::BackgroundStyle, 0},
    {"c.Rotation", &TRVTableCellData::Rotation, 0},
    {"c.Options", &TRVTableCellData::Options, 0},
};
// Indexed by TRVCellVAlign when saving and turned back into it by position when loading, so the
// order must follow the enumeration.
const char* const kCellVAlign[] = {"rvcTop", "rvcMiddle", "rvcBottom", "rvcVDefault"};

// Sides that are true are the default and are not written.
void writeBoolRect(TRVPersistWriter& w, const QByteArray& prefix, const TRVBooleanRect& r) {
    if (!r.Left) w.PropBool((prefix + "Left").constData(), false);
    if (!r.Top) w.PropBool((prefix + "Top").constData(), false);
    if (!r.Right) w.PropBool((prefix + "Right").constData(), false);
    if (!r.Bottom) w.PropBool((prefix + "Bottom").constData(), false);
}
// Returns false without reading a value when the name is not one of the four sides, so the caller
// can still try other names or skip the value.
bool readBoolRect(TRVPersistReader& r, const QByteArray& name, const QByteArray& prefix,
                  TRVBooleanRect& rect) {
    if (!name.startsWith(prefix)) return false;
    QByteArray side = name.mid(prefix.size());
    bool* target = side == "Left"     ? &rect.Left
                   : side == "Top"    ? &rect.Top
                   : side == "Right"  ? &rect.Right
                   : side == "Bottom" ? &rect.Bottom
                                      : nullptr;
    if (!target) return false;
    *target = r.ReadBoolean();
    return true;
}

// Packs the class name, with its length in front, and the picture data; no picture gives no bytes.
// pictureFromBytes takes this apart again.
QByteArray pictureBytes(const TRVGraphic& g) {
    if (!g) return {};
    TRVPersistWriter w;
    w.WriteShortString(g->ClassName().toUtf8());
    w.WriteRaw(g->Data());
    return w.Data();
}
TRVGraphic pictureFromBytes(const QByteArray& b) {
    if (b.isEmpty()) return nullptr;
    // Read as unsigned, since a length above 127 would otherwise turn negative. With length 7 the
    // name is bytes 1 to 7 and the data starts at byte 8.
    int n = uchar(b[0]);
    if (1 + n > b.size()) throw ERVPersistError("Invalid picture");
    QString cls = QString::fromUtf8(b.mid(1, n));
    QByteArray data = b.mid(1 + n);
    QSize s = graphics::PixelSize(data);
    graphics::DecodeLimits limits;
    // A picture with too many pixels is dropped while the rest of the table still loads. The
    // product is formed in 64 bits so that large dimensions do not overflow. Data whose size
    // cannot be determined is kept.
    if (s.isValid() && qint64(s.width()) * s.height() > limits.maxPixels) return nullptr;
    return std::make_shared<TRVGraphicObject>(cls, data);
}

}  // namespace

// Writes the table as one component: properties differing from their defaults, then the cells,
// then the values per row. LoadTableStream depends on that last order, because it applies the row
// values to rows that the cells property has created.
QByteArray TRVTableItemInfo::SaveTableStream(TCustomRVData& rvData, bool picturesInside) const {
    TRVPersistWriter w;
    w.WriteSignature();
    w.WriteComponentHeader("TRVTableSW", "");
    for (const auto& f : kTableInts)
        if (this->*f.field != f.def) w.Prop(f.name, this->*f.field);
    if (!TextRowSeparator.isEmpty()) w.PropStr("T.TextRowSeparator", TextRowSeparator);
    if (!TextColSeparator.isEmpty()) w.PropStr("T.TextColSeparator", TextColSeparator);
    writeBoolRect(w, "T.VisibleBorders.", VisibleBorders);
    // Kept from an earlier load as encoded bytes, so they go back without being interpreted.
    for (const auto& [name, value] : UnknownProps) {
        w.WritePropName(name);
        w.WriteRaw(value);
    }
    // the cells
    w.WritePropName("C");
    w.WriteInteger(RowCount());
    // An empty table stores just the 0. The loader accordingly expects neither a column count nor
    // a list after it.
    if (RowCount() > 0) {
        w.WriteInteger(ColCount());
        w.WriteListBegin();
        for (int r = 0; r < RowCount(); ++r)
            for (int c = 0; c < ColCount(); ++c) {
                TRVTableCellData* cell = Cell(r, c);
                // Covered places are not written and no positions are stored; the spans ahead of
                // each cell let the loader work out where the next one belongs.
                if (!cell) continue;
                w.WriteInteger(cell->ColSpan);
                w.WriteInteger(cell->RowSpan);
                w.WriteComponentHeader("TD", "");
                for (const auto& f : kCellInts)
                    if (cell->*f.field != f.def) w.Prop(f.name, cell->*f.field);
                writeBoolRect(w, "c.VisibleBorders.", cell->VisibleBorders);
                // Leaving out the default also matches the loader, which falls back to rvcVDefault
                // for a name it does not recognise.
                if (cell->VAlign != rvcVDefault) w.PropIdent("c.VAlign", kCellVAlign[cell->VAlign]);
                if (!cell->BackgroundImageFileName.isEmpty())
                    w.PropStr("c.BackgroundImageFileName", cell->BackgroundImageFileName);
                if (!cell->Hint.isEmpty()) w.PropStr("c.Hint", cell->Hint);
                if (!cell->Tag.isEmpty()) w.PropStr("c.Tag", cell->Tag);
                for (const auto& [name, value] : cell->UnknownProps) {
                    w.WritePropName(name);
                    w.WriteRaw(value);
                }
                w.WritePropName("Data");
                w.WriteBinary(RVFSaveSubDocument(*cell));
                if (picturesInside && cell->BackgroundImage) {
                    w.WritePropName("BackgroundImg");
                    w.WriteBinary(pictureBytes(cell->BackgroundImage));
                }
                // The cell closes two lists, its properties and its children, of which there are
                // none; the loader reads both ends.
                w.WriteListEnd();  // properties
                w.WriteListEnd();  // children
            }
        w.WriteListEnd();
    }
    // Writes one value per row, or nothing at all if no row has the flag. Once one row has it, the
    // false ones are written too, since the loader assigns the values by position.
    auto boolList = [&](const char* name, auto get) {
        bool any = false;
        for (const auto& row : Rows) any = any || get(row);
        if (!any) return;
        w.WritePropName(name);
        w.WriteListBegin();
        for (const auto& row : Rows) w.WriteBoolean(get(row));
        w.WriteListEnd();
    };
    bool anyVAlign = false;
    for (const auto& row : Rows) anyVAlign = anyVAlign || row.VAlignValue != 0;
    if (anyVAlign) {
        w.WritePropName("RowVAlign");
        w.WriteListBegin();
        for (const auto& row : Rows) w.WriteInteger(row.VAlignValue);
        w.WriteListEnd();
    }
    boolList("RowPageBreakBefore", [](const TRVTableRow& r) { return r.PageBreakBefore; });
    boolList("RowKeepTogether", [](const TRVTableRow& r) { return r.KeepTogether; });
    if (picturesInside && BackgroundImage) {
        w.WritePropName("BackgroundImg");
        w.WriteBinary(pictureBytes(BackgroundImage));
    }
    w.WriteListEnd();
    w.WriteListEnd();
    return w.Data();
}

// Rebuilds the table from the stream and returns false for a wrong signature, damaged data or
// cells that do not fill the grid exactly. Properties missing from the stream keep their present
// values. The old rows are cleared before reading, so after a failure the table can hold part of
// the new data.
bool TRVTableItemInfo::LoadTableStream(const QByteArray& data, TCustomRVData& rvData) {
    try {
        TRVPersistReader r(data);
        if (!r.ReadSignature()) return false;
        QByteArray cls, name;
        r.ReadComponentHeader(cls, name);
        Rows.clear();
        colCount_ = 0;
        // From here on the table belongs to the document being read, and NewCell falls back to
        // this pointer.
        ownerData_ = &rvData;
        while (!r.EndOfList()) {
            QByteArray prop = r.ReadPropName();
            bool done = false;
            for (const auto& f : kTableInts)
                if (prop == f.name) {
                    this->*f.field = int(r.ReadInteger());
                    done = true;
                    break;
                }
            if (done) continue;
            if (prop == "T.TextRowSeparator") {
                TextRowSeparator = r.ReadString();
            } else if (prop == "T.TextColSeparator") {
                TextColSeparator = r.ReadString();
            } else if (readBoolRect(r, prop, "T.VisibleBorders.", VisibleBorders)) {
            } else if (prop == "C") {
                std::int64_t rows = r.ReadInteger();
                // The counts are checked before anything is allocated: neither may exceed the
                // bytes left, and the product may not pass a million places, so 2000 rows by 1000
                // columns are refused.
                if (rows < 0 || rows > r.Remaining()) return false;
                if (rows == 0) continue;
                std::int64_t cols = r.ReadInteger();
                if (cols <= 0 || cols > r.Remaining() || rows * cols > 1000000) return false;
                Rows.clear();
                colCount_ = int(cols);
                Rows.resize(size_t(rows));
                for (auto& row : Rows) row.Cells.resize(size_t(cols));
                // cells row by row, skipping places covered by spans
                std::vector<std::vector<bool>> covered(size_t(rows),
                                                       std::vector<bool>(size_t(cols), false));
                r.ReadListBegin();
                int rr = 0, cc = 0;
                // Moves to the next place not yet covered, row by row; rr equals rows once the
                // grid is full. In a 2 by 2 table whose first cell spans both rows, the next cells
                // land at (0,1) and (1,1).
                auto advance = [&]() {
                    while (rr < rows && covered[size_t(rr)][size_t(cc)]) {
                        if (++cc == cols) cc = 0, ++rr;
                    }
                };
                while (!r.EndOfList()) {
                    advance();
                    if (rr >= rows) return false;
                    std::int64_t colSpan = r.ReadInteger(), rowSpan = r.ReadInteger();
                    // A span must stay inside the grid, which also keeps the indexes below in
                    // range.
                    if (colSpan < 1 || rowSpan < 1 || cc + colSpan > cols || rr + rowSpan > rows)
                        return false;
                    for (int a = rr; a < rr + rowSpan; ++a)
                        for (int b = cc; b < cc + colSpan; ++b) {
                            // Two cells may not claim the same place. A cell at (0,1) with RowSpan
                            // 2 followed by one at (1,0) with ColSpan 2 would meet at (1,1).
                            if (covered[size_t(a)][size_t(b)]) return false;
                            covered[size_t(a)][size_t(b)] = true;
                        }
                    auto cell = std::make_unique<TRVTableCellData>(this);
                    cell->Parent = &rvData;
                    cell->ColSpan = int(colSpan);
                    cell->RowSpan = int(rowSpan);
                    QByteArray ccls, cname;
                    r.ReadComponentHeader(ccls, cname);
                    while (!r.EndOfList()) {
                        QByteArray cp = r.ReadPropName();
                        bool known = false;
                        for (const auto& f : kCellInts)
                            if (cp == f.name) {
                                cell.get()->*f.field = int(r.ReadInteger());
                                known = true;
                                break;
                            }
                        if (known) continue;
                        // The call itself does the reading, so this branch has nothing left to do.
                        if (readBoolRect(r, cp, "c.VisibleBorders.", cell->VisibleBorders)) {
                        } else if (cp == "c.VAlign") {
                            QByteArray v = r.ReadIdent();
                            cell->VAlign = rvcVDefault;
                            for (int k = 0; k < 4; ++k)
                                if (v == kCellVAlign[k]) cell->VAlign = TRVCellVAlign(k);
                        } else if (cp == "c.BackgroundImageFileName") {
                            cell->BackgroundImageFileName = r.ReadString();
                        } else if (cp == "c.Hint") {
                            cell->Hint = r.ReadString();
                        } else if (cp == "c.Tag") {
                            cell->Tag = r.ReadString();
                        } else if (cp == "Data") {
                            QByteArray doc = r.ReadBinary();
                            // The exception leaves all the nested loops at once and is turned into
                            // false at the end of the method.
                            if (!RVFReadSubDocument(rvData, doc, *cell))
                                throw ERVPersistError("Error in reading RVF subdocument");
                        } else if (cp == "BackgroundImg") {
                            cell->BackgroundImage = pictureFromBytes(r.ReadBinary());
                        } else {
                            // The name and its encoded value are kept for SaveTableStream to write
                            // back.
                            cell->UnknownProps.append({cp, r.SkipValue()});
                        }
                    }
                    r.ReadListEnd();
                    r.ReadListEnd();  // no children
                    Rows[size_t(rr)].Cells[size_t(cc)] = std::move(cell);
                }
                r.ReadListEnd();
                // Skips places covered by the last cells, so that rr falls short of rows only if a
                // place really has no cell.
                advance();
                if (rr < rows) return false;  // places left without a cell
            } else if (prop == "RowVAlign" || prop == "RowPageBreakBefore" ||
                       prop == "RowKeepTogether") {
                r.ReadListBegin();
                size_t i = 0;
                while (!r.EndOfList()) {
                    if (prop == "RowVAlign") {
                        int v = int(r.ReadInteger());
                        // Values beyond the last row are read but ignored, which keeps the reader
                        // in step with the stream.
                        if (i < Rows.size()) Rows[i].VAlignValue = v;
                    } else {
                        bool v = r.ReadBoolean();
                        if (i < Rows.size())
                            (prop == "RowKeepTogether" ? Rows[i].KeepTogether
                                                       : Rows[i].PageBreakBefore) = v;
                    }
                    ++i;
                }
                r.ReadListEnd();
            } else if (prop == "BackgroundImg") {
                BackgroundImage = pictureFromBytes(r.ReadBinary());
            } else {
                UnknownProps.append({prop, r.SkipValue()});
                // Unlike an unknown property of a cell, one of the table also leaves a warning
                // with the document.
                RVFAddWarning(rvData, rvfwUnknownStyleProperties);
            }
        }
        return true;
    } catch (const ERVPersistError&) {
        return false;
    }
}

}  // namespace fxn
