#pragma once
// The automation date (days since 1899-12-30 00:00; for negative values the fraction still
// counts forwards from midnight of the integer day), its parts, arithmetic, clock and texts.
// One fixed locale: general date "yyyy-mm-dd hh:nn:ss", short date "yyyy-mm-dd".
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "runtime/Variant.h"

namespace runtime {

// The day numbers (integer parts) of the first and last day the run time accepts:
// 0100-01-01 and 9999-12-31.
inline constexpr std::int64_t kMinDay = -657434;
inline constexpr std::int64_t kMaxDay = 2958465;

// A number as a Date (CDate of a number); outside the range raises 6.
Date DateFromNumber(double value);

// Calendar parts. Out-of-range months and days roll over like the run time's DateSerial
// (month 13 is January of the next year, day 0 the last day of the month before); years
// 0-29 mean 2000-2029 and 30-99 mean 1930-1999. A result outside the date range raises 5.
Date DateSerial(int year, int month, int day);
// A time of day (or more than a day, or negative), rolled over the same way.
Date TimeSerial(int hour, int minute, int second);

int Year(Date d);
int Month(Date d);
int Day(Date d);
int Hour(Date d);
int Minute(Date d);
int Second(Date d);
int Weekday(Date d);  // 1 = Sunday ... 7 = Saturday

// Arithmetic on the time line (also right for negative dates). Leaving the range raises 6.
Date AddDays(Date d, double days);
double DaysBetween(Date from, Date to);  // to - from in days
// Whole seconds from `from` to `to`: round((to - from) * 86400), half to even.
std::int64_t SecondsBetween(Date from, Date to);
Date DateOnly(Date d);  // midnight of the day

inline Date operator+(Date d, double days) { return AddDays(d, days); }
inline Date operator-(Date d, double days) { return AddDays(d, -days); }
inline double operator-(Date a, Date b) { return DaysBetween(b, a); }

// The clock: local time (TZ) of the installed wall clock, truncated to whole seconds.
// The loop installs its own clock, so tests drive Now with the virtual clock.
void SetWallClock(std::function<std::int64_t()> msSinceEpochUtc);  // empty: the system clock
Date Now();
Date Today();  // today at midnight
// The local time of a moment given in ms since 1970-01-01 UTC, truncated to seconds.
Date FromUnixMillis(std::int64_t msSinceEpochUtc);

// Texts.
std::string GeneralDate(Date d);  // date alone at 00:00:00; time alone when the day is 0
std::string ShortDate(Date d);    // "yyyy-mm-dd"
// Format(d, pattern): yyyy yy y(day of year) m mm d dd h hh n nn s ss (m/mm after an hour or
// before seconds is the minute);
// "\x" and "quoted" parts are literal, every other character stands for itself.
std::string Format(Date d, std::string_view pattern);

// The date texts: blanks around; y-m-d (4-digit year, 1-2 digit month and day, the same
// separator "-", "/" or "." twice, a real calendar day) optionally followed by blanks and
// h:nn[:ss]; or the time alone. False for anything else.
bool ParseDate(std::string_view text, Date& out);

}  // namespace runtime
