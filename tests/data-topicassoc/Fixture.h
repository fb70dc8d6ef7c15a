// Shared set-up of the topic side-table tests: a data connection over the real server library
// with a new project, the link, property and meta classes on its API tables, and helpers.
#pragma once

#include <memory>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/base/Fxn.Services.DebugLogging.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Keywords.h"
#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.Topics.h"
#include "data/client/Fxn.Data.TopicsEx.h"
#include "data/client/Fxn.Data.TopicsKeywords.h"
#include "data/client/Fxn.Data.TopicsMeta.h"
#include "data/client/Fxn.Data.TopicsProperties.h"
#include "platform/container/Exception.h"

namespace fxn::test {

// Inline, so the test files that include this header share one object.
inline const QString kRootTopic = QString::fromLatin1(kFxnRootTopicId);
inline const QString kRootKeyword = QString::fromLatin1(TFxnKeywords::RootKeywordId);

// What the diagnostic log holds so far (the test entry points it at a file).
inline QString LoggedText() {
    QFile f(QFileInfo(TFxnServiceDebugLogging::ConfigFilePath()).absolutePath() +
            QStringLiteral("/topicassoc.log"));
    // A log that cannot be opened reads as empty text, so a search for a message in it fails as an
    // ordinary check.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Rules that refuse every post, to provoke a failing write.
struct RefusePost : dataset::TDAMemTableRules {
    // Throws from inside the post, when the row is already being edited or inserted, so the code
    // under test has to undo an unfinished write.
    void BeforePost(dataset::TDAMemTable&) override {
        throw Exception(QStringLiteral("post refused for the test"));
    }
};

// Each test gets its own directory, connection and new project, so no rows carry over from one
// test to the next.
class TopicAssocFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        connection = std::make_unique<TmodDataConnection>();
        ASSERT_FALSE(
            connection->Projects().NewProject(dir.filePath(QStringLiteral("a.fxn"))).isEmpty());
        // Built after NewProject, on tables taken from the connection. The order matters: linksEx
        // takes `links` by reference.
        links = std::make_unique<TFxnTopicsKeywords>(&api("topics_keywords"), &api("topics"),
                                                     &api("keywords"));
        linksEx = std::make_unique<TFxnTopicsKeywordsEx>(&api("topics_keywords"), *links,
                                                         connection->TopicsEx());
        properties =
            std::make_unique<TFxnTopicsProperties>(&api("topicsproperties"), &api("topics"));
        meta = std::make_unique<TFxnTopicsMeta>(&api("topicsmeta"));
    }
    void TearDown() override {
        // Undoes SetUp in reverse: linksEx goes before the `links` it refers to, and the four
        // helpers go before the project and the connection whose tables they work on.
        meta.reset();
        properties.reset();
        linksEx.reset();
        links.reset();
        connection->Projects().CloseProject();
        connection.reset();
    }

    dataset::TDAMemTable& api(const char* aTable) {
        return connection->DoGetTable_API(QString::fromLatin1(aTable));
    }
    // Without a parent the topic stays where CreateTopic put it. The checks are EXPECT because
    // ASSERT cannot be used in a function that returns a value, so a failed creation is reported
    // and the empty id is still returned.
    QString topic(const QString& aCaption, const QString& aParent = QString()) {
        const QString id = connection->Topics().CreateTopic();
        EXPECT_FALSE(id.isEmpty());
        connection->Topics().SetTopicCaption(id, aCaption);
        if (!aParent.isEmpty())
            EXPECT_TRUE(connection->Topics().MoveTopic(id, aParent, ftamAddChild));
        return id;
    }
    QString keyword(const QString& aCaption) {
        const QString id = connection->Keywords().CreateKeyword();
        EXPECT_FALSE(id.isEmpty());
        connection->Keywords().SetKeywordCaption(id, aCaption);
        return id;
    }

    // Declared first and so destroyed last, after the members that work on the project file inside
    // it.
    QTemporaryDir dir;
    std::unique_ptr<TmodDataConnection> connection;
    std::unique_ptr<TFxnTopicsKeywords> links;
    std::unique_ptr<TFxnTopicsKeywordsEx> linksEx;
    std::unique_ptr<TFxnTopicsProperties> properties;
    std::unique_ptr<TFxnTopicsMeta> meta;
};

}  // namespace fxn::test
