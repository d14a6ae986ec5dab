// The add-in as a user meets it: registered through its exports, loaded by outlook-sim at its
// start, creating the real back-end, which talks to zindo-sim; at the exit everything ends.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "Handover.h"
#include "loop/Loop.h"
#include "outlook/Outlook.h"
#include "runtime/Convert.h"
#include "runtime/Error.h"
#include "win32/Folders.h"
#include "win32/Process.h"
#include "win32/Registry.h"
#include "support/E2e.h"

extern char** environ;

using e2e::WaitFor;

namespace {

constexpr const char* kProgId = "Zindo_for_Outlook.ZindoForOutlook";
constexpr const char* kAddinKey = "Software\\Microsoft\\Office\\Outlook\\Addins\\Zindo_for_Outlook.ZindoForOutlook";

const char* const kProfile =
    "[profile]\n"
    "name = anna.berg\n"
    "fullname = Anna Berg\n"
    "status = ONLINE\n"
    "[friend tom.harlow]\n"
    "FULLNAME = Tom Harlow\n"
    "STATUS = ONLINE\n"
    "CITY = London\n"
    "[friend lena.kovac]\n"
    "FULLNAME = Lena Kovac\n"
    "STATUS = AWAY\n";

class AddinEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    bin_ = e2e::BuildBin();
    ASSERT_FALSE(bin_.empty()) << "ZINDO_BUILD_BIN not set";
    ASSERT_TRUE(sim_.Start(bin_, home, kProfile));
  }
  void TearDown() override {
    if (input_ >= 0) ::close(input_);
    if (outlook_ > 0) {
      WaitFor([this] { return Exited(outlook_, nullptr); });
      if (!Exited(outlook_, nullptr)) ::kill(outlook_, SIGKILL), ::waitpid(outlook_, nullptr, 0);
    }
    sim_.Stop();
  }

  // The exit status of a program run to its end.
  int Run(const std::vector<std::string>& argv) {
    pid_t pid = win32::Spawn(argv);
    int status = -1;
    EXPECT_TRUE(WaitFor([&] { return win32::ChildExited(pid, &status); })) << argv[0];
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // outlook-sim reading its commands from a pipe, writing what it shows to a file.
  void StartOutlook() {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    screen_ = home / "outlook-sim.out";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, screen_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::string program = bin_ + "/outlook-sim";
    std::vector<char*> argv{program.data(), const_cast<char*>("--real-clock"), nullptr};
    ASSERT_EQ(posix_spawn(&outlook_, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    input_ = fds[1];
  }
  void Send(const std::string& line) {
    std::string text = line + "\n";
    ASSERT_EQ(::write(input_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  std::string Screen() const { return testsupport::TempHome::ReadFile(screen_); }
  bool Exited(pid_t pid, int* status) {
    int st = 0;
    pid_t r = ::waitpid(pid, &st, WNOHANG);
    if (r == pid) {
      exitStatus_ = st;
      exited_ = true;
    }
    if (status) *status = exitStatus_;
    return exited_;
  }
  static std::string Log() {
    std::vector<std::string> out;
    zindosim::SendControl("log", out);
    std::string all;
    for (const auto& l : out) all += l + "\n";
    return all;
  }
  bool BackEndRunning() const {
    int fd = ::open((win32::RuntimeFolder() + "ZindoOBE.lock").c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
  }

  testsupport::TempHome home;
  std::string bin_;
  e2e::ZindoSim sim_;
  pid_t outlook_ = -1;
  int input_ = -1;
  int exitStatus_ = 0;
  bool exited_ = false;
  std::string screen_;
};

TEST_F(AddinEndToEnd, FirstRunConnectsKeepsTheFriendsAndEndsEverythingAtExit) {
  // Set-up as the demo does it: the back-end registers itself, the add-in through its exports.
  ASSERT_EQ(Run({bin_ + "/ZindoOBE"}), 0);
  ASSERT_EQ(Run({bin_ + "/comreg", bin_ + "/libZindoOutlook.so"}), 0);
  EXPECT_EQ(win32::reg::ReadString(win32::HKEY_CURRENT_USER, kAddinKey, "FriendlyName"), "Zindo\u2122 for Outlook");
  EXPECT_EQ(win32::reg::ReadString(win32::HKEY_CURRENT_USER, kAddinKey, "Description"), "Zindo\u2122 for Outlook\r\n");
  EXPECT_EQ(win32::reg::ReadDword(win32::HKEY_CURRENT_USER, kAddinKey, "LoadBehavior"), 3u);
  EXPECT_TRUE(win32::reg::ReadString(win32::HKEY_CURRENT_USER,
                                     std::string("Software\\Classes\\") + kProgId + "\\InprocServer32", ""));

  StartOutlook();
  // First run: the settings window opens by itself.
  Send("dump forms");
  ASSERT_TRUE(WaitFor([&] { return Screen().find("frmSettings \"Zindo for Outlook Configure\"") != std::string::npos; }))
      << Screen();
  // The active explorer shows the Zindo command bar.
  Send("dump bars");
  ASSERT_TRUE(WaitFor([&] { return Screen().find("Bar \"Zindo for Outlook\"") != std::string::npos; })) << Screen();
  // The back-end runs, attaches to the client and fetches every detail of both friends.
  ASSERT_TRUE(WaitFor([&] { return Log().find("GET USER lena.kovac ABOUT") != std::string::npos; })) << Log();
  EXPECT_NE(Log().find("ATTACH ZindoOBE"), std::string::npos);
  EXPECT_TRUE(BackEndRunning());

  // The complete list reaches the add-in; OK stores it in the settings item.
  Send("wait 2000");
  Send("form click frmSettings cmdOK");
  Send("quit");
  ::close(input_);
  input_ = -1;
  int status = -1;
  ASSERT_TRUE(WaitFor([&] { return Exited(outlook_, &status); })) << Screen();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Screen();
  EXPECT_TRUE(WaitFor([&] { return !BackEndRunning(); }));

  auto profile = outlook::Profile::Open(outlook::Profile::PathFor("Outlook"));
  auto contacts = profile->App()->GetNamespace("MAPI")->GetDefaultFolder(outlook::olFolderContacts);
  auto top = std::dynamic_pointer_cast<outlook::MAPIFolder>(contacts->Parent());
  ASSERT_NE(top, nullptr);
  auto item = top->GetItems()->Item(runtime::Variant("Zindo for Outlook Settings"));
  ASSERT_NE(item, nullptr);
  auto chunk = item->GetUserProperties()->Find("ZindoUsers0");
  ASSERT_NE(chunk, nullptr);
  const std::string friends = runtime::CStr(chunk->Value());
  EXPECT_NE(friends.find("Tom Harlow\ttom.harlow\t"), std::string::npos) << friends;
  EXPECT_NE(friends.find("London"), std::string::npos) << friends;
  EXPECT_NE(friends.find("Lena Kovac\tlena.kovac\t"), std::string::npos) << friends;
  EXPECT_NE(item->GetUserProperties()->Find("strLanguage"), nullptr);
}

}  // namespace
