// Control commands that scripts send to zindo-sim, through its command language. Every answer
// line goes back as one line, so none may hold a line break.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzHome.h"
#include "Lines.h"
#include "SimHost.h"
#include "loop/Loop.h"
#include "runtime/Error.h"
#include "zindoapi/ClientModel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::PrivateHome();
  loop::Current().UseVirtualClock(0);
  zindosim::SimHost host(zindoapi::ParseProfile(
                             "[profile]\nname = anna.berg\nfullname = Anna Berg\nbalance = 1250\n"
                             "[friend tom.harlow]\nFULLNAME = Tom Harlow\nSTATUS = ONLINE\n"
                             "[friend lena.kovac]\nSTATUS = INVISIBLE\n[user erik.lund]\nFULLNAME = Erik Lund\n"),
                         "", false);
  const std::vector<std::string> lines = fuzz::Lines(data, size);
  for (const std::string& line : lines) {
    // The vCard reader has its own target; quitting would end the loop.
    if (line.find("import") != std::string::npos || line.find("quit") != std::string::npos) continue;
    for (const std::string& out : host.Control(line)) fuzz::Check(out.find('\n') == std::string::npos);
    loop::Current().Advance(5000);  // calls answered later, statuses that change
  }
  runtime::Err().Clear();
  return 0;
}
