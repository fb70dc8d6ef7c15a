// The rules of the library item dialog without its widgets: the kinds with their pages, header
// images and properties; the entry operations (insert one kind under a parent, edit an item);
// loading an item into the dialog's values; the name check and the validation of each page; and
// saving each kind to its row, its meta values and its content.
//
// Choices made here:
// - The dialog reaches the project through IFxnLibraryItemStore; TFxnLibraryItemConnectionStore
//   is that store over the data connection.
// - An extension taken from a file name or address is the suffix of its last path segment
//   (after the last "/" or "\"), lower case, without the period; empty when it has none.
// - Width and height of pictures and movies are texts as the author typed them: an empty one
//   means "use the picture's own" (stored as 0) for pictures, and is refused for movies.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace fxn {

class TmodDataConnection;
struct TFxnFindTopicContent;

// The pages of the dialog, one per source group, in the gallery's order.
enum class TFxnLibraryPage {
    Included,
    Variable,
    Html,
    Snippet,
    Folder,
    ImageMap,
    External,
    Url,
    Barcode,
    Counter
};

struct TFxnLibraryPageInfo {
    TFxnLibraryPage Page;
    const char* Caption;
    const char* Description;
};
// The gallery's items in order.
const std::vector<TFxnLibraryPageInfo>& FxnLibraryPages();

// What the dialog shows for a kind.
struct TFxnLibraryKindInfo {
    int Kind;
    int HeaderImage;
    std::vector<TFxnLibraryPage> Pages;  // the source groups offered
    bool PictureProperties = false;      // the grid's "Picture properties" rows
    bool MovieProperties = false;        // the grid's "Movie properties" rows
};
// The row of a kind; any other kind answers the root's (header image 22, no page).
const TFxnLibraryKindInfo& FxnLibraryKindInfo(int aKind);

// The extension of a file name or address (see the header comment).
QString FxnLibraryExtensionOf(const QString& aFileNameOrUrl);

// The marker of an included file that the item already holds.
inline constexpr const char* kFxnIncludedFileMarker = "(Included File)";

// The library as the dialog uses it.
class IFxnLibraryItemStore {
public:
    virtual ~IFxnLibraryItemStore() = default;
    virtual QString CreateItem() = 0;
    virtual void MoveIntoFolderOf(const QString& anId, const QString& aParentId) = 0;
    virtual QString Caption(const QString& anId) = 0;
    virtual int Kind(const QString& anId) = 0;
    virtual int Source(const QString& anId) = 0;
    virtual QString UrlFile(const QString& anId) = 0;
    virtual QString UrlLink(const QString& anId) = 0;
    virtual void SetCaption(const QString& anId, const QString& aCaption) = 0;
    virtual void SetKind(const QString& anId, int aKind) = 0;
    virtual void SetSource(const QString& anId, int aSource) = 0;
    virtual void SetExtension(const QString& anId, const QString& anExtension) = 0;
    virtual void SetUrlFile(const QString& anId, const QString& aPath) = 0;
    virtual void SetUrlLink(const QString& anId, const QString& anUrl) = 0;
    virtual QByteArray Content(const QString& anId) = 0;
    virtual QString ContentAsText(const QString& anId) = 0;
    virtual void SetContent(const QString& anId, const QByteArray& aBytes) = 0;
    virtual void SetContentFromFile(const QString& anId, const QString& aFile) = 0;
    virtual void SetContentFromText(const QString& anId, const QString& aText) = 0;
    virtual void ClearContent(const QString& anId) = 0;
    virtual QString MetaString(const QString& anId, const QString& aKey) = 0;
    virtual int MetaInt(const QString& anId, const QString& aKey, int aDefault) = 0;
    virtual void SetMetaString(const QString& anId, const QString& aKey, const QString& aText) = 0;
    virtual void SetMetaInt(const QString& anId, const QString& aKey, int aValue) = 0;
    // A caption no other item has, leaving out the items listed.
    virtual QString UniqueCaption(const QString& aBase, const QStringList& anExcluded) = 0;
    virtual QString Parent(const QString& anId) = 0;
    virtual QString Extension(const QString& anId) = 0;
    // The items directly under an item, by caption.
    virtual QStringList Children(const QString& anId) = 0;
    // The library's folders (id and caption), by caption.
    virtual std::vector<std::pair<QString, QString>> Folders() = 0;
    // A meta value of the open project.
    virtual QString ProjectMeta(const QString& aKey) = 0;
    virtual void SetProjectMeta(const QString& aKey, const QString& aValue) = 0;
    // The project's file; empty while it has never been saved.
    virtual QString ProjectFile() = 0;
};

class TFxnLibraryItemConnectionStore : public IFxnLibraryItemStore {
public:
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
    TmodDataConnection& FConnection;
};

// The default properties of a picture or image map as the grid shows them.
struct TFxnPictureDefaults {
    int Align = 0;
    QString AltText;
    int MarginLeftRight = 0;
    int MarginTopBottom = 0;
    int Padding = 1;
    QString Height;  // empty: the picture's own
    QString Width;
};

// Everything the dialog's controls show.
struct TFxnLibraryItemValues {
    QString Name;
    TFxnLibraryPage Page = TFxnLibraryPage::Included;
    // Empty: no file; a path chosen on disk; or kFxnIncludedFileMarker.
    QString IncludedFile;
    QString ExternalPath;
    QString Url;
    QString VariableValue;
    QString HtmlCode;
    QByteArray SnippetData;
    TFxnPictureDefaults Picture;
    QString MovieWidth = QStringLiteral("320");
    QString MovieHeight = QStringLiteral("200");
    QString ImageMapData;
    QString BarcodeData;
    QByteArray BarcodePng;
    QString CounterFormat;
    QString CounterEmptyFormat;
    QString CounterCaption;
    QString CounterId;
};

// Writes the included items of a folder, and of the folders inside it, into aTargetFolder as
// "caption.extension" (flat); external and address items are skipped, and so is every item
// whose file name would not be a plain name inside the target (a separator, "." or ".."), which
// aSkipped hears. Answers the number of files written.
int FxnExportLibraryFolder(IFxnLibraryItemStore& aStore, const QString& aFolderId,
                           const QString& aTargetFolder,
                           const std::function<void(const QString& aName)>& aSkipped = {});

// A topic as the walk over uses reads it.
struct TFxnTopicRef {
    QString Id;
    int Kind = 0;  // only kind 0 (an ordinary topic) holds uses
};

// Replaces every use of the item in the ordinary topics (a placeholder of its id, a picture
// named by it, also inside table cells) by a new placeholder of the item as it is now, and
// stores each topic where a use was replaced. The walk goes on past each replaced use, so it
// ends, and a use in a table cell is replaced once. aProgress hears each topic done. Answers
// the number of uses replaced.
int FxnUpdateItemUsesInTopics(const std::vector<TFxnTopicRef>& aTopics, const QString& anItemId,
                              const TFxnFindTopicContent& aContent,
                              const std::function<void(int aDone, int aTotal)>& aProgress = {});

// Writes a picture's or image map's default settings onto every use of it in the project (the
// analyzer's modifier); empty width and height leave the picture's own. Answers the number of
// uses updated, or -1 when the analysis failed.
int FxnApplyPictureDefaultsToAllUses(const QString& anItemId, int aKind,
                                     const TFxnPictureDefaults& aDefaults);

// Options of an edit opened from a placeholder in a topic.
struct TwinLibraryItemEditOptions {
    QString CounterCaption;
    QString CounterId;
    bool IsEditingRVItemInstance = false;
};

// A refusal of the OK button: the message, and whether the name field takes the focus.
struct TFxnLibraryItemRefusal {
    QString Message;
    bool Warning = false;  // a warning, else an error
    bool FocusName = false;
};

class TFxnLibraryItemLogic {
public:
    explicit TFxnLibraryItemLogic(IFxnLibraryItemStore& aStore) : FStore(&aStore) {}
    // Another project's store (the values shown are kept).
    void SetStore(IFxnLibraryItemStore& aStore) { FStore = &aStore; }

    // Starts the insertion of an item of that kind under aParentItem, clearing the fields of the
    // kind (the other pages keep their last values).
    void BeginInsert(int aKind, const QString& aParentItem, bool isInsertedInEditor);
    // Starts editing the item; false for a system variable (nothing to show).
    bool BeginEdit(const QString& anItemId, const TwinLibraryItemEditOptions& anOptions = {});

    // The OK button: the name check, the page's validation, then the save. Answers the refusal,
    // or nothing when the item was saved (LibraryItemId() then names it). The name field holds
    // the corrected name after an invalid-name refusal.
    std::unique_ptr<TFxnLibraryItemRefusal> Accept();

    // Steps of Accept, for the dialog and tests.
    std::unique_ptr<TFxnLibraryItemRefusal> CheckName();
    std::unique_ptr<TFxnLibraryItemRefusal> ValidatePage() const;
    void Save();

    bool IsIncludedFileChanged() const;

    // Picture to image map (9) and back (1): the kind is stored at once when the item exists,
    // and the dialog shows the new kind; an image map's shapes stay in its meta as a picture,
    // so converting back finds them. False for any other conversion.
    bool ConvertKind(int aNewKind);
    // Whether the edited item exists in the project (it has a parent), so its uses can change.
    bool ItemExists() const;
    // The checks of "Apply to every instances": the refusal, or nothing when it may run.
    std::unique_ptr<TFxnLibraryItemRefusal> CheckApplyDefaults() const;
    // "Reset properties": the defaults of the kind's grid rows.
    void ResetProperties();
    TFxnLibraryItemValues& Values() { return FValues; }
    const TFxnLibraryItemValues& Values() const { return FValues; }
    int Kind() const { return FKind; }
    const TFxnLibraryKindInfo& KindInfo() const { return FxnLibraryKindInfo(FKind); }
    bool InsertMode() const { return FInsertMode; }
    bool InsertedInEditor() const { return FInsertedInEditor; }
    QString LibraryItemId() const { return FLibraryItemId; }
    QString ParentId() const { return FParentId; }
    // The window caption, title and subtitle of the mode.
    QString FormCaption() const;
    QString Title() const;
    QString Subtitle() const;

private:
    void Load();
    void SavePictureDefaults();
    void SaveFileSource(bool offersUrl);

    IFxnLibraryItemStore* FStore;
    TFxnLibraryItemValues FValues;
    int FKind = 1;
    bool FInsertMode = true;
    bool FInsertedInEditor = false;
    QString FLibraryItemId;
    QString FParentId;
    QString FCaptionOnOpen;
};

}  // namespace fxn
