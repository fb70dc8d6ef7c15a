// The script editor window and the find and replace dialog with their widgets: F9 and Shift+F9
// on a typed script, the template-script mode's Save, the message list's limit, every control
// named, and find and replace on the editor. Screenshots of both windows land in the test's
// folder.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "platform/codeedit/CodeEditor.h"
#include "shell/templates/Fxn.Cli.Forms.Components.SynEdit.FindReplace.h"
#include "shell/templates/w_Cli_ScriptEditor.h"

using namespace fxn;

namespace {

// Every visible control that takes input or shows a caption has an accessible name.
QStringList unnamed(QWidget* root) {
    // Collects "class:objectName" for each visible control whose accessible name is empty, so an
    // empty list is a pass and a failing test can print the culprits. findChildren goes down
    // through all levels, so controls inside group boxes and composite widgets count too.
    QStringList out;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        // Visibility is asked relative to the root, so controls a mode has hidden are left out.
        if (!w->isVisibleTo(root)) continue;
        const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                             qobject_cast<QAbstractItemView*>(w) ||
                             qobject_cast<QPlainTextEdit*>(w);
        if (control && w->accessibleName().isEmpty())
            out << QString::fromLatin1(w->metaObject()->className()) + ":" + w->objectName();
    }
    return out;
}

// grab() renders the widget itself, not the screen. The name is relative, so the PNG lands in the
// working directory of the test run.
void shoot(QWidget* w, const char* name) {
    w->grab().save(QString::fromLatin1(name) + ".png");
}

TEST(ScriptEditorWindow, F9RunsTheTypedScriptAndShiftF9BuildsIt) {
    TwinScriptEditor w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // The keys are the window's shortcuts: they need the window active.
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    EXPECT_EQ(w.windowTitle(), "Script authoring and execution");
    EXPECT_EQ(w.synEditor->toPlainText(), "begin\n  \nend.");
    EXPECT_FALSE(w.edScriptName->isVisible()) << "the name field is template-script mode's";
    EXPECT_FALSE(w.btnSave->isVisible());
    EXPECT_TRUE(w.actnScriptRun->isEnabled());
    EXPECT_TRUE(unnamed(&w).isEmpty()) << unnamed(&w).join(", ").toStdString();

    // The script prints one line, so "hello" in the message list can only come from a run.
    w.synEditor->setPlainText("begin\n  PrintLn('hello');\nend.");
    w.synEditor->setFocus();
    QTest::keyClick(w.synEditor, Qt::Key_F9);
    // The list is read straight after the key click with no wait, so the run and its messages must
    // be complete by the time keyClick returns.
    QStringList lines = w.Lines().Lines();
    ASSERT_TRUE(lines.contains("hello")) << lines.join("\n").toStdString();
    EXPECT_EQ(lines.last(), "[Info] Done.");
    EXPECT_EQ(w.lbDebug->currentIndex().row(), w.Lines().rowCount() - 1)
        << "the last line is selected";
    shoot(&w, "script-editor");

    QTest::keyClick(w.synEditor, Qt::Key_F9, Qt::ShiftModifier);
    lines = w.Lines().Lines();
    ASSERT_FALSE(lines.isEmpty());
    // Being the first line, "Building..." shows that the list starts over: the output of the F9
    // run above is gone.
    EXPECT_EQ(lines.first(), "[Info] Building...");
    EXPECT_FALSE(lines.contains("hello")) << "a build runs nothing";

    // Closing an unmodified script asks nothing.
    int asked = 0;
    // OnAsk answers in place of a question box, which would block the test waiting for a person.
    // The counter proves that close() really asked.
    w.OnAsk = [&](const QString&) {
        ++asked;
        return TFxnScriptAnswer::Cancel;
    };
    // The flag is set by hand so that close() has something to ask about. Cancel keeps the window
    // open after one question; the answer No further down lets it close.
    w.synEditor->document()->setModified(true);
    w.close();
    EXPECT_TRUE(w.isVisible()) << "Cancel keeps the window";
    EXPECT_EQ(asked, 1);
    w.OnAsk = [&](const QString&) { return TFxnScriptAnswer::No; };
    w.close();
    EXPECT_FALSE(w.isVisible());
}

TEST(ScriptEditorWindow, TemplateScriptSaveHandsBackNameAndText) {
    TwinScriptEditor w;
    QString name = "page.pas.html";
    QString text = "<p><% PrintLn('x'); %></p>";
    bool shot = false;
    // EditTemplateScript blocks until the window is finished, so the steps are queued beforehand
    // and run inside its event loop. The captured locals outlive the call.
    QTimer::singleShot(0, [&] {
        EXPECT_TRUE(w.edScriptName->isVisible());
        EXPECT_TRUE(w.btnSave->isVisible());
        EXPECT_FALSE(w.actnScriptRun->isVisible());
        EXPECT_TRUE(unnamed(&w).isEmpty()) << unnamed(&w).join(", ").toStdString();
        shoot(&w, "script-editor-template");
        shot = true;
        // appendPlainText starts a new paragraph, which is why the text handed back has a "\n"
        // between the two script parts.
        w.synEditor->appendPlainText("<% PrintLn('y'); %>");
        w.edScriptName->setText("page.html.pas");
        w.btnSave->click();  // refused: the name lacks ".pas."
        EXPECT_TRUE(w.isVisible());
        w.edScriptName->setText("renamed.pas.html");
        w.btnSave->click();
    });
    // Name and text go in as the starting values and come back changed after Save. The callback
    // turns down only "other.pas.html", so "renamed.pas.html" passes both it and the name rule.
    const int result =
        w.EditTemplateScript(name, text, [](const QString& n) { return n != "other.pas.html"; });
    // Without this check, a callback that never ran would leave its expectations untested.
    EXPECT_TRUE(shot);
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(name, "renamed.pas.html");
    EXPECT_EQ(text, "<p><% PrintLn('x'); %></p>\n<% PrintLn('y'); %>");
}

TEST(ScriptEditorWindow, MessageListKeepsTheLastLinesAndCountsTheRest) {
    TFxnScriptLinesModel m;
    // The numbers 0 to kMaxLines + 2 go in, three more than fit. So 0, 1 and 2 are dropped, row 0
    // becomes the notice, row 1 holds "3" and the last row kMaxLines + 2.
    for (int i = 0; i < TFxnScriptLinesModel::kMaxLines + 3; ++i) m.Append(QString::number(i));
    EXPECT_EQ(m.rowCount(), TFxnScriptLinesModel::kMaxLines + 1);
    EXPECT_EQ(m.Dropped(), 3);
    EXPECT_EQ(m.data(m.index(0), Qt::DisplayRole).toString(), "(3 earlier lines dropped)");
    EXPECT_EQ(m.data(m.index(1), Qt::DisplayRole).toString(), "3");
    EXPECT_EQ(m.data(m.index(m.rowCount() - 1), Qt::DisplayRole).toString(),
              QString::number(TFxnScriptLinesModel::kMaxLines + 2));
    // Clearing takes the notice row away as well, otherwise one row would remain.
    m.Clear();
    EXPECT_EQ(m.rowCount(), 0);
}

TEST(FindAndReplaceDialog, FindsAndReplacesOnTheEditor) {
    TwinSynEditFindAndReplace d;
    QObject notAnEditor;
    // Any object that is not an editor is refused with an exception before the dialog is shown.
    EXPECT_THROW(d.ShowFindReplaceDialog(&notAnEditor), std::exception);
    EXPECT_FALSE(d.isVisible());

    codeedit::CodeEditor editor;
    editor.setPlainText("one two one two one");
    QStringList told;
    int answer = mrYes;
    // The hook replaces the message box and records its text. It captures answer by reference, so
    // assigning to answer later changes the reply without a new hook.
    d.OnNotify = [&](const QString& m, TMsgDlgType, TMsgDlgButtons) {
        told << m;
        return answer;
    };
    d.ShowFindReplaceDialog(&editor);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    EXPECT_EQ(d.windowTitle(), "Find and Replace...");
    EXPECT_TRUE(d.rbForward->isChecked());
    EXPECT_TRUE(unnamed(&d).isEmpty()) << unnamed(&d).join(", ").toStdString();
    shoot(&d, "find-and-replace");

    d.edSearchFor->setText("two");
    // In "one two one two one" the word "two" starts at 4 and 12. Each click searches on from the
    // last match, and the third reports the end instead of wrapping round to 4.
    d.btnFind->click();
    EXPECT_EQ(editor.textCursor().selectionStart(), 4);
    d.btnFind->click();
    EXPECT_EQ(editor.textCursor().selectionStart(), 12);
    d.btnFind->click();
    EXPECT_EQ(told, QStringList({"No more results found"}));

    // Replace from the caret: back to the start first; "Yes to All" asks once.
    told.clear();
    // The last search left the caret behind the first two matches of "one"; from there only the
    // one at 16 would be replaced.
    editor.moveCursor(QTextCursor::Start);
    d.edSearchFor->setText("one");
    d.edReplaceWith->setText("1");
    answer = mrYesToAll;
    d.btnReplace->click();
    // All three matches are replaced although the question came once, and the end of the search
    // adds no message of its own.
    EXPECT_EQ(editor.toPlainText(), "1 two 1 two 1");
    EXPECT_EQ(told, QStringList({"Replace this occurrence of \"one\" ?"}));
    // Backward, case sensitive: nothing matches "TWO".
    told.clear();
    d.rbBackward->setChecked(true);
    // The text still holds "two" twice, so it is the case setting that makes "TWO" fail, wherever
    // the caret is.
    d.cbCaseSensitivity->setChecked(true);
    d.edSearchFor->setText("TWO");
    d.btnReplace->click();
    EXPECT_EQ(told, QStringList({"No more results found"}));
    d.btnClose->click();
    EXPECT_FALSE(d.isVisible());
}

}  // namespace
