// Code builds whose templates use the API: a C header of the generated topics that a compiler
// accepts, with the help ids the hooks rename, and a template that tries to close the project.
#include <QDir>
#include <QFile>
#include <QProcess>

#include "ApiFixture.h"
#include "data/client/Fxn.Data.Builds.h"
#include "data/client/Fxn.Data.Topics.h"
#include "generators/u_Fxn_GeneratorCode.h"

using namespace fxn;
using namespace fxn::test;

namespace {

// The project as the generator sees it, over the fixture's open project; restoring counted.
struct GeneratorProject : IFxnGeneratorProject {
    TmodDataConnection& d;
    // Grows by one for each call of RestoreProjectSettingsSnapshot and is never reset here, so it
    // adds up over several builds that share this object.
    int restored = 0;
    explicit GeneratorProject(TmodDataConnection& c) : d(c) {}
    QString GetItemMetaStringValue(const QString&, const QString&, const QString& v) override {
        return v;
    }
    int GetItemMetaIntValue(const QString&, const QString&, int v) override { return v; }
    bool GetItemMetaBoolValue(const QString&, const QString&, bool v) override { return v; }
    void SetCurrentTopic(const QString&) override {}
    QString GetProjectName() override { return d.Projects().GetProjectName(); }
    QString GetProjectTitle() override { return d.Projects().GetProjectTitle(); }
    int GetProjectCodePage() override { return 65001; }
    QString GetProjectDefaultTopic() override { return {}; }
    void SetProjectDefaultTopic(const QString&) override {}
    QString GetRootTopicId() override { return d.Topics().GetProjectTopic(); }
    QString GetFirstGeneratedTopic() override { return d.Topics().GetTopicFirst(); }
    QString GetCurrentTopic() override { return d.Topics().GetCurrentTopic(); }
    QStringList GetLibraryItemIds() override { return {}; }
    QStringList GetVariableIds() override { return {}; }
    QString GetItemContentAsText(const QString&) override { return {}; }
    void SetItemContentFromText(const QString&, const QString&) override {}
    void DeleteLibraryItem(const QString&) override {}
    // The value is only a token: RestoreProjectSettingsSnapshot ignores its argument and just
    // counts the call, so nothing depends on what is stored here.
    QVariant GetProjectSettingsSnapshot() override { return 1; }
    // Pairs each listed topic's id with its help id, read from the open project at the time of the
    // call.
    std::vector<std::pair<QString, QString>> GetTopicHelpIds() override {
        std::vector<std::pair<QString, QString>> r;
        for (const TFxnTopicsInfo& t : d.Topics().GetTopicList(false))
            r.emplace_back(t.Id, t.HelpId);
        return r;
    }
    void RestoreProjectSettingsSnapshot(const QVariant&) override { ++restored; }
    void ApplyProjectSettingsOverrides(const QString&) override {}
};

// Creates the parent folders first, because QFile opens a file but does not make directories.
// WriteOnly truncates, so a second Build replaces the earlier template. The ASSERT needs a void
// function and leaves only Put, so the caller runs on after a failed open. The file is closed, and
// its bytes flushed, when f goes out of scope.
void Put(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class CodeBuild : public ApiFixture {
protected:
    // Writes the template and its hook to the temporary directory, then compiles them with a new
    // generator and returns the result of Compile. Messages are appended to log, which is not
    // cleared here.
    bool Build(const QByteArray& script) {
        const QString templ = dir.filePath(QStringLiteral("templates/code/api/"));
        Put(templ + QStringLiteral("helpids.pas.h"), script);
        // The hook turns the help id 'Intro' into 'Start' and answers an empty string for the
        // others. The header test expects HELP_Setup for the second topic, so an empty answer has
        // to leave the help id as it was.
        Put(templ + QStringLiteral("hooks/hooks.pas"),
            "<% function Hook_HelpIds(aTopicID: string; aHelpId: string): string;\n"
            "begin if aHelpId = 'Intro' then Result := 'Start' else Result := ''; end; %>");
        // Made once and kept for later calls, so that restored counts over all builds of a test.
        // The generator gets a raw pointer to it and is destroyed first, at the end of Build.
        if (!project) project = std::make_unique<GeneratorProject>(*connection);
        auto g = std::make_unique<TFxnGeneratorCode>();
        g->SetProject(project.get());
        // Answers the same kind and extension for every path, so the test's template folder needs
        // no description file of its own.
        g->Environment().GetTemplateInfoFromPath = [](const QString& p) {
            TFxnTemplateInfo t;
            t.folder = p;
            t.kind = QStringLiteral("code");
            t.extension = QStringLiteral("h");
            return t;
        };
        g->Environment().TemplateRoots = {dir.filePath(QStringLiteral("templates/"))};
        g->OnLog = [this](TFxnGeneratorBase*, const QString& s, TFxnGeneratorLogType) { log << s; };
        g->GeneratorInfo().SetCurrentBuildId(connection->Builds().CreateBuild());
        return g->Compile(dir.filePath(QStringLiteral("out/helpids.h")), templ);
    }
    void AddTopics() {
        TFxnTopics& t = connection->Topics();
        // The first element is spelled as std::pair because it fixes the element type of the list;
        // the second braces alone could not be deduced.
        for (auto [caption, context] : {std::pair{"Intro", 10}, {"Set up", 11}}) {
            const QString id = t.CreateTopic();
            t.SetTopicCaption(id, QString::fromLatin1(caption));
            t.SetTopicHelpContext(id, context);
        }
    }
    std::unique_ptr<GeneratorProject> project;
    QStringList log;
};

// Follows two topics through hook and filter. 'Intro' with context 10 becomes 'Start' and gives
// "#define HELP_Start 10". 'Set up' with context 11 is not renamed, has no space after the filter
// and gives "#define HELP_Setup 11". AddTopics sets no help ids, so the expected names rest on
// help ids that follow the captions.
TEST_F(CodeBuild, HeaderOfGeneratedTopicsCompiles) {
    AddTopics();
    ASSERT_TRUE(
        Build("<%\nvar topics := FxnTopicsEx.GetTopicListGenerated;\n"
              "PrintLn('#pragma once');\n"
              "for var i := 0 to High(topics) do\n"
              "  PrintLn('#define HELP_' + FxnUtils.FilterAlphaNumericString("
              "FxnTopics.GetTopicHelpId(topics[i].Id)) + ' ' + "
              "IntToStr(topics[i].HelpContext));\n%>"))
        << log.join(u'\n').toStdString();
    const QString header = dir.filePath(QStringLiteral("out/helpids.h"));
    QFile f(header);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains(QLatin1String("#define HELP_Start 10"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("#define HELP_Setup 11"))) << text.toStdString();
    QProcess cxx;
    // With -x c++ the header is handled as an ordinary source file, and -fsyntax-only checks it
    // without writing any output next to it.
    cxx.start(QStringLiteral("g++"), {QStringLiteral("-fsyntax-only"), QStringLiteral("-x"),
                                      QStringLiteral("c++"), header});
    // False when g++ could not be started or did not end within 30 seconds; the exit code means
    // something only after this has passed.
    ASSERT_TRUE(cxx.waitForFinished(30000));
    EXPECT_EQ(cxx.exitCode(), 0) << cxx.readAllStandardError().toStdString();
}

TEST_F(CodeBuild, ATemplateCannotCloseOrSaveTheProject) {
    AddTopics();
    // Saving first puts the two topics into the file, so the bytes read next are the state that
    // the builds must leave alone.
    connection->Projects().SaveProject();
    QFile file(projectFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    // Has to be closed here, since the same QFile is opened again below and open fails on a file
    // that is already open.
    file.close();
    for (const char* call : {"FxnProjects.SaveProject;", "FxnProjects.CloseProject;"}) {
        SCOPED_TRACE(call);
        // Without this the message logged for SaveProject would also satisfy the check for
        // CloseProject.
        log.clear();
        // The script creates a topic before the refused call, so the project in memory differs
        // from the file and a save that went through would show in the final comparison.
        EXPECT_FALSE(Build(QByteArray("<% FxnTopics.CreateTopic; ") + call + " %>"));
        EXPECT_TRUE(log.join(u'\n').contains(
            QLatin1String("This operation is not allowed while a build is running.")))
            << log.join(u'\n').toStdString();
        EXPECT_TRUE(connection->Projects().GetProjectIsOpen());
    }
    EXPECT_EQ(project->restored, 2);  // the overrides were put back after each run
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

}  // namespace
