// The library item dialog's store over a data connection.
#include "data/client/Fxn.Data.LibraryItemStore.h"

#include <QBuffer>

#include <memory>

#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.LibraryItems.h"
#include "data/client/Fxn.Data.LibraryItemsCache.h"
#include "data/client/Fxn.Data.Meta.h"
#include "data/client/Fxn.Data.Projects.h"

namespace fxn {

// Carries the dialog's calls to the objects behind the data connection: items, item meta, captions
// cache, projects and project meta. Most methods pass their arguments straight on, and the setters
// drop the success results they get, so a caller that must know the outcome reads the value back.
// Content, Children, Folders and ProjectFile also reshape what comes back into the plain values
// the interface promises.
QString TFxnLibraryItemConnectionStore::CreateItem() {
    return FConnection.LibraryItems().CreateItem();
}
// The item goes under the parent itself if that is a folder, else under the nearest folder or the
// root above it. A refused move, such as one into the item's own subtree, leaves the item where it
// was and is not reported.
void TFxnLibraryItemConnectionStore::MoveIntoFolderOf(const QString& anId,
                                                      const QString& aParentId) {
    FConnection.LibraryItems().MoveItem(anId, aParentId, flamAddChild);
}
QString TFxnLibraryItemConnectionStore::Caption(const QString& anId) {
    return FConnection.LibraryItems().GetItemCaption(anId);
}
int TFxnLibraryItemConnectionStore::Kind(const QString& anId) {
    return FConnection.LibraryItems().GetItemKind(anId);
}
int TFxnLibraryItemConnectionStore::Source(const QString& anId) {
    return FConnection.LibraryItems().GetItemSource(anId);
}
QString TFxnLibraryItemConnectionStore::UrlFile(const QString& anId) {
    return FConnection.LibraryItems().GetItemUrlFile(anId);
}
QString TFxnLibraryItemConnectionStore::UrlLink(const QString& anId) {
    return FConnection.LibraryItems().GetItemUrlLink(anId);
}
// The stored caption may differ from aCaption, since it is filtered, cut and numbered until
// unique; read Caption back to show what was kept.
void TFxnLibraryItemConnectionStore::SetCaption(const QString& anId, const QString& aCaption) {
    FConnection.LibraryItems().SetItemCaption(anId, aCaption);
}
void TFxnLibraryItemConnectionStore::SetKind(const QString& anId, int aKind) {
    FConnection.LibraryItems().SetItemKind(anId, aKind);
}
void TFxnLibraryItemConnectionStore::SetSource(const QString& anId, int aSource) {
    FConnection.LibraryItems().SetItemSource(anId, aSource);
}
void TFxnLibraryItemConnectionStore::SetExtension(const QString& anId, const QString& anExtension) {
    FConnection.LibraryItems().SetItemExtension(anId, anExtension);
}
void TFxnLibraryItemConnectionStore::SetUrlFile(const QString& anId, const QString& aPath) {
    FConnection.LibraryItems().SetItemUrlFile(anId, aPath);
}
void TFxnLibraryItemConnectionStore::SetUrlLink(const QString& anId, const QString& anUrl) {
    FConnection.LibraryItems().SetItemUrlLink(anId, anUrl);
}
QByteArray TFxnLibraryItemConnectionStore::Content(const QString& anId) {
    const std::unique_ptr<QBuffer> content = FConnection.LibraryItems().GetItemContent(anId);
    // No buffer means the item was not found. It reads like an empty content here, as does a fetch
    // that failed after the user was told.
    return content ? content->data() : QByteArray();
}
QString TFxnLibraryItemConnectionStore::ContentAsText(const QString& anId) {
    return FConnection.LibraryItems().GetItemContentAsText(anId);
}
// Stores the bytes as they are, without the length prefix ContentAsText expects, so text must go
// in through SetContentFromText.
void TFxnLibraryItemConnectionStore::SetContent(const QString& anId, const QByteArray& aBytes) {
    FConnection.LibraryItems().SetItemContentFromBytes(anId, aBytes);
}
// A path that is no file leaves the content unchanged without a word; a file that cannot be opened
// raises.
void TFxnLibraryItemConnectionStore::SetContentFromFile(const QString& anId, const QString& aFile) {
    FConnection.LibraryItems().SetItemContentFromFile(anId, aFile);
}
void TFxnLibraryItemConnectionStore::SetContentFromText(const QString& anId, const QString& aText) {
    FConnection.LibraryItems().SetItemContentFromText(anId, aText);
}
void TFxnLibraryItemConnectionStore::ClearContent(const QString& anId) {
    // A null stream stages a content of zero bytes. It does not mark the content as deleted, as
    // deleting the item does.
    FConnection.LibraryItems().SetItemContent(anId, nullptr);
}
QString TFxnLibraryItemConnectionStore::MetaString(const QString& anId, const QString& aKey) {
    return FConnection.LibraryItemsMeta().GetItemMetaStringValue(anId, aKey, QString());
}
int TFxnLibraryItemConnectionStore::MetaInt(const QString& anId, const QString& aKey,
                                            int aDefault) {
    return FConnection.LibraryItemsMeta().GetItemMetaIntValue(anId, aKey, aDefault);
}
void TFxnLibraryItemConnectionStore::SetMetaString(const QString& anId, const QString& aKey,
                                                   const QString& aText) {
    FConnection.LibraryItemsMeta().SetItemMetaStringValue(anId, aKey, aText);
}
void TFxnLibraryItemConnectionStore::SetMetaInt(const QString& anId, const QString& aKey,
                                                int aValue) {
    FConnection.LibraryItemsMeta().SetItemMetaIntValue(anId, aKey, aValue);
}
QString TFxnLibraryItemConnectionStore::UniqueCaption(const QString& aBase,
                                                      const QStringList& anExcluded) {
    return FConnection.LibraryItemsCache().GenerateUniqueCaption(aBase, anExcluded);
}

QString TFxnLibraryItemConnectionStore::Parent(const QString& anId) {
    return FConnection.LibraryItems().GetItemParent(anId);
}
QString TFxnLibraryItemConnectionStore::Extension(const QString& anId) {
    return FConnection.LibraryItems().GetItemExtension(anId);
}
QStringList TFxnLibraryItemConnectionStore::Children(const QString& anId) {
    QStringList ids;
    TFxnLibraryItems& items = FConnection.LibraryItems();
    // The list is a finished copy, so GetItemParent may move the table's cursor during the loop.
    // An empty kind list means every kind, and the list's caption order carries over to the ids.
    for (const TFxnLibraryItemsInfo& info : items.GetItemList({}))
        if (items.GetItemParent(info.Id).compare(anId, Qt::CaseInsensitive) == 0) ids << info.Id;
    return ids;
}
std::vector<std::pair<QString, QString>> TFxnLibraryItemConnectionStore::Folders() {
    std::vector<std::pair<QString, QString>> folders;
    for (const TFxnLibraryItemsInfo& info :
         FConnection.LibraryItems().GetItemList({kFxnLibKindFolder}))
        folders.emplace_back(info.Id, info.Caption);
    return folders;
}
// The project id is asked for at each call, so the value follows whichever project is open.
QString TFxnLibraryItemConnectionStore::ProjectMeta(const QString& aKey) {
    return FConnection.ProjectsMeta().GetItemMetaStringValue(FConnection.Projects().GetProjectId(),
                                                             aKey, QString());
}
void TFxnLibraryItemConnectionStore::SetProjectMeta(const QString& aKey, const QString& aValue) {
    FConnection.ProjectsMeta().SetItemMetaStringValue(FConnection.Projects().GetProjectId(), aKey,
                                                      aValue);
}
QString TFxnLibraryItemConnectionStore::ProjectFile() {
    TFxnProjects& projects = FConnection.Projects();
    // The name counts as a file only once the project has been saved.
    return projects.GetProjectNeverSaved() ? QString() : projects.GetProjectName();
}

}  // namespace fxn
