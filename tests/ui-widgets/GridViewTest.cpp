// The grid of unbound rows: image-combo choices per row, hidden columns, type-ahead, the empty
// text, multiple selection, sorting on request, the find bar and the typed columns' edits.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "Screenshot.h"
#include "platform/ui/ColorBox.h"
#include "platform/ui/FindBar.h"
#include "platform/ui/GridView.h"

using namespace fxn::ui;

namespace {

// Column numbers, in the order the columns are passed to SetColumns; the values given to AppendRow
// follow the same order.
enum Col { kName, kKind, kDone, kColor, kId };

// A plain 12 by 12 square, enough to tell the images apart in a screenshot.
QIcon dot(const QColor& c) {
    QPixmap p(12, 12);
    p.fill(c);
    return QIcon(p);
}

// Four tasks; the kind column's choices depend on the row: rows with an even id offer "Topic"
// and "Link", the others "Picture" and "Link".
struct Tasks {
    // The choices provider set below keeps `this`, so the object has to stay where it was built;
    // the tests use it as a local variable.
    GridView grid;
    Tasks() {
        grid.resize(480, 240);
        grid.SetCaption(QStringLiteral("Tasks"));
        // The first flag after the kind is visibility, the second allows editing. "id" is
        // therefore hidden, while "name", which gives neither, is visible and read-only.
        grid.SetColumns(
            {{QStringLiteral("name"), QStringLiteral("Name")},
             {QStringLiteral("kind"), QStringLiteral("Kind"), GridColumnKind::ImageCombo, true,
              true},
             {QStringLiteral("done"), QStringLiteral("Done"), GridColumnKind::Check, true, true},
             {QStringLiteral("color"), QStringLiteral("Color"), GridColumnKind::Color, true, true},
             {QStringLiteral("id"), QStringLiteral("Id"), GridColumnKind::Text, false}});
        grid.SetImages({dot(Qt::red), dot(Qt::green), dot(Qt::blue)});
        // Offers choices from the row's hidden id, each with a value, a text and an index into the
        // images above. Id 10 gives Topic (1, image 0) and Link (3, image 2); id 11 gives Picture
        // (2, image 1) and Link. The column argument is ignored because one column alone uses
        // choices.
        grid.SetChoicesProvider([this](int row, int) {
            const bool even = grid.Value(row, kId).toInt() % 2 == 0;
            std::vector<GridChoice> choices;
            if (even)
                choices.push_back({1, QStringLiteral("Topic"), 0});
            else
                choices.push_back({2, QStringLiteral("Picture"), 1});
            choices.push_back({3, QStringLiteral("Link"), 2});
            return choices;
        });
        // Names mix upper and lower case so that sorting and searching have to ignore it, and the
        // ids run from 10 to 13 so that even and odd rows alternate.
        grid.AppendRow({QStringLiteral("Banana"), 1, false, QColor(Qt::red), 10});
        grid.AppendRow({QStringLiteral("apple"), 2, true, QColor(0x65, 0x43, 0x21), 11});
        grid.AppendRow({QStringLiteral("Blueberry"), 3, false, QColor(), 12});
        grid.AppendRow({QStringLiteral("cherry"), 3, true, QColor(Qt::yellow), 13});
        grid.show();
        grid.activateWindow();
        // Key and mouse tests need an active window. EXPECT is used because the ASSERT macros
        // return from the function, which a constructor does not allow.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&grid));
    }
    // Tests name rows by data row, but the model's index takes the position shown. shownOf
    // translates, which matters once the grid is sorted or filtered.
    QModelIndex cell(int row, int column) const {
        return grid.Model()->index(grid.Model()->shownOf(row), column);
    }
};

}  // namespace

TEST(GridView, ImageComboCellsShowAndOfferTheirRowsOwnChoices) {
    Tasks t;
    struct Case {
        int row;
        const char* text;
        int image;
        QStringList offered;
    };
    // Row 2 has id 12 and value 3, so it shows "Link" with image 2 and offers Topic and Link,
    // never Picture.
    const Case cases[] = {
        {0, "Topic", 0, {QStringLiteral("Topic"), QStringLiteral("Link")}},
        {1, "Picture", 1, {QStringLiteral("Picture"), QStringLiteral("Link")}},
        {2, "Link", 2, {QStringLiteral("Topic"), QStringLiteral("Link")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(t.grid.DisplayText(c.row, kKind), QString::fromLatin1(c.text));
        EXPECT_EQ(t.grid.ImageIndex(c.row, kKind), c.image);
        t.grid.SetCurrentRow(c.row);
        t.grid.View()->setCurrentIndex(t.cell(c.row, kKind));
        t.grid.View()->edit(t.cell(c.row, kKind));
        // Opening the editor puts a combo box inside the view, where findChild picks it up.
        auto* box = t.grid.View()->findChild<QComboBox*>();
        ASSERT_NE(box, nullptr);
        QStringList offered;
        for (int i = 0; i < box->count(); ++i) offered << box->itemText(i);
        EXPECT_EQ(offered, c.offered);
        EXPECT_EQ(box->currentText(), QString::fromLatin1(c.text));
        EXPECT_EQ(box->accessibleName(), QStringLiteral("Kind"));
        // The editor is removed before the next case; a leftover one could be found again in place
        // of the new row's editor.
        delete box;
    }
    // A value the row does not offer shows nothing.
    t.grid.SetValue(1, kKind, 1);
    EXPECT_EQ(t.grid.DisplayText(1, kKind), QString());
    EXPECT_EQ(t.grid.ImageIndex(1, kKind), -1);
}

// Edits made through the model's setData stand for the user's; accepted ones emit CellEdited and
// refused ones return false.
TEST(GridView, EditsOfTypedColumnsEmitAndReadOnlyColumnsRefuse) {
    Tasks t;
    QSignalSpy edited(&t.grid, &GridView::CellEdited);
    GridViewModel* m = t.grid.Model();
    // The edit arrives as a check state but is stored as a bool, as the next line shows.
    EXPECT_TRUE(m->setData(t.cell(0, kDone), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(t.grid.Value(0, kDone), QVariant(true));
    EXPECT_TRUE(m->setData(t.cell(2, kKind), 1, Qt::EditRole));
    EXPECT_TRUE(m->setData(t.cell(3, kColor), QColor(Qt::white), Qt::EditRole));
    EXPECT_FALSE(m->setData(t.cell(0, kName), QStringLiteral("x"), Qt::EditRole));
    // A text column refuses a check state as well, whatever its edit flag.
    EXPECT_FALSE(m->setData(t.cell(0, kName), Qt::Checked, Qt::CheckStateRole));
    // Three edits were accepted and two refused. ASSERT stops here on a wrong count, because the
    // next lines index into the list.
    ASSERT_EQ(edited.size(), 3);
    EXPECT_EQ(edited[0][0].toInt(), 0);
    EXPECT_EQ(edited[0][1].toInt(), int(kDone));
    // Colour cells show a name where there is one and hex digits otherwise: row 1 holds 0x65,
    // 0x43, 0x21 and reads "#654321".
    EXPECT_EQ(t.grid.DisplayText(3, kColor), QStringLiteral("White"));
    EXPECT_EQ(t.grid.DisplayText(1, kColor), QStringLiteral("#654321"));
    // SetValue does not emit.
    t.grid.SetValue(0, kName, QStringLiteral("Date"));
    EXPECT_EQ(edited.size(), 3);
    // A check cell names its column for a screen reader.
    EXPECT_EQ(m->data(t.cell(0, kDone), Qt::AccessibleTextRole).toString(), QStringLiteral("Done"));
}

TEST(GridView, HiddenColumnsKeepTheirValuesAndAreNotSearched) {
    Tasks t;
    EXPECT_TRUE(t.grid.View()->isColumnHidden(kId));
    EXPECT_FALSE(t.grid.IsColumnVisible(kId));
    EXPECT_EQ(t.grid.Value(2, kId), QVariant(12));
    // "12" occurs only as the id of row 2, so while that column is hidden no row matches.
    t.grid.SetFindText(QStringLiteral("12"));
    t.grid.ApplyFindNow();
    EXPECT_EQ(t.grid.ShownRows(), QList<int>());
    // Showing the column runs the search again by itself: row 2 appears without another
    // ApplyFindNow.
    t.grid.SetColumnVisible(kId, true);
    EXPECT_FALSE(t.grid.View()->isColumnHidden(kId));
    EXPECT_EQ(t.grid.ShownRows(), QList<int>{2});
    t.grid.SetColumnVisible(kColor, false);
    EXPECT_TRUE(t.grid.View()->isColumnHidden(kColor));
}

// SearchText looks for a row whose text starts with the prefix, beginning at the current row or,
// with the second argument true, at the one after it.
TEST(GridView, TypeAheadMovesToTheNextRowStartingWithTheTypedText) {
    Tasks t;
    struct Case {
        const char* prefix;
        bool fromNext;
        int expected;
    };
    // From the first row (Banana): searches wrap and ignore case.
    const Case cases[] = {
        {"b", false, 0}, {"b", true, 2},  {"b", true, 0},   {"bl", false, 2},
        {"C", false, 3}, {"ap", true, 1}, {"zzz", true, 1},
    };
    t.grid.SetCurrentRow(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        const bool found = t.grid.SearchText(QString::fromLatin1(c.prefix), c.fromNext);
        // The std::string makes this a comparison of contents; two char pointers would be compared
        // by address.
        EXPECT_EQ(found, std::string(c.prefix) != "zzz");
        EXPECT_EQ(t.grid.CurrentRow(), c.expected);
    }
    // Typed keys go the same way; the current column searches when it holds text.
    t.grid.SetCurrentRow(0);
    t.grid.View()->setFocus();
    QTest::keyClicks(t.grid.View(), QStringLiteral("ch"));
    EXPECT_EQ(t.grid.CurrentRow(), 3);
    // With the kind column current, the search goes by the text shown and not the stored number.
    // From row 3 it wraps past row 0 (Topic) to row 1 (Picture).
    t.grid.View()->setCurrentIndex(t.cell(3, kKind));
    EXPECT_TRUE(t.grid.SearchText(QStringLiteral("pic"), true));
    EXPECT_EQ(t.grid.CurrentRow(), 1);
}

// The two grids differ in nothing but the empty text, so comparing their pictures shows whether
// that text is painted.
TEST(GridView, AnEmptyGridShowsItsEmptyText) {
    GridView plain, withText;
    for (GridView* g : {&plain, &withText}) {
        g->resize(300, 120);
        g->SetColumns({{QStringLiteral("name"), QStringLiteral("Name")}});
    }
    withText.SetEmptyText(QStringLiteral("No shortcuts assigned"));
    EXPECT_EQ(withText.EmptyText(), QStringLiteral("No shortcuts assigned"));
    EXPECT_NE(plain.grab().toImage(), withText.grab().toImage());
    SaveScreenshot(withText, "grid-empty");
    // With a row the text goes.
    plain.AppendRow({QStringLiteral("x")});
    withText.AppendRow({QStringLiteral("x")});
    // Equal pictures prove that the text is gone once there is a row, although it is still set.
    EXPECT_EQ(plain.grab().toImage(), withText.grab().toImage());
}

TEST(GridView, MultipleSelectionAnswersDataRowsInTheOrderShown) {
    Tasks t;
    QSignalSpy changed(&t.grid, &GridView::SelectionChanged);
    // Multiple selection is still off, so of the two rows given only the first is selected.
    t.grid.SelectRows({0, 2});
    EXPECT_EQ(t.grid.SelectedRows(), QList<int>{0});
    t.grid.SetMultiSelect(true);
    t.grid.SelectRows({2, 0, 3});
    EXPECT_EQ(t.grid.SelectedRows(), (QList<int>{0, 2, 3}));
    // A lower bound, so the test does not fix how many signals one change of selection sends.
    EXPECT_GE(changed.size(), 2);
    // Ctrl+click adds a row, a plain click keeps only it.
    const QPoint row1 = t.grid.View()->visualRect(t.cell(1, kName)).center();
    QTest::mouseClick(t.grid.View()->viewport(), Qt::LeftButton, Qt::ControlModifier, row1);
    EXPECT_EQ(t.grid.SelectedRows(), (QList<int>{0, 1, 2, 3}));
    QTest::mouseClick(t.grid.View()->viewport(), Qt::LeftButton, {}, row1);
    EXPECT_EQ(t.grid.SelectedRows(), QList<int>{1});
    // Sorted by name descending the same data rows come in the new order.
    t.grid.SelectRows({0, 1});
    // The order shown becomes cherry, Blueberry, Banana, apple, that is rows 3, 2, 0, 1. The
    // selection stays with its data rows, so 0 and 1 still read 0, 1, while 2 and 3 read 3, 2.
    t.grid.SortBy(kName, Qt::DescendingOrder);
    EXPECT_EQ(t.grid.SelectedRows(), (QList<int>{0, 1}));
    t.grid.SelectRows({2, 3});
    EXPECT_EQ(t.grid.SelectedRows(), (QList<int>{3, 2}));
}

TEST(GridView, SortingHappensOnRequestAndKeepsEqualValuesInOrder) {
    Tasks t;
    // A second "apple", as data row 4, gives the sort two equal names; they must stay in the order
    // 1, 4.
    t.grid.AppendRow({QStringLiteral("apple"), 1, false, QColor(), 9});
    EXPECT_EQ(t.grid.ShownRows(), (QList<int>{0, 1, 2, 3, 4}));
    t.grid.SortBy(kName);
    EXPECT_EQ(t.grid.ShownRows(), (QList<int>{1, 4, 0, 2, 3}));
    // Ids compare as numbers: 13, 12, 11, 10, 9. Compared as text, 9 would come first and row 4
    // would lead.
    t.grid.SortBy(kId, Qt::DescendingOrder);
    EXPECT_EQ(t.grid.ShownRows(), (QList<int>{3, 2, 1, 0, 4}));
    // A row added after the sort stands at the end until the next one.
    t.grid.AppendRow({QStringLiteral("date"), 1, false, QColor(), 99});
    EXPECT_EQ(t.grid.ShownRows().last(), 5);
    // Header clicks sort only when asked for, and a second click reverses.
    t.grid.SortBy(kName);
    // The id column has to be visible, or its header would have no section to click.
    t.grid.SetColumnVisible(kId, true);
    t.grid.SetSortOnHeaderClick(true);
    QHeaderView* header = t.grid.View()->horizontalHeader();
    // The position is the left edge of the section; five pixels further lies inside it.
    const int x = header->sectionViewportPosition(kId) + 5;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, 5));
    // The first click sorts ascending, so row 4 with id 9 leads; the second reverses that and row
    // 5 with id 99 leads.
    EXPECT_EQ(t.grid.ShownRows().first(), 4);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, 5));
    EXPECT_EQ(t.grid.ShownRows().first(), 5);
}

TEST(GridView, TheFindBarFiltersTheShownRowsAndRemovingRowsKeepsTheRest) {
    Tasks t;
    QSignalSpy visibility(t.grid.Find(), &FindBar::VisibilityChanged);
    t.grid.View()->setFocus();
    QTest::keyClick(t.grid.View(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(t.grid.FindBarVisible());
    // A minus sign excludes: "b" alone would match Banana and Blueberry, and "-blue" takes
    // Blueberry out again.
    t.grid.SetFindText(QStringLiteral("b -blue"));
    t.grid.ApplyFindNow();
    EXPECT_EQ(t.grid.ShownRows(), QList<int>{0});
    EXPECT_TRUE(t.grid.IsRowHidden(2));
    // A new row joins only when it matches.
    t.grid.AppendRow({QStringLiteral("Bramble"), 1, false, QColor(), 20});
    t.grid.AppendRow({QStringLiteral("kiwi"), 1, false, QColor(), 21});
    EXPECT_EQ(t.grid.ShownRows(), (QList<int>{0, 4}));
    // Later rows move down by one, so Bramble goes from row 4 to row 3 and the filtered list
    // follows.
    t.grid.RemoveRow(0);
    EXPECT_EQ(t.grid.ShownRows(), QList<int>{3});
    EXPECT_EQ(t.grid.Value(3, kName), QVariant(QStringLiteral("Bramble")));
    // Several rows at once: the shown ones keep their order, renumbered.
    t.grid.SortBy(kName, Qt::DescendingOrder);
    // The three numbers refer to the rows before the call. Of apple, Blueberry, cherry, Bramble
    // and kiwi, Blueberry and Bramble remain as rows 0 and 1; the filter still shows Bramble
    // alone.
    t.grid.RemoveRows({0, 2, 4});
    EXPECT_EQ(t.grid.RowCount(), 2);
    EXPECT_EQ(t.grid.ShownRows(), QList<int>{1});
    EXPECT_EQ(t.grid.Value(1, kName), QVariant(QStringLiteral("Bramble")));
    // Escape closes the bar and lifts its filter, but the descending sort stays: Bramble stands
    // before Blueberry, so the rows read 1, 0.
    QTest::keyClick(t.grid.Find()->Edit(), Qt::Key_Escape);
    EXPECT_FALSE(t.grid.FindBarVisible());
    EXPECT_EQ(t.grid.ShownRows(), (QList<int>{1, 0}));
    // One signal for opening with Ctrl+F and one for closing with Escape.
    EXPECT_EQ(visibility.size(), 2);
    SaveScreenshot(t.grid, "grid");
}
