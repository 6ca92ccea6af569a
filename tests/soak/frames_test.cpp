// 100,000 random frames through the terminal renderer, in every colour mode and with and
// without its scroll-region, synchronized-output, back-colour-erase and insert abilities: after
// each one, the renderer's bytes played into the tests' own terminal model must show that frame
// exactly, with no control byte outside the sequences the renderer means to send.
#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>

#include "hosts/terminal/render.h"
#include "tests/soak/length.h"
#include "tests/terminal/random_frames.h"
#include "tests/terminal/screen_model.h"

namespace {

struct Abilities {
  const char* name;
  terminal::Capabilities caps;
};

void PrintTo(const Abilities& a, std::ostream* os) {
  *os << a.name;
}

class FrameSoak : public ::testing::TestWithParam<Abilities> {};

// A fifth of the 100,000 frames for each set of abilities, in runs from a fresh terminal, so
// that every run meets a first frame as well as the diffs after it (a shorter soak has shorter
// runs).
TEST_P(FrameSoak, RandomFramesAreEachShownExactly) {
  constexpr int kFrames = soak::Scaled(20'000);
  constexpr int kRuns = 5;
  const terminal::Capabilities caps = GetParam().caps;
  std::mt19937 rng(4242 + static_cast<uint32_t>(caps.color));
  const random_frames::Source next = [&] { return static_cast<uint32_t>(rng()); };
  for (int run = 0; run < kRuns; ++run) {
    random_frames::FrameStore frames;
    random_frames::Fill(frames, next);
    terminal::TerminalState state;
    terminal_model::ScreenModel model(terminal::kColumns, terminal::kRows, caps.backColorErase);
    std::string out;
    for (int f = 0; f < kFrames / kRuns; ++f) {
      if (f > 0) random_frames::Step(frames, next);
      out.clear();
      terminal::RenderFrame(state, frames.View(), caps, out);
      model.Play(out);
      const std::string wrong = terminal_model::Differences(model, frames.View(), caps.color, 1);
      if (!model.errors.empty() || !wrong.empty()) {
        FAIL() << "run " << run << ", frame " << f << ": "
               << (model.errors.empty() ? wrong : model.errors);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, FrameSoak,
    ::testing::Values(
        Abilities{"TrueColour", {terminal::ColorMode::kTrueColor, false, true, false, true}},
        Abilities{"TrueColourSyncNoScrollNoInsert",
                  {terminal::ColorMode::kTrueColor, true, false, false, false}},
        Abilities{"IndexedBackColourErase",
                  {terminal::ColorMode::kIndexed, false, true, true, true}},
        Abilities{"PaletteSync", {terminal::ColorMode::kPalette, true, true, false, true}},
        Abilities{"Ansi16BackColourErase",
                  {terminal::ColorMode::kAnsi16, false, true, true, false}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
