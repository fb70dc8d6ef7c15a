// The editor commands of the "Table Tools" tab and the editing groups in the window, each run
// through its action on the topic editor with the focus: the nine cell alignments, the page
// break put in and taken out, paragraphs joined by line breaks. Each change is one undo step and
// marks the topic; a command that finds nothing to change leaves no step. The non-printing
// characters shown and hidden by their command, kept in the settings.
#include <QTest>

#include "core/Fxn.Cli.Options.Settings.h"
#include "platform/container/Container.h"
#include "richtext/RVItem.h"
#include "richtext/RVStyle.h"
#include "richtext/RVTable.h"
#include "richtext/view/RVEditControl.h"
#include "shell-main/MainFixture.h"
#include "shell/editor/fr_Cli_TopicEditor.h"
#include "shell/editor/u_Cli_RibbonEditing.h"
#include "shell/tree/fr_Cli_Toc.h"
#include "shell/tree/m_Cli_TreeCommands.h"

using namespace fxn;
using namespace shelltest;

namespace {

class FormatCommands : public MainWindow {
protected:
    void SetUp() override {
        MainWindow::SetUp();
        window->resize(1400, 900);
        window->activateWindow();
        newProjectWithTopics("Formats", {"Alpha"});
        window->SetCurrentIdTopic(ids["Alpha"]);
        settle();
        ASSERT_NE(frame(), nullptr);
        ASSERT_TRUE(fxn::test::focus(frame()->Editor()));
        settle();
    }
    TfrmTopicEditor* frame() { return qobject_cast<TfrmTopicEditor*>(window->CurrentFrame()); }
    TRVEditor& ed() { return *frame()->DocumentEditor(); }
    // The document's paragraphs as text: "|" starts a paragraph, "/" a line break, "^" a
    // paragraph after a page break.
    QString outline() {
        const TRVDocument& doc = ed().Document();
        QString out;
        for (int i = 0; i < doc.ItemCount(); ++i) {
            const TCustomRVItemInfo* item = doc.GetItem(i);
            if (item->PageBreakBefore())
                out += u'^';
            else if (i && item->BR())
                out += u'/';
            else if (i && item->IsParaStart())
                out += u'|';
            out += item->ItemText;
        }
        return out;
    }
    // Replaces the topic's text (a line feed starts a paragraph) and forgets the topic's
    // modification and the undo steps, as a topic just opened.
    void setText(const QString& aText) {
        ed().SelectAll();
        ed().InsertText(aText);
        frame()->Editor()->CommandDone();
        frame()->SaveContentToDb(false);
        projects().SetProjectModified(false);
        ed().ClearUndo();
        settle();
    }
    // Runs a command as the ribbon's button does; false when it was disabled.
    bool run(const char* aCommand) {
        QAction* a = action(aCommand);
        if (!a || !a->isEnabled()) return false;
        a->trigger();
        settle();
        return true;
    }
};

}  // namespace

TEST_F(FormatCommands, TheNineAlignmentsAlignTheCellAtTheCaret) {
    setText("Before");
    TFxnRibbonEditing* binder = window->findChild<TFxnRibbonEditing*>();
    ASSERT_NE(binder, nullptr);
    ASSERT_TRUE(binder->InsertGalleryTable(kFxnTableGalleryColumns + 1));  // 2 x 2
    settle();
    ASSERT_NE(ed().EditedTable(), nullptr);
    QTest::keyClicks(frame()->Editor(), "Cell");
    settle();
    // An undo puts a copy of the document back: the table is looked up each time.
    auto cell = [this](int aRow, int aCol) -> TRVTableCellData* {
        TRVDocument& doc = ed().Document();
        for (int i = 0; i < doc.ItemCount(); ++i)
            if (auto* t = dynamic_cast<TRVTableItemInfo*>(doc.GetItem(i)))
                return t->Cell(aRow, aCol);
        return nullptr;
    };
    ASSERT_EQ(ed().EditedCell(), cell(0, 0));
    const TRVStyle& style = *ed().Document().GetRVStyle();
    auto alignment = [&] {
        return style.ParaStyles.at(size_t(cell(0, 0)->GetItem(0)->ParaNo)).Alignment;
    };
    struct Case {
        const char* command;
        TRVAlignment horizontal;
        TRVCellVAlign vertical;
    } cases[] = {
        {"actnTableAlignBottomRight", rvaRight, rvcBottom},
        {"actnTableAlignTopLeft", rvaLeft, rvcTop},
        {"actnTableAlignTopCenter", rvaCenter, rvcTop},
        {"actnTableAlignTopRight", rvaRight, rvcTop},
        {"actnTableAlignCenterLeft", rvaLeft, rvcMiddle},
        {"actnTableAlignCenter", rvaCenter, rvcMiddle},
        {"actnTableAlignCenterRight", rvaRight, rvcMiddle},
        {"actnTableAlignBottomLeft", rvaLeft, rvcBottom},
        {"actnTableAlignBottomCenter", rvaCenter, rvcBottom},
    };
    for (const Case& c : cases) {
        frame()->SaveContentToDb(false);
        projects().SetProjectModified(false);
        ASSERT_TRUE(run(c.command)) << c.command;
        EXPECT_EQ(alignment(), c.horizontal) << c.command;
        EXPECT_EQ(cell(0, 0)->VAlign, c.vertical) << c.command;
        EXPECT_EQ(ed().EditedCell(), cell(0, 0)) << c.command;
        EXPECT_TRUE(projects().GetProjectModified()) << c.command;
        // The other cells keep theirs.
        EXPECT_EQ(cell(1, 1)->VAlign, rvcVDefault) << c.command;
    }
    // The same alignment again changes nothing; one undo takes the last one back.
    ASSERT_TRUE(run("actnTableAlignBottomCenter"));
    ASSERT_TRUE(frame()->Undo());
    EXPECT_EQ(alignment(), rvaLeft);
    EXPECT_EQ(cell(0, 0)->VAlign, rvcBottom);
    // A range of cells takes the alignment in each of its cells.
    ed().SetCellSelection(0, 0, 1, 1);
    ASSERT_TRUE(run("actnTableAlignCenterRight"));
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) {
            TRVTableCellData* each = cell(r, c);
            EXPECT_EQ(each->VAlign, rvcMiddle) << r << c;
            EXPECT_EQ(style.ParaStyles.at(size_t(each->GetItem(0)->ParaNo)).Alignment, rvaRight)
                << r << c;
        }
    ed().ClearCellSelection();
    // Outside a table the commands find no cell: no change, no undo step.
    ed().SetEditedCell(nullptr);
    ed().SetCaret(0, 0);
    ed().ClearUndo();
    ASSERT_TRUE(run("actnTableAlignCenter"));
    EXPECT_FALSE(ed().CanUndo());
}

TEST_F(FormatCommands, ThePageBreakCommandPutsInAndTakesOutTheBreakBeforeTheCaret) {
    struct Case {
        const char* what;
        TRVEditPosition caret;
        QString after;
    } cases[] = {
        {"before the second paragraph", {1, 3}, "First^Second|Third"},
        {"taken out again", {1, 0}, "First|Second|Third"},
        {"before the last paragraph", {2, 5}, "First|Second^Third"},
    };
    setText("First\nSecond\nThird");
    for (const Case& c : cases) {
        ed().SetCaret(c.caret.ItemNo, c.caret.Offset);
        const QString before = outline();
        ed().ClearUndo();
        projects().SetProjectModified(false);
        ASSERT_TRUE(run("actnInsertRemovePageBreak")) << c.what;
        EXPECT_EQ(outline(), c.after) << c.what;
        EXPECT_TRUE(projects().GetProjectModified()) << c.what;
        // One undo step.
        ASSERT_TRUE(frame()->Undo()) << c.what;
        EXPECT_EQ(outline(), before) << c.what;
        EXPECT_FALSE(ed().CanUndo()) << c.what;
        ASSERT_TRUE(ed().Redo()) << c.what;
        frame()->Editor()->CommandDone();
    }
}

TEST_F(FormatCommands, TheSelectedParagraphsBecomeLinesOfOne) {
    struct Case {
        const char* what;
        TRVEditPosition from, to;  // equal: no selection
        QString after;
    } cases[] = {
        {"no selection: the whole topic", {0, 0}, {0, 0}, "First/Second/Third"},
        {"the last two paragraphs", {1, 2}, {2, 3}, "First|Second/Third"},
        {"all three", {0, 0}, {2, 5}, "First/Second/Third"},
        {"inside one paragraph: no change", {1, 1}, {1, 4}, "First|Second|Third"},
    };
    for (const Case& c : cases) {
        setText("First\nSecond\nThird");
        ed().SetSelection(c.from, c.to);
        ASSERT_TRUE(run("actnConvertParagraphToLineBreaks")) << c.what;
        EXPECT_EQ(outline(), c.after) << c.what;
        const bool changed = c.after != "First|Second|Third";
        EXPECT_EQ(projects().GetProjectModified(), changed) << c.what;
        EXPECT_EQ(ed().CanUndo(), changed) << c.what;
        if (!changed) continue;
        ASSERT_TRUE(frame()->Undo()) << c.what;
        EXPECT_EQ(outline(), "First|Second|Third") << c.what;
    }
}

TEST_F(FormatCommands, TheCommandsWaitForAnEditor) {
    // Without a topic editor as the target the commands stay as they are and change nothing.
    setText("First\nSecond");
    ASSERT_TRUE(fxn::test::focus(FxnTreeCommands().TocPanel()->tvToc()));
    for (const char* command : {"actnInsertRemovePageBreak", "actnConvertParagraphToLineBreaks"})
        EXPECT_FALSE(enabled(command)) << command;
    frame()->SetIsReadOnly(true);
    ASSERT_TRUE(fxn::test::focus(frame()->Editor()));
    action("actnInsertRemovePageBreak")->trigger();
    action("actnConvertParagraphToLineBreaks")->trigger();
    action("actnTableAlignCenter")->trigger();
    settle();
    EXPECT_EQ(outline(), "First|Second");
    EXPECT_FALSE(projects().GetProjectModified());
}

TEST_F(FormatCommands, NonprintingCharactersFollowTheCommandAndStayInTheSettings) {
    auto& settings = container::ServiceLocator::global().resolve<IFxnCliOptionsSettings>();
    settings.SetShowSpecialChars(false);
    setText("One two\nThree");
    TRVEditControl* control = frame()->Editor();
    ASSERT_FALSE(control->ShowSpecialCharacters());
    EXPECT_FALSE(action("actnShowSpecialChars")->isChecked());
    for (const bool on : {true, false, true}) {
        ASSERT_TRUE(run("actnShowSpecialChars")) << on;
        EXPECT_EQ(control->ShowSpecialCharacters(), on);
        EXPECT_EQ(action("actnShowSpecialChars")->isChecked(), on);
        EXPECT_EQ(settings.GetShowSpecialChars(), on);
    }
    // Shown: the spaces and paragraph ends of the topic are marked; the topic is unchanged.
    TRVDocument& doc = ed().Document();
    EXPECT_EQ(control->SpecialMarks(doc, 0, doc.ItemCount()).size(), 3u);
    EXPECT_FALSE(projects().GetProjectModified());
    // Away from the editor the command waits and its check is cleared.
    ASSERT_TRUE(fxn::test::focus(FxnTreeCommands().TocPanel()->tvToc()));
    EXPECT_FALSE(enabled("actnShowSpecialChars"));
    EXPECT_FALSE(action("actnShowSpecialChars")->isChecked());
    settings.SetShowSpecialChars(false);
}
