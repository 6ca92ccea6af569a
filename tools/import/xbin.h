// XBin files: an 11-byte header ("XBIN", 0x1A, the width and height, the font's height and the
// flags), then the file's own palette (16 DAC triples) and font (256 or 512 glyphs) when the
// flags say so, then the cells, two bytes each, raw or in runs.
#pragma once

#include <cstdint>
#include <span>

#include "tools/import/art.h"

namespace importer {

// The picture at the header's size, with the palette, font and non-blink flag (iCE) it
// carries. A header, palette, font or cell data cut short, a run that reaches past the last
// cell or the end of the data, and a width or height of 0 or past the kit's limits are errors
// naming the byte; a SAUCE record after the cells is read for its texts.
Art ImportXBin(std::span<const uint8_t> bytes, bool ignoreSauce = false);

// Whether `bytes` open with the XBin header's ID.
bool IsXBin(std::span<const uint8_t> bytes);

}  // namespace importer
