// Raw screens: a copy of the text buffer, two bytes a cell, as scene editors save them in
// .BIN files, with the SAUCE record (and its comment block) taken off the end.
#pragma once

#include <cstdint>
#include <span>

#include "tools/import/art.h"

namespace importer {

struct BinOptions {
  int columns = 0;           // the width; 0 takes the SAUCE record's, else 80
  bool ignoreSauce = false;  // take nothing from the SAUCE record but its place
};

// The rows of a raw screen file, as wide as the options or the SAUCE record say (80 when
// neither does). The 0x1A mark that SAUCE writers put before the record is dropped when it is
// the one byte past the last whole row; any other size that is not a whole number of rows is
// an error naming the size and the width. A SAUCE height other than the rows the data holds is
// a warning.
Art ImportBin(std::span<const uint8_t> bytes, const BinOptions& options = {});

// The cells of a screen `columns` wide from `data` into `art` (the part shared by BIN and
// ArtWorx files): whole rows, at most kMaxRows, or an error; `what` names the data. With
// `markBeforeRecord` (a SAUCE record followed the data) one 0x1A past the last row is dropped.
void TakeScreenCells(std::span<const uint8_t> data, int columns, bool markBeforeRecord,
                     const char* what, Art& art);

}  // namespace importer
