#pragma once
// Feeds the host its commands, one line at a time, from a person at a terminal or from a
// script (a file or a pipe). Commands run from the loop once what earlier commands posted has
// run, so a command that opens a box or a modal form waits there while the next lines (the
// answer) run inside that wait. "wait <ms>" lets time pass: on the virtual clock at once, else
// in real time. "wait until <condition>" holds the next lines until the condition holds or its
// bound passes (a failure): on the virtual clock the feed moves time in small steps and lets the
// loop wait for the sockets in real time between them, so other programs answer meanwhile. At a
// terminal the prompt shows whenever the host waits for the person, inside a modal window or box
// too, and what comes while it waits is drawn on lines of its own. The feed must be made after
// the loop's clock is chosen.
#include <deque>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "SimHost.h"
#include "loop/Loop.h"

namespace outlooksim {

class CommandFeed {
 public:
  CommandFeed(OutlookSim& sim, loop::Loop& loop, std::ostream& out, bool interactive);
  ~CommandFeed();
  CommandFeed(const CommandFeed&) = delete;
  CommandFeed& operator=(const CommandFeed&) = delete;

  void Add(std::string line);
  // Reads lines from the fd as they arrive; its end is the end of the input.
  void Watch(int fd);
  void EndOfInput();
  // Lines are queued, a wait runs, or the input is still open.
  bool InputAvailable() const { return !queue_.empty() || paused_ || !eof_; }
  // Waiting for the person (nothing queued, no wait running, at most a modal window or box that
  // a command opened): what changed on the screen, then the prompt.
  void Ready();

 private:
  void Schedule();
  bool Idle();
  void EndIfDone();
  // Runs fn from the loop once the calls posted before it have run, and those they post.
  void PostBehind(std::function<void()> fn);
  void Step();
  void Wait(const std::vector<std::string>& words, const std::string& line);
  void WaitUntil(const std::vector<std::string>& words, const std::string& line);
  // Ends the wait when its condition holds or its bound passed (true), from a poll or idle.
  bool CheckUntil();
  bool StepUntil();
  void Read();
  void ShowScreen();
  void Prompt();

  static constexpr long kDefaultWithinMs = 10000;
  static constexpr long kUntilStepMs = 50;  // virtual time per step
  static constexpr long kUntilPollMs = 20;  // real clock: how often the condition is checked
  static constexpr long kScreenPollMs = 100;  // at a terminal: how often the screen is looked at
  struct Until {
    std::function<bool()> holds;
    std::string what, line;
    long within = 0;
    loop::Millis deadline = 0;
    loop::TimerId timer = 0;
    bool turn = false;
  };

  OutlookSim& sim_;
  loop::Loop& loop_;
  std::ostream& out_;
  bool interactive_;
  std::deque<std::string> queue_;
  bool posted_ = false;
  bool paused_ = false;
  bool eof_ = false;
  bool ended_ = false;
  int running_ = 0;
  int fd_ = -1;
  loop::WatchId watch_ = 0;
  std::shared_ptr<Until> until_;
  std::string partial_;
  std::string screen_;
  bool atPrompt_ = false;  // the prompt ends the last line and nobody typed since
  loop::TimerId screenTimer_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace outlooksim
