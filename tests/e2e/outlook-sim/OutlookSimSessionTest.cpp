// outlook-sim as a user meets it: a registered add-in loaded through its exports, its command
// bar shown and clicked by a script, and what the session leaves in the registry and the store;
// another process reaching the running host's Application.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "SimProcess.h"
#include "com/Com.h"
#include "forms/Desktop.h"
#include "forms/MsgBox.h"
#include "outlook/Outlook.h"
#include "runtime/Error.h"
#include "win32/Registry.h"

namespace {

using ::testing::HasSubstr;
using runtime::Variant;

// Runs the built host program as a separate process in a temporary home and checks its console
// output, its exit status and what it leaves in the registry and the store. Session feeds a
// finished script and returns when the host has ended; tests that act during a run keep a Child,
// send it lines and wait for their echo. The test add-in registered in SetUp logs its events under
// kState, so a single string comparison there checks a session's whole sequence of events.
constexpr const char* kState = "Software\\OutlookSimTest";

std::string Bin(const std::string& name) { return simtest::BinDir() + "/" + name; }

class OutlookSimSession : public ::testing::Test {
 protected:
  // A failed assertion here keeps the test body from running. The home is a member, so it exists
  // before the registration is made.
  void SetUp() override {
    auto reg = simtest::Run({Bin("comreg"), Bin("liboutlook_sim_test_addin.so")});
    ASSERT_EQ(reg.status, 0) << reg.err;
  }
  // The temporary stream is destroyed at the end of its statement, so the script is flushed and
  // closed before the host opens it. A second call in the same test overwrites the file.
  simtest::Result Session(const std::string& script, const std::string& profile = "Outlook") {
    std::string path = home_.path + "/script.txt";
    std::ofstream(path) << script;
    return simtest::Run({Bin("outlook-sim"), "--profile", profile, "--script", path});
  }
  // Opens the profile in the test's own process, so it is called after the session has ended.
  // Items count from 1, hence the inclusive upper bound; the first match wins and null means no
  // such contact.
  outlook::ItemPtr SavedContact(const std::string& profileName, const std::string& fullName) {
    auto profile = outlook::Profile::Open(outlook::Profile::PathFor(profileName));
    auto items = profile->App()->GetNamespace("MAPI")->GetDefaultFolder(outlook::olFolderContacts)->GetItems();
    for (long i = 1; i <= items->Count(); ++i) {
      auto item = items->Item(Variant(static_cast<std::int32_t>(i)));
      if (item->Text("FullName") == fullName) return item;
    }
    return nullptr;
  }
  simtest::TempHome home_;
};

struct ClickCase {
  const char* answer;
  const char* ending;  // how the session ends
  // The value the add-in stores under "Answer": 6 is Yes and 7 is No, as in vbYes and vbNo.
  std::uint32_t answerCode;
  bool contactSaved;
};

TEST_F(OutlookSimSession, AddinBarIsShownClickedAndLeavesItsTraces) {
  const ClickCase cases[] = {
      {"yes", "quit", 6, true},
      {"no", "close", 7, false},  // the last explorer closed ends the host as well
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    // Both cases share one home. Clearing the key makes the click count and the events below come
    // from this session alone.
    win32::reg::DeleteKey(win32::HKEY_CURRENT_USER, kState);
    // The answer also names the profile, so each case has its own store and the contact saved
    // under "yes" cannot turn up in the "no" case. The click comes before the answer because it is
    // what raises the box.
    auto r = Session(std::string("bars\nclick \"Test Add-in\" Hello\nanswer ") + c.answer +
                     "\nfolder Contacts\nitems\n" + c.ending + "\n", c.answer);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("Bar \"Test Add-in\" pos=1 row=0 prot=0 visible\n"
                                 "  [button] \"Hello\" tag=\"hello\" style=2"));
    EXPECT_THAT(r.out, HasSubstr("Hello from the test add-in. Save a contact?"));
    EXPECT_THAT(r.out, HasSubstr(std::string("answered ") + (c.answerCode == 6 ? "Yes" : "No")));
    EXPECT_EQ(r.out.find("\"Clicked Contact\"") != std::string::npos, c.contactSaved);

    using namespace win32;
    EXPECT_EQ(reg::ReadDword(HKEY_CURRENT_USER, kState, "Clicks"), 1u);
    EXPECT_EQ(reg::ReadDword(HKEY_CURRENT_USER, kState, "Answer"), c.answerCode);
    // Both endings must give the same sequence. OnConnection(1) means connected at host start-up,
    // and OnDisconnection(0) means disconnected by host shutdown.
    EXPECT_EQ(reg::ReadString(HKEY_CURRENT_USER, kState, "Events"),
              "OnConnection(1) OnStartupComplete Startup(explorers=1) Close Quit OnBeginShutdown "
              "OnDisconnection(0) Terminate");
    auto contact = SavedContact(c.answer, "Clicked Contact");
    ASSERT_EQ(contact != nullptr, c.contactSaved);
    if (contact) {
      EXPECT_EQ(contact->Text("RadioTelephoneNumber"), "clicked.contact");
    }
  }
  // The host registered itself for other processes.
  auto cls = com::LookupClass("Outlook.Application.11");
  EXPECT_EQ(cls.kind, com::Registration::LocalServer);
  EXPECT_THAT(cls.path, HasSubstr("outlook-sim"));
}

TEST_F(OutlookSimSession, AddinUnloadedAndLoadedWhileRunning) {
  // The arguments tell the two lives of the add-in apart: it connects with 1 at start-up and 0
  // when loaded later, and disconnects with 1 when unloaded by the user and 0 at shutdown.
  auto r = Session("addin unload OutlookSimTest.Addin\naddin load OutlookSimTest.Addin\naddins\nquit\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("OutlookSimTest.Addin \"Test add-in\" LoadBehavior 3 connected"));
  // Loaded again from the dialog it is connected, but no Startup comes: no bar, no Close.
  EXPECT_EQ(win32::reg::ReadString(win32::HKEY_CURRENT_USER, kState, "Events"),
            "OnConnection(1) OnStartupComplete Startup(explorers=1) OnDisconnection(1) Terminate "
            "OnConnection(0) OnStartupComplete Quit OnBeginShutdown OnDisconnection(0) Terminate");
}

TEST_F(OutlookSimSession, AnotherProcessWritesAMailIntoTheRunningHost) {
  simtest::Child host({Bin("outlook-sim")});
  // The echo is a handshake: once it comes back the host is reading commands, and only then is the
  // running object looked up.
  host.Write("echo ready\n");
  ASSERT_TRUE(host.ReadUntil("ready")) << host.err;
  {
    auto app = com::GetObject("Outlook.Application");
    ASSERT_TRUE(com::IsProxy(app));
    EXPECT_EQ(runtime::GetProperty(app, "Version").Str(), "11.0.5510");
    // Item type 0 is olMailItem, which the dump below shows as IPM.Note.
    auto mail = runtime::CallMethod(app, "CreateItem", {Variant(std::int32_t{0})}).Obj();
    runtime::PutProperty(mail, "To", Variant("support@example.com"));
    runtime::PutProperty(mail, "Subject", Variant("Error report"));
    runtime::PutProperty(mail, "Body", Variant("Something failed"));
    runtime::CallMethod(mail, "Save");
    runtime::CallMethod(mail, "Display");
    // Commands run in order, so when "done" has arrived the window dump before it is complete in
    // host.out.
    host.Write("dump windows\necho done\n");
    ASSERT_TRUE(host.ReadUntil("done")) << host.err;
    EXPECT_THAT(host.out, HasSubstr("inspector \"Error report\" IPM.Note\n"));
    host.CloseInput();  // the script ends, and so does the host
    EXPECT_EQ(host.Finish(), 0) << host.err;
    // The proxy is kept past the end of its server on purpose. Error 462 is Visual Basic's number
    // for a remote server that is no longer available.
    try {
      runtime::GetProperty(app, "Version");
      ADD_FAILURE() << "a call on the ended host succeeded";
    } catch (const runtime::Error& e) {
      EXPECT_EQ(e.Number, 462);
    }
  }
}

TEST_F(OutlookSimSession, StartedByObjectCreationShowsNoWindowUntilTheCreatorAddsOne) {
  // No host has run in this fresh home to register itself, so the test names the server that
  // CreateObject is to start.
  com::RegisterLocalServer("Outlook.Application", Bin("outlook-sim"));
  std::string fifo = home_.path + "/terminated.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  {
    auto app = com::CreateObject("Outlook.Application");
    ASSERT_TRUE(com::IsProxy(app));
    // Zero explorers at Startup, against one in the scripted session, shows that the host opened
    // no window of its own.
    EXPECT_EQ(win32::reg::ReadString(win32::HKEY_CURRENT_USER, kState, "Events"),
              "OnConnection(1) OnStartupComplete Startup(explorers=0)");
    auto explorers = runtime::GetProperty(app, "Explorers").Obj();
    EXPECT_EQ(runtime::GetProperty(explorers, "Count").storage(), Variant(std::int32_t{0}).storage());
    auto ns = runtime::CallMethod(app, "GetNamespace", {Variant("MAPI")}).Obj();
    // Folder 6 is olFolderInbox, which gives the caption "Inbox" checked below.
    auto inbox = runtime::CallMethod(ns, "GetDefaultFolder", {Variant(std::int32_t{6})}).Obj();
    auto explorer = runtime::CallMethod(explorers, "Add", {Variant(inbox), Variant(std::int32_t{0})}).Obj();
    runtime::CallMethod(explorer, "Activate");
    auto active = runtime::CallMethod(app, "ActiveExplorer").Obj();
    EXPECT_EQ(runtime::GetProperty(active, "Caption").Str(), "Inbox");
    runtime::CallMethod(app, "Quit");
  }
  // The release of the add-in signals, and the end of the host closes the FIFO.
  int fd = open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
  // Opening a FIFO for reading blocks until a writer opens it, and read returns 0 once every
  // writer has closed. The loop therefore ends with the last write end, so the event log is read
  // only after that.
  ASSERT_GE(fd, 0);
  std::string got;
  char buf[64];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
  close(fd);
  EXPECT_EQ(got, "Terminate\n");
  EXPECT_EQ(win32::reg::ReadString(win32::HKEY_CURRENT_USER, kState, "Events"),
            "OnConnection(1) OnStartupComplete Startup(explorers=0) Quit OnBeginShutdown OnDisconnection(0) "
            "Terminate");
}

TEST_F(OutlookSimSession, OtherProgramsBoxesShowInTheHostAndGetItsAnswer) {
  simtest::Child host({Bin("outlook-sim")});
  host.Write("echo ready\n");
  ASSERT_TRUE(host.ReadUntil("ready")) << host.err;
  ASSERT_TRUE(forms::DesktopResponder::Available());
  // Another program: its box goes to the desktop and waits there.
  pid_t program = fork();
  // The child leaves through _exit, so it neither runs on into the remaining tests nor destroys
  // the fixture and host objects it shares by copy. The chosen button becomes the exit status;
  // vbNo is 7 and fits.
  if (program == 0) {
    forms::DesktopResponder desktop;
    _exit(desktop.Answer(forms::MessageBox{"Send the error report?", forms::vbYesNo, "Zindo for Outlook BE"}));
  }
  // The answer is sent only once the box has appeared, and the boxes are dumped before it, while
  // this one is still open.
  ASSERT_TRUE(host.ReadUntil("Send the error report?")) << host.err;
  host.Write("dump boxes\nanswer no\necho answered\n");
  ASSERT_TRUE(host.ReadUntil("answered\n"));
  int status = 0;
  ASSERT_EQ(waitpid(program, &status, 0), program);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), forms::vbNo);
  EXPECT_THAT(host.out, HasSubstr("boxes\n  +-- Zindo for Outlook BE --"));
  host.CloseInput();
  EXPECT_EQ(host.Finish(), 0) << host.err;
}

}  // namespace
