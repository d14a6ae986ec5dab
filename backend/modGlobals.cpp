/*
 * Holds the one ProcessState, created on the first call of G, along with a status text lookup that
 * depends on it and a filter for command values.
 */
#include "backend/modGlobals.h"

#include "backend/Testing.h"
#include "runtime/Error.h"
#include "runtime/Utf8.h"

namespace backend {

ProcessState& G() {
  static ProcessState state;
  return state;
}

void ResetProcessState() { G() = ProcessState{}; }

std::string fncStatusText(std::int32_t code) {
  if (!G().gobjStatusConverter) runtime::Raise(91);
  return G().gobjStatusConverter->StatusText(code);
}

std::string fncCommandValue(const std::string& strValue) {
  std::u32string text = runtime::ToU32(strValue);
  std::u32string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    // Besides CR and LF this covers DEL, the C1 controls and the Unicode line and paragraph
    // separators: "a", CR, LF, "b" becomes "ab".
    bool control = c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029;
    if (!control) out.push_back(c);
  }
  return out.size() == text.size() ? strValue : runtime::FromU32(out);
}

}  // namespace backend
