// The image map editor: its shapes, list, panel and edits, the window driven by its widgets,
// the dialog's map page, and the conversions of a picture item to an image map and back with
// the uses in topics; "Apply to every instances" and its count.
#include <QBuffer>
#include <QComboBox>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolBar>

#include "LibraryFixture.h"
#include "editor/u_Fxn_Editor.h"
#include "editor/u_Fxn_RVItems.h"
#include "richtext/RVEdit.h"
#include "richtext/RVTable.h"
#include "shell/find/u_Cli_FindAndReplace.h"
#include "shell/editor/u_Cli_ImageMapEditor.h"
#include "shell/editor/w_Cli_ImageMap.h"
#include "platform/ui/PropertyGrid.h"

namespace librarytest {
namespace {

using namespace fxn;
using K = TFxnImageMapShape::TKind;

TEST(ImageMapEditorLogic, TextsReadAndWriteBack) {
    struct Case {
        const char* Text;
        bool Complete;
        size_t Shapes;
        const char* Written;  // nullptr: the text itself
    };
    // A shape is a letter, its numbers, a title and a link: R has left, top, right and bottom, C
    // has centre and radius, P has a count and that many points. Load answers false when it meets
    // something it can't read and keeps the shapes before it: P|9 with a single point is dropped,
    // the rectangle ahead of it stays. Numbers that aren't numbers become 0 without failing the
    // load, and an empty text is a complete map with no shapes.
    const Case cases[] = {
        {"R|10|20|110|70|Home|", true, 1, nullptr},
        {"C|35|45|25|Round|#top", true, 1, nullptr},
        {"P|3|0|0|10|0|5|8|\"A|B \"\"x\"\"\"|https://example.org/?a=1&b", true, 1, nullptr},
        {"X|1|2|3|4|t|l", false, 0, ""},
        {"R|1|2|3|4|t|l|P|9|1|2|t|l", false, 1, "R|1|2|3|4|t|l"},
        {"", true, 0, nullptr},
        {"R|a|b|3|4||", true, 1, "R|0|0|3|4||"},
    };
    for (const Case& c : cases) {
        TFxnImageMapEditorLogic logic;
        EXPECT_EQ(logic.Load(QString::fromUtf8(c.Text)), c.Complete) << c.Text;
        EXPECT_EQ(logic.Shapes().size(), c.Shapes) << c.Text;
        EXPECT_EQ(logic.Text(), QString::fromUtf8(c.Written ? c.Written : c.Text)) << c.Text;
    }
    TFxnImageMapEditorLogic logic;
    logic.Load(QStringLiteral("R|10|20|110|70|Home|"));
    // The box is as wide as right minus left: 110 - 10 = 100 and 70 - 20 = 50. The right edge is
    // therefore left plus width, not QRect::right(), which would give 109.
    EXPECT_EQ(logic.Shapes()[0].Box, QRect(10, 20, 100, 50));
    EXPECT_EQ(logic.Shapes()[0].Title, QStringLiteral("Home"));
    EXPECT_TRUE(logic.Shapes()[0].Link.isEmpty());
}

TEST(ImageMapEditorLogic, ACircleOfOddWidthKeepsItsHalvedRadius) {
    TFxnImageMapEditorLogic logic;
    // The height given here, 30, is not used for a circle. The text holds centre and radius in
    // whole numbers: 51 / 2 = 25, so the centre is 10 + 25 = 35 and 20 + 25 = 45.
    logic.Add({.Kind = K::Circle, .Box = QRect(10, 20, 51, 30)});
    EXPECT_EQ(logic.Shapes()[0].Box, QRect(10, 20, 51, 51));  // as high as wide
    EXPECT_EQ(logic.Text(), QStringLiteral("C|35|45|25||"));
}

TEST(ImageMapEditorLogic, TheShapeListCountsEachKind) {
    TFxnImageMapEditorLogic logic;
    logic.Add({.Kind = K::Rectangle, .Box = QRect(0, 0, 5, 5), .Title = QStringLiteral("dropped")});
    logic.Add({.Kind = K::Circle, .Box = QRect(0, 0, 4, 4)});
    logic.Add({.Kind = K::Rectangle, .Box = QRect(1, 1, 5, 5)});
    logic.Add({.Kind = K::Polygon, .Points = QPolygon({QPoint(0, 0), QPoint(4, 0), QPoint(2, 3)})});
    // Each kind has its own count, in the order of the shapes, so the rectangle at index 2 is
    // "Rectangle #2". The numbers are worked out anew from what is there and don't stick to a
    // shape.
    EXPECT_EQ(logic.ShapeList(),
              (QStringList{"Rectangle #1", "Circle #1", "Rectangle #2", "Polygon #1"}));
    EXPECT_TRUE(logic.Shapes()[0].Title.isEmpty());  // a new shape starts empty
    // The indexes mean the list as it was before the call, in any order and with repeats. Taken
    // one after another as they stand, the second 2 would hit a shape that had moved up, and the
    // polygon would be lost.
    logic.Remove({2, 0, 2});
    EXPECT_EQ(logic.ShapeList(), (QStringList{"Circle #1", "Polygon #1"}));
}

TEST(ImageMapEditorLogic, ThePanelShowsTheOnlySelectedShapeAndEditsIt) {
    TFxnImageMapEditorLogic logic;
    logic.Load(QStringLiteral("R|10|20|110|70|Home||C|35|45|25|Ball|"));
    struct Case {
        std::vector<int> Selection;
        int Selected;
        bool Rectangle, Circle;
    };
    // Two shapes, none, or an index beyond the list all count as no single selection: Selected
    // gives -1 and every group of the panel is hidden.
    const Case cases[] = {
        {{0}, 0, true, false},  {{1}, 1, false, true},   {{0, 1}, -1, false, false},
        {{}, -1, false, false}, {{7}, -1, false, false},
    };
    for (const Case& c : cases) {
        logic.SetSelection(c.Selection);
        const auto p = logic.Panel();
        EXPECT_EQ(logic.Selected(), c.Selected);
        EXPECT_EQ(p.ShapeGroup, c.Selected >= 0);
        EXPECT_EQ(p.RectangleGroup, c.Rectangle);
        EXPECT_EQ(p.CircleGroup, c.Circle);
    }
    logic.SetSelection({0});
    auto p = logic.Panel();
    EXPECT_EQ((std::vector<int>{p.Top, p.Left, p.Bottom, p.Right}),
              (std::vector<int>{20, 10, 70, 110}));
    EXPECT_EQ(p.LinkLabel, QStringLiteral("Click to change..."));
    logic.SetTop(30);  // moves: the height stays
    // Unlike the top, the right edge resizes: the left stays at 10 and the width shrinks from 100
    // to 50. SetBottom below does the same with the height.
    logic.SetRight(60);
    p = logic.Panel();
    EXPECT_EQ((std::vector<int>{p.Top, p.Left, p.Bottom, p.Right}),
              (std::vector<int>{30, 10, 80, 60}));
    logic.SetBottom(35);
    logic.SetLink(QStringLiteral("https://example.org"));
    EXPECT_NE(logic.Panel().LinkLabel, QStringLiteral("Click to change..."));
    logic.SetSelection({1});
    // The new radius keeps the top left corner of the box and not the centre. The box starts at
    // (10, 20), so radius 7 puts the centre at (17, 27), and the left edge set to 0 then moves it
    // to (7, 27), as the written text shows.
    logic.SetRadius(7);
    logic.SetLeft(0);
    p = logic.Panel();
    EXPECT_EQ((std::vector<int>{p.Top, p.Left, p.Radius}), (std::vector<int>{20, 0, 7}));
    EXPECT_EQ(logic.Text(),
              QStringLiteral("R|10|30|60|35|Home|https://example.org|C|7|27|7|Ball|"));
}

TEST(ImageMapEditorLogic, TitlesAndLinksAreCutWithoutSplittingACharacter) {
    TFxnImageMapEditorLogic logic;
    logic.Add({.Kind = K::Rectangle, .Box = QRect(0, 0, 2, 2)});
    logic.SetSelection({0});
    const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E");  // one character, two units
    // 254 letters and the two units of the clef make 256, one over the limit of 255. A plain cut
    // would leave half a character, so the clef goes as a whole and 254 units remain.
    logic.SetTitle(QString(254, QLatin1Char('a')) + clef);
    EXPECT_EQ(logic.Shapes()[0].Title, QString(254, QLatin1Char('a')));
    // The limit counts UTF-16 units and not bytes: each of these letters takes two bytes in UTF-8,
    // yet 255 of them are kept.
    logic.SetLink(QString(300, QChar(0x00E9)));
    EXPECT_EQ(logic.Shapes()[0].Link.size(), 255);
}

TEST(ImageMapEditorLogic, HandlesResizeTheirShapeAndWriteOneChange) {
    struct Case {
        const char* Text;
        // The index in the order of Handles: corners clockwise from the top left, the one handle
        // of a circle, or the number of a polygon's point.
        int Handle;
        QPoint To;
        const char* Written;  // nullptr: unchanged
    };
    const Case cases[] = {
        // Rectangle corners: top left, top right, bottom right, bottom left; the opposite
        // corner stays.
        {"R|10|20|110|70|t|l", 0, {0, 5}, "R|0|5|110|70|t|l"},
        {"R|10|20|110|70|t|l", 1, {150, 30}, "R|10|30|150|70|t|l"},
        {"R|10|20|110|70|t|l", 2, {60, 40}, "R|10|20|60|40|t|l"},
        {"R|10|20|110|70|t|l", 3, {15, 90}, "R|15|20|110|90|t|l"},
        // A corner dragged past the opposite one stops a pixel short of it.
        {"R|10|20|110|70|t|l", 2, {0, 0}, "R|10|20|11|21|t|l"},
        {"R|10|20|110|70|t|l", 0, {500, 500}, "R|109|69|110|70|t|l"},
        {"R|10|20|110|70|t|l", 2, {110, 70}, nullptr},
        // A circle's radius is the distance from its centre to the drop; the centre stays.
        {"C|50|50|10|t|l", 0, {80, 50}, "C|50|50|30|t|l"},
        {"C|50|50|10|t|l", 0, {53, 54}, "C|50|50|5|t|l"},
        {"C|50|50|10|t|l", 0, {50, 50}, "C|50|50|1|t|l"},
        // A polygon's point moves alone, kept inside the picture (300 x 200).
        {"P|3|0|0|10|0|5|8|t|l", 1, {40, 30}, "P|3|0|0|40|30|5|8|t|l"},
        {"P|3|0|0|10|0|5|8|t|l", 2, {-20, 900}, "P|3|0|0|10|0|0|199|t|l"},
        // No such handle.
        {"R|10|20|110|70|t|l", 4, {0, 0}, nullptr},
        {"C|50|50|10|t|l", 1, {0, 0}, nullptr},
        {"P|3|0|0|10|0|5|8|t|l", -1, {0, 0}, nullptr},
    };
    for (const Case& c : cases) {
        TFxnImageMapEditorLogic logic;
        // The limits for a dragged polygon point. With 300 by 200 the last row is 199, so a drop
        // at (-20, 900) lands on (0, 199).
        logic.SetPictureRect(QRect(0, 0, 300, 200));
        ASSERT_TRUE(logic.Load(QString::fromLatin1(c.Text)));
        // Resize answers whether the shape changed, which is more than whether the handle exists:
        // a corner dropped on its own place, (110, 70), gives false. For the circle, a drop at
        // (53, 54) is 3 across and 4 down from the centre, so the radius is 5. A drop on the
        // centre itself gives 1, not 0.
        EXPECT_EQ(logic.Resize(0, c.Handle, c.To), c.Written != nullptr) << c.Text;
        EXPECT_EQ(logic.Text(), QString::fromLatin1(c.Written ? c.Written : c.Text))
            << c.Text << " handle " << c.Handle;
    }
    TFxnImageMapEditorLogic logic;
    EXPECT_FALSE(logic.Resize(0, 0, {1, 1}));  // no shape
}

TEST(ImageMapEditorLogic, HandlesStandWhereTheShapeIsAndAreFoundNearby) {
    TFxnImageMapEditorLogic logic;
    ASSERT_TRUE(logic.Load(QStringLiteral("R|10|20|110|70|||C|50|50|10|||P|3|0|0|10|0|5|8||")));
    EXPECT_EQ(logic.Handles(0), (std::vector<QPoint>{{10, 20}, {110, 20}, {110, 70}, {10, 70}}));
    // The handle of a circle stands at its rightmost point: 50 + 10 = 60, level with the centre.
    EXPECT_EQ(logic.Handles(1), (std::vector<QPoint>{{60, 50}}));
    EXPECT_EQ(logic.Handles(2), (std::vector<QPoint>{{0, 0}, {10, 0}, {5, 8}}));
    EXPECT_TRUE(logic.Handles(3).empty());
    EXPECT_TRUE(logic.Handles(-1).empty());
    // Two pixels off the bottom right corner in each direction, so within the reach of 3. The next
    // point lies inside the rectangle but far from its corners, and that is no hit.
    EXPECT_EQ(logic.HandleAt(0, {112, 68}, 3), 2);
    EXPECT_EQ(logic.HandleAt(0, {60, 45}, 3), -1);
    // The first point, about 6.1 away, is within the reach of 7 too, but the second is only about
    // 4.1 away. Stopping at the first match would give 0.
    EXPECT_EQ(logic.HandleAt(2, {6, 1}, 7), 1);  // the nearest of those within reach
}

class ImageMapWindow : public Library {
protected:
    // A blank picture as PNG bytes, the form EditImageMap takes. Its size matters, as it sets the
    // area the shapes can be drawn in.
    static QByteArray pngBytes(QSize aSize) {
        QImage image(aSize, QImage::Format_RGB32);
        image.fill(Qt::white);
        QByteArray bytes;
        QBuffer b(&bytes);
        // QImage::save writes to an open device, so the buffer is opened first. It fills the byte
        // array it was given.
        b.open(QIODevice::WriteOnly);
        image.save(&b, "PNG");
        return bytes;
    }
    static int shapeItems(QGraphicsScene* aScene) {
        int n = 0;
        // Counts the items that carry a value under key 0, which the shapes do. Other items of the
        // scene, without that value, add nothing.
        for (QGraphicsItem* item : aScene->items()) n += item->data(0).isValid();
        return n;
    }
};

TEST_F(ImageMapWindow, ShapesAreEditedAndDrawnInTheWindow) {
    TwinImageMap editor(window.get());
    QString text;
    shelltest::whenModal([&](QWidget*) {
        EXPECT_EQ(shapeItems(editor.imgEditor->scene()), 2);
        EXPECT_EQ(editor.cmbShapeList->count(), 2);
        // Nothing is selected when the window opens, so the panel of the shape is hidden until
        // SelectShape.
        EXPECT_FALSE(editor.grpShape->isVisible());
        // Choose the rectangle in the list, retitle and resize it.
        editor.SelectShape(0);
        EXPECT_TRUE(editor.grpRectangle->isVisible());
        EXPECT_FALSE(editor.grpCircle->isVisible());
        EXPECT_EQ(editor.edRectRight->value(), 110);
        editor.edTitle->setFocus();
        // Selects "Home" so that typing replaces it. The new title holds a bar, which has to be
        // quoted in the text and read back below.
        editor.edTitle->selectAll();
        QTest::keyClicks(editor.edTitle, QStringLiteral("Start|page"));
        editor.edRectBottom->setValue(90);
        // Draw a new rectangle with the mouse.
        editor.actRectangle->trigger();
        QWidget* viewport = editor.imgEditor->viewport();
        // Mouse events go to the viewport in its own pixels, so the scene points are translated
        // first.
        const QPoint a = editor.imgEditor->mapFromScene(QPointF(150, 100));
        const QPoint b = editor.imgEditor->mapFromScene(QPointF(190, 140));
        QTest::mousePress(viewport, Qt::LeftButton, {}, a);
        // Built by hand so that the move says the left button is held down. The button argument is
        // NoButton, because a move isn't caused by one.
        QMouseEvent move(QEvent::MouseMove, b, viewport->mapToGlobal(b), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, b);
        EXPECT_EQ(editor.cmbShapeList->count(), 3);
        EXPECT_EQ(editor.cmbShapeList->itemText(2), QStringLiteral("Rectangle #2"));
        // Drawing one shape switches back to the selection tool.
        EXPECT_TRUE(editor.actSelect->isChecked());
        // Delete the circle.
        editor.SelectShape(1);
        // Takes out the circle at index 1, so the drawn rectangle moves up from 2 to 1, where it
        // is found after the dialog closes.
        editor.actDelete->trigger();
        EXPECT_EQ(editor.cmbShapeList->count(), 2);
        // Taken while the window is open, to be compared with the text after OK: closing must not
        // change the map.
        text = editor.GetImageMapText();
        editor.btnOK->click();
    });
    // The steps above run inside this call, and OK makes it answer true. The checks that follow
    // need that answer, hence the ASSERT.
    ASSERT_TRUE(editor.EditImageMap(pngBytes(QSize(300, 200)),
                                    QStringLiteral("R|10|20|110|70|Home||C|35|45|25|Ball|")));
    const TFxnImageMapReading back = FxnReadImageMapText(editor.GetImageMapText());
    ASSERT_EQ(back.Shapes.size(), 2u);
    EXPECT_EQ(back.Shapes[0].Title, QStringLiteral("Start|page"));
    EXPECT_EQ(back.Shapes[0].Bottom, 90);
    EXPECT_EQ(back.Shapes[1].Kind, K::Rectangle);
    // Going from scene to viewport and back rounds to whole pixels, so the drawn edges may be off
    // by up to two.
    EXPECT_NEAR(back.Shapes[1].Left, 150, 2);
    EXPECT_NEAR(back.Shapes[1].Right, 190, 2);
    EXPECT_EQ(editor.GetImageMapText(), text);
    EXPECT_TRUE(shown.empty());
}

TEST_F(ImageMapWindow, DraggingAHandleResizesTheSelectedShapeOnce) {
    TwinImageMap editor(window.get());
    std::vector<QString> texts;  // the text after each drop
    shelltest::whenModal([&](QWidget*) {
        QWidget* viewport = editor.imgEditor->viewport();
        // Presses on the handle, moves in two steps and lets go, then notes the text. The points
        // are in scene coordinates, which are those of the picture, so they can be read straight
        // off the map text.
        const auto drag = [&](QPointF aFrom, QPointF aTo) {
            const QPoint a = editor.imgEditor->mapFromScene(aFrom);
            const QPoint b = editor.imgEditor->mapFromScene(aTo);
            QTest::mousePress(viewport, Qt::LeftButton, {}, a);
            // Halfway and then the end: the shape has to follow the end point and not add up the
            // steps.
            for (const QPoint p : {a + (b - a) / 2, b}) {
                QMouseEvent move(QEvent::MouseMove, p, viewport->mapToGlobal(p), Qt::NoButton,
                                 Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(viewport, &move);
            }
            QTest::mouseRelease(viewport, Qt::LeftButton, {}, b);
            texts.push_back(editor.GetImageMapText());
        };
        EXPECT_TRUE(editor.imgEditor->Handles().empty());  // nothing selected
        editor.SelectShape(0);
        EXPECT_EQ(editor.imgEditor->Handles().size(), 4u);
        drag(QPointF(110, 70), QPointF(150, 90));  // the rectangle's bottom right corner
        EXPECT_EQ(editor.edRectRight->value(), 150);
        EXPECT_EQ(editor.edRectBottom->value(), 90);
        editor.SelectShape(1);
        // Checked before the handle is read, as the drag below starts from the first one.
        ASSERT_EQ(editor.imgEditor->Handles().size(), 1u);
        // The centre is (35, 45), so the handle stands at (60, 45). A drop at (75, 45) is 40 away
        // from the centre and leaves the centre in place.
        drag(QPointF(editor.imgEditor->Handles()[0]), QPointF(35 + 40, 45));  // radius 40
        EXPECT_EQ(editor.edCircleRadius->value(), 40);
        // Drawing tools show no handle.
        editor.actRectangle->trigger();
        EXPECT_TRUE(editor.imgEditor->Handles().empty());
        editor.btnOK->click();
    });
    ASSERT_TRUE(editor.EditImageMap(pngBytes(QSize(300, 200)),
                                    QStringLiteral("R|10|20|110|70|Home||C|35|45|25|Ball|")));
    // Two drags, two texts. The second still has the rectangle of the first, so each drag changed
    // just the selected shape.
    EXPECT_EQ(texts, (std::vector<QString>{"R|10|20|150|90|Home||C|35|45|25|Ball|",
                                           "R|10|20|150|90|Home||C|35|45|40|Ball|"}));
}

TEST_F(ImageMapWindow, AMalformedTextIsToldAndKeepsTheShapesRead) {
    TwinImageMap editor(window.get());
    shelltest::whenModal([&](QWidget*) { editor.btnCancel->click(); });
    // The polygon has a count of -1, so reading stops there with one message. No picture bytes are
    // needed for this, and the false answer comes from the Cancel above.
    EXPECT_FALSE(editor.EditImageMap({}, QStringLiteral("R|1|2|3|4|t|l|P|-1|x|y")));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Msg, QLatin1String(kFxnImageMapReadError));
    // The rectangle read before the broken polygon is still there, even after Cancel.
    EXPECT_EQ(editor.Logic().Shapes().size(), 1u);
}

TEST_F(ImageMapWindow, TheDialogPageDrawsTheShapesOnThePicture) {
    QImage picture(100, 80, QImage::Format_RGB32);
    picture.fill(Qt::white);
    const QImage drawn =
        TwinImageMap::DrawImageMap(picture, QStringLiteral("R|10|10|50|50|a|")).toImage();
    // The pixels below can only be compared in place if the result isn't scaled. An ASSERT, so
    // that no pixel outside a smaller image is read.
    ASSERT_EQ(drawn.size(), picture.size());
    // Any colour but white will do, so the test doesn't depend on how the shapes are painted.
    EXPECT_NE(drawn.pixel(30, 30), qRgb(255, 255, 255));  // inside the rectangle
    EXPECT_EQ(drawn.pixel(80, 70), qRgb(255, 255, 255));  // outside
}

// A picture used twice in a paragraph and once in a table cell of a topic.
class Conversion : public Library {
protected:
    void SetUp() override {
        // First, because the lines below need what the base class sets up: the library, the items
        // and the topic ids.
        Library::SetUp();
        picture = item("Logo", kFxnLibKindPicture);
        lib().SetItemContentFromFile(picture, png("logo.png"));
        lib().SetItemExtension(picture, QStringLiteral("png"));
        TFxnEditor& e = TFxnEditor::Instance();
        // The topic is built in an editor that belongs to no window. It has to be stored with
        // SetAsTopicContent before it is destroyed, or the content is gone.
        TRVEditor* ed = e.CreateTemporaryEditor();
        ed->InsertText(QStringLiteral("a "));
        e.InsertLibraryItem(ed, picture, false);
        ed->InsertText(QStringLiteral(" b "));
        e.InsertLibraryItem(ed, picture, false);
        ed->InsertText(QStringLiteral("\n"));
        ASSERT_TRUE(ed->InsertTable(1, 2));
        // Goes in right after the table is made, with the caret left where InsertTable put it.
        // This is the third use, which a search through the plain text alone would miss.
        e.InsertLibraryItem(ed, picture, false);
        e.SetAsTopicContent(ed, ids.value("One"));
        e.DestroyTemporaryEditor(ed);
        settle();
    }
    // The pictures and image maps of the topic, in text and cells.
    std::pair<int, int> uses() {
        TFxnEditor& e = TFxnEditor::Instance();
        TRVEditor* ed = e.CreateTemporaryEditor();
        // Loads the topic as it is stored now, so each call sees what a conversion saved and not
        // an old copy.
        e.InsertTopicContent(ed, ids.value("One"));
        std::pair<int, int> count;
        // A std::function, because the lambda calls itself for the content of table cells and
        // needs a name to do so.
        std::function<void(const TCustomRVData&)> walk = [&](const TCustomRVData& data) {
            for (int i = 0; i < data.ItemCount(); ++i) {
                const TCustomRVItemInfo* it = data.GetItem(i);
                if (auto* table = dynamic_cast<const TRVTableItemInfo*>(it)) {
                    for (int r = 0; r < table->RowCount(); ++r)
                        for (int c = 0; c < table->ColCount(); ++c)
                            if (table->Cell(r, c)) walk(*table->Cell(r, c));
                } else if (dynamic_cast<const TFxnRVItemImageMap*>(it)) {
                    // Tested before the library item check, so that a converted use counts as an
                    // image map and not as a picture too.
                    ++count.second;
                } else if (FxnIsLibraryItemUse(*it, picture)) {
                    ++count.first;
                }
            }
        };
        walk(ed->Document());
        e.DestroyTemporaryEditor(ed);
        return count;
    }
    // The item's id, which stays the same when its kind changes. That is how the uses can be found
    // again after each conversion.
    QString picture;
};

TEST_F(Conversion, EveryUseFollowsThePictureToAnImageMapAndBack) {
    EXPECT_EQ(uses(), std::make_pair(3, 0));
    TFxnLibraryItemConnectionStore store(*connection);
    TFxnLibraryItemLogic logic(store);
    ASSERT_TRUE(logic.BeginEdit(picture));
    // Changes the kind of the library item. The topics still have to be brought into line by the
    // FxnUpdateItemUsesInTopics call further down.
    ASSERT_TRUE(logic.ConvertKind(kFxnLibKindImageMap));
    EXPECT_EQ(lib().GetItemKind(picture), kFxnLibKindImageMap);
    EXPECT_EQ(logic.Values().Page, TFxnLibraryPage::ImageMap);
    std::vector<TFxnTopicRef> topics;
    for (const auto& t : connection->Topics().GetTopicList(false)) topics.push_back({t.Id, t.Kind});
    std::vector<int> progress;
    // The answer counts uses, not topics: all 3 are in one topic, two in its text and one in a
    // cell. The progress function is called once for each topic, with or without a use, so its
    // calls match the size of the list.
    EXPECT_EQ(FxnUpdateItemUsesInTopics(topics, picture, FxnEditorFindTopicContent(),
                                        [&](int aDone, int) { progress.push_back(aDone); }),
              3);
    EXPECT_EQ(progress.size(), topics.size());
    EXPECT_EQ(uses(), std::make_pair(0, 3));
    // Back to a picture: the kind only goes from one to the other.
    EXPECT_FALSE(logic.ConvertKind(kFxnLibKindMovie));
    ASSERT_TRUE(logic.ConvertKind(kFxnLibKindPicture));
    // The progress function may be left out.
    EXPECT_EQ(FxnUpdateItemUsesInTopics(topics, picture, FxnEditorFindTopicContent()), 3);
    EXPECT_EQ(uses(), std::make_pair(3, 0));
}

TEST_F(Conversion, TheDialogConvertsAfterYesAndNotAfterNo) {
    TwinLibraryItem& dialog = FxnLibraryItemDialog();
    shelltest::whenModal([&](QWidget*) {
        // The reply the next message box gets, so it has to be set before the click that asks.
        answers = {mrNo};
        dialog.btnConvertToImageMap->click();
        EXPECT_EQ(lib().GetItemKind(picture), kFxnLibKindPicture);
        answers = {mrYes};
        dialog.btnConvertToImageMap->click();
        EXPECT_EQ(dialog.Logic().Kind(), kFxnLibKindImageMap);
        EXPECT_TRUE(dialog.btnOK->isEnabled());
        // Cancel comes after the conversion and doesn't undo it: both the item and its three uses
        // in the topic are image maps afterwards.
        dialog.btnCancel->click();
    });
    dialog.EditLibraryItem(picture);
    EXPECT_EQ(lib().GetItemKind(picture), kFxnLibKindImageMap);
    EXPECT_EQ(uses(), std::make_pair(0, 3));
}

TEST_F(Conversion, ApplyToEveryInstancesRefusesWhatItCannotUpdateAndCountsTheUses) {
    TFxnLibraryItemConnectionStore store(*connection);
    TFxnLibraryItemLogic logic(store);
    logic.BeginInsert(kFxnLibKindPicture, root(), false);
    // CheckApplyDefaults gives the message to show, or nullptr when the update is allowed. The
    // pointer is checked first, since the next line reads through it.
    ASSERT_NE(logic.CheckApplyDefaults(), nullptr);
    EXPECT_EQ(logic.CheckApplyDefaults()->Message,
              QStringLiteral("This library item hasn't been created yet. Only existing library "
                             "items can be updated."));
    ASSERT_TRUE(logic.BeginEdit(item("Words", kFxnLibKindVariable)));
    ASSERT_NE(logic.CheckApplyDefaults(), nullptr);
    EXPECT_EQ(logic.CheckApplyDefaults()->Message,
              QStringLiteral("This library item kind can't be updated. Only pictures and image "
                             "maps are supported."));
    // The same logic object is used again, so this also shows that the refusals before don't stick
    // to it.
    ASSERT_TRUE(logic.BeginEdit(picture));
    EXPECT_EQ(logic.CheckApplyDefaults(), nullptr);
    TFxnPictureDefaults defaults;
    defaults.AltText = QStringLiteral("The logo");
    defaults.Width = QStringLiteral("40");
    // Again the count of uses, with the one in the table cell.
    EXPECT_EQ(FxnApplyPictureDefaultsToAllUses(picture, kFxnLibKindPicture, defaults), 3);
}

TEST_F(Conversion, ApplyToEveryInstancesInTheDialogAsksAndTellsTheCount) {
    TwinLibraryItem& dialog = FxnLibraryItemDialog();
    shelltest::whenModal([&](QWidget*) {
        EXPECT_TRUE(dialog.btnPropertiesApplyToAll->isVisible());
        answers = {mrNo};
        dialog.btnPropertiesApplyToAll->click();
        // Two replies: Yes to the question and OK to the message with the count. Together with the
        // question answered No this makes the three messages checked below.
        answers = {mrYes, mrOk};
        dialog.btnPropertiesApplyToAll->click();
        dialog.btnCancel->click();
    });
    // Drops earlier messages just before the dialog runs, so that the indexes start with its first
    // question.
    shown.clear();
    dialog.EditLibraryItem(picture);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_TRUE(shown[0].Msg.startsWith(QStringLiteral("This will update all items")));
    EXPECT_EQ(shown[2].Msg, QStringLiteral("3 items have been updated throughout the project."));
}

}  // namespace
}  // namespace librarytest

namespace librarytest {
namespace {

TEST_F(Conversion, DefaultSizesBelowOneOrNotWholeNumbersLeaveTheRowEmpty) {
    TwinLibraryItem& dialog = FxnLibraryItemDialog();
    shelltest::whenModal([&](QWidget*) {
        struct Case {
            const char* Typed;
            const char* Kept;
        };
        // A default size must be a whole number of 1 or more. Anything else empties the row
        // instead of being rounded or set to a bound: 1.5 doesn't become 1 or 2.
        const Case cases[] = {{"0", ""},   {"-3", ""},   {"1.5", ""},
                              {"abc", ""}, {"40", "40"}, {"7", "7"}};
        for (const Case& c : cases) {
            dialog.grdProperties->SetValue("defaultwidth", QString::fromLatin1(c.Typed));
            // The value is set and the signal sent by hand, as for an edit in the grid. The dialog
            // answers the signal by correcting the row, so the next check reads what it left
            // there.
            emit dialog.grdProperties->ValueChanged("defaultwidth", QString::fromLatin1(c.Typed));
            EXPECT_EQ(dialog.grdProperties->Value("defaultwidth").toString(),
                      QString::fromLatin1(c.Kept))
                << c.Typed;
        }
        dialog.btnCancel->click();
    });
    dialog.EditLibraryItem(picture);
}

}  // namespace
}  // namespace librarytest
