// In-memory tables of the client.
#include "platform/dataset/MemTable.h"

#include <atomic>

#include "platform/dataset/DataTableRules.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <QHash>
#include <QMultiHash>
#include <QSet>

namespace fxn::dataset {

// Row versions are unique across every table of the process, so that a version names one state
// of one table's rows.
static quint64 NextDataVersion() {
    static std::atomic<quint64> last{0};
    return ++last;
}

// Rows by a text, several rows to a text allowed. The first row of a text is held in a plain
// hash, whose entries live in the hash's own blocks; the further ones of the same text in a
// multi-hash, which takes a block of its own for each row. Most keys name one row (a unique key
// always does): indexing a large table, and every post re-indexing its row, then costs no
// allocation per row.
class TDAKeyRows {
public:
    void clear() {
        first_.clear();
        more_.clear();
    }
    void reserve(qsizetype size) { first_.reserve(size); }
    void insert(QString&& text, TDAMemRow* row) {
        TDAMemRow*& slot = first_[text];  // rows are never null: null is a new entry
        if (!slot)
            slot = row;
        else
            more_.insert(std::move(text), row);
    }
    // Removes the row from the rows of the text (it is held once, if at all).
    void remove(const QString& text, const TDAMemRow* row) {
        auto held = first_.find(text);
        if (held == first_.end()) return;
        if (held.value() != row) {
            auto other = more_.constFind(text, const_cast<TDAMemRow*>(row));
            if (other != more_.cend()) more_.erase(other);
            return;
        }
        // Another row of the text, if any, takes the first place.
        auto next = more_.find(text);
        if (next == more_.end()) {
            first_.erase(held);
        } else {
            held.value() = next.value();
            more_.erase(next);
        }
    }
    // Calls `visit` with each row of the text, in no order.
    template <class Visit>
    void forEach(const QString& text, Visit&& visit) const {
        auto held = first_.constFind(text);
        if (held == first_.cend()) return;
        visit(held.value());
        if (more_.isEmpty()) return;
        for (auto it = more_.constFind(text); it != more_.cend() && it.key() == text; ++it)
            visit(it.value());
    }

private:
    QHash<QString, TDAMemRow*> first_;
    QMultiHash<QString, TDAMemRow*> more_;
};

// An index of rows by the folded text of their values of Fields: every live row (not deleted)
// whose values of those fields are all set, once each.
struct TDARowIndex {
    std::vector<int> Fields;  // ascending
    bool Unique = false;      // a unique key, checked at each post
    TDAKeyRows Rows;
};

// A single-row change (a post or a delete) that took the rows from version From to version To.
struct TDALogEntry {
    quint64 From = 0;
    quint64 To = 0;
    std::shared_ptr<TDAMemRow> Row;
};

struct TDAMemData {
    TableDef Table;
    std::vector<QVariant> Defaults;                // per field; invalid = none
    std::vector<std::shared_ptr<TDAMemRow>> Rows;  // storage order (by Seq), deleted rows included
    int NextRecId = 1;
    quint64 Version = NextDataVersion();  // a new one at every change of the rows
    quint64 ChangeSeq = 0;
    bool Active = true;
    std::vector<std::pair<int, TDARowObserver>> Observers;
    int NextObserverId = 1;
    // The unique keys first, then the indexes searches made. Indexed: they hold every live row.
    std::vector<TDARowIndex> Indexes;
    bool Indexed = false;
    // The latest single-row changes, oldest first and chained (each From is the To before it):
    // the cursors whose rows are a few changes behind catch up from them.
    std::deque<TDALogEntry> Log;

    void RowChanged(const std::shared_ptr<TDAMemRow>& row) {
        const quint64 from = Version;
        Version = NextDataVersion();
        Log.push_back({from, Version, row});
        if (Log.size() > kLogLimit) Log.pop_front();
    }
    // Every row may have changed: the cursors rebuild their rows, the indexes are remade.
    void RowsReplaced() {
        Version = NextDataVersion();
        Log.clear();
        Indexed = false;
    }
    static constexpr std::size_t kLogLimit = 256;
};

namespace {
bool isNull(const QVariant& v) {
    return !v.isValid() || v.isNull();
}

bool isText(const FieldDef& f) {
    return f.type == FieldType::WideString || f.type == FieldType::WideMemo;
}

// Values already converted to the field's type.
bool sameValue(const FieldDef& f, const QVariant& a, const QVariant& b, bool caseInsensitive) {
    if (isNull(a) || isNull(b)) return isNull(a) && isNull(b);
    if (isText(f))
        return a.toString().compare(b.toString(),
                                    caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
    return a == b;
}

int compareValue(const FieldDef& f, const QVariant& a, const QVariant& b) {
    if (isNull(a) || isNull(b)) return isNull(a) == isNull(b) ? 0 : (isNull(a) ? -1 : 1);
    switch (f.type) {
        case FieldType::WideString:
        case FieldType::WideMemo:
            return a.toString().compare(b.toString(), Qt::CaseInsensitive);
        case FieldType::Integer:
        case FieldType::ShortInt:
            return a.toInt() < b.toInt() ? -1 : (a.toInt() > b.toInt() ? 1 : 0);
        case FieldType::DateTime: {
            QDateTime x = a.toDateTime(), y = b.toDateTime();
            return x < y ? -1 : (y < x ? 1 : 0);
        }
        case FieldType::Blob: {
            QByteArray x = a.toByteArray(), y = b.toByteArray();
            return x < y ? -1 : (y < x ? 1 : 0);
        }
    }
    return 0;
}

constexpr qint64 kSeqGap = qint64(1) << 20;

// Appends the form a text is indexed under, equal for texts equal without regard to case: the
// case-folded text with its ASCII letters in capitals (folding leaves none, so the capitals
// lose nothing). ASCII text (ids, help ids, most captions) is done by hand, the general folding
// costing many times more.
void appendFolded(QString& text, const QString& s) {
    const qsizetype at = text.size();
    text.resize(at + s.size());
    QChar* out = text.data() + at;
    for (qsizetype k = 0; k < s.size(); ++k) {
        const char16_t c = s[k].unicode();
        if (c >= 0x80) {
            text.truncate(at);
            const QString folded = s.toCaseFolded();
            for (QChar f : folded)
                text += f >= u'a' && f <= u'z' ? QChar(f.unicode() - (u'a' - u'A')) : f;
            return;
        }
        out[k] = QChar(c >= u'a' && c <= u'z' ? char16_t(c - (u'a' - u'A')) : c);
    }
}

// Whether a text is its own indexed form: ASCII without small letters (the ids of rows).
bool isOwnFolded(const QString& s) {
    return std::all_of(s.begin(), s.end(),
                       [](QChar c) { return c.unicode() < 0x80 && !(c >= u'a' && c <= u'z'); });
}

// The text a key's values are indexed under: equal keys (text compared without regard to case)
// give equal texts; none when a part is null (such keys are not indexed). `value(i)` answers
// the value of field i. A key of one text field that is its own indexed form is that text,
// sharing the row's characters: the unique key of a large table costs no copy of its ids.
template <class Value>
std::optional<QString> keyText(const TableDef& table, const std::vector<int>& key, Value&& value) {
    if (key.size() == 1) {
        const QVariant& v = value(key[0]);
        if (isNull(v)) return std::nullopt;
        if (!isText(table.fields[static_cast<std::size_t>(key[0])])) return v.toString();
        QString s = v.toString();
        if (isOwnFolded(s)) return s;
        QString text;
        appendFolded(text, s);
        return text;
    }
    QString text;
    // Room for the usual key, a text or two, at once rather than in steps.
    if (key.size() <= 2) {
        qsizetype size = 0;
        for (int i : key) {
            const QVariant& v = value(i);
            if (v.typeId() == QMetaType::QString)
                size += static_cast<const QString*>(v.constData())->size();
            size += 12;
        }
        text.reserve(size);
    }
    for (int i : key) {
        const QVariant& v = value(i);
        if (isNull(v)) return std::nullopt;
        const auto n = static_cast<std::size_t>(i);
        if (isText(table.fields[n]))
            appendFolded(text, v.toString());
        else
            text += v.toString();
        text += QChar(0x1F);
    }
    return text;
}

std::optional<QString> rowKeyText(const TableDef& table, const std::vector<int>& key,
                                  const std::vector<QVariant>& values) {
    return keyText(table, key,
                   [&](int i) -> const QVariant& { return values[static_cast<std::size_t>(i)]; });
}

void indexRow(TDAMemData& d, TDAMemRow& row) {
    for (TDARowIndex& ix : d.Indexes) {
        if (std::optional<QString> text = rowKeyText(d.Table, ix.Fields, row.Current))
            ix.Rows.insert(std::move(*text), &row);
    }
}

void unindexRow(TDAMemData& d, TDAMemRow& row) {
    for (TDARowIndex& ix : d.Indexes) {
        if (const std::optional<QString> text = rowKeyText(d.Table, ix.Fields, row.Current))
            ix.Rows.remove(*text, &row);
    }
}

void ensureIndexed(TDAMemData& d) {
    if (d.Indexed) return;
    for (TDARowIndex& ix : d.Indexes) {
        ix.Rows.clear();
        ix.Rows.reserve(static_cast<qsizetype>(d.Rows.size()));
    }
    for (const auto& row : d.Rows)
        if (row->State != TDARowState::rsDeleted) indexRow(d, *row);
    d.Indexed = true;
}

// The index a search on `fields` goes through: a unique key among them, else the index of exactly
// their text and integer fields (made now unless too many were made already), else the one
// covering most of them. -1 when none covers any.
int indexOver(TDAMemData& d, std::vector<int> fields) {
    // Texts and integers only: equal dates may differ in their texts.
    fields.erase(std::remove_if(fields.begin(), fields.end(),
                                [&](int i) {
                                    const FieldType t =
                                        d.Table.fields[static_cast<std::size_t>(i)].type;
                                    return t == FieldType::DateTime || t == FieldType::Blob;
                                }),
                 fields.end());
    std::sort(fields.begin(), fields.end());
    fields.erase(std::unique(fields.begin(), fields.end()), fields.end());
    int best = -1, made = 0;
    std::size_t bestSize = 0;
    for (std::size_t i = 0; i < d.Indexes.size(); ++i) {
        const TDARowIndex& ix = d.Indexes[i];
        if (!ix.Unique) ++made;
        if (!std::includes(fields.begin(), fields.end(), ix.Fields.begin(), ix.Fields.end()))
            continue;
        if (ix.Unique || ix.Fields.size() == fields.size()) return static_cast<int>(i);
        if (ix.Fields.size() > bestSize) {
            best = static_cast<int>(i);
            bestSize = ix.Fields.size();
        }
    }
    constexpr int kMaxMadeIndexes = 12;
    if (made >= kMaxMadeIndexes || fields.empty()) return best;
    TDARowIndex& ix = d.Indexes.emplace_back();
    ix.Fields = std::move(fields);
    if (d.Indexed) {
        ix.Rows.reserve(static_cast<qsizetype>(d.Rows.size()));
        for (const auto& row : d.Rows) {
            if (row->State == TDARowState::rsDeleted) continue;
            if (std::optional<QString> text = rowKeyText(d.Table, ix.Fields, row->Current))
                ix.Rows.insert(std::move(*text), row.get());
        }
    }
    return static_cast<int>(d.Indexes.size()) - 1;
}

// The place of a stored row in the storage order; Rows.size() when it is not stored.
std::size_t storedAt(const TDAMemData& d, const TDAMemRow* row) {
    if (!row) return d.Rows.size();
    auto it = std::lower_bound(d.Rows.begin(), d.Rows.end(), row->Seq,
                               [](const auto& r, qint64 seq) { return r->Seq < seq; });
    return it != d.Rows.end() && it->get() == row ? static_cast<std::size_t>(it - d.Rows.begin())
                                                  : d.Rows.size();
}

// The rows posted or deleted since `version`, each once (in no order); false when the log does not
// reach back to it.
bool changedSince(const TDAMemData& d, quint64 version,
                  std::vector<std::shared_ptr<TDAMemRow>>& rows) {
    rows.clear();
    if (version == d.Version) return true;
    auto from = std::lower_bound(d.Log.begin(), d.Log.end(), version,
                                 [](const TDALogEntry& e, quint64 v) { return e.From < v; });
    if (from == d.Log.end() || from->From != version) return false;
    for (auto e = from; e != d.Log.end(); ++e) rows.push_back(e->Row);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return true;
}

// Spreads the storage order out again so that a row fits between any two.
void renumber(TDAMemData& d) {
    for (std::size_t i = 0; i < d.Rows.size(); ++i)
        d.Rows[i]->Seq = static_cast<qint64>(i) * kSeqGap;
    // Entries of rows no longer stored keep their old places: the cursors behind rebuild.
    d.Log.clear();
}

bool sameFilter(const std::vector<TDAFieldFilter>& a, const std::vector<TDAFieldFilter>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.Field.compare(y.Field, Qt::CaseInsensitive) == 0 &&
               x.CaseInsensitive == y.CaseInsensitive && isNull(x.Value) == isNull(y.Value) &&
               x.Value == y.Value;
    });
}

bool sameSort(const std::vector<TDASortField>& a, const std::vector<TDASortField>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.Field.compare(y.Field, Qt::CaseInsensitive) == 0 && x.Descending == y.Descending;
    });
}
}  // namespace

TDAMemTable::TDAMemTable(const TableDef& table, const QVariantMap& defaults)
    : data_(std::make_shared<TDAMemData>()) {
    data_->Table = table;
    data_->Defaults.resize(table.fields.size());
    for (auto it = defaults.begin(); it != defaults.end(); ++it) {
        int i = FieldIndex(it.key());
        data_->Defaults[static_cast<std::size_t>(i)] =
            CoerceToField(table.fields[static_cast<std::size_t>(i)], it.value());
    }
    std::vector<int> key;
    for (std::size_t i = 0; i < table.fields.size(); ++i)
        if (table.fields[i].inPrimaryKey) key.push_back(static_cast<int>(i));
    if (!key.empty()) data_->Indexes.push_back({std::move(key), true, {}});
}

TDAMemTable::TDAMemTable(std::shared_ptr<TDAMemData> data, TDAMemTableRules* rules)
    : data_(std::move(data)), rules_(rules) {}

TDAMemTable::~TDAMemTable() = default;

std::unique_ptr<TDAMemTable> TDAMemTable::Clone() const {
    if (rulesId_.isEmpty()) {
        std::unique_ptr<TDAMemTable> clone(new TDAMemTable(data_, rules_));
        clone->copyFieldRulesOf(*this);
        return clone;
    }
    // Rules made for this cursor read and write this cursor's row: the clone needs its own.
    std::unique_ptr<TDAMemTable> clone(new TDAMemTable(data_, nullptr));
    clone->SetBusinessRulesID(rulesId_);
    clone->copyFieldRulesOf(*this);
    return clone;
}

void TDAMemTable::CloneCursorOf(const TDAMemTable& source) {
    requireBrowse("re-bind");
    data_ = source.data_;
    filter_.clear();
    filterTerms_.clear();
    filtered_ = false;
    sort_.clear();
    sortKeys_.clear();
    handlers_.OnFieldChange = source.handlers_.OnFieldChange;
    if (&source != this) copyFieldRulesOf(source);
    viewVersion_ = ~0ull;
    cur_.reset();
    pos_ = -1;
    bof_ = true;
    eof_ = false;
}

quint64 TDAMemTable::DataVersion() const {
    return data_->Version;
}

bool TDAMemTable::RowChangesSince(quint64 version, std::vector<TDAChangedRow>& out) const {
    out.clear();
    const TDAMemData& d = *data_;
    std::vector<std::shared_ptr<TDAMemRow>> rows;
    if (!changedSince(d, version, rows)) return false;
    for (const auto& row : rows)
        out.push_back(
            {row, row->State != TDARowState::rsDeleted && storedAt(d, row.get()) < d.Rows.size()});
    return true;
}

bool TDAMemTable::Active() const {
    return data_->Active;
}

void TDAMemTable::Close() {
    discard();
    const TDAMemRow* before = cur_.get();
    data_->Rows.clear();
    data_->Active = false;
    data_->RowsReplaced();
    cur_.reset();
    pos_ = -1;
    bof_ = eof_ = true;
    notify(TDARowChange::Reloaded, nullptr);
    if (before) fire(handlers_.AfterScroll);
}

void TDAMemTable::requireActive(const char* op) const {
    if (!data_->Active)
        throw EDADataError(QStringLiteral("Cannot %1 table %2: it is not open")
                               .arg(QLatin1String(op), data_->Table.name));
}

void TDAMemTable::checkRequired(const std::vector<QVariant>& values) const {
    const auto& fields = data_->Table.fields;
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i].required && isNull(values[i]))
            throw EDADataError(QStringLiteral("Field '%1' must have a value").arg(fields[i].name));
}

void TDAMemTable::fire(const std::vector<TDAMemTableHandlers::TableHandler>& handlers) {
    for (const auto& h : handlers)
        if (h) h(*this);
}

void TDAMemTable::notify(TDARowChange change, const std::shared_ptr<const TDAMemRow>& row) const {
    if (data_->Observers.empty()) return;
    // Observers may change the list while called: walk a copy, skipping the removed ones.
    const auto observers = data_->Observers;
    for (const auto& [id, observer] : observers) {
        const auto& now = data_->Observers;
        if (std::none_of(now.begin(), now.end(),
                         [key = id](const auto& o) { return o.first == key; }))
            continue;
        if (observer) observer(change, row);
    }
}

void TDAMemTable::scrolledFrom(const TDAMemRow* before) {
    if (handlers_.AfterScroll.empty()) return;
    refresh();
    if (cur_.get() != before) fire(handlers_.AfterScroll);
}

int TDAMemTable::AddRowObserver(TDARowObserver observer) {
    const int id = data_->NextObserverId++;
    data_->Observers.emplace_back(id, std::move(observer));
    return id;
}

void TDAMemTable::RemoveRowObserver(int id) {
    auto& list = data_->Observers;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [key = id](const auto& o) { return o.first == key; }),
               list.end());
}

std::vector<std::shared_ptr<const TDAMemRow>> TDAMemTable::VisibleRows() const {
    refresh();
    return {view_.begin(), view_.end()};
}

std::shared_ptr<const TDAMemRow> TDAMemTable::CurrentRow() const {
    refresh();
    return cur_;
}

void TDAMemTable::EnableControls() {
    if (lock_ == 0) return;
    if (--lock_ == 0) fire(handlers_.ControlsEnabled);
}

const TableDef& TDAMemTable::Table() const {
    return data_->Table;
}

namespace {
// Converts a fetched value to its field's type unless it is of that type already.
void coerceInPlace(const FieldDef& field, QVariant& value) {
    const int type = value.typeId();
    switch (field.type) {
        case FieldType::WideString:
        case FieldType::WideMemo:
            if (type == QMetaType::QString && !value.isNull()) return;
            break;
        case FieldType::Integer:
            if (type == QMetaType::Int && !value.isNull()) return;
            break;
        case FieldType::ShortInt:
            if (type == QMetaType::Int && !value.isNull()) {
                const int v = *static_cast<const int*>(value.constData());
                if (v == static_cast<qint8>(v)) return;
            }
            break;
        case FieldType::DateTime:
            if (type == QMetaType::QDateTime && !value.isNull()) return;
            break;
        case FieldType::Blob:
            if (type == QMetaType::QByteArray && !value.isNull()) return;
            break;
    }
    if (type == QMetaType::UnknownType) return;  // null
    value = CoerceToField(field, value);
}

// A row's original value of a field (its current one while the row holds no copy).
const QVariant& originalOf(const TDAMemRow& row, std::size_t field) {
    return row.Original.empty() ? row.Current[field] : row.Original[field];
}
}  // namespace

int TDAMemTable::FieldIndex(const QString& field) const {
    const auto& fields = data_->Table.fields;
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(field, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
    throw EDAFieldNotFound(
        QStringLiteral("Field %1 not found in table %2").arg(field, data_->Table.name));
}

std::vector<int> TDAMemTable::fieldList(const QString& fields) const {
    std::vector<int> r;
    for (const QString& name : fields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        r.push_back(FieldIndex(name.trimmed()));
    return r;
}

void TDAMemTable::LoadData(const TDATableData& data) {
    TDATableData copy;
    copy.Schema = data.Schema;
    copy.Rows = data.Rows;
    LoadData(std::move(copy));
}

void TDAMemTable::LoadData(TDATableData&& data) {
    requireBrowse("load");
    const auto& fields = data_->Table.fields;
    std::vector<int> source(fields.size(), -1);
    for (std::size_t i = 0; i < fields.size(); ++i)
        for (std::size_t j = 0; j < data.Schema.fields.size(); ++j)
            if (data.Schema.fields[j].name.compare(fields[i].name, Qt::CaseInsensitive) == 0)
                source[i] = static_cast<int>(j);
    // Fetched with this table's fields in its order (the usual case): each fetched row becomes
    // the row's values as it is, converted in place where a value is not of its field's type.
    bool inPlace = data.Schema.fields.size() == fields.size();
    for (std::size_t i = 0; inPlace && i < fields.size(); ++i)
        inPlace = source[i] == static_cast<int>(i);
    data_->Rows.clear();
    data_->Rows.reserve(data.Rows.size());
    for (std::vector<QVariant>& values : data.Rows) {
        auto row = std::make_shared<TDAMemRow>();
        row->RecId = data_->NextRecId++;
        if (inPlace) {
            row->Current = std::move(values);
            row->Current.resize(fields.size());
            for (std::size_t i = 0; i < fields.size(); ++i)
                coerceInPlace(fields[i], row->Current[i]);
        } else {
            row->Current.resize(fields.size());
            for (std::size_t i = 0; i < fields.size(); ++i)
                if (source[i] >= 0 && static_cast<std::size_t>(source[i]) < values.size())
                    row->Current[i] =
                        CoerceToField(fields[i], values[static_cast<std::size_t>(source[i])]);
        }
        row->Seq = static_cast<qint64>(data_->Rows.size()) * kSeqGap;
        data_->Rows.push_back(std::move(row));
    }
    data.Rows.clear();
    data_->Active = true;
    data_->RowsReplaced();
    cur_.reset();
    pos_ = -1;
    bof_ = true;
    eof_ = false;
    if (rules_) rules_->AfterRefresh(*this);
    notify(TDARowChange::Reloaded, nullptr);
    fire(handlers_.AfterScroll);
}

void TDAMemTable::SetRules(TDAMemTableRules* rules) {
    rules_ = rules;
    ownedRules_.reset();
    rulesId_.clear();
}

void TDAMemTable::SetBusinessRulesID(const QString& id) {
    if (id.isEmpty()) {
        SetRules(nullptr);
        return;
    }
    if (ownedRules_ && rulesId_.compare(id, Qt::CaseInsensitive) == 0) return;
    std::unique_ptr<TDADataTableRules> made =
        TDADataTableRulesRegistry::Instance().Create(id, *this);
    rules_ = made.get();
    ownedRules_ = std::move(made);
    rulesId_ = id;
}

TDAMemTableRules* TDAMemTable::Rules() const {
    return rules_;
}

void TDAMemTable::SetFieldRulesID(const QString& field, const QString& id) {
    const auto i = static_cast<std::size_t>(FieldIndex(field));
    std::unique_ptr<TDAFieldRules> made;
    if (!id.isEmpty())
        made = TDAFieldRulesRegistry::Instance().Create(id, *this, static_cast<int>(i));
    if (fieldRules_.size() < data_->Table.fields.size())
        fieldRules_.resize(data_->Table.fields.size());
    fieldRules_[i] = {id, std::move(made)};
}

QString TDAMemTable::FieldRulesID(const QString& field) const {
    const auto i = static_cast<std::size_t>(FieldIndex(field));
    return i < fieldRules_.size() ? fieldRules_[i].Id : QString();
}

TDAFieldRules* TDAMemTable::FieldRules(int field) const {
    const auto i = static_cast<std::size_t>(field);
    return field >= 0 && i < fieldRules_.size() ? fieldRules_[i].Rules.get() : nullptr;
}

void TDAMemTable::copyFieldRulesOf(const TDAMemTable& source) {
    std::vector<FieldRulesSlot> copy(source.fieldRules_.size());
    for (std::size_t i = 0; i < copy.size(); ++i)
        if (!source.fieldRules_[i].Id.isEmpty())
            copy[i] = {source.fieldRules_[i].Id,
                       TDAFieldRulesRegistry::Instance().Create(source.fieldRules_[i].Id, *this,
                                                                static_cast<int>(i))};
    fieldRules_ = std::move(copy);
}

void TDAMemTable::AddUniqueKey(const QString& fields) {
    std::vector<int> key = fieldList(fields);
    if (key.empty()) throw EDADataError(QStringLiteral("A unique key needs at least one field"));
    std::sort(key.begin(), key.end());
    key.erase(std::unique(key.begin(), key.end()), key.end());
    // Unique keys come before the indexes searches made.
    auto at = std::find_if(data_->Indexes.begin(), data_->Indexes.end(),
                           [](const TDARowIndex& ix) { return !ix.Unique; });
    data_->Indexes.insert(at, {std::move(key), true, {}});
    data_->Indexed = false;
}

bool TDAMemTable::passes(const TDAMemRow& row) const {
    if (!filtered_) return true;
    for (const FilterTerm& term : filterTerms_) {
        const auto i = static_cast<std::size_t>(term.Field);
        if (!sameValue(data_->Table.fields[i], row.Current[i], term.Value, term.CaseInsensitive))
            return false;
    }
    return true;
}

bool TDAMemTable::before(const TDAMemRow& a, const TDAMemRow& b) const {
    for (const auto& [i, desc] : sortKeys_) {
        const auto n = static_cast<std::size_t>(i);
        const int c = compareValue(data_->Table.fields[n], a.Current[n], b.Current[n]);
        if (c != 0) return desc ? c > 0 : c < 0;
    }
    return a.Seq < b.Seq;
}

int TDAMemTable::positionOf(const TDAMemRow* row) const {
    if (!row) return -1;
    auto it =
        sortKeys_.empty()
            ? std::lower_bound(view_.begin(), view_.end(), row->Seq,
                               [](const auto& r, qint64 seq) { return r->Seq < seq; })
            : std::lower_bound(view_.begin(), view_.end(), *row,
                               [this](const auto& r, const TDAMemRow& x) { return before(*r, x); });
    return it != view_.end() && it->get() == row ? static_cast<int>(it - view_.begin()) : -1;
}

void TDAMemTable::rebuild() const {
    view_.clear();
    // A filter's rows through the index of its fields when one answers; else a walk.
    std::vector<TDAMemRow*> candidates;
    std::vector<int> fields;
    std::vector<QVariant> wants;
    if (filtered_)
        for (const FilterTerm& term : filterTerms_) {
            fields.push_back(term.Field);
            wants.push_back(term.Value);
        }
    if (!fields.empty() && indexCandidates(fields, wants, candidates)) {
        TDAMemData& d = *data_;
        for (TDAMemRow* row : candidates) {
            const std::size_t at = storedAt(d, row);
            if (at < d.Rows.size() && row->State != TDARowState::rsDeleted && passes(*row))
                view_.push_back(d.Rows[at]);
        }
        std::sort(view_.begin(), view_.end(),
                  [this](const auto& a, const auto& b) { return before(*a, *b); });
        return;
    }
    for (const auto& row : data_->Rows)
        if (row->State != TDARowState::rsDeleted && passes(*row)) view_.push_back(row);
    // Storage order breaks ties, as a stable sort would.
    if (!sortKeys_.empty())
        std::sort(view_.begin(), view_.end(),
                  [this](const auto& a, const auto& b) { return before(*a, *b); });
}

bool TDAMemTable::replay() const {
    std::vector<std::shared_ptr<TDAMemRow>> touched;
    if (viewVersion_ == ~0ull || !changedSince(*data_, viewVersion_, touched)) return false;
    // Past a few changed rows per row shown, a rebuild is the cheaper way.
    if (touched.size() > 32 && touched.size() * 64 > view_.size()) return false;
    auto belongs = [this](const std::shared_ptr<TDAMemRow>& row) {
        return row->State != TDARowState::rsDeleted &&
               storedAt(*data_, row.get()) < data_->Rows.size() && passes(*row);
    };
    if (sortKeys_.empty()) {
        // Places follow the storage order, whatever the values.
        for (const auto& row : touched) {
            const int at = positionOf(row.get());
            const bool wanted = belongs(row);
            if (at >= 0 && !wanted) {
                view_.erase(view_.begin() + at);
            } else if (at < 0 && wanted) {
                auto it = std::upper_bound(view_.begin(), view_.end(), row->Seq,
                                           [](qint64 seq, const auto& r) { return seq < r->Seq; });
                view_.insert(it, row);
            }
        }
        return true;
    }
    // The changed rows out, so that the others are in order, then each in again at its place.
    view_.erase(std::remove_if(view_.begin(), view_.end(),
                               [&](const auto& r) {
                                   return std::binary_search(touched.begin(), touched.end(), r);
                               }),
                view_.end());
    for (const auto& row : touched) {
        if (!belongs(row)) continue;
        auto it =
            std::upper_bound(view_.begin(), view_.end(), *row,
                             [this](const TDAMemRow& x, const auto& r) { return before(x, *r); });
        view_.insert(it, row);
    }
    return true;
}

void TDAMemTable::refresh() const {
    if (viewVersion_ == data_->Version) return;
    if (!replay()) rebuild();
    viewVersion_ = data_->Version;
    const int at = positionOf(cur_.get());
    if (at >= 0) {
        pos_ = at;
    } else if (view_.empty()) {
        pos_ = -1;
        cur_.reset();
    } else {
        // The current row went (deleted or filtered out): the row now at its place follows.
        pos_ = std::clamp(pos_, 0, static_cast<int>(view_.size()) - 1);
        cur_ = view_[static_cast<std::size_t>(pos_)];
    }
}

TDAMemRow* TDAMemTable::current() const {
    refresh();
    return cur_.get();
}

void TDAMemTable::requireBrowse(const char* op) const {
    if (state_ != TDATableState::dsBrowse)
        throw EDADataError(QStringLiteral("Cannot %1 table %2 while a row is being edited")
                               .arg(QLatin1String(op), data_->Table.name));
}

void TDAMemTable::First() {
    Post();
    const TDAMemRow* before = current();
    refresh();
    pos_ = view_.empty() ? -1 : 0;
    cur_ = view_.empty() ? nullptr : view_.front();
    bof_ = true;
    eof_ = false;
    scrolledFrom(before);
}

void TDAMemTable::Last() {
    Post();
    const TDAMemRow* before = current();
    refresh();
    pos_ = static_cast<int>(view_.size()) - 1;
    cur_ = view_.empty() ? nullptr : view_.back();
    bof_ = false;
    eof_ = true;
    scrolledFrom(before);
}

void TDAMemTable::Next() {
    Post();
    const TDAMemRow* before = current();
    refresh();
    if (pos_ + 1 < static_cast<int>(view_.size())) {
        cur_ = view_[static_cast<std::size_t>(++pos_)];
        bof_ = eof_ = false;
    } else {
        eof_ = true;
    }
    scrolledFrom(before);
}

void TDAMemTable::Prior() {
    Post();
    const TDAMemRow* before = current();
    refresh();
    if (pos_ > 0) {
        cur_ = view_[static_cast<std::size_t>(--pos_)];
        bof_ = eof_ = false;
    } else {
        bof_ = true;
    }
    scrolledFrom(before);
}

bool TDAMemTable::Eof() const {
    refresh();
    return view_.empty() || eof_;
}

bool TDAMemTable::Bof() const {
    refresh();
    return view_.empty() || bof_;
}

bool TDAMemTable::IsEmpty() const {
    refresh();
    return view_.empty();
}

int TDAMemTable::RecordCount() const {
    refresh();
    return static_cast<int>(view_.size());
}

int TDAMemTable::RecNo() const {
    refresh();
    return pos_ + 1;
}

void TDAMemTable::SetRecNo(int recNo) {
    Post();
    const TDAMemRow* before = current();
    if (view_.empty()) return;
    pos_ = std::clamp(recNo, 1, static_cast<int>(view_.size())) - 1;
    cur_ = view_[static_cast<std::size_t>(pos_)];
    bof_ = eof_ = false;
    scrolledFrom(before);
}

TDARowState TDAMemTable::RowState() const {
    if (state_ == TDATableState::dsInsert) return TDARowState::rsInserted;
    TDAMemRow* row = current();
    return row ? row->State : TDARowState::rsUnchanged;
}

QVariant TDAMemTable::Value(int field) const {
    if (field < 0 || static_cast<std::size_t>(field) >= data_->Table.fields.size())
        throw EDAFieldNotFound(
            QStringLiteral("Field %1 not found in table %2").arg(field).arg(data_->Table.name));
    if (state_ != TDATableState::dsBrowse) return buffer_[static_cast<std::size_t>(field)];
    TDAMemRow* row = current();
    return row ? row->Current[static_cast<std::size_t>(field)] : QVariant();
}

QVariant TDAMemTable::OldValue(const QString& field) const {
    int i = FieldIndex(field);
    if (state_ == TDATableState::dsInsert) return {};
    TDAMemRow* row = current();
    if (!row || row->State == TDARowState::rsInserted) return {};
    return originalOf(*row, static_cast<std::size_t>(i));
}

void TDAMemTable::SetValue(int field, const QVariant& value) {
    if (state_ == TDATableState::dsBrowse)
        throw EDADataError(
            QStringLiteral("Table %1 is not in edit or insert mode").arg(data_->Table.name));
    Value(field);  // range check
    TDAFieldRules* fieldRules = FieldRules(field);
    QVariant coerced = CoerceToField(data_->Table.fields[static_cast<std::size_t>(field)], value);
    if (fieldRules) fieldRules->OnValidate(*this, field, coerced);
    QVariant& slot = buffer_[static_cast<std::size_t>(field)];
    QVariant before = slot;
    slot = std::move(coerced);
    if (isNull(before) == isNull(slot) && before == slot) return;
    if (fieldRules) fieldRules->OnChange(*this, field);
    if (rules_) rules_->OnFieldChange(*this, field, before);
    const QVariant after = slot;
    for (const auto& h : handlers_.OnFieldChange)
        if (h) h(*this, field, before, after);
}

void TDAMemTable::writeDefaults(std::vector<QVariant>& values) const {
    for (std::size_t i = 0; i < values.size(); ++i)
        if (isNull(values[i]) && !isNull(data_->Defaults[i])) values[i] = data_->Defaults[i];
}

void TDAMemTable::beginNew(bool append) {
    requireActive("add a row to");
    Post();
    if (rules_) rules_->BeforeInsert(*this);
    refresh();
    insertBefore_ = append ? nullptr : cur_;
    appending_ = append;
    buffer_.assign(data_->Table.fields.size(), QVariant());
    writeDefaults(buffer_);
    state_ = TDATableState::dsInsert;
    try {
        if (rules_) rules_->OnNewRecord(*this);
        if (rules_) rules_->AfterInsert(*this);
    } catch (...) {
        discard();
        throw;
    }
    fire(handlers_.AfterInsert);
}

void TDAMemTable::Append() {
    beginNew(true);
}

void TDAMemTable::Insert() {
    beginNew(false);
}

void TDAMemTable::Edit() {
    if (state_ != TDATableState::dsBrowse) return;
    TDAMemRow* row = current();
    if (!row) {
        Append();
        return;
    }
    if (rules_) rules_->BeforeEdit(*this);
    buffer_ = row->Current;
    editRow_ = cur_;
    state_ = TDATableState::dsEdit;
    if (rules_) rules_->AfterEdit(*this);
    fire(handlers_.AfterEdit);
}

void TDAMemTable::checkKeys(const std::vector<QVariant>& values, const TDAMemRow* self) const {
    ensureIndexed(*data_);
    for (const TDARowIndex& ix : data_->Indexes) {
        if (!ix.Unique) continue;
        // A key with a null part is not checked (the server fills it).
        const std::optional<QString> text = rowKeyText(data_->Table, ix.Fields, values);
        if (!text) continue;
        ix.Rows.forEach(*text, [&](const TDAMemRow* row) {
            if (row == self || row->State == TDARowState::rsDeleted) return;
            bool same = std::all_of(ix.Fields.begin(), ix.Fields.end(), [&](int i) {
                auto n = static_cast<std::size_t>(i);
                return sameValue(data_->Table.fields[n], row->Current[n], values[n], true);
            });
            if (same) {
                QStringList names;
                for (int i : ix.Fields)
                    names << data_->Table.fields[static_cast<std::size_t>(i)].name;
                throw EDADataError(QStringLiteral("Key violation: table %1 already holds a row "
                                                  "with these values of %2")
                                       .arg(data_->Table.name, names.join(QLatin1Char(';'))));
            }
        });
    }
}

void TDAMemTable::Post() {
    if (state_ == TDATableState::dsBrowse) return;
    const TDAMemRow* before = cur_.get();
    const bool inserting = state_ == TDATableState::dsInsert;
    writeDefaults(buffer_);
    if (rules_) rules_->BeforePost(*this);
    checkRequired(buffer_);
    TDAMemData& d = *data_;
    if (state_ == TDATableState::dsInsert) {
        checkKeys(buffer_, nullptr);
        auto row = std::make_shared<TDAMemRow>();
        row->RecId = d.NextRecId++;
        row->State = TDARowState::rsInserted;
        // A new row has no old values to keep (they read as null): no copy of the row is made.
        row->Current = std::move(buffer_);
        row->ChangeOrder = ++d.ChangeSeq;
        // Its place in storage order: at the end, or before the row it was inserted at (at the
        // end when that one is gone), between the two neighbours' places.
        auto& rows = d.Rows;
        std::size_t at = appending_ ? rows.size() : storedAt(d, insertBefore_.get());
        if (at == rows.size()) {
            row->Seq = rows.empty() ? 0 : rows.back()->Seq + kSeqGap;
        } else {
            if (at > 0 && rows[at]->Seq - rows[at - 1]->Seq < 2) renumber(d);
            const qint64 hi = rows[at]->Seq;
            const qint64 lo = at > 0 ? rows[at - 1]->Seq : hi - 2 * kSeqGap;
            row->Seq = lo + (hi - lo) / 2;
        }
        rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(at), row);
        indexRow(d, *row);
        cur_ = row;
    } else {
        // Another cursor may have deleted the row meanwhile; its values must not land elsewhere.
        TDAMemRow* row = editRow_.get();
        if (!row || row->State == TDARowState::rsDeleted || storedAt(d, row) == d.Rows.size())
            throw EDADataError(
                QStringLiteral("The row being edited in table %1 was deleted").arg(d.Table.name));
        checkKeys(buffer_, row);
        if (row->State == TDARowState::rsUnchanged) {
            row->State = TDARowState::rsModified;
            row->ChangeOrder = ++d.ChangeSeq;
        }
        unindexRow(d, *row);
        // The values as fetched, kept from the first change on (a row not yet sent has none).
        if (row->Original.empty() && row->State != TDARowState::rsInserted)
            row->Original = std::move(row->Current);
        row->Current = std::move(buffer_);
        indexRow(d, *row);
        cur_ = editRow_;
    }
    d.RowChanged(cur_);
    state_ = TDATableState::dsBrowse;
    buffer_.clear();
    insertBefore_.reset();
    const std::shared_ptr<TDAMemRow> posted = cur_;
    editRow_.reset();
    notify(inserting ? TDARowChange::Inserted : TDARowChange::Modified, posted);
    if (rules_) rules_->AfterPost(*this);
    fire(handlers_.AfterPost);
    scrolledFrom(before);
}

void TDAMemTable::Cancel() {
    if (state_ == TDATableState::dsBrowse) return;
    if (rules_) rules_->BeforeCancel(*this);
    discard();
    if (rules_) rules_->AfterCancel(*this);
}

void TDAMemTable::discard() {
    state_ = TDATableState::dsBrowse;
    buffer_.clear();
    insertBefore_.reset();
    editRow_.reset();
}

void TDAMemTable::Delete() {
    if (state_ == TDATableState::dsInsert) {
        Cancel();
        return;
    }
    discard();
    TDAMemRow* row = current();
    if (!row)
        throw EDADataError(
            QStringLiteral("Cannot delete from table %1: it is empty").arg(data_->Table.name));
    if (rules_) rules_->BeforeDelete(*this);
    const std::shared_ptr<TDAMemRow> gone = cur_;
    TDAMemData& d = *data_;
    ensureIndexed(d);
    unindexRow(d, *row);
    if (row->State == TDARowState::rsInserted) {
        const std::size_t at = storedAt(d, row);
        if (at < d.Rows.size()) d.Rows.erase(d.Rows.begin() + static_cast<std::ptrdiff_t>(at));
    } else {
        row->State = TDARowState::rsDeleted;
        row->ChangeOrder = ++d.ChangeSeq;
    }
    d.RowChanged(gone);
    refresh();
    notify(TDARowChange::Deleted, gone);
    if (rules_) rules_->AfterDelete(*this);
    fire(handlers_.AfterDelete);
    scrolledFrom(gone.get());
}

std::vector<QVariant> TDAMemTable::searchValues(const std::vector<int>& fields,
                                                const QVariantList& values) const {
    if (fields.size() != static_cast<std::size_t>(values.size()))
        throw EDADataError(
            QStringLiteral("Search on table %1 needs one value per field").arg(data_->Table.name));
    // The searched values in the fields' types, once for the whole search.
    std::vector<QVariant> wants;
    wants.reserve(fields.size());
    for (std::size_t k = 0; k < fields.size(); ++k)
        wants.push_back(CoerceToField(data_->Table.fields[static_cast<std::size_t>(fields[k])],
                                      values[static_cast<qsizetype>(k)]));
    return wants;
}

bool TDAMemTable::matches(const TDAMemRow& row, const std::vector<int>& fields,
                          const std::vector<QVariant>& wants, TDALocateOptions options) const {
    const Qt::CaseSensitivity cs =
        options.CaseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (std::size_t k = 0; k < fields.size(); ++k) {
        auto i = static_cast<std::size_t>(fields[k]);
        const FieldDef& f = data_->Table.fields[i];
        const QVariant& have = row.Current[i];
        const QVariant& want = wants[k];
        const bool match = options.PartialKey && isText(f) && !isNull(have) && !isNull(want)
                               ? have.toString().startsWith(want.toString(), cs)
                               : sameValue(f, have, want, options.CaseInsensitive);
        if (!match) return false;
    }
    return true;
}

bool TDAMemTable::indexCandidates(const std::vector<int>& fields,
                                  const std::vector<QVariant>& wants,
                                  std::vector<TDAMemRow*>& out) const {
    TDAMemData& d = *data_;
    const int chosen = indexOver(d, fields);
    if (chosen < 0) return false;
    ensureIndexed(d);
    const TDARowIndex& ix = d.Indexes[static_cast<std::size_t>(chosen)];
    const std::optional<QString> text = keyText(d.Table, ix.Fields, [&](int i) -> const QVariant& {
        return wants[static_cast<std::size_t>(std::find(fields.begin(), fields.end(), i) -
                                              fields.begin())];
    });
    // A null part: the index holds no such rows.
    if (!text) return false;
    out.clear();
    ix.Rows.forEach(*text, [&](TDAMemRow* row) { out.push_back(row); });
    return true;
}

int TDAMemTable::findVisible(const std::vector<int>& fields, const QVariantList& values,
                             TDALocateOptions options) const {
    const std::vector<QVariant> wants = searchValues(fields, values);
    refresh();
    std::vector<TDAMemRow*> candidates;
    // Many rows sharing the value: the walk stops at the first, likely soon.
    if (!options.PartialKey && indexCandidates(fields, wants, candidates) &&
        candidates.size() * 4 <= view_.size() + 64) {
        int first = -1;
        for (const TDAMemRow* row : candidates) {
            if (!matches(*row, fields, wants, options)) continue;
            const int at = positionOf(row);
            if (at >= 0 && (first < 0 || at < first)) first = at;
        }
        return first;
    }
    for (std::size_t r = 0; r < view_.size(); ++r)
        if (matches(*view_[r], fields, wants, options)) return static_cast<int>(r);
    return -1;
}

std::vector<std::shared_ptr<const TDAMemRow>> TDAMemTable::FindAll(const QString& fields,
                                                                   const QVariantList& values,
                                                                   TDALocateOptions options) const {
    const std::vector<int> list = fieldList(fields);
    const std::vector<QVariant> wants = searchValues(list, values);
    refresh();
    std::vector<int> found;
    std::vector<TDAMemRow*> candidates;
    if (!options.PartialKey && indexCandidates(list, wants, candidates)) {
        for (const TDAMemRow* row : candidates) {
            if (!matches(*row, list, wants, options)) continue;
            const int at = positionOf(row);
            if (at >= 0) found.push_back(at);
        }
        std::sort(found.begin(), found.end());
    } else {
        for (std::size_t r = 0; r < view_.size(); ++r)
            if (matches(*view_[r], list, wants, options)) found.push_back(static_cast<int>(r));
    }
    std::vector<std::shared_ptr<const TDAMemRow>> result;
    result.reserve(found.size());
    for (int at : found) result.push_back(view_[static_cast<std::size_t>(at)]);
    return result;
}

bool TDAMemTable::Locate(const QString& fields, const QVariantList& values,
                         TDALocateOptions options) {
    std::vector<int> list = fieldList(fields);
    Post();
    int r = findVisible(list, values, options);
    if (r < 0) return false;
    const TDAMemRow* before = cur_.get();
    pos_ = r;
    cur_ = view_[static_cast<std::size_t>(r)];
    bof_ = eof_ = false;
    scrolledFrom(before);
    return true;
}

QVariant TDAMemTable::Lookup(const QString& keyFields, const QVariantList& keyValues,
                             const QString& resultFields) const {
    std::vector<int> result = fieldList(resultFields);
    int r = findVisible(fieldList(keyFields), keyValues, {});
    if (r < 0) return {};
    const auto& values = view_[static_cast<std::size_t>(r)]->Current;
    if (result.size() == 1) return values[static_cast<std::size_t>(result[0])];
    QVariantList list;
    for (int i : result) list << values[static_cast<std::size_t>(i)];
    return list;
}

void TDAMemTable::SetFilter(std::vector<TDAFieldFilter> filter) {
    std::vector<FilterTerm> terms;
    for (const TDAFieldFilter& term : filter) {
        const int i = FieldIndex(term.Field);
        terms.push_back(
            {i, CoerceToField(data_->Table.fields[static_cast<std::size_t>(i)], term.Value),
             term.CaseInsensitive});
    }
    Post();
    if (sameFilter(filter_, filter)) return;
    filter_ = std::move(filter);
    filterTerms_ = std::move(terms);
    viewVersion_ = ~0ull;
}

void TDAMemTable::SetFiltered(bool filtered) {
    Post();
    if (filtered_ == filtered) return;
    filtered_ = filtered;
    viewVersion_ = ~0ull;
}

void TDAMemTable::SetSort(std::vector<TDASortField> sort) {
    std::vector<std::pair<int, bool>> keys;
    for (const TDASortField& s : sort) keys.emplace_back(FieldIndex(s.Field), s.Descending);
    Post();
    if (sameSort(sort_, sort)) return;
    sort_ = std::move(sort);
    sortKeys_ = std::move(keys);
    viewVersion_ = ~0ull;
}

bool TDAMemTable::HasPendingChanges() const {
    return std::any_of(data_->Rows.begin(), data_->Rows.end(),
                       [](const auto& r) { return r->State != TDARowState::rsUnchanged; });
}

TDADelta TDAMemTable::BuildDelta() const {
    TDADelta delta;
    delta.TableName = data_->Table.name;
    for (const FieldDef& f : data_->Table.fields) delta.FieldNames << f.name;
    std::vector<TDAMemRow*> pending;
    for (const auto& r : data_->Rows)
        if (r->State != TDARowState::rsUnchanged) pending.push_back(r.get());
    std::stable_sort(pending.begin(), pending.end(),
                     [](auto* a, auto* b) { return a->ChangeOrder < b->ChangeOrder; });
    for (TDAMemRow* row : pending) {
        TDADeltaChangeType type =
            row->State == TDARowState::rsInserted   ? TDADeltaChangeType::ctInsert
            : row->State == TDARowState::rsModified ? TDADeltaChangeType::ctUpdate
                                                    : TDADeltaChangeType::ctDelete;
        TDADeltaChange& change = delta.Add(type, row->RecId);
        for (std::size_t i = 0; i < row->Current.size(); ++i) {
            if (type != TDADeltaChangeType::ctInsert) change.Old(i) = {true, originalOf(*row, i)};
            // An update carries new values for the fields it changed only, so that it never
            // writes back what another session changed meanwhile.
            if (type == TDADeltaChangeType::ctInsert ||
                (type == TDADeltaChangeType::ctUpdate && row->Current[i] != originalOf(*row, i)))
                change.New(i) = {true, row->Current[i]};
        }
    }
    return delta;
}

std::vector<TDARefusedChange> TDAMemTable::ApplyAnswer(const TDADelta& answer) {
    if (answer.TableName.compare(data_->Table.name, Qt::CaseInsensitive) != 0)
        throw EDADataError(QStringLiteral("The answer for table %1 was applied to table %2")
                               .arg(answer.TableName, data_->Table.name));
    std::vector<int> fields;
    for (const QString& name : answer.FieldNames) fields.push_back(FieldIndex(name));
    std::vector<TDARefusedChange> refused;
    std::vector<std::shared_ptr<TDAMemRow>> refreshed;
    auto& rows = data_->Rows;
    // The changed rows by record id: ids count up from 1 as rows are made, so the answer to a
    // large save (its rows in that order) walks this in memory order, where a hash of 100,000
    // rows was reached at random.
    std::vector<std::shared_ptr<TDAMemRow>> pending(
        static_cast<std::size_t>(std::max(data_->NextRecId, 0)));
    for (const auto& r : rows)
        if (r->State != TDARowState::rsUnchanged && r->RecId >= 0 &&
            static_cast<std::size_t>(r->RecId) < pending.size())
            pending[static_cast<std::size_t>(r->RecId)] = r;
    QSet<const TDAMemRow*> gone;
    for (const TDADeltaChange& change : answer.Changes) {
        const auto at = static_cast<std::size_t>(change.RecId());
        if (change.RecId() < 0 || at >= pending.size() || !pending[at]) continue;
        if (change.Status() == TDAChangeStatus::csFailed) {
            refused.push_back(
                {data_->Table.name, change.RecId(), change.ChangeType(), change.Message()});
            continue;
        }
        if (change.Status() != TDAChangeStatus::csResolved) continue;
        const std::shared_ptr<TDAMemRow> found = std::move(pending[at]);
        TDAMemRow& row = *found;
        if (row.State == TDARowState::rsDeleted) {
            gone.insert(&row);
            continue;
        }
        // Only the fields the answer carries can change: compared one by one, the row is not
        // copied whole.
        bool changed = false;
        for (std::size_t k = 0; k < fields.size(); ++k)
            if (change.New(k).present) {
                auto i = static_cast<std::size_t>(fields[k]);
                QVariant value = CoerceToField(data_->Table.fields[i], change.New(k).value);
                if (!changed && value != row.Current[i]) changed = true;
                row.Current[i] = std::move(value);
            }
        row.Original.clear();  // the current values again
        row.State = TDARowState::rsUnchanged;
        row.ChangeOrder = 0;
        if (changed) refreshed.push_back(found);
    }
    if (!gone.isEmpty())
        rows.erase(std::remove_if(rows.begin(), rows.end(),
                                  [&](const auto& r) { return gone.contains(r.get()); }),
                   rows.end());
    data_->RowsReplaced();
    for (const auto& row : refreshed) notify(TDARowChange::Modified, row);
    if (rules_) rules_->AfterMergeDelta(*this);
    return refused;
}

std::vector<TDADelta> PendingDeltas(const std::vector<TDAMemTable*>& tables) {
    std::vector<TDADelta> deltas;
    // Room for all at once: a vector of deltas that grows copies the ones it holds, every change
    // of them (a delta's changes cannot be moved without the risk of a throw).
    deltas.reserve(tables.size());
    for (TDAMemTable* t : tables)
        if (t->HasPendingChanges()) deltas.push_back(t->BuildDelta());
    return deltas;
}

std::vector<TDARefusedChange> ApplyAnswers(const std::vector<TDAMemTable*>& tables,
                                           const std::vector<TDADelta>& answers) {
    std::vector<TDARefusedChange> refused;
    for (const TDADelta& answer : answers) {
        auto it = std::find_if(tables.begin(), tables.end(), [&](TDAMemTable* t) {
            return t->Table().name.compare(answer.TableName, Qt::CaseInsensitive) == 0;
        });
        if (it == tables.end())
            throw EDADataError(
                QStringLiteral("The answer names an unknown table %1").arg(answer.TableName));
        std::vector<TDARefusedChange> r = (*it)->ApplyAnswer(answer);
        refused.insert(refused.end(), r.begin(), r.end());
    }
    return refused;
}

}  // namespace fxn::dataset
