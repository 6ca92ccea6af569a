// The ArtWorx importer.
#include "tools/import/adf.h"

#include <string>

#include "tools/import/bin.h"
#include "tools/import/colour.h"
#include "tools/import/sauce.h"

namespace importer {

namespace {

constexpr uint8_t kVersion = 1;
constexpr size_t kPaletteSize = 192;
constexpr size_t kFontSize = 4096;
constexpr size_t kHeaderSize = 1 + kPaletteSize + kFontSize;
// The EGA palette entries the 16 text colours show.
constexpr int kTextColourEntries[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

}  // namespace

bool LooksLikeAdf(std::span<const uint8_t> bytes) {
  const SauceSplit split = SplitSauce(bytes);
  const size_t size = split.dataSize;
  if (size <= kHeaderSize || bytes[0] != kVersion) return false;
  for (size_t i = 1; i <= kPaletteSize; ++i) {
    if (bytes[i] > 63) return false;
  }
  const size_t cells = size - kHeaderSize;
  return cells % kRowBytes == 0 || (cells % kRowBytes == 1 && bytes[size - 1] == kEndOfFileMark);
}

Art ImportAdf(std::span<const uint8_t> bytes, bool ignoreSauce) {
  Art art;
  const SauceSplit split = ReadSauce(bytes, ignoreSauce, art);
  const std::span<const uint8_t> data = bytes.first(split.dataSize);
  if (data.size() < kHeaderSize) {
    art.AddError("the ArtWorx header is cut short: " + std::to_string(data.size()) + " of " +
                 std::to_string(kHeaderSize) + " bytes (version, palette and font)");
    return art;
  }
  if (data[0] != kVersion) {
    art.AddWarning("the ArtWorx version byte is " + std::to_string(data[0]) + ", not 1");
  }
  uint8_t triples[48];
  for (int c = 0; c < 16; ++c) {
    for (int k = 0; k < 3; ++k) triples[c * 3 + k] = data[1 + kTextColourEntries[c] * 3 + k];
  }
  art.palette = PaletteFromDac(triples);
  ArtFont font;
  font.glyphs.assign(data.begin() + 1 + kPaletteSize, data.begin() + kHeaderSize);
  art.font = std::move(font);
  art.ice = true;
  TakeScreenCells(data.subspan(kHeaderSize), kColumns, split.hasRecord, "the ArtWorx cells", art);
  return art;
}

}  // namespace importer
