// The range of date-time values held as floating-point days since 30 December 1899.
#pragma once

#include <cmath>

namespace fxn {

// 1 January of year 1 (exclusive bound: the start of the day before) and the end of 31 December
// 9999 (exclusive), so whole days and fractions both convert to a calendar date without overflow.
inline constexpr double kMinDateTimeDays = -693594.0;
inline constexpr double kMaxDateTimeDays = 2958466.0;

// True for a finite value of days within years 1 to 9999.
inline bool IsDateTimeDays(double days) {
    return std::isfinite(days) && days > kMinDateTimeDays && days < kMaxDateTimeDays;
}

}  // namespace fxn
