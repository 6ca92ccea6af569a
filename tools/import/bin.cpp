// The raw-screen importer.
#include "tools/import/bin.h"

#include <string>

#include "tools/import/sauce.h"

namespace importer {

void TakeScreenCells(std::span<const uint8_t> data, int columns, bool markBeforeRecord,
                     const char* what, Art& art) {
  const size_t rowBytes = static_cast<size_t>(columns) * 2;
  size_t size = data.size();
  if (markBeforeRecord && size % rowBytes == 1 && data[size - 1] == kEndOfFileMark) --size;
  if (size == 0) {
    art.AddError(std::string(what) + " is empty");
    return;
  }
  if (size % rowBytes != 0) {
    art.AddError(std::string(what) + " has " + std::to_string(size) +
                 " bytes, not a whole number of " + std::to_string(rowBytes) + "-byte rows (" +
                 std::to_string(columns) + " columns)");
    return;
  }
  if (size / rowBytes > static_cast<size_t>(kMaxRows)) {
    art.AddError(std::string(what) + " has " + std::to_string(size / rowBytes) +
                 " rows, more than " + std::to_string(kMaxRows));
    return;
  }
  art.columns = columns;
  art.rows.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(size));
}

Art ImportBin(std::span<const uint8_t> bytes, const BinOptions& options) {
  Art art;
  const SauceSplit split = ReadSauce(bytes, options.ignoreSauce, art);
  const int width = ChooseWidth(split, options.columns, art);
  if (width == 0) return art;
  TakeScreenCells(bytes.first(split.dataSize), width, split.hasRecord, "the screen data", art);
  const int height = split.use ? SauceHeight(split.record) : 0;
  if (art.Ok() && height > 0 && height != art.RowCount()) {
    art.AddWarning("the SAUCE record gives a height of " + std::to_string(height) +
                   " rows; the data holds " + std::to_string(art.RowCount()));
  }
  return art;
}

}  // namespace importer
