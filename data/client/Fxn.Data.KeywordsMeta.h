// Per-keyword meta values (table keywordsmeta): typed key/value access by keyword id.
#pragma once

#include <QString>

#include "data/client/Fxn.Data.FuncBase.h"

namespace fxn {

class TFxnKeywordsMeta : public TFxnFuncBaseMetaWithId {
public:
    // aDataTable: the API keywordsmeta table (not owned).
    using TFxnFuncBaseMetaWithId::TFxnFuncBaseMetaWithId;

protected:
    QString GetItemIdFieldName() const override;  // "idkeywords"
};

}  // namespace fxn
