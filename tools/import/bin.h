// Raw screens: a copy of the text buffer, 160 bytes a row, as scene editors save them in
// .BIN files, with the SAUCE record (and its comment block) taken off the end.
#pragma once

#include <cstdint>
#include <span>

#include "tools/import/art.h"

namespace importer {

// The rows of a raw screen file. The 0x1A mark that SAUCE writers put before the record is
// dropped when it is the one byte past the last whole row; any other size that is not a whole
// number of rows is an error naming the size, and so is a SAUCE width other than 80.
Art ImportBin(std::span<const uint8_t> bytes);

}  // namespace importer
