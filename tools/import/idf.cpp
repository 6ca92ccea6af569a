// The iCE Draw importer.
#include "tools/import/idf.h"

#include <cstring>
#include <string>

#include "tools/import/colour.h"
#include "tools/import/sauce.h"

namespace importer {

namespace {

constexpr size_t kHeaderSize = 12;
constexpr size_t kFontSize = 4096;
constexpr size_t kPaletteSize = 48;
constexpr uint16_t kRunMark = 1;  // a run of one cell repeated

std::string At(size_t offset) {
  return " (at byte " + std::to_string(offset) + ")";
}

}  // namespace

bool IsIdf(std::span<const uint8_t> bytes) {
  return bytes.size() >= 4 && bytes[0] == 0x04 && bytes[1] == '1' && bytes[2] == '.' &&
         (bytes[3] == '4' || bytes[3] == '3');
}

Art ImportIdf(std::span<const uint8_t> bytes, bool ignoreSauce) {
  Art art;
  const SauceSplit split = ReadSauce(bytes, ignoreSauce, art);
  const std::span<const uint8_t> data = bytes.first(split.dataSize);
  if (data.size() < kHeaderSize + kFontSize + kPaletteSize) {
    art.AddError("the iCE Draw file is cut short: " + std::to_string(data.size()) +
                 " bytes, less than its header, font and palette (" +
                 std::to_string(kHeaderSize + kFontSize + kPaletteSize) + ")");
    return art;
  }
  const int x2 = data[8] | data[9] << 8;
  const int width = x2 + 1;
  if (width > kMaxColumns) {
    art.AddError("the iCE Draw header gives a width of " + std::to_string(width) +
                 " columns; the kit takes 1 to " + std::to_string(kMaxColumns));
    return art;
  }
  art.columns = width;
  art.ice = true;
  const size_t end = data.size() - kFontSize - kPaletteSize;
  ArtFont font;
  font.glyphs.assign(data.begin() + static_cast<std::ptrdiff_t>(end),
                     data.begin() + static_cast<std::ptrdiff_t>(end + kFontSize));
  art.font = std::move(font);
  art.palette = PaletteFromDac(data.data() + end + kFontSize);
  const size_t maxCells = static_cast<size_t>(width) * kMaxRows;
  std::vector<uint8_t>& out = art.rows;
  size_t i = kHeaderSize;
  while (i < end) {
    if (end - i < 2) {
      art.AddError("the cells end inside a cell" + At(i));
      break;
    }
    const uint16_t word = static_cast<uint16_t>(data[i] | data[i + 1] << 8);
    size_t count = 1;
    const uint8_t* cell = data.data() + i;
    if (word == kRunMark) {
      if (end - i < 6) {
        art.AddError("the cells end inside a run" + At(i));
        break;
      }
      count = data[i + 2];
      cell = data.data() + i + 4;
      i += 6;
    } else {
      i += 2;
    }
    if (out.size() / 2 + count > maxCells) {
      art.AddError("the cells reach past row " + std::to_string(kMaxRows) + At(i));
      break;
    }
    for (size_t k = 0; k < count; ++k) {
      out.push_back(cell[0]);
      out.push_back(cell[1]);
    }
  }
  if (!art.Ok()) {
    out.clear();
    return art;
  }
  // The last row is filled out with blanks.
  while (out.empty() || out.size() % art.RowBytes() != 0) {
    out.push_back(kBlankCharacter);
    out.push_back(kBlankAttribute);
  }
  return art;
}

}  // namespace importer
