// Times the shared widgets against plain Qt views doing the same work, side by side in one run:
// - a property grid of 500 rows of mixed kinds (a category every 50 rows) made, filled and
//   painted, then an edit committed with Enter, against a QTreeWidget of the same rows whose
//   delegate opens the same editors;
// - a grid of 100,000 rows (text, image-combo, check and colour columns) filled, painted and
//   scrolled to the end, against a QTableView over a QStandardItemModel of the same cells.
// Prints the best of the runs (3 by default) and the ratios.
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFontComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <memory>

#include "platform/ui/ColorBox.h"
#include "platform/ui/GridView.h"
#include "platform/ui/PropertyGrid.h"

using namespace fxn::ui;

namespace {

constexpr int kPropertyRows = 500;
constexpr int kGridRows = 100000;

// The order matters: kindOf picks by row number, and row 250 must fall on Text, as both edit
// timings put their text into a line edit.
const PropertyKind kKinds[] = {PropertyKind::Text,    PropertyKind::Memo,     PropertyKind::Integer,
                               PropertyKind::Decimal, PropertyKind::Check,    PropertyKind::Choice,
                               PropertyKind::Color,   PropertyKind::FontName, PropertyKind::Picture,
                               PropertyKind::ReadOnly};
// Shared by the rows, their values and the peer's combo box, so both sides offer the same list.
const QStringList kChoices{QStringLiteral("Left"), QStringLiteral("Center"),
                           QStringLiteral("Right")};

double ms(QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

// Lets the event loop show and paint, then paints the widget once more into a picture.
void paint(QWidget& w) {
    // The events alone do not guarantee a paint. grab renders the widget at once, so each time
    // taken after this call includes at least one full painting.
    QApplication::processEvents();
    w.grab();
}

// The event is delivered directly, without the queue. The events are run afterwards because Qt's
// item delegate commits on Enter through a queued call; without that the new value would not have
// arrived when it is checked.
void pressEnter(QWidget* editor) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(editor, &press);
    QApplication::processEvents();
}

// The kinds repeat every ten rows: row 13 has index 3, Decimal, and row 250 has index 0, Text.
PropertyKind kindOf(int i) {
    return kKinds[i % int(std::size(kKinds))];
}

// Depends only on the kind and the row number, so both sides get equal values. Row 13 is Decimal
// and gives 3.25; row 5 is Choice and gives kChoices[2], "Right"; row 24 is Check and gives true.
QVariant valueOf(PropertyKind kind, int i) {
    switch (kind) {
        case PropertyKind::Integer:
            return i;
        case PropertyKind::Decimal:
            return i / 4.0;
        case PropertyKind::Check:
            return i % 3 == 0;
        case PropertyKind::Choice:
            return kChoices[i % 3];
        case PropertyKind::Color:
            // Seven colours in turn: a remainder of 2 gives 0x204060. The largest product,
            // 0x60C120, still fits into the 24 colour bits.
            return QColor(QRgb(0x102030 * (i % 7)));
        case PropertyKind::FontName:
            return QStringLiteral("Sans");
        // Text, Memo, Picture and ReadOnly all end here with a plain string.
        default:
            return QStringLiteral("Value %1").arg(i);
    }
}

// The two measured steps of one side. For the grids, edit holds the time of the scroll to the end,
// not of an edit.
struct Times {
    double open = 1e9, edit = 1e9;
};

// ---- the property grid and its peer ---------------------------------------------------------

Times timePropertyGrid() {
    Times t;
    QElapsedTimer clock;
    // Started before the widget is made, so that its construction counts; timeTreeWidget does the
    // same.
    clock.start();
    auto grid = std::make_unique<PropertyGrid>();
    grid->resize(420, 700);
    // Pairs with EndUpdate after the loop, which comes before the grid is shown and painted.
    grid->BeginUpdate();
    for (int i = 0; i < kPropertyRows; ++i) {
        // Added just before the row with the same number, so the categories stand at rows 0, 50
        // and so on up to 450: ten in all, as in the tree widget.
        if (i % 50 == 0)
            grid->AddCategory(QStringLiteral("c%1").arg(i), QStringLiteral("Category %1").arg(i));
        PropertyRow row;
        row.Kind = kindOf(i);
        row.Name = QStringLiteral("r%1").arg(i);
        row.Caption = QStringLiteral("Property %1").arg(i);
        row.Value = valueOf(row.Kind, i);
        // Set for every row whatever its kind, and so are the limits below, which hold all the
        // numbers used: the row numbers end at 499.
        row.Choices = kChoices;
        row.Minimum = 0;
        row.Maximum = 1e6;
        grid->AddRow(row);
    }
    grid->EndUpdate();
    grid->show();
    paint(*grid);
    t.open = ms(clock);

    clock.restart();
    grid->SetCurrentRow(QStringLiteral("r250"));
    grid->StartEditing();
    // Row 250 is of kind Text, so a line edit is expected. With another editor no text is set, and
    // the check at the end reports it.
    auto* edit = qobject_cast<QLineEdit*>(grid->Editor());
    if (edit) edit->setText(QStringLiteral("changed"));
    pressEnter(grid->Editor());
    paint(*grid);
    t.edit = ms(clock);
    // Done after the time is taken, so it costs nothing in the result. A failed edit is only
    // reported; the time is still returned.
    if (grid->Value(QStringLiteral("r250")) != QVariant(QStringLiteral("changed")))
        std::fprintf(stderr, "property grid: the edit did not arrive\n");
    return t;
}

// The peer's delegate: the same editor for each kind.
class PeerDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        // The kind is read from the value column, where timeTreeWidget stores it as a number under
        // Qt::UserRole.
        switch (PropertyKind(index.data(Qt::UserRole).toInt())) {
            case PropertyKind::Memo:
                return new QPlainTextEdit(parent);
            case PropertyKind::Integer:
                return new QSpinBox(parent);
            case PropertyKind::Decimal:
                return new QDoubleSpinBox(parent);
            case PropertyKind::Choice: {
                auto* box = new QComboBox(parent);
                box->addItems(kChoices);
                return box;
            }
            case PropertyKind::Color:
                return new ColorBox(parent, true);
            case PropertyKind::FontName:
                return new QFontComboBox(parent);
            // The base class picks the editor by the type of the value. A string gets a line edit,
            // which is what the edit of row 250 looks for.
            default:
                return QStyledItemDelegate::createEditor(parent, option, index);
        }
    }
};

Times timeTreeWidget() {
    Times t;
    QElapsedTimer clock;
    clock.start();
    auto tree = std::make_unique<QTreeWidget>();
    tree->resize(420, 700);
    tree->setColumnCount(2);
    tree->header()->hide();
    // setItemDelegate does not take ownership, so the tree is made the parent and deletes the
    // delegate with itself.
    tree->setItemDelegate(new PeerDelegate(tree.get()));
    tree->setUniformRowHeights(true);
    QTreeWidgetItem* category = nullptr;
    QTreeWidgetItem* target = nullptr;
    QList<QTreeWidgetItem*> tops;
    for (int i = 0; i < kPropertyRows; ++i) {
        if (i % 50 == 0) {
            // Row 0 already starts a category, so the pointer is set before the first item needs
            // it. The categories stay outside the tree until addTopLevelItems, so the rows below
            // them are added without the view being told of each.
            category = new QTreeWidgetItem({QStringLiteral("Category %1").arg(i)});
            tops << category;
        }
        const PropertyKind kind = kindOf(i);
        auto* item = new QTreeWidgetItem(category, {QStringLiteral("Property %1").arg(i)});
        item->setData(1, Qt::UserRole, int(kind));
        if (kind == PropertyKind::Check)
            item->setCheckState(1, valueOf(kind, i).toBool() ? Qt::Checked : Qt::Unchecked);
        else
            item->setData(1, Qt::DisplayRole, valueOf(kind, i));
        // Items of a tree widget are not editable by default, and editItem would open no editor
        // without this flag.
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        if (i == 250) target = item;
    }
    tree->addTopLevelItems(tops);
    // Works only on an item that is already in a tree, hence after addTopLevelItems.
    for (QTreeWidgetItem* top : tops) top->setFirstColumnSpanned(true);
    tree->expandAll();
    tree->show();
    paint(*tree);
    t.open = ms(clock);

    clock.restart();
    tree->setCurrentItem(target, 1);
    tree->editItem(target, 1);
    auto* edit = qobject_cast<QLineEdit*>(tree->itemWidget(target, 1));
    // A second way to the editor: one that has just been opened takes the focus. If neither way
    // finds a line edit, nothing is typed and the check below reports it.
    if (!edit) edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    if (edit) {
        edit->setText(QStringLiteral("changed"));
        pressEnter(edit);
    }
    paint(*tree);
    t.edit = ms(clock);
    if (target->text(1) != QStringLiteral("changed"))
        std::fprintf(stderr, "tree widget: the edit did not arrive\n");
    return t;
}

// ---- the grid and its peer ------------------------------------------------------------------

QString nameOf(int i) {
    return QStringLiteral("Row %1").arg(i);
}

Times timeGridView() {
    Times t;
    // The icon is made before the clock starts, here and in timeTableView, so neither side pays
    // for it.
    QPixmap dot(12, 12);
    dot.fill(Qt::darkGreen);
    QElapsedTimer clock;
    clock.start();
    auto grid = std::make_unique<GridView>();
    grid->resize(600, 700);
    grid->SetColumns({{QStringLiteral("name"), QStringLiteral("Name")},
                      {QStringLiteral("kind"), QStringLiteral("Kind"), GridColumnKind::ImageCombo},
                      {QStringLiteral("done"), QStringLiteral("Done"), GridColumnKind::Check},
                      {QStringLiteral("color"), QStringLiteral("Color"), GridColumnKind::Color}});
    grid->SetImages({QIcon(dot)});
    const std::vector<GridChoice> choices{{0, QStringLiteral("Topic"), 0},
                                          {1, QStringLiteral("Link"), 0}};
    // The kind column of the rows holds i % 2, that is 0 or 1, the numbers that the two choices
    // start with.
    grid->SetChoicesProvider([&choices](int, int) { return choices; });
    std::vector<QVariantList> rows;
    rows.reserve(kGridRows);
    for (int i = 0; i < kGridRows; ++i)
        rows.push_back({nameOf(i), i % 2, i % 3 == 0, QColor(QRgb(0x102030 * (i % 7)))});
    // The rows are handed over instead of copied; the vector must not be used after this.
    grid->SetRows(std::move(rows));
    grid->show();
    paint(*grid);
    t.open = ms(clock);

    clock.restart();
    grid->View()->scrollToBottom();
    paint(*grid);
    // The scroll to the end and its painting, kept under edit so that keepBest and report serve
    // both pairs.
    t.edit = ms(clock);
    return t;
}

Times timeTableView() {
    Times t;
    QPixmap dot(12, 12);
    dot.fill(Qt::darkGreen);
    const QIcon icon(dot);
    QElapsedTimer clock;
    clock.start();
    auto view = std::make_unique<QTableView>();
    auto model = std::make_unique<QStandardItemModel>(0, 4);
    view->resize(600, 700);
    model->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Kind"),
                                      QStringLiteral("Done"), QStringLiteral("Color")});
    const QString kinds[] = {QStringLiteral("Topic"), QStringLiteral("Link")};
    for (int i = 0; i < kGridRows; ++i) {
        auto* kind = new QStandardItem(icon, kinds[i % 2]);
        auto* done = new QStandardItem;
        done->setCheckable(true);
        done->setCheckState(i % 3 == 0 ? Qt::Checked : Qt::Unchecked);
        const QColor c(QRgb(0x102030 * (i % 7)));
        // A new pixmap for each row, inside the clock: the standard model has no colour cell, so
        // the peer's swatch is an icon and the filling time includes 100,000 of them.
        QPixmap swatch(12, 12);
        swatch.fill(c);
        auto* color = new QStandardItem(QIcon(swatch), c.name());
        // The model takes ownership of the four items. It is not attached to the view yet, so no
        // view is told of each new row.
        model->appendRow({new QStandardItem(nameOf(i)), kind, done, color});
    }
    view->setModel(model.get());
    view->verticalHeader()->hide();
    view->show();
    paint(*view);
    t.open = ms(clock);

    clock.restart();
    view->scrollToBottom();
    paint(*view);
    t.edit = ms(clock);
    // The model is declared after the view and would be destroyed first; this removes the view
    // while its model still exists.
    view.reset();
    return t;
}

// Each step keeps its own minimum, so the two numbers of one side may come from different runs.
void keepBest(Times& b, const Times& t) {
    b.open = std::min(b.open, t.open);
    b.edit = std::min(b.edit, t.edit);
}

// The ratio is our time divided by the peer's: 30 ms against 40 ms prints 0.75, and a value below
// 1 means that our widget was faster.
void report(const char* what, const char* peer, const char* first, const char* second,
            const Times& ours, const Times& theirs) {
    std::printf("%s against %s\n", what, peer);
    std::printf("  %-28s %9.2f ms against %9.2f ms  ratio %.2f\n", first, ours.open, theirs.open,
                ours.open / theirs.open);
    std::printf("  %-28s %9.2f ms against %9.2f ms  ratio %.2f\n", second, ours.edit, theirs.edit,
                ours.edit / theirs.edit);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Text that is no number counts as 0 and is lifted to 1, so the starting values of 1e9 never
    // reach the report.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    // Alternating the two sides spreads the machine's load over both.
    Times grid, tree, gridView, table;
    for (int i = 0; i < runs; ++i) {
        keepBest(grid, timePropertyGrid());
        keepBest(tree, timeTreeWidget());
        keepBest(gridView, timeGridView());
        keepBest(table, timeTableView());
    }
    std::printf("best of %d runs (goal: ratio at most 1.5)\n", runs);
    report("PropertyGrid, 500 rows of mixed kinds", "QTreeWidget with the same editors",
           "made, filled and painted", "an edit committed", grid, tree);
    report("GridView, 100,000 rows", "QTableView over a QStandardItemModel", "filled and painted",
           "scrolled to the end", gridView, table);
    return 0;
}
