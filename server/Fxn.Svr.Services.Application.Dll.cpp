// The server library's application service.
#include "server/Fxn.Svr.Services.Application.Dll.h"

#include <atomic>
#include <mutex>
#include "data/FxnServer_Intf.h"
#include "server/Fxn.Svr.Errors.h"
#include "server/Fxn.Svr.Remoting.Login.h"
#include "server/Fxn.Svr.Remoting.Projects.h"
#include "server/Fxn.Svr.Remoting.Server.h"

#ifndef FXN_VERSION
#define FXN_VERSION "7.0.0"
#endif

namespace fxn::svr {

namespace {
std::mutex gVersionMutex;
QString gVersion = QStringLiteral("x.x.x.x");

QString buildVersion() {
    QStringList parts = QString::fromLatin1(FXN_VERSION).split(QLatin1Char('.'));
    while (parts.size() < 4) parts << QStringLiteral("0");
    return parts.mid(0, 4).join(QLatin1Char('.'));
}
}  // namespace

QString TFxnSvrServiceApplicationDll::ProgramVersion() {
    std::lock_guard lock(gVersionMutex);
    return gVersion;
}

void TFxnSvrServiceApplicationDll::Run() {
    if (running_) return;
    {
        std::lock_guard lock(gVersionMutex);
        gVersion = buildVersion();
    }
    container::Container& c = *container_;
    TFxnSvrRemotingServer& server = c.resolve<TFxnSvrRemotingServer>();
    LogDebug(QStringLiteral("Running Local Server"));
    using remoting::Instancing;
    server.Dispatcher().Register(QString::fromLatin1(contract::kServiceLogin),
                                 Instancing::PerCall, false,
                                 [&c] { return std::make_unique<TFxnSvrRemotingLogin>(c); });
    server.Dispatcher().Register(QString::fromLatin1(contract::kServiceProjects),
                                 Instancing::Singleton, true,
                                 [&c] { return std::make_unique<TFxnSvrRemotingProjects>(c); });
    running_ = true;
}

void TFxnSvrServiceApplicationDll::CleanUp() {
    if (!running_) return;
    container_->resolve<TFxnSvrRemotingServer>().Stop();
    running_ = false;
}

}  // namespace fxn::svr
