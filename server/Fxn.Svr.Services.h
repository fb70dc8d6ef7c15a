// The base of the server's services and of its schema migrations: the service interface, the
// migration step interface, and the helpers every step uses (statements, the schema version,
// vacuum) together with the frame each step runs in.
#pragma once

#include <functional>
#include <QString>

#include "core/base/Fxn.Services.DebugLogging.h"
#include "core/base/Fxn.Services.h"
#include "server/DAEUniDACDriver.h"

namespace fxn::svr {

// The base interface of the server's services.
class IFxnSvrService : public virtual IFxnService {};

// One migration step; it does nothing unless the version read is below its target.
class IFxnSvrServiceMigration : public virtual IFxnSvrService {
public:
    virtual void ApplyMigration(IDAConnection& aConnection, int aSchemaVersion) = 0;
};

// The three steps, told apart by the container.
class IFxnSvrServiceMigration_V4ToV5 : public virtual IFxnSvrServiceMigration {};
class IFxnSvrServiceMigration_V5ToV6 : public virtual IFxnSvrServiceMigration {};
class IFxnSvrServiceMigration_V6ToV7 : public virtual IFxnSvrServiceMigration {};

class TFxnSvrMigration : public TFxnSvrService {
public:
    FXN_CLASS_NAME(TFxnSvrMigration)

    // The diagnostic log (not owned); nothing is logged without one.
    IFxnServiceDebugLogging* FSvcDebugLogging = nullptr;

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

    // Moves a table aside under its name + "_old" and drops its index, whose name followed it.
    void MoveTableAside(IDAConnection& aConnection, const QString& aTable);
    // Rebuilds a table in the current layout: moves it aside, creates it anew (aCreate), copies
    // the columns (aColumns into the same names, or from aSelect when given) and drops the old one.
    void RebuildTable(IDAConnection& aConnection, const QString& aTable,
                      const std::function<void()>& aCreate, const QString& aColumns,
                      const QString& aSelect = {});
    // Keeps, of each group of rows with equal values in aColumns, the one with the smallest rowid.
    void RemoveDuplicates(IDAConnection& aConnection, const QString& aTable,
                          const QString& aColumns);
    // Deletes the rows whose aColumn holds a value missing from aOwnerTable.aOwnerColumn.
    void RemoveOrphans(IDAConnection& aConnection, const QString& aTable, const QString& aColumn,
                       const QString& aOwnerTable, const QString& aOwnerColumn);

    // The frame of a step: when aSchemaVersion is below aTarget, runs aSteps and saves aTarget
    // as the version inside one transaction, then vacuums. A failure inside the transaction is
    // logged ("Migration failed" and then aLogTitle), rolled back and raised again. A vacuum
    // that fails after the commit only logs a warning: the step's changes are committed.
    void RunStep(IDAConnection& aConnection, int aSchemaVersion, int aTarget,
                 const QString& aLogTitle, const std::function<void()>& aSteps);

    // Runs aBody; on failure logs aTitle as an exception entry and raises again.
    void LoggedStep(const QString& aTitle, const std::function<void()>& aBody);
};

// A tag list cut at each separator and only there; items equal without regard to case are kept
// once, as the first of them is written. Empty items are left out.
QStringList SplitTagList(const QString& aText, QChar aSeparator);

// Logs the exception being handled under aTitle when there is a log (call in a catch block).
void LogCurrentException(IFxnServiceDebugLogging* aLog, const QString& aTitle);
// The diagnostic log of the container when it has one, else nullptr.
IFxnServiceDebugLogging* ResolveDebugLogging(fxn::container::Container& aContainer);
// Message and class name of the exception being handled ("Exception" for a foreign one).
QString CurrentExceptionMessage();
QString CurrentExceptionClassName();

}  // namespace fxn::svr
