// The server's event hub.
#include "server/Fxn.Svr.Services.Events.h"

#include "platform/container/Container.h"

namespace fxn::svr {

namespace svr_services_events {
void RegisterTypes(fxn::container::Container& aContainer) {
    aContainer.registerSingleton<IFxnSvrServiceEvents, TFxnSvrServiceEvents>(
        "TFxnSvrServiceEvents");
}
}  // namespace svr_services_events

}  // namespace fxn::svr
