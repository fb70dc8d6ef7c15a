// The resize handles of a selected picture: where they stand, the cursor over them, what a drag
// of each one does to the picture's size, Escape, undo and the signal.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include "platform/graphics/Picture.h"
#include "richtext/RVData.h"
#include "richtext/RVEdit.h"
#include "richtext/RVItem.h"
#include "richtext/RVStyle.h"
#include "richtext/RVTable.h"
#include "richtext/view/RVEditControl.h"
#include "WindowFocus.h"

using namespace fxn;

namespace {

using H = TRVEditControl::THandle;

// Where the picture stands: in its line, floating at the left or the right of its paragraph,
// in its line in the second cell of a table, or floating right there.
enum class TPlace { Inline, FloatLeft, FloatRight, InCell, FloatInCell };
struct TPlaceCase {
    const char* name;
    TPlace place;
};
constexpr TPlaceCase kPlaces[] = {{"inline", TPlace::Inline},
                                  {"floating left", TPlace::FloatLeft},
                                  {"floating right", TPlace::FloatRight},
                                  {"in a table cell", TPlace::InCell},
                                  {"floating right in a table cell", TPlace::FloatInCell}};

// "ab", a 40 x 20 picture of its natural size, "cd"; then a paragraph "ef" (in a cell: a
// paragraph "gh" and a table of one row whose second cell holds them).
struct WithPicture {
    // Members are destroyed in reverse order, so the control goes before the editor it shows, the
    // editor before the document, and the document before the style it points to. Keep this order
    // when adding members.
    TRVStyle style;
    TRVDocument doc{&style};
    std::unique_ptr<TRVEditor> editor;
    TRVEditControl control;
    // Not owned: it points into the document and is good only until an undo. After one, read the
    // picture through pictureNow().
    TRVGraphicItemInfo* picture = nullptr;
    TCustomRVData* data = &doc;  // the document holding the picture
    // Null when the picture stands outside a table. enter() and pictureNow() choose their path by
    // it.
    TRVTableCellData* cell = nullptr;
    // The text "ab" is item 0, the picture item 1 and "cd" item 2, in the main document as well as
    // in the cell.
    static constexpr int kItem = 1;

    // Builds the whole scene and shows it, so a test can ask for boxes and send mouse events at
    // once. The content is complete before the editor exists, so none of it counts as an undo
    // step.
    explicit WithPicture(bool readOnly = false, bool hot = false, int zoom = 100,
                         TPlace place = TPlace::Inline) {
        // The table becomes item 1 of the main document, after "gh". Moving the unique_ptr hands
        // over ownership but leaves the table where it is, so the cell pointer taken beforehand
        // stays usable for filling the cell.
        if (place == TPlace::InCell || place == TPlace::FloatInCell) {
            doc.AddText("gh", 0, 0);
            auto table = std::make_unique<TRVTableItemInfo>(&doc, 1, 2);
            cell = table->Cell(0, 1);
            // Whatever a new cell holds has to go, or "ab" would not be item 0 and kItem would
            // miss the picture.
            cell->Clear();
            data = cell;
            doc.AddItem(std::move(table), 0);
        }
        // A last argument of 0 starts a paragraph, and -1 below keeps the picture and "cd" in the
        // paragraph of "ab".
        data->AddText("ab", 0, 0);
        QImage img(40, 20, QImage::Format_ARGB32);
        // One flat colour lets a test recognise the picture by single pixels. PNG is lossless, so
        // the colour survives the encoding below exactly.
        img.fill(Qt::darkGreen);
        std::unique_ptr<TRVGraphicItemInfo> pic =
            hot ? std::make_unique<TRVHotGraphicItemInfo>(&doc)
                : std::make_unique<TRVGraphicItemInfo>(&doc);
        pic->Image = TRVGraphicObject::FromData(graphics::EncodePng(img));
        // No spacing around the picture, as the tests expect the item's box to measure the picture
        // alone, 40 x 20.
        pic->Spacing = 0;
        if (place == TPlace::FloatLeft) pic->VAlign = rvvaLeft;
        if (place == TPlace::FloatRight || place == TPlace::FloatInCell) pic->VAlign = rvvaRight;
        picture = static_cast<TRVGraphicItemInfo*>(&data->AddItem(std::move(pic), -1));
        data->AddText("cd", 0, -1);
        doc.AddText("ef", 0, 0);
        editor = std::make_unique<TRVEditor>(doc);
        editor->SetUndoLimit(100);
        control.resize(400, 300);
        control.SetEditor(editor.get());
        control.SetReadOnly(readOnly);
        control.SetZoom(zoom);
        control.show();
        // The Escape test sends a key to the control, so it needs the focus. This is EXPECT
        // because the fatal ASSERT macros cannot be used in a constructor.
        EXPECT_TRUE(fxn::test::focus(&control));
        QApplication::processEvents();
    }
    explicit WithPicture(TPlace place) : WithPicture(false, false, 100, place) {}
    // The caret into the picture's cell (none to enter outside a table).
    void enter() {
        if (cell) editor->SetEditedCell(cell);
    }
    // The picture's box in viewport pixels.
    QRect box() const {
        // The local doc is a rectangle in document coordinates and hides the member of that name.
        // QRect counts its bottom right corner as inside, QRectF does not: an item from x = 10 to
        // x = 50 is 40 wide there but 41 as the QRect returned here. The tolerances of 1 and 2
        // pixels in the tests take this up.
        const QRectF doc = control.Layout()->ItemRect(data, kItem);
        return {control.ToViewport(doc.topLeft()), control.ToViewport(doc.bottomRight())};
    }
    void selectPicture() {
        enter();
        // Positions count in the document being edited, so enter() has to come first. Offsets 0
        // and 1 are the places before and after the picture.
        editor->SetSelection({kItem, 0}, {kItem, 1});
        control.viewport()->update();
    }
    // In the picture's own units, whatever the zoom. It reads the item through the picture
    // pointer, so it does not serve after an undo.
    QSize size() const { return {picture->GetImageWidth(&style), picture->GetImageHeight(&style)}; }
    // The picture as the document holds it now (an undo puts copies of the items back).
    const TRVGraphicItemInfo& pictureNow() const {
        const TCustomRVData* holder = &doc;
        if (cell) holder = static_cast<const TRVTableItemInfo*>(doc.GetItem(1))->Cell(0, 1);
        return *static_cast<const TRVGraphicItemInfo*>(holder->GetItem(kItem));
    }
    // Delivers the event synchronously, so its effect can be checked on the next line. The button
    // argument is the one that caused the event and buttons are those held during it: that alone
    // tells a drag's move from a hover.
    void send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(at), QPointF(control.viewport()->mapToGlobal(at)), button,
                      buttons, Qt::NoModifier);
        QApplication::sendEvent(control.viewport(), &e);
    }
    void press(QPoint at) { send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton); }
    void move(QPoint at) { send(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton); }
    void release(QPoint at) { send(QEvent::MouseButtonRelease, at, Qt::LeftButton, {}); }
    void hover(QPoint at) { send(QEvent::MouseMove, at, Qt::NoButton, {}); }
    // Drags a handle by (dx, dy) pixels.
    void drag(H h, int dx, int dy) {
        // The picture must be selected, or the handle's rectangle is null. The start is read once,
        // so both moves count from the same point. The stop halfway shows that the size follows
        // the total distance: with dx = 40 the pointer passes +20 and ends at +40, and the picture
        // must grow by 40, not by 60.
        const QPoint from = control.HandleRectangle(h).center();
        press(from);
        move(from + QPoint(dx / 2, dy / 2));
        move(from + QPoint(dx, dy));
        release(from + QPoint(dx, dy));
    }
};

}  // namespace

// The corners on the picture's corners, the sides' handles in the middle of the sides.
void expectHandlesOnThePicture(const WithPicture& w) {
    const QRect pic = w.box();
    const QPoint tl = w.control.HandleRectangle(H::TopLeft).center();
    const QPoint br = w.control.HandleRectangle(H::BottomRight).center();
    EXPECT_LE((tl - pic.topLeft()).manhattanLength(), 1);
    // Two pixels of slack here, since manhattanLength() adds the errors in x and y and the box's
    // corner is moved on by one pixel.
    EXPECT_LE((br - (pic.bottomRight() + QPoint(1, 1))).manhattanLength(), 2);
    EXPECT_EQ(w.control.HandleRectangle(H::Top).center().y(), tl.y());
    EXPECT_EQ(w.control.HandleRectangle(H::Left).center().x(), tl.x());
    EXPECT_EQ(w.control.HandleAt(w.control.HandleRectangle(H::Right).center()), H::Right);
    // Holds only while the handles leave the picture's middle free, so callers should not pass a
    // very small picture.
    EXPECT_EQ(w.control.HandleAt(pic.center()), H::None);
}

TEST(PictureHandles, StandOnTheSelectedPictureOnly) {
    for (const TPlaceCase& place : kPlaces) {
        SCOPED_TRACE(place.name);
        WithPicture w(place.place);
        w.enter();
        EXPECT_EQ(w.control.HandlesItem(), -1) << "a caret shows no handles";
        EXPECT_TRUE(w.control.HandleRectangle(H::TopLeft).isNull());
        w.editor->SetSelection({0, 0}, {0, 2});
        EXPECT_EQ(w.control.HandlesItem(), -1) << "a selection of text shows none";
        w.editor->SetSelection({0, 1}, {WithPicture::kItem, 1});
        EXPECT_EQ(w.control.HandlesItem(), -1) << "text and the picture show none";
        // Offset 2 is the end of "ab", so no letter is selected and the picture still counts as
        // selected alone. From offset 1, as above, the "b" is in the selection and the handles
        // must go.
        w.editor->SetSelection({0, 2}, {WithPicture::kItem, 1});
        EXPECT_EQ(w.control.HandlesItem(), WithPicture::kItem) << "from the end of the text before";
        w.editor->SetSelection({WithPicture::kItem, 1}, {WithPicture::kItem, 0});
        EXPECT_EQ(w.control.HandlesItem(), WithPicture::kItem) << "selected backwards";
        expectHandlesOnThePicture(w);
    }
}

// The box the layout gives a picture is where it is drawn; a floating one stands at its side
// of the text.
TEST(PictureHandles, TheBoxIsWhereThePictureIsDrawn) {
    for (const TPlaceCase& place : kPlaces) {
        SCOPED_TRACE(place.name);
        WithPicture w(place.place);
        const QRect pic = w.box();
        ASSERT_FALSE(pic.isEmpty());
        EXPECT_NEAR(pic.width(), 40, 1);
        EXPECT_NEAR(pic.height(), 20, 1);
        // The edges of the main document's text area. They are compared only for the floats
        // outside the table, as a float in a cell stands at the side of its cell.
        const int left = w.control.ToViewport({0, 0}).x();
        const int right = w.control.ToViewport({w.control.Layout()->Width(), 0}).x();
        if (place.place == TPlace::FloatLeft) EXPECT_LE(std::abs(pic.left() - left), 1);
        if (place.place == TPlace::FloatRight) EXPECT_LE(std::abs(pic.right() + 1 - right), 1);
        // The points checked lie just inside two opposite corners and in the middle, so a box that
        // is shifted or too large would catch a pixel of another colour.
        const QImage shot = w.control.viewport()->grab().toImage();
        for (const QPoint at :
             {pic.topLeft() + QPoint(1, 1), pic.center(), pic.bottomRight() - QPoint(1, 1)})
            EXPECT_EQ(shot.pixelColor(at), QColor(Qt::darkGreen)) << at.x() << ", " << at.y();
    }
}

TEST(PictureHandles, AClickOnThePictureSelectsIt) {
    for (const TPlaceCase& place : kPlaces) {
        SCOPED_TRACE(place.name);
        WithPicture w(place.place);
        // There is no enter() before this: the click itself must take the editing into the
        // picture's cell, which the next check confirms.
        QTest::mouseClick(w.control.viewport(), Qt::LeftButton, {}, w.box().center());
        EXPECT_EQ(&w.editor->EditedData(), w.data);
        EXPECT_EQ(w.control.HandlesItem(), WithPicture::kItem);
        EXPECT_EQ(w.size(), QSize(40, 20)) << "a click resizes nothing";
        // Over a handle the pointer is the resize cursor.
        w.hover(w.control.HandleRectangle(H::Left).center());
        EXPECT_EQ(w.control.viewport()->cursor().shape(), Qt::SizeHorCursor);
    }
}

// A double click on the picture is the owner's: the signal names the picture's document and item.
TEST(PictureHandles, ADoubleClickOnThePictureIsReported) {
    for (const TPlaceCase& place : kPlaces) {
        SCOPED_TRACE(place.name);
        WithPicture w(place.place);
        w.enter();
        std::vector<std::pair<TCustomRVData*, int>> clicked;
        QObject::connect(
            &w.control, &TRVEditControl::ItemDoubleClicked,
            [&](TCustomRVData* aData, int anItemNo) { clicked.emplace_back(aData, anItemNo); });
        QTest::mouseDClick(w.control.viewport(), Qt::LeftButton, {}, w.box().center());
        // A double click is made of several mouse events, yet it has to be reported once. The
        // assertion also guards the access to the first element below.
        ASSERT_EQ(clicked.size(), 1u);
        EXPECT_EQ(clicked[0].first, w.data);
        EXPECT_EQ(clicked[0].second, WithPicture::kItem);
    }
}

// Beside a floating picture, below it, the text takes the click.
TEST(PictureHandles, AClickBelowAFloatSelectsNothing) {
    for (const TPlace place : {TPlace::FloatLeft, TPlace::FloatRight}) {
        SCOPED_TRACE(place == TPlace::FloatLeft ? "left" : "right");
        WithPicture w(place);
        const QRect pic = w.box();
        // The point keeps to the picture's own columns, 4 pixels under its bottom, so only the
        // height decides that the click misses it.
        QTest::mouseClick(w.control.viewport(), Qt::LeftButton, {},
                          QPoint(pic.center().x(), pic.bottom() + 4));
        EXPECT_EQ(w.control.HandlesItem(), -1);
        EXPECT_FALSE(w.editor->SelectionExists());
    }
}

TEST(PictureHandles, DragsResizeThePicture) {
    // The distances dx and dy are viewport pixels and the expected size is in the picture's units.
    // At the zoom of 100 used here the two are equal.
    struct Case {
        const char* name;
        H handle;
        int dx, dy;
        QSize expected;
        Qt::CursorShape cursor;
    };
    // A side changes one measure: the left one dragged by -20 gives 40 + 20 = 60. A corner keeps
    // the 2:1 shape, and the measure whose factor is farther from 1 leads. Bottom right by (40, 5)
    // gives 80/40 = 2 against 25/20 = 1.25, so 80 x 40; top right by (4, -20) gives 1.1 against 2,
    // again 80 x 40; bottom left by (20, 0) gives 0.5 against 1, so 20 x 10. A drag of -100 would
    // lead below zero and stops at 1.
    const Case cases[] = {
        {"right wider", H::Right, 20, 0, {60, 20}, Qt::SizeHorCursor},
        {"right ignores the height", H::Right, 20, 30, {60, 20}, Qt::SizeHorCursor},
        {"left to the left: wider", H::Left, -20, 0, {60, 20}, Qt::SizeHorCursor},
        {"left to the right: narrower", H::Left, 10, 0, {30, 20}, Qt::SizeHorCursor},
        {"bottom taller", H::Bottom, 0, 10, {40, 30}, Qt::SizeVerCursor},
        {"top up: taller", H::Top, 0, -10, {40, 30}, Qt::SizeVerCursor},
        {"bottom right doubles", H::BottomRight, 40, 5, {80, 40}, Qt::SizeFDiagCursor},
        {"top left doubles", H::TopLeft, -40, -5, {80, 40}, Qt::SizeFDiagCursor},
        {"top right: the height leads", H::TopRight, 4, -20, {80, 40}, Qt::SizeBDiagCursor},
        {"bottom left halves", H::BottomLeft, 20, 0, {20, 10}, Qt::SizeBDiagCursor},
        {"width down to 1", H::Right, -100, 0, {1, 20}, Qt::SizeHorCursor},
        {"height down to 1", H::Bottom, 0, -100, {40, 1}, Qt::SizeVerCursor},
        {"corner down to 1 x 1", H::BottomRight, -100, -100, {1, 1}, Qt::SizeFDiagCursor},
    };
    for (const TPlaceCase& place : kPlaces)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(place.name) + ": " + c.name);
            WithPicture w(place.place);
            w.selectPicture();
            // Set up after the selection, so only the drag's signals are counted. The drag has two
            // moves but must signal once.
            QSignalSpy resized(&w.control, &TRVEditControl::ItemResized);
            QSignalSpy changed(&w.control, &TRVEditControl::Changed);
            TCustomRVData* resizedIn = nullptr;
            // The spy below supplies the item number, while this lambda keeps the document as a
            // typed pointer to compare with w.data.
            QObject::connect(&w.control, &TRVEditControl::ItemResized,
                             [&](TCustomRVData* aData, int) { resizedIn = aData; });
            w.hover(w.control.HandleRectangle(c.handle).center());
            EXPECT_EQ(w.control.viewport()->cursor().shape(), c.cursor);
            w.drag(c.handle, c.dx, c.dy);
            EXPECT_FALSE(w.control.Resizing());
            EXPECT_EQ(w.size(), c.expected);
            ASSERT_EQ(resized.count(), 1);
            EXPECT_EQ(resizedIn, w.data);
            EXPECT_EQ(resized[0][1].toInt(), WithPicture::kItem);
            EXPECT_EQ(changed.count(), 1);
            // Laid out at the new size.
            const QRect now = w.box();
            // size() reads the item while box() asks the layout, so both agreeing shows that the
            // drag itself led to a new layout.
            EXPECT_NEAR(now.width(), c.expected.width(), 1);
            EXPECT_NEAR(now.height(), c.expected.height(), 1);
            EXPECT_EQ(w.control.HandlesItem(), WithPicture::kItem) << "still selected";
            // Handles of a tiny picture overlap.
            if (c.expected.width() >= 20 && c.expected.height() >= 20) expectHandlesOnThePicture(w);
        }
}

TEST(PictureHandles, OneUndoStepRestoresTheSize) {
    for (const TPlaceCase& place : kPlaces) {
        SCOPED_TRACE(place.name);
        WithPicture w(place.place);
        w.selectPicture();
        w.drag(H::BottomRight, 40, 20);
        ASSERT_EQ(w.size(), QSize(80, 40));
        ASSERT_TRUE(w.editor->CanUndo());
        ASSERT_TRUE(w.editor->Undo());
        // The undo went through the editor directly, so the test has the control lay the document
        // out again.
        w.control.Format();
        EXPECT_EQ(w.pictureNow().GetImageWidth(&w.style), 40);
        EXPECT_EQ(w.pictureNow().GetImageHeight(&w.style), 20);
        // Width and height both changed, but a second step left here would mean they were recorded
        // apart.
        EXPECT_FALSE(w.editor->CanUndo()) << "the resize was one step";
    }
}

TEST(PictureHandles, EscapeOrNoMoveChangesNothing) {
    struct Case {
        const char* name;
        bool escape;
        int dx;
    };
    const Case cases[] = {{"escape during the drag", true, 30},
                          {"released where pressed", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WithPicture w;
        w.selectPicture();
        QSignalSpy resized(&w.control, &TRVEditControl::ItemResized);
        QSignalSpy changed(&w.control, &TRVEditControl::Changed);
        const QPoint from = w.control.HandleRectangle(H::Right).center();
        w.press(from);
        w.move(from + QPoint(c.dx, 0));
        if (c.escape) {
            EXPECT_TRUE(w.control.Resizing());
            QTest::keyClick(&w.control, Qt::Key_Escape);
            EXPECT_FALSE(w.control.Resizing());
        }
        // After Escape the button is still down, and letting it go must not complete the cancelled
        // drag.
        w.release(from + QPoint(c.dx, 0));
        EXPECT_EQ(w.size(), QSize(40, 20));
        // Here 0 stands for the natural size. Storing 40 would pass the size check above and still
        // have changed the picture.
        EXPECT_EQ(w.picture->ImageWidth, 0) << "the natural size stays";
        EXPECT_EQ(resized.count(), 0);
        EXPECT_EQ(changed.count(), 0);
        EXPECT_FALSE(w.editor->CanUndo());
        EXPECT_EQ(w.control.HandlesItem(), WithPicture::kItem);
    }
}

TEST(PictureHandles, ReadOnlyShowsNone) {
    WithPicture w(true);
    w.selectPicture();
    EXPECT_EQ(w.control.HandlesItem(), -1);
    EXPECT_TRUE(w.control.HandleRectangle(H::BottomRight).isNull());
    // Where the corner's handle would be, a drag resizes nothing.
    const QRectF doc = w.control.Layout()->ItemRect(&w.doc, WithPicture::kItem);
    const QPoint corner = w.control.ToViewport(doc.bottomRight());
    QSignalSpy resized(&w.control, &TRVEditControl::ItemResized);
    w.press(corner);
    w.move(corner + QPoint(30, 30));
    w.release(corner + QPoint(30, 30));
    EXPECT_EQ(w.size(), QSize(40, 20));
    EXPECT_EQ(resized.count(), 0);
}

TEST(PictureHandles, HandlesAreDrawnAndTheOutlineFollowsTheDrag) {
    WithPicture w;
    w.selectPicture();
    const QRect handle = w.control.HandleRectangle(H::BottomRight);
    QImage shot = w.control.viewport()->grab().toImage();
    // The handle's square: a border of the text colour around the base colour.
    const QColor text = w.control.palette().color(QPalette::Text);
    const QColor base = w.control.palette().color(QPalette::Base);
    EXPECT_EQ(shot.pixelColor(handle.topLeft()), text);
    EXPECT_EQ(shot.pixelColor(handle.center()), base);

    const QPoint from = handle.center();
    w.press(from);
    w.move(from + QPoint(60, 30));
    // Taken with the button still held, as the outline belongs to the drag.
    shot = w.control.viewport()->grab().toImage();
    // The dashed outline's bottom side stands at the new height (2.5 times the picture's), below
    // the picture's own bottom.
    const QPoint tl = w.control.HandleRectangle(H::TopLeft).center();
    // The drag by (60, 30) makes the outline 100 x 50, so its bottom side runs about 50 below the
    // top left handle. The three rows allow for rounding. The columns 45 to 64 lie to the right of
    // the 40 wide picture, so its pixels cannot count. A dashed line fills only part of the 20
    // columns, hence the low limit of 5.
    int outline = 0;
    for (int y = tl.y() + 48; y <= tl.y() + 50; ++y)
        for (int x = tl.x() + 45; x < tl.x() + 65; ++x) outline += shot.pixelColor(x, y) == text;
    EXPECT_GE(outline, 5);
    w.release(from + QPoint(60, 30));
    EXPECT_EQ(w.size(), QSize(100, 50));
}

// A hot picture has handles too; at another zoom a drag counts in the picture's own units.
TEST(PictureHandles, HotPicturesAndZoom) {
    // dx is in viewport pixels, expected in the picture's units: at 200 % a drag of 40 pixels is
    // 20 units, at 50 % one of 10 pixels is 20 units too, and both give 40 + 20 = 60.
    struct Case {
        const char* name;
        bool hot;
        int zoom;
        int dx;
        QSize expected;
    };
    const Case cases[] = {
        {"hot picture", true, 100, 20, {60, 20}},
        {"zoomed to 200 %", false, 200, 40, {60, 20}},
        {"zoomed to 50 %", false, 50, 10, {60, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WithPicture w(false, c.hot, c.zoom);
        w.selectPicture();
        // drag() needs the handle to exist, so the case stops here if there is none.
        ASSERT_EQ(w.control.HandlesItem(), WithPicture::kItem);
        QSignalSpy resized(&w.control, &TRVEditControl::ItemResized);
        w.drag(H::Right, c.dx, 0);
        EXPECT_EQ(w.size(), c.expected);
        EXPECT_EQ(resized.count(), 1);
    }
}
