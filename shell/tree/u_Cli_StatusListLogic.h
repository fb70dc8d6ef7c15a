// The rules of the status list dialog without its widgets: a working copy of the project's
// statuses edited in the dialog, written back in one batch on OK.
#pragma once

#include <functional>
#include <vector>
#include <QList>
#include <QString>

#include "core/Fxn.Cli.Types.h"
#include "data/client/Fxn.Data.Status.h"

namespace fxn {

// What the dialog needs of the project's statuses and of the program's events.
class IFxnStatusListStore {
public:
    virtual ~IFxnStatusListStore() = default;
    virtual TFxnStatusInfoArray GetStatusList() = 0;
    virtual QString CreateStatus() = 0;
    virtual void DeleteStatus(const QString& aStatusId) = 0;
    virtual void SetStatusCaption(const QString& aStatusId, const QString& aCaption) = 0;
    virtual void SetStatusColor(const QString& aStatusId, TColor aColor) = 0;
    virtual void MoveStatusFirst(const QString& aStatusId) = 0;
    virtual void MoveStatusAfter(const QString& aStatusId, const QString& anAfterId) = 0;
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
};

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

// The store over the project's status table and the program's status-list events.
class TFxnStatusListProjectStore : public IFxnStatusListStore {
public:
    explicit TFxnStatusListProjectStore(TFxnStatus& aStatus) : FStatus(aStatus) {}
    TFxnStatusInfoArray GetStatusList() override { return FStatus.GetStatusList(); }
    QString CreateStatus() override { return FStatus.CreateStatus(); }
    void DeleteStatus(const QString& anId) override { FStatus.DeleteStatus(anId); }
    void SetStatusCaption(const QString& anId, const QString& aCaption) override {
        FStatus.SetStatusCaption(anId, aCaption);
    }
    void SetStatusColor(const QString& anId, TColor aColor) override {
        FStatus.SetStatusColor(anId, aColor);
    }
    void MoveStatusFirst(const QString& anId) override { FStatus.MoveStatusFirst(anId); }
    void MoveStatusAfter(const QString& anId, const QString& anAfterId) override {
        FStatus.MoveStatusAfter(anId, anAfterId);
    }
    void BeginUpdate() override;
    void EndUpdate() override;

private:
    TFxnStatus& FStatus;
};

}  // namespace fxn
