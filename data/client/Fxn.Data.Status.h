// Topic statuses: the ordered list of statuses of the open project (table status), each with a
// caption and a colour, created, deleted, renamed, recoloured and reordered here.
//
// Choices made here:
// - List order is ascending `order`; between equal orders the table's (stable) sort keeps the
//   rows' stored order. A status without an order sorts first.
// - Status ids are located without regard to case, as the table's unique key compares them.
// - DeleteStatus refuses the default status itself (false, row kept), so the fixed status stays
//   also where no table rules guard it.
// - Every operation that edits or appends cancels the open row when it fails, before the error
//   travels on, so no half-written status stays in edit mode (the next cursor move would post
//   it). CreateStatus, SetStatusCaption and SetStatusColor do not log their errors.
// - A status whose caption or colour is null reads as the empty text or 0.
#pragma once

#include <vector>
#include <QString>

#include "core/Fxn.Cli.Services.Utils.h"
#include "data/client/Fxn.Data.FuncBase.h"
#include "data/Fxn.Data.Domain.h"

namespace fxn {

struct TFxnStatusInfo {
    QString Id;
    QString Caption;
    TColor Color = 0;
    int Order = 0;
};
using TFxnStatusInfoArray = std::vector<TFxnStatusInfo>;

// Works on the API table of "status". With no project open every operation does nothing and
// answers its neutral result (empty id, 0, false, an empty list).
class TFxnStatus : public TFxnFuncBase {
public:
    // The status every project holds; it cannot be deleted.
    static constexpr const char* DefaultStatusId = kFxnDefaultStatusId;

    using TFxnFuncBase::TFxnFuncBase;

    // A new status named "New status" (localized) with a random colour, placed last; its id.
    QString CreateStatus();
    // True when the status was deleted; false when not found, the default status, or refused.
    bool DeleteStatus(const QString& aStatusId);
    // Deletes every status but the default one.
    void DeleteAllStatus();

    // The first status in list order whose caption equals aCaption, ignoring the case of the
    // ASCII letters only.
    QString GetStatusByCaption(const QString& aCaption);
    QString GetStatusCaption(const QString& aStatusId);
    TColor GetStatusColor(const QString& aStatusId);
    int GetStatusOrder(const QString& aStatusId);
    // Every row, whatever filter the table has.
    int GetStatusCount();
    // Neighbours in list order; empty before the first and after the last.
    QString GetStatusFirst();
    QString GetStatusNext(const QString& aStatusId);
    QString GetStatusPrevious(const QString& aStatusId);
    TFxnStatusInfoArray GetStatusList();

    // Reordering. Statuses before the reference keep their orders; those from the reference on
    // (Before) or after it (After) are renumbered one by one upwards, leaving the reference's
    // place (Before) or the place after it (After) to the moved status. Nothing happens when the
    // ids are equal or a status does not exist.
    void MoveStatusAfter(const QString& aStatusId, const QString& aAfterStatusId);
    void MoveStatusBefore(const QString& aStatusId, const QString& aBeforeStatusId);
    void MoveStatusFirst(const QString& aStatusId);
    // Gives the status an order one above the greatest (0 when that has none), also when it is
    // last already.
    void MoveStatusLast(const QString& aStatusId);

    void SetStatusCaption(const QString& aStatusId, const QString& aCaption);
    void SetStatusColor(const QString& aStatusId, TColor aColor);

private:
    void _SetStatusOrder(const QString& aStatusId, int aOrder);

    bool LocateStatus(const QString& aStatusId);
    void SortByOrder();
    QString CurrentId() const;
};

}  // namespace fxn
