// The base of every data-access class: the table it works on, the diagnostic log, and the
// discipline that saves a table's cursor state before an operation and puts it back after it.
// Also the two bases of the meta classes, typed key/value access to the meta tables.
//
// Choices made here:
// - A saved state keeps the filter as the table's typed filter terms; every filter set here is a
//   typed term (field equals value), so an id or key holding quotes filters like any other text.
// - Item ids filter and locate without regard to case, as the tables' unique keys compare them.
// - Integers are read as decimal digits with an optional sign; Booleans as a finite number (true
//   when not zero) or the words "True" and "False" in any letter case; blanks around a number are
//   ignored.
// - String lists are TFxnStringList values: the caller owns what a getter answers.
// - The meta classes look at every row: their operations locate a key's row with the caller's
//   filter switched off (TFxnGuardRows::grAllRows) and switch it on again after, also under
//   LockState, so a write never adds a second row for a key the filter hides and a read never
//   misses it.
#pragma once

#include <vector>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include "core/base/u_Fxn_Utils.h"
#include "platform/dataset/MemTable.h"

namespace fxn {

class IFxnServiceDebugLogging;

// A string list with the delimited text form of the meta values: items joined by the delimiter,
// an item holding the quote character, the delimiter or (unless StrictDelimiter) a character
// from code 1 to the blank written in double quotes with inner quotes doubled; a list of exactly
// one empty item is written as two quotes, an empty list as empty text.
class TFxnStringList {
public:
    TFxnStringList() = default;
    TFxnStringList(QStringList items) : Items(std::move(items)) {}

    QStringList Items;
    QChar Delimiter = QLatin1Char(',');
    QChar QuoteChar = QLatin1Char('"');
    // Only the delimiter separates items; otherwise blanks and control characters outside quotes
    // end an item too and are skipped between items.
    bool StrictDelimiter = false;

    int Count() const { return static_cast<int>(Items.size()); }
    QString DelimitedText() const;
    // Replaces the items by those parsed from `aText` with the current delimiter and mode.
    void SetDelimitedText(const QString& aText);
};

enum class TFxnSortDirection : std::uint8_t { sdAscending, sdDescending };

// Which rows a guarded operation sees: those of the caller's filter, or every row (the filter is
// switched off for the work and switched on again after it, also while the state is locked and
// when the work raises), for operations that locate rows by their key.
enum class TFxnGuardRows : std::uint8_t { grAsFiltered, grAllRows };

// The saved cursor state of one table. DataTable stays empty when nothing was saved.
struct TFxnFuncTableState {
    dataset::TDAMemTable* DataTable = nullptr;  // not owned
    int RecNo = 0;
    std::vector<dataset::TDAFieldFilter> Filter;
    bool Filtered = false;
    std::vector<TFxnSortDirection> SortDirections;
    QStringList SortFieldNames;
};

class TFxnFuncBase {
public:
    // `aDataTable` is the API table of the class's project table (not owned; may be null). The
    // diagnostic log is resolved from the service locator now; without one nothing is logged.
    explicit TFxnFuncBase(dataset::TDAMemTable* aDataTable);
    virtual ~TFxnFuncBase();
    TFxnFuncBase(const TFxnFuncBase&) = delete;
    TFxnFuncBase& operator=(const TFxnFuncBase&) = delete;

    // While the lock count is above 0, operations neither save nor restore cursor state: the
    // table stays where the last operation left it. UnlockState never takes the count below 0.
    void LockState();
    void UnlockState();
    int LockStateCount() const { return FLockStateCount; }
    // The version of the table's rows (0 without a table): changes whenever a row changes.
    quint64 DataVersion() const { return FDataTable ? FDataTable->DataVersion() : 0; }

protected:
    // The table's typed interface I (an IAdvanced<Table> of the client rules) from the rules
    // object of FDataTable; null when the table has no rules offering it.
    template <class I>
    I* Advanced() const {
        return FDataTable ? dynamic_cast<I*>(FDataTable->Rules()) : nullptr;
    }

    // Saves the cursor state of `aTable` (FDataTable when null) into `aState`. True when saved,
    // and also while the lock count is above 0 (nothing saved then); false when there is no
    // table or it is not active.
    bool SaveState(TFxnFuncTableState& aState, dataset::TDAMemTable* aTable = nullptr);
    // Puts the filter, filtered flag, sort (only when it changed) and record number back; does
    // nothing when nothing was saved or the lock count is not 0.
    void RestoreState(const TFxnFuncTableState& aState);
    // True when the table's sort differs from the saved one (names compared exactly).
    bool IsSortChanged(const TFxnFuncTableState& aState) const;

    // The operation pattern: saves the state of `aTable` (FDataTable when null), runs `aWork`
    // and restores the state. Answers false, without running `aWork`, when the state cannot be
    // saved or there is no active table (also while the state is locked, when SaveState alone
    // would let the work run on a missing or closed table). When `aWork` raises, an edit or new
    // row left open on the table is cancelled, the state restored, the error logged under
    // `aLogFmt` with `aLogArgs` (nothing is logged when it is empty) and raised again. `aRows`
    // says whether the work sees the caller's filter.
    template <class Work>
    bool RunGuarded(const QString& aLogFmt, const QVariantList& aLogArgs, Work&& aWork,
                    dataset::TDAMemTable* aTable = nullptr,
                    TFxnGuardRows aRows = TFxnGuardRows::grAsFiltered) {
        dataset::TDAMemTable* table = aTable ? aTable : FDataTable;
        if (!table || !table->Active()) return false;
        TFxnFuncTableState state;
        if (!SaveState(state, table)) return false;
        const bool refilter = aRows == TFxnGuardRows::grAllRows && table->Filtered();
        try {
            if (refilter) table->SetFiltered(false);
            aWork();
        } catch (...) {
            FailGuarded(state, table, aLogFmt, aLogArgs);
            if (refilter) RefilterGuarded(*table);
            throw;
        }
        if (refilter) table->SetFiltered(true);
        RestoreState(state);
        return true;
    }

    // RunGuarded without the log entry.
    template <class Work>
    bool RunUnlogged(Work&& aWork) {
        return RunGuarded(QString(), {}, std::forward<Work>(aWork));
    }
    // The same over FDataTable and the further tables named: every state saved, the work run,
    // every state put back in the reverse order; on error an edit left open on FDataTable is
    // cancelled and the states put back before the error travels on. False, without running the
    // work, when a table is missing or closed.
    template <class Work>
    bool RunUnlogged(std::initializer_list<dataset::TDAMemTable*> aMoreTables, Work&& aWork) {
        std::vector<dataset::TDAMemTable*> tables{FDataTable};
        tables.insert(tables.end(), aMoreTables);
        for (dataset::TDAMemTable* t : tables)
            if (!t || !t->Active()) return false;
        std::vector<TFxnFuncTableState> states(tables.size());
        for (std::size_t i = 0; i < tables.size(); ++i)
            if (!SaveState(states[i], tables[i])) return false;
        try {
            aWork();
        } catch (...) {
            FailGuarded(states.data(), states.size(), FDataTable, QString(), {});
            throw;
        }
        for (std::size_t i = states.size(); i-- > 0;) RestoreState(states[i]);
        return true;
    }

    // Cancels an open edit or new row of `aTable`, restores `aState` and logs the error being
    // handled; never raises (call inside a catch block).
    void FailGuarded(const TFxnFuncTableState& aState, dataset::TDAMemTable* aTable,
                     const QString& aLogFmt, const QVariantList& aLogArgs) noexcept;
    // The same for several states, put back in the reverse order.
    void FailGuarded(const TFxnFuncTableState* aStates, std::size_t aCount,
                     dataset::TDAMemTable* aTable, const QString& aLogFmt,
                     const QVariantList& aLogArgs) noexcept;
    // Switches the filter of `aTable` on again; never raises (call inside a catch block).
    static void RefilterGuarded(dataset::TDAMemTable& aTable) noexcept;
    // Logs the error being handled under the formatted title (call inside a catch block).
    void LogCurrentException(const QString& aLogFmt, const QVariantList& aLogArgs) noexcept;

    dataset::TDAMemTable* FDataTable = nullptr;  // not owned
    int FLockStateCount = 0;
    IFxnServiceDebugLogging* FSvcDebugLogging = nullptr;  // not owned
};

// Whether a field value is missing or null; its text (empty for null); a Boolean in the text form
// of the log titles.
inline bool FxnIsNull(const QVariant& v) {
    return !v.isValid() || v.isNull();
}
inline QString FxnText(const QVariant& v) {
    return FxnIsNull(v) ? QString() : v.toString();
}
inline QString FxnBoolText(bool v) {
    return v ? QStringLiteral("True") : QStringLiteral("False");
}

// A field value as an integer; aDefault for null or text that is not a number.
inline int FxnIntValue(const QVariant& v, int aDefault) {
    bool ok = false;
    const int i = v.toInt(&ok);
    return v.isNull() || !ok ? aDefault : i;
}

// Keys whose values are secrets (the PDF passwords): logged texts show them masked.
bool FxnIsSecretMetaKey(const QString& aKey);

// Typed access to a table of global keys (columns `key` and `value`).
class TFxnFuncBaseMeta : public TFxnFuncBase {
public:
    using TFxnFuncBase::TFxnFuncBase;

    QString GetItemMetaStringValue(const QString& aKey, const QString& aDefaultValue);
    int GetItemMetaIntValue(const QString& aKey, int aDefaultValue);
    bool GetItemMetaBoolValue(const QString& aKey, bool aDefaultValue);
    // A new list: the default's items, replaced by the stored items when the stored text is not
    // empty (the list then has the delimiter "|" and is in strict-delimiter mode).
    TFxnStringList GetItemMetaListValue(const QString& aKey,
                                        const TFxnStringList* aDefaultValue = nullptr);

    void SetItemMetaStringValue(const QString& aKey, const QString& aStringValue);
    void SetItemMetaIntValue(const QString& aKey, int anIntValue);
    void SetItemMetaBoolValue(const QString& aKey, bool aBoolValue);
    // Sets the given list's delimiter to "|" and stores its delimited text; nothing without a list.
    void SetItemMetaListValue(const QString& aKey, TFxnStringList* aListValue);

protected:
    // The stored value: invalid when the row is missing or the table cannot be used, empty text
    // when the row's value is null.
    QVariant GetItemMetaRawValue(const QString& aKey);
    // Updates the row of the key (found in any case) or appends one; nothing for an empty key.
    void SetItemMetaRawValue(const QString& aKey, const QString& aText);
};

// Typed access to a per-item meta table (columns `key`, `value` and the item id column).
class TFxnFuncBaseMetaWithId : public TFxnFuncBase {
public:
    using TFxnFuncBase::TFxnFuncBase;

    QString GetItemMetaStringValue(const QString& anItemId, const QString& aKey,
                                   const QString& aDefaultValue);
    int GetItemMetaIntValue(const QString& anItemId, const QString& aKey, int aDefaultValue);
    bool GetItemMetaBoolValue(const QString& anItemId, const QString& aKey, bool aDefaultValue);
    // As the global form, but the stored text is parsed in the non-strict mode.
    TFxnStringList GetItemMetaListValue(const QString& anItemId, const QString& aKey,
                                        const TFxnStringList* aDefaultValue = nullptr);

    void SetItemMetaStringValue(const QString& anItemId, const QString& aKey,
                                const QString& aStringValue);
    void SetItemMetaIntValue(const QString& anItemId, const QString& aKey, int anIntValue);
    void SetItemMetaBoolValue(const QString& anItemId, const QString& aKey, bool aBoolValue);
    void SetItemMetaListValue(const QString& anItemId, const QString& aKey,
                              TFxnStringList* aListValue);

    // Deletes every meta row of the item (id trimmed; nothing for an empty id).
    void DeleteAllKeysForItemId(const QString& anItemId);
    // Appends a copy of every meta row of the source item for the destination item, which must
    // have no meta rows yet.
    void DuplicateAllKeysToItemId(const QString& aSourceItemId, const QString& aDestItemId);

protected:
    virtual QString GetItemIdFieldName() const = 0;

    QVariant GetItemMetaRawValue(const QString& anItemId, const QString& aKey);
    void SetItemMetaRawValue(const QString& anItemId, const QString& aKey, const QString& aText);
};

// The text forms of meta values.
namespace meta_text {
// Without one final CR LF when the text is longer than 2 characters and ends with it.
QString StripFinalLineBreak(const QString& aText);
int ParseInt(const QString& aText, int aDefault);
bool ParseBool(const QString& aText, bool aDefault);
QString BoolText(bool aValue);  // "-1" or "0"
// Leading and trailing blanks and control characters removed.
QString TrimBlanks(const QString& aText);
}  // namespace meta_text

}  // namespace fxn
