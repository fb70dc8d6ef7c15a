// The base of the server's services and of its schema migrations: the service interface, the
// migration step interface, and the helpers every step uses (statements, the schema version,
// vacuum) together with the frame each step runs in.
#pragma once

#include <functional>
#include <QString>

#include "core/Fxn.Services.h"
#include "server/DAEUniDACDriver.h"

namespace fxn::svr {

// The base interface of the server's services.
class IFxnSvrService : public virtual IFxnService {};

// One migration step; it does nothing unless the version read is below its target.
class IFxnSvrServiceMigration : public virtual IFxnSvrService {
public:
    virtual void ApplyMigration(IDAConnection& aConnection, int aSchemaVersion) = 0;
};

class TFxnSvrMigration : public TFxnSvrService {
public:
    FXN_CLASS_NAME(TFxnSvrMigration)

protected:
    // Runs one statement on a new command of the connection.
    void ExecuteSql(IDAConnection& aConnection, const QString& aSql);
    // Fills %1, %2, ... of the format with the arguments, which may only be table, column and
    // index names and fixed ids, then runs it.
    template <class... Args>
    void ExecuteSqlFmt(IDAConnection& aConnection, const QString& aFormat, const Args&... aArgs) {
        ExecuteSql(aConnection, aFormat.arg(aArgs...));
    }
    // Writes "SchemaVersion" into fxnmeta, replacing the row that is there.
    void SaveSchemaVersion(IDAConnection& aConnection, int aVersion);
    void VacuumDb(IDAConnection& aConnection);

    // The frame of a step: when aSchemaVersion is below aTarget, runs aSteps and saves aTarget
    // as the version inside one transaction, then vacuums. A failure inside the transaction is
    // logged ("Migration failed" and then aLogTitle), rolled back and raised again. A vacuum
    // that fails after the commit only logs a warning: the step's changes are committed.
    void RunStep(IDAConnection& aConnection, int aSchemaVersion, int aTarget,
                 const QString& aLogTitle, const std::function<void()>& aSteps);
};

// Runs aBody; on failure logs aTitle as an exception entry and raises again.
void LoggedStep(const QString& aTitle, const std::function<void()>& aBody);

}  // namespace fxn::svr
