// The links between builds and topic statuses (TFxnBuildsStatus, table builds_status), and the
// status test of build inclusion (TFxnBuildsStatusEx): a build linked to statuses admits only the
// topics in one of them.
//
// Choices made here:
// - Operations see every row: the API cursor's filter is switched off while they run and put
//   back after.
// - Rows are selected with typed filter terms (field equals id, exact), never with a filter text.
// - A link is made only when the build exists (id compared exactly in the API builds table, whose
//   position is put back) and the status exists (any case, API status table, whose cursor stays on
//   it).
#pragma once

#include <QString>
#include <QStringList>

#include "data/client/Fxn.Data.FuncBase.h"
#include "data/client/Fxn.Data.TopicsEx.h"

namespace fxn {

class TFxnTopics;

class TFxnBuildsStatus : public TFxnFuncBase {
public:
    // aDataTable: the API table of "builds_status"; aBuildsTable and aStatusTable: the API tables
    // of "builds" and "status" (none owned).
    TFxnBuildsStatus(dataset::TDAMemTable* aDataTable, dataset::TDAMemTable* aBuildsTable,
                     dataset::TDAMemTable* aStatusTable);

    // Ids compared without regard to case.
    bool AreBuildAndStatusAssociated(const QString& aBuildId, const QString& aStatusId);
    // True whenever both exist; the link is added when it is not there yet.
    bool AssociateBuildWithStatus(const QString& aBuildId, const QString& aStatusId);
    void DissociateAllForBuild(const QString& aBuildId);
    void DissociateAllForStatus(const QString& aStatusId);
    // True whenever the table is open.
    bool DissociateBuildFromStatus(const QString& aBuildId, const QString& aStatusId);
    // In table order.
    QStringList GetBuildsAssociatedWithStatus(const QString& aStatusId);
    QStringList GetStatusAssociatedWithBuild(const QString& aBuildId);

private:
    // The operation pattern over every row: the guard, with the table's filter switched off.
    template <class Work>
    bool Run(const QString& aLogFmt, const QVariantList& aLogArgs, Work&& aWork) {
        return RunGuarded(aLogFmt, aLogArgs, [&] {
            FDataTable->SetFiltered(false);
            aWork();
        });
    }
    // Inside a guard: the ids of `aResultField` of the rows whose `aField` equals aValue.
    QStringList Collect(const QString& aField, const QString& aValue, const QString& aResultField);
    // Inside a guard: deletes the rows matching every term.
    void DeleteMatching(std::vector<dataset::TDAFieldFilter> aTerms);

    dataset::TDAMemTable* FBuildsTable = nullptr;  // not owned
    dataset::TDAMemTable* FStatusTable = nullptr;  // not owned
};

// The status test: the root topic always passes; a build without linked statuses admits every
// topic; otherwise the topic's status (the default status when it has none) must be one of the
// build's, ignoring the case of ASCII letters.
class TFxnBuildsStatusEx : public IFxnTopicBuildInclusion {
public:
    TFxnBuildsStatusEx(TFxnBuildsStatus& aBuildsStatus, TFxnTopics& aTopics)
        : FBuildsStatus(aBuildsStatus), FTopics(aTopics) {}

    bool IsTopicIncludedInBuild(const QString& aTopicId, const QString& aBuildId) override;
    bool AddDataVersions(std::vector<quint64>& aVersions) override {
        aVersions.push_back(FBuildsStatus.DataVersion());
        aVersions.push_back(FTopics.DataVersion());
        return true;
    }

private:
    TFxnBuildsStatus& FBuildsStatus;
    TFxnTopics& FTopics;
};

}  // namespace fxn
