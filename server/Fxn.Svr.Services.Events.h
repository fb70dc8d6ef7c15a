// The server's event hub: client activity and log messages, as multicast events made on first
// use. Nothing in the server listens to them; a host may.
#pragma once

#include <QString>

#include "server/Fxn.Svr.Services.h"
#include "platform/container/Events.h"

namespace fxn::container {
class Container;
}

namespace fxn::svr {

// The values rise with severity, so levels can be compared by number: slvWarning (3) is above
// slvInfo (2).
enum class TFxnSvrLogLevel {
    slvDebug = 0,
    slvVerbose = 1,
    slvInfo = 2,
    slvWarning = 3,
    slvError = 4
};

// Each method returns a reference to the event itself, so the same call serves for subscribing and
// for raising. The connection registry raises OnLog first and then the specific event.
class IFxnSvrServiceEvents : public virtual IFxnSvrService {
public:
    virtual fxn::container::Event<QString>& OnClientConnected() = 0;
    virtual fxn::container::Event<QString>& OnClientDisconnected() = 0;
    // The arguments are the client id, then the user name.
    virtual fxn::container::Event<QString, QString>& OnClientLoggedIn() = 0;
    virtual fxn::container::Event<TFxnSvrLogLevel, QString>& OnLog() = 0;
};

// The getters go through LazyEvent, so raising an event also makes it, even when nobody has
// subscribed.
class TFxnSvrServiceEvents : public TFxnSvrService, public IFxnSvrServiceEvents {
public:
    FXN_CLASS_NAME(TFxnSvrServiceEvents)

    fxn::container::Event<QString>& OnClientConnected() override {
        return FOnClientConnected.get();
    }
    fxn::container::Event<QString>& OnClientDisconnected() override {
        return FOnClientDisconnected.get();
    }
    fxn::container::Event<QString, QString>& OnClientLoggedIn() override {
        return FOnClientLoggedIn.get();
    }
    fxn::container::Event<TFxnSvrLogLevel, QString>& OnLog() override { return FOnLog.get(); }

private:
    // The events live inside this object, so a reference taken from a getter must not be used
    // after the service is destroyed.
    fxn::container::LazyEvent<QString> FOnClientConnected;
    fxn::container::LazyEvent<QString> FOnClientDisconnected;
    fxn::container::LazyEvent<QString, QString> FOnClientLoggedIn;
    fxn::container::LazyEvent<TFxnSvrLogLevel, QString> FOnLog;
};

namespace svr_services_events {
void RegisterTypes(fxn::container::Container& aContainer);
}

}  // namespace fxn::svr
