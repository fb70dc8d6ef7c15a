// The keyword meta class and its item id column.
#include "data/client/Fxn.Data.KeywordsMeta.h"

namespace fxn {

QString TFxnKeywordsMeta::GetItemIdFieldName() const {
    return QStringLiteral("idkeywords");
}

}  // namespace fxn
