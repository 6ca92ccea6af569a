// The virtual PC's costs: one fade frame through the port model, one retrace wait, and a
// whole fade-out and fade-in pair on the headless clock.
#include <benchmark/benchmark.h>

#include "console/services.h"
#include "effects/palette.h"
#include "tests/support/testing.h"

namespace {

using testing_support::Rig;

// One frame's worth of fade work: 256 entries, each an index write, three data reads, an
// index write and three data writes.
void BM_FadeFrameDacTraffic(benchmark::State& state) {
  Rig rig;
  for (auto _ : state) {
    for (int i = 0; i < 256; ++i) {
      uint8_t r, g, b;
      effects::ReadDac(static_cast<uint8_t>(i), r, g, b);
      effects::WriteDac(static_cast<uint8_t>(i), r > 0 ? r - 1 : 0, g, b);
    }
  }
}
BENCHMARK(BM_FadeFrameDacTraffic);

void BM_WaitRetrace(benchmark::State& state) {
  Rig rig;
  for (auto _ : state) console::WaitRetrace();
}
BENCHMARK(BM_WaitRetrace);

// 128 frames of fading on the virtual clock.
void BM_FadeOutFadeIn(benchmark::State& state) {
  Rig rig;
  effects::SavePalette();
  for (auto _ : state) {
    effects::FadeOut();
    effects::FadeIn();
  }
}
BENCHMARK(BM_FadeOutFadeIn)->Unit(benchmark::kMicrosecond);

}  // namespace
