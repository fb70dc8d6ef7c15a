// The library item dialog: its name check and page validation, the round trip of each kind
// through save and reopen, what the saved project file holds, and the dialog driven by its
// widgets.
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>

#include "LibraryFixture.h"
#include "richtext/RVData.h"
#include "richtext/RVEdit.h"
#include "richtext/RVFStream.h"
#include "richtext/RVStyle.h"
#include "richtext/view/RVEditControl.h"
#include "shell/library/u_Cli_LibraryItem.h"

namespace librarytest {
namespace {

using namespace fxn;

TEST(LibraryItemRules, ExtensionOfFileNamesAndAddresses) {
    const std::pair<const char*, const char*> cases[] = {
        {"/pictures/Logo.PNG", "png"},
        {"C:\\pictures\\logo.jpeg", "jpeg"},
        {"https://example.org/a.b/movie.mp4", "mp4"},
        {"https://example.org/a.b/watch", ""},
        {"folder.d/noext", ""},
        {"", ""},
    };
    for (const auto& [name, extension] : cases)
        EXPECT_EQ(FxnLibraryExtensionOf(QString::fromUtf8(name)), QString::fromUtf8(extension))
            << name;
}

TEST(LibraryItemRules, EveryKindOffersItsPages) {
    using P = TFxnLibraryPage;
    struct Case {
        int Kind;
        // Compared as a vector, so the order of the pages counts as well as their presence.
        std::vector<P> Pages;
        int Header;
    };
    // Each kind has its own header image index. Kinds without an entry, here -1 and 99, get no
    // pages and index 22 instead of failing.
    const Case cases[] = {
        {1, {P::Included, P::External, P::Url}, 32},
        {2, {P::Included, P::External, P::Url}, 33},
        {3, {P::Included, P::External}, 29},
        {5, {P::Variable}, 76},
        {6, {P::Html, P::External}, 31},
        {7, {P::Snippet}, 25},
        {8, {P::Folder}, 195},
        {9, {P::ImageMap}, 196},
        {10, {P::Barcode}, 261},
        {11, {P::Counter}, 264},
        {-1, {}, 22},
        {99, {}, 22},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FxnLibraryKindInfo(c.Kind).Pages, c.Pages) << c.Kind;
        EXPECT_EQ(FxnLibraryKindInfo(c.Kind).HeaderImage, c.Header) << c.Kind;
    }
}

class LibraryItemLogic : public Library {
protected:
    void SetUp() override {
        Library::SetUp();
        store = std::make_unique<TFxnLibraryItemConnectionStore>(*connection);
        logic = std::make_unique<TFxnLibraryItemLogic>(*store);
    }
    // The store comes before the logic built on it, so it is destroyed after it.
    std::unique_ptr<TFxnLibraryItemConnectionStore> store;
    std::unique_ptr<TFxnLibraryItemLogic> logic;
};

TEST_F(LibraryItemLogic, NameCheckCorrectsOrRefuses) {
    // An item of this name must exist for the duplicate case below: "taken" differs from it in
    // case only and still counts as the same name.
    item("Taken", kFxnLibKindVariable);
    struct Case {
        const char* Typed;
        const char* Expected;  // the name afterwards
        // Refused tells whether CheckName answers with a refusal at all. Warning is set when the
        // name was corrected and clear when there was nothing to correct, as with the blank name.
        bool Refused, Warning;
    };
    // Characters that are not allowed are dropped, so Bad!name becomes Badname and the accented
    // letter, two bytes in UTF-8, leaves Caf. A leading blank goes too, and a duplicate gets a
    // number: taken becomes taken1. A corrected name is still refused, with the new text left in
    // the values. The blank name is refused but left as typed.
    const Case cases[] = {
        {"   ", "   ", true, false},         {"Fresh", "Fresh", false, false},
        {"Bad!name", "Badname", true, true}, {"Caf\xc3\xa9", "Caf", true, true},
        {"taken", "taken1", true, true},     {" Lead", "Lead", true, true},
    };
    for (const Case& c : cases) {
        // Each case starts from fresh values. None is accepted, so no typed name becomes an item
        // that a later case could collide with.
        logic->BeginInsert(kFxnLibKindVariable, root(), false);
        logic->Values().Name = QString::fromUtf8(c.Typed);
        // An empty result means that the name is accepted; only a refusal may be dereferenced.
        const auto refusal = logic->CheckName();
        EXPECT_EQ(bool(refusal), c.Refused) << c.Typed;
        EXPECT_EQ(logic->Values().Name, QString::fromUtf8(c.Expected)) << c.Typed;
        if (refusal) {
            EXPECT_EQ(refusal->Warning, c.Warning) << c.Typed;
            EXPECT_TRUE(refusal->FocusName);
        }
        if (refusal && !c.Warning)
            EXPECT_EQ(refusal->Message,
                      QStringLiteral("Empty name. Please enter a valid library item name."));
    }
    // Editing an item and keeping its own name is accepted.
    const QString own = item("Own", kFxnLibKindVariable);
    // The duplicate check has to leave out the item being edited. Otherwise Own would clash with
    // itself and be refused.
    ASSERT_TRUE(logic->BeginEdit(own));
    EXPECT_EQ(logic->Values().Name, QStringLiteral("Own"));
    EXPECT_FALSE(logic->CheckName());
}

TEST_F(LibraryItemLogic, PagesRefuseMissingValues) {
    const QString file = png("ok.png");
    struct Case {
        int Kind;
        // Applied on top of the values BeginInsert prepares, so a case states only what differs
        // from them.
        std::function<void(TFxnLibraryItemValues&)> Set;
        const char* Message;  // nullptr: valid
    };
    // Shared by kinds 1 and 9, and given both when no file was chosen and when the chosen one is
    // missing from the disk.
    const char* noFile =
        "No file have been included or the included file doesn't exist on disk. Please include "
        "a valid file.";
    using P = TFxnLibraryPage;
    // The page decides which value is required: kind 1 asks for a file, a path or an address
    // depending on it. Movie sizes must be numbers from 0 up, so an empty width, -1 and x are
    // refused while 0 passes. A variable holding a single blank is valid, since only the empty
    // value is refused. Kinds 7, 8 and 11 pass with nothing filled in.
    const Case cases[] = {
        {1, [](auto&) {}, noFile},
        {1, [&](auto& v) { v.IncludedFile = path("missing.png"); }, noFile},
        {1, [&](auto& v) { v.IncludedFile = file; }, nullptr},
        {1, [](auto& v) { v.Page = P::External; },
         "Empty field. Please enter a valid file path to include at generation time."},
        {1, [](auto& v) { v.Page = P::Url; },
         "Empty field. Please enter a valid URL to display at viewing time."},
        {1, [](auto& v) { v.Page = P::Url, v.Url = QStringLiteral("https://x.org/a.png"); },
         nullptr},
        {2, [&](auto& v) { v.IncludedFile = file, v.MovieWidth = QString(); },
         "Invalid field. Please enter a valid item width."},
        {2, [&](auto& v) { v.IncludedFile = file, v.MovieWidth = QStringLiteral("-1"); },
         "Invalid field. Please enter a valid item width."},
        {2, [&](auto& v) { v.IncludedFile = file, v.MovieHeight = QStringLiteral("x"); },
         "Invalid field. Please enter a valid item height."},
        {2, [&](auto& v) { v.IncludedFile = file, v.MovieWidth = QStringLiteral("0"); }, nullptr},
        {5, [](auto&) {},
         "A variable's value can't be empty. Please specify a value for the variable."},
        {5, [](auto& v) { v.VariableValue = QStringLiteral(" "); }, nullptr},
        {6, [](auto&) {}, "The HTML code value can't be empty. Please specify an HTML code."},
        {6, [](auto& v) { v.Page = P::External; },
         "Empty field. Please enter a valid file path to include at generation time."},
        {7, [](auto&) {}, nullptr},
        {8, [](auto&) {}, nullptr},
        {9, [](auto&) {}, noFile},
        {10, [](auto&) {}, "Empty barcode. Please create a valid barcode first."},
        {11, [](auto&) {}, nullptr},
    };
    // Several cases share a kind, so failures are reported by position in the table.
    int n = 0;
    for (const Case& c : cases) {
        // BeginInsert also selects the starting page: kind 1 begins on the included file and kind
        // 6 on the HTML code, so cases that leave Page alone test those.
        logic->BeginInsert(c.Kind, root(), false);
        c.Set(logic->Values());
        const auto refusal = logic->ValidatePage();
        if (c.Message) {
            // Stops the test on a missing refusal, because the next lines dereference it.
            ASSERT_TRUE(refusal) << "case " << n;
            EXPECT_EQ(refusal->Message, QString::fromUtf8(c.Message)) << "case " << n;
            EXPECT_FALSE(refusal->Warning);
        } else {
            // The message is built only when the check fails, which is exactly when there is a
            // refusal to read from.
            EXPECT_FALSE(refusal) << "case " << n << ": " << refusal->Message.toStdString();
        }
        ++n;
    }
}

// A snippet document holding one paragraph of text, in the native format.
QByteArray snippetBytes(const QString& aText) {
    // The document keeps working with this style, so the style is declared first and destroyed
    // last.
    TRVStyle style;
    TRVDocument doc(&style);
    // The empty text item gives the caret a place to stand at 0, 0 before the text is inserted.
    doc.AddText(QString(), 0, 0);
    TRVEditor editor(doc);
    editor.SetCaret(0, 0);
    editor.InsertText(aText);
    return SaveRVFToBytes(doc);
}

TEST_F(LibraryItemLogic, EveryKindRoundTripsAndReachesTheProjectFile) {
    const QString folder = item("Holder", kFxnLibKindFolder);
    // Serves as the insertion target below. It is no folder itself, so new items have to go to its
    // parent.
    const QString child = item("Child", kFxnLibKindVariable, kFxnLibSourceIncluded, folder);
    const QString picture = png("shot.png", Qt::blue);
    using P = TFxnLibraryPage;
    struct Case {
        int Kind;
        const char* Name;
        std::function<void(TFxnLibraryItemValues&)> Set;
        // The source value expected in the saved file, or -1 where it is not checked: 1 is
        // included, 2 an external path and 3 an address.
        int Source;
        // Derived from whichever name the page uses, in lower case: /p/x.GIF is stored as gif and
        // the address ending in a.jpg as jpg. Film includes the PNG and so stores png, because the
        // file only has to exist to be accepted. Snippets always get rvf.
        const char* Extension;
    };
    const Case cases[] = {
        {1, "Pic",
         [&](auto& v) {
             v.IncludedFile = picture;
             // The height is deliberately not among these values; its empty text is followed into
             // the file and back by checks further down.
             v.Picture.AltText = QStringLiteral("alt");
             v.Picture.Align = 5;
             v.Picture.Width = QStringLiteral("40");
         },
         1, "png"},
        {1, "Far",
         [](auto& v) { v.Page = P::External, v.ExternalPath = QStringLiteral("/p/x.GIF"); }, 2,
         "gif"},
        {1, "Web", [](auto& v) { v.Page = P::Url, v.Url = QStringLiteral("https://x.org/a.jpg"); },
         3, "jpg"},
        {2, "Film",
         [&](auto& v) { v.IncludedFile = picture, v.MovieWidth = QStringLiteral("640"); }, 1,
         "png"},
        {3, "Doc",
         [](auto& v) { v.Page = P::External, v.ExternalPath = QStringLiteral("/d/r.pdf"); }, 2,
         "pdf"},
        {5, "Var", [](auto& v) { v.VariableValue = QStringLiteral("Forty-two"); }, -1, ""},
        {6, "Html", [](auto& v) { v.HtmlCode = QStringLiteral("<b>x</b>"); }, 1, ""},
        {7, "Snip", [](auto& v) { v.SnippetData = snippetBytes(QStringLiteral("snip text")); }, 1,
         "rvf"},
        {8, "Box", [](auto&) {}, -1, ""},
        {11, "Count",
         [](auto& v) {
             v.CounterFormat = QStringLiteral("Fig. {n}"),
             v.CounterEmptyFormat = QStringLiteral("{n}");
         },
         -1, ""},
    };
    // The pointers lead into the cases table, which lives as long as this list. The order is that
    // of the table, so made[0] is Pic.
    std::vector<std::pair<QString, const Case*>> made;
    for (const Case& c : cases) {
        // Inserted under a folder's child: it lands in the folder.
        logic->BeginInsert(c.Kind, child, false);
        // The name and the other values are set after BeginInsert, which replaces whatever the
        // previous case left in the logic.
        logic->Values().Name = QString::fromUtf8(c.Name);
        c.Set(logic->Values());
        const auto refusal = logic->Accept();
        ASSERT_FALSE(refusal) << c.Name << ": " << refusal->Message.toStdString();
        // Accept has created the item by now, so this is the id of the new item.
        const QString id = logic->LibraryItemId();
        EXPECT_EQ(lib().GetItemParent(id), folder) << c.Name;
        EXPECT_EQ(lib().GetItemKind(id), c.Kind) << c.Name;
        made.push_back({id, &c});
    }
    // Reopened, each shows what was saved.
    for (const auto& [id, c] : made) {
        TFxnLibraryItemValues expected;
        // Rebuilds what the user would have entered: the starting values for the kind are copied
        // and the case is applied to the copy. The copy must be taken before BeginEdit, which
        // overwrites the values held by the logic.
        logic->BeginInsert(c->Kind, {}, false);
        expected = logic->Values();
        c->Set(expected);
        ASSERT_TRUE(logic->BeginEdit(id)) << c->Name;
        const TFxnLibraryItemValues& v = logic->Values();
        EXPECT_EQ(v.Name, QString::fromUtf8(c->Name));
        EXPECT_EQ(v.Page, expected.Page) << c->Name;
        EXPECT_EQ(v.VariableValue, expected.VariableValue) << c->Name;
        EXPECT_EQ(v.HtmlCode, expected.HtmlCode) << c->Name;
        EXPECT_EQ(v.ExternalPath, expected.ExternalPath) << c->Name;
        EXPECT_EQ(v.Url, expected.Url) << c->Name;
        EXPECT_EQ(v.CounterFormat, expected.CounterFormat) << c->Name;
        EXPECT_EQ(v.CounterEmptyFormat, expected.CounterEmptyFormat) << c->Name;
        if (c->Kind == 1) {
            EXPECT_EQ(v.Picture.AltText, expected.Picture.AltText) << c->Name;
            EXPECT_EQ(v.Picture.Align, expected.Picture.Align) << c->Name;
            EXPECT_EQ(v.Picture.Width, expected.Picture.Width) << c->Name;
            EXPECT_EQ(v.Picture.Height, QString()) << "an empty height loads back empty";
        }
        if (c->Kind == 2) EXPECT_EQ(v.MovieWidth, QStringLiteral("640"));
        // Set builds the snippet a second time, so this needs the loaded data to equal a newly
        // saved document byte for byte.
        if (c->Kind == 7) EXPECT_EQ(v.SnippetData, expected.SnippetData);
        // The path of an included file is not kept, only its content. A reopened item therefore
        // shows the marker in its place, and items without an included file show nothing.
        const bool included = !expected.IncludedFile.isEmpty();
        EXPECT_EQ(v.IncludedFile,
                  included ? QString::fromLatin1(kFxnIncludedFileMarker) : QString())
            << c->Name;
    }
    // The project file holds rows, meta values and contents.
    const QString file = save();
    for (const auto& [id, c] : made) {
        // A missing row gives an invalid value, which toInt turns into 0. No case has kind 0, so a
        // lost item fails here.
        const QVariant kind =
            query(file, "SELECT kind FROM libraryitems WHERE idlibraryitems = ?", id);
        EXPECT_EQ(kind.toInt(), c->Kind) << c->Name;
        if (c->Source > 0)
            EXPECT_EQ(
                query(file, "SELECT source FROM libraryitems WHERE idlibraryitems = ?", id).toInt(),
                c->Source)
                << c->Name;
        // A missing row would read as an empty extension and pass for the cases that expect none;
        // the kind check above is what catches it.
        EXPECT_EQ(query(file, "SELECT extension FROM libraryitems WHERE idlibraryitems = ?", id)
                      .toString(),
                  QString::fromUtf8(c->Extension))
            << c->Name;
    }
    const QString pic = made[0].first;
    // Checksums keep the failure output short where the raw image bytes would fill it.
    EXPECT_EQ(
        md5(query(file, "SELECT content FROM libraryitemscontent WHERE idlibraryitems = ?", pic)
                .toByteArray()),
        md5(fileBytes(picture)));
    // The id column of this table is idlibraryitem, without the final s used in the other two
    // tables.
    EXPECT_EQ(query(file,
                    "SELECT value FROM libraryitemsmeta WHERE idlibraryitem = ? AND "
                    "key = 'defaultalttext'",
                    pic)
                  .toString(),
              QStringLiteral("alt"));
    // The empty height is written as 0 and turned back into empty text on loading, so the dialog
    // and the file differ here on purpose.
    EXPECT_EQ(query(file,
                    "SELECT value FROM libraryitemsmeta WHERE idlibraryitem = ? AND "
                    "key = 'defaultheight'",
                    pic)
                  .toString(),
              QStringLiteral("0"));
}

TEST_F(LibraryItemLogic, FolderExportWritesPlainNamesOnly) {
    const QString folder = item("Out", kFxnLibKindFolder);
    // A folder within the exported one: its document must be reached, but its name must not appear
    // in the output path.
    const QString inner = item("Inner", kFxnLibKindFolder, kFxnLibSourceIncluded, folder);
    const QString a = item("Shot", kFxnLibKindPicture, kFxnLibSourceIncluded, folder);
    lib().SetItemContentFromBytes(a, "AAA");
    lib().SetItemExtension(a, QStringLiteral("png"));
    const QString b = item("Deep", kFxnLibKindDocument, kFxnLibSourceIncluded, inner);
    lib().SetItemContentFromBytes(b, "BB");
    lib().SetItemExtension(b, QStringLiteral("txt"));
    // Linked to a file rather than included, so there is no content to write. It is passed over
    // without a call to the skip callback.
    const QString linked = item("Linked", kFxnLibKindPicture, kFxnLibSourceFile, folder);
    lib().SetItemExtension(linked, QStringLiteral("png"));
    // Included but without content, which is also passed over silently.
    const QString empty = item("Empty", kFxnLibKindPicture, kFxnLibSourceIncluded, folder);
    lib().SetItemExtension(empty, QStringLiteral("png"));
    // An extension made elsewhere that would leave the target folder.
    const QString bad = item("Bad", kFxnLibKindPicture, kFxnLibSourceIncluded, folder);
    // Bad gets content so that its extension is the only thing that can keep it from being
    // written.
    lib().SetItemContentFromBytes(bad, "X");
    const QString target = path("export");
    QDir().mkpath(target);
    // The extension as another program could have stored it.
    struct Store : TFxnLibraryItemConnectionStore {
        using TFxnLibraryItemConnectionStore::TFxnLibraryItemConnectionStore;
        QString BadId;
        // Only the one item gets the altered extension; the others must keep their real ones for
        // Shot.png and Deep.txt to come out.
        QString Extension(const QString& anId) override {
            return anId == BadId ? QStringLiteral("png/../../escape")
                                 : TFxnLibraryItemConnectionStore::Extension(anId);
        }
    } withBad(*connection);
    // Set after construction, because the inherited constructors know nothing of this member.
    withBad.BadId = bad;
    QStringList skipped;
    const int count = FxnExportLibraryFolder(withBad, folder, target,
                                             [&skipped](const QString& n) { skipped << n; });
    // Counts the files written, not the items visited: Shot and Deep out of five items that are
    // not folders.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(fileBytes(target + QStringLiteral("/Shot.png")), QByteArray("AAA"));
    // Deep lies in the inner folder but is written directly into the target, so the export
    // flattens the tree.
    EXPECT_EQ(fileBytes(target + QStringLiteral("/Deep.txt")), QByteArray("BB"));
    // The callback receives the full file name that was turned down, caption and extension
    // together.
    EXPECT_EQ(skipped, QStringList{QStringLiteral("Bad.png/../../escape")});
    EXPECT_EQ(QDir(target).entryList(QDir::Files).size(), 2);
    // Joined to the target, the name export/Bad.png/../../escape would resolve to a file named
    // escape beside the export folder, which is why that place is checked.
    EXPECT_FALSE(QFileInfo::exists(path("escape")));
}

TEST_F(LibraryItemLogic, SystemVariablesAreNotEdited) {
    // The refusal comes as a plain false, so a caller has to test the answer before it uses the
    // values.
    EXPECT_FALSE(logic->BeginEdit(systemVariable()));
}

using LibraryItemDialog = Library;

TEST_F(LibraryItemDialog, AddPictureThroughTheWidgets) {
    const QString picture = png("drawn.png", Qt::green);
    // Set by the handler and checked after the dialog has closed, so a handler that never ran is
    // noticed too.
    bool sawPicturePages = false;
    shelltest::whenModal([&](QWidget* w) {
        auto* d = qobject_cast<TwinLibraryItem*>(w);
        ASSERT_NE(d, nullptr);
        // Pages that do not apply are hidden in the list rather than removed, so the entries still
        // showing are counted. Kind 1 has three: included file, external path and address.
        int visible = 0;
        for (int i = 0; i < d->galCustomizeItem->count(); ++i)
            visible += d->galCustomizeItem->item(i)->isHidden() ? 0 : 1;
        sawPicturePages = visible == 3 && d->pnlProperties->isVisibleTo(d);
        // OK with no file refuses and stays open.
        d->edItemName->setText(QStringLiteral("Drawn"));
        d->btnOK->click();
        ASSERT_TRUE(d->isVisible());
        // The answer has to be waiting before the click, because the click opens the file dialog
        // and blocks until it is answered.
        shelltest::answerFileDialog(picture);
        d->btnLoadFile->click();
        d->btnOK->click();
    });
    general->Actions().action(QStringLiteral("actnLibraryAddImage"))->trigger();
    settle();
    EXPECT_TRUE(sawPicturePages);
    ASSERT_FALSE(shown.empty());
    // The first message shown is the one from the early OK, before a file was loaded.
    EXPECT_TRUE(shown[0].Msg.startsWith(QStringLiteral("No file have been included")));
    const QString id = lib().GetItemByCaption(QStringLiteral("Drawn"));
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(lib().GetItemKind(id), kFxnLibKindPicture);
    // The item holds the file's bytes unchanged, not a picture encoded again.
    EXPECT_EQ(md5(lib().GetItemContent(id)->data()), md5(fileBytes(picture)));
    // The panel shows the new item as current, and the library cache knows it (its preview).
    EXPECT_EQ(panel()->GetCurrentIdLibraryItem(), id);
    ASSERT_NE(connection->LibraryItemsCache().GetItemFromCache(id), nullptr);
    EXPECT_EQ(connection->LibraryItemsCache().GetItemFromCache(id)->Kind, kFxnLibKindPicture);
}

TEST_F(LibraryItemDialog, SnippetAndVariableThroughTheWidgets) {
    // Each handler serves the next modal dialog only, so it is registered right before the command
    // that opens that dialog.
    shelltest::whenModal([&](QWidget* w) {
        auto* d = qobject_cast<TwinLibraryItem*>(w);
        ASSERT_NE(d, nullptr);
        d->edItemName->setText(QStringLiteral("Greeting"));
        d->rvSnippet->Editor()->InsertText(QStringLiteral("Hello from the snippet"));
        d->btnOK->click();
    });
    FxnLibraryCommands().actnLibraryAddExecute(kFxnLibKindSnippet);
    shelltest::whenModal([&](QWidget* w) {
        auto* d = qobject_cast<TwinLibraryItem*>(w);
        ASSERT_NE(d, nullptr);
        d->edItemName->setText(QStringLiteral("Answer"));
        d->edVariable->setPlainText(QStringLiteral("42"));
        d->btnOK->click();
    });
    FxnLibraryCommands().actnLibraryAddExecute(kFxnLibKindVariable);
    settle();
    const QString snippet = lib().GetItemByCaption(QStringLiteral("Greeting"));
    const QString variable = lib().GetItemByCaption(QStringLiteral("Answer"));
    ASSERT_FALSE(snippet.isEmpty());
    ASSERT_FALSE(variable.isEmpty());
    // A variable keeps its value as the text content of its item.
    EXPECT_EQ(lib().GetItemContentAsText(variable), QStringLiteral("42"));
    TRVStyle style;
    TRVDocument doc(&style);
    // Snippet content is stored in the rich text format, so it is loaded into a document before
    // its text can be compared.
    ASSERT_TRUE(LoadRVFFromBytes(doc, lib().GetItemContent(snippet)->data()));
    EXPECT_TRUE(doc.GetItemText(0).contains(QStringLiteral("Hello from the snippet")));
    // Reopened, the snippet shows its text and Cancel changes nothing.
    QString shownText;
    shelltest::whenModal([&](QWidget* w) {
        auto* d = qobject_cast<TwinLibraryItem*>(w);
        ASSERT_NE(d, nullptr);
        // The text is copied out while the dialog is open, since its editor is not to be relied on
        // once the dialog has closed.
        shownText = d->rvSnippet->Editor()->Document().GetItemText(0);
        d->btnCancel->click();
    });
    // The edit command takes no id and works on the current item of the tree, so the snippet has
    // to be focused first.
    tree()->FocusNode(snippet);
    FxnLibraryCommands().actnLibraryEditExecute();
    EXPECT_TRUE(shownText.contains(QStringLiteral("Hello from the snippet")));
}

}  // namespace
}  // namespace librarytest
