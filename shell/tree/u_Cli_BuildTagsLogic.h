// The rules of the build tag manager, without widgets: a working list of the project's custom
// tags that the author adds to and deletes from; the project's tags change only on OK.
#pragma once

#include <QStringList>

#include "data/client/Fxn.Data.TagStores.h"

namespace fxn {

class BuildTagsDialogLogic {
public:
    static constexpr const char* kNoTagSelected = "No tag selected. Select a tag to be deleted.";

    // The working list starts as the project's custom tags.
    void Fill(IFxnBuildTagStore& aStore);
    // The typed text trimmed, appended when not empty (duplicates collapse on OK); true when a
    // tag was appended.
    bool Add(const QString& aText);
    // Removes the row; the message when no row is selected (-1 or out of range).
    QString Delete(int aRow);
    // OK: every listed tag created in list order, then every custom tag no longer listed deleted.
    void Apply(IFxnBuildTagStore& aStore) const;

    QStringList Items;
};

}  // namespace fxn
