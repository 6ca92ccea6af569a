// The raw-screen importer.
#include "tools/import/bin.h"

#include <string>

#include "tools/import/sauce.h"

namespace importer {

Art ImportBin(std::span<const uint8_t> bytes) {
  Art art;
  const SauceSplit split = SplitSauce(bytes);
  TakeSauce(split, art);
  size_t size = split.dataSize;
  if (split.hasRecord) {
    const SauceRecord& r = split.record;
    // A raw screen's record gives its width in character pairs in the file type byte.
    const int width = r.dataType == kSauceBinaryText  ? r.fileType * 2
                      : r.dataType == kSauceCharacter ? r.tInfo[0]
                                                      : 0;
    if (width != 0 && width != kColumns) {
      art.AddError("the SAUCE record gives a width of " + std::to_string(width) +
                   " columns; only 80-column screens can be imported");
      return art;
    }
    if (size % kRowBytes == 1 && bytes[size - 1] == kEndOfFileMark) --size;
  }
  if (size == 0) {
    art.AddError("the screen data is empty");
    return art;
  }
  if (size % kRowBytes != 0) {
    art.AddError("the screen data has " + std::to_string(size) +
                 " bytes, not a whole number of 160-byte rows");
    return art;
  }
  if (size / kRowBytes > static_cast<size_t>(kMaxRows)) {
    art.AddError("the screen data has " + std::to_string(size / kRowBytes) + " rows, more than " +
                 std::to_string(kMaxRows));
    return art;
  }
  art.rows.assign(bytes.begin(), bytes.begin() + size);
  return art;
}

}  // namespace importer
