// Shared set-up of the topic tests: a data connection over the real server library with a new
// project, the topic classes over its API topics table, and a small tree builder.
#pragma once

#include <memory>
#include <optional>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/base/Fxn.Services.DebugLogging.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.Topics.h"

namespace fxn::test {

inline const QString kRoot = QString::fromLatin1(kFxnRootTopicId);

// What the diagnostic log holds so far (the test entry points it at a file).
inline QString LoggedText() {
    QFile f(QFileInfo(TFxnServiceDebugLogging::ConfigFilePath()).absolutePath() +
            QStringLiteral("/topics.log"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

class TopicsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        connection = std::make_unique<TmodDataConnection>();
        ASSERT_FALSE(
            connection->Projects().NewProject(dir.filePath(QStringLiteral("t.fxn"))).isEmpty());
        table = &connection->DoGetTable_API(QStringLiteral("topics"));
        topics = std::make_unique<TFxnTopics>(table, *connection);
    }
    void TearDown() override {
        runningBuild.reset();
        topics.reset();
        connection->Projects().CloseProject();
        connection.reset();
    }

    // A new topic with the caption, last child of `parent` (the root when empty).
    QString add(const QString& caption, const QString& parent = QString()) {
        const QString id = topics->CreateTopic();
        EXPECT_FALSE(id.isEmpty());
        topics->SetTopicCaption(id, caption);
        if (!parent.isEmpty()) EXPECT_TRUE(topics->MoveTopic(id, parent, ftamAddChild));
        named[caption] = id;
        return id;
    }
    // Captions of the ids (the id itself when it is no topic made by add).
    QStringList captions(const QStringList& ids) const {
        QStringList r;
        for (const QString& id : ids) r << nameOf(id);
        return r;
    }
    QString nameOf(const QString& id) const {
        if (id == kRoot) return QStringLiteral("root");
        for (auto it = named.begin(); it != named.end(); ++it)
            if (it->second == id) return it->first;
        return id;
    }
    QStringList captions(const TFxnTopicsInfoArray& infos) const {
        QStringList r;
        for (const TFxnTopicsInfo& i : infos) r << (i.Id.isEmpty() ? QString() : nameOf(i.Id));
        return r;
    }
    // Captions in document order below the root.
    QStringList documentOrder() { return captions(topics->GetTopicList(false)); }
    const QString& id(const char* caption) { return named[QString::fromLatin1(caption)]; }

    QTemporaryDir dir;
    std::unique_ptr<TmodDataConnection> connection;
    dataset::TDAMemTable* table = nullptr;
    std::unique_ptr<TFxnTopics> topics;
    // A running build for the rest of the test.
    std::optional<TFxnRunningBuildScope> runningBuild;
    TFxnRunningBuild& StartBuild() {
        if (!runningBuild) runningBuild.emplace();
        return runningBuild->Build();
    }
    std::map<QString, QString> named;
};

}  // namespace fxn::test
