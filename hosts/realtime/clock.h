// The real-time clock of the live hosts: the virtual PC's 70.086 Hz time on a real clock of
// nanoseconds, less the time the host was not running. A process stopped from its terminal
// (Ctrl-Z), a background tab whose timers are held back or a machine that slept wakes long
// after the wait it asked for; that time is counted as a pause, so the magazine goes on from
// where it stood instead of running through the frames it missed in a burst. A host may also
// stop the clock itself for as long as nobody can see the picture (a terminal too small).
#pragma once

#include <cstdint>

#include "console/pc/clock.h"

namespace realtime {

// A wake this much later than asked for is a pause, not a slow frame.
constexpr int64_t kMaxLateNanos = 100'000'000;

struct RealClock {
  int64_t startNanos = 0;    // the monotonic clock when the run began
  int64_t pausedNanos = 0;   // time since then that the machine did not see
  int64_t pausedSince = -1;  // while the host holds the clock: when it began, else -1
};

// The machine's time at the monotonic time `nowNanos` (where it stood, while held).
pc::Ticks MachineTime(const RealClock& clock, int64_t nowNanos);
// The monotonic time at which the machine's clock reaches `t` (never a nanosecond early).
int64_t RealTime(const RealClock& clock, pc::Ticks t);
// Counts a wake at `actualNanos` for one asked for at `expectedNanos`: a wake later than
// kMaxLateNanos adds all of its lateness to the pause.
void CountWake(RealClock& clock, int64_t expectedNanos, int64_t actualNanos);
// Holds the clock from `nowNanos`, or lets it go on from where it stood. Either is safe to
// call again.
void Hold(RealClock& clock, int64_t nowNanos);
void Release(RealClock& clock, int64_t nowNanos);
// Sets the clock so that the machine's time at `nowNanos` is `t` (after a fast-forward).
void Align(RealClock& clock, int64_t nowNanos, pc::Ticks t);

// When a host waiting for the program wakes next: at the wait's deadline, or at the next
// retrace start when a frame may show something new there (`frameDue`). Nothing on the
// screen changes while the program waits unless something blinks there, so until the program
// has run again a frame is only needed for a blink or for a key that waits for its frame.
pc::Ticks NextWake(pc::Ticks now, pc::Ticks deadline, bool frameDue);

// The system's monotonic clock, in nanoseconds.
int64_t MonotonicNanos();

}  // namespace realtime
