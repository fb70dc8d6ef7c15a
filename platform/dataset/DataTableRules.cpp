// Client table rules and their registry.
#include "platform/dataset/DataTableRules.h"

namespace fxn::dataset {

// Two process-wide maps lead from a case-folded id to a factory, one for table rules and one for
// field rules, each guarded by its own mutex. Register fills a map; Create looks the id up there
// and has the factory build an object bound to the given table, which the caller then owns. An id
// has to be registered before Create asks for it, otherwise Create throws.
TDADataTableRules::~TDADataTableRules() = default;

TDADataTableRulesRegistry& TDADataTableRulesRegistry::Instance() {
    static TDADataTableRulesRegistry registry;
    return registry;
}

void TDADataTableRulesRegistry::Register(const QString& aID, Factory aFactory) {
    // Checked before the map is touched, so a refused call leaves an earlier registration of the
    // id in place.
    if (aID.isEmpty() || !aFactory)
        throw EDADataError(QStringLiteral("A business rules class needs an id and a factory"));
    std::lock_guard lock(mutex_);
    factories_[keyOf(aID)] = std::move(aFactory);
}

void TDADataTableRulesRegistry::Unregister(const QString& aID) {
    std::lock_guard lock(mutex_);
    // An id that is not registered is ignored, and rules objects already made live on with their
    // owners.
    factories_.erase(keyOf(aID));
}

bool TDADataTableRulesRegistry::Contains(const QString& aID) const {
    std::lock_guard lock(mutex_);
    return factories_.count(keyOf(aID)) != 0;
}

std::unique_ptr<TDADataTableRules> TDADataTableRulesRegistry::Create(const QString& aID,
                                                                     TDAMemTable& aTable) const {
    Factory factory;
    {
        std::lock_guard lock(mutex_);
        auto it = factories_.find(keyOf(aID));
        if (it == factories_.end())
            throw EDADataError(
                QStringLiteral("No business rules are registered under the id \"%1\"").arg(aID));
        // Copied, not referenced: once the lock is gone, another thread may replace or erase the
        // entry.
        factory = it->second;
    }
    // Called outside the lock: a rules constructor may look the registry up itself.
    return factory(aTable);
}

TDAFieldRules::~TDAFieldRules() = default;

TDAFieldRulesRegistry& TDAFieldRulesRegistry::Instance() {
    static TDAFieldRulesRegistry registry;
    return registry;
}

void TDAFieldRulesRegistry::Register(const QString& aID, Factory aFactory) {
    if (aID.isEmpty() || !aFactory)
        throw EDADataError(QStringLiteral("A field rules class needs an id and a factory"));
    std::lock_guard lock(mutex_);
    // Folded as in Contains and Create, so "Price" and "PRICE" share one entry.
    factories_[aID.toCaseFolded()] = std::move(aFactory);
}

bool TDAFieldRulesRegistry::Contains(const QString& aID) const {
    std::lock_guard lock(mutex_);
    return factories_.count(aID.toCaseFolded()) != 0;
}

std::unique_ptr<TDAFieldRules> TDAFieldRulesRegistry::Create(const QString& aID,
                                                             TDAMemTable& aTable,
                                                             int aField) const {
    Factory factory;
    {
        std::lock_guard lock(mutex_);
        auto it = factories_.find(aID.toCaseFolded());
        if (it == factories_.end())
            throw EDADataError(
                QStringLiteral("No field rules are registered under the id \"%1\"").arg(aID));
        factory = it->second;
    }
    // The mutex is not recursive, so the factory runs after its release and may use this registry.
    return factory(aTable, aField);
}

}  // namespace fxn::dataset
