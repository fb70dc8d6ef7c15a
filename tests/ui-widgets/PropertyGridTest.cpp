// The property grid: every row kind edits through its editor and emits, values that do not fit
// their row are refused, read-only rows, the grey hint, the keys and the signals.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QToolButton>

#include <functional>

#include "Screenshot.h"
#include "platform/ui/ColorBox.h"
#include "platform/ui/FontComboBox.h"
#include "platform/ui/PropertyGrid.h"

using namespace fxn::ui;

namespace {

// Tests a property grid through its own calls, its item model and simulated keys and clicks. Apart
// from one test that fills a bare grid, each builds a GridFixture, which fills, shows and
// activates a grid, then acts on rows by name. The usual path is open(), a change to the editor
// widget, then a commit. Signal spies count what was emitted while Value() tells what was stored,
// so a spy must be attached before the action it counts. row() derives the caption from the name
// ("text" gives "text caption"), which lets tests build expected captions from the name alone.
PropertyRow row(PropertyKind kind, const char* name, QVariant value = {}) {
    PropertyRow r;
    r.Kind = kind;
    r.Name = QString::fromLatin1(name);
    r.Caption = QString::fromLatin1(name) + QStringLiteral(" caption");
    r.Value = std::move(value);
    return r;
}

// A grid of one row of each kind under two categories, shown and active.
struct GridFixture {
    PropertyGrid grid;
    // Names, start values and order are all relied on by the tests: Tab is expected to go from
    // "text" to "memo" and from "choice" to "color". AddRow takes no category, so a row belongs to
    // the category added last before it; moving an AddCategory call changes which rows collapse
    // together.
    GridFixture() {
        grid.resize(420, 520);
        grid.AddCategory(QStringLiteral("general"), QStringLiteral("General"));
        grid.AddRow(row(PropertyKind::Text, "text", QStringLiteral("old")));
        grid.AddRow(row(PropertyKind::Memo, "memo", QStringLiteral("one")));
        // The row has both a value and a hint, so a test can check that the hint stays hidden
        // while a value is set. The range 1 to 10 is what the refusal cases probe from both sides.
        PropertyRow width = row(PropertyKind::Integer, "integer", 5);
        width.Minimum = 1;
        width.Maximum = 10;
        width.Hint = QStringLiteral("Use picture width");
        grid.AddRow(width);
        PropertyRow scale = row(PropertyKind::Decimal, "decimal", 0.5);
        scale.Minimum = 0;
        scale.Maximum = 2;
        scale.Step = 0.25;
        grid.AddRow(scale);
        grid.AddRow(row(PropertyKind::Check, "check", false));
        PropertyRow align = row(PropertyKind::Choice, "choice", QStringLiteral("Left"));
        align.Choices = {QStringLiteral("Left"), QStringLiteral("Center"), QStringLiteral("Right")};
        grid.AddRow(align);
        grid.AddCategory(QStringLiteral("look"), QStringLiteral("Look"));
        // An invalid QColor counts as a value of this row because AllowDefaultColor is set; it is
        // then displayed as "Default color".
        PropertyRow color = row(PropertyKind::Color, "color", QColor(Qt::black));
        color.AllowDefaultColor = true;
        grid.AddRow(color);
        grid.AddRow(row(PropertyKind::FontName, "font", QStringLiteral("Sans")));
        grid.AddRow(row(PropertyKind::Picture, "picture", QStringLiteral("logo.png")));
        // The buttons are what set this row apart from "plain" below: both are read-only, but only
        // this one opens an editor, which has to hold the buttons.
        PropertyRow id = row(PropertyKind::ReadOnly, "id", QStringLiteral("T-1"));
        id.Buttons = {QStringLiteral("Copy"), QStringLiteral("Reset")};
        grid.AddRow(id);
        grid.AddRow(row(PropertyKind::ReadOnly, "plain", QStringLiteral("fixed")));
        grid.show();
        grid.activateWindow();
        // Key and focus tests need an active window. ASSERT_TRUE returns from the function and
        // cannot be used in a constructor, so a timeout is recorded as a failure and the test
        // carries on.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&grid));
    }
    // Makes the row current and opens its editor.
    QWidget* open(const QString& name) {
        // Returns null when the row refuses to edit, so callers assert on the result before using
        // it. The pointer belongs to the grid and is good only for this editing session; fetch it
        // again after a commit or a cancel.
        EXPECT_TRUE(grid.SetCurrentRow(name));
        grid.View()->setFocus();
        if (!grid.StartEditing()) return nullptr;
        return grid.Editor();
    }
};

}  // namespace

// Each kind's editor, fed as a user would, commits a new value that ValueChanged carries.
TEST(PropertyGrid, EveryRowKindEditsThroughItsEditorAndEmits) {
    // The function stands in for the user's input, and its cast names the editor class that the
    // row kind is expected to create.
    struct Case {
        const char* name;
        std::function<void(QWidget*)> type;
        QVariant expected;
    };
    // Each new value differs from the fixture's and fits its row, for example 7 within 1 to 10 and
    // 1.25 within 0 to 2; otherwise no signal would come. Check, picture and read-only rows are
    // changed by other means and have tests of their own.
    const Case cases[] = {
        {"text", [](QWidget* e) { qobject_cast<QLineEdit*>(e)->setText(QStringLiteral("new")); },
         QStringLiteral("new")},
        {"memo",
         [](QWidget* e) { qobject_cast<QPlainTextEdit*>(e)->setPlainText(QStringLiteral("a\nb")); },
         QStringLiteral("a\nb")},
        {"integer", [](QWidget* e) { qobject_cast<QSpinBox*>(e)->setValue(7); }, 7},
        {"decimal", [](QWidget* e) { qobject_cast<QDoubleSpinBox*>(e)->setValue(1.25); }, 1.25},
        {"choice", [](QWidget* e) { qobject_cast<QComboBox*>(e)->setCurrentIndex(2); },
         QStringLiteral("Right")},
        {"color",
         [](QWidget* e) { qobject_cast<ColorBox*>(e)->SetColor(QColor(0x12, 0x34, 0x56)); },
         QColor(0x12, 0x34, 0x56)},
        {"font",
         [](QWidget* e) { qobject_cast<FontComboBox*>(e)->SetFontName(QStringLiteral("Serif")); },
         QStringLiteral("Serif")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh grid for each case keeps the expected signal count at exactly one, whatever the
        // earlier cases did.
        GridFixture f;
        QSignalSpy changed(&f.grid, &PropertyGrid::ValueChanged);
        QWidget* editor = f.open(QString::fromLatin1(c.name));
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->accessibleName(),
                  QString::fromLatin1(c.name) + QStringLiteral(" caption"));
        c.type(editor);
        f.grid.CommitEditing();
        EXPECT_FALSE(f.grid.IsEditing());
        ASSERT_EQ(changed.size(), 1);
        // ValueChanged carries the row's name first and the new value second.
        EXPECT_EQ(changed[0][0].toString(), QString::fromLatin1(c.name));
        EXPECT_EQ(changed[0][1], c.expected);
        EXPECT_EQ(f.grid.Value(QString::fromLatin1(c.name)), c.expected);
    }
}

// Opens two editors and commits them untouched. The text row hands back "old" and the spin box 5,
// both equal to what is stored, so the commit has to compare before it emits.
TEST(PropertyGrid, CommittingAnUnchangedValueEmitsNothing) {
    GridFixture f;
    QSignalSpy changed(&f.grid, &PropertyGrid::ValueChanged);
    ASSERT_NE(f.open(QStringLiteral("text")), nullptr);
    f.grid.CommitEditing();
    ASSERT_NE(f.open(QStringLiteral("integer")), nullptr);
    f.grid.CommitEditing();
    EXPECT_EQ(changed.size(), 0);
}

TEST(PropertyGrid, CheckRowsToggleWithSpaceAndEmit) {
    GridFixture f;
    QSignalSpy changed(&f.grid, &PropertyGrid::ValueChanged);
    f.grid.SetCurrentRow(QStringLiteral("check"));
    // A check row has no editor to open: it is current, yet StartEditing returns false, and the
    // value changes directly on a key or a click.
    EXPECT_FALSE(f.grid.StartEditing());
    QTest::keyClick(f.grid.View(), Qt::Key_Space);
    EXPECT_EQ(f.grid.Value(QStringLiteral("check")), QVariant(true));
    QTest::keyClick(f.grid.View(), Qt::Key_Space);
    EXPECT_EQ(f.grid.Value(QStringLiteral("check")), QVariant(false));
    // Two toggles, false to true and back to false, give two signals. The click further down makes
    // a third change, which is checked by value only.
    ASSERT_EQ(changed.size(), 2);
    EXPECT_EQ(changed[0][1], QVariant(true));
    // A click on the box toggles it too.
    const QRect cell =
        f.grid.View()->visualRect(f.grid.Model()->indexOf(QStringLiteral("check"), 1));
    // The box fills only part of the value cell, so its place is asked from the style instead of
    // guessed. The style needs the cell's rectangle and the check indicator feature, without which
    // it lays out no box. visualRect is in viewport coordinates, hence the click on the viewport.
    QStyleOptionViewItem option;
    option.initFrom(f.grid.View());
    option.rect = cell;
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = f.grid.View()->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator,
                                                             &option, f.grid.View());
    QTest::mouseClick(f.grid.View()->viewport(), Qt::LeftButton, {}, box.center());
    EXPECT_EQ(f.grid.Value(QStringLiteral("check")), QVariant(true));
    EXPECT_FALSE(f.grid.IsEditing());
}

TEST(PropertyGrid, PictureRowsChooseThroughTheChooser) {
    GridFixture f;
    QString askedWith;
    // The chooser receives the row's current value and returns the new one, or an empty optional
    // when the user cancels. It captures askedWith by reference, so that variable must outlive the
    // clicks.
    f.grid.SetPictureChooser([&](const QString& current) -> std::optional<QString> {
        askedWith = current;
        return QStringLiteral("banner.png");
    });
    QSignalSpy changed(&f.grid, &PropertyGrid::ValueChanged);
    QWidget* editor = f.open(QStringLiteral("picture"));
    ASSERT_NE(editor, nullptr);
    // The name itself is not typed: only the chooser changes it.
    EXPECT_TRUE(editor->findChild<QLineEdit*>()->isReadOnly());
    auto buttons = editor->findChildren<QToolButton*>();
    ASSERT_EQ(buttons.size(), 1);
    // The choice is stored and emitted at once: no CommitEditing follows before the signal count
    // is checked.
    buttons[0]->click();
    EXPECT_EQ(askedWith, QStringLiteral("logo.png"));
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(f.grid.Value(QStringLiteral("picture")), QVariant(QStringLiteral("banner.png")));
    // A cancelled choice changes nothing.
    f.grid.SetPictureChooser([](const QString&) { return std::optional<QString>(); });
    // The same button is used again, so the editor must have stayed open after the first choice,
    // and the chooser set last is the one asked. The count of 1 is still that of the first choice.
    buttons[0]->click();
    EXPECT_EQ(changed.size(), 1);
}

// Values outside a row's range or choices, or of the wrong kind, are refused by SetValue and by
// the model an editor commits to; the value stays and nothing is emitted.
TEST(PropertyGrid, ValuesThatDoNotFitTheirRowAreRefused) {
    struct Case {
        const char* name;
        QVariant value;
        bool accepted;
    };
    // Both ends of a range belong to it: 1 and 10 pass, 0 and 11 do not. A string is refused for a
    // color even though Qt can convert "red" to a QColor. The "plain" row accepts a value because
    // read-only bars edits, not SetValue.
    const Case cases[] = {
        {"integer", 10, true},
        {"integer", 1, true},
        {"integer", 11, false},
        {"integer", 0, false},
        {"integer", QStringLiteral("x"), false},
        {"decimal", 2.0, true},
        {"decimal", 2.25, false},
        {"decimal", -0.25, false},
        {"choice", QStringLiteral("Center"), true},
        {"choice", QStringLiteral("Justify"), false},
        {"color", QColor(), true},
        {"color", QStringLiteral("red"), false},
        {"plain", QStringLiteral("other"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.value.toString().toStdString());
        GridFixture f;
        const QString name = QString::fromLatin1(c.name);
        // Also serves as the start value of the second grid below, since both fixtures are filled
        // alike.
        const QVariant before = f.grid.Value(name);
        EXPECT_EQ(f.grid.SetValue(name, c.value), c.accepted);
        if (!c.accepted) EXPECT_EQ(f.grid.Value(name), before);
        // Through the model, as an editor's commit goes.
        GridFixture g;
        QSignalSpy changed(&g.grid, &PropertyGrid::ValueChanged);
        const QModelIndex value = g.grid.Model()->indexOf(name, 1);
        // For "plain" the two paths part: SetValue returns true, while setData on the same row
        // returns false and emits nothing.
        const bool editable = name != QStringLiteral("plain");
        EXPECT_EQ(g.grid.Model()->setData(value, c.value, Qt::EditRole), c.accepted && editable);
        // The conditional operator binds last, so all three conditions together choose 1 or 0.
        // Integer 10 is accepted, editable and differs from 5, which gives 1; integer 11 is not
        // accepted, which gives 0. An accepted value equal to the stored one would expect 0 as
        // well.
        EXPECT_EQ(changed.size(), c.accepted && editable && c.value != before ? 1 : 0);
    }
}

// The grid here has no category at all, and a row can still be added to it, even with an empty
// value.
TEST(PropertyGrid, ARowIsRefusedWhenItsNameIsTakenOrItsValueDoesNotFit) {
    PropertyGrid grid;
    EXPECT_TRUE(grid.AddRow(row(PropertyKind::Text, "a")));
    EXPECT_FALSE(grid.AddRow(row(PropertyKind::Text, "a")));
    // 50 lies above the maximum of 10, so AddRow applies the same range check to the first value
    // as SetValue does to later ones.
    PropertyRow spin = row(PropertyKind::Integer, "n", 50);
    spin.Minimum = 0;
    spin.Maximum = 10;
    EXPECT_FALSE(grid.AddRow(spin));
    // Neither the second "a" nor the refused "n" leaves a trace in the list of names.
    EXPECT_EQ(grid.RowNames(), QStringList{QStringLiteral("a")});
}

TEST(PropertyGrid, ReadOnlyRowsTakeNoEditButTheirButtonsWork) {
    GridFixture f;
    QSignalSpy changed(&f.grid, &PropertyGrid::ValueChanged);
    QSignalSpy clicked(&f.grid, &PropertyGrid::ButtonClicked);
    f.grid.SetCurrentRow(QStringLiteral("plain"));
    EXPECT_FALSE(f.grid.StartEditing());

    // A read-only row with buttons does open an editor, so an open editor does not mean that the
    // value can be changed; the text field inside is read-only.
    QWidget* editor = f.open(QStringLiteral("id"));
    ASSERT_NE(editor, nullptr);
    auto* text = editor->findChild<QLineEdit*>();
    EXPECT_TRUE(text->isReadOnly());
    auto buttons = editor->findChildren<QToolButton*>();
    ASSERT_EQ(buttons.size(), 2);
    // The buttons come in the order of the row's Buttons list, and ButtonClicked reports that
    // position: "Reset" is second, so its index is 1.
    EXPECT_EQ(buttons[1]->accessibleName(), QStringLiteral("Reset"));
    buttons[1]->click();
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_EQ(clicked[0][0].toString(), QStringLiteral("id"));
    EXPECT_EQ(clicked[0][1].toInt(), 1);
    f.grid.CommitEditing();
    EXPECT_EQ(changed.size(), 0);

    // A text row made read-only stops editing; its value stays.
    f.grid.SetReadOnly(QStringLiteral("text"), true);
    f.grid.SetCurrentRow(QStringLiteral("text"));
    EXPECT_FALSE(f.grid.StartEditing());
    // Checked apart from StartEditing because a commit goes through setData, which has to refuse
    // by itself.
    EXPECT_FALSE(f.grid.Model()->setData(f.grid.Model()->indexOf(QStringLiteral("text"), 1),
                                         QStringLiteral("x"), Qt::EditRole));
    EXPECT_EQ(f.grid.Value(QStringLiteral("text")), QVariant(QStringLiteral("old")));
}

TEST(PropertyGrid, AnEmptyRowShowsItsHintInGrey) {
    GridFixture f;
    // The row has a hint but also the value 5, and a value hides the hint.
    EXPECT_EQ(f.grid.ShownHint(QStringLiteral("integer")), QString());
    // No value is given, which leaves the row empty; for an integer row that is a state of its
    // own, distinct from 0.
    PropertyRow width = row(PropertyKind::Integer, "width");
    width.Hint = QStringLiteral("Use picture width");
    f.grid.AddRow(width);
    EXPECT_EQ(f.grid.ShownHint(QStringLiteral("width")), QStringLiteral("Use picture width"));
    // The hint is kept out of DisplayText, so callers can tell an empty row from one whose value
    // happens to read like the hint.
    EXPECT_EQ(f.grid.DisplayText(QStringLiteral("width")), QString());
    // A screen reader reads the hint too.
    EXPECT_EQ(
        f.grid.Model()
            ->data(f.grid.Model()->indexOf(QStringLiteral("width"), 1), Qt::AccessibleTextRole)
            .toString(),
        QStringLiteral("Use picture width"));
    f.grid.SetValue(QStringLiteral("width"), 120);
    EXPECT_EQ(f.grid.ShownHint(QStringLiteral("width")), QString());
    EXPECT_EQ(f.grid.DisplayText(QStringLiteral("width")), QStringLiteral("120"));
}

// Runs as one sequence on a single grid, each step starting from the row and values the previous
// one left. The signal count at the end covers the whole sequence, so an added or removed edit
// changes it.
TEST(PropertyGrid, KeysOpenCommitCancelAndMove) {
    GridFixture f;
    QSignalSpy changed(&f.grid, &PropertyGrid::ValueChanged);
    QWidget* view = f.grid.View();
    f.grid.SetCurrentRow(QStringLiteral("text"));
    view->setFocus();

    // F2 opens, Esc cancels.
    QTest::keyClick(view, Qt::Key_F2);
    ASSERT_TRUE(f.grid.IsEditing());
    auto* edit = qobject_cast<QLineEdit*>(f.grid.Editor());
    ASSERT_NE(edit, nullptr);
    edit->setText(QStringLiteral("dropped"));
    // Once an editor is open, keys go to the editor; the view gets them only while none is open.
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_FALSE(f.grid.IsEditing());
    EXPECT_EQ(f.grid.Value(QStringLiteral("text")), QVariant(QStringLiteral("old")));

    // Enter opens, Enter commits.
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_TRUE(f.grid.IsEditing());
    // The editor is fetched anew after each opening, as the pointer from the cancelled session
    // must not be used again.
    edit = qobject_cast<QLineEdit*>(f.grid.Editor());
    edit->setText(QStringLiteral("kept"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_FALSE(f.grid.IsEditing());
    EXPECT_EQ(f.grid.Value(QStringLiteral("text")), QVariant(QStringLiteral("kept")));

    // Tab commits and moves on with the editor open; Shift+Tab goes back.
    QTest::keyClick(view, Qt::Key_F2);
    edit = qobject_cast<QLineEdit*>(f.grid.Editor());
    edit->setText(QStringLiteral("tabbed"));
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_EQ(f.grid.Value(QStringLiteral("text")), QVariant(QStringLiteral("tabbed")));
    // Tab did three things: stored the text, made the next row current and opened that row's
    // editor, which the cast below relies on.
    EXPECT_EQ(f.grid.CurrentRow(), QStringLiteral("memo"));
    auto* memo = qobject_cast<QPlainTextEdit*>(f.grid.Editor());
    ASSERT_NE(memo, nullptr);
    // In a memo Enter is a new line; Ctrl+Enter commits.
    memo->moveCursor(QTextCursor::End);
    // With the cursor at the end, the new line and the typed "two" follow the existing "one",
    // giving "one\ntwo". Without the move the text would go in wherever the cursor stood.
    QTest::keyClick(memo, Qt::Key_Return);
    EXPECT_TRUE(f.grid.IsEditing());
    QTest::keyClicks(memo, QStringLiteral("two"));
    QTest::keyClick(memo, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_FALSE(f.grid.IsEditing());
    EXPECT_EQ(f.grid.Value(QStringLiteral("memo")), QVariant(QStringLiteral("one\ntwo")));
    f.grid.StartEditing();
    // The memo is left unchanged this time, so moving back commits nothing new and adds no signal.
    QTest::keyClick(f.grid.Editor(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(f.grid.CurrentRow(), QStringLiteral("text"));

    // Tab passes from the last row of a category to the first row of the next one.
    f.grid.CancelEditing();
    f.grid.SetCurrentRow(QStringLiteral("choice"));
    view->setFocus();
    // No editor is open here, so the key goes to the view: Tab moves between rows in that state
    // too.
    QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_EQ(f.grid.CurrentRow(), QStringLiteral("color"));
    // Rows of a collapsed category are passed over.
    f.grid.SetCategoryExpanded(QStringLiteral("look"), false);
    f.grid.SetCurrentRow(QStringLiteral("choice"));
    f.grid.SetCategoryExpanded(QStringLiteral("look"), false);
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Tab);
    // Says only that the hidden row was skipped, not where the current row ends up.
    EXPECT_NE(f.grid.CurrentRow(), QStringLiteral("color"));
    // The three changes are "kept", "tabbed" and the two-line memo. The text dropped with Esc and
    // the untouched memo do not count.
    EXPECT_EQ(changed.size(), 3);
}

TEST(PropertyGrid, FocusAndDoubleClickAreSignalled) {
    GridFixture f;
    QSignalSpy focus(&f.grid, &PropertyGrid::CurrentRowChanged);
    QSignalSpy doubled(&f.grid, &PropertyGrid::RowDoubleClicked);
    f.grid.SetCurrentRow(QStringLiteral("decimal"));
    // The number of signals is left open; only the last one has to name the row that was made
    // current.
    ASSERT_GE(focus.size(), 1);
    EXPECT_EQ(focus.last()[0].toString(), QStringLiteral("decimal"));
    // Column 0 is the caption, so the double click lands beside the value and still reports the
    // row.
    const QRect cell =
        f.grid.View()->visualRect(f.grid.Model()->indexOf(QStringLiteral("choice"), 0));
    QTest::mouseDClick(f.grid.View()->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_EQ(doubled.size(), 1);
    EXPECT_EQ(doubled[0][0].toString(), QStringLiteral("choice"));
}

TEST(PropertyGrid, CaptionsAreAccessibleNamesAndDisplayTextsFollowTheKind) {
    GridFixture f;
    PropertyGridModel* m = f.grid.Model();
    // Reads what a screen reader is given: column 0 yields the caption, column 1 the value in
    // words.
    const auto name = [m](const char* row, int column) {
        return m->data(m->indexOf(QString::fromLatin1(row), column), Qt::AccessibleTextRole)
            .toString();
    };
    EXPECT_EQ(name("color", 0), QStringLiteral("color caption"));
    EXPECT_EQ(name("color", 1), QStringLiteral("Black"));
    EXPECT_EQ(name("check", 1), QStringLiteral("Unchecked"));
    // The value cell carries the caption as its description, so that "Black" can be told apart
    // from the same value in another row.
    EXPECT_EQ(
        m->data(m->indexOf(QStringLiteral("color"), 1), Qt::AccessibleDescriptionRole).toString(),
        QStringLiteral("color caption"));
    // With neither a value nor a hint, the value cell falls back to the caption instead of having
    // an empty accessible name.
    f.grid.SetValue(QStringLiteral("text"), QString());
    EXPECT_EQ(name("text", 1), QStringLiteral("text caption"));
    // indexOf finds categories by their name as well as rows.
    EXPECT_EQ(m->data(m->indexOf(QStringLiteral("look"), 0), Qt::AccessibleTextRole).toString(),
              QStringLiteral("Look"));
    EXPECT_EQ(f.grid.DisplayText(QStringLiteral("color")), QStringLiteral("Black"));
    f.grid.SetValue(QStringLiteral("color"), QColor());
    EXPECT_EQ(f.grid.DisplayText(QStringLiteral("color")), QStringLiteral("Default color"));
    // Only the first line of a memo fits its cell; the ellipsis tells that more lines follow.
    f.grid.SetValue(QStringLiteral("memo"), QStringLiteral("first\nsecond"));
    EXPECT_EQ(f.grid.DisplayText(QStringLiteral("memo")), QStringLiteral("first …"));
    // The memo's tooltip shows markup from a document as text.
    f.grid.SetValue(QStringLiteral("memo"), QStringLiteral("<img src=\"x\"> & more"));
    // Qt tooltips render text that looks like HTML, so the tooltip has to escape it; otherwise the
    // tag would be interpreted instead of shown.
    const QString tip = m->data(m->indexOf(QStringLiteral("memo"), 1), Qt::ToolTipRole).toString();
    EXPECT_TRUE(tip.contains(QStringLiteral("&lt;img src=&quot;x&quot;&gt; &amp; more")))
        << tip.toStdString();
    f.grid.SetValue(QStringLiteral("memo"), QStringLiteral("first\nsecond"));
    EXPECT_FALSE(f.grid.accessibleName().isEmpty());
    EXPECT_FALSE(f.grid.View()->accessibleName().isEmpty());
    // From here on the test only arranges the picture: a ticked box, a row showing its hint and an
    // open decimal editor. SaveScreenshot writes nothing unless its environment variable names a
    // folder.
    f.grid.SetValue(QStringLiteral("check"), true);
    PropertyRow width = row(PropertyKind::Integer, "width");
    width.Hint = QStringLiteral("Use picture width");
    f.grid.AddRow(width);
    f.grid.SetCurrentRow(QStringLiteral("decimal"));
    f.grid.StartEditing();
    SaveScreenshot(f.grid, "property-grid");
}
