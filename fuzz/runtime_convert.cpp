// Conversions of outside text: numbers, dates and splitting, as read from files and answers.
// The first byte picks a delimiter and a limit for Split; the rest is the text, decoded as
// every text from outside is before it reaches them.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzHome.h"
#include "runtime/Convert.h"
#include "runtime/Encoding.h"
#include "runtime/Error.h"
#include "runtime/Strings.h"
#include "runtime/Variant.h"

namespace {

using runtime::Variant;

// The error number the conversion raised, 0 for none.
template <class F>
long Raised(F&& f) {
  try {
    f();
  } catch (const runtime::Error& e) {
    runtime::Err().Clear();
    return e.Number;
  }
  return 0;
}

void Numbers(const std::string& text) {
  Variant v(text);
  double d = 0;
  long dbl = Raised([&] { d = runtime::CDbl(v); });
  fuzz::Check(dbl == 0 || dbl == 13 || dbl == 6);
  if (runtime::IsNumeric(v)) fuzz::Check(dbl == 0 && std::isfinite(d));

  std::int16_t i = 0;
  long cint = Raised([&] { i = runtime::CInt(v); });
  fuzz::Check(cint == 0 || cint == 13 || cint == 6);
  if (dbl == 0 && std::fabs(d) < 32767.0) fuzz::Check(cint == 0 && std::fabs(i - d) <= 0.5);
  if (dbl == 0 && std::fabs(d) > 32768.0) fuzz::Check(cint == 6);
}

void Dates(const std::string& text) {
  Variant v(text);
  runtime::Date d;
  long raised = Raised([&] { d = runtime::CDate(v); });
  fuzz::Check(runtime::IsDate(v) == (raised == 0));
  if (raised) return;
  double seconds = std::fabs(d.value - std::trunc(d.value)) * 86400.0;
  if (std::fabs(seconds - std::round(seconds)) > 1e-6) return;  // not whole seconds
  std::string shown = runtime::CStr(Variant(d));
  fuzz::Check(runtime::IsDate(Variant(shown)));
  fuzz::Check(runtime::CDate(Variant(shown)) == d);
}

void Splits(const std::string& text, std::uint8_t pick) {
  static const char* const kDelimiters[] = {" ", ",", "\t", "", "ab", "\r\n", "Ä"};
  std::string delimiter = kDelimiters[pick % 7];
  long limit = (pick >> 3) % 5 - 1;  // -1 (all) … 3
  runtime::ArrayPtr parts = runtime::Split(text, delimiter, limit);
  fuzz::Check(parts && parts->LBound() == 0);
  if (limit == 0 || text.empty()) {
    fuzz::Check(parts->Count() == 0);
    return;
  }
  if (limit > 0) fuzz::Check(parts->Count() <= limit);
  fuzz::Check(runtime::Join(parts, delimiter) == text);
  runtime::ArrayPtr folded = runtime::Split(text, delimiter, -1, runtime::vbTextCompare);
  fuzz::Check(folded && folded->Count() >= runtime::Split(text, delimiter)->Count());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string text = runtime::DecodeLine(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  Numbers(text);
  Dates(text);
  Splits(text, data[0]);
  runtime::Err().Clear();
  return 0;
}
