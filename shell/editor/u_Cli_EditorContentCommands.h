// The editor commands that bring content in or take it out as a whole: a document's content put
// into the topic at the caret, the selection turned into a snippet of the library, the project's
// style templates edited in the style templates dialog, and a link given to a barcode or an
// image map of the topic.
#pragma once

#include <functional>

#include <QString>

namespace fxn {

class TCustomRVData;
class TCustomRVItemInfo;
class TRVEditor;
class TmodDataConnection;
class TmodGeneral;

// The filters of "Insert content in topic..." ("caption|patterns" entries), all documents first.
QString FxnInsertDocumentFilter();

// Makes the links of a document that is put into a topic point into that topic: a topic link
// without a topic, or to the project's root topic, gets aTopicId (its anchor kept); every other
// link stays. Walks cells and notes too; answers how many links changed.
int FxnFixAnchorsToSingleTopic(TCustomRVData& aData, const QString& aTopicId);

// Gives every placeholder of the library item anItemId in a document (cells and notes too) the
// item's new caption as its label; a counter keeps its own caption after the item's. Answers how
// many placeholders changed, so a caller reformats only when some did.
int FxnShowLibraryItemCaption(TCustomRVData& aData, const QString& anItemId,
                              const QString& aCaption);

// Gives a barcode or an image map item the link target as its tag; false (the item unchanged)
// for any other item.
bool FxnApplyHyperlinkToItem(TCustomRVItemInfo& anItem, const QString& aTarget);
// The item the hyperlink command links as a whole: a barcode or an image map selected alone, or
// at the caret without a selection; nullptr otherwise.
TCustomRVItemInfo* FxnLinkableItemAtCaret(TRVEditor& anEditor);
// The hyperlink dialog over that item (its current tag, no text to show); true when there was
// such an item, whatever the answer.
bool FxnEditHyperlinkOfItemAtCaret(TmodGeneral& aGeneral);

// The main window's current frame writes what it shows back to the project (nothing without a
// window or a frame).
void FxnSaveCurrentFrameToProject();

// Joins the handlers of these commands to the command module.
// The connection getter answers the open project's data connection (none: no project).
void JoinEditorContentCommands(TmodGeneral& aGeneral,
                               std::function<TmodDataConnection*()> aConnection);

}  // namespace fxn
