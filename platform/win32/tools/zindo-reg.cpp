// zindo-reg: reads and writes the per-user registry hives, for set-up scripts and the demo.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "runtime/Error.h"
#include "runtime/Utf8.h"
#include "win32/Registry.h"

using namespace win32;

namespace {

// Returns 2 so that callers can write "return Usage()" and pass it on as the exit code. The
// commands use 1 for a missing value or key, and main uses 1 for a runtime error.
int Usage() {
  std::cerr << "usage:\n"
               "  zindo-reg set [--no-nul] ROOT\\KEY NAME TYPE VALUE...\n"
               "      TYPE: sz, expand_sz, dword, binary (hex digits), multi_sz (one VALUE per item)\n"
               "  zindo-reg get ROOT\\KEY NAME\n"
               "  zindo-reg delete ROOT\\KEY [NAME]   (without NAME the key and its subkeys)\n"
               "  zindo-reg dump [ROOT]\n"
               "ROOT: HKCU, HKLM, HKCR or their long names. NAME \"\" is the default value.\n";
  return 2;
}

// On false, root is left untouched, so callers must not use it.
bool ParseRoot(const std::string& text, HKEY& root) {
  std::string r = runtime::FoldCase(text);
  if (r == "hkcu" || r == "hkey_current_user") root = HKEY_CURRENT_USER;
  else if (r == "hklm" || r == "hkey_local_machine") root = HKEY_LOCAL_MACHINE;
  else if (r == "hkcr" || r == "hkey_classes_root") root = HKEY_CLASSES_ROOT;
  else return false;
  return true;
}

bool SplitKey(const std::string& full, HKEY& root, std::string& path) {
  auto slash = full.find('\\');
  // Without a backslash, substr takes the whole text: "HKCU" alone selects the hive with an empty
  // path.
  if (!ParseRoot(full.substr(0, slash), root)) return false;
  path = slash == std::string::npos ? "" : full.substr(slash + 1);
  return true;
}

// Spaces, commas and colons are dropped before pairing, so "DE AD,be:ef" gives the four bytes DE
// AD BE EF. An odd number of remaining characters is refused. Bytes are appended to out, which may
// already hold some when a later pair fails.
bool ParseHex(const std::string& text, std::vector<std::uint8_t>& out) {
  std::string digits;
  for (char c : text)
    if (c != ' ' && c != ',' && c != ':') digits.push_back(c);
  if (digits.size() % 2) return false;
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    unsigned v = 0;
    if (std::sscanf(digits.substr(i, 2).c_str(), "%2x", &v) != 1) return false;
    out.push_back(static_cast<std::uint8_t>(v));
  }
  return true;
}

// Takes its own copy of the arguments because the option is erased from the front. After that the
// positions are fixed: key, name, type, then one or more values.
int Set(std::vector<std::string> args) {
  bool noNul = false;
  if (!args.empty() && args[0] == "--no-nul") {
    noNul = true;
    args.erase(args.begin());
  }
  if (args.size() < 4) return Usage();
  HKEY root;
  std::string path;
  if (!SplitKey(args[0], root, path)) return Usage();
  const std::string& name = args[1];
  const std::string& type = args[2];
  reg::Value v;
  if (type == "sz" || type == "expand_sz") {
    if (args.size() != 4) return Usage();
    v.type = type == "sz" ? REG_SZ : REG_EXPAND_SZ;
    v.data.assign(args[3].begin(), args[3].end());
    // The option affects only the two text types; multi_sz below writes its NULs regardless.
    if (!noNul) v.data.push_back(0);
  } else if (type == "dword") {
    if (args.size() != 4) return Usage();
    char* end = nullptr;
    // Base 0 lets the prefix choose the notation: "16", "0x10" and "020" all give 16. Leftover
    // characters make *end non-zero and are refused, as are numbers that do not fit in 32 bits.
    unsigned long n = std::strtoul(args[3].c_str(), &end, 0);
    if (!end || *end || n > 0xFFFFFFFFul) return Usage();
    v.type = REG_DWORD;
    // Stored lowest byte first, the order RegRead decodes: 258 becomes 02 01 00 00.
    for (int i = 0; i < 4; ++i) v.data.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
  } else if (type == "binary") {
    if (args.size() != 4 || !ParseHex(args[3], v.data)) return Usage();
    v.type = REG_BINARY;
  } else if (type == "multi_sz") {
    v.type = REG_MULTI_SZ;
    for (std::size_t i = 3; i < args.size(); ++i) {
      v.data.insert(v.data.end(), args[i].begin(), args[i].end());
      v.data.push_back(0);
    }
    // One more NUL closes the list: the items a and b are stored as a, NUL, b, NUL, NUL, and
    // readers stop at the empty string this forms.
    v.data.push_back(0);
  } else {
    return Usage();
  }
  reg::Write(root, path, name, v);
  return 0;
}

int Get(const std::vector<std::string>& args) {
  if (args.size() != 2) return Usage();
  HKEY root;
  std::string path;
  if (!SplitKey(args[0], root, path)) return Usage();
  auto v = reg::Read(root, path, args[1]);
  if (!v) {
    std::cerr << "zindo-reg: no value \"" << args[1] << "\" under " << args[0] << "\n";
    return 1;
  }
  std::string text(v->data.begin(), v->data.end());
  switch (v->type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
      // When the data holds no NUL, find gives npos and the whole text is printed.
      std::cout << text.substr(0, text.find('\0')) << "\n";
      break;
    case REG_DWORD:
      // The number comes from a second read through the typed helper. If that yields nothing,
      // control falls through the next case, whose type test fails, and the value is printed by
      // FormatValue instead.
      if (auto n = reg::ReadDword(root, path, args[1])) {
        std::cout << *n << "\n";
        break;
      }
      [[fallthrough]];
    case REG_MULTI_SZ:
      // This test is needed because a DWORD can fall into this case, and its bytes must not be
      // split as a list.
      if (v->type == REG_MULTI_SZ) {
        std::size_t start = 0;
        while (start < text.size()) {
          auto nul = text.find('\0', start);
          if (nul == std::string::npos) nul = text.size();
          if (nul == start) break;
          std::cout << text.substr(start, nul - start) << "\n";
          start = nul + 1;
        }
        break;
      }
      [[fallthrough]];
    default:
      std::cout << reg::FormatValue(*v) << "\n";
  }
  return 0;
}

int Delete(const std::vector<std::string>& args) {
  if (args.empty() || args.size() > 2) return Usage();
  HKEY root;
  std::string path;
  if (!SplitKey(args[0], root, path)) return Usage();
  // The choice rests on the number of arguments, not on their content: an empty NAME still counts,
  // so it deletes the default value and not the key.
  bool ok = args.size() == 1 ? reg::DeleteKey(root, path) : reg::DeleteValue(root, path, args[1]);
  if (!ok) {
    std::cerr << "zindo-reg: nothing to delete\n";
    return 1;
  }
  return 0;
}

int Dump(const std::vector<std::string>& args) {
  if (args.size() > 1) return Usage();
  if (args.empty()) {
    // HKEY_CLASSES_ROOT is left out because it is a view into HKEY_CURRENT_USER, whose dump comes
    // first here.
    std::cout << reg::Dump(HKEY_CURRENT_USER) << reg::Dump(HKEY_LOCAL_MACHINE);
    return 0;
  }
  HKEY root;
  if (!ParseRoot(args[0], root)) return Usage();
  std::cout << reg::Dump(root);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string command = argv[1];
  // With only a command given, both iterators are equal and args is empty; each command checks its
  // own count. An unknown command drops out of the try block to Usage.
  std::vector<std::string> args(argv + 2, argv + argc);
  try {
    if (command == "set") return Set(args);
    if (command == "get") return Get(args);
    if (command == "delete") return Delete(args);
    if (command == "dump") return Dump(args);
  } catch (const runtime::Error& e) {
    std::cerr << "zindo-reg: " << e.Description << " (" << e.Number << ")\n";
    return 1;
  }
  return Usage();
}
