// fxn7 build on a project with a code build: the kind table of the program finds the code class,
// which runs the shipped code template over the project's topics.
#include <gtest/gtest.h>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <tuple>

#include "Fxn7Process.h"
#include "TestFiles.h"
#include "data/client/Fxn.Data.Builds.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.Topics.h"

using namespace fxn;

namespace {

struct CodeBuildCommand : ::testing::Test {
    // The three paths below are built from `dir` by their initialisers, so the declaration order
    // matters: `root` needs `dir`, and `project` and `output` need `root`.
    QTemporaryDir dir;
    QString root = dir.path() + u'/';
    QString project = root + "guide.fxn";
    QString output = root + "out/ids.h";

    // A project with two topics and a code build writing to `output`, saved and closed.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        TmodDataConnection connection;
        ASSERT_FALSE(connection.Projects().NewProject(project).isEmpty());
        connection.Projects().SetProjectTitle("Guide");
        for (auto [caption, helpId, context] :
             {std::tuple{"Introduction", "intro", 10}, std::tuple{"Set-up", "set-up", 20}}) {
            const QString id = connection.Topics().CreateTopic();
            connection.Topics().SetTopicCaption(id, caption);
            connection.Topics().SetTopicHelpId(id, helpId);
            connection.Topics().SetTopicHelpContext(id, context);
        }
        TFxnBuilds& builds = connection.Builds();
        const QString build = builds.CreateBuild();
        builds.SetBuildName(build, "Header");
        builds.SetBuildKind(build, "code");
        builds.SetBuildTemplate(build, "C constants");
        builds.SetBuildOutput(build, output);
        // The program under test is another process that reads the project from disk, so the edits
        // have to be saved and the project closed before Build() starts it.
        connection.Projects().SaveProject();
        connection.Projects().CloseProject();
    }
    // Runs fxn7 with its home and XDG folders moved below `root`, which keeps the settings and
    // templates of whoever runs the tests out of the result. The documents folder set here is also
    // where the second test has to put its broken template for the program to find it.
    RunResult Build(const QStringList& options) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString home = root + "home";
        QDir().mkpath(home + "/.config");
        QDir().mkpath(home + "/run");
        env.insert("HOME", home);
        env.insert("XDG_CONFIG_HOME", home + "/.config");
        env.insert("XDG_RUNTIME_DIR", home + "/run");
        env.insert("XDG_DOCUMENTS_DIR", home + "/Documents");
        return RunFxn7(QStringLiteral(FXN_TEST_FXN7), QStringList{project, "-s", "build"} + options,
                       env);
    }
};

}  // namespace

TEST_F(CodeBuildCommand, TheShippedCodeTemplateWritesTheHelpIds) {
    const RunResult r = Build({"-only=Header"});
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("Generation successful")) << r.out.toStdString();
    // the page script "helpids.pas.h" prints into "helpids.h" beside the build's output file
    const QString header = QString::fromUtf8(test::readFile(root + "out/helpids.h"));
    EXPECT_TRUE(header.contains("/* Help contexts of Guide */")) << header.toStdString();
    EXPECT_TRUE(header.contains("#define HELP_INTRO 10")) << header.toStdString();
    // The macro name is the help id in upper case with the hyphen turned into an underscore:
    // "set-up" with context 20 gives "HELP_SET_UP 20".
    EXPECT_TRUE(header.contains("#define HELP_SET_UP 20")) << header.toStdString();
}

TEST_F(CodeBuildCommand, ACompileErrorInAUserTemplateFailsTheCommand) {
    const QString templ = root + "home/Documents/Folionix/Templates/code/broken/";
    test::writeFile(templ + "template.info", "[config]\nname=Broken\nextension=h\n");
    // The script uses an identifier that nothing declares, so it fails when compiled. It sits on a
    // single line, hence the expected position "(1, " in the message; the column is left open.
    test::writeFile(templ + "ids.pas.h", "<% Print(Undeclared); %>");
    const RunResult r = Build({"-only=Header", "-template=Header:Broken"});
    EXPECT_EQ(r.exitCode, 1) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("1 errors occurred while building script")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("[Error] ids.pas.h(1, ")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("An error occurred while generating the documentation."))
        << r.out.toStdString();
    // "ids.h" is what the broken template would have printed into, and "helpids.h" would show that
    // the shipped template had run in spite of the override.
    EXPECT_FALSE(QFile::exists(root + "out/ids.h"));
    EXPECT_FALSE(QFile::exists(root + "out/helpids.h"));
}
