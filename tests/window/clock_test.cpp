// The window's clock: the machine's 70.086 Hz time on the real clock, never waking a tick
// early, with a long-late wake counted as a pause.
#include "hosts/window/clock.h"

#include <gtest/gtest.h>

namespace {

using window::RealClock;

TEST(WindowClock, AWakeAtTheRealTimeOfAnInstantFindsTheMachineThere) {
  const RealClock clock{1'000'000'000, 250'000'000};
  for (pc::Ticks t :
       {pc::Ticks{0}, pc::Ticks{1}, pc::Frames(1), pc::Frames(70) + 17, pc::Ms(123'456) + 5}) {
    const int64_t at = window::RealTime(clock, t);
    EXPECT_GE(window::MachineTime(clock, at), t) << "tick " << t;
    EXPECT_LT(window::MachineTime(clock, at - 2), t + 1) << "not much later: tick " << t;
  }
  EXPECT_EQ(window::MachineTime(clock, int64_t{2'250'000'000}), pc::kTicksPerSecond);
  EXPECT_EQ(window::MachineTime(clock, 0), 0) << "never before the start";
}

TEST(WindowClock, OnlyALongLateWakeIsAPause) {
  RealClock clock{0, 0};
  window::CountWake(clock, 1'000'000, 1'000'000 + window::kMaxLateNanos);
  EXPECT_EQ(clock.pausedNanos, 0) << "a slow frame is still the machine's time";
  window::CountWake(clock, 2'000'000'000, 7'000'000'000);
  EXPECT_EQ(clock.pausedNanos, 5'000'000'000);
  EXPECT_EQ(window::MachineTime(clock, 7'000'000'000), pc::NanosToTicks(2'000'000'000))
      << "the machine goes on from where it stood";
}

}  // namespace
