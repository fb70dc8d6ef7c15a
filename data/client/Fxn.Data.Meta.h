// The meta classes: global keys of the project file, and the per-item meta of projects and
// library items.
#pragma once

#include <QString>

#include "data/client/Fxn.Data.FuncBase.h"

namespace fxn {

// The project's date and time format patterns, each stored in the project meta table under the
// key of the field's name, for the open project.
struct TFxnProjectDateTimeFormat {
    QString CurrentDateTime;
    QString Date;
    QString DateLong;
    QString Day;
    QString DayLong;
    QString Month;
    QString MonthLong;
    QString Time;
    QString TimeLong;
    QString Year;
    QString YearLong;
};

// Global keys of the project file (table fxnmeta).
class TFxnMeta : public TFxnFuncBaseMeta {
public:
    using TFxnFuncBaseMeta::TFxnFuncBaseMeta;
};

// Per-project meta values (table projectsmeta).
class TFxnProjectsMeta : public TFxnFuncBaseMetaWithId {
public:
    using TFxnFuncBaseMetaWithId::TFxnFuncBaseMetaWithId;

protected:
    QString GetItemIdFieldName() const override;
};

// Per-library-item meta values (table libraryitemsmeta).
class TFxnLibraryItemsMeta : public TFxnFuncBaseMetaWithId {
public:
    using TFxnFuncBaseMetaWithId::TFxnFuncBaseMetaWithId;

protected:
    QString GetItemIdFieldName() const override;
};

}  // namespace fxn
