// Helpers and the step frame of the schema migrations.
#include "server/Fxn.Svr.Services.h"

#include "platform/container/Container.h"

namespace fxn::svr {

// Gives schema migration steps their shared frame, SQL helpers and error logging, all working on
// the caller's connection. RunStep opens the transaction, runs the step's statements, stores the
// new schema version, commits and then vacuums. RebuildTable, RemoveDuplicates and RemoveOrphans
// build their SQL from quoted names and send it through ExecuteSql, which logs a failing statement
// and raises the error again. One failure can therefore be logged at several levels on its way
// out. The free functions that describe the current exception work only while one is being
// handled.
void LogCurrentException(IFxnServiceDebugLogging* aLog, const QString& aTitle) {
    if (aLog) aLog->LogException(aTitle);
}

IFxnServiceDebugLogging* ResolveDebugLogging(fxn::container::Container& aContainer) {
    return aContainer.isRegistered<IFxnServiceDebugLogging>()
               ? &aContainer.resolve<IFxnServiceDebugLogging>()
               : nullptr;
}

// Rethrows the exception being handled to find its type, so it must be called from within a catch
// block; with no active exception the bare throw ends the program through std::terminate.
QString CurrentExceptionMessage() {
    try {
        throw;
    } catch (const fxn::Exception& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

QString CurrentExceptionClassName() {
    try {
        throw;
    } catch (const fxn::Exception& e) {
        // Only fxn::Exception carries a class name of its own; a std::runtime_error, for instance,
        // is reported as "Exception".
        return e.ClassName();
    } catch (...) {
        return QStringLiteral("Exception");
    }
}

void TFxnSvrMigration::LoggedStep(const QString& aTitle, const std::function<void()>& aBody) {
    try {
        aBody();
    } catch (...) {
        LogCurrentException(FSvcDebugLogging, aTitle);
        throw;
    }
}

// Items are compared in lower case but kept as written and not trimmed: "Red,blue,,RED" cut at a
// comma gives "Red" and "blue", while " red" would count as a further item.
QStringList SplitTagList(const QString& aText, QChar aSeparator) {
    QStringList items;
    QStringList seen;
    for (const QString& item : aText.split(aSeparator)) {
        if (item.isEmpty() || seen.contains(item.toLower())) continue;
        seen << item.toLower();
        items << item;
    }
    return items;
}

namespace {

// "`a`, `b`" from "a,b".
QString quotedList(const QString& aColumns) {
    QStringList out;
    for (const QString& c : aColumns.split(QLatin1Char(','))) out << QuoteIdentifier(c.trimmed());
    return out.join(QStringLiteral(", "));
}

}  // namespace

void TFxnSvrMigration::MoveTableAside(IDAConnection& aConnection, const QString& aTable) {
    ExecuteSqlFmt(aConnection, QStringLiteral("ALTER TABLE %1 RENAME TO %2"),
                  QuoteIdentifier(aTable), QuoteIdentifier(aTable + QStringLiteral("_old")));
    // SQLite keeps an index attached to a renamed table, and index names are unique within a
    // database, so the old index must go before the new table can create one under the same name.
    ExecuteSqlFmt(aConnection, QStringLiteral("DROP INDEX IF EXISTS %1"),
                  QuoteIdentifier(aTable + QStringLiteral("Index")));
}

// The old table is dropped only after its rows are copied. A given aSelect goes into the SQL
// unquoted, and its expressions must match aColumns in number and order, because INSERT ... SELECT
// pairs them by position.
void TFxnSvrMigration::RebuildTable(IDAConnection& aConnection, const QString& aTable,
                                    const std::function<void()>& aCreate, const QString& aColumns,
                                    const QString& aSelect) {
    MoveTableAside(aConnection, aTable);
    aCreate();
    ExecuteSqlFmt(aConnection, QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4"),
                  QuoteIdentifier(aTable), quotedList(aColumns),
                  aSelect.isEmpty() ? quotedList(aColumns) : aSelect,
                  QuoteIdentifier(aTable + QStringLiteral("_old")));
    ExecuteSqlFmt(aConnection, QStringLiteral("DROP TABLE %1"),
                  QuoteIdentifier(aTable + QStringLiteral("_old")));
}

// For equal rows with rowids 3, 5 and 9, only 3 stays. GROUP BY puts NULLs in one group, so rows
// that are NULL in the same columns count as duplicates too.
void TFxnSvrMigration::RemoveDuplicates(IDAConnection& aConnection, const QString& aTable,
                                        const QString& aColumns) {
    ExecuteSqlFmt(
        aConnection,
        QStringLiteral("DELETE FROM %1 WHERE rowid NOT IN (SELECT MIN(rowid) FROM %1 GROUP BY %2)"),
        QuoteIdentifier(aTable), quotedList(aColumns));
}

void TFxnSvrMigration::RemoveOrphans(IDAConnection& aConnection, const QString& aTable,
                                     const QString& aColumn, const QString& aOwnerTable,
                                     const QString& aOwnerColumn) {
    ExecuteSqlFmt(
        aConnection,
        QStringLiteral("DELETE FROM %1 WHERE %2 NOT IN (SELECT %3 FROM %4 WHERE %3 IS NOT NULL)"),
        QuoteIdentifier(aTable), QuoteIdentifier(aColumn), QuoteIdentifier(aOwnerColumn),
        QuoteIdentifier(aOwnerTable));
}

void TFxnSvrMigration::ExecuteSql(IDAConnection& aConnection, const QString& aSql) {
    try {
        aConnection.NewCommand(aSql)->Execute();
    } catch (...) {
        LogCurrentException(
            FSvcDebugLogging,
            QStringLiteral("TFxnSvrMigration.ExecuteSql(CONNECTION, \"%1\")").arg(aSql));
        throw;
    }
}

void TFxnSvrMigration::SaveSchemaVersion(IDAConnection& aConnection, int aVersion) {
    try {
        auto cmd = aConnection.NewCommand(QStringLiteral(
            "INSERT OR REPLACE INTO `fxnmeta` (`key`, `value`) VALUES (:key, :value)"));
        cmd->RefreshParams();
        cmd->GetParams().ParamByName(QStringLiteral("key")).Value = QStringLiteral("SchemaVersion");
        cmd->GetParams().ParamByName(QStringLiteral("value")).Value = aVersion;
        cmd->Execute();
    } catch (...) {
        LogCurrentException(
            FSvcDebugLogging,
            QStringLiteral("TFxnSvrMigration.SaveSchemaVersion(CONNECTION, %1)").arg(aVersion));
        throw;
    }
}

void TFxnSvrMigration::VacuumDb(IDAConnection& aConnection) {
    try {
        aConnection.NewCommand(QStringLiteral("VACUUM"))->Execute();
    } catch (...) {
        LogCurrentException(FSvcDebugLogging, QStringLiteral("TFxnSvrMigration.VacuumDb"));
        throw;
    }
}

void TFxnSvrMigration::RunStep(IDAConnection& aConnection, int aSchemaVersion, int aTarget,
                               const QString& aLogTitle, const std::function<void()>& aSteps) {
    // A file at 5000 runs a step with target 6000; a file at 6000 or above skips it.
    if (aSchemaVersion >= aTarget) return;
    try {
        aConnection.BeginTransaction();
        try {
            aSteps();
            // Saved in the same transaction as the changes, so a rollback also restores the old
            // version and the step can run again.
            SaveSchemaVersion(aConnection, aTarget);
            aConnection.CommitTransaction();
        } catch (...) {
            if (FSvcDebugLogging) FSvcDebugLogging->LogError(QStringLiteral("Migration failed"));
            try {
                if (aConnection.GetInTransaction()) aConnection.RollbackTransaction();
            } catch (...) {
                LogCurrentException(FSvcDebugLogging,
                                    QStringLiteral("TFxnSvrMigration.RollbackTransaction"));
            }
            throw;
        }
    } catch (...) {
        LogCurrentException(FSvcDebugLogging, aLogTitle);
        throw;
    }
    // SQLite refuses VACUUM inside a transaction, so it has to follow the commit.
    try {
        VacuumDb(aConnection);
    } catch (...) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogWarning(
                QStringLiteral(
                    "Migration to schema version %1 is committed, but the vacuum failed: %2")
                    .arg(aTarget)
                    .arg(CurrentExceptionMessage()));
    }
}

}  // namespace fxn::svr
