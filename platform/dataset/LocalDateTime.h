// Local dates and times made in bulk, as a table of many rows reads them.
#pragma once

#include <QDateTime>

namespace fxn::dataset {

// The same value as QDateTime(date, time, Qt::LocalTime), the zone's offset looked up once per
// hour of the local clock (a small cache per thread) rather than once per value. Hours in which
// the offset changes, and dates outside the years the cache serves, take the general way.
QDateTime LocalDateTime(QDate date, QTime time);
// Whether LocalDateTime(date, time) shows that date and time again (the hour is one of the cached
// kind, its offset steady), so a reader needing only the date and time can skip making the value.
bool IsSteadyLocalTime(QDate date, QTime time);
// Drops the offsets looked up by this thread, for a change of the system's time zone.
void ForgetLocalOffsets();

}  // namespace fxn::dataset
