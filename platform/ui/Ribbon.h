// The ribbon: a "File" button that opens a backstage page, tabs with key tips (contextual tabs
// shown by their context), groups of large, small, split, drop-down and check buttons, text and
// spin boxes and galleries, a quick access toolbar whose items the user adds and removes, and a
// command search box that lists every caption with its path and runs the chosen one.
#pragma once

#include <QColor>
#include <QFrame>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QToolButton>
#include <QWidget>
#include <functional>

class QAction;
class QBoxLayout;
class QCompleter;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QSpinBox;
class QStackedWidget;
class QStringListModel;
class QTabBar;
class QToolBar;
class QToolButton;
class QVBoxLayout;
class QHBoxLayout;

namespace fxn::ui {

// A button of the ribbon, its backstage or a folded group: a class of its own, so assistive
// technology gets the ribbon's accessible interface for it (actions that return at once).
class RibbonButton : public QToolButton {
    Q_OBJECT

public:
    using QToolButton::QToolButton;
};

// A gallery of pictured items in columns (the item's data is its tag).
class Gallery : public QWidget {
    Q_OBJECT

public:
    explicit Gallery(int columns, QWidget* parent = nullptr);
    // The name a screen reader gives the gallery (its group's, menu's or page's caption).
    void setCaption(const QString& caption);
    void clear();
    // Adds an item; answers its index.
    int addItem(const QIcon& icon, const QString& caption, int tag);
    int count() const;
    int tagAt(int index) const;
    void setCurrentIndex(int index);
    int currentIndex() const;
    QListWidget* list() const { return list_; }

signals:
    void itemClicked(int tag);

private:
    QListWidget* list_;
};

// One group of a ribbon tab: its items in columns (a large item takes a column, small items stack
// three to a column) and its caption under them. Where the tab lacks room a group shrinks: first
// its large buttons become small ones, then the whole group folds into one drop-down button of
// its caption whose popup shows the group as it is.
class RibbonGroup : public QFrame {
    Q_OBJECT

public:
    enum class GroupSize { Large, Small, Collapsed };

    explicit RibbonGroup(const QString& caption, QWidget* parent = nullptr);
    ~RibbonGroup() override;
    QString caption() const;

    QToolButton* addLargeButton(QAction* action);
    QToolButton* addSmallButton(QAction* action);
    // A button that runs its action and opens the menu from its arrow.
    QToolButton* addSplitButton(QAction* action, QMenu* menu, bool large = true);
    // A button that only opens the menu.
    QToolButton* addDropDownButton(QAction* action, QMenu* menu, bool large = true);
    // A toggled button (the action is made checkable).
    QToolButton* addCheckButton(QAction* action, bool large = true);
    QLineEdit* addTextBox(const QString& caption, int width = 120);
    QSpinBox* addSpinBox(const QString& caption, int minimum, int maximum, int width = 80);
    Gallery* addGallery(int columns);
    // Starts a new column for the next small item.
    void addColumnBreak();
    // The small button in the group's bottom corner, beside its caption, that opens the
    // group's dialog: it runs the action and follows its enabled state; its name is the
    // action's caption. One per group (a second call replaces the action).
    QToolButton* setLauncher(QAction* action);
    QToolButton* launcher() const { return launcher_; }

    // The group's items in order: buttons, text boxes, spin boxes and galleries.
    const QList<QWidget*>& items() const { return items_; }
    // Called with every button the group makes (the ribbon adds its quick access menu).
    void setButtonHook(std::function<void(QToolButton*)> hook) { hook_ = std::move(hook); }

    GroupSize groupSize() const { return size_; }
    void setGroupSize(GroupSize size);
    // The width the group takes at a size (measured once until an item is added).
    int widthAt(GroupSize size);
    // The drop-down button of the collapsed group, and its popup (null while not collapsed).
    QToolButton* collapsedButton() const { return collapsedButton_; }
    QWidget* collapsedPopup() const { return popup_; }

private:
    struct Entry {
        QWidget* widget;
        bool large;
        bool breakBefore;
    };
    QToolButton* makeButton(QAction* action, bool large);
    void addSmall(QWidget* w);
    void addLarge(QWidget* w);
    void arrange();
    void styleButton(QToolButton* button, bool large);

    QLabel* caption_;
    QWidget* captionRow_;  // the caption and the launcher
    QToolButton* launcher_ = nullptr;
    QPointer<QAction> launcherAction_;
    QWidget* body_;
    QHBoxLayout* columns_;
    QList<Entry> entries_;
    bool breakNext_ = false;
    QList<QWidget*> items_;
    std::function<void(QToolButton*)> hook_;
    GroupSize size_ = GroupSize::Large;
    int widths_[3] = {-1, -1, -1};
    QToolButton* collapsedButton_ = nullptr;
    QFrame* popup_ = nullptr;
};

// The page of one tab.
class RibbonTab : public QWidget {
    Q_OBJECT

public:
    RibbonTab(const QString& caption, const QString& keyTip, int context, QWidget* parent);
    RibbonGroup* addGroup(const QString& caption);
    const QList<RibbonGroup*>& groups() const { return groups_; }
    // Shrinks groups, the last first, until the tab fits a width (every group small before any
    // folds), then gives room left over back to the first groups; a tab that does not fit even
    // folded scrolls.
    void fitToWidth(int width);
    QString caption() const { return caption_; }
    QString keyTip() const { return keyTip_; }
    // The contextual tab group it belongs to, -1 for none.
    int context() const { return context_; }
    void setContext(int context) { context_ = context; }
    void setButtonHook(std::function<void(QToolButton*)> hook) { hook_ = std::move(hook); }

private:
    QString caption_;
    QString keyTip_;
    int context_;
    QHBoxLayout* layout_;
    QList<RibbonGroup*> groups_;
    std::function<void(QToolButton*)> hook_;
};

// The "File" view: command buttons and pages on the left, the chosen page on the right. It
// covers the window below the ribbon while open.
class Backstage : public QFrame {
    Q_OBJECT

public:
    explicit Backstage(QWidget* parent = nullptr);
    QToolButton* addCommand(QAction* action);
    // Adds a page; answers its index.
    int addPage(const QString& caption, QWidget* page);
    void setCurrentPage(int index);
    int currentPage() const;
    int pageCount() const;
    QWidget* page(int index) const;
    // The command buttons and page buttons in their order.
    QList<QToolButton*> buttons() const { return buttons_; }
    QToolButton* commandButton(QAction* action) const;

signals:
    void aboutToShow();
    void closed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QVBoxLayout* left_;
    QStackedWidget* pages_;
    QList<QToolButton*> buttons_;
    QList<QToolButton*> pageButtons_;
};

// The key tips of a tab's commands, one per caption in order: a caption whose first letter or
// digit no other caption starts with gets that letter; captions sharing a first letter get it
// followed by a second character of their own (a later letter of the caption, else a digit), so
// no tip is the start of another. A caption without a letter or digit gets no tip (empty).
QStringList AssignKeyTips(const QStringList& captions);

// One hit of the command search.
struct CommandHit {
    QString caption;
    QString path;  // "Tab > Group > Menu > Caption"
    QAction* action = nullptr;
};

class Ribbon : public QFrame {
    Q_OBJECT

public:
    explicit Ribbon(QWidget* parent = nullptr);
    ~Ribbon() override;

    // Contextual tab groups: answers the index of the new context (hidden at first).
    int addContext(const QString& caption, const QColor& color);
    void setContextVisible(int context, bool visible);
    bool isContextVisible(int context) const;
    void hideAllContexts();
    int contextCount() const { return int(contexts_.size()); }

    RibbonTab* addTab(const QString& caption, const QString& keyTip, int context = -1);
    // Makes a tab part of a context (its tab shows only while the context does).
    void bindTabToContext(RibbonTab* tab, int context);
    const QList<RibbonTab*>& tabs() const { return tabs_; }
    RibbonTab* tab(const QString& caption) const;
    void setCurrentTab(RibbonTab* tab);
    RibbonTab* currentTab() const;
    // The captions of the tabs a user sees now, in order.
    QStringList visibleTabCaptions() const;

    // The "File" button and its backstage view (owned by the ribbon's window).
    QToolButton* fileButton() const { return fileButton_; }
    Backstage* backstage() const { return backstage_; }
    void setApplicationButtonText(const QString& text);
    void showBackstage();
    void hideBackstage();
    bool isBackstageVisible() const;

    // Quick access toolbar: items by action (object) name. A menu on every ribbon button offers
    // "Add to Quick Access Toolbar" or, on the toolbar, "Remove from Quick Access Toolbar".
    QToolBar* quickAccessToolbar() const { return quickAccess_; }
    // Finds an action by name for the toolbar (set by the host: its action registry).
    void setActionLookup(std::function<QAction*(const QString&)> lookup);
    bool addToQuickAccess(const QString& actionName);
    bool removeFromQuickAccess(const QString& actionName);
    QStringList quickAccessItems() const;
    void setQuickAccessItems(const QStringList& actionNames);
    // The context menu of a ribbon button for its action.
    QMenu* quickAccessMenuFor(QAction* action, bool onToolbar);

    // The document name shown beside the title.
    void setDocumentName(const QString& name);
    QString documentName() const;

    // Command search.
    QLineEdit* searchBox() const { return searchBox_; }
    // The window's other commands the search lists after the ribbon's, under their "category"
    // property ("Category > Caption"); those without a caption are left out.
    void setCommandSource(std::function<QList<QAction*>()> source) {
        commandSource_ = std::move(source);
    }
    QList<CommandHit> searchCommands(const QString& text) const;
    // Every command of the ribbon and its menus with its path, then those of the command source.
    QList<CommandHit> allCommands() const;
    // Runs the first hit of the search text; false when there is none or it is disabled.
    bool runSearch(const QString& text);

    // Key tips: a lone press and release of Alt shows the tabs' tips; the next letter picks the
    // tab with that key tip (Q: the search box) and shows the tips of the tab's commands (each
    // tip's accessible name is its letters, its description the command's caption)
    // (AssignKeyTips); typing a command's tip runs it as a click would (a drop-down opens its
    // menu, a box takes the focus, a folded group opens its popup with its commands' tips). Escape
    // goes back from the commands' tips to the tabs', and from those out; any other key leaves the
    // tip mode.
    bool keyTipsVisible() const { return keyTipMode_; }
    void setKeyTipsVisible(bool visible);
    // The tips shown on the current tab's commands (empty while the tabs' tips show).
    QStringList commandKeyTips() const;

    // The keyboard's place in the window outside the ribbon (the topic editor, a tree): the
    // last widget of the window that had the focus. A click on a tab, a button or a gallery
    // of the ribbon, and a command run from it, give the focus back there unless the command
    // moved it elsewhere (a dialog, another panel).
    QWidget* workFocus() const { return workFocus_; }
    void returnFocus();

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void currentTabChanged(RibbonTab* tab);
    void quickAccessChanged();

private:
    struct Context {
        QString caption;
        QColor color;
        bool visible = false;
    };
    void refreshTabBar();
    void fitTabs();
    void updateSearchModel(const QString& text);
    // Triggers a hit of the search once for the key press that chose it.
    void runSearchHitOnce(QAction* anAction);
    void collectMenu(QMenu* menu, const QString& path, QList<CommandHit>& out) const;
    void installButtonMenu(QToolButton* button);
    QToolButton* quickAccessButton(QAction* action) const;
    void hookWindow();
    // Gives the focus back on the next turn of the event loop, once the command is done.
    void returnFocusLater();
    // Gives the keyboard back to the document after a command of the search ran.
    void leaveSearch();
    bool ownsWidget(const QWidget* widget) const;
    void showCommandTips(RibbonTab* tab);
    // The tips of a folded group's commands in its open popup.
    void showGroupTips(RibbonGroup* group);
    void showTips(const QList<QWidget*>& targets, QWidget* host);
    // A key typed while the commands' tips show: answers whether it was taken.
    bool commandTipKey(QKeyEvent* key);
    void runTipTarget(QWidget* target);

    QToolButton* fileButton_;
    QToolBar* quickAccess_;
    QLabel* title_;
    QTabBar* tabBar_;
    QLineEdit* searchBox_;
    QCompleter* completer_;
    QStringListModel* completerModel_;
    QList<CommandHit> lastHits_;
    QStackedWidget* pages_;
    QPointer<Backstage> backstage_;
    QList<RibbonTab*> tabs_;
    QList<Context> contexts_;
    std::function<QAction*(const QString&)> lookup_;
    std::function<QList<QAction*>()> commandSource_;
    QStringList quickAccessNames_;
    QString documentName_;
    QList<QLabel*> tipLabels_;
    bool keyTipMode_ = false;
    bool altAlone_ = false;
    QPointer<QWidget> hookedWindow_;
    QPointer<QWidget> workFocus_;
    struct CommandTip {
        QString tip;
        QPointer<QWidget> target;
        QLabel* label;
    };
    QList<CommandTip> commandTips_;
    QString typedTip_;
};

}  // namespace fxn::ui
