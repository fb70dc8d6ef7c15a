// In-memory tables of the client: the rows of one served table with their current and original
// values and row states, browsed and edited through cursors. Cursors made by Clone share the rows
// and the pending changes of their source and keep their own position, filter and sort.
//
// Choices made here:
// - Filters are typed predicates (field equals value, exact or case-insensitive), joined by AND.
// - Sorting is stable; text compares case-insensitively, nulls sort first.
// - The key fields of the table form a unique case-insensitive key; further unique keys may be
//   added. A post that would repeat a key raises EDADataError and leaves the row in its state.
// - Defaults are written into the null fields of a new row before the new-record hook and again
//   before the before-post hook.
// - A rules hook refuses an operation by throwing; the operation then does not happen.
// - A table is open (active) from its creation or from LoadData until Close; a closed table shows
//   no rows and refuses editing. Cursors sharing rows share the open state.
// - A post refuses a row whose required field is null.
// - Searches (Locate, Lookup, FindAll) on fields that an index covers go through the index: each
//   unique key is one, and the first search on another set of fields makes one for it. Indexes
//   fold text to one case and are kept in step with every post and delete; a search by prefix,
//   for a null value, or whose value a great many rows share walks the visible rows instead.
// - A cursor's visible rows follow the table's single-row changes (posts and deletes) in place;
//   loads, the server's answer and filter or sort changes rebuild them.
// - Rules come either from SetRules (not owned, shared by clones) or from a business-rules id
//   (SetBusinessRulesID: made by the registry of DataTableRules.h for this cursor and owned by it;
//   a clone made by Clone gets its own object under the same id).
// - A field may carry a field-rules id (SetFieldRulesID): the cursor owns a rules object of that
//   id for the field, which hears every SetValue of the field (validate before, change after).
//   Clone and CloneCursorOf copy the ids, each cursor making objects of its own.
// - Pending changes go into the delta in the order they were first made, every field carried.
//   Applying the server's answer: resolved changes take the refreshed new values and become
//   unchanged (deleted rows go); failed changes are reported and stay pending; changes the
//   server left pending stay pending and are not reported.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>
#include <QString>
#include <QVariant>
#include "platform/dataset/DataStreamer.h"
#include "platform/dataset/Delta.h"
#include "platform/dataset/Schema.h"

namespace fxn::dataset {

enum class TDARowState : std::uint8_t { rsUnchanged, rsInserted, rsModified, rsDeleted };
enum class TDATableState : std::uint8_t { dsBrowse, dsEdit, dsInsert };

struct TDAMemRow {
    int RecId = 0;
    TDARowState State = TDARowState::rsUnchanged;
    std::vector<QVariant> Current;
    // As fetched or last accepted by the server; empty while they are the current values (a row
    // takes a copy when it is first changed): read them through TDAMemTable::OldValue.
    std::vector<QVariant> Original;
    quint64 ChangeOrder = 0;  // when the row first became pending
    qint64 Seq = 0;           // storage order: rises along the table's rows
};

// A typed filter term: the field equals the value (null matches null).
struct TDAFieldFilter {
    QString Field;
    QVariant Value;
    bool CaseInsensitive = false;
};

struct TDASortField {
    QString Field;
    bool Descending = false;
};

struct TDALocateOptions {
    bool CaseInsensitive = false;
    bool PartialKey = false;  // text fields match by prefix
};

// A change the server refused; it stays pending.
struct TDARefusedChange {
    QString TableName;
    int RecId = 0;
    TDADeltaChangeType ChangeType = TDADeltaChangeType::ctUpdate;
    QString Message;
};

class TDAMemTable;
class TDADataTableRules;
class TDAFieldRules;

// The table's rules: hooks called around the cursor's operations, in this order:
// Insert/Append: BeforeInsert, (new row, defaults) OnNewRecord, AfterInsert;
// Edit: BeforeEdit, AfterEdit; Post: (defaults) BeforePost, (key check, write) AfterPost;
// Cancel (of an edit or insert): BeforeCancel, AfterCancel; Delete: BeforeDelete, AfterDelete;
// LoadData: AfterRefresh; ApplyAnswer: AfterMergeDelta. OnFieldChange follows every SetValue
// that changed the value, with the value before.
class TDAMemTableRules {
public:
    virtual ~TDAMemTableRules() = default;
    virtual void BeforeInsert(TDAMemTable&) {}
    virtual void OnNewRecord(TDAMemTable&) {}
    virtual void AfterInsert(TDAMemTable&) {}
    virtual void BeforeEdit(TDAMemTable&) {}
    virtual void AfterEdit(TDAMemTable&) {}
    virtual void BeforePost(TDAMemTable&) {}
    virtual void AfterPost(TDAMemTable&) {}
    virtual void BeforeDelete(TDAMemTable&) {}
    virtual void AfterDelete(TDAMemTable&) {}
    virtual void BeforeCancel(TDAMemTable&) {}
    virtual void AfterCancel(TDAMemTable&) {}
    virtual void AfterRefresh(TDAMemTable&) {}
    virtual void AfterMergeDelta(TDAMemTable&) {}
    virtual void OnFieldChange(TDAMemTable&, int /*field*/, const QVariant& /*before*/) {}
};

// Rows, keys and defaults shared by a table and its clones.
struct TDAMemData;

// Handlers of one cursor, called after its rules' hooks: after an edit started, a new row started,
// a delete and a post; and after a field of the edited row changed (with its value before and
// after). A cursor made by Clone or CloneCursorOf gets a copy of the field handlers only.
// AfterScroll follows every operation of this cursor that left it on another row (or on none);
// ControlsEnabled follows the EnableControls that ended the last level of its control lock.
struct TDAMemTableHandlers {
    using TableHandler = std::function<void(TDAMemTable&)>;
    using FieldHandler =
        std::function<void(TDAMemTable&, int field, const QVariant& before, const QVariant& after)>;
    std::vector<TableHandler> AfterEdit, AfterInsert, AfterDelete, AfterPost;
    std::vector<TableHandler> AfterScroll, ControlsEnabled;
    std::vector<FieldHandler> OnFieldChange;
};

// A change of the rows shared by a table and its cursors, whichever cursor made it. Inserted,
// Modified and Deleted name one row (a posted new row; a posted edit or a row the server's answer
// refreshed; a deleted row, whose values are still readable during the call). Reloaded: the rows
// were replaced or dropped (LoadData, Close); the row is null.
enum class TDARowChange : std::uint8_t { Inserted, Modified, Deleted, Reloaded };

// A row that changed since a version of the rows (TDAMemTable::RowChangesSince).
struct TDAChangedRow {
    std::shared_ptr<const TDAMemRow> Row;
    bool Live = false;  // still one of the table's rows, not deleted
};
using TDARowObserver =
    std::function<void(TDARowChange change, const std::shared_ptr<const TDAMemRow>& row)>;

class TDAMemTable {
public:
    // `defaults` maps field names to default values (converted to the field's type).
    explicit TDAMemTable(const TableDef& table, const QVariantMap& defaults = {});
    ~TDAMemTable();
    TDAMemTable(const TDAMemTable&) = delete;
    TDAMemTable& operator=(const TDAMemTable&) = delete;

    // A cursor on the same rows and pending changes, with its own position (at the first row),
    // no filter and no sort; it calls the same rules object, or, under a business-rules id, a
    // rules object of its own made under the same id.
    std::unique_ptr<TDAMemTable> Clone() const;
    // Makes this cursor one of `source`'s rows: it shares them and their pending changes from now
    // on, stands at the first row, has no filter and no sort, and takes a copy of `source`'s
    // field handlers. Its own rules (and business-rules id) and table handlers stay. Raises while a
    // row is being edited.
    void CloneCursorOf(const TDAMemTable& source);

    const TableDef& Table() const;
    // Position of a field, by name in any case; raises EDAFieldNotFound.
    int FieldIndex(const QString& field) const;

    // Replaces every row by the fetched ones (fields matched by name); nothing is pending after.
    void LoadData(const TDATableData& data);
    // The same, taking the fetched rows' values over instead of copying them.
    void LoadData(TDATableData&& data);
    // Open state, shared with every cursor over the same rows. Close drops the rows and their
    // pending changes (a row being edited in this cursor is cancelled).
    // Changes whenever a row of the table (any cursor's) changes; never the same for two states
    // of the rows, whatever the table.
    quint64 DataVersion() const;
    // The rows posted or deleted since the rows were at `version` (a DataVersion), each once;
    // false when that is too long ago to tell or every row may have changed since (a load, a
    // close, the server's answer), so that a reader catching up must read them all again.
    bool RowChangesSince(quint64 version, std::vector<TDAChangedRow>& out) const;
    bool Active() const;
    void Close();

    // Rules are not owned; they must outlive the table and its clones. Drops the rules object
    // of a business-rules id, and the id.
    void SetRules(TDAMemTableRules* rules);
    TDAMemTableRules* Rules() const;

    // Makes this cursor's rules object from the business-rules registry (ids compared without
    // regard to case) and owns it until another id is given or the table goes; the same id again
    // keeps the object, an empty id leaves the table without rules. An unknown id raises
    // EDADataError naming it and changes nothing. Not to be called from one of the rules' hooks.
    void SetBusinessRulesID(const QString& id);
    const QString& BusinessRulesID() const { return rulesId_; }

    // Gives the field (by name in any case) a field-rules id, made from the field-rules registry
    // (an unknown id raises EDADataError and changes nothing); an empty id removes it.
    void SetFieldRulesID(const QString& field, const QString& id);
    QString FieldRulesID(const QString& field) const;
    TDAFieldRules* FieldRules(int field) const;

    // Adds a unique case-insensitive key over `fields` ("a;b").
    void AddUniqueKey(const QString& fields);

    // Cursor.
    void First();
    void Next();
    void Prior();
    void Last();
    bool Eof() const;
    bool Bof() const;
    bool IsEmpty() const;
    int RecordCount() const;  // the rows the filter lets through
    int RecNo() const;        // 1-based; 0 when empty
    void SetRecNo(int recNo);
    TDATableState State() const { return state_; }
    // The state of the current row (inserted while a new row is being written).
    TDARowState RowState() const;

    // Field values of the current row (the edit buffer while editing or inserting).
    QVariant Value(int field) const;
    QVariant Value(const QString& field) const { return Value(FieldIndex(field)); }
    QVariant OldValue(const QString& field) const;  // the original value; null for new rows
    // Raises EDADataError outside edit and insert.
    void SetValue(int field, const QVariant& value);
    void SetValue(const QString& field, const QVariant& value) {
        SetValue(FieldIndex(field), value);
    }

    // Editing.
    void Append();  // a new row at the end
    void Insert();  // a new row before the current one
    void Edit();
    void Post();
    void Cancel();
    void Delete();

    // Search on the visible rows: Locate moves to the first match, Lookup does not move and
    // answers the result fields of the first match (one value, or a list for several fields;
    // null when nothing matches). Field lists are "a;b".
    bool Locate(const QString& fields, const QVariantList& values, TDALocateOptions options = {});
    QVariant Lookup(const QString& keyFields, const QVariantList& keyValues,
                    const QString& resultFields) const;
    // Every visible row matching, in the cursor's order, without moving it.
    std::vector<std::shared_ptr<const TDAMemRow>> FindAll(const QString& fields,
                                                          const QVariantList& values,
                                                          TDALocateOptions options = {}) const;

    // Filter and sort of this cursor.
    void SetFilter(std::vector<TDAFieldFilter> filter);
    const std::vector<TDAFieldFilter>& Filter() const { return filter_; }
    void SetFiltered(bool filtered);
    bool Filtered() const { return filtered_; }
    void SetSort(std::vector<TDASortField> sort);
    const std::vector<TDASortField>& Sort() const { return sort_; }

    TDAMemTableHandlers& Handlers() { return handlers_; }

    // Observers of the shared rows: every cursor over them reports its changes to every observer
    // (in the order added). An observer may add or remove observers while called; one removed
    // then is not called again. The id answered removes it; ids are never reused.
    int AddRowObserver(TDARowObserver observer);
    void RemoveRowObserver(int id);

    // The rows this cursor shows (filter and sort applied), without moving it; and its current
    // row (null when empty). The pointers stay valid while held.
    std::vector<std::shared_ptr<const TDAMemRow>> VisibleRows() const;
    std::shared_ptr<const TDAMemRow> CurrentRow() const;

    // Master and detail options of this cursor (sets of flags, as the typed tables define them):
    // kept for its callers, none at creation.
    std::uint8_t MasterOptions() const { return masterOptions_; }
    void SetMasterOptions(std::uint8_t options) { masterOptions_ = options; }
    std::uint8_t DetailOptions() const { return detailOptions_; }
    void SetDetailOptions(std::uint8_t options) { detailOptions_ = options; }

    // Control lock: nested disable and enable.
    void DisableControls() { ++lock_; }
    void EnableControls();
    bool ControlsDisabled() const { return lock_ > 0; }

    // Pending changes.
    bool HasPendingChanges() const;
    TDADelta BuildDelta() const;
    std::vector<TDARefusedChange> ApplyAnswer(const TDADelta& answer);

private:
    TDAMemTable(std::shared_ptr<TDAMemData> data, TDAMemTableRules* rules);
    void refresh() const;  // brings the visible rows up to the shared rows
    bool replay() const;   // applies the single-row changes since viewVersion_; false: rebuild
    void rebuild() const;
    // The row's place among the visible rows; -1 when it is not one of them.
    int positionOf(const TDAMemRow* row) const;
    bool before(const TDAMemRow& a, const TDAMemRow& b) const;  // the cursor's order
    bool passes(const TDAMemRow& row) const;
    void requireBrowse(const char* op) const;
    void requireActive(const char* op) const;
    void checkRequired(const std::vector<QVariant>& values) const;
    void fire(const std::vector<TDAMemTableHandlers::TableHandler>& handlers);
    void notify(TDARowChange change, const std::shared_ptr<const TDAMemRow>& row) const;
    // Fires AfterScroll when the cursor no longer stands on `before`.
    void scrolledFrom(const TDAMemRow* before);
    void writeDefaults(std::vector<QVariant>& values) const;
    // Refuses values repeating a unique key of another live row (through the key index).
    void checkKeys(const std::vector<QVariant>& values, const TDAMemRow* self) const;
    std::vector<int> fieldList(const QString& fields) const;
    std::vector<QVariant> searchValues(const std::vector<int>& fields,
                                       const QVariantList& values) const;
    bool matches(const TDAMemRow& row, const std::vector<int>& fields,
                 const std::vector<QVariant>& wants, TDALocateOptions options) const;
    // The visible rows an index names as candidates, in no order; false when no index answers.
    bool indexCandidates(const std::vector<int>& fields, const std::vector<QVariant>& wants,
                         std::vector<TDAMemRow*>& out) const;
    int findVisible(const std::vector<int>& fields, const QVariantList& values,
                    TDALocateOptions options) const;
    void beginNew(bool append);
    void discard();  // leaves edit or insert without hooks
    TDAMemRow* current() const;

    std::shared_ptr<TDAMemData> data_;
    TDAMemTableRules* rules_ = nullptr;
    std::unique_ptr<TDADataTableRules> ownedRules_;  // the rules of rulesId_
    QString rulesId_;
    struct FieldRulesSlot {
        QString Id;
        std::unique_ptr<TDAFieldRules> Rules;
    };
    std::vector<FieldRulesSlot> fieldRules_;  // per field, empty until a field gets an id
    void copyFieldRulesOf(const TDAMemTable& source);
    std::vector<TDAFieldFilter> filter_;
    bool filtered_ = false;
    std::vector<TDASortField> sort_;
    // filter_ and sort_ by field position, the filter values in the fields' types.
    struct FilterTerm {
        int Field;
        QVariant Value;
        bool CaseInsensitive;
    };
    std::vector<FilterTerm> filterTerms_;
    std::vector<std::pair<int, bool>> sortKeys_;
    int lock_ = 0;
    std::uint8_t masterOptions_ = 0;
    std::uint8_t detailOptions_ = 0;
    TDAMemTableHandlers handlers_;

    TDATableState state_ = TDATableState::dsBrowse;
    std::vector<QVariant> buffer_;  // values being edited or inserted
    bool appending_ = false;
    std::shared_ptr<TDAMemRow> insertBefore_;
    std::shared_ptr<TDAMemRow> editRow_;  // the row being edited

    // Visible rows, rebuilt on demand.
    mutable std::vector<std::shared_ptr<TDAMemRow>> view_;
    mutable quint64 viewVersion_ = ~0ull;
    mutable std::shared_ptr<TDAMemRow> cur_;  // the current row, kept across rebuilds
    mutable int pos_ = -1;
    mutable bool bof_ = true;
    mutable bool eof_ = true;
};

// One update call over several tables: the deltas of the tables that hold pending changes, in
// the tables' order, and the server's answers applied to the tables they name (raises
// EDADataError for an answer naming no table given).
std::vector<TDADelta> PendingDeltas(const std::vector<TDAMemTable*>& tables);
std::vector<TDARefusedChange> ApplyAnswers(const std::vector<TDAMemTable*>& tables,
                                           const std::vector<TDADelta>& answers);

}  // namespace fxn::dataset
