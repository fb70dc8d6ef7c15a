// The library panel in the main window: order, icons, renaming in place, moves by drag, keys,
// expansion and dropped files.
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

#include <QDockWidget>
#include <QTest>

#include "LibraryFixture.h"
#include "data/client/Fxn.Data.Connection.h"
#include "shell/main/u_Cli_ImageLists.h"
#include "templates/Fxn.Cli.Services.Scripter.DWS.h"

namespace librarytest {
namespace {

using namespace fxn;

TEST(LibraryIcons, IndexFollowsKindAndSource) {
    struct Case {
        int Kind, Source;
        bool Top;
        int Expected;
    };
    // Four kinds have overlays: for files they take 14 to 17 in the order picture, movie,
    // document, HTML code, and for addresses the same order starts at 18, so HTML code from an
    // address is 18 + 3 = 21. Top-level nodes and unknown kinds such as 42 fall back to 0.
    const Case cases[] = {
        {kFxnLibKindPicture, kFxnLibSourceIncluded, false, 1},
        {kFxnLibKindPicture, kFxnLibSourceFile, false, 14},
        {kFxnLibKindMovie, kFxnLibSourceFile, false, 15},
        {kFxnLibKindDocument, kFxnLibSourceFile, false, 16},
        {kFxnLibKindHtmlCode, kFxnLibSourceFile, false, 17},
        {kFxnLibKindPicture, kFxnLibSourceUrl, false, 18},
        {kFxnLibKindHtmlCode, kFxnLibSourceUrl, false, 21},
        // Kinds without a source show no overlay, whatever is stored.
        {kFxnLibKindVariable, kFxnLibSourceFile, false, 5},
        {kFxnLibKindFolder, kFxnLibSourceUrl, false, 8},
        {kFxnLibKindSystemVariable, -1, false, 4},
        {kFxnLibKindCounter, kFxnLibSourceIncluded, false, 11},
        {kFxnLibKindFolder, kFxnLibSourceIncluded, true, 0},
        {42, 1, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shell::FxnLibraryImageIndex(c.Kind, c.Source, c.Top), c.Expected)
            << c.Kind << "/" << c.Source;
    // Every index the panel may name has an icon.
    EXPECT_EQ(shell::FxnImageList(shell::TFxnImageListKind::Library).Count(), 22);
    // The highest index in the cases above is 21, so the list runs from 0 to 21. A missing image
    // would show up here as a null icon.
    for (int i = 0; i < 22; ++i)
        EXPECT_FALSE(shell::FxnImageListIcon(shell::TFxnImageListKind::Library, i).isNull()) << i;
}

using LibraryPanel = Library;

TEST_F(LibraryPanel, ShowsItemsByCaptionWithTheirIcons) {
    const QString folder = item("Folder", kFxnLibKindFolder);
    // Created before "A picture", so the order expected below cannot come from the order of
    // creation.
    const QString b = item("b picture", kFxnLibKindPicture, kFxnLibSourceFile, folder);
    const QString a = item("A picture", kFxnLibKindPicture, kFxnLibSourceIncluded, folder);
    const QString url = item("c address", kFxnLibKindPicture, kFxnLibSourceUrl, folder);
    // An empty id asks for the top-level nodes. The count is asserted because top[0] is used right
    // after.
    const QStringList top = tree()->ChildIds(QString());
    ASSERT_EQ(top.size(), 1);
    EXPECT_EQ(tree()->CellText(top[0], 0), QStringLiteral("Library items"));
    EXPECT_EQ(tree()->ImageIndexOf(top[0]), 0);
    EXPECT_EQ(tree()->ChildIds(folder), (QStringList{a, b, url}));
    // A folder has no source overlay, so its image index is simply its kind number.
    EXPECT_EQ(tree()->ImageIndexOf(folder), kFxnLibKindFolder);
    EXPECT_EQ(tree()->ImageIndexOf(a), 1);
    EXPECT_EQ(tree()->ImageIndexOf(b), 14);
    EXPECT_EQ(tree()->ImageIndexOf(url), 18);
    // The new project's library is fully expanded.
    EXPECT_TRUE(tree()->IsExpanded(top[0]));
}

// Opens the caption editor on the item, types the text and presses Enter.
QLineEdit* typeCaption(fxn::ui::TreeList* aTree, const QString& anId, const QString& aText) {
    aTree->FocusNode(anId);
    // The tree refuses to edit fixed items. The null result lets callers tell that from an editor
    // that opened.
    if (!aTree->StartEditing(0)) return nullptr;
    // The editor is found as the widget holding the focus, which works only in an active window;
    // that is why the tests using it activate the window first.
    auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    if (!edit) return nullptr;
    edit->setText(aText);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(edit, &enter);
    shelltest::settle();
    // After an accepted caption the editor is closed, so callers may use the pointer further only
    // while IsEditing holds; otherwise it just says that an editor was opened.
    return edit;
}

TEST_F(LibraryPanel, RenamingCorrectsTakenAndInvalidCaptions) {
    ASSERT_TRUE(fxn::test::activate(window.get()));
    const QString taken = item("Taken", kFxnLibKindVariable);
    const QString edited = item("Edited", kFxnLibKindVariable);
    struct Case {
        const char* Typed;
        const char* Corrected;  // nullptr: accepted as typed
    };
    // The cases run on one item and build on each other: it is called "Taken1" when "taken" is
    // typed, and the answer is still "taken1", because its own caption does not count as taken.
    // The clash is with the other item, "Taken", whatever the case of the letters.
    const Case cases[] = {
        {"Taken", "Taken1"},
        {"taken", "taken1"},
        {"Fine!name", "Finename"},
        {"Renamed", nullptr},
    };
    for (const Case& c : cases) {
        // Cleared per case so that the count of one below covers just this case's warning.
        shown.clear();
        // Taken before typing, since the first Enter must leave the stored caption alone when a
        // correction is offered.
        const QString before = lib().GetItemCaption(edited);
        QLineEdit* edit = typeCaption(tree(), edited, QString::fromUtf8(c.Typed));
        ASSERT_NE(edit, nullptr) << c.Typed;
        if (c.Corrected) {
            // The editor stays open with the corrected caption and the warning names both.
            ASSERT_TRUE(tree()->IsEditing()) << c.Typed;
            EXPECT_EQ(edit->text(), QString::fromUtf8(c.Corrected));
            ASSERT_EQ(shown.size(), 1u) << c.Typed;
            EXPECT_TRUE(shown[0].Msg.contains(
                QStringLiteral("corrected from \"%1\" to \"%2\"")
                    .arg(QString::fromUtf8(c.Typed), QString::fromUtf8(c.Corrected))))
                << shown[0].Msg.toStdString();
            EXPECT_EQ(lib().GetItemCaption(edited), before) << "nothing stored yet";
            // Enter again accepts the corrected caption.
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            // The corrected text is now free and valid, so this second Enter passes the check,
            // stores it and closes the editor.
            QApplication::sendEvent(edit, &enter);
            shelltest::settle();
        }
        EXPECT_FALSE(tree()->IsEditing()) << c.Typed;
        EXPECT_EQ(lib().GetItemCaption(edited),
                  QString::fromUtf8(c.Corrected ? c.Corrected : c.Typed));
        EXPECT_EQ(lib().GetItemCaption(taken), QStringLiteral("Taken"));
    }
}

TEST_F(LibraryPanel, SameCaptionStoresNothingAndFixedItemsCannotBeRenamed) {
    ASSERT_TRUE(fxn::test::activate(window.get()));
    const QString id = item("Same", kFxnLibKindVariable);
    // Resets the flag after the item is made, so that a modified project at the end could come
    // only from the edit.
    connection->Projects().SetProjectModified(false);
    shown.clear();
    ASSERT_NE(typeCaption(tree(), id, QStringLiteral("Same")), nullptr);
    EXPECT_TRUE(shown.empty());
    EXPECT_FALSE(connection->Projects().GetProjectModified());
    // The two fixed nodes are a system variable and the top-level node. value(0) gives an empty
    // string if there is no top-level node, which the first assertion in the loop catches.
    for (const QString& fixed : {systemVariable(), tree()->ChildIds(QString()).value(0)}) {
        ASSERT_FALSE(fixed.isEmpty());
        // Focusing must succeed first; otherwise the refusal below could concern whichever node
        // was focused before.
        ASSERT_TRUE(tree()->FocusNode(fixed));
        EXPECT_FALSE(tree()->StartEditing(0)) << fixed.toStdString();
    }
}

TEST_F(LibraryPanel, LeavingTheTreeCancelsTheEdit) {
    ASSERT_TRUE(fxn::test::activate(window.get()));
    const QString id = item("Kept", kFxnLibKindVariable);
    tree()->FocusNode(id);
    ASSERT_TRUE(tree()->StartEditing(0));
    auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(edit, nullptr);
    edit->setText(QStringLiteral("Lost"));
    // The event is sent straight to the editor, so the test does not depend on the window system
    // moving the focus. Unlike Enter, it must discard the typed text.
    QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
    QApplication::sendEvent(edit, &out);
    shelltest::settle();
    EXPECT_FALSE(tree()->IsEditing());
    EXPECT_EQ(lib().GetItemCaption(id), QStringLiteral("Kept"));
}

TEST_F(LibraryPanel, DraggedNodesMoveIntoAFolderOrThePictureFolder) {
    const QString folder = item("Folder", kFxnLibKindFolder);
    const QString other = item("Other", kFxnLibKindFolder);
    const QString inOther = item("In other", kFxnLibKindPicture, kFxnLibSourceIncluded, other);
    const QString one = item("One", kFxnLibKindVariable);
    const QString two = item("Two", kFxnLibKindVariable);
    // Onto the folder: both go in.
    EXPECT_TRUE(tree()->Drop(tree()->IndexOf(folder), -1, {one, two}));
    // The parents are read only after the event loop has settled, so that work the drop left
    // queued is done.
    settle();
    EXPECT_EQ(lib().GetItemParent(one), folder);
    EXPECT_EQ(lib().GetItemParent(two), folder);
    // Onto a picture: into the picture's folder.
    EXPECT_TRUE(tree()->Drop(tree()->IndexOf(inOther), -1, {one}));
    settle();
    EXPECT_EQ(lib().GetItemParent(one), other);
    EXPECT_EQ(tree()->ChildIds(other), (QStringList{inOther, one}));
}

TEST_F(LibraryPanel, KeysRunDeleteAndProperties) {
    ASSERT_TRUE(fxn::test::activate(window.get()));
    const QString id = item("Gone", kFxnLibKindVariable);
    ASSERT_TRUE(tree()->FocusNode(id));
    ASSERT_TRUE(fxn::test::focus(tree()->View()));
    settle();
    // Set before the key is sent, so the answer is already there when the deletion asks for
    // confirmation.
    answers = {fxn::mrYes};
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::ControlModifier);
    QApplication::sendEvent(tree()->View(), &del);
    settle();
    EXPECT_EQ(lib().GetItemKind(id), -1) << "deleted";
    const QString kept = item("Kept", kFxnLibKindVariable);
    ASSERT_TRUE(tree()->FocusNode(kept));
    bool opened = false;
    // Registered before the key, because a modal dialog runs its own event loop and sending the
    // key may not return until the dialog closes. The callback notes which dialog came up, then
    // rejects it so that the test can go on.
    shelltest::whenModal([&opened](QWidget* w) {
        opened = w->objectName() == QLatin1String("winLibraryItem");
        static_cast<QDialog*>(w)->reject();
    });
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier);
    QApplication::sendEvent(tree()->View(), &enter);
    settle();
    EXPECT_TRUE(opened);
}

// Drops files from outside on the tree's viewport at a point.
void dropFiles(fxn::ui::TreeList* aTree, const QStringList& aUrls, const QPoint& aPos) {
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& u : aUrls) urls << QUrl(u);
    data.setUrls(urls);
    // Item views receive drag events on their viewport, and aPos is in the viewport's coordinates,
    // the same as those visualRect returns.
    QWidget* viewport = aTree->View()->viewport();
    // A drop follows an enter event in Qt, so both are sent in that order. The mime data lives on
    // the stack, which is enough because sendEvent returns after the event is handled.
    QDragEnterEvent enter(aPos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDropEvent drop(QPointF(aPos), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    shelltest::settle();
}

TEST_F(LibraryPanel, DroppedFilesReachTheImportWithTheNodeUnderThem) {
    const QString folder = item("Target", kFxnLibKindFolder);
    QList<std::pair<QStringList, QString>> runs;
    // Stands in for the real import and records the files with the parent id. It refers to the
    // local list, so it must be removed before the test returns.
    FxnLibraryImportRunner() = [&runs](const QStringList& files, const QString& parent) {
        runs.push_back({files, parent});
    };
    const QString a = QUrl::fromLocalFile(path("a.png")).toString();
    const QString b = QUrl::fromLocalFile(path("b.txt")).toString();
    const QRect onFolder = tree()->View()->visualRect(tree()->IndexOf(folder));
    dropFiles(tree(), {a, b}, onFolder.center());
    // Three pixels above the bottom edge, below the few rows of this tree, so there is no node
    // under the point and the parent comes out empty.
    const QPoint empty(5, tree()->View()->viewport()->height() - 3);
    dropFiles(tree(), {a}, empty);
    // Only local files are taken.
    dropFiles(tree(), {QStringLiteral("https://example.org/x.png")}, empty);
    // Done before the assertions, since a failing ASSERT leaves the function at once and the
    // runner would keep a reference to a dead list.
    FxnLibraryImportRunner() = nullptr;
    // Three drops but two runs: the web address yields no local file, so the import is not started
    // for it.
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs[0].first, (QStringList{path("a.png"), path("b.txt")}));
    EXPECT_EQ(runs[0].second, folder);
    EXPECT_EQ(runs[1].first, QStringList{path("a.png")});
    EXPECT_TRUE(runs[1].second.isEmpty());
    QString parent;
    EXPECT_TRUE(panel()->TakeDroppedFiles(parent).isEmpty()) << "cleared after the run";
}

TEST_F(LibraryPanel, AnswersForTheLibraryTreeAndItsSelection) {
    const QString one = item("One", kFxnLibKindVariable);
    const QString two = item("Two", kFxnLibKindVariable);
    TFxnUI ui;
    EXPECT_EQ(ui.GetControl(TUIControlType::uiTreeLibrary), static_cast<QObject*>(panel()));
    // Selected against the order of creation and of captions, so the visit order checked below can
    // only be that of the selection.
    tree()->RestoreSelection({two, one});
    QStringList visited;
    ui.ForEachSelectedLibraryItemDo([&visited](const QString& id) {
        visited << id;
        // False means go on; True would end the loop after the current item.
        return false;
    });
    EXPECT_EQ(visited, (QStringList{two, one}));
}

// A script's loop over the selected library items, run in the program after the author picked
// them with the mouse: it visits them in the order they were picked, stops at the first answer
// True, and leaves the selection as it was.
TEST_F(LibraryPanel, AScriptVisitsTheItemsPickedWithTheMouseInThatOrder) {
    for (const char* caption : {"Alpha", "Beta", "Gamma", "Delta"})
        item(caption, kFxnLibKindVariable);
    // Shows the panel and its parents, since clicks and row positions need widgets that are laid
    // out and visible.
    for (QWidget* w = panel(); w; w = w->parentWidget()) w->show();
    tree()->ExpandAll();
    settle();
    QWidget* viewport = tree()->View()->viewport();
    // An ASSERT in here leaves only the lambda, not the test. A pick that failed is noticed by the
    // count of three selected ids further down.
    const auto pick = [&](const char* aCaption, Qt::KeyboardModifiers aKeys) {
        QString id;
        for (const auto& info : lib().GetItemList({kFxnLibKindVariable}))
            if (info.Caption == QLatin1String(aCaption)) id = info.Id;
        // The caption's start: the panel may be narrower than the caption.
        const QRect cell = tree()->View()->visualRect(tree()->IndexOf(id));
        const QPoint at(cell.left() + 4, cell.center().y());
        ASSERT_TRUE(viewport->rect().contains(at)) << aCaption;
        QTest::mouseClick(viewport, Qt::LeftButton, aKeys, at);
        settle();
    };
    // The plain click starts a new selection and the Ctrl clicks add to it. Gamma, Alpha, Delta is
    // neither the order of captions nor of creation, so a loop that walked the tree instead would
    // give another text.
    pick("Gamma", Qt::NoModifier);
    pick("Alpha", Qt::ControlModifier);
    pick("Delta", Qt::ControlModifier);
    const QStringList picked = tree()->SelectedIds();
    ASSERT_EQ(picked.size(), 3);

    struct Case {
        const char* StopAt;  // the caption the callback answers True for
        const char* Visited;
    };
    // The script adds the caption before it works out its answer, so the item that stops the loop
    // is still in the list: stopping at Alpha gives "Gamma;Alpha;" without Delta.
    const Case cases[] = {{"", "Gamma;Alpha;Delta;"}, {"Alpha", "Gamma;Alpha;"}};
    for (const Case& c : cases) {
        TFxnCliServiceScripter_DWS host;
        // The script names FxnUI and FxnLibraryItems, so the registration has to come before
        // compiling.
        host.RegisterAll();
        QString printed;
        auto print =
            container::makeDelegate<const QString&>([&](const QString& s) { printed += s; });
        host.OnPrint().Add(print);
        host.LoadFromString(
            QStringLiteral("var seen := '';\n"
                           "function Each(const aSelectedId: String): Boolean;\n"
                           "begin\n"
                           "  seen := seen + FxnLibraryItems.GetItemCaption(aSelectedId) + ';';\n"
                           "  Result := FxnLibraryItems.GetItemCaption(aSelectedId) = '%1';\n"
                           "end;\n"
                           "FxnUI.ForEachSelectedLibraryItemDo(Each);\n"
                           "PrintLn(seen);")
                .arg(QLatin1String(c.StopAt)),
            QString());
        ASSERT_TRUE(host.CompileScript(true))
            << host.GetMessagesCompile().front().msg.toStdString();
        ASSERT_TRUE(host.RunScript(true));
        // PrintLn ends the text with a line break, which trimmed takes off.
        EXPECT_EQ(printed.trimmed(), QLatin1String(c.Visited)) << c.StopAt;
        EXPECT_EQ(tree()->SelectedIds(), picked);
    }
}

}  // namespace
}  // namespace librarytest
