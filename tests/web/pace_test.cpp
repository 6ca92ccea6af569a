// The page's clock: the machine's time follows the browser's, and a wake that comes long
// after it was asked for (a background tab, a sleeping laptop) is a pause that the machine
// never sees, so it goes on where it stood rather than catching up.
#include "hosts/web/pace.h"

#include <gtest/gtest.h>

namespace {

TEST(PageClock, AWakeAskedForAnInstantFindsTheMachineThere) {
  for (const web::PageClock clock :
       {web::PageClock{0, 0}, web::PageClock{1234.567, 0}, web::PageClock{98765.4, 4321.5}}) {
    for (const pc::Ticks t : {pc::Ticks{0}, pc::Ticks{1}, pc::kRetraceTicks, pc::Frames(1),
                              pc::Frames(70) + 17, pc::Frames(70LL * 3600 * 5)}) {
      SCOPED_TRACE(::testing::Message()
                   << "start " << clock.startMs << " paused " << clock.pausedMs << " t " << t);
      const pc::Ticks at = web::MachineTime(clock, web::BrowserTime(clock, t));
      EXPECT_GE(at, t) << "never a tick short";
      EXPECT_LT(at, t + pc::Ms(1)) << "and hardly past it";
    }
  }
}

TEST(PageClock, MachineTimeStartsAtZeroAndRunsWithTheBrowser) {
  const web::PageClock clock{500, 0};
  EXPECT_EQ(web::MachineTime(clock, 400), 0) << "before the run began";
  EXPECT_EQ(web::MachineTime(clock, 500), 0);
  EXPECT_EQ(web::MachineTime(clock, 1500), pc::kTicksPerSecond);
}

TEST(PageClock, OnlyALateWakeIsAPause) {
  struct Case {
    double late;    // how much later than asked the page woke, in ms
    double paused;  // what the clock counts as a pause
  };
  for (const Case c : {Case{-3, 0}, Case{0, 0}, Case{4, 0}, Case{web::kMaxLateMs, 0},
                       Case{web::kMaxLateMs + 1, web::kMaxLateMs + 1}, Case{60000, 60000}}) {
    SCOPED_TRACE(c.late);
    web::PageClock clock{1000, 20};
    const double asked = 5000;
    web::CountWake(clock, asked, asked + c.late);
    EXPECT_DOUBLE_EQ(clock.pausedMs, 20 + c.paused);
    if (c.paused > 0) {
      // Time resumes: the machine sees the wake when it asked for it.
      const web::PageClock before{1000, 20};
      EXPECT_EQ(web::MachineTime(clock, asked + c.late), web::MachineTime(before, asked));
    }
  }
}

}  // namespace
