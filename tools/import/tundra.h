// TundraDraw files (.tnd): a 9-byte header (0x18, "TUNDRA24"), then characters drawn left to
// right in 80 columns, and codes: 1 and a row and column (4 bytes each, big-endian) moves the
// cursor; 2, a character and a 24-bit foreground, 4 with a background, 6 with both (4 bytes a
// colour, 0x00RRGGBB) set the colour and draw the character.
#pragma once

#include <cstdint>
#include <span>

#include "tools/import/art.h"

namespace importer {

// The picture, each colour the nearest of the 16 (a warning at the first that is not one of
// them), drawn with iCE colours. A code cut off at the end is a warning and is left out; a
// move past the kit's row limit is an error. The width is the SAUCE record's, or 80.
Art ImportTundra(std::span<const uint8_t> bytes, bool ignoreSauce = false);

// Whether `bytes` open with the TundraDraw header.
bool IsTundra(std::span<const uint8_t> bytes);

}  // namespace importer
