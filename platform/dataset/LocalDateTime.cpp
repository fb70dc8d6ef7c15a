// Local dates and times made in bulk.
#include "platform/dataset/LocalDateTime.h"

#include <array>
#include <limits>

namespace fxn::dataset {

namespace {

constexpr qint64 kMsecsPerHour = 3600 * 1000;
constexpr qint64 kMsecsPerDay = 24 * kMsecsPerHour;
// 1970-01-01
constexpr qint64 kEpochJulianDay = 2440588;

// One hour of one local date: whether the zone's offset holds through it, and that offset.
struct HourOffset {
    qint64 hour = std::numeric_limits<qint64>::min();  // hours since the epoch, local clock
    bool steady = false;
    qint64 offsetMsecs = 0;
};

HourOffset lookUp(QDate date, int hour, qint64 key) {
    HourOffset h;
    h.hour = key;
    const QDateTime start(date, QTime(hour, 0), Qt::LocalTime);
    const QDateTime end = hour < 23 ? QDateTime(date, QTime(hour + 1, 0), Qt::LocalTime)
                                    : QDateTime(date.addDays(1), QTime(0, 0), Qt::LocalTime);
    if (!start.isValid() || !end.isValid()) return h;
    // The clock shows the hour as asked at both ends, an hour apart, with one offset.
    h.steady = start.time() == QTime(hour, 0) && start.date() == date && end.time().minute() == 0 &&
               start.offsetFromUtc() == end.offsetFromUtc() && start.msecsTo(end) == kMsecsPerHour;
    h.offsetMsecs = qint64(start.offsetFromUtc()) * 1000;
    return h;
}

thread_local std::array<HourOffset, 16> cache;
// The last value made, by its local milliseconds since the epoch: rows made together share their
// times, and making a value costs far more than comparing one.
thread_local qint64 lastLocal = std::numeric_limits<qint64>::min();
thread_local QDateTime lastValue;

}  // namespace

void ForgetLocalOffsets() {
    cache.fill(HourOffset());
    lastLocal = std::numeric_limits<qint64>::min();
    lastValue = QDateTime();
}

namespace {

// The cached hour of a date and time; null outside the years the cache serves.
const HourOffset* hourOf(QDate date, QTime time, qint64& day) {
    // Years well inside the range the system's zone rules cover (1902 to 9998).
    static const qint64 first = QDate(1902, 1, 1).toJulianDay();
    static const qint64 last = QDate(9998, 12, 31).toJulianDay();
    if (!date.isValid() || !time.isValid() || date.toJulianDay() < first ||
        date.toJulianDay() > last)
        return nullptr;
    day = date.toJulianDay() - kEpochJulianDay;
    const qint64 key = day * 24 + time.hour();
    HourOffset& slot = cache[static_cast<std::size_t>(key) & (cache.size() - 1)];
    if (slot.hour != key) slot = lookUp(date, time.hour(), key);
    return &slot;
}

}  // namespace

bool IsSteadyLocalTime(QDate date, QTime time) {
    qint64 day = 0;
    const HourOffset* slot = hourOf(date, time, day);
    return slot && slot->steady;
}

QDateTime LocalDateTime(QDate date, QTime time) {
    qint64 day = 0;
    const HourOffset* found = hourOf(date, time, day);
    if (!found || !found->steady) return QDateTime(date, time, Qt::LocalTime);
    const HourOffset& slot = *found;
    const qint64 local = day * kMsecsPerDay + time.msecsSinceStartOfDay();
    if (local != lastLocal) {
        lastValue = QDateTime::fromMSecsSinceEpoch(local - slot.offsetMsecs, Qt::LocalTime);
        lastLocal = local;
    }
    return lastValue;
}

}  // namespace fxn::dataset
