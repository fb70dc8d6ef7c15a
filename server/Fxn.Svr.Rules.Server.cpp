// Server table rules.
#include "server/Fxn.Svr.Rules.Server.h"

#include <algorithm>
#include <map>
#include <QHash>
#include <QSet>
#include "core/base/u_Fxn_Utils.h"
#include "platform/dataset/DataService.h"
#include "server/Fxn.Svr.Services.Application.Dll.h"

namespace fxn::svr {

using dataset::EDAConversionError;
using dataset::TDABusinessProcessor;
using dataset::TDADeltaChange;
using CT = dataset::TDADeltaChangeType;

// Applies the per-table rules while a business processor works through a client's delta.
// BeforeProcessChange edits the current change through the typed accessors, or sets process to
// false for a protected row, and then calls the generated base class. Inserts and updates take the
// editing branch, while other changes are judged by their old values. For topics,
// AfterProcessDelta then looks at the whole delta together with the stored rows to settle clashing
// orders. Registration and ServerRulesIdOf expand the same table list, so the id looked up for a
// table is the one its class is registered under.
QString NewTopicCaption() {
    return QStringLiteral("New topic");
}
QString ProjectKeywordsCaption() {
    return QStringLiteral("Project keywords");
}

QString GetBuiltInVariableCaption(const QString& anId) {
    for (const TFxnBuiltInVariableId& v : kFxnBuiltInVariableIds)
        if (anId == QLatin1String(v.Id)) return QString::fromLatin1(v.Caption);
    return QString();
}

namespace {

// Separates changes that have a new row to edit from the rest, for which the rules below consult
// only old values.
bool insertOrUpdate(CT t) {
    return t == CT::ctInsert || t == CT::ctUpdate;
}

// The session's project id as text; a session without a project fails like a null value.
QString sessionProjectId(TDABusinessProcessor& p) {
    // An unset SessionValue callback counts as a missing value, so it ends in the same exception
    // and the row is not stamped.
    QVariant v = p.SessionValue ? p.SessionValue(QStringLiteral("ProjectID")) : QVariant();
    if (!v.isValid() || v.isNull())
        throw EDAConversionError(
            QStringLiteral("Could not convert variant of type (Null) into type (UnicodeString)"));
    return v.toString();
}

// Stamp and clean for every class with an idproject field.
#define FXN_STAMP() SetidprojectValue(sessionProjectId(FProcessor))
// Cleans a text field that the client changed (on an insert the old value is "").
#define FXN_CLEAN(f)                                                                     \
    do {                                                                                 \
        QString newValue = Get##f##Value();                                              \
        if (newValue != GetOld##f##Value()) Set##f##Value(RemoveControlChars(newValue)); \
    } while (0)

// Rules classes that only stamp the project.
#define FXN_STAMP_ONLY_RULES(Class, table)                                           \
    class Class : public T##table##BusinessProcessorRules {                          \
    public:                                                                          \
        using T##table##BusinessProcessorRules::T##table##BusinessProcessorRules;    \
        void BeforeProcessChange(TDABusinessProcessor& s, CT t, TDADeltaChange& c,   \
                                 bool& process) override {                           \
            if (insertOrUpdate(t)) FXN_STAMP();                                      \
            T##table##BusinessProcessorRules::BeforeProcessChange(s, t, c, process); \
        }                                                                            \
    };
// The second argument selects the generated base class T<table>BusinessProcessorRules. The class
// name has to follow the pattern TBiz<Name>ServerRules, because RegisterServerRules builds it from
// the table list.
FXN_STAMP_ONLY_RULES(TBizBuildsMetaServerRules, buildsmeta)
FXN_STAMP_ONLY_RULES(TBizBuilds_StatusServerRules, builds_status)
FXN_STAMP_ONLY_RULES(TBizBuilds_TagsServerRules, builds_tags)
FXN_STAMP_ONLY_RULES(TBizKeywordsMetaServerRules, keywordsmeta)
FXN_STAMP_ONLY_RULES(TBizLibraryItemsMetaServerRules, libraryitemsmeta)
FXN_STAMP_ONLY_RULES(TBizLibraryItemsContentServerRules, libraryitemscontent)
FXN_STAMP_ONLY_RULES(TBizProjectsServerRules, projects)
FXN_STAMP_ONLY_RULES(TBizProjectsMetaServerRules, projectsmeta)
FXN_STAMP_ONLY_RULES(TBizTagsServerRules, tags)
FXN_STAMP_ONLY_RULES(TBizTopicsMetaServerRules, topicsmeta)
FXN_STAMP_ONLY_RULES(TBizTopicsContentServerRules, topicscontent)
FXN_STAMP_ONLY_RULES(TBizTopicsPropertiesServerRules, topicsproperties)
FXN_STAMP_ONLY_RULES(TBizTopics_KeywordsServerRules, topics_keywords)
FXN_STAMP_ONLY_RULES(TBizTopics_TagsServerRules, topics_tags)

class TBizBuildsServerRules : public TbuildsBusinessProcessorRules {
public:
    using TbuildsBusinessProcessorRules::TbuildsBusinessProcessorRules;
    void BeforeProcessChange(TDABusinessProcessor& s, CT t, TDADeltaChange& c,
                             bool& process) override {
        if (insertOrUpdate(t)) {
            FXN_STAMP();
            // An update that does not carry the name reads its old value as the new one, so the
            // two are equal and the field is not added to the change. A null name fails the change
            // in the read.
            FXN_CLEAN(name);
        }
        TbuildsBusinessProcessorRules::BeforeProcessChange(s, t, c, process);
    }
};

// The one rules class here that does not stamp the project, so it also works in a session that has
// no project id.
class TBizFxnMetaServerRules : public TfxnmetaBusinessProcessorRules {
public:
    using TfxnmetaBusinessProcessorRules::TfxnmetaBusinessProcessorRules;
    void BeforeProcessChange(TDABusinessProcessor& s, CT t, TDADeltaChange& c,
                             bool& process) override {
        if (insertOrUpdate(t)) {
            // Whatever value the client sends for this key is replaced by the running program's
            // version. An update of SchemaVersion passes unchanged; only the other branch protects
            // that key.
            if (GetkeyValue() == QLatin1String("FxnVersion"))
                SetvalueValue(TFxnSvrServiceApplicationDll::ProgramVersion());
        } else {
            QString key = GetOldkeyValue();
            if (key == QLatin1String("FxnVersion") || key == QLatin1String("SchemaVersion"))
                process = false;
        }
        TfxnmetaBusinessProcessorRules::BeforeProcessChange(s, t, c, process);
    }
};

class TBizKeywordsServerRules : public TkeywordsBusinessProcessorRules {
public:
    using TkeywordsBusinessProcessorRules::TkeywordsBusinessProcessorRules;
    void BeforeProcessChange(TDABusinessProcessor& s, CT t, TDADeltaChange& c,
                             bool& process) override {
        if (insertOrUpdate(t)) {
            FXN_STAMP();
            // The root keyword gets its fixed caption back whatever the client sent. When the
            // caption already matches, the ordinary clean step runs instead.
            if (GetidkeywordsValue() == QLatin1String(kFxnRootKeywordId) &&
                GetcaptionValue() != ProjectKeywordsCaption())
                SetcaptionValue(ProjectKeywordsCaption());
            else
                FXN_CLEAN(caption);
        }
        TkeywordsBusinessProcessorRules::BeforeProcessChange(s, t, c, process);
    }
};

class TBizLibraryItemsServerRules : public TlibraryitemsBusinessProcessorRules {
public:
    using TlibraryitemsBusinessProcessorRules::TlibraryitemsBusinessProcessorRules;
    void BeforeProcessChange(TDABusinessProcessor& s, CT t, TDADeltaChange& c,
                             bool& process) override {
        if (insertOrUpdate(t)) {
            FXN_STAMP();
            // The null test has to come first, because reading a null extension throws. A value of
            // ".PNG" is stored as "png", and only one point is removed, so "..a" becomes ".a". The
            // result is stored even when nothing changed, so an update that leaves the extension
            // out carries it afterwards.
            if (!GetextensionIsNull() && !GetextensionValue().isEmpty()) {
                QString ext = FxnAsciiLower(GetextensionValue());
                if (ext.startsWith(QLatin1Char('.'))) ext.remove(0, 1);
                SetextensionValue(ext);
            }
            if (GetkindValue() == kBuiltInVariableKind) {
                // The caption follows from the item's id, so a client cannot rename a built-in
                // variable; an id that is not in the list gets an empty caption. Caption and
                // source are set only when they differ, which keeps untouched fields out of an
                // update.
                QString caption = GetBuiltInVariableCaption(GetidlibraryitemsValue());
                if (caption != GetcaptionValue()) SetcaptionValue(caption);
                if (GetsourceValue() != 1) SetsourceValue(1);
            }
        } else if (!GetOldkindIsNull() && GetOldkindValue() == kBuiltInVariableKind) {
            // Protects the row by its stored kind. The condition tests for null first, since
            // reading a null old kind would throw and so fail the change for an ordinary item.
            process = false;
        }
        TlibraryitemsBusinessProcessorRules::BeforeProcessChange(s, t, c, process);
    }
};

// Only the default status row is protected, and only from changes other than inserts and updates;
// an edit of it is stamped and passed on like that of any other status.
class TBizStatusServerRules : public TstatusBusinessProcessorRules {
public:
    using TstatusBusinessProcessorRules::TstatusBusinessProcessorRules;
    void BeforeProcessChange(TDABusinessProcessor& s, CT t, TDADeltaChange& c,
                             bool& process) override {
        if (insertOrUpdate(t))
            FXN_STAMP();
        else if (GetOldidstatusValue() == QLatin1String(kFxnDefaultStatusId))
            process = false;
        TstatusBusinessProcessorRules::BeforeProcessChange(s, t, c, process);
    }
};

class TBizTopicsServerRules : public TtopicsBusinessProcessorRules {
public:
    using TtopicsBusinessProcessorRules::TtopicsBusinessProcessorRules;
    void BeforeProcessChange(TDABusinessProcessor& s, CT t, TDADeltaChange& c,
                             bool& process) override {
        if (insertOrUpdate(t)) {
            FXN_STAMP();
            // The default has to be chosen before the clean step, which reads the caption and
            // would throw on null.
            if (GetcaptionIsNull())
                SetcaptionValue(NewTopicCaption());
            else
                FXN_CLEAN(caption);
            if (GetkindIsNull()) SetkindValue(0);
            // The null test guards the read after it. The lowest index kept is -1, so -5 becomes
            // -1, while 0 and above stay as sent.
            if (GeticonindexIsNull() || GeticonindexValue() < -1) SeticonindexValue(-1);
            // Applied on every insert and update of the root topic, so a client cannot change its
            // visibility.
            if (GetidtopicsValue() == QLatin1String(kFxnRootTopicId)) SetvisibilityValue(0);
            // The server's local clock overrides the client's value. An insert sets only the
            // creation time and an update only the modification time.
            if (t == CT::ctInsert)
                SetdatecreatedValue(QDateTime::currentDateTime());
            else
                SetdatemodifiedValue(QDateTime::currentDateTime());
        } else if (GetOldidtopicsValue() == QLatin1String(kFxnRootTopicId)) {
            process = false;
        }
        TtopicsBusinessProcessorRules::BeforeProcessChange(s, t, c, process);
    }

    // Siblings keep distinct orders when several sessions insert or move topics under one
    // parent: each client numbers its rows from what it last read, so two appends both take
    // the greatest order plus one. Under every parent a change of this delta placed a topic, a
    // placed row whose order another sibling already holds (one stored before this delta, or
    // one placed earlier in it) moves after the last sibling, in the delta's order; the rows
    // that were there keep their places.
    void AfterProcessDelta(TDABusinessProcessor& s, dataset::ISqlConnection& sql,
                           dataset::TDADelta& d) override {
        const int iId = d.FieldNames.indexOf(QStringLiteral("idtopics"));
        const int iParent = d.FieldNames.indexOf(QStringLiteral("idparent"));
        const int iOrder = d.FieldNames.indexOf(QStringLiteral("order"));
        // A delta without all three columns cannot be checked for clashes, so the stored orders
        // stay as they are.
        if (iId < 0 || iOrder < 0 || iParent < 0) return;
        // The delta's placed rows by id, and their places in the delta.
        QHash<QString, TDADeltaChange*> placed;
        QHash<QString, int> rank;
        QStringList ids;
        for (TDADeltaChange& c : d.Changes) {
            // A change in any other state is not counted as having placed a row.
            if (c.Status() != dataset::TDAChangeStatus::csResolved) continue;
            // The new values hold the written row by now: an update moved its row when they
            // differ from the old values it carries.
            auto differs = [&c](int i) {
                return i >= 0 && c.New(std::size_t(i)).value != c.Old(std::size_t(i)).value;
            };
            // An update that touches neither order nor parent, such as a new caption, is no
            // placement: its topic keeps its order even if a sibling shares it.
            const bool moved =
                c.ChangeType() == CT::ctInsert ||
                (c.ChangeType() == CT::ctUpdate && (differs(iOrder) || differs(iParent)));
            if (!moved) continue;
            // An update need not carry the id among its new values; the old id then names the row.
            const dataset::DeltaValue& key =
                c.New(std::size_t(iId)).present ? c.New(std::size_t(iId)) : c.Old(std::size_t(iId));
            const QString id = key.value.toString();
            // The first placing change of a topic fixes its rank, and later ones for the same id
            // are skipped, so each row is handled once.
            if (id.isEmpty() || placed.contains(id)) continue;
            // Stores a pointer into d.Changes, so no change may be added to or removed from the
            // delta before the last use of placed at the end of this method.
            placed.insert(id, &c);
            rank.insert(id, int(ids.size()));
            ids << id;
        }
        // Returning here spares the query, and a delta without placed topics does not need a
        // project id in the session for this step.
        if (placed.isEmpty()) return;
        const QString project = sessionProjectId(s);
        QStringList parents;
        QSet<QString> seen;
        for (const QString& id : ids) {
            // The written row's parent: the new values hold the row as stored by now.
            const dataset::DeltaValue& v = placed.value(id)->New(std::size_t(iParent));
            // Topics without a parent are left out, so their orders are not made distinct.
            if (v.IsNull()) continue;
            const QString parent = v.value.toString();
            if (!seen.contains(parent)) {
                seen.insert(parent);
                // The set answers whether a parent was met, while the list keeps the order in
                // which the delta first names them.
                parents << parent;
            }
        }
        // One read of the project's placed topics (the parent column has no index: a query per
        // parent would scan the table once for each).
        struct Siblings {
            std::vector<std::pair<QString, qint64>> mine;  // the placed rows
            QSet<qint64> taken;                            // the other rows' orders
            qint64 last = -1;
        };
        QHash<QString, Siblings> byParent;
        for (const auto& row :
             sql.Query(QStringLiteral("SELECT `idtopics`, `idparent`, `order` FROM `topics` WHERE "
                                      "`idproject` = :project AND `order` IS NOT NULL"),
                       {{QStringLiteral("project"), project}})) {
            const QString parent = row.at(1).toString();
            if (!seen.contains(parent)) continue;
            Siblings& sib = byParent[parent];
            const QString id = row.at(0).toString();
            const qint64 order = row.at(2).toLongLong();
            // Counts placed rows and other rows alike, so a number above last is free among all
            // siblings of this parent.
            sib.last = std::max(sib.last, order);
            if (placed.contains(id))
                sib.mine.emplace_back(id, order);
            else
                sib.taken.insert(order);
        }
        for (const QString& parent : parents) {
            // Creates an empty entry when the query returned no row for this parent; the loop
            // below then does nothing.
            Siblings& sib = byParent[parent];
            auto& mine = sib.mine;
            auto& taken = sib.taken;
            qint64& last = sib.last;
            // The query promises no row order, so the rank in the delta decides which of two
            // placed rows keeps a contested order.
            std::sort(mine.begin(), mine.end(), [&](const auto& a, const auto& b) {
                return rank.value(a.first) < rank.value(b.first);
            });
            // If the other siblings hold 0, 1 and 2 and the delta places A and B at 3, A finds 3
            // free and keeps it, and B moves to 4. If another session had already stored a topic
            // at 3, last starts at 3 and A and B move to 4 and 5.
            for (const auto& [id, order] : mine) {
                if (!taken.contains(order)) {
                    // Claims the order, so that a later placed row with the same number has to
                    // move.
                    taken.insert(order);
                    continue;
                }
                const qint64 moved = ++last;
                taken.insert(moved);
                // This statement goes straight to the connection and not through
                // BeforeProcessChange, so the renumbering does not set the modification time.
                sql.Execute(QStringLiteral("UPDATE `topics` SET `order` = :order WHERE "
                                           "`idtopics` = :id AND `idproject` = :project"),
                            {{QStringLiteral("order"), moved},
                             {QStringLiteral("id"), id},
                             {QStringLiteral("project"), project}});
                // Puts the new order into the change as well, so code that reads the delta
                // afterwards sees the stored number and not the one the client sent.
                placed.value(id)->New(std::size_t(iOrder)) = {true, int(moved)};
            }
        }
    }
};

#undef FXN_STAMP_ONLY_RULES
#undef FXN_CLEAN
#undef FXN_STAMP

// Built once, on the first call, and only read afterwards. The key is the table name as the table
// list spells it, so "topics" leads to "ServerRules.Topics".
const std::map<QString, QString>& rulesIds() {
    static const std::map<QString, QString> ids = {
#define FXN_RULES_ID_ENTRY(X, table, Name, iid, rulesId, deltaId) \
    {QStringLiteral(#table), QStringLiteral("ServerRules." #Name)},
        FXN_TABLES(FXN_RULES_ID_ENTRY, )
#undef FXN_RULES_ID_ENTRY
    };
    return ids;
}

// Registers a factory and not an object: each call makes a new T bound to the processor passed in,
// so rules objects are not shared between processors.
template <class T>
void reg(const char* id) {
    dataset::TDARulesRegistry::Instance().Register(
        QString::fromLatin1(id), [](TDABusinessProcessor& p) { return std::make_unique<T>(p); });
}

}  // namespace

QString ServerRulesIdOf(const QString& aTableName) {
    auto it = rulesIds().find(aTableName);
    // An unknown table name gives an empty id. The comparison is exact, so "Topics" is not found
    // where the list has "topics".
    return it == rulesIds().end() ? QString() : it->second;
}

void RegisterServerRules() {
    RegisterTypedRules();
#define FXN_REGISTER_SERVER_RULES(X, table, Name, iid, rulesId, deltaId) \
    reg<TBiz##Name##ServerRules>("ServerRules." #Name);
    // Every table in the list needs its TBiz<Name>ServerRules class above; a table added without
    // one stops the build here.
    FXN_TABLES(FXN_REGISTER_SERVER_RULES, )
#undef FXN_REGISTER_SERVER_RULES
}

}  // namespace fxn::svr
