// The library item cache over a new project of the real server: records filled, refreshed and
// dropped through the event bus, hint texts, movie sizes, caption change notices, the table's
// cursor left where it was, and unique captions.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include "core/Fxn.Cli.Services.Events.h"
#include "core/base/Fxn.Services.DebugLogging.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.LibraryItems.h"
#include "data/client/Fxn.Data.LibraryItemsCache.h"
#include "data/client/Fxn.Data.Meta.h"
#include "data/client/Fxn.Data.Projects.h"
#include "platform/container/Container.h"

using namespace fxn;
using dataset::TDAMemTable;

namespace {

// Resolves the bus from the global container on each call. The test entry builds that container
// before the tests run, so no test or fixture has to keep a reference to it.
IFxnCliServiceEvents& events() {
    return container::ServiceLocator::global().resolve<IFxnCliServiceEvents>();
}

// The cache the data connection owns, once it has one; else none.
template <class Connection>
TFxnLibraryItemsCache* connectionCache(Connection& aConnection) {
    // The requires expression depends on the template parameter, so a connection type without a
    // LibraryItemsCache method makes the condition false instead of stopping the build. That is
    // why this is a template although it is called with one type.
    if constexpr (requires { aConnection.LibraryItemsCache(); })
        return &aConnection.LibraryItemsCache();
    else
        return nullptr;
}

// What the diagnostic log holds so far (the test entry points it at a file).
QString loggedText() {
    // The log file is named relative to the folder of the configuration file, where the test entry
    // wrote "file = libcache.log". A log that cannot be opened reads as empty text, so a later
    // search in it fails rather than this function.
    QFile f(QFileInfo(TFxnServiceDebugLogging::ConfigFilePath()).absolutePath() +
            QStringLiteral("/libcache.log"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// An empty list, the default, asks for a refresh of the whole library. A list of ids refreshes
// just those items.
void invalidate(const QStringList& ids = {}) {
    events().OnLibraryItemCacheInvalidationNeeded().Invoke(ids);
}

// Records every caption change notice while it lives.
class CaptionNotices {
public:
    CaptionNotices() {
        // The handler captures this and appends to seen in the order the notices arrive, so tests
        // can compare order as well as content.
        handler_ = events().OnLibraryItemCaptionChanged().Add(
            [this](const QString& id, const QString& caption) { seen.emplace_back(id, caption); });
    }
    // The bus outlives this object. Without the removal, the next caption change would append to a
    // vector that is already destroyed.
    ~CaptionNotices() { events().OnLibraryItemCaptionChanged().Remove(handler_); }
    // A copy would share the handler, which writes to the original's vector, and both destructors
    // would remove it.
    CaptionNotices(const CaptionNotices&) = delete;
    CaptionNotices& operator=(const CaptionNotices&) = delete;
    std::vector<std::pair<QString, QString>> seen;

private:
    TFxnEventProc<QString, QString> handler_;
};

class LibraryCache : public ::testing::Test {
protected:
    // Each test gets a new project in its own temporary folder. The cache under test is the
    // connection's own if it has one, and otherwise one made here over the same table.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        connection = std::make_unique<TmodDataConnection>();
        ASSERT_FALSE(
            connection->Projects().NewProject(dir.filePath(QStringLiteral("c.fxn"))).isEmpty());
        // One cache only, so every notice is raised once.
        cache = connectionCache(*connection);
        if (!cache) {
            // A second cache beside the connection's would listen on the same bus and announce
            // captions too, which would break the exact notice counts below.
            ownCache = std::make_unique<TFxnLibraryItemsCache>(&api(), *connection);
            cache = ownCache.get();
        }
    }
    // The order matters: staged contents are dropped first, the project is closed while the cache
    // can still react to it, and a cache made here goes before the connection it was built with.
    void TearDown() override {
        lib().SetBuiltInVariableValueSource({});
        lib()._CancelUpdates();
        connection->Projects().CloseProject();
        ownCache.reset();
        connection.reset();
    }
    TDAMemTable& api() { return connection->DoGetTable_API(QStringLiteral("libraryitems")); }
    TFxnLibraryItems& lib() { return connection->LibraryItems(); }
    // Makes an item in separate steps: the creation, then one write each for caption, kind and
    // source. With refreshAfterEveryPost in force, the cache therefore sees the item several
    // times, first under its automatic caption.
    QString item(const QString& caption, int kind, int source = kFxnLibSourceIncluded) {
        const QString id = lib().CreateItem();
        EXPECT_FALSE(id.isEmpty());
        lib().SetItemCaption(id, caption);
        lib().SetItemKind(id, kind);
        lib().SetItemSource(id, source);
        return id;
    }
    // Does what the library table's rules do after every post: ask the cache to refresh the row.
    void refreshAfterEveryPost() {
        // During AfterPost the table still stands on the posted row, so the id read here is that
        // of the row just written. The handler stays on the table for the rest of the test.
        api().Handlers().AfterPost.push_back([](TDAMemTable& t) {
            invalidate({t.Value(QStringLiteral("idlibraryitems")).toString()});
        });
    }

    // Declared first and so destroyed last, after the connection that has files open in this
    // folder.
    QTemporaryDir dir;
    std::unique_ptr<TmodDataConnection> connection;
    std::unique_ptr<TFxnLibraryItemsCache> ownCache;
    // Not owned: it points either into the connection or at ownCache, and is valid until TearDown
    // releases them.
    TFxnLibraryItemsCache* cache = nullptr;
    const QString root = QLatin1String(kFxnRootLibraryItemId);
};

TEST_F(LibraryCache, EmptyInvalidationFillsOneRecordPerItemAndAnnouncesEachCaptionOnce) {
    const QString folder = item(QStringLiteral("Folder"), kFxnLibKindFolder);
    const QString unnamed = lib().CreateItem();
    // The caption is blanked directly in the table, because the library's own setter would go
    // through the unique caption rules. This gives one item without any caption.
    ASSERT_TRUE(api().Locate(QStringLiteral("idlibraryitems"), {unnamed}));
    api().Edit();
    api().SetValue(QStringLiteral("caption"), QString());
    api().Post();

    // Emptying the cache makes every record new to the next refresh, so every item with a caption
    // counts as changed and must be announced. The recorder starts afterwards to leave out notices
    // from the setup.
    cache->ClearCache();
    CaptionNotices notices;
    invalidate();
    const TFxnLibraryItemsInfoArray all = lib().GetItemList({});
    // The root and the two items make three, so more than three means that at least one system
    // variable is present as well.
    ASSERT_GT(all.size(), 3u);  // the root, the system variables, the two items
    EXPECT_EQ(cache->Count(), static_cast<int>(all.size()));
    std::vector<std::pair<QString, QString>> expected;
    for (const TFxnLibraryItemsInfo& i : all) {
        const TFxnLibraryItemsCacheInfo* info = cache->GetItemFromCache(i.Id);
        ASSERT_NE(info, nullptr) << i.Caption.toStdString();
        EXPECT_EQ(info->Id, i.Id);
        EXPECT_EQ(info->Caption, i.Caption);
        EXPECT_EQ(info->Kind, i.Kind);
        EXPECT_EQ(info->Source, i.Source);
        // An item with an empty caption gets a record but no notice. The vectors are compared as
        // they stand, so the notices must also come in the order of GetItemList.
        if (!i.Caption.isEmpty()) expected.emplace_back(i.Id, i.Caption);  // in caption order
    }
    EXPECT_EQ(notices.seen, expected);
    EXPECT_NE(cache->GetItemFromCache(root), nullptr);
    EXPECT_NE(cache->GetItemFromCache(folder), nullptr);
    EXPECT_EQ(cache->GetItemFromCache(unnamed)->Caption, QString());

    // Nothing changed: nothing announced.
    invalidate();
    EXPECT_EQ(notices.seen.size(), expected.size());
}

TEST_F(LibraryCache, HintsByKindAndSource) {
    // The two texts lie on either side of the limit for a content hint: 50 characters are shown
    // whole, while 51 are cut to the first 50 followed by three dots.
    const QString html51 = QString(50, QLatin1Char('h')) + QLatin1Char('!');
    const QString html50 = QString(50, QLatin1Char('k'));
    struct Case {
        const char* caption;
        int kind;
        int source;
        QString content;  // content text; empty for none
        const char* title;
        QString description;
    };
    // The source picks the description: 1 gives the fixed text, 2 the file path, 3 the link.
    // Content text replaces it only for variables and for HTML code with source 1, so Html3 shows
    // its link although it has content. A counter and a folder have no description, even when the
    // counter holds "7".
    const Case cases[] = {
        {"Pic", kFxnLibKindPicture, 1, {}, "Pic  (Picture)", "Source: Included file"},
        {"Pic2", kFxnLibKindPicture, 2, {}, "Pic2  (Picture)", "Source: pics/a.png"},
        {"Pic3", kFxnLibKindPicture, 3, {}, "Pic3  (Picture)", "Source: https://e.test/a"},
        {"Map", kFxnLibKindImageMap, 1, {}, "Map  (Image Map)", "Source: Included file"},
        {"Clip", kFxnLibKindMovie, 2, {}, "Clip  (Movie)", "Source: pics/a.png"},
        {"Doc", kFxnLibKindDocument, 3, {}, "Doc  (Document)", "Source: https://e.test/a"},
        {"Html", kFxnLibKindHtmlCode, 1, html51, "Html  (HTML Code)", html51.left(50) + "..."},
        {"Html2", kFxnLibKindHtmlCode, 1, html50, "Html2  (HTML Code)", html50},
        {"Html3", kFxnLibKindHtmlCode, 3, html51, "Html3  (HTML Code)", "Source: https://e.test/a"},
        {"Var", kFxnLibKindVariable, 1, "value 1", "Var  (Variable)", "value 1"},
        {"Snip", kFxnLibKindSnippet, 1, {}, "Snip  (Snippet)", "Source: Included file"},
        {"Bar", kFxnLibKindBarcode, 1, {}, "Bar  (Barcode)", "Source: Included file"},
        {"Count", kFxnLibKindCounter, 1, "7", "Count  (Counter)", ""},
        {"Folder", kFxnLibKindFolder, 1, {}, "Folder", ""},
    };
    std::vector<QString> ids;
    for (const Case& c : cases) {
        const QString id = item(QLatin1String(c.caption), c.kind, c.source);
        // Every item gets both a file and a link, so a description taken from the wrong field
        // would show up in the comparison.
        lib().SetItemUrlFile(id, QStringLiteral("pics/a.png"));
        lib().SetItemUrlLink(id, QStringLiteral("https://e.test/a"));
        if (!c.content.isEmpty()) lib().SetItemContentFromText(id, c.content);
        ids.push_back(id);
    }
    invalidate();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const TFxnLibraryItemsCacheInfo* info = cache->GetItemFromCache(ids[i]);
        ASSERT_NE(info, nullptr) << cases[i].caption;
        EXPECT_EQ(info->HintTitle, QLatin1String(cases[i].title));
        EXPECT_EQ(info->HintDescription, cases[i].description) << cases[i].caption;
    }

    // A system variable shows its current value; the root shows only its caption.
    const TFxnLibraryItemsInfoArray sys = lib().GetItemList({kFxnLibKindSystemVariable});
    ASSERT_FALSE(sys.empty());
    lib().SetBuiltInVariableValueSource([](const QString& id) { return "now:" + id; });
    // Hints are computed when a record is refreshed, not when it is read. The record made by the
    // earlier refresh still has the old text, so the new value source shows only after this.
    invalidate({sys[0].Id});
    const TFxnLibraryItemsCacheInfo* var = cache->GetItemFromCache(sys[0].Id);
    ASSERT_NE(var, nullptr);
    EXPECT_EQ(var->HintTitle, sys[0].Caption + QStringLiteral("  (System Variable)"));
    EXPECT_EQ(var->HintDescription, "now:" + sys[0].Id);
    const TFxnLibraryItemsCacheInfo* rootInfo = cache->GetItemFromCache(root);
    EXPECT_EQ(rootInfo->HintTitle, rootInfo->Caption);
    EXPECT_EQ(rootInfo->HintDescription, QString());
}

TEST_F(LibraryCache, MoviesGetTheirDisplaySizeOrThreeTwentyByTwoHundred) {
    const QString plain = item(QStringLiteral("Plain"), kFxnLibKindMovie);
    const QString sized = item(QStringLiteral("Sized"), kFxnLibKindMovie);
    const QString picture = item(QStringLiteral("Picture"), kFxnLibKindPicture);
    connection->LibraryItemsMeta().SetItemMetaIntValue(sized, QStringLiteral("width"), 640);
    connection->LibraryItemsMeta().SetItemMetaIntValue(sized, QStringLiteral("height"), 480);
    // The picture has a width in its meta data too, yet its record must keep 0 by 0, because sizes
    // are filled in for movies alone.
    connection->LibraryItemsMeta().SetItemMetaIntValue(picture, QStringLiteral("width"), 640);
    invalidate();
    struct Case {
        QString id;
        int width, height;
    };
    for (const Case& c : {Case{plain, 320, 200}, Case{sized, 640, 480}, Case{picture, 0, 0}}) {
        const TFxnLibraryItemsCacheInfo* info = cache->GetItemFromCache(c.id);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->Width, c.width);
        EXPECT_EQ(info->Height, c.height);
    }
}

TEST_F(LibraryCache, RefreshesInPlaceDuringPostsAndAnnouncesOnlyNewCaptions) {
    // Installed before the item is made, so the posts themselves bring the record into the cache
    // and the test needs no explicit refresh first.
    refreshAfterEveryPost();
    const QString id = item(QStringLiteral("Logo"), kFxnLibKindPicture);
    const TFxnLibraryItemsCacheInfo* info = cache->GetItemFromCache(id);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->Caption, QStringLiteral("Logo"));

    CaptionNotices notices;
    EXPECT_EQ(lib().SetItemCaption(id, QStringLiteral("Logo Big")), QStringLiteral("Logo Big"));
    EXPECT_EQ(notices.seen, (std::vector<std::pair<QString, QString>>{{id, "Logo Big"}}));
    // Compares addresses, not contents: a refresh updates the existing record, so a pointer taken
    // earlier stays valid and shows the new caption and hint.
    EXPECT_EQ(cache->GetItemFromCache(id), info);  // the same record, updated
    EXPECT_EQ(info->HintTitle, QStringLiteral("Logo Big  (Picture)"));

    // Posts and invalidations that leave the caption as it is announce nothing.
    lib().SetItemSource(id, kFxnLibSourceFile);
    invalidate({id.toLower()});  // found without regard to case
    EXPECT_EQ(notices.seen.size(), 1u);
    EXPECT_EQ(info->Source, kFxnLibSourceFile);
}

TEST_F(LibraryCache, RefreshesLeaveTheTableCursorWhereItWas) {
    const QString folder = item(QStringLiteral("Folder"), kFxnLibKindFolder);
    const QString a = item(QStringLiteral("A Pic"), kFxnLibKindPicture);
    const QString b = item(QStringLiteral("B Pic"), kFxnLibKindPicture);
    ASSERT_TRUE(lib().MoveItem(a, folder, flamAddChild));
    ASSERT_TRUE(lib().MoveItem(b, folder, flamAddChild));
    TDAMemTable& t = api();
    // Sorted by caption downwards, the folder's two children stand as "B Pic", "A Pic". Last
    // therefore lands on a, at record 2, a place that a cursor reset to the first row would not
    // match.
    t.SetSort({{QStringLiteral("caption"), true}});
    t.SetFilter({{QStringLiteral("idparent"), folder, false}});
    t.SetFiltered(true);
    t.Last();
    const int recNo = t.RecNo();
    ASSERT_EQ(t.RecordCount(), 2);
    ASSERT_EQ(t.Value(QStringLiteral("idlibraryitems")).toString(), a);

    // Items outside the filter are found all the same.
    const QString sys = lib().GetItemList({kFxnLibKindSystemVariable}).at(0).Id;
    invalidate({sys});
    EXPECT_NE(cache->GetItemFromCache(sys), nullptr);
    invalidate();
    EXPECT_EQ(cache->Count(), static_cast<int>(lib().GetItemList({}).size()));
    // An empty list here means every item in the table, including those that the filter hides, so
    // the count drops to 0 and not by the two visible rows.
    events().OnLibraryItemCacheDeletionNeeded().Invoke({});
    EXPECT_EQ(cache->Count(), 0);
    // The cache is empty at this point and the filter hides the folder, since its parent is the
    // root. The caption is still found to be taken, so the table is searched without regard to the
    // filter.
    EXPECT_EQ(cache->GenerateUniqueCaption(QStringLiteral("Folder"), {}),
              QStringLiteral("Folder1"));

    EXPECT_TRUE(t.Filtered());
    EXPECT_EQ(t.RecordCount(), 2);
    EXPECT_EQ(t.RecNo(), recNo);
    EXPECT_EQ(t.Value(QStringLiteral("idlibraryitems")).toString(), a);
    ASSERT_EQ(t.Sort().size(), 1u);
    EXPECT_TRUE(t.Sort()[0].Descending);
}

TEST_F(LibraryCache, DeletionDropsTheNamedRecordsOrEveryItemOfTheTable) {
    const QString a = item(QStringLiteral("Alpha"), kFxnLibKindPicture);
    const QString b = item(QStringLiteral("Beta"), kFxnLibKindPicture);
    const QString gone = item(QStringLiteral("Gone"), kFxnLibKindPicture);
    invalidate();
    const int filled = cache->Count();

    // An id without a record is passed over: only a goes, and the count falls by exactly one.
    events().OnLibraryItemCacheDeletionNeeded().Invoke({a, QStringLiteral("NOSUCHITEM")});
    EXPECT_EQ(cache->GetItemFromCache(a), nullptr);
    EXPECT_NE(cache->GetItemFromCache(b), nullptr);
    EXPECT_EQ(cache->Count(), filled - 1);
    // Ids are matched exactly.
    events().OnLibraryItemCacheDeletionNeeded().Invoke({b.toLower()});
    EXPECT_NE(cache->GetItemFromCache(b), nullptr);

    // Deleted from the table without the cache hearing of it: the record stays, and its caption
    // still counts as taken, until the cache is emptied.
    events().OnLibraryItemCacheDeletionNeeded().SetEnabled(false);
    const bool deleted = lib().DeleteItem(gone);
    events().OnLibraryItemCacheDeletionNeeded().SetEnabled(true);
    ASSERT_TRUE(deleted);
    // The empty list is worked out from the rows of the table. The item that was deleted has no
    // row any more, so its record is the one left over.
    events().OnLibraryItemCacheDeletionNeeded().Invoke({});
    EXPECT_EQ(cache->Count(), 1);
    EXPECT_NE(cache->GetItemFromCache(gone), nullptr);
    EXPECT_EQ(cache->GenerateUniqueCaption(QStringLiteral("Gone"), {}), QStringLiteral("Gone1"));
}

TEST_F(LibraryCache, ClosingTheProjectEmptiesTheCacheAndWithoutAProjectNothingIsCached) {
    const QString id = item(QStringLiteral("Logo"), kFxnLibKindPicture);
    invalidate();
    ASSERT_GT(cache->Count(), 0);
    connection->Projects().CloseProject();
    EXPECT_EQ(cache->Count(), 0);
    EXPECT_EQ(cache->GetItemFromCache(id), nullptr);
    EXPECT_EQ(cache->GetItemFromCache(root), nullptr);

    CaptionNotices notices;
    // With no project open, both forms of refresh and the deletion must pass without a record, a
    // notice or an exception.
    invalidate();
    invalidate({id});
    events().OnLibraryItemCacheDeletionNeeded().Invoke({});
    EXPECT_EQ(cache->Count(), 0);
    EXPECT_TRUE(notices.seen.empty());
    // With neither a record nor a row to clash with, the wanted caption comes back unchanged, and
    // an empty one becomes the default without a number.
    EXPECT_EQ(cache->GenerateUniqueCaption(QStringLiteral("Logo"), {}), QStringLiteral("Logo"));
    EXPECT_EQ(cache->GenerateUniqueCaption(QString(), {}), QStringLiteral("NewItem"));
}

TEST_F(LibraryCache, UniqueCaptions) {
    const QString longBase = QString(kFxnLibCaptionSize, QLatin1Char('x'));
    const QString newItem = lib().CreateItem();  // "NewItem"
    const QString pic = item(QStringLiteral("Pic3"), kFxnLibKindPicture);
    const QString longItem = item(longBase, kFxnLibKindPicture);
    ASSERT_EQ(lib().GetItemCaption(newItem), QStringLiteral("NewItem"));

    struct Case {
        QString base;
        QStringList filtered;
        QString expected;
    };
    // A taken "Pic3" is not turned into "Pic4": the counter starts at 3 + 1 and is appended to the
    // whole base, giving "Pic34". A base that fills the field loses its last character to make
    // room for the "1". Ids in the second column are left out of the search, so an item does not
    // clash with itself.
    const Case cases[] = {
        {QString(), {}, QStringLiteral("NewItem1")},
        {QStringLiteral(" \t "), {}, QStringLiteral("NewItem1")},
        {QStringLiteral("NEWITEM"), {}, QStringLiteral("NEWITEM1")},  // ASCII case ignored
        {QStringLiteral("NewItem"), {newItem}, QStringLiteral("NewItem")},
        {QStringLiteral("NewItem"), {newItem.toLower()}, QStringLiteral("NewItem1")},  // exact ids
        {QStringLiteral("Pic3"), {}, QStringLiteral("Pic34")},  // the trailing number counts on
        {QStringLiteral("Logo (v1.2)"), {}, QStringLiteral("Logo v12")},
        {longBase + QStringLiteral("yy"), {}, longBase.left(kFxnLibCaptionSize - 1) + "1"},
        {longBase, {longItem}, longBase},
    };
    // The library table is consulted too: the same answers before the cache holds anything.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 0) cache->ClearCache();
        if (pass == 1) invalidate();
        for (const Case& c : cases)
            EXPECT_EQ(cache->GenerateUniqueCaption(c.base, c.filtered), c.expected)
                << "pass " << pass << ": " << c.base.toStdString();
    }

    // The counter goes on past candidates that are taken too.
    item(QStringLiteral("Pic34"), kFxnLibKindPicture);
    // Lower case on purpose: "pic35" must still block "Pic35", so the counter runs from 4 over 5
    // to 6.
    item(QStringLiteral("pic35"), kFxnLibKindPicture);
    EXPECT_EQ(cache->GenerateUniqueCaption(QStringLiteral("Pic3"), {}), QStringLiteral("Pic36"));
    EXPECT_EQ(cache->GenerateUniqueCaption(QStringLiteral("Pic3"), {pic}), QStringLiteral("Pic3"));
}

// An import making thousands of items: each post refreshes its own item, found by its id, and
// each caption is found free without walking the library (both were a listing of the whole
// library per item: the work grew with the square of the items).
TEST_F(LibraryCache, ThousandsOfNewItemsAreRefreshedOneByOne) {
    refreshAfterEveryPost();
    constexpr int kItems = 20000;
    CaptionNotices notices;
    QStringList ids;
    // Odd steps create an item and then name it, even ones leave it unnamed. Item 1 briefly holds
    // "NewItem1" and gives it up on being renamed "Pic 1", so item 2 takes "NewItem1" again. The
    // unnamed items are thus numbered without gaps.
    for (int i = 0; i < kItems; ++i)
        ids << (i % 2 ? item(QStringLiteral("Pic %1").arg(i), kFxnLibKindPicture)
                      : lib().CreateItemWithFields(QString(), kFxnLibKindPicture,
                                                   kFxnLibSourceIncluded, QStringLiteral("png")));
    QSet<QString> captions;
    for (int i = 0; i < kItems; ++i) {
        const TFxnLibraryItemsCacheInfo* info = cache->GetItemFromCache(ids[i]);
        ASSERT_NE(info, nullptr) << i;
        ASSERT_EQ(info->Caption, lib().GetItemCaption(ids[i])) << i;
        EXPECT_EQ(info->Kind, kFxnLibKindPicture);
        captions.insert(info->Caption.toLower());
    }
    EXPECT_EQ(captions.size(), kItems);
    EXPECT_EQ(cache->GetItemFromCache(ids[0])->Caption, QStringLiteral("NewItem"));
    // The last unnamed item is number 10000 of its kind. The first has no number, so this one is
    // "NewItem9999".
    EXPECT_EQ(cache->GetItemFromCache(ids[kItems - 2])->Caption,
              QStringLiteral("NewItem%1").arg(kItems / 2 - 1));
    // An item made with its fields is posted once: one notice; the others announce their first
    // caption and the one they were given.
    EXPECT_EQ(notices.seen.size(), std::size_t(kItems / 2 + 2 * (kItems / 2)));
    EXPECT_EQ(cache->GenerateUniqueCaption(QString(), {}),
              QStringLiteral("NewItem%1").arg(kItems / 2));
}

TEST_F(LibraryCache, ErrorsAreLoggedWithTheOperationAndRaisedAgain) {
    // A cache over a table that is not the library: every row read fails.
    TDAMemTable& status = connection->DoGetTable_API(QStringLiteral("status"));
    TFxnLibraryItemsCache wrong(&status, *connection);
    // Noted before the failing calls, to show that the cursor is put back when an operation ends
    // in an exception too.
    const int recNo = status.RecNo();
    EXPECT_ANY_THROW(wrong.RefreshItemInCache(QStringLiteral("ID1")));
    EXPECT_ANY_THROW(wrong.GenerateUniqueCaption(QStringLiteral("Base"), {}));
    EXPECT_ANY_THROW(wrong.RemoveItemsFromCache({}));
    EXPECT_EQ(status.RecNo(), recNo);
    EXPECT_EQ(wrong.Count(), 0);
    // Read only after all three calls. Each logged title holds the method and its arguments, with
    // strings in quotes and lists shortened to LIST.
    const QString log = loggedText();
    for (const char* text : {"TFxnLibraryItemsCache.RefreshItemInCache(\"ID1\")",
                             "TFxnLibraryItemsCache.GenerateUniqueCaption(\"Base\", LIST)",
                             "TFxnLibraryItemsCache.RemoveItemsFromCache(LIST)"})
        EXPECT_TRUE(log.contains(QLatin1String(text))) << text;
}

}  // namespace
