/*
 * Runs timers, posted calls, fd watches and child exits one handler at a time on the calling
 * thread. Run, RunUntil, Advance and DoEvents all draw on the same step functions, and these send
 * each handler through Dispatch, which clears the error state and records run-time errors that
 * escape. A handler may start a nested loop, so the steps copy or detach what they work on before
 * calling out. Unhandled errors, the handler count and turn-end calls belong to the thread, not to
 * one Loop.
 */
#include "loop/Loop.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "runtime/Dates.h"
#include "runtime/Error.h"

namespace loop {

namespace {
thread_local Loop* tCurrent = nullptr;

std::vector<runtime::Error>& UnhandledSlot() {
  thread_local std::vector<runtime::Error> errors;
  return errors;
}

// Handlers of a loop running on this thread, and what waits for control to come back.
thread_local int tHandlers = 0;
thread_local std::vector<Callback> tTurnEnd;

// The list is swapped out first, so a call queued by one of these callbacks lands in a fresh list
// and cannot disturb the iteration.
void EndTurn() {
  if (tTurnEnd.empty()) return;
  std::vector<Callback> due;
  due.swap(tTurnEnd);
  for (auto& fn : due) {
    try {
      fn();
    } catch (const runtime::Error& e) {
      UnhandledSlot().push_back(e);
    }
  }
}

Millis RealMono() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
Millis RealWall() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Restores a value when the scope ends, also when an exception (the End hook) passes.
template <class T>
struct Restore {
  T& ref;
  T old;
  explicit Restore(T& r) : ref(r), old(r) {}
  ~Restore() { ref = old; }
};
}  // namespace

Loop::Loop() {
  // Non-blocking ends matter twice: Post never stalls on a full pipe, and the draining read in
  // PollFds stops once the pipe is empty. With -1 in both, the loop works without a wake pipe.
  if (pipe2(wakeFds_, O_CLOEXEC | O_NONBLOCK) != 0) wakeFds_[0] = wakeFds_[1] = -1;
}

Loop::~Loop() {
  // Current() then falls back to the thread's default loop instead of returning a destroyed one.
  if (tCurrent == this) tCurrent = nullptr;
  for (int fd : wakeFds_)
    if (fd >= 0) close(fd);
}

Loop& Loop::Current() {
  if (tCurrent) return *tCurrent;
  thread_local Loop threadLoop;
  return threadLoop;
}

void Loop::SetCurrent(Loop* loop) { tCurrent = loop; }

Millis Loop::Monotonic() const { return virtual_ ? virtualMono_ : RealMono(); }

Millis Loop::WallClock() const {
  return virtual_ ? virtualWallStart_ + virtualMono_ : RealWall();
}

void Loop::UseVirtualClock(Millis wallStart) {
  // Timers keep their distance to the present when the clock changes.
  Millis now = Monotonic();
  virtual_ = true;
  virtualWallStart_ = wallStart;
  virtualMono_ = 0;
  // A timer due at 5000 when the old clock reads 4700 becomes due at 300; an overdue one becomes
  // due at 0.
  for (auto& [id, t] : timers_) t->due = std::max<Millis>(0, t->due - now);
}

void Loop::Advance(Millis ms) {
  if (!virtual_) runtime::Raise(5, "Loop", "Advance needs the virtual clock");
  Millis target = virtualMono_ + std::max<Millis>(0, ms);
  // Each round drains everything ready, then jumps straight to the next due time. From 0,
  // Advance(250) with a 100 ms timer fires at 100 and 200 and ends at 250.
  for (;;) {
    while (RunPosted() || PollFds(0) || ReapChildren()) {
    }
    Millis due = NextDue();
    if (due < 0 || due > target) break;
    // A timer may already be overdue, and the clock must not step back to its due time.
    virtualMono_ = std::max(virtualMono_, due);
    FireDueTimers(virtualMono_);
  }
  virtualMono_ = std::max(virtualMono_, target);
  while (RunPosted() || PollFds(0) || ReapChildren()) {
  }
}

TimerId Loop::SetTimer(Millis interval, Callback fn) {
  auto t = std::make_shared<Timer>();
  // The catch-up arithmetic after a tick divides by the interval, so it must not be 0.
  t->interval = std::max<Millis>(1, interval);
  t->due = Monotonic() + t->interval;
  t->fn = std::move(fn);
  // Timers and watches draw on one counter that starts at 1, so 0 is never handed out as an id.
  TimerId id = nextId_++;
  timers_[id] = std::move(t);
  return id;
}

// A handler may kill its own timer: FireDueTimers holds a shared pointer to it and runs a copy of
// its function.
void Loop::KillTimer(TimerId id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  it->second->killed = true;
  timers_.erase(it);
}

bool Loop::TimerExists(TimerId id) const { return timers_.count(id) != 0; }

void Loop::Post(Callback fn) {
  posted_.push_back(std::move(fn));
  if (wakeFds_[1] >= 0) {
    char c = 1;
    // The result can be ignored: when the pipe is full it is already readable, and poll returns
    // anyway.
    [[maybe_unused]] auto n = write(wakeFds_[1], &c, 1);
  }
}

WatchId Loop::WatchFd(int fd, short events, std::function<void(short)> fn) {
  WatchId id = nextId_++;
  watches_[id] = std::make_shared<Watch>(Watch{fd, events, std::move(fn)});
  return id;
}

void Loop::UnwatchFd(WatchId id) { watches_.erase(id); }

void Loop::AdoptChild(pid_t pid, std::function<void(int)> fn) {
  children_.push_back(Child{pid, std::move(fn)});
}

void Loop::Dispatch(const Callback& fn) {
  EndTurn();  // a nested loop starts another handler
  struct InHandler {
    InHandler() { ++tHandlers; }
    ~InHandler() {
      // The count drops before the turn-end calls run, so after the outermost handler AtTurnEnd
      // refuses new ones. Being in a destructor, this also happens when an exception passes
      // through.
      --tHandlers;
      EndTurn();
    }
  } inHandler;
  runtime::Err().Clear();
  try {
    fn();
  } catch (const runtime::Error& e) {
    // An untrapped error ends that handler only; it is recorded, and the loop goes on.
    UnhandledSlot().push_back(e);
  }
  runtime::Err().Clear();
}

bool Loop::RunPosted() {
  if (posted_.empty()) return false;
  std::vector<Callback> batch;
  batch.swap(posted_);
  // Calls posted while the batch runs wait for the next pass. If one of them throws past the
  // loop (the End hook), the rest go back in front of the queue.
  std::size_t i = 0;
  try {
    for (; i < batch.size(); ++i) Dispatch(batch[i]);
  } catch (...) {
    // If the third of five calls throws, the fourth and fifth return to the queue ahead of
    // anything posted meanwhile; the thrower is not run again.
    posted_.insert(posted_.begin(), std::make_move_iterator(batch.begin() + i + 1),
                   std::make_move_iterator(batch.end()));
    throw;
  }
  return true;
}

bool Loop::PollFds(Millis waitMs) {
  EndTurn();  // the loop may wait here
  std::vector<pollfd> fds;
  // Runs parallel to fds, shifted by one when the wake pipe takes the first slot. The shared
  // pointers keep a watch alive if a handler removes it.
  std::vector<std::pair<WatchId, std::shared_ptr<Watch>>> owners;
  if (wakeFds_[0] >= 0) fds.push_back(pollfd{wakeFds_[0], POLLIN, 0});
  for (auto& [id, w] : watches_) {
    fds.push_back(pollfd{w->fd, w->events, 0});
    owners.emplace_back(id, w);
  }
  if (fds.empty()) return false;
  // poll takes an int, so long waits are capped at 2^30 ms, about 12 days; any negative wait means
  // no limit.
  int timeout = waitMs < 0 ? -1 : static_cast<int>(std::min<Millis>(waitMs, 1 << 30));
  int n = poll(fds.data(), fds.size(), timeout);
  if (n <= 0) return false;
  bool ran = false;
  std::size_t base = 0;
  if (wakeFds_[0] >= 0) {
    base = 1;
    if (fds[0].revents) {
      char buf[256];
      // Wake bytes only end the wait and do not count as work; the posted calls themselves run in
      // the next RunPosted.
      while (read(wakeFds_[0], buf, sizeof buf) > 0) {
      }
    }
  }
  for (std::size_t i = 0; i < owners.size(); ++i) {
    short rev = fds[base + i].revents;
    if (!rev) continue;
    auto& [id, w] = owners[i];
    if (!watches_.count(id)) continue;  // unwatched by an earlier handler of this pass
    auto fn = w->fn;
    Dispatch([&] { fn(rev); });
    ran = true;
  }
  return ran;
}

Millis Loop::NextDue() const {
  Millis best = -1;
  // Running timers are left out because FireDueTimers will not fire them; otherwise Advance would
  // keep finding the same due time and never finish.
  for (const auto& [id, t] : timers_)
    if (!t->running && (best < 0 || t->due < best)) best = t->due;
  return best;
}

bool Loop::FireDueTimers(Millis upTo) {
  // Fire in time order; a timer fires at most once per call.
  std::vector<std::pair<Millis, TimerId>> due;
  for (const auto& [id, t] : timers_)
    if (!t->running && t->due <= upTo) due.emplace_back(t->due, id);
  // Timers due at the same moment fire in id order, the oldest first.
  std::sort(due.begin(), due.end());
  bool ran = false;
  for (auto& [when, id] : due) {
    auto it = timers_.find(id);
    if (it == timers_.end()) continue;
    std::shared_ptr<Timer> t = it->second;
    // An earlier handler in this list may have run a nested loop that already fired this timer and
    // moved its due time on.
    if (t->running || t->due > upTo) continue;
    t->running = true;
    struct Done {
      Loop* self;
      std::shared_ptr<Timer> t;
      ~Done() {
        t->running = false;
        // Ticks that fell due while the handler ran are dropped, not queued.
        Millis now = self->Monotonic();
        t->due += t->interval;
        // With interval 100, due 1000 and the handler ending at 1350, due first becomes 1100, then
        // gains (250 / 100 + 1) * 100 = 300. The next tick is at 1400, still on the original grid.
        if (t->due <= now) t->due += ((now - t->due) / t->interval + 1) * t->interval;
      }
    } done{this, t};
    auto fn = t->fn;
    Dispatch(fn);
    ran = true;
  }
  return ran;
}

bool Loop::ReapChildren() {
  bool ran = false;
  for (std::size_t i = 0; i < children_.size();) {
    int status = 0;
    pid_t r = waitpid(children_[i].pid, &status, WNOHANG);
    // ECHILD means there is no such child left to wait for, so the entry is dropped rather than
    // polled forever.
    if (r == children_[i].pid || (r < 0 && errno == ECHILD)) {
      auto fn = std::move(children_[i].fn);
      // The entry goes before the callback runs, since that may adopt children or reap in a nested
      // loop. The index stays put because the next child moves into this slot.
      children_.erase(children_.begin() + static_cast<long>(i));
      if (fn) Dispatch([&] { fn(status); });
      ran = true;
    } else {
      ++i;
    }
  }
  return ran;
}

bool Loop::Pass(Millis waitMs) {
  bool ran = RunPosted();
  // Posted calls may have changed what is ready, so the poll that follows must not block.
  if (ran) waitMs = 0;
  if (!virtual_) {
    Millis due = NextDue();
    if (due >= 0) {
      // A timer due in 30 ms cuts an unlimited wait to 30. On the virtual clock this is skipped,
      // since real waiting brings no timer closer.
      Millis until = std::max<Millis>(0, due - RealMono());
      waitMs = waitMs < 0 ? until : std::min(waitMs, until);
    }
    // A child's exit does not wake poll, so it is looked for at least every 50 ms.
    if (!children_.empty()) waitMs = waitMs < 0 ? 50 : std::min<Millis>(waitMs, 50);
  }
  ran |= PollFds(waitMs);
  ran |= FireDueTimers(Monotonic());
  ran |= ReapChildren();
  return ran;
}

void Loop::Run() {
  // A Quit made before Run starts is forgotten.
  quit_ = false;
  Restore<int> depth(depth_);
  ++depth_;
  while (!quit_) {
    if (virtual_) {
      if (!Pass(0) && !(idleHook_ && idleHook_())) Pass(watches_.empty() ? 0 : 50);
    } else {
      Pass(-1);
    }
  }
}

void Loop::Quit() {
  quit_ = true;
  // The empty call makes the wake pipe readable, so a poll does not sleep on and Run gets to test
  // quit_.
  Post([] {});
}

void Loop::RunUntil(const std::function<bool()>& done) {
  Restore<int> depth(depth_);
  ++depth_;
  Millis idleSince = -1;
  while (!done()) {
    if (!virtual_) {
      Pass(-1);
      continue;
    }
    if (Pass(0)) {
      idleSince = -1;
      continue;
    }
    if (idleHook_ && idleHook_()) {
      idleSince = -1;
      continue;
    }
    // Idle on the virtual clock: only an fd can still bring something.
    if (watches_.empty() && children_.empty())
      runtime::Raise(5, "Loop", "modal wait on the virtual clock with nothing left to happen");
    // The 30 second limit is measured in real time, as the virtual clock stands still here. It
    // starts over whenever Pass or the idle hook does something.
    if (idleSince < 0) idleSince = RealMono();
    if (RealMono() - idleSince > 30000)
      runtime::Raise(5, "Loop", "modal wait on the virtual clock timed out");
    PollFds(50);
    ReapChildren();
  }
}

void Loop::DoEvents() {
  Restore<int> depth(depth_);
  ++depth_;
  // Each step runs once, so calls posted by these handlers wait for a later pass and a handler
  // that reposts itself cannot hold the caller here.
  RunPosted();
  PollFds(0);
  FireDueTimers(Monotonic());
  ReapChildren();
}

void DoEvents() { Loop::Current().DoEvents(); }

bool AtTurnEnd(Callback fn) {
  if (tHandlers == 0) return false;
  tTurnEnd.push_back(std::move(fn));
  return true;
}

const std::vector<runtime::Error>& UnhandledErrors() { return UnhandledSlot(); }
void ClearUnhandledErrors() { UnhandledSlot().clear(); }

}  // namespace loop

namespace {
// The run time's Now reads the loop clock, so a virtual clock moves it too.
const bool gWallClockInstalled = [] {
  // Installed during static initialisation. The loop is looked up on each call, so a later
  // SetCurrent or UseVirtualClock takes effect at once.
  runtime::SetWallClock([] { return loop::Loop::Current().WallClock(); });
  return true;
}();
}  // namespace
