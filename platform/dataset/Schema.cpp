// Schema types of served datasets.
#include "platform/dataset/Schema.h"

#include <cmath>

#include "platform/container/DateTimeDays.h"
#include "platform/dataset/Delta.h"
#include "platform/dataset/LocalDateTime.h"

namespace fxn::dataset {

// Scans in column order with a case-sensitive comparison, so the first of two fields with the same
// name wins, and -1 tells the caller that there is none.
int TableDef::IndexOf(const QString& field) const {
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i].name == field) return static_cast<int>(i);
    return -1;
}

QStringList TableDef::KeyFields() const {
    QStringList r;
    for (const FieldDef& f : fields)
        if (f.inPrimaryKey) r << f.name;
    return r;
}

// The pointer leads into the tables vector, so it holds only as long as that vector is neither
// changed nor destroyed.
const TableDef* SchemaDef::Find(const QString& table) const {
    for (const TableDef& t : tables)
        if (t.name == table) return &t;
    return nullptr;
}

namespace {
// Built on the first call and shared afterwards; the conversions below use only its date.
const QDateTime& epoch() {
    static const QDateTime e(QDate(1899, 12, 30), QTime(0, 0), Qt::LocalTime);
    return e;
}
}  // namespace

double DateTimeToDays(QDate date, QTime time) {
    // Whole days from the calendar, the fraction from the wall-clock time, so daylight-saving
    // changes between the epoch and the date do not shift the value.
    qint64 days = epoch().date().daysTo(date);
    double fraction = time.msecsSinceStartOfDay() / 86400000.0;
    // Before the epoch the fraction is subtracted, so its size still tells the time of day: 29
    // December 1899 06:00 has days = -1 and fraction = 0.25 and gives -1.25, not -0.75.
    return days >= 0 ? days + fraction : days - fraction;
}

double DateTimeToDays(const QDateTime& dt) {
    return DateTimeToDays(dt.date(), dt.time());
}

QDateTime DaysToDateTime(double days) {
    // Checked before the cast to qint64 below, which is undefined for a NaN or a number too large
    // for the type.
    if (!IsDateTimeDays(days)) throw EDADataError(QStringLiteral("Invalid DateTime value"));
    // Truncation towards zero mirrors DateTimeToDays: -1.25 splits into -1 and 0.25, which is
    // 06:00 on 29 December 1899. Rounding down would give -2 and the wrong day.
    double whole = std::trunc(days);
    double fraction = std::fabs(days - whole);
    QDate date = epoch().date().addDays(static_cast<qint64>(whole));
    QTime time = QTime::fromMSecsSinceStartOfDay(
        static_cast<int>(std::llround(fraction * 86400000.0)) % 86400000);
    return LocalDateTime(date, time);
}

QVariant CoerceToField(const FieldDef& field, const QVariant& value) {
    // The usual case first: a value of the field's type is shared as it is.
    const int type = value.typeId();
    switch (field.type) {
        case FieldType::WideString:
        case FieldType::WideMemo:
            if (type == QMetaType::QString && !value.isNull()) return value;
            break;
        case FieldType::Integer:
            if (type == QMetaType::Int && !value.isNull()) return value;
            break;
        case FieldType::DateTime:
            if (type == QMetaType::QDateTime && !value.isNull()) return value;
            break;
        case FieldType::Blob:
            if (type == QMetaType::QByteArray && !value.isNull()) return value;
            break;
        // An int may lie outside 8 bits, so this type is left to the range check in the second
        // switch.
        case FieldType::ShortInt:
            break;
    }
    // Without this the conversions below would turn a null into 0 or an empty text; the writer's
    // Value takes the invalid QVariant as null.
    if (!value.isValid() || value.isNull()) return QVariant();
    switch (field.type) {
        // A value of the field's own type is shared as it is, not converted into a new one.
        case FieldType::WideString:
        case FieldType::WideMemo:
            if (value.typeId() == QMetaType::QString) return value;
            return value.toString();
        case FieldType::Integer:
            if (value.typeId() == QMetaType::Int) return value;
            return QVariant(value.toInt());
        case FieldType::ShortInt: {
            if (value.typeId() == QMetaType::Int) {
                const int v = *static_cast<const int*>(value.constData());
                // An int that survives the narrowing is shared; others keep their low 8 bits, so
                // 100 stays 100 while 200 becomes -56.
                if (v == static_cast<qint8>(v)) return value;
            }
            return QVariant(static_cast<int>(static_cast<qint8>(value.toInt())));
        }
        case FieldType::DateTime:
            if (value.typeId() == QMetaType::QDateTime) return value;
            // Reals are days since the epoch; other types are read as text below, and text that
            // fits neither format becomes null.
            if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
                return DaysToDateTime(value.toDouble());
            {
                QDateTime dt = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
                if (!dt.isValid())
                    dt = QDateTime::fromString(value.toString(),
                                               QStringLiteral("yyyy-MM-dd HH:mm:ss"));
                return dt.isValid() ? QVariant(dt) : QVariant();
            }
        case FieldType::Blob:
            return value.typeId() == QMetaType::QByteArray ? value : QVariant(value.toByteArray());
    }
    return value;
}

}  // namespace fxn::dataset
