// The pixel renderer's costs: one full 720x400 frame of a busy screen (every cell a different
// character and colour, blinking cells included), the same squeezed and stretched, and the
// PNG encoding of a frame. A frame must take well under a millisecond so that a window or a
// web page can draw every one of the display's 70 frames a second.
#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

#include "console/pc/devices.h"
#include "console/pc/hardware.h"
#include "render/font.h"
#include "render/png.h"
#include "render/render.h"

namespace {

struct Frame {
  Frame() {
    dac.LoadDefault();
    uint32_t seed = 12345;
    for (size_t i = 0; i < text.size(); ++i) {
      seed = seed * 1103515245u + 12345u;
      text[i] = static_cast<uint8_t>(seed >> 16);
    }
    std::string error;
    if (auto loaded = render::LoadFont(render::kDefaultFontPath, error)) {
      font = *loaded;
    } else {
      for (size_t i = 0; i < font.glyphs.size(); ++i) font.glyphs[i] = static_cast<uint8_t>(i * 7);
    }
    view.text = text.data();
    view.dac = dac.Data();
    view.paletteMap = render::kDefaultPaletteMap.data();
    view.cursorLocation = 12 * 80 + 40;
    view.cursorStart = 14;
    view.cursorEnd = 15;
  }
  std::vector<uint8_t> text = std::vector<uint8_t>(pc::kTextBufferSize);
  pc::Dac dac;
  render::Font font;
  pc::FrameView view;
};

void RunFrame(benchmark::State& state, render::RenderOptions options, uint8_t charHeight) {
  Frame f;
  f.view.charHeight = charHeight;
  render::Image image =
      render::BlankImage(render::FrameWidth(options), render::FrameHeight(options));
  int64_t frame = 0;
  for (auto _ : state) {
    f.view.frame = frame++;
    render::RenderFrame(f.view, options, f.font, image.View());
    benchmark::DoNotOptimize(image.pixels.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_RenderFrame9Dot(benchmark::State& state) {
  RunFrame(state, {}, 16);
}
BENCHMARK(BM_RenderFrame9Dot);

void BM_RenderFrame8Dot(benchmark::State& state) {
  render::RenderOptions o;
  o.nineDots = false;
  RunFrame(state, o, 16);
}
BENCHMARK(BM_RenderFrame8Dot);

void BM_RenderFrameSqueezed(benchmark::State& state) {
  RunFrame(state, {}, 2);
}
BENCHMARK(BM_RenderFrameSqueezed);

void BM_RenderFrameDosAspect(benchmark::State& state) {
  render::RenderOptions o;
  o.dosAspect = true;
  RunFrame(state, o, 16);
}
BENCHMARK(BM_RenderFrameDosAspect);

void BM_EncodePngFrame(benchmark::State& state) {
  Frame f;
  render::Image image = render::BlankImage(720, 400);
  render::RenderFrame(f.view, {}, f.font, image.View());
  for (auto _ : state) {
    std::string error;
    auto bytes = render::EncodePng(image.width, image.height, image.pixels.data(), error);
    benchmark::DoNotOptimize(bytes.data());
  }
}
BENCHMARK(BM_EncodePngFrame)->Unit(benchmark::kMillisecond);

}  // namespace
