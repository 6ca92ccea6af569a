// The terminal renderer's costs: bytes written per frame for the screen changes the program
// makes (a fade, a scroll transition, a slide, the viewer's line scroll, nothing at all), set
// against a naive repaint of every cell with its colours, and the CPU time of the diff and
// encoding. The frames are made on a virtual PC by writing its text buffer and DAC directly,
// copied out before the timing starts, and only the renderer is timed over them; the naive
// repaint's bytes are counted once, untimed.
#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hosts/headless/headless.h"
#include "hosts/terminal/render.h"

namespace {

using terminal::Capabilities;
using terminal::ColorMode;

struct Screen {
  Screen() {
    host.SetFreeRunning(true);
    machine = std::make_unique<pc::Machine>(host);
    std::memcpy(saved.data(), machine->DacModel().Data(), saved.size());
  }
  headless::ScriptedHost host;
  std::unique_ptr<pc::Machine> machine;
  std::array<uint8_t, 768> saved{};
  uint8_t* text() { return machine->Text(); }

  // A page as the magazine shows them: a header band, text lines in a few colours, shaded
  // frames; runs of one attribute a few to a few dozen cells long. `seed` varies the text.
  void DrawPage(int seed) {
    for (int row = 0; row < 25; ++row) {
      for (int col = 0; col < 80; ++col) {
        uint8_t ch, attr;
        if (row < 3) {
          ch = (col + row) % 7 == 0 ? 0xDB : 0xB1;
          attr = static_cast<uint8_t>(row == 1 ? 0x1F : 0x19);
        } else if (col == 0 || col == 79) {
          ch = 0xBA;
          attr = 0x03;
        } else {
          const int k = (row * 131 + col * 7 + seed * 17) % 97;
          ch = static_cast<uint8_t>(k < 15 ? ' ' : 'a' + k % 26);
          attr = static_cast<uint8_t>((col / 20 + row + seed) % 3 == 0 ? 0x0E : 0x07);
        }
        text()[(row * 80 + col) * 2] = ch;
        text()[(row * 80 + col) * 2 + 1] = attr;
      }
    }
  }
  void FadeLevel(int level) {  // 0 black .. 63 the saved palette
    uint8_t* dac = machine->DacModel().Data();
    for (int i = 0; i < 768; ++i) dac[i] = static_cast<uint8_t>(saved[i] * level / 63);
  }
  pc::FrameView View() { return machine->View(); }
};

// A frame as the renderer sees it, copied out of the machine so that making the frames is
// not part of what is timed.
struct Snapshot {
  std::vector<uint8_t> text;
  std::vector<uint8_t> dac;
  pc::FrameView view;

  explicit Snapshot(const pc::FrameView& v)
      : text(v.text, v.text + pc::kTextBufferSize), dac(v.dac, v.dac + 768), view(v) {
    view.text = text.data();
    view.dac = dac.data();
  }
};

// Makes a first full frame and `frames` frame changes, then times the renderer alone over
// them; reports the bytes of an average frame beside those of a naive repaint, which is
// counted once, outside the timed loop.
void Replay(benchmark::State& state, Screen& s, const Capabilities& caps, int frames,
            const std::function<void(int)>& change) {
  std::vector<Snapshot> shots;
  change(-1);
  shots.emplace_back(s.View());
  size_t naive = 0;
  for (int f = 0; f < frames; ++f) {
    change(f);
    shots.emplace_back(s.View());
    naive += terminal::NaiveRepaintBytes(shots.back().view);
  }
  size_t bytes = 0;
  std::string out;
  out.reserve(1 << 17);
  for (auto _ : state) {
    terminal::TerminalState ts;
    out.clear();
    terminal::RenderFrame(ts, shots[0].view, caps, out);
    bytes = 0;
    for (int f = 1; f <= frames; ++f) {
      out.clear();
      terminal::RenderFrame(ts, shots[static_cast<size_t>(f)].view, caps, out);
      bytes += out.size();
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes_per_frame"] = static_cast<double>(bytes) / frames;
  state.counters["naive_bytes_per_frame"] = static_cast<double>(naive) / frames;
  state.counters["share_of_naive"] = naive ? static_cast<double>(bytes) / naive : 0;
  // The renderer's time for one frame, in seconds.
  state.counters["frame_s"] = benchmark::Counter(
      frames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_TerminalFadeFrameDiff(benchmark::State& state) {
  Screen s;
  Replay(state, s, {ColorMode::kTrueColor, true, true}, 63, [&](int f) {
    if (f < 0) s.DrawPage(0);
    s.FadeLevel(f + 1);
  });
}
BENCHMARK(BM_TerminalFadeFrameDiff);

void BM_TerminalFadeFramePalette(benchmark::State& state) {
  Screen s;
  Replay(state, s, {ColorMode::kPalette, true, true}, 63, [&](int f) {
    if (f < 0) s.DrawPage(0);
    s.FadeLevel(f + 1);
  });
}
BENCHMARK(BM_TerminalFadeFramePalette);

// The picture leaves upwards a row a frame, black coming in below.
void BM_TerminalScrollOutUpFrame(benchmark::State& state) {
  Screen s;
  Replay(state, s, {ColorMode::kTrueColor, true, true}, 24, [&](int f) {
    if (f < 0) return s.DrawPage(0);
    std::memmove(s.text(), s.text() + 160, 24 * 160);
    std::memset(s.text() + 24 * 160, 0, 160);
  });
}
BENCHMARK(BM_TerminalScrollOutUpFrame);

// The picture slides out to the right four columns a frame.
void BM_TerminalSlideFrame(benchmark::State& state) {
  Screen s;
  Replay(state, s, {ColorMode::kTrueColor, true, true}, 20, [&](int f) {
    if (f < 0) return s.DrawPage(0);
    for (int row = 0; row < 25; ++row) {
      uint8_t* line = s.text() + row * 160;
      std::memmove(line + 8, line, 152);
      std::memset(line, 0, 8);
    }
  });
}
BENCHMARK(BM_TerminalSlideFrame);

// The viewer's window, rows 9-25, one line on per frame through a long body.
void BM_TerminalViewerLineScroll(benchmark::State& state) {
  Screen s;
  std::vector<uint8_t> body(200 * 160);
  Screen page;
  for (int p = 0; p < 8; ++p) {
    page.DrawPage(p);
    std::memcpy(body.data() + p * 25 * 160, page.text(), 25 * 160);
  }
  Replay(state, s, {ColorMode::kTrueColor, true, true}, 50, [&](int f) {
    if (f < 0) s.DrawPage(9);
    std::memcpy(s.text() + 8 * 160, body.data() + (f + 1) * 160, 17 * 160);
  });
}
BENCHMARK(BM_TerminalViewerLineScroll);

void BM_TerminalUnchangedFrame(benchmark::State& state) {
  Screen s;
  Replay(state, s, {ColorMode::kTrueColor, true, true}, 10, [&](int f) {
    if (f < 0) s.DrawPage(0);
  });
}
BENCHMARK(BM_TerminalUnchangedFrame);

// CPU of one presented frame that changes every cell: two different pages in turn.
void BM_TerminalFullScreenChangeCpu(benchmark::State& state) {
  Screen a, b;
  a.DrawPage(1);
  b.DrawPage(2);
  for (int i = 0; i < 4000; i += 2) b.text()[i + 1] ^= 0x30;
  const pc::FrameView views[2] = {a.View(), b.View()};
  terminal::TerminalState ts;
  std::string out;
  out.reserve(1 << 17);
  int k = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    out.clear();
    terminal::RenderFrame(ts, views[k ^= 1], {ColorMode::kTrueColor, true, true}, out);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes_per_frame"] = static_cast<double>(bytes);
}
BENCHMARK(BM_TerminalFullScreenChangeCpu)->Unit(benchmark::kMicrosecond);

}  // namespace
