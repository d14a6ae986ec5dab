/*
 * Runs each back-end test as if in a new process: SetUp resets the globals and installs the loop,
 * the box responder and the client, and TearDown removes them after the back-end objects are
 * released. A test takes an object from NewComm or Connected, calls it, and moves the clock with
 * Tick or Settle so that queued work runs. It then checks the command lines the client received
 * and the events the log kept.
 */
#pragma once
// A back-end on the virtual clock against the in-process client, with scripted boxes and a
// recorder of the events it raises.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../support/TempHome.h"
#include "backend/Program.h"
#include "backend/Testing.h"
#include "backend/ZindoComm.h"
#include "backend/modErroHandling.h"
#include "backend/modGlobals.h"
#include "backend/modOutlookCode.h"
#include "common/modScriptingReplacements.h"
#include "forms/MsgBox.h"
#include "loop/Loop.h"
#include "runtime/App.h"
#include "runtime/Classes.h"
#include "runtime/Convert.h"
#include "runtime/Error.h"
#include "runtime/Strings.h"
#include "win32/Files.h"
#include "zindoapi/FakeClient.h"

namespace backendtest {

using backend::testing::Inside;
using runtime::Variant;

// 2026-03-02 09:00:00 UTC.
inline constexpr loop::Millis kWallStart = 1772442000000;

struct RaisedEvent {
  std::string name;
  std::vector<Variant> args;
};

class EventLog {
 public:
  void Watch(const std::shared_ptr<backend::ZindoComm>& comm) {
    // The handler captures this log by address, so the log must stay in place while the connection
    // is held.
    connection_ = comm->Advise([this](std::string_view event, std::vector<Variant>& args) {
      // Name and arguments are copied, since both belong to the caller. The record is stored
      // before onEvent runs, so the hook already finds it in events.
      events.push_back({std::string(event), args});
      if (onEvent) onEvent(events.back());
    });
  }
  int Count(std::string_view name) const {
    return static_cast<int>(std::count_if(events.begin(), events.end(), [&](const RaisedEvent& e) { return e.name == name; }));
  }
  // Searches from the newest event back and gives null when none has the name. The pointer leads
  // into events, so a later event or Clear can invalidate it.
  const RaisedEvent* Last(std::string_view name) const {
    for (auto it = events.rbegin(); it != events.rend(); ++it)
      if (it->name == name) return &*it;
    return nullptr;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(e.name);
    return out;
  }
  void Clear() { events.clear(); }

  std::vector<RaisedEvent> events;
  std::function<void(const RaisedEvent&)> onEvent;

 private:
  runtime::Connection connection_;
};

// A friend of the own user with the details the client keeps.
inline zindoapi::UserRecord Friend(const std::string& handle, const std::string& fullName,
                                   std::vector<std::string> emails = {}) {
  zindoapi::UserRecord u;
  u.handle = handle;
  u.details = {{"FULLNAME", fullName}, {"BUDDYSTATUS", "3"}, {"ISAUTHORIZED", "TRUE"},
               {"DISPLAYNAME", ""},    {"ONLINESTATUS", "ONLINE"}, {"BIRTHDAY", "1980-05-17"},
               {"COUNTRY", "Norway"},  {"CITY", "Oslo"}};
  u.emails = std::move(emails);
  return u;
}

class BackendTest : public ::testing::Test {
 public:
  static zindoapi::Profile DefaultProfile() {
    zindoapi::Profile p;
    p.name = "me";
    p.status = "ONLINE";
    return p;
  }

 protected:
  void SetUp() override {
    loop::Loop::SetCurrent(&loop);
    loop.UseVirtualClock(kWallStart);
    backend::ResetProcessState();
    backend::modErroHandling::ResetForTests();
    backend::modOutlookCode::ResetForTests();
    modScriptingReplacements::detail::ResetTempPathCache();
    backend::ConfigureProgram();
    runtime::App::SetPrevInstance(false);
    runtime::App::SetPath(home.path());
    // An End in the back-end now throws EndRequested instead of stopping the test program, so
    // tests can expect it and ReleaseAll can catch it.
    runtime::UseThrowingEndHook();
    boxes = std::make_shared<forms::ScriptedResponder>();
    forms::SetResponder(boxes);
    forms::ClearShownBoxes();
    UseClient(DefaultProfile());
  }

  void TearDown() override {
    // Comes first, while the loop, the client and the End hook are still in place for whatever the
    // release queues.
    ReleaseAll();
    backend::ResetProcessState();
    runtime::SetEndHook({});
    forms::SetResponder(nullptr);
    win32::ClearFileFaults();
    client.reset();
    loop::Loop::SetCurrent(nullptr);
  }

  void UseClient(zindoapi::Profile profile) {
    // The old client is uninstalled before the next one is installed, so a test can call this
    // again after SetUp to start from another profile.
    if (client) client->Uninstall();
    client = std::make_unique<zindoapi::FakeClient>(std::move(profile));
    client->Install();
  }

  std::shared_ptr<backend::ZindoComm> NewComm() {
    auto comm = backend::ZindoComm::Create();
    comms.push_back(comm);
    return comm;
  }

  // A connected object: connect queued, the attach and its status events handled.
  std::shared_ptr<backend::ZindoComm> Connected() {
    auto comm = NewComm();
    // Watching starts before Connect so that the events of the attach are logged too.
    events.Watch(comm);
    comm->Connect();
    Tick();
    EXPECT_TRUE(comm->Connected());
    return comm;
  }

  // One tick is 100 ms of virtual time, so Tick(2) advances 200 ms in one step.
  void Tick(int n = 1) { loop.Advance(100 * n); }
  // Runs what is already due without moving the clock.
  void Settle() { loop.Advance(0); }

  // Releases every object the test holds; the last release ends the process (the End hook).
  void ReleaseAll() {
    comms.clear();
    try {
      loop.Advance(0);
    } catch (const runtime::EndRequested&) {
    }
  }

  // The public lines the client received that begin with prefix.
  std::vector<std::string> Sent(std::string_view prefix = {}) const {
    // An empty prefix matches every line; a line shorter than the prefix never matches.
    std::vector<std::string> out;
    for (const auto& line : client->Commands())
      if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
    return out;
  }
  int SentCount(std::string_view prefix) const { return static_cast<int>(Sent(prefix).size()); }

  testsupport::TempHome home;
  loop::Loop loop;
  std::unique_ptr<zindoapi::FakeClient> client;
  std::shared_ptr<forms::ScriptedResponder> boxes;
  std::vector<std::shared_ptr<backend::ZindoComm>> comms;
  EventLog events;
};

}  // namespace backendtest
