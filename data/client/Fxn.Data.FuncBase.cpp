// The base of every data-access class and the two meta bases.
#include "data/client/Fxn.Data.FuncBase.h"

#include <cmath>
#include <map>

#include "core/base/Fxn.Services.DebugLogging.h"
#include "platform/container/Container.h"

namespace fxn {

using dataset::TDAFieldFilter;
using dataset::TDALocateOptions;
using dataset::TDAMemTable;
using dataset::TDASortField;
using dataset::TDATableState;

namespace {

const QString kKey = QStringLiteral("key");
const QString kValue = QStringLiteral("value");

// Covers every code unit up to U+0020, so tabs, line breaks and NUL count as blanks, while a
// no-break space (U+00A0) does not.
bool isBlankOrControl(QChar c) {
    return c.unicode() <= 0x20;
}

// Compares position by position, so the same conditions in another order count as a different
// filter; the price is one needless SetFilter in RestoreState. Nullness is compared apart from the
// value because in Qt a null string equals an empty one.
bool sameFilter(const std::vector<TDAFieldFilter>& a, const std::vector<TDAFieldFilter>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].Field != b[i].Field || a[i].CaseInsensitive != b[i].CaseInsensitive ||
            a[i].Value.isNull() != b[i].Value.isNull() || a[i].Value != b[i].Value)
            return false;
    }
    return true;
}

}  // namespace

// ---- string lists -------------------------------------------------------------------------------

QString TFxnStringList::DelimitedText() const {
    // A list holding one empty item would otherwise give the same empty text as a list with no
    // items. Two quote characters keep them apart, and SetDelimitedText reads the pair back as one
    // empty item.
    if (Items.size() == 1 && Items.front().isEmpty()) return QString(2, QuoteChar);
    QStringList parts;
    parts.reserve(Items.size());
    for (const QString& item : Items) {
        bool quote = false;
        for (QChar c : item) {
            // An item is quoted when it holds the quote character or the delimiter, and without
            // StrictDelimiter also when it holds a blank or control character, since the reader
            // would split there. With the delimiter | and the quote ", the item a|b becomes "a|b",
            // while a plain ab stays bare.
            if (c == QuoteChar || c == Delimiter ||
                (!StrictDelimiter && c.unicode() >= 1 && c.unicode() <= 0x20)) {
                quote = true;
                break;
            }
        }
        if (!quote) {
            parts << item;
            continue;
        }
        QString doubled = item;
        doubled.replace(QString(QuoteChar), QString(2, QuoteChar));
        parts << QuoteChar + doubled + QuoteChar;
    }
    return parts.join(Delimiter);
}

// Replaces the items with those parsed from the text; an empty text leaves the list empty. Without
// StrictDelimiter blanks also separate items, so a b|c gives three items; with it the same text
// gives "a b" and "c".
void TFxnStringList::SetDelimitedText(const QString& aText) {
    Items.clear();
    const qsizetype n = aText.size();
    qsizetype i = 0;
    auto skipBlanks = [&] {
        if (!StrictDelimiter)
            while (i < n && isBlankOrControl(aText[i])) ++i;
    };
    skipBlanks();
    while (i < n) {
        QString item;
        if (aText[i] == QuoteChar) {
            // Up to the closing quote (or the end); a doubled quote stands for one.
            ++i;
            while (i < n) {
                if (aText[i] == QuoteChar) {
                    // The doubled quote is tested before the closing one. In "x""y" the middle
                    // pair adds one quote to the item and the scan goes on, and the last quote,
                    // with no other behind it, ends the item.
                    if (i + 1 < n && aText[i + 1] == QuoteChar) {
                        item += QuoteChar;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += aText[i++];
            }
        } else {
            const qsizetype start = i;
            // An item may be empty here: when the scan already stands on a delimiter nothing is
            // consumed, and the step below moves past it. So a||b gives a, an empty item and b.
            while (i < n && aText[i] != Delimiter &&
                   (StrictDelimiter || !isBlankOrControl(aText[i])))
                ++i;
            item = aText.mid(start, i - start);
        }
        Items << item;
        skipBlanks();
        if (i < n && aText[i] == Delimiter) {
            // A delimiter as the very last character still has an empty item after it, and the
            // outer loop would end before adding it: a| gives a and an empty item.
            if (i + 1 == n) Items << QString();
            ++i;
            skipBlanks();
        }
    }
}

// ---- text forms ---------------------------------------------------------------------------------

bool FxnIsSecretMetaKey(const QString& aKey) {
    // Matches the whole key in any letter case. SetItemMetaRawValue of the class with item ids
    // uses the answer to mask the value in its log arguments.
    return aKey.compare(u"PdfOwnerPwd", Qt::CaseInsensitive) == 0 ||
           aKey.compare(u"PdfUserPwd", Qt::CaseInsensitive) == 0;
}

namespace meta_text {

// Takes off one CR LF pair at most, so a text ending in two keeps the first. A text that is
// nothing but the pair is returned as it is, because the length must exceed 2.
QString StripFinalLineBreak(const QString& aText) {
    if (aText.size() > 2 && aText.endsWith(QLatin1String("\r\n"))) return aText.chopped(2);
    return aText;
}

// The whole text must be a decimal number that fits an int; 12abc, 0x10 and an overflowing number
// all give the default.
int ParseInt(const QString& aText, int aDefault) {
    bool ok = false;
    const int v = aText.toInt(&ok, 10);
    return ok ? v : aDefault;
}

// Numbers are tried first: 0 and 0.0 are false, any other finite number is true, which includes
// the -1 that BoolText writes. Texts such as nan and inf parse as doubles too, so the finite check
// sends them on to the word tests and from there to the default.
bool ParseBool(const QString& aText, bool aDefault) {
    bool ok = false;
    const double v = aText.toDouble(&ok);
    if (ok && std::isfinite(v)) return v != 0.0;
    if (aText.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
    if (aText.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return false;
    return aDefault;
}

QString BoolText(bool aValue) {
    return aValue ? QStringLiteral("-1") : QStringLiteral("0");
}

// Strips by the same blank test as the list parser, control characters included. A text of blanks
// alone becomes empty, which the callers below treat as no id.
QString TrimBlanks(const QString& aText) {
    qsizetype b = 0, e = aText.size();
    while (b < e && isBlankOrControl(aText[b])) ++b;
    while (e > b && isBlankOrControl(aText[e - 1])) --e;
    return aText.mid(b, e - b);
}

}  // namespace meta_text

// ---- TFxnFuncBase -------------------------------------------------------------------------------

TFxnFuncBase::TFxnFuncBase(TDAMemTable* aDataTable) : FDataTable(aDataTable) {
    // The logging service is looked up only in a container that is built and has it registered, so
    // these classes can also be made without one. LogCurrentException checks the pointer before
    // each use.
    container::Container& c = container::ServiceLocator::global();
    if (c.isBuilt() && c.isRegistered<IFxnServiceDebugLogging>())
        FSvcDebugLogging = &c.resolve<IFxnServiceDebugLogging>();
}

TFxnFuncBase::~TFxnFuncBase() = default;

// Locks nest. While the count is above zero SaveState and RestoreState leave everything alone, so
// a run of calls made under one lock does not save and reset the table each time.
void TFxnFuncBase::LockState() {
    ++FLockStateCount;
}

void TFxnFuncBase::UnlockState() {
    // An unlock without a matching lock is ignored. A negative count would stop RestoreState,
    // which wants exactly zero, while SaveState went on saving.
    if (FLockStateCount > 0) --FLockStateCount;
}

// Records the position, filter and sort of aTable, or of FDataTable when aTable is null. Under a
// lock it answers true without touching aState; false means there is no table or it is not active.
bool TFxnFuncBase::SaveState(TFxnFuncTableState& aState, TDAMemTable* aTable) {
    if (FLockStateCount > 0) return true;
    TDAMemTable* table = aTable ? aTable : FDataTable;
    if (!table || !table->Active()) return false;
    aState.DataTable = table;
    aState.RecNo = table->RecNo();
    aState.Filter = table->Filter();
    aState.Filtered = table->Filtered();
    aState.SortDirections.clear();
    aState.SortFieldNames.clear();
    for (const TDASortField& s : table->Sort()) {
        aState.SortDirections.push_back(s.Descending ? TFxnSortDirection::sdDescending
                                                     : TFxnSortDirection::sdAscending);
        aState.SortFieldNames << s.Field;
    }
    return true;
}

// Puts back what SaveState recorded, on the table named in the state. Nothing happens for a state
// without a table or while a lock is held.
void TFxnFuncBase::RestoreState(const TFxnFuncTableState& aState) {
    if (!aState.DataTable || FLockStateCount != 0) return;
    TDAMemTable& table = *aState.DataTable;
    // Setting a filter rebuilds (and re-sorts) the visible rows, so only a changed one is set.
    if (!sameFilter(table.Filter(), aState.Filter)) table.SetFilter(aState.Filter);
    if (table.Filtered() != aState.Filtered) table.SetFiltered(aState.Filtered);
    // The sort is rebuilt from the two parallel lists only when it differs. A field without a
    // matching direction counts as ascending.
    if (IsSortChanged(aState)) {
        std::vector<TDASortField> sort;
        for (qsizetype i = 0; i < aState.SortFieldNames.size(); ++i) {
            const bool descending = static_cast<std::size_t>(i) < aState.SortDirections.size() &&
                                    aState.SortDirections[static_cast<std::size_t>(i)] ==
                                        TFxnSortDirection::sdDescending;
            sort.push_back({aState.SortFieldNames[i], descending});
        }
        table.SetSort(std::move(sort));
    }
    // The position comes last because the filter and sort steps above can rebuild or reorder the
    // visible rows, which would undo a position set earlier.
    table.SetRecNo(aState.RecNo);
}

// Count, order, direction and exact field name must all agree. The same fields in another order
// are a change, since the first field dominates the sort.
bool TFxnFuncBase::IsSortChanged(const TFxnFuncTableState& aState) const {
    if (!aState.DataTable) return false;
    const std::vector<TDASortField>& sort = aState.DataTable->Sort();
    if (sort.size() != aState.SortDirections.size() ||
        sort.size() != static_cast<std::size_t>(aState.SortFieldNames.size()))
        return true;
    for (std::size_t i = 0; i < sort.size(); ++i) {
        const TFxnSortDirection dir =
            sort[i].Descending ? TFxnSortDirection::sdDescending : TFxnSortDirection::sdAscending;
        if (dir != aState.SortDirections[i]) return true;
        if (sort[i].Field != aState.SortFieldNames[static_cast<qsizetype>(i)]) return true;
    }
    return false;
}

// Treats the single state as an array of one, so the clean-up order lives in one place.
void TFxnFuncBase::FailGuarded(const TFxnFuncTableState& aState, TDAMemTable* aTable,
                               const QString& aLogFmt, const QVariantList& aLogArgs) noexcept {
    FailGuarded(&aState, 1, aTable, aLogFmt, aLogArgs);
}

// Cleans up after a failure in a fixed order: cancel the open edit, restore the states, then log.
// Being noexcept, it would end the program if an exception left it, so every step swallows its own
// errors.
void TFxnFuncBase::FailGuarded(const TFxnFuncTableState* aStates, std::size_t aCount,
                               TDAMemTable* aTable, const QString& aLogFmt,
                               const QVariantList& aLogArgs) noexcept {
    // Cancel first: moving the cursor back would otherwise post the half-written row.
    try {
        if (aTable && aTable->State() != TDATableState::dsBrowse) aTable->Cancel();
    } catch (...) {
    }
    // States are restored last to first, so when two describe the same table the first one in the
    // array has the final word. Each has its own try block, so one failed restore does not keep
    // the others from running.
    for (std::size_t i = aCount; i-- > 0;) {
        try {
            RestoreState(aStates[i]);
        } catch (...) {
        }
    }
    // Called from a catch handler, this logs the original error: the inner handlers above have
    // ended by now, so the outer exception is the current one again.
    LogCurrentException(aLogFmt, aLogArgs);
}

// Only switches the existing filter back on; the conditions themselves are not changed. A failure
// is dropped, as the function may not throw.
void TFxnFuncBase::RefilterGuarded(TDAMemTable& aTable) noexcept {
    try {
        if (!aTable.Filtered()) aTable.SetFiltered(true);
    } catch (...) {
    }
}

void TFxnFuncBase::LogCurrentException(const QString& aLogFmt,
                                       const QVariantList& aLogArgs) noexcept {
    // Without a logging service or with an empty format nothing is logged. An error raised by the
    // logger itself is swallowed, so it cannot replace the one being reported.
    if (!FSvcDebugLogging || aLogFmt.isEmpty()) return;
    try {
        FSvcDebugLogging->LogException(aLogFmt, aLogArgs);
    } catch (...) {
    }
}

// ---- TFxnFuncBaseMeta ---------------------------------------------------------------------------

QVariant TFxnFuncBaseMeta::GetItemMetaRawValue(const QString& aKey) {
    // Stays invalid when no row has the key, which is how the typed getters know to use their
    // default.
    QVariant result;
    RunGuarded(
        QStringLiteral("TFxnFuncBaseMeta.GetItemMetaRawValue(\"%s\")"), {aKey},
        [&] {
            if (FDataTable->Locate(kKey, {aKey}, TDALocateOptions{.CaseInsensitive = true})) {
                const QVariant v = FDataTable->Value(kValue);
                // A row whose value is null answers an empty but valid string, so that a key that
                // exists is not taken for a missing one.
                result = FxnIsNull(v) ? QVariant(QString(QLatin1String(""))) : v;
            }
        },
        nullptr, TFxnGuardRows::grAllRows);
    return result;
}

// Updates the row found for the key in any letter case, or appends a new one; an existing row
// keeps the spelling of its key. An empty text is stored as a value and does not remove the row,
// while an empty key is ignored.
void TFxnFuncBaseMeta::SetItemMetaRawValue(const QString& aKey, const QString& aText) {
    if (aKey.isEmpty()) return;
    RunGuarded(
        QStringLiteral("TFxnFuncBaseMeta.SetItemMetaRawValue(\"%s\", \"%s\")"), {aKey, aText},
        [&] {
            if (FDataTable->Locate(kKey, {aKey}, TDALocateOptions{.CaseInsensitive = true})) {
                FDataTable->Edit();
                FDataTable->SetValue(kValue, aText);
            } else {
                FDataTable->Append();
                FDataTable->SetValue(kKey, aKey);
                FDataTable->SetValue(kValue, aText);
            }
            FDataTable->Post();
        },
        nullptr, TFxnGuardRows::grAllRows);
}

// The default stands in only for a missing key; a key stored with an empty value answers an empty
// string.
QString TFxnFuncBaseMeta::GetItemMetaStringValue(const QString& aKey,
                                                 const QString& aDefaultValue) {
    const QVariant raw = GetItemMetaRawValue(aKey);
    if (!raw.isValid()) return aDefaultValue;
    return meta_text::StripFinalLineBreak(raw.toString());
}

// Reads the text with an empty default, so a missing key and an empty value both give
// aDefaultValue, as does text that is not a number.
int TFxnFuncBaseMeta::GetItemMetaIntValue(const QString& aKey, int aDefaultValue) {
    const QString text = GetItemMetaStringValue(aKey, QString());
    return text.isEmpty() ? aDefaultValue : meta_text::ParseInt(text, aDefaultValue);
}

bool TFxnFuncBaseMeta::GetItemMetaBoolValue(const QString& aKey, bool aDefaultValue) {
    const QString text = GetItemMetaStringValue(aKey, QString());
    return text.isEmpty() ? aDefaultValue : meta_text::ParseBool(text, aDefaultValue);
}

TFxnStringList TFxnFuncBaseMeta::GetItemMetaListValue(const QString& aKey,
                                                      const TFxnStringList* aDefaultValue) {
    TFxnStringList list;
    // Only the items of the default are taken, not its delimiter settings. They stay when the
    // stored text is missing or empty; otherwise SetDelimitedText clears them first.
    if (aDefaultValue) list.Items = aDefaultValue->Items;
    const QString text = GetItemMetaStringValue(aKey, QString());
    if (!text.isEmpty()) {
        list.Delimiter = QLatin1Char('|');
        // Strict splitting keeps blanks inside items: "red ink|blue" gives "red ink" and "blue",
        // not three items.
        list.StrictDelimiter = true;
        list.SetDelimitedText(text);
    }
    return list;
}

void TFxnFuncBaseMeta::SetItemMetaStringValue(const QString& aKey, const QString& aStringValue) {
    SetItemMetaRawValue(aKey, aStringValue);
}

void TFxnFuncBaseMeta::SetItemMetaIntValue(const QString& aKey, int anIntValue) {
    SetItemMetaRawValue(aKey, QString::number(anIntValue));
}

void TFxnFuncBaseMeta::SetItemMetaBoolValue(const QString& aKey, bool aBoolValue) {
    SetItemMetaRawValue(aKey, meta_text::BoolText(aBoolValue));
}

// A null list writes nothing. The delimiter is changed on the caller's own list and stays | after
// the call. An empty list is stored as empty text, so the list getter then answers its default,
// while a list with one empty item is stored as two quote characters and comes back as such.
void TFxnFuncBaseMeta::SetItemMetaListValue(const QString& aKey, TFxnStringList* aListValue) {
    if (!aListValue) return;
    aListValue->Delimiter = QLatin1Char('|');
    SetItemMetaRawValue(aKey, aListValue->DelimitedText());
}

// ---- TFxnFuncBaseMetaWithId ---------------------------------------------------------------------

QVariant TFxnFuncBaseMetaWithId::GetItemMetaRawValue(const QString& anItemId, const QString& aKey) {
    QVariant result;
    // The subclass names the column that holds the item id. Without one there is nothing to look
    // up, and the invalid result makes the getters fall back to their defaults.
    const QString idField = GetItemIdFieldName();
    if (idField.isEmpty()) return result;
    RunGuarded(
        QStringLiteral("TFxnFuncBaseMetaWithId.GetItemMetaRawValue(\"%s\", \"%s\")"),
        {anItemId, aKey},
        [&] {
            // The pair of id and key picks the row, both in any letter case, so the same key can
            // exist once for each item.
            if (FDataTable->Locate(idField + QStringLiteral(";key"), {anItemId, aKey},
                                   TDALocateOptions{.CaseInsensitive = true})) {
                const QVariant v = FDataTable->Value(kValue);
                result = FxnIsNull(v) ? QVariant(QString(QLatin1String(""))) : v;
            }
        },
        nullptr, TFxnGuardRows::grAllRows);
    return result;
}

// Finds the row by id and key and changes its value, or appends a row with all three fields.
// Without an id column, an id or a key nothing is written, so no row arises that the lookup could
// not address.
void TFxnFuncBaseMetaWithId::SetItemMetaRawValue(const QString& anItemId, const QString& aKey,
                                                 const QString& aText) {
    const QString idField = GetItemIdFieldName();
    if (idField.isEmpty() || anItemId.isEmpty() || aKey.isEmpty()) return;
    // For a password key only the log arguments carry the three stars; the table receives aText
    // itself.
    RunGuarded(
        QStringLiteral("TFxnFuncBaseMetaWithId.SetItemMetaRawValue(\"%s\", \"%s\", \"%s\")"),
        {anItemId, aKey, FxnIsSecretMetaKey(aKey) ? QStringLiteral("***") : aText},
        [&] {
            if (FDataTable->Locate(idField + QStringLiteral(";key"), {anItemId, aKey},
                                   TDALocateOptions{.CaseInsensitive = true})) {
                FDataTable->Edit();
                FDataTable->SetValue(kValue, aText);
            } else {
                FDataTable->Append();
                FDataTable->SetValue(idField, anItemId);
                FDataTable->SetValue(kKey, aKey);
                FDataTable->SetValue(kValue, aText);
            }
            FDataTable->Post();
        },
        nullptr, TFxnGuardRows::grAllRows);
}

// As in the class without ids, the default is used only when the row is missing, and one final
// line break is taken off a stored value.
QString TFxnFuncBaseMetaWithId::GetItemMetaStringValue(const QString& anItemId, const QString& aKey,
                                                       const QString& aDefaultValue) {
    const QVariant raw = GetItemMetaRawValue(anItemId, aKey);
    if (!raw.isValid()) return aDefaultValue;
    return meta_text::StripFinalLineBreak(raw.toString());
}

// An empty stored value counts as missing here, unlike in the string getter.
int TFxnFuncBaseMetaWithId::GetItemMetaIntValue(const QString& anItemId, const QString& aKey,
                                                int aDefaultValue) {
    const QString text = GetItemMetaStringValue(anItemId, aKey, QString());
    return text.isEmpty() ? aDefaultValue : meta_text::ParseInt(text, aDefaultValue);
}

bool TFxnFuncBaseMetaWithId::GetItemMetaBoolValue(const QString& anItemId, const QString& aKey,
                                                  bool aDefaultValue) {
    const QString text = GetItemMetaStringValue(anItemId, aKey, QString());
    return text.isEmpty() ? aDefaultValue : meta_text::ParseBool(text, aDefaultValue);
}

TFxnStringList TFxnFuncBaseMetaWithId::GetItemMetaListValue(const QString& anItemId,
                                                            const QString& aKey,
                                                            const TFxnStringList* aDefaultValue) {
    TFxnStringList list;
    if (aDefaultValue) list.Items = aDefaultValue->Items;
    const QString text = GetItemMetaStringValue(anItemId, aKey, QString());
    if (!text.isEmpty()) {
        list.Delimiter = QLatin1Char('|');
        list.SetDelimitedText(text);
    }
    return list;
}

void TFxnFuncBaseMetaWithId::SetItemMetaStringValue(const QString& anItemId, const QString& aKey,
                                                    const QString& aStringValue) {
    SetItemMetaRawValue(anItemId, aKey, aStringValue);
}

void TFxnFuncBaseMetaWithId::SetItemMetaIntValue(const QString& anItemId, const QString& aKey,
                                                 int anIntValue) {
    SetItemMetaRawValue(anItemId, aKey, QString::number(anIntValue));
}

void TFxnFuncBaseMetaWithId::SetItemMetaBoolValue(const QString& anItemId, const QString& aKey,
                                                  bool aBoolValue) {
    SetItemMetaRawValue(anItemId, aKey, meta_text::BoolText(aBoolValue));
}

// Sets the delimiter on the caller's list, as the writer and the getter must agree on |. Items
// that contain it are quoted by DelimitedText, so they come back whole.
void TFxnFuncBaseMetaWithId::SetItemMetaListValue(const QString& anItemId, const QString& aKey,
                                                  TFxnStringList* aListValue) {
    if (!aListValue) return;
    aListValue->Delimiter = QLatin1Char('|');
    SetItemMetaRawValue(anItemId, aKey, aListValue->DelimitedText());
}

void TFxnFuncBaseMetaWithId::DeleteAllKeysForItemId(const QString& anItemId) {
    const QString id = meta_text::TrimBlanks(anItemId);
    const QString idField = GetItemIdFieldName();
    // A blank id ends here, before any filter is set, so the delete loop runs only for a named
    // item.
    if (id.isEmpty() || idField.isEmpty()) return;
    RunGuarded(QStringLiteral("TFxnFuncBaseMetaWithId.DeleteAllKeysForItemId(\"%s\")"), {anItemId},
               [&] {
                   FDataTable->SetFilter({TDAFieldFilter{idField, id, true}});
                   FDataTable->SetFiltered(true);
                   // The loop has no Next: deleting a row brings the following one under the
                   // cursor, and a further step would skip it. It ends when no row matches the
                   // filter any more.
                   FDataTable->First();
                   while (!FDataTable->Eof()) FDataTable->Delete();
               });
}

// Copies every key and value of the source item to new rows under the destination id. The trimmed
// ids are used for the work, the ids as given for the log.
void TFxnFuncBaseMetaWithId::DuplicateAllKeysToItemId(const QString& aSourceItemId,
                                                      const QString& aDestItemId) {
    const QString source = meta_text::TrimBlanks(aSourceItemId);
    const QString dest = meta_text::TrimBlanks(aDestItemId);
    const QString idField = GetItemIdFieldName();
    if (source.isEmpty() || dest.isEmpty() || idField.isEmpty()) return;
    RunGuarded(QStringLiteral("TFxnFuncBaseMetaWithId.DuplicateAllKeysToItemId(\"%s\", \"%s\")"),
               {aSourceItemId, aDestItemId}, [&] {
                   FDataTable->SetFilter({TDAFieldFilter{idField, source, true}});
                   FDataTable->SetFiltered(true);
                   // The pairs are collected before anything is written, so the walk never meets
                   // rows that the copy itself adds. The map holds one value per exact key text:
                   // if a key occurs twice, the row visited last wins. The copies are then made in
                   // key order, not in row order.
                   std::map<QString, QVariant> pairs;
                   for (FDataTable->First(); !FDataTable->Eof(); FDataTable->Next())
                       pairs[FDataTable->Value(kKey).toString()] = FDataTable->Value(kValue);
                   // The filter admits only rows of the source id, so it is switched off before
                   // rows with another id are appended.
                   FDataTable->SetFiltered(false);
                   for (const auto& [key, value] : pairs) {
                       FDataTable->Append();
                       FDataTable->SetValue(idField, dest);
                       FDataTable->SetValue(kKey, key);
                       FDataTable->SetValue(kValue, value);
                       FDataTable->Post();
                   }
               });
}

}  // namespace fxn
