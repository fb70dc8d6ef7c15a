// Frame registry and broadcasts of window messages.
#include "core/Fxn.Cli.FormBroadcast.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <vector>

namespace fxn {

namespace {

// Holds the list of registered frames and delivers a numbered message to the top-level widgets and
// then to those frames, either at once or through the event queue. Both ways share one routine
// that collects the recipients and calls a delivery function for each. The list holds weak
// pointers, so a destroyed frame reads as null and its entry stays until the next RegisterFrame
// call removes it.
std::vector<QPointer<QWidget>>& frames() {
    static std::vector<QPointer<QWidget>> list;
    return list;
}

template <class Deliver>
void broadcast(QWidget* skipFrame, QWidget* skipForm, Deliver deliver) {
    // Copies first: a recipient may open or close windows while it handles the message.
    const QWidgetList forms = QApplication::topLevelWidgets();
    // Weak pointers again, because one recipient may destroy another before its turn; the loop
    // below then skips it.
    std::vector<QPointer<QWidget>> targets;
    for (QWidget* w : forms)
        if (w != skipForm) targets.emplace_back(w);
    for (const QPointer<QWidget>& f : frames())
        if (f && f != skipFrame) targets.push_back(f);
    for (const QPointer<QWidget>& t : targets)
        if (t) deliver(t.data());
}

}  // namespace

QEvent::Type TFxnBroadcastEvent::EventType() {
    // registerEventType hands out a new number on each call, so the first one is kept for
    // receivers to compare with.
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void SendMessageToAllForms(int aMsg, std::intptr_t aWParam, std::intptr_t aLParam,
                           QWidget* aSkipFrame, QWidget* aSkipForm) {
    broadcast(aSkipFrame, aSkipForm, [&](QWidget* w) {
        // sendEvent does not take ownership and returns once the event is handled, so a local
        // event is enough.
        TFxnBroadcastEvent e(aMsg, aWParam, aLParam);
        QApplication::sendEvent(w, &e);
    });
}

void PostMessageToAllForms(int aMsg, std::intptr_t aWParam, std::intptr_t aLParam,
                           QWidget* aSkipFrame, QWidget* aSkipForm) {
    broadcast(aSkipFrame, aSkipForm, [&](QWidget* w) {
        // The queue takes ownership and deletes the event after delivery, so each recipient needs
        // its own heap object.
        QApplication::postEvent(w, new TFxnBroadcastEvent(aMsg, aWParam, aLParam));
    });
}

int IndexOfRegisteredFrame(const QWidget* aFrame) {
    // A destroyed frame's entry compares equal to null, so a null argument would otherwise find
    // it.
    if (!aFrame) return -1;
    auto& list = frames();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i] == aFrame) return static_cast<int>(i);
    return -1;
}

void RegisterFrame(QWidget* aFrame, bool doUnregister) {
    auto& list = frames();
    // Frames destroyed without unregistering leave empty entries; drop them on the way.
    std::erase_if(list, [](const QPointer<QWidget>& p) { return p.isNull(); });
    // Looked up after the clean-up, since removing entries shifts the positions that the erase
    // below relies on.
    const int at = IndexOfRegisteredFrame(aFrame);
    if (doUnregister) {
        if (at >= 0) list.erase(list.begin() + at);
    } else if (aFrame && at < 0) {
        list.emplace_back(aFrame);
    }
}

}  // namespace fxn
