#pragma once
// Shared pieces of the library's tests: a private ZINDO_HOME, a virtual-clock loop, and a
// recorder of every event of a ZindoAPI object.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "loop/Loop.h"
#include "runtime/Signal.h"
#include "zindoapi/ZindoApi.h"
#include "support/TempHome.h"

namespace zindotest {

using TempHome = testsupport::TempHome;

struct VirtualLoop {
  VirtualLoop() {
    loop::Loop::SetCurrent(&lp);
    lp.UseVirtualClock(1'700'000'000'000);
  }
  ~VirtualLoop() { loop::Loop::SetCurrent(nullptr); }
  loop::Loop lp;
};

// Every event as one text, in the order raised: "api 0", "conn 0", "result USERS a",
// "call 1001 5", "online bob 1", "error 1 Unknown command".
class Recorder {
 public:
  explicit Recorder(zindoapi::ZindoAPI& api) {
    keep_.push_back(api.APIStatusChanged.Connect([this](long s) { Add("api " + std::to_string(s)); }));
    keep_.push_back(api.CallStatusChanged.Connect([this](zindoapi::ZindoCallPtr c, long s) {
      calls.push_back(c);
      Add("call " + std::to_string(c->Id()) + " " + std::to_string(s));
    }));
    keep_.push_back(
        api.ConnectionStatusChanged.Connect([this](long s) { Add("conn " + std::to_string(s)); }));
    keep_.push_back(api.Error.Connect(
        [this](long n, std::string d) { Add("error " + std::to_string(n) + " " + d); }));
    keep_.push_back(api.OnlineStatusChanged.Connect([this](zindoapi::ZindoUserPtr u, long c) {
      users.push_back(u);
      Add("online " + u->Handle() + " " + std::to_string(c));
    }));
    keep_.push_back(api.Result.Connect([this](std::string t) { Add("result " + t); }));
  }
  std::vector<std::string> Take() {
    auto out = std::move(events);
    events.clear();
    return out;
  }
  std::vector<std::string> events;
  std::vector<zindoapi::ZindoCallPtr> calls;
  std::vector<zindoapi::ZindoUserPtr> users;

 private:
  void Add(std::string e) { events.push_back(std::move(e)); }
  std::vector<runtime::Connection> keep_;
};

}  // namespace zindotest
