// The vertical property grid: model, delegate with the editors of each row kind, and the view.
#include "platform/ui/PropertyGrid.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>
#include <climits>
#include <cmath>

#include "platform/ui/ColorBox.h"
#include "platform/ui/FontComboBox.h"

namespace fxn::ui {
namespace {

// Shows named, typed rows as a two-column tree that can be edited in place. The model keeps its
// nodes in one flat vector; top_ and a category's Children hold positions in it, and byName_ leads
// from a name to its node. The delegate builds an editor by row kind and hands the result to
// setData, and store passes the new value through Accepts, which checks and normalizes it. Edits
// made in the view reach the grid through onEdited as ValueChanged, while SetValue goes straight
// to store. The view remembers the open editor, and the grid moves, commits or cancels it.
constexpr int kRoleHint = Qt::UserRole + 10;
constexpr int kCaptionColumn = 0;
constexpr int kValueColumn = 1;

// Equal bounds mean no limits: with 0 and 0 a number is held back only by its type, with 0 and 100
// by the range as well.
bool hasRange(const PropertyRow& row) {
    return row.Maximum > row.Minimum;
}

// A check row always has a state, so it never counts as empty. For a colour the QVariant may be
// valid while the QColor in it is not, and that is still empty.
bool isEmptyValue(const PropertyRow& row) {
    if (row.Kind == PropertyKind::Check) return false;
    if (row.Kind == PropertyKind::Color) return !row.Value.value<QColor>().isValid();
    return !row.Value.isValid() || row.Value.toString().isEmpty();
}

// The hint while the row shows nothing else.
QString hintShown(const PropertyRow& row) {
    if (row.Hint.isEmpty() || !isEmptyValue(row)) return {};
    // The second test matters for an unset colour row that allows the default colour: it is empty,
    // yet displayText has words of its own for it, and those win over the hint.
    return PropertyGridModel::displayText(row).isEmpty() ? row.Hint : QString();
}

// Opens an editor: text rows edit, and rows with buttons show them.
bool opensEditor(const PropertyRow& row) {
    // A check is toggled in its cell and needs no editor. A read-only row opens one just to bring
    // up its buttons; without buttons it stays closed.
    if (row.Kind == PropertyKind::Check) return false;
    if (row.ReadOnly || row.Kind == PropertyKind::ReadOnly) return !row.Buttons.isEmpty();
    return true;
}

// A text with buttons at its right: library pictures and rows with buttons.
class ButtonEdit : public QWidget {
public:
    // The class has no Q_OBJECT, so code holding a plain QWidget must find it by dynamic_cast;
    // qobject_cast needs the macro. The buttons keep the order of their texts, and the delegate
    // derives the button numbers from it.
    ButtonEdit(QWidget* parent, const QString& caption, bool readOnly, const QStringList& buttons)
        : QWidget(parent) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        edit = new QLineEdit(this);
        edit->setReadOnly(readOnly);
        edit->setFrame(false);
        edit->setAccessibleName(caption);
        layout->addWidget(edit, 1);
        for (const QString& text : buttons) {
            auto* b = new QToolButton(this);
            b->setText(text);
            b->setAccessibleName(text);
            b->setToolTip(text);
            // A click on a button must not take the focus out of the edit while the row is being
            // edited.
            b->setFocusPolicy(Qt::NoFocus);
            layout->addWidget(b);
            this->buttons << b;
        }
        setFocusProxy(edit);
        setAutoFillBackground(true);
    }
    QLineEdit* edit;
    QList<QToolButton*> buttons;
};

}  // namespace

// ---- the delegate ---------------------------------------------------------------------------

class PropertyGridDelegate : public QStyledItemDelegate {
public:
    PropertyGridDelegate(PropertyGrid* grid, PropertyGridModel* model)
        : QStyledItemDelegate(grid), grid_(grid), model_(model) {}

    // The view's parent widget owns the editor, and categories get none. Rows that are read-only,
    // have buttons or hold a picture share ButtonEdit; the others get a widget by kind.
    // setEditorData and setModelData recognize the editor by its class, so a new class here needs
    // a branch in both.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override {
        const auto* node = model_->nodeAt(index);
        if (!node || node->IsCategory) return nullptr;
        const PropertyRow& row = node->Row;
        const bool readOnly = row.ReadOnly || row.Kind == PropertyKind::ReadOnly;
        QWidget* editor = nullptr;
        QStringList buttons = row.Buttons;
        if (row.Kind == PropertyKind::Picture && !readOnly) buttons.prepend(QStringLiteral("..."));
        if (readOnly || !buttons.isEmpty() ||
            (row.Kind == PropertyKind::Picture && buttons.isEmpty())) {
            auto* edit = new ButtonEdit(parent, row.Caption,
                                        readOnly || row.Kind == PropertyKind::Picture, buttons);
            // Copied for the lambda, because row refers into the model's vector, which may move
            // when rows are added.
            const QString name = row.Name;
            // A writable picture row with one button of its own shows two: index 0 becomes -1 and
            // index 1 becomes 0. Other rows have offset 0, so their numbers stay as they are.
            const int offset = row.Kind == PropertyKind::Picture && !readOnly ? 1 : 0;
            for (int i = 0; i < edit->buttons.size(); ++i) {
                // The picture row's own "..." is -1 to the grid; the row's buttons count from 0.
                const int button = i - offset;
                QObject::connect(
                    edit->buttons[i], &QToolButton::clicked, grid_,
                    [this, name, button, edit] { grid_->chooseButton(name, button, edit); });
            }
            editor = edit;
        } else {
            switch (row.Kind) {
                case PropertyKind::Memo: {
                    auto* memo = new QPlainTextEdit(parent);
                    memo->setTabChangesFocus(true);
                    editor = memo;
                    break;
                }
                case PropertyKind::Integer: {
                    auto* spin = new QSpinBox(parent);
                    spin->setRange(hasRange(row) ? int(row.Minimum) : INT_MIN,
                                   hasRange(row) ? int(row.Maximum) : INT_MAX);
                    // A step below 1 would be cut to 0 by the conversion and leave the arrows
                    // without effect, so 0.5 becomes 1.
                    spin->setSingleStep(std::max(1, int(row.Step)));
                    editor = spin;
                    break;
                }
                case PropertyKind::Decimal: {
                    auto* spin = new QDoubleSpinBox(parent);
                    spin->setDecimals(row.Decimals);
                    spin->setRange(hasRange(row) ? row.Minimum : -1e12,
                                   hasRange(row) ? row.Maximum : 1e12);
                    spin->setSingleStep(row.Step);
                    editor = spin;
                    break;
                }
                case PropertyKind::Choice: {
                    auto* box = new QComboBox(parent);
                    box->addItems(row.Choices);
                    editor = box;
                    break;
                }
                case PropertyKind::Color: {
                    auto* box = new ColorBox(parent, row.AllowDefaultColor);
                    box->SetColorDialog(grid_->ColorDialog());
                    editor = box;
                    break;
                }
                case PropertyKind::FontName:
                    editor = new FontComboBox(parent);
                    break;
                default: {
                    auto* edit = new QLineEdit(parent);
                    edit->setFrame(false);
                    editor = edit;
                    break;
                }
            }
        }
        editor->setAccessibleName(row.Caption);
        editor->setProperty("propertyName", row.Name);
        return editor;
    }

    // ColorBox and FontComboBox are tried before QComboBox, since a box derived from it would also
    // match the general test and miss its own setter. A spin box for a row without a value starts
    // from 0, moved into the range if 0 lies outside.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        const auto* node = model_->nodeAt(index);
        if (!node) return;
        const QVariant& v = node->Row.Value;
        if (auto* e = dynamic_cast<ButtonEdit*>(editor))
            e->edit->setText(PropertyGridModel::displayText(node->Row));
        else if (auto* memo = qobject_cast<QPlainTextEdit*>(editor))
            memo->setPlainText(v.toString());
        else if (auto* spin = qobject_cast<QSpinBox*>(editor))
            spin->setValue(v.toInt());
        else if (auto* dspin = qobject_cast<QDoubleSpinBox*>(editor))
            dspin->setValue(v.toDouble());
        else if (auto* color = qobject_cast<ColorBox*>(editor))
            color->SetColor(v.value<QColor>());
        else if (auto* font = qobject_cast<FontComboBox*>(editor))
            font->SetFontName(v.toString());
        else if (auto* box = qobject_cast<QComboBox*>(editor))
            box->setCurrentIndex(box->findText(v.toString()));
        else if (auto* edit = qobject_cast<QLineEdit*>(editor))
            edit->setText(v.toString());
    }

    // Runs on commit, reads the widget and leaves the checking to setData. If the value is refused
    // there, the row keeps its old one; the outcome is not passed on from here.
    void setModelData(QWidget* editor, QAbstractItemModel*,
                      const QModelIndex& index) const override {
        const auto* node = model_->nodeAt(index);
        if (!node) return;
        QVariant value;
        if (auto* e = dynamic_cast<ButtonEdit*>(editor)) {
            // Read-only texts and picture names change through their buttons only.
            if (e->edit->isReadOnly()) return;
            value = e->edit->text();
        } else if (auto* memo = qobject_cast<QPlainTextEdit*>(editor)) {
            value = memo->toPlainText();
        } else if (auto* spin = qobject_cast<QSpinBox*>(editor)) {
            // Takes in digits that were typed but not yet turned into the box's value.
            spin->interpretText();
            value = spin->value();
        } else if (auto* dspin = qobject_cast<QDoubleSpinBox*>(editor)) {
            dspin->interpretText();
            value = dspin->value();
        } else if (auto* color = qobject_cast<ColorBox*>(editor)) {
            value = color->Color();
        } else if (auto* font = qobject_cast<FontComboBox*>(editor)) {
            value = font->FontName();
        } else if (auto* box = qobject_cast<QComboBox*>(editor)) {
            value = box->currentText();
        } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
            value = edit->text();
        }
        model_->setData(index, value, Qt::EditRole);
    }

    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override {
        QRect r = option.rect;
        // A memo gets room for a few lines over the rows below.
        if (qobject_cast<QPlainTextEdit*>(editor)) r.setHeight(r.height() * 4);
        editor->setGeometry(r);
    }

    // Changes only how the value cell is painted. The hint replaces the text here and not in the
    // model's DisplayRole, so code reading the display text does not take it for a value.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.column() != kValueColumn) return;
        const auto* node = model_->nodeAt(index);
        if (!node || node->IsCategory) return;
        const QString hint = grid_->ShownHint(node->Name);
        if (!hint.isEmpty()) {
            option->text = hint;
            option->palette.setColor(QPalette::Text,
                                     option->palette.color(QPalette::PlaceholderText));
        }
        if (node->Row.Kind == PropertyKind::Color) {
            const QColor c = node->Row.Value.value<QColor>();
            if (c.isValid()) {
                QPixmap swatch(option->decorationSize);
                swatch.fill(c);
                option->icon = QIcon(swatch);
                // The style draws the icon only with this flag; the base class found no decoration
                // in the model and did not set it.
                option->features |= QStyleOptionViewItem::HasDecoration;
            }
        }
    }

    // Takes the editor's keys before the base class, whose own handling of Tab, Enter and Escape
    // knows nothing of value rows. Returning true ends the key here, as commit and cancel have
    // closed the editor it was meant for.
    bool eventFilter(QObject* object, QEvent* event) override {
        auto* editor = qobject_cast<QWidget*>(object);
        if (editor && event->type() == QEvent::KeyPress) {
            auto* ke = static_cast<QKeyEvent*>(event);
            const bool memo = qobject_cast<QPlainTextEdit*>(editor) != nullptr;
            switch (ke->key()) {
                case Qt::Key_Tab:
                case Qt::Key_Backtab:
                    grid_->moveCurrent(ke->key() == Qt::Key_Tab &&
                                       !(ke->modifiers() & Qt::ShiftModifier));
                    return true;
                case Qt::Key_Return:
                case Qt::Key_Enter:
                    // Plain Enter stays with the memo and starts a new line; Ctrl+Enter commits.
                    if (memo && !(ke->modifiers() & Qt::ControlModifier)) return false;
                    grid_->CommitEditing();
                    return true;
                case Qt::Key_Escape:
                    grid_->CancelEditing();
                    return true;
                default:
                    break;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    PropertyGrid* grid_;
    PropertyGridModel* model_;
};

// ---- the model ------------------------------------------------------------------------------

PropertyGridModel::PropertyGridModel(QObject* parent) : QAbstractItemModel(parent) {}

// Calls nest, and only the outermost one clears the flag. Until the matching endUpdate, added
// nodes are stored without telling the views.
void PropertyGridModel::beginUpdate() {
    if (updates_++ == 0) resetPending_ = false;
}

void PropertyGridModel::endUpdate() {
    // An end without a begin is ignored, and an inner one only counts down. With three rows added
    // inside two nested pairs, the outer end sends one reset; with nothing added it sends none.
    if (updates_ == 0 || --updates_ > 0) return;
    if (resetPending_) {
        beginResetModel();
        endResetModel();
        resetPending_ = false;
    }
}

// Later rows go into this category until another is added. Categories and rows share one set of
// names, so a name taken by either adds nothing and leaves currentCategory_ as it was.
void PropertyGridModel::addCategory(const QString& name, const QString& caption) {
    if (byName_.contains(name)) return;
    Node node;
    node.IsCategory = true;
    node.Name = name;
    node.Caption = caption;
    // Nodes are appended and go away only all together in clear, so Pos and the positions in
    // nodes_ stay true until then.
    node.Pos = int(top_.size());
    const int at = int(nodes_.size());
    if (updates_ == 0) beginInsertRows({}, node.Pos, node.Pos);
    nodes_.push_back(std::move(node));
    top_.push_back(at);
    byName_.insert(name, at);
    currentCategory_ = at;
    if (updates_ == 0)
        endInsertRows();
    else
        resetPending_ = true;
}

// Refuses an empty or used name and a starting value its kind does not accept, all before anything
// is stored, so a refusal leaves the model untouched. Rows added before the first category stand
// at the top level.
bool PropertyGridModel::addRow(const PropertyRow& row) {
    if (row.Name.isEmpty() || byName_.contains(row.Name)) return false;
    Node node;
    node.Name = row.Name;
    node.Caption = row.Caption;
    node.Row = row;
    // A row may come without a value and then shows as empty, so Accepts is asked only when there
    // is one. It works on a copy, and the normalized form is kept: for an integer row the text
    // "12" is stored as the number 12.
    if (row.Value.isValid() && !(row.Kind == PropertyKind::Color && row.Value.isNull())) {
        QVariant v = row.Value;
        if (!PropertyGrid::Accepts(row, v)) return false;
        node.Row.Value = v;
    } else if (row.Kind == PropertyKind::Check) {
        node.Row.Value = false;
    }
    node.Parent = currentCategory_;
    std::vector<int>& siblings = currentCategory_ < 0 ? top_ : nodes_[currentCategory_].Children;
    node.Pos = int(siblings.size());
    const int at = int(nodes_.size());
    // Views must hear of the insertion before the vectors grow. The parent index is built as for
    // any top node: its place in top_, column 0 and id 0.
    if (updates_ == 0)
        beginInsertRows(currentCategory_ < 0
                            ? QModelIndex()
                            : createIndex(nodes_[currentCategory_].Pos, 0, quintptr(0)),
                        node.Pos, node.Pos);
    nodes_.push_back(std::move(node));
    // nodes_ may have moved: take the siblings again.
    (currentCategory_ < 0 ? top_ : nodes_[currentCategory_].Children).push_back(at);
    byName_.insert(row.Name, at);
    if (updates_ == 0)
        endInsertRows();
    else
        resetPending_ = true;
    return true;
}

void PropertyGridModel::clear() {
    beginResetModel();
    nodes_.clear();
    top_.clear();
    byName_.clear();
    currentCategory_ = -1;
    endResetModel();
}

int PropertyGridModel::nodeIndex(const QString& name) const {
    return byName_.value(name, -1);
}

// The pointer goes into nodes_ and holds only until the next addCategory, addRow or clear.
PropertyGridModel::Node* PropertyGridModel::nodeOf(const QString& name) {
    const int i = nodeIndex(name);
    return i < 0 ? nullptr : &nodes_[std::size_t(i)];
}

const PropertyGridModel::Node* PropertyGridModel::nodeOf(const QString& name) const {
    const int i = nodeIndex(name);
    return i < 0 ? nullptr : &nodes_[std::size_t(i)];
}

// An index carries the id 0 for a top node, else the category's place in nodes_ plus 1. Id 4 with
// row 1 therefore means the second child of nodes_[3]. Indexes of other models and rows past the
// end give null.
const PropertyGridModel::Node* PropertyGridModel::nodeAt(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this) return nullptr;
    const quintptr parent = index.internalId();
    if (parent == 0) {
        if (index.row() >= int(top_.size())) return nullptr;
        return &nodes_[std::size_t(top_[std::size_t(index.row())])];
    }
    const Node& category = nodes_[std::size_t(parent - 1)];
    if (index.row() >= int(category.Children.size())) return nullptr;
    return &nodes_[std::size_t(category.Children[std::size_t(index.row())])];
}

QModelIndex PropertyGridModel::indexOf(const QString& name, int column) const {
    const Node* node = nodeOf(name);
    if (!node) return {};
    return createIndex(node->Pos, column, quintptr(node->Parent + 1));
}

// Takes value by copy because Accepts rewrites it. The result says whether the value was accepted,
// changed whether it differs from the old one: setting the same value again answers true with
// changed false and refreshes nothing. Telling listeners of an edit is left to the callers.
bool PropertyGridModel::store(const QString& name, QVariant value, bool* changed) {
    Node* node = nodeOf(name);
    if (changed) *changed = false;
    if (!node || node->IsCategory) return false;
    if (!PropertyGrid::Accepts(node->Row, value)) return false;
    // QVariant can call two numbers of different types equal, so the type is compared too.
    const bool differs = node->Row.Value != value || node->Row.Value.typeId() != value.typeId();
    node->Row.Value = value;
    if (changed) *changed = differs;
    if (differs) rowChanged(name);
    return true;
}

void PropertyGridModel::rowChanged(const QString& name) {
    const QModelIndex first = indexOf(name, kCaptionColumn);
    if (first.isValid()) emit dataChanged(first, indexOf(name, kValueColumn));
}

// Gives the rows in tree order with the categories left out; the Tab order rests on it.
QStringList PropertyGridModel::valueRowNames() const {
    QStringList names;
    for (int top : top_) {
        const Node& n = nodes_[std::size_t(top)];
        if (!n.IsCategory) {
            names << n.Name;
            continue;
        }
        for (int child : n.Children) names << nodes_[std::size_t(child)].Name;
    }
    return names;
}

QString PropertyGridModel::displayText(const PropertyRow& row) {
    switch (row.Kind) {
        case PropertyKind::Check:
            return {};
        case PropertyKind::Color: {
            const QColor c = row.Value.value<QColor>();
            if (c.isValid()) return ColorBox::ColorText(c);
            return row.AllowDefaultColor ? PropertyGrid::tr("Default color") : QString();
        }
        case PropertyKind::Decimal:
            return row.Value.isValid() ? QLocale().toString(row.Value.toDouble(), 'f', row.Decimals)
                                       : QString();
        case PropertyKind::Memo: {
            // One line in the cell: the first line and an ellipsis when there are more.
            const QString text = row.Value.toString();
            const qsizetype nl = text.indexOf(QLatin1Char('\n'));
            return nl < 0 ? text : text.left(nl) + QStringLiteral(" …");
        }
        default:
            return row.Value.toString();
    }
}

QModelIndex PropertyGridModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column < 0 || column > kValueColumn) return {};
    if (!parent.isValid()) {
        if (row >= int(top_.size())) return {};
        return createIndex(row, column, quintptr(0));
    }
    const Node* p = nodeAt(parent);
    if (!p || !p->IsCategory || row >= int(p->Children.size())) return {};
    // Categories stand only at the top level, so parent.row() is a place in top_. The category's
    // position plus 1 becomes the id that nodeAt and parent() decode.
    return createIndex(row, column, quintptr(top_[std::size_t(parent.row())] + 1));
}

QModelIndex PropertyGridModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == 0) return {};
    const Node& category = nodes_[std::size_t(child.internalId() - 1)];
    // The column is 0 whatever column the child has, as Qt expects parents in the first column.
    return createIndex(category.Pos, 0, quintptr(0));
}

int PropertyGridModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return int(top_.size());
    // By Qt's convention only the first column has children; otherwise the rows would appear once
    // more under the value cells.
    if (parent.column() != 0) return 0;
    const Node* p = nodeAt(parent);
    return p && p->IsCategory ? int(p->Children.size()) : 0;
}

int PropertyGridModel::columnCount(const QModelIndex&) const {
    return 2;
}

QVariant PropertyGridModel::data(const QModelIndex& index, int role) const {
    const Node* node = nodeAt(index);
    if (!node) return {};
    const bool value = index.column() == kValueColumn;
    switch (role) {
        case Qt::DisplayRole:
            if (node->IsCategory || !value) return index.column() == 0 ? node->Caption : QVariant();
            return displayText(node->Row);
        case Qt::EditRole:
            return value ? node->Row.Value : QVariant(node->Caption);
        case Qt::CheckStateRole:
            if (value && !node->IsCategory && node->Row.Kind == PropertyKind::Check)
                return node->Row.Value.toBool() ? Qt::Checked : Qt::Unchecked;
            return {};
        case Qt::FontRole:
            if (node->IsCategory) {
                QFont f;
                f.setBold(true);
                return f;
            }
            return {};
        case Qt::AccessibleTextRole: {
            // A value cell reads its value (or hint), a check cell its state; the caption
            // stands in for an empty one and is the description of every value cell.
            if (node->IsCategory || !value) return node->Caption;
            if (node->Row.Kind == PropertyKind::Check)
                return node->Row.Value.toBool() ? PropertyGrid::tr("Checked")
                                                : PropertyGrid::tr("Unchecked");
            QString text = displayText(node->Row);
            if (text.isEmpty()) text = hintShown(node->Row);
            return text.isEmpty() ? node->Caption : text;
        }
        case Qt::AccessibleDescriptionRole:
            return value && !node->IsCategory ? QVariant(node->Caption) : QVariant();
        case Qt::ToolTipRole:
            // The whole memo, escaped: a tooltip would read markup in it.
            if (value && node->Row.Kind == PropertyKind::Memo)
                return QStringLiteral("<p style='white-space:pre-wrap'>%1</p>")
                    .arg(node->Row.Value.toString().toHtmlEscaped());
            return {};
        case kRoleHint:
            return node->IsCategory ? QVariant() : QVariant(node->Row.Hint);
        default:
            return {};
    }
}

// The way in for edits by the user, so it honours read-only, which store does not: SetValue can
// still change a read-only row. onEdited runs only for an accepted value that differs from the old
// one.
bool PropertyGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const Node* node = nodeAt(index);
    if (!node || node->IsCategory || index.column() != kValueColumn) return false;
    const PropertyRow& row = node->Row;
    QVariant v = value;
    if (role == Qt::CheckStateRole) {
        if (row.Kind != PropertyKind::Check || row.ReadOnly) return false;
        // Only Checked (2) becomes true; Unchecked (0) and PartiallyChecked (1) become false.
        v = Qt::CheckState(value.toInt()) == Qt::Checked;
    } else if (role != Qt::EditRole) {
        return false;
    }
    if (row.ReadOnly || row.Kind == PropertyKind::ReadOnly) return false;
    // A copy, because row points into nodes_ and the handler called below may add rows.
    const QString name = row.Name;
    bool changed = false;
    if (!store(name, v, &changed)) return false;
    if (changed && onEdited) onEdited(name, nodeOf(name)->Row.Value);
    return true;
}

Qt::ItemFlags PropertyGridModel::flags(const QModelIndex& index) const {
    const Node* node = nodeAt(index);
    if (!node) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (node->IsCategory || index.column() != kValueColumn) return f;
    // A read-only check keeps its box but lacks the flag that lets a click toggle it. Other rows
    // are editable whenever opensEditor says so, which includes read-only rows with buttons.
    if (node->Row.Kind == PropertyKind::Check) {
        if (!node->Row.ReadOnly) f |= Qt::ItemIsUserCheckable;
    } else if (opensEditor(node->Row)) {
        f |= Qt::ItemIsEditable;
    }
    return f;
}

QVariant PropertyGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return section == 0 ? PropertyGrid::tr("Property") : PropertyGrid::tr("Value");
}

// ---- the view -------------------------------------------------------------------------------

PropertyGridView::PropertyGridView(PropertyGrid* owner) : QTreeView(owner), owner_(owner) {}

// Qt can close an editor on its own and leave editing_ set. indexWidget then finds no widget, so
// this method, and not editing_ alone, tells whether an editor is open.
QWidget* PropertyGridView::OpenEditor() const {
    return editing_.isValid() ? indexWidget(editing_) : nullptr;
}

// The commit must come before the close, as it reads the widget. With no editor open nothing
// happens, so callers need not check. NoHint keeps Qt from opening a neighbour, and the focus goes
// back to the tree so that its keys work again.
void PropertyGridView::EndEditing(bool commit) {
    QWidget* editor = OpenEditor();
    if (!editor) return;
    if (commit) commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
    editing_ = QPersistentModelIndex();
    setFocus();
}

bool PropertyGridView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // Editing always takes place in the value column; the caption opens it by key or double
    // click. Qt's own handling stays for the rest (a click on a check box toggles it).
    const bool onValue = index.column() == kValueColumn;
    if (!onValue && trigger != AllEditTriggers && trigger != EditKeyPressed &&
        trigger != DoubleClicked)
        return false;
    const QModelIndex value = index.siblingAtColumn(kValueColumn);
    if (!QTreeView::edit(value, trigger, event)) return false;
    // The base class also answers true when a click merely toggled a check box; only a real editor
    // is remembered.
    if (state() == EditingState) editing_ = value;
    return true;
}

void PropertyGridView::keyPressEvent(QKeyEvent* event) {
    if (state() != EditingState) {
        const QModelIndex value = currentIndex().siblingAtColumn(kValueColumn);
        const auto* node = owner_->Model()->nodeAt(value);
        switch (event->key()) {
            case Qt::Key_F2:
            case Qt::Key_Return:
            case Qt::Key_Enter:
                if (node && !node->IsCategory) {
                    owner_->StartEditing();
                    return;
                }
                break;
            case Qt::Key_Space:
                if (node && !node->IsCategory && node->Row.Kind == PropertyKind::Check) {
                    model()->setData(value, node->Row.Value.toBool() ? Qt::Unchecked : Qt::Checked,
                                     Qt::CheckStateRole);
                    return;
                }
                break;
            default:
                break;
        }
    }
    QTreeView::keyPressEvent(event);
}

void PropertyGridView::mouseDoubleClickEvent(QMouseEvent* event) {
    // Told before the double click opens the editor (which keeps Qt's own signal back).
    const auto* node = owner_->Model()->nodeAt(indexAt(event->position().toPoint()));
    if (node && !node->IsCategory) emit owner_->RowDoubleClicked(node->Name);
    QTreeView::mouseDoubleClickEvent(event);
}

bool PropertyGridView::focusNextPrevChild(bool next) {
    // Tab walks the value rows; past the last one the focus leaves the grid.
    const QStringList names = owner_->Model()->valueRowNames();
    const int at = names.indexOf(owner_->CurrentRow());
    // With no value row current, as on a category, forward starts at 0 and backward at the last.
    // With three rows, Tab on index 2 gives 3, which is out of range, so Qt moves the focus on.
    const int to = at < 0 ? (next ? 0 : int(names.size()) - 1) : at + (next ? 1 : -1);
    if (hasFocus() && to >= 0 && to < names.size()) {
        owner_->moveCurrent(next);
        return true;
    }
    return QTreeView::focusNextPrevChild(next);
}

void PropertyGridView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    const auto* node = owner_->Model()->nodeAt(index);
    if (node && node->IsCategory)
        painter->fillRect(option.rect, palette().color(QPalette::AlternateBase));
    // The category band has to lie under the base drawing and the lines over it; the other way
    // round the band would cover the caption.
    QTreeView::drawRow(painter, option, index);
    // The line between caption and value, and below each row.
    painter->save();
    painter->setPen(palette().color(QPalette::Midlight));
    const int x = columnViewportPosition(kValueColumn);
    if (node && !node->IsCategory)
        painter->drawLine(x - 1, option.rect.top(), x - 1, option.rect.bottom());
    painter->drawLine(option.rect.left(), option.rect.bottom(), option.rect.right(),
                      option.rect.bottom());
    painter->restore();
}

void PropertyGridView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTreeView::currentChanged(current, previous);
    const auto* node = owner_->Model()->nodeAt(current);
    const auto* before = owner_->Model()->nodeAt(previous);
    const QString name = node ? node->Name : QString();
    // Moving between the caption and the value of one row changes the index but not the name, so
    // no signal goes out. A category's name is sent as well, and an empty name when nothing is
    // current.
    if (!before || before->Name != name) emit owner_->CurrentRowChanged(name);
}

// ---- the grid -------------------------------------------------------------------------------

PropertyGrid::PropertyGrid(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new PropertyGridView(this);
    model_ = new PropertyGridModel(this);
    view_->setModel(model_);
    view_->setItemDelegate(new PropertyGridDelegate(this, model_));
    view_->setUniformRowHeights(true);
    view_->setAllColumnsShowFocus(true);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::DoubleClicked |
                           QAbstractItemView::EditKeyPressed);
    view_->setRootIsDecorated(true);
    view_->setIndentation(12);
    view_->header()->hide();
    view_->header()->setStretchLastSection(true);
    // The header has sections only once the model is set, so the width has to come after setModel.
    view_->header()->resizeSection(kCaptionColumn, 160);
    view_->setAccessibleName(tr("Properties"));
    layout->addWidget(view_);
    setFocusProxy(view_);
    setAccessibleName(tr("Properties"));
    model_->onEdited = [this](const QString& name, const QVariant& value) {
        emit ValueChanged(name, value);
    };
    // Runs after the view's own slot, which setModel connected first, so the tree already knows
    // the new rows when they are spanned and expanded. A row added to a category opens it.
    connect(model_, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex& parent, int first, int last) {
                if (parent.isValid()) {
                    view_->expand(parent);
                    return;
                }
                for (int r = first; r <= last; ++r) {
                    const QModelIndex i = model_->index(r, 0);
                    if (model_->nodeAt(i)->IsCategory) {
                        view_->setFirstColumnSpanned(r, {}, true);
                        view_->expand(i);
                    }
                }
            });
    // A reset makes the tree forget spanned rows and expanded state, so both are set anew; every
    // category is open after an update block that added something.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        for (int r = 0; r < model_->rowCount(); ++r) {
            const QModelIndex i = model_->index(r, 0);
            if (model_->nodeAt(i)->IsCategory) view_->setFirstColumnSpanned(r, {}, true);
        }
        view_->expandAll();
    });
}

PropertyGrid::~PropertyGrid() = default;

void PropertyGrid::AddCategory(const QString& name, const QString& caption) {
    model_->addCategory(name, caption);
}

bool PropertyGrid::AddRow(const PropertyRow& row) {
    return model_->addRow(row);
}

void PropertyGrid::Clear() {
    model_->clear();
}

void PropertyGrid::BeginUpdate() {
    model_->beginUpdate();
}

void PropertyGrid::EndUpdate() {
    model_->endUpdate();
}

QStringList PropertyGrid::RowNames() const {
    return model_->valueRowNames();
}

const PropertyRow* PropertyGrid::Row(const QString& name) const {
    const auto* node = model_->nodeOf(name);
    return node && !node->IsCategory ? &node->Row : nullptr;
}

QVariant PropertyGrid::Value(const QString& name) const {
    const PropertyRow* row = Row(name);
    return row ? row->Value : QVariant();
}

bool PropertyGrid::SetValue(const QString& name, const QVariant& value) {
    return model_->store(name, value);
}

QString PropertyGrid::DisplayText(const QString& name) const {
    const PropertyRow* row = Row(name);
    return row ? PropertyGridModel::displayText(*row) : QString();
}

QString PropertyGrid::ShownHint(const QString& name) const {
    const PropertyRow* row = Row(name);
    return row ? hintShown(*row) : QString();
}

void PropertyGrid::SetReadOnly(const QString& name, bool readOnly) {
    auto* node = model_->nodeOf(name);
    if (!node || node->IsCategory || node->Row.ReadOnly == readOnly) return;
    // An open editor was built for a writable row, so it is cancelled before the flag changes;
    // text typed but not committed is dropped.
    if (readOnly && view_->editing_ == model_->indexOf(name, kValueColumn)) CancelEditing();
    node->Row.ReadOnly = readOnly;
    model_->rowChanged(name);
}

void PropertyGrid::SetChoices(const QString& name, const QStringList& choices) {
    auto* node = model_->nodeOf(name);
    if (!node || node->IsCategory || node->Row.Kind != PropertyKind::Choice) return;
    node->Row.Choices = choices;
    // A value the new list lacks becomes empty, without going through store or ValueChanged. With
    // A, B replaced by B, C, a row holding A is cleared and one holding B keeps it.
    if (!choices.contains(node->Row.Value.toString())) node->Row.Value = QString();
    model_->rowChanged(name);
}

void PropertyGrid::SetCategoryExpanded(const QString& name, bool expanded) {
    const QModelIndex i = model_->indexOf(name);
    if (i.isValid()) view_->setExpanded(i, expanded);
}

void PropertyGrid::SetRowVisible(const QString& name, bool visible) {
    const QModelIndex i = model_->indexOf(name);
    if (i.isValid()) view_->setRowHidden(i.row(), i.parent(), !visible);
}

bool PropertyGrid::IsRowVisible(const QString& name) const {
    const QModelIndex i = model_->indexOf(name);
    return i.isValid() && !view_->isRowHidden(i.row(), i.parent());
}

void PropertyGrid::SetCaptionWidth(int width) {
    view_->header()->resizeSection(kCaptionColumn, width);
}

QString PropertyGrid::CurrentRow() const {
    const auto* node = model_->nodeAt(view_->currentIndex());
    return node ? node->Name : QString();
}

bool PropertyGrid::SetCurrentRow(const QString& name) {
    const QModelIndex i = model_->indexOf(name, kValueColumn);
    if (!i.isValid()) return false;
    if (i.parent().isValid()) view_->expand(i.parent());
    view_->setCurrentIndex(i);
    view_->scrollTo(i);
    return true;
}

bool PropertyGrid::StartEditing() {
    if (view_->Editing()) return true;
    const QModelIndex i = view_->currentIndex().siblingAtColumn(kValueColumn);
    if (!i.isValid()) return false;
    return view_->edit(i, QAbstractItemView::AllEditTriggers, nullptr);
}

bool PropertyGrid::IsEditing() const {
    return view_->OpenEditor() != nullptr;
}

QWidget* PropertyGrid::Editor() const {
    return view_->OpenEditor();
}

void PropertyGrid::CommitEditing() {
    view_->EndEditing(true);
}

void PropertyGrid::CancelEditing() {
    view_->EndEditing(false);
}

// Commits before reading the rows, as the handlers of ValueChanged may change them. From the last
// row forward, at becomes names.size() and the method returns with the current row unchanged; an
// editor that was open is closed all the same.
void PropertyGrid::moveCurrent(bool forward) {
    const bool wasEditing = IsEditing();
    if (wasEditing) CommitEditing();
    const QStringList names = RowNames();
    int at = names.indexOf(CurrentRow());
    for (;;) {
        at = at < 0 ? (forward ? 0 : int(names.size()) - 1) : at + (forward ? 1 : -1);
        if (at < 0 || at >= names.size()) return;
        // Rows of a collapsed category are passed over.
        const QModelIndex i = model_->indexOf(names[at], kValueColumn);
        if (!i.parent().isValid() || view_->isExpanded(i.parent())) break;
    }
    SetCurrentRow(names[at]);
    if (wasEditing) StartEditing();
}

void PropertyGrid::chooseButton(const QString& name, int button, QWidget* editor) {
    if (button >= 0) {
        emit ButtonClicked(name, button);
        return;
    }
    // The picture row's own button: the chooser answers the new name.
    const PropertyRow* row = Row(name);
    if (!row || !pictureChooser_) return;
    const std::optional<QString> chosen = pictureChooser_(row->Value.toString());
    if (!chosen) return;
    bool changed = false;
    if (model_->store(name, *chosen, &changed) && changed) {
        // Commit skips this read-only text, so the name is already stored and the edit only shows
        // it. As store does not tell of edits, the signal has to go out from here.
        if (auto* e = dynamic_cast<ButtonEdit*>(editor)) e->edit->setText(*chosen);
        emit ValueChanged(name, Value(name));
    }
}

// Checks a value for the row's kind and rewrites it into the one type that kind is stored in: int,
// double, bool, text or an opaque colour. When the answer is false, value is left as it came. An
// empty text fails for a number row, as it does not convert.
bool PropertyGrid::Accepts(const PropertyRow& row, QVariant& value) {
    switch (row.Kind) {
        case PropertyKind::Integer: {
            bool ok = false;
            // Read as 64 bits first, so 3000000000 is refused by the int limits and not wrapped.
            const qlonglong n = value.toLongLong(&ok);
            if (!ok || n < INT_MIN || n > INT_MAX) return false;
            if (hasRange(row) && (n < row.Minimum || n > row.Maximum)) return false;
            value = int(n);
            return true;
        }
        case PropertyKind::Decimal: {
            bool ok = false;
            const double d = value.toDouble(&ok);
            // Infinity and NaN can come through without a conversion error, and NaN would pass
            // both range tests, since its comparisons are false.
            if (!ok || !std::isfinite(d)) return false;
            if (hasRange(row) && (d < row.Minimum || d > row.Maximum)) return false;
            value = d;
            return true;
        }
        case PropertyKind::Check:
            if (value.typeId() != QMetaType::Bool && !value.canConvert<bool>()) return false;
            value = value.toBool();
            return true;
        case PropertyKind::Choice: {
            // The text " Red " is looked up and stored as "Red". An empty text is accepted without
            // being among the choices; it stands for nothing chosen.
            const QString text = value.toString().trimmed();
            if (!text.isEmpty() && !row.Choices.contains(text)) return false;
            value = text;
            return true;
        }
        case PropertyKind::Color: {
            if (value.typeId() != QMetaType::QColor) return false;
            const QColor c = value.value<QColor>();
            if (!c.isValid() && !row.AllowDefaultColor) return false;
            // rgb() leaves the transparency behind, so a half-transparent red is stored as solid
            // red. An unset colour must still come as an invalid QColor; a QVariant without a type
            // is refused above.
            value = c.isValid() ? QColor(c.rgb()) : QColor();
            return true;
        }
        default:
            // Kinds not named above are kept as text; a value with no text form, such as a
            // QVariant with nothing in it, is refused.
            if (!value.canConvert<QString>()) return false;
            value = value.toString();
            return true;
    }
}

}  // namespace fxn::ui
