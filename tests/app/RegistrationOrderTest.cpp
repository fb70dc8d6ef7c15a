// The program's registration list follows the fixed unit order, and the container it fills
// resolves, builds and tears down as the program relies on.
#include "app/Fxn.Cli.Init.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFileInfo>

#include "core/base/Fxn.Services.DebugLogging.h"
#include "core/base/Fxn.Services.Files.h"
#include "core/base/Fxn.Services.Settings.h"

using namespace fxn;

namespace {

// The program's fixed order of units and the class each registers.
const std::pair<const char*, const char*> kOrder[] = {
    {"Fxn.Cli.Options.Build", "TFxnCliOptionsBuild"},
    {"Fxn.Cli.Options.Global", "TFxnCliOptionsGlobal"},
    {"Fxn.Cli.Options.Settings", "TFxnCliOptionsSettings"},
    {"Fxn.Cli.Options.Script", "TFxnCliOptionsScript"},
    {"Fxn.Services.DebugLogging", "TFxnServiceDebugLogging"},
    {"Fxn.Services.FileLocking", "TFxnServiceFileLocking"},
    {"Fxn.Services.Files", "TFxnServiceFiles"},
    {"Fxn.Services.IPC.Pipes.Client", "TFxnServiceIpcPipesClient"},
    {"Fxn.Services.IPC.Pipes.Server", "TFxnServiceIpcPipesServer"},
    {"Fxn.Services.ResourceLocking", "TFxnServiceResourceLocking"},
    {"Fxn.Services.Settings", "TFxnServiceSettings"},
    {"Fxn.Services.Xml", "TFxnServiceXml"},
    {"Fxn.Cli.Services.Api.Utils", "TFxnCliServiceApiUtils"},
    {"Fxn.Cli.Services.Application", "TFxnCliServiceApplication"},
    {"Fxn.Cli.Services.Clipboard", "TFxnCliServiceClipboard"},
    {"Fxn.Cli.Services.CommandLine", "TFxnCliServiceCommandLine"},
    {"Fxn.Cli.Services.Components.SynEdit", "TFxnCliServiceSynEdit"},
    {"Fxn.Cli.Services.Console", "TFxnCliServiceConsole"},
    {"Fxn.Cli.Services.Debug", "TFxnCliServiceDebug"},
    {"Fxn.Cli.Services.DevExpress", "TFxnCliServiceDevExpress"},
    {"Fxn.Cli.Services.Events", "TFxnCliServiceEvents"},
    {"Fxn.Cli.Services.Graphics", "TFxnCliServiceGraphics"},
    {"Fxn.Cli.Services.HintManager", "TFxnCliServiceHintManager"},
    {"Fxn.Cli.Services.HttpServer", "TFxnCliServiceHttpServer"},
    {"Fxn.Cli.Services.Localization", "TFxnCliServiceLocalization"},
    {"Fxn.Cli.Services.Logging", "TFxnCliServiceLogging"},
    {"Fxn.Cli.Services.RichView", "TFxnCliServiceRichView"},
    {"Fxn.Cli.Services.RichView.DevExpressPopupMenu", "TFxnCliServiceRichViewDevExpressPopupMenu"},
    {"Fxn.Cli.Services.Scripter.DWS", "TFxnCliServiceScripter_DWS"},
    {"Fxn.Cli.Services.Scripter.DWS.Registration", "TFxnCliServiceScripter_DWS_Registration"},
    {"Fxn.Cli.Services.Strings", "TFxnCliServiceStrings"},
    {"Fxn.Cli.Services.SyntaxHighlighter", "TFxnCliServiceSyntaxHighlighter"},
    {"Fxn.Cli.Services.Templates.HTML.Tags", "TFxnCliServiceTemplateHtmlTagList"},
    {"Fxn.Cli.Services.UserNotification", "TFxnCliServiceUserNotification"},
    {"Fxn.Cli.Services.Utils", "TFxnCliServiceUtils"},
    {"Fxn.Cli.Services.YouTube", "TFxnCliServiceYouTube"},
    {"Fxn.Cli.Forms.Components.SynEdit.FindReplace", "TwinSynEditFindAndReplace"},
    {"Fxn.Cli.Forms.LibItems.Select", "TwinLibItemSelect"},
    {"Fxn.Cli.Forms.Options.ShortcutPopup", "TwinShortcutEditor"},
    {"Fxn.Cli.Forms.WaitStatus", "TwinWaitStatus"},
    {"Fxn.Cli.Frame.TopicProperties", "TfrmTopicProperties"},
};

}  // namespace

// The registered units must be a subsequence of the table: a unit may be absent, but none may be
// unknown, repeated or out of place. The classes that belong to the units found are then compared
// with what the container says it registered.
TEST(Registration, UnitsAndClassesFollowTheFixedOrder) {
    const std::vector<std::string> units = TFxnCliInit::RegisteredUnits();
    // An empty list would skip the loop below and leave nothing to check the order of.
    ASSERT_FALSE(units.empty());
    std::vector<std::string> expectedClasses;
    std::size_t pos = 0;
    for (const std::string& unit : units) {
        while (pos < std::size(kOrder) && unit != kOrder[pos].first) ++pos;
        // This has to stop the test: at the end of the table, pos is no longer a valid index for
        // the line below.
        ASSERT_LT(pos, std::size(kOrder)) << unit << " is unknown or out of order";
        expectedClasses.push_back(kOrder[pos].second);
        // Stepping past the match makes a repeated unit fail, since the search for its second
        // mention starts behind its only entry and runs to the end of the table.
        ++pos;
    }
    container::Container c;
    TFxnCliInit::BuildDiContainer(c);
    EXPECT_TRUE(c.isBuilt());
    // Each unit registers exactly its one class, in the same order.
    EXPECT_EQ(c.registrationOrder(), expectedClasses);
}

TEST(Registration, SingleInstancesResolveToOneObjectAndTearDownNewestFirst) {
    container::Container c;
    TFxnCliInit::BuildDiContainer(c);
    // The settings are resolved before the log on purpose. If the log still comes first in the
    // creation order, it was built as a dependency and not because the test asked for it.
    IFxnServiceSettings& settings = c.resolve<IFxnServiceSettings>();
    EXPECT_EQ(&settings, &c.resolve<IFxnServiceSettings>());
    EXPECT_EQ(settings.ServiceName(), "Settings");
    EXPECT_EQ(c.resolve<IFxnServiceDebugLogging>().ServiceName(), "DebugLogging");
    // The settings store injects the log, so the log is complete first and goes last.
    EXPECT_EQ(c.creationOrder(),
              (std::vector<std::string>{"TFxnServiceDebugLogging", "TFxnServiceSettings"}));
}

// What happens at process exit can only be seen from outside. A child process fills the global
// container, sends the path of its session folder through a pipe and exits; the parent then looks
// whether the folder is gone.
TEST(Registration, TheGlobalContainerIsTornDownAtProcessExit) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(fds[0]);
        // Without an argument the global container is filled. This happens after the fork, so the
        // parent's copy is not touched.
        TFxnCliInit::BuildDiContainer();
        const QByteArray base = container::ServiceLocator::global()
                                    .resolve<IFxnServiceFiles>()
                                    .TempPath_GetSession("")
                                    .toUtf8();
        // A failed write ends with _exit, which runs no static destructors, and code 2 tells this
        // case from the missing folder's 3.
        if (::write(fds[1], base.constData(), size_t(base.size())) != base.size()) _exit(2);
        ::close(fds[1]);
        // The folder must exist at this moment, or the parent would take one that was never made
        // for one that was removed. Exiting here also keeps the child from running on into the
        // parent's checks.
        std::exit(QFileInfo(QString::fromUtf8(base)).isDir() ? 0 : 3);  // normal exit: statics go
    }
    ::close(fds[1]);
    QByteArray got;
    char buf[512];
    // read returns 0 only when all write ends are closed, so the parent had to close its own
    // first. A path longer than the buffer arrives in several pieces.
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by a signal, for instance by a crash during teardown, has no exit status to
    // read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The last check cuts this ending off, so it must be there; an empty answer also stops here.
    ASSERT_TRUE(got.endsWith("/session/"));
    EXPECT_FALSE(QFileInfo::exists(QString::fromUtf8(got))) << got.toStdString();
    // The folder above must be gone too: "/tmp/x/session/" loses its last 8 characters and becomes
    // "/tmp/x/".
    EXPECT_FALSE(QFileInfo::exists(QString::fromUtf8(got).chopped(int(strlen("session/")))));
}
