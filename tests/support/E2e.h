#pragma once
// What the whole-system tests share: waiting on the real clock through the loop, and a
// zindo-sim process with a profile of the test's own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <signal.h>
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

// Every line a zindo-sim control command answers, one per line.
inline std::string ControlText(const std::string& line) {
  std::vector<std::string> out;
  Control(line, &out);
  std::string all;
  for (const auto& l : out) all += l + "\n";
  return all;
}

// The whole system on the test's home, set up as scripts/demo sets it up: zindo-sim with a
// profile, the back-end and the add-in registered, then outlook-sim with its sample store reading
// console lines from a pipe. Everything outlook-sim shows (its output and its errors) is the
// screen.
class Desktop {
 public:
  explicit Desktop(const testsupport::TempHome& home) : home_(home), bin_(BuildBin()) {}
  ~Desktop() {
    Quit();
    client_.Stop();
  }
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  // The client with the profile and the registrations; false when a step failed.
  bool Install(std::string_view profile) {
    if (bin_.empty() || !client_.Start(bin_, home_, profile)) return false;
    return RunToEnd({bin_ + "/ZindoOBE"}) == 0 && RunToEnd({bin_ + "/comreg", bin_ + "/libZindoOutlook.so"}) == 0;
  }
  // outlook-sim on the real clock: the back-end and the client answer in their own time.
  bool StartOutlook() {
    screen_ = home_ / ("outlook-sim." + std::to_string(++runs_) + ".out");
    outlook_ = SpawnWithPipe({bin_ + "/outlook-sim", "--real-clock"}, screen_, input_);
    return outlook_ > 0;
  }

  // Types the lines at the prompt and waits until outlook-sim has run them; gives what they
  // showed.
  std::string Type(const std::vector<std::string>& lines) {
    const std::string marker = "~~ typed " + std::to_string(++typed_) + " ~~";
    const std::size_t from = Screen().size();
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    text += "echo " + marker + "\n";
    if (input_ < 0 || ::write(input_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
      ADD_FAILURE() << "outlook-sim does not read";
      return {};
    }
    if (!WaitFor([&] { return Screen().find(marker, from) != std::string::npos; }))
      ADD_FAILURE() << "outlook-sim did not run: " << text << Screen().substr(from);
    std::string shown = Screen().substr(from);
    return shown.substr(0, shown.find(marker));
  }

  // Waits, bounded, until the screen since `from` holds the text.
  bool WaitScreen(std::string_view text, std::size_t from = 0) const {
    return WaitFor([&] { return Screen().find(text, from) != std::string::npos; });
  }
  // Waits, bounded, until the client has received a line holding the text.
  static bool WaitClient(std::string_view text, int ms = kWaitMs) {
    return WaitFor([&] { return ClientLog().find(text) != std::string::npos; }, ms);
  }
  // Types `dump <what>` until its answer holds the text (a person looking again).
  bool WaitShown(const std::string& what, std::string_view text) {
    return WaitFor([&] { return Type({"dump " + what}).find(text) != std::string::npos; });
  }

  // Asks outlook-sim to quit and waits for its end: its exit status, 128 + the signal that ended
  // it, -1 when it did not end.
  int Quit() {
    if (outlook_ <= 0) return status_;
    if (input_ >= 0) {
      (void)!::write(input_, "quit\n", 5);
      ::close(input_);
      input_ = -1;
    }
    int st = 0;
    bool ended = false;  // reaped once: the wait's last look must not ask again
    if (WaitFor([&] { return ended || (ended = ::waitpid(outlook_, &st, WNOHANG) == outlook_); })) {
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? 128 + WTERMSIG(st) : -1;
    } else {
      ::kill(outlook_, SIGKILL);
      ::waitpid(outlook_, nullptr, 0);
      status_ = -1;
    }
    outlook_ = -1;
    return status_;
  }

  std::string Screen() const { return screen_.empty() ? std::string() : testsupport::TempHome::ReadFile(screen_); }
  // What the client received, as `zindo-sim ctl log` shows it.
  static std::string ClientLog() { return ControlText("log"); }
  const std::string& bin() const { return bin_; }

 private:
  const testsupport::TempHome& home_;
  std::string bin_;
  ZindoSim client_;
  std::string screen_;
  pid_t outlook_ = -1;
  int input_ = -1;
  int runs_ = 0;
  int typed_ = 0;
  int status_ = -1;
};

}  // namespace e2e
