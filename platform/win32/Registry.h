#pragma once
// The registry: hives of keys with typed values, kept as files in the per-user configuration
// folder. Each open reads the hive afresh; each write replaces the file atomically under a lock.
// HKEY_CLASSES_ROOT is a view of HKEY_CURRENT_USER "Software\Classes"; HKEY_LOCAL_MACHINE is
// simulated per user. Paths use "\" and compare without case.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace win32 {

using HKEY = std::uintptr_t;
inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;

inline constexpr long ERROR_SUCCESS = 0;
inline constexpr long ERROR_FILE_NOT_FOUND = 2;
inline constexpr long ERROR_ACCESS_DENIED = 5;
inline constexpr long ERROR_INVALID_HANDLE = 6;
inline constexpr long ERROR_MORE_DATA = 234;

inline constexpr std::uint32_t REG_NONE = 0;
inline constexpr std::uint32_t REG_SZ = 1;
inline constexpr std::uint32_t REG_EXPAND_SZ = 2;
inline constexpr std::uint32_t REG_BINARY = 3;
inline constexpr std::uint32_t REG_DWORD = 4;
inline constexpr std::uint32_t REG_MULTI_SZ = 7;

inline constexpr std::uint32_t KEY_READ = 0x20019;
inline constexpr std::uint32_t KEY_ALL_ACCESS = 0xF003F;

long RegOpenKeyA(HKEY root, std::string_view path, HKEY* key);
long RegOpenKeyExA(HKEY root, std::string_view path, std::uint32_t options, std::uint32_t access,
                   HKEY* key);
// data null: type and size only. Too small a buffer: ERROR_MORE_DATA with the needed size.
long RegQueryValueExA(HKEY key, std::string_view name, void* reserved, std::uint32_t* type,
                      std::uint8_t* data, std::uint32_t* size);
long RegCloseKey(HKEY key);
long RegCreateKeyExA(HKEY root, std::string_view path, HKEY* key);
long RegSetValueExA(HKEY key, std::string_view name, std::uint32_t type, const std::uint8_t* data,
                    std::uint32_t size);
long RegDeleteKeyA(HKEY root, std::string_view path);  // with its subkeys
long RegDeleteValueA(HKEY key, std::string_view name);

// Typed helpers for registration code, stand-ins and tests.
namespace reg {
struct Value {
  std::uint32_t type = REG_NONE;
  std::vector<std::uint8_t> data;
};
std::optional<Value> Read(HKEY root, std::string_view path, std::string_view name);
// REG_SZ / REG_EXPAND_SZ text up to the first NUL; nothing when missing or of another type.
std::optional<std::string> ReadString(HKEY root, std::string_view path, std::string_view name);
std::optional<std::uint32_t> ReadDword(HKEY root, std::string_view path, std::string_view name);
void Write(HKEY root, std::string_view path, std::string_view name, const Value& value);
void WriteString(HKEY root, std::string_view path, std::string_view name, std::string_view text,
                 std::uint32_t type = REG_SZ);  // stored with its NUL
void WriteDword(HKEY root, std::string_view path, std::string_view name, std::uint32_t value);
bool DeleteKey(HKEY root, std::string_view path);
bool DeleteValue(HKEY root, std::string_view path, std::string_view name);
bool KeyExists(HKEY root, std::string_view path);
std::vector<std::string> SubKeys(HKEY root, std::string_view path);    // as spelled when created
std::vector<std::string> ValueNames(HKEY root, std::string_view path);
std::string Dump(HKEY root);  // every key and value as text, for tests and the CLI
// One value as Dump shows it ("REG_SZ \"text\"", "REG_DWORD 0x00000003 (3)", ...).
std::string FormatValue(const Value& value);
}  // namespace reg

}  // namespace win32
