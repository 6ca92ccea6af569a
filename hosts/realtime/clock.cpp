// The real-time clock and its pauses.
#include "hosts/realtime/clock.h"

#include <time.h>

#include <algorithm>

namespace realtime {

pc::Ticks MachineTime(const RealClock& clock, int64_t nowNanos) {
  const int64_t at = clock.pausedSince >= 0 ? clock.pausedSince : nowNanos;
  const int64_t seen = std::max<int64_t>(at - clock.startNanos - clock.pausedNanos, 0);
  return pc::NanosToTicks(seen);
}

int64_t RealTime(const RealClock& clock, pc::Ticks t) {
  // One nanosecond of the machine's more than the tick's rounded-down instant, so that the
  // machine's time read at the returned instant has reached `t`.
  const int64_t machineNanos = pc::TicksToNanos(t) + 1;
  return clock.startNanos + clock.pausedNanos + machineNanos;
}

void CountWake(RealClock& clock, int64_t expectedNanos, int64_t actualNanos) {
  const int64_t late = actualNanos - expectedNanos;
  if (late > kMaxLateNanos) clock.pausedNanos += late;
}

void Hold(RealClock& clock, int64_t nowNanos) {
  if (clock.pausedSince < 0) clock.pausedSince = nowNanos;
}

void Release(RealClock& clock, int64_t nowNanos) {
  if (clock.pausedSince < 0) return;
  clock.pausedNanos += nowNanos - clock.pausedSince;
  clock.pausedSince = -1;
}

void Align(RealClock& clock, int64_t nowNanos, pc::Ticks t) {
  clock.pausedSince = -1;
  clock.pausedNanos = 0;
  clock.startNanos = nowNanos - pc::TicksToNanos(t);
}

pc::Ticks NextWake(pc::Ticks now, pc::Ticks deadline, bool frameDue) {
  return frameDue ? std::min(deadline, pc::NextRetraceStart(now)) : deadline;
}

int64_t MonotonicNanos() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace realtime
