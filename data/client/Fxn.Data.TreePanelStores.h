// The open project as the three tree panels need it (the table of contents, the keyword index,
// the library): the narrow stores their rules work over, and the stores over a data connection.
//
// Choices made here:
// - Each store hands out the UI table its panel's tree shows; the panel binds it and asks the
//   store for nothing else of the table but the lock of its data-aware controls around a move.
// - The stores over the connection are made by the panels when they are bound to it; they hold
//   the connection, not the data-access objects, which the connection may make anew.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

#include "data/client/Fxn.Data.Keywords.h"
#include "data/client/Fxn.Data.LibraryItems.h"
#include "data/client/Fxn.Data.LibraryItemsCache.h"
#include "data/client/Fxn.Data.Topics.h"

namespace fxn {

namespace dataset {
class TDAMemTable;
}

class TmodDataConnection;

// What the table of contents panel needs of the project.
class IFxnTocStore {
public:
    virtual ~IFxnTocStore() = default;
    // The topics table the tree shows.
    virtual dataset::TDAMemTable& TopicsTable() = 0;
    virtual void SetTopicCaption(const QString& aTopicId, const QString& aCaption) = 0;
    virtual void SetTopicHelpId(const QString& aTopicId, const QString& aHelpId) = 0;
    virtual void SetTopicHelpContext(const QString& aTopicId, int aHelpContext) = 0;
    virtual void MoveTopic(const QString& aTopicId, const QString& aReferencedTopicId,
                           TFxnTopicsAttachMode aMode) = 0;
    // The previews of the built-in variable "Topic Title" are out of date.
    virtual void TopicTitlesChanged() = 0;
    // The data-aware controls of every table group, and those of the topics table alone.
    virtual void BeginUpdateDataControls() = 0;
    virtual void EndUpdateDataControls() = 0;
    virtual void DisableTableControls() = 0;
    virtual void EnableTableControls() = 0;
    // The project's statuses in their order and their 16-pixel images in the same order.
    virtual QStringList StatusIds() = 0;
    virtual std::vector<QImage> StatusImages() = 0;
};

// What the keyword panel needs of the project.
class IFxnKeywordsStore {
public:
    virtual ~IFxnKeywordsStore() = default;
    // The keywords table the tree shows.
    virtual dataset::TDAMemTable& KeywordsTable() = 0;
    virtual void SetKeywordCaption(const QString& aKeywordId, const QString& aCaption) = 0;
    virtual void MoveKeyword(const QString& aKeywordId, const QString& aReferencedKeywordId,
                             TFxnKeywordsAttachMode aMode) = 0;
    virtual QStringList KeywordsOfTopic(const QString& aTopicId) = 0;
    virtual bool AreAssociated(const QString& aTopicId, const QString& aKeywordId) = 0;
    virtual void Associate(const QString& aTopicId, const QString& aKeywordId) = 0;
    virtual void Dissociate(const QString& aTopicId, const QString& aKeywordId) = 0;
    // The data-aware controls of the keywords table.
    virtual void DisableTableControls() = 0;
    virtual void EnableTableControls() = 0;
};

// What the library panel needs of the project.
class IFxnLibraryPanelStore {
public:
    virtual ~IFxnLibraryPanelStore() = default;
    // The library items table the tree shows.
    virtual dataset::TDAMemTable& LibraryItemsTable() = 0;
    virtual int GetItemKind(const QString& anItemId) = 0;
    virtual void SetItemCaption(const QString& anItemId, const QString& aCaption) = 0;
    virtual void MoveItem(const QString& anItemId, const QString& aReferencedItemId,
                          TFxnLibraryItemAttachMode aMode) = 0;
    // A caption no other item holds, made from the one given (that one when it is free).
    virtual QString UniqueCaption(const QString& aCaption, const QString& anItemId) = 0;
    // The item as the library cache holds it (null when it holds none of that id).
    virtual const TFxnLibraryItemsCacheInfo* CachedItem(const QString& anItemId) = 0;
    // The data-aware controls of the library items table.
    virtual void DisableTableControls() = 0;
    virtual void EnableTableControls() = 0;
};

// The stores over a data connection, which must outlive them.
std::unique_ptr<IFxnTocStore> FxnTocStore(TmodDataConnection& aConnection);
std::unique_ptr<IFxnKeywordsStore> FxnKeywordsStore(TmodDataConnection& aConnection);
std::unique_ptr<IFxnLibraryPanelStore> FxnLibraryPanelStore(TmodDataConnection& aConnection);

}  // namespace fxn
