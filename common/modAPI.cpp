/*
 * Reads one registry value in two queries, the first for type and size, the second for the data.
 * The result starts as an empty string and is replaced after a successful read, so failures fall
 * through to the same return.
 */
#include "common/modAPI.h"

#include <vector>

#include "runtime/Encoding.h"

namespace modAPI {

runtime::Variant fncGetRegValue(win32::HKEY hKey, const std::string& strPath,
                                const std::string& strValue) {
  using namespace win32;
  runtime::Variant result{std::string()};
  HKEY hOpened = 0;
  if (RegOpenKeyExA(hKey, strPath, 0, KEY_READ, &hOpened) != ERROR_SUCCESS) return result;

  std::uint32_t lngType = REG_NONE;
  std::uint32_t lngSize = 0;
  if (RegQueryValueExA(hOpened, strValue, nullptr, &lngType, nullptr, &lngSize) == ERROR_SUCCESS) {
    if (lngType == REG_SZ) {
      std::vector<std::uint8_t> buffer(lngSize);
      // The type is tested again because another program may change the value between the queries.
      if (RegQueryValueExA(hOpened, strValue, nullptr, &lngType, buffer.data(), &lngSize) ==
              ERROR_SUCCESS &&
          lngType == REG_SZ) {
        std::string text(buffer.begin(), buffer.begin() + lngSize);
        auto nul = text.find('\0');
        if (nul != std::string::npos) text.resize(nul);
        result = runtime::Variant(runtime::DecodeLine(text));
      }
    } else if (lngType == REG_DWORD && lngSize == 4) {
      std::uint8_t b[4] = {};
      if (RegQueryValueExA(hOpened, strValue, nullptr, &lngType, b, &lngSize) == ERROR_SUCCESS &&
          lngType == REG_DWORD && lngSize == 4) {
        // Assembles the bytes lowest first: 01 02 00 00 gives 1 + 512 = 513. The top byte is
        // widened before its shift to stay clear of the sign bit.
        std::uint32_t n = b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
        result = runtime::Variant(static_cast<std::int32_t>(n));
      }
    }
  }
  RegCloseKey(hOpened);
  return result;
}

}  // namespace modAPI
