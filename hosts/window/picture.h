// Where the display's picture goes in the window, and how it gets there: the largest whole
// factor that fits (at least 1), centred on black, each picture pixel a square of factor x
// factor window pixels, so that the cells stay sharp at every size.
#pragma once

#include <cstdint>

#include "render/render.h"

namespace window {

struct Placement {
  int factor = 1;
  int x = 0;  // the picture's top left in the window; negative when even 1x does not fit
  int y = 0;
  int width = 0;  // the scaled picture
  int height = 0;
};

// The largest whole factor at which a picture fits an area, at least 1.
int FittingFactor(int areaWidth, int areaHeight, int pictureWidth, int pictureHeight);
// The picture at `factor`, centred in the area.
Placement PlaceAt(int factor, int areaWidth, int areaHeight, int pictureWidth, int pictureHeight);
// The picture at the largest factor that fits, centred in the area.
Placement Place(int areaWidth, int areaHeight, int pictureWidth, int pictureHeight);

// How a window's 32-bit pixels hold red, green and blue (and alpha, always opaque).
struct PixelLayout {
  int redShift = 16;
  int greenShift = 8;
  int blueShift = 0;
  uint32_t alphaMask = 0;
};

// A window's pixels: 32 bits each, rows `pitch` bytes apart.
struct Target {
  uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int pitch = 0;
};

// Copies `picture` into `target` as `placement` says, clipped to the target, in its layout.
void ScaleInto(const render::Image& picture, const Placement& placement, PixelLayout layout,
               Target target);

}  // namespace window
