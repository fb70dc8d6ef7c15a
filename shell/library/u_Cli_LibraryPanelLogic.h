// The rules of the library panel without its widgets: what may be renamed and how a caption is
// corrected, what an edit, a move, a drop and the tree's keys do, and which item shows a
// preview, over the panel's store.
//
// Choices made here:
// - A top-level node is never renamed, nor is a system variable; a caption another item holds,
//   or one the library would change, is corrected and the author warned before it is stored.
// - Errors of the store reach the caller; the library table's controls locked around a move are
//   unlocked also when it fails.
#pragma once

#include <QString>
#include <QStringList>
#include <Qt>

#include "data/client/Fxn.Data.TreePanelStores.h"

namespace fxn {

class TFxnLibraryPanelLogic {
public:
    // The store is not owned and must outlive the logic.
    explicit TFxnLibraryPanelLogic(IFxnLibraryPanelStore& aStore);

    // The command a key on the tree runs (empty for none): Ctrl+Enter edits, Ctrl+Delete
    // deletes, Ctrl+C and Ctrl+V copy and paste; none while a caption is being edited.
    static QString CommandForKey(int aKey, Qt::KeyboardModifiers aModifiers, bool isEditing);

    bool CanEdit(const QString& anItemId, bool isRoot);
    // The kind of the item (-1 for none or a top-level node).
    int KindOf(const QString& anItemId, bool isRoot);
    // Corrects a typed caption another item holds or the library would change; answers the
    // warning to show when it did, else empty.
    QString ValidateCaption(const QString& anItemId, QString& aCaption);
    // Stores the caption when it differs from the one the item had.
    void StoreCaption(const QString& anItemId, const QString& aCaption, const QString& aPrevious);
    // Moves every dragged item to the reference (nothing without one), the library table's
    // controls locked meanwhile.
    void MoveItems(const QString& anAttachId, TFxnLibraryItemAttachMode aMode,
                   const QStringList& aDraggedIds);
    // The item whose preview shows under the mouse: none over a top-level node, a folder or an
    // item the library cache does not hold.
    const TFxnLibraryItemsCacheInfo* PreviewOf(const QString& anItemId, bool isRoot);

private:
    IFxnLibraryPanelStore& FStore;
};

}  // namespace fxn
