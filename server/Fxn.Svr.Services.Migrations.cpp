// Schema creation, initial content, schema version and the chain of migrations.
#include "server/Fxn.Svr.Services.Migrations.h"

#include <QFile>
#include <QHash>

#include "data/Fxn.Schemas.Fxn5.Fields.h"
#include "platform/container/Container.h"
#include "server/Fxn.Svr.Rules.Server.h"
#include "server/Fxn.Svr.Services.Application.Dll.h"
#include "core/base/u_Fxn_Utils.h"

namespace fxn::svr {

namespace {

// Builds the SQL for the tables of a project file, fills a new file with its first rows, and runs
// the migration steps on an older one. Column and index descriptions are kept in two static maps
// keyed by table name; createTable turns an entry of each into a CREATE TABLE and a CREATE INDEX.
// A new file goes through CreateNewProjectDatabase, which wraps CreateSchema and
// InsertInitialContent in one transaction. An existing file goes through ApplyMigrations, whose
// steps call back into this service for single tables.
struct TColumn {
    QString name;
    QString sqlType;
    // A key column becomes NOT NULL and part of the primary key; other columns are created as
    // NULL.
    bool key = false;
    // SQL text pasted after DEFAULT as it stands, so a text default must carry its own quotes.
    // Empty means no DEFAULT clause.
    QString defaultValue;
};

// Maps a field list's type name to a column type. The size counts only for WideString, so size 40
// gives NVARCHAR(40); a name not tested here falls through to BLOB.
QString sqlTypeOf(const char* type, int size) {
    const QLatin1String t(type);
    if (t == QLatin1String("WideString")) return QStringLiteral("NVARCHAR(%1)").arg(size);
    if (t == QLatin1String("WideMemo")) return QStringLiteral("NTEXT");
    if (t == QLatin1String("Integer")) return QStringLiteral("INT");
    if (t == QLatin1String("ShortInt")) return QStringLiteral("TINYINT");
    if (t == QLatin1String("DateTime")) return QStringLiteral("DATETIME");
    return QStringLiteral("BLOB");
}

// Values for the flags argument of FXN_COLUMN, which is pasted into TColumn::key as it stands.
constexpr bool Key = true;
constexpr bool None = false;

// The columns of every table, made from the shared field lists.
const QHash<QString, QList<TColumn>>& tableColumns() {
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid for callers.
    static const QHash<QString, QList<TColumn>> tables = [] {
        QHash<QString, QList<TColumn>> all;
// Appends to a variable named cols, so it works only where FXN_TABLE has declared one. The field
// name is turned into text and becomes the column name.
#define FXN_COLUMN(field, type, size, flags, def, label) \
    cols.append(                                         \
        TColumn{QStringLiteral(#field), sqlTypeOf(#type, size), flags, QString::fromLatin1(def)});
// The braces give each table its own empty cols list. The table name is used twice: pasted onto
// FXN_FIELDS_ to pick the field list, and as text for the map key.
#define FXN_TABLE(table)                          \
    {                                             \
        QList<TColumn> cols;                      \
        FXN_FIELDS_##table(FXN_COLUMN);           \
        all.insert(QStringLiteral(#table), cols); \
    }
        FXN_SCHEMA_TABLES(FXN_TABLE)
#undef FXN_TABLE
#undef FXN_COLUMN
        // The table's own default of a library item's source is 1 (the served one is -1).
        for (TColumn& c : all[QStringLiteral("libraryitems")])
            if (c.name == QLatin1String("source")) c.defaultValue = QStringLiteral("1");
        return all;
    }();
    return tables;
}

// The one secondary index of each table; '*' marks a column compared without case.
const QHash<QString, QString>& tableIndexes() {
    // Every table passed to createTable needs an entry here. Without one, value() gives an empty
    // string, split() still returns one empty piece, and the index statement names an empty
    // column. The order of names is the order of columns in the index, which decides the lookups
    // it can serve.
    static const QHash<QString, QString> indexes{
        {"fxnmeta", "key*"},
        {"projects", "idproject"},
        {"projectsmeta", "key*,idproject"},
        {"builds", "idbuilds,order,name*,kind,enabled,idproject"},
        {"buildsmeta", "key*,idbuild,idproject"},
        {"builds_status", "idbuild,idstatus,idproject"},
        {"builds_tags", "idbuild,tagName*,idproject"},
        {"keywords", "idkeywords,idparent,idproject,caption*"},
        {"keywordsmeta", "key*,idkeywords,idproject"},
        {"libraryitems", "idlibraryitems,idparent,kind,idproject,caption*"},
        {"libraryitemsmeta", "key*,idlibraryitem,idproject"},
        {"libraryitemscontent", "idlibraryitems,idproject"},
        {"status", "idstatus,caption*,order,idproject"},
        {"tags", "name*,idproject"},
        {"topics", "idtopics,idparent,order,kind,helpid,helpcontext,visibility,idstatus,idproject"},
        {"topicsmeta", "key*,idtopic,idproject"},
        {"topicscontent", "idtopics,idproject"},
        {"topicsproperties", "idtopic,key*,idproject"},
        {"topics_tags", "idtopic,tagName*,idproject"},
        {"topics_keywords", "idtopic,idkeyword,idproject"},
    };
    return indexes;
}

const QString kServiceName = QStringLiteral("TFxnSvrServiceMigrations.");

// A prepared insert: the statement's parameters are refreshed once, then set per row.
class TInsert {
public:
    // Refreshing comes before the first set(), which looks the parameters up by name.
    TInsert(IDAConnection& aConnection, const QString& aSql) : cmd_(aConnection.NewCommand(aSql)) {
        cmd_->RefreshParams();
    }
    // Returns the object so that a row can be written as one chain ending in execute(). Nothing in
    // this class clears a value between rows, so a loop should set every parameter again for each
    // row.
    TInsert& set(const char* aName, const QVariant& aValue) {
        cmd_->GetParams().ParamByName(QLatin1String(aName)).Value = aValue;
        return *this;
    }
    void execute() { cmd_->Execute(); }

private:
    std::unique_ptr<IDASQLCommand> cmd_;
};

// One row of the default status list; its order isn't stored here but follows from its place in
// the array.
struct TDefaultStatus {
    const char* caption;
    int color;
    const char* id;  // nullptr: a new id
};

// The position becomes the order column: Complete is 0 and Out of Date is 3, so moving a line
// changes the order written to files. Only the first entry has a fixed id, by which it can be
// recognised in a file even after its caption was changed.
const TDefaultStatus kDefaultStatuses[] = {
    {"Complete", 16777215, kFxnDefaultStatusId},
    {"Needs Review", 15057820, nullptr},
    {"In Progress", 6674943, nullptr},
    {"Out of Date", 255, nullptr},
};

// The position becomes the build's order, from chm at 0 to markdown at 7.
const char* const kDefaultBuildKinds[] = {"chm",  "html", "word",   "pdf",
                                          "epub", "mobi", "qthelp", "markdown"};

}  // namespace

// Runs the body and passes its result through, void included. On an exception it logs under the
// operation's name and rethrows the same exception, so nested calls log once per level: a failure
// in CreateTable_Tags during CreateSchema is logged under both names.
template <class F>
auto TFxnSvrServiceMigrations::logged(const char* aOperation, F&& aBody) -> decltype(aBody()) {
    try {
        return aBody();
    } catch (...) {
        LogCurrentException(FSvcDebugLogging, kServiceName + QLatin1String(aOperation));
        throw;
    }
}

QString NewRecordId() {
    return fxn::NewItemId(32);
}

// --- table creation -----------------------------------------------------------------------------

QStringList TFxnSvrServiceMigrations::TablesInCreationOrder() {
    // The same twenty tables, in the same order, as the calls in CreateSchema. Nothing in the code
    // ties the two together, so a new table has to be added to both and to tableIndexes().
    return {"fxnmeta",          "projects",
            "projectsmeta",     "builds",
            "buildsmeta",       "builds_status",
            "builds_tags",      "keywords",
            "keywordsmeta",     "libraryitems",
            "libraryitemsmeta", "libraryitemscontent",
            "status",           "tags",
            "topics",           "topicsmeta",
            "topicscontent",    "topicsproperties",
            "topics_tags",      "topics_keywords"};
}

// Puts together one column definition per TColumn and ends with the primary key. A key column a of
// WideString size 10 and an Integer column b with default 0 give, apart from quoting, "a
// NVARCHAR(10) NOT NULL, b INT NULL DEFAULT 0, PRIMARY KEY (a)". The table must be known to
// tableColumns() and have at least one key column, or the key list comes out empty.
QString TFxnSvrServiceMigrations::CreateTableStatement(const QString& aTable) {
    QStringList parts;
    QStringList keys;
    for (const TColumn& c : tableColumns().value(aTable)) {
        QString col = QuoteIdentifier(c.name) + QLatin1Char(' ') + c.sqlType +
                      (c.key ? QStringLiteral(" NOT NULL") : QStringLiteral(" NULL"));
        if (!c.defaultValue.isEmpty()) col += QStringLiteral(" DEFAULT ") + c.defaultValue;
        parts << col;
        if (c.key) keys << QuoteIdentifier(c.name);
    }
    parts << QStringLiteral("PRIMARY KEY (%1)").arg(keys.join(QStringLiteral(", ")));
    // Both texts go in through a single arg() call, so a percent sign and digit inside one of them
    // isn't taken for a placeholder.
    return QStringLiteral("CREATE TABLE %1 (%2)")
        .arg(QuoteIdentifier(aTable), parts.join(QStringLiteral(", ")));
}

// Makes the index from the table's entry in tableIndexes(). For tags, "name*,idproject" gives an
// index called tagsIndex on name COLLATE NOCASE and idproject, in that order.
QString TFxnSvrServiceMigrations::CreateIndexStatement(const QString& aTable) {
    QStringList cols;
    for (QString c : tableIndexes().value(aTable).split(QLatin1Char(','))) {
        const bool nocase = c.endsWith(QLatin1Char('*'));
        // The star is only a marker and has to go before the name is quoted, or it would become
        // part of the column name. In SQLite, NOCASE folds the ASCII letters only.
        if (nocase) c.chop(1);
        cols << QuoteIdentifier(c) + (nocase ? QStringLiteral(" COLLATE NOCASE") : QString());
    }
    return QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
        .arg(QuoteIdentifier(aTable + QStringLiteral("Index")), QuoteIdentifier(aTable),
             cols.join(QStringLiteral(", ")));
}

// Creates the table first, since the index statement refers to it. Neither statement has IF NOT
// EXISTS, so a table that is already there makes the call fail; a step that replaces a table must
// move the old one and its index out of the way first.
void TFxnSvrServiceMigrations::createTable(IDAConnection& aConnection, const QString& aTable,
                                           const char* aOperation) {
    logged(aOperation, [&] {
        auto cmd = aConnection.NewCommand(CreateTableStatement(aTable));
        cmd->Execute();
        cmd->SetSQL(CreateIndexStatement(aTable));
        cmd->Execute();
    });
}

// This and the following methods tie a table name to the operation name used for logging.
// Migration steps call them singly, as V5ToV6 does for topics, so they can't count on the other
// tables having just been made.
void TFxnSvrServiceMigrations::CreateTable_FxnMeta(IDAConnection& c) {
    createTable(c, "fxnmeta", "CreateTable_FxnMeta");
}
void TFxnSvrServiceMigrations::CreateTable_Projects(IDAConnection& c) {
    createTable(c, "projects", "CreateTable_Projects");
}
void TFxnSvrServiceMigrations::CreateTable_ProjectsMeta(IDAConnection& c) {
    createTable(c, "projectsmeta", "CreateTable_ProjectsMeta");
}
void TFxnSvrServiceMigrations::CreateTable_Builds(IDAConnection& c) {
    createTable(c, "builds", "CreateTable_Builds");
}
void TFxnSvrServiceMigrations::CreateTable_BuildsMeta(IDAConnection& c) {
    createTable(c, "buildsmeta", "CreateTable_BuildsMeta");
}
void TFxnSvrServiceMigrations::CreateTable_BuildsStatus(IDAConnection& c) {
    // Some table names have an underscore and some, such as buildsmeta, don't. The text must match
    // the keys of both maps exactly.
    createTable(c, "builds_status", "CreateTable_BuildsStatus");
}
void TFxnSvrServiceMigrations::CreateTable_BuildsTags(IDAConnection& c) {
    createTable(c, "builds_tags", "CreateTable_BuildsTags");
}
void TFxnSvrServiceMigrations::CreateTable_Keywords(IDAConnection& c) {
    createTable(c, "keywords", "CreateTable_Keywords");
}
void TFxnSvrServiceMigrations::CreateTable_KeywordsMeta(IDAConnection& c) {
    createTable(c, "keywordsmeta", "CreateTable_KeywordsMeta");
}
void TFxnSvrServiceMigrations::CreateTable_LibraryItems(IDAConnection& c) {
    createTable(c, "libraryitems", "CreateTable_LibraryItems");
}
void TFxnSvrServiceMigrations::CreateTable_LibraryItemsMeta(IDAConnection& c) {
    createTable(c, "libraryitemsmeta", "CreateTable_LibraryItemsMeta");
}
void TFxnSvrServiceMigrations::CreateTable_LibraryItemsContent(IDAConnection& c) {
    createTable(c, "libraryitemscontent", "CreateTable_LibraryItemsContent");
}
void TFxnSvrServiceMigrations::CreateTable_Status(IDAConnection& c) {
    createTable(c, "status", "CreateTable_Status");
}
void TFxnSvrServiceMigrations::CreateTable_Tags(IDAConnection& c) {
    createTable(c, "tags", "CreateTable_Tags");
}
void TFxnSvrServiceMigrations::CreateTable_Topics(IDAConnection& c) {
    createTable(c, "topics", "CreateTable_Topics");
}
void TFxnSvrServiceMigrations::CreateTable_TopicsMeta(IDAConnection& c) {
    createTable(c, "topicsmeta", "CreateTable_TopicsMeta");
}
void TFxnSvrServiceMigrations::CreateTable_TopicsContent(IDAConnection& c) {
    createTable(c, "topicscontent", "CreateTable_TopicsContent");
}
void TFxnSvrServiceMigrations::CreateTable_TopicsTags(IDAConnection& c) {
    createTable(c, "topics_tags", "CreateTable_TopicsTags");
}
void TFxnSvrServiceMigrations::CreateTable_TopicsProperties(IDAConnection& c) {
    createTable(c, "topicsproperties", "CreateTable_TopicsProperties");
}
void TFxnSvrServiceMigrations::CreateTable_TopicsKeywords(IDAConnection& c) {
    createTable(c, "topics_keywords", "CreateTable_TopicsKeywords");
}

// Expects a database without these tables and opens no transaction itself;
// CreateNewProjectDatabase provides one, so that a failure halfway leaves no partial schema.
void TFxnSvrServiceMigrations::CreateSchema(IDAConnection& aConnection) {
    logged("CreateSchema", [&] {
        CreateTable_FxnMeta(aConnection);
        CreateTable_Projects(aConnection);
        CreateTable_ProjectsMeta(aConnection);
        CreateTable_Builds(aConnection);
        CreateTable_BuildsMeta(aConnection);
        CreateTable_BuildsStatus(aConnection);
        CreateTable_BuildsTags(aConnection);
        CreateTable_Keywords(aConnection);
        CreateTable_KeywordsMeta(aConnection);
        CreateTable_LibraryItems(aConnection);
        CreateTable_LibraryItemsMeta(aConnection);
        CreateTable_LibraryItemsContent(aConnection);
        CreateTable_Status(aConnection);
        CreateTable_Tags(aConnection);
        CreateTable_Topics(aConnection);
        CreateTable_TopicsMeta(aConnection);
        CreateTable_TopicsContent(aConnection);
        CreateTable_TopicsProperties(aConnection);
        CreateTable_TopicsTags(aConnection);
        CreateTable_TopicsKeywords(aConnection);
    });
}

// --- initial content ----------------------------------------------------------------------------

void TFxnSvrServiceMigrations::InsertContent_FxnMeta(IDAConnection& aConnection) {
    logged("InsertContent_FxnMeta", [&] {
        TInsert insert(
            aConnection,
            QStringLiteral("INSERT INTO `fxnmeta` (`key`, `value`) VALUES (:key, :value)"));
        // A new file is created in the current layout, so it's stamped with the current version
        // and GetSchemaVersionFromDb reads that number back.
        insert.set("key", QStringLiteral("SchemaVersion"))
            .set("value", kFxnCurrentSchemaVersion)
            .execute();
        insert.set("key", QStringLiteral("FxnVersion"))
            .set("value", TFxnSvrServiceApplicationDll::ProgramVersion())
            .execute();
    });
}

void TFxnSvrServiceMigrations::InsertContent_Projects(IDAConnection& aConnection,
                                                      QString& aProjectId) {
    logged("InsertContent_Projects", [&] {
        // Handed back through the reference parameter, because the inserts that follow store this
        // id in their idproject column.
        aProjectId = NewRecordId();
        TInsert insert(
            aConnection,
            QStringLiteral("INSERT INTO `projects` (`idproject`, `copyright`, `version`) "
                           "VALUES (:idproject, :copyright, :version)"));
        insert.set("idproject", aProjectId)
            .set("copyright",
                 QStringLiteral("Copyright © <Dates> by <Authors>. All Rights Reserved."))
            .set("version", QStringLiteral("1.0"))
            .execute();
    });
}

void TFxnSvrServiceMigrations::InsertContent_Builds(IDAConnection& aConnection,
                                                    const QString& aProjectId) {
    logged("InsertContent_Builds", [&] {
        TInsert insert(aConnection,
                       QStringLiteral("INSERT INTO `builds` (`idbuilds`, `order`, `name`, `kind`, "
                                      "`enabled`, `idproject`) VALUES (:idbuilds, :order, :name, "
                                      ":kind, :enabled, :idproject)"));
        int order = 0;
        for (const char* kind : kDefaultBuildKinds) {
            // The same prepared command serves all eight rows, each with a new id and the next
            // order. The name is an empty string, not a null one.
            insert.set("idbuilds", NewRecordId())
                .set("order", order++)
                .set("name", QString(""))
                .set("kind", QString::fromLatin1(kind))
                .set("enabled", -1)
                .set("idproject", aProjectId)
                .execute();
        }
    });
}

void TFxnSvrServiceMigrations::InsertContent_Keywords(IDAConnection& aConnection,
                                                      const QString& aProjectId) {
    logged("InsertContent_Keywords", [&] {
        TInsert insert(
            aConnection,
            QStringLiteral("INSERT INTO `keywords` (`idkeywords`, `idparent`, `caption`, "
                           "`idproject`) VALUES (:idkeywords, :idparent, :caption, :idproject)"));
        // The single top keyword, with a fixed id, hung under the shared parent id that the root
        // library item and the root topic also use.
        insert.set("idkeywords", kFxnRootKeywordIdText)
            .set("idparent", kFxnRootsParentIdText)
            .set("caption", QStringLiteral("Project keywords"))
            .set("idproject", aProjectId)
            .execute();
    });
}

void TFxnSvrServiceMigrations::InsertContent_Library(IDAConnection& aConnection,
                                                     const QString& aProjectId) {
    logged("InsertContent_Library", [&] {
        TInsert insert(
            aConnection,
            QStringLiteral("INSERT INTO `libraryitems` (`idlibraryitems`, `idparent`, "
                           "`caption`, `kind`, `source`, `idproject`) VALUES "
                           "(:idlibraryitems, :idparent, :caption, :kind, :source, :idproject)"));
        // Shared by the root and the built-in variables, which differ only in id, parent, caption
        // and kind.
        auto item = [&](const QString& id, const QString& parent, const QString& caption,
                        int kind) {
            insert.set("idlibraryitems", id)
                .set("idparent", parent)
                .set("caption", caption)
                .set("kind", kind)
                .set("source", 1)
                .set("idproject", aProjectId)
                .execute();
        };
        // The root goes in first, with kind -1; the variables then follow as its children, with
        // kind 4 and their fixed ids.
        item(kFxnRootLibraryItemIdText, kFxnRootsParentIdText, QStringLiteral("Library items"), -1);
        for (const TFxnBuiltInVariableId& v : kFxnBuiltInVariableIds)
            item(QString::fromLatin1(v.Id), kFxnRootLibraryItemIdText,
                 QString::fromLatin1(v.Caption), 4);
    });
}

// Writes the default statuses, either all of them or only those the file lacks. For the second
// case it first collects what the file holds, then tests each default against that.
void TFxnSvrServiceMigrations::insertStatuses(IDAConnection& aConnection, const QString& aProjectId,
                                              bool aOnlyMissing) {
    // Both lists stay empty when aOnlyMissing is false, so no default counts as held and all four
    // are inserted.
    QStringList heldIds;
    QStringList heldCaptions;
    if (aOnlyMissing) {
        // The dataset lives only in this block, so it's gone before the first insert into the same
        // table.
        auto ds = aConnection.NewDataset(
            QStringLiteral("SELECT `idstatus`, `caption`, `idproject` FROM `status`"));
        for (ds->First(); !ds->Eof(); ds->Next()) {
            heldIds << ds->FieldValue(QStringLiteral("idstatus")).toString();
            // Ids are gathered from every row, captions only from this project's rows. A status of
            // the same caption in another project therefore doesn't keep the default out of this
            // one.
            if (ds->FieldValue(QStringLiteral("idproject")).toString() == aProjectId)
                heldCaptions << ds->FieldValue(QStringLiteral("caption")).toString().toLower();
        }
    }
    TInsert insert(
        aConnection,
        QStringLiteral("INSERT INTO `status` (`idstatus`, `caption`, `order`, `color`, "
                       "`idproject`) VALUES (:idstatus, :caption, :order, :color, :idproject)"));
    int order = 0;
    for (const TDefaultStatus& s : kDefaultStatuses) {
        const QString caption = QString::fromLatin1(s.caption);
        const QString id = s.id ? QString::fromLatin1(s.id) : NewRecordId();
        // A default is held if its fixed id is present or its caption matches without regard to
        // case. With the fixed id stored under the caption Done, Complete isn't added; a stored
        // "in progress" keeps In Progress out. Entries without a fixed id are tested by caption
        // alone, since their id was made just now.
        const bool held =
            (s.id && heldIds.contains(id)) || heldCaptions.contains(caption.toLower());
        if (!held)
            insert.set("idstatus", id)
                .set("caption", caption)
                .set("order", order)
                .set("color", s.color)
                .set("idproject", aProjectId)
                .execute();
        // Counts held defaults too, so an added status keeps its place in the list: a file that
        // holds only Complete gets the other three with orders 1, 2 and 3. Orders already in the
        // file aren't looked at, so two statuses may share one.
        ++order;
    }
}

void TFxnSvrServiceMigrations::InsertContent_Status(IDAConnection& aConnection,
                                                    const QString& aProjectId) {
    logged("InsertContent_Status", [&] { insertStatuses(aConnection, aProjectId, false); });
}

// Used on files that already have statuses, as in the step to schema 6000; rows already there are
// left as they are.
void TFxnSvrServiceMigrations::InsertMissingContent_Status(IDAConnection& aConnection,
                                                           const QString& aProjectId) {
    logged("InsertMissingContent_Status", [&] { insertStatuses(aConnection, aProjectId, true); });
}

void TFxnSvrServiceMigrations::InsertContent_Topics(IDAConnection& aConnection,
                                                    const QString& aProjectId) {
    logged("InsertContent_Topics", [&] {
        TInsert insert(
            aConnection,
            QStringLiteral("INSERT INTO `topics` (`idtopics`, `idparent`, `order`, "
                           "`caption`, `idproject`) VALUES (:idtopics, :idparent, :order, "
                           ":caption, :idproject)"));
        // Only the tree position, caption and project are set; the remaining columns take the
        // defaults of the table.
        insert.set("idtopics", kFxnRootTopicIdText)
            .set("idparent", kFxnRootsParentIdText)
            .set("order", -9999)
            .set("caption", QStringLiteral("Title of this help project"))
            .set("idproject", aProjectId)
            .execute();
    });
}

// Fills a schema that has just been created. InsertContent_Projects has to run before the builds,
// keywords, library, statuses and topics, because it makes the project id they're given.
QString TFxnSvrServiceMigrations::InsertInitialContent(IDAConnection& aConnection) {
    return logged("InsertInitialContent", [&] {
        QString projectId;
        InsertContent_FxnMeta(aConnection);
        InsertContent_Projects(aConnection, projectId);
        InsertContent_Builds(aConnection, projectId);
        InsertContent_Keywords(aConnection, projectId);
        InsertContent_Library(aConnection, projectId);
        InsertContent_Status(aConnection, projectId);
        InsertContent_Topics(aConnection, projectId);
        return projectId;
    });
}

// --- version, project id, migrations ------------------------------------------------------------

int TFxnSvrServiceMigrations::GetSchemaVersionFromDb(IDAConnection& aConnection) {
    return logged("GetSchemaVersionFromDb", [&] {
        TDAParamCollection params;
        params.SetValue(QStringLiteral("key"), QStringLiteral("SchemaVersion"));
        auto ds = aConnection.NewDataset(
            QStringLiteral("SELECT `value` FROM `fxnmeta` WHERE `key` = :key LIMIT 1"), &params);
        ds->First();
        const QString text = ds->Eof() ? QString() : ds->Value(0).toString().trimmed();
        // A missing row and a blank value both give -1, as does text that isn't a whole number: "
        // 5000 " is read as 5000, "5.0" as -1. Callers must treat -1 as unknown, not as a very old
        // version.
        if (text.isEmpty()) return -1;
        bool ok = false;
        const int version = text.toInt(&ok);
        return ok ? version : -1;
    });
}

// Returns an empty string if there is no project row. The query has no ORDER BY, so with several
// projects it isn't defined which one is returned.
QString TFxnSvrServiceMigrations::GetProjectIdFromDb(IDAConnection& aConnection) {
    return logged("GetProjectIdFromDb", [&] {
        auto ds =
            aConnection.NewDataset(QStringLiteral("SELECT `idproject` FROM `projects` LIMIT 1"));
        ds->First();
        return ds->Eof() ? QString() : ds->Value(0).toString();
    });
}

// True as long as projectsmeta has no row with this key, which includes an empty table. The table
// itself has to exist for the query to run.
bool TFxnSvrServiceMigrations::IsMigrationFromV4Needed(IDAConnection& aConnection) {
    return logged("IsMigrationFromV4Needed", [&] {
        TDAParamCollection params;
        params.SetValue(QStringLiteral("key"), QStringLiteral("FxnMig_LH42"));
        auto ds = aConnection.NewDataset(
            QStringLiteral("SELECT `key` FROM `projectsmeta` WHERE `key` = :key LIMIT 1"), &params);
        return ds->RecordCount() == 0;
    });
}

void TFxnSvrServiceMigrations::ApplyMigrations(IDAConnection& aConnection, int aSchemaVersion) {
    logged("ApplyMigrations", [&] {
        // Tested before any step is called, so a file from a newer program isn't changed by a
        // migration. A file at exactly the current version passes.
        if (aSchemaVersion > kFxnCurrentSchemaVersion)
            throw EFxnSchemaTooNewError(QStringLiteral(
                "This project can't be opened as it has been edited with a newer version of "
                "Folionix. Please use a newer version of Folionix to open this project."));
        // The steps build on each other and must stay in this order. Each is called whatever the
        // version is, and gets the version the file had on entry, not the one the previous step
        // reached.
        FSvcMigration_V4ToV5->ApplyMigration(aConnection, aSchemaVersion);
        FSvcMigration_V5ToV6->ApplyMigration(aConnection, aSchemaVersion);
        FSvcMigration_V6ToV7->ApplyMigration(aConnection, aSchemaVersion);
    });
}

// Must run before ApplyMigrations, which uses all three step pointers. V5ToV6 and V6ToV7 resolve
// this service in their own inject, so the references run both ways between singletons; none of
// these pointers is owned.
void TFxnSvrServiceMigrations::inject(fxn::container::Container& aContainer) {
    FSvcDebugLogging = ResolveDebugLogging(aContainer);
    FSvcMigration_V4ToV5 = &aContainer.resolve<IFxnSvrServiceMigration_V4ToV5>();
    FSvcMigration_V5ToV6 = &aContainer.resolve<IFxnSvrServiceMigration_V5ToV6>();
    FSvcMigration_V6ToV7 = &aContainer.resolve<IFxnSvrServiceMigration_V6ToV7>();
}

// Creates schema and content in one transaction and returns the new project id. On failure the
// database file is deleted, whatever it held before, so the connection must belong to a file made
// for this call.
QString CreateNewProjectDatabase(IFxnSvrServiceMigrations& aMigrations,
                                 IDAConnection& aConnection) {
    // Read up front, because the cleanup needs the name after the connection has been closed.
    const QString file = aConnection.GetDatabaseName();
    try {
        aConnection.BeginTransaction();
        aMigrations.CreateSchema(aConnection);
        const QString projectId = aMigrations.InsertInitialContent(aConnection);
        aConnection.CommitTransaction();
        return projectId;
    } catch (...) {
        // A failing rollback is swallowed here, so that closing and deleting still go ahead and
        // the caller sees the first error instead of this one.
        try {
            if (aConnection.GetInTransaction()) aConnection.RollbackTransaction();
        } catch (...) {
        }
        // Closed before the removal, because Windows doesn't delete a file that is still open.
        aConnection.Close();
        if (!file.isEmpty()) {
            QFile::remove(file);
            // SQLite keeps its rollback journal beside the database under this name; one left
            // behind could be applied to a later file of the same name.
            QFile::remove(file + QStringLiteral("-journal"));
        }
        // The inner handler has ended by now, so this rethrows the exception that made the
        // creation fail.
        throw;
    }
}

namespace svr_services_migrations {
// Registers only this service; the three steps have to be registered as well before it's resolved,
// since inject asks the container for each of them.
void RegisterTypes(fxn::container::Container& aContainer) {
    aContainer.registerSingleton<IFxnSvrServiceMigrations, TFxnSvrServiceMigrations>(
        "TFxnSvrServiceMigrations");
}
}  // namespace svr_services_migrations

}  // namespace fxn::svr
