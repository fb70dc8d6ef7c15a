// The editor commands that move content as a whole, in the window: a document's content put into
// the topic (its links to anchors moved into the topic), the selection turned into a snippet,
// the project's style templates edited, a link on a barcode, and the copy of a topic from the
// tree taking the open topic's latest edits along.
#include <QFile>
#include <QTest>
#include <QToolButton>

#include "core/Fxn.Cli.Services.Events.h"
#include "data/Fxn.Data.Domain.h"
#include "data/client/Fxn.Data.LibraryItems.h"
#include "data/client/Fxn.Data.Styles.h"
#include "editor/u_Fxn_Editor.h"
#include "editor/u_Fxn_EditorHelper.h"
#include "editor/u_Fxn_EditorProject.h"
#include "editor/u_Fxn_RVItems.h"
#include "richtext/RVItem.h"
#include "richtext/RVStyle.h"
#include "richtext/view/RVEditControl.h"
#include "richtext/view/actions/RVActions.h"
#include "shell-main/MainFixture.h"
#include "shell/editor/fr_Cli_TopicEditor.h"
#include "shell/editor/u_Cli_EditorContentCommands.h"
#include "shell/editor/w_Cli_Hyperlink.h"
#include "shell/tree/fr_Cli_Toc.h"
#include "shell/tree/m_Cli_TreeCommands.h"

using namespace fxn;
using namespace shelltest;

namespace {

// Builds the tag with the same helper the editor's links use, so the tests can compare whole tags
// as strings. An empty aTopic gives a link to an anchor of no topic.
QString topicLink(const QString& aTopic, const QString& anAnchor) {
    TFxnHyperlinkInfo info;
    info.Kind = TFxnHyperlinkKind::hlkTopic;
    info.Param1 = aTopic;
    info.Param2 = anAnchor;
    return TFxnEditorHelper::SetHyperlinkInfoToString(info);
}

QString webLink(const QString& anUrl) {
    TFxnHyperlinkInfo info;
    info.Kind = TFxnHyperlinkKind::hlkInternetMail;
    info.Param1 = anUrl;
    return TFxnEditorHelper::SetHyperlinkInfoToString(info);
}

// Every test starts in a real main window on a project with the topics Alpha and Beta, with Alpha
// open and its editor focused. The tests edit the live document through ed(), trigger commands
// through run(), and read the stored topic back through storedText() to tell what was saved from
// what is merely on screen.
class ContentCommands : public MainWindow {
protected:
    void SetUp() override {
        MainWindow::SetUp();
        window->resize(1400, 900);
        // A widget gets the keyboard focus only in an active window, so this has to come before
        // the focus assertion at the end of the set-up.
        window->activateWindow();
        newProjectWithTopics("Content", {"Alpha", "Beta"});
        select(ids["Alpha"]);
        ASSERT_NE(frame(), nullptr);
        ASSERT_TRUE(fxn::test::focus(frame()->Editor()));
        settle();
    }
    // Null when the current frame is not a topic editor. ed() dereferences the result without a
    // check, which is why SetUp asserts it first.
    TfrmTopicEditor* frame() { return qobject_cast<TfrmTopicEditor*>(window->CurrentFrame()); }
    TRVEditor& ed() { return *frame()->DocumentEditor(); }
    // Gives a test a clean baseline: the text is stored, the project counts as unmodified and
    // there is nothing to undo. The order matters: the modified flag is reset after the edit and
    // the save, which could set it, and the undo list is cleared after the edit, so that a later
    // Undo can reach only what the test itself did.
    void setText(const QString& aText) {
        ed().SelectAll();
        ed().InsertText(aText);
        frame()->Editor()->CommandDone();
        frame()->SaveContentToDb(false);
        projects().SetProjectModified(false);
        ed().ClearUndo();
        settle();
    }
    // False when the action is missing or disabled, so ASSERT_TRUE(run(...)) also checks that the
    // command is available. The trigger is synchronous: answers to message boxes, file names and
    // whenModal callbacks must be in place before the call.
    bool run(const char* aCommand) {
        QAction* a = action(aCommand);
        if (!a || !a->isEnabled()) return false;
        a->trigger();
        settle();
        return true;
    }
    // A topic's stored content as text.
    QString storedText(const QString& aTopic) {
        // Reads through a temporary editor instead of the open one, so edits that are still only
        // in the window do not show up in the result. The facade creates that editor and has to
        // destroy it, after the text has been taken out.
        TFxnEditor& facade = TFxnEditor::Instance();
        TRVEditor* temp = facade.CreateTemporaryEditor();
        facade.InsertTopicContent(temp, aTopic);
        const QString text = facade.GetContentAsText(&temp->Document());
        facade.DestroyTemporaryEditor(temp);
        return text;
    }
    // Ids in the order the data access lists them. The conversion test takes the last one as the
    // newest.
    QStringList snippets() {
        QStringList out;
        for (const auto& item : connection->LibraryItems().GetItemList({kFxnLibKindSnippet}))
            out << item.Id;
        return out;
    }
    // Returns the full path. The file is flushed and closed when f goes out of scope on return, so
    // a command that opens it afterwards finds all the bytes.
    QString writeFile(const char* aName, const QByteArray& aBytes) {
        QFile f(path(aName));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(aBytes);
        return f.fileName();
    }
};

}  // namespace

// The links of an inserted document: those to an anchor of no topic, or of the project's root,
// point into the receiving topic; every other link stays as it was.
TEST(FixAnchorsToSingleTopic, MovesOnlyTheLinksWithoutATopicIntoTheTopic) {
    // linkStyle tells whether the text gets a style that is a jump; the tag alone does not make a
    // text a link.
    struct Case {
        const char* what;
        QString tag;
        bool linkStyle;
        QString after;
    } cases[] = {
        {"an anchor of no topic", topicLink("", "part"), true, topicLink("T1", "part")},
        {"the root topic", topicLink(kFxnRootTopicId, ""), true, topicLink("T1", "")},
        {"the root topic in lower case", topicLink(QString(kFxnRootTopicId).toLower(), "a"), true,
         topicLink("T1", "a")},
        {"another topic", topicLink("T9", "part"), true, topicLink("T9", "part")},
        {"a web address", webLink("https://example.org/#x"), true,
         webLink("https://example.org/#x")},
        {"a tag on text that is no link", topicLink("", "part"), false, topicLink("", "part")},
    };
    // The link style is a copy of style 0 with Jump set, appended at the end; with one style to
    // begin with, its index would be 1. Texts that are to be no link use style 0 itself.
    TRVStyle style;
    TFontInfo link = style.TextStyles.at(0);
    link.Jump = true;
    style.TextStyles.push_back(link);
    const int linkStyle = int(style.TextStyles.size()) - 1;
    TRVDocument doc(&style);
    for (const Case& c : cases) {
        // Each case adds exactly one item, so item i of the document belongs to case i in the
        // check below.
        TCustomRVItemInfo& item =
            doc.AddText(QString::fromLatin1(c.what), c.linkStyle ? linkStyle : 0);
        item.Tag = c.tag;
    }
    // The three are the empty topic and the root topic in both spellings. The last row carries the
    // same tag as the first, yet is not counted, because its style is no jump.
    const int changed = FxnFixAnchorsToSingleTopic(doc, "T1");
    EXPECT_EQ(changed, 3);
    for (int i = 0; i < int(std::size(cases)); ++i)
        EXPECT_EQ(doc.GetItem(i)->Tag, cases[i].after) << cases[i].what;
}

// A link goes to barcodes and image maps as a whole; other items keep their tags.
TEST(ApplyHyperlinkToItem, OnlyBarcodesAndImageMapsTakeTheLink) {
    TRVStyle style;
    TRVDocument doc(&style);
    struct Case {
        const char* what;
        std::unique_ptr<TCustomRVItemInfo> item;
        bool linked;
    };
    // The items are built for the document but never added to it; the function under test gets the
    // item alone.
    Case cases[] = {
        {"a barcode",
         std::make_unique<TFxnRVItemBarCode>(&doc, TFxnEditorHelper::PlaceholderPicture(),
                                             rvvaBaseline),
         true},
        {"an image map",
         std::make_unique<TFxnRVItemImageMap>(&doc, TFxnEditorHelper::PlaceholderPicture(),
                                              rvvaBaseline),
         true},
        {"a picture", std::make_unique<TRVGraphicItemInfo>(&doc), false},
    };
    // A case owns its item through a unique_ptr and cannot be copied, so the loop has to take it
    // by reference.
    for (Case& c : cases) {
        // The result tells whether the item took the link. The tag is checked as well, so that a
        // refusal which still wrote the tag would fail.
        EXPECT_EQ(FxnApplyHyperlinkToItem(*c.item, webLink("https://example.org/")), c.linked)
            << c.what;
        EXPECT_EQ(c.item->Tag.isEmpty(), !c.linked) << c.what;
    }
}

// A renamed library item: its placeholders (whatever their kind, in cells too) take the new name;
// a counter keeps its own caption after it; placeholders of other items stay.
TEST(ShowLibraryItemCaption, RenamesThePlaceholdersOfTheItemOnly) {
    TRVStyle style;
    TRVDocument doc(&style);
    // The three helpers build placeholders that all show "Old" at first, so a changed text can
    // come only from the renaming. A counter also has a caption of its own, apart from the name of
    // the item it stands for.
    auto counter = [&](const char* anId, const char* aCaption) {
        auto item = std::make_unique<TFxnRVItemLibCounter>(&doc, "Old", 0);
        item->SetLibItemId(anId);
        item->SetCaption(aCaption);
        return item;
    };
    auto variable = [&](const char* anId) {
        auto item = std::make_unique<TFxnRVItemLibVariable>(&doc, "Old", 0);
        item->SetLibItemId(anId);
        return item;
    };
    auto snippet = [&](const char* anId) {
        auto item = std::make_unique<TFxnRVItemLibSnippet>(&doc, "Old", 0);
        item->SetLibItemId(anId);
        return item;
    };
    struct Case {
        const char* what;
        std::unique_ptr<TCustomRVItemInfo> item;
        const char* after;
    };
    Case cases[] = {
        {"a variable of the item", variable("LI1"), "New"},
        {"a snippet of the item", snippet("LI1"), "New"},
        {"the item's id in other case", variable("li1"), "New"},
        {"a counter with its own caption", counter("LI1", "Step"), "New: Step"},
        {"a counter without one", counter("LI1", "  "), "New"},
        {"a variable of another item", variable("LI2"), "Old"},
        {"a placeholder without an item", variable(""), "Old"},
    };
    // AddItem takes the ownership and leaves c.item null, so plain pointers are kept for the
    // checks. They stay valid as long as doc keeps the items, and their order is that of the
    // cases.
    std::vector<TRVLabelItemInfo*> items;
    for (Case& c : cases)
        items.push_back(dynamic_cast<TRVLabelItemInfo*>(&doc.AddItem(std::move(c.item))));
    // Ordinary text that happens to read like the old name. It follows the seven placeholders, at
    // index items.size(), and must stay: the match goes by the item's id, not by the text shown.
    doc.AddText("Old", 0);
    // The first five cases carry the id, one of them in lower case. The counter with the caption
    // "Step" becomes "New: Step", while a caption of blanks counts as none and gives plain "New".
    EXPECT_EQ(FxnShowLibraryItemCaption(doc, "LI1", "New"), 5);
    for (size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(items[i]->Text, cases[i].after) << cases[i].what;
    EXPECT_EQ(doc.GetItemText(int(items.size())), "Old");
    // Again: nothing left to change, so nothing to reformat.
    EXPECT_EQ(FxnShowLibraryItemCaption(doc, "LI1", "New"), 0);
    // The last placeholder has an empty id too; an empty id must not match it.
    EXPECT_EQ(FxnShowLibraryItemCaption(doc, "", "New"), 0);
}

// The renaming is done on the data access alone and the test does not touch the editor afterwards,
// so the new text has to come from the window's own reaction to the change.
TEST_F(ContentCommands, ARenamedLibraryItemShowsItsNewNameInTheOpenTopic) {
    const QString id =
        FxnEditorProject()->CreateItem("Office hours", fxnLibVariable, fxnSrcStored, QString(), {});
    TFxnEditor::Instance().InsertLibraryItem(&ed(), id, false);
    frame()->Editor()->Format();
    settle();
    // Searched again at each call instead of kept, so the test holds whether the update changes
    // the item in place or puts another in its stead. A kept pointer could dangle.
    auto placeholder = [&]() -> TFxnRVItemFromLib* {
        for (int i = 0; i < ed().Document().ItemCount(); ++i)
            if (auto* item = dynamic_cast<TFxnRVItemFromLib*>(ed().Document().GetItem(i)))
                return item;
        return nullptr;
    };
    ASSERT_NE(placeholder(), nullptr);
    EXPECT_EQ(placeholder()->Text, "Office hours");
    connection->LibraryItems().SetItemCaption(id, "Opening hours");
    settle();
    ASSERT_NE(placeholder(), nullptr);
    EXPECT_EQ(placeholder()->Text, "Opening hours");
}

TEST_F(ContentCommands, InsertContentInTopicPutsTheDocumentAtTheCaretAndStoresTheTopic) {
    setText("Start");
    // Offset 5 in item 0 is the end of "Start".
    ed().SetCaret(0, 5);
    const QString file = writeFile(
        "part.html", "<html><body><p>Inserted <a href=\"#part\">below</a></p></body></html>");
    // The command opens the file dialog while it is being triggered, so the answer has to be
    // waiting before run().
    answerFileDialog(file);
    ASSERT_TRUE(run("actnInsertDocumentInTopic"));
    EXPECT_TRUE(TFxnEditor::Instance().GetContentAsText(&ed().Document()).contains("Inserted"));
    // Text without a link has an empty tag and is skipped. Comparing the whole list also shows
    // that no second link came in.
    QStringList tags;
    for (int i = 0; i < ed().Document().ItemCount(); ++i)
        if (!ed().Document().GetItem(i)->Tag.isEmpty()) tags << ed().Document().GetItem(i)->Tag;
    // The link to an anchor of the document is a link to that anchor of the topic.
    EXPECT_EQ(tags, QStringList{topicLink(ids["Alpha"], "part")});
    // Stored at once, modified, one undo step.
    EXPECT_TRUE(storedText(ids["Alpha"]).contains("Inserted below"));
    EXPECT_TRUE(projects().GetProjectModified());
    ASSERT_TRUE(frame()->Undo());
    EXPECT_FALSE(TFxnEditor::Instance().GetContentAsText(&ed().Document()).contains("Inserted"));

    // A file no reader takes: the warning, the topic unchanged.
    setText("Start");
    ASSERT_TRUE(fxn::test::focus(frame()->Editor()));
    answerFileDialog(writeFile("broken.docx", "not a package"));
    // Answers the warning box, which appears while the command is still running.
    answers = {mrOk};
    ASSERT_TRUE(run("actnInsertDocumentInTopic"));
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(shown.back().Msg.startsWith("Some imported files are not recognized"));
    // setText has just reset the flag, so it stays false only if the refused file does not mark
    // the project.
    EXPECT_FALSE(projects().GetProjectModified());
    EXPECT_EQ(TFxnEditor::Instance().GetContentAsText(&ed().Document()).trimmed(), "Start");
}

TEST_F(ContentCommands, ConvertToSnippetAsksWhetherToReplaceTheSelection) {
    // made says that a snippet is created, replaced that a placeholder takes the selection's
    // place. No still creates the snippet but leaves the text; Cancel does neither.
    struct Case {
        int answer;
        bool made;
        bool replaced;
    } cases[] = {{mrYes, true, true}, {mrNo, true, false}, {mrCancel, false, false}};
    for (const Case& c : cases) {
        setText("Keep this part");
        const int before = int(snippets().size());
        // Offsets 5 to 9 of "Keep this part" cover the word "this". It occurs once in the
        // sentence, so its absence afterwards shows that the selection was replaced.
        ed().SetSelection({0, 5}, {0, 9});
        answers = {c.answer};
        // The list of shown messages grows from case to case, so the check counts from its size
        // before the command.
        const size_t asked = shown.size();
        ASSERT_TRUE(run("actnTopicConvertToSnippet")) << c.answer;
        ASSERT_EQ(shown.size(), asked + 1) << c.answer;
        EXPECT_TRUE(shown.back().Msg.startsWith("This will convert the selected content"));
        EXPECT_EQ(int(snippets().size()), before + (c.made ? 1 : 0)) << c.answer;
        const bool textKept =
            TFxnEditor::Instance().GetContentAsText(&ed().Document()).contains("this");
        EXPECT_EQ(textKept, !c.replaced) << c.answer;
        // The project counts as modified after No as well: its text is unchanged, but the new
        // snippet belongs to it.
        EXPECT_EQ(projects().GetProjectModified(), c.made) << c.answer;
        if (!c.replaced) continue;
        // The placeholder names the new snippet.
        EXPECT_TRUE(TFxnEditor::Instance()
                        .GetUsedLibraryItems(&ed().Document())
                        .contains(snippets().last()));
    }
    // Without a selection nothing is asked.
    setText("Nothing chosen");
    // The command stays enabled without a selection, so run() still succeeds; what shows that it
    // did nothing is that no message was added.
    const size_t asked = shown.size();
    ASSERT_TRUE(run("actnTopicConvertToSnippet"));
    EXPECT_EQ(shown.size(), asked);
}

TEST_F(ContentCommands, UpdateStylesEditsTheProjectsStyleTemplatesAndMarksTheProject) {
    int ran = 0;
    int announced = 0;
    auto& events = container::ServiceLocator::global().resolve<IFxnCliServiceEvents>();
    auto handler = events.OnStyleTemplatesChanged().Add([&] { ++announced; });
    // A reference to the hook that the command calls, so assigning to it replaces the real dialog.
    // The copy in kept puts the former one back at the end.
    auto& dialog = general->RVActions().Dialogs.StyleTemplates;
    const auto kept = dialog;
    bool accept = false;
    // A refusal returns before the collection is touched, and an acceptance adds one template. The
    // two runs below can thus tell an effect of the edit from an effect of merely opening the
    // dialog.
    dialog = [&](TRVStyleTemplateCollection& aTemplates) {
        ++ran;
        if (!accept) return false;
        aTemplates.Add().Name = QStringLiteral("Remark");
        return true;
    };
    projects().SetProjectModified(false);
    ASSERT_TRUE(run("actnUpdateStyles"));
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(announced, 0);
    EXPECT_FALSE(projects().GetProjectModified());
    accept = true;
    ASSERT_TRUE(run("actnUpdateStyles"));
    EXPECT_EQ(announced, 1);
    EXPECT_TRUE(projects().GetProjectModified());
    EXPECT_GE(general->RVStyleTemplates().Templates().IndexOfName("Remark"), 0);
    // The handler holds a reference to a local counter, so it must be gone before the test
    // returns.
    events.OnStyleTemplatesChanged().Remove(handler);
    dialog = kept;
    // Saved with the project: a new style set read from it has the template.
    answerFileDialog(path("styles.fxn"));
    ASSERT_TRUE(run("actnSave"));
    EXPECT_FALSE(projects().GetProjectModified());
    // A fresh style set, separate from the one edited above, so the template can be found in it
    // only if it was read from the project.
    TRVStyle read;
    connection->Styles()._LoadFromProject(&read);
    EXPECT_GE(read.Templates().IndexOfName("Remark"), 0);
}

TEST_F(ContentCommands, TheHyperlinkCommandLinksABarcodeAsAWhole) {
    setText("Code ");
    ed().SetCaret(0, 5);
    // The document takes the ownership of the item, so from here on the barcode has to be looked
    // up in it.
    ed().InsertItem(std::make_unique<TFxnRVItemBarCode>(
        &ed().Document(), TFxnEditorHelper::PlaceholderPicture(), rvvaBaseline));
    frame()->Editor()->CommandDone();
    settle();
    auto barcode = [this]() -> TCustomRVItemInfo* {
        for (int i = 0; i < ed().Document().ItemCount(); ++i)
            if (dynamic_cast<TFxnRVItemBarCode*>(ed().Document().GetItem(i)))
                return ed().Document().GetItem(i);
        return nullptr;
    };
    ASSERT_NE(barcode(), nullptr);
    // The assertion above has shown that the barcode is there, so the search for its index ends.
    int at = 0;
    while (ed().Document().GetItem(at) != barcode()) ++at;
    // An item that is not text spans the offsets 0 to 1, so this selects the barcode as a whole.
    ed().SetSelection({at, 0}, {at, 1});
    ASSERT_EQ(FxnLinkableItemAtCaret(ed()), barcode());
    // Set before the command runs, because the modal dialog holds run() until it is closed. The
    // click on OK at the end is what lets the command go on.
    whenModal([](QWidget* w) {
        auto* dialog = qobject_cast<TwinHyperlink*>(w);
        ASSERT_NE(dialog, nullptr);
        // No text to show for a picture.
        EXPECT_FALSE(dialog->edDisplayedText->isVisibleTo(dialog));
        dialog->galItemLinkInternetEmail->click();
        dialog->edInternetUrl->setText("https://example.org/code");
        dialog->btnOk->click();
    });
    ASSERT_TRUE(run("rvActionInsertHyperlink"));
    ASSERT_NE(barcode(), nullptr);
    const TFxnHyperlinkInfo info = TFxnEditorHelper::GetHyperlinkInfoFromString(barcode()->Tag);
    EXPECT_EQ(info.Param1, "https://example.org/code");
    EXPECT_TRUE(projects().GetProjectModified());
    // One undo step takes the link off again.
    ASSERT_TRUE(frame()->Undo());
    ASSERT_NE(barcode(), nullptr);
    EXPECT_TRUE(barcode()->Tag.isEmpty());
}

// A copy of the open topic from the tree holds what was typed into it a moment ago, and the
// copy and the paste take the tree's topic whatever row the data access stands on.
TEST_F(ContentCommands, CopyFromTheTreeTakesTheOpenTopicsLatestEdits) {
    setText("Saved");
    ed().SetCaret(0, 5);
    // Real key events after setText has stored "Saved", with no explicit save following: the typed
    // part is in the editor and the copy has to bring it along.
    QTest::keyClicks(frame()->Editor(), " and typed");
    settle();
    TfrCliToc* toc = FxnTreeCommands().TocPanel();
    ASSERT_NE(toc, nullptr);
    // The focus decides what Copy and Paste act on: with the tree focused it is the topic, not the
    // text in the editor.
    ASSERT_TRUE(fxn::test::focus(toc->tvToc()));
    settle();
    // The data access's current row elsewhere: the tree's topic is copied, and pasted under
    // the tree's topic.
    connection->Topics().SetCurrentTopic(connection->Topics().GetProjectTopic());
    ASSERT_TRUE(run("actnCopy"));
    // Beta becomes the topic to paste under. The data access is pointed at the project's topic
    // again below, so a paste that went by its current row would land in the wrong place.
    ASSERT_TRUE(toc->tvToc()->FocusNode(ids["Beta"]));
    settle();
    ASSERT_TRUE(fxn::test::focus(toc->tvToc()));
    connection->Topics().SetCurrentTopic(connection->Topics().GetProjectTopic());
    ASSERT_TRUE(run("actnPaste"));
    // The copy keeps the caption Alpha, so it is told from the original by its id.
    QString pasted;
    for (const auto& t : connection->Topics().GetTopicList(false))
        if (t.Caption == "Alpha" && t.Id != ids["Alpha"]) pasted = t.Id;
    ASSERT_FALSE(pasted.isEmpty()) << outline().join(",").toStdString();
    EXPECT_EQ(connection->Topics().GetTopicParent(pasted), ids["Beta"]);
    EXPECT_TRUE(storedText(pasted).contains("Saved and typed")) << storedText(pasted).toStdString();
}
