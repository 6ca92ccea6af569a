// Fuzz target: the terminal renderer. A first frame from a seed, then frames changed the way
// the programs change them, in any colour mode and with any of the terminal's abilities. After
// every frame the renderer's bytes, played into the tests' terminal model, must hold no control
// byte outside the sequences it means to send and must show the frame exactly; an unchanged
// frame must write nothing.
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

#include "fuzz/support.h"
#include "hosts/terminal/render.h"
#include "tests/terminal/random_frames.h"
#include "tests/terminal/screen_model.h"

namespace {

// The input read from the front, a byte at a time; zeros once it is used up.
struct Input {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint32_t Byte() { return at < size ? data[at++] : 0; }
  uint32_t Word() { return Byte() | Byte() << 8; }
  bool Empty() const { return at >= size; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  const uint32_t abilities = in.Byte();
  terminal::Capabilities caps;
  caps.color = static_cast<terminal::ColorMode>(abilities % 4);
  caps.syncOutput = abilities & 4;
  caps.scrollRegion = abilities & 8;
  caps.backColorErase = abilities & 16;
  caps.insertDelete = abilities & 32;
  // The first frame: one cell, character and colours, all over the buffer, and a DAC, from
  // the seed. A buffer of random cells would cost its whole repaint, every cell in colours
  // of its own, on every input alike, most of a run; the steps write such runs of cells
  // where an input asks for them.
  std::mt19937 seeded(in.Word() | in.Word() << 16);
  random_frames::FrameStore frames;
  const uint32_t cell = static_cast<uint32_t>(seeded());
  for (size_t i = 0; i < frames.text.size(); i += 2) {
    frames.text[i] = static_cast<uint8_t>(cell);
    frames.text[i + 1] = static_cast<uint8_t>(cell >> 8);
  }
  for (uint8_t& c : frames.dac) c = static_cast<uint8_t>(seeded() & 0x3F);
  const random_frames::Source steps = [&] { return in.Word(); };

  terminal::TerminalState state;
  terminal_model::ScreenModel model(terminal::kColumns, terminal::kRows, caps.backColorErase);
  std::string out;
  for (int frame = 0; frame < 64; ++frame) {
    if (frame > 0) {
      if (in.Empty()) break;
      random_frames::Step(frames, steps);
    }
    out.clear();
    terminal::RenderFrame(state, frames.View(), caps, out);
    model.Play(out);
    fuzz::Require(model.errors.empty(), "the renderer sends only the sequences it means to");
    fuzz::Require(terminal_model::Differences(model, frames.View(), caps.color, 1).empty(),
                  "the terminal shows the frame");
    out.clear();
    terminal::RenderFrame(state, frames.View(), caps, out);
    fuzz::Require(out.empty(), "an unchanged frame writes nothing");
  }
  return 0;
}
