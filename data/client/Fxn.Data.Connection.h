// The program's one data connection to the project server: the in-process channel, the three
// service proxies, the 18 in-memory project tables (a UI table and its API cursor each), the
// grouped lock of the data-aware controls, the login, the sending of pending changes, and the
// process-wide data-access objects it creates and frees.
//
// Choices made here:
// - One instance per process, reached through Instance() while it exists (set by the
//   constructor, cleared by the destructor; a second instance at the same time is refused).
// - Headless: the "controls" of a UI table are its control lock (DisableControls /
//   EnableControls / ControlsDisabled); there are no data sources.
// - A project made or opened while the controls lock is held leaves the locked groups disabled:
//   the lock's final end shows the new tables once, with whatever was added under the lock.
// - The in-process channel is made on the first request, so a run that never touches a project
//   never loads the server library. Right after the library is loaded the connection logs in
//   with an empty user name and password (accepted only by the library in this process) and
//   counts as connected.
// - Remote mode: ChannelTCP reaches a server program over TCP (default 127.0.0.1, port 8095).
//   The three services move together (BindServicesToTCP / BindServicesToDLL). A socket error
//   deactivates the channel and binds the services back to the in-process library, so a failed
//   connection attempt or a broken connection never leaves requests going to a dead channel.
//   The login-needed handler asks the registered login prompt (Fxn.Data.LoginPrompt); without
//   one the login counts as cancelled. Each user name and password reaches the server once:
//   credentials it refused are not tried again by the handler, which asks for new ones. The
//   refresh timer is a QTimer: it runs while an event loop runs.
// - SetGeneralModuleExists(true) tells the connection that the shell's command module
//   (TmodGeneral) exists, as in a graphical run. Only while it is set do edits, inserts, deletes
//   and posts mark the project modified.
// - The seven topic field notifications report the topic id of the changed row itself (also for
//   a change made through the API cursor), not the UI table's current row.
// - The tables are made from the client table declarations; the UI tables take their rules id
//   there (the ids must be registered, RegisterClientTableRules), and each API cursor takes its UI
//   table's id on activation when it has none yet.
// - ActivateTables fetches every table to open in one GetData request; ApplyUpdates sends the
//   pending changes of every API table in one UpdateData call. Changes that the server's answer
//   marks failed are reported through the user notification service as errors and stay pending
//   (there is no reconcile dialog). Pending library-item and topic contents join the save with
//   the classes that stage them.
// - The UI tables carry the field-rules ids of the client table declarations; an API cursor takes
//   a copy of them each time it becomes a cursor of its UI table, so a change made through it
//   runs the same field rule.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>
#include <QString>
#include <QUuid>

#include "core/Fxn.Cli.Services.Events.h"
#include "core/Fxn.Cli.Services.UserNotification.h"
#include "core/base/Fxn.Services.DebugLogging.h"
#include "data/client/Fxn.Data.ClientTables.h"
#include "data/client/FxnServer_Intf.Proxies.h"
#include "platform/dataset/MemTable.h"
#include "platform/remoting/tcp/TcpClientChannel.h"

class QTimer;

namespace fxn {

class TFxnInProcessChannel;
class TFxnUI;
class TFxnMeta;
class TFxnProjects;
class TFxnProjectsEx;
class TFxnProjectsMeta;
class TFxnProjectsMetaEx;
class TFxnLibraryItemsMeta;
class TFxnStyles;
class IFxnBuildTemplateCatalogue;
class TFxnBuilds;
class TFxnBuildsEx;
class TFxnBuildsMeta;
class TFxnBuildsMetaEx;
class TFxnBuildsStatus;
class TFxnBuildsStatusEx;
class TFxnBuildsTags;
class TFxnBuildsTagsEx;
class TFxnTags;
class TFxnTopicsTags;
class TFxnTopics;
class TFxnTopicsEx;
class TFxnTopicsContent;
class TFxnTopics_Fast;
class TFxnTopicsMeta;
class TFxnTopicsProperties;
class TFxnKeywords;
class TFxnTopicsKeywords;
class TFxnTopicsKeywordsEx;
class TFxnKeywordsMeta;
class TFxnLibraryItems;
class TFxnLibraryItemsEx;
class TFxnLibraryItemsCache;
class TFxnStatus;
class TFxnStatusCache;
class IFxnDictionaries;

// Makes the template catalogue that the data connection holds with its data-access objects. The
// catalogue lives above the data access: the layer that owns it sets the factory. Without one the
// connection holds no catalogue and a build uses only the template it names.
using TFxnTemplateCatalogueFactory = std::function<std::unique_ptr<IFxnBuildTemplateCatalogue>()>;
TFxnTemplateCatalogueFactory& FxnTemplateCatalogueFactory();

// The groups of data-aware controls, as the table declarations give them.
using data::TFxnDataCtrlGroup;
using data::TFxnDataCtrlGroups;

class TmodDataConnection {
public:
    // Resolves its services from the service locator, sets up the tables and creates the API
    // objects. Raises when another instance exists.
    TmodDataConnection();
    // Frees the API tables, the UI tables, then the API objects; unloads the library.
    ~TmodDataConnection();
    TmodDataConnection(const TmodDataConnection&) = delete;
    TmodDataConnection& operator=(const TmodDataConnection&) = delete;

    // The instance of this process, or nullptr.
    static TmodDataConnection* Instance();

    // Opens (fetches from the server) or closes every UI table whose state differs; on opening,
    // each API table becomes a cursor of its UI table with the UI table's rules.
    void ActivateTables(bool doActivate);
    // Sends the pending changes of every API table in one call and applies the server's answer.
    // Errors pass unchanged (the changes stay pending).
    void ApplyUpdates();
    // Whether any API table holds changes not yet accepted by the server.
    bool HasPendingChanges() const;

    // Nestable lock of the controls: only the outermost begin and the final end act.
    void BeginUpdateDataControls(TFxnDataCtrlGroups aIncludedGroups);
    void EndUpdateDataControls(TFxnDataCtrlGroups aIncludedGroups);
    void ForceDataControlsActivation(TFxnDataCtrlGroups aIncludedGroups);
    void ForceDataControlsDeactivation(TFxnDataCtrlGroups aIncludedGroups);
    int DataControlsUpdateCount() const { return FDataControlsUpdateCount; }
    // The groups the outermost begin locked, while the lock is held (else none).
    TFxnDataCtrlGroups DataControlsUpdateGroups() const {
        return FDataControlsUpdateCount > 0 ? FDataControlsUpdateGroups : TFxnDataCtrlGroups(0);
    }
    // Activates the given groups but those a held lock keeps: their controls wake at its final
    // end, so a project made or opened under the lock reaches them once, with all it got.
    void ActivateDataControlsOutsideUpdate(TFxnDataCtrlGroups aIncludedGroups);

    bool Login(const QString& aUserName, const QString& aPassword);
    void Logout();

    bool IsConnected() const { return FIsConnected; }
    bool IsLoggedIn() const { return FIsLoggedIn; }
    bool IsServerMode() const { return FIsServerMode; }
    const QString& UserName() const { return FUserName; }
    void SetUserName(const QString& aValue) {
        FUserName = aValue;
        FCredentialsRefused = false;
    }
    const QString& UserPass() const { return FUserPass; }
    void SetUserPass(const QString& aValue) {
        FUserPass = aValue;
        FCredentialsRefused = false;
    }

    // Remote mode. The TCP channel (its host, port and timeouts are set before activating it).
    remoting::TcpClientChannel& ChannelTCP() { return *FChannelTCP; }
    // Points ServiceFxn5, ServiceLogin and ServiceProjects at ChannelTCP, or back at the
    // in-process library.
    void BindServicesToTCP();
    void BindServicesToDLL();
    bool ServicesOnTCP() const { return FServicesOnTCP; }
    // The server-connection dialog's steps: deactivate the channel, take its timeouts from the
    // settings, set host and port (8095 when
    // aPort is not a number), bind the services to it, activate it, store the credentials, log
    // in and answer the server's project list. On any error the channel is deactivated, the
    // services go back to the in-process library, "An error occurred while connecting to the
    // server: %s" is shown unless the channel's handler reported the error already, and the
    // error is raised again.
    AFxnProjectInfo ConnectToServer(const QString& aHost, const QString& aPort,
                                    const QString& aUserName, const QString& aPassword);
    // The shell's disconnect command: saves and closes the open project, deactivates ChannelTCP
    // and binds the services back to the in-process library.
    void DisconnectFromServer();
    // The remote refresh (the timer's handler): for each open UI table not being edited, sends
    // its changes and fetches it again; after each table the pending topic and then library-item
    // contents are sent. Nothing unless the services are on ChannelTCP, connected and logged in.
    // Logs "TmodDataConnection.tmrRefreshTimer" and raises again on failure.
    void tmrRefreshTimer();
    bool RefreshTimerActive() const;
    // The event receiver of remote mode: present only while connected over TCP.
    bool HasEventReceiver() const { return FEventReceiver != nullptr; }
    // The socket error code of an operating-system error: 10054 (reset, broken pipe), 10053
    // (aborted), 10060 (timed out), 10061 (refused), else 0.
    static int SocketErrorCode(int osError);

    // The tables of a logical name (any letter case). Raise "Internal Error: Couldn't get API
    // table \"%s\"" / "... UI table ..." when there is none.
    dataset::TDAMemTable& DoGetTable_API(const QString& aTableName);
    dataset::TDAMemTable& DoGetTable_UI(const QString& aTableName);
    // Handler of the event bus's OnDataTableNeeded: aTable receives the TDAMemTable*.
    void DoOnDataTableNeeded(const QString& aTableName, bool isUI, void*& aTable);

    // The remote service components: a proxy per service over the one shared caller.
    TFxn_RO_Service_Fxn5_Proxy& ServiceFxn5() { return *FServiceFxn5; }
    TFxn_RO_Service_Login_Proxy& ServiceLogin() { return *FServiceLogin; }
    TFxn_RO_Service_Projects_Proxy& ServiceProjects() { return *FServiceProjects; }

    // Stands for the shell's general data module: while set, table edits mark the project
    // modified. Off by default.
    void SetGeneralModuleExists(bool aValue) { FGeneralModuleExists = aValue; }
    bool GeneralModuleExists() const { return FGeneralModuleExists; }

    // The process-wide API objects made by this module after the tables, in the one ordered list
    // of CreateApiObjects, and freed in the reverse order.
    TFxnUI& UI() { return Get<TFxnUI>(); }
    TFxnMeta& Meta() { return Get<TFxnMeta>(); }
    TFxnProjects& Projects() { return Get<TFxnProjects>(); }
    TFxnProjectsEx& ProjectsEx() { return Get<TFxnProjectsEx>(); }
    TFxnProjectsMeta& ProjectsMeta() { return Get<TFxnProjectsMeta>(); }
    TFxnProjectsMetaEx& ProjectsMetaEx() { return Get<TFxnProjectsMetaEx>(); }
    TFxnStyles& Styles() { return Get<TFxnStyles>(); }
    // The template catalogue made by FxnTemplateCatalogueFactory(), or nullptr.
    IFxnBuildTemplateCatalogue* TemplateCatalogue() { return Find<IFxnBuildTemplateCatalogue>(); }
    TFxnBuilds& Builds() { return Get<TFxnBuilds>(); }
    TFxnBuildsEx& BuildsEx() { return Get<TFxnBuildsEx>(); }
    TFxnBuildsMeta& BuildsMeta() { return Get<TFxnBuildsMeta>(); }
    TFxnBuildsMetaEx& BuildsMetaEx() { return Get<TFxnBuildsMetaEx>(); }
    TFxnBuildsStatus& BuildsStatus() { return Get<TFxnBuildsStatus>(); }
    TFxnBuildsStatusEx& BuildsStatusEx() { return Get<TFxnBuildsStatusEx>(); }
    TFxnBuildsTags& BuildsTags() { return Get<TFxnBuildsTags>(); }
    TFxnBuildsTagsEx& BuildsTagsEx() { return Get<TFxnBuildsTagsEx>(); }
    TFxnTags& Tags() { return Get<TFxnTags>(); }
    TFxnTopicsTags& TopicsTags() { return Get<TFxnTopicsTags>(); }
    TFxnTopics& Topics() { return Get<TFxnTopics>(); }
    TFxnTopicsEx& TopicsEx() { return Get<TFxnTopicsEx>(); }
    TFxnTopicsContent& TopicsContent() { return Get<TFxnTopicsContent>(); }
    TFxnTopics_Fast& Topics_Fast() { return Get<TFxnTopics_Fast>(); }
    TFxnTopicsMeta& TopicsMeta() { return Get<TFxnTopicsMeta>(); }
    TFxnTopicsProperties& TopicsProperties() { return Get<TFxnTopicsProperties>(); }
    TFxnKeywords& Keywords() { return Get<TFxnKeywords>(); }
    TFxnKeywordsMeta& KeywordsMeta() { return Get<TFxnKeywordsMeta>(); }
    TFxnTopicsKeywords& TopicsKeywords() { return Get<TFxnTopicsKeywords>(); }
    TFxnTopicsKeywordsEx& TopicsKeywordsEx() { return Get<TFxnTopicsKeywordsEx>(); }
    TFxnLibraryItems& LibraryItems() { return Get<TFxnLibraryItems>(); }
    TFxnLibraryItemsEx& LibraryItemsEx() { return Get<TFxnLibraryItemsEx>(); }
    TFxnLibraryItemsCache& LibraryItemsCache() { return Get<TFxnLibraryItemsCache>(); }
    TFxnLibraryItemsMeta& LibraryItemsMeta() { return Get<TFxnLibraryItemsMeta>(); }
    TFxnStatus& Status() { return Get<TFxnStatus>(); }
    TFxnStatusCache& StatusCache() { return Get<TFxnStatusCache>(); }
    // The dictionary manager, made through the factory its layer registers (CreateDictionaries);
    // nullptr when none is registered.
    IFxnDictionaries* Dictionaries() { return Find<IFxnDictionaries>(); }

private:
    class LazyChannel;
    struct TableEntry {
        QString LogicalName;
        TFxnDataCtrlGroup Group;
        std::unique_ptr<dataset::TDAMemTable> UI;
        std::unique_ptr<dataset::TDAMemTable> API;
    };

    void SetupDataTables();
    void CreateApiObjects();
    void FreeApiObjects();
    void AttachModificationMarking(dataset::TDAMemTable& aTable);
    void AttachTopicNotifications(dataset::TDAMemTable& aTable);
    void MarkModified();
    // The in-process channel, loaded on first use; raises what loading raises.
    TFxnInProcessChannel& Channel();
    void ChannelDllDLLLoaded();
    void SetIsConnected(bool aValue);
    void ChannelTCPConnected();
    void ChannelTCPDisconnected();
    void ChannelTCPLoginNeeded(const std::exception& anError, bool& aRetry);
    void ChannelTCPException(const std::exception& anError, bool& aRetry);
    void RefreshTable(TableEntry& aTable);
    // The channel's timeouts and message limit from the settings (section "RemoteServer":
    // ConnectTimeout and RequestTimeout in ms, MaxMessageSize in bytes).
    void ApplyChannelSettings();
    TableEntry* Find(const QString& aTableName);

    IFxnServiceDebugLogging* FSvcDebugLogging = nullptr;
    IFxnCliServiceEvents* FSvcEvents = nullptr;
    IFxnCliServiceUserNotification* FSvcUserNotification = nullptr;
    TFxnEventOutProc<QString, bool, void*> FDataTableNeededProc;

    int FDataControlsUpdateCount = 0;
    TFxnDataCtrlGroups FDataControlsUpdateGroups = 0;
    bool FIsConnected = false;
    bool FIsLoggedIn = false;
    bool FIsServerMode = false;
    bool FGeneralModuleExists = false;
    QString FUserName;
    QString FUserPass;
    // The server refused the kept user name and password: they are not sent again (its throttle
    // counts every try); new ones typed or set are.
    bool FCredentialsRefused = false;

    // The event receiver of remote mode: bound to the service name of ServiceFxn5, legacy
    // events off; it receives nothing (the contract declares no events).
    struct EventReceiver {
        QString ServiceName;
        bool LegacyEvents = false;
        bool Active = false;
    };

    std::unique_ptr<TFxnInProcessChannel> FChannelDLL;
    std::unique_ptr<remoting::TcpClientChannel> FChannelTCP;
    bool FServicesOnTCP = false;
    bool FSocketErrorReported = false;
    std::unique_ptr<EventReceiver> FEventReceiver;
    std::unique_ptr<QTimer> FRefreshTimer;
    std::unique_ptr<LazyChannel> FLazyChannel;
    std::unique_ptr<remoting::RemoteCaller> FMessage;
    std::unique_ptr<TFxn_RO_Service_Fxn5_Proxy> FServiceFxn5;
    std::unique_ptr<TFxn_RO_Service_Login_Proxy> FServiceLogin;
    std::unique_ptr<TFxn_RO_Service_Projects_Proxy> FServiceProjects;

    // In set-up order; the dictionaries map the lower-case logical name to a position.
    std::vector<TableEntry> FTables;
    std::map<QString, std::size_t> FTableIndex;

    // The API objects in creation order, each with the tag of its class.
    struct ApiObject {
        const void* Tag;
        std::shared_ptr<void> Object;
    };
    template <class T>
    static const void* ApiTag() {
        static char tag;
        return &tag;
    }
    template <class T>
    T* Find() const {
        for (const ApiObject& o : FApiObjects)
            if (o.Tag == ApiTag<T>()) return static_cast<T*>(o.Object.get());
        return nullptr;
    }
    template <class T>
    T& Get() const {
        return *Find<T>();
    }
    // Creates the next API object of the list; its class may come once.
    template <class T, class... Args>
    T& Make(Args&&... args);
    std::vector<ApiObject> FApiObjects;
};

// Keeps the data-aware controls of the given groups locked for a scope (BeginUpdateDataControls
// and EndUpdateDataControls of the running data connection; nothing when there is none).
class TFxnDataControlsLock {
public:
    explicit TFxnDataControlsLock(data::TFxnDataCtrlGroups aGroups = data::dcgAll)
        : FGroups(aGroups) {
        if (auto* connection = TmodDataConnection::Instance())
            connection->BeginUpdateDataControls(FGroups);
    }
    ~TFxnDataControlsLock() {
        if (auto* connection = TmodDataConnection::Instance())
            connection->EndUpdateDataControls(FGroups);
    }
    TFxnDataControlsLock(const TFxnDataControlsLock&) = delete;
    TFxnDataControlsLock& operator=(const TFxnDataControlsLock&) = delete;

private:
    data::TFxnDataCtrlGroups FGroups;
};

}  // namespace fxn
