// The program's half of the shared routines: the registry of frames and the broadcast of window
// messages (FXN_MSG_* of u_Fxn_Utils) to every open form and registered frame, as Qt events.
#pragma once

#include <cstdint>
#include <QEvent>

class QWidget;

namespace fxn {

// The event a broadcast delivers: the message number and its two parameters.
class TFxnBroadcastEvent : public QEvent {
public:
    TFxnBroadcastEvent(int aMsg, std::intptr_t aWParam, std::intptr_t aLParam)
        : QEvent(EventType()), Msg(aMsg), WParam(aWParam), LParam(aLParam) {}
    // The event type of every broadcast (registered once).
    static QEvent::Type EventType();
    const int Msg;
    const std::intptr_t WParam;
    const std::intptr_t LParam;
};

// Delivers the message synchronously to every top-level widget but aSkipForm, in the
// application's order, then to every registered frame that still exists and is not aSkipFrame.
void SendMessageToAllForms(int aMsg, std::intptr_t aWParam, std::intptr_t aLParam,
                           QWidget* aSkipFrame = nullptr, QWidget* aSkipForm = nullptr);
// The same recipients; the event is posted to each one's queue.
void PostMessageToAllForms(int aMsg, std::intptr_t aWParam, std::intptr_t aLParam,
                           QWidget* aSkipFrame = nullptr, QWidget* aSkipForm = nullptr);

// The registered frames (not owned): a frame adds itself when made and removes itself when it
// goes; a frame destroyed without removing itself is skipped.
int IndexOfRegisteredFrame(const QWidget* aFrame);
void RegisterFrame(QWidget* aFrame, bool doUnregister = false);

}  // namespace fxn
