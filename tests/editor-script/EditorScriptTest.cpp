// The editor family in fxn7's script command: a script fills a topic from a Markdown file, a
// later run reads the stored content back.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "Fxn7Command.h"

namespace {

// Adds one step to the command fixture: the script text is written to a file, and that file is run
// against the given project through the script command.
struct EditorScript : Fxn7Command {
    RunResult RunScript(const QString& project, const QString& name, const QString& script) {
        const QString path = WriteFile(name, script.toUtf8());
        return Start({project, QStringLiteral("-s"), QStringLiteral("script"),
                      QStringLiteral("-file=") + path});
    }
};

// Two separate runs share nothing but the project file and the topic's id. What the second one
// prints must therefore have been saved by the first.
TEST_F(EditorScript, MarkdownFileBecomesTopicContentThatLaterRunsRead) {
    const QString project = NewProjectFile(QStringLiteral("p.fxn"));
    const QString md = WriteFile(QStringLiteral("page.md"),
                                 "# Setting up\n\nSome *intro* text.\n\n- first item\n"
                                 "- second item\n\nSee [the site](https://example.org/page).\n");

    // The script puts the caret at the end before it adds the closing paragraph, and it saves the
    // project before it prints the id. The only %1 in the text is the path of the Markdown file.
    const RunResult fill = RunScript(project, QStringLiteral("fill.pas"),
                                     QStringLiteral(R"(
var topic := FxnTopics.CreateTopic;
FxnTopics.SetTopicCaption(topic, 'Setup');
var ed := FxnEditor.CreateTemporaryEditor;
if FxnEditor.InsertFile(ed, '%1') then PrintLn('inserted') else PrintLn('not inserted');
FxnEditor.MoveCarretToEnd(ed);
FxnEditor.InsertContentFromHTML(ed, '<p>Closing words</p>');
FxnEditor.SetAsTopicContent(ed, topic);
FxnEditor.DestroyTemporaryEditor(ed);
FxnProjects.SaveProject;
PrintLn('TOPIC=' + topic);
)")
                                         .arg(md));
    ASSERT_EQ(fill.exitCode, 0) << fill.out.toStdString();
    // The line breaks around the word matter: "not inserted" also ends in "inserted", and only a
    // whole line proves the success branch.
    EXPECT_TRUE(fill.out.contains(QStringLiteral("\ninserted\n"))) << fill.out.toStdString();
    // The id is chosen by the program, so it is picked out of the output, up to the next white
    // space, and handed to the reading script.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("TOPIC=(\\S+)")).match(fill.out);
    ASSERT_TRUE(m.hasMatch()) << fill.out.toStdString();

    // Reading goes through an editor; a viewer reads too but refuses edits.
    const RunResult read = RunScript(project, QStringLiteral("read.pas"),
                                     QStringLiteral(R"(
var ed := FxnEditor.CreateTemporaryEditor;
FxnEditor.InsertTopicContent(ed, '%1');
var css: String;
PrintLn('HTML[' + FxnEditor.GetContentAsHtml(ed, css) + ']');
PrintLn('TEXT[' + FxnEditor.GetContentAsText(ed) + ']');
var viewer := FxnEditor.CreateTemporaryViewer;
if FxnEditor.InsertFile(viewer, '%2') then PrintLn('viewer edited') else PrintLn('viewer refused');
if FxnEditor.IsEmpty(viewer) then PrintLn('viewer empty');
FxnEditor.DestroyTemporaryViewer(viewer);
FxnEditor.DestroyTemporaryEditor(ed);
)")
                                         .arg(m.captured(1), md));
    ASSERT_EQ(read.exitCode, 0) << read.out.toStdString();
    const QString out = read.out;
    // The script prints the HTML before the plain text, so the two markers cut the output in two.
    // Without the order check, the length text - html could be negative and mid would return
    // everything up to the end.
    const int html = out.indexOf(QStringLiteral("HTML[")),
              text = out.indexOf(QStringLiteral("TEXT["));
    ASSERT_TRUE(html >= 0 && text > html) << out.toStdString();
    const QString htmlPart = out.mid(html, text - html), textPart = out.mid(text);
    // The words must be in both forms, while the address and the list tag below are looked for in
    // the HTML half alone.
    for (const char* words : {"Setting up", "intro", "first item", "second item", "the site"}) {
        EXPECT_TRUE(textPart.contains(QString::fromUtf8(words))) << words << out.toStdString();
        EXPECT_TRUE(htmlPart.contains(QString::fromUtf8(words))) << words << out.toStdString();
    }
    EXPECT_TRUE(htmlPart.contains(QStringLiteral("https://example.org/page"))) << out.toStdString();
    EXPECT_TRUE(htmlPart.contains(QStringLiteral("<li"))) << out.toStdString();
    // Asterisks left in the text would mean that the file went in as plain text and was not read
    // as Markdown.
    EXPECT_FALSE(textPart.contains(QStringLiteral("*intro*"))) << out.toStdString();
    // Checks that the HTML went in at the moved caret, behind the content of the file.
    EXPECT_GT(textPart.indexOf(QStringLiteral("Closing words")),
              textPart.indexOf(QStringLiteral("second item")))
        << out.toStdString();
    // The refused insertion returns false and also leaves the viewer without content. The two
    // lines have to follow each other directly.
    EXPECT_TRUE(out.contains(QStringLiteral("\nviewer refused\nviewer empty\n")))
        << out.toStdString();
}

// A script steps the caret (by the enumeration's values) and cleans the document's styles.
TEST_F(EditorScript, CaretStepsAndCleaningFromAScript) {
    // Trace of the caret: the top, then the start of "second", then one step right, so X lands
    // after the "s". The first hcmParaBeginning goes back to the start of "second". The next one,
    // already at a paragraph's start, moves on to the start of "first", where Y lands.
    const QString project = NewProjectFile(QStringLiteral("p.fxn"));
    const RunResult run = RunScript(project, QStringLiteral("caret.pas"), QStringLiteral(R"(
var ed := FxnEditor.CreateTemporaryEditor;
FxnEditor.InsertContentFromHTML(ed, '<p>first</p><p>second</p>');
FxnEditor.MoveCaret(ed, hcmTop);
FxnEditor.MoveCaret(ed, hcmNextParaBeginning);
FxnEditor.MoveCaret(ed, hcmRight);
FxnEditor.InsertHyperLinkToUrl(ed, 'X', 'https://example.org/');
FxnEditor.MoveCaret(ed, hcmParaBeginning);
FxnEditor.MoveCaret(ed, hcmParaBeginning);
FxnEditor.InsertHyperLinkToUrl(ed, 'Y', 'https://example.org/');
FxnEditorHelper.CleanContent(ed);
PrintLn('[' + FxnEditor.GetContentAsText(ed) + ']');
FxnEditor.DestroyTemporaryEditor(ed);
)"));
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString();
    // Carriage returns are dropped, so the comparison holds for both kinds of line ending.
    const QString out = QString(run.out).remove(u'\r');
    // Both letters are still in place after CleanContent, which ran between the insertions and the
    // printing.
    EXPECT_TRUE(out.contains(QStringLiteral("[Yfirst\nsXecond]"))) << run.out.toStdString();
}

}  // namespace
