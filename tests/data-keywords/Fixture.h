// Shared set-up of the keyword tests: a data connection over the real server library with a new
// project, the keyword classes on its API tables, and helpers to build a small keyword tree.
#pragma once

#include <memory>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/base/Fxn.Services.DebugLogging.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Keywords.h"
#include "data/client/Fxn.Data.KeywordsMeta.h"
#include "data/client/Fxn.Data.Projects.h"

namespace fxn::test {

// What the diagnostic log holds so far (the test entry points it at a file).
inline QString LoggedText() {
    QFile f(QFileInfo(TFxnServiceDebugLogging::ConfigFilePath()).absolutePath() +
            QStringLiteral("/keywords.log"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

class KeywordsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        connection = std::make_unique<TmodDataConnection>();
        keywords = std::make_unique<TFxnKeywords>(&table());
        meta = std::make_unique<TFxnKeywordsMeta>(
            &connection->DoGetTable_API(QStringLiteral("keywordsmeta")));
        if (openProject)
            ASSERT_FALSE(connection->Projects().NewProject(dir.filePath("k.fxn")).isEmpty());
    }
    void TearDown() override {
        keywords.reset();
        meta.reset();
        connection->Projects().CloseProject();
        connection.reset();
    }

    dataset::TDAMemTable& table() { return connection->DoGetTable_API(QStringLiteral("keywords")); }

    // Appends a keyword row as it is, bypassing the keyword class (also damaged rows).
    void addRow(const QString& anId, const QString& aParentId, const QString& aCaption) {
        dataset::TDAMemTable& t = table();
        t.Append();
        t.SetValue("idkeywords", anId);
        t.SetValue("idparent", aParentId);
        t.SetValue("caption", aCaption);
        t.Post();
    }
    // A keyword made through the class, under aParentId, with the caption asked for.
    QString add(const QString& aParentId, const QString& aCaption) {
        const QString id = keywords->CreateKeyword();
        EXPECT_FALSE(id.isEmpty());
        if (aParentId != QLatin1String(TFxnKeywords::RootKeywordId))
            EXPECT_TRUE(keywords->MoveKeyword(id, aParentId, fkamAddChild));
        EXPECT_EQ(keywords->SetKeywordCaption(id, aCaption), aCaption);
        return id;
    }
    QStringList captions(const TFxnKeywordsInfoArray& aList) {
        QStringList out;
        for (const TFxnKeywordsInfo& k : aList) out << k.Caption;
        return out;
    }

    bool openProject = true;
    QTemporaryDir dir;
    std::unique_ptr<TmodDataConnection> connection;
    std::unique_ptr<TFxnKeywords> keywords;
    std::unique_ptr<TFxnKeywordsMeta> meta;
};

}  // namespace fxn::test
