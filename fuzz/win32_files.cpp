// Line Input over any bytes in a file: every byte lands in exactly one line, CR LF and a lone
// CR end lines, and every line is valid text.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "FuzzHome.h"
#include "runtime/Error.h"
#include "runtime/Utf8.h"
#include "win32/Files.h"
#include "win32/Folders.h"

namespace {

// What Line Input must give: the bytes split at CR LF and lone CR; no line after a final end.
std::vector<std::string> Expected(std::string_view bytes) {
  std::vector<std::string> lines;
  std::string current;
  bool open = false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r') {
      lines.push_back(current);
      current.clear();
      open = false;
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else {
      current.push_back(bytes[i]);
      open = true;
    }
  }
  if (open) lines.push_back(current);
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::PrivateHome();
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string path = win32::TempFolder() + "lines.txt";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::vector<std::string> expected = Expected(bytes);
  std::vector<std::string> lines;
  int n = win32::FreeFile();
  win32::Open(path, win32::OpenMode::Input, n);
  while (!win32::Eof(n)) {
    lines.push_back(win32::LineInput(n));
    fuzz::Check(lines.size() <= expected.size());
  }
  bool raisedAtEnd = false;
  try {
    win32::LineInput(n);
  } catch (const runtime::Error& e) {
    raisedAtEnd = e.Number == 62;
  }
  fuzz::Check(raisedAtEnd);
  win32::Close(n);
  runtime::Err().Clear();

  fuzz::Check(lines.size() == expected.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    fuzz::Check(runtime::IsValidUtf8(lines[i]));
    if (runtime::IsValidUtf8(expected[i])) fuzz::Check(lines[i] == expected[i]);
  }
  return 0;
}
