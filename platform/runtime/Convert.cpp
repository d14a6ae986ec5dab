#include "runtime/Convert.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "runtime/Dates.h"
#include "runtime/Error.h"
#include "runtime/Object.h"

namespace runtime {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::optional<double> ParseRadix(std::string_view digits, int radix) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    int d;
    if (IsDigit(c)) d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return std::nullopt;
    if (d >= radix) return std::nullopt;
    value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(d);
    if (value > 0xFFFFFFFFull) return std::numeric_limits<double>::infinity();
  }
  // Like the run time's literals: up to 16 bits is an Integer, else a Long (two's complement).
  if (value <= 0xFFFF) return static_cast<double>(static_cast<std::int16_t>(value));
  // So &HFFFF gives -1, &H10000 gives 65536 and &HFFFFFFFF gives -1 again.
  return static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(value)));
}

// Everything numeric as a Double; 13 for what has no number.
double ToDouble(const Variant& v) {
  const auto& s = v.storage();
  // The case numbers are the order of the alternatives in the Variant's storage; CStr and TypeName
  // rely on the same order.
  switch (s.index()) {
    case 0: return 0.0;
    case 1: Raise(94);
    case 2: return std::get<std::int16_t>(s);
    case 3: return std::get<std::int32_t>(s);
    case 4: return std::get<double>(s);
    case 5: return std::get<Date>(s).value;
    case 6: {
      auto n = ParseNumber(std::get<std::string>(s));
      if (!n) Raise(13);
      // A well-formed number that is too large, such as "1E999", is an overflow, not a type
      // mismatch.
      if (!std::isfinite(*n)) Raise(6);
      return *n;
    }
    case 9: return std::get<bool>(s) ? -1.0 : 0.0;
    case 10: return std::get<std::uint8_t>(s);
    default: Raise(13);
  }
}

double RoundedInRange(const Variant& v, double lo, double hi) {
  double r = std::nearbyint(ToDouble(v));  // the default rounding mode: half to even
  // Written as a negated range test so that NaN fails it too. For CInt, 32767.4 rounds to 32767
  // and passes, while 32767.5 rounds to 32768 and raises.
  if (!(r >= lo && r <= hi)) Raise(6);
  return r;
}

std::string FormatDouble(double d) {
  // Also catches negative zero, which would print as "-0".
  if (d == 0.0) return "0";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15G", d);
  return buf;
}

bool IsNumericKind(const Variant& v) {
  return v.IsEmpty() || v.IsNumber() || v.IsBoolean() || v.IsDate();
}

}  // namespace

// Checks the grammar by hand while copying the text into clean in a form strtod reads: commas
// dropped and the exponent letter made "e". "1,234.5D2" becomes "1234.5e2", which is 123450.
std::optional<double> ParseNumber(std::string_view text) {
  std::string_view t = TrimBlanks(text);
  if (t.size() >= 2 && t[0] == '&') {
    // Setting bit 0x20 makes an ASCII capital small, so &H and &h are alike.
    char k = static_cast<char>(t[1] | 0x20);
    if (k == 'h') return ParseRadix(t.substr(2), 16);
    if (k == 'o') return ParseRadix(t.substr(2), 8);
    return std::nullopt;
  }
  std::string clean;
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) clean.push_back(t[i++]);
  std::size_t intDigits = 0;
  while (i < t.size()) {
    if (IsDigit(t[i])) {
      clean.push_back(t[i++]);
      ++intDigits;
    } else if (t[i] == ',' && intDigits > 0 && i + 1 < t.size() && IsDigit(t[i + 1])) {
      ++i;  // grouping between integer digits
    } else {
      break;
    }
  }
  std::size_t fracDigits = 0;
  if (i < t.size() && t[i] == '.') {
    clean.push_back(t[i++]);
    while (i < t.size() && IsDigit(t[i])) {
      clean.push_back(t[i++]);
      ++fracDigits;
    }
  }
  // Digits on one side of the point are enough: "5." and ".5" pass, "." and "-" don't.
  if (intDigits + fracDigits == 0) return std::nullopt;
  if (i < t.size() && ((t[i] | 0x20) == 'e' || (t[i] | 0x20) == 'd')) {
    clean.push_back('e');
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) clean.push_back(t[i++]);
    std::size_t expDigits = 0;
    while (i < t.size() && IsDigit(t[i])) {
      clean.push_back(t[i++]);
      ++expDigits;
    }
    if (expDigits == 0) return std::nullopt;
  }
  // Anything left over, as in "12abc", makes the whole text not numeric.
  if (i != t.size()) return std::nullopt;
  double value = std::strtod(clean.c_str(), nullptr);  // fixed "." decimal point: C locale
  return value;
}

std::int16_t CInt(const Variant& v) {
  return static_cast<std::int16_t>(RoundedInRange(v, -32768.0, 32767.0));
}

std::int32_t CLng(const Variant& v) {
  return static_cast<std::int32_t>(RoundedInRange(v, -2147483648.0, 2147483647.0));
}

double CDbl(const Variant& v) { return ToDouble(v); }

bool CBool(const Variant& v) {
  if (v.IsBoolean()) return std::get<bool>(v.storage());
  if (v.IsString()) {
    std::string_view t = TrimBlanks(v.Str());
    std::string lower(t);
    for (char& c : lower)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (lower == "true") return true;
    if (lower == "false") return false;
  }
  // No rounding takes place, so 0.4 is True. Null raises 94 here, and a text that is neither a
  // truth word nor a number raises 13.
  return ToDouble(v) != 0.0;
}

std::string CStr(const Variant& v) {
  const auto& s = v.storage();
  switch (s.index()) {
    case 0: return {};
    case 1: Raise(94);
    case 2: return std::to_string(std::get<std::int16_t>(s));
    case 3: return std::to_string(std::get<std::int32_t>(s));
    case 4: return FormatDouble(std::get<double>(s));
    case 5: return GeneralDate(std::get<Date>(s));
    case 6: return std::get<std::string>(s);
    case 8: return "Error " + std::to_string(std::get<ErrorValue>(s).code);
    case 9: return std::get<bool>(s) ? "True" : "False";
    case 10: return std::to_string(std::get<std::uint8_t>(s));
    default: Raise(13);
  }
}

Date CDate(const Variant& v) {
  if (v.IsDate()) return std::get<Date>(v.storage());
  // Tested ahead of the kind check, which would give Null a 13 instead of 94.
  if (v.IsNull()) Raise(94);
  if (v.IsString()) {
    Date d;
    // Text is read as a date and not as a number: "45000" raises 13, although the number 45000
    // goes on to DateFromNumber.
    if (ParseDate(v.Str(), d)) return d;
    Raise(13);
  }
  if (!IsNumericKind(v)) Raise(13);
  return DateFromNumber(ToDouble(v));
}

bool IsNumeric(const Variant& v) {
  if (v.IsString()) {
    auto n = ParseNumber(v.Str());
    // A text that overflows counts as not numeric, in line with CDbl raising 6 for it.
    return n && std::isfinite(*n);
  }
  return v.IsEmpty() || v.IsNumber() || v.IsBoolean();
}

bool IsDate(const Variant& v) {
  if (v.IsDate()) return true;
  Date d;
  return v.IsString() && ParseDate(v.Str(), d);
}

std::string TypeName(const Variant& v) {
  const auto& s = v.storage();
  switch (s.index()) {
    case 0: return "Empty";
    case 1: return "Null";
    case 2: return "Integer";
    case 3: return "Long";
    case 4: return "Double";
    case 5: return "Date";
    case 6: return "String";
    case 7: {
      const ObjectPtr& o = std::get<ObjectPtr>(s);
      return o ? o->TypeName() : "Nothing";
    }
    case 8: return "Error";
    case 9: return "Boolean";
    case 10: return "Byte";
    case 11: return "Variant()";
    case 12: return "Byte()";
  }
  return "Empty";
}

int VarType(const Variant& v) { return v.VarType(); }

std::string CatText(const Variant& v) {
  if (v.IsNull()) return {};
  return CStr(v);
}

std::optional<int> Compare(const Variant& a, const Variant& b) {
  // Comes before the kind checks, so Null against an object gives no result instead of raising 13.
  if (a.IsNull() || b.IsNull()) return std::nullopt;
  auto kindCheck = [](const Variant& x) {
    if (!x.IsString() && !IsNumericKind(x)) Raise(13);
  };
  kindCheck(a);
  kindCheck(b);
  // Empty takes the kind of the other side: it equals "" as a text and 0 as a number. Two Empties
  // compare as numbers.
  bool textA = a.IsString() || (a.IsEmpty() && b.IsString());
  bool textB = b.IsString() || (b.IsEmpty() && a.IsString());
  if (textA && textB) {
    int c = CStr(a).compare(CStr(b));  // UTF-8 byte order is code point order
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  // Kind alone decides here and the text isn't parsed, so 10 is less than "9".
  if (textA) return 1;   // a number is less than a text
  if (textB) return -1;
  double x = ToDouble(a), y = ToDouble(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

bool Equals(const Variant& a, const Variant& b) {
  auto c = Compare(a, b);
  return c && *c == 0;
}

// Can't be written as !Equals, which would be true when a side is Null.
bool NotEquals(const Variant& a, const Variant& b) {
  auto c = Compare(a, b);
  return c && *c != 0;
}

bool Less(const Variant& a, const Variant& b) {
  auto c = Compare(a, b);
  return c && *c < 0;
}

}  // namespace runtime
