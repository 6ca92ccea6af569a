// Palette save and the fades, to the component and to the frame.
#include "effects/palette.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/testing.h"

namespace {

using testing_support::Rig;

// Copies all 256 entries of three components straight from the card's model, bypassing the ports,
// so it checks the effects code independently.
effects::Palette Dac(Rig& rig) {
  effects::Palette p;
  std::copy_n(rig.m().DacModel().Data(), 768, p.begin());
  return p;
}

// Entry n occupies bytes n * 3 to n * 3 + 2, so entry 9 is bytes 27 to 29. Components run from 0
// to 63.
void SetDac(Rig& rig, int index, uint8_t r, uint8_t g, uint8_t b) {
  uint8_t* d = rig.m().DacModel().Data();
  d[index * 3] = r;
  d[index * 3 + 1] = g;
  d[index * 3 + 2] = b;
}

TEST(Palette, SaveReadsAllEntriesThroughThePorts) {
  Rig rig;
  effects::ResetPalette();
  // Marking the last entry makes the comparison below fail if the save stops short of index 255.
  SetDac(rig, 255, 1, 2, 3);
  effects::SavePalette();
  EXPECT_EQ(effects::SavedPalette(), Dac(rig));
  EXPECT_EQ(rig.host.Now(), 0) << "no frame wait";
  uint8_t r, g, b;
  effects::ReadDac(20, r, g, b);
  // The three components differ, so a read that mixed up their order would show.
  EXPECT_EQ(r, 42);
  EXPECT_EQ(g, 21);
  EXPECT_EQ(b, 0);
  effects::WriteDac(20, 1, 2, 3);
  EXPECT_EQ(Dac(rig)[60], 1);
}

// Every frame of a fade-out lowers each component of entries 1-255 by one, starting right
// at the retrace; entry 0 is left alone.
TEST(Palette, FadeOutStepsEveryComponentOncePerFrame) {
  Rig rig;
  SetDac(rig, 0, 10, 20, 30);
  // These land at indexes 3, 4 and 5: one component at the maximum, one that reaches 0 early, and
  // one that must stay at 0 without wrapping round.
  SetDac(rig, 1, 63, 5, 0);
  effects::SavePalette();
  std::vector<effects::Palette> frames;
  rig.host.onFrame = [&](const pc::FrameView& v) {
    effects::Palette p;
    std::copy_n(v.dac, 768, p.begin());
    frames.push_back(p);
  };
  const int64_t start = rig.Frame();
  effects::FadeOut();
  EXPECT_EQ(rig.Frame() - start, 64);
  ASSERT_EQ(frames.size(), 64u);
  // A frame is presented at the retrace, before that frame's step is written.
  EXPECT_EQ(frames[0][3], 63);
  // Frame n shows n steps done, so component 3 is 63 - n: 62 here, 1 in frame 62 and 0 in frame
  // 63.
  EXPECT_EQ(frames[1][3], 62);
  EXPECT_EQ(frames[4][4], 1);
  EXPECT_EQ(frames[5][4], 0) << "a component reaches 0 after as many frames as its value";
  EXPECT_EQ(frames[62][3], 1);
  EXPECT_EQ(frames[63][3], 0) << "63 steps suffice; the 64th changes nothing";
  const effects::Palette end = Dac(rig);
  for (int i = 3; i < 768; ++i) ASSERT_EQ(end[i], 0) << "component " << i;
  EXPECT_EQ(end[0], 10);
  EXPECT_EQ(end[2], 30) << "entry 0 keeps its colour";
}

TEST(Palette, FadeInRisesToTheSavedPaletteAndNeverLowers) {
  Rig rig;
  // The save has to come before the fade-out, because FadeIn takes its target from the saved
  // palette, not from the card.
  effects::SavePalette();
  const effects::Palette saved = effects::SavedPalette();
  effects::FadeOut();
  // FadeOut leaves entry 0 alone, so it is blackened by hand.
  SetDac(rig, 0, 0, 0, 0);
  SetDac(rig, 9, 63, 63, 63);  // above its saved colour: stays
  const int64_t start = rig.Frame();
  effects::FadeIn();
  EXPECT_EQ(rig.Frame() - start, 64);
  effects::Palette expected = saved;
  // Bytes 27 to 29 are entry 9, the one raised above its target.
  expected[27] = expected[28] = expected[29] = 63;
  EXPECT_EQ(Dac(rig), expected);
}

TEST(Palette, FadesOnAFinishedPaletteChangeNothingAndStillTake64Frames) {
  Rig rig;
  effects::SavePalette();
  const effects::Palette saved = Dac(rig);
  int64_t start = rig.Frame();
  effects::FadeIn();
  EXPECT_EQ(Dac(rig), saved);
  EXPECT_EQ(rig.Frame() - start, 64);
  // With a target of zero each component is already at or above it, so nothing may move.
  effects::ResetPalette();  // all zero, as before the first save
  effects::FadeIn();
  EXPECT_EQ(Dac(rig), saved) << "fading in to an all-zero palette changes nothing";
  // The first fade reaches black and the second runs on black. The timed third shows that the
  // length stays 64 frames with nothing left to lower.
  for (int i = 0; i < 2; ++i) effects::FadeOut();
  start = rig.Frame();
  effects::FadeOut();
  EXPECT_EQ(rig.Frame() - start, 64);
}

TEST(Palette, SetTextModeLoadsTheDefaultPalette) {
  Rig rig;
  effects::FadeOut();
  effects::SetTextMode();
  // The fade took this component of entry 63 to 0, so reading 63 shows that the mode set reloaded
  // the palette.
  EXPECT_EQ(Dac(rig)[63 * 3], 63);
  EXPECT_EQ(rig.m().View().charHeight, 16);
}

}  // namespace
