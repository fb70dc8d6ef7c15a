// The topic meta class and its item id column.
#include "data/client/Fxn.Data.TopicsMeta.h"

namespace fxn {

QString TFxnTopicsMeta::GetItemIdFieldName() const {
    return QStringLiteral("idtopic");
}

}  // namespace fxn
