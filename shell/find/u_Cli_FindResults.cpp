// The matches of a find run and the results list model.
#include "shell/find/u_Cli_FindResults.h"

#include "core/Fxn.Cli.Services.Localization.h"

namespace fxn {

namespace {
// Null until SetFxnFindResults is called, so users of FxnFindResults test it first. The pointer
// carries no ownership.
TFxnFindResultsModel* gFindResults = nullptr;
}

TFxnFindResultsModel* FxnFindResults() {
    return gFindResults;
}

void SetFxnFindResults(TFxnFindResultsModel* aModel) {
    gFindResults = aModel;
}

TFxnFindResultsModel::TFxnFindResultsModel(QObject* aParent) : QAbstractListModel(aParent) {}

// The list is exchanged inside a model reset, so attached views drop their old indexes. The
// current row referred to the old lines and returns to -1. An empty result list still leaves the
// header line.
void TFxnFindResultsModel::ShowResults(TFxnFindResultList aResults) {
    beginResetModel();
    FResults = std::move(aResults);
    FHasHeader = true;
    FCurrentRow = -1;
    endResetModel();
}

void TFxnFindResultsModel::Clear() {
    beginResetModel();
    FResults.clear();
    FHasHeader = false;
    FCurrentRow = -1;
    endResetModel();
}

// Row 0 is the header, so row r maps to entry r - 1: with 3 results, row 3 gives entry 2 and row 4
// gives null. The pointer holds until the next ShowResults or Clear.
const TFxnFindResult* TFxnFindResultsModel::Result(int aRow) const {
    if (!FHasHeader || aRow < 1 || aRow > int(FResults.size())) return nullptr;
    return &FResults[size_t(aRow - 1)];
}

QString TFxnFindResultsModel::HeaderText(int aCount) {
    return FxnTr("Search results: %1 items found").arg(aCount) + QStringLiteral("...");
}

QString TFxnFindResultsModel::LineText(const TFxnFindResult& aResult) {
    return QStringLiteral("... ") + FxnTr("in topic \"%1\" at Line: %2 - Column: %3")
                                        .arg(aResult.NodeCaption)
                                        .arg(aResult.SelLine)
                                        .arg(aResult.SelColumn);
}

// The list is flat, so a valid parent has no children. 3 results make 4 rows, a search without
// matches 1, a cleared list 0.
int TFxnFindResultsModel::rowCount(const QModelIndex& aParent) const {
    if (aParent.isValid() || !FHasHeader) return 0;
    return int(FResults.size()) + 1;
}

QVariant TFxnFindResultsModel::data(const QModelIndex& anIndex, int aRole) const {
    if (aRole != Qt::DisplayRole && aRole != Qt::AccessibleTextRole) return {};
    if (anIndex.row() == 0) return HeaderText(int(FResults.size()));
    if (const TFxnFindResult* r = Result(anIndex.row())) return LineText(*r);
    return {};
}

}  // namespace fxn
