// Command lines a library sends to the client, through the client's command language. Every
// answer must stay one line: the server adds the LF that ends it, so an LF inside an answer
// would forge a further line.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "FuzzHome.h"
#include "loop/Loop.h"
#include "runtime/Error.h"
#include "runtime/Strings.h"
#include "zindoapi/ClientModel.h"
#include "zindoapi/Wire.h"

namespace {

zindoapi::Profile SampleProfile() {
  static const zindoapi::Profile profile = zindoapi::ParseProfile(
      "[profile]\nname = anna.berg\nfullname = Anna Berg\nbalance = 1250\nanswer_after = 2\n"
      "[friend tom.harlow]\nFULLNAME = Tom Harlow\nSTATUS = ONLINE\nEMAIL = tom@example.com\n"
      "[friend lena.kovac]\nSTATUS = INVISIBLE\nBIRTHDAY = 1980-02-29\n"
      "[phone +4420712345]\n"
      "[user erik.lund]\nFULLNAME = Erik Lund\nEMAIL = erik@example.org\n");
  return profile;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  loop::Current().UseVirtualClock(0);
  std::string_view bytes(reinterpret_cast<const char*>(data), size);

  zindoapi::ClientModel model(SampleProfile());
  std::vector<std::function<void()>> due;
  model.SetScheduler([&](long long, std::function<void()> fn) { due.push_back(std::move(fn)); });
  model.SetSink([](zindoapi::ClientModel::ConnId, const std::string& line) {
    fuzz::Check(line.find('\n') == std::string::npos);
  });

  std::vector<std::string> lines;
  zindoapi::wire::LineReader reader;
  reader.Feed(bytes, [&](std::string line) { lines.push_back(std::move(line)); });
  reader.Feed("\n", [&](std::string line) { lines.push_back(std::move(line)); });

  for (const std::string& line : lines) {
    // Importing opens the file the line names; the vCard reader has its own target.
    if (runtime::InStr(line, "IMPORT", runtime::vbTextCompare) != 0) continue;
    // A line may begin with a digit and a tab: the connection it comes from (1 to 3).
    zindoapi::ClientModel::ConnId conn = 1;
    std::string_view text = line;
    if (text.size() >= 2 && text[0] >= '1' && text[0] <= '3' && text[1] == '\t') {
      conn = text[0] - '0';
      text.remove_prefix(2);
    }
    if (text == "CLOSE") {
      model.Closed(conn);
      continue;
    }
    model.Receive(conn, text);
    // Timers the commands set (a call answered later, a status changing) run in turn.
    for (int round = 0; round < 8 && !due.empty(); ++round) {
      auto now = std::move(due);
      due.clear();
      for (auto& fn : now) fn();
    }
  }
  runtime::Err().Clear();
  return 0;
}
