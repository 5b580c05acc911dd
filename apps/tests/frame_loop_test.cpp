/*
 * Checks the arithmetic that decides when the next frame starts, on made-up time points, so no
 * test sleeps or depends on the machine's speed. Without vsync the next frame is due one period
 * after this one was due, or at once if the work ended later than that; with vsync it is due as
 * soon as the work is done.
 */
#include "apps/frame_loop.h"

#include <gtest/gtest.h>

namespace korvane_app {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

const FrameClock::duration kFramePeriod = frame_period(60);

TEST(FrameLoopTest, NextFrameIsDueAPeriodAfterThisOneWasDue) {
  const FrameClock::time_point due{milliseconds(100)};
  struct Case {
    const char* what;
    FrameClock::duration work;
    bool vsync;
    FrameClock::time_point next;
  };
  // With due at 100 ms and a period of about 16.67 ms, the four cases give 116.67, 116.67, 125 and
  // 105 ms.
  const Case cases[] = {
      {"a quick frame waits out its period", milliseconds(5), false, due + kFramePeriod},
      {"a frame of exactly one period goes on at once", kFramePeriod, false, due + kFramePeriod},
      {"a late frame is followed at once", milliseconds(25), false, due + milliseconds(25)},
      {"vsync waited in the swap already", milliseconds(5), true, due + milliseconds(5)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(next_frame_due(due, due + c.work, c.vsync), c.next) << c.what;
}

TEST(FrameLoopTest, LateWakeUpsDoNotSlowTheRateDown) {
  // Each frame wakes 0.3 ms after it was due and works 5 ms: a second still holds 60 frames.
  FrameClock::time_point due{};
  for (int frame = 0; frame < 60; ++frame) {
    const FrameClock::time_point woke = due + microseconds(300);
    // Counting from the due time and not from the wake-up keeps the 0.3 ms out of the sum;
    // otherwise 60 frames would drift by 18 ms.
    due = next_frame_due(due, woke + milliseconds(5), false);
  }
  EXPECT_EQ(due, FrameClock::time_point{} + 60 * kFramePeriod);
}

TEST(FrameLoopTest, AfterALateFrameThePaceStartsAgainFromIt) {
  FrameClock::time_point due{};
  due = next_frame_due(due, due + milliseconds(40), false);  // a hitch: 40 ms of work
  const FrameClock::time_point after_hitch = due;
  due = next_frame_due(due, due + milliseconds(2), false);  // no burst to catch up
  // The hitch moves the due time to 40 ms, and the next follows at about 56.67 ms. The frames
  // missed meanwhile are not made up.
  EXPECT_EQ(due, after_hitch + kFramePeriod);
}

TEST(FrameLoopTest, TheCapSetsThePeriod) {
  EXPECT_NEAR(std::chrono::duration<double>(frame_period(30)).count(), 1.0 / 30, 1e-9);
  EXPECT_EQ(frame_period(0), FrameClock::duration::zero()) << "no cap";
  const FrameClock::time_point due{milliseconds(100)};
  const FrameClock::time_point done = due + milliseconds(5);
  EXPECT_EQ(next_frame_due(due, done, false, frame_period(30)), due + frame_period(30));
  // A zero period puts the due time at 100 ms, already behind the 105 ms when the work ended, so
  // the later of the two wins.
  EXPECT_EQ(next_frame_due(due, done, false, frame_period(0)), done) << "uncapped: at once";

  eng::SceneTree tree;
  EXPECT_EQ(tree.get_max_fps(), 60);
  tree.set_max_fps(-5);
  // A negative cap is stored as 0, the value that frame_period takes as no cap.
  EXPECT_EQ(tree.get_max_fps(), 0);
}

}  // namespace
}  // namespace korvane_app
