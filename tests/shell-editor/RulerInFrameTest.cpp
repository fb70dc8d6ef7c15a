// The ruler in the topic editor frame: shown as the setting says, it follows the caret
// paragraph and a drag of its first-line marker indents that paragraph as one undo step.
#include <QTest>

#include "core/Fxn.Cli.Options.Settings.h"
#include "core/Fxn.Cli.Services.Events.h"
#include "richtext/RVItem.h"
#include "richtext/view/RVEditControl.h"
#include "richtext/view/RVRuler.h"
#include "shell-main/MainFixture.h"
#include "shell/editor/fr_Cli_TopicEditor.h"

using namespace fxn;
using namespace shelltest;

namespace {

// Each test starts with one topic, "Alpha", current in a window of fixed size; the events are
// settled before the test looks for its frame.
class RulerInFrame : public MainWindow {
protected:
    void SetUp() override {
        MainWindow::SetUp();
        window->resize(1200, 800);
        newProjectWithTopics("Ruled", {"Alpha"});
        window->SetCurrentIdTopic(ids["Alpha"]);
        settle();
    }
    // Null when the current frame is not a topic editor, so the test asserts on it before using
    // it.
    TfrmTopicEditor* frame() { return qobject_cast<TfrmTopicEditor*>(window->CurrentFrame()); }
};

}  // namespace

TEST_F(RulerInFrame, TheSettingShowsItAndADragIndents) {
    ASSERT_NE(frame(), nullptr);
    auto& locator = container::ServiceLocator::global();
    IFxnCliOptionsSettings& settings = locator.resolve<IFxnCliOptionsSettings>();
    TRVRuler* ruler = frame()->Ruler();
    ASSERT_NE(ruler, nullptr);
    EXPECT_EQ(ruler->accessibleName(), "Ruler");
    // Kept because the settings come from the global locator, not from this fixture; the last
    // lines put the value back and check that the ruler follows.
    const bool before = settings.GetShowRuler();
    settings.SetShowRuler(true);
    locator.resolve<IFxnCliServiceEvents>().OnSettingsChanged().Invoke();
    settle();
    EXPECT_TRUE(ruler->isVisible());

    TRVEditControl* control = frame()->Editor();
    control->setFocus();
    QTest::keyClicks(control, "A paragraph the ruler measures.");
    settle();
    ruler->UpdateRuler();
    ASSERT_TRUE(ruler->Logic().HasParagraph);
    const TRVRulerLogic& logic = ruler->Logic();
    // The marker's position is fractional while mouse events take whole pixels, so it is rounded
    // before the press.
    const QPoint grip(int(std::lround(logic.FirstIndentX())), 5);
    QTest::mousePress(ruler, Qt::LeftButton, {}, grip);
    QTest::mouseMove(ruler, grip + QPoint(40, 0));
    QTest::mouseRelease(ruler, Qt::LeftButton, {}, grip + QPoint(40, 0));
    settle();
    TRVDocument& doc = frame()->DocumentEditor()->Document();
    const TParaInfo& para = doc.GetRVStyle()->ParaStyles[size_t(doc.GetItem(0)->ParaNo)];
    // The drag went 40 pixels to the right from an indent of 0, so any positive value proves the
    // move without depending on the screen's resolution.
    EXPECT_GT(para.FirstIndent, 0);
    EXPECT_EQ(ruler->Logic().FirstIndent, para.FirstIndent);
    EXPECT_TRUE(frame()->ContentModified());
    const QString out = qEnvironmentVariable("FXN_SCREENSHOTS");
    if (!out.isEmpty()) frame()->grab().save(out + "/topic-editor-ruler.png");
    // A single undo must take back press, move and release together; the typed paragraph stays, so
    // item 0 still exists below.
    ASSERT_TRUE(frame()->Undo());
    // The style is looked up again through the item's ParaNo, so the check holds whichever style
    // number the paragraph has after the undo.
    EXPECT_EQ(doc.GetRVStyle()->ParaStyles[size_t(doc.GetItem(0)->ParaNo)].FirstIndent, 0);

    settings.SetShowRuler(before);
    locator.resolve<IFxnCliServiceEvents>().OnSettingsChanged().Invoke();
    settle();
    EXPECT_EQ(ruler->isVisible(), before);
}
