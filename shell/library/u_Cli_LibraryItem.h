// The rules of the library item dialog without its widgets: the kinds with their pages, header
// images and properties; the entry operations (insert one kind under a parent, edit an item);
// loading an item into the dialog's values; the name check and the validation of each page; and
// saving each kind to its row, its meta values and its content.
//
// Choices made here:
// - The dialog reaches the project through IFxnLibraryItemStore; TFxnLibraryItemConnectionStore
//   (data/client/Fxn.Data.LibraryItemStore) is that store over the data connection.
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

#include "data/client/Fxn.Data.LibraryItemStore.h"

namespace fxn {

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
