#include "Console.h"

#include <poll.h>
#include <unistd.h>

#include <cstdlib>

#include "forms/Driver.h"
#include "runtime/Error.h"
#include "runtime/Utf8.h"

namespace outlooksim {

CommandFeed::CommandFeed(OutlookSim& sim, loop::Loop& loop, std::ostream& out, bool interactive)
    : sim_(sim), loop_(loop), out_(out), interactive_(interactive) {
  sim_.SetInputAvailable([this] { return InputAvailable(); });
  std::weak_ptr<bool> alive = alive_;
  sim_.AddCommand(Command{"wait", "<ms> | until <condition> [within <ms>]",
                          "let time pass, or wait (bounded, default 10000 ms) until: connected | button <bar> <control> ... | form <name> | "
                          "no form <name> | box [<text>] | saved <folder> <label> | client <text> | text <text>",
                          2,
                          [this, alive](const std::vector<std::string>& w, const std::string& line) {
                            if (alive.expired()) runtime::Raise(5, "outlook-sim", "no console reads commands");
                            Wait(w, line);
                          },
                          ""});
  if (loop_.IsVirtual()) loop_.SetIdleHook([this] { return Idle(); });
  if (interactive_) {
    // What another program, a timer or a client event prints while the prompt waits starts on
    // a line of its own; the prompt then comes back below it.
    sim_.SetBeforeOutput([this, alive] {
      if (!atPrompt_) return;
      atPrompt_ = false;
      sim_.OutThrough("\n");
      loop_.Post([this, alive] {
        if (!alive.expired()) Ready();
      });
    });
    // Windows that open by themselves (the first run's settings, an incoming call's contact).
    if (!loop_.IsVirtual())
      screenTimer_ = loop_.SetTimer(kScreenPollMs, [this, alive] {
        if (!alive.expired()) Ready();
      });
  }
}

CommandFeed::~CommandFeed() {
  *alive_ = false;
  if (screenTimer_) loop_.KillTimer(screenTimer_);
  if (interactive_) sim_.SetBeforeOutput(nullptr);
  if (until_ && until_->timer) loop_.KillTimer(until_->timer);
  sim_.SetInputAvailable(nullptr);
  if (loop_.IsVirtual()) loop_.SetIdleHook(nullptr);
  if (watch_) loop_.UnwatchFd(watch_);
}

void CommandFeed::Add(std::string line) {
  atPrompt_ = false;
  queue_.push_back(std::move(line));
  Schedule();
}

void CommandFeed::Watch(int fd) {
  fd_ = fd;
  watch_ = loop_.WatchFd(fd, POLLIN, [this](short) { Read(); });
}

void CommandFeed::Read() {
  char buf[4096];
  ssize_t n = read(fd_, buf, sizeof buf);
  if (n <= 0) {
    loop_.UnwatchFd(watch_);
    watch_ = 0;
    if (!partial_.empty()) queue_.push_back(std::move(partial_));
    partial_.clear();
    EndOfInput();
    return;
  }
  atPrompt_ = false;  // the person typed a line
  partial_.append(buf, static_cast<std::size_t>(n));
  std::size_t nl;
  while ((nl = partial_.find('\n')) != std::string::npos) {
    std::string line = partial_.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    partial_.erase(0, nl + 1);
    queue_.push_back(std::move(line));
  }
  Schedule();
}

void CommandFeed::EndOfInput() {
  eof_ = true;
  Schedule();
}

void CommandFeed::Schedule() {
  if (paused_) return;
  if (!queue_.empty()) {
    // On the virtual clock the next line runs when the loop is idle (idle hook); on the real
    // clock it is posted, and steps back once behind what was posted meanwhile.
    if (loop_.IsVirtual() || posted_) return;
    PostBehind([this] { Step(); });
    return;
  }
  // The end of the input ends the host once what the last command posted has run.
  if (eof_ && running_ == 0 && !ended_ && !loop_.IsVirtual() && !posted_) {
    PostBehind([this] { EndIfDone(); });
  }
}

void CommandFeed::PostBehind(std::function<void()> fn) {
  posted_ = true;
  std::weak_ptr<bool> alive = alive_;
  loop_.Post([this, alive, fn] {
    if (alive.expired()) return;
    loop_.Post([this, alive, fn] {
      if (alive.expired()) return;
      posted_ = false;
      fn();
    });
  });
}

void CommandFeed::EndIfDone() {
  if (eof_ && queue_.empty() && running_ == 0 && !paused_ && !ended_) {
    ended_ = true;
    sim_.RequestQuit();
  } else {
    Schedule();
  }
}

bool CommandFeed::Idle() {
  if (until_) return StepUntil();
  if (paused_) return false;
  if (!queue_.empty()) {
    Step();
    return true;
  }
  if (eof_ && running_ == 0 && !ended_) {
    EndIfDone();
    return true;
  }
  Ready();
  return false;
}

void CommandFeed::Step() {
  if (queue_.empty() || paused_) return;
  if (sim_.QuitRequested()) {
    queue_.clear();  // the host is ending: the rest of the script has nothing to act on
    return;
  }
  std::string line = queue_.front();
  queue_.pop_front();
  ++running_;
  // The next line may run inside this one: a box or a modal form it opens waits for it.
  if (!paused_) Schedule();
  if (interactive_) {
    // Runs inside that wait, if the line opens one: the person sees the window and the prompt.
    std::weak_ptr<bool> alive = alive_;
    loop_.Post([this, alive, depth = running_] {
      if (!alive.expired() && running_ == depth) Ready();
    });
  }
  sim_.Execute(line);
  --running_;
  Ready();
  Schedule();
}

void CommandFeed::Wait(const std::vector<std::string>& words, const std::string& line) {
  if (words.size() > 1 && runtime::FoldCase(words[1]) == "until") return WaitUntil(words, line);
  char* end = nullptr;
  long ms = words.size() == 2 ? std::strtol(words[1].c_str(), &end, 10) : -1;
  if (ms < 0 || !end || *end) runtime::Raise(5, "outlook-sim", "wait needs a number of milliseconds");
  if (loop_.IsVirtual()) {
    paused_ = true;
    loop_.Advance(ms);
    paused_ = false;
  } else if (ms > 0) {
    paused_ = true;
    std::weak_ptr<bool> alive = alive_;
    auto id = std::make_shared<loop::TimerId>(0);
    *id = loop_.SetTimer(ms, [this, alive, id] {
      if (alive.expired()) return;
      loop_.KillTimer(*id);
      paused_ = false;
      Ready();
      Schedule();
    });
  }
}

void CommandFeed::WaitUntil(const std::vector<std::string>& words, const std::string& line) {
  std::vector<std::string> condition(words.begin() + 2, words.end());
  long within = kDefaultWithinMs;
  if (condition.size() >= 2 && runtime::FoldCase(condition[condition.size() - 2]) == "within") {
    char* end = nullptr;
    within = std::strtol(condition.back().c_str(), &end, 10);
    if (within < 0 || !end || *end) runtime::Raise(5, "outlook-sim", "within needs a number of milliseconds");
    condition.resize(condition.size() - 2);
  }
  auto until = std::make_shared<Until>();
  until->holds = sim_.Condition(condition, until->what);
  if (until->holds()) return;
  until->line = line;
  until->within = within;
  until->deadline = loop_.Monotonic() + within;
  until_ = until;
  paused_ = true;
  if (loop_.IsVirtual()) return;  // the idle hook moves time and checks
  std::weak_ptr<bool> alive = alive_;
  until->timer = loop_.SetTimer(kUntilPollMs, [this, alive] {
    if (!alive.expired()) CheckUntil();
  });
}

bool CommandFeed::CheckUntil() {
  if (!until_) return false;
  auto until = until_;
  bool held = until->holds();
  if (!held && loop_.Monotonic() < until->deadline && !sim_.QuitRequested()) return false;
  if (until->timer) loop_.KillTimer(until->timer);
  until_.reset();
  paused_ = false;
  if (!held && !sim_.QuitRequested())
    sim_.Fail("\"" + until->line + "\": " + until->what + " did not come within " + std::to_string(until->within) + " ms");
  Ready();
  Schedule();
  return true;
}

bool CommandFeed::StepUntil() {
  if (CheckUntil()) return true;
  // Every other idle moment the loop waits for the sockets in real time, so the other programs
  // can answer while the virtual clock moves.
  until_->turn = !until_->turn;
  if (until_->turn) return false;
  loop_.Advance(kUntilStepMs);
  return true;
}

void CommandFeed::ShowScreen() {
  if (sim_.Exited() || sim_.QuitRequested()) return;
  // What changed on the screen, as a person would notice it.
  std::string now = sim_.Dump("windows");
  if (!forms::driver::ShownForms().empty()) now += sim_.Dump("forms");
  if (now != screen_) {
    out_ << now;
    screen_ = now;
  }
}

void CommandFeed::Ready() {
  if (!interactive_ || paused_ || !queue_.empty() || ended_) return;
  ShowScreen();
  Prompt();
}

void CommandFeed::Prompt() {
  if (!interactive_ || atPrompt_ || sim_.QuitRequested() || sim_.Exited()) return;
  out_ << "outlook> " << std::flush;
  atPrompt_ = true;
}

}  // namespace outlooksim
