// Migration to schema 7000.
#include "server/Fxn.Svr.Services.Migrations.V6ToV7.h"

#include "platform/container/Container.h"
#include "server/Fxn.Svr.Services.Migrations.h"

namespace fxn::svr {

// Brings a project file to schema 7000 with a single UPDATE on libraryitems, run as a logged part
// inside RunStep; no table is created or rebuilt.
void TFxnSvrServiceMigration_V6ToV7::inject(fxn::container::Container& aContainer) {
    FSvcDebugLogging = ResolveDebugLogging(aContainer);
    FSvcMigrations = &aContainer.resolve<IFxnSvrServiceMigrations>();
}

void TFxnSvrServiceMigration_V6ToV7::ApplyMigration(IDAConnection& aConnection,
                                                    int aSchemaVersion) {
    const QString title =
        QStringLiteral("TFxnSvrServiceMigration_V6ToV7.ApplyMigration(CONNECTION, %1)")
            .arg(aSchemaVersion);
    RunStep(aConnection, aSchemaVersion, 7000, title, [&] {
        LoggedStep(
            QStringLiteral("TFxnSvrServiceMigration_V6ToV7.Migrate_Table_LibraryItems"), [&] {
                // Rows with source -1, an empty text or NULL become 1, while other values stay: a
                // row with 0 keeps 0. The new value matches none of the three conditions, so
                // running the statement again changes nothing.
                ExecuteSql(
                    aConnection,
                    QStringLiteral("UPDATE `libraryitems` SET `source` = 1 WHERE `source` = -1 OR "
                                   "`source` = '' OR `source` IS NULL"));
            });
    });
}

namespace svr_services_migrations_v6tov7 {
void RegisterTypes(fxn::container::Container& aContainer) {
    aContainer.registerSingleton<IFxnSvrServiceMigration_V6ToV7, TFxnSvrServiceMigration_V6ToV7>(
        "TFxnSvrServiceMigration_V6ToV7");
}
}  // namespace svr_services_migrations_v6tov7

}  // namespace fxn::svr
