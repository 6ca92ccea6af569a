// The page's clock and its pauses.
#include "hosts/web/pace.h"

#include <algorithm>
#include <cmath>

namespace web {

pc::Ticks MachineTime(const PageClock& clock, double nowMs) {
  const double ms = std::max(nowMs - clock.startMs - clock.pausedMs, 0.0);
  return pc::NanosToTicks(static_cast<int64_t>(std::floor(ms * 1e6)));
}

double BrowserTime(const PageClock& clock, pc::Ticks t) {
  // A little past the exact instant, so that a wake asked for then never finds the machine a
  // tick short of `t` after the rounding of the two conversions.
  constexpr double kMarginMs = 0.01;
  return clock.startMs + clock.pausedMs + static_cast<double>(pc::TicksToNanos(t)) / 1e6 +
         kMarginMs;
}

void CountWake(PageClock& clock, double expectedMs, double actualMs) {
  const double late = actualMs - expectedMs;
  if (late > kMaxLateMs) clock.pausedMs += late;
}

}  // namespace web
