// The list editor: its logic alone (a table of commands and what they leave), then the dialog
// driven offscreen with the input box answered by its hook.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>

#include <functional>

#include "Screenshot.h"
#include "core/Fxn.Cli.ListEditor.h"
#include "platform/container/Exception.h"
#include "platform/ui/InputBox.h"
#include "shell/main/w_Cli_ListEditor.h"

using namespace fxn;

namespace {

using Answer = std::optional<QString>;

}  // namespace

// Runs one command per case and checks both items and selection. An added item becomes selected,
// and a moved item keeps the selection. After a deletion the same index stays selected, or the new
// last item if the end was deleted, or -1 if nothing is left.
TEST(ListEditorLogic, CommandsChangeTheItemsAndTheSelection) {
    struct Case {
        const char* what;
        QStringList items;
        int selected;
        // Returns true when the command behaved as the case expects, so cases for a refused
        // command negate its result.
        std::function<bool(ListEditorLogic&)> command;
        QStringList expected;
        int expectedSelected;
    };
    const QStringList two{QStringLiteral("a"), QStringLiteral("b")};
    const QStringList three{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    const Case cases[] = {
        {"add named",
         two,
         -1,
         [](ListEditorLogic& l) {
             // Blanks around the answer are trimmed, and the new item goes to the end even though
             // nothing was selected.
             l.Add(Answer(QStringLiteral("  new  ")));
             return true;
         },
         {"a", "b", "new"},
         2},
        {"add empty",
         two,
         0,
         [](ListEditorLogic& l) {
             // A blank answer still adds an item, named after its place: two items exist, so it
             // becomes "Item 3".
             l.Add(Answer(QStringLiteral(" ")));
             return true;
         },
         {"a", "b", "Item 3"},
         2},
        {"add cancelled",
         two,
         0,
         [](ListEditorLogic& l) {
             // An Answer without a value stands for a cancelled question. Adding goes ahead with
             // the numbered name, unlike renaming, which a cancelled or blank answer leaves
             // undone.
             l.Add(Answer());
             return true;
         },
         {"a", "b", "Item 3"},
         2},
        {"add to empty",
         {},
         -1,
         [](ListEditorLogic& l) {
             l.Add(Answer());
             return true;
         },
         {"Item 1"},
         0},
        {"rename",
         two,
         1,
         [](ListEditorLogic& l) { return l.Rename(Answer(QStringLiteral(" z "))); },
         {"a", "z"},
         1},
        {"rename to blanks", two, 1,
         [](ListEditorLogic& l) { return !l.Rename(Answer(QStringLiteral("   "))); }, two, 1},
        {"rename cancelled", two, 1, [](ListEditorLogic& l) { return !l.Rename(Answer()); }, two,
         1},
        {"rename without selection", two, -1,
         [](ListEditorLogic& l) { return !l.Rename(Answer(QStringLiteral("z"))); }, two, -1},
        {"delete middle", three, 1, [](ListEditorLogic& l) { return l.Delete(); }, {"a", "c"}, 1},
        {"delete last", three, 2, [](ListEditorLogic& l) { return l.Delete(); }, {"a", "b"}, 1},
        {"delete only", {"a"}, 0, [](ListEditorLogic& l) { return l.Delete(); }, {}, -1},
        {"delete without selection", two, -1, [](ListEditorLogic& l) { return !l.Delete(); }, two,
         -1},
        {"move up", three, 2, [](ListEditorLogic& l) { return l.MoveUp(); }, {"a", "c", "b"}, 1},
        {"move up first", three, 0, [](ListEditorLogic& l) { return !l.MoveUp(); }, three, 0},
        {"move down",
         three,
         0,
         [](ListEditorLogic& l) { return l.MoveDown(); },
         {"b", "a", "c"},
         1},
        {"move down last", three, 2, [](ListEditorLogic& l) { return !l.MoveDown(); }, three, 2},
        {"move without selection", three, -1,
         [](ListEditorLogic& l) { return !l.MoveUp() && !l.MoveDown(); }, three, -1},
        {"duplicates allowed",
         two,
         0,
         [](ListEditorLogic& l) {
             l.Add(Answer(QStringLiteral("a")));
             return true;
         },
         {"a", "b", "a"},
         2},
    };
    // Each case gets its own ListEditorLogic, so no case depends on the one before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ListEditorLogic logic(c.items);
        // -1 stands for no selection.
        logic.Select(c.selected);
        EXPECT_EQ(logic.HasSelection(), c.selected >= 0);
        EXPECT_TRUE(c.command(logic));
        EXPECT_EQ(logic.Items(), c.expected);
        EXPECT_EQ(logic.Selected(), c.expectedSelected);
    }
    ListEditorLogic logic(two);
    // An index past the end selects nothing rather than the last item: 5 in a list of two gives
    // -1.
    logic.Select(5);
    EXPECT_EQ(logic.Selected(), -1);
}

namespace {

// Runs the dialog on the list; `drive` acts on the open dialog, then presses OK or Cancel.
int runEditor(QStringList* list, const std::function<void(TwinListEditor&)>& drive, bool ok) {
    TwinListEditor editor;
    // EditList blocks until the dialog closes, so the actions are queued first. The captured
    // references stay valid because this function does not return before EditList does.
    QTimer::singleShot(0, &editor, [&] {
        drive(editor);
        (ok ? editor.btnOK : editor.btnCancel)->click();
    });
    return editor.EditList(list);
}

}  // namespace

TEST(TwinListEditor, OkHandsTheEditedItemsBackAndCancelLeavesTheList) {
    // The hook tells adding from renaming by the prompt. When renaming, `value` arrives holding
    // the current name, so "new" becomes "new2".
    auto previous = ui::InputBox::SetAnswerHook(
        [](const QString& title, const QString& prompt, QString& value) {
            EXPECT_EQ(title, QStringLiteral("Item name"));
            value = prompt == QStringLiteral("Enter a name for the new item")
                        ? QStringLiteral("new")
                        : value + QStringLiteral("2");
            return true;
        });
    // From one, two: adding gives one, two, new; moving up gives one, new, two; renaming gives
    // one, new2, two; removing row 0 leaves new2, two. The rename hits the right item because the
    // selection moved up with it.
    const auto edit = [](TwinListEditor& e) {
        EXPECT_EQ(e.lbItems->count(), 2);
        // No item is selected when the dialog opens, so there is nothing to rename yet, while
        // adding is possible at once.
        EXPECT_FALSE(e.actnRenameItem->isEnabled());
        EXPECT_TRUE(e.actnAddItem->isEnabled());
        e.actnAddItem->trigger();
        EXPECT_EQ(e.lbItems->currentRow(), 2);
        EXPECT_TRUE(e.actnMoveUp->isEnabled());
        e.actnMoveUp->trigger();
        e.actnRenameItem->trigger();
        e.lbItems->setCurrentRow(0);
        e.actnRemoveItem->trigger();
        SaveScreenshot(e, "list-editor");
    };
    QStringList list{QStringLiteral("one"), QStringLiteral("two")};
    EXPECT_EQ(runEditor(&list, edit, true), int(QDialog::Accepted));
    EXPECT_EQ(list, (QStringList{"new2", "two"}));

    // The same edits, now cancelled: the caller's list must be untouched, so the dialog may not
    // write to it while it is open.
    QStringList kept{QStringLiteral("one"), QStringLiteral("two")};
    EXPECT_EQ(runEditor(&kept, edit, false), int(QDialog::Rejected));
    EXPECT_EQ(kept, (QStringList{"one", "two"}));
    // The hook is shared by the whole program, so it is put back for the tests that follow.
    ui::InputBox::SetAnswerHook(previous);
}

TEST(TwinListEditor, WithoutAListItRaisesBeforeShowing) {
    TwinListEditor editor;
    try {
        editor.EditList(nullptr);
        // Reached only if EditList returns; FAIL records the failure and leaves the test without
        // throwing, so the catch below does not swallow it.
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Internal Error: List is not assigned."));
    }
    // The list is checked before the dialog is shown, so a caller's mistake does not leave a
    // window behind.
    EXPECT_FALSE(editor.isVisible());
}

TEST(TwinListEditor, EveryControlHasAnAccessibleName) {
    TwinListEditor editor;
    EXPECT_EQ(editor.windowTitle(), QStringLiteral("List editor"));
    EXPECT_EQ(editor.objectName(), QStringLiteral("winListEditor"));
    QStringList captions;
    // Separators are skipped, as they carry no caption to compare.
    for (QAction* a : editor.tbItems->actions())
        if (!a->isSeparator()) captions << a->text();
    EXPECT_EQ(captions, (QStringList{"Add", "Rename", "Delete", "Move up", "Move down"}));
    for (QWidget* w : editor.findChildren<QWidget*>()) {
        // Widgets that cannot take the focus are passed over, except buttons, which can still be
        // clicked.
        if (w->focusPolicy() == Qt::NoFocus && !qobject_cast<QAbstractButton*>(w)) continue;
        // The editor is not shown here, so isVisible() would be false throughout; isVisibleTo asks
        // whether the widget would appear once the editor does.
        if (!w->isVisibleTo(&editor) || w->parentWidget() == nullptr) continue;
        if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QAbstractItemView*>(w))
            EXPECT_FALSE(w->accessibleName().isEmpty()) << w->metaObject()->className();
    }
    // As the default button, OK is what Enter presses in the dialog.
    EXPECT_TRUE(editor.btnOK->isDefault());
    // The designed size is the least one.
    EXPECT_EQ(editor.minimumSize(), QSize(420, 380));
}
