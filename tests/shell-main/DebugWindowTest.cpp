// The debug window shows the object that took the focus last.
#include <QLabel>

#include <array>

#include "MainFixture.h"
#include "core/Fxn.Cli.Services.Events.h"
#include "platform/container/Container.h"
#include "richtext/view/RVEditControl.h"
#include "shell/editor/fr_Cli_TopicEditor.h"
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

// The editor and the library tree are inspected when they take the focus like the table of
// contents; the styles at the caret (text, paragraph, their template) are told when they change.
TEST_F(DebugWindow, FollowsTheEditorTheLibraryAndTheStylesAtTheCaret) {
    auto& events = container::ServiceLocator::global().resolve<IFxnCliServiceEvents>();
    std::vector<QString> objects;
    std::vector<std::array<int, 3>> styles;
    auto onObject = events.OnDebugInspectObject().Add(
        [&](QObject* anObject) { objects.push_back(anObject ? anObject->objectName() : ""); });
    auto onStyle =
        events.OnDebugInspectCurrentStyle().Add([&](int aText, int aPara, int aTemplate) {
            styles.push_back({aText, aPara, aTemplate});
        });
    newProjectWithTopics("Debug", {"One"});
    select(ids["One"]);
    auto* frame = qobject_cast<TfrmTopicEditor*>(window->CurrentFrame());
    ASSERT_NE(frame, nullptr);
    struct Case {
        const char* command;
        const char* inspected;
    } cases[] = {
        {"actnFocusPanelEditor", "rvTopicContent"},
        {"actnFocusPanelToc", "tvToc"},
        {"actnFocusPanelLibrary", "tvLibrary"},
    };
    // From a panel none of the cases starts in, so that each one moves the focus.
    window->activateWindow();
    action("actnFocusPanelLibrary")->trigger();
    shelltest::settle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        objects.clear();
        action(c.command)->trigger();
        shelltest::settle();
        ASSERT_FALSE(objects.empty());
        EXPECT_EQ(objects.back(), c.inspected);
    }
    // A caret move inside the same styles tells nothing new.
    action("actnFocusPanelEditor")->trigger();
    shelltest::settle();
    frame->DocumentEditor()->InsertText("Some text");
    frame->Editor()->CommandDone();
    shelltest::settle();
    ASSERT_FALSE(styles.empty());
    const std::array<int, 3> last = styles.back();
    EXPECT_GE(last[0], 0);
    EXPECT_GE(last[1], 0);
    const size_t told = styles.size();
    frame->DocumentEditor()->InsertText(" more");
    frame->Editor()->CommandDone();
    shelltest::settle();
    EXPECT_EQ(styles.size(), told);
    events.OnDebugInspectObject().Remove(onObject);
    events.OnDebugInspectCurrentStyle().Remove(onStyle);
}
