// An incoming call from the client stand-in reaches the add-in inside outlook-sim through the
// real back-end, and the caller's contact opens.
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
#include "runtime/Variant.h"
#include "win32/Folders.h"
#include "win32/Process.h"
#include "support/E2e.h"

extern char** environ;

using e2e::WaitFor;

namespace {

class IncomingCallEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    bin_ = e2e::BuildBin();
    ASSERT_FALSE(bin_.empty()) << "ZINDO_BUILD_BIN not set";
    ASSERT_TRUE(sim_.Start(bin_, home, "[profile]\nname = anna.berg\n"));
  }
  void TearDown() override {
    StopOutlook();
    sim_.Stop();
  }

  static zindosim::Reach Control(const std::string& line) {
    std::vector<std::string> out;
    return zindosim::SendControl(line, out);
  }
  static std::string Log() {
    std::vector<std::string> out;
    zindosim::SendControl("log", out);
    std::string all;
    for (const auto& l : out) all += l + "\n";
    return all;
  }
  int Run(const std::vector<std::string>& argv) {
    pid_t pid = win32::Spawn(argv);
    int status = -1;
    EXPECT_TRUE(WaitFor([&] { return win32::ChildExited(pid, &status); })) << argv[0];
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void StartOutlook() {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    screen_ = home / ("outlook-sim" + std::to_string(++runs_) + ".out");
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
  // Quits outlook-sim and waits for its end.
  void StopOutlook() {
    if (input_ >= 0) {
      Send("quit");
      ::close(input_);
      input_ = -1;
    }
    if (outlook_ <= 0) return;
    int status = 0;
    if (!WaitFor([&] { return ::waitpid(outlook_, &status, WNOHANG) == outlook_; })) {
      ::kill(outlook_, SIGKILL);
      ::waitpid(outlook_, nullptr, 0);
    }
    outlook_ = -1;
  }
  void Send(const std::string& line) {
    std::string text = line + "\n";
    ASSERT_EQ(::write(input_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  std::string Screen() const { return testsupport::TempHome::ReadFile(screen_); }
  bool ScreenHas(const std::string& text) const { return Screen().find(text) != std::string::npos; }
  static std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
  }

  static bool BackEndRunning() {
    int fd = ::open((win32::RuntimeFolder() + "ZindoOBE.lock").c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
  }

  // Registration and the first run, whose settings window's OK stores the settings item.
  void FirstRun() {
    ASSERT_EQ(Run({bin_ + "/ZindoOBE"}), 0);
    ASSERT_EQ(Run({bin_ + "/comreg", bin_ + "/libZindoOutlook.so"}), 0);
    StartOutlook();
    Send("dump forms");
    ASSERT_TRUE(WaitFor([&] { return ScreenHas("frmSettings \""); })) << Screen();
    Send("form click frmSettings cmdOK");
  }
  // Asks outlook-sim for the screen until cond holds or the bound passes.
  bool Poll(const std::string& dump, const std::function<bool()>& cond) {
    int polls = 0;
    return WaitFor([&] {
      if (polls++ % 25 == 0) Send(dump);
      return cond();
    });
  }

  testsupport::TempHome home;
  std::string bin_, screen_;
  pid_t outlook_ = -1;
  e2e::ZindoSim sim_;
  int input_ = -1, runs_ = 0;
};

TEST_F(IncomingCallEndToEnd, ACallFromAKnownZindoNameOpensTheContact) {
  FirstRun();
  if (HasFatalFailure()) return;
  StopOutlook();
  // The next start then makes a back-end of its own, which attaches anew.
  ASSERT_TRUE(WaitFor([] { return !BackEndRunning(); }));

  // The user chose to see the caller's contact.
  {
    auto profile = outlook::Profile::Open(outlook::Profile::PathFor("Outlook"));
    auto contacts = profile->App()->GetNamespace("MAPI")->GetDefaultFolder(outlook::olFolderContacts);
    auto top = std::dynamic_pointer_cast<outlook::MAPIFolder>(contacts->Parent());
    ASSERT_NE(top, nullptr);
    auto item = top->GetItems()->Item(runtime::Variant("Zindo for Outlook Settings"));
    ASSERT_NE(item, nullptr);
    auto open = item->GetUserProperties()->Find("blnOpenContactOnIncomingCall");
    ASSERT_NE(open, nullptr);
    open->SetValue(runtime::Variant(true));
    item->Save();
  }

  const std::size_t attached = Count(Log(), "ATTACH ZindoOBE");
  StartOutlook();
  ASSERT_TRUE(WaitFor([&] { return Count(Log(), "ATTACH ZindoOBE") > attached; })) << Log();
  // The start-up has ended (indexes built) once the explorer shows the add-in's bar.
  ASSERT_TRUE(Poll("dump bars", [&] { return ScreenHas("Bar \"Zindo for Outlook\""); })) << Screen();
  ASSERT_EQ(Control("call maria.santos"), zindosim::Reach::Ok);
  EXPECT_TRUE(Poll("dump windows", [&] { return ScreenHas("inspector \"Maria Santos"); })) << Log();
  EXPECT_TRUE(ScreenHas("IPM.Contact")) << Screen();
}

TEST_F(IncomingCallEndToEnd, TheToolbarsExportHandsTheContactsWithoutZindoNameToTheClient) {
  FirstRun();
  if (HasFatalFailure()) return;
  Send("dump bars");
  ASSERT_TRUE(WaitFor([&] { return ScreenHas("Export Outlook Contacts to Zindo"); })) << Screen();
  Send("click \"Zindo for Outlook\" \" \" \"Export Outlook Contacts to Zindo\"");
  std::vector<std::string> imported;
  EXPECT_TRUE(WaitFor([&] {
    imported.clear();
    return zindosim::SendControl("imported", imported) == zindosim::Reach::Ok && !imported.empty();
  })) << Screen();
  std::string all;
  for (const auto& l : imported) all += l + "\n";
  EXPECT_EQ(all.find("Maria Santos"), std::string::npos) << all;  // she has a Zindo name
}

}  // namespace
