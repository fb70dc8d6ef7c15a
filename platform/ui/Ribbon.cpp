// The ribbon, its groups, galleries, backstage view, quick access toolbar and command search.
#include "platform/ui/Ribbon.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QCompleter>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QSet>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStringListModel>
#include <QTabBar>
#include <QToolBar>
#include <QTimer>
#include <QToolButton>
#include <vector>

namespace fxn::ui {
namespace {

// arrange() starts a new column once this many small items are stacked, so seven small items in a
// row give columns of 3, 3 and 1.
constexpr int kSmallPerColumn = 3;
// Marks the popup of a folded group: its widgets belong to the ribbon.
const char* const kRibbonPopup = "ribbonPopup";
// The gallery's cell size and the fixed height of the ribbon's pages are also derived from this,
// so changing it resizes more than the buttons.
constexpr int kLargeIcon = 32;
constexpr int kSmallIcon = 16;
// The paths built with this are shown in the completion list and matched whole by runSearch(), so
// both places have to use the same separator.
const char* const kPathSeparator = " > ";

// Turns a caption with mnemonic marks into the text a reader sees: "Save && &Close" becomes "Save
// & Close". Names, paths, key tips and tab lookup go through here so that they compare alike.
QString plainCaption(const QString& caption) {
    QString text = caption;
    // "&&" stands for one ampersand, a single one marks the mnemonic.
    text.replace(QLatin1String("&&"), QString(QChar(0x1)));
    // This has to come after the doubled ampersands were set aside under a control character, or
    // they would be lost with the mnemonic marks.
    text.remove(QLatin1Char('&'));
    text.replace(QChar(0x1), QLatin1Char('&'));
    return text.trimmed();
}

// A ribbon button as assistive technology sees it: its caption (else its tooltip) as name, its
// hint as description, and actions that return at once: "press" clicks it and "showMenu" opens
// its menu on the next turn of the event loop, so a caller on the bus is never held while a menu
// or a dialog is open.
class RibbonButtonAccessible : public QAccessibleWidget {
public:
    explicit RibbonButtonAccessible(QToolButton* button) : QAccessibleWidget(button) {}

    // Asked each time: a menu or a check state may come after the button was made.
    QAccessible::Role role() const override {
        // The menu is asked for first, so a checkable button that also has a menu is reported as a
        // menu button.
        if (button()->menu()) return QAccessible::ButtonMenu;
        return button()->isCheckable() ? QAccessible::CheckBox : QAccessible::PushButton;
    }

    QToolButton* button() const { return static_cast<QToolButton*>(widget()); }

    QString text(QAccessible::Text t) const override {
        QToolButton* b = button();
        QAction* a = b->defaultAction();
        switch (t) {
            case QAccessible::Name: {
                if (!b->accessibleName().isEmpty()) return b->accessibleName();
                // The default action's text counts before the button's own; the tooltip is the
                // last resort, for buttons that show an icon and have no caption.
                const QString caption = plainCaption(a ? a->text() : b->text());
                return caption.isEmpty() ? plainCaption(b->toolTip()) : caption;
            }
            case QAccessible::Description:
                if (!b->accessibleDescription().isEmpty()) return b->accessibleDescription();
                // A status tip equal to the action's text is left out, as it would only make a
                // screen reader say the name twice.
                return a && a->statusTip() != a->text() ? a->statusTip() : QString();
            case QAccessible::Accelerator:
                return a ? a->shortcut().toString(QKeySequence::NativeText) : QString();
            default:
                return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        QToolButton* b = button();
        s.pressed = b->isDown();
        s.checkable = b->isCheckable();
        s.checked = b->isChecked();
        s.hasPopup = b->menu() != nullptr;
        return s;
    }

    // What is offered depends on how the button works: a split button gives both press and
    // showMenu, a button whose click opens its menu gives showMenu alone, and a disabled one gives
    // nothing. doAction() follows the same conditions.
    QStringList actionNames() const override {
        if (!widget()->isEnabled()) return {};
        QStringList names;
        if (button()->popupMode() != QToolButton::InstantPopup || !button()->menu())
            names << pressAction();
        if (button()->menu()) names << showMenuAction();
        return names;
    }

    void doAction(const QString& name) override {
        QToolButton* b = button();
        if (!b->isEnabled()) return;
        // A press on a button whose click opens its menu does not match here and falls to the next
        // branch, which opens the menu instead. The button is the timer's context, so a call still
        // waiting is dropped if the button is destroyed.
        if (name == pressAction() && (b->popupMode() != QToolButton::InstantPopup || !b->menu()))
            QTimer::singleShot(0, b, [b] { b->click(); });
        else if ((name == showMenuAction() || name == pressAction()) && b->menu())
            QTimer::singleShot(0, b, [b] { b->showMenu(); });
    }

    // The shortcut is reported as the Accelerator text of the button, not action by action.
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

// Returns null for anything that is not a RibbonButton, which lets Qt go on to its other
// factories. The cast decides and the class name passed in is ignored.
QAccessibleInterface* ribbonButtonFactory(const QString&, QObject* object) {
    auto* button = qobject_cast<RibbonButton*>(object);
    return button ? new RibbonButtonAccessible(button) : nullptr;
}

// A new button of the ribbon, its accessible interface ours (the factory installed once).
RibbonButton* newRibbonButton(QWidget* parent) {
    // A local static runs its initialiser a single time, so the factory is in place before the
    // first button exists and is not installed again for later ones.
    static const bool installed = [] {
        QAccessible::installFactory(&ribbonButtonFactory);
        return true;
    }();
    (void)installed;
    return new RibbonButton(parent);
}

QLabel* captionLabel(const QString& caption, QWidget* parent) {
    auto* label = new QLabel(plainCaption(caption), parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

}  // namespace

// ---- Gallery ----

Gallery::Gallery(int columns, QWidget* parent) : QWidget(parent), list_(new QListWidget(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list_);
    list_->setViewMode(QListView::IconMode);
    list_->setFlow(QListView::LeftToRight);
    list_->setWrapping(true);
    list_->setResizeMode(QListView::Adjust);
    list_->setMovement(QListView::Static);
    list_->setIconSize(QSize(kLargeIcon, kLargeIcon));
    // A cell is 32 + 8 = 40 pixels square. With four columns the list below becomes 4 * 40 + 24 =
    // 184 wide and 2 * 40 + 6 = 86 high, so two rows are in view and further items are reached by
    // scrolling.
    list_->setGridSize(QSize(kLargeIcon + 8, kLargeIcon + 8));
    list_->setFixedWidth(columns * (kLargeIcon + 8) + 24);
    list_->setFixedHeight(2 * (kLargeIcon + 8) + 6);
    // Listeners get the tag given to addItem(), not the row, so they do not depend on the order of
    // the items.
    connect(list_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { emit itemClicked(item->data(Qt::UserRole).toInt()); });
}

// The name goes on the inner list as well, because that is the widget that holds the items and
// takes the keyboard.
void Gallery::setCaption(const QString& caption) {
    setAccessibleName(caption);
    list_->setAccessibleName(caption);
}

void Gallery::clear() {
    list_->clear();
}

// The item's own text stays empty so that the cell shows just the icon; the caption is kept as
// tooltip and accessible text. Passing the list as parent appends the item, which is why the new
// index is the count less one.
int Gallery::addItem(const QIcon& icon, const QString& caption, int tag) {
    auto* item = new QListWidgetItem(icon, QString(), list_);
    item->setToolTip(caption);
    item->setData(Qt::AccessibleTextRole, caption);
    item->setData(Qt::UserRole, tag);
    return list_->count() - 1;
}

int Gallery::count() const {
    return list_->count();
}

// Gives -1 for an index outside the list, as item() then returns null. A tag of -1 could not be
// told apart from that.
int Gallery::tagAt(int index) const {
    const QListWidgetItem* item = list_->item(index);
    return item ? item->data(Qt::UserRole).toInt() : -1;
}

// Selecting a row from code does not emit itemClicked, so a caller can mirror the document's state
// here without running a command.
void Gallery::setCurrentIndex(int index) {
    list_->setCurrentRow(index);
}
int Gallery::currentIndex() const {
    return list_->currentRow();
}

// ---- RibbonGroup ----

RibbonGroup::RibbonGroup(const QString& caption, QWidget* parent)
    : QFrame(parent),
      caption_(captionLabel(caption, this)),
      captionRow_(new QWidget(this)),
      body_(new QWidget(this)),
      columns_(new QHBoxLayout(body_)) {
    setFrameShape(QFrame::StyledPanel);
    // The object names of the launcher and of the folded group's button are built from this one.
    setObjectName(plainCaption(caption));
    setAccessibleName(plainCaption(caption));
    // A group keeps the width its items need; a narrow window shrinks it (RibbonTab::fitToWidth).
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto* outer = new QVBoxLayout(this);
    // A group never shrinks below what its items need.
    outer->setSizeConstraint(QLayout::SetMinimumSize);
    outer->setContentsMargins(4, 2, 4, 2);
    outer->setSpacing(2);
    columns_->setContentsMargins(0, 0, 0, 0);
    columns_->setSpacing(2);
    outer->addWidget(body_, 1);
    // The caption and the launcher share one row widget, so folding the group can move both into
    // the popup in one step.
    auto* captionLine = new QHBoxLayout(captionRow_);
    captionLine->setContentsMargins(0, 0, 0, 0);
    captionLine->setSpacing(0);
    caption_->setParent(captionRow_);
    captionLine->addWidget(caption_, 1);
    outer->addWidget(captionRow_);
}

namespace {

// The launcher's glyph: a corner with an arrow pointing out of it, in the text colour.
QIcon launcherIcon(const QPalette& palette) {
    // The pixmap has the same 10 by 10 size that setLauncher() gives the button's icon, so the
    // thin lines are not scaled.
    QPixmap pixmap(10, 10);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(QPen(palette.color(QPalette::ButtonText), 1));
    p.drawLine(1, 1, 8, 1);
    p.drawLine(1, 1, 1, 8);
    p.drawLine(4, 4, 8, 8);
    p.drawLine(8, 5, 8, 8);
    p.drawLine(5, 8, 8, 8);
    return QIcon(pixmap);
}

}  // namespace

// The button is made on the first call and kept; a later call just swaps the action behind it. A
// null action leaves the launcher in place but disabled and without a name.
QToolButton* RibbonGroup::setLauncher(QAction* action) {
    if (!launcher_) {
        launcher_ = newRibbonButton(captionRow_);
        launcher_->setObjectName(objectName() + QLatin1String("Launcher"));
        launcher_->setAutoRaise(true);
        launcher_->setToolButtonStyle(Qt::ToolButtonIconOnly);
        launcher_->setIcon(launcherIcon(palette()));
        launcher_->setIconSize(QSize(10, 10));
        launcher_->setFixedSize(16, 16);
        captionRow_->layout()->addWidget(launcher_);
        connect(launcher_, &QToolButton::clicked, this, [this] {
            // The popup of a folded group goes first, so that it is not still open over a dialog
            // the action brings up.
            if (popup_) popup_->hide();
            if (launcherAction_ && launcherAction_->isEnabled()) launcherAction_->trigger();
        });
    }
    // Ends the link from the earlier action to the launcher. Without this, changes of an action no
    // longer in use would go on refreshing the button.
    if (launcherAction_) disconnect(launcherAction_, nullptr, launcher_, nullptr);
    launcherAction_ = action;
    // Copies the caption and the enabled state by hand, since the launcher keeps its own icon and
    // has no default action. It reads the member when it runs, so it goes by the action set at
    // that time.
    auto follow = [this] {
        const QString name = launcherAction_ ? plainCaption(launcherAction_->text()) : QString();
        launcher_->setAccessibleName(name);
        launcher_->setToolTip(name);
        launcher_->setEnabled(launcherAction_ && launcherAction_->isEnabled());
    };
    if (action) connect(action, &QAction::changed, launcher_, follow);
    follow();
    // The launcher takes room in the caption row, so the measured widths no longer hold and
    // widthAt() has to measure again.
    widths_[0] = widths_[1] = widths_[2] = -1;
    return launcher_;
}

RibbonGroup::~RibbonGroup() {
    // The popup of a collapsed group is a window of its own holding the items.
    delete popup_;
}

QString RibbonGroup::caption() const {
    return caption_->text();
}

// Shared by makeButton() and arrange(), so a large button that was shrunk and grown again ends up
// exactly as it was made. Large buttons stretch to the column's full height, small ones keep their
// own.
void RibbonGroup::styleButton(QToolButton* button, bool large) {
    if (large) {
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIconSize(QSize(kLargeIcon, kLargeIcon));
        button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    } else {
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setIconSize(QSize(kSmallIcon, kSmallIcon));
        button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
}

// Makes the button but does not place it: the caller sets menu and popup mode first and then hands
// it to addLarge() or addSmall(), which lay the group out.
QToolButton* RibbonGroup::makeButton(QAction* action, bool large) {
    auto* button = newRibbonButton(body_);
    button->setDefaultAction(action);
    button->setAutoRaise(true);
    styleButton(button, large);
    if (action) button->setObjectName(action->objectName());
    // A command run from the popup of a collapsed group closes the popup.
    connect(button, &QToolButton::triggered, this, [this] {
        if (popup_) popup_->hide();
    });
    // The hook is what gives the button its context menu. It is copied from the tab when the group
    // is made, so a hook set on the tab later does not reach groups already there.
    if (hook_) hook_(button);
    return button;
}

// entries_ holds what arrange() lays out, items_ what the group's users see; both grow together. A
// column break still waiting is dropped, since a large item ends the running column at the large
// size anyway.
void RibbonGroup::addLarge(QWidget* w) {
    entries_.append({w, true, false});
    breakNext_ = false;
    items_.append(w);
    arrange();
}

// The waiting break is stored with this entry and then cleared, so it applies to a single item and
// survives later calls of arrange().
void RibbonGroup::addSmall(QWidget* w) {
    entries_.append({w, false, breakNext_});
    breakNext_ = false;
    items_.append(w);
    arrange();
}

// Nothing is laid out yet: the break takes effect with the next small item, and two breaks in a
// row count as one.
void RibbonGroup::addColumnBreak() {
    breakNext_ = true;
}

// Lays the items out in columns for the group's size: at the small size a large button stacks
// with the small items; galleries keep their column.
void RibbonGroup::arrange() {
    // Deleting a layout item frees the item but not the widget in it, so this empties the columns
    // while the widgets live on and are placed again below. Nested columns are emptied first, then
    // freed.
    while (QLayoutItem* item = columns_->takeAt(0)) {
        if (QLayout* column = item->layout())
            while (QLayoutItem* inner = column->takeAt(0)) delete inner;
        delete item;
    }
    // A folded group counts as small too, so its popup shows the same arrangement as the small
    // size.
    const bool small = size_ != GroupSize::Large;
    QVBoxLayout* column = nullptr;
    int inColumn = 0;
    for (const Entry& e : entries_) {
        auto* button = qobject_cast<QToolButton*>(e.widget);
        // Only tool buttons give up their large form. A gallery fails the cast and so stays a
        // column of its own at any size.
        const bool large = e.large && !(small && button);
        // Just the entries added as large need restyling; small ones keep the style they were made
        // with.
        if (button && e.large) styleButton(button, !small);
        if (large) {
            columns_->addWidget(e.widget);
            // Forgetting the column makes a small item that follows start a new one, to the right
            // of the large item.
            column = nullptr;
            continue;
        }
        // With one large button and four small ones, the large size gives three columns: the
        // button, three small items, one small item. At the small size the button stacks as well,
        // giving columns of 3 and 2.
        if (!column || inColumn >= kSmallPerColumn || e.breakBefore) {
            column = new QVBoxLayout;
            column->setSpacing(1);
            columns_->addLayout(column);
            inColumn = 0;
        }
        column->addWidget(e.widget);
        ++inColumn;
    }
    // Columns of fewer than three small items keep them at the top.
    for (int i = 0; i < columns_->count(); ++i)
        if (auto* c = qobject_cast<QVBoxLayout*>(columns_->itemAt(i)->layout())) c->addStretch(1);
    columns_->invalidate();
    body_->updateGeometry();
    // Any new arrangement makes the measured widths void; -1 stands for not measured.
    // setGroupSize() puts them back, because there the items themselves have not changed.
    widths_[0] = widths_[1] = widths_[2] = -1;
}

// Switches between the three sizes by moving body_ and captionRow_ between the group and its
// popup. The widgets stay the same objects throughout, so pointers handed out by the add methods
// remain good. Asking for the size already shown does nothing.
void RibbonGroup::setGroupSize(GroupSize size) {
    if (size == size_) return;
    const bool wasCollapsed = size_ == GroupSize::Collapsed;
    const bool wasSmall = size_ != GroupSize::Large;
    size_ = size;
    auto* outer = static_cast<QVBoxLayout*>(layout());
    if (size == GroupSize::Collapsed) {
        if (!collapsedButton_) {
            collapsedButton_ = newRibbonButton(this);
            collapsedButton_->setObjectName(objectName() + QLatin1String("Collapsed"));
            collapsedButton_->setText(caption());
            collapsedButton_->setToolTip(caption());
            collapsedButton_->setAutoRaise(true);
            collapsedButton_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
            collapsedButton_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
            collapsedButton_->setIconSize(QSize(kLargeIcon, kLargeIcon));
            // The folded button borrows the icon of the first button that has one. This runs once,
            // at the first fold; without any such button it shows its caption alone.
            for (const Entry& e : entries_)
                if (auto* b = qobject_cast<QToolButton*>(e.widget); b && !b->icon().isNull()) {
                    collapsedButton_->setIcon(b->icon());
                    break;
                }
            connect(collapsedButton_, &QToolButton::clicked, this, [this] {
                if (!popup_) return;
                // The size is settled before the popup is placed, because its width is needed to
                // keep it on the screen.
                popup_->adjustSize();
                // Below the button, kept on its screen.
                QPoint at = collapsedButton_->mapToGlobal(QPoint(0, collapsedButton_->height()));
                if (QScreen* screen = collapsedButton_->screen()) {
                    const QRect area = screen->availableGeometry();
                    // On a screen from 0 to 1919, a popup 200 wide whose button starts at 1850 is
                    // moved to min(1850, 1719) = 1719. A popup wider than the screen starts at the
                    // left edge, as the outer max wins.
                    at.setX(
                        std::max(area.left(), std::min(at.x(), area.right() - popup_->width())));
                }
                popup_->move(at);
                popup_->show();
            });
        }
        if (!popup_) {
            // A window of its own, as a child of the ribbon would be clipped to it. The property
            // set next lets ownsWidget() recognise it, since the parent chain ends here.
            popup_ = new QFrame(nullptr, Qt::Popup);
            popup_->setProperty(kRibbonPopup, true);
            popup_->setFrameShape(QFrame::StyledPanel);
            popup_->setAccessibleName(caption());
            auto* l = new QVBoxLayout(popup_);
            l->setContentsMargins(4, 2, 4, 2);
        }
        // Both rows leave the group's layout before the popup's layout takes them over; adding
        // them there also makes them children of the popup.
        outer->removeWidget(body_);
        outer->removeWidget(captionRow_);
        popup_->layout()->addWidget(body_);
        body_->show();
        // The popup shows the group whole: its caption and launcher under the items.
        popup_->layout()->addWidget(captionRow_);
        // The button takes the place and the stretch that body_ had, so the group fills the same
        // height.
        outer->insertWidget(0, collapsedButton_, 1);
        collapsedButton_->show();
    } else if (wasCollapsed) {
        // Unfolding undoes the steps in reverse. The popup is closed before its content is taken
        // away, so it is not seen empty.
        popup_->hide();
        popup_->layout()->removeWidget(body_);
        popup_->layout()->removeWidget(captionRow_);
        outer->removeWidget(collapsedButton_);
        collapsedButton_->hide();
        body_->setParent(this);
        captionRow_->setParent(this);
        outer->insertWidget(0, body_, 1);
        outer->addWidget(captionRow_);
        // Changing a widget's parent hides it, so both rows have to be shown again explicitly.
        body_->show();
        captionRow_->show();
    }
    // arrange() clears the widths. Without this copy, a trial measurement in widthAt() would wipe
    // the widths of the other sizes, and a tab would be measured anew at each fit.
    const int saved[3] = {widths_[0], widths_[1], widths_[2]};
    // True just when the change crosses between large and the other two sizes. Going from small to
    // folded or back keeps the columns as they are.
    if (wasSmall != (size != GroupSize::Large)) arrange();
    // The widths belong to the items, not to the size shown now.
    for (int i = 0; i < 3; ++i) widths_[i] = saved[i];
    updateGeometry();
}

// Measures by really switching the group to the size, reading its size hint and switching back,
// then keeps the result until the items change. The first call for the folded size therefore also
// creates the popup and its button. The size is used as an index, so its values have to stay
// within 0 to 2.
int RibbonGroup::widthAt(GroupSize size) {
    int& width = widths_[int(size)];
    if (width >= 0) return width;
    const GroupSize shown = size_;
    setGroupSize(size);
    // Layouts cache their hints; without this the hint could still be that of the size shown
    // before.
    layout()->invalidate();
    layout()->activate();
    width = sizeHint().width();
    setGroupSize(shown);
    layout()->invalidate();
    return width;
}

QToolButton* RibbonGroup::addLargeButton(QAction* action) {
    QToolButton* b = makeButton(action, true);
    addLarge(b);
    return b;
}

QToolButton* RibbonGroup::addSmallButton(QAction* action) {
    QToolButton* b = makeButton(action, false);
    addSmall(b);
    return b;
}

// Clicking the main part runs the action, the arrow opens the menu. The menu is set before the
// button is placed, so the arrow is counted in the group's width. The button does not take
// ownership of the menu.
QToolButton* RibbonGroup::addSplitButton(QAction* action, QMenu* menu, bool large) {
    QToolButton* b = makeButton(action, large);
    b->setMenu(menu);
    b->setPopupMode(QToolButton::MenuButtonPopup);
    large ? addLarge(b) : addSmall(b);
    return b;
}

// A click opens the menu and does not run the action, which here gives just caption, icon and
// enabled state. Code that presses buttons, such as runTipTarget(), has to treat this popup mode
// separately.
QToolButton* RibbonGroup::addDropDownButton(QAction* action, QMenu* menu, bool large) {
    QToolButton* b = makeButton(action, large);
    b->setMenu(menu);
    b->setPopupMode(QToolButton::InstantPopup);
    large ? addLarge(b) : addSmall(b);
    return b;
}

// Makes the action itself checkable, so other places that show it change as well, and their check
// states stay in step. A null action gives a button that is not checkable.
QToolButton* RibbonGroup::addCheckButton(QAction* action, bool large) {
    if (action) action->setCheckable(true);
    QToolButton* b = makeButton(action, large);
    large ? addLarge(b) : addSmall(b);
    return b;
}

QLineEdit* RibbonGroup::addTextBox(const QString& caption, int width) {
    auto* box = new QWidget(this);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(plainCaption(caption), box));
    auto* edit = new QLineEdit(box);
    edit->setFixedWidth(width);
    edit->setObjectName(plainCaption(caption));
    edit->setAccessibleName(plainCaption(caption));
    row->addWidget(edit);
    addSmall(box);
    // addSmall() has just recorded the box with its label. The layout needs that box, but users of
    // items() need the field inside: addTipTargets() looks for a line edit and would pass over a
    // plain widget.
    items_.last() = edit;
    return edit;
}

QSpinBox* RibbonGroup::addSpinBox(const QString& caption, int minimum, int maximum, int width) {
    auto* box = new QWidget(this);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(plainCaption(caption), box));
    auto* spin = new QSpinBox(box);
    spin->setRange(minimum, maximum);
    spin->setFixedWidth(width);
    spin->setObjectName(plainCaption(caption));
    spin->setAccessibleName(plainCaption(caption));
    row->addWidget(spin);
    addSmall(box);
    // As in addTextBox(), the field replaces its box in items_ while entries_ keeps the box for
    // the layout.
    items_.last() = spin;
    return spin;
}

// Added as large and not a tool button, so arrange() keeps it whole when the group shrinks. It is
// announced under the group's caption, having none of its own.
Gallery* RibbonGroup::addGallery(int columns) {
    auto* gallery = new Gallery(columns, this);
    gallery->setCaption(caption());
    addLarge(gallery);
    return gallery;
}

// ---- RibbonTab ----

RibbonTab::RibbonTab(const QString& caption, const QString& keyTip, int context, QWidget* parent)
    : QWidget(parent),
      caption_(plainCaption(caption)),
      keyTip_(keyTip.toUpper()),
      context_(context),
      layout_(new QHBoxLayout(this)) {
    setObjectName(caption_);
    layout_->setContentsMargins(2, 2, 2, 2);
    layout_->setSpacing(4);
    // The stretch stays last and pushes the groups to the left; addGroup() inserts in front of it.
    layout_->addStretch(1);
}

// Picks a size for each group so that the tab fits. Take two groups, 200 and 120 wide when large
// and 100 each when small, and a width of 300. The fixed part is 12, so 332 is too wide; shrinking
// the last gives 312, shrinking the first 212. Then room is given back: the first would need 312
// and stays small, the second needs 232 and grows large again.
void RibbonTab::fitToWidth(int width) {
    using Size = RibbonGroup::GroupSize;
    const int n = int(groups_.size());
    if (n == 0) return;
    const QMargins m = layout_->contentsMargins();
    // One spacing is counted per group, as the trailing stretch is an item too. With three groups
    // this is 2 + 2 + 4 * 3 = 16.
    const int fixed = m.left() + m.right() + layout_->spacing() * n;
    std::vector<Size> sizes(n, Size::Large);
    auto total = [&] {
        int sum = fixed;
        // The first question for a size makes the group switch to it and back; after that the kept
        // width is used, so repeated totals are cheap.
        for (int i = 0; i < n; ++i) sum += groups_[i]->widthAt(sizes[i]);
        return sum;
    };
    // The last groups give way first: all to small buttons, then one after another folded.
    for (Size step : {Size::Small, Size::Collapsed})
        for (int i = n - 1; i >= 0 && total() > width; --i) sizes[i] = step;
    // Room left over goes back to the first groups: folded ones open to small buttons, then
    // small ones grow large, as long as the tab still fits.
    for (auto [from, to] : {std::pair{Size::Collapsed, Size::Small}, {Size::Small, Size::Large}})
        for (int i = 0; i < n; ++i) {
            if (sizes[i] != from) continue;
            sizes[i] = to;
            // A step that does not fit is taken back and the loop goes on, as a later and narrower
            // group may still have room to grow.
            if (total() > width) sizes[i] = from;
        }
    // The groups take their sizes only after the choice is made, so a group that ends up as it was
    // is left alone.
    for (int i = 0; i < n; ++i) groups_[i]->setGroupSize(sizes[i]);
}

RibbonGroup* RibbonTab::addGroup(const QString& caption) {
    auto* group = new RibbonGroup(caption, this);
    // The hook is handed over before any button is added, because makeButton() calls it at once.
    group->setButtonHook(hook_);
    layout_->insertWidget(layout_->count() - 1, group);
    groups_.append(group);
    return group;
}

// ---- Backstage ----

Backstage::Backstage(QWidget* parent) : QFrame(parent), pages_(new QStackedWidget(this)) {
    setAutoFillBackground(true);
    setFrameShape(QFrame::NoFrame);
    auto* layout = new QHBoxLayout(this);
    auto* leftPanel = new QWidget(this);
    left_ = new QVBoxLayout(leftPanel);
    left_->setContentsMargins(0, 0, 0, 0);
    // Commands and page buttons are inserted above this stretch, so they appear from the top in
    // the order they were added.
    left_->addStretch(1);
    leftPanel->setFixedWidth(180);
    layout->addWidget(leftPanel);
    layout->addWidget(pages_, 1);
    // Hidden explicitly, so that showing the parent window does not bring the view up with it.
    // isBackstageVisible() relies on the same state.
    hide();
}

// The action must not be null, as its object name is read. The button joins buttons_ but not
// pageButtons_, which has to stay in step with the pages.
QToolButton* Backstage::addCommand(QAction* action) {
    auto* button = newRibbonButton(this);
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setAutoRaise(true);
    button->setObjectName(action->objectName());
    // Running a command closes the view.
    connect(button, &QToolButton::triggered, this, [this]() { hide(); });
    left_->insertWidget(left_->count() - 1, button);
    buttons_.append(button);
    return button;
}

int Backstage::addPage(const QString& caption, QWidget* page) {
    const int index = pages_->addWidget(page);
    auto* button = newRibbonButton(this);
    button->setText(plainCaption(caption));
    button->setCheckable(true);
    // The page buttons exclude one another, as they share the left panel as parent. Command
    // buttons are outside of this, not being exclusive.
    button->setAutoExclusive(true);
    page->setAccessibleName(plainCaption(caption));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setAutoRaise(true);
    // The index from the stack is captured and also serves for pageButtons_; this holds because
    // both grow by one in this method.
    connect(button, &QToolButton::clicked, this, [this, index]() { setCurrentPage(index); });
    left_->insertWidget(left_->count() - 1, button);
    buttons_.append(button);
    pageButtons_.append(button);
    // The first page is chosen at once. It comes after the button was appended, since
    // setCurrentPage() looks the button up by index.
    if (index == 0) setCurrentPage(0);
    return index;
}

// An index out of range is ignored. Checking the button from code emits no click, so this does not
// call itself again through the button's handler.
void Backstage::setCurrentPage(int index) {
    if (index < 0 || index >= pages_->count()) return;
    pages_->setCurrentIndex(index);
    pageButtons_[index]->setChecked(true);
}

int Backstage::currentPage() const {
    return pages_->currentIndex();
}
int Backstage::pageCount() const {
    return pages_->count();
}
QWidget* Backstage::page(int index) const {
    return pages_->widget(index);
}

QToolButton* Backstage::commandButton(QAction* action) const {
    for (QToolButton* b : buttons_)
        if (b->defaultAction() == action) return b;
    return nullptr;
}

void Backstage::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    QFrame::keyPressEvent(event);
}

void Backstage::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    // With the focus on the view itself, Escape arrives in keyPressEvent() even before something
    // in it was clicked.
    setFocus();
}

void Backstage::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    // Sent from the hide event so that Escape, a command and hideBackstage() are reported in the
    // same way.
    emit closed();
}

// ---- Ribbon ----

namespace {
// Set on the search box while the key press that ran a hit is handled: the completion list and
// the box both see the same Return, and a toggled command must not run twice.
const char* const kRanSearchHit = "ranSearchHit";
}  // namespace

void Ribbon::runSearchHitOnce(QAction* anAction) {
    // The flag stays set from the first report of a hit until its timer has fired, so a second
    // report of the same Return is dropped here.
    if (!anAction || searchBox_->property(kRanSearchHit).toBool()) return;
    searchBox_->setProperty(kRanSearchHit, true);
    // Run on the next turn of the event loop: the hit arrives inside the completion list's own
    // event handling, and a dialog the command opens there would not take the mouse.
    QTimer::singleShot(0, searchBox_, [this, action = QPointer<QAction>(anAction)] {
        // Cleared before the action runs: a dialog opened by trigger() keeps its own event loop
        // going, and the search has to work again meanwhile.
        searchBox_->setProperty(kRanSearchHit, false);
        // A turn of the event loop has passed, so the action may have been deleted, which the
        // guarded pointer shows as null, or may have been disabled.
        if (action && action->isEnabled()) action->trigger();
        leaveSearch();
    });
}

Ribbon::Ribbon(QWidget* parent)
    : QFrame(parent),
      fileButton_(newRibbonButton(this)),
      quickAccess_(new QToolBar(this)),
      title_(new QLabel(this)),
      tabBar_(new QTabBar(this)),
      searchBox_(new QLineEdit(this)),
      completer_(new QCompleter(this)),
      completerModel_(new QStringListModel(this)),
      pages_(new QStackedWidget(this)) {
    setObjectName(QStringLiteral("barRibbon"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* top = new QHBoxLayout;
    quickAccess_->setObjectName(QStringLiteral("barQuickAccess"));
    quickAccess_->setWindowTitle(QStringLiteral("Quick Access Toolbar"));
    quickAccess_->setAccessibleName(quickAccess_->windowTitle());
    quickAccess_->setIconSize(QSize(kSmallIcon, kSmallIcon));
    quickAccess_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    quickAccess_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(quickAccess_, &QToolBar::customContextMenuRequested, this, [this](const QPoint& pos) {
        // There is no action under a click on the empty part of the toolbar, and then no menu
        // appears.
        QAction* a = quickAccess_->actionAt(pos);
        if (!a) return;
        quickAccessMenuFor(a, true)->exec(quickAccess_->mapToGlobal(pos));
    });
    top->addWidget(quickAccess_);
    top->addStretch(1);
    title_->setAlignment(Qt::AlignCenter);
    top->addWidget(title_);
    top->addStretch(1);
    layout->addLayout(top);

    auto* tabRow = new QHBoxLayout;
    fileButton_->setText(QStringLiteral("File"));
    fileButton_->setObjectName(QStringLiteral("ribbonFileButton"));
    tabBar_->setAccessibleName(QStringLiteral("Ribbon tabs"));
    connect(fileButton_, &QToolButton::clicked, this, &Ribbon::showBackstage);
    tabRow->addWidget(fileButton_);
    tabBar_->setDrawBase(false);
    tabBar_->setExpanding(false);
    // The bar takes the row's free room (its tabs stay at their own widths, from the left), so
    // a contextual tab shown later is not scrolled out of sight.
    tabRow->addWidget(tabBar_, 1);
    searchBox_->setObjectName(QStringLiteral("barEditSearchBox"));
    searchBox_->setPlaceholderText(QStringLiteral("Type a command to execute..."));
    searchBox_->setAccessibleName(searchBox_->placeholderText());
    searchBox_->setFixedWidth(204);
    searchBox_->setClearButtonEnabled(true);
    completer_->setModel(completerModel_);
    // searchCommands() has already filtered by caption. The completer's own matching would compare
    // the typed text with the start of the paths and drop good hits; without it, row numbers also
    // match those of lastHits_.
    completer_->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    completer_->setCaseSensitivity(Qt::CaseInsensitive);
    // Tied to the box as a plain widget and not through QLineEdit::setCompleter(), so opening the
    // list is up to the handler below.
    completer_->setWidget(searchBox_);
    // textEdited comes from typing alone, so clearing the box from code does not search again or
    // reopen the list.
    connect(searchBox_, &QLineEdit::textEdited, this, [this](const QString& text) {
        updateSearchModel(text);
        if (!lastHits_.isEmpty()) completer_->complete();
    });
    connect(completer_, qOverload<const QModelIndex&>(&QCompleter::activated), this,
            [this](const QModelIndex& index) {
                const int row = index.row();
                if (row < 0 || row >= lastHits_.size()) return;
                // The action is picked by row because two commands can have the same path text.
                QAction* a = lastHits_[row].action;
                searchBox_->clear();
                runSearchHitOnce(a);
            });
    // Return can mean three things: run the row highlighted in the list, run the text itself once
    // the list's event handling is over, or, with no list open, run the text at once. A text that
    // matches nothing runnable stays in the box for correction.
    connect(searchBox_, &QLineEdit::returnPressed, this, [this]() {
        QAbstractItemView* popup = completer_->popup();
        QAction* chosen = nullptr;
        const bool fromList = popup && popup->isVisible();
        if (fromList) {
            const int row = popup->currentIndex().row();
            if (row >= 0 && row < lastHits_.size()) chosen = lastHits_[row].action;
            popup->hide();
        }
        // Read before any branch clears the box; the deferred call works on this copy.
        const QString text = searchBox_->text();
        if (chosen) {
            searchBox_->clear();
            runSearchHitOnce(chosen);
        } else if (searchBox_->property(kRanSearchHit).toBool()) {
            // The completion list has already scheduled its hit for this same key press, so the
            // text must not be run as well.
            return;
        } else if (fromList) {
            // The completion list hands its Return on from inside its own event handling: the
            // command runs once that is over (see runSearchHitOnce).
            QTimer::singleShot(0, searchBox_, [this, text] {
                if (runSearch(text)) {
                    searchBox_->clear();
                    leaveSearch();
                }
            });
        } else if (runSearch(text)) {
            searchBox_->clear();
            leaveSearch();
        }
    });
    tabRow->addWidget(searchBox_);
    layout->addLayout(tabRow);
    pages_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // A fixed height of 32 + 86 = 118 keeps the document below from jumping when tabs with
    // differing content are switched.
    pages_->setFixedHeight(kLargeIcon + 86);
    layout->addWidget(pages_);

    // The same index is used for the tab bar, the pages and tabs_, so the three have to be filled
    // in the same order and keep it.
    connect(tabBar_, &QTabBar::currentChanged, this, [this](int index) {
        if (index < 0 || index >= tabs_.size()) return;
        pages_->setCurrentIndex(index);
        emit currentTabChanged(tabs_[index]);
    });
    // The view is a child of the ribbon's parent where there is one, so it can cover the area
    // under the ribbon and not just the ribbon.
    backstage_ = new Backstage(parent ? parent : this);
    // The filter sits on the application because the Alt key and key tips must work while the
    // document has the focus, and because a folded group's popup is a separate window.
    qApp->installEventFilter(this);
    // Remembers the widget the user last worked in: one in this window that is neither the window
    // itself nor part of the ribbon or the backstage view. returnFocus() and leaveSearch() give
    // the keyboard back to it.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (!now || now->window() != window() || now == window() || ownsWidget(now)) return;
        if (backstage_ && (now == backstage_ || backstage_->isAncestorOf(now))) return;
        workFocus_ = now;
    });
}

// isAncestorOf() stops at window borders, so widgets inside a folded group's popup are recognised
// by the property on their window.
bool Ribbon::ownsWidget(const QWidget* widget) const {
    if (!widget) return false;
    if (widget == this || isAncestorOf(widget)) return true;
    const QWidget* top = widget->window();
    return top && top->property(kRibbonPopup).toBool();
}

void Ribbon::returnFocus() {
    QWidget* focused = QApplication::focusWidget();
    // Only a focus the ribbon took is given back: a box of the ribbon being typed into, a
    // dialog or a panel the command opened keep theirs.
    const bool typedInto = qobject_cast<QLineEdit*>(focused) ||
                           qobject_cast<QAbstractSpinBox*>(focused) ||
                           qobject_cast<QComboBox*>(focused);
    // The focus is stray if nobody has it, if the bare window has it, or if a ribbon widget that
    // takes no typing has it.
    const bool stray = !focused || focused == window() || (ownsWidget(focused) && !typedInto);
    // While a menu, popup or modal dialog is open the keyboard belongs to that, so nothing is
    // moved.
    if (!stray || !workFocus_ || QApplication::activePopupWidget() ||
        QApplication::activeModalWidget())
        return;
    // The remembered widget may since have been hidden, disabled or moved to another window, and
    // then the focus is left as it is.
    if (workFocus_->isVisible() && workFocus_->isEnabled() && workFocus_->window() == window())
        workFocus_->setFocus(Qt::OtherFocusReason);
}

void Ribbon::leaveSearch() {
    // A command that opened a window or moved the focus keeps it.
    if (QApplication::focusWidget() == searchBox_ && workFocus_ && workFocus_->isVisible())
        workFocus_->setFocus(Qt::OtherFocusReason);
}

// The event filter sees a mouse release before the clicked widget does. Waiting one turn lets the
// click take effect first, so a dialog or a text box it activates is noticed by returnFocus().
void Ribbon::returnFocusLater() {
    QTimer::singleShot(0, this, [this] { returnFocus(); });
}

Ribbon::~Ribbon() {
    // The ribbon may outlive the application object during shutdown.
    if (qApp) qApp->removeEventFilter(this);
}

// A context starts hidden. The returned position is the number that addTab(), bindTabToContext()
// and setContextVisible() expect.
int Ribbon::addContext(const QString& caption, const QColor& color) {
    contexts_.append({plainCaption(caption), color, false});
    return int(contexts_.size()) - 1;
}

void Ribbon::setContextVisible(int context, bool visible) {
    if (context < 0 || context >= contexts_.size()) return;
    contexts_[context].visible = visible;
    refreshTabBar();
}

bool Ribbon::isContextVisible(int context) const {
    return context >= 0 && context < contexts_.size() && contexts_[context].visible;
}

// The flags are changed together and the bar is refreshed once, so the current tab does not hop
// through other contextual tabs on the way.
void Ribbon::hideAllContexts() {
    for (Context& c : contexts_) c.visible = false;
    refreshTabBar();
}

RibbonTab* Ribbon::addTab(const QString& caption, const QString& keyTip, int context) {
    // A tab shrinks its groups to the window's width; only one too wide even then scrolls.
    auto* scroll = new QScrollArea(pages_);
    // A click on a button of the page never takes the keyboard from the document.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* tab = new RibbonTab(caption, keyTip, context, scroll);
    scroll->setWidget(tab);
    // Has to be set before the caller adds groups, because addGroup() copies the hook into the
    // group it makes.
    tab->setButtonHook([this](QToolButton* button) { installButtonMenu(button); });
    tabs_.append(tab);
    pages_->addWidget(scroll);
    // The first tab added to a bar becomes current and emits currentChanged straight away. The
    // handler needs the entry in tabs_ and the page in place, so both come before this.
    tabBar_->addTab(tab->caption());
    tabBar_->setAccessibleTabName(tabBar_->count() - 1, tab->caption());
    // Hides the tab at once if its context is not visible yet, and gives it the context's colour.
    refreshTabBar();
    return tab;
}

void Ribbon::bindTabToContext(RibbonTab* tab, int context) {
    if (!tabs_.contains(tab)) return;
    tab->setContext(context);
    refreshTabBar();
}

void Ribbon::refreshTabBar() {
    // Taken before the loop, because hiding tabs may itself move the bar's current index; the
    // fallback below goes by the tab that was current at the start.
    const int before = tabBar_->currentIndex();
    for (int i = 0; i < tabs_.size(); ++i) {
        const int context = tabs_[i]->context();
        // A negative context marks an ordinary tab, shown at all times. A number that matches no
        // context counts as not visible, so such a tab stays hidden.
        const bool visible = context < 0 || isContextVisible(context);
        tabBar_->setTabVisible(i, visible);
        if (context >= 0 && context < contexts_.size()) {
            tabBar_->setTabTextColor(i, contexts_[context].color);
            tabBar_->setTabToolTip(i, contexts_[context].caption);
        }
    }
    // A hidden current tab gives way to the first visible one.
    if (before >= 0 && !tabBar_->isTabVisible(before)) {
        for (int i = 0; i < tabs_.size(); ++i)
            if (tabBar_->isTabVisible(i)) {
                tabBar_->setCurrentIndex(i);
                break;
            }
    }
}

RibbonTab* Ribbon::tab(const QString& caption) const {
    // The stored captions have their mnemonic marks removed, so a caller may pass the text with or
    // without them.
    const QString plain = plainCaption(caption);
    for (RibbonTab* t : tabs_)
        if (t->caption() == plain) return t;
    return nullptr;
}

void Ribbon::setCurrentTab(RibbonTab* tab) {
    const int index = int(tabs_.indexOf(tab));
    // A tab of another ribbon gives -1, and a hidden one cannot be made current; both leave the
    // selection alone.
    if (index >= 0 && tabBar_->isTabVisible(index)) tabBar_->setCurrentIndex(index);
}

RibbonTab* Ribbon::currentTab() const {
    const int index = tabBar_->currentIndex();
    return index >= 0 && index < tabs_.size() ? tabs_[index] : nullptr;
}

QStringList Ribbon::visibleTabCaptions() const {
    QStringList result;
    for (int i = 0; i < tabs_.size(); ++i)
        if (tabBar_->isTabVisible(i)) result.append(tabs_[i]->caption());
    return result;
}

void Ribbon::setApplicationButtonText(const QString& text) {
    fileButton_->setText(text);
}

void Ribbon::showBackstage() {
    if (!backstage_) return;
    QWidget* host = backstage_->parentWidget();
    // Announced while the view is still hidden, so listeners can bring its pages up to date before
    // they are seen.
    emit backstage_->aboutToShow();
    if (host) {
        const QPoint below = mapTo(host, QPoint(0, 0)) + QPoint(0, 0);
        // The view runs from the ribbon's top edge to the bottom of the host: with a host 700 high
        // and the ribbon 30 below its top, it is 670 high.
        backstage_->setGeometry(QRect(below, host->size() - QSize(0, below.y())));
    }
    backstage_->show();
    backstage_->raise();
}

void Ribbon::hideBackstage() {
    if (backstage_) backstage_->hide();
}

bool Ribbon::isBackstageVisible() const {
    // Asks whether the view itself was hidden, not whether it can be seen, so the answer holds
    // while the window as a whole is not shown.
    return backstage_ && !backstage_->isHidden();
}

void Ribbon::setActionLookup(std::function<QAction*(const QString&)> lookup) {
    lookup_ = std::move(lookup);
}

QToolButton* Ribbon::quickAccessButton(QAction* action) const {
    return qobject_cast<QToolButton*>(quickAccess_->widgetForAction(action));
}

// Refuses a name that is already there or that the lookup does not know. Without a lookup nothing
// can be added, so setActionLookup() has to come first.
bool Ribbon::addToQuickAccess(const QString& actionName) {
    if (!lookup_ || quickAccessNames_.contains(actionName)) return false;
    QAction* a = lookup_(actionName);
    if (!a) return false;
    quickAccess_->addAction(a);
    quickAccessNames_.append(actionName);
    emit quickAccessChanged();
    return true;
}

bool Ribbon::removeFromQuickAccess(const QString& actionName) {
    const int index = int(quickAccessNames_.indexOf(actionName));
    if (index < 0) return false;
    quickAccessNames_.removeAt(index);
    // The name goes from the list even if its action can no longer be found; in that case the
    // toolbar is left as it is.
    if (lookup_)
        if (QAction* a = lookup_(actionName)) quickAccess_->removeAction(a);
    emit quickAccessChanged();
    return true;
}

QStringList Ribbon::quickAccessItems() const {
    return quickAccessNames_;
}

// Names that the lookup does not know and repeated ones are skipped without a report, so
// quickAccessItems() may return fewer names than were passed in. The change is signalled once, at
// the end.
void Ribbon::setQuickAccessItems(const QStringList& actionNames) {
    quickAccess_->clear();
    quickAccessNames_.clear();
    for (const QString& name : actionNames) {
        QAction* a = lookup_ ? lookup_(name) : nullptr;
        if (!a || quickAccessNames_.contains(name)) continue;
        quickAccess_->addAction(a);
        quickAccessNames_.append(name);
    }
    emit quickAccessChanged();
}

// The menu deletes itself on closing, so the caller just runs it and must not use it afterwards.
// The handlers capture the name by value and do not depend on the action still being there.
QMenu* Ribbon::quickAccessMenuFor(QAction* action, bool onToolbar) {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QString name = action ? action->objectName() : QString();
    if (onToolbar || quickAccessNames_.contains(name)) {
        QAction* remove = menu->addAction(QStringLiteral("Remove from Quick Access Toolbar"));
        connect(remove, &QAction::triggered, this, [this, name]() { removeFromQuickAccess(name); });
    } else {
        QAction* add = menu->addAction(QStringLiteral("Add to Quick Access Toolbar"));
        // The toolbar stores and looks up commands by object name, so one without a name cannot be
        // added.
        add->setEnabled(!name.isEmpty());
        connect(add, &QAction::triggered, this, [this, name]() { addToQuickAccess(name); });
    }
    return menu;
}

void Ribbon::installButtonMenu(QToolButton* button) {
    // The mark guards against a second connection, which would open two menus for one click.
    if (button->property("qatMenu").toBool()) return;
    button->setProperty("qatMenu", true);
    button->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(button, &QToolButton::customContextMenuRequested, this,
            [this, button](const QPoint& pos) {
                // The default action is asked for when the menu opens, so the entry fits whatever
                // the button shows by then.
                quickAccessMenuFor(button->defaultAction(), false)->exec(button->mapToGlobal(pos));
            });
}

void Ribbon::setDocumentName(const QString& name) {
    documentName_ = name;
    title_->setText(name);
}

QString Ribbon::documentName() const {
    return documentName_;
}

void Ribbon::collectMenu(QMenu* menu, const QString& path, QList<CommandHit>& out) const {
    if (!menu) return;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) continue;
        const QString caption = plainCaption(a->text());
        // An entry without a caption is passed over together with its submenu, as it could give no
        // readable path.
        if (caption.isEmpty()) continue;
        // An entry that opens a submenu is listed itself and then also starts the path of its
        // children: "Home > Edit > Paste" is followed by "Home > Edit > Paste > Special".
        out.append({caption, path + QLatin1String(kPathSeparator) + caption, a});
        if (QMenu* sub = a->menu<QMenu*>())
            collectMenu(sub, path + QLatin1String(kPathSeparator) + caption, out);
    }
}

// Gathered anew on each call, so changed captions and menus are picked up. Tabs of hidden contexts
// are included, and an action placed twice appears twice; searchCommands() removes such repeats.
QList<CommandHit> Ribbon::allCommands() const {
    QList<CommandHit> out;
    for (RibbonTab* t : tabs_) {
        for (RibbonGroup* g : t->groups()) {
            const QString groupPath = t->caption() + QLatin1String(kPathSeparator) + g->caption();
            for (QWidget* w : g->items()) {
                auto* button = qobject_cast<QToolButton*>(w);
                if (!button) continue;
                QAction* a = button->defaultAction();
                // A button without an action or caption adds no entry, but its menu is still
                // searched, with the group's path in front.
                QString itemPath = groupPath;
                if (a && !plainCaption(a->text()).isEmpty()) {
                    const QString caption = plainCaption(a->text());
                    itemPath += QLatin1String(kPathSeparator) + caption;
                    out.append({caption, itemPath, a});
                }
                collectMenu(button->menu(), itemPath, out);
            }
        }
    }
    if (commandSource_) {
        // Commands from the source are added only if no button or menu above has them, so the path
        // through the ribbon is preferred where there is one.
        QSet<QAction*> placed;
        for (const CommandHit& hit : out) placed.insert(hit.action);
        for (QAction* a : commandSource_()) {
            const QString caption = a ? plainCaption(a->text()) : QString();
            if (caption.isEmpty() || placed.contains(a)) continue;
            const QString category = a->property("category").toString();
            out.append(
                {caption,
                 category.isEmpty() ? caption : category + QLatin1String(kPathSeparator) + caption,
                 a});
        }
    }
    return out;
}

// Looks in captions, not in paths, so typing a tab's name does not list everything on that tab.
// Hits keep the order of allCommands(), and of an action placed twice the first place counts.
// Disabled commands are listed too; running them is refused later.
QList<CommandHit> Ribbon::searchCommands(const QString& text) const {
    QList<CommandHit> hits;
    const QString needle = text.trimmed();
    if (needle.isEmpty()) return hits;
    QList<QAction*> seen;
    for (const CommandHit& hit : allCommands()) {
        if (!hit.caption.contains(needle, Qt::CaseInsensitive)) continue;
        // A command placed twice (a split button and its own menu) is listed once.
        if (seen.contains(hit.action)) continue;
        seen.append(hit.action);
        hits.append(hit);
    }
    return hits;
}

void Ribbon::updateSearchModel(const QString& text) {
    // lastHits_ and the lines of the model are filled from the same list in the same order,
    // because the handlers turn a row of the popup into an action through lastHits_.
    lastHits_ = searchCommands(text);
    QStringList lines;
    for (const CommandHit& hit : lastHits_) lines.append(hit.path);
    completerModel_->setStringList(lines);
}

bool Ribbon::runSearch(const QString& text) {
    // The completion list may have put a hit's path into the box.
    for (const CommandHit& hit : allCommands())
        if (hit.path == text) {
            // A path that matches a disabled command ends the search here, so no other command
            // with a similar name runs in its place.
            if (!hit.action || !hit.action->isEnabled()) return false;
            hit.action->trigger();
            return true;
        }
    // Otherwise the first caption that contains the text decides; if that one is disabled, the
    // later hits are not tried. The box keeps its text when false is returned.
    const QList<CommandHit> hits = searchCommands(text);
    if (hits.isEmpty() || !hits.first().action || !hits.first().action->isEnabled()) return false;
    hits.first().action->trigger();
    return true;
}

// Gives one tip per caption, in the same order, empty where none can be made. A first letter used
// by a single caption is the whole tip; a shared one gets a second character. "Cut", "Copy",
// "Paste" become "CU", "CO", "P". A single letter is thus never the start of another tip, so
// commandTipKey() can run a full match at once.
QStringList AssignKeyTips(const QStringList& captions) {
    auto tipChars = [](const QString& caption) {
        QString chars;
        for (const QChar c : caption)
            if (c.isLetterOrNumber() && c.unicode() < 0x80) chars += c.toUpper();
        return chars;
    };
    QHash<QChar, int> firsts;
    for (const QString& caption : captions)
        if (const QString chars = tipChars(caption); !chars.isEmpty()) ++firsts[chars[0]];
    QStringList tips;
    QHash<QChar, QSet<QChar>> seconds;  // the second characters given under a first
    for (const QString& caption : captions) {
        const QString chars = tipChars(caption);
        if (chars.isEmpty()) {
            tips.append(QString());
            continue;
        }
        const QChar first = chars[0];
        if (firsts.value(first) == 1) {
            tips.append(QString(first));
            continue;
        }
        // Second characters are kept apart per first letter, so "CO" and "PO" can both be given.
        QSet<QChar>& taken = seconds[first];
        QChar second;
        // The caption's own letters are tried from left to right: after "Cut" has taken "CU",
        // "Cube" becomes "CB".
        for (int i = 1; i < chars.size() && second.isNull(); ++i)
            if (!taken.contains(chars[i])) second = chars[i];
        // If its letters are used up, a digit from 1 to 9 is taken: of two captions "AB", the
        // second gets "A1". Past 9 the caption goes without a tip.
        for (char d = '1'; d <= '9' && second.isNull(); ++d)
            if (!taken.contains(QLatin1Char(d))) second = QLatin1Char(d);
        if (second.isNull()) {
            tips.append(QString());
            continue;
        }
        taken.insert(second);
        tips.append(QString(first) + second);
    }
    return tips;
}

namespace {

QLabel* keyTipLabel(const QString& text, QWidget* parent) {
    auto* tip = new QLabel(text, parent);
    tip->setObjectName(QStringLiteral("keyTip"));
    tip->setStyleSheet(QStringLiteral("background: #303030; color: white; padding: 0 2px;"));
    // A click on the label goes through to the button or tab under it.
    tip->setAttribute(Qt::WA_TransparentForMouseEvents);
    tip->adjustSize();
    return tip;
}

// The caption a command's tip is made from: the button's action, else its text or tooltip, else
// the box's accessible name.
QString tipCaption(QWidget* w) {
    if (auto* b = qobject_cast<QToolButton*>(w)) {
        QString caption = plainCaption(b->defaultAction() ? b->defaultAction()->text() : b->text());
        return caption.isEmpty() ? plainCaption(b->toolTip()) : caption;
    }
    return plainCaption(w->accessibleName());
}

}  // namespace

// Clears tab tips, command tips and typed characters in either case, so it also serves to reset
// the mode. With true it starts again at the first stage, the tips of the visible tabs.
void Ribbon::setKeyTipsVisible(bool visible) {
    keyTipMode_ = visible;
    qDeleteAll(tipLabels_);
    tipLabels_.clear();
    for (const CommandTip& t : commandTips_) delete t.label;
    commandTips_.clear();
    typedTip_.clear();
    if (!visible) return;
    for (int i = 0; i < tabs_.size(); ++i) {
        if (!tabBar_->isTabVisible(i) || tabs_[i]->keyTip().isEmpty()) continue;
        QLabel* tip = keyTipLabel(tabs_[i]->keyTip(), this);
        tip->setAccessibleDescription(tabs_[i]->caption());
        // Under the tab's caption, which stays legible.
        const QRect r = tabBar_->tabRect(i);
        tip->move(tabBar_->mapTo(this, QPoint(r.center().x(), r.bottom())) -
                  QPoint(tip->width() / 2, tip->height() / 2));
        tip->show();
        tipLabels_.append(tip);
    }
}

QStringList Ribbon::commandKeyTips() const {
    QStringList tips;
    for (const CommandTip& t : commandTips_) tips.append(t.tip);
    return tips;
}

namespace {

// The commands of a group that take key tips: buttons, text and spin boxes, the launcher.
void addTipTargets(RibbonGroup* g, QList<QWidget*>& targets) {
    for (QWidget* w : g->items())
        if (qobject_cast<QToolButton*>(w) || qobject_cast<QLineEdit*>(w) ||
            qobject_cast<QAbstractSpinBox*>(w))
            targets.append(w);
    if (g->launcher()) targets.append(g->launcher());
}

}  // namespace

void Ribbon::showCommandTips(RibbonTab* tab) {
    // Clears the earlier stage and leaves the mode; showTips() turns it on again once the new
    // targets are known.
    setKeyTipsVisible(false);
    if (!tab) return;
    // A page shown for the first time lays out now, so the tips sit on their commands.
    if (tab->layout()) tab->layout()->activate();
    QList<QWidget*> targets;
    for (RibbonGroup* g : tab->groups()) {
        if (g->groupSize() == RibbonGroup::GroupSize::Collapsed) {
            // A folded group's commands are in a closed popup, so its button gets a tip and the
            // commands get theirs in showGroupTips().
            if (g->collapsedButton()) targets.append(g->collapsedButton());
            continue;
        }
        addTipTargets(g, targets);
    }
    showTips(targets, this);
}

void Ribbon::showGroupTips(RibbonGroup* group) {
    setKeyTipsVisible(false);
    QWidget* popup = group ? group->collapsedPopup() : nullptr;
    // Without an open popup there is nothing to put tips on, and key tip mode stays off.
    if (!popup || !popup->isVisible()) return;
    QList<QWidget*> targets;
    addTipTargets(group, targets);
    // The labels become children of the popup, as labels of the ribbon would lie beneath that
    // window.
    showTips(targets, popup);
}

void Ribbon::showTips(const QList<QWidget*>& targets, QWidget* host) {
    // Set even if no tip can be placed below. commandTips_ is then empty, and the next key is
    // treated as in the tab stage.
    keyTipMode_ = true;
    QStringList captions;
    for (QWidget* w : targets) captions.append(tipCaption(w));
    // Tips are given before hidden targets are skipped, so a command's letters do not change when
    // a neighbour is hidden.
    const QStringList tips = AssignKeyTips(captions);
    for (int i = 0; i < targets.size(); ++i) {
        QWidget* w = targets[i];
        if (tips[i].isEmpty() || !w->isVisibleTo(host)) continue;
        QLabel* label = keyTipLabel(tips[i], host);
        // A screen reader reads the tip with the command it runs.
        label->setAccessibleDescription(captions[i]);
        // Under a large button's caption; on a small one's icon, so its caption stays legible.
        auto* button = qobject_cast<QToolButton*>(w);
        const bool small = button && button->toolButtonStyle() == Qt::ToolButtonTextBesideIcon;
        const QPoint at =
            w->mapTo(host, small ? QPoint(0, w->height()) : QPoint(w->width() / 2, w->height()));
        // For a large button 60 by 70 and a label 12 by 16 this is (30, 70) - (6, 10) = (24, 60).
        // On a small button 20 high it is (0, 20) - (0, 10) = (0, 10).
        label->move(at - QPoint(small ? 0 : label->width() / 2, label->height() / 2 + 2));
        label->show();
        label->raise();
        commandTips_.append({tips[i], w, label});
    }
}

void Ribbon::runTipTarget(QWidget* target) {
    // The tips go before the target acts, so none are left over a menu or dialog. This also
    // empties commandTips_, so the target has to be passed in as a pointer of its own.
    setKeyTipsVisible(false);
    if (!target || !target->isEnabled()) return;
    if (qobject_cast<QLineEdit*>(target) || qobject_cast<QAbstractSpinBox*>(target)) {
        // A field is not run but made ready for typing, with its old value selected so that the
        // first key replaces it.
        target->setFocus(Qt::ShortcutFocusReason);
        if (auto* edit = qobject_cast<QLineEdit*>(target)) edit->selectAll();
        if (auto* spin = qobject_cast<QAbstractSpinBox*>(target)) spin->selectAll();
        return;
    }
    auto* button = qobject_cast<QToolButton*>(target);
    if (!button) return;
    // A folded group opens its popup, which shows the tips of the group's commands.
    if (auto* group = qobject_cast<RibbonGroup*>(button->parentWidget());
        group && group->collapsedButton() == button) {
        QTimer::singleShot(0, group, [this, group, button] {
            // The click handler shows the popup before click() returns, which showGroupTips()
            // depends on, as it does nothing for a hidden popup.
            button->click();
            showGroupTips(group);
        });
        return;
    }
    // As a click, on the next turn of the event loop: the key's own handling is over first.
    QTimer::singleShot(0, button, [this, button] {
        // showMenu() comes back only when the menu has closed, so the focus is returned after the
        // choice was made.
        if (button->menu() && button->popupMode() == QToolButton::InstantPopup)
            button->showMenu();
        else
            button->click();
        returnFocus();
    });
}

// Handles a key while command tips are shown; true means the key is used up and does not reach the
// focused widget. Escape goes one stage back, to the tab tips.
bool Ribbon::commandTipKey(QKeyEvent* key) {
    if (key->key() == Qt::Key_Escape) {
        setKeyTipsVisible(true);
        return true;
    }
    const QString letter = key->text().toUpper();
    // A key that gives no single letter or digit, such as an arrow, leaves the mode and is passed
    // on to do its normal work.
    if (letter.size() != 1 || !letter[0].isLetterOrNumber()) {
        setKeyTipsVisible(false);
        return false;
    }
    // Characters add up over several presses. With the tips "CU", "CO" and "P", typing C hides "P"
    // and waits, and U then runs the first.
    typedTip_ += letter;
    QPointer<QWidget> exact;
    bool prefix = false;
    for (const CommandTip& t : commandTips_) {
        if (t.tip == typedTip_) exact = t.target;
        const bool starts = t.tip.startsWith(typedTip_);
        prefix = prefix || (starts && t.tip != typedTip_);
        t.label->setVisible(starts);
    }
    if (exact) {
        runTipTarget(exact);
    } else if (!prefix) {
        // Nothing starts with what was typed, so the mode ends. The key is still used up and does
        // not end up as text in the document.
        setKeyTipsVisible(false);
    }
    return true;
}

void Ribbon::fitTabs() {
    const int width = pages_->width();
    // There is no width to fit before the pages are laid out; the resize or show event that
    // follows calls this again.
    if (width <= 0) return;
    for (RibbonTab* t : tabs_) t->fitToWidth(width);
}

// Sees the events of the whole application, so it sorts out quickly what is not its concern. It
// fits the tabs when the pages change size, returns the focus after clicks in the ribbon, and
// drives the key tips: Alt, then a tab's key, then the command's keys.
bool Ribbon::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == pages_ && (type == QEvent::Resize || type == QEvent::Show)) {
        fitTabs();
        // The event goes on to the pages, which still need it for their own layout.
        return false;
    }
    if (type == QEvent::MouseButtonRelease) {
        // A click on a tab, a button or a gallery leaves the keyboard where the author works.
        if (auto* clicked = qobject_cast<QWidget*>(watched); clicked && ownsWidget(clicked))
            returnFocusLater();
        return false;
    }
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // The window's keys, and those of a folded group's popup.
    if (!widget || (widget->window() != window() && !ownsWidget(widget))) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (type == QEvent::KeyPress) {
        // Comes before the other key handling, so that Escape and letters go to the command tips
        // even while the search box has the focus.
        if (keyTipMode_ && !commandTips_.isEmpty()) return commandTipKey(key);
        // Escape in the command search gives the keyboard back to the document.
        if (watched == searchBox_ && key->key() == Qt::Key_Escape && !keyTipMode_ &&
            !(completer_->popup() && completer_->popup()->isVisible())) {
            searchBox_->clear();
            leaveSearch();
            return true;
        }
        if (keyTipMode_) {
            const QString letter = key->text().toUpper();
            // The tab tips end with this key whatever it is; showCommandTips() below starts the
            // next stage. A key that fits no tab is passed on, except Escape.
            setKeyTipsVisible(false);
            // Tested before the tabs, so Q is reserved for the search box and a tab should not
            // have it as its key tip.
            if (letter == QLatin1String("Q")) {
                searchBox_->setFocus();
                return true;
            }
            for (int i = 0; i < tabs_.size(); ++i)
                if (tabBar_->isTabVisible(i) && !letter.isEmpty() && tabs_[i]->keyTip() == letter) {
                    // The page has to be current before its tips are made, because showTips()
                    // skips widgets that are not visible in the ribbon. Tab tips are compared with
                    // this one key, so they have to be single characters.
                    tabBar_->setCurrentIndex(i);
                    showCommandTips(tabs_[i]);
                    return true;
                }
            return key->key() == Qt::Key_Escape;
        }
        // Another key pressed while Alt is held clears the flag, so a shortcut such as Alt+F4 does
        // not bring up the tips on release.
        altAlone_ = key->key() == Qt::Key_Alt && !key->isAutoRepeat();
        return false;
    }
    if (key->key() == Qt::Key_Alt && altAlone_ && !key->isAutoRepeat()) {
        altAlone_ = false;
        // Tips appear when Alt is released, not when it is pressed, since only then is it known
        // that it was pressed alone.
        setKeyTipsVisible(!keyTipMode_);
        return true;
    }
    return false;
}

}  // namespace fxn::ui
