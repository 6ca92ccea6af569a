// Fuzz target: the terminal renderer. A first frame from a seed, then frames changed the way
// the programs change them, in any colour mode and with any of the terminal's abilities. After
// every frame the renderer's bytes, played into the tests' terminal model, must hold no control
// byte outside the sequences it means to send and must show the frame exactly; an unchanged
// frame must write nothing.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

#include "fuzz/support.h"
#include "hosts/terminal/render.h"
#include "tests/terminal/random_frames.h"
#include "tests/terminal/screen_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  terminal::Capabilities caps;
  caps.color = static_cast<terminal::ColorMode>(in.ConsumeIntegralInRange<int>(0, 2));
  caps.syncOutput = in.ConsumeBool();
  caps.scrollRegion = in.ConsumeBool();
  std::mt19937 seeded(in.ConsumeIntegral<uint32_t>());
  random_frames::FrameStore frames;
  random_frames::Fill(frames, [&] { return static_cast<uint32_t>(seeded()); });
  const random_frames::Source steps = [&] { return uint32_t{in.ConsumeIntegral<uint16_t>()}; };

  terminal::TerminalState state;
  screen_model::ScreenModel model;
  for (int frame = 0; frame < 64; ++frame) {
    if (frame > 0) {
      if (in.remaining_bytes() == 0) break;
      random_frames::Step(frames, steps);
    }
    std::string out;
    terminal::RenderFrame(state, frames.View(), caps, out);
    model.Play(out);
    fuzz::Require(model.errors.empty(), "the renderer sends only the sequences it means to");
    fuzz::Require(screen_model::Differences(model, frames.View(), caps.color, 1).empty(),
                  "the terminal shows the frame");
    out.clear();
    terminal::RenderFrame(state, frames.View(), caps, out);
    fuzz::Require(out.empty(), "an unchanged frame writes nothing");
  }
  return 0;
}
