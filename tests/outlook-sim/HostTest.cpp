// The host's sequences with an in-process add-in: connection, start-up and exit events in the
// platform's order, loading while running, a failing connection, the embedded start, boxes
// answered by a later command.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Console.h"
#include "SimHost.h"
#include "SimProcess.h"
#include "forms/MsgBox.h"
#include "loop/Loop.h"
#include "office/CommandBars.h"
#include "outlook/Outlook.h"
#include "runtime/Error.h"
#include "win32/Registry.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using runtime::Variant;
using Log = std::shared_ptr<std::vector<std::string>>;

// Records what the host calls and the Application events it hears; its button asks a question.
class FakeAddin : public runtime::DispatchObject {
 public:
  // The host calls these methods by name. The log is shared with the fixture, so it can still be
  // read after the add-in is gone.
  FakeAddin(Log log, bool failConnection) : log_(std::move(log)) {
    DefineMethod("OnConnection", [this, failConnection](std::vector<Variant>& a) {
      // The second argument is the connect mode: 1 when loaded at the start of the host, 0 when
      // loaded while it runs. It is logged before the refusal, so a failed attempt shows up as
      // well.
      log_->push_back("OnConnection(" + std::to_string(outlook::ToLong(a.at(1))) + ")");
      if (failConnection) runtime::Raise(5, "fake", "refused");
      // The third argument stands for the add-in's own entry in the host. The name check holds
      // because a refusing add-in has left before this line.
      auto inst = a.at(2).Obj();
      EXPECT_EQ(runtime::GetProperty(inst, "ProgId").Str(), "Fake.Addin");
      EXPECT_TRUE(a.at(3).IsArray());
      app_ = a.at(0).As<outlook::Application>();
      // Connected here because Startup is raised only after the connection; an add-in loaded later
      // never hears it.
      sinks_.push_back(app_->OnStartup.Connect([this] { Startup(); }));
      sinks_.push_back(app_->OnQuit.Connect([this] { log_->push_back("Quit"); }));
      return Variant();
    });
    DefineMethod("OnStartupComplete", [this](std::vector<Variant>&) {
      log_->push_back("OnStartupComplete");
      return Variant();
    });
    DefineMethod("OnBeginShutdown", [this](std::vector<Variant>&) {
      log_->push_back("OnBeginShutdown");
      return Variant();
    });
    // The argument is the reason: 0 when the host shuts down, 1 when the add-in is unloaded. The
    // handlers capture a bare this, so their connections have to go before the object does.
    DefineMethod("OnDisconnection", [this](std::vector<Variant>& a) {
      log_->push_back("OnDisconnection(" + std::to_string(outlook::ToLong(a.at(0))) + ")");
      sinks_.clear();
      app_.reset();
      return Variant();
    });
  }
  // Tells the tests when the last reference was dropped. The log member is still valid in the
  // destructor body.
  ~FakeAddin() override { log_->push_back("Terminate"); }

 private:
  void Startup() {
    auto e = app_->ActiveExplorer();
    log_->push_back("Startup(explorers=" + std::to_string(app_->GetExplorers()->Count()) +
                    (e ? ",active" : "") + ")");
    // An embedded start has no explorer and therefore no bars to add to.
    if (!e) return;
    sinks_.push_back(e->OnClose.Connect([this] { log_->push_back("Close"); }));
    auto bars = std::dynamic_pointer_cast<office::CommandBars>(e->CommandBars());
    sinks_.push_back(bars->OnUpdate.Connect([this] { log_->push_back("OnUpdate"); }));
    auto bar = bars->Add("Fake", static_cast<std::int32_t>(office::msoBarTop));
    bar->SetVisible(true);
    auto b = office::AsButton(bar->Controls()->Add(static_cast<std::int32_t>(office::msoControlButton)));
    b->SetCaption("Ask");
    sinks_.push_back(b->OnClick([this](const office::CommandBarButtonPtr&, bool&) {
      // Returns only once the box is answered, so the log entry comes after the command that
      // answers it. "No" is logged as 7.
      int answer = forms::MsgBox("Really?", forms::vbYesNo, "Fake");
      log_->push_back("answer " + std::to_string(answer));
    }));
    auto pick = office::AsButton(bar->Controls()->Add(static_cast<std::int32_t>(office::msoControlButton)));
    pick->SetCaption("Pick");
    sinks_.push_back(pick->OnClick([this](const office::CommandBarButtonPtr&, bool&) {
      // A cancelled pick gives a null folder, logged as "nothing".
      auto folder = app_->GetNamespace("MAPI")->PickFolder();
      log_->push_back("picked " + (folder ? folder->Name() : std::string("nothing")));
    }));
  }
  Log log_;
  std::shared_ptr<outlook::Application> app_;
  std::vector<runtime::Connection> sinks_;
};

class HostTest : public ::testing::Test {
 protected:
  // Everything the simulated host depends on is put in place before a test calls Start: the fixed
  // clock, the current loop, the loader for add-ins, the way to end the loop, and the responder
  // that lets commands answer boxes.
  void SetUp() override {
    loop_.UseVirtualClock(1797638400000);  // 2026-12-19
    loop::Loop::SetCurrent(&loop_);
    // The name chooses the behaviour: Broken.Addin fails before any object exists, Refusing.Addin
    // is created but raises in OnConnection, and other names give a working add-in.
    sim_.SetAddinLoader([this](const std::string& progId) -> runtime::ObjectPtr {
      if (progId == "Broken.Addin") runtime::Raise(429, "test", "no such library");
      return std::make_shared<FakeAddin>(log_, progId == "Refusing.Addin");
    });
    sim_.SetQuitHandler([this] { loop_.Quit(); });
    forms::SetResponder(outlooksim::MakeResponder(sim_));
  }
  // Both settings are global and refer to members of the fixture, so they are reset before those
  // members are destroyed.
  void TearDown() override {
    forms::SetResponder(nullptr);
    loop::Loop::SetCurrent(nullptr);
  }
  // Has to be called before Start, which is when the entries are read. With 3 an add-in is loaded
  // at the start, with 2 it is not.
  static void Register(const std::string& progId, std::uint32_t loadBehavior) {
    win32::reg::WriteDword(win32::HKEY_CURRENT_USER, std::string(outlooksim::kAddinsKey) + "\\" + progId,
                           "LoadBehavior", loadBehavior);
  }
  void Start(bool embedding = false) {
    outlooksim::Options o;
    o.serveObjects = false;
    o.embedding = embedding;
    std::string error;
    ASSERT_TRUE(sim_.Start(o, error)) << error;
  }
  // Runs the lines as a script would, until the script ends.
  void Script(const std::vector<std::string>& lines) {
    // The last argument says whether a person sits at a terminal; a script gets no prompt.
    outlooksim::CommandFeed feed(sim_, loop_, out_, false);
    for (const auto& l : lines) feed.Add(l);
    // Tells the feed that no more lines will come. A box or folder pick still waiting then is
    // given up and counted as a failure, so the loop cannot hang on it.
    feed.EndOfInput();
    loop_.Run();
  }

  // The order of the members matters: the streams are built before the host that writes to them
  // and are destroyed after it.
  simtest::TempHome home_;
  loop::Loop loop_;
  std::ostringstream out_, err_;
  outlooksim::OutlookSim sim_{out_, err_};
  Log log_ = std::make_shared<std::vector<std::string>>();
};

// Startup comes after OnStartupComplete, and on the way out the window closes and Quit is heard
// before the add-in is told of the shutdown.
TEST_F(HostTest, StartAndExitRaiseTheEventsInThePlatformsOrder) {
  Register("Fake.Addin", 3);
  Register("Manual.Addin", 2);  // not loaded at start
  Start();
  EXPECT_THAT(*log_, ElementsAre("OnConnection(1)", "OnStartupComplete", "Startup(explorers=1,active)"));
  Script({"quit"});
  sim_.Exit();
  EXPECT_THAT(*log_, ElementsAre("OnConnection(1)", "OnStartupComplete", "Startup(explorers=1,active)", "Close",
                                 "Quit", "OnBeginShutdown", "OnDisconnection(0)", "Terminate"));
  sim_.Exit();  // once only
  EXPECT_EQ(log_->size(), 8u);
}

// The mode is 0 and no Startup follows, because that event was already raised. A command that
// fails is counted, and the script goes on.
TEST_F(HostTest, AddinLoadedWhileRunningIsConnectedButNotStarted) {
  Start();
  Script({"addin load Fake.Addin", "addin unload Fake.Addin", "addin unload Fake.Addin"});
  EXPECT_THAT(*log_, ElementsAre("OnConnection(0)", "OnStartupComplete", "OnDisconnection(1)", "Terminate"));
  EXPECT_EQ(sim_.Failures(), 1);  // the second unload: not loaded
  sim_.Exit();
  EXPECT_EQ(log_->size(), 4u);  // nothing left to shut down
}

// The two failures happen at different points, in the loader and in OnConnection, and neither
// keeps the third add-in from loading.
TEST_F(HostTest, AddinsThatFailToLoadOrConnectAreDropped) {
  Register("Broken.Addin", 3);
  Register("Refusing.Addin", 3);
  Register("Fake.Addin", 3);
  Start();
  // Fake.Addin sorts before Refusing.Addin although it was registered last. So the first two log
  // entries are its own, and it gets OnStartupComplete before the next add-in is connected.
  EXPECT_THAT(sim_.Addins()->Loaded(), ElementsAre("Fake.Addin"));
  EXPECT_EQ(sim_.Failures(), 2);
  EXPECT_THAT(err_.str(), HasSubstr("Broken.Addin"));
  EXPECT_THAT(err_.str(), HasSubstr("Refusing.Addin"));
  // In registry order; the refused one was released at once and hears nothing more.
  EXPECT_THAT(*log_, ElementsAre("OnConnection(1)", "OnStartupComplete", "OnConnection(1)", "Terminate",
                                 "Startup(explorers=1,active)"));
}

// Startup is raised here too, but with no window, so the add-in leaves its handler early and puts
// up no bar.
TEST_F(HostTest, EmbeddedStartOpensNoExplorer) {
  Register("Fake.Addin", 3);
  Start(/*embedding=*/true);
  EXPECT_THAT(*log_, ElementsAre("OnConnection(1)", "OnStartupComplete", "Startup(explorers=0)"));
  EXPECT_EQ(sim_.App()->GetExplorers()->Count(), 0);
}

TEST_F(HostTest, ClosingTheLastExplorerEndsTheHost) {
  Register("Fake.Addin", 3);
  Start();
  // Two explorers are open after the first command. The first close leaves one and the script goes
  // on; the second closes the last one, so the final echo is never run.
  Script({"explorer Contacts", "close 1", "echo still here", "close 1", "echo never"});
  EXPECT_THAT(out_.str(), HasSubstr("still here"));
  EXPECT_THAT(out_.str(), ::testing::Not(HasSubstr("never")));
  EXPECT_TRUE(sim_.QuitRequested());
  sim_.Exit();
  EXPECT_EQ(log_->back(), "Terminate");
}

TEST_F(HostTest, ABoxWaitsForTheAnswerOfALaterCommand) {
  Register("Fake.Addin", 3);
  Start();
  // The first click stays inside the message box while the next two lines run: one lists the box,
  // the other answers it. After the second click there is no line left to answer.
  Script({"click Fake Ask", "dump boxes", "answer no", "click Fake Ask"});
  // The first box is answered by the script; the second finds the script ended.
  EXPECT_THAT(*log_, ::testing::Contains("answer 7"));
  EXPECT_THAT(out_.str(), HasSubstr("Really?"));
  EXPECT_THAT(out_.str(), HasSubstr("answered No"));
  EXPECT_THAT(err_.str(), HasSubstr("nobody answered the box \"Really?\""));
  EXPECT_EQ(sim_.Failures(), 1);
}

TEST_F(HostTest, AFolderPickWaitsForThePersonsChoice) {
  Register("Fake.Addin", 3);
  Start();
  // The first click takes Archive, the second is cancelled. "pick Inbox" then finds no pick open
  // and fails, and the third click ends with the script, which is the second failure.
  Script({"click Fake Pick", "pick \"\\\\Personal Folders\\Archive\"", "click Fake Pick", "pick cancel",
          "pick Inbox", "click Fake Pick"});
  // Skips the three entries logged during the start.
  EXPECT_THAT(std::vector<std::string>(log_->begin() + 3, log_->end()),
              ElementsAre("picked Archive", "picked nothing", "picked nothing"));
  EXPECT_EQ(sim_.Failures(), 2);  // a pick with none open; the last pick found the script ended
}

TEST_F(HostTest, BarsAreUpdatedAfterSelectionChangesAndBeforeTheNextCommand) {
  Register("Fake.Addin", 3);
  Start();
  // The four updates belong to the first selection, the context menu, the change of folder and the
  // last selection. The first is logged ahead of the pick, so a click works on bars that are up to
  // date.
  Script({"select 1", "click Fake Pick", "pick cancel", "context", "folder Contacts", "select 1 2"});
  EXPECT_THAT(std::vector<std::string>(log_->begin() + 3, log_->end()),
              ElementsAre("OnUpdate", "picked nothing", "OnUpdate", "OnUpdate", "OnUpdate"));
}

// One long session in which each command builds on the window or selection left by those before
// it. The two bad names in the middle must not disturb what follows.
TEST_F(HostTest, CommandsActAsTheUser) {
  Start();
  Script({"folder Contacts", "select \"Tom Harlow\"", "open", "new mail", "set To \"Tom <tom@example.com>\"",
          "set Subject Hello", "set Body one\\ntwo", "save", "click \"Menu Bar\" Actions \"New Mail Message\"",
          "folder Nowhere", "click Missing Button", "activate 1", "folder Inbox", "select \"Call me tomorrow\"",
          "reply"});
  auto app = sim_.App();
  EXPECT_EQ(app->ActiveExplorer()->CurrentFolder()->Name(), "Inbox");
  EXPECT_EQ(app->ActiveExplorer()->GetSelection()->Count(), 1);
  // The contact, the saved mail, the mail of the menu, the reply.
  ASSERT_EQ(app->GetInspectors()->Count(), 4);
  // Inspectors count from 1 in the order of opening: the contact is first, the mail that was typed
  // in is second.
  auto mail = app->GetInspectors()->Item(2)->CurrentItem();
  EXPECT_EQ(mail->Body(), "one\r\ntwo");
  // The active window can be an explorer or an inspector; the cast gives null if the reply is not
  // in front.
  auto reply = std::dynamic_pointer_cast<outlook::Inspector>(app->ActiveWindow());
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(reply->Caption(), "RE: Call me tomorrow");
  EXPECT_THAT(reply->CurrentItem()->Text("HTMLBody"), HasSubstr("<HR>"));
  EXPECT_EQ(reply->CurrentItem()->Text("To"), "Tom Harlow <tom.harlow@example.com>");
  auto saved = app->GetNamespace("MAPI")->GetDefaultFolder(outlook::olFolderDrafts)->GetItems();
  // The mail from the menu and the reply were never saved, so Drafts holds just the one.
  ASSERT_EQ(saved->Count(), 1);
  EXPECT_EQ(saved->Item(Variant(std::int32_t{1}))->Text("To"), "Tom <tom@example.com>");
  EXPECT_EQ(sim_.Failures(), 2);  // the unknown folder and button
}

// At a terminal: a command that waits in a box still shows the prompt, and what comes while the
// prompt waits starts a line of its own and brings the prompt back.
TEST_F(HostTest, AtATerminalABoxWaitingForItsAnswerShowsThePrompt) {
  Register("Fake.Addin", 3);
  Start();
  outlooksim::CommandFeed feed(sim_, loop_, out_, true);
  // Asked while the box waits, once the loop has looked for what to show.
  struct Person : forms::Responder {
    outlooksim::OutlookSim& sim;
    outlooksim::CommandFeed& feed;
    std::ostringstream& out;
    Person(outlooksim::OutlookSim& s, outlooksim::CommandFeed& f, std::ostringstream& o) : sim(s), feed(f), out(o) {}
    int Answer(const forms::MessageBox& box) override {
      // Posted before ShowBox starts to wait, so it runs while the box is open.
      loop::Current().Post([this] {
        sim.Out() << "zindo: own status: AWAY" << std::endl;
        // Posted a second time so that the feed can bring the prompt back before the answer
        // arrives. The quit is needed to end the loop, as this feed is never told that its input
        // has ended.
        loop::Current().Post([this] { feed.Add("answer no"); feed.Add("quit"); });
      });
      return sim.ShowBox(box);
    }
  };
  // Takes the place of the fixture's responder for this test and passes the box on to the host
  // itself.
  forms::SetResponder(std::make_shared<Person>(sim_, feed, out_));
  feed.Add("click Fake Ask");
  loop_.Run();
  const std::string screen = out_.str();
  const auto box = screen.find("Really?");
  ASSERT_NE(box, std::string::npos) << screen;
  // Searching from the box onward keeps earlier prompts out. The expected text is a prompt, a line
  // break, the message on its own line and a new prompt.
  EXPECT_NE(screen.find("outlook> \nzindo: own status: AWAY\noutlook> ", box), std::string::npos) << screen;
  EXPECT_THAT(*log_, ::testing::Contains("answer 7"));
}

// What an add-in stores shows in the console; the sample content stored at the first start does not.
TEST_F(HostTest, WhatTheAddinsStoreShowsInTheConsole) {
  Start();
  // Lets everything the start has posted run before the test makes its own saves.
  loop_.DoEvents();
  auto ns = sim_.App()->GetNamespace("MAPI");
  auto mail = ns->GetDefaultFolder(outlook::olFolderDrafts)->GetItems()->Add(outlook::olMailItem);
  mail->SetSubject("Kept");
  mail->Save();
  auto contacts = ns->GetDefaultFolder(outlook::olFolderContacts)->GetItems();
  auto tom = contacts->Item(Variant(std::int32_t{1}));
  // The rest relies on the first contact being Tom Harlow, so another order in the sample stops
  // the test here.
  ASSERT_EQ(tom->Text("FullName"), "Tom Harlow");
  tom->Set("RadioTelephoneNumber", Variant("tom.harlow"));
  tom->Save();
  // Runs the loop once more before the output is read.
  Script({"echo done"});
  const std::string screen = out_.str();
  EXPECT_THAT(screen, HasSubstr("store: \"Kept\" added to \\\\Mailbox - Anna Berg\\Drafts\n"));
  EXPECT_THAT(screen, HasSubstr("store: \"Tom Harlow\" changed in \\\\Mailbox - Anna Berg\\Contacts\n"));
  // Covers both sides: the sample contacts were not announced, and saving an existing contact is
  // reported as a change, not as an addition.
  EXPECT_THAT(screen, ::testing::Not(HasSubstr("added to \\\\Mailbox - Anna Berg\\Contacts")));
}

// A typo must cost the line, not the host.
TEST_F(HostTest, ALineWithUnbalancedQuotesFailsAndTheScriptGoesOn) {
  Start();
  // The first and the last line fail. The one between them takes effect, which shows that the feed
  // went on after the error.
  Script({"folder \"Contacts", "folder Inbox", "wait \"5"});
  EXPECT_EQ(sim_.App()->ActiveExplorer()->CurrentFolder()->Name(), "Inbox");
  EXPECT_THAT(err_.str(), HasSubstr("unbalanced quotes"));
  EXPECT_EQ(sim_.Failures(), 2);
}

TEST_F(HostTest, SampleProfileHoldsWhatTheAddinWorksOn) {
  Start();
  auto ns = sim_.App()->GetNamespace("MAPI");
  EXPECT_EQ(ns->GetFolders()->Count(), 2);
  auto contacts = ns->GetDefaultFolder(outlook::olFolderContacts)->GetItems();
  // Counts the contacts with a RadioTelephoneNumber. There must be at least two, but not all may
  // have one.
  int zindoNames = 0;
  for (long i = 1; i <= contacts->Count(); ++i)
    if (!contacts->Item(Variant(static_cast<std::int32_t>(i)))->Text("RadioTelephoneNumber").empty()) ++zindoNames;
  EXPECT_GE(zindoNames, 2);
  EXPECT_LT(zindoNames, contacts->Count());  // some are left for the name matching
  // A mail from an address no contact holds, for the add-address dialog.
  std::vector<std::string> known;
  for (long i = 1; i <= contacts->Count(); ++i)
    known.push_back(contacts->Item(Variant(static_cast<std::int32_t>(i)))->Text("Email1Address"));
  auto inbox = ns->GetDefaultFolder(outlook::olFolderInbox)->GetItems();
  int strangers = 0;
  for (long i = 1; i <= inbox->Count(); ++i) {
    auto mail = inbox->Item(Variant(static_cast<std::int32_t>(i)));
    const auto& sender = mail->Data().sender;
    // Mails without a sender are skipped; a sender counts as a stranger when the address equals no
    // contact's first address.
    if (sender && std::find(known.begin(), known.end(), sender->address) == known.end()) ++strangers;
  }
  EXPECT_GE(strangers, 1);
  // Busy today, whatever day it is: the recurring stand-up has an occurrence.
  auto cal = ns->GetDefaultFolder(outlook::olFolderCalendar)->GetItems();
  // Sorting by start comes before recurrences are included, the order Outlook asks for when
  // occurrences are to be expanded.
  cal->Sort("[Start]");
  cal->SetIncludeRecurrences(true);
  EXPECT_NE(cal->Find("[Start] >= \"2026-12-19 00:00\" and [Start] <= \"2026-12-20 00:00\" and [Subject] = \"Daily stand-up\""), nullptr);
  // The virtual clock moves 40 days on, from 2026-12-19 to 2027-01-28, the day searched next. In
  // milliseconds that is 3,456,000,000, too much for 32 bits, hence the LL.
  loop_.Advance(40LL * 86400000);
  EXPECT_NE(cal->Find("[Start] >= \"2027-01-28 00:00\" and [Start] <= \"2027-01-29 00:00\""), nullptr);
}

}  // namespace
