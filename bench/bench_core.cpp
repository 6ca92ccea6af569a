// The real-time core on this machine's real clock: the column wipes (80 steps of 5 ms) and a
// fade, run through realtime::Core with a host that sleeps as the window does, timed on the
// wall. Each must take its virtual duration within a frame or 2 %, whichever is larger,
// however late the system wakes the host; the machine is shared, so a figure here, never in
// a test.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>

#include "effects/palette.h"
#include "effects/transitions.h"
#include "hosts/realtime/core.h"

namespace {

// A host that sleeps on the system's clock and draws nothing.
class SleepingHost : public realtime::Platform {
 public:
  int64_t Nanos() override { return realtime::MonotonicNanos(); }
  void Poll(realtime::Core&, pc::Machine&) override {}
  void Present(const pc::Machine&) override {}
  bool Blinks() const override { return false; }
  bool Sleep(int64_t until) override {
    if (until < 0) return false;
    const timespec at{static_cast<time_t>(until / 1'000'000'000),
                      static_cast<long>(until % 1'000'000'000)};
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
    return true;
  }
};

pc::Machine* g_machine = nullptr;
void (*g_effect)() = nullptr;
pc::Ticks g_virtual = 0;

void RunEffect() {
  const pc::Ticks from = g_machine->Now();
  g_effect();
  g_virtual = g_machine->Now() - from;
}

void WallOf(benchmark::State& state, void (*effect)()) {
  double worst = 0;
  double virtualMs = 0;
  for (auto _ : state) {
    SleepingHost host;
    realtime::Core core(host);
    core.Begin();
    pc::Machine machine(core, {});
    g_machine = &machine;
    g_effect = effect;
    const int64_t start = realtime::MonotonicNanos();
    machine.Run(RunEffect);
    const double wall = static_cast<double>(realtime::MonotonicNanos() - start) / 1e6;
    virtualMs = static_cast<double>(pc::TicksToNanos(g_virtual)) / 1e6;
    worst = std::max(worst, wall - virtualMs);
  }
  state.counters["virtual_ms"] = virtualMs;
  state.counters["late_ms"] = worst;
  state.counters["late_ms_target"] = std::max(1000.0 / 70.086, virtualMs * 0.02);
}

void BM_CoreColumnWipeWeaveWall(benchmark::State& state) {
  WallOf(state, effects::ColumnWipeWeave);
}
void BM_CoreColumnWipeInwardWall(benchmark::State& state) {
  WallOf(state, effects::ColumnWipeInward);
}
void BM_CoreFadeOutWall(benchmark::State& state) {
  WallOf(state, effects::FadeOut);
}
BENCHMARK(BM_CoreColumnWipeWeaveWall)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CoreColumnWipeInwardWall)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CoreFadeOutWall)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
