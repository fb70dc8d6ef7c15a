// The project service "Fxn.RO.Service.Fxn5": one object for the server's life, serving one call
// at a time, with the client's state in the client's session ("ProjectName", "ProjectID",
// "UserID"). It creates, opens, closes, copies, moves, deletes, backs up and vacuums project
// files, serves and updates the 20 project tables through the per-table rules, reads and writes
// topic and library-item content, and keeps resource locks.
//
// Beyond the bare operations it keeps these guarantees: opening a project closes the session's
// current one before taking the new lock; several sessions may have the same file open: its lock
// is taken once and held while any session has it open, and moving or deleting it, or copying
// onto it, is refused while another session has it open; paths named over TCP are confined to
// the projects folder, and TCP deletes only ".fxn" files; deleting a session (logout, expiry,
// server stop) closes its project and drops the resource locks it took; a move leaves the moved
// project open; a copy takes the target's lock, refuses to copy a file onto itself and writes
// through a temporary file renamed into place; content operations need an open project; raw-SQL
// operations are refused.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include "platform/container/Container.h"
#include "platform/dataset/DataService.h"
#include "platform/remoting/Dispatcher.h"
#include "server/DAConnectionManager.h"

namespace fxn {
class IFxnServiceFileLocking;
class IFxnServiceFiles;
class IFxnServiceResourceLocking;
}  // namespace fxn

namespace fxn::svr {

class IFxnSvrOptionsGlobal;
class IFxnSvrServiceMigrations;
class TFxnSvrRemotingServer;

// Whether a project file may be written. The default is false when the file's owner-write
// permission bit is clear or the process may not write it, so a file marked read-only counts as
// read-only for every user, root included. Tests may replace it.
using WritabilityProbe = std::function<bool(const QString& path)>;
void SetWritabilityProbe(WritabilityProbe probe);
bool IsFileWritable(const QString& path);

class TFxnSvrRemotingFxn5Project : public remoting::RemoteService {
public:
    explicit TFxnSvrRemotingFxn5Project(container::Container& c);
    ~TFxnSvrRemotingFxn5Project() override;

    void Invoke(remoting::RemoteCall& call) override;

    bool BackupProject(const QString& aBackupLocation);
    bool CloseProject();
    bool CopyProject(const QString& aNewProjectName, bool OpenNewOne);
    bool DeleteProject(const QString& aProjectName);
    QString GetDbVersion();
    remoting::Value MigrateDirectory(const QString& aDirectory);
    bool MoveProject(const QString& aNewProjectName);
    QString NewProject(const QString& aProjectName);
    QString OpenProject(const QString& aProjectName, bool doApplyMigrations);
    bool VacuumProject();

    QByteArray GetLibraryItemContent(const QString& anItemId);
    bool SetLibraryItemContent(const QString& anItemId, const QByteArray& anItemContent);
    QString GetLibraryItemContentChecksum(const QString& anItemId);
    bool DeleteLibraryItemContent(const QString& anItemId);
    QStringList GetLibraryItemsWithSameContent(const QString& anItemId,
                                               const QStringList& anExclustionList);
    QByteArray GetTopicContent(const QString& aTopicId);
    bool SetTopicContent(const QString& aTopicId, const QByteArray& aTopicContent);
    bool IsResourceLocked(std::uint32_t aResourceType, const QString& aResourceId,
                          QString& isLockedBy, double& aLockedDateTime);
    bool LockResource(std::uint32_t aResourceType, const QString& aResourceId, bool doForceLock);
    void UnlockResource(std::uint32_t aResourceType, const QString& aResourceId);

    QString GetSchema(const QString& aFilter);
    QByteArray GetData(const QStringList& aTableNameArray, const remoting::Value& aRequestInfos);
    QByteArray UpdateData(const QByteArray& aDelta);

private:
    remoting::Session& session();
    QString sessionValue(const char* name);
    void setSessionValue(const char* name, const QString& value);
    // The connection of the session's project file, taken from the pool on first use within a
    // call; nullptr when the session has no project.
    IDAConnection* connection();
    void releaseConnection();
    IDAConnection& requireProject(const QString& action);
    // True when another live session has the same file open.
    bool openInOtherSession(const QString& path);
    // A path the current call may use (confined to the projects folder over TCP).
    QString clientPath(const QString& path);
    bool overTcp() const;
    void sessionDeleted(remoting::Session& s);
    void closeFor(const QString& projectName);

    IFxnServiceFileLocking& FSvcFileLocking;
    IFxnServiceFiles& FSvcFiles;
    IFxnSvrServiceMigrations& FSvcMigrations;
    IFxnSvrOptionsGlobal& FOptions;
    IFxnServiceResourceLocking& FSvcLockLibraryContent;
    IFxnServiceResourceLocking& FSvcLockTopicContent;
    TFxnSvrRemotingServer& FServer;

    std::recursive_mutex mutex_;
    remoting::RemoteCall* call_ = nullptr;
    TDAConnectionHandle connection_;
    QString connectionName_;
    // The session that took each resource lock (ids in upper case).
    std::map<QString, QUuid> lockSessions_;
    fxn::container::DelegateRef<remoting::Session&> sessionDeletedHandler_;

    dataset::TDADataService dataService_;
    std::map<QString, std::unique_ptr<dataset::TDABusinessProcessor>> processors_;
};

}  // namespace fxn::svr
