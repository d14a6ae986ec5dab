// The 3-second background tick on the virtual clock: the calendar-driven status, one friend
// matched per tick, then the directory look-up of the e-mail index.
#include "CommandsFixture.h"
#include "addin/contacts/cOutlookFreeBusy.h"
#include "addin/core/frmDummy.h"
#include "runtime/Dates.h"

namespace addintest {
namespace {

// Moves a virtual clock on by the form's interval and checks what each tick did: the commands
// sent, the contacts changed, and the form's positions and done flags. The name matching waits
// until the friends list is marked complete and handles one friend per tick. Once it is done or
// switched off, the look-up goes through the e-mail index, one entry per tick, starting in the
// very tick that ends the matching. The positions belong to the loaded form, so unloading and
// loading it starts both walks again.
class TimerTest : public CommandsTest {
 protected:
  void SetUp() override {
    // The base set-up comes first, because the lines below already use its settings and back end.
    CommandsTest::SetUp();
    addin::RegisterTimerForm();
    BackEnd()->connected = true;
    settings->OnlineStatus = "ONLINE";
    calendar = profile->App()->GetNamespace("MAPI")->GetDefaultFolder(outlook::olFolderCalendar);
  }
  void TearDown() override {
    calendar.reset();
    // The references to the form and the folder are dropped before the base class takes down what
    // they belong to.
    timer.reset();
    CommandsTest::TearDown();
    // Registers an empty entry under the name, so the form class does not carry over to other
    // tests.
    forms::RegisterFormClass("frmDummy", {});
  }
  void Load() {
    timer = std::static_pointer_cast<addin::frmDummy>(forms::LoadForm("frmDummy"));
  }
  // One call can cover several ticks: with an interval of 3000 milliseconds, Tick(5) moves the
  // clock on by 15 seconds.
  void Tick(int n = 1) { loop::Current().Advance(addin::frmDummy::kInterval * n); }
  void Busy(double fromMinutes, double toMinutes) {
    auto a = calendar->GetItems()->Add();
    a->SetSubject("Meeting");
    const runtime::Date now = runtime::Now();
    // Dates count in days and a day has 1440 minutes, so 2 minutes are added as 2/1440. The time
    // is read once, so both ends are measured from the same moment.
    a->Set("Start", Variant(now + fromMinutes / 1440.0));
    a->Set("End", Variant(now + toMinutes / 1440.0));
    a->Save();
  }
  void Friend(const std::string& fullName, const std::string& handle) {
    auto user = std::make_shared<addin::cZindoUser>();
    user->FullName = fullName;
    user->Handle = handle;
    settings->Users->colUsers->Add(Variant(user), handle);
  }
  Commands Sent(const std::string& method) const {
    Commands out;
    for (const auto& c : sent)
      if (c.first == method) out.push_back(c);
    return out;
  }

  outlook::FolderPtr calendar;
  std::shared_ptr<addin::frmDummy> timer;
};

TEST_F(TimerTest, TheHiddenFormRunsItsTimerWhileLoaded) {
  Load();
  EXPECT_FALSE(timer->Visible());
  EXPECT_FALSE(timer->ShowInTaskbar());
  EXPECT_EQ(timer->Font()->Describe(), "Tahoma 8.25");
  EXPECT_EQ(timer->timCheckSelected->Interval(), 3000);
  EXPECT_TRUE(timer->timCheckSelected->Running());
  addin::modMain::subShutDown();
  // The shut-down has to unload the form itself, as the test still holds a pointer to it, and it
  // must do so without showing a message.
  EXPECT_FALSE(timer->Loaded());
  EXPECT_EQ(responder->Answered().size(), 0u);
}

TEST_F(TimerTest, ABusyAppointmentSwitchesAnOnlineStatusToTheMeetingStatus) {
  // The eight cases below take one tick each, 24 seconds in all, so the appointment is still
  // running for the last of them.
  Busy(-10, 2);  // ends two minutes from now
  settings->SetZindoStatus = true;
  // Meeting statuses 1 to 4 each have a command, while 0 and 5 lie just outside that range and
  // send nothing. The last two rows keep a valid status and break one other condition each: the
  // own status is not ONLINE, or the back end is not connected.
  struct Case {
    std::int16_t meetingStatus;
    std::string onlineStatus;
    bool connected;
    Commands sent;
  } cases[] = {
      {1, "ONLINE", true, {{"ChangeOnlineStatus", "AWAY"}}},
      {2, "ONLINE", true, {{"ChangeOnlineStatus", "INVISIBLE"}}},
      {3, "ONLINE", true, {{"ChangeOnlineStatus", "NA"}}},
      {4, "ONLINE", true, {{"ChangeOnlineStatus", "DND"}}},
      {0, "ONLINE", true, {}},
      {5, "ONLINE", true, {}},
      {1, "AWAY", true, {}},
      {1, "ONLINE", false, {}},
  };
  Load();
  for (const auto& c : cases) {
    settings->MeetingZindoStatus = c.meetingStatus;
    settings->OnlineStatus = c.onlineStatus;
    BackEnd()->connected = c.connected;
    sent.clear();
    Tick();
    EXPECT_EQ(sent, c.sent) << c.meetingStatus << " " << c.onlineStatus << " " << c.connected;
  }
  EXPECT_TRUE(settings->FreeBusyStatus);

  // The status is never switched back once the appointment is over.
  settings->MeetingZindoStatus = 1;
  settings->OnlineStatus = "ONLINE";
  BackEnd()->connected = true;
  // With the 24 seconds already used this comes to 204, past the end at 120 seconds and past the
  // rest of that minute.
  loop::Current().Advance(3 * 60 * 1000);  // past the end minute, which still counts
  // Ticks that ran while the clock moved on may still have sent a command, so the list is emptied
  // only now.
  sent.clear();
  Tick(3);
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(responder->Answered().size(), 0u);
}

TEST_F(TimerTest, FriendsAreMatchedOnePerTickAndThenTheIndexIsLookedUp) {
  settings->AutoAddZindoNames = true;
  settings->SearchZindoDir = true;
  auto ann = Contact("Ann Lee", {"ann@example.com"}, "old.name");
  Contact("Bob Stone", {"bob@example.com"});
  Contact("Cid Moss", {"cid@example.com"});
  // Ann is the first friend and Dan the second, so the matching needs two ticks once the list is
  // complete.
  Friend("Ann Lee", "ann.lee");
  Friend("Dan Roe", "dan.roe");  // no contact of that name
  Load();

  Tick();
  EXPECT_EQ(timer->intNameMatchIndex, 0);  // the friends list is not complete yet
  settings->ZindoFriendsCached = true;
  Tick();
  // A name the contact had is replaced.
  EXPECT_EQ(profile->App()->GetNamespace("MAPI")->GetItemFromID(ann->EntryID())->Text("RadioTelephoneNumber"),
            "ann.lee");
  EXPECT_FALSE(timer->blnNameMatchDone);
  EXPECT_EQ(timer->intDirSearchIndex, 0);  // no look-up before the matching is done
  // This tick takes Dan as position 2, ends the matching and goes straight on to the first index
  // entry.
  Tick();
  EXPECT_TRUE(timer->blnNameMatchDone);
  EXPECT_EQ(timer->intNameMatchIndex, 2);
  EXPECT_EQ(contacts->GetItems()->Count(), 3);  // Dan is skipped: no contact is made
  // The look-up starts in the same tick; Ann's index entry has a Zindo name, so it is skipped.
  EXPECT_EQ(timer->intDirSearchIndex, 1);
  EXPECT_TRUE(sent.empty());

  Tick();
  EXPECT_EQ(sent, (Commands{{"SearchForUser", "bob@example.com"}}));
  Tick();
  EXPECT_EQ(sent, (Commands{{"SearchForUser", "bob@example.com"}, {"SearchForUser", "cid@example.com"}}));
  EXPECT_TRUE(timer->blnDirSearchDone);
  // Further ticks must not start the look-up over: the count stays at two.
  Tick(5);
  EXPECT_EQ(sent.size(), 2u);

  // A new load walks again from the start.
  timer->Unload();
  sent.clear();
  Load();
  // Three ticks are enough to see both walks restart: the first takes Ann, the second takes Dan
  // and skips Ann's index entry, the third looks up Bob.
  Tick(3);
  EXPECT_EQ(timer->intNameMatchIndex, 2);
  EXPECT_EQ(sent, (Commands{{"SearchForUser", "bob@example.com"}}));
  EXPECT_EQ(responder->Answered().size(), 0u);
}

TEST_F(TimerTest, WithoutNameMatchingTheLookUpStartsAtOnce) {
  settings->AutoAddZindoNames = false;
  settings->SearchZindoDir = true;
  settings->ZindoFriendsCached = true;
  settings->AutoCreateContacts = true;  // creates nothing without matching
  Contact("Ann Lee", {"ann@example.com"});
  Friend("Dan Roe", "dan.roe");
  Load();
  // The index has a single entry, so one tick both sends the search and ends the walk.
  Tick();
  EXPECT_EQ(sent, (Commands{{"SearchForUser", "ann@example.com"}}));
  EXPECT_TRUE(timer->blnDirSearchDone);
  EXPECT_EQ(contacts->GetItems()->Count(), 1);
}

TEST_F(TimerTest, AnUnmatchedFriendBecomesAContactWhenAskedFor) {
  settings->AutoAddZindoNames = true;
  settings->AutoCreateContacts = true;
  settings->ZindoFriendsCached = true;
  Friend("Dan Roe", "dan.roe");
  Load();
  Tick();
  auto items = contacts->GetItems();
  ASSERT_EQ(items->Count(), 1);
  auto dan = items->Item(Variant(std::int32_t(1)));
  EXPECT_EQ(dan->Text("FullName"), "Dan Roe");
  // The Zindo name is kept in the contact's radio telephone field, the same field the matching
  // fills for existing contacts.
  EXPECT_EQ(dan->Text("RadioTelephoneNumber"), "dan.roe");
  EXPECT_EQ(dan->Text("Categories"), "Zindo for Outlook");
  EXPECT_TRUE(timer->blnNameMatchDone);
}

// Lists that shrink under a walk, or a complete list without friends, end the walk quietly.
TEST_F(TimerTest, WalksEndWhenTheirListIsShorterThanTheirPosition) {
  settings->AutoAddZindoNames = true;
  settings->SearchZindoDir = true;
  settings->ZindoFriendsCached = true;
  Contact("Ann Lee", {"ann@example.com"});
  Contact("Bob Stone", {"bob@example.com"});
  Friend("Ann Lee", "ann.lee");
  Friend("Bob Stone", "bob.stone");
  Load();
  Tick();
  // Removes from the back, so that the first friend keeps its position until its own turn.
  settings->Users->colUsers->Remove(Variant(std::int32_t(2)));
  settings->Users->colUsers->Remove(Variant(std::int32_t(1)));
  Friend("Cid Moss", "cid.moss");
  Tick();  // the walk's position 2 lies past the one friend left: the matching is done
  EXPECT_TRUE(timer->blnNameMatchDone);
  // Ann was matched in the first tick, but her index entry still counts as having no Zindo name,
  // so she is looked up.
  EXPECT_EQ(sent, (Commands{{"SearchForUser", "ann@example.com"}}));
  // Takes away the entry at position 2, the next one due. The walk then ends without sending
  // anything.
  addin::gcolContactsByEmail->Remove(Variant(std::int32_t(2)));
  Tick();
  EXPECT_TRUE(timer->blnDirSearchDone);
  EXPECT_EQ(sent.size(), 1u);

  timer->Unload();
  settings->Users->colUsers->Clear();
  // The index is replaced before the contact is made, so Cid becomes its only entry.
  addin::gcolContactsByEmail = runtime::NewCollection();
  Contact("Cid Moss", {"cid@example.com"});
  sent.clear();
  Load();
  // The empty friends list ends the matching at once, and the second tick shows that the single
  // entry is not searched twice.
  Tick(2);
  EXPECT_EQ(sent, (Commands{{"SearchForUser", "cid@example.com"}}));
  EXPECT_EQ(responder->Answered().size(), 0u);
}

TEST_F(TimerTest, AFailingTickIsReportedAndTheShutDownStopsTheTimer) {
  settings->AutoAddZindoNames = false;
  settings->SearchZindoDir = true;
  settings->ZindoFriendsCached = true;
  Contact("Ann Lee", {"ann@example.com"});
  Load();
  // Set after loading, so that the failure comes from inside the tick.
  RecordingBackEnd::lost = true;
  responder->Expect(forms::vbNo, "Sub routine : timCheckSelected_Timer");
  Tick();
  EXPECT_EQ(addin::gcSettings, nullptr);
  EXPECT_FALSE(timer->Loaded());
  // Had the timer gone on, these ticks would have failed too and raised further messages; the
  // count stays at one.
  Tick(3);
  EXPECT_EQ(responder->Answered().size(), 1u);
}

TEST_F(TimerTest, TheWalkGoesOnPastTheSixteenBitRange) {
  settings->AutoAddZindoNames = true;
  settings->ZindoFriendsCached = true;
  // The walk only reads the friends from its position on.
  for (int i = 1; i <= 32767; ++i) settings->Users->colUsers->Add(Variant(""), "friend." + std::to_string(i));
  Friend("Friend 32768", "friend.32768");
  Friend("Friend 32769", "friend.32769");
  Contact("Friend 32768", {"f@example.com"});
  Load();
  // Set after loading, as a load starts at 0. 32767 is the largest signed 16-bit number, so the
  // next step to 32768 would overflow a counter of that size.
  timer->intNameMatchIndex = 32767;
  Tick();
  EXPECT_EQ(timer->intNameMatchIndex, 32768);
  EXPECT_EQ(profile->App()->GetNamespace("MAPI")->GetDefaultFolder(outlook::olFolderContacts)->GetItems()->Item(
                Variant(std::int32_t(1)))->Text("RadioTelephoneNumber"),
            "friend.32768");
  // Takes friend 32769, the last one. No contact has that name, so it is passed over and the
  // matching ends.
  Tick();
  EXPECT_TRUE(timer->blnNameMatchDone);
  EXPECT_EQ(responder->Answered().size(), 0u);
}

}  // namespace
}  // namespace addintest
