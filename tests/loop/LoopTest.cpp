#include "loop/Loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace loop;

TEST(Loop, TimersFireInOrderOnTheVirtualClock) {
  Loop l;
  l.UseVirtualClock(0);
  std::vector<int> fired;
  l.SetTimer(100, [&] { fired.push_back(100); });
  l.SetTimer(250, [&] { fired.push_back(250); });
  l.Advance(99);
  EXPECT_TRUE(fired.empty());
  l.Advance(401);
  // At 500 both are due: the earlier-created timer goes first.
  EXPECT_EQ(fired, (std::vector<int>{100, 100, 250, 100, 100, 100, 250}));
}

TEST(Loop, ATimerNeverReentersWhileItsHandlerRunsAModalWait) {
  Loop l;
  Loop::SetCurrent(&l);
  l.UseVirtualClock(0);
  int outer = 0, inner = 0, depthSeen = 0;
  bool answered = false;
  TimerId other = l.SetTimer(30, [&] { ++inner; });
  (void)other;
  l.SetTimer(100, [&] {
    ++outer;
    // A modal box: time passes inside it, the other timer keeps firing, this one does not.
    int steps = 0;
    l.SetIdleHook([&] {
      depthSeen = l.Depth();
      if (++steps > 10) {
        answered = true;
        return true;
      }
      l.Advance(100);
      return true;
    });
    l.RunUntil([&] { return answered; });
    l.SetIdleHook(nullptr);
  });
  l.Advance(100);
  EXPECT_EQ(outer, 1);
  EXPECT_GE(inner, 30);
  EXPECT_GE(depthSeen, 1);
  // The ticks that fell due during the modal wait (clock now 1100) are dropped, not caught up.
  l.Advance(99);
  EXPECT_EQ(outer, 1);
  l.Advance(1);
  EXPECT_EQ(outer, 2);
  Loop::SetCurrent(nullptr);
}

TEST(Loop, PostedCallsRunLaterInOrder) {
  Loop l;
  l.UseVirtualClock(0);
  std::vector<int> seen;
  l.Post([&] {
    seen.push_back(1);
    l.Post([&] { seen.push_back(3); });
  });
  l.Post([&] { seen.push_back(2); });
  EXPECT_TRUE(seen.empty());
  l.DoEvents();
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
  l.DoEvents();
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
}

TEST(Loop, UntrappedHandlerErrorsAreRecordedAndTheLoopGoesOn) {
  Loop l;
  l.UseVirtualClock(0);
  ClearUnhandledErrors();
  int after = 0;
  l.Post([] { runtime::Raise(9); });
  l.Post([&] { ++after; });
  l.DoEvents();
  EXPECT_EQ(after, 1);
  ASSERT_EQ(UnhandledErrors().size(), 1u);
  EXPECT_EQ(UnhandledErrors()[0].Number, 9);
  ClearUnhandledErrors();
}

TEST(Loop, ATurnEndsWhenControlIsBackInTheLoop) {
  Loop l;
  Loop::SetCurrent(&l);
  l.UseVirtualClock(0);
  ClearUnhandledErrors();
  std::vector<std::string> seen;
  auto note = [&seen](const std::string& what) { return [&seen, what] { seen.push_back(what); }; };
  using Seen = std::vector<std::string>;

  // Outside every handler no turn ends on its own.
  EXPECT_FALSE(AtTurnEnd(note("outside")));
  l.DoEvents();
  EXPECT_EQ(seen, Seen{});

  // After the handler, before the next one; also when the handler raises.
  l.Post([&] {
    EXPECT_TRUE(AtTurnEnd(note("end 1")));
    seen.push_back("handler 1");
  });
  l.Post([&] {
    AtTurnEnd(note("end 2"));
    runtime::Raise(9);
  });
  l.Post(note("handler 3"));
  l.DoEvents();
  EXPECT_EQ(seen, (Seen{"handler 1", "end 1", "end 2", "handler 3"}));

  // A handler that runs a loop of its own ends its turn there: in DoEvents, and in a modal wait
  // before it idles.
  seen.clear();
  l.SetTimer(10, [&] {
    AtTurnEnd(note("end before DoEvents returns"));
    l.DoEvents();
    seen.push_back("after DoEvents");
    AtTurnEnd(note("end before the modal idles"));
    bool answered = false;
    l.SetIdleHook([&] {
      seen.push_back("idle");
      return answered = true;
    });
    l.RunUntil([&] { return answered; });
    l.SetIdleHook(nullptr);
    seen.push_back("after the modal");
  });
  l.Advance(10);
  EXPECT_EQ(seen, (Seen{"end before DoEvents returns", "after DoEvents", "end before the modal idles", "idle",
                        "after the modal"}));
  ClearUnhandledErrors();
  Loop::SetCurrent(nullptr);
}
