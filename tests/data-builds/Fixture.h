// Shared set-up of the build and tag tests: a data connection over the real server library with a
// new project, the build and tag classes over its API tables, and a small template catalogue.
#pragma once

#include <memory>
#include <vector>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/base/Fxn.Services.DebugLogging.h"
#include "data/client/Fxn.Data.Builds.h"
#include "data/client/Fxn.Data.BuildsEx.h"
#include "data/client/Fxn.Data.BuildsMeta.h"
#include "data/client/Fxn.Data.BuildsStatus.h"
#include "data/client/Fxn.Data.BuildsTags.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.Status.h"
#include "data/client/Fxn.Data.Tags.h"
#include "data/client/Fxn.Data.Topics.h"

namespace fxn::test {

// Gives each test a fresh project in a temporary folder and one set of data classes working on
// that project's tables. SetUp makes the connection, opens the project and then calls MakeObjects;
// TearDown undoes this in reverse. The classes share tables obtained through api(), so a row
// written by one is seen by the others and by the row counts of a test. The catalogue starts empty
// and is handed to the build class by address, so a test adds the templates it needs itself.
inline const QString kRoot = QString::fromLatin1(kFxnRootTopicId);
inline const QString kDefaultStatus = QString::fromLatin1(TFxnStatus::DefaultStatusId);

// What the diagnostic log holds so far (the test entry points it at a file).
inline QString LoggedText() {
    // The log is looked for beside the configuration file, under the fixed name builds.log.
    QFile f(QFileInfo(TFxnServiceDebugLogging::ConfigFilePath()).absolutePath() +
            QStringLiteral("/builds.log"));
    // A log that cannot be opened reads as empty, so a snapshot taken then has length 0 and all
    // later text counts as new.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Templates by kind: the first of a kind is its default.
class FakeCatalogue : public IFxnBuildTemplateCatalogue {
public:
    std::vector<TFxnTemplateInfo> templates;
    void add(const char* kind, const char* name, const char* extension) {
        TFxnTemplateInfo t;
        t.kind = QLatin1String(kind);
        t.name = QLatin1String(name);
        t.extension = QLatin1String(extension);
        templates.push_back(t);
    }
    TFxnTemplateInfo GetDefaultTemplateFor(const QString& aKind) override {
        for (const TFxnTemplateInfo& t : templates)
            if (FxnSameTextAscii(t.kind, aKind)) return t;
        // An unknown kind gives a default-constructed entry, not an error.
        return {};
    }
    // Kind and name must both match, so two kinds may each have a template of the same name.
    TFxnTemplateInfo GetTemplateFromName(const QString& aName, const QString& aKind) override {
        for (const TFxnTemplateInfo& t : templates)
            if (FxnSameTextAscii(t.kind, aKind) && FxnSameTextAscii(t.name, aName)) return t;
        return {};
    }
};

class BuildsFixture : public ::testing::Test {
protected:
    // A failed ASSERT leaves SetUp early and GoogleTest skips the test body but still runs
    // TearDown, which is why TearDown checks the connection for null.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        connection = std::make_unique<TmodDataConnection>();
        if (openProject)
            ASSERT_FALSE(
                connection->Projects().NewProject(dir.filePath(QStringLiteral("b.fxn"))).isEmpty());
        MakeObjects();
    }
    void TearDown() override {
        // The data classes go first because they were built on tables and objects of the
        // connection; the project is closed while the connection still exists.
        FreeObjects();
        if (connection) connection->Projects().CloseProject();
        connection.reset();
    }
    // The order matters: the later classes are given references to earlier ones, for example
    // buildsTagsEx to tags, topicsTags, buildsTags and builds. Call FreeObjects before calling
    // this a second time, or an old dependent would outlive the object it was given.
    void MakeObjects() {
        buildsTable = &api("builds");
        builds = std::make_unique<TFxnBuilds>(buildsTable);
        buildsMeta = std::make_unique<TFxnBuildsMeta>(&api("buildsmeta"));
        buildsMetaEx = std::make_unique<TFxnBuildsMetaEx>(&api("buildsmeta"), *buildsMeta,
                                                          connection->ProjectsMetaEx(),
                                                          connection->ProjectsEx());
        buildsStatus =
            std::make_unique<TFxnBuildsStatus>(&api("builds_status"), buildsTable, &api("status"));
        buildsStatusEx = std::make_unique<TFxnBuildsStatusEx>(*buildsStatus, connection->Topics());
        tags = std::make_unique<TFxnTags>(&api("tags"), &api("topics_tags"), &api("builds_tags"));
        topicsTags =
            std::make_unique<TFxnTopicsTags>(&api("topics_tags"), &api("topics"), &api("tags"));
        buildsTags =
            std::make_unique<TFxnBuildsTags>(&api("builds_tags"), buildsTable, &api("tags"));
        buildsTagsEx = std::make_unique<TFxnBuildsTagsEx>(*tags, *topicsTags, *buildsTags, *builds);
        buildsEx = std::make_unique<TFxnBuildsEx>(buildsTable, *builds, *buildsMeta, *buildsStatus,
                                                  *buildsTags, connection->Projects(), &catalogue);
    }
    // Releases in the reverse order of MakeObjects, so no object goes before those built on it.
    void FreeObjects() {
        buildsEx.reset();
        buildsTagsEx.reset();
        buildsTags.reset();
        topicsTags.reset();
        tags.reset();
        buildsStatusEx.reset();
        buildsStatus.reset();
        buildsMetaEx.reset();
        buildsMeta.reset();
        builds.reset();
    }
    dataset::TDAMemTable& api(const char* name) {
        return connection->DoGetTable_API(QLatin1String(name));
    }
    // A new topic below the root.
    QString topic(const QString& caption) {
        const QString id = connection->Topics().CreateTopic();
        connection->Topics().SetTopicCaption(id, caption);
        return id;
    }
    // Kinds of the build list, in order.
    QStringList kinds() {
        QStringList r;
        for (const TFxnBuildInfo& b : builds->GetBuildList()) r << b.Kind;
        return r;
    }
    int rows(const char* table) {
        dataset::TDAMemTable& t = api(table);
        // A filter left on by an earlier call would hide rows from the count. The filter stays off
        // afterwards.
        t.SetFiltered(false);
        return t.RecordCount();
    }

    // Read once in SetUp, so a derived fixture must set it before then, for instance in its
    // constructor. The data classes are made in either case.
    bool openProject = true;
    // Declared before the connection, so the folder is removed only after the connection is gone.
    QTemporaryDir dir;
    FakeCatalogue catalogue;
    std::unique_ptr<TmodDataConnection> connection;
    // Not owned: it points at the connection's table and is set by MakeObjects.
    dataset::TDAMemTable* buildsTable = nullptr;
    std::unique_ptr<TFxnBuilds> builds;
    std::unique_ptr<TFxnBuildsMeta> buildsMeta;
    std::unique_ptr<TFxnBuildsMetaEx> buildsMetaEx;
    std::unique_ptr<TFxnBuildsStatus> buildsStatus;
    std::unique_ptr<TFxnBuildsStatusEx> buildsStatusEx;
    std::unique_ptr<TFxnTags> tags;
    std::unique_ptr<TFxnTopicsTags> topicsTags;
    std::unique_ptr<TFxnBuildsTags> buildsTags;
    std::unique_ptr<TFxnBuildsTagsEx> buildsTagsEx;
    std::unique_ptr<TFxnBuildsEx> buildsEx;
};

}  // namespace fxn::test
