// The tree list over an in-memory table: model, view, delegate and find bar.
#include "platform/ui/TreeList.h"

#include <utility>

#include <QApplication>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace fxn::ui {

namespace {

// Shows the rows of an in-memory table as a tree, linked by a key and a parent field, and keeps
// the focused node and the table's cursor in step. The model builds nodes from the visible rows
// and then follows the table's row notices; while the table's controls are disabled it marks
// itself dirty and rebuilds once they are enabled. Edits and drops go out to handlers instead of
// into the nodes. TreeList ties view, delegate, model and find bar together and carries expansion,
// focus and scroll position across a model reset as ids. The flag syncing_ keeps focus and cursor
// from driving each other in a circle.
const char kMimeType[] = "application/x-folionix-tree-nodes";

// Ids folded for lookups; upper case, so the usual upper-case ids come back shared, unchanged.
// Only an id with a character from 'a' on (lower-case letters, four signs, all beyond ASCII)
// goes through the case tables; the others are their own upper case.
QString fold(const QString& id) {
    const QChar* text = id.constData();
    // "AB-12" passes the loop and comes back as the same shared string; "ab-12" stops at its first
    // character and becomes "AB-12".
    for (qsizetype i = 0, n = id.size(); i < n; ++i)
        if (text[i].unicode() >= u'a') return id.toUpper();
    return id;
}

bool isNullValue(const QVariant& v) {
    return !v.isValid() || v.isNull();
}

// A field's text; a string value is taken as it is, without a conversion.
QString textOf(const QVariant& v) {
    // The cast holds because typeId() has just confirmed a QString inside the variant.
    if (v.typeId() == QMetaType::QString) return *static_cast<const QString*>(v.constData());
    return isNullValue(v) ? QString() : v.toString();
}

// An order field's number; the integer types are read without a conversion.
qint64 numberOf(const QVariant& v) {
    // setSortKey() calls this for values that are not null. A value that does not convert, such as
    // the text "x", gives 0 and sorts as 0.
    switch (v.typeId()) {
        case QMetaType::Int:
            return *static_cast<const int*>(v.constData());
        case QMetaType::LongLong:
            return *static_cast<const qint64*>(v.constData());
        default:
            return v.toLongLong();
    }
}

}  // namespace

// ---- drops ---------------------------------------------------------------------------------

TreeDropTarget MapTreeDrop(const QString& parentId, int row, const QStringList& parentChildren) {
    // A negative row means a drop on the parent itself, other rows a drop between its children.
    // With the children A, B, C, row 1 inserts at B, row 3 lies past the end and adds after the
    // last child C, and row -1 makes the nodes children of the parent. A drop on empty space has
    // neither parent nor row and yields an empty target, which Drop() turns down.
    if (row < 0) {
        if (parentId.isEmpty()) return {};
        return {parentId, TreeAttachMode::AddChild};
    }
    if (row < parentChildren.size()) return {parentChildren[row], TreeAttachMode::Insert};
    if (!parentChildren.isEmpty()) return {parentChildren.last(), TreeAttachMode::Add};
    if (parentId.isEmpty()) return {};
    return {parentId, TreeAttachMode::AddChild};
}

// ---- delegate -------------------------------------------------------------------------------

TreeListDelegate::TreeListDelegate(QTreeView* view) : QStyledItemDelegate(view), view_(view) {}

// Steps in before the base class commits an edit: Enter runs the owner's validator first, and a
// loss of focus can cancel instead of commit. What is not handled here goes on to the base class,
// which commits and closes the editor.
bool TreeListDelegate::eventFilter(QObject* object, QEvent* event) {
    auto* owner = qobject_cast<TreeList*>(view_->parentWidget());
    // The validator may show a message and so run events in which the editor is destroyed; the
    // guarded pointer turns null then, and the key is swallowed below.
    QPointer<QLineEdit> editor = qobject_cast<QLineEdit*>(object);
    if (!owner || !editor) return QStyledItemDelegate::eventFilter(object, event);
    if (event->type() == QEvent::KeyPress && !owner->Validating()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            const QModelIndex index = view_->currentIndex();
            QString text = editor->text();
            const bool valid =
                owner->ValidateEdit(index.data(TreeListIdRole).toString(), index.column(), text);
            if (!editor) return true;
            // The validator may change the text. It has to be back in the editor before the base
            // class sees the key, since the commit reads the editor and not this variable.
            if (text != editor->text()) editor->setText(text);
            // Swallowing the key keeps the editor open with its text selected, ready to be typed
            // over.
            if (!valid) {
                editor->selectAll();
                editor->setFocus();
                return true;
            }
        }
    } else if (event->type() == QEvent::FocusOut) {
        // A message of the validator takes the focus for a while: the edit stays open.
        if (owner->Validating()) return true;
        // Closing without commitData() means setData() is not called, so the typed text is
        // dropped.
        if (owner->CancelEditOnFocusLeave()) {
            emit closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

// The hook runs after the base class has filled the option, so its changes win. The base class
// calls this for painting and for measuring, which lets a changed font count in both.
void TreeListDelegate::initStyleOption(QStyleOptionViewItem* option,
                                       const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    if (!hook_) return;
    auto* model = qobject_cast<const TreeListModel*>(index.model());
    if (!model) return;
    const TreeListModel::Node* node = model->NodeAt(index);
    if (!node) return;
    // The view keeps the expanded state under the index of column 0; asking with a cell of another
    // column would not find it.
    const QModelIndex first = index.siblingAtColumn(0);
    hook_(model->InfoOf(node, view_->isExpanded(first)), index.column(), *option);
}

// Draws the state image at the left edge and lets the base class paint the rest of the cell in a
// rectangle moved to the right. For a cell starting at x 20 and a 16 pixel image, the image covers
// 21 to 36 and the rest starts at 39.
void TreeListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const QIcon state = qvariant_cast<QIcon>(index.data(TreeListStateImageRole));
    if (state.isNull()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QSize size = option.decorationSize.isValid() ? option.decorationSize : QSize(16, 16);
    QRect iconRect(option.rect.left() + 1,
                   option.rect.top() + (option.rect.height() - size.height()) / 2, size.width(),
                   size.height());
    QStyleOptionViewItem rest = option;
    rest.rect.setLeft(iconRect.right() + 3);
    QStyledItemDelegate::paint(painter, rest, index);
    state.paint(painter, iconRect);
}

// Adds what paint() takes away: the image's width plus 3, so 19 for a 16 pixel image, the same
// shift as from 20 to 39. Change both together, or the text gets cut off.
QSize TreeListDelegate::sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    if (!qvariant_cast<QIcon>(index.data(TreeListStateImageRole)).isNull())
        s.rwidth() += (option.decorationSize.isValid() ? option.decorationSize.width() : 16) + 3;
    return s;
}

// ---- model ----------------------------------------------------------------------------------

TreeListModel::TreeListModel(TreeList* owner) : QAbstractItemModel(owner), owner_(owner) {}

TreeListModel::~TreeListModel() {
    unbind();
}

// The table must still be alive here. Only the row observer is taken off it; the ControlsEnabled
// and AfterScroll handlers stay in its lists and do nothing from now on, because their weak link
// has lost its model.
void TreeListModel::unbind() {
    if (!table_) return;
    if (link_) link_->Model = nullptr;
    link_.reset();
    table_->RemoveRowObserver(observer_);
    table_ = nullptr;
}

// Can be called again with another table or with null: the old table is left first, and the
// closing Rebuild() then empties the tree or fills it afresh. Field positions are looked up once
// here, so a change of the table's fields needs a new Bind().
void TreeListModel::Bind(dataset::TDAMemTable* table, const TreeListConfig& config) {
    unbind();
    config_ = config;
    table_ = table;
    keyField_ = parentField_ = orderField_ = -1;
    columnFields_.clear();
    if (table_) {
        keyField_ = table_->FieldIndex(config_.KeyField);
        parentField_ = table_->FieldIndex(config_.ParentField);
        if (!config_.OrderField.isEmpty()) orderField_ = table_->FieldIndex(config_.OrderField);
        for (const TreeListColumn& c : config_.Columns)
            columnFields_.push_back(table_->FieldIndex(c.Field));
        // The handlers hold the link weakly instead of a pointer to the model, as the table may
        // outlive the model and still call them.
        link_ = std::make_shared<Link>(Link{this});
        std::weak_ptr<Link> weak = link_;
        observer_ =
            table_->AddRowObserver([weak](dataset::TDARowChange change,
                                          const std::shared_ptr<const dataset::TDAMemRow>& row) {
                // The locked pointer keeps the link alive for this call, even if the model unbinds
                // itself during it.
                if (auto l = weak.lock(); l && l->Model) l->Model->onRowChange(change, row);
            });
        table_->Handlers().ControlsEnabled.push_back([weak](dataset::TDAMemTable&) {
            if (auto l = weak.lock(); l && l->Model) l->Model->onControlsEnabled();
        });
        table_->Handlers().AfterScroll.push_back([weak](dataset::TDAMemTable&) {
            if (auto l = weak.lock(); l && l->Model) l->Model->onScroll();
        });
    }
    Rebuild();
}

// A field outside the row reads as empty text, so a field position of -1 needs no test by the
// callers.
QString TreeListModel::valueText(const dataset::TDAMemRow& row, int field) const {
    if (field < 0 || std::size_t(field) >= row.Current.size()) return {};
    return textOf(row.Current[std::size_t(field)]);
}

QString TreeListModel::parentKeyOf(const dataset::TDAMemRow& row) const {
    return fold(valueText(row, parentField_));
}

// Copies the value to sort by into the node, so that comparing does not convert variants again. It
// has to run before a comparison whenever the row's values have changed.
void TreeListModel::setSortKey(Node* node) const {
    if (orderField_ >= 0) {
        const QVariant& v = node->Row->Current[std::size_t(orderField_)];
        // A null order is kept apart from 0, because lessThan() puts nulls before the numbers,
        // negative ones included.
        node->NoOrder = isNullValue(v);
        node->Order = node->NoOrder ? 0 : numberOf(v);
    } else {
        node->SortText =
            valueText(*node->Row, columnFields_.empty() ? keyField_ : columnFields_[0]);
    }
}

// Rows with equal keys are told apart by RecId, so the order has no ties and an inserted row lands
// where a rebuild would put it. The rows (order 5, RecId 4), (null, 9) and (5, 2) come out as
// RecId 9, 2, 4.
bool TreeListModel::lessThan(const Node* a, const Node* b) const {
    if (orderField_ >= 0) {
        if (a->NoOrder != b->NoOrder) return a->NoOrder;
        if (a->Order != b->Order) return a->Order < b->Order;
    } else {
        const int c = a->SortText.compare(b->SortText, Qt::CaseInsensitive);
        if (c != 0) return c < 0;
    }
    return a->Row->RecId < b->Row->RecId;
}

// Gives the position among the siblings without the node itself. The node has to be skipped, since
// updateRow() has already given it a new sort key while it still stands in its old place. If A of
// A, B, C now belongs behind B, the result is 1, its place in the list B, C with A taken out.
std::size_t TreeListModel::insertPosition(const std::vector<Node*>& siblings,
                                          const Node* node) const {
    std::size_t pos = 0;
    for (const Node* s : siblings) {
        if (s == node) continue;
        if (lessThan(node, s)) break;
        ++pos;
    }
    return pos;
}

// Keeps the rule that a node's Pos is its index in its sibling list, which IndexOfNode() relies
// on. Pass the first position that changed; what lies before it is still right.
void TreeListModel::renumber(std::vector<Node*>& siblings, std::size_t from) {
    for (std::size_t i = from; i < siblings.size(); ++i) siblings[i]->Pos = int(i);
}

void TreeListModel::Rebuild(bool atLockEnd) {
    // Must come before the nodes are dropped: the owner reads the expanded ids by walking the old
    // tree.
    owner_->beforeRebuild();
    beginResetModel();
    top_.clear();
    nodes_.clear();
    free_.clear();
    blocks_.clear();
    if (table_ && table_->Active()) {
        const auto rows = table_->VisibleRows();
        // One block holds the nodes of the table; what a repeated id leaves unused is free.
        blocks_.push_back(std::make_unique<Node[]>(rows.size()));
        // Model indexes carry plain node pointers, so a node must stay at its address. The blocks
        // are separate arrays that are not resized; nodes held directly in a growing vector would
        // move.
        Node* next = blocks_.back().get();
        const QString rootKey = fold(config_.RootValue);
        // Each node with its parent's key; the parents are looked up once every node exists.
        std::vector<std::pair<Node*, QString>> made;
        made.reserve(rows.size());
        nodes_.reserve(rows.size());
        QString rawParent, parentKey;  // the last parent read and its folded key
        for (const auto& row : rows) {
            QString id = valueText(*row, keyField_);
            QString key = fold(id);
            if (key.isEmpty()) continue;  // no id
            // A new key gets a null entry here. The reference stays good until it is filled below,
            // because nothing else goes into nodes_ in between.
            Node*& slot = nodes_[key];
            if (slot) continue;  // a repeated id: the first row keeps it
            Node* node = next++;
            node->Id = std::move(id);
            node->Key = std::move(key);
            node->Row = row;
            setSortKey(node);
            // Rows with the same parent often follow each other, so the parent's text is folded
            // again only when it differs from the last one. Both strings start out empty, which
            // already fits a first row without a parent value.
            if (QString raw = valueText(*row, parentField_); raw != rawParent) {
                parentKey = fold(raw);
                rawParent = std::move(raw);
            }
            made.emplace_back(node, parentKey);
            slot = node;
        }
        for (Node* end = blocks_.back().get() + rows.size(); next != end; ++next)
            free_.push_back(next);
        // Siblings mostly follow each other in the table: the last parent found is tried first.
        const QString* lastKey = nullptr;
        Node* lastParent = nullptr;
        for (auto& [node, parentKey] : made) {
            if (parentKey == rootKey) {
                top_.push_back(node);
                continue;
            }
            if (!lastKey || parentKey != *lastKey) {
                // An unknown parent gives null. Its rows are then in no child list, are not
                // reached below and drop out of the tree.
                lastParent = nodes_.value(parentKey);
                // Pointing into made is fine at this stage, as the vector no longer grows.
                lastKey = &parentKey;
            }
            if (lastParent) lastParent->Children.push_back(node);
        }
        // Only nodes reachable from the top level take part: loops and broken chains stay out.
        auto sortNodes = [this](std::vector<Node*>& v) {
            const auto less = [this](const Node* a, const Node* b) { return lessThan(a, b); };
            // Rows that already come in order, the usual case for a table sorted the same way,
            // cost one pass and no sort.
            if (!std::is_sorted(v.begin(), v.end(), less))
                std::stable_sort(v.begin(), v.end(), less);
            renumber(v, 0);
        };
        sortNodes(top_);
        // Goes through the tree level by level. The loop runs by index, since the queue grows
        // while it is read, and it ends because a node stands in at most one list, top level or
        // children, and so is queued once at most.
        std::vector<Node*> queue(top_.begin(), top_.end());
        queue.reserve(made.size());
        for (Node* n : top_) n->Reached = true;
        for (std::size_t i = 0; i < queue.size(); ++i) {
            Node* n = queue[i];
            sortNodes(n->Children);
            for (Node* c : n->Children) {
                c->Parent = n;
                c->Reached = true;
                queue.push_back(c);
            }
        }
        // With root value 0 and the rows 1 under 0, 2 under 1, 3 under 9, 4 under 5 and 5 under 4,
        // the queue holds 1 and 2 against five known nodes: 3 has no parent, 4 and 5 form a loop,
        // and these three go. Equal counts mean that nothing was left out, which saves the pass.
        if (queue.size() != std::size_t(nodes_.size()))
            for (auto it = nodes_.begin(); it != nodes_.end();) {
                if (it.value()->Reached) {
                    ++it;
                    continue;
                }
                // Children of an unreached node are unreached too, so no node that stays refers to
                // one released here.
                releaseNode(it.value());
                it = nodes_.erase(it);
            }
    }
    endResetModel();
    // Cleared before the owner is told, because afterRebuild() can move the table's cursor and so
    // lead back into this model.
    dirty = false;
    owner_->afterRebuild(atLockEnd);
}

// After a dirty spell the tree is rebuilt and the cursor's row takes the focus, as the cursor may
// have been moved on purpose meanwhile. Without row changes following the cursor is enough.
void TreeListModel::onControlsEnabled() {
    if (dirty)
        Rebuild(true);
    else
        owner_->followCursor();
}

void TreeListModel::onScroll() {
    owner_->followCursor();
}

// While controls are disabled, one flag replaces the notices: a thousand changed rows then cost a
// single rebuild in onControlsEnabled().
void TreeListModel::onRowChange(dataset::TDARowChange change,
                                const std::shared_ptr<const dataset::TDAMemRow>& row) {
    if (table_->ControlsDisabled()) {
        dirty = true;
        return;
    }
    switch (change) {
        case dataset::TDARowChange::Reloaded:
            Rebuild();
            break;
        case dataset::TDARowChange::Inserted:
            insertRow(row);
            break;
        case dataset::TDARowChange::Modified:
            updateRow(row);
            break;
        case dataset::TDARowChange::Deleted:
            // The row is compared as well as the id: when two rows share an id the node belongs to
            // one of them, and deleting the other must leave it alone.
            if (Node* n = NodeOf(valueText(*row, keyField_)); n && n->Row == row) removeNode(n);
            break;
    }
    // A new, moved or changed row may match the find text differently, and so may the nodes above
    // it.
    owner_->applyFind();
}

TreeListModel::Node* TreeListModel::NodeOf(const QString& id) const {
    return nodes_.value(fold(id));
}

// Reports the whole row of cells. It is also used for a parent that gained or lost children, as
// its image may depend on that; null stands for the top level and is ignored.
void TreeListModel::emitNodeChanged(Node* node) {
    if (!node) return;
    const QModelIndex first = IndexOfNode(node, 0);
    emit dataChanged(first, first.siblingAtColumn(columnCount() - 1));
}

// Adds a node for a row that has an id and whose parent is the root value or a node in the tree;
// other rows get none.
void TreeListModel::insertRow(const std::shared_ptr<const dataset::TDAMemRow>& row) {
    const QString id = valueText(*row, keyField_);
    if (id.isEmpty()) return;
    if (NodeOf(id)) {
        updateRow(row);
        return;
    }
    const QString parentKey = parentKeyOf(*row);
    Node* parent = nullptr;
    if (parentKey != fold(config_.RootValue)) {
        parent = NodeOf(parentKey);
        if (!parent) return;  // not reachable from the top level
    }
    Node* node = newNode();
    node->Id = id;
    node->Key = fold(id);
    node->Row = row;
    node->Parent = parent;
    setSortKey(node);
    std::vector<Node*>& siblings = siblingsOf(parent);
    const std::size_t pos = insertPosition(siblings, node);
    // The view must be told before the lists change, and position and parent index must fit the
    // state before the change. From here to endInsertRows() the map, the sibling list and the Pos
    // values are brought in line together.
    beginInsertRows(parent ? IndexOfNode(parent) : QModelIndex(), int(pos), int(pos));
    nodes_.insert(node->Key, node);
    siblings.insert(siblings.begin() + std::ptrdiff_t(pos), node);
    renumber(siblings, pos);
    endInsertRows();
    // The parent may just have got its first child, which can change its image.
    emitNodeChanged(parent);
}

// Climbs by the Parent links, which end at a top-level node because the tree holds no loops.
bool TreeListModel::isAncestorOrSelf(const Node* ancestor, const Node* node) const {
    for (const Node* n = node; n; n = n->Parent)
        if (n == ancestor) return true;
    return false;
}

void TreeListModel::updateRow(const std::shared_ptr<const dataset::TDAMemRow>& row) {
    Node* node = NodeOf(valueText(*row, keyField_));
    if (!node || node->Row != row) {
        // The key changed: the node of that row goes, the row comes back under its new key.
        for (Node* n : std::as_const(nodes_))
            if (n->Row == row) {
                removeNode(n);
                break;
            }
        insertRow(row);
        return;
    }
    // The node shares this very row, so its cells already show the new values. What remains is to
    // find out whether the node still has a place in the tree and where.
    const QString parentKey = parentKeyOf(*row);
    Node* newParent = nullptr;
    if (parentKey != fold(config_.RootValue)) {
        newParent = NodeOf(parentKey);
        // A parent inside the node's own subtree would close a loop cut off from the top level. If
        // A holds B and A's parent becomes B, A goes and B goes with it.
        if (!newParent || isAncestorOrSelf(node, newParent)) {
            removeNode(node);  // no longer reachable
            return;
        }
    }
    // Needed before insertPosition(), which would otherwise place the node by its old values.
    setSortKey(node);
    Node* oldParent = node->Parent;
    std::vector<Node*>& from = siblingsOf(oldParent);
    std::vector<Node*>& to = siblingsOf(newParent);
    const int src = node->Pos;
    const std::size_t pos = insertPosition(to, node);  // among the siblings without the node
    if (oldParent == newParent) {
        // The position is counted without the node, so an equal number means it stays where it is
        // and a repaint will do.
        if (pos == std::size_t(src)) {
            emitNodeChanged(node);
            return;
        }
        // beginMoveRows() counts the target while the node is still in the list. Moving A behind B
        // in A, B, C has src 0 and pos 1, so the target is 2; moving C to the front has src 2 and
        // pos 0, and the target stays 0. Passing pos unchanged for a move down would be refused or
        // land one place short.
        const int dest = pos > std::size_t(src) ? int(pos) + 1 : int(pos);
        const QModelIndex parentIndex = oldParent ? IndexOfNode(oldParent) : QModelIndex();
        if (!beginMoveRows(parentIndex, src, src, parentIndex, dest)) return;
        from.erase(from.begin() + src);
        from.insert(from.begin() + std::ptrdiff_t(pos), node);
        // Positions before the smaller of the two places are not touched by the move.
        renumber(from, std::min<std::size_t>(pos, std::size_t(src)));
        endMoveRows();
        emitNodeChanged(node);
        return;
    }
    // Between two different parents the target needs no correction, since the node is not yet in
    // the new list. Both parent indexes are made here, before a list changes.
    if (!beginMoveRows(oldParent ? IndexOfNode(oldParent) : QModelIndex(), src, src,
                       newParent ? IndexOfNode(newParent) : QModelIndex(), int(pos)))
        return;
    from.erase(from.begin() + src);
    renumber(from, std::size_t(src));
    to.insert(to.begin() + std::ptrdiff_t(pos), node);
    renumber(to, pos);
    // Must be set before endMoveRows(), after which the view asks parent() for the node's new
    // place.
    node->Parent = newParent;
    endMoveRows();
    emitNodeChanged(node);
    // The old parent may have lost its last child and the new one got its first.
    emitNodeChanged(oldParent);
    emitNodeChanged(newParent);
}

// Takes a released node if there is one, else adds a block with a single node, so that existing
// nodes keep their addresses. The caller gets it in its default state.
TreeListModel::Node* TreeListModel::newNode() {
    if (!free_.empty()) {
        Node* n = free_.back();
        free_.pop_back();
        return n;
    }
    blocks_.push_back(std::make_unique<Node[]>(1));
    return blocks_.back().get();
}

// Resetting the node also lets go of its row. No index or list may still refer to it, as newNode()
// can hand it out again.
void TreeListModel::releaseNode(Node* node) {
    *node = Node();
    free_.push_back(node);
}

// Takes a node out together with its whole subtree. The view hears of the one row only, since what
// lies below a removed row goes with it.
void TreeListModel::removeNode(Node* node) {
    Node* parent = node->Parent;
    std::vector<Node*>& siblings = siblingsOf(parent);
    const int row = node->Pos;
    beginRemoveRows(parent ? IndexOfNode(parent) : QModelIndex(), row, row);
    siblings.erase(siblings.begin() + row);
    renumber(siblings, std::size_t(row));
    // Collects the subtree while walking it; by index, because the list grows inside the loop. The
    // ids leave the map before the view is told, so a lookup during its reaction does not find a
    // node on its way out.
    std::vector<Node*> gone{node};
    for (std::size_t i = 0; i < gone.size(); ++i) {
        nodes_.remove(gone[i]->Key);
        gone.insert(gone.end(), gone[i]->Children.begin(), gone[i]->Children.end());
    }
    endRemoveRows();
    // The nodes are kept until the view has heard of their removal.
    for (Node* n : gone) releaseNode(n);
    emitNodeChanged(parent);
}

// The index must come from the present build: Rebuild() frees the blocks that older indexes point
// into.
TreeListModel::Node* TreeListModel::NodeAt(const QModelIndex& index) const {
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : nullptr;
}

// Null gives an invalid index, so callers can pass on the result of NodeOf() without a test.
QModelIndex TreeListModel::IndexOfNode(const Node* node, int column) const {
    if (!node) return {};
    return createIndex(node->Pos, column, const_cast<Node*>(node));
}

// Whether the node is expanded is known to the view alone, hence the parameter. Row is a borrowed
// pointer that the node keeps alive, so handlers should not hold on to it.
TreeListNodeInfo TreeListModel::InfoOf(const Node* node, bool expanded) const {
    TreeListNodeInfo info;
    if (!node) return info;
    info.Id = node->Id;
    info.Row = node->Row.get();
    info.IsTopLevel = node->Parent == nullptr;
    info.HasChildren = !node->Children.empty();
    info.Expanded = expanded;
    return info;
}

// The two settings for top nodes apply to each node without a parent, not just to the first one. A
// top node thus shows the fixed text in column 0, if one is set, and with TopNodeCaptionOnly
// nothing in the other columns.
QString TreeListModel::CellText(const Node* node, int column) const {
    if (!node || column < 0 || std::size_t(column) >= columnFields_.size()) return {};
    if (!node->Parent && column == 0 && !config_.TopNodeText.isEmpty()) return config_.TopNodeText;
    if (!node->Parent && column > 0 && config_.TopNodeCaptionOnly) return {};
    return valueText(*node->Row, columnFields_[std::size_t(column)]);
}

QModelIndex TreeListModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column < 0 || column >= columnCount()) return {};
    const std::vector<Node*>& siblings = parent.isValid() ? NodeAt(parent)->Children : top_;
    if (std::size_t(row) >= siblings.size()) return {};
    return createIndex(row, column, siblings[std::size_t(row)]);
}

QModelIndex TreeListModel::parent(const QModelIndex& child) const {
    const Node* n = NodeAt(child);
    return n && n->Parent ? IndexOfNode(n->Parent) : QModelIndex();
}

int TreeListModel::rowCount(const QModelIndex& parent) const {
    // Children hang below column 0 alone, as Qt's tree views expect; the other cells of a row
    // report none.
    if (parent.isValid() && parent.column() != 0) return 0;
    return int(parent.isValid() ? NodeAt(parent)->Children.size() : top_.size());
}

int TreeListModel::columnCount(const QModelIndex&) const {
    return int(config_.Columns.size());
}

QVariant TreeListModel::data(const QModelIndex& index, int role) const {
    const Node* node = NodeAt(index);
    if (!node) return {};
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
        case Qt::ToolTipRole:
            return CellText(node, index.column());
        case TreeListIdRole:
            return node->Id;
        case Qt::DecorationRole:
        case TreeListStateImageRole: {
            if (index.column() != 0) return {};
            const bool decoration = role == Qt::DecorationRole;
            const auto& fn = decoration ? imageOf : stateImageOf;
            const auto& list = decoration ? images : stateImages;
            if (!fn) return {};
            const int i = fn(InfoOf(node, owner_->View()->isExpanded(index)));
            // A handler can return -1, or another number outside the list, to show no image.
            if (i < 0 || std::size_t(i) >= list.size()) return {};
            return list[std::size_t(i)];
        }
        default:
            return {};
    }
}

// Passes the edit on to the handler and returns false, as nothing is stored here. The cell shows
// the new text once the table reports the changed row.
bool TreeListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const Node* node = NodeAt(index);
    if (!node || role != Qt::EditRole || !editHandler) return false;
    // Handed over once the editor has closed; the tree stores nothing itself.
    const QString id = node->Id;
    const int column = index.column();
    const QString text = value.toString();
    QPointer<TreeList> owner(owner_);
    // The call carries the id and not the node or index, since the tree may be rebuilt before the
    // timer fires. The owner as context drops the call if it is destroyed first, and the handler
    // is tested again because it may have been cleared meanwhile.
    QTimer::singleShot(0, owner_, [this, owner, id, column, text] {
        if (owner && editHandler) editHandler(id, column, text);
    });
    return false;
}

QVariant TreeListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        std::size_t(section) >= config_.Columns.size())
        return {};
    return config_.Columns[std::size_t(section)].Caption;
}

Qt::ItemFlags TreeListModel::flags(const QModelIndex& index) const {
    const Node* node = NodeAt(index);
    // The invalid index stands for the top level. It has to accept drops, or nothing could be
    // dropped between two top-level nodes.
    if (!node) return Qt::ItemIsDropEnabled;
    Qt::ItemFlags f =
        Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    const auto column = std::size_t(index.column());
    if (editHandler && column < config_.Columns.size() && config_.Columns[column].Editable)
        f |= Qt::ItemIsEditable;
    return f;
}

// Asks the column setting first and the handler last; without a handler the column setting
// decides. Kept apart from flags(), which the view calls far more often.
bool TreeListModel::CanEdit(const QModelIndex& index) const {
    const Node* node = NodeAt(index);
    return node && (flags(index) & Qt::ItemIsEditable) &&
           (!canEditHandler || canEditHandler(node->Id, index.column()));
}

Qt::DropActions TreeListModel::supportedDropActions() const {
    return Qt::MoveAction;
}

QStringList TreeListModel::mimeTypes() const {
    return {QString::fromLatin1(kMimeType)};
}

QMimeData* TreeListModel::mimeData(const QModelIndexList& indexes) const {
    QStringList ids;
    // A dragged row comes with an index per column; counting column 0 alone gives its id once.
    for (const QModelIndex& i : indexes)
        if (i.column() == 0)
            if (const Node* n = NodeAt(i)) ids << n->Id;
    auto* data = new QMimeData;
    // The origin keeps drops to the tree the drag started from.
    data->setData(QString::fromLatin1(kMimeType), (QString::number(quintptr(owner_)) +
                                                   QLatin1Char('\n') + ids.join(QLatin1Char('\n')))
                                                      .toUtf8());
    return data;
}

namespace {
// The dragged ids of mime data made by the tree `origin`; nothing for another source.
QStringList draggedIds(const QMimeData* data, const void* origin) {
    if (!data || !data->hasFormat(QString::fromLatin1(kMimeType))) return {};
    QStringList lines = QString::fromUtf8(data->data(QString::fromLatin1(kMimeType)))
                            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Taking the first line off tests the origin and leaves just the ids. The ids are split at
    // line breaks, so an id must not contain one.
    if (lines.isEmpty() || lines.takeFirst() != QString::number(quintptr(origin))) return {};
    return lines;
}
}  // namespace

bool TreeListModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int,
                                    const QModelIndex&) const {
    return !draggedIds(data, owner_).isEmpty();
}

bool TreeListModel::dropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                 const QModelIndex& parent) {
    // Column 0 stands for the whole row here; an invalid parent stays invalid and means the top
    // level.
    return owner_->Drop(parent.siblingAtColumn(0), row, draggedIds(data, owner_));
}

// ---- view -----------------------------------------------------------------------------------

TreeListView::TreeListView(TreeList* owner) : QTreeView(owner), owner_(owner) {}

// A continued search tests the focused node first, so a longer prefix can stay on the node already
// found. A fresh one starts behind it and so moves on to the next match.
void TreeListView::keyboardSearch(const QString& search) {
    if (search.isEmpty()) return;
    bool continuing = false;
    const QString prefix = typeAhead_.Add(search, continuing);
    owner_->SearchCaption(prefix, !continuing);
}

void TreeListView::EndEditing(bool commit) {
    if (!Editing()) return;
    QWidget* editor = indexWidget(currentIndex());
    if (!editor) editor = QApplication::focusWidget();
    if (!editor) return;
    // Has to come before closeEditor(), which gives up the editor and the text in it.
    if (commit) commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

// The owner is asked before the base class, which has its own use for keys such as '+' and '-' and
// would take the rest as type-ahead. During an edit the keys are not offered to the owner at all.
void TreeListView::keyPressEvent(QKeyEvent* event) {
    if (Editing()) {
        QTreeView::keyPressEvent(event);
        return;
    }
    if (owner_->handleKey(event)) {
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

bool TreeListView::event(QEvent* e) {
    // Accepting this event makes Qt deliver the key as a normal key press instead of firing a
    // shortcut of the window. The test mirrors the keys that TreeList::handleKey() acts on; a key
    // added there and used as a shortcut elsewhere needs an entry here.
    if (e->type() == QEvent::ShortcutOverride && !Editing()) {
        auto* ke = static_cast<QKeyEvent*>(e);
        const QKeySequence seq(ke->keyCombination());
        const QString text = ke->text();
        if (owner_->claimed_.contains(seq) ||
            (ke->modifiers() == Qt::ControlModifier && ke->key() == Qt::Key_F) ||
            (text.size() == 1 && QStringLiteral("+*-/").contains(text[0]))) {
            e->accept();
            return true;
        }
    }
    return QTreeView::event(e);
}

namespace {
// The local files a drag from outside carries; empty when it carries anything else.
QStringList localFiles(const QMimeData* data) {
    QStringList paths;
    if (!data || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) return {};
        paths << url.toLocalFile();
    }
    return paths;
}
}  // namespace

// A drag from outside is taken only if it consists of local files and the owner wants files. Copy
// as the action tells the source that its files stay where they are.
void TreeListView::dragEnterEvent(QDragEnterEvent* event) {
    if (event->source() != this) {
        if (owner_->AcceptsFileDrops() && !localFiles(event->mimeData()).isEmpty()) {
            event->setDropAction(Qt::CopyAction);
            event->accept();
            return;
        }
        event->ignore();
        return;
    }
    QTreeView::dragEnterEvent(event);
}

void TreeListView::dragMoveEvent(QDragMoveEvent* event) {
    if (event->source() != this) {
        if (owner_->AcceptsFileDrops() && !localFiles(event->mimeData()).isEmpty()) {
            event->setDropAction(Qt::CopyAction);
            event->accept();
            return;
        }
        event->ignore();
        return;
    }
    QTreeView::dragMoveEvent(event);
}

void TreeListView::dropEvent(QDropEvent* event) {
    if (event->source() != this) {
        const QStringList paths = localFiles(event->mimeData());
        if (!owner_->AcceptsFileDrops() || paths.isEmpty()) {
            event->ignore();
            return;
        }
        event->setDropAction(Qt::CopyAction);
        event->accept();
        // Dropped on empty space, the files come with an empty id.
        owner_->fileDropHandler_(paths, owner_->IdAt(event->position().toPoint()));
        return;
    }
    QTreeView::dropEvent(event);
}

void TreeListView::startDrag(Qt::DropActions supportedActions) {
    // Sent first, because the base call runs the whole drag and returns after the drop.
    emit owner_->DragStarted();
    QTreeView::startDrag(supportedActions);
}

void TreeListView::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint()).siblingAtColumn(0);
    if (event->button() == Qt::LeftButton) {
        // Remembers whether this is a repeated click on the same node in a view that has the
        // focus; edit() uses that up when the click asks for an edit. It is set before the base
        // call, which may change the current node: currentChanged() then finds lastClicked_ on the
        // new node and keeps it.
        secondClick_ = hasFocus() && index.isValid() && lastClicked_ == index;
        lastClicked_ = index;
    }
    QTreeView::mousePressEvent(event);
}

void TreeListView::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    QTreeView::mouseDoubleClickEvent(event);
    // The indent and the expand button lie left of the first cell's rectangle.
    if (event->button() == Qt::LeftButton && index.isValid() &&
        pos.x() >= visualRect(index.siblingAtColumn(0)).left())
        emit owner_->NodeDoubleClicked(index.data(TreeListIdRole).toString());
}

void TreeListView::contextMenuEvent(QContextMenuEvent* event) {
    QString id;
    if (event->reason() == QContextMenuEvent::Mouse) {
        const QModelIndex index = indexAt(viewport()->mapFromGlobal(event->globalPos()));
        id = index.data(TreeListIdRole).toString();
    } else {
        // The menu key has no meaningful mouse position, so the focused node is meant.
        id = owner_->FocusedId();
    }
    emit owner_->ContextMenuRequested(event->globalPos(), id);
    event->accept();
}

// A click on a selected cell opens its editor in two steps: the SelectedClicked call starts a
// timer in the base class, and on its end the view calls again with AllEditTriggers. delayedEdit_
// marks the time between the two, and delayedEditDropped_ records that the focus left during it,
// so that the second call can be refused.
bool TreeListView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    if (trigger == AllEditTriggers && delayedEdit_) {
        // The edit a click on the selected cell asked for: refused once the focus has gone
        // elsewhere (a click into another control would find the rename box open and focused).
        delayedEdit_ = false;
        if (std::exchange(delayedEditDropped_, false)) return false;
    } else if (trigger == DoubleClicked || trigger == CurrentChanged) {
        delayedEdit_ = false;  // the view stops its delayed edit for these
    } else if (trigger == SelectedClicked && !std::exchange(secondClick_, false)) {
        // The first click on a node just selects it. The flag is used up by the test, so one press
        // can start one edit at most.
        return false;
    }
    // Asked only for a trigger that opens an editor: the view offers every key and click here.
    const bool opens = trigger == AllEditTriggers || (editTriggers() & trigger);
    if (opens && (index.flags() & Qt::ItemIsEditable) && !owner_->model_->CanEdit(index))
        return false;
    // Success without the editing state means that the base class has started its timer and no
    // editor is open yet.
    const bool begun = QTreeView::edit(index, trigger, event);
    if (begun && trigger == SelectedClicked && (editTriggers() & SelectedClicked) &&
        state() != EditingState) {
        delayedEdit_ = true;
        delayedEditDropped_ = false;
    }
    return begun;
}

void TreeListView::focusOutEvent(QFocusEvent* event) {
    // Just makes a note; the pending edit is turned down in edit() when the timer ends.
    if (delayedEdit_) delayedEditDropped_ = true;
    QTreeView::focusOutEvent(event);
}

void TreeListView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // Another node made current by the keys: the next click on it is a first one.
    if (lastClicked_ != current.siblingAtColumn(0)) lastClicked_ = QPersistentModelIndex();
    QTreeView::currentChanged(current, previous);
    owner_->onCurrentChanged(current);
}

// ---- tree list ------------------------------------------------------------------------------

TreeList::TreeList(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    view_ = new TreeListView(this);
    model_ = new TreeListModel(this);
    delegate_ = new TreeListDelegate(view_);
    view_->setModel(model_);
    view_->setItemDelegate(delegate_);
    // The view measures one row and takes its height for the rest, which keeps long trees quick. A
    // style hook should therefore not make single rows taller.
    view_->setUniformRowHeights(true);
    view_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view_->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    view_->setDragEnabled(true);
    view_->setAcceptDrops(true);
    view_->setDropIndicatorShown(true);
    view_->setDragDropMode(QAbstractItemView::DragDrop);
    view_->setDefaultDropAction(Qt::MoveAction);
    view_->setAllColumnsShowFocus(true);
    // The first column is the one that stretches, see SetExtendedMode().
    view_->header()->setStretchLastSection(false);
    findBar_ = new FindBar(this, view_);
    layout->addWidget(findBar_);
    layout->addWidget(view_, 1);
    setFocusProxy(view_);

    connect(findBar_, &FindBar::Applied, this, &TreeList::applyFind);
    connect(findBar_, &FindBar::VisibilityChanged, this, [this](bool visible) {
        if (findBarHandler_) findBarHandler_(visible);
    });
    // The side columns are capped by the width of the viewport, so its resizing has to be noticed;
    // eventFilter() does that.
    view_->viewport()->installEventFilter(this);
}

TreeList::~TreeList() {
    // Nothing is reported while the widgets go; the model leaves the table when it goes.
    focusHandler_ = nullptr;
    canFocusHandler_ = nullptr;
    findBarHandler_ = nullptr;
    keyHandler_ = nullptr;
    model_->editHandler = nullptr;
    model_->moveHandler = nullptr;
}

// Sizes the visible columns by their content and keeps that if they fill the view. With a viewport
// of 400, columns of 300 and 150 stay as they are, while 150 and 100 would leave a gap, so the
// normal layout comes back.
void TreeList::FitColumnsToContent() {
    QHeaderView* header = view_->header();
    int total = 0;
    for (int c = 0; c < model_->columnCount(); ++c) {
        if (view_->isColumnHidden(c)) continue;
        header->setSectionResizeMode(c, QHeaderView::Interactive);
        view_->resizeColumnToContents(c);
        total += header->sectionSize(c);
    }
    // Narrower than the view: the widths follow the view again.
    contentWidths_ = total >= view_->viewport()->width();
    if (!contentWidths_) SetExtendedMode(extended_);
}

// The focused id is cleared before Bind(), so that the rebuild inside it does not look for a node
// of the former table and takes the cursor's row instead. The column modes follow after it, as the
// number of columns is known only then.
void TreeList::SetTable(dataset::TDAMemTable* table, const TreeListConfig& config) {
    view_->setSelectionMode(config.MultiSelect ? QAbstractItemView::ExtendedSelection
                                               : QAbstractItemView::SingleSelection);
    focusedId_.clear();
    model_->Bind(table, config);
    SetExtendedMode(extended_);
}

dataset::TDAMemTable* TreeList::Table() const {
    return model_->Table();
}

const TreeListConfig& TreeList::Config() const {
    return model_->Config();
}

void TreeList::SetEditHandler(EditHandler h) {
    model_->editHandler = std::move(h);
}
void TreeList::SetCanEditHandler(CanEditHandler h) {
    model_->canEditHandler = std::move(h);
}
void TreeList::SetMoveHandler(MoveHandler h) {
    model_->moveHandler = std::move(h);
}
void TreeList::SetKeyHandler(KeyHandler h) {
    keyHandler_ = std::move(h);
}
// These keys reach the key handler even where the window has a shortcut for them;
// TreeListView::event() claims them.
void TreeList::SetClaimedKeys(QList<QKeySequence> keys) {
    claimed_ = std::move(keys);
}
void TreeList::SetImages(std::vector<QIcon> images, ImageHandler imageOf) {
    model_->images = std::move(images);
    model_->imageOf = std::move(imageOf);
    RefreshLayout();
}
void TreeList::SetStateImages(std::vector<QIcon> images, ImageHandler stateImageOf) {
    model_->stateImages = std::move(images);
    model_->stateImageOf = std::move(stateImageOf);
    RefreshLayout();
}
void TreeList::SetStyleHook(TreeListDelegate::StyleHook hook) {
    delegate_->SetStyleHook(std::move(hook));
    RefreshLayout();
}
void TreeList::SetFocusHandler(FocusHandler h) {
    focusHandler_ = std::move(h);
}
void TreeList::SetCanFocusHandler(CanFocusHandler h) {
    canFocusHandler_ = std::move(h);
}
void TreeList::SetFindBarHandler(FindBarHandler h) {
    findBarHandler_ = std::move(h);
}

// The plain mode shows the first column without a header, the extended mode all of them. Either
// way widths set by FitColumnsToContent() are given up and follow the view again.
void TreeList::SetExtendedMode(bool extended) {
    extended_ = extended;
    contentWidths_ = false;
    view_->setHeaderHidden(!extended);
    QHeaderView* header = view_->header();
    for (int c = 0; c < model_->columnCount(); ++c) {
        view_->setColumnHidden(c, c > 0 && !extended);
        header->setSectionResizeMode(c,
                                     c == 0 ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
    }
    fitSideColumns();
}

void TreeList::fitSideColumns() {
    if (!extended_ || model_->columnCount() < 2) return;
    // Each column after the first takes its content's width, but at most a quarter of the view:
    // wider content would leave the first column no room for the captions.
    QHeaderView* header = view_->header();
    // A viewport of 600 gives a cap of 150: a column wanting 120 follows its content, one wanting
    // 220 is held at 150. At 160 a quarter would be 40, and the floor of 48 applies.
    const int cap = std::max(48, view_->viewport()->width() / 4);
    for (int c = 1; c < model_->columnCount(); ++c) {
        const int want = std::max(view_->ContentWidth(c), header->sectionSizeHint(c));
        if (want <= cap) {
            header->setSectionResizeMode(c, QHeaderView::ResizeToContents);
            continue;
        }
        // The mode comes first, because a section that sizes itself to its contents does not keep
        // a width set by hand.
        header->setSectionResizeMode(c, QHeaderView::Interactive);
        header->resizeSection(c, cap);
    }
}

QModelIndex TreeList::IndexOf(const QString& id, int column) const {
    return model_->IndexOfNode(model_->NodeOf(id), column);
}

QString TreeList::FocusedId() const {
    return focusedId_;
}

// Opens the nodes above so that the node can be seen, then makes it current. That leads to
// onCurrentChanged(), which also moves the table's cursor unless syncing_ is set. An unknown id
// changes nothing and gives false.
bool TreeList::FocusNode(const QString& id) {
    const QModelIndex index = IndexOf(id);
    if (!index.isValid()) return false;
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent()) view_->expand(p);
    view_->setCurrentIndex(index);
    view_->scrollTo(index);
    return true;
}

QStringList TreeList::SelectedIds() const {
    QStringList ids;
    if (!view_->selectionModel()) return ids;
    for (const QModelIndex& i : view_->selectionModel()->selectedRows(0))
        if (const auto* n = model_->NodeAt(i)) ids << n->Id;
    return ids;
}

void TreeList::RestoreSelection(const QStringList& ids) {
    QItemSelection selection;
    for (const QString& id : ids) {
        const QModelIndex i = IndexOf(id);
        // Selects the full width of the row, since SelectedIds() asks for rows selected in all
        // columns. Ids that have left the tree are skipped.
        if (i.isValid()) selection.select(i, i.siblingAtColumn(model_->columnCount() - 1));
    }
    view_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

// Lists the nodes from top to bottom as a fully expanded tree would show them, collapsed and
// hidden ones included. Children go on the stack in reverse so that the first is taken first: A
// with B and C, followed by D, gives A, B, C, D.
QStringList TreeList::AllIds() const {
    QStringList ids;
    std::vector<const TreeListModel::Node*> stack;
    for (auto it = model_->TopNodes().rbegin(); it != model_->TopNodes().rend(); ++it)
        stack.push_back(*it);
    while (!stack.empty()) {
        const auto* n = stack.back();
        stack.pop_back();
        ids << n->Id;
        for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back(*it);
    }
    return ids;
}

QStringList TreeList::ChildIds(const QString& id) const {
    QStringList ids;
    const auto* node = model_->NodeOf(id);
    // An empty id means the top level, which cannot be mistaken for a node because rows without an
    // id get none. An unknown id has no children.
    if (!id.isEmpty() && !node) return ids;
    for (const auto* c : node ? node->Children : model_->TopNodes()) ids << c->Id;
    return ids;
}

QString TreeList::ParentId(const QString& id) const {
    const auto* node = model_->NodeOf(id);
    return node && node->Parent ? node->Parent->Id : QString();
}

QString TreeList::CellText(const QString& id, int column) const {
    return model_->CellText(model_->NodeOf(id), column);
}

int TreeList::ImageIndexOf(const QString& id) const {
    const auto* node = model_->NodeOf(id);
    if (!node || !model_->imageOf) return -1;
    return model_->imageOf(model_->InfoOf(node, view_->isExpanded(IndexOf(id))));
}

int TreeList::StateImageIndexOf(const QString& id) const {
    const auto* node = model_->NodeOf(id);
    if (!node || !model_->stateImageOf) return -1;
    return model_->stateImageOf(model_->InfoOf(node, view_->isExpanded(IndexOf(id))));
}

QStringList TreeList::ExpandedIds() const {
    // Only nodes with children can be expanded: the walk asks the view about those alone.
    QStringList ids;
    std::vector<const TreeListModel::Node*> stack(model_->TopNodes().rbegin(),
                                                  model_->TopNodes().rend());
    while (!stack.empty()) {
        const auto* n = stack.back();
        stack.pop_back();
        if (n->Children.empty()) continue;
        if (view_->isExpanded(model_->IndexOfNode(n))) ids << n->Id;
        // Goes on below collapsed nodes too, so that what was open inside them is remembered.
        for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back(*it);
    }
    return ids;
}

// Adds to what is open and collapses nothing; ids without a node are passed over.
void TreeList::SetExpandedIds(const QStringList& ids) {
    for (const QString& id : ids) {
        const QModelIndex i = IndexOf(id);
        if (i.isValid()) view_->expand(i);
    }
}

bool TreeList::IsExpanded(const QString& id) const {
    return view_->isExpanded(IndexOf(id));
}

void TreeList::SetExpanded(const QString& id, bool expanded) {
    view_->setExpanded(IndexOf(id), expanded);
}

void TreeList::ExpandAll() {
    view_->expandAll();
}

void TreeList::RefreshLayout() {
    // A repaint is enough, as images and styles are asked from their handlers while painting.
    view_->viewport()->update();
}

void TreeList::Rebuild() {
    model_->Rebuild();
}

bool TreeList::StartEditing(int column) {
    const QModelIndex index = view_->currentIndex().siblingAtColumn(column);
    if (!index.isValid() || !model_->CanEdit(index)) return false;
    view_->scrollTo(index);
    view_->edit(index);
    // Reports whether an editor is really open, since the view can still refuse the edit.
    return view_->Editing();
}

void TreeList::SetFileDropHandler(FileDropHandler h) {
    fileDropHandler_ = std::move(h);
}

void TreeList::SetEditValidator(EditValidator h) {
    editValidator_ = std::move(h);
}

bool TreeList::ValidateEdit(const QString& id, int column, QString& text) {
    if (!editValidator_) return true;
    validating_ = true;
    // Resets the flag on leaving, also by an exception. While it is set, the delegate keeps the
    // editor open although a message of the validator has the focus.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{validating_};
    return editValidator_(id, column, text);
}

QString TreeList::IdAt(const QPoint& viewportPos) const {
    return view_->indexAt(viewportPos).data(TreeListIdRole).toString();
}

bool TreeList::IsEditing() const {
    return view_->Editing();
}

void TreeList::CancelEditing() {
    view_->EndEditing(false);
}

bool TreeList::Drop(const QModelIndex& parent, int row, const QStringList& draggedIds) {
    if (draggedIds.isEmpty()) return false;
    const auto* node = model_->NodeAt(parent);
    const QString parentId = node ? node->Id : QString();
    // An empty parent id asks for the top-level ids, which fits the way MapTreeDrop() reads an
    // empty parent.
    const TreeDropTarget target = MapTreeDrop(parentId, row, ChildIds(parentId));
    if (target.AttachId.isEmpty()) return false;
    if (model_->moveHandler) model_->moveHandler(target.AttachId, target.Mode, draggedIds);
    // Says that the drop was taken, not that a node has moved: moving is up to the handler, and
    // the tree follows when the table reports its rows.
    return true;
}

void TreeList::ShowFindBar(bool visible) {
    findBar_->Open(visible);
}

bool TreeList::FindBarVisible() const {
    return findBar_->IsOpen();
}

void TreeList::SetFindText(const QString& text) {
    findBar_->SetText(text);
}

QString TreeList::FindText() const {
    return findBar_->Text();
}

void TreeList::ApplyFindNow() {
    findBar_->ApplyNow();
}

bool TreeList::IsNodeHidden(const QString& id) const {
    // The set holds folded keys, so the id is folded as well.
    return hidden_.contains(fold(id));
}

void TreeList::applyFind() {
    // Shows everything again, then hides the nodes with no hit in their subtree.
    for (const QString& key : std::as_const(hidden_)) {
        // A key whose node has gone in the meantime gives an invalid index and is skipped.
        const QModelIndex i = model_->IndexOfNode(model_->NodeOf(key));
        if (i.isValid()) view_->setRowHidden(i.row(), i.parent(), false);
    }
    hidden_.clear();
    if (findBar_->Terms().IsEmpty()) return;
    const int columns = model_->columnCount();
    // Visits the children before deciding on the node. If P holds X and Y and only Y matches, X is
    // hidden, and P stays visible and is expanded though its own text has no hit.
    std::function<bool(const TreeListModel::Node*)> walk = [&](const TreeListModel::Node* n) {
        QStringList texts;
        // In the plain mode the other columns are not shown, and a hit there would look like none.
        for (int c = 0; c < columns; ++c)
            if (c == 0 || extended_) texts << model_->CellText(n, c);
        bool visible = FindTermsMatch(findBar_->Terms(), texts);
        bool childVisible = false;
        // The call stands on the left on purpose: the other way round the first visible child
        // would end the visits, and later children would be neither hidden nor expanded.
        for (const auto* c : n->Children) childVisible = walk(c) || childVisible;
        const QModelIndex i = model_->IndexOfNode(n);
        if (childVisible) view_->expand(i);
        visible = visible || childVisible;
        if (!visible) {
            hidden_.insert(n->Key);
            view_->setRowHidden(i.row(), i.parent(), true);
        }
        return visible;
    };
    for (const auto* n : model_->TopNodes()) walk(n);
}

// Goes once round the nodes in tree order, skipping hidden ones but not those in collapsed
// branches, which FocusNode() opens.
bool TreeList::SearchCaption(const QString& prefix, bool fromNext) {
    const QStringList ids = AllIds();
    if (ids.isEmpty()) return false;
    const qsizetype at = std::max<qsizetype>(0, ids.indexOf(focusedId_));
    for (qsizetype k = 0; k < ids.size(); ++k) {
        // With four nodes and the focus at 2, a search from the next node tests 3, 0, 1, 2 and one
        // from the focused node 2, 3, 0, 1. The remainder wraps the index at the end.
        const qsizetype i = (at + k + (fromNext ? 1 : 0)) % ids.size();
        if (IsNodeHidden(ids[i])) continue;
        if (CellText(ids[i], 0).startsWith(prefix, Qt::CaseInsensitive)) {
            FocusNode(ids[i]);
            return true;
        }
    }
    return false;
}

bool TreeList::handleKey(QKeyEvent* event) {
    // The handler set by the user of the tree comes first and can take over even the keys below.
    if (keyHandler_ && keyHandler_(event)) return true;
    if (event->modifiers() == Qt::ControlModifier && event->key() == Qt::Key_F) {
        ShowFindBar(true);
        return true;
    }
    const QString text = event->text();
    if (text.size() != 1) return false;
    const QModelIndex current = view_->currentIndex().siblingAtColumn(0);
    // Tests the typed character and not the key code, so the number pad and the main keys act
    // alike. True is returned even without a current node, which keeps these characters away from
    // the base class and the type-ahead.
    switch (text[0].unicode()) {
        case '+':
            if (current.isValid()) view_->expand(current);
            return true;
        case '*':
            if (current.isValid()) view_->expandRecursively(current);
            return true;
        case '-':
            if (current.isValid()) view_->collapse(current);
            return true;
        case '/':
            if (current.isValid()) {
                // Collapses the whole branch and not just its top, so that opening the node again
                // shows its children closed.
                std::vector<QModelIndex> stack{current};
                while (!stack.empty()) {
                    const QModelIndex i = stack.back();
                    stack.pop_back();
                    view_->collapse(i);
                    for (int r = 0; r < model_->rowCount(i); ++r)
                        stack.push_back(model_->index(r, 0, i));
                }
            }
            return true;
        default:
            return false;
    }
}

// Widths taken from the content stay as they are when the view is resized. The event is only
// watched and goes on to its receiver.
bool TreeList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_->viewport() && event->type() == QEvent::Resize && !contentWidths_)
        fitSideColumns();
    return QWidget::eventFilter(watched, event);
}

void TreeList::onCurrentChanged(const QModelIndex& current) {
    const auto* node = model_->NodeAt(current);
    const QString id = node ? node->Id : QString();
    // After a model reset the same node becomes current again; that is no change of focus and is
    // not reported.
    if (id == focusedId_) return;
    if (canFocusHandler_) canFocusHandler_(id);
    const QString previous = focusedId_;
    focusedId_ = id;
    dataset::TDAMemTable* table = model_->Table();
    // The cursor follows the focus just in browse state, so a row being edited or inserted is not
    // left behind the user's back. With syncing_ set, the focus change came from the cursor in the
    // first place.
    if (!syncing_ && node && table && table->Active() && !table->ControlsDisabled() &&
        table->State() == dataset::TDATableState::dsBrowse && !cursorOn(id)) {
        // Locate() scrolls the table, which calls followCursor(); the flag makes that call return
        // at once.
        syncing_ = true;
        table->Locate(model_->Config().KeyField, {id}, {.CaseInsensitive = true});
        syncing_ = false;
    }
    // Called after the cursor has moved, so a handler that reads the table's current row finds the
    // one of the new node.
    if (focusHandler_) focusHandler_(previous, id);
    emit FocusedNodeChanged(id);
}

bool TreeList::cursorOn(const QString& id) const {
    const dataset::TDAMemTable* table = model_->Table();
    const auto row = table ? table->CurrentRow() : nullptr;
    if (!row) return false;
    const int key = table->FieldIndex(model_->Config().KeyField);
    // Compared without regard to case, in line with the folded keys of the nodes.
    return row->Current[std::size_t(key)].toString().compare(id, Qt::CaseInsensitive) == 0;
}

// The counterpart of onCurrentChanged(): the table's cursor has moved and the focus goes after it.
// If the cursor's row has no node, or there is no row, the focus stays where it is.
void TreeList::followCursor() {
    dataset::TDAMemTable* table = model_->Table();
    if (syncing_ || !table || table->ControlsDisabled()) return;
    const auto row = table->CurrentRow();
    const int key = table->FieldIndex(model_->Config().KeyField);
    const QString id = row ? row->Current[std::size_t(key)].toString() : QString();
    if (id.compare(focusedId_, Qt::CaseInsensitive) == 0) return;
    const QModelIndex index = IndexOf(id);
    if (!index.isValid()) return;
    // Keeps onCurrentChanged() from moving the cursor again while the focus is being set.
    syncing_ = true;
    FocusNode(id);
    syncing_ = false;
}

void TreeList::beforeRebuild() {
    if (!view_ || !model_) return;
    // Saved as ids, because indexes and nodes do not survive the reset.
    savedExpanded_ = ExpandedIds();
    savedCurrent_ = focusedId_;
    savedScroll_ = view_->verticalScrollBar()->value();
    ++rebuilds_;
}

// Puts the view's state back on the new nodes. Expansion comes first, then the focus, which may
// open further nodes, and the scroll position after both, since it needs the final height of the
// tree.
void TreeList::afterRebuild(bool followCursor) {
    SetExpandedIds(savedExpanded_);
    QString cursorId;
    if (dataset::TDAMemTable* table = model_->Table(); table && table->Active()) {
        const auto row = table->CurrentRow();
        const int key = table->FieldIndex(model_->Config().KeyField);
        if (row) cursorId = row->Current[std::size_t(key)].toString();
    }
    // After a lock the cursor's row is wanted and the former focus is the fallback; after other
    // rebuilds it is the other way round. If the focused row 7 was deleted in a reload and the
    // cursor now stands on 8, node 8 gets the focus.
    QString target = followCursor ? cursorId : savedCurrent_;
    if (!IndexOf(target).isValid()) target = followCursor ? savedCurrent_ : cursorId;
    if (IndexOf(target).isValid()) {
        // The view has no current index after the reset: the same node again reports nothing.
        FocusNode(target);
        dataset::TDAMemTable* table = model_->Table();
        // When the focused id is the same as before, onCurrentChanged() returns early and leaves
        // the cursor alone, so it is brought to the node here.
        if (target.compare(cursorId, Qt::CaseInsensitive) != 0 && !table->ControlsDisabled() &&
            table->State() == dataset::TDATableState::dsBrowse) {
            syncing_ = true;
            table->Locate(model_->Config().KeyField, {target}, {.CaseInsensitive = true});
            syncing_ = false;
        }
    } else if (!focusedId_.isEmpty()) {
        // Neither id has a node, as in an emptied table. The loss of focus is reported with an
        // empty id, and just once, since focusedId_ is empty from then on.
        const QString previous = focusedId_;
        focusedId_.clear();
        if (focusHandler_) focusHandler_(previous, QString());
        emit FocusedNodeChanged(QString());
    }
    // FocusNode() has scrolled to its node; this undoes it, so the list does not jump on a
    // refresh.
    view_->verticalScrollBar()->setValue(savedScroll_);
    if (!contentWidths_) fitSideColumns();
    // The reset has made the view forget its hidden rows, so the filter has to be laid over the
    // new nodes.
    if (!findBar_->Terms().IsEmpty()) applyFind();
}

}  // namespace fxn::ui
