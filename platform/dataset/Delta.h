// Deltas: the changes a client sends for one table (inserts, updates and deletes, each with old
// and new field values), the business processor that writes them, and the business-rule hook
// that each change passes first. Rules classes are found by id in a process-wide registry.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>
#include "platform/container/Exception.h"
#include "platform/dataset/Schema.h"

namespace fxn::dataset {

// A field the change does not carry; a null read through a value getter; a malformed stream.
FXN_DECLARE_EXCEPTION(EDAFieldNotFound, Exception);
FXN_DECLARE_EXCEPTION(EDAConversionError, Exception);
FXN_DECLARE_EXCEPTION(EDADataError, Exception);
// An update of a field that another session changed since the client read the row.
FXN_DECLARE_EXCEPTION(EDAUpdateConflict, EDADataError);

enum class TDADeltaChangeType : std::uint8_t { ctInsert = 0, ctUpdate = 1, ctDelete = 2 };
enum class TDAChangeStatus : std::uint8_t { csPending = 0, csResolved = 1, csFailed = 2 };

// One field value of a change: absent (not sent), null, or a value.
struct DeltaValue {
    bool present = false;
    QVariant value;  // invalid = null
    bool IsNull() const { return !present || !value.isValid() || value.isNull(); }
};

class TDADeltaChange {
public:
    TDADeltaChange(TDADeltaChangeType type, int recId, std::size_t fieldCount)
        : type_(type), recId_(recId), new_(fieldCount) {}

    TDADeltaChangeType ChangeType() const { return type_; }
    int RecId() const { return recId_; }
    TDAChangeStatus Status() const { return status_; }
    const QString& Message() const { return message_; }
    void SetStatus(TDAChangeStatus s, const QString& message = {}) {
        status_ = s;
        message_ = message;
    }

    // By position in the delta's field list. The old values take room only once one is set
    // (an insert, the bulk of a large save, has none): until then every one reads as absent.
    DeltaValue& Old(std::size_t i) {
        if (old_.empty()) old_.resize(new_.size());
        return old_.at(i);
    }
    DeltaValue& New(std::size_t i) { return new_.at(i); }
    const DeltaValue& Old(std::size_t i) const {
        static const DeltaValue absent;
        return old_.empty() ? (static_cast<void>(new_.at(i)), absent) : old_.at(i);
    }
    const DeltaValue& New(std::size_t i) const { return new_.at(i); }
    std::size_t FieldCount() const { return new_.size(); }

private:
    TDADeltaChangeType type_;
    int recId_;
    TDAChangeStatus status_ = TDAChangeStatus::csPending;
    QString message_;
    std::vector<DeltaValue> old_;
    std::vector<DeltaValue> new_;
};

class TDADelta {
public:
    QString TableName;
    QStringList FieldNames;  // the fields the changes carry, a subset of the table's, any order
    std::deque<TDADeltaChange> Changes;  // references stay valid as changes are added

    // Position of a carried field; raises EDAFieldNotFound.
    std::size_t FieldIndex(const QString& field) const;
    TDADeltaChange& Add(TDADeltaChangeType type, int recId) {
        Changes.emplace_back(type, recId, static_cast<std::size_t>(FieldNames.size()));
        return Changes.back();
    }
};

class TDABusinessProcessor;
class ISqlConnection;

// The rules of one table: the hook that every change passes before it is written. Clearing
// `process` skips the change (no error; it stays unprocessed in the delta).
class TDABusinessProcessorRules {
public:
    explicit TDABusinessProcessorRules(TDABusinessProcessor& processor) : FProcessor(processor) {}
    virtual ~TDABusinessProcessorRules() = default;
    TDABusinessProcessor& BusinessProcessor() const { return FProcessor; }

    virtual void BeforeProcessChange(TDABusinessProcessor& sender, TDADeltaChangeType changeType,
                                     TDADeltaChange& change, bool& process) {}
    // After every change of the table's delta was written, inside the same transaction: the
    // place for a rule over several rows, which no single change can keep (rows other sessions
    // wrote meanwhile included). It may read and correct the table through `connection`; a value
    // it corrects for a row of the delta goes into that change's new values, so the answer
    // brings it back to the client. Raising fails the whole update.
    virtual void AfterProcessDelta(TDABusinessProcessor& sender, ISqlConnection& connection,
                                   TDADelta& delta) {}

protected:
    TDABusinessProcessor& FProcessor;
};

// Rules classes by id; registering an id again replaces its class.
class TDARulesRegistry {
public:
    using Factory =
        std::function<std::unique_ptr<TDABusinessProcessorRules>(TDABusinessProcessor&)>;
    static TDARulesRegistry& Instance();
    void Register(const QString& id, Factory factory);
    bool Contains(const QString& id) const;
    // Raises EDADataError for an id that is not registered.
    std::unique_ptr<TDABusinessProcessorRules> Create(const QString& id,
                                                      TDABusinessProcessor& processor) const;

private:
    std::map<QString, Factory> factories_;
};

// Writes the changes of one table's delta; offers the change being processed to the typed
// accessors of its rules object.
class TDABusinessProcessor {
public:
    TDABusinessProcessor(const TableDef& table, const QString& rulesId);

    const TableDef& Table() const { return table_; }
    const QString& BusinessRulesID() const { return rulesId_; }
    TDABusinessProcessorRules* Rules() const { return rules_.get(); }

    // The change being processed and its delta (set for the duration of the rules hook).
    TDADeltaChange* CurrentChange() const { return current_; }
    const TDADelta* CurrentDelta() const { return delta_; }
    void SetCurrent(const TDADelta* delta, TDADeltaChange* change) {
        delta_ = delta;
        current_ = change;
    }

    // Values of the session of the request being served (the rules stamp its project id).
    std::function<QVariant(const QString&)> SessionValue;

    // Field access on the current change, by name; raises EDAFieldNotFound for a field that the
    // delta does not carry.
    DeltaValue& NewValue(const QString& field);
    DeltaValue& OldValue(const QString& field);

private:
    const TableDef& table_;
    QString rulesId_;
    std::unique_ptr<TDABusinessProcessorRules> rules_;
    const TDADelta* delta_ = nullptr;
    TDADeltaChange* current_ = nullptr;
};

}  // namespace fxn::dataset
