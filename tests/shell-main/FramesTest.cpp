// The frames of the editor panel in the main window over a real project: the topic editor
// follows the current topic, edits its content and stores it back; the project options frame
// shows and writes the project's settings; Ctrl+K takes a keyword from the editor.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>

#include "MainFixture.h"
#include "core/Fxn.Cli.FormBroadcast.h"
#include "core/Fxn.Cli.Services.Localization.h"
#include "platform/container/Container.h"
#include "data/client/Fxn.Data.Keywords.h"
#include "data/client/Fxn.Data.Meta.h"
#include "data/client/Fxn.Data.Status.h"
#include "data/client/Fxn.Data.Tags.h"
#include "data/client/Fxn.Data.TopicsKeywords.h"
#include "editor/u_Fxn_EditorHelper.h"
#include "richtext/RVFStream.h"
#include "richtext/RVStyle.h"
#include "richtext/RVTable.h"
#include "richtext/view/RVEditControl.h"
#include "shell/options/fr_Cli_ProjectOptions.h"
#include "shell/editor/fr_Cli_TopicEditor.h"
#include "shell/main/fr_Cli_Welcome.h"

using namespace fxn;
using namespace shelltest;

namespace {

// Paragraphs of a document joined by "|".
QString paragraphs(const TRVDocument& doc) {
    QString out;
    for (int i = 0; i < doc.ItemCount(); ++i) {
        // An item that continues a paragraph is joined without a bar, and the first item never
        // gets one. The items "See ", "Alpha.A" and a new paragraph "See nothing" give "See
        // Alpha.A|See nothing". The texts in a table's cells are not gone into.
        if (i > 0 && doc.GetItem(i)->IsParaStart()) out += u'|';
        out += doc.GetItem(i)->ItemText;
    }
    return out;
}

class Frames : public MainWindow {
protected:
    void SetUp() override {
        MainWindow::SetUp();
        window->resize(1200, 800);
        // The typing tests need the keyboard focus in the editor, so the window is made active
        // first. The tab before "Alpha.A" makes that topic a child of "Alpha", as the breadcrumbs
        // below show.
        window->activateWindow();
        newProjectWithTopics("Frames", {"Alpha", "\tAlpha.A", "Beta"});
    }
    // Asked anew on each call because the current frame changes with the selected topic. It is
    // null while another kind of frame is shown, so the tests assert it before they use it.
    TfrmTopicEditor* editor() { return qobject_cast<TfrmTopicEditor*>(window->CurrentFrame()); }
    TfrmProjectOptions* options() {
        return qobject_cast<TfrmProjectOptions*>(window->CurrentFrame());
    }
    // The stored content of a topic, as paragraphs ("<none>" when nothing is stored).
    QString stored(const QString& anId) {
        std::unique_ptr<QBuffer> content = connection->Topics().GetTopicContent(anId);
        if (!content || content->size() == 0) return QStringLiteral("<none>");
        // The document keeps a pointer to the style, so the style is declared first and destroyed
        // last.
        TRVStyle style;
        TRVDocument doc(&style);
        EXPECT_TRUE(LoadRVFFromStream(doc, *content));
        return paragraphs(doc);
    }
    void type(const char* aText) {
        TRVEditControl* control = editor()->Editor();
        // A failed ASSERT leaves this helper, not the test: nothing is typed and the test's next
        // comparison fails.
        ASSERT_TRUE(fxn::test::focus(control));
        QTest::keyClicks(control, QString::fromUtf8(aText));
    }
    QString meta(const char* aKey) {
        // The fallback tells a key that was never stored from one stored as an empty string.
        return connection->ProjectsMeta().GetItemMetaStringValue(
            projects().GetProjectId(), QLatin1String(aKey), QStringLiteral("<absent>"));
    }
};

}  // namespace

TEST_F(Frames, TheTopicEditorEditsTheCurrentTopicAndStoresItWhenLeft) {
    select(ids["Alpha"]);
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->CurrentTopicId(), ids["Alpha"]);
    EXPECT_EQ(editor()->ShownPage(), 0);
    EXPECT_EQ(editor()->BreadcrumbCaptions(), (QStringList{"Frames", "Alpha"}));
    // A topic without content opens as one empty paragraph in the style "Normal".
    ASSERT_EQ(editor()->DocumentEditor()->Document().ItemCount(), 1);
    const TRVStyle& style = *editor()->DocumentEditor()->Document().GetRVStyle();
    const TRVStyleTemplate* normal = style.StyleTemplates.NormalStyleTemplate();
    // The paragraph is compared when the style set has a normal template; without one there is
    // nothing to compare it with.
    if (normal)
        EXPECT_EQ(style.ParaStyles[editor()->DocumentEditor()->Document().GetItem(0)->ParaNo]
                      .StyleTemplateId,
                  normal->Id);
    type("Hello");
    QTest::keyClick(editor()->Editor(), Qt::Key_Return);
    type("World");
    EXPECT_TRUE(editor()->ContentModified());
    EXPECT_TRUE(projects().GetProjectModified());
    // The typed text is still in the editor alone. The project already counts as modified, so the
    // unsaved edit isn't overlooked on closing.
    EXPECT_EQ(stored(ids["Alpha"]), "<none>");
    // Leaving the topic stores it; a topic visited without changes stores nothing.
    select(ids["Alpha.A"]);
    EXPECT_EQ(stored(ids["Alpha"]), "Hello|World");
    EXPECT_EQ(editor()->BreadcrumbCaptions(), (QStringList{"Frames", "Alpha", "Alpha.A"}));
    select(ids["Beta"]);
    EXPECT_EQ(stored(ids["Alpha.A"]), "<none>");
    select(ids["Alpha"]);
    EXPECT_EQ(paragraphs(editor()->DocumentEditor()->Document()), "Hello|World");
    // A save stores the topic being edited; the reopened project has it.
    QTest::keyClick(editor()->Editor(), Qt::Key_End, Qt::ControlModifier);
    type("!");
    const QString file = path("frames.fxn");
    // The project has no file yet, so the save asks for one; the answer has to be ready before the
    // command runs.
    answerFileDialog(file);
    action("actnSave")->trigger();
    EXPECT_FALSE(projects().GetProjectModified());
    // The topic was not left this time, so the "!" can have come into the store only through the
    // save.
    EXPECT_EQ(stored(ids["Alpha"]), "Hello|World!");
    action("actnClose")->trigger();
    settle();
    EXPECT_EQ(window->CurrentFrame(), window->WelcomeFrame());
    ASSERT_TRUE(general->OpenProject(file, true, false));
    settle();
    // Read before a topic is selected, so the text comes from the reopened file and not from an
    // editor.
    EXPECT_EQ(stored(ids["Alpha"]), "Hello|World!");
    select(ids["Alpha"]);
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(paragraphs(editor()->DocumentEditor()->Document()), "Hello|World!");
}

TEST_F(Frames, UndoAndRedoTakeBackEachEditAndTheirCommandsFollowTheState) {
    select(ids["Alpha"]);
    ASSERT_NE(editor(), nullptr);
    TRVEditControl* control = editor()->Editor();
    ASSERT_TRUE(fxn::test::focus(control));
    settle();
    // The style number of the untouched paragraph is the measure for text() below: "#" appears as
    // soon as the first paragraph's number differs from it.
    const int normalPara = editor()->DocumentEditor()->Document().GetItem(0)->ParaNo;
    // The text, "#" before it once the first paragraph left its style.
    auto text = [&] {
        const TRVDocument& doc = editor()->DocumentEditor()->Document();
        return (doc.GetItem(0)->ParaNo != normalPara ? QStringLiteral("#") : QString()) +
               paragraphs(const_cast<TRVDocument&>(doc));
    };
    // Returns an action to run later as a step. The key and modifiers are captured by value
    // because the parameters are gone by then; a second pair of brackets, as in the paste step,
    // runs the action at once.
    auto key = [&](Qt::Key aKey, Qt::KeyboardModifiers aMods = Qt::NoModifier) {
        return [this, control, aKey, aMods] {
            QTest::keyClick(control, aKey, aMods);
            settle();
        };
    };
    const auto ctrl = Qt::ControlModifier;
    struct Step {
        const char* name;
        std::function<void()> act;
        const char* text;
        bool canUndo, canRedo;
    };
    // The steps are one sequence: each starts from the text and history the step before left, so
    // none can be moved or dropped alone. After Backspace gives "Hell", the undo returns "Hello"
    // with both commands on, since the typing can still be taken back and the deletion made again.
    const std::vector<Step> steps = {
        {"nothing to take back yet", [] {}, "", false, false},
        {"typing", [&] { type("Hello"); }, "Hello", true, false},
        {"Ctrl+Z takes the whole run back", key(Qt::Key_Z, ctrl), "", false, true},
        {"Ctrl+Y types it again", key(Qt::Key_Y, ctrl), "Hello", true, false},
        {"Backspace", key(Qt::Key_Backspace), "Hell", true, false},
        {"the command takes it back", [&] { action("rvActionUndo")->trigger(); }, "Hello", true,
         true},
        {"Ctrl+Shift+Z makes it again", key(Qt::Key_Z, ctrl | Qt::ShiftModifier), "Hell", true,
         false},
        {"a paste is a step of its own",
         [&] {
             // Starts from "Hell": all of it is copied, the caret goes to the end, "o" makes
             // "Hello" and the paste makes "HelloHell". The next step must take back those last
             // four letters and keep the "o".
             key(Qt::Key_A, ctrl)();
             key(Qt::Key_C, ctrl)();
             key(Qt::Key_End, ctrl)();
             type("o");
             key(Qt::Key_V, ctrl)();
         },
         "HelloHell", true, false},
        {"taking the paste back leaves the typing", key(Qt::Key_Z, ctrl), "Hello", true, true},
        {"a style shortcut", key(Qt::Key_1, ctrl | Qt::AltModifier), "#Hello", true, false},
        {"taking the style back", [&] { action("rvActionUndo")->trigger(); }, "Hello", true, true},
        {"the command makes it again", [&] { action("rvActionRedo")->trigger(); }, "#Hello", true,
         false},
        {"a read-only editor takes nothing back",
         [&] {
             // Read-only switches both commands off although there is a history, and Ctrl+Z leaves
             // "#Hello" as it is.
             editor()->SetIsReadOnly(true);
             key(Qt::Key_Z, ctrl)();
         },
         "#Hello", false, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        EXPECT_EQ(text(), QString::fromUtf8(s.text));
        EXPECT_EQ(enabled("rvActionUndo"), s.canUndo);
        EXPECT_EQ(enabled("rvActionRedo"), s.canRedo);
    }
    editor()->SetIsReadOnly(false);
    // The history outlived the read-only state: the step taken back now is the style, so the "#"
    // goes and the text stays.
    EXPECT_TRUE(editor()->Undo());
    EXPECT_EQ(text(), "Hello");
    // What was taken back is what the topic stores; another topic starts without history.
    select(ids["Beta"]);
    EXPECT_EQ(stored(ids["Alpha"]), "Hello");
    // The focus is put back into the editor, so that a disabled undo command means an empty
    // history and not a focus elsewhere.
    control->setFocus();
    EXPECT_FALSE(enabled("rvActionUndo"));
    EXPECT_FALSE(editor()->Undo());
}

TEST_F(Frames, AnEditedTopicKeepsItsStylesTablesAndLinks) {
    // Stored content with a bold style, a link, a paragraph and a table of two cells.
    TRVStyle style;
    style.TextStyles.push_back(style.TextStyles[0]);
    style.TextStyles.back().Style.Include(fsBold);
    // The new style is the last in the list, so its number is the size less one. Items refer to
    // styles by this number.
    const int bold = int(style.TextStyles.size()) - 1;
    style.TextStyles.push_back(style.TextStyles[0]);
    style.TextStyles.back().Jump = true;
    style.TextStyles.back().Color = 0x00FF0000;
    const int link = int(style.TextStyles.size()) - 1;
    // Stored and read back as the program's editors do (their styles in the stream, merged on
    // reading).
    TRVDocument doc(&style);
    TFxnEditorHelper::SetupEditorProperties(doc);
    doc.AddText("Bold start", bold, 0);
    // A paragraph number of -1 continues the current paragraph, while 0 starts a new one in
    // paragraph style 0. The link therefore stands in the same paragraph as "Bold start".
    doc.AddText("a link", link, -1).Tag = "urltopic,https://example.org,";
    auto table = std::make_unique<TRVTableItemInfo>(&doc, 1, 2);
    table->Cell(0, 0)->GetItem(0)->ItemText = "left";
    table->Cell(0, 1)->GetItem(0)->ItemText = "right";
    // The document takes over the table and the local pointer is empty afterwards, so the cells
    // are filled before this line.
    doc.AddItem(std::move(table), 0);
    doc.AddText("after", 0, 0);
    QByteArray bytes = SaveRVFToBytes(doc);
    // The buffer reads from bytes without a copy of its own, so bytes has to live until the
    // content is stored.
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    // Stored before Beta is selected, so the editor loads this content when the topic opens.
    connection->Topics().SetTopicContent(ids["Beta"], &in);
    select(ids["Beta"]);
    ASSERT_NE(editor(), nullptr);
    // One character typed at the end, then the topic is left.
    QTest::keyClick(editor()->Editor(), Qt::Key_End, Qt::ControlModifier);
    // One edit is what makes the editor write the topic when it is left. Without it the stored
    // bytes would stay untouched, and the comparison below would say nothing about the editor's
    // own loading and saving.
    type("!");
    select(ids["Alpha"]);
    std::unique_ptr<QBuffer> content = connection->Topics().GetTopicContent(ids["Beta"]);
    ASSERT_TRUE(content);
    // Reading may number the styles differently, so the checks below go through each item's
    // StyleNo in this list and not through bold and link from above.
    TRVStyle readStyle;
    TRVDocument read(&readStyle);
    TFxnEditorHelper::SetupEditorProperties(read);
    ASSERT_TRUE(LoadRVFFromStream(read, *content));
    // The bold text, the link, the table and the last paragraph. The indexes below rely on this
    // count, so a different one ends the test.
    ASSERT_EQ(read.ItemCount(), 4);
    EXPECT_EQ(read.GetItem(0)->ItemText, "Bold start");
    EXPECT_TRUE(readStyle.TextStyles[read.GetItem(0)->StyleNo].Style.Has(fsBold));
    EXPECT_EQ(read.GetItem(1)->Tag, "urltopic,https://example.org,");
    EXPECT_TRUE(readStyle.TextStyles[read.GetItem(1)->StyleNo].Jump);
    EXPECT_EQ(readStyle.TextStyles[read.GetItem(1)->StyleNo].Color, 0x00FF0000);
    auto* readTable = dynamic_cast<TRVTableItemInfo*>(read.GetItem(2));
    ASSERT_NE(readTable, nullptr);
    EXPECT_EQ(readTable->Cell(0, 0)->GetItem(0)->ItemText, "left");
    EXPECT_EQ(readTable->Cell(0, 1)->GetItem(0)->ItemText, "right");
    EXPECT_EQ(read.GetItem(3)->ItemText, "after!");
}

TEST(TopicEditorNavigation, LinksLeadThroughTheTopicsInOrder) {
    // A (B, hidden C, D), E: ids are the captions, the parent of A and E is the root "R".
    std::vector<TFxnTopicsInfo> order;
    for (const char* id : {"A", "B", "C", "D", "E"}) {
        TFxnTopicsInfo t;
        t.Id = t.Caption = QLatin1String(id);
        // C is the hidden topic: "next" from B has to pass over it to D, and "previous" from D
        // back to B.
        t.Visibility = t.Id == "C" ? 1 : 0;
        order.push_back(t);
    }
    // Each id besides A and E gets A as its parent. This holds for X too, which is not in the list
    // at all and so must lead nowhere.
    const auto parentOf = [](const QString& id) {
        return id == "A" || id == "E" ? QStringLiteral("R") : QStringLiteral("A");
    };
    // "next" walks the whole order, while "next" with "sibling" stays under one parent: from A it
    // passes over the children to E, and from D it finds nothing although E follows. There is no
    // wrapping at either end. "default" without a default topic stays on the current one, and
    // "Next" shows that case doesn't matter.
    const struct {
        const char* current;
        const char* defaultTopic;
        const char* where;
        const char* param2;
        const char* expected;
    } cases[] = {
        {"B", "", "default", "", "B"},    {"B", "E", "default", "", "E"},
        {"D", "", "first", "", "A"},      {"B", "", "last", "", "E"},
        {"D", "", "parent", "", "A"},     {"B", "", "next", "", "D"},
        {"D", "", "previous", "", "B"},   {"E", "", "next", "", ""},
        {"A", "", "previous", "", ""},    {"A", "", "next", "sibling", "E"},
        {"D", "", "next", "sibling", ""}, {"B", "", "Next", "", "D"},
        {"B", "", "elsewhere", "", ""},   {"X", "", "next", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TFxnTopicEditorLogic::NavigationTarget(
                      order, parentOf, QLatin1String(c.current), QLatin1String(c.defaultTopic),
                      QLatin1String(c.where), QLatin1String(c.param2)),
                  QString::fromLatin1(c.expected))
            << c.current << " " << c.where << " " << c.param2;
}

TEST_F(Frames, CtrlClickFollowsATopicLink) {
    TRVStyle style;
    style.TextStyles.push_back(style.TextStyles[0]);
    style.TextStyles.back().Jump = true;
    const int link = int(style.TextStyles.size()) - 1;
    TRVDocument doc(&style);
    TFxnEditorHelper::SetupEditorProperties(doc);
    doc.AddText("See ", 0, 0);
    doc.AddText("Alpha.A", link, -1).Tag = QStringLiteral("topiclink,%1,,").arg(ids["Alpha.A"]);
    // A link whose tag has the right form but an id that no topic has. The 0 starts a new
    // paragraph, so it can be clicked apart from the working link.
    doc.AddText("See nothing", link, 0).Tag = "topiclink,NOSUCHTOPIC,,";
    QByteArray bytes = SaveRVFToBytes(doc);
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    connection->Topics().SetTopicContent(ids["Beta"], &in);
    select(ids["Beta"]);
    ASSERT_NE(editor(), nullptr);
    TRVEditControl* control = editor()->Editor();
    TRVDocument& shown = editor()->DocumentEditor()->Document();
    // The layout gives the item's rectangle in document coordinates. The clicks are sent to the
    // viewport, so the centre is converted to the viewport's coordinates, which takes scrolling
    // into account.
    auto pointOf = [&](int item) {
        return control->ToViewport(control->Layout()->ItemRect(&shown, item).center());
    };
    // The clicks below address items 1 and 2 by index; had the loaded document merged or split
    // items, they would hit something else.
    ASSERT_EQ(shown.ItemCount(), 3);
    // A plain click only places the caret; a link to no topic leaves the current one.
    QTest::mouseClick(control->viewport(), Qt::LeftButton, {}, pointOf(1));
    settle();
    EXPECT_EQ(window->CurrentIdTopic(), ids["Beta"]);
    // The dead link is tried before the working one, because following a link leaves Beta and its
    // items would no longer be on the screen.
    QTest::mouseClick(control->viewport(), Qt::LeftButton, Qt::ControlModifier, pointOf(2));
    settle();
    EXPECT_EQ(window->CurrentIdTopic(), ids["Beta"]);
    QTest::mouseClick(control->viewport(), Qt::LeftButton, Qt::ControlModifier, pointOf(1));
    settle();
    EXPECT_EQ(window->CurrentIdTopic(), ids["Alpha.A"]);
    // The window's current topic and the editor's are checked apart: the link has to move the
    // selection, and the frame has to load the new topic.
    EXPECT_EQ(editor()->CurrentTopicId(), ids["Alpha.A"]);
}

TEST_F(Frames, TheTopicEditorShowsThePageOfTheKindAndTheHeaderAndFooterKinds) {
    select(ids["Beta"]);
    ASSERT_NE(editor(), nullptr);
    struct Case {
        int kind;
        int page;
    };
    // The topic stays selected while its kind is changed in the data, so the page has to follow
    // the change by itself. Kind 0 comes last so that the loop ends on the normal page.
    for (const Case c : {Case{1, 1}, Case{2, 2}, Case{3, 3}, Case{0, 0}}) {
        connection->Topics().SetTopicKind(ids["Beta"], c.kind);
        settle();
        EXPECT_EQ(editor()->ShownPage(), c.page) << c.kind;
    }
    const struct {
        int kind;
        const char* header;
        const char* footer;
    } texts[] = {
        {0, "Header displays the topic's title.", "Footer displays the project's copyright."},
        {1, "Header displays a custom title.", "Footer displays a custom title."},
        {2, "Header is hidden.", "Footer is hidden."}};
    for (const auto& t : texts) {
        connection->Topics().SetTopicHeaderKind(ids["Beta"], t.kind);
        connection->Topics().SetTopicFooterKind(ids["Beta"], t.kind);
        settle();
        EXPECT_EQ(editor()->HeaderKindText(), t.header);
        EXPECT_EQ(editor()->FooterKindText(), t.footer);
    }
    // The URL typed on the URL page reaches the topic, also when the kind changes while typing.
    connection->Topics().SetTopicKind(ids["Beta"], 2);
    settle();
    editor()->UrlEdit()->setFocus();
    editor()->UrlEdit()->setText("https://example.org/a");
    // setText() does not count as finished editing, so the URL would wait in the field. The
    // broadcast makes the editor write a pending value without the field losing the focus.
    SendMessageToAllForms(CM_CommitTopicEditorValue, 0, 0);
    EXPECT_EQ(connection->Topics().GetTopicUrlLink(ids["Beta"]), "https://example.org/a");
    // Another topic shows its own values; the status bar's zoom reaches the editor.
    select(ids["Alpha"]);
    EXPECT_EQ(editor()->ShownPage(), 0);
    window->SetZoomLevel(200);
    EXPECT_EQ(editor()->Editor()->Zoom(), 200);
    // Beta was left with its header hidden (kind 2), so this text can't be a leftover from the
    // topic before.
    EXPECT_EQ(editor()->HeaderKindText(), "Header displays the topic's title.");
}

TEST_F(Frames, CtrlKTakesTheSelectionOrTheWordAtTheCaretAsAKeyword) {
    select(ids["Alpha"]);
    ASSERT_NE(editor(), nullptr);
    type("Widget sizes");
    // The word at the caret when nothing is selected.
    QTest::keyClick(editor()->Editor(), Qt::Key_Left, Qt::ControlModifier);
    // The caret stood behind "sizes". The first Ctrl+Left brings it before "sizes", this one
    // before "Widget", so "Widget" is the word at the caret.
    QTest::keyClick(editor()->Editor(), Qt::Key_Left, Qt::ControlModifier);
    ASSERT_TRUE(enabled("actnTopicAddToKeywords"));
    QTest::keyClick(editor()->Editor(), Qt::Key_K, Qt::ControlModifier);
    TFxnKeywords& keywords = connection->Keywords();
    const QString widget = keywords.GetKeywordByCaption("Widget", QString());
    ASSERT_FALSE(widget.isEmpty());
    EXPECT_TRUE(connection->TopicsKeywords().AreTopicAndKeywordAssociated(ids["Alpha"], widget));
    // A selection of two words is one keyword, its blanks trimmed.
    editor()->DocumentEditor()->SelectAll();
    // With a selection the word at the caret no longer counts: the whole "Widget sizes" becomes a
    // keyword beside the "Widget" made before.
    QTest::keyClick(editor()->Editor(), Qt::Key_K, Qt::ControlModifier);
    const QString both = keywords.GetKeywordByCaption("Widget sizes", QString());
    ASSERT_FALSE(both.isEmpty());
    // The same word in another topic links the keyword that exists.
    select(ids["Beta"]);
    type(" Widget ");
    editor()->DocumentEditor()->SelectAll();
    QTest::keyClick(editor()->Editor(), Qt::Key_K, Qt::ControlModifier);
    // The same id as before means that the blanks were trimmed ahead of the search and no second
    // keyword with this caption took its place.
    EXPECT_EQ(keywords.GetKeywordByCaption("Widget", QString()), widget);
    EXPECT_TRUE(connection->TopicsKeywords().AreTopicAndKeywordAssociated(ids["Beta"], widget));
    QStringList captions;
    for (const QString& id :
         connection->TopicsKeywords().GetKeywordsAssociatedWithTopic(ids["Beta"]))
        captions << keywords.GetKeywordCaption(id);
    // The list has to match exactly, so Beta has this one keyword and no further one with the
    // blanks in its caption.
    EXPECT_EQ(captions, QStringList{"Widget"});
    // Without the editor's focus the command is off.
    window->setFocus();
    EXPECT_FALSE(enabled("actnTopicAddToKeywords"));
}

TEST_F(Frames, AddKeywordIsNamedByTheTextSelectedInTheTopicEditor) {
    select(ids["Alpha"]);
    ASSERT_NE(editor(), nullptr);
    type(" Layout grid ");
    editor()->DocumentEditor()->SelectAll();
    action("actnKeywordAdd")->trigger();
    TFxnKeywords& keywords = connection->Keywords();
    // Typed as " Layout grid ", looked up without the outer blanks: the caption is trimmed, and
    // the blank between the words stays.
    EXPECT_FALSE(keywords.GetKeywordByCaption("Layout grid", QString()).isEmpty());
    // Nothing selected: the usual caption.
    editor()->DocumentEditor()->SetSelection(editor()->DocumentEditor()->Caret(),
                                             editor()->DocumentEditor()->Caret());
    // The selection from the caret to the caret is empty. The text is still in the document, so
    // the usual caption shows that the name comes from the selection and not from the word at the
    // caret.
    action("actnKeywordAdd")->trigger();
    EXPECT_FALSE(keywords.GetKeywordByCaption("New keyword", QString()).isEmpty());
}

TEST_F(Frames, TheProjectOptionsShowTheDefaultsOfANewProject) {
    // The project's root topic brings up the options frame in place of the topic editor.
    select(connection->Topics().GetProjectTopic());
    TfrmProjectOptions* frame = options();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->Pages()->currentIndex(), 0);
    QStringList tabs;
    for (int i = 0; i < frame->Pages()->count(); ++i) tabs << frame->Pages()->tabText(i);
    EXPECT_EQ(tabs, (QStringList{"Project settings", "Language settings", "Automated settings"}));
    // The controls are found by object name, so renaming one in the frame breaks these tests even
    // though the frame itself still works.
    auto box = [&](const char* name) { return frame->findChild<QComboBox*>(name); };
    auto check = [&](const char* name) { return frame->findChild<QCheckBox*>(name); };
    EXPECT_EQ(frame->findChild<QLineEdit*>("edProjectTitle")->text(), "Frames");
    // The default topic list holds every topic but the root, sorted.
    QStringList topics;
    for (int i = 0; i < box("cmbProjectDefaultTopic")->count(); ++i)
        topics << box("cmbProjectDefaultTopic")->itemText(i);
    EXPECT_EQ(topics, (QStringList{"Alpha", "Alpha.A", "Beta"}));
    // The language is read from the item's data and not from its position, so the order of the
    // list may change.
    EXPECT_EQ(box("cbProjectLanguage")->currentData().toInt(), 1033);
    EXPECT_EQ(box("cbProjectLanguageCharset")->count(), 13);
    EXPECT_EQ(box("cbProjectLanguageCharset")->currentText(), "Western European");
    const struct {
        const char* name;
        const char* text;
    } lists[] = {{"cmbTopicKind", "Normal topic"},
                 {"cmbTopicHeader", "Display topic title"},
                 {"cmbTopicFooter", "Display project copyright"},
                 {"cmbTopicVisibility", "Visible"}};
    for (const auto& l : lists) EXPECT_EQ(box(l.name)->currentText(), l.text) << l.name;
    const TFxnStatusInfoArray statuses = connection->Status().GetStatusList();
    // The new topic's status defaults to the first in the list; front() may not be called on an
    // empty list, hence the condition.
    if (!statuses.empty())
        EXPECT_EQ(box("cmbTopicStatus")->currentText(), statuses.front().Caption);
    EXPECT_EQ(frame->CheckedIcon(), -1);
    EXPECT_TRUE(frame->CheckedBuildTags().isEmpty());
    auto* tags = frame->findChild<QListWidget*>("cmbTopicIncludedInBuild");
    // "All Builds" is row 0 of the list but not a tag: it is checked while CheckedBuildTags() is
    // empty, and it accounts for the 1 added to the number of tags below.
    EXPECT_EQ(tags->item(0)->text(), "All Builds");
    EXPECT_EQ(tags->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(tags->count(), 1 + connection->Tags().GetTagListAll().size());
    EXPECT_TRUE(check("cbProjectHelpIdSynchronize")->isChecked());
    EXPECT_TRUE(check("cbProjectCompressIncludedPictures")->isChecked());
    // isHidden() asks for the widget's own state, so the answer is the same whichever tab is in
    // front. isVisible() would also be false just because its page isn't shown.
    EXPECT_TRUE(frame->findChild<QLineEdit*>("edTopicFileOrUrl")->isHidden());
    EXPECT_TRUE(frame->findChild<QLineEdit*>("edTopicHeaderText")->isHidden());
}

TEST_F(Frames, TheProjectOptionsWriteEachEditToTheProject) {
    select(connection->Topics().GetProjectTopic());
    TfrmProjectOptions* frame = options();
    ASSERT_NE(frame, nullptr);
    auto edit = [&](const char* name) { return frame->findChild<QLineEdit*>(name); };
    auto box = [&](const char* name) { return frame->findChild<QComboBox*>(name); };
    // setText() doesn't emit editingFinished, the signal sent when a user leaves the field or
    // presses Enter, so it is emitted by hand to make the frame store the text.
    auto commit = [](QLineEdit* e, const QString& text) {
        e->setText(text);
        emit e->editingFinished();
    };
    // The title as stored is shown, whatever was typed.
    commit(edit("edProjectTitle"), "  Renamed  ");
    // The field is compared with the stored title and not with the typed text, so this test leaves
    // open whether the outer blanks are kept.
    EXPECT_EQ(edit("edProjectTitle")->text(), projects().GetProjectTitle());
    EXPECT_EQ(projects().GetProjectTitle().trimmed(), "Renamed");
    const struct {
        const char* name;
        // A pointer to the getter, so one loop can check all four fields; the call is
        // (projects().*f.get)().
        QString (TFxnProjects::*get)();
    } fields[] = {{"edProjectAuthor", &TFxnProjects::GetProjectAuthor},
                  {"edProjectVersion", &TFxnProjects::GetProjectVersion},
                  {"edProjectCopyright", &TFxnProjects::GetProjectCopyright},
                  {"edProjectSummary", &TFxnProjects::GetProjectSummary}};
    for (const auto& f : fields) {
        // The value contains the field's own name, so two fields stored in each other's place
        // would not match.
        commit(edit(f.name), QStringLiteral("value of %1").arg(f.name));
        EXPECT_EQ((projects().*f.get)(), QStringLiteral("value of %1").arg(f.name));
    }
    // No editingFinished here: the comment has to be stored as the text changes.
    frame->findChild<QPlainTextEdit*>("edProjectComment")->setPlainText("a\ncomment");
    EXPECT_EQ(projects().GetProjectComment(), "a\ncomment");
    box("cmbProjectDefaultTopic")->setCurrentIndex(box("cmbProjectDefaultTopic")->findText("Beta"));
    // Both ids are put into upper case, so a difference in case between the stored id and the
    // tree's id doesn't matter.
    EXPECT_EQ(projects().GetProjectDefaultTopic().toUpper(), ids["Beta"].toUpper());
    box("cbProjectLanguageCharset")
        ->setCurrentIndex(box("cbProjectLanguageCharset")->findData(204));
    EXPECT_EQ(projects().GetProjectCharset(), 204);
    const int german = box("cbProjectLanguage")->findData(1031);
    // findData() gives -1 when the list has no such language, and the check is then left out.
    if (german >= 0) {
        box("cbProjectLanguage")->setCurrentIndex(german);
        EXPECT_EQ(projects().GetProjectLanguage(), 1031);
    }
    // Default properties of new topics: positions, texts and the visibility of their items.
    box("cmbTopicKind")->setCurrentIndex(2);
    // The stored value is the position in the list, written as text: entry 2 gives "2".
    EXPECT_EQ(meta("TDP_Kind"), "2");
    EXPECT_FALSE(edit("edTopicFileOrUrl")->isHidden());
    commit(edit("edTopicFileOrUrl"), "https://example.org");
    EXPECT_EQ(meta("TDP_FileOrUrl"), "https://example.org");
    box("cmbTopicKind")->setCurrentIndex(0);
    EXPECT_TRUE(edit("edTopicFileOrUrl")->isHidden());
    // Going back to the first kind hides the field but keeps its text, so the address is there
    // again if the author returns to the other kind.
    EXPECT_EQ(meta("TDP_FileOrUrl"), "https://example.org");
    box("cmbTopicHeader")->setCurrentIndex(2);
    EXPECT_FALSE(edit("edTopicHeaderText")->isHidden());
    commit(edit("edTopicHeaderText"), "Own header");
    EXPECT_EQ(meta("TDP_Header"), "2");
    EXPECT_EQ(meta("TDP_HeaderText"), "Own header");
    box("cmbTopicVisibility")->setCurrentIndex(1);
    EXPECT_EQ(meta("TDP_Visibility"), "1");
    frame->ClickIcon(5);
    EXPECT_EQ(meta("TDP_Icon"), "5");
    frame->findChild<QCheckBox*>("cbProjectHelpIdSynchronize")->click();
    // The fallback is true, so false can be returned only if the click has really stored it.
    EXPECT_FALSE(connection->ProjectsMeta().GetItemMetaBoolValue(projects().GetProjectId(),
                                                                 "SynchronizeHelpId", true));
    // A topic added now takes them.
    window->SetCurrentIdTopic(ids["Beta"]);
    settle();
    action("actnTocAddAfter")->trigger();
    settle();
    const QString added = window->CurrentIdTopic();
    // Adding makes the new topic the current one. If the current id were still Beta's, the checks
    // below would read the wrong topic.
    ASSERT_NE(added, ids["Beta"]);
    // Icon 5 and visibility 1 are the defaults set above, passed on to the topic when it was
    // added.
    EXPECT_EQ(connection->Topics().GetTopicIconIndex(added), 5);
    EXPECT_EQ(connection->Topics().GetTopicVisibility(added), 1);
    // Reshown, the frame reads what is stored.
    select(connection->Topics().GetProjectTopic());
    // The frame was replaced by the topic editor in between, so these values show that it fills
    // its controls from the store when it comes back.
    EXPECT_EQ(box("cmbTopicHeader")->currentIndex(), 2);
    EXPECT_EQ(frame->CheckedIcon(), 5);
    EXPECT_EQ(edit("edProjectAuthor")->text(), "value of edProjectAuthor");
}

TEST_F(Frames, IncludedInBuildsKeepsAllBuildsOrTheTags) {
    using V = std::vector<bool>;
    // Index 0 is "All Builds", the others are tags. The rule keeps exactly one side checked: "All
    // Builds" alone or at least one tag. So {false, false, true} with a click on 2 loses its last
    // tag and becomes {true, false, false}.
    const struct {
        V before;
        int clicked;
        V after;
    } rules[] = {
        {{true, false, false}, 0, {true, false, false}},  // All Builds cannot be unchecked
        {{false, true, true}, 0, {true, false, false}},   // checking it unchecks every tag
        {{true, false, false}, 2, {false, false, true}},  // a tag replaces All Builds
        {{false, true, true}, 1, {false, false, true}},   // another tag stays checked
        {{false, false, true}, 2, {true, false, false}},  // the last tag gives All Builds back
        {{true, false}, 5, {true, false}},                // a click outside changes nothing
    };
    for (const auto& r : rules)
        EXPECT_EQ(TfrmProjectOptions::BuildTagsAfterClick(r.before, r.clicked), r.after)
            << r.clicked;
    // In the frame: the stored list follows the checks, "All Builds" alone stores it empty.
    select(connection->Topics().GetProjectTopic());
    TfrmProjectOptions* frame = options();
    ASSERT_NE(frame, nullptr);
    auto* tags = frame->findChild<QListWidget*>("cmbTopicIncludedInBuild");
    // Two tags are needed beside "All Builds": the first click shows a tag replacing it, the
    // second shows a tag joining another.
    ASSERT_GE(tags->count(), 3) << "a new project has system tags";
    const QString first = tags->item(1)->text(), second = tags->item(2)->text();
    frame->ClickBuildTag(1);
    frame->ClickBuildTag(2);
    EXPECT_EQ(frame->CheckedBuildTags(), (QStringList{first, second}));
    EXPECT_EQ(tags->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(connection->ProjectsMeta()
                  .GetItemMetaListValue(projects().GetProjectId(), "TDP_IncludedInBuilds")
                  .Items,
              (QStringList{first, second}));
    // Clicking "All Builds" unchecks both tags, and the stored list becomes empty instead of
    // naming every tag.
    frame->ClickBuildTag(0);
    EXPECT_TRUE(frame->CheckedBuildTags().isEmpty());
    EXPECT_TRUE(connection->ProjectsMeta()
                    .GetItemMetaListValue(projects().GetProjectId(), "TDP_IncludedInBuilds")
                    .Items.isEmpty());
    // A click on an item's check box goes through the same rule.
    const QRect box = tags->visualItemRect(tags->item(0));
    // Ten pixels from the row's left edge lies on the check box. The row is already checked, so an
    // ordinary list would uncheck it; the rule has to keep it checked.
    QTest::mouseClick(tags->viewport(), Qt::LeftButton, {},
                      QPoint(box.left() + 10, box.center().y()));
    EXPECT_EQ(tags->item(0)->checkState(), Qt::Checked);
}

TEST_F(Frames, RenamingTheRootTopicUpdatesTheTitleEdit) {
    select(connection->Topics().GetProjectTopic());
    TfrmProjectOptions* frame = options();
    ASSERT_NE(frame, nullptr);
    // The caption is changed in the data while the options frame is shown, so the field has to
    // follow the change without being reopened.
    connection->Topics().SetTopicCaption(connection->Topics().GetProjectTopic(), "From the tree");
    settle();
    EXPECT_EQ(frame->findChild<QLineEdit*>("edProjectTitle")->text(), "From the tree");
}
