// The rules of the table of contents panel without its widgets: what may be edited, the images
// and looks of a node, what an edit, a move and the tree's keys do, over the panel's store.
//
// Choices made here:
// - Errors of the store reach the caller; the panel logs or shows them. The data-aware controls
//   locked around a run or a move are unlocked also when it fails.
// - A drag of several topics moves the first of them only.
#pragma once

#include <QString>
#include <QStringList>
#include <Qt>

#include <functional>

#include "data/client/Fxn.Data.TreePanelStores.h"

namespace fxn {

// What a key on the topic tree runs.
enum class TFxnTocKeyCommand {
    None,
    Add,
    AddChild,
    Delete,
    MoveLeft,
    MoveUp,
    MoveRight,
    MoveDown,
};

// How a topic is drawn by its visibility.
enum class TFxnTocLook {
    Normal,
    Hidden,        // hidden in the table of contents or everywhere: italic, grey unless selected
    NotGenerated,  // not generated: italic, struck out, grey unless selected
};

class TFxnTocLogic {
public:
    // The store is not owned and must outlive the logic.
    explicit TFxnTocLogic(IFxnTocStore& aStore);
    IFxnTocStore& Store() const { return FStore; }

    // The title of every topic may be edited; the help id and help context of every topic but
    // the top-level one.
    static bool CanEdit(const QString& aTopicId, int aColumn);
    // The image of a node: the project's for the top-level node, else its icon (-1 for none),
    // else a page for a topic without children, an open or closed book for one with.
    static int NodeImageIndex(bool isTopLevel, bool hasChildren, bool isExpanded, int anIconIndex);
    static TFxnTocLook LookOf(const QString& aVisibility);
    static TFxnTocKeyCommand CommandForKey(int aKey, Qt::KeyboardModifiers aModifiers);

    // The state image of a topic's status: its place among the project's statuses, none (-1)
    // for no status, the default status and one the project does not hold.
    static int StateImageIndex(const QStringList& aStatusIds, const QString& aStatusId);

    // Column 0 stores the title (and outdates the title previews), 1 the help id, 2 the help
    // context (0 for a text that is no number).
    void StoreEdit(const QString& aTopicId, int aColumn, const QString& aText);
    // Moves the first dragged topic to the reference (nothing without one), the topics table's
    // controls locked meanwhile.
    void MoveTopics(const QString& anAttachId, TFxnTopicsAttachMode aMode,
                    const QStringList& aDraggedIds);
    // Runs the operation for every id, optionally with the controls of all table groups locked.
    void ForEachTopic(const QStringList& anIds, bool doLockControls,
                      const std::function<void(const QString&)>& anOperation);

private:
    IFxnTocStore& FStore;
};

}  // namespace fxn
