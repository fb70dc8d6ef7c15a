// The list editor's behaviour without its widgets: the items being edited, the selected one, and
// the five commands (add, rename, delete, move up, move down) with their enabling and the names
// they give. TwinListEditor (shell/main/w_Cli_ListEditor) binds it to a list box and a toolbar.
#pragma once

#include <QStringList>
#include <optional>

namespace fxn {

class ListEditorLogic {
public:
    static constexpr char kCaption[] = "List editor";
    static constexpr char kTitle[] = "Manage items in the list";
    static constexpr char kSubtitle[] = "Add, rename, move and delete items in the list.";
    static constexpr char kToolbar[] = "List Editor Toolbar";
    static constexpr char kAdd[] = "Add";
    static constexpr char kRename[] = "Rename";
    static constexpr char kDelete[] = "Delete";
    static constexpr char kMoveUp[] = "Move up";
    static constexpr char kMoveDown[] = "Move down";
    static constexpr char kOk[] = "OK";
    static constexpr char kCancel[] = "Cancel";
    static constexpr char kAskTitle[] = "Item name";
    static constexpr char kAskAddPrompt[] = "Enter a name for the new item";
    static constexpr char kAskRenamePrompt[] = "Enter a new name for this item";
    static constexpr char kNoItemSelected[] = "No item selected. Select an item first.";
    static constexpr char kListNotAssigned[] = "Internal Error: List is not assigned.";

    explicit ListEditorLogic(const QStringList& items = {});

    const QStringList& Items() const { return items_; }
    // The selected item, -1 for none.
    int Selected() const { return selected_; }
    // Selects an item (out of range: none).
    void Select(int index);

    // Rename, delete and the moves need a selected item; add never does.
    bool HasSelection() const { return selected_ >= 0; }

    // The name a new item gets for the input box's answer (nothing when it was cancelled): the
    // trimmed answer, or "Item N" with N the item count plus one when that is empty.
    QString NewItemName(const std::optional<QString>& answer) const;
    // Appends the item named by the answer and selects it.
    void Add(const std::optional<QString>& answer);
    // Replaces the selected item with the trimmed answer unless that is empty or cancelled;
    // answers whether it changed.
    bool Rename(const std::optional<QString>& answer);
    // Removes the selected item; the one after it (else the new last one) is selected.
    bool Delete();
    // Swaps the selected item with its neighbour, which it stays selected at; nothing at the
    // first (up) or last (down) item.
    bool MoveUp();
    bool MoveDown();

private:
    bool swapWith(int other);

    QStringList items_;
    int selected_ = -1;
};

}  // namespace fxn
