// The tree panels' stores over a data connection.
#include "data/client/Fxn.Data.TreePanelStores.h"

#include "core/Fxn.Cli.Services.Events.h"
#include "data/Fxn.Data.Domain.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.StatusCache.h"
#include "data/client/Fxn.Data.TopicsKeywords.h"
#include "platform/container/Container.h"

namespace fxn {

namespace {

// Adapts a data connection to the three narrow store interfaces that the tree panels work over.
// Each call goes through the connection to the table or data-access object concerned, and the
// stores keep no data of their own, so results reflect the connection at the time of the call.
// Edits and moves go to the data-access objects, while the control locks go to the table that the
// panel's tree shows. The classes are private to this unit, and the factory functions at the end
// hand them out as interfaces.
class TTocStore : public IFxnTocStore {
public:
    explicit TTocStore(TmodDataConnection& aConnection) : FConnection(aConnection) {}
    // The table is looked up by name on each call instead of being kept, so DisableTableControls
    // and EnableTableControls both act on whatever table the connection gives at that moment.
    dataset::TDAMemTable& TopicsTable() override {
        return FConnection.DoGetTable_UI(QStringLiteral("topics"));
    }
    void SetTopicCaption(const QString& anId, const QString& aCaption) override {
        FConnection.Topics().SetTopicCaption(anId, aCaption);
    }
    void SetTopicHelpId(const QString& anId, const QString& aHelpId) override {
        FConnection.Topics().SetTopicHelpId(anId, aHelpId);
    }
    void SetTopicHelpContext(const QString& anId, int aHelpContext) override {
        FConnection.Topics().SetTopicHelpContext(anId, aHelpContext);
    }
    void MoveTopic(const QString& anId, const QString& aReferencedId,
                   TFxnTopicsAttachMode aMode) override {
        FConnection.Topics().MoveTopic(anId, aReferencedId, aMode);
    }
    void TopicTitlesChanged() override {
        // The events service is optional here: when it cannot be resolved, the previews are simply
        // not told and the caption change itself still stands.
        if (auto* events = container::ServiceLocator::tryResolve<IFxnCliServiceEvents>())
            events->OnLibraryItemCacheInvalidationNeeded().Invoke(
                QStringList{QString::fromLatin1(kFxnTopicTitleVariableId)});
    }
    // No count is kept here, so the caller must match each Begin with one End, also when the work
    // between them throws.
    void BeginUpdateDataControls() override { FConnection.BeginUpdateDataControls(data::dcgAll); }
    void EndUpdateDataControls() override { FConnection.EndUpdateDataControls(data::dcgAll); }
    void DisableTableControls() override { TopicsTable().DisableControls(); }
    void EnableTableControls() override { TopicsTable().EnableControls(); }
    QStringList StatusIds() override {
        // Built anew from the status cache on each call. Callers match ids and images by position,
        // so both must be fetched again after the statuses change.
        QStringList ids;
        for (const TFxnStatusInfo& s : FConnection.StatusCache().StatusList()) ids << s.Id;
        return ids;
    }
    std::vector<QImage> StatusImages() override {
        const TFxnStatusCache& cache = FConnection.StatusCache();
        std::vector<QImage> images;
        // Each image is requested at 16 by 16 pixels and added in index order, so entry 0 belongs
        // to image index 0 of the cache's list.
        for (int i = 0; i < cache.ImgListStatus().Count(); ++i)
            images.push_back(cache.ImgListStatus().Image(i, QSize(16, 16)));
        return images;
    }

private:
    // A reference, so a store stays tied to one connection for life; another connection needs a
    // new store.
    TmodDataConnection& FConnection;
};

// Two data-access objects stand behind this store: captions and moves go to Keywords, while the
// links between topics and keywords go to TopicsKeywords. In the link methods the topic id comes
// first and the keyword id second; both are strings, so the compiler will not notice a swap.
class TKeywordsStore : public IFxnKeywordsStore {
public:
    explicit TKeywordsStore(TmodDataConnection& aConnection) : FConnection(aConnection) {}
    dataset::TDAMemTable& KeywordsTable() override {
        return FConnection.DoGetTable_UI(QStringLiteral("keywords"));
    }
    void SetKeywordCaption(const QString& anId, const QString& aCaption) override {
        FConnection.Keywords().SetKeywordCaption(anId, aCaption);
    }
    void MoveKeyword(const QString& anId, const QString& aReferencedId,
                     TFxnKeywordsAttachMode aMode) override {
        FConnection.Keywords().MoveKeyword(anId, aReferencedId, aMode);
    }
    QStringList KeywordsOfTopic(const QString& aTopicId) override {
        return FConnection.TopicsKeywords().GetKeywordsAssociatedWithTopic(aTopicId);
    }
    bool AreAssociated(const QString& aTopicId, const QString& aKeywordId) override {
        return FConnection.TopicsKeywords().AreTopicAndKeywordAssociated(aTopicId, aKeywordId);
    }
    void Associate(const QString& aTopicId, const QString& aKeywordId) override {
        FConnection.TopicsKeywords().AssociateTopicWithKeyword(aTopicId, aKeywordId);
    }
    void Dissociate(const QString& aTopicId, const QString& aKeywordId) override {
        FConnection.TopicsKeywords().DissociateTopicFromKeyword(aTopicId, aKeywordId);
    }
    void DisableTableControls() override { KeywordsTable().DisableControls(); }
    void EnableTableControls() override { KeywordsTable().EnableControls(); }

private:
    TmodDataConnection& FConnection;
};

// Changes and the item kind go through LibraryItems, while caption checks and item lookups are
// answered by LibraryItemsCache.
class TLibraryPanelStore : public IFxnLibraryPanelStore {
public:
    explicit TLibraryPanelStore(TmodDataConnection& aConnection) : FConnection(aConnection) {}
    dataset::TDAMemTable& LibraryItemsTable() override {
        return FConnection.DoGetTable_UI(QStringLiteral("libraryitems"));
    }
    int GetItemKind(const QString& anId) override {
        return FConnection.LibraryItems().GetItemKind(anId);
    }
    void SetItemCaption(const QString& anId, const QString& aCaption) override {
        FConnection.LibraryItems().SetItemCaption(anId, aCaption);
    }
    void MoveItem(const QString& anId, const QString& aReferencedId,
                  TFxnLibraryItemAttachMode aMode) override {
        FConnection.LibraryItems().MoveItem(anId, aReferencedId, aMode);
    }
    QString UniqueCaption(const QString& aCaption, const QString& anId) override {
        // The item's own id is passed along so that its present caption does not count as taken:
        // an item renamed to the caption it already has keeps it without a change.
        return FConnection.LibraryItemsCache().GenerateUniqueCaption(aCaption, {anId});
    }
    const TFxnLibraryItemsCacheInfo* CachedItem(const QString& anId) override {
        // The pointer is passed on as the cache gives it, null included, and the caller does not
        // own it. Test it before use.
        return FConnection.LibraryItemsCache().GetItemFromCache(anId);
    }
    void DisableTableControls() override { LibraryItemsTable().DisableControls(); }
    void EnableTableControls() override { LibraryItemsTable().EnableControls(); }

private:
    TmodDataConnection& FConnection;
};

}  // namespace

// The caller becomes the sole owner of the store, but the connection stays owned elsewhere.
std::unique_ptr<IFxnTocStore> FxnTocStore(TmodDataConnection& aConnection) {
    return std::make_unique<TTocStore>(aConnection);
}

std::unique_ptr<IFxnKeywordsStore> FxnKeywordsStore(TmodDataConnection& aConnection) {
    return std::make_unique<TKeywordsStore>(aConnection);
}

std::unique_ptr<IFxnLibraryPanelStore> FxnLibraryPanelStore(TmodDataConnection& aConnection) {
    return std::make_unique<TLibraryPanelStore>(aConnection);
}

}  // namespace fxn
