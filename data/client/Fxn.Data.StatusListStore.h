// The project's statuses as the status list dialog needs them: the narrow store its rules work
// over, and the store over the project's status table and the program's status-list events.
#pragma once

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
