// The project library: the tree of reusable items (pictures, movies, documents, variables, HTML
// code, snippets, folders, image maps, barcodes, counters) in the libraryitems table, the fields of
// each item, moves and deletions that keep the folder tree sound, and the content of each item.
// Content is read from the server on demand; new content waits in private temporary files until
// the project is saved (_ApplyUpdates) or closed without saving (_CancelUpdates). With a remote
// server every write is sent at once.
//
// Also the content text form (a signed 32-bit little-endian count of UTF-8 bytes, then the bytes)
// and the caption filter of the library.
//
// Choices made here:
// - Streams are QIODevice objects; GetItemContent answers a new open QBuffer at position 0.
// - Captions are made unique against the library table itself (every row, whatever filter the
//   table has): a caption unique only among some cached items could repeat one the table holds.
//   The rule is that of the library's caption cache: filtered, cut to 45 characters, then the
//   base's trailing number counted up until no other item has the candidate (ASCII case ignored).
//   The captions are counted as the table changes (TFxnLibraryCaptions), so no caption is found by
//   a scan of the library.
// - Each pending content is written through a save file (written aside, then renamed), so a failed
//   write leaves the previous staged content whole; a first write that fails stages nothing.
// - _ApplyUpdates drops each entry from the pending map as soon as it is sent: after an error
//   the entries left are exactly those not sent yet, and a second save sends only them. A staged
//   file that has disappeared is an error of the save, never sent as empty content.
// - Moves never make a folder its own ancestor: a move into the item itself or into a folder
//   inside it is refused (false). Walks up the tree stop at an id already visited.
// - DeleteItem refuses system variables (kind 4) and the root item itself, as the table rules do.
// - GetItemUrlFileAbsolute also tries the stored relative path with "\" read as "/", as project
//   files made on other systems store it.
// - A system variable's text comes from the value source set with SetBuiltInVariableValueSource
//   (the built-in variables belong to the user-interface facade); without one it is empty.
// - The destructor discards what is still pending, so no staged file outlives the object.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>
#include <QBuffer>
#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include "data/client/Fxn.Data.LibraryCaptions.h"
#include "data/client/Fxn.Data.FuncBase.h"
#include "data/Fxn.Data.Domain.h"

namespace fxn {

class TmodDataConnection;
class IFxnServiceFiles;
class IFxnCliServiceUserNotification;

// The root library item's id and the roots' parent id: data/Fxn.Data.Domain.h.
inline constexpr const char* kFxnRootsParentMarkerId = kFxnRootsParentId;

// Item kinds.
inline constexpr int kFxnLibKindRoot = -1;
inline constexpr int kFxnLibKindPicture = 1;
inline constexpr int kFxnLibKindMovie = 2;
inline constexpr int kFxnLibKindDocument = 3;
inline constexpr int kFxnLibKindSystemVariable = 4;
inline constexpr int kFxnLibKindVariable = 5;
inline constexpr int kFxnLibKindHtmlCode = 6;
inline constexpr int kFxnLibKindSnippet = 7;
inline constexpr int kFxnLibKindFolder = 8;
inline constexpr int kFxnLibKindImageMap = 9;
inline constexpr int kFxnLibKindBarcode = 10;
inline constexpr int kFxnLibKindCounter = 11;

// Item sources.
inline constexpr int kFxnLibSourceIncluded = 1;
inline constexpr int kFxnLibSourceFile = 2;
inline constexpr int kFxnLibSourceUrl = 3;

// The declared size of the caption field.
inline constexpr int kFxnLibCaptionSize = 45;

// One library item for callers and the script API.
struct TFxnLibraryItemsInfo {
    QString Id;
    QString Caption;
    QString Extension;
    int Kind = -1;
    int Source = -1;
};
using TFxnLibraryItemsInfoArray = std::vector<TFxnLibraryItemsInfo>;

// Where a moved item goes relative to the reference. The tree has no order column: the three
// sibling modes all make the item a sibling of the reference, the two child modes both put it
// into the reference's folder.
enum TFxnLibraryItemAttachMode : std::uint8_t {
    flamAdd,
    flamAddFirst,
    flamAddChild,
    flamAddChildFirst,
    flamInsert
};

// Writes the 4-byte count of the text's UTF-8 bytes, then the bytes when there are any.
void WriteUTF8StringToStream(QIODevice& aStream, const QString& aText);
// Reads a count and that many UTF-8 bytes. Raises remoting::EROException "Unexpected end of
// stream." when fewer than 4 (or fewer than counted) bytes remain, and "Stream read error: Invalid
// string length \"%d\"" for a negative count or, when aMaxLength is 0 or more, a count above it.
QString ReadUTF8StringFromStream(QIODevice& aStream, int aMaxLength);

// The caption with every character removed that is not a blank, "-", a digit, an ASCII letter or
// "_".
QString FilterLibraryCaptionString(const QString& aCaption);

class TFxnLibraryItems : public TFxnFuncBase {
public:
    // aDataTable: the API libraryitems table (not owned); aConnection: the data connection, for
    // the content operations of the server, the server mode and the project file's name. The files
    // and user notification services are resolved from the service locator.
    TFxnLibraryItems(dataset::TDAMemTable* aDataTable, TmodDataConnection& aConnection);
    ~TFxnLibraryItems() override;

    // Items and fields.
    QString CreateItem();
    // A new item under the root with its fields, in one post (so the cache refreshes it once): the
    // caption made unique ("NewItem" when blank), kind and source as given (-1 keeps the table's
    // default), the extension when not empty. Empty when the root item is missing.
    QString CreateItemWithFields(const QString& aCaption, int aKind, int aSource,
                                 const QString& anExtension);
    bool DeleteItem(const QString& anItemId);
    QString GetItemByCaption(const QString& aCaption);
    QString GetItemCaption(const QString& anItemId);
    QString GetItemExtension(const QString& anItemId);
    QString GetItemParent(const QString& anItemId);
    QString GetItemUrlFile(const QString& anItemId);
    QString GetItemUrlLink(const QString& anItemId);
    int GetItemKind(const QString& anItemId);
    int GetItemSource(const QString& anItemId);
    // Items of the listed kinds (every item, the root included, for an empty list), by caption.
    TFxnLibraryItemsInfoArray GetItemList(const std::vector<int>& aIncludingKinds);
    QString GetItemUrlFileAbsolute(const QString& anItemId);
    QString GetProjectItem();
    bool MoveItem(const QString& anItemId, const QString& aReferencedItemId,
                  TFxnLibraryItemAttachMode oAttachMode);
    // Answers the caption stored (filtered and unique), or "" when the item does not exist.
    QString SetItemCaption(const QString& anItemId, const QString& aCaption);
    bool SetItemExtension(const QString& anItemId, const QString& anExtension);
    bool SetItemUrlFile(const QString& anItemId, const QString& anUrlFile);
    bool SetItemUrlLink(const QString& anItemId, const QString& anUrlLink);
    bool SetItemKind(const QString& anItemId, int aKind);
    bool SetItemSource(const QString& anItemId, int aSource);

    // A caption that no other item has (items in aFilteredItems are not looked at); see the
    // header comment.
    QString GenerateUniqueCaption(const QString& aBaseCaption, const QStringList& aFilteredItems);

    // Content.
    // Pending content first, else the server's; nullptr when the item does not exist. When the
    // server cannot give the content the user is told and the stream is empty; oFetchFailed (when
    // given) then turns true, so a caller can tell that from an item without content and keep
    // from writing the empty content back.
    std::unique_ptr<QBuffer> GetItemContent(const QString& anItemId, bool* oFetchFailed = nullptr);
    QString GetItemContentAsText(const QString& anItemId);
    QString GetItemContentChecksum(const QString& anItemId);
    TFxnLibraryItemsInfoArray GetItemsWithSameContent(const QString& anItemId,
                                                      const QStringList& aFilteredItems);
    // Stages the whole of aContent (read from its start; may be null) as the item's content.
    bool SetItemContent(const QString& anItemId, QIODevice* aContent);
    bool SetItemContentFromBytes(const QString& anItemId, const QByteArray& aContent);
    bool SetItemContentFromFile(const QString& anItemId, const QString& aContentFile);
    bool SetItemContentFromText(const QString& anItemId, const QString& aContentText);

    // Sends every pending content change to the server (after the tables were saved).
    void _ApplyUpdates();
    // The staged contents as inserts of content rows and the deleted items' contents as
    // deletions, for a save that sends them in one update with the table changes; none when
    // nothing is staged. Raises when a staged file has disappeared, before anything is sent.
    std::optional<dataset::TDADelta> _PendingDelta();
    // Drops the staged contents and deletions that _PendingDelta gave, once the server applied
    // them.
    void _Sent(const dataset::TDADelta& aDelta);
    // Throws every pending content change away (closing without saving).
    void _CancelUpdates();

    // The pending content map: item id -> staged file ("" for a content deletion).
    const std::map<QString, QString>& ContentsToSave() const { return FContentsToSave; }

    // The current value of a system variable, by item id.
    using TFxnBuiltInVariableValueSource = std::function<QString(const QString& anItemId)>;
    void SetBuiltInVariableValueSource(TFxnBuiltInVariableValueSource aSource) {
        FBuiltInVariableValue = std::move(aSource);
    }

private:
    bool LocateItem(const QString& anItemId);
    // The work of CreateItem, unguarded.
    QString AppendItem(const QString& aCaption, int aKind, int aSource, const QString& anExtension);
    QString ReadText(const QString& anItemId, const char* aField, const char* aMethod);
    int ReadInt(const QString& anItemId, const char* aField, const char* aMethod);
    bool WriteValue(const QString& anItemId, const char* aField, const QVariant& aValue,
                    const QString& aLogFmt, const QVariantList& aLogArgs);
    bool DeleteItemTree(const QString& anItemId, std::set<QString>& aVisited);
    bool IsRootId(const QString& anItemId) const;
    // Writes aContent into the item's staged file; raises on a write failure.
    void StageContent(const QString& anItemId, QIODevice* aContent);
    void ApplyInServerMode();

    TmodDataConnection& FConnection;
    IFxnServiceFiles* FSvcFiles = nullptr;                           // not owned
    IFxnCliServiceUserNotification* FSvcUserNotification = nullptr;  // not owned
    std::map<QString, QString> FContentsToSave;
    TFxnBuiltInVariableValueSource FBuiltInVariableValue;
    TFxnLibraryCaptions FCaptions;
};

}  // namespace fxn
