// The rules of the status list dialog without its widgets: a working copy of the project's
// statuses edited in the dialog, written back in one batch on OK.
#pragma once

#include <functional>
#include <vector>
#include <QList>
#include <QString>

#include "core/Fxn.Cli.Types.h"
#include "data/client/Fxn.Data.StatusListStore.h"

namespace fxn {

// One row of the working copy.
struct TFxnStatusRow {
    QString Id;  // "new-" and a new id for a status added in the dialog
    QString Caption;
    int Order = 0;
    TColor Color = 0;
};

class TFxnStatusListLogic {
public:
    explicit TFxnStatusListLogic(IFxnStatusListStore& aStore);

    // The rows in their shown order (by Order).
    const std::vector<TFxnStatusRow>& Rows() const { return FRows; }
    static bool IsDefault(const QString& aStatusId);

    static bool CanAdd(const QString& aText);
    // Appends a status of that caption and colour after the last; answers its row.
    int Add(const QString& aText, TColor aColor);
    // Delete is enabled on a focused row that is not the default status.
    bool CanDelete(int aFocusedRow) const;
    // Removes the rows (the default status's row never); answers whether any went.
    bool Delete(QList<int> aRows);
    // Swaps the row with the one before or after it; answers the row it now has (the same one
    // when it cannot move).
    int Move(int aRow, bool anUp);
    void SetCaption(int aRow, const QString& aCaption);
    bool CanRecolor(int aRow) const;
    void SetColor(int aRow, TColor aColor);

    // Writes the working copy in one batch: deletions, then every row created or changed and
    // placed in the shown order; the end event is raised also when a step failed.
    void Commit();

private:
    void sort();

    IFxnStatusListStore& FStore;
    std::vector<TFxnStatusRow> FRows;
    QStringList FDeletedIdList;
};

}  // namespace fxn
