// The friends cache, its detail cycle, and directory searches by e-mail address.
#include "BackendFixture.h"
#include "backend/cZindoFriends.h"
#include "common/cSearchingMessage.h"
#include "runtime/Dates.h"
#include "win32/FakeLauncher.h"

namespace backendtest {
namespace {

zindoapi::Profile ThreeFriends() {
  auto p = BackendTest::DefaultProfile();
  p.users = {Friend("ann", "Ann Lee"), Friend("bob", "Bob Smith"), Friend("cy", "Cy Young")};
  p.friends = {"ann", "+4722000009", "bob", "cy"};
  zindoapi::UserRecord dora;
  dora.handle = "dora";
  dora.details = {{"FULLNAME", "Dora Explorer"}, {"BUDDYSTATUS", "0"}, {"ONLINESTATUS", "AWAY"}};
  dora.emails = {"dora@example.org"};
  p.users.push_back(dora);
  return p;
}

class DetailCycle : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    UseClient(ThreeFriends());
  }
};

TEST_F(DetailCycle, OneDetailPerIdleTickThenTheListIsComplete) {
  auto comm = Connected();
  Tick();  // the friends list is asked for and arrives
  ASSERT_EQ(SentCount("SEARCH FRIENDS"), 1);
  ASSERT_EQ(events.Count("ZindoUserStatusUpdate"), 1);
  EXPECT_FALSE(runtime::CBool(events.Last("ZindoUserStatusUpdate")->args.at(1)));

  std::vector<int> perTick;
  std::vector<std::string> first;
  std::vector<std::size_t> updatesAtTick;
  while (!Inside(comm).blnAllDetailsFetched() && perTick.size() < 100) {
    auto before = Sent("GET USER ");
    Tick();
    auto after = Sent("GET USER ");
    perTick.push_back(static_cast<int>(after.size() - before.size()));
    if (first.size() < 8) first.assign(after.begin(), after.begin() + std::min<std::size_t>(after.size(), 8));
    updatesAtTick.push_back(events.Count("ZindoUserStatusUpdate"));
  }
  // 14 passes over 3 friends, each followed by one tick that sends nothing.
  ASSERT_EQ(perTick.size(), 14u * 4u);
  for (std::size_t i = 0; i < perTick.size(); ++i) EXPECT_EQ(perTick[i], i % 4 == 3 ? 0 : 1) << i;
  EXPECT_EQ(first, (std::vector<std::string>{"GET USER ann FULLNAME", "GET USER bob FULLNAME", "GET USER cy FULLNAME",
                                             "GET USER ann BUDDYSTATUS", "GET USER bob BUDDYSTATUS",
                                             "GET USER cy BUDDYSTATUS", "GET USER ann ISAUTHORIZED",
                                             "GET USER bob ISAUTHORIZED"}));
  // Raised again at once when the status pass begins, and at the end with the list complete;
  // the 8-second throttle holds back the passes between.
  ASSERT_EQ(events.Count("ZindoUserStatusUpdate"), 3);
  EXPECT_EQ(updatesAtTick[4 * 4 - 1], 2u);
  EXPECT_EQ(updatesAtTick[4 * 4 - 2], 1u);
  EXPECT_TRUE(runtime::CBool(events.Last("ZindoUserStatusUpdate")->args.at(1)));

  auto cache = backend::G().gobjFriendsCache;
  ASSERT_EQ(cache->colUsers->Count(), 3);
  auto ann = cache->User("ann");
  EXPECT_EQ(ann->FullName, "Ann Lee");
  EXPECT_EQ(ann->OnlineCode, 1);
  EXPECT_EQ(ann->OnlineStatus, "Online");
  EXPECT_TRUE(ann->Authorized);
  EXPECT_EQ(ann->BirthDate, runtime::DateSerial(1980, 5, 17));
  EXPECT_EQ(ann->City, "Oslo");

  // Idle ticks now send nothing more.
  auto count = Sent("GET USER ").size();
  Tick(20);
  EXPECT_EQ(Sent("GET USER ").size(), count);
}

TEST_F(DetailCycle, FriendStatusEventsCountOnlyOnceTheDetailsAreIn) {
  auto comm = Connected();
  Tick();
  client->Model().SetFriendStatus("bob", "AWAY");
  Settle();
  auto cache = backend::G().gobjFriendsCache;
  ASSERT_TRUE(cache->User("bob"));
  EXPECT_EQ(cache->User("bob")->OnlineCode, -1);  // ignored before the cycle has ended

  Tick(14 * 4);
  ASSERT_TRUE(Inside(comm).blnAllDetailsFetched());
  loop.Advance(9000);
  events.Clear();
  client->Model().SetFriendStatus("bob", "DND");
  Settle();
  EXPECT_EQ(cache->User("bob")->OnlineCode, 4);
  EXPECT_EQ(cache->User("bob")->OnlineStatus, "Do Not Disturb");
  EXPECT_EQ(events.Count("ZindoUserStatusUpdate"), 1);

  Inside(comm).objZindo_OnlineStatusChanged(std::make_shared<zindoapi::ZindoUser>(nullptr, "stranger"), 1);
  EXPECT_FALSE(cache->User("stranger"));
}

// A change within 8 seconds of the last update is held back, and delivered once they have
// passed even when no later change follows.
TEST_F(DetailCycle, HeldBackStatusChangeIsDeliveredOnceTheLimitHasPassed) {
  auto comm = Connected();
  Tick(1 + 14 * 4);
  ASSERT_TRUE(Inside(comm).blnAllDetailsFetched());
  loop.Advance(9000);
  client->Model().SetFriendStatus("bob", "DND");
  Settle();
  loop.Advance(2000);
  events.Clear();
  client->Model().SetFriendStatus("bob", "AWAY");
  Settle();
  EXPECT_EQ(events.Count("ZindoUserStatusUpdate"), 0);
  loop.Advance(6000);
  EXPECT_EQ(events.Count("ZindoUserStatusUpdate"), 0);
  loop.Advance(1500);
  ASSERT_EQ(events.Count("ZindoUserStatusUpdate"), 1);
  auto delivered = events.Last("ZindoUserStatusUpdate")->args.at(0).As<backend::cZindoFriends>();
  ASSERT_TRUE(delivered);
  EXPECT_EQ(delivered->User("bob")->OnlineCode, 2);
  loop.Advance(20000);
  EXPECT_EQ(events.Count("ZindoUserStatusUpdate"), 1);
}

// Requests sent while the connection is lost would be dropped: the cycle waits for the
// reconnect and then fetches every detail.
TEST_F(DetailCycle, LostConnectionPausesTheCycleUntilTheReconnect) {
  client->SetReplyDelay(150);
  auto comm = Connected();
  Tick(3 + 4 * 4 + 2);  // the list, four passes and part of the status pass
  client->Quit();
  Settle();
  ASSERT_FALSE(comm->Connected());
  Tick(14 * 4 * 2);
  EXPECT_FALSE(Inside(comm).blnAllDetailsFetched());

  client->SetRunning(true);
  comm->Connect();
  Tick(14 * 4 * 2);
  ASSERT_TRUE(Inside(comm).blnAllDetailsFetched());
  EXPECT_TRUE(runtime::CBool(events.Last("ZindoUserStatusUpdate")->args.at(1)));
  for (const char* handle : {"ann", "bob", "cy"}) {
    SCOPED_TRACE(handle);
    auto user = backend::G().gobjFriendsCache->User(handle);
    ASSERT_TRUE(user);
    EXPECT_EQ(user->OnlineStatus, "Online");
    EXPECT_EQ(user->City, "Oslo");
  }
}

class Search : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    UseClient(ThreeFriends());
  }
  std::string MessageFile() const { return testsupport::TempHome::ReadFile(common::cSearchingMessage::FilePath()); }
  void Request(const std::string& email) { common::cSearchingMessage().WriteToFile(3, email); }
  // The search program started against a client that answers 350 ms late, and its first
  // address read and sent.
  std::shared_ptr<backend::ZindoComm> AskedWithSlowAnswers(const std::string& email) {
    client->SetReplyDelay(350);
    auto comm = Connected();
    loop.Advance(400);
    comm->DoSearch("");
    Request(email);
    Tick();
    return comm;
  }
};

TEST_F(Search, RepliesAreCreditedToTheRequestsInTheOrderSent) {
  client->SetReplyDelay(350);
  auto comm = Connected();
  Settle();
  comm->SearchForUser("dora@example.org");
  comm->SearchForUser("nobody@example.org");
  comm->SearchForUser("ann.lee@example.org");
  Tick();  // friends list and the three searches go out together
  ASSERT_EQ(SentCount("SEARCH USERS "), 3);
  ASSERT_EQ(events.Count("ZindoFoundUser"), 0);
  EXPECT_EQ(Inside::PendingSearches(), 3);
  loop.Advance(400);

  ASSERT_EQ(events.Count("ZindoFoundUser"), 1);
  auto found = events.Last("ZindoFoundUser")->args.at(0).As<backend::cZindoUser>();
  ASSERT_TRUE(found);
  EXPECT_EQ(found->Handle, "dora");
  EXPECT_EQ(found->Email, "dora@example.org");
  EXPECT_EQ(found->FullName, "Dora Explorer");
  // The found user is no friend: the cache holds the friends list alone.
  auto cache = backend::G().gobjFriendsCache;
  ASSERT_TRUE(cache);
  EXPECT_EQ(cache->colUsers->Count(), 3);
  EXPECT_FALSE(cache->User("dora"));
  EXPECT_EQ(Inside::PendingSearches(), 0);
}

// A search that gets no "USERS " line ends as not found, and the next reply goes to the search
// it answers.
TEST_F(Search, SearchesWithoutAReplyEndAsNotFound) {
  win32::FakeLauncher launcher;
  win32::ScopedLauncher scoped(launcher);
  client->Model().ScriptError("SEARCH USERS BROKEN", 7, "Not online");
  client->SetReplyDelay(350);
  auto comm = Connected();
  loop.Advance(400);
  comm->DoSearch("");
  struct Step {
    std::string email;
    const char* answer;
    bool refusedCommandFirst = false;
  } steps[] = {
      {"broken@example.org", "1\t\r\n"},                       // the client answers with an error
      {" ", "1\t\r\n"},                                         // nothing to ask for
      {std::string(70 * 1024, 'x') + "@example.org", "1\t\r\n"},  // does not fit a line
      {"dora@example.org", "1\tdora\r\n", true},  // the error answers the command before it
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.email.substr(0, 20));
    if (s.refusedCommandFirst) comm->ChangeOnlineStatus("BOGUS");
    Request(s.email);
    loop.Advance(500);  // read and sent on the next tick, answered 350 ms later
    EXPECT_EQ(MessageFile(), s.answer);
  }
  ASSERT_EQ(events.Count("ZindoFoundUser"), 1);
  EXPECT_EQ(events.Last("ZindoFoundUser")->args.at(0).As<backend::cZindoUser>()->Email, "dora@example.org");
  EXPECT_EQ(SentCount("SEARCH USERS "), 2);
  EXPECT_EQ(SentCount("SET USERSTATUS BOGUS"), 1);
  EXPECT_EQ(Inside::PendingSearches(), 0);

  // A lost connection ends the search that waits on it.
  Request("ann@example.org");
  Tick();
  ASSERT_EQ(Inside::PendingSearches(), 1);
  client->Quit();
  loop.Advance(400);
  EXPECT_EQ(MessageFile(), "1\t\r\n");
  EXPECT_EQ(Inside::PendingSearches(), 0);
}

// While the back-end counts as not connected, each status change of the add-in gives the object a
// library object of its own. A search waiting on the one replaced gets no answer over its closed
// connection any more: it ends as not found when the next command goes out.
TEST_F(Search, ASearchOnAReplacedLibraryObjectEndsAsNotFound) {
  win32::FakeLauncher launcher;
  win32::ScopedLauncher scoped(launcher);
  auto comm = Connected();
  Settle();
  runtime::PutProperty(comm, "Connected", Variant(false));
  comm->ChangeOnlineStatus("ONLINE");
  Tick();
  ASSERT_TRUE(comm->Connected());
  client->SetReplyDelay(60000);
  comm->DoSearch("");
  Request("dora@example.org");
  Tick();
  ASSERT_EQ(Inside::PendingSearches(), 1);
  EXPECT_EQ(MessageFile(), "3\tdora@example.org\r\n");

  runtime::PutProperty(comm, "Connected", Variant(false));
  comm->ChangeOnlineStatus("AWAY");
  Tick();
  EXPECT_EQ(SentCount("SET USERSTATUS AWAY"), 1);
  EXPECT_EQ(MessageFile(), "1\t\r\n");
  EXPECT_EQ(Inside::PendingSearches(), 0);
}

// The add-in's reconnect keeps two objects on one connection for a while: each hears every
// line, and each reply is still credited once, to the request it answers.
TEST_F(Search, TwoObjectsOnOneConnectionKeepTheirAnswersApart) {
  client->SetReplyDelay(350);
  auto first = Connected();
  loop.Advance(400);
  auto second = NewComm();
  EventLog secondEvents;
  secondEvents.Watch(second);
  second->Connect();
  Tick();
  loop.Advance(400);
  ASSERT_EQ(backend::G().gobjFriendsCache->colUsers->Count(), 3);

  first->SearchForUser("dora@example.org");
  Inside(first).objTimer_Timer();
  second->SearchForUser("nobody@example.org");
  Inside(second).objTimer_Timer();
  ASSERT_EQ(SentCount("SEARCH USERS "), 2);
  loop.Advance(400);

  ASSERT_EQ(events.Count("ZindoFoundUser"), 1);
  EXPECT_EQ(events.Last("ZindoFoundUser")->args.at(0).As<backend::cZindoUser>()->Email, "dora@example.org");
  EXPECT_EQ(secondEvents.Count("ZindoFoundUser"), 0);
  // Neither reply joined the friends list.
  EXPECT_EQ(backend::G().gobjFriendsCache->colUsers->Count(), 3);
  EXPECT_EQ(Inside::PendingSearches(), 0);
}

TEST_F(Search, NothingIsSentWhileNotConnected) {
  auto comm = NewComm();
  events.Watch(comm);
  comm->SearchForUser("dora@example.org");
  comm->AddFriend("dora");
  comm->StartCall("+4722000001");
  Tick(2);
  EXPECT_TRUE(client->Commands().empty());
  EXPECT_TRUE(events.events.empty());
}

TEST_F(Search, SearchProgramGetsAnAnswerForEachRequest) {
  win32::FakeLauncher launcher;
  win32::ScopedLauncher scoped(launcher);
  auto comm = Connected();
  Tick();
  // A finished message of an earlier search is gone before the program starts.
  common::cSearchingMessage().WriteToFile(2, "");
  comm->DoSearch("Deutsch");
  ASSERT_EQ(launcher.starts.size(), 1u);
  EXPECT_EQ(launcher.starts[0].argv, (std::vector<std::string>{home.path() + "/ZindoSearching", "Deutsch"}));
  EXPECT_EQ(launcher.starts[0].windowStyle, 1);
  EXPECT_FALSE(modScriptingReplacements::fncFileExists(common::cSearchingMessage::FilePath()));
  Tick();
  EXPECT_TRUE(Inside(comm).SearchProgramRunning());

  struct Step {
    const char* email;
    const char* answer;
  } steps[] = {
      {"dora@example.org", "1\tdora\r\n"},
      {"nobody@example.org", "1\t\r\n"},
      {"dora@example.org", "1\tdora\r\n"},  // the same address again is a new request
  };
  int searches = 0;
  for (const auto& s : steps) {
    SCOPED_TRACE(s.email);
    Request(s.email);
    Tick();  // read, queued and sent in the same tick
    EXPECT_EQ(SentCount("SEARCH USERS "), ++searches);
    EXPECT_EQ(MessageFile(), s.answer);
    Tick(3);  // the answer is not taken for a new request
    EXPECT_EQ(SentCount("SEARCH USERS "), searches);
  }
  EXPECT_EQ(events.Count("ZindoFoundUser"), 2);

  common::cSearchingMessage().WriteToFile(2, "");
  Tick();
  EXPECT_EQ(events.Count("ZindoSearchComplete"), 1);
  EXPECT_FALSE(Inside(comm).SearchProgramRunning());
  Tick(3);
  EXPECT_EQ(events.Count("ZindoSearchComplete"), 1);
}

// Cancel while the client's answer is on its way: the answer must not overwrite the finished
// message, and the search completes.
TEST_F(Search, FinishedWhileTheAnswerTravelsStillCompletes) {
  win32::FakeLauncher launcher;
  win32::ScopedLauncher scoped(launcher);
  auto comm = AskedWithSlowAnswers("dora@example.org");
  ASSERT_EQ(SentCount("SEARCH USERS "), 1);
  loop.Advance(340);  // the last tick before the answer still reads the request
  common::cSearchingMessage().WriteToFile(2, "");
  loop.Advance(20);  // the answer arrives before the next tick
  EXPECT_EQ(MessageFile(), "2\t\r\n");
  Tick(2);
  EXPECT_EQ(events.Count("ZindoSearchComplete"), 1);
  EXPECT_FALSE(Inside(comm).SearchProgramRunning());
}

// A row of the request may name one address twice: the second request is a new one, not the
// first read again, or the search program would wait for its answer for ever.
TEST_F(Search, AnAddressAskedForTwiceInARowIsAskedForEachTime) {
  win32::FakeLauncher launcher;
  win32::ScopedLauncher scoped(launcher);
  auto comm = Connected();
  Tick();
  comm->DoSearch("");
  for (int searches = 1; searches <= 2; ++searches) {
    Request("dora@example.org");
    Tick();
    EXPECT_EQ(SentCount("SEARCH USERS dora@example.org"), searches);
    EXPECT_EQ(MessageFile(), "1\tdora\r\n");
  }
}

// The search window closed before its last answer came; the next search starts with that address.
TEST_F(Search, ANewSearchAsksForTheAddressTheLastOneEndedOn) {
  win32::FakeLauncher launcher;
  win32::ScopedLauncher scoped(launcher);
  auto comm = AskedWithSlowAnswers("dora@example.org");
  common::cSearchingMessage().WriteToFile(2, "");
  Tick();
  ASSERT_EQ(events.Count("ZindoSearchComplete"), 1);
  loop.Advance(400);  // the answer comes after the window has gone
  EXPECT_EQ(MessageFile(), "2\t\r\n");

  comm->DoSearch("");
  Request("dora@example.org");
  loop.Advance(500);
  EXPECT_EQ(SentCount("SEARCH USERS dora@example.org"), 2);
  EXPECT_EQ(MessageFile(), "1\tdora\r\n");
}

TEST_F(Search, SearchProgramHearsAtOnceWhenNobodyCanAnswer) {
  win32::FakeLauncher launcher;
  win32::ScopedLauncher scoped(launcher);
  auto comm = NewComm();
  comm->DoSearch("");
  EXPECT_EQ(launcher.starts.at(0).argv.size(), 1u);
  Request("dora@example.org");
  Tick();
  EXPECT_EQ(MessageFile(), "1\t\r\n");
}

TEST_F(Search, MissingSearchProgramIsReported) {
  win32::FakeLauncher launcher;
  launcher.allMissing = true;
  win32::ScopedLauncher scoped(launcher);
  auto comm = NewComm();
  boxes->Expect(forms::vbNo, "ZindoComm.DoSearch");
  EXPECT_THROW(comm->DoSearch("English"), runtime::EndRequested);
  EXPECT_FALSE(Inside(comm).SearchProgramRunning());
}

}  // namespace
}  // namespace backendtest
