// The rules of the library panel.
#include "shell/library/u_Cli_LibraryPanelLogic.h"

#include "core/Fxn.Cli.Services.Localization.h"

namespace fxn {

// Decides what the library tree may do with an item and passes the permitted changes to the store;
// the logic keeps no item data of its own. The methods that take isRoot answer for a top-level
// node without asking the store. A rename takes two calls: ValidateCaption puts the caption into a
// form the store accepts, then StoreCaption writes it.
TFxnLibraryPanelLogic::TFxnLibraryPanelLogic(IFxnLibraryPanelStore& aStore) : FStore(aStore) {}

QString TFxnLibraryPanelLogic::CommandForKey(int aKey, Qt::KeyboardModifiers aModifiers,
                                             bool isEditing) {
    // The keypad flag is masked out so that Ctrl+Enter on the numeric keypad counts too.
    // Ctrl+Shift+C still carries Shift after the mask and runs nothing.
    if (isEditing || (aModifiers & ~Qt::KeypadModifier) != Qt::ControlModifier) return {};
    switch (aKey) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return QStringLiteral("actnLibraryEdit");
        case Qt::Key_Delete:
            return QStringLiteral("actnLibraryDelete");
        case Qt::Key_C:
            return QStringLiteral("actnCopy");
        case Qt::Key_V:
            return QStringLiteral("actnPaste");
        default:
            return {};
    }
}

bool TFxnLibraryPanelLogic::CanEdit(const QString& anItemId, bool isRoot) {
    return !isRoot && FStore.GetItemKind(anItemId) != kFxnLibKindSystemVariable;
}

int TFxnLibraryPanelLogic::KindOf(const QString& anItemId, bool isRoot) {
    if (anItemId.isEmpty() || isRoot) return -1;
    return FStore.GetItemKind(anItemId);
}

QString TFxnLibraryPanelLogic::ValidateCaption(const QString& anItemId, QString& aCaption) {
    const QString unique = FStore.UniqueCaption(aCaption, anItemId);
    if (unique == aCaption) return {};
    // aCaption is input and output, so the typed text is copied before it is overwritten; the
    // message needs both.
    const QString typed = aCaption;
    aCaption = unique;
    const QString text = FxnTr(
        "Invalid name. The library item name entered was invalid or already used and has "
        "been corrected from \"%1\" to \"%2\". Please check the library item name.");
    // One call fills both places in a single pass, so a typed name that itself contains "%2" is
    // shown as typed.
    return text.arg(typed, unique);
}

void TFxnLibraryPanelLogic::StoreCaption(const QString& anItemId, const QString& aCaption,
                                         const QString& aPrevious) {
    if (aCaption != aPrevious) FStore.SetItemCaption(anItemId, aCaption);
}

void TFxnLibraryPanelLogic::MoveItems(const QString& anAttachId, TFxnLibraryItemAttachMode aMode,
                                      const QStringList& aDraggedIds) {
    if (aDraggedIds.isEmpty() || anAttachId.isEmpty()) return;
    FStore.DisableTableControls();
    // The guard is built after the controls are disabled, so a failure while disabling does not
    // enable them.
    struct Enable {
        IFxnLibraryPanelStore& Store;
        ~Enable() { Store.EnableTableControls(); }
    } enable{FStore};
    // Items move one by one in list order; a failure ends the loop and leaves the earlier moves in
    // place.
    for (const QString& id : aDraggedIds) FStore.MoveItem(id, anAttachId, aMode);
}

const TFxnLibraryItemsCacheInfo* TFxnLibraryPanelLogic::PreviewOf(const QString& anItemId,
                                                                  bool isRoot) {
    if (anItemId.isEmpty() || isRoot) return nullptr;
    const TFxnLibraryItemsCacheInfo* info = FStore.CachedItem(anItemId);
    return info && info->Kind != kFxnLibKindFolder ? info : nullptr;
}

}  // namespace fxn
