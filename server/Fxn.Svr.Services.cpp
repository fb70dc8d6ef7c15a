// Helpers and the step frame of the schema migrations.
#include "server/Fxn.Svr.Services.h"

#include "server/Fxn.Svr.DebugLog.h"

namespace fxn::svr {

void LoggedStep(const QString& aTitle, const std::function<void()>& aBody) {
    try {
        aBody();
    } catch (...) {
        LogCurrentException(aTitle);
        throw;
    }
}

void TFxnSvrMigration::ExecuteSql(IDAConnection& aConnection, const QString& aSql) {
    try {
        aConnection.NewCommand(aSql)->Execute();
    } catch (...) {
        LogCurrentException(QStringLiteral("TFxnSvrMigration.ExecuteSql(CONNECTION, \"%1\")").arg(aSql));
        throw;
    }
}

void TFxnSvrMigration::SaveSchemaVersion(IDAConnection& aConnection, int aVersion) {
    try {
        auto cmd = aConnection.NewCommand(
            QStringLiteral("INSERT OR REPLACE INTO `fxnmeta` (`key`, `value`) VALUES (:key, :value)"));
        cmd->RefreshParams();
        cmd->GetParams().ParamByName(QStringLiteral("key")).Value = QStringLiteral("SchemaVersion");
        cmd->GetParams().ParamByName(QStringLiteral("value")).Value = aVersion;
        cmd->Execute();
    } catch (...) {
        LogCurrentException(QStringLiteral("TFxnSvrMigration.SaveSchemaVersion(CONNECTION, %1)").arg(aVersion));
        throw;
    }
}

void TFxnSvrMigration::VacuumDb(IDAConnection& aConnection) {
    try {
        aConnection.NewCommand(QStringLiteral("VACUUM"))->Execute();
    } catch (...) {
        LogCurrentException(QStringLiteral("TFxnSvrMigration.VacuumDb"));
        throw;
    }
}

void TFxnSvrMigration::RunStep(IDAConnection& aConnection, int aSchemaVersion, int aTarget,
                               const QString& aLogTitle, const std::function<void()>& aSteps) {
    if (aSchemaVersion >= aTarget) return;
    try {
        aConnection.BeginTransaction();
        try {
            aSteps();
            SaveSchemaVersion(aConnection, aTarget);
            aConnection.CommitTransaction();
        } catch (...) {
            SvrDebugLog().LogError(QStringLiteral("Migration failed"));
            try {
                if (aConnection.GetInTransaction()) aConnection.RollbackTransaction();
            } catch (...) {
                LogCurrentException(QStringLiteral("TFxnSvrMigration.RollbackTransaction"));
            }
            throw;
        }
    } catch (...) {
        LogCurrentException(aLogTitle);
        throw;
    }
    try {
        VacuumDb(aConnection);
    } catch (...) {
        SvrDebugLog().LogWarning(
            QStringLiteral("Migration to schema version %1 is committed, but the vacuum failed: %2")
                .arg(aTarget)
                .arg(CurrentExceptionMessage()));
    }
}

}  // namespace fxn::svr
