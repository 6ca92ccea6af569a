// 100,000 random frames through the terminal renderer, in every colour mode and with and
// without its scroll-region and synchronized-output abilities: after each one, the renderer's
// bytes played into the tests' own terminal model must show that frame exactly, with no
// control byte outside the sequences the renderer means to send.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "hosts/terminal/render.h"
#include "tests/terminal/random_frames.h"
#include "tests/terminal/screen_model.h"

namespace {

TEST(FrameSoak, HundredThousandRandomFramesAreEachShownExactly) {
  constexpr int kFrames = 100'000;
  constexpr int kRuns = 20;  // each from a fresh terminal, so every mode meets a first frame
  std::mt19937 rng(4242);
  const random_frames::Source next = [&] { return static_cast<uint32_t>(rng()); };
  for (int run = 0; run < kRuns; ++run) {
    terminal::Capabilities caps;
    caps.color = static_cast<terminal::ColorMode>(run % 3);
    caps.syncOutput = run % 2 == 1;
    caps.scrollRegion = run % 4 != 3;
    random_frames::FrameStore frames;
    random_frames::Fill(frames, next);
    terminal::TerminalState state;
    screen_model::ScreenModel model;
    std::string out;
    for (int f = 0; f < kFrames / kRuns; ++f) {
      if (f > 0) random_frames::Step(frames, next);
      out.clear();
      terminal::RenderFrame(state, frames.View(), caps, out);
      model.Play(out);
      const auto wrong = screen_model::Differences(model, frames.View(), caps.color, 1);
      if (!model.errors.empty() || !wrong.empty()) {
        FAIL() << "run " << run << ", frame " << f << ": "
               << (model.errors.empty() ? wrong.front() : model.errors);
      }
    }
  }
}

}  // namespace
