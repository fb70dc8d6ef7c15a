// The library as the library item dialog and its rules use it: the narrow store, and the store
// over a data connection.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace fxn {

// Describes the library to the item dialog as a set of calls keyed by item id, so the dialog's
// rules can work without touching tables or a connection. A caller gets an id from CreateItem,
// Children or Folders and passes it to the getters and setters; no item objects are handed out.
// TFxnLibraryItemConnectionStore is the implementation that carries these calls to the data
// connection it is given.
class TmodDataConnection;

// The library as the dialog uses it.
class IFxnLibraryItemStore {
public:
    // Lets a store be destroyed through a pointer to this interface.
    virtual ~IFxnLibraryItemStore() = default;
    // Returns the id of the new item, which the connection store places under the library root;
    // empty when the root row is missing.
    virtual QString CreateItem() = 0;
    virtual void MoveIntoFolderOf(const QString& anId, const QString& aParentId) = 0;
    virtual QString Caption(const QString& anId) = 0;
    // The connection store answers -1 for an item it cannot find, here and in Source.
    virtual int Kind(const QString& anId) = 0;
    virtual int Source(const QString& anId) = 0;
    // The path as stored, which may be relative to the project's folder.
    virtual QString UrlFile(const QString& anId) = 0;
    virtual QString UrlLink(const QString& anId) = 0;
    virtual void SetCaption(const QString& anId, const QString& aCaption) = 0;
    virtual void SetKind(const QString& anId, int aKind) = 0;
    virtual void SetSource(const QString& anId, int aSource) = 0;
    virtual void SetExtension(const QString& anId, const QString& anExtension) = 0;
    virtual void SetUrlFile(const QString& anId, const QString& aPath) = 0;
    virtual void SetUrlLink(const QString& anId, const QString& anUrl) = 0;
    virtual QByteArray Content(const QString& anId) = 0;
    // In the connection store, bytes that do not hold a whole length-prefixed text come back as an
    // empty text, not as an error.
    virtual QString ContentAsText(const QString& anId) = 0;
    virtual void SetContent(const QString& anId, const QByteArray& aBytes) = 0;
    virtual void SetContentFromFile(const QString& anId, const QString& aFile) = 0;
    virtual void SetContentFromText(const QString& anId, const QString& aText) = 0;
    // Leaves the item with a content of zero bytes; the item itself stays.
    virtual void ClearContent(const QString& anId) = 0;
    virtual QString MetaString(const QString& anId, const QString& aKey) = 0;
    virtual int MetaInt(const QString& anId, const QString& aKey, int aDefault) = 0;
    virtual void SetMetaString(const QString& anId, const QString& aKey, const QString& aText) = 0;
    virtual void SetMetaInt(const QString& anId, const QString& aKey, int aValue) = 0;
    // A caption no other item has, leaving out the items listed.
    virtual QString UniqueCaption(const QString& aBase, const QStringList& anExcluded) = 0;
    // The id in the item's parent field; empty when the item is not found.
    virtual QString Parent(const QString& anId) = 0;
    virtual QString Extension(const QString& anId) = 0;
    // The items directly under an item, by caption.
    virtual QStringList Children(const QString& anId) = 0;
    // The library's folders (id and caption), by caption.
    virtual std::vector<std::pair<QString, QString>> Folders() = 0;
    // A meta value of the open project.
    virtual QString ProjectMeta(const QString& aKey) = 0;
    // Stored under the project's id, not an item's.
    virtual void SetProjectMeta(const QString& aKey, const QString& aValue) = 0;
    // The project's file; empty while it has never been saved.
    virtual QString ProjectFile() = 0;
};

// Holds no library state of its own: each call reads or writes through the connection, so two
// stores over one connection see the same library.
class TFxnLibraryItemConnectionStore : public IFxnLibraryItemStore {
public:
    // Being explicit, it keeps a connection from turning into a store by an implicit conversion.
    explicit TFxnLibraryItemConnectionStore(TmodDataConnection& aConnection)
        : FConnection(aConnection) {}
    QString CreateItem() override;
    void MoveIntoFolderOf(const QString& anId, const QString& aParentId) override;
    QString Caption(const QString& anId) override;
    int Kind(const QString& anId) override;
    int Source(const QString& anId) override;
    QString UrlFile(const QString& anId) override;
    QString UrlLink(const QString& anId) override;
    void SetCaption(const QString& anId, const QString& aCaption) override;
    void SetKind(const QString& anId, int aKind) override;
    void SetSource(const QString& anId, int aSource) override;
    void SetExtension(const QString& anId, const QString& anExtension) override;
    void SetUrlFile(const QString& anId, const QString& aPath) override;
    void SetUrlLink(const QString& anId, const QString& anUrl) override;
    QByteArray Content(const QString& anId) override;
    QString ContentAsText(const QString& anId) override;
    void SetContent(const QString& anId, const QByteArray& aBytes) override;
    void SetContentFromFile(const QString& anId, const QString& aFile) override;
    void SetContentFromText(const QString& anId, const QString& aText) override;
    void ClearContent(const QString& anId) override;
    QString MetaString(const QString& anId, const QString& aKey) override;
    int MetaInt(const QString& anId, const QString& aKey, int aDefault) override;
    void SetMetaString(const QString& anId, const QString& aKey, const QString& aText) override;
    void SetMetaInt(const QString& anId, const QString& aKey, int aValue) override;
    QString UniqueCaption(const QString& aBase, const QStringList& anExcluded) override;
    QString Parent(const QString& anId) override;
    QString Extension(const QString& anId) override;
    QStringList Children(const QString& anId) override;
    std::vector<std::pair<QString, QString>> Folders() override;
    QString ProjectMeta(const QString& aKey) override;
    void SetProjectMeta(const QString& aKey, const QString& aValue) override;
    QString ProjectFile() override;

private:
    // Not owned; it must outlive the store. As a reference it cannot be rebound, so one store
    // cannot be assigned to another.
    TmodDataConnection& FConnection;
};

}  // namespace fxn
