// The writes of one transition frame, which must fit in the vertical retrace: a slide's 25
// blank cells and 25 row moves of 158 bytes, and a scroll's one move of 3840 bytes.
#include <benchmark/benchmark.h>

#include <memory>

#include "console/pc/io.h"
#include "effects/transitions.h"
#include "tests/support/testing.h"

namespace {

// A machine whose screen holds a different byte in every cell.
struct Rig : testing_support::Rig {
  Rig() {
    for (uint32_t i = 0; i < 4000; ++i) machine->Text()[i] = static_cast<uint8_t>(i * 7 + 1);
  }
};

// One frame of a slide to the left: each row's cell 80 blanked, then cells 2-80 moved left.
void BM_SlideFrame(benchmark::State& state) {
  Rig rig;
  for (auto _ : state) {
    for (uint16_t row = 0; row < 25; ++row) {
      const uint16_t start = static_cast<uint16_t>(row * 160);
      pc::VideoPokeW(start + 158u, 0x0000);
      effects::MoveWords(static_cast<uint16_t>(start + 2), start, 158);
    }
    benchmark::DoNotOptimize(rig.machine->Text()[0]);
  }
}
BENCHMARK(BM_SlideFrame);

// One frame of a scroll: rows 2-25 moved up to rows 1-24. Restoring the row that scrolled
// away is left out, since an overlapping move costs the same whatever it copies.
void BM_ScrollFrame(benchmark::State& state) {
  Rig rig;
  for (auto _ : state) {
    effects::MoveWords(160, 0, 3840);
    benchmark::DoNotOptimize(rig.machine->Text()[0]);
  }
}
BENCHMARK(BM_ScrollFrame);

}  // namespace
