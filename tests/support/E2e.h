#pragma once
// What the whole-system tests share: waiting on the real clock through the loop, and a
// zindo-sim process with a profile of the test's own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Handover.h"
#include "loop/Loop.h"
#include "support/TempHome.h"
#include "win32/Process.h"

namespace e2e {

// A bound for a broken build, not a timing.
inline constexpr int kWaitMs = 30000;

// Runs the loop in real time until cond holds or ms pass; cond's answer at the end.
inline bool WaitFor(const std::function<bool()>& cond, int ms = kWaitMs) {
  auto& l = loop::Current();
  bool late = false;
  auto tick = l.SetTimer(20, [] {});
  auto deadline = l.SetTimer(ms, [&] { late = true; });
  l.RunUntil([&] { return late || cond(); });
  l.KillTimer(tick);
  l.KillTimer(deadline);
  return cond();
}

// The folder of the built programs, as ctest hands it over.
inline std::string BuildBin() {
  const char* bin = std::getenv("ZINDO_BUILD_BIN");
  return bin ? bin : "";
}

// A command to the running zindo-sim, as `zindo-sim ctl` sends it.
inline zindosim::Reach Control(const std::string& line, std::vector<std::string>* out = nullptr) {
  std::vector<std::string> lines;
  zindosim::Reach r = zindosim::SendControl(line, lines);
  if (out) *out = std::move(lines);
  return r;
}

// zindo-sim started with the test's profile; it is asked to quit and reaped at the end.
class ZindoSim {
 public:
  // Starts it and waits until its control channel answers.
  bool Start(const std::string& bin, const testsupport::TempHome& home, std::string_view profile) {
    pid_ = win32::Spawn({bin + "/zindo-sim", "--profile", home.WriteFile("profile.txt", profile)});
    return WaitFor([] { return Control("friends") == zindosim::Reach::Ok; });
  }
  void Stop() {
    if (pid_ <= 0) return;
    Control("quit");
    WaitFor([this] { return win32::ChildExited(pid_); });
    pid_ = -1;
  }
  ~ZindoSim() { Stop(); }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

}  // namespace e2e
