// The 16 colours of the VGA's text mode as the importers know them, and the nearest of them to
// a colour that a file gives in 24 bits.
#pragma once

#include <cstdint>

#include "tools/import/art.h"

namespace importer {

// The default palette, 0xRRGGBB by attribute colour number (the DAC's 6 bits widened to 8).
const ArtPalette& VgaColours();

// The colour number (0 to count - 1) nearest to `rgb` (0xRRGGBB) among the first `count`
// colours of the default palette, by distance in RGB.
int NearestColour(uint32_t rgb, int count = 16);

// A palette of 16 colours given as 6-bit DAC triples (red, green, blue), 48 bytes.
ArtPalette PaletteFromDac(const uint8_t* triples);

}  // namespace importer
