// The build tag manager's rules.
#include "shell/tree/u_Cli_BuildTagsLogic.h"

namespace fxn {

// Edits a working list of custom tag names: Fill replaces it from the store, Add and Delete touch
// only Items, and Apply writes the outcome back.
void BuildTagsDialogLogic::Fill(IFxnBuildTagStore& aStore) {
    Items = aStore.CustomTags();
}

bool BuildTagsDialogLogic::Add(const QString& aText) {
    const QString name = aText.trimmed();
    if (name.isEmpty()) return false;
    Items << name;
    return true;
}

QString BuildTagsDialogLogic::Delete(int aRow) {
    if (aRow < 0 || aRow >= Items.size()) return QLatin1String(kNoTagSelected);
    Items.removeAt(aRow);
    return {};
}

void BuildTagsDialogLogic::Apply(IFxnBuildTagStore& aStore) const {
    for (const QString& name : Items) aStore.CreateTag(name);
    // Compared without regard to case, so a listed "beta" keeps a stored "Beta" from being
    // deleted.
    for (const QString& tag : aStore.CustomTags())
        if (!Items.contains(tag, Qt::CaseInsensitive)) aStore.DeleteCustomTag(tag);
}

}  // namespace fxn
