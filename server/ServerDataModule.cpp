// The server data module: connection definitions per project file and the connection pool.
#include "server/ServerDataModule.h"

#include <atomic>

#include "platform/container/Container.h"
#include "server/Fxn.Svr.Services.h"
#include "server/Fxn.Svr.Options.Global.h"
#include "server/Fxn.Svr.Services.Events.h"

namespace fxn::svr {

namespace {

// Keeps one connection definition per project, keyed by the project name, and hands out
// connections from the connection manager. AcquireProjectConnection first makes sure that the
// definition exists and is the default, then asks the manager for a connection. The constructor
// hooks the manager's callbacks, through which new connections get their locking mode and failures
// are logged. The module constructed last is published through this pointer, which Instance reads.
std::atomic<TServerDataModule*> currentModule{nullptr};

// The server's error rule: a plain error naming the action, the caught message and its class.
[[noreturn]] void raiseJoined(const QString& aAction) {
    // Replaces the caught exception with a plain fxn::Exception, so callers can't catch the
    // original type. The text reads like: action: "message - class". It must run inside a catch
    // block, since both helpers inspect the current exception.
    throw fxn::Exception(QStringLiteral("%1: \"%2 - %3\"")
                             .arg(aAction, CurrentExceptionMessage(), CurrentExceptionClassName()));
}

}  // namespace

TServerDataModule::TServerDataModule(fxn::container::Container* aContainer) {
    fxn::container::Container& c =
        aContainer ? *aContainer : fxn::container::ServiceLocator::global();
    // Services are looked up only in a container that is already built; otherwise the module runs
    // without taking options, events or a log from it.
    if (c.isBuilt()) {
        if (c.isRegistered<IFxnSvrOptionsGlobal>())
            FOptionsGlobal = &c.resolve<IFxnSvrOptionsGlobal>();
        if (c.isRegistered<IFxnSvrServiceEvents>()) FSvcEvents = &c.resolve<IFxnSvrServiceEvents>();
        FSvcDebugLogging = ResolveDebugLogging(c);
    }
    try {
        if (FSvcDebugLogging) FSvcDebugLogging->LogDebug(QStringLiteral("Running Local Server"));
        FConnectionManager.Clear();
        // Both callbacks capture this, so the module must stay at the same address for as long as
        // the manager may call them.
        FConnectionManager.OnConnectionCreated = [this](IDAConnection& aConnection) {
            ConnectionManagerConnectionCreated(aConnection);
        };
        FConnectionManager.OnConnectionFailure = [this](const QString&) {
            LogCurrentException(
                FSvcDebugLogging,
                QStringLiteral("TServerDataModule.ConnectionManagerConnectionFailure"));
        };
    } catch (...) {
        LogCurrentException(FSvcDebugLogging, QStringLiteral("TServerDataModule.DataModuleCreate"));
        throw;
    }
    // Set last, so a constructor that throws never publishes a half-made module.
    currentModule = this;
}

TServerDataModule::~TServerDataModule() {
    TServerDataModule* self = this;
    // Clears the pointer only if it still refers to this module; when a newer module has replaced
    // it, the newer one stays published.
    currentModule.compare_exchange_strong(self, nullptr);
}

TServerDataModule* TServerDataModule::Instance() {
    return currentModule;
}

void TServerDataModule::ConnectionManagerConnectionCreated(IDAConnection& aConnection) {
    try {
        // The connection keeps every file lock it takes until it is closed.
        aConnection.NewCommand(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE"))->Execute();
    } catch (...) {
        LogCurrentException(FSvcDebugLogging,
                            QStringLiteral("TServerDataModule.ConnectionManagerConnectionCreated"));
        throw;
    }
}

QString TServerDataModule::ConnectionStringForProject(const QString& aProjectName) {
    // The parts are separated by semicolons, so the project name, the only variable part, is
    // quoted before it goes in.
    return QStringLiteral("UniDAC?AuxDriver=SQLite;") + QStringLiteral("Server=localhost;") +
           QStringLiteral("Database=%1;").arg(QuoteConnectionStringValue(aProjectName)) +
           QStringLiteral("SpecificOptions.ClientLibrary=%1;").arg(QStringLiteral("sqlite3.dll")) +
           QStringLiteral("SpecificOptions.UseUnicode=TRUE;") +
           QStringLiteral("SpecificOptions.ForceCreateDatabase=TRUE;");
}

// The first call for a name adds a definition marked as default; later calls reuse it and make it
// the default again. The name serves as both the lookup key and the database value.
QString TServerDataModule::ProvideValidConnectionForProject(const QString& aProjectName) {
    try {
        const int index = IsConnectionWithNameAvailable(aProjectName);
        if (index < 0) {
            TDAConnectionDefinition def;
            def.Name = aProjectName;
            def.ConnectionString = ConnectionStringForProject(aProjectName);
            def.ConnectionType = QStringLiteral("SQLite");
            def.Default = true;
            FConnectionManager.Add(def);
        } else {
            FConnectionManager.SetDefault(index);
        }
        return aProjectName;
    } catch (...) {
        LogCurrentException(
            FSvcDebugLogging,
            QStringLiteral("TServerDataModule.ProvideValidConnectionForProject(\"%1\")")
                .arg(aProjectName));
        raiseJoined(
            QStringLiteral("An error occurred while trying to connect with the project file"));
    }
}

// Returns an index rather than a yes or no: 0 is a valid hit, and the caller takes a negative
// value as not found.
int TServerDataModule::IsConnectionWithNameAvailable(const QString& aName) {
    try {
        return FConnectionManager.IndexOf(aName);
    } catch (...) {
        LogCurrentException(
            FSvcDebugLogging,
            QStringLiteral("TServerDataModule.IsConnectionWithNameAvailable(\"%1\")").arg(aName));
        raiseJoined(QStringLiteral("An error occurred while trying to get a connection by name"));
    }
}

TDAConnectionHandle TServerDataModule::AcquireProjectConnection(const QString& aProjectName) {
    // The argument is evaluated first, so the definition is in place before the manager looks for
    // it. Errors from AcquireConnection itself are not reworded here.
    return FConnectionManager.AcquireConnection(ProvideValidConnectionForProject(aProjectName));
}

}  // namespace fxn::svr
