// The files service of both deliverables: two private temporary folders per process (session
// and volatile), deletion of files and folders, listing by masks and folder inspection.
#pragma once

#include <functional>
#include <QString>
#include <QStringList>

#include "core/base/Fxn.Services.h"
#include "platform/container/Container.h"

namespace fxn {

class IFxnServiceFiles : public virtual IFxnService {
public:
    virtual bool DeleteDirectoryContent(const QString& Path, bool doSendToRecycleBin) = 0;
    virtual bool DeleteFile(const QString& Path, bool doSendToRecycleBin) = 0;
    virtual bool DeleteDirectory(const QString& Path, bool doSendToRecycleBin) = 0;
    virtual bool DeleteFileOrDirectory(const QString& Path, bool doSendToRecycleBin) = 0;
    virtual QStringList Directory_GetFiles(const QString& Path, const QString& Masks,
                                           bool doRecursive) = 0;
    virtual QString FindFirstFileMatching(const QString& aPath, const QString& aMask) = 0;
    virtual TFxnDirectoryInfo GetDirectoryInfo(const QString& aDirectory,
                                               bool doCheckIfWritable) = 0;
    virtual void GetDirectoryInfo_Async(const QString& aDirectory, const QString& aId,
                                        bool doCheckIfWritable,
                                        TFxnGetDirectoryInfoCallback aCallBack,
                                        bool doSynchronize) = 0;
    virtual bool PathIsAnExistentDirectory(const QString& aPath) = 0;
    virtual void TempPath_CleanSession() = 0;
    virtual void TempPath_CleanVolatile() = 0;
    virtual QString TempPath_GetSession(const QString& aSubPath) = 0;
    virtual QString TempPath_GetVolatile(const QString& aSubPath) = 0;
};

// Temporary folders: <TMPDIR>/<32 hex digits of a new GUID>/ with "session/" and "volatile/",
// created private (mode 0700, the name unpredictable and never reused: creation fails rather than
// enter a folder that already exists) and removed with everything in them when the service is
// destroyed. The recycle bin is the desktop trash (QFile::moveToTrash).
class TFxnServiceFiles : public TFxnService, public IFxnServiceFiles {
public:
    FXN_CLASS_NAME(TFxnServiceFiles)

    // Tests whether a new file can be made in a folder. The default creates and removes a probe
    // file; tests replace it, since a probe run as root writes anywhere.
    using WritabilityProbe = std::function<bool(const QString& aFolder)>;
    static void SetWritabilityProbe(WritabilityProbe aProbe);
    // Runs a call on the user-interface thread and waits for it; installed by the program's
    // application run. Without one, a synchronized callback runs on the worker thread.
    using MainThreadDispatcher = std::function<void(const std::function<void()>&)>;
    static void SetMainThreadDispatcher(MainThreadDispatcher aDispatcher);

    TFxnServiceFiles();
    ~TFxnServiceFiles() override;

    bool DeleteDirectoryContent(const QString& Path, bool doSendToRecycleBin) override;
    bool DeleteFile(const QString& Path, bool doSendToRecycleBin) override;
    bool DeleteDirectory(const QString& Path, bool doSendToRecycleBin) override;
    bool DeleteFileOrDirectory(const QString& Path, bool doSendToRecycleBin) override;
    QStringList Directory_GetFiles(const QString& Path, const QString& Masks,
                                   bool doRecursive) override;
    QString FindFirstFileMatching(const QString& aPath, const QString& aMask) override;
    TFxnDirectoryInfo GetDirectoryInfo(const QString& aDirectory, bool doCheckIfWritable) override;
    void GetDirectoryInfo_Async(const QString& aDirectory, const QString& aId,
                                bool doCheckIfWritable, TFxnGetDirectoryInfoCallback aCallBack,
                                bool doSynchronize) override;
    bool PathIsAnExistentDirectory(const QString& aPath) override;
    void TempPath_CleanSession() override;
    void TempPath_CleanVolatile() override;
    QString TempPath_GetSession(const QString& aSubPath) override;
    QString TempPath_GetVolatile(const QString& aSubPath) override;

    // The base folder, with a trailing "/" (empty when it could not be created).
    const QString& TempPathBase() const { return FTempPathBase; }

    static TFxnDirectoryInfo InspectDirectory(const QString& aDirectory, bool doCheckIfWritable);

private:
    QString FTempPathBase;
    QString FTempPathSession;
    QString FTempPathVolatile;
};

namespace services_files {
void RegisterTypes(container::Container& c);
}

}  // namespace fxn
