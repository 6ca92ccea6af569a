// Placing and scaling the picture. A source line is widened once into the target's first row of
// its square and copied to the other rows, so a factor costs little more than the copy itself.
#include "hosts/window/picture.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace window {

namespace {

// Where red, green and blue are in a picture pixel read as one 32-bit number: its bytes are
// red, green, blue, alpha in memory.
constexpr bool kLittle = std::endian::native == std::endian::little;
constexpr int kRedIn = kLittle ? 0 : 24;
constexpr int kGreenIn = kLittle ? 8 : 16;
constexpr int kBlueIn = kLittle ? 16 : 8;

// Turns picture pixels into the target's layout. The layouts of nearly every display (red in
// the third byte, or in the first) take two operations a pixel; any other takes the shifts.
void Repack(std::vector<uint32_t>& pixels, PixelLayout layout) {
  const uint32_t alpha = layout.alphaMask;
  if (kLittle && layout.redShift == 16 && layout.greenShift == 8 && layout.blueShift == 0) {
    for (uint32_t& v : pixels) v = (__builtin_bswap32(v) >> 8) | alpha;
  } else if (kLittle && layout.redShift == 0 && layout.greenShift == 8 && layout.blueShift == 16) {
    for (uint32_t& v : pixels) v = (v & 0x00FFFFFFu) | alpha;
  } else {
    for (uint32_t& v : pixels) {
      v = ((v >> kRedIn) & 0xFF) << layout.redShift |
          ((v >> kGreenIn) & 0xFF) << layout.greenShift |
          ((v >> kBlueIn) & 0xFF) << layout.blueShift | alpha;
    }
  }
}

}  // namespace

int FittingFactor(int areaWidth, int areaHeight, int pictureWidth, int pictureHeight) {
  if (pictureWidth <= 0 || pictureHeight <= 0) return 1;
  return std::max(1, std::min(areaWidth / pictureWidth, areaHeight / pictureHeight));
}

Placement PlaceAt(int factor, int areaWidth, int areaHeight, int pictureWidth, int pictureHeight) {
  Placement p;
  p.factor = std::max(factor, 1);
  p.width = pictureWidth * p.factor;
  p.height = pictureHeight * p.factor;
  // Halves rounded down on both sides, so an odd spare pixel goes to the right and bottom.
  p.x = (areaWidth - p.width) / 2;
  p.y = (areaHeight - p.height) / 2;
  if (areaWidth < p.width) p.x = -((p.width - areaWidth + 1) / 2);
  if (areaHeight < p.height) p.y = -((p.height - areaHeight + 1) / 2);
  return p;
}

Placement Place(int areaWidth, int areaHeight, int pictureWidth, int pictureHeight) {
  return PlaceAt(FittingFactor(areaWidth, areaHeight, pictureWidth, pictureHeight), areaWidth,
                 areaHeight, pictureWidth, pictureHeight);
}

void ScaleInto(const render::Image& picture, const Placement& p, PixelLayout layout,
               Target target) {
  const int f = p.factor;
  // The target columns and rows the picture covers.
  const int left = std::max(p.x, 0);
  const int right = std::min(p.x + p.width, target.width);
  const int top = std::max(p.y, 0);
  const int bottom = std::min(p.y + p.height, target.height);
  if (left >= right || top >= bottom) return;
  const size_t rowBytes = static_cast<size_t>(right - left) * 4;
  // The first source column shown, and how much of its square is cut off on the left.
  const int firstColumn = (left - p.x) / f;
  const int firstPart = (left - p.x) % f;
  std::vector<uint32_t> packed(static_cast<size_t>(picture.width));
  std::vector<uint32_t> line(static_cast<size_t>(right - left));
  for (int y = top; y < bottom;) {
    const int sourceY = (y - p.y) / f;
    const uint8_t* source =
        picture.pixels.data() + static_cast<size_t>(sourceY) * picture.width * 4;
    std::memcpy(packed.data(), source, packed.size() * 4);
    Repack(packed, layout);
    // The line at the target's width: the source pixels themselves at 1x, each repeated
    // `factor` times otherwise.
    const uint32_t* row = packed.data() + firstColumn;
    const uint32_t* widened = row;
    if (f > 1) {
      int part = firstPart;
      for (uint32_t& out : line) {
        out = *row;
        if (++part == f) {
          part = 0;
          ++row;
        }
      }
      widened = line.data();
    }
    // Every target row of this source line, down to the next line or the target's bottom.
    const int rowsOfLine = std::min(p.y + (sourceY + 1) * f, bottom) - y;
    for (int k = 0; k < rowsOfLine; ++k, ++y) {
      std::memcpy(target.pixels + static_cast<size_t>(y) * target.pitch + left * 4, widened,
                  rowBytes);
    }
  }
}

}  // namespace window
