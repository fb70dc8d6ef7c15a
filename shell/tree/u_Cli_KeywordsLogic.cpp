// The rules of the keyword panel.
#include "shell/tree/u_Cli_KeywordsLogic.h"

namespace fxn {

// Keeps the focused keyword, the set of keywords linked with the current topic and the last
// association check, and passes edits on to the store. ToggleLink writes to the store only;
// FLinked and FChecked stay as they were until UpdateAssociation runs, so call that after a toggle
// or a change of focus or topic, before ImageOf or AssociationChecked is read.
TFxnKeywordsLogic::TFxnKeywordsLogic(IFxnKeywordsStore& aStore) : FStore(aStore) {}

TFxnKeywordsKeyCommand TFxnKeywordsLogic::CommandForKey(int aKey,
                                                        Qt::KeyboardModifiers aModifiers) {
    using C = TFxnKeywordsKeyCommand;
    // Keys on the numeric keypad carry this extra modifier; dropping it lets keypad Insert and
    // Delete act like the main ones.
    const Qt::KeyboardModifiers mods = aModifiers & ~Qt::KeypadModifier;
    // Space links or unlinks; Insert adds a keyword, Delete deletes the focused one, as with Ctrl.
    if (mods == Qt::NoModifier) {
        if (aKey == Qt::Key_Space) return C::ToggleAssociation;
        if (aKey == Qt::Key_Insert) return C::Add;
        if (aKey == Qt::Key_Delete) return C::Delete;
        return C::None;
    }
    if (mods == (Qt::ControlModifier | Qt::ShiftModifier))
        return aKey == Qt::Key_Insert ? C::AddChild : C::None;
    if (mods != Qt::ControlModifier) return C::None;
    switch (aKey) {
        case Qt::Key_Left:
            return C::MoveLeft;
        case Qt::Key_Right:
            return C::MoveRight;
        case Qt::Key_Insert:
            return C::Add;
        case Qt::Key_Delete:
            return C::Delete;
        default:
            return C::None;
    }
}

QString TFxnKeywordsLogic::KeywordForMainWindow(const QString& aFocusedId, bool isTopLevel) {
    return isTopLevel ? QString() : aFocusedId;
}

bool TFxnKeywordsLogic::UpdateAssociation(const QString& aTopicId) {
    FLinked.clear();
    bool checked = false;
    if (!aTopicId.isEmpty()) {
        for (const QString& id : FStore.KeywordsOfTopic(aTopicId)) FLinked.insert(id);
        checked = !FCurrentIdKeyword.isEmpty() && FStore.AreAssociated(aTopicId, FCurrentIdKeyword);
    }
    // The answer covers the check alone. FLinked has been refilled even when this returns false,
    // so node images may differ all the same.
    if (checked == FChecked) return false;
    FChecked = checked;
    return true;
}

TFxnKeywordImage TFxnKeywordsLogic::ImageOf(const QString& aKeywordId, bool isTopLevel) const {
    if (isTopLevel) return TFxnKeywordImage::Root;
    return IsLinked(aKeywordId) ? TFxnKeywordImage::Linked : TFxnKeywordImage::Keyword;
}

bool TFxnKeywordsLogic::ToggleLink(const QString& aTopicId, const QString& aKeywordId) {
    if (aTopicId.isEmpty() || aKeywordId.isEmpty()) return false;
    if (FStore.AreAssociated(aTopicId, aKeywordId))
        FStore.Dissociate(aTopicId, aKeywordId);
    else
        FStore.Associate(aTopicId, aKeywordId);
    return true;
}

void TFxnKeywordsLogic::StoreCaption(const QString& aKeywordId, const QString& aCaption) {
    FStore.SetKeywordCaption(aKeywordId, aCaption);
}

void TFxnKeywordsLogic::MoveKeywords(const QString& anAttachId, TFxnKeywordsAttachMode aMode,
                                     const QStringList& aDraggedIds) {
    if (aDraggedIds.isEmpty()) return;
    FStore.DisableTableControls();
    // The destructor unlocks on every way out: the early return below, the normal end, and an
    // exception from MoveKeyword. It is declared after the lock, so a failing lock is not followed
    // by an unlock.
    struct Enable {
        IFxnKeywordsStore& Store;
        ~Enable() { Store.EnableTableControls(); }
    } enable{FStore};
    if (anAttachId.isEmpty()) return;
    // Each id is placed against the same reference, in list order; an exception leaves the
    // remaining ids unmoved.
    for (const QString& id : aDraggedIds) FStore.MoveKeyword(id, anAttachId, aMode);
}

}  // namespace fxn
