// The hyperlink dialog and the build tag manager in the window: a topic link made through the
// insert-hyperlink command, and tags added and deleted through "Manage build tags...". Every
// focusable control of both has an accessible name; the topic link reaches the HTML build as a
// link to the other topic's page.
#include <QDir>
#include <QLineEdit>
#include <QRegularExpression>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "Controls.h"
#include "Fxn7Process.h"
#include "data/client/Fxn.Data.Tags.h"
#include "editor/u_Fxn_EditorHelper.h"
#include "richtext/view/RVEditControl.h"
#include "shell-main/MainFixture.h"
#include "shell/editor/fr_Cli_TopicEditor.h"
#include "shell/tree/w_Cli_Condition.h"
#include "shell/editor/w_Cli_Hyperlink.h"
#include "shell/tree/w_Cli_ManageBuildTags.h"

using namespace fxn;
using namespace shelltest;

namespace {

// Drives the real main window over a small project on disk, with topics "Alpha" and "Beta", to
// check the hyperlink dialog and the build tag manager from the user's side. A test that goes
// through a command first hands whenModal a callback, then triggers the command; the callback
// works the dialog while it is open, and the test checks the stored result afterwards. The
// inherited "answers" supplies replies to message boxes and "shown" keeps the messages that
// appeared. The first test carries on through saving and a separate build process to the finished
// pages, while the second fills the hyperlink dialog directly without opening it through a
// command.
class LinkAndTagDialogs : public MainWindow {
protected:
    void SetUp() override {
        MainWindow::SetUp();
        window->resize(1200, 800);
        window->activateWindow();
        // A project with a file, so the HTML build can read what the window saved.
        container::ServiceLocator::global()
            .resolve<IFxnCliServiceLocalization>()
            .InitLocalizationSystem();
        const QStringList lines{"Alpha", "Beta"};
        ASSERT_TRUE(general->NewProject("Links", 1033, &lines, path("links.fxn"), false));
        settle();
        // Maps captions to ids, so tests can name topics by caption.
        for (const auto& t : connection->Topics().GetTopicList(false)) ids[t.Caption] = t.Id;
        window->SetCurrentIdTopic(ids["Alpha"]);
        settle();
        ASSERT_TRUE(fxn::test::focus(editor()->Editor()));
        // Leaves the caret behind plain text, so the link is inserted into a topic that already
        // has content.
        QTest::keyClicks(editor()->Editor(), "See ");
        settle();
    }
    TfrmTopicEditor* editor() { return qobject_cast<TfrmTopicEditor*>(window->CurrentFrame()); }
    // The links of the edited topic: displayed text and target.
    QStringList links() {
        QStringList out;
        const TRVDocument& doc = editor()->DocumentEditor()->Document();
        // An item with an empty Tag is not a link and is skipped, so the typed "See " adds
        // nothing; a link comes out as "Beta>" followed by its target string.
        for (int i = 0; i < doc.ItemCount(); ++i)
            if (!doc.GetItem(i)->Tag.isEmpty())
                out << doc.GetItem(i)->ItemText + u'>' + doc.GetItem(i)->Tag;
        return out;
    }
};

}  // namespace

TEST_F(LinkAndTagDialogs, TheInsertHyperlinkCommandLinksToTheChosenTopic) {
    // Must be registered before the command is triggered, because the callback runs while the
    // dialog is open. An ASSERT inside it leaves only the callback, and the test body goes on.
    whenModal([this](QWidget* w) {
        auto* dialog = qobject_cast<TwinHyperlink*>(w);
        ASSERT_NE(dialog, nullptr) << w->metaObject()->className();
        EXPECT_EQ(dialog->windowTitle(), "Insert hyperlink");
        EXPECT_FALSE(dialog->btnClearLink->isEnabled());
        EXPECT_EQ(unnamedControls(dialog), QStringList());
        // Set before the click, since the refusal message needs its reply while click() is still
        // running.
        answers = {1};
        dialog->btnOk->click();  // nothing chosen, so no text either
        ASSERT_TRUE(dialog->isVisible());
        // Searches below the top level too; the exact match must be unique for first() to be the
        // intended topic.
        const auto found =
            dialog->tvTopicLink->findItems("Beta", Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(found.size(), 1);
        dialog->tvTopicLink->setCurrentItem(found.first());
        EXPECT_EQ(dialog->edDisplayedText->text(), "Beta");  // follows the chosen topic
        EXPECT_FALSE(dialog->cmbAnchorLink->isEnabled());
        screenshot(dialog, "hyperlink-dialog.png");
        dialog->btnOk->click();
    });
    action("rvActionInsertHyperlink")->trigger();
    settle();
    // Guards back(), which is undefined on an empty container.
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().Msg, TFxnHyperlinkLogic::kEmptyText);
    TFxnHyperlinkInfo topic;
    topic.Kind = TFxnHyperlinkKind::hlkTopic;
    topic.Param1 = ids["Beta"];
    // The expected target comes from the same helper that encodes links, so the check does not
    // depend on the string's format.
    EXPECT_EQ(links(), QStringList{"Beta>" + TFxnEditorHelper::SetHyperlinkInfoToString(topic)});
    EXPECT_TRUE(editor()->ContentModified());

    // Saved and built as a web site: Alpha's page links to Beta's page.
    editor()->SaveContentToDb(true);
    // The build is another process that reads the file, so the edited topic goes to the database
    // first, then the project is saved and closed.
    connection->Projects().SaveProject();
    connection->Projects().CloseProject();
    settle();
    const QString site = path("site");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QDir().mkpath(path("home"));
    // Gives the build a home folder under the test's own path instead of the user's.
    env.insert("HOME", path("home"));
    const RunResult r = RunFxn7(FXN_TEST_FXN7,
                                {path("links.fxn"), "-s", "build", "-only=Build html documentation",
                                 "-output=Build HTML documentation:" + site + "/index.html"},
                                env);
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString();
    // Alpha's page is named after its topic.
    QFile page(site + "/Alpha.html");
    ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << QDir(site).entryList().join(' ').toStdString();
    const QString alpha = QString::fromUtf8(page.readAll());
    // The text link, not the page navigation's own (rel="next").
    const QRegularExpression textLink(
        R"(<a (?![^>]*\brel=)[^>]*href="([^"#]+)[^"]*"[^>]*>\s*Beta\s*</a>)");
    // The capture stops at a quote or "#", so href="Beta.html#top" would yield "Beta.html", a name
    // that can be opened as a file.
    const QRegularExpressionMatch m = textLink.match(alpha);
    ASSERT_TRUE(m.hasMatch()) << alpha.toStdString();
    QFile beta(site + u'/' + m.captured(1));
    ASSERT_TRUE(beta.open(QIODevice::ReadOnly)) << m.captured(1).toStdString();
    EXPECT_TRUE(QString::fromUtf8(beta.readAll()).contains("Beta"));
}

TEST_F(LinkAndTagDialogs, EditingALinkShowsItsPageAndClearLinkEmptiesItsTarget) {
    TFxnHyperlinkInfo mail;
    mail.Kind = TFxnHyperlinkKind::hlkInternetMail;
    mail.Param1 = "mailto:ann@example.org";
    mail.Param2 = "Hello";
    TwinHyperlink dialog(window.get());
    // The existing link goes in as displayed text and encoded target; the dialog picks the page
    // and fills the boxes from the target, showing the address without its "mailto:" prefix.
    dialog.Prepare(true, false, "Ann", TFxnEditorHelper::SetHyperlinkInfoToString(mail));
    EXPECT_EQ(dialog.windowTitle(), "Edit hyperlink");
    EXPECT_EQ(dialog.pcHyperlink->currentIndex(), int(TFxnHyperlinkLogic::TPage::Internet));
    EXPECT_EQ(dialog.edEmailAddress->text(), "ann@example.org");
    EXPECT_FALSE(dialog.edInternetUrl->isEnabled());
    EXPECT_FALSE(dialog.edDisplayedText->isEnabled());
    EXPECT_TRUE(dialog.btnClearLink->isEnabled());
    screenshot(&dialog, "hyperlink-dialog-mail.png");
    // Clearing asks for confirmation: "No" leaves the link as it was, while "Yes" empties the
    // target and closes the dialog as accepted, without a click on OK.
    answers = {mrNo};
    dialog.btnClearLink->click();
    EXPECT_FALSE(dialog.Logic().Cleared());
    answers = {mrYes};
    dialog.btnClearLink->click();
    EXPECT_TRUE(dialog.Logic().Cleared());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.Logic().Target().isEmpty());
}

// Runs the same edits twice, first cancelled and then confirmed. The cancelled run must leave the
// stored tags alone, which also gives the second run the same starting list, with "Beta" in row 0.
TEST_F(LinkAndTagDialogs, ManageBuildTagsWritesTheListOnOkOnly) {
    TFxnTags& tags = connection->Tags();
    tags.CreateTag("Beta");
    tags.CreateTag("Internal");
    const QStringList before = tags.GetTagListCustom();
    auto edit = [this](bool confirm) {
        whenModal([this, confirm](QWidget* w) {
            auto* dialog = qobject_cast<TwinManageBuildTags*>(w);
            ASSERT_NE(dialog, nullptr) << w->metaObject()->className();
            EXPECT_EQ(unnamedControls(dialog), QStringList());
            answers = {1};
            dialog->lbTagList->clearSelection();
            dialog->lblDeleteTag->click();  // nothing selected
            // "  Draft " is added trimmed and the blank entry adds nothing. "HTML" is listed in
            // the dialog, yet is not among the custom tags read back after OK.
            for (const char* typed : {"  Draft ", "   ", "HTML"}) {
                dialog->edAddTag->setText(typed);
                QTest::keyClick(dialog->edAddTag, Qt::Key_Return);  // the Add button
            }
            ASSERT_TRUE(dialog->isVisible());
            dialog->lbTagList->setCurrentRow(0);  // Beta
            dialog->lblDeleteTag->click();
            QStringList listed;
            for (int i = 0; i < dialog->lbTagList->count(); ++i)
                listed << dialog->lbTagList->item(i)->text();
            EXPECT_EQ(listed, (QStringList{"Internal", "Draft", "HTML"}));
            screenshot(dialog, "build-tags-dialog.png");
            (confirm ? dialog->btnOk : dialog->btnCancel)->click();
        });
        action("actnManageBuildTags")->trigger();
        settle();
    };
    edit(false);
    EXPECT_EQ(tags.GetTagListCustom(), before);
    ASSERT_FALSE(shown.empty());
    // Deleting with nothing selected is the first step to raise a message, hence front().
    EXPECT_EQ(shown.front().Msg, BuildTagsDialogLogic::kNoTagSelected);
    edit(true);
    // The order differs from the dialog's: new tags are appended there, giving "Internal",
    // "Draft", "HTML", while the stored list returns "Draft" before "Internal".
    EXPECT_EQ(tags.GetTagListCustom(), (QStringList{"Draft", "Internal"}));
    // The condition dialog's "Manage tags" opens the same manager.
    EXPECT_TRUE(bool(TwinCondition::ManageBuildTagsHook));
}
