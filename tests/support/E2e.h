#pragma once
// What the whole-system tests share: waiting on the real clock through the loop, and a
// zindo-sim process with a profile of the test's own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Handover.h"
#include "loop/Loop.h"
#include "support/TempHome.h"
#include "win32/Folders.h"
#include "win32/Process.h"

extern char** environ;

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

// The exit status of a program run to its end, -1 when it did not end normally in time.
inline int RunToEnd(const std::vector<std::string>& argv) {
  pid_t pid = win32::Spawn(argv);
  int status = -1;
  EXPECT_TRUE(WaitFor([&] { return win32::ChildExited(pid, &status); })) << argv[0];
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A program reading its commands from a pipe and writing what it shows to screenPath; gives
// its pid and the pipe's writing end, or -1s when it could not be started.
inline pid_t SpawnWithPipe(const std::vector<std::string>& argv, const std::string& screenPath,
                           int& input) {
  input = -1;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, screenPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<std::string> args = argv;
  std::vector<char*> cargv;
  for (auto& a : args) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, cargv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[0]);
  if (rc != 0) {
    ::close(fds[1]);
    return -1;
  }
  input = fds[1];
  return pid;
}

// True while a ZindoOBE process holds its instance lock.
inline bool BackEndRunning() {
  int fd = ::open((win32::RuntimeFolder() + "ZindoOBE.lock").c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  ::close(fd);
  return held;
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
