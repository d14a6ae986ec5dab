// The object layer between two nodes on two loops of one test, over the in-process transport
// (same wire and marshalling as the sockets).
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "TestObjects.h"
#include "TestSupport.h"
#include "com/Com.h"
#include "com/Testing.h"
#include "loop/Loop.h"
#include "runtime/Classes.h"
#include "runtime/Error.h"
#include "win32/Process.h"
#include "support/ErrorOf.h"

namespace {

using comtest::Counter;
using runtime::CallMethod;
using runtime::GetProperty;
using runtime::ObjectPtr;
using runtime::Variant;

// Runs a client node and a server node on one thread, each with its own loop, and checks
// activation, calls, records by value, events and lifetime between them. A creation looks up the
// registration, tries to connect, and if need be has the launcher start the server, which here
// just makes the server node listen. A call from the client waits for its return and serves
// incoming calls meanwhile; events and releases are handled when Pump or ServeReady lets a side
// read them. Virtual clocks and a counted pause take the place of real waiting.
constexpr const char* kProgId = "ComTest.Counter";
constexpr const char* kServerPath = "/opt/comtest/server";

// Starts no process: it records the command line and runs onStart, where a test makes the server
// listen, raises an error or does nothing. It still reports success when onStart is empty, as for
// a program that never gets ready.
class StartingLauncher : public win32::Launcher {
 public:
  std::vector<std::vector<std::string>> starts;
  std::function<void()> onStart;
  win32::StartResult Start(const std::vector<std::string>& argv, int) override {
    starts.push_back(argv);
    if (onStart) onStart();
    return {4242};
  }
  void OpenLink(const std::string&) override {}
};

class NodeTest : public ::testing::Test {
 public:
  void SetUp() override {
    clientLoop.UseVirtualClock(0);
    serverLoop.UseVirtualClock(0);
    // Each node is tied to its own loop, so nothing is handled on one side until that loop is
    // advanced or the node waits or serves.
    server = std::make_unique<com::Node>(serverLoop, com::Transport::InProcess);
    client = std::make_unique<com::Node>(clientLoop, com::Transport::InProcess);
    // The test's own thread plays the client: runtime::CreateObject, runtime::GetObject and the
    // like go through the current node.
    loop::Loop::SetCurrent(&clientLoop);
    com::Node::SetCurrent(client.get());
    win32::SetLauncher(&launcher);
    // The settings are shared by the whole process, so they are put back in TearDown.
    saved = com::CurrentSettings();
    auto& s = com::CurrentSettings();
    // With all bounds at zero a failing creation gives up at once; tests that need a wait set
    // their own.
    s.lookupRetryMs = 0;
    s.serverStartMs = 0;
    s.idleServerMs = 0;
    // Called in place of a sleep. The number handed to onPause is the count so far, starting at 1,
    // which lets a test act during a chosen wait.
    s.pause = [this](loop::Millis) {
      ++pauses;
      if (onPause) onPause(pauses);
    };
    server->ServeClass(kProgId, [] { return std::make_shared<Counter>(); });
    server->SetEndHook([this] { ++ended; });
    Counter::crash = [this] { server->Crash(); };
    com::RegisterLocalServer(kProgId, kServerPath);
    // The true marks a server started on behalf of clients, which ends when they have let go; a
    // plain Listen() does not have that effect.
    launcher.onStart = [this] { server->Listen(true); };
  }
  void TearDown() override {
    // The nodes go first, while the loops, launcher and hooks they may still use exist. The static
    // hooks are cleared because they capture this fixture or a test's locals.
    client.reset();
    server.reset();
    com::CurrentSettings() = saved;
    win32::SetLauncher(nullptr);
    com::Node::SetCurrent(nullptr);
    loop::Loop::SetCurrent(nullptr);
    Counter::crash = nullptr;
    Counter::onDestroy = nullptr;
  }
  // Lets both sides handle what has arrived, as their own loops would.
  void Pump() {
    // One side's message may make the other answer, so several rounds are needed. Advance(0) moves
    // no time, so timers set for later do not fire.
    for (int i = 0; i < 4; ++i) {
      serverLoop.Advance(0);
      clientLoop.Advance(0);
    }
  }
  ObjectPtr Create() { return client->CreateObject(kProgId); }

  comtest::TempHome home;
  // Declared before the nodes, so the loops are destroyed after them.
  loop::Loop clientLoop, serverLoop;
  std::unique_ptr<com::Node> server, client;
  StartingLauncher launcher;
  com::Settings saved;
  int pauses = 0;
  int ended = 0;
  std::function<void(int)> onPause;
};

// ---- activation -----------------------------------------------------------------------------

TEST_F(NodeTest, ActivationStartsTheRegisteredServerOnceThenReusesIt) {
  ObjectPtr a = Create();
  ASSERT_TRUE(com::IsProxy(a));
  EXPECT_EQ(launcher.starts, (std::vector<std::vector<std::string>>{{kServerPath, "-Embedding"}}));
  ObjectPtr b = client->CreateTyped("comtest.counter");  // names compare without case
  EXPECT_EQ(launcher.starts.size(), 1u);
  // Results of 2 and 5 show two separate objects, each with its own total, inside the one server.
  EXPECT_EQ(CallMethod(a, "Add", {Variant(std::int32_t(2))}), Variant(std::int32_t(2)));
  EXPECT_EQ(CallMethod(b, "Add", {Variant(std::int32_t(5))}), Variant(std::int32_t(5)));
  EXPECT_EQ(Counter::alive, 2);
  EXPECT_EQ(server->ExportedCount(), 2u);
}

// One way to make a creation fail: arrange changes the fixture after SetUp, and starts is how
// often the launcher must have been asked. It is 0 where the registration itself is unusable and 1
// where the failure comes later.
struct FailureCase {
  const char* name;
  std::function<void(NodeTest&)> arrange;
  std::size_t starts;
};

class ActivationFailure : public NodeTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ActivationFailure, Raises429) {
  GetParam().arrange(*this);
  EXPECT_EQ(ErrorOf([&] { Create(); }), 429);
  EXPECT_EQ(launcher.starts.size(), GetParam().starts);
  EXPECT_EQ(Counter::alive, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ActivationFailure,
    ::testing::Values(
        FailureCase{"Unregistered", [](NodeTest&) { com::UnregisterClass(kProgId); }, 0},
        FailureCase{"RelativePath",
                    [](NodeTest&) { com::RegisterLocalServer(kProgId, "server"); }, 0},
        FailureCase{"NeverStarts", [](NodeTest& t) { t.launcher.onStart = nullptr; }, 1},
        FailureCase{"NeverStartsWithinBound",
                    [](NodeTest& t) {
                      // The server never listens, so the bound of 200 ms is used up in counted
                      // pauses before the creation fails.
                      t.launcher.onStart = nullptr;
                      com::CurrentSettings().serverStartMs = 200;
                    },
                    1},
        FailureCase{"MissingProgram",
                    [](NodeTest& t) { t.launcher.onStart = [] { runtime::Raise(53); }; }, 1},
        FailureCase{"ServerDropsForeignPeer",
                    [](NodeTest& t) { t.server->SetTrustedUid(geteuid() + 1); }, 1},
        FailureCase{"ClientRefusesForeignServer",
                    [](NodeTest& t) {
                      // The server is already reachable but runs under a user other than the one
                      // the client now accepts. The client treats it as absent and still starts
                      // one, hence one start, and then fails on the same check.
                      t.server->Listen(true);
                      t.client->SetTrustedUid(geteuid() + 1);
                    },
                    1},
        FailureCase{"ClassNotServed",
                    [](NodeTest& t) { t.server->ServeClass(kProgId, nullptr); }, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NodeTest, ServerThatListensDuringTheWaitIsReached) {
  launcher.onStart = nullptr;
  com::CurrentSettings().serverStartMs = 1000;
  onPause = [this](int n) {
    // Comes up during the third pause; the next attempt connects, so the count stays at 3 and no
    // second start is made.
    if (n == 3) server->Listen(true);
  };
  ObjectPtr a = Create();
  EXPECT_TRUE(com::IsProxy(a));
  EXPECT_EQ(pauses, 3);
  EXPECT_EQ(launcher.starts.size(), 1u);
}

TEST_F(NodeTest, CreationByNameRetriesTheLookupButTypedCreationDoesNot) {
  com::UnregisterClass(kProgId);
  com::CurrentSettings().lookupRetryMs = 2000;
  onPause = [](int n) {
    // The registration appears during the third pause, in time only for a creation that keeps
    // looking.
    if (n == 3) com::RegisterLocalServer(kProgId, kServerPath);
  };
  EXPECT_EQ(ErrorOf([&] { client->CreateTyped(kProgId); }), 429);
  // The typed creation failed at its first lookup, without a single pause.
  EXPECT_EQ(pauses, 0);
  EXPECT_TRUE(com::IsProxy(client->CreateObject(kProgId)));
  EXPECT_EQ(pauses, 3);

  // Never registered: the lookup gives up after the bound, 50 ms apart.
  pauses = 0;
  onPause = nullptr;
  EXPECT_EQ(ErrorOf([&] { client->CreateObject("ComTest.Missing"); }), 429);
  // The bound of 2000 ms divided by 50 ms gives 40 pauses.
  EXPECT_EQ(pauses, 40);
}

TEST_F(NodeTest, ConstructorErrorIsTheCreationsError) {
  // The return type is spelled out because the body only raises and never returns an object.
  // Number, text and source must arrive as they were raised, not as a general 429.
  server->ServeClass(kProgId, []() -> ObjectPtr { runtime::Raise(70, "Class_Initialize", "no lock"); });
  try {
    Create();
    FAIL() << "created";
  } catch (const runtime::Error& e) {
    EXPECT_EQ(e.Number, 70);
    EXPECT_EQ(e.Description, "no lock");
    EXPECT_EQ(e.Source, "Class_Initialize");
  }
}

TEST_F(NodeTest, RuntimeCreationReachesLocalServersAndInProcessFactoriesWin) {
  EXPECT_TRUE(com::IsProxy(runtime::CreateObject(kProgId)));
  runtime::RegisterClass("ComTest.Local", [] { return std::make_shared<Counter>(); });
  ObjectPtr local = client->CreateObject("ComTest.Local");
  // Taken out again before the checks, since the class table is shared by the process.
  runtime::RegisterClass("ComTest.Local", nullptr);
  EXPECT_FALSE(com::IsProxy(local));
  // The single start belongs to the first creation; the in-process factory needed none.
  EXPECT_EQ(launcher.starts.size(), 1u);
}

TEST_F(NodeTest, IdentifiersThatCouldLeaveTheRuntimeFolderAreRefused) {
  // Path separators of both kinds, a leading dot and an empty name are turned down. Looking up and
  // creating give 429 as for an unknown class, while publishing gives 5 because the argument
  // itself is wrong.
  for (const char* id : {"../ComTest.Counter", "a/b", "", ".hidden", "a\\b"}) {
    EXPECT_EQ(ErrorOf([&] { client->GetObject(id); }), 429) << id;
    EXPECT_EQ(ErrorOf([&] { client->CreateObject(id); }), 429) << id;
    EXPECT_EQ(ErrorOf([&] { server->PublishRunning(id, std::make_shared<Counter>()); }), 5) << id;
  }
}

TEST_F(NodeTest, IdleEmbeddingServerWithoutCreateRequestEnds) {
  com::CurrentSettings().idleServerMs = 10000;
  server->Listen(true);
  // One millisecond short of the bound of 10000, then exactly on it.
  serverLoop.Advance(9999);
  EXPECT_EQ(ended, 0);
  serverLoop.Advance(1);
  EXPECT_EQ(ended, 1);
  EXPECT_FALSE(server->Listening());
}

// ---- calls ----------------------------------------------------------------------------------

TEST_F(NodeTest, ValuesCrossTheWireWithTheirKind) {
  ObjectPtr a = Create();
  // Picks the edges of each kind: the lowest integers, a date with a time of day, text that is
  // empty, not ASCII or has a zero byte inside, bytes 0 and 255, and an object reference to
  // nothing. The lowest 32-bit value is written as a subtraction because its positive literal does
  // not fit an int.
  std::vector<Variant> values = {
      Variant(),
      Variant(runtime::Null),
      Variant(true),
      Variant(false),
      Variant(std::int16_t(-32768)),
      Variant(std::int32_t(-2147483647 - 1)),
      Variant(2.5e-300),
      Variant(runtime::Date{38327.75}),
      Variant(""),
      Variant("Åsa ☎ \t\r\n"),
      Variant(std::string("a\0b", 3)),
      Variant(runtime::Bytes{0, 255, 10}),
      Variant(std::uint8_t(200)),
      Variant(runtime::ErrorValue{448}),
      Variant(nullptr),
  };
  for (const auto& v : values) {
    Variant back = CallMethod(a, "Echo", {v});
    // Checked apart from the value, so that a number arriving as another kind of number is
    // noticed.
    EXPECT_EQ(back.VarType(), v.VarType());
    EXPECT_TRUE(back == v) << "VarType " << v.VarType();
  }
  // Lower bound 1 with three items gives 1 to 3; the bound has to cross along with the items. The
  // second item is itself an array and the third is Empty.
  auto arr = runtime::MakeArray({Variant(std::int32_t(1)), Variant(runtime::MakeArray({Variant("x")})), Variant()}, 1);
  Variant back = CallMethod(a, "Echo", {Variant(arr)});
  ASSERT_TRUE(back.IsArray());
  const auto& got = *back.Arr();
  EXPECT_EQ(got.LBound(), 1);
  EXPECT_EQ(got.UBound(), 3);
  EXPECT_EQ(got(1), Variant(std::int32_t(1)));
  EXPECT_EQ(got(2).Arr()->items().at(0), Variant("x"));
  EXPECT_TRUE(got(3).IsEmpty());
}

TEST_F(NodeTest, ErrorsComeBackWithNumberAndDescription) {
  ObjectPtr a = Create();
  struct Case {
    std::function<void()> call;
    long number;
    // Empty means that only the number is checked.
    std::string description;
  };
  std::vector<Case> cases = {
      {[&] { CallMethod(a, "Fail", {Variant(std::int32_t(5))}); }, 5, "Invalid procedure call or argument"},
      {[&] { CallMethod(a, "Fail", {Variant(std::int32_t(-2147418113)), Variant("wrapped")}); },
       -2147418113, "wrapped"},
      {[&] { CallMethod(a, "NoSuchMember"); }, 438, "Object doesn't support this property or method"},
      {[&] { CallMethod(a, "Add"); }, 450, ""},
      {[&] { runtime::PutProperty(a, "Total", Variant("abc")); }, 13, ""},
  };
  for (const auto& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << "no error, expected " << c.number;
    } catch (const runtime::Error& e) {
      EXPECT_EQ(e.Number, c.number);
      if (!c.description.empty()) {
        EXPECT_EQ(e.Description, c.description);
      }
    }
  }
  // The object still works after its failures.
  EXPECT_EQ(CallMethod(a, "Add", {Variant(std::int32_t(1))}), Variant(std::int32_t(1)));
}

TEST_F(NodeTest, PropertiesAndByReferenceArguments) {
  ObjectPtr a = Create();
  runtime::PutProperty(a, "total", Variant(std::int32_t(40)));
  EXPECT_EQ(GetProperty(a, "TOTAL"), Variant(std::int32_t(40)));
  EXPECT_EQ(CallMethod(a, "Total"), Variant(std::int32_t(40)));  // a property read by call
  std::vector<Variant> args{Variant("mine")};
  // Invoke is used directly because it takes the arguments by reference, which would show a value
  // written back.
  a->Invoke("Overwrite", runtime::CallKind::Method, args);
  EXPECT_EQ(args[0], Variant("mine"));  // copied in, never written back
}

TEST_F(NodeTest, ObjectsCrossAsReferencesAndComeBackAsThemselves) {
  ObjectPtr a = Create();
  ObjectPtr child = CallMethod(a, "Child").Obj();
  ASSERT_TRUE(com::IsProxy(child));
  EXPECT_EQ(child->TypeName(), "Counter");
  EXPECT_EQ(CallMethod(child, "Add", {Variant(std::int32_t(3))}), Variant(std::int32_t(3)));
  // The proxy goes back to the process that owns the object, which must see its own object there
  // and not a proxy to a proxy; IsKept compares against it.
  CallMethod(a, "Keep", {Variant(child)});
  EXPECT_EQ(CallMethod(a, "IsKept", {Variant(child)}), Variant(true));
  EXPECT_EQ(CallMethod(a, "IsKept", {Variant(a)}), Variant(false));
  // The same remote object twice is one proxy.
  ObjectPtr again = CallMethod(a, "Echo", {Variant(child)}).Obj();
  // Pointers are compared: a reference that comes in again must find the proxy that is still
  // alive.
  EXPECT_EQ(again, child);
  EXPECT_EQ(Counter::alive, 2);
  child.reset();
  again.reset();
  Pump();
  // Both local pointers are gone and the release has been handled, but the first object still
  // keeps the child.
  EXPECT_EQ(Counter::alive, 2);  // the server keeps what it holds
  CallMethod(a, "Keep", {Variant(nullptr)});
  // No Pump is needed: the call has returned, so the server has already dropped the child.
  EXPECT_EQ(Counter::alive, 1);
}

TEST_F(NodeTest, IncomingCallsAreServedWhileWaiting) {
  ObjectPtr a = Create();
  auto pinger = std::make_shared<comtest::Pinger>();
  // The pinger lives on the client, so the server calls back while the client still waits for its
  // own return. Without serving inside the wait neither side could go on. With no onPing set it
  // answers "pong".
  EXPECT_EQ(CallMethod(a, "Callback", {Variant(pinger), Variant("x")}), Variant("pong"));
  // Two sides calling each other: the server waits on our Ping, which calls the server again.
  pinger->onPing = [&](const Variant&) { return CallMethod(a, "Add", {Variant(std::int32_t(7))}); };
  // The 7 travels from the inner Add through the Ping to the outer Callback, three calls deep.
  EXPECT_EQ(CallMethod(a, "Callback", {Variant(pinger)}), Variant(std::int32_t(7)));
  EXPECT_EQ(pinger->pings, 2);
}

TEST_F(NodeTest, CallsFromOtherConnectionsAreServedWhileWaiting) {
  // The server, inside our call, reaches an object this side publishes as running.
  auto host = std::make_shared<comtest::Pinger>();
  host->onPing = [](const Variant& v) { return v; };
  client->PublishRunning("ComTest.Host", host);
  // The server looks the host up like any other client and opens a connection of its own, so the
  // waiting side has to accept and serve more than the connection it waits on.
  client->Listen();
  ObjectPtr a = Create();
  EXPECT_EQ(CallMethod(a, "PingRunning", {Variant("ComTest.Host")}), Variant("running"));
  EXPECT_EQ(host->pings, 1);
}

TEST_F(NodeTest, WaitingCallerRunsNoPostedCalls) {
  ObjectPtr a = Create();
  int posted = 0;
  clientLoop.Post([&] { ++posted; });
  auto pinger = std::make_shared<comtest::Pinger>();
  // Reports the count at the time of the Ping, so a posted call run during the wait would give 1.
  pinger->onPing = [&](const Variant&) { return Variant(std::int32_t(posted)); };
  // The incoming Ping runs inside our wait; our own posted call waits for the loop.
  EXPECT_EQ(CallMethod(a, "Callback", {Variant(pinger)}), Variant(std::int32_t(0)));
  EXPECT_EQ(posted, 0);
  clientLoop.Advance(0);
  EXPECT_EQ(posted, 1);
}

// ---- records by value -----------------------------------------------------------------------

TEST_F(NodeTest, RecordsCrossAsSnapshots) {
  ObjectPtr a = Create();
  ObjectPtr user = CallMethod(a, "User", {Variant("ann"), Variant("ann@x")}).Obj();
  ASSERT_FALSE(com::IsProxy(user));
  EXPECT_EQ(user->TypeName(), "cUser");
  EXPECT_EQ(GetProperty(user, "email"), Variant("ann@x"));
  EXPECT_EQ(CallMethod(user, "ToString"), Variant("ann\tann@x"));
  // A snapshot holds the fields and its text but none of the other methods, and the next line
  // shows that it cannot be written to.
  EXPECT_EQ(ErrorOf([&] { CallMethod(user, "GetName"); }), 438);
  EXPECT_EQ(ErrorOf([&] { runtime::PutProperty(user, "Email", Variant("b")); }), 450);

  ObjectPtr friends =
      CallMethod(a, "Friends", {Variant("bo"), Variant("Åsa"), Variant("cy")}).Obj();
  auto users = GetProperty(friends, "colUsers").As<runtime::Collection>();
  ASSERT_TRUE(users);
  ASSERT_EQ(users->Count(), 3);
  EXPECT_EQ(users->KeyAt(2), "Åsa");
  // The keys cross too, and lookup ignores case beyond ASCII: "åsa" finds "Åsa".
  EXPECT_EQ(GetProperty(users->Item(Variant("åsa")).Obj(), "Email"), Variant("Åsa@x"));
  EXPECT_EQ(GetProperty((*users)[3].Obj(), "Handle"), Variant("cy"));
  // An argument on a property that holds a collection picks an item, counted from 1.
  EXPECT_EQ(GetProperty(GetProperty(friends, "colUsers", {Variant(std::int32_t(1))}).Obj(), "Handle"),
            Variant("bo"));
  EXPECT_EQ(Counter::alive, 1);  // nothing of the server is held
}

TEST_F(NodeTest, EmptyKeysAndSnapshotTypesOfTheReceiver) {
  ObjectPtr a = Create();
  ObjectPtr friends = CallMethod(a, "Friends", {Variant(""), Variant("x")}).Obj();
  auto users = GetProperty(friends, "colUsers").As<runtime::Collection>();
  ASSERT_EQ(users->Count(), 2);
  EXPECT_TRUE(users->Exists(""));  // the empty text is a key like any other

  // Turns incoming cUser records into the receiver's own class. The added "!" proves that this
  // function built the object.
  com::RegisterSnapshotType("cUser", [](com::Snapshot s) {
    com::SnapshotObject copy(std::move(s));
    return std::make_shared<comtest::User>(copy.Field("handle")->Str() + "!", "");
  });
  // The registration is shared by the process; the destructor removes it even if a failed
  // assertion leaves the test early.
  struct Unregister {
    ~Unregister() { com::RegisterSnapshotType("cUser", nullptr); }
  } unregister;
  ObjectPtr user = CallMethod(a, "User", {Variant("ann"), Variant("ann@x")}).Obj();
  EXPECT_EQ(GetProperty(user, "Handle"), Variant("ann!"));
}

TEST_F(NodeTest, AReceiverFailingToRebuildARecordFailsThatCallOnly) {
  ObjectPtr a = Create();
  com::RegisterSnapshotType("cUser", [](com::Snapshot) -> ObjectPtr { runtime::Raise(13); });
  struct Unregister {
    ~Unregister() { com::RegisterSnapshotType("cUser", nullptr); }
  } unregister;
  // The return value cannot be rebuilt, so the receiver's own error 13 becomes the error of the
  // call.
  EXPECT_EQ(ErrorOf([&] { CallMethod(a, "User", {Variant("ann"), Variant("")}); }), 13);
  int events = 0;
  auto token = com::Advise(a, [&](std::string_view, std::vector<Variant>&) { ++events; });
  // Lets the subscription reach the server before anything is raised.
  Pump();
  CallMethod(a, "RaiseUser", {Variant("ann"), Variant("")});  // dropped: cannot be rebuilt
  CallMethod(a, "Ticks", {Variant(std::int32_t(1))});
  Pump();
  // Only the Tick was delivered: the record event was dropped and neither it nor the failed call
  // broke the connection.
  EXPECT_EQ(events, 1);
  EXPECT_EQ(CallMethod(a, "Add", {Variant(std::int32_t(1))}), Variant(std::int32_t(1)));
}

// ---- events ---------------------------------------------------------------------------------

TEST_F(NodeTest, EventsKeepTheirOrderAndRunAfterThePendingReturn) {
  ObjectPtr a = Create();
  std::vector<std::string> log;
  auto token = com::Advise(a, [&](std::string_view name, std::vector<Variant>& args) {
    log.push_back(std::string(name) + " " + std::to_string(std::get<std::int32_t>(args.at(0).storage())));
  });
  Pump();
  // The three events are raised while this call runs, but their handlers wait for the loop, so
  // none has run when it returns.
  EXPECT_EQ(CallMethod(a, "Ticks", {Variant(std::int32_t(3))}), Variant("done"));
  log.push_back("returned");
  Pump();
  EXPECT_EQ(log, (std::vector<std::string>{"returned", "Tick 1", "Tick 2", "Tick 3"}));
}

TEST_F(NodeTest, EventsOfAWaitingCallerAreQueuedUntilItsCallReturns) {
  ObjectPtr a = Create();
  ObjectPtr b = Create();
  std::vector<std::string> log;
  auto token = com::Advise(a, [&](std::string_view name, std::vector<Variant>&) { log.push_back(std::string(name)); });
  Pump();
  auto pinger = std::make_shared<comtest::Pinger>();
  // Runs inside the outer wait on b. The event from the inner call must stay queued past both
  // returns, or a handler would run in the middle of the caller's code.
  pinger->onPing = [&](const Variant&) {
    CallMethod(a, "Ticks", {Variant(std::int32_t(1))});  // raised while the outer call waits
    log.push_back("inner returned");
    return Variant();
  };
  CallMethod(b, "Callback", {Variant(pinger)});
  log.push_back("outer returned");
  Pump();
  EXPECT_EQ(log, (std::vector<std::string>{"inner returned", "outer returned", "Tick"}));
}

TEST_F(NodeTest, HandlerFailuresAreDroppedAndReleasedProxiesGetNoEvents) {
  ObjectPtr a = Create();
  int calls = 0;
  auto token = com::Advise(a, [&](std::string_view, std::vector<Variant>&) {
    ++calls;
    runtime::Raise(5);
  });
  Pump();
  CallMethod(a, "Ticks", {Variant(std::int32_t(2))});
  Pump();
  // Both events arrived, so the first handler's error neither stopped the second nor reached the
  // loop.
  EXPECT_EQ(calls, 2);

  CallMethod(a, "Ticks", {Variant(std::int32_t(2))});
  // The two events have no target left when they are read, so the count stays at 2.
  a.reset();  // released before its events came in
  Pump();
  EXPECT_EQ(calls, 2);
}

TEST_F(NodeTest, EventArgumentsCrossByValueAndInProcessSinksSeeTheSameEvents) {
  ObjectPtr a = Create();
  ObjectPtr found;
  auto token = com::Advise(a, [&](std::string_view, std::vector<Variant>& args) { found = args.at(0).Obj(); });
  Pump();
  CallMethod(a, "RaiseUser", {Variant("ann"), Variant("ann@x")});
  Pump();
  ASSERT_TRUE(found);
  EXPECT_FALSE(com::IsProxy(found));
  EXPECT_EQ(CallMethod(found, "ToString"), Variant("ann\tann@x"));

  // The same source, subscribed to in its own process.
  auto local = std::make_shared<Counter>();
  com::EventRecorder recorder(local);
  CallMethod(local, "Ticks", {Variant(std::int32_t(2))});
  // No Pump comes before this: an in-process sink is called directly while the event is raised.
  EXPECT_EQ(recorder.Names(), (std::vector<std::string>{"Tick", "Tick"}));
  EXPECT_EQ(ErrorOf([&] { (void)com::Advise(std::make_shared<comtest::Pinger>(), nullptr); }), 438);
}

// ---- lifetime -------------------------------------------------------------------------------

TEST_F(NodeTest, ReleasingTheLastReferenceEndsTheServerAfterWithdrawingIt) {
  ObjectPtr a = Create();
  ObjectPtr child = CallMethod(a, "Child").Obj();
  a.reset();
  Pump();
  // The child alone still holds the server.
  EXPECT_EQ(ended, 0);
  EXPECT_TRUE(server->Listening());
  // Starts as true, so the check also fails if the object is never destroyed.
  bool listeningAtDestroy = true;
  // Samples the state while the object is being destroyed. The server must already have stopped
  // listening, or a new client could connect to one that is about to end.
  Counter::onDestroy = [&] { listeningAtDestroy = server->Listening(); };
  child.reset();
  server->ServeReady();  // the release arrives
  Counter::onDestroy = nullptr;
  EXPECT_FALSE(listeningAtDestroy);
  EXPECT_EQ(Counter::alive, 0);
  Pump();
  EXPECT_EQ(ended, 1);
  // The next creation starts a fresh server instead of reaching the ending one.
  ObjectPtr fresh = Create();
  // The same node listens again here in the role of the new server; the second start shows that
  // the client did not reuse the old connection.
  EXPECT_EQ(launcher.starts.size(), 2u);
  EXPECT_EQ(CallMethod(fresh, "Add", {Variant(std::int32_t(1))}), Variant(std::int32_t(1)));
}

TEST_F(NodeTest, ClosedClientConnectionReleasesEverythingItHeld) {
  ObjectPtr a = Create();
  ObjectPtr child = CallMethod(a, "Child").Obj();
  EXPECT_EQ(server->ClientCount(), 1u);
  std::vector<bool> listeningAtDestroy;
  Counter::onDestroy = [&] { listeningAtDestroy.push_back(server->Listening()); };
  // Drops the connection without sending any release, so the server has to let go of both objects
  // by itself.
  client->Crash();
  Pump();
  Counter::onDestroy = nullptr;
  EXPECT_EQ(listeningAtDestroy, (std::vector<bool>{false, false}));  // withdrawn first
  EXPECT_EQ(Counter::alive, 0);
  EXPECT_EQ(server->ExportedCount(), 0u);
  EXPECT_EQ(ended, 1);
  // The client still has the pointer, but a proxy on a lost connection answers each use with 462.
  EXPECT_EQ(ErrorOf([&] { CallMethod(a, "Add", {Variant(std::int32_t(1))}); }), 462);
}

TEST_F(NodeTest, ServerDyingMidCallGives462ThenAndLater) {
  ObjectPtr a = Create();
  ObjectPtr child = CallMethod(a, "Child").Obj();
  // The method crashes the server node from inside the call, so no return can come and the wait
  // has to end on the lost connection.
  EXPECT_EQ(ErrorOf([&] { CallMethod(a, "Crash"); }), 462);
  EXPECT_FALSE(com::ProxyAlive(a));
  EXPECT_EQ(ErrorOf([&] { GetProperty(a, "Total"); }), 462);
  // The child was not part of the failed call but used the same connection.
  EXPECT_EQ(ErrorOf([&] { CallMethod(child, "Add", {Variant(std::int32_t(1))}); }), 462);
}

// ---- running objects ------------------------------------------------------------------------

TEST_F(NodeTest, RunningObjectsAreFoundByOtherProcessesAndLocallyWithoutIpc) {
  auto app = std::make_shared<Counter>();
  server->PublishRunning("ComTest.App", app);
  EXPECT_EQ(ErrorOf([&] { client->GetObject("ComTest.App"); }), 429);  // not listening yet
  server->Listen();
  ObjectPtr remote = runtime::GetObject("comtest.app");
  ASSERT_TRUE(com::IsProxy(remote));
  CallMethod(remote, "Add", {Variant(std::int32_t(4))});
  EXPECT_EQ(GetProperty(app, "Total"), Variant(std::int32_t(4)));
  // Asked in its own process, the node hands out the object itself, not a proxy.
  EXPECT_EQ(server->GetObject("ComTest.App"), app);
  EXPECT_EQ(ErrorOf([&] { client->GetObject("ComTest.Other"); }), 429);
  remote.reset();
  Pump();
  EXPECT_EQ(ended, 0);  // a server the user started does not end with its clients
  server->RevokeRunning("ComTest.App");
  EXPECT_EQ(ErrorOf([&] { client->GetObject("ComTest.App"); }), 429);
}

}  // namespace
