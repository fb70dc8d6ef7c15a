// The ribbon's editing controls in the main window over a small project: the table gallery
// inserts the hovered size at the caret, the styles gallery lists the project's quick-access
// templates by name and applies them, the contextual tabs follow the caret into a table.
#include <QAccessible>
#include <QListWidget>
#include <QMenu>
#include <QTest>

#include "platform/ui/Ribbon.h"
#include "richtext/RVTable.h"
#include "richtext/view/RVEditControl.h"
#include "shell-main/MainFixture.h"
#include "shell/fr_Cli_TopicEditor.h"
#include "shell/u_Cli_RibbonEditing.h"
#include "shell/u_Cli_RibbonLayout.h"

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
        editor()->Editor()->setFocus();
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
