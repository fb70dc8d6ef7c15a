// The program's half of the shared routines: the registry of frames and the broadcast of window
// messages (TFxnBroadcastMessage of u_Fxn_Utils, where each message says what it carries) to
// every open form and registered frame, as Qt events.
#pragma once

#include <cstdint>
#include <utility>
#include <QEvent>
#include <QVariant>

#include "core/base/u_Fxn_Utils.h"

class QWidget;

namespace fxn {

// The event a broadcast delivers: the message number, its two integer parameters (flags and
// counts only) and, for a message that carries data, the data as a typed value (the event owns
// it, so a posted event that is never delivered leaks nothing).
class TFxnBroadcastEvent : public QEvent {
public:
    TFxnBroadcastEvent(int aMsg, std::intptr_t aWParam, std::intptr_t aLParam,
                       QVariant aPayload = {})
        : QEvent(EventType()),
          Msg(aMsg),
          WParam(aWParam),
          LParam(aLParam),
          Payload(std::move(aPayload)) {}
    TFxnBroadcastEvent(int aMsg, QVariant aPayload)
        : TFxnBroadcastEvent(aMsg, 0, 0, std::move(aPayload)) {}
    // The event type of every broadcast (registered once).
    static QEvent::Type EventType();
    const int Msg;
    const std::intptr_t WParam;
    const std::intptr_t LParam;
    const QVariant Payload;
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
