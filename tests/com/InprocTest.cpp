// Loading in-process libraries through their exports, and the comreg tool.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "TestSupport.h"
#include "com/Com.h"
#include "com/Inproc.h"
#include "runtime/Error.h"
#include "win32/Registry.h"
#include "support/ErrorOf.h"

// Loads a small test library through the host helper, then checks its registration, object
// creation and unload answer, and runs the comreg program against it. Both are looked for in the
// ZINDO_BUILD_BIN folder, or in the current one if that is unset. A TempHome comes first in tests
// that register, so that entries land there.
extern char** environ;

namespace {

std::string Bin(const std::string& name) {
  const char* dir = std::getenv("ZINDO_BUILD_BIN");
  return std::string(dir ? dir : ".") + "/" + name;
}

// Gives the exit code, or -1 if the program could not be started or did not exit by itself.
int RunProgram(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  // The argument array must end in a null pointer.
  args.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Inproc, ExportsRegisterCreateAndTellWhetherObjectsLive) {
  comtest::TempHome home;
  auto lib = com::InprocLibrary::Load(Bin("libcomtest_inproc.so"));
  EXPECT_EQ(com::InprocLibrary::Load(Bin("libcomtest_inproc.so")), lib);  // loaded once
  EXPECT_EQ(lib->RegisterServer(), 0);
  auto reg = com::LookupClass("comtest.inproc");
  EXPECT_EQ(reg.kind, com::Registration::InprocServer);
  // This path can only come from the library's own export, as the host loaded it from elsewhere.
  EXPECT_EQ(reg.path, "/registered/by/the/library.so");

  EXPECT_EQ(lib->CanUnloadNow(), 0);
  auto obj = lib->Create("ComTest.Inproc");
  EXPECT_EQ(lib->CanUnloadNow(), 1);
  EXPECT_EQ(runtime::CallMethod(obj, "Add", {runtime::Variant(std::int32_t(2))}),
            runtime::Variant(std::int32_t(2)));
  obj.reset();
  EXPECT_EQ(lib->CanUnloadNow(), 0);
  // The library refuses the name, which the host turns into 429.
  EXPECT_EQ(ErrorOf([&] { lib->Create("ComTest.Other"); }), 429);

  EXPECT_EQ(lib->UnregisterServer(), 0);
  EXPECT_EQ(com::LookupClass("ComTest.Inproc").kind, com::Registration::None);
}

TEST(Inproc, CreationThroughTheRegisteredLibrary) {
  comtest::TempHome home;
  com::RegisterInprocServer("ComTest.Inproc", Bin("libcomtest_inproc.so"));
  auto obj = com::CreateObject("ComTest.Inproc");
  EXPECT_FALSE(com::IsProxy(obj));
  EXPECT_EQ(obj->TypeName(), "Counter");
}

TEST(Inproc, LibrariesThatCannotBeLoadedRaise429) {
  // A bare name without a folder, a missing file and a file that is no library.
  for (const std::string path : {"libcomtest_inproc.so", "/no/such/lib.so", "/etc/hostname"})
    EXPECT_EQ(ErrorOf([&] { com::InprocLibrary::Load(path); }), 429) << path;
}

TEST(Inproc, ComregCallsTheLibrarysRegistration) {
  comtest::TempHome home;
  EXPECT_EQ(RunProgram({Bin("comreg"), Bin("libcomtest_inproc.so")}), 0);
  EXPECT_EQ(com::LookupClass("ComTest.Inproc").kind, com::Registration::InprocServer);
  EXPECT_EQ(RunProgram({Bin("comreg"), "/no/such/lib.so"}), 1);
  EXPECT_EQ(RunProgram({Bin("comreg")}), 2);
}

}  // namespace
