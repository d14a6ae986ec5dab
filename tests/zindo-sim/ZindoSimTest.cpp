// The real zindo-sim process, reached through the library, its control command and the launcher.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "loop/Loop.h"
#include "runtime/Error.h"
#include "win32/Folders.h"
#include "win32/Registry.h"
#include "zindoapi/ZindoApi.h"

using namespace zindoapi;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// The programs under test are taken from the directory in ZINDO_BUILD_BIN. Without it the paths
// start at the root, and a program that is not there shows up as exit code 127.
std::string Bin() {
  const char* b = std::getenv("ZINDO_BUILD_BIN");
  return b ? b : "";
}

// A code of -1 means there is no exit code: the pipe could not be made, or a signal ended the
// program.
struct Output {
  int code = -1;
  std::vector<std::string> lines;
};

// Runs a program to its end and collects its standard output.
Output RunProgram(std::vector<std::string> argv) {
  int out[2];
  if (pipe(out) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    // Standard input is empty, so the program cannot sit waiting for a terminal.
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    // execv wants writable pointers with a null at the end. They point into argv's own strings,
    // which live until the exec.
    std::vector<char*> raw;
    for (auto& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    execv(raw[0], raw.data());
    // _exit rather than exit, so the child does not run the test process's exit handlers or flush
    // its copied buffers a second time.
    _exit(127);
  }
  // The parent must drop its write end, or the read below would never see the end of the output.
  close(out[1]);
  std::string text;
  char buf[4096];
  // Read to the end before waiting: a program that fills the pipe would block, and waitpid would
  // then never return.
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  Output o;
  o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // "a\nb\n" gives two lines, because the closing LF adds no empty one; a last line without LF is
  // kept.
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto lf = text.find('\n', pos);
    o.lines.push_back(text.substr(pos, lf - pos));
    if (lf == std::string::npos) break;
    pos = lf + 1;
  }
  return o;
}

// Runs the control command and splits it at each blank, so "answer 7" becomes two arguments. There
// is no quoting: an argument cannot hold a blank.
Output Ctl(const std::string& command) {
  std::vector<std::string> argv{Bin() + "/zindo-sim", "ctl"};
  std::size_t pos = 0;
  while (pos < command.size()) {
    auto sp = command.find(' ', pos);
    argv.push_back(command.substr(pos, sp - pos));
    if (sp == std::string::npos) break;
    pos = sp + 1;
  }
  return RunProgram(argv);
}

// Runs the real loop until pred holds; a guard timer ends a wait that would never end.
bool RunUntil(const std::function<bool()>& pred) {
  auto& lp = loop::Current();
  bool expired = false;
  // The timer gives the loop something to wake up for after ten seconds. It writes to a local
  // variable, so it has to be killed before this function returns.
  auto guard = lp.SetTimer(10000, [&] { expired = true; });
  lp.RunUntil([&] { return expired || pred(); });
  lp.KillTimer(guard);
  return !expired;
}

// The phone entry makes the number a friend too, which is why it appears beside bob in the USERS
// answer.
const char* kProfile =
    "[profile]\nname = anna\nbalance = 300\n"
    "[friend bob]\nFULLNAME = Bob Brown\nSTATUS = ONLINE\nCITY = Bonn\nEMAIL = bob@example.com\n"
    "[phone +4930999]\n";

const char* kCards =
    "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Jane Roe\r\nEMAIL:jane@example.com\r\nTEL;CELL:+4917012\r\n"
    "BDAY:18991230\r\nX-ZINDO-BUDDYSTATUS:0\r\nREV:20050605T200716Z\r\nEND:VCARD\r\n\r\n";

// Gives each test a fresh home directory through ZINDO_HOME, which the programs it starts inherit.
// At most one client is a direct child, and its pid decides what TearDown has to stop.
class ZindoSimTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the X characters in place, so this has to be a writable array.
    char tmpl[] = "/tmp/zsim-XXXXXX";
    home = mkdtemp(tmpl);
    setenv("ZINDO_HOME", home.c_str(), 1);
    WriteFile(home + "/profile.txt", kProfile);
    WriteFile(home + "/cards.vcf", kCards);
  }
  void TearDown() override {
    // The check matters: kill with -1 would signal every process the user may signal. Waiting
    // afterwards makes sure the client is gone before its directory is removed.
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    unsetenv("ZINDO_HOME");
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
  }
  static void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }

  // Starts zindo-sim and reads its ready line.
  std::string Start() {
    int out[2];
    if (pipe(out) != 0) return "";
    pid = fork();
    if (pid == 0) {
      dup2(out[1], 1);
      close(out[0]);
      int null = open("/dev/null", O_RDONLY);
      dup2(null, 0);
      std::string prog = Bin() + "/zindo-sim", profile = home + "/profile.txt", log = home + "/sim.log";
      execl(prog.c_str(), prog.c_str(), "--profile", profile.c_str(), "--log", log.c_str(), nullptr);
      _exit(127);
    }
    close(out[1]);
    std::string line;
    char c;
    // The ten seconds apply to each byte. Timeout, end of output and LF all end the loop, so a
    // client that fails to start gives an empty or partial line for the caller's check to reject.
    pollfd p{out[0], POLLIN, 0};
    while (poll(&p, 1, 10000) > 0 && read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    return line;
  }

  std::string home;
  // -1 while there is no child to stop.
  pid_t pid = -1;
};

TEST_F(ZindoSimTest, TheLibraryTalksToTheRunningClient) {
  ASSERT_THAT(Start(), HasSubstr("anna ready on"));
  EXPECT_EQ(win32::reg::ReadString(win32::HKEY_CURRENT_USER, "Software\\Zindo\\Phone", "ZindoPath"),
            Bin() + "/Zindo");

  auto api = CreateZindoAPI();
  // The three signals write into one list, so the checks cover their order among each other too.
  std::vector<std::string> events;
  std::vector<ZindoCallPtr> calls;
  auto c1 = api->APIStatusChanged.Connect([&](long s) { events.push_back("api " + std::to_string(s)); });
  auto c2 = api->Result.Connect([&](std::string t) { events.push_back(t); });
  auto c3 = api->CallStatusChanged.Connect([&](ZindoCallPtr c, long s) {
    calls.push_back(c);
    events.push_back("call " + std::to_string(c->Id()) + " " + std::to_string(s));
  });
  api->Attach();
  api->SendCommand("SEARCH FRIENDS");
  api->SendCommand("GET USER bob CITY");
  // Four events: the api status, the user status that follows attaching, and the answers to the
  // two commands.
  ASSERT_TRUE(RunUntil([&] { return events.size() >= 4; }));
  EXPECT_THAT(events, ElementsAre("api 0", "USERSTATUS ONLINE", "USERS bob, +4930999", "USER bob CITY Bonn"));
  events.clear();

  // These answers come back as return values; the list checked further down shows that they leave
  // nothing in events.
  EXPECT_EQ(api->CurrentUserHandle(), "CURRENTUSERHANDLE anna");
  EXPECT_EQ(api->GetUser("bob")->FullName(), "Bob Brown");

  // A placed call rings, the far side answers and ends it.
  auto call = api->PlaceCall("bob");
  // Ctl waits for its own process without running this loop, so the client's news is picked up in
  // the RunUntil below.
  Output answer = Ctl("answer " + std::to_string(call->Id()));
  EXPECT_EQ(answer.code, 0);
  EXPECT_EQ(Ctl("end " + std::to_string(call->Id())).code, 0);
  // An incoming call from a number.
  Output incoming = Ctl("call +4930555");
  ASSERT_EQ(incoming.code, 0);
  // Three changes of the placed call and one of the incoming call, each reported as a text line
  // and as a status number.
  ASSERT_TRUE(RunUntil([&] { return events.size() >= 8; }));
  std::string id = std::to_string(call->Id()), in = incoming.lines.at(0);
  EXPECT_THAT(events, ElementsAre("CALL " + id + " STATUS RINGING", "call " + id + " 2",
                                  "CALL " + id + " STATUS ACTIVE", "call " + id + " 3",
                                  "CALL " + id + " STATUS FINISHED", "call " + id + " 6",
                                  "CALL " + in + " STATUS RINGING", "call " + in + " 5"));
  EXPECT_EQ(calls.back()->Type(), cltIncomingPSTN);
  EXPECT_EQ(calls.back()->CallerNumber(), "+4930555");

  // Every received line is logged, in the file and through ctl.
  Output log = Ctl("log");
  EXPECT_EQ(log.code, 0);
  EXPECT_THAT(log.lines, Contains(HasSubstr("\tSEARCH FRIENDS")));
  // The client is still running here, so its lines have to reach the file before it ends.
  std::ifstream file(home + "/sim.log");
  std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_THAT(all, HasSubstr("\tGET USER bob CITY\n"));
  EXPECT_EQ(Ctl("no such command").code, 1);

  // The launcher hands an import to the running client.
  Output launched = RunProgram({Bin() + "/Zindo", "/import", home + "/cards.vcf"});
  EXPECT_EQ(launched.code, 0);
  EXPECT_THAT(Ctl("imported").lines, ElementsAre("Jane Roe <jane@example.com> CELL:+4917012"));
  EXPECT_EQ(RunProgram({Bin() + "/Zindo", "/import", home + "/missing.vcf"}).code, 1);
  // A second client hands its import over to the running one and ends; without one it fails.
  EXPECT_EQ(RunProgram({Bin() + "/zindo-sim", "/import", home + "/cards.vcf"}).code, 0);
  EXPECT_EQ(RunProgram({Bin() + "/zindo-sim"}).code, 1);
  // Still one card, although the same file has been imported twice.
  EXPECT_EQ(Ctl("imported").lines.size(), 1u);

  // The client ends: the library reports it once.
  events.clear();
  EXPECT_EQ(Ctl("quit").code, 0);
  ASSERT_TRUE(RunUntil([&] { return !events.empty(); }));
  EXPECT_THAT(events, ElementsAre("api 3"));
  int status = 0;
  waitpid(pid, &status, 0);
  // The child has been collected above, and its pid may be given to another process; TearDown must
  // not signal it.
  pid = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(ZindoSimTest, TheLauncherStartsTheClientWithTheImportWhenNoneRuns) {
  std::string run = win32::RuntimeFolder();
  // The watch has to be in place before the launcher runs, or the socket could appear unseen. This
  // client is not a direct child, so there is no ready line to read.
  int in = inotify_init1(IN_CLOEXEC);
  ASSERT_GE(inotify_add_watch(in, run.c_str(), IN_CREATE | IN_MOVED_TO), 0);
  EXPECT_EQ(Ctl("imported").code, 3);  // nothing runs

  Output launched = RunProgram({Bin() + "/Zindo", "/import", home + "/cards.vcf"});
  ASSERT_EQ(launched.code, 0);
  // The control socket is made last; the client answers on it once the import is done.
  bool seen = false;
  char buf[4096];
  pollfd p{in, POLLIN, 0};
  while (!seen && poll(&p, 1, 10000) > 0) {
    ssize_t n = read(in, buf, sizeof buf);
    // One read can return several events of different lengths; each step is the fixed header plus
    // the len bytes of its name.
    for (ssize_t off = 0; off < n;) {
      auto* ev = reinterpret_cast<inotify_event*>(buf + off);
      if (ev->len && std::string(ev->name) == "zindo-sim-ctl.sock") seen = true;
      off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
    }
  }
  close(in);
  ASSERT_TRUE(seen);
  EXPECT_THAT(Ctl("imported").lines, ElementsAre("Jane Roe <jane@example.com> CELL:+4917012"));
  // TearDown has no pid for this client, so without quit it would outlive the test.
  EXPECT_EQ(Ctl("quit").code, 0);
}

}  // namespace
