// The picture's place in the window and its scaling: the largest whole factor that fits,
// centred on black, every picture pixel a sharp square of the window's pixels in the window's
// own pixel layout, clipped where the window is smaller than the picture.
#include "hosts/window/picture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using window::Placement;

TEST(WindowPicture, TheLargestWholeFactorThatFitsCentred) {
  struct Case {
    int areaWidth, areaHeight, pictureWidth, pictureHeight;
    Placement want;
  };
  const Case cases[] = {
      {720, 400, 720, 400, {1, 0, 0, 720, 400}},
      {1500, 1000, 720, 400, {2, 30, 100, 1440, 800}},
      {1600, 1200, 720, 400, {2, 80, 200, 1440, 800}},
      {2160, 1200, 720, 400, {3, 0, 0, 2160, 1200}},
      {2159, 1200, 720, 400, {2, 359, 200, 1440, 800}},
      {1440, 1080, 720, 540, {2, 0, 0, 1440, 1080}},
      {1920, 1080, 720, 540, {2, 240, 0, 1440, 1080}},
      {721, 401, 720, 400, {1, 0, 0, 720, 400}},     // the odd pixel goes right and down
      {700, 390, 720, 400, {1, -10, -5, 720, 400}},  // at least 1, cut evenly
  };
  for (const Case& c : cases) {
    const Placement p = window::Place(c.areaWidth, c.areaHeight, c.pictureWidth, c.pictureHeight);
    const std::string what = std::to_string(c.areaWidth) + "x" + std::to_string(c.areaHeight);
    EXPECT_EQ(p.factor, c.want.factor) << what;
    EXPECT_EQ(p.x, c.want.x) << what;
    EXPECT_EQ(p.y, c.want.y) << what;
    EXPECT_EQ(p.width, c.want.width) << what;
    EXPECT_EQ(p.height, c.want.height) << what;
  }
}

// A 3x2 picture whose pixels are all different.
render::Image Tiny() {
  render::Image image = render::BlankImage(3, 2);
  for (int i = 0; i < 6; ++i) {
    image.pixels[i * 4] = static_cast<uint8_t>(10 + i);
    image.pixels[i * 4 + 1] = static_cast<uint8_t>(100 + i);
    image.pixels[i * 4 + 2] = static_cast<uint8_t>(200 + i);
    image.pixels[i * 4 + 3] = 255;
  }
  return image;
}

TEST(WindowPicture, EachPixelBecomesASquareInTheWindowsLayout) {
  const render::Image picture = Tiny();
  struct Case {
    int width, height;
    Placement placement;
    window::PixelLayout layout;
  };
  const Case cases[] = {
      {3, 2, {1, 0, 0, 3, 2}, {16, 8, 0, 0}},
      {10, 9, {3, 0, 1, 9, 6}, {16, 8, 0, 0}},
      {8, 5, {2, 1, 0, 6, 4}, {0, 8, 16, 0xFF000000u}},
      {3, 2, {1, 0, 0, 3, 2}, {24, 16, 8, 0x000000FFu}},
      {4, 3, {2, -1, -1, 6, 4}, {16, 8, 0, 0}},  // clipped on every side
  };
  for (const Case& c : cases) {
    const int pitch = c.width * 4 + 8;  // rows with a gap after them
    std::vector<uint8_t> pixels(static_cast<size_t>(pitch) * c.height, 0xEE);
    window::ScaleInto(picture, c.placement, c.layout,
                      window::Target{pixels.data(), c.width, c.height, pitch});
    const Placement& p = c.placement;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        uint32_t got;
        std::memcpy(&got, &pixels[static_cast<size_t>(y) * pitch + x * 4], 4);
        uint32_t want = 0xEEEEEEEEu;  // left as it was
        if (x >= p.x && x < p.x + p.width && y >= p.y && y < p.y + p.height) {
          const int i = ((y - p.y) / p.factor) * 3 + (x - p.x) / p.factor;
          want = static_cast<uint32_t>(10 + i) << c.layout.redShift |
                 static_cast<uint32_t>(100 + i) << c.layout.greenShift |
                 static_cast<uint32_t>(200 + i) << c.layout.blueShift | c.layout.alphaMask;
        }
        ASSERT_EQ(got, want) << "target " << c.width << "x" << c.height << " pixel (" << x << ", "
                             << y << ")";
      }
      EXPECT_EQ(pixels[static_cast<size_t>(y) * pitch + c.width * 4], 0xEE) << "past the row";
    }
  }
}

}  // namespace
