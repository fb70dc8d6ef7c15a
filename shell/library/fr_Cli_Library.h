// The panel "Library": the project's library items as a tree bound to the library items table of
// its store, its rules TFxnLibraryPanelLogic's, where the author renames items in place (with
// unique captions), arranges them by dragging, opens an item's dialog and drops files to import
// them.
//
// Choices made here:
// - Items sort by caption; the top-level node shows "Library items" whatever its stored caption,
//   and neither it nor a system variable can be renamed.
// - A typed caption that another item holds, or that the library would change, is corrected in
//   the open editor with the invalid-name warning, and stored only once accepted.
// - An in-place edit is cancelled when the focus leaves the tree.
// - Dropped files are kept until the main window runs their import (message 32840), so the drag
//   has ended before any dialog opens.
// - Resting the mouse on an item shows its preview (w_Cli_Hint); leaving the tree, dragging,
//   editing and the program losing the focus hide it.
// - The panel knows the data connection it was bound with; the library commands and dialogs
//   reach the project through it (FxnLibraryPanel()).
#pragma once

#include <QStringList>
#include <QWidget>

#include <memory>

#include "core/Fxn.Cli.Services.Events.h"
#include "data/client/Fxn.Data.UI.h"
#include "platform/ui/TreeList.h"

class QMenu;

namespace fxn {

class TmodDataConnection;
class TFxnLibraryPanelLogic;
class IFxnLibraryPanelStore;
class IFxnServiceDebugLogging;
class IFxnCliServiceUserNotification;

class TfrCliLibrary : public QWidget, public IFxnUITree {
    Q_OBJECT
public:
    explicit TfrCliLibrary(QWidget* aParent = nullptr);
    ~TfrCliLibrary() override;

    // Binds the tree to a store over the connection (the panel may be made before the
    // connection), and lets both go before the connection goes.
    void BindTable(TmodDataConnection& aConnection);
    void UnbindTable();
    TmodDataConnection* Connection() const { return FConnection; }

    ui::TreeList* tvLibrary() const { return FTree; }
    // The focused item's id (empty for none) and its kind (-1 for none or the top-level node).
    QString GetCurrentIdLibraryItem() const { return FCurrentIdLibraryItem; }
    int GetCurrentLibraryItemKind() const;
    bool IsRootItem(const QString& anId) const;
    QStringList GetSelectedLibraryItemsIds() const;
    // Runs the operation for every selected item (ids collected first) until it answers true.
    void ForEachLibraryItemSelectedDo(const TFxnSelectedExecMethod& anOperation);
    // Shows the panel, focuses the tree and opens the focused node's caption editor.
    void StartCaptionEditing();
    // The hover preview of the item under a point of the tree's viewport (hidden over the root,
    // a folder or an item the library cache does not hold), and hiding it.
    void tvLibraryMouseMove(const QPoint& aPos);
    void HidePreview();
    // The files of the last drop and the item they were dropped on, taken (and so cleared).
    QStringList TakeDroppedFiles(QString& oDroppedItemId);

    // IFxnUITree
    bool IsInplaceEditing() override;
    void CancelInplaceEdit() override;
    QStringList SaveSelection() override;
    void RestoreSelection(const QStringList& aSelection) override;

public slots:
    // Message 32837 through the main window.
    void CancelEditing();

protected:
    bool eventFilter(QObject* aWatched, QEvent* anEvent) override;

private:
    bool tvLibraryValidate(const QString& anId, QString& aText);
    void tvLibraryEdited(const QString& anId, const QString& aText);
    void tvLibraryMoveTo(const QString& anAttachId, ui::TreeAttachMode aMode,
                         const QStringList& aDraggedIds);
    bool tvLibraryKeyDown(QKeyEvent* anEvent);
    void tvLibraryDrop(const QStringList& aPaths, const QString& aNodeId);
    void ShowContextMenu(const QPoint& aGlobalPos);
    // Runs a command of the command set when it is enabled; true when it ran.
    bool RunCommand(const QString& aName);
    int FieldOf(const ui::TreeListNodeInfo& aNode, const char* aField, int aDefault) const;

    ui::TreeList* FTree = nullptr;
    TmodDataConnection* FConnection = nullptr;
    std::unique_ptr<IFxnLibraryPanelStore> FStore;
    std::unique_ptr<TFxnLibraryPanelLogic> FLogic;
    QString FCurrentIdLibraryItem;
    QString FPreviousTvLibraryValue;
    QString FCurrentHoverNodeLibrary;
    QStringList FDroppedFileList;
    QString FDroppedItemId;
    IFxnCliServiceEvents* FSvcEvents = nullptr;
    IFxnServiceDebugLogging* FSvcDebugLogging = nullptr;
    IFxnCliServiceUserNotification* FSvcUserNotification = nullptr;
    TFxnEventOutProc<TUIControlType, QObject*> FControlNeededProc;
};

// The library panel the program made (none before or after it).
TfrCliLibrary* FxnLibraryPanel();

// Registers the panel for the role "library" of the panel registry.
void RegisterLibraryPanel();

}  // namespace fxn
