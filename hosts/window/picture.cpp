// Placing and scaling the picture. A source line is widened once into the target's first row of
// its square and copied to the other rows, so a factor costs little more than the copy itself.
#include "hosts/window/picture.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace window {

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
  std::vector<uint32_t> line(static_cast<size_t>(right - left));
  for (int y = top; y < bottom;) {
    const int sourceY = (y - p.y) / f;
    const uint8_t* source =
        picture.pixels.data() + static_cast<size_t>(sourceY) * picture.width * 4;
    for (int x = left; x < right; ++x) {
      const uint8_t* rgba = source + static_cast<size_t>((x - p.x) / f) * 4;
      line[static_cast<size_t>(x - left)] = static_cast<uint32_t>(rgba[0]) << layout.redShift |
                                            static_cast<uint32_t>(rgba[1]) << layout.greenShift |
                                            static_cast<uint32_t>(rgba[2]) << layout.blueShift |
                                            layout.alphaMask;
    }
    // Every target row of this source line, down to the next line or the target's bottom.
    const int rowsOfLine = std::min(p.y + (sourceY + 1) * f, bottom) - y;
    for (int k = 0; k < rowsOfLine; ++k, ++y) {
      std::memcpy(target.pixels + static_cast<size_t>(y) * target.pitch + left * 4, line.data(),
                  rowBytes);
    }
  }
}

}  // namespace window
