// The XBin importer.
#include "tools/import/xbin.h"

#include <cstring>
#include <string>

#include "tools/import/colour.h"
#include "tools/import/sauce.h"

namespace importer {

namespace {

constexpr size_t kHeaderSize = 11;
constexpr uint8_t kFlagPalette = 0x01;
constexpr uint8_t kFlagFont = 0x02;
constexpr uint8_t kFlagCompress = 0x04;
constexpr uint8_t kFlagNonBlink = 0x08;
constexpr uint8_t kFlag512 = 0x10;
constexpr size_t kPaletteSize = 48;
constexpr int kMaxFontHeight = 32;

// A run's kind, in the top two bits of its count byte.
constexpr uint8_t kRunRaw = 0x00;        // the cells as they are
constexpr uint8_t kRunCharacter = 0x40;  // one character, then an attribute a cell
constexpr uint8_t kRunAttribute = 0x80;  // one attribute, then a character a cell

std::string At(size_t offset) {
  return " (at byte " + std::to_string(offset) + ")";
}

// Decodes the runs of `data` into `cells` cells; false with an error in `art`.
bool Decompress(std::span<const uint8_t> data, size_t base, size_t cells, Art& art) {
  std::vector<uint8_t>& out = art.rows;
  out.reserve(cells * 2);
  size_t i = 0;
  while (out.size() < cells * 2) {
    if (i >= data.size()) {
      art.AddError("the compressed cells end after " + std::to_string(out.size() / 2) + " of " +
                   std::to_string(cells) + " cells" + At(base + i));
      return false;
    }
    const size_t runAt = i;
    const uint8_t kind = data[i] & 0xC0;
    const size_t count = static_cast<size_t>(data[i] & 0x3F) + 1;
    ++i;
    if (out.size() / 2 + count > cells) {
      art.AddError("a run of " + std::to_string(count) + " cells reaches past the last cell" +
                   At(base + runAt));
      return false;
    }
    const size_t need = kind == kRunRaw         ? count * 2
                        : kind == kRunCharacter ? 1 + count
                        : kind == kRunAttribute ? 1 + count
                                                : 2;
    if (data.size() - i < need) {
      art.AddError("the compressed cells end inside a run" + At(base + runAt));
      return false;
    }
    const uint8_t* p = data.data() + i;
    for (size_t k = 0; k < count; ++k) {
      if (kind == kRunRaw) {
        out.push_back(p[k * 2]);
        out.push_back(p[k * 2 + 1]);
      } else if (kind == kRunCharacter) {
        out.push_back(p[0]);
        out.push_back(p[1 + k]);
      } else if (kind == kRunAttribute) {
        out.push_back(p[1 + k]);
        out.push_back(p[0]);
      } else {
        out.push_back(p[0]);
        out.push_back(p[1]);
      }
    }
    i += need;
  }
  return true;
}

}  // namespace

bool IsXBin(std::span<const uint8_t> bytes) {
  return bytes.size() >= 5 && std::memcmp(bytes.data(), "XBIN\x1A", 5) == 0;
}

Art ImportXBin(std::span<const uint8_t> bytes, bool ignoreSauce) {
  Art art;
  if (!IsXBin(bytes)) {
    art.AddError("the file does not open with the XBin ID (\"XBIN\" and 0x1A)");
    return art;
  }
  const SauceSplit split = ReadSauce(bytes, ignoreSauce, art);
  const std::span<const uint8_t> data = bytes.first(split.dataSize);
  if (data.size() < kHeaderSize) {
    art.AddError("the XBin header is cut short: " + std::to_string(data.size()) + " of " +
                 std::to_string(kHeaderSize) + " bytes");
    return art;
  }
  const int width = data[5] | data[6] << 8;
  const int height = data[7] | data[8] << 8;
  int fontHeight = data[9];
  const uint8_t flags = data[10];
  if (width == 0 || width > kMaxColumns) {
    art.AddError("the XBin header gives a width of " + std::to_string(width) +
                 " columns; the kit takes 1 to " + std::to_string(kMaxColumns));
  }
  if (height == 0 || height > kMaxRows) {
    art.AddError("the XBin header gives a height of " + std::to_string(height) +
                 " rows; the kit takes 1 to " + std::to_string(kMaxRows));
  }
  if ((flags & kFlagFont) && (fontHeight == 0 || fontHeight > kMaxFontHeight)) {
    art.AddError("the XBin header gives a font " + std::to_string(fontHeight) +
                 " lines high; a font has 1 to 32");
  }
  if (!art.Ok()) return art;
  art.columns = width;
  art.ice = (flags & kFlagNonBlink) != 0;
  size_t at = kHeaderSize;
  if (flags & kFlagPalette) {
    if (data.size() - at < kPaletteSize) {
      art.AddError("the XBin palette is cut short" + At(at));
      return art;
    }
    for (size_t k = 0; k < kPaletteSize; ++k) {
      if (data[at + k] > 63) {
        art.AddWarning("the XBin palette has a value past 63" + At(at + k) +
                       "; only its low 6 bits count");
        break;
      }
    }
    art.palette = PaletteFromDac(data.data() + at);
    at += kPaletteSize;
  }
  if (flags & kFlagFont) {
    const int count = (flags & kFlag512) ? 512 : 256;
    const size_t size = static_cast<size_t>(count) * fontHeight;
    if (data.size() - at < size) {
      art.AddError("the XBin font is cut short: " + std::to_string(data.size() - at) + " of " +
                   std::to_string(size) + " bytes" + At(at));
      return art;
    }
    ArtFont font;
    font.height = fontHeight;
    font.count = count;
    font.glyphs.assign(data.begin() + static_cast<std::ptrdiff_t>(at),
                       data.begin() + static_cast<std::ptrdiff_t>(at + size));
    art.font = std::move(font);
    at += size;
  } else if (flags & kFlag512) {
    art.AddWarning(
        "the XBin header asks for 512 characters but the file carries no font; the "
        "VGA's 256 are used");
  }
  const size_t cells = static_cast<size_t>(width) * height;
  const std::span<const uint8_t> rest = data.subspan(at);
  if (flags & kFlagCompress) {
    if (!Decompress(rest, at, cells, art)) {
      art.rows.clear();
      return art;
    }
  } else {
    if (rest.size() < cells * 2) {
      art.AddError("the XBin cells are cut short: " + std::to_string(rest.size()) + " of " +
                   std::to_string(cells * 2) + " bytes" + At(at));
      return art;
    }
    art.rows.assign(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(cells * 2));
  }
  return art;
}

}  // namespace importer
