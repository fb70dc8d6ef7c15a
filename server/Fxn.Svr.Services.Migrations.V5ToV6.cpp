// Migration to schema 6000.
#include "server/Fxn.Svr.Services.Migrations.V5ToV6.h"

#include "platform/container/Container.h"
#include "server/Fxn.Svr.Services.Migrations.h"

namespace fxn::svr {

// Brings a project file to schema 6000 through five logged parts run inside one RunStep call. Both
// tag tables and topics are rebuilt, absent default statuses are added and topicsproperties is
// created; the table layouts come from the migrations service, so a change of layout there also
// changes what this step builds. inject has to run before ApplyMigration, which reads
// FSvcMigrations.
void TFxnSvrServiceMigration_V5ToV6::inject(fxn::container::Container& aContainer) {
    FSvcDebugLogging = ResolveDebugLogging(aContainer);
    FSvcMigrations = &aContainer.resolve<IFxnSvrServiceMigrations>();
}

void TFxnSvrServiceMigration_V5ToV6::ApplyMigration(IDAConnection& aConnection,
                                                    int aSchemaVersion) {
    const QString prefix = QStringLiteral("TFxnSvrServiceMigrations_V5ToV6.");
    // Bound before RunStep is called, so the service pointer must be set whatever schema version
    // is passed in.
    auto& m = *FSvcMigrations;
    auto& c = aConnection;
    RunStep(c, aSchemaVersion, 6000,
            prefix + QStringLiteral("ApplyMigration(CONNECTION, %1)").arg(aSchemaVersion), [&] {
                LoggedStep(prefix + QStringLiteral("Migrate_Table_Builds_Tags"), [&] {
                    // The callback creates the table in the current layout, and the string names
                    // the columns to carry over, so each of them has to exist in that layout.
                    RebuildTable(
                        c, QStringLiteral("builds_tags"), [&] { m.CreateTable_BuildsTags(c); },
                        QStringLiteral("idbuild,tagName,idproject"));
                });
                LoggedStep(prefix + QStringLiteral("Migrate_Table_Status"), [&] {
                    // Only the defaults the file lacks: a file that holds one already still
                    // migrates.
                    m.InsertMissingContent_Status(c, m.GetProjectIdFromDb(c));
                });
                LoggedStep(prefix + QStringLiteral("Migrate_Table_Topics"), [&] {
                    RebuildTable(
                        c, QStringLiteral("topics"), [&] { m.CreateTable_Topics(c); },
                        QStringLiteral(
                            "idtopics,idparent,order,kind,caption,urllink,urlfile,headertext,"
                            "headerkind,footertext,footerkind,helpid,helpcontext,visibility,"
                            "iconindex,datecreated,datemodified,idstatus,idproject"));
                });
                // This table is created, not rebuilt: CreateTable_TopicsProperties issues a plain
                // CREATE TABLE, which fails if the file already has a table of that name.
                LoggedStep(prefix + QStringLiteral("Migrate_Table_TopicProperties"),
                           [&] { m.CreateTable_TopicsProperties(c); });
                LoggedStep(prefix + QStringLiteral("Migrate_Table_Topics_Tags"), [&] {
                    RebuildTable(
                        c, QStringLiteral("topics_tags"), [&] { m.CreateTable_TopicsTags(c); },
                        QStringLiteral("idtopic,tagName,idproject"));
                });
            });
}

namespace svr_services_migrations_v5tov6 {
void RegisterTypes(fxn::container::Container& aContainer) {
    aContainer.registerSingleton<IFxnSvrServiceMigration_V5ToV6, TFxnSvrServiceMigration_V5ToV6>(
        "TFxnSvrServiceMigration_V5ToV6");
}
}  // namespace svr_services_migrations_v5tov6

}  // namespace fxn::svr
