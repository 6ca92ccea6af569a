// The real-time clock of the pixel hosts: the machine's 70.086 Hz time on the real clock, never
// waking a tick early, with a long-late wake counted as a pause.
#include "hosts/realtime/clock.h"

#include <gtest/gtest.h>

namespace {

using realtime::RealClock;

// RealTime and MachineTime have to agree on rounding: a sleep until RealTime(t) that read back as
// t - 1 would find its deadline not reached yet. The instants lie on frame edges and off them,
// since an error of one tick shows only at some values.
TEST(RealClock, AWakeAtTheRealTimeOfAnInstantFindsTheMachineThere) {
  const RealClock clock{1'000'000'000, 250'000'000};
  for (pc::Ticks t :
       {pc::Ticks{0}, pc::Ticks{1}, pc::Frames(1), pc::Frames(70) + 17, pc::Ms(123'456) + 5}) {
    const int64_t at = realtime::RealTime(clock, t);
    EXPECT_GE(realtime::MachineTime(clock, at), t) << "tick " << t;
    // The other side of the bound: two nanoseconds sooner the machine is at t at the latest, so
    // the wake asked for isn't padded.
    EXPECT_LT(realtime::MachineTime(clock, at - 2), t + 1) << "not much later: tick " << t;
  }
  // 2.25 s on the host, less the 1 s start and the 0.25 s already paused, leaves exactly one
  // second of machine time.
  EXPECT_EQ(realtime::MachineTime(clock, int64_t{2'250'000'000}), pc::kTicksPerSecond);
  EXPECT_EQ(realtime::MachineTime(clock, 0), 0) << "never before the start";
}

TEST(RealClock, AWakeFindsTheMachineThereAfterHoursAndPauses) {
  for (const RealClock clock :
       {RealClock{0, 0}, RealClock{1'234'567'000, 0}, RealClock{98'765'400'000, 4'321'500'000}}) {
    // The second instant is 1,260,000 frames, nearly five hours in, where an error in the tick
    // rate too small to see in one retrace would have grown past the 1 ms allowed.
    for (const pc::Ticks t : {pc::kRetraceTicks, pc::Frames(70LL * 3600 * 5)}) {
      const int64_t at = realtime::RealTime(clock, t);
      EXPECT_GE(realtime::MachineTime(clock, at), t) << "tick " << t;
      EXPECT_LT(realtime::MachineTime(clock, at), t + pc::Ms(1)) << "tick " << t;
    }
  }
}

TEST(RealClock, LatenessTable) {
  constexpr int64_t kMs = 1'000'000;
  struct Case {
    int64_t late;    // how much later than asked the host woke
    int64_t paused;  // what the clock counts as a pause
  };
  // The limit itself is still lateness. One nanosecond past it the whole delay becomes a pause,
  // not just the excess, and an early wake takes nothing off.
  for (const Case c :
       {Case{-3 * kMs, 0}, Case{0, 0}, Case{4 * kMs, 0}, Case{realtime::kMaxLateNanos, 0},
        Case{realtime::kMaxLateNanos + 1, realtime::kMaxLateNanos + 1},
        Case{60'000 * kMs, 60'000 * kMs}}) {
    // Starting with 20 ms paused shows that a pause is added to the total: the 60,000 ms case ends
    // at 60,020 ms.
    RealClock clock{1'000 * kMs, 20 * kMs};
    const int64_t asked = 5'000 * kMs;
    realtime::CountWake(clock, asked, asked + c.late);
    EXPECT_EQ(clock.pausedNanos, 20 * kMs + c.paused) << "late " << c.late;
  }
}

TEST(RealClock, OnlyALongLateWakeIsAPause) {
  RealClock clock{0, 0};
  realtime::CountWake(clock, 1'000'000, 1'000'000 + realtime::kMaxLateNanos);
  EXPECT_EQ(clock.pausedNanos, 0) << "a slow frame is still the machine's time";
  realtime::CountWake(clock, 2'000'000'000, 7'000'000'000);
  EXPECT_EQ(clock.pausedNanos, 5'000'000'000);
  EXPECT_EQ(realtime::MachineTime(clock, 7'000'000'000), pc::NanosToTicks(2'000'000'000))
      << "the machine goes on from where it stood";
}

TEST(RealClock, AHeldClockStandsAndGoesOnFromWhereItStood) {
  RealClock clock{1'000'000'000, 0};
  realtime::Hold(clock, 3'000'000'000);
  realtime::Hold(clock, 3'500'000'000);  // held already: the first hold counts
  EXPECT_EQ(realtime::MachineTime(clock, 9'000'000'000), pc::NanosToTicks(2'000'000'000));
  // Held from 3 s to 10 s, the clock gains 7 s of pause, so at 10.5 s the machine reads 10.5 - 1 -
  // 7 = 2.5 s. Had the second hold moved the start of the hold, it would read 3 s.
  realtime::Release(clock, 10'000'000'000);
  realtime::Release(clock, 11'000'000'000);  // not held: nothing changes
  EXPECT_EQ(realtime::MachineTime(clock, 10'500'000'000), pc::NanosToTicks(2'500'000'000));
  // Align sets the machine to a given tick at a given host time, whatever start and pauses came
  // before.
  realtime::Align(clock, 77'000'000'000, pc::Frames(700));
  EXPECT_NEAR(static_cast<double>(realtime::MachineTime(clock, 77'000'000'000)),
              static_cast<double>(pc::Frames(700)), 1.0);
}

TEST(NextWake, AFrameOnlyWhenOneMayShowSomethingNew) {
  // With a frame due, the wake is the earlier of the deadline and the next frame edge; without
  // one, the deadline alone. A frame lasts about 14.27 ms, so from 12 ms into frame 3 the edge
  // comes before a deadline at 17 ms. Standing exactly on an edge, the next one counts, or the
  // third case would give Frames(3).
  const struct {
    pc::Ticks now, deadline;
    bool frameDue;
    pc::Ticks want;
  } cases[] = {
      {pc::Frames(3) + 5, pc::kForever, false, pc::kForever},
      {pc::Frames(3) + 5, pc::kForever, true, pc::Frames(4)},
      {pc::Frames(3), pc::Frames(3) + pc::Ms(5), true, pc::Frames(3) + pc::Ms(5)},
      {pc::Frames(3) + pc::Ms(12), pc::Frames(3) + pc::Ms(17), true, pc::Frames(4)},
      {pc::Frames(3) + pc::Ms(12), pc::Frames(3) + pc::Ms(17), false, pc::Frames(3) + pc::Ms(17)},
      {pc::Frames(4) - 1, pc::Frames(9), true, pc::Frames(4)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(realtime::NextWake(c.now, c.deadline, c.frameDue), c.want) << c.now;
  }
}

}  // namespace
