// iCE Draw files (.idf): a 12-byte header (0x04, "1.4", then the corners x1, y1, x2, y2 of
// the picture), the cells in runs, and at the end an 8x16 font of 256 glyphs and 16 DAC
// triples. The art is always drawn with iCE colours.
#pragma once

#include <cstdint>
#include <span>

#include "tools/import/art.h"

namespace importer {

// The picture, x2 + 1 columns wide, as many rows as its cells fill, with its font and
// palette. A run is a cell (character, attribute), or the word 1, a count, and the cell to
// repeat. A header, font or palette cut short, a run cut off at the end of the data and a
// width past the kit's limit are errors naming the byte.
Art ImportIdf(std::span<const uint8_t> bytes, bool ignoreSauce = false);

// Whether `bytes` open with the iCE Draw header's ID.
bool IsIdf(std::span<const uint8_t> bytes);

}  // namespace importer
