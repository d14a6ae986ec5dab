#include "runtime/App.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "loop/Loop.h"
#include "runtime/Error.h"

using namespace runtime;

namespace {
std::string TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "rtappXXXXXX").string();
  char* made = mkdtemp(pattern.data());
  return made ? std::string(made) : std::string();
}
}  // namespace

TEST(App, PathVersionAndCommand) {
  std::string exe = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
  EXPECT_EQ(App::Path(), exe);
  App::SetPath("/opt/zindo/");
  EXPECT_EQ(App::Path(), "/opt/zindo");
  App::SetPath(exe);

  App::Configure("Zindo\u2122 for Outlook", 0, 9, 107);
  EXPECT_EQ(App::Title(), "Zindo\u2122 for Outlook");
  EXPECT_EQ(App::Major(), 0);
  EXPECT_EQ(App::Minor(), 9);
  EXPECT_EQ(App::Revision(), 107);

  const char* none[] = {"prog"};
  App::SetCommandLine(1, none);
  EXPECT_EQ(App::Command(), "");
  const char* args[] = {"prog", "-lang", "Svenska ny", ""};
  App::SetCommandLine(4, args);
  EXPECT_EQ(App::Command(), "-lang Svenska ny ");
}

TEST(App, PrevInstanceAcrossProcesses) {
  std::string dir = TempDir();
  ASSERT_FALSE(dir.empty());
  std::string lock = dir + "/ZindoOBE.lock";
  int toParent[2], toChild[2];
  ASSERT_EQ(pipe(toParent), 0);
  ASSERT_EQ(pipe(toChild), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The first instance: claims the lock and holds it until told to go.
    char c = App::ClaimInstance(lock) ? 'y' : 'n';
    if (write(toParent[1], &c, 1) != 1) _exit(2);
    if (read(toChild[0], &c, 1) != 1) _exit(2);
    _exit(0);
  }
  char first = 0;
  ASSERT_EQ(read(toParent[0], &first, 1), 1);
  EXPECT_EQ(first, 'n');                  // nobody held it before
  EXPECT_TRUE(App::ClaimInstance(lock));  // the child holds it now
  EXPECT_TRUE(App::PrevInstance());
  char go = 'x';
  ASSERT_EQ(write(toChild[1], &go, 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The holder is gone: this process becomes the instance and keeps the lock.
  EXPECT_FALSE(App::ClaimInstance(lock));
  EXPECT_FALSE(App::PrevInstance());
  EXPECT_FALSE(App::ClaimInstance(lock));
  // A link in place of the lock file is refused rather than followed.
  std::string link = dir + "/link.lock";
  std::filesystem::create_symlink(dir + "/elsewhere", link);
  EXPECT_FALSE(App::ClaimInstance(link));
  EXPECT_FALSE(std::filesystem::exists(dir + "/elsewhere"));
  close(toParent[0]);
  close(toParent[1]);
  close(toChild[0]);
  close(toChild[1]);
  std::filesystem::remove_all(dir);
}

TEST(App, EndRunsHandlersThenTheHook) {
  std::vector<int> ran;
  struct Registered {
    std::vector<AtEndToken> tokens;
    ~Registered() {
      for (AtEndToken t : tokens) RemoveAtEnd(t);
      UseThrowingEndHook();
    }
  } registered;
  registered.tokens = {AtEnd([&] { ran.push_back(1); }),
                       AtEnd([&] { Raise(70); }),  // a failing handler does not stop End
                       AtEnd([&] { ran.push_back(3); })};
  AtEndToken gone = AtEnd([&] { ran.push_back(99); });
  RemoveAtEnd(gone);
  UseThrowingEndHook();

  // End passes traps, ignored steps and the loop's dispatch, and leaves DoEvents.
  loop::Loop l;
  loop::Loop::SetCurrent(&l);
  l.UseVirtualClock(0);
  bool trapped = false, after = false;
  l.Post([&] {
    trapped = !Trap("subTest", [&](Steps& step) {
      step(1);
      Ignore([] { End(); });
    });
    after = true;
  });
  EXPECT_THROW(l.DoEvents(), EndRequested);
  EXPECT_FALSE(trapped);
  EXPECT_FALSE(after);
  EXPECT_EQ(ran, (std::vector<int>{3, 1}));

  // A hook that returns still does not let End return.
  int calls = 0;
  SetEndHook([&] { ++calls; });
  EXPECT_THROW(End(), EndRequested);
  EXPECT_EQ(calls, 1);
  loop::Loop::SetCurrent(nullptr);
}

TEST(App, RealEndExitsAtOnceWithStatusZero) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    SetEndHook(nullptr);
    AtEnd([] { std::_Exit(7); });  // handlers run first...
    End();
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_EQ(WEXITSTATUS(status), 7);
  pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    SetEndHook(nullptr);
    struct Loud {
      ~Loud() { std::_Exit(9); }  // ...and no destructor runs after them
    };
    static Loud loud;
    End();
  }
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
