// The command registry: actions by name, handlers and a deferred update of their states.
#include "platform/ui/Actions.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace fxn::ui {

ActionRegistry::ActionRegistry(QObject* parent) : QObject(parent) {}

ActionRegistry::~ActionRegistry() {
    if (watching_ && qApp) qApp->removeEventFilter(this);
}

ActionRegistry::Entry* ActionRegistry::entry(const QString& name) {
    const auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : &*it;
}

QActionGroup* ActionRegistry::group(int radioGroup) {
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
        connect(a, &QAction::triggered, this, [this, name]() {
            Entry* current = entry(name);
            if (current && current->execute) current->execute();
            scheduleUpdate();
        });
    }
    e->spec = spec;
    e->execute = std::move(execute);
    e->update = std::move(update);
    QAction* a = e->action;
    a->setText(spec.caption);
    a->setToolTip(spec.hint.isEmpty() ? QString(spec.caption).remove(QLatin1Char('&')) : spec.hint);
    a->setStatusTip(spec.hint);
    a->setShortcuts(spec.shortcuts);
    a->setCheckable(spec.autoCheck || spec.radioGroup != 0 || spec.checked);
    if (spec.radioGroup != 0) group(spec.radioGroup)->addAction(a);
    a->setChecked(spec.checked);
    a->setEnabled(spec.enabled);
    a->setProperty("imageIndex", spec.imageIndex);
    a->setProperty("category", spec.category);
    return a;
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
    pending_ = false;
    for (const QString& name : order_) {
        Entry& e = entries_[name];
        if (!e.update) continue;
        ActionState state;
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

bool ActionRegistry::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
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

void ActionRegistry::attachTo(QWidget* widget) const {
    for (const QString& name : order_) {
        QAction* a = entries_.value(name).action;
        if (!a->shortcuts().isEmpty()) widget->addAction(a);
    }
}

}  // namespace fxn::ui
