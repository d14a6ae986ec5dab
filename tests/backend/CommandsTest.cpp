// Chats, calls and hang-up, friends, and the client library's events.
#include "BackendFixture.h"
#include "backend/cZindoFriends.h"

namespace backendtest {
namespace {

class Commands : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    auto p = DefaultProfile();
    p.users = {Friend("bob", "Bob Smith"), Friend("cy", "Cy Young")};
    p.friends = {"bob", "cy"};
    UseClient(p);
  }
  // What went to the client, without the detail cycle and the balance requests.
  std::vector<std::string> Traffic() const {
    std::vector<std::string> out;
    for (const auto& line : client->Commands())
      if (line.rfind("GET USER ", 0) != 0 && line.rfind("GET PROFILE", 0) != 0 && line != "SEARCH FRIENDS")
        out.push_back(line);
    return out;
  }
  std::shared_ptr<backend::ZindoComm> Ready() {
    auto comm = Connected();
    Tick();
    sentBefore = Traffic().size();
    return comm;
  }
  std::vector<std::string> NewTraffic() const {
    auto all = Traffic();
    return {all.begin() + static_cast<long>(sentBefore), all.end()};
  }
  std::size_t sentBefore = 0;
};

TEST_F(Commands, ChatWithOnePartnerAndATopic) {
  auto comm = Ready();
  comm->StartChat("bob|Budget review");
  Tick();
  EXPECT_EQ(NewTraffic(), (std::vector<std::string>{"CHAT CREATE bob", "SEARCH ACTIVECHATS", "PROTOCOL 5",
                                                     "ALTER CHAT CH1001 SETTOPIC Budget review", "OPEN CHAT CH1001"}));
  EXPECT_EQ(client->Model().FindChat("CH1001")->topic, "Budget review");
  EXPECT_TRUE(client->Model().FindChat("CH1001")->shown);
  // The topic was set already, so the list of chats sends no second topic command.
  EXPECT_EQ(Inside(comm).strChatTopic(), "");
  EXPECT_EQ(Inside(comm).strChatPartner(), "");
}

TEST_F(Commands, ChatWithSeveralPartnersHasNoTopic) {
  auto comm = Ready();
  comm->StartChat("bob|Old topic");
  Tick();
  sentBefore = Traffic().size();
  comm->StartChat("bob, cy");
  Tick();
  EXPECT_EQ(NewTraffic(), (std::vector<std::string>{"CHAT CREATE bob, cy", "OPEN CHAT CH1002"}));
  EXPECT_EQ(Inside(comm).strChatTopic(), "");
}

TEST_F(Commands, ListOfChatsWithoutThePartnerStillClearsTheTopic) {
  auto comm = Ready();
  comm->StartChat("bob, cy");
  Tick();
  // The client refuses a chat with a number, so the list names only the group chat.
  client->SetReplyDelay(350);
  comm->StartChat("+4722000001|Budget review");
  Tick();  // sent; the answers are on their way
  EXPECT_EQ(Inside(comm).strChatTopic(), "Budget review");
  EXPECT_EQ(Inside(comm).strChatPartner(), "+4722000001");
  loop.Advance(400);
  EXPECT_EQ(Inside(comm).strChatTopic(), "");
  EXPECT_EQ(Inside(comm).strChatPartner(), "");
  EXPECT_EQ(SentCount("SEARCH ACTIVECHATS"), 1);
  EXPECT_EQ(SentCount("CHAT CH1001 SETTOPIC"), 0);
  EXPECT_EQ(client->Model().FindChat("CH1001")->topic, "");
}

// A line break in a topic is a blank, as the client library sends it.
TEST_F(Commands, LineBreaksInATopicBecomeBlanks) {
  auto comm = Ready();
  struct Row {
    const char* value;
    const char* topic;
  } rows[] = {{"bob|Line1\nLine2", "Line1 Line2"}, {"bob|Line1\r\nLine2", "Line1  Line2"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.value);
    comm->StartChat(row.value);
    Tick();
    auto chat = client->Model().ChatsNewestFirst().at(0);
    EXPECT_EQ(client->Model().FindChat(chat)->topic, row.topic);
    EXPECT_EQ(SentCount("ALTER CHAT " + chat + " SETTOPIC " + row.topic), 1);
  }
}

// A chat that closed before the list of chats is read is skipped; the partner's chat still gets
// its topic and the back-end goes on.
TEST_F(Commands, ListOfChatsNamingAClosedChatSkipsIt) {
  client->SetReplyDelay(350);
  auto comm = Ready();
  loop.Advance(400);
  comm->StartChat("bob|Budget review");
  Tick();  // the chat is made; its lines are still on their way
  comm->objZindo_Result("ACTIVECHATS CH0999, CH1001");
  EXPECT_TRUE(forms::ShownBoxes().empty());
  EXPECT_FALSE(backend::G().gblnStopTimer);
  EXPECT_EQ(SentCount("CHAT CH1001 SETTOPIC Budget review"), 1);
  EXPECT_EQ(Inside(comm).strChatTopic(), "");
  loop.Advance(400);
  EXPECT_EQ(client->Model().FindChat("CH1001")->topic, "Budget review");
}

TEST_F(Commands, ValuesCannotAddACommandLine) {
  auto comm = Ready();
  comm->StartChat("bob|Budget\r\nSET USERSTATUS DND");
  comm->AddFriend("dora\nFOCUS");
  comm->ChangeOnlineStatus("AWAY\r\nOPEN ADDAFRIEND eve");
  Tick();
  for (const auto& line : client->Commands()) {
    EXPECT_NE(line, "SET USERSTATUS DND");
    EXPECT_NE(line, "FOCUS");
    EXPECT_EQ(line.rfind("OPEN ADDAFRIEND eve", 0), std::string::npos);
  }
  auto traffic = NewTraffic();
  EXPECT_NE(std::find(traffic.begin(), traffic.end(), "ALTER CHAT CH1001 SETTOPIC Budget  SET USERSTATUS DND"), traffic.end());
  EXPECT_NE(std::find(traffic.begin(), traffic.end(), "OPEN ADDAFRIEND doraFOCUS"), traffic.end());
  EXPECT_NE(std::find(traffic.begin(), traffic.end(), "SET USERSTATUS AWAYOPEN ADDAFRIEND eve"), traffic.end());
}

TEST_F(Commands, HangUp) {
  auto comm = Ready();
  // No active call.
  comm->HangUpActiveCall();
  Tick();
  EXPECT_FALSE(Inside(comm).blnHangUp());
  EXPECT_EQ(events.Count("InCallStatusChange"), 0);

  // One active call is ended.
  comm->StartCall("+4722000001");
  Tick();
  ASSERT_TRUE(comm->InCall);
  int changes = events.Count("InCallStatusChange");
  comm->HangUpActiveCall();
  Tick();  // the list of calls arrives: hang-up queued, InCall cleared at once
  EXPECT_FALSE(comm->InCall);
  EXPECT_EQ(events.Count("InCallStatusChange"), changes + 1);
  Tick();
  EXPECT_EQ(SentCount("SET CALL 1001 STATUS FINISHED"), 1);
  EXPECT_EQ(client->Model().FindCall(1001)->status, zindoapi::clsFinished);
  EXPECT_EQ(events.Count("InCallStatusChange"), changes + 1);

  // Two active calls: nothing is hung up until the list names one.
  comm->StartCall("+4722000002");
  Tick();
  comm->StartCall("bob");
  Tick();
  ASSERT_TRUE(comm->InCall);
  comm->HangUpActiveCall();
  Tick(2);
  EXPECT_FALSE(comm->InCall);
  EXPECT_TRUE(Inside(comm).blnHangUp());
  EXPECT_EQ(SentCount("SET CALL "), 1);
  client->Model().EndCall(1003);
  Tick();
  comm->SendFile("ignored");
  Tick(2);
  EXPECT_EQ(SentCount("SET CALL 1002 STATUS FINISHED"), 1);
  EXPECT_FALSE(Inside(comm).blnHangUp());
}

TEST_F(Commands, SendFileAsksForTheCallsOnlyWhileConnected) {
  auto comm = NewComm();
  comm->SendFile("");
  EXPECT_EQ(backend::G().gcolCommands->Count(), 0);
  comm->ActivateApp();
  Tick();
  EXPECT_TRUE(client->Commands().empty());
}

TEST_F(Commands, AuthorisedUserJoinsOnceAndIsAskedForDetails) {
  auto comm = Ready();
  auto cache = backend::G().gobjFriendsCache;
  auto bob = cache->User("bob");
  comm->objZindo_Result("AUTHORIZE bob");
  comm->objZindo_Result("AUTHORIZE dora");
  EXPECT_EQ(cache->User("bob"), bob);
  EXPECT_EQ(cache->colUsers->Count(), 3);
  Tick();
  EXPECT_EQ(SentCount("GET USER bob FULLNAME"), 1);
  EXPECT_EQ(SentCount("GET USER bob ONLINESTATUS"), 1);
  EXPECT_EQ(SentCount("GET USER dora FULLNAME"), 1);
}

class ClientEvents : public Commands {};

TEST_F(ClientEvents, IncomingCallsRaiseNewCall) {
  auto comm = Ready();
  client->Model().IncomingCall("+4722123456");
  Settle();
  client->Model().IncomingCall("bob");
  Settle();
  comm->StartCall("+4722000001");  // outgoing: no NewCall
  Tick();
  std::vector<std::string> callers;
  for (const auto& e : events.events)
    if (e.name == "NewCall") callers.push_back(runtime::CStr(e.args.at(0)));
  EXPECT_EQ(callers, (std::vector<std::string>{"+4722123456", "bob"}));
  EXPECT_TRUE(comm->InCall);
}

TEST_F(ClientEvents, ConnectionFollowsTheClient) {
  auto comm = Ready();
  struct Row {
    long connection;
    bool connected;
  } rows[] = {{1, false}, {3, true}, {2, false}, {0, true}};
  for (const auto& row : rows) {
    client->Model().SetConnectionStatus(row.connection);
    Settle();
    EXPECT_EQ(comm->Connected(), row.connected) << row.connection;
  }
  EXPECT_EQ(comm->CurrentUserHandle, "me");
  Inside(comm).objZindo_APIStatusChanged(3);
  EXPECT_FALSE(comm->Connected());
  Inside(comm).objZindo_APIStatusChanged(0);
  EXPECT_TRUE(comm->Connected());
  client->Quit();
  Settle();
  EXPECT_FALSE(comm->Connected());
}

// The library keeps the own name between status lines; a sign-in as someone else must reach the
// back-end all the same.
TEST_F(ClientEvents, TheCurrentUserFollowsASignInAsAnotherUser) {
  auto comm = Ready();
  EXPECT_EQ(comm->CurrentUserHandle, "me");
  client->Model().SwitchUser("bea.new");
  Settle();
  EXPECT_TRUE(comm->Connected());
  EXPECT_EQ(comm->CurrentUserHandle, "bea.new");
}

TEST_F(ClientEvents, LibraryErrorsAreRelayed) {
  auto comm = Ready();
  client->Model().ScriptError("FOCUS", 8, "Not now");
  comm->ActivateApp();
  Settle();
  ASSERT_EQ(events.Count("ZindoCommError"), 1);
  EXPECT_EQ(runtime::CStr(events.Last("ZindoCommError")->args.at(0)), "Not now\r\n8");
  EXPECT_EQ(backend::modErroHandling::fncLastLogMessage(), "Not now\t8");
}

TEST_F(ClientEvents, ChangeOnlineStatusAttachesFirstWhenNotConnected) {
  auto comm = NewComm();
  auto shared = backend::G().gobjZindoAPI;
  comm->ChangeOnlineStatus("AWAY");
  EXPECT_NE(Inside(comm).objZindo(), shared);
  EXPECT_EQ(backend::G().gobjZindoAPI, shared);
  Tick();
  EXPECT_EQ(client->Model().profile().status, "AWAY");
  EXPECT_EQ(comm->OnlineStatus, "AWAY");
  EXPECT_TRUE(comm->Connected());
}

TEST_F(ClientEvents, NoClientEndsTheProcessQuietly) {
  client->SetRunning(false);
  auto comm = NewComm();
  // The add-in's call returns; the process ends after it.
  EXPECT_NO_THROW(comm->ChangeOnlineStatus("AWAY"));
  EXPECT_TRUE(backend::G().gblnStopTimer);
  EXPECT_THROW(Settle(), runtime::EndRequested);

  backend::G().gblnStopTimer = false;  // as a new process would start
  auto other = NewComm();
  other->Connect();
  EXPECT_THROW(Tick(), runtime::EndRequested);
  EXPECT_TRUE(forms::ShownBoxes().empty());
}

}  // namespace
}  // namespace backendtest
