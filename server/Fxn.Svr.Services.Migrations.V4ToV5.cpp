// Migration from a version-4 file to schema 5000.
#include "server/Fxn.Svr.Services.Migrations.V4ToV5.h"

#include <algorithm>

#include "platform/container/Container.h"
#include "server/Fxn.Svr.Services.Migrations.h"

namespace fxn::svr {

namespace {

// Put before each step name passed to the logging helpers, so that log lines show which migration
// they come from.
const QString kPrefix = QStringLiteral("TFxnSvrServiceMigrations_V4ToV5.");

// An invalid variant becomes an empty string, which lets the loops below skip incomplete rows with
// a plain isEmpty test.
QString text(const QVariant& v) {
    return v.isValid() ? v.toString() : QString();
}

// A version-4 Boolean setting: a number (non-zero is true) or "true"/"false"; anything else is
// true.
bool toBooleanOrTrue(const QString& aValue) {
    // The number test comes first: "0" gives false and "-1" gives true. Text that is not a number,
    // including an empty string, is then false only if it reads "false" in any letter case.
    bool isNumber = false;
    const int number = aValue.trimmed().toInt(&isNumber);
    if (isNumber) return number != 0;
    if (aValue.trimmed().compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
    return true;
}

}  // namespace

// The shared migrations service supplies the CreateTable calls that define the new tables, so it
// must be registered before this service is resolved.
void TFxnSvrServiceMigration_V4ToV5::inject(fxn::container::Container& aContainer) {
    FSvcDebugLogging = ResolveDebugLogging(aContainer);
    FSvcMigrations = &aContainer.resolve<IFxnSvrServiceMigrations>();
}

void TFxnSvrServiceMigration_V4ToV5::ApplyMigration(IDAConnection& aConnection,
                                                    int aSchemaVersion) {
    // The order of the steps matters. Projects, keywords, library items and topics come before
    // their meta tables, whose orphan checks look up the parent rows. Migrate_Table_ProjectMeta
    // also has to fill `tags` before Migrate_Table_TopicsMeta filters the topic tags against it.
    RunStep(aConnection, aSchemaVersion, 5000,
            kPrefix + QStringLiteral("ApplyMigration(CONNECTION, %1)").arg(aSchemaVersion), [&] {
                Migrate_Table_FxnMeta(aConnection);
                Migrate_Table_Project(aConnection);
                Migrate_Table_ProjectMeta(aConnection);
                Migrate_Table_Keywords(aConnection);
                Migrate_Table_KeywordsMeta(aConnection);
                Migrate_Table_Library(aConnection);
                Migrate_Table_LibraryMeta(aConnection);
                Migrate_Table_LibraryContent(aConnection);
                Migrate_Table_Status(aConnection);
                Migrate_Table_Topics(aConnection);
                Migrate_Table_TopicsMeta(aConnection);
                Migrate_Table_TopicsKeywords(aConnection);
            });
}

void TFxnSvrServiceMigration_V4ToV5::Migrate_Table_FxnMeta(IDAConnection& c) {
    LoggedStep(kPrefix + QStringLiteral("Migrate_Table_FxnMeta"), [&] {
        // Duplicates are removed while the old table is still in place, so the rebuild has only
        // distinct key and value pairs to carry over.
        RemoveDuplicates(c, QStringLiteral("fxnmeta"), QStringLiteral("key,value"));
        RebuildTable(
            c, QStringLiteral("fxnmeta"), [&] { FSvcMigrations->CreateTable_FxnMeta(c); },
            QStringLiteral("key,value"));
    });
}

void TFxnSvrServiceMigration_V4ToV5::Migrate_Table_Project(IDAConnection& c) {
    LoggedStep(kPrefix + QStringLiteral("Migrate_Table_Project"), [&] {
        // The create call is passed in as a callback, and the last argument names the columns the
        // old and new tables share. Here `iddefaulttopic` is set again later, by
        // Migrate_Table_ProjectMeta.
        RebuildTable(
            c, QStringLiteral("projects"), [&] { FSvcMigrations->CreateTable_Projects(c); },
            QStringLiteral("idproject,author,summary,copyright,comment,version,language,"
                           "charset,iddefaulttopic,datecreated,datemodified"));
    });
}

// Reads `projectsmeta_old`, so it can run only between moving that table aside and dropping it.
// The project id comes back through aProjectId.
QString TFxnSvrServiceMigration_V4ToV5::GetTagListFromV4(IDAConnection& c, QString& aProjectId) {
    QString list;
    LoggedStep(kPrefix + QStringLiteral("GetTagListFromV4"), [&] {
        TDAParamCollection params;
        params.SetValue(QStringLiteral("key"), QStringLiteral("BuildTags"));
        auto ds = c.NewDataset(QStringLiteral("SELECT `value`, `idproject` FROM `projectsmeta_old` "
                                              "WHERE `key` = :key LIMIT 1"),
                               &params);
        ds->First();
        // This leaves only the lambda: without a BuildTags row the method returns an empty list
        // and aProjectId keeps the value it had.
        if (ds->Eof()) return;
        list = text(ds->Value(0));
        aProjectId = text(ds->Value(1));
    });
    return list;
}

void TFxnSvrServiceMigration_V4ToV5::MigrateBuildTags(IDAConnection& c, const QStringList& aTags,
                                                      const QString& aProjectId) {
    // One command serves all tags; only its parameter values change between executions. Every tag
    // gets the same project id, the one found beside the tag list.
    auto cmd = c.NewCommand(
        QStringLiteral("INSERT INTO `tags` (`name`, `idproject`) VALUES (:name, :idproject)"));
    cmd->RefreshParams();
    for (const QString& tag : aTags) {
        cmd->GetParams().ParamByName(QStringLiteral("name")).Value = tag;
        cmd->GetParams().ParamByName(QStringLiteral("idproject")).Value = aProjectId;
        cmd->Execute();
    }
}

// Version 4 kept each build as several rows, one per setting, with keys such as "build_7A_name"
// and "build_7A_order". The loop collects the rows sharing an id into one record, in whatever
// order they arrive.
TFxnV4BuildInfoArray TFxnSvrServiceMigration_V4ToV5::GetBuildListFromV4(IDAConnection& c) {
    TFxnV4BuildInfoArray builds;
    LoggedStep(kPrefix + QStringLiteral("GetBuildListFromV4"), [&] {
        TDAParamCollection params;
        params.SetValue(QStringLiteral("pattern"), QStringLiteral("build_%"));
        auto ds = c.NewDataset(
            QStringLiteral("SELECT `key`, `value`, `idproject` FROM `projectsmeta_old` "
                           "WHERE `key` LIKE :pattern AND `key` IS NOT NULL AND "
                           "`value` IS NOT NULL AND `idproject` IS NOT NULL"),
            &params);
        // The position in this array is the case number in the switch below, so the two must be
        // changed together.
        static const char* const endings[] = {"_order", "_name",   "_enabled",
                                              "_kind",  "_output", "_template"};
        for (ds->First(); !ds->Eof(); ds->Next()) {
            const QString key = text(ds->Value(0));
            const QString value = text(ds->Value(1));
            // Stays -1 when the key has none of the known endings, and the row is then skipped.
            int which = -1;
            for (int i = 0; i < 6 && which < 0; ++i)
                if (key.endsWith(QLatin1String(endings[i]), Qt::CaseInsensitive)) which = i;
            if (which < 0) continue;
            // For "build_7A_name" the ending "_name" is cut off, leaving "build_7A", and removing
            // the first six characters leaves the id "7A".
            QString id = key.left(key.size() - int(qstrlen(endings[which])));
            // Tested again here because the '_' in the LIKE pattern matches any character, so the
            // query alone doesn't guarantee this exact prefix.
            if (id.startsWith(QLatin1String("build_"), Qt::CaseInsensitive)) id = id.mid(6);
            // Ids are compared with regard to letter case, although the prefix and ending of the
            // key are not.
            auto it = std::find_if(builds.begin(), builds.end(),
                                   [&](const TFxnV4BuildInfo& b) { return b.Id == id; });
            if (it == builds.end()) {
                TFxnV4BuildInfo fresh;
                fresh.Id = id;
                // The project is taken from the first row met for the build; later rows add only
                // their own setting.
                fresh.IdProject = text(ds->Value(2));
                builds.append(fresh);
                // Appending can move the array's contents and make the old iterator invalid, so it
                // is taken again from the end.
                it = builds.end() - 1;
            }
            switch (which) {
                case 0: {
                    bool ok = false;
                    const int order = value.trimmed().toInt(&ok);
                    // Text that is not a whole number counts as order 0.
                    it->Order = ok ? order : 0;
                    break;
                }
                case 1:
                    it->Name = value;
                    break;
                case 2:
                    it->Enabled = toBooleanOrTrue(value);
                    break;
                case 3:
                    it->Kind = value;
                    break;
                case 4:
                    it->Output = value;
                    break;
                case 5:
                    it->Template = value;
                    break;
            }
        }
        // Builds with equal order numbers stay in the sequence in which their first rows were
        // read. The numbers themselves are not changed.
        std::stable_sort(
            builds.begin(), builds.end(),
            [](const TFxnV4BuildInfo& a, const TFxnV4BuildInfo& b) { return a.Order < b.Order; });
    });
    return builds;
}

// Moves the tags of each build out of `buildsmeta` into `builds_tags`, one row per tag. It expects
// `buildsmeta` to be filled already and `builds_tags` to exist.
void TFxnSvrServiceMigration_V4ToV5::DoMigrateBuildTags(IDAConnection& c) {
    LoggedStep(kPrefix + QStringLiteral("DoMigrateBuildTags"), [&] {
        TDAParamCollection params;
        params.SetValue(QStringLiteral("key"), QStringLiteral("TagList"));
        auto ds =
            c.NewDataset(QStringLiteral("SELECT `value`, `idbuild`, `idproject` FROM `buildsmeta` "
                                        "WHERE `key` = :key"),
                         &params);
        if (ds->RecordCount() > 0) {
            auto cmd = c.NewCommand(
                QStringLiteral("INSERT INTO `builds_tags` (`idbuild`, `tagName`, "
                               "`idproject`) VALUES (:idbuild, :tagName, :idproject)"));
            cmd->RefreshParams();
            for (ds->First(); !ds->Eof(); ds->Next()) {
                const QString value = text(ds->Value(0));
                const QString build = text(ds->Value(1));
                const QString project = text(ds->Value(2));
                // A row without a value, build or project can't form a complete link, so it is
                // passed over; the delete below still removes it.
                if (value.isEmpty() || build.isEmpty() || project.isEmpty()) continue;
                // Build tag lists are split at commas, unlike the project and topic lists, which
                // use '|'. A value "web,print" gives two rows for the same build.
                for (const QString& tag : SplitTagList(value, QLatin1Char(','))) {
                    cmd->GetParams().ParamByName(QStringLiteral("idbuild")).Value = build;
                    cmd->GetParams().ParamByName(QStringLiteral("tagName")).Value = tag;
                    cmd->GetParams().ParamByName(QStringLiteral("idproject")).Value = project;
                    cmd->Execute();
                }
            }
        }
        // Runs after the rows have been read, so that the tags are kept in `builds_tags` alone and
        // no longer as a build setting.
        auto del = c.NewCommand(QStringLiteral("DELETE FROM `buildsmeta` WHERE `key` = :key"));
        del->GetParams().SetValue(QStringLiteral("key"), QStringLiteral("TagList"));
        del->Execute();
    });
}

// Spreads the version-4 project settings over several tables: chosen keys stay in `projectsmeta`,
// while the default topic, tags and builds get places of their own. Everything is read from
// `projectsmeta_old`, so the drop must remain the last step.
void TFxnSvrServiceMigration_V4ToV5::Migrate_Table_ProjectMeta(IDAConnection& c) {
    auto& m = *FSvcMigrations;
    LoggedStep(kPrefix + QStringLiteral("Migrate_Table_ProjectMeta"), [&] {
        // The value is not among the columns compared here, unlike in the other meta tables: a
        // project is meant to have one row per key, even where the values differ.
        RemoveDuplicates(c, QStringLiteral("projectsmeta"), QStringLiteral("key,idproject"));
        RemoveOrphans(c, QStringLiteral("projectsmeta"), QStringLiteral("idproject"),
                      QStringLiteral("projects"), QStringLiteral("idproject"));
        MoveTableAside(c, QStringLiteral("projectsmeta"));
        m.CreateTable_ProjectsMeta(c);
        // Only these seven keys are carried over as they are. A key that is neither listed here
        // nor handled by a later step disappears with the old table, so a setting that must
        // survive has to be added to the list.
        ExecuteSql(
            c, QStringLiteral("INSERT INTO `projectsmeta` (`key`, `value`, `idproject`) SELECT "
                              "`key`, `value`, `idproject` FROM `projectsmeta_old` WHERE `key` IN "
                              "('ActiveDictionaryList', 'StyleTemplates', 'StatusToc', 'StatusKw', "
                              "'StatusLib', 'SynchronizeHelpId', 'CompressIncludedPics')"));
        // The default topic changes from a settings row to a column of `projects`, which
        // Migrate_Table_Project has already rebuilt.
        ExecuteSql(c,
                   QStringLiteral("UPDATE `projects` SET `iddefaulttopic` = (SELECT `value` FROM "
                                  "`projectsmeta_old` WHERE `key` = 'DefaultTopic' LIMIT 1)"));

        m.CreateTable_Tags(c);
        QString tagsProject;
        // GetTagListFromV4 also fills tagsProject, so the call has to come before MigrateBuildTags
        // uses it. The list is split at '|'.
        const QStringList tags = SplitTagList(GetTagListFromV4(c, tagsProject), QLatin1Char('|'));
        if (!tags.isEmpty()) MigrateBuildTags(c, tags, tagsProject);

        m.CreateTable_Builds(c);
        // The builds arrive sorted by their order number, so they are also inserted in that
        // sequence.
        const TFxnV4BuildInfoArray builds = GetBuildListFromV4(c);
        auto insert = c.NewCommand(QStringLiteral(
            "INSERT INTO `builds` (`idbuilds`, `order`, `name`, `kind`, `enabled`, `output`, "
            "`template`, `idproject`) VALUES (:idbuilds, :order, :name, :kind, :enabled, :output, "
            ":template, :idproject)"));
        insert->RefreshParams();
        for (const TFxnV4BuildInfo& b : builds) {
            auto& p = insert->GetParams();
            p.ParamByName(QStringLiteral("idbuilds")).Value = b.Id;
            p.ParamByName(QStringLiteral("order")).Value = b.Order;
            p.ParamByName(QStringLiteral("name")).Value = b.Name;
            p.ParamByName(QStringLiteral("kind")).Value = b.Kind;
            // True is stored as -1 and false as 0, so a reader should test for non-zero and not
            // for 1.
            p.ParamByName(QStringLiteral("enabled")).Value = b.Enabled ? -1 : 0;
            p.ParamByName(QStringLiteral("output")).Value = b.Output;
            p.ParamByName(QStringLiteral("template")).Value = b.Template;
            p.ParamByName(QStringLiteral("idproject")).Value = b.IdProject;
            insert->Execute();
        }

        // The positions used below follow from the key layout: "build_" fills 1 to 6, the id 7 to
        // 38 and "_cstm_" 39 to 44, so the setting's name starts at 45. An id of another length
        // would shift all of this.
        m.CreateTable_BuildsMeta(c);
        // In LIKE each '_' matches any one character: "build_" + 32-character id + "_cstm_" + name.
        ExecuteSql(c, QStringLiteral(
                          "INSERT INTO `buildsmeta` (`key`, `value`, `idbuild`, `idproject`) "
                          "SELECT substr(`key`, 45), `value`, substr(`key`, 7, 32), `idproject` "
                          "FROM `projectsmeta_old` WHERE `key` LIKE 'build_%_cstm_%'"));
        m.CreateTable_BuildsTags(c);
        // Must follow the insert above, because a key such as "build_" + id + "_cstm_TagList"
        // becomes the "TagList" row only there.
        DoMigrateBuildTags(c);
        ExecuteSql(c, QStringLiteral("DROP TABLE `projectsmeta_old`"));
    });
}

void TFxnSvrServiceMigration_V4ToV5::Migrate_Table_Keywords(IDAConnection& c) {
    LoggedStep(kPrefix + QStringLiteral("Migrate_Table_Keywords"), [&] {
        // `idparent` is copied along with the ids, so the keyword tree keeps its shape.
        RebuildTable(
            c, QStringLiteral("keywords"), [&] { FSvcMigrations->CreateTable_Keywords(c); },
            QStringLiteral("idkeywords,idparent,caption,idproject"));
    });
}

void TFxnSvrServiceMigration_V4ToV5::Migrate_Table_KeywordsMeta(IDAConnection& c) {
    LoggedStep(kPrefix + QStringLiteral("Migrate_Table_KeywordsMeta"), [&] {
        RemoveDuplicates(c, QStringLiteral("keywordsmeta"),
                         QStringLiteral("key,value,idkeywords,idproject"));
        // Compares with the `keywords` table just rebuilt by Migrate_Table_Keywords, so entries of
        // keywords that no longer exist are not carried over.
        RemoveOrphans(c, QStringLiteral("keywordsmeta"), QStringLiteral("idkeywords"),
                      QStringLiteral("keywords"), QStringLiteral("idkeywords"));
        RebuildTable(
            c, QStringLiteral("keywordsmeta"), [&] { FSvcMigrations->CreateTable_KeywordsMeta(c); },
            QStringLiteral("key,value,idkeywords,idproject"));
    });
}

void TFxnSvrServiceMigration_V4ToV5::Migrate_Table_Library(IDAConnection& c) {
    LoggedStep(kPrefix + QStringLiteral("Migrate_Table_Library"), [&] {
        // Items without a parent are placed under the root item. If the root's own parent is
        // empty, this makes the root its own parent for the moment; the update after the copy
        // corrects that.
        ExecuteSqlFmt(
            c,
            QStringLiteral("UPDATE `libraryitems` SET `idparent` = '%1' WHERE `idparent` = '' "
                           "OR `idparent` IS NULL"),
            kFxnRootLibraryItemIdText);
        MoveTableAside(c, QStringLiteral("libraryitems"));
        FSvcMigrations->CreateTable_LibraryItems(c);
        // The copy names its columns on both sides, so it doesn't depend on the column order of
        // either table.
        ExecuteSql(c, QStringLiteral(
                          "INSERT INTO `libraryitems` (`idlibraryitems`, `idparent`, `caption`, "
                          "`extension`, `urllink`, `urlfile`, `kind`, `source`, `idproject`) "
                          "SELECT `idlibraryitems`, `idparent`, `caption`, `extension`, "
                          "`urllink`, `urlfile`, `kind`, `source`, `idproject` FROM "
                          "`libraryitems_old`"));
        // Gives the root item its special parent id. It has to come after the first update, which
        // would otherwise be the last to write the root's parent.
        ExecuteSqlFmt(
            c,
            QStringLiteral(
                "UPDATE `libraryitems` SET `idparent` = '%1' WHERE `idlibraryitems` = '%2'"),
            kFxnRootsParentIdText, kFxnRootLibraryItemIdText);
        ExecuteSql(c, QStringLiteral("DROP TABLE `libraryitems_old`"));
    });
}

void TFxnSvrServiceMigration_V4ToV5::Migrate_Table_LibraryMeta(IDAConnection& c) {
    LoggedStep(kPrefix + QStringLiteral("Migrate_Table_LibraryMeta"), [&] {
        RemoveDuplicates(c, QStringLiteral("libraryitemsmeta"),
                         QStringLiteral("key,value,idlibraryitem,idproject"));
        // The column names differ by one letter: `idlibraryitem` in the meta table refers to
        // `idlibraryitems` in the item table.
        RemoveOrphans(c, QStringLiteral("libraryitemsmeta"), QStringLiteral("idlibraryitem"),
                      QStringLiteral("libraryitems"), QStringLiteral("idlibraryitems"));
        RebuildTable(
            c, QStringLiteral("libraryitemsmeta"),
            [&] { FSvcMigrations->CreateTable_LibraryItemsMeta(c); },
            QStringLiteral("key,value,idlibraryitem,idproject"));
    });
}

void TFxnSvrServiceMigration_V4ToV5::Migrate_Table_LibraryContent(IDAConnection& c) {
    LoggedStep(kPrefix + QStringLiteral("Migrate_Table_LibraryContent"), [&] {
        // A table that has the column already needs nothing.
        const QString table = QStringLiteral("libraryitemscontent");
        // The names are compared without regard to letter case. The return leaves the lambda,
        // which ends this step and lets the migration go on with the next table.
        for (const TDAFieldInfo& f : c.GetTableFields(table))
            if (f.Name.compare(QLatin1String("lockedby"), Qt::CaseInsensitive) == 0) return;
        // Adding the column in place avoids copying the stored content. The column allows NULL, so
        // existing rows need no value.
        try {
            ExecuteSqlFmt(c,
                          QStringLiteral("ALTER TABLE %1 ADD COLUMN `lockedby` NVARCHAR(32) NULL"),
                          QuoteIdentifier(table));
        } catch (...) {
            // The logging service may be null, so it is tested first. The exception goes no
            // further than this handler, but one thrown by the create call below does.
            if (FSvcDebugLogging)
                FSvcDebugLogging->LogWarning(
                    QStringLiteral("Couldn't migrate libraryitemscontent table. Trying to "
                                   "re-create it instead..."));
            FSvcMigrations->CreateTable_LibraryItemsContent(c);
        }
    });
}

void TFxnSvrServiceMigration_V4ToV5::Migrate_Table_Status(IDAConnection& c) {
    LoggedStep(kPrefix + QStringLiteral("Migrate_Table_Status"), [&] {
        MoveTableAside(c, QStringLiteral("status"));
        FSvcMigrations->CreateTable_Status(c);
        // Only the table is made here; this step copies no rows into it.
        FSvcMigrations->CreateTable_BuildsStatus(c);
        ExecuteSql(c, QStringLiteral(
                          "INSERT INTO `status` (`idstatus`, `caption`, `color`, `idproject`) "
                          "SELECT `idstatus`, `caption`, `color`, `idproject` FROM `status_old`"));
        ExecuteSql(c, QStringLiteral("DROP TABLE `status_old`"));
    });
}

// Splits the old topics table in two: the descriptive columns go to `topics` and the text to
// `topicscontent`, joined by `idtopics`. Both copies read `topics_old`, so it is dropped only
// after the second.
void TFxnSvrServiceMigration_V4ToV5::Migrate_Table_Topics(IDAConnection& c) {
    LoggedStep(kPrefix + QStringLiteral("Migrate_Table_Topics"), [&] {
        MoveTableAside(c, QStringLiteral("topics"));
        FSvcMigrations->CreateTable_Topics(c);
        FSvcMigrations->CreateTable_TopicsContent(c);
        // Columns are matched by position, not by name: the old `isvisible` stands fourteenth in
        // the SELECT and so fills the new `visibility`. A column added to one list needs its
        // partner at the same place in the other.
        ExecuteSql(
            c, QStringLiteral(
                   "INSERT INTO `topics` (`idtopics`, `idparent`, `order`, `kind`, `caption`, "
                   "`urllink`, `urlfile`, `headertext`, `headerkind`, `footertext`, `footerkind`, "
                   "`helpid`, `helpcontext`, `visibility`, `iconindex`, `datecreated`, "
                   "`datemodified`, `idstatus`, `idproject`) SELECT `idtopics`, `idparent`, "
                   "`order`, `kind`, `caption`, `urllink`, `urlfile`, `headertext`, `headerkind`, "
                   "`footertext`, `footerkind`, `helpid`, `helpcontext`, `isvisible`, `iconindex`, "
                   "`datecreated`, `datemodified`, `idstatus`, `idproject` FROM `topics_old`"));
        ExecuteSql(
            c, QStringLiteral("INSERT INTO `topicscontent` (`idtopics`, `content`, `idproject`) "
                              "SELECT `idtopics`, `content`, `idproject` FROM `topics_old`"));
        // The root topic alone loses its copied visibility and is left with NULL, so code reading
        // this column must accept NULL.
        ExecuteSqlFmt(
            c, QStringLiteral("UPDATE `topics` SET `visibility` = NULL WHERE `idtopics` = '%1'"),
            kFxnRootTopicIdText);
        ExecuteSql(c, QStringLiteral("DROP TABLE `topics_old`"));
    });
}

// Needs `topicsmeta_old` with its 'taglist' rows still present and `topics_tags` already created,
// so its place within Migrate_Table_TopicsMeta is fixed.
void TFxnSvrServiceMigration_V4ToV5::MigrateTopicTags(IDAConnection& c) {
    TDAParamCollection params;
    params.SetValue(QStringLiteral("key"), QStringLiteral("taglist"));
    auto ds =
        c.NewDataset(QStringLiteral("SELECT `value`, `idtopic`, `idproject` FROM `topicsmeta_old` "
                                    "WHERE `key` = :key"),
                     &params);
    // Without tag rows there is nothing to insert, so no command is prepared.
    if (ds->RecordCount() == 0) return;
    auto cmd =
        c.NewCommand(QStringLiteral("INSERT INTO `topics_tags` (`idtopic`, `tagName`, `idproject`) "
                                    "VALUES (:idtopic, :tagName, :idproject)"));
    cmd->RefreshParams();
    for (ds->First(); !ds->Eof(); ds->Next()) {
        const QString value = text(ds->Value(0));
        const QString topic = text(ds->Value(1));
        const QString project = text(ds->Value(2));
        if (value.isEmpty() || topic.isEmpty() || project.isEmpty()) continue;
        // A value "draft|print" gives two rows for the topic. Whether a tag is known to the
        // project is not checked here; the caller removes unknown ones afterwards.
        for (const QString& tag : SplitTagList(value, QLatin1Char('|'))) {
            cmd->GetParams().ParamByName(QStringLiteral("idtopic")).Value = topic;
            cmd->GetParams().ParamByName(QStringLiteral("tagName")).Value = tag;
            cmd->GetParams().ParamByName(QStringLiteral("idproject")).Value = project;
            cmd->Execute();
        }
    }
}

void TFxnSvrServiceMigration_V4ToV5::Migrate_Table_TopicsMeta(IDAConnection& c) {
    LoggedStep(kPrefix + QStringLiteral("Migrate_Table_TopicsMeta"), [&] {
        RemoveDuplicates(c, QStringLiteral("topicsmeta"),
                         QStringLiteral("key,value,idtopic,idproject"));
        // Relies on Migrate_Table_Topics having run, since the topic ids are looked up in the new
        // `topics` table.
        RemoveOrphans(c, QStringLiteral("topicsmeta"), QStringLiteral("idtopic"),
                      QStringLiteral("topics"), QStringLiteral("idtopics"));
        MoveTableAside(c, QStringLiteral("topicsmeta"));
        FSvcMigrations->CreateTable_TopicsTags(c);
        MigrateTopicTags(c);
        // Keeps only topic tags defined in `tags`. The NULL test is needed because NOT IN against
        // a list holding a NULL is never true in SQL, and then nothing would be deleted. If `tags`
        // is empty, all topic tags are removed.
        ExecuteSql(c, QStringLiteral(
                          "DELETE FROM `topics_tags` WHERE `tagName` NOT IN (SELECT `name` FROM "
                          "`tags` WHERE `name` IS NOT NULL)"));
        // Deleted before the copy below, so that the tag lists don't return as ordinary topic
        // settings.
        ExecuteSql(c, QStringLiteral("DELETE FROM `topicsmeta_old` WHERE `key` = 'taglist'"));
        FSvcMigrations->CreateTable_TopicsMeta(c);
        ExecuteSql(c, QStringLiteral(
                          "INSERT INTO `topicsmeta` (`key`, `value`, `idtopic`, `idproject`) "
                          "SELECT `key`, `value`, `idtopic`, `idproject` FROM `topicsmeta_old`"));
        ExecuteSql(c, QStringLiteral("DROP TABLE `topicsmeta_old`"));
    });
}

void TFxnSvrServiceMigration_V4ToV5::Migrate_Table_TopicsKeywords(IDAConnection& c) {
    LoggedStep(kPrefix + QStringLiteral("Migrate_Table_TopicsKeywords"), [&] {
        // Topic and keyword ids are carried over unchanged by the earlier steps, so these links
        // can be copied without any translation.
        RebuildTable(
            c, QStringLiteral("topics_keywords"),
            [&] { FSvcMigrations->CreateTable_TopicsKeywords(c); },
            QStringLiteral("idtopic,idkeyword,idproject"));
    });
}

namespace svr_services_migrations_v4tov5 {
// Registered as a singleton under its interface; the pointers that inject stores are shared by all
// who resolve it.
void RegisterTypes(fxn::container::Container& aContainer) {
    aContainer.registerSingleton<IFxnSvrServiceMigration_V4ToV5, TFxnSvrServiceMigration_V4ToV5>(
        "TFxnSvrServiceMigration_V4ToV5");
}
}  // namespace svr_services_migrations_v4tov5

}  // namespace fxn::svr
