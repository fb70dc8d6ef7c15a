// A tree list over an in-memory table: one node per row, hung under its parent by a key and a
// parent field, with a fixed root value for the top-level nodes. The table stays the only store:
// in-place edits and drops are handed to callbacks and never written by the tree, which shows
// what the table then holds.
//
// Choices made here:
// - Only rows reachable from a top-level row (parent field equal to the root value) are shown;
//   a row whose parent chain ends elsewhere or loops is left out.
// - Siblings sort by the order field ascending (equal orders by record id, that is load order
//   and then creation order), or, without an order field, by the caption case-insensitively.
// - Ids are compared without regard to case, as the tables' keys are.
// - A single row change reaches the view as row signals, keeping expansion, selection and scroll.
//   A reload, or the last end of the table's control lock after changes were heard during it,
//   rebuilds the tree once, keeping the expanded nodes and the current node by id. While the
//   table's controls are disabled nothing else is shown.
// - The table's cursor and the current node follow each other (not while the controls are
//   disabled).
// - Drops: on a node, last child of it; above a node, before it; below a node, before its next
//   sibling, or last child of its parent when it has none. Only drags from the tree itself.
// - Keys: "+" expands the focused node one level, "*" with all descendants, "-" collapses it,
//   "/" collapses it with all descendants. Typing text searches the captions in tree order from
//   the focused node, expanding the hit's ancestors. Ctrl+F opens the find bar, whose text
//   filters the nodes 500 ms after the last change: every word or quoted phrase must occur in
//   one of the shown columns, a "-" before one excludes the nodes holding it; a hit keeps its
//   ancestors visible.
// - Files dragged in from outside (local file URLs only) go to the file drop handler with the
//   node under the drop point; without a handler they are refused.
// - An edit validator sees the typed text before it is handed over; when it refuses, the
//   editor stays open showing the text the validator corrected.
#pragma once

#include <QAbstractItemModel>
#include <QFont>
#include <QHash>
#include <QIcon>
#include <QKeySequence>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "platform/dataset/MemTable.h"
#include "platform/ui/FindBar.h"

class QLineEdit;
class QTimer;
class QToolButton;

namespace fxn::ui {

// Where a drop attaches the dragged rows, relative to the attach row.
enum class TreeAttachMode {
    Add,            // last child of the attach row's parent
    AddFirst,       // first child of the attach row's parent
    AddChild,       // last child of the attach row
    AddChildFirst,  // first child of the attach row
    Insert          // before the attach row among its siblings
};

struct TreeListColumn {
    QString Field;
    QString Caption;
    bool Editable = true;
};

// What a node is, for the callbacks.
struct TreeListNodeInfo {
    QString Id;
    const dataset::TDAMemRow* Row = nullptr;
    bool IsTopLevel = false;
    bool HasChildren = false;
    bool Expanded = false;
};

struct TreeListConfig {
    QString KeyField;
    QString ParentField;
    QString OrderField;  // empty: siblings by caption
    QString RootValue;
    std::vector<TreeListColumn> Columns;  // the first one is the caption
    // The top-level nodes' caption shown in place of the stored one; empty keeps it.
    QString TopNodeText;
    // The top-level nodes show only their caption, the other columns empty.
    bool TopNodeCaptionOnly = false;
    bool MultiSelect = false;
};

// What a drop means, as Qt describes the drop: `row` -1 drops onto the node `parentId`; a row of
// 0 or more drops between the children of `parentId` ("" for the top level), listed in
// `parentChildren`, before the child at that row. An empty attach id means nothing.
struct TreeDropTarget {
    QString AttachId;
    TreeAttachMode Mode = TreeAttachMode::AddChild;
};
TreeDropTarget MapTreeDrop(const QString& parentId, int row, const QStringList& parentChildren);

class TreeListModel;

// The delegate: lets the owner change the style of a cell and draws a state image before the
// node image.
class TreeListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using StyleHook =
        std::function<void(const TreeListNodeInfo&, int column, QStyleOptionViewItem&)>;
    explicit TreeListDelegate(QTreeView* view);
    void SetStyleHook(StyleHook hook) { hook_ = std::move(hook); }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    // Enter runs the owner's validator first; leaving the editor may cancel it.
    bool eventFilter(QObject* editor, QEvent* event) override;
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    QTreeView* view_;
    StyleHook hook_;
};

// The model roles beside Qt's: the node's id and its state image.
inline constexpr int TreeListIdRole = Qt::UserRole;
inline constexpr int TreeListStateImageRole = Qt::UserRole + 1;

class TreeListView;

// The tree list: the view, the find bar and the binding to the table.
class TreeList : public QWidget {
    Q_OBJECT
public:
    // Edits, drops and keys go to these; an unset callback refuses or ignores.
    using EditHandler = std::function<void(const QString& id, int column, const QString& text)>;
    using CanEditHandler = std::function<bool(const QString& id, int column)>;
    using MoveHandler = std::function<void(const QString& attachId, TreeAttachMode mode,
                                           const QStringList& draggedIds)>;
    // Answers true when it ran a command for the key (the key is then consumed).
    using KeyHandler = std::function<bool(QKeyEvent* event)>;
    using ImageHandler = std::function<int(const TreeListNodeInfo&)>;
    using FocusHandler = std::function<void(const QString& previousId, const QString& id)>;
    using CanFocusHandler = std::function<void(const QString& id)>;
    using FindBarHandler = std::function<void(bool visible)>;
    // Local files dropped on the tree, in the drop's order; nodeId is the node at the drop
    // point, empty over empty space.
    using FileDropHandler = std::function<void(const QStringList& paths, const QString& nodeId)>;
    // Answers false to keep the editor open; it may correct the text, which the editor shows.
    using EditValidator = std::function<bool(const QString& id, int column, QString& text)>;

    explicit TreeList(QWidget* parent = nullptr);
    ~TreeList() override;

    // Binds the tree to a table (not owned; it must outlive the binding) and builds it. Binding
    // another table or nullptr unbinds the previous one.
    void SetTable(dataset::TDAMemTable* table, const TreeListConfig& config);
    dataset::TDAMemTable* Table() const;
    const TreeListConfig& Config() const;

    void SetEditHandler(EditHandler h);
    void SetCanEditHandler(CanEditHandler h);
    void SetMoveHandler(MoveHandler h);
    void SetKeyHandler(KeyHandler h);
    // Keys claimed before the window's shortcuts see them.
    void SetClaimedKeys(QList<QKeySequence> keys);
    void SetImages(std::vector<QIcon> images, ImageHandler imageOf);
    void SetStateImages(std::vector<QIcon> images, ImageHandler stateImageOf);
    void SetStyleHook(TreeListDelegate::StyleHook hook);
    // After the focused node changed (its id, empty for none).
    void SetFocusHandler(FocusHandler h);
    // Before another node takes the focus (its id).
    void SetCanFocusHandler(CanFocusHandler h);
    void SetFindBarHandler(FindBarHandler h);
    void SetFileDropHandler(FileDropHandler h);
    bool AcceptsFileDrops() const { return bool(fileDropHandler_); }
    void SetEditValidator(EditValidator h);
    // Whether an open editor is cancelled when the focus leaves it (else it hands its text over).
    void SetCancelEditOnFocusLeave(bool cancel) { cancelOnFocusLeave_ = cancel; }
    bool CancelEditOnFocusLeave() const { return cancelOnFocusLeave_; }
    // Runs the validator on a typed text (true without one); the view's editor calls it.
    bool ValidateEdit(const QString& id, int column, QString& text);
    bool Validating() const { return validating_; }
    // The node under a point of the view's viewport (empty over empty space).
    QString IdAt(const QPoint& viewportPos) const;

    // Shows or hides the column headers and the columns after the first, which take their
    // content's width but at most a quarter of the view each (the first one fills the rest).
    void SetExtendedMode(bool extended);
    bool ExtendedMode() const { return extended_; }

    QString FocusedId() const;
    // Focuses the node (its ancestors expanded); false when it is not shown.
    bool FocusNode(const QString& id);
    QStringList SelectedIds() const;
    void RestoreSelection(const QStringList& ids);
    QStringList ExpandedIds() const;
    void SetExpandedIds(const QStringList& ids);
    bool IsExpanded(const QString& id) const;
    void SetExpanded(const QString& id, bool expanded);
    void ExpandAll();
    // Node ids in tree order (expanded or not), and the children of a node (top level for "").
    QStringList AllIds() const;
    QStringList ChildIds(const QString& id) const;
    QString ParentId(const QString& id) const;
    // The shown text of a cell.
    QString CellText(const QString& id, int column) const;
    // The image index shown for a node (-1 for none).
    int ImageIndexOf(const QString& id) const;
    int StateImageIndexOf(const QString& id) const;
    // Fits the shown columns to their content; when they are narrower than the view the first
    // one stretches to the view's width again, else the view scrolls sideways.
    void FitColumnsToContent();
    // Repaints every node (images and styles computed again).
    void RefreshLayout();
    // Rebuilds the tree from the table, keeping expansion and the current node.
    void Rebuild();
    int RebuildCount() const { return rebuilds_; }

    // In-place editing of the focused node's column.
    bool StartEditing(int column = 0);
    bool IsEditing() const;
    // Ends the edit without handing it over.
    void CancelEditing();

    // The drop the view would make, as Qt describes it (row -1 with a parent: on that node).
    bool Drop(const QModelIndex& parent, int row, const QStringList& draggedIds);

    // The find bar.
    void ShowFindBar(bool visible);
    bool FindBarVisible() const;
    void SetFindText(const QString& text);  // applied after 500 ms
    QString FindText() const;
    void ApplyFindNow();
    bool IsNodeHidden(const QString& id) const;

    TreeListView* View() const { return view_; }
    TreeListModel* Model() const { return model_; }
    QModelIndex IndexOf(const QString& id, int column = 0) const;

    // Type-ahead: the captions searched from the focused node (exposed for the view).
    bool SearchCaption(const QString& prefix, bool fromNext);

signals:
    void FocusedNodeChanged(const QString& id);
    // A drag of nodes is about to start.
    void DragStarted();
    // A double click on a node, outside its indent and expand button.
    void NodeDoubleClicked(const QString& id);
    // The context menu was asked for (right click or the menu key) at a global position.
    void ContextMenuRequested(const QPoint& globalPos, const QString& id);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TreeListView;
    friend class TreeListModel;
    void onCurrentChanged(const QModelIndex& current);
    void followCursor();
    // Whether the table's cursor stands on the row of that id (a Locate there would not move).
    bool cursorOn(const QString& id) const;
    void beforeRebuild();
    // After a rebuild: the expansion back, then the current node: the cursor's row at the end of
    // a control lock, else the node that was current, and the other one when that is not shown.
    void afterRebuild(bool followCursor);
    void applyFind();
    bool handleKey(QKeyEvent* event);
    void fitSideColumns();

    TreeListView* view_ = nullptr;
    TreeListModel* model_ = nullptr;
    TreeListDelegate* delegate_ = nullptr;
    FindBar* findBar_ = nullptr;
    QSet<QString> hidden_;
    bool extended_ = true;
    // Set while FitColumnsToContent keeps the columns as wide as their content.
    bool contentWidths_ = false;
    bool syncing_ = false;
    int rebuilds_ = 0;
    QStringList savedExpanded_;
    QString savedCurrent_;
    int savedScroll_ = 0;
    KeyHandler keyHandler_;
    QList<QKeySequence> claimed_;
    FocusHandler focusHandler_;
    CanFocusHandler canFocusHandler_;
    FindBarHandler findBarHandler_;
    FileDropHandler fileDropHandler_;
    EditValidator editValidator_;
    bool cancelOnFocusLeave_ = false;
    bool validating_ = false;
    QString focusedId_;
};

// The tree view of a tree list.
class TreeListView : public QTreeView {
    Q_OBJECT
public:
    explicit TreeListView(TreeList* owner);
    void keyboardSearch(const QString& search) override;
    // Ends the open editor, handing its value over or not.
    void EndEditing(bool commit);
    bool Editing() const { return state() == EditingState; }
    bool Dragging() const { return state() == DraggingState; }
    // The width the cells of a column want (the rows shown).
    int ContentWidth(int column) const { return sizeHintForColumn(column); }
    using QTreeView::edit;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    // The can-edit handler is asked here, when an edit would begin, not for the flags of every
    // row the view lays out.
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    TreeList* owner_;
    // A click on the selected cell opens its editor a double-click time later; not when the
    // focus has left the tree meanwhile.
    bool delayedEdit_ = false, delayedEditDropped_ = false;
    // A click opens the editor only as the second of two on the same node in the focused tree:
    // a first click on the node already selected (by the keys, from another control) selects.
    QPersistentModelIndex lastClicked_;
    bool secondClick_ = false;
    TypeAhead typeAhead_;
};

// The model of a tree list: nodes over the table's rows.
class TreeListModel : public QAbstractItemModel {
    Q_OBJECT
public:
    struct Node {
        QString Id;
        QString Key;  // the id folded for lookups
        Node* Parent = nullptr;
        int Pos = 0;  // position among its siblings
        // The sort key, from the order field or the caption.
        qint64 Order = 0;
        bool NoOrder = true;
        // Set by a rebuild on the nodes reached from the top level.
        bool Reached = false;
        QString SortText;
        std::vector<Node*> Children;
        std::shared_ptr<const dataset::TDAMemRow> Row;
    };

    explicit TreeListModel(TreeList* owner);
    ~TreeListModel() override;

    void Bind(dataset::TDAMemTable* table, const TreeListConfig& config);
    dataset::TDAMemTable* Table() const { return table_; }
    const TreeListConfig& Config() const { return config_; }
    void Rebuild(bool atLockEnd = false);

    Node* NodeOf(const QString& id) const;
    Node* NodeAt(const QModelIndex& index) const;
    QModelIndex IndexOfNode(const Node* node, int column = 0) const;
    const std::vector<Node*>& TopNodes() const { return top_; }
    TreeListNodeInfo InfoOf(const Node* node, bool expanded) const;
    QString CellText(const Node* node, int column) const;
    int FieldIndex(int column) const { return columnFields_[std::size_t(column)]; }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Editable: the column is editable and edits have a handler; the can-edit handler is not
    // asked (CanEdit), so laying out a large tree costs no call per row.
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Whether the cell may be edited now: editable and allowed by the can-edit handler.
    bool CanEdit(const QModelIndex& index) const;
    Qt::DropActions supportedDropActions() const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

    TreeList::EditHandler editHandler;
    TreeList::CanEditHandler canEditHandler;
    TreeList::MoveHandler moveHandler;
    TreeList::ImageHandler imageOf;
    TreeList::ImageHandler stateImageOf;
    std::vector<QIcon> images;
    std::vector<QIcon> stateImages;
    // Set while changes arrived during the control lock.
    bool dirty = false;

private:
    void unbind();
    void onRowChange(dataset::TDARowChange change,
                     const std::shared_ptr<const dataset::TDAMemRow>& row);
    void onControlsEnabled();
    void onScroll();
    static void renumber(std::vector<Node*>& siblings, std::size_t from);
    void emitNodeChanged(Node* node);
    QString valueText(const dataset::TDAMemRow& row, int field) const;
    QString parentKeyOf(const dataset::TDAMemRow& row) const;
    void setSortKey(Node* node) const;
    bool lessThan(const Node* a, const Node* b) const;
    std::size_t insertPosition(const std::vector<Node*>& siblings, const Node* node) const;
    std::vector<Node*>& siblingsOf(Node* parent) { return parent ? parent->Children : top_; }
    void insertRow(const std::shared_ptr<const dataset::TDAMemRow>& row);
    void removeNode(Node* node);
    void updateRow(const std::shared_ptr<const dataset::TDAMemRow>& row);
    // A node from the free ones or a block of its own; a released node is emptied and free.
    Node* newNode();
    void releaseNode(Node* node);
    bool isAncestorOrSelf(const Node* ancestor, const Node* node) const;

    TreeList* owner_;
    dataset::TDAMemTable* table_ = nullptr;
    TreeListConfig config_;
    int observer_ = 0;
    // Shared with the table's handlers, which outlive a binding: cleared on unbinding.
    struct Link {
        TreeListModel* Model = nullptr;
    };
    std::shared_ptr<Link> link_;
    int keyField_ = -1, parentField_ = -1, orderField_ = -1;
    std::vector<int> columnFields_;
    std::vector<Node*> top_;
    // The nodes by Key. They live in blocks (a rebuild makes one for the whole table), so
    // building a tree allocates a handful of times rather than once or twice a row.
    QHash<QString, Node*> nodes_;
    std::vector<std::unique_ptr<Node[]>> blocks_;
    std::vector<Node*> free_;
};

}  // namespace fxn::ui
