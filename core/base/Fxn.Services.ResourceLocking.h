// Resource locking of both deliverables: which user holds which resource (a topic's or a library
// item's content, by id) and since when, kept in memory, with an explicit takeover.
#pragma once

#include <QString>
#include <vector>

#include "core/base/Fxn.Services.h"
#include "platform/container/Container.h"

namespace fxn {

// A date and time as days since 30 December 1899, the fraction being the time of day.
using TDateTime = double;

class IFxnServiceResourceLocking : public virtual IFxnService {
public:
    // True with the holder and the lock time when locked; false with "" and 0 otherwise.
    virtual bool GetResourceLockedInfo(const QString& aResourceName, QString& aUserName,
                                       TDateTime& aLockDateTime) = 0;
    virtual bool LockResource(const QString& aResourceName, const QString& aUserName,
                              bool doForceLock) = 0;
    virtual void UnLockResource(const QString& aResourceName) = 0;
};

class TFxnServiceResourceLocking : public TFxnService, public IFxnServiceResourceLocking {
public:
    FXN_CLASS_NAME(TFxnServiceResourceLocking)

    bool GetResourceLockedInfo(const QString& aResourceName, QString& aUserName,
                               TDateTime& aLockDateTime) override;
    bool LockResource(const QString& aResourceName, const QString& aUserName,
                      bool doForceLock) override;
    void UnLockResource(const QString& aResourceName) override;

    // The local date and time now.
    static TDateTime Now();

private:
    struct TResourceLockedData {
        QString ResourceName;
        QString UserName;
        TDateTime LockDateTime = 0;
    };
    TResourceLockedData* Find(const QString& aResourceName);
    std::vector<TResourceLockedData> FLockedResource;
};

namespace services_resourcelocking {
void RegisterTypes(container::Container& c);
}

}  // namespace fxn
