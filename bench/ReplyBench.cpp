// The back-end's handling of the client's reply lines, and the user record's text form.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "backend/Program.h"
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

void BM_ReplyLines(benchmark::State& state) {
  ConnectedBackEnd be;
  for (auto _ : state) {
    for (const auto& line : kReplies) be.comm->objZindo_Result(line);
    benchmark::DoNotOptimize(be.comm->OnlineStatus);
    // The tick sends what the replies queued, so the queue does not grow across iterations.
    state.PauseTiming();
    be.loop.Advance(100);
    state.ResumeTiming();
  }
  state.counters["boxes"] = static_cast<double>(forms::ShownBoxes().size());
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kReplies.size()));
}
BENCHMARK(BM_ReplyLines);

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

BENCHMARK_MAIN();
