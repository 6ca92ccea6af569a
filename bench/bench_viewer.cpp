// The page viewer's costs: the work of one frame of the view loop (a port read, the top-line
// decision, a full-screen page copy and the buffer flush) and one DrawPage of 25 rows.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "console/pc/hardware.h"
#include "console/pc/io.h"
#include "console/services.h"
#include "tests/support/testing.h"
#include "viewer/viewer.h"

namespace {

using testing_support::Rig;

// The end scroller's shape: 75 lines in rows 1-25.
std::vector<uint8_t> Lines() {
  std::vector<uint8_t> data(75 * viewer::kLineBytes);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 1);
  return data;
}

void BM_ViewerFrame(benchmark::State& state) {
  Rig rig;
  const std::vector<uint8_t> data = Lines();
  const viewer::ViewPage page =
      viewer::FitPage(data.data(), static_cast<uint32_t>(data.size()), 1, 25, 75);
  uint16_t topLine = 1;
  for (auto _ : state) {
    const uint8_t code = pc::InB(pc::kPortKeyboardData);
    benchmark::DoNotOptimize(viewer::EndsView(code));
    topLine = viewer::NextTopLine(topLine, code, page.LineCount, page.WindowHeight);
    viewer::DrawPage(page, topLine);
    console::FlushKeys();
  }
}
BENCHMARK(BM_ViewerFrame);

void BM_DrawPage25Rows(benchmark::State& state) {
  Rig rig;
  const std::vector<uint8_t> data = Lines();
  const viewer::ViewPage page =
      viewer::FitPage(data.data(), static_cast<uint32_t>(data.size()), 1, 25, 75);
  uint16_t topLine = 1;
  for (auto _ : state) {
    viewer::DrawPage(page, topLine);
    topLine = topLine == 51 ? 1 : static_cast<uint16_t>(topLine + 1);
  }
  state.SetBytesProcessed(state.iterations() * 25 * viewer::kLineBytes);
}
BENCHMARK(BM_DrawPage25Rows);

}  // namespace
