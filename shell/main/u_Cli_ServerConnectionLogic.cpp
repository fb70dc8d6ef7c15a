// The server connection dialogs' rules.
#include "shell/main/u_Cli_ServerConnectionLogic.h"

#include <QHostAddress>
#include <stdexcept>

#include "core/Fxn.Cli.Options.Settings.h"
#include "core/Fxn.Cli.Services.Localization.h"
#include "core/base/Fxn.Services.DebugLogging.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Projects.h"
#include "platform/container/Container.h"
#include "platform/settings/RegistryStore.h"
#include "shell/main/m_Cli_General.h"

namespace fxn {

namespace {

// The last connection's fields in the settings.
const QString kRemoteServerKey = QLatin1String(kFxnSettingsKey) + QStringLiteral("\\RemoteServer");

// Bridges the dialogs' rules to the running program: server calls go through the data connection,
// opening and creating projects through TmodGeneral, and the last connection through the current
// user's settings. It holds no state of its own, so each call looks up the live objects again.
class TFxnConnectionServerSession : public IFxnServerSession {
public:
    bool Connected() override {
        // A missing data connection counts as not connected here, whereas connection() throws, so
        // the enabled states can be asked for without a catch.
        TmodDataConnection* c = TmodDataConnection::Instance();
        return c && c->ChannelTCP().Active();
    }
    QStringList Connect(const QString& aHost, const QString& aPort, const QString& aUserName,
                        const QString& aPassword) override {
        return names(connection().ConnectToServer(aHost, aPort, aUserName, aPassword));
    }
    QStringList ListProjects() override {
        return names(connection().ServiceProjects().ListProjects());
    }
    bool DeleteProject(const QString& aFileName) override {
        return connection().ServiceFxn5().DeleteProject(aFileName);
    }
    void Cancel() override {
        TmodDataConnection& c = connection();
        c.ChannelTCP().SetActive(false);
        c.BindServicesToDLL();
    }
    bool OpenProject(const QString& aFileName) override {
        TmodGeneral* general = TmodGeneral::Instance();
        return general && general->OpenProject(aFileName, true, true);
    }
    bool NewProject(const QString& aTitle, const QString& aFileName) override {
        TmodGeneral* general = TmodGeneral::Instance();
        return general && general->NewProject(aTitle, -1, nullptr, aFileName, true);
    }
    void CloseProject() override {
        TFxnProjects& projects = connection().Projects();
        if (projects.GetProjectIsOpen()) projects.CloseProject();
    }
    void LogError(const QString& aText) override {
        auto& locator = container::ServiceLocator::global();
        if (locator.isRegistered<IFxnServiceDebugLogging>())
            locator.resolve<IFxnServiceDebugLogging>().LogError(aText);
    }
    bool Remembered(QString& aHost, QString& aPort, QString& aUserName) override {
        const settings::RegistryKey root = settings::RegistryStore::currentUser().read();
        const settings::RegistryKey* key = root.openKey(kRemoteServerKey);
        // The Address value decides whether a connection was kept. Without it the three output
        // strings stay untouched, so the caller's defaults survive.
        if (!key || !key->valueExists(QStringLiteral("Address"))) return false;
        aHost = key->readString(QStringLiteral("Address"));
        aPort = key->readString(QStringLiteral("Port"));
        aUserName = key->readString(QStringLiteral("User"));
        return true;
    }
    void Remember(const QString& aHost, const QString& aPort, const QString& aUserName) override {
        settings::RegistryStore::currentUser().edit([&](settings::RegistryKey& root) {
            settings::RegistryKey& key = root.createKey(kRemoteServerKey);
            key.writeString(QStringLiteral("Address"), aHost);
            key.writeString(QStringLiteral("Port"), aPort);
            key.writeString(QStringLiteral("User"), aUserName);
        });
    }

private:
    static TmodDataConnection& connection() {
        TmodDataConnection* c = TmodDataConnection::Instance();
        // Raised as an exception so that callers get a reference they need not test. From Connect,
        // ListProjects and DeleteProject it reaches the catch blocks of TFxnServerConnectionLogic,
        // which log or show the text.
        if (!c) throw std::runtime_error("No data connection");
        return *c;
    }
    static QStringList names(const AFxnProjectInfo& aList) {
        QStringList out;
        for (const SFxnProjectInfo& p : aList) out << p.FileName;
        return out;
    }
};

}  // namespace

// The caller owns the session and must keep it alive longer than a TFxnServerConnectionLogic built
// on it, which stores only a reference.
std::unique_ptr<IFxnServerSession> FxnServerSession() {
    return std::make_unique<TFxnConnectionServerSession>();
}

TFxnServerConnectionLogic::TFxnServerConnectionLogic(IFxnServerSession& aSession)
    : FSession(aSession) {
    QString host, port, user;
    if (!FSession.Remembered(host, port, user)) return;
    // A blank stored host or port leaves the default in place: a kept host "docs" with an empty
    // port gives docs and 8095. The user name is taken as stored, even when empty.
    if (!host.trimmed().isEmpty()) Address = host.trimmed();
    if (!port.trimmed().isEmpty()) Port = port.trimmed();
    UserName = user;
}

// Works on the text alone, with no name lookup. " LocalHost " matches after trimming and ignoring
// case; a host name such as "docs" is no literal address, so setAddress fails and the warning
// shows, even if that name leads to this machine.
bool TFxnServerConnectionLogic::IsLoopbackAddress(const QString& anAddress) {
    const QString a = anAddress.trimmed();
    if (a.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    QHostAddress host;
    if (!host.setAddress(a)) return false;
    // 127.0.0.0/8 and ::1 (an IPv4 address written in IPv6 form counts as its IPv4 self).
    return host.isLoopback();
}

QString TFxnServerConnectionLogic::UnencryptedWarning() {
    return FxnTr("This connection is not encrypted: use it only on a network you trust.");
}

bool TFxnServerConnectionLogic::Connect() {
    // The connection message may arrive while Connect waits (a login dialog's event loop runs
    // meanwhile): listing then would ask for the login a second time; Connect lists itself.
    FConnecting = true;
    try {
        setList(FSession.Connect(Address, Port, UserName, Password));
        FConnecting = false;
        // What the author typed comes back next time; the password never.
        FSession.Remember(Address.trimmed(), Port.trimmed(), UserName);
        return true;
    } catch (const std::exception& e) {
        // Lowered on the failure path too; left up, it would make ConnectionChanged ignore later
        // connection messages.
        FConnecting = false;
        // The address, port and user only: the password stays out of the log.
        FSession.LogError(QStringLiteral("TwinServerConnection.actnServerConnectExecute: %1:%2 "
                                         "as \"%3\": %4")
                              .arg(Address, Port, UserName, QString::fromUtf8(e.what())));
        setList({});
        return false;
    }
}

// The checked index belongs to the old list and is dropped with it: after a deletion, index 2
// could name another project. The callback comes last so that a window reading Projects() and
// Checked() sees the new state.
void TFxnServerConnectionLogic::setList(QStringList aProjects) {
    FProjects = std::move(aProjects);
    FChecked = -1;
    if (OnListChanged) OnListChanged();
}

void TFxnServerConnectionLogic::Refresh() {
    // Emptied before the request, so a lost connection or a failed listing leaves no stale
    // projects to open or delete. A successful refresh therefore fires OnListChanged twice.
    setList({});
    if (!Connected()) return;
    try {
        setList(FSession.ListProjects());
    } catch (const std::exception& e) {
        if (OnTell) OnTell(QString::fromUtf8(e.what()), true);
    }
}

bool TFxnServerConnectionLogic::Open() {
    if (!OpenEnabled()) return false;
    return FSession.OpenProject(FProjects[FChecked]);
}

// " Manual " becomes "Manual.fxn", "Guide.FXN" stays as it is, and "a/b" gives an empty string,
// which New takes as a refusal. Trimming comes first, so a name of spaces counts as empty.
QString TFxnServerConnectionLogic::NewProjectFileName(const QString& aName) {
    const QString name = aName.trimmed();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return {};
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || QStringLiteral("/\\:*?\"<>|").contains(c))
            return {};
    return name.endsWith(QLatin1String(".fxn"), Qt::CaseInsensitive) ? name
                                                                     : name + QLatin1String(".fxn");
}

// A false result does not mean that nothing was made: it also covers a project created and then
// closed because it was not to be opened. The caller learns only whether the dialog can close.
bool TFxnServerConnectionLogic::New() {
    if (!ProjectsEnabled() || !OnRequestNewProjectName) return false;
    QString name;
    bool open = true;
    if (!OnRequestNewProjectName(name, open)) return false;
    const QString file = NewProjectFileName(name);
    if (file.isEmpty() || !FSession.NewProject(name.trimmed(), file)) return false;
    if (open) return true;
    // Made only: closed again, and the list shows it.
    FSession.CloseProject();
    Refresh();
    return false;
}

void TFxnServerConnectionLogic::Delete() {
    if (!OpenEnabled()) return;
    // Copied before the question, since a connection message handled while OnAsk waits may replace
    // the list and reset FChecked.
    const QString file = FProjects[FChecked];
    if (OnAsk && !OnAsk(FxnTr("Delete the project \"%1\" from the server ? This action can't be "
                              "undone.")
                            .arg(file)))
        return;
    bool deleted = false;
    // Stays empty when the server merely refuses, which selects the general message below; an
    // exception's own text takes its place.
    QString reason;
    try {
        deleted = FSession.DeleteProject(file);
    } catch (const std::exception& e) {
        reason = QString::fromUtf8(e.what());
    }
    if (!deleted && OnTell)
        OnTell(reason.isEmpty()
                   ? FxnTr("The project \"%1\" couldn't be deleted. It might be opened by "
                           "another user.")
                         .arg(file)
                   : reason,
               true);
    Refresh();
}

void TFxnServerConnectionLogic::Cancel() {
    FSession.Cancel();
}

void TFxnServerConnectionLogic::ConnectionChanged(bool isConnected) {
    if (FConnecting) return;
    if (isConnected)
        Refresh();
    else
        setList({});
}

}  // namespace fxn
