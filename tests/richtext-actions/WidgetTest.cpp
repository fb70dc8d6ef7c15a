// The editing widget's part of the action set: cell ranges by Shift with the arrows and by the
// mouse, typing after a link, the text typed next after a command without a selection.
#include <gtest/gtest.h>

#include <QTest>

#include "ActionsFixture.h"

using namespace fxn;
using namespace fxn::test;

namespace {
// Key events and focus need a shown, active window. The events are processed here so that the
// focus has arrived before a test sends its first key.
void focus(ActionsFixture& f) {
    f.control.show();
    QApplication::setActiveWindow(&f.control);
    f.control.setFocus();
    QApplication::processEvents();
}
}  // namespace

TEST(EditWidget, ShiftWithTheArrowsSelectsCells) {
    ActionsFixture f({"x"});
    TRVTableItemInfo* t = f.addTable();
    focus(f);
    // The cell is empty, so the caret is at its right edge at once and the first Shift+Right
    // already leaves it.
    f.editor.SetEditedCell(t->Cell(0, 0));
    QTest::keyClick(&f.control, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(f.editor.CellSelection(), (TRVCellRange{0, 0, 0, 1})) << "an empty cell's edge";
    QTest::keyClick(&f.control, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(f.editor.CellSelection(), (TRVCellRange{0, 0, 1, 1}));
    EXPECT_TRUE(f.actions.State("rvActionTableMergeCells").Enabled);
    // The first cell stays the anchor and the other corner moves. Left takes that corner from row
    // 1, column 1 to row 1, column 0.
    QTest::keyClick(&f.control, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(f.editor.CellSelection(), (TRVCellRange{0, 0, 1, 0}));
    QTest::keyClick(&f.control, Qt::Key_Left);
    EXPECT_FALSE(f.editor.CellSelectionExists()) << "a plain move leaves the range";
}

TEST(EditWidget, TheMouseDraggedIntoAnotherCellSelectsCells) {
    ActionsFixture f({"x"});
    TRVTableItemInfo* t = f.addTable();
    t->Cell(0, 0)->GetItem(0)->ItemText = "first";
    t->Cell(1, 1)->GetItem(0)->ItemText = "last";
    // The texts were put into the items directly, so the layout must be made again before ItemRect
    // gives their places.
    f.control.Format();
    focus(f);
    const QPoint from =
        f.control.ToViewport(f.control.Layout()->ItemRect(t->Cell(0, 0), 0).center());
    const QPoint to = f.control.ToViewport(f.control.Layout()->ItemRect(t->Cell(1, 1), 0).center());
    QTest::mousePress(f.control.viewport(), Qt::LeftButton, {}, from);
    // Built by hand because a drag needs the left button reported as held down, while the move
    // itself has no button of its own.
    QMouseEvent move(QEvent::MouseMove, to, f.control.viewport()->mapToGlobal(to), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.control.viewport(), &move);
    QTest::mouseRelease(f.control.viewport(), Qt::LeftButton, {}, to);
    EXPECT_EQ(f.editor.CellSelection(), (TRVCellRange{0, 0, 1, 1}));
}

TEST(EditWidget, TextTypedAfterALinkIsNotPartOfIt) {
    ActionsFixture f({"see "});
    f.doc.AddText("link", 4, -1).Tag = "#target";
    f.control.Format();
    focus(f);
    // Offset 4 is the end of "link", the place where typed text could join the link's item.
    f.editor.SetCaret(1, 4);
    QTest::keyClicks(&f.control, " more");
    ASSERT_EQ(f.doc.ItemCount(), 3);
    EXPECT_EQ(f.doc.GetItem(1)->ItemText, "link");
    EXPECT_EQ(f.doc.GetItem(2)->ItemText, " more");
    EXPECT_TRUE(f.doc.GetItem(2)->Tag.isEmpty());
    EXPECT_FALSE(f.style.TextStyles[size_t(f.doc.GetItem(2)->StyleNo)].Jump);
}

TEST(EditWidget, ACommandWithoutSelectionHoldsUntilTheCaretMoves) {
    ActionsFixture f({"ab"});
    focus(f);
    f.editor.SetCaret(0, 1);
    // Nothing is selected, so the bold is held for the text typed next.
    ASSERT_TRUE(f.actions.Execute("rvActionFontBold"));
    EXPECT_TRUE(f.actions.State("rvActionFontBold").Checked);
    QTest::keyClicks(&f.control, "X");
    EXPECT_TRUE(f.style.TextStyles[size_t(f.doc.GetItem(1)->StyleNo)].Style.Has(fsBold));
    // The text is now "a", bold "X", "b". Moving the caret to the end drops the held bold, so "Y"
    // takes the style of "b" and joins its item.
    QTest::keyClick(&f.control, Qt::Key_End);
    QTest::keyClicks(&f.control, "Y");
    EXPECT_EQ(f.doc.GetItem(f.doc.ItemCount() - 1)->ItemText, "bY");
    EXPECT_FALSE(f.actions.State("rvActionFontBold").Checked);
}
