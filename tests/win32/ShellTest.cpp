/*
 * Drives the WScript.Shell object by member name, as a script would, and checks what registry
 * reads, program starts and environment expansion give back. A test first plants registry values
 * or launcher state, then calls a member through Call and compares the returned Variant, what the
 * launcher recorded, or the error that ErrorOf caught. The wait test stands apart: it uses
 * WshShell directly and a real script, because an exit code needs a process that really ends.
 */
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runtime/Classes.h"
#include "runtime/Error.h"
#include "support/TempHome.h"
#include "win32/Environment.h"
#include "win32/FakeLauncher.h"
#include "win32/Registry.h"
#include "win32/Shell.h"

using namespace win32;
using runtime::Variant;
using testing::ElementsAre;

namespace {

class ShellTest : public ::testing::Test {
 protected:
  testsupport::TempHome home;
  // Must stay above scoped, which is built on it and so has to be destroyed first.
  FakeLauncher fake;
  ScopedLauncher scoped{fake};
  runtime::ObjectPtr shell = runtime::CreateObject("WScript.Shell");

  Variant Call(std::string_view member, std::vector<Variant> args) {
    return runtime::CallMethod(shell, member, std::move(args));
  }
  // Gives the runtime error that f raises, or one with number 0 when f returns normally, so a
  // missing error shows up as a wrong number. Other exceptions pass through.
  static runtime::Error ErrorOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const runtime::Error& e) {
      return e;
    }
    return runtime::Error(0, "", "");
  }
};

TEST_F(ShellTest, RegReadGivesEachTypeItsValue) {
  reg::WriteString(HKEY_CURRENT_USER, "Software\\Zindo\\Phone", "ZindoPath", "/opt/zindo/Zindo");
  reg::WriteString(HKEY_CURRENT_USER, "Software\\Zindo\\Phone", "", "default");
  reg::WriteString(HKEY_CURRENT_USER, "Software\\Zindo\\Phone", "Exp", "%TEMP%/x", REG_EXPAND_SZ);
  // Two bytes without a closing zero; the read must still give both characters.
  reg::Write(HKEY_CURRENT_USER, "Software\\Zindo\\Phone", "Raw", {REG_SZ, {'a', 'b'}});
  // As a signed 32-bit number 0xFFFFFFFE is 4294967294 - 4294967296 = -2, which is what the read
  // returns.
  reg::WriteDword(HKEY_LOCAL_MACHINE, "Software\\Zindo\\Phone", "Num", 0xFFFFFFFEu);
  reg::Write(HKEY_CURRENT_USER, "Software\\Zindo\\Phone", "Bin", {REG_BINARY, {1, 2, 0xFF}});
  // A zero ends each string and one more ends the list: a 0, b c 0, 0 reads as "a" and "bc".
  reg::Write(HKEY_CURRENT_USER, "Software\\Zindo\\Phone", "Multi", {REG_MULTI_SZ, {'a', 0, 'b', 'c', 0, 0}});
  reg::WriteString(HKEY_CLASSES_ROOT, "Outlook.Application\\LocalServer32", "", "/o/outlook-sim");

  // The part after the last backslash is the value name, so a path that ends in a backslash reads
  // the default value. Roots work in short and long form, and case does not matter. REG_EXPAND_SZ
  // text comes back unexpanded.
  struct Case {
    const char* name;
    Variant expected;
  } texts[] = {
      {"HKCU\\Software\\Zindo\\Phone\\ZindoPath", "/opt/zindo/Zindo"},
      {"HKEY_CURRENT_USER\\software\\zindo\\phone\\zindopath", "/opt/zindo/Zindo"},
      {"hkcu\\Software\\Zindo\\Phone\\", "default"},
      {"HKCU\\Software\\Zindo\\Phone\\Exp", "%TEMP%/x"},
      {"HKCU\\Software\\Zindo\\Phone\\Raw", "ab"},
      {"HKLM\\Software\\Zindo\\Phone\\Num", Variant(std::int32_t{-2})},
      {"HKEY_LOCAL_MACHINE\\Software\\Zindo\\Phone\\Num", Variant(std::int32_t{-2})},
      {"HKCU\\Software\\Zindo\\Phone\\Bin", Variant(runtime::Bytes{1, 2, 0xFF})},
      {"HKCR\\Outlook.Application\\LocalServer32\\", "/o/outlook-sim"},
  };
  for (auto& c : texts) EXPECT_EQ(Call("RegRead", {c.name}), c.expected) << c.name;

  Variant multi = Call("regread", {"HKCU\\Software\\Zindo\\Phone\\Multi"});
  ASSERT_TRUE(multi.IsArray());
  EXPECT_EQ(multi.Arr()->LBound(), 0);
  EXPECT_THAT(multi.Arr()->items(), ElementsAre(Variant("a"), Variant("bc")));
}

TEST_F(ShellTest, RegReadOfWhatIsMissingRaisesTheShellError) {
  reg::WriteString(HKEY_CURRENT_USER, "Software\\Zindo\\Phone", "ZindoPath", "/z");
  // In turn: no such value, no such key, a value name used as a key, the right path under the
  // wrong root, an unknown root, and no root at all.
  for (const char* name : {"HKCU\\Software\\Zindo\\Phone\\Missing", "HKCU\\Software\\Nope\\ZindoPath",
                           "HKCU\\Software\\Zindo\\Phone\\ZindoPath\\", "HKLM\\Software\\Zindo\\Phone\\ZindoPath",
                           "HKXX\\Software\\Zindo\\Phone\\ZindoPath", "ZindoPath"}) {
    auto e = ErrorOf([&] { Call("RegRead", {name}); });
    // This is 0x80070002 as a signed number, the HRESULT for Win32 error 2, file not found.
    EXPECT_EQ(e.Number, -2147024894) << name;
    EXPECT_EQ(e.Description, std::string("Unable to open registry key \"") + name + "\" for reading.");
  }
}

TEST_F(ShellTest, RunOpensLinksAndStartsCommandsFromArguments) {
  // A link goes to the launcher as one untouched string. The scheme is matched without case, but
  // recorded as it was written.
  EXPECT_EQ(Call("Run", {"http://example.com/?a=1&b=2"}), Variant(std::int32_t{0}));
  EXPECT_EQ(Call("Run", {"MAILTO:ann@example.com"}), Variant(std::int32_t{0}));
  EXPECT_THAT(fake.links, ElementsAre("http://example.com/?a=1&b=2", "MAILTO:ann@example.com"));

  // Quotes hold blanks together and are dropped; the two blanks before /import make no empty
  // argument.
  Call("Run", {"\"/opt/my zindo/Zindo\"  /import \"/tmp/a b.vcf\"", std::int32_t{1}});
  Call("Run", {"/opt/zindo/ZindoOBE ", std::int16_t{3}, false});
  ASSERT_EQ(fake.starts.size(), 2u);
  EXPECT_THAT(fake.starts[0].argv, ElementsAre("/opt/my zindo/Zindo", "/import", "/tmp/a b.vcf"));
  EXPECT_EQ(fake.starts[0].windowStyle, 1);
  EXPECT_THAT(fake.starts[1].argv, ElementsAre("/opt/zindo/ZindoOBE"));
  EXPECT_EQ(fake.starts[1].windowStyle, 3);

  fake.missing.insert("/opt/none");
  // The first program is in the launcher's missing set; the relative name and the empty command
  // fail without being listed there.
  for (const char* cmd : {"/opt/none -x", "relative", ""}) {
    auto e = ErrorOf([&] { Call("Run", {cmd}); });
    EXPECT_EQ(e.Number, -2147024894) << cmd;
    EXPECT_EQ(e.Description, "The system cannot find the file specified.");
  }
  EXPECT_EQ(ErrorOf([&] { Call("Run", {}); }).Number, 450);
}

TEST(ShellRun, WaitsForTheProgramWhenAsked) {
  testsupport::TempHome home;
  std::string prog = home.WriteFile("exit3", "#!/bin/sh\nexit 3\n");
  ::chmod(prog.c_str(), 0700);
  WshShell shell;
  EXPECT_EQ(shell.Run("\"" + prog + "\"", 1, true), 3);
  // Without waiting there is no exit code to return, so the result is 0.
  EXPECT_EQ(shell.Run(prog, 1, false), 0);
}

TEST_F(ShellTest, ExpandEnvironmentStringsAndCreation) {
  // A name the source does not know gives nullopt, and its %NO% stays in the text as written.
  SetEnvironmentSource([](std::string_view n) -> std::optional<std::string> {
    if (n == "HOMEPATH") return std::string("/home/ann");
    return std::nullopt;
  });
  EXPECT_EQ(Call("ExpandEnvironmentStrings", {"%HOMEPATH%/x %NO%"}), Variant("/home/ann/x %NO%"));
  SetEnvironmentSource({});

  EXPECT_NE(runtime::CreateObject("Wscript.Shell"), shell) << "each creation a new object";
  EXPECT_EQ(shell->TypeName(), "WshShell");
  // An empty factory makes creation fail with 429. RegisterShellClass must follow, or later tests
  // could not create the object.
  runtime::RegisterClass(kShellProgId, {});
  EXPECT_EQ(ErrorOf([] { runtime::CreateObject("Wscript.Shell"); }).Number, 429);
  RegisterShellClass();
  EXPECT_TRUE(runtime::CreateObject("Wscript.Shell"));
}

}  // namespace
