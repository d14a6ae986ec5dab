// Bytes from the client's socket: line framing, private lines and words.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzHome.h"
#include "runtime/Utf8.h"
#include "zindoapi/Wire.h"

using zindoapi::wire::LineReader;

namespace {

// Feeds one reader in pieces of chunk bytes, the last perhaps shorter, and gathers the lines it
// reports. chunk must not be 0, or pos would never advance.
std::vector<std::string> Lines(std::string_view bytes, std::size_t chunk) {
  std::vector<std::string> lines;
  LineReader reader;
  for (std::size_t pos = 0; pos < bytes.size(); pos += chunk)
    reader.Feed(bytes.substr(pos, chunk), [&](std::string line) { lines.push_back(std::move(line)); });
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // A piece longer than the input passes everything in a single Feed; this result is the reference
  // for the chunked pass.
  std::vector<std::string> lines = Lines(bytes, bytes.size() + 1);
  // How the bytes arrive must not change the lines they make.
  std::size_t chunk = size ? data[0] % 7 + 1 : 1;
  // The first byte gives pieces of 1 to 7 bytes: 9 % 7 + 1 is 3, so 8 bytes arrive as 3, 3 and 2.
  fuzz::Check(Lines(bytes, chunk) == lines);

  for (const std::string& line : lines) {
    fuzz::Check(line.find('\n') == std::string::npos);
    fuzz::Check(runtime::IsValidUtf8(line));

    zindoapi::wire::PrivateLine p;
    if (zindoapi::wire::ParsePrivate(line, p)) {
      fuzz::Check(!p.verb.empty() && p.verb.find(' ') == std::string::npos);
      fuzz::Check(p.event || p.number >= 0);
      // The parts put back together give the line again.
      std::string tag = p.event ? "E" : std::to_string(p.number);
      std::string again = "@" + tag + " " + p.verb + (p.rest.empty() ? "" : " " + p.rest);
      // A number spelled differently from to_string, such as 007 for 7, changes the length, and
      // the comparison is then skipped. The tag is left out of it in any case, since both sides
      // start at their first blank.
      if (line.size() == again.size()) {
        std::string_view l(line), a(again);
        fuzz::Check(l.substr(l.find(' ')) == a.substr(a.find(' ')));
      }
    }
    std::string rest;
    std::string word = zindoapi::wire::TakeWord(line, rest);
    fuzz::Check(word.find(' ') == std::string::npos);
    // The extra 1 is the blank removed between word and rest: "ab cd" gives 2 + 2 + 1 = 5.
    fuzz::Check(word.size() + rest.size() + (word.size() < line.size() ? 1 : 0) == line.size());
    std::string one = zindoapi::wire::OneLine(line);
    fuzz::Check(one.find('\r') == std::string::npos && one.size() == line.size());
  }
  return 0;
}
