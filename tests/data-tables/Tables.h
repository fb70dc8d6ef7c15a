// Tables shared by the tests: served-schema tables carrying the typed wrappers.
#pragma once

#include <memory>
#include "data/Fxn.Schemas.Fxn5.Base.h"
#include "data/Fxn.Schemas.Fxn5.Dataset.h"
#include "data/client/Fxn.Data.ClientTables.h"

namespace fxn::data::test {

// The typed wrappers and the plain client rules, registered once per test process.
inline void EnsureRegistered() {
    static const bool done = [] {
        RegisterDataTableRules();
        RegisterClientTableRules();
        return true;
    }();
    (void)done;
}

// An open, empty table of the served schema (no defaults) with the business rules `rulesId`.
inline std::unique_ptr<dataset::TDAMemTable> ServedTable(const char* table, const char* rulesId) {
    EnsureRegistered();
    auto t =
        std::make_unique<dataset::TDAMemTable>(*ServedSchemaDef().Find(QString::fromLatin1(table)));
    t->SetBusinessRulesID(QString::fromLatin1(rulesId));
    return t;
}

}  // namespace fxn::data::test
