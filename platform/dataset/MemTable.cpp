// In-memory tables of the client.
#include "platform/dataset/MemTable.h"

#include <atomic>

#include "platform/dataset/DataTableRules.h"

#include <algorithm>
#include <QMultiHash>

namespace fxn::dataset {

// Row versions are unique across every table of the process, so that a version names one state
// of one table's rows.
static quint64 NextDataVersion() {
    static std::atomic<quint64> last{0};
    return ++last;
}

struct TDAMemData {
    TableDef Table;
    std::vector<QVariant> Defaults;                // per field; invalid = none
    std::vector<std::shared_ptr<TDAMemRow>> Rows;  // storage order, deleted rows included
    std::vector<std::vector<int>> UniqueKeys;
    int NextRecId = 1;
    quint64 Version = NextDataVersion();  // a new one at every change of the rows
    quint64 ChangeSeq = 0;
    bool Active = true;
    std::vector<std::pair<int, TDARowObserver>> Observers;
    int NextObserverId = 1;
    // Per unique key, the rows by the folded text of their key values, valid while
    // IndexedVersion equals Version. Entries are candidates: a check compares the row's current
    // values, so an entry left from an earlier value of an edited row matches nothing.
    std::vector<QMultiHash<QString, TDAMemRow*>> KeyIndexes;
    quint64 IndexedVersion = ~0ull;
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
    if (!key.empty()) data_->UniqueKeys.push_back(key);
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
    filtered_ = false;
    sort_.clear();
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

bool TDAMemTable::Active() const {
    return data_->Active;
}

void TDAMemTable::Close() {
    discard();
    const TDAMemRow* before = cur_.get();
    data_->Rows.clear();
    data_->Active = false;
    data_->Version = NextDataVersion();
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
        if (std::none_of(now.begin(), now.end(), [&](const auto& o) { return o.first == id; }))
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
    list.erase(
        std::remove_if(list.begin(), list.end(), [&](const auto& o) { return o.first == id; }),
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
    requireBrowse("load");
    const auto& fields = data_->Table.fields;
    std::vector<int> source(fields.size(), -1);
    for (std::size_t i = 0; i < fields.size(); ++i)
        for (std::size_t j = 0; j < data.Schema.fields.size(); ++j)
            if (data.Schema.fields[j].name.compare(fields[i].name, Qt::CaseInsensitive) == 0)
                source[i] = static_cast<int>(j);
    data_->Rows.clear();
    for (const auto& values : data.Rows) {
        auto row = std::make_shared<TDAMemRow>();
        row->RecId = data_->NextRecId++;
        row->Current.resize(fields.size());
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (source[i] >= 0 && static_cast<std::size_t>(source[i]) < values.size())
                row->Current[i] =
                    CoerceToField(fields[i], values[static_cast<std::size_t>(source[i])]);
        row->Original = row->Current;
        data_->Rows.push_back(std::move(row));
    }
    data_->Active = true;
    data_->Version = NextDataVersion();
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
    data_->UniqueKeys.push_back(std::move(key));
    data_->IndexedVersion = ~0ull;
}

bool TDAMemTable::passes(const TDAMemRow& row) const {
    if (!filtered_) return true;
    for (const TDAFieldFilter& term : filter_) {
        int i = FieldIndex(term.Field);
        const FieldDef& f = data_->Table.fields[static_cast<std::size_t>(i)];
        if (!sameValue(f, row.Current[static_cast<std::size_t>(i)], CoerceToField(f, term.Value),
                       term.CaseInsensitive))
            return false;
    }
    return true;
}

void TDAMemTable::refresh() const {
    if (viewVersion_ == data_->Version) return;
    view_.clear();
    for (const auto& row : data_->Rows)
        if (row->State != TDARowState::rsDeleted && passes(*row)) view_.push_back(row);
    if (!sort_.empty()) {
        std::vector<std::pair<int, bool>> keys;
        for (const TDASortField& s : sort_) keys.emplace_back(FieldIndex(s.Field), s.Descending);
        std::stable_sort(view_.begin(), view_.end(), [&](const auto& a, const auto& b) {
            for (const auto& [i, desc] : keys) {
                int c = compareValue(data_->Table.fields[static_cast<std::size_t>(i)],
                                     a->Current[static_cast<std::size_t>(i)],
                                     b->Current[static_cast<std::size_t>(i)]);
                if (c != 0) return desc ? c > 0 : c < 0;
            }
            return false;
        });
    }
    viewVersion_ = data_->Version;
    auto found = cur_ ? std::find(view_.begin(), view_.end(), cur_) : view_.end();
    if (found != view_.end()) {
        pos_ = static_cast<int>(found - view_.begin());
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
    return row->Original[static_cast<std::size_t>(i)];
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

namespace {

// The text a key's values are indexed under: equal keys (text compared without regard to case)
// give equal texts. Empty when a part is null: such keys are not checked.
QString keyText(const TableDef& table, const std::vector<int>& key,
                const std::vector<QVariant>& values) {
    QString text;
    for (int i : key) {
        const auto n = static_cast<std::size_t>(i);
        if (isNull(values[n])) return {};
        text +=
            isText(table.fields[n]) ? values[n].toString().toCaseFolded() : values[n].toString();
        text += QChar(0x1F);
    }
    return text;
}

}  // namespace

void TDAMemTable::indexKeys(TDAMemRow& row) const {
    for (std::size_t k = 0; k < data_->UniqueKeys.size(); ++k) {
        const QString text = keyText(data_->Table, data_->UniqueKeys[k], row.Current);
        if (!text.isEmpty()) data_->KeyIndexes[k].insert(text, &row);
    }
}

void TDAMemTable::checkKeys(const std::vector<QVariant>& values, const TDAMemRow* self) const {
    if (data_->IndexedVersion != data_->Version) {
        data_->KeyIndexes.assign(data_->UniqueKeys.size(), {});
        for (const auto& row : data_->Rows)
            if (row->State != TDARowState::rsDeleted) indexKeys(*row);
        data_->IndexedVersion = data_->Version;
    }
    for (std::size_t k = 0; k < data_->UniqueKeys.size(); ++k) {
        const std::vector<int>& key = data_->UniqueKeys[k];
        // A key with a null part is not checked (the server fills it).
        const QString text = keyText(data_->Table, key, values);
        if (text.isEmpty()) continue;
        const QMultiHash<QString, TDAMemRow*>& index = data_->KeyIndexes[k];
        for (auto it = index.constFind(text); it != index.cend() && it.key() == text; ++it) {
            const TDAMemRow* row = it.value();
            if (row == self || row->State == TDARowState::rsDeleted) continue;
            bool same = std::all_of(key.begin(), key.end(), [&](int i) {
                auto n = static_cast<std::size_t>(i);
                return sameValue(data_->Table.fields[n], row->Current[n], values[n], true);
            });
            if (same) {
                QStringList names;
                for (int i : key) names << data_->Table.fields[static_cast<std::size_t>(i)].name;
                throw EDADataError(QStringLiteral("Key violation: table %1 already holds a row "
                                                  "with these values of %2")
                                       .arg(data_->Table.name, names.join(QLatin1Char(';'))));
            }
        }
    }
}

void TDAMemTable::Post() {
    if (state_ == TDATableState::dsBrowse) return;
    const TDAMemRow* before = cur_.get();
    const bool inserting = state_ == TDATableState::dsInsert;
    writeDefaults(buffer_);
    if (rules_) rules_->BeforePost(*this);
    checkRequired(buffer_);
    if (state_ == TDATableState::dsInsert) {
        checkKeys(buffer_, nullptr);
        auto row = std::make_shared<TDAMemRow>();
        row->RecId = data_->NextRecId++;
        row->State = TDARowState::rsInserted;
        row->Current = buffer_;
        row->Original.assign(buffer_.size(), QVariant());
        row->ChangeOrder = ++data_->ChangeSeq;
        auto& rows = data_->Rows;
        auto at = appending_ || !insertBefore_ ? rows.end()
                                               : std::find(rows.begin(), rows.end(), insertBefore_);
        rows.insert(at, row);
        cur_ = row;
    } else {
        // Another cursor may have deleted the row meanwhile; its values must not land elsewhere.
        TDAMemRow* row = editRow_.get();
        const auto& rows = data_->Rows;
        if (!row || row->State == TDARowState::rsDeleted ||
            std::find(rows.begin(), rows.end(), editRow_) == rows.end())
            throw EDADataError(QStringLiteral("The row being edited in table %1 was deleted")
                                   .arg(data_->Table.name));
        checkKeys(buffer_, row);
        if (row->State == TDARowState::rsUnchanged) {
            row->State = TDARowState::rsModified;
            row->ChangeOrder = ++data_->ChangeSeq;
        }
        row->Current = buffer_;
        cur_ = editRow_;
    }
    // The key check above brought the index up to date; only the posted row changed since.
    const bool indexed = data_->IndexedVersion == data_->Version;
    data_->Version = NextDataVersion();
    if (indexed && cur_) {
        indexKeys(*cur_);
        data_->IndexedVersion = data_->Version;
    }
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
    if (row->State == TDARowState::rsInserted) {
        auto& rows = data_->Rows;
        rows.erase(std::find(rows.begin(), rows.end(), cur_));
    } else {
        row->State = TDARowState::rsDeleted;
        row->ChangeOrder = ++data_->ChangeSeq;
    }
    data_->Version = NextDataVersion();
    refresh();
    notify(TDARowChange::Deleted, gone);
    if (rules_) rules_->AfterDelete(*this);
    fire(handlers_.AfterDelete);
    scrolledFrom(gone.get());
}

int TDAMemTable::findVisible(const std::vector<int>& fields, const QVariantList& values,
                             TDALocateOptions options) const {
    if (fields.size() != static_cast<std::size_t>(values.size()))
        throw EDADataError(
            QStringLiteral("Search on table %1 needs one value per field").arg(data_->Table.name));
    refresh();
    Qt::CaseSensitivity cs = options.CaseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    // The searched values in the fields' types, once for the whole walk.
    std::vector<QVariant> wants;
    wants.reserve(fields.size());
    for (std::size_t k = 0; k < fields.size(); ++k)
        wants.push_back(CoerceToField(data_->Table.fields[static_cast<std::size_t>(fields[k])],
                                      values[static_cast<qsizetype>(k)]));
    for (std::size_t r = 0; r < view_.size(); ++r) {
        bool match = true;
        for (std::size_t k = 0; k < fields.size() && match; ++k) {
            auto i = static_cast<std::size_t>(fields[k]);
            const FieldDef& f = data_->Table.fields[i];
            const QVariant& have = view_[r]->Current[i];
            const QVariant& want = wants[k];
            if (options.PartialKey && isText(f) && !isNull(have) && !isNull(want))
                match = have.toString().startsWith(want.toString(), cs);
            else
                match = sameValue(f, have, want, options.CaseInsensitive);
        }
        if (match) return static_cast<int>(r);
    }
    return -1;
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
    for (const TDAFieldFilter& term : filter) FieldIndex(term.Field);
    Post();
    filter_ = std::move(filter);
    viewVersion_ = ~0ull;
}

void TDAMemTable::SetFiltered(bool filtered) {
    Post();
    filtered_ = filtered;
    viewVersion_ = ~0ull;
}

void TDAMemTable::SetSort(std::vector<TDASortField> sort) {
    for (const TDASortField& s : sort) FieldIndex(s.Field);
    Post();
    sort_ = std::move(sort);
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
            if (type != TDADeltaChangeType::ctInsert) change.Old(i) = {true, row->Original[i]};
            if (type != TDADeltaChangeType::ctDelete) change.New(i) = {true, row->Current[i]};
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
    for (const TDADeltaChange& change : answer.Changes) {
        auto it = std::find_if(rows.begin(), rows.end(), [&](const auto& r) {
            return r->RecId == change.RecId() && r->State != TDARowState::rsUnchanged;
        });
        if (it == rows.end()) continue;
        if (change.Status() == TDAChangeStatus::csFailed) {
            refused.push_back(
                {data_->Table.name, change.RecId(), change.ChangeType(), change.Message()});
            continue;
        }
        if (change.Status() != TDAChangeStatus::csResolved) continue;
        TDAMemRow& row = **it;
        if (row.State == TDARowState::rsDeleted) {
            rows.erase(it);
            continue;
        }
        const std::vector<QVariant> sent = row.Current;
        for (std::size_t k = 0; k < fields.size(); ++k)
            if (change.New(k).present) {
                auto i = static_cast<std::size_t>(fields[k]);
                row.Current[i] = CoerceToField(data_->Table.fields[i], change.New(k).value);
            }
        const bool changed = row.Current != sent;
        row.Original = row.Current;
        row.State = TDARowState::rsUnchanged;
        row.ChangeOrder = 0;
        if (changed) refreshed.push_back(*it);
    }
    data_->Version = NextDataVersion();
    for (const auto& row : refreshed) notify(TDARowChange::Modified, row);
    if (rules_) rules_->AfterMergeDelta(*this);
    return refused;
}

std::vector<TDADelta> PendingDeltas(const std::vector<TDAMemTable*>& tables) {
    std::vector<TDADelta> deltas;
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
