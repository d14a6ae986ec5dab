// The command queue and the 100 ms tick.
#include "BackendFixture.h"

namespace backendtest {
namespace {

// Drives a connected object by hand-made ticks and checks what reached the client: calls in its
// model, commands it was sent and events raised. StartCall and its like put a command in the
// queue, and a tick passes the queue on, so the tests queue first, tick next and count last.
// Queue, stop flag and library object belong to the process through backend::G(), so one object's
// actions show in another. SetUp installs a profile in which bob is a friend before an object is
// made.
class Queue : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    auto profile = DefaultProfile();
    profile.users.push_back(Friend("bob", "Bob Smith"));
    profile.friends = {"bob"};
    UseClient(profile);
  }
  std::size_t CallsPlaced() const { return client->Model().calls().size(); }
};

TEST_F(Queue, OneCommandPerValueTextWhateverItsTypeOrCase) {
  auto comm = Connected();
  comm->StartCall("+4722000001");
  comm->StartCall("+4722000001");
  comm->StartChat("bob");
  comm->StartCall("BOB");  // same text as the chat apart from case: dropped
  comm->SendFile("");
  comm->HangUpActiveCall();  // the same "SEARCH ACTIVECALLS"
  Tick();
  // Two equal numbers give one call, and "BOB" would have made a second one had it not been
  // dropped.
  EXPECT_EQ(CallsPlaced(), 1u);
  EXPECT_EQ(SentCount("CHAT CREATE bob"), 1);
  EXPECT_EQ(SentCount("SEARCH ACTIVECALLS"), 1);
  // After the pass the queue is empty: the next tick sends none of them again.
  Tick();
  EXPECT_EQ(CallsPlaced(), 1u);
  EXPECT_EQ(SentCount("SEARCH ACTIVECALLS"), 1);
}

TEST_F(Queue, TimerIsOffWhileAPassRuns) {
  auto comm = Connected();
  std::vector<bool> timerDuringPass;
  // The event is raised inside the pass, so the handler samples the timer at the only moment it is
  // off. A list is used so that the size also proves there was exactly one error.
  events.onEvent = [&](const RaisedEvent& e) {
    if (e.name == "ZindoCommError") timerDuringPass.push_back(Inside(comm).objTimer()->TimerEnabled());
  };
  comm->StartCall("no such target!");  // the client refuses it inside the pass
  Tick();
  ASSERT_EQ(timerDuringPass.size(), 1u);
  EXPECT_FALSE(timerDuringPass[0]);
  EXPECT_TRUE(Inside(comm).objTimer()->TimerEnabled());
  EXPECT_EQ(Inside(comm).objTimer()->TimerInterval(), 100);
  const auto* error = events.Last("ZindoCommError");
  EXPECT_EQ(runtime::CStr(error->args.at(0)).rfind("Trying to call no such target!\r\n", 0), 0u);
}

TEST_F(Queue, BalanceIsAskedForEveryFiftiethTickThatRuns) {
  auto comm = Connected();  // one tick
  // The tick in Connected() plus these 48 make 49; the next one is the fiftieth.
  Tick(48);
  EXPECT_EQ(SentCount("GET PROFILE PSTN_BALANCE"), 0);
  Tick();
  EXPECT_EQ(SentCount("GET PROFILE PSTN_BALANCE"), 1);

  // A tick that fails is not counted and reports itself.
  backend::G().gobjStatusConverter.reset();
  zindoapi::SetLibraryAvailable(false);
  Tick(3);
  zindoapi::SetLibraryAvailable(true);
  ASSERT_EQ(events.Count("ZindoCommError"), 3);
  EXPECT_EQ(runtime::CStr(events.Last("ZindoCommError")->args.at(0)),
            "ActiveX component can't create object\r\n429\r\n3\r\nobjTimer_Timer");
  EXPECT_TRUE(Inside(comm).objTimer()->TimerEnabled());
  // The three failed ticks left the count at 50, so 49 more reach 99 and the one after them is the
  // hundredth.
  Tick(49);
  EXPECT_EQ(SentCount("GET PROFILE PSTN_BALANCE"), 1);
  Tick();
  EXPECT_EQ(SentCount("GET PROFILE PSTN_BALANCE"), 2);
}

TEST_F(Queue, StopFlagEndsTheTicking) {
  auto comm = Connected();
  backend::G().gblnStopTimer = true;
  comm->objZindo_Result("PROFILE PSTN_BALANCE 5");
  Tick();
  EXPECT_FALSE(Inside(comm).objTimer()->TimerEnabled());
  // Taken after the tick that turns the timer off, so it covers that tick's own commands.
  auto before = client->Commands().size();
  Tick(100);
  EXPECT_FALSE(Inside(comm).objTimer()->TimerEnabled());
  EXPECT_EQ(client->Commands().size(), before);
}

TEST_F(Queue, QueueAndTimerWaitForTheFirstCommandWhileAnotherCopyRuns) {
  runtime::App::SetPrevInstance(true);
  auto comm = NewComm();
  EXPECT_FALSE(backend::G().gcolCommands);
  EXPECT_FALSE(Inside(comm).objTimer());
  comm->StartCall("+4722000001");
  ASSERT_TRUE(Inside(comm).objTimer());
  EXPECT_TRUE(Inside(comm).objTimer()->TimerEnabled());
  EXPECT_EQ(backend::G().gcolCommands->Count(), 1);
}

TEST_F(Queue, ASecondObjectSharesTheProcessStateAndEmptiesTheQueue) {
  auto first = Connected();
  first->StartCall("+4722000001");
  auto second = NewComm();
  EXPECT_EQ(backend::G().gcolCommands->Count(), 0);
  EXPECT_TRUE(second->Connected());
  EXPECT_EQ(Inside(second).objZindo(), Inside(first).objZindo());
  second->StartCall("+4722000002");
  Tick();
  // The call queued by the first object was lost when the second one was made.
  EXPECT_EQ(CallsPlaced(), 1u);
  EXPECT_EQ(client->Model().calls().begin()->second.caller, "+4722000002");
}

}  // namespace
}  // namespace backendtest
