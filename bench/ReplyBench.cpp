// The back-end's handling of the client's reply lines, and the user record's text form.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Ratio.h"
#include "backend/Program.h"
#include "backend/Testing.h"
#include "backend/ZindoComm.h"
#include "backend/cZindoUser.h"
#include "backend/modErroHandling.h"
#include "backend/modGlobals.h"
#include "backend/modOutlookCode.h"
#include "common/modScriptingReplacements.h"
#include "forms/MsgBox.h"
#include "loop/Loop.h"
#include "runtime/App.h"
#include "runtime/Classes.h"
#include "runtime/Dates.h"
#include "runtime/Error.h"
#include "support/TempHome.h"
#include "zindoapi/FakeClient.h"

namespace {

// A connected back-end on the virtual clock against the in-process client.
struct ConnectedBackEnd {
  ConnectedBackEnd() {
    loop::Loop::SetCurrent(&loop);
    loop.UseVirtualClock(1772442000000);
    backend::ResetProcessState();
    backend::modErroHandling::ResetForTests();
    backend::modOutlookCode::ResetForTests();
    modScriptingReplacements::detail::ResetTempPathCache();
    backend::ConfigureProgram();
    runtime::App::SetPrevInstance(false);
    runtime::App::SetPath(home.path());
    runtime::UseThrowingEndHook();
    boxes = std::make_shared<forms::ScriptedResponder>();
    forms::SetResponder(boxes);
    forms::ClearShownBoxes();
    zindoapi::Profile profile;
    profile.name = "me";
    profile.status = "ONLINE";
    client = std::make_unique<zindoapi::FakeClient>(std::move(profile));
    client->Install();
    comm = backend::ZindoComm::Create();
    comm->Connect();
    loop.Advance(100);
  }
  ~ConnectedBackEnd() {
    comm.reset();
    try {
      loop.Advance(0);
    } catch (const runtime::EndRequested&) {
    }
    backend::ResetProcessState();
    runtime::SetEndHook({});
    forms::SetResponder(nullptr);
    client.reset();
    loop::Loop::SetCurrent(nullptr);
  }

  testsupport::TempHome home;
  loop::Loop loop;
  std::unique_ptr<zindoapi::FakeClient> client;
  std::shared_ptr<forms::ScriptedResponder> boxes;
  std::shared_ptr<backend::ZindoComm> comm;
};

const std::vector<std::string> kReplies = {
    "USER ann.lee FULLNAME Ann Lee",
    "USER ann.lee CITY Oslo",
    "USERS ann.lee, bob.hart, carl.moss",
    "CALL 1001 STATUS INPROGRESS",
    "CALL 1001 STATUS FINISHED",
    "USERSTATUS AWAY",
    "USERSTATUS ONLINE",
    "PROFILE PSTN_BALANCE 12.50",
    "PROFILE PSTN_BALANCE 13.75",
    "SOMETHING ELSE",
};

// Feeds the lines again and again, about a thousand per round so the tick between rounds
// (untimed) weighs nothing; items are lines.
void FeedLines(benchmark::State& state, const std::vector<std::string>& lines) {
  ConnectedBackEnd be;
  const std::size_t rounds = std::max<std::size_t>(1, 1000 / lines.size());
  for (auto _ : state) {
    for (std::size_t r = 0; r < rounds; ++r)
      for (const auto& line : lines) be.comm->objZindo_Result(line);
    benchmark::DoNotOptimize(be.comm->OnlineStatus);
    // The tick sends what the replies queued, so the queue does not grow across iterations.
    state.PauseTiming();
    be.loop.Advance(100);
    state.ResumeTiming();
  }
  state.counters["boxes"] = static_cast<double>(forms::ShownBoxes().size());
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(rounds * lines.size()));
}

void BM_ReplyLines(benchmark::State& state) { FeedLines(state, kReplies); }
BENCHMARK(BM_ReplyLines);

// A friends list of n handles, as the client sends it.
std::string UsersLine(int n) {
  std::string line = "USERS ";
  for (int i = 0; i < n; ++i) line += (i ? ", friend." : "friend.") + std::to_string(i);
  return line;
}

// One kind of line at a time; the friends list comes first so detail lines find their users.
void BM_ReplyKind(benchmark::State& state, std::vector<std::string> lines) {
  if (lines.front().rfind("USER ", 0) == 0) lines.insert(lines.begin(), kReplies[2]);
  FeedLines(state, lines);
}
BENCHMARK_CAPTURE(BM_ReplyKind, user, std::vector<std::string>{kReplies[0], kReplies[1]});
BENCHMARK_CAPTURE(BM_ReplyKind, users3, std::vector<std::string>{kReplies[2]});
BENCHMARK_CAPTURE(BM_ReplyKind, users200, std::vector<std::string>{UsersLine(200)});
BENCHMARK_CAPTURE(BM_ReplyKind, call, std::vector<std::string>{kReplies[3], kReplies[4]});
BENCHMARK_CAPTURE(BM_ReplyKind, userstatus, std::vector<std::string>{kReplies[5], kReplies[6]});
BENCHMARK_CAPTURE(BM_ReplyKind, profile, std::vector<std::string>{kReplies[7], kReplies[8]});
BENCHMARK_CAPTURE(BM_ReplyKind, other, std::vector<std::string>{kReplies[9]});

backend::cZindoUser Filled() {
  backend::cZindoUser u;
  u.FullName = "Ann Lee | Sales";
  u.Handle = "ann.lee";
  u.Email = "ann@example.org";
  u.OnlineStatus = "Online";
  u.OnlineCode = 1;
  u.BirthDate = runtime::DateSerial(1980, 5, 17);
  u.City = "Oslo";
  u.Country = "Norway";
  u.Province = "Oslo";
  u.HomePage = "http://ann.example.org";
  u.Phone_Mobile = "+4790000001";
  u.Phone_Office = "+4722000001";
  u.Phone_Home = "+4722000002";
  u.Authorized = true;
  u.BuddyStatus = 3;
  u.DisplayName = "Annie";
  u.About = "Hello there\twith a tab";
  return u;
}

void BM_UserToString(benchmark::State& state) {
  const backend::cZindoUser u = Filled();
  for (auto _ : state) benchmark::DoNotOptimize(u.ToString());
}
BENCHMARK(BM_UserToString);

void BM_UserFromString(benchmark::State& state) {
  const std::string record = Filled().ToString();
  backend::cZindoUser u;
  for (auto _ : state) {
    u.FromString(record);
    benchmark::DoNotOptimize(u.Handle);
  }
}
BENCHMARK(BM_UserFromString);

}  // namespace

int main(int argc, char** argv) {
  const double kGoal = 1000000;
  std::vector<benchratio::Figure> figures = {{"BM_ReplyLines", "reply mix", benchratio::Figure::PerSecond, kGoal}};
  // users200 is one line of 200 handles, a measure of the list's size, not of lines: its own
  // rate is printed above and held to no lines-per-second goal.
  for (const char* kind : {"user", "users3", "call", "userstatus", "profile", "other"})
    figures.push_back({std::string("BM_ReplyKind/") + kind, std::string("reply lines: ") + kind,
                       benchratio::Figure::PerSecond, kGoal});
  return benchratio::Run(argc, argv, {}, figures);
}
