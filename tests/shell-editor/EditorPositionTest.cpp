// The facade's requests for the topic editor's caret and selection reach the editor, whether the
// topic is current already or becomes current first; the editor layer places the caret at a
// point of the window's view.
#include <QTest>

#include "data/client/Fxn.Data.UI.h"
#include "editor/u_Fxn_Editor.h"
#include "richtext/RVItem.h"
#include "richtext/view/RVEditControl.h"
#include "shell-main/MainFixture.h"
#include "platform/ui/TreeList.h"
#include "shell/tree/fr_Cli_Toc.h"
#include "shell/editor/fr_Cli_TopicEditor.h"
#include "shell/tree/m_Cli_TreeCommands.h"

using namespace fxn;
using namespace shelltest;

namespace {

class EditorPosition : public MainWindow {
protected:
    void SetUp() override {
        MainWindow::SetUp();
        window->resize(1200, 800);
        window->activateWindow();
        newProjectWithTopics("Places", {"Alpha", "Beta"});
    }
    TfrmTopicEditor* editor() { return qobject_cast<TfrmTopicEditor*>(window->CurrentFrame()); }
    // Types paragraphs into a topic and leaves it, so that its content is stored.
    void write(const QString& anId, const QStringList& aParagraphs) {
        select(anId);
        ASSERT_NE(editor(), nullptr);
        TRVEditControl* control = editor()->Editor();
        ASSERT_TRUE(fxn::test::focus(control));
        for (int i = 0; i < aParagraphs.size(); ++i) {
            if (i > 0) QTest::keyClick(control, Qt::Key_Return);
            QTest::keyClicks(control, aParagraphs[i]);
        }
    }
    QString selected() { return editor()->Editor()->SelectedText(); }
    // A topic chosen in the table of contents, as the author clicks it.
    void select(const QString& anId) {
        ASSERT_TRUE(FxnTreeCommands().TocPanel()->tvToc()->FocusNode(anId));
        settle();
    }
    TFxnUI& ui() { return connection->UI(); }
};

}  // namespace

TEST_F(EditorPosition, RequestsReachTheEditorOfTheTopic) {
    write(ids["Alpha"], {"Hello wide world", "second line"});
    // A checkpoint before the second paragraph, as the anchor command leaves it.
    TRVDocument& doc = editor()->DocumentEditor()->Document();
    doc.GetItem(1)->Checkpoint = std::make_unique<TRVCPInfo>();
    doc.GetItem(1)->Checkpoint->Name = "there";
    emit editor()->Editor()->Changed();
    write(ids["Beta"], {"other"});

    // From another topic: the topic becomes current, then its editor applies the request.
    ui().SetCurrentTopicAndSelect(ids["Alpha"], 6, 4);
    settle();
    ASSERT_EQ(editor()->CurrentTopicId(), ids["Alpha"]);
    EXPECT_EQ(selected(), "wide");
    // The topic is current: at once.
    ui().SetCurrentTopicAndSelect(ids["Alpha"], 0, 5);
    EXPECT_EQ(selected(), "Hello");
    ui().SetCurrentTopicAndPlaceCursor(ids["Alpha"], 20);
    EXPECT_FALSE(editor()->DocumentEditor()->SelectionExists());
    EXPECT_EQ(editor()->DocumentEditor()->Caret(), (TRVEditPosition{1, 3}));
    ui().SetCurrentTopicAndShowCheckpoint(ids["Alpha"], "there");
    EXPECT_EQ(editor()->DocumentEditor()->Caret(), (TRVEditPosition{1, 0}));
    // Each request is used once: a later visit starts at the document's start.
    select(ids["Beta"]);
    select(ids["Alpha"]);
    EXPECT_EQ(editor()->DocumentEditor()->Caret(), (TRVEditPosition{0, 0}));
}

TEST_F(EditorPosition, MoveCaretToPlacesTheCaretAtAPointOfTheView) {
    write(ids["Alpha"], {"first paragraph", "second paragraph"});
    TRVEditControl* control = editor()->Editor();
    TRVEditor* doc = editor()->DocumentEditor();
    const QRect second = control->PositionRectangle({1, 0});
    TFxnEditor::Instance().MoveCaretTo(doc, second.center().x() + 1, second.center().y());
    EXPECT_EQ(doc->Caret().ItemNo, 1);
    EXPECT_LE(doc->Caret().Offset, 1);
    // A headless editor has no view: nothing happens.
    TRVStyle style;
    TRVDocument other(&style);
    other.AddText("x", 0, 0);
    TRVEditor headless(other);
    TFxnEditor::Instance().MoveCaretTo(&headless, 1, 1);
    EXPECT_EQ(headless.Caret(), (TRVEditPosition{0, 0}));
}
