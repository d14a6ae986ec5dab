// Creating and connecting the back-end through the object layer, and its events reaching the
// settings object. The back-end class is served by a second node of this process.
#include <fstream>

#include "AddinFixture.h"
#include "addin/windows/cToolBarItem.h"
#include "addin/windows/modOutlookTools.h"
#include "win32/Process.h"

namespace addintest {
namespace {

// Nothing needs to exist at this path: the launcher below records the start and runs no program.
constexpr const char* kRegisteredPath = "/opt/zindo/ZindoOBE";

// Stands in for starting programs: each command line is kept in order, and onStart then plays what
// the started program would have done.
class StartingLauncher : public win32::Launcher {
 public:
  std::vector<std::vector<std::string>> starts;
  std::function<void(const std::vector<std::string>&)> onStart;
  win32::StartResult Start(const std::vector<std::string>& argv, int) override {
    starts.push_back(argv);
    if (onStart) onStart(argv);
    return {4242};
  }
  void OpenLink(const std::string&) override {}
};

// Two COM nodes share the process, the server on a loop of its own and the client on the add-in's
// loop. GetSettings asks for the back-end class, the lookup finds a registered path, the
// launcher's hook makes the server listen, and the add-in receives a proxy to the FakeBackEnd the
// server created.
class BackEndTest : public AddinTest {
 protected:
  void SetUp() override {
    // The base must run first: it installs an empty pause and zero waits, which the counting pause
    // below then replaces.
    AddinTest::SetUp();
    serverLoop.UseVirtualClock(kStartWall);
    server = std::make_unique<com::Node>(serverLoop, com::Transport::InProcess);
    client = std::make_unique<com::Node>(loop::Current(), com::Transport::InProcess);
    com::Node::SetCurrent(client.get());
    server->ServeClass(addin::kBackEndProgId, [] {
      auto be = std::make_shared<FakeBackEnd>();
      FakeBackEnd::last = be;
      return runtime::ObjectPtr(be);
    });
    server->SetEndHook([] {});
    // The hook gets the number of the current pause, counted from 1, so a test can make something
    // happen in the middle of a wait.
    com::CurrentSettings().pause = [this](loop::Millis) {
      ++pauses;
      if (onPause) onPause(pauses);
    };
    // Started with -Embedding, the back-end serves; run alone, it registers itself.
    launcher.onStart = [this](const std::vector<std::string>& argv) {
      // The size is checked first because a program run alone has just its path in argv. With
      // registersItself off, the plain run leaves no registration behind.
      if (argv.size() > 1 && argv[1] == "-Embedding") server->Listen(true);
      else if (argv[0] == ProgramPath() && registersItself) com::RegisterLocalServer(addin::kBackEndProgId, argv[0]);
    };
    win32::SetLauncher(&launcher);
  }
  void TearDown() override {
    // The base goes first, while both nodes still exist, so that the add-in's releases can travel
    // to the server; Pump delivers them before the nodes are destroyed.
    AddinTest::TearDown();
    Pump();
    win32::SetLauncher(nullptr);
    com::Node::SetCurrent(nullptr);
    client.reset();
    server.reset();
  }
  // A message handled on one loop may post an answer to the other, so the two take turns for a few
  // rounds. Advancing by 0 runs what is due without moving the virtual time.
  void Pump() {
    for (int i = 0; i < 4; ++i) {
      serverLoop.Advance(0);
      loop::Current().Advance(0);
    }
  }
  // The base fixture made the home folder the application's path, so this is a program lying
  // beside the add-in. Its content does not matter, as the launcher never runs it.
  std::string ProgramPath() const { return home.path() + "/ZindoOBE"; }
  void PutProgramBeside() { std::ofstream(ProgramPath()) << "#!/bin/sh\n"; }
  // Unlike LoadedSettings, this registers no class in the process, so creation has to go through
  // the nodes and the launcher.
  addin::cSettingsPtr Start() {
    auto s = NewSettings();
    s->GetSettings();
    return s;
  }

  // Declared before the nodes, which work on it, so that it outlives them.
  loop::Loop serverLoop;
  std::unique_ptr<com::Node> server, client;
  StartingLauncher launcher;
  bool registersItself = true;
  int pauses = 0;
  std::function<void(int)> onPause;
};

TEST_F(BackEndTest, ARegisteredBackEndIsStartedAndConnected) {
  com::RegisterLocalServer(addin::kBackEndProgId, kRegisteredPath);
  auto s = Start();
  ASSERT_NE(addin::gcSettings, nullptr);
  EXPECT_TRUE(com::IsProxy(s->objZindoBE()));
  // A registered program is started once, straight to serve, with no plain run before it.
  EXPECT_EQ(launcher.starts, (std::vector<std::vector<std::string>>{{kRegisteredPath, "-Embedding"}}));
  EXPECT_EQ(FakeBackEnd::last.lock()->connects, 1);
  EXPECT_TRUE(forms::ShownBoxes().empty());
}

TEST_F(BackEndTest, AnUnregisteredBackEndBesideTheAddinRegistersItselfOnce) {
  PutProgramBeside();
  auto s = Start();
  EXPECT_TRUE(com::IsProxy(s->objZindoBE()));
  // The order matters: the plain run writes the registration, and the second start, with
  // -Embedding, serves. A third entry would mean that it registered twice.
  EXPECT_EQ(launcher.starts,
            (std::vector<std::vector<std::string>>{{ProgramPath()}, {ProgramPath(), "-Embedding"}}));
  EXPECT_EQ(FakeBackEnd::last.lock()->connects, 1);
  EXPECT_TRUE(forms::ShownBoxes().empty());
}

TEST_F(BackEndTest, CreationWaitsABoundedTimeForTheRegistration) {
  PutProgramBeside();
  registersItself = false;
  com::CurrentSettings().lookupRetryMs = 2000;
  // The registration appears during the fifth pause and the lookup ends there, so exactly five are
  // counted. The next test uses up 200 ms in 4 pauses, so 2000 ms leaves ample room for a fifth.
  onPause = [this](int n) {
    if (n == 5) com::RegisterLocalServer(addin::kBackEndProgId, ProgramPath());
  };
  auto s = Start();
  EXPECT_TRUE(com::IsProxy(s->objZindoBE()));
  EXPECT_EQ(pauses, 5);
  EXPECT_TRUE(forms::ShownBoxes().empty());
}

TEST_F(BackEndTest, AMissingBackEndShowsBothMessagesAndShutsDown) {
  com::CurrentSettings().lookupRetryMs = 200;
  // Both answers are scripted before the start, since the boxes come up inside GetSettings.
  responder->Expect(forms::vbOK, "Failed to execute", forms::vbCritical, std::string("Zindo for Outlook"));
  responder->Expect(forms::vbOK,
                    "Zindo for Outlook installation is not correct!\r\nPlease restart your computer and "
                    "try to re-install the application.\r\nWe apologize for the trouble!",
                    forms::vbInformation);
  Start();
  EXPECT_EQ(pauses, 4);  // the lookup gave up after its bound
  // Neither a registration nor a program beside the add-in exists, so there was nothing to launch.
  EXPECT_TRUE(launcher.starts.empty());
  EXPECT_EQ(addin::gcSettings, nullptr);
  EXPECT_EQ(addin::gouaOutlook, nullptr);
  EXPECT_FALSE(addin::gblnRemovingAll);
}

TEST_F(BackEndTest, EventsReachTheSettingsObjectAndTheReleaseEndsTheBackEnd) {
  com::RegisterLocalServer(addin::kBackEndProgId, kRegisteredPath);
  auto s = Start();
  auto be = FakeBackEnd::last.lock();
  ASSERT_NE(be, nullptr);
  be->inCall = true;
  be->onlineStatus = "AWAY";
  be->RaiseEvent("InCallStatusChange");
  be->RaiseEvent("OnlineStatusChanged");
  // Raised events wait in the loops until they are pumped; before this the settings object still
  // holds its old values.
  Pump();
  EXPECT_TRUE(s->ZindoInCall);
  EXPECT_EQ(s->OnlineStatus, "AWAY");

  responder->Expect(forms::vbOK, "Unable to call the number: \r\n+4612345", forms::vbInformation);
  be->RaiseEvent("ZindoCommError", {Variant("Unable to call the number: \r\n+4612345")});
  Pump();

  // Both local pointers keep objects alive, so they go before the count. Pump then carries the
  // client's release over to the server, and the instance count can fall to 0.
  be.reset();
  s.reset();
  addin::subRemoveAll();
  Pump();
  EXPECT_EQ(FakeBackEnd::alive, 0);
}

TEST_F(BackEndTest, TheCallButtonHangsUpDuringACall) {
  com::RegisterLocalServer(addin::kBackEndProgId, kRegisteredPath);
  auto s = Start();
  UnloadForms();
  auto explorer = profile->App()->GetExplorers()->Add(
      profile->App()->GetNamespace("MAPI")->GetDefaultFolder(outlook::olFolderContacts), 0);
  explorer->Activate();
  addin::gblnConnectedAsAddin = true;  // faces go on as pictures
  auto toolbar = std::make_shared<addin::cToolBarItem>();
  addin::gcToolBarItem = toolbar;
  toolbar->ofbCurrCommandBar(addin::modOutlookTools::fncGetToolbar(explorer));
  toolbar->subAddButtons();
  ASSERT_NE(toolbar->cmdCall(), nullptr);
  auto be = FakeBackEnd::last.lock();
  // The second pass, with the call ended, proves that the button gets its tag and picture back and
  // does not just change once.
  for (bool inCall : {true, false}) {
    be->inCall = inCall;
    be->RaiseEvent("InCallStatusChange");
    Pump();
    EXPECT_EQ(s->ZindoInCall, inCall);
    EXPECT_EQ(toolbar->cmdCall()->Tag(), inCall ? "END" : "");
    // Searched for as a part of the name, so that a folder in front of the picture's file name
    // does not matter.
    EXPECT_NE(toolbar->cmdCall()->GetFace().pictureName.find(inCall ? "CALLEND.BMP" : "ZINDOCALLNOW.BMP"),
              std::string::npos)
        << toolbar->cmdCall()->GetFace().pictureName;
  }
  EXPECT_TRUE(forms::ShownBoxes().empty());
}

}  // namespace
}  // namespace addintest
