// The migrations service: creates the 20 tables of a project database, writes the initial
// content of a new project, reads the schema version and the project id, and brings older files
// to the current schema version through the three migration steps.
#pragma once

#include <QString>

#include "server/Fxn.Svr.Services.h"
#include "server/ServerDataModule.h"
#include "data/Fxn.Data.Domain.h"

namespace fxn::container {
class Container;
}

namespace fxn::svr {

constexpr int kFxnCurrentSchemaVersion = 7000;

// The fixed ids every project shares (data/Fxn.Data.Domain.h), as texts.
inline const QString kFxnRootTopicIdText = QString::fromLatin1(fxn::kFxnRootTopicId);
inline const QString kFxnRootKeywordIdText = QString::fromLatin1(fxn::kFxnRootKeywordId);
inline const QString kFxnRootLibraryItemIdText = QString::fromLatin1(fxn::kFxnRootLibraryItemId);
inline const QString kFxnDefaultStatusIdText = QString::fromLatin1(fxn::kFxnDefaultStatusId);
inline const QString kFxnRootsParentIdText = QString::fromLatin1(fxn::kFxnRootsParentId);

// Raised by ApplyMigrations for a file of a newer schema version.
FXN_DECLARE_EXCEPTION(EFxnSchemaTooNewError, Exception);

// Every operation works on the connection it is given, on the caller's thread, and opens no
// transaction of its own; a failure is logged under the service and operation name and raised.
class IFxnSvrServiceMigrations : public virtual IFxnSvrService {
public:
    virtual void CreateTable_FxnMeta(IDAConnection& aConnection) = 0;
    virtual void CreateTable_Projects(IDAConnection& aConnection) = 0;
    virtual void CreateTable_ProjectsMeta(IDAConnection& aConnection) = 0;
    virtual void CreateTable_Builds(IDAConnection& aConnection) = 0;
    virtual void CreateTable_BuildsMeta(IDAConnection& aConnection) = 0;
    virtual void CreateTable_BuildsStatus(IDAConnection& aConnection) = 0;
    virtual void CreateTable_BuildsTags(IDAConnection& aConnection) = 0;
    virtual void CreateTable_Keywords(IDAConnection& aConnection) = 0;
    virtual void CreateTable_KeywordsMeta(IDAConnection& aConnection) = 0;
    virtual void CreateTable_LibraryItems(IDAConnection& aConnection) = 0;
    virtual void CreateTable_LibraryItemsMeta(IDAConnection& aConnection) = 0;
    virtual void CreateTable_LibraryItemsContent(IDAConnection& aConnection) = 0;
    virtual void CreateTable_Status(IDAConnection& aConnection) = 0;
    virtual void CreateTable_Tags(IDAConnection& aConnection) = 0;
    virtual void CreateTable_Topics(IDAConnection& aConnection) = 0;
    virtual void CreateTable_TopicsMeta(IDAConnection& aConnection) = 0;
    virtual void CreateTable_TopicsContent(IDAConnection& aConnection) = 0;
    virtual void CreateTable_TopicsTags(IDAConnection& aConnection) = 0;
    virtual void CreateTable_TopicsProperties(IDAConnection& aConnection) = 0;
    virtual void CreateTable_TopicsKeywords(IDAConnection& aConnection) = 0;
    virtual void InsertContent_FxnMeta(IDAConnection& aConnection) = 0;
    virtual void InsertContent_Projects(IDAConnection& aConnection, QString& aProjectId) = 0;
    virtual void InsertContent_Builds(IDAConnection& aConnection, const QString& aProjectId) = 0;
    virtual void InsertContent_Keywords(IDAConnection& aConnection, const QString& aProjectId) = 0;
    virtual void InsertContent_Library(IDAConnection& aConnection, const QString& aProjectId) = 0;
    // Writes the four default statuses; fails on the first one that exists already.
    virtual void InsertContent_Status(IDAConnection& aConnection, const QString& aProjectId) = 0;
    virtual void InsertContent_Topics(IDAConnection& aConnection, const QString& aProjectId) = 0;
    // Raises EFxnSchemaTooNewError above the current version; else runs the three steps.
    virtual void ApplyMigrations(IDAConnection& aConnection, int aSchemaVersion) = 0;
    virtual void CreateSchema(IDAConnection& aConnection) = 0;
    virtual QString GetProjectIdFromDb(IDAConnection& aConnection) = 0;
    virtual int GetSchemaVersionFromDb(IDAConnection& aConnection) = 0;
    virtual QString InsertInitialContent(IDAConnection& aConnection) = 0;
    virtual bool IsMigrationFromV4Needed(IDAConnection& aConnection) = 0;
    // Writes those default statuses the project does not hold yet: "Complete" is held when a
    // status carries its fixed id, every default is held when a status of the project has its
    // caption (letter case ignored). Used by the migration to schema 6000.
    virtual void InsertMissingContent_Status(IDAConnection& aConnection,
                                             const QString& aProjectId) = 0;
};

class TFxnSvrServiceMigrations : public TFxnSvrService, public IFxnSvrServiceMigrations {
public:
    FXN_CLASS_NAME(TFxnSvrServiceMigrations)

    void inject(fxn::container::Container& aContainer);

    void CreateTable_FxnMeta(IDAConnection& aConnection) override;
    void CreateTable_Projects(IDAConnection& aConnection) override;
    void CreateTable_ProjectsMeta(IDAConnection& aConnection) override;
    void CreateTable_Builds(IDAConnection& aConnection) override;
    void CreateTable_BuildsMeta(IDAConnection& aConnection) override;
    void CreateTable_BuildsStatus(IDAConnection& aConnection) override;
    void CreateTable_BuildsTags(IDAConnection& aConnection) override;
    void CreateTable_Keywords(IDAConnection& aConnection) override;
    void CreateTable_KeywordsMeta(IDAConnection& aConnection) override;
    void CreateTable_LibraryItems(IDAConnection& aConnection) override;
    void CreateTable_LibraryItemsMeta(IDAConnection& aConnection) override;
    void CreateTable_LibraryItemsContent(IDAConnection& aConnection) override;
    void CreateTable_Status(IDAConnection& aConnection) override;
    void CreateTable_Tags(IDAConnection& aConnection) override;
    void CreateTable_Topics(IDAConnection& aConnection) override;
    void CreateTable_TopicsMeta(IDAConnection& aConnection) override;
    void CreateTable_TopicsContent(IDAConnection& aConnection) override;
    void CreateTable_TopicsTags(IDAConnection& aConnection) override;
    void CreateTable_TopicsProperties(IDAConnection& aConnection) override;
    void CreateTable_TopicsKeywords(IDAConnection& aConnection) override;
    void InsertContent_FxnMeta(IDAConnection& aConnection) override;
    void InsertContent_Projects(IDAConnection& aConnection, QString& aProjectId) override;
    void InsertContent_Builds(IDAConnection& aConnection, const QString& aProjectId) override;
    void InsertContent_Keywords(IDAConnection& aConnection, const QString& aProjectId) override;
    void InsertContent_Library(IDAConnection& aConnection, const QString& aProjectId) override;
    void InsertContent_Status(IDAConnection& aConnection, const QString& aProjectId) override;
    void InsertContent_Topics(IDAConnection& aConnection, const QString& aProjectId) override;
    void ApplyMigrations(IDAConnection& aConnection, int aSchemaVersion) override;
    void CreateSchema(IDAConnection& aConnection) override;
    QString GetProjectIdFromDb(IDAConnection& aConnection) override;
    int GetSchemaVersionFromDb(IDAConnection& aConnection) override;
    QString InsertInitialContent(IDAConnection& aConnection) override;
    bool IsMigrationFromV4Needed(IDAConnection& aConnection) override;
    void InsertMissingContent_Status(IDAConnection& aConnection,
                                     const QString& aProjectId) override;

    // The CREATE TABLE and CREATE INDEX statements of a table, as the creation operations run them.
    static QString CreateTableStatement(const QString& aTable);
    static QString CreateIndexStatement(const QString& aTable);
    // The tables in creation order.
    static QStringList TablesInCreationOrder();

    IFxnServiceDebugLogging* FSvcDebugLogging = nullptr;
    IFxnSvrServiceMigration_V4ToV5* FSvcMigration_V4ToV5 = nullptr;
    IFxnSvrServiceMigration_V5ToV6* FSvcMigration_V5ToV6 = nullptr;
    IFxnSvrServiceMigration_V6ToV7* FSvcMigration_V6ToV7 = nullptr;

private:
    // Runs aBody and logs a failure under "TFxnSvrServiceMigrations.<operation>".
    template <class F>
    auto logged(const char* aOperation, F&& aBody) -> decltype(aBody());
    void createTable(IDAConnection& aConnection, const QString& aTable, const char* aOperation);
    void insertStatuses(IDAConnection& aConnection, const QString& aProjectId, bool aOnlyMissing);
};

// Creates a new project's database on the connection of a file that did not exist before:
// schema and initial content in one transaction. On failure the transaction is rolled back, the
// connection closed and the half-made file removed; the error is raised again. Answers the new
// project id.
QString CreateNewProjectDatabase(IFxnSvrServiceMigrations& aMigrations, IDAConnection& aConnection);

// A new record id: 32 upper-case hexadecimal digits.
QString NewRecordId();

namespace svr_services_migrations {
void RegisterTypes(fxn::container::Container& aContainer);
}

}  // namespace fxn::svr
