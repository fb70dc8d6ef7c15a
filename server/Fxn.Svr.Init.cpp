// The server library's registration list.
#include "server/Fxn.Svr.Init.h"

#include "server/Fxn.Svr.Remoting.Server.h"
#include "server/Fxn.Svr.Services.Application.Dll.h"
#include "server/Fxn.Svr.Services.Connections.h"

namespace fxn::svr {

void TFxnSvrInit::BuildDiContainer(container::Container& c) {
    c.registerSingleton<IFxnSvrServiceApplication, TFxnSvrServiceApplicationDll>(
        "TFxnSvrServiceApplicationDll");
    c.registerSingleton<IFxnSvrServiceConnections, TFxnSvrServiceConnections>(
        "TFxnSvrServiceConnections");
    c.registerSingleton<TFxnSvrRemotingServer, TFxnSvrRemotingServer>("TFxnSvrRemotingServer");
    c.build();
}

}  // namespace fxn::svr
