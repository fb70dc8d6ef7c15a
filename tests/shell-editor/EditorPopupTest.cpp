// The pop-up content editor and the auto-completion window in the program: a snippet edited
// through the facade (as the analyzer's snippet rows do) and through the library item dialog's
// "Update snippet...", saved and built; closing without OK; the system-variable menu and the
// font boxes; completions of topics, library items and addresses chosen by keys in the topic
// editor.
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "Controls.h"
#include "Fxn7Process.h"
#include "data/client/Fxn.Data.LibraryItems.h"
#include "data/client/Fxn.Data.UI.h"
#include "editor/u_Fxn_Editor.h"
#include "editor/u_Fxn_EditorHelper.h"
#include "editor/u_Fxn_RVItems.h"
#include "platform/ui/FontComboBox.h"
#include "richtext/RVFStream.h"
#include "richtext/RVStyle.h"
#include "richtext/view/RVEditControl.h"
#include "richtext/view/actions/Fxn.Cli.Services.RichView.DevExpressPopupMenu.h"
#include "shell-main/MainFixture.h"
#include "shell/editor/fr_Cli_TopicEditor.h"
#include "shell/library/m_Cli_LibraryCommands.h"
#include "shell/editor/w_Cli_AutoCompletion.h"
#include "shell/editor/w_Cli_EditorPopup.h"
#include "shell/library/w_Cli_LibraryItem.h"

using namespace fxn;
using namespace shelltest;

namespace {

// Makes the stored form of a one-paragraph document. The document holds a pointer to the style, so
// the style is declared first and outlives it.
QByteArray documentOf(const QString& aText) {
    TRVStyle style;
    TRVDocument doc(&style);
    doc.AddText(aText, 0, 0);
    return SaveRVFToBytes(doc);
}

// Joins the texts of the items, not of the paragraphs, so a bar shows where one item ends and the
// next begins. "See bet" without a bar therefore also proves that the text is one undivided item.
QString textOf(TRVDocument& aDocument) {
    QStringList out;
    for (int i = 0; i < aDocument.ItemCount(); ++i) out << aDocument.GetItemText(i);
    return out.join(u'|');
}

QString textOf(const QByteArray& aStream) {
    TRVStyle style;
    TRVDocument doc(&style);
    // A text of its own for a failed load keeps it apart from an empty document and shows up
    // plainly in a failed comparison.
    if (!LoadRVFFromBytes(doc, aStream)) return QStringLiteral("<unreadable>");
    return textOf(doc);
}

class EditorPopup : public MainWindow {
protected:
    void SetUp() override {
        MainWindow::SetUp();
        window->resize(1200, 800);
        window->activateWindow();
        container::ServiceLocator::global()
            .resolve<IFxnCliServiceLocalization>()
            .InitLocalizationSystem();
        // The two lines become the captions of the new project's topics; the completion test
        // relies on "Beta" being one of them.
        const QStringList lines{"Alpha", "Beta"};
        ASSERT_TRUE(general->NewProject("Popup", 1033, &lines, path("popup.fxn"), false));
        settle();
        // The ids are given out by the project, so they are collected by caption for the tests to
        // use.
        for (const auto& t : connection->Topics().GetTopicList(false)) ids[t.Caption] = t.Id;
    }
    TFxnLibraryItems& lib() { return connection->LibraryItems(); }
    // Creates an included snippet in the library and returns its id. With an empty text the
    // content is never set, which gives the test a snippet that has nothing to edit.
    QString snippet(const char* aCaption, const QString& aText) {
        const QString id = lib().CreateItem();
        lib().SetItemCaption(id, QString::fromUtf8(aCaption));
        lib().SetItemKind(id, kFxnLibKindSnippet);
        lib().SetItemSource(id, kFxnLibSourceIncluded);
        lib().SetItemExtension(id, "rvf");
        if (!aText.isEmpty()) lib().SetItemContentFromBytes(id, documentOf(aText));
        settle();
        return id;
    }
    TfrmTopicEditor* editor() { return qobject_cast<TfrmTopicEditor*>(window->CurrentFrame()); }
    void openTopic(const char* aCaption) {
        window->SetCurrentIdTopic(ids[QLatin1String(aCaption)]);
        settle();
        ASSERT_TRUE(fxn::test::focus(editor()->Editor()));
        settle();
    }
    // Builds the saved project as a web site; the page of a topic.
    QString builtPage(const char* aTopic) {
        // The order matters: the editor's text goes to the database, the database to the project
        // file, and the project is closed before another process opens that file. The project
        // stays closed afterwards, so checks that need the library must come before this call.
        editor()->SaveContentToDb(true);
        connection->Projects().SaveProject();
        connection->Projects().CloseProject();
        settle();
        const QString site = path("site");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The build runs with a home folder inside the test's own folder, so settings of the user
        // who runs the tests do not reach it and nothing is left behind there.
        QDir().mkpath(path("home"));
        env.insert("HOME", path("home"));
        const RunResult r =
            RunFxn7(FXN_TEST_FXN7,
                    {path("popup.fxn"), "-s", "build", "-only=Build html documentation",
                     "-output=Build HTML documentation:" + site + "/index.html"},
                    env);
        // Non-fatal, so the function still goes on to the page and the caller's message can show
        // what was there.
        EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();
        QFile page(site + u'/' + QLatin1String(aTopic) + ".html");
        // Without the page the names of the files in the site are returned: the caller's check
        // fails and prints what the build did produce.
        if (!page.open(QIODevice::ReadOnly)) return QDir(site).entryList().join(' ');
        return QString::fromUtf8(page.readAll());
    }
};

}  // namespace

TEST_F(EditorPopup, ASnippetEditedThroughTheFacadeIsStoredAndBuilt) {
    const QString id = snippet("Hours", "Old opening hours");
    openTopic("Alpha");
    // The topic must hold the snippet, or the built page would not show its text.
    TFxnEditor::Instance().InsertLibraryItem(editor()->DocumentEditor(), id, false);
    editor()->Editor()->CommandDone();
    // An empty snippet opens nothing.
    const QString empty = snippet("Empty", QString());
    EXPECT_FALSE(connection->UI().EditSnippetContent(empty, -1, -1));
    // Nor does another kind of item: a variable keeps its text.
    const QString variable = lib().CreateItem();
    lib().SetItemKind(variable, kFxnLibKindVariable);
    lib().SetItemContentFromText(variable, "42");
    EXPECT_FALSE(connection->UI().EditSnippetContent(variable, -1, -1));
    EXPECT_EQ(lib().GetItemContentAsText(variable), "42");

    // Filled in the handler while the window is open and compared after it has closed.
    QString selected;
    whenModal([&](QWidget* w) {
        auto* popup = qobject_cast<TwinEditorPopup*>(w);
        ASSERT_NE(popup, nullptr) << w->metaObject()->className();
        EXPECT_EQ(popup->windowTitle(), "Content Editor");
        EXPECT_EQ(unnamedControls(popup), QStringList());
        // Snippet mode: no system variables; the toolbars carry the shared actions.
        EXPECT_FALSE(popup->barBtnInsertSytemVariable->isVisibleTo(popup));
        // The toolbar must carry the very same action object as the program, not a copy with the
        // same caption.
        EXPECT_TRUE(popup->barMain->actions().contains(action("rvActionFontBold")));
        EXPECT_TRUE(popup->barSecondary->actions().contains(action("rvActionInsertTable")));
        EXPECT_EQ(popup->focusWidget(), popup->rvEditor);
        // Read before typing, because the keys replace the selection.
        selected = popup->rvEditor->SelectedText();
        // The typed "New" takes the place of the selected "Old", so "Old opening hours" becomes
        // "New opening hours".
        QTest::keyClicks(popup->rvEditor, "New");
        screenshot(popup, "editor-popup.png");
        popup->btnOK->click();
    });
    // The numbers 0 and 3 select the first three characters. The call returns after the handler
    // has pressed OK, and true tells that the content was stored.
    EXPECT_TRUE(connection->UI().EditSnippetContent(id, 0, 3));
    EXPECT_EQ(selected, "Old");
    EXPECT_EQ(textOf(lib().GetItemContent(id)->data()), "New opening hours");
    // Comes last because it closes the project. The topic was not touched after the edit, so the
    // new text on the page shows that the placeholder takes the snippet's current content.
    const QString page = builtPage("Alpha");
    EXPECT_TRUE(page.contains("New opening hours")) << page.toStdString();
    EXPECT_FALSE(page.contains("Old opening hours"));
}

TEST_F(EditorPopup, CancelAsksOnlyForAChangedDocumentAndItsCancelKeepsTheWindow) {
    // Kept beside the working stream to prove that closing without saving leaves the bytes exactly
    // as they were.
    const QByteArray original = documentOf("Keep me");
    QByteArray stream = original;
    // One window serves three rounds of editing, so the test also covers that a round starts from
    // the stream and not from what the round before left.
    TwinEditorPopup popup(window.get());
    // Unchanged: closes without a question.
    whenModal([&](QWidget*) { popup.btnCancel->click(); });
    EXPECT_EQ(popup.EditStream(stream, true, -1, -1), int(QDialog::Rejected));
    EXPECT_TRUE(shown.empty());
    EXPECT_FALSE(popup.rvEditor->Editor()->SelectionExists());  // -1: no selection
    // Changed: the question; its Cancel keeps the window, No closes without saving.
    bool keptOpen = false;
    whenModal([&](QWidget*) {
        QTest::keyClicks(popup.rvEditor, "x");
        answers = {mrCancel};
        popup.btnCancel->click();
        // Noted inside the handler, since after EditStream the window is closed in any case.
        keptOpen = popup.isVisible();
        answers = {mrNo};
        // Escape takes the same way as the Cancel button, so it asks again; the answer No then
        // lets the window close.
        QTest::keyClick(&popup, Qt::Key_Escape);
    });
    EXPECT_EQ(popup.EditStream(stream, true, -1, -1), int(QDialog::Rejected));
    EXPECT_TRUE(keptOpen);
    // One question for the button and one for Escape.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].Msg, "The content has been modified. Do you want to save it first ?");
    EXPECT_EQ(stream, original);
    // Yes saves.
    whenModal([&](QWidget*) {
        QTest::keyClicks(popup.rvEditor, "y");
        answers = {mrYes};
        popup.btnCancel->click();
    });
    popup.EditStream(stream, true, -1, -1);
    // The caret starts in front of the text, so the typed letter comes first. The "x" of the round
    // before is gone because it was never saved.
    EXPECT_EQ(textOf(stream), "yKeep me");
}

TEST_F(EditorPopup, OutsideSnippetModeTheSystemVariablesAndFontBoxesApply) {
    QByteArray stream = documentOf("Cover");
    // A fatal check inside the handler leaves just the handler, so this flag tells the test body
    // that it ran through to its end.
    bool done = false;
    whenModal([&](QWidget* w) {
        auto* popup = qobject_cast<TwinEditorPopup*>(w);
        ASSERT_NE(popup, nullptr);
        ASSERT_TRUE(popup->barBtnInsertSytemVariable->isVisibleTo(popup));
        const QList<QAction*> entries = popup->mnuSystemVariables->actions();
        ASSERT_EQ(entries.size(), 20);  // the built-in variables, by caption
        EXPECT_EQ(entries.front()->text(), "Current Date/Time");
        EXPECT_EQ(entries.back()->text(), "Year - long");
        popup->rvEditor->Editor()->SelectAll();
        // A size that is no number changes nothing; 14 points are 28 half points.
        popup->barComboFontSize->setCurrentText("x");
        emit popup->barComboFontSize->textActivated("x");
        // Selected again so that the size surely applies to the whole text, whatever the refused
        // entry did to the selection.
        popup->rvEditor->Editor()->SelectAll();
        popup->barComboFontSize->setCurrentText("14");
        emit popup->barComboFontSize->textActivated("14");
        // The Menu key opens the context menu, the clipboard commands at its end.
        auto* service =
            dynamic_cast<TFxnCliServiceRichViewDevExpressPopupMenu*>(popup->PopupMenuService());
        ASSERT_NE(service, nullptr);
        QTest::keyClick(popup->rvEditor, Qt::Key_Menu);
        settle();
        const QList<QAction*> menu = service->Menu()->actions();
        EXPECT_TRUE(service->Menu()->isVisible());
        // Checked first, as the comparison takes the last three entries.
        ASSERT_GE(menu.size(), 3);
        EXPECT_EQ(menu.mid(menu.size() - 3),
                  (QList<QAction*>{action("actnCut"), action("actnCopy"), action("actnPaste")}));
        service->Menu()->close();
        // Behind the five letters of "Cover" and with nothing selected, so the variable follows
        // the text and does not replace it.
        popup->rvEditor->Editor()->SetCaret(0, 5);
        // The last entry is "Year - long", the caption looked up again at the end of the test.
        entries.back()->trigger();
        screenshot(popup, "editor-popup-cover.png");
        done = true;
        popup->btnOK->click();
    });
    EXPECT_TRUE(FxnEditRichTextContent(window.get(), stream));
    ASSERT_TRUE(done);
    TRVStyle style;
    TRVDocument doc(&style);
    ASSERT_TRUE(LoadRVFFromBytes(doc, stream));
    ASSERT_GE(doc.ItemCount(), 2);
    EXPECT_EQ(doc.GetItemText(0), "Cover");
    // The style number of the text item points into the table of the style the document was loaded
    // with; sizes there are in half points, so 14 becomes 28.
    EXPECT_EQ(style.TextStyles[size_t(doc.GetItem(0)->StyleNo)].SizeDouble, 28);
    // Item 1 must be a reference to a library item and not the variable's text, so that its value
    // can still change.
    auto* variable = dynamic_cast<TFxnRVItemFromLib*>(doc.GetItem(1));
    ASSERT_NE(variable, nullptr);
    EXPECT_EQ(lib().GetItemCaption(variable->LibItemId()), "Year - long");
}

TEST_F(EditorPopup, UpdateSnippetInTheLibraryItemDialogEditsInThePopup) {
    // Two windows are nested here: this handler serves the library item dialog and sets up a
    // second one for the pop-up that the dialog opens.
    whenModal([&](QWidget* w) {
        auto* d = qobject_cast<TwinLibraryItem*>(w);
        ASSERT_NE(d, nullptr) << w->metaObject()->className();
        d->edItemName->setText("Greeting");
        ASSERT_TRUE(d->btnUpdateSnippet->isEnabled());
        // Placed in the page directly and not yet stored, so the pop-up can have "Hello" only from
        // the page itself.
        d->rvSnippet->Editor()->InsertText("Hello");
        d->rvSnippet->Format();
        // Set up before the button is pressed, because the click does not return until the pop-up
        // has closed.
        whenModal([&](QWidget* p) {
            auto* popup = qobject_cast<TwinEditorPopup*>(p);
            ASSERT_NE(popup, nullptr) << p->metaObject()->className();
            EXPECT_EQ(textOf(popup->Logic().Document()), "Hello");  // the page's content
            // Behind the five letters of "Hello", so the typed words are appended.
            popup->rvEditor->Editor()->SetCaret(0, 5);
            QTest::keyClicks(popup->rvEditor, " from the pop-up");
            popup->btnOK->click();
        });
        d->btnUpdateSnippet->click();
        // The page must show the edited text before the dialog's own OK, which is what stores it
        // in the library.
        EXPECT_EQ(textOf(d->rvSnippet->Editor()->Document()), "Hello from the pop-up");
        d->btnOK->click();
    });
    // Opens the dialog for a new snippet and returns after the handler has closed it, so
    // everything below sees the finished item.
    FxnLibraryCommands().actnLibraryAddExecute(kFxnLibKindSnippet);
    settle();
    // The item is created on the way through the dialog, so its id can be found by its caption
    // alone.
    const QString id = lib().GetItemByCaption("Greeting");
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(textOf(lib().GetItemContent(id)->data()), "Hello from the pop-up");
}

TEST_F(EditorPopup, CompletionsAreChosenByKeysInTheTopicEditor) {
    snippet("Opening hours", "Nine to five");
    openTopic("Alpha");
    TRVEditControl* control = editor()->Editor();
    // The word in front of the caret, "bet", becomes the filter, and "See " must stay as it is.
    // The lower-case word still finds "Beta".
    QTest::keyClicks(control, "See bet");
    QTest::keyClick(control, Qt::Key_Space, Qt::ControlModifier);
    settle();
    // The window is shared and used again, so this pointer serves the later completions of the
    // test as well.
    TwinAutoCompletion* completion = TwinAutoCompletion::Instance(window.get());
    ASSERT_TRUE(completion->isVisible());
    EXPECT_EQ(completion->windowTitle(), "Auto-completion: link to topic...");
    EXPECT_EQ(completion->edFilter->text(), "bet");
    ASSERT_EQ(completion->grdItems->count(), 1);
    EXPECT_EQ(completion->grdItems->item(0)->text(), "Beta");
    EXPECT_EQ(unnamedControls(completion), QStringList());
    screenshot(completion, "auto-completion.png");
    QTest::keyClick(completion->edFilter, Qt::Key_Return);
    settle();
    EXPECT_FALSE(completion->isVisible());
    TRVDocument& doc = editor()->DocumentEditor()->Document();
    // The expected tag is built with the editor's own helper, so the comparison covers the kind
    // and the target of the link without fixing how they are written as text.
    TFxnHyperlinkInfo topic;
    topic.Kind = TFxnHyperlinkKind::hlkTopic;
    topic.Param1 = ids["Beta"];
    // The chosen topic replaces "bet" and a space follows it: "See ", "Beta" and " " are three
    // items, as the link has a tag of its own.
    ASSERT_GE(doc.ItemCount(), 3);
    EXPECT_EQ(doc.GetItemText(0), "See ");
    EXPECT_EQ(doc.GetItemText(1), "Beta");
    EXPECT_EQ(doc.GetItem(1)->Tag, TFxnEditorHelper::SetHyperlinkInfoToString(topic));
    EXPECT_EQ(doc.GetItemText(2), " ");
    EXPECT_TRUE(editor()->ContentModified());
    // One step back restores the typed word.
    ASSERT_TRUE(editor()->Undo());
    EXPECT_EQ(textOf(doc), "See bet");

    // Esc closes without inserting; a library item by "!", Down and Enter.
    QTest::keyClicks(control, " !hour");
    QTest::keyClick(control, Qt::Key_Space, Qt::ControlModifier);
    settle();
    ASSERT_TRUE(completion->isVisible());
    EXPECT_EQ(completion->windowTitle(), "Auto-completion: insert library item...");
    QTest::keyClick(completion->edFilter, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(completion->isVisible());
    EXPECT_EQ(textOf(doc), "See bet !hour");
    // Escape left the caret behind the word, so the same keys open the completion again for it.
    QTest::keyClick(control, Qt::Key_Space, Qt::ControlModifier);
    settle();
    QTest::keyClick(completion->edFilter, Qt::Key_Down);  // one row: wraps to itself
    QTest::keyClick(completion->edFilter, Qt::Key_Return);
    settle();
    bool placed = false;
    // Finds the placeholder by its type and checks the caption of the item it refers to, as its
    // place in the document is not fixed here.
    for (int i = 0; i < doc.ItemCount(); ++i)
        if (auto* item = dynamic_cast<TFxnRVItemFromLib*>(doc.GetItem(i)))
            placed = lib().GetItemCaption(item->LibItemId()) == "Opening hours";
    EXPECT_TRUE(placed) << textOf(doc).toStdString();
    EXPECT_FALSE(textOf(doc).contains("!hour"));

    // A folder places nothing: the typed word stays.
    const QString folder = lib().CreateItem();
    lib().SetItemCaption(folder, "Archive folder");
    lib().SetItemKind(folder, kFxnLibKindFolder);
    settle();
    QTest::keyClicks(control, "!archive");
    QTest::keyClick(control, Qt::Key_Space, Qt::ControlModifier);
    settle();
    ASSERT_EQ(completion->grdItems->count(), 1);
    QTest::keyClick(completion->edFilter, Qt::Key_Return);
    settle();
    EXPECT_TRUE(textOf(doc).endsWith("!archive")) << textOf(doc).toStdString();
    EXPECT_TRUE(editor()->DocumentEditor()->SelectionExists());
    // The refused word is still selected, and typing would replace it. End drops the selection,
    // and the space parts the address from "!archive".
    QTest::keyClick(control, Qt::Key_End);
    QTest::keyClick(control, Qt::Key_Space);

    // An address becomes a link to itself.
    QTest::keyClicks(control, "https://example.org");
    QTest::keyClick(control, Qt::Key_Space, Qt::ControlModifier);
    settle();
    ASSERT_EQ(completion->grdItems->count(), 1);
    EXPECT_EQ(completion->grdItems->item(0)->text(), "Insert hyperlink to https://example.org");
    QTest::keyClick(completion->edFilter, Qt::Key_Return);
    settle();
    bool linked = false;
    for (int i = 0; i < doc.ItemCount(); ++i)
        linked =
            linked || (doc.GetItemText(i) == "https://example.org" &&
                       TFxnEditorHelper::GetHyperlinkInfoFromString(doc.GetItem(i)->Tag).Param1 ==
                           "https://example.org");
    EXPECT_TRUE(linked) << textOf(doc).toStdString();
}
