// What the terminal host sends for the screen changes the magazine really makes, the
// program's own transitions and fades run on the virtual PC over a built-in picture: bytes a
// frame (the figure a slow link cares about) for the sideways slides, the scrolls and the
// fade-in, in each colour mode, in a terminal of the picture's size and in a larger one with
// a margin, with and without back colour erase. The frames are recorded first; the timed
// loop runs the renderer alone.
#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>
#include <vector>

#include "console/pc/io.h"
#include "effects/palette.h"
#include "effects/transitions.h"
#include "hosts/terminal/render.h"
#include "shell/images/images.h"
#include "tests/support/testing.h"

namespace {

using terminal::Capabilities;
using terminal::ColorMode;

// One frame as the display showed it, with copies of the memory the view points into.
struct Shown {
  std::vector<uint8_t> text, dac, map;
  pc::FrameView view;
  pc::FrameView View() const {
    pc::FrameView v = view;
    v.text = text.data();
    v.dac = dac.data();
    v.paletteMap = map.data();
    return v;
  }
};

// The frames presented while `effect` runs on the intro picture.
std::vector<Shown> Record(const std::function<void()>& effect) {
  testing_support::Rig rig;
  std::vector<Shown> frames;
  bool recording = false;
  rig.host.onFrame = [&](const pc::FrameView& v) {
    if (!recording) return;
    Shown s{{v.text, v.text + 32768}, {v.dac, v.dac + 768}, {v.paletteMap, v.paletteMap + 16}, v};
    frames.push_back(std::move(s));
  };
  rig.Run([&] {
    pc::VideoWrite(0, images::IntroImage.bytes, 4000);
    for (int i = 0; i < 2; ++i) {
      while (pc::InB(pc::kPortInputStatus) & pc::kStatusRetrace) {
      }
      while (!(pc::InB(pc::kPortInputStatus) & pc::kStatusRetrace)) {
      }
    }
    recording = true;
    effect();
  });
  return frames;
}

void FadeInFromBlack() {
  effects::SavePalette();
  for (int i = 0; i < 256; ++i) effects::WriteDac(static_cast<uint8_t>(i), 0, 0, 0);
  effects::FadeIn();
}

// Replays the frames through the renderer, after the first one on a fresh terminal; reports
// the average bytes of the frames that follow it.
void Replay(benchmark::State& state, const std::vector<Shown>& frames, Capabilities caps, int cols,
            int rows) {
  size_t bytes = 0;
  std::string out;
  out.reserve(1 << 16);
  for (auto _ : state) {
    terminal::TerminalState ts;
    terminal::Invalidate(ts, cols, rows);
    out.clear();
    terminal::RenderFrame(ts, frames.front().View(), caps, out);
    bytes = 0;
    for (size_t f = 1; f < frames.size(); ++f) {
      out.clear();
      terminal::RenderFrame(ts, frames[f].View(), caps, out);
      bytes += out.size();
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes_per_frame"] =
      static_cast<double>(bytes) / static_cast<double>(frames.size() - 1);
  state.counters["frames"] = static_cast<double>(frames.size() - 1);
}

const std::vector<Shown>& Frames(int which) {
  static const std::vector<Shown> kRecorded[] = {
      Record(effects::SplitSlideOut), Record(effects::WeaveSlideOut),
      Record(effects::SlideOutRight), Record(effects::ScrollOutUp),
      Record(FadeInFromBlack),
  };
  return kRecorded[which];
}

constexpr const char* kEffects[] = {"split", "weave", "right", "scroll_up", "fade_in"};

// Arguments: the effect, the colour mode, bce, the terminal's width (25 rows, or 31 in the
// wider one), and whether rows may move sideways by insert and delete character (off: the
// renderer as it was before it could, for comparison).
void BM_TerminalLinkBytes(benchmark::State& state) {
  const auto& frames = Frames(static_cast<int>(state.range(0)));
  Capabilities caps;
  caps.color = static_cast<ColorMode>(state.range(1));
  caps.backColorErase = state.range(2) != 0;
  caps.insertDelete = state.range(4) != 0;
  const int cols = static_cast<int>(state.range(3));
  state.SetLabel(std::string(kEffects[state.range(0)]) + (cols > 80 ? " in 100x31" : ""));
  Replay(state, frames, caps, cols, cols > 80 ? 31 : 25);
}

void Cases(benchmark::internal::Benchmark* b) {
  for (int effect = 0; effect < 5; ++effect) {
    for (int mode : {int(ColorMode::kTrueColor), int(ColorMode::kIndexed), int(ColorMode::kAnsi16),
                     int(ColorMode::kPalette)}) {
      if (effect < 4 && mode != int(ColorMode::kTrueColor))
        continue;  // the moves' cost is the same
      b->Args({effect, mode, 1, 80, 1});
    }
    b->Args({effect, int(ColorMode::kTrueColor), 0, 80, 1});
    b->Args({effect, int(ColorMode::kTrueColor), 1, 100, 1});
    if (effect < 3) b->Args({effect, int(ColorMode::kTrueColor), 1, 80, 0});
  }
}
BENCHMARK(BM_TerminalLinkBytes)->Apply(Cases)->ArgNames({"effect", "mode", "bce", "cols", "ich"});

}  // namespace
