// The library import: the kinds files are imported as, the rows and their toggles, the parent
// folders offered, the import itself, and the dialog reached by files dropped on the panel.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QPushButton>
#include <QTableWidget>
#include <QUrl>

#include "LibraryFixture.h"
#include "shell/library/u_Cli_LibraryImport.h"
#include "shell/library/w_Cli_LibraryImport.h"

namespace librarytest {
namespace {

using namespace fxn;

// The lookup ignores case and needs the whole extension to match: JPEG counts as a picture like
// png, while pngx gives -1 although it begins with a known one. An empty extension also gives -1.
TEST(LibraryImportRules, KindFromTheExtension) {
    const std::pair<const char*, int> cases[] = {
        {"png", 1}, {"JPEG", 1}, {"wmf", 1},  {"docx", 3}, {"md", 3},    {"htm", 3},
        {"mp4", 2}, {"OGV", 2},  {"exe", -1}, {"", -1},    {"pngx", -1},
    };
    for (const auto& [ext, kind] : cases)
        EXPECT_EQ(FxnLibraryImportKindForExtension(QString::fromUtf8(ext)), kind) << ext;
}

TEST(LibraryImportRules, ChoicesFollowTheKinds) {
    using L = TFxnLibraryImportLogic;
    // Kind 1 can come in as itself or, as the second choice, as kind 9; kind 2 has no alternative.
    EXPECT_EQ(L::ImportAsChoices(1).size(), 2u);
    EXPECT_EQ(L::ImportAsChoices(1)[1].Value, 9);
    EXPECT_EQ(L::ImportAsChoices(2).size(), 1u);
    EXPECT_EQ(L::SourceChoices(1).size(), 2u);
    EXPECT_EQ(L::SourceChoices(3).size(), 2u);
    EXPECT_EQ(L::SourceChoices(9).size(), 1u) << "an image map is always included";
}

class LibraryImport : public Library {
protected:
    void SetUp() override {
        // The base set-up must run first, because it opens the project whose connection the store
        // is built on.
        Library::SetUp();
        store = std::make_unique<TFxnLibraryItemConnectionStore>(*connection);
        logic = std::make_unique<TFxnLibraryImportLogic>(*store);
    }
    QString file(const QString& aRelative, const QByteArray& aBytes = "x") {
        const QString p = path(aRelative.toUtf8().constData());
        // Opening a QFile for writing does not create missing folders, so they are made first;
        // docs/guide.md needs its docs folder. The bytes reach the disk when f closes at the end
        // of the helper.
        QDir().mkpath(QFileInfo(p).absolutePath());
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(aBytes);
        return p;
    }
    // Declared before logic, which is built on it: members are destroyed in reverse order, so the
    // store outlives the logic.
    std::unique_ptr<TFxnLibraryItemConnectionStore> store;
    std::unique_ptr<TFxnLibraryImportLogic> logic;
};

TEST_F(LibraryImport, RowsAddTogglesAndRemove) {
    const QString pic = png("pic.png");
    const QString doc = file(QStringLiteral("notes.md"));
    const QString exe = file(QStringLiteral("tool.exe"));
    // An unsupported extension, a missing file and a folder give no row between them, and the
    // answer is false.
    EXPECT_FALSE(logic->AddItems({exe, path("missing.png"), dir.path()}));
    EXPECT_TRUE(logic->Rows().empty());
    // One usable path is enough for true. The exe is skipped without leaving a gap, so the
    // document becomes row 1, not row 2.
    EXPECT_TRUE(logic->AddItems({pic, exe, doc}));
    ASSERT_EQ(logic->Rows().size(), 2u);
    EXPECT_EQ(logic->Rows()[0].Name, QStringLiteral("pic"));
    EXPECT_EQ(logic->Rows()[1].ImportAs, kFxnLibKindDocument);
    // New rows start as included, so one toggle makes both of them external. Row 0 has to be
    // external here for the next step to show that its source is changed back.
    logic->ToggleIncludedExternal({0, 1});
    EXPECT_EQ(logic->Rows()[0].Source, kFxnLibSourceFile);
    // Turning the picture into an image map also resets its source from file to included, since
    // image maps have no external form. The document in the same selection is passed over.
    logic->TogglePictureImageMap({0, 1});
    EXPECT_EQ(logic->Rows()[0].ImportAs, kFxnLibKindImageMap);
    EXPECT_EQ(logic->Rows()[0].Source, kFxnLibSourceIncluded) << "an image map is included";
    EXPECT_EQ(logic->Rows()[1].ImportAs, kFxnLibKindDocument) << "a document stays one";
    logic->ToggleIncludedExternal({0});
    EXPECT_EQ(logic->Rows()[0].Source, kFxnLibSourceIncluded) << "image maps stay included";
    // Setting the source directly is held to the same rule as the toggle: the request for an image
    // map is dropped without a change.
    logic->SetSource(0, kFxnLibSourceFile);
    EXPECT_EQ(logic->Rows()[0].Source, kFxnLibSourceIncluded);
    // The repeated index removes its row once and the index past the end is ignored, so two rows
    // become one.
    logic->RemoveRows({1, 1, 7});
    ASSERT_EQ(logic->Rows().size(), 1u);
}

TEST_F(LibraryImport, ParentProposedAndRemembered) {
    const QString folder = item("Shots", kFxnLibKindFolder);
    const QString inside = item("Inside", kFxnLibKindPicture, kFxnLibSourceIncluded, folder);
    const auto entries = logic->ParentFolders();
    // The list holds the root entry and the folder Shots. The picture inside the folder is not
    // offered as a parent.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].second, QStringLiteral("Library items"));
    struct Case {
        QString Proposed;
        int Index;
    };
    // An empty or unknown id falls back to the root at index 0. A folder gives its own index, and
    // an item that is no folder gives the index of the folder holding it, so both folder and
    // inside answer 1.
    const Case cases[] = {
        {QString(), 0}, {folder, 1}, {inside, 1}, {QStringLiteral("FFFFFFFFFFFFFFFF"), 0}};
    for (const Case& c : cases)
        EXPECT_EQ(logic->ParentIndexFor(c.Proposed), c.Index) << c.Proposed.toStdString();
    ASSERT_TRUE(logic->AddItem(png("a.png")));
    // Importing into the folder is what changes the answer for an empty proposal: it was 0 in the
    // table above and is 1 afterwards.
    logic->Import(folder, false);
    EXPECT_EQ(logic->ParentIndexFor(QString()), 1) << "the last parent is proposed again";
}

TEST_F(LibraryImport, ImportMakesItemsWithUniqueCaptionsAndPaths) {
    QDir().mkpath(path("one"));
    QDir().mkpath(path("two"));
    // The two files share a base name, which forces the second caption to become logo1. Their
    // colours differ so that the checksum below can tell whether the second item really got the
    // second file's bytes.
    const QString first = png("one/logo.png", Qt::red);
    const QString second = png("two/logo.png", Qt::blue);
    const QString linked = file(QStringLiteral("docs/guide.md"));
    ASSERT_TRUE(logic->AddItems({first, second, linked}));
    logic->ToggleIncludedExternal({2});
    // Never saved: the external path stays absolute even when relative ones are asked for.
    const QStringList ids = logic->Import(QString(), true);
    // The ids come back in row order, which the checks below rely on: 0 and 1 are the pictures, 2
    // is the linked document.
    ASSERT_EQ(ids.size(), 3);
    EXPECT_EQ(lib().GetItemCaption(ids[0]), QStringLiteral("logo"));
    EXPECT_EQ(lib().GetItemCaption(ids[1]), QStringLiteral("logo1"));
    EXPECT_EQ(md5(lib().GetItemContent(ids[1])->data()), md5(fileBytes(second)));
    EXPECT_EQ(lib().GetItemExtension(ids[0]), QStringLiteral("png"));
    EXPECT_EQ(lib().GetItemSource(ids[2]), kFxnLibSourceFile);
    EXPECT_EQ(lib().GetItemUrlFile(ids[2]), linked);
    // The empty parent id given to Import stands for the library root.
    EXPECT_EQ(lib().GetItemParent(ids[0]), root());
    // Saved: relative to the project's folder.
    connection->Projects().SaveProject();
    // The rows of the first import have to go, or row 0 and again[0] would be the first logo
    // instead of the guide.
    logic->Reset();
    ASSERT_TRUE(logic->AddItem(linked));
    logic->ToggleIncludedExternal({0});
    const QStringList again = logic->Import(QString(), true);
    EXPECT_EQ(lib().GetItemUrlFile(again[0]), QStringLiteral("docs/guide.md"));
}

TEST_F(LibraryImport, FilesDroppedOnAPictureGoIntoItsFolder) {
    const QString folder = item("Target", kFxnLibKindFolder);
    const QString inside = item("Inside", kFxnLibKindPicture, kFxnLibSourceIncluded, folder);
    const QString pic = png("dropped.png");
    // Stays at -1 if the dialog never opens, so the row check after the drop fails in that case as
    // well.
    int rows = -1;
    // The handler is registered before the drop is sent, because the drop opens the modal dialog
    // and the test only goes on once that has closed.
    shelltest::whenModal([&](QWidget* w) {
        auto* d = qobject_cast<TwinLibraryImport*>(w);
        ASSERT_NE(d, nullptr);
        rows = d->grdItems->rowCount();
        EXPECT_EQ(d->cmbParentFolder->currentText(), QStringLiteral("Target"));
        EXPECT_FALSE(d->cbRelativePaths->isEnabled()) << "never saved";
        d->grab().save(QDir::current().filePath(QStringLiteral("screenshots/import-rows.png")));
        d->btnOK->click();
    });
    // The picture lies inside a folder, and a view gives no usable rectangle for an item under a
    // collapsed parent, so the drop position needs the tree expanded.
    tree()->ExpandAll();
    settle();
    QMimeData data;
    // Two addresses are dropped but only the PNG makes a row: no.exe has an unsupported extension
    // and was never created.
    data.setUrls({QUrl::fromLocalFile(pic), QUrl::fromLocalFile(path("no.exe"))});
    QWidget* viewport = tree()->View()->viewport();
    const QPoint at = tree()->View()->visualRect(tree()->IndexOf(inside)).center();
    // The events go straight to the viewport, with the enter event before the drop as in a real
    // drag, both at the centre of the picture's row.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    settle();
    EXPECT_EQ(rows, 1);
    const QString id = lib().GetItemByCaption(QStringLiteral("dropped"));
    ASSERT_FALSE(id.isEmpty());
    // The target is the picture, yet the new item becomes its sibling: the dialog proposes the
    // folder that holds the picture.
    EXPECT_EQ(lib().GetItemParent(id), folder);
    EXPECT_NE(connection->LibraryItemsCache().GetItemFromCache(id), nullptr);
}

TEST_F(LibraryImport, NothingImportableWarns) {
    const QString exe = file(QStringLiteral("tool.exe"));
    TwinLibraryImport dialog(*connection, window.get());
    shelltest::whenModal([&](QWidget* w) {
        auto* d = qobject_cast<TwinLibraryImport*>(w);
        ASSERT_NE(d, nullptr);
        // The answer for the file dialog is prepared before the action that opens it, since
        // trigger does not return until that dialog is done.
        shelltest::answerFileDialog(exe);
        d->actnAddFiles->trigger();
        d->grab().save(QDir::current().filePath(QStringLiteral("screenshots/import.png")));
        d->reject();
    });
    // The handler above runs inside this call, and its reject is what lets the call return.
    dialog.ShowImport();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Msg, QStringLiteral("No files were added. Please make sure that those file "
                                           "types are supported."));
}

}  // namespace
}  // namespace librarytest
