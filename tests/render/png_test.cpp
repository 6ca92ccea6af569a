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
  // libpng's simplified interface wants the structure zeroed and its version set before reading
  // begins.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  // `bytes` takes precedence and `file` is used when it is null, so a caller passes one of the two
  // and null for the other.
  const int begun = bytes ? png_image_begin_read_from_memory(&image, bytes->data(), bytes->size())
                          : png_image_begin_read_from_file(&image, file->c_str());
  if (!begun) return false;
  // Set after the read has begun, which fills in the file's own format, and before PNG_IMAGE_SIZE,
  // which works out the buffer from it: four bytes a pixel.
  image.format = PNG_FORMAT_RGBA;
  rgba.assign(PNG_IMAGE_SIZE(image), 0);
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  // A row stride of 0 means rows packed without gaps, the layout the frames are compared in.
  return png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) != 0;
}

// A frame with every colour, blinking and plain cells and line graphics.
render::Image SampleFrame() {
  render_test::Screen s;
  for (int r = 0; r < 25; ++r) {
    // Characters run through all 256 codes. Attributes go from 0 to 24 * 7 + 79 = 247, and those
    // from 128 up have the blink bit.
    for (int c = 0; c < 80; ++c)
      s.Put(c, r, static_cast<uint8_t>(r * 80 + c), static_cast<uint8_t>(r * 7 + c));
  }
  // Mixing the line into the pattern makes the lines of a glyph differ, so swapped or repeated
  // lines show up in the comparison.
  const render::Font font = render_test::PatternFont([](int c, int l) { return c ^ (l * 29); });
  return render_test::Render(s.View(), {}, font);
}

TEST(Png, EncodedFramesDecodeToTheSamePixels) {
  const render::Image frame = SampleFrame();
  std::string error;
  const std::vector<uint8_t> bytes =
      render::EncodePng(frame.width, frame.height, frame.pixels.data(), error);
  // An empty result is how the encoder reports failure, with the reason in `error`.
  ASSERT_FALSE(bytes.empty()) << error;
  const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  ASSERT_GE(bytes.size(), 8u);
  EXPECT_EQ(0, std::memcmp(bytes.data(), signature, 8));
  int width = 0, height = 0;
  std::vector<uint8_t> decoded;
  ASSERT_TRUE(Decode(&bytes, nullptr, width, height, decoded));
  // The size is checked by itself because equal pixel data does not prove it: 400x720 holds as
  // many bytes.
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
  // Removed before the result is asserted, since a failing ASSERT leaves the test at once and the
  // file would stay behind.
  fs::remove(path);
  ASSERT_TRUE(ok);
  EXPECT_EQ(width, frame.width);
  EXPECT_EQ(height, frame.height);
  EXPECT_TRUE(decoded == frame.pixels) << "pixels differ after the round trip";
}

// What a PNG file says of itself: its header's bit depth and colour type, and the number of
// entries in its palette (0 without one).
struct Header {
  int bitDepth = 0;
  int colourType = 0;
  int paletteEntries = 0;
};

// Reads fixed offsets. The signature takes 8 bytes and the IHDR chunk 25, with the bit depth at 24
// and the colour type at 25, so the next chunk starts at 33 with its length and has its type at
// 37.
Header ReadHeader(const std::vector<uint8_t>& png) {
  Header h;
  // Too short for signature and IHDR: the zeros returned match none of the expected headers.
  if (png.size() < 33) return h;
  h.bitDepth = png[24];
  h.colourType = png[25];
  // Finds a palette that directly follows IHDR. With another chunk in between the count would stay
  // 0.
  if (png.size() >= 41 && std::memcmp(&png[37], "PLTE", 4) == 0) {
    // The chunk's length is big-endian and counts bytes, three to an entry: 48 means 16 colours.
    h.paletteEntries = (png[33] << 24 | png[34] << 16 | png[35] << 8 | png[36]) / 3;
  }
  return h;
}

// `rows` rows whose cell c shows character `ch(c)` in attribute `attr(c)`.
template <typename C, typename A>
std::vector<uint8_t> Rows(int rows, C ch, A attr) {
  std::vector<uint8_t> cells;
  // `i` runs on across the rows, so a pattern need not repeat every 80 cells. Each cell is a
  // character byte and an attribute byte, 160 bytes a row.
  for (int i = 0; i < rows * 80; ++i) {
    cells.push_back(static_cast<uint8_t>(ch(i)));
    cells.push_back(static_cast<uint8_t>(attr(i)));
  }
  return cells;
}

TEST(Png, ScreenPicturesAreTheRenderersPixelsWithAPaletteOfTheColoursUsed) {
  // Glyph 0xDB is solid, 0x20 empty, 'B' uneven dots (neighbours differ, so no two pixels may
  // change places), every other one half set; 0xC4 is a line graphic whose ninth dot repeats
  // its eighth.
  const render::Font font = render_test::PatternFont([](int c, int l) {
    return c == 0xDB   ? 0xFF
           : c == 0x20 ? 0x00
           : c == 'B'  ? 0xA6
           : c == 0xC4 ? (l == 8 ? 0xFF : 0)
                       : 0xF0;
  });
  // `colours` counts the colours that really appear in the picture, not those the attributes
  // mention, and `bitDepth` is the smallest that holds them: 1 for up to two colours, 2 for four,
  // 4 for five to sixteen.
  struct Case {
    const char* name;
    std::vector<uint8_t> cells;
    render::RenderOptions options;
    int bitDepth;
    int colours;
  };
  render::RenderOptions eight;
  eight.nineDots = false;
  render::RenderOptions ice;
  ice.ice = true;
  render::RenderOptions aspect;
  aspect.dosAspect = true;
  // Copied from `eight`, so it keeps the narrow cells and adds bright backgrounds.
  render::RenderOptions eightIce = eight;
  eightIce.ice = true;
  render::RenderOptions eightAspect = eight;
  eightAspect.dosAspect = true;
  // Characters 0x41 to 0x54. Their glyphs have both set and clear dots, so foreground and
  // background both show in each cell.
  const auto any = [](int i) { return 0x41 + i % 20; };
  // The counts follow from the attributes. In "four colours" odd cells give 14 on 1 and even cells
  // 0 or 1 on 2, which makes 0, 1, 2 and 14. In the five-colour case the foregrounds are 9, 10 and
  // 11 and the backgrounds 0 and 1, as bit 7 means blinking there.
  const std::vector<Case> cases = {
      {"one colour: blanks on black",
       Rows(
           2, [](int) { return ' '; }, [](int) { return 0x07; }),
       {},
       1,
       1},
      {"solid blocks hide their background",
       Rows(
           3, [](int) { return 0xDB; }, [](int i) { return 0x10 | (i % 2 ? 0x0E : 0x0C); }),
       eight, 1, 2},
      {"four colours",
       Rows(2, any, [](int i) { return i % 2 ? 0x1E : 0x20 | (i % 3 == 0); }),
       {},
       2,
       4},
      {"the ninth dot of line graphics is the only foreground",
       Rows(
           1, [](int) { return 0xC4; }, [](int) { return 0x4A; }),
       {},
       1,
       2},
      {"every colour, blink bit as background", Rows(5, any, [](int i) { return i * 7; }), ice, 4,
       16},
      {"blinking characters in their visible half",
       Rows(4, any, [](int i) { return 0x80 | i; }),
       {},
       4,
       16},
      {"stretched to the DOS aspect", Rows(7, any, [](int i) { return i % 16 | 0x40; }), aspect, 4,
       16},
      // Eight-dot cells with 5 to 16 colours are drawn straight into packed rows.
      {"eight dots, every colour, blink bit as background",
       Rows(5, any, [](int i) { return i * 7; }), eightIce, 4, 16},
      {"eight dots, five colours, blinking characters",
       Rows(
           3, [](int i) { return i % 3 ? 0xC4 : 0x41; },
           [](int i) { return 0x80 | 0x10 * (i % 2) | (9 + i % 3); }),
       eight, 4, 5},
      {"eight dots stretched to the DOS aspect", Rows(7, any, [](int i) { return i % 16 | 0x40; }),
       eightAspect, 4, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int rows = static_cast<int>(c.cells.size() / 160);
    std::string error;
    // The renderer's picture is the reference: the encoder gets the same cells, options and font,
    // and must arrive at the same pixels.
    const auto image = render::RenderScreenImage(c.cells.data(), rows, c.options, font, error);
    ASSERT_TRUE(image) << error;
    // Takes the addresses of the cells and the font, so both have to outlive the encoding.
    const render::ScreenPicture picture{c.cells.data(), rows, c.options, &font};
    const std::vector<uint8_t> png = render::EncodeScreenPng(picture, error);
    ASSERT_FALSE(png.empty()) << error;
    const Header h = ReadHeader(png);
    // Type 3 is a palette image. The pixel comparison below would pass for plain RGB too, so the
    // compact form needs checks of its own.
    EXPECT_EQ(h.colourType, 3);
    EXPECT_EQ(h.bitDepth, c.bitDepth);
    EXPECT_EQ(h.paletteEntries, c.colours);
    int width = 0, height = 0;
    std::vector<uint8_t> decoded;
    ASSERT_TRUE(Decode(&png, nullptr, width, height, decoded));
    EXPECT_EQ(width, image->width);
    EXPECT_EQ(height, image->height);
    EXPECT_TRUE(decoded == image->pixels) << "the PNG's pixels differ from the renderer's";
  }
}

TEST(Png, FramesOfAnyDacStateKeepAPaletteUpTo256ColoursAndRgbBeyond) {
  struct Case {
    int colours;
    int bitDepth;
    int colourType;
  };
  // The cases sit at the limits. Palette images have 1, 2, 4 or 8 bits a pixel, so 17 colours
  // already need 8; a palette ends at 256 entries, so 257 colours turn into RGB, type 2.
  for (const Case& c : std::vector<Case>{{2, 1, 3}, {17, 8, 3}, {256, 8, 3}, {257, 8, 2}}) {
    SCOPED_TRACE(c.colours);
    // A picture of 40 x 30 whose pixel i has colour i mod `colours`, colours spread over RGB.
    std::vector<uint8_t> rgba;
    for (int i = 0; i < 40 * 30; ++i) {
      // With 1200 pixels even 257 colours all appear. Colour 256 comes out as 0, 0, 1 and differs
      // from colour 0 in blue alone, so colours told apart by fewer components would be merged.
      const int k = i % c.colours;
      rgba.insert(rgba.end(), {static_cast<uint8_t>(k), static_cast<uint8_t>(k * 7),
                               static_cast<uint8_t>(k >> 8), 255});
    }
    std::string error;
    const std::vector<uint8_t> png = render::EncodePng(40, 30, rgba.data(), error);
    ASSERT_FALSE(png.empty()) << error;
    const Header h = ReadHeader(png);
    EXPECT_EQ(h.bitDepth, c.bitDepth);
    EXPECT_EQ(h.colourType, c.colourType);
    // Without a palette the chunk must be absent, which ReadHeader reports as 0.
    EXPECT_EQ(h.paletteEntries, c.colourType == 3 ? c.colours : 0);
    int width = 0, height = 0;
    std::vector<uint8_t> decoded;
    ASSERT_TRUE(Decode(&png, nullptr, width, height, decoded));
    EXPECT_TRUE(decoded == rgba);
  }
}

TEST(Png, BadRequestsFailWithAReason) {
  const std::vector<uint8_t> pixel = {1, 2, 3, 255};
  // `says` is the size as the message must print it. The buffer holds a single pixel, so the
  // request 2000000 wide has to be refused before its pixels are read.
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
  // The folder is not created anywhere in this test, so opening the file fails and the message
  // must carry the system's reason and the path.
  const fs::path nowhere = fs::temp_directory_path() / "movra_render_no_such_dir" / "x.png";
  std::string error;
  EXPECT_FALSE(render::WritePng(nowhere, 1, 1, pixel.data(), error));
  EXPECT_NE(error.find(nowhere.string()), std::string::npos) << error;
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
  // No rows, no font and an impossible path at once: the missing rows are what must be reported.
  // `error` still holds the previous message here, so the text looked for proves that it was
  // replaced.
  const render::ScreenPicture none{pixel.data(), 0, {}, nullptr};
  EXPECT_FALSE(render::WriteScreenPng(nowhere, none, error));
  EXPECT_NE(error.find("no rows to draw"), std::string::npos) << error;
}

}  // namespace
