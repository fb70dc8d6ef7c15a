// The vertical grid of property pages: one row per property, a caption on the left and its value
// on the right, grouped under category rows. The grid holds the values; the owner fills it, hears
// every committed edit through ValueChanged and writes it where it belongs.
//
// Contract:
// - Rows are named; a name is unique in the grid (a second row of the same name is refused).
//   Category rows hold the rows added after them until the next category; rows added before any
//   category stand at the top level.
// - A value is accepted only when it fits its row: an integer or decimal within its range (when
//   Maximum > Minimum), one of a choice row's choices, a valid or invalid (no colour) QColor, a
//   Boolean for a check row, text for the others. SetValue and an editor's commit refuse
//   anything else and leave the value unchanged; only an accepted edit that changes the value
//   emits ValueChanged. SetValue never emits.
// - A read-only row shows its value and takes no edit; when it has buttons, F2 or a click opens
//   them beside its text, which stays read-only.
// - An empty value shows the row's hint in grey (e.g. "Use picture width").
// - Keys: F2 or Enter opens the editor of the current row; in an editor Enter commits (a memo
//   takes Ctrl+Enter, Enter being a new line) and Esc cancels; Tab and Shift+Tab commit and move
//   to the next or previous value row (skipping categories and the rows of collapsed ones);
//   Space or a click on its box toggles a check row.
// - Accessible names: a caption cell reads its caption, a value cell its value (else its hint,
//   a check row its state, an empty one the caption) with the caption as its description; an
//   editor carries the row's caption, a button its own.
#pragma once

#include <QColor>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QTreeView>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include <QColorDialog>

namespace fxn::ui {

enum class PropertyKind {
    Text,      // one line of text
    Memo,      // several lines
    Integer,   // a spin box within Minimum..Maximum
    Decimal,   // a spin box with Step and Decimals within Minimum..Maximum
    Check,     // a check box (the value a Boolean)
    Choice,    // one of Choices
    Color,     // a colour box (an invalid colour: none, shown as "Default color" when allowed)
    FontName,  // a font box
    Picture,   // the name of a library picture, chosen through the picture chooser
    ReadOnly,  // text shown, never edited (buttons allowed)
};

struct PropertyRow {
    PropertyKind Kind = PropertyKind::Text;
    QString Name;
    QString Caption;
    QVariant Value;
    // Shown in grey while the value is empty.
    QString Hint;
    bool ReadOnly = false;
    double Minimum = 0;
    double Maximum = 0;
    double Step = 1;
    int Decimals = 2;
    QStringList Choices;
    // A colour row offers "Default color" (an invalid colour).
    bool AllowDefaultColor = false;
    // Buttons at the right of the editor, by caption; a click emits ButtonClicked.
    QStringList Buttons;
};

class PropertyGridModel;
class PropertyGridView;

class PropertyGrid : public QWidget {
    Q_OBJECT

public:
    // Answers the chosen picture name for a picture row, or nothing when the user cancelled.
    using PictureChooser = std::function<std::optional<QString>(const QString& current)>;

    explicit PropertyGrid(QWidget* parent = nullptr);
    ~PropertyGrid() override;

    // Starts a category: the rows added next go under it (expanded).
    void AddCategory(const QString& name, const QString& caption);
    // False when the name is taken or the value does not fit the row (the row is then not added).
    bool AddRow(const PropertyRow& row);
    // Removes every row; no signal.
    void Clear();
    // Many rows added between the two reach the view once.
    void BeginUpdate();
    void EndUpdate();

    QStringList RowNames() const;  // value rows, in grid order
    const PropertyRow* Row(const QString& name) const;
    QVariant Value(const QString& name) const;
    bool SetValue(const QString& name, const QVariant& value);
    // The text a row shows (empty for a check row; the hint is not included).
    QString DisplayText(const QString& name) const;
    // The grey hint the row shows now: its hint while its value is empty, else "".
    QString ShownHint(const QString& name) const;
    void SetReadOnly(const QString& name, bool readOnly);
    // Replaces the choices of a choice row; a value no longer among them becomes empty.
    void SetChoices(const QString& name, const QStringList& choices);
    void SetCategoryExpanded(const QString& name, bool expanded);
    // Shows or hides a row or a category (with its rows); a hidden row keeps its value.
    void SetRowVisible(const QString& name, bool visible);
    bool IsRowVisible(const QString& name) const;

    QString CurrentRow() const;
    bool SetCurrentRow(const QString& name);
    // Opens the editor of the current row; false for a category, a check or a read-only row.
    bool StartEditing();
    bool IsEditing() const;
    // The open editor (nullptr when none).
    QWidget* Editor() const;
    void CommitEditing();
    void CancelEditing();

    void SetPictureChooser(PictureChooser chooser) { pictureChooser_ = std::move(chooser); }
    // The dialog colour rows open for more colours (not owned); without one a dialog is made.
    void SetColorDialog(QColorDialog* dialog) { colorDialog_ = dialog; }
    QColorDialog* ColorDialog() const { return colorDialog_; }
    // Width of the caption column.
    void SetCaptionWidth(int width);

    PropertyGridView* View() const { return view_; }
    PropertyGridModel* Model() const { return model_; }

    // Whether the value fits the row; on success `value` holds the value as stored (a number
    // of the row's type, a trimmed choice).
    static bool Accepts(const PropertyRow& row, QVariant& value);

signals:
    void ValueChanged(const QString& name, const QVariant& value);
    void CurrentRowChanged(const QString& name);
    void ButtonClicked(const QString& name, int button);
    void RowDoubleClicked(const QString& name);

private:
    friend class PropertyGridDelegate;
    friend class PropertyGridView;
    void chooseButton(const QString& name, int button, QWidget* editor);
    // Moves by Tab: the next (or previous) value row, the edit committed first.
    void moveCurrent(bool forward);

    PropertyGridView* view_;
    PropertyGridModel* model_;
    PictureChooser pictureChooser_;
    QPointer<QColorDialog> colorDialog_;
};

// The model of a property grid: categories at the top level with their rows as children.
class PropertyGridModel : public QAbstractItemModel {
    Q_OBJECT

public:
    struct Node {
        bool IsCategory = false;
        QString Name;
        QString Caption;
        PropertyRow Row;
        int Parent = -1;            // the category's node, -1 for the top level
        int Pos = 0;                // position among its siblings
        std::vector<int> Children;  // a category's rows
    };

    explicit PropertyGridModel(QObject* parent);

    void addCategory(const QString& name, const QString& caption);
    bool addRow(const PropertyRow& row);
    void clear();
    void beginUpdate();
    void endUpdate();
    int nodeIndex(const QString& name) const;
    Node* nodeOf(const QString& name);
    const Node* nodeOf(const QString& name) const;
    const Node* nodeAt(const QModelIndex& index) const;
    QModelIndex indexOf(const QString& name, int column = 0) const;
    // Stores an accepted value; answers whether it was accepted (changed tells a change).
    bool store(const QString& name, QVariant value, bool* changed = nullptr);
    void rowChanged(const QString& name);
    QStringList valueRowNames() const;
    static QString displayText(const PropertyRow& row);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Set by the grid: a committed change of a row's value.
    std::function<void(const QString& name, const QVariant& value)> onEdited;

private:
    std::vector<Node> nodes_;
    std::vector<int> top_;  // node indexes of the top-level items
    QHash<QString, int> byName_;
    int currentCategory_ = -1;  // the node rows go under
    int updates_ = 0;
    bool resetPending_ = false;
};

// The view: rows drawn with their hint, keys of the grid.
class PropertyGridView : public QTreeView {
    Q_OBJECT

public:
    explicit PropertyGridView(PropertyGrid* owner);
    bool Editing() const { return state() == EditingState; }
    QWidget* OpenEditor() const;
    void EndEditing(bool commit);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    bool focusNextPrevChild(bool next) override;

private:
    friend class PropertyGrid;
    PropertyGrid* owner_;
    QPersistentModelIndex editing_;
};

}  // namespace fxn::ui
