// The script command with the API end to end: fxn7 walks and extends a project's topic tree.
#include "ApiFixture.h"
#include "Fxn7Process.h"

using namespace fxn;
using namespace fxn::test;

namespace {

TEST_F(ApiFixture, ScriptCommandWalksAndCreatesTopics) {
    connection->Projects().SaveProject();
    connection->Projects().CloseProject();
    const QString walk =
        qEnvironmentVariable("FXN_SOURCE_DIR") + QStringLiteral("/tests/templates-api/walk.pas");
    const QStringList args{QStringLiteral("-s"), projectFile, QStringLiteral("script"),
                           QStringLiteral("-file=") + walk};
    const RunResult first = RunFxn7(QStringLiteral(FXN_TEST_FXN7), args);
    EXPECT_EQ(first.exitCode, 0) << first.out.toStdString();
    EXPECT_TRUE(first.out.contains(QLatin1String("created\nA [A]\n  B [B]\nC [C]\n")))
        << first.out.toStdString();
    const RunResult second = RunFxn7(QStringLiteral(FXN_TEST_FXN7), args);
    EXPECT_EQ(second.exitCode, 0) << second.out.toStdString();
    EXPECT_FALSE(second.out.contains(QLatin1String("created"))) << second.out.toStdString();
    EXPECT_TRUE(second.out.contains(QLatin1String("A [A]\n  B [B]\nC [C]\n")))
        << second.out.toStdString();
}

}  // namespace

namespace {

// ShowMessage reaches the user: an information line on the console of a headless run, nothing
// with -silent; the script's own output goes on either way.
TEST(ScriptShowMessage, ReachesTheUserAsAnInformationLine) {
    const QString code = QStringLiteral("-execute=ShowMessage('Tide at noon'); PrintLn('after');");
    struct Case {
        QStringList args;
        bool shown;
    } cases[] = {
        {{QStringLiteral("script"), code}, true},
        {{QStringLiteral("-silent"), QStringLiteral("script"), code}, false},
    };
    for (const Case& c : cases) {
        const RunResult r = RunFxn7(QStringLiteral(FXN_TEST_FXN7), c.args);
        EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();
        EXPECT_EQ(r.out.contains(QLatin1String("-i- Tide at noon")), c.shown)
            << c.args.join(' ').toStdString() << ": " << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QLatin1String("after"))) << r.out.toStdString();
    }
}

}  // namespace
