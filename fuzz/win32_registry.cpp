// A registry hive file as found in the configuration folder: it is read, walked, and written
// back by a change; what it held must survive the change.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "FuzzHome.h"
#include "runtime/Error.h"
#include "runtime/Utf8.h"
#include "win32/Folders.h"
#include "win32/Registry.h"

namespace {

using namespace win32;

void Walk(HKEY root, const std::string& path, int depth) {
  if (depth > 8) return;
  for (const auto& name : reg::ValueNames(root, path)) {
    std::uint32_t type = 0, size = 0;
    HKEY key = 0;
    if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
      std::string buf(size, '\0');
      std::uint32_t got = size;
      fuzz::Check(RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<std::uint8_t*>(buf.data()),
                                   &got) == ERROR_SUCCESS &&
                  got == size);
    }
    RegCloseKey(key);
    (void)reg::ReadString(root, path, name);
    (void)reg::ReadDword(root, path, name);
  }
  for (const auto& sub : reg::SubKeys(root, path))
    Walk(root, path.empty() ? sub : path + "\\" + sub, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::PrivateHome();
  std::string hive = ConfigFolder() + "HKEY_CURRENT_USER.hive";
  {
    std::ofstream out(hive, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  std::string before = reg::Dump(HKEY_CURRENT_USER);
  (void)reg::Dump(HKEY_CLASSES_ROOT);
  Walk(HKEY_CURRENT_USER, "", 0);
  Walk(HKEY_CLASSES_ROOT, "", 0);

  // A change to a key of its own rewrites the file; everything else reads as before.
  if (runtime::FoldCase(before).find("zindofuzzprobe") != std::string::npos) return 0;
  reg::WriteDword(HKEY_CURRENT_USER, "ZindoFuzzProbe", "n", 7);
  fuzz::Check(reg::ReadDword(HKEY_CURRENT_USER, "ZindoFuzzProbe", "n") == 7u);
  fuzz::Check(reg::DeleteKey(HKEY_CURRENT_USER, "ZindoFuzzProbe"));
  fuzz::Check(reg::Dump(HKEY_CURRENT_USER) == before);
  runtime::Err().Clear();
  return 0;
}
