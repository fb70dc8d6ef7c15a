// A grid of unbound rows: the owner sets the columns and fills rows of values; the grid shows,
// edits, sorts and filters them. Rows are addressed by their data row (0 to RowCount() - 1, the
// order they were added in), which sorting and the find bar never change: they only change
// which rows are shown and in what order.
//
// Contract:
// - Columns: text, check (a Boolean), colour (a QColor, shown by name or "#RRGGBB") and
//   image-combo (the value is one of the choices the choices provider answers for that row: its
//   image and text are shown, and its editor lists the row's choices, asked again for every row
//   and every edit). Hidden columns keep their values (an id the owner needs, for instance).
// - Only editable columns edit; a committed change emits CellEdited; SetValue does not.
// - Sorting happens on request (SortBy, or a header click when SetSortOnHeaderClick is on);
//   rows added later stand at the end until the next sort. Equal values keep their order.
// - Type-ahead: typed characters (within a second of each other) move to the next shown row
//   whose text in the current column, else in the first shown text column, starts with them.
// - An empty grid shows the empty text in grey in place of rows.
// - The find bar (Ctrl+F) filters the rows 500 ms after typing: every word or quoted phrase
//   must occur in one of the shown columns, "-" excludes; Esc closes it.
// - Accessible names: the grid's caption (SetCaption, also its table's), the headers'
//   captions, and every cell's text (a check or empty cell its column caption).
#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QIcon>
#include <QTableView>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <vector>

#include "platform/ui/FindBar.h"

namespace fxn::ui {

enum class GridColumnKind { Text, Check, Color, ImageCombo };

struct GridColumn {
    QString Name;
    QString Caption;
    GridColumnKind Kind = GridColumnKind::Text;
    bool Visible = true;
    bool Editable = false;
    int Width = 0;  // 0: the content's width
};

// One choice of an image-combo cell.
struct GridChoice {
    QVariant Value;
    QString Text;
    int Image = -1;  // index into the grid's images
};

class GridViewModel;
class GridTableView;

class GridView : public QWidget {
    Q_OBJECT

public:
    using ChoicesProvider = std::function<std::vector<GridChoice>(int row, int column)>;
    using FindBarHandler = std::function<void(bool visible)>;

    explicit GridView(QWidget* parent = nullptr);
    ~GridView() override;

    // The grid's accessible name, also its table's.
    void SetCaption(const QString& caption);

    // Replaces the columns; the rows are emptied.
    void SetColumns(const std::vector<GridColumn>& columns);
    int ColumnCount() const;
    const GridColumn& Column(int column) const;
    // The column of that name, or -1.
    int ColumnIndex(const QString& name) const;
    void SetColumnVisible(int column, bool visible);
    bool IsColumnVisible(int column) const;
    void SetImages(std::vector<QIcon> images);
    void SetChoicesProvider(ChoicesProvider provider);

    int RowCount() const;
    // A row of values, one per column (missing ones empty); answers its data row. Many rows at
    // once go through SetRows.
    int AppendRow(const QVariantList& values);
    void RemoveRow(int row);
    // Removes the data rows in one pass (the view rebuilt once); the rows after them move up.
    void RemoveRows(const QList<int>& rows);
    // Replaces every row at once (the view rebuilt once).
    void SetRows(std::vector<QVariantList> rows);
    void Clear();
    QVariant Value(int row, int column) const;
    bool SetValue(int row, int column, const QVariant& value);
    // The text a cell shows (a choice's text for an image-combo cell, "" for a check cell).
    QString DisplayText(int row, int column) const;
    // The image index an image-combo cell shows, or -1.
    int ImageIndex(int row, int column) const;

    // The current data row, or -1.
    int CurrentRow() const;
    bool SetCurrentRow(int row);
    void SetMultiSelect(bool multi);
    bool MultiSelect() const;
    // Selected data rows in the order shown.
    QList<int> SelectedRows() const;
    void SelectRows(const QList<int>& rows);

    void SortBy(int column, Qt::SortOrder order = Qt::AscendingOrder);
    void SetSortOnHeaderClick(bool on);
    // Data rows in the order shown (sorted and filtered).
    QList<int> ShownRows() const;

    void SetEmptyText(const QString& text);
    QString EmptyText() const;

    void ShowFindBar(bool visible);
    bool FindBarVisible() const;
    void SetFindText(const QString& text);  // applied after 500 ms
    void ApplyFindNow();
    bool IsRowHidden(int row) const;
    void SetFindBarHandler(FindBarHandler handler) { findBarHandler_ = std::move(handler); }

    // Type-ahead: moves to the next shown row (the current one included unless fromNext) whose
    // search column starts with the prefix, wrapping; false when none does.
    bool SearchText(const QString& prefix, bool fromNext);

    GridTableView* View() const { return view_; }
    GridViewModel* Model() const { return model_; }
    FindBar* Find() const { return findBar_; }

signals:
    void CellEdited(int row, int column, const QVariant& value);
    void CurrentRowChanged(int row);
    void RowDoubleClicked(int row);
    void SelectionChanged();

private:
    friend class GridTableView;
    void applyFind();
    int searchColumn() const;

    GridTableView* view_;
    GridViewModel* model_;
    FindBar* findBar_;
    FindBarHandler findBarHandler_;
    bool sortOnClick_ = false;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};

// The rows of a grid: data rows, and the order in which they are shown.
class GridViewModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit GridViewModel(QObject* parent);

    std::vector<GridColumn> columns;
    std::vector<QIcon> images;
    GridView::ChoicesProvider choices;
    QString emptyText;

    void setColumns(const std::vector<GridColumn>& cols);
    int dataRowCount() const { return int(rows_.size()); }
    int append(const QVariantList& values);
    void remove(int row);
    void removeMany(const QList<int>& rows);
    void setRows(std::vector<QVariantList> rows);
    QVariant value(int row, int column) const;
    bool setValue(int row, int column, const QVariant& value);
    QString text(int row, int column) const;
    int image(int row, int column) const;
    // The shown position of a data row, or -1; the data row at a shown position.
    int shownOf(int row) const;
    int rowAt(int shown) const { return order_[std::size_t(shown)]; }
    const std::vector<int>& order() const { return order_; }
    // Shows the rows the filter keeps, in the order of the sort (column -1: data order).
    void arrange(const std::function<bool(int row)>& keep, int sortColumn, Qt::SortOrder order);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    std::function<void(int row, int column, const QVariant& value)> onEdited;

private:
    void rebuildPositions();

    std::vector<QVariantList> rows_;
    std::vector<int> order_;
    // The shown position of each data row (-1 when hidden).
    std::vector<int> positions_;
    std::function<bool(int row)> keep_;
    mutable QHash<QRgb, QIcon> swatches_;
};

// The table view of a grid: the empty text, type-ahead.
class GridTableView : public QTableView {
    Q_OBJECT

public:
    explicit GridTableView(GridView* owner);
    void keyboardSearch(const QString& search) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    GridView* owner_;
    TypeAhead typeAhead_;
};

}  // namespace fxn::ui
