#pragma once
// The one-thread message loop of every program: timers that never re-enter their handler,
// posted calls, fd watches, modal nesting and DoEvents, child processes reaped, and a clock
// that tests replace by a virtual one. Handlers start with a clear error state; a run-time
// error that leaves a handler is dropped here.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "runtime/Error.h"

namespace loop {

using Millis = std::int64_t;
using Callback = std::function<void()>;
using TimerId = std::uint64_t;
using WatchId = std::uint64_t;

class Loop {
 public:
  Loop();
  ~Loop();
  Loop(const Loop&) = delete;
  Loop& operator=(const Loop&) = delete;

  // The thread's loop: the one set by SetCurrent, else a default loop of the thread.
  static Loop& Current();
  static void SetCurrent(Loop* loop);  // nullptr: back to the thread's default loop

  // Clock. Monotonic() drives the timers; WallClock() is ms since 1970-01-01 UTC.
  Millis Monotonic() const;
  Millis WallClock() const;
  // From now on time moves only through Advance; the wall clock starts at wallStart.
  void UseVirtualClock(Millis wallStart);
  bool IsVirtual() const { return virtual_; }
  // Virtual clock: moves time forward, firing every due timer in time order, running posted
  // calls and ready fds between them. Raises 5 on a real clock.
  void Advance(Millis ms);

  // A periodic timer (interval at least 1 ms). A timer whose handler is still running (a modal
  // box inside it) is skipped until the handler returns; it never re-enters.
  TimerId SetTimer(Millis interval, Callback fn);
  void KillTimer(TimerId id);
  bool TimerExists(TimerId id) const;

  // Runs fn later from the loop, in the order posted; never inside the caller.
  void Post(Callback fn);

  // Calls fn(revents) whenever poll reports the events on fd.
  WatchId WatchFd(int fd, short events, std::function<void(short revents)> fn);
  void UnwatchFd(WatchId id);

  // Reaps the child when it exits and calls fn with its wait status.
  void AdoptChild(pid_t pid, std::function<void(int status)> fn = {});

  // Dispatches until Quit().
  void Run();
  void Quit();
  bool QuitRequested() const { return quit_; }

  // A modal nesting: dispatches timers, posted calls and fds until done() is true. Under the
  // virtual clock an idle wait first asks the idle hook (tests answer boxes or move time
  // there); without one it waits for fds in real time, and raises 5 when nothing can happen.
  void RunUntil(const std::function<bool()>& done);
  int Depth() const { return depth_; }
  // Handles what is ready now and returns, without waiting.
  void DoEvents();
  // The hook returns true when it did something.
  void SetIdleHook(std::function<bool()> hook) { idleHook_ = std::move(hook); }

 private:
  struct Timer {
    Millis interval;
    Millis due;
    Callback fn;
    bool running = false;
    bool killed = false;
  };
  struct Watch {
    int fd;
    short events;
    std::function<void(short)> fn;
  };
  struct Child {
    pid_t pid;
    std::function<void(int)> fn;
  };

  // One pass: posted calls, ready fds (waiting at most waitMs real time), due timers, children.
  // Returns true when anything ran.
  bool Pass(Millis waitMs);
  bool RunPosted();
  bool PollFds(Millis waitMs);
  bool FireDueTimers(Millis upTo);
  bool ReapChildren();
  Millis NextDue() const;  // -1 when no timer can fire
  static void Dispatch(const Callback& fn);

  bool virtual_ = false;
  Millis virtualMono_ = 0;
  Millis virtualWallStart_ = 0;
  Millis monoBase_ = 0;
  bool quit_ = false;
  int depth_ = 0;
  TimerId nextId_ = 1;
  std::map<TimerId, std::shared_ptr<Timer>> timers_;
  std::vector<Callback> posted_;
  std::map<WatchId, std::shared_ptr<Watch>> watches_;
  std::vector<Child> children_;
  std::function<bool()> idleHook_;
  int wakeFds_[2] = {-1, -1};
};

// Shorthands for the current loop.
inline Loop& Current() { return Loop::Current(); }
void DoEvents();

// Runs fn once control is back in the loop: when the handler now running (tick, posted call,
// fd, child) returns, or sooner, when it runs a loop of its own (DoEvents, a modal wait) that
// starts another handler or waits. Returns false, keeping nothing, when no handler of a loop
// of this thread is running: then no turn ends on its own.
bool AtTurnEnd(Callback fn);

// Run-time errors that escaped a handler the loop ran (tick, posted call, fd, child) on this
// thread, in order. Tests fail on them.
const std::vector<runtime::Error>& UnhandledErrors();
void ClearUnhandledErrors();

}  // namespace loop
