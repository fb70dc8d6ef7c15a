// Pending topic contents through TFxnTopicsContent over a new project of the real server: reads
// from the store or the server, writes kept until a save or dropped on a close, the remote mode
// that sends every write at once, and what the caller and the user see when the server fails.
#include <gtest/gtest.h>

#include <memory>
#include <QBuffer>
#include <QTemporaryDir>

#include "core/Fxn.Cli.Services.UserNotification.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.Topics.h"
#include "data/client/Fxn.Data.TopicsContent.h"
#include "platform/container/Container.h"
#include "richtext/RVFStream.h"
#include "richtext/RVStyle.h"

using namespace fxn;

namespace {

// The store with a remote mode the test switches.
class SwitchableContent : public TFxnTopicsContent {
public:
    using TFxnTopicsContent::TFxnTopicsContent;
    bool serverMode = false;

protected:
    bool IsServerMode() const override { return serverMode; }
};

std::shared_ptr<TFxnNotificationStack> pastNotifications() {
    return container::ServiceLocator::global()
        .resolve<IFxnCliServiceUserNotification>()
        .GetPastNotifications();
}

// Bytes a text reader would trip over: a zero byte, line breaks, bytes above 127.
const QByteArray kBinary = QByteArray("-8 1 3 2\r\n\0\x01\xFF\xFE\r\nend\n", 20);

class TopicsContent : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        connection = std::make_unique<TmodDataConnection>();
        projectFile = dir.filePath(QStringLiteral("content.fxn"));
        ASSERT_FALSE(connection->Projects().NewProject(projectFile).isEmpty());
        a = connection->Topics().CreateTopic();
        b = connection->Topics().CreateTopic();
        ASSERT_FALSE(a.isEmpty());
        ASSERT_FALSE(b.isEmpty());
        connection->Projects().SaveProject();
        content = std::make_unique<SwitchableContent>(
            &connection->DoGetTable_API(QStringLiteral("topics")), *connection);
    }
    void TearDown() override {
        connection->Projects().CloseProject();
        content.reset();
        connection.reset();
    }

    void set(const QString& id, const QByteArray& bytes) {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        buffer.seek(buffer.size());  // the whole stream is taken, wherever its position
        content->SetTopicContent(id, &buffer);
    }
    QByteArray read(const QString& id, bool* failed = nullptr) {
        std::unique_ptr<QBuffer> stream = content->GetTopicContent(id, failed);
        EXPECT_TRUE(stream);
        if (!stream) return "<none>";
        EXPECT_EQ(stream->pos(), 0);
        return stream->readAll();
    }
    QByteArray serverContent(const QString& id) {
        return connection->ServiceFxn5().GetTopicContent(id);
    }

    QTemporaryDir dir;
    QString projectFile;
    std::unique_ptr<TmodDataConnection> connection;
    std::unique_ptr<SwitchableContent> content;
    QString a, b;
};

TEST_F(TopicsContent, PendingContentReadsBackUnchangedWithoutAskingTheServer) {
    set(a, kBinary);
    EXPECT_TRUE(serverContent(a).isEmpty());
    // With the server's project gone, only a read that asks the server can fail.
    const int before = pastNotifications()->Count();
    connection->ServiceFxn5().CloseProject();
    bool failed = true;
    EXPECT_EQ(read(a, &failed), kBinary);
    EXPECT_FALSE(failed);
    EXPECT_EQ(pastNotifications()->Count(), before);
}

TEST_F(TopicsContent, SaveSendsTheLastVersionOfEachTopicAndEmptiesTheStore) {
    set(a, "first");
    set(a, kBinary);
    set(b, "other");
    EXPECT_EQ(content->PendingCount(), 2);
    content->_ApplyUpdates();
    EXPECT_EQ(content->PendingCount(), 0);
    EXPECT_EQ(serverContent(a), kBinary);
    EXPECT_EQ(serverContent(b), QByteArray("other"));
    EXPECT_EQ(read(a), kBinary);  // now from the server
    // The project file keeps it.
    connection->Projects().SaveProject();
    connection->Projects().CloseProject();
    ASSERT_FALSE(connection->Projects().OpenProject(projectFile, false).isEmpty());
    EXPECT_EQ(read(a), kBinary);
    EXPECT_TRUE(read(QStringLiteral("0123456789ABCDEF0123456789ABCDEF")).isEmpty());
}

// A save writes the contents in the order of their topic ids, whatever the order they were set
// in, each topic once with its last content.
TEST_F(TopicsContent, ThePendingDeltaHoldsEachTopicOnceInTheOrderOfItsId) {
    EXPECT_FALSE(content->_PendingDelta());
    const QString ids[] = {QStringLiteral("C1"), QStringLiteral("A2"), QStringLiteral("B"),
                           QStringLiteral("A10"), QStringLiteral("a")};
    for (const QString& id : ids) set(id, "first " + id.toUtf8());
    set(QStringLiteral("B"), "last B");
    const std::optional<dataset::TDADelta> delta = content->_PendingDelta();
    ASSERT_TRUE(delta);
    QStringList sent;
    for (const dataset::TDADeltaChange& change : delta->Changes) {
        EXPECT_EQ(change.ChangeType(), dataset::TDADeltaChangeType::ctInsert);
        const QString id = change.New(0).value.toString();
        sent << id + "=" + QString::fromUtf8(change.New(1).value.toByteArray());
    }
    EXPECT_EQ(sent, QStringList(
                        {"A10=first A10", "A2=first A2", "B=last B", "C1=first C1", "a=first a"}));
}

TEST_F(TopicsContent, CancelDropsPendingContentAndTheServersComesBack) {
    set(a, "saved");
    content->_ApplyUpdates();
    set(a, "changed");
    set(b, "new");
    content->_CancelUpdates();
    EXPECT_EQ(content->PendingCount(), 0);
    EXPECT_EQ(read(a), QByteArray("saved"));
    EXPECT_TRUE(read(b).isEmpty());
    content->_ApplyUpdates();  // nothing left to send
    EXPECT_EQ(serverContent(a), QByteArray("saved"));
}

TEST_F(TopicsContent, AnEmptyDocumentIsStoredAMissingStreamIgnored) {
    // The native writer writes a document without items as no bytes at all.
    TRVStyle style;
    TRVDocument empty(&style);
    const QByteArray emptyDocument = SaveRVFToBytes(empty);
    ASSERT_TRUE(emptyDocument.isEmpty());

    enum class Input { Missing, EmptyDocument, Unreadable };
    struct Case {
        const char* name;
        Input input;
        QByteArray expected;  // pending and, after the save, on the server
    };
    const Case cases[] = {
        {"missing stream", Input::Missing, "changed"},
        {"empty document", Input::EmptyDocument, ""},
        {"stream not open", Input::Unreadable, "changed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set(a, "saved");
        content->_ApplyUpdates();
        set(a, "changed");
        QBuffer stream;
        stream.setData(emptyDocument);
        if (c.input == Input::Missing)
            content->SetTopicContent(a, nullptr);
        else if (c.input == Input::EmptyDocument) {
            stream.open(QIODevice::ReadOnly);
            content->SetTopicContent(a, &stream);
        } else
            EXPECT_ANY_THROW(content->SetTopicContent(a, &stream));
        EXPECT_TRUE(content->HasPendingContent(a));
        EXPECT_EQ(read(a), c.expected);
        content->_ApplyUpdates();
        EXPECT_EQ(serverContent(a), c.expected);
        EXPECT_EQ(read(a), c.expected);
    }
}

TEST_F(TopicsContent, DeleteItemDropsOnlyThatTopicsPendingContent) {
    set(a, "for a");
    set(b, "for b");
    content->DeleteItem(a);
    content->DeleteItem(QStringLiteral("0123456789ABCDEF0123456789ABCDEF"));
    EXPECT_FALSE(content->HasPendingContent(a));
    EXPECT_TRUE(content->HasPendingContent(b));
    content->_ApplyUpdates();
    EXPECT_TRUE(serverContent(a).isEmpty());
    EXPECT_EQ(serverContent(b), QByteArray("for b"));
}

TEST_F(TopicsContent, ServerModeSendsEveryWriteBeforeReturning) {
    content->serverMode = true;
    set(a, kBinary);
    EXPECT_EQ(serverContent(a), kBinary);
    EXPECT_EQ(content->PendingCount(), 0);

    // Contents staged before the mode took effect go with the next deletion.
    content->serverMode = false;
    set(a, "staged a");
    set(b, "staged b");
    content->serverMode = true;
    content->DeleteItem(a);
    EXPECT_EQ(content->PendingCount(), 0);
    EXPECT_EQ(serverContent(a), kBinary);
    EXPECT_EQ(serverContent(b), QByteArray("staged b"));

    // A write the server refuses raises and stays pending.
    connection->ServiceFxn5().CloseProject();
    EXPECT_ANY_THROW(set(b, "refused"));
    EXPECT_TRUE(content->HasPendingContent(b));
    EXPECT_EQ(read(b), QByteArray("refused"));
}

TEST_F(TopicsContent, AFailedFetchTellsTheUserAndTheCallerAndAnswersAnEmptyStream) {
    set(b, "pending");
    content->_ApplyUpdates();
    auto past = pastNotifications();
    const int before = past->Count();
    connection->ServiceFxn5().CloseProject();
    bool failed = false;
    EXPECT_TRUE(read(b, &failed).isEmpty());
    EXPECT_TRUE(failed);
    ASSERT_EQ(past->Count(), before + 1);
    const TFxnCliServiceUserNotificationInfo shown = past->Peek();
    EXPECT_EQ(shown.DlgType, TMsgDlgType::mtError);
    EXPECT_EQ(shown.Buttons, TMsgDlgButtons({TMsgDlgBtn::mbOK}));
    EXPECT_EQ(shown.HelpCtx, -1);
    const QString prefix = QStringLiteral(
        "An error occurred while fetching the topic content from the project file. Make sure "
        "this is a valid Folionix project: ");
    EXPECT_TRUE(shown.Msg.startsWith(prefix)) << shown.Msg.toStdString();
    EXPECT_GT(shown.Msg.size(), prefix.size());  // the server's message follows
    EXPECT_FALSE(shown.Msg.contains(QLatin1String("%s")));
}

TEST_F(TopicsContent, AFailedSaveKeepsEveryEntryAndTheNextSaveSendsThem) {
    set(a, "for a");
    set(b, "for b");
    connection->ServiceFxn5().CloseProject();
    EXPECT_ANY_THROW(content->_ApplyUpdates());
    EXPECT_EQ(content->PendingCount(), 2);
    // The project opened again on the server: the kept entries go now.
    connection->Projects().CloseProject();
    ASSERT_FALSE(connection->Projects().OpenProject(projectFile, false).isEmpty());
    content->_ApplyUpdates();
    EXPECT_EQ(content->PendingCount(), 0);
    EXPECT_EQ(serverContent(a), QByteArray("for a"));
    EXPECT_EQ(serverContent(b), QByteArray("for b"));
}

}  // namespace
