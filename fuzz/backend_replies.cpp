// Arbitrary text as client reply lines for the back-end's parser, and as a user record.
// A user record read from anything must write back as one line of 17 fields that reads
// back to itself.
#include <cstddef>
#include <cstdint>
#include <string>

#include "backend/Program.h"
#include "backend/ZindoComm.h"
#include "backend/cZindoUser.h"
#include "backend/modGlobals.h"
#include "loop/Loop.h"
#include "runtime/App.h"
#include "runtime/Error.h"

namespace {

std::shared_ptr<backend::ZindoComm> Comm() {
  static std::shared_ptr<backend::ZindoComm> comm = [] {
    backend::ConfigureProgram();
    runtime::UseThrowingEndHook();
    // Reports would end the process; here they are only outcomes.
    runtime::SetReporter([](const std::string&, long, int, const std::string&) {});
    loop::Current().UseVirtualClock(0);
    return backend::ZindoComm::Create();
  }();
  return comm;
}

void CheckUserRecord(const std::string& text) {
  backend::cZindoUser user;
  user.FromString(text);
  std::string record = user.ToString();
  int tabs = 0;
  for (char c : record) {
    if (c == '\r' || c == '\n') __builtin_trap();
    tabs += c == '\t';
  }
  if (tabs != 16) __builtin_trap();
  backend::cZindoUser again;
  again.FromString(record);
  if (again.ToString() != record) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto comm = Comm();
  std::string text(reinterpret_cast<const char*>(data), size);
  CheckUserRecord(text);

  backend::G().gobjFriendsCache.reset();
  backend::G().gcolCommands = runtime::NewCollection();
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    try {
      comm->objZindo_Result(text.substr(start, end - start));
    } catch (const runtime::EndRequested&) {
    }
    start = end + 1;
  }
  runtime::Err().Clear();
  return 0;
}
