// The server's event hub.
#include "server/Fxn.Svr.Services.Events.h"

#include "platform/container/Container.h"

namespace fxn::svr {

void RegisterTypes_Events(fxn::container::Container& aContainer) {
    aContainer.registerSingleton<IFxnSvrServiceEvents, TFxnSvrServiceEvents>("TFxnSvrServiceEvents");
}

}  // namespace fxn::svr
