/*
 * Writes registry values of several types into a private home and checks what fncGetRegValue makes
 * of them: text for REG_SZ, a signed number for a full REG_DWORD, and an empty string for the
 * other types tried and for a missing value, key or root.
 */
#include <gtest/gtest.h>

#include "common/modAPI.h"
#include "support/TempHome.h"

using namespace win32;
using runtime::Variant;

namespace {

TEST(fncGetRegValue, TypesAndMissingValues) {
  testsupport::TempHome home;
  const char* path = "Software\\Zindo\\Phone";
  reg::WriteString(HKEY_LOCAL_MACHINE, path, "Logging", "TraceLatch5841");
  reg::Write(HKEY_LOCAL_MACHINE, path, "NoNul", {REG_SZ, {'a', 'b', 'c'}});
  // Text ends at the first zero byte, so this reads as a; NoNul above has none and is taken whole.
  reg::Write(HKEY_LOCAL_MACHINE, path, "InnerNul", {REG_SZ, {'a', 0, 'b', 0}});
  reg::Write(HKEY_LOCAL_MACHINE, path, "Empty", {REG_SZ, {}});
  // The stored byte 0xE9 is one ANSI character and comes back as the two UTF-8 bytes C3 A9.
  reg::Write(HKEY_LOCAL_MACHINE, path, "Ansi", {REG_SZ, {'c', 'a', 'f', 0xE9, 0}});
  // The unsigned value 2147483649 does not fit a signed 32-bit number and comes back as 2147483649
  // - 4294967296 = -2147483647.
  reg::WriteDword(HKEY_LOCAL_MACHINE, path, "Dword", 0x80000001u);
  reg::Write(HKEY_LOCAL_MACHINE, path, "ShortDword", {REG_DWORD, {1, 2}});
  reg::WriteString(HKEY_LOCAL_MACHINE, path, "Expand", "%TEMP%", REG_EXPAND_SZ);
  reg::Write(HKEY_LOCAL_MACHINE, path, "Binary", {REG_BINARY, {1}});
  reg::Write(HKEY_LOCAL_MACHINE, path, "Multi", {REG_MULTI_SZ, {'a', 0, 0}});
  struct Case {
    HKEY root;
    const char* path;
    const char* name;
    Variant expected;
  } cases[] = {
      {HKEY_LOCAL_MACHINE, path, "Logging", "TraceLatch5841"},
      {HKEY_LOCAL_MACHINE, "software\\zindo\\phone", "logging", "TraceLatch5841"},
      {HKEY_LOCAL_MACHINE, path, "NoNul", "abc"},
      {HKEY_LOCAL_MACHINE, path, "InnerNul", "a"},
      {HKEY_LOCAL_MACHINE, path, "Empty", ""},
      {HKEY_LOCAL_MACHINE, path, "Ansi", "caf\xC3\xA9"},
      {HKEY_LOCAL_MACHINE, path, "Dword", Variant(std::int32_t{-2147483647})},
      {HKEY_LOCAL_MACHINE, path, "ShortDword", ""},
      {HKEY_LOCAL_MACHINE, path, "Expand", ""},
      {HKEY_LOCAL_MACHINE, path, "Binary", ""},
      {HKEY_LOCAL_MACHINE, path, "Multi", ""},
      {HKEY_LOCAL_MACHINE, path, "Missing", ""},
      {HKEY_LOCAL_MACHINE, "Software\\Nope", "Logging", ""},
      {HKEY_CURRENT_USER, path, "Logging", ""},
  };
  for (auto& c : cases) EXPECT_EQ(modAPI::fncGetRegValue(c.root, c.path, c.name), c.expected) << c.name;
}

}  // namespace
