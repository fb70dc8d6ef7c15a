// The library commands: deleting with read-only items in the selection, placing items in the
// topic in selection order, the insertion submenus.
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>

#include "LibraryFixture.h"
#include "editor/u_Fxn_RVItems.h"
#include "platform/container/Exception.h"
#include "richtext/RVData.h"
#include "richtext/RVEdit.h"
#include "richtext/RVItem.h"
#include "shell/library/w_Cli_LibraryItem.h"
#include "richtext/view/RVEditControl.h"
#include "shell/main/fr_Cli_Base.h"
#include "shell/editor/fr_Cli_TopicEditor.h"
#include "shell/library/w_Cli_LibraryImport.h"

namespace librarytest {
namespace {

using namespace fxn;

using LibraryCommands = Library;

// The selection mixes two ordinary items with a system variable, which can't be deleted. The
// fixture answers the message boxes from answers and records them in shown.
TEST_F(LibraryCommands, DeleteWarnsOnceForReadOnlyItemsAndNoKeepsAll) {
    const QString a = item("A", kFxnLibKindVariable);
    const QString b = item("B", kFxnLibKindVariable);
    const QString system = systemVariable();
    tree()->RestoreSelection({a, system, b});
    answers = {mrNo};
    FxnLibraryCommands().actnLibraryDeleteExecute();
    // After No there is just the question: the warning about read-only items belongs to a deletion
    // that was carried out.
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(lib().GetItemKind(a), kFxnLibKindVariable);
    shown.clear();
    answers = {mrYes};
    // The selection is set anew, so the second run does not depend on what the refused one left
    // selected.
    tree()->RestoreSelection({a, system, b});
    FxnLibraryCommands().actnLibraryDeleteExecute();
    settle();
    // Now the question is followed by a warning. The two ordinary items are deleted all the same;
    // one read-only item does not stop the rest.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].DlgType, TMsgDlgType::mtWarning);
    EXPECT_TRUE(shown[1].Msg.startsWith(QStringLiteral("Some library items couldn't be deleted.")));
    // A kind of -1 is the library's answer for an id it no longer holds.
    EXPECT_EQ(lib().GetItemKind(a), -1);
    EXPECT_EQ(lib().GetItemKind(b), -1);
    EXPECT_EQ(lib().GetItemKind(system), kFxnLibKindSystemVariable);
}

// The library items the topic editor's document holds, in order.
QStringList placedItems(TRVEditControl* aControl) {
    // Text and other items fail the cast and are skipped, so the result is the order of the
    // placeholders in the document.
    QStringList ids;
    TRVDocument& doc = aControl->Editor()->Document();
    for (int i = 0; i < doc.ItemCount(); ++i)
        if (auto* placeholder = dynamic_cast<TFxnRVItemFromLib*>(doc.GetItem(i)))
            ids << placeholder->LibItemId();
    return ids;
}

// The order c, a, b is neither that of creation nor that of the captions, so only the order of
// selection can explain the result.
TEST_F(LibraryCommands, InsertInTopicPlacesTheSelectionInOrderAndKeepsIt) {
    const QString a = item("A", kFxnLibKindVariable);
    const QString b = item("B", kFxnLibKindSnippet);
    const QString c = item("C", kFxnLibKindVariable);
    lib().SetItemContentFromText(a, QStringLiteral("a"));
    lib().SetItemContentFromText(c, QStringLiteral("c"));
    // The topic must be selected before the editor control is asked for; the control belongs to
    // the topic editor and is checked for null before use.
    select(ids["One"]);
    TRVEditControl* control = TFxnLibraryCommands::TopicEditorControl();
    ASSERT_NE(control, nullptr);
    tree()->RestoreSelection({c, a, b});
    FxnLibraryCommands().actnLibraryInsertExecute();
    settle();
    EXPECT_EQ(placedItems(control), (QStringList{c, a, b}));
    EXPECT_EQ(tree()->SelectedIds(), (QStringList{c, a, b}));
    EXPECT_TRUE(connection->Projects().GetProjectModified());
}

TEST_F(LibraryCommands, SubmenusListTheirKindsAfterTheFixedItems) {
    item("Zeta picture", kFxnLibKindPicture);
    item("alpha picture", kFxnLibKindPicture);
    item("Value", kFxnLibKindVariable);
    // The number of system variables is asked from the library, so the test holds when variables
    // are added to the program.
    const int systemCount = int(lib().GetItemList({kFxnLibKindSystemVariable}).size());
    for (const TFxnLibraryInsertMenu& spec : FxnLibraryInsertMenus()) {
        QMenu menu;
        // The menu gets as many entries as the spec says come first; the filling must leave them
        // alone, and the loop below starts after them.
        for (int i = 0; i < spec.FixedItems; ++i) menu.addAction(QStringLiteral("fixed"));
        // Filled twice: the second fill replaces the first one's entries.
        FillLibraryInsertMenu(menu, spec);
        FillLibraryInsertMenu(menu, spec);
        QStringList entries;
        bool enabled = true;
        const QList<QAction*> actions = menu.actions();
        for (qsizetype i = spec.FixedItems; i < actions.size(); ++i)
            if (!actions[i]->isSeparator()) {
                entries << actions[i]->text();
                // The flag turns false as soon as one entry is disabled; it is only checked for
                // the submenus that have nothing to offer.
                enabled = enabled && actions[i]->isEnabled();
            }
        const QString name = QLatin1String(spec.Action);
        if (name == QLatin1String("actnInsertPicture") ||
            name == QLatin1String("actnPictureChange")) {
            // The pictures were made with Zeta first, and in a comparison by character code Z
            // would come before a, so this order shows sorting that ignores case.
            EXPECT_EQ(entries, (QStringList{"alpha picture", "Zeta picture"})) << spec.Action;
        } else if (name == QLatin1String("actnInsertVariable")) {
            // The variable submenu offers system variables and the project's own together, hence
            // the one more for Value.
            EXPECT_EQ(entries.size(), systemCount + 1) << spec.Action;
            EXPECT_TRUE(entries.contains(QStringLiteral("Value")));
        } else {
            // No items of the other kinds were made, so those submenus hold a single note that
            // can't be chosen.
            EXPECT_EQ(entries, QStringList{"(no item in the library)"}) << spec.Action;
            EXPECT_FALSE(enabled) << spec.Action;
        }
    }
}

TEST_F(LibraryCommands, SubmenuEntryInsertsIntoTheEditor) {
    const QString value = item("Value", kFxnLibKindVariable);
    lib().SetItemContentFromText(value, QStringLiteral("v"));
    select(ids["One"]);
    TRVEditControl* control = TFxnLibraryCommands::TopicEditorControl();
    ASSERT_NE(control, nullptr);
    control->setFocus();
    settle();
    // The entry is known by the item's id, so the command can be called directly, without opening
    // a menu.
    FxnLibraryCommands().InsertFromMenu(value);
    EXPECT_EQ(placedItems(control), QStringList{value});
}

// The library pictures the document shows, in order.
QStringList pictures(TRVEditControl* aControl) {
    QStringList ids;
    TRVDocument& doc = aControl->Editor()->Document();
    for (int i = 0; i < doc.ItemCount(); ++i)
        if (auto* picture = dynamic_cast<TRVGraphicItemInfo*>(doc.GetItem(i)))
            ids << picture->ItemText;
    return ids;
}

// Adding a picture through the item dialog has two outcomes, depending on the caret: on a picture
// the new one replaces it, in text it is added. Both are tried in turn on one document.
TEST_F(LibraryCommands, InsertAnotherPictureOnAPictureReplacesIt) {
    const QString first = item("First", kFxnLibKindPicture);
    lib().SetItemContentFromFile(first, png("first.png"));
    lib().SetItemExtension(first, QStringLiteral("png"));
    select(ids["One"]);
    TRVEditControl* control = TFxnLibraryCommands::TopicEditorControl();
    ASSERT_NE(control, nullptr);
    control->setFocus();
    FxnLibraryCommands().InsertFromMenu(first);
    ASSERT_EQ(pictures(control), QStringList{first});
    const QString second = png("second.png", Qt::blue);
    auto addPicture = [&](const char* aName) {
        // The handler is set up before the command, which opens the dialog and waits for it. It
        // names the item, gives it the file and accepts.
        shelltest::whenModal([&, aName](QWidget* w) {
            auto* d = qobject_cast<TwinLibraryItem*>(w);
            ASSERT_NE(d, nullptr);
            d->edItemName->setText(QLatin1String(aName));
            d->SetIncludedFile(second);
            d->btnOK->click();
        });
        FxnLibraryCommands().InsertOtherLibraryItem(kFxnLibKindPicture);
        settle();
    };
    // The caret on the picture: the new one takes its place.
    TRVDocument& doc = control->Editor()->Document();
    // Text items may surround the picture, so its index is searched for; -1 stays if there is
    // none, and the check stops the test before the caret is set.
    int at = -1;
    for (int i = 0; i < doc.ItemCount(); ++i)
        if (dynamic_cast<TRVGraphicItemInfo*>(doc.GetItem(i))) at = i;
    ASSERT_GE(at, 0);
    control->Editor()->SetCaret(at, 0);
    addPicture("Second");
    // The dialog creates the item, so its id is not known here and is looked up by the caption
    // typed in.
    const QString secondId = lib().GetItemByCaption(QStringLiteral("Second"));
    EXPECT_EQ(pictures(control), QStringList{secondId});
    // The caret in text: one more picture.
    control->Editor()->SetCaret(0, 0);
    // Typing at the very start puts the caret into text and off the picture. Second stays, and
    // Third makes two.
    control->Editor()->InsertText(QStringLiteral("text "));
    addPicture("Third");
    EXPECT_EQ(pictures(control).size(), 2);
}

// The topic editor reaches the library dialogs through two hooks. Each is checked to be set before
// it is called, as calling an empty function would throw.
TEST_F(LibraryCommands, TopicEditorEditsItemsAndImportsDroppedFilesThroughTheDialogs) {
    const QString value = item("Value", kFxnLibKindVariable);
    lib().SetItemContentFromText(value, QStringLiteral("old"));
    ASSERT_TRUE(TfrmTopicEditor::EditLibraryItemHook);
    // The item starts with the text "old", so reading "new" afterwards shows that the dialog was
    // opened for this item and stored its change.
    shelltest::whenModal([](QWidget* w) {
        auto* d = qobject_cast<TwinLibraryItem*>(w);
        ASSERT_NE(d, nullptr);
        d->edVariable->setPlainText(QStringLiteral("new"));
        d->btnOK->click();
    });
    TfrmTopicEditor::EditLibraryItemHook({.LibraryItemId = value});
    EXPECT_EQ(lib().GetItemContentAsText(value), QStringLiteral("new"));
    ASSERT_TRUE(TfrmTopicEditor::ImportFilesToLibraryHook);
    shelltest::whenModal([](QWidget* w) {
        auto* d = qobject_cast<TwinLibraryImport*>(w);
        ASSERT_NE(d, nullptr);
        d->btnOK->click();
    });
    QStringList imported;
    // The hook returns the number of files imported and adds the ids of the new items to the list.
    // No kind is given: the item becomes a picture on account of the file.
    EXPECT_EQ(TfrmTopicEditor::ImportFilesToLibraryHook({png("dropped.png")}, imported), 1);
    ASSERT_EQ(imported.size(), 1);
    EXPECT_EQ(lib().GetItemKind(imported[0]), kFxnLibKindPicture);
}

// A folder is an item kind, but not one that can be inserted. Its number, 8, appears in the
// message.
TEST_F(LibraryCommands, InsertAnotherOfAnUnknownKindRaises) {
    select(ids["One"]);
    ASSERT_NE(TFxnLibraryCommands::TopicEditorControl(), nullptr);
    try {
        FxnLibraryCommands().InsertOtherLibraryItem(kFxnLibKindFolder);
        // Reached only if the call returns normally, in which case the test must fail, since the
        // catch block with its check is never entered.
        ADD_FAILURE() << "no exception";
    } catch (const fxn::Exception& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QStringLiteral("INTERNAL ERROR: Unknown library item kind \"8\"."));
    }
}

}  // namespace
}  // namespace librarytest
