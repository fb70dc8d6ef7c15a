// File locking of both deliverables: a lock file beside a resource (Manual.fxn -> Manual.lck),
// held with an exclusive flock for as long as the lock is held, so that no second process (nor a
// second service in this process) can take it.
#pragma once

#include <functional>
#include <QString>
#include <vector>

#include "core/base/Fxn.Services.DebugLogging.h"
#include "core/base/Fxn.Services.h"
#include "platform/container/Container.h"

namespace fxn {

class IFxnServiceFileLocking : public virtual IFxnService {
public:
    // True when this service holds the lock afterwards.
    virtual bool Lock(const QString& aResourceName) = 0;
    virtual void Unlock(const QString& aResourceName) = 0;
    virtual void UnlockAll() = 0;
};

// The lock is flock(LOCK_EX | LOCK_NB) on the lock file. After locking, the open file and the
// path must still be the same inode, else another process removed the file in between and the
// lock is taken again on the new file; so a removed lock file is never held by two. Unlocking
// removes the file (when it is still ours), then closes it. The holder writes its program,
// process and host into the file, so that who holds a project can be told. A link in the lock
// file's place is never followed. A lock file left by a process that
// ended holds no lock and does not block. Resource names match without regard to case.
class TFxnServiceFileLocking : public TFxnService, public IFxnServiceFileLocking {
public:
    FXN_CLASS_NAME(TFxnServiceFileLocking)

    ~TFxnServiceFileLocking() override;
    void inject(container::Container& c);

    bool Lock(const QString& aResourceName) override;
    void Unlock(const QString& aResourceName) override;
    void UnlockAll() override;

    // The lock file of a resource: its extension replaced by ".lck" (or ".lck" appended).
    static QString LockFileName(const QString& aResourceName);
    // Who holds the resource's lock, as its holder wrote it in the lock file ("fxn7, process
    // 1234 on host"); empty when the file says nothing or nobody holds the lock.
    static QString HolderOf(const QString& aResourceName);
    bool IsHeld(const QString& aResourceName) const;
    // For tests of the race with another process: called with the lock file's path after it was
    // opened and before it is locked.
    static void SetAfterOpenHook(std::function<void(const QString& aLockFile)> aHook);

private:
    struct Held {
        QString resource;
        QString lockFile;
        int fd = -1;
    };
    std::vector<Held> FLockedResources;
    IFxnServiceDebugLogging* FSvcDebugLogging = nullptr;
};

namespace services_filelocking {
void RegisterTypes(container::Container& c);
}

}  // namespace fxn
