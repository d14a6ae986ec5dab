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
#include "support/SettingsItem.h"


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

  // outlook-sim reading its commands from a pipe, writing what it shows to a file.
  void StartOutlook() {
    screen_ = home / "outlook-sim.out";
    outlook_ = e2e::SpawnWithPipe({bin_ + "/outlook-sim", "--real-clock"}, screen_, input_);
    ASSERT_GT(outlook_, 0);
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
  ASSERT_EQ(e2e::RunToEnd({bin_ + "/ZindoOBE"}), 0);
  ASSERT_EQ(e2e::RunToEnd({bin_ + "/comreg", bin_ + "/libZindoOutlook.so"}), 0);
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
  EXPECT_TRUE(e2e::BackEndRunning());

  // Only the complete list starts the add-in's name matching: its first friend's name goes into
  // the contact of the same full name. OK then stores the list in the settings item.
  ASSERT_TRUE(WaitFor([&] {
    return Screen().find("store: \"Tom Harlow\" changed in \\\\Mailbox - Anna Berg\\Contacts\n") != std::string::npos;
  })) << Screen();
  Send("form click frmSettings cmdOK");
  Send("quit");
  ::close(input_);
  input_ = -1;
  int status = -1;
  ASSERT_TRUE(WaitFor([&] { return Exited(outlook_, &status); })) << Screen();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Screen();
  EXPECT_TRUE(WaitFor([&] { return !e2e::BackEndRunning(); }));

  auto profile = outlook::Profile::Open(outlook::Profile::PathFor("Outlook"));
  auto item = testsupport::SettingsItem(profile);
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
