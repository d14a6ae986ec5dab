// Files the client reads: its profile and vCard files.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzHome.h"
#include "runtime/Error.h"
#include "runtime/Utf8.h"
#include "zindoapi/ClientModel.h"

// Hands the same bytes to the profile parser and then to the vCard parser. A profile that is
// refused does not end the run, so the vCard half gets every input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  try {
    zindoapi::Profile p = zindoapi::ParseProfile(text);
    fuzz::Check(!p.name.empty());
  } catch (const runtime::Error& e) {
    fuzz::Check(e.Number == 5);  // a bad line, named in the text
  }
  runtime::Err().Clear();

  // No try surrounds this loop, so a vCard parser that throws on malformed text fails the run.
  for (const auto& card : zindoapi::ParseVCards(text)) {
    fuzz::Check(runtime::IsValidUtf8(card.name));
    for (const auto& e : card.emails) fuzz::Check(!e.empty() && runtime::IsValidUtf8(e));
    for (const auto& phone : card.phones) fuzz::Check(runtime::IsValidUtf8(phone.second));
  }
  return 0;
}
