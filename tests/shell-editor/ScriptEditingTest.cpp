// A script in the window edits the shown topic through FxnUI.GetTopicEditorObject: each change
// is one undo step of the editor, the view lays it out and the topic counts as modified; calls
// that change nothing leave no step, and the script cannot destroy the window's editor.
#include <QTest>

#include "richtext/RVItem.h"
#include "richtext/view/RVEditControl.h"
#include "shell-main/MainFixture.h"
#include "shell/editor/fr_Cli_TopicEditor.h"
#include "templates-api/ApiFixture.h"

using namespace fxn;
using namespace shelltest;

namespace {

class ScriptInWindow : public MainWindow {
protected:
    void SetUp() override {
        MainWindow::SetUp();
        window->resize(1200, 800);
        newProjectWithTopics("Scripted", {"Alpha", "Beta"});
        window->SetCurrentIdTopic(ids["Alpha"]);
        settle();
        ASSERT_NE(frame(), nullptr);
        frame()->Editor()->setFocus();
        QTest::keyClicks(frame()->Editor(), "Hello");
        settle();
        frame()->SaveContentToDb(false);
        projects().SetProjectModified(false);
    }
    TfrmTopicEditor* frame() { return qobject_cast<TfrmTopicEditor*>(window->CurrentFrame()); }
    QString plain() {
        const TRVDocument& doc = frame()->DocumentEditor()->Document();
        QString out;
        for (int i = 0; i < doc.ItemCount(); ++i) {
            if (i && doc.GetItem(i)->IsParaStart()) out += u'|';
            out += doc.GetItem(i)->ItemText;
        }
        return out;
    }
    fxn::test::ApiHost api;
};

}  // namespace

TEST_F(ScriptInWindow, EachChangeIsOneStepAndMarksTheTopic) {
    int changes = 0;
    QObject::connect(frame()->Editor(), &TRVEditControl::Changed, [&] { ++changes; });
    const QString printed = api.Run(
        "var ed := FxnUI.GetTopicEditorObject;"
        "FxnEditor.MoveCarretToEnd(ed);"
        "FxnEditor.InsertHyperLinkToUrl(ed, ' site', 'https://example.org');"
        "FxnEditor.InsertCondition(ed, 'IF', 'HTML');"
        "Print(FxnEditor.GetContentAsText(ed));");
    EXPECT_TRUE(printed.startsWith("Hello site")) << printed.toStdString();
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(frame()->ContentModified());
    EXPECT_TRUE(projects().GetProjectModified());
    // One undo per call, newest first.
    ASSERT_TRUE(frame()->Undo());
    EXPECT_EQ(plain(), "Hello site");
    ASSERT_TRUE(frame()->Undo());
    EXPECT_EQ(plain(), "Hello");

    // Calls that change nothing leave no step: the next undo takes the typing back.
    EXPECT_EQ(api.Run("var ed := FxnUI.GetTopicEditorObject;"
                      "FxnEditor.RemoveCurrentAnchor(ed); FxnEditor.MoveCarretToEnd(ed);"
                      "Print(BoolToStr(FxnEditor.IsEmpty(ed)));"),
              "False");
    // The window's editor is not the script's to destroy.
    EXPECT_TRUE(
        api.Run("FxnEditor.DestroyTemporaryEditor(FxnUI.GetTopicEditorObject);").contains("ERROR"));
    EXPECT_EQ(plain(), "Hello");
    ASSERT_TRUE(frame()->Undo());
    EXPECT_EQ(plain(), "");

    // A read-only editor takes no edit from a script.
    frame()->SetIsReadOnly(true);
    api.Run("FxnEditor.InsertHyperLinkToUrl(FxnUI.GetTopicEditorObject, 'x', 'https://x.org');");
    EXPECT_EQ(plain(), "");
    frame()->SetIsReadOnly(false);
}
