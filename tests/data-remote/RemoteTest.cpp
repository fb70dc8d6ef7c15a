// The data connection in remote mode: connecting to the server program, the login-needed
// handler with a scripted prompt, socket errors and their messages, the refresh, and the way
// back to the in-process library.
#include <gtest/gtest.h>
#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <memory>

#include "../data-connection/Fixture.h"
#include "../server-program/TcpClient.h"
#include "ServerProgram.h"
#include "data/Fxn.Schemas.Fxn5.Dataset.h"
#include "data/client/Fxn.Data.ClientTables.h"
#include "data/client/Fxn.Data.LibraryItems.h"
#include "data/client/Fxn.Data.LoginPrompt.h"
#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.Topics.h"
#include "data/client/Fxn.Data.TopicsContent.h"
#include "platform/dataset/DataStreamer.h"

using namespace fxn;
using namespace fxn::test;
using remoting::Value;

namespace {

constexpr char kRoot[] = "923BBCA384CB4BD1B935C8C7AA8AB7CC";

// Answers the prompts with the scripted credentials, one per call; an exhausted script cancels.
class ScriptedPrompt : public LoginPrompt {
public:
    struct Answer {
        QString user, password;
    };
    std::vector<Answer> answers;
    std::vector<bool> errorShown;
    bool Login(QString& aUserName, QString& aPassword, bool isError) override {
        errorShown.push_back(isError);
        if (errorShown.size() > answers.size()) return false;
        aUserName = answers[errorShown.size() - 1].user;
        aPassword = answers[errorShown.size() - 1].password;
        return true;
    }
};

// Every message shown so far, oldest first (the history is left as it was).
QStringList notifications() {
    auto stack = Notifications();
    std::vector<TFxnCliServiceUserNotificationInfo> items;
    while (stack->Count()) items.push_back(stack->Pop());
    QStringList out;
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        out << it->Msg;
        stack->Push(*it);
    }
    return out;
}

QString lastNotification() {
    auto stack = Notifications();
    return stack->Count() ? stack->Peek().Msg : QString();
}

// Rows of a table as a second client reads them from the server.
std::vector<std::vector<QVariant>> rowsOf(TcpClient& c, const QString& table) {
    auto tables = dataset::ReadTables(
        c.Fxn5("GetData", {remoting::StringArray({table}), Value::Array("TableRequestInfoArray")})
            .result.toBinary());
    return tables.empty() ? std::vector<std::vector<QVariant>>{} : tables[0].Rows;
}

bool hasCaption(const std::vector<std::vector<QVariant>>& rows, const QString& caption) {
    for (const auto& r : rows)
        for (const QVariant& v : r)
            if (v.toString() == caption) return true;
    return false;
}

class Remote : public ConnectionFixture {
protected:
    void SetUp() override {
        ConnectionFixture::SetUp();
        ASSERT_EQ(server.addExit, 0);
        ASSERT_TRUE(server.Start()) << server.ErrorOutput().toStdString();
        SetLoginPrompt(&prompt);
    }
    void TearDown() override {
        SetLoginPrompt(nullptr);
        ConnectionFixture::TearDown();
    }
    void connect(const QString& user = "alice", const QString& password = "s3cret") {
        connection->ConnectToServer("127.0.0.1", QString::number(server.port), user, password);
    }
    ServerProgram server;
    ScriptedPrompt prompt;
};

}  // namespace

TEST_F(Remote, AProjectMadeOverTcpKeepsEveryChangeForTheNextConnection) {
    connect();
    EXPECT_TRUE(connection->IsServerMode());
    EXPECT_TRUE(connection->IsConnected());
    EXPECT_TRUE(connection->IsLoggedIn());
    EXPECT_TRUE(connection->HasEventReceiver());
    EXPECT_TRUE(connection->RefreshTimerActive());

    TFxnProjects& projects = connection->Projects();
    ASSERT_FALSE(projects.NewProject("work.fxn").isEmpty());
    EXPECT_TRUE(QFile::exists(server.projects + "/work.fxn"));
    const QString topic = connection->Topics().CreateTopic();
    connection->Topics().SetTopicCaption(topic, "Remote topic");

    // Contents reach the server at once in server mode: a second session sees them before the
    // save.
    QBuffer content;
    content.setData("topic bytes");
    content.open(QIODevice::ReadOnly);
    connection->TopicsContent().SetTopicContent(topic, &content);
    const QString item = connection->LibraryItems().CreateItem();
    connection->LibraryItems().SetItemContentFromBytes(item, "item bytes");
    {
        TcpClient peek(server.port);
        ASSERT_TRUE(peek.Login());
        peek.Open("work.fxn");
        EXPECT_EQ(peek.Fxn5("GetTopicContent", {Value::WideString(topic)}).result.toBinary(),
                  "topic bytes");
        EXPECT_EQ(peek.Fxn5("GetLibraryItemContent", {Value::WideString(item)}).result.toBinary(),
                  "item bytes");
    }
    projects.SaveProject();
    projects.CloseProject();

    TcpClient later(server.port);
    ASSERT_TRUE(later.Login());
    Value list = later.Call(contract::kServiceProjects, "ListProjects").result;
    ASSERT_EQ(list.items().size(), 1u);
    EXPECT_EQ(list.items()[0].member("FileName").toString(), "work.fxn");
    ASSERT_FALSE(later.Open("work.fxn").isEmpty());
    EXPECT_TRUE(hasCaption(rowsOf(later, "topics"), "Remote topic"));
    EXPECT_EQ(later.Fxn5("GetTopicContent", {Value::WideString(topic)}).result.toBinary(),
              "topic bytes");
    EXPECT_EQ(later.Fxn5("GetLibraryItemContent", {Value::WideString(item)}).result.toBinary(),
              "item bytes");
}

TEST_F(Remote, TheLoginNeededHandlerAsksUntilTheCredentialsAreAcceptedAndResendsTheRequest) {
    // Wrong stored credentials: the connect's login fails, the project list is refused for want
    // of a session, and the prompt is asked: wrong, then right.
    prompt.answers = {{"alice", "nope"}, {"alice", "s3cret"}};
    AFxnProjectInfo list;
    ASSERT_NO_THROW(list = connection->ConnectToServer("127.0.0.1", QString::number(server.port),
                                                       "alice", "bad"));
    EXPECT_EQ(prompt.errorShown, (std::vector<bool>{true, true}));
    EXPECT_TRUE(connection->IsLoggedIn());
    EXPECT_EQ(connection->UserPass(), "s3cret");
    EXPECT_TRUE(LoggedText().contains("Invalid login credentials provided, retrying..."));
    EXPECT_TRUE(LoggedText().contains("TmodDataConnection.Login(\"alice\", PASSWORD)") ||
                !LoggedText().contains("s3cret"));
    EXPECT_FALSE(LoggedText().contains("s3cret"));
    EXPECT_FALSE(LoggedText().contains("nope"));
}

TEST_F(Remote, ACancelledLoginFailsTheRequestWithTheSessionError) {
    prompt.answers = {};
    // Empty credentials: refused over TCP like any wrong ones (the prompt opens without its
    // error line, as nothing was stored).
    EXPECT_THROW(connection->ConnectToServer("127.0.0.1", QString::number(server.port), "", ""),
                 remoting::EROSessionNotFoundException);
    EXPECT_EQ(prompt.errorShown, (std::vector<bool>{false}));
    EXPECT_TRUE(notifications().contains(
        "Login has been cancelled. Please try again to access the server."));
    EXPECT_FALSE(connection->IsLoggedIn());
    // The in-process library still accepts the empty login.
    EXPECT_FALSE(connection->ServicesOnTCP());
    EXPECT_TRUE(connection->Login("", ""));
}

TEST_F(Remote, SocketErrorsShowTheirMessageAndLeaveTheInProcessLibraryAnswering) {
    struct Case {
        const char* name;
        std::function<void()> provoke;
        const char* message;
    };
    const Case cases[] = {
        {"nothing listening",
         [this] {
             const int port = server.port;
             server.Stop();
             EXPECT_ANY_THROW(connection->ConnectToServer("127.0.0.1", QString::number(port),
                                                          "alice", "s3cret"));
         },
         "An error occurred while connecting to the server: "},
        {"server killed during a session",
         [this] {
             connect();
             server.Kill();
             EXPECT_ANY_THROW(connection->ServiceFxn5().Call("GetDbVersion"));
         },
         "The connection with the server has been broken: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (server.process.state() == QProcess::NotRunning) ASSERT_TRUE(server.Start());
        c.provoke();
        EXPECT_TRUE(lastNotification().startsWith(c.message)) << lastNotification().toStdString();
        EXPECT_FALSE(connection->ChannelTCP().Active());
        EXPECT_FALSE(connection->ServicesOnTCP());
        EXPECT_FALSE(connection->IsServerMode());
        EXPECT_FALSE(connection->RefreshTimerActive());
        EXPECT_FALSE(connection->HasEventReceiver());
        EXPECT_TRUE(connection->UserName().isEmpty());
        EXPECT_TRUE(connection->UserPass().isEmpty());
        // The next request is answered by the in-process library.
        EXPECT_FALSE(connection->ServiceFxn5().NewProject(path("local.fxn")).isEmpty());
        connection->ServiceFxn5().CloseProject();
        QFile::remove(path("local.fxn"));
    }
    EXPECT_TRUE(LoggedText().contains("Exception in TmodDataConnection.ChannelTCPException: "));
}

TEST_F(Remote, AnExceptionThatIsNoSocketErrorIsOnlyLogged) {
    connect();
    const int before = Notifications()->Count();
    // An answer above the allowed size is a framing fault, not a socket error.
    connection->ChannelTCP().maxMessageBytes = 64;
    EXPECT_THROW(connection->ServiceFxn5().Call("GetDbVersion"), remoting::ETcpFrameError);
    EXPECT_EQ(Notifications()->Count(), before);
    EXPECT_TRUE(LoggedText().contains("Exception in TmodDataConnection.ChannelTCPException"));
}

TEST_F(Remote, TheDisconnectCommandSavesClosesAndReturnsToTheLibrary) {
    connect();
    ASSERT_FALSE(connection->Projects().NewProject("d.fxn").isEmpty());
    const QString topic = connection->Topics().CreateTopic();
    connection->Topics().SetTopicCaption(topic, "Saved on disconnect");
    connection->DisconnectFromServer();
    EXPECT_FALSE(connection->ChannelTCP().Active());
    EXPECT_FALSE(connection->ServicesOnTCP());
    EXPECT_FALSE(connection->IsServerMode());
    EXPECT_TRUE(connection->UserName().isEmpty());
    EXPECT_FALSE(connection->Projects().GetProjectIsOpen());
    // All three services answer from the library again, the projects service included.
    EXPECT_TRUE(connection->ServiceProjects().ListProjects().empty());
    TcpClient check(server.port);
    ASSERT_TRUE(check.Login());
    check.Open("d.fxn");
    EXPECT_TRUE(hasCaption(rowsOf(check, "topics"), "Saved on disconnect"));
}

TEST_F(Remote, TheRefreshBringsOtherClientsChangesAndSkipsTablesBeingEdited) {
    // In-process the refresh does nothing.
    ASSERT_FALSE(connection->ServiceFxn5().NewProject(path("local.fxn")).isEmpty());
    connection->ServiceFxn5().CloseProject();
    EXPECT_NO_THROW(connection->tmrRefreshTimer());

    connect();
    ASSERT_FALSE(connection->Projects().NewProject("shared.fxn").isEmpty());
    connection->Projects().SaveProject();

    // Another client changes the root topic's caption and saves it.
    TcpClient other(server.port);
    ASSERT_TRUE(other.Login());
    other.Open("shared.fxn");
    {
        auto table = data::CreateClientTable("topics", false);
        auto tables =
            dataset::ReadTables(other
                                    .Fxn5("GetData", {remoting::StringArray({"topics"}),
                                                      Value::Array("TableRequestInfoArray")})
                                    .result.toBinary());
        table->LoadData(tables[0]);
        ASSERT_TRUE(table->Locate("idtopics", {QString::fromLatin1(kRoot)}));
        table->Edit();
        table->SetValue("caption", "Changed elsewhere");
        table->Post();
        auto deltas = dataset::PendingDeltas({table.get()});
        other.Fxn5("UpdateData",
                   {Value::Binary(dataset::WriteDeltas(deltas, data::ServedSchemaDef()))});
    }

    dataset::TDAMemTable& topics = connection->DoGetTable_UI("topics");
    auto caption = [&] {
        return topics.Lookup("idtopics", {QString::fromLatin1(kRoot)}, "caption").toString();
    };
    // The topics table is being edited: skipped; the pending contents are still sent.
    topics.First();
    topics.Edit();
    QBuffer staged;
    staged.setData("pending");
    staged.open(QIODevice::ReadOnly);
    connection->TopicsContent().SetTopicContent(kRoot, &staged);
    connection->tmrRefreshTimer();
    EXPECT_NE(caption(), "Changed elsewhere");
    EXPECT_EQ(other.Fxn5("GetTopicContent", {Value::WideString(kRoot)}).result.toBinary(),
              "pending");
    topics.Cancel();
    connection->tmrRefreshTimer();
    EXPECT_EQ(caption(), "Changed elsewhere");
}

namespace {

// A second session's update of one topic row as it read it: only `changes` carry new values.
QByteArray updateOf(const std::vector<std::vector<QVariant>>& rows, const QString& topic,
                    const QMap<QString, QVariant>& changes) {
    const dataset::SchemaDef& schema = data::ServedSchemaDef();
    const dataset::TableDef* table = schema.Find(QStringLiteral("topics"));
    dataset::TDADelta delta;
    delta.TableName = table->name;
    for (const dataset::FieldDef& f : table->fields) delta.FieldNames << f.name;
    for (const auto& row : rows) {
        if (row.at(0).toString() != topic) continue;
        dataset::TDADeltaChange& change = delta.Add(dataset::TDADeltaChangeType::ctUpdate, 1);
        for (std::size_t i = 0; i < row.size(); ++i) {
            change.Old(i) = {true, row[i]};
            const QString name = delta.FieldNames[qsizetype(i)];
            if (changes.contains(name)) change.New(i) = {true, changes.value(name)};
        }
    }
    return dataset::WriteDeltas({delta}, schema);
}

QVariant fieldOf(const std::vector<std::vector<QVariant>>& rows, const QString& topic,
                 const char* field) {
    const dataset::TableDef* table = data::ServedSchemaDef().Find(QStringLiteral("topics"));
    for (const auto& row : rows)
        if (row.at(0).toString() == topic) return row.at(std::size_t(table->IndexOf(field)));
    return {};
}

}  // namespace

TEST_F(Remote, TwoSessionsKeepEachOthersFieldsAndAChangeOfTheSameFieldIsRefused) {
    connect();
    TFxnProjects& projects = connection->Projects();
    ASSERT_FALSE(projects.NewProject("shared.fxn").isEmpty());
    const QString topic = connection->Topics().CreateTopic();
    connection->Topics().SetTopicCaption(topic, "First caption");
    projects.SaveProject();

    TcpClient other(server.port);
    ASSERT_TRUE(other.Login());
    ASSERT_FALSE(other.Open("shared.fxn").isEmpty());
    // The other session changes the caption; this one, which read the row before, the header.
    other.Fxn5("UpdateData", {Value::Binary(updateOf(rowsOf(other, "topics"), topic,
                                                     {{"caption", "Caption of the other"}}))});
    connection->Topics().SetTopicHeaderText(topic, "Header of this one");
    projects.SaveProject();
    std::vector<std::vector<QVariant>> rows = rowsOf(other, "topics");
    EXPECT_EQ(fieldOf(rows, topic, "caption").toString(), "Caption of the other");
    EXPECT_EQ(fieldOf(rows, topic, "headertext").toString(), "Header of this one");
    EXPECT_EQ(connection->Topics().GetTopicCaption(topic), "Caption of the other");

    // Both change the caption: the later save is refused, names the field and stays pending.
    other.Fxn5("UpdateData", {Value::Binary(updateOf(rows, topic, {{"caption", "Other again"}}))});
    connection->Topics().SetTopicCaption(topic, "This one again");
    try {
        projects.SaveProject();
        ADD_FAILURE() << "the conflicting save succeeded";
    } catch (const std::exception& e) {
        const QString message = QString::fromUtf8(e.what());
        EXPECT_TRUE(message.contains("\"caption\"")) << message.toStdString();
        EXPECT_TRUE(message.contains(topic)) << message.toStdString();
    }
    EXPECT_TRUE(connection->HasPendingChanges());
    EXPECT_EQ(fieldOf(rowsOf(other, "topics"), topic, "caption").toString(), "Other again");
}

namespace {

// A session's insert of a topic row under a parent at the order it chose.
QByteArray insertOf(const QString& topic, const QString& parent, int order) {
    const dataset::SchemaDef& schema = data::ServedSchemaDef();
    const dataset::TableDef* table = schema.Find(QStringLiteral("topics"));
    dataset::TDADelta delta;
    delta.TableName = table->name;
    for (const dataset::FieldDef& f : table->fields) delta.FieldNames << f.name;
    dataset::TDADeltaChange& change = delta.Add(dataset::TDADeltaChangeType::ctInsert, 1);
    change.New(std::size_t(table->IndexOf("idtopics"))) = {true, topic};
    change.New(std::size_t(table->IndexOf("idparent"))) = {true, parent};
    change.New(std::size_t(table->IndexOf("order"))) = {true, order};
    change.New(std::size_t(table->IndexOf("caption"))) = {true, "Topic " + topic};
    return dataset::WriteDeltas({delta}, schema);
}

}  // namespace

// Twenty sessions read the project, then each appends a topic under the root at the order its
// read gives (the greatest plus one, the same for all) and saves: the siblings' orders stay
// distinct, each answer carries the order the server gave (none when kept as sent), and the
// topics keep the order of their saves after the topics that were there.
TEST_F(Remote, SiblingOrdersStayDistinctWhenSessionsInsertAtOnce) {
    connect();
    ASSERT_FALSE(connection->Projects().NewProject("shared.fxn").isEmpty());
    const QString first = connection->Topics().CreateTopic();
    connection->Topics().SetTopicCaption(first, "There before");
    connection->Projects().SaveProject();
    const dataset::TableDef* table = data::ServedSchemaDef().Find(QStringLiteral("topics"));
    const std::size_t iId = std::size_t(table->IndexOf("idtopics"));
    const std::size_t iParent = std::size_t(table->IndexOf("idparent"));
    const std::size_t iOrder = std::size_t(table->IndexOf("order"));

    std::vector<std::unique_ptr<TcpClient>> sessions;
    int greatest = -1;
    for (int i = 0; i < 20; ++i) {
        sessions.push_back(std::make_unique<TcpClient>(server.port));
        ASSERT_TRUE(sessions.back()->Login());
        ASSERT_FALSE(sessions.back()->Open("shared.fxn").isEmpty());
        for (const auto& row : rowsOf(*sessions.back(), "topics"))
            if (row.at(iParent).toString() == QLatin1String(kRoot) && !row.at(iOrder).isNull())
                greatest = std::max(greatest, row.at(iOrder).toInt());
    }
    QStringList inserted;
    QList<int> answered;
    for (int i = 0; i < 20; ++i) {
        const QString id = QStringLiteral("C0C0A0%1").arg(i, 26, 10, QChar(u'0'));
        inserted << id;
        const QByteArray answer =
            sessions[std::size_t(i)]
                ->Fxn5("UpdateData", {Value::Binary(insertOf(id, kRoot, greatest + 1))})
                .result.toBinary();
        const auto deltas = dataset::ReadDeltas(answer, data::ServedSchemaDef());
        ASSERT_EQ(deltas.size(), 1u);
        ASSERT_EQ(deltas[0].Changes.size(), 1u);
        // The answer carries the values the server set; an order kept as sent is left out.
        const auto& order = deltas[0].Changes[0].New(iOrder);
        answered << (order.present ? order.value.toInt() : greatest + 1);
    }
    QMap<int, QString> byOrder;
    QStringList savedOrder;
    for (const auto& row : rowsOf(*sessions[0], "topics"))
        if (row.at(iParent).toString() == QLatin1String(kRoot)) {
            EXPECT_FALSE(byOrder.contains(row.at(iOrder).toInt()))
                << "order " << row.at(iOrder).toInt() << " twice";
            byOrder.insert(row.at(iOrder).toInt(), row.at(iId).toString());
        }
    for (const QString& id : byOrder) savedOrder << id;
    EXPECT_EQ(savedOrder.size(), 21);
    EXPECT_EQ(savedOrder.first(), first);
    EXPECT_EQ(savedOrder.mid(1), inserted);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(answered[i], greatest + 1 + i) << i;
    // The session that made the project sees the same order after its refresh.
    connection->tmrRefreshTimer();
    QStringList seen;
    for (const auto& t : connection->Topics().GetTopicList(false))
        if (t.Id != QLatin1String(kRoot)) seen << t.Id;
    EXPECT_EQ(seen, savedOrder);
}
