#pragma once
// Conversions with the run time's rules, in one fixed locale ("." decimal point, "," grouping).
// Booleans are -1 (True) and 0 as numbers; Empty is 0 and "".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "runtime/Variant.h"

namespace runtime {

// Numbers: half to even; [13] for a text that is not numeric (or an object, array, error
// value), [6] outside the range after rounding, [94] for Null.
std::int16_t CInt(const Variant& v);
std::int32_t CLng(const Variant& v);
double CDbl(const Variant& v);
// Boolean, number (0 is False), "True"/"False" in any case with blanks around, numeric text.
bool CBool(const Variant& v);
// "True"/"False", plain integers, Doubles to 15 significant digits ("1E+16" beyond), Dates as
// the general date, Empty "". [94] for Null, [13] for objects and arrays.
std::string CStr(const Variant& v);
// A Date, a date text, or a number. [13] otherwise, [94] for Null, [6] outside the date range.
Date CDate(const Variant& v);

// Never raise.
bool IsNumeric(const Variant& v);
bool IsDate(const Variant& v);

// The numeric text grammar: blanks around; one leading sign; digits with "," between integer
// digits; "." and a fraction; exponent E or D with a sign; or &H hex / &O octal digits.
// Empty for a text that is not numeric; an overflowing value gives an infinity.
std::optional<double> ParseNumber(std::string_view text);

std::string TypeName(const Variant& v);
int VarType(const Variant& v);

// The text join `&`: Null and Empty join as "", everything else as CStr.
std::string CatText(const Variant& v);
template <class T>
std::string CatPart(const T& part) {
  if constexpr (std::is_same_v<T, char>) {
    return std::string(1, part);
  } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
    return std::to_string(part);  // any C++ integer, whatever its width
  } else {
    return CatText(Variant(part));
  }
}
template <class... A>
std::string Cat(const A&... parts) {
  std::string out;
  (out.append(CatPart(parts)), ...);
  return out;
}

// Comparisons of Variants: numbers (Booleans, Dates, Empty included) by value, texts binary
// (Empty as ""), a number is less than a text. Empty result (nullopt) when either side is Null,
// so `=` and `<>` with Null are both false. Objects and arrays raise 13.
std::optional<int> Compare(const Variant& a, const Variant& b);
bool Equals(const Variant& a, const Variant& b);
bool NotEquals(const Variant& a, const Variant& b);
bool Less(const Variant& a, const Variant& b);

}  // namespace runtime
