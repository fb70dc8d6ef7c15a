// Client table rules bound to one in-memory table, and the process-wide registry that makes them
// by business-rules id. A table given a business-rules id owns the rules object made for it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <QString>
#include "platform/dataset/MemTable.h"

namespace fxn::dataset {

// The base of every client table-rules class: the hooks of TDAMemTableRules plus the one table
// the object was made for. The table owns the object when it was made through a business-rules
// id (TDAMemTable::SetBusinessRulesID); the object never outlives it.
class TDADataTableRules : public TDAMemTableRules {
public:
    explicit TDADataTableRules(TDAMemTable& aDataTable) : FDataTable(aDataTable) {}
    ~TDADataTableRules() override;
    TDADataTableRules(const TDADataTableRules&) = delete;
    TDADataTableRules& operator=(const TDADataTableRules&) = delete;

    TDAMemTable& DataTable() const { return FDataTable; }

protected:
    TDAMemTable& FDataTable;
};

// The base of every field-rules class: bound to one field of one in-memory table, which owns it
// (TDAMemTable::SetFieldRulesID). OnValidate runs before a new value is stored and refuses it by
// throwing; OnChange runs after the value changed, before the table rules hear of the change.
class TDAFieldRules {
public:
    TDAFieldRules(TDAMemTable& aDataTable, int aField) : FDataTable(aDataTable), FField(aField) {}
    virtual ~TDAFieldRules();
    TDAFieldRules(const TDAFieldRules&) = delete;
    TDAFieldRules& operator=(const TDAFieldRules&) = delete;

    virtual void OnValidate(TDAMemTable& /*aTable*/, int /*aField*/, const QVariant& /*aValue*/) {}
    virtual void OnChange(TDAMemTable& /*aTable*/, int /*aField*/) {}

    TDAMemTable& DataTable() const { return FDataTable; }
    int Field() const { return FField; }

protected:
    TDAMemTable& FDataTable;
    const int FField;
};

// Rules classes by id. Ids are compared without regard to case; registering an id again replaces
// its factory. Registration happens at start-up; look-ups may come from any thread.
class TDADataTableRulesRegistry {
public:
    using Factory = std::function<std::unique_ptr<TDADataTableRules>(TDAMemTable&)>;

    static TDADataTableRulesRegistry& Instance();

    void Register(const QString& aID, Factory aFactory);
    void Unregister(const QString& aID);
    bool Contains(const QString& aID) const;
    // A new rules object for aTable; raises EDADataError naming the id when it is not registered.
    std::unique_ptr<TDADataTableRules> Create(const QString& aID, TDAMemTable& aTable) const;

private:
    static QString keyOf(const QString& aID) { return aID.toCaseFolded(); }

    mutable std::mutex mutex_;
    std::map<QString, Factory> factories_;
};

// Field-rules classes by id, under the same conventions as the table-rules registry.
class TDAFieldRulesRegistry {
public:
    using Factory = std::function<std::unique_ptr<TDAFieldRules>(TDAMemTable&, int)>;

    static TDAFieldRulesRegistry& Instance();

    void Register(const QString& aID, Factory aFactory);
    bool Contains(const QString& aID) const;
    // A new rules object for the field; raises EDADataError naming the id when it is not
    // registered.
    std::unique_ptr<TDAFieldRules> Create(const QString& aID, TDAMemTable& aTable,
                                          int aField) const;

private:
    mutable std::mutex mutex_;
    std::map<QString, Factory> factories_;
};

}  // namespace fxn::dataset
