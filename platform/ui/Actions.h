// The command registry of a window: QActions by name with their category, caption, hint, icon
// index, shortcut, radio group, auto-check flag, execute handler and update predicate. Menus,
// ribbons and toolbars refer to the actions; the update predicates run together, once, on a zero
// timer after each burst of events. An action's screen tip is its hint (else its caption) and,
// when it has one, its first key in brackets ("Save (Ctrl+S)"); it follows later changes of
// caption and keys unless somebody else set a tip of their own.
#pragma once

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

class QAction;
class QActionGroup;
class QWidget;

namespace fxn::ui {

// The description of one action.
struct ActionSpec {
    QString name;
    QString category;
    QString caption;
    QString hint;
    int imageIndex = -1;
    QList<QKeySequence> shortcuts;
    int radioGroup = 0;  // 0: none; actions of one group check one member at a time
    bool autoCheck = false;
    bool checked = false;
    bool enabled = true;
};

// The state an update predicate sets.
struct ActionState {
    bool enabled = true;
    // Set only by predicates that also decide the check mark.
    bool checkKnown = false;
    bool checked = false;
};

using ActionHandler = std::function<void()>;
using UpdatePredicate = std::function<void(ActionState&)>;

class ActionRegistry : public QObject {
    Q_OBJECT

public:
    explicit ActionRegistry(QObject* parent = nullptr);
    ~ActionRegistry() override;

    // Adds an action; a name already present is replaced in place (same QAction). Without an
    // execute handler the action has nothing to run (it only opens a menu or is checked).
    QAction* add(const ActionSpec& spec, ActionHandler execute = {}, UpdatePredicate update = {});
    // The action of that name, or nullptr.
    QAction* action(const QString& name) const;
    const ActionSpec* spec(const QString& name) const;
    // Names in the order they were added.
    const QStringList& names() const { return order_; }
    QList<QAction*> actions() const;
    // Replaces the execute handler or the update predicate of an action.
    void setHandler(const QString& name, ActionHandler execute);
    void setUpdate(const QString& name, UpdatePredicate update);
    bool hasHandler(const QString& name) const;

    // Runs every update predicate now.
    void updateAll();
    // Asks for one updateAll on a zero timer; many requests before it runs give one run.
    void scheduleUpdate();
    bool updatePending() const { return pending_; }
    // Schedules an update after every user input event of the application (keys, mouse, focus,
    // window activation).
    void watchApplicationEvents();

    // Makes the shortcuts of every action work in the widget (adds the actions to it, and those
    // added later).
    void attachTo(QWidget* widget);
    // Runs the enabled action that has the key among its shortcuts; false when none has.
    bool triggerShortcut(const QKeySequence& key);
    // The screen tip of an action as the registry makes it.
    static QString screenTip(const QAction& action, const QString& hint);

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // Before the predicates of an updateAll run: what they all read can be taken once here.
    void aboutToUpdate();
    void updated();

private:
    struct Entry {
        ActionSpec spec;
        QAction* action = nullptr;
        ActionHandler execute;
        UpdatePredicate update;
        // The screen tip last set by the registry.
        QString tip;
    };
    void refreshTip(const QString& name);
    Entry* entry(const QString& name);
    QActionGroup* group(int radioGroup);

    QHash<QString, Entry> entries_;
    QStringList order_;
    QHash<int, QActionGroup*> groups_;
    QList<QPointer<QWidget>> attached_;
    bool pending_ = false;
    bool watching_ = false;
};

}  // namespace fxn::ui
