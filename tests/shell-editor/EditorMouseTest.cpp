// The topic editor beyond typing: which drags it takes (library items from the library tree, one
// document, files for the library import), what a drop does with each, the caret following a
// library drag, a double click on a library item and item hints.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include "core/Fxn.Cli.Services.Events.h"
#include "editor/u_Fxn_Editor.h"
#include "editor/u_Fxn_EditorProject.h"
#include "editor/u_Fxn_RVItems.h"
#include "platform/ui/TreeList.h"
#include "richtext/RVItem.h"
#include "richtext/view/RVEditControl.h"
#include "shell-main/MainFixture.h"
#include "shell/tree/fr_Cli_Toc.h"
#include "shell/editor/fr_Cli_TopicEditor.h"
#include "shell/tree/m_Cli_TreeCommands.h"
#include "shell/editor/u_Cli_TopicEditorDrops.h"

using namespace fxn;
using namespace shelltest;

TEST(TopicEditorDrops, TheKindOfADragDecidesWhatItBecomes) {
    using D = TFxnTopicDrop;
    // One row is one drag: whether it comes from the library, the local files it carries, whether
    // it carries anything else, and whether an import is available. A single readable document is
    // taken even without the import, but other content beside it refuses the drag: a.md alone is a
    // Document, a.md with an address is Refused.
    struct Case {
        const char* name;
        bool library;
        QStringList files;
        bool other;
        bool canImport;
        D drop;
    } cases[] = {
        {"a library drag", true, {}, false, false, D::LibraryItems},
        {"one Markdown file", false, {"/t/notes.md"}, false, false, D::Document},
        {"one Word file, upper case", false, {"/t/REPORT.DOCX"}, false, false, D::Document},
        {"one text file", false, {"/t/notes.txt"}, false, false, D::Document},
        {"one XHTML page", false, {"/t/page.xhtml"}, false, false, D::Document},
        // No reader reads a Word 97 file: it goes to the import like any other file.
        {"one old Word file", false, {"/t/old.doc"}, false, true, D::Import},
        {"a picture", false, {"/t/map.png"}, false, true, D::Import},
        {"a picture without the import", false, {"/t/map.png"}, false, false, D::Refused},
        {"two documents", false, {"/t/a.md", "/t/b.txt"}, false, true, D::Import},
        {"two documents without the import",
         false,
         {"/t/a.md", "/t/b.txt"},
         false,
         false,
         D::Refused},
        {"text of another program", false, {}, true, true, D::Refused},
        {"a file beside an address", false, {"/t/a.md"}, true, true, D::Refused},
        {"nothing", false, {}, false, true, D::Refused},
    };
    // The extension decides, whatever its case: REPORT.DOCX counts as a document. Two documents
    // are no longer read in but go to the import, and are refused when there is none.
    for (const Case& c : cases)
        EXPECT_EQ(FxnTopicDropOf(c.library, c.files, c.other, c.canImport), c.drop) << c.name;
}

namespace {

// Opens a topic with two typed lines, which become items 0 and 1 of the document. The tests
// address points in them as {item, offset}, so changing the typed text shifts the positions they
// use.
class EditorMouse : public MainWindow {
protected:
    void SetUp() override {
        MainWindow::SetUp();
        window->resize(1200, 800);
        window->activateWindow();
        newProjectWithTopics("Drops", {"Alpha", "Beta"});
        window->SetCurrentIdTopic(ids["Alpha"]);
        settle();
        // Checked first because control() goes through the frame without a test for null.
        ASSERT_NE(frame(), nullptr);
        ASSERT_TRUE(fxn::test::focus(control()));
        QTest::keyClicks(control(), "First line");
        QTest::keyClick(control(), Qt::Key_Return);
        QTest::keyClicks(control(), "Second line");
        settle();
        // The hooks are static members shared by the editors of the whole process, so a test that
        // replaces them must leave the earlier ones behind.
        savedImport = TfrmTopicEditor::ImportFilesToLibraryHook;
        savedEdit = TfrmTopicEditor::EditLibraryItemHook;
    }
    void TearDown() override {
        TfrmTopicEditor::ImportFilesToLibraryHook = savedImport;
        TfrmTopicEditor::EditLibraryItemHook = savedEdit;
        // The handler refers to a widget local to the test body, so it is taken off before the
        // window is torn down. The flag keeps tests that never subscribed from removing an empty
        // entry.
        if (subscribed) events().OnUIControlNeeded().Remove(libraryProc);
        MainWindow::TearDown();
    }
    IFxnCliServiceEvents& events() {
        return container::ServiceLocator::global().resolve<IFxnCliServiceEvents>();
    }
    TfrmTopicEditor* frame() { return qobject_cast<TfrmTopicEditor*>(window->CurrentFrame()); }
    TRVEditControl* control() { return frame()->Editor(); }
    TRVDocument& doc() { return frame()->DocumentEditor()->Document(); }
    // Writes the document as one string: a bar before an item that starts a paragraph, except the
    // first item, and # for an item with a negative style number, which is not text. The untouched
    // document reads "First line|Second line".
    QString text() {
        QString out;
        for (int i = 0; i < doc().ItemCount(); ++i) {
            if (i && doc().GetItem(i)->IsParaStart()) out += u'|';
            out += doc().GetItem(i)->StyleNo >= 0 ? doc().GetItem(i)->ItemText : QString(u'#');
        }
        return out;
    }
    QString file(const char* aName, const QByteArray& aBytes) {
        QFile f(path(aName));
        // A non-fatal check, because the fatal ones cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(aBytes);
        // The file is closed and its data written out when f goes out of scope, so the caller can
        // read it by the returned name.
        return f.fileName();
    }
    // A drag from another program entering the view at a point and, when taken, dropped
    // there: whether it was taken. (Drags inside the program are tried on the frame's rule.)
    bool drag(QMimeData& aData, QPoint aPoint) {
        // Drag events go to the viewport, so the point is in the viewport's coordinates, the same
        // ones the tests take from PositionRectangle.
        QWidget* view = control()->viewport();
        QDragEnterEvent enter(aPoint, Qt::CopyAction, &aData, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &enter);
        // A refused entry ends the drag here, as no drop follows one in a real drag either.
        if (!enter.isAccepted()) return false;
        QDropEvent drop(aPoint, Qt::CopyAction, &aData, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &drop);
        settle();
        return true;
    }
    // Turns the paths into file URLs, the form in which a file manager hands over files.
    static void files(QMimeData& aData, const QStringList& aPaths) {
        QList<QUrl> urls;
        for (const QString& p : aPaths) urls << QUrl::fromLocalFile(p);
        aData.setUrls(urls);
    }

    std::function<int(const QStringList&, QStringList&)> savedImport;
    std::function<void(const TFxnEditLibraryItemRequest&)> savedEdit;
    // Kept from the subscription, since the handler is removed by this value.
    TFxnEventOutProc<TUIControlType, QObject*> libraryProc{};
    bool subscribed = false;
};

}  // namespace

TEST_F(EditorMouse, OneDocumentIsReadInAtTheDropPointAsOneStep) {
    const QString md = file("notes.md", "Dropped *words*\n");
    // "Second line" has 11 characters, so {1, 11} is the place behind its last letter and the
    // dropped text must follow both lines.
    const QPoint end = control()->PositionRectangle({1, 11}).center();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(md)});
    ASSERT_TRUE(drag(data, end));
    EXPECT_TRUE(text().contains("Dropped")) << text().toStdString();
    EXPECT_TRUE(text().startsWith("First line|Second line")) << text().toStdString();
    EXPECT_TRUE(frame()->ContentModified());
    // A single Undo has to bring back the exact text, which holds only if reading in the file was
    // recorded as one step.
    ASSERT_TRUE(frame()->Undo());
    EXPECT_EQ(text(), "First line|Second line");
}

TEST_F(EditorMouse, OtherFilesGoThroughTheImportOrAreRefused) {
    const QString png =
        file("map.png", QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADEl"
                                               "EQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC"));
    const QString a = file("a.md", "A\n"), b = file("b.txt", "B\n");
    // The drops land at the very start of the first line; where the new items end up does not
    // matter here, as they are counted and not located.
    const QPoint start = control()->PositionRectangle({0, 0}).center();
    // Without the import seam the drag is refused at its entry.
    TfrmTopicEditor::ImportFilesToLibraryHook = nullptr;
    QMimeData picture;
    files(picture, {png});
    EXPECT_FALSE(drag(picture, start));
    // A stand-in import: the files become library items, inserted at the caret.
    QStringList asked;
    // Creates one library item for each file and hands back its id, noting the paths it was asked
    // for. It writes to a local of the test, and TearDown puts the earlier hook back.
    TfrmTopicEditor::ImportFilesToLibraryHook = [&](const QStringList& aFiles, QStringList& anIds) {
        asked = aFiles;
        for (const QString& f : aFiles)
            anIds << FxnEditorProject()->CreateItem(QFileInfo(f).completeBaseName(), fxnLibSnippet,
                                                    fxnSrcStored, "rvf", {});
        return 1;
    };
    ASSERT_TRUE(drag(picture, start));
    EXPECT_EQ(asked, QStringList{png});
    QMimeData two;
    // Either file alone would be read in as a document; together they must reach the import, in
    // the order they were dragged.
    files(two, {a, b});
    ASSERT_TRUE(drag(two, start));
    EXPECT_EQ(asked, (QStringList{a, b}));
    int placeholders = 0;
    for (int i = 0; i < doc().ItemCount(); ++i)
        if (dynamic_cast<TFxnRVItemFromLib*>(doc().GetItem(i))) ++placeholders;
    // One placeholder from the picture and two from the pair of documents make three.
    EXPECT_EQ(placeholders, 3) << text().toStdString();
    // An import that brings nothing is reported.
    TfrmTopicEditor::ImportFilesToLibraryHook = [](const QStringList&, QStringList&) { return 1; };
    // Emptied so that the count below covers the messages of this drop alone.
    shown.clear();
    // The drag is still taken: at its entry the import exists, and that it brings nothing shows
    // only after the drop.
    ASSERT_TRUE(drag(two, start));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.back().Msg, kFxnDroppedFilesRefused);
}

TEST_F(EditorMouse, OnlyTheLibraryTreeDragsItems) {
    // A drag from the topic tree (a widget of this program) is refused.
    QMimeData plain;
    // The same data serves both sources below, so the difference in the result comes from the
    // source widget and not from the content.
    plain.setText("Alpha");
    QWidget* toc = FxnTreeCommands().TocPanel()->tvToc();
    ASSERT_NE(toc, nullptr);
    EXPECT_FALSE(control()->AcceptDragHook(&plain, toc));
    // A stand-in library tree: its drags move the caret and run the insert command.
    QWidget library;
    // A child stands for the part of the tree where a drag really begins; the hook must accept a
    // source inside the library control, not just the control itself.
    QWidget inside(&library);
    libraryProc = events().OnUIControlNeeded().Add([&](TUIControlType aType, QObject*& aControl) {
        if (aType == TUIControlType::uiTreeLibrary) aControl = &library;
    });
    subscribed = true;
    EXPECT_TRUE(control()->AcceptDragHook(&plain, &inside));
    int inserts = 0;
    QAction* insert = general->Actions().action("actnLibraryInsert");
    ASSERT_NE(insert, nullptr);
    // The dragged item is the library's selection: the command is enabled.
    insert->setEnabled(true);
    QObject::connect(insert, &QAction::triggered, [&] { ++inserts; });
    const QPoint second = control()->PositionRectangle({1, 3}).center();
    // The signals are emitted by hand, as a drag inside the program would cause them. Moving over
    // item 1 must already place the caret there.
    emit control()->DragMovedOver(second);
    settle();
    EXPECT_EQ(frame()->DocumentEditor()->Caret().ItemNo, 1);
    const QPoint first = control()->PositionRectangle({0, 2}).center();
    // The drop point lies in item 0 while the caret is still in item 1, so the caret has to move
    // once more before the insert command runs.
    emit control()->Dropped(&plain, &inside, first);
    settle();
    EXPECT_EQ(frame()->DocumentEditor()->Caret().ItemNo, 0);
    EXPECT_EQ(inserts, 1);
}

TEST_F(EditorMouse, ADoubleClickOpensTheLibraryItemAndHintsNameIt) {
    const QString id =
        FxnEditorProject()->CreateItem("Office hours", fxnLibVariable, fxnSrcStored, QString(), {});
    TFxnEditor::Instance().InsertLibraryItem(frame()->DocumentEditor(), id, false);
    // The inserted placeholder needs a layout before its position can be asked for.
    control()->Format();
    // Stays -1 when no placeholder is found, which the check below turns into a failure before the
    // index is used.
    int item = -1;
    for (int i = 0; i < doc().ItemCount(); ++i)
        if (dynamic_cast<TFxnRVItemFromLib*>(doc().GetItem(i))) item = i;
    ASSERT_GE(item, 0);
    QStringList opened;
    TfrmTopicEditor::EditLibraryItemHook = [&](const TFxnEditLibraryItemRequest& r) {
        opened << r.LibraryItemId;
    };
    const QRect box = control()->PositionRectangle({item, 0});
    // The rectangle belongs to the position in front of the item, so a few pixels to its right the
    // click falls on the item itself.
    const QPoint at(box.right() + 4, box.center().y());
    QTest::mouseDClick(control()->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(opened, QStringList{id});
    // Unset, a double click does nothing.
    TfrmTopicEditor::EditLibraryItemHook = nullptr;
    QTest::mouseDClick(control()->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(opened, QStringList{id});
    // The hint: the item's own texts, then its anchor.
    ASSERT_TRUE(bool(control()->ItemHintHook));
    // The hint without an anchor is the base for the comparison below, so the test does not fix
    // its wording.
    const QString hint = control()->ItemHintHook(&doc(), item);
    EXPECT_FALSE(hint.isEmpty());
    // The item owns its checkpoint through a unique pointer; the name given to it is what the hint
    // shows as the anchor, on a line of its own.
    doc().GetItem(item)->Checkpoint = std::make_unique<TRVCPInfo>();
    doc().GetItem(item)->Checkpoint->Name = "hours";
    EXPECT_EQ(control()->ItemHintHook(&doc(), item), hint + "\r\nAnchor: hours");
    // Item 0 is plain text and has no hint.
    EXPECT_EQ(FxnTopicItemHint(doc().GetItem(0), nullptr), "");
}
