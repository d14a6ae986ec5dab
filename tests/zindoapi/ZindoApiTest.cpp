// The library against the in-process client: attach, events, private questions, objects.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "runtime/Error.h"
#include "runtime/Classes.h"
#include "runtime/Object.h"
#include "zindoapi/FakeClient.h"

using namespace zindoapi;
using testing::ElementsAre;
using zindotest::Recorder;

namespace {

// Every entry stands for a case: bob has full details, ghost is invisible and has no birthday,
// pending is not authorized, and carol is a known user but not a friend, so friend lists and
// friend news leave her out.
const char* kProfile = R"(
[profile]
name = anna
status = ONLINE
balance = 77
[friend bob]
FULLNAME = Bob Brown
STATUS = ONLINE
BIRTHDAY = 1980-02-29
[friend ghost]
STATUS = INVISIBLE
[friend pending]
BUDDYSTATUS = 2
ISAUTHORIZED = FALSE
[user carol]
FULLNAME = Carol
EMAIL = carol@example.org
)";

// The result is 0 when f raises nothing, so comparing with an expected error number also fails if
// the error did not come. Exceptions of other types pass through.
long ErrNumber(const std::function<void()>& f) {
  try {
    f();
  } catch (const runtime::Error& e) {
    return e.Number;
  }
  return 0;
}

class ZindoApiTest : public testing::Test {
 protected:
  ZindoApiTest() : fake(ParseProfile(kProfile)) { fake.Install(); }

  // Advancing by 0 runs what is due now and leaves the clock where it is. Events wait for this
  // call, so a test can check that nothing was raised before it.
  void Pump() { vl.lp.Advance(0); }

  // The events of attaching are pumped and thrown away, so the recorder starts empty. The fixture
  // owns the recorder, which keeps the pointer handed out valid to the end of the test. The loop
  // is shared, so this also delivers whatever is pending for objects attached earlier.
  ZindoAPIPtr Attached(Recorder** rec = nullptr) {
    auto a = CreateZindoAPI();
    auto r = std::make_unique<Recorder>(*a);
    a->Attach();
    Pump();
    r->Take();
    if (rec) *rec = r.get();
    recorders.push_back(std::move(r));
    return a;
  }

  // The order of these members matters: the virtual loop becomes current before the fake client is
  // built, and stays so until the client is destroyed.
  zindotest::VirtualLoop vl;
  FakeClient fake;
  std::vector<std::unique_ptr<Recorder>> recorders;
};

TEST_F(ZindoApiTest, AttachReportsOnlyFromTheLoopAndInOrder) {
  auto api = CreateZindoAPI();
  Recorder rec(*api);
  api->Attach();
  EXPECT_TRUE(rec.events.empty()) << "an event was raised inside Attach";
  EXPECT_TRUE(api->IsAttached());
  Pump();
  EXPECT_THAT(rec.Take(), ElementsAre("api 0", "conn 0", "result USERSTATUS ONLINE"));

  // Attaching again reports success again, on the same connection.
  api->Attach();
  EXPECT_TRUE(rec.events.empty());
  Pump();
  EXPECT_THAT(rec.Take(), ElementsAre("api 0"));
  EXPECT_EQ(fake.OpenConnections(), 1);
}

TEST_F(ZindoApiTest, RepliesArriveLaterAsResultAndPrivateLinesNeverDo) {
  Recorder* rec;
  auto api = Attached(&rec);
  api->SendCommand("SEARCH FRIENDS");
  EXPECT_TRUE(rec->events.empty());
  // Private questions in between are answered at once; their lines stay out of Result.
  EXPECT_EQ(api->CurrentUserHandle(), "CURRENTUSERHANDLE anna");
  ASSERT_TRUE(api->GetUser("bob"));
  EXPECT_EQ(api->GetUser("bob")->FullName(), "Bob Brown");
  api->PlaceCall("bob");
  api->SendCommand("GET PROFILE PSTN_BALANCE");
  EXPECT_TRUE(rec->events.empty());
  Pump();
  // The events keep the order in which the client produced them: the answer to SEARCH FRIENDS, the
  // line and status of the placed call, then the balance. The private answers in between do not
  // disturb it.
  EXPECT_THAT(rec->Take(), ElementsAre("result USERS bob, ghost, pending", "result CALL 1001 STATUS RINGING",
                                       "call 1001 2", "result PROFILE PSTN_BALANCE 77"));
}

TEST_F(ZindoApiTest, TheOwnNameIsAskedOncePerSignInAndPerConnection) {
  auto whoami = [&] {
    int n = 0;
    // This counts WHOAMI questions whatever their number, over all connections since the start of
    // the test, so the expected counts below add up.
    for (const auto& line : fake.Received()) n += line.ends_with(" WHOAMI");
    return n;
  };
  auto api = Attached();
  EXPECT_EQ(api->CurrentUserHandle(), "CURRENTUSERHANDLE anna");
  EXPECT_EQ(api->CurrentUserHandle(), "CURRENTUSERHANDLE anna");
  // A change of status within the same sign-in leaves the remembered name valid, so the count
  // stays at 1.
  fake.Model().SetOwnStatus("AWAY");
  Pump();
  EXPECT_EQ(api->CurrentUserHandle(), "CURRENTUSERHANDLE anna");
  EXPECT_EQ(whoami(), 1);

  fake.Model().SwitchUser("bea");
  // News of the other user reaches the object through the loop. After it the remembered name is
  // dropped, and the next read asks a second time.
  Pump();
  EXPECT_EQ(api->CurrentUserHandle(), "CURRENTUSERHANDLE bea");
  EXPECT_EQ(whoami(), 2);

  // Logged out, the next user may sign in at any moment: each read asks.
  fake.Model().SetOwnStatus("LOGGEDOUT");
  EXPECT_EQ(api->CurrentUserHandle(), "CURRENTUSERHANDLE bea");
  EXPECT_EQ(api->CurrentUserHandle(), "CURRENTUSERHANDLE bea");
  EXPECT_EQ(whoami(), 4);
  fake.Model().SwitchUser("carl");
  EXPECT_EQ(api->CurrentUserHandle(), "CURRENTUSERHANDLE carl");
  EXPECT_EQ(whoami(), 5);

  // Another connection asks for itself.
  auto other = Attached();
  // The first read on the new connection asks, which makes 6. The older object has remembered
  // "carl" from its last read and does not ask again.
  EXPECT_EQ(other->CurrentUserHandle(), "CURRENTUSERHANDLE carl");
  EXPECT_EQ(api->CurrentUserHandle(), "CURRENTUSERHANDLE carl");
  EXPECT_EQ(whoami(), 6);
}

TEST_F(ZindoApiTest, CommandsWhileDetachedAreDroppedWithoutError) {
  auto api = CreateZindoAPI();
  Recorder rec(*api);
  api->SendCommand("SEARCH FRIENDS");
  Pump();
  EXPECT_TRUE(rec.events.empty());
  EXPECT_TRUE(fake.Received().empty());
  // SendCommand has no result to give and can drop its text quietly. These calls must return
  // something, so without a connection they raise.
  for (auto f : std::vector<std::function<void()>>{
           [&] { api->PlaceCall("bob"); }, [&] { api->CurrentUserHandle(); },
           [&] { api->GetUser("bob"); }, [&] { api->GetChat("CH1001"); }})
    EXPECT_EQ(ErrNumber(f), kErrNoClient);
}

TEST_F(ZindoApiTest, AttachWithoutClientRaises440) {
  fake.SetRunning(false);
  auto api = CreateZindoAPI();
  Recorder rec(*api);
  EXPECT_EQ(ErrNumber([&] { api->Attach(); }), kErrNoClient);
  Pump();
  EXPECT_TRUE(rec.events.empty());
  EXPECT_FALSE(api->IsAttached());
}

TEST_F(ZindoApiTest, RefusedAttachReportsTwoAndStaysDetached) {
  fake.Model().SetRefuseAttach(true);
  auto api = CreateZindoAPI();
  Recorder rec(*api);
  // A refusal comes from a client that is there and answers, so Attach returns normally and the
  // refusal follows as status 2. A missing client raises instead.
  api->Attach();
  EXPECT_FALSE(api->IsAttached());
  api->SendCommand("SEARCH FRIENDS");
  Pump();
  EXPECT_THAT(rec.Take(), ElementsAre("api 2"));
  EXPECT_EQ(fake.Commands().size(), 0u);
}

TEST_F(ZindoApiTest, ClientGoingAwayReportsThreeOnceAndLaterReadsRaise) {
  Recorder* rec;
  auto api = Attached(&rec);
  auto bob = api->GetUser("bob");
  fake.Quit();
  // A second Quit must not lead to a second "api 3".
  fake.Quit();
  EXPECT_TRUE(rec->events.empty());
  Pump();
  EXPECT_THAT(rec->Take(), ElementsAre("api 3"));
  EXPECT_FALSE(api->IsAttached());
  EXPECT_EQ(ErrNumber([&] { bob->FullName(); }), kErrNoClient);
  api->SendCommand("FOCUS");  // dropped
  Pump();
  EXPECT_TRUE(rec->events.empty());
  // Gone means gone until the client runs again; then the same object attaches anew.
  EXPECT_EQ(ErrNumber([&] { api->Attach(); }), kErrNoClient);
  fake.SetRunning(true);
  api->Attach();
  Pump();
  // This is a new connection, so the connection state and the own status are reported again.
  // Attaching on a live connection gives "api 0" alone.
  EXPECT_THAT(rec->Take(), ElementsAre("api 0", "conn 0", "result USERSTATUS ONLINE"));
}

TEST_F(ZindoApiTest, UnansweredQuestionRaises440) {
  auto api = Attached();
  // The client falls silent after attaching, because Attach waits for an answer too.
  fake.Model().SetSilent(true);
  EXPECT_EQ(ErrNumber([&] { api->CurrentUserHandle(); }), kErrNoClient);
}

TEST_F(ZindoApiTest, SendCommandKeepsOneLineAndRefusesPrivateText) {
  Recorder* rec;
  auto api = Attached(&rec);
  api->SendCommand("CHAT CREATE bob");
  // The line breaks become blanks, so the text behind them ends up in the topic and does not run
  // as a command. The status checked below is still ONLINE.
  api->SendCommand("CHAT CH1001 SETTOPIC Re: hello\r\nSET USERSTATUS OFFLINE\nx");
  // A text that looks like a private line could be mixed up with the library's own numbered
  // questions. It is answered with error 1, and the over-long text after it with error 9; neither
  // shows up among the client's commands.
  api->SendCommand("@1 WHOAMI");
  api->SendCommand(std::string(70000, 'A'));
  EXPECT_TRUE(rec->events.empty());
  Pump();
  EXPECT_THAT(fake.Commands(), ElementsAre("CHAT CREATE bob",
                                           "CHAT CH1001 SETTOPIC Re: hello  SET USERSTATUS OFFLINE x"));
  EXPECT_EQ(fake.Model().profile().status, "ONLINE");
  EXPECT_THAT(rec->Take(), ElementsAre("result CHAT CH1001 CREATED", "error 1 Unknown command",
                                       "error 9 Line too long"));
  EXPECT_EQ(api->GetChat("CH1001")->Topic(), "Re: hello  SET USERSTATUS OFFLINE x");
}

TEST_F(ZindoApiTest, HandlesWithBlanksOrLineBreaksStayInTheirQuestion) {
  auto api = Attached();
  // Null means that the client answered and does not know the user. A missing connection would
  // raise instead.
  EXPECT_EQ(api->GetUser("bob, ghost"), nullptr);
  EXPECT_EQ(api->GetUser("bob\nGET PROFILE PSTN_BALANCE"), nullptr);
  EXPECT_EQ(api->GetUser("nobody"), nullptr);
  auto received = fake.Received();
  // Number 1 was used by the attach, so 2 to 4 show that every lookup sent exactly one question,
  // with the whole text as the handle.
  EXPECT_THAT(std::vector<std::string>(received.end() - 3, received.end()),
              ElementsAre("@2 USER FULLNAME bob, ghost", "@3 USER FULLNAME bob GET PROFILE PSTN_BALANCE",
                          "@4 USER FULLNAME nobody"));
  EXPECT_TRUE(fake.Commands().empty());
}

TEST_F(ZindoApiTest, UserReadsAskTheClient) {
  auto api = Attached();
  auto bob = api->GetUser("BOB");
  ASSERT_TRUE(bob);
  // The lookup ignores case, but the object keeps the handle as the caller wrote it.
  EXPECT_EQ(bob->Handle(), "BOB");
  // The profile sets neither value for bob, so these are a friend's defaults: buddy status 3 and
  // authorized.
  EXPECT_EQ(bob->BuddyStatus(), 3);
  EXPECT_TRUE(bob->IsAuthorized());
  EXPECT_EQ(bob->OnlineStatus(), olsOnline);
  ASSERT_TRUE(bob->BirthDate().IsDate());
  EXPECT_EQ(bob->Country(), "");
  EXPECT_TRUE(api->GetUser("ghost")->BirthDate().IsEmpty());
  EXPECT_EQ(api->GetUser("ghost")->OnlineStatus(), olsOffline);  // invisible shows offline
  EXPECT_FALSE(api->GetUser("pending")->IsAuthorized());
  // Late binding reaches the same members.
  EXPECT_EQ(runtime::GetProperty(bob, "fullname").Str(), "Bob Brown");
  fake.Model().SetUserDetail("bob", "FULLNAME", "Robert Brown");
  // No Pump is needed in between: the read puts its question to the client and sees the new name
  // at once.
  EXPECT_EQ(bob->FullName(), "Robert Brown");
}

TEST_F(ZindoApiTest, IncomingCallsOfBothKindsRaiseCallStatusAfterTheirLine) {
  Recorder* rec;
  auto api = Attached(&rec);
  // The form of the caller decides the kind: a phone number makes a PSTN call, a handle a P2P
  // call. The latter has no caller number.
  long pstn = fake.Model().IncomingCall("+4930123");
  long p2p = fake.Model().IncomingCall("bob");
  Pump();
  EXPECT_THAT(rec->Take(),
              ElementsAre("result CALL 1001 STATUS RINGING", "call 1001 5",
                          "result CALL 1002 STATUS RINGING", "call 1002 5"));
  ASSERT_EQ(rec->calls.size(), 2u);
  EXPECT_EQ(rec->calls[0]->Id(), pstn);
  EXPECT_EQ(rec->calls[0]->Type(), cltIncomingPSTN);
  EXPECT_EQ(rec->calls[0]->CallerNumber(), "+4930123");
  EXPECT_EQ(rec->calls[1]->Id(), p2p);
  EXPECT_EQ(rec->calls[1]->Type(), cltIncomingP2P);
  EXPECT_EQ(rec->calls[1]->Caller(), "bob");
  EXPECT_EQ(rec->calls[1]->CallerNumber(), "");
  fake.Model().EndCall(pstn);
  Pump();
  // An incoming call that ends unanswered is MISSED, code 7. An answered one ends as FINISHED,
  // code 6, as in the test of placed calls.
  EXPECT_THAT(rec->Take(), ElementsAre("result CALL 1001 STATUS MISSED", "call 1001 7"));
  EXPECT_EQ(rec->calls[0]->Type(), cltIncomingPSTN);  // ended calls still answer
}

TEST_F(ZindoApiTest, NotificationsGoToEveryAttachedObjectRepliesToTheSender) {
  Recorder *r1, *r2;
  auto a1 = Attached(&r1);
  auto a2 = Attached(&r2);
  auto detached = CreateZindoAPI();
  Recorder r3(*detached);
  a1->SendCommand("GET PROFILE PSTN_BALANCE");
  fake.Model().SetFriendStatus("bob", "AWAY");
  fake.Model().SetFriendStatus("carol", "AWAY");  // not a friend: no news
  fake.Model().Authorize("carol");
  Pump();
  // The balance goes to a1 alone because a1 asked. The friend's status raises two events on both
  // attached objects, first the plain line and then the status code, here 2 for AWAY.
  EXPECT_THAT(r1->Take(), ElementsAre("result PROFILE PSTN_BALANCE 77", "result USER bob ONLINESTATUS AWAY",
                                      "online bob 2", "result AUTHORIZE carol"));
  EXPECT_THAT(r2->Take(), ElementsAre("result USER bob ONLINESTATUS AWAY", "online bob 2",
                                      "result AUTHORIZE carol"));
  EXPECT_TRUE(r3.events.empty());
  EXPECT_EQ(r1->users.at(0)->OnlineStatus(), olsAway);
}

TEST_F(ZindoApiTest, ClientErrorsBecomeErrorEvents) {
  Recorder* rec;
  auto api = Attached(&rec);
  // The script matches without regard to case. The second command has no script and gets the
  // client's own error for an unknown user.
  fake.Model().ScriptError("search friends", 42, "Busy right now");
  api->SendCommand("SEARCH FRIENDS");
  api->SendCommand("GET USER nobody FULLNAME");
  Pump();
  EXPECT_THAT(rec->Take(), ElementsAre("error 42 Busy right now", "error 3 Unknown user"));
}

TEST_F(ZindoApiTest, SlowAnswersFollowTheVirtualClock) {
  Recorder* rec;
  auto api = Attached(&rec);
  // The delay is set after attaching, so that the attach events are not held back.
  fake.SetReplyDelay(500);
  api->SendCommand("SEARCH ACTIVECALLS");
  api->SendCommand("FOCUS");
  vl.lp.Advance(499);
  EXPECT_TRUE(rec->events.empty());
  // Both commands were sent at the same moment, so both answers are due at 500. The delays do not
  // add up to 1000.
  vl.lp.Advance(1);
  EXPECT_THAT(rec->Take(), ElementsAre("result CALLS ", "result FOCUS"));
  ASSERT_EQ(fake.Model().Log().size(), 3u);  // attach and the two commands, logged on arrival
  EXPECT_EQ(fake.Model().Log()[2].ms, fake.Model().Log()[0].ms);
}

TEST_F(ZindoApiTest, ChatsAndPlacedCalls) {
  Recorder* rec;
  auto api = Attached(&rec);
  api->SendCommand("CHAT CREATE bob");
  api->SendCommand("CHAT CREATE bob, carol");
  Pump();
  // CH1001 is the first chat. The second one, with carol, must not change its members, which are
  // the signed-in user followed by bob.
  auto chat = api->GetChat("CH1001");
  auto members = chat->Members();
  ASSERT_EQ(members->Count(), 2);
  EXPECT_EQ(members->Item(0)->Handle(), "anna");
  EXPECT_EQ(members->Item(1)->Handle(), "bob");
  EXPECT_EQ(ErrNumber([&] { members->Item(2); }), 9);
  // An unknown chat raises, unlike an unknown user, for whom GetUser returns null.
  EXPECT_EQ(ErrNumber([&] { api->GetChat("CH9999"); }), kErrNoClient);

  auto call = api->PlaceCall("+4930111, bob");
  // The first of several targets decides the type of the call.
  EXPECT_EQ(call->Type(), cltOutgoingPSTN);
  fake.Model().AnswerCall(call->Id());
  fake.Model().EndCall(call->Id());
  fake.Model().SetOwnStatus("OFFLINE");
  EXPECT_EQ(ErrNumber([&] { api->PlaceCall("bob"); }), kErrNoClient);
  EXPECT_EQ(ErrNumber([&] { api->PlaceCall("two words"); }), kErrNoClient);
  Pump();
  auto events = rec->Take();
  // The first two events are the answers to the two CHAT CREATE commands and are skipped. The
  // failed attempts to call leave no events.
  EXPECT_THAT(std::vector<std::string>(events.begin() + 2, events.end()),
              ElementsAre("result CALL 1001 STATUS RINGING", "call 1001 2", "result CALL 1001 STATUS ACTIVE",
                          "call 1001 3", "result CALL 1001 STATUS FINISHED", "call 1001 6",
                          "result USERSTATUS OFFLINE"));
}

TEST_F(ZindoApiTest, ReleasingTheObjectInAHandlerIsSafe) {
  auto api = Attached();
  std::weak_ptr<ZindoAPI> weak = api;
  int results = 0;
  auto c = api->Result.Connect([&](std::string) {
    ++results;
    // This drops the last strong reference while the object is still raising the event, so the
    // library must hold it until the handler returns. The second answer then finds no object, and
    // results stays at 1.
    api.reset();
  });
  api->SendCommand("FOCUS");
  api->SendCommand("FOCUS");
  Pump();
  EXPECT_EQ(results, 1);
  EXPECT_TRUE(weak.expired());
}

TEST(ZindoStatusConverter, TextsOfEveryCode) {
  // The codes -1 and 8 lie just outside the known range on either side and must both give
  // "Unknown".
  const std::pair<long, const char*> table[] = {
      {-1, "Unknown"}, {0, "Offline"}, {1, "Online"}, {2, "Away"}, {3, "Not Available"},
      {4, "Do Not Disturb"}, {5, "Invisible"}, {6, "Zindo Me"}, {7, "Logged Out"}, {8, "Unknown"}};
  auto conv = CreateStatusConverter();
  for (auto [code, text] : table) {
    EXPECT_EQ(ZindoStatusConverter::StatusText(code), text) << code;
    EXPECT_EQ(runtime::CallMethod(conv, "StatusText", {runtime::Variant(static_cast<std::int32_t>(code))}).Str(),
              text);
  }
  EXPECT_EQ(OnlineStatusFromKeyword("zindome"), olsZindoMe);
  // Code 5 has a text in the table above, but the keyword INVISIBLE is not mapped to it.
  EXPECT_EQ(OnlineStatusFromKeyword("INVISIBLE"), olsUnknown);
}

TEST(ZindoApiCreation, MissingLibraryRaises429) {
  SetLibraryAvailable(false);
  EXPECT_EQ(ErrNumber([] { CreateZindoAPI(); }), 429);
  EXPECT_EQ(ErrNumber([] { CreateStatusConverter(); }), 429);
  // The switch holds for the whole process, so it must be turned back on before anything else
  // creates an object.
  SetLibraryAvailable(true);
  RegisterClasses();
  // The class is found by its registered name, here in lower case. The cast checks that the object
  // really is a ZindoAPI.
  EXPECT_TRUE(std::dynamic_pointer_cast<ZindoAPI>(runtime::CreateObject("zindoapi.zindo")));
}

}  // namespace
