// The server data module, as far as storage goes: it owns the connection manager with its pool,
// turns a project file path into a connection definition, and makes every new connection keep
// its file locks (exclusive locking mode). One instance, reachable process-wide while it lives.
#pragma once

#include <QString>

#include "core/base/Fxn.Services.DebugLogging.h"
#include "server/DAConnectionManager.h"

namespace fxn::container {
class Container;
}

namespace fxn::svr {

class IFxnSvrOptionsGlobal;
class IFxnSvrServiceEvents;

class TServerDataModule {
public:
    // Takes its collaborators from the container when it has them registered (the process-wide
    // locator's when none is given); logs "Running Local Server" and starts without definitions.
    explicit TServerDataModule(fxn::container::Container* aContainer = nullptr);
    ~TServerDataModule();
    TServerDataModule(const TServerDataModule&) = delete;
    TServerDataModule& operator=(const TServerDataModule&) = delete;

    // The module that lives now, or nullptr.
    static TServerDataModule* Instance();

    TDAConnectionManager& ConnectionManager() { return FConnectionManager; }

    // Makes sure a definition for the project file exists and is the default; answers its name
    // (equal to aProjectName).
    QString ProvideValidConnectionForProject(const QString& aProjectName);
    // Index of the definition named exactly aName, or -1.
    int IsConnectionWithNameAvailable(const QString& aName);

    // A connection of the project file's definition (provided first).
    TDAConnectionHandle AcquireProjectConnection(const QString& aProjectName);

    // The connection string of a project file's definition.
    static QString ConnectionStringForProject(const QString& aProjectName);

    IFxnSvrOptionsGlobal* FOptionsGlobal = nullptr;
    IFxnSvrServiceEvents* FSvcEvents = nullptr;
    IFxnServiceDebugLogging* FSvcDebugLogging = nullptr;

private:
    void ConnectionManagerConnectionCreated(IDAConnection& aConnection);

    TDAConnectionManager FConnectionManager;
};

}  // namespace fxn::svr
