// The change-reporting content stream of the typed table interfaces and the program's typed
// table wrappers.
#include "data/Fxn.Schemas.Fxn5.Base.h"

namespace fxn::data {

// Holds blob contents in a byte stream with a change callback, and forwards the wrappers' table
// operations and column access to one in-memory table. Macros generate a constructor per table
// that first compares the table's columns with the expected ones, because accessors address fields
// by number, and then ties each blob stream to its field. Asking for a blob loads the current
// row's bytes into its stream; changing the stream calls back and stores the whole contents in the
// field, provided the table is in edit or insert state. Registration hands over factories, so
// wrappers are built later, one per table.
void TFxnContentStream::SetPosition(qint64 aPosition) {
    // The end itself is a valid position, where Write appends: with ten bytes, 12 becomes 10 and
    // -3 becomes 0.
    position_ = qBound<qint64>(0, aPosition, bytes_.size());
}

QByteArray TFxnContentStream::Read(qint64 aCount) {
    if (aCount <= 0 || position_ >= bytes_.size()) return {};
    QByteArray out = bytes_.mid(position_, aCount);
    position_ += out.size();
    return out;
}

void TFxnContentStream::Write(const QByteArray& aBytes) {
    if (aBytes.isEmpty()) return;
    const qint64 end = position_ + aBytes.size();
    // Grows but never shrinks, and must precede the copy so that the target range exists. With 5
    // bytes and position 3, writing 4 bytes resizes to 7, while writing 1 byte overwrites in place
    // and the size stays 5.
    if (end > bytes_.size()) bytes_.resize(end);
    std::copy(aBytes.begin(), aBytes.end(), bytes_.begin() + position_);
    position_ = end;
    changed();
}

void TFxnContentStream::SetSize(qint64 aSize) {
    bytes_.resize(qMax<qint64>(0, aSize));
    if (position_ > bytes_.size()) position_ = bytes_.size();
    changed();
}

void TFxnContentStream::BeginUpdate() {
    if (inUpdate_) throw EDAStreamError(QStringLiteral("The stream is already being updated"));
    inUpdate_ = true;
}

void TFxnContentStream::EndUpdate() {
    if (!inUpdate_) throw EDAStreamError(QStringLiteral("The stream is not being updated"));
    // Cleared before changed(), which stays silent while the flag is set. The report comes even if
    // nothing was written during the update.
    inUpdate_ = false;
    changed();
}

void TFxnContentStream::changed() {
    if (!inUpdate_ && OnChange) OnChange();
}

// The strongly typed table operations.

using dataset::EDADataError;
using dataset::TDATableState;

TFxnDataTableRulesBase::~TFxnDataTableRulesBase() = default;

void TFxnDataTableRulesBase::Open() {
    if (!FDataTable.Active())
        throw EDADataError(
            QStringLiteral("Table %1 opens only by loading its rows").arg(FDataTable.Table().name));
}

void TFxnDataTableRulesBase::Close() {
    FDataTable.Close();
}

bool TFxnDataTableRulesBase::GetActive() {
    return FDataTable.Active();
}

void TFxnDataTableRulesBase::SetActive(bool aValue) {
    if (aValue)
        Open();
    else
        Close();
}

void TFxnDataTableRulesBase::Append() {
    FDataTable.Append();
}

void TFxnDataTableRulesBase::Cancel() {
    FDataTable.Cancel();
}

void TFxnDataTableRulesBase::Delete() {
    FDataTable.Delete();
}

void TFxnDataTableRulesBase::Edit() {
    FDataTable.Edit();
}

void TFxnDataTableRulesBase::First() {
    FDataTable.First();
}

void TFxnDataTableRulesBase::Insert() {
    FDataTable.Insert();
}

void TFxnDataTableRulesBase::Last() {
    FDataTable.Last();
}

void TFxnDataTableRulesBase::Next() {
    FDataTable.Next();
}

void TFxnDataTableRulesBase::Post() {
    FDataTable.Post();
}

void TFxnDataTableRulesBase::Prior() {
    FDataTable.Prior();
}

bool TFxnDataTableRulesBase::Locate(const QString& aKeyFields, const QVariantList& aKeyValues,
                                    TDALocateOptions aOptions) {
    return FDataTable.Locate(
        aKeyFields, aKeyValues,
        dataset::TDALocateOptions{aOptions.CaseInsensitive, aOptions.PartialKey});
}

QVariant TFxnDataTableRulesBase::Lookup(const QString& aKeyFields, const QVariantList& aKeyValues,
                                        const QString& aResultFields) {
    return FDataTable.Lookup(aKeyFields, aKeyValues, aResultFields);
}

TDADataTableState TFxnDataTableRulesBase::GetState() {
    // Tested first because the table's own state has no case here for a closed table.
    if (!FDataTable.Active()) return TDADataTableState::Inactive;
    switch (FDataTable.State()) {
        case TDATableState::dsEdit:
            return TDADataTableState::Edit;
        case TDATableState::dsInsert:
            return TDADataTableState::Insert;
        case TDATableState::dsBrowse:
            break;
    }
    return TDADataTableState::Browse;
}

bool TFxnDataTableRulesBase::IsEmpty() {
    return FDataTable.IsEmpty();
}

int TFxnDataTableRulesBase::GetRecNo() {
    return FDataTable.RecNo();
}

void TFxnDataTableRulesBase::SetRecNo(int aValue) {
    FDataTable.SetRecNo(aValue);
}

bool TFxnDataTableRulesBase::GetBOF() {
    return FDataTable.Bof();
}

bool TFxnDataTableRulesBase::GetEOF() {
    return FDataTable.Eof();
}

int TFxnDataTableRulesBase::GetRecordCount() {
    return FDataTable.RecordCount();
}

// Value access by position.

void TFxnDataTableRulesBase::CheckLayout(const char* aTable,
                                         std::initializer_list<TColumn> aColumns) const {
    const auto& fields = FDataTable.Table().fields;
    // Comparing the counts first keeps fields[i] within range in the loop, and makes a table with
    // extra columns fail too.
    bool fits = fields.size() == aColumns.size();
    std::size_t i = 0;
    for (const TColumn& c : aColumns) {
        if (!fits) break;
        // Letter case is ignored, so a column tagname fits the field tagName. Sizes and key flags
        // are not compared.
        fits = fields[i].type == c.Type &&
               fields[i].name.compare(QLatin1String(c.Name), Qt::CaseInsensitive) == 0;
        ++i;
    }
    if (!fits)
        throw EDADataError(
            QStringLiteral("The typed rules of table %1 do not fit the columns of table %2")
                .arg(QLatin1String(aTable), FDataTable.Table().name));
}

namespace {
bool isNull(const QVariant& v) {
    return !v.isValid() || v.isNull();
}
}  // namespace

QString TFxnDataTableRulesBase::ReadText(int aField) const {
    QVariant v = FDataTable.Value(aField);
    return isNull(v) ? QString() : v.toString();
}

qint32 TFxnDataTableRulesBase::ReadInteger(int aField) const {
    QVariant v = FDataTable.Value(aField);
    return isNull(v) ? 0 : v.toInt();
}

qint8 TFxnDataTableRulesBase::ReadShortInt(int aField) const {
    QVariant v = FDataTable.Value(aField);
    // The setter stores an int, so this narrows it back. Values from -128 to 127 survive
    // unchanged; 200 would come back as -56.
    return isNull(v) ? qint8(0) : static_cast<qint8>(v.toInt());
}

QDateTime TFxnDataTableRulesBase::ReadDateTime(int aField) const {
    QVariant v = FDataTable.Value(aField);
    return isNull(v) ? QDateTime() : v.toDateTime();
}

QByteArray TFxnDataTableRulesBase::ReadBytes(int aField) const {
    QVariant v = FDataTable.Value(aField);
    return isNull(v) ? QByteArray() : v.toByteArray();
}

bool TFxnDataTableRulesBase::ReadIsNull(int aField) const {
    return isNull(FDataTable.Value(aField));
}

void TFxnDataTableRulesBase::WriteValue(int aField, const QVariant& aValue) {
    FDataTable.SetValue(aField, aValue);
}

void TFxnDataTableRulesBase::WriteDateTime(int aField, const QDateTime& aValue) {
    WriteValue(aField, aValue.isValid() ? QVariant(aValue) : QVariant());
}

void TFxnDataTableRulesBase::WriteNull(int aField, bool aValue) {
    // False leaves the field as it is; a null field stops being null when a value is written to
    // it.
    if (aValue) WriteValue(aField, QVariant());
}

TFxnContentStream& TFxnDataTableRulesBase::FillStream(TFxnContentStream& aStream, int aField,
                                                      bool& aDisableEvent) {
    aStream.SetPosition(0);
    // Emptying the stream fires OnChange, which would store zero bytes in a row being edited
    // before ReadBytes below gets to read it. The flag makes StreamChanged ignore that call.
    aDisableEvent = true;
    try {
        aStream.SetSize(0);
    } catch (...) {
        // A flag left set would make StreamChanged drop every later change of this stream.
        aDisableEvent = false;
        throw;
    }
    aDisableEvent = false;
    // During an update the caller gets an empty stream to fill, and EndUpdate stores the result.
    // Calling the getter again before EndUpdate discards what was written so far, so keep the
    // reference.
    if (aStream.InUpdate()) return aStream;
    // Assigning through Store() skips changed(), so loading a field does not write it back.
    aStream.Store() = ReadBytes(aField);
    aStream.SetPosition(0);
    return aStream;
}

void TFxnDataTableRulesBase::StreamChanged(const TFxnContentStream& aStream, int aField,
                                           bool aDisableEvent) {
    // In browse state a change stays in the stream and never reaches the row, so call Edit, Insert
    // or Append before writing.
    if (aDisableEvent || FDataTable.State() == TDATableState::dsBrowse) return;
    // Stores the whole contents on each report; BeginUpdate and EndUpdate turn a series of small
    // writes into one store.
    WriteValue(aField, QVariant(aStream.Bytes()));
}

// The wrappers: layout check and stream wiring at construction.

#define FXN_WRAP_LAYOUT(field, type, size, flags, def, label) \
    TColumn{#field, dataset::FieldType::type},
// The callback captures this, so it is tied to the wrapper object it was made in, which must stay
// at its address. The flag is read when the callback runs, not when it is wired.
#define FXN_WRAP_WIRE_Blob(f) \
    f_##f.OnChange = [this] { StreamChanged(f_##f, fld_##f, f_Disable##f##Event); };
#define FXN_WRAP_WIRE_WideString(f)
#define FXN_WRAP_WIRE_WideMemo(f)
#define FXN_WRAP_WIRE_Integer(f)
#define FXN_WRAP_WIRE_ShortInt(f)
#define FXN_WRAP_WIRE_DateTime(f)
// Pastes the column type into a macro name: content, a Blob, gets a callback, while key, a
// WideString, expands to nothing. A new column type needs its own variant, even an empty one.
#define FXN_WRAP_WIRE(field, type, size, flags, def, label) FXN_WRAP_WIRE_##type(field)

// The layout check comes before the wiring, so a mismatching table ends construction with
// EDADataError.
#define FXN_DEFINE_DATA_TABLE_RULES(table, rulesId)                                      \
    T##table##DataTableRules::T##table##DataTableRules(dataset::TDAMemTable& aDataTable) \
        : TFxnDataTableRulesBase(aDataTable) {                                           \
        CheckLayout(#table, {FXN_FIELDS_##table(FXN_WRAP_LAYOUT)});                      \
        FXN_FIELDS_##table(FXN_WRAP_WIRE)                                                \
    }                                                                                    \
    T##table##DataTableRules::~T##table##DataTableRules() = default;

FXN_TABLE_RULES_IDS(FXN_DEFINE_DATA_TABLE_RULES)

#undef FXN_DEFINE_DATA_TABLE_RULES

void RegisterDataTableRules() {
    auto& registry = dataset::TDADataTableRulesRegistry::Instance();
#define FXN_REGISTER_DATA_TABLE_RULES(table, rulesId) \
    registry.Register(QString::fromLatin1(rulesId),   \
                      DataTableRulesFactory<T##table##DataTableRules>());
    // Only factories are registered; a wrapper is constructed, and its columns checked, when its
    // factory is called with a table.
    FXN_TABLE_RULES_IDS(FXN_REGISTER_DATA_TABLE_RULES)
#undef FXN_REGISTER_DATA_TABLE_RULES
}

void RaiseNoTypedTable(const dataset::TDAMemTable& aTable, const char* aInterface) {
    const QString rules =
        aTable.BusinessRulesID().isEmpty()
            ? QStringLiteral("no business rules")
            : QStringLiteral("business rules \"%1\"").arg(aTable.BusinessRulesID());
    // One arg call fills all three places in a single pass, so a "%2" inside a table name is left
    // alone.
    throw EDADataError(QStringLiteral("Table %1 does not offer the typed interface %2 (%3)")
                           .arg(aTable.Table().name, QLatin1String(aInterface), rules));
}

}  // namespace fxn::data
