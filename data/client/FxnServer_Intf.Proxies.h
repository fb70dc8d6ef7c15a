// The program's proxies of the three project server services. Each method builds its request
// from the contract declaration (FxnServerLibrary()), carries it over the caller's channel and
// answers the typed result; server errors arrive as the contract's typed classes (or
// EROUnregisteredServerException) and pass through unchanged.
#pragma once

#include <vector>
#include <QDateTime>
#include "data/FxnServer_Intf.h"
#include "platform/remoting/Client.h"

namespace fxn {

struct SFxnProjectInfo {
    QString FileName;
    std::int64_t FileSize = 0;
};
using AFxnProjectInfo = std::vector<SFxnProjectInfo>;

// Base of the proxies: the shared caller and the dotted service name that travels.
class TFxnServiceProxy {
public:
    TFxnServiceProxy(remoting::RemoteCaller& caller, const char* serviceName)
        : caller_(caller), service_(QString::fromLatin1(serviceName)) {}
    const QString& serviceName() const { return service_; }
    // Any operation of the service by name (the standard data operations, the ones the program
    // does not call through a typed method).
    remoting::CallResult Call(const char* operation, std::vector<remoting::Value> inputs = {});
    // An operation in two steps, its last input argument, a byte stream, written straight into
    // the request block (RemoteCaller::Encode): the caller may keep parts of the stream.
    remoting::EncodedCall Encode(const char* operation, std::vector<remoting::Value> inputs,
                                 remoting::TrailingBytes last);
    remoting::CallResult Send(const remoting::EncodedCall& call);

protected:
    remoting::RemoteCaller& caller_;
    QString service_;
};

class TFxn_RO_Service_Fxn5_Proxy : public TFxnServiceProxy {
public:
    explicit TFxn_RO_Service_Fxn5_Proxy(remoting::RemoteCaller& caller)
        : TFxnServiceProxy(caller, contract::kServiceFxn5) {}

    bool BackupProject(const QString& aBackupLocation);
    bool CloseProject();
    bool CopyProject(const QString& aNewProjectName, bool OpenNewOne);
    bool DeleteProject(const QString& aProjectName);
    // Result first, then both out values, in declaration order.
    bool IsResourceLocked(FxnResourceType aResourceType, const QString& aResourceId,
                          QString& isLockedBy, double& aLockedDateTime);
    bool LockResource(FxnResourceType aResourceType, const QString& aResourceId, bool doForceLock);
    void UnlockResource(FxnResourceType aResourceType, const QString& aResourceId);
    bool MoveProject(const QString& aNewProjectName);
    QString NewProject(const QString& aProjectName);
    QString OpenProject(const QString& aProjectName, bool doApplyMigrations);
    QByteArray GetLibraryItemContent(const QString& anItemId);
    bool SetLibraryItemContent(const QString& anItemId, const QByteArray& anItemContent);
    QString GetLibraryItemContentChecksum(const QString& anItemId);
    bool DeleteLibraryItemContent(const QString& anItemId);
    QStringList GetLibraryItemsWithSameContent(const QString& anItemId,
                                               const QStringList& anExclustionList);
    QByteArray GetTopicContent(const QString& aTopicId);
    bool SetTopicContent(const QString& aTopicId, const QByteArray& aTopicContent);
    bool VacuumProject();
    // Standard data operations used by the data adapter.
    QString GetSchema(const QString& aFilter);
    QByteArray GetData(const QStringList& aTableNameArray);
    QByteArray UpdateData(const QByteArray& aDelta);
};

class TFxn_RO_Service_Login_Proxy : public TFxnServiceProxy {
public:
    explicit TFxn_RO_Service_Login_Proxy(remoting::RemoteCaller& caller)
        : TFxnServiceProxy(caller, contract::kServiceLogin) {}
    bool Login(const QString& aUserID, const QString& aPassword);
    void Logout();
};

class TFxn_RO_Service_Projects_Proxy : public TFxnServiceProxy {
public:
    explicit TFxn_RO_Service_Projects_Proxy(remoting::RemoteCaller& caller)
        : TFxnServiceProxy(caller, contract::kServiceProjects) {}
    QString GetTableOfContentsAsIndentedString(const QString& aProjectPath);
    AFxnProjectInfo ListProjects();
};

}  // namespace fxn
