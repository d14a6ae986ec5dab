/*
 * Checks how ExpandEnvironmentStrings replaces %NAME% references, first against a map that stands
 * in for the environment and at the end against the real process environment. The lookup set
 * through SetEnvironmentSource outlives the call that sets it, so TearDown puts the default back,
 * which the last test needs.
 */
#include <unistd.h>

#include <climits>
#include <map>

#include <gtest/gtest.h>

#include "runtime/Utf8.h"
#include "win32/Environment.h"

using namespace win32;

namespace {

class EnvironmentTest : public ::testing::Test {
 protected:
  // The map is captured by value, so the lookup stays valid after Use returns. A second call
  // replaces the first map whole.
  void Use(std::map<std::string, std::string> vars) {
    SetEnvironmentSource([vars](std::string_view name) -> std::optional<std::string> {
      for (auto& [k, v] : vars)
        if (runtime::FoldCase(k) == runtime::FoldCase(name)) return v;
      return std::nullopt;
    });
  }
  void TearDown() override { SetEnvironmentSource({}); }
};

TEST_F(EnvironmentTest, ExpandsKnownNamesWithoutCase) {
  Use({{"TEMP", "/tmp/u"}, {"USERNAME", "ann"}, {"USERDOMAIN", "office"}, {"EMPTY", ""}});
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"%TEMP%\\x", "/tmp/u\\x"},
      {"%temp%%Temp%", "/tmp/u/tmp/u"},
      {"%USERDOMAIN%\\%username%", "office\\ann"},
      {"%UNKNOWN%", "%UNKNOWN%"},
      {"%UNKNOWN%TEMP%", "%UNKNOWN/tmp/u"},  // the closing "%" of an unknown name opens the next
      {"100%", "100%"},
      {"%%", "%%"},
      {"a%EMPTY%b", "ab"},
      {"no names", "no names"},
      {"", ""},
  };
  for (auto& c : cases) EXPECT_EQ(ExpandEnvironmentStrings(c.in), c.out) << c.in;
}

TEST_F(EnvironmentTest, UserAndDomainFallBack) {
  Use({{"USER", "bob"}});
  EXPECT_EQ(ExpandEnvironmentStrings("%USERNAME%"), "bob");
  // One byte more than gethostname may fill stays zero, so the name ends in NUL even when cut
  // short.
  char host[HOST_NAME_MAX + 1] = {};
  ::gethostname(host, sizeof host - 1);
  EXPECT_EQ(ExpandEnvironmentStrings("%USERDOMAIN%"), host);
  // With neither USERNAME nor USER in the map the name depends on the machine, so only a non-empty
  // replacement is asked for.
  Use({});
  EXPECT_FALSE(ExpandEnvironmentStrings("%USERNAME%").empty()) << "the account name";
  EXPECT_NE(ExpandEnvironmentStrings("%USERNAME%"), "%USERNAME%");
}

TEST_F(EnvironmentTest, ProcessEnvironmentIsReadWithoutCase) {
  ::setenv("ZINDO_TEST_VAR", "v1", 1);
  EXPECT_EQ(ExpandEnvironmentStrings("%zindo_test_var%"), "v1");
  ::unsetenv("ZINDO_TEST_VAR");
  EXPECT_EQ(ExpandEnvironmentStrings("%zindo_test_var%"), "%zindo_test_var%");
}

}  // namespace
