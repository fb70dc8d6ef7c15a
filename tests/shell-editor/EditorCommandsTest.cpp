// Cut, Copy and Paste enabling as one rule of the focused control's kind and the clipboard's
// formats; and the condition dialog in the window, inserting a marker at the caret.
#include <QClipboard>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "core/Fxn.Cli.Services.Clipboard.h"
#include "editor/u_Fxn_RVItems.h"
#include "richtext/view/RVEditControl.h"
#include "shell-main/MainFixture.h"
#include "shell/editor/fr_Cli_TopicEditor.h"
#include "shell/editor/u_Cli_EditorCommands.h"
#include "shell/tree/w_Cli_Condition.h"

using namespace fxn;
using namespace shelltest;

TEST(EditorCommands, CutCopyAndPasteFollowTheFocusAndTheClipboard) {
    using K = TFxnClipboardFocus::TKind;
    // The two program formats come from the functions the clipboard code itself uses, so the table
    // keeps matching if their names change.
    const QStringList none, text{"text/plain"}, topic{FxnClipbdTopicFormat()},
        pipe{FxnClipbdPipeFormat()};
    struct Case {
        const char* what;
        // The braces fill kind, selection, tree root and read-only in that order, as the row names
        // show; trailing flags left out keep their defaults. So {K::TextBox, true, false, true} is
        // a read-only text box with a selection: it can copy but not paste.
        TFxnClipboardFocus focus;
        QStringList formats;
        bool copy, paste;
    } cases[] = {
        {"text box with a selection", {K::TextBox, true}, text, true, true},
        {"text box without", {K::TextBox, false}, none, false, false},
        {"read-only text box", {K::TextBox, true, false, true}, text, true, false},
        {"topic tree on a topic", {K::TopicTree, true}, topic, true, true},
        {"topic tree on the root", {K::TopicTree, true, true}, pipe, false, true},
        {"topic tree, text only", {K::TopicTree, true}, text, true, false},
        {"editor with a selection", {K::RichEditor, true, false, false}, text, true, true},
        {"read-only editor", {K::RichEditor, true, false, true}, text, true, false},
        {"editor, nothing it reads", {K::RichEditor, false, false, false}, pipe, false, false},
        {"editor, rich text alone", {K::RichEditor}, {"text/rtf"}, false, true},
        {"library tree on an item, announced", {K::LibraryTree, true}, pipe, true, true},
        {"library tree on the root", {K::LibraryTree, true, true}, topic, false, false},
        {"library tree, nothing announced", {K::LibraryTree, true}, text, true, false},
        {"another control, a pipe", {K::Other}, pipe, false, true},
        {"another control, a topic", {K::Other}, topic, false, false},
    };
    // Non-fatal checks let the remaining rows run after a mismatch, and the row's name tells which
    // one failed. Copy follows the focus alone, while Paste also needs a format that the focused
    // control takes: the topic tree's root refuses Copy yet takes a pipe.
    for (const Case& c : cases) {
        const TFxnClipboardEnabling e = FxnClipboardEnabling(c.focus, c.formats);
        EXPECT_EQ(e.CanCopy, c.copy) << c.what;
        EXPECT_EQ(e.CanPaste, c.paste) << c.what;
    }
}

// The formats are kept between refreshes: a change of the clipboard must reach them.
TEST_F(MainWindow, TheClipboardsFormatsFollowItsChanges) {
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->setText(QStringLiteral("words"));
    // This read comes before the change on purpose: the kept list then holds text/plain, so its
    // absence further down proves that the list was replaced and not merely extended.
    EXPECT_TRUE(FxnClipboardFormats().contains(QStringLiteral("text/plain")));
    // The clipboard takes ownership of the object in setMimeData, so the test must not delete it.
    auto* mime = new QMimeData;
    mime->setData(FxnClipbdTopicFormat(), "topic");
    clipboard->setMimeData(mime);
    // Lets a queued change notification arrive before the formats are read again.
    QApplication::processEvents();
    const QStringList formats = FxnClipboardFormats();
    EXPECT_TRUE(formats.contains(FxnClipbdTopicFormat()));
    EXPECT_FALSE(formats.contains(QStringLiteral("text/plain")));
}

namespace {

class ConditionCommand : public MainWindow {
protected:
    void SetUp() override {
        MainWindow::SetUp();
        window->resize(1200, 800);
        window->activateWindow();
        newProjectWithTopics("Conditions", {"Alpha"});
        window->SetCurrentIdTopic(ids["Alpha"]);
        settle();
        // A fatal failure here also keeps the test body from running, so the test never types into
        // an editor without focus.
        ASSERT_TRUE(fxn::test::focus(editor()->Editor()));
        QTest::keyClicks(editor()->Editor(), "Only on the web");
        // Home puts the caret in front of the typed text, which is where the marker is to go.
        QTest::keyClick(editor()->Editor(), Qt::Key_Home);
        settle();
    }
    TfrmTopicEditor* editor() { return qobject_cast<TfrmTopicEditor*>(window->CurrentFrame()); }
    // Lists the conditional items in document order as operation, space, condition, for example
    // "IF NOT HTML"; items of another type are skipped.
    QStringList markers() {
        QStringList out;
        const TRVDocument& doc = editor()->DocumentEditor()->Document();
        for (int i = 0; i < doc.ItemCount(); ++i)
            if (auto* m = dynamic_cast<const TFxnRVItemConditional*>(doc.GetItem(i)))
                out << m->Operation() + u' ' + m->Condition();
        return out;
    }
};

}  // namespace

TEST_F(ConditionCommand, TheDialogInsertsAMarkerAtTheCaret) {
    // The author checks html, picks IF NOT and presses OK (after one refused OK without tags).
    whenModal([this](QWidget* w) {
        auto* dialog = qobject_cast<TwinCondition*>(w);
        ASSERT_NE(dialog, nullptr) << w->metaObject()->className();
        // The answer must be waiting before the click, because the refusal raises a message while
        // click() is still running.
        answers = {1};
        dialog->btnOk->click();  // no tag checked: refused
        ASSERT_TRUE(dialog->isVisible());
        // The tag is found by its text, so the test does not depend on the order of the list.
        for (int i = 0; i < dialog->lbConditions->count(); ++i)
            if (dialog->lbConditions->item(i)->text() == "html")
                dialog->lbConditions->item(i)->setCheckState(Qt::Checked);
        dialog->rbIfNot->setChecked(true);
        const QString out = qEnvironmentVariable("FXN_SCREENSHOTS");
        // The picture is saved on request, when the environment variable names a folder; the
        // checks do not depend on it.
        if (!out.isEmpty()) dialog->grab().save(out + "/condition-dialog.png");
        dialog->btnOk->click();
    });
    // The handler above has to be in place first, since the dialog opens and is closed again
    // inside this call.
    action("actnInsertCondition")->trigger();
    settle();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().Msg, "At least one build tag must be checked.");
    // The tag listed as "html" stands in upper case in the marker. A single entry also shows that
    // the refused OK inserted nothing.
    EXPECT_EQ(markers(), (QStringList{"IF NOT HTML"}));
    EXPECT_TRUE(editor()->ContentModified());
}
