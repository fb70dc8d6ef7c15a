// The library item cache: for each library item it was asked to refresh, what the user interface
// shows of it without reading the tables again (caption, kind, source, the display size of a
// movie, the two lines of the hover hint). It is also where library captions are made unique for
// the dialogs, the library tree and the script API.
//
// The cache is filled and refreshed only through the event bus:
// OnLibraryItemCacheInvalidationNeeded refreshes the listed items (every item for an empty list),
// OnLibraryItemCacheDeletionNeeded drops them (every item of the table for an empty list),
// OnBeforeProjectClose empties the cache. A refresh that sees a new caption raises
// OnLibraryItemCaptionChanged with the id and the caption.
//
// Choices made here:
// - GenerateUniqueCaption checks the candidate against the captions of the cached records and,
//   while a project is open, against the captions of every row of the library table too, so a
//   caption is never repeated just because the cache has not been filled yet (a command-line run
//   with no window to ask for a refresh). Ids of aFilteredItems are compared exactly in both.
//   Both sets of captions are counted as they change, so a candidate costs no scan.
// - OnLibraryItemCaptionChanged is raised after the refresh has put the table's cursor back, so its
//   handlers see the table as it was before the refresh.
// - Records are keyed by the id as the table holds it; an invalidation finds its items without
//   regard to case, a deletion drops exactly the ids it names.
// - The value of a system variable and the content text of a variable or an HTML code item come
//   from TFxnLibraryItems.GetItemContentAsText; a movie's display size from the library item meta
//   keys "width" and "height". Both are reached through the data connection when a refresh runs, so
//   the cache may be created before the library item meta object.
// - The deletion handler's "every item of the table" means every row, whatever filter the table
//   has at that moment.
#pragma once

#include <map>
#include <memory>
#include <QHash>
#include <QString>
#include <QStringList>

#include "core/base/Fxn.Services.h"
#include "data/client/Fxn.Data.FuncBase.h"
#include "data/client/Fxn.Data.LibraryCaptions.h"

namespace fxn {

class TmodDataConnection;
class IFxnCliServiceEvents;

// One cached library item; the cache owns every record.
class TFxnLibraryItemsCacheInfo {
public:
    QString Caption;
    int Height = 0;  // movie display height; set for movies only
    QString HintDescription;
    QString HintTitle;
    QString Id;
    int Kind = 0;
    int Source = 0;
    int Width = 0;  // movie display width; set for movies only
};

class TFxnLibraryItemsCache : public TFxnFuncBase {
public:
    // The display size of a movie without "width" and "height" meta keys.
    static constexpr int kDefaultMovieWidth = 320;
    static constexpr int kDefaultMovieHeight = 200;
    // The length at which an HTML code item's text is cut in its hint.
    static constexpr int kHtmlHintLength = 50;

    // aDataTable: the API libraryitems table (not owned); aConnection: the data connection, whose
    // library items and library item meta objects a refresh reads through. Subscribes the three
    // handlers to the event bus of the service locator; they are removed when the cache goes.
    TFxnLibraryItemsCache(dataset::TDAMemTable* aDataTable, TmodDataConnection& aConnection);
    ~TFxnLibraryItemsCache() override;

    // The cached record of the item (id compared exactly), still owned by the cache; valid until
    // the item is dropped or the cache emptied (a refresh updates it in place). Null when the item
    // is not cached.
    const TFxnLibraryItemsCacheInfo* GetItemFromCache(const QString& anItemId) const;
    // A caption that no other item has, ignoring the items listed: the base ("NewItem" when it is
    // blank) filtered and cut to the caption field's size; while it is taken (ASCII case ignored),
    // the base's trailing number counted up and appended to the base, cut to make room.
    QString GenerateUniqueCaption(const QString& aBaseCaption, const QStringList& aFilteredItems);
    int Count() const { return static_cast<int>(FCacheData.size()); }

    // The handlers, public for callers that hold the cache itself.
    // Refreshes the listed items (found without regard to case, each by its id: the library is not
    // listed), every item for an empty list, in caption order.
    void RefreshItemsInCache(const QStringList& anItemIds);
    // Refreshes one item's record, creating it when missing; nothing when the item does not exist.
    void RefreshItemInCache(const QString& anItemId);
    // Drops the listed items (exact ids), every item of the table for an empty list.
    void RemoveItemsFromCache(const QStringList& anItemIds);
    // Empties the cache.
    void ClearCache();

private:
    int CaptionFieldSize() const;
    // One record fewer holds the caption.
    void forgetCaption(const QString& aCaption);

    TmodDataConnection& FConnection;
    std::map<QString, std::unique_ptr<TFxnLibraryItemsCacheInfo>> FCacheData;
    QHash<QString, int> FCachedCaptions;         // lowered caption -> records holding it
    TFxnLibraryCaptions FTableCaptions;          // the captions of the table's rows
    IFxnCliServiceEvents* FSvcEvents = nullptr;  // not owned
    TFxnEventProc<QStringList> FOnDeletionNeeded, FOnInvalidationNeeded;
    TFxnEventProc<> FOnBeforeProjectClose;
};

}  // namespace fxn
