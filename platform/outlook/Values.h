#pragma once
// Dates and the value conversions the mail objects apply to what callers write into them.
#include <optional>
#include <string>
#include <string_view>

#include "runtime/Variant.h"

namespace outlook {

inline constexpr double kNoDate = 949998.0;  // 4501-01-01 00:00, the mail program's "no date"

struct DateParts {
  int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
};

double DateSerial(int year, int month, int day);  // automation date of midnight
DateParts SplitDate(double date);                 // whole seconds, rounded
double JoinDate(const DateParts& p);
double DateOnly(double date);
double TimeOfDay(double date);  // the time part, to the whole second
double NowDate();  // the current loop's wall clock, local time as UTC, whole seconds

// "yyyy-mm-dd[ hh:nn[:ss]]" with "-", "/" or "." between the date parts, or a time alone.
std::optional<double> ParseDate(std::string_view text);
std::string FormatDate(double date);  // general date: date alone at midnight, time alone on day 0
std::string ShortDate(double date);   // "yyyy-mm-dd"

// Conversions into a property's type; raise 13 when the value does not convert.
std::string ToText(const runtime::Variant& v);
std::string ToText(runtime::Variant&& v);  // a text is moved out, not copied
double ToNumber(const runtime::Variant& v);
bool ToBool(const runtime::Variant& v);
double ToDate(const runtime::Variant& v);
long ToLong(const runtime::Variant& v);  // rounds half to even; 6 outside 32 bits

// Text helpers: case folding and upper-case hex.
std::string Fold(std::string_view s);
bool SameText(std::string_view a, std::string_view b);
std::string HexOf(const runtime::Bytes& bytes);
std::optional<runtime::Bytes> BytesOfHex(std::string_view hex);

}  // namespace outlook
