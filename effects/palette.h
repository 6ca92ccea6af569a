// The palette: the DAC as the program found it, fades to black and back one step per
// displayed frame, and a fresh text mode from the video BIOS. The fades keep no copy of the
// current colours: they read each entry back from the DAC every frame.
#pragma once

#include <array>
#include <cstdint>

namespace effects {

using Palette = std::array<uint8_t, 768>;

// Every run starts with SavedPalette all zero.
void ResetPalette();
const Palette& SavedPalette();

// One DAC entry through the ports: index, then red, green, blue. Used by this module only.
void ReadDac(uint8_t index, uint8_t& red, uint8_t& green, uint8_t& blue);
void WriteDac(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);

void SavePalette();
// 64 frames: entries 1-255 fall one step a frame towards black; entry 0 is left alone.
void FadeOut();
// 64 frames: entries 0-255 rise one step a frame towards SavedPalette, never falling.
void FadeIn();
// Video BIOS mode 3: the screen cleared, the default palette, the 16-line font.
void SetTextMode();

}  // namespace effects
