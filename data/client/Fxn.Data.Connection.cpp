// The program's one data connection to the project server.
#include "data/client/Fxn.Data.Connection.h"

#include <cerrno>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include "core/Fxn.Cli.FormBroadcast.h"
#include "core/Fxn.Cli.Dictionaries.h"
#include "data/Fxn.Schemas.Fxn5.Dataset.h"
#include "data/client/Fxn.Data.Builds.h"
#include "data/client/Fxn.Data.BuildsEx.h"
#include "data/client/Fxn.Data.BuildsMeta.h"
#include "data/client/Fxn.Data.BuildsStatus.h"
#include "data/client/Fxn.Data.BuildsTags.h"
#include "data/client/Fxn.Data.InProcessChannel.h"
#include "data/client/Fxn.Data.Keywords.h"
#include "data/client/Fxn.Data.KeywordsMeta.h"
#include "data/client/Fxn.Data.LibraryItems.h"
#include "data/client/Fxn.Data.LibraryItemsCache.h"
#include "data/client/Fxn.Data.LibraryItemsEx.h"
#include "data/client/Fxn.Data.LoginPrompt.h"
#include "data/client/Fxn.Data.Meta.h"
#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.ProjectsMetaEx.h"
#include "data/client/Fxn.Data.Status.h"
#include "data/client/Fxn.Data.Styles.h"
#include "data/client/Fxn.Data.Tags.h"
#include "data/client/Fxn.Data.Topics.h"
#include "data/client/Fxn.Data.TopicsContent.h"
#include "data/client/Fxn.Data.TopicsKeywords.h"
#include "data/client/Fxn.Data.TopicsMeta.h"
#include "data/client/Fxn.Data.TopicsProperties.h"
#include "data/client/Fxn.Data.TopicsEx.h"
#include "data/client/Fxn.Data.UI.h"
#include "data/client/Fxn.Data.Topics_Fast.h"
#include "data/client/Fxn.Data.StatusCache.h"
#include "core/base/Fxn.Services.Settings.h"
#include "platform/container/Container.h"

namespace fxn {

namespace {

// Owns the project tables, the API objects working on them and the link to the project server.
// Each table exists twice: a UI table that loads the rows and an API table that becomes a cursor
// over it when a project is opened. Requests go through one lazy channel, which asks for each call
// whether the services are bound to TCP or to the in-process library, so switching servers changes
// a flag and not the proxies. Saves and the timed refresh collect pending changes from the API
// tables, send them and apply the answers. This pointer is the single instance, null outside its
// lifetime.
TmodDataConnection* gInstance = nullptr;

// The topic fields whose changes are announced, and how.
enum class TopicEventKind { Text, Integer };

}  // namespace

// The channel the three services are bound to: the TCP channel in remote mode, else the
// in-process library, loaded on the first request.
class TmodDataConnection::LazyChannel : public remoting::IClientChannel {
public:
    // Keeps only a reference to the module, so the module must outlive it and everything that
    // sends through it.
    explicit LazyChannel(TmodDataConnection& owner) : owner_(owner) {}
    QByteArray Dispatch(const QByteArray& request) override {
        // The binding is read for each request, which is why the proxies made in the constructor
        // stay usable when the connection moves between the server and the library.
        if (owner_.FServicesOnTCP) return owner_.FChannelTCP->Dispatch(request);
        return owner_.Channel().Dispatch(request);
    }
    QByteArray EncodeBlock(const remoting::RemoteMessage& request,
                           remoting::TrailingBytes* last) override {
        if (owner_.FServicesOnTCP) return owner_.FChannelTCP->EncodeBlock(request, last);
        return owner_.Channel().EncodeBlock(request, last);
    }
    remoting::RemoteMessage ExchangeBlock(const QByteArray& block) override {
        // The flag is read again here, apart from EncodeBlock: the binding should not change
        // between encoding a block and sending it, or the block goes out on the other channel.
        if (owner_.FServicesOnTCP) return owner_.FChannelTCP->ExchangeBlock(block);
        return owner_.Channel().ExchangeBlock(block);
    }

private:
    TmodDataConnection& owner_;
};

TmodDataConnection* TmodDataConnection::Instance() {
    return gInstance;
}

TmodDataConnection::TmodDataConnection() {
    // Thrown before anything is registered or replaced, so the existing instance is not disturbed.
    if (gInstance)
        throw fxn::Exception(QStringLiteral("Internal Error: the data connection exists already"));
    container::Container& c = container::ServiceLocator::global();
    // Plain pointers to services the container owns; they must be registered before this module is
    // made.
    FSvcDebugLogging = &c.resolve<IFxnServiceDebugLogging>();
    FSvcEvents = &c.resolve<IFxnCliServiceEvents>();
    FSvcUserNotification = &c.resolve<IFxnCliServiceUserNotification>();
    // Kept in a member because the same delegate is needed again to take the handler off the
    // event, in the destructor and when construction fails.
    FDataTableNeededProc = container::makeDelegate<QString, bool, void*&>(
        [this](QString name, bool isUI, void*& table) { DoOnDataTableNeeded(name, isUI, table); });
    FSvcEvents->OnDataTableNeeded().Add(FDataTableNeededProc);

    FDataControlsUpdateCount = 0;
    FChannelTCP = std::make_unique<remoting::TcpClientChannel>();
    // The four handlers capture this module, so the destructor clears them before the members they
    // use are gone.
    FChannelTCP->OnConnected = [this] { ChannelTCPConnected(); };
    FChannelTCP->OnDisconnected = [this] { ChannelTCPDisconnected(); };
    FChannelTCP->OnLoginNeeded = [this](const remoting::EROException& e, bool& retry) {
        ChannelTCPLoginNeeded(e, retry);
    };
    FChannelTCP->OnException = [this](const std::exception& e, bool& retry) {
        ChannelTCPException(e, retry);
    };
    FRefreshTimer = std::make_unique<QTimer>();
    // Ten seconds between refreshes. The timer is only prepared here; ChannelTCPConnected starts
    // it and ChannelTCPDisconnected stops it.
    FRefreshTimer->setInterval(10000);
    QObject::connect(FRefreshTimer.get(), &QTimer::timeout, FRefreshTimer.get(), [this] {
        // An exception must not leave a function called from Qt's event loop, so it ends here.
        try {
            tmrRefreshTimer();
        } catch (const std::exception&) {
            // Logged by the handler; the timer keeps running.
        }
    });
    // One client identifier for the life of the module: the program's session on the server.
    FLazyChannel = std::make_unique<LazyChannel>(*this);
    // The caller keeps using the lazy channel, and the proxies below use the caller. The
    // destructor therefore frees them the other way round: proxies, caller, channel.
    FMessage = std::make_unique<remoting::RemoteCaller>(FxnServerLibrary(), *FLazyChannel,
                                                        QUuid::createUuid());
    FServiceProjects = std::make_unique<TFxn_RO_Service_Projects_Proxy>(*FMessage);
    FServiceFxn5 = std::make_unique<TFxn_RO_Service_Fxn5_Proxy>(*FMessage);
    FServiceLogin = std::make_unique<TFxn_RO_Service_Login_Proxy>(*FMessage);

    // Set before the tables and API objects are made, so that code run by their constructors can
    // already reach the module through Instance().
    gInstance = this;
    try {
        SetupDataTables();
        CreateApiObjects();
    } catch (...) {
        // A destructor does not run for an object whose constructor throws, so the event handler
        // and the instance pointer are taken back by hand. The members free themselves.
        FreeApiObjects();
        FSvcEvents->OnDataTableNeeded().Remove(FDataTableNeededProc);
        gInstance = nullptr;
        throw;
    }
}

TmodDataConnection::~TmodDataConnection() {
    // Stopped first, so that no refresh can start while the tables are being taken down.
    FRefreshTimer->stop();
    FEventReceiver.reset();
    if (FChannelTCP->Active()) {
        try {
            // Only a session on the remote server is ended here. A failure is ignored, because an
            // exception leaving a destructor would end the program.
            if (FServicesOnTCP) Logout();
        } catch (const std::exception&) {
        }
        // Cleared before the channel closes, so an error while closing brings up no message box.
        // OnDisconnected is still attached at this point and can reset the connection state.
        FChannelTCP->OnException = nullptr;
        FChannelTCP->Deactivate();
    }
    FChannelTCP->OnConnected = nullptr;
    FChannelTCP->OnDisconnected = nullptr;
    FChannelTCP->OnLoginNeeded = nullptr;
    FChannelTCP->OnException = nullptr;
    FSvcEvents->OnDataTableNeeded().Remove(FDataTableNeededProc);
    // The API tables first, then the UI tables.
    for (TableEntry& t : FTables) t.API.reset();
    // The index holds positions in FTables, so it is emptied together with it.
    FTableIndex.clear();
    FTables.clear();
    FreeApiObjects();
    FServiceLogin.reset();
    FServiceFxn5.reset();
    FServiceProjects.reset();
    FMessage.reset();
    if (FChannelDLL) {
        FChannelDLL.reset();
        FIsConnected = false;
        FIsLoggedIn = false;
    }
    FLazyChannel.reset();
    gInstance = nullptr;
}

void TmodDataConnection::SetupDataTables() {
    try {
        for (const QString& name : data::ClientTableNames()) {
            // The UI table is made with its rules ids, the API table without. The API table
            // receives the table's id in ActivateTables, once it is a cursor over the UI table.
            TableEntry e{name, data::ClientTableGroup(name), data::CreateClientTable(name, true),
                         data::CreateClientTable(name, false)};
            // Closed until a project is opened.
            e.UI->Close();
            e.API->Close();
            // Both tables get the handler, since rows can be changed through either of them and
            // each change must mark the project.
            AttachModificationMarking(*e.UI);
            AttachModificationMarking(*e.API);
            // A position is kept and not a pointer, because FTables moves its entries while it
            // grows. The key is in lower case, as Find looks it up.
            FTableIndex[name.toLower()] = FTables.size();
            FTables.push_back(std::move(e));
        }
        // Only the UI table of topics announces field changes; a change made through the API table
        // is not announced by a handler set here.
        AttachTopicNotifications(*FTables[FTableIndex.at(QStringLiteral("topics"))].UI);
    } catch (const std::exception& e) {
        FSvcDebugLogging->LogException(e, QStringLiteral("TmodDataConnection.SetupDataTables"));
        throw;
    }
}

TFxnTemplateCatalogueFactory& FxnTemplateCatalogueFactory() {
    // Empty until the program assigns a factory. CreateApiObjects reads it once while the module
    // is constructed, so an assignment made later has no effect on that module.
    static TFxnTemplateCatalogueFactory factory;
    return factory;
}

// In the specified order, except where an object takes another one that the order would make
// later: the tag and status tests of the builds exist before the derived topic queries that use
// them, and the topics class before the status test. Freed in the reverse order.
template <class T, class... Args>
T& TmodDataConnection::Make(Args&&... args) {
    // Objects are found again by their type, so a second one of the same type would be ambiguous.
    if (Find<T>()) throw fxn::Exception(QStringLiteral("Internal Error: an API object made twice"));
    std::shared_ptr<T> object = std::make_shared<T>(std::forward<Args>(args)...);
    // The object lives behind a shared pointer, so this reference stays valid while FApiObjects
    // grows and moves its entries.
    T& result = *object;
    FApiObjects.push_back({ApiTag<T>(), std::move(object)});
    return result;
}

// The one ordered list of the API objects; each may use those made before it.
void TmodDataConnection::CreateApiObjects() {
    // A name that is not in the table list throws, which ends the construction of the module at
    // once and not at the first use of the object.
    auto api = [this](const char* aName) { return &DoGetTable_API(QLatin1String(aName)); };
    Make<TFxnUI>();
    Make<TFxnMeta>(api("fxnmeta"));
    Make<TFxnProjects>(api("projects"), *this);
    Make<TFxnProjectsEx>(api("projects"), Projects());
    Make<TFxnProjectsMeta>(api("projectsmeta"));
    Make<TFxnProjectsMetaEx>(api("projectsmeta"), Projects());
    // The style templates need the open project's id and meta, so they follow them.
    Make<TFxnStyles>(Projects(), ProjectsMeta());
    // The catalogue is optional: with no factory, or one that returns null, nothing is added and
    // the objects after it are made all the same.
    if (const TFxnTemplateCatalogueFactory& makeCatalogue = FxnTemplateCatalogueFactory())
        if (std::unique_ptr<IFxnBuildTemplateCatalogue> catalogue = makeCatalogue())
            FApiObjects.push_back({ApiTag<IFxnBuildTemplateCatalogue>(), std::move(catalogue)});
    Make<TFxnBuilds>(api("builds"));
    Make<TFxnBuildsMeta>(api("buildsmeta"));
    Make<TFxnBuildsMetaEx>(api("buildsmeta"), BuildsMeta(), ProjectsMetaEx(), ProjectsEx());
    Make<TFxnBuildsStatus>(api("builds_status"), api("builds"), api("status"));
    Make<TFxnBuildsTags>(api("builds_tags"), api("builds"), api("tags"));
    Make<TFxnTags>(api("tags"), api("topics_tags"), api("builds_tags"));
    Make<TFxnTopicsTags>(api("topics_tags"), api("topics"), api("tags"));
    Make<TFxnBuildsTagsEx>(Tags(), TopicsTags(), BuildsTags(), Builds());
    Make<TFxnBuildsEx>(api("builds"), Builds(), BuildsMeta(), BuildsStatus(), BuildsTags(),
                       Projects(), TemplateCatalogue());
    Make<TFxnTopics>(api("topics"), *this);
    Make<TFxnBuildsStatusEx>(BuildsStatus(), Topics());
    // The tag and status tests are passed as pointers to objects in this list, so they must be
    // made before this one and freed after it.
    Make<TFxnTopicsEx>(api("topics"), Topics(), &BuildsTagsEx(), &BuildsStatusEx());
    Make<TFxnTopicsContent>(api("topics"), *this);
    Make<TFxnTopics_Fast>(api("topics"), Topics());
    Make<TFxnTopicsMeta>(api("topicsmeta"));
    Make<TFxnTopicsProperties>(api("topicsproperties"), api("topics"));
    if (std::unique_ptr<IFxnDictionaries> dictionaries = CreateDictionaries()) {
        // Loaded before the object enters the list, so an exception here leaves no half-prepared
        // dictionaries to be found.
        dictionaries->ReloadDictionaries();
        FApiObjects.push_back({ApiTag<IFxnDictionaries>(), std::move(dictionaries)});
    }
    Make<TFxnKeywords>(api("keywords"));
    Make<TFxnKeywordsMeta>(api("keywordsmeta"));
    Make<TFxnTopicsKeywords>(api("topics_keywords"), api("topics"), api("keywords"));
    Make<TFxnTopicsKeywordsEx>(api("topics_keywords"), TopicsKeywords(), TopicsEx());
    Make<TFxnLibraryItems>(api("libraryitems"), *this);
    // Set as soon as the object exists, before the objects made from it below.
    LibraryItems().SetBuiltInVariableValueSource(GetBuiltInVariableValue);
    Make<TFxnLibraryItemsEx>(api("libraryitems"), LibraryItems());
    Make<TFxnLibraryItemsCache>(api("libraryitems"), *this);
    Make<TFxnLibraryItemsMeta>(api("libraryitemsmeta"));
    Make<TFxnStatus>(api("status"));
    Make<TFxnStatusCache>(Status());
}

// Entries are popped one by one because a vector does not promise the order in which it destroys
// its elements when cleared.
void TmodDataConnection::FreeApiObjects() {
    // Newest first: every object goes before those it was made from.
    while (!FApiObjects.empty()) FApiObjects.pop_back();
}

void TmodDataConnection::AttachModificationMarking(dataset::TDAMemTable& aTable) {
    // The handler does not look at which table or row changed: the project has one modified flag
    // for all of them.
    auto mark = [this](dataset::TDAMemTable&) { MarkModified(); };
    dataset::TDAMemTableHandlers& h = aTable.Handlers();
    // With this one the project counts as modified as soon as an edit is opened, not only when it
    // is posted.
    h.AfterEdit.push_back(mark);
    h.AfterInsert.push_back(mark);
    h.AfterDelete.push_back(mark);
    h.AfterPost.push_back(mark);
}

void TmodDataConnection::MarkModified() {
    // While the tables are set up there is no projects object yet, and Find then gives null; the
    // change is let pass without marking anything.
    if (TFxnProjects* projects = FGeneralModuleExists ? Find<TFxnProjects>() : nullptr)
        projects->SetProjectModified(true);
}

void TmodDataConnection::AttachTopicNotifications(dataset::TDAMemTable& aTable) {
    struct Watched {
        const char* field;
        TopicEventKind kind;
    };
    static const Watched watched[] = {
        {"description", TopicEventKind::Text},   {"footerkind", TopicEventKind::Integer},
        {"headerkind", TopicEventKind::Integer}, {"helpcontext", TopicEventKind::Integer},
        {"helpid", TopicEventKind::Text},        {"visibility", TopicEventKind::Integer},
        {"kind", TopicEventKind::Integer},
    };
    // Maps each watched field's position to its name. The positions are looked up once, so the
    // handler finds out with one map search whether a change matters.
    std::map<int, QString> fields;
    for (const Watched& w : watched)
        fields[aTable.FieldIndex(QString::fromLatin1(w.field))] = QString::fromLatin1(w.field);
    aTable.Handlers().OnFieldChange.push_back([this, fields](dataset::TDAMemTable& table, int field,
                                                             const QVariant& before,
                                                             const QVariant& after) {
        auto it = fields.find(field);
        // No announcements between BeginUpdateDataControls and the matching end, so a bulk change
        // does not send an event for each field.
        if (it == fields.end() || FDataControlsUpdateCount >= 1) return;
        // The changed row's own id (the first field of the row being edited).
        const QString id = table.Value(0).toString();
        // Null and values that are not numbers count as 0. A change from null to 0 is thus still
        // announced, with 0 as both the old and the new value.
        auto number = [](const QVariant& v) {
            bool ok = false;
            const int n = v.isNull() ? 0 : v.toInt(&ok);
            return ok ? n : 0;
        };
        // The reference points into the handler's own copy of the map, which lives as long as the
        // handler does.
        const QString& f = it->second;
        if (f == QLatin1String("description"))
            FSvcEvents->OnTopicDescriptionChanged().Invoke(id, FxnText(before), FxnText(after));
        else if (f == QLatin1String("helpid"))
            FSvcEvents->OnTopicHelpIdChanged().Invoke(id, FxnText(before), FxnText(after));
        else if (f == QLatin1String("footerkind"))
            FSvcEvents->OnTopicFooterKindChanged().Invoke(id, number(before), number(after));
        else if (f == QLatin1String("headerkind"))
            FSvcEvents->OnTopicHeaderKindChanged().Invoke(id, number(before), number(after));
        else if (f == QLatin1String("helpcontext"))
            FSvcEvents->OnTopicHelpContextChanged().Invoke(id, number(before), number(after));
        else if (f == QLatin1String("visibility"))
            FSvcEvents->OnTopicVisibilityChanged().Invoke(id, number(before), number(after));
        else if (f == QLatin1String("kind"))
            FSvcEvents->OnTopicKindChanged().Invoke(id, number(before), number(after));
    });
}

TFxnInProcessChannel& TmodDataConnection::Channel() {
    // Reached by the first request while the services are not on TCP; later requests find the
    // library loaded and skip the block.
    if (!FChannelDLL) {
        const QString path =
            QDir(TFxnInProcessChannel::LibraryFolder())
                .absoluteFilePath(QString::fromLatin1(TFxnInProcessChannel::kLibraryFileName));
        if (!QFileInfo::exists(path))
            throw EFxnServerLibraryError(QStringLiteral("Cannot locate %1").arg(path));
        // Stored in the member before the login, because Login sends its request through the lazy
        // channel and so calls this method again. The inner call must find the channel set, or it
        // would load the library once more without end.
        FChannelDLL = std::make_unique<TFxnInProcessChannel>();
        try {
            ChannelDllDLLLoaded();
        } catch (...) {
            // Unloaded again: the next request tries to load it anew.
            FChannelDLL.reset();
            FIsLoggedIn = false;
            FIsConnected = false;
            throw;
        }
    }
    return *FChannelDLL;
}

void TmodDataConnection::ChannelDllDLLLoaded() {
    try {
        // The in-process library is logged in to with an empty name and password; no prompt is
        // involved.
        Login(QString(), QString());
        // Without the TCP binding this only sets the flag; no event receiver is made for the
        // library.
        SetIsConnected(true);
    } catch (const std::exception& e) {
        FSvcDebugLogging->LogException(e, QStringLiteral("TmodDataConnection.ChannelDllDLLLoaded"));
        throw;
    }
}

void TmodDataConnection::SetIsConnected(bool aValue) {
    try {
        FIsConnected = aValue;
        if (!FIsConnected) {
            // The receiver exists only during a connection, so it goes as soon as the state turns
            // to not connected.
            FEventReceiver.reset();
        } else if (FServicesOnTCP) {
            // An existing receiver is kept and set up again, so a repeated call with true does not
            // make a second one.
            if (!FEventReceiver) FEventReceiver = std::make_unique<EventReceiver>();
            FEventReceiver->LegacyEvents = false;
            FEventReceiver->ServiceName = FServiceFxn5->serviceName();
            FEventReceiver->Active = true;
        }
    } catch (const std::exception& e) {
        FSvcDebugLogging->LogException(e, QStringLiteral("TmodDataConnection.SetIsConnected(%s)"),
                                       {FxnBoolText(aValue)});
        throw;
    }
}

int TmodDataConnection::SocketErrorCode(int osError) {
    // Brings the system's socket errors to the numbers that ChannelTCPException chooses its
    // message by. EPIPE and ECONNRESET both give 10054 and so the text about a broken connection;
    // an error not listed gives 0 and the general text.
    switch (osError) {
        case ECONNRESET:
        case EPIPE:
            return 10054;
        case ECONNABORTED:
            return 10053;
        case ETIMEDOUT:
            return 10060;
        case ECONNREFUSED:
            return 10061;
        default:
            return 0;
    }
}

void TmodDataConnection::BindServicesToTCP() {
    // The flag is the whole binding: LazyChannel reads it with each request. It must be set before
    // the channel is activated, because SetIsConnected starts the event receiver only when it is
    // on.
    FServicesOnTCP = true;
}

void TmodDataConnection::BindServicesToDLL() {
    FServicesOnTCP = false;
    // The library's own session outlives a remote connection; without the library loaded the
    // next request loads it and logs in.
    FEventReceiver.reset();
    // Both flags follow from whether the library is loaded, because Channel keeps it only after
    // its login has run without an exception.
    FIsLoggedIn = FChannelDLL != nullptr;
    FIsConnected = FChannelDLL != nullptr;
}

bool TmodDataConnection::RefreshTimerActive() const {
    return FRefreshTimer->isActive();
}

void TmodDataConnection::ChannelTCPConnected() {
    try {
        // Comes before the timer starts, since tmrRefreshTimer does nothing until FIsConnected is
        // set.
        SetIsConnected(true);
        FIsServerMode = true;
        FRefreshTimer->start();
        // Every window follows the remote connection (the server dialog lists the projects).
        PostMessageToAllForms(CM_ServerConnectionChanged, 1, 0);
    } catch (const std::exception& e) {
        FSvcDebugLogging->LogException(e, QStringLiteral("TmodDataConnection.ChannelTCPConnected"));
        throw;
    }
}

void TmodDataConnection::ChannelTCPDisconnected() {
    try {
        // The timer serves the remote connection only, so it stops before the state is reset.
        FRefreshTimer->stop();
        // The credentials belong to the connection that has ended. Keeping them would let
        // ChannelTCPLoginNeeded send them to the next server.
        FUserName.clear();
        FUserPass.clear();
        FIsServerMode = false;
        // Two cases arrive here. If the connection ends while the services are still on TCP, there
        // is no session and both flags go to false. If they were bound back before, the flags must
        // describe the library again.
        if (FServicesOnTCP) {
            FIsLoggedIn = false;
            SetIsConnected(false);
        } else {
            // Already bound back: the state is the in-process library's again.
            FEventReceiver.reset();
            BindServicesToDLL();
        }
        PostMessageToAllForms(CM_ServerConnectionChanged, 0, 0);
    } catch (const std::exception& e) {
        FSvcDebugLogging->LogException(e,
                                       QStringLiteral("TmodDataConnection.ChannelTCPDisconnected"));
        throw;
    }
}

void TmodDataConnection::ChannelTCPLoginNeeded(const std::exception& anError, bool& aRetry) {
    try {
        // Set first, so that a cancelled prompt or an exception leaves the request without a
        // retry.
        aRetry = false;
        const QString text = QString::fromUtf8(anError.what());
        FSvcDebugLogging->LogWarning(
            QStringLiteral(
                "TmodDataConnection.ChannelTCPLoginNeeded.ReturnedExceptionFromServer: \"%s\""),
            {text});
        // Kept credentials the server has not refused yet (a session that expired) are tried
        // once more; refused ones are not sent again.
        if (!FCredentialsRefused) {
            if (Login(FUserName, FUserPass)) {
                aRetry = true;
                return;
            }
            // Remembered so that the next call skips the silent attempt and goes straight to the
            // prompt.
            FCredentialsRefused = true;
        }
        QString user = FUserName;
        QString password = FUserPass;
        // The prompt is told of an error only when a full pair of name and password was already
        // tried. On a first login with nothing entered yet, it opens without one.
        const bool isError = !user.isEmpty() && !password.isEmpty() && !text.isEmpty();
        LoginPrompt* prompt = CurrentLoginPrompt();
        if (prompt && prompt->Login(user, password, isError)) {
            FUserName = user;
            FUserPass = password;
            // A refused login still asks for a retry below. If the server refuses the repeated
            // request, this handler is called again and, with the flag set, shows the prompt; the
            // user leaves that round by cancelling.
            FCredentialsRefused = !Login(FUserName, FUserPass);
            if (FCredentialsRefused)
                FSvcDebugLogging->LogError(
                    QStringLiteral("Invalid login credentials provided, retrying..."));
            aRetry = true;
            return;
        }
        // Reached when the user cancels and also when no prompt is installed; the request then
        // fails, as aRetry is still false.
        FSvcUserNotification->NotifyUser(
            QStringLiteral("Login has been cancelled. Please try again to access the server."),
            TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, -1);
    } catch (const std::exception& e) {
        FSvcDebugLogging->LogException(e,
                                       QStringLiteral("TmodDataConnection.ChannelTCPLoginNeeded"));
        throw;
    }
}

void TmodDataConnection::ChannelTCPException(const std::exception& anError, bool& aRetry) {
    const QString text = QString::fromUtf8(anError.what());
    FSvcDebugLogging->LogWarning(
        QStringLiteral("Exception in TmodDataConnection.ChannelTCPException: %s"), {text});
    aRetry = false;
    const auto* socket = dynamic_cast<const remoting::ETcpChannelError*>(&anError);
    // Only socket errors end the connection. Any other exception is logged above and goes back to
    // the requester without a retry.
    if (!socket) return;
    try {
        // The channel is closed while the services are still on TCP, and only then are they bound
        // back, so the next request goes to the in-process library.
        FChannelTCP->Deactivate();
        BindServicesToDLL();
        QString message;
        switch (SocketErrorCode(socket->Errno())) {
            case 10054:
                message = QStringLiteral("The connection with the server has been broken: %1");
                break;
            case 10053:
            case 10060:
            case 10061:
                message = QStringLiteral("An error occurred while connecting to the server: %1");
                break;
            default:
                message =
                    QStringLiteral("An error occurred while communicating with the server: %1");
        }
        // Tells ConnectToServer that the user is about to see this error, so that it does not show
        // a second message for the same failure.
        FSocketErrorReported = true;
        FSvcUserNotification->NotifyUser(message.arg(text), TMsgDlgType::mtError,
                                         {TMsgDlgBtn::mbOK}, -1);
    } catch (const std::exception& e) {
        // This handler raises nothing.
        FSvcDebugLogging->LogException(e, QStringLiteral("TmodDataConnection.ChannelTCPException"));
    }
}

AFxnProjectInfo TmodDataConnection::ConnectToServer(const QString& aHost, const QString& aPort,
                                                    const QString& aUserName,
                                                    const QString& aPassword) {
    FSocketErrorReported = false;
    try {
        // An earlier connection is closed first, so the settings, host and port below apply to the
        // new one.
        FChannelTCP->Deactivate();
        ApplyChannelSettings();
        FChannelTCP->host = aHost;
        bool ok = false;
        const int port = aPort.trimmed().toInt(&ok);
        // Anything but a whole number from 1 to 65535 gives the default port: " 8080 " is trimmed
        // and used as 8080, while an empty text or "70000" falls back.
        FChannelTCP->port =
            ok && port > 0 && port <= 65535 ? port : remoting::TcpClientChannel::kDefaultPort;
        // Bound before Activate, because ChannelTCPConnected runs when the connection opens and
        // needs the binding to start the event receiver.
        BindServicesToTCP();
        FChannelTCP->Activate();
        // Stored only after the old connection has been closed, since ChannelTCPDisconnected
        // clears both fields.
        FUserName = aUserName;
        FUserPass = aPassword;
        FCredentialsRefused = false;
        // A refused login does not throw here. The flag is set, so if the server asks for a login
        // when the projects are listed, ChannelTCPLoginNeeded goes to the prompt without sending
        // the same credentials again.
        FCredentialsRefused = !Login(FUserName, FUserPass);
        return FServiceProjects->ListProjects();
    } catch (const std::exception& e) {
        if (!FSocketErrorReported)
            FSvcUserNotification->NotifyUser(
                QStringLiteral("An error occurred while connecting to the server: %1")
                    .arg(QString::fromUtf8(e.what())),
                TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, -1);
        // On failure the services return to the library before the exception goes on, so the
        // caller is not left bound to a dead channel.
        FChannelTCP->Deactivate();
        BindServicesToDLL();
        throw;
    }
}

void TmodDataConnection::ApplyChannelSettings() {
    container::Container& c0 = container::ServiceLocator::global();
    // Without a settings service the channel keeps the limits it already has.
    if (!c0.isRegistered<IFxnServiceSettings>()) return;
    IFxnServiceSettings* settings = &c0.resolve<IFxnServiceSettings>();
    const QString section = QStringLiteral("RemoteServer");
    auto value = [&](const char* key, int fallback, int low, int high) {
        // A value out of range is replaced by the fallback and not moved to the nearest limit: a
        // ConnectTimeout of 50 is below 100, so the channel's present value stays. The fallbacks
        // are read from the channel itself, so no second list of defaults is needed.
        const int v = settings->GetSettingValueAsInteger(section, QLatin1String(key), fallback);
        return v < low || v > high ? fallback : v;
    };
    remoting::TcpClientChannel& c = *FChannelTCP;
    c.connectTimeoutMs = value("ConnectTimeout", c.connectTimeoutMs, 100, 600000);
    c.requestTimeoutMs = value("RequestTimeout", c.requestTimeoutMs, 100, 3600000);
    // The upper limit 1 << 30 is 1073741824 bytes, which still fits the int that the setting is
    // read as.
    c.maxMessageBytes = static_cast<std::uint32_t>(
        value("MaxMessageSize", static_cast<int>(c.maxMessageBytes), 65536, 1 << 30));
}

void TmodDataConnection::DisconnectFromServer() {
    if (!FChannelTCP->Active()) return;
    // Saving and closing the project need the server, so they come before the channel is closed.
    // If the save throws, the connection stays up with the project still open.
    if (Projects().GetProjectIsOpen()) {
        Projects().SaveProject();
        Projects().CloseProject();
    }
    FChannelTCP->Deactivate();
    BindServicesToDLL();
}

void TmodDataConnection::RefreshTable(TableEntry& t) {
    dataset::TDAMemTable& ui = *t.UI;
    // Bound controls must not follow the cursor while rows are replaced. Each way out, the early
    // return and the exception included, has to enable them again, because the calls are counted.
    ui.DisableControls();
    try {
        // The table's own changes first (no refetch), then its rows as the server has them,
        // each cursor back on the row it stood on.
        std::vector<dataset::TDAMemTable*> tables{t.API.get()};
        // The API table is enough to collect from: it is a cursor over the UI table, so changes
        // made through either are in the same rows.
        const std::vector<dataset::TDADelta> deltas = dataset::PendingDeltas(tables);
        if (!deltas.empty()) {
            const dataset::SchemaDef& schema = data::ServedSchemaDef();
            // Only this one table's changes are sent, in an update of their own; contents of
            // topics and library items follow after all the tables in tmrRefreshTimer.
            const QByteArray answer =
                FServiceFxn5->UpdateData(dataset::WriteDeltas(deltas, schema));
            for (const dataset::TDARefusedChange& r :
                 dataset::ApplyAnswers(tables, dataset::ReadDeltas(answer, schema)))
                FSvcUserNotification->NotifyUser(
                    QStringLiteral("The change of a row of \"%1\" was refused: %2")
                        .arg(r.TableName, r.Message),
                    TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, -1);
        }
        // Changes the server refused stay pending; fetching now would drop them.
        if (t.API->HasPendingChanges()) {
            ui.EnableControls();
            return;
        }
        // The first field's value is remembered for each cursor, since loading new rows loses both
        // positions. An empty table gives a null value.
        const QString keyField = ui.Table().fields.empty() ? QString() : ui.Table().fields[0].name;
        const QVariant uiKey = ui.IsEmpty() ? QVariant() : ui.Value(0);
        const QVariant apiKey = t.API->IsEmpty() ? QVariant() : t.API->Value(0);
        std::vector<dataset::TDATableData> data =
            dataset::ReadTables(FServiceFxn5->GetData({t.LogicalName}));
        // The answer is searched by name and not taken by position; rows of another table would
        // not be loaded.
        for (dataset::TDATableData& d : data)
            if (d.Schema.name.compare(t.LogicalName, Qt::CaseInsensitive) == 0)
                ui.LoadData(std::move(d));
        // Both cursors start from the first row, and a cursor whose table was empty before stays
        // there. The others look for the value they stood on.
        ui.First();
        t.API->First();
        if (!uiKey.isNull()) ui.Locate(keyField, {uiKey});
        if (!apiKey.isNull()) t.API->Locate(keyField, {apiKey});
    } catch (...) {
        ui.EnableControls();
        throw;
    }
    ui.EnableControls();
}

void TmodDataConnection::tmrRefreshTimer() {
    try {
        // A tick can come when the connection is only half set up or already going down; it is
        // then skipped and the next one tries again.
        if (!FServicesOnTCP || !FIsConnected || !FIsLoggedIn) return;
        for (TableEntry& t : FTables) {
            // A table the user is editing is passed over, because loading new rows would take away
            // the open edit. It gets its turn at a later tick, once the edit is posted or
            // cancelled.
            const dataset::TDATableState state = t.UI->State();
            if (t.UI->Active() && state != dataset::TDATableState::dsEdit &&
                state != dataset::TDATableState::dsInsert)
                RefreshTable(t);
        }
        // After the tables, so that the rows of new topics are there before their contents.
        TopicsContent()._ApplyUpdates();
        LibraryItems()._ApplyUpdates();
    } catch (const std::exception& e) {
        FSvcDebugLogging->LogException(e, QStringLiteral("TmodDataConnection.tmrRefreshTimer"));
        throw;
    }
}

bool TmodDataConnection::Login(const QString& aUserName, const QString& aPassword) {
    try {
        // The flag takes the server's answer, so a refused login also ends an earlier logged-in
        // state. If the call throws, the flag keeps its old value.
        FIsLoggedIn = FServiceLogin->Login(aUserName, aPassword);
        return FIsLoggedIn;
    } catch (const std::exception& e) {
        // The log text holds the word PASSWORD in place of the real one; only the user name is
        // passed as an argument.
        FSvcDebugLogging->LogException(
            e, QStringLiteral("TmodDataConnection.Login(\"%s\", PASSWORD)"), {aUserName});
        throw;
    }
}

void TmodDataConnection::Logout() {
    try {
        // Makes a second call harmless, and sends nothing when there was no login.
        if (!FIsLoggedIn) return;
        FServiceLogin->Logout();
        // Cleared only after the server has answered, so a call that throws leaves the flag set.
        FIsLoggedIn = false;
    } catch (const std::exception& e) {
        FSvcDebugLogging->LogException(e, QStringLiteral("TmodDataConnection.Logout"));
        throw;
    }
}

void TmodDataConnection::ActivateTables(bool doActivate) {
    try {
        // Only tables that are not yet in the wanted state take part, so repeating a call does
        // nothing and sends no request.
        std::vector<TableEntry*> changing;
        for (TableEntry& t : FTables)
            if (t.UI->Active() != doActivate) changing.push_back(&t);
        if (changing.empty()) return;
        if (!doActivate) {
            for (TableEntry* t : changing) {
                // An edit left open on the API cursor goes with the rows.
                if (t->API->State() != dataset::TDATableState::dsBrowse) t->API->Cancel();
                t->UI->Close();
            }
            return;
        }
        // All the names go into one request, so opening a project costs one exchange and not one
        // for each table.
        QStringList names;
        for (TableEntry* t : changing) names << t->LogicalName;
        std::vector<dataset::TDATableData> data = dataset::ReadTables(FServiceFxn5->GetData(names));
        for (TableEntry* t : changing) {
            dataset::TDATableData* found = nullptr;
            for (dataset::TDATableData& d : data)
                if (d.Schema.name.compare(t->LogicalName, Qt::CaseInsensitive) == 0) found = &d;
            // The check comes before the loading, because the pointer is used on the next line.
            if (!found)
                throw fxn::Exception(
                    QStringLiteral("The server sent no rows of \"%1\"").arg(t->LogicalName));
            // The rows are moved out of the answer. That is possible because each table name
            // occurs once in the list and its entry is not read again.
            t->UI->LoadData(std::move(*found));
            // Must follow LoadData: from here on the API table is a second cursor over the rows
            // just loaded, with its own position and filter.
            t->API->CloneCursorOf(*t->UI);
            // The API table was made without a rules id and takes the UI table's the first time it
            // is opened. On later openings the id is there already and is left alone.
            if (t->API->BusinessRulesID().isEmpty())
                t->API->SetBusinessRulesID(t->UI->BusinessRulesID());
        }
    } catch (const std::exception& e) {
        FSvcDebugLogging->LogException(e, QStringLiteral("TmodDataConnection.ActivateTables(%s)"),
                                       {FxnBoolText(doActivate)});
        throw;
    }
}

void TmodDataConnection::ApplyUpdates() {
    // The table changes, the topic contents and the library items' contents (deletions too) in
    // one update, which the server writes in one transaction: a save that fails part-way leaves
    // the project as it was, and every change stays pending for the next save.
    std::vector<dataset::TDAMemTable*> tables;
    // Each table's changes are taken once, through its API cursor. Adding the UI tables as well
    // would collect the same changes twice.
    for (TableEntry& t : FTables) tables.push_back(t.API.get());
    std::vector<dataset::TDADelta> tableDeltas = dataset::PendingDeltas(tables);
    std::optional<dataset::TDADelta> contents = TopicsContent()._PendingDelta();
    const std::optional<dataset::TDADelta> libraryContents = LibraryItems()._PendingDelta();
    // The deltas moved one by one into a vector of their number: appending the contents' to the
    // tables' vector grew it, which copied every change of the tables' deltas.
    std::vector<dataset::TDADelta> deltas;
    // Room for the tables' deltas and two more, the topic contents and the library contents, so
    // the vector never grows while it is filled.
    deltas.reserve(tableDeltas.size() + 2);
    for (dataset::TDADelta& d : tableDeltas) deltas.push_back(std::move(d));
    tableDeltas.clear();
    // The contents' delta goes into the update whole (it is read back from the request below):
    // moved, not copied change by change.
    const QString contentsTable = contents ? contents->TableName : QString();
    if (contents) deltas.push_back(std::move(*contents));
    // Copied and not moved, because this delta is needed once more after the answer, when
    // LibraryItems is told what was sent.
    if (libraryContents) deltas.push_back(*libraryContents);
    if (!deltas.empty()) {
        const dataset::SchemaDef& schema = data::ServedSchemaDef();
        // The update is written straight into the request's block: the block is its only copy.
        remoting::TrailingBytes stream;
        // The size is worked out before anything is written. The writer below refers to the same
        // vector, so the deltas must not change until Encode has returned.
        stream.size = dataset::DeltasSize(deltas);
        stream.write = [&](remoting::BinaryWriter& w) { dataset::WriteDeltas(w, deltas, schema); };
        const remoting::EncodedCall update = FServiceFxn5->Encode("UpdateData", {}, stream);
        // Released only now, after the block is written, so the large contents are not held in
        // memory twice during the exchange.
        deltas.clear();
        if (contents) {
            // The topic contents are the bulk of a large save: from here on the pending ones are
            // their bytes in the request (read back as parts of it), not a second copy.
            contents.emplace();
            // The old delta was moved away above, so a new one is started with the kept name. The
            // loop then replaces it with the one read back from the request.
            contents->TableName = contentsTable;
            for (dataset::TDADelta& d : dataset::ReadDeltas(update.Stream(), schema))
                if (d.TableName == contentsTable) {
                    contents = std::move(d);
                    break;
                }
            TopicsContent()._KeepIn(*contents);
        }
        // If sending fails, the exception leaves here before _Sent and ApplyAnswers are reached,
        // which is what keeps the changes pending.
        const QByteArray answer = FServiceFxn5->Send(update).result.toBinary();
        std::vector<dataset::TDADelta> answers = dataset::ReadDeltas(answer, schema);
        // Reports exactly the delta that went out, not whatever is pending by now.
        if (contents) TopicsContent()._Sent(*contents);
        if (libraryContents) LibraryItems()._Sent(*libraryContents);
        // The contents' answers concern no table of the session.
        std::erase_if(answers, [&](const dataset::TDADelta& d) {
            // An answer for the contents is matched by table name without regard to case. It has
            // to go before ApplyAnswers, which is given only the session's tables.
            return (contents &&
                    d.TableName.compare(contents->TableName, Qt::CaseInsensitive) == 0) ||
                   (libraryContents &&
                    d.TableName.compare(libraryContents->TableName, Qt::CaseInsensitive) == 0);
        });
        const std::vector<dataset::TDARefusedChange> refused =
            dataset::ApplyAnswers(tables, answers);
        // A refused row does not stop the others: the answers have been applied, and the user gets
        // one message for each refusal.
        for (const dataset::TDARefusedChange& r : refused)
            FSvcUserNotification->NotifyUser(
                QStringLiteral("The change of a row of \"%1\" was refused: %2")
                    .arg(r.TableName, r.Message),
                TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, -1);
    }
}

bool TmodDataConnection::HasPendingChanges() const {
    for (const TableEntry& t : FTables)
        if (t.API->HasPendingChanges()) return true;
    // Topic contents are kept outside the tables, so they are counted on their own once no table
    // has a change.
    return Get<TFxnTopicsContent>().PendingCount() > 0;
}

void TmodDataConnection::BeginUpdateDataControls(TFxnDataCtrlGroups aIncludedGroups) {
    // Only the outermost call disables controls and sets the groups; the groups given to a nested
    // call are ignored. The count goes up in either case, so each call needs its own
    // EndUpdateDataControls.
    if (FDataControlsUpdateCount++ > 0) return;
    FDataControlsUpdateGroups = aIncludedGroups;
    ForceDataControlsDeactivation(aIncludedGroups);
}

void TmodDataConnection::EndUpdateDataControls(TFxnDataCtrlGroups aIncludedGroups) {
    // The count stops at 0, so an extra call cannot make a later update begin below zero.
    if (FDataControlsUpdateCount > 0) --FDataControlsUpdateCount;
    // With two nested updates the first end brings the count from 2 to 1 and changes nothing; the
    // second brings it to 0 and enables. The groups come from this last call, so it must name
    // those that the outermost begin disabled.
    if (FDataControlsUpdateCount == 0) ForceDataControlsActivation(aIncludedGroups);
}

void TmodDataConnection::ForceDataControlsDeactivation(TFxnDataCtrlGroups aIncludedGroups) {
    // A table that is already disabled is passed over, so this adds at most one level to its
    // count.
    for (TableEntry& t : FTables)
        if ((aIncludedGroups & data::DataCtrlGroupBit(t.Group)) && !t.UI->ControlsDisabled())
            t.UI->DisableControls();
}

void TmodDataConnection::ActivateDataControlsOutsideUpdate(TFxnDataCtrlGroups aIncludedGroups) {
    // Takes the groups held by the update out of the request: all groups, 255, without the topics
    // bit, 4, leaves 251. The complement is computed as an int, so the result is cast back to one
    // byte.
    ForceDataControlsActivation(TFxnDataCtrlGroups(aIncludedGroups & ~DataControlsUpdateGroups()));
}

void TmodDataConnection::ForceDataControlsActivation(TFxnDataCtrlGroups aIncludedGroups) {
    // The inner loop undoes every level and not just one, so controls come back whatever number of
    // DisableControls calls came before. That includes levels set elsewhere, so it must not run
    // while other code counts on them being disabled.
    for (TableEntry& t : FTables)
        if (aIncludedGroups & data::DataCtrlGroupBit(t.Group))
            while (t.UI->ControlsDisabled()) t.UI->EnableControls();
}

TmodDataConnection::TableEntry* TmodDataConnection::Find(const QString& aTableName) {
    // The pointer goes into FTables, which only SetupDataTables extends, so it holds for the rest
    // of the module's life. An unknown name gives null, and the two getters below turn that into
    // an exception.
    auto it = FTableIndex.find(aTableName.toLower());
    return it == FTableIndex.end() ? nullptr : &FTables[it->second];
}

dataset::TDAMemTable& TmodDataConnection::DoGetTable_API(const QString& aTableName) {
    try {
        TableEntry* t = Find(aTableName);
        // The second test covers an entry whose table has been freed, as the destructor does with
        // the API tables before the list itself is emptied.
        if (!t || !t->API)
            throw fxn::Exception(
                QStringLiteral("Internal Error: Couldn't get API table \"%1\"").arg(aTableName));
        return *t->API;
    } catch (const std::exception& e) {
        FSvcDebugLogging->LogException(
            e, QStringLiteral("TmodDataConnection.DoGetTable_API(\"%s\")"), {aTableName});
        throw;
    }
}

dataset::TDAMemTable& TmodDataConnection::DoGetTable_UI(const QString& aTableName) {
    try {
        TableEntry* t = Find(aTableName);
        if (!t || !t->UI)
            throw fxn::Exception(
                QStringLiteral("Internal Error: Couldn't get UI table \"%1\"").arg(aTableName));
        return *t->UI;
    } catch (const std::exception& e) {
        FSvcDebugLogging->LogException(
            e, QStringLiteral("TmodDataConnection.DoGetTable_UI(\"%s\")"), {aTableName});
        throw;
    }
}

void TmodDataConnection::DoOnDataTableNeeded(const QString& aTableName, bool isUI, void*& aTable) {
    try {
        // The table leaves as an untyped pointer, so the receiver must cast it back to
        // dataset::TDAMemTable. It stays owned by this module and must not be freed.
        aTable = isUI ? &DoGetTable_UI(aTableName) : &DoGetTable_API(aTableName);
    } catch (const std::exception& e) {
        // The getter has already logged the same exception under its own name; this entry adds
        // which request led to it, with the UI flag written as -1 or 0.
        FSvcDebugLogging->LogException(
            e, QStringLiteral("TmodDataConnection.DoOnDataTableNeeded(\"%s\", %s)"),
            {aTableName, isUI ? QStringLiteral("-1") : QStringLiteral("0")});
        throw;
    }
}

}  // namespace fxn
