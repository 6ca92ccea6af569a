// The page's clock: the virtual PC's 70.086 Hz time on the browser's clock, less the time the
// page was not running. A background tab has its timers held back or stopped, and a laptop
// may sleep; when the page wakes long after it asked to, the time in between is counted as a
// pause, so the magazine goes on from where it stood instead of catching up in a burst.
#pragma once

#include <cstdint>

#include "console/pc/clock.h"

namespace web {

// A wake this much later than asked for is a pause, not a slow frame.
constexpr double kMaxLateMs = 100.0;

struct PageClock {
  double startMs = 0;   // the browser's time when the run began
  double pausedMs = 0;  // time since then that the machine did not see
};

// The machine's time at the browser's time `nowMs`.
pc::Ticks MachineTime(const PageClock& clock, double nowMs);
// The browser's time at which the machine's clock reaches `t`.
double BrowserTime(const PageClock& clock, pc::Ticks t);
// Counts a wake at `actualMs` for one asked for at `expectedMs`: a late wake past
// kMaxLateMs adds all of its lateness to the pause, so the machine sees the wake on time.
void CountWake(PageClock& clock, double expectedMs, double actualMs);

}  // namespace web
