// The find and replace window in the main window over a real project: refusals, project-wide
// and current-topic runs, replacing and saving, Abort, the messages, the results panel.
#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QListView>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include "../shell-main/MainFixture.h"
#include "data/client/Fxn.Data.LibraryItems.h"
#include "editor/u_Fxn_Editor.h"
#include "editor/u_Fxn_EditorProject.h"
#include "richtext/view/RVEditControl.h"
#include "shell/find/u_Cli_FindResults.h"
#include "shell/find/w_Cli_FindAndReplace.h"

using namespace fxn;

namespace {

// Drives the real find and replace window through its buttons and compares what the user would see
// with what the topics hold. A test first calls project(), which creates the topics, fills ids and
// leaves the first topic in the editor, and then open(), which triggers the command and fills the
// text page. After a button click, resultLines() and messages() tell what the window reported,
// shownText() reads the editor and text() reads a topic's content by its id. The helpers depend on
// ids, so a test that reopens a project must fill it again before it calls text() or select().
class FindAndReplace : public shelltest::MainWindow {
protected:
    // A project of topics with these texts (one paragraph per line; "" is an empty topic).
    void project(const QStringList& captions, const QStringList& texts, const QString& file = {}) {
        container::ServiceLocator::global()
            .resolve<IFxnCliServiceLocalization>()
            .InitLocalizationSystem();
        // A fatal assertion only leaves this helper, not the test that called it, and it compiles
        // only in a function returning void.
        ASSERT_TRUE(general->NewProject(QStringLiteral("Find"), 1033, &captions, file, false));
        shelltest::settle();
        // Topics are looked up by caption from here on, so the captions of one project must
        // differ: a second topic with the same caption would overwrite the first one's id. This
        // has to run before setText(), which needs the ids.
        for (const auto& t : connection->Topics().GetTopicList(false)) ids[t.Caption] = t.Id;
        // The two lists run in parallel, so texts needs at least as many entries as captions, with
        // "" for an empty topic.
        for (int i = 0; i < captions.size(); ++i) setText(captions[i], texts[i]);
        // The editor shows the stored texts from the next topic change on.
        select(connection->Topics().GetProjectTopic());
        select(ids.value(captions.first()));
    }
    // Writes a topic's content without touching the visible editor: a temporary editor is filled,
    // handed over as the topic's content and then destroyed. For an empty text the untouched
    // document is still handed over, so the topic gets empty content and is not merely skipped.
    void setText(const QString& caption, const QString& text) {
        TFxnEditor& e = TFxnEditor::Instance();
        TRVEditor* ed = e.CreateTemporaryEditor();
        if (!text.isEmpty()) ed->InsertText(text);
        e.SetAsTopicContent(ed, ids.value(caption));
        e.DestroyTemporaryEditor(ed);
    }
    // Loads the topic into a temporary editor by its id, so it works for topics that are not on
    // screen. The result is trimmed, so a test cannot use it to check blanks or line breaks at
    // either end.
    QString text(const QString& caption) {
        TFxnEditor& e = TFxnEditor::Instance();
        TRVEditor* ed = e.CreateTemporaryEditor();
        e.InsertTopicContent(ed, ids.value(caption));
        QString t = e.GetContentAsText(&ed->Document());
        e.DestroyTemporaryEditor(ed);
        return t.trimmed();
    }
    TwinFindAndReplace& win() {
        TwinFindAndReplace* w = FxnFindAndReplaceWindow();
        // ASSERT_NE cannot be used here, because it returns without a value and this function
        // returns a reference.
        EXPECT_NE(w, nullptr);
        return *w;
    }
    // Opens the window as the command does and fills the text page.
    TwinFindAndReplace& open(const QString& find, const QString& replace, bool project) {
        // May be called again within a test, as the library item test does to go from the project
        // to the current topic. The find page is left to the caller, so tests of patterns or
        // library items set pcFind after this call.
        action("actnSearchFindAndReplace")->trigger();
        shelltest::settle();
        TwinFindAndReplace& w = win();
        w.edFindText->setPlainText(find);
        w.edReplace->setPlainText(replace);
        (project ? w.rbEntireProject : w.rbCurrentDocument)->setChecked(true);
        return w;
    }
    QStringList resultLines() {
        QStringList out;
        TFxnFindResultsModel* m = FxnFindResults();
        // The model pointer is tested before each rowCount() call, so without a model the result
        // is an empty list. Row 0 is the heading, and the hits start at row 1.
        for (int r = 0; m && r < m->rowCount(); ++r)
            out << m->data(m->index(r), Qt::DisplayRole).toString();
        return out;
    }
    // The text of the topic in the editor.
    static QString shownText(TRVEditControl& aControl) {
        return TFxnEditor::Instance().GetContentAsText(&aControl.Editor()->Document()).trimmed();
    }
    // Tests clear shown just before the step they check. Comparing the whole list then also fails
    // when a second, unexpected message appears.
    QStringList messages() {
        QStringList out;
        for (const auto& s : shown) out << s.Msg;
        return out;
    }
};

}  // namespace

TEST_F(FindAndReplace, RefusalsOfTheInput) {
    project({"One"}, {"cat"});
    TwinFindAndReplace& w = open("", "", false);
    struct Case {
        int page;
        bool project;
        bool topic;
        const char* message;
    } cases[] = {
        {0, false, true, "The text to find is empty. Specify which text to find."},
        {1, false, true,
         "The regular expression to find is empty. Specify which regular expression to find."},
        {2, false, true, "No library items have been selected. Select a library item to find."},
    };
    for (const Case& c : cases) {
        shown.clear();
        w.pcFind->setCurrentIndex(c.page);
        // The three find inputs are still untouched here, so each page refuses for its own reason.
        // The text field is filled only after this loop.
        w.btnFindAll->click();
        EXPECT_EQ(messages(), QStringList{QString::fromUtf8(c.message)}) << c.page;
    }
    // The project topic is no topic to search in the current-document scope.
    shown.clear();
    w.pcFind->setCurrentIndex(0);
    // With a text to find on the text page, the refusal below can only come from the selected
    // topic and not from an empty input.
    w.edFindText->setPlainText(QStringLiteral("cat"));
    select(connection->Topics().GetProjectTopic());
    w.btnFindNext->click();
    EXPECT_EQ(messages(), QStringList{QStringLiteral(
                              "No topic is currently selected or the topic does not contain any "
                              "content. Select a topic with content to perform the search.")});
    // Search forward is enabled on the text page only; elsewhere it is checked.
    w.cbSearchForward->setChecked(false);
    // The box was cleared on the text page, so finding it checked now shows that the page change
    // itself set it.
    w.pcFind->setCurrentIndex(1);
    EXPECT_FALSE(w.cbSearchForward->isEnabled());
    EXPECT_TRUE(w.cbSearchForward->isChecked());
    w.pcFind->setCurrentIndex(0);
    EXPECT_TRUE(w.cbSearchForward->isEnabled());
}

TEST_F(FindAndReplace, FindAllOverTheProjectSkipsAnEmptyTopic) {
    project({"One", "Two", "Three"}, {"a cat\nanother cat", "", "cat"});
    TwinFindAndReplace& w = open("cat", "", true);
    w.btnFindAll->click();
    shelltest::settle();
    // Lines and columns count from 1, and the column is the position just after the match. In "a
    // cat" the match covers characters 3 to 5, which gives column 6; "another cat" has 11
    // characters, which gives 12. The empty topic "Two" adds no line.
    EXPECT_EQ(resultLines(), (QStringList{"Search results: 3 items found...",
                                          "... in topic \"One\" at Line: 1 - Column: 6",
                                          "... in topic \"One\" at Line: 2 - Column: 12",
                                          "... in topic \"Three\" at Line: 1 - Column: 4"}));
    EXPECT_EQ(w.pbProgress->maximum(), 3);
    // A run that ends normally with hits hides the window. The pattern error test below expects
    // the opposite for a run that fails.
    EXPECT_FALSE(w.isVisible());
    // Locate works on result lines only; Clear results empties the list.
    EXPECT_FALSE(enabled("actnSearchLocate"));
    // Row 0 is the heading and belongs to no topic, so Locate stays disabled; row 3 is the hit in
    // "Three".
    FxnFindResults()->SetCurrentRow(0);
    EXPECT_FALSE(enabled("actnSearchLocate"));
    FxnFindResults()->SetCurrentRow(3);
    EXPECT_TRUE(enabled("actnSearchLocate"));
    action("actnSearchLocate")->trigger();
    shelltest::settle();
    EXPECT_EQ(window->CurrentIdTopic(), ids.value("Three"));
    auto* control = window->findChild<TRVEditControl*>();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->SelectedText(), QStringLiteral("cat"));
    // The second hit of the first topic, in its second paragraph.
    FxnFindResults()->SetCurrentRow(2);
    action("actnSearchLocate")->trigger();
    shelltest::settle();
    EXPECT_EQ(window->CurrentIdTopic(), ids.value("One"));
    EXPECT_EQ(control->SelectedText(), QStringLiteral("cat"));
    int start = 0, length = 0;
    RVSelectionLinear(*control->Editor(), start, length);
    // The linear position counts the paragraph break as one character: 5 for "a cat", 1 for the
    // break and 8 for "another " make 14. A start of 2 would mean that the first hit was selected
    // instead.
    EXPECT_EQ(start, 14);
    EXPECT_TRUE(enabled("actnSearchClearResults"));
    action("actnSearchClearResults")->trigger();
    EXPECT_EQ(FxnFindResults()->rowCount(), 0);
    EXPECT_FALSE(enabled("actnSearchClearResults"));
}

TEST_F(FindAndReplace, ReplaceAllIsSavedAndReadBack) {
    const QString file = path("replaced.fxn");
    // The replacement contains the search text, so a run that searched its own insertions again
    // would not give these results. "Cat" is also a match because case is ignored here, and the
    // replacement goes in exactly as typed.
    project({"One", "Two"}, {"the cat sat", "cat and Cat"}, file);
    TwinFindAndReplace& w = open("cat", "cat cat", true);
    w.btnReplaceAll->click();
    shelltest::settle();
    // One heading, one hit in "One" and two in "Two".
    EXPECT_EQ(FxnFindResults()->rowCount(), 4);
    projects().SaveProject();
    projects().CloseProject();
    shelltest::settle();
    ASSERT_TRUE(general->OpenProject(file, true, false));
    shelltest::settle();
    // The project was closed and opened again, so ids is filled from the topics now loaded before
    // text() uses it.
    for (const auto& t : connection->Topics().GetTopicList(false)) ids[t.Caption] = t.Id;
    EXPECT_EQ(text("One"), QStringLiteral("the cat cat sat"));
    EXPECT_EQ(text("Two"), QStringLiteral("cat cat and cat cat"));
}

// A saved project changed only by Replace All: it has changes to save, Save is offered, and
// the saved file holds the replacements.
TEST_F(FindAndReplace, ReplaceAllOfASavedProjectMarksItChanged) {
    const QString file = path("saved.fxn");
    project({"One", "Two"}, {"the cat sat", "a dog"}, file);
    projects().SaveProject();
    shelltest::settle();
    // The project must start out unmodified, otherwise the modified flag checked after the run
    // would prove nothing about Replace All.
    ASSERT_FALSE(projects().GetProjectModified());
    // The topic in the editor has no match: only a stored copy changes.
    select(ids.value("Two"));
    TwinFindAndReplace& w = open("cat", "lynx", true);
    w.btnReplaceAll->click();
    shelltest::settle();
    EXPECT_TRUE(projects().GetProjectModified());
    EXPECT_TRUE(enabled("actnSave"));
    action("actnSave")->trigger();
    shelltest::settle();
    projects().CloseProject();
    shelltest::settle();
    ASSERT_TRUE(general->OpenProject(file, true, false));
    shelltest::settle();
    for (const auto& t : connection->Topics().GetTopicList(false)) ids[t.Caption] = t.Id;
    EXPECT_EQ(text("One"), QStringLiteral("the lynx sat"));
}

// A pattern's groups go back into the replacement, in the topic in the editor and in the
// stored ones; the editor's topic takes the whole run back with one Undo.
TEST_F(FindAndReplace, PatternGroupsAreReplacedAndTheEditorsTopicUndone) {
    project({"One", "Two"}, {"tea 3 EUR, cake 12 EUR", "5 EUR"});
    select(ids.value("One"));
    auto* control = window->findChild<TRVEditControl*>();
    ASSERT_NE(control, nullptr);
    TwinFindAndReplace& w = open("", "EUR \\1", true);
    w.pcFind->setCurrentIndex(1);
    w.edFindRegEx->setPlainText(QStringLiteral("([0-9]+) EUR"));
    w.btnReplaceAll->click();
    shelltest::settle();
    // The heading plus two hits in "One" and one in "Two".
    EXPECT_EQ(FxnFindResults()->rowCount(), 1 + 3);
    EXPECT_EQ(shownText(*control), QStringLiteral("tea EUR 3, cake EUR 12"));
    EXPECT_EQ(text("One"), QStringLiteral("tea EUR 3, cake EUR 12"));
    EXPECT_EQ(text("Two"), QStringLiteral("EUR 5"));
    EXPECT_TRUE(projects().GetProjectModified());
    // The run made two replacements in this topic, and this single Undo must take back both. Undo
    // goes straight to the editor, so CommandDone() follows it, as it does after the other direct
    // edits in these tests.
    control->Editor()->Undo();
    control->CommandDone();
    EXPECT_EQ(shownText(*control), QStringLiteral("tea 3 EUR, cake 12 EUR"));

    // The other replacements of the pattern's groups, one step at a time in the editor.
    struct Case {
        // In the strings as the window gets them, \1 is the digits and \0 the whole match, so \1\1
        // turns "3 EUR" into "33". The pattern has no second group, so \2 gives nothing, and a
        // doubled backslash gives one: \2\\x becomes \x. An unknown escape such as \q stays as it
        // is. The results are C++ literals too, so their backslashes are doubled as well.
        const char* replacement;
        const char* result;
    } cases[] = {
        {"\\1\\1", "tea 33, cake 12 EUR"},
        {"[\\0]", "tea [3 EUR], cake 12 EUR"},
        {"\\2\\\\x", "tea \\x, cake 12 EUR"},
        {"\\q", "tea \\q, cake 12 EUR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.replacement);
        w.rbCurrentDocument->setChecked(true);
        w.edReplace->setPlainText(QString::fromUtf8(c.replacement));
        // From the start of the text Find Next selects "3 EUR", and Replace changes only that
        // match, so "cake 12 EUR" stays in each result. The Undo at the end of the round restores
        // the text for the next case.
        control->Editor()->SetCaret(0, 0);
        w.btnFindNext->click();
        w.btnReplace->click();
        EXPECT_EQ(shownText(*control), QString::fromUtf8(c.result));
        control->Editor()->Undo();
        control->CommandDone();
    }
}

TEST_F(FindAndReplace, TypingAfterTheShowSurvivesAReplaceAllOfTheTopic) {
    project({"One"}, {"cat"});
    TwinFindAndReplace& w = open("cat", "dog", false);
    auto* control = window->findChild<TRVEditControl*>();
    ASSERT_NE(control, nullptr);
    ASSERT_NE(control->Editor(), nullptr);
    control->Editor()->SetCaret(0, 3);
    // Typed after the window was opened, so the topic now reads "cat and cat". A run over a copy
    // taken when the window opened would lose the typed words; the expected "dog and dog" needs
    // both the old and the new match.
    control->Editor()->InsertText(QStringLiteral(" and cat"));
    control->CommandDone();
    w.btnReplaceAll->click();
    shelltest::settle();
    EXPECT_EQ(text("One"), QStringLiteral("dog and dog"));
}

TEST_F(FindAndReplace, FindNextWalksTheTopicsAndEnds) {
    project({"One", "Two"}, {"cat", "x cat"});
    TwinFindAndReplace& w = open("cat", "", true);
    // The first click stays in "One", the second moves on to "Two", and the third finds nothing
    // more and reports the end exactly once.
    w.btnFindNext->click();
    EXPECT_EQ(window->CurrentIdTopic(), ids.value("One"));
    w.btnFindNext->click();
    shelltest::settle();
    EXPECT_EQ(window->CurrentIdTopic(), ids.value("Two"));
    shown.clear();
    w.btnFindNext->click();
    shelltest::settle();
    EXPECT_EQ(messages(), QStringList{"Folionix has finished searching the project."});
    // The count of lengthy searches must be back at zero once the walk has ended.
    EXPECT_EQ(w.Logic().LengthySearchCount(), 0);
    // Replace with a selection that is no match replaces it, then selects the next match.
    select(ids.value("Two"));
    auto* control = window->findChild<TRVEditControl*>();
    // Selects the "x" of "x cat". Replace turns it into "y", giving "y cat", and then selects the
    // next "cat", which starts at position 2 and is 3 characters long.
    control->Editor()->SetSelection({0, 0}, {0, 1});
    w.edReplace->setPlainText(QStringLiteral("y"));
    w.rbCurrentDocument->setChecked(true);
    w.btnReplace->click();
    int start = 0, length = 0;
    RVSelectionLinear(*control->Editor(), start, length);
    EXPECT_EQ(start, 2);
    EXPECT_EQ(length, 3);
}

TEST_F(FindAndReplace, AbortStopsAProjectRun) {
    project({"One", "Two", "Three"}, {"cat", "cat", "cat"});
    TwinFindAndReplace& w = open("cat", "", true);
    // The button reads Abort while the run lets events run after the first topic.
    QString caption;
    // The timer is queued before the click, so it can fire only when the run itself lets events
    // through. If the run never did, the lambda would run after it, when the button no longer
    // reads Abort. The same button serves as Close and Abort, so the click inside stops the run.
    QTimer::singleShot(0, &w, [&] {
        caption = w.btnClose->text();
        w.btnClose->click();
    });
    w.btnFindAll->click();
    shelltest::settle();
    EXPECT_EQ(caption, QStringLiteral("Abort"));
    // Subtracting the heading leaves the number of hits. Only "fewer than all three" is checked,
    // not how far the run got.
    EXPECT_LT(FxnFindResults()->rowCount() - 1, 3);
    EXPECT_EQ(w.btnClose->text(), QStringLiteral("Close"));
    EXPECT_TRUE(w.btnFindAll->isEnabled());
}

TEST_F(FindAndReplace, PatternErrorsAreToldAndTheResultsSoFarShown) {
    project({"One", "Two"}, {"b", QString(40, QLatin1Char('a')) + QStringLiteral("b")});
    TwinFindAndReplace& w = open("", "", true);
    w.pcFind->setCurrentIndex(1);
    // "One" matches through ^b. In "Two" the 40 letters a are followed by b, so the end anchor
    // fails and the nested repeats try a number of splits that doubles with each letter, until the
    // regular expression engine gives up. The hit found before the error is kept: heading plus one
    // line.
    w.edFindRegEx->setPlainText(QStringLiteral("^b|(a+)+$"));
    w.btnFindAll->click();
    shelltest::settle();
    EXPECT_EQ(messages(), QStringList{"The regular expression is too complex to search the topic "
                                      "\"Two\"."});
    EXPECT_EQ(FxnFindResults()->rowCount(), 2);
    EXPECT_TRUE(w.isVisible());
    shown.clear();
    w.edFindRegEx->setPlainText(QStringLiteral("("));
    w.btnFindNext->click();
    // Must be fatal, because first() on an empty list is invalid. Only part of the message is
    // compared: the words that the regular expression engine supplies for an unclosed group.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(messages().first().contains(QStringLiteral("missing closing parenthesis")));
    w.close();
}

TEST_F(FindAndReplace, LibraryItemsInTextAndCellsAreFoundOnceAndReplaced) {
    project({"One"}, {""});
    IFxnEditorProject& p = *FxnEditorProject();
    const QString code =
        p.CreateItem(QStringLiteral("Code"), fxnLibHtmlCode, kFxnLibSourceIncluded, {}, "<b>x</b>");
    const QString other = p.CreateItem(QStringLiteral("Other"), fxnLibHtmlCode,
                                       kFxnLibSourceIncluded, {}, "<i>y</i>");
    // The item once in the text and once in a table cell.
    TFxnEditor& e = TFxnEditor::Instance();
    TRVEditor* ed = e.CreateTemporaryEditor();
    ed->InsertText(QStringLiteral("a "));
    e.InsertLibraryItem(ed, code, false);
    ed->InsertText(QStringLiteral("\n"));
    ASSERT_TRUE(ed->InsertTable(1, 2));
    // The same item is inserted with its id in lower case, so the search has to compare ids
    // without regard to case to find both places.
    e.InsertLibraryItem(ed, code.toLower(), false);
    e.SetAsTopicContent(ed, ids.value("One"));
    e.DestroyTemporaryEditor(ed);
    // Leaving the topic and coming back makes the editor load the content just stored, as
    // project() does at its end.
    select(connection->Topics().GetProjectTopic());
    select(ids.value("One"));

    TwinFindAndReplace& w = open("", "", true);
    w.pcFind->setCurrentIndex(2);
    w.pcReplace->setCurrentIndex(1);
    auto pick = [](QTreeWidget* tree, const QString& caption) {
        // MatchRecursive alone means an exact match at every level of the tree. The caption must
        // occur exactly once, so the picked item is not in doubt.
        const QList<QTreeWidgetItem*> items = tree->findItems(caption, Qt::MatchRecursive);
        ASSERT_EQ(items.size(), 1);
        tree->setCurrentItem(items.first());
    };
    pick(w.tvFindLibraryItems, QStringLiteral("Code"));
    w.btnFindAll->click();
    shelltest::settle();
    EXPECT_EQ(FxnFindResults()->rowCount(), 3);
    // Single steps find the one in the cell too, and then end.
    open("", "", false);
    w.pcFind->setCurrentIndex(2);
    pick(w.tvFindLibraryItems, QStringLiteral("Code"));
    shown.clear();
    // Two silent clicks stand for the item in the text and the one in the cell. A third hit, or a
    // cell that was skipped, would shift the closing message to another click.
    for (int i = 0; i < 2; ++i) w.btnFindNext->click();
    EXPECT_TRUE(shown.empty());
    w.btnFindNext->click();
    EXPECT_EQ(messages(), QStringList{"Folionix has finished searching the project."});
    // Replace All puts the other item in both places.
    w.pcReplace->setCurrentIndex(1);
    pick(w.tvReplaceLibraryItems, QStringLiteral("Other"));
    w.btnReplaceAll->click();
    shelltest::settle();
    TRVEditor* back = e.CreateTemporaryEditor();
    e.InsertTopicContent(back, ids.value("One"));
    QStringList used = e.GetUsedLibraryItems(&back->Document());
    e.DestroyTemporaryEditor(back);
    // Ids may come back in either case, so they are brought to upper case before duplicates are
    // dropped. One id remaining, that of "Other", means that no use of "Code" is reported any
    // more.
    for (QString& id : used) id = id.toUpper();
    used.removeDuplicates();
    EXPECT_EQ(used, QStringList{other.toUpper()});
}
