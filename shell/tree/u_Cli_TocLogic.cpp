// The rules of the table of contents panel.
#include "shell/tree/u_Cli_TocLogic.h"

#include "data/Fxn.Data.Domain.h"
#include "shell/main/u_Cli_ImageLists.h"

namespace fxn {

namespace {

// Keeps the controls locked for a scope, by the store's pair of calls.
template <auto Begin, auto End, class S>
struct TLocked {
    // The pair of calls comes in as template arguments, so each use names its own lock and unlock;
    // the destructor runs the second on every way out of the scope.
    explicit TLocked(S& aStore) : Store(aStore) { (Store.*Begin)(); }
    ~TLocked() { (Store.*End)(); }
    S& Store;
};

}  // namespace

TFxnTocLogic::TFxnTocLogic(IFxnTocStore& aStore) : FStore(aStore) {}

bool TFxnTocLogic::CanEdit(const QString& aTopicId, int aColumn) {
    return aColumn == 0 ||
           aTopicId.compare(QLatin1String(kFxnRootTopicId), Qt::CaseInsensitive) != 0;
}

int TFxnTocLogic::NodeImageIndex(bool isTopLevel, bool hasChildren, bool isExpanded,
                                 int anIconIndex) {
    if (isTopLevel) return shell::kTopicIconProject;
    // Only -1 stands for no icon; 0 is a real index and wins over the page and book images.
    if (anIconIndex != -1) return anIconIndex;
    if (!hasChildren) return shell::kTopicIconPage;
    return isExpanded ? shell::kTopicIconOpen : shell::kTopicIconClosed;
}

// The text is compared exactly, so an empty or unknown visibility is drawn as Normal.
TFxnTocLook TFxnTocLogic::LookOf(const QString& aVisibility) {
    if (aVisibility == QLatin1String("1")) return TFxnTocLook::Hidden;
    if (aVisibility == QLatin1String("2")) return TFxnTocLook::NotGenerated;
    return TFxnTocLook::Normal;
}

TFxnTocKeyCommand TFxnTocLogic::CommandForKey(int aKey, Qt::KeyboardModifiers aModifiers) {
    using C = TFxnTocKeyCommand;
    // Keys of the numeric pad carry an extra modifier. The tests below compare the whole set of
    // modifiers, so without this mask Ctrl and Left on the pad would run nothing.
    const Qt::KeyboardModifiers mods = aModifiers & ~Qt::KeypadModifier;
    // Insert adds a topic after the focused one, Delete deletes it, as with Ctrl.
    if (mods == Qt::NoModifier) {
        if (aKey == Qt::Key_Insert) return C::Add;
        if (aKey == Qt::Key_Delete) return C::Delete;
        return C::None;
    }
    // Ctrl with Shift serves Insert alone; the arrows return None here and never reach the Ctrl
    // commands below.
    if (mods == (Qt::ControlModifier | Qt::ShiftModifier))
        return aKey == Qt::Key_Insert ? C::AddChild : C::None;
    if (mods != Qt::ControlModifier) return C::None;
    switch (aKey) {
        case Qt::Key_Left:
            return C::MoveLeft;
        case Qt::Key_Up:
            return C::MoveUp;
        case Qt::Key_Right:
            return C::MoveRight;
        case Qt::Key_Down:
            return C::MoveDown;
        case Qt::Key_Insert:
            return C::Add;
        case Qt::Key_Delete:
            return C::Delete;
        default:
            return C::None;
    }
}

int TFxnTocLogic::StateImageIndex(const QStringList& aStatusIds, const QString& aStatusId) {
    if (aStatusId.isEmpty() ||
        aStatusId.compare(QLatin1String(kFxnDefaultStatusId), Qt::CaseInsensitive) == 0)
        return -1;
    // The position in the list is the image index: with the ids "A" and "B", the status "b" gives
    // 1. The ids are matched without regard to case.
    for (qsizetype i = 0; i < aStatusIds.size(); ++i)
        if (aStatusIds[i].compare(aStatusId, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

// A column other than 0, 1 and 2 stores nothing.
void TFxnTocLogic::StoreEdit(const QString& aTopicId, int aColumn, const QString& aText) {
    if (aColumn == 0) {
        FStore.SetTopicCaption(aTopicId, aText);
        // Announced after the write, so whoever rereads titles in response finds the new one.
        FStore.TopicTitlesChanged();
    } else if (aColumn == 1) {
        FStore.SetTopicHelpId(aTopicId, aText);
    } else if (aColumn == 2) {
        bool ok = false;
        // The whole trimmed text must be a number that fits an int: " 12 " stores 12, while "12a"
        // and "3000000000" fail and store 0.
        const int context = aText.trimmed().toInt(&ok);
        FStore.SetTopicHelpContext(aTopicId, ok ? context : 0);
    }
}

void TFxnTocLogic::MoveTopics(const QString& anAttachId, TFxnTopicsAttachMode aMode,
                              const QStringList& aDraggedIds) {
    if (aDraggedIds.isEmpty()) return;
    TLocked<&IFxnTocStore::DisableTableControls, &IFxnTocStore::EnableTableControls, IFxnTocStore>
        locked(FStore);
    // Without a reference topic the controls are locked and unlocked again with no move in
    // between.
    if (!anAttachId.isEmpty()) FStore.MoveTopic(aDraggedIds.first(), anAttachId, aMode);
}

void TFxnTocLogic::ForEachTopic(const QStringList& anIds, bool doLockControls,
                                const std::function<void(const QString&)>& anOperation) {
    // Calling an empty std::function would throw, so it is turned away before anything is locked.
    if (!anOperation) return;
    if (!doLockControls) {
        for (const QString& id : anIds) anOperation(id);
        return;
    }
    // The lock spans the whole run, not each id. If the operation throws, the remaining ids are
    // skipped and the controls are unlocked on the way out.
    TLocked<&IFxnTocStore::BeginUpdateDataControls, &IFxnTocStore::EndUpdateDataControls,
            IFxnTocStore>
        locked(FStore);
    for (const QString& id : anIds) anOperation(id);
}

}  // namespace fxn
