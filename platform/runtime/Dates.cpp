/*
 * Handles dates held as a Double: whole days from 1899-12-30 plus the time of day as a fraction.
 * Below day 0 that form is not linear, since -1.25 means day -1 at 06:00, so fields are read
 * through Decode and arithmetic goes through Linear and FromLinear, with Encode building the
 * results. Format and ParseDate convert to and from text on top of these. Now takes its
 * milliseconds from a replaceable clock, guarded by a mutex, and turns them into local time.
 */
#include "runtime/Dates.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "runtime/Error.h"

namespace runtime {

namespace {

// Days between 1970-01-01 and 1899-12-30.
constexpr std::int64_t kUnixEpochDay = 25569;

struct Civil {
  int year, month, day;
};

// Proleptic Gregorian calendar, day 0 = 1970-01-01.
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
  // Years are counted from March, so January and February belong to the year before and the leap
  // day comes last.
  y -= m <= 2;
  // Division rounding down, so that yoe stays within 0 to 399 for negative years too.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // Days since March 1: April 1 has month index 1, and (153 + 2) / 5 gives the 31 days of March.
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years have 146097 days, and 719468 moves day 0 to 1970-01-01. For that date era is 4 and
  // doe is 135080, so 584388 + 135080 - 719468 is 0.
  return era * 146097 + doe - 719468;
}

Civil CivilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // The correction terms take out the leap days before dividing by 365, so the last day of a leap
  // year isn't counted into the next one.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return Civil{static_cast<int>(yoe + era * 400 + (m <= 2)), m, d};
}

std::int64_t SerialDay(std::int64_t y, int m, int d) { return DaysFromCivil(y, m, d) + kUnixEpochDay; }

bool DayInRange(std::int64_t day) { return day >= kMinDay && day <= kMaxDay; }

// The automation encoding: the integer part is the day, the fraction the time counted forwards.
Date Encode(std::int64_t day, double dayFraction) {
  double d = static_cast<double>(day);
  // The time moves the value away from zero on both sides: day -1 with 0.25 is -1.25. dayFraction
  // must be at least 0 and below 1.
  return Date{day >= 0 ? d + dayFraction : d - dayFraction};
}

// Day and whole second of the day, rounded to the nearest second.
struct Split {
  std::int64_t day;
  int secs;
};
Split Decode(Date date) {
  double v = date.value;
  if (!std::isfinite(v)) Raise(6);
  double whole = std::trunc(v);
  double frac = std::fabs(v - whole);
  auto day = static_cast<std::int64_t>(whole);
  auto secs = static_cast<int>(std::llround(frac * 86400.0));
  // Rounding can reach midnight: 0.999999 of a day is 86399.9 seconds, which becomes second 0 of
  // the next day. Adding a day is right for negative days too, as their time also runs forwards.
  if (secs >= 86400) {
    secs -= 86400;
    day += 1;
  }
  return Split{day, secs};
}

// Position on the continuous time line, in days.
double Linear(Date date) {
  double whole = std::trunc(date.value);
  return whole + std::fabs(date.value - whole);
}
Date FromLinear(double x) {
  if (!std::isfinite(x)) Raise(6);
  // Rounding down keeps the fraction from going negative: -0.75 is day -1 plus 0.25, stored as
  // -1.25.
  double day = std::floor(x);
  // Clamped first, because converting a double beyond the 64-bit range is undefined.
  if (!DayInRange(static_cast<std::int64_t>(std::fmax(std::fmin(day, 1e12), -1e12)))) Raise(6);
  return Encode(static_cast<std::int64_t>(day), x - day);
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
// m must be 1 to 12, as it indexes the table.
int DaysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

std::mutex gClockMutex;
// A function-local static is built on first use, so the clock can be set during static
// initialization elsewhere. Hold gClockMutex while using the reference.
std::function<std::int64_t()>& ClockSlot() {
  static std::function<std::int64_t()> clock;
  return clock;
}

std::int64_t SystemMillis() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::string Pad(long v, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*ld", width, v);
  return buf;
}

}  // namespace

Date DateFromNumber(double value) {
  // The size test comes before the cast, which would be undefined for a huge value.
  if (!std::isfinite(value) || std::fabs(value) > 1e9 ||
      !DayInRange(static_cast<std::int64_t>(std::trunc(value))))
    Raise(6);
  return Date{value};
}

Date DateSerial(int year, int month, int day) {
  std::int64_t y = year;
  // Two-digit years: 29 is 2029 and 30 is 1930.
  if (y >= 0 && y <= 29) y += 2000;
  else if (y >= 30 && y <= 99) y += 1900;
  std::int64_t m0 = static_cast<std::int64_t>(month) - 1;
  // Carries months outside 1 to 12 into the year, rounding down: month 14 is February of the next
  // year, month 0 is December of the year before.
  y += m0 >= 0 ? m0 / 12 : -((11 - m0) / 12);
  int m = static_cast<int>(((m0 % 12) + 12) % 12) + 1;
  if (y < 0 || y > 20000) Raise(5);
  // Counting from the first of the month lets any day number carry over: day 0 is the last day of
  // the previous month.
  std::int64_t serial = SerialDay(y, m, 1) + (static_cast<std::int64_t>(day) - 1);
  if (!DayInRange(serial)) Raise(5);
  return Encode(serial, 0.0);
}

Date TimeSerial(int hour, int minute, int second) {
  std::int64_t total = static_cast<std::int64_t>(hour) * 3600 + static_cast<std::int64_t>(minute) * 60 + second;
  // Rounds down so that rest is never negative: -1 second is day -1 with 86399 seconds, 23:59:59.
  std::int64_t day = total >= 0 ? total / 86400 : -((86399 - total) / 86400);
  std::int64_t rest = total - day * 86400;
  if (!DayInRange(day)) Raise(5);
  return Encode(day, static_cast<double>(rest) / 86400.0);
}

// Decode rounds to the second first, so a moment within half a second of midnight already counts
// as the next day.
int Year(Date d) { return CivilFromDays(Decode(d).day - kUnixEpochDay).year; }
int Month(Date d) { return CivilFromDays(Decode(d).day - kUnixEpochDay).month; }
int Day(Date d) { return CivilFromDays(Decode(d).day - kUnixEpochDay).day; }
int Hour(Date d) { return Decode(d).secs / 3600; }
int Minute(Date d) { return Decode(d).secs / 60 % 60; }
int Second(Date d) { return Decode(d).secs % 60; }
int Weekday(Date d) {
  // Day 0 (1899-12-30) was a Saturday.
  std::int64_t w = (Decode(d).day + 6) % 7;
  // The remainder is negative for days before -6: day -7 gives -1, then 6, so 7 for Saturday.
  // Sunday is 1.
  if (w < 0) w += 7;
  return static_cast<int>(w) + 1;
}

// Adding 0.5 to -1.25 gives -1.75, 18:00 of the same day; adding to the stored value would give
// -0.75, 18:00 of day 0.
Date AddDays(Date d, double days) { return FromLinear(Linear(d) + days); }
double DaysBetween(Date from, Date to) { return Linear(to) - Linear(from); }
std::int64_t SecondsBetween(Date from, Date to) {
  // Rounding absorbs the error of day fractions, which a plain cast could turn into one second too
  // few.
  return static_cast<std::int64_t>(std::nearbyint(DaysBetween(from, to) * 86400.0));
}
Date DateOnly(Date d) { return Encode(Decode(d).day, 0.0); }

// An empty function brings the system clock back.
void SetWallClock(std::function<std::int64_t()> msSinceEpochUtc) {
  std::lock_guard lock(gClockMutex);
  ClockSlot() = std::move(msSinceEpochUtc);
}

Date FromUnixMillis(std::int64_t ms) {
  // Rounds down for times before 1970, so -1 ms falls in second -1, not in second 0.
  std::int64_t secs = ms >= 0 ? ms / 1000 : -((999 - ms) / 1000);
  time_t t = static_cast<time_t>(secs);
  tm local{};
  if (!localtime_r(&t, &local)) Raise(6);
  std::int64_t day = SerialDay(local.tm_year + 1900LL, local.tm_mon + 1, local.tm_mday);
  if (!DayInRange(day)) Raise(6);
  // A leap second, reported as 60, is held at 59 so it can't spill into the next minute.
  int sec = local.tm_hour * 3600 + local.tm_min * 60 + std::min(local.tm_sec, 59);
  return Encode(day, static_cast<double>(sec) / 86400.0);
}

Date Now() {
  std::function<std::int64_t()> clock;
  {
    std::lock_guard lock(gClockMutex);
    // Copied under the lock and called after it is released, so a slow clock blocks nobody and one
    // that calls SetWallClock doesn't deadlock.
    clock = ClockSlot();
  }
  return FromUnixMillis(clock ? clock() : SystemMillis());
}

Date Today() { return DateOnly(Now()); }

std::string ShortDate(Date d) {
  Split s = Decode(d);
  Civil c = CivilFromDays(s.day - kUnixEpochDay);
  return Pad(c.year, 4) + "-" + Pad(c.month, 2) + "-" + Pad(c.day, 2);
}

std::string GeneralDate(Date d) {
  Split s = Decode(d);
  std::string time = Pad(s.secs / 3600, 2) + ":" + Pad(s.secs / 60 % 60, 2) + ":" + Pad(s.secs % 60, 2);
  // Day 0 stands for a time without a date, so its midnight prints as "00:00:00"; midnight of
  // other days prints the date alone.
  if (s.day == 0) return time;
  std::string date = ShortDate(Encode(s.day, 0.0));
  return s.secs == 0 ? date : date + " " + time;
}

std::string Format(Date d, std::string_view pattern) {
  Split s = Decode(d);
  Civil c = CivilFromDays(s.day - kUnixEpochDay);
  std::string out;
  bool afterHour = false;  // "m" right after an hour token is the minute
  for (std::size_t i = 0; i < pattern.size();) {
    char ch = pattern[i];
    if (ch == '\\' && i + 1 < pattern.size()) {
      out.push_back(pattern[i + 1]);
      i += 2;
      continue;
    }
    if (ch == '"') {
      std::size_t end = pattern.find('"', i + 1);
      // An unclosed quote runs to the end of the pattern.
      if (end == std::string_view::npos) end = pattern.size();
      out.append(pattern.substr(i + 1, end - i - 1));
      i = end + 1;
      continue;
    }
    char lower = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
    if (lower != 'y' && lower != 'm' && lower != 'd' && lower != 'h' && lower != 'n' && lower != 's') {
      // Literals leave afterHour as it is, so the colon in "hh:mm" doesn't turn the minutes into a
      // month.
      out.push_back(ch);
      ++i;
      continue;
    }
    std::size_t run = 1;
    while (i + run < pattern.size() && (pattern[i + run] | 0x20) == lower) ++run;
    i += run;
    int width = run >= 2 ? 2 : 1;
    switch (lower) {
      case 'y':
        if (run == 1) {
          // A single "y" is the day of the year: February 1 gives 32.
          out += std::to_string(s.day - SerialDay(c.year, 1, 1) + 1);
        } else if (run < 4) {
          out += Pad(c.year % 100, 2);
        } else {
          out += Pad(c.year, 4);
        }
        afterHour = false;
        break;
      case 'm': {
        // Minutes when an hour comes before it or seconds come after it.
        bool beforeSecond = false;
        // Looks past separators to the next token letter. In "yyyy-mm-dd hh:mm:ss" the first "mm"
        // is followed by "d" and stays a month.
        for (std::size_t j = i; j < pattern.size(); ++j) {
          char n = static_cast<char>(pattern[j] | 0x20);
          if (n == 'y' || n == 'm' || n == 'd' || n == 'h' || n == 'n' || n == 's') {
            beforeSecond = n == 's';
            break;
          }
        }
        out += afterHour || beforeSecond ? Pad(s.secs / 60 % 60, width) : Pad(c.month, width);
        afterHour = false;
        break;
      }
      case 'd':
        out += Pad(c.day, width);
        afterHour = false;
        break;
      case 'h':
        out += Pad(s.secs / 3600, width);
        afterHour = true;
        break;
      case 'n':
        out += Pad(s.secs / 60 % 60, width);
        afterHour = false;
        break;
      case 's':
        out += Pad(s.secs % 60, width);
        afterHour = false;
        break;
    }
  }
  return out;
}

namespace {

struct Cursor {
  std::string_view t;
  std::size_t i = 0;
  bool End() const { return i >= t.size(); }
  char Peek() const { return End() ? '\0' : t[i]; }
  // Up to maxDigits decimal digits, at least minDigits.
  bool Digits(int minDigits, int maxDigits, int& value) {
    int n = 0;
    value = 0;
    while (n < maxDigits && !End() && t[i] >= '0' && t[i] <= '9') {
      value = value * 10 + (t[i] - '0');
      ++i;
      ++n;
    }
    // A failed call has still moved the cursor, and digits beyond maxDigits are left for the
    // caller to reject.
    return n >= minDigits;
  }
  void Blanks() {
    while (!End() && t[i] == ' ') ++i;
  }
};

// Reads h:mm or hh:mm with optional seconds and sets secs on success alone. Text after the time is
// left to the caller.
bool ParseTime(Cursor& c, int& secs) {
  int h = 0, n = 0, s = 0;
  if (!c.Digits(1, 2, h) || c.Peek() != ':') return false;
  ++c.i;
  if (!c.Digits(2, 2, n)) return false;
  if (c.Peek() == ':') {
    ++c.i;
    if (!c.Digits(2, 2, s)) return false;
  }
  if (h > 23 || n > 59 || s > 59) return false;
  secs = h * 3600 + n * 60 + s;
  return true;
}

}  // namespace

// Takes a time alone, or a year-month-day date with an optional time after it. out is written just
// before returning true, so a failure leaves it unchanged.
bool ParseDate(std::string_view text, Date& out) {
  Cursor c{text};
  c.Blanks();
  std::size_t start = c.i;
  // A time alone: digits followed by ':'.
  {
    // Looks ahead on a copy, so c is still at the start if this turns out to be a date.
    Cursor probe = c;
    int ignored = 0;
    if (probe.Digits(1, 2, ignored) && probe.Peek() == ':') {
      int secs = 0;
      if (!ParseTime(c, secs)) return false;
      c.Blanks();
      if (!c.End()) return false;
      out = Encode(0, static_cast<double>(secs) / 86400.0);
      return true;
    }
  }
  c.i = start;
  int y = 0, m = 0, d = 0;
  if (!c.Digits(4, 4, y)) return false;
  // Rejects a fifth digit, which would otherwise be mistaken for the separator check's business.
  if (!c.End() && c.t[c.i] >= '0' && c.t[c.i] <= '9') return false;
  char sep = c.Peek();
  if (sep != '-' && sep != '/' && sep != '.') return false;
  ++c.i;
  if (!c.Digits(1, 2, m) || c.Peek() != sep) return false;
  ++c.i;
  if (!c.Digits(1, 2, d)) return false;
  // The month is tested before DaysInMonth uses it as an index.
  if (y < 100 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m)) return false;
  int secs = 0;
  std::size_t afterDate = c.i;
  c.Blanks();
  if (!c.End()) {
    if (c.i == afterDate) return false;  // the time needs a blank before it
    if (!ParseTime(c, secs)) return false;
    c.Blanks();
    if (!c.End()) return false;
  }
  out = Encode(SerialDay(y, m, d), static_cast<double>(secs) / 86400.0);
  return true;
}

}  // namespace runtime
