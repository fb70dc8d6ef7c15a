// The command registry: actions by name, handlers and a deferred update of their states.
#include "platform/ui/Actions.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QEvent>
#include <QKeySequence>
#include <QTimer>
#include <QWidget>

namespace fxn::ui {

// Keeps one QAction per name and carries each trigger to the handler stored under that name. add()
// fills entries_ and order_ together, so loops over order_ can count on finding an entry. A
// trigger runs the handler and asks for an update; scheduleUpdate() folds such requests into one
// zero-timer run by means of pending_. updateAll() then lets the predicates write enabled and
// check states back to the actions. Watched application events feed the same path.
ActionRegistry::ActionRegistry(QObject* parent) : QObject(parent) {}

ActionRegistry::~ActionRegistry() {
    if (watching_ && qApp) qApp->removeEventFilter(this);
}

// Use the pointer at once: it leads into the hash, where a later insertion may move the entries.
ActionRegistry::Entry* ActionRegistry::entry(const QString& name) {
    const auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : &*it;
}

QActionGroup* ActionRegistry::group(int radioGroup) {
    // operator[] stores a null pointer for a new number, and the reference lets the new group take
    // its place.
    QActionGroup*& g = groups_[radioGroup];
    if (!g) {
        g = new QActionGroup(this);
        g->setExclusive(true);
    }
    return g;
}

QAction* ActionRegistry::add(const ActionSpec& spec, ActionHandler execute,
                             UpdatePredicate update) {
    Entry* e = entry(spec.name);
    if (!e) {
        Entry fresh;
        fresh.action = new QAction(this);
        fresh.action->setObjectName(spec.name);
        e = &*entries_.insert(spec.name, std::move(fresh));
        order_.append(spec.name);
        QAction* a = e->action;
        const QString name = spec.name;
        // Captures the name, not the entry, so a handler replaced by setHandler() or a second
        // add() is the one that runs.
        connect(a, &QAction::triggered, this, [this, name]() {
            Entry* current = entry(name);
            if (current && current->execute) current->execute();
            scheduleUpdate();
        });
        connect(a, &QAction::changed, this, [this, name]() { refreshTip(name); });
        for (const QPointer<QWidget>& w : attached_)
            if (w) w->addAction(a);
    }
    // Must precede the setters below: setText() and setShortcuts() emit changed, and refreshTip()
    // then reads the hint from this spec.
    e->spec = spec;
    e->execute = std::move(execute);
    e->update = std::move(update);
    QAction* a = e->action;
    // The registry's tip again, also over one set by somebody else before.
    e->tip.clear();
    a->setText(spec.caption);
    a->setStatusTip(spec.hint);
    a->setShortcuts(spec.shortcuts);
    // A spec that starts checked becomes checkable even without autoCheck or a radio group.
    a->setCheckable(spec.autoCheck || spec.radioGroup != 0 || spec.checked);
    // Joins the group before setChecked(), so that the group sees the new mark and clears the
    // former member's.
    if (spec.radioGroup != 0) group(spec.radioGroup)->addAction(a);
    a->setChecked(spec.checked);
    a->setEnabled(spec.enabled);
    a->setProperty("imageIndex", spec.imageIndex);
    a->setProperty("category", spec.category);
    // Needed when the setters changed nothing and so emitted no signal, as when the same spec is
    // added again.
    refreshTip(spec.name);
    return a;
}

QString ActionRegistry::screenTip(const QAction& action, const QString& hint) {
    // Without a hint, "&Save" with Ctrl+S gives "Save (Ctrl+S)".
    QString tip = hint.isEmpty() ? QString(action.text()).remove(QLatin1Char('&')) : hint;
    const QKeySequence key = action.shortcut();
    if (!key.isEmpty()) tip += QStringLiteral(" (%1)").arg(key.toString(QKeySequence::NativeText));
    return tip;
}

void ActionRegistry::refreshTip(const QString& name) {
    Entry* e = entry(name);
    if (!e || !e->action) return;
    QAction* a = e->action;
    // A tip somebody else set after the registry's stays.
    const QString current = a->toolTip();
    if (!e->tip.isEmpty() && current != e->tip) return;
    const QString tip = screenTip(*a, e->spec.hint);
    // Stored before setToolTip(), whose changed signal calls this method again; the nested call
    // then finds the tips equal and stops.
    e->tip = tip;
    if (current != tip) a->setToolTip(tip);
}

QAction* ActionRegistry::action(const QString& name) const {
    const auto it = entries_.constFind(name);
    return it == entries_.cend() ? nullptr : it->action;
}

const ActionSpec* ActionRegistry::spec(const QString& name) const {
    const auto it = entries_.constFind(name);
    return it == entries_.cend() ? nullptr : &it->spec;
}

QList<QAction*> ActionRegistry::actions() const {
    QList<QAction*> result;
    result.reserve(order_.size());
    for (const QString& name : order_) result.append(entries_.value(name).action);
    return result;
}

void ActionRegistry::setHandler(const QString& name, ActionHandler execute) {
    if (Entry* e = entry(name)) e->execute = std::move(execute);
}

void ActionRegistry::setUpdate(const QString& name, UpdatePredicate update) {
    if (Entry* e = entry(name)) e->update = std::move(update);
}

bool ActionRegistry::hasHandler(const QString& name) const {
    const auto it = entries_.constFind(name);
    return it != entries_.cend() && bool(it->execute);
}

void ActionRegistry::updateAll() {
    // Cleared first, so a request made by a predicate or listener during the run gets a run of its
    // own. A timer still waiting from before a direct call finds false and does nothing.
    pending_ = false;
    emit aboutToUpdate();
    for (const QString& name : order_) {
        Entry& e = entries_[name];
        if (!e.update) continue;
        ActionState state;
        // Starts from the present state, so a predicate that leaves enabled alone keeps it; the
        // check mark moves only with checkKnown.
        state.enabled = e.action->isEnabled();
        e.update(state);
        e.action->setEnabled(state.enabled);
        if (state.checkKnown) e.action->setChecked(state.checked);
    }
    emit updated();
}

void ActionRegistry::scheduleUpdate() {
    if (pending_) return;
    pending_ = true;
    QTimer::singleShot(0, this, [this]() {
        if (pending_) updateAll();
    });
}

void ActionRegistry::watchApplicationEvents() {
    if (watching_ || !qApp) return;
    watching_ = true;
    qApp->installEventFilter(this);
}

// Only observes: the base class answers false, so the event goes on to its receiver.
bool ActionRegistry::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        // A key's release changes nothing a command reads: its press refreshed them already.
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::FocusIn:
        case QEvent::WindowActivate:
        case QEvent::Shortcut:
            if (!pending_) scheduleUpdate();
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

bool ActionRegistry::triggerShortcut(const QKeySequence& key) {
    if (key.isEmpty()) return false;
    for (const QString& name : order_) {
        QAction* a = entries_.value(name).action;
        // A disabled action does not end the search; of several enabled ones with the key, the
        // first added runs.
        if (a->isEnabled() && a->shortcuts().contains(key)) {
            a->trigger();
            return true;
        }
    }
    return false;
}

void ActionRegistry::attachTo(QWidget* widget) {
    // Every action, so that keys given later work too; actions added later join as well.
    for (const QString& name : order_) widget->addAction(entries_.value(name).action);
    attached_.append(widget);
}

}  // namespace fxn::ui
