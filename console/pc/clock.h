// The display clock of the virtual PC. Time is counted in dot clocks of the 28.322 MHz
// crystal that drives 80x25 text mode with 9-dot characters: 900 dots a line, 449 lines a
// frame, so a frame is exactly 404,100 ticks (70.086 Hz) and a millisecond exactly 28,322.
// Counting in dots keeps every frame edge an integer, so scripted runs never drift.
#pragma once

#include <cstdint>
#include <limits>

namespace pc {

using Ticks = int64_t;

constexpr Ticks kTicksPerSecond = 28'322'000;
constexpr Ticks kTicksPerMs = 28'322;
constexpr Ticks kTicksPerLine = 900;
constexpr Ticks kLinesPerFrame = 449;
constexpr Ticks kTicksPerFrame = kTicksPerLine * kLinesPerFrame;  // 404,100
// Input status bit 3 is set for the first two lines of every frame.
constexpr Ticks kRetraceTicks = 2 * kTicksPerLine;
constexpr Ticks kForever = std::numeric_limits<Ticks>::max();

constexpr Ticks Ms(int64_t ms) {
  return ms * kTicksPerMs;
}
constexpr Ticks Frames(int64_t n) {
  return n * kTicksPerFrame;
}
// Microseconds rounded up, so that a wait never ends early.
constexpr Ticks Micros(int64_t us) {
  return (us * kTicksPerMs + 999) / 1000;
}

constexpr int64_t FrameAt(Ticks t) {
  return t / kTicksPerFrame;
}
constexpr Ticks FrameStart(int64_t n) {
  return n * kTicksPerFrame;
}
constexpr bool InRetrace(Ticks t) {
  return t % kTicksPerFrame < kRetraceTicks;
}
// The next instant after t at which input status bit 3 changes.
constexpr Ticks NextRetraceEdge(Ticks t) {
  const Ticks base = FrameStart(FrameAt(t));
  return InRetrace(t) ? base + kRetraceTicks : base + kTicksPerFrame;
}
// The first retrace start strictly after t.
constexpr Ticks NextRetraceStart(Ticks t) {
  return FrameStart(FrameAt(t) + 1);
}

// Converts between ticks and nanoseconds for hosts on a real clock.
constexpr int64_t TicksToNanos(Ticks t) {
  return static_cast<int64_t>(static_cast<__int128>(t) * 1'000'000'000 / kTicksPerSecond);
}
constexpr Ticks NanosToTicks(int64_t ns) {
  return static_cast<Ticks>(static_cast<__int128>(ns) * kTicksPerSecond / 1'000'000'000);
}

}  // namespace pc
