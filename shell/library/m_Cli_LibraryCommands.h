// The library commands of the command set: add an item of each kind, delete, edit, rename and
// import items, place the selected items in the current topic (linked, or as a copy of their
// content), and create an item of a kind and place it in one step ("Insert another ...").
// Also the ribbon's insertion submenus, which list the library items of their kinds.
//
// Choices made here:
// - The commands reach the library through the library panel (FxnLibraryPanel) and its data
//   connection, and the item dialog through FxnLibraryItemDialog (one dialog, made with the main
//   forms and owned by the main window).
// - The topic editor is the editing control of the current frame; the insertion submenus and the
//   "Insert another" commands insert into the rich-text action panel's default editor.
// - Importing runs FxnLibraryImportRunner: the import dialog once the main window joined.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QMenu;

namespace fxn {

class IFxnCliMainWindow;
class TmodGeneral;
class TRVEditControl;
class TwinLibraryItem;

// The handlers of the library commands.
void JoinLibraryCommands(TmodGeneral& aGeneral);
// The library panel bound to the running data connection, the preview and the item dialog made,
// the topic editor's hooks for editing library items and importing dropped files set, and the
// insertion submenus filled when they open; run once the main window's ribbon exists.
void JoinLibraryToMainWindow(IFxnCliMainWindow& aMain);
// Message 32840: the import of the files last dropped on the library tree.
void FxnImportDroppedLibraryFiles();

// The library import, as the import dialog provides it: the files to propose (none: the dialog
// asks) and the proposed parent item (empty for none).
using TFxnLibraryImportRunner =
    std::function<void(const QStringList& aFiles, const QString& aProposedParent)>;
TFxnLibraryImportRunner& FxnLibraryImportRunner();

// The one library item dialog (made when first asked for, with the main window as its parent).
TwinLibraryItem& FxnLibraryItemDialog();

// One insertion submenu: the action whose drop-down it is, the kinds it lists and the number of
// fixed items it starts with.
struct TFxnLibraryInsertMenu {
    const char* Action;
    std::vector<int> Kinds;
    int FixedItems;
};
const std::vector<TFxnLibraryInsertMenu>& FxnLibraryInsertMenus();
// Refills a submenu: the items after the fixed ones become one entry per library item of the
// kinds (by caption; the item's id as the entry's data), or the disabled "(no item in the
// library)".
void FillLibraryInsertMenu(QMenu& aMenu, const TFxnLibraryInsertMenu& aSpec);

class TFxnLibraryCommands {
public:
    void actnLibraryAddExecute(int aKind);
    void actnLibraryDeleteExecute();
    void actnLibraryEditExecute();
    void actnLibraryRenameExecute();
    void actnLibraryInsertExecute();
    void actnLibraryInsertContentInTopicExecute();
    void actnLibraryImportExecute();
    // The "Insert another ..." commands.
    void InsertOtherLibraryItem(int aKind);
    // A submenu entry: the item into the default editor.
    void InsertFromMenu(const QString& anItemId);

    // The topic editor's control, when it takes changes; the default editor of the rich-text
    // actions.
    static TRVEditControl* TopicEditorControl();
    static TRVEditControl* DefaultEditorControl();
};

TFxnLibraryCommands& FxnLibraryCommands();

}  // namespace fxn
