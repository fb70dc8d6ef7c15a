// The meta classes and their item id columns.
#include "data/client/Fxn.Data.Meta.h"

namespace fxn {

QString TFxnProjectsMeta::GetItemIdFieldName() const {
    return QStringLiteral("idproject");
}

QString TFxnLibraryItemsMeta::GetItemIdFieldName() const {
    return QStringLiteral("idlibraryitem");
}

}  // namespace fxn
