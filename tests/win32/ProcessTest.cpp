/*
 * Checks how programs and links are started. SplitCommandLine turns a command line into arguments,
 * a fake launcher records what Shell hands it, and the real launcher runs small shell scripts
 * written into a temporary home. The real tests wait by running the event loop until a child has
 * ended or its output has appeared, then judge by exit code or by the file the script wrote.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "loop/Loop.h"
#include "runtime/Error.h"
#include "support/TempHome.h"
#include "win32/FakeLauncher.h"
#include "win32/Process.h"
#include "support/ErrorOf.h"

using namespace win32;
using testing::ElementsAre;
using Args = std::vector<std::string>;

namespace {

// The program and the arguments follow different rules. In the program a quote only switches
// quoting on or off, so the backslash before the closing quote of "C:\Program Files\" stays and
// the quote still closes; in an argument the same pair would give a literal quote. Blanks between
// arguments collapse, but a quoted empty argument is kept.
TEST(SplitCommandLine, WindowsQuotingRules) {
  struct Case {
    const char* in;
    Args out;
  } cases[] = {
      {"", {}},
      {"   ", {}},
      {"/a/b", {"/a/b"}},
      {"  /a/b  x  y ", {"/a/b", "x", "y"}},
      {"\"/opt/My Zindo/Zindo\"  /import \"/tmp/a b.vcf\"", {"/opt/My Zindo/Zindo", "/import", "/tmp/a b.vcf"}},
      {"/opt/My Zindo/Zindo /import", {"/opt/My", "Zindo/Zindo", "/import"}},  // unquoted: ends at a blank
      {"\"C:\\Program Files\\\" x", {"C:\\Program Files\\", "x"}},  // no escapes in the program
      {"p a\\\\b", {"p", "a\\\\b"}},                   // backslashes without a quote stay
      {"p a\\\"b", {"p", "a\"b"}},                     // \" is a quote
      {"p \"a\\\\\" b", {"p", "a\\", "b"}},            // \\" is a backslash, then the quote closes
      {"p a\\\\\\\"b", {"p", "a\\\"b"}},               // \\\" gives \ and "
      {"p \"\"", {"p", ""}},                           // an empty argument
      {"p \"a\"\"b\"", {"p", "a\"b"}},                 // "" inside quotes is a quote
      {"p a\"b c\"d", {"p", "ab cd"}},
      {"p\ta\tb", {"p", "a", "b"}},
      {"p \"unterminated arg", {"p", "unterminated arg"}},
      {"\"/x y\"z a", {"/x yz", "a"}},
  };
  for (auto& c : cases) EXPECT_EQ(SplitCommandLine(c.in), c.out) << c.in;
}

TEST(FakeLauncher, RecordsStartsAndLinks) {
  FakeLauncher fake;
  ScopedLauncher scoped(fake);
  // Programs named here count as absent, so starting one raises 53 without touching the disk.
  fake.missing.insert("/opt/missing");
  EXPECT_GT(Shell("\"/opt/a b/prog\" -x", 3), 0);
  ASSERT_EQ(fake.starts.size(), 1u);
  EXPECT_THAT(fake.starts[0].argv, ElementsAre("/opt/a b/prog", "-x"));
  EXPECT_EQ(fake.starts[0].windowStyle, 3);
  EXPECT_EQ(ErrorOf([] { Shell("/opt/missing"); }), 53);
  // A relative program and an empty command line raise the same 53 with the fake as a missing
  // program does.
  EXPECT_EQ(ErrorOf([] { Spawn({"relative"}); }), 53);
  EXPECT_EQ(ErrorOf([] { Shell(""); }), 53);
}

class RealLauncherTest : public ::testing::Test {
 protected:
  testsupport::TempHome home;
  // Runs the loop until the child has ended; returns its exit code.
  static int Await(pid_t pid) {
    int status = -1;
    loop::Loop::Current().RunUntil([&] { return ChildExited(pid, &status); });
    // A child ended by a signal gives -1, so it cannot pass for a success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // WriteFile creates the file without execute permission, which the chmod adds; the first line
  // names the shell that runs it.
  std::string Script(const std::string& name, const std::string& body) {
    std::string p = home.WriteFile(name, "#!/bin/sh\n" + body);
    ::chmod(p.c_str(), 0700);
    return p;
  }
};

TEST_F(RealLauncherTest, StartsFromAnArgumentVectorOnly) {
  // Blanks, quotes and shell characters reach the program as one argument each.
  std::string out = home / "args.txt";
  // Puts brackets around each argument, so a split would show: "a b" must give [a b], not [a][b].
  std::string prog = Script("show", "for a in \"$@\"; do printf '[%s]' \"$a\"; done > \"$ZINDO_HOME/args.txt\"\n");
  pid_t pid = Spawn({prog, "a b", "x;rm -rf /", "$(id)", "\"q\""});
  EXPECT_EQ(Await(pid), 0);
  EXPECT_EQ(testsupport::TempHome::ReadFile(out), "[a b][x;rm -rf /][$(id)][\"q\"]")
      << "the environment reached the child too (ZINDO_HOME)";
}

TEST_F(RealLauncherTest, ChildrenGetNoDescriptorsBeyondTheStandardThree) {
  // Opened without O_CLOEXEC, so a plain fork and exec would pass it on to the child.
  int fd = ::open((home / "held.txt").c_str(), O_WRONLY | O_CREAT, 0600);  // inheritable
  // Descriptors 0 to 2 do reach the child, so the probe means something only for a higher number.
  ASSERT_GT(fd, 2);
  std::string prog = Script("probe", "if [ -e /proc/self/fd/$1 ]; then exit 1; fi; exit 0\n");
  EXPECT_EQ(Await(Spawn({prog, std::to_string(fd)})), 0);
  ::close(fd);
}

TEST_F(RealLauncherTest, MissingOrRelativeProgramsRaise53) {
  std::string plain = home.WriteFile("not-executable", "data");
  // The bare name "sh" fails too, which shows that PATH is not searched. A file without execute
  // permission and a folder count as missing as well.
  for (const std::string& p : {home / "none", std::string("sh"), std::string("./sh"), plain, home.path()})
    EXPECT_EQ(ErrorOf([&] { Spawn({p}); }), 53) << p;
}

TEST_F(RealLauncherTest, LinksGoToTheConfiguredOpener) {
  std::string opener = Script("opener", "printf '%s' \"$1\" > \"$ZINDO_HOME/link.txt\"\n");
  testsupport::ScopedEnv env("ZINDO_LINK_OPENER", opener);
  // The list of links outlives a test, so entries from earlier ones must go first.
  ClearRecordedLinks();
  CurrentLauncher().OpenLink("mailto:ann@example.com?subject=a b");
  EXPECT_THAT(RecordedLinks(), ElementsAre("mailto:ann@example.com?subject=a b"));
  // The opener is our only child; wait for it through the loop.
  struct stat st {};
  // The shell creates the file before printf fills it, so waiting for its mere existence could
  // read it empty.
  loop::Loop::Current().RunUntil([&] { return ::stat((home / "link.txt").c_str(), &st) == 0 && st.st_size > 0; });
  EXPECT_EQ(testsupport::TempHome::ReadFile(home / "link.txt"), "mailto:ann@example.com?subject=a b");
  // An opener could take a leading "-" for an option; such a link raises 5.
  EXPECT_EQ(ErrorOf([] { CurrentLauncher().OpenLink("-e"); }), 5);
}

}  // namespace
