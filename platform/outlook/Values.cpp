/*
 * Converts between automation dates, civil dates, texts and Variants. An automation date is a
 * double counting days from 1899-12-30, with the time of day as its fraction. SplitDate and
 * DateSerial carry the calendar work, and the formatting, parsing and joining functions go through
 * them. The Variant conversions fall back on ParseNumber and ParseDate for texts, and raise 94 for
 * Null, 13 for what does not convert and 6 for a long out of range. Nothing is kept between calls
 * except constant tables.
 */
#include "outlook/Values.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include "loop/Loop.h"
#include "runtime/Error.h"
#include "runtime/Object.h"
#include "runtime/Utf8.h"

namespace outlook {

using runtime::Variant;

namespace {

// Days from 1970-01-01 of a civil date (proleptic Gregorian).
long DaysFromCivil(long y, unsigned m, unsigned d) {
  // The year is counted from March, so that a leap day is the last day of its year: January and
  // February go to the year before.
  y -= m <= 2;
  // Eras are 400 years long. Division truncates towards zero, so negative years are shifted by 399
  // first to get the floor.
  const long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year: March 1 gives 0, and February 29 gives (153 * 11 + 2) / 5 + 28 =
  // 365.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 146097 is the number of days in 400 years, 719468 the days from 0000-03-01 to 1970-01-01. For
  // 1970-01-01 the year is 1969, the era 4 and doe 135080, so 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<long>(doe) - 719468;
}

// The inverse of DaysFromCivil, through the same eras and March-based years.
void CivilFromDays(long z, int& y, int& m, int& d) {
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out before dividing by 365. Without the last term the final day of an era,
  // doe 146096, would come out as year 400 instead of 399.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long yy = static_cast<long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February were counted with the March-based year before, so the civil year is one
  // more.
  y = static_cast<int>(yy + (m <= 2));
}

constexpr long kEpochOffset = 25569;  // 1970-01-01 as an automation date

// The month indexes the table, so it must be 1 to 12; ParseDate tests that before it calls.
int DaysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
  return days[m - 1];
}

// Reads at most maxDigits digits and leaves pos behind them, also on failure. Further digits stay
// for the caller: "12345" read as a four-digit year leaves "5", which then fails as a separator.
bool ReadInt(std::string_view s, size_t& pos, int minDigits, int maxDigits, int& out) {
  size_t start = pos;
  out = 0;
  while (pos < s.size() && pos - start < static_cast<size_t>(maxDigits) && s[pos] >= '0' &&
         s[pos] <= '9')
    out = out * 10 + (s[pos++] - '0');
  return pos - start >= static_cast<size_t>(minDigits);
}

// Strips spaces only, no tabs or line ends. The result is a view into the caller's text.
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// h:nn[:ss] from pos to the end.
bool ParseTime(std::string_view s, size_t pos, double& fraction) {
  int h, n, sec = 0;
  // The bounds test must come before s[pos++], since the text may end right after the hour.
  if (!ReadInt(s, pos, 1, 2, h) || pos >= s.size() || s[pos++] != ':') return false;
  if (!ReadInt(s, pos, 2, 2, n)) return false;
  if (pos < s.size()) {
    if (s[pos++] != ':' || !ReadInt(s, pos, 2, 2, sec)) return false;
  }
  // Requires the whole text to be used up, so "6:30 pm" fails, as does 24:00.
  if (pos != s.size() || h > 23 || n > 59 || sec > 59) return false;
  // Set on success only: 6:30 gives 23400 / 86400, about 0.2708.
  fraction = (h * 3600 + n * 60 + sec) / 86400.0;
  return true;
}

// Parses a numeric text by the run time's grammar (blanks, sign, digits with "," grouping,
// fraction, exponent); hex and octal forms too.
std::optional<double> ParseNumber(std::string_view text) {
  std::string_view s = TrimBlanks(text);
  if (s.empty()) return std::nullopt;
  // A bare "&H" is too short for this branch and fails below for want of digits. So does a signed
  // form, which starts with the sign instead of "&".
  if (s.size() > 2 && s[0] == '&' && (s[1] == 'H' || s[1] == 'h' || s[1] == 'O' || s[1] == 'o')) {
    const int base = (s[1] == 'H' || s[1] == 'h') ? 16 : 8;
    long long v = 0;
    for (char c : s.substr(2)) {
      int d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else return std::nullopt;
      if (d >= base) return std::nullopt;
      v = v * base + d;
      // Tested after each digit, so v cannot overflow however long the text is. "&HFFFFFFFF" gives
      // 4294967295, not -1.
      if (v > 0xFFFFFFFFLL) return std::nullopt;
    }
    return static_cast<double>(v);
  }
  std::string clean;
  size_t i = 0;
  if (s[i] == '+' || s[i] == '-') clean += s[i++];
  bool digits = false;
  // Commas are dropped wherever they stand after the first digit, without checking groups of
  // three: "1,23" reads as 123, while ",5" fails.
  while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || (s[i] == ',' && digits))) {
    if (s[i] != ',') clean += s[i], digits = true;
    ++i;
  }
  if (i < s.size() && s[i] == '.') {
    clean += s[i++];
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') clean += s[i++], digits = true;
  }
  // Digits on either side of the point are enough: "5." and ".5" pass, "." does not.
  if (!digits) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
    // strtod knows no "d" exponent, so both letters are rewritten as "e": "1d3" gives 1000.
    clean += 'e';
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) clean += s[i++];
    bool expDigits = false;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') clean += s[i++], expDigits = true;
    if (!expDigits) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  return std::strtod(clean.c_str(), nullptr);
}

std::string NumberText(double d) {
  // Whole numbers below 1e15 are written out in full; from there on the %G form takes over, so
  // 1e15 gives "1E+15".
  if (std::floor(d) == d && std::fabs(d) < 1e15) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", d);
    // A negative zero would print its sign.
    return buf == std::string("-0") ? "0" : buf;
  }
  char buf[40];
  // Fifteen significant digits hide the binary rounding error: 0.1 + 0.2 gives "0.3".
  std::snprintf(buf, sizeof buf, "%.15G", d);
  std::string s = buf;
  // %G may give "1E+16"-style exponents already; strip trailing zeros of a fraction.
  if (s.find('E') == std::string::npos && s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return s;
}

}  // namespace

// Does not check its parts; ParseDate does so before calling. 1899-12-30 gives 0 and 2000-01-01
// gives 36526.
double DateSerial(int year, int month, int day) {
  return static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month),
                                           static_cast<unsigned>(day)) + kEpochOffset);
}

DateParts SplitDate(double date) {
  // Negative dates count the time forwards from midnight of their integer day.
  double whole = std::trunc(date);
  // The fraction is taken without its sign: -1.25 is day -1 at 0.25, that is 1899-12-29 06:00.
  double frac = std::fabs(date - whole);
  // Rounded, not truncated: a time stored as a double may lie just below its second and would
  // otherwise show one second less.
  long secs = std::lround(frac * 86400.0);
  if (secs >= 86400) {
    secs -= 86400;
    whole += date < 0 ? -1 : 1;
  }
  DateParts p;
  CivilFromDays(static_cast<long>(whole) - kEpochOffset, p.year, p.month, p.day);
  p.hour = static_cast<int>(secs / 3600);
  p.minute = static_cast<int>(secs / 60 % 60);
  p.second = static_cast<int>(secs % 60);
  return p;
}

double JoinDate(const DateParts& p) {
  double day = DateSerial(p.year, p.month, p.day);
  double frac = (p.hour * 3600 + p.minute * 60 + p.second) / 86400.0;
  // Before day 0 the time is subtracted, to match how SplitDate reads it: 1899-12-29 06:00 becomes
  // -1.25.
  return day < 0 ? day - frac : day + frac;
}

// Goes through SplitDate, so the rounding to seconds counts: 1.999999 gives 2, where cutting off
// the fraction would give 1.
double DateOnly(double date) {
  DateParts p = SplitDate(date);
  return DateSerial(p.year, p.month, p.day);
}

double TimeOfDay(double date) {
  DateParts p = SplitDate(date);
  return (p.hour * 3600 + p.minute * 60 + p.second) / 86400.0;
}

double NowDate() {
  loop::Millis ms = loop::Current().WallClock();
  loop::Millis secs = ms / 1000;
  return static_cast<double>(secs) / 86400.0 + kEpochOffset;
}

std::optional<double> ParseDate(std::string_view text) {
  std::string_view s = TrimBlanks(text);
  double frac = 0;
  // Without a date separator the text can only be a time. An empty text also ends here and gives
  // nothing.
  if (s.find('-') == std::string_view::npos && s.find('/') == std::string_view::npos &&
      s.find('.') == std::string_view::npos) {
    if (ParseTime(s, 0, frac)) return frac;
    return std::nullopt;
  }
  size_t pos = 0;
  int y, m, d;
  if (!ReadInt(s, pos, 4, 4, y) || pos >= s.size()) return std::nullopt;
  char sep = s[pos++];
  if (sep != '-' && sep != '/' && sep != '.') return std::nullopt;
  // The second separator must equal the first, so "2024-01/05" is refused.
  if (!ReadInt(s, pos, 1, 2, m) || pos >= s.size() || s[pos++] != sep) return std::nullopt;
  if (!ReadInt(s, pos, 1, 2, d)) return std::nullopt;
  // The month is tested before DaysInMonth, which uses it as an index.
  if (y < 100 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m)) return std::nullopt;
  if (pos < s.size()) {
    // Blanks at the end are already trimmed, so whatever follows the date must be at least one
    // blank and a time; "2024-01-05T10:00" is refused.
    if (s[pos++] != ' ') return std::nullopt;
    while (pos < s.size() && s[pos] == ' ') ++pos;
    if (!ParseTime(s, pos, frac)) return std::nullopt;
  }
  double day = DateSerial(y, m, d);
  return day < 0 ? day - frac : day + frac;
}

std::string FormatDate(double date) {
  DateParts p = SplitDate(date);
  char buf[40];
  bool midnight = p.hour == 0 && p.minute == 0 && p.second == 0;
  // Day 0 stands for no date at all, so 0.25 gives "06:00:00" and 0 gives "00:00:00", not
  // 1899-12-30.
  if (std::trunc(date) == 0 && !midnight) {
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", p.hour, p.minute, p.second);
  } else if (std::trunc(date) == 0) {
    return "00:00:00";
  } else if (midnight) {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", p.year, p.month, p.day);
  } else {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour,
                  p.minute, p.second);
  }
  return buf;
}

// Unlike FormatDate it shows the date on day 0 too: 0 gives "1899-12-30".
std::string ShortDate(double date) {
  DateParts p = SplitDate(date);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", p.year, p.month, p.day);
  return buf;
}

std::string ToText(const Variant& v) {
  const auto& s = v.storage();
  if (v.IsEmpty()) return "";
  if (v.IsString()) return v.Str();
  if (v.IsBoolean()) return std::get<bool>(s) ? "True" : "False";
  if (v.IsDate()) return FormatDate(std::get<runtime::Date>(s).value);
  if (v.IsNumber()) return NumberText(ToNumber(v));
  if (v.IsNull()) runtime::Raise(94);
  runtime::Raise(13);
}

// Leaves v with a moved-from text; other kinds convert as in the const overload.
std::string ToText(Variant&& v) {
  if (auto* s = std::get_if<std::string>(&v.storage())) return std::move(*s);
  return ToText(std::as_const(v));
}

double ToNumber(const Variant& v) {
  const auto& s = v.storage();
  if (v.IsEmpty()) return 0;
  if (auto p = std::get_if<std::int16_t>(&s)) return *p;
  if (auto p = std::get_if<std::int32_t>(&s)) return *p;
  if (auto p = std::get_if<double>(&s)) return *p;
  if (auto p = std::get_if<std::uint8_t>(&s)) return *p;
  // True counts as -1, as in Basic.
  if (auto p = std::get_if<bool>(&s)) return *p ? -1 : 0;
  if (auto p = std::get_if<runtime::Date>(&s)) return p->value;
  if (v.IsString()) {
    // A text that is no number, the empty one included, falls through to 13.
    if (auto n = ParseNumber(v.Str())) return *n;
  }
  if (v.IsNull()) runtime::Raise(94);
  runtime::Raise(13);
}

bool ToBool(const Variant& v) {
  if (v.IsBoolean()) return std::get<bool>(v.storage());
  if (v.IsString()) {
    // The words are compared in lower case with blanks trimmed, then the text is tried as a
    // number: "0" is False, "-1" True and "yes" raises 13.
    std::string t = Fold(TrimBlanks(v.Str()));
    if (t == "true") return true;
    if (t == "false") return false;
    if (auto n = ParseNumber(v.Str())) return *n != 0;
    runtime::Raise(13);
  }
  return ToNumber(v) != 0;
}

double ToDate(const Variant& v) {
  if (v.IsDate()) return std::get<runtime::Date>(v.storage()).value;
  if (v.IsString()) {
    // A text must be written as a date or time: "36526" raises 13, though the number 36526
    // converts.
    if (auto d = ParseDate(v.Str())) return *d;
    runtime::Raise(13);
  }
  if (v.IsNumber()) return ToNumber(v);
  if (v.IsNull()) runtime::Raise(94);
  runtime::Raise(13);
}

long ToLong(const Variant& v) {
  double d = ToNumber(v);
  double r = std::nearbyint(d);  // default rounding mode: half to even
  // Tested before the cast, which is undefined for values out of range. The negated form also
  // catches NaN, for which both comparisons are false.
  if (!(r >= std::numeric_limits<std::int32_t>::min() && r <= std::numeric_limits<std::int32_t>::max()))
    runtime::Raise(6);
  return static_cast<long>(r);
}

std::string Fold(std::string_view s) { return runtime::FoldCase(s); }
// Comparing directly first spares the two folded copies when the texts are identical.
bool SameText(std::string_view a, std::string_view b) { return a == b || Fold(a) == Fold(b); }

std::string HexOf(const runtime::Bytes& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (auto b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

std::optional<runtime::Bytes> BytesOfHex(std::string_view hex) {
  // The value of each hex digit, -1 for any other byte.
  static const auto digits = [] {
    std::array<std::int8_t, 256> t{};
    t.fill(-1);
    for (int i = 0; i < 10; ++i) t['0' + i] = static_cast<std::int8_t>(i);
    for (int i = 0; i < 6; ++i) t['a' + i] = t['A' + i] = static_cast<std::int8_t>(10 + i);
    return t;
  }();
  // An odd length gives nothing, while an empty text gives empty bytes.
  if (hex.size() % 2) return std::nullopt;
  runtime::Bytes out(hex.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) {
    // The casts keep bytes from 0x80 up from becoming negative indexes where char is signed.
    int h = digits[static_cast<unsigned char>(hex[2 * i])], l = digits[static_cast<unsigned char>(hex[2 * i + 1])];
    if (h < 0 || l < 0) return std::nullopt;
    out[i] = static_cast<std::uint8_t>(h * 16 + l);
  }
  return out;
}

}  // namespace outlook
