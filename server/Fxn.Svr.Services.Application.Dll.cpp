// The server library's application service.
#include "server/Fxn.Svr.Services.Application.Dll.h"

#include <mutex>

#include "core/base/Fxn.Services.DebugLogging.h"
#include "data/FxnServer_Intf.h"
#include "server/Fxn.Svr.Errors.h"
#include "server/Fxn.Svr.Remoting.Fxn5Project.h"
#include "server/Fxn.Svr.Remoting.Login.h"
#include "server/Fxn.Svr.Remoting.Projects.h"
#include "server/Fxn.Svr.Remoting.Server.h"
#include "server/ServerDataModule.h"

#ifndef FXN_VERSION
#define FXN_VERSION "7.0.0"
#endif

namespace fxn::svr {

namespace {

// The version of this build as "%d.%d.%d.%d": a shared library here has no version resource,
// so the build's version stands in for it.
QString buildVersion() {
    QStringList parts = QString::fromLatin1(FXN_VERSION).split(QLatin1Char('.'));
    while (parts.size() < 4) parts << QStringLiteral("0");
    // A version with more than four parts is cut to its first four.
    return parts.mid(0, 4).join(QLatin1Char('.'));
}

// Guards gVersion, which Run writes while the static ProgramVersion may be reading it on another
// thread.
std::mutex gVersionMutex;
QString gVersion = QStringLiteral("x.x.x.x");

}  // namespace

QString TFxnSvrServiceApplicationDll::ProgramVersion() {
    std::lock_guard lock(gVersionMutex);
    return gVersion;
}

TFxnSvrServiceApplicationDll::TFxnSvrServiceApplicationDll() = default;
// Stops a server that is still running, so the container must still be able to resolve the
// remoting server at this point.
TFxnSvrServiceApplicationDll::~TFxnSvrServiceApplicationDll() {
    CleanUp();
}

// inject must have set container_ first, because the start dereferences it. A call while the
// server is running returns at once.
void TFxnSvrServiceApplicationDll::Run() {
    if (running_) return;
    {
        std::lock_guard lock(gVersionMutex);
        gVersion = buildVersion();
    }
    container::Container& c = *container_;

    IFxnServiceDebugLogging& log = c.resolve<IFxnServiceDebugLogging>();
    // The lambdas hold a reference to the container's logging service, so that service must
    // outlive the sink, which CleanUp empties. Title "A" with message "B" is logged as "A: B"; an
    // empty title leaves the message alone.
    SetServerLogSink({[&log](const QString& t, const QString& m) {
                          log.LogError(t.isEmpty() ? m : t + QStringLiteral(": ") + m);
                      },
                      [&log](const QString& t) { log.LogError(t); },
                      [&log](const QString& t) { log.LogWarning(t); },
                      [&log](const QString& t) { log.LogDebug(t); }});

    dataModule_ = std::make_unique<TServerDataModule>(&c);
    TFxnSvrRemotingServer& server = c.resolve<TFxnSvrRemotingServer>();
    using remoting::Instancing;
    // The factories capture the container by reference, so it must outlive the dispatcher's use of
    // them.
    server.Dispatcher().Register(QString::fromLatin1(contract::kServiceLogin), Instancing::PerCall,
                                 false, [&c] { return std::make_unique<TFxnSvrRemotingLogin>(c); });
    server.Dispatcher().Register(QString::fromLatin1(contract::kServiceFxn5), Instancing::Singleton,
                                 true,
                                 [&c] { return std::make_unique<TFxnSvrRemotingFxn5Project>(c); });
    server.Dispatcher().Register(QString::fromLatin1(contract::kServiceProjects),
                                 Instancing::Singleton, true,
                                 [&c] { return std::make_unique<TFxnSvrRemotingProjects>(c); });
    running_ = true;
}

// Does nothing unless Run has completed, so the destructor can follow an explicit stop.
void TFxnSvrServiceApplicationDll::CleanUp() {
    if (!running_) return;
    running_ = false;
    // Sessions first (their projects close), then the service objects, then the data module.
    container_->resolve<TFxnSvrRemotingServer>().Stop();
    dataModule_.reset();
    // Emptied last, so that messages logged during the stop still reach the debug log.
    SetServerLogSink({});
}

}  // namespace fxn::svr
