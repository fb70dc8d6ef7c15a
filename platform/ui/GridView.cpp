// The grid of unbound rows: model, editors of its typed columns, view and find bar.
#include "platform/ui/GridView.h"

#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>
#include <numeric>

#include "platform/ui/ColorBox.h"

namespace fxn::ui {
namespace {

// Shows rows of values in a table whose sorting and filtering leave the data untouched: rows_
// holds the data rows, order_ lists the shown ones and positions_ is its inverse. The view reads
// by shown position, which order_ turns into a data row. An edit runs from the delegate's editor
// through setData to setValue, then onEdited, which the grid passes on as CellEdited. Sorting and
// finding meet in applyFind, which gives one filter and one sort to arrange; the model keeps the
// filter for rows that arrive later.
QIcon swatchIcon(const QColor& color, const QSize& size) {
    QPixmap pixmap(size);
    pixmap.fill(color);
    return QIcon(pixmap);
}

// Compares two values of a column for sorting: numbers as numbers, the rest as text.
int compareValues(const QVariant& a, const QVariant& b, const QString& ta, const QString& tb) {
    const auto numeric = [](const QVariant& v) {
        // Bool belongs with the numbers because a check cell has no text to compare: false counts
        // as 0 and sorts before true, 1.
        switch (v.typeId()) {
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Double:
            case QMetaType::Bool:
                return true;
            default:
                return false;
        }
    };
    if (numeric(a) && numeric(b)) {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    return ta.compare(tb, Qt::CaseInsensitive);
}

}  // namespace

// ---- the delegate: colour and image-combo editors -------------------------------------------

class GridViewDelegate : public QStyledItemDelegate {
public:
    GridViewDelegate(GridView* grid, GridViewModel* model)
        : QStyledItemDelegate(grid), grid_(grid), model_(model) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        const GridColumn& column = model_->columns[std::size_t(index.column())];
        // The index carries a shown position, but the choices provider expects a data row. With
        // order_ {4, 1}, shown row 0 asks for the choices of data row 4.
        const int row = model_->rowAt(index.row());
        QWidget* editor = nullptr;
        if (column.Kind == GridColumnKind::Color) {
            editor = new ColorBox(parent, true);
        } else if (column.Kind == GridColumnKind::ImageCombo) {
            auto* box = new QComboBox(parent);
            // The row's own choices, asked again for every edit.
            if (model_->choices)
                for (const GridChoice& c : model_->choices(row, index.column())) {
                    // An image number outside the list, such as the default -1, gives the choice
                    // an empty icon and still lists its text.
                    const bool hasImage = c.Image >= 0 && c.Image < int(model_->images.size());
                    box->addItem(hasImage ? model_->images[std::size_t(c.Image)] : QIcon(), c.Text,
                                 c.Value);
                }
            editor = box;
        } else {
            // Qt chooses this editor by the type of the cell's edit value. Check cells don't open
            // one, since flags leaves out ItemIsEditable for them.
            editor = QStyledItemDelegate::createEditor(parent, option, index);
        }
        if (editor) editor->setAccessibleName(column.Caption);
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        const int row = model_->rowAt(index.row());
        const QVariant v = model_->value(row, index.column());
        if (auto* color = qobject_cast<ColorBox*>(editor)) {
            color->SetColor(v.value<QColor>());
        } else if (auto* box = qobject_cast<QComboBox*>(editor)) {
            box->setCurrentIndex(box->findData(v));
        } else {
            QStyledItemDelegate::setEditorData(editor, index);
        }
    }

    // Edits are written through the model's setData, not setValue, because only setData skips
    // unchanged values and calls onEdited.
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override {
        if (auto* color = qobject_cast<ColorBox*>(editor))
            model->setData(index, color->Color(), Qt::EditRole);
        else if (auto* box = qobject_cast<QComboBox*>(editor))
            model->setData(index, box->currentData(), Qt::EditRole);
        else
            QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    GridView* grid_;
    GridViewModel* model_;
};

// ---- the model ------------------------------------------------------------------------------

GridViewModel::GridViewModel(QObject* parent) : QAbstractTableModel(parent) {}

// Values are found by their column's place in the row, so rows made for the old columns can't
// stay. The three row lists are emptied together to keep them in step, and the reset makes views
// drop their indexes.
void GridViewModel::setColumns(const std::vector<GridColumn>& cols) {
    beginResetModel();
    columns = cols;
    rows_.clear();
    order_.clear();
    positions_.clear();
    endResetModel();
}

int GridViewModel::append(const QVariantList& values) {
    const int row = int(rows_.size());
    QVariantList padded = values;
    while (padded.size() < qsizetype(columns.size())) padded.append(QVariant());
    rows_.push_back(std::move(padded));
    // The row must be in rows_ before the filter runs, because the filter reads the row's texts
    // through the model. A row it rejects gets position -1 and no insert notice, as nothing
    // changes for the view.
    if (keep_ && !keep_(row)) {
        positions_.push_back(-1);
        return row;
    }
    // A new row goes after the last shown one even when a sort is in force; its place in the sort
    // is found at the next arrange.
    const int shown = int(order_.size());
    beginInsertRows({}, shown, shown);
    order_.push_back(row);
    positions_.push_back(shown);
    endInsertRows();
    return row;
}

// Later data rows move up by one, so their numbers in order_ must drop too. With order_ {2, 0, 1},
// removing row 0 erases shown position 1, leaving {2, 1}, which then becomes {1, 0}. A number out
// of range does nothing.
void GridViewModel::remove(int row) {
    if (row < 0 || row >= int(rows_.size())) return;
    const int shown = positions_[std::size_t(row)];
    // Views know only shown rows, so a row hidden by the filter is removed without a notice; its
    // data and the numbers after it still change.
    if (shown >= 0) beginRemoveRows({}, shown, shown);
    rows_.erase(rows_.begin() + row);
    if (shown >= 0) order_.erase(order_.begin() + shown);
    for (int& r : order_)
        if (r > row) --r;
    rebuildPositions();
    if (shown >= 0) endRemoveRows();
}

void GridViewModel::removeMany(const QList<int>& rows) {
    // One flag per row makes repeated numbers harmless and lets numbers out of range drop out.
    std::vector<bool> gone(rows_.size(), false);
    for (int r : rows)
        if (r >= 0 && r < int(rows_.size())) gone[std::size_t(r)] = true;
    // The new number of each kept row: its old one less the removed rows before it.
    std::vector<int> renumbered(rows_.size(), -1);
    int kept = 0;
    // Removing 1 and 3 from five rows turns 0, 2 and 4 into 0, 1 and 2. An order_ of {4, 3, 0}
    // then becomes {2, 0}, so the kept rows stay in the order shown.
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (!gone[i]) renumbered[i] = kept++;
    // One reset replaces a notice for each row, at the price that views lose their current cell
    // and selection.
    beginResetModel();
    std::size_t to = 0;
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (!gone[i]) rows_[to++] = std::move(rows_[i]);
    rows_.resize(to);
    std::vector<int> order;
    order.reserve(order_.size());
    for (int r : order_)
        if (!gone[std::size_t(r)]) order.push_back(renumbered[std::size_t(r)]);
    order_ = std::move(order);
    rebuildPositions();
    endResetModel();
}

void GridViewModel::setRows(std::vector<QVariantList> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    // Short rows are filled up before the filter runs: value checks the column against the column
    // list, not against the length of the row, and so relies on each row being at least that long.
    for (QVariantList& r : rows_)
        while (r.size() < qsizetype(columns.size())) r.append(QVariant());
    order_.clear();
    order_.reserve(rows_.size());
    // The filter from the last arrange still applies to the new rows, but the sort does not: they
    // stand in data order.
    for (int i = 0; i < int(rows_.size()); ++i)
        if (!keep_ || keep_(i)) order_.push_back(i);
    rebuildPositions();
    endResetModel();
}

// Makes positions_ the inverse of order_. With three rows and order_ {2, 0}, it becomes {1, -1,
// 0}: row 0 is shown second, row 1 is hidden and row 2 is shown first. It must run after each
// change of order_ that isn't a plain append.
void GridViewModel::rebuildPositions() {
    positions_.assign(rows_.size(), -1);
    for (int i = 0; i < int(order_.size()); ++i)
        positions_[std::size_t(order_[std::size_t(i)])] = i;
}

void GridViewModel::arrange(const std::function<bool(int row)>& keep, int sortColumn,
                            Qt::SortOrder order) {
    // This comes before the persistent indexes are read, because views and selection models may
    // create some in answer to this signal.
    emit layoutAboutToBeChanged();
    keep_ = keep;
    const QModelIndexList before = persistentIndexList();
    std::vector<int> rowsBefore;
    rowsBefore.reserve(std::size_t(before.size()));
    // Persistent indexes hold shown positions, which mean nothing once order_ is rebuilt. The data
    // row of each is noted now, while rowAt still answers by the old order.
    for (const QModelIndex& i : before) rowsBefore.push_back(rowAt(i.row()));
    // Starting again from data order means that equal values fall back to data order, not to the
    // order of an earlier sort.
    order_.clear();
    for (int i = 0; i < int(rows_.size()); ++i)
        if (!keep_ || keep_(i)) order_.push_back(i);
    if (sortColumn >= 0 && sortColumn < int(columns.size())) {
        // Texts once per row, not once per comparison.
        std::vector<QString> texts(rows_.size());
        for (int r : order_) texts[std::size_t(r)] = text(r, sortColumn);
        std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) {
            const int c =
                compareValues(rows_[std::size_t(a)][sortColumn], rows_[std::size_t(b)][sortColumn],
                              texts[std::size_t(a)], texts[std::size_t(b)]);
            // Descending order tests c > 0 instead of reversing an ascending result, so equal
            // values keep their data order in both directions. The comparison must be false for
            // equal values, as the standard sort requires.
            return order == Qt::AscendingOrder ? c < 0 : c > 0;
        });
    }
    rebuildPositions();
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype k = 0; k < before.size(); ++k) {
        // The current cell and the selection follow their data rows to the new positions. Those
        // whose row is now hidden get an invalid index, so a filter that hides the current row
        // leaves the view without one.
        const int shown = positions_[std::size_t(rowsBefore[std::size_t(k)])];
        after << (shown < 0 ? QModelIndex() : index(shown, before[k].column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

QVariant GridViewModel::value(int row, int column) const {
    if (row < 0 || row >= int(rows_.size()) || column < 0 || column >= int(columns.size()))
        return {};
    return rows_[std::size_t(row)][column];
}

// Stores the value without calling onEdited, which keeps changes made in code apart from the
// user's edits. The row isn't sorted or filtered again, so it stays where it is; a hidden row
// changes without a notice to the view.
bool GridViewModel::setValue(int row, int column, const QVariant& v) {
    if (row < 0 || row >= int(rows_.size()) || column < 0 || column >= int(columns.size()))
        return false;
    rows_[std::size_t(row)][column] = v;
    const int shown = positions_[std::size_t(row)];
    if (shown >= 0) emit dataChanged(index(shown, column), index(shown, column));
    return true;
}

// These texts serve display, sorting, the find filter and type-ahead alike. The column must exist,
// since it is looked up without a check; a row out of range merely gives an empty value.
QString GridViewModel::text(int row, int column) const {
    const QVariant v = value(row, column);
    switch (columns[std::size_t(column)].Kind) {
        case GridColumnKind::Check:
            return {};
        case GridColumnKind::Color:
            return ColorBox::ColorText(v.value<QColor>());
        case GridColumnKind::ImageCombo:
            if (choices)
                for (const GridChoice& c : choices(row, column))
                    if (c.Value == v) return c.Text;
            // A value that matches none of the row's choices shows as blank, as does any value
            // while no provider is set.
            return {};
        default:
            return v.toString();
    }
}

int GridViewModel::image(int row, int column) const {
    if (columns[std::size_t(column)].Kind != GridColumnKind::ImageCombo || !choices) return -1;
    const QVariant v = value(row, column);
    for (const GridChoice& c : choices(row, column))
        if (c.Value == v) return c.Image;
    return -1;
}

// Answers -1 both for a row the filter hides and for a number that is no row; IsRowHidden checks
// the range itself to tell them apart.
int GridViewModel::shownOf(int row) const {
    if (row < 0 || row >= int(positions_.size())) return -1;
    return positions_[std::size_t(row)];
}

// A table has no child rows, so Qt's model rules ask for 0 under a valid parent.
int GridViewModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(order_.size());
}

int GridViewModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns.size());
}

QVariant GridViewModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(order_.size())) return {};
    const int row = order_[std::size_t(index.row())];
    const int column = index.column();
    const GridColumn& col = columns[std::size_t(column)];
    switch (role) {
        case Qt::DisplayRole:
            return text(row, column);
        case Qt::EditRole:
            return value(row, column);
        case Qt::CheckStateRole:
            if (col.Kind != GridColumnKind::Check) return {};
            return value(row, column).toBool() ? Qt::Checked : Qt::Unchecked;
        case Qt::DecorationRole:
            if (col.Kind == GridColumnKind::Color) {
                const QColor c = value(row, column).value<QColor>();
                if (!c.isValid()) return {};
                // One swatch a colour, not one a paint (a few hundred kept at most).
                auto it = swatches_.find(c.rgb());
                // The cache is emptied in one go when a new colour would exceed 256 entries, and
                // the icons are then made again as they are painted. Clearing invalidates the
                // iterator, so it is set to the new end before the test below.
                if (it == swatches_.end() && swatches_.size() >= 256) {
                    swatches_.clear();
                    it = swatches_.end();
                }
                if (it == swatches_.end())
                    it = swatches_.insert(c.rgb(), swatchIcon(c, QSize(12, 12)));
                return *it;
            }
            if (col.Kind == GridColumnKind::ImageCombo) {
                const int i = image(row, column);
                if (i >= 0 && i < int(images.size())) return images[std::size_t(i)];
            }
            return {};
        case Qt::AccessibleTextRole: {
            // A cell with nothing to read (a check cell, an empty one) reads its column.
            const QString shown = text(row, column);
            return shown.isEmpty() ? col.Caption : shown;
        }
        default:
            return {};
    }
}

bool GridViewModel::setData(const QModelIndex& index, const QVariant& v, int role) {
    if (!index.isValid() || index.row() >= int(order_.size())) return false;
    const int column = index.column();
    const GridColumn& col = columns[std::size_t(column)];
    if (!col.Editable) return false;
    QVariant stored = v;
    if (role == Qt::CheckStateRole) {
        if (col.Kind != GridColumnKind::Check) return false;
        // The role brings a check state, but the cell stores a Boolean; a partial check counts as
        // false.
        stored = Qt::CheckState(v.toInt()) == Qt::Checked;
    } else if (role != Qt::EditRole) {
        return false;
    }
    const int row = order_[std::size_t(index.row())];
    // An unchanged value counts as a success but isn't reported as an edit. The types are compared
    // as well because Qt treats an int 1 and a double 1.0 as equal, and a change of type must
    // still be stored.
    if (value(row, column) == stored && value(row, column).typeId() == stored.typeId()) return true;
    setValue(row, column, stored);
    // The report comes after the value is stored, so a handler that reads the cell finds the new
    // value. It gets the data row, not the shown position.
    if (onEdited) onEdited(row, column, stored);
    return true;
}

Qt::ItemFlags GridViewModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const GridColumn& col = columns[std::size_t(index.column())];
    if (!col.Editable) return f;
    // A check cell is toggled in place, so it gets the checkable flag instead of the editable one
    // and no editor opens over it.
    if (col.Kind == GridColumnKind::Check) return f | Qt::ItemIsUserCheckable;
    return f | Qt::ItemIsEditable;
}

QVariant GridViewModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= int(columns.size())) return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return columns[std::size_t(section)].Caption;
    return {};
}

// ---- the view -------------------------------------------------------------------------------

GridTableView::GridTableView(GridView* owner) : QTableView(owner), owner_(owner) {}

void GridTableView::keyboardSearch(const QString& search) {
    if (search.isEmpty()) return;
    bool continuing = false;
    const QString prefix = typeAhead_.Add(search, continuing);
    // A fresh prefix searches from the next row, so a new letter moves on. While typing continues,
    // the current row is tested first: if "b" led to "Berlin", "be" stays there.
    owner_->SearchText(prefix, !continuing);
}

void GridTableView::keyPressEvent(QKeyEvent* event) {
    // While a cell is being edited, Ctrl+F is left to the normal key handling. The modifiers must
    // be Ctrl alone, so Ctrl+Shift+F doesn't open the find bar.
    if (state() != EditingState && event->modifiers() == Qt::ControlModifier &&
        event->key() == Qt::Key_F) {
        owner_->ShowFindBar(true);
        return;
    }
    QTableView::keyPressEvent(event);
}

void GridTableView::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    const GridViewModel* m = owner_->model_;
    // The count covers shown rows only, so the empty text also appears when the filter hides every
    // row.
    if (m->rowCount() > 0 || m->emptyText.isEmpty()) return;
    QPainter p(viewport());
    p.setPen(palette().color(QPalette::PlaceholderText));
    p.drawText(viewport()->rect().adjusted(8, 8, -8, -8), Qt::AlignHCenter | Qt::AlignTop,
               m->emptyText);
}

void GridTableView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    // Moving between cells of the same row stays silent. By this time the selection model holds
    // the new current cell, so CurrentRow answers for the new row, or -1 when there is none.
    if (current.row() != previous.row() || !previous.isValid())
        emit owner_->CurrentRowChanged(owner_->CurrentRow());
}

// ---- the grid -------------------------------------------------------------------------------

GridView::GridView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    view_ = new GridTableView(this);
    model_ = new GridViewModel(this);
    findBar_ = new FindBar(this, view_);
    layout->addWidget(findBar_);
    layout->addWidget(view_, 1);
    view_->setModel(model_);
    // A view doesn't take ownership of its delegate; the grid, given as parent, deletes it.
    view_->setItemDelegate(new GridViewDelegate(this, model_));
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::DoubleClicked);
    view_->verticalHeader()->hide();
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // All rows share one fixed height taken from the font, text height plus 6 pixels, so it
    // doesn't have to be measured from each row's contents.
    view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 6);
    view_->horizontalHeader()->setStretchLastSection(true);
    view_->horizontalHeader()->setHighlightSections(false);
    view_->setWordWrap(false);
    view_->setShowGrid(true);
    // Tab leaves the table for the next widget instead of going from cell to cell.
    view_->setTabKeyNavigation(false);
    view_->setAccessibleName(tr("Grid"));
    // Focus given to the grid goes to the table, where the arrow keys and type-ahead work.
    setFocusProxy(view_);
    model_->onEdited = [this](int row, int column, const QVariant& v) {
        emit CellEdited(row, column, v);
    };
    connect(view_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) emit RowDoubleClicked(model_->rowAt(index.row()));
    });
    // The selection model comes into being with setModel, so this connection has to follow it.
    // Setting another model on the view would bring a new selection model without this connection.
    connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &GridView::SelectionChanged);
    connect(view_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        // A table's column headers are clickable from the start, so this flag is what keeps clicks
        // from sorting until SetSortOnHeaderClick turns it on.
        if (!sortOnClick_) return;
        // The first click on a column sorts it ascending, the second descending and the third
        // ascending again; a click on another column starts over with ascending.
        const Qt::SortOrder order = section == sortColumn_ && sortOrder_ == Qt::AscendingOrder
                                        ? Qt::DescendingOrder
                                        : Qt::AscendingOrder;
        SortBy(section, order);
    });
    connect(findBar_, &FindBar::Applied, this, &GridView::applyFind);
    connect(findBar_, &FindBar::VisibilityChanged, this, [this](bool visible) {
        if (findBarHandler_) findBarHandler_(visible);
    });
}

GridView::~GridView() = default;

void GridView::SetCaption(const QString& caption) {
    setAccessibleName(caption);
    view_->setAccessibleName(caption);
}

void GridView::SetColumns(const std::vector<GridColumn>& columns) {
    model_->setColumns(columns);
    for (int c = 0; c < int(columns.size()); ++c) {
        view_->setColumnHidden(c, !columns[std::size_t(c)].Visible);
        if (columns[std::size_t(c)].Width > 0)
            view_->setColumnWidth(c, columns[std::size_t(c)].Width);
    }
    // The old sort column may not exist among the new ones; arrange takes -1 as data order.
    sortColumn_ = -1;
}

int GridView::ColumnCount() const {
    return int(model_->columns.size());
}

const GridColumn& GridView::Column(int column) const {
    // A column out of range throws std::out_of_range here, unlike the methods that answer -1 or
    // false. The reference holds only until the columns are replaced.
    return model_->columns.at(std::size_t(column));
}

int GridView::ColumnIndex(const QString& name) const {
    for (int c = 0; c < ColumnCount(); ++c)
        if (model_->columns[std::size_t(c)].Name.compare(name, Qt::CaseInsensitive) == 0) return c;
    return -1;
}

void GridView::SetColumnVisible(int column, bool visible) {
    if (column < 0 || column >= ColumnCount()) return;
    model_->columns[std::size_t(column)].Visible = visible;
    view_->setColumnHidden(column, !visible);
    // The filter searches visible columns only, so showing or hiding one can change which rows
    // match. Without find terms every row is shown anyway.
    if (!findBar_->Terms().IsEmpty()) applyFind();
}

bool GridView::IsColumnVisible(int column) const {
    return column >= 0 && column < ColumnCount() && model_->columns[std::size_t(column)].Visible;
}

void GridView::SetImages(std::vector<QIcon> images) {
    model_->images = std::move(images);
    view_->viewport()->update();
}

void GridView::SetChoicesProvider(ChoicesProvider provider) {
    model_->choices = std::move(provider);
    // Choice texts and images are looked up while painting, so a repaint is enough to show the new
    // provider's answers; the order and the filter stay as they were.
    view_->viewport()->update();
}

int GridView::RowCount() const {
    return model_->dataRowCount();
}

int GridView::AppendRow(const QVariantList& values) {
    return model_->append(values);
}

void GridView::RemoveRow(int row) {
    model_->remove(row);
}

void GridView::RemoveRows(const QList<int>& rows) {
    model_->removeMany(rows);
}

void GridView::SetRows(std::vector<QVariantList> rows) {
    // The filter in force still hides rows that don't match, so fewer rows may show than were
    // given.
    model_->setRows(std::move(rows));
    // Rows given in a new order stay in it until the next sort.
    sortColumn_ = -1;
    view_->horizontalHeader()->setSortIndicatorShown(false);
}

void GridView::Clear() {
    model_->setRows({});
}

QVariant GridView::Value(int row, int column) const {
    return model_->value(row, column);
}

bool GridView::SetValue(int row, int column, const QVariant& value) {
    return model_->setValue(row, column, value);
}

QString GridView::DisplayText(int row, int column) const {
    if (row < 0 || row >= RowCount() || column < 0 || column >= ColumnCount()) return {};
    return model_->text(row, column);
}

int GridView::ImageIndex(int row, int column) const {
    if (row < 0 || row >= RowCount() || column < 0 || column >= ColumnCount()) return -1;
    return model_->image(row, column);
}

int GridView::CurrentRow() const {
    const QModelIndex i = view_->currentIndex();
    return i.isValid() ? model_->rowAt(i.row()) : -1;
}

bool GridView::SetCurrentRow(int row) {
    const int shown = model_->shownOf(row);
    if (shown < 0) return false;
    // The current column is kept so that type-ahead goes on in it. If it is hidden, the next
    // visible one to the right is taken: from column 0, with 0 and 1 hidden, the cell lands in
    // column 2.
    int column = view_->currentIndex().isValid() ? view_->currentIndex().column() : 0;
    while (column < ColumnCount() - 1 && view_->isColumnHidden(column)) ++column;
    const QModelIndex i = model_->index(shown, column);
    // The flags select the full row and drop any earlier selection, even when several rows may be
    // selected.
    view_->selectionModel()->setCurrentIndex(
        i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view_->scrollTo(i);
    return true;
}

void GridView::SetMultiSelect(bool multi) {
    view_->setSelectionMode(multi ? QAbstractItemView::ExtendedSelection
                                  : QAbstractItemView::SingleSelection);
}

bool GridView::MultiSelect() const {
    return view_->selectionMode() == QAbstractItemView::ExtendedSelection;
}

QList<int> GridView::SelectedRows() const {
    QList<int> shown;
    for (const QItemSelectionRange& range : view_->selectionModel()->selection())
        for (int r = range.top(); r <= range.bottom(); ++r) shown << r;
    std::sort(shown.begin(), shown.end());
    // Several ranges can cover the same row in different columns, so positions may repeat. Sorting
    // first puts repeats side by side, as std::unique needs, and gives the order shown.
    shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
    QList<int> rows;
    for (int s : shown) rows << model_->rowAt(s);
    return rows;
}

// Replaces the selection without moving the current row. Hidden and unknown rows are passed over,
// and an empty list clears the selection.
void GridView::SelectRows(const QList<int>& rows) {
    QItemSelection selection;
    for (int row : rows) {
        const int shown = model_->shownOf(row);
        if (shown < 0) continue;
        selection.select(model_->index(shown, 0), model_->index(shown, ColumnCount() - 1));
        // In single selection the first shown row of the list wins and the rest are ignored.
        if (!MultiSelect()) break;
    }
    view_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void GridView::SortBy(int column, Qt::SortOrder order) {
    if (column < 0 || column >= ColumnCount()) return;
    sortColumn_ = column;
    sortOrder_ = order;
    view_->horizontalHeader()->setSortIndicatorShown(true);
    view_->horizontalHeader()->setSortIndicator(column, order);
    // applyFind passes the new sort and the current find terms to arrange together, so sorting
    // keeps the filter.
    applyFind();
}

void GridView::SetSortOnHeaderClick(bool on) {
    sortOnClick_ = on;
    view_->horizontalHeader()->setSectionsClickable(on);
}

QList<int> GridView::ShownRows() const {
    return QList<int>(model_->order().begin(), model_->order().end());
}

void GridView::SetEmptyText(const QString& text) {
    model_->emptyText = text;
    view_->viewport()->update();
}

QString GridView::EmptyText() const {
    return model_->emptyText;
}

void GridView::ShowFindBar(bool visible) {
    findBar_->Open(visible);
}

bool GridView::FindBarVisible() const {
    return findBar_->IsOpen();
}

void GridView::SetFindText(const QString& text) {
    findBar_->SetText(text);
}

void GridView::ApplyFindNow() {
    findBar_->ApplyNow();
}

bool GridView::IsRowHidden(int row) const {
    // A number outside the rows answers false, not hidden.
    return row >= 0 && row < RowCount() && model_->shownOf(row) < 0;
}

void GridView::applyFind() {
    const FindTerms terms = findBar_->Terms();
    std::function<bool(int)> keep;
    if (!terms.IsEmpty()) {
        // The model stores this function and calls it again for rows appended or replaced later,
        // so the terms are copied into it. The columns are read at each call and so are up to
        // date. With no terms the function stays empty, which the model takes as keeping all rows.
        keep = [this, terms](int row) {
            QStringList texts;
            // The row's texts are passed together, so the words of a search may be found in
            // different columns. Check cells add only empty texts.
            for (int c = 0; c < ColumnCount(); ++c)
                if (model_->columns[std::size_t(c)].Visible) texts << model_->text(row, c);
            return FindTermsMatch(terms, texts);
        };
    }
    model_->arrange(keep, sortColumn_, sortOrder_);
}

int GridView::searchColumn() const {
    const int current = view_->currentIndex().column();
    const auto searchable = [this](int c) {
        const GridColumn& col = model_->columns[std::size_t(c)];
        return col.Visible &&
               (col.Kind == GridColumnKind::Text || col.Kind == GridColumnKind::ImageCombo);
    };
    // A combo column is searched only when the current cell is in it; the fallback below takes the
    // first visible text column. Without a current cell, current is -1 and the fallback applies.
    if (current >= 0 && searchable(current)) return current;
    for (int c = 0; c < ColumnCount(); ++c)
        if (searchable(c) && model_->columns[std::size_t(c)].Kind == GridColumnKind::Text) return c;
    return -1;
}

bool GridView::SearchText(const QString& prefix, bool fromNext) {
    const int column = searchColumn();
    const int shown = model_->rowCount();
    if (column < 0 || shown == 0 || prefix.isEmpty()) return false;
    const int at = std::max(0, view_->currentIndex().row());
    for (int k = 0; k < shown; ++k) {
        // The remainder wraps the search round, and each shown row is tried once. With 5 rows and
        // the current one at 3, the order is 3, 4, 0, 1, 2, or 4, 0, 1, 2, 3 with fromNext, where
        // the current row comes last.
        const int s = (at + k + (fromNext ? 1 : 0)) % shown;
        if (model_->text(model_->rowAt(s), column).startsWith(prefix, Qt::CaseInsensitive)) {
            SetCurrentRow(model_->rowAt(s));
            return true;
        }
    }
    return false;
}

}  // namespace fxn::ui
