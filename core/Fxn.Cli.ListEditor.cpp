// The list editor's behaviour.
#include "core/Fxn.Cli.ListEditor.h"

namespace fxn {

// Keeps a list of strings and one selected index, and applies the editor's add, rename, delete and
// move rules without widgets. The selection follows the item that was added or moved, and the
// operations that can be refused return false and change nothing. A missing or blank answer still
// adds an item under a default name, but leaves a rename undone.
ListEditorLogic::ListEditorLogic(const QStringList& items) : items_(items) {}

void ListEditorLogic::Select(int index) {
    selected_ = index >= 0 && index < items_.size() ? index : -1;
}

QString ListEditorLogic::NewItemName(const std::optional<QString>& answer) const {
    const QString name = answer ? answer->trimmed() : QString();
    if (!name.isEmpty()) return name;
    // With three items the default name is "Item 4".
    return QStringLiteral("%1 %2").arg(QStringLiteral("Item")).arg(items_.size() + 1);
}

void ListEditorLogic::Add(const std::optional<QString>& answer) {
    items_.append(NewItemName(answer));
    selected_ = int(items_.size()) - 1;
}

bool ListEditorLogic::Rename(const std::optional<QString>& answer) {
    if (!HasSelection() || !answer) return false;
    const QString name = answer->trimmed();
    if (name.isEmpty() || name == items_[selected_]) return false;
    items_[selected_] = name;
    return true;
}

bool ListEditorLogic::Delete() {
    if (!HasSelection()) return false;
    items_.removeAt(selected_);
    // Deleting index 2 of three items selects index 1; deleting the only item gives -1, no
    // selection.
    if (selected_ >= items_.size()) selected_ = int(items_.size()) - 1;
    return true;
}

bool ListEditorLogic::swapWith(int other) {
    if (!HasSelection() || other < 0 || other >= items_.size()) return false;
    items_.swapItemsAt(selected_, other);
    selected_ = other;
    return true;
}

bool ListEditorLogic::MoveUp() {
    return swapWith(selected_ - 1);
}

bool ListEditorLogic::MoveDown() {
    // With nothing selected, -1 + 1 would be 0, an index the range check accepts.
    return HasSelection() && swapWith(selected_ + 1);
}

}  // namespace fxn
