// Saved forms from the mail store's file: an item's saved bytes, and saved texts of dates and
// binary values. What decodes must encode to a form that decodes to the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzHome.h"
#include "outlook/Store.h"
#include "outlook/Values.h"
#include "runtime/Error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  runtime::Bytes bytes(data, data + size);
  try {
    runtime::Bytes saved = outlook::EncodeItem(outlook::DecodeItem(bytes));
    fuzz::Check(outlook::EncodeItem(outlook::DecodeItem(saved)) == saved);
  } catch (const runtime::Error&) {
    // Malformed: refused as such.
  }
  runtime::Err().Clear();

  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto date = outlook::ParseDate(text)) {
    std::string shown = outlook::FormatDate(*date);
    auto again = outlook::ParseDate(shown);
    fuzz::Check(again && outlook::FormatDate(*again) == shown);
    fuzz::Check(outlook::ParseDate(outlook::ShortDate(*date)).has_value());
  }
  if (auto raw = outlook::BytesOfHex(text)) {
    auto back = outlook::BytesOfHex(outlook::HexOf(*raw));
    fuzz::Check(back && *back == *raw);
  }
  return 0;
}
