// Typed server table access.
#include "server/Fxn.Svr.Rules.Typed.h"

#include "platform/dataset/Schema.h"

namespace fxn::svr {

using dataset::DeltaValue;
using dataset::EDAConversionError;

// Gives the generated rules classes typed access to the fields of the change their processor is
// working on. Most reads pass through readSlot, which picks the new or old value, and valueOrNull,
// which rejects a null, before the conversion; ReadBytes and ReadIsNull go to readSlot directly
// because they accept nulls. Writes go through slot and mark the field as present, so a later read
// in the same change sees them. RegisterTypedRules offers the plain typed classes through the
// shared registry.
void TFxnTypedRulesBase::refuse() {
    throw EDANotSupported(QStringLiteral("This operation is supported on the client only"));
}

// Returns a writable reference into the processor's current change; Store and StoreNull assign
// through it to edit the row.
DeltaValue& TFxnTypedRulesBase::slot(const char* field, bool old) {
    QString name = QString::fromLatin1(field);
    return old ? FProcessor.OldValue(name) : FProcessor.NewValue(name);
}

const DeltaValue& TFxnTypedRulesBase::readSlot(const char* field, bool old) {
    const dataset::TDADelta* delta = FProcessor.CurrentDelta();
    const dataset::TDADeltaChange* change = FProcessor.CurrentChange();
    if (!delta || !change) return slot(field, old);  // raises as the processor does
    const std::size_t i = delta->FieldIndex(QString::fromLatin1(field));
    // Read through the const change: reading an old value takes no room for the old values
    // where none is set (an insert, the bulk of a large save, has none).
    const DeltaValue& before = change->Old(i);
    if (old) return before;
    // An update that carries only the caption reads its kind from the old values. A new value that
    // was set to null is present, so it is returned as null and not replaced by the old one.
    const DeltaValue& v = change->New(i);
    // An update carries new values only for the fields its client changed: the others read as
    // they were.
    return !v.present && before.present ? before : v;
}

const DeltaValue& TFxnTypedRulesBase::valueOrNull(const char* field, bool old,
                                                  const char* typeName) {
    const DeltaValue& v = readSlot(field, old);
    // Only a value that is present and null throws. An absent one passes, and the typed readers
    // turn it into their default.
    if (v.present && v.IsNull())
        throw EDAConversionError(
            QStringLiteral("Could not convert variant of type (Null) into type (%1)")
                .arg(QString::fromLatin1(typeName)));
    return v;
}

QString TFxnTypedRulesBase::ReadText(const char* field, bool old) {
    const DeltaValue& v = valueOrNull(field, old, "UnicodeString");
    return v.present ? v.value.toString() : QString();
}

qint32 TFxnTypedRulesBase::ReadInteger(const char* field, bool old) {
    const DeltaValue& v = valueOrNull(field, old, "Integer");
    return v.present ? v.value.toInt() : 0;
}

qint8 TFxnTypedRulesBase::ReadShortInt(const char* field, bool old) {
    const DeltaValue& v = valueOrNull(field, old, "ShortInt");
    return v.present ? static_cast<qint8>(v.value.toInt()) : 0;
}

QDateTime TFxnTypedRulesBase::ReadDateTime(const char* field, bool old) {
    const DeltaValue& v = valueOrNull(field, old, "Date");
    if (!v.present) return dataset::DaysToDateTime(0);
    return v.value.toDateTime();
}

QByteArray TFxnTypedRulesBase::ReadBytes(const char* field, bool old) {
    const DeltaValue& v = readSlot(field, old);
    // A null blob reads as empty bytes, unlike text, numbers and dates, where a null throws.
    if (v.IsNull()) return {};
    switch (v.value.typeId()) {
        case QMetaType::QByteArray:
            return v.value.toByteArray();
        case QMetaType::QString:
            // A value held as text is turned into one byte per character, not into UTF-8.
            return v.value.toString().toLatin1();
        default:
            throw EDAConversionError(QStringLiteral("Could not convert variant of type (%1) into "
                                                    "type (Array of Byte)")
                                         .arg(QString::fromLatin1(v.value.typeName())));
    }
}

bool TFxnTypedRulesBase::ReadIsNull(const char* field, bool old) {
    return readSlot(field, old).IsNull();
}

void TFxnTypedRulesBase::Store(const char* field, const QVariant& value) {
    // Setting the present flag is what makes an update carry the field, even if the client did not
    // send it.
    slot(field, false) = DeltaValue{true, value};
}

void TFxnTypedRulesBase::StoreNull(const char* field, bool isNull) {
    // Passing false changes nothing, because a field stops being null only when Store gives it a
    // value.
    if (isNull) slot(field, false) = DeltaValue{true, QVariant()};
}

void RegisterTypedRules() {
    auto& registry = dataset::TDARulesRegistry::Instance();
#define FXN_REGISTER_TYPED(table, iid)                                                 \
    registry.Register(QString::fromLatin1(iid), [](dataset::TDABusinessProcessor& p) { \
        return std::make_unique<T##table##BusinessProcessorRules>(p);                  \
    });
    // Makes one registration per table under its delta interface id. These ids differ from the
    // "ServerRules." names, so the plain typed class and the server rules class of a table stand
    // side by side in the same registry.
    FXN_DELTA_IIDS(FXN_REGISTER_TYPED)
#undef FXN_REGISTER_TYPED
}

}  // namespace fxn::svr
