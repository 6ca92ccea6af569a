// The TundraDraw importer.
#include "tools/import/tundra.h"

#include <cstring>
#include <string>

#include "tools/import/colour.h"
#include "tools/import/sauce.h"

namespace importer {

namespace {

constexpr size_t kHeaderSize = 9;
constexpr uint8_t kCodeMove = 1;
constexpr uint8_t kCodeForeground = 2;
constexpr uint8_t kCodeBackground = 4;
constexpr uint8_t kCodeBoth = 6;

uint32_t Word(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}

std::string At(size_t offset) {
  return " (at byte " + std::to_string(offset) + ")";
}

}  // namespace

bool IsTundra(std::span<const uint8_t> bytes) {
  return bytes.size() >= kHeaderSize && bytes[0] == 0x18 &&
         std::memcmp(bytes.data() + 1, "TUNDRA24", 8) == 0;
}

Art ImportTundra(std::span<const uint8_t> bytes, bool ignoreSauce) {
  Art art;
  if (!IsTundra(bytes)) {
    art.AddError("the file does not open with the TundraDraw header (0x18 and \"TUNDRA24\")");
    return art;
  }
  const SauceSplit split = ReadSauce(bytes, ignoreSauce, art);
  const std::span<const uint8_t> data = bytes.first(split.dataSize);
  int width = split.use && split.record.dataType == kSauceCharacter ? SauceWidth(split.record) : 0;
  if (width == 0) width = kColumns;
  art.columns = width;
  art.ice = true;
  const size_t rowBytes = static_cast<size_t>(width) * 2;
  int fg = 7;
  int bg = 0;
  int row = 0;
  int column = 0;
  size_t inexact = 0;  // the byte of the first colour that is not one of the 16, or 0
  const ArtPalette& vga = VgaColours();
  const auto nearest = [&](uint32_t rgb, size_t at) {
    rgb &= 0xFFFFFF;
    const int c = NearestColour(rgb);
    if (vga[c] != rgb && inexact == 0) inexact = at;
    return c;
  };
  std::vector<uint8_t>& out = art.rows;
  size_t i = kHeaderSize;
  while (i < data.size()) {
    const uint8_t code = data[i];
    const size_t need = code == kCodeMove         ? 9
                        : code == kCodeForeground ? 6
                        : code == kCodeBackground ? 6
                        : code == kCodeBoth       ? 10
                                                  : 1;
    if (data.size() - i < need) {
      art.AddWarning("the file ends inside a code; the code is left out" + At(i));
      break;
    }
    const uint8_t* p = data.data() + i;
    const size_t at = i;
    i += need;
    if (code == kCodeMove) {
      const uint32_t r = Word(p + 1);
      const uint32_t c = Word(p + 5);
      if (r >= static_cast<uint32_t>(kMaxRows)) {
        art.AddError("a move to row " + std::to_string(r + 1) + " goes past the limit of " +
                     std::to_string(kMaxRows) + " rows" + At(at));
        break;
      }
      row = static_cast<int>(r);
      column = static_cast<int>(std::min<uint32_t>(c, static_cast<uint32_t>(width - 1)));
      continue;
    }
    uint8_t ch = code;
    if (code == kCodeForeground || code == kCodeBoth) fg = nearest(Word(p + 2), at);
    if (code == kCodeBackground) bg = nearest(Word(p + 2), at);
    if (code == kCodeBoth) bg = nearest(Word(p + 6), at);
    if (need > 1) ch = p[1];
    if (column >= width) {
      column = 0;
      ++row;
    }
    if (row >= kMaxRows) {
      art.AddError("the art reaches row " + std::to_string(row + 1) + ", past the limit of " +
                   std::to_string(kMaxRows) + " rows" + At(at));
      break;
    }
    while (out.size() <= static_cast<size_t>(row) * rowBytes) AppendBlankRow(out, width);
    uint8_t* cell = out.data() + static_cast<size_t>(row) * rowBytes + column * 2;
    cell[0] = ch;
    cell[1] = static_cast<uint8_t>(bg << 4 | fg);
    ++column;
  }
  if (!art.Ok()) {
    out.clear();
    return art;
  }
  if (out.empty()) AppendBlankRow(out, width);
  if (inexact != 0) {
    art.trueColour = true;
    art.AddWarning("a 24-bit colour becomes the nearest of the 16" + At(inexact));
  }
  return art;
}

}  // namespace importer
