// The ribbon's editing controls in the main window over a small project: the table gallery
// inserts the hovered size at the caret, the styles gallery lists the project's quick-access
// templates by name and applies them, the contextual tabs follow the caret into a table, the
// picture tools show and change the picture at the caret, the groups' launchers name their
// commands.
#include <QAccessible>
#include <QListWidget>
#include <QMenu>
#include <QTest>

#include <QLineEdit>
#include <QMouseEvent>
#include <QSpinBox>

#include "editor/u_Fxn_Editor.h"
#include "editor/u_Fxn_EditorHelper.h"
#include "platform/ui/Ribbon.h"
#include "platform/ui/TreeList.h"
#include "richtext/RVGraphic.h"
#include "richtext/RVTable.h"
#include "richtext/view/RVEditControl.h"
#include "shell-main/MainFixture.h"
#include "shell/tree/fr_Cli_Toc.h"
#include "shell/editor/fr_Cli_TopicEditor.h"
#include "shell/tree/m_Cli_TreeCommands.h"
#include "shell/editor/u_Cli_RibbonEditing.h"
#include "shell/main/u_Cli_RibbonLayout.h"

using namespace fxn;
using namespace shelltest;

namespace {

class RibbonEditing : public MainWindow {
protected:
    void SetUp() override {
        MainWindow::SetUp();
        window->resize(1400, 900);
        window->activateWindow();
        newProjectWithTopics("Ribbon", {"Alpha"});
        window->SetCurrentIdTopic(ids["Alpha"]);
        settle();
        ASSERT_TRUE(fxn::test::focus(editor()->Editor()));
        settle();
    }
    TfrmTopicEditor* editor() { return qobject_cast<TfrmTopicEditor*>(window->CurrentFrame()); }
    TFxnRibbonEditing* binder() { return window->findChild<TFxnRibbonEditing*>(); }
};

}  // namespace

TEST_F(RibbonEditing, TheTableGalleryInsertsTheHoveredSize) {
    ASSERT_NE(binder(), nullptr);
    ui::Gallery* gallery = binder()->TableGallery();
    ASSERT_NE(gallery, nullptr);
    ASSERT_EQ(gallery->count(), kFxnTableGalleryItems);
    EXPECT_EQ(gallery->list()->item(24)->data(Qt::AccessibleTextRole).toString(), "3 x 5");
    binder()->HotTrackTableGallery(24);
    EXPECT_EQ(gallery->list()->selectedItems().size(), 15);
    QTest::keyClicks(editor()->Editor(), "Before");
    const QRect item = gallery->list()->visualItemRect(gallery->list()->item(24));
    emit gallery->itemClicked(24);
    settle();
    TRVEditor* ed = editor()->DocumentEditor();
    TRVTableItemInfo* table = ed->EditedTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->RowCount(), 3);
    EXPECT_EQ(table->ColCount(), 5);
    EXPECT_EQ(table->Cell(0, 0), ed->EditedCell());
    EXPECT_EQ(table->BestWidth, -100);
    EXPECT_TRUE(editor()->ContentModified());
    Q_UNUSED(item);
    // The caret in a cell shows the table tools; one undo takes the whole table away.
    EXPECT_TRUE(window->findChild<ui::Ribbon*>()->isContextVisible(1));
    EXPECT_FALSE(window->findChild<ui::Ribbon*>()->isContextVisible(0));
    ASSERT_TRUE(editor()->Undo());
    for (int i = 0; i < ed->Document().ItemCount(); ++i)
        EXPECT_EQ(dynamic_cast<TRVTableItemInfo*>(ed->Document().GetItem(i)), nullptr);
}

TEST_F(RibbonEditing, TheStylesGalleryNamesTheQuickAccessTemplates) {
    ui::Gallery* gallery = window->RibbonControls().Galleries.value("barGroupGalleryStyles");
    ASSERT_NE(gallery, nullptr);
    QStringList names;
    for (int i = 0; i < gallery->count(); ++i)
        names << gallery->list()->item(i)->data(Qt::AccessibleTextRole).toString();
    ASSERT_FALSE(names.isEmpty());
    EXPECT_FALSE(names.contains(QString())) << names.join(",").toStdString();
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(gallery->list());
    ASSERT_NE(a, nullptr);
    ASSERT_GT(a->childCount(), 0);
    EXPECT_EQ(a->child(0)->text(QAccessible::Name), names[0])
        << a->childCount() << " " << names.size();
}

// The command search runs a rich-text command on the editor that had the focus before it.
TEST_F(RibbonEditing, TheCommandSearchRunsBulletsOnTheEditor) {
    ui::Ribbon* ribbon = window->findChild<ui::Ribbon*>();
    QTest::keyClicks(editor()->Editor(), "Item");
    QStringList paths;
    for (const ui::CommandHit& hit : ribbon->searchCommands("Bullets")) paths << hit.path;
    ribbon->searchBox()->setFocus();
    settle();
    EXPECT_TRUE(ribbon->runSearch("Bullets")) << paths.join(" | ").toStdString();
    settle();
    const TRVDocument& doc = editor()->DocumentEditor()->Document();
    ASSERT_GT(doc.ItemCount(), 0);
    EXPECT_EQ(doc.GetItem(0)->StyleNo, rvsListMarker) << paths.join(" | ").toStdString();
}

// The insert-table command opens the gallery under its button (looked at as a picture).
TEST_F(RibbonEditing, TheInsertTableCommandOpensTheGallery) {
    general->Actions().action("actnInsertTable")->trigger();
    settle();
    QMenu* menu = window->RibbonControls().Menus.value("actnInsertTable");
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    const QString out = qEnvironmentVariable("FXN_SCREENSHOTS");
    if (!out.isEmpty()) menu->grab().save(out + "/table-gallery.png");
    menu->close();
}

namespace {

// The picture tools' boxes by their names.
struct PictureTools {
    QSpinBox *width, *height, *padding, *marginsLeftRight, *marginsTopBottom;
    QLineEdit* altText;
};

}  // namespace

// The caret at a picture shows "Picture Tools" filled from it; each box's change goes to the
// picture as one undo step (the height follows the width while proportions are kept, a
// negative margin is stored as 0); the alignment and reset commands act on it; entering the
// same picture again as it was leaves the boxes alone.
TEST_F(RibbonEditing, ThePictureToolsShowAndChangeThePictureAtTheCaret) {
    auto box = [this](const char* aName) { return window->findChild<QSpinBox*>(aName); };
    const PictureTools tools{box("barEdPictureWidth"),
                             box("barEdPictureHeight"),
                             box("barEdPicturePadding"),
                             box("barEdPictureMarginsLeftRight"),
                             box("barEdPictureMarginsTopBottom"),
                             window->findChild<QLineEdit*>("barEdAltText")};
    for (QWidget* w : std::initializer_list<QWidget*>{tools.width, tools.height, tools.padding,
                                                      tools.marginsLeftRight,
                                                      tools.marginsTopBottom, tools.altText}) {
        ASSERT_NE(w, nullptr);
        EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
    }
    EXPECT_EQ(tools.width->suffix(), " px");
    TRVEditor* ed = editor()->DocumentEditor();
    auto picture = std::make_unique<TRVGraphicItemInfo>(&ed->Document());
    picture->Image = TFxnEditorHelper::PlaceholderPicture();
    picture->ImageWidth = 200;
    picture->ImageHeight = 100;
    picture->Alt = "Map";
    picture->Spacing = 2;
    TRVGraphicItemInfo* pic = picture.get();
    ed->InsertItem(std::move(picture));
    editor()->Editor()->CommandDone();
    settle();
    ui::Ribbon* ribbon = window->findChild<ui::Ribbon*>();
    EXPECT_TRUE(ribbon->isContextVisible(0));
    EXPECT_EQ(tools.width->value(), 200);
    EXPECT_EQ(tools.height->value(), 100);
    EXPECT_EQ(tools.padding->value(), 2);
    EXPECT_EQ(tools.altText->text(), "Map");
    EXPECT_TRUE(general->Actions().action("actnPictureAlignBaseLine")->isChecked());

    // The width with proportions kept: the height follows, and shows it.
    ASSERT_TRUE(general->Actions().action("actnPictureConstrainProportions")->isChecked());
    tools.width->setValue(300);
    EXPECT_EQ(pic->ImageWidth, 300);
    EXPECT_EQ(pic->ImageHeight, 150);
    EXPECT_EQ(tools.height->value(), 150);
    EXPECT_TRUE(editor()->ContentModified());
    struct Case {
        QSpinBox* box;
        int typed;
        int TRVGraphicItemInfo::*field;
        int stored;
    } cases[] = {
        {tools.padding, 6, &TRVGraphicItemInfo::Spacing, 6},
        {tools.marginsLeftRight, 8, &TRVGraphicItemInfo::OuterHSpacing, 8},
        {tools.marginsLeftRight, -4, &TRVGraphicItemInfo::OuterHSpacing, 0},
        {tools.marginsTopBottom, -1, &TRVGraphicItemInfo::OuterVSpacing, 0},
        {tools.marginsTopBottom, 3, &TRVGraphicItemInfo::OuterVSpacing, 3},
    };
    for (const Case& c : cases) {
        c.box->setValue(c.typed);
        EXPECT_EQ(pic->*c.field, c.stored) << c.box->objectName().toStdString() << " " << c.typed;
        EXPECT_EQ(c.box->value(), c.stored) << c.box->objectName().toStdString() << " " << c.typed;
    }
    tools.altText->setText("Harbour map");
    emit tools.altText->editingFinished();
    EXPECT_EQ(pic->Alt, "Harbour map");

    // An alignment command checks itself and aligns the picture.
    general->UpdateActions();
    general->Actions().action("actnPictureLeft")->trigger();
    EXPECT_EQ(pic->VAlign, rvvaLeft);
    EXPECT_TRUE(general->Actions().action("actnPictureLeft")->isChecked());

    // Entering the same picture as it was keeps the boxes; changed meanwhile, they follow.
    {
        const QSignalBlocker quiet(tools.width);
        tools.width->setValue(999);
    }
    binder()->UpdatePictureInfo();
    EXPECT_EQ(tools.width->value(), 999);
    pic->ImageWidth = 250;
    binder()->UpdatePictureInfo();
    EXPECT_EQ(tools.width->value(), 250);
    pic->ImageWidth = 300;
    binder()->UpdatePictureInfo();

    // One undo takes the alignment back, the next the alt text.
    ASSERT_TRUE(editor()->Undo());
    EXPECT_EQ(dynamic_cast<TRVGraphicItemInfo*>(TFxnEditor::Instance().GetCurrentItem(ed))->VAlign,
              rvvaBaseline);
    ASSERT_TRUE(editor()->Undo());
    pic = dynamic_cast<TRVGraphicItemInfo*>(TFxnEditor::Instance().GetCurrentItem(ed));
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(pic->Alt, "Map");
    EXPECT_EQ(pic->OuterVSpacing, 3);

    // Reset to the picture's own: its natural size, no alt text, padding 1, no margins.
    general->UpdateActions();
    general->Actions().action("actnPictureResetPropertiesToOriginal")->trigger();
    pic = dynamic_cast<TRVGraphicItemInfo*>(TFxnEditor::Instance().GetCurrentItem(ed));
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(pic->ImageWidth, 0);
    EXPECT_EQ(pic->ImageHeight, 0);
    EXPECT_EQ(pic->Alt, "");
    EXPECT_EQ(pic->Spacing, 1);
    EXPECT_EQ(pic->OuterHSpacing, 0);
    EXPECT_EQ(pic->OuterVSpacing, 0);
    EXPECT_EQ(tools.padding->value(), 1);
    EXPECT_EQ(tools.altText->text(), "");

    const QString out = qEnvironmentVariable("FXN_SCREENSHOTS");
    if (!out.isEmpty()) {
        ribbon->setCurrentTab(ribbon->tab("Format"));
        settle();
        ribbon->grab().save(out + "/picture-tools.png");
        if (QMenu* align = window->RibbonControls().Menus.value("actnPictureAlign")) {
            align->popup(window->mapToGlobal(QPoint(200, 120)));
            settle();
            align->grab().save(out + "/picture-align-menu.png");
            align->close();
        }
        ribbon->setCurrentTab(ribbon->tab("Write"));
        settle();
        ribbon->grab().save(out + "/write-tab.png");
    }
}

// A box of the ribbon taking the focus (a picture's width typed in) leaves the editor the
// target: the picture commands and undo stay enabled; the focus elsewhere greys them.
// A picture resized by its handles in the text: the width and height boxes show its new size,
// for a picture only.
TEST_F(RibbonEditing, TheSizeBoxesFollowAPictureResizedByItsHandles) {
    QSpinBox* width = window->findChild<QSpinBox*>("barEdPictureWidth");
    QSpinBox* height = window->findChild<QSpinBox*>("barEdPictureHeight");
    ASSERT_NE(width, nullptr);
    ASSERT_NE(height, nullptr);
    TRVEditor* ed = editor()->DocumentEditor();
    TRVEditControl* control = editor()->Editor();
    ed->InsertText("ab");
    auto picture = std::make_unique<TRVGraphicItemInfo>(&ed->Document());
    picture->Image = TFxnEditorHelper::PlaceholderPicture();
    picture->ImageWidth = 200;
    picture->ImageHeight = 100;
    TRVGraphicItemInfo* pic = picture.get();
    ed->InsertItem(std::move(picture));
    control->CommandDone();
    settle();
    const int item = ed->Caret().ItemNo;
    ASSERT_EQ(ed->Document().GetItem(item), pic);
    ed->SetSelection({item, 0}, {item, 1});
    control->Format();
    settle();
    ASSERT_EQ(control->HandlesItem(), item);
    ASSERT_EQ(width->value(), 200);

    // Dragged wider by its right handle: the width box follows, the height stays.
    auto send = [control](QEvent::Type aType, QPoint anAt, Qt::MouseButton aButton,
                          Qt::MouseButtons aButtons) {
        QMouseEvent e(aType, QPointF(anAt), QPointF(control->viewport()->mapToGlobal(anAt)),
                      aButton, aButtons, Qt::NoModifier);
        QApplication::sendEvent(control->viewport(), &e);
    };
    const QPoint from = control->HandleRectangle(TRVEditControl::THandle::Right).center();
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, from + QPoint(40, 0), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, from + QPoint(40, 0), Qt::LeftButton, {});
    settle();
    EXPECT_GT(pic->ImageWidth, 200);
    EXPECT_EQ(pic->ImageHeight, 100);
    EXPECT_EQ(width->value(), pic->ImageWidth);
    EXPECT_EQ(height->value(), 100);

    // The signal alone refreshes the boxes, for a picture and not for text.
    struct Case {
        const char* name;
        int item;
        int expected;
    };
    const Case cases[] = {{"a text item", 0, pic->ImageWidth}, {"the picture", item, 321}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pic->ImageWidth = 321;
        emit control->ItemResized(&ed->Document(), c.item);
        settle();
        EXPECT_EQ(width->value(), c.expected);
    }
}

TEST_F(RibbonEditing, TheEditorStaysTheTargetWhileARibbonBoxHasTheFocus) {
    TRVEditor* ed = editor()->DocumentEditor();
    auto picture = std::make_unique<TRVGraphicItemInfo>(&ed->Document());
    picture->Image = TFxnEditorHelper::PlaceholderPicture();
    picture->ImageWidth = 200;
    picture->ImageHeight = 100;
    ed->InsertItem(std::move(picture));
    editor()->Editor()->CommandDone();
    settle();
    QSpinBox* width = window->findChild<QSpinBox*>("barEdPictureWidth");
    ASSERT_NE(width, nullptr);
    const char* const commands[] = {"actnPictureLeft", "actnPictureAlign", "rvActionUndo"};
    const auto enabled = [&](const char* aName) {
        general->UpdateActions();
        return general->Actions().action(aName)->isEnabled();
    };
    for (const char* name : commands) EXPECT_TRUE(enabled(name)) << name << " (editor focused)";
    struct Case {
        const char* where;
        QWidget* focus;
        bool target;
    } cases[] = {
        {"the width box", width, true},
        {"the width box's text", width->findChild<QLineEdit*>(), true},
        {"the topic tree", FxnTreeCommands().TocPanel()->tvToc(), false},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.focus, nullptr) << c.where;
        c.focus->setFocus(Qt::OtherFocusReason);
        settle();
        for (const char* name : commands)
            EXPECT_EQ(enabled(name), c.target) << name << " with the focus in " << c.where;
    }
}

// The small corner buttons of "Font", "Paragraph" and "Styles" open the font, paragraph and
// styles commands, named after them.
TEST_F(RibbonEditing, TheGroupLaunchersNameTheirCommands) {
    ui::Ribbon* ribbon = window->findChild<ui::Ribbon*>();
    ui::RibbonTab* write = ribbon->tab("Write");
    ASSERT_NE(write, nullptr);
    struct Case {
        const char* group;
        const char* command;
    } cases[] = {{"Font", "rvActionFontEx"},
                 {"Paragraph", "rvActionParagraph"},
                 {"Styles", "actnUpdateStyles"}};
    for (const Case& c : cases) {
        ui::RibbonGroup* group = nullptr;
        for (ui::RibbonGroup* g : write->groups())
            if (g->caption() == c.group) group = g;
        ASSERT_NE(group, nullptr) << c.group;
        ASSERT_NE(group->launcher(), nullptr) << c.group;
        QAction* command = general->Actions().action(c.command);
        ASSERT_NE(command, nullptr) << c.command;
        EXPECT_EQ(group->launcher()->accessibleName(), command->text().remove('&')) << c.group;
        EXPECT_FALSE(group->launcher()->accessibleName().isEmpty()) << c.group;
    }
    // "Styles" runs its command: with the project open, its handler is there.
    int ran = 0;
    general->SetActionHandler("actnUpdateStyles", [&ran] { ++ran; });
    general->UpdateActions();
    for (ui::RibbonGroup* g : write->groups())
        if (g->caption() == "Styles") g->launcher()->click();
    EXPECT_EQ(ran, 1);
}
