// Deltas, business processors and the rules registry.
#include "platform/dataset/Delta.h"

namespace fxn::dataset {

// Makes rules objects by id and gives them access by field name to the change being processed. A
// TDABusinessProcessor gets its rules from the registry when constructed; NewValue and OldValue
// then turn a name into a position through FieldIndex. Both throw unless SetCurrent has supplied a
// delta and a change.
std::size_t TDADelta::FieldIndex(const QString& field) const {
    qsizetype i = FieldNames.indexOf(field);
    // The match is case-sensitive, unlike TDAMemTable::FieldIndex.
    if (i < 0)
        throw EDAFieldNotFound(
            QStringLiteral("Field %1 not found in delta %2").arg(field, TableName));
    return static_cast<std::size_t>(i);
}

TDARulesRegistry& TDARulesRegistry::Instance() {
    static TDARulesRegistry registry;
    return registry;
}

void TDARulesRegistry::Register(const QString& id, Factory factory) {
    factories_[id] = std::move(factory);
}

bool TDARulesRegistry::Contains(const QString& id) const {
    return factories_.count(id) != 0;
}

std::unique_ptr<TDABusinessProcessorRules> TDARulesRegistry::Create(
    const QString& id, TDABusinessProcessor& processor) const {
    auto it = factories_.find(id);
    if (it == factories_.end())
        throw EDADataError(QStringLiteral("Business rules \"%1\" are not registered").arg(id));
    return it->second(processor);
}

TDABusinessProcessor::TDABusinessProcessor(const TableDef& table, const QString& rulesId)
    : table_(table), rulesId_(rulesId) {
    // Runs in the body, so the factory receives a processor whose table and id are set and whose
    // current change is still null.
    if (!rulesId.isEmpty()) rules_ = TDARulesRegistry::Instance().Create(rulesId, *this);
}

DeltaValue& TDABusinessProcessor::NewValue(const QString& field) {
    if (!delta_ || !current_) throw EDADataError(QStringLiteral("No change is being processed"));
    return current_->New(delta_->FieldIndex(field));
}

DeltaValue& TDABusinessProcessor::OldValue(const QString& field) {
    if (!delta_ || !current_) throw EDADataError(QStringLiteral("No change is being processed"));
    // On a change without old values this allocates the whole old list, each entry absent.
    return current_->Old(delta_->FieldIndex(field));
}

}  // namespace fxn::dataset
