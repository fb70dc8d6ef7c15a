// The declarations of the program's in-memory project tables.
#include "data/client/Fxn.Data.ClientTables.h"

#include <vector>
#include "data/Fxn.Schemas.Fxn5.Base.h"
#include "data/Fxn.Schemas.Fxn5.Dataset.h"

namespace fxn::data {

namespace {

using dataset::EDADataError;

// Declares the program's project tables and makes them on demand. The compact list in sources() is
// joined once with the served schema: clientTable copies the served fields, sets the client's key
// and required flags, and decls() keeps the results for the life of the program. The lookups by
// name, the group query and the table factory all read that one list, so a table is added or
// changed in sources() alone. The rules ids must be registered through RegisterClientTableRules
// before a table made with rules is put to use.
struct TClientTableDecl {
    QString Name;
    TFxnDataCtrlGroup Group;
    QString RulesID;
    dataset::TDADataTableRulesRegistry::Factory PlainRules;
    dataset::TableDef Table;
    QVariantMap Defaults;
};

// The hand-written form of a declaration, with field names as one text. The decls() function turns
// it into TClientTableDecl, where the names have become flags on the table's fields.
struct TDeclSource {
    const char* Name;
    TFxnDataCtrlGroup Group;
    const char* RulesID;
    dataset::TDADataTableRulesRegistry::Factory PlainRules;
    const char* KeyFields;       // "a;b"
    const char* RequiredFields;  // "a;b", "" for none
    QVariantMap Defaults;
};

// Lets each row of the list name its typed wrapper as a template argument and store the factory
// for it.
template <class T>
dataset::TDADataTableRulesRegistry::Factory plain() {
    return DataTableRulesFactory<T>();
}

// The client tables in the data connection's order.
std::vector<TDeclSource> sources() {
    // The order here is the order of ClientTableNames and ClientTablesOfGroups, and so the order
    // in which the data connection sets up its tables. A field without an entry in the last braces
    // has no default from the client.
    return {
        {"fxnmeta",
         dcgFxn,
         "ClientRules.FxnMeta",
         plain<TfxnmetaDataTableRules>(),
         "key",
         "key",
         {}},
        {"projects",
         dcgProject,
         "ClientRules.Projects",
         plain<TprojectsDataTableRules>(),
         "idproject",
         "idproject",
         {{"language", 1033}, {"charset", 0}}},
        {"projectsmeta",
         dcgProject,
         "ClientRules.ProjectsMeta",
         plain<TprojectsmetaDataTableRules>(),
         "key;idproject",
         "key",
         {}},
        {"topics",
         dcgTopics,
         "ClientRules.Topics",
         plain<TtopicsDataTableRules>(),
         "idtopics",
         "idtopics",
         {{"kind", 0}, {"headerkind", 0}, {"footerkind", 0}, {"visibility", 0}, {"iconindex", -1}}},
        {"topicsmeta",
         dcgTopics,
         "ClientRules.TopicsMeta",
         plain<TtopicsmetaDataTableRules>(),
         "key;idtopic",
         "key",
         {}},
        {"topicsproperties",
         dcgTopics,
         "ClientRules.TopicsProperties",
         plain<TtopicspropertiesDataTableRules>(),
         "key;idtopic",
         "key;idtopic",
         {}},
        {"topics_keywords",
         dcgTopics,
         "ClientRules.Topics_Keywords",
         plain<Ttopics_keywordsDataTableRules>(),
         "idtopic;idkeyword",
         "",
         {}},
        {"topics_tags",
         dcgTopics,
         "ClientRules.Topics_Tags",
         plain<Ttopics_tagsDataTableRules>(),
         "idtopic;tagName",
         "idtopic;tagName",
         {}},
        {"keywords",
         dcgKeywors,
         "ClientRules.Keywords",
         plain<TkeywordsDataTableRules>(),
         "idkeywords",
         "idkeywords",
         {}},
        {"keywordsmeta",
         dcgKeywors,
         "ClientRules.KeywordsMeta",
         plain<TkeywordsmetaDataTableRules>(),
         "key;idkeywords",
         "key",
         {}},
        {"libraryitems",
         dcgLibrary,
         "ClientRules.LibraryItems",
         plain<TlibraryitemsDataTableRules>(),
         "idlibraryitems",
         "idlibraryitems",
         {{"kind", -1}, {"source", -1}}},
        {"libraryitemsmeta",
         dcgLibrary,
         "ClientRules.LibraryItemsMeta",
         plain<TlibraryitemsmetaDataTableRules>(),
         "key;idlibraryitem",
         "key",
         {}},
        {"builds",
         dcgBuilds,
         "ClientRules.Builds",
         plain<TbuildsDataTableRules>(),
         "idbuilds",
         "idbuilds",
         {{"enabled", 0}}},
        {"buildsmeta",
         dcgBuilds,
         "ClientRules.BuildsMeta",
         plain<TbuildsmetaDataTableRules>(),
         "key;idbuild",
         "key;idbuild",
         {}},
        {"builds_status",
         dcgBuilds,
         "ClientRules.BuildsStatus",
         plain<Tbuilds_statusDataTableRules>(),
         "idbuild;idstatus",
         "idbuild;idstatus",
         {}},
        {"builds_tags",
         dcgBuilds,
         "ClientRules.BuildsTags",
         plain<Tbuilds_tagsDataTableRules>(),
         "idbuild;tagName",
         "idbuild;tagName",
         {}},
        {"tags", dcgTags, "ClientRules.Tags", plain<TtagsDataTableRules>(), "name", "name", {}},
        {"status",
         dcgStatus,
         "ClientRules.Status",
         plain<TstatusDataTableRules>(),
         "idstatus",
         "idstatus",
         {}},
    };
}

// Skipping empty parts makes "" an empty list and not a list with one empty name, which
// clientTable would report as an unknown field. "key;idtopic" gives two names.
QStringList fieldList(const char* aFields) {
    return QString::fromLatin1(aFields).split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

// The served table with the client's key and required flags.
dataset::TableDef clientTable(const TDeclSource& aSource) {
    const QString name = QString::fromLatin1(aSource.Name);
    const dataset::TableDef* served = ServedSchemaDef().Find(name);
    if (!served) throw EDADataError(QStringLiteral("The served schema has no table %1").arg(name));
    // A copy, since the flags set below are the client's own and the served schema must keep its
    // own.
    dataset::TableDef table = *served;
    const QStringList keys = fieldList(aSource.KeyFields);
    const QStringList required = fieldList(aSource.RequiredFields);
    // A misspelled name is caught here. Without this test it would match no field in the loop
    // below, and the table would quietly lose part of its key or a required field.
    for (const QString& f : keys + required)
        if (table.IndexOf(f) < 0)
            throw EDADataError(QStringLiteral("Table %1 has no field %2").arg(name, f));
    // Both flags are written for every field, so those of the served schema are dropped where the
    // client names none: topics_keywords ends with no required field. The names are compared with
    // their letter case, so the list must spell them as the schema does.
    for (dataset::FieldDef& f : table.fields) {
        f.inPrimaryKey = keys.contains(f.name);
        f.required = required.contains(f.name);
    }
    return table;
}

const std::vector<TClientTableDecl>& decls() {
    // Built on the first call. If a declaration throws, the static stays unset and the next call
    // tries again. Afterwards the vector does not change, so pointers and references into it stay
    // valid.
    static const std::vector<TClientTableDecl> all = [] {
        std::vector<TClientTableDecl> r;
        for (const TDeclSource& s : sources())
            r.push_back({QString::fromLatin1(s.Name), s.Group, QString::fromLatin1(s.RulesID),
                         s.PlainRules, clientTable(s), s.Defaults});
        return r;
    }();
    return all;
}

// The answer points into the static list and must not be freed; it is null for an unknown name.
// Callers that need a table use decl, which throws instead.
const TClientTableDecl* findDecl(const QString& aLogicalName) {
    for (const TClientTableDecl& d : decls())
        if (d.Name.compare(aLogicalName, Qt::CaseInsensitive) == 0) return &d;
    return nullptr;
}

const TClientTableDecl& decl(const QString& aLogicalName) {
    if (const TClientTableDecl* d = findDecl(aLogicalName)) return *d;
    throw EDADataError(
        QStringLiteral("\"%1\" is not an in-memory table of the program").arg(aLogicalName));
}

}  // namespace

const QStringList& ClientTableNames() {
    // Taken from decls() once, so asking for the names also builds and checks the whole list, and
    // may throw on the first call.
    static const QStringList names = [] {
        QStringList r;
        for (const TClientTableDecl& d : decls()) r << d.Name;
        return r;
    }();
    return names;
}

bool IsClientTable(const QString& aLogicalName) {
    return findDecl(aLogicalName) != nullptr;
}

const dataset::TableDef& ClientTableDef(const QString& aLogicalName) {
    return decl(aLogicalName).Table;
}

const QVariantMap& ClientTableDefaults(const QString& aLogicalName) {
    return decl(aLogicalName).Defaults;
}

TFxnDataCtrlGroup ClientTableGroup(const QString& aLogicalName) {
    return decl(aLogicalName).Group;
}

const QString& ClientTableRulesID(const QString& aLogicalName) {
    return decl(aLogicalName).RulesID;
}

QStringList ClientTablesOfGroups(TFxnDataCtrlGroups aGroups) {
    QStringList r;
    // A table is listed when the bit of its group is set. The keyword group is number 3 and the
    // tag group number 6, so 8 + 64 = 72 gives keywords, keywordsmeta and tags; 0 gives an empty
    // list.
    for (const TClientTableDecl& d : decls())
        if (aGroups & DataCtrlGroupBit(d.Group)) r << d.Name;
    return r;
}

const std::vector<TFxnClientFieldRules>& ClientFieldRules() {
    // The table names here must match names in sources(), because CreateClientTable picks a
    // table's entries by comparing them. An entry for another name would never be given to a
    // table.
    static const std::vector<TFxnClientFieldRules> all = {
        {QStringLiteral("projects"), QStringLiteral("author"),
         QStringLiteral("ClientRules.Projects.Author")},
        {QStringLiteral("projects"), QStringLiteral("comment"),
         QStringLiteral("ClientRules.Projects.Comment")},
        {QStringLiteral("projects"), QStringLiteral("copyright"),
         QStringLiteral("ClientRules.Projects.Copyright")},
        {QStringLiteral("projects"), QStringLiteral("summary"),
         QStringLiteral("ClientRules.Projects.Summary")},
        {QStringLiteral("projects"), QStringLiteral("version"),
         QStringLiteral("ClientRules.Projects.Version")},
        {QStringLiteral("topics"), QStringLiteral("caption"),
         QStringLiteral("ClientRules.Topics.Caption")},
    };
    return all;
}

std::unique_ptr<dataset::TDAMemTable> CreateClientTable(const QString& aLogicalName,
                                                        bool aWithRules) {
    // An unknown name throws here, before a table exists.
    const TClientTableDecl& d = decl(aLogicalName);
    auto table = std::make_unique<dataset::TDAMemTable>(d.Table, d.Defaults);
    // Without rules the table carries neither the table's id nor field ids. The data connection
    // makes its API tables this way and gives them the UI table's id when they are opened.
    if (aWithRules) {
        table->SetBusinessRulesID(d.RulesID);
        // Only projects and topics have entries, so other tables pass through the loop unchanged;
        // projects receives five field ids and topics one.
        for (const TFxnClientFieldRules& f : ClientFieldRules())
            if (f.Table.compare(d.Name, Qt::CaseInsensitive) == 0)
                table->SetFieldRulesID(f.Field, f.RulesID);
    }
    return table;
}

void RegisterClientTableRules() {
    auto& registry = dataset::TDADataTableRulesRegistry::Instance();
    // Reads the same list as CreateClientTable, so each id that the factory gives a table has an
    // entry in the registry.
    for (const TClientTableDecl& d : decls()) registry.Register(d.RulesID, d.PlainRules);
    // Until the program's field rules register over them, the field ids make plain field rules.
    for (const TFxnClientFieldRules& f : ClientFieldRules())
        dataset::TDAFieldRulesRegistry::Instance().Register(
            f.RulesID,
            [](dataset::TDAMemTable& aTable,
               int aField) -> std::unique_ptr<dataset::TDAFieldRules> {
                // The factory captures nothing and takes table and field from its arguments, so
                // the same one serves all the field ids, and each call makes a new rules object.
                return std::make_unique<dataset::TDAFieldRules>(aTable, aField);
            });
}

}  // namespace fxn::data
