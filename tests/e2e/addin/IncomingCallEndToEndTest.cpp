// An incoming call from the client stand-in reaches the add-in inside outlook-sim through the
// real back-end, and the caller's contact opens.
#include <gmock/gmock.h>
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
#include "support/SettingsItem.h"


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
  void StartOutlook() {
    screen_ = home / ("outlook-sim" + std::to_string(++runs_) + ".out");
    outlook_ = e2e::SpawnWithPipe({bin_ + "/outlook-sim", "--real-clock"}, screen_, input_);
    ASSERT_GT(outlook_, 0);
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

  // Registration and the first run, whose settings window's OK stores the settings item.
  void FirstRun() {
    ASSERT_EQ(e2e::RunToEnd({bin_ + "/ZindoOBE"}), 0);
    ASSERT_EQ(e2e::RunToEnd({bin_ + "/comreg", bin_ + "/libZindoOutlook.so"}), 0);
    StartOutlook();
    Send("dump forms");
    ASSERT_TRUE(WaitFor([&] { return ScreenHas("frmSettings \""); })) << Screen();
    Send("form click frmSettings cmdOK");
  }
  // Switches settings on in the settings item, between two runs, as the settings window would.
  static void SwitchOn(const std::vector<std::string>& keys) {
    auto profile = outlook::Profile::Open(outlook::Profile::PathFor("Outlook"));
    auto item = testsupport::SettingsItem(profile);
    ASSERT_NE(item, nullptr);
    for (const auto& key : keys) {
      auto property = item->GetUserProperties()->Find(key);
      ASSERT_NE(property, nullptr) << key;
      property->SetValue(runtime::Variant(true));
    }
    item->Save();
  }
  // The first run, then a start with those settings on, up to the explorer's bar: the indexes
  // are built then.
  void RestartWith(const std::vector<std::string>& keys) {
    FirstRun();
    if (HasFatalFailure()) return;
    StopOutlook();
    // The next start then makes a back-end of its own, which attaches anew.
    ASSERT_TRUE(WaitFor([] { return !e2e::BackEndRunning(); }));
    SwitchOn(keys);
    if (HasFatalFailure()) return;
    const std::size_t attached = Count(Log(), "ATTACH ZindoOBE");
    StartOutlook();
    ASSERT_TRUE(WaitFor([&] { return Count(Log(), "ATTACH ZindoOBE") > attached; })) << Log();
    ASSERT_TRUE(Poll("dump bars", [&] { return ScreenHas("Bar \"Zindo for Outlook\""); })) << Screen();
  }
  // The windows as the last "dump windows" listed them.
  std::string Windows() const {
    const std::string all = Screen();
    const auto at = all.rfind("windows\n");
    return at == std::string::npos ? "" : all.substr(at, all.find("\n\n", at) - at);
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
  // The user chose to see the caller's contact.
  RestartWith({"blnOpenContactOnIncomingCall"});
  if (HasFatalFailure()) return;
  ASSERT_EQ(Control("call maria.santos"), zindosim::Reach::Ok);
  EXPECT_TRUE(Poll("dump windows", [&] { return ScreenHas("inspector \"Maria Santos"); })) << Log();
  EXPECT_TRUE(ScreenHas("IPM.Contact")) << Screen();
}

TEST_F(IncomingCallEndToEnd, ACallByNumberFindsItsContactWhateverTheSeparatorsAndOneSavedMeanwhile) {
  RestartWith({"blnOpenContactOnIncomingCall", "blnCreateJournalIncomingCalls"});
  if (HasFatalFailure()) return;
  auto shown = [&](const std::string& name, std::size_t journals) {
    return Poll("dump windows", [&] {
      const std::string w = Windows();
      return w.find("inspector \"" + name + "\" IPM.Contact") != std::string::npos &&
             Count(w, "IPM.Activity") == journals;
    });
  };

  // Tom's contact holds "+44 20 7987 6543"; the client reports the number without blanks.
  ASSERT_EQ(Control("call +442079876543"), zindosim::Reach::Ok);
  EXPECT_TRUE(shown("Tom Harlow", 1)) << Windows() << Log();

  // A contact the user saves while the mail program runs, its number in the client's form.
  Send("new contact");
  Send("set FullName Nora Quist");
  Send("set MobileTelephoneNumber +46701234567");
  Send("save");
  Send("close");
  // Saved and its own window closed: a window of Nora's that shows now is the add-in's.
  ASSERT_TRUE(Poll("dump windows", [&] {
    return ScreenHas("saved ") && Windows().find("Nora Quist") == std::string::npos;
  })) << Screen();
  ASSERT_EQ(Control("call +46701234567"), zindosim::Reach::Ok);
  EXPECT_TRUE(shown("Nora Quist", 2)) << Windows() << Log();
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
  // Under the default settings the start-up reads no phone numbers; the export reads them all.
  EXPECT_THAT(imported, ::testing::UnorderedElementsAre(
                            "Piet de Vries <piet.devries@example.nl> WORK:+31 30 123 4567",
                            "Jonas Weber <jonas.weber@example.de>",
                            "Peter Miller <peter.miller@example.com> WORK:+1 555 0100 CELL:+1 555 0199"));
}

}  // namespace
