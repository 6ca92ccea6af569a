// ArtWorx files (.adf): a version byte, the 64-colour EGA palette as DAC triples (192 bytes),
// an 8x16 font of 256 glyphs (4,096 bytes), then the cells of an 80-column raw screen. The
// art is always drawn with iCE colours.
#pragma once

#include <cstdint>
#include <span>

#include "tools/import/art.h"

namespace importer {

// The picture with its font and the 16 colours of its palette the text mode shows. A file
// shorter than its header, or whose cells are not whole rows, is an error.
Art ImportAdf(std::span<const uint8_t> bytes, bool ignoreSauce = false);

// Whether `bytes` look like an ArtWorx file: version 1, a palette of 6-bit values, and whole
// 160-byte rows after the font.
bool LooksLikeAdf(std::span<const uint8_t> bytes);

}  // namespace importer
