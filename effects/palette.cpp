// Palette save and fades, at port level.
#include "effects/palette.h"

#include "console/pc/bios.h"
#include "console/pc/io.h"
#include "console/services.h"

namespace effects {

namespace {

// Fades the screen by rewriting the DAC's colours once per vertical retrace. SavePalette fills the
// array that FadeIn climbs towards, so it has to run before FadeOut darkens the DAC.
Palette g_savedPalette{};

// A VGA DAC component is six bits, 0-63, so 63 steps already take any colour to black or back.
constexpr int kFadeSteps = 64;

}  // namespace

void ResetPalette() {
  g_savedPalette.fill(0);
}

const Palette& SavedPalette() {
  return g_savedPalette;
}

void ReadDac(uint8_t index, uint8_t& red, uint8_t& green, uint8_t& blue) {
  // One index write serves all three reads, because the DAC moves from red to green to blue by
  // itself.
  pc::OutB(pc::kPortDacState, index);
  red = pc::InB(pc::kPortDacData);
  green = pc::InB(pc::kPortDacData);
  blue = pc::InB(pc::kPortDacData);
}

void WriteDac(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
  pc::OutB(pc::kPortDacWriteIndex, index);
  pc::OutB(pc::kPortDacData, red);
  pc::OutB(pc::kPortDacData, green);
  pc::OutB(pc::kPortDacData, blue);
}

void SavePalette() {
  for (int i = 0; i < 256; ++i) {
    ReadDac(static_cast<uint8_t>(i), g_savedPalette[i * 3], g_savedPalette[i * 3 + 1],
            g_savedPalette[i * 3 + 2]);
  }
}

void FadeOut() {
  for (int step = 0; step < kFadeSteps; ++step) {
    console::WaitRetrace();
    for (int i = 1; i < 256; ++i) {
      uint8_t rgb[3];
      ReadDac(static_cast<uint8_t>(i), rgb[0], rgb[1], rgb[2]);
      for (uint8_t& c : rgb) {
        // Without the test a component at 0 would wrap to 255.
        if (c > 0) --c;
      }
      WriteDac(static_cast<uint8_t>(i), rgb[0], rgb[1], rgb[2]);
    }
  }
}

void FadeIn() {
  for (int step = 0; step < kFadeSteps; ++step) {
    console::WaitRetrace();
    for (int i = 0; i < 256; ++i) {
      uint8_t rgb[3];
      ReadDac(static_cast<uint8_t>(i), rgb[0], rgb[1], rgb[2]);
      for (int c = 0; c < 3; ++c) {
        // A saved 40 is reached from 0 in 40 frames and then holds for the other 24.
        if (rgb[c] < g_savedPalette[i * 3 + c]) ++rgb[c];
      }
      WriteDac(static_cast<uint8_t>(i), rgb[0], rgb[1], rgb[2]);
    }
  }
}

void SetTextMode() {
  pc::BiosSetVideoMode(3);
}

}  // namespace effects
