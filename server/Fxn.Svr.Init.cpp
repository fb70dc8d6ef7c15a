// The server library's registration list.
#include "server/Fxn.Svr.Init.h"

#include "core/base/Fxn.Services.DebugLogging.h"
#include "core/base/Fxn.Services.FileLocking.h"
#include "core/base/Fxn.Services.Files.h"
#include "core/base/Fxn.Services.ResourceLocking.h"
#include "core/base/Fxn.Services.Settings.h"
#include "core/base/Fxn.Services.Xml.h"
#include "server/Fxn.Services.Database.h"
#include "server/Fxn.Svr.Options.Global.h"
#include "server/Fxn.Svr.Remoting.Server.h"
#include "server/Fxn.Svr.Services.Application.Dll.h"
#include "server/Fxn.Svr.Services.Connections.h"
#include "server/Fxn.Svr.Services.Events.h"
#include "server/Fxn.Svr.Services.Migrations.V4ToV5.h"
#include "server/Fxn.Svr.Services.Migrations.V5ToV6.h"
#include "server/Fxn.Svr.Services.Migrations.V6ToV7.h"
#include "server/Fxn.Svr.Services.Migrations.h"

namespace fxn::svr {

// Fills the container the server's objects are later resolved from. Most units bring a
// RegisterTypes function, called here in turn; the application service, the connections service
// and the remoting server are registered directly. Nothing is resolved here, only registered, and
// the container is built once at the end.
void TFxnSvrInit::BuildDiContainer(container::Container& c) {
    svr_options_global::RegisterTypes(c);
    services_database::RegisterTypes(c);
    services_debuglogging::RegisterTypes(c);
    services_filelocking::RegisterTypes(c);
    services_files::RegisterTypes(c);
    services_resourcelocking::RegisterTypes(c);
    services_settings::RegisterTypes(c);
    services_xml::RegisterTypes(c);
    // Registered under its interface: code that asks for IFxnSvrServiceApplication gets this
    // class.
    c.registerSingleton<IFxnSvrServiceApplication, TFxnSvrServiceApplicationDll>(
        "TFxnSvrServiceApplicationDll");
    c.registerSingleton<IFxnSvrServiceConnections, TFxnSvrServiceConnections>(
        "TFxnSvrServiceConnections");
    svr_services_events::RegisterTypes(c);
    svr_services_migrations::RegisterTypes(c);
    svr_services_migrations_v4tov5::RegisterTypes(c);
    svr_services_migrations_v5tov6::RegisterTypes(c);
    svr_services_migrations_v6tov7::RegisterTypes(c);
    // Has no interface of its own here, so it is resolved by its class, as the project service
    // does.
    c.registerSingleton<TFxnSvrRemotingServer, TFxnSvrRemotingServer>("TFxnSvrRemotingServer");
    // Stays last: a new registration belongs above it.
    c.build();
}

}  // namespace fxn::svr
