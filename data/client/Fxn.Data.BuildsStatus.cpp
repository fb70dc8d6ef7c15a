// The build and status links over the API table of "builds_status".
#include "data/client/Fxn.Data.BuildsStatus.h"

#include "data/client/Fxn.Data.Builds.h"
#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.Status.h"
#include "data/client/Fxn.Data.Topics.h"

namespace fxn {

using dataset::TDAFieldFilter;
using dataset::TDALocateOptions;

namespace {

// Keeps the rows that link builds to statuses, and decides by status whether a topic goes into a
// build. The link operations go through Run, which calls their work inside the guard with the link
// table's filter off; Collect and DeleteMatching then set a filter of their own, so they must run
// inside that guard. Adding a link involves two more tables, builds and status, where both ids are
// looked up before a row is appended. The inclusion test reads a build's linked statuses through
// the link class and compares them with the topic's own status.
const QString kBuild = QStringLiteral("idbuild");
const QString kStatus = QStringLiteral("idstatus");
const QString kBuildsId = QStringLiteral("idbuilds");

// Only the class name is put in front here; the "%s" places stay in the text, and Run passes the
// values for them separately.
QString logText(const char* aOperation) {
    return QStringLiteral("TFxnBuildsStatus.") + QLatin1String(aOperation);
}

// Whether the API table holds a row whose `aField` equals aValue exactly; the cursor stays on it.
bool locateExact(dataset::TDAMemTable& aTable, const QString& aField, const QString& aValue) {
    // An empty id counts as not found, so AssociateBuildWithStatus refuses an empty build id
    // without moving the cursor.
    if (aValue.isEmpty()) return false;
    return aTable.Locate(aField, {aValue}, TDALocateOptions{.CaseInsensitive = false});
}

}  // namespace

TFxnBuildsStatus::TFxnBuildsStatus(dataset::TDAMemTable* aDataTable,
                                   dataset::TDAMemTable* aBuildsTable,
                                   dataset::TDAMemTable* aStatusTable)
    : TFxnFuncBase(aDataTable), FBuildsTable(aBuildsTable), FStatusTable(aStatusTable) {}

QStringList TFxnBuildsStatus::Collect(const QString& aField, const QString& aValue,
                                      const QString& aResultField) {
    QStringList ids;
    // This filter takes the place of the one Run switched off, so the loop below meets only
    // matching rows, in table order. With no match Eof is true at once and the list comes back
    // empty.
    FDataTable->SetFilter({{aField, aValue, false}});
    FDataTable->SetFiltered(true);
    for (FDataTable->First(); !FDataTable->Eof(); FDataTable->Next())
        ids << FDataTable->Value(aResultField).toString();
    return ids;
}

void TFxnBuildsStatus::DeleteMatching(std::vector<TDAFieldFilter> aTerms) {
    FDataTable->SetFilter(std::move(aTerms));
    FDataTable->SetFiltered(true);
    // The loop has no Next: it relies on Delete leaving the cursor on the following matching row,
    // or at the end after the last one. Adding a Next would skip rows.
    FDataTable->First();
    while (!FDataTable->Eof()) FDataTable->Delete();
}

bool TFxnBuildsStatus::AreBuildAndStatusAssociated(const QString& aBuildId,
                                                   const QString& aStatusId) {
    bool found = false;
    Run(logText("AreBuildAndStatusAssociated(\"%s\", \"%s\")"), {aBuildId, aStatusId}, [&] {
        // The field names are joined as "idbuild;idstatus", and the values must come in the same
        // order.
        found = FDataTable->Locate(kBuild + QLatin1Char(';') + kStatus, {aBuildId, aStatusId},
                                   TDALocateOptions{.CaseInsensitive = true});
    });
    return found;
}

bool TFxnBuildsStatus::AssociateBuildWithStatus(const QString& aBuildId, const QString& aStatusId) {
    bool result = false;
    Run(logText("AssociateBuildWithStatus(\"%s\", \"%s\")"), {aBuildId, aStatusId}, [&] {
        if (!FBuildsTable || !FBuildsTable->Active() || !FStatusTable || !FStatusTable->Active())
            return;
        // The caller's position in the builds table is kept, because the lookup moves that cursor.
        // It is put back on both ways out, after a normal lookup and after an exception.
        TFxnFuncTableState buildsState;
        if (!SaveState(buildsState, FBuildsTable)) return;
        bool buildExists = false;
        try {
            buildExists = locateExact(*FBuildsTable, kBuildsId, aBuildId);
        } catch (...) {
            RestoreState(buildsState);
            throw;
        }
        RestoreState(buildsState);
        // The tests run from left to right, so the status cursor is moved only when the build
        // exists and the status id is not empty.
        if (!buildExists || aStatusId.isEmpty() ||
            !FStatusTable->Locate(kStatus, {aStatusId}, TDALocateOptions{.CaseInsensitive = true}))
            return;
        // Set before the link is looked for, so a pair that is already linked gives true without a
        // second row.
        result = true;
        // This opens another Run inside the running one, so the operation must bear nested guards
        // on the same table.
        if (AreBuildAndStatusAssociated(aBuildId, aStatusId)) return;
        FDataTable->Append();
        // Both ids are stored as the caller spelled them. The build id equals its row exactly, but
        // a status id may differ in letter case from the one in the status table.
        FDataTable->SetValue(kBuild, aBuildId);
        FDataTable->SetValue(kStatus, aStatusId);
        FDataTable->Post();
    });
    return result;
}

void TFxnBuildsStatus::DissociateAllForBuild(const QString& aBuildId) {
    Run(logText("DissociateAllForBuild(\"%s\")"), {aBuildId}, [&] {
        DeleteMatching({{kBuild, aBuildId, false}});
    });
}

void TFxnBuildsStatus::DissociateAllForStatus(const QString& aStatusId) {
    Run(logText("DissociateAllForStatus(\"%s\")"), {aStatusId}, [&] {
        DeleteMatching({{kStatus, aStatusId, false}});
    });
}

bool TFxnBuildsStatus::DissociateBuildFromStatus(const QString& aBuildId,
                                                 const QString& aStatusId) {
    // The result is that of the guard, not of a deletion: removing a link that is not there still
    // counts as done. Both terms must hold, so the build's other links stay.
    return Run(logText("DissociateBuildFromStatus(\"%s\", \"%s\")"), {aBuildId, aStatusId}, [&] {
        DeleteMatching({{kBuild, aBuildId, false}, {kStatus, aStatusId, false}});
    });
}

QStringList TFxnBuildsStatus::GetBuildsAssociatedWithStatus(const QString& aStatusId) {
    QStringList ids;
    Run(logText("GetBuildsAssociatedWithStatus(\"%s\")"), {aStatusId},
        [&] { ids = Collect(kStatus, aStatusId, kBuild); });
    return ids;
}

QStringList TFxnBuildsStatus::GetStatusAssociatedWithBuild(const QString& aBuildId) {
    QStringList ids;
    Run(logText("GetStatusAssociatedWithBuild(\"%s\")"), {aBuildId},
        [&] { ids = Collect(kBuild, aBuildId, kStatus); });
    return ids;
}

// ---- TFxnBuildsStatusEx -------------------------------------------------------------------------

bool TFxnBuildsStatusEx::IsTopicIncludedInBuild(const QString& aTopicId, const QString& aBuildId) {
    // Tested first, so the root topic passes without any table being read.
    if (aTopicId == QLatin1String(kFxnRootTopicId)) return true;
    const QStringList buildStatuses = FBuildsStatus.GetStatusAssociatedWithBuild(aBuildId);
    QString topicStatus = FTopics.GetTopicStatusId(aTopicId);
    // A topic without a status is treated as having the default one, so a build linked only to
    // other statuses leaves it out.
    if (topicStatus.isEmpty()) topicStatus = QLatin1String(TFxnStatus::DefaultStatusId);
    if (buildStatuses.isEmpty()) return true;
    for (const QString& s : buildStatuses)
        if (FxnSameTextAscii(s, topicStatus)) return true;
    return false;
}

}  // namespace fxn
