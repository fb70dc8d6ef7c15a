// The remoting contract against its two other spellings: every operation has a server handler
// that reads its arguments by the contract's names, and the program's typed proxies declare
// their parameters with the contract's names, in its order, and send what they are given under
// the name it belongs to.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "DllClient.h"
#include "data/client/FxnServer_Intf.Proxies.h"

using namespace fxn;
using namespace fxn::remoting;
using fxntest::Client;
using fxntest::ServerLibrary;

namespace {

ServerLibrary* gLib = nullptr;

class Contract : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gLib = new ServerLibrary();
        ASSERT_TRUE(gLib->Start());
    }
    static void TearDownTestSuite() {
        gLib->Stop();
        delete gLib;
        gLib = nullptr;
    }
};

// A value of the declared type; strings name a path that does not exist, so no handler touches
// a real file.
Value sample(const TypeRef& t, const QString& text) {
    switch (t.kind) {
        case Kind::WideString:
            return Value::WideString(text);
        case Kind::Utf8String:
            return Value::Utf8String(text);
        case Kind::Struct: {
            Value v = Value::Struct(t.name);
            for (const MemberDecl& m : FxnServerLibrary().findStruct(t.name)->members)
                v.addMember(m.name, sample(m.type, text));
            return v;
        }
        default:
            return NeutralValue(FxnServerLibrary(), t);
    }
}

// The standard data operations this server leaves to the base's answer "not supported": the
// program reads and writes through GetData and UpdateData only.
bool unserved(const QString& service, const QString& operation) {
    static const QStringList fxn5 = {QStringLiteral("GetTableSchema"),
                                     QStringLiteral("GetCommandSchema"),
                                     QStringLiteral("GetDatasetScripts"),
                                     QStringLiteral("RegisterForDataChangeNotification"),
                                     QStringLiteral("UnregisterForDataChangeNotification"),
                                     QStringLiteral("SimpleGetData"),
                                     QStringLiteral("SimpleUpdateData")};
    if (service == QLatin1String(contract::kServiceFxn5)) return fxn5.contains(operation);
    // The login service answers only its own three operations.
    static const QStringList login = {QStringLiteral("Login"), QStringLiteral("LoginEx"),
                                      QStringLiteral("Logout")};
    return service == QLatin1String(contract::kServiceLogin) && !login.contains(operation);
}

// Each handler, called with the contract's argument names, finds all it reads; an operation
// without a handler or a handler reading a name the contract does not give fails.
TEST_F(Contract, EveryOperationHasAHandlerReadingTheContractNames) {
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("none/none.fxn"));
    for (const ServiceDecl& service : FxnServerLibrary().services) {
        for (const OperationDecl& op : service.operations) {
            SCOPED_TRACE((service.name + QLatin1Char('.') + op.name).toStdString());
            Client client(*gLib);
            client.Login();
            RemoteMessage request;
            request.kind = RemoteMessageKind::Request;
            request.clientId = client.caller().clientId();
            request.library = FxnServerLibrary().name;
            request.service = service.name;
            request.operation = op.name;
            for (const OperationParamDecl& p : op.params)
                if (p.direction == Direction::In)
                    request.values.push_back({p.name, sample(p.type, missing)});
            const RemoteMessage answer = client.caller().SendRaw(request);
            const bool notSupported =
                answer.kind == RemoteMessageKind::Exception &&
                answer.exceptionMessage.contains(QStringLiteral("is not supported"));
            // The list above stays true both ways: a handler added takes its operation off it.
            EXPECT_EQ(notSupported, unserved(service.name, op.name))
                << answer.exceptionMessage.toStdString();
            if (answer.kind != RemoteMessageKind::Exception) continue;
            EXPECT_FALSE(answer.exceptionMessage.contains(QStringLiteral("has no argument")))
                << answer.exceptionMessage.toStdString();
            EXPECT_NE(answer.exceptionClass, QStringLiteral("EROMessageFormatError"))
                << answer.exceptionMessage.toStdString();
        }
    }
}

struct ProxyMethod {
    QString name;
    QStringList params;
};

// The typed methods a proxy class declares, with their parameter names.
std::vector<ProxyMethod> proxyMethods(const QString& header, const QString& className) {
    const qsizetype start = header.indexOf(QStringLiteral("class ") + className + QLatin1Char(' '));
    if (start < 0) return {};
    const qsizetype end = header.indexOf(QStringLiteral("\n};"), start);
    const QString body = header.mid(start, end - start);
    static const QRegularExpression decl(
        QStringLiteral(R"(^\s+(?!explicit)[\w:<>]+[&*]?\s+(\w+)\(([^)]*)\);)"),
        QRegularExpression::MultilineOption);
    std::vector<ProxyMethod> out;
    for (auto it = decl.globalMatch(body); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        ProxyMethod method{m.captured(1), {}};
        for (const QString& piece : m.captured(2).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            static const QRegularExpression last(QStringLiteral(R"((\w+)\s*$)"));
            method.params << last.match(piece.simplified()).captured(1);
        }
        out.push_back(method);
    }
    return out;
}

// A typed proxy method is an operation of its service; its parameters are the contract's
// (inputs and outputs), named alike and in the contract's order. Inputs it leaves out go empty.
TEST(ContractProxies, DeclareTheContractParameterNamesInOrder) {
    QFile file(QString::fromLocal8Bit(qgetenv("FXN_SOURCE_DIR")) +
               QStringLiteral("/data/client/FxnServer_Intf.Proxies.h"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString header = QString::fromUtf8(file.readAll());
    for (const ServiceDecl& service : FxnServerLibrary().services) {
        QString className = QStringLiteral("T") + service.name;
        className.replace(QLatin1Char('.'), QLatin1Char('_'));
        className += QStringLiteral("_Proxy");
        const std::vector<ProxyMethod> methods = proxyMethods(header, className);
        EXPECT_FALSE(methods.empty()) << className.toStdString();
        for (const ProxyMethod& m : methods) {
            SCOPED_TRACE((className + QStringLiteral("::") + m.name).toStdString());
            const OperationDecl* op = service.find(m.name);
            ASSERT_NE(op, nullptr) << "no operation of the contract";
            qsizetype at = 0;
            for (const OperationParamDecl& p : op->params)
                if (at < m.params.size() && m.params[at] == p.name) ++at;
            EXPECT_EQ(at, m.params.size())
                << "parameters " << m.params.join(QLatin1Char(',')).toStdString()
                << " are not the contract's, in its order";
        }
    }
}

// Answers every request with the declared result and outs, each a value told apart by name, and
// keeps the request.
class RecordingChannel : public IClientChannel {
public:
    QByteArray Dispatch(const QByteArray& bytes) override {
        last = DecodeMessage(bytes);
        RemoteMessage answer = last;
        answer.kind = RemoteMessageKind::Response;
        answer.values.clear();
        const OperationDecl* op =
            FxnServerLibrary().findService(last.service)->find(last.operation);
        if (op->result)
            answer.values.push_back({QStringLiteral("Result"), sample(*op->result, {})});
        for (const OperationParamDecl& p : op->params)
            if (p.direction == Direction::Out)
                answer.values.push_back({p.name, p.type.kind == Kind::DateTime
                                                     ? Value::DateTime(p.name.size())
                                                     : sample(p.type, p.name)});
        return EncodeMessage(answer);
    }
    RemoteMessage last;
};

// Each proxy sends each argument under the contract name of the parameter it was passed as, and
// reads each out value by its contract name.
TEST(ContractProxies, SendEachArgumentUnderItsName) {
    RecordingChannel channel;
    RemoteCaller caller(FxnServerLibrary(), channel, QUuid::createUuid());
    TFxn_RO_Service_Fxn5_Proxy fxn5(caller);
    TFxn_RO_Service_Login_Proxy login(caller);
    TFxn_RO_Service_Projects_Proxy projects(caller);
    const auto s = [](const char* name) { return QString::fromLatin1(name); };
    const auto bin = [](const char* name) { return QByteArray(name); };
    const auto type = FxnResourceType::Topic;
    QString by;
    double when = 0;

    struct Case {
        const char* operation;
        std::function<void()> call;
    };
    const std::vector<Case> cases = {
        {"BackupProject", [&] { fxn5.BackupProject(s("aBackupLocation")); }},
        {"CopyProject", [&] { fxn5.CopyProject(s("aNewProjectName"), true); }},
        {"DeleteProject", [&] { fxn5.DeleteProject(s("aProjectName")); }},
        {"IsResourceLocked", [&] { fxn5.IsResourceLocked(type, s("aResourceId"), by, when); }},
        {"LockResource", [&] { fxn5.LockResource(type, s("aResourceId"), true); }},
        {"UnlockResource", [&] { fxn5.UnlockResource(type, s("aResourceId")); }},
        {"MoveProject", [&] { fxn5.MoveProject(s("aNewProjectName")); }},
        {"NewProject", [&] { fxn5.NewProject(s("aProjectName")); }},
        {"OpenProject", [&] { fxn5.OpenProject(s("aProjectName"), true); }},
        {"GetLibraryItemContent", [&] { fxn5.GetLibraryItemContent(s("anItemId")); }},
        {"SetLibraryItemContent",
         [&] { fxn5.SetLibraryItemContent(s("anItemId"), bin("anItemContent")); }},
        {"GetLibraryItemContentChecksum",
         [&] { fxn5.GetLibraryItemContentChecksum(s("anItemId")); }},
        {"DeleteLibraryItemContent", [&] { fxn5.DeleteLibraryItemContent(s("anItemId")); }},
        {"GetLibraryItemsWithSameContent",
         [&] { fxn5.GetLibraryItemsWithSameContent(s("anItemId"), {s("anExclustionList")}); }},
        {"GetTopicContent", [&] { fxn5.GetTopicContent(s("aTopicId")); }},
        {"SetTopicContent", [&] { fxn5.SetTopicContent(s("aTopicId"), bin("aTopicContent")); }},
        {"GetSchema", [&] { fxn5.GetSchema(s("aFilter")); }},
        {"GetData", [&] { fxn5.GetData({s("aTableNameArray")}); }},
        {"UpdateData", [&] { fxn5.UpdateData(bin("aDelta")); }},
        {"Login", [&] { login.Login(s("aUserID"), s("aPassword")); }},
        {"GetTableOfContentsAsIndentedString",
         [&] { projects.GetTableOfContentsAsIndentedString(s("aProjectPath")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        c.call();
        EXPECT_EQ(channel.last.operation, QString::fromLatin1(c.operation));
        for (const Field& f : channel.last.values) {
            // Text, bytes and lists carry the name they were passed as; flags are set.
            switch (f.value.kind()) {
                case Kind::WideString:
                case Kind::Utf8String:
                    EXPECT_EQ(f.value.toString(), f.name);
                    break;
                case Kind::Binary:
                    EXPECT_EQ(f.value.toBinary(), f.name.toUtf8());
                    break;
                case Kind::Boolean:
                    EXPECT_TRUE(f.value.toBool()) << f.name.toStdString();
                    break;
                case Kind::Enum:
                    EXPECT_EQ(f.value.toEnum(), 1u) << f.name.toStdString();
                    break;
                case Kind::Array:
                    if (!f.value.items().empty())
                        EXPECT_EQ(ToStringList(f.value), QStringList{f.name});
                    break;
                default:
                    break;
            }
        }
    }
    fxn5.IsResourceLocked(type, s("aResourceId"), by, when);
    EXPECT_EQ(by, s("isLockedBy"));
    EXPECT_EQ(when, double(QStringLiteral("aLockedDateTime").size()));
}

}  // namespace
