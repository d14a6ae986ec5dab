// Restrictions a caller passes to Items.Find: parsed, then matched against a few items.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzHome.h"
#include "outlook/Filter.h"
#include "outlook/Values.h"
#include "runtime/Error.h"

namespace {

// The items differ in what they lack: the second has no dates and a subject beyond ASCII, the
// third no properties at all, so a filter also meets missing values.
std::vector<outlook::ItemData> Items() {
  std::vector<outlook::ItemData> items(3);
  items[0].messageClass = "IPM.Appointment";
  // A date counts days, with the time as a fraction: 0.375 * 24 is 9:00, and 0.5 is noon.
  items[0].props["Start"] = runtime::Variant(runtime::Date{outlook::DateSerial(2026, 3, 2) + 0.375});
  items[0].props["End"] = runtime::Variant(runtime::Date{outlook::DateSerial(2026, 3, 2) + 0.5});
  items[0].props["Subject"] = runtime::Variant(std::string("Weekly Call"));
  items[1].messageClass = "IPM.Note";
  items[1].props["Subject"] = runtime::Variant(std::string("Ärger über Öl"));
  return items;  // the third has nothing
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<outlook::ItemData> items = Items();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    outlook::Filter filter(text);
    for (const auto& item : items) {
      // Caught per item, so an error on one still leaves the others to be matched. Any error
      // number passes here, while parsing may raise only 5.
      try {
        (void)filter.Matches(item);
      } catch (const runtime::Error&) {
      }
    }
  } catch (const runtime::Error& e) {
    fuzz::Check(e.Number == 5);
  }
  runtime::Err().Clear();
  return 0;
}
