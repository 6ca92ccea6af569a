// PNG output: what is encoded decodes to the same pixels, in memory and on disk, and bad
// requests fail with a reason.
#include "render/png.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "render/render.h"
#include "tests/render/helpers.h"

namespace {

namespace fs = std::filesystem;

// Decodes a PNG with libpng into RGBA, independently of the encoder.
bool Decode(const std::vector<uint8_t>* bytes, const fs::path* file, int& width, int& height,
            std::vector<uint8_t>& rgba) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  const int begun = bytes ? png_image_begin_read_from_memory(&image, bytes->data(), bytes->size())
                          : png_image_begin_read_from_file(&image, file->c_str());
  if (!begun) return false;
  image.format = PNG_FORMAT_RGBA;
  rgba.assign(PNG_IMAGE_SIZE(image), 0);
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  return png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) != 0;
}

// A frame with every colour, blinking and plain cells and line graphics.
render::Image SampleFrame() {
  render_test::Screen s;
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 80; ++c)
      s.Put(c, r, static_cast<uint8_t>(r * 80 + c), static_cast<uint8_t>(r * 7 + c));
  }
  const render::Font font = render_test::PatternFont([](int c, int l) { return c ^ (l * 29); });
  return render_test::Render(s.View(), {}, font);
}

TEST(Png, EncodedFramesDecodeToTheSamePixels) {
  const render::Image frame = SampleFrame();
  std::string error;
  const std::vector<uint8_t> bytes =
      render::EncodePng(frame.width, frame.height, frame.pixels.data(), error);
  ASSERT_FALSE(bytes.empty()) << error;
  const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  ASSERT_GE(bytes.size(), 8u);
  EXPECT_EQ(0, std::memcmp(bytes.data(), signature, 8));
  int width = 0, height = 0;
  std::vector<uint8_t> decoded;
  ASSERT_TRUE(Decode(&bytes, nullptr, width, height, decoded));
  EXPECT_EQ(width, 720);
  EXPECT_EQ(height, 400);
  EXPECT_TRUE(decoded == frame.pixels) << "pixels differ after the round trip";
}

TEST(Png, WrittenFilesDecodeToTheSamePixels) {
  const fs::path path =
      fs::temp_directory_path() / ("movra_render_png_" + std::to_string(::getpid()) + ".png");
  const render::Image frame = SampleFrame();
  std::string error;
  ASSERT_TRUE(render::WritePng(path, frame.width, frame.height, frame.pixels.data(), error))
      << error;
  int width = 0, height = 0;
  std::vector<uint8_t> decoded;
  const bool ok = Decode(nullptr, &path, width, height, decoded);
  fs::remove(path);
  ASSERT_TRUE(ok);
  EXPECT_EQ(width, frame.width);
  EXPECT_EQ(height, frame.height);
  EXPECT_TRUE(decoded == frame.pixels) << "pixels differ after the round trip";
}

TEST(Png, BadRequestsFailWithAReason) {
  const std::vector<uint8_t> pixel = {1, 2, 3, 255};
  struct Case {
    int width, height;
    const uint8_t* rgba;
    const char* says;
  } cases[] = {{0, 1, pixel.data(), "0x1"},
               {1, -1, pixel.data(), "1x-1"},
               {2000000, 1, pixel.data(), "2000000x1"},
               {1, 1, nullptr, "no pixels"}};
  for (const Case& c : cases) {
    std::string error;
    EXPECT_TRUE(render::EncodePng(c.width, c.height, c.rgba, error).empty()) << c.says;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
  const fs::path nowhere = fs::temp_directory_path() / "movra_render_no_such_dir" / "x.png";
  std::string error;
  EXPECT_FALSE(render::WritePng(nowhere, 1, 1, pixel.data(), error));
  EXPECT_NE(error.find(nowhere.string()), std::string::npos) << error;
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

}  // namespace
