// The project list service.
#include "server/Fxn.Svr.Remoting.Projects.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include "server/Fxn.Services.Database.h"
#include "server/Fxn.Svr.ClientPaths.h"
#include "server/Fxn.Svr.Options.Global.h"
#include "server/Fxn.Svr.Errors.h"
#include "server/ServerDataModule.h"
#include "data/Fxn.Data.Domain.h"

namespace fxn::svr {

using remoting::RemoteCall;
using remoting::Value;

namespace {
// Serves two read-only queries: the topic tree of one project file as indented text, and the list
// of project files in the projects folder. A path for the tree is first confined according to the
// caller's channel, then checked to be a database, and read either through the connection the
// server already has or through a private one closed afterwards. The list takes its folder from
// the server options, not from the caller. Both log a failure and rethrow it.
const QByteArray kSqliteHeader("SQLite format 3\0", 16);
}  // namespace

TFxnSvrRemotingProjects::TFxnSvrRemotingProjects(container::Container& c)
    : FSvcDatabase(c.resolve<IFxnServiceDatabase>()), FOptions(c.resolve<IFxnSvrOptionsGlobal>()) {
    Handle(QStringLiteral("GetTableOfContentsAsIndentedString"), [this](RemoteCall& call) {
        QString path = call.String(QStringLiteral("aProjectPath"));
        // Has its own handler because a refused path never reaches the method below, which logs
        // its own failures.
        try {
            path = ConfineClientPath(call.Channel(), FOptions.GetProjectsPath(), path);
        } catch (const std::exception& e) {
            LogException(
                QStringLiteral("TFxnSvrRemotingProjects.GetTableOfContents(%1)").arg(Q(path)), e);
            throw;
        }
        call.SetResult(Value::WideString(GetTableOfContentsAsIndentedString(path)));
    });
    Handle(QStringLiteral("ListProjects"), [this](RemoteCall& call) {
        // A caller that is not on TCP passes an empty folder and therefore gets an empty list.
        call.SetResult(
            ListProjects(call.Channel().IsTcp() ? FOptions.GetProjectsPath() : QString()));
    });
}

QString TFxnSvrRemotingProjects::GetTableOfContentsAsIndentedString(const QString& aProjectPath) {
    try {
        QFile file(aProjectPath);
        // False for a directory as well as for a missing path.
        if (!QFileInfo(aProjectPath).isFile())
            throw fxn::Exception(QStringLiteral("The specified file doesn't exist"));
        // The 16 bytes include the header's closing zero byte, which is why the constant is built
        // with an explicit length. A file shorter than that fails the comparison too.
        if (!file.open(QIODevice::ReadOnly) || file.read(16) != kSqliteHeader)
            throw fxn::Exception(QStringLiteral("The file is not a project database"));
        file.close();

        TServerDataModule* module = TServerDataModule::Instance();
        if (!module) throw fxn::Exception(QStringLiteral("The server data module is not running"));
        const QString sql =
            QStringLiteral("SELECT \"idtopics\",\"idparent\",\"order\",\"caption\" FROM `topics`");
        // Shared by both routes below. A project without topics gives an empty string. The dataset
        // ends with this function, so it is gone before the private connection closes.
        auto build = [&](IDAConnection& c) {
            auto ds = c.NewDataset(sql);
            if (ds->RecordCount() < 1 || ds->FieldCount() < 1) return QString();
            return FSvcDatabase.DataSetToTreeStringIndented(
                *ds, QStringLiteral("idtopics"), QStringLiteral("idparent"),
                QStringLiteral("order"), QStringLiteral("caption"),
                QString::fromLatin1(kFxnRootTopicId));
        };
        // An index of zero or more means the name was found.
        if (module->IsConnectionWithNameAvailable(aProjectPath) >= 0) {
            // A file this server has open is locked by its own connection: read through it.
            TDAConnectionHandle c = module->AcquireProjectConnection(aProjectPath);
            return build(*c);
        }
        QString cs = TServerDataModule::ConnectionStringForProject(aProjectPath);
        // Reading a table of contents must not create a file, should this one vanish after the
        // check above.
        cs.replace(QStringLiteral("SpecificOptions.ForceCreateDatabase=TRUE;"),
                   QStringLiteral("SpecificOptions.ForceCreateDatabase=FALSE;"));
        std::unique_ptr<TDAEUniDACConnection> c = TDAEUniDACDriver::Instance().NewConnection(cs);
        c->Open();
        QString text = build(*c);
        c->Close();
        return text;
    } catch (const std::exception& e) {
        LogException(
            QStringLiteral("TFxnSvrRemotingProjects.GetTableOfContents(%1)").arg(Q(aProjectPath)),
            e);
        throw;
    }
}

Value TFxnSvrRemotingProjects::ListProjects(const QString& aProjectsFolder) {
    try {
        Value list = Value::Array(QStringLiteral("AFxnProjectInfo"));
        // Returns before the folder is resolved, as there is none to resolve.
        if (aProjectsFolder.isEmpty()) return list;
        const QString root = CanonicalProjectsFolder(aProjectsFolder);
        QDir dir(root);
        std::vector<Value> items;
        // Subfolders are not searched, and the order is by name.
        for (const QFileInfo& f :
             dir.entryInfoList({QStringLiteral("*.fxn")}, QDir::Files, QDir::Name)) {
            // A link that leads out of the folder is not offered.
            const QString canonical = f.canonicalFilePath();
            // The added slash makes the prefix end at a folder boundary: with root "/srv/p",
            // "/srv/p/a.fxn" passes but "/srv/p2/a.fxn" does not. Both sides must be canonical for
            // this to hold.
            if (!canonical.startsWith(root + QLatin1Char('/'))) continue;
            Value info = Value::Struct(QStringLiteral("SFxnProjectInfo"));
            // Only the bare name is sent, without the server's folder.
            info.addMember(QStringLiteral("FileName"), Value::WideString(f.fileName()));
            info.addMember(QStringLiteral("FileSize"), Value::Int64(f.size()));
            items.push_back(std::move(info));
        }
        return Value::Array(QStringLiteral("AFxnProjectInfo"), std::move(items));
    } catch (const std::exception& e) {
        LogException(QStringLiteral("TFxnSvrRemotingProjects.ListProjects"), e);
        throw;
    }
}

}  // namespace fxn::svr
