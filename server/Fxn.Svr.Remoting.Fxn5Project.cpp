// The project service.
#include "server/Fxn.Svr.Remoting.Fxn5Project.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "core/base/Fxn.Services.FileLocking.h"
#include "core/base/Fxn.Services.Files.h"
#include "core/base/Fxn.Services.ResourceLocking.h"
#include "core/base/u_Fxn_Utils.h"
#include "data/Fxn.Schemas.Fxn5.Dataset.h"
#include "data/FxnServer_Intf.h"
#include "server/Fxn.Svr.ClientPaths.h"
#include "server/DASqlConnection.h"
#include "server/Fxn.Svr.Errors.h"
#include "server/Fxn.Svr.Options.Global.h"
#include "server/Fxn.Svr.Remoting.Server.h"
#include "server/Fxn.Svr.Rules.Server.h"
#include "server/Fxn.Svr.Services.Migrations.h"
#include "server/ServerDataModule.h"
#include "server/u_Fxn_Utils.h"

namespace fxn::svr {

using data::ServedSchemaDef;
using remoting::RemoteCall;
using remoting::Value;

namespace {

// Serves a client's calls on one project file. The constructor ties each operation name to a
// handler that reads the arguments and calls a method. Invoke runs one call at a time and keeps it
// in call_, through which the methods reach the session; the session holds the path and id of the
// open project between calls. The database connection is fetched on first need and dropped when
// the call ends. OpenProject and NewProject fill the two session values, CloseProject empties
// them, and the content and data methods refuse to run without them.
constexpr int kCurrentSchemaVersion = 7000;
const QString kClass = QStringLiteral("TFxnSvrRemotingFxn5Project");

// Builds a log title: OpenProject with the argument "a.fxn" gives
// TFxnSvrRemotingFxn5Project.OpenProject("a.fxn"). Null arguments leave the parentheses out, while
// an empty but not null text gives "()".
QString title(const char* method, const QString& args = {}) {
    return kClass + QLatin1Char('.') + QString::fromLatin1(method) +
           (args.isNull() ? QString() : QLatin1Char('(') + args + QLatin1Char(')'));
}

// Guards gProbe, which may be replaced while another thread asks for it.
std::mutex gProbeMutex;
WritabilityProbe gProbe;

// Needs both tests: access() lets the superuser write a file whose mode forbids it, and the mode
// bit alone says nothing about this user's rights. A file that can't be looked up counts as not
// writable.
bool defaultWritable(const QString& path) {
    QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0) return false;
    return (st.st_mode & S_IWUSR) != 0 && ::access(native.constData(), W_OK) == 0;
}

// A file name for comparisons between sessions: the canonical path when the file exists.
QString samePathKey(const QString& path) {
    // Two spellings of one file, such as a direct path and one through a link, give the same key.
    // A missing file has no canonical path and is compared by its absolute one.
    QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical;
}

// A save of many new rows puts their keys into the tables' indexes at places spread over the
// whole index: once an index outgrows the page cache (the default 2 MB holds the indexes of
// about 10,000 topics), nearly every row reads a page back from the file and writes another
// out. For the length of such a save the cache grows with its rows (a quarter KiB each, what
// their index entries take), then returns to what it was.
class SaveCacheGuard {
public:
    // Counts the rows of all deltas, content rows included, at four to a KiB. 40,000 rows ask for
    // 10,000 KiB; 8,000 rows ask for 2,000, which is not above the default, so nothing is changed.
    // The cap of 262,144 KiB is reached at 1,048,576 rows.
    SaveCacheGuard(TDASqlConnection& aSql, const std::vector<dataset::TDADelta>& aDeltas)
        : sql_(aSql) {
        std::size_t rows = 0;
        for (const dataset::TDADelta& d : aDeltas) rows += d.Changes.size();
        const qint64 kib = std::min<qint64>(qint64(rows / 4), kMostKiB);
        if (kib <= kDefaultKiB) return;
        const auto current = sql_.Query(QStringLiteral("PRAGMA cache_size"), {});
        // Without a known old size there is nothing to go back to, so the cache is left alone.
        if (current.empty() || current.front().empty()) return;
        restore_ = current.front().front().toLongLong();
        // A negative size counts KiB, a positive one pages.
        const qint64 currentKiB = restore_ < 0 ? -restore_ : restore_ * 4;
        // A cache that is already large enough is never made smaller.
        if (kib <= currentKiB) return;
        sql_.Execute(QStringLiteral("PRAGMA cache_size = %1").arg(-kib), {});
        // Set only after the statement ran, so the destructor restores nothing that was not
        // changed.
        grown_ = true;
    }
    // Writes back the number read at the start with its sign, so a size in pages stays one in
    // pages. No error may leave a destructor: it would end the program.
    ~SaveCacheGuard() {
        if (!grown_) return;
        try {
            sql_.Execute(QStringLiteral("PRAGMA cache_size = %1").arg(restore_), {});
        } catch (...) {
            // The save's own outcome is the one to report; a larger cache only costs memory.
        }
    }
    // A copy would restore the cache a second time, perhaps in the middle of the save.
    SaveCacheGuard(const SaveCacheGuard&) = delete;
    SaveCacheGuard& operator=(const SaveCacheGuard&) = delete;

private:
    // Both in KiB; the upper one is 256 MiB.
    static constexpr qint64 kDefaultKiB = 2000, kMostKiB = 256 * 1024;
    // Not owned: the connection wrapper must outlive the guard.
    TDASqlConnection& sql_;
    qint64 restore_ = 0;
    bool grown_ = false;
};

// The two content tables: a row per item of a project, its bytes in `content`. Their
// statements are fixed texts, run through the connection's kept commands (prepared once: a build
// reads every topic's content one call at a time). Values are bound.
struct ContentTable {
    // The statements of both tables use the same parameter names, :id and :idproject, so one set
    // of helpers serves both.
    const char* select;
    const char* upsert;
    // Null means that no owner is looked for and the content is written unchecked.
    const char* owner;  // a row of the item the content belongs to
    const char* kind;   // the item's kind, for the refusal of an unknown one
};
// Holds nothing but pointers to literals, so the helpers take it by value.
constexpr ContentTable kLibraryContent{
    "SELECT content FROM `libraryitemscontent` WHERE `idlibraryitems` = :id AND `idproject` = "
    ":idproject",
    "INSERT OR REPLACE INTO `libraryitemscontent` (`idlibraryitems`, `content`, `idproject`) "
    "VALUES (:id, :content, :idproject)",
    // No owner check: in server mode the program sends a new library item's content at once,
    // before the item's row is saved.
    nullptr, "library item"};
constexpr ContentTable kTopicContent{
    "SELECT content FROM `topicscontent` WHERE `idtopics` = :id AND `idproject` = :idproject",
    "INSERT OR REPLACE INTO `topicscontent` (`idtopics`, `content`, `idproject`) VALUES (:id, "
    ":content, :idproject)",
    "SELECT 1 FROM `topics` WHERE `idtopics` = :id AND `idproject` = :idproject LIMIT 1", "topic"};

// A kept command with its parameters set; they are dropped again when the run ends, so that no
// content stays referenced between calls.
class BoundCommand {
public:
    // The command is shared by all users of the same statement text on this connection. Only one
    // BoundCommand per text may live at a time: a second would clear the values of the first.
    BoundCommand(IDAConnection& c, const char* sql,
                 std::initializer_list<std::pair<const char*, QVariant>> params)
        : command_(c.CachedCommand(QString::fromLatin1(sql))) {
        // Starts from an empty set, so no value of an earlier run is bound along with the new
        // ones.
        command_.GetParams().Clear();
        for (const auto& [name, value] : params)
            command_.GetParams().SetValue(QString::fromLatin1(name), value);
    }
    ~BoundCommand() { command_.GetParams().Clear(); }
    IDASQLCommand* operator->() { return &command_; }

private:
    // Belongs to the connection and must not be used after it.
    IDASQLCommand& command_;
};

// Answers an empty array when the row is missing, when its content is NULL and when the value is
// not binary, so a caller can't tell these apart from content that is really empty.
QByteArray readContent(IDAConnection& c, ContentTable t, const QString& id,
                       const QString& projectId) {
    BoundCommand command(c, t.select, {{"id", id}, {"idproject", projectId}});
    // Declared after the command, so the dataset is destroyed first and the parameters are cleared
    // only once the reading is over.
    auto ds = command->OpenDataset();
    ds->First();
    if (ds->FieldCount() < 1 || ds->Eof()) return {};
    QVariant v = ds->Value(0);
    return v.typeId() == QMetaType::QByteArray ? v.toByteArray() : QByteArray();
}

// Adds the row or replaces the one already there. Empty content is written as a row too; it does
// not delete one.
void writeContent(IDAConnection& c, ContentTable t, const QString& id, const QByteArray& content,
                  const QString& projectId) {
    BoundCommand command(c, t.upsert,
                         {{"id", id}, {"content", QVariant(content)}, {"idproject", projectId}});
    command->Execute();
}

// Writes an item's content; the content of an item the project does not hold is refused (it
// would stay behind as a row nothing reads).
void writeOwnedContent(IDAConnection& c, ContentTable t, const QString& id,
                       const QByteArray& content, const QString& projectId) {
    // Applies to topics only, as library items carry no owner statement. The check's command and
    // dataset are gone before the write below starts.
    if (t.owner) {
        BoundCommand command(c, t.owner, {{"id", id}, {"idproject", projectId}});
        auto ds = command->OpenDataset();
        ds->First();
        if (ds->Eof())
            throw fxn::Exception(
                QStringLiteral("The project holds no %1 \"%2\"").arg(QLatin1String(t.kind), id));
    }
    writeContent(c, t, id, content, projectId);
}

}  // namespace

// An empty probe brings the default test back.
void SetWritabilityProbe(WritabilityProbe probe) {
    std::lock_guard lock(gProbeMutex);
    gProbe = std::move(probe);
}

// Tells a project from another program's SQLite file. All four tables must be there, so the count
// has to be exactly 4. The schema version may be missing or blank, but a text that is no whole
// number, such as "7.0" or "abc", is refused.
static bool IsProjectDatabase(IDAConnection& aConnection) {
    auto tables = aConnection.NewDataset(
        QStringLiteral("SELECT COUNT(*) FROM `sqlite_master` WHERE `type` = 'table' AND `name` IN "
                       "('fxnmeta', 'projectsmeta', 'projects', 'topics')"));
    tables->First();
    if (tables->Eof() || tables->Value(0).toInt() != 4) return false;
    auto version = aConnection.NewDataset(
        QStringLiteral("SELECT `value` FROM `fxnmeta` WHERE `key` = 'SchemaVersion' LIMIT 1"));
    version->First();
    if (version->Eof()) return true;  // older projects hold none
    const QString text = version->Value(0).toString().trimmed();
    bool ok = false;
    text.toInt(&ok);
    return text.isEmpty() || ok;
}

// Copies the probe under the lock and calls it outside, so a slow probe holds up nobody and one
// that sets a new probe does not block itself.
bool IsFileWritable(const QString& path) {
    WritabilityProbe probe;
    {
        std::lock_guard lock(gProbeMutex);
        probe = gProbe;
    }
    return probe ? probe(path) : defaultWritable(path);
}

// Resolves the services, makes one business processor per served table, subscribes to the end of
// sessions and registers the handlers. The handlers and the subscription capture this object, so
// it must stay at its address while they exist.
TFxnSvrRemotingFxn5Project::TFxnSvrRemotingFxn5Project(container::Container& c)
    : FSvcFileLocking(c.resolve<IFxnServiceFileLocking>()),
      FSvcFiles(c.resolve<IFxnServiceFiles>()),
      FSvcMigrations(c.resolve<IFxnSvrServiceMigrations>()),
      FOptions(c.resolve<IFxnSvrOptionsGlobal>()),
      FSvcLockLibraryContent(c.resolve<IFxnServiceResourceLocking>()),
      FSvcLockTopicContent(c.resolve<IFxnServiceResourceLocking>()),
      FServer(c.resolve<TFxnSvrRemotingServer>()),
      dataService_(ServedSchemaDef()) {
    // A save sends the topic and library item contents it stages with its table changes, as
    // content rows.
    dataService_.SetReplacingInserts(
        {QStringLiteral("topicscontent"), QStringLiteral("libraryitemscontent")});
    try {
        for (const dataset::TableDef& t : ServedSchemaDef().tables) {
            auto p = std::make_unique<dataset::TDABusinessProcessor>(t, ServerRulesIdOf(t.name));
            // Looked up at each use and not when the processor is made: the processors live as
            // long as the service, while the session changes with every call. Outside a call, or
            // without a session, the value is invalid.
            p->SessionValue = [this](const QString& name) {
                return call_ && call_->CurrentSession() ? call_->CurrentSession()->value(name)
                                                        : QVariant();
            };
            // Each processor has its own allocation, so the plain pointers UpdateData hands out
            // stay valid.
            processors_[t.name] = std::move(p);
        }
    } catch (const std::exception& e) {
        LogException(title("DataAbstractServiceCreate"), e);
        throw;
    }
    // The returned handle is kept because the destructor needs it to unsubscribe.
    sessionDeletedHandler_ = FServer.Sessions().OnSessionDeleted.Add(
        [this](remoting::Session& s) { sessionDeleted(s); });

    // Turns the literals into QString. Operation and argument names are what clients send, so a
    // name can only change together with its callers, odd spellings included.
    auto S = [](const char* n) { return QString::fromLatin1(n); };
    Handle(S("_GenerateException"), [](RemoteCall&) {});
    Handle(S("BackupProject"), [this, S](RemoteCall& c) {
        c.SetResult(Value::Boolean(BackupProject(c.String(S("aBackupLocation")))));
    });
    Handle(S("CloseProject"),
           [this](RemoteCall& c) { c.SetResult(Value::Boolean(CloseProject())); });
    Handle(S("CopyProject"), [this, S](RemoteCall& c) {
        c.SetResult(Value::Boolean(
            CopyProject(c.String(S("aNewProjectName")), c.Boolean(S("OpenNewOne")))));
    });
    Handle(S("DeleteProject"), [this, S](RemoteCall& c) {
        c.SetResult(Value::Boolean(DeleteProject(c.String(S("aProjectName")))));
    });
    // The server's local time, as a number of days.
    Handle(S("GetDateTime"), [](RemoteCall& c) {
        try {
            c.SetResult(Value::DateTime(dataset::DateTimeToDays(QDateTime::currentDateTime())));
        } catch (const std::exception& e) {
            LogException(title("GetDateTime"), e);
            throw;
        }
    });
    Handle(S("GetDbVersion"),
           [this](RemoteCall& c) { c.SetResult(Value::WideString(GetDbVersion())); });
    Handle(S("GetMemoryUsed_FastMM"), [](RemoteCall& c) {
        c.SetResult(Value::Int64(static_cast<qint64>(GetMemoryManagerUsage())));
    });
    Handle(S("GetMemoryUsed_PageFile"), [](RemoteCall& c) {
        c.SetResult(Value::Int64(static_cast<qint64>(GetPageFileUsage())));
    });
    // Both out values are set even when the resource is free; they are then an empty text and 0.
    Handle(S("IsResourceLocked"), [this, S](RemoteCall& c) {
        QString by;
        double when = 0;
        bool locked =
            IsResourceLocked(c.Enum(S("aResourceType")), c.String(S("aResourceId")), by, when);
        c.SetOut(S("isLockedBy"), Value::WideString(by));
        c.SetOut(S("aLockedDateTime"), Value::DateTime(when));
        c.SetResult(Value::Boolean(locked));
    });
    Handle(S("LockResource"), [this, S](RemoteCall& c) {
        c.SetResult(Value::Boolean(LockResource(
            c.Enum(S("aResourceType")), c.String(S("aResourceId")), c.Boolean(S("doForceLock")))));
    });
    // Sets no result: the client isn't told whether a lock was really given up.
    Handle(S("UnlockResource"), [this, S](RemoteCall& c) {
        UnlockResource(c.Enum(S("aResourceType")), c.String(S("aResourceId")));
    });
    Handle(S("MigrateDirectory"),
           [this, S](RemoteCall& c) { c.SetResult(MigrateDirectory(c.String(S("aDirectory")))); });
    Handle(S("MoveProject"), [this, S](RemoteCall& c) {
        c.SetResult(Value::Boolean(MoveProject(c.String(S("aNewProjectName")))));
    });
    Handle(S("NewProject"), [this, S](RemoteCall& c) {
        c.SetResult(Value::WideString(NewProject(c.String(S("aProjectName")))));
    });
    Handle(S("OpenProject"), [this, S](RemoteCall& c) {
        c.SetResult(Value::WideString(
            OpenProject(c.String(S("aProjectName")), c.Boolean(S("doApplyMigrations")))));
    });
    Handle(S("GetLibraryItemContent"), [this, S](RemoteCall& c) {
        c.SetResult(Value::Binary(GetLibraryItemContent(c.String(S("anItemId")))));
    });
    Handle(S("SetLibraryItemContent"), [this, S](RemoteCall& c) {
        c.SetResult(Value::Boolean(
            SetLibraryItemContent(c.String(S("anItemId")), c.Binary(S("anItemContent")))));
    });
    Handle(S("GetLibraryItemContentChecksum"), [this, S](RemoteCall& c) {
        c.SetResult(Value::WideString(GetLibraryItemContentChecksum(c.String(S("anItemId")))));
    });
    Handle(S("DeleteLibraryItemContent"), [this, S](RemoteCall& c) {
        c.SetResult(Value::Boolean(DeleteLibraryItemContent(c.String(S("anItemId")))));
    });
    // The argument name is spelled as the client sends it.
    Handle(S("GetLibraryItemsWithSameContent"), [this, S](RemoteCall& c) {
        c.SetResult(remoting::StringArray(GetLibraryItemsWithSameContent(
            c.String(S("anItemId")), remoting::ToStringList(c.Arg(S("anExclustionList"))))));
    });
    Handle(S("GetTopicContent"), [this, S](RemoteCall& c) {
        c.SetResult(Value::Binary(GetTopicContent(c.String(S("aTopicId")))));
    });
    Handle(S("SetTopicContent"), [this, S](RemoteCall& c) {
        c.SetResult(
            Value::Boolean(SetTopicContent(c.String(S("aTopicId")), c.Binary(S("aTopicContent")))));
    });
    Handle(S("VacuumProject"),
           [this](RemoteCall& c) { c.SetResult(Value::Boolean(VacuumProject())); });
    Handle(S("GetSchema"), [this, S](RemoteCall& c) {
        c.SetResult(Value::Utf8String(GetSchema(c.String(S("aFilter")))));
    });
    Handle(S("GetData"), [this, S](RemoteCall& c) {
        c.SetResult(Value::Binary(GetData(remoting::ToStringList(c.Arg(S("aTableNameArray"))),
                                          c.Arg(S("aTableRequestInfoArray")))));
    });
    Handle(S("UpdateData"), [this, S](RemoteCall& c) {
        c.SetResult(Value::Binary(UpdateData(c.Binary(S("aDelta")))));
    });
    // A client never chooses the SQL the server runs.
    for (const char* raw : {"SQLGetData", "SQLGetDataEx", "SQLExecuteCommand",
                            "SQLExecuteCommandEx", "ExecuteCommand", "ExecuteCommandEx"}) {
        // The names are registered so that a caller gets this explanation. Capturing the plain
        // pointer is enough, as it points at a literal that lives as long as the program.
        Handle(S(raw), [raw](RemoteCall&) {
            throw fxn::Exception(
                QStringLiteral(
                    "The operation %1 is refused: this server runs no SQL sent by a client")
                    .arg(QString::fromLatin1(raw)));
        });
    }
}

// Unsubscribes first, so that the end of a session no longer calls into an object being destroyed.
TFxnSvrRemotingFxn5Project::~TFxnSvrRemotingFxn5Project() {
    FServer.Sessions().OnSessionDeleted.Remove(sessionDeletedHandler_);
    connection_.reset();
}

// The mutex is held for the whole call, so calls on this service run one after the other and the
// end of a session waits for the running one. call_ points at the caller's object and is cleared
// on both ways out; left set, it would dangle.
void TFxnSvrRemotingFxn5Project::Invoke(RemoteCall& call) {
    std::lock_guard lock(mutex_);
    call_ = &call;
    try {
        RemoteService::Invoke(call);
    } catch (...) {
        // A failed call gives its connection back like any other; the next call fetches one again
        // by the session's project name.
        releaseConnection();
        call_ = nullptr;
        throw;
    }
    releaseConnection();
    call_ = nullptr;
}

// Raises outside a call. The reference belongs to the current call and must not be kept after it.
remoting::Session& TFxnSvrRemotingFxn5Project::session() {
    if (!call_) throw fxn::Exception(QStringLiteral("No call is being served"));
    return call_->RequireSession();
}

// The title is passed as a function because this runs several times in a call and the text is
// needed only on an error.
QString TFxnSvrRemotingFxn5Project::sessionValue(const char* name) {
    return LogAndRaise([] { return title("SessionGetProjectName"); },
                       [&] { return SessionText(session(), name); });
}

// An empty text stands for "no project"; the values are emptied, never removed.
void TFxnSvrRemotingFxn5Project::setSessionValue(const char* name, const QString& value) {
    session().setValue(QString::fromLatin1(name), value);
}

// Answers the connection of the session's project, or null when no project is set, so callers have
// to test it. Errors while getting one are logged and raised. The pointer stays owned here and is
// good until releaseConnection.
IDAConnection* TFxnSvrRemotingFxn5Project::connection() {
    QString name = sessionValue(kSessionProjectName);
    // Several methods of one call share the connection. The name is compared because a call can
    // change projects on the way, as CopyProject does.
    if (connection_ && connectionName_ == name) return connection_.get();
    releaseConnection();
    // Without a project there is no connection: nothing is opened, no file touched.
    if (name.isEmpty()) return nullptr;
    TServerDataModule* module = TServerDataModule::Instance();
    if (!module) throw fxn::Exception(QStringLiteral("The server data module is not running"));
    try {
        connection_ = module->AcquireProjectConnection(name);
        // Set only after the connection was obtained: a failure leaves both fields empty, and the
        // next use tries again.
        connectionName_ = name;
    } catch (const std::exception& e) {
        LogError(
            QStringLiteral(
                "TFxnSvrRemotingFxn5Project.DataAbstractServiceAcquireConnectionFailure(%1, %2)")
                .arg(Q(name), Q(ErrorMessage(e))));
        throw;
    }
    return connection_.get();
}

// Only gives the handle back. Closing the database itself takes a Close first, as closeFor does.
void TFxnSvrRemotingFxn5Project::releaseConnection() {
    connection_.reset();
    connectionName_.clear();
}

// Asks for the project id and not just the path: OpenProject stores the path early and the id
// last, so a project that is still being opened is refused. The action starts the message, as in
// "GetData: no project is open".
IDAConnection& TFxnSvrRemotingFxn5Project::requireProject(const QString& action) {
    IDAConnection* c = sessionValue(kSessionProjectID).isEmpty() ? nullptr : connection();
    if (!c) throw fxn::Exception(QStringLiteral("%1: no project is open").arg(action));
    return *c;
}

// Compares canonical names, so a file opened under another spelling is found too. The caller's own
// session is skipped; outside a call there is no own id, and every session counts.
bool TFxnSvrRemotingFxn5Project::openInOtherSession(const QString& path) {
    QString key = samePathKey(path);
    QUuid self = call_ ? call_->ClientId() : QUuid();
    for (const auto& [id, value] :
         FServer.Sessions().Values(QString::fromLatin1(kSessionProjectName))) {
        if (id == self) continue;
        QString other = value.toString();
        if (!other.isEmpty() && samePathKey(other) == key) return true;
    }
    return false;
}

// False outside a call, so work the server does on its own counts as local.
bool TFxnSvrRemotingFxn5Project::overTcp() const {
    return call_ && call_->Channel().IsTcp();
}

// A path that comes without a call is only trimmed. Otherwise the call's channel decides whether
// it is confined to the projects folder.
QString TFxnSvrRemotingFxn5Project::clientPath(const QString& path) {
    if (!call_) return path.trimmed();
    return ConfineClientPath(call_->Channel(), FOptions.GetProjectsPath(), path);
}

// Gives up a project file in one of three ways. A file shared with another session only loses this
// object's handle; one this object is connected to is closed directly; for any other, a handle is
// fetched just to close it. An empty name does nothing.
void TFxnSvrRemotingFxn5Project::closeFor(const QString& projectName) {
    // Another session still works on the file: its connection and lock stay.
    if (!projectName.isEmpty() && openInOtherSession(projectName)) {
        if (connectionName_ == projectName) releaseConnection();
        return;
    }
    if (connection_ && connectionName_ == projectName) {
        connection_->Close();
        releaseConnection();
    } else if (!projectName.isEmpty()) {
        if (TServerDataModule* module = TServerDataModule::Instance()) {
            try {
                // Close the pooled connection of that file so its database locks go too.
                TDAConnectionHandle h = module->AcquireProjectConnection(projectName);
                h->Close();
            } catch (const std::exception& e) {
                // Logged and not raised, so that the file is still unlocked below.
                LogException(title("CloseProject"), e);
            }
        }
    }
    // Comes after the closing: unlocked earlier, the file could be opened by another instance
    // while this one still had it open.
    if (!projectName.isEmpty()) FSvcFileLocking.Unlock(projectName);
}

// Cleans up after a session that ended. It takes the same mutex as Invoke, so it never changes the
// connection or the lock table in the middle of a call.
void TFxnSvrRemotingFxn5Project::sessionDeleted(remoting::Session& s) {
    std::lock_guard lock(mutex_);
    try {
        // Read from the session passed in, since session() raises when no call is being served.
        QString project = SessionText(s, kSessionProjectName);
        if (!project.isEmpty()) closeFor(project);
        for (auto it = lockSessions_.begin(); it != lockSessions_.end();) {
            // Entries of other sessions are left alone. Erasing answers the next entry, so the
            // iterator moves on by itself only in the other branch.
            if (it->second == s.id()) {
                FSvcLockTopicContent.UnLockResource(it->first);
                it = lockSessions_.erase(it);
            } else {
                ++it;
            }
        }
    } catch (const std::exception& e) {
        // Errors end here: the session is going away and has no client left to answer.
        LogException(QStringLiteral("TServerDataModule.SessionManagerSessionDeleted"), e);
    }
}

// Closes the session's project and empties both session values. With no project open it does
// nothing harmful and still answers true, so the other methods call it without asking first.
bool TFxnSvrRemotingFxn5Project::CloseProject() {
    return LogAndRaise(
        title("CloseProject"),
        [&] {
            // Read before the values are emptied, because closeFor needs the name to close and
            // unlock the file.
            QString project = sessionValue(kSessionProjectName);
            closeFor(project);
            releaseConnection();
            setSessionValue(kSessionProjectName, QString());
            setSessionValue(kSessionProjectID, QString());
            return true;
        },
        QStringLiteral("An error occurred while trying to close the project"));
}

// The refusal of a project another holds, naming the holder when its lock file tells.
static QString LockedProjectText(const QString& aPath) {
    // When no holder can be told, the sentence about it is left out.
    const QString holder = TFxnServiceFileLocking::HolderOf(aPath);
    return QStringLiteral(
               "This project is already opened by another software or instance of Folionix. "
               "Please close the project first.") +
           (holder.isEmpty() ? QString() : QStringLiteral(" It is held by %1.").arg(holder));
}

// Checks the file, closes the current project, locks the new one, tells its format, connects,
// brings the schema up to date if asked to, and answers the project id. The order counts: each
// step relies on the ones before it. A failure leaves the session without a project, gives back a
// lock taken here and raises the error with its own class, so a caller can tell the cases apart.
QString TFxnSvrRemotingFxn5Project::OpenProject(const QString& aProjectName,
                                                bool doApplyMigrations) {
    QString path = aProjectName.trimmed();
    // These two flags tell the handler at the end how far the opening came and what it has to
    // undo.
    bool lockTaken = false;
    bool projectSet = false;
    try {
        // Inside the try, so a refused path is logged as well.
        path = clientPath(path);
        if (!QFileInfo::exists(path)) {
            LogError(QStringLiteral("Project file doesn't exist"));
            throw EFxnProjectFileDoesntExistException(
                QStringLiteral("The specified file doesn't exist"));
        }
        if (path.contains(QChar(u'\0')))
            throw fxn::Exception(QStringLiteral("The path holds a character a path may not hold"));
        // The real cause first: a file that cannot be read, or a folder where the lock file and
        // the journal cannot be made, is not "read-only" nor "opened by another instance".
        if (::access(QFile::encodeName(path).constData(), R_OK) != 0)
            throw EFxnFileError(QStringLiteral("This project file cannot be read: %1")
                                    .arg(QString::fromLocal8Bit(std::strerror(errno))));
        if (::access(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), W_OK) != 0)
            throw EFxnProjectFileIsReadOnlyException(QStringLiteral(
                "The folder of this project is read-only: Folionix needs to create its lock file "
                "beside the project. Make sure that the folder is writable before opening it."));
        if (!IsFileWritable(path))
            throw EFxnProjectFileIsReadOnlyException(QStringLiteral(
                "This FXN project file is marked as read-only. Make sure that this file is "
                "writable before opening it."));
        // The current project goes first, so reopening it does not lose the lock just taken.
        CloseProject();
        // Made before the attempt, so it names the holder found at that moment.
        const QString lockedText = LockedProjectText(path);
        // A file another session has open is already locked by this server: it is shared.
        if (!openInOtherSession(path)) {
            // Fails when the file is held outside this server.
            if (!FSvcFileLocking.Lock(path)) {
                LogError(QStringLiteral("Couldn't lock project file"));
                throw EFxnProjectIsLockedException(lockedText);
            }
            // Stays false for a file shared with another session: its lock is that session's, and
            // a failure here must not release it.
            lockTaken = true;
        }
        // Told from the file itself before any connection is made, so an unknown or old format
        // never gets as far as the queries below.
        const qint32 kind = DetectProjectFileKind(path);
        if (kind == -1) {
            LogError(QStringLiteral("Project format is unknown. Version: \"%1\"").arg(kind));
            throw EFxnProjectFormatIsUnknownException(QStringLiteral(
                "This project is not a valid Folionix project. Please make sure you choose a "
                "valid Folionix project."));
        }
        // The number in the text is one above the kind: kind 1 names 2.9 and kind 2 names 3.9. The
        // exception carries the same number. The V4 case below passes 4 and names 4.9.
        const QString tooOld = QStringLiteral(
            "This project is too old to be opened with this version of Folionix. Please open it "
            "and save it using Folionix version %1.9 to convert it first.");
        if (kind == 1 || kind == 2) {
            LogError(QStringLiteral("Project format is too old. Version: \"%1\"").arg(kind));
            throw EFxnProjectIsTooOldException(tooOld.arg(kind + 1), kind + 1);
        }
        // Has to come before connection(), which takes the file name from the session. The id is
        // still empty, so requireProject would refuse until the end.
        setSessionValue(kSessionProjectName, path);
        projectSet = true;
        IDAConnection* c = connection();
        if (!c) {
            LogError(QStringLiteral("Couldn't get a connection"));
            throw fxn::Exception(QStringLiteral("Couldn't acquire connection to file"));
        }
        // Another program's SQLite file, or a version that is not a number, is no project.
        if (!IsProjectDatabase(*c)) {
            LogError(QStringLiteral("Project tables or schema version missing"));
            throw EFxnProjectFormatIsUnknownException(QStringLiteral(
                "This project is not a valid Folionix project. Please make sure you choose a "
                "valid Folionix project."));
        }
        // A low version is not enough to refuse a project: below 5000, only one that still needs
        // the V4 migration is too old, and the others can be migrated below.
        int version = FSvcMigrations.GetSchemaVersionFromDb(*c);
        if (version < 5000 && FSvcMigrations.IsMigrationFromV4Needed(*c)) {
            LogError(QStringLiteral("Migration from V4.9 needed"));
            throw EFxnProjectIsTooOldException(tooOld.arg(4), 4);
        }
        // The version is then taken as current without being read again, so ApplyMigrations must
        // raise if it can't get there.
        if (version < kCurrentSchemaVersion && doApplyMigrations) {
            FSvcMigrations.ApplyMigrations(*c, version);
            version = kCurrentSchemaVersion;
        }
        // Only an exact match opens. With 7000 as the current version, 6000 without migrations
        // ends in the "needs a migration" error and 7001 in the "newer version" one.
        if (version == kCurrentSchemaVersion) {
            QString id = FSvcMigrations.GetProjectIdFromDb(*c);
            // Stored before the test; for an empty id the handler below empties it again.
            setSessionValue(kSessionProjectID, id);
            if (id.isEmpty()) {
                LogError(QStringLiteral("Invalid project id"));
                throw fxn::Exception(
                    QStringLiteral("Folionix hasn't been able to open \"%1\". This may be due to a "
                                   "non-existant or corrupted file, an invalid file or a file "
                                   "produced by a newer version of Folionix.")
                        .arg(path));
            }
            return id;
        }
        if (version < kCurrentSchemaVersion) {
            LogError(QStringLiteral(
                         "Project needs migration. Schema version: %1. Current Schema version: %2")
                         .arg(version)
                         .arg(kCurrentSchemaVersion));
            throw EFxnProjectNeedsMigrationException(
                QStringLiteral("This project can't be opened because it needs a migration first."));
        }
        LogError(QStringLiteral("Project is newer. Schema version: %1. Current Schema version: %2")
                     .arg(version)
                     .arg(kCurrentSchemaVersion));
        throw EFxnProjectIsTooNewException(QStringLiteral(
            "This project can't be opened as it has been edited with a newer version of Folionix. "
            "Please use a newer version of Folionix to open this project."));
    } catch (const std::exception& e) {
        // Undoing has its own try, so that a second error is only logged and the first one is
        // still raised.
        try {
            if (projectSet) CloseProject();
            setSessionValue(kSessionProjectName, QString());
            setSessionValue(kSessionProjectID, QString());
            // Matters when the opening failed between the lock and the stored name, as for an
            // unknown format: CloseProject was not called then and the lock is still held. The
            // session is emptied first, and a file another session uses by now stays locked.
            if (lockTaken && !openInOtherSession(path)) FSvcFileLocking.Unlock(path);
        } catch (const std::exception& inner) {
            LogException(title("OpenProject", Q(aProjectName)), inner);
        }
        LogException(title("OpenProject", Q(aProjectName)), e);
        // Raises the first error again, not one from the undoing.
        throw;
    }
}

// Creates a project file, leaves it open in the session and answers its id. An empty name gets a
// made-up one: in the projects folder for a TCP client, in the session's temporary folder
// otherwise. Unlike OpenProject it raises a plain error, with the cause's message and class in its
// text.
QString TFxnSvrRemotingFxn5Project::NewProject(const QString& aProjectName) {
    QString path = aProjectName.trimmed();
    bool lockTaken = false;
    try {
        if (path.isEmpty())
            path = overTcp() ? CanonicalProjectsFolder(FOptions.GetProjectsPath()) +
                                   QLatin1Char('/') + NewItemId() + QStringLiteral(".fxn")
                             : FSvcFiles.TempPath_GetSession(QString()) + NewItemId() +
                                   QStringLiteral(".fxn");
        // The made-up name passes the same check as one that was sent.
        path = clientPath(path);
        if (QFileInfo::exists(path))
            throw fxn::Exception(QStringLiteral("The specified file already exists"));
        CloseProject();
        // The other sessions are asked first, so no lock is tried on a file this server already
        // has open.
        if (openInOtherSession(path) || !FSvcFileLocking.Lock(path))
            throw fxn::Exception(LockedProjectText(path));
        lockTaken = true;
        // connection() reads this name; the database file is made through the connection it
        // answers.
        setSessionValue(kSessionProjectName, path);
        IDAConnection* c = connection();
        if (!c) return QString();
        try {
            // One transaction: one sync for the whole file, and a failure leaves no file behind.
            QString id = CreateNewProjectDatabase(FSvcMigrations, *c);
            // Stored only once the database is complete, so no content or data call can run on a
            // half-made one.
            setSessionValue(kSessionProjectID, id);
            return id;
        } catch (...) {
            // The handle goes before the handler below unlocks the file.
            releaseConnection();
            throw;
        }
    } catch (const std::exception& e) {
        // Errors while undoing are dropped, so that the one that stopped the creation is reported.
        try {
            setSessionValue(kSessionProjectName, QString());
            setSessionValue(kSessionProjectID, QString());
            if (lockTaken) FSvcFileLocking.Unlock(path);
        } catch (...) {
        }
        LogException(title("NewProject", Q(aProjectName)), e);
        throw WrappedError(QStringLiteral("An error occurred while trying to create a new project"),
                           e);
    }
}

// Copies the open project's file to a new name, then opens either the copy or the source again.
// The result tells whether that opening gave an id. The new name is locked from before the copy
// until the file is opened or left alone.
bool TFxnSvrRemotingFxn5Project::CopyProject(const QString& aNewProjectName, bool OpenNewOne) {
    QString target = aNewProjectName.trimmed();
    // True while this method itself has to unlock the target on a failure.
    bool targetLocked = false;
    try {
        target = clientPath(target);
        const QString source = sessionValue(kSessionProjectName);
        if (source.isEmpty())
            throw fxn::Exception(QStringLiteral("There is no open project to copy"));
        // Compared by canonical name, so a link to the source counts as the source.
        if (samePathKey(source) == samePathKey(target))
            throw fxn::Exception(QStringLiteral("A project can't be copied onto itself"));
        // An existing file is never replaced, as a new project never replaces one.
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
            throw fxn::Exception(QStringLiteral("The specified file already exists"));
        if (openInOtherSession(target) || !FSvcFileLocking.Lock(target))
            throw EFxnProjectIsLockedException(LockedProjectText(target));
        targetLocked = true;
        // The source must be closed before its bytes are copied, or the copy could miss changes
        // still on their way to the file. The refusals above come first and leave the open project
        // untouched; from here on the session has none until OpenProject sets one.
        CloseProject();
        // Copied beside the target first, then renamed over it: a failed copy never leaves a
        // half-written target.
        QFileInfo info(target);
        // For /p/b.fxn this gives /p/.b.fxn.ID.tmp with a new id. It lies in the target's folder
        // because a rename can't cross file systems.
        QString temp = info.absolutePath() + QLatin1Char('/') + QLatin1Char('.') + info.fileName() +
                       QLatin1Char('.') + NewItemId() + QStringLiteral(".tmp");
        if (!QFile::copy(source, temp)) {
            // Clears away what a broken copy left behind.
            QFile::remove(temp);
            throw fxn::Exception(
                QStringLiteral("The file \"%1\" couldn't be copied to \"%2\"").arg(source, target));
        }
        // Renamed only where no file stands: one made meanwhile stays as it is.
        if (::renameat2(AT_FDCWD, QFile::encodeName(temp).constData(), AT_FDCWD,
                        QFile::encodeName(target).constData(), RENAME_NOREPLACE) != 0) {
            // Saved at once, since removing the file may change errno.
            const int error = errno;
            QFile::remove(temp);
            if (error == EEXIST)
                throw fxn::Exception(QStringLiteral("The specified file already exists"));
            throw fxn::Exception(QStringLiteral("The file \"%1\" couldn't be written").arg(target));
        }
        QString id;
        if (OpenNewOne) {
            targetLocked = false;  // the opened project holds it from now on
            // The copy has the schema version of the project that was open, so no migration is
            // asked for.
            id = OpenProject(target, false);
        } else {
            // The copy is not going to be used now, so its lock goes, and the session returns to
            // the source.
            FSvcFileLocking.Unlock(target);
            targetLocked = false;
            id = OpenProject(source, false);
        }
        return !id.isEmpty();
    } catch (const std::exception& e) {
        if (targetLocked) FSvcFileLocking.Unlock(target);
        LogException(title("CopyProject", Q(aNewProjectName)), e);
        throw WrappedError(
            QStringLiteral("An error occurred while trying to copy the project file"), e);
    }
}

// Copies the project, opens the copy and only then removes the old file, so the data exists at
// least once at every moment.
bool TFxnSvrRemotingFxn5Project::MoveProject(const QString& aNewProjectName) {
    return LogAndRaise(
        title("MoveProject", Q(aNewProjectName)),
        [&] {
            // Taken now, because CopyProject puts the new path into the session.
            const QString source = sessionValue(kSessionProjectName);
            // Called only for its refusal: a bad path is turned down before anything is closed.
            // CopyProject works the path out again.
            clientPath(aNewProjectName);
            // The old file is deleted at the end, which would take it away from the other session.
            if (!source.isEmpty() && openInOtherSession(source))
                throw EFxnProjectIsLockedException(
                    QStringLiteral("The project is open in another session and can't be moved"));
            // When the removal below fails, the error is raised with the copy already open and
            // both files in place.
            if (!CopyProject(aNewProjectName, true)) return false;
            // The moved project stays open; only the old file goes.
            if (!QFile::remove(source))
                throw fxn::Exception(
                    QStringLiteral("The file \"%1\" couldn't be deleted").arg(source));
            return true;
        },
        QStringLiteral("An error occurred while trying to move the project file"));
}

// Deletes the named project, or the open one when the name is empty. The session's project is
// closed in either case, even if another file is named.
bool TFxnSvrRemotingFxn5Project::DeleteProject(const QString& aProjectName) {
    return LogAndRaise(
        title("DeleteProject", Q(aProjectName)),
        [&] {
            // The open project's path needs no second check; it passed clientPath when it was
            // opened or made.
            QString file = aProjectName.isEmpty() ? sessionValue(kSessionProjectName)
                                                  : clientPath(aProjectName);
            // Compared with case, so "a.FXN" is refused. Calls within the process may delete a
            // file of any name.
            if (!file.isEmpty() && overTcp() && !file.endsWith(QLatin1String(".fxn")))
                throw fxn::Exception(
                    QStringLiteral("Only project files (\".fxn\") can be deleted on this server"));
            if (!file.isEmpty() && openInOtherSession(file))
                throw EFxnProjectIsLockedException(
                    QStringLiteral("The project is open in another session and can't be deleted"));
            // Comes after the refusals, so a refused call leaves the project open, and before the
            // removal, so the file is no longer in use.
            CloseProject();
            // A file that is already gone counts as deleted.
            if (!file.isEmpty() && QFileInfo::exists(file) && !QFile::remove(file))
                throw fxn::Exception(
                    QStringLiteral("The file \"%1\" couldn't be deleted").arg(file));
            return true;
        },
        QStringLiteral("An error occurred while trying to delete the project file"));
}

// Lets SQLite write the copy through the open connection, so the project stays open, unlike in
// CopyProject. SQLite refuses a target that already holds data. Without a project the answer is
// false and not an error.
bool TFxnSvrRemotingFxn5Project::BackupProject(const QString& aBackupLocation) {
    return LogAndRaise(
        title("BackupProject", Q(aBackupLocation)),
        [&] {
            const QString location = clientPath(aBackupLocation);
            IDAConnection* c = connection();
            if (!c) return false;
            TDASqlConnection(*c).Execute(QStringLiteral("VACUUM INTO :backuplocation"),
                                         {{QStringLiteral("backuplocation"), location}});
            return true;
        },
        QStringLiteral("An error occurred while trying to backup the project"));
}

// Rebuilds the file to give unused space back. SQLite refuses this inside a transaction, so none
// may be open on the connection.
bool TFxnSvrRemotingFxn5Project::VacuumProject() {
    return LogAndRaise(
        title("VacuumProject"),
        [&] {
            IDAConnection* c = connection();
            if (!c) return false;
            TDASqlConnection(*c).Execute(QStringLiteral("VACUUM"), {});
            return true;
        },
        QStringLiteral("An error occurred while trying to vacuum the project"));
}

// Without an open project, or without a value from the query, the text is "SQLite: UNKNOWN"; only
// a failing query raises.
QString TFxnSvrRemotingFxn5Project::GetDbVersion() {
    return LogAndRaise(
        title("GetDbVersion"),
        [&] {
            QString result = QStringLiteral("SQLite: UNKNOWN");
            IDAConnection* c = connection();
            if (!c) return result;
            auto ds = TDASqlConnection(*c).Open(QStringLiteral("SELECT sqlite_version()"), {});
            ds->First();
            if (ds->FieldCount() > 0 && !ds->Eof()) {
                QVariant v = ds->Value(0);
                result = QStringLiteral("SQLite: ") +
                         (v.isValid() && !v.isNull() ? v.toString() : QStringLiteral("UNKNOWN"));
            }
            return result;
        },
        QStringLiteral("An error occurred while trying to ge the database version"));
}

// Opens each project of one folder with migrations on and closes it again, giving a line per file:
// a.fxn: "OK" or a.fxn: "the error's message". One bad file doesn't stop the rest. Subfolders are
// not entered, and an empty or missing folder gives an empty list. The session's own project is
// closed by the first opening and not opened again.
Value TFxnSvrRemotingFxn5Project::MigrateDirectory(const QString& aDirectory) {
    return LogAndRaise(title("MigrateDirectory", Q(aDirectory)), [&] {
        QStringList lines;
        const QString folder = clientPath(aDirectory);
        QDir dir(folder);
        if (!folder.isEmpty() && dir.exists()) {
            // Hidden files are included, and the lines come in name order.
            for (const QFileInfo& entry : dir.entryInfoList(
                     {QStringLiteral("*.fxn")},
                     QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                     QDir::Name)) {
                // The name pattern can match a folder as well, which gets no line.
                if (!entry.isDir()) {
                    try {
                        OpenProject(entry.absoluteFilePath(), true);
                        lines << entry.fileName() + QStringLiteral(": \"OK\"");
                    } catch (const std::exception& e) {
                        lines << entry.fileName() + QStringLiteral(": \"") + ErrorMessage(e) +
                                     QLatin1Char('"');
                    }
                }
                // Closes each file before the next one, so the last file doesn't stay open and
                // locked either.
                CloseProject();
            }
        }
        return remoting::StringArray(lines);
    });
}

// Unknown items and items without content both answer an empty array. The title is a function here
// because this runs once per item and the text is rarely needed.
QByteArray TFxnSvrRemotingFxn5Project::GetLibraryItemContent(const QString& anItemId) {
    return LogAndRaise(
        [&] { return title("GetLibraryItemContent", Q(anItemId)); },
        [&] {
            IDAConnection& c = requireProject(QStringLiteral("GetLibraryItemContent"));
            return readContent(c, kLibraryContent, anItemId, sessionValue(kSessionProjectID));
        },
        QStringLiteral("An error occurred while trying to get the library item's content"));
}

// Replaces the content as a whole. An id without an item row is accepted, because the library
// table names no owner statement.
bool TFxnSvrRemotingFxn5Project::SetLibraryItemContent(const QString& anItemId,
                                                       const QByteArray& anItemContent) {
    return LogAndRaise(
        [&] { return title("SetLibraryItemContent", Q(anItemId) + QStringLiteral(", BINARY")); },
        [&] {
            IDAConnection& c = requireProject(QStringLiteral("SetLibraryItemContent"));
            writeOwnedContent(c, kLibraryContent, anItemId, anItemContent,
                              sessionValue(kSessionProjectID));
            return true;
        },
        QStringLiteral("An error occurred while trying to set the library item's content"));
}

// Reads the content through the method above, so a failure there is logged under both titles.
// Empty or missing content has no checksum and gives an empty text.
QString TFxnSvrRemotingFxn5Project::GetLibraryItemContentChecksum(const QString& anItemId) {
    return LogAndRaise(title("GetLibraryItemContentChecksum", Q(anItemId)), [&] {
        QByteArray content = GetLibraryItemContent(anItemId);
        return content.isEmpty() ? QString() : GetStreamChecksumText(content);
    });
}

// Removes the content row alone, within the open project. It answers true even if there was none.
bool TFxnSvrRemotingFxn5Project::DeleteLibraryItemContent(const QString& anItemId) {
    return LogAndRaise(
        title("DeleteLibraryItemContent", Q(anItemId)),
        [&] {
            IDAConnection& c = requireProject(QStringLiteral("DeleteLibraryItemContent"));
            TDASqlConnection(c).Execute(
                QStringLiteral("DELETE FROM `libraryitemscontent` WHERE `idlibraryitems` = :itemid "
                               "AND `idproject` = :idproject"),
                {{QStringLiteral("itemid"), anItemId},
                 {QStringLiteral("idproject"), sessionValue(kSessionProjectID)}});
            return true;
        },
        QStringLiteral("An error occurred while trying to delete the library item's content"));
}

// Finds the other items of the project whose bytes equal those of the given one, leaving out the
// listed ids. SQLite does the comparing, so no content is loaded here.
QStringList TFxnSvrRemotingFxn5Project::GetLibraryItemsWithSameContent(
    const QString& anItemId, const QStringList& anExclustionList) {
    return LogAndRaise(
        title("GetLibraryItemsWithSameContent", Q(anItemId) + QStringLiteral(", LIST")),
        [&] {
            IDAConnection& c = requireProject(QStringLiteral("GetLibraryItemsWithSameContent"));
            QVariantMap params{{QStringLiteral("itemid"), anItemId},
                               {QStringLiteral("idproject"), sessionValue(kSessionProjectID)}};
            QString excluded;
            for (qsizetype i = 0; i < anExclustionList.size(); ++i) {
                // Two excluded ids add conditions on :ex0 and :ex1. Only these made-up names enter
                // the statement text; the ids themselves are bound.
                QString p = QStringLiteral("ex%1").arg(i);
                excluded += QStringLiteral(" AND `idlibraryitems` <> :") + p;
                params[p] = anExclustionList[i];
            }
            // Used twice, once for the length and once for the bytes; comparing lengths can rule a
            // row out without looking at its content. If the given item has no content row, both
            // give NULL, no comparison holds and the list is empty.
            const QString sameItem = QStringLiteral(
                "(SELECT %1 FROM `libraryitemscontent` WHERE `idlibraryitems` = :itemid AND "
                "`idproject` = :idproject)");
            auto ds = TDASqlConnection(c).Open(
                QStringLiteral("SELECT `idlibraryitems` FROM `libraryitemscontent` WHERE "
                               "`idlibraryitems` <> :itemid") +
                    excluded +
                    QStringLiteral(" AND `idproject` = :idproject AND length(`content`) = ") +
                    sameItem.arg(QStringLiteral("length(`content`)")) +
                    QStringLiteral(" AND `content` = ") + sameItem.arg(QStringLiteral("`content`")),
                params);
            QStringList ids;
            if (ds->FieldCount() < 1) return ids;
            for (ds->First(); !ds->Eof(); ds->Next()) ids << ds->Value(0).toString();
            return ids;
        },
        QStringLiteral("An error occurred while trying to get the library item's content"));
}

// Like the library version: a topic without content, or an unknown one, answers an empty array. A
// missing project is an error.
QByteArray TFxnSvrRemotingFxn5Project::GetTopicContent(const QString& aTopicId) {
    return LogAndRaise([&] { return title("GetTopicContent", Q(aTopicId)); },
                       [&] {
                           IDAConnection& c = requireProject(QStringLiteral("GetTopicContent"));
                           return readContent(c, kTopicContent, aTopicId,
                                              sessionValue(kSessionProjectID));
                       },
                       QStringLiteral("An error occurred while trying to get the topic's content"));
}

// Unlike the library version, it first looks for the topic's row in the project and raises if
// there is none, so a topic has to be saved before its content can be set this way.
bool TFxnSvrRemotingFxn5Project::SetTopicContent(const QString& aTopicId,
                                                 const QByteArray& aTopicContent) {
    return LogAndRaise(
        [&] { return title("SetTopicContent", Q(aTopicId) + QStringLiteral(", BINARY")); },
        [&] {
            IDAConnection& c = requireProject(QStringLiteral("SetTopicContent"));
            writeOwnedContent(c, kTopicContent, aTopicId, aTopicContent,
                              sessionValue(kSessionProjectID));
            return true;
        },
        QStringLiteral("An error occurred while trying to set the topic's content"));
}

// Reports who holds a resource and since when.
bool TFxnSvrRemotingFxn5Project::IsResourceLocked(std::uint32_t aResourceType,
                                                  const QString& aResourceId, QString& isLockedBy,
                                                  double& aLockedDateTime) {
    try {
        // Emptied first, so the caller never sees old values, not even after an error.
        isLockedBy.clear();
        aLockedDateTime = 0;
        IFxnServiceResourceLocking* locks =
            aResourceType == static_cast<std::uint32_t>(FxnResourceType::LibraryItem)
                ? &FSvcLockLibraryContent
            : aResourceType == static_cast<std::uint32_t>(FxnResourceType::Topic)
                ? &FSvcLockTopicContent
                : nullptr;
        // Only this method raises on an unknown type; LockResource answers false and
        // UnlockResource does nothing.
        if (!locks) throw fxn::Exception(QStringLiteral("Internal Error: Unknown resource type"));
        return locks->GetResourceLockedInfo(aResourceId, isLockedBy, aLockedDateTime);
    } catch (const std::exception& e) {
        LogException(title("IsResourceLocked", QStringLiteral("RESOURCTYPE, ") + Q(aResourceId)),
                     e);
        throw;
    }
}

// Takes a lock for the session's user and notes which session took it. The lock service is given
// the user only, so two windows of one user are told apart by lockSessions_.
bool TFxnSvrRemotingFxn5Project::LockResource(std::uint32_t aResourceType,
                                              const QString& aResourceId, bool doForceLock) {
    try {
        IFxnServiceResourceLocking* locks =
            aResourceType == static_cast<std::uint32_t>(FxnResourceType::LibraryItem)
                ? &FSvcLockLibraryContent
            : aResourceType == static_cast<std::uint32_t>(FxnResourceType::Topic)
                ? &FSvcLockTopicContent
                : nullptr;
        if (!locks) return false;
        // Upper case makes two spellings of an id one entry; UnlockResource builds its key the
        // same way.
        const QString key = aResourceId.toUpper();
        // Another session's lock is refused as another user's is, also when the same user holds
        // it in another window: the two would save over each other's work.
        const auto held = lockSessions_.find(key);
        QString holder;
        TDateTime since = 0;
        // The entry alone doesn't refuse: the service must still report the resource as locked, so
        // a leftover entry blocks nobody. A forced lock skips the test.
        if (!doForceLock && held != lockSessions_.end() && held->second != session().id() &&
            locks->GetResourceLockedInfo(aResourceId, holder, since))
            return false;
        bool locked = locks->LockResource(aResourceId, sessionValue(kSessionUserID), doForceLock);
        // Noted only when the lock was given. After a forced lock this hands the entry to the new
        // session, and the old one can no longer unlock it.
        if (locked) lockSessions_[key] = session().id();
        return locked;
    } catch (const std::exception& e) {
        LogException(
            title("LockResource", QStringLiteral("RESOURCETYPE, %1, %2")
                                      .arg(Q(aResourceId), doForceLock ? QStringLiteral("-1")
                                                                       : QStringLiteral("0"))),
            e);
        throw;
    }
}

// An unknown type and a lock noted for another session are both passed over without an error.
void TFxnSvrRemotingFxn5Project::UnlockResource(std::uint32_t aResourceType,
                                                const QString& aResourceId) {
    IFxnServiceResourceLocking* locks =
        aResourceType == static_cast<std::uint32_t>(FxnResourceType::LibraryItem)
            ? &FSvcLockLibraryContent
        : aResourceType == static_cast<std::uint32_t>(FxnResourceType::Topic)
            ? &FSvcLockTopicContent
            : nullptr;
    if (!locks) return;
    // Only the session holding a lock gives it up.
    const auto held = lockSessions_.find(aResourceId.toUpper());
    if (held != lockSessions_.end() && held->second != session().id()) return;
    // Also reached when no session is noted for the id; the service then decides alone.
    locks->UnLockResource(aResourceId);
    // The iterator is still good, as nothing changed the map since the search.
    if (held != lockSessions_.end()) lockSessions_.erase(held);
}

// Describes every served table as compact JSON: a "Datasets" array of tables, each with its
// "Fields". The argument is not looked at. A field's type goes out as the number of its enum
// value, so renumbering that enum would change what clients read.
QString TFxnSvrRemotingFxn5Project::GetSchema(const QString&) {
    QJsonArray datasets;
    for (const dataset::TableDef& t : ServedSchemaDef().tables) {
        QJsonArray fields;
        for (const dataset::FieldDef& f : t.fields)
            fields.append(QJsonObject{{QStringLiteral("Name"), f.name},
                                      {QStringLiteral("DataType"), static_cast<int>(f.type)},
                                      {QStringLiteral("Size"), f.size},
                                      {QStringLiteral("InPrimaryKey"), f.inPrimaryKey},
                                      {QStringLiteral("Required"), f.required}});
        datasets.append(
            QJsonObject{{QStringLiteral("Name"), t.name}, {QStringLiteral("Fields"), fields}});
    }
    return QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("Datasets"), datasets}})
                                 .toJson(QJsonDocument::Compact));
}

// Reads the named tables into one stream. Names and request infos belong together by position;
// with three names and one info, the last two tables keep the default request.
QByteArray TFxnSvrRemotingFxn5Project::GetData(const QStringList& aTableNameArray,
                                               const Value& aRequestInfos) {
    return LogAndRaise(title("GetData"), [&] {
        IDAConnection& c = requireProject(QStringLiteral("GetData"));
        // Taken from the session and never from the request, so a client can't ask for another
        // project's rows.
        const QString projectId = sessionValue(kSessionProjectID);
        std::vector<dataset::TDATableRequest> requests;
        for (qsizetype i = 0; i < aTableNameArray.size(); ++i) {
            dataset::TDATableRequest r;
            r.TableName = aTableNameArray[i];
            if (!aRequestInfos.isNull() &&
                static_cast<std::size_t>(i) < aRequestInfos.items().size()) {
                const Value& info = aRequestInfos.items()[static_cast<std::size_t>(i)];
                // Refused with an error, since leaving the filter out silently would answer more
                // rows than were asked for.
                if (!info.member(QStringLiteral("UserFilter")).toString().isEmpty())
                    throw fxn::Exception(
                        QStringLiteral("A filter of SQL text is refused: this server runs no SQL "
                                       "sent by a client"));
                r.MaxRecords = info.member(QStringLiteral("MaxRecords")).toInt32();
                // All negative limits become the same value: -5 is passed on as -1.
                if (r.MaxRecords < 0) r.MaxRecords = -1;
            }
            // Every table but fxnmeta shows the rows of the session's project only.
            if (r.TableName != QLatin1String("fxnmeta"))
                r.Where.push_back({QStringLiteral("idproject"), projectId});
            // Requests are added in the order of the names.
            requests.push_back(std::move(r));
        }
        TDASqlConnection sql(c);
        return dataService_.GetDataStream(sql, requests);
    });
}

// Applies a client's changes and answers only what the server made of them. It reads the deltas,
// notes the values as sent, applies them, then strips from the answer what the client already
// knows.
QByteArray TFxnSvrRemotingFxn5Project::UpdateData(const QByteArray& aDelta) {
    return LogAndRaise(title("UpdateData"), [&] {
        IDAConnection& c = requireProject(QStringLiteral("UpdateData"));
        // In process the delta is a view of the caller's block, held until the answer: its
        // contents are read as views too, written during the call and never kept (only the
        // content tables carry byte values, their rules only stamp the project, and the answer
        // leaves them out).
        std::vector<dataset::TDADelta> deltas =
            dataset::ReadDeltas(aDelta, ServedSchemaDef(), remoting::ViewParts::Viewed);
        // Plain pointers for the length of the call; processors_ keeps owning them.
        std::map<QString, dataset::TDABusinessProcessor*> processors;
        for (auto& [name, p] : processors_) processors[name] = p.get();
        // The content rows are the bulk of a save and concern no table of the client's session:
        // the answer leaves them out rather than sending every content back. For the rest it
        // carries each change's status and only the values the server set: the client never
        // reads old values back and keeps its own where nothing changed.
        const auto isContent = [](const dataset::TDADelta& d) {
            return d.TableName.compare(QLatin1String("topicscontent"), Qt::CaseInsensitive) == 0 ||
                   d.TableName.compare(QLatin1String("libraryitemscontent"), Qt::CaseInsensitive) ==
                       0;
        };
        // What the comparison needs of the changes as sent: their new values (a save of many
        // new topics would otherwise hold every change twice, old values included), in one
        // array a delta (change k's field i at k * fields + i), absent ones as invalid values.
        struct SentChanges {
            QString table;
            QStringList fields;
            // Lets the comparison check that a position still holds the same change.
            std::vector<int> recIds;
            std::vector<QVariant> values;
            // Keeps a field that was not sent apart from one sent as NULL.
            std::vector<bool> present;
        };
        std::vector<SentChanges> sent;
        for (const dataset::TDADelta& d : deltas) {
            // Content rows are removed from the answer below, so there is nothing to compare them
            // with.
            if (isContent(d)) continue;
            SentChanges s{d.TableName, d.FieldNames, {}, {}, {}};
            const std::size_t fields = static_cast<std::size_t>(d.FieldNames.size());
            // All sizes are known here, so the arrays are allocated once instead of growing row by
            // row.
            s.recIds.reserve(d.Changes.size());
            s.values.reserve(d.Changes.size() * fields);
            s.present.reserve(d.Changes.size() * fields);
            // Has to run before ApplyDeltas, which works on these same deltas: afterwards the sent
            // values could no longer be told from the server's.
            for (const dataset::TDADeltaChange& change : d.Changes) {
                s.recIds.push_back(change.RecId());
                for (std::size_t i = 0; i < fields; ++i) {
                    // With 3 fields, field 1 of change 2 lands at 2 * 3 + 1 = 7; the loop below
                    // reads it back from there. Absent fields are pushed too, or the positions
                    // would shift.
                    s.values.push_back(change.New(i).value);
                    s.present.push_back(change.New(i).present);
                }
            }
            sent.push_back(std::move(s));
        }
        // Declared outside the block so that it outlives the guard, which needs it to restore the
        // cache.
        TDASqlConnection sql(c);
        {
            // The block ends right after the save, so the cache is back to its old size before the
            // answer is built, also when the save raises.
            SaveCacheGuard cache(sql, deltas);
            dataService_.ApplyDeltas(sql, deltas, processors);
        }
        // Waits until the changes are applied: taken out earlier, the contents would not be saved.
        std::erase_if(deltas, isContent);
        for (dataset::TDADelta& delta : deltas) {
            const auto asSentDelta = std::find_if(sent.begin(), sent.end(), [&](const auto& d) {
                return d.table == delta.TableName;
            });
            // If the fields or the number of changes differ, positions no longer match. The delta
            // then goes out whole, as sending too much is better than dropping a value the server
            // set.
            if (asSentDelta == sent.end() || asSentDelta->fields != delta.FieldNames ||
                asSentDelta->recIds.size() != delta.Changes.size())
                continue;
            const std::size_t fields = static_cast<std::size_t>(delta.FieldNames.size());
            for (std::size_t k = 0; k < delta.Changes.size(); ++k) {
                dataset::TDADeltaChange& change = delta.Changes[k];
                // The same rule for a single change: another id at this position leaves it as it
                // is.
                if (change.RecId() != asSentDelta->recIds[k]) continue;
                for (std::size_t i = 0; i < fields; ++i) {
                    // Dropped where sent (an insert carries none: nothing to drop).
                    if (std::as_const(change).Old(i).present) change.Old(i) = {};
                    const dataset::DeltaValue& mine = change.New(i);
                    // Rebuilt from the two arrays at the position where the first loop stored it.
                    const dataset::DeltaValue theirs{asSentDelta->present[k * fields + i],
                                                     asSentDelta->values[k * fields + i]};
                    // Drops a value only if it was sent and came back equal. Sent 3 and stored 3
                    // is dropped; sent 3 and stored 4 is answered. A field the client didn't send
                    // but the server set is answered too. Two NULLs count as equal without
                    // comparing the values, and a NULL never equals an empty text.
                    if (mine.present && theirs.present && mine.IsNull() == theirs.IsNull() &&
                        (mine.IsNull() || mine.value == theirs.value))
                        change.New(i) = {};
                }
            }
        }
        // Every change that isn't content is still written, even one with no values left, because
        // the client needs its status.
        return dataset::WriteDeltas(deltas, ServedSchemaDef());
    });
}

}  // namespace fxn::svr
