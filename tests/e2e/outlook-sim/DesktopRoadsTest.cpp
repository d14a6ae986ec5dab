// The stand-in desktop as a person drives it: the real add-in, back-end, client and search
// program, every control reached by what the person sees, waits bounded by a condition on the
// virtual clock, the client's activity in the console, and an exit that a modal window or a
// signal cannot hold up.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/cEmailsToSearch.h"
#include "common/cSearchingMessage.h"
#include "common/modScriptingReplacements.h"
#include "outlook/Outlook.h"
#include "runtime/Variant.h"
#include "support/E2e.h"
#include "win32/Process.h"

namespace {

using e2e::WaitFor;

const char* const kProfile =
    "[profile]\n"
    "name = anna.berg\n"
    "fullname = Anna Berg\n"
    "status = ONLINE\n"
    "answer_after = 1\n"
    "[friend tom.harlow]\n"
    "FULLNAME = Tom Harlow\n"
    "STATUS = ONLINE\n";

// A first run on its way: connected, the settings window that opens by itself saved, the
// contacts shown.
constexpr const char* kFirstRun =
    "wait until connected\n"
    "form click frmSettings cmdOK\n"
    "folder Contacts\n";

class DesktopRoads : public ::testing::Test {
 protected:
  void SetUp() override {
    bin_ = e2e::BuildBin();
    ASSERT_FALSE(bin_.empty()) << "ZINDO_BUILD_BIN not set";
    modScriptingReplacements::detail::ResetTempPathCache();
  }
  void TearDown() override {
    if (input_ >= 0) ::close(input_);
    if (outlook_ > 0 && !WaitFor([this] { return Exited(); })) {
      ::kill(outlook_, SIGKILL);
      ::waitpid(outlook_, nullptr, 0);
    }
    sim_.Stop();
    modScriptingReplacements::detail::ResetTempPathCache();
  }
  // The client with the test's profile, the back-end and the add-in registered as the demo does.
  void StartClientAndRegister(bool addin = true) {
    ASSERT_TRUE(sim_.Start(bin_, *home_, kProfile));
    ASSERT_EQ(e2e::RunToEnd({bin_ + "/ZindoOBE"}), 0);
    if (addin) {
      ASSERT_EQ(e2e::RunToEnd({bin_ + "/comreg", bin_ + "/libZindoOutlook.so"}), 0);
    }
  }
  // outlook-sim on the virtual clock, its commands from a pipe.
  void StartOutlook() {
    screen_ = home_->path() + "/outlook-sim.out";
    outlook_ = e2e::SpawnWithPipe({bin_ + "/outlook-sim"}, screen_, input_);
    ASSERT_GT(outlook_, 0);
  }
  void Send(const std::string& lines) {
    ASSERT_EQ(::write(input_, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
  }
  bool Shows(const std::string& text) {
    return WaitFor([&] { return Screen().find(text) != std::string::npos; });
  }
  std::string Screen() const { return testsupport::TempHome::ReadFile(screen_); }
  // The exit status once the host ended (-1 when it did not end normally).
  int Ended() {
    if (input_ >= 0) ::close(input_), input_ = -1;
    bool ended = WaitFor([this] { return Exited(); });
    outlook_ = -1;
    reaped_ = false;
    return ended && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }
  // SpawnWithPipe's child is reaped here, not by the process layer.
  bool Exited() {
    reaped_ = reaped_ || ::waitpid(outlook_, &status_, WNOHANG) == outlook_;
    return reaped_;
  }
  // Tom selected once the add-in knows his full name: the back-end hands the friends over when
  // its detail cycle reaches the online states, and the bar shows what it knew at the selection.
  void SelectTomOnceHisNameIsIn() {
    Send(kFirstRun);
    ASSERT_TRUE(WaitFor([&] {
      for (const auto& line : Client("log"))
        if (line.find("GET USER tom.harlow ONLINESTATUS") != std::string::npos) return true;
      return false;
    }));
    Send("select \"Tom Harlow\"\n");
  }
  std::vector<std::string> Client(const std::string& command) {
    std::vector<std::string> out;
    e2e::Control(command, &out);
    return out;
  }

  std::string bin_;
  std::unique_ptr<testsupport::TempHome> home_ = std::make_unique<testsupport::TempHome>();
  e2e::ZindoSim sim_;
  pid_t outlook_ = -1;
  int input_ = -1;
  int status_ = 0;
  bool reaped_ = false;
  std::string screen_;
};

TEST_F(DesktopRoads, EveryQuickButtonIsReachedByTooltipOrFaceAndTheClientsActivityShows) {
  StartClientAndRegister();
  StartOutlook();
  // No guessed time: the first click waits for the connection, each later one for the client.
  // The tooltip names the friend by his full name once the client's details have arrived.
  SelectTomOnceHisNameIsIn();
  Send(std::string() +
       "wait until button \"Zindo for Outlook\" \"call tom harlow\"\n"
       "click \"Zindo for Outlook\" \"call tom harlow\"\n"
       "wait until client \"(tom.harlow): ACTIVE\"\n"
       "wait until button \"Zindo for Outlook\" CALLEND\n"
       "click \"Zindo for Outlook\" CALLEND.BMP\n"
       "wait until client \"(tom.harlow): FINISHED\"\n"
       "click \"Zindo for Outlook\" \"Tom Harlow\" \"Business +44 20 7987 6543\"\n"
       "wait until client \"(+442079876543): RINGING\"\n"
       "click \"Zindo for Outlook\" zindostartchat\n"
       "wait until client \"chat window\"\n"
       "click \"Zindo for Outlook\" \" \" Status Away\n"
       "wait until client \"own status: AWAY\"\n"
       "click \"Zindo for Outlook\" \" \" \"Export Outlook Contacts to Zindo\"\n"
       "wait until client imported\n"
       "quit\n");
  EXPECT_EQ(Ended(), 0) << Screen();
  const std::string screen = Screen();
  for (const char* line : {"zindo: call 1001 (tom.harlow): RINGING\n", "zindo: call 1001 (tom.harlow): FINISHED\n",
                           "zindo: call 1002 (+442079876543): RINGING\n",
                           "zindo: chat window CH1001 shown (anna.berg, tom.harlow)\n", "zindo: own status: AWAY\n",
                           "zindo: imported "})
    EXPECT_NE(screen.find(line), std::string::npos) << line << "\n" << screen;
  EXPECT_EQ(screen.find("Unable to connect"), std::string::npos) << screen;
  EXPECT_EQ(Client("calls"), (std::vector<std::string>{"1001 type 3 FINISHED tom.harlow",
                                                       "1002 type 1 RINGING +442079876543"}));
}

TEST_F(DesktopRoads, AFailedMatchListsTheCandidatesAndAWaitThatRunsOutFails) {
  StartClientAndRegister();
  StartOutlook();
  SelectTomOnceHisNameIsIn();
  Send(std::string() +
       "wait until button \"Zindo for Outlook\" \"call tom harlow\"\n"
       "click \"Zindo for Outlook\" \"Hang up\"\n"
       "wait until box within 2000\n"
       "echo went on\n"
       "quit\n");
  EXPECT_EQ(Ended(), 1);
  const std::string screen = Screen();
  EXPECT_NE(screen.find("no control \"Hang up\" in \"Zindo for Outlook\"; there:\n"
                        "  [button] \"\" face=ZINDOLOGO.BMP\n"
                        "  [popup] \" \"\n"),
            std::string::npos) << screen;
  EXPECT_NE(screen.find("[button] \"\" tip=\"Call Tom Harlow\" face=ZINDOCALLNOW.BMP"), std::string::npos) << screen;
  EXPECT_NE(screen.find("\"wait until box within 2000\": a box did not come within 2000 ms\n"), std::string::npos)
      << screen;
  EXPECT_NE(screen.find("went on\n"), std::string::npos) << screen;
}

TEST_F(DesktopRoads, QuitAndSignalsCloseTheModalSettingsWindowAndEndTheBackEnd) {
  for (const char* ending : {"quit", "SIGTERM", "SIGINT", "SIGHUP"}) {
    SCOPED_TRACE(ending);
    home_.reset();
    home_ = std::make_unique<testsupport::TempHome>();
    StartClientAndRegister();
    StartOutlook();
    Send("wait until connected\n"
         "form click frmSettings cmdOK\n"
         "click \"Zindo for Outlook\" \" \" Configure\n"
         "wait until form frmSettings\n"
         "echo the settings are open\n");
    ASSERT_TRUE(Shows("the settings are open\n")) << Screen();
    ASSERT_TRUE(e2e::BackEndRunning());
    const std::string end = ending;
    if (end == "quit") Send("quit\n");
    else ::kill(outlook_, end == "SIGTERM" ? SIGTERM : end == "SIGINT" ? SIGINT : SIGHUP);
    EXPECT_EQ(Ended(), 0) << Screen();
    EXPECT_NE(Screen().find("closing frmSettings\n"), std::string::npos) << Screen();
    EXPECT_TRUE(WaitFor([] { return !e2e::BackEndRunning(); }));
    sim_.Stop();
  }
}

// The person sees the back-end attach, the settings stored by OK, and the unload end it all.
TEST_F(DesktopRoads, TheConsoleTellsTheConnectionTheStoredSettingsAndTheUnload) {
  StartClientAndRegister();
  StartOutlook();
  Send("wait until connected\n"
       "form click frmSettings cmdOK\n"
       "addin unload Zindo_for_Outlook.ZindoForOutlook\n"
       "wait until client \"not connected\"\n"
       "quit\n");
  EXPECT_EQ(Ended(), 0) << Screen();
  const std::string screen = Screen();
  const auto connected = screen.find("zindo: connected\n");
  EXPECT_NE(connected, std::string::npos) << screen;
  EXPECT_NE(screen.find("store: \"Zindo for Outlook Settings\" changed in \\\\Mailbox - Anna Berg\n"), std::string::npos)
      << screen;
  const auto unloaded = screen.find("Zindo_for_Outlook.ZindoForOutlook disconnected\n");
  EXPECT_NE(unloaded, std::string::npos) << screen;
  EXPECT_NE(screen.find("zindo: not connected\n", unloaded), std::string::npos) << screen;
}

TEST_F(DesktopRoads, TheSearchWindowShowsOnTheDesktopAndIsCancelledFromTheConsole) {
  StartClientAndRegister(false);
  StartOutlook();
  Send("echo ready\n");
  ASSERT_TRUE(Shows("ready\n")) << Screen();
  // The add-in's request; nobody answers it, so the window waits until it is cancelled.
  common::cEmailsToSearch request;
  request.Coll->Add(runtime::Variant("Dora Explorer|dora@example.org"));
  request.SaveToFile();
  pid_t search = win32::Spawn({bin_ + "/ZindoSearching", "English"});
  ASSERT_GT(search, 0);
  Send("wait until form frmZindoProgress\n"
       "dump forms\n"
       "form click frmZindoProgress cmdCancel\n"
       "wait until no form frmZindoProgress\n"
       "echo cancelled\n");
  ASSERT_TRUE(Shows("cancelled\n")) << Screen();
  int status = -1;
  EXPECT_TRUE(WaitFor([&] { return win32::ChildExited(search, &status); }));
  const std::string screen = Screen();
  EXPECT_NE(screen.find("Searching shows frmZindoProgress\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find("  form frmZindoProgress \""), std::string::npos) << screen;
  EXPECT_NE(screen.find("CommandButton cmdCancel"), std::string::npos) << screen;
  EXPECT_NE(screen.find("closed frmZindoProgress\n"), std::string::npos) << screen;
  EXPECT_EQ(testsupport::TempHome::ReadFile(common::cSearchingMessage::FilePath()), "2\t\r\n");
  Send("quit\n");
  EXPECT_EQ(Ended(), 0) << Screen();
}

}  // namespace

namespace {

// What the explorer shows of a selected item follows the store: another writer (an add-in
// through an object of its own, here another process) saved it after it was selected.
TEST_F(DesktopRoads, ASelectedItemShowsWhatWasSavedSinceItWasSelected) {
  StartClientAndRegister(false);
  StartOutlook();
  Send("folder Contacts\nselect \"Tom Harlow\"\nitem\necho selected\n");
  ASSERT_TRUE(Shows("selected\n")) << Screen();
  {
    auto profile = outlook::Profile::Open(outlook::Profile::PathFor("Outlook"));
    auto contacts = profile->App()->GetNamespace("MAPI")->GetDefaultFolder(outlook::olFolderContacts);
    auto items = contacts->GetItems();
    outlook::ItemPtr tom;
    for (long i = 1; i <= items->Count() && !tom; ++i)
      if (auto item = items->Item(runtime::Variant(static_cast<std::int32_t>(i))); item->Text("FullName") == "Tom Harlow")
        tom = item;
    ASSERT_NE(tom, nullptr);
    tom->Set("RadioTelephoneNumber", runtime::Variant("tom.harlow.new"));
    tom->Save();
  }
  Send("item\necho again\n");
  ASSERT_TRUE(Shows("again\n")) << Screen();
  const std::string screen = Screen();
  EXPECT_NE(screen.find("RadioTelephoneNumber = \"tom.harlow.new\"", screen.find("selected\n")), std::string::npos)
      << screen;
  Send("quit\n");
  EXPECT_EQ(Ended(), 0) << Screen();
}

}  // namespace
