/*
 * Keeps an in-memory copy of the store's statuses and edits it by row index; the store is read
 * once in the constructor and written only in Commit. Loading numbers Order from 0 in list order,
 * and additions, moves and deletions then work on the rows and a list of deleted ids. A row added
 * here carries a prefixed temporary id, and that prefix tells Commit which statuses the store does
 * not know yet.
 */
#include "shell/tree/u_Cli_StatusListLogic.h"

#include <algorithm>

#include "core/base/u_Fxn_Utils.h"

namespace fxn {

namespace {
const QString kNewPrefix = QStringLiteral("new-");
}

TFxnStatusListLogic::TFxnStatusListLogic(IFxnStatusListStore& aStore) : FStore(aStore) {
    int order = 0;
    for (const TFxnStatusInfo& s : FStore.GetStatusList())
        FRows.push_back({s.Id, s.Caption, order++, s.Color});
}

bool TFxnStatusListLogic::IsDefault(const QString& aStatusId) {
    return aStatusId.compare(QLatin1String(TFxnStatus::DefaultStatusId), Qt::CaseInsensitive) == 0;
}

bool TFxnStatusListLogic::CanAdd(const QString& aText) {
    return !aText.trimmed().isEmpty();
}

int TFxnStatusListLogic::Add(const QString& aText, TColor aColor) {
    if (!CanAdd(aText)) return -1;
    int order = -1;
    // The highest Order is searched because deletions leave gaps: with 0, 1, 2 and the middle row
    // gone, the new row gets 3, while the row count would give 2 again.
    for (const TFxnStatusRow& r : FRows) order = std::max(order, r.Order);
    FRows.push_back({kNewPrefix + NewItemId(), aText, order + 1, aColor});
    return int(FRows.size()) - 1;
}

bool TFxnStatusListLogic::CanDelete(int aFocusedRow) const {
    return aFocusedRow >= 0 && aFocusedRow < int(FRows.size()) &&
           !IsDefault(FRows[size_t(aFocusedRow)].Id);
}

bool TFxnStatusListLogic::Delete(QList<int> aRows) {
    // Highest index first, so an erase does not shift the rows still to go. Duplicates are dropped
    // because a second erase at the same index would take the row that slid into it.
    std::sort(aRows.begin(), aRows.end(), std::greater<int>());
    aRows.erase(std::unique(aRows.begin(), aRows.end()), aRows.end());
    bool any = false;
    for (int row : aRows) {
        // The default status stays whatever else the selection holds.
        if (row < 0 || row >= int(FRows.size()) || IsDefault(FRows[size_t(row)].Id)) continue;
        FDeletedIdList << FRows[size_t(row)].Id;
        FRows.erase(FRows.begin() + row);
        any = true;
    }
    return any;
}

int TFxnStatusListLogic::Move(int aRow, bool anUp) {
    const int other = anUp ? aRow - 1 : aRow + 1;
    if (aRow < 0 || aRow >= int(FRows.size()) || other < 0 || other >= int(FRows.size()))
        return aRow;
    // Only the Order values change hands; the sort then carries the rows to their new places, gaps
    // included.
    std::swap(FRows[size_t(aRow)].Order, FRows[size_t(other)].Order);
    sort();
    return other;
}

void TFxnStatusListLogic::SetCaption(int aRow, const QString& aCaption) {
    if (aRow >= 0 && aRow < int(FRows.size())) FRows[size_t(aRow)].Caption = aCaption;
}

bool TFxnStatusListLogic::CanRecolor(int aRow) const {
    return aRow >= 0 && aRow < int(FRows.size()) && !IsDefault(FRows[size_t(aRow)].Id);
}

void TFxnStatusListLogic::SetColor(int aRow, TColor aColor) {
    if (CanRecolor(aRow)) FRows[size_t(aRow)].Color = aColor;
}

void TFxnStatusListLogic::sort() {
    std::stable_sort(
        FRows.begin(), FRows.end(),
        [](const TFxnStatusRow& a, const TFxnStatusRow& b) { return a.Order < b.Order; });
}

void TFxnStatusListLogic::Commit() {
    FStore.BeginUpdate();
    struct End {
        IFxnStatusListStore& s;
        ~End() { s.EndUpdate(); }
    } end{FStore};
    // A status added and deleted in this run was never in the table: nothing to delete.
    for (const QString& id : FDeletedIdList)
        if (!id.startsWith(kNewPrefix, Qt::CaseInsensitive)) FStore.DeleteStatus(id);
    FDeletedIdList.clear();
    QString previous;
    for (TFxnStatusRow& r : FRows) {
        // The new id replaces the temporary one in the row itself, so the calls below, and a later
        // Commit, use the store's id.
        if (r.Id.startsWith(kNewPrefix, Qt::CaseInsensitive)) r.Id = FStore.CreateStatus();
        FStore.SetStatusCaption(r.Id, r.Caption);
        if (!IsDefault(r.Id)) FStore.SetStatusColor(r.Id, r.Color);
        // Each row is anchored to the one just placed: for A, B, C, A goes first, B after A, C
        // after B.
        if (previous.isEmpty())
            FStore.MoveStatusFirst(r.Id);
        else
            FStore.MoveStatusAfter(r.Id, previous);
        previous = r.Id;
    }
}

}  // namespace fxn
