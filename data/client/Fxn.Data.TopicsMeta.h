// Per-topic meta values (table topicsmeta): typed key/value access by topic id, for the topic's
// internal settings.
#pragma once

#include <QString>

#include "data/client/Fxn.Data.FuncBase.h"

namespace fxn {

class TFxnTopicsMeta : public TFxnFuncBaseMetaWithId {
public:
    // The keys the program writes: the topic's help aliases (a list value) and whether the
    // paginated outputs start the topic on a new page (a Boolean, false when missing).
    static constexpr char AliasesKey[] = "Aliases";
    static constexpr char PageBreakBeforeKey[] = "PageBreakBefore";

    // aDataTable: the API topicsmeta table (not owned).
    using TFxnFuncBaseMetaWithId::TFxnFuncBaseMetaWithId;

protected:
    QString GetItemIdFieldName() const override;  // "idtopic"
};

}  // namespace fxn
