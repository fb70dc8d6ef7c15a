// The migration step from a version-4 file to schema 5000: every table rebuilt in the current
// layout, builds and tag lists turned from project settings into rows of their own tables.
#pragma once

#include <QList>

#include "server/Fxn.Svr.Services.h"

namespace fxn::container {
class Container;
}

namespace fxn::svr {

class IFxnSvrServiceMigrations;

// One build as a version-4 file keeps it in its project settings.
struct TFxnV4BuildInfo {
    QString Id;
    QString Kind;
    QString Name;
    bool Enabled = false;
    qint32 Order = 0;
    QString Output;
    QString Template;
    QString IdProject;
};
using TFxnV4BuildInfoArray = QList<TFxnV4BuildInfo>;

class TFxnSvrServiceMigration_V4ToV5 : public TFxnSvrMigration,
                                       public IFxnSvrServiceMigration_V4ToV5 {
public:
    FXN_CLASS_NAME(TFxnSvrServiceMigration_V4ToV5)
    void inject(fxn::container::Container& aContainer);
    void ApplyMigration(IDAConnection& aConnection, int aSchemaVersion) override;

    IFxnSvrServiceMigrations* FSvcMigrations = nullptr;

    // The builds kept in the old project meta table, sorted by order (equal orders keep the
    // order in which their first key was read).
    TFxnV4BuildInfoArray GetBuildListFromV4(IDAConnection& aConnection);
    // The tag list of the first "BuildTags" row, and its project id.
    QString GetTagListFromV4(IDAConnection& aConnection, QString& aProjectId);

private:
    void Migrate_Table_FxnMeta(IDAConnection& aConnection);
    void Migrate_Table_Project(IDAConnection& aConnection);
    void Migrate_Table_ProjectMeta(IDAConnection& aConnection);
    void Migrate_Table_Keywords(IDAConnection& aConnection);
    void Migrate_Table_KeywordsMeta(IDAConnection& aConnection);
    void Migrate_Table_Library(IDAConnection& aConnection);
    void Migrate_Table_LibraryMeta(IDAConnection& aConnection);
    void Migrate_Table_LibraryContent(IDAConnection& aConnection);
    void Migrate_Table_Status(IDAConnection& aConnection);
    void Migrate_Table_Topics(IDAConnection& aConnection);
    void Migrate_Table_TopicsMeta(IDAConnection& aConnection);
    void Migrate_Table_TopicsKeywords(IDAConnection& aConnection);
    void MigrateBuildTags(IDAConnection& aConnection, const QStringList& aTags,
                          const QString& aProjectId);
    void DoMigrateBuildTags(IDAConnection& aConnection);
    void MigrateTopicTags(IDAConnection& aConnection);
};

namespace svr_services_migrations_v4tov5 {
void RegisterTypes(fxn::container::Container& aContainer);
}

}  // namespace fxn::svr
