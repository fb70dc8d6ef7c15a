// The project list service.
#include "server/Fxn.Svr.Remoting.Projects.h"

#include <QFile>
#include <QFileInfo>
#include "server/Fxn.Services.Database.h"
#include "server/Fxn.Svr.Errors.h"
#include "server/ServerDataModule.h"

namespace fxn::svr {

using remoting::RemoteCall;
using remoting::Value;

namespace {
constexpr char kRootTopicId[] = "923BBCA384CB4BD1B935C8C7AA8AB7CC";
const QByteArray kSqliteHeader("SQLite format 3\0", 16);
}  // namespace

TFxnSvrRemotingProjects::TFxnSvrRemotingProjects(container::Container& c)
    : FSvcDatabase(c.resolve<IFxnServiceDatabase>()) {
    Handle(QStringLiteral("GetTableOfContentsAsIndentedString"), [this](RemoteCall& call) {
        call.SetResult(Value::WideString(
            GetTableOfContentsAsIndentedString(call.String(QStringLiteral("aProjectPath")))));
    });
    Handle(QStringLiteral("ListProjects"),
           [this](RemoteCall& call) { call.SetResult(ListProjects()); });
}

QString TFxnSvrRemotingProjects::GetTableOfContentsAsIndentedString(const QString& aProjectPath) {
    try {
        QFile file(aProjectPath);
        if (!QFileInfo(aProjectPath).isFile())
            throw fxn::Exception(QStringLiteral("The specified file doesn't exist"));
        if (!file.open(QIODevice::ReadOnly) || file.read(16) != kSqliteHeader)
            throw fxn::Exception(QStringLiteral("The file is not a project database"));
        file.close();

        TServerDataModule* module = TServerDataModule::Instance();
        if (!module) throw fxn::Exception(QStringLiteral("The server data module is not running"));
        const QString sql =
            QStringLiteral("SELECT \"idtopics\",\"idparent\",\"order\",\"caption\" FROM `topics`");
        auto build = [&](IDAConnection& c) {
            auto ds = c.NewDataset(sql);
            if (ds->RecordCount() < 1 || ds->FieldCount() < 1) return QString();
            return FSvcDatabase.DataSetToTreeStringIndented(
                *ds, QStringLiteral("idtopics"), QStringLiteral("idparent"),
                QStringLiteral("order"), QStringLiteral("caption"),
                QString::fromLatin1(kRootTopicId));
        };
        if (module->IsConnectionWithNameAvailable(aProjectPath) >= 0) {
            // A file this server has open is locked by its own connection: read through it.
            TDAConnectionHandle c = module->AcquireProjectConnection(aProjectPath);
            return build(*c);
        }
        QString cs = TServerDataModule::ConnectionStringForProject(aProjectPath);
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

Value TFxnSvrRemotingProjects::ListProjects() {
    try {
        return Value::Array(QStringLiteral("AFxnProjectInfo"));
    } catch (const std::exception& e) {
        LogException(QStringLiteral("TFxnSvrRemotingProjects.ListProjects"), e);
        throw;
    }
}

}  // namespace fxn::svr
