// What the topic editor does with the mouse beyond editing: drags from the library tree (the
// caret follows them; the drop inserts the dragged items), files dropped from outside (one
// document inserted, anything else imported into the library and then inserted), a double click
// on a library item (its item dialog), and item hints.
#pragma once

#include <QString>
#include <QStringList>

class QMimeData;
class QObject;

namespace fxn {

class TCustomRVData;
class TCustomRVItemInfo;
class TfrmTopicEditor;
class IFxnEditorProject;
struct TFxnEditLibraryItemRequest;

// How a drag is taken: not at all, as library items from the library tree, as one document
// read into the topic, or as files for the library import.
enum class TFxnTopicDrop { Refused, LibraryItems, Document, Import };

// The rule at drag-enter: a drag from the library tree is library items; local files are one
// document when there is exactly one of a format the readers read (richtext/RVDocumentFormats),
// else the import, which only an import seam can run; anything else (other
// programs' text, the topic tree, addresses that are no local files) is refused.
TFxnTopicDrop FxnTopicDropOf(bool aFromLibraryTree, const QStringList& aLocalFiles,
                             bool anOtherContent, bool aCanImport);
bool FxnIsTopicDocumentFile(const QString& aFile);

// The local files a drag carries, and whether it carries anything that is not a local file.
QStringList FxnLocalFilesOf(const QMimeData* aData, bool* anOtherContent = nullptr);

// What a double click on an item asks of the library item dialog (false: nothing to open): a
// picture, an image map or a barcode by its name, a counter with its caption and id, any other
// library placeholder by its item id.
bool FxnEditRequestOf(TCustomRVItemInfo* anItem, TFxnEditLibraryItemRequest& aRequest);

// The hint of an item: the two hint texts of the program's own items, the library's hint title
// and description of a picture, each on a line; then the item's anchor as "Anchor: name".
QString FxnTopicItemHint(const TCustomRVItemInfo* anItem, IFxnEditorProject* aProject);

// Binds the frame's editing control to these rules (drag acceptance, the caret following a
// library drag through a posted message, drops, double clicks and hints).
void FxnBindTopicEditorMouse(TfrmTopicEditor& aFrame);

// The warning when dropped files could not reach the topic.
inline constexpr char kFxnDroppedFilesRefused[] =
    "Some imported files are not recognized by Folionix or already open by other programs. They "
    "couldn't be added to the topic.";

}  // namespace fxn
