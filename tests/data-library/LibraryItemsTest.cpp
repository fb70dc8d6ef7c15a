// The project library through TFxnLibraryItems over a new project of the real server: items and
// fields, unique captions, the folder tree on moves and deletions, the content text form, and the
// staging of contents until the project is saved or closed without saving.
#include <gtest/gtest.h>

#include <functional>

#include <memory>
#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.LibraryItems.h"
#include "data/client/Fxn.Data.LibraryItemsEx.h"
#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.Topics.h"
#include "platform/graphics/ImageList.h"
#include "core/Fxn.Cli.Services.UserNotification.h"
#include "core/base/Fxn.Services.DebugLogging.h"
#include "platform/container/Container.h"
#include "platform/remoting/Errors.h"

using namespace fxn;
using dataset::TDAMemTable;

namespace {

// Takes ints because values such as 0xC3 do not fit a signed char in a braced list. Appending byte
// by byte also keeps zero bytes, which a C string would end at.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) out.append(static_cast<char>(v));
    return out;
}

// What the diagnostic log holds so far (the test entry points it at a file).
QString loggedText() {
    // The log lies beside the configuration file. If it cannot be opened the result is empty text,
    // so a test looking for a title fails at its own check.
    QFile f(QFileInfo(TFxnServiceDebugLogging::ConfigFilePath()).absolutePath() +
            QStringLiteral("/library.log"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Table rules that refuse every post and deletion.
class RefusingRules : public dataset::TDAMemTableRules {
public:
    // An exception from a rule is what stops the table from completing the operation, so this
    // class can make any write of the library fail at will.
    void BeforePost(TDAMemTable&) override { throw Exception(QStringLiteral("post refused")); }
    void BeforeDelete(TDAMemTable&) override { throw Exception(QStringLiteral("delete refused")); }
};

// A missing buffer gives a marker text instead of an empty string, so tests can tell "no content
// object" from "content with no bytes". Latin-1 maps each byte to one character, so nothing is
// lost in the comparison.
QString readAll(std::unique_ptr<QBuffer> b) {
    return b ? QString::fromLatin1(b->readAll()) : QStringLiteral("<null>");
}

// ---- Content text form and caption filter (no project needed) ----------------------------------

TEST(ContentTextForm, WritesCountThenUtf8AndReadsItBack) {
    struct Case {
        QString text;
        QByteArray encoded;
    };
    // The count is four bytes, lowest first, and counts UTF-8 bytes rather than characters: the
    // single accented letter in the last case is written with a count of 2. An empty string is
    // still written, as a count of 0.
    const Case cases[] = {
        {QStringLiteral("abc"), bytes({3, 0, 0, 0, 'a', 'b', 'c'})},
        {QString(), bytes({0, 0, 0, 0})},
        {QString::fromUtf8("\xC3\xA9"), bytes({2, 0, 0, 0, 0xC3, 0xA9})},
    };
    for (const Case& c : cases) {
        QBuffer b;
        b.open(QIODevice::ReadWrite);
        WriteUTF8StringToStream(b, c.text);
        EXPECT_EQ(b.data(), c.encoded) << c.text.toStdString();
        // Writing leaves the position at the end, so the buffer must be rewound before the same
        // bytes can be read back. The -1 in the read sets no upper limit.
        b.seek(0);
        EXPECT_EQ(ReadUTF8StringFromStream(b, -1), c.text);
    }
}

TEST(ContentTextForm, ReadErrorsAreRemotingErrorsWithTheirTexts) {
    struct Case {
        QByteArray data;
        int maxLength;
        const char* message;
    };
    // The count is read as a signed number, so four 0xFF bytes are -1 and are refused even without
    // a maximum. With a maximum of 4, a count of 5 is refused although all five bytes are there.
    // In the last case the count is 0x40000000 with a single byte behind it, which is reported as
    // the end of the stream.
    const Case cases[] = {
        {bytes({1, 0}), -1, "Unexpected end of stream."},
        {bytes({}), -1, "Unexpected end of stream."},
        {bytes({0xFF, 0xFF, 0xFF, 0xFF}), -1, "Stream read error: Invalid string length \"-1\""},
        {bytes({5, 0, 0, 0, 'a', 'b', 'c', 'd', 'e'}), 4,
         "Stream read error: Invalid string length \"5\""},
        // A count larger than what follows never reads past the end.
        {bytes({0, 0, 0, 0x40, 'a'}), -1, "Unexpected end of stream."},
    };
    for (const Case& c : cases) {
        QBuffer b;
        b.setData(c.data);
        b.open(QIODevice::ReadOnly);
        // The message is compared whole, and a read that returns normally is recorded as a
        // failure. An exception of another type would escape and fail the test as well.
        try {
            ReadUTF8StringFromStream(b, c.maxLength);
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const remoting::EROException& e) {
            EXPECT_EQ(e.Message(), QLatin1String(c.message));
        }
    }
    // A count equal to the maximum is allowed.
    QBuffer b;
    b.setData(bytes({2, 0, 0, 0, 'o', 'k'}));
    b.open(QIODevice::ReadOnly);
    EXPECT_EQ(ReadUTF8StringFromStream(b, 2), QStringLiteral("ok"));
}

TEST(CaptionFilter, KeepsBlanksDashesUnderscoresDigitsAndAsciiLetters) {
    EXPECT_EQ(FilterLibraryCaptionString(QStringLiteral("Logo (v1.2)_a-b c")),
              QStringLiteral("Logo v12_a-b c"));
    // Two accented letters and a currency sign: letters outside ASCII are dropped like
    // punctuation, so a caption made only of them becomes empty.
    EXPECT_EQ(FilterLibraryCaptionString(QString::fromUtf8("\xC3\xA9\xC3\xA0\xE2\x82\xAC")),
              QString());
}

// ---- Against a project --------------------------------------------------------------------------

class Library : public ::testing::Test {
protected:
    // The library object under test is made here over the connection's table instead of using the
    // connection's own. Its staged contents are therefore saved or dropped by calling
    // _ApplyUpdates or _CancelUpdates on it directly.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        connection = std::make_unique<TmodDataConnection>();
        projectFile = dir.filePath(QStringLiteral("lib.fxn"));
        ASSERT_FALSE(connection->Projects().NewProject(projectFile).isEmpty());
        lib = std::make_unique<TFxnLibraryItems>(&api(), *connection);
    }
    void TearDown() override {
        // Drops staged contents, and their files, that a test left behind. The library object is
        // then released before the connection whose table it works on.
        lib->_CancelUpdates();
        connection->Projects().CloseProject();
        lib.reset();
        connection.reset();
    }
    TDAMemTable& api() { return connection->DoGetTable_API(QStringLiteral("libraryitems")); }
    // The tables first, then the staged contents, as a save does.
    void save() {
        // Saving the project alone does not send staged contents. The failed save test relies on
        // that by calling SaveProject without this helper.
        connection->Projects().SaveProject();
        lib->_ApplyUpdates();
    }
    QByteArray serverContent(const QString& id) {
        // Asks the server directly and so passes over staged contents, which lets a test see what
        // has really been stored.
        return connection->ServiceFxn5().GetLibraryItemContent(id);
    }
    // A new item starts under the root and is moved afterwards if a parent is given. The caption
    // goes through the unique caption rules, so callers must pass one that is still free if they
    // want it unchanged.
    QString item(const QString& caption, int kind, const QString& parent = QString()) {
        const QString id = lib->CreateItem();
        EXPECT_FALSE(id.isEmpty());
        lib->SetItemCaption(id, caption);
        lib->SetItemKind(id, kind);
        if (!parent.isEmpty()) EXPECT_TRUE(lib->MoveItem(id, parent, flamAddChild));
        return id;
    }
    QString systemVariable() {
        // The loop returns on its first round, so this is the first system variable in caption
        // order, or an empty id when the library has none.
        for (const TFxnLibraryItemsInfo& i : lib->GetItemList({kFxnLibKindSystemVariable}))
            return i.Id;
        return QString();
    }

    QTemporaryDir dir;
    QString projectFile;
    std::unique_ptr<TmodDataConnection> connection;
    std::unique_ptr<TFxnLibraryItems> lib;
    const QString root = QLatin1String(kFxnRootLibraryItemId);
};

TEST_F(Library, NewItemsGoUnderTheRootWithUniqueCaptionsAndDefaultKindAndSource) {
    EXPECT_EQ(lib->GetProjectItem(), root);
    const QString a = lib->CreateItem();
    const QString b = lib->CreateItem();
    ASSERT_EQ(a.size(), 32);
    EXPECT_NE(a, b);
    EXPECT_EQ(lib->GetItemParent(a), root);
    EXPECT_EQ(lib->GetItemCaption(a), QStringLiteral("NewItem"));
    EXPECT_EQ(lib->GetItemCaption(b), QStringLiteral("NewItem1"));
    // A new item reads -1 for both fields, the same answer that a missing item gives, so -1 alone
    // does not prove that an item is absent.
    EXPECT_EQ(lib->GetItemKind(a), -1);
    EXPECT_EQ(lib->GetItemSource(a), -1);
    // Saved and read back by the server.
    save();
    connection->Projects().CloseProject();
    // The library object made in SetUp is used on after the project is closed and opened again. It
    // holds on to the table, whose rows are read anew.
    ASSERT_FALSE(connection->Projects().OpenProject(projectFile, false).isEmpty());
    EXPECT_EQ(lib->GetItemCaption(b), QStringLiteral("NewItem1"));
}

TEST_F(Library, CaptionsAreFilteredAndUniqueAcrossTheWholeLibrary) {
    const QString folder = item(QStringLiteral("Folder"), kFxnLibKindFolder);
    const QString a = item(QStringLiteral("Pic3"), kFxnLibKindPicture, folder);
    const QString b = lib->CreateItem();
    const QString longBase = QString(kFxnLibCaptionSize, QLatin1Char('x'));
    struct Case {
        QString asked;
        QString stored;
    };
    // All cases rename the same item in turn. For "pic3" the clash is with "Pic3" in the folder:
    // the counter starts after the trailing 3 and is appended, which gives "pic34". Filtering
    // comes first, so "Pic3 (copy)" becomes "Pic3 copy" and no longer clashes.
    const Case cases[] = {
        {QStringLiteral("Logo.png"), QStringLiteral("Logopng")},
        // ASCII case ignored, in another folder; the trailing number stays and is counted on
        {QStringLiteral("pic3"), QStringLiteral("pic34")},
        {QStringLiteral("Pic3 (copy)"), QStringLiteral("Pic3 copy")},
        {longBase + QStringLiteral("yy"), longBase},  // cut to the field size
    };
    for (const Case& c : cases)
        EXPECT_EQ(lib->SetItemCaption(b, c.asked), c.stored) << c.asked.toStdString();
    // The item's own caption does not count against it; a taken long base loses characters.
    EXPECT_EQ(lib->SetItemCaption(b, longBase), longBase);
    // The item b now holds the full-length caption, so a gets it with the last character replaced
    // by "1", which keeps the result at the field size.
    EXPECT_EQ(lib->SetItemCaption(a, longBase), longBase.left(kFxnLibCaptionSize - 1) + "1");
    // An unknown item gives an empty result and not the wanted caption, so the return value tells
    // whether anything was stored.
    EXPECT_EQ(lib->SetItemCaption(QStringLiteral("NOSUCHITEM"), QStringLiteral("x")), QString());
    EXPECT_EQ(lib->GetItemByCaption(longBase), b);
    EXPECT_EQ(lib->GetItemByCaption(QStringLiteral("FOLDER")), QString());  // same case only
    EXPECT_EQ(lib->GetItemByCaption(QStringLiteral("Folder")), folder);
}

// An item made with its fields is one post; unnamed items are numbered on, and a number given up
// (deleted, renamed, or never saved: the rows read again after a reopen) is taken again first.
TEST_F(Library, NewItemsWithTheirFieldsArePostedOnceAndNumberedPastTakenCaptions) {
    int posts = 0;
    // Counts posts on the table itself, so a creation followed by separate field writes would show
    // up as more than one.
    api().Handlers().AfterPost.push_back([&](TDAMemTable&) { ++posts; });
    const QString logo = lib->CreateItemWithFields(QStringLiteral("Logo.png"), kFxnLibKindPicture,
                                                   kFxnLibSourceIncluded, QStringLiteral(".PNG"));
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(lib->GetItemParent(logo), root);
    EXPECT_EQ(lib->GetItemCaption(logo), QStringLiteral("Logopng"));
    EXPECT_EQ(lib->GetItemKind(logo), kFxnLibKindPicture);
    EXPECT_EQ(lib->GetItemSource(logo), kFxnLibSourceIncluded);
    // The extension as the table's rules store it for any write.
    const QString other = item(QStringLiteral("Other"), kFxnLibKindPicture);
    lib->SetItemExtension(other, QStringLiteral(".PNG"));
    // Compared with a value written through the setter rather than with a fixed text, so both ways
    // of writing must end in the same stored form, whatever that form is.
    EXPECT_EQ(lib->GetItemExtension(logo), lib->GetItemExtension(other));

    QStringList unnamed;
    // Each call adds one unnamed item and returns the caption it was given. The ids are kept so
    // that later steps can delete or rename particular ones.
    const auto make = [&] {
        unnamed << lib->CreateItemWithFields(QString(), kFxnLibKindPicture, kFxnLibSourceIncluded,
                                             {});
        return lib->GetItemCaption(unnamed.last());
    };
    // These five take "NewItem" and then "NewItem1" to "NewItem4", so the index in the list equals
    // the number in the caption, with no number for index 0.
    for (int i = 0; i < 5; ++i) make();
    EXPECT_EQ(lib->GetItemCaption(unnamed[4]), QStringLiteral("NewItem4"));
    struct Step {
        const char* what;
        std::function<void()> change;
        const char* next;  // the caption the next unnamed item gets
    };
    // The steps build on each other, and each new item takes the lowest free caption. Deleting
    // index 2 frees "NewItem2", which is used up at once, and so on. In the fifth step item()
    // first takes "NewItem6" and gives it up when renamed to "NewItem7", so 6 is free again. By
    // the reopening, "NewItem" and 1 to 7 are taken, hence 8.
    const Step steps[] = {
        {"nothing given up", [] {}, "NewItem5"},
        {"a number deleted", [&] { ASSERT_TRUE(lib->DeleteItem(unnamed[2])); }, "NewItem2"},
        {"a number renamed", [&] { lib->SetItemCaption(unnamed[1], QStringLiteral("Kept")); },
         "NewItem1"},
        {"the base renamed", [&] { lib->SetItemCaption(unnamed[0], QStringLiteral("Base")); },
         "NewItem"},
        {"a caption taken by another item",
         [&] { item(QStringLiteral("NewItem7"), kFxnLibKindPicture); }, "NewItem6"},
        {"saved and read again",
         [&] {
             save();
             connection->Projects().CloseProject();
             ASSERT_FALSE(connection->Projects().OpenProject(projectFile, false).isEmpty());
         },
         "NewItem8"},  // past the one taken by the other item
    };
    for (const Step& step : steps) {
        step.change();
        EXPECT_EQ(make(), QLatin1String(step.next)) << step.what;
    }
    // Many changes between two new items (more than the table keeps track of one by one).
    for (int i = 0; i < 600; ++i) lib->SetItemKind(logo, i % 2 ? 1 : 3);
    ASSERT_TRUE(lib->DeleteItem(unnamed[3]));
    EXPECT_EQ(make(), QStringLiteral("NewItem3"));
    // Asks for a caption without making an item. With "NewItem" and 1 to 8 in use, the next is 9.
    EXPECT_EQ(lib->GenerateUniqueCaption(QString(), {}), QStringLiteral("NewItem9"));
}

TEST_F(Library, FieldsOfMissingItemsGiveNeutralResultsAndWritesRefuse) {
    const QString id = lib->CreateItem();
    EXPECT_TRUE(lib->SetItemExtension(id, QStringLiteral("png")));
    EXPECT_TRUE(lib->SetItemUrlFile(id, QStringLiteral("pics/a.png")));
    EXPECT_TRUE(lib->SetItemUrlLink(id, QStringLiteral("https://example.org/a.png")));
    EXPECT_TRUE(lib->SetItemKind(id, kFxnLibKindPicture));
    EXPECT_TRUE(lib->SetItemSource(id, kFxnLibSourceUrl));
    EXPECT_EQ(lib->GetItemExtension(id), QStringLiteral("png"));
    EXPECT_EQ(lib->GetItemUrlFile(id), QStringLiteral("pics/a.png"));
    EXPECT_EQ(lib->GetItemUrlLink(id), QStringLiteral("https://example.org/a.png"));
    EXPECT_EQ(lib->GetItemKind(id), kFxnLibKindPicture);
    EXPECT_EQ(lib->GetItemSource(id), kFxnLibSourceUrl);
    // Ids are matched without regard to case.
    EXPECT_EQ(lib->GetItemKind(id.toLower()), kFxnLibKindPicture);

    const QString missing = QStringLiteral("00000000000000000000000000000000");
    // An id of the right length that no item has, and an empty id, must behave alike. Reads give
    // empty text or -1, writes and deletions give false, and content comes back as no buffer at
    // all.
    for (const QString& m : {missing, QString()}) {
        EXPECT_EQ(lib->GetItemCaption(m), QString());
        EXPECT_EQ(lib->GetItemParent(m), QString());
        EXPECT_EQ(lib->GetItemKind(m), -1);
        EXPECT_EQ(lib->GetItemSource(m), -1);
        EXPECT_FALSE(lib->SetItemExtension(m, QStringLiteral("x")));
        EXPECT_FALSE(lib->SetItemKind(m, 1));
        EXPECT_FALSE(lib->SetItemContentFromText(m, QStringLiteral("x")));
        EXPECT_FALSE(lib->GetItemContent(m));
        EXPECT_EQ(lib->GetItemContentAsText(m), QString());
        EXPECT_FALSE(lib->DeleteItem(m));
    }
    // A refused content write or deletion must not leave an entry that a later save would try to
    // send.
    EXPECT_TRUE(lib->ContentsToSave().empty());
}

TEST_F(Library, WithoutAnOpenProjectEverythingIsNeutral) {
    // Made while the project is open, so after the closing this is an id that was once valid, not
    // merely an unknown one.
    const QString id = lib->CreateItem();
    connection->Projects().CloseProject();
    EXPECT_EQ(lib->CreateItem(), QString());
    EXPECT_EQ(lib->GetProjectItem(), QString());
    EXPECT_EQ(lib->GetItemCaption(id), QString());
    EXPECT_EQ(lib->GetItemKind(id), -1);
    EXPECT_TRUE(lib->GetItemList({}).empty());
    // SetItemCaption returns the stored text and not a flag, so its size stands for success: 0
    // means nothing was written.
    EXPECT_FALSE(lib->SetItemCaption(id, QStringLiteral("x")).size());
    EXPECT_FALSE(lib->MoveItem(id, root, flamAddChild));
    EXPECT_FALSE(lib->DeleteItem(id));
    EXPECT_FALSE(lib->GetItemContent(id));
    EXPECT_FALSE(lib->SetItemContentFromText(id, QStringLiteral("x")));
    EXPECT_EQ(lib->GetItemContentChecksum(id), QString());
}

TEST_F(Library, ItemListFiltersByKindsAndSortsByCaption) {
    item(QStringLiteral("b var"), kFxnLibKindVariable);
    item(QStringLiteral("A pic"), kFxnLibKindPicture);
    item(QStringLiteral("c var"), kFxnLibKindVariable);
    QStringList captions;
    for (const TFxnLibraryItemsInfo& i :
         lib->GetItemList({kFxnLibKindVariable, kFxnLibKindPicture}))
        captions << i.Caption;
    // The mixed case shows that the order ignores case: "A pic" comes before "b var" although the
    // items were made in another order. The root and the system variables are absent because their
    // kinds were not asked for.
    EXPECT_EQ(captions, (QStringList{"A pic", "b var", "c var"}));
    const TFxnLibraryItemsInfoArray all = lib->GetItemList({});
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const auto& i) {
        return i.Id == root && i.Kind == kFxnLibKindRoot;
    }));
    // The root and the three items made here are four, so a fifth entry can only come from the
    // system variables.
    EXPECT_GT(all.size(), 4u);  // the system variables too
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end(), [](const auto& x, const auto& y) {
        return x.Caption.compare(y.Caption, Qt::CaseInsensitive) < 0;
    }));
}

TEST_F(Library, MovesGoIntoTheReferencesFolderAndNeverMakeAFolderItsOwnAncestor) {
    const QString folder = item(QStringLiteral("Folder"), kFxnLibKindFolder);
    const QString sub = item(QStringLiteral("Sub"), kFxnLibKindFolder, folder);
    const QString picInFolder = item(QStringLiteral("InFolder"), kFxnLibKindPicture, folder);
    const QString picAtRoot = item(QStringLiteral("AtRoot"), kFxnLibKindPicture);
    const QString moved = item(QStringLiteral("Moved"), kFxnLibKindDocument);
    struct Case {
        const char* name;
        QString item;
        QString reference;
        TFxnLibraryItemAttachMode mode;
        bool result;
        QString parentAfter;
    };
    // The cases run in order on the same items, so each starts from the place the one before left.
    // A reference that is not a folder stands for the folder it lies in, even when a child is
    // asked for. The later refusals expect the root because the fifth case put the moved item
    // there.
    const Case cases[] = {
        {"child of a picture in a folder", moved, picInFolder, flamAddChild, true, folder},
        {"child of a picture at the root", moved, picAtRoot, flamAddChildFirst, true, root},
        {"child of a folder", moved, sub, flamAddChild, true, sub},
        {"sibling of a picture in a folder", moved, picInFolder, flamInsert, true, folder},
        {"sibling of a root item", moved, picAtRoot, flamAdd, true, root},
        {"sibling of the root", moved, root, flamAddFirst, false, root},
        {"the root itself", root, folder, flamAddChild, false,
         QLatin1String(kFxnRootsParentMarkerId)},
        {"unknown reference", moved, QStringLiteral("NOPE"), flamAddChild, false, root},
        {"folder into itself", folder, folder, flamAddChild, false, root},
        {"folder into its subfolder", folder, sub, flamAddChild, false, root},
        {"folder beside its own child", folder, picInFolder, flamAdd, false, root},
        {"unknown mode", moved, folder, static_cast<TFxnLibraryItemAttachMode>(7), false, root},
    };
    for (const Case& c : cases) {
        // The parent is checked after refusals too, so a move that answers false must also have
        // left the item where it was.
        EXPECT_EQ(lib->MoveItem(c.item, c.reference, c.mode), c.result) << c.name;
        EXPECT_EQ(lib->GetItemParent(c.item), c.parentAfter) << c.name;
    }
    EXPECT_EQ(lib->GetItemCaption(moved), QStringLiteral("Moved"));  // moves keep the caption
}

TEST_F(Library, DeletingAFolderDeletesItsTreeAndFixedRowsStay) {
    const QString folder = item(QStringLiteral("Folder"), kFxnLibKindFolder);
    const QString sub = item(QStringLiteral("Sub"), kFxnLibKindFolder, folder);
    const QString deep = item(QStringLiteral("Deep"), kFxnLibKindPicture, sub);
    const QString other = item(QStringLiteral("Other"), kFxnLibKindPicture);
    const int before = api().RecordCount();
    EXPECT_TRUE(lib->DeleteItem(folder));
    // The folder, its subfolder and the picture two levels down make three rows. The unrelated
    // item at the root must not be among them.
    EXPECT_EQ(api().RecordCount(), before - 3);
    for (const QString& id : {folder, sub, deep}) {
        EXPECT_EQ(lib->GetItemKind(id), -1);
        // Each deleted item leaves an entry with an empty path, which tells the save to delete the
        // stored content. The entry is made even though these items never had any content.
        ASSERT_EQ(lib->ContentsToSave().count(id), 1u);
        EXPECT_EQ(lib->ContentsToSave().at(id), QString());  // content deletion pending
    }
    EXPECT_EQ(lib->GetItemCaption(other), QStringLiteral("Other"));

    EXPECT_FALSE(lib->DeleteItem(root));
    const QString sysVar = systemVariable();
    ASSERT_FALSE(sysVar.isEmpty());
    EXPECT_FALSE(lib->DeleteItem(sysVar));
    EXPECT_EQ(lib->GetItemKind(sysVar), kFxnLibKindSystemVariable);
    EXPECT_EQ(api().RecordCount(), before - 3);
    // The save carries out the pending deletions, and the list is empty afterwards.
    save();
    EXPECT_TRUE(lib->ContentsToSave().empty());
}

TEST_F(Library, OperationsPutTheCursorFilterAndSortBack) {
    const QString a = item(QStringLiteral("A"), kFxnLibKindFolder);
    item(QStringLiteral("B"), kFxnLibKindPicture, a);
    TDAMemTable& t = api();
    // The filter leaves only system variables visible, so none of the items used below can be seen
    // through it. The operations must find them all the same and then restore the filter, the
    // downward sort and record 2.
    t.SetFilter({{QStringLiteral("kind"), kFxnLibKindSystemVariable}});
    t.SetFiltered(true);
    t.SetSort({{QStringLiteral("caption"), true}});
    t.SetRecNo(2);
    const int count = t.RecordCount();
    lib->GetItemList({});
    lib->GetItemCaption(a);
    lib->SetItemCaption(a, QStringLiteral("AA"));
    lib->GenerateUniqueCaption(QStringLiteral("A"), {});
    // Removes two rows, as the folder contains B. Neither is visible through the filter, so the
    // record count seen here must not change.
    lib->DeleteItem(a);
    lib->CreateItem();
    EXPECT_TRUE(t.Filtered());
    EXPECT_EQ(t.RecordCount(), count);
    EXPECT_EQ(t.RecNo(), 2);
    ASSERT_EQ(t.Sort().size(), 1u);
    EXPECT_TRUE(t.Sort()[0].Descending);
}

TEST_F(Library, RefusedPostsAreCancelledLoggedAndRaisedWhileRefusedDeletionsAnswerFalse) {
    const QString id = lib->CreateItem();
    const int count = api().RecordCount();
    // Lives on the stack while the table keeps a pointer to it, so the rules have to be taken off
    // again before this test returns. The checks in between are all of the kind that lets the test
    // run on.
    RefusingRules refusing;
    api().SetRules(&refusing);
    EXPECT_THROW(lib->CreateItem(), Exception);
    EXPECT_THROW(lib->SetItemKind(id, 5), Exception);
    EXPECT_THROW(lib->SetItemCaption(id, QStringLiteral("Other")), Exception);
    // A refused post would otherwise leave the table in the middle of an edit or insertion. Being
    // back in the browsing state, with the same row count, shows that the change was cancelled and
    // no half-made row stays.
    EXPECT_EQ(api().State(), dataset::TDATableState::dsBrowse);
    EXPECT_EQ(api().RecordCount(), count);
    const QString log = loggedText();
    for (const QString& title :
         {QStringLiteral("TFxnLibraryItems.CreateItem()"),
          QStringLiteral("TFxnLibraryItems.SetItemKind(\"%1\", 5)").arg(id),
          QStringLiteral("TFxnLibraryItems.SetItemCaption(\"%1\", \"Other\")").arg(id)})
        EXPECT_TRUE(log.contains(title)) << title.toStdString();
    EXPECT_FALSE(lib->DeleteItem(id));
    EXPECT_EQ(lib->GetItemCaption(id), QStringLiteral("NewItem"));
    // The refused deletion must not have noted the item's content for removal, or the next save
    // would delete the content of an item that still exists.
    EXPECT_TRUE(lib->ContentsToSave().empty());
    api().SetRules(nullptr);
}

// ---- Contents -----------------------------------------------------------------------------------

TEST_F(Library, StagedContentIsReadBackAndReachesTheServerOnlyWhenSaved) {
    const QString id = item(QStringLiteral("Pic"), kFxnLibKindPicture);
    ASSERT_TRUE(lib->SetItemContentFromBytes(id, "first"));
    ASSERT_EQ(lib->ContentsToSave().size(), 1u);
    const QString staged = lib->ContentsToSave().at(id);
    EXPECT_TRUE(lib->SetItemContentFromBytes(id, "second"));
    // A second write goes to the file already noted for the item, so repeated changes do not pile
    // up files. The folder listing confirms that there is exactly one.
    EXPECT_EQ(lib->ContentsToSave().at(id), staged);  // the same file, overwritten
    EXPECT_EQ(QFileInfo(staged).dir().entryList(QDir::Files).size(), 1);
    // Starts as true so that the check below proves the call itself sets it to false on success.
    bool failed = true;
    EXPECT_EQ(readAll(lib->GetItemContent(id, &failed)), QStringLiteral("second"));
    EXPECT_FALSE(failed);
    // Reading through the library gives the staged bytes at once, while the server has none until
    // the save.
    EXPECT_TRUE(serverContent(id).isEmpty());
    EXPECT_EQ(lib->GetItemContentChecksum(id), QString());  // only stored content counts

    save();
    EXPECT_TRUE(lib->ContentsToSave().empty());
    // The staged file is deleted once its content has been sent. From here on, the reads below
    // come from the server.
    EXPECT_FALSE(QFile::exists(staged));
    EXPECT_EQ(serverContent(id), QByteArray("second"));
    EXPECT_EQ(readAll(lib->GetItemContent(id)), QStringLiteral("second"));
    EXPECT_EQ(
        lib->GetItemContentChecksum(id),
        QString::fromLatin1(QCryptographicHash::hash("second", QCryptographicHash::Md5).toHex()));
}

TEST_F(Library, ContentFromAStreamIsReadFromItsStartAndFromFilesWhenTheyExist) {
    const QString id = lib->CreateItem();
    QBuffer b;
    b.setData("whole stream");
    b.open(QIODevice::ReadOnly);
    // The stream stands at "stream", after the first six characters. The library must go back to
    // the start and not take only the rest.
    b.seek(6);
    EXPECT_TRUE(lib->SetItemContent(id, &b));
    EXPECT_EQ(readAll(lib->GetItemContent(id)), QStringLiteral("whole stream"));
    // No stream at all is accepted and stages empty content, which replaces the bytes staged
    // before.
    EXPECT_TRUE(lib->SetItemContent(id, nullptr));
    EXPECT_EQ(readAll(lib->GetItemContent(id)), QString());

    const QString file = dir.filePath(QStringLiteral("in.bin"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("from file");
    f.close();
    EXPECT_TRUE(lib->SetItemContentFromFile(id, file));
    EXPECT_EQ(readAll(lib->GetItemContent(id)), QStringLiteral("from file"));
    // A missing file answers false before anything is staged, so the content from the earlier file
    // stays.
    EXPECT_FALSE(lib->SetItemContentFromFile(id, dir.filePath(QStringLiteral("none.bin"))));
    EXPECT_EQ(readAll(lib->GetItemContent(id)), QStringLiteral("from file"));
}

TEST_F(Library, AStreamThatCannotBeReadStagesNothingAndKeepsWhatWasStaged) {
    const QString other = item(QStringLiteral("Other"), kFxnLibKindPicture);
    ASSERT_TRUE(lib->SetItemContentFromBytes(other, "other"));
    // All staged files share one folder. The path of this item's file is used to find it, since a
    // failed write gives no path to look at.
    const QDir folder = QFileInfo(lib->ContentsToSave().at(other)).dir();
    struct Case {
        const char* name;
        bool stagedBefore;
    } cases[] = {{"new content", false}, {"content staged before", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = item(QString::fromUtf8(c.name), kFxnLibKindPicture);
        if (c.stagedBefore) ASSERT_TRUE(lib->SetItemContentFromBytes(id, "kept"));
        // The buffer has data but is never opened, so it cannot be read. The library must raise an
        // error and not take it for empty content.
        QBuffer closed;
        closed.setData("never read");
        EXPECT_THROW(lib->SetItemContent(id, &closed), Exception);
        // After the failure, an item without earlier content has no entry and reads as empty,
        // while one with earlier content still has its entry and its old bytes. The existing file
        // must therefore not be overwritten before the stream has been read.
        EXPECT_EQ(lib->ContentsToSave().count(id), c.stagedBefore ? 1u : 0u);
        EXPECT_EQ(readAll(lib->GetItemContent(id)),
                  c.stagedBefore ? QStringLiteral("kept") : QString());
        // No file left behind: one per staged content.
        EXPECT_EQ(folder.entryList(QDir::Files).size(), qsizetype(lib->ContentsToSave().size()));
    }
    EXPECT_EQ(readAll(lib->GetItemContent(other)), QStringLiteral("other"));
}

TEST_F(Library, ContentTextOfItems) {
    const QString id = item(QStringLiteral("Var"), kFxnLibKindVariable);
    struct Case {
        QByteArray content;
        QString text;
    };
    // Content that does not follow the text form gives empty text here, whereas
    // ReadUTF8StringFromStream raises an error for it. The third case has a count of -2, the four
    // bytes being read as a signed number.
    const Case cases[] = {
        {bytes({3, 0, 0, 0, 'a', 'b', 'c'}), QStringLiteral("abc")},
        {bytes({3, 0}), QString()},                         // shorter than the count
        {bytes({0xFE, 0xFF, 0xFF, 0xFF, 'a'}), QString()},  // negative count
        {QByteArray(), QString()},                          // no content
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(lib->SetItemContentFromBytes(id, c.content));
        EXPECT_EQ(lib->GetItemContentAsText(id), c.text) << c.content.toHex().toStdString();
    }
    ASSERT_TRUE(lib->SetItemContentFromText(id, QString::fromUtf8("h\xC3\xA9llo")));
    // The five letters take six bytes in UTF-8 because one is accented, and the count adds four:
    // 10 in all.
    EXPECT_EQ(readAll(lib->GetItemContent(id)).size(), 10);
    EXPECT_EQ(lib->GetItemContentAsText(id), QString::fromUtf8("h\xC3\xA9llo"));

    // A system variable's text is its current value.
    const QString sysVar = systemVariable();
    // Before a value source is set, a system variable reads as empty text and raises no error.
    EXPECT_EQ(lib->GetItemContentAsText(sysVar), QString());
    lib->SetBuiltInVariableValueSource(
        [](const QString& anId) { return QStringLiteral("v:") + anId; });
    EXPECT_EQ(lib->GetItemContentAsText(sysVar), QStringLiteral("v:") + sysVar);
}

TEST_F(Library, DeletingAnItemDropsItsStagedFileAndTheSaveDeletesItsStoredContent) {
    const QString id = lib->CreateItem();
    ASSERT_TRUE(lib->SetItemContentFromBytes(id, "stored"));
    save();
    ASSERT_EQ(serverContent(id), QByteArray("stored"));
    // The item now has both stored and newly staged content, so the deletion has two things to
    // undo: the file goes at once, and the stored bytes go with the next save.
    ASSERT_TRUE(lib->SetItemContentFromBytes(id, "staged"));
    const QString staged = lib->ContentsToSave().at(id);
    EXPECT_TRUE(lib->DeleteItem(id));
    EXPECT_FALSE(QFile::exists(staged));
    // The entry stays but its path is now empty, which turns a pending write into a pending
    // deletion.
    EXPECT_EQ(lib->ContentsToSave().at(id), QString());
    save();
    EXPECT_TRUE(serverContent(id).isEmpty());
    EXPECT_TRUE(lib->ContentsToSave().empty());
}

TEST_F(Library, ClosingWithoutSavingLeavesTheStoredContentAndRemovesTheStagedFiles) {
    const QString id = lib->CreateItem();
    const QString other = lib->CreateItem();
    ASSERT_TRUE(lib->SetItemContentFromBytes(id, "stored"));
    save();
    ASSERT_TRUE(lib->SetItemContentFromBytes(id, "changed"));
    ASSERT_TRUE(lib->SetItemContentFromBytes(other, "new"));
    const QString staged1 = lib->ContentsToSave().at(id);
    const QString staged2 = lib->ContentsToSave().at(other);
    // Called directly, as closing without saving does. One item has earlier stored content and the
    // other has none, so both the return to old content and the loss of new content are covered.
    lib->_CancelUpdates();
    EXPECT_TRUE(lib->ContentsToSave().empty());
    EXPECT_FALSE(QFile::exists(staged1));
    EXPECT_FALSE(QFile::exists(staged2));
    // With the staged file gone, the read falls back to the server and gives the bytes of the last
    // save.
    EXPECT_EQ(readAll(lib->GetItemContent(id)), QStringLiteral("stored"));
    EXPECT_EQ(serverContent(id), QByteArray("stored"));
}

TEST_F(Library, AFailedSaveKeepsExactlyTheContentsNotYetSent) {
    QStringList ids;
    for (int i = 0; i < 4; ++i) {
        ids << lib->CreateItem();
        ASSERT_TRUE(
            lib->SetItemContentFromBytes(ids.last(), QByteArray("c") + QByteArray::number(i)));
    }
    // Only the tables are saved, so the four contents are still pending when the loss is prepared
    // below.
    connection->Projects().SaveProject();
    // One staged file lost: the save fails there, after sending what came before it.
    const auto& pending = lib->ContentsToSave();
    // The third entry in the order of the list, which need not be the order of creation. Two
    // entries come before it and are sent, and one follows and stays pending.
    const QString lost = std::next(pending.begin(), 2)->first;
    QFile::remove(pending.at(lost));
    EXPECT_THROW(lib->_ApplyUpdates(), Exception);
    ASSERT_EQ(pending.count(lost), 1u);
    // Each item must be in exactly one of two states: pending with nothing on the server, or sent
    // and gone from the list. An item in both would be sent twice, and an item in neither would be
    // lost.
    for (const QString& id : ids) {
        if (pending.count(id)) {
            if (id != lost) EXPECT_TRUE(QFile::exists(pending.at(id)));
            EXPECT_TRUE(serverContent(id).isEmpty());
        } else {
            EXPECT_FALSE(serverContent(id).isEmpty());  // sent, so no longer pending
        }
    }
    EXPECT_TRUE(serverContent(lost).isEmpty());  // never sent as empty content
}

TEST_F(Library, AContentTheServerCannotGiveIsReportedToTheUserAndReadsEmpty) {
    const QString id = lib->CreateItem();
    auto past = container::ServiceLocator::global()
                    .resolve<IFxnCliServiceUserNotification>()
                    .GetPastNotifications();
    // The notification list belongs to the global container and may hold entries from earlier
    // tests, so the check is on the increase and not on the total.
    const int before = past->Count();
    // The server no longer holds the project while the tables are still open.
    connection->ServiceFxn5().CloseProject();
    // Starts as false so that only the call can have set it. The buffer is still returned, empty,
    // so callers that ignore the flag have an object to read from.
    bool failed = false;
    std::unique_ptr<QBuffer> content = lib->GetItemContent(id, &failed);
    ASSERT_TRUE(content);
    EXPECT_TRUE(failed);
    EXPECT_EQ(content->size(), 0);
    ASSERT_EQ(past->Count(), before + 1);
    EXPECT_EQ(past->Peek().DlgType, TMsgDlgType::mtError);
    EXPECT_TRUE(past->Peek().Msg.startsWith(QStringLiteral(
        "An error occurred while fetching the library item content from the project file. Make "
        "sure this is a valid Folionix project: ")));
    EXPECT_GT(past->Peek().Msg.size(), 120);  // the server's message follows
}

TEST_F(Library, ItemsWithTheSameStoredContent) {
    const QString a = lib->CreateItem();
    const QString b = lib->CreateItem();
    const QString c = lib->CreateItem();
    const QString d = lib->CreateItem();
    for (const QString& id : {a, b, c}) lib->SetItemContentFromBytes(id, "same");
    lib->SetItemContentFromBytes(d, "different");
    // The comparison works on stored content, so the items have to be saved before they can be
    // found.
    save();
    auto ids = [](const TFxnLibraryItemsInfoArray& list) {
        QStringList out;
        for (const auto& i : list) out << i.Id;
        out.sort();
        return out;
    };
    // The item asked about is left out of its own result, so three equal items give two. Ids in
    // the second argument are left out as well, which leaves c alone when b is named.
    QStringList expected{b, c};
    expected.sort();
    EXPECT_EQ(ids(lib->GetItemsWithSameContent(a, {})), expected);
    EXPECT_EQ(ids(lib->GetItemsWithSameContent(a, {b})), QStringList{c});
    EXPECT_TRUE(lib->GetItemsWithSameContent(d, {}).empty());
}

TEST_F(Library, OutsideFilesAreFoundBesideTheProjectFile) {
    const QString id = lib->CreateItem();
    QDir(dir.path()).mkpath(QStringLiteral("pics"));
    QFile f(dir.filePath(QStringLiteral("pics/a.png")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    struct Case {
        QString stored;
        QString absolute;
    };
    // A relative path is looked up in the folder of the project file, with either kind of slash.
    // When no file is found there, the stored text comes back as it is, so the result is not proof
    // that a file exists.
    const Case cases[] = {
        {QStringLiteral("pics/a.png"), dir.filePath(QStringLiteral("pics/a.png"))},
        {QStringLiteral("pics\\a.png"), dir.filePath(QStringLiteral("pics/a.png"))},
        {f.fileName(), f.fileName()},
        {QStringLiteral("pics/none.png"), QStringLiteral("pics/none.png")},
        {QString(), QString()},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(lib->SetItemUrlFile(id, c.stored));
        // Both sides are cleaned so that the comparison does not depend on doubled separators or
        // dots in the joined path.
        EXPECT_EQ(QDir::cleanPath(lib->GetItemUrlFileAbsolute(id)), QDir::cleanPath(c.absolute))
            << c.stored.toStdString();
    }
}

// ---- Variables by name -------------------------------------------------------------------------

TEST_F(Library, VariablesAreSetByNameAndCreatedOnce) {
    // Works through the fixture's library object, so the values it stages are visible to the
    // checks made through lib.
    TFxnLibraryItemsEx ex(&api(), *lib);
    struct Case {
        QString name;
        QString caption;
    };
    const Case cases[] = {
        {QStringLiteral("Version"), QStringLiteral("Version")},
        {QStringLiteral("build.number"), QStringLiteral("buildnumber")},
    };
    for (const Case& c : cases) {
        ex.SetVariableValueByName(c.name, QStringLiteral("1"));
        // The second call must find the variable made by the first. For "build.number" that works
        // only if the search uses the filtered caption "buildnumber", otherwise each call would
        // add another variable.
        ex.SetVariableValueByName(c.name, QStringLiteral("2"));
        const QString id = lib->GetItemByCaption(c.caption);
        ASSERT_FALSE(id.isEmpty()) << c.name.toStdString();
        EXPECT_EQ(lib->GetItemKind(id), kFxnLibKindVariable);
        EXPECT_EQ(lib->GetItemContentAsText(id), QStringLiteral("2"));
    }
    EXPECT_EQ(lib->GetItemList({kFxnLibKindVariable}).size(), 2u);
    // A caption taken by an item of another kind gives the new variable its own caption.
    item(QStringLiteral("Logo"), kFxnLibKindPicture);
    // The picture keeps its caption and its content. Since no variable is called "Logo", a new one
    // is made, and the unique caption rules name it "Logo1".
    ex.SetVariableValueByName(QStringLiteral("Logo"), QStringLiteral("x"));
    EXPECT_EQ(lib->GetItemContentAsText(lib->GetItemByCaption(QStringLiteral("Logo1"))),
              QStringLiteral("x"));
}

// ---- Pictures as graphics ----------------------------------------------------------------------

QByteArray pngBytes(QColor aColor) {
    // The size of 4 by 3 differs from every placeholder size used below, so the size alone tells a
    // real picture from a drawn one.
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(aColor);
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "PNG");
    return out;
}

QImage imageOf(const TRVGraphic& g) {
    // No graphic gives a null image. The conversion brings all pictures to one pixel format, so
    // colours can be compared exactly.
    return g ? QImage::fromData(g->Data()).convertToFormat(QImage::Format_RGB32) : QImage();
}

// A running build of one family for the life of the object, with its log.
class TestBuild {
public:
    explicit TestBuild(TFxnGeneratorFamily aFamily) {
        // The scope member makes this build the running one, and the hooks set here are what the
        // library asks for the family and writes its messages to. They capture this, so the object
        // must stay where it was made.
        TFxnRunningBuild& h = FBuild.Build();
        h.Family = [aFamily] { return aFamily; };
        h.Log = [this](const QString& aLines, TFxnGeneratorLogType aType) {
            log.push_back({aType, aLines});
        };
        h.LogException = [this](const std::exception& e) { log.push_back({ltError, e.what()}); };
    }
    std::vector<std::pair<TFxnGeneratorLogType, QString>> log;

private:
    // Declared after log and so destroyed before it: the build has ended by the time the list its
    // hooks write to goes away.
    TFxnRunningBuildScope FBuild;
};

class LibraryGraphics : public Library {
protected:
    void SetUp() override {
        Library::SetUp();
        ex = std::make_unique<TFxnLibraryItemsEx>(&api(), *lib);
        // Opening for writing is enough to create a file of no length. The three files are closed
        // when SetUp returns, so their contents are on disk before a test reads them.
        QFile empty(dir.filePath(QStringLiteral("empty.png")));
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
        QFile png(dir.filePath(QStringLiteral("blue.png")));
        ASSERT_TRUE(png.open(QIODevice::WriteOnly));
        png.write(pngBytes(Qt::blue));
        QFile text(dir.filePath(QStringLiteral("text.png")));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("no picture in here, only words to fill the header bytes up");
    }
    void TearDown() override {
        // Released before the base class destroys the library object it refers to.
        ex.reset();
        Library::TearDown();
    }
    QString picture(const QString& caption, int source, const QString& urlFile = QString()) {
        const QString id = item(caption, kFxnLibKindPicture);
        lib->SetItemSource(id, source);
        // The path is stored in absolute form, so these pictures do not depend on the lookup
        // beside the project file.
        if (!urlFile.isEmpty()) lib->SetItemUrlFile(id, dir.filePath(urlFile));
        return id;
    }
    std::unique_ptr<TFxnLibraryItemsEx> ex;
};

TEST_F(LibraryGraphics, PicturesOrPlaceholdersNamingWhatIsWrong) {
    const QString missing = picture(QStringLiteral("Gone"), kFxnLibSourceFile, "none.png");
    const QString empty = picture(QStringLiteral("Empty"), kFxnLibSourceFile, "empty.png");
    const QString blue = picture(QStringLiteral("Blue"), kFxnLibSourceFile, "blue.png");
    const QString text = picture(QStringLiteral("Text"), kFxnLibSourceFile, "text.png");
    const QString url = picture(QStringLiteral("Web"), kFxnLibSourceUrl);
    lib->SetItemUrlLink(url, QStringLiteral("https://example.org/a.png"));
    // A source of 7 is none of the known ones, which is what brings out the placeholder in the
    // second pair of colours.
    const QString deleted = picture(QStringLiteral("Odd"), 7);
    const QString included = picture(QStringLiteral("Red"), kFxnLibSourceIncluded);
    QByteArray red = pngBytes(Qt::red);
    // The buffer reads from the byte array above without a copy, so the array has to live until
    // the content is staged.
    QBuffer redStream(&red);
    redStream.open(QIODevice::ReadOnly);
    ASSERT_TRUE(lib->SetItemContent(included, &redStream));
    const QString nothing = picture(QStringLiteral("Nothing"), kFxnLibSourceIncluded);

    const QColor back(253, 246, 236), line(235, 215, 163), deletedLine(242, 178, 178);
    struct Case {
        QString id;
        QSize asked;
        const char* className;  // null: no graphic
        QSize size;
        QColor atDiagonal;  // a quarter of the way along the diagonal
    };
    // Zero or a negative size means the default for that direction: -5 by 90 gives 320 by 90. A
    // missing or an empty file gets a placeholder, but a file with bytes that are no picture gives
    // no graphic, and so does an included item without content. Real pictures keep their own size.
    const Case cases[] = {
        {missing, QSize(0, 0), "TBitmap", QSize(320, 200), line},
        {missing, QSize(-5, 90), "TBitmap", QSize(320, 90), line},
        {empty, QSize(0, 0), "TBitmap", QSize(320, 200), line},
        {text, QSize(0, 0), nullptr, {}, {}},
        {blue, QSize(0, 0), "TPngImage", QSize(4, 3), Qt::blue},
        {url, QSize(160, 100), "TBitmap", QSize(160, 100), line},
        {deleted, QSize(0, 0), "TBitmap", QSize(320, 200), deletedLine},
        {included, QSize(0, 0), "TPngImage", QSize(4, 3), Qt::red},
        {nothing, QSize(0, 0), nullptr, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(lib->GetItemCaption(c.id).toStdString());
        const TRVGraphic g = ex->GetItemContentGraphic(c.id, c.asked.width(), c.asked.height());
        if (!c.className) {
            EXPECT_FALSE(g);
            continue;
        }
        ASSERT_TRUE(g);
        EXPECT_EQ(g->ClassName(), QLatin1String(c.className));
        const QImage image = imageOf(g);
        ASSERT_EQ(image.size(), c.size);
        // The placeholder is crossed by its diagonals, so a point a quarter of the way in both
        // directions lies on a line: (80, 50) for 320 by 200. For the one-coloured pictures any
        // point would do.
        EXPECT_EQ(image.pixelColor(c.size.width() / 4, c.size.height() / 4), c.atDiagonal);
        if (QLatin1String(c.className) == QLatin1String("TBitmap")) {
            // Halfway across and a third of the way down is off both diagonals, for example (160,
            // 66) at 320 by 200, so the background must show there.
            EXPECT_EQ(image.pixelColor(c.size.width() / 2, c.size.height() / 3), back);
            // The frame's border runs along the last column and row.
            EXPECT_EQ(image.pixelColor(c.size.width() - 1, c.size.height() / 2), c.atDiagonal);
            EXPECT_EQ(image.pixelColor(c.size.width() / 2, c.size.height() - 1), c.atDiagonal);
            // Leaves each placeholder in the working folder, where it can be looked at by eye. No
            // check depends on it.
            image.save(QStringLiteral("placeholder-%1.png").arg(lib->GetItemCaption(c.id)));
        }
    }
    // The title of the deleted item is in pure red, the others in the window-text colour.
    const auto hasTitleColour = [](const QImage& image, QColor colour) {
        for (int y = 0; y < 25; ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) == colour) return true;
        return false;
    };
    EXPECT_TRUE(hasTitleColour(imageOf(ex->GetItemContentGraphic(deleted)), Qt::red));
    EXPECT_FALSE(hasTitleColour(imageOf(ex->GetItemContentGraphic(missing)), Qt::red));
    EXPECT_TRUE(hasTitleColour(imageOf(ex->GetItemContentGraphic(missing)), Qt::black));
}

TEST_F(LibraryGraphics, TheFrameShowsImage32OfTheLargeListWhenTheShellGivesOne) {
    const QString missing = picture(QStringLiteral("Gone"), kFxnLibSourceFile, "none.png");
    EXPECT_EQ(imageOf(ex->GetItemContentGraphic(missing)).pixelColor(160, 100),
              QColor(235, 215, 163));  // where the diagonals cross
    graphics::ImageList large(QSize(32, 32));
    QImage icon(32, 32, QImage::Format_RGB32);
    // The list is filled up to the wanted index, with that one image in orange and the rest in
    // green, so a neighbouring image would be noticed by its colour.
    for (int i = 0; i <= kFxnLibFrameImageIndex; ++i) {
        icon.fill(i == kFxnLibFrameImageIndex ? QColor(255, 128, 0) : QColor(0, 128, 0));
        large.Add(icon);
    }
    FxnLargeImageListSource() = [&] { return &large; };
    const QImage framed = imageOf(ex->GetItemContentGraphic(missing));
    // The source returns a pointer to a local list, so it is cleared before the list goes away.
    // The image is drawn first, and the checks follow after the source is gone.
    FxnLargeImageListSource() = nullptr;
    // The icon is 32 pixels wide and centred, so it hides the crossing of the diagonals at (160,
    // 100). A point 20 pixels to the left lies just outside it, between the lines, and shows the
    // background.
    EXPECT_EQ(framed.pixelColor(160, 100), QColor(255, 128, 0));
    EXPECT_EQ(framed.pixelColor(160 - 20, 100), QColor(253, 246, 236));
}

TEST_F(LibraryGraphics, PaginatedBuildsGetOnePixelAndAWarningHtmlBuildsNothing) {
    const QString missing = picture(QStringLiteral("Gone"), kFxnLibSourceFile, "none.png");
    const QString empty = picture(QStringLiteral("Empty"), kFxnLibSourceFile, "empty.png");
    const QString blue = picture(QStringLiteral("Blue"), kFxnLibSourceFile, "blue.png");
    const QString url = picture(QStringLiteral("Web"), kFxnLibSourceUrl);
    const QString deleted = picture(QStringLiteral("Odd"), 0);
    for (TFxnGeneratorFamily family : {gfPaginated, gfWord}) {
        SCOPED_TRACE(int(family));
        // Made anew for each family, so every round starts with an empty log and the build ends
        // with the round.
        TestBuild build(family);
        for (const QString& id : {missing, url, deleted}) {
            const TRVGraphic g = ex->GetItemContentGraphic(id);
            ASSERT_TRUE(g);
            EXPECT_EQ(g->ClassName(), QLatin1String("TBitmap"));
            EXPECT_EQ(imageOf(g).size(), QSize(1, 1));
        }
        // An empty file gives no graphic in these builds, while in the editor it gets a
        // placeholder. A file that can be read is delivered unchanged.
        EXPECT_FALSE(ex->GetItemContentGraphic(empty));
        EXPECT_EQ(imageOf(ex->GetItemContentGraphic(blue)).size(), QSize(4, 3));
        // Three items were replaced by a single pixel, but only the missing file is reported. The
        // link and the unknown source pass without a message.
        ASSERT_EQ(build.log.size(), 1u);
        EXPECT_EQ(build.log[0].first, ltWarning);
        EXPECT_EQ(build.log[0].second,
                  QStringLiteral("An error occurred while including external library item "
                                 "\"Gone\". The linked file doesn't exist on this system."));
    }
    // In these families even the readable picture gives no graphic, and the missing file is not
    // reported.
    for (TFxnGeneratorFamily family : {gfHtml, gfChm, gfEPub}) {
        TestBuild build(family);
        for (const QString& id : {missing, empty, blue, url, deleted})
            EXPECT_FALSE(ex->GetItemContentGraphic(id)) << int(family);
        EXPECT_TRUE(build.log.empty());
    }
    // Other script builds see what the editor sees.
    TestBuild markdown(gfMarkdown);
    EXPECT_EQ(imageOf(ex->GetItemContentGraphic(missing)).size(), QSize(320, 200));
}

TEST_F(LibraryGraphics, AGraphicIsStoredAsItsOwnBytes) {
    const QString id = picture(QStringLiteral("Logo"), kFxnLibSourceIncluded);
    EXPECT_FALSE(ex->SetItemContentGraphic(id, nullptr));
    // A graphic object without data is refused like a null one, so an empty picture cannot replace
    // the content of an item.
    EXPECT_FALSE(ex->SetItemContentGraphic(
        id, std::make_shared<TRVGraphicObject>(QStringLiteral("TPngImage"), QByteArray())));
    EXPECT_FALSE(ex->GetItemContentGraphic(id));  // nothing staged

    const TRVGraphic green = TRVGraphicObject::FromData(pngBytes(Qt::green));
    ASSERT_TRUE(ex->SetItemContentGraphic(id, green));
    const TRVGraphic back = ex->GetItemContentGraphic(id);
    ASSERT_TRUE(back);
    // The bytes are compared and not the pixels: the picture must be kept as it was given, both
    // while staged and after the save, with no new encoding in between.
    EXPECT_EQ(back->Data(), green->Data());
    save();
    EXPECT_EQ(serverContent(id), green->Data());
}

}  // namespace
