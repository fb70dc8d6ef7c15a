// The library item cache: records of library items for the user interface, unique captions.
#include "data/client/Fxn.Data.LibraryItemsCache.h"

#include <algorithm>
#include <vector>
#include <QSet>

#include "core/Fxn.Cli.Services.Events.h"
#include "core/Fxn.Cli.Services.Localization.h"
#include "core/base/u_Fxn_Utils.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.LibraryItems.h"
#include "data/client/Fxn.Data.LibraryItemsEx.h"
#include "data/client/Fxn.Data.Meta.h"
#include "platform/container/Container.h"

namespace fxn {

namespace {

const QString kId = QStringLiteral("idlibraryitems");
const QString kCaption = QStringLiteral("caption");
const QString kUrlLink = QStringLiteral("urllink");
const QString kUrlFile = QStringLiteral("urlfile");
const QString kKind = QStringLiteral("kind");
const QString kSource = QStringLiteral("source");

// Builds the call text handed to RunGuarded: fmt("RefreshItemInCache", "\"%s\"") gives
// TFxnLibraryItemsCache.RefreshItemInCache("%s"), with the arguments passed beside it. List
// arguments appear only as the word LIST.
QString fmt(const char* aMethod, const char* anArgs) {
    return QStringLiteral("TFxnLibraryItemsCache.") + QLatin1String(aMethod) + QLatin1Char('(') +
           QLatin1String(anArgs) + QLatin1Char(')');
}

}  // namespace

// The handlers capture this, so each subscription's token is kept for the destructor to remove.
// The deletion and invalidation handlers pass their id list on unchanged, and there an empty list
// stands for the whole library.
TFxnLibraryItemsCache::TFxnLibraryItemsCache(dataset::TDAMemTable* aDataTable,
                                             TmodDataConnection& aConnection)
    : TFxnFuncBase(aDataTable), FConnection(aConnection), FTableCaptions(aDataTable) {
    FSvcEvents = &container::ServiceLocator::global().resolve<IFxnCliServiceEvents>();
    FOnDeletionNeeded = FSvcEvents->OnLibraryItemCacheDeletionNeeded().Add(
        [this](const QStringList& ids) { RemoveItemsFromCache(ids); });
    FOnInvalidationNeeded = FSvcEvents->OnLibraryItemCacheInvalidationNeeded().Add(
        [this](const QStringList& ids) { RefreshItemsInCache(ids); });
    FOnBeforeProjectClose = FSvcEvents->OnBeforeProjectClose().Add([this] { ClearCache(); });
}

// Without these removals the event service would go on calling handlers of a destroyed object.
TFxnLibraryItemsCache::~TFxnLibraryItemsCache() {
    FSvcEvents->OnLibraryItemCacheDeletionNeeded().Remove(FOnDeletionNeeded);
    FSvcEvents->OnLibraryItemCacheInvalidationNeeded().Remove(FOnInvalidationNeeded);
    FSvcEvents->OnBeforeProjectClose().Remove(FOnBeforeProjectClose);
}

// Answers nullptr for an id without a record. The cache keeps ownership; a refresh rewrites the
// same record in place, so the pointer lasts until the item is removed or the cache cleared.
const TFxnLibraryItemsCacheInfo* TFxnLibraryItemsCache::GetItemFromCache(
    const QString& anItemId) const {
    const auto it = FCacheData.find(anItemId);
    return it == FCacheData.end() ? nullptr : it->second.get();
}

// Records and caption counts go together, since each count stands for records in FCacheData.
void TFxnLibraryItemsCache::ClearCache() {
    FCacheData.clear();
    FCachedCaptions.clear();
}

// Captions are counted under their ASCII lower-case form, because several records may share one:
// "Logo" and "logo" give "logo" a count of 2. Forgetting one leaves 1; forgetting the other erases
// the entry.
void TFxnLibraryItemsCache::forgetCaption(const QString& aCaption) {
    const auto it = FCachedCaptions.find(FxnAsciiLower(aCaption));
    if (it != FCachedCaptions.end() && --*it <= 0) FCachedCaptions.erase(it);
}

// The size declared in the table definition wins when it is positive; without a table, a caption
// field or such a size, the library's 45 applies.
int TFxnLibraryItemsCache::CaptionFieldSize() const {
    if (FDataTable) {
        const dataset::TableDef& table = FDataTable->Table();
        const int i = table.IndexOf(kCaption);
        if (i >= 0 && table.fields[static_cast<std::size_t>(i)].size > 0)
            return table.fields[static_cast<std::size_t>(i)].size;
    }
    return kFxnLibCaptionSize;
}

QString TFxnLibraryItemsCache::GenerateUniqueCaption(const QString& aBaseCaption,
                                                     const QStringList& aFilteredItems) {
    const int size = CaptionFieldSize();
    QString base = aBaseCaption.trimmed().isEmpty() ? FxnTr("NewItem") : aBaseCaption;
    // Filtering comes before the cut, so characters that are dropped do not use up the field size.
    // The translated default name passes through the same filter.
    base = TFxnLibraryItemsEx::FilterCaptionString(base).left(size);

    // Held by a cached record (not one of those filtered) or by a row of the table.
    const auto cached = [&](const QString& aLowered) {
        // Starts from the number of cached records with this caption and takes off the filtered
        // items that hold it. If "logo" is counted once and its only holder is filtered, 1 becomes
        // 0 and the cache does not block the caption.
        int count = FCachedCaptions.value(aLowered);
        for (const QString& id : aFilteredItems) {
            const auto it = FCacheData.find(id);
            if (it != FCacheData.end() && FxnAsciiLower(it->second->Caption) == aLowered) --count;
        }
        return count > 0;
    };
    // The filtered and cut base is the answer unless the guarded search replaces it.
    QString result = base;
    RunGuarded(fmt("GenerateUniqueCaption", "\"%s\", LIST"), {aBaseCaption}, [&] {
        // Both sources are asked because a cached record and its table row can differ until the
        // next refresh. Candidates arrive in lower case, which matches the keys of
        // FCachedCaptions.
        result = FxnUniqueLibraryCaption(base, size, [&](const QString& aLowered) {
            return cached(aLowered) || FTableCaptions.IsTaken(aLowered, aFilteredItems);
        });
    });
    return result;
}

void TFxnLibraryItemsCache::RefreshItemsInCache(const QStringList& anItemIds) {
    RunGuarded(fmt("RefreshItemsInCache", "LIST"), {}, [&] {
        if (anItemIds.isEmpty()) {
            // The listing is a separate array, so the cursor moves made by each refresh do not
            // disturb the loop.
            for (const TFxnLibraryItemsInfo& item : FConnection.LibraryItems().GetItemList({}))
                RefreshItemInCache(item.Id);
            return;
        }
        // The items named, found by their id, in the library's caption order (nulls first,
        // without regard to case, then storage order) as a listing of the library gives them.
        struct Found {
            QVariant Caption;
            qint64 Seq;
            QString Id;
        };
        std::vector<Found> found;
        QSet<QString> seen;
        // Rows hidden by the table's filter must be found too. The filter is not switched back on
        // here.
        FDataTable->SetFiltered(false);
        for (const QString& id : anItemIds) {
            if (id.isEmpty() || !FDataTable->Locate(kId, {id}, {.CaseInsensitive = true})) continue;
            // The lookup ignores case, so "ab1" and "AB1" can reach the same row. Comparing the
            // stored id rather than the given one keeps that row from being refreshed twice.
            const QString stored = FDataTable->Value(kId).toString();
            if (seen.contains(stored)) continue;
            seen.insert(stored);
            found.push_back({FDataTable->Value(kCaption), FDataTable->CurrentRow()->Seq, stored});
        }
        // Storage order settles equal captions: "Logo" with Seq 2 comes before "logo" with Seq 4,
        // and a null caption comes before both.
        std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
            const bool aNull = FxnIsNull(a.Caption), bNull = FxnIsNull(b.Caption);
            if (aNull != bNull) return aNull;
            const int c =
                aNull ? 0 : a.Caption.toString().compare(b.Caption.toString(), Qt::CaseInsensitive);
            return c != 0 ? c < 0 : a.Seq < b.Seq;
        });
        // Refreshing starts only after all rows are collected, because RefreshItemInCache moves
        // the same table cursor.
        for (const Found& f : found) RefreshItemInCache(f.Id);
    });
}

// Reads the row, works out the hint texts, then updates the record and the caption counts
// together. An empty or unknown id changes nothing and raises no event; an existing record is not
// removed here.
void TFxnLibraryItemsCache::RefreshItemInCache(const QString& anItemId) {
    QString id, caption;
    bool captionChanged = false;
    RunGuarded(fmt("RefreshItemInCache", "\"%s\""), {anItemId}, [&] {
        if (anItemId.isEmpty()) return;
        FDataTable->SetFiltered(false);
        if (!FDataTable->Locate(kId, {anItemId}, {.CaseInsensitive = true})) return;
        // Everything the record needs from the row is read before other objects move the cursor.
        id = FDataTable->Value(kId).toString();
        caption = FDataTable->Value(kCaption).toString();
        const int kind = FxnIntValue(FDataTable->Value(kKind), -1);
        const int source = FxnIntValue(FDataTable->Value(kSource), -1);
        const QString urlFile = FDataTable->Value(kUrlFile).toString();
        const QString urlLink = FDataTable->Value(kUrlLink).toString();

        int width = 0, height = 0;
        if (kind == kFxnLibKindMovie) {
            TFxnLibraryItemsMeta& meta = FConnection.LibraryItemsMeta();
            width = meta.GetItemMetaIntValue(id, QStringLiteral("width"), kDefaultMovieWidth);
            height = meta.GetItemMetaIntValue(id, QStringLiteral("height"), kDefaultMovieHeight);
        }

        const char* kindName = nullptr;
        QString description;
        // Any source other than included or file shows the link, also the fallback -1. A file
        // source with path img/a.png reads "Source: img/a.png" before translation. Both values go
        // into one arg call, so a "%2" inside a path is not taken as a placeholder.
        const QString sourceLine = QStringLiteral("%1: %2").arg(
            FxnTr("Source"), source == kFxnLibSourceIncluded ? FxnTr("Included file")
                             : source == kFxnLibSourceFile   ? urlFile
                                                             : urlLink);
        switch (kind) {
            case kFxnLibKindPicture:
                kindName = "Picture";
                description = sourceLine;
                break;
            case kFxnLibKindImageMap:
                kindName = "Image Map";
                description = sourceLine;
                break;
            case kFxnLibKindMovie:
                kindName = "Movie";
                description = sourceLine;
                break;
            case kFxnLibKindDocument:
                kindName = "Document";
                description = sourceLine;
                break;
            case kFxnLibKindHtmlCode:
                kindName = "HTML Code";
                if (source == kFxnLibSourceIncluded) {
                    description = FConnection.LibraryItems().GetItemContentAsText(id);
                    // A text of exactly kHtmlHintLength characters stays whole; only a longer one
                    // is cut and gets the dots.
                    if (description.size() > kHtmlHintLength)
                        description = description.left(kHtmlHintLength) + QStringLiteral("...");
                } else {
                    description = sourceLine;
                }
                break;
            case kFxnLibKindVariable:
                kindName = "Variable";
                description = FConnection.LibraryItems().GetItemContentAsText(id);
                break;
            case kFxnLibKindSystemVariable:
                // The library items answer a system variable's current value as its text.
                kindName = "System Variable";
                description = FConnection.LibraryItems().GetItemContentAsText(id);
                break;
            case kFxnLibKindSnippet:
                kindName = "Snippet";
                description = sourceLine;
                break;
            case kFxnLibKindBarcode:
                kindName = "Barcode";
                description = sourceLine;
                break;
            // A counter has a kind name but no description, so its hint text becomes empty.
            case kFxnLibKindCounter:
                kindName = "Counter";
                break;
            default:
                break;
        }

        // The record is taken only now: the calls above may show a message to the user, and
        // whatever runs meanwhile finds the cache as it was.
        std::unique_ptr<TFxnLibraryItemsCacheInfo>& slot = FCacheData[id];
        const bool added = !slot;
        if (added) slot = std::make_unique<TFxnLibraryItemsCacheInfo>();
        TFxnLibraryItemsCacheInfo& info = *slot;
        const QString previousCaption = info.Caption;
        // A new record is counted even when its caption is empty and so equals the blank previous
        // one. On a change from "logo" to "Logo" the old count is dropped before the new one is
        // added, so the shared key ends with the same count.
        if (added || previousCaption != caption) {
            if (!added) forgetCaption(previousCaption);
            ++FCachedCaptions[FxnAsciiLower(caption)];
        }
        info.Id = id;
        info.Caption = caption;
        info.Kind = kind;
        info.Source = source;
        if (kind == kFxnLibKindMovie) {
            info.Width = width;
            info.Height = height;
        }
        info.HintTitle = caption;
        if (kindName) {
            // A picture named Logo gets the title "Logo  (Picture)" before translation. Kinds
            // without a name keep the bare caption set above.
            info.HintTitle = QStringLiteral("%1  (%2)").arg(caption, FxnTr(kindName));
            info.HintDescription = description;
        }
        // The comparison respects case, so "logo" to "Logo" is reported. A new record has a blank
        // previous caption, so it is reported too unless its own caption is empty.
        captionChanged = caption != previousCaption;
    });
    // Raised after the record and counts are updated, so a listener that reads the cache finds the
    // new caption.
    if (captionChanged) FSvcEvents->OnLibraryItemCaptionChanged().Invoke(id, caption);
}

// An empty list is replaced by the ids of all table rows, read with the filter off. Ids without a
// record are passed over.
void TFxnLibraryItemsCache::RemoveItemsFromCache(const QStringList& anItemIds) {
    QStringList ids = anItemIds;
    if (ids.isEmpty()) {
        RunGuarded(fmt("RemoveItemsFromCache", "LIST"), {}, [&] {
            FDataTable->SetFiltered(false);
            for (FDataTable->First(); !FDataTable->Eof(); FDataTable->Next())
                ids << FDataTable->Value(kId).toString();
        });
    }
    for (const QString& id : ids) {
        const auto it = FCacheData.find(id);
        if (it == FCacheData.end()) continue;
        // The count is lowered first, because the caption is read from the record that the next
        // line destroys.
        forgetCaption(it->second->Caption);
        FCacheData.erase(it);
    }
}

}  // namespace fxn
