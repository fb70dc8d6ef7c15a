// The debug window shows the object that took the focus last.
#include <QLabel>

#include "MainFixture.h"
#include "shell/main/w_Cli_Debug.h"

using namespace fxn;

namespace {

class DebugWindow : public shelltest::MainWindow {};

}  // namespace

TEST_F(DebugWindow, ShowsTheFocusedTree) {
    newProjectWithTopics("Debug", {"One"});
    action("actnFocusPanelToc")->trigger();
    shelltest::settle();
    action("actnDebugWindow")->trigger();
    shelltest::settle();
    TwinDebug* debug = FxnDebugWindow();
    ASSERT_NE(debug, nullptr);
    EXPECT_TRUE(debug->isVisible());
    EXPECT_TRUE(debug->lblObject->text().startsWith(QStringLiteral("fxn::ui::TreeList")))
        << debug->lblObject->text().toStdString();
    EXPECT_TRUE(debug->lblObject->text().contains(QStringLiteral("name: tvToc")));
    const QKeySequence keys = action("actnDebugWindow")->shortcut();
    EXPECT_EQ(keys, QKeySequence(QStringLiteral("Ctrl+Shift+Alt+D")))
        << keys.toString().toStdString();
}
