// Resource locking of both deliverables.
#include "core/base/Fxn.Services.ResourceLocking.h"

#include <QDateTime>

namespace fxn {

// Records in memory which user holds which resource and since when, as a plain list searched
// without regard to case. Find serves both the query and LockResource, which adds an entry only
// when Find has none, so a resource has at most one holder. Lock times count days from 30 December
// 1899: 1 January 1900 at 06:00 is 2.25.
TDateTime TFxnServiceResourceLocking::Now() {
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    // Local wall-clock time, counted as if it were UTC, as the date-time value holds no zone.
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime wall(now.date(), now.time(), Qt::UTC);
    return static_cast<double>(epoch.msecsTo(wall)) / 86400000.0;
}

// The pointer leads into the vector, so it must not be used after an entry is added or erased.
TFxnServiceResourceLocking::TResourceLockedData* TFxnServiceResourceLocking::Find(
    const QString& aResourceName) {
    for (TResourceLockedData& d : FLockedResource)
        if (d.ResourceName.compare(aResourceName, Qt::CaseInsensitive) == 0) return &d;
    return nullptr;
}

bool TFxnServiceResourceLocking::GetResourceLockedInfo(const QString& aResourceName,
                                                       QString& aUserName,
                                                       TDateTime& aLockDateTime) {
    if (const TResourceLockedData* d = Find(aResourceName)) {
        aUserName = d->UserName;
        aLockDateTime = d->LockDateTime;
        return true;
    }
    aUserName.clear();
    aLockDateTime = 0;
    return false;
}

bool TFxnServiceResourceLocking::LockResource(const QString& aResourceName,
                                              const QString& aUserName, bool doForceLock) {
    if (TResourceLockedData* d = Find(aResourceName)) {
        // Locking again by the same user succeeds and keeps the first lock time, even with
        // doForceLock.
        if (d->UserName.compare(aUserName, Qt::CaseInsensitive) == 0) return true;
        if (!doForceLock) return false;
        // A takeover changes the holder and restarts the time in the same entry.
        d->UserName = aUserName;
        d->LockDateTime = Now();
        return true;
    }
    FLockedResource.push_back({aResourceName, aUserName, Now()});
    return true;
}

void TFxnServiceResourceLocking::UnLockResource(const QString& aResourceName) {
    for (auto it = FLockedResource.begin(); it != FLockedResource.end(); ++it) {
        if (it->ResourceName.compare(aResourceName, Qt::CaseInsensitive) == 0) {
            // Erasing invalidates the iterator, so the loop has to end here; no second entry can
            // match.
            FLockedResource.erase(it);
            return;
        }
    }
}

namespace services_resourcelocking {
void RegisterTypes(container::Container& c) {
    c.registerSingleton<IFxnServiceResourceLocking, TFxnServiceResourceLocking>(
        "TFxnServiceResourceLocking");
}
}  // namespace services_resourcelocking

}  // namespace fxn
